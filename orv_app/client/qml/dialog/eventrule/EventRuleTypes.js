.pragma library
// The rule editor's vocabulary of event and action types: wire codes, keys,
// groups, the capability keys that filter the camera tree, the forms and
// node extensions, icons and English names. The server sends no catalogue,
// so every page of the editor reads its types from here. Pure functions; the
// tables are frozen because every importer shares this one instance.

var DEFAULT_EVENT_TYPE_CODE = 0x20010000; // Motion Detection
var DEFAULT_ACTION_TYPE_CODE = 1;         // Event Recording

// Protective-equipment sub-events, written into the event profile's subEvent.
var PPE_NONE = 0;
var PPE_NO_HARD_HAT = 1;
var PPE_NO_HIGH_VIS_VEST = 2;

function _freezeAll(list) {
    for (var i = 0; i < list.length; ++i)
        Object.freeze(list[i]);
    return Object.freeze(list);
}

function _evt(code, key, group, capability, name, extra) {
    var e = { code: code, key: key, group: group, capability: capability, name: name,
              showCameraTree: true, sourceType: "", applyDisabled: false, form: "", hidden: false };
    if (extra) {
        for (var k in extra)
            e[k] = extra[k];
    }
    return e;
}

var _server = { sourceType: "server" };
var _serverNoApply = { sourceType: "server", applyDisabled: true };
var _aiHidden = { showCameraTree: false, sourceType: "ai", hidden: true };

// In the order the editor offers them. Names are the English source texts of
// the "EventRuleTypes" translation context.
var eventTypes = _freezeAll([
    _evt(0x20010000, "motionDetection", "Camera", "camera_motion,orv_motion", QT_TR_NOOP("Motion Detection")),
    _evt(0x20020000, "alarmInput", "Camera", "alarm_input", QT_TR_NOOP("Alarm Input")),
    _evt(0x20060002, "audioDetection", "Camera", "iva_audio_detected", QT_TR_NOOP("Audio Detection")),
    _evt(0x20060001, "crossLine", "Camera", "iva_crossline", QT_TR_NOOP("Cross Line")),
    _evt(0x20060005, "autoTracking", "Camera", "iva_digital_autotrack", QT_TR_NOOP("Digital Autotracking")),
    _evt(0x20060006, "intrusion", "Camera", "iva_intrusion_detected", QT_TR_NOOP("Intrusion Detection")),
    _evt(0x20060003, "tampering", "Camera", "iva_tampering_detected", QT_TR_NOOP("Tampering Detection")),
    _evt(0x20060004, "pir", "Camera", "alarm_pir", QT_TR_NOOP("PIR Detection")),
    _evt(0x200C0001, "vlpAll", "Camera", "iva_license_plate_verifier", QT_TR_NOOP("LPR License Plate Recognition (All)")),
    _evt(0x200C0002, "vlpAllow", "Camera", "iva_license_plate_verifier", QT_TR_NOOP("LPR License Plate Recognition (Allowed)")),
    _evt(0x200C0003, "vlpDeny", "Camera", "iva_license_plate_verifier", QT_TR_NOOP("LPR License Plate Recognition (Denied)")),
    _evt(0x2006000A, "abandonedObject", "Camera", "abandoned_object_detection", QT_TR_NOOP("Abandoned Object Detection")),
    _evt(0x2006000C, "missingObject", "Camera", "missing_object_detection", QT_TR_NOOP("Missing Object Detection")),
    _evt(0x2006000E, "humanDetection", "Camera", "human_detection", QT_TR_NOOP("Human Detection")),
    _evt(0x20060010, "vehicleDetection", "Camera", "vehicle_detection", QT_TR_NOOP("Vehicle Detection")),
    _evt(0x20060012, "departure", "Camera", "departure_detection", QT_TR_NOOP("Departure Detection")),
    _evt(0x20060014, "wrongWay", "Camera", "wrong_way_detection", QT_TR_NOOP("Wrong Way Detection")),
    _evt(0x20060016, "loitering", "Camera", "loitering_detection", QT_TR_NOOP("Loitering Detection")),
    _evt(0x20060018, "shock", "Camera", "shock_detection", QT_TR_NOOP("Shock Detection")),
    _evt(0x2006001A, "twoWheeledDetection", "Camera", "two_wheeled_detection", QT_TR_NOOP("2-Wheeled Vehicle Detection")),
    // Shown for existing rules only: their Apply stays disabled.
    _evt(0x20050003, "cameraFailure", "Camera", "", QT_TR_NOOP("Connection Error"), _serverNoApply),
    _evt(0x20050004, "cameraReconnection", "Camera", "", QT_TR_NOOP("Reconnection"), _serverNoApply),
    _evt(0x200A0001, "preTemperatureAbove", "Camera", "thermal_event", QT_TR_NOOP("High Temperature Warning")),
    _evt(0x200A0002, "alarmTemperatureAbove", "Camera", "thermal_event", QT_TR_NOOP("High Temperature Alarm")),
    _evt(0x200A0003, "preTemperatureBelow", "Camera", "thermal_event", QT_TR_NOOP("Low Temperature Warning")),
    _evt(0x200A0004, "alarmTemperatureBelow", "Camera", "thermal_event", QT_TR_NOOP("Low Temperature Alarm")),
    _evt(0x200A0009, "fire", "Camera", "firedetection_event", QT_TR_NOOP("Fire Detection")),
    _evt(0x23010000, "recordingFailure", "Recording/Storage", "", QT_TR_NOOP("Recording Space Error"), _server),
    _evt(0x23020000, "recordingWarning", "Recording/Storage", "", QT_TR_NOOP("Recording Space Warning"), _server),
    _evt(0x23040000, "storageFull", "Recording/Storage", "", QT_TR_NOOP("Recording Space Full"), _server),
    _evt(0x23030000, "storageResume", "Recording/Storage", "", QT_TR_NOOP("Recording Space Restored"), _server),
    _evt(0x28010001, "diskWarning", "Disk", "", QT_TR_NOOP("Disk warning"), _server),
    _evt(0x28020001, "diskError", "Disk", "", QT_TR_NOOP("Disk error"), _server),
    _evt(0x28030001, "diskHours", "Disk", "", QT_TR_NOOP("Disk lifetime warning"), _server),
    _evt(0x24010001, "eventUrl", "Other", "", QT_TR_NOOP("Event URL"),
         { showCameraTree: false, form: "eventrule/EventRuleEventFormURL.qml" }),
    // Kept to recognise rules made elsewhere; never offered for new rules.
    _evt(7, "hddIssue", "Camera", "", QT_TR_NOOP("HDD Error"), { hidden: true }),
    _evt(8, "clientTrigger", "Camera", "", QT_TR_NOOP("Client Trigger Event"), { hidden: true }),
    _evt(0x27010002, "zHumanDetection", "AI", "", QT_TR_NOOP("Human Detection (AI)"), _aiHidden),
    _evt(0x27010003, "zHumanCrossLine", "AI", "", QT_TR_NOOP("Human Cross Line (AI)"), _aiHidden),
    _evt(0x27010004, "zHumanAreaDensity", "AI", "", QT_TR_NOOP("Human Area Density (AI)"), _aiHidden),
    _evt(0x27010005, "zHumanAreaStay", "AI", "", QT_TR_NOOP("Human Area Stay (AI)"), _aiHidden),
    _evt(0x30010001, "ai", "AI", "", QT_TR_NOOP("AI Event"), _aiHidden)
]);

function _act(code, key, group, tree, capability, selection, form, extension, actionName, name, hidden) {
    return { code: code, key: key, group: group, showCameraTree: tree, capability: capability,
             selectionMode: selection, form: form, nodeExtension: extension, hidden: !!hidden,
             actionName: actionName, name: name };
}

// Action codes are a number space of their own (event 7 is hddIssue, action 7 sms).
var actionTypes = _freezeAll([
    _act(1, "eventRecording", "Camera", true, "", "checkbox", "",
         "eventrule/EventRecordingNodeExtension.qml", "RecordControl", QT_TR_NOOP("Event Recording")),
    _act(2, "alarmOutput", "Camera", true, "alarm_output", "checkbox", "", "", "AlarmOutput", QT_TR_NOOP("Alarm Output")),
    _act(3, "cameraControl", "Camera", true, "cameraControl", "radio",
         "eventrule/EventRuleActionFormCameraControl.qml", "", "PTZControl", QT_TR_NOOP("Camera Control")),
    _act(4, "takeSnapshot", "Camera", true, "", "checkbox",
         "eventrule/EventRuleActionFormSnapshot.qml", "", "SnapshotAction", QT_TR_NOOP("Take Snapshot")),
    _act(5, "notification", "Notification", false, "", "checkbox",
         "eventrule/EventRuleActionFormNotification.qml", "", "PushNotifyAction", QT_TR_NOOP("Notification")),
    _act(6, "email", "Notification", false, "", "checkbox",
         "eventrule/EventRuleActionFormEmail.qml", "", "SendEmail", QT_TR_NOOP("Email")),
    _act(7, "sms", "Notification", false, "", "checkbox",
         "eventrule/EventRuleActionFormSms.qml", "", "SendSMS", QT_TR_NOOP("SMS")),
    _act(10, "digitalOutput", "Digital I/O", true, "digital_output", "checkbox", "", "",
         "DigitalOutputAction", QT_TR_NOOP("Digital Output"), true),
    _act(9, "relayOutput", "Digital I/O", true, "relay_output", "checkbox", "", "",
         "RelayOutputAction", QT_TR_NOOP("Relay Output"), true),
    _act(8, "url", "Other", false, "", "checkbox",
         "eventrule/EventRuleActionFormUrl.qml", "", "CustomURL", QT_TR_NOOP("Action URL"))
]);

// Rule documents written by the server's own pages name the two hidden output
// actions without the "Action" suffix; both spellings mean the same type.
var _actionNameAliases = Object.freeze({ "DigitalOutput": "digitalOutput", "RelayOutput": "relayOutput" });

// PPE capability keys per event key, for values 1 and 2.
var _ppeCapabilities = Object.freeze({
    crossLine: Object.freeze(["iva_cross_line_no_hard_hat", "iva_cross_line_no_high_vis_vest"]),
    intrusion: Object.freeze(["iva_intrusion_no_hard_hat", "iva_intrusion_no_high_vis_vest"]),
    departure: Object.freeze(["iva_departure_no_hard_hat", "iva_departure_no_high_vis_vest"])
});
var _ppeNames = Object.freeze([QT_TR_NOOP("None"), QT_TR_NOOP("No hard hat"), QT_TR_NOOP("No high vis vest")]);

// The server's fixed time profiles, whatever language their names come in.
var ALL_DAY_GUID = "6943AE3F3607450F02D9A583F112AF44";
var WEEKDAY_GUID = "C3015293E2D046C1FA4858AC66C3922F";
var WEEKEND_GUID = "23D73D98112C479DFC6532EB686AE78E";

var DEFAULT_ICON = "qrc:/images/ic_rule_default.svg";
var _icons = Object.freeze({
    motionDetection: "qrc:/images/ic_rule_motion_detection.svg",
    alarmInput: "qrc:/images/ic_rule_alarm_input.svg",
    audioDetection: "qrc:/images/ic_rule_audio_detection.svg",
    crossLine: "qrc:/images/ic_rule_cross_line.svg",
    autoTracking: "qrc:/images/ic_rule_auto_tracking.svg",
    intrusion: "qrc:/images/ic_rule_intrusion.svg",
    tampering: "qrc:/images/ic_rule_tampering.svg",
    pir: "qrc:/images/ic_rule_pir.svg",
    vlpAll: "qrc:/images/ic_rule_vlp_all.svg",
    vlpAllow: "qrc:/images/ic_rule_vlp_allow.svg",
    vlpDeny: "qrc:/images/ic_rule_vlp_deny.svg",
    abandonedObject: "qrc:/images/ic_rule_abandoned_object.svg",
    missingObject: "qrc:/images/ic_rule_missing_object.svg",
    humanDetection: "qrc:/images/ic_rule_human_detection.svg",
    vehicleDetection: "qrc:/images/ic_rule_vehicle_detection.svg",
    departure: "qrc:/images/ic_rule_departure.svg",
    wrongWay: "qrc:/images/ic_rule_wrong_way.svg",
    loitering: "qrc:/images/ic_rule_loitering.svg",
    shock: "qrc:/images/ic_rule_shock.svg",
    twoWheeledDetection: "qrc:/images/ic_rule_two_wheeled.svg",
    cameraFailure: "qrc:/images/ic_rule_camera_failure.svg",
    cameraReconnection: "qrc:/images/ic_rule_camera_reconnection.svg",
    preTemperatureAbove: "qrc:/images/ic_rule_temperature_above_warning.svg",
    alarmTemperatureAbove: "qrc:/images/ic_rule_temperature_above_alarm.svg",
    preTemperatureBelow: "qrc:/images/ic_rule_temperature_below_warning.svg",
    alarmTemperatureBelow: "qrc:/images/ic_rule_temperature_below_alarm.svg",
    fire: "qrc:/images/ic_rule_fire.svg",
    recordingFailure: "qrc:/images/ic_rule_recording_failure.svg",
    recordingWarning: "qrc:/images/ic_rule_recording_warning.svg",
    storageFull: "qrc:/images/ic_rule_storage_full.svg",
    storageResume: "qrc:/images/ic_rule_storage_resume.svg",
    diskWarning: "qrc:/images/ic_rule_disk_warning.svg",
    diskError: "qrc:/images/ic_rule_disk_error.svg",
    diskHours: "qrc:/images/ic_rule_disk_hours.svg",
    eventUrl: "qrc:/images/ic_rule_event_url.svg",
    hddIssue: "qrc:/images/ic_rule_hdd_issue.svg",
    clientTrigger: "qrc:/images/ic_rule_client_trigger.svg",
    zHumanDetection: "qrc:/images/ic_rule_ai.svg",
    zHumanCrossLine: "qrc:/images/ic_rule_ai.svg",
    zHumanAreaDensity: "qrc:/images/ic_rule_ai.svg",
    zHumanAreaStay: "qrc:/images/ic_rule_ai.svg",
    ai: "qrc:/images/ic_rule_ai.svg",
    eventRecording: "qrc:/images/ic_rule_event_recording.svg",
    alarmOutput: "qrc:/images/ic_rule_alarm_output.svg",
    cameraControl: "qrc:/images/ic_rule_camera_control.svg",
    takeSnapshot: "qrc:/images/ic_rule_take_snapshot.svg",
    notification: "qrc:/images/ic_rule_notification.svg",
    email: "qrc:/images/ic_rule_email.svg",
    sms: "qrc:/images/ic_rule_sms.svg",
    digitalOutput: "qrc:/images/ic_rule_digital_output.svg",
    relayOutput: "qrc:/images/ic_rule_digital_output.svg",
    url: "qrc:/images/ic_rule_action_url.svg"
});

function _has(map, key) {
    return Object.prototype.hasOwnProperty.call(map, key);
}

function getTypeIcon(key) {
    var k = key === undefined || key === null ? "" : String(key);
    return _has(_icons, k) ? _icons[k] : DEFAULT_ICON;
}

// The first entry of the table that the test accepts, or null.
function _find(table, test) {
    for (var i = 0; i < table.length; ++i) {
        if (test(table[i]))
            return table[i];
    }
    return null;
}

function _keyOf(entry) {
    return entry ? entry.key : "";
}

function findEventTypeByKey(key) {
    return _find(eventTypes, function(e) { return e.key === key; });
}

function findActionTypeByKey(key) {
    return _find(actionTypes, function(a) { return a.key === key; });
}

function _displayName(entry, key) {
    if (key === undefined || key === null || String(key) === "")
        return "";
    return entry ? qsTr(entry.name) : String(key);
}

function getEventTypeDisplayName(key) {
    return _displayName(findEventTypeByKey(key), key);
}

function getActionTypeDisplayName(key) {
    return _displayName(findActionTypeByKey(key), key);
}

function getEventFormComponentPath(key) {
    var e = findEventTypeByKey(key);
    return e ? e.form : "";
}

function getActionFormComponentPath(key) {
    var a = findActionTypeByKey(key);
    return a ? a.form : "";
}

function eventTypeHasForm(key) {
    return getEventFormComponentPath(key) !== "";
}

function actionTypeHasForm(key) {
    return getActionFormComponentPath(key) !== "";
}

function getNodeExtensionComponentPath(actionKey) {
    var a = findActionTypeByKey(actionKey);
    return a ? a.nodeExtension : "";
}

function isServerSourceType(entry) {
    return !!entry && entry.sourceType === "server";
}

function getCapabilityForType(key, isActionMode) {
    var entry = isActionMode ? findActionTypeByKey(key) : findEventTypeByKey(key);
    return entry ? entry.capability : "";
}

function getSelectionMode(actionKey) {
    var a = findActionTypeByKey(actionKey);
    return a && a.selectionMode === "radio" ? "radio" : "checkbox";
}

// Capabilities whose tree has a third level of ports under each camera.
var _portCapabilities = Object.freeze(["alarm_output", "alarm_input", "digital_input", "digital_output", "relay_output"]);

function requiresCapabilityTree(key, isActionMode) {
    return _portCapabilities.indexOf(getCapabilityForType(key, isActionMode)) >= 0;
}

// A decimal text, a "0x" hexadecimal text or a number as an integer; NaN
// for anything else (a text with trailing garbage is not a code).
function _codeValue(code) {
    if (typeof code === "number")
        return isFinite(code) && Math.floor(code) === code ? code : NaN;
    if (code === undefined || code === null)
        return NaN;
    var s = String(code).trim();
    if (/^[+-]?\d+$/.test(s))
        return parseInt(s, 10);
    if (/^0[xX][0-9a-fA-F]+$/.test(s))
        return parseInt(s.substring(2), 16);
    return NaN;
}

function findEventTypeByCode(code) {
    var value = _codeValue(code);
    if (isNaN(value))
        return null;
    var exact = _find(eventTypes, function(e) { return e.code === value; });
    if (exact)
        return exact;
    // Indexed codes number an input in their low byte (or low word): they
    // name the base type. Unsigned, so codes with the top bit set compare too.
    var masks = [0xFFFFFF00, 0xFFFF0000];
    for (var m = 0; m < masks.length; ++m) {
        var masked = (value & masks[m]) >>> 0;
        var base = _find(eventTypes, function(e) { return (e.code >>> 0) === masked; });
        if (base)
            return base;
    }
    return null;
}

function findEventTypeKeyByCode(code) {
    return _keyOf(findEventTypeByCode(code));
}

function findActionTypeByCode(code) {
    if (code === undefined || code === null)
        return null;
    var text = String(code);
    return _find(actionTypes, function(a) { return String(a.code) === text; });
}

function findActionTypeKeyByCode(code) {
    return _keyOf(findActionTypeByCode(code));
}

function _listLength(list) {
    return list && typeof list.length === "number" ? list.length : 0;
}

function _sameCode(a, b) {
    var va = _codeValue(a), vb = _codeValue(b);
    if (!isNaN(va) && !isNaN(vb))
        return va === vb;
    return a !== undefined && a !== null && String(a) === String(b);
}

// The name of a server-provided entry ({code, name} or {code, displayName}).
function _nameFromList(code, list) {
    for (var i = 0; i < _listLength(list); ++i) {
        var e = list[i];
        if (e && _sameCode(e.code, code)) {
            var n = e.name !== undefined && e.name !== null ? e.name : e.displayName;
            return n === undefined || n === null ? "" : String(n);
        }
    }
    return "";
}

function findEventTypeNameByCode(code, eventTypesFromServer) {
    var e = findEventTypeByCode(code);
    return e ? qsTr(e.name) : _nameFromList(code, eventTypesFromServer);
}

function findActionTypeNameByCode(code, actionTypesFromServer) {
    var a = findActionTypeByCode(code);
    return a ? qsTr(a.name) : _nameFromList(code, actionTypesFromServer);
}

function findActionTypeKeyByActionName(name) {
    if (typeof name !== "string" || name === "")
        return "";
    var a = _find(actionTypes, function(t) { return t.actionName === name; });
    if (a)
        return a.key;
    return _has(_actionNameAliases, name) ? _actionNameAliases[name] : "";
}

function findActionTypeNameByActionName(name, actionTypesFromServer) {
    var key = findActionTypeKeyByActionName(name);
    if (key !== "")
        return getActionTypeDisplayName(key);
    for (var i = 0; i < _listLength(actionTypesFromServer); ++i) {
        var e = actionTypesFromServer[i];
        if (e && (e.actionName === name || e.key === name) && e.name)
            return String(e.name);
    }
    return name === undefined || name === null ? "" : String(name);
}

function _asDate(value) {
    if (value === undefined || value === null || value === "")
        return null;
    var d = value instanceof Date ? value : new Date(value);
    return isNaN(d.getTime()) ? null : d;
}

// The server stores time 0 for a rule that never fired.
function formatLastTriggerTime(date, formatFn, notDetectedText) {
    var d = _asDate(date);
    if (!d || d.getTime() === 0)
        return notDetectedText === undefined || notDetectedText === null ? "" : String(notDetectedText);
    var format = "yyyy/MM/dd HH:mm:ss";
    return typeof formatFn === "function" ? String(formatFn(d, format)) : Qt.formatDateTime(d, format);
}

function _orName(text, name) {
    return text !== undefined && text !== null && String(text) !== "" ? String(text) : name;
}

function formatScheduleName(rule, everyDay, workdays, weekends) {
    if (!rule)
        return "";
    var name = rule.scheduleName === undefined || rule.scheduleName === null ? "" : String(rule.scheduleName);
    var guid = rule.scheduleGuid === undefined || rule.scheduleGuid === null
            ? "" : String(rule.scheduleGuid).toUpperCase();
    if (guid === ALL_DAY_GUID || name === "_ALL_DAY_" || name === "")
        return _orName(everyDay, name);
    if (guid === WEEKDAY_GUID || name === "_WEEKDAY_")
        return _orName(workdays, name);
    if (guid === WEEKEND_GUID || name === "_WEEKEND_")
        return _orName(weekends, name);
    return name;
}

function eventTypeSupportsPpe(key) {
    return typeof key === "string" && _has(_ppeCapabilities, key);
}

function getPpeCapabilityField(key, value) {
    if (!eventTypeSupportsPpe(key))
        return "";
    var v = _codeValue(value);
    return v === PPE_NO_HARD_HAT || v === PPE_NO_HIGH_VIS_VEST ? _ppeCapabilities[key][v - 1] : "";
}

function getPpeCapabilityFieldList(key) {
    return eventTypeSupportsPpe(key) ? _ppeCapabilities[key].join(",") : "";
}

function getPpeDisplayName(value) {
    var v = _codeValue(value);
    return v >= PPE_NONE && v <= PPE_NO_HIGH_VIS_VEST ? qsTr(_ppeNames[v]) : "";
}

function appendPpeSuffix(typeName, value) {
    var v = _codeValue(value);
    if (v !== PPE_NO_HARD_HAT && v !== PPE_NO_HIGH_VIS_VEST)
        return typeName;
    return String(typeName) + " (" + getPpeDisplayName(v) + ")";
}
