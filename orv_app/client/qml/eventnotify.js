.pragma library
// Rules of the event notification settings (event type key -> {"all" or
// camera id -> {"display", "sound", "alertView"}}): the setting an event
// gets, what Apply keeps, and how an edit spreads. An absent entry, or an
// absent field, means the defaults.

var defaults = { display: true, sound: "alert_1", alertView: false };

// [text, source type, value, camera event]. The legacy rows only in a
// Center session.
var types = [
    ["Motion Detection", "Camera", 0x2001, true], ["Alarm Input", "Camera", 0x2002, true],
    ["Event Triggered", "Camera", 0x2003, true], ["Connection Interrupted", "Camera", 0x2005, true],
    ["Camera IVA", "Camera", 0x2006, true], ["LPR", "Camera", 0x200C, true],
    ["Third-party event", "Third-party", 0x2401, true], ["Area Intrusion", "Area Intrusion", 0x2701, true],
    ["Face Recognition", "Face Recognition", 0x3001, true],
    ["Recording Space Error", "Recording Space", 0x2301, false],
    ["Recording Space Warning", "Recording Space", 0x2302, false],
    ["Recording Space Restored", "Recording Space", 0x2303, false],
    ["Recording Space Full", "Recording Space", 0x2304, false],
    ["Volume almost full", "System", 0x2501, false], ["Volume full", "System", 0x2502, false],
    ["Disk warning ", "Hardware", 0x2801, false], ["Disk error", "Hardware", 0x2802, false],
    ["Disk lifetime warning", "Hardware", 0x2803, false],
    ["(Legacy system) Recording failed", "Legacy system", 0x0001, false],
    ["(Legacy system) HDD warning", "Legacy system", 0x0002, false],
    ["(Legacy system) IVA detected", "Legacy system", 0x0003, false]
];
var legacyFrom = 18;
var cameraTypes = 9;

// [text, value] of the sound chooser; "Mute" plays nothing.
var sounds = [["Alarm 1", "alert_1"], ["Alarm 2", "alert_2"], ["Alarm 3", "alert_3"], ["Doorbell", "doorbell_1"],
              ["Mute", ""]];

function typeKey(value) {
    return value.toString(16);
}
// The type key of an event id: its upper 16 bits.
function keyOfEvent(id) {
    return ((Number(id) >>> 16) & 0xffff).toString(16);
}
function copyOf(rules) {
    return JSON.parse(JSON.stringify(rules || {}));
}
// Reads a stored text; anything but an object is no setting.
function parse(text) {
    var r = null;
    try { r = JSON.parse(text); } catch (e) { r = null; }
    return r && typeof r === "object" && !Array.isArray(r) ? r : {};
}
function complete(entry) {
    var e = entry || {};
    return { display: typeof e.display === "boolean" ? e.display : defaults.display,
             sound: typeof e.sound === "string" ? e.sound : defaults.sound,
             alertView: typeof e.alertView === "boolean" ? e.alertView : defaults.alertView };
}
// The setting of `key` for a camera ("all" for the type itself): the
// camera's entry, else the type's "all" entry, else the defaults.
function entryOf(rules, key, channelID) {
    var t = rules[key];
    if (t && channelID !== "all" && t[channelID] !== undefined)
        return complete(t[channelID]);
    if (t && t["all"] !== undefined)
        return complete(t["all"]);
    return complete(null);
}
function ruleForEvent(rules, id, channelID) {
    return entryOf(rules, keyOfEvent(id), channelID);
}
// True when a saved entry shows its events and opens the alert view.
function hasAlertPopup(rules) {
    for (var t in rules)
        for (var k in rules[t]) {
            var e = complete(rules[t][k]);
            if (e.display && e.alertView)
                return true;
        }
    return false;
}
// Cameras whose notification of `key` is on.
function activeCameraCount(rules, key, cameraIDs) {
    var n = 0;
    for (var i = 0; i < cameraIDs.length; ++i)
        if (entryOf(rules, key, cameraIDs[i]).display)
            ++n;
    return n;
}
// One edit: `prop` ("display", "sound", "alertView", or "" for the whole
// row `row`) of `key` under "all" (all-events view, copied into every camera
// entry of the type) or under the camera `channelID`.
function applyEdit(rules, key, channelID, prop, value, row) {
    var r = copyOf(rules);
    var t = r[key] || {};
    var current = entryOf(r, key, channelID);
    if (prop === "")
        current = complete(row);
    else
        current[prop] = value;
    t[channelID] = current;
    if (channelID === "all")
        for (var k in t) {
            if (k === "all")
                continue;
            var e = complete(t[k]);
            if (prop === "")
                e = complete(row);
            else
                e[prop] = value;
            t[k] = e;
        }
    r[key] = t;
    return r;
}
function isDefault(e) {
    var c = complete(e);
    return c.display === defaults.display && c.sound === defaults.sound && c.alertView === defaults.alertView;
}
// What Apply stores: default entries go when they are the type's "all"
// entry or the type has none; types left empty go.
function prune(rules) {
    var r = copyOf(rules);
    for (var t in r) {
        var hasAll = r[t]["all"] !== undefined;
        for (var k in r[t])
            if ((k === "all" || !hasAll) && isDefault(r[t][k]))
                delete r[t][k];
        if (Object.keys(r[t]).length === 0)
            delete r[t];
    }
    return r;
}
