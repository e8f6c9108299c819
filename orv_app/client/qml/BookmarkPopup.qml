import QtQuick
import "component"
import "dialog"

// "Timestamp": adds a bookmark at the current video time of a channel. Save
// hands the bookmark to the timeline panel, which sends it to the server.
Item {
    id: popup
    objectName: "bookmarkPopup"
    visible: false
    width: Math.min(400, (parent ? parent.width : 440) - 40)
    height: Math.min(400, (parent ? parent.height : 440) - 40)

    property string channelID: ""
    property date time
    property int counter: 1
    property var rights: null
    readonly property var channel: channelID !== "" && dataService ? dataService.getChannel(channelID) : null
    readonly property string timeText: globalData.printTime(time, "%1 hh:mm:ss".arg(dataService.dateFormat))
    property alias name: nameField.text
    property alias description: descriptionEdit.text
    signal save(string channelID, date time, string name, string description)

    function open(chID, at) {
        channelID = chID
        time = at
        nameField.text = (channel ? channel.channelIndex + 1 : 1) + ". "
                + globalData.printTime(at, dataService.dateFormat) + "." + counter
        descriptionEdit.text = ""
        rights = dataService.accessright ? dataService.accessright.getArdunChannelRight(chID) : null
        visible = true
        openAnimation.restart()
    }
    function close() { visible = false }
    function doSave() {
        if (nameField.text.length === 0)
            return
        save(channelID, time, nameField.text, descriptionEdit.text)
        counter += 1
        close()
    }
    function checkRights() {
        if (rights && (!rights.bookmarkRight || !rights.videoRight))
            close()
    }
    Connections {
        target: popup.rights
        function onPlaybackRightChanged() { popup.checkRights() }
        function onVideoRightChanged() { popup.checkRights() }
    }

    ParallelAnimation {
        id: openAnimation
        NumberAnimation { target: popup; property: "scale"; from: 0.9; to: 1; duration: 200 }
        NumberAnimation { target: popup; property: "opacity"; from: 0; to: 1; duration: 200 }
    }

    Rectangle { anchors.fill: parent; color: "#262a2f"; border.color: "#4a525b"; radius: 4 }
    Column {
        anchors { fill: parent; margins: 16 }
        spacing: 8
        ZoltText { text: qsTr("Timestamp"); fontSize: 16 }
        ZoltText { objectName: "bookmarkPopupCamera"; text: popup.channel ? popup.channel.channelName : ""; fontSize: 13 }
        ZoltText { objectName: "bookmarkPopupTime"; text: popup.timeText; fontSize: 13 }
        ZoltText { text: qsTr("Name"); fontSize: 13 }
        PanelTextField {
            id: nameField
            objectName: "bookmarkPopupName"
            width: parent.width
            maximumLength: 64
            // Characters a file name cannot hold.
            skipPattern: /[\/|\\:?<>*"]/
        }
        ZoltText { text: qsTr("Description"); fontSize: 13 }
        PanelTextEdit {
            id: descriptionEdit
            objectName: "bookmarkPopupDescription"
            width: parent.width
            height: Math.max(60, popup.height - 260)
            maxTextLength: 300
        }
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 8
        DialogButton { objectName: "bookmarkPopupSave"; primary: true; text: qsTr("Save"); enabled: nameField.text.length > 0; onClicked: popup.doSave() }
        DialogButton { text: qsTr("Cancel"); onClicked: popup.close() }
    }
}
