.pragma library

// Pure rules of the playback timeline and its controls: speeds, the seek
// limit, the calendar's query range, zoom levels and ranges, the default
// range of a new day and the export period a drag marks. No QML objects
// here; positions are seconds from the timeline window's start.

// Speeds offered by the control panel's slider, slowest first.
var speeds = [0.1, 0.2, 0.5, 1, 2, 4, 8, 16, 32]
var normalSpeedIndex = 3

// The slider step of a speed; a speed not offered falls back to 1x.
function speedIndex(speed) {
    for (var i = 0; i < speeds.length; ++i)
        if (Math.abs(speeds[i] - speed) < 1e-6)
            return i
    return normalSpeedIndex
}

// The server has not finished recording the last seconds: a seek target
// later than now - 6 s goes to now - 6 s.
var liveMarginMs = 6000
function clampSeekMs(targetMs, nowMs) {
    return Math.min(targetMs, nowMs - liveMarginMs)
}

// The recording dates asked for a visible month (month counted from 0):
// from 7 days before its 1st to the 15th of the next month minus 1 s, in
// the local wall clock, as milliseconds.
function calendarQueryRange(year, month) {
    var from = new Date(year, month, 1, 0, 0, 0)
    from.setDate(from.getDate() - 7)
    var to = new Date(year, month + 1, 15, 0, 0, 0)
    return { from: from.getTime(), to: to.getTime() - 1000 }
}

// Zoom levels in seconds of visible range, largest first.
var zoomLevels = [86399, 28800, 14400, 7200, 3600, 1800, 900, 600, 360, 180]
var minRange = 180
var wholeDay = 86399
var windowDuration = 3 * 86400 - 1 // 259199
var selectedDayStart = 86400

// The first level smaller than the range (the smallest when none is).
function zoomInRange(range) {
    for (var i = 0; i < zoomLevels.length; ++i)
        if (zoomLevels[i] < range)
            return zoomLevels[i]
    return minRange
}
// The smallest level larger than the range (the whole day when none is).
function zoomOutRange(range) {
    for (var i = zoomLevels.length - 1; i >= 0; --i)
        if (zoomLevels[i] > range)
            return zoomLevels[i]
    return wholeDay
}

// Range r around position p inside a window of `duration` seconds.
function rangeAround(p, r, duration) {
    var start, end
    if (p > duration / 2) {
        end = Math.min(duration, p + Math.floor(r / 2))
        start = Math.max(0, end - r)
    } else {
        start = Math.max(0, p - Math.floor(r / 2))
        end = Math.min(duration, start + r)
    }
    return { start: start, end: end }
}

// The range a new day opens with. `opts`: range (seconds), pos (a given
// position or undefined), specifiedSeconds (the calendar's time of day or
// undefined), isToday, playbackAsked, nowSeconds (the current time of day).
function defaultRange(opts) {
    var r = opts.range
    var start
    if (opts.pos !== undefined && opts.pos !== null)
        start = opts.pos - Math.floor(r / 2)
    else if (opts.specifiedSeconds !== undefined && opts.specifiedSeconds !== null)
        start = selectedDayStart + opts.specifiedSeconds - Math.floor(r / 2)
    else if (opts.isToday)
        start = opts.playbackAsked ? selectedDayStart : selectedDayStart + opts.nowSeconds - Math.floor(r / 2)
    else
        start = selectedDayStart
    return { start: start, end: start + r - 1 }
}

// The export period of a drag from `pressMs` to `moveMs`; on release an end
// not after the start becomes the start + 10 minutes, seconds cleared.
function exportPeriod(pressMs, moveMs, released) {
    var start = Math.min(pressMs, moveMs), end = Math.max(pressMs, moveMs)
    if (released && end <= start) {
        var e = new Date(start + 600000)
        e.setSeconds(0, 0)
        end = e.getTime()
    }
    return { start: start, end: end }
}

// The colour of a segment: type 0 normal, 1 alarm, 2 edge; `spare` lists
// take the spare colours; the server state picks the online or offline one.
var primaryColors = ["#99D9EA", "#FFAEC9", "#99D9EA", "#6DA0DC", "#FF8888", "#6DA0DC"]
var spareColors = ["#00D7F5", "#A04BFF", "#00D7F5", "#00D7F5", "#7F00FF", "#00D7F5"]
function segmentColor(type, spare, online) {
    var list = spare ? spareColors : primaryColors
    return list[type + (online ? 3 : 0)]
}
