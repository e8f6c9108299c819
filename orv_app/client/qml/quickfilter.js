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
