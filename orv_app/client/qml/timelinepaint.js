.pragma library
.import "timelinerules.js" as Rules

// Painting of a recording bar on a Canvas 2D context: the segment lists of
// a timeline model in the order the player's recording type asks for.

// recordingType: 0 all, 1 alarm only, 2 normal only (the player's values).
// opts: online, spareOnline, warning (primary offline, spare online),
// searchMode (smart-search results shown: normal colours, one pixel wider).
function paintSegments(ctx, width, height, model, recordingType, opts) {
    var range = model.displayRange
    if (range <= 0)
        return
    var lists = []
    if (recordingType === 2)
        lists = [[model.activeSpareNormalSegments, true], [model.activeNormalSegments, false]]
    else if (recordingType === 1)
        lists = [[model.activeSpareAlarmSegments, true], [model.activeAlarmSegments, false]]
    else
        lists = [[model.activeSpareNormalSegments, true], [model.activeSpareAlarmSegments, true],
                 [model.activeNormalSegments, false], [model.activeAlarmSegments, false]]
    for (var l = 0; l < lists.length; ++l) {
        var list = lists[l][0], spare = lists[l][1]
        for (var i = 0; i < list.length; ++i) {
            var s = list[i]
            var x = width * (s.startPos - model.startPos) / range
            var w = width * (s.endPos - s.startPos) / range
            if (x + w < 0 || x > width)
                continue
            var type = opts.searchMode ? 0 : s.type
            if (s.type === 1 && w < 1)
                w = 1
            if (opts.searchMode)
                w += 1
            if (!spare && opts.warning) {
                ctx.fillStyle = "#f1c40f"
                ctx.fillRect(x, 0, w, height)
                hatch(ctx, x, w, height)
                continue
            }
            ctx.fillStyle = Rules.segmentColor(type, spare, spare ? opts.spareOnline : opts.online)
            ctx.fillRect(x, 0, w, height)
        }
    }
}

// Black slanted bars 10 px wide every 15 px, clipped to the segment.
function hatch(ctx, x, w, height) {
    ctx.save()
    ctx.beginPath()
    ctx.rect(x, 0, w, height)
    ctx.clip()
    ctx.fillStyle = "black"
    var first = Math.floor((x - height) / 15) * 15
    for (var bx = first; bx < x + w; bx += 15) {
        ctx.beginPath()
        ctx.moveTo(bx, height)
        ctx.lineTo(bx + 10, height)
        ctx.lineTo(bx + 10 + height, 0)
        ctx.lineTo(bx + height, 0)
        ctx.closePath()
        ctx.fill()
    }
    ctx.restore()
}
