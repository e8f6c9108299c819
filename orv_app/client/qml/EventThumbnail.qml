import QtQuick
import "component"

// An event's picture: the event's own (live) picture when it has one, else
// the recorded picture of its camera at its time from a snapshot control.
// The recorded picture is asked for at once when `autoDownload` says so,
// else on a click; a failure may be retried after `retryDelayMs`. Failures
// read "No Recordings" when the recording holds no frame there (or no retry
// is left on a view that retries), "Click to preview" otherwise.
Rectangle {
    id: thumb
    objectName: "eventThumbnail"
    color: "black"

    property var control: null          // a ZoltSnapshotControl
    property string channelID: ""
    property double timeMs: 0
    property string livePath: ""        // the event's own picture file
    // Whether the recorded picture is asked for without a click; read once,
    // when the recorded picture is first needed.
    property bool autoDownload: true
    // Failures asked again (after retryDelayMs) before one is shown.
    property int retries: 0
    property int retryDelayMs: 1000
    // The live picture is still coming: nothing is asked meanwhile.
    property bool liveWaiting: false

    // "", "loading", "shown", "noRecordings" or "clickToPreview".
    property string pictureState: ""
    property string recordedPath: ""
    property int failures: 0
    property int requests: 0
    property string askedChannel: ""
    property double askedTime: 0
    readonly property string source: livePath !== "" ? "file://" + livePath.replace(/^file:\/\//, "")
                                   : recordedPath !== "" ? "file://" + recordedPath : ""
    readonly property string failText: pictureState === "noRecordings" ? qsTr("No Recordings")
                                     : pictureState === "clickToPreview" ? qsTr("Click to preview") : ""
    // A click on a shown picture (the player of the information panel).
    signal pictureClicked()
    // The first automatic download; the host counts them.
    signal autoDownloadStarted()

    // The code of a recording without a frame at the time asked.
    readonly property int noFrameCode: 0xD1040200 | 0

    function request() {
        if (!control || channelID === "" || timeMs <= 0)
            return false
        retry.stop()
        pictureState = "loading"
        ++requests
        askedChannel = channelID
        askedTime = timeMs
        control.requestThumbnailWithTarget(channelID, timeMs, thumb)
        return true
    }
    function onSnapshotSuccess(chID, time, path) {
        if (String(chID) !== channelID || Number(time) !== timeMs)
            return
        recordedPath = String(path)
        pictureState = "shown"
    }
    function onSnapshotFail(chID, time, code) {
        if (String(chID) !== channelID || Number(time) !== timeMs)
            return
        ++failures
        if (failures <= retries) {
            retry.restart()
            return
        }
        pictureState = (Number(code) | 0) === noFrameCode || retries > 0 ? "noRecordings" : "clickToPreview"
    }
    Timer { id: retry; interval: thumb.retryDelayMs; onTriggered: thumb.request() }

    // Starts the recorded picture when nothing else shows: at once or
    // waiting for a click.
    function start() {
        if (livePath !== "" || liveWaiting || pictureState !== "" || !control || channelID === "" || timeMs <= 0)
            return
        if (autoDownload) {
            autoDownloadStarted()
            request()
        } else {
            pictureState = "clickToPreview"
        }
    }
    onLiveWaitingChanged: start()
    onControlChanged: start()
    onChannelIDChanged: reset()
    onTimeMsChanged: reset()
    function cancel() {
        if (control && pictureState === "loading")
            control.cancelRequestThumbnail(askedChannel, askedTime)
    }
    function reset() {
        cancel()
        retry.stop()
        pictureState = ""
        recordedPath = ""
        failures = 0
        requests = 0
        Qt.callLater(start)
    }
    Component.onCompleted: start()
    Component.onDestruction: cancel()

    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        source: thumb.source
    }
    ZoltText {
        objectName: "eventThumbnailText"
        anchors.centerIn: parent
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: text !== ""
        text: thumb.failText
        fontSize: 11
        color: "#a0a7ae"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (thumb.pictureState === "clickToPreview")
                thumb.request()
            else if (thumb.source !== "")
                thumb.pictureClicked()
        }
    }
}
