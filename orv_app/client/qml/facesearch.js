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

// A "yyyy-MM-dd hh:mm" text of the specified range as local milliseconds,
// the minute's start or (`endOfMinute`) its last millisecond; NaN for text
// that is no such time.
function parseRangeText(text, endOfMinute) {
    var m = /^(\d{4})-(\d{1,2})-(\d{1,2})\s+(\d{1,2}):(\d{2})$/.exec(String(text).trim())
    if (!m)
        return NaN
    var d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]))
    if (d.getFullYear() !== Number(m[1]) || d.getMonth() !== Number(m[2]) - 1 || d.getDate() !== Number(m[3])
            || d.getHours() !== Number(m[4]) || d.getMinutes() !== Number(m[5]))
        return NaN
    return d.getTime() + (endOfMinute ? 59999 : 0)
}

// The age choices as [start, end] years: all, child, adolescent, young
// adult, middle age, elder.
var ageRanges = [[0, 999], [0, 12], [13, 19], [20, 45], [46, 64], [65, 999]]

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
        // The newest picture and score stand for the card.
        if (det.resultId !== undefined)
            card.resultId = det.resultId
        if (det.score !== undefined)
            card.score = det.score
        cards.unshift(card)
        return cards
    }
    var fresh = Object.assign({}, det, {lastTime: det.time, count: 1})
    cards.unshift(fresh)
    if (maxCards > 0 && cards.length > maxCards)
        cards.length = maxCards
    return cards
}

// "name (count)" for a merged card.
function cardTitle(card) {
    return card.count > 1 ? card.name + " (" + card.count + ")" : card.name
}

// ---- the face tab's server choice ----
// The servers a face search can ask in a multi-server session: every Pro,
// Vodiz and Surveillance server (plain or centralized), as "name (ip)";
// `available` false for one that is not available or whose client
// connection is down (2).
function serverChoices(autonomies) {
    var out = []
    var list = autonomies || []
    for (var i = 0; i < list.length; ++i) {
        var a = list[i]
        if (!a || a.type === undefined || a.type < 0 || a.type > 5)
            continue
        out.push({id: String(a.guid), text: (a.name || a.serverName || "") + " (" + a.ip + ")",
                  available: a.available !== false && a.clientConnectStatus !== 2})
    }
    return out
}
// The chosen server kept while it is listed, else the first available one,
// else "" (shown as "None").
function pickServer(choices, current) {
    var i
    for (i = 0; i < choices.length; ++i)
        if (choices[i].id === current)
            return current
    for (i = 0; i < choices.length; ++i)
        if (choices[i].available)
            return choices[i].id
    return ""
}
// Timeline mode: a server that offers the hourly counts and is no Pro
// server (plain or centralized).
function timelineSupported(type, capable) {
    return capable === true && type !== 0 && type !== 1
}

// ---- timeline mode ----
// One hour of the timeline reply's counts: its key "yyyy-MM-dd hh:mm" read
// as local time.
function hourStartMs(key) {
    var m = /^(\d{4})-(\d{1,2})-(\d{1,2})\s+(\d{1,2}):(\d{2})/.exec(String(key))
    if (!m)
        return NaN
    return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5])).getTime()
}
// The hours of a timeline reply ([{key: count}]) in the search's order, each
// with one slot per result (null: pending). Null for a reply that cannot be
// read.
function timelineHours(timeline, newestFirst) {
    if (!Array.isArray(timeline))
        return null
    var hours = []
    for (var i = 0; i < timeline.length; ++i) {
        var entry = timeline[i]
        if (!entry || typeof entry !== "object")
            return null
        for (var key in entry) {
            var start = hourStartMs(key)
            var count = Math.max(0, Math.floor(Number(entry[key]) || 0))
            if (isNaN(start))
                return null
            var slots = []
            for (var s = 0; s < count; ++s)
                slots.push(null)
            hours.push({key: key, startMs: start, count: count, slots: slots})
        }
    }
    hours.sort(function(a, b) { return newestFirst ? b.startMs - a.startMs : a.startMs - b.startMs })
    return hours
}
// Fills slots from `items` in the search's order, starting at slot `from`
// of hour `hourIndex`; items past the hour's slots go to the next hours when
// `spill` (the first answer), else they are dropped. Returns how many filled.
function fillSlots(hours, hourIndex, from, items, spill) {
    var filled = 0
    var h = hourIndex, s = from
    for (var i = 0; i < items.length && h < hours.length; ++i) {
        while (h < hours.length && s >= hours[h].slots.length) {
            if (!spill)
                return filled
            ++h
            s = 0
        }
        if (h >= hours.length)
            break
        hours[h].slots[s] = items[i]
        ++filled
        ++s
    }
    return filled
}
// The next fetch of pending slots: the first hour (in the search's order,
// so the latest for newest first) with a pending slot, from its first
// pending index over the span of pending indexes, at most `maxLimit` (100).
// Null when nothing is pending.
function nextPendingFetch(hours, maxLimit) {
    var cap = maxLimit === undefined ? 100 : maxLimit
    for (var h = 0; h < hours.length; ++h) {
        var slots = hours[h].slots
        var first = -1, last = -1
        for (var s = 0; s < slots.length; ++s) {
            if (slots[s] === null) {
                if (first < 0)
                    first = s
                last = s
            }
        }
        if (first >= 0)
            return {hour: h, startMs: hours[h].startMs, start: first, limit: Math.min(cap, last - first + 1)}
    }
    return null
}
function pendingCount(hours) {
    var n = 0
    for (var h = 0; h < hours.length; ++h)
        for (var s = 0; s < hours[h].slots.length; ++s)
            if (hours[h].slots[s] === null)
                ++n
    return n
}
// The label level of the timeline rows: "yearMonth" when the results span
// more than 12 months across years, "monthDay" across months, "dayHour"
// across days, else "hour".
function timelineLabelLevel(firstMs, lastMs) {
    var a = new Date(Math.min(firstMs, lastMs)), b = new Date(Math.max(firstMs, lastMs))
    var months = (b.getFullYear() - a.getFullYear()) * 12 + b.getMonth() - a.getMonth()
    if (a.getFullYear() !== b.getFullYear() && months > 12)
        return "yearMonth"
    if (a.getFullYear() !== b.getFullYear() || a.getMonth() !== b.getMonth())
        return "monthDay"
    if (a.getDate() !== b.getDate())
        return "dayHour"
    return "hour"
}
// The timeline's rows: one per year, month, day and hour (the levels below
// the label level collapse into their hour rows), each hour row with its
// slots; a slot's time is the hour start plus its index.
function timelineRows(hours) {
    var rows = []
    var year = -1, month = -1, day = -1
    for (var h = 0; h < hours.length; ++h) {
        var d = new Date(hours[h].startMs)
        if (d.getFullYear() !== year) {
            year = d.getFullYear(); month = -1
            rows.push({level: "year", startMs: hours[h].startMs})
        }
        if (d.getMonth() !== month) {
            month = d.getMonth(); day = -1
            rows.push({level: "month", startMs: hours[h].startMs})
        }
        if (d.getDate() !== day) {
            day = d.getDate()
            rows.push({level: "day", startMs: hours[h].startMs})
        }
        var slots = []
        for (var s = 0; s < hours[h].slots.length; ++s)
            slots.push({time: hours[h].startMs + s, result: hours[h].slots[s]})
        rows.push({level: "hour", startMs: hours[h].startMs, slots: slots})
    }
    return rows
}

// ---- results ----
// A result of the server's list in the form the merge reads.
function mergeKey(r) {
    return {time: Number(r.date !== undefined ? r.date : Number(r.timestamp) * 1000), personId: r.person_id || "",
            strangerId: r.stranger_id || "", channel: r.channel_sid || "", provider: r.provider_id || "", result: r}
}
// The saved picture of a result: host, "_Ch", the camera's number (index
// plus 1), "_", its name, "_", the date in the user's format with slashes
// and full stops as hyphens, "_hh-mm-ss", ".jpg". `dateText(ms, format)`
// formats a date.
function previewFileName(host, channelIndex, channelName, timeMs, dateFormat, dateText) {
    var date = dateText(timeMs, dateFormat).replace(/[\/.]/g, "-")
    return host + "_Ch" + (channelIndex + 1) + "_" + channelName + "_" + date + "_" + dateText(timeMs, "hh-mm-ss")
           + ".jpg"
}
// The result menu's entries (keys) for a result: `ctx` says kdx,
// exportRight, playbackTabs/maxPlaybackTabs, popupViews/maxPopupViews
// (10) and channelRight (the channel management right).
function resultMenuKeys(result, ctx) {
    var out = ["save"]
    if (!ctx.kdx)
        out.push("copyImage")
    out.push("timestamp")
    if (ctx.exportRight)
        out.push("export")
    if (ctx.playbackTabs < ctx.maxPlaybackTabs)
        out.push("playback")
    if (ctx.popupViews < (ctx.maxPopupViews === undefined ? 10 : ctx.maxPopupViews))
        out.push("popup")
    var registered = !!(result && (result.person_id || result.person_key))
    if (registered)
        out.push("profile")
    else if (ctx.channelRight) {
        out.push("createProfile")
        out.push("addToProfile")
    }
    return out
}
// The face-profile host's parameters for a profile entry ("profile",
// "createProfile" or "addToProfile") of a face `face` {profileId, name,
// resultId, strangerId} seen by the face service `service`.
function profileParams(key, service, face, canManage) {
    if (key === "profile")
        return {aiService: service, profileId: String(face.profileId || ""), isEdit: true, canManage: canManage,
                name: String(face.name || "")}
    return {aiService: service, detection: {resultId: String(face.resultId || ""), strangerId: String(face.strangerId || "")},
            isEdit: false, canManage: canManage}
}
// The profile entries of a live face: "Profile" for a registered one,
// "Create Profile" and "Add to profile" for a stranger with the channel
// management right.
function liveProfileKeys(entry, channelRight) {
    if (entry.registered)
        return entry.profileId ? ["profile"] : []
    return channelRight ? ["createProfile", "addToProfile"] : []
}

// The windows a result opens (ms): the export 180 s before to 120 s after
// the detection, playback and pop-up view from 5 s before.
function exportWindow(timeMs) {
    return {start: timeMs - 180000, end: timeMs + 120000}
}
function playbackStart(timeMs) {
    return timeMs - 5000
}

// ---- the face panel ----
// A live detection of the data service's face signal as a card reads it;
// the tube's JSON gives the tracking number, age, gender and mask.
function liveDetection(subject, channelID, isRegistered, profileID, name, key, resultID, score, time, json) {
    var tube = {}
    try { tube = JSON.parse(json) || {} } catch (e) { tube = {} }
    return {subject: subject, channel: channelID, registered: isRegistered === true,
            profileId: isRegistered ? profileID : "", strangerId: isRegistered ? "" : profileID, name: name || "",
            key: key || "", resultId: resultID, score: Number(score), time: Number(time),
            trackId: tube.trackId !== undefined ? tube.trackId : tube.objectId,
            age: tube.age !== undefined ? Number(tube.age) : -1, gender: tube.gender || "", mask: tube.mask}
}
// Whether a card passes the panel's filters: {registered, unregistered,
// ageFrom, ageTo, gender ("" any), mask ("" any, "mask", "noMask")}.
function liveCardShown(card, f) {
    if (!f)
        return true
    if (card.registered ? f.registered === false : f.unregistered === false)
        return false
    if (card.age >= 0 && ((f.ageFrom !== undefined && card.age < f.ageFrom)
                          || (f.ageTo !== undefined && card.age > f.ageTo)))
        return false
    if (f.gender && card.gender && card.gender !== f.gender)
        return false
    if (f.mask === "mask" && card.mask !== true && card.mask !== "mask")
        return false
    if (f.mask === "noMask" && (card.mask === true || card.mask === "mask"))
        return false
    return true
}
// The time of a card: "Just now" under a minute, minutes under an hour,
// hours the same day, "Yesterday" and the time, else the date. `texts`
// holds the translated forms, `format(ms, f)` formats.
function liveTimeText(ms, nowMs, texts, format) {
    var age = nowMs - ms
    if (age < 60000)
        return texts.justNow
    if (age < 3600000)
        return texts.mins.arg(Math.floor(age / 60000))
    if (sameDay(ms, nowMs))
        return texts.hrs.arg(Math.floor(age / 3600000))
    var y = new Date(nowMs)
    y.setDate(y.getDate() - 1)
    if (sameDay(ms, y.getTime()))
        return texts.yesterday.arg(format(ms, "hh:mm"))
    return format(ms, texts.dateFormat)
}
// The profile list command of a face service: `page` from 1, "DESC" newest
// update first; a filter text (URL-encoded) with its field; only profiles
// without a photo on request.
function profilesCommand(limit, page, direction, filter, field, withoutPhoto, groupId) {
    var head = groupId ? "/face/groups/" + groupId + "?from=non_mobile" : "/face/profiles?from=non_mobile"
    var cmd = head + "&limit=" + limit + "&page=" + page + "&sort_field=update_time&direction=" + direction
    if (filter)
        cmd += "&filter=" + encodeURIComponent(filter) + "&filter_field=" + field
    if (withoutPhoto)
        cmd += "&without_valid_photo=true"
    return cmd
}
// The body of an AI command.
function aiCommand(cmd, subject) {
    return {cmd: cmd, subject_name: subject, method: "GET", body: {}}
}

// The picture of a live result: "<result id>.jpg" in the subject's folder
// of the face cache.
function facePictureUrl(cacheDir, subject, resultId) {
    return "file://" + cacheDir + "/face/" + subject + "/" + resultId + ".jpg"
}

// ---- the live face bar under a video cell ----
// How many entries the bar holds: its width times the cell's scale over the
// aspect ratio over 100, rounded.
function faceBarCapacity(width, scale, aspect) {
    return Math.max(0, Math.round(width * scale / aspect / 100))
}
// A start event: the entry of the same registered profile id or the same
// tracking number is updated and moved to the end, else one is appended;
// past `capacity` the oldest go.
function faceBarStart(entries, det, capacity) {
    for (var i = 0; i < entries.length; ++i) {
        var e = entries[i]
        if ((det.registered && e.registered && e.profileId === det.profileId && det.profileId !== "")
                || (det.trackId !== undefined && e.trackId === det.trackId)) {
            entries.splice(i, 1)
            break
        }
    }
    entries.push(Object.assign({}, det, {seen: det.time}))
    while (capacity >= 0 && entries.length > capacity)
        entries.shift()
    return entries
}
// An end event removes the entry of that profile id.
function faceBarEnd(entries, profileId) {
    return entries.filter(function(e) { return e.profileId !== profileId || profileId === "" })
}
// Entries not seen for more than `ageMs` (60000) go.
function faceBarSweep(entries, nowMs, ageMs) {
    var limit = ageMs === undefined ? 60000 : ageMs
    return entries.filter(function(e) { return nowMs - e.seen <= limit })
}

// ---- the information panel ----
// A server time in seconds or milliseconds as milliseconds.
function epochMs(t) {
    var n = Number(t)
    if (!(n > 0))
        return 0
    return n < 1e12 ? n * 1000 : n
}
// A profile's detections from its info answer: the count and the earliest
// first and latest last detection over its tasks; null for an answer that
// holds neither a count nor tasks.
function profileDetections(answer) {
    if (!answer || typeof answer !== "object")
        return null
    var count = answer.count !== undefined ? answer.count : answer.detected_count
    var tasks = Array.isArray(answer.tasks) ? answer.tasks : null
    if (count === undefined && !tasks)
        return null
    var first = 0, last = 0
    for (var i = 0; tasks && i < tasks.length; ++i) {
        var f = epochMs(tasks[i].first !== undefined ? tasks[i].first : tasks[i].first_detected)
        var l = epochMs(tasks[i].last !== undefined ? tasks[i].last : tasks[i].last_detected)
        if (f > 0 && (first === 0 || f < first))
            first = f
        if (l > last)
            last = l
    }
    return {count: Math.max(0, Math.floor(Number(count) || 0)), first: first, last: last}
}

// ---- requests of the screens ----
// Posts the JSON `body` to `target` (a URL the data service `ds` built),
// with the send and receive lines in its network log (of server `logId`)
// under `path`;
// `done(ok, answer, status)` with the parsed answer (ok: HTTP 200 and a JSON
// object). Returns the request, which the caller may abort.
function postJson(ds, logId, target, path, body, done) {
    var text = JSON.stringify(body)
    var xhr = new XMLHttpRequest()
    ds.writeNetworkLog(logId, "[SEND] POST " + ds.maskUrlSecrets(target) + " " + text)
    xhr.onreadystatechange = function() {
        if (xhr.readyState !== XMLHttpRequest.DONE)
            return
        ds.writeNetworkLog(logId, "[RECV] " + path + " " + xhr.status + " " + xhr.responseText)
        var answer = null
        try { answer = JSON.parse(xhr.responseText) } catch (e) { answer = null }
        done(xhr.status === 200 && answer !== null && typeof answer === "object", answer, xhr.status)
    }
    xhr.open("POST", target)
    xhr.setRequestHeader("Content-Type", "application/json;charset=UTF-8")
    xhr.send(text)
    return xhr
}
