.pragma library

// Rules of the people-counting panel that need no screen: the application
// and counter lists, the report periods and units, the drill-down spans and
// the report command. Dates are local calendar days (Date at midnight).

var APP_TYPES = ["PeopleCounting", "CrossLineCounting", "AreaDensity", "AreaStay"]
// The five units of the filter and what they send; a row of a unit expands
// at the next finer scale.
var SCALES = ["day", "week", "month", "quarter", "year"]
var FINER = ["hour", "day", "week", "month", "quarter"]
var KIND_OF_FUNCTION = { CrossLine: "crossline", AreaDensity: "areadensity", AreaStay: "areastay" }
var FIELDS = {
    crossline: ["date_time", "inbound", "outbound", "summary"],
    areadensity: ["date_time", "avg", "count"],
    areastay: ["date_time", "total_object", "avg_dwell_time", "short_pass_count", "short_stay_count", "long_stay_count"]
}
var DAY_MS = 86400000

// "None", then one entry per people service of a counting type; equal
// labels once. `services`: the data service's people services.
function appEntries(services, noneLabel) {
    var out = [{ label: noneLabel, subject: "", channelID: "", taskID: "", type: "" }]
    var seen = {}
    for (var i = 0; services && i < services.length; ++i) {
        var s = services[i]
        if (!s || APP_TYPES.indexOf(s.type) < 0)
            continue
        var d = s.data || {}
        var name = d.app_display_name || d.ai_service_name || s.subj_name
        var label = name + " (" + (d.hardware_info || "") + "@" + (d.address || "") + ")"
        if (seen[label])
            continue
        seen[label] = true
        out.push({ label: label, subject: s.subj_name, channelID: s.channel_guid,
                   taskID: d.optional_identifier || "", type: s.type })
    }
    return out
}

// The counters of a task-list reply: line counters by setting id (one entry
// per id, its tasks gathered), density and area-stay areas by task id.
// `known(channelID)` tells the cameras the client knows; `words` the
// translated kind words {crossline, areadensity, areastay}.
function counterEntries(tasks, known, words) {
    var out = []
    var bySetting = {}
    for (var i = 0; tasks && i < tasks.length; ++i) {
        var t = tasks[i]
        if (!t || !t.function || !KIND_OF_FUNCTION[t.function])
            continue
        var ch = t.source ? t.source.channel_id : ""
        if (!known(ch))
            continue
        var kind = KIND_OF_FUNCTION[t.function]
        if (kind !== "crossline") {
            out.push({ id: String(t.task_id), name: t.name || "", kind: kind, parents: [String(t.task_id)],
                       channelID: ch, label: (t.name || "") + " (%1)".arg(words[kind]) })
            continue
        }
        var zones = t.zones || []
        for (var z = 0; z < zones.length; ++z) {
            var counters = zones[z].rtt_settings || []
            for (var c = 0; c < counters.length; ++c) {
                var id = String(counters[c].setting_id)
                var entry = bySetting[id]
                if (!entry) {
                    entry = { id: id, name: counters[c].name || "", kind: kind, parents: [], channelID: ch,
                              label: (counters[c].name || "") + " (%1)".arg(words[kind]) }
                    bySetting[id] = entry
                    out.push(entry)
                }
                if (entry.parents.indexOf(String(t.task_id)) < 0)
                    entry.parents.push(String(t.task_id))
            }
        }
    }
    return out
}

// The entry to select for a task id: by its own id, else the counter whose
// tasks include it, else the first.
function selectIndex(entries, taskID) {
    if (!entries || entries.length === 0)
        return -1
    for (var i = 0; i < entries.length; ++i)
        if (entries[i].id === taskID)
            return i
    for (var j = 0; j < entries.length; ++j)
        if (entries[j].parents.indexOf(taskID) >= 0)
            return j
    return 0
}

function dayOf(date) {
    return new Date(date.getFullYear(), date.getMonth(), date.getDate())
}
function addDays(day, n) {
    return new Date(day.getFullYear(), day.getMonth(), day.getDate() + n)
}
function lastDayOfMonth(day) {
    return new Date(day.getFullYear(), day.getMonth() + 1, 0)
}
function minDay(a, b) { return a.getTime() <= b.getTime() ? a : b }
function sameDay(a, b) { return dayOf(a).getTime() === dayOf(b).getTime() }

// The filter's days: choice 0 "Today", 1 "Within three days" (two days back
// until now), 2 "Specified time" (`from`, `to`, kept in order).
function period(choice, now, from, to) {
    var today = dayOf(now)
    if (choice === 0)
        return { start: today, end: today }
    if (choice === 1)
        return { start: addDays(today, -2), end: today }
    var s = dayOf(from), e = dayOf(to)
    return s.getTime() > e.getTime() ? { start: e, end: e } : { start: s, end: e }
}
// A changed field of the specified period: a start after the end is pulled
// back to the end, an end before the start to the start.
function clampStart(start, end) { return dayOf(start).getTime() > dayOf(end).getTime() ? dayOf(end) : dayOf(start) }
function clampEnd(start, end) { return dayOf(end).getTime() < dayOf(start).getTime() ? dayOf(start) : dayOf(end) }

// Whole days of a period, both ends counted.
function wholeDays(start, end) {
    return Math.round((dayOf(end).getTime() - dayOf(start).getTime()) / DAY_MS) + 1
}
// The unit indexes offered for a period of `days` days.
function unitsFor(days) {
    var out = [0]
    if (days > 7)
        out.push(1)
    if (days > 30)
        out.push(2, 3, 4)
    return out
}
// The unit after the period changed to `days` days.
function unitAfterChange(days, current) {
    if (days > 365)
        return 3
    if (days > 30)
        return 2
    return unitsFor(days).indexOf(current) >= 0 ? current : 0
}

// "scale=…&start_year=…" for a span of days.
function reportQuery(scale, start, end) {
    return "scale=%1&start_year=%2&start_month=%3&start_day=%4&end_year=%5&end_month=%6&end_day=%7"
        .arg(scale).arg(start.getFullYear()).arg(start.getMonth() + 1).arg(start.getDate())
        .arg(end.getFullYear()).arg(end.getMonth() + 1).arg(end.getDate())
}
// The report command; the counter id is one path segment. Joined, not
// filled in with arg(): an encoded id's "%2F" would read as a placeholder.
function reportCommand(kind, id, query) {
    return "/v2/reports/" + kind + "/" + encodeURIComponent(id) + "/counts?from=non_mobile&" + query
}

// The span a row of unit `unit` starting on `rowDay` expands into:
// {scale, start, end, sigma}; `filterEnd` is the filter's last day.
function expandSpan(unit, rowDay, filterEnd) {
    var d = dayOf(rowDay)
    var end
    switch (unit) {
    case 0:
        return { scale: "hour", start: d, end: d, sigma: true }
    case 1:
        // To the next Saturday (a Saturday runs to the Saturday after).
        var ahead = (6 - d.getDay() + 7) % 7
        end = addDays(d, ahead === 0 ? 7 : ahead)
        end = minDay(minDay(end, lastDayOfMonth(d)), dayOf(filterEnd))
        return { scale: "day", start: d, end: end, sigma: false }
    case 2:
        return { scale: "week", start: d, end: lastDayOfMonth(d), sigma: false }
    case 3:
        end = new Date(d.getFullYear(), d.getMonth() + 2, 1)
        end = minDay(minDay(end, new Date(d.getFullYear(), 11, 31)), dayOf(filterEnd))
        return { scale: "month", start: d, end: end, sigma: false }
    default:
        return { scale: "quarter", start: d, end: new Date(d.getFullYear(), 11, 31), sigma: false }
    }
}

// A row's `date_time` ("YYYY-MM-DD[ HH:MM[:SS]]", or a number of seconds or
// milliseconds since the epoch) as a local time; null when unreadable.
function parseDateTime(v) {
    if (typeof v === "number")
        return new Date(v < 1e11 ? v * 1000 : v)
    var m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?/.exec(String(v || ""))
    if (!m)
        return null
    return new Date(+m[1], +m[2] - 1, +m[3], +(m[4] || 0), +(m[5] || 0), +(m[6] || 0))
}

// The table rows of a reply's items, each {time, values: [...]} by the kind's fields.
function rowsOf(kind, items) {
    var fields = FIELDS[kind] || []
    var out = []
    for (var i = 0; items && i < items.length; ++i) {
        var values = []
        for (var f = 1; f < fields.length; ++f)
            values.push(items[i][fields[f]])
        out.push({ time: parseDateTime(items[i].date_time), text: String(items[i].date_time), values: values })
    }
    return out
}
