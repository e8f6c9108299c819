// Rules of the people search screen (HumanSearchTab.qml) and its filter
// dialog: the attribute groups, the rows as the job set hands them over, their
// orders, the messages by error code, the period and the button rule.
// Imported per document; pure functions only.

// The filter dialog's groups in the order their values are sent; each
// offers "All" and at most one of its values is sent.
var colours = ["Black", "Blue", "Brown", "Green", "Grey", "Orange", "Pink", "Purple", "Red", "White", "Yellow"]
var attributeGroups = [
    { key: "gender", values: ["male", "female"] },
    { key: "age", values: ["ageLess15", "ageLess30", "ageLess45", "ageLess60", "ageLarger60"] },
    { key: "upperClothing", values: ["tshirt", "vneck", "suits", "sweater"] },
    { key: "sleeve", values: ["longSleeves", "shortSleeves", "noSleeves"] },
    { key: "upperColor", values: colours.map(function (c) { return "upper" + c }) },
    { key: "upperPattern", values: ["upperLogo", "upperPlaid", "upperThinStripes", "upperThickStripes"] },
    { key: "lowerClothing", values: ["trousers", "shorts", "jeans", "capri", "longSkirt", "shortSkirt"] },
    { key: "lowerColor", values: colours.map(function (c) { return "lower" + c }) },
    { key: "lowerPattern", values: ["lowerPlaid", "lowerStripes"] },
    { key: "hairStyle", values: ["hairLong", "hairShort", "hairBald"] },
    { key: "hairColor", values: ["hairBlack", "hairBrown", "hairGrey", "hairWhite", "hairYellow"] },
    { key: "hat", values: ["hat"] },
    { key: "bag", values: ["bag"] },
    { key: "shoes", values: ["sandals", "shoes", "boots"] }]

// The age values as the dialog shows them.
var ageTexts = { ageLess15: "<15", ageLess30: "15-30", ageLess45: "30-45", ageLess60: "45-60", ageLarger60: ">60" }

// `chosen`: group key -> value ("" or absent: "All"). The values sent, in
// group order, one per group; a value that is not the group's is left out.
function attributesOf(chosen) {
    var out = []
    for (var i = 0; i < attributeGroups.length; ++i) {
        var v = chosen ? chosen[attributeGroups[i].key] : undefined
        if (v && attributeGroups[i].values.indexOf(v) >= 0)
            out.push(v)
    }
    return out
}

function clamp01(v) {
    var n = Number(v)
    return isNaN(n) ? 0 : Math.max(0, Math.min(1, n))
}

// One result row as the screen keeps it, from a row of the job set or of a
// search by image ("channel_id", "timestamp" in ms, "similarity",
// "confidence", "position", "object_id", "frame_id" or "id", "thumb_path",
// "last_detected_ts"); `subject` is the service that found it. The position
// is clamped to 0..1 and kept only when it has a size and the row names its
// object.
function rowOf(raw, subject) {
    var p = raw.position || {}
    var pos = { x: clamp01(p.x), y: clamp01(p.y), w: clamp01(p.w), h: clamp01(p.h) }
    var hasBox = pos.w > 0 && pos.h > 0 && raw.object_id !== undefined && raw.object_id !== null && raw.object_id !== ""
    var number = function (v) { return v === undefined || v === null || v === "" || isNaN(Number(v)) ? -1 : Number(v) }
    var id = raw.frame_id !== undefined && raw.frame_id !== null ? raw.frame_id : raw.id
    return {
        subject: subject || "",
        channelID: raw.channel_id !== undefined && raw.channel_id !== null ? String(raw.channel_id) : "",
        detected_timestamp: Number(raw.timestamp) || 0,
        score: number(raw.similarity),
        confidence: number(raw.confidence),
        position: hasBox ? pos : { x: 0, y: 0, w: 0, h: 0 },
        hasBox: hasBox,
        result_id: id !== undefined && id !== null ? String(id) : "",
        result_path: raw.thumb_path || "",
        last_detected_ts: Number(raw.last_detected_ts) || 0
    }
}

// Sort modes: 0 relevance (confidence when every row has one, else score;
// highest first, ties newest first), 1 newest first, 2 oldest first.
function sortRows(rows, mode) {
    var out = rows.slice()
    if (mode === 1) {
        out.sort(function (a, b) { return b.detected_timestamp - a.detected_timestamp })
    } else if (mode === 2) {
        out.sort(function (a, b) { return a.detected_timestamp - b.detected_timestamp })
    } else {
        var byConfidence = out.length > 0 && out.every(function (r) { return r.confidence >= 0 })
        out.sort(function (a, b) {
            var d = byConfidence ? b.confidence - a.confidence : b.score - a.score
            return d !== 0 ? d : b.detected_timestamp - a.detected_timestamp
        })
    }
    return out
}

function hex(code) {
    return (Number(code) >>> 0).toString(16).toUpperCase()
}

// The text of the empty result area; `tr` translates.
function emptyMessage(applied, hadError, code, searchType, tr) {
    if (!applied)
        return tr("Input caption text or select filter conditions to search.")
    if (!hadError)
        return tr("No result.")
    var c = Number(code) >>> 0
    if (c === 0xC0040C21)
        return tr("The deep search service is temporarily unavailable. Please try again later.")
    if (c === 0xC0040C20 && searchType === "captions")
        return tr("This server does not support captioning search.")
    return tr("A remote server error has occurred.") + " (0x%1)".arg(hex(c))
}

// The time choices: seconds back from now; 0 "All", -1 a specified range.
var periods = [0, 1800, 3600, 14400, 43200, 86400, 604800, 2592000, -1]
function periodText(value, tr) {
    if (value === 0)
        return tr("All")
    if (value === -1)
        return tr("Specify Time Range")
    if (value === 3600)
        return tr("Within 1 hour")
    if (value === 86400)
        return tr("Within 1 day")
    if (value % 86400 === 0)
        return tr("Within %1 days").arg(value / 86400)
    if (value % 3600 === 0)
        return tr("Within %1 hours").arg(value / 3600)
    return tr("Within %1 minutes").arg(value / 60)
}

// {start, end} in ms for a period, or null without a time limit. The
// specified range is of minutes, its end at :59.
function timeRange(period, nowMs, fromMs, toMs) {
    if (period > 0)
        return { start: nowMs - period * 1000, end: nowMs }
    if (period === -1) {
        var f = new Date(fromMs)
        f.setSeconds(0, 0)
        var t = new Date(toMs)
        t.setSeconds(59, 0)
        return { start: f.getTime(), end: t.getTime() }
    }
    return null
}

// The server types the server list offers: ORVPro (0) to
// ORVSurveillanceCentralized (5).
function serverListed(type) {
    return type >= 0 && type <= 5
}

// The search button: a supported service, a server chosen where the list is
// shown, a range that does not end before it starts, and no search still
// loading that started less than 5 s ago.
function searchEnabled(s) {
    if (!s.supported || (s.multiServer && !s.serverChosen))
        return false
    if (s.period === -1 && s.toMs < s.fromMs)
        return false
    return !(s.loading && s.nowMs - s.startedMs < 5000)
}

// The provider of a subject: its third dot-separated part, else the whole.
function providerOf(subject) {
    var parts = String(subject).split(".")
    return parts.length >= 3 ? parts[2] : String(subject)
}

// Cameras [{channelID, subject}] grouped by provider into targets
// [{subject, channelIDs}], first seen first.
function targetsOf(cameras) {
    var out = []
    var at = {}
    for (var i = 0; i < cameras.length; ++i) {
        var p = providerOf(cameras[i].subject)
        if (at[p] === undefined) {
            at[p] = out.length
            out.push({ subject: cameras[i].subject, channelIDs: [] })
        }
        out[at[p]].channelIDs.push(cameras[i].channelID)
    }
    return out
}

// The body of a search.
function bodyOf(range, question, questionEn, attributes) {
    var body = { limit: 2000 }
    if (range) {
        body.start_time = range.start
        body.end_time = range.end
    }
    if (question !== "") {
        body.question = question
        body.question_en = questionEn
    } else {
        body.attributes = attributes
    }
    return body
}

// ---- service, cameras and thumbnails ----

// The AI service types whose cameras a search covers when none is chosen.
var searchedTypes = ["HumanDetection", "AreaIntrusion", "CrossLineCounting", "PeopleCounting", "AreaDensity"]

// A people-search service answers searches when it does conditions or
// semantics and has results.
function searches(service) {
    return !!service && (service.humanSearchCondition === true || service.humanSearchSemantics === true)
           && service.humanSearchHasResult === true
}

// The subject a camera is searched under, of its AI services (a list of
// {type, subject, enabled}): the first enabled AreaIntrusion, then
// CrossLineCounting, else the first searched type; "" for none.
function subjectOfCamera(services) {
    var first = ""
    for (var pass = 0; pass < 2; ++pass) {
        var wanted = pass === 0 ? "AreaIntrusion" : "CrossLineCounting"
        for (var i = 0; i < services.length; ++i) {
            var s = services[i]
            if (s && s.type === wanted && s.enabled === true)
                return s.subject
        }
    }
    for (var j = 0; j < services.length; ++j) {
        if (services[j] && searchedTypes.indexOf(services[j].type) >= 0) {
            first = services[j].subject
            break
        }
    }
    return first
}

// The thumbnail address of a result relative to its server: the AI command
// form where the server fetches result pictures by address (`byUrl`), else
// the deep-search results path. Joined, not filled in with arg(): an
// encoded id holds "%2"-like escapes.
function thumbnailArg(row, searchType) {
    return "act=get_result_image&sub_name=" + encodeURIComponent(row.subject) + "&get_img_url=/deepsearch/results/"
        + encodeURIComponent(row.result_id) + "?&type=" + searchType + "&object_type=frame"
}
function thumbnailPath(row, searchType, sid) {
    return "/zavuzora/apis/v2/deepsearch/results/" + encodeURIComponent(row.result_id) + "?type=" + searchType
        + "&sid=" + encodeURIComponent(sid) + "&object_type=frame&from=non_mobile"
}

// ---- the waiting view ----

function thinkingText(dots, tr) {
    return tr("Thinking") + ".".repeat(Math.max(1, Math.min(3, dots)))
}
function waitingHint(elapsedMs, tr) {
    if (elapsedMs >= 60000)
        return tr("Almost there, please wait a little longer.")
    if (elapsedMs >= 30000)
        return tr("This may take a while.")
    return ""
}
