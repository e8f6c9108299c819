import QtQuick
import com.zolt.ardundata 1.0
import "component"
import "qrc:/humansearch.js" as HumanSearch

// The people search ("Deep Search"): a description or attribute search over
// the servers' human-search service, run by the data service's deep-search
// job set, its results gathered as the parts arrive and ordered on
// completion. A description is first put into English by the local
// translator when its model is ready. Only the answers of this screen's
// latest search (by the job set's generation) and of its latest translation
// (by request id) are taken.
Item {
    id: tab
    objectName: "humanSearchTab"

    // The job set and the translator; tests hand in their own.
    property var jobSet: dataService ? dataService.deepSearch : null
    property var translator: typeof qTranslator !== "undefined" ? qTranslator : null
    // The present time in ms; tests step it.
    property var now: function () { return Date.now() }

    // ---- service and servers ----
    property var service: null
    readonly property bool supported: !!service
    readonly property bool semantics: !!service && service.humanSearchSemantics === true
    readonly property bool conditions: !!service && service.humanSearchCondition === true
    readonly property bool captioning: !!service && service.humanSearchCaptioning === true
    readonly property bool multiServer: dataService.isFederate === true
                                        || (!!dataService.localMultiServerControl
                                            && dataService.localMultiServerControl.isLocalMultiServer === true)
    property var serverEntries: []
    property string serverGuid: ""
    // Servers of types 0 to 5 that have a human-search service.
    function rebuildServers(servers, hasService) {
        var out = []
        for (var i = 0; i < servers.length; ++i) {
            var s = servers[i]
            if (!s || !HumanSearch.serverListed(s.type) || !hasService(s))
                continue
            out.push({ text: (s.name ? s.name : "Unknow") + " (" + s.ip + ")", value: s.guid })
        }
        serverEntries = out.length > 0 ? out : [{ text: qsTr("None"), value: "" }]
        serverGuid = out.length > 0 ? out[0].value : ""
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

    // ---- state of the last search ----
    property var generationToken: -1
    property bool loading: false
    property double startedMs: 0
    property bool applied: false
    property bool hadError: false
    property var errorCode: 0
    property var rows: []
    property string rangeText: ""
    property bool truncated: false
    property int translateRequest: 0
    // Re-read on every tick of the button clock.
    property int clockTick: 0
    readonly property bool searchEnabled: {
        var deps = clockTick
        return HumanSearch.searchEnabled({ supported: supported, multiServer: multiServer,
                                           serverChosen: serverGuid !== "", period: period, fromMs: fromMs,
                                           toMs: toMs, loading: loading, startedMs: startedMs, nowMs: now() })
    }
    Timer { interval: 250; repeat: true; running: tab.loading; onTriggered: tab.clockTick++ }

    readonly property string emptyMessage: HumanSearch.emptyMessage(applied, hadError, errorCode, searchType, qsTr)
    readonly property string partialErrorText: hadError && rows.length > 0
                                               ? qsTr("Some servers returned an error.") + " (0x%1)".arg(HumanSearch.hex(errorCode))
                                               : ""

    // The cameras searched: [{channelID, subject}] (the screen's chosen
    // ones, else every camera of the chosen server with a people service).
    property var cameras: []

    function release() {
        if (jobSet)
            jobSet.releaseAll()
        generationToken = -1
        loading = false
        rows = []
        applied = false
    }

    function search() {
        if (!searchEnabled)
            return
        if (description === "" && semantics && attributes.length === 0) {
            descriptionMarked = true
        }
        var ready = !!translator && translator.modelReady === true
        if (description !== "" && ready) {
            translateRequest++
            loading = true
            startedMs = now()
            translator.translateToEnglish(translateRequest, description)
            return
        }
        run("")
    }
    function onTranslated(requestId, english) {
        if (requestId !== translateRequest)
            return
        run(english || "")
    }
    function run(questionEn) {
        var targets = HumanSearch.targetsOf(cameras)
        if (targets.length === 0 || (description === "" && attributes.length === 0)) {
            release()
            return
        }
        if (!jobSet || typeof jobSet.startSearch !== "function") {
            console.log("[HumanSearchTab] deep-search jobs not built")
            return
        }
        var range = HumanSearch.timeRange(period, now(), fromMs, toMs)
        var body = HumanSearch.bodyOf(range, description, questionEn, attributes)
        rows = []
        hadError = false
        errorCode = 0
        truncated = false
        applied = true
        loading = true
        startedMs = now()
        generationToken = jobSet.startSearch(targets, body, searchType)
    }
    function takeParts(parts) {
        if (!jobSet || jobSet.generation !== generationToken)
            return
        var out = rows.slice()
        for (var i = 0; i < parts.length; ++i)
            out.push(HumanSearch.rowOf(parts[i]))
        rows = out
    }
    function complete(error, code) {
        if (!jobSet || jobSet.generation !== generationToken)
            return
        loading = false
        hadError = error
        errorCode = Number(code) >>> 0
        truncated = jobSet.truncated === true
        var from = jobSet.hasScannedRange ? jobSet.scannedFrom : jobSet.queryStart
        var until = jobSet.hasScannedRange ? jobSet.scannedUntil : jobSet.queryEnd
        var f = function (ms) { return Qt.formatDateTime(new Date(ms), "yyyy/MM/dd hh:mm") }
        rangeText = jobSet.hasScannedRange || jobSet.hasQueryRange ? qsTr("Searched: %1 - %2").arg(f(from)).arg(f(until)) : ""
        rows = HumanSearch.sortRows(rows, sortMode)
    }
    onSortModeChanged: if (!loading) rows = HumanSearch.sortRows(rows, sortMode)

    Connections {
        target: tab.jobSet
        ignoreUnknownSignals: true
        function onPartsArrived(parts, subject) { tab.takeParts(parts) }
        function onSearchCompleted(error, code) { tab.complete(error, code) }
    }
    Connections {
        target: tab.translator
        ignoreUnknownSignals: true
        function onTranslated(requestId, english) { tab.onTranslated(requestId, english) }
    }
    Component.onCompleted: if (jobSet && typeof jobSet.reconcile === "function") jobSet.reconcile()
    Component.onDestruction: if (jobSet) jobSet.releaseAll()

    // ---- the screen ----
    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        Row {
            spacing: 8
            PanelComboBox {
                objectName: "humanServer"
                visible: tab.multiServer
                width: 240
                model: tab.serverEntries
                autoUpdate: false
                onActivated: function (index) { tab.serverGuid = tab.serverEntries[index].value }
            }
            PanelTextField {
                objectName: "humanDescription"
                visible: tab.semantics
                width: 360
                height: 32
                text: tab.description
                onTextEdited: { tab.description = text; tab.descriptionMarked = false }
            }
            PanelTextButton {
                objectName: "humanFilterButton"
                visible: tab.conditions && !tab.semantics
                text: qsTr("Filter")
            }
            PanelTextButton {
                objectName: "humanSearchButton"
                primary: true
                text: qsTr("Search")
                enabled: tab.searchEnabled
                onClicked: tab.search()
            }
            PanelTextButton {
                objectName: "humanStopButton"
                visible: tab.loading
                text: qsTr("Stop")
                onClicked: if (tab.jobSet) tab.jobSet.cancelAll()
            }
        }
        ZoltText { objectName: "humanRange"; text: tab.rangeText; fontSize: 12 }
        ZoltText { objectName: "humanTruncated"; visible: tab.truncated; text: qsTr("Results were truncated by the server limit."); fontSize: 12 }
        ZoltText { objectName: "humanPartialError"; visible: text !== ""; text: tab.partialErrorText; fontSize: 12 }
        ZoltText { objectName: "humanEmpty"; visible: tab.rows.length === 0 && !tab.loading; text: tab.emptyMessage; fontSize: 13 }
        ZoltText { objectName: "humanFound"; visible: tab.loading; text: qsTr("Found %1 results").arg(tab.rows.length); fontSize: 12 }
    }
}
