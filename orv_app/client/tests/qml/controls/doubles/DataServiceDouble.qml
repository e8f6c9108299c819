import QtQuick

// Test double of the data service: login state, server facts and the calls
// the dialogs and controls make, recorded for the tests.
QtObject {
    property bool isLoggedIn: true
    property bool isLocalHost: false
    property bool isKLX: false
    property bool isRelaunch: false
    property bool isLocalMultiServerMode: false
    property bool isArchiveServer: false
    property bool isWebLogin: false
    property bool isCenter: false
    property bool isAdmin: false
    property string nasOS: "meros"
    property string appName: "ORV Pro"
    property string serverVersion: "3.0.1"
    property string serverBuildDate: "20261001"
    property string nasVersion: "5.2"
    property string nasBuildDate: "20260901"
    property string serverAddress: "192.0.2.10"
    property string serverUrl: "https://192.0.2.10"
    property string sid: "sid123"
    property string password: "secret"
    property string url: "https://192.0.2.10"
    property bool isFederate: false
    property var localMultiServerControl: null
    property bool quickDataReady: true
    property bool emapDataReady: true
    property bool viewDataReady: true
    property bool isGuardStatusTimerActive: false
    property string nasOSType: "meros"
    property var channels: ({ "1": { displayName: "Front door" } })
    signal relayDisconnectTimerTimeout()
    signal relayDisconnectTimer90sLeft()
    function getNasOSType() { return nasOSType }
    function getChannel(id) { return channels[String(id)] ? channels[String(id)] : null }
    property string dateFormat: "yyyy/MM/dd"
    property bool debugMode: false
    property var accessright: ({ isAdminGroup: false, isAdminRole: false,
                                 viewShowRight: function (id) { return true },
                                 emapShowRight: function (id) { return true } })
    property var openedUrls: []
    property int reconnects: 0
    property bool acceptRecordingQuery: true
    property var recordingQueries: []

    signal calendarDataReady(var data)
    signal notifyAccessRightUpdate()
    // Views that exist, the tour's list, and the cameras in the session.
    property var views: ({})
    // The session's servers ({ guid, name, ip } objects).
    property var autonomyList: []
    property var sequentialViewList: []
    property int activeChannelCount: 0
    property int sequentialVerifies: 0
    function getViewById(id) { return views[String(id)] || null }
    function getChannelIdList() { return Object.keys(channels) }
    function getViewIdList() { return Object.keys(views) }
    // E-maps by id ({ name, getChannelIDList() } objects).
    property var emaps: ({})
    // The intercom calls (sipInfoList, callingChannelDisconnected).
    property var sipInfo: null
    // Timeline queries asked for, and the segments known per channel.
    property var timelineQueries: []
    property var timelineSegments: ({})
    signal updateTimelineInfoFinished()
    function queryTimelineInfo(channelId, startMs, endMs, autoUpdate) {
        timelineQueries.push({ channelID: channelId, start: startMs, end: endMs, autoUpdate: autoUpdate })
        return "cmd-" + timelineQueries.length
    }
    function getTimelineSegments(channelId, startMs, endMs) {
        return (timelineSegments[channelId] || []).filter(function (s) { return s.start < endMs && s.end > startMs })
    }
    function getEMapIdList() { return Object.keys(emaps) }
    function getEMapById(id) { return emaps[String(id)] || null }
    function verifySequentialViewList() { ++sequentialVerifies }
    function getActiveChannelCount() { return activeChannelCount }

    // The background task list's time-lapse entries as the export popup writes them.
    property var timelapseTasks: []
    property string username: "admin"
    function updateTimelapseTask() { timelapseTasks.push(Array.prototype.slice.call(arguments)) }
    // The export watermark controller a test installs ({ enableWatermark,
    // getCurrentWatermark() }).
    property var watermarkControl: null

    function reset() {
        timelapseTasks = []; watermarkControl = null
        isLoggedIn = true; isLocalHost = false; isKLX = false; isRelaunch = false
        isLocalMultiServerMode = false; isArchiveServer = false
        openedUrls = []; reconnects = 0; acceptRecordingQuery = true; recordingQueries = []
        password = "secret"; sid = "sid123"; isWebLogin = false; isFederate = false
        quickDataReady = true; emapDataReady = true; viewDataReady = true
        isGuardStatusTimerActive = false; nasOSType = "meros"; isKLX = false
        channels = ({ "1": { displayName: "Front door" } }); emaps = ({}); sipInfo = null
        timelineQueries = []; timelineSegments = ({})
        views = ({}); autonomyList = []; sequentialViewList = []; activeChannelCount = 0; sequentialVerifies = 0
        accessright = ({ isAdminGroup: false, isAdminRole: false,
                         viewShowRight: function (id) { return true },
                         emapShowRight: function (id) { return true } })
    }

    function openUrl(url) { openedUrls.push(String(url)) }
    function reconnect() { ++reconnects }
    function clearSessionId() { sid = "" }
    function queryRecordingDate(channelID, startMs, endMs) {
        recordingQueries.push({ channelID: channelID, start: startMs, end: endMs })
        return acceptRecordingQuery
    }
}
