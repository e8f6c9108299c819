import QtQuick
import QtTest
import "qrc:/smartsearch.js" as Rules

// The smart-search button and popup on the real service of the signed-in
// simulator server: kinds per the server's functions, the start checks, the
// parameters the server received, the createTask outcomes, the GPU question
// once per server, and the background-task list's actions.
TestCase {
    id: tc
    name: "SmartSearchScreens"
    when: windowShown
    width: 1000
    height: 700

    property string entrance: ""
    property string parking: ""
    readonly property var service: sim.service()

    QtObject {
        id: timeline
        property var played: []
        property var timeControl: null
        function playbackSearchResult(spans, chID, items, start, end) { played = spans }
    }
    Component {
        id: buttonComponent
        Loader { source: "qrc:/SmartSearchButton.qml" }
    }
    // A tile with a dewarped fisheye view.
    QtObject {
        id: fisheyeTile
        property var dewarper: QtObject {
            property bool dewarped: true
            property vector3d fisheyePTZ: Qt.vector3d(30, -20, 2)
            property int fisheyeMountType: 1
            property int fisheyeViewType: 4
        }
        property var fisheyeLens: ({ normRadiusX: 0.42, normRadiusY: 0.47, maxLatitudeAngle: 90, excludedRadiusRatio: 0.1 })
    }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        entrance = sim.channelNamed("Entrance")
        parking = sim.channelNamed("Parking")
        verify(entrance !== "" && parking !== "")
    }
    function init() {
        sim.control("DELETE", "/smartsearch")
        setting.showSmartSearchGpuHint = false
        setting.enableSmartSearchAccel = true
        globalData.enableDebug = false
        sim.setGpuTimeout(5000)
        if (!service.available) {
            service.checkStatus()
            tryVerify(function() { return service.available }, 10000)
        }
    }
    function make() {
        var loader = createTemporaryObject(buttonComponent, tc)
        verify(loader && loader.item, "the button loads")
        var b = loader.item
        b.channelID = entrance
        b.timelinePanel = timeline
        return b
    }
    function setFunctions(names) {
        var list = names.map(function(n) { return { main_function: n } })
        sim.control("POST", "/smartsearch", { info: { functions: list } })
        // A request already in flight (the popup's own check) drops a new
        // one: ask until the answer holds the new list.
        tryVerify(function() { service.checkStatus(); return service.functions === JSON.stringify(list) }, 10000,
                  "functions arrive")
    }
    function lastBody() {
        var list = sim.received("createTask")
        verify(list.length > 0, "createTask was sent")
        return list[list.length - 1].body
    }
    // The popup open for a channel, its period an hour ending now.
    function opened(b, chID, tile) {
        if (tile)
            b.view = tile
        verify(b.openFor(chID || entrance))
        tryVerify(function() { return b.popup.visible })
        return b.popup
    }

    function test_kindsFollowTheFunctions_data() {
        return [
            { tag: "none", functions: [], kinds: [0] },
            { tag: "missing and occlusion", functions: ["MissingDetection", "TamperingDetection"], kinds: [0, 1, 3] },
            { tag: "intrusion and vehicles", functions: ["SmartAreaIntrusion", "VehicleDetection", "ForeignDetection"], kinds: [0, 2, 4, 5] },
            { tag: "people", functions: ["SmartHumanDetection"], kinds: [0, 4] },
        ]
    }
    function test_kindsFollowTheFunctions(data) {
        setFunctions(data.functions)
        var p = opened(make())
        compare(p.kinds, data.kinds)
        // A functions text that is no array keeps the last list.
        compare(Rules.parseFunctions("{oops", ["X"]), ["X"])
        // The debug switch offers vehicles whenever any function is named.
        compare(Rules.shownKinds(["MissingDetection"], true), [0, 1, 5])
        compare(Rules.shownKinds([], true), [0])
    }

    function test_durationUnder30SecondsKeepsStartDisabled() {
        var p = opened(make())
        var now = Date.now()
        p.setPeriod(now - 29000, now)
        verify(!p.startEnabled)
        verify(p.durationHintShown)
        verify(!p.start())
        p.setPeriod(now - 30000, now)
        verify(p.startEnabled)
        verify(!p.durationHintShown)
        // A duration choice hides the hint and sets the end from the start.
        p.setPeriod(now - 29000, now)
        p.setDuration(2)
        compare(p.s.endMs, now - 29000 + 2 * 3600000)
        verify(!p.durationHintShown)
        // A new start keeps the chosen duration.
        p.setStart(now - 7200000)
        compare(p.s.endMs, now)
        verify(!findChild(p, "smartSearchTo").visible)
        p.setDuration(0)
        verify(findChild(p, "smartSearchTo").visible)
    }

    function test_regionAndVehicleChecks() {
        setFunctions(["TamperingDetection", "VehicleDetection"])
        var p = opened(make())
        p.setKind(0)
        verify(!p.start())
        compare(p.hint, "Select the region and time duration for analysis.")
        p.setKind(5)
        p.setCell(1, 1, true)
        verify(!p.start())
        compare(p.hint, "You need to select at least one vehicle type.")
        compare(sim.received("createTask").length, 0)
        // Camera occlusion needs no cell.
        p.setCell(1, 1, false)
        p.setKind(3)
        verify(p.start())
        verify(!p.visible, "the popup closes at once")
        tryVerify(function() { return sim.received("createTask").length === 1 }, 10000)
        compare(lastBody().roi.items, [])
        compare(lastBody().tampering_detection.enabled, true)
    }

    function test_parametersReachTheServer() {
        setFunctions(["SmartHumanDetection", "VehicleDetection"])
        var b = make()
        var p = opened(b, entrance, fisheyeTile)
        var now = Date.now()
        p.setPeriod(now - 600000, now)
        p.setCell(2, 3, true)
        p.setCell(9, 0, true)
        p.update({ skip: 4, sensitivity: 0 })
        p.setKind(4)
        p.setHuman({ colorOn: true, color: 6, text: true })
        verify(p.start())
        tryVerify(function() { return sim.received("createTask").length === 1 }, 10000)
        var body = lastBody()
        compare(body.user, "admin")
        compare(body.channel_id, entrance)
        compare(body.stream_id, 255)
        compare(body.roi.type, "grid")
        compare(body.roi.row_num, 10)
        compare(body.roi.column_num, 10)
        compare(body.roi.items, [[9, 0], [2, 3]])
        compare(body.start_time, now - 600000)
        compare(body.end_time, now)
        compare(body.skipped_key_frame, 6)
        compare(body.sensitivity, 1)
        compare(body.foreground_detection.enabled, false)
        compare(body.smart_human_detection.enabled, true)
        compare(body.smart_human_detection.upper_body, { color: ["#AA00FF"], text: true })
        compare(body.vehicle_detection.enabled, false)
        verify(body.missing_detection === undefined)
        compare(body.processor, "auto")
        compare(body.fisheye_info, { norm_radius_x: 0.42, norm_radius_y: 0.47, max_latitude_angle: 90,
                                     excluded_radius_ratio: 0.1, pan: 30, tilt: -20, zoom: 2,
                                     mount_type: 1, view_type: 4 })
        verify(body.thr_match === undefined, "no advanced settings without the debug switch")

        // Vehicles with acceleration off, on an undewarped tile.
        setting.enableSmartSearchAccel = false
        b.view = null
        p = opened(b, parking)
        p.setPeriod(now - 600000, now)
        p.setCell(0, 0, true)
        p.setKind(5)
        p.setVehicle({ car: true, carColor: 2, bus: true })
        verify(p.start())
        tryVerify(function() { return sim.received("createTask").length === 2 }, 10000)
        body = lastBody()
        compare(body.processor, "cpu")
        verify(body.fisheye_info === undefined)
        compare(body.vehicle_detection.vehicle, { car: { enabled: true, color: ["#FFA500"] }, motorcycle: { enabled: false },
                                                  bus: { enabled: true }, truck: { enabled: false }, bicycle: { enabled: false } })
        compare(body.skipped_key_frame, 1)
        compare(body.sensitivity, 5)

        // Without both version-2 capabilities no processor is sent.
        var ctx = { user: "u", channelID: "c", kinds: [0], processor: "", fisheye: null, advanced: false }
        verify(Rules.buildParams(Rules.defaultState(), ctx).processor === undefined)
        ctx.advanced = true
        var withAdvanced = Rules.buildParams(Rules.defaultState(), ctx)
        compare([withAdvanced.thr_match, withAdvanced.thr_heuris, withAdvanced.thr_illum, withAdvanced.thr_area_trig], [10, 122, 122, 48])
    }

    function test_settingsAreRememberedPerChannel() {
        setFunctions(["ForeignDetection"])
        var b = make()
        var p = opened(b, entrance)
        p.setKind(2)
        p.setCell(4, 4, true)
        p.update({ sensitivity: 4 })
        verify(p.start())
        tryVerify(function() { return sim.received("createTask").length === 1 }, 10000)
        p = opened(b, parking)
        compare(p.s.kind, 0)
        compare(p.s.sensitivity, 2)
        p.close()
        p = opened(b, entrance)
        compare(p.s.kind, 2)
        compare(p.s.sensitivity, 4)
        // A successful start cleared the grid.
        tryVerify(function() { return Rules.cellsOf(b.popup.remembered[entrance].grid).length === 0 }, 10000)
        p.close()
        p = opened(b, entrance)
        compare(Rules.cellsOf(p.s.grid), [])
    }

    function test_callbackOutcomes_data() {
        return [
            { tag: "success", errors: null, unavailable: false, message: "" },
            { tag: "HTTP 404", errors: { http: 404 }, unavailable: true, message: "" },
            { tag: "0xC4000105", errors: { code: 0xC4000105 }, unavailable: true, message: "" },
            { tag: "0xC4000106", errors: { code: 0xC4000106 }, unavailable: true, message: "" },
            { tag: "0xC4000108", errors: { code: 0xC4000108 }, unavailable: true, message: "" },
            { tag: "0xC4000109", errors: { code: 0xC4000109, message: "disk full" }, unavailable: false, message: "disk full (0xC4000109)" },
            { tag: "no message", errors: { code: 0xC4000101, message: "" }, unavailable: false, message: "An unexpected error has occurred. (0xC4000101)" },
        ]
    }
    function test_callbackOutcomes(data) {
        if (data.errors)
            sim.control("POST", "/smartsearch", { errors: { createTask: data.errors } })
        var b = make()
        var listed = 0
        b.taskListRequested.connect(function() { ++listed })
        var p = opened(b)
        p.setCell(0, 0, true)
        verify(p.start())
        tryVerify(function() { return sim.received("createTask").length === 1 }, 10000)
        if (data.unavailable) {
            tryVerify(function() { return !service.available }, 10000)
            // The next start is refused before anything is sent.
            p.openFor(entrance, service, Date.now(), null)
            p.setCell(0, 0, true)
            verify(!p.start())
            compare(b.message, "Set up ORV Smart Search first")
            compare(sim.received("createTask").length, 1)
        } else if (data.message !== "") {
            tryVerify(function() { return b.message !== "" }, 10000)
            compare(b.message, data.message)
            verify(service.available)
        } else {
            tryVerify(function() { return listed === 1 }, 10000)
            tryVerify(function() { return sim.received("getTaskList").length >= 1 }, 10000)
            compare(b.message, "")
        }
    }

    function test_gpuQuestionOncePerServerWhenAnswered() {
        setting.showSmartSearchGpuHint = true
        // A failed answer opens the popup and is asked again next time.
        sim.control("POST", "/smartsearch", { gpu: "{oops" })
        var b = make()
        var p = opened(b)
        compare(sim.received("gpu").length, 1)
        p.close()
        p = opened(b)
        compare(sim.received("gpu").length, 2)
        p.close()
        // A count above 0 shows the hint first; the answer is kept.
        sim.control("POST", "/smartsearch", { gpu: { data: { gpu_count: 2 } } })
        verify(b.openFor(entrance))
        var hint = b.gpuHint
        tryVerify(function() { return hint.visible }, 10000)
        verify(!b.popup.visible)
        b.closeGpuHint(false)
        verify(b.popup.visible)
        compare(sim.received("gpu").length, 3)
        b.popup.close()
        verify(b.openFor(entrance))
        verify(hint.visible)
        compare(sim.received("gpu").length, 3, "cached for the server")
        b.closeGpuHint(true)
        verify(!setting.showSmartSearchGpuHint)
        // With acceleration off nothing is asked.
        b.popup.close()
        setting.showSmartSearchGpuHint = true
        setting.enableSmartSearchAccel = false
        p = opened(b)
        compare(sim.received("gpu").length, 3)
    }

    function test_gpuTimeoutOpensThePopup() {
        setting.showSmartSearchGpuHint = true
        sim.setGpuTimeout(300)
        sim.control("POST", "/smartsearch", { gpu_delay: 2 })
        var b = make()
        verify(b.openFor(entrance))
        tryVerify(function() { return b.popup.visible }, 5000)
        compare(Object.keys(b.gpuCounts).length, 0)
    }

    function test_unavailableServiceDoesNotOpen() {
        var b = make()
        service.available = false
        verify(!b.available)
        verify(!b.openFor(entrance))
        verify(!b.popup.visible)
        service.checkStatus()
        tryVerify(function() { return b.available }, 10000, "the button re-reads availability")
    }

    function test_versionHint_data() {
        return [
            { tag: "newer patch", latest: "1.3.1", current: "1.3.0", newer: true },
            { tag: "numbers, not text", latest: "1.10.0", current: "1.9.9", newer: true },
            { tag: "missing part", latest: "2", current: "1.9", newer: true },
            { tag: "equal with missing zero", latest: "1.3", current: "1.3.0", newer: false },
            { tag: "older", latest: "1.2.0", current: "1.3.0", newer: false },
            { tag: "fourth part ignored", latest: "1.3.0.9", current: "1.3.0.1", newer: false },
        ]
    }
    function test_versionHint(data) {
        compare(Rules.versionNewer(data.latest, data.current), data.newer)
    }
    function test_versionHintShownFromTheService() {
        sim.control("POST", "/smartsearch", { info: { current_version: "1.2.0", latest_version: "1.10.0" } })
        service.checkStatus()
        tryVerify(function() { return service.latestVersion === "1.10.0" }, 10000)
        var p = opened(make())
        verify(p.newerVersion)
        verify(findChild(p, "smartSearchVersionHint").visible)
    }

    // ---- the background-task list's actions ------------------------------------------

    function runTask(b) {
        var p = opened(b)
        var now = Date.now()
        p.setPeriod(now - 900000, now)
        p.setCell(5, 5, true)
        verify(p.start())
        var id = ""
        tryVerify(function() {
            var kept = sim.control("GET", "/smartsearch").tasks.nvr1
            id = kept && kept.length === 1 ? kept[0].task_id : ""
            return id !== "" && sim.taskIds().indexOf(id) >= 0
        }, 10000, "the task is listed")
        return sim.task(id)
    }
    function test_cancelAndDeleteActAtOnce() {
        sim.control("POST", "/smartsearch", { step: 30 })
        var b = make()
        var t = runTask(b)
        verify(b.cancelTask(t))
        compare(t.taskState, 2)
        tryVerify(function() { return sim.received("cancelTask").length === 1 }, 10000)
        var id = t.guid
        verify(b.deleteTask(t))
        compare(sim.taskIds().indexOf(id), -1)
        tryVerify(function() { return sim.received("deleteTask").length === 1 }, 10000)
        compare(sim.received("deleteTask")[0].id, id)
        compare(b.message, "")
    }
    function test_actionErrors_data() {
        return [
            { tag: "not installed", errors: { code: 0xC4001306, message: "x" },
              message: "ORV Smart Search is not installed or not enabled on this NAS. (0xC4001306)" },
            { tag: "other", errors: { code: 0xC4000104, message: "no such task" }, message: "no such task (0xC4000104)" },
        ]
    }
    function test_actionErrors(data) {
        var b = make()
        var t = runTask(b)
        sim.control("POST", "/smartsearch", { errors: { cancelTask: data.errors } })
        verify(b.cancelTask(t))
        tryVerify(function() { return b.message !== "" }, 10000)
        compare(b.message, data.message)
    }
    function test_actionNotFoundReopensTheFlow() {
        var b = make()
        var t = runTask(b)
        sim.control("POST", "/smartsearch", { errors: { deleteTask: { http: 404 } } })
        verify(!b.popup.visible)
        verify(b.deleteTask(t))
        tryVerify(function() { return b.popup.visible }, 10000)
        compare(b.popup.channelID, entrance)
    }
    function test_resultSpansReachTheTimeline() {
        sim.control("POST", "/smartsearch", { step: 0.2 })
        var b = make()
        var t = runTask(b)
        var from = t.startTime.getTime(), to = t.endTime.getTime()
        wait(800)
        service.queryTaskList()
        tryVerify(function() { return t.taskState === 4 }, 10000, "the task is done")
        timeline.played = []
        verify(b.openTask(t))
        tryVerify(function() { return timeline.played.length === 3 }, 10000)
        var third = Math.floor((to - from) / 3)
        compare(timeline.played[0], { start: from, end: from + Math.floor(third / 2) })
        compare(b.results[t.guid].length, 3)
        verify(!b.resultsTab.visible)
        // With the debug switch on they fill the results tab instead.
        globalData.enableDebug = true
        timeline.played = []
        verify(b.openTask(t))
        tryVerify(function() { return b.resultsTab.visible }, 10000)
        globalData.enableDebug = false
        compare(b.resultsTab.spans.length, 3)
        compare(timeline.played.length, 0)
        // An error shows its code.
        sim.control("POST", "/smartsearch", { errors: { getResult: { code: 0xC4000104, message: "gone" } } })
        verify(b.openTask(t))
        tryVerify(function() { return b.message === "gone (0xC4000104)" }, 10000)
    }
}
