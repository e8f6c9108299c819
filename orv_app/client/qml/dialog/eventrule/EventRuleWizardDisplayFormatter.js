.pragma library
// Display texts of the rule editor's selections: composite ids of alarm
// inputs and outputs (a 32-character camera GUID followed by the port's
// number) turned into camera and port labels, and camera lists joined for
// one line. Reads only the data service it is given.

var GUID_LENGTH = 32;

function _str(v) {
    return v === undefined || v === null ? "" : String(v);
}

// The port number follows the GUID in decimal or, for the ids the capability
// lists build, in hexadecimal; decimal is read first, so "10" is ten.
function parseCompositeKey(key) {
    var text = _str(key);
    if (text.length <= GUID_LENGTH)
        return { guid: text, index: -1 };
    var suffix = text.substring(GUID_LENGTH);
    var index = -1;
    if (/^[0-9]+$/.test(suffix))
        index = parseInt(suffix, 10);
    else if (/^[0-9a-fA-F]+$/.test(suffix))
        index = parseInt(suffix, 16);
    return { guid: text.substring(0, GUID_LENGTH), index: isFinite(index) ? index : -1 };
}

function _tree(dataService, capability) {
    if (!dataService || typeof dataService.getCamerasByCapability !== "function")
        return [];
    var t = dataService.getCamerasByCapability(capability);
    return t && typeof t.length === "number" ? t : [];
}

// The first port node of the tree whose own id names the same camera and port.
function _findPort(tree, parsed) {
    for (var i = 0; i < tree.length; ++i) {
        var children = tree[i] ? tree[i].children : null;
        for (var c = 0; children && c < children.length; ++c) {
            var child = children[c];
            if (!child)
                continue;
            var p = parseCompositeKey(child.guid);
            if (p.guid === parsed.guid && p.index === parsed.index)
                return child;
        }
    }
    return null;
}

function _metadata(node) {
    return node && node.metadata ? node.metadata : {};
}

// "<index + 1>. <name>", or null when the data service has no such channel.
function _cameraPart(dataService, guid) {
    var ch = dataService && typeof dataService.getChannel === "function" ? dataService.getChannel(guid) : null;
    if (!ch)
        return null;
    var prefix = typeof ch.channelIndex === "number" && isFinite(ch.channelIndex) ? (ch.channelIndex + 1) + ". " : "";
    var name = (_str(ch.channelName) || _str(ch.displayName) || _str(ch.channelID)).trim();
    return (prefix + name).trim();
}

function _clean(text) {
    return text.trim().replace(/\s+\)/g, ")");
}

function _portLabel(dataService, tree, id, word, detailFn) {
    var parsed = parseCompositeKey(id);
    var port = _findPort(tree, parsed);
    var meta = _metadata(port);
    var index = typeof meta.index === "number" && isFinite(meta.index) ? meta.index : parsed.index;
    var camera = _cameraPart(dataService, parsed.guid);
    if (camera === null)
        return _str(id);
    return _clean(camera + " (" + word + (index >= 0 ? String(index + 1) : "") + " " + detailFn(meta) + ")");
}

function _inputLabel(dataService, tree, id, status) {
    var given = _str(status).trim();
    return _portLabel(dataService, tree, id, qsTr("Alarm Input"), function(meta) {
        return given !== "" ? given : _str(meta.status);
    });
}

function _outputTypeLabel(outputType) {
    switch (outputType) {
    case 0: return qsTr("Normal Open");
    case 1: return qsTr("Normal Close");
    case 2: return qsTr("Triggered");
    default: return qsTr("N/A");
    }
}

function _outputLabel(dataService, tree, id, typeLabel) {
    var given = _str(typeLabel).trim();
    return _portLabel(dataService, tree, id, qsTr("Alarm Output"), function(meta) {
        return given !== "" ? given : _outputTypeLabel(meta.outputType);
    });
}

function formatAlarmInputDisplay(dataService, id, status) {
    return _inputLabel(dataService, _tree(dataService, "alarm_input"), id, status);
}

function formatAlarmOutputDisplay(dataService, id, typeLabel) {
    return _outputLabel(dataService, _tree(dataService, "alarm_output"), id, typeLabel);
}

function joinCameraList(items) {
    var seen = {};
    var out = [];
    for (var i = 0; items && i < items.length; ++i) {
        var text = _str(items[i]).trim();
        if (text === "" || Object.prototype.hasOwnProperty.call(seen, text))
            continue;
        seen[text] = true;
        out.push(text);
    }
    return out.join(", ");
}

// The capability tree is read once for the whole list.
function formatSelectionDisplay(dataService, ids, typeKey) {
    var labels = [];
    var list = ids && typeof ids.length === "number" && typeof ids !== "string" ? ids : [];
    var tree = typeKey === "alarmInput" ? _tree(dataService, "alarm_input")
             : typeKey === "alarmOutput" ? _tree(dataService, "alarm_output") : null;
    for (var i = 0; i < list.length; ++i) {
        if (typeKey === "alarmInput")
            labels.push(_inputLabel(dataService, tree, list[i], ""));
        else if (typeKey === "alarmOutput")
            labels.push(_outputLabel(dataService, tree, list[i], ""));
        else
            labels.push(_str(list[i]));
    }
    return joinCameraList(labels);
}
