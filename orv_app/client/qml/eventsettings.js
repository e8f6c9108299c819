.pragma library
// Rules of a camera's "Event Settings" submenu, kept apart from the document
// so that they read as a whole: which event switches a camera gets from the
// server's event capabilities, and the quick rules read from a rule list.

// Capability name -> the event types it offers: [name, event id].
var offers = {
    "camera_motion": [["Motion Detection", 0x20010000]],
    "orv_motion": [["Motion Detection", 0x20010000]],
    "alarm_input": [["Alarm Input", 0x20020000]],
    "iva_audio_detected": [["Audio Detection", 0x20060002]],
    "iva_crossline": [["Cross Line Detection", 0x20060001]],
    "iva_digital_autotrack": [["Digital Autotracking", 0x20060005]],
    "iva_intrusion_detected": [["Intrusion Detection", 0x20060006]],
    "iva_tampering_detected": [["Tampering Detection", 0x20060003]],
    "alarm_pir": [["Passive Infrared", 0x20060004]],
    "iva_license_plate_verifier": [["Vehicle License Plate (All)", 0x200C0001],
                                   ["Vehicle License Plate (Allowed)", 0x200C0002],
                                   ["Vehicle License Plate (Denied)", 0x200C0003]],
    "abandoned_object_detection": [["Abandoned Object Detection", 0x2006000A]],
    "missing_object_detection": [["Missing Object Detection", 0x2006000C]],
    "human_detection": [["Area Intrusion", 0x2006000E]],
    "vehicle_detection": [["Vehicle Detection", 0x20060010]],
    "departure_detection": [["Departure Detection", 0x20060012]],
    "wrong_way_detection": [["Wrong Way Detection", 0x20060014]],
    "loitering_detection": [["Loitering Detection", 0x20060016]],
    "shock_detection": [["Shock Detection", 0x20060018]],
    "two_wheeled_detection": [["2-Wheeled Vehicle Detection", 0x2006001A]],
    "thermal_event": [["High Temperature Warning", 0x200A0001], ["High Temperature Alarm", 0x200A0002],
                      ["Low Temperature Warning", 0x200A0003], ["Low Temperature Alarm", 0x200A0004]],
    "firedetection_event": [["Fire Detection", 0x200A0009]]
};
var alarmInputEvent = 0x20020000;

function matchesGuid(entry, channelID) {
    return typeof entry === "string" ? entry === channelID
                                     : !!entry && typeof entry === "object" && entry.guid === channelID;
}
function guidsMatch(guids, channelID) {
    if (!Array.isArray(guids))
        return false;
    for (var i = 0; i < guids.length; ++i)
        if (matchesGuid(guids[i], channelID))
            return true;
    return false;
}

// The capability names that list the camera, in the reply's order.
function capabilityNames(caps, channelID) {
    var names = [];
    if (!caps || typeof caps !== "object")
        return names;
    for (var name in caps) {
        var value = caps[name];
        if (Array.isArray(value)) {
            for (var i = 0; i < value.length; ++i) {
                var e = value[i];
                if (typeof e === "string") {
                    if (e === channelID) {
                        names.push(name);
                        break;
                    }
                } else if (e && typeof e === "object" && guidsMatch(e.guids, channelID)) {
                    names.push(name === "alarm_input" && e.index !== undefined ? name + e.index : name);
                    if (name !== "alarm_input")
                        break;
                }
            }
        } else if (value && typeof value === "object" && guidsMatch(value.guids, channelID)) {
            names.push(name);
        }
    }
    return names;
}

// The event key of a quick rule or switch: the event id in decimal, then
// the alarm input number for alarm-input events.
function eventKey(eventID, alarmInput) {
    return String(eventID) + (alarmInput !== undefined && alarmInput >= 0 ? String(alarmInput) : "");
}

// The event switches of a camera: {text, eventId, alarmInput, suffixText,
// ruleGUID, ruleIndexInServer, isActivated, link}. `rules` maps event keys
// to {ruleGUID, activated, alarmInputIndex, ruleIndexInServer}; `webPage`
// says whether the camera has a configuration web page; `tr` translates a
// name.
function switchesFor(caps, channelID, rules, webPage, tr) {
    var names = capabilityNames(caps, channelID);
    var has = function(n) { return names.indexOf(n) >= 0; };
    var rows = [];
    for (var i = 0; i < names.length; ++i) {
        var name = names[i];
        var manual;
        if (/_manual$/.test(name)) {
            name = name.slice(0, -"_manual".length);
            manual = true;
        } else if (name === "camera_motion" || name === "orv_motion") {
            manual = has("motion_manual");
        } else if (name.indexOf("alarm_input") === 0) {
            manual = has("alarm_input_manual");
        } else {
            manual = has(name + "_manual");
        }
        var input = -1;
        var base = name;
        var m = /^alarm_input(\d+)$/.exec(name);
        if (m) {
            base = "alarm_input";
            input = Number(m[1]);
        }
        var offered = offers[base] || [];
        for (var j = 0; j < offered.length; ++j) {
            var id = offered[j][1];
            var isInput = id === alarmInputEvent;
            var rule = (rules || {})[eventKey(id, isInput ? input : -1)];
            rows.push({
                text: tr ? tr(offered[j][0]) : offered[j][0],
                eventId: String(id),
                alarmInput: isInput ? input : -1,
                suffixText: isInput && input >= 0 ? String(input + 1) : "",
                ruleGUID: rule ? rule.ruleGUID : "",
                ruleIndexInServer: rule ? rule.ruleIndexInServer : -1,
                isActivated: !!rule && rule.activated === true,
                link: manual && !!webPage
            });
        }
    }
    // One switch per event (and alarm input): the last one stays.
    var out = [];
    for (var k = rows.length - 1; k >= 0; --k) {
        var dup = out.some(function(r) { return r.eventId === rows[k].eventId && r.alarmInput === rows[k].alarmInput; });
        if (!dup)
            out.unshift(rows[k]);
    }
    return out;
}

// Reads a rule-list reply: {ok, anyRule, rules: channel id -> event key ->
// record, skipped: [[guid, id0]]}.
function readQuickRules(status, text) {
    var result = { ok: false, anyRule: false, rules: {}, skipped: [] };
    if (status !== 200 || !text)
        return result;
    var reply;
    try {
        reply = JSON.parse(text);
    } catch (e) {
        return result;
    }
    result.ok = true;
    var list = reply && Array.isArray(reply.ruleList) ? reply.ruleList : [];
    result.anyRule = list.length > 0;
    for (var i = 0; i < list.length; ++i) {
        var r = list[i];
        var rule = r && r.content && r.content.rule;
        if (!rule || rule.CreationMethod !== "quick")
            continue;
        var ev = Array.isArray(rule.event) ? rule.event[0] : null;
        var profile = ev && ev.content && ev.content.event_profile;
        var id0 = profile && profile.SourceIds ? profile.SourceIds.id0 : undefined;
        if (typeof id0 !== "string")
            continue;
        var channel, input = -1;
        if (id0.length === 32) {
            channel = id0;
        } else if (id0.length === 33 && /\d/.test(id0[32])) {
            channel = id0.slice(0, 32);
            input = Number(id0[32]);
        } else {
            result.skipped.push([r.GUID, id0]);
            continue;
        }
        // The members sit on the list entry or on its rule, by server version.
        var pick = function(k) { return r[k] !== undefined ? r[k] : rule[k]; };
        var eventID = profile.EventID !== undefined ? profile.EventID : ev.EventID;
        var key = eventKey(Number(eventID), input);
        if (!result.rules[channel])
            result.rules[channel] = {};
        var active = pick("active");
        result.rules[channel][key] = { ruleGUID: String(pick("GUID")), activated: active === true || active === 1,
                                       alarmInputIndex: input, ruleIndexInServer: Number(pick("index")) };
    }
    return result;
}

// The body of an add-rule request.
function addRuleBody(eventID, channelIndex, alarmInput, ruleName) {
    var camera = { chIdx: channelIndex };
    if (Number(eventID) === alarmInputEvent && alarmInput >= 0)
        camera.alarm = [alarmInput];
    return { rule: { event: [{ eventID: Number(eventID), camera: [camera] }], ruleName: ruleName } };
}
