.pragma library
// Reads the text listing of the X11 screen tool (as globalData.queryXrandr()
// returns it) into output records and mode texts.

var outputConnected = /^(\S+) connected( primary)?(?: (\d+)x(\d+))?/;
var outputDisconnected = /^(\S+) disconnected/;
var modeLine = /^\s+((\d+)x(\d+)i?)\s+(\d+(?:\.\d+)?)/;
var decimalNumber = /\d+\.\d+/g;

function lines(src) {
    return (src === undefined || src === null) ? [] : String(src).split(/\r?\n/);
}

function lowestRate(line, fallback) {
    var body = line.replace(modeLine, function (m, name, w, h, first) { return " " + first; });
    var found = body.match(decimalNumber);
    if (!found)
        return fallback;
    var best = found[0];
    for (var i = 1; i < found.length; ++i) {
        if (parseFloat(found[i]) < parseFloat(best))
            best = found[i];
    }
    return best;
}

function parse(src, useLowestRate) {
    var outputs = [];
    var last = null;
    var all = lines(src);
    for (var i = 0; i < all.length; ++i) {
        var line = all[i];
        var m = outputConnected.exec(line);
        if (m) {
            last = { name: m[1], connected: true, primary: line.indexOf("primary") >= 0,
                     modes: [], index: outputs.length, native: 0, current: 0 };
            if (m[3] !== undefined) {
                last.width = m[3];
                last.height = m[4];
            }
            outputs.push(last);
            continue;
        }
        m = outputDisconnected.exec(line);
        if (m) {
            last = { name: m[1], connected: false, primary: line.indexOf("primary") >= 0,
                     modes: [], index: outputs.length };
            outputs.push(last);
            continue;
        }
        m = modeLine.exec(line);
        if (m && last) {
            var mode = { name: m[1], width: m[2], height: m[3],
                         rate: useLowestRate ? lowestRate(line, m[4]) : m[4] };
            last.modes.push(mode);
            var modeIndex = last.modes.length - 1;
            if (line.indexOf("+") >= 0)
                last.native = modeIndex;
            if (line.indexOf("*") >= 0)
                last.current = modeIndex;
        }
    }
    return outputs;
}

function firstConnected(src, wantPrimary) {
    var all = lines(src);
    for (var i = 0; i < all.length; ++i) {
        var m = outputConnected.exec(all[i]);
        if (m && (all[i].indexOf("primary") >= 0) === wantPrimary)
            return m[1];
    }
    return "";
}

function parseCurrentOutput(src) { return firstConnected(src, true); }
function parseSecondaryOutput(src) { return firstConnected(src, false); }

function parseCurrentMode(src) {
    var all = lines(src);
    for (var i = 0; i < all.length; ++i) {
        var m = modeLine.exec(all[i]);
        if (!m || all[i].indexOf("*") < 0)
            continue;
        var rate = /(\d+(?:\.\d+)?)\s*\*/.exec(all[i]);
        return m[2] + "x" + m[3] + "@" + (rate ? rate[1] : m[4]);
    }
    return "";
}

function parseNativeMode(src) {
    var all = lines(src);
    for (var i = 0; i < all.length; ++i) {
        var m = modeLine.exec(all[i]);
        if (m && all[i].indexOf("+") >= 0)
            return m[2] + "x" + m[3] + "@" + m[4];
    }
    return "";
}
