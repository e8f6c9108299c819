.pragma library
.import "EventRuleTypes.js" as Types
// The event-rule wizard's data functions: its event and action entries, the
// rule input map's "events" and "actions" made from them, the parameters the
// event and action forms produce and take back, and the schedule step's
// options, names and patterns. No state: every function works on what it is
// given and returns new values, except the update functions, which change
// the entry they are given.

// The server's built-in time profiles by GUID: the sentinel names it gives
// them and their display names (translated when shown).
var DEFAULT_SCHEDULE_GUIDS = Object.freeze([
    Object.freeze({ guid: Types.ALL_DAY_GUID, sentinel: "_ALL_DAY_", name: QT_TR_NOOP("Every day") }),
    Object.freeze({ guid: Types.WEEKDAY_GUID, sentinel: "_WEEKDAY_", name: QT_TR_NOOP("Workdays") }),
    Object.freeze({ guid: Types.WEEKEND_GUID, sentinel: "_WEEKEND_", name: QT_TR_NOOP("Weekends") })
]);

var DAY_SLOTS = 288; // five-minute slots of a day string
var SMS_DEFAULT_COUNTRY_CODE = "+93"; // the first row of the SMS country-code table

function _hex4() {
    return Math.floor((1 + Math.random()) * 0x10000).toString(16).substring(1);
}

// Names entries inside the wizard only; profile GUIDs are made elsewhere.
function createGuid() {
    return _hex4() + _hex4() + "-" + _hex4() + "-" + _hex4() + "-" + _hex4() + "-" + _hex4() + _hex4() + _hex4();
}

function _isList(v) {
    return v !== undefined && v !== null && typeof v !== "string" && typeof v.length === "number";
}

// A native array copy of a JS array or of a list handed over by the data service.
function _copyList(v) {
    var out = [];
    if (_isList(v)) {
        for (var i = 0; i < v.length; ++i)
            out.push(v[i]);
    }
    return out;
}

function _str(v) {
    return v === undefined || v === null ? "" : String(v);
}

function _isObject(v) {
    return v !== undefined && v !== null && typeof v === "object";
}

function clonePlainObject(obj, patch) {
    var out = {};
    var k;
    if (_isObject(obj)) {
        for (k in obj) {
            if (Object.prototype.hasOwnProperty.call(obj, k))
                out[k] = obj[k];
        }
    }
    if (_isObject(patch)) {
        for (k in patch) {
            if (Object.prototype.hasOwnProperty.call(patch, k))
                out[k] = patch[k];
        }
    }
    return out;
}

function _typeFields(typeInfo) {
    var t = _isObject(typeInfo) ? typeInfo : {};
    var code = Number(t.code);
    return { name: _str(t.name), key: _str(t.key), code: t.code === undefined || t.code === null || isNaN(code) ? 0 : code };
}

// Sets an entry's fields in place: the event form's sources or the action
// form's targets under listKey and their names under namesKey.
function _setEntry(entry, name, typeInfo, listKey, list, namesKey, names, params) {
    var t = _typeFields(typeInfo);
    entry.name = _str(name);
    entry.type = t.name;
    entry.typeKey = t.key;
    entry.typeCode = t.code;
    entry[listKey] = _copyList(list);
    entry[namesKey] = _copyList(names);
    entry.params = clonePlainObject(params);
    return entry;
}

function createEventEntry(name, typeInfo, sources, sourceNames, sourceApp) {
    var e = _setEntry({ guid: createGuid() }, name, typeInfo, "sources", sources, "sourceNames", sourceNames, null);
    e.sourceApp = _str(sourceApp);
    return e;
}

function updateEventEntry(entry, name, typeInfo, sources, sourceNames, params) {
    return _isObject(entry) ? _setEntry(entry, name, typeInfo, "sources", sources, "sourceNames", sourceNames, params)
                            : entry;
}

function createActionEntry(name, typeInfo, targets, targetNames, params) {
    return _setEntry({ guid: createGuid() }, name, typeInfo, "targets", targets, "targetNames", targetNames, params);
}

function updateActionEntry(entry, name, typeInfo, targets, targetNames, params) {
    return _isObject(entry) ? _setEntry(entry, name, typeInfo, "targets", targets, "targetNames", targetNames, params)
                            : entry;
}

function _removeAt(list, index) {
    if (!_isList(list) || typeof index !== "number" || Math.floor(index) !== index
            || index < 0 || index >= list.length)
        return list;
    var out = _copyList(list);
    out.splice(index, 1);
    return out;
}

function removeEventAt(list, index) {
    return _removeAt(list, index);
}

function removeActionAt(list, index) {
    return _removeAt(list, index);
}

function _guids(list) {
    var out = [];
    var items = _copyList(list);
    for (var i = 0; i < items.length; ++i)
        out.push(items[i] ? items[i].guid : undefined);
    return out;
}

function toEventGuidList(list) {
    return _guids(list);
}

function toActionGuidList(list) {
    return _guids(list);
}

// One payload map per entry: its list (sources or targets) travels as it is,
// also as "<ids>" and "<num>" in a copy of the parameters when not empty.
function _payloadList(entries, listKey, idsKey, numKey, build) {
    var out = [];
    var items = _copyList(entries);
    for (var i = 0; i < items.length; ++i) {
        var entry = _isObject(items[i]) ? items[i] : {};
        var list = _copyList(entry[listKey]);
        var parameters = clonePlainObject(entry.params);
        if (list.length > 0) {
            parameters[idsKey] = list.slice();
            parameters[numKey] = list.length;
        }
        out.push(build(entry, list, parameters));
    }
    return out;
}

function _first(list) {
    return list.length > 0 ? _str(list[0]) : "";
}

// Alarm-input sources stay composite ids: the payload builder splits them.
function toEventPayloadList(entries, defaultEventTypeCode) {
    var fallback = defaultEventTypeCode !== undefined && defaultEventTypeCode !== null
            ? defaultEventTypeCode : Types.DEFAULT_EVENT_TYPE_CODE;
    return _payloadList(entries, "sources", "_sourceIds", "_sourceNum", function(e, sources, parameters) {
        return {
            eventId: _str(e.guid) + "_0",
            name: _str(e.name),
            channelId: _first(sources),
            eventType: e.typeCode ? e.typeCode : fallback,
            eventTypeKey: e.typeKey ? String(e.typeKey) : "motionDetection",
            sourceName: sources.length > 0 ? _first(_copyList(e.sourceNames)) : "",
            sourceId: _first(sources),
            parameters: parameters
        };
    });
}

// SMS and push notification carry one empty target id: it counts.
function toActionPayloadList(entries, defaultActionTypeCode) {
    var fallback = defaultActionTypeCode !== undefined && defaultActionTypeCode !== null
            ? defaultActionTypeCode : Types.DEFAULT_ACTION_TYPE_CODE;
    return _payloadList(entries, "targets", "_targetIds", "_targetNum", function(a, targets, parameters) {
        return {
            actionId: _str(a.guid) + "_0",
            name: _str(a.name),
            actionType: a.typeKey ? String(a.typeKey) : "eventRecording",
            actionTypeCode: a.typeCode ? a.typeCode : fallback,
            targetName: _first(_copyList(a.targetNames)),
            targetId: _first(targets),
            parameters: parameters
        };
    });
}

function normalizeBool(value, defaultValue) {
    if (value === true || value === 1 || value === "1")
        return true;
    if (value === false || value === 0 || value === "0")
        return false;
    return defaultValue;
}

// ---- Form parameters -------------------------------------------------------

// The form value as text, or the default when it is missing or empty.
function _textOr(data, key, def) {
    var v = data[key];
    return v === undefined || v === null || v === "" ? def : String(v);
}

// The form value as text whenever it is there, also when empty.
function _presentOr(data, key, def) {
    var v = data[key];
    return v === undefined || v === null ? def : String(v);
}

// A count as a non-negative integer; a missing or unreadable one is 0.
function _count(v) {
    var n = parseInt(_str(v), 10);
    return isNaN(n) || n < 0 ? 0 : n;
}

// Text keys per action type with their defaults.
var _actionTextFields = Object.freeze({
    cameraControl: [["presetPoint", ""], ["url", ""]],
    notification: [["message", ""], ["users", ""]],
    email: [["smtp_sender", ""], ["smtp_receiver", ""], ["smtp_content", ""], ["smtp_subject", ""],
            ["smtp_server_address", ""], ["smtp_token", ""], ["smtp_user_name", ""], ["smtp_password", ""],
            ["default_server", "other"], ["smtp_server_port", "25"]],
    sms: [["sms_provider", ""], ["sms_user", ""], ["sms_pwd", ""], ["sms_other", ""], ["sms_phone1", ""],
          ["sms_phone2", ""], ["sms_msg", ""], ["sms_ssl_port", "443"], ["sms_country_code", SMS_DEFAULT_COUNTRY_CODE]],
    takeSnapshot: [["folderPath", ""]],
    url: [["target_guid", ""], ["targetname", ""], ["body", ""], ["method", "POST"]]
});

// The mail switches keep an empty form value: the form sends them only when set.
var _emailSwitches = Object.freeze([["smtp_ssl_enabled", "0"], ["smtp_ssl_type", "0"],
                                    ["smtp_auth_enabled", "1"], ["smtp_attach_snapshot", "0"]]);

function _textFields(typeKey, data, out) {
    var fields = _actionTextFields[typeKey];
    for (var i = 0; i < fields.length; ++i)
        out[fields[i][0]] = _textOr(data, fields[i][0], fields[i][1]);
}

function _numbered(data, out, countKey, prefixes) {
    var n = _count(data[countKey]);
    out[countKey] = String(n);
    for (var i = 0; i < n; ++i) {
        for (var p = 0; p < prefixes.length; ++p)
            out[prefixes[p] + i] = _presentOr(data, prefixes[p] + i, "");
    }
    return n;
}

function buildEventParams(typeKey, formData) {
    if (typeKey !== "eventUrl")
        return {};
    var d = _isObject(formData) ? formData : {};
    return { externalEventName: _str(d.externalEventName), externalEventToken: _str(d.externalEventToken) };
}

function loadEventFormParams(entry) {
    if (!_isObject(entry) || entry.typeKey !== "eventUrl")
        return {};
    return buildEventParams("eventUrl", entry.params);
}

function _hasActionFields(typeKey) {
    return typeof typeKey === "string" && Object.prototype.hasOwnProperty.call(_actionTextFields, typeKey);
}

function buildActionParams(typeKey, formData) {
    if (!_hasActionFields(typeKey))
        return {};
    var d = _isObject(formData) ? formData : {};
    var out = {};
    _textFields(typeKey, d, out);
    if (typeKey === "email") {
        for (var i = 0; i < _emailSwitches.length; ++i)
            out[_emailSwitches[i][0]] = _presentOr(d, _emailSwitches[i][0], _emailSwitches[i][1]);
        _numbered(d, out, "smtp_att_num", ["smtp_att_ch"]);
    } else if (typeKey === "sms") {
        out.sms_ssl = normalizeBool(d.sms_ssl, false);
    } else if (typeKey === "url") {
        out.body_type = _textOr(d, "body_type", "raw");
        out.content_type = _textOr(d, "content_type", "text/html");
        out.bodytype = _textOr(d, "body_type", _textOr(d, "bodytype", "raw"));
        out.bodyformat = _textOr(d, "content_type", _textOr(d, "bodyformat", "text/html"));
        _numbered(d, out, "headers_num", ["key", "val"]);
    }
    return out;
}

function loadActionFormParams(entry) {
    if (!_isObject(entry) || !_hasActionFields(entry.typeKey))
        return {};
    var typeKey = entry.typeKey;
    var p = _isObject(entry.params) ? entry.params : {};
    var out = {};
    _textFields(typeKey, p, out);
    if (typeKey === "email") {
        for (var i = 0; i < _emailSwitches.length; ++i)
            out[_emailSwitches[i][0]] = _presentOr(p, _emailSwitches[i][0], _emailSwitches[i][1]);
        if (_count(p.smtp_att_num) > 0)
            _numbered(p, out, "smtp_att_num", ["smtp_att_ch"]);
        else if (p.smtp_att_cameras !== undefined && p.smtp_att_cameras !== null)
            out.smtp_att_cameras = p.smtp_att_cameras; // written by older clients
    } else if (typeKey === "sms") {
        out.sms_ssl = normalizeBool(p.sms_ssl, false) ? "1" : "0";
    } else if (typeKey === "url") {
        var targets = _copyList(entry.targets);
        out.target_guid = _textOr(p, "target_guid", targets.length > 0 ? _str(targets[0]) : "");
        out.body_type = _textOr(p, "body_type", _textOr(p, "bodytype", "raw"));
        out.content_type = _textOr(p, "content_type", _textOr(p, "bodyformat", "text/html"));
        out.bodytype = out.body_type;
        out.bodyformat = out.content_type;
        _numbered(p, out, "headers_num", ["key", "val"]);
        out.current_action_id = _textOr(p, "current_action_id", _str(entry.guid));
        out.action_id = _textOr(p, "action_id", _str(entry.guid));
    }
    return out;
}

// ---- Schedules -----------------------------------------------------------

function builtinScheduleSentinel(guid) {
    var g = _str(guid).toUpperCase();
    for (var i = 0; i < DEFAULT_SCHEDULE_GUIDS.length; ++i) {
        if (g !== "" && DEFAULT_SCHEDULE_GUIDS[i].guid === g)
            return DEFAULT_SCHEDULE_GUIDS[i].sentinel;
    }
    return "";
}

function _translate(translateFn, text) {
    return typeof translateFn === "function" ? String(translateFn(text)) : qsTr(text);
}

function _builtinBySentinel(sentinel) {
    for (var i = 0; i < DEFAULT_SCHEDULE_GUIDS.length; ++i) {
        if (DEFAULT_SCHEDULE_GUIDS[i].sentinel === sentinel)
            return DEFAULT_SCHEDULE_GUIDS[i];
    }
    return null;
}

function mapServerScheduleName(serverName, translateFn, guid) {
    var sentinel = builtinScheduleSentinel(guid) || _str(serverName);
    var builtin = _builtinBySentinel(sentinel);
    return builtin ? _translate(translateFn, builtin.name) : _str(serverName);
}

function isDefaultScheduleName(serverName, guid) {
    return builtinScheduleSentinel(guid) !== "" || _builtinBySentinel(_str(serverName)) !== null;
}

function _profileGuid(p) {
    return _str(p.guid !== undefined && p.guid !== null ? p.guid : p.GUID);
}

function buildScheduleOptionsList(profiles, cachedProfiles, translateFn) {
    var source = _isList(profiles) ? _copyList(profiles) : [];
    if (source.length === 0 && _isList(cachedProfiles) && cachedProfiles.length > 0)
        source = _copyList(cachedProfiles);
    var builtins = [], customs = [];
    for (var i = 0; i < source.length; ++i) {
        var p = source[i];
        if (!_isObject(p))
            continue;
        (isDefaultScheduleName(p.name, _profileGuid(p)) ? builtins : customs).push(p);
    }
    var options = [];
    for (var s = 0; s < DEFAULT_SCHEDULE_GUIDS.length; ++s) {
        var d = DEFAULT_SCHEDULE_GUIDS[s];
        for (var b = 0; b < builtins.length; ++b) {
            var bg = _profileGuid(builtins[b]);
            // A profile the server names by its sentinel but with a GUID of
            // its own still takes that place rather than vanish.
            if ((builtinScheduleSentinel(bg) || _str(builtins[b].name)) === d.sentinel) {
                options.push({ text: _translate(translateFn, d.name), value: bg, isDefault: true,
                               serverName: d.sentinel, isCustom: false, isAddNew: false });
                break;
            }
        }
    }
    if (options.length === 0) {
        options.push({ text: _translate(translateFn, DEFAULT_SCHEDULE_GUIDS[0].name), value: "", isDefault: true,
                       serverName: "_ALL_DAY_", isCustom: false, isAddNew: false });
    }
    for (var c = 0; c < customs.length; ++c) {
        var name = _str(customs[c].name);
        options.push({ text: name !== "" ? name : _translate(translateFn, QT_TR_NOOP("Custom Schedule")),
                       value: _profileGuid(customs[c]), isDefault: false, serverName: name,
                       isCustom: true, isAddNew: false });
    }
    return options;
}

// The word stays English: the server's own pages name new schedules so too.
function generateNextScheduleName(profiles, translateFn) {
    var taken = {};
    var list = _copyList(profiles);
    for (var i = 0; i < list.length; ++i) {
        if (_isObject(list[i]))
            taken[_str(list[i].name)] = true;
    }
    for (var n = 1; ; ++n) {
        var name = "Schedule " + n;
        if (!taken[name])
            return name;
    }
}

function _day(on) {
    var c = on ? "1" : "0";
    var s = "";
    while (s.length < DAY_SLOTS)
        s += c;
    return s;
}

function createScheduleForType(type) {
    var full = _day(true), empty = _day(false);
    var days = [];
    for (var d = 0; d < 7; ++d) {
        var weekend = d === 0 || d === 6;
        var on = type === "_WEEKDAY_" ? !weekend : type === "_WEEKEND_" ? weekend : true;
        days.push({ name: d, content: on ? full : empty });
    }
    return days;
}

function createDefaultSchedule() {
    return createScheduleForType("_ALL_DAY_");
}
