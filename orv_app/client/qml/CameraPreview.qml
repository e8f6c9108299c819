import QtQuick

// The live preview of one channel; nothing while the id is empty.
Item {
    id: preview
    objectName: "cameraPreview"
    property string channelID: ""
    Rectangle { anchors.fill: parent; color: "black"; visible: preview.channelID !== "" }
    Loader {
        objectName: "cameraPreviewStream"
        anchors.fill: parent
        active: preview.channelID !== "" && preview.visible
        sourceComponent: LiveStreamItem {
            channelID: preview.channelID
            Component.onCompleted: start()
        }
    }
}
