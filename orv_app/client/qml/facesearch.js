.pragma library
// Rules of the face search screens that need no document: the notice for a
// face search error, the search picture's shape, the relative time choices,
// the page sizes, the merge of consecutive duplicate results and of live
// face cards, the name choice's limits.

// The notice the main window shows for faceSearchErrorNotify; `appName` is
// the data service's application name.
function errorNotice(errorCode, faceNumber, userName, appName) {
    var code = Number(errorCode) >>> 0
    var signedCode = Number(errorCode) | 0
    if (signedCode === -1008 || code === 0x10000003)
        return qsTr("Failed to obtain analysis results. Check your network connection and try again.")
    if (code === 0x10000001)
        return qsTr("Exceeded maximum image size of 10 MB.")
    if (code === 0x10000002 || code === 0x10000004)
        return qsTr("Search failed. Found no matching face or the image file format is not supported.")
    if (code === 0x20000001)
        return qsTr("No response from ORV Face. Check your connection status.")
    if (code === 0x20000002 || code === 0x20000003)
        return qsTr("Found no match in the profile database. Make sure this person is recognized in ORV Face before searching.")
    if (code === 0x20000005)
        return qsTr("More than one face is detected in this photo. Select and upload another photo.")
    if (code === 0x20000006)
        return qsTr("Failed to recognize a human face in the image. Upload another image and try again.")
    if (code === 0x20000007)
        return qsTr("No ORV Face registered with %1. You can check registered AI apps in %2 - Cross.").arg(appName).arg(appName)
    if (faceNumber > 1)
        return qsTr("More than one face is detected in this photo. Select and upload another photo.")
    if (!userName || faceNumber <= 0)
        return qsTr("Failed to recognize a human face in the image. Upload another image and try again.")
    return qsTr("Search failed. An unknown error has occurred.")
}

// A search picture is taken when its longer side is at most twice its shorter.
function imageRatioAccepted(width, height) {
    var w = Number(width), h = Number(height)
    if (!(w > 0) || !(h > 0))
        return false
    return Math.max(w, h) <= 2 * Math.min(w, h)
}

var ratioNotice = "Invalid image ratio. Upload the image with a length/width ratio of 1:1 to 2:1."

// The tab's time choices: label and seconds back from now (0: all time,
// -1: the range the operator enters).
var timeChoices = [
    {label: "All", seconds: 0},
    {label: "Within 1 hour", seconds: 3600},
    {label: "Within %1 hours", count: 4, seconds: 4 * 3600},
    {label: "Within 1 day", seconds: 86400},
    {label: "Within %1 days", count: 7, seconds: 7 * 86400},
    {label: "Within %1 days", count: 30, seconds: 30 * 86400},
    {label: "Specify Time Range", seconds: -1}
]

// The window of a relative choice: ends now, starts the choice's seconds back.
function relativeRange(seconds, nowMs) {
    return {start: nowMs - seconds * 1000, end: nowMs}
}

// Results per page and the default (the maker's KDX devices page smaller).
function pageSizes(isKdx) {
    return isKdx ? {sizes: [20, 30, 40, 50], initial: 20} : {sizes: [30, 50, 80, 100], initial: 50}
}

// The search button waits while five or more names are chosen.
var maxChosenNames = 5
function canSearchWithNames(count) {
    return count < maxChosenNames
}

// The name choice shows between 3 and 10 rows, at most three quarters of
// the window high.
function nameChoiceRows(count, rowHeight, windowHeight) {
    var rows = Math.max(3, Math.min(10, count))
    return Math.max(1, Math.min(rows, Math.floor(windowHeight * 0.75 / rowHeight)))
}

function sameDay(a, b) {
    var x = new Date(a), y = new Date(b)
    return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate()
}

function personOf(r) {
    return r.personId ? "p:" + r.personId : "s:" + r.strangerId
}

// "Merge consecutive duplicate faces": walking the results in order, one
// joins an earlier group at most `gapMs` (15000) away on the same day, of
// the same person (person id, else stranger id), channel and provider; a
// group further away ends the backward search. Groups: {first, count,
// earliest, latest}.
function mergeResults(results, gapMs) {
    var gap = gapMs === undefined ? 15000 : gapMs
    var groups = []
    for (var i = 0; i < results.length; ++i) {
        var r = results[i]
        var joined = false
        for (var g = groups.length - 1; g >= 0; --g) {
            var group = groups[g]
            var near = Math.min(Math.abs(r.time - group.earliest), Math.abs(r.time - group.latest))
            if (near > gap)
                break
            var f = group.first
            if (sameDay(r.time, f.time) && personOf(r) === personOf(f) && r.channel === f.channel &&
                    r.provider === f.provider) {
                group.count += 1
                group.earliest = Math.min(group.earliest, r.time)
                group.latest = Math.max(group.latest, r.time)
                joined = true
                break
            }
        }
        if (!joined)
            groups.push({first: r, count: 1, earliest: r.time, latest: r.time})
    }
    return groups
}

// The live card (cards newest first) a new detection merges into, or -1: the
// first card of the same channel and the same profile id (registered), the
// same stranger id (stranger) or, for a registered card without a name, the
// same tracking number, whose last detection is at most `windowMs` (60000)
// older.
function liveMergeTarget(cards, det, windowMs) {
    var window = windowMs === undefined ? 60000 : windowMs
    for (var i = 0; i < cards.length; ++i) {
        var c = cards[i]
        if (c.channel !== det.channel || det.time - c.lastTime > window || c.registered !== det.registered)
            continue
        if (det.registered) {
            if (c.name ? c.profileId === det.profileId : c.trackId === det.trackId)
                return i
        } else if (c.strangerId === det.strangerId) {
            return i
        }
    }
    return -1
}

// Adds a detection to the live cards (newest first): merged into its card,
// which counts it and moves to the top, else a new card on top; at `maxCards`
// the oldest goes.
function addLiveDetection(cards, det, merge, maxCards) {
    var at = merge ? liveMergeTarget(cards, det) : -1
    if (at >= 0) {
        var card = cards.splice(at, 1)[0]
        card.count += 1
        card.lastTime = det.time
        cards.unshift(card)
        return cards
    }
    cards.unshift({channel: det.channel, registered: det.registered, profileId: det.profileId, name: det.name,
                   strangerId: det.strangerId, trackId: det.trackId, lastTime: det.time, count: 1})
    if (maxCards > 0 && cards.length > maxCards)
        cards.length = maxCards
    return cards
}

// "name (count)" for a merged card.
function cardTitle(card) {
    return card.count > 1 ? card.name + " (" + card.count + ")" : card.name
}
