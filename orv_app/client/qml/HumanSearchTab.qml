import QtQuick
import QtQuick.Dialogs
import com.zolt.ardundata 1.0
import "component"
import "dialog"
import "qrc:/humansearch.js" as HumanSearch

// The people search ("Deep Search"): a description or attribute search over
// the servers' human-search service, run by the data service's deep-search
// job set, its results gathered as the parts arrive and ordered on
// completion; or a search by image through a channel's AI service. A
// description is first put into English by the local translator when its
// model is ready. Only the answers of this screen's latest search (by the
// job set's generation) and of its latest translation and image search (by
// request id) are taken.
Item {
    id: tab
    objectName: "humanSearchTab"

    // The data service, the job set and the translator; tests hand in their own.
    property var ds: typeof dataService !== "undefined" ? dataService : null
    property var jobSet: ds ? ds.deepSearch : null
    property var translator: typeof translatorPlatform !== "undefined" && translatorPlatform === true
                             && typeof qTranslator !== "undefined" ? qTranslator : null
    // The present time in ms; tests step it.
    property var now: function () { return Date.now() }

    signal popupViewRequested(string channelID, var timeMs)
    signal addTimestamp(string channelID, var timeMs)
    signal exportRecordings(string channelID, var startMs, var endMs)
    signal toast(string text)

    // ---- service and servers ----
    readonly property bool multiServer: !!ds && (ds.isFederate === true
                                        || (!!ds.localMultiServerControl
                                            && ds.localMultiServerControl.isLocalMultiServer === true))
    property var service: null
    readonly property bool supported: !!service
    readonly property bool semantics: !!service && service.humanSearchSemantics === true
    readonly property bool conditions: !!service && service.humanSearchCondition === true
    readonly property bool captioning: !!service && service.humanSearchCaptioning === true
    property var serverEntries: []
    property string serverGuid: ""
    function videoRight(channelID) {
        var r = ds && ds.accessright ? ds.accessright.getArdunChannelRight(channelID) : null
        return !!r && r.videoRight === true
    }
    // A camera that may be searched: it exists, is not removed, may be
    // watched and (multi-server sessions) belongs to the chosen server.
    function cameraUsable(channel, server) {
        if (!channel || channel.isRemoved === true || !videoRight(channel.channelID))
            return false
        if (!multiServer)
            return true
        var s = ds.getAutonomyByChannelID(channel.channelID)
        return !!s && s.guid === server
    }
    // The first people-search service (not AreaStay) of a usable camera
    // that answers searches.
    function serviceFor(server) {
        var list = ds ? ds.getHumanServices() || [] : []
        for (var i = 0; i < list.length; ++i) {
            var m = list[i]
            if (!m || m.type === "AreaStay")
                continue
            var ch = ds.getChannel(m.channel_guid)
            if (!cameraUsable(ch, server))
                continue
            var svc = ch.getAiService(m.subj_name)
            if (HumanSearch.searches(svc))
                return svc
        }
        return null
    }
    // Servers of types 0 to 5 with a people-search service; the choice
    // kept when it is still offered.
    function rebuildServers() {
        var out = []
        var list = ds && ds.autonomyList ? ds.autonomyList : []
        for (var i = 0; i < list.length; ++i) {
            var s = list[i]
            if (!s || !HumanSearch.serverListed(s.type) || !serviceFor(s.guid))
                continue
            out.push({ text: (s.name ? s.name : "Unknow") + " (" + s.ip + ")", value: s.guid })
        }
        serverEntries = out.length > 0 ? out : [{ text: qsTr("None"), value: "" }]
        if (!out.some(function (e) { return e.value === serverGuid }))
            serverGuid = out.length > 0 ? out[0].value : ""
    }
    function refresh() {
        if (multiServer)
            rebuildServers()
        service = serviceFor(serverGuid)
    }
    onServerGuidChanged: { chosenCameras = []; service = serviceFor(serverGuid) }
    Connections {
        target: tab.ds
        ignoreUnknownSignals: true
        function onHumanServiceChanged() { tab.refresh() }
        function onHumanServiceCapabilityChanged() { tab.refresh() }
        function onAutonomyListChanged() { tab.refresh() }
        function onNotifyAccessRightUpdate() { tab.refresh() }
    }

    // ---- inputs ----
    property string description: ""
    property var attributes: []
    property bool precise: false
    readonly property string searchType: description !== "" ? (precise && captioning ? "captions" : "semantics")
                                                             : "conditions"
    property int period: 0
    property double fromMs: 0
    property double toMs: 0
    property int sortMode: 0
    property bool descriptionMarked: false
    // A specified range starts as the last day.
    onPeriodChanged: if (period === -1 && fromMs === 0 && toMs === 0) { toMs = now(); fromMs = toMs - 86400000 }
    function withDay(ms, day) {
        var d = new Date(ms)
        var out = new Date(day)
        out.setHours(d.getHours(), d.getMinutes(), 0, 0)
        return out.getTime()
    }
    function withTime(ms, h, m) {
        var d = new Date(ms)
        d.setHours(h, m, 0, 0)
        return d.getTime()
    }
    // Channel ids chosen to search; empty: every camera of the server.
    property var chosenCameras: []

    // The cameras searched: [{channelID, subject}].
    function camerasOf(ids) {
        var out = []
        var model = ds ? ds.cameraModel : null
        var channels = []
        if (ids && ids.length > 0) {
            for (var i = 0; i < ids.length; ++i)
                channels.push(ds.getChannel(ids[i]))
        } else if (model) {
            for (var j = 0; j < model.rowCount(); ++j)
                channels.push(model.data(j))
        }
        for (var k = 0; k < channels.length; ++k) {
            var ch = channels[k]
            if (!cameraUsable(ch, serverGuid))
                continue
            var services = []
            var list = ch.aiServices || []
            for (var n = 0; n < list.length; ++n)
                if (list[n])
                    services.push({ type: list[n].type, subject: list[n].subject, enabled: list[n].enabled === true })
            var subject = HumanSearch.subjectOfCamera(services)
            if (subject !== "")
                out.push({ channelID: ch.channelID, subject: subject })
        }
        return out
    }

    // The cameras offered for choice: those searched when none is chosen.
    readonly property var cameraChoices: {
        var deps = [service, serverGuid]
        return camerasOf([]).map(function (c) {
            var ch = ds.getChannel(c.channelID)
            return { text: ch ? ch.channelName : c.channelID, value: c.channelID,
                     checked: chosenCameras.indexOf(c.channelID) >= 0 }
        })
    }
    function chooseCamera(id, on) {
        var out = chosenCameras.filter(function (c) { return c !== id })
        if (on)
            out.push(id)
        chosenCameras = out
    }

    // ---- state of the last search ----
    property var generationToken: -1
    property bool loading: false
    property double startedMs: 0
    property bool applied: false
    property bool hadError: false
    property var errorCode: 0
    property string resultType: ""
    property var rows: []
    property string rangeText: ""
    property bool truncated: false
    property int translateRequest: 0
    property int imageRequest: 0
    property var imageService: null
    // Re-read on every tick of the button clock.
    property int clockTick: 0
    readonly property bool searchEnabled: {
        var deps = clockTick
        return HumanSearch.searchEnabled({ supported: supported, multiServer: multiServer,
                                           serverChosen: serverGuid !== "", period: period, fromMs: fromMs,
                                           toMs: toMs, loading: loading, startedMs: startedMs, nowMs: now() })
    }
    property int thinkingDots: 1
    Timer {
        interval: 500; repeat: true; running: tab.loading
        onTriggered: { tab.clockTick++; tab.thinkingDots = tab.thinkingDots % 3 + 1 }
    }
    readonly property string thinkingText: HumanSearch.thinkingText(thinkingDots, qsTr)
    readonly property string waitingHint: { var deps = clockTick; return HumanSearch.waitingHint(now() - startedMs, qsTr) }

    readonly property string emptyMessage: HumanSearch.emptyMessage(applied, hadError, errorCode, resultType, qsTr)
    readonly property string partialErrorText: hadError && rows.length > 0
                                               ? qsTr("Some servers returned an error.") + " (0x%1)".arg(HumanSearch.hex(errorCode))
                                               : ""
    function rangeTextOf(from, until) {
        var f = function (ms) { return Qt.formatDateTime(new Date(ms), "yyyy/MM/dd hh:mm") }
        return qsTr("Searched: %1 - %2").arg(f(from)).arg(f(until))
    }
    readonly property string liveRangeText: !!jobSet && (jobSet.hasScannedRange === true || jobSet.hasQueryRange === true)
                                            ? rangeTextOf(jobSet.hasScannedRange ? jobSet.scannedFrom : jobSet.queryStart,
                                                          jobSet.hasScannedRange ? jobSet.scannedUntil : jobSet.queryEnd)
                                            : ""

    // The set is released only while its search is this screen's.
    function ownsJobs() { return !!jobSet && generationToken !== -1 && jobSet.generation === generationToken }
    function release() {
        if (ownsJobs() && typeof jobSet.releaseAll === "function")
            jobSet.releaseAll()
        generationToken = -1
        loading = false
        rows = []
        applied = false
    }

    function search() {
        if (!searchEnabled)
            return
        if (description === "" && semantics && attributes.length === 0)
            descriptionMarked = true
        if (description !== "" && !!translator && translator.modelState === 2) {
            translateRequest++
            loading = true
            startedMs = now()
            translator.translateToEnglish(translateRequest, description)
            return
        }
        run("")
    }
    function onTranslated(requestId, english, translated) {
        if (requestId !== translateRequest)
            return
        run(translated ? english : "")
    }
    function run(questionEn) {
        // An image search or a translation still on its way is no longer wanted.
        imageRequest++
        translateRequest++
        var targets = HumanSearch.targetsOf(camerasOf(chosenCameras))
        if (targets.length === 0 || (description === "" && attributes.length === 0)) {
            release()
            return
        }
        if (!jobSet || typeof jobSet.startSearch !== "function") {
            console.log("[HumanSearchTab] no deep-search job set")
            return
        }
        var range = HumanSearch.timeRange(period, now(), fromMs, toMs)
        var body = HumanSearch.bodyOf(range, description, questionEn, attributes)
        rows = []
        hadError = false
        errorCode = 0
        truncated = false
        rangeText = ""
        applied = true
        loading = true
        startedMs = now()
        resultType = searchType
        // The set may answer within the call (no usable target): its
        // generation then is already the one the call returns.
        generationToken = jobSet.generation + 1
        generationToken = jobSet.startSearch(targets, body, searchType)
    }
    function takeParts(parts, subject) {
        if (!jobSet || jobSet.generation !== generationToken)
            return
        var out = rows.slice()
        for (var i = 0; i < parts.length; ++i)
            out.push(HumanSearch.rowOf(parts[i], subject))
        rows = out
    }
    function complete(error, code) {
        if (!jobSet || jobSet.generation !== generationToken)
            return
        loading = false
        hadError = error
        errorCode = Number(code) >>> 0
        truncated = jobSet.truncated === true
        rangeText = liveRangeText
        rows = HumanSearch.sortRows(rows, sortMode)
    }
    onSortModeChanged: if (!loading) rows = HumanSearch.sortRows(rows, sortMode)
    Connections {
        target: tab.jobSet
        ignoreUnknownSignals: true
        function onPartsArrived(parts, subject) { tab.takeParts(parts, subject) }
        function onSearchCompleted(error, code) { tab.complete(error, code) }
    }

    // The automation's search: its question or attributes over its
    // cameras and times (0: not given).
    function searchByAutomation(question, attrs, channelIDs, startMs, endMs) {
        description = question ? String(question) : ""
        attributes = attrs ? attrs.slice() : []
        chosenCameras = channelIDs ? channelIDs.slice() : []
        if (Number(startMs) > 0 || Number(endMs) > 0) {
            period = -1
            fromMs = Number(startMs) > 0 ? Number(startMs) : 0
            toMs = Number(endMs) > 0 ? Number(endMs) : now()
        } else {
            period = 0
        }
        startedMs = 0 // the automation's own search is not held back
        loading = false
        search()
        return generationToken !== -1
    }

    // ---- search by image ----
    // Set by the main frame: {aiService, imageId, position {x, y, w, h}, channelIDs}.
    property var pendingImageSearchContext: null
    onPendingImageSearchContextChanged: {
        if (!pendingImageSearchContext)
            return
        var c = pendingImageSearchContext
        pendingImageSearchContext = null
        searchByImage(c)
    }
    function searchByImage(c) {
        var svc = c ? c.aiService : null
        description = ""
        attributes = []
        filterDialog.clear()
        release()
        applied = true
        resultType = "image_search"
        if (!svc || !ds || !ds.isServiceSupportedByChannelID(svc.channelID, "open_ai", "cmd", "bypass_cmd_v2")) {
            hadError = true
            errorCode = 1
            return false
        }
        hadError = false
        errorCode = 0
        var p = c.position || { x: 0, y: 0, w: 1, h: 1 }
        var range = HumanSearch.timeRange(period, now(), fromMs, toMs)
        imageRequest++
        translateRequest++
        imageService = svc
        loading = true
        startedMs = now()
        svc.searchImageHumanQml(imageRequest, c.imageId, Qt.rect(p.x, p.y, p.w, p.h), c.channelIDs || [], 500,
                                range ? range.start : 0, range ? range.end : 0)
        return true
    }
    function takeImageAnswer(requestId, response, errorMessage) {
        if (requestId !== imageRequest || resultType !== "image_search")
            return
        loading = false
        var list = response && response.results ? response.results : []
        var subject = imageService ? imageService.subject : ""
        rows = HumanSearch.sortRows(list.map(function (r) { return HumanSearch.rowOf(r, subject) }), sortMode)
        var code = response && response.error_code !== undefined ? Number(response.error_code) : 0
        hadError = (errorMessage && errorMessage !== "") || code !== 0
        errorCode = hadError ? (code !== 0 ? code : 1) >>> 0 : 0
    }
    Connections {
        target: tab.imageService
        ignoreUnknownSignals: true
        function onImageSearchCompleted(requestId, response, errorMessage) { tab.takeImageAnswer(requestId, response, errorMessage) }
    }

    // ---- thumbnails ----
    // On the server's own machine, signed in to itself, the result's frame
    // is a file of this machine.
    property bool onServerMachine: typeof globalData !== "undefined" && globalData.isZOLTMachine === true
    function thumbnailUrl(row) {
        if (!row || !ds)
            return ""
        if (onServerMachine && ds.isLocalHost === true && String(row.result_path).charAt(0) === "/")
            return "file://" + row.result_path
        if (row.result_id === "")
            return ""
        var type = resultType !== "" ? resultType : searchType
        if (ds.isServiceSupportedByChannelID(row.channelID, "open_ai", "cmd", "get_result_image_by_url"))
            return ds.formatUrlWithChannelID(row.channelID, "/open_ai/orv_ai_cgi/iva/cmd", HumanSearch.thumbnailArg(row, type))
        var server = ds.getAutonomyByChannelID(row.channelID)
        return server ? server.urlWoPrefix() + HumanSearch.thumbnailPath(row, type, server.sid()) : ""
    }

    // ---- model preparation ----
    readonly property bool translatorUsable: !!translator && translator.available === true
    readonly property int modelState: translatorUsable && translator.modelState !== undefined ? translator.modelState : -1
    property bool downloadedOnce: false
    // The model version whose update offer was put off, kept in the settings.
    readonly property string laterVersion: typeof setting !== "undefined" ? setting.deepSearchUpdateLaterVersion : ""
    readonly property bool descriptionMode: semantics && attributes.length === 0
    // "", "prepare", "downloading", "error", "ready" or "update".
    readonly property string modelPanel: {
        if (!translatorUsable || !descriptionMode)
            return ""
        if (modelState === 0)
            return "prepare"
        if (modelState === 1)
            return "downloading"
        if (modelState === 3)
            return "error"
        if (downloadedOnce)
            return "ready"
        if (translator.updateAvailable === true && translator.availableVersion !== laterVersion)
            return "update"
        return ""
    }
    property string modelError: ""
    property bool sawDownload: false
    onModelStateChanged: {
        if (modelState === 1)
            sawDownload = true
        else if (modelState === 2 && sawDownload) {
            sawDownload = false
            downloadedOnce = true
        }
        if (modelState !== 3)
            modelError = ""
    }
    Connections {
        target: tab.translator
        ignoreUnknownSignals: true
        function onTranslationReady(requestId, original, english, sourceLanguage, translated) {
            tab.onTranslated(requestId, english, translated)
        }
        function onErrorOccurred(message) { tab.modelError = message }
    }
    // Every connected server whose people-search service searches by
    // description offers the model.
    function setModelSources() {
        if (!translator || !ds)
            return
        translator.clearModelSources()
        var seen = {}
        var list = ds.getHumanServices() || []
        for (var i = 0; i < list.length; ++i) {
            var ch = list[i] ? ds.getChannel(list[i].channel_guid) : null
            var svc = ch && ch.isRemoved !== true ? ch.getAiService(list[i].subj_name) : null
            if (!svc || !(svc.humanSearchSemantics === true || svc.humanSearchCaptioning === true))
                continue
            var server = ds.getAutonomyByChannelID(ch.channelID)
            if (!server || seen[server.guid])
                continue
            seen[server.guid] = true
            translator.addModelSource(server.urlWoPrefix() + "/zavuzora/apis/v2/deepsearch/language_models",
                                      server.sid(), server.guid)
        }
    }
    function downloadModel() {
        setModelSources()
        modelError = ""
        translator.downloadModel()
    }

    Component.onCompleted: {
        refresh()
        if (jobSet && typeof jobSet.reconcile === "function")
            jobSet.reconcile()
        if (translatorUsable) {
            translator.preloadEngine()
            if (modelState === 2) {
                setModelSources()
                translator.checkForUpdate()
            }
        }
    }
    Component.onDestruction: {
        if (ownsJobs() && typeof jobSet.releaseAll === "function")
            jobSet.releaseAll()
        if (translatorUsable)
            translator.unloadEngine()
    }

    // ---- results' actions ----
    function rightsOf(channelID) {
        return ds && ds.accessright ? ds.accessright.getArdunChannelRight(channelID) : null
    }
    function menuEntries(row) {
        var out = [{ key: "save", text: qsTr("Save Event Preview Screen") }]
        if (globalData.isKDX !== true)
            out.push({ key: "copyImage", text: qsTr("Copy Image to Clipboard") })
        out.push({ key: "timestamp", text: qsTr("Timestamp") })
        var r = rightsOf(row.channelID)
        var playback = !!r && r.videoRight === true && r.playbackRight === true
        if (r && (r.supportExportRight === true ? r.exportRight === true : playback))
            out.push({ key: "export", text: qsTr("Export Recordings") })
        return out
    }
    // The saved picture's name: host, "_Ch" and the camera's number, "_"
    // and its name, the date (slashes and full stops as hyphens) and time.
    function previewFileName(row) {
        var ch = ds.getChannel(row.channelID)
        var server = ds.getAutonomyByChannelID(row.channelID)
        var d = new Date(row.detected_timestamp)
        var date = globalData.printTime(d, ds.dateFormat).replace(/[\/.]/g, "-")
        return (server ? server.name : "") + "_Ch" + (ch ? ch.channelIndex + 1 : 0) + "_" + (ch ? ch.channelName : "")
               + "_" + date + "_" + globalData.printTime(d, "hh-mm-ss") + ".jpg"
    }
    function previewFolder() {
        var folder = setting.snapshotTarget === 1 ? setting.snapshotServerPath : setting.snapshotClientPath
        return setting.snapshotTargetConfirm === true ? "" : String(folder || "")
    }
    property var menuRow: null
    property var menuThumb: null
    function runMenu(key, row, thumb) {
        if (!row)
            return false
        if (key === "save") {
            var folder = previewFolder()
            if (folder === "") {
                saveDialog.thumb = thumb
                saveDialog.selectedFile = "file://" + previewFileName(row)
                saveDialog.open()
            } else if (thumb) {
                var path = folder + "/" + previewFileName(row)
                thumb.grabToImage(function (result) {
                    if (result.saveToFile(path))
                        tab.toast(qsTr("Saved."))
                })
            }
        } else if (key === "copyImage") {
            if (thumb)
                thumb.grabToImage(function (result) {
                    globalData.imageToClipboard(result.image)
                    tab.toast(qsTr("Copied the image to the Clipboard."))
                })
        } else if (key === "timestamp") {
            addTimestamp(row.channelID, row.detected_timestamp)
        } else if (key === "export") {
            exportRecordings(row.channelID, row.detected_timestamp - 180000, row.detected_timestamp + 120000)
        } else {
            return false
        }
        return true
    }
    function openPlayback(row) {
        if (row && row.channelID !== "")
            popupViewRequested(row.channelID, row.detected_timestamp - 5000)
    }
    ListMenu {
        id: resultMenu
        objectName: "humanResultMenu"
        onTriggered: function (index) {
            var entry = resultMenu.model[index]
            if (entry)
                tab.runMenu(entry.key, tab.menuRow, tab.menuThumb)
        }
    }
    FileDialog {
        id: saveDialog
        property var thumb: null
        title: qsTr("Choose snapshot save path")
        fileMode: FileDialog.SaveFile
        nameFilters: ["*.jpg"]
        onAccepted: {
            var path = String(selectedFile).replace(/^file:\/\//, "")
            if (thumb)
                thumb.grabToImage(function (result) { result.saveToFile(path) })
        }
    }
    property alias filterDialog: filterDialog
    HumanSearchFilterDialog {
        id: filterDialog
        onApply: { tab.attributes = selectedFilterValues; tab.search() }
    }

    // ---- the screen ----
    Rectangle { anchors.fill: parent; color: "#2b3035" }
    Column {
        id: head
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        Flow {
            width: parent.width
            spacing: 8
            PanelComboBox {
                objectName: "humanServer"
                visible: tab.multiServer
                width: 240
                model: tab.serverEntries
                autoUpdate: false
                currentIndex: Math.max(0, tab.serverEntries.map(function (e) { return e.value }).indexOf(tab.serverGuid))
                onActivated: function (index) { tab.serverGuid = tab.serverEntries[index].value }
            }
            MultiComboBox {
                objectName: "humanCameras"
                width: 200
                checkAllText: qsTr("All Cameras")
                model: tab.cameraChoices
                onCheckedChanged: function (index, checked) { tab.chooseCamera(tab.cameraChoices[index].value, checked) }
            }
            PanelComboBox {
                objectName: "humanPeriod"
                width: 180
                autoUpdate: false
                model: HumanSearch.periods.map(function (v) { return { text: HumanSearch.periodText(v, qsTr), value: v } })
                currentIndex: Math.max(0, HumanSearch.periods.indexOf(tab.period))
                onActivated: function (index) { tab.period = HumanSearch.periods[index] }
            }
            PanelTextField {
                objectName: "humanDescription"
                visible: tab.semantics
                width: 360
                height: 32
                text: tab.description
                borderColor: tab.descriptionMarked ? "#e5484d" : "#4a525b"
                onTextEdited: { tab.description = text; tab.descriptionMarked = false }
                Keys.onReturnPressed: tab.search()
                Keys.onEnterPressed: tab.search()
            }
            PanelTextButton {
                objectName: "humanFilterButton"
                visible: tab.conditions && !tab.semantics
                text: qsTr("Filter")
                onClicked: filterDialog.showAtCenter()
            }
            PanelTextButton {
                objectName: "humanPreciseButton"
                visible: tab.captioning
                text: qsTr("Try precise search")
                primary: tab.precise
                onClicked: tab.precise = !tab.precise
            }
            PanelTextButton {
                objectName: "humanSearchButton"
                primary: true
                text: qsTr("Search")
                enabled: tab.searchEnabled
                onClicked: tab.search()
            }
            PanelComboBox {
                objectName: "humanSort"
                width: 150
                autoUpdate: false
                model: [{ text: qsTr("Relevance"), value: 0 }, { text: qsTr("Newest first"), value: 1 },
                        { text: qsTr("Oldest first"), value: 2 }]
                currentIndex: tab.sortMode
                onActivated: function (index) { tab.sortMode = index }
            }
        }
        Row {
            objectName: "humanTimeRange"
            visible: tab.period === -1
            spacing: 6
            ZoltText { text: qsTr("From"); fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
            DateEdit {
                calDate: new Date(tab.fromMs)
                dateFormat: tab.ds ? tab.ds.dateFormat : "yyyy/MM/dd"
                onDateChanged: function (day) { tab.fromMs = tab.withDay(tab.fromMs, day) }
            }
            MetaDataSearchPage.TimeFields {
                hour: new Date(tab.fromMs).getHours(); minute: new Date(tab.fromMs).getMinutes()
                onEdited: function (h, m) { tab.fromMs = tab.withTime(tab.fromMs, h, m) }
            }
            ZoltText { text: qsTr("To"); fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
            DateEdit {
                calDate: new Date(tab.toMs)
                dateFormat: tab.ds ? tab.ds.dateFormat : "yyyy/MM/dd"
                onDateChanged: function (day) { tab.toMs = tab.withDay(tab.toMs, day) }
            }
            MetaDataSearchPage.TimeFields {
                hour: new Date(tab.toMs).getHours(); minute: new Date(tab.toMs).getMinutes()
                onEdited: function (h, m) { tab.toMs = tab.withTime(tab.toMs, h, m) }
            }
        }
        // The task bar while a search runs.
        Row {
            objectName: "humanTaskBar"
            visible: tab.loading
            spacing: 12
            ZoltText { objectName: "humanFound"; text: qsTr("Found %1 results").arg(tab.rows.length); fontSize: 12 }
            ZoltText { objectName: "humanProgress"; text: (tab.jobSet && tab.jobSet.progress !== undefined ? tab.jobSet.progress : 0) + "%"; fontSize: 12 }
            ZoltText { objectName: "humanLiveRange"; text: tab.liveRangeText; fontSize: 12 }
            PanelTextButton {
                objectName: "humanStopButton"
                text: qsTr("Stop")
                onClicked: if (tab.jobSet && typeof tab.jobSet.cancelAll === "function") tab.jobSet.cancelAll()
            }
        }
        ZoltText { objectName: "humanRange"; visible: !tab.loading && text !== ""; text: tab.rangeText; fontSize: 12 }
        ZoltText { objectName: "humanTruncated"; visible: tab.truncated; text: qsTr("Results were truncated by the server limit."); fontSize: 12 }
        ZoltText { objectName: "humanPartialError"; visible: text !== ""; text: tab.partialErrorText; fontSize: 12 }
        // Model preparation of the description search.
        Column {
            objectName: "humanModelPanel"
            visible: tab.modelPanel !== ""
            spacing: 6
            ZoltText {
                objectName: "humanModelTitle"
                fontSize: 14
                text: tab.modelPanel === "prepare" || tab.modelPanel === "downloading" ? qsTr("Prepare Deep Search")
                      : tab.modelPanel === "error" ? qsTr("Initialization failed")
                      : tab.modelPanel === "ready" ? qsTr("Deep Search is ready")
                      : tab.modelPanel === "update" ? qsTr("Deep Search update available") : ""
            }
            ZoltText {
                objectName: "humanModelText"
                fontSize: 12
                width: 520
                wrapMode: Text.WordWrap
                text: tab.modelPanel === "prepare" ? qsTr("Deep Search needs to prepare an AI model on this computer (about %1 MB). This is done once.").arg(533)
                      : tab.modelPanel === "downloading" ? "%1%".arg(tab.translator ? tab.translator.downloadProgress : 0)
                      : tab.modelPanel === "error" ? (tab.modelError !== "" ? tab.modelError
                                                     : qsTr("The model could not be prepared. Check the network connection and the available disk space, then try again."))
                      : tab.modelPanel === "ready" ? qsTr("The model is ready. Search your footage now.") : ""
            }
            Row {
                spacing: 8
                PanelTextButton { objectName: "humanModelDownload"; visible: tab.modelPanel === "prepare"; primary: true; text: qsTr("Download"); onClicked: tab.downloadModel() }
                PanelTextButton { objectName: "humanModelCancel"; visible: tab.modelPanel === "downloading"; text: qsTr("Cancel"); onClicked: tab.translator.cancelDownload() }
                PanelTextButton { objectName: "humanModelRetry"; visible: tab.modelPanel === "error"; primary: true; text: qsTr("Retry"); onClicked: tab.downloadModel() }
                PanelTextButton { objectName: "humanModelStart"; visible: tab.modelPanel === "ready"; primary: true; text: qsTr("Start searching"); onClicked: tab.downloadedOnce = false }
                PanelTextButton { objectName: "humanModelUpdate"; visible: tab.modelPanel === "update"; primary: true; text: qsTr("Update"); onClicked: tab.downloadModel() }
                PanelTextButton { objectName: "humanModelLater"; visible: tab.modelPanel === "update"; text: qsTr("Later"); onClicked: setting.deepSearchUpdateLaterVersion = tab.translator.availableVersion }
            }
        }
    }
    // The waiting view before the first rows.
    Column {
        objectName: "humanThinking"
        anchors.centerIn: parent
        visible: tab.loading && tab.rows.length === 0
        spacing: 6
        LoadingIcon { anchors.horizontalCenter: parent.horizontalCenter; spinning: parent.visible }
        ZoltText { objectName: "humanThinkingText"; anchors.horizontalCenter: parent.horizontalCenter; text: tab.thinkingText; fontSize: 14 }
        ZoltText { objectName: "humanWaitingHint"; anchors.horizontalCenter: parent.horizontalCenter; text: tab.waitingHint; fontSize: 12 }
    }
    ZoltText {
        objectName: "humanEmpty"
        anchors.centerIn: parent
        visible: tab.rows.length === 0 && !tab.loading
        text: tab.emptyMessage
        fontSize: 13
    }
    GridView {
        id: grid
        objectName: "humanResults"
        anchors { left: parent.left; right: parent.right; top: head.bottom; bottom: parent.bottom; margins: 12 }
        clip: true
        cellWidth: 200
        cellHeight: 150
        model: tab.rows
        delegate: Item {
            id: cell
            objectName: "humanResult_" + modelData.result_id
            width: grid.cellWidth
            height: grid.cellHeight
            required property var modelData
            Rectangle { anchors { fill: parent; margins: 4 } color: "#1f2327" }
            ZoltText {
                objectName: "humanResultTime"
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 6 }
                elide: Text.ElideRight
                fontSize: 11
                text: {
                    var ch = tab.ds ? tab.ds.getChannel(cell.modelData.channelID) : null
                    return (ch ? ch.channelName + "  " : "")
                           + Qt.formatDateTime(new Date(cell.modelData.detected_timestamp), "yyyy/MM/dd hh:mm:ss")
                }
            }
            // Created when the cell scrolls into view: the picture loads then.
            Image {
                id: thumb
                objectName: "humanThumb"
                anchors { left: parent.left; right: parent.right; top: parent.top; bottom: parent.bottom
                          margins: 4; bottomMargin: 24 }
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: tab.thumbnailUrl(cell.modelData)
                Rectangle {
                    visible: cell.modelData.hasBox
                    color: "transparent"
                    border.color: "#1c8ae7"
                    border.width: 2
                    x: thumb.paintedWidth * cell.modelData.position.x + (thumb.width - thumb.paintedWidth) / 2
                    y: thumb.paintedHeight * cell.modelData.position.y + (thumb.height - thumb.paintedHeight) / 2
                    width: thumb.paintedWidth * cell.modelData.position.w
                    height: thumb.paintedHeight * cell.modelData.position.h
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onDoubleClicked: tab.openPlayback(cell.modelData)
                onClicked: function (mouse) {
                    if (mouse.button !== Qt.RightButton)
                        return
                    tab.menuRow = cell.modelData
                    tab.menuThumb = thumb
                    resultMenu.model = tab.menuEntries(cell.modelData)
                    var p = cell.mapToItem(null, mouse.x, mouse.y)
                    resultMenu.x = p.x
                    resultMenu.y = p.y
                    resultMenu.popup()
                }
            }
        }
    }
}
