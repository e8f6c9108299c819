.pragma library
// Rules of the quick filter editor's working copy `changes` (event type key
// -> {"all" or camera id -> {"display": bool}}): applying a switch, counting
// the cameras a type shows, and the automatic filter name.

// The four people-counting codes share one switch.
var peopleCounting = "20090001";
var peopleCountingCopies = ["20090002", "20090003", "20090004"];

function copyOf(changes) {
    return JSON.parse(JSON.stringify(changes || {}));
}

// Drops entries that show nothing and types left empty, then mirrors the
// people-counting switch.
function cleanUp(changes) {
    for (var type in changes) {
        var entries = changes[type];
        for (var key in entries)
            if (!entries[key] || entries[key].display !== true)
                delete entries[key];
        if (Object.keys(entries).length === 0)
            delete changes[type];
    }
    for (var i = 0; i < peopleCountingCopies.length; ++i) {
        if (changes[peopleCounting] !== undefined)
            changes[peopleCountingCopies[i]] = copyOf(changes[peopleCounting]);
        else
            delete changes[peopleCountingCopies[i]];
    }
    return changes;
}

// One switch change. `mode` "all": the type's switch for every camera;
// "type": camera `cameraID`'s switch, `tableCameras` being the cameras the
// table lists. Returns the new working copy.
function applyChange(changes, mode, type, cameraID, on, tableCameras) {
    var c = copyOf(changes);
    if (mode === "all") {
        if (!c[type])
            c[type] = {};
        for (var key in c[type])
            c[type][key] = { display: on };
        c[type]["all"] = { display: on };
    } else {
        if (!c[type])
            c[type] = {};
        var all = c[type]["all"];
        if (all !== undefined) {
            delete c[type]["all"];
            if (all.display === true)
                for (var i = 0; i < tableCameras.length; ++i)
                    c[type][tableCameras[i]] = { display: true };
        }
        c[type][cameraID] = { display: on };
    }
    return cleanUp(c);
}

// Whether a camera shows a type: its own entry, else the type's "all".
function cameraShows(changes, type, cameraID) {
    var entries = (changes || {})[type];
    if (!entries)
        return false;
    var own = entries[cameraID];
    if (own !== undefined)
        return own.display === true;
    return !!entries["all"] && entries["all"].display === true;
}
function countShowing(changes, type, cameras) {
    var n = 0;
    for (var i = 0; i < cameras.length; ++i)
        if (cameraShows(changes, type, cameras[i]))
            ++n;
    return n;
}

// The automatic name: none without a type, the type's name for one, else
// "Filter N" with the smallest N no existing filter uses. `nameOf` names a
// type; `existing` lists the names of the existing filters.
function autoName(changes, nameOf, existing) {
    var types = Object.keys(changes || {});
    if (types.length === 0)
        return "";
    if (types.length === 1)
        return nameOf(types[0]);
    for (var n = 1; ; ++n)
        if (existing.indexOf("Filter " + n) < 0)
            return "Filter " + n;
}

// The editor's event catalogue in row order: [code (hex), name, source,
// camera event]. The first 34 are also the "Event type" choices.
var catalogue = [
    ["20010001", "Motion Detection", "Camera", true], ["20020001", "Alarm Input", "Camera", true],
    ["20030001", "Event Triggered", "Camera", true], ["27010002", "Area Intrusion", "ORV AI", true],
    ["27010003", "People Counting", "ORV AI", true], ["27010004", "Area Density", "ORV AI", true],
    ["27010005", "Area Stay", "ORV AI", true], ["30010001", "Face Recognition", "ORV AI", true],
    ["24010001", "Third-party event", "Camera", true], ["200C0001", "Vehicle License Plate (All)", "Camera", true],
    ["200C0002", "Vehicle License Plate (Allowed)", "Camera", true],
    ["200C0003", "Vehicle License Plate (Denied)", "Camera", true],
    ["200A0001", "High Temperature Warning", "Camera", true], ["200A0002", "High Temperature Alarm", "Camera", true],
    ["200A0003", "Low Temperature Warning", "Camera", true], ["200A0004", "Low Temperature Alarm", "Camera", true],
    ["200A0009", "Fire Detection", "Camera", true], ["20060001", "Cross Line Detection", "Camera", true],
    ["20060002", "Audio Detection", "Camera", true], ["20060003", "Tampering Detection", "Camera", true],
    ["20060004", "Passive Infrared", "Camera", true], ["20060005", "Digital Autotracking", "Camera", true],
    ["20060006", "Intrusion Detection", "Camera", true], ["2006000A", "Abandoned Object Detection", "Camera", true],
    ["2006000C", "Missing Object Detection", "Camera", true], ["2006000E", "Human Detection", "Camera", true],
    ["20060010", "Vehicle Detection", "Camera", true], ["20060012", "Departure Detection", "Camera", true],
    ["20060014", "Wrong Way Detection", "Camera", true], ["20060016", "Loitering Detection", "Camera", true],
    ["20060018", "Shock Detection", "Camera", true], ["2006001A", "2-Wheeled Vehicle Detection", "Camera", true],
    ["20090001", "People Counting", "Camera", true], ["2005", "Connection Interrupted", "Camera", true],
    ["2301", "Recording Space Error", "Recording Space", false], ["2302", "Recording Space Warning", "Recording Space", false],
    ["2303", "Recording Space Restored", "Recording Space", false], ["2304", "Recording Space Full", "Recording Space", false],
    ["2501", "Volume almost full", "System", false], ["2502", "Volume full", "System", false],
    ["2801", "Disk warning", "Hardware", false], ["2802", "Disk error", "Hardware", false],
    ["2803", "Disk lifetime warning", "Hardware", false], ["2804", "Disk lifetime warning", "Hardware", false],
    ["2101", "Report", "Report", false], ["2201", "Misc.", "Misc.", false],
    ["0001", "(Legacy system) Recording failed", "Legacy system", false],
    ["0002", "(Legacy system) HDD warning", "Legacy system", false],
    ["0003", "(Legacy system) IVA detected", "Legacy system", false]
];
var typeChoices = 34;

// A row's type key: its code in lower-case hex without leading zeros.
function typeKey(code) {
    return parseInt(code, 16).toString(16);
}
// The name of a choice in the "Event type" box.
function choiceName(i) {
    if (i === 1)
        return catalogue[1][1] + " (DI)";
    if (catalogue[i][0] === "2006000E")
        return "Area Intrusion";
    return catalogue[i][1];
}
// The catalogue name of a type key ("" when unknown).
function nameOfKey(key) {
    for (var i = 0; i < catalogue.length; ++i)
        if (typeKey(catalogue[i][0]) === key)
            return catalogue[i][1];
    return "";
}

// The three fixed filters of the event lists, in their order: "All" shows
// every event, "System" the server and storage events (connection
// interruptions included), "Surveillance" the camera events.
function builtInFilters() {
    var system = {}, surveillance = {};
    for (var i = 0; i < catalogue.length; ++i) {
        var key = typeKey(catalogue[i][0]);
        var isSystem = !catalogue[i][3] || key === "2005";
        (isSystem ? system : surveillance)[key] = { "all": { "display": true } };
    }
    return [{ filterID: "0", filterName: "All", items: {} },
            { filterID: "1", filterName: "System", items: cleanUp(system) },
            { filterID: "2", filterName: "Surveillance", items: cleanUp(surveillance) }];
}
// The main frame's filter list: the fixed filters, the stored ones (JSON
// texts; unreadable ones are skipped), then the "Add Quick Filter" row while
// fewer than `maxRows` rows exist.
function filterList(stored, maxRows) {
    var list = builtInFilters();
    for (var i = 0; i < stored.length; ++i) {
        var f = null;
        try { f = JSON.parse(stored[i]); } catch (e) { f = null; }
        if (f && typeof f.filterID === "string" && f.filterID !== "")
            list.push({ filterID: f.filterID, filterName: String(f.filterName || ""),
                        items: (f.items && typeof f.items === "object") ? f.items : {} });
    }
    if (list.length < maxRows)
        list.push({ filterID: "addNewQuickFilter", filterName: "Add Quick Filter", items: {} });
    return list;
}
