import QtQuick
import QtQuick.Window
import "component"
import "dialog"
import "qrc:/smartsearch.js" as Rules

// The timeline's smart-search button and the flow behind it: it acts only
// while the active channel's server has an available smart-search service,
// asks the server whether the application runs, asks its GPU count once per
// server for the session (when acceleration and the hint are on), and opens
// the popup. It also carries out the background-task list's actions on
// search tasks (cancel, delete, open with their result spans) and shows
// their outcome.
Item {
    id: root
    objectName: "smartSearchButton"
    width: 24
    height: 24

    // The active channel and its tile; the timeline panel gives them.
    property string channelID: ""
    property var view: null
    // The timeline panel: its time, and where result spans are played.
    property var timelinePanel: null
    readonly property alias popup: popup
    readonly property alias gpuHint: gpuHint
    readonly property alias resultsTab: resultsTab
    // The last message shown to the operator ("" when none).
    property string message: ""
    // GPU counts per server guid, for the session (only answers >= 0).
    property var gpuCounts: ({})
    // Result items kept per task id.
    property var results: ({})
    // Re-read whenever the server's status, its service table or the
    // service's availability changes.
    property bool available: false
    readonly property var server: serverOf(channelID)
    readonly property var service: server && server.smartSearch ? server.smartSearch : null

    signal taskListRequested(string channelID)

    visible: service !== null && dataService.isServiceSupportedByChannelID(channelID, "ai_search", "SmartSearch", "")
    opacity: available ? 1 : 0.4

    function log() { console.log.apply(console, ["[SmartSearch]"].concat(Array.prototype.slice.call(arguments))) }
    function serverOf(chID) {
        const ch = chID !== "" ? dataService.getChannel(chID) : null
        return ch ? dataService.getAutonomy(ch.federationID) : null
    }
    function serviceOf(chID) {
        const a = serverOf(chID)
        return a && a.smartSearch ? a.smartSearch : null
    }
    function refreshAvailable() { available = !!service && service.available === true }
    onServiceChanged: refreshAvailable()
    Connections {
        target: root.service
        ignoreUnknownSignals: true
        function onAvailableChanged() { root.refreshAvailable() }
    }
    Connections {
        target: root.server
        ignoreUnknownSignals: true
        function onStatusChanged() { root.refreshAvailable() }
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onSupportServicesChanged() { root.refreshAvailable() }
        function onAutonomySupportServiceChanged() { root.refreshAvailable() }
    }

    function showMessage(text) {
        message = text
        log(text)
        messageBox.visible = true
    }
    function bothCapabilities(chID) {
        return dataService.isServiceSupportedByChannelID(chID, "open_ai", "cmd", "bypass_cmd_v2")
               && dataService.isServiceSupportedByChannelID(chID, "open_ai", "cmd", "bypass_cmd_smartsearch")
    }
    function nowMs() {
        const t = timelinePanel && timelinePanel.timeControl ? timelinePanel.timeControl.currentVideoTime : null
        return t && t.getFullYear() > 1980 ? t.getTime() : Date.now()
    }

    // The button's press: the popup for the active channel.
    function openFor(chID) {
        const svc = serviceOf(chID)
        if (!svc || svc.available !== true) {
            log("not available", chID)
            return false
        }
        if (dataService.isServiceSupportedByChannelID(chID, "ai_search", "SmartSearch", "motion_search_by_roi")
                || dataService.isServiceSupportedByChannelID(chID, "ai_search", "SmartSearch", "installed"))
            svc.checkStatus()
        const a = serverOf(chID)
        const guid = a ? a.guid : ""
        if (setting.enableSmartSearchAccel && setting.showSmartSearchGpuHint && bothCapabilities(chID)) {
            if (gpuCounts[guid] !== undefined) {
                showAfterGpu(chID, svc, gpuCounts[guid])
            } else {
                svc.requestGpuStatus(function(count) {
                    if (count >= 0) {
                        const c = root.gpuCounts
                        c[guid] = count
                        root.gpuCounts = c
                    }
                    root.showAfterGpu(chID, svc, count)
                })
            }
            return true
        }
        popup.openFor(chID, svc, nowMs(), view)
        return true
    }
    function showAfterGpu(chID, svc, count) {
        if (count > 0) {
            gpuHint.pending = { channelID: chID, service: svc }
            gpuHint.visible = true
            return
        }
        popup.openFor(chID, svc, nowMs(), view)
    }
    function closeGpuHint(dontShowAgain) {
        gpuHint.visible = false
        if (dontShowAgain)
            setting.showSmartSearchGpuHint = false
        const p = gpuHint.pending
        gpuHint.pending = null
        if (p)
            popup.openFor(p.channelID, p.service, nowMs(), view)
    }

    // The background tasks of a channel's server; without a channel in a
    // Center session, of every server whose service is available.
    function queryTaskLists(chID) {
        if (chID) {
            const svc = serviceOf(chID)
            if (svc && svc.available === true)
                svc.queryTaskList()
            return
        }
        if (dataService.isFederate !== true)
            return
        const list = dataService.autonomyList
        for (let i = 0; list && i < list.length; ++i)
            if (list[i] && list[i].smartSearch && list[i].smartSearch.available === true)
                list[i].smartSearch.queryTaskList()
    }

    // ---- the background-task list's actions -----------------------------------------

    function actionDone(task, code, message, httpStatus) {
        if (code === 0)
            return
        if (httpStatus === 404) {
            openFor(task.channelID)
            return
        }
        if (code === 0xC4001306)
            showMessage(Rules.errorText(qsTr("%1 is not installed or not enabled on this NAS.").arg(Rules.APP_NAME), code, ""))
        else
            showMessage(Rules.errorText(message, code, qsTr("An unexpected error has occurred.")))
    }
    function taskAction(task, action) {
        const svc = serviceOf(task.channelID)
        if (!svc)
            return false
        const guid = task.guid
        const chID = task.channelID
        const kept = { guid: guid, channelID: chID }
        if (action === "deleteTask")
            dataService.removeSearchTask(guid)
        else
            task.taskState = 2 // cancelled by the user
        svc.taskAction(guid, action, function(code, message, httpStatus) { root.actionDone(kept, code, message, httpStatus) })
        return true
    }
    function cancelTask(task) { return taskAction(task, "cancelTask") }
    function deleteTask(task) { return taskAction(task, "deleteTask") }
    // A finished task's spans, played on the timeline within its period.
    function openTask(task) {
        const svc = serviceOf(task.channelID)
        if (!svc)
            return false
        const guid = task.guid
        const chID = task.channelID
        const from = task.startTime.getTime()
        const to = task.endTime.getTime()
        svc.getTaskResult(guid, function(items, code, message) {
            if (code !== 0) {
                root.showMessage(Rules.errorText(message, code, qsTr("An unexpected error has occurred.")))
                return
            }
            if (!items || items.length === 0)
                return
            const r = root.results
            r[guid] = items
            root.results = r
            const spans = []
            for (let i = 0; i < items.length; ++i) {
                const s = Math.max(from, Number(items[i].start_time))
                const e = Math.min(to, Number(items[i].end_time))
                if (e > s)
                    spans.push({ start: s, end: e })
            }
            if (spans.length === 0)
                return
            // With the debug switch on, the spans fill the results tab instead.
            if (globalData.enableDebug === true) {
                resultsTab.channelID = chID
                resultsTab.spans = spans
                resultsTab.visible = true
            } else if (root.timelinePanel) {
                root.timelinePanel.playbackSearchResult(spans, chID, items, spans[0].start, to)
            }
        })
        return true
    }

    // ---- the screen --------------------------------------------------------------

    Rectangle {
        anchors.fill: parent
        radius: 3
        color: area.containsMouse ? "#4a525b" : "transparent"
        ZoltText { anchors.centerIn: parent; text: "\u2315"; fontSize: 14 }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.openFor(root.channelID)
        }
    }

    SmartSearchPopup {
        id: popup
        parent: root.Window.window ? root.Window.window.contentItem : root
        onRefused: function(kind) { root.showMessage(qsTr("Set up %1 first").arg(Rules.APP_NAME)) }
        onFinished: function(chID, code, message, httpStatus) {
            if (code === 0) {
                root.queryTaskLists(chID)
                root.taskListRequested(chID)
            } else if (Rules.makesUnavailable(code, httpStatus)) {
                const svc = root.serviceOf(chID)
                if (svc)
                    svc.available = false
            } else {
                root.showMessage(Rules.errorText(message, code, qsTr("An unexpected error has occurred.")))
            }
        }
        onApplicationPageRequested: function(chID) {
            // The server's own page, without the session in its query.
            const url = dataService.formatUrlWithChannelID(chID, "/", "")
            Qt.openUrlExternally(url.split("?")[0])
        }
    }

    // The GPU hint before the popup.
    Rectangle {
        id: gpuHint
        objectName: "smartSearchGpuHint"
        property var pending: null
        visible: false
        parent: popup.parent
        z: 5001
        anchors.centerIn: parent
        width: 420; height: 150
        color: "#2b3035"
        border.color: "#4a525b"
        Column {
            anchors { fill: parent; margins: 16 }
            spacing: 10
            ZoltText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: qsTr("This NAS has a GPU: %1 can use it to speed up the search.").arg(Rules.APP_NAME)
                fontSize: 13
            }
            PanelCheckBox { id: dontShow; text: qsTr("Do not show again") }
            PanelTextButton {
                objectName: "smartSearchGpuHintOk"
                text: qsTr("OK")
                primary: true
                onClicked: root.closeGpuHint(dontShow.checked)
            }
        }
    }

    // The results tab (debug switch on): a task's spans; a click plays one.
    Rectangle {
        id: resultsTab
        objectName: "smartSearchResults"
        property string channelID: ""
        property var spans: []
        visible: false
        parent: popup.parent
        z: 5001
        anchors.centerIn: parent
        width: 360; height: 300
        color: "#2b3035"
        border.color: "#4a525b"
        ZoltText { id: resultsTitle; x: 12; y: 10; text: qsTr("Results (%1)").arg(resultsTab.spans.length); fontSize: 13 }
        ListView {
            anchors { left: parent.left; right: parent.right; top: resultsTitle.bottom; bottom: resultsClose.top; margins: 10 }
            clip: true
            model: resultsTab.spans
            delegate: ZoltText {
                width: ListView.view.width
                height: 22
                text: globalData.printTime(new Date(modelData.start), "yyyy/MM/dd hh:mm:ss") + " - "
                      + globalData.printTime(new Date(modelData.end), "hh:mm:ss")
                fontSize: 12
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (root.timelinePanel)
                                   root.timelinePanel.playbackSearchResult([modelData], resultsTab.channelID, [],
                                                                           modelData.start, modelData.end)
                }
            }
        }
        PanelTextButton {
            id: resultsClose
            anchors { right: parent.right; bottom: parent.bottom; margins: 10 }
            text: qsTr("Close")
            onClicked: resultsTab.visible = false
        }
    }

    // The outcome of a start or a task action.
    Rectangle {
        id: messageBox
        objectName: "smartSearchMessage"
        visible: false
        parent: popup.parent
        z: 5002
        anchors.centerIn: parent
        width: 420; height: 120
        color: "#2b3035"
        border.color: "#4a525b"
        Column {
            anchors { fill: parent; margins: 16 }
            spacing: 10
            ZoltText { width: parent.width; wrapMode: Text.WordWrap; text: root.message; fontSize: 13 }
            PanelTextButton { text: qsTr("OK"); onClicked: messageBox.visible = false }
        }
    }
}
