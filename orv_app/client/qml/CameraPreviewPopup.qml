import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"

// The movable "Preview" window of the camera edit popup: a larger copy of a
// preview, either a picture address (the settings page's stream preview, a
// camera's test image) or a channel's live picture. "Refresh" asks the host
// to take the picture anew; a window opened by hovering a preview closes
// when the pointer leaves that preview, unless it moved onto this window.
BaseDialog {
    id: pop
    objectName: "cameraPreviewPopup"
    title: qsTr("Preview")
    isModalDialog: false
    resizableHeight: false
    width: 560
    height: 400
    // What is shown: `source` when it is set, else `channelID`'s live picture.
    property string source: ""
    property string channelID: ""
    // Which preview opened the window ("settings" or a camera's channel id).
    property string origin: ""
    property bool openedByHover: false
    readonly property bool pointerOver: hover.hovered
    // The picture of `source` reached the screen.
    readonly property bool painted: picture.status === Image.Ready
    signal refreshRequested(string origin)

    // Opens at (x, y) of the host window's scene, or centred without a host.
    function openAt(x, y, byHover) {
        openedByHover = byHover === true
        if (visible)
            return
        showAtCenter()
        var host = topLevelWindow
        if (host && x !== undefined && y !== undefined && !isNaN(x) && !isNaN(y)) {
            pop.x = host.x + x
            pop.y = host.y + y
        }
    }
    // The pointer left the preview that opened the window by hovering.
    function leftPreview() {
        if (openedByHover && !pointerOver)
            close()
    }
    onVisibleChanged: if (!visible) { openedByHover = false; origin = "" }

    HoverHandler { id: hover }
    Rectangle {
        x: 16; y: pop.dragStripHeight
        width: pop.width - 32
        height: pop.height - pop.dragStripHeight - 64
        color: "black"
        Image {
            id: picture
            objectName: "previewPopupImage"
            anchors.fill: parent
            visible: pop.source !== ""
            cache: false
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            source: pop.visible ? pop.source : ""
        }
        CameraPreview {
            objectName: "previewPopupLive"
            anchors.fill: parent
            visible: pop.source === "" && pop.channelID !== ""
            channelID: pop.visible && pop.source === "" ? pop.channelID : ""
        }
    }
    Row {
        anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: 16 }
        spacing: 10
        DialogButton { objectName: "previewRefreshButton"; text: qsTr("Refresh"); onClicked: pop.refreshRequested(pop.origin) }
        DialogButton { objectName: "previewCloseButton"; text: qsTr("Close"); onClicked: pop.close() }
    }
}
