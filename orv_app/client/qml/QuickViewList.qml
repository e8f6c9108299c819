import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "component"
import "dialog"
import "layout.js" as Layouts
import "cameralist.js" as Rules

// The sequential list: a tour that shows one entry after the other on the
// grid. In "viewMode" it runs over the sequential view list of the data
// service and covers the view panel; in "cameraMode" ("Group View") it cuts
// the cameras the operator may watch into pages of one default layout and
// covers the camera panel. The grid does the loading: the list only emits
// loadSequentialView / loadSequentialLayout.
Rectangle {
    id: root
    objectName: "main_quickViewList"
    color: "#2b3035"
    implicitWidth: 260
    implicitHeight: 250

    property string mode: "cameraMode"
    property int layoutType: 7
    property int currentViewIndex: 0
    property string currentViewID: ""
    property bool sequentialModeRunning: false
    property bool pauseMode: false
    property string lastLoadedPageKey: ""
    property bool autoPausedByCellFocus: false
    readonly property bool isNelvo: globalData.isNelvo() === true || globalData.enableDebug === true
    // Time spent on the current entry, in milliseconds.
    property int elapsed: 0
    readonly property int interval: Math.max(1000, setting.sequentialInterval)
    // Set by the owner: the grid's enlarged (exclusive) cell, and in camera
    // mode the camera panel's filter text and selected server alias.
    property string enlargedCellID: ""
    property string filterText: ""
    property string selectedServer: ""
    readonly property bool viewManagementRight: dataService.isLoggedIn === true && !!dataService.accessright
                                                && dataService.accessright.viewManagementRight === true
    readonly property bool multiServer: dataService.isFederate === true
                                        || (!!dataService.localMultiServerControl
                                            && dataService.localMultiServerControl.isLocalMultiServer === true)
    // Camera mode: the pages, each {layoutType, page, channelList}.
    property var pages: []
    property var shownCameras: []
    readonly property int rowCount: rows.count
    readonly property bool showPlayButton: !(isNelvo && rows.count <= 1)

    signal loadSequentialView(string id, string nextid)
    signal loadSequentialLayout(int type, int page, var channels)
    signal saveSequentialLayoutView(int type, int page, var channels)
    signal closeQuickViewList()

    ListModel { id: rows }
    function rowsModel() { return rows }

    // A start that does not resume a pause switches at the first tick.
    function startSquential(s) {
        if (s && !pauseMode && !sequentialModeRunning)
            elapsed = interval - 1000
        pauseMode = !s
        sequentialModeRunning = s
    }
    function startRotation() { startSquential(true) }
    function stopRotation() {
        sequentialModeRunning = false
    }
    onSequentialModeRunningChanged: {
        if (sequentialModeRunning)
            tickTimer.restart()
        else
            tickTimer.stop()
    }

    Timer {
        id: tickTimer
        interval: 1000
        repeat: true
        triggeredOnStart: true
        onTriggered: root.mode === "viewMode" ? root.viewTick() : root.cameraTick()
    }
    function viewTick() {
        if (dataService.isLoggedIn !== true)
            return
        elapsed += 1000
        if (elapsed < interval)
            return
        var list = dataService.sequentialViewList
        if (list.length <= 1) {
            stopTooFew()
            return
        }
        var next = (currentViewIndex + 1) % list.length
        if (!dataService.getViewById(list[next])) {
            stopTooFew()
            return
        }
        elapsed = 0
        currentViewIndex = next
        currentViewID = list[next]
        var after = list[(next + 1) % list.length]
        root.loadSequentialView(list[next], dataService.getViewById(after) ? after : "")
    }
    function stopTooFew() {
        stopRotation()
        stoppedBox.showAtCenter()
    }
    function cameraTick() {
        elapsed += 1000
        if (elapsed >= interval && pages.length > 0) {
            loadPage((currentViewIndex + 1) % pages.length)
            elapsed = 0
        }
    }

    // ---- view mode ----
    function resetViewSequentialList() {
        rows.clear()
        dataService.verifySequentialViewList()
        var list = dataService.sequentialViewList
        if (list.length === 0) {
            stopRotation()
            openSequentialSettings()
            return
        }
        for (var i = 0; i < list.length; ++i) {
            var v = dataService.getViewById(list[i])
            if (v)
                rows.append({ viewName: v.viewName, viewID: list[i], viewIndex: i, page: -1 })
        }
    }
    function loadViewByIndex(i) {
        var list = dataService.sequentialViewList
        if (i < 0 || i >= list.length || !dataService.getViewById(list[i]))
            return
        currentViewIndex = i
        currentViewID = list[i]
        root.loadSequentialView(list[i], "")
    }
    function openSequentialSettings() {
        sequentialSettings.isSequentailOn = sequentialModeRunning
        sequentialSettings.showAtCenter()
    }

    // ---- camera mode ----
    function cameraContext() {
        return { multiServer: multiServer, sortOrder: Number(setting.cameraSortOrder), removedOnBottom: true }
    }
    function cameraShown(ch) {
        if (!ch)
            return false
        var rights = dataService.accessright
        if (rights) {
            var right = rights.getArdunChannelRight(ch.channelID)
            if (!right || right.videoRight !== true)
                return false
        }
        if (ch.isRemoved === true && setting.displayRemovedChannel !== true)
            return false
        if (selectedServer !== "" && ch.serverAliasName !== selectedServer)
            return false
        var text = filterText.toLowerCase()
        if (text === "")
            return true
        return String(ch.channelName).toLowerCase().indexOf(text) >= 0
                || (multiServer && String(ch.serverAliasName).toLowerCase().indexOf(text) >= 0)
    }
    // Re-examines every camera: the shown ones in order, each placed by
    // bisection.
    function reexamineCameras() {
        var m = dataService.cameraModel
        var ctx = cameraContext()
        var sorted = []
        for (var i = 0; m && i < m.rowCount(); ++i) {
            var ch = m.data(i)
            if (cameraShown(ch))
                sorted.splice(Rules.insertionPoint(sorted, ch, ctx), 0, ch)
        }
        shownCameras = sorted
        rebuildPages()
    }
    function pageKey(p) {
        return p.layoutType + "|" + p.page + "|" + p.channelList.join(",")
    }
    function rebuildPages() {
        var size = Math.max(1, Layouts.getCellCount(Layouts.getIndexByType(layoutType)))
        var out = []
        for (var i = 0; i < shownCameras.length; i += size) {
            var ids = []
            for (var j = i; j < Math.min(i + size, shownCameras.length); ++j)
                ids.push(shownCameras[j].channelID)
            out.push({ layoutType: layoutType, page: out.length, channelList: ids })
        }
        pages = out
        if (mode !== "cameraMode")
            return
        rows.clear()
        for (var k = 0; k < out.length; ++k)
            rows.append({ viewName: qsTr("Group View") + " " + (k + 1), viewID: layoutType + "_" + k,
                          viewIndex: k, page: k })
        syncGrid()
    }
    function syncGrid() {
        if (!visible || mode !== "cameraMode" || pages.length === 0)
            return
        var page = Math.min(currentViewIndex, pages.length - 1)
        if (pageKey(pages[page]) === lastLoadedPageKey)
            return
        loadPage(page)
    }
    function loadPage(page) {
        if (page < 0 || page >= pages.length)
            return
        currentViewIndex = page
        lastLoadedPageKey = pageKey(pages[page])
        root.loadSequentialLayout(pages[page].layoutType, page, pages[page].channelList)
    }
    function chooseLayoutType() {
        var n = dataService.getActiveChannelCount()
        return n < 9 ? 7 : n <= 18 ? 19 : 22
    }
    onLayoutTypeChanged: {
        if (mode === "cameraMode" && layoutType !== -1) {
            currentViewIndex = 0
            rebuildPages()
        }
    }
    onFilterTextChanged: if (mode === "cameraMode" && visible) reexamineCameras()
    onSelectedServerChanged: if (mode === "cameraMode" && visible) reexamineCameras()
    // The layout and interval choices of the tour's settings.
    function chooseLayout(type) {
        if (type === layoutType)
            return
        currentViewIndex = 0
        elapsed = 0
        setting.sequentialLayoutType = type
        layoutType = type
        if (mode === "viewMode")
            resetViewSequentialList()
    }
    function chooseInterval(ms) {
        setting.sequentialInterval = ms
        elapsed = 0
    }

    // Camera mode's layout and interval popup: it opens below the settings
    // button, in the window's content, and closes 300 ms after the pointer
    // left the button unless the pointer is over it or its interval is
    // being edited.
    property alias layoutPopup: layoutPopup
    function openLayoutPopup() {
        layoutPopupCloser.stop()
        var content = layoutPopup.windowContent()
        if (settingsButton.Window.window)
            content = settingsButton.Window.window.contentItem
        if (content && layoutPopup.parent !== content)
            layoutPopup.parent = content
        var p = settingsButton.mapToItem(layoutPopup.parent, 0, settingsButton.height)
        layoutPopup.x = p.x
        layoutPopup.y = p.y
        layoutPopup.transformOrigin = Item.TopLeft
        layoutPopup.popup()
    }
    Timer {
        id: layoutPopupCloser
        objectName: "quickViewLayoutPopupCloser"
        interval: 300
        onTriggered: {
            if (settingsHover.hovered || layoutPopup.isHovered || layoutPopup.editingInterval)
                return
            layoutPopup.close()
        }
    }
    SequentialViewPopup {
        id: layoutPopup
        visible: false
        onLoadDefaultLayout: function(type) { root.chooseLayout(type) }
        onChagneSeqentialTimeInterval: function(interval) { root.chooseInterval(interval) }
        onHoverExited: layoutPopupCloser.restart()
    }
    onModeChanged: if (mode !== "cameraMode") layoutPopup.close()

    // ---- entering and leaving ----
    onVisibleChanged: {
        if (visible) {
            if (mode === "cameraMode") {
                lastLoadedPageKey = ""
                if (layoutType === -1)
                    layoutType = chooseLayoutType()
                reexamineCameras()
            } else {
                resetViewSequentialList()
                loadViewByIndex(currentViewIndex)
            }
            if (setting.sequentialIsPlaying === true && rows.count > (isNelvo ? 1 : 0))
                startRotation()
            Qt.callLater(scrollToPlaying)
        } else {
            pauseMode = false
            elapsed = 0
            autoPausedByCellFocus = false
            resumeQuestion.close()
            layoutPopup.close()
        }
    }
    function scrollToPlaying() {
        if (list.dragging || currentViewIndex < 0 || currentViewIndex >= rows.count)
            return
        list.positionViewAtIndex(currentViewIndex, ListView.Contain)
    }
    function logout() {
        stopRotation()
        pauseMode = false
        currentViewIndex = 0
        currentViewID = ""
        elapsed = 0
        autoPausedByCellFocus = false
        resumeQuestion.close()
        rows.clear()
    }
    Connections {
        target: dataService
        function onIsLoggedInChanged() { if (dataService.isLoggedIn !== true) root.logout() }
        function onCameraModelChanged() { if (root.mode === "cameraMode" && root.visible) root.reexamineCameras() }
        function onEmapModelChanged() { if (root.mode === "cameraMode" && root.visible) root.reexamineCameras() }
        function onSortCameraList() { if (root.mode === "cameraMode" && root.visible) root.reexamineCameras() }
    }
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onRemovedChannelRightChanged() { if (root.mode === "cameraMode" && root.visible) root.reexamineCameras() }
        function onAutonomyRightChanged() { if (root.mode === "cameraMode" && root.visible) root.reexamineCameras() }
        function onSomeChannelRightChanged() { if (root.mode === "cameraMode" && root.visible) root.reexamineCameras() }
    }

    // ---- auto-pause while a cell is enlarged ----
    onEnlargedCellIDChanged: {
        if (!visible)
            return
        if (enlargedCellID !== "" && sequentialModeRunning) {
            console.log("[QuickViewList] cell enlarged, auto-pausing rotation")
            autoPausedByCellFocus = true
            startSquential(false)
        } else if (enlargedCellID === "" && autoPausedByCellFocus) {
            autoPausedByCellFocus = false
            resumeQuestion.showAtCenter()
        }
    }

    // ---- title and toolbar ----
    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 32
        Text {
            objectName: "quickViewTitle"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: root.mode === "viewMode" ? qsTr("View")
                                           : dataService.isKeldrum === true ? qsTr("ORV Keldrum Channels") : qsTr("Camera")
            color: "white"
            font.pixelSize: 14 + setting.fontOffset
        }
    }
    Item {
        id: toolbar
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 30
        Text {
            objectName: "quickViewLabel"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: root.mode === "viewMode" ? qsTr("Sequential mode") : qsTr("Group View")
            color: "#aaaaaa"
            font.pixelSize: 12 + setting.fontOffset
        }
        Row {
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            spacing: 2
            ToolButton {
                id: playButton
                objectName: "quickViewPlayBtn"
                visible: root.showPlayButton
                text: root.sequentialModeRunning ? "\u275a\u275a" : "\u25b6"
                ToolTip.text: root.sequentialModeRunning ? qsTr("Pause") : qsTr("Play")
                ToolTip.visible: hovered
                onClicked: {
                    root.autoPausedByCellFocus = false
                    resumeQuestion.close()
                    if (root.sequentialModeRunning)
                        root.startSquential(false)
                    else
                        root.startRotation()
                    setting.sequentialIsPlaying = root.sequentialModeRunning
                }
            }
            ToolButton {
                id: settingsButton
                objectName: "quickViewSettingsBtn"
                text: "\u2699"
                ToolTip.text: qsTr("Settings")
                ToolTip.visible: hovered
                // Camera mode: the layout and interval popup, on hover or
                // click; view mode: its settings dialog.
                onClicked: root.mode === "viewMode" ? root.openSequentialSettings() : root.openLayoutPopup()
                // Hover counts whatever the style's hover effects.
                HoverHandler {
                    id: settingsHover
                    onHoveredChanged: {
                        if (root.mode !== "cameraMode")
                            return
                        if (hovered)
                            root.openLayoutPopup()
                        else
                            layoutPopupCloser.restart()
                    }
                }
            }
            ToolButton {
                objectName: "quickViewCloseBtn"
                text: "\u2715"
                ToolTip.text: qsTr("Close")
                ToolTip.visible: hovered
                onClicked: {
                    root.stopRotation()
                    root.pauseMode = false
                    root.closeQuickViewList()
                }
            }
        }
    }

    // ---- rows ----
    ListView {
        id: list
        objectName: "quickViewListView"
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom }
        clip: true
        interactive: true
        model: rows
        property var marked: ({})
        delegate: Rectangle {
            id: row
            readonly property bool playing: index === root.currentViewIndex
            readonly property bool marked: !!list.marked[model.viewID]
            objectName: "quickViewRow_" + model.viewID
            width: list.width
            height: 30
            color: playing ? "#0096ff" : marked ? "#50FFFFFF" : rowMouse.containsMouse ? "#4c555f" : "transparent"
            Image {
                id: icon
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16
                visible: root.mode === "viewMode"
                source: "images/ic_eye_views.svg"
            }
            Text {
                anchors { left: icon.right; leftMargin: 6; right: countdown.left; verticalCenter: parent.verticalCenter }
                text: model.viewName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 13 + setting.fontOffset
            }
            Text {
                id: countdown
                objectName: "countdown"
                anchors { right: saveButton.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                visible: row.playing && !(root.isNelvo && rows.count <= 1)
                         && (root.sequentialModeRunning || root.pauseMode)
                text: Math.max(0, Math.floor((root.interval - root.elapsed) / 1000)) + "s"
                color: "white"
                font.pixelSize: 12 + setting.fontOffset
            }
            Button {
                id: saveButton
                objectName: "quickViewSaveBtn"
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                width: visible ? implicitWidth : 0
                visible: root.mode === "cameraMode" && rowMouse.containsMouse
                enabled: root.viewManagementRight
                text: qsTr("Save")
                onClicked: {
                    var p = root.pages[model.page]
                    if (p)
                        root.saveSequentialLayoutView(p.layoutType, p.page, p.channelList)
                }
            }
            MouseArea {
                id: rowMouse
                anchors { fill: parent; rightMargin: saveButton.width + 4 }
                hoverEnabled: true
                onClicked: function(mouse) {
                    var m = (mouse.modifiers & Qt.ControlModifier) ? Object.assign({}, list.marked) : {}
                    if (m[model.viewID])
                        delete m[model.viewID]
                    else
                        m[model.viewID] = true
                    list.marked = m
                }
                onDoubleClicked: root.playRow(index)
            }
        }
    }
    // A double-clicked row plays at once and its countdown starts again.
    function playRow(i) {
        if (mode === "cameraMode") {
            loadPage(i)
        } else if (i >= 0 && i < rows.count) {
            var r = rows.get(i)
            currentViewIndex = r.viewIndex
            currentViewID = r.viewID
            root.loadSequentialView(r.viewID, "")
        }
        elapsed = 0
    }

    // ---- dialogs ----
    InfoDialog {
        id: stoppedBox
        objectName: "sequentialStoppedBox"
        title: qsTr("Sequential Mode Stopped")
        description: qsTr("%1 stopped sequential mode because it does not meet the minimum of 2 views.")
                     .arg(globalData.clientName)
    }
    ConfirmDialog {
        id: resumeQuestion
        objectName: "resumeRotationQuestion"
        isModalDialog: false
        title: qsTr("Resume Rotation")
        description: qsTr("Rotation was paused while a camera was enlarged. Resume rotation? The countdown will restart from %1 seconds.")
                     .arg(Math.round(root.interval / 1000))
        okBtnText: qsTr("Resume")
        cancelBtnText: qsTr("Stay Paused")
        // The countdown starts again from the full interval.
        onAccept: {
            root.elapsed = 0
            root.pauseMode = true
            root.startSquential(true)
        }
    }
    SequentialModeSettingsDialog {
        id: sequentialSettings
        onChagneSeqentialTimeInterval: function(ms) { root.chooseInterval(ms) }
        onStartSequential: {
            root.resetViewSequentialList()
            if (!root.sequentialModeRunning)
                root.startRotation()
        }
        onStopSequential: {
            root.resetViewSequentialList()
            if (root.sequentialModeRunning)
                root.startSquential(false)
        }
    }
}
