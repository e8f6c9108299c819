.pragma library
// What the camera add, edit, import and export popups share: the request URL
// of the server that owns the cameras (the session in the query), the
// recording_settings.cgi bodies, and the camera list file.

// 1 for a server reached with a signed session token or a centralized one.
function zsauthTypeForAutonomy(autonomy) {
    if (!autonomy)
        return 0;
    // sid() is a method of the server object; a plain record may carry it
    // as a field.
    var sid = typeof autonomy.sid === "function" ? autonomy.sid() : autonomy.sid;
    if (String(sid || "").indexOf("ZOLT_JWS") === 0)
        return 1;
    // The server kinds ORVProCentralized (1) and ORVVodizCentralized (3).
    var type = Number(autonomy.type);
    return type === 1 || type === 3 ? 1 : 0;
}

// <base><path>?zsauth_type=..&zsauth_token=..&sid=..: the login server for
// an empty autonomyGUID, else that server; empty for a server the data
// service does not know.
function buildServerUrl(dataService, globalData, autonomyGUID, path) {
    if (!autonomyGUID)
        return loginServerUrl(dataService, globalData, path);
    return autonomyUrl(dataService.getAutonomy(autonomyGUID), path);
}

function loginServerUrl(dataService, globalData, path) {
    var s = encodeURIComponent(String(dataService.sid));
    return String(dataService.url) + path + "?zsauth_type=" + (globalData.isDaros ? 3 : 0)
        + "&zsauth_token=" + s + "&sid=" + s;
}

function autonomyUrl(a, path) {
    if (!a)
        return "";
    var s = encodeURIComponent(String(a.sid()));
    return String(a.url()) + path + "?zsauth_type=" + zsauthTypeForAutonomy(a) + "&zsauth_token=" + s + "&sid=" + s;
}

// The same for the server that records a channel: in a Center login or the
// local multi-server mode that server (empty when it is unknown), else the
// login server.
function buildChannelServerUrl(dataService, globalData, channelID, path) {
    var multi = dataService.localMultiServerControl && dataService.localMultiServerControl.isLocalMultiServer;
    if (!dataService.isFederate && !multi)
        return loginServerUrl(dataService, globalData, path);
    return autonomyUrl(dataService.getAutonomyByChannelID(channelID), path);
}

// <base>/apis/<name>?zsauth_type=..&zsauth_token=..&sid=..
function buildApiUrl(dataService, globalData, autonomyGUID, name) {
    return buildServerUrl(dataService, globalData, autonomyGUID, "/apis/" + name);
}

function flag(v) { return v === 1 || v === true || v === "1"; }
function enc(v) { return encodeURIComponent(v === undefined || v === null ? "" : String(v)); }

function streamArray(list) {
    var out = [];
    for (var i = 0; i < list.length; ++i) {
        var s = list[i];
        if (!s)
            continue;
        out.push({ name: "Stream " + (out.length + 1), video_codec: s.selected_video_codec || "",
                   resolution: s.selected_resolution || "", frame_rate: s.selected_frame_rate || "",
                   video_quality: s.selected_video_quality || "" });
    }
    return encodeURIComponent(JSON.stringify(out));
}

function buildStreamBody(rec) {
    var parts = [];
    var streams = Array.isArray(rec.stream_data) ? rec.stream_data : [];
    if (!flag(rec.support_multi_stream) || Number(rec.orv_multi_stream_mode) === 0) {
        var key = flag(rec.support_multi_stream) ? "multi_single_stream_data" : "stream_data";
        var one = flag(rec.support_multi_stream) ? rec.multi_single_stream_data : streams[0];
        if (one && one.enable_normal_recording !== undefined)
            parts.push("normal_enabled_streams=" + enc(one.enable_normal_recording));
        if (one && one.enable_alarm_recording !== undefined)
            parts.push("alarm_enabled_streams=" + enc(one.enable_alarm_recording));
        parts.push(key + "=" + streamArray(one ? [one] : []));
        return parts.join("&");
    }
    var normal = "", alarm = "";
    for (var i = 0; i < streams.length; ++i) {
        if (!streams[i])
            continue;
        normal += String(Number(streams[i].enable_normal_recording) || 0);
        alarm += String(Number(streams[i].enable_alarm_recording) || 0);
    }
    parts.push("normal_enabled_streams=" + normal, "alarm_enabled_streams=" + alarm,
               "stream_data=" + streamArray(streams));
    return parts.join("&");
}

function buildRecordingSettingsBody(rec, addMode) {
    var video = rec.video_enabled === undefined ? true : flag(rec.video_enabled);
    var parts = ["act=set_settings&edit_later=0",
                 "recording_time_profile_index=" + enc(rec.recording_time_profile_index),
                 "snapshot_time_profile_index=" + enc(rec.snapshot_time_profile_index),
                 "video_enabled=" + (video ? 1 : 0), "normal_recording_enabled=" + (video ? 1 : 0)];
    if (flag(rec.support_protocol)) parts.push("protocol_type=" + enc(rec.selected_protocol));
    if (flag(rec.support_camera_rotate)) parts.push("camera_rotate=" + enc(rec.selected_camera_rotate));
    if (flag(rec.support_multi_stream)) parts.push("orv_multi_stream_mode=" + enc(rec.orv_multi_stream_mode));
    else if (addMode) parts.push("orv_multi_stream_mode=-1");
    if (flag(rec.support_audio)) parts.push("audio_enabled=" + (flag(rec.audio_enabled) ? 1 : 0));
    if (flag(rec.support_fisheye_mount_type)) parts.push("fisheye_mount_type=" + enc(rec.fisheye_mount_type));
    if (flag(rec.support_camera_mirror)) parts.push("enabled_camera_mirror=" + enc(rec.enabled_camera_mirror));
    if (flag(rec.support_capture_mode)) parts.push("capture_mode=" + enc(rec.selected_capture_mode));
    if (flag(rec.support_user_define_fisheye)) parts.push("user_define_fisheye=" + enc(rec.user_define_fisheye));
    parts.push(buildStreamBody(rec));
    if (rec.edge_recording_enabled !== undefined) parts.push("edge_recording_enabled=" + (flag(rec.edge_recording_enabled) ? 1 : 0));
    if (rec.edge_recording_time_profile_index !== undefined) parts.push("edge_recording_time_profile_index=" + enc(rec.edge_recording_time_profile_index));
    if (rec.auto_snapshot_enabled !== undefined) parts.push("auto_snapshot_enabled=" + (flag(rec.auto_snapshot_enabled) ? 1 : 0));
    if (rec.auto_snapshot_stream_id !== undefined) parts.push("auto_snapshot_stream_id=" + enc(rec.auto_snapshot_stream_id));
    if (rec.pre_recording_time !== undefined) parts.push("pre_recording_time=" + enc(rec.pre_recording_time));
    if (rec.post_recording_time !== undefined) parts.push("post_recording_time=" + enc(rec.post_recording_time));
    if (rec.save_mode !== undefined) {
        parts.push("save_mode=" + enc(rec.save_mode));
        if (rec.save_mode === "remote")
            ["remote_ip", "remote_share", "remote_folder", "remote_account", "remote_password"].forEach(function(k) {
                parts.push(k + "=" + enc(rec[k]));
            });
    }
    if (rec.take_snapshot_each_min !== undefined) parts.push("take_snapshot_each_min=" + enc(rec.take_snapshot_each_min));
    return parts.join("&");
}

// The settings of cameras that are to be added when the server offers none
// of its own: recording on, the usual pre- and post-recording times.
function defaultSettings() {
    return { success: true, video_enabled: true, support_audio: false, audio_enabled: false,
             pre_recording_time: 5, post_recording_time: 10, auto_snapshot_enabled: false,
             auto_snapshot_stream_id: 0, take_snapshot_each_min: 10, save_mode: "local",
             recording_time_profile_index: "", snapshot_time_profile_index: "", stream_data: [] };
}

function buildConnectionArray(cameras, rec, addMode) {
    var list = [];
    var video = rec && rec.video_enabled !== undefined ? flag(rec.video_enabled) : true;
    for (var i = 0; i < cameras.length; ++i) {
        var c = cameras[i];
        if (!c)
            continue;
        var o = { model: c.umsid, name: c.camName, ip: c.address, port: c.port,
                  rtsp_port: addMode ? c.rtspPort : c.rtsp_port, https_port: addMode ? c.httpsPort : c.https_port,
                  account: c.account, password: c.password, enable_recording: video ? "1" : "0",
                  admin_password: "--", guest_password: "--" };
        if (!addMode)
            o.guid = c.channelID;
        list.push(o);
    }
    return "&connection=" + encodeURIComponent(JSON.stringify(list));
}

// ---- the camera list file ----
var csvHeader = "Camera Name,Brand,Model,IP Address,Port,RTSP Port,Account,Password,HTTPS Port,Config,URL";

// RFC 4180: a field holding a comma, a double quote, a line feed or a
// carriage return is quoted with its quotes doubled; any other goes as it
// is. A leading "=", "+", "-" or "@" stays: the server reads the file back.
function csvField(v) {
    var s = v === undefined || v === null ? "" : String(v);
    if (/[",\n\r]/.test(s))
        return '"' + s.replace(/"/g, '""') + '"';
    return s;
}

// One line per connection record, in the order given; models named by the
// catalogue's text when it knows them.
// `configs`: the Config field of each record, or null.
function csvLines(records, modelNames, includePassword, configs) {
    var lines = [];
    var port = function(v) { return v === undefined || v === null || v === "" ? "" : String(v); };
    for (var i = 0; i < records.length; ++i) {
        var r = records[i];
        var model = modelNames && modelNames[r.model] !== undefined ? modelNames[r.model] : r.model;
        lines.push([r.name, r.brand, model, r.ip, port(r.port), port(r.rtsp_port),
                    includePassword ? r.account : "", includePassword ? r.password : "",
                    port(r.https_port), configs && configs[i] ? configs[i] : "", ""].map(csvField).join(","));
    }
    return lines;
}

// The whole file: the header, then the lines, LF between them and none
// after the last.
function buildCsv(records, modelNames, includePassword, configs) {
    return [csvHeader].concat(csvLines(records, modelNames, includePassword, configs)).join("\n");
}
