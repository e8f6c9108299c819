import QtQuick
import "qrc:/eventsearch.js" as EventSearch

// The event tab's side panel: the chosen event's title, camera, the cameras
// recording for it and its time. `event` is a live event object or a log
// record of the server's answer.
Rectangle {
    id: panel
    objectName: "eventInfoPanel"
    color: "#262b30"

    property var event: null
    property string title: ""
    property var recordingCameras: []   // display texts
    signal popupViewRequested(string channelID)
    signal recordingCameraClicked(int index)

    readonly property bool isLive: !!event && event.UTC_time === undefined
    readonly property int eventId: !event ? 0 : Number(isLive ? event.id : event.event_id) >>> 0
    readonly property string channelID: !event ? "" : String(isLive ? event.channelID : (event.global_channel_id || ""))
    readonly property double timeMs: !event ? 0 : Number(isLive ? event.timestamp : event.UTC_time)
    readonly property string cameraText: {
        if (!event || eventId === 0x24010001 || channelID === "")
            return ""
        var ch = dataService ? dataService.getChannel(channelID) : null
        return ch ? ch.channelName : String(isLive ? event.channelName : (event.channel_name || ""))
    }
    readonly property string timeText: timeMs > 0
        ? globalData.printTime(new Date(timeMs), dataService.dateFormat + " hh:mm:ss") : ""

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        Text { objectName: "infoHeading"; text: qsTr("Event Information"); color: "white"; font.pixelSize: 15 }
        Text { objectName: "infoTitle"; text: panel.title; color: "white"; font.pixelSize: 13; width: parent.width; elide: Text.ElideRight }
        Rectangle {
            objectName: "popupViewButton"
            visible: panel.channelID !== "" && EventSearch.hasPicture(panel.eventId)
            width: 100; height: 26; radius: 4; color: "#3a7bd5"
            Text { anchors.centerIn: parent; text: qsTr("Pop-up View"); color: "white" }
            MouseArea { anchors.fill: parent; onClicked: panel.popupViewRequested(panel.channelID) }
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
