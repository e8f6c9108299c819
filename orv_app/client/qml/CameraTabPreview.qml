import QtQuick

// The live preview of one camera in the camera tab's rows and cards. It
// starts once it has stayed inside the visible area of its view for 100 ms
// and then keeps playing, so scrolling quickly past cameras starts no
// streams.
Item {
    id: preview
    objectName: "cameraTabPreview"
    property string channelID: ""
    property bool active: true
    // The list or grid whose visible area counts.
    property Flickable view: null
    property bool started: false
    readonly property bool inView: {
        if (!view || !visible || width <= 0)
            return false
        var cy = view.contentY, cx = view.contentX
        var p = preview.mapToItem(view.contentItem, 0, 0)
        return p.y + height > cy && p.y < cy + view.height && p.x + width > cx && p.x < cx + view.width
    }

    Rectangle { anchors.fill: parent; color: "black" }
    Timer {
        interval: 100
        running: preview.active && !preview.started && preview.inView && preview.channelID !== ""
        onTriggered: preview.started = true
    }
    Loader {
        objectName: "cameraTabPreviewStream"
        anchors.fill: parent
        active: preview.started
        sourceComponent: LiveStreamItem {
            channelID: preview.channelID
            Component.onCompleted: start()
        }
    }
}
