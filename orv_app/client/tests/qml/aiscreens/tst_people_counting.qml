import QtQuick
import QtTest
import "qrc:/peoplecounting.js" as Rules

// The people-counting panel against the AI command endpoint of the signed-in
// simulator server, on an injected clock: the application and counter
// lists, units per period, drill-down spans, the report requests and their
// rows, the refresh across midnight, failures and the network-log lines.
TestCase {
    id: tc
    name: "PeopleCountingPanel"
    when: windowShown
    width: 420
    height: 700

    property string entrance: ""
    property string parking: ""
    // The panel's clock.
    property date now: new Date(2026, 11, 30, 10, 0, 0)

    // Shown in the window (the test case itself is not).
    Item { id: stage; width: 420; height: 700 }
    Component {
        id: panelComponent
        Loader { width: 400; height: 680; source: "qrc:/PeopleCountingPanel.qml" }
    }

    function entry(subject, type, channel, app, hw, taskID) {
        return { subj_name: subject, type: type, channel_guid: channel,
                 data: { ai_service_name: subject, app_display_name: app, hardware_info: hw, address: "127.0.0.1",
                         optional_identifier: taskID } }
    }
    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        stage.parent = tc.parent
        entrance = sim.channelNamed("Entrance")
        parking = sim.channelNamed("Parking")
        sim.setHumanServices([
            entry("iva.sub.lc1", "CrossLineCounting", entrance, "Counter app", "CPU", "cl-task-2"),
            entry("iva.sub.lc2", "PeopleCounting", entrance, "Counter app", "CPU", "cl-task-1"),
            entry("iva.sub.hd1", "HumanDetection", entrance, "Detector", "GPU", ""),
            entry("iva.sub.as1", "AreaStay", parking, "Stay app", "GPU", "as-task-1"),
        ])
    }
    function init() {
        sim.control("DELETE", "/ai/counting")
        sim.control("POST", "/ai/counting", { tasks: "default", channels: [entrance, parking] })
        now = new Date(2026, 11, 30, 10, 0, 0)
    }
    function make() {
        var l = createTemporaryObject(panelComponent, stage)
        verify(l && l.item, "the panel loads")
        var p = l.item
        p.clock = function() { return tc.now }
        p.debounceMs = 0
        p.timeoutMs = 30000
        return p
    }
    function reports() {
        return sim.control("GET", "/ai/counting").received.filter(function(r) { return r.cmd.indexOf("/v2/reports/") === 0 })
    }
    function lastReport() {
        var r = reports()
        verify(r.length > 0, "a report was asked")
        return r[r.length - 1].cmd
    }
    // The panel with the first application and its counters.
    function withCounters(p, index) {
        p.chooseApp(index === undefined ? 1 : index)
        tryVerify(function() { return p.counters.length > 0 }, 10000, "counters arrive")
        return p
    }
    function settled(p) {
        tryVerify(function() { return !p.loading }, 10000, "the report arrives")
    }

    function test_applicationList() {
        var p = make()
        compare(p.apps.map(function(a) { return a.label }),
                ["None", "Counter app (CPU@127.0.0.1)", "Stay app (GPU@127.0.0.1)"])
        compare(p.apps[1].subject, "iva.sub.lc1")
        compare(p.apps[1].taskID, "cl-task-2")
        compare(p.apps[2].channelID, parking)
    }

    function test_counterListAndSelection() {
        var p = withCounters(make())
        compare(p.counters.map(function(c) { return c.label }),
                ["Main door (Counter)", "Side door (Counter)", "Hall (Area Density)", "Queue (Area Stay)"])
        compare(p.counters[0].parents, ["cl-task-1", "cl-task-2"])
        // The application's task (cl-task-2) selects the shared counter.
        compare(p.counterIndex, 0)
        var rows = [["cl-task-1", 0], ["cl-task-2", 0], ["rtt-own", 1], ["as-task-1", 3], ["ad-task-1", 2], ["nothing", 0]]
        for (var i = 0; i < rows.length; ++i)
            compare(Rules.selectIndex(p.counters, rows[i][0]), rows[i][1], rows[i][0])
        verify(p.showTask("iva.sub.lc1", "as-task-1"))
        compare(p.counterIndex, 3)
        // The task list went to the application's subject.
        var asked = sim.control("GET", "/ai/counting").received.filter(function(r) { return r.cmd === "/v2/tasks?from=non_mobile" })
        verify(asked.length > 0)
        compare(asked[0].subject, "iva.sub.lc1")
    }

    // The automation names an application by its display text and a counter.
    function test_counterOfApplicationByLabel() {
        var p = make()
        verify(!p.showCounterOfApp("Nobody (CPU@127.0.0.1)", "as-task-1"))
        compare(p.appIndex, 0)
        verify(p.showCounterOfApp("Stay app (GPU@127.0.0.1)", "as-task-1"))
        compare(p.appIndex, 2)
        tryVerify(function() { return p.counters.length > 0 }, 10000, "counters arrive")
        compare(p.counterIndex, 3)
        // The same application again: the counter alone changes.
        verify(p.showCounterOfApp("Stay app (GPU@127.0.0.1)", "rtt-own"))
        compare(p.appIndex, 2)
        compare(p.counterIndex, 1)
    }

    // The right panel, asked by the automation for a service (by channel and
    // subject) and a counter, brings the Human tab forward on them.
    Component {
        id: rightPanelComponent
        Loader { width: 400; height: 700; source: "qrc:/RightPanel.qml" }
    }
    function test_rightPanelShowsTheCounterTheAutomationNames() {
        var l = createTemporaryObject(rightPanelComponent, stage)
        verify(l && l.item, "the right panel loads")
        var r = l.item
        r.currentTab = "alarm"
        verify(!r.selectHumanCounterByAutomation(entrance, "iva.sub.as1", "as-task-1"), "that service is on another camera")
        verify(!r.selectHumanCounterByAutomation(parking, "iva.sub.nobody", "as-task-1"))
        compare(r.currentTab, "alarm")
        verify(r.selectHumanCounterByAutomation(parking, "iva.sub.as1", "as-task-1"))
        compare(r.currentTab, "human")
        var p = findChild(r, "peopleCountingPanel")
        verify(p, "the Human tab holds the panel")
        compare(p.appIndex, 2)
        tryVerify(function() { return p.counterIndex === 3 }, 10000, "the Queue counter is chosen")
    }

    function test_unitsPerPeriod_data() {
        return [
            { tag: "1 day", days: 1, units: [0], after: 0 },
            { tag: "7 days", days: 7, units: [0], after: 0 },
            { tag: "8 days", days: 8, units: [0, 1], after: 0 },
            { tag: "31 days", days: 31, units: [0, 1, 2, 3, 4], after: 2 },
            { tag: "365 days", days: 365, units: [0, 1, 2, 3, 4], after: 2 },
            { tag: "366 days", days: 366, units: [0, 1, 2, 3, 4], after: 3 },
        ]
    }
    function test_unitsPerPeriod(data) {
        var start = new Date(2026, 0, 1)
        var end = new Date(2026, 0, data.days)
        compare(Rules.wholeDays(start, end), data.days)
        compare(Rules.unitsFor(data.days), data.units)
        compare(Rules.unitAfterChange(data.days, 0), data.after)
        // A unit still offered stays; one no longer offered falls back to days.
        compare(Rules.unitAfterChange(data.days, 1), data.days > 365 ? 3 : data.days > 30 ? 2 : data.days > 7 ? 1 : 0)
        var p = make()
        p.setPeriodChoice(2)
        p.setSpecified(start, end)
        compare(p.units, data.units)
        compare(p.unit, data.after)
    }

    function test_specifiedDatesStayInOrder() {
        var p = make()
        p.setPeriodChoice(2)
        p.setSpecified(new Date(2026, 11, 1), new Date(2026, 11, 10))
        p.setSpecStart(new Date(2026, 11, 20))
        compare(p.specStart.getTime(), new Date(2026, 11, 10).getTime(), "a start after the end is the end")
        p.setSpecStart(new Date(2026, 11, 2))
        p.setSpecEnd(new Date(2026, 10, 1))
        compare(p.specEnd.getTime(), new Date(2026, 11, 2).getTime(), "an end before the start is the start")
        compare(p.days, 1)
    }

    function test_identifiersStayOneSegment() {
        compare(Rules.reportCommand("crossline", "rtt/1&x=2", "scale=day"),
                "/v2/reports/crossline/rtt%2F1%26x%3D2/counts?from=non_mobile&scale=day")
        // End to end: the simulator reads the counter back whole.
        sim.control("POST", "/ai/counting", { tasks: [{ task_id: "t&1", name: "Odd", function: "CrossLine",
                                                         source: { channel_id: entrance },
                                                         zones: [{ zone_id: "z", rtt_settings: [{ setting_id: "rtt/1&x=2", name: "Odd" }] }] }] })
        var p = withCounters(make())
        settled(p)
        // The day's row, expanded at once into its hours.
        tryVerify(function() { return p.rows.length === 1 && p.rows[0].children.length === 24 }, 10000)
        compare(reports()[reports().length - 2].cmd.indexOf("/v2/reports/crossline/rtt%2F1%26x%3D2/counts?from=non_mobile&scale=day"), 0)
        compare(lastReport().indexOf("/v2/reports/crossline/rtt%2F1%26x%3D2/counts?from=non_mobile&scale=hour"), 0)
        var terms = sim.control("GET", "/ai/counting").received.filter(function(r) { return r.cmd.indexOf("/v2/rtt_settings/") === 0 })
        compare(terms[terms.length - 1].cmd, "/v2/rtt_settings/rtt%2F1%26x%3D2?from=non_mobile")
    }

    function test_drillDownSpans_data() {
        var d = function(y, m, day) { return new Date(y, m - 1, day) }
        var far = d(2030, 1, 1)
        return [
            { tag: "day: its hours", unit: 0, row: d(2026, 12, 30), end: far, scale: "hour", from: d(2026, 12, 30), to: d(2026, 12, 30), sigma: true },
            { tag: "week from a Wednesday", unit: 1, row: d(2026, 12, 2), end: far, scale: "day", from: d(2026, 12, 2), to: d(2026, 12, 5), sigma: false },
            { tag: "week from a Saturday", unit: 1, row: d(2026, 12, 5), end: far, scale: "day", from: d(2026, 12, 5), to: d(2026, 12, 12), sigma: false },
            { tag: "week cut at the month's end", unit: 1, row: d(2026, 12, 27), end: far, scale: "day", from: d(2026, 12, 27), to: d(2026, 12, 31), sigma: false },
            { tag: "week cut at the filter's end", unit: 1, row: d(2026, 12, 6), end: d(2026, 12, 10), scale: "day", from: d(2026, 12, 6), to: d(2026, 12, 10), sigma: false },
            { tag: "month: its weeks", unit: 2, row: d(2026, 2, 15), end: far, scale: "week", from: d(2026, 2, 15), to: d(2026, 2, 28), sigma: false },
            { tag: "quarter: its months", unit: 3, row: d(2026, 4, 1), end: far, scale: "month", from: d(2026, 4, 1), to: d(2026, 6, 1), sigma: false },
            { tag: "quarter cut at the year's end", unit: 3, row: d(2026, 11, 1), end: far, scale: "month", from: d(2026, 11, 1), to: d(2026, 12, 31), sigma: false },
            { tag: "quarter cut at the filter's end", unit: 3, row: d(2026, 4, 1), end: d(2026, 5, 10), scale: "month", from: d(2026, 4, 1), to: d(2026, 5, 10), sigma: false },
            { tag: "year: its quarters", unit: 4, row: d(2025, 2, 15), end: far, scale: "quarter", from: d(2025, 2, 15), to: d(2025, 12, 31), sigma: false },
        ]
    }
    function test_drillDownSpans(data) {
        var s = Rules.expandSpan(data.unit, data.row, data.end)
        compare(s.scale, data.scale)
        compare(s.start.getTime(), data.from.getTime())
        compare(s.end.getTime(), data.to.getTime())
        compare(s.sigma, data.sigma)
    }

    function test_reportRowsChartAndExpansion() {
        var p = withCounters(make())
        p.setPeriodChoice(2)
        p.setSpecified(new Date(2026, 11, 1), new Date(2026, 11, 8))
        p.setUnit(1)
        settled(p)
        compare(lastReport(), "/v2/reports/crossline/rtt-shared/counts?from=non_mobile&scale=week&start_year=2026"
                              + "&start_month=12&start_day=1&end_year=2026&end_month=12&end_day=8")
        compare(p.rows.map(function(r) { return r.text }), ["2026-12-01 00:00:00", "2026-12-06 00:00:00"])
        compare(p.chartSeries.length, 3)
        compare(p.chartSeries[0].length, 2)
        compare(p.chartSeries[0][0].x, new Date(2026, 11, 1).getTime())
        var chart = findChild(p, "peopleCountingChart")
        verify(chart.item, "Qt Charts draws the trend")
        compare(chart.item.pointCounts(), [2, 2, 2])
        verify(p.expandRow(0))
        tryVerify(function() { return p.rows[0].children.length === 5 }, 10000)
        compare(lastReport(), "/v2/reports/crossline/rtt-shared/counts?from=non_mobile&scale=day&start_year=2026"
                              + "&start_month=12&start_day=1&end_year=2026&end_month=12&end_day=5")
        compare(p.tableRows.length, 7)
        compare(p.tableRows[1].depth, 1)
        // Captions of the counter's terms: the defaults without "traffic".
        compare(p.seriesNames("crossline"), ["Inbound", "Outbound", "Summary"])
    }

    function test_captionsFromTheCounterTerms() {
        sim.control("POST", "/ai/counting", { captions: { "rtt-shared": { inbound: "In", outbound: "Out", summary: "Net" } } })
        var p = withCounters(make())
        tryVerify(function() { return p.captions.inbound === "In" }, 10000)
        compare(p.seriesNames("crossline"), ["In", "Out", "Net"])
    }

    function test_oneDayExpandsItsOnlyRowIntoHours() {
        var p = withCounters(make())
        p.chooseCounter(3) // area stay
        settled(p)
        tryVerify(function() { return p.rows.length === 1 && p.rows[0].children.length === 24 }, 10000)
        compare(reports()[reports().length - 2].cmd,
                "/v2/reports/areastay/as-task-1/counts?from=non_mobile&scale=day&start_year=2026&start_month=12"
                + "&start_day=30&end_year=2026&end_month=12&end_day=30")
        compare(lastReport(), "/v2/reports/areastay/as-task-1/counts?from=non_mobile&scale=hour&start_year=2026"
                              + "&start_month=12&start_day=30&end_year=2026&end_month=12&end_day=30&sigma=true")
        compare(p.chartSeries.length, 5)
        compare(p.chartSeries[0].length, 24)
        compare(p.rows[0].values.length, 5)
    }

    function test_withinThreeDays() {
        var p = withCounters(make())
        p.chooseCounter(2)
        p.setPeriodChoice(1)
        settled(p)
        compare(lastReport(), "/v2/reports/areadensity/ad-task-1/counts?from=non_mobile&scale=day&start_year=2026"
                              + "&start_month=12&start_day=28&end_year=2026&end_month=12&end_day=30")
        compare(p.rows.length, 3)
    }

    function test_refreshAcrossMidnightMovesToday() {
        now = new Date(2026, 11, 31, 23, 59, 0)
        var p = withCounters(make())
        p.chooseCounter(2)
        settled(p)
        verify(lastReport().indexOf("start_year=2026&start_month=12&start_day=31&end_year=2026&end_month=12&end_day=31") > 0)
        var before = reports().length
        now = new Date(2027, 0, 1, 0, 1, 0)
        p.refreshMs = 200
        tryVerify(function() { return reports().filter(function(r) { return r.cmd.indexOf("start_year=2027&start_month=1&start_day=1") > 0 }).length > 0 }, 10000)
        verify(reports().length > before)
        // Hidden, it stops.
        p.active = false
        // What was sent before has arrived once no request is in flight.
        tryVerify(function() { return p.pending.length === 0 }, 10000)
        var count = reports().length
        wait(600)
        compare(reports().length, count)
    }

    function test_failures() {
        var p = withCounters(make())
        p.chooseCounter(2)
        p.setPeriodChoice(1)
        settled(p)
        compare(p.rows.length, 3)
        verify(!p.failed)
        // A report that times out after a successful one.
        sim.control("POST", "/ai/counting", { silent: ["ad-task-1"] })
        p.timeoutMs = 300
        p.requestReport()
        tryVerify(function() { return p.failed }, 5000)
        compare(p.rows.length, 0)
        compare(p.chartSeries.length, 0)
        verify(findChild(p, "peopleCountingFailed").visible)
        // An unreadable body fails but keeps the table.
        sim.control("POST", "/ai/counting", { silent: [] })
        p.requestReport()
        settled(p)
        verify(!p.failed)
        compare(p.rows.length, 3)
        sim.control("POST", "/ai/counting", { garbage: ["ad-task-1"] })
        p.requestReport()
        tryVerify(function() { return p.failed }, 5000)
        compare(p.rows.length, 3)
        // Another status is only logged.
        sim.control("POST", "/ai/counting", { garbage: [], status: { "ad-task-1": 500 } })
        p.setPeriodChoice(0)
        settled(p)
        verify(!p.failed)
        verify(!p.noData)
        // No items: "No data".
        sim.control("POST", "/ai/counting", { status: {}, empty: ["ad-task-1"] })
        p.setPeriodChoice(1)
        settled(p)
        verify(p.noData)
        verify(findChild(p, "peopleCountingNoData").visible)
        compare(p.chartSeries.length, 0)
    }

    function test_networkLogLines() {
        sim.control("POST", "/ai/counting", { status: { "as-task-1": 503 } })
        var p = withCounters(make())
        p.chooseCounter(3)
        settled(p)
        p.chooseCounter(2)
        settled(p)
        var log = sim.networkLog()
        verify(log.indexOf("[SEND] /open_ai/orv_ai_cgi/iva/cmd /v2/tasks\r{") >= 0, "task list sent")
        verify(log.indexOf("[RECV] /open_ai/orv_ai_cgi/iva/cmd /tasks \r{") >= 0, "task list received")
        verify(log.indexOf("[SEND] /open_ai/orv_ai_cgi/iva/cmd /v2/rtt_settings\r{") >= 0, "counter terms sent")
        verify(log.indexOf("[SEND] /open_ai/orv_ai_cgi/iva/cmd /v2/reports/areadensity/ad-task-1/counts?scale=day&start_year=2026"
                           + "&start_month=12&start_day=30&end_year=2026&end_month=12&end_day=30\r{") >= 0, "report sent")
        verify(log.indexOf("[RECV] /open_ai/orv_ai_cgi/iva/cmd /reports/areadensity/ad-task-1/counts \r{") >= 0, "report received")
        verify(log.indexOf("[RECV] /open_ai/orv_ai_cgi/iva/cmd reports/areastay/as-task-1/counts error 503") >= 0, "report error")
        verify(log.indexOf("sid=") < 0, "no session id")
    }
}
