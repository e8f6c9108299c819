import QtQuick
import com.zolt.timeline 1.0
import "component"

// The bookmark markers over a timeline bar, with their context menu and
// the bookmark editor.
ZoltBookmarkContainer {
    id: root
    clip: true
    signal addBookmark()

    onWidthChanged: Qt.callLater(root.refreshBookmarkItemPaint)
    onHeightChanged: Qt.callLater(root.refreshBookmarkItemPaint)

    property string menuChannelID: ""
    property string menuGuid: ""

    function bookmarkControl() {
        const manager = dataService ? dataService.searchManager : null
        return manager ? manager.bookmarkControl : null
    }

    function rightBtnClickProcess(posX, posY, chID, guid) {
        if (guid === "")
            return
        menuChannelID = chID
        menuGuid = guid
        const p = root.mapToItem(null, posX, posY)
        contextMenu.x = p.x
        contextMenu.y = p.y
        contextMenu.popup()
    }
    function deleteMenuBookmark() {
        console.log("Delete bookmark ch:", menuChannelID, "bkid:", menuGuid)
        const control = bookmarkControl()
        if (control)
            control.removeMetaData(menuGuid, menuChannelID)
        root.deleteBookmarkData(menuChannelID, menuGuid, false)
    }

    ListMenu {
        id: contextMenu
        objectName: "bookmarkContextMenu"
        model: [{ text: qsTr("Delete Timestamp") }]
        onTriggered: function(index) { if (index === 0) root.deleteMenuBookmark() }
    }

    property var pendingEditor: null
    function showBookmarkEditorDlg(chID, time, guid, title, description) {
        pendingEditor = { channelID: chID, time: time, guid: guid, title: title, description: description }
        if (editorLoader.status === Loader.Ready)
            openEditor()
        else
            editorLoader.active = true
    }
    function openEditor() {
        const e = pendingEditor
        if (!e || !editorLoader.item)
            return
        pendingEditor = null
        editorLoader.item.showBookmark(root, e.channelID, e.time, e.guid, e.title, e.description)
    }
    Loader {
        id: editorLoader
        active: false
        asynchronous: true
        source: "BookmarkEditDialog.qml"
        onLoaded: root.openEditor()
    }
    Connections {
        target: editorLoader.item
        function onAccepted(chID, guid, title, description) {
            root.editedBookmarkData(chID, guid, title, description)
        }
    }
}
