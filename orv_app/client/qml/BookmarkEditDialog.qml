import QtQuick
import "component"
import "dialog"

// "Bookmark detail": a bookmark's picture, creator, time, title and
// description; OK hands the edited title and description back.
BaseDialog {
    id: dlg
    objectName: "bookmarkEditDialog"
    title: qsTr("Bookmark detail")
    width: 550
    height: 770

    property var bookmarkObject: null
    property var rights: null
    property string channelID: ""
    property string guid: ""
    property date bookmarkTime
    property alias titleName: titleField.text
    property alias descriptionText: descriptionEdit.text
    signal accepted(string channelID, string guid, string title, string description)

    // Refuses without the bookmark, the channel's rights or the bookmark right.
    function showBookmark(object, chID, time, bkGuid, bkTitle, bkDescription) {
        const r = dataService && dataService.accessright ? dataService.accessright.getArdunChannelRight(chID) : null
        if (!object || !r || !r.bookmarkRight)
            return false
        bookmarkObject = object
        rights = r
        channelID = chID
        guid = bkGuid
        bookmarkTime = time
        titleField.text = bkTitle
        descriptionEdit.text = bkDescription
        dlg.show()
        return true
    }
    Connections {
        target: dlg.rights
        function onBookmarkRightChanged() { if (!dlg.rights.bookmarkRight) dlg.close() }
        function onDestroyed() { dlg.close() }
    }

    onEscapeKeyPressed: dlg.close()

    Column {
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        height: dlg.height - y - 72
        spacing: 8
        Image {
            objectName: "bookmarkSnapshot"
            width: parent.width
            height: Math.max(120, parent.height - 330) / 2
            fillMode: Image.PreserveAspectFit
            source: "file:///" + globalData.cacheDirPath + "/snapshot.jpg"
        }
        ZoltText { text: qsTr("Creater:"); fontSize: 13 }
        ZoltText {
            objectName: "bookmarkTimeText"
            fontSize: 13
            text: globalData.printTime(dlg.bookmarkTime, "%1 hh:mm:ss".arg(dataService.dateFormat))
        }
        ZoltText { text: qsTr("Title Name"); fontSize: 13 }
        PanelTextField { id: titleField; objectName: "bookmarkTitleField"; width: parent.width }
        ZoltText { text: qsTr("Description"); fontSize: 13 }
        PanelTextEdit {
            id: descriptionEdit
            objectName: "bookmarkDescriptionEdit"
            width: parent.width
            height: Math.max(120, parent.height - 330) / 2
        }
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 24 }
        spacing: 8
        DialogButton {
            objectName: "okButton"; primary: true; text: qsTr("OK")
            onClicked: { dlg.close(); dlg.accepted(dlg.channelID, dlg.guid, titleField.text, descriptionEdit.text) }
        }
        DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
        DialogButton { objectName: "snapshotButton"; text: qsTr("Snapshot") }
    }
}
