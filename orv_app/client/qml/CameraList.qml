import QtQuick
import QtQuick.Controls
import "cameralist.js" as Rules
import "cameratab.js" as StatusRules
import "dialog"
import "component"

// The "Camera" section of the side panel: every camera the user may watch,
// searched, sorted and filtered, handed to the live grid by drag and drop
// (key "channel", the selected channels as `dragItems`) or by double click.
//
// Three presentations, only the visible one bound to its model: the flat
// list (sorted and filtered here, over dataService.cameraModel), the server
// tree (sortedCameraModel; all servers of a Center or server list) and the
// folder tree (sortedFolderModel).
Rectangle {
    id: root
    objectName: "main_cameraList"
    color: "#2b3035"
    implicitWidth: 260
    implicitHeight: 400

    // ---- set and read by the main window ----
    property string activedCameraID: ""
    property bool enableDragItem: true
    property bool isEmapEditMode: false
    property string activedEmapId: ""
    property var itemInfoMenu: null
    property bool isFolderMode: false
    property bool folderModeLoaded: false
    property bool showAllAutonomy: autonomyCombo.currentIndex <= 0
    readonly property bool multiServer: dataService.isFederate === true || isLocalMultiServer
    readonly property bool isLocalMultiServer: !!dataService.localMultiServerControl
                                               && dataService.localMultiServerControl.isLocalMultiServer === true
    readonly property bool useTreeView: showAllAutonomy && !isFolderMode && multiServer
    property string activeAutonomyID: ""
    property string activeAutonomyName: ""
    readonly property bool channelManagementRight: {
        var rights = dataService.accessright
        if (!rights)
            return false
        if (!multiServer)
            return rights.channelManagementRight === true
        return activeAutonomyID !== "" && rights.getAutonomyChannelManagementRight(activeAutonomyID)
    }
    property bool sequentialModeRunning: false
    property bool dragActive: false
    property bool showCameraPreview: false
    property point cameraPreviewPos: Qt.point(0, 0)
    property string mouseHoverChannelID: ""

    // ---- panel state ----
    property int sortOrder: setting.cameraSortOrder
    property bool removedOnBottom: true
    property bool filterNotInView: false
    property bool filterNotInEmap: false
    readonly property bool resourceFilterOn: filterNotInView || filterNotInEmap
    property string searchText: ""
    readonly property int shownCount: shownModel.count
    // Selection of the flat list: channel id -> true, and the anchor row.
    property var selection: ({})
    property string anchorID: ""
    property var dragItems: []

    signal loadChannel(string channelID)
    signal loadChannelWithAiService(string channelID, string subject)
    signal loadSequentialLayout(int type, int page, var channels)
    signal saveSequentialLayoutView(int type, int page, var channels)
    signal addWebBrowser()
    signal addChannel(string autonomyID)
    signal requestEditNativeRule(string ruleGUID)
    signal requestAddEventForCamera(string channelID)
    signal showCameraPage(string channelID)
    // Before the Group View list starts, every other sequential list of the
    // side panel stops.
    signal stopOtherSequentialModes()
    signal requestTimeDividedPlayback(string channelID, date fromDate, date toDate, int splitType)
    signal deleteCameraRequested(string channelID)
    // A line of the camera status summary: the camera tab, opened or
    // switched to that filter (cameratab.js filter ids).
    signal openCameraTab(string filterID)

    // ---- flat list bookkeeping ----
    // Every camera row is in exactly one group: unsorted (to be examined),
    // shown (sorted, in shownModel), forbidden (no live right) or hidden.
    property var unsorted: []
    property var shown: []
    property var forbidden: []
    property var hidden: []
    property var viewPlaced: ({})
    property var emapPlaced: ({})
    property bool passScheduled: false
    property string lastSearch: ""
    property string topCameraID: ""

    ListModel { id: shownModel }

    function allChannels() {
        var out = []
        var m = dataService.cameraModel
        if (!m)
            return out
        for (var i = 0; i < m.rowCount(); ++i)
            out.push(m.data(i))
        return out
    }
    function schedulePass() {
        if (passScheduled)
            return
        passScheduled = true
        Qt.callLater(runPass)
    }
    // Everything back to unsorted.
    function resetList() {
        unsorted = allChannels()
        shown = []; forbidden = []; hidden = []
        shownModel.clear()
        schedulePass()
        if (isFolderMode && unsorted.length === 0)
            folderMode.camerasShown([])
    }
    // Moves the rows of one group back to unsorted.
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
    function placedSets() {
        var set = function(ids) { var s = {}; for (var i = 0; i < ids.length; ++i) s[ids[i]] = true; return s }
        viewPlaced = filterNotInView ? set(dataService.channelIDsInAnyView()) : ({})
        emapPlaced = filterNotInEmap ? set(dataService.channelIDsInAnyEmap()) : ({})
    }
    function context() {
        return {
            rights: dataService.accessright,
            displayRemoved: setting.displayRemovedChannel === true,
            localMulti: isLocalMultiServer,
            keldrum: dataService.isKeldrum === true,
            multiServer: multiServer,
            serverGuid: activeAutonomyID,
            serverName: activeAutonomyName,
            notInView: filterNotInView, notInEmap: filterNotInEmap,
            viewPlaced: viewPlaced, emapPlaced: emapPlaced,
            search: searchText,
            sortOrder: sortOrder, removedOnBottom: removedOnBottom
        }
    }
    function runPass() {
        passScheduled = false
        if (resourceFilterOn)
            placedSets()
        var ctx = context()
        var rows = unsorted
        unsorted = []
        for (var i = 0; i < rows.length; ++i) {
            var ch = rows[i]
            var verdict = Rules.classify(ch, ctx)
            if (verdict === "forbidden") {
                forbidden.push(ch)
            } else if (verdict === "hidden") {
                hidden.push(ch)
            } else {
                var at = Rules.insertionPoint(shown, ch, ctx)
                shown.splice(at, 0, ch)
                shownModel.insert(at, { channelID: ch ? ch.channelID : "" })
            }
        }
        if (topCameraID !== "" && !isFolderMode) {
            var row = indexOfShown(topCameraID)
            if (row >= 0)
                flatList.positionViewAtIndex(row, ListView.Beginning)
        }
        if (isFolderMode)
            folderMode.camerasShown(shownCameraIDs())
        updateStatusSummary()
    }

    // ---- camera status summary ----
    // Counts over the shown rows (removed channels and, on a standby server
    // that has not taken over, every channel left out), by the camera tab's
    // rules: the recording class each camera fits first, and its connection
    // class.
    property var statusCounts: StatusRules.counts([], {})
    readonly property bool statusWarning: statusCounts.error > 0 || statusCounts.disconnected > 0
    function updateStatusSummary() {
        var guard = dataService.isGuard === true
        var takeOver = dataService.isGuardTakeOver === true
        statusCounts = StatusRules.counts(shown, { standby: guard && !takeOver, guard: guard,
                                                   guardTakeOver: takeOver, multiServer: false })
    }
    function statusLineCount(filterID) { return StatusRules.chipCount(statusCounts, filterID) }
    // The popup's lines in order; a section ends with its "Total".
    readonly property var statusLines: [
        { filterID: "currentlyRecording", text: qsTr("Currently Recording") },
        { filterID: "error", text: qsTr("Error") },
        { filterID: "currentlyNotRecording", text: qsTr("Currently not recording") },
        { filterID: "allRecording", text: qsTr("Total"), sectionEnd: true },
        { filterID: "connected", text: qsTr("Connected") },
        { filterID: "disconnected", text: qsTr("Disconnected") },
        { filterID: "connecting", text: qsTr("Connecting") },
        { filterID: "idle", text: qsTr("Idle") },
        { filterID: "allConnection", text: qsTr("Total"), sectionEnd: true }
    ]
    function showStatusPopup() {
        if (!statusPopup.opened)
            statusPopup.open()
    }
    function chooseStatusLine(filterID) {
        statusPopup.close()
        openCameraTab(filterID)
    }
    function shownCameraIDs() {
        return shown.map(function(c) { return c ? c.channelID : "" }).filter(function(id) { return id !== "" })
    }
    // Folder mode: loading, saving, menus and drops (CameraFolderMode.qml).
    property alias folderMode: folderMode
    CameraFolderMode { id: folderMode; panel: root }
    // AI task switches and menus of the camera rows (CameraAiTaskMenu.qml).
    property alias aiTaskMenu: aiTaskMenu
    CameraAiTaskMenu { id: aiTaskMenu }
    function toggleAiTask(service, enabled) { aiTaskMenu.toggleAiTask(service, enabled) }
    // ---- Group View: the cameras in pages of a layout, toured ----
    property int groupViewLayoutType: -1
    property bool groupViewShown: false
    property var groupView: groupViewLoader.item
    Loader {
        id: groupViewLoader
        objectName: "cameraGroupViewLoader"
        z: 3
        active: false
        visible: root.groupViewShown
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        sourceComponent: QuickViewList {
            objectName: "cameraGroupView"
            mode: "cameraMode"
            visible: false
            layoutType: -1
            filterText: root.searchText
            selectedServer: root.activeAutonomyID
            onLoadSequentialLayout: function(type, page, channels) { root.loadSequentialLayout(type, page, channels) }
            onSaveSequentialLayoutView: function(type, page, channels) { root.saveSequentialLayoutView(type, page, channels) }
            onCloseQuickViewList: root.disableSequentialMode()
            onSequentialModeRunningChanged: root.sequentialModeRunning = sequentialModeRunning
        }
    }
    // Shows the Group View list with layout `type` (made on first use; with
    // -1 the list picks the layout from the camera count).
    function enableSequentialLayout(type) {
        var first = !groupViewLoader.active
        groupViewLoader.active = true
        var list = groupViewLoader.item
        if (!list)
            return
        if (!(first && type === -1))
            list.layoutType = type
        groupViewLayoutType = type
        list.visible = true
        groupViewShown = true
    }
    function disableSequentialMode() {
        var list = groupViewLoader.item
        if (!list)
            return
        list.stopRotation()
        groupViewShown = false
        list.visible = false
        sequentialModeRunning = false
    }
    onSequentialModeRunningChanged: if (!sequentialModeRunning && groupView && groupView.sequentialModeRunning) groupView.stopRotation()

    // The "Event Settings" submenu of the camera item menu (CameraEventSettings.qml).
    property alias eventSettings: eventSettings
    CameraEventSettings {
        id: eventSettings
        panel: root
        onRequestEditNativeRule: function(ruleGUID) { root.requestEditNativeRule(ruleGUID) }
        onRequestAddEventForCamera: function(channelID) { root.requestAddEventForCamera(channelID) }
    }
    // The item menu every "More" button opens: the main window's shared one
    // when it hands one over, else the panel's own.
    readonly property var itemMenu: itemInfoMenu ? itemInfoMenu : ownItemMenu
    ActiveItemMenu {
        id: ownItemMenu
        objectName: "cameraItemMenu"
        eventSettingsMenu: eventSettings.submenu
        moveToMenu: moveToSubmenu
        onShowCameraPage: root.showCameraPage(itemID)
        onShowTimeDivide: root.showTimeDivided(itemID)
        onDeleteCamera: function(channelID) { root.deleteCameraRequested(channelID) }
    }
    // "Average time-Divided playback" of the item menu asks for the range
    // and the split; OK hands them to the window, which opens the playback.
    TimeDividedPlaybackDialog {
        id: timeDivided
        objectName: "cameraTimeDividedDialog"
        onAccept: root.requestTimeDividedPlayback(channelID, fromDate, toDate, splitType)
    }
    function showTimeDivided(channelID) {
        timeDivided.channelID = channelID
        timeDivided.showAtCenter()
    }
    // The item menu's "Move to" submenu in folder mode: the folders (and the
    // top level) the menu's camera may go to.
    property Component moveToSubmenu: Component {
        ZoltMenu {
            id: moveSub
            objectName: "camera_moveToMenu"
            property Component entry: Component { ZoltMenuItem {} }
            Component.onCompleted: {
                var id = root.itemMenu.itemID
                var list = []
                var model = dataService.sortedFolderModel
                if (model && root.folderMode.prepareMoveToMenu(id, false)) {
                    var targets = model.getAvailableMoveTargets(id, false)
                    for (var i = 0; i < targets.length; ++i) {
                        var it = entry.createObject(moveSub, { text: targets[i].name, key: "moveTo_" + targets[i].id })
                        it.triggered.connect(function(target) {
                            return function() { root.folderMode.moveTo(target) }
                        }(targets[i].id))
                        list.push(it)
                    }
                }
                items = list
            }
        }
    }
    // Opens the item menu for a camera row at the panel's right edge and the
    // pointer's height (y in the panel's coordinates).
    function openItemMenu(channelID, text, y, inFolders) {
        eventSettings.setMenuCamera(channelID)
        if (inFolders)
            dragItems = []
        var m = itemMenu
        m.itemID = channelID
        m.itemName = text
        m.itemType = "camera"
        m.isLocked = false
        m.isLocal = false
        m.modified = false
        m.showLocateItem = false
        m.isShowInCameraTab = false
        m.isFolderMode = inFolders
        if (!m.eventSettingsMenu)
            m.eventSettingsMenu = eventSettings.submenu
        if (inFolders && dataService.sortedFolderModel)
            m.hasFolders = dataService.sortedFolderModel.folderCount > 0
        m.refresh()
        var p = root.mapToItem(null, root.width, y)
        m.x = p.x
        m.y = p.y
        m.popup()
    }
    onIsFolderModeChanged: folderMode.modeSwitched()
    // Who may re-file folders: the camera managers, and anyone on a Center or
    // a local multi-server list.
    readonly property bool folderEditRight: channelManagementRight || multiServer
    property string dragFolderID: ""
    function indexOfShown(id) {
        for (var i = 0; i < shown.length; ++i)
            if (shown[i] && shown[i].channelID === id)
                return i
        return -1
    }
    function indexOfHidden(id) {
        for (var i = 0; i < hidden.length; ++i)
            if (hidden[i] && hidden[i].channelID === id)
                return i
        return -1
    }

    // ---- functions for the main window and other panels ----
    function firstOf(list, live) {
        for (var i = 0; i < list.length; ++i)
            if (list[i] && (!live || list[i].isRemoved !== true))
                return list[i].channelID
        return ""
    }
    function getFirstCameraId() { return firstOf(shown, false) || firstOf(hidden, false) }
    function getFirstLiveCameraId() { return firstOf(shown, true) || firstOf(hidden, true) }
    function stepFrom(id, step) {
        var groups = [shown, hidden]
        for (var g = 0; g < groups.length; ++g) {
            var list = groups[g]
            var at = -1
            for (var i = 0; i < list.length; ++i)
                if (list[i] && list[i].channelID === id) { at = i; break }
            if (at < 0)
                continue
            if (list.length < 2)
                return ""
            var next = list[(at + step + list.length) % list.length]
            return next ? next.channelID : ""
        }
        return ""
    }
    function getNextCameraId(id) { return stepFrom(id, 1) }
    function getPrevCameraId(id) { return stepFrom(id, -1) }
    function locateToActiveItem() {
        var row = indexOfShown(activedCameraID)
        if (row >= 0)
            flatList.positionViewAtIndex(row, ListView.Center)
    }
    function selectAutonomyWithID(id) {
        for (var i = 0; i < autonomyCombo.entries.length; ++i)
            if (autonomyCombo.entries[i].guid === id) { autonomyCombo.currentIndex = i; return }
    }
    function getCameraIconSource(channel) { return Rules.cameraIcon(channel, dataService.isKeldrum === true,
                                                                   dataService.isGuard === true,
                                                                   dataService.isGuardTakeOver === true) }
    function hasFaceOrHumanAiService(channel) { return Rules.hasFaceOrHumanAiService(channel) }
    function rowText(channel) {
        return Rules.rowText(channel, { multiServer: multiServer, showIndex: setting.showChannelIndex === true,
                                        standby: dataService.isGuard === true && dataService.isGuardTakeOver !== true,
                                        keldrum: dataService.isKeldrum === true })
    }

    // ---- sort order, filters, server ----
    onSortOrderChanged: {
        if (setting.cameraSortOrder !== sortOrder)
            setting.cameraSortOrder = sortOrder
        resetList()
        pushToTree()
    }
    onRemovedOnBottomChanged: resetList()
    onFilterNotInViewChanged: {
        if (dataService.sortedCameraModel)
            dataService.sortedCameraModel.filterNotInView = filterNotInView
        resetList()
    }
    onFilterNotInEmapChanged: {
        if (dataService.sortedCameraModel)
            dataService.sortedCameraModel.filterNotInEmap = filterNotInEmap
        resetList()
    }
    onActiveAutonomyIDChanged: resetList()
    onIsEmapEditModeChanged: resetList()
    onActivedEmapIdChanged: { markEmapCameras(); resetList() }
    onUseTreeViewChanged: pushToTree()
    function setSearch(value) {
        var text = value.trim().toLowerCase()
        if (text === searchText)
            return
        var previous = searchText
        searchText = text
        pushToTree()
        if (dataService.sortedFolderModel)
            dataService.sortedFolderModel.filterText = text
        // A longer text can only hide more; a shorter one only show more.
        if (text.indexOf(previous) >= 0)
            reexamine("shown")
        else if (previous.indexOf(text) >= 0)
            reexamine("hidden")
        else
            resetList()
    }
    function pushToTree() {
        var m = dataService.sortedCameraModel
        if (!useTreeView || !m)
            return
        m.sortOrder = sortOrder
        m.filterText = searchText
    }
    // A resource filter whose kind has nothing unplaced left switches off.
    function checkResourceFilters() {
        if (filterNotInView && !dataService.hasUnplacedInView())
            filterNotInView = false
        if (filterNotInEmap && !dataService.hasUnplacedInEmap())
            filterNotInEmap = false
    }
    function markEmapCameras() {
        var emap = activedEmapId !== "" && dataService.getEMapById ? dataService.getEMapById(activedEmapId) : null
        if (!emap || !emap.getChannelIDList)
            return
        var ids = emap.getChannelIDList()
        for (var i = 0; i < shown.length; ++i)
            if (shown[i] && ids.indexOf(shown[i].channelID) >= 0)
                shown[i].isInEmap = true
    }

    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCameraModelChanged() { root.resetList() }
        function onEmapModelChanged() { root.resetList() }
        function onSortCameraList() { root.resetList() }
        function onViewEmapMembershipChanged() {
            if (!root.resourceFilterOn)
                return
            root.checkResourceFilters()
            Qt.callLater(root.resetList)
        }
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn)
                return
            statusPopup.close()
            root.topCameraID = ""
            autonomyCombo.currentIndex = 0
            root.isFolderMode = false
            root.folderModeLoaded = false
            root.groupViewLayoutType = -1
            root.disableSequentialMode()
            root.selection = ({})
        }
        function onChannelStatusUpdateDone() { root.updateStatusSummary() }
        function onQuickDataReadyChanged() { if (dataService.quickDataReady === true) root.folderMode.restore() }
        function onAutonomyListChanged() { if (root.multiServer || dataService.isKeldrum) autonomyCombo.rebuild() }
        function onAutonomyStatusChanged() { if (root.multiServer || dataService.isKeldrum) autonomyCombo.rebuild() }
        function onTakeoverNotify() { if (root.multiServer) autonomyCombo.rebuild() }
    }
    Connections {
        target: dataService.cameraModel
        ignoreUnknownSignals: true
        function onAboutToReset() { root.resetList() }
        function onRowsInserted() { root.resetList() }
        function onRowsRemoved() { root.resetList() }
    }
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onRemovedChannelRightChanged() { root.resetList() }
        function onAutonomyRightChanged() { root.resetList() }
        function onSomeChannelRightChanged() { root.resetList() }
    }
    Connections {
        target: setting
        ignoreUnknownSignals: true
        function onDisplayRemovedChannelChanged() { root.reexamine(setting.displayRemovedChannel ? "hidden" : "shown") }
        function onEnableDynamicViewIconChanged() {
            if (!setting.enableDynamicViewIcon) {
                root.filterNotInView = false
                root.filterNotInEmap = false
            }
        }
    }
    Component.onCompleted: resetList()

    // ---- selection ----
    function isSelected(id) { return selection[id] === true }
    function select(ids, anchor) {
        var s = {}
        for (var i = 0; i < ids.length; ++i)
            s[ids[i]] = true
        selection = s
        if (anchor !== undefined)
            anchorID = anchor
    }
    function clickRow(id, modifiers) {
        if (modifiers & Qt.ControlModifier) {
            var s = Object.assign({}, selection)
            if (s[id]) delete s[id]; else s[id] = true
            selection = s
            anchorID = id
        } else if (modifiers & Qt.ShiftModifier) {
            var from = indexOfShown(anchorID !== "" ? anchorID : id)
            var to = indexOfShown(id)
            if (from < 0) from = to
            var ids = []
            for (var i = Math.min(from, to); i <= Math.max(from, to); ++i)
                ids.push(shown[i].channelID)
            select(ids)
        } else {
            select([id], id)
        }
    }
    function selectedChannels() {
        var out = []
        for (var i = 0; i < shown.length; ++i)
            if (shown[i] && selection[shown[i].channelID])
                out.push(shown[i])
        return out
    }
    onActiveFocusChanged: if (!activeFocus) selection = ({})

    // ---- layout ----
    Column {
        id: header
        width: parent.width
        Rectangle {
            width: parent.width; height: 30 + setting.fontOffset; color: "#23272b"
            Text { anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                   text: qsTr("Camera"); color: "white"; font.pixelSize: 13 + setting.fontOffset; font.bold: true }
            ToolButton {
                id: statusButton
                objectName: "main_cameraStatusButton"
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                height: parent.height
                // Warning sign while a listed camera is in error or
                // disconnected, information sign otherwise.
                text: root.statusWarning ? "\u26A0" : "\u2139"
                palette.buttonText: root.statusWarning ? "#f5a623" : "white"
                onClicked: statusPopup.opened ? statusPopup.close() : root.showStatusPopup()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Camera Status")
            }
        }
        Row {
            id: toolbar
            height: 30 + setting.fontOffset
            spacing: 2
            ToolButton {
                id: addButton
                objectName: "main_cameraAddButton"
                text: "+"
                visible: dataService.isKeldrum !== true && !root.resourceFilterOn
                readonly property bool addCameraEnabled: dataService.quickDataReady === true
                                                         && (root.channelManagementRight || (root.multiServer && root.showAllAutonomy))
                                                         && dataService.isGuard !== true
                onClicked: addMenu.popup()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Add folder") + " / " + qsTr("Add camera")
            }
            ToolButton {
                objectName: "main_cameraFolderModeButton"
                text: "\u25A4"
                checkable: true
                checked: root.isFolderMode
                visible: !root.resourceFilterOn && globalData.isNelvo() !== true
                enabled: dataService.quickDataReady === true
                onClicked: root.isFolderMode = !root.isFolderMode
                ToolTip.visible: hovered
                ToolTip.text: root.isFolderMode ? qsTr("Hide folders") : qsTr("Show folders")
            }
            ToolButton {
                objectName: "main_cameraFilterButton"
                text: "\u2315"
                enabled: dataService.quickDataReady === true
                onClicked: {
                    searchBar.visible = !searchBar.visible
                    searchField.text = ""
                    if (searchBar.visible) searchField.forceActiveFocus(); else root.forceActiveFocus()
                }
            }
            ToolButton {
                objectName: "main_cameraGroupViewButton"
                text: "\u25A6"
                visible: dataService.isKeldrum !== true && !root.filterNotInEmap
                enabled: dataService.quickDataReady === true
                onClicked: {
                    root.stopOtherSequentialModes()
                    root.enableSequentialLayout(setting.sequentialLayoutType)
                }
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Group View")
            }
            ToolButton {
                objectName: "main_cameraSortButton"
                text: "\u21C5"
                enabled: dataService.quickDataReady === true
                onClicked: { root.checkResourceFilters(); sortMenu.popup() }
            }
        }
        Rectangle {
            id: searchBar
            visible: false
            width: parent.width; height: visible ? 30 : 0; color: "#23272b"
            TextField {
                id: searchField
                objectName: "main_cameraSearchField"
                anchors.fill: parent
                placeholderText: qsTr("Search camera")
                onTextChanged: root.setSearch(text)
            }
        }
        Row {
            id: serverRow
            visible: root.multiServer || dataService.isKeldrum === true
            height: visible ? 30 : 0
            spacing: 6
            Text { text: qsTr("Server"); color: "#a0a6ad"; anchors.verticalCenter: parent.verticalCenter }
            ComboBox {
                id: autonomyCombo
                objectName: "main_cameraServerFilter"
                width: root.width - 60
                property var entries: [{ text: qsTr("All"), value: "", guid: "", type: 0 }]
                model: entries.map(function(e) { return e.text })
                function rebuild() {
                    var keep = currentIndex > 0 && currentIndex < entries.length ? entries[currentIndex].guid : ""
                    var list = [{ text: qsTr("All"), value: "", guid: "", type: 0 }]
                    var autonomies = dataService.autonomyList || []
                    for (var i = 0; i < autonomies.length; ++i) {
                        var a = autonomies[i]
                        if (dataService.isFederate && dataService.accessright
                                && !dataService.accessright.hasAnyAutonomyCameraRight(a.guid))
                            continue
                        var spare = dataService.getTookoverSpareName(dataService.getAutonomyGuid(a.guid))
                        list.push({ text: a.name + " (" + (spare !== "" ? spare : a.ip) + ")", value: a.name,
                                    guid: a.guid, type: a.type })
                    }
                    entries = list
                    var at = 0
                    for (var j = 0; j < list.length; ++j)
                        if (list[j].guid === keep) at = j
                    currentIndex = at
                }
                onCurrentIndexChanged: {
                    var e = currentIndex >= 0 && currentIndex < entries.length ? entries[currentIndex] : entries[0]
                    root.activeAutonomyID = e.guid
                    root.activeAutonomyName = e.value
                }
            }
        }
    }

    Menu {
        id: addMenu
        MenuItem { text: qsTr("Add folder"); visible: globalData.isNelvo() !== true
                   onTriggered: root.folderMode.addFolder() }
        MenuItem {
            text: qsTr("Add camera")
            enabled: addButton.addCameraEnabled && !(root.multiServer && root.showAllAutonomy)
            onTriggered: root.addChannel(root.multiServer ? root.activeAutonomyID : "")
        }
        MenuItem { text: qsTr("Add web page viewer"); enabled: !root.isEmapEditMode
                   onTriggered: root.addWebBrowser() }
    }
    Menu {
        id: sortMenu
        objectName: "main_cameraSortMenu"
        Repeater {
            model: [qsTr("Index (A to Z)"), qsTr("Index (Z to A)"), qsTr("Name (Z to A)"), qsTr("Name (A to Z)")]
            MenuItem { text: modelData; checkable: true; checked: root.sortOrder === index
                       onTriggered: root.sortOrder = index }
        }
        MenuSeparator { visible: root.isAdmin() }
        MenuItem { text: qsTr("Display removed channels at the bottom"); checkable: true; checked: root.removedOnBottom
                   visible: root.isAdmin() && setting.displayRemovedChannel === true
                   height: visible ? implicitHeight : 0
                   onTriggered: root.removedOnBottom = !root.removedOnBottom }
        MenuItem { text: qsTr("Display removed channel"); checkable: true; checked: setting.displayRemovedChannel === true
                   visible: root.isAdmin(); height: visible ? implicitHeight : 0
                   onTriggered: setting.displayRemovedChannel = !setting.displayRemovedChannel }
        MenuSeparator { visible: setting.enableDynamicViewIcon === true }
        MenuItem { text: qsTr("Only cameras not in any view"); checkable: true; checked: root.filterNotInView
                   visible: setting.enableDynamicViewIcon === true && (root.filterNotInView || dataService.hasUnplacedInView())
                   height: visible ? implicitHeight : 0
                   onTriggered: root.filterNotInView = !root.filterNotInView }
        MenuItem { text: qsTr("Only cameras not in any e-map"); checkable: true; checked: root.filterNotInEmap
                   visible: setting.enableDynamicViewIcon === true && (root.filterNotInEmap || dataService.hasUnplacedInEmap())
                   height: visible ? implicitHeight : 0
                   onTriggered: root.filterNotInEmap = !root.filterNotInEmap }
    }
    function isAdmin() {
        var r = dataService.accessright
        return !!r && (r.isAdminGroup === true || r.isAdminRole === true)
    }

    // The drag proxy: the grid's drop areas read `dragItems` of the source.
    Item {
        id: dragProxy
        objectName: "cameraDragProxy"
        width: 20; height: 20
        property var dragItems: root.dragItems
        Drag.active: root.dragActive
        Drag.keys: ["channel"]
        Drag.hotSpot: Qt.point(0, 0)
    }

    // ---- flat list ----
    ListView {
        id: flatList
        objectName: "main_cameraFlatList"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        visible: !root.useTreeView && !root.isFolderMode
        model: visible ? shownModel : null
        onContentYChanged: {
            var row = indexAt(10, contentY + 1)
            if (row >= 0 && row < root.shown.length && root.shown[row])
                root.topCameraID = root.shown[row].channelID
        }
        delegate: Item {
            id: row
            readonly property var channel: index < root.shown.length ? root.shown[index] : null
            readonly property string channelID: model.channelID
            readonly property bool selected: root.isSelected(channelID)
            width: flatList.width
            height: 30 + (unfolded ? 30 * serviceCount : 0)
            readonly property int serviceCount: channel && channel.aiServices ? channel.aiServices.length : 0
            readonly property bool unfolded: serviceCount > 0 && channel.expandAiService === true
            Rectangle {
                id: head
                width: parent.width; height: 30
                color: rowMouse.dragging && selected ? "#50FFFFFF"
                     : rowMouse.pressed ? "#393b40"
                     : channelID === root.activedCameraID ? (selected ? "#82C8FA" : "#0096ff")
                     : selected ? "#50FFFFFF"
                     : rowMouse.containsMouse ? "#4c555f" : "transparent"
                Image {
                    id: rowIcon
                    anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                    width: 16; height: 16
                    source: root.getCameraIconSource(row.channel)
                }
                Text {
                    anchors { left: rowIcon.right; leftMargin: 4; right: parent.right; verticalCenter: parent.verticalCenter }
                    text: root.rowText(row.channel)
                    color: row.channel && row.channel.isRemoved ? "#888888" : "white"
                    elide: Text.ElideRight
                    font.pixelSize: 13 + setting.fontOffset
                }
                Text {
                    objectName: "cameraAiExpand_" + row.channelID
                    visible: row.serviceCount > 0
                    anchors { right: parent.right; rightMargin: 30; verticalCenter: parent.verticalCenter }
                    text: row.unfolded ? "\u25BE" : "\u25B8"
                    color: "#c0c6cc"
                    font.pixelSize: 13 + setting.fontOffset
                    z: 1
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: row.channel.expandAiService = !row.channel.expandAiService
                    }
                }
                Text {
                    objectName: "cameraAiBadge_" + row.channelID
                    visible: !row.unfolded && root.hasFaceOrHumanAiService(row.channel)
                    anchors { right: parent.right; rightMargin: 46; verticalCenter: parent.verticalCenter }
                    text: "AI"
                    color: "#1c8ae7"
                    font.bold: true
                    font.pixelSize: 11 + setting.fontOffset
                }
                ToolButton {
                    objectName: "cameraMoreBtn_" + row.channelID
                    anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                    z: 1
                    width: 24; height: 24
                    visible: rowMouse.containsMouse || hovered
                    text: "\u22ef"
                    onClicked: root.openItemMenu(row.channelID, root.rowText(row.channel),
                                                 mapToItem(root, 0, height / 2).y, false)
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    // A press on a row drags cameras; the list scrolls by wheel.
                    preventStealing: true
                    property bool dragging: false
                    onCanceled: { root.dragActive = false; dragging = false }
                    property point pressAt
                    onPressed: function(mouse) {
                        root.forceActiveFocus()
                        pressAt = Qt.point(mouse.x, mouse.y)
                        var p = mapToItem(root, mouse.x, mouse.y)
                        dragProxy.x = p.x + 2; dragProxy.y = p.y + 2
                        if (!(mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) && !row.selected)
                            root.select([row.channelID], row.channelID)
                    }
                    onPositionChanged: function(mouse) {
                        if (!pressed || mouse.buttons !== Qt.LeftButton)
                            return
                        var p = mapToItem(root, mouse.x, mouse.y)
                        dragProxy.x = p.x + 2; dragProxy.y = p.y + 2
                        if (!dragging && root.enableDragItem
                                && Math.abs(mouse.x - pressAt.x) + Math.abs(mouse.y - pressAt.y) > 8) {
                            dragging = true
                            root.showCameraPreview = false
                            root.dragItems = root.selectedChannels()
                            root.dragActive = true
                        }
                    }
                    onReleased: function(mouse) {
                        var p = mapToItem(root, mouse.x, mouse.y)
                        dragProxy.x = p.x; dragProxy.y = p.y
                        if (dragging) {
                            dragProxy.Drag.drop()
                            root.dragActive = false
                            dragging = false
                        }
                        if (!(mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)))
                            root.selection = ({})
                    }
                    onClicked: function(mouse) {
                        if (mouse.button === Qt.RightButton) {
                            if (dataService.isGuard === true || dataService.isKeldrum === true)
                                root.clickRow(row.channelID, 0)
                            else
                                root.selection = ({})
                            return
                        }
                        root.clickRow(row.channelID, mouse.modifiers)
                    }
                    onDoubleClicked: function(mouse) {
                        if (mouse.button === Qt.LeftButton)
                            root.loadChannel(row.channelID)
                    }
                    onEntered: {
                        root.mouseHoverChannelID = row.channelID
                        root.cameraPreviewPos = mapToItem(root, row.width, 0)
                        root.showCameraPreview = Rules.mayPreview(row.channel, dataService.isKeldrum === true,
                                                                  dataService.isGuard === true,
                                                                  dataService.isGuardTakeOver === true)
                    }
                    onExited: {
                        if (root.mouseHoverChannelID === row.channelID) {
                            root.mouseHoverChannelID = ""
                            root.showCameraPreview = false
                        }
                    }
                }
            }
            Column {
                y: 30
                width: parent.width
                visible: row.unfolded
                Repeater {
                    model: row.unfolded ? row.channel.aiServices : []
                    CameraAiServiceRow { width: flatList.width; service: modelData; panel: root }
                }
            }
        }
    }

    // ---- folder drags (folder mode) ----
    function dragChannelIDs() {
        return dragItems.map(function(c) { return c ? c.channelID : "" }).filter(function(id) { return id !== "" })
    }
    function finishFolderDrag() {
        folderDragProxy.Drag.drop()
        folderDragProxy.Drag.active = false
        dragFolderID = ""
    }
    Item {
        id: folderDragProxy
        objectName: "cameraFolderDragProxy"
        width: 20; height: 20
        property string dragFolderID: root.dragFolderID
        Drag.keys: ["folder"]
        Drag.hotSpot: Qt.point(0, 0)
    }
    // The strip along the folder tree's left edge takes cameras and folders
    // to the top level.
    DropArea {
        id: folderRootDrop
        objectName: "cameraFolderRootDropArea"
        z: 2
        anchors { left: treeList.left; top: treeList.top; bottom: treeList.bottom }
        width: 20
        enabled: root.isFolderMode
        keys: ["channel", "folder"]
        onDropped: function(drop) {
            var src = drop.source
            var isFolder = src && src.dragFolderID !== undefined
            if (root.folderMode.dropToRoot(isFolder ? src.dragFolderID : "", isFolder ? [] : root.dragChannelIDs()))
                drop.accept()
        }
        Rectangle {
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            visible: root.isFolderMode && (root.dragActive || root.dragFolderID !== "")
            width: folderRootDrop.containsDrag ? 20 : 8
            color: "#50FFFFFF"
        }
    }

    // ---- server tree and folder tree ----
    ListView {
        id: treeList
        objectName: root.isFolderMode ? "main_cameraFolderTree" : "main_cameraServerTree"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        visible: root.useTreeView || root.isFolderMode
        model: !visible ? null : root.isFolderMode ? dataService.sortedFolderModel : dataService.sortedCameraModel
        delegate: Rectangle {
            id: treeRow
            readonly property bool folder: root.isFolderMode ? model.isFolder === true : model.isServerFolder === true
            readonly property var channel: folder ? null : model.channelPtr
            readonly property string channelID: folder ? "" : model.channelID
            readonly property string folderID: root.isFolderMode && folder ? model.folderID : ""
            objectName: folderID !== "" ? "cameraFolderRow_" + folderID : ""
            width: treeList.width; height: 30
            color: folderDrop.containsDrag && root.dragFolderID !== treeRow.folderID ? "#40FFFFFF"
                 : treeMouse.pressed ? "#393b40"
                 : !folder && channelID === root.activedCameraID ? "#0096ff"
                 : treeMouse.containsMouse ? "#4c555f" : "transparent"
            Text {
                anchors { left: parent.left; leftMargin: (treeRow.folder ? 5 : 6) + 15 * model.level
                          right: parent.right; verticalCenter: parent.verticalCenter }
                text: treeRow.folder ? (model.isExpanded ? "\u25BE " : "\u25B8 ")
                                       + (root.isFolderMode ? model.folderName : model.display)
                                     : root.rowText(treeRow.channel)
                font.bold: treeRow.folder
                color: treeRow.channel && treeRow.channel.isRemoved ? "#888888" : "white"
                elide: Text.ElideRight
                font.pixelSize: 13 + setting.fontOffset
            }
            MouseArea {
                id: treeMouse
                anchors.fill: parent
                hoverEnabled: true
                preventStealing: true
                property bool dragging: false
                onCanceled: { root.dragActive = false; dragging = false }
                onPressed: function(mouse) {
                    var p = mapToItem(root, mouse.x, mouse.y)
                    dragProxy.x = p.x + 2; dragProxy.y = p.y + 2
                }
                onPositionChanged: function(mouse) {
                    if (pressed && treeRow.folderID !== "" && !dragging && root.enableDragItem && root.folderEditRight) {
                        dragging = true
                        root.dragFolderID = treeRow.folderID
                        folderDragProxy.Drag.active = true
                    }
                    if (pressed && treeRow.folderID !== "") {
                        var q = mapToItem(root, mouse.x, mouse.y)
                        folderDragProxy.x = q.x; folderDragProxy.y = q.y
                    }
                    if (!pressed || treeRow.folder)
                        return
                    var p = mapToItem(root, mouse.x, mouse.y)
                    dragProxy.x = p.x + 2; dragProxy.y = p.y + 2
                    if (!dragging && root.enableDragItem && treeRow.channel) {
                        dragging = true
                        root.dragItems = [treeRow.channel]
                        root.dragActive = true
                    }
                }
                onReleased: {
                    if (dragging && treeRow.folderID !== "") {
                        root.finishFolderDrag()
                        dragging = false
                    } else if (dragging) {
                        dragProxy.Drag.drop()
                        root.dragActive = false
                        dragging = false
                    }
                }
                onClicked: {
                    if (!treeRow.folder)
                        return
                    var m = treeList.model
                    m.toggleFolderExpand(root.isFolderMode ? model.folderID : model.federationID)
                }
                onDoubleClicked: if (!treeRow.folder) root.loadChannel(treeRow.channelID)
            }
            ToolButton {
                objectName: "cameraMoreBtn_" + treeRow.channelID
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                width: 24; height: 24
                visible: !treeRow.folder && treeRow.channelID !== "" && (treeMouse.containsMouse || hovered)
                text: "\u22ef"
                onClicked: root.openItemMenu(treeRow.channelID, root.rowText(treeRow.channel),
                                             mapToItem(root, 0, height / 2).y, root.isFolderMode)
            }
            ToolButton {
                objectName: "cameraFolderMoreBtn_" + treeRow.folderID
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                width: 24; height: 24
                visible: treeRow.folderID !== "" && treeMouse.containsMouse && root.folderEditRight
                text: "\u22ef"
                onClicked: root.folderMode.openFolderMenu(treeRow.folderID, model.folderName, model.level)
            }
            DropArea {
                id: folderDrop
                anchors.fill: parent
                enabled: treeRow.folderID !== ""
                keys: ["channel", "folder"]
                onDropped: function(drop) {
                    var src = drop.source
                    var moved = root.folderMode.dropOnFolder(treeRow.folderID,
                                                             src && src.dragFolderID !== undefined ? src.dragFolderID : "",
                                                             src && src.dragFolderID === undefined ? root.dragChannelIDs() : [])
                    if (moved)
                        drop.accept()
                }
            }
        }
        header: Text {
            objectName: "cameraFolderHeader"
            width: treeList.width
            visible: root.isFolderMode && text !== ""
            height: visible ? 30 : 0
            text: root.isFolderMode ? root.folderMode.headerText : ""
            color: "#a0a6ad"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
        Text {
            anchors.centerIn: parent
            visible: treeList.count === 0 && !root.isFolderMode
            text: qsTr("No cameras available.")
            color: "#a0a6ad"
        }
    }
    // "Camera Status": the summary of the status button, counted afresh
    // each time it shows and after every status update; a line opens the
    // camera tab with its filter.
    Popup {
        id: statusPopup
        objectName: "main_cameraStatusPopup"
        // Under the status button, whose press toggles it rather than
        // closing it as a press outside.
        parent: statusButton
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        x: statusButton.width - width
        y: statusButton.height
        width: 270
        padding: 8
        onAboutToShow: root.updateStatusSummary()
        background: Rectangle { color: "#23272b"; border.color: "#3d434a" }
        contentItem: Column {
            spacing: 2
            Text {
                text: qsTr("Camera Status"); color: "white"; font.bold: true
                font.pixelSize: 13 + setting.fontOffset
                height: 28; verticalAlignment: Text.AlignVCenter
            }
            Repeater {
                model: root.statusLines
                delegate: Column {
                    width: 254
                    ItemDelegate {
                        id: statusLine
                        objectName: "main_cameraStatusLine_" + modelData.filterID
                        width: parent.width
                        height: 26
                        readonly property int count: root.statusLineCount(modelData.filterID)
                        contentItem: Item {
                            Text { anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                                   text: modelData.text; color: "#d0d4d8"; font.pixelSize: 12 + setting.fontOffset }
                            Text { anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                   objectName: "main_cameraStatusCount"
                                   text: String(statusLine.count); color: "white"
                                   font.pixelSize: 12 + setting.fontOffset }
                        }
                        onClicked: root.chooseStatusLine(modelData.filterID)
                    }
                    Rectangle { visible: modelData.sectionEnd === true; width: parent.width; height: 1; color: "#3d434a" }
                }
            }
        }
    }
}
