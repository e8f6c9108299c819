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
        // The single-mode stream comes as a one-element list (a plain
        // record is taken as well).
        var single = rec.multi_single_stream_data;
        var one = flag(rec.support_multi_stream) ? (Array.isArray(single) ? single[0] : single) : streams[0];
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

// `preview`: the body that tries the settings on the live stream
// (preview=1, no edge recording keys, never the add-mode stream fallback).
function buildRecordingSettingsBody(rec, addMode, preview) {
    var video = rec.video_enabled === undefined ? true : flag(rec.video_enabled);
    if (preview)
        addMode = false;
    var parts = [preview ? "act=set_settings&edit_later=0&preview=1" : "act=set_settings&edit_later=0",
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
    if (rec.edge_recording_enabled !== undefined && !preview) parts.push("edge_recording_enabled=" + (flag(rec.edge_recording_enabled) ? 1 : 0));
    if (rec.edge_recording_time_profile_index !== undefined && !preview) parts.push("edge_recording_time_profile_index=" + enc(rec.edge_recording_time_profile_index));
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

// The connection list of the stream preview: the one edited camera, its
// channel GUID first.
function buildPreviewConnection(camera, rec) {
    var video = rec && rec.video_enabled !== undefined ? flag(rec.video_enabled) : true;
    var o = { guid: camera.channelID, model: camera.umsid, name: camera.camName, ip: camera.address,
              port: camera.port, rtsp_port: camera.rtsp_port, https_port: camera.https_port,
              account: camera.account, password: camera.password, enable_recording: video ? "1" : "0",
              admin_password: "--", guest_password: "--" };
    return "&connection=" + encodeURIComponent(JSON.stringify([o]));
}

// ---- the settings record ----

// The schedule GUIDs the server has built in, with their names.
var builtInSchedules = [
    { name: "_ALL_DAY_", guid: "6943AE3F3607450F02D9A583F112AF44" },
    { name: "_WEEKDAY_", guid: "C3015293E2D046C1FA4858AC66C3922F" },
    { name: "_WEEKEND_", guid: "23D73D98112C479DFC6532EB686AE78E" }
];

// The built-in kind of a schedule ("_ALL_DAY_", ...), by name or GUID, else "".
function builtInSchedule(name, guid) {
    for (var i = 0; i < builtInSchedules.length; ++i)
        if (builtInSchedules[i].name === name || builtInSchedules[i].guid === guid)
            return builtInSchedules[i].name;
    return "";
}

// Fills the fields a record lacks with the defaults; the schedule entries
// are those shown first in the recording and snapshot lists ({text, value}
// or null). A fresh record when `rec` is null.
function fillDefaults(rec, recordingSchedule, snapshotSchedule) {
    var r = rec || { success: true };
    var put = function(k, v) { if (r[k] === undefined || r[k] === null) r[k] = v; };
    put("video_enabled", true);
    if (recordingSchedule) {
        put("recording_time_profile_index", recordingSchedule.value);
        put("recording_time_profile_name", recordingSchedule.text);
    }
    if (snapshotSchedule) {
        put("snapshot_time_profile_index", snapshotSchedule.value);
        put("snapshot_time_profile_name", snapshotSchedule.text);
    }
    put("support_audio", false);
    put("audio_enabled", false);
    put("pre_recording_time", 5);
    put("post_recording_time", 10);
    put("auto_snapshot_enabled", false);
    put("auto_snapshot_stream_id", 0);
    put("take_snapshot_each_min", 10);
    put("save_mode", "local");
    ["snapshot_smb_path", "remote_ip", "remote_share", "remote_folder", "remote_account",
     "remote_password"].forEach(function(k) { put(k, ""); });
    return r;
}

// A stream record's quality list cut into bitrates (texts with "bps") and
// quality levels, and the selected value's place: {bitrates, qualities,
// bitrateIndex, qualityIndex, isCBR} (-1 where it is not; isCBR -1 when the
// value is in neither list).
function splitQualities(stream) {
    var out = { bitrates: [], qualities: [], bitrateIndex: -1, qualityIndex: -1, isCBR: -1 };
    var list = stream && Array.isArray(stream.video_quality) ? stream.video_quality : [];
    for (var i = 0; i < list.length; ++i) {
        var e = list[i];
        if (!e)
            continue;
        var bitrate = String(e.text).indexOf("bps") >= 0;
        var target = bitrate ? out.bitrates : out.qualities;
        if (String(e.value) === String(stream.selected_video_quality)) {
            if (bitrate) { out.bitrateIndex = target.length; out.isCBR = 1; }
            else { out.qualityIndex = target.length; out.isCBR = 0; }
        }
        target.push({ text: String(e.text), value: e.value });
    }
    return out;
}

// The position of `value` among the entries' values; 0 when absent from a
// list that is not empty, -1 for an empty list.
function indexOfValue(list, value) {
    if (!Array.isArray(list) || list.length === 0)
        return -1;
    for (var i = 0; i < list.length; ++i)
        if (list[i] && String(list[i].value) === String(value))
            return i;
    return 0;
}

// ---- requests of the settings page ----

// The model check body: one object per camera.
function buildModelCheckBody(cameras) {
    var list = [];
    for (var i = 0; i < cameras.length; ++i) {
        var c = cameras[i];
        if (!c)
            continue;
        list.push({ umsid: c.umsid, ip: c.address, mac_address: "", port: String(c.port),
                    account: c.account, password: c.password, admin_password: "--", guest_password: "--" });
    }
    return "act=model_check&data=" + encodeURIComponent(JSON.stringify({ camera: list }));
}

// The settings offered for a camera to be added; `masked`: the password as
// "***" (for the log).
function buildSettingOptionBody(camera, masked) {
    return "act=get_setting_option&umsid=" + enc(camera.umsid) + "&ip=" + enc(camera.address)
        + "&port=" + enc(camera.port) + "&account=" + enc(camera.account)
        + "&password=" + (masked ? "***" : enc(camera.password)) + "&mac_address=" + enc(camera.mac_addr);
}

// The stream choices of the constraint query: the stream list of the mode
// the record is in, without the recording digits.
function constraintStreams(rec) {
    if (flag(rec.support_multi_stream) && Number(rec.orv_multi_stream_mode) === 0) {
        var single = rec.multi_single_stream_data;
        return "&multi_single_stream_data=" + streamArray(Array.isArray(single) ? single.slice(0, 1) : [single]);
    }
    var streams = Array.isArray(rec.stream_data) ? rec.stream_data : [];
    return "&stream_data=" + streamArray(flag(rec.support_multi_stream) ? streams : streams.slice(0, 1));
}

// The query of the constraint request after the authentication keys.
// `choices`: {protocol, displayMode, captureMode}, what the page shows.
function buildConstraintQuery(camera, rec, choices) {
    var q = "&act=get_constraint";
    var c = camera || {};
    var add = function(key, v) { if (v !== undefined && v !== null) q += "&" + key + "=" + enc(v); };
    add("umsid", c.camModel !== undefined ? c.camModel : c.umsid);
    add("ip", c.address);
    add("port", c.port);
    add("account", c.account);
    add("password", c.password);
    add("https_port", c.httpsPort !== undefined ? c.httpsPort : c.https_port);
    if (choices && choices.protocol !== undefined && choices.protocol !== null && choices.protocol !== "")
        add("protocol_type", choices.protocol);
    if (flag(rec.support_display_mode)) add("display_mode", choices ? choices.displayMode : rec.selected_display_mode);
    if (flag(rec.support_capture_mode)) add("capture_mode", rec.selected_capture_mode);
    if (flag(rec.support_multi_stream)) add("orv_multi_stream_mode", rec.orv_multi_stream_mode);
    if (flag(rec.support_user_define_fisheye)) add("user_define_fisheye", rec.user_define_fisheye);
    if (flag(rec.support_fisheye_mount_type)) add("fisheye_mount_type", rec.fisheye_mount_type);
    return q + constraintStreams(rec);
}

// A constraint reply's lists merged into the record's stream records:
// video_codec, resolution, frame_rate and video_quality with their selected
// values, stream by stream. Returns whether anything was merged.
function mergeConstraint(rec, reply) {
    var merged = false;
    var copy = function(target, from) {
        if (!target || !from)
            return;
        ["video_codec", "resolution", "frame_rate", "video_quality"].forEach(function(k) {
            if (Array.isArray(from[k])) { target[k] = from[k]; merged = true; }
            if (from["selected_" + k] !== undefined) target["selected_" + k] = from["selected_" + k];
        });
    };
    if (Array.isArray(reply.stream_data) && Array.isArray(rec.stream_data))
        for (var i = 0; i < reply.stream_data.length && i < rec.stream_data.length; ++i)
            copy(rec.stream_data[i], reply.stream_data[i]);
    if (Array.isArray(reply.multi_single_stream_data) && reply.multi_single_stream_data.length > 0) {
        var single = Array.isArray(rec.multi_single_stream_data) ? rec.multi_single_stream_data[0]
                                                                 : rec.multi_single_stream_data;
        copy(single, reply.multi_single_stream_data[0]);
    }
    return merged;
}

// ---- the camera catalogue ----

function hasAll(o, keys) {
    if (!o)
        return false;
    for (var i = 0; i < keys.length; ++i)
        if (o[keys[i]] === undefined || o[keys[i]] === null)
            return false;
    return true;
}

function modelSet(list) {
    var set = {};
    if (Array.isArray(list))
        list.forEach(function(m) { set[String(m)] = true; });
    return set;
}

// The catalogue (cam_info.json) as the pickers read it: `brands` ({text,
// value}, only entries with both), the three model lists as sets keyed by
// model identifier, and `raw` the catalogue. Null for a catalogue that is
// not one (the page keeps what it had).
function parseCameraInfo(info) {
    var o = info;
    if (typeof o === "string") {
        try { o = JSON.parse(o); } catch (e) { return null; }
    }
    if (!o || typeof o !== "object" || o.success !== true)
        return null;
    var brands = [];
    (Array.isArray(o.brands) ? o.brands : []).forEach(function(b) {
        if (hasAll(b, ["text", "value"]))
            brands.push({ text: String(b.text), value: b.value });
    });
    return { brands: brands, https_models: modelSet(o.https_models), no_rtsp_models: modelSet(o.no_rtsp_models),
             rtsp_models: modelSet(o.rtsp_models), raw: o };
}

// A brand's models for the model picker, skipping any that lacks text,
// value, default_user_name or default_password.
function modelsOfBrand(parsed, brandText) {
    if (!parsed)
        return [];
    var list = Array.isArray(parsed.raw.brands) ? parsed.raw.brands : [];
    for (var i = 0; i < list.length; ++i) {
        var b = list[i];
        if (!hasAll(b, ["text", "value"]) || String(b.text) !== String(brandText))
            continue;
        return (Array.isArray(b.models) ? b.models : []).filter(function(m) {
            return hasAll(m, ["text", "value", "default_user_name", "default_password"]);
        }).map(function(m) {
            return { text: String(m.text), value: m.value, default_user_name: m.default_user_name,
                     default_password: m.default_password };
        });
    }
    return [];
}

// The picker positions of a row with a known brand text and model
// identifier: {brand, model} (-1 where none matches; the model falls back
// to the brand's first with `firstModel`, as the edit pages do).
function pickBrandAndModel(parsed, brandText, umsid, firstModel) {
    var out = { brand: -1, model: -1 };
    if (!parsed)
        return out;
    for (var i = 0; i < parsed.brands.length; ++i)
        if (parsed.brands[i].text === String(brandText)) { out.brand = i; break; }
    if (out.brand < 0)
        return out;
    var models = modelsOfBrand(parsed, brandText);
    for (var j = 0; j < models.length; ++j)
        if (String(models[j].value) === String(umsid)) { out.model = j; break; }
    if (out.model < 0 && firstModel && models.length > 0)
        out.model = 0;
    return out;
}

// Which ports a model offers: {https, rtsp}. The RTSP port follows
// no_rtsp_models when it lists anything, else rtsp_models; with both empty
// `previousRtsp` stays.
function portSupport(parsed, modelId, previousRtsp) {
    var id = String(modelId);
    if (!parsed)
        return { https: false, rtsp: previousRtsp };
    var rtsp = previousRtsp;
    if (Object.keys(parsed.no_rtsp_models).length > 0)
        rtsp = !parsed.no_rtsp_models[id];
    else if (Object.keys(parsed.rtsp_models).length > 0)
        rtsp = !!parsed.rtsp_models[id];
    return { https: !!parsed.https_models[id], rtsp: rtsp };
}

// ---- connection test and test image ----

// `url` with `lead` put ahead of its query.
function leadQuery(url, lead) {
    var q = url.indexOf("?");
    return q < 0 ? url + "?" + lead : url.slice(0, q + 1) + lead + "&" + url.slice(q + 1);
}

function ipcamKeys(c, addMode) {
    return "&ipcam_umsid=" + enc(c.umsid) + "&ipcam_address=" + enc(c.address) + "&ipcam_port=" + enc(c.port)
        + "&ipcam_username=" + enc(c.account) + "&ipcam_password=" + enc(c.password)
        + "&ipcam_rtsp_port=" + enc(addMode ? c.rtspPort : c.rtsp_port)
        + "&ipcam_https_port=" + enc(addMode ? c.httpsPort : c.https_port);
}

// The connection test URL of a camera entry, from `baseUrl` (buildApiUrl of
// "ipcam_test.cgi"); "" when the address or the port is empty (the test
// fails at once) or the server is unknown.
function buildConnectionTestUrl(baseUrl, camera, addMode) {
    var port = camera && camera.port !== undefined && camera.port !== null ? String(camera.port) : "";
    if (!baseUrl || !camera || String(camera.address || "") === "" || port === "")
        return "";
    if (addMode)
        return baseUrl + "&test_action=1" + ipcamKeys(camera, true)
            + "&nvr_channel_id=1";
    return leadQuery(baseUrl, "cache_img=yes&default_img=no") + "&test_action=1&nvr_channel_id=1"
        + "&admin_passwd=--&guest_passwd=--&test=yes" + ipcamKeys(camera, false);
}

// The connection test's answer: 0 when the camera answered, else the
// server's code (-1 for text that is not an integer).
function connectionTestResult(text) {
    var t = String(text === undefined || text === null ? "" : text).trim();
    if (!/^-?\d+$/.test(t))
        return -1;
    return parseInt(t, 10);
}

// The server's snapshot of edited connection data, from `baseUrl`
// (buildApiUrl of "getliveimage.cgi"); "" for an unknown server.
function buildTestImageUrl(baseUrl, camera) {
    if (!baseUrl || !camera)
        return "";
    return leadQuery(baseUrl, "cache_img=yes&default_img=no") + "&test=yes&admin_passwd=--&guest_passwd=--"
        + "&umsid=" + enc(camera.umsid) + "&ip=" + enc(camera.address) + "&port=" + enc(camera.port)
        + "&user=" + enc(camera.account) + "&passwd=" + enc(camera.password)
        + "&rtsp_port=" + enc(camera.rtsp_port) + "&https_port=" + enc(camera.https_port);
}

// The live picture of a channel's stream for the settings preview.
function buildLiveImageUrl(baseUrl, guid, streamId) {
    if (!baseUrl)
        return "";
    return leadQuery(baseUrl, "cache_img=yes&default_img=no") + "&origin=1&guid=" + enc(guid)
        + "&stream_id=" + enc(streamId);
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
