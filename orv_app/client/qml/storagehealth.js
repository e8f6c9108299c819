.pragma library
// Storage-health warnings of the top panel: which issues the servers report,
// how each is named and fingerprinted, and which of them the warning dialog
// shows given what was already shown and what the operator snoozed today.

// Live events of these classes (event id >> 16, in hexadecimal) change a
// server's storage or disk health.
var healthEventClasses = ["2301", "2304", "2802", "2804"]

function isHealthEvent(eventId) {
    var id = Number(eventId)
    if (!isFinite(id) || id < 0)
        return false
    return healthEventClasses.indexOf(Math.floor(id / 65536).toString(16)) >= 0
}

// Title and detail of one issue ({ type, name, cameraCount }).
function issueTexts(issue, tr) {
    var t = tr || function(s) { return s }
    var count = Number(issue.cameraCount) || 0
    switch (issue.type) {
    case "recording_error":
        return { title: t("Recording Space Error"), detail: t("Recording space status abnormal") }
    case "recording_full":
        return { title: t("Recording Space Full"),
                 detail: count > 0 ? count + " " + t("cameras") + " \u2014 " + t("No space for recording")
                                   : t("No space for recording") }
    case "disk_error":
        return { title: t("Disk Error"), detail: issue.name + ": " + t("Disk health abnormal") }
    case "disk_unplugged":
        return { title: t("Disk Unplugged"), detail: issue.name + ": " + t("Disk has been removed") }
    default:
        return { title: String(issue.type), detail: "" }
    }
}

function groupTitle(server) {
    var text = server.name + " (" + server.address + ")"
    if (server.modelName && server.modelName !== server.name)
        text += " " + server.modelName
    return text
}

// ctx: { multi (Center or multi-server mode), center (Center mode), profileGUID,
//        servers: [{ guid, name, address, modelName, isLogin, isCenter,
//                    hasHealthWarning, onDashboard, issues: [{ type, name, cameraCount }] }] }
// Returns the groups [{ title, issues: [{ fingerprint, title, detail }] }].
function currentIssues(ctx, tr) {
    var groups = []
    var servers = ctx.servers || []
    if (!ctx.multi) {
        var login = servers.filter(function(s) { return s.isLogin })[0]
        if (login) {
            var single = makeGroup(login, function(issue) {
                return [ctx.profileGUID, issue.type, issue.name].join(":")
            }, tr)
            if (single.issues.length > 0)
                groups.push(single)
        }
        return groups
    }
    var ordered = []
    servers.forEach(function(s) { if (s.isLogin && s.isCenter) ordered.push(s) })
    servers.forEach(function(s) {
        if (ordered.indexOf(s) >= 0 || !s.hasHealthWarning)
            return
        if (ctx.center && !s.onDashboard)
            return
        ordered.push(s)
    })
    ordered.forEach(function(s) {
        var g = makeGroup(s, function(issue) {
            return [s.guid, issue.type, issue.name, Number(issue.cameraCount) || 0].join(":")
        }, tr)
        if (g.issues.length === 0 && s.hasHealthWarning)
            g.issues.push({ fingerprint: s.guid + ":sysHealth",
                            title: (tr || function(x) { return x })("Disk or storage issue detected"), detail: "" })
        if (g.issues.length > 0)
            groups.push(g)
    })
    return groups
}

function makeGroup(server, fingerprintOf, tr) {
    var issues = (server.issues || []).map(function(issue) {
        var texts = issueTexts(issue, tr)
        return { fingerprint: fingerprintOf(issue), title: texts.title, detail: texts.detail }
    })
    return { title: groupTitle(server), issues: issues }
}

function dayText(date) {
    var d = date || new Date()
    function two(n) { return (n < 10 ? "0" : "") + n }
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate())
}

// Today's snoozed fingerprints from the stored text; anything else (another
// day, unreadable text) snoozes nothing.
function snoozedToday(text, today) {
    try {
        var s = JSON.parse(text || "{}")
        if (s && s.date === today && Array.isArray(s.items))
            return s.items.map(String)
    } catch (e) {
    }
    return []
}

// groups: currentIssues(); remembered: fingerprints of the previous round.
// Returns { show, groups (to show), remembered (the new set) }.
function decide(groups, remembered, snoozedText, today) {
    var current = []
    groups.forEach(function(g) { g.issues.forEach(function(i) { current.push(i.fingerprint) }) })
    if (current.length === 0)
        return { show: false, groups: [], remembered: [] }
    var snoozed = snoozedToday(snoozedText, today)
    var known = remembered || []
    var fresh = current.some(function(f) { return known.indexOf(f) < 0 && snoozed.indexOf(f) < 0 })
    var shown = []
    if (fresh) {
        groups.forEach(function(g) {
            var issues = g.issues.filter(function(i) { return snoozed.indexOf(i.fingerprint) < 0 })
            if (issues.length > 0)
                shown.push({ title: g.title, issues: issues })
        })
    }
    return { show: fresh && shown.length > 0, groups: shown, remembered: current }
}

// The stored text after "Ignore": today's snoozed items plus every shown one.
function snooze(shownGroups, snoozedText, today) {
    var items = snoozedToday(snoozedText, today)
    shownGroups.forEach(function(g) {
        g.issues.forEach(function(i) { if (items.indexOf(i.fingerprint) < 0) items.push(i.fingerprint) })
    })
    return JSON.stringify({ date: today, items: items })
}
