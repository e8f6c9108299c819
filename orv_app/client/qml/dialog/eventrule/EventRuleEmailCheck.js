.pragma library
// Checks of the mail action form: addresses, receiver rows and SMTP hosts.
// Stateless; every function takes the text it judges.

// The address pattern web forms use for e-mail inputs.
var _address = /^[a-zA-Z0-9.!#$%&'*+\/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;
// A receiver row: something@something.something without blanks.
var _receiver = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
var _label = /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/;
var _octet = "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";
var _ipv4 = new RegExp("^" + _octet + "(?:\\." + _octet + "){3}$");
var _group = /^[0-9A-Fa-f]{1,4}$/;

function isEmailAddress(text) {
    return _address.test(String(text).trim());
}

function isReceiver(text) {
    return _receiver.test(String(text).trim());
}

function isHostName(text) {
    var t = String(text);
    if (t.length < 1 || t.length > 253)
        return false;
    var labels = t.split(".");
    for (var i = 0; i < labels.length; ++i)
        if (!_label.test(labels[i]))
            return false;
    return true;
}

function isIPv4(text) {
    return _ipv4.test(String(text));
}

function _groups(text) {
    if (text === "")
        return [];
    var parts = text.split(":");
    for (var i = 0; i < parts.length; ++i)
        if (!_group.test(parts[i]))
            return null;
    return parts;
}

function isIPv6(text) {
    var t = String(text);
    var halves = t.split("::");
    if (halves.length > 2)
        return false;
    if (halves.length === 1) {
        var full = _groups(t);
        return full !== null && full.length === 8;
    }
    var head = _groups(halves[0]);
    if (head === null)
        return false;
    var tail = halves[1];
    // An IPv4 address after "::", "::ffff:" or one to four groups and "::".
    var lastColon = tail.lastIndexOf(":");
    var lastPart = tail.substring(lastColon + 1);
    if (lastPart.indexOf(".") >= 0) {
        if (!isIPv4(lastPart))
            return false;
        var before = lastColon >= 0 ? tail.substring(0, lastColon) : "";
        if (before === "")
            return head.length <= 4;
        return head.length === 0 && before.toLowerCase() === "ffff";
    }
    var rest = _groups(tail);
    if (rest === null)
        return false;
    var n = head.length + rest.length;
    return n >= 1 && n <= 7;
}

function isSmtpServer(text) {
    var t = String(text).trim();
    return t !== "" && (isIPv4(t) || isIPv6(t) || isHostName(t));
}

var maxReceiverRows = 5;

// The rows of a receiver text: split at "," and ";", trimmed, empty parts
// dropped; one empty row when nothing remains. The list never shows more than
// maxReceiverRows rows: a saved text with more addresses keeps the extra ones
// in the last row, joined by ",", so none is dropped unseen and the row is
// marked invalid until the operator trims it.
function receiverRows(text) {
    var parts = String(text === undefined || text === null ? "" : text).split(/[,;]/);
    var out = [];
    for (var i = 0; i < parts.length; ++i) {
        var p = parts[i].trim();
        if (p === "")
            continue;
        if (out.length < maxReceiverRows)
            out.push(p);
        else
            out[maxReceiverRows - 1] += "," + p;
    }
    return out.length > 0 ? out : [""];
}

function receiverText(rows) {
    var out = [];
    for (var i = 0; i < rows.length; ++i) {
        var r = String(rows[i]).trim();
        if (r !== "")
            out.push(r);
    }
    return out.join(",");
}

function receiversValid(rows) {
    var any = false;
    for (var i = 0; i < rows.length; ++i) {
        var r = String(rows[i]).trim();
        if (r === "")
            continue;
        if (!isReceiver(r))
            return false;
        any = true;
    }
    return any;
}

function isPort(text) {
    var t = String(text).trim();
    if (!/^[0-9]+$/.test(t))
        return false;
    var n = parseInt(t, 10);
    return n >= 1 && n <= 65535;
}
