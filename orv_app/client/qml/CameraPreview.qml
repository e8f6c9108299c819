import QtQuick
import com.zolt.video 1.0

// The latest live picture of one channel, shown while the channel records
// or is connected, asked anew whenever it becomes visible; nothing while the
// id is empty. Until a picture is ready it says why: "Error" for an unknown
// channel or one in error, "Video Extensions Required" when the decoder
// extension of the stream is missing, else "Connecting".
Item {
    id: preview
    objectName: "cameraPreview"
    property string channelID: ""
    readonly property var channel: channelID !== "" ? dataService.getChannel(channelID) : null
    readonly property int connectionStatus: channel && channel.recordingStatus
                                            ? channel.recordingStatus.connectionStatus : -1
    // Ready (0), WaitingForStop (5) and Connected (6) have a stream to show.
    readonly property bool streaming: connectionStatus === 0 || connectionStatus === 5 || connectionStatus === 6
    readonly property alias ready: live.ready
    readonly property string stateKind: !channel || connectionStatus === 1 ? "error"
        : live.failed && (live.errorCode >>> 0) === 0xD1040004 ? "extensions" : "connecting"
    readonly property string stateText: stateKind === "error" ? qsTr("Error")
        : stateKind === "extensions" ? qsTr("Video Extensions Required") : qsTr("Connecting")
    readonly property bool keepAspect: typeof setting !== "undefined" && !!setting && setting.keepAspectRatio === true

    Rectangle { anchors.fill: parent; color: "black"; visible: preview.channelID !== "" }
    ZoltLivePreview {
        id: live
        objectName: "cameraPreviewImage"
        visible: preview.visible && preview.streaming
        channelId: preview.streaming ? preview.channelID : ""
        readonly property real aspect: imageHeight > 0 ? imageWidth / imageHeight : 0
        width: preview.keepAspect && aspect > 0 ? Math.min(parent.width, parent.height * aspect) : parent.width
        height: preview.keepAspect && aspect > 0 ? Math.min(parent.height, parent.width / aspect) : parent.height
        anchors.centerIn: parent
        onVisibleChanged: if (visible) downloadSnapshot()
        Component.onDestruction: deregisterClient()
    }
    Column {
        objectName: "cameraPreviewState"
        anchors.centerIn: parent
        visible: preview.channelID !== "" && !(live.visible && live.ready)
        spacing: 4
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#c8c8c8"
            font.pixelSize: 18
            text: preview.stateKind === "connecting" ? "\u231B" : "\u26A0"
        }
        Text {
            objectName: "cameraPreviewStateText"
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#c8c8c8"
            text: preview.stateText
        }
    }
}
