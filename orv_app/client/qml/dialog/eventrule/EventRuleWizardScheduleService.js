.pragma library
.import "qrc:/CameraSettingsHelper.js" as Helper
.import "qrc:/CameraRequest.js" as Request
// Which cameras of the login server use a schedule: the recording settings
// (continuous, snapshot, edge) and the event rules that record under it.
// Stateless: the data service, GlobalData and the caller's request ids come
// in as arguments; each query calls `done` exactly once.

var requestTimeoutMs = 90000;

// "a,b,,c" -> { a: true, b: true, c: true }
function parseChannelSet(text) {
    var set = {};
    String(text === undefined || text === null ? "" : text).split(",").forEach(function (id) {
        var t = id.trim();
        if (t.length > 0)
            set[t] = true;
    });
    return set;
}

// The time-out timers of the queries, hosted by the data service.
var timers = {
    createObject: function (owner, props) {
        var t = Qt.createQmlObject("import QtQuick; Timer { repeat: false }", owner, "scheduleUsageTimer");
        t.interval = props.interval;
        return t;
    }
};

// fn(text, failed): failed for a time-out or a network error.
function send(dataService, method, url, body, fn) {
    Request.send(dataService, timers, method, url, body, requestTimeoutMs, function (status, text, timedOut) {
        fn(text, timedOut || status === 0);
    });
}

function checkScheduleRecordingUsage(dataService, globalData, scheduleGuid, requestId, currentRequestId, done) {
    if (requestId !== currentRequestId || !scheduleGuid) {
        done(null);
        return;
    }
    var url = Helper.loginServerUrl(dataService, globalData, "/apis/recording_settings.cgi");
    var body = "act=check_time_profile&profile_index=" + encodeURIComponent(scheduleGuid);
    dataService.writeNetworkLog("", "[SEND] POST " + dataService.maskUrlSecrets(url) + "\nbody: " + body);
    send(dataService, "POST", url, body, function (text, failed) {
        dataService.writeNetworkLog("", "[RECV] recording_settings check_time_profile " + scheduleGuid + "\n" + text);
        var reply = failed ? null : Request.parse(text);
        if (!reply || reply.success !== true || !Array.isArray(reply.datas) || reply.datas.length === 0
                || !reply.datas[0] || typeof reply.datas[0] !== "object") {
            done(null);
            return;
        }
        var d = reply.datas[0];
        done({ normal: parseChannelSet(d.normal), snapshot: parseChannelSet(d.snapshot), edge: parseChannelSet(d.edge) });
    });
}

function checkScheduleEventRecordingUsage(dataService, globalData, scheduleGuid, requestId, currentRequestId, done) {
    if (requestId !== currentRequestId || !scheduleGuid) {
        done(null);
        return;
    }
    var url = Helper.loginServerUrl(dataService, globalData, "/cfg/ScheduleRecordingChannelList")
        + "&GUID=" + encodeURIComponent(scheduleGuid);
    dataService.writeNetworkLog("", "[SEND] " + dataService.maskUrlSecrets(url));
    send(dataService, "GET", url, undefined, function (text, failed) {
        dataService.writeNetworkLog("", "[RECV] ScheduleRecordingChannelList " + scheduleGuid + "\n" + text);
        var reply = failed ? null : Request.parse(text);
        if (!reply || reply.err_code !== 0 || !Array.isArray(reply.channelList)) {
            done(null);
            return;
        }
        var set = {};
        reply.channelList.forEach(function (c) {
            if (c && c.GUID)
                set[String(c.GUID)] = true;
        });
        done(set);
    });
}

// One row per camera of the model (in its order) with at least one flag;
// `eventKey` names the event flag ("eventRecording" here, "event" in the
// camera pages' popup, which also keeps the channel id).
function buildUsageRows(cameraModel, recording, events, eventKey, withChannelId) {
    var rec = recording || { normal: {}, snapshot: {}, edge: {} };
    var ev = events || {};
    var rows = [];
    var n = cameraModel ? cameraModel.rowCount() : 0;
    for (var i = 0; i < n; ++i) {
        var c = cameraModel.data(i);
        if (!c || !c.channelID)
            continue;
        var id = String(c.channelID);
        var row = { channelName: (Number(c.channelIndex) + 1) + ". " + c.channelName,
                    normal: !!(rec.normal && rec.normal[id]), edge: !!(rec.edge && rec.edge[id]),
                    snapshot: !!(rec.snapshot && rec.snapshot[id]) };
        row[eventKey] = !!ev[id];
        if (withChannelId)
            row.channelID = id;
        if (row.normal || row.edge || row.snapshot || row[eventKey])
            rows.push(row);
    }
    return rows;
}

function buildScheduleUsageRows(cameraModel, recording, events) {
    return buildUsageRows(cameraModel, recording, events, "eventRecording", false);
}

function optionAt(optionsModel, i) {
    return Array.isArray(optionsModel) ? optionsModel[i] : optionsModel.get(i);
}

function optionCount(optionsModel) {
    if (!optionsModel)
        return 0;
    return Array.isArray(optionsModel) ? optionsModel.length : optionsModel.count;
}

function isCustomScheduleSelected(scheduleGuid, optionsModel) {
    if (!scheduleGuid)
        return false;
    for (var i = 0; i < optionCount(optionsModel); ++i) {
        var o = optionAt(optionsModel, i);
        if (o && o.guid === scheduleGuid)
            return !!o.isCustom;
    }
    return false;
}

// `optionsModel` is a ListModel (append) or an array (push).
function ensureScheduleOption(guid, name, optionsModel, tr) {
    if (!guid || !optionsModel)
        return;
    for (var i = 0; i < optionCount(optionsModel); ++i) {
        var o = optionAt(optionsModel, i);
        if (o && o.guid === guid)
            return;
    }
    var entry = { text: name ? name : tr("Custom Schedule"), guid: guid, isCustom: true, isAddNew: false };
    if (Array.isArray(optionsModel))
        optionsModel.push(entry);
    else
        optionsModel.append(entry);
}
