import QtQuick
import QtQuick.Window
import QtGraphicalEffects 1.12
import "qrc:/firstview.js" as FirstView
import "qrc:/quickfilter.js" as QuickFilter
import "qrc:/dialog"
import "qrc:/dialog/eventrule"
import "qrc:/component"
import com.zolt.ardundata 1.0 as Ardun

// Content of the main window and of every secondary window: top panel, tabs,
// side panel, central area, right panel and timeline panel.
Item {
    id: main_root
    objectName: "main_root"

    property var mainWin: null
    property int subWindowIndex: -1
    property bool isSubWindowFrame: false
    property Item activedItem: centralGrid
    property string activeTab: "main"
    readonly property bool tabVisible: !isSubWindowFrame && !isFullScreen && !dataService.isKeldrum
    readonly property bool isFullScreen: topPanel.isWindowFullscreen
    property bool sidePanelVisible: true
    property bool timelinePanelVisible: true
    property bool rightPanelVisible: false
    // The window modes live in the top panel, which remembers the windowed
    // rectangle and whether the window was maximised before full screen.
    property alias windowedGeometry: topPanel.windowedGeometry
    property alias isWindowMaximized: topPanel.isWindowMaximized
    property bool loginDialogShown: false
    property bool resumeReconnecting: false
    // The first content chosen after the last login (see initView).
    property var firstContent: null
    // Content in use, as the restore text describes it.
    property string activeType: ""
    property string activeId: ""
    property bool sequentialRunning: false
    // The item menu of the side panels' rows (see itemInfoMenuLoader).
    readonly property var itemInfoMenu: itemInfoMenuLoader.item

    // The e-map editor is the active screen: the timeline steps aside.
    readonly property bool emapEditorActive: activedItem === emapView
    state: emapEditorActive ? "emap" : ""
    states: State { name: "emap" }
    readonly property bool tvWallShown: tvWallView.visible

    TopPanel {
        id: topPanel
        objectName: "topPanel"
        anchors { left: parent.left; right: parent.right }
        isPrimaryWindow: !main_root.isSubWindowFrame
        frame: main_root
        onFullScreenEntered: main_root.enterFullScreenMode()
        onStorageWarningRequested: function(groups) { main_root.showStorageWarning(groups) }
        onFullScreenLeft: main_root.leaveFullScreenMode()
        z: main_root.isFullScreen ? 3 : 0
        // In full screen the panel stays out of sight and slides in over the
        // content while the mouse is over it or over the strip at the top edge.
        readonly property bool slidIn: main_root.isFullScreen && (topEdgeStrip.containsMouse || hovered)
        y: !main_root.isFullScreen || slidIn ? 0 : -height
        visible: !main_root.isFullScreen || y > -height
        Behavior on y {
            enabled: main_root.isFullScreen
            NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
        }
    }
    MouseArea {
        id: topEdgeStrip
        objectName: "topEdgeStrip"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 10
        z: 4
        visible: main_root.isFullScreen
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
    // Row of tabs: the main tab and the tabs added next to it (searches,
    // camera management, event rules, web pages, event playback).
    property var tabs: [{ key: "main", title: qsTr("Main") }]
    function tabTitle(key) {
        switch (key) {
        case "eventTab": return qsTr("Event Search")
        case "faceTab": return qsTr("Face Search")
        case "humanTab": return qsTr("Deep Search")
        case "smartTab": return qsTr("Smart Search")
        case "cameraTab": return qsTr("Camera Management")
        case "ruleTab": return qsTr("Event Rules")
        }
        return key
    }
    function openTab(key, title) {
        if (!tabs.some(function(t) { return t.key === key })) {
            tabs = tabs.concat([{ key: key, title: title !== undefined ? title : tabTitle(key) }])
            if (key !== "main" && key !== "cameraTab" && key !== "ruleTab" && key !== "eventTab" && key !== "humanTab"
                    && key !== "faceTab" && webViewTabs.indexOf(key) < 0)
                console.log("[MainFrame] tab", key, "not built")
        }
        activeTab = key
    }
    function removeTab(key) {
        if (key === "main")
            return
        viewTabs.dropTab(key)
        tabs = tabs.filter(function(t) { return t.key !== key })
        if (activeTab === key)
            activeTab = "main"
        webViewTabs.close(key)
    }
    Rectangle {
        id: tabRow
        objectName: "tabRow"
        anchors { left: parent.left; right: parent.right; top: topPanel.bottom }
        height: main_root.tabVisible ? 30 : 0
        visible: main_root.tabVisible
        color: "#1f2327"
        Row {
            anchors { left: parent.left; leftMargin: 4; bottom: parent.bottom }
            spacing: 2
            Repeater {
                model: main_root.tabs
                delegate: Rectangle {
                    objectName: "tab_" + modelData.key
                    readonly property bool current: main_root.activeTab === modelData.key
                    height: 26
                    width: tabLabel.implicitWidth + (modelData.key === "main" ? 24 : 44)
                    color: current ? "#2b3035" : "#262b30"
                    Text {
                        id: tabLabel
                        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                        text: modelData.title
                        color: parent.current ? "white" : "#a0a6ac"
                        font.pixelSize: setting.fontOffset + 13
                    }
                    MouseArea { anchors.fill: parent; onClicked: main_root.activeTab = modelData.key }
                    GlyphButton {
                        objectName: "closeTab_" + modelData.key
                        visible: modelData.key !== "main"
                        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                        glyph: "\u00d7"
                        tooltip: qsTr("Close")
                        onClicked: main_root.removeTab(modelData.key)
                    }
                }
            }
        }
    }
    // An added tab whose document is not part of this build: an empty page.
    Rectangle {
        objectName: "tabPage"
        anchors { left: parent.left; right: parent.right; top: tabRow.bottom; bottom: parent.bottom }
        visible: main_root.activeTab !== "main"
        color: "#2b3035"
    }
    // Tabs of the server's own web pages (event settings, AI tasks), opened
    // by the camera menus through the data service; the primary window's.
    WebViewTabHost {
        id: webViewTabs
        objectName: "webViewTabs"
        anchors { left: parent.left; right: parent.right; top: tabRow.bottom; bottom: parent.bottom }
        z: 1
        enabled: !main_root.isSubWindowFrame
        visible: indexOf(main_root.activeTab) >= 0
        activeKey: main_root.activeTab
        onOpened: function(key, title) { main_root.openTab(key, title) }
        onClosed: function(key) { main_root.removeTab(key) }
        // With the native rules a camera's "Customize" starts a new rule for
        // that camera in the wizard (the camera ticked in its selector).
        onNativeRuleRequested: function(channelID) { main_root.openEventRuleWizard("add", "", channelID) }
    }
    // The camera management tab, loaded when it is first opened; a filter id
    // given before it has loaded selects its chip once it has.
    property string cameraTabFilter: ""
    function createCameraTab(filterID) {
        cameraTabFilter = filterID ? filterID : ""
        openTab("cameraTab")
        if (cameraTabLoader.item && cameraTabFilter !== "")
            cameraTabLoader.item.currentFilter = cameraTabFilter
    }
    Loader {
        id: cameraTabLoader
        objectName: "cameraTabLoader"
        anchors { left: parent.left; right: parent.right; top: tabRow.bottom; bottom: parent.bottom }
        active: main_root.tabs.some(function(t) { return t.key === "cameraTab" })
        visible: main_root.activeTab === "cameraTab"
        z: 1
        onLoaded: if (main_root.cameraTabFilter !== "") item.currentFilter = main_root.cameraTabFilter
        onVisibleChanged: if (visible && item) item.reset()
        sourceComponent: CameraTab {
            mainWin: main_root.mainWin
            rootMainFrame: main_root
            cameraPanel: sidePanel.cameraList
            isSecondaryWindow: main_root.isSubWindowFrame
            wsServer: main_root.wsServer
            screenListModel: main_root.screenListModel
            onOpenSecondaryWindow: function(index, screen) { main_root.doOpenSecondaryWindow(index, screen) }
            onAddCameraError: function(code, subCode) { cameraTabMessage.showText(main_root.addCameraErrorText(code, subCode)) }
            onEditCameraError: function(code, subCode) { cameraTabMessage.showText(main_root.editCameraErrorText(code, subCode)) }
        }
    }
    // The event tab, loaded when it is first opened; the live list follows
    // the tab's quick filter, the search mode asks the server's event log.
    property var eventTabFilter: null
    function createEventTab(filter) {
        if (filter !== undefined && filter !== null)
            eventTabFilter = filter
        openTab("eventTab")
    }
    Loader {
        id: eventSearchLoader
        objectName: "eventSearchLoader"
        anchors { left: parent.left; right: parent.right; top: tabRow.bottom; bottom: parent.bottom }
        active: main_root.tabs.some(function(t) { return t.key === "eventTab" })
        visible: main_root.activeTab === "eventTab"
        z: 1
        // The automation's search: the tab opens and runs it.
        function searchByAutomation(startTimeMs, endTimeMs, channelID, category, keyword) {
            main_root.createEventTab()
            return item ? item.searchByAutomation(startTimeMs, endTimeMs, channelID, category, keyword) : false
        }
        sourceComponent: EventSearchTab {
            quickFilter: main_root.eventTabFilter !== null ? main_root.eventTabFilter
                         : main_root.mainFrameQuickFilterListModel[2]
            onPlaybackRequested: function(chID, timeMs) { rightPanel.eventPlaybackRequested(chID, timeMs) }
            onPopupViewRequested: function(chID, timeMs) { main_root.openPopupView(chID, timeMs) }
        }
    }
    // Pop-up views of a camera at an event's time, asked by the event tab and
    // the event cards, come out as one request of the frame; the client has
    // no pop-up view window to open yet.
    signal popupViewRequested(string channelID, var timeMs)
    function openPopupView(channelID, timeMs) {
        console.log("[MainFrame] pop-up views not built", channelID, timeMs)
        popupViewRequested(channelID, timeMs)
    }
    // A short notice at the foot of the window, for the panels' copy actions.
    function showToast(text) {
        if (mainWin && typeof mainWin.showToast === "function")
            mainWin.showToast(text, 2000)
    }
    property alias eventSearchLoader: eventSearchLoader
    // The people search tab, loaded when it is first opened.
    Loader {
        id: humanSearchLoader
        objectName: "humanSearchLoader"
        anchors { left: parent.left; right: parent.right; top: tabRow.bottom; bottom: parent.bottom }
        active: main_root.tabs.some(function(t) { return t.key === "humanTab" })
        visible: main_root.activeTab === "humanTab"
        z: 1
        // The automation's deep search and a search by image open the tab
        // and run there.
        function searchByAutomation(question, attributes, channelIDs, startMs, endMs) {
            main_root.openTab("humanTab")
            return item ? item.searchByAutomation(question, attributes, channelIDs, startMs, endMs) : false
        }
        function searchByImage(aiService, imageId, position, channelIDs) {
            main_root.openTab("humanTab")
            if (item)
                item.pendingImageSearchContext = { aiService: aiService, imageId: imageId, position: position,
                                                   channelIDs: channelIDs }
            return !!item
        }
        sourceComponent: HumanSearchTab {
            onPopupViewRequested: function(chID, timeMs) { main_root.openPopupView(chID, timeMs) }
            onAddTimestamp: function(chID, timeMs) { rightPanel.showBookmarkPopup(chID, timeMs) }
            onExportRecordings: function(chID, startMs, endMs) { rightPanel.showExportPopup(chID, startMs, endMs) }
            onToast: function(text) { main_root.showToast(text) }
        }
    }
    property alias humanSearchLoader: humanSearchLoader
    // The face search tab, loaded when it is first opened (automation reads
    // how far it has got through this loader).
    property alias faceSearchLoader: faceSearchLoader
    Loader {
        id: faceSearchLoader
        objectName: "faceSearchLoader"
        anchors { left: parent.left; right: parent.right; top: tabRow.bottom; bottom: parent.bottom }
        active: main_root.tabs.some(function(t) { return t.key === "faceTab" })
        visible: main_root.activeTab === "faceTab"
        z: 1
        // The automation's face search: the tab opens and runs it.
        function searchByAutomation(personName, startTimeMs, endTimeMs, channelID) {
            main_root.openTab("faceTab")
            return item ? item.searchByAutomation(personName, startTimeMs, endTimeMs, channelID) : false
        }
        sourceComponent: FaceSearchTab {
            onEventPlayback: function(chID, timeMs) { rightPanel.eventPlaybackRequested(chID, timeMs) }
            onPopupView: function(chID, timeMs) { main_root.openPopupView(chID, timeMs) }
            onExportRecordings: function(chID, startMs, endMs) { rightPanel.showExportPopup(chID, startMs, endMs) }
            onAddTimestamp: function(chID, timeMs) { rightPanel.showBookmarkPopup(chID, timeMs) }
            onProfileRequested: function(action, params) {
                if (action === "addToProfile")
                    rightPanel.faceProfiles.openAddToProfile(params)
                else
                    rightPanel.faceProfiles.openProfile(params)
            }
        }
    }
    // The event rules tab, loaded when it is first opened and refreshed each
    // time it is shown; Add and Edit open the main window's rule wizard.
    Loader {
        id: ruleTabLoader
        objectName: "ruleTabLoader"
        anchors { left: parent.left; right: parent.right; top: tabRow.bottom; bottom: parent.bottom }
        active: main_root.tabs.some(function(t) { return t.key === "ruleTab" })
        visible: main_root.activeTab === "ruleTab"
        z: 1
        onVisibleChanged: if (visible && item) item.reset()
        sourceComponent: EventRuleTab {
            // The main window's, else (a frame hosted alone) this frame's.
            onAddEventRule: {
                if (main_root.mainWin && typeof main_root.mainWin.addEventRule === "function")
                    main_root.mainWin.addEventRule()
                else
                    main_root.addEventRule()
            }
            onEditEventRule: function(ruleId) {
                if (main_root.mainWin && typeof main_root.mainWin.editEventRule === "function")
                    main_root.mainWin.editEventRule(ruleId)
                else
                    main_root.editEventRule(ruleId)
            }
        }
    }
    // The event-rule wizard is the main window's; a frame hosted alone (no
    // main window offering it) makes its own, once, on first use.
    Loader {
        id: eventRuleWizardLoader
        objectName: "eventRuleWizardLoader"
        active: false
        source: "qrc:/dialog/eventrule/EventRuleWizard.qml"
        onLoaded: item.topLevelWindow = main_root.mainWin ? main_root.mainWin : main_root.Window.window
    }
    function openEventRuleWizard(mode, ruleId, channelID) {
        if (main_root.isSubWindowFrame)
            return
        if (main_root.mainWin && typeof main_root.mainWin.openEventRuleWizard === "function") {
            main_root.mainWin.openEventRuleWizard(mode, ruleId, channelID)
            return
        }
        eventRuleWizardLoader.active = true
        var wizard = eventRuleWizardLoader.item
        if (!wizard) {
            console.log("[MainFrame] event-rule wizard did not load")
            return
        }
        wizard.mode = mode
        wizard.ruleId = mode === "edit" ? String(ruleId) : ""
        wizard.preferredChannelID = channelID ? String(channelID) : ""
        wizard.showAtCenter()
    }
    function addEventRule() { openEventRuleWizard("add", "", "") }
    function editEventRule(ruleId) { openEventRuleWizard("edit", ruleId, "") }
    // The camera panel's event-settings submenu: a native rule's "Edit" and
    // "Add Rule" for its camera.
    Connections {
        target: main_root.isSubWindowFrame ? null : sidePanel.cameraList
        function onRequestEditNativeRule(ruleGUID) { main_root.editEventRule(ruleGUID) }
        function onRequestAddEventForCamera(channelID) { main_root.openEventRuleWizard("add", "", channelID) }
    }
    // The camera panel's time-divided playback opens in its own window.
    Connections {
        target: sidePanel.cameraList
        function onRequestTimeDividedPlayback(channelID, fromDate, toDate, splitType) {
            if (main_root.mainWin && typeof main_root.mainWin.requestTimeDividedPlayback === "function")
                main_root.mainWin.requestTimeDividedPlayback(channelID, fromDate, toDate, splitType)
        }
    }
    // "Camera settings" of the camera menus and the camera panel's "Add"
    // open the camera tab's dialogs.
    Connections {
        target: dataService
        function onEditChannel(channelID) {
            main_root.createCameraTab("")
            if (cameraTabLoader.item)
                cameraTabLoader.item.showEditCameraPopup(channelID)
        }
    }
    Connections {
        target: sidePanel.cameraList
        function onAddChannel(autonomyID) {
            main_root.createCameraTab("")
            if (cameraTabLoader.item)
                cameraTabLoader.item.showAddCameraPopup(autonomyID)
        }
        // A line of the camera status summary.
        function onOpenCameraTab(filterID) { main_root.createCameraTab(filterID) }
    }
    function hexCode(v) { return "0x" + (Number(v) >>> 0).toString(16).toUpperCase() }
    // Empty for the operator's own Cancel (code -3, sub-code 0): no message.
    function addCameraErrorText(code, subCode) {
        switch (code) {
        case -3: if (subCode === 0) return ""
            break
        case -6: return (subCode >>> 0) === 0x94057503 ? qsTr("Failed to add the schedule. The schedule name already exists.")
                                               : qsTr("Failed to add the schedule.") + " " + qsTr("(Error Code: %0)").replace("%0", hexCode(subCode))
        case -7: return qsTr("Failed to delete the schedule.") + " " + qsTr("(Error Code: %0)").replace("%0", hexCode(subCode))
        case -1: return qsTr("add camera timeout")
        case -2: return subCode === 0 ? qsTr("Unable to connect to the server.")
                                      : qsTr("add camera fail. error code:%1").arg(subCode)
        case -4: return qsTr("Please select only one server to add/edit camera at a time.")
        case -5: return qsTr("Failed to add the camera(s). You do not have sufficient privileges to add the camera(s).")
        case -8: return qsTr("Unable to connect to the server.")
        case -9: return qsTr("Failed to load the camera settings. Please go back, verify the camera connection, and try again.")
        case -10: return qsTr("Some required fields are blank. Check that all fields have been completed before proceeding to the next step.")
        }
        return qsTr("add camera fail. error code:%1").arg(hexCode(subCode))
    }
    function editCameraErrorText(code, subCode) {
        switch (code) {
        case -1: return qsTr("Edit camera failed")
        case -3: if (subCode === 0) return ""
            return (subCode >>> 0) === 0x94057503 ? qsTr("Failed to edit the schedule. The schedule name already exists.")
                                          : qsTr("Failed to edit the schedule.") + " " + qsTr("(Error Code: %0)").replace("%0", hexCode(subCode))
        case -4: return qsTr("Failed to delete the schedule.") + " " + qsTr("(Error Code: %0)").replace("%0", hexCode(subCode))
        case -2: return qsTr("Please select only one server to add/edit camera at a time.")
        case -8: return qsTr("Unable to connect to the server.")
        }
        return qsTr("Edit camera failed. error code:%1").arg(hexCode(subCode))
    }
    MessageDialog {
        id: cameraTabMessage
        objectName: "cameraTabMessage"
        function showText(t) {
            if (t === "")
                return
            text = t
            showAtCenter()
        }
    }
    // ---- Local multi-server mode: the one reload prompt of a login ----
    // The first time after a login that a member server behind a shown tile
    // comes up, the main screen offers, 3 s later, to reload the view so its
    // tiles pick up the member's connection. The control's flag keeps it to
    // once per login; logout clears the flag, which also drops a pending one.
    readonly property var localMultiControl: dataService.localMultiServerControl
    function onLocalMultiMemberConnected() {
        const c = localMultiControl
        if (isSubWindowFrame || !c || c.isAlreadyAutoReloadedView === true)
            return
        c.isAlreadyAutoReloadedView = true
        reloadPromptTimer.restart()
    }
    Timer {
        id: reloadPromptTimer
        objectName: "reloadPromptTimer"
        interval: 3000
        onTriggered: reloadViewPrompt.showAtCenter()
    }
    Connections {
        target: main_root.localMultiControl
        ignoreUnknownSignals: true
        function onIsAlreadyAutoReloadedViewChenged() {
            if (main_root.localMultiControl.isAlreadyAutoReloadedView)
                return
            reloadPromptTimer.stop()
            reloadViewPrompt.close()
        }
    }
    MessageDialog {
        id: reloadViewPrompt
        objectName: "reloadViewPrompt"
        text: qsTr("The camera connection information has changed. Please reload to update the view.")
        strCloseBtnText: qsTr("Reload")
        onAccept: dynamicGridView.reloadActivedView()
    }
    // ---- Camera deletion: the rule check and its confirmations ----
    // Filled by the camera tab before it runs the check for each camera.
    property var noRightDeleteChList: []
    property var deleteChRulesMap: ({})
    // The notice as the camera tab reaches it: show(rules, cameras without right).
    property QtObject ruleListConfirmDialog: QtObject {
        readonly property var ruleList: ruleListDialog.ruleList
        readonly property var rightList: ruleListDialog.rightList
        function show(rules, cameras) { ruleListDialog.showRules(rules, cameras) }
    }
    // The cameras the operator confirmed for deletion.
    signal deleteCamerasConfirmed(var channelIDs)
    // The rules of a rule list whose events name the camera as their source
    // (the id is the channel's, or the channel's followed by an input digit).
    function rulesUsingCamera(reply, channelID) {
        var out = []
        var list = reply && Array.isArray(reply.ruleList) ? reply.ruleList : []
        var ch = dataService.getChannel(channelID)
        for (var i = 0; i < list.length; ++i) {
            var rule = list[i] && list[i].content && list[i].content.rule
            if (!rule || !Array.isArray(rule.event))
                continue
            var events = [], uses = false
            for (var e = 0; e < rule.event.length; ++e) {
                var ev = rule.event[e]
                var profile = ev && ev.content && ev.content.event_profile
                var ids = profile && profile.SourceIds ? profile.SourceIds : {}
                for (var k in ids)
                    if (typeof ids[k] === "string" && ids[k].substring(0, 32) === channelID)
                        uses = true
                if (ev && ev.name)
                    events.push(String(ev.name))
            }
            if (!uses)
                continue
            var actions = Array.isArray(rule.action) ? rule.action.map(function(a) { return String(a && a.name ? a.name : "") })
                                                                     .filter(function(n) { return n !== "" }) : []
            out.push({ channelIndex: ch ? ch.channelIndex : 0, channelName: ch ? ch.channelName : channelID,
                       name: String(rule.ruleName !== undefined ? rule.ruleName : (list[i].name || "")),
                       events: events, actions: actions })
        }
        return out
    }
    function checkRuleExisting(channelID, entry) {
        var map = deleteChRulesMap
        if (!entry) {
            entry = { rules: null, status: "none", processed: false }
            map[channelID] = entry
            deleteChRulesMap = map
        }
        entry.status = "checking"
        var what = "/apis/rule_operation.cgi"
        var xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            dataService.writeNetworkLogByChannelID(channelID, "[RECV] " + what + " \r" + xhr.status + ", responseText:"
                                                   + xhr.responseText)
            var reply = null
            if (xhr.status === 200) {
                try { reply = JSON.parse(xhr.responseText) } catch (e) { reply = null }
            }
            entry.status = reply ? "done" : "error"
            entry.rules = reply ? main_root.rulesUsingCamera(reply, channelID) : []
            entry.processed = true
            main_root.finishRuleCheck()
        }
        xhr.open("GET", dataService.formatUrlWithChannelID2(channelID, what, ""))
        xhr.setRequestHeader("Authorization", String(dataService.sid))
        dataService.writeNetworkLogByChannelID(channelID, "[SEND] " + what + "\r")
        xhr.send()
    }
    // Once every camera's rules are known: the notice when rules or rights
    // block the deletion, else the delete confirmation.
    function finishRuleCheck() {
        var map = deleteChRulesMap
        var ids = Object.keys(map)
        for (var i = 0; i < ids.length; ++i)
            if (!map[ids[i]] || !map[ids[i]].processed)
                return
        if (cameraTabLoader.item)
            cameraTabLoader.item.isLoading = false
        var rules = [], failed = false
        for (i = 0; i < ids.length; ++i) {
            rules = rules.concat(map[ids[i]].rules || [])
            failed = failed || map[ids[i]].status === "error"
        }
        if (failed) {
            // Without the rule list nothing says the cameras are free to go.
            cameraTabMessage.showText(qsTr("Failed to get the event rules of the camera(s). Please try again later."))
        } else if (rules.length > 0 || noRightDeleteChList.length > 0) {
            ruleListDialog.showRules(rules, noRightDeleteChList)
        } else if (ids.length > 0) {
            deleteConfirmDialog.channelIDs = ids
            deleteConfirmDialog.showAtCenter()
        }
    }
    RuleListDialog { id: ruleListDialog; topLevelWindow: main_root.mainWin }
    ConfirmDialog {
        id: deleteConfirmDialog
        objectName: "deleteCameraConfirmDialog"
        property var channelIDs: []
        topLevelWindow: main_root.mainWin
        description: qsTr("Are you sure you want to delete the selected items?")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: {
            console.log("[MainFrame] camera deletion confirmed", channelIDs.join(","))
            main_root.deleteCamerasConfirmed(channelIDs)
        }
    }

    // ---- View tabs: one camera each ----
    property alias addTabLoader: viewTabs
    QtObject {
        id: viewTabs
        objectName: "addTabLoader"
        property var tabs: []
        readonly property int viewTabCount: tabs.length
        property int maxViewTabCount: 8
        function createViewTab(type, id) {
            if (type !== "camera" || !dataService.getChannel(id))
                return false
            var key = "viewTab_" + id
            if (!tabs.some(function(t) { return t.key === key })) {
                if (tabs.length >= maxViewTabCount)
                    return false
                tabs = tabs.concat([{ key: key, channelID: id }])
                main_root.tabs = main_root.tabs.concat([{ key: key, title: dataService.getChannel(id).displayName }])
            }
            main_root.activeTab = key
            return true
        }
        function dropTab(key) { tabs = tabs.filter(function(t) { return t.key !== key }) }
    }
    Repeater {
        model: viewTabs.tabs
        delegate: Item {
            objectName: "viewTabPage_" + modelData.channelID
            anchors { left: main_root.left; right: main_root.right; top: tabRow.bottom; bottom: main_root.bottom }
            visible: main_root.activeTab === modelData.key
            z: 1
            Rectangle { anchors.fill: parent; color: "black" }
            // The camera plays while its tab is the one shown.
            Loader {
                objectName: "viewTabStream"
                anchors.fill: parent
                active: parent.visible
                sourceComponent: LiveStreamItem {
                    channelID: modelData.channelID
                    Component.onCompleted: start()
                }
            }
        }
    }
    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: main_root.isFullScreen ? parent.top : tabRow.bottom
                  bottom: parent.bottom }
        visible: main_root.activeTab === "main"
        SidePanel {
            id: sidePanel
            objectName: "sidePanel"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            visible: main_root.sidePanelVisible
            cameraList.activedCameraID: dynamicGridView.activeCameraId
            onLoadChannel: function(id) {
                if (!main_root.checkIsEmapModified(id, "loadChannel", "", -1, -1, -1))
                    main_root.showInLiveGrid("camera", id)
            }
            viewList.activedViewId: dynamicGridView.activeViewId
            viewList.gridFrozen: dynamicGridView.isFreezed
            viewList.grid: dynamicGridView
            cameraList.itemInfoMenu: main_root.itemInfoMenu
            emapPanel.activedEmapId: main_root.emapEditorActive ? emapView.activedEmapId : dynamicGridView.activeEmapId
            emapPanel.isEditMode: main_root.emapEditorActive
            emapPanel.enableDragItem: !dynamicGridView.isFreezed
            emapPanel.itemInfoMenu: main_root.itemInfoMenu
            Connections {
                target: sidePanel.emapPanel
                function onLoadEMap(id) {
                    if (!main_root.checkIsEmapModified(id, "openEmap", "", -1, -1, -1))
                        main_root.emapPanelLoadEMap(id)
                }
                // An empty id: the open e-map is being deleted.
                function onLoadView(id) {
                    if (id === "") {
                        main_root.leaveEmapEditor()
                        dynamicGridView.loadEmap("")
                    } else if (!main_root.checkIsEmapModified(id, "loadView", "", -1, -1, -1)) {
                        main_root.showInLiveGrid("view", id)
                    }
                }
                function onEditEMap(id) { main_root.openEmapEditor(id) }
                // Through the editor, which stores its tile's icons first.
                function onSaveEMap(id) {
                    if (emapView.saveEMap(id))
                        main_root.emapPanelLoadEMap(id)
                }
                function onDiscard(id) { main_root.discardEmap(id) }
            }
            Connections {
                target: sidePanel.viewList
                function onLoadView(id) {
                    if (id !== "" && !main_root.checkIsEmapModified(id, "loadView", "", -1, -1, -1))
                        main_root.showInLiveGrid("view", id)
                }
                function onSaveView(id) { dataService.saveView(id) }
                function onLoadSequentialView(id, nextid) {
                    dynamicGridView.loadView(id)
                    if (nextid !== "")
                        dynamicGridView.preloadView(nextid)
                }
                function onDropTemplateView(type) { dynamicGridView.loadDropLayout(type, "") }
                // The panel passes (width - 1, height - 1) of the reference
                // grid: the first goes to columns, the second to rows.
                function onSeperateView(row, col) { main_root.insertReferenceGrid(row, col) }
            }
            Connections {
                target: sidePanel.cameraList
                function onAddWebBrowser() { main_root.openWebEditor(null) }
            }
        }
        // The window's item menu of the side panels' rows. Camera rows get
        // the camera panel's sub-menus, and their requests go where the
        // panel's own would; view rows' requests go to the view panel.
        Loader {
            id: itemInfoMenuLoader
            objectName: "itemInfoMenuLoader"
            sourceComponent: ActiveItemMenu {
                id: sharedItemMenu
                readonly property var cameras: sidePanel.cameraList
                readonly property var views: sidePanel.viewList
                currentShowViewID: dynamicGridView.activeViewId
                gridFrozen: dynamicGridView.isFreezed
                eventSettingsMenu: cameras.eventSettings.submenu
                moveToMenu: cameras.moveToSubmenu
                onShowCameraPage: Ardun.ZoltCameraWebPage.openCameraWebPage(itemID)
                onShowTimeDivide: cameras.showTimeDivided(itemID)
                onDeleteCamera: function(channelID) { cameras.deleteCameraRequested(channelID) }
                onLocateTo: isCamera ? cameras.locateToActiveItem()
                                     : isEmap ? emaps.locateToActiveItem() : views.locateToActiveItem()
                onSave: isEmap ? emaps.saveEMap(itemID) : views.saveView(itemID)
                onSaveAs: views.saveAsView(itemID)
                onDiscard: isEmap ? emaps.discard(itemID) : views.discard(itemID)
                onEditEmap: emaps.editEMap(itemID)
                isEmapEdit: main_root.emapEditorActive
                onRemoveItemWithoutAsk: views.discard(itemID)
                onLockView: views.showLockViewDialog(itemID)
                onUnlockView: views.showUnlockViewDialog(itemID)
                readonly property var emaps: sidePanel.emapPanel
                onRenameItem: isEmap ? emaps.renameEMap(itemID, itemName) : views.renameView(itemID, itemName)
                onRemoveItem: isEmap ? emaps.removeEMap(itemID) : views.removeView(itemID)
                onAddView: views.addIntoFolder(itemID, false)
                onAddFolder: views.addIntoFolder(itemID, true)
                onResortView: views.resortView(itemID)
                // Opens the menu for a row at (x, y) of the target item.
                function showMenu(target, x, y, id, name, type, locked, local, modified, showLocate,
                                  inCameraTab, folderMode) {
                    itemID = id
                    itemName = name
                    itemType = type
                    isLocked = locked === true
                    isLocal = local === true
                    sharedItemMenu.modified = modified === true
                    showLocateItem = showLocate === true
                    isShowInCameraTab = inCameraTab === true
                    isFolderMode = folderMode === true
                    if (type === "camera") {
                        cameras.eventSettings.setMenuCamera(id)
                        hasFolders = !!dataService.sortedFolderModel && dataService.sortedFolderModel.folderCount > 0
                    }
                    refresh()
                    var p = target ? target.mapToItem(null, x, y) : Qt.point(x, y)
                    sharedItemMenu.x = p.x
                    sharedItemMenu.y = p.y
                    popup()
                }
            }
        }
        RightPanel {
            id: rightPanel
            objectName: "rightPanel"
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            visible: main_root.rightPanelVisible && !main_root.isSubWindowFrame
            timelinePanel: timelinePanel
            mainFrame: main_root
            onEventPlaybackRequested: function(chID, timeMs) {
                console.log("[MainFrame] event playback tabs not built", chID, timeMs)
            }
            onOpenVdChannelPlayback: function(chID, seekms, vdData) {
                console.log("[MainFrame] event playback tabs not built", chID, seekms, vdData ? vdData.logisbox_no : "")
            }
            Accessible.role: Accessible.Pane
            Accessible.name: qsTr("Right Panel")
        }
        // The active tile's playback timeline.
        TimelinePanel {
            id: timelinePanel
            objectName: "timelinePanel"
            // Its calendar, popups and hover tip open above it, over the grid.
            z: 1
            height: implicitHeight
            anchors { left: sidePanel.visible ? sidePanel.right : parent.left
                      right: rightPanel.visible ? rightPanel.left : parent.right; bottom: parent.bottom }
            visible: main_root.timelinePanelVisible && main_root.state !== "emap"
            grid: dynamicGridView
            exportControl: main_root.mainWin && main_root.mainWin.exportControl !== undefined
                           ? main_root.mainWin.exportControl : null
            onRequestAllSync: function(on) { dynamicGridView.setAllVideoItemSync(on) }
        }
        // The timeline shows the recordings of the visible tiles.
        Connections {
            target: dynamicGridView
            function onVisibleChannelsChanged() {
                timelinePanel.timeControl.updateChannelSet(dynamicGridView.getVisibleChannelIDList())
            }
            function onVideoTileCountChanged() {
                timelinePanel.timeControl.updateChannelSet(dynamicGridView.getVisibleChannelIDList())
            }
        }
        Item {
            id: centralGrid
            objectName: "centralArea"
            anchors { left: sidePanel.visible ? sidePanel.right : parent.left
                      right: rightPanel.visible ? rightPanel.left : parent.right; top: parent.top
                      bottom: timelinePanel.visible ? timelinePanel.top : parent.bottom }
            DynamicGridView {
                id: dynamicGridView
                anchors.fill: parent
                topLevelWindow: main_root.mainWin ? main_root.mainWin : null
                itemMarginRatio: 0.01
                itemFullGridMode: true
                gridViewMargins: 0
                timelinePanel: timelinePanel
                // Space, Left and Right steer the active tile's playback.
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Left || event.key === Qt.Key_Right)
                        event.accepted = timelinePanel.playbackHotKey(event.key) === true
                }
                onCallWebEditorDialg: function(obj) { main_root.openWebEditor(obj) }
                onOpenEMapEdit: function(id) { main_root.openEmapEditor(id) }
                onRequestCalibrateHumanMapping: function(emapData, channelID, emapSrc) {
                    main_root.calibrationDialogLoader.show(emapData, channelID, emapSrc)
                }
                onLocalMutliAutonomyConnected: main_root.onLocalMultiMemberConnected()
                onShowCameraPage: function(channelID) { Ardun.ZoltCameraWebPage.openCameraWebPage(channelID) }
                // not over a full-screen grid
                onShowFisheyeDewarpHint: function(pos, target) {
                    if (main_root.isFullScreen || main_root.isSubWindowFrame)
                        return
                    const at = main_root.mapFromItem(null, pos.x, pos.y)
                    fisheyeDewarpHint.show(at, target)
                }
            }
            // The e-map editor, over the grid while it is the active screen.
            EMapView {
                id: emapView
                anchors.fill: parent
                z: 1
                visible: main_root.emapEditorActive
                mainFrame: main_root
                onRequestCalibrateHumanMapping: function(emapData, channelID, emapSrc) {
                    main_root.calibrationDialogLoader.show(emapData, channelID, emapSrc)
                }
                onEmapIconAddedByUser: function(emapId, parentEmapId) {
                    sidePanel.emapPanel.updateEmapModelAfterAddIcon(emapId, parentEmapId)
                }
                onEmapIconRemoved: function(emapId) { sidePanel.emapPanel.updateEmapModelAfterRemoveIcon(emapId) }
                onLoadView: function(id) { if (id !== "") main_root.showInLiveGrid("view", id) }
                // The edited e-map went on the server: nothing is left to edit.
                onActivedEmapRemoved: main_root.leaveEmapEditor()
            }
            EmptyViewInfo {
                objectName: "emptyViewInfo"
                anchors.centerIn: parent
                hasCameras: false
                visible: dynamicGridView.inactived
            }
            // The display-assignment view; loaded once the first content is
            // chosen, in the main window only, shown on demand.
            Loader {
                id: tvWallView
                objectName: "tvWallView"
                anchors.fill: parent
                active: false
                visible: false
                z: 2
                sourceComponent: MultiScreenEditView {
                    mainFrame: main_root
                    onOpenSecondaryWindow: function(index, screen) { main_root.doOpenSecondaryWindow(index, screen) }
                }
            }
        }
    }

    FisheyeDewarpHintPopup { id: fisheyeDewarpHint }

    // The camera-to-map calibration dialog, made on first use and destroyed
    // when it closes; a saved calibration re-wires the people detection of
    // the grid's e-map tiles.
    property alias calibrationDialogLoader: calibrationDialogLoader
    Loader {
        id: calibrationDialogLoader
        objectName: "calibrationDialogLoader"
        anchors.fill: parent
        z: 200
        active: false
        source: "qrc:/dialog/CalibrationDialog.qml"
        onLoaded: {
            item.calibrationSaved.connect(dynamicGridView.humanMappingCalibrationSaved)
            item.calibrationSaved.connect(emapView.humanMappingCalibrationSaved)
            item.closed.connect(function() { calibrationDialogLoader.active = false })
        }
        function show(emapData, channelID, emapSrc) {
            active = true
            if (!item) {
                console.log("[MainFrame] calibration dialog did not load")
                return
            }
            item.emapData = emapData
            item.channelID = channelID
            item.emapSource = emapSrc
            item.show()
        }
    }

    // Login backdrop: while logged out the frame is covered by a dark plate
    // showing a blurred quarter-size snapshot of the logged-out frame.
    Rectangle {
        id: loginBackdrop
        objectName: "loginBackdrop"
        anchors.fill: parent
        color: "#28292c"
        visible: !dataService.isLoggedIn && !main_root.isSubWindowFrame
        Image {
            id: backdropSnapshot
            objectName: "backdropSnapshot"
            x: body.x; y: body.y; width: body.width; height: body.height
            visible: false
            cache: false
        }
        // Made only once a snapshot exists: a shader effect whose source has
        // no texture yet brings the render thread down in this Qt release.
        Loader {
            objectName: "backdropBlur"
            x: body.x; y: body.y; width: body.width; height: body.height
            active: backdropSnapshot.status === Image.Ready
            sourceComponent: FastBlur { source: backdropSnapshot; radius: 32 }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: function(wheel) { wheel.accepted = true }
        }
        onWidthChanged: if (visible) snapshotTimer.restart()
        onHeightChanged: if (visible) snapshotTimer.restart()
    }
    // Counts logins, so that a snapshot finishing after a login began is dropped.
    property int loginGeneration: 0
    function takeBackdropSnapshot() {
        if (dataService.isLoggedIn || isSubWindowFrame || body.width <= 0 || body.height <= 0)
            return
        // Only a shown window renders; try again once it is.
        if (!main_root.Window.window || !main_root.Window.window.visible) {
            snapshotTimer.restart()
            return
        }
        const generation = loginGeneration
        body.grabToImage(function(result) {
            if (dataService.isLoggedIn || generation !== loginGeneration)
                return
            backdropSnapshot.source = result.url
        }, Qt.size(Math.max(1, Math.round(body.width / 4)), Math.max(1, Math.round(body.height / 4))))
    }
    Timer { id: snapshotTimer; interval: 1000; onTriggered: main_root.takeBackdropSnapshot() }
    Component.onCompleted: Qt.callLater(takeBackdropSnapshot)

    // Dim overlay while the login dialog loads or a modal dialog is up.
    Rectangle {
        objectName: "dimOverlay"
        anchors.fill: parent
        color: "black"
        opacity: (globalData.showBgOverlay || loginLoader.status === Loader.Loading) ? 0.5 : 0
        visible: opacity > 0
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            // A support trace, not an operator action: the debug log, not the history.
            onClicked: console.log("[bgOverlay] click swallowed; showBgOverlay: " + globalData.showBgOverlay)
            onWheel: function(wheel) { wheel.accepted = true }
        }
    }

    function resetPanelHeights() { sidePanel.resetHeights(dataService.quickDataReady) }
    function setKeldrumPanelHeights() { sidePanel.keldrumOnly = true }
    function initBookmarks() {}
    function loginDeferral() { return false }
    function showLoginDialog() {
        loginDialogShown = true
        loginLoader.active = true
        if (analyticsFeatureEnabled && !setting.analyticsPromptShown)
            consentLoader.active = true
    }
    // The usage-analytics consent prompt, above the login dialog; sign-in
    // does not wait for it.
    Loader {
        id: consentLoader
        objectName: "consentLoader"
        active: false
        asynchronous: true
        z: 7000
        source: "qrc:/HelpUsImproveDialog.qml"
        onLoaded: {
            item.area = main_root
            item.closed.connect(function() { consentLoader.active = false })
        }
    }
    Loader {
        id: loginLoader
        objectName: "loginLoader"
        active: false
        anchors.fill: parent
        z: 6000
        source: "qrc:/LoginDialog.qml"
        onLoaded: {
            item.frame = main_root
            item.signedIn.connect(main_root.hideLoginDialog)
        }
    }
    function hideLoginDialog() {
        loginDialogShown = false
        loginLoader.active = false
        globalData.showBgOverlay = false
    }
    // A failure of a login the dialog did not start (launch URL) is shown in it.
    function showLoginFailure(text) {
        showLoginDialog()
        if (loginLoader.item)
            loginLoader.item.showError(text)
        console.warn("[Login] login page shown:", text.replace(/\n/g, " "), loginLoader.item ? "" : "(page not loaded)")
    }

    InfoPopup {
        id: infoPopup
        objectName: "infoPopup"
        x: parent.width - width - 8
        y: topPanel.height
        userName: dataService.loginUser !== undefined ? dataService.loginUser : ""
        loginAddress: dataService.loginAddress
        windowHeight: main_root.height
        onLogoutRequested: main_root.logoutFromTopPanel()
    }
    HintPopup { id: hintPopup; objectName: "hintPopup"
                onDismissed: function(stop) { if (stop) setting.showInfoHint = false } }
    MultiHintPopup { id: multiHintPopup; objectName: "multiHintPopup"
                     onDismissed: function(stop) { if (stop) setting.showInfoHint = false } }
    // Feature hints queued by the features ({ title, message }); shown one at a
    // time while the operator keeps them on.
    property var pendingHints: []
    function showFeatureHints() {
        if (pendingHints.length === 0)
            return
        const next = pendingHints[0]
        pendingHints = pendingHints.slice(1)
        showHint(next.title, next.message)
    }
    // The data service compares the clocks and zones; a mismatch comes back
    // as notifyTimeZoneAlert, shown by the main window.
    // The top panel's buttons. Dialogs that belong to other parts of the
    // client are asked for through signals those parts connect to.
    signal settingsDialogRequested()
    signal dashboardRequested(bool serverDashboard)
    AboutDialog {
        id: aboutDialog
        objectName: "aboutDialog"
        newVersion: main_root.mainWin && main_root.mainWin.hasNewVersion ? main_root.mainWin.newVersionNumber : ""
        newVersionUrl: main_root.mainWin && main_root.mainWin.hasNewVersion ? main_root.mainWin.newVersionUrl : ""
    }
    function showAbout() { aboutDialog.show() }
    // On the network device itself a newer firmware is installed through the
    // firmware dialog's online update rather than downloaded.
    readonly property bool onDarosDevice: dataService.isLocalHost === true && globalData.isDaros
    function openNewVersion() {
        if (onDarosDevice)
            topPanel.openFirmwareUpdate("web")
        else if (mainWin && mainWin.newVersionUrl)
            dataService.openUrl(mainWin.newVersionUrl)
    }
    Text {
        objectName: "deviceNewVersionLink"
        visible: main_root.onDarosDevice && !!main_root.mainWin && main_root.mainWin.hasNewVersion === true
                 && !main_root.isSubWindowFrame
        anchors { right: parent.right; rightMargin: 12; top: topPanel.bottom; topMargin: 4 }
        z: 5
        text: qsTr("Newer version available")
        font.underline: true
        font.pixelSize: setting.fontOffset + 12
        color: "#1c8ae7"
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: main_root.openNewVersion() }
    }
    // Storage-health warnings the top panel decided to show: one group per
    // server, each issue with its title and detail line.
    HddWarningDialog {
        id: hddWarningDialog
        topLevelWindow: main_root.mainWin
        onIgnored: topPanel.ignoreStorageWarnings()
        onOpenDashboard: if (!dashboardPanel.visible) main_root.openDashboard()
    }
    function showStorageWarning(groups) {
        hddWarningDialog.errorGroups = groups.map(function(g) {
            return { serverInfo: g.title || "", issues: (g.issues || []).map(function(i) {
                return { title: i.title || "", subtitle: i.detail || "", fingerprint: i.fingerprint }
            }) }
        })
        hddWarningDialog.isMultiServer = dataService.isFederate === true
        hddWarningDialog.showAtCenter()
    }
    function openHelp() { globalData.openUserManual() }
    function openSettings(initialTab) {
        settingsLoader.active = true
        if (initialTab !== undefined)
            settingsLoader.item.initialTabIndex = initialTab
        settingsLoader.item.show()
        settingsDialogRequested()
    }
    // An empty area of (extraCols + 1) x (extraRows + 1) cells in the shown view.
    function insertReferenceGrid(extraCols, extraRows) {
        dynamicGridView.insertRowCol(true, Qt.point(0, 0))
        dynamicGridView.insertRowCol(false, Qt.point(0, 0))
        dynamicGridView.insertRowCol(false, Qt.point(extraCols, 0))
        dynamicGridView.insertRowCol(true, Qt.point(0, extraRows))
    }
    // The web-page editor, made on first use: a tile's "Edit" passes the
    // tile, the camera panel's "Add web page" none (a new tile on OK).
    function openWebEditor(target) {
        webEditorLoader.active = true
        webEditorLoader.item.showDialog(target)
    }
    Loader {
        id: webEditorLoader
        objectName: "webEditorLoader"
        active: false
        source: "qrc:/dialog/WebEditorDialog.qml"
    }
    Connections {
        target: webEditorLoader.item
        function onCreateNewWeb(url, isCustomizeTitle, customizeTitle, zoomFactor, displayOnly, mute, retryCount,
                                scaleByRealSize, customHeaders) {
            dynamicGridView.addWebItem(url, isCustomizeTitle, customizeTitle, zoomFactor, displayOnly, mute,
                                       retryCount, scaleByRealSize, customHeaders)
        }
    }
    // The settings window, made on first use; every open reloads it.
    Loader {
        id: settingsLoader
        objectName: "settingsLoader"
        active: false
        source: "qrc:/dialog/SettingsDialog.qml"
        onLoaded: item.topLevelWindow = main_root.Window.window
    }
    Connections {
        target: settingsLoader.item
        function onProxySettingChanged() {
            if (dataService.isLoggedIn) {
                console.log("proxy setting changed. reconnect.")
                dataService.reconnect()
            }
        }
        function onGetLogs(withClient, withServer) {
            logCollection.start(withClient, withServer, settingsLoader.item)
        }
        function onShowQuickStartDialog() {
            if (main_root.mainWin && main_root.mainWin.showQuickStart)
                main_root.mainWin.showQuickStart(true)
        }
        function onEventNotificationSettingsRequested() { main_root.openEventSettings() }
    }
    // The dashboard: the server dashboard in multi-server mode, else the
    // usage dashboard of the login server. The server dashboard's list is not
    // part of this build: it shows the login server's figures too.
    function openDashboard() {
        const multi = dataService.isFederate === true || (dataService.localMultiServerControl
                      && dataService.localMultiServerControl.isLocalMultiServer === true)
        if (multi)
            console.log("[TopPanel] server dashboard list not built")
        dashboardPanel.serverDashboard = multi
        dashboardPanel.visible = !dashboardPanel.visible
        dashboardRequested(multi)
    }
    Rectangle {
        id: dashboardPanel
        objectName: "dashboardPanel"
        property bool serverDashboard: false
        visible: false
        z: 5
        x: Math.max(8, main_root.width - width - 8)
        y: topPanel.y + topPanel.height
        width: 320
        height: dashboardColumn.implicitHeight + 24
        color: "#33393f"
        border.color: "#749bca"
        radius: 4
        Column {
            id: dashboardColumn
            anchors { fill: parent; margins: 12 }
            spacing: 6
            Text {
                objectName: "dashboardTitle"
                text: dashboardPanel.serverDashboard ? qsTr("Server Dashboard") : qsTr("Usage Dashboard")
                color: "white"
                font.pixelSize: setting.fontOffset + 15
                font.bold: true
            }
            Repeater {
                model: [
                    { label: qsTr("Server"), value: dataService.hostname !== "" ? dataService.hostname
                                                                                : dataService.loginAddress },
                    { label: qsTr("Version"), value: dataService.serverVersion },
                    { label: qsTr("CPU usage"), value: dataService.serverCpuUsage + "%" },
                    { label: qsTr("Memory"), value: dataService.serverTotalMemoryInMB > 0
                          ? qsTr("%1 MB free of %2 MB").arg(dataService.serverAvailableMemoryInMB)
                                                        .arg(dataService.serverTotalMemoryInMB) : "" },
                    { label: qsTr("Failover"), value: topPanel.guardText(topPanel.guardStatus) }
                ]
                delegate: Row {
                    visible: modelData.value !== ""
                    spacing: 8
                    Text { width: 90; text: modelData.label; color: "#a0a6ac"; font.pixelSize: setting.fontOffset + 12 }
                    Text { text: modelData.value; color: "white"; font.pixelSize: setting.fontOffset + 12 }
                }
            }
        }
    }
    // The layout page the grid shows ("type_page"), empty for anything else;
    // the top panel's layout paging turns it.
    readonly property string activeLayoutPage: dynamicGridView.activeLayoutId
    // The live grid and the panels, for automation.
    readonly property alias dynamicGridView: dynamicGridView
    readonly property alias topPanel: topPanel
    readonly property alias sidePanel: sidePanel
    readonly property alias rightPanel: rightPanel
    readonly property alias timelinePanel: timelinePanel
    function showLayoutPage(id) {
        activeType = "layout"
        activeId = id
        showInGrid(dynamicGridView, "layout", id)
        dataService.setRestoreJSON(restoreText(activeType, activeId, sequentialRunning))
    }
    // The export-progress button's dialog: the export the window's queue runs.
    RunningExportProgress {
        id: runningExportProgress
        exportControl: main_root.mainWin && main_root.mainWin.exportControl ? main_root.mainWin.exportControl : null
    }
    // Top-panel buttons of features built by other parts of the client.
    signal featureRequested(string key)
    function topPanelAction(key) {
        if (key === "notification") {
            // Live events are the right panel's first tab, in the main tab.
            rightPanel.currentTab = "alarm"
            rightPanelVisible = activeTab !== "main" || !rightPanelVisible
            activeTab = "main"
        } else if (key === "search") {
            openTab("eventTab")
        } else if (key === "manualRecord") {
            topPanel.showManualRecordMenu()
        } else if (key === "ptz") {
            activeTab = "main"
            topPanel.togglePtzControl(dynamicGridView)
        } else if (key === "layoutPaging") {
            topPanel.showLayoutPaging()
        } else if (key === "exportProgress") {
            if (!runningExportProgress.show())
                console.log("[TopPanel] no export running")
        } else {
            console.log("[TopPanel]", key, "not built")
        }
        featureRequested(key)
    }
    // "Get logs" of the top panel: the client's logs, with the server's where
    // the session offers them (a single server, the log-management right).
    readonly property bool serverLogsOffered: dataService.isLoggedIn === true && dataService.supportGetServerLogs === true
        && dataService.isFederate !== true
        && !(dataService.localMultiServerControl && dataService.localMultiServerControl.isLocalMultiServer === true)
        && !!dataService.accessright && dataService.accessright.logManagementRight === true
    function collectLogs() {
        return logCollection.start(true, serverLogsOffered, mainWin)
    }
    LogCollectionFlow {
        id: logCollection
        objectName: "logCollection"
    }

    // Connection-status box: the data service's connection results, shown
    // in the main window's frame only.
    SystemInfoDialog {
        id: systemInfoDialog
        objectName: "systemInfoDialog"
        x: Math.max(10, main_root.width - width - 10)
        y: 50
        // While the login dialog is up (a login in progress, its two-step
        // verification) there is nothing to go back to: logging out then
        // would end the login that runs.
        onNotifyLoginDialog: function(code) {
            if (!loginLoader.active)
                main_root.backToLoginDialog(code, "")
        }
        onCloseAllPopup: if (main_root.mainWin && main_root.mainWin.closeAllPopup) main_root.mainWin.closeAllPopup()
    }
    Connections {
        target: dataService
        enabled: !main_root.isSubWindowFrame
        ignoreUnknownSignals: true
        function onConnecting() { systemInfoDialog.connecting() }
        function onConnectFailed() { systemInfoDialog.connectFailed() }
        function onConnected() { systemInfoDialog.connected() }
        function onSidValidityChanged(code) { systemInfoDialog.sessionIdInvalid(code) }
        function onAuthLoginNoticeResult(code) { systemInfoDialog.loginNoticeResult(code) }
        function onAuthenticationResult(code) { systemInfoDialog.authenticationResult(code) }
        function onNotifyErrorCode(code) { systemInfoDialog.errorNotify(code) }
        function onNotifyAccessRightUpdate() { systemInfoDialog.accessRightChanged() }
        function onGuardStatusChanged() { systemInfoDialog.guardStatusChanged() }
        function onFailoverGroupChanged() { systemInfoDialog.failoverGroupChanged() }
    }

    function checkTimezone() { dataService.onCheckTimeZone() }
    function checkForFwUpdate() { return topPanel.checkFirmware() }
    function checkStorageWarnings(ctx) { return topPanel.checkStorageWarnings(ctx) }
    function showInfoPopup() { infoPopup.open() }
    function showHint(title, message) {
        if (!setting.showInfoHint)
            return false
        hintPopup.title = title
        hintPopup.message = message
        hintPopup.x = (width - hintPopup.width) / 2
        hintPopup.y = topPanel.height + 8
        hintPopup.open()
        return true
    }

    // ---- After login ----
    function init() {
        // A window already full screen (restored so) only hides its panels again.
        if (setting.openInFullScreen && !isSubWindowFrame)
            topPanel.showWindowFullScreen()
        Qt.callLater(dataService.isKeldrum ? initKeldrum : initViewOnce)
    }
    // The first content is chosen once per login: the quick data and the view
    // list may both arrive after init, in either order.
    function initViewOnce() {
        if (!mainWin || mainWin.initViewed !== true)
            initView()
    }
    function initKeldrum() {
        if (!dataService.quickDataReady)
            return
        initSearchManager()
        if (mainWin && mainWin.initViewed !== undefined)
            mainWin.initViewed = true
        dataService.viewDataReady = true
    }
    function initSearchManager() {
        const multi = dataService.localMultiServerControl
        if (!!dataService.accessright && dataService.accessright.logManagementRight === true
                && !(multi && multi.isLocalMultiServer === true) && dataService.searchManager)
            dataService.searchManager.init()
    }
    // What the frame knows of the login's cameras and views. The lists come
    // from the data service once its models exist; until then they are empty.
    function contentEnv() {
        const ds = dataService
        const list = function(name) { return ds[name] !== undefined && ds[name] !== null ? ds[name] : [] }
        const views = ds.visibleViewIds !== undefined ? list("visibleViewIds") : visibleViewIds()
        const cameras = ds.channelIds !== undefined ? list("channelIds")
                        : (ds.getChannelIdList ? ds.getChannelIdList() : [])
        const emaps = list("emapIds")
        return {
            defaultOpenItem: setting.defaultOpenItem,
            activeCameraIds: list("activeChannelIds"),
            restoreState: setting.restoreState,
            isCenter: ds.isFederate,
            relaunched: globalData.relaunched === true,
            defaultChannelId: ds.defaultChannelIndex >= 0 && ds.defaultChannelIndex < cameras.length
                              ? String(cameras[ds.defaultChannelIndex]) : "",
            lastMainViewID: setting.lastMainViewID,
            lastMainCameraID: setting.lastMainCameraID,
            hideCreateAllCameraViewPrompt: setting.hideCreateAllCameraViewPrompt,
            viewCount: views.length,
            canSeeView: function(id) { return views.indexOf(id) >= 0 },
            emapExists: function(id) { return emaps.indexOf(id) >= 0 },
            cameraExists: function(id) { return cameras.indexOf(id) >= 0 },
            hasVideoRight: function(id) { return ds.hasVideoRight ? ds.hasVideoRight(id) : true },
            firstVisibleView: function() { return views.length > 0 ? String(views[0]) : "" }
        }
    }
    // The views the user may see, in the view list's order (folders skipped).
    function visibleViewIds() {
        const out = []
        const model = dataService.viewModel
        if (!model)
            return out
        for (let i = 0; i < model.rowCount(); ++i) {
            const v = model.data(i)
            if (v && !v.isFolder && (!dataService.accessright || dataService.accessright.viewShowRight(v.viewID)))
                out.push(v.viewID)
        }
        return out
    }
    function initView() {
        if (!dataService.viewDataReady)
            return
        initSearchManager()
        if (globalData.preferScreen < 0) {
            const plan = FirstView.chooseFirstContent(contentEnv())
            if (plan.clearRestoreState)
                setting.restoreState = ""
            applyFirstContent(plan)
        }
        if (mainWin && mainWin.initViewed !== undefined)
            mainWin.initViewed = true
        initEventRules()
        queryBackgroundTasks()
        if (!isSubWindowFrame)
            tvWallView.active = true
    }
    // The session's background tasks as the data service keeps them (server
    // exports, time-lapse and search tasks); the task list reads this model.
    readonly property var backgroundTaskModel: dataService.bgTaskModel
    // Asks the signed-in server for the tasks it runs by itself; the answer
    // fills backgroundTaskModel.
    function queryBackgroundTasks() {
        const login = dataService.getLoginAutonomy ? dataService.getLoginAutonomy() : null
        if (login && dataService.supportExportByServer === true)
            login.queryExportByServerTaskList()
    }
    function applyFirstContent(plan) {
        firstContent = plan
        activedItem = centralGrid
        sequentialRunning = plan.sequential === true || plan.kind === "sequence"
        switch (plan.kind) {
        case "offerAllCameraViews":
            allCameraOffer.cameras = plan.cameras
            allCameraOffer.showAtCenter()
            break
        case "empty":
            break
        default:
            activeType = plan.kind === "sequence" ? "layout" : plan.kind
            activeId = plan.id !== undefined ? plan.id : ""
            showInGrid(dynamicGridView, activeType, activeId)
            dataService.setRestoreJSON(restoreText(activeType, activeId, sequentialRunning))
        }
    }
    readonly property alias emapView: emapView
    // The live grid becomes the active screen again; the editor lets its
    // e-map go (edits still pending stay in the e-map object).
    function leaveEmapEditor() {
        if (activedItem !== emapView)
            return
        activedItem = centralGrid
        emapView.loadEMap("")
    }
    function showInLiveGrid(type, id) {
        activeTab = "main"
        leaveEmapEditor()
        showInGrid(dynamicGridView, type, id)
    }
    // The e-map editor opens on an e-map (after the unsaved-changes check
    // when another one is being edited).
    function openEmapEditor(id) {
        if (id === "" || (emapEditorActive && id === emapView.activedEmapId))
            return
        if (checkIsEmapModified(id, "editEmap", "", -1, -1, -1))
            return
        activeTab = "main"
        activedItem = emapView
        emapView.loadEMap(id)
    }
    // Whether leaving the edited e-map has to wait for the operator: true
    // when the editor is the active screen, no close confirmation runs and
    // the edited e-map has unsaved changes; the request is then remembered
    // and the question asked.
    property var pendingEmapRequest: null
    readonly property bool closeConfirmRunning: !!mainWin && mainWin.exitConfirmShown === true
    function checkIsEmapModified(resourceId, mode, dewarpType, mountType, sequentialType, sequentialPage,
                                 sequentialChannels) {
        if (!emapEditorActive || closeConfirmRunning)
            return false
        const emap = emapView.activedEmapId !== "" ? dataService.getEMapById(emapView.activedEmapId) : null
        if (!emap || emap.modified !== true)
            return false
        pendingEmapRequest = { id: resourceId === undefined || resourceId === null ? "" : String(resourceId),
                               mode: mode, dewarpType: dewarpType, mountType: mountType,
                               sequentialType: sequentialType, sequentialPage: sequentialPage,
                               sequentialChannels: sequentialChannels }
        emapModifiedConfirm.showAtCenter()
        return true
    }
    // The remembered request, once the edits are saved or discarded.
    function runPendingEmapRequest() {
        const r = pendingEmapRequest
        pendingEmapRequest = null
        if (!r)
            return
        switch (r.mode) {
        case "loadEmap": emapView.loadEMap(r.id); break
        case "editEmap": openEmapEditor(r.id); break
        case "openEmap": emapPanelLoadEMap(r.id); break
        case "loadChannel": showInLiveGrid("camera", r.id); break
        case "loadView": showInLiveGrid("view", r.id); break
        default: console.log("[MainFrame] unknown e-map request", r.mode, r.id)
        }
    }
    ConfirmDialog {
        id: emapModifiedConfirm
        objectName: "emapModifiedConfirm"
        topLevelWindow: main_root.mainWin ? main_root.mainWin : null
        title: qsTr("E-map")
        description: qsTr("The e-map has unsaved changes. Do you want to save them?")
        okBtnText: qsTr("Save")
        hasExtraBtn: true
        extraBtnText: qsTr("Discard")
        cancelBtnText: qsTr("Cancel")
        onAccept: {
            // A refused save keeps the editor and its edits; the data
            // service's failure is shown.
            if (emapView.saveEMap(emapView.activedEmapId))
                main_root.runPendingEmapRequest()
            else
                main_root.pendingEmapRequest = null
        }
        onExtraBtnClicked: {
            const emap = dataService.getEMapById(emapView.activedEmapId)
            if (emap) {
                emap.recoverBackupIconList()
                emap.modified = false
                sidePanel.emapPanel.updateEmapData()
                emapView.reloadActivedEMap()
            }
            main_root.runPendingEmapRequest()
        }
        onReject: main_root.pendingEmapRequest = null
    }
    // A message with a title (the e-map editor's refused drops).
    readonly property alias messageDlg: messageDlg
    MessageDialog {
        id: messageDlg
        objectName: "messageDlg"
        topLevelWindow: main_root.mainWin ? main_root.mainWin : null
    }
    Connections {
        target: dataService
        enabled: !main_root.isSubWindowFrame
        ignoreUnknownSignals: true
        function onEmapSaveFailed(id, code) {
            messageDlg.title = qsTr("Error")
            messageDlg.text = code === 0 ? qsTr("Failed to save the e-map. The server did not answer.")
                                         : qsTr("Failed to save the e-map.") + " "
                                           + qsTr("(Error Code: %0)").replace("%0", main_root.hexCode(code))
            messageDlg.showAtCenter()
        }
    }
    // An e-map the side panel opens: on the live grid, logged as opened.
    function emapPanelLoadEMap(id) {
        main_root.activeTab = "main"
        leaveEmapEditor()
        dynamicGridView.loadEmap(id)
        const emap = dataService.getEMapById(id)
        const log = dataService.userActionLog
        if (dataService.supportUserActionLog === true && log && emap)
            log.addUserActionLog(dataService.isFederate === true ? 0x6F010001 : 0x40030003,
                                 [dataService.username, emap.name], id)
    }
    // Unsaved icon changes of an e-map are dropped: the icons before the
    // edit come back and the e-map opens again.
    function discardEmap(id) {
        const emap = dataService.getEMapById(id)
        if (!emap) {
            console.log("can't get emap object. id:", id)
            return
        }
        emap.recoverBackupIconList()
        emap.modified = false
        sidePanel.emapPanel.updateEmapData()
        emapPanelLoadEMap(id)
    }
    // Hands a first-content or screen-target plan to the grid.
    function showInGrid(grid, type, id) {
        if (type === "view")
            grid.loadView(id)
        else if (type === "camera")
            grid.loadCamera(id)
        else if (type === "emap")
            grid.loadEmap(id)
        else if (type === "layout")
            grid.loadLayout(id, [])
        else
            console.log("grid shows nothing for", type, id)
    }
    // The views "All Cameras", "All Cameras 2", ... for the offered cameras.
    function allCameraViews(cameraIds) {
        return FirstView.allCameraViews(cameraIds, qsTr("All Cameras"), qsTr("All Cameras %1"))
    }
    CreateAllCameraViewDialog {
        id: allCameraOffer
        objectName: "allCameraOffer"
        property var cameras: []
        topLevelWindow: main_root.mainWin ? main_root.mainWin : null
        onAccepted: main_root.createAllCameraViews(cameras)
    }
    // Saves the views that together hold the cameras and opens the first.
    function createAllCameraViews(cameraIds) {
        var views = allCameraViews(cameraIds)
        var before = {}
        var existing = dataService.getViewIdList()
        for (var i = 0; i < existing.length; ++i)
            before[existing[i]] = true
        for (var j = 0; j < views.length; ++j) {
            var layout = views[j].layout.split("_")
            dataService.saveSequentialLayoutView(views[j].name, Number(layout[0]), Number(layout[1]), "",
                                                 views[j].cameras)
        }
        var made = dataService.getViewIdList()
        for (var k = 0; k < made.length; ++k) {
            var v = dataService.getViewById(made[k])
            if (!before[made[k]] && v && views.length > 0 && v.viewName === views[0].name) {
                activeType = "view"
                activeId = made[k]
                showInGrid(dynamicGridView, "view", made[k])
                return made[k]
            }
        }
        return ""
    }

    // nextProfile: the login profile the login dialog shows next (empty: none).
    function logoutFromTopPanel(nextProfile) {
        const next = nextProfile !== undefined && nextProfile !== null ? String(nextProfile) : ""
        if (mainWin && mainWin.exportControl
                && ((dataService.checkHasUnsaveData() && !dataService.isGuard) || mainWin.exportControl.unfinishedTask > 0)) {
            mainWin.exitForLogout = true
            mainWin.logoutNextProfile = next
            mainWin.showExitConfirm()
            return
        }
        saveStatus()
        globalData.clientLog("[Connection] User logout profileGUID:" + dataService.loginProfileGUID + " "
                             + dataService.loginAddress)
        backToLoginDialog(0, next)
    }
    // A logout asked through the automation API goes the operator's way.
    Connections {
        target: dataService
        enabled: !main_root.isSubWindowFrame
        function onAutomationLogoutRequested(nextLoginProfileGUID) {
            globalData.clientLog("[Automation] logout requested, nextProfileGUID: " + nextLoginProfileGUID)
            main_root.logoutFromTopPanel(nextLoginProfileGUID)
        }
    }

    function saveStatus() {
        if (isSubWindowFrame)
            return
        if (activeType === "view")
            setting.lastMainViewID = activeId
        else if (activeType === "camera")
            setting.lastMainCameraID = activeId
    }
    function close() {
        activeTab = "main"
        if (!isSubWindowFrame)
            saveStatus()
        activedItem = centralGrid
    }
    function setActiveItem(item) { activedItem = item ? item : centralGrid }
    function backToLoginDialog(errorCode, nextProfile) {
        activeTab = "main"
        Qt.callLater(function() {
            systemInfoDialog.hideBox()
            if (mainWin && mainWin.logoutSubWindows)
                mainWin.logoutSubWindows("logout")
            globalData.showBgOverlay = true
            dataService.setRestoreJSON("")
            dataService.logout()
            showLoginDialog()
            if (nextProfile && loginLoader.item)
                loginLoader.item.preselectProfile(nextProfile)
        })
    }
    // The secondary screens' targets live in the display-assignment view's
    // screen list (by screen index).
    readonly property alias tvWallView: tvWallView
    readonly property var screenListModel: tvWallView.item ? tvWallView.item.screenListModel : null
    readonly property var wsServer: tvWallView.item ? tvWallView.item.wsServer : null
    function getTargetModel(index) {
        const m = screenListModel
        if (!m || index < 0 || index >= m.count)
            return null
        const e = m.get(index)
        return { targetType: e.targetType, targetID: e.targetID, eventTimestampInMs: e.eventTimestampInMs,
                 isFullScreen: e.isFullScreen }
    }
    function getTargetType(index) { const t = getTargetModel(index); return t ? t.targetType : "" }
    function clearSecondaryScreenTarget(index) {
        const m = screenListModel
        if (!m || index < 0 || index >= m.count)
            return
        m.setProperty(index, "targetType", "")
        m.setProperty(index, "targetID", "")
    }
    function handleSubWindowClosing(index, reason) {
        console.log("secondary window", index, "closing:", reason)
        if (reason === "manual" || reason === "tvwall_close") {
            clearSecondaryScreenTarget(index)
            if (tvWallView.item)
                tvWallView.item.saveSubwindows()
        }
    }
    // The secondary window on that screen, or null.
    function getActiveSubWindows(index) {
        for (let slot = 0; mainWin && typeof mainWin.secondaryWindow === "function" && slot < 8; ++slot) {
            const w = mainWin.secondaryWindow(slot)
            if (w && w.screenIndex === index)
                return w
        }
        return null
    }
    function doOpenSecondaryWindow(index, screen) {
        if (!isSubWindowFrame && mainWin && typeof mainWin.openSecondaryWindow === "function")
            return mainWin.openSecondaryWindow()
        return -1
    }
    // A secondary window's frame shows its screen entry again.
    function loadFromControl() {
        loadDefaultItem(mainWin && mainWin.screenTarget !== undefined ? mainWin.screenTarget : null)
    }
    // What a secondary window shows first: its screen target, or the first view.
    function loadDefaultItem(target) {
        const type = target ? target.targetType : ""
        if (type === "faceTab" || type === "eventTab" || type === "cameraTab") {
            openTab(type)
            return
        }
        activeType = type === "event" ? "event" : type
        activeId = target && target.targetID !== undefined ? String(target.targetID) : ""
        if (type !== "")
            showInGrid(dynamicGridView, activeType, activeId)
    }
    function toggleFullScreen() {
        if (topPanel.isWindowFullscreen)
            topPanel.leaveFullScreen()
        else
            topPanel.showWindowFullScreen()
    }
    // Full screen hides the panels; the grid takes the keyboard and locks its
    // cells; the idle cursor is blanked.
    function enterFullScreenMode() {
        sidePanelVisible = false
        timelinePanelVisible = false
        rightPanelVisible = false
        dynamicGridView.fullScreenMode = true
        dynamicGridView.selectLockMode(true)
        dynamicGridView.forceActiveFocus()
        cursorTimer.begin()
        if (mainWin && mainWin.showQuickStart && mainWin.waitShowQuickStart) {
            mainWin.waitShowQuickStart = false
            mainWin.showQuickStart()
        }
    }
    function leaveFullScreenMode() {
        cursorTimer.stop()
        globalData.restoreBlankCursor()
        dynamicGridView.fullScreenMode = false
        const view = dynamicGridView.activeViewId !== "" ? dataService.getViewById(dynamicGridView.activeViewId) : null
        dynamicGridView.selectLockMode(view ? view.locked === true : false)
        sidePanelVisible = true
        timelinePanelVisible = true
    }
    // Restore text: "sequ" is written as "1" or "0" so that the first-view
    // choice after a restart brings a running tour back.
    function restoreText(type, id, sequential) {
        return '"type":"%1","id":"%2","sequ":"%3"'.arg(type).arg(id).arg(sequential ? "1" : "0")
    }

    // Full-screen cursor: blank after 3 s without movement. A Timer runs on
    // the animation clock, which the scene graph may move on by whole frames
    // ahead of real time (frames drawn faster than the screen's refresh, as on
    // a virtual display); so the timer only paces the polling and the idle
    // time is read off the wall clock. A clock set back starts the count anew.
    Timer {
        id: cursorTimer
        property point lastPos
        property real movedAt: 0
        readonly property int blankAfterMs: 3000
        interval: 500
        repeat: true
        function begin() {
            lastPos = globalData.globalMousePos()
            movedAt = Date.now()
            restart()
        }
        onTriggered: {
            const p = globalData.globalMousePos()
            const now = Date.now()
            if (p.x !== lastPos.x || p.y !== lastPos.y) {
                lastPos = p
                movedAt = now
                globalData.restoreBlankCursor()
            } else if (now < movedAt) {
                movedAt = now
            } else if (now - movedAt >= blankAfterMs) {
                globalData.setBlankCursor()
            }
        }
    }

    Connections {
        target: globalData
        function onSystemSuspend() {
            globalData.clientLog("[General] System suspend")
            main_root.activedItem = centralGrid
        }
        function onSystemResume() {
            globalData.clientLog("[General] System resume from suspend")
            if (!dataService.isLoggedIn) {
                globalData.clientLog("[General] System resume from suspend (not logged in, skip reconnect)")
                return
            }
            if (main_root.isSubWindowFrame)
                return
            if (main_root.resumeReconnecting) {
                globalData.clientLog("[Connection] Resume reconnect already in progress, skipped")
                return
            }
            main_root.resumeReconnecting = true
            resumeTimer.start()
            dataService.sid = ""
            dataService.reconnect()
        }
    }
    Timer {
        id: resumeTimer
        interval: 30000
        onTriggered: {
            main_root.resumeReconnecting = false
            globalData.clientLog("[Connection] Resume reconnect failed (timeout), returning to login")
            main_root.backToLoginDialog(0, "")
        }
    }
    Connections {
        target: dataService
        // After a login: once the quick data is in, the frame sets up and
        // shows the first content as soon as the views are known too.
        function onQuickDataReadyChanged() {
            if (dataService.quickDataReady && dataService.isLoggedIn && !main_root.isSubWindowFrame)
                main_root.init()
        }
        function onViewDataReadyChanged() {
            if (dataService.viewDataReady && dataService.quickDataReady && !main_root.isSubWindowFrame)
                Qt.callLater(main_root.initViewOnce)
        }
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn)
                ++main_root.loginGeneration
            else if (backdropSnapshot.source.toString() === "")
                Qt.callLater(main_root.takeBackdropSnapshot)
            if (dataService.isLoggedIn && main_root.resumeReconnecting) {
                main_root.resumeReconnecting = false
                resumeTimer.stop()
            }
        }
    }

    // ---- event quick filters ----
    // The event lists' quick filters ({filterName, filterID, items}): the
    // fixed ones, the login profile's own, then "Add Quick Filter".
    property var mainFrameQuickFilterListModel: QuickFilter.filterList([], 10)
    signal mainFrameQuickListUpdated()
    function updateQuickFilterList() {
        const profile = dataService.loginProfileGUID !== undefined ? dataService.loginProfileGUID : ""
        const stored = dataService.isLoggedIn === true && profile !== "" ? globalData.getEventQuickFilters(profile) : []
        mainFrameQuickFilterListModel = QuickFilter.filterList(stored || [], 10)
        mainFrameQuickListUpdated()
    }
    // Opens the quick filter editor on `filter`; none (or the "Add Quick
    // Filter" row) edits a new filter named by the time it was made.
    function openQuickFilterEditor(filter) {
        let f = filter
        if (!f || f.filterID === undefined || f.filterID === "" || f.filterID === "addNewQuickFilter")
            f = { filterID: String(Date.now()), filterName: "", items: {} }
        quickFilterEditLoader.active = true
        quickFilterEditLoader.item.openWith(QuickFilter.copyOf(f), mainFrameQuickFilterListModel.filter(function(r) {
            return r.filterID !== "addNewQuickFilter" }))
    }
    Loader {
        id: quickFilterEditLoader
        objectName: "quickFilterEditLoader"
        active: false
        source: "qrc:/dialog/quickFilterEditDialog.qml"
    }
    Connections {
        target: quickFilterEditLoader.item
        function onFilterListChanged() { main_root.updateQuickFilterList() }
    }
    Connections {
        target: dataService
        function onQuickDataReadyChanged() {
            if (!main_root.isSubWindowFrame)
                main_root.updateQuickFilterList()
        }
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn)
                return
            quickFilterEditLoader.active = false
            main_root.updateQuickFilterList()
        }
    }

    // ---- event notification settings ----
    // Made at the first login; every login puts the profile's settings into
    // force. The event lists ask it for the setting of each event.
    function openEventSettings() {
        if (dataService.isLoggedIn !== true)
            return
        if (!eventSettingLoader.active)
            initEventRules()
        eventSettingLoader.item.openDialog()
    }
    // The login profile's event notification rules put into force (made at
    // the first login).
    function initEventRules() {
        eventSettingLoader.active = true
        if (eventSettingLoader.item)
            eventSettingLoader.item.initRules()
    }
    function getRuleForEvent(id, channelID) {
        return eventSettingLoader.item ? eventSettingLoader.item.getRuleForEvent(id, channelID)
                                       : { display: true, sound: "alert_1", alertView: false }
    }
    Loader {
        id: eventSettingLoader
        objectName: "eventSettingLoader"
        active: false
        source: "qrc:/dialog/EventSettingDialog.qml"
        onLoaded: item.topLevelWindow = main_root.Window.window
    }
    Connections {
        target: dataService
        function onQuickDataReadyChanged() {
            if (!dataService.quickDataReady || dataService.isLoggedIn !== true || main_root.isSubWindowFrame)
                return
            main_root.initEventRules()
        }
        function onIsLoggedInChanged() {
            if (!dataService.isLoggedIn && eventSettingLoader.item)
                eventSettingLoader.item.discard()
        }
    }
}
