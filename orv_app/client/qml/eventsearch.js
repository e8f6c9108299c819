.pragma library
// Rules of the event tab and the event panels that need no document: the log
// query's parameters, the count labels and label scale of the timeline, its
// hour buckets, the rule map of event-recording cameras, the events that
// have a picture.

// Events whose cards and rows ask for a thumbnail.
var pictureIds = (function() {
    var out = [0x20010001, 0x20020001, 0x20030001, 0x2006000A, 0x2006000C, 0x2006000E, 0x20060010, 0x20060012,
               0x20060014, 0x20060016, 0x20060018, 0x2006001A, 0x200B0001, 0x200B0002, 0x200A0002, 0x200A0004,
               0x200A0009, 0x24010001, 0x30010001]
    var i
    for (i = 1; i <= 6; ++i)
        out.push(0x20060000 + i)
    for (i = 1; i <= 3; ++i)
        out.push(0x200C0000 + i)
    for (i = 1; i <= 4; ++i)
        out.push(0x20090000 + i)
    for (i = 2; i <= 5; ++i)
        out.push(0x27010000 + i)
    return out
})()

function hasPicture(eventId) {
    return pictureIds.indexOf(Number(eventId) >>> 0) >= 0
}

// Every id of the surveillance rows and every sub-type of the system rows
// ({value} lists), in their order, each once.
function allValues(rows) {
    var out = []
    for (var i = 0; i < rows.length; ++i) {
        var v = String(rows[i].value).split(",")
        for (var j = 0; j < v.length; ++j)
            if (v[j] !== "" && out.indexOf(v[j]) < 0)
                out.push(v[j])
    }
    return out
}

// The checked rows' values, or every row's when none or all are checked.
function checkedValues(rows, checked) {
    var picked = []
    for (var i = 0; i < rows.length; ++i)
        if (checked.indexOf(i) >= 0)
            picked.push(rows[i])
    return allValues(picked.length === 0 || picked.length === rows.length ? rows : picked)
}

// The log query's fields, [key, value] in the order the server expects.
// `q`: dir, start, maxResults, applied, filterOn, keyword, timeChosen,
// startMs, endMs, channels (ids; empty for every camera), eventKey
// ("sub_type" or "event_id"), eventValues, now (ms), timeline (bool).
function logFields(q) {
    var f = [["sort_field", "time"], ["dir", q.dir === "ASC" ? "ASC" : "DESC"], ["start", String(q.start)],
             ["max_results", String(q.maxResults)], ["log_type", "3"]]
    if (q.applied && q.filterOn) {
        if (q.keyword !== "")
            f.push(["content", q.keyword])
        if (q.timeChosen) {
            f.push(["start_time", String(Math.floor(q.startMs))])
            f.push(["end_time", String(Math.floor(q.endMs))])
        }
        if (q.channels.length > 0)
            f.push(["global_channel_id", q.channels.join(",")])
        if (q.eventKey !== "" && q.eventValues.length > 0)
            f.push([q.eventKey, q.eventValues.join(",")])
    } else {
        f.push(["start_time", "0"])
        f.push(["end_time", String(Math.floor(q.now) - 30000)])
    }
    if (q.timeline)
        f.push(["need_timeline", "1"])
    return f
}

// Fields as a query text (or form body): every value encoded as a query
// value, so a keyword cannot add or cut fields.
function fieldText(fields) {
    var parts = []
    for (var i = 0; i < fields.length; ++i)
        parts.push(fields[i][0] + "=" + encodeURIComponent(fields[i][1]))
    return parts.join("&")
}

// A timeline count: up to 9999 as it is, then thousands ("12.3K", "123K"),
// millions from 1000000 ("1.2M"); one decimal below ten times the first
// count shown in that unit, truncated.
function countLabel(n) {
    n = Math.max(0, Math.floor(n))
    var unit, suffix, from
    if (n >= 1000000) {
        unit = 1000000; suffix = "M"; from = 1000000
    } else if (n >= 10000) {
        unit = 1000; suffix = "K"; from = 10000
    } else {
        return String(n)
    }
    if (n < 10 * from)
        return (Math.floor(n / (unit / 10)) / 10).toFixed(1) + suffix
    return String(Math.floor(n / unit)) + suffix
}

// The label scale of a span: "yearMonth" beyond 12 months across years,
// "monthDay" across a month, "dayHour" across a day, else "hour".
function labelScale(firstMs, lastMs) {
    var a = new Date(firstMs), b = new Date(lastMs)
    var months = (b.getFullYear() - a.getFullYear()) * 12 + b.getMonth() - a.getMonth()
    if (a.getFullYear() !== b.getFullYear() && months > 12)
        return "yearMonth"
    if (months > 0)
        return "monthDay"
    if (a.getDate() !== b.getDate())
        return "dayHour"
    return "hour"
}

// The answer's "timeline" ([{"yyyy-MM-dd hh:mm": count}]) as {hourMs,
// count} in the answer's order; keys that do not read as a time and counts
// below 1 are left out. The keys are the server's UTC hours.
function buckets(timeline) {
    var out = []
    if (!Array.isArray(timeline))
        return out
    var re = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})$/
    for (var i = 0; i < timeline.length; ++i) {
        var o = timeline[i]
        if (!o || typeof o !== "object")
            continue
        for (var key in o) {
            var m = re.exec(key)
            var n = Math.floor(Number(o[key]))
            if (!m || !(n > 0))
                continue
            out.push({ hourMs: Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5]), count: n })
        }
    }
    return out
}

// The cameras that record for events, from a rule list: for every active
// rule, each event naming an external event or sources maps to the target
// ids of the rule's RecordControl actions (each once, in order). The
// external event name is prefixed in Center scope by the first 28
// characters of the first target id and "|". Adds to `map` and returns it.
function addRecordRules(map, ruleList, centerScope) {
    if (!Array.isArray(ruleList))
        return map
    for (var r = 0; r < ruleList.length; ++r) {
        var rule = ruleList[r]
        if (!rule || rule.active !== true)
            continue
        var targets = []
        var actions = Array.isArray(rule.action) ? rule.action : []
        for (var a = 0; a < actions.length; ++a) {
            var ap = actions[a] && actions[a].content && actions[a].content.action_profile
            if (!ap || ap.ActionName !== "RecordControl")
                continue
            var ids = idsOf(ap.TargetIds)
            for (var t = 0; t < ids.length; ++t)
                if (targets.indexOf(ids[t]) < 0)
                    targets.push(ids[t])
        }
        if (targets.length === 0)
            continue
        var events = Array.isArray(rule.event) ? rule.event : []
        for (var e = 0; e < events.length; ++e) {
            var ep = events[e] && events[e].content && events[e].content.event_profile
            if (!ep)
                continue
            if (ep.ExternalEventName)
                map[(centerScope ? targets[0].substring(0, 28) + "|" : "") + ep.ExternalEventName] = targets
            var sources = idsOf(ep.SourceIds)
            for (var s = 0; s < sources.length; ++s)
                map[sources[s]] = targets
        }
    }
    return map
}

// The values of an id object ({"id0": "...", ...}), a list or one text.
function idsOf(v) {
    if (!v)
        return []
    if (typeof v === "string")
        return [v]
    var out = []
    if (Array.isArray(v)) {
        for (var i = 0; i < v.length; ++i)
            if (v[i])
                out.push(String(v[i]))
        return out
    }
    for (var k in v)
        if (v[k])
            out.push(String(v[k]))
    return out
}

// The bearer value of a session id: without its "ZOLT_JWS " lead.
function bearer(sid) {
    var s = String(sid || "")
    return "Bearer " + (s.indexOf("ZOLT_JWS ") === 0 ? s.substring(9) : s)
}

// What the screens read of a record, a live event (`id`, `channelID`,
// `timestamp`) or a log record of the server's answer (`event_id`,
// `global_channel_id`, `UTC_time`): {live, eventId, channelID, timeMs,
// level}.
function recordFields(rec) {
    if (!rec)
        return { live: false, eventId: 0, channelID: "", timeMs: 0, level: 0 }
    var live = rec.UTC_time === undefined
    return { live: live, eventId: Number(live ? rec.id : rec.event_id) >>> 0,
             channelID: String(live ? rec.channelID : (rec.global_channel_id || "")),
             timeMs: Number(live ? rec.timestamp : rec.UTC_time), level: Math.floor(Number(rec.level) || 0) }
}

// The level's icon: error (2 and above), warning (1), information.
function levelIcon(level) {
    return level >= 2 ? "\u26d4" : level === 1 ? "\u26a0" : "\u2139"
}
