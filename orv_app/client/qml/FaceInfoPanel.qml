import QtQuick
import QtQuick.Controls
import "qrc:/component"
import "qrc:/facesearch.js" as FaceSearch

// The information panel beside the face tab and the face panel:
// "Information" for a profile (its picture, key, group, description,
// creation time, and from the face service how often and when it was first
// and last detected), "Event Information" for a result (its picture,
// whether its camera recorded the moment, and a pop-up view of its camera,
// at most 10 open).
Rectangle {
    id: info
    objectName: "faceInfoPanel"
    color: "#262a2f"

    // The face service (subject) and a camera of it.
    property string subject: ""
    property string channelID: ""
    // A profile of the profile list, or null.
    property var profile: null
    // A face result ({resultId, channel_sid, date}), or null.
    property var result: null
    property int popupViewCount: 0
    readonly property int maxPopupViews: 10
    signal popupView(string channelID, var timeMs)

    property int detectedCount: -1
    property double firstDetected: 0
    property double lastDetected: 0
    property string errorText: ""
    property int serial: 0

    readonly property string title: profile ? qsTr("Information") : qsTr("Event Information")
    function commandUrl(query) {
        return dataService.formatUrlWithChannelID(channelID, "/open_ai/orv_ai_cgi/iva/cmd", query)
    }
    readonly property string pictureUrl: {
        if (profile) {
            // The face service answers one face's picture: the first one.
            var faces = Array.isArray(profile.faces) ? profile.faces : []
            return commandUrl("act=get_profile_image&profile_id=" + encodeURIComponent(profile.profile_id || "")
                              + "&sub_name=" + encodeURIComponent(subject)
                              + (faces.length > 0 && faces[0].face_id ? "&face_id=" + encodeURIComponent(faces[0].face_id) : ""))
        }
        if (result)
            return commandUrl("act=get_result_image&result_id=" + encodeURIComponent(result.resultId || "")
                              + "&sub_name=" + encodeURIComponent(subject))
        return ""
    }
    function groupOf(p) {
        var g = p.group
        if (g && typeof g === "object")
            return g.group_name || g.name || ""
        return p.group_name || ""
    }
    function timeText(ms) {
        return ms > 0 ? globalData.printTime(new Date(ms), dataService.dateFormat + " hh:mm:ss") : ""
    }
    onProfileChanged: queryDetections()
    // The profile's detections over the live tasks.
    function queryDetections() {
        detectedCount = -1
        firstDetected = 0
        lastDetected = 0
        errorText = ""
        if (!profile)
            return false
        var s = ++serial
        var body = FaceSearch.aiCommand("/face/profiles/" + encodeURIComponent(profile.profile_id) + "/info?task_type=live",
                                        subject)
        FaceSearch.postJson(dataService, "", commandUrl(""), "/open_ai/orv_ai_cgi/iva/cmd", body, function(ok, answer) {
            if (s !== info.serial)
                return
            var d = ok ? FaceSearch.profileDetections(answer) : null
            if (!d) {
                errorText = qsTr("An unexpected error has occurred.")
                return
            }
            detectedCount = d.count
            firstDetected = d.first
            lastDetected = d.last
        })
        return true
    }
    // Whether the result's camera recorded its moment: its timeline around
    // the detection is asked from the server. "" while unknown, else
    // "recorded" or "none".
    property string recording: ""
    property string recordingCmdID: ""
    function resultTimeMs(r) {
        return Number(r.date !== undefined ? r.date : Number(r.timestamp) * 1000)
    }
    function resultChannel(r) {
        return String(r.channel_sid || channelID)
    }
    onResultChanged: checkRecording()
    function checkRecording() {
        recording = ""
        recordingCmdID = ""
        if (!result)
            return false
        var t = resultTimeMs(result)
        // The answer merges into the channel's timeline instead of replacing
        // what a playback of that camera shows.
        recordingCmdID = dataService.queryTimelineInfo(resultChannel(result), t - 3000, t + 3000, true)
        return recordingCmdID !== ""
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onRecvRecording(cmdID) {
            if (cmdID === "" || cmdID !== info.recordingCmdID || !info.result)
                return
            info.recordingCmdID = ""
            var t = info.resultTimeMs(info.result)
            var segments = dataService.getTimelineSegments(info.resultChannel(info.result), t, t + 1000)
            info.recording = segments.length > 0 ? "recorded" : "none"
        }
    }
    // The result's camera from 5 s before, while fewer than 10 are open.
    readonly property bool popupAllowed: popupViewCount < maxPopupViews
    readonly property string popupTip: popupAllowed ? "" : qsTr("Reached the maximum number of Pop-up View: %1").arg(maxPopupViews)
    function openPopupView() {
        if (!result || !popupAllowed)
            return false
        var t = resultTimeMs(result)
        popupView(String(result.channel_sid || channelID), FaceSearch.playbackStart(t))
        return true
    }

    Column {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6
        ZoltText { objectName: "infoTitle"; text: info.title; fontSize: 15 }
        Image {
            objectName: "infoPicture"
            width: parent.width
            height: 160
            fillMode: Image.PreserveAspectFit
            cache: false
            source: info.pictureUrl
        }
        Column {
            visible: info.profile !== null
            spacing: 4
            ZoltText { fontSize: 13; text: info.profile ? info.profile.name || "" : "" }
            ZoltText { objectName: "profileKeyText"; fontSize: 12; text: qsTr("Profile key") + ": " + (info.profile ? info.profile.key : "") }
            ZoltText { objectName: "groupText"; fontSize: 12; text: qsTr("Group") + ": " + (info.profile ? info.groupOf(info.profile) : "") }
            ZoltText { fontSize: 12; text: qsTr("Description") + ": " + (info.profile ? info.profile.description || "" : "") }
            ZoltText {
                fontSize: 12
                text: qsTr("Created time") + ": " + (info.profile ? info.timeText(FaceSearch.epochMs(info.profile.create_time)) : "")
            }
            ZoltText {
                objectName: "detectedText"
                fontSize: 12
                visible: info.detectedCount >= 0
                text: qsTr("Detected %1 times").arg(info.detectedCount)
            }
            ZoltText { objectName: "firstText"; fontSize: 12; visible: info.firstDetected > 0; text: qsTr("First detected:") + " " + info.timeText(info.firstDetected) }
            ZoltText { objectName: "lastText"; fontSize: 12; visible: info.lastDetected > 0; text: qsTr("Last detected:") + " " + info.timeText(info.lastDetected) }
            ZoltText { objectName: "infoError"; fontSize: 12; visible: text !== ""; text: info.errorText }
        }
        ZoltText {
            objectName: "noRecordingText"
            fontSize: 12
            visible: info.result !== null && info.recording === "none"
            text: qsTr("No Recordings")
        }
        PanelTextButton {
            objectName: "infoPopupButton"
            visible: info.result !== null
            text: qsTr("Pop-up View")
            enabled: info.popupAllowed
            ToolTip.visible: hovered && info.popupTip !== ""
            ToolTip.text: info.popupTip
            onClicked: info.openPopupView()
        }
    }
}
