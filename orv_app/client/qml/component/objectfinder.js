.pragma library

// The object finder dialog's rules, kept out of the document so they can be
// checked as tables: the hints that hold a start back, the texts of the
// presence report (segments, ledger, footnotes), the day rows and time axis
// of its band, the refinement markers and the durations. Times are ms since
// the epoch; `fmt(ms, clockOnly)` prints one in the server's time zone and
// `dayStart(ms)` gives the start of the server-calendar day holding it.

var FrameReady = 2
var FrameNoRecording = 3
var FrameFailed = 4


// Whole minutes: "%1 h %2 min", "%1 h" or "%1 min".
function durationText(ms) {
    var minutes = Math.round(Math.max(0, ms) / 60000)
    var h = Math.floor(minutes / 60)
    var m = minutes % 60
    if (h > 0 && m > 0)
        return qsTr("%1 h %2 min").arg(h).arg(m)
    if (h > 0)
        return qsTr("%1 h").arg(h)
    return qsTr("%1 min").arg(m)
}

// The scan estimate: below one minute in seconds (at least 1).
function estimateText(ms) {
    if (ms < 60000)
        return qsTr("%1 s").arg(Math.max(1, Math.round(ms / 1000)))
    return durationText(ms)
}

function frameText(state) {
    if (state === FrameNoRecording)
        return qsTr("No recording at this time.")
    if (state === FrameFailed)
        return qsTr("The frame could not be fetched.")
    return qsTr("Loading…")
}

function slotReady(slot) { return !!slot && slot.state === FrameReady }

// The change finder's setup hint: the refusal, else the first unmet condition.
function changeHint(anchorA, anchorB, region, refusal) {
    if (refusal)
        return refusal
    if (!slotReady(anchorA) || !slotReady(anchorB))
        return qsTr("Pick two moments of the recorded scene.")
    if (!(anchorA.timeMs < anchorB.timeMs))
        return qsTr("The end time must come after the start time.")
    if (!region)
        return qsTr("Drag on a frame to bound the object.")
    return ""
}

// What keeps the presence scan from starting, first in this order, or "".
function presenceBlock(reference, region, calibration, plan) {
    var state = calibration ? calibration.state : undefined
    if (!slotReady(reference))
        return qsTr("Pick a moment when the object is not there.")
    if (!region)
        return qsTr("Drag on a frame to box the object.")
    if (state === "cross-regime")
        return qsTr("These two frames were lit differently. Pick a moment with the object under the same lighting as the reference.")
    if (state === "not-discriminable")
        return qsTr("This box cannot be tracked: with and without the object look almost the same here. Box the object more tightly, or pick reference frames where the difference is clearer.")
    if (state !== "ok" && state !== "weak")
        return qsTr("Pick a moment when the object is there.")
    if (plan && plan.violation)
        return qsTr("Pick a time range this unit can cover.")
    return ""
}

function unitTooltip(option) {
    if (!option || option.available)
        return ""
    if (option.reason === "range-cap")
        return qsTr("The %1-minute unit covers at most %2 h.").arg(option.minutes).arg(Math.round(option.capMs / 3600000))
    if (option.reason === "budget")
        return qsTr("The %1-minute unit would need %2 samples, more than one scan may take.").arg(option.minutes).arg(option.sampleCount)
    return ""
}

// The plan's line under the range: the cost, or why it cannot run.
function planText(plan, unit) {
    if (!plan)
        return ""
    if (plan.violation === "invalid-range")
        return qsTr("The end of the range must be later than its start.")
    if (plan.violation === "unit-range-cap")
        return qsTr("The range is too wide for the %1-minute unit, which covers at most %2 h.").arg(unit).arg(Math.round(plan.capMs / 3600000))
    if (plan.violation === "budget")
        return qsTr("This range needs more samples than one scan may take. Choose a coarser unit or a shorter range.")
    return qsTr("Checks %1 frames; the scan should take about %2.").arg(plan.sampleCount).arg(estimateText(plan.estimatedMs))
}

function planTooltip(plan) {
    if (!plan || plan.violation)
        return ""
    return qsTr("Up to %1 more samples may be fetched to verify the state changes it finds.").arg(plan.estimatedVerifySamples)
}

function fallbackNote(plan, unit) {
    return plan && plan.unitFallback ? qsTr("The range no longer fits the unit you picked, so it moved to %1 min.").arg(unit) : ""
}

// Adjacent segments of one state are merged where one ends as the next starts.
function mergeSegments(segments) {
    var out = []
    for (var i = 0; segments && i < segments.length; ++i) {
        var s = segments[i]
        var last = out.length ? out[out.length - 1] : null
        if (last && last.state === s.state && (last.cause || "") === (s.cause || "") && last.endMs === s.startMs)
            last.endMs = s.endMs
        else
            out.push({ state: s.state, cause: s.cause || "", startMs: s.startMs, endMs: s.endMs })
    }
    return out
}

function causeText(cause) {
    switch (cause) {
    case "regime-switch": return qsTr("the lighting changed")
    case "unseeded-regime": return qsTr("no reference for this lighting")
    case "duplicate-frame": return qsTr("the camera returned the same frame")
    case "fetch-failed": return qsTr("the frame could not be fetched")
    case "pending": return qsTr("not scanned yet")
    default: return qsTr("too close to call")
    }
}

function stateName(state) {
    switch (state) {
    case "present": return qsTr("Object")
    case "empty": return qsTr("No object")
    case "lighting": return qsTr("Lighting changed")
    case "no-recording": return qsTr("No recording")
    default: return qsTr("Undetermined")
    }
}

function segmentLabel(seg) {
    var name = stateName(seg.state)
    if (seg.state === "undetermined" && seg.cause)
        return name + " — " + causeText(seg.cause)
    return name
}

// Whole percents of `values` in `total`, rounded by largest remainder so
// that they add up to the rounded sum.
function largestRemainder(values, total) {
    if (!(total > 0))
        return values.map(function() { return 0 })
    var exact = values.map(function(v) { return v * 100 / total })
    var floors = exact.map(Math.floor)
    var sum = exact.reduce(function(a, b) { return a + b }, 0)
    var left = Math.round(sum) - floors.reduce(function(a, b) { return a + b }, 0)
    var order = exact.map(function(v, i) { return i })
    order.sort(function(a, b) { return (exact[b] - floors[b]) - (exact[a] - floors[a]) || a - b })
    for (var k = 0; k < left && k < order.length; ++k)
        floors[order[k]] += 1
    return floors
}

// The ledger rows, or null when nothing was classified.
function ledger(result) {
    if (!result || !(result.classifiedMs > 0))
        return null
    var p = largestRemainder([result.presentMs, result.emptyMs], result.classifiedMs)
    return [{ name: qsTr("Object"), ms: result.presentMs, percent: p[0] },
            { name: qsTr("No object"), ms: result.emptyMs, percent: p[1] }]
}

function nothingRecorded(result, rangeMs) {
    return !!result && rangeMs > 0 && result.noRecordingMs >= rangeMs
}

function resolutionTooltip(result, unit) {
    var minutes = result.effectiveResolutionMinutes || result.resolutionMinutes || unit
    if (result.keyframeLimited)
        return qsTr("Every duration here is measured to the nearest %1 min. That is the camera's keyframe interval, not the %2-minute unit you picked — the camera cannot answer more finely.").arg(minutes).arg(unit)
    return qsTr("Every duration here is measured to the nearest %1 min.").arg(minutes)
}

function shareText(part, whole) {
    var share = whole > 0 ? part * 100 / whole : 0
    if (share > 0 && share < 1)
        return qsTr("<1%")
    return qsTr("%1%").arg(Math.round(share))
}

// The report's footnotes when less than the whole range was classified.
function footnotes(result, rangeMs) {
    var notes = []
    if (!result || !(result.classifiedMs < rangeMs))
        return notes
    notes.push(qsTr("%1 of the range was classified — %2 out of %3.")
               .arg(shareText(result.classifiedMs, rangeMs)).arg(durationText(result.classifiedMs)).arg(durationText(rangeMs)))
    if (result.noRecordingMs > 0)
        notes.push(qsTr("%1 was not recorded.").arg(durationText(result.noRecordingMs)))
    var order = []
    var byCause = {}
    var segs = result.segments || []
    for (var i = 0; i < segs.length; ++i) {
        var s = segs[i]
        if (s.state !== "undetermined" && s.state !== "lighting")
            continue
        var cause = s.cause || "ambiguous"
        if (!(cause in byCause)) {
            byCause[cause] = 0
            order.push(cause)
        }
        byCause[cause] += s.endMs - s.startMs
    }
    for (var k = 0; k < order.length; ++k)
        notes.push(qsTr("%1 could not be classified: %2.").arg(durationText(byCause[order[k]])).arg(causeText(order[k])))
    if (result.unverifiedBoundaries > 0)
        notes.push(qsTr("%1 state change(s) could not be verified before the scan's request budget ran out.").arg(result.unverifiedBoundaries))
    return notes
}

// Band rows: one per server-calendar day when the range spans days (at most
// 64), else one row over the range.
function bandRows(startMs, endMs, dayStart) {
    if (!(endMs > startMs))
        return []
    var first = dayStart(startMs)
    var last = dayStart(endMs - 1)
    if (first === last)
        return [{ startMs: startMs, endMs: endMs, multiDay: false }]
    var rows = []
    for (var day = first; day < endMs && rows.length < 64;) {
        // 36 h past a day's start always lands in the next day, whether the
        // day had 23, 24 or 25 hours.
        var next = dayStart(day + 36 * 3600000)
        rows.push({ startMs: day, endMs: next, multiDay: true })
        day = next
    }
    return rows
}

// Hours between axis labels: the smallest of 1, 2, 3, 6, 12 giving at most
// 12 labels; 24 in a multi-day band.
function axisStepHours(spanMs, multiDay) {
    if (multiDay)
        return 24
    var steps = [1, 2, 3, 6, 12]
    for (var i = 0; i < steps.length; ++i)
        if (Math.floor(spanMs / (steps[i] * 3600000)) + 1 <= 12)
            return steps[i]
    return 12
}

// The parts of the display segments inside one row.
function rowSegments(segments, row) {
    var out = []
    for (var i = 0; i < segments.length; ++i) {
        var s = segments[i]
        var a = Math.max(s.startMs, row.startMs)
        var b = Math.min(s.endMs, row.endMs)
        if (b > a)
            out.push({ state: s.state, cause: s.cause, startMs: a, endMs: b, segStartMs: s.startMs, segEndMs: s.endMs })
    }
    return out
}

// Refinement markers: each start of a segment that follows one of the other
// of "present" and "empty", strictly inside the row.
function refineMarkers(segments, row) {
    var out = []
    for (var i = 1; i < segments.length; ++i) {
        var a = segments[i - 1].state
        var b = segments[i].state
        var t = segments[i].startMs
        if (((a === "present" && b === "empty") || (a === "empty" && b === "present")) && t > row.startMs && t < row.endMs)
            out.push(t)
    }
    return out
}

function legendStates(result) {
    var totals = {}
    var segs = result && result.segments ? result.segments : []
    for (var i = 0; i < segs.length; ++i)
        totals[segs[i].state] = (totals[segs[i].state] || 0) + segs[i].endMs - segs[i].startMs
    return ["present", "empty", "lighting", "undetermined", "no-recording"].filter(function(s) { return totals[s] > 0 })
}

function segmentAt(segments, t) {
    for (var i = 0; i < segments.length; ++i)
        if (t >= segments[i].startMs && t < segments[i].endMs)
            return segments[i]
    return null
}

// Where the report's preview starts: the first segment that is recorded.
function firstPreviewMs(segments) {
    for (var i = 0; i < segments.length; ++i)
        if (segments[i].state !== "no-recording")
            return segments[i].startMs
    return -1
}

function canMarkEmpty(segments, t) {
    var s = segmentAt(segments, t)
    return !!s && (s.state === "undetermined" || s.state === "lighting")
}

function refineUnitMs(result, unit) {
    return ((result && result.resolutionMinutes) || unit) * 60000
}

function refinedText(loMs, hiMs, fmt) {
    return qsTr("The change falls between %1 and %2, within %3 s. The totals above are unchanged.")
        .arg(fmt(loMs)).arg(fmt(hiMs)).arg(Math.max(1, Math.round((hiMs - loMs) / 1000)))
}

function probeCountText(n) {
    return n === 1 ? qsTr("%1 probe").arg(n) : qsTr("%1 probes").arg(n)
}

function probeStatus(iteration, likeBefore, windowMs) {
    return qsTr("Probe %1 — %2 — window %3").arg(iteration)
        .arg(likeBefore ? qsTr("matches BEFORE") : qsTr("matches AFTER")).arg(windowText(windowMs))
}

// A search window: whole minutes from a minute on, else seconds.
function windowText(ms) {
    if (ms >= 60000)
        return durationText(ms)
    return qsTr("%1 s").arg(Math.max(0, Math.round(ms / 1000)))
}

// Default times: anchor B now with seconds zeroed minus 2 minutes, A 30
// minutes before it; the presence range the 8 hours before that end.
function changeDefaults(nowMs) {
    var b = Math.floor(nowMs / 60000) * 60000 - 2 * 60000
    return { a: b - 30 * 60000, b: b }
}

function presenceDefaults(nowMs) {
    var end = Math.floor(nowMs / 60000) * 60000 - 2 * 60000
    var start = end - 8 * 3600000
    return { start: start, end: end, reference: start, occupied: Math.min(start + 3600000, end) }
}

// Reads a time typed in `dateFormat` + " hh:mm:ss" (or without seconds):
// the numbers in the format's order, or null.
function parseTime(text, dateFormat) {
    var nums = String(text).match(/\d+/g)
    if (!nums || nums.length < 5)
        return null
    var order = []
    var re = /y+|M+|d+/g
    var m
    while ((m = re.exec(dateFormat)) !== null)
        order.push(m[0].charAt(0))
    if (order.length !== 3)
        return null
    var parts = {}
    for (var i = 0; i < 3; ++i)
        parts[order[i]] = parseInt(nums[i], 10)
    var h = parseInt(nums[3], 10), mi = parseInt(nums[4], 10), s = nums.length > 5 ? parseInt(nums[5], 10) : 0
    if (!(parts.M >= 1 && parts.M <= 12 && parts.d >= 1 && parts.d <= 31 && h <= 23 && mi <= 59 && s <= 59 && parts.y >= 1970))
        return null
    return { y: parts.y, M: parts.M - 1, d: parts.d, h: h, m: mi, s: s }
}
