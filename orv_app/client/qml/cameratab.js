.pragma library
// Rules of the camera tab, kept apart from the document so that they read as
// a whole: which cameras it lists, its quick-filter chips and their counts,
// the texts of its columns, the requests it sends and the grid's geometry.
// The order of listed cameras and the name text are the camera panel's
// (cameralist.js).

// Connection states (QArdunRecordingStatus::ConnectionStatus).
var Ready = 0, Error = 1, WaitingForReconnect = 2, WaitingForConnect = 3, Stop = 4, WaitingForStop = 5,
    Connected = 6, Disconnected = 7

// Server editions (QArdunAutonomy::AutonomyType).
var kArchiveServer = 6

function connectionClass(state) {
    switch (state) {
    case Ready: case Connected: case WaitingForStop: return "connected"
    case Error: case Disconnected: return "disconnected"
    case WaitingForConnect: case WaitingForReconnect: return "connecting"
    case Stop: return "idle"
    }
    return ""
}

// Rule R: the camera records now.
function isRecordingNow(status, ch, ctx) {
    if (!status)
        return false
    return status.alarmRecInProgress === true || status.scheduleRecInProgress === true
            || (status.manualRecInProgress === true && (!ctx.guard || ctx.guardTakeOver))
            || status.preRecInProgress === true
            || (ch && ch.isORV !== true && status.scheduleRecEnable === true)
}

// The chips, in display order: filter id, name and row.
var kChips = [
    { id: "allConnection", name: "All", row: "connection" },
    { id: "connected", name: "Connected", row: "connection" },
    { id: "disconnected", name: "Disconnected", row: "connection" },
    { id: "connecting", name: "Connecting", row: "connection" },
    { id: "idle", name: "Idle", row: "connection" },
    { id: "allRecording", name: "All", row: "recording" },
    { id: "currentlyRecording", name: "Currently recording", row: "recording" },
    { id: "error", name: "Error", row: "recording" },
    { id: "currentlyNotRecording", name: "Currently not recording", row: "recording" }
]

function passesChip(filterID, ch, ctx) {
    var status = ch.recordingStatus
    var state = status ? status.connectionStatus : -1
    switch (filterID) {
    case "connected": case "disconnected": case "connecting": case "idle":
        return connectionClass(state) === filterID
    case "currentlyRecording": return isRecordingNow(status, ch, ctx)
    case "error": return !!status && status.hasError === true
    case "currentlyNotRecording": return ctx.standby || !status || status.isRecording !== true
    }
    return true
}

// "forbidden", "hidden" or "shown".
function classify(ch, ctx) {
    if (!ch)
        return "forbidden"
    var server = ctx.serverOf ? ctx.serverOf(ch) : null
    if (server && server.type === kArchiveServer)
        return "forbidden"
    if (ctx.rights) {
        var right = ctx.rights.getArdunChannelRight(ch.channelID)
        if (!right || right.videoRight !== true)
            return "forbidden"
    }
    if (ctx.multiServer && !ctx.checkedServers[ch.federationID])
        return "hidden"
    if (ch.isRemoved === true)
        return "hidden"
    if (ctx.search !== "" && !matchesSearch(ch, ctx))
        return "hidden"
    if (!passesChip(ctx.chip, ch, ctx))
        return "hidden"
    return "shown"
}

function matchesSearch(ch, ctx) {
    return String(ch.displayName).toLowerCase().indexOf(ctx.search) >= 0
            || (ctx.multiServer && String(ch.serverAliasName).toLowerCase().indexOf(ctx.search) >= 0)
}

// Which groups a search change re-checks: "shown" when the new text narrows
// the old one, "hidden" when it widens it, "all" otherwise.
function searchRecheck(oldText, newText) {
    if (oldText === newText)
        return "none"
    if (newText.indexOf(oldText) >= 0)
        return "shown"
    if (oldText.indexOf(newText) >= 0)
        return "hidden"
    return "all"
}

// Chip counts over the listed (shown and hidden) cameras; logs a camera that
// fits no class.
function counts(channels, ctx) {
    var c = { total: 0, connected: 0, disconnected: 0, connecting: 0, idle: 0,
              currentlyRecording: 0, error: 0, currentlyNotRecording: 0 }
    if (ctx.standby)
        return c
    for (var i = 0; i < channels.length; ++i) {
        var ch = channels[i]
        if (!ch || ch.isRemoved === true || (ctx.multiServer && !ctx.checkedServers[ch.federationID]))
            continue
        ++c.total
        var status = ch.recordingStatus
        if (isRecordingNow(status, ch, ctx))
            ++c.currentlyRecording
        else if (status && status.hasError === true)
            ++c.error
        else if (!status || status.isRecording !== true)
            ++c.currentlyNotRecording
        else
            console.log("[CameraTab] camera", ch.channelID, "fits no recording class")
        var cls = connectionClass(status ? status.connectionStatus : -1)
        if (cls !== "")
            ++c[cls]
        else
            console.log("[CameraTab] camera", ch.channelID, "has connection state", status ? status.connectionStatus : "none")
    }
    return c
}

function chipCount(counts, filterID) {
    if (filterID === "allConnection" || filterID === "allRecording")
        return counts.total
    return counts[filterID] || 0
}

// ---- server requests ----
var kStatusApi = "%1/apis/camera_status.cgi?zsauth_type=%2&zsauth_token=%3&sid=%4&act=get_all_status&nic_display_name=1"
var kMotionApi = "%1/apis/orv_motion.cgi?zsauth_type=%2&zsauth_token=%3&sid=%4&act=get_camera_list"

// A signed web token: three base64url parts, the first a JSON header.
function isWebToken(sid) {
    var parts = String(sid).split(".")
    return parts.length === 3 && parts[0].indexOf("eyJ") === 0
            && parts.every(function(p) { return /^[A-Za-z0-9_-]+$/.test(p) })
}

// The URL-authentication type of one server of a multi-server login.
function serverAuthType(type, sid) {
    return type === 1 || type === 3 || isWebToken(sid) ? 1 : 0
}

function requestUrl(template, base, authType, sid) {
    var s = encodeURIComponent(String(sid))
    return template.arg(base).arg(authType).arg(s).arg(s)
}

// One camera status entry from an element of the reply's "datas".
function statusEntry(d) {
    var streamOf = function(s, index) {
        return { streamIndex: index, recState: s.rec_state, recStateErrorCode: s.rec_state_err_code,
                 frameRate: s.frame_rate, bitRate: s.bit_rate, resolution: s.video_resolution_setting,
                 codec: s.video_codec_setting }
    }
    var streams = []
    if (Array.isArray(d.stream_state) && d.stream_state.length > 0) {
        for (var i = 0; i < d.stream_state.length; ++i) {
            var s = d.stream_state[i] || {}
            streams.push(streamOf(s, s.stream))
        }
    } else {
        streams.push(streamOf(d, 0))
    }
    return { channelID: d.guid, streamInfo: streams, normalRecDays: d.normal_rec_days, alarmRecDays: d.alarm_rec_days,
             cameraBrand: d.brand, cameraModel: d.model, cameraIP: d.ip, nicDev: d.nic_dev, nicName: d.nic_display_name,
             mac: d.mac, firmwareVersion: d.ver }
}

function motionEntry(d) {
    return { channelID: d.guid, detectionSrc: d.detection_src, lastDetectionTime: parseInt(d.last_detection_time, 10) || 0 }
}

// ---- column texts (tr: the document's translation of a source text) ----
function statusText(state, tr) {
    switch (state) {
    case Ready: case Connected: case WaitingForStop: return tr("Connected")
    case Error: return tr("Error")
    case WaitingForReconnect: case WaitingForConnect: return tr("Connecting")
    case Stop: return tr("Idle")
    }
    return tr("Disconnected")
}

var kStopReasons = { 1: "No recording space", 2: "Reaching retention ratio", 3: "Recording space has no free space",
                     4: "No connection", 8: "Channel rebuilding", 9: "Error" }

function recStateText(stream, tr) {
    switch (String(stream.recState)) {
    case "RECORDING": case "RECORDING_WITH_SPARE": return tr("Recording")
    case "RECORDING_ONLY": return tr("Recording") + " (" + tr("Unable to apply expected settings") + ")"
    case "NOT_SETTING": return "--"
    case "NOT_RECORDING": {
        var code = Number(stream.recStateErrorCode) || 0
        var text = tr("Recording stopped")
        if (code === 0)
            return text
        if (kStopReasons[code] !== undefined)
            return text + " (" + tr(kStopReasons[code]) + ")"
        return text + " (" + tr("Error") + " " + code + ")"
    }
    }
    return ""
}

function bitRateText(bitRate, tr) {
    var kbit = (Number(bitRate) || 0) / 1024
    if (kbit > 1024)
        return (kbit / 1024).toFixed(1) + " " + tr("Mbps")
    return kbit.toFixed(1) + " " + tr("Kbps")
}

// The lines of one stream entry of the Recording Settings column.
function streamLines(stream, tr) {
    return [tr("Stream") + (Number(stream.streamIndex) + 1) + ": " + recStateText(stream, tr),
            tr("Frame rate") + ": " + stream.frameRate + ", " + tr("Bit rate") + ":" + bitRateText(stream.bitRate, tr),
            tr("Resolution") + ": " + stream.resolution,
            tr("Video compression") + ": " + stream.codec]
}

function daysText(entry, tr) {
    var normal = entry ? Number(entry.normalRecDays) || 0 : 0
    var event = entry ? Number(entry.alarmRecDays) || 0 : 0
    return tr("Normal_v3") + ": " + normal + " " + tr("day(s)") + "\n" + tr("Event") + ": " + event + " " + tr("day(s)")
}

function networkText(entry, tr) {
    if (!entry)
        return ""
    var nic = entry.nicDev === "auto" ? tr("Auto") : String(entry.nicDev === undefined ? "" : entry.nicDev)
    if (entry.nicName)
        nic += "(" + entry.nicName + ")"
    return tr("Camera IP") + ":" + (entry.cameraIP === undefined ? "" : entry.cameraIP) + "\n"
            + tr("Network interface") + ": " + nic
}

function valueText(entry, key) {
    if (!entry)
        return ""
    var v = entry[key]
    return v === undefined || v === null || v === "" ? "-" : String(v)
}

var kEditions = { 0: "ORV Pro", 1: "ORV Pro", 2: "ORV Vodiz", 3: "ORV Vodiz", 4: "ORV Surveillance",
                  5: "ORV Surveillance", 6: "Keldrum", 7: "ORV Center", 9: "ORV 5.1", 10: "Vigmora Station" }

function motionText(entry, multiServer, serverType, appName, tr) {
    var src = entry ? Number(entry.detectionSrc) : 0
    if (!entry || src === 0)
        return "-"
    if (src === 1)
        return tr("Camera")
    if (src === 2) {
        if (!multiServer)
            return appName
        return kEditions[serverType] !== undefined ? kEditions[serverType] : tr("Unknown (%1)").arg(serverType)
    }
    return ""
}

// ---- grid geometry ----
function gridColumns(width, itemSize) {
    var steps = [[3820, 9], [3440, 8], [3000, 7], [2560, 6], [1920, 5], [1440, 4], [1000, 3], [767, 2]]
    var n = 1
    for (var i = 0; i < steps.length; ++i) {
        if (width >= steps[i][0]) {
            n = steps[i][1]
            break
        }
    }
    return n + 2 - itemSize
}

function cellWidth(width, columns) {
    return Math.max(220, Math.floor(width / columns))
}

function cellHeight(cellWidth, fontOffset) {
    return (cellWidth - 34) * 9 / 16 + 161 + 5 * fontOffset
}

function rowHeight(entry) {
    var streams = entry && entry.streamInfo ? entry.streamInfo.length : 0
    return 75 * Math.max(1, streams) + 87
}

// The card's recording icon: "banned", "off", "on", "error".
function recordingIcon(ch, ctx) {
    if (!ch)
        return "off"
    if (ch.isFailoverRemovedCh === true)
        return "banned"
    if (ctx.standby)
        return "off"
    var s = ch.recordingStatus
    if (s && (s.alarmRecInProgress === true || s.scheduleRecInProgress === true
              || (ch.isORV !== true && s.scheduleRecEnable === true)))
        return "on"
    if (s && s.hasError === true)
        return "error"
    return "off"
}
