import QtQuick
import QtTest
import com.zolt.timeline 1.0
import "qrc:/dialog"
import "qrc:/component/objectfinder.js" as Finder

// The object finder dialog over a controller double: opening and reopening,
// the hints that hold a start back (in their order), drawing the box, the
// pages of both modes as the controller's states move, the unit chips, the
// report's ledger, footnotes, band (a daylight-saving day is one row: the
// program runs under TZ=Europe/Berlin) and refinement; and the double's
// names checked on the real controller.
TestCase {
    id: tc
    name: "ObjectFinderDialog"
    when: windowShown
    width: 400
    height: 300

    Component { id: doubleComponent; ControllerDouble {} }
    Component { id: realComponent; ObjectFinderController {} }
    Component { id: dialogComponent; ObjectFinderDialog {} }
    Component { id: spyComponent; SignalSpy {} }

    property var ctl: null
    property var dlg: null

    function init() {
        globalData.reset(); setting.reset(); dataService.reset()
        ctl = createTemporaryObject(doubleComponent, tc)
        dlg = createTemporaryObject(dialogComponent, tc, { controller: ctl })
        verify(dlg)
    }
    function cleanup() {
        if (dlg && dlg.visible)
            dlg.close()
    }
    function find(name) {
        var item = findChild(dlg.contentItem, name)
        verify(item, name)
        return item
    }
    function shown(name) {
        var item = find(name)
        for (var p = item; p; p = p.parent)
            if (!p.visible)
                return false
        return true
    }
    function ready(t) { return { state: 2, rev: 1, timeMs: t, width: 320, height: 180 } }
    function openOn(id, name) {
        dlg.openForChannel(id, name)
        // The window reports itself shown a little later.
        tryVerify(function() { return dlg.visible && dlg.dialogShown })
    }

    // Every name the dialog uses of the controller exists on the real one.
    function test_realControllerHasTheNamesTheDialogUses() {
        var real = createTemporaryObject(realComponent, tc)
        verify(real)
        var names = ["channelID", "instanceId", "anchorA", "anchorB", "presenceRef", "presenceOcc", "presencePreview",
                     "ignoreLighting", "searchState", "searchRegion", "probeRev", "resultLoMs", "resultHiMs",
                     "resultProbeCount", "resultLoRev", "resultHiRev", "presenceRegion", "calibration", "presenceUnit",
                     "presencePlan", "unitOptions", "scanState", "scanDone", "scanTotal", "presenceResult",
                     "setAnchorTime", "startSearch", "stopSearch", "setPresenceReferenceTime", "setPresenceOccupiedTime",
                     "setPresenceRegionRect", "setPresenceRange", "showPresencePreview", "startPresenceScan",
                     "stopPresenceScan", "markEmptyAt", "refineBoundary", "isRecordedAt", "searchStateChanged",
                     "searchRefused", "searchFailed", "probeCompleted", "refineFinished", "refineFailed",
                     "scanStateChanged", "presenceScanFailed"]
        for (var i = 0; i < names.length; ++i) {
            verify(real[names[i]] !== undefined, names[i])
            compare(typeof ctl[names[i]], typeof real[names[i]], names[i])
        }
        // The plan keys the dialog reads.
        var keys = ["startMs", "endMs", "sampleCount", "estimatedMs", "estimatedVerifySamples", "capMs", "unitFallback", "violation"]
        real.setPresenceRange(Date.UTC(2026, 0, 1, 10), Date.UTC(2026, 0, 1, 11))
        for (var k = 0; k < keys.length; ++k)
            verify(real.presencePlan[keys[k]] !== undefined, keys[k])
        compare(real.unitOptions.length, 5)
        verify(real.unitOptions[0].minutes !== undefined && real.unitOptions[0].available !== undefined)
    }

    function test_openingOnANewChannelSetsDefaults() {
        var before = Date.now()
        openOn("ch1", "Front door")
        compare(dlg.title, "Object Change Finder - Front door")
        compare(ctl.channelID, "ch1")
        var b = ctl.anchorB.timeMs, a = ctl.anchorA.timeMs
        compare(b % 60000, 0)
        verify(b <= before - 120000 + 60000 && b >= before - 180000, "B is now less 2 minutes")
        compare(b - a, 30 * 60000)
        compare(ctl.callsOf("setAnchorTime").length, 2)
        compare(dlg.finderPage, 0)
        // The presence defaults wait for the tab.
        compare(ctl.callsOf("setPresenceRange").length, 0)
        mouseClick(find("tabPresence"))
        compare(dlg.mode, 1)
        var r = ctl.callsOf("setPresenceRange")[0].args
        compare(r[1] - r[0], 8 * 3600000)
        compare(r[1], b)
        compare(ctl.callsOf("setPresenceReferenceTime")[0].args[0], r[0])
        compare(ctl.callsOf("setPresenceOccupiedTime")[0].args[0], r[0] + 3600000)
        // A second opening of the tab sets nothing again.
        mouseClick(find("tabChange")); mouseClick(find("tabPresence"))
        compare(ctl.callsOf("setPresenceRange").length, 1)
    }

    function test_reopeningKeepsAndAnotherChannelResets() {
        openOn("ch1", "Front door")
        ctl.anchorA = ready(ctl.anchorA.timeMs)
        ctl.anchorB = ready(ctl.anchorB.timeMs)
        dlg.changeRegion = { x: 0.1, y: 0.1, w: 0.3, h: 0.3 }
        ctl.searchState = 2
        dlg.finderPage = 3
        dlg.mode = 1
        dlg.presencePage = 2
        dlg.presenceInited = true
        var calls = ctl.calls.length
        openOn("ch1", "Front door")
        compare(dlg.finderPage, 3)
        compare(dlg.presencePage, 2)
        verify(dlg.changeRegion)
        compare(ctl.calls.length, calls)
        // Another channel, in mode 1: both modes back to setup, fresh times
        // for both, the mode kept.
        openOn("ch2", "")
        compare(dlg.title, "Object Change Finder - ch2")
        compare(dlg.mode, 1)
        compare(dlg.finderPage, 0)
        compare(dlg.presencePage, 0)
        compare(dlg.changeRegion, null)
        compare(ctl.callsOf("setAnchorTime").length, 4)
        compare(ctl.callsOf("setPresenceRange").length, 1)
    }

    // A typed time reaches the controller 300 ms after the last edit, read in
    // the date format and the server's zone; a text that is no time, never.
    function test_typedTimesSettleBeforeReachingTheController() {
        openOn("ch1", "Door")
        var field = findChild(find("beforeTime"), "timeField")
        var calls = ctl.callsOf("setAnchorTime").length
        compare(field.text, dlg.fmt(ctl.anchorA.timeMs))
        field.text = "2026/06/01 10:20"
        field.textEdited()
        field.text = "2026/06/01 10:20:30"
        field.textEdited()
        compare(ctl.callsOf("setAnchorTime").length, calls, "not at once")
        tryVerify(function() { return ctl.callsOf("setAnchorTime").length === calls + 1 })
        var last = ctl.callsOf("setAnchorTime").pop().args
        compare(last, [0, new Date(2026, 5, 1, 10, 20, 30).getTime()])
        field.text = "tomorrow"
        field.textEdited()
        var settle = findChild(field, "settleTimer")
        verify(settle && settle.running)
        tryVerify(function() { return !settle.running })
        compare(ctl.callsOf("setAnchorTime").length, calls + 1, "no time, no call")
        // "From" and "To" go together.
        mouseClick(find("tabPresence"))
        var to = findChild(find("toTime"), "timeField")
        to.text = "2026/06/02 08:00:00"
        to.textEdited()
        tryVerify(function() {
            var r = ctl.callsOf("setPresenceRange")
            return r.length === 2 && r[1].args[1] === new Date(2026, 5, 2, 8, 0, 0).getTime()
        })
        compare(ctl.callsOf("setPresenceRange")[1].args[0], ctl.callsOf("setPresenceRange")[0].args[0])
    }

    function test_changeHintOrder_data() {
        var t = Date.UTC(2026, 5, 1, 12)
        var box = { x: 0.1, y: 0.1, w: 0.2, h: 0.2 }
        return [
            { tag: "frame not ready", a: { state: 1, timeMs: t }, b: ready(t + 1000), box: box, refusal: "", text: "Pick two moments of the recorded scene." },
            { tag: "no recording", a: ready(t), b: { state: 3, timeMs: t + 1000 }, box: null, refusal: "", text: "Pick two moments of the recorded scene." },
            { tag: "A not before B", a: ready(t), b: ready(t), box: null, refusal: "", text: "The end time must come after the start time." },
            { tag: "no box", a: ready(t), b: ready(t + 1000), box: null, refusal: "", text: "Drag on a frame to bound the object." },
            { tag: "refusal first", a: { state: 1, timeMs: t }, b: ready(t), box: null, refusal: "refused", text: "refused" },
            { tag: "none", a: ready(t), b: ready(t + 1000), box: box, refusal: "", text: "" },
        ]
    }
    function test_changeHintOrder(row) {
        compare(Finder.changeHint(row.a, row.b, row.box, row.refusal), row.text)
        ctl.anchorA = row.a; ctl.anchorB = row.b
        dlg.changeRegion = row.box; dlg.refusal = row.refusal
        compare(find("changeHint").text, row.text)
        compare(find("changeStart").enabled, row.text === "")
    }

    function test_drawingTheBox() {
        openOn("ch1", "Door")
        ctl.anchorA = ready(1000); ctl.anchorB = ready(5000)
        var area = find("beforeCard")
        var draw = findChild(area, "drawArea")
        waitForRendering(dlg.contentItem)
        verify(draw.enabled && draw.width > 100)
        mouseDrag(draw, draw.width * 0.2, draw.height * 0.2, draw.width * 0.4, draw.height * 0.5)
        verify(dlg.changeRegion)
        fuzzyCompare(dlg.changeRegion.x, 0.2, 0.02)
        fuzzyCompare(dlg.changeRegion.w, 0.4, 0.02)
        fuzzyCompare(dlg.changeRegion.h, 0.5, 0.02)
        // Outlined on both frames of the pair.
        verify(shown("regionBox"))
        verify(findChild(find("afterCard"), "regionBox").visible)
        // Dragged past the picture: clamped to it.
        mouseDrag(draw, draw.width * 0.5, draw.height * 0.5, draw.width, draw.height)
        fuzzyCompare(dlg.changeRegion.x + dlg.changeRegion.w, 1, 0.001)
        fuzzyCompare(dlg.changeRegion.y + dlg.changeRegion.h, 1, 0.001)
        // Less than 1 % wide is a click: the box stays.
        var kept = dlg.changeRegion
        mouseDrag(draw, 10, 10, draw.width * 0.005, draw.height * 0.3)
        compare(dlg.changeRegion, kept)
        mouseClick(findChild(area, "clearRegion"))
        compare(dlg.changeRegion, null)
        // In mode 1 the box goes to the controller, and its removal as zeros.
        mouseClick(find("tabPresence"))
        ctl.presenceRef = ready(1000)
        var absent = findChild(find("absentCard"), "drawArea")
        waitForRendering(dlg.contentItem)
        mouseDrag(absent, absent.width * 0.1, absent.height * 0.1, absent.width * 0.3, absent.height * 0.3)
        var set = ctl.callsOf("setPresenceRegionRect")
        fuzzyCompare(set[set.length - 1].args[2], 0.3, 0.02)
        mouseClick(findChild(find("absentCard"), "clearRegion"))
        set = ctl.callsOf("setPresenceRegionRect")
        compare(set[set.length - 1].args, [0, 0, 0, 0])
    }

    function test_changeFinderPages() {
        openOn("ch1", "Door")
        ctl.anchorA = ready(Date.UTC(2026, 5, 1, 10)); ctl.anchorB = ready(Date.UTC(2026, 5, 1, 11))
        dlg.changeRegion = { x: 0.1, y: 0.2, w: 0.3, h: 0.4 }
        mouseClick(find("changeStart"))
        compare(ctl.callsOf("startSearch")[0].args, [0.1, 0.2, 0.3, 0.4])
        ctl.searchRefused()
        verify(find("changeHint").text.indexOf("looks the same in both frames") > 0)
        verify(!find("changeStart").enabled)
        mouseClick(find("ignoreLighting"))
        compare(ctl.ignoreLighting, true)
        compare(dlg.refusal, "")
        // Running: the search page, markers and status per probe.
        ctl.searchRegion = { x: 0.1, y: 0.2, w: 0.3, h: 0.4 }
        ctl.searchState = 1
        compare(dlg.finderPage, 2)
        verify(shown("changeSearchPage"))
        compare(find("searchTitle").text, "Pinpointing when the boxed region changed…")
        compare(find("probeCount").text, "0 probes")
        ctl.probeCompleted(1, 0.5, true, 0, 1800000)
        compare(find("probeCount").text, "1 probe")
        compare(find("probeStatus").text, "Probe 1 — matches BEFORE — window 30 min")
        ctl.probeCompleted(2, 0.75, false, 0, 30000)
        compare(find("probeCount").text, "2 probes")
        compare(find("probeStatus").text, "Probe 2 — matches AFTER — window 30 s")
        ctl.searchFailed("The frame could not be fetched.")
        compare(find("searchTitle").text, "The frame could not be fetched.")
        compare(find("searchStop").text, "Back")
        mouseClick(find("searchStop"))
        compare(ctl.callsOf("stopSearch").length, 1)
        compare(dlg.finderPage, 0)
        // A new run clears the markers and the error; done opens the result.
        ctl.searchState = 0
        ctl.searchState = 1
        compare(find("probeCount").text, "0 probes")
        compare(find("searchStop").text, "Stop")
        ctl.resultLoMs = Date.UTC(2026, 5, 1, 10, 20, 5)
        ctl.resultHiMs = ctl.resultLoMs + 900
        ctl.resultProbeCount = 12
        ctl.searchState = 2
        compare(dlg.finderPage, 3)
        compare(find("resultTitle").text, "✓ The boxed region changed around " + dlg.fmt(ctl.resultLoMs))
        compare(find("resultWindow").text, "Window 1 s · 12 probes")
        // The box is outlined on the painted picture (the provider's 4:3
        // frame, pillarboxed in the card), not on the whole view.
        var card = find("lastUnchangedCard")
        var picture = findChild(card, "frameImage")
        tryVerify(function() { return picture.status === Image.Ready })
        var outline = findChild(card, "regionBox")
        verify(outline.visible)
        fuzzyCompare(outline.width / card.picture.width, ctl.searchRegion.w, 0.01)
        fuzzyCompare(card.picture.width / card.picture.height, 4 / 3, 0.02)
        verify(card.picture.height < picture.height || card.picture.width < picture.width)
        var spy = createTemporaryObject(spyComponent, tc, { target: dlg, signalName: "playbackRequested" })
        mouseClick(find("resultPlayback"))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "ch1")
        compare(spy.signalArguments[0][1], ctl.resultLoMs)
        tryVerify(function() { return !dlg.visible && !dlg.dialogShown })
        // Hiding stops both runs.
        compare(ctl.callsOf("stopSearch").length, 2)
        compare(ctl.callsOf("stopPresenceScan").length, 1)
    }

    // In mode 1 a refinement moves the search state; the finder pages stay.
    function test_searchStateInPresenceModeMovesNoFinderPage() {
        openOn("ch1", "Door")
        mouseClick(find("tabPresence"))
        ctl.searchState = 1
        ctl.searchState = 2
        compare(dlg.finderPage, 0)
    }

    function test_presenceBlockOrder_data() {
        var box = { x: 0.1, y: 0.1, w: 0.2, h: 0.2 }
        var okPlan = { violation: "" }
        return [
            { tag: "reference not ready", ref: { state: 1 }, box: box, cal: "ok", plan: okPlan, text: "Pick a moment when the object is not there." },
            { tag: "no region", ref: ready(1), box: null, cal: "ok", plan: okPlan, text: "Drag on a frame to box the object." },
            { tag: "cross-regime", ref: ready(1), box: box, cal: "cross-regime", plan: { violation: "budget" }, text: "These two frames were lit differently. Pick a moment with the object under the same lighting as the reference." },
            { tag: "not discriminable", ref: ready(1), box: box, cal: "not-discriminable", plan: okPlan, text: "This box cannot be tracked: with and without the object look almost the same here. Box the object more tightly, or pick reference frames where the difference is clearer." },
            { tag: "not calibrated", ref: ready(1), box: box, cal: "none", plan: okPlan, text: "Pick a moment when the object is there." },
            { tag: "plan violation", ref: ready(1), box: box, cal: "weak", plan: { violation: "unit-range-cap", capMs: 6 * 3600000 }, text: "Pick a time range this unit can cover." },
            { tag: "startable", ref: ready(1), box: box, cal: "ok", plan: okPlan, text: "" },
        ]
    }
    function test_presenceBlockOrder(row) {
        openOn("ch1", "Door")
        mouseClick(find("tabPresence"))
        ctl.presenceRef = row.ref
        ctl.presenceRegion = row.box ? row.box : ({})
        ctl.calibration = { state: row.cal }
        ctl.presencePlan = row.plan
        compare(find("presenceBlock").text, row.text)
        compare(find("presenceStart").enabled, row.text === "")
        compare(find("weakWarning").visible, row.cal === "weak")
        if (row.text === "") {
            mouseClick(find("presenceStart"))
            compare(ctl.callsOf("startPresenceScan").length, 1)
        }
    }

    function test_unitChipsAndPlanLine() {
        openOn("ch1", "Door")
        mouseClick(find("tabPresence"))
        ctl.unitOptions = [
            { minutes: 1, available: false, reason: "range-cap", capMs: 6 * 3600000, sampleCount: 600 },
            { minutes: 2, available: false, reason: "budget", capMs: 24 * 3600000, sampleCount: 1500 },
            { minutes: 5, available: true, reason: "", capMs: 72 * 3600000, sampleCount: 120 },
        ]
        ctl.presenceUnit = 5
        var c1 = find("unitChip1"), c2 = find("unitChip2"), c5 = find("unitChip5")
        compare(c1.text, "1 min")
        verify(!c1.enabled && !c2.enabled && c5.enabled)
        verify(c5.checked && !c1.checked)
        compare(c1.tip, "The 1-minute unit covers at most 6 h.")
        compare(c2.tip, "The 2-minute unit would need 1500 samples, more than one scan may take.")
        compare(c5.tip, "")
        ctl.unitOptions = ctl.unitOptions.concat([{ minutes: 10, available: true, reason: "", capMs: 0, sampleCount: 60 }])
        mouseClick(find("unitChip10"))
        compare(ctl.presenceUnit, 10)
        ctl.presencePlan = { startMs: 0, endMs: 3600000, sampleCount: 60, estimatedMs: 45000, estimatedVerifySamples: 40, violation: "", unitFallback: true }
        compare(find("planLine").text, "Checks 60 frames; the scan should take about 45 s.")
        compare(find("planLine").tip, "Up to 40 more samples may be fetched to verify the state changes it finds.")
        compare(find("fallbackNote").text, "The range no longer fits the unit you picked, so it moved to 10 min.")
    }

    function test_planTexts_data() {
        return [
            { tag: "cost in minutes", plan: { violation: "", sampleCount: 96, estimatedMs: 5400000 }, text: "Checks 96 frames; the scan should take about 1 h 30 min." },
            { tag: "cost below a minute", plan: { violation: "", sampleCount: 3, estimatedMs: 200 }, text: "Checks 3 frames; the scan should take about 1 s." },
            { tag: "invalid", plan: { violation: "invalid-range" }, text: "The end of the range must be later than its start." },
            { tag: "cap", plan: { violation: "unit-range-cap", capMs: 6 * 3600000 }, text: "The range is too wide for the 1-minute unit, which covers at most 6 h." },
            { tag: "budget", plan: { violation: "budget" }, text: "This range needs more samples than one scan may take. Choose a coarser unit or a shorter range." },
        ]
    }
    function test_planTexts(row) { compare(Finder.planText(row.plan, 1), row.text) }

    function test_durations_data() {
        return [
            { tag: "minutes", ms: 25 * 60000, text: "25 min" },
            { tag: "hours", ms: 2 * 3600000, text: "2 h" },
            { tag: "both", ms: 3600000 + 5 * 60000, text: "1 h 5 min" },
            { tag: "rounded", ms: 89 * 1000, text: "1 min" },
            { tag: "zero", ms: 0, text: "0 min" },
        ]
    }
    function test_durations(row) { compare(Finder.durationText(row.ms), row.text) }

    function test_largestRemainder_data() {
        return [
            { tag: "thirds", values: [1, 1, 1], total: 3, out: [34, 33, 33] },
            { tag: "two thirds", values: [2, 1], total: 3, out: [67, 33] },
            { tag: "halves", values: [1, 1], total: 2, out: [50, 50] },
            { tag: "tiny share", values: [1, 999], total: 1000, out: [0, 100] },
            { tag: "part of the total", values: [1, 1], total: 3, out: [34, 33] },
            { tag: "nothing", values: [0, 0], total: 0, out: [0, 0] },
        ]
    }
    function test_largestRemainder(row) {
        var out = Finder.largestRemainder(row.values, row.total)
        compare(out, row.out)
    }

    function test_segmentsMergedAndNamed() {
        var m = Finder.mergeSegments([
            { state: "present", cause: "", startMs: 0, endMs: 60 },
            { state: "present", cause: "", startMs: 60, endMs: 120 },
            { state: "present", cause: "", startMs: 180, endMs: 240 },
            { state: "undetermined", cause: "duplicate-frame", startMs: 240, endMs: 300 },
        ])
        compare(m.length, 3)
        compare(m[0].endMs, 120)
        compare(Finder.segmentLabel(m[2]), "Undetermined — the camera returned the same frame")
        var names = [["present", "Object"], ["empty", "No object"], ["lighting", "Lighting changed"],
                     ["no-recording", "No recording"], ["unset", "Undetermined"]]
        for (var i = 0; i < names.length; ++i)
            compare(Finder.stateName(names[i][0]), names[i][1])
        var causes = [["regime-switch", "the lighting changed"], ["unseeded-regime", "no reference for this lighting"],
                      ["fetch-failed", "the frame could not be fetched"], ["pending", "not scanned yet"], ["ambiguous", "too close to call"], ["", "too close to call"]]
        for (var k = 0; k < causes.length; ++k)
            compare(Finder.causeText(causes[k][0]), causes[k][1])
    }

    function test_footnotes() {
        var H = 3600000
        var result = { classifiedMs: 5 * H, noRecordingMs: 2 * H, presentMs: 2 * H, emptyMs: 3 * H, unverifiedBoundaries: 2,
                       segments: [{ state: "present", startMs: 0, endMs: 2 * H },
                                  { state: "lighting", cause: "regime-switch", startMs: 2 * H, endMs: 2.5 * H },
                                  { state: "undetermined", cause: "", startMs: 2.5 * H, endMs: 3 * H },
                                  { state: "undetermined", cause: "regime-switch", startMs: 3 * H, endMs: 4 * H }] }
        compare(Finder.footnotes(result, 9 * H), [
            "56% of the range was classified — 5 h out of 9 h.",
            "2 h was not recorded.",
            "1 h 30 min could not be classified: the lighting changed.",
            "30 min could not be classified: too close to call.",
            "2 state change(s) could not be verified before the scan's request budget ran out."])
        compare(Finder.footnotes({ classifiedMs: 60000, noRecordingMs: 0, segments: [] }, 200 * H)[0],
                "<1% of the range was classified — 1 min out of 200 h.")
        compare(Finder.footnotes(result, 5 * H), [])
    }

    // One row per calendar day of the server: the autumn change gives a
    // 25-hour row, the spring change a 23-hour one.
    function test_bandRowsOverDaylightSavingDays_data() {
        return [
            { tag: "autumn", start: new Date(2026, 9, 24, 12).getTime(), end: new Date(2026, 9, 26, 12).getTime(), rows: 3, middle: 25 },
            { tag: "spring", start: new Date(2026, 2, 28, 12).getTime(), end: new Date(2026, 2, 30, 12).getTime(), rows: 3, middle: 23 },
            { tag: "within a day", start: new Date(2026, 9, 25, 1).getTime(), end: new Date(2026, 9, 25, 23).getTime(), rows: 1, middle: 0 },
        ]
    }
    function test_bandRowsOverDaylightSavingDays(row) {
        var rows = Finder.bandRows(row.start, row.end, dlg.dayStart)
        compare(rows.length, row.rows)
        if (row.rows === 1) {
            compare(rows[0].startMs, row.start)
            compare(rows[0].endMs, row.end)
            compare(Finder.axisStepHours(row.end - row.start, false), 2)
            return
        }
        compare((rows[1].endMs - rows[1].startMs) / 3600000, row.middle)
        compare(rows[0].startMs, new Date(new Date(row.start).setHours(0, 0, 0, 0)).getTime())
        for (var i = 1; i < rows.length; ++i)
            compare(rows[i].startMs, rows[i - 1].endMs)
        compare(Finder.axisStepHours(0, true), 24)
    }

    // The report's band over the autumn change: three day rows (the middle
    // one 25 hours), each labelled with its date, no clock labels.
    function test_reportBandOverADaylightSavingDay() {
        var start = new Date(2026, 9, 24, 12).getTime(), end = new Date(2026, 9, 26, 12).getTime()
        openOn("ch1", "Door")
        mouseClick(find("tabPresence"))
        ctl.presencePlan = { startMs: start, endMs: end, violation: "" }
        ctl.presenceResult = { classifiedMs: end - start, presentMs: 0, emptyMs: end - start, noRecordingMs: 0,
                               segments: [{ state: "empty", startMs: start, endMs: end }] }
        ctl.scanState = 4
        var rows = findChild(find("presenceReportPage"), "bandRows")
        compare(rows.count, 3)
        compare(rows.itemAt(1).row.endMs - rows.itemAt(1).row.startMs, 25 * 3600000)
        compare(findChild(rows.itemAt(1), "dayLabel").text, dlg.dateText(new Date(2026, 9, 25, 0).getTime()))
        verify(!findChild(rows.itemAt(1), "axisLabel"))
    }

    function test_bandCapsAt64Rows() {
        var start = new Date(2026, 0, 1, 0).getTime()
        compare(Finder.bandRows(start, start + 100 * 86400000, dlg.dayStart).length, 64)
    }

    function test_axisSteps_data() {
        return [
            { tag: "1 h", hours: 6, step: 1 },
            { tag: "11 h", hours: 11, step: 1 },
            { tag: "12 h", hours: 12, step: 2 },
            { tag: "20 h", hours: 20, step: 2 },
            { tag: "30 h", hours: 30, step: 3 },
            { tag: "60 h", hours: 60, step: 6 },
        ]
    }
    function test_axisSteps(row) { compare(Finder.axisStepHours(row.hours * 3600000, false), row.step) }

    function reportResult(H, t0) {
        return { classifiedMs: 4 * H, presentMs: H, emptyMs: 3 * H, noRecordingMs: 0, resolutionMinutes: 5,
                 effectiveResolutionMinutes: 5, keyframeLimited: false, unverifiedBoundaries: 0,
                 segments: [{ state: "empty", cause: "", startMs: t0, endMs: t0 + H },
                            { state: "present", cause: "", startMs: t0 + H, endMs: t0 + 2 * H },
                            { state: "empty", cause: "", startMs: t0 + 2 * H, endMs: t0 + 4 * H },
                            { state: "undetermined", cause: "", startMs: t0 + 4 * H, endMs: t0 + 5 * H }] }
    }

    function test_reportLedgerBandAndRefinement() {
        var H = 3600000
        var t0 = new Date(2026, 5, 1, 8).getTime()
        openOn("ch1", "Door")
        mouseClick(find("tabPresence"))
        ctl.presencePlan = { startMs: t0, endMs: t0 + 5 * H, violation: "" }
        ctl.presenceUnit = 5
        ctl.scanState = 2
        compare(dlg.presencePage, 1)
        compare(find("scanTitle").text, "Scanning the region")
        ctl.scanDone = 3; ctl.scanTotal = 60
        compare(find("scanProgress").text, "3 of 60 samples")
        ctl.scanState = 3
        compare(find("scanTitle").text, "Verifying the state changes")
        ctl.presenceResult = reportResult(H, t0)
        ctl.scanState = 4
        compare(dlg.presencePage, 2)
        // The preview starts at the first recorded segment.
        compare(ctl.callsOf("showPresencePreview")[0].args[0], t0)
        var rows = findChild(find("ledger"), "ledgerRow")
        verify(rows)
        verify(rows.text.indexOf("25%") > 0, rows.text)
        compare(find("ledgerShare").text, "Shares of the 4 h that was classified.")
        compare(find("ledgerShare").tip, "Every duration here is measured to the nearest 5 min.")
        verify(shown("footnote"))
        compare(find("footnote").text, "80% of the range was classified — 4 h out of 5 h.")
        // Markers at the two present/empty changes inside the row.
        compare(Finder.refineMarkers(dlg.displaySegments, { startMs: t0, endMs: t0 + 5 * H }), [t0 + H, t0 + 2 * H])
        waitForRendering(dlg.contentItem)
        var marker = find("refineMarker")
        mouseClick(marker)
        var r = ctl.callsOf("refineBoundary")[0].args
        compare(r[1] - r[0], 5 * 60000)
        verify(r[1] === t0 + H || r[1] === t0 + 2 * H)
        compare(find("refineText").text, "Pinpointing the change…")
        ctl.refineFinished(r[1] - 2500, r[1] - 1700, 9)
        compare(find("refineText").text, "The change falls between " + dlg.fmt(r[1] - 2500) + " and " + dlg.fmt(r[1] - 1700)
                + ", within 1 s. The totals above are unchanged.")
        mouseClick(find("refineShow"))
        compare(ctl.callsOf("showPresencePreview").pop().args[0], r[1] - 2500)
        mouseClick(marker)
        ctl.refineFailed("Both sides of the change need a captured frame to compare against.")
        compare(find("refineText").text, "Both sides of the change need a captured frame to compare against.")
        verify(!find("refineShow").visible)
        // The correction is offered in an undetermined stretch only.
        verify(!shown("markEmpty"))
        dlg.previewAt(t0 + 4.5 * H)
        verify(shown("markEmpty"))
        mouseClick(find("markEmpty"))
        compare(ctl.callsOf("markEmptyAt")[0].args[0], t0 + 4.5 * H)
        // An instant without recording shows the sentence, not a still.
        ctl.recorded = function(t) { return false }
        dlg.previewAt(t0 + 10)
        verify(shown("previewNoRecording"))
        // A failed scan returns to setup with its message; Change settings too.
        ctl.scanState = 1
        ctl.presenceScanFailed("Authentication failed.")
        ctl.scanState = 5
        compare(dlg.presencePage, 0)
        compare(find("scanError").text, "Authentication failed.")
    }

    function test_keyframeLimitedAndNothingClassified() {
        var H = 3600000
        var t0 = new Date(2026, 5, 1, 8).getTime()
        openOn("ch1", "Door")
        mouseClick(find("tabPresence"))
        ctl.presencePlan = { startMs: t0, endMs: t0 + H, violation: "" }
        ctl.presenceUnit = 1
        ctl.presenceResult = { classifiedMs: H, presentMs: 0, emptyMs: H, noRecordingMs: 0, keyframeLimited: true,
                               effectiveResolutionMinutes: 2, resolutionMinutes: 1, segments: [{ state: "empty", startMs: t0, endMs: t0 + H }] }
        ctl.scanState = 4
        compare(find("ledgerShare").tip, "Every duration here is measured to the nearest 2 min. That is the camera's keyframe interval, not the 1-minute unit you picked — the camera cannot answer more finely.")
        ctl.presenceResult = { classifiedMs: 0, presentMs: 0, emptyMs: 0, noRecordingMs: 0,
                               segments: [{ state: "undetermined", cause: "pending", startMs: t0, endMs: t0 + H }] }
        verify(shown("nothingClassified"))
        verify(!shown("ledger"))
        compare(find("footnote").text, "0% of the range was classified — 0 min out of 1 h.")
    }

    function test_rangeWithoutRecordingShowsOnlyTheSentence() {
        var H = 3600000
        var t0 = new Date(2026, 5, 1, 8).getTime()
        openOn("ch1", "Door")
        mouseClick(find("tabPresence"))
        ctl.presencePlan = { startMs: t0, endMs: t0 + H, violation: "" }
        ctl.presenceResult = { classifiedMs: 0, presentMs: 0, emptyMs: 0, noRecordingMs: H,
                               segments: [{ state: "no-recording", startMs: t0, endMs: t0 + H }] }
        ctl.scanState = 4
        verify(shown("nothingRecorded"))
        verify(!shown("ledger"))
        verify(!shown("nothingClassified"))
        verify(!shown("bandRow"))
        verify(!findChild(find("presenceReportPage"), "footnote"))
    }

    // The report page renders with the provider's frame and the outlined
    // box, and is saved as a picture (with ORV_OBJECTFINDER_SCREENSHOT_DIR
    // set, the Xvfb run, into that folder).
    function test_screenshot() {
        var H = 3600000
        var t0 = new Date(2026, 5, 1, 8).getTime()
        openOn("ch1", "Front door")
        mouseClick(find("tabPresence"))
        ctl.presenceRef = ready(t0)
        ctl.presenceRegion = { x: 0.2, y: 0.2, w: 0.25, h: 0.33 }
        ctl.presencePlan = { startMs: t0, endMs: t0 + 5 * H, violation: "" }
        ctl.presenceResult = reportResult(H, t0)
        ctl.scanState = 4
        waitForRendering(dlg.contentItem)
        tryVerify(function() { return findChild(find("previewCard"), "frameImage").status === Image.Ready })
        verify(findChild(find("previewCard"), "regionBox").visible)
        var saved = null
        var path = (screenshotDir !== "" ? screenshotDir : testFilesDir) + "/objectfinder_report.png"
        dlg.contentItem.grabToImage(function(result) { saved = result.saveToFile(path) })
        tryVerify(function() { return saved !== null }, 5000)
        verify(saved, path)
    }
}
