import QtQuick
import com.zolt.timeline 1.0
import "qrc:/eventsearch.js" as EventSearch

// The event tab's side panel: the chosen event's title, its recorded
// picture (asked once more after a second when it fails; a click plays the
// camera's minute around it in a small player), the camera, the cameras
// recording for it and its time. `event` is a live event object or a log
// record of the server's answer.
Rectangle {
    id: panel
    objectName: "eventInfoPanel"
    color: "#262b30"

    property var event: null
    property string title: ""
    property var recordingCameras: []   // display texts
    // Pop-up views open now and at most.
    property int popupViewCount: 0
    readonly property int maxPopupViewCount: 10
    readonly property bool popupViewAllowed: popupViewCount < maxPopupViewCount
    signal popupViewRequested(string channelID)
    signal recordingCameraClicked(int index)

    readonly property var fields: EventSearch.recordFields(event)
    readonly property bool isLive: fields.live
    readonly property int eventId: fields.eventId
    readonly property string channelID: fields.channelID
    readonly property double timeMs: fields.timeMs
    readonly property string cameraText: {
        if (!event || eventId === 0x24010001 || channelID === "")
            return ""
        var ch = dataService ? dataService.getChannel(channelID) : null
        return ch ? ch.channelName : String(isLive ? event.channelName : (event.channel_name || ""))
    }
    readonly property bool withPicture: channelID !== "" && EventSearch.hasPicture(eventId)
    onEventChanged: preview.close()
    function openPreview() {
        return withPicture && thumbnail.source !== "" && preview.open(channelID, timeMs)
    }
    function requestPopupView() {
        if (channelID === "" || !popupViewAllowed)
            return false
        popupViewRequested(channelID)
        return true
    }
    ZoltSnapshotControl { id: snapshotControl }
    Component.onDestruction: snapshotControl.releaseData()

    readonly property string timeText: timeMs > 0
        ? globalData.printTime(new Date(timeMs), dataService.dateFormat + " hh:mm:ss") : ""

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        Text { objectName: "infoHeading"; text: qsTr("Event Information"); color: "white"; font.pixelSize: 15 }
        Row {
            width: parent.width
            spacing: 6
            Text { objectName: "infoLevel"; text: panel.event ? EventSearch.levelIcon(panel.fields.level) : ""; color: "white"; font.pixelSize: 13 }
            Text { objectName: "infoTitle"; text: panel.title; color: "white"; font.pixelSize: 13; width: parent.width - 24; elide: Text.ElideRight }
        }
        Item {
            width: parent.width
            height: panel.withPicture ? width * 9 / 16 : 0
            visible: panel.withPicture
            EventThumbnail {
                id: thumbnail
                objectName: "infoThumbnail"
                anchors.fill: parent
                visible: !preview.shown
                control: panel.withPicture ? snapshotControl : null
                channelID: panel.withPicture ? panel.channelID : ""
                timeMs: panel.withPicture ? panel.timeMs : 0
                retries: 1
                onPictureClicked: panel.openPreview()
            }
            EventPreviewPlayer {
                id: preview
                readonly property bool shown: channelID !== ""
                anchors.fill: parent
                visible: shown
            }
        }
        Rectangle {
            objectName: "popupViewButton"
            visible: panel.withPicture
            width: 100; height: 26; radius: 4; color: "#3a7bd5"
            opacity: panel.popupViewAllowed ? 1 : 0.4
            readonly property string tooltip: panel.popupViewAllowed ? ""
                : qsTr("Reached the maximum number of Pop-up View: %1").arg(panel.maxPopupViewCount)
            Text { anchors.centerIn: parent; text: qsTr("Pop-up View"); color: "white" }
            MouseArea { anchors.fill: parent; onClicked: panel.requestPopupView() }
        }
        Text { text: qsTr("Details"); color: "#a0a6ac"; font.pixelSize: 12 }
        Text { objectName: "infoCamera"; visible: text !== ""; text: panel.cameraText; color: "white" }
        Repeater {
            model: panel.recordingCameras
            delegate: Text {
                objectName: "infoRecordingCamera"
                text: modelData
                color: "#7fb2ff"
                MouseArea { anchors.fill: parent; onClicked: panel.recordingCameraClicked(index) }
            }
        }
        Text { objectName: "infoTime"; text: panel.timeText; color: "white" }
    }
}
