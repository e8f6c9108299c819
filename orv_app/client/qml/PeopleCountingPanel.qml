import QtQuick
import "component"
import "qrc:/peoplecounting.js" as Rules

// The right panel's "Human" tab: what the servers' people-analytics
// applications counted. For a chosen application and one of its counters
// (a counting line, a density area or an area-stay area) it asks the
// service's server for a report over the filter's period, shows the periods
// as a table whose rows expand into finer periods, and draws the trend.
// Commands go to the AI command endpoint of the camera's server.
Item {
    id: panel
    objectName: "peopleCountingPanel"

    // Whether the tab is in front (the refresh runs only then).
    property bool active: visible
    // Injectable clock and intervals.
    property var clock: function() { return new Date() }
    property int timeoutMs: 30000
    property int refreshMs: 180000
    property int debounceMs: 1000

    readonly property var rules: Rules
    readonly property string commandPath: "/open_ai/orv_ai_cgi/iva/cmd"
    property var apps: Rules.appEntries([], qsTr("None"))
    property int appIndex: 0
    readonly property var activeApp: appIndex > 0 && appIndex < apps.length ? apps[appIndex] : null
    property var counters: []
    property int counterIndex: -1
    readonly property var counter: counterIndex >= 0 && counterIndex < counters.length ? counters[counterIndex] : null
    // The three series' captions of a line counter.
    property var captions: defaultCaptions()
    // 0 "Today", 1 "Within three days", 2 "Specified time".
    property int periodChoice: 0
    property date specStart: Rules.dayOf(new Date())
    property date specEnd: Rules.dayOf(new Date())
    property int unit: 0
    readonly property var filter: Rules.period(periodChoice, clockDay, specStart, specEnd)
    readonly property int days: Rules.wholeDays(filter.start, filter.end)
    readonly property var units: periodChoice === 2 ? Rules.unitsFor(days) : [0]
    // The day the clock showed at the last request.
    property date clockDay: Rules.dayOf(clock())
    // A task id to select once the counters are known ("" when none).
    property string pendingTaskID: ""

    // The table: top rows {time, text, values, expanded, children, loading}.
    property var rows: []
    // The chart: one list of {x: ms, y} per series.
    property var chartSeries: []
    property bool loading: false
    property bool failed: false
    property bool noData: false
    property int generation: 0

    function log() { console.log.apply(console, ["[PeopleCounting]"].concat(Array.prototype.slice.call(arguments))) }
    function defaultCaptions() { return { inbound: qsTr("Inbound"), outbound: qsTr("Outbound"), summary: qsTr("Summary") } }
    function kindWords() { return { crossline: qsTr("Counter"), areadensity: qsTr("Area Density"), areastay: qsTr("Area Stay") } }
    function seriesNames(kind) {
        if (kind === "crossline")
            return [captions.inbound, captions.outbound, captions.summary]
        if (kind === "areadensity")
            return [qsTr("Average"), qsTr("Count")]
        return [qsTr("Total"), qsTr("Average dwell time"), qsTr("Short pass"), qsTr("Short stay"), qsTr("Long stay")]
    }

    // ---- lists ---------------------------------------------------------------------

    function reloadApps() {
        const previous = activeApp ? activeApp.label : ""
        apps = Rules.appEntries(dataService.getHumanServices(), qsTr("None"))
        let index = 0
        for (let i = 1; i < apps.length; ++i)
            if (apps[i].label === previous)
                index = i
        if (index !== appIndex || !activeApp)
            chooseApp(index)
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onHumanServiceChanged() { panel.reloadApps() }
    }
    Component.onCompleted: reloadApps()

    function chooseApp(index) {
        appIndex = index
        counters = []
        counterIndex = -1
        clearReport()
        if (activeApp)
            loadCounters()
    }
    // Asks to show a task (an AI entry's double click elsewhere).
    function showTask(subject, taskID) {
        pendingTaskID = taskID
        for (let i = 1; i < apps.length; ++i)
            if (apps[i].subject === subject)
                return showAppAt(i)
        return false
    }
    // Asks to show a counter of the application with that display text
    // (the automation's people count names a service and a counter).
    function showCounterOfApp(label, taskID) {
        pendingTaskID = taskID
        for (let i = 1; i < apps.length; ++i)
            if (apps[i].label === label)
                return showAppAt(i)
        return false
    }
    function showAppAt(i) {
        if (i !== appIndex)
            chooseApp(i)
        else if (counters.length > 0)
            applyPendingTask()
        return true
    }
    function applyPendingTask() {
        const wanted = pendingTaskID !== "" ? pendingTaskID : (activeApp ? activeApp.taskID : "")
        pendingTaskID = ""
        chooseCounter(Rules.selectIndex(counters, wanted))
    }
    function loadCounters() {
        const app = activeApp
        const gen = ++generation
        command(app, "/v2/tasks?from=non_mobile", "/v2/tasks", "/tasks", "tasks", function(ok, status, reply) {
            if (gen !== panel.generation || !ok || !reply)
                return
            const known = function(ch) { return !!ch && !!dataService.getChannel(ch) }
            panel.counters = Rules.counterEntries(reply.tasks, known, panel.kindWords())
            panel.applyPendingTask()
        })
    }
    function chooseCounter(index) {
        counterIndex = index
        captions = defaultCaptions()
        const c = counter
        if (c && c.kind === "crossline") {
            const app = activeApp
            command(app, "/v2/rtt_settings/" + encodeURIComponent(c.id) + "?from=non_mobile", "/v2/rtt_settings",
                    "/rtt_settings", "rtt_settings", function(ok, status, reply) {
                if (ok && reply && reply.traffic && panel.counter === c) {
                    const t = reply.traffic
                    panel.captions = { inbound: t.inbound || qsTr("Inbound"), outbound: t.outbound || qsTr("Outbound"),
                                       summary: t.summary || qsTr("Summary") }
                }
            })
        }
        restartReport()
    }

    // ---- the filter ----------------------------------------------------------------

    function setPeriodChoice(choice) {
        periodChoice = choice
        if (choice !== 2)
            unit = 0
        else
            unit = Rules.unitAfterChange(days, unit)
        restartReport()
    }
    // The date fields: a start after the end is pulled back to the end, an
    // end before the start to the start.
    function setSpecStart(day) {
        specStart = Rules.clampStart(day, specEnd)
        specifiedChanged()
    }
    function setSpecEnd(day) {
        specEnd = Rules.clampEnd(specStart, day)
        specifiedChanged()
    }
    // Both fields at once (the end first).
    function setSpecified(start, end) {
        specEnd = Rules.dayOf(end)
        specStart = Rules.clampStart(start, specEnd)
        specifiedChanged()
    }
    function specifiedChanged() {
        unit = Rules.unitAfterChange(days, unit)
        restartReport()
    }
    function setUnit(u) {
        if (units.indexOf(u) < 0)
            return
        unit = u
        restartReport()
    }
    // Every change clears the table; the request follows once the filter rests.
    function restartReport() {
        clearReport()
        if (counter) {
            loading = true
            debounce.restart()
        }
    }
    Timer {
        id: debounce
        interval: panel.debounceMs
        onTriggered: panel.requestReport()
    }
    Timer {
        id: refresh
        objectName: "peopleCountingRefresh"
        interval: panel.refreshMs
        repeat: true
        running: panel.active && !!panel.counter
        onTriggered: panel.refreshNow()
    }
    function refreshNow() {
        const today = Rules.dayOf(clock())
        if (today.getTime() !== clockDay.getTime())
            log("a new day", Qt.formatDate(today, "yyyy-MM-dd"))
        requestReport()
    }

    // ---- reports -------------------------------------------------------------------

    function clearReport() {
        ++generation
        rows = []
        chartSeries = []
        failed = false
        noData = false
        loading = false
    }
    function fail() {
        failed = true
        rows = []
        chartSeries = []
    }
    function requestReport() {
        const c = counter
        if (!c || !activeApp)
            return
        clockDay = Rules.dayOf(clock())
        const f = filter
        const gen = ++generation
        const scale = Rules.SCALES[unit]
        const oneDay = days === 1
        loading = true
        report(c, scale, f.start, f.end, false, function(result) {
            if (gen !== panel.generation)
                return
            panel.loading = false
            if (result.timedOut) {
                panel.fail()
                return
            }
            if (result.unreadable) {
                panel.failed = true
                return
            }
            if (!result.ok)
                return
            panel.failed = false
            const list = Rules.rowsOf(c.kind, result.items)
            panel.noData = list.length === 0
            panel.rows = list.map(function(r) { return { time: r.time, text: r.text, values: r.values, expanded: false,
                                                          children: [], loading: false } })
            panel.chartSeries = oneDay ? [] : panel.seriesOf(list)
            if (list.length === 1 || oneDay) {
                for (let i = 0; i < panel.rows.length; ++i)
                    panel.expandRow(i)
            }
        })
    }
    function seriesOf(list) {
        const out = []
        const n = list.length > 0 ? list[0].values.length : 0
        for (let s = 0; s < n; ++s) {
            const points = []
            for (let i = 0; i < list.length; ++i)
                if (list[i].time)
                    points.push({ x: list[i].time.getTime(), y: Number(list[i].values[s]) || 0 })
            out.push(points)
        }
        return out
    }
    // A row's finer periods, under it.
    function expandRow(index) {
        const row = rows[index]
        if (!row || !row.time || row.expanded)
            return false
        const c = counter
        const span = Rules.expandSpan(unit, row.time, filter.end)
        const gen = generation
        const oneDay = days === 1
        setRow(index, { expanded: true, loading: true })
        report(c, span.scale, span.start, span.end, span.sigma, function(result) {
            if (gen !== panel.generation)
                return
            if (result.timedOut) {
                panel.fail()
                return
            }
            const list = result.ok ? Rules.rowsOf(c.kind, result.items) : []
            panel.setRow(index, { loading: false, children: list })
            if (oneDay && result.ok)
                panel.chartSeries = panel.seriesOf(list)
        })
        return true
    }
    function collapseRow(index) { setRow(index, { expanded: false, children: [] }) }
    function setRow(index, changes) {
        const copy = rows.slice()
        const r = Object.assign({}, copy[index])
        for (const k in changes)
            r[k] = changes[k]
        copy[index] = r
        rows = copy
    }
    // The table as shown: each top row followed by its expanded rows.
    readonly property var tableRows: {
        const out = []
        for (let i = 0; i < rows.length; ++i) {
            out.push({ depth: 0, index: i, text: rows[i].text, values: rows[i].values, expanded: rows[i].expanded })
            if (rows[i].expanded)
                for (let j = 0; j < rows[i].children.length; ++j)
                    out.push({ depth: 1, index: i, text: rows[i].children[j].text, values: rows[i].children[j].values,
                               expanded: false })
        }
        return out
    }

    // One report request; `done` gets {ok, timedOut, unreadable, items}.
    function report(c, scale, start, end, sigma, done) {
        const query = Rules.reportQuery(scale, start, end) + (sigma ? "&sigma=true" : "")
        const cmd = Rules.reportCommand(c.kind, c.id, query)
        const app = activeApp
        const sendLine = "/v2/reports/" + c.kind + "/" + c.id + "/counts?" + query
        const recvLine = "/reports/" + c.kind + "/" + c.id + "/counts"
        const errLine = "reports/" + c.kind + "/" + c.id + "/counts"
        command(app, cmd, sendLine, recvLine, errLine, function(ok, status, reply, timedOut, unreadable) {
            done({ ok: ok && !!reply, timedOut: !!timedOut, unreadable: !!unreadable,
                   items: reply && Array.isArray(reply.items) ? reply.items : [] })
        })
    }

    // Requests in flight ({xhr, over}); a closed panel aborts them unheard.
    property var pending: []
    property bool closed: false
    Component.onDestruction: {
        closed = true
        debounce.stop()
        const list = pending
        pending = []
        for (let i = 0; i < list.length; ++i) {
            list[i].over = true
            list[i].xhr.abort()
        }
    }

    // Ends requests past their time-out.
    Timer {
        id: watchdog
        interval: Math.max(10, Math.min(250, panel.timeoutMs / 4))
        repeat: true
        running: panel.pending.length > 0
        onTriggered: {
            const now = Date.now()
            const list = panel.pending
            for (let i = 0; i < list.length; ++i)
                if (!list[i].over && list[i].deadline <= now)
                    list[i].expire()
        }
    }

    // One envelope to the AI command endpoint for the application's service:
    // `done(ok, httpStatus, reply, timedOut, unreadable)`. A network error
    // and the time-out count as timed out; an HTTP status other than 200 is
    // only logged.
    function command(app, cmd, sendLine, recvLine, errLine, done) {
        if (closed)
            return
        const envelope = JSON.stringify({ cmd: cmd, subject_name: app.subject, method: "GET", body: {} })
        const channelID = app.channelID
        dataService.writeNetworkLogByChannelID(channelID, "[SEND] " + commandPath + " " + sendLine + "\r" + envelope)
        const xhr = new XMLHttpRequest()
        const req = { xhr: xhr, over: false, deadline: Date.now() + timeoutMs }
        const finish = function() {
            req.over = true
            panel.pending = panel.pending.filter(function(r) { return r !== req })
        }
        req.expire = function() {
            finish()
            dataService.writeNetworkLogByChannelID(channelID, "[RECV] " + commandPath + " " + errLine + " error timeout")
            xhr.abort()
            done(false, 0, null, true, false)
        }
        pending = pending.concat([req])
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE || req.over)
                return
            finish()
            if (xhr.status === 200 && xhr.responseText !== "") {
                dataService.writeNetworkLogByChannelID(channelID, "[RECV] " + commandPath + " " + recvLine + " \r"
                                                       + xhr.responseText)
                let reply = null
                try { reply = JSON.parse(xhr.responseText) } catch (e) { reply = null }
                done(reply !== null, 200, reply, false, reply === null)
                return
            }
            dataService.writeNetworkLogByChannelID(channelID, "[RECV] " + commandPath + " " + errLine + " error " + xhr.status)
            done(false, xhr.status, null, xhr.status === 0, false)
        }
        xhr.open("POST", dataService.formatUrlWithChannelID(channelID, commandPath, ""))
        xhr.setRequestHeader("Content-Type", "application/json;charset=UTF-8")
        xhr.send(envelope)
    }

    // ---- the screen --------------------------------------------------------------

    Rectangle { anchors.fill: parent; color: "#2b3035" }
    Column {
        id: head
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        spacing: 6
        PanelComboBox {
            objectName: "peopleCountingApps"
            width: parent.width
            model: panel.apps.map(function(a) { return a.label })
            currentIndex: panel.appIndex
            onActivated: function(i) { panel.chooseApp(i) }
        }
        PanelComboBox {
            objectName: "peopleCountingCounters"
            width: parent.width
            visible: panel.counters.length > 0
            model: panel.counters.map(function(c) { return c.label })
            currentIndex: Math.max(0, panel.counterIndex)
            onActivated: function(i) { panel.chooseCounter(i) }
        }
        Row {
            spacing: 6
            PanelComboBox {
                objectName: "peopleCountingPeriod"
                width: 150
                model: [qsTr("Today"), qsTr("Within three days"), qsTr("Specified time")]
                currentIndex: panel.periodChoice
                onActivated: function(i) { panel.setPeriodChoice(i) }
            }
            PanelComboBox {
                objectName: "peopleCountingUnit"
                width: 120
                readonly property var names: [qsTr("By day"), qsTr("By week"), qsTr("By month"), qsTr("By quarter"), qsTr("By year")]
                model: panel.units.map(function(u) { return names[u] })
                currentIndex: Math.max(0, panel.units.indexOf(panel.unit))
                onActivated: function(i) { panel.setUnit(panel.units[i]) }
            }
        }
        Row {
            objectName: "peopleCountingDates"
            visible: panel.periodChoice === 2
            spacing: 6
            DateEdit {
                width: 120
                calDate: panel.specStart
                dateFormat: dataService.dateFormat
                onDateChanged: function(day) { panel.setSpecStart(day) }
            }
            ZoltText { text: "-"; fontSize: 12; anchors.verticalCenter: parent.verticalCenter }
            DateEdit {
                width: 120
                calDate: panel.specEnd
                dateFormat: dataService.dateFormat
                onDateChanged: function(day) { panel.setSpecEnd(day) }
            }
        }
    }
    Loader {
        id: chart
        objectName: "peopleCountingChart"
        anchors { left: parent.left; right: parent.right; top: head.bottom; margins: 8 }
        height: 180
        // Drawn with Qt Charts; the table works without it.
        source: "qrc:/PeopleCountingChart.qml"
        onLoaded: {
            item.lines = Qt.binding(function() { return panel.chartSeries })
            item.names = Qt.binding(function() { return panel.counter ? panel.seriesNames(panel.counter.kind) : [] })
        }
    }
    Column {
        objectName: "peopleCountingState"
        anchors.centerIn: table
        visible: panel.failed || panel.noData || panel.loading
        ZoltText { visible: panel.loading && !panel.failed; text: qsTr("Loading"); fontSize: 13 }
        ZoltText { objectName: "peopleCountingFailed"; visible: panel.failed; text: qsTr("Session timed out."); fontSize: 13 }
        ZoltText { visible: panel.failed; text: qsTr("Please try again."); fontSize: 12 }
        ZoltText { objectName: "peopleCountingNoData"; visible: panel.noData && !panel.failed; text: qsTr("No data"); fontSize: 13 }
    }
    ListView {
        id: table
        objectName: "peopleCountingTable"
        anchors { left: parent.left; right: parent.right; top: chart.bottom; bottom: parent.bottom; margins: 8 }
        clip: true
        model: panel.tableRows
        delegate: Rectangle {
            width: ListView.view.width
            height: 26
            color: modelData.depth === 0 ? "#1f2327" : "#262b30"
            Row {
                anchors { fill: parent; leftMargin: 6 + 14 * modelData.depth }
                spacing: 8
                ZoltText {
                    width: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.depth === 0 ? (modelData.expanded ? "\u25be" : "\u25b8") : ""
                    fontSize: 11
                }
                ZoltText { width: 130; anchors.verticalCenter: parent.verticalCenter; text: modelData.text; fontSize: 11 }
                Repeater {
                    model: modelData.values
                    ZoltText { width: 40; anchors.verticalCenter: parent.verticalCenter; text: String(modelData); fontSize: 11 }
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: modelData.depth === 0
                onClicked: modelData.expanded ? panel.collapseRow(modelData.index) : panel.expandRow(modelData.index)
            }
        }
    }
}
