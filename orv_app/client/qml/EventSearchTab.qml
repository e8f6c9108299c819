import QtQuick
import com.zolt.ardundata 1.0
import com.zolt.timeline 1.0
import "qrc:/eventsearch.js" as EventSearch

// The event tab: the live events through the current quick filter, or the
// server's event log searched page by page or along a timeline of hour
// buckets. The log requests go through the engine's network factory; only
// the answer of the newest request is used.
Rectangle {
    id: tab
    objectName: "eventSearchTab"
    color: "#1f2327"

    // "live" or "search"; a switch takes effect after modeSwitchDelayMs.
    property string mode: "live"
    property int modeSwitchDelayMs: 100
    // The chosen server ("" = the login server).
    property string autonomyId: ""
    // The quick filter of the live list ({filterID, filterName, items}).
    property var quickFilter: null

    // ---- search conditions ----
    property string keyword: ""
    // Seconds of the period choice (0 = "All"); -1 = "Specify Time Range".
    property int periodSeconds: 0
    property double specifyStartMs: 0
    property double specifyEndMs: 0
    property var scopeChannels: []      // channel ids; none = every camera
    property string eventTab: "surveillance" // "system" or "surveillance"
    property var checkedSystem: []      // row indexes of systemEvents
    property var checkedSurveillance: []
    property bool filterOn: true
    property bool newestFirst: true
    // The clock of the queries: a fixed time when above 0.
    property double fixedNow: 0
    function clock() { return fixedNow > 0 ? fixedNow : Date.now() }

    // ---- pages and timeline ----
    readonly property bool isKDX: globalData && globalData.isKDX === true
    readonly property var pageSizes: isKDX ? [20, 30, 40, 50] : [30, 50, 80, 100]
    property int pageSize: isKDX ? 20 : 50
    property int page: 1
    readonly property int pageCount: Math.max(1, Math.ceil(totalItems / pageSize))
    readonly property bool timelineSupported: dataService && dataService.isServiceSupported("client_capability",
                                                                                           "LOGTIMELINE", "")
    property bool timelineMode: timelineSupported
    property int timelineFetchDelayMs: 1000
    property int searchCooldownMs: 5000

    // ---- results ----
    property int totalItems: 0
    property bool searching: false
    property bool failed: false
    property string lastError: ""
    property int requestSerial: 0
    property int answeredSerial: 0
    property var currentEvent: null
    property var recordMap: ({})
    // Timeline: hours in display order {hourMs, count, firstRow}, the rows
    // fetched so far (null = placeholder) and the pending rows.
    property var tlHours: []
    property var tlRows: []
    property int tlRowCount: 0
    property int tlVersion: 0
    property var tlPending: []
    property var tlAsked: []
    // The rows' delegates ask for their records as they come into sight.
    property bool fetchShownRows: true
    property int tlFetches: 0
    property var tlLabels: []
    property string tlScale: "hour"
    property var lastFields: []

    // The records of the page shown (page mode).
    property var pageItems: []

    readonly property bool multiServer: dataService && dataService.localMultiServerControl
                                        && dataService.localMultiServerControl.isLocalMultiServer === true
    readonly property bool rangeValid: periodSeconds !== -1 || specifyEndMs >= specifyStartMs
    readonly property bool searchEnabled: !(multiServer && autonomyId === "") && rangeValid && !cooldown.running
    // A search is applied unless every condition is at its default.
    readonly property bool applied: keyword !== "" || scopeChannels.length > 0 || periodSeconds !== 0
                                    || checkedSystem.length > 0 || checkedSurveillance.length > 0
                                    || eventTab !== "surveillance"

    signal playbackRequested(string channelID, var timeMs)
    signal popupViewRequested(string channelID, var timeMs)

    // A click on an event shows it in the information panel; an event that
    // several cameras record for also opens the strip of their pictures.
    property var stripEvent: null
    property var stripCameras: []
    function selectEvent(rec) {
        currentEvent = rec
        var cams = rec && rec.UTC_time !== undefined ? recordingCameras(rec) : []
        stripCameras = cams.length > 1 ? cams : []
        stripEvent = cams.length > 1 ? rec : null
    }
    // A strip camera's playback, 5000 ms before the event, where the user
    // may play that camera back.
    function playStripCamera(channelID) {
        if (!stripEvent || !mayPlayBack(channelID))
            return false
        playbackRequested(channelID, Number(stripEvent.UTC_time) - 5000)
        return true
    }

    // In local multi-server mode: the servers whose log can be searched,
    // every Pro, Vodiz and Surveillance server (plain or centralized) and
    // every Center of the server list, as "name (address)".
    readonly property var serverChoices: {
        if (!multiServer)
            return []
        var list = dataService.autonomyList || []
        var out = []
        for (var i = 0; i < list.length; ++i) {
            var a = list[i]
            if (a && ((a.type >= 0 && a.type <= 5) || a.type === 7))
                out.push({ id: a.guid, text: (a.name || a.serverName) + " (" + a.ip + ")" })
        }
        return out
    }
    // A server chosen: its rules and its log are asked again.
    function chooseServer(id) {
        autonomyId = id
        queryRules()
        return applySearch()
    }

    // Surveillance events: name, sub-type, the ids sent.
    readonly property var surveillanceEvents: [
        { name: qsTr("Motion Detection"), subType: 0x2001, value: "536936449" },
        { name: qsTr("Alarm Input"), subType: 0x2002, value: "537001985" },
        { name: qsTr("Event Triggered"), subType: 0x2003, value: "537067521" },
        { name: qsTr("People Counting"), subType: 0x2009, value: "537460737,537460738,537460739,537460740,654376963" },
        { name: qsTr("Area Intrusion"), subType: 0x2701, value: "654376962" },
        { name: qsTr("Area Density"), subType: 0x2701, value: "654376964" },
        { name: qsTr("Area Stay"), subType: 0x2701, value: "654376965" },
        { name: qsTr("Face Recognition"), subType: 0x3001, value: "805371905" },
        { name: qsTr("Third-party event"), subType: 0x2401, value: "604045313" },
        { name: qsTr("Vehicle License Plate (All)"), subType: 0x200C, value: "537657345" },
        { name: qsTr("Vehicle License Plate (Allowed)"), subType: 0x200C, value: "537657346" },
        { name: qsTr("Vehicle License Plate (Denied)"), subType: 0x200C, value: "537657347" },
        { name: qsTr("High Temperature Warning"), subType: 0x200A, value: "537526273" },
        { name: qsTr("High Temperature Alarm"), subType: 0x200A, value: "537526274" },
        { name: qsTr("Low Temperature Warning"), subType: 0x200A, value: "537526275" },
        { name: qsTr("Low Temperature Alarm"), subType: 0x200A, value: "537526276" },
        { name: qsTr("Fire Detection"), subType: 0x200B, value: "537591809,537591810,537526281" },
        { name: qsTr("Cross Line Detection"), subType: 0x2006, value: "537264129" },
        { name: qsTr("Audio Detection"), subType: 0x2006, value: "537264130" },
        { name: qsTr("Tampering Detection"), subType: 0x2006, value: "537264131" },
        { name: qsTr("PIR Detection"), subType: 0x2006, value: "537264132" },
        { name: qsTr("Digital Autotracking"), subType: 0x2006, value: "537264133" },
        { name: qsTr("Intrusion Detection"), subType: 0x2006, value: "537264134" },
        { name: qsTr("Abandoned Object Detection"), subType: 0x2006, value: "537264138" },
        { name: qsTr("Missing Object Detection"), subType: 0x2006, value: "537264140" },
        { name: qsTr("Human Detection"), subType: 0x2006, value: "537264142" },
        { name: qsTr("Vehicle Detection"), subType: 0x2006, value: "537264144" },
        { name: qsTr("Departure Detection"), subType: 0x2006, value: "537264146" },
        { name: qsTr("Wrong Way Detection"), subType: 0x2006, value: "537264148" },
        { name: qsTr("Loitering Detection"), subType: 0x2006, value: "537264150" },
        { name: qsTr("Shock Detection"), subType: 0x2006, value: "537264152" },
        { name: qsTr("2-Wheeled Vehicle Detection"), subType: 0x2006, value: "537264154" }
    ]
    // System events, sent by sub-type.
    readonly property var systemEvents: [
        { name: qsTr("Connection Interrupted"), value: "2005" },
        { name: qsTr("Connection Restored"), value: "2005" },
        { name: qsTr("Recording Space Error"), value: "2301" },
        { name: qsTr("Recording Space Warning"), value: "2302" },
        { name: qsTr("Recording Space Restored"), value: "2303" },
        { name: qsTr("Recording Space Full"), value: "2304" },
        { name: qsTr("Volume Almost Full"), value: "2501" },
        { name: qsTr("Volume full"), value: "2502" },
        { name: qsTr("Disk warning"), value: "2801" },
        { name: qsTr("Disk error"), value: "2802" },
        { name: qsTr("Disk lifetime warning"), value: "2803" },
        { name: qsTr("Disk Unplugged"), value: "2804" },
        { name: qsTr("Disk Plugged"), value: "2804" },
        { name: qsTr("Report"), value: "2101" },
        { name: qsTr("Misc."), value: "2201" }
    ]
    // Period choices: text and seconds.
    readonly property var periods: [
        { text: qsTr("All"), seconds: 0 },
        { text: qsTr("Within 1 hour"), seconds: 3600 },
        { text: qsTr("Within %1 hours").arg(4), seconds: 14400 },
        { text: qsTr("Within 1 day"), seconds: 86400 },
        { text: qsTr("Within %1 days").arg(7), seconds: 604800 },
        { text: qsTr("Within %1 days").arg(30), seconds: 2592000 },
        { text: qsTr("Within %1 days").arg(90), seconds: 7776000 },
        { text: qsTr("Within %1 days").arg(180), seconds: 15552000 },
        { text: qsTr("Specify Time Range"), seconds: -1 }
    ]

    // ---- titles ----
    function eventTitle(rec) {
        var id = Number(rec.event_id !== undefined ? rec.event_id : rec.id)
        if (!id)
            return qsTr("System")
        var args = rec.args || []
        if ((id >>> 0) === 0x30010001 && args.length > 0 && String(args[0]) !== "")
            return String(args[0])
        var name = dataService ? dataService.getEventNameById(id) : ""
        if (rec.count !== undefined && rec.count > 1)
            name += " (" + rec.count + ")"
        return name
    }
    function hasPicture(id) { return EventSearch.hasPicture(id) }
    // Whether the user may play `channelID` back (playback and video rights).
    function mayPlayBack(channelID) {
        var r = dataService && dataService.accessright ? dataService.accessright.getArdunChannelRight(channelID) : null
        return !!r && r.playbackRight === true && r.videoRight === true
    }
    // The pop-up playback of an event with a picture, 5000 ms before it.
    function openPlayback(rec) {
        var f = EventSearch.recordFields(rec)
        if (f.channelID === "" || !hasPicture(f.eventId) || !mayPlayBack(f.channelID))
            return false
        playbackRequested(f.channelID, f.timeMs - 5000)
        return true
    }
    function countLabel(n) { return EventSearch.countLabel(n) }
    function scaleOf(firstMs, lastMs) { return EventSearch.labelScale(firstMs, lastMs) }
    function recordRules(ruleList, centerScope) { return EventSearch.addRecordRules({}, ruleList, centerScope) }

    // ---- the filter part: cameras, event types, the specified range ----
    // The cameras the scope offers (in the local multi-server mode those of
    // the chosen server), {id, name}.
    function cameraRows() {
        var out = []
        var m = dataService ? dataService.cameraModel : null
        if (!m)
            return out
        for (var i = 0; i < m.rowCount(); ++i) {
            var c = m.data(i)
            if (!c)
                continue
            if (multiServer && autonomyId !== "") {
                var server = dataService.getAutonomyByChannelID(c.channelID)
                if (server && server.guid !== autonomyId)
                    continue
            }
            out.push({ id: c.channelID, name: c.channelName })
        }
        return out
    }
    // Every offered camera checked means no restriction, as none checked.
    function allCamerasChecked() {
        var rows = cameraRows()
        if (scopeChannels.length === 0 || scopeChannels.length < rows.length)
            return false
        for (var i = 0; i < rows.length; ++i)
            if (scopeChannels.indexOf(rows[i].id) < 0)
                return false
        return true
    }
    function toggleCamera(id) {
        var list = scopeChannels.slice()
        var at = list.indexOf(id)
        if (at >= 0)
            list.splice(at, 1)
        else
            list.push(id)
        scopeChannels = list
    }
    function setAllCameras(on) {
        scopeChannels = on ? cameraRows().map(function(r) { return r.id }) : []
    }
    // One event row checked or unchecked on the shown tab ("system" or
    // "surveillance").
    function toggleEvent(kind, index) {
        var list = (kind === "system" ? checkedSystem : checkedSurveillance).slice()
        var at = list.indexOf(index)
        if (at >= 0)
            list.splice(at, 1)
        else
            list.push(index)
        list.sort(function(a, b) { return a - b })
        if (kind === "system")
            checkedSystem = list
        else
            checkedSurveillance = list
    }
    // "Specify Time Range" from "yyyy-MM-dd" dates and "hh:mm" times (local
    // time): the start at :00, the end at :59. False for text that is no
    // time; nothing changes then.
    function setSpecifiedRange(fromDate, fromTime, toDate, toTime) {
        var a = parseLocal(fromDate, fromTime), b = parseLocal(toDate, toTime)
        if (a === null || b === null)
            return false
        periodSeconds = -1
        specifyStartMs = a.getTime()
        specifyEndMs = b.getTime() + 59000
        return true
    }
    function parseLocal(dateText, timeText) {
        var d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(dateText).trim())
        var t = /^(\d{1,2}):(\d{2})$/.exec(String(timeText).trim())
        if (!d || !t || +t[1] > 23 || +t[2] > 59)
            return null
        var out = new Date(+d[1], +d[2] - 1, +d[3], +t[1], +t[2], 0, 0)
        return out.getMonth() === +d[2] - 1 && out.getDate() === +d[3] ? out : null
    }
    property bool filterShown: false

    // ---- views: list, or a grid of three item sizes ----
    property string viewKind: "list"
    property int gridSize: 1
    readonly property var gridCellWidths: [160, 220, 300]
    // The day of a timeline row (local midnight, ms); -1 for other rows.
    function rowDay(row) {
        if (!timelineMode || shownMode !== "search" || row < 0 || row >= tlRowCount || tlHours.length === 0)
            return -1
        var d = new Date(hourOfRow(row).hourMs)
        return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()
    }
    // Whether a timeline row opens a new day (its header shows above it).
    function startsDay(row) {
        var day = rowDay(row)
        return day >= 0 && (row === 0 || rowDay(row - 1) !== day)
    }
    function dayText(row) {
        var day = rowDay(row)
        return day < 0 ? "" : globalData.printTime(new Date(day), dataService.dateFormat)
    }
    // The record a row of the list or grid shows: the live event, the
    // timeline row fetched so far (null while pending) or the page's item.
    function recordOfRow(row, liveEvent) {
        if (shownMode === "live")
            return liveEvent ? liveEvent : liveModel.getEventAt(row)
        if (timelineMode)
            return tlVersion >= 0 ? tlRows[row] : null
        return pageItems[row] || null
    }
    ZoltSnapshotControl { id: snapshotControl }
    Component.onDestruction: snapshotControl.releaseData()

    // ---- the query ----
    function timeRange() {
        if (periodSeconds === -1)
            return { chosen: true, start: specifyStartMs, end: specifyEndMs }
        if (periodSeconds > 0) {
            var end = clock()
            return { chosen: true, start: end - periodSeconds * 1000, end: end }
        }
        return { chosen: false, start: 0, end: 0 }
    }
    function fields(start, max, extra) {
        var r = timeRange()
        var system = eventTab === "system"
        var f = EventSearch.logFields({
            dir: newestFirst ? "DESC" : "ASC", start: start, maxResults: max, applied: applied, filterOn: filterOn,
            keyword: keyword, timeChosen: r.chosen, startMs: r.start, endMs: r.end,
            channels: allCamerasChecked() ? [] : scopeChannels,
            eventKey: system ? "sub_type" : "event_id",
            eventValues: EventSearch.checkedValues(system ? systemEvents : surveillanceEvents,
                                                   system ? checkedSystem : checkedSurveillance),
            now: clock(), timeline: extra === "timeline"
        })
        return f
    }
    function logUrl(query) {
        return dataService.formatUrlWithAutonomyID(autonomyId, "/logs/logs", query)
    }
    function needsBearer() {
        if (dataService.isFederate)
            return true
        if (!multiServer || autonomyId === "")
            return false
        var a = dataService.getAutonomy(autonomyId)
        return !!a && a.type === 7
    }
    function bearerSid() {
        if (multiServer && autonomyId !== "") {
            var a = dataService.getAutonomy(autonomyId)
            if (a && typeof a.sid === "function")
                return a.sid()
        }
        return dataService.sid
    }

    // Sends the fields; `done(ok, answer)` runs only for the newest request
    // of its kind (`serialOf` reads the newest). A 414 is tried once more as
    // a form POST.
    function sendLog(fieldList, done, serialOf, serial) {
        var text = EventSearch.fieldText(fieldList)
        var send = function(method) {
            var xhr = new XMLHttpRequest()
            var url = method === "GET" ? logUrl(text) : logUrl("")
            dataService.writeNetworkLog(autonomyId, "[SEND] " + method + " " + dataService.maskUrlSecrets(url)
                                        + (method === "POST" ? " " + text : ""))
            xhr.onreadystatechange = function() {
                if (xhr.readyState !== XMLHttpRequest.DONE)
                    return
                if (serial !== serialOf())
                    return
                if (xhr.status === 414 && method === "GET") {
                    dataService.writeNetworkLog(autonomyId, "[RECV] /logs/logs error 414, and try POST again")
                    send("POST")
                    return
                }
                if (xhr.status !== 200) {
                    dataService.writeNetworkLog(autonomyId, "[RECV] /logs/logs error " + xhr.status)
                    done(false, null, xhr.status)
                    return
                }
                var answer = null
                try { answer = JSON.parse(xhr.responseText) } catch (e) { answer = null }
                done(answer !== null && typeof answer === "object", answer, xhr.status)
            }
            xhr.open(method, url)
            if (method === "POST")
                xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded")
            if (needsBearer())
                xhr.setRequestHeader("Authorization", EventSearch.bearer(bearerSid()))
            xhr.send(method === "POST" ? text : undefined)
        }
        send("GET")
    }

    // Runs the search of the current conditions (page mode: the current
    // page; timeline mode: the buckets).
    function search() {
        if (multiServer && autonomyId === "") {
            pageItems = []
            totalItems = 0
            return false
        }
        if (!rangeValid)
            return false
        var serial = ++requestSerial
        cooldown.restart()
        searching = true
        failed = false
        var list = timelineMode ? fields(0, 1, "timeline") : fields((page - 1) * pageSize, pageSize, "")
        lastFields = list
        sendLog(list, function(ok, answer, status) {
            answeredSerial = serial
            searching = false
            if (!ok) {
                failed = true
                lastError = String(status)
                pageItems = []
                totalItems = 0
                resetTimeline([])
                return
            }
            totalItems = Math.max(0, Math.floor(Number(answer.totalItems) || 0))
            if (timelineMode) {
                resetTimeline(EventSearch.buckets(answer.timeline))
            } else {
                pageItems = Array.isArray(answer.items) ? answer.items.filter(function(r) {
                    return r && typeof r === "object" }) : []
            }
        }, function() { return tab.requestSerial }, serial)
        return true
    }
    function applySearch() {
        page = 1
        return search()
    }
    function refresh() { return search() }
    function toggleSort() {
        newestFirst = !newestFirst
        return search()
    }
    function goToPage(p) {
        var n = Math.max(1, Math.min(pageCount, Math.floor(p)))
        page = n
        return search()
    }
    function setPageSize(n) {
        if (pageSizes.indexOf(n) < 0)
            return
        pageSize = n
        page = 1
        search()
    }
    // Puts every condition back to its default.
    function clearConditions() {
        keyword = ""
        periodSeconds = 0
        specifyStartMs = 0
        specifyEndMs = 0
        scopeChannels = []
        eventTab = "surveillance"
        checkedSystem = []
        checkedSurveillance = []
    }
    // The automation's search: conditions cleared, then the range, the one
    // camera, the category's events and the keyword, applied at once.
    function searchByAutomation(startTimeMs, endTimeMs, channelID, category, keywordText) {
        clearConditions()
        if (startTimeMs > 0 && endTimeMs > 0 && endTimeMs >= startTimeMs) {
            periodSeconds = -1
            specifyStartMs = startTimeMs
            specifyEndMs = endTimeMs
        }
        if (channelID)
            scopeChannels = [String(channelID)]
        var c = String(category || "").toLowerCase()
        if (c === "system" || c === "system-filtered")
            eventTab = "system"
        keyword = keywordText ? String(keywordText) : ""
        mode = "search"
        modeSwitch.stop()
        shownMode = "search"
        return applySearch()
    }

    // ---- timeline ----
    function resetTimeline(hours) {
        var list = hours.slice()
        list.sort(function(a, b) { return newestFirst ? b.hourMs - a.hourMs : a.hourMs - b.hourMs })
        var row = 0
        for (var i = 0; i < list.length; ++i) {
            list[i].firstRow = row
            row += list[i].count
        }
        tlHours = list
        var rows = new Array(row)
        for (var r = 0; r < row; ++r)
            rows[r] = null
        tlRows = rows
        tlAsked = new Array(row)
        tlRowCount = row
        tlPending = []
        tlFetch.stop()
        tlScale = list.length > 0 ? EventSearch.labelScale(Math.min(list[0].hourMs, list[list.length - 1].hourMs),
                                                            Math.max(list[0].hourMs, list[list.length - 1].hourMs))
                                  : "hour"
        tlLabels = makeLabels(list)
        tlVersion++
    }
    // One label per unit of the scale (month, day or hour) with its count;
    // `primary` marks the first of the larger unit.
    function makeLabels(hours) {
        var sorted = hours.slice().sort(function(a, b) { return a.hourMs - b.hourMs })
        var out = []
        var keyOf = function(d) {
            if (tlScale === "yearMonth")
                return d.getFullYear() * 100 + d.getMonth()
            if (tlScale === "monthDay")
                return (d.getFullYear() * 100 + d.getMonth()) * 100 + d.getDate()
            return Math.floor(d.getTime() / 3600000)
        }
        var bigOf = function(d) {
            if (tlScale === "yearMonth")
                return d.getFullYear()
            if (tlScale === "monthDay")
                return d.getFullYear() * 100 + d.getMonth()
            return (d.getFullYear() * 100 + d.getMonth()) * 100 + d.getDate()
        }
        var lastKey = null, lastBig = null
        for (var i = 0; i < sorted.length; ++i) {
            var d = new Date(sorted[i].hourMs)
            var k = keyOf(d)
            if (k !== lastKey) {
                var big = bigOf(d)
                out.push({ ms: sorted[i].hourMs, count: 0, primary: big !== lastBig, text: unitText(d) })
                lastKey = k
                lastBig = big
            }
            out[out.length - 1].count += sorted[i].count
        }
        for (var j = 0; j < out.length; ++j)
            out[j].countText = EventSearch.countLabel(out[j].count)
        return out
    }
    function unitText(d) {
        if (tlScale === "yearMonth")
            return Qt.formatDate(d, "yyyy/MM")
        if (tlScale === "monthDay")
            return Qt.formatDate(d, "MM/dd")
        if (tlScale === "dayHour")
            return Qt.formatDateTime(d, "dd hh:00")
        return Qt.formatTime(d, "hh:00")
    }
    // Which labels show in `width` pixels, at least `minWidth` apart:
    // primary labels first, then the others where they fit.
    function visibleLabels(width, minWidth) {
        var n = tlLabels.length
        var shown = new Array(n)
        if (n === 0)
            return shown
        var step = width / n
        var taken = []
        var fits = function(i) {
            for (var t = 0; t < taken.length; ++t)
                if (Math.abs(taken[t] - i) * step < minWidth)
                    return false
            return true
        }
        for (var pass = 0; pass < 2; ++pass)
            for (var i = 0; i < n; ++i)
                if (!shown[i] && (pass === 1 || tlLabels[i].primary) && fits(i)) {
                    shown[i] = true
                    taken.push(i)
                }
        return shown
    }
    function hourOfRow(row) {
        var lo = 0, hi = tlHours.length - 1
        while (lo < hi) {
            var mid = (lo + hi + 1) >> 1
            if (tlHours[mid].firstRow <= row)
                lo = mid
            else
                hi = mid - 1
        }
        return tlHours[lo]
    }
    // A row came into sight: fetched once the requests pause.
    function requestRow(row) {
        if (row < 0 || row >= tlRowCount || tlRows[row] !== null || tlAsked[row] || tlPending.indexOf(row) >= 0)
            return
        tlPending.push(row)
        if (!tlFetch.running)
            tlFetch.start()
    }
    function fetchPending() {
        var first = -1
        for (var i = 0; i < tlPending.length; ++i)
            if (!tlAsked[tlPending[i]] && (first < 0 || tlPending[i] < first))
                first = tlPending[i]
        if (first < 0) {
            tlPending = []
            return
        }
        var hour = hourOfRow(first)
        var place = first - hour.firstRow
        var count = Math.min(100, hour.count - place)
        for (var a = 0; a < count; ++a)
            tlAsked[first + a] = true
        tlPending = tlPending.filter(function(r) { return !tlAsked[r] })
        var list = fields(place, count, "")
        // The hour replaces the period.
        list = list.filter(function(f) { return f[0] !== "start_time" && f[0] !== "end_time" })
        var at = list.length > 5 && list[5][0] === "content" ? 6 : 5
        list.splice(at, 0, ["start_time", String(hour.hourMs)], ["end_time", String(hour.hourMs + 3599999)])
        var serial = requestSerial
        tlFetches++
        sendLog(list, function(ok, answer) {
            if (ok && Array.isArray(answer.items))
                for (var k = 0; k < answer.items.length && k < count; ++k)
                    tlRows[hour.firstRow + place + k] = answer.items[k]
            tlVersion++
            if (tlPending.length > 0)
                tlFetch.restart()
        }, function() { return tab.requestSerial }, serial)
        if (tlPending.length > 0)
            tlFetch.restart()
    }
    Timer { id: tlFetch; interval: tab.timelineFetchDelayMs; onTriggered: tab.fetchPending() }
    Timer { id: cooldown; interval: tab.searchCooldownMs }

    // ---- rules: which cameras record for an event ----
    function queryRules() {
        var map = {}
        var centerScope = dataService.isFederate && !multiServer
        var targets = []
        if (centerScope) {
            var list = dataService.autonomyList || []
            for (var i = 0; i < list.length; ++i)
                if (list[i] && list[i].type !== undefined && list[i].type <= 5)
                    targets.push(list[i].guid)
        } else {
            targets.push(autonomyId)
        }
        recordMap = map
        for (var t = 0; t < targets.length; ++t)
            queryRulesOf(targets[t], centerScope)
    }
    function queryRulesOf(id, centerScope) {
        var xhr = new XMLHttpRequest()
        var url = dataService.formatUrlWithAutonomyID(id, "/apis/rule_operation.cgi", "")
        dataService.writeNetworkLog(id, "[SEND] GET " + dataService.maskUrlSecrets(url))
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            if (xhr.status !== 200) {
                dataService.writeNetworkLog(id, "[RECV] /apis/rule_operation.cgi error " + xhr.status)
                return
            }
            var answer = null
            try { answer = JSON.parse(xhr.responseText) } catch (e) { answer = null }
            if (!answer)
                return
            if (answer.err_str)
                console.log("[EventSearchTab] rule list:", answer.err_str)
            var map = Object.assign({}, tab.recordMap)
            tab.recordMap = EventSearch.addRecordRules(map, answer.ruleList, centerScope)
        }
        xhr.open("GET", url)
        if (needsBearer())
            xhr.setRequestHeader("Authorization", EventSearch.bearer(bearerSid()))
        xhr.send()
    }
    // The cameras recording for `rec`: by the external event's name (its
    // first argument) or by the event's channel for an event with a picture.
    function recordingCameras(rec) {
        var id = Number(rec.event_id) >>> 0
        var key = id === 0x24010001 ? String((rec.args || [])[0] || "") : String(rec.global_channel_id || "")
        if (id !== 0x24010001 && !hasPicture(id))
            return []
        var found = recordMap[key]
        if (!found && id === 0x24010001) {
            for (var k in recordMap)
                if (k.indexOf("|") === 28 && k.substring(29) === key)
                    found = recordMap[k]
        }
        return found || []
    }
    function recordingCameraTexts(rec) {
        var out = []
        var ids = recordingCameras(rec)
        for (var i = 0; i < ids.length; ++i) {
            var ch = dataService.getChannel(ids[i])
            out.push((ch ? ch.channelName : ids[i]) + " (" + qsTr("Event Recording") + ")")
        }
        return out
    }

    // ---- live and search modes ----
    property string shownMode: "live"
    onModeChanged: modeSwitch.restart()
    Timer {
        id: modeSwitch
        interval: tab.modeSwitchDelayMs
        onTriggered: {
            tab.shownMode = tab.mode
            if (tab.mode === "search") {
                tab.queryRules()
                tab.applySearch()
            }
        }
    }
    LiveEventFilterProxyModel {
        id: liveModel
        objectName: "liveModel"
        filterConfig: tab.quickFilter && tab.quickFilter.items ? tab.quickFilter.items : ({})
        onFilterApplied: if (count > 0) tab.currentEvent = getEventAt(0)
    }
    readonly property alias liveCount: liveModel.count

    // ---- texts ----
    readonly property string countText: (applied ? qsTr("Results:") : qsTr("Total Events:")) + " " + totalItems
    readonly property string pageStatusText: totalItems === 0 ? ""
        : qsTr("Display item") + " " + ((page - 1) * pageSize + 1) + " - " + Math.min(totalItems, page * pageSize)
          + " " + qsTr("Total") + " " + totalItems
    readonly property var emptyTexts: failed ? [qsTr("Search failed. An unknown error has occurred.")]
        : [qsTr("No events match your search."), qsTr("Try another keywords or check your filter options.")]

    // Header: mode switch, keyword, sort, refresh, search.
    Row {
        id: header
        objectName: "eventTabHeader"
        anchors { left: parent.left; top: parent.top; margins: 8 }
        spacing: 8
        height: 30
        Repeater {
            model: [{ key: "live", text: qsTr("Live") }, { key: "search", text: qsTr("Search") }]
            delegate: Rectangle {
                objectName: "modeButton_" + modelData.key
                width: 70; height: 28; radius: 4
                color: tab.mode === modelData.key ? "#3a7bd5" : "#2b3035"
                Text { anchors.centerIn: parent; text: modelData.text; color: "white"; font.pixelSize: 13 }
                MouseArea { anchors.fill: parent; onClicked: tab.mode = modelData.key }
            }
        }
        Rectangle {
            width: 220; height: 28; color: "#2b3035"; radius: 4
            visible: tab.shownMode === "search"
            TextInput {
                id: keywordInput
                objectName: "keywordInput"
                anchors { fill: parent; margins: 6 }
                color: "white"
                clip: true
                text: tab.keyword
                onEditingFinished: tab.keyword = text
            }
        }
        Rectangle {
            objectName: "eventSearchButton"
            visible: tab.shownMode === "search"
            width: 70; height: 28; radius: 4
            opacity: tab.searchEnabled ? 1 : 0.4
            color: "#3a7bd5"
            Text { anchors.centerIn: parent; text: qsTr("Search"); color: "white" }
            MouseArea { anchors.fill: parent; enabled: tab.searchEnabled; onClicked: tab.applySearch() }
        }
        Rectangle {
            objectName: "eventRefreshButton"
            visible: tab.shownMode === "search"
            width: 70; height: 28; radius: 4; color: "#2b3035"
            Text { anchors.centerIn: parent; text: qsTr("Refresh"); color: "white" }
            MouseArea { anchors.fill: parent; onClicked: tab.refresh() }
        }
        Rectangle {
            objectName: "sortButton"
            visible: tab.shownMode === "search"
            width: 110; height: 28; radius: 4; color: "#2b3035"
            Text { anchors.centerIn: parent; text: tab.newestFirst ? qsTr("Newest first") : qsTr("Oldest first"); color: "white" }
            MouseArea { anchors.fill: parent; onClicked: tab.toggleSort() }
        }
        // The period choices; "Specify Time Range" keeps the range set.
        Rectangle {
            id: periodButton
            objectName: "periodButton"
            visible: tab.shownMode === "search"
            width: 140; height: 28; radius: 4; color: "#2b3035"
            Text {
                anchors.centerIn: parent
                color: "white"
                text: {
                    for (var i = 0; i < tab.periods.length; ++i)
                        if (tab.periods[i].seconds === tab.periodSeconds)
                            return tab.periods[i].text
                    return ""
                }
            }
            MouseArea { anchors.fill: parent; onClicked: periodList.visible = !periodList.visible }
            Column {
                id: periodList
                objectName: "periodList"
                visible: false
                anchors { top: parent.bottom; left: parent.left }
                z: 3
                Repeater {
                    model: tab.periods
                    delegate: Rectangle {
                        objectName: "periodChoice"
                        width: 160; height: 24; color: "#33383e"
                        Text { anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                               text: modelData.text; color: "white" }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                tab.periodSeconds = modelData.seconds
                                periodList.visible = false
                            }
                        }
                    }
                }
            }
        }
        Rectangle {
            objectName: "filterButton"
            visible: tab.shownMode === "search"
            width: 70; height: 28; radius: 4
            color: tab.filterShown ? "#3a7bd5" : "#2b3035"
            Text { anchors.centerIn: parent; text: qsTr("Filter"); color: "white" }
            MouseArea { anchors.fill: parent; onClicked: tab.filterShown = !tab.filterShown }
        }
        Repeater {
            model: [{ key: "list", text: "\u2630" }, { key: "grid", text: "\u25a6" }]
            delegate: Rectangle {
                objectName: "viewButton_" + modelData.key
                width: 28; height: 28; radius: 4
                color: tab.viewKind === modelData.key ? "#3a7bd5" : "#2b3035"
                Text { anchors.centerIn: parent; text: modelData.text; color: "white" }
                MouseArea { anchors.fill: parent; onClicked: tab.viewKind = modelData.key }
            }
        }
        Repeater {
            model: tab.viewKind === "grid" ? 3 : 0
            delegate: Rectangle {
                objectName: "gridSizeButton"
                width: 24; height: 28; radius: 4
                color: tab.gridSize === index ? "#3a7bd5" : "#2b3035"
                Text { anchors.centerIn: parent; text: ["S", "M", "L"][index]; color: "white" }
                MouseArea { anchors.fill: parent; onClicked: tab.gridSize = index }
            }
        }
        Text {
            objectName: "countText"
            visible: tab.shownMode === "search"
            anchors.verticalCenter: parent.verticalCenter
            text: tab.countText
            color: "#a0a6ac"
        }
    }

    Column {
        id: serverSelection
        objectName: "serverSelection"
        visible: tab.multiServer && tab.shownMode === "search"
        anchors { right: info.left; top: parent.top; margins: 8 }
        width: visible ? 200 : 0
        Text { text: qsTr("Server Selection"); color: "#a0a6ac"; font.pixelSize: 12 }
        Repeater {
            model: tab.serverChoices.length > 0 ? tab.serverChoices : [{ id: "", text: qsTr("None") }]
            delegate: Text {
                objectName: "serverChoice"
                text: modelData.text
                color: modelData.id !== "" && modelData.id === tab.autonomyId ? "white" : "#7fb2ff"
                MouseArea { anchors.fill: parent; enabled: modelData.id !== ""; onClicked: tab.chooseServer(modelData.id) }
            }
        }
    }

    // The timeline bar: count labels of the scale's units.
    Item {
        id: tlBar
        objectName: "timelineBar"
        visible: tab.shownMode === "search" && tab.timelineMode
        anchors { left: parent.left; right: info.left; top: header.bottom; margins: 8 }
        height: visible ? 24 : 0
        readonly property var shown: tab.tlVersion >= 0 ? tab.visibleLabels(width, 48) : []
        Repeater {
            model: tab.tlLabels.length
            delegate: Text {
                x: tab.tlLabels.length > 0 ? index * tlBar.width / tab.tlLabels.length : 0
                visible: !!tlBar.shown[index]
                text: tab.tlLabels[index] ? tab.tlLabels[index].text + " " + tab.tlLabels[index].countText : ""
                color: tab.tlLabels[index] && tab.tlLabels[index].primary ? "white" : "#a0a6ac"
                font.pixelSize: 11
            }
        }
    }

    ListView {
        id: list
        objectName: "eventList"
        anchors { left: parent.left; right: info.left; top: tlBar.bottom; bottom: pager.top; margins: 8 }
        clip: true
        visible: tab.viewKind === "list"
        model: !visible ? 0 : tab.shownMode === "live" ? liveModel : (tab.timelineMode ? tab.tlRowCount : tab.pageItems.length)
        delegate: Rectangle {
            objectName: "eventRow"
            width: ListView.view.width
            // A timeline row that opens a day carries the day's header.
            readonly property bool dayHeader: tab.tlVersion >= 0 && tab.startsDay(index)
            height: 44 + (dayHeader ? 24 : 0)
            color: tab.currentEvent === rowRec && rowRec !== null ? "#33414f" : (index % 2 ? "#23282d" : "#262b30")
            Rectangle {
                objectName: "dayHeader"
                visible: parent.dayHeader
                width: parent.width
                height: 24
                color: "#1f2327"
                Text {
                    anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                    text: parent.visible ? tab.dayText(index) : ""
                    color: "#a0a6ac"
                    font.pixelSize: 12
                }
            }
            readonly property var rowRec: tab.recordOfRow(index, model.eventLogPtr)
            Component.onCompleted: if (tab.fetchShownRows && tab.shownMode === "search" && tab.timelineMode) tab.requestRow(index)
            Text {
                objectName: "eventTitle"
                anchors { left: parent.left; leftMargin: 8; top: parent.top; topMargin: 4 + (parent.dayHeader ? 24 : 0) }
                color: "white"
                text: parent.rowRec ? (tab.shownMode === "live" ? parent.rowRec.name + (parent.rowRec.count > 1
                                       ? " (" + parent.rowRec.count + ")" : "") : tab.eventTitle(parent.rowRec))
                                    : qsTr("Loading...")
            }
            Text {
                anchors { left: parent.left; leftMargin: 8; bottom: parent.bottom; bottomMargin: 4 }
                color: "#a0a6ac"
                font.pixelSize: 11
                text: !parent.rowRec ? "" : tab.shownMode === "live" ? parent.rowRec.message
                      : globalData.printTime(new Date(Number(parent.rowRec.UTC_time)), dataService.dateFormat + " hh:mm:ss")
                        + "  " + (parent.rowRec.source_name || "")
            }
            MouseArea {
                anchors.fill: parent
                onClicked: tab.selectEvent(parent.rowRec)
                onDoubleClicked: tab.openPlayback(parent.rowRec)
            }
        }
        Column {
            objectName: "emptyTexts"
            anchors.centerIn: parent
            visible: list.count === 0 && !tab.searching
            Repeater {
                model: tab.shownMode === "live" ? [qsTr("No events found.")] : tab.emptyTexts
                delegate: Text { objectName: "emptyText"; text: modelData; color: "#a0a6ac" }
            }
        }
    }

    // The grid: one item per event with its picture, title and time, in
    // three sizes.
    GridView {
        id: grid
        objectName: "eventGrid"
        anchors { left: parent.left; right: info.left; top: tlBar.bottom; bottom: pager.top; margins: 8 }
        clip: true
        visible: tab.viewKind === "grid"
        cellWidth: tab.gridCellWidths[tab.gridSize]
        cellHeight: cellWidth * 9 / 16 + 44
        model: !visible ? 0 : tab.shownMode === "live" ? liveModel : (tab.timelineMode ? tab.tlRowCount : tab.pageItems.length)
        delegate: Item {
            id: gridItem
            objectName: "eventGridItem"
            width: GridView.view.cellWidth
            height: GridView.view.cellHeight
            readonly property var rowRec: tab.recordOfRow(index, model.eventLogPtr)
            readonly property var fields: EventSearch.recordFields(rowRec)
            readonly property bool live: fields.live
            readonly property int eventId: fields.eventId
            readonly property string channelID: fields.channelID
            readonly property double timeMs: fields.timeMs
            readonly property bool withPicture: channelID !== "" && EventSearch.hasPicture(eventId)
            Component.onCompleted: if (tab.fetchShownRows && tab.shownMode === "search" && tab.timelineMode) tab.requestRow(index)
            Rectangle {
                anchors { fill: parent; margins: 3 }
                color: tab.currentEvent === gridItem.rowRec && gridItem.rowRec !== null ? "#33414f" : "#262b30"
                radius: 3
                EventThumbnail {
                    objectName: "gridThumbnail"
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 4 }
                    height: width * 9 / 16
                    control: gridItem.withPicture ? snapshotControl : null
                    channelID: gridItem.withPicture ? gridItem.channelID : ""
                    timeMs: gridItem.withPicture ? gridItem.timeMs : 0
                }
                Text {
                    objectName: "gridTitle"
                    anchors { left: parent.left; right: parent.right; bottom: gridTime.top; margins: 4 }
                    elide: Text.ElideRight
                    color: "white"
                    text: !gridItem.rowRec ? qsTr("Loading...") : gridItem.live ? gridItem.rowRec.name : tab.eventTitle(gridItem.rowRec)
                }
                Text {
                    id: gridTime
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 4 }
                    elide: Text.ElideRight
                    color: "#a0a6ac"
                    font.pixelSize: 11
                    text: gridItem.timeMs > 0 ? globalData.printTime(new Date(gridItem.timeMs), dataService.dateFormat + " hh:mm:ss") : ""
                }
                MouseArea {
                    anchors.fill: parent
                    z: -1
                    onClicked: tab.selectEvent(gridItem.rowRec)
                    onDoubleClicked: tab.openPlayback(gridItem.rowRec)
                }
            }
        }
    }

    // The strip of an event's recording cameras: each camera's picture at
    // the event's time with its own playback button.
    Rectangle {
        id: strip
        objectName: "recordingStrip"
        visible: tab.stripEvent !== null && tab.shownMode === "search"
        anchors { left: parent.left; right: info.left; bottom: pager.top; margins: 8 }
        height: visible ? 120 : 0
        z: 3
        color: "#2b3035"
        Row {
            anchors { fill: parent; margins: 6 }
            spacing: 6
            Repeater {
                model: tab.stripCameras
                delegate: Item {
                    objectName: "stripCamera"
                    width: 160; height: parent.height
                    readonly property string channelID: modelData
                    EventThumbnail {
                        objectName: "stripThumbnail"
                        anchors { left: parent.left; right: parent.right; top: parent.top }
                        height: 90
                        control: snapshotControl
                        channelID: modelData
                        timeMs: tab.stripEvent ? Number(tab.stripEvent.UTC_time) : 0
                    }
                    Text {
                        anchors { left: parent.left; bottom: parent.bottom; right: stripPlay.left }
                        elide: Text.ElideRight
                        color: "white"
                        font.pixelSize: 11
                        text: { var ch = dataService.getChannel(modelData); return ch ? ch.channelName : modelData }
                    }
                    Rectangle {
                        id: stripPlay
                        objectName: "stripPlayback"
                        anchors { right: parent.right; bottom: parent.bottom }
                        width: 24; height: 20; radius: 3; color: "#3a7bd5"
                        opacity: tab.mayPlayBack(modelData) ? 1 : 0.4
                        Text { anchors.centerIn: parent; text: "\u25b6"; color: "white"; font.pixelSize: 11 }
                        MouseArea { anchors.fill: parent; onClicked: tab.playStripCamera(modelData) }
                    }
                }
            }
        }
        Text {
            objectName: "stripClose"
            anchors { right: parent.right; top: parent.top; margins: 4 }
            text: "\u00d7"
            color: "white"
            MouseArea { anchors.fill: parent; onClicked: tab.stripEvent = null }
        }
    }

    // The filter part: the specified range, the cameras and the event types.
    Rectangle {
        id: filterPart
        objectName: "filterPart"
        visible: tab.filterShown && tab.shownMode === "search"
        anchors { left: parent.left; top: tlBar.bottom; bottom: pager.top; margins: 8 }
        width: 300
        z: 4
        color: "#2b3035"
        Flickable {
            anchors { fill: parent; margins: 8 }
            contentHeight: filterColumn.implicitHeight
            clip: true
            Column {
                id: filterColumn
                width: parent.width
                spacing: 6
                // The specified range: dates and hour:minute.
                Text { text: qsTr("Specify Time Range"); color: "#a0a6ac"; font.pixelSize: 12; visible: tab.periodSeconds === -1 }
                Row {
                    visible: tab.periodSeconds === -1
                    spacing: 4
                    Repeater {
                        id: rangeFields
                        model: [{ key: "fromDate", hint: "yyyy-MM-dd" }, { key: "fromTime", hint: "00:00" },
                                { key: "toDate", hint: "yyyy-MM-dd" }, { key: "toTime", hint: "23:59" }]
                        delegate: Rectangle {
                            objectName: "range_" + modelData.key
                            width: index % 2 ? 48 : 84; height: 24; color: "#1f2327"
                            property alias text: rangeInput.text
                            TextInput {
                                id: rangeInput
                                anchors { fill: parent; margins: 4 }
                                color: "white"
                                text: {
                                    var now = new Date(tab.clock())
                                    return index % 2 ? (index === 1 ? "00:00" : "23:59") : Qt.formatDate(now, "yyyy-MM-dd")
                                }
                                onEditingFinished: tab.applyRangeFields()
                            }
                        }
                    }
                }
                Text { text: qsTr("Camera"); color: "#a0a6ac"; font.pixelSize: 12 }
                Text {
                    objectName: "allCameras"
                    text: (tab.allCamerasChecked() || tab.scopeChannels.length === 0 ? "\u2611 " : "\u2610 ") + qsTr("All")
                    color: "white"
                    MouseArea { anchors.fill: parent; onClicked: tab.setAllCameras(!tab.allCamerasChecked()) }
                }
                Repeater {
                    model: filterPart.visible ? tab.cameraRows() : []
                    delegate: Text {
                        objectName: "cameraCheck"
                        text: (tab.scopeChannels.indexOf(modelData.id) >= 0 ? "\u2611 " : "\u2610 ") + modelData.name
                        color: "white"
                        MouseArea { anchors.fill: parent; onClicked: tab.toggleCamera(modelData.id) }
                    }
                }
                Row {
                    spacing: 8
                    Repeater {
                        model: [{ key: "surveillance", text: qsTr("Surveillance") }, { key: "system", text: qsTr("System") }]
                        delegate: Text {
                            objectName: "eventKind_" + modelData.key
                            text: modelData.text
                            color: tab.eventTab === modelData.key ? "white" : "#7fb2ff"
                            font.underline: tab.eventTab === modelData.key
                            MouseArea { anchors.fill: parent; onClicked: tab.eventTab = modelData.key }
                        }
                    }
                }
                Repeater {
                    model: !filterPart.visible ? [] : tab.eventTab === "system" ? tab.systemEvents : tab.surveillanceEvents
                    delegate: Text {
                        objectName: "eventCheck"
                        readonly property bool checked: (tab.eventTab === "system" ? tab.checkedSystem
                                                                                   : tab.checkedSurveillance).indexOf(index) >= 0
                        text: (checked ? "\u2611 " : "\u2610 ") + modelData.name
                        color: "white"
                        MouseArea { anchors.fill: parent; onClicked: tab.toggleEvent(tab.eventTab, index) }
                    }
                }
            }
        }
    }
    // The range fields' texts as the specified range (the period choice
    // "Specify Time Range").
    function applyRangeFields() {
        var v = []
        for (var i = 0; i < 4; ++i)
            v.push(rangeFields.itemAt(i) ? rangeFields.itemAt(i).text : "")
        return setSpecifiedRange(v[0], v[1], v[2], v[3])
    }
    // Choosing "Specify Time Range" without a range takes the fields' (today).
    function defaultRange() {
        if (periodSeconds === -1 && specifyStartMs === 0 && specifyEndMs === 0)
            applyRangeFields()
    }
    onPeriodSecondsChanged: if (periodSeconds === -1) Qt.callLater(defaultRange)

    // Page controls (page mode).
    Row {
        id: pager
        objectName: "pager"
        anchors { left: parent.left; bottom: parent.bottom; margins: 8 }
        height: visible ? 28 : 0
        visible: tab.shownMode === "search" && !tab.timelineMode
        spacing: 8
        Text { objectName: "pageStatus"; text: tab.pageStatusText; color: "#a0a6ac"; anchors.verticalCenter: parent.verticalCenter }
        Repeater {
            model: tab.pageSizes
            delegate: Text {
                objectName: "pageSizeChoice"
                anchors.verticalCenter: parent.verticalCenter
                text: modelData
                color: modelData === tab.pageSize ? "white" : "#7fb2ff"
                MouseArea { anchors.fill: parent; onClicked: tab.setPageSize(modelData) }
            }
        }
        Repeater {
            model: [{ t: "|<", p: function() { return 1 } }, { t: "<", p: function() { return tab.page - 1 } },
                    { t: ">", p: function() { return tab.page + 1 } }, { t: ">|", p: function() { return tab.pageCount } }]
            delegate: Rectangle {
                width: 28; height: 24; color: "#2b3035"; radius: 3
                Text { anchors.centerIn: parent; text: modelData.t; color: "white" }
                MouseArea { anchors.fill: parent; onClicked: tab.goToPage(modelData.p()) }
            }
        }
    }

    EventInfoPanel {
        id: info
        objectName: "eventInfoPanel"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: Math.max(280, Math.min(320, tab.width / 2))
        visible: tab.currentEvent !== null
        event: tab.currentEvent
        // A live event or a log record, whichever mode shows now.
        title: !tab.currentEvent ? "" : info.isLive ? tab.currentEvent.name : tab.eventTitle(tab.currentEvent)
        recordingCameras: tab.currentEvent && !info.isLive ? tab.recordingCameraTexts(tab.currentEvent) : []
        onPopupViewRequested: function(channelID) { tab.popupViewRequested(channelID, info.timeMs) }
        // An event-recording camera of the details opens its pop-up view.
        onRecordingCameraClicked: function(index) {
            var ids = tab.recordingCameras(tab.currentEvent)
            if (index >= 0 && index < ids.length && info.popupViewAllowed)
                tab.popupViewRequested(ids[index], info.timeMs)
        }
    }
}
