import QtQuick
import QtQuick.Controls
import "cameratab.js" as Tab
import "cameralist.js" as Rules
import "component"
import com.zolt.ardundata 1.0 as Ardun

// The camera management tab: every camera the user may watch live in this
// login, as a table or as cards, with its connection and recording state,
// the per-stream recording settings and the server-side data that the
// channel objects lack (two requests per server), quick-filter chips with
// counts, a server filter and a search; cameras are marked here to edit or
// delete them. The list is sorted and filtered in passes over the channel
// model (cameratab.js), the camera menu is CameraListMenu.
Rectangle {
    id: root
    objectName: "cameraTab"
    color: "#2b3035"

    // ---- set by the main frame ----
    property var mainWin: null
    property var wsServer: null
    property var screenListModel: null
    property var rootMainFrame: null
    // The side panel's camera list: its folder mode and "Move to" list.
    property var cameraPanel: null
    property bool isSecondaryWindow: false
    // Live previews of rows and cards (off for headless checks of the list).
    property bool previewsEnabled: true

    // ---- tab state ----
    property bool isLoading: false
    property int pendingRequests: 0
    property bool enableFilter: true
    property bool listMode: true
    property int itemSize: 1
    property string currentFilter: "allConnection"
    property var cameraStatusMap: ({})
    property var motionMap: ({})
    property int statusRevision: 0
    property int selectedCameraCount: 0
    property bool channelManagementRightAnyServer: false
    property string searchText: ""
    property var counts: Tab.counts([], {})
    property var checkedServers: ({})
    property bool serverMenuLoaded: false

    readonly property bool localMulti: !!dataService.localMultiServerControl
                                       && dataService.localMultiServerControl.isLocalMultiServer === true
    readonly property bool multiServer: dataService.isFederate === true || localMulti
    readonly property bool guard: dataService.isGuard === true
    readonly property bool standby: guard && dataService.isGuardTakeOver !== true
    readonly property int sortOrder: setting.cameraSortOrder
    readonly property int shownCount: shownModel.count
    readonly property var shownChannels: shown
    readonly property alias tvWallView: tvWallHolder
    readonly property alias connectionStatusListModel: connectionChips
    readonly property alias recordingStatusListModel: recordingChips
    readonly property alias contextMenu: cameraMenu
    readonly property alias columns: columnModel

    signal openSecondaryWindow(int screenIndex, var screenItem)
    signal addCameraError(int code, int subCode)
    signal editCameraError(int code, int subCode)
    // The camera configuration dialogs of the server's configuration client.
    signal addCameraDialogRequested(string autonomyID)
    signal editCameraDialogRequested(string autonomyID, int cameraTotal)
    signal exportDialogRequested()
    signal importDialogRequested()

    function tr(text) { return qsTranslate("CameraTab", text) }

    // ---- the list: every row is waiting, forbidden, hidden or shown ----
    property var unsorted: []
    property var shown: []
    property var hidden: []
    property var forbidden: []
    property bool passScheduled: false
    // Rows examined by the last pass (the search re-checks only part).
    property int lastPassSize: 0

    ListModel { id: shownModel }
    ListModel { id: emptyModel }

    function allChannels() {
        var out = []
        var m = dataService.cameraModel
        if (!m)
            return out
        for (var i = 0; i < m.rowCount(); ++i)
            out.push(m.data(i))
        return out
    }
    function context() {
        return {
            rights: dataService.accessright,
            serverOf: function(ch) { return dataService.getAutonomyByChannelID(ch.channelID) },
            multiServer: multiServer, checkedServers: checkedServers,
            search: searchText, chip: currentFilter, sortOrder: sortOrder,
            removedOnBottom: false, guard: guard, guardTakeOver: dataService.isGuardTakeOver === true,
            standby: standby
        }
    }
    function schedulePass() {
        if (passScheduled)
            return
        passScheduled = true
        Qt.callLater(runPass)
    }
    function resortAll() {
        unsorted = allChannels()
        shown = []; hidden = []; forbidden = []
        shownModel.clear()
        schedulePass()
    }
    function reexamine(group) {
        var rows = group === "shown" ? shown : hidden
        if (group === "shown") {
            shown = []
            shownModel.clear()
        } else {
            hidden = []
        }
        unsorted = unsorted.concat(rows)
        schedulePass()
    }
    function runPass() {
        passScheduled = false
        var ctx = context()
        var rows = unsorted
        unsorted = []
        lastPassSize = rows.length
        var inserted = 0
        for (var i = 0; i < rows.length; ++i) {
            var ch = rows[i]
            var verdict = Tab.classify(ch, ctx)
            if (verdict === "forbidden") {
                forbidden.push(ch)
            } else if (verdict === "hidden") {
                hidden.push(ch)
            } else {
                shown.splice(Rules.insertionPoint(shown, ch, ctx), 0, ch)
                ++inserted
            }
        }
        // The model takes the pass's result in one change: row by row, a list
        // of thousands re-lays its view thousands of times.
        if (inserted > 0) {
            shownModel.clear()
            shownModel.append(shown.map(function(c) { return { channelID: c.channelID } }))
        }
        shownChanged()
        counts = Tab.counts(shown.concat(hidden), ctx)
        updateColumnWidths()
    }
    function setSearch(text) {
        var t = String(text).trim().toLowerCase()
        var recheck = Tab.searchRecheck(searchText, t)
        searchText = t
        if (recheck === "shown" || recheck === "hidden")
            reexamine(recheck)
        else if (recheck === "all")
            resortAll()
    }
    function setFilter(filterID) {
        if (currentFilter === filterID)
            return
        currentFilter = filterID
    }
    onCurrentFilterChanged: resortAll()
    onSortOrderChanged: resortAll()
    function indexOfShown(id) {
        for (var i = 0; i < shown.length; ++i)
            if (shown[i] && shown[i].channelID === id)
                return i
        return -1
    }

    // ---- texts ----
    function nameText(ch) {
        return Rules.rowText(ch, { multiServer: multiServer, showIndex: setting.showChannelIndex === true,
                                   standby: standby, keldrum: true })
    }
    function statusEntry(id) { return statusRevision >= 0 ? cameraStatusMap[id] : undefined }
    function motionEntry(id) { return statusRevision >= 0 ? motionMap[id] : undefined }
    function recordingLines(id) {
        var e = statusEntry(id)
        if (!e)
            return []
        var out = []
        for (var i = 0; i < e.streamInfo.length; ++i)
            out = out.concat(Tab.streamLines(e.streamInfo[i], tr))
        return out
    }
    function cellText(key, ch) {
        if (!ch)
            return ""
        var id = ch.channelID
        var e = statusEntry(id)
        switch (key) {
        case "name": return nameText(ch)
        case "status": return Tab.statusText(ch.recordingStatus ? ch.recordingStatus.connectionStatus : -1, tr)
        case "recording": return recordingLines(id).join("\n")
        case "days": return Tab.daysText(e, tr)
        case "brand": return e ? (e.cameraBrand || "") + "\n" + (e.cameraModel || "") : ""
        case "motion": {
            var server = dataService.getAutonomyByChannelID(id)
            return Tab.motionText(motionEntry(id), multiServer, server ? server.type : -1, dataService.appName, tr)
        }
        case "lastDetection": {
            var m = motionEntry(id)
            if (!m || !m.lastDetectionTime)
                return "-"
            return globalData.printTime(new Date(m.lastDetectionTime), dataService.dateFormat + " hh:mm:ss")
        }
        case "network": return Tab.networkText(e, tr)
        case "mac": return Tab.valueText(e, "mac")
        case "firmware": return Tab.valueText(e, "firmwareVersion")
        }
        return ""
    }

    // ---- status refresh ----
    Component { id: timeoutTimer; Timer { interval: 30000 } }
    // Where the request lines go: the network log of the data service.
    property var logSink: dataService
    function log(text) { logSink.writeNetworkLog("", text) }
    function send(url, onReply) {
        var masked = dataService.maskUrlSecrets(url)
        log("[SEND] " + masked + "\r")
        ++pendingRequests
        isLoading = true
        var xhr = new XMLHttpRequest()
        var finished = false
        var timer = timeoutTimer.createObject(root)
        var done = function(status, text) {
            if (finished)
                return
            finished = true
            timer.stop()
            timer.destroy()
            if (--pendingRequests === 0)
                isLoading = false
            log("[RECV] " + masked + " \r" + status + ", responseText:" + text)
            onReply(status, text)
        }
        timer.triggered.connect(function() {
            done(0, "time-out")
            xhr.abort()
        })
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE)
                done(xhr.status, xhr.responseText)
        }
        xhr.open("GET", url)
        timer.start()
        xhr.send()
    }
    function applyReply(status, text, map, entryOf) {
        if (status !== 200)
            return
        var reply = null
        try { reply = JSON.parse(text) } catch (e) {
            console.log("[CameraTab] reply is not JSON:", text)
            return
        }
        var datas = reply && Array.isArray(reply.datas) ? reply.datas : []
        for (var i = 0; i < datas.length; ++i)
            if (datas[i] && typeof datas[i].guid === "string")
                map[datas[i].guid] = entryOf(datas[i])
        ++statusRevision
        updateColumnWidths()
    }
    function requestServer(base, authType, sid) {
        send(Tab.requestUrl(Tab.kStatusApi, base, authType, sid), function(status, text) {
            root.applyReply(status, text, root.cameraStatusMap, Tab.statusEntry)
        })
        send(Tab.requestUrl(Tab.kMotionApi, base, authType, sid), function(status, text) {
            root.applyReply(status, text, root.motionMap, Tab.motionEntry)
        })
    }
    function startCgiUpdateFlow() {
        if (dataService.isLoggedIn !== true)
            return
        if (!multiServer) {
            requestServer(dataService.url, globalData.isDaros === true ? 3 : 0, dataService.sid)
            return
        }
        if (!serverMenuLoaded)
            return
        var guids = serverMenu.checkedGuids()
        for (var i = 0; i < guids.length; ++i) {
            var server = dataService.getAutonomy(guids[i])
            if (server)
                requestServer(server.url(), Tab.serverAuthType(server.type, server.sid()), server.sid())
        }
    }

    // ---- marks ----
    function recountMarks() {
        var n = 0
        var all = allChannels()
        for (var i = 0; i < all.length; ++i)
            if (all[i] && all[i].checkedInEditMode === true)
                ++n
        selectedCameraCount = n
    }
    function markedChannels() {
        return allChannels().filter(function(ch) { return ch && ch.checkedInEditMode === true })
    }
    function setMark(ch, on) {
        if (!ch)
            return
        ch.checkedInEditMode = on
        recountMarks()
    }
    function markAll(on) {
        var all = allChannels()
        for (var i = 0; i < all.length; ++i)
            if (all[i] && all[i].isRemoved !== true)
                all[i].checkedInEditMode = on
        recountMarks()
    }
    function unmarkAll() {
        var all = allChannels()
        for (var i = 0; i < all.length; ++i)
            if (all[i] && all[i].checkedInEditMode === true)
                all[i].checkedInEditMode = false
        selectedCameraCount = 0
    }

    // ---- batch actions ----
    function editMarked() {
        var marked = markedChannels()
        if (marked.length === 0)
            return
        var servers = {}
        for (var i = 0; i < marked.length; ++i)
            servers[marked[i].federationID] = true
        var ids = Object.keys(servers)
        if (ids.length > 1) {
            editCameraError(-2, 0)
            openServerMenu()
            return
        }
        openEditDialog(ids[0])
    }
    // The dialogs are made on first use and kept. A single-server login
    // names its server by the empty id.
    function popup(loader) {
        loader.active = true
        return loader.item
    }
    function openEditDialog(autonomyID) {
        globalData.showBgOverlay = true
        var p = popup(editPopupLoader)
        p.autonomyGUID = multiServer ? autonomyID : ""
        p.totalCameraNum = counts.total
        p.show()
        editCameraDialogRequested(autonomyID, counts.total)
    }
    function openAddDialog(autonomyID) {
        globalData.showBgOverlay = true
        var p = popup(addPopupLoader)
        p.autonomyGUID = multiServer ? autonomyID : ""
        p.totalCameraNum = counts.total
        p.show()
        addCameraDialogRequested(autonomyID)
    }
    function openExportDialog() {
        globalData.showBgOverlay = true
        var p = popup(exportPopupLoader)
        p.autonomyGUID = ""
        p.show()
        exportDialogRequested()
    }
    function openImportDialog() {
        globalData.showBgOverlay = true
        var p = popup(importPopupLoader)
        p.autonomyGUID = ""
        p.show()
        importDialogRequested()
    }
    Loader {
        id: addPopupLoader
        objectName: "addCameraPopupLoader"
        active: false
        sourceComponent: AddCameraPopup {
            topLevelWindow: root.mainWin
            onAddCameraSuccess: function(count) {
                toast.show(root.tr("Successfully added %1 camera(s).").arg(count))
                root.startCgiUpdateFlow()
            }
            onAddCameraError: function(code, subCode) { root.addCameraError(code, subCode) }
        }
    }
    Loader {
        id: editPopupLoader
        objectName: "editCameraPopupLoader"
        active: false
        sourceComponent: EditCameraPopup {
            topLevelWindow: root.mainWin
            onEditCameraFinished: root.startCgiUpdateFlow()
            onEditCameraError: function(code, subCode) { root.editCameraError(code, subCode) }
        }
    }
    Loader {
        id: exportPopupLoader
        objectName: "exportCameraPopupLoader"
        active: false
        sourceComponent: ExportCameraPopup {
            topLevelWindow: root.mainWin
            onExportSuccess: function(count) {
                toast.show(root.tr("Export successful. %1 camera channel setting(s) exported successfully.").arg(count))
            }
        }
    }
    Loader {
        id: importPopupLoader
        objectName: "importCameraPopupLoader"
        active: false
        sourceComponent: ImportCameraPopup {
            topLevelWindow: root.mainWin
            onImportSuccess: function(count) {
                toast.show(root.tr("Import successful. %1 camera channel setting(s) imported successfully.").arg(count))
                root.startCgiUpdateFlow()
            }
        }
    }
    FigmaSnackbar { id: toast; objectName: "cameraTabToast" }
    function add() {
        var rights = dataService.accessright
        if (!multiServer) {
            if (!rights || rights.channelManagementRight !== true)
                addCameraError(-5, 0)
            else
                openAddDialog("")
            return
        }
        addServerMenu.popup()
    }
    function addForServer(autonomyID) {
        if (!dataService.getAutonomy(autonomyID)) {
            console.log("[CameraTab] no such server", autonomyID)
            return
        }
        var rights = dataService.accessright
        if (!rights || !rights.getAutonomyChannelManagementRight(autonomyID))
            addCameraError(-5, 0)
        else
            openAddDialog(autonomyID)
    }
    // Deletion runs through the main frame's rule check and confirmation.
    function deleteMarked() {
        var frame = rootMainFrame
        if (!mainWin || isSecondaryWindow || !frame)
            return
        isLoading = true
        var noRight = []
        var toDelete = {}
        var rights = dataService.accessright
        var marked = markedChannels()
        for (var i = 0; i < marked.length; ++i) {
            var ch = marked[i]
            if (!rights || !rights.getChannelManagementRightByChannelID(ch.channelID))
                noRight.push(ch)
            else
                toDelete[ch.channelID] = { rules: null, status: "none", processed: false }
        }
        runDeleteFlow(frame, noRight, toDelete)
    }
    function deleteOne(channelID) {
        var frame = rootMainFrame
        if (!frame)
            return
        isLoading = true
        var rights = dataService.accessright
        var ch = dataService.getChannel(channelID)
        if (rights && rights.getChannelManagementRightByChannelID(channelID))
            runDeleteFlow(frame, [], (function() { var m = {}; m[channelID] = null; return m })())
        else
            runDeleteFlow(frame, ch ? [ch] : [], {})
    }
    // The main frame clears isLoading when its rule check has its answer.
    function runDeleteFlow(frame, noRight, toDelete) {
        frame.noRightDeleteChList = noRight
        frame.deleteChRulesMap = toDelete
        var ids = Object.keys(toDelete)
        if (ids.length === 0) {
            frame.ruleListConfirmDialog.show([], noRight)
            isLoading = false
            return
        }
        for (var i = 0; i < ids.length; ++i)
            frame.checkRuleExisting(ids[i], toDelete[ids[i]])
    }

    // ---- context menu requests ----
    function openMenuFor(channelID, item) {
        if (guard)
            return
        var p = (item ? item : root).mapToItem(null, 0, item ? item.height : 0)
        cameraMenu.isListmodeInCameraTab = listMode
        cameraMenu.isFolderMode = !!cameraPanel && cameraPanel.isFolderMode === true
        cameraMenu.hasFolders = !!dataService.sortedFolderModel && dataService.sortedFolderModel.folderCount > 0
        cameraMenu.hostChannelManagementRight = !!dataService.accessright
                && dataService.accessright.channelManagementRight === true
        var tabs = rootMainFrame && rootMainFrame.addTabLoader ? rootMainFrame.addTabLoader : null
        cameraMenu.viewTabCount = tabs ? tabs.viewTabCount : 0
        cameraMenu.maxViewTabCount = tabs ? tabs.maxViewTabCount : 1
        cameraMenu.popupFor(channelID, p.x, p.y)
    }
    function watchInView(channelID) {
        var tabs = rootMainFrame && rootMainFrame.addTabLoader ? rootMainFrame.addTabLoader : null
        if (tabs)
            tabs.createViewTab("camera", channelID)
        else
            console.log("[CameraTab] view tabs not built", channelID)
    }
    function showAboutCamera(channelID) {
        listMode = true
        aboutTimer.channelID = channelID
        aboutTimer.restart()
    }
    Timer {
        id: aboutTimer
        property string channelID: ""
        interval: 375
        onTriggered: {
            var row = root.indexOfShown(channelID)
            if (row >= 0)
                table.positionViewAtIndex(row, ListView.Beginning)
        }
    }
    CameraListMenu {
        id: cameraMenu
        onShowTimeDivideDialog: {
            if (root.rootMainFrame && root.rootMainFrame.timeDividedPlaybackDialog)
                root.rootMainFrame.timeDividedPlaybackDialog.show()
        }
        onShowInputDialog: function(channelID, type) {
            if (root.rootMainFrame && root.rootMainFrame.inputDialog)
                root.rootMainFrame.inputDialog.showDialog(channelID, type)
        }
        onShowCameraWebpage: function(channelID) { Ardun.ZoltCameraWebPage.openCameraWebPage(channelID) }
        onShowCameraGroupEditor: function(channelID) {
            var fm = root.cameraPanel ? root.cameraPanel.folderMode : null
            if (!fm)
                return
            fm.moveToPopupPos = Qt.point(cameraMenu.x, cameraMenu.y)
            fm.showMoveToMenu(channelID, false)
        }
        onShowAboutCamera: function(channelID) { root.showAboutCamera(channelID) }
        onDeleteCamera: function(channelID) { root.deleteOne(channelID) }
        onWatchInView: function(channelID) { root.watchInView(channelID) }
    }

    // ---- rights ----
    function recomputeRights() {
        var rights = dataService.accessright
        channelManagementRightAnyServer = dataService.isLoggedIn === true && !!rights && rights.hasAnyChannelManagementRight()
    }
    Connections {
        target: dataService
        function onCameraModelChanged() { root.recomputeRights(); root.resortAll() }
        function onEmapModelChanged() { root.resortAll() }
        function onSortCameraList() { root.resortAll() }
        function onIsLoggedInChanged() { root.recomputeRights() }
        function onChannelStatusUpdateDone() { root.resortAll(); root.startCgiUpdateFlow() }
    }
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onSomeChannelRightChanged() { root.recomputeRights(); root.resortAll() }
    }

    // ---- lifecycle ----
    function reset() {
        if (rootMainFrame && typeof rootMainFrame.closeSubWindowTab === "function")
            rootMainFrame.closeSubWindowTab("cameraTab")
        unmarkAll()
    }
    function showEditCameraPopup(channelID) {
        unmarkAll()
        var ch = dataService.getChannel(channelID)
        if (!ch)
            return
        ch.checkedInEditMode = true
        recountMarks()
        openEditDialog(ch.federationID)
    }
    function showAddCameraPopup(autonomyGUID) { openAddDialog(autonomyGUID ? autonomyGUID : "") }
    Component.onCompleted: {
        recomputeRights()
        resortAll()
        Qt.callLater(startCgiUpdateFlow)
        if (isSecondaryWindow)
            globalData.openTabInSubWindowDone("cameraTab")
    }
    Component.onDestruction: unmarkAll()

    // ---- chips and columns ----
    ListModel { id: connectionChips }
    ListModel { id: recordingChips }
    function fillChips() {
        for (var i = 0; i < Tab.kChips.length; ++i) {
            var c = Tab.kChips[i]
            ;(c.row === "connection" ? connectionChips : recordingChips).append({ filterID: c.id, name: c.name })
        }
    }
    ListModel {
        id: columnModel
        // key, header (source texts), width, shown
        Component.onCompleted: {
            var cols = [["mark", "", 60, true], ["name", "", 160, true], ["status", "Status", 130, true],
                        ["recording", "Recording Settings", 230, true], ["days", "Days Recorded", 140, false],
                        ["brand", "", 180, true], ["motion", "Motion Detector", 160, true],
                        ["lastDetection", "Last Detection Time", 180, false], ["network", "Network Info", 200, true],
                        ["mac", "MAC Address", 140, false], ["firmware", "Firmware Version", 140, false]]
            for (var i = 0; i < cols.length; ++i)
                append({ key: cols[i][0], header: cols[i][1], baseWidth: cols[i][2], shown: cols[i][3] })
            root.fillChips()
        }
    }
    function columnShown(key) {
        for (var i = 0; i < columnModel.count; ++i)
            if (columnModel.get(i).key === key)
                return columnModel.get(i).shown
        return false
    }
    function toggleColumn(key) {
        for (var i = 0; i < columnModel.count; ++i)
            if (columnModel.get(i).key === key && key !== "mark" && key !== "name")
                columnModel.setProperty(i, "shown", !columnModel.get(i).shown)
    }
    function headerText(key, header) {
        if (key === "name")
            return tr("Channel") + ". " + tr("Camera Name")
        if (key === "brand")
            return tr("Brand") + "\n" + tr("Camera Model")
        return header === "" ? "" : tr(header)
    }
    FontMetrics { id: lineMetrics; font.pixelSize: 12 + setting.fontOffset }
    function widestLine(lines) {
        var w = 0
        for (var i = 0; i < lines.length; ++i)
            w = Math.max(w, lineMetrics.advanceWidth(lines[i]))
        return w
    }
    // The recording and motion columns widen to their longest text, measured
    // after each pass and each reply.
    property real recordingColumnWidth: 230
    property real motionColumnWidth: 160
    // Each distinct text is measured once: most cameras share their lines.
    function updateColumnWidths() {
        var rec = {}, motion = {}
        for (var i = 0; i < shown.length; ++i) {
            var lines = recordingLines(shown[i].channelID)
            for (var j = 0; j < lines.length; ++j)
                rec[lines[j]] = true
            motion[cellText("motion", shown[i])] = true
        }
        recordingColumnWidth = Math.max(230, Math.ceil(widestLine(Object.keys(rec))) + 25)
        motionColumnWidth = Math.max(160, Math.ceil(widestLine(Object.keys(motion))) + 25)
    }
    function columnWidth(key, base) {
        if (key === "recording")
            return recordingColumnWidth
        if (key === "motion")
            return motionColumnWidth
        return base
    }

    // ---- top bar ----
    Rectangle {
        id: topBar
        objectName: "cameraTab_topBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 48
        color: "#23272b"
        Row {
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 10
            Text {
                objectName: "cameraTab_total"
                anchors.verticalCenter: parent.verticalCenter
                text: root.tr("Total Cameras") + " " + (root.isLoading ? "--" : root.counts.total)
                color: "white"; font.pixelSize: 14 + setting.fontOffset
            }
            Button {
                objectName: "cameraTab_refresh"
                visible: !root.isLoading
                text: "\u21bb"
                ToolTip.text: root.tr("Refresh"); ToolTip.visible: hovered
                onClicked: root.startCgiUpdateFlow()
            }
            Button {
                objectName: "cameraTab_edit"
                text: root.tr("Edit")
                enabled: root.selectedCameraCount > 0
                onClicked: root.editMarked()
            }
            Button {
                objectName: "cameraTab_delete"
                text: root.tr("Delete")
                enabled: root.selectedCameraCount > 0
                onClicked: root.deleteMarked()
            }
            Button {
                id: exportImportButton
                objectName: "cameraTab_exportImport"
                text: root.tr("Export/Import")
                enabled: root.channelManagementRightAnyServer
                ToolTip.text: root.tr("Export/Import Camera Settings"); ToolTip.visible: hovered
                onClicked: exportImportMenu.popup()
                Menu {
                    id: exportImportMenu
                    MenuItem {
                        objectName: "cameraTab_export"
                        text: root.tr("Export Camera Settings")
                        enabled: !!dataService.cameraModel && dataService.cameraModel.rowCount() > 0
                        onTriggered: root.openExportDialog()
                    }
                    MenuItem {
                        objectName: "cameraTab_import"
                        text: root.tr("Import Camera Settings")
                        onTriggered: root.openImportDialog()
                    }
                }
            }
            Button {
                objectName: "cameraTab_add"
                text: root.tr("Add")
                onClicked: root.add()
                Menu {
                    id: addServerMenu
                    Instantiator {
                        model: dataService.autonomyList
                        delegate: MenuItem {
                            text: modelData ? modelData.name : ""
                            onTriggered: root.addForServer(modelData.guid)
                        }
                        onObjectAdded: function(index, object) { addServerMenu.insertItem(index, object) }
                        onObjectRemoved: function(index, object) { addServerMenu.removeItem(object) }
                    }
                }
            }
            Button {
                objectName: "cameraTab_videoWall"
                visible: !root.isSecondaryWindow && !!root.screenListModel && root.screenListModel.count > 1
                         && setting.secondaryMonitorMode !== "clone"
                text: root.tr("Video Wall")
                onClicked: tvWallHolder.visible = !tvWallHolder.visible
            }
            Row {
                objectName: "cameraTab_sizeControl"
                visible: !root.listMode
                spacing: 4
                Button { objectName: "cameraTab_sizeMinus"; text: "-"; onClicked: root.itemSize = Math.max(0, root.itemSize - 1) }
                Rectangle {
                    objectName: "cameraTab_sizeTrack"
                    width: 80; height: 6; radius: 3; color: "#555"
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle { id: knob; width: 12; height: 12; radius: 6; color: "white"
                                anchors.verticalCenter: parent.verticalCenter; x: root.itemSize * (parent.width - width) / 2 }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: function(mouse) {
                            if (mouse.x < knob.x)
                                root.itemSize = Math.max(0, root.itemSize - 1)
                            else if (mouse.x > knob.x + knob.width)
                                root.itemSize = Math.min(2, root.itemSize + 1)
                        }
                    }
                }
                Button { objectName: "cameraTab_sizePlus"; text: "+"; onClicked: root.itemSize = Math.min(2, root.itemSize + 1) }
            }
            Button {
                objectName: "cameraTab_viewToggle"
                text: root.listMode ? "\u25a6" : "\u2630"
                ToolTip.text: root.tr("Grid View") + "/" + root.tr("List View"); ToolTip.visible: hovered
                onClicked: root.switchMode()
            }
            Button {
                objectName: "cameraTab_filterToggle"
                text: root.tr("Filter")
                checkable: true
                checked: root.enableFilter
                onClicked: root.enableFilter = !root.enableFilter
            }
            Button {
                objectName: "cameraTab_columns"
                visible: root.listMode
                text: "\u2261"
                onClicked: columnMenu.popup()
                Menu {
                    id: columnMenu
                    Repeater {
                        model: [["status", "Status"], ["recording", "Recording Settings"], ["days", "Days Recorded"],
                                ["brand", ""], ["network", "Network Info"], ["mac", "MAC Address"],
                                ["firmware", "Firmware Version"], ["motion", "Motion Detector"],
                                ["lastDetection", "Last Detection Time"]]
                        delegate: MenuItem {
                            text: modelData[0] === "brand" ? root.tr("Brand") + ", " + root.tr("Camera Model")
                                                           : root.tr(modelData[1])
                            checkable: true
                            checked: columnModel.count >= 0 && root.columnShown(modelData[0])
                            onTriggered: root.toggleColumn(modelData[0])
                        }
                    }
                }
            }
        }
    }
    // The current index survives a switch of presentation.
    property int currentRow: 0
    function switchMode() {
        currentRow = listMode ? table.currentIndex : grid.currentIndex
        listMode = !listMode
    }

    // ---- filter row ----
    Column {
        id: filterRow
        objectName: "cameraTab_filterRow"
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; margins: 8 }
        visible: root.enableFilter
        height: visible ? implicitHeight : 0
        spacing: 6
        Row {
            spacing: 8
            Button {
                id: serverButton
                objectName: "cameraTab_serverFilter"
                visible: root.multiServer
                property string menuText: ""
                text: menuText !== "" ? menuText : "%1 (%2)".arg(root.tr("Server")).arg(root.tr("All"))
                onClicked: root.openServerMenu()
            }
            TextField {
                id: searchField
                objectName: "cameraTab_search"
                width: 240
                placeholderText: root.tr("Search")
                onTextChanged: root.setSearch(text)
            }
        }
        Repeater {
            model: [[root.tr("Connection Status"), connectionChips], [root.tr("Recording Status"), recordingChips]]
            delegate: Row {
                spacing: 6
                Text { text: modelData[0] + ":"; color: "#cccccc"; font.pixelSize: 13 + setting.fontOffset
                       anchors.verticalCenter: parent.verticalCenter }
                Repeater {
                    model: modelData[1]
                    delegate: Button {
                        objectName: "cameraTab_chip_" + filterID
                        checkable: true
                        checked: root.currentFilter === filterID
                        text: root.tr(name) + " (" + Tab.chipCount(root.counts, filterID) + ")"
                        onClicked: root.setFilter(filterID)
                    }
                }
            }
        }
    }
    function openServerMenu() {
        serverMenu.x = serverButton.mapToItem(null, 0, serverButton.height).x
        serverMenu.y = serverButton.mapToItem(null, 0, serverButton.height).y
        serverMenu.popup()
    }
    ServerListCheckMenu {
        id: serverMenu
        onApply: function(text) {
            serverButton.menuText = text
            root.applyServerChecks()
        }
        servers.onCountChanged: root.applyServerChecks()
    }
    function applyServerChecks() {
        var set = {}
        var guids = serverMenu.checkedGuids()
        for (var i = 0; i < guids.length; ++i)
            set[guids[i]] = true
        checkedServers = set
        serverMenuLoaded = serverMenu.servers.count > 0
        if (multiServer) {
            resortAll()
            startCgiUpdateFlow()
        }
    }

    // ---- presentations: only the current one is bound to the list ----
    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: filterRow.bottom; bottom: parent.bottom; topMargin: 8 }

        Row {
            id: tableHeader
            objectName: "cameraTab_tableHeader"
            visible: root.listMode
            height: 40
            x: -table.contentX
            Repeater {
                model: columnModel
                delegate: Item {
                    visible: shown
                    width: shown ? root.columnWidth(key, baseWidth) : 0
                    height: 40
                    CheckBox {
                        objectName: "cameraTab_selectAll"
                        visible: key === "mark"
                        anchors.centerIn: parent
                        checked: root.selectedCameraCount > 0
                        onClicked: root.markAll(checked)
                    }
                    Text {
                        visible: key !== "mark"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 6
                        text: root.headerText(key, header)
                        color: "#cccccc"; font.pixelSize: 12 + setting.fontOffset; font.bold: true
                    }
                }
            }
        }
        ListView {
            id: table
            objectName: "cameraTab_table"
            visible: root.listMode
            anchors { left: parent.left; right: parent.right; top: tableHeader.bottom; bottom: parent.bottom }
            clip: true
            model: root.listMode ? shownModel : emptyModel
            onCountChanged: if (root.listMode && count > 0) positionViewAtIndex(Math.min(root.currentRow, count - 1), ListView.Contain)
            delegate: Rectangle {
                id: tableRow
                objectName: "cameraTab_row_" + channelID
                readonly property var channel: dataService.getChannel(channelID)
                readonly property string rowChannelID: channelID
                width: rowCells.width
                height: Tab.rowHeight(root.statusEntry(channelID))
                color: index % 2 ? "#2f3439" : "#33383d"
                Row {
                    id: rowCells
                    Repeater {
                        model: columnModel
                        delegate: Item {
                            objectName: "cameraTab_cell_" + key
                            visible: shown
                            width: shown ? root.columnWidth(key, baseWidth) : 0
                            height: tableRow.height
                            readonly property string text: root.cellText(key, tableRow.channel)
                            CheckBox {
                                objectName: "cameraTab_mark"
                                visible: key === "mark"
                                anchors.centerIn: parent
                                checked: !!tableRow.channel && tableRow.channel.checkedInEditMode === true
                                onClicked: root.setMark(tableRow.channel, checked)
                            }
                            CameraTabPreview {
                                visible: key === "name"
                                x: 6; y: 6; width: 60; height: 60
                                active: root.previewsEnabled && key === "name"
                                channelID: tableRow.rowChannelID
                                view: table
                            }
                            Text {
                                visible: key !== "mark"
                                x: key === "name" ? 72 : 6; y: 6
                                width: parent.width - x - 6
                                text: parent.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: "white"; font.pixelSize: 12 + setting.fontOffset
                            }
                            Button {
                                objectName: "cameraTab_more"
                                visible: key === "name"
                                anchors { right: parent.right; bottom: parent.bottom; margins: 4 }
                                text: "\u22ef"
                                onClicked: root.openMenuFor(tableRow.rowChannelID, this)
                            }
                        }
                    }
                }
            }
        }
        GridView {
            id: grid
            objectName: "cameraTab_grid"
            visible: !root.listMode
            anchors.fill: parent
            clip: true
            readonly property int columnCount: Tab.gridColumns(width, root.itemSize)
            cellWidth: Tab.cellWidth(width, columnCount)
            cellHeight: Tab.cellHeight(cellWidth, setting.fontOffset)
            model: root.listMode ? emptyModel : shownModel
            onCountChanged: if (!root.listMode && count > 0) positionViewAtIndex(Math.min(root.currentRow, count - 1), GridView.Contain)
            delegate: Rectangle {
                id: card
                objectName: "cameraTab_card_" + channelID
                readonly property var channel: dataService.getChannel(channelID)
                readonly property string cardChannelID: channelID
                readonly property string recordingIcon: Tab.recordingIcon(channel, { standby: root.standby })
                width: grid.cellWidth - 8; height: grid.cellHeight - 8
                color: "#33383d"; radius: 4
                CheckBox {
                    objectName: "cameraTab_mark"
                    x: 4; y: 4
                    checked: !!card.channel && card.channel.checkedInEditMode === true
                    onClicked: root.setMark(card.channel, checked)
                }
                Text {
                    objectName: "cameraTab_cardName"
                    x: 44; y: 12
                    width: parent.width - 90
                    elide: Text.ElideRight
                    text: root.nameText(card.channel)
                    textFormat: Text.PlainText
                    color: "white"; font.pixelSize: 13 + setting.fontOffset
                }
                Button {
                    objectName: "cameraTab_more"
                    anchors { right: parent.right; top: parent.top; margins: 4 }
                    visible: hover.hovered || grid.currentIndex === index
                    text: "\u22ef"
                    onClicked: root.openMenuFor(card.cardChannelID, this)
                }
                HoverHandler { id: hover }
                CameraTabPreview {
                    x: 8; y: 48; width: parent.width - 16; height: (parent.width - 16) * 9 / 16
                    active: root.previewsEnabled
                    channelID: card.cardChannelID
                    view: grid
                }
                Button {
                    objectName: "cameraTab_watchInView"
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 8 }
                    text: root.tr("Watch in View")
                    readonly property var tabs: root.rootMainFrame ? root.rootMainFrame.addTabLoader : null
                    enabled: !tabs || tabs.viewTabCount < tabs.maxViewTabCount
                    ToolTip.text: tabs ? root.tr("You have reached the maximum number of view tab : %1").arg(tabs.maxViewTabCount) : ""
                    ToolTip.visible: hovered && !enabled
                    onClicked: root.watchInView(card.cardChannelID)
                }
            }
        }
        BusyIndicator {
            objectName: "cameraTab_busy"
            anchors.centerIn: parent
            running: root.isLoading
            visible: running
        }
        // The video wall editor's place over the list.
        MultiScreenTabEditView {
            id: tvWallHolder
            objectName: "cameraTab_videoWallEditor"
            anchors.fill: parent
            visible: false
            targetType: "cameraTab"
            targetID: root.currentFilter !== "" ? root.currentFilter : "NONE"
            wsServer: root.wsServer
            screenListModel: root.screenListModel
            mainWin: root.mainWin
            onVisibleChanged: if (visible) loadScreenConfig()
            onOpenSecondaryWindow: function(index, screen) { root.openSecondaryWindow(index, screen) }
        }
    }
}
