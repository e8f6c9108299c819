import QtQuick
import QtQuick.Window
import com.zolt.dynamicgridview 1.0
import "component"
import "layout.js" as Layout

// The display-assignment view: the machine's screens drawn to scale, each
// taking a camera, e-map, view, event or layout by drop. Screens of the main
// window's adapter show their assignment in a secondary window of this
// process; screens of another adapter are served by a secondary client
// process, started here and steered over the display link. The assignments
// are kept per login profile.
MouseArea {
    id: root
    objectName: "multiScreenEditView"
    hoverEnabled: true

    // The host frame (answers getActiveSubWindows(index), activeType,
    // activeId, isFullScreen) and its window (hasSubWin, screenMoved).
    property var mainFrame: null
    property var mainWin: mainFrame && mainFrame.mainWin ? mainFrame.mainWin : null
    // An item to project: the view becomes the "Choose output window" picker.
    property Item projectionItem: null
    // The screen the secondary process serves, -1 when none.
    property int subwinIndex: -1
    property int primaryWindowIdx: 0
    property real bgOpacity: 0
    // This process is the secondary one (started for another adapter).
    property bool secondaryProcess: globalData.preferScreen >= 0
    property int linkPort: 51263
    property rect totalArea: Qt.rect(0, 0, 0, 0)
    readonly property real ratio: totalArea.width <= 0 || totalArea.height <= 0 ? 1.0
        : Math.min((width - 40) / totalArea.width, (height - 100) / totalArea.height)
    readonly property alias wsServer: link
    readonly property alias screenListModel: screenModel
    readonly property alias tiles: tileRepeater

    signal openSecondaryWindow(int index, Item screen)

    Behavior on bgOpacity { NumberAnimation { duration: 300 } }
    onVisibleChanged: bgOpacity = visible ? 1 : 0

    // Whether the named screen is driven by another adapter than this view's
    // screen.
    function screenOnOtherAdapter(screenName, ownScreenName) {
        return globalData.isScreenOnDifferentGpu(screenName, ownScreenName)
    }
    function ownScreenName() {
        const w = root.Window.window
        return w && w.screen ? w.screen.name : ""
    }

    ZoltMultiScreenLink {
        id: link
        serverMode: !root.secondaryProcess
        port: root.linkPort
        secret: dataService.screenLinkSecret
        debug: globalData.enableDebug
        onRecordReceived: function(index, type, id, fullScreen) {
            if (root.secondaryProcess)
                root.applyFromMain(index, type, id)
            else
                root.applyFromSecondary(index, type, id, fullScreen)
        }
    }
    Component.onCompleted: {
        syncScreens(Qt.application.screens)
        link.start()
    }

    ListModel { id: screenModel }

    // --- screens --------------------------------------------------------

    function screenRect(s) {
        if (!s)
            return Qt.rect(0, 0, 0, 0)
        const dpr = Qt.platform.os === "windows" ? s.devicePixelRatio : 1
        return Qt.rect(s.virtualX, s.virtualY, s.width * dpr, s.height * dpr)
    }
    // Entries follow the screen list: a removed screen's window is asked to
    // close first, an added screen comes without a target.
    function syncScreens(screens) {
        if (screens.length === screenModel.count) {
            for (let i = 0; i < screens.length; ++i)
                screenModel.setProperty(i, "screenInfo", screens[i])
            return
        }
        const names = []
        for (let i = 0; i < screens.length; ++i)
            names.push(screens[i].name)
        for (let i = screenModel.count - 1; i >= 0; --i) {
            if (names.indexOf(screenModel.get(i).screenName) >= 0)
                continue
            const tile = tileRepeater.itemAt(i)
            if (tile && tile.controlledWindow && tile.controlledWindow !== root.mainWin)
                closeWindow(tile.controlledWindow, "screen_removed")
            screenModel.remove(i)
        }
        for (let i = 0; i < screens.length; ++i) {
            let found = -1
            for (let j = 0; j < screenModel.count; ++j)
                if (screenModel.get(j).screenName === screens[i].name)
                    found = j
            if (found < 0)
                screenModel.insert(Math.min(i, screenModel.count), {
                    screenInfo: screens[i], screenName: screens[i].name, targetType: "", targetID: "",
                    eventTimestampInMs: 0, isFullScreen: false, isPrimary: false
                })
            else if (found !== i)
                screenModel.move(found, i, 1)
            screenModel.setProperty(i, "screenInfo", screens[i])
        }
        loadScreenConfig()
    }
    Connections {
        target: Qt.application
        function onScreensChanged() { root.syncScreens(Qt.application.screens) }
    }

    // Geometry of every tile, the bounding area, and the primary tile: the
    // one marked, else the screen holding the main window, which shows the
    // main window's active item.
    function loadScreenConfig() {
        let right = 0, bottom = 0
        for (let i = 0; i < screenModel.count; ++i) {
            const g = screenRect(screenModel.get(i).screenInfo)
            right = Math.max(right, g.x + g.width)
            bottom = Math.max(bottom, g.y + g.height)
        }
        totalArea = Qt.rect(0, 0, right, bottom)
        let primary = -1
        for (let i = 0; i < tileRepeater.count; ++i)
            if (tileRepeater.itemAt(i) && tileRepeater.itemAt(i).isPrimary)
                primary = i
        if (primary < 0 && mainWin)
            primary = globalData.getCurrentScreenIndex(Qt.rect(mainWin.x, mainWin.y, mainWin.width, mainWin.height))
        if (primary < 0 || primary >= screenModel.count)
            return
        primaryWindowIdx = primary
        const tile = tileRepeater.itemAt(primary)
        if (tile)
            tile.controlledWindow = mainWin
        if (mainFrame && !secondaryProcess) {
            screenModel.setProperty(primary, "targetType", mainFrame.activeType || "")
            screenModel.setProperty(primary, "targetID", String(mainFrame.activeId || ""))
            screenModel.setProperty(primary, "isFullScreen", mainFrame.isFullScreen === true)
        }
    }

    // --- targets ----------------------------------------------------------

    function setTarget(index, type, id, eventTimeMs) {
        screenModel.setProperty(index, "targetType", type)
        screenModel.setProperty(index, "targetID", String(id))
        screenModel.setProperty(index, "eventTimestampInMs", eventTimeMs || 0)
    }
    function clearTarget(index) { setTarget(index, "", "", 0) }
    function targetOf(index) {
        const e = screenModel.get(index)
        return { targetType: e.targetType, targetID: e.targetID, eventTimestampInMs: e.eventTimestampInMs }
    }
    function targetList() {
        const out = []
        for (let i = 0; i < screenModel.count; ++i)
            out.push({ targetType: screenModel.get(i).targetType, targetID: screenModel.get(i).targetID })
        return out
    }
    function startSecondaryProcess(index) {
        subwinIndex = index
        dataService.createSubwinProcess(index)
        if (mainWin)
            mainWin.hasSubWin = true
    }
    function activeSubWindow(index) {
        return mainFrame && typeof mainFrame.getActiveSubWindows === "function" ? mainFrame.getActiveSubWindows(index) : null
    }
    // The window shows its screen's target again.
    function reloadWindow(win, index) {
        const target = targetOf(index)
        if (win.screenTarget !== undefined)
            win.screenTarget = target
        const f = win.frame
        if (f && typeof f.loadFromControl === "function")
            f.loadFromControl()
        else if (f && typeof f.loadDefaultItem === "function")
            f.loadDefaultItem(target)
    }
    function closeWindow(win, reason) {
        if (typeof win.requestClose === "function")
            win.requestClose(reason)
        else
            win.close()
    }
    function toggleWindowFullScreen(win) {
        if (win.visibility === Window.FullScreen)
            win.showNormal()
        else
            win.showFullScreen()
    }
    // Shows the screen's target: a screen of another adapter through the
    // secondary process (started when none is connected, the assignment then
    // waiting for it), one of this adapter in its window or a new one.
    function showTarget(index) {
        const tile = tileRepeater.itemAt(index)
        const e = screenModel.get(index)
        if (tile.isDifferentGPU) {
            const record = link.assignmentRecord(index, e.targetType, e.targetID, true)
            if (!link.connected) {
                link.pendingMessage = record
                startSecondaryProcess(index)
            } else {
                link.sendIfConnected(record)
            }
        } else if (tile.controlledWindow) {
            reloadWindow(tile.controlledWindow, index)
        } else {
            root.openSecondaryWindow(index, tile)
        }
    }
    function dropOnTile(index, source, keys) {
        const tile = tileRepeater.itemAt(index)
        if (!tile || !source)
            return false
        if (!tile.controlledWindow)
            tile.controlledWindow = activeSubWindow(index)
        if (keys.indexOf("emap") >= 0 || keys.indexOf("emapTree") >= 0)
            setTarget(index, "emap", source.emapId, 0)
        else if (keys.indexOf("channel") >= 0 && source.dragItems && source.dragItems.length > 0)
            setTarget(index, "camera", source.dragItems[0].channelID, 0)
        else if (keys.indexOf("view") >= 0)
            setTarget(index, "view", source.viewID, 0)
        else if (keys.indexOf("event") >= 0)
            setTarget(index, "event", source.channelID, source.eventTime.getTime() - 5000)
        else
            return false
        showTarget(index)
        saveSubwindows(false)
        return true
    }
    // Choosing an output window for the projected item.
    function projectOnTile(index) {
        const tile = tileRepeater.itemAt(index)
        if (!tile || !projectionItem || tile.targetType === "")
            return false
        const item = projectionItem
        if (item.channelID !== undefined && item.channelID !== "")
            setTarget(index, "camera", item.channelID, 0)
        else
            setTarget(index, "emap", item.emapId, 0)
        if (tile.isDifferentGPU) {
            link.sendIfConnected(link.assignmentRecord(index, tile.targetType, tile.targetID, true))
        } else if (tile.controlledWindow) {
            const grid = tile.controlledWindow.frame ? tile.controlledWindow.frame.dynamicGridView : null
            if (globalData.enableDebug && grid && item.surface !== undefined)
                grid.projectionSource = item.surface
            reloadWindow(tile.controlledWindow, index)
        }
        saveSubwindows(false)
        root.visible = false
        return true
    }
    function closeTile(index) {
        const tile = tileRepeater.itemAt(index)
        if (!tile)
            return
        if (tile.isDifferentGPU) {
            if (link.sendIfConnected(link.closeRecord(index)))
                clearTarget(index)
            return
        }
        if (tile.controlledWindow && tile.controlledWindow !== mainWin) {
            const win = tile.controlledWindow
            if (Qt.platform.os === "osx") {
                const g = globalData.getScreenGeometry(primaryWindowIdx, false)
                win.showNormal()
                win.hide()
                win.x = g.x; win.y = g.y
            }
            closeWindow(win, "tvwall_close")
        }
        clearTarget(index)
        saveSubwindows(false)
    }
    function toggleTileFullScreen(index) {
        const tile = tileRepeater.itemAt(index)
        if (!tile)
            return
        if (tile.isDifferentGPU)
            link.sendIfConnected(link.fullScreenRecord(index))
        else if (tile.controlledWindow)
            toggleWindowFullScreen(tile.controlledWindow)
    }

    // --- saved assignments ----------------------------------------------

    function saveSubwindows(closeProcess) {
        if (secondaryProcess)
            return
        const key = dataService.loginProfileGUID
        const text = link.savedAssignments(targetList(), primaryWindowIdx, subwinIndex, closeProcess === true)
        setting.saveSubWindows(key, text)
        console.log("save screens:", key, text)
    }
    function loadSubwindows() {
        const records = link.parseSavedAssignments(setting.loadSubWindows(dataService.loginProfileGUID))
        if (records.length === 0)
            return
        let pending = ""
        link.pendingMessage = ""
        for (let r = 0; r < records.length; ++r) {
            const rec = records[r]
            const index = rec.index
            if (index < 0 || index >= screenModel.count || index === primaryWindowIdx)
                continue
            const tile = tileRepeater.itemAt(index)
            if (rec.subwin) {
                setTarget(index, rec.type, rec.id, 0)
                startSecondaryProcess(index)
                pending += link.assignmentRecord(index, rec.type, rec.id, true)
            } else if (tile.isDifferentGPU && rec.id !== "") {
                setTarget(index, rec.type, rec.id, 0)
                pending += link.assignmentRecord(index, rec.type, rec.id, true)
            } else if (rec.id !== "") {
                setTarget(index, rec.type, rec.id, 0)
                root.openSecondaryWindow(index, tile)
            }
        }
        if (pending !== "")
            link.sendOrHold(pending)
    }

    // --- the two processes ------------------------------------------------

    // Secondary process: tells the main process what its windows show.
    function syncStateBetweenProcess() {
        if (!secondaryProcess || !link.connected)
            return
        let text = ""
        if (mainFrame)
            text += link.assignmentRecord(primaryWindowIdx, mainFrame.activeType || "", String(mainFrame.activeId || ""),
                                          mainFrame.isFullScreen === true)
        for (let slot = 0; mainWin && typeof mainWin.secondaryWindow === "function" && slot < 8; ++slot) {
            const w = mainWin.secondaryWindow(slot)
            if (!w || slot >= screenModel.count)
                continue
            const e = screenModel.get(slot)
            text += link.assignmentRecord(slot, e.targetType, e.targetID, w.visibility === Window.FullScreen)
        }
        if (text !== "")
            link.sendIfConnected(text)
    }
    function applyFromSecondary(index, type, id, fullScreen) {
        if (index < 0 || index >= screenModel.count)
            return
        screenModel.setProperty(index, "targetType", type)
        screenModel.setProperty(index, "targetID", id)
        screenModel.setProperty(index, "isFullScreen", fullScreen)
    }
    function applyFromMain(index, type, id) {
        if (index < 0 || index >= screenModel.count)
            return
        const tile = tileRepeater.itemAt(index)
        if (type === "fullscreen") {
            if (tile.controlledWindow)
                toggleWindowFullScreen(tile.controlledWindow)
        } else if (type === "") {
            if (tile.controlledWindow)
                closeWindow(tile.controlledWindow, "tvwall_close")
            clearTarget(index)
        } else {
            setTarget(index, type, id, 0)
            if (tile.controlledWindow)
                reloadWindow(tile.controlledWindow, index)
            else
                root.openSecondaryWindow(index, tile)
        }
    }
    Connections {
        target: dataService
        function onSubwinClosed() {
            root.subwinIndex = -1
            for (let i = 0; i < tileRepeater.count; ++i)
                if (tileRepeater.itemAt(i).isDifferentGPU)
                    root.clearTarget(i)
        }
    }
    // The main window moved from screen oldIdx to newIdx: the window on the
    // new screen goes to the old one, and the two screens swap targets.
    function onMainWindowMoved(oldIdx, newIdx) {
        if (oldIdx === newIdx || oldIdx < 0 || newIdx < 0 || oldIdx >= screenModel.count || newIdx >= screenModel.count)
            return
        const oldTile = tileRepeater.itemAt(oldIdx)
        const newTile = tileRepeater.itemAt(newIdx)
        let moving = newTile.controlledWindow ? newTile.controlledWindow : activeSubWindow(newIdx)
        if (moving && moving !== mainWin) {
            const g = globalData.getScreenGeometry(oldIdx, false)
            moving.x = g.x; moving.y = g.y; moving.width = g.width; moving.height = g.height
            if (moving.screenIndex !== undefined)
                moving.screenIndex = oldIdx
            oldTile.controlledWindow = moving
        } else {
            oldTile.controlledWindow = null
        }
        newTile.controlledWindow = mainWin
        const a = screenModel.get(oldIdx), b = screenModel.get(newIdx)
        const saved = { t: a.targetType, i: a.targetID, e: a.eventTimestampInMs, f: a.isFullScreen }
        screenModel.setProperty(oldIdx, "targetType", b.targetType)
        screenModel.setProperty(oldIdx, "targetID", b.targetID)
        screenModel.setProperty(oldIdx, "eventTimestampInMs", b.eventTimestampInMs)
        screenModel.setProperty(oldIdx, "isFullScreen", b.isFullScreen)
        screenModel.setProperty(newIdx, "targetType", saved.t)
        screenModel.setProperty(newIdx, "targetID", saved.i)
        screenModel.setProperty(newIdx, "eventTimestampInMs", saved.e)
        screenModel.setProperty(newIdx, "isFullScreen", saved.f)
        primaryWindowIdx = newIdx
    }
    Connections {
        target: root.mainWin
        ignoreUnknownSignals: true
        function onScreenMoved(oldIndex, newIndex) { root.onMainWindowMoved(oldIndex, newIndex) }
    }

    // --- tile content -----------------------------------------------------

    function targetName(type, id) {
        if (id === "" || type === "")
            return ""
        if (type === "view") {
            const v = dataService.getViewById(id)
            return v ? v.viewName : ""
        }
        if (type === "camera" || type === "event") {
            const c = dataService.getChannel(id)
            return c ? c.channelName : ""
        }
        if (type === "emap") {
            const e = dataService.getEMapById(id)
            return e ? e.name : ""
        }
        if (type === "layout")
            return Layout.getName(Number(String(id).split("_")[0]))
        return ""
    }
    function targetIcon(type, id) {
        if (type === "view")
            return "qrc:/images/ic_eye_views.svg"
        if (type === "emap") {
            const e = dataService.getEMapById(id)
            return e && e.mapType === 1 ? "qrc:/images/ic_map_osm.svg" : "qrc:/images/ic_map.svg"
        }
        if (type === "camera" || type === "event") {
            const c = dataService.getChannel(id)
            const t = c ? c.cameraType : 0
            return t === 1 ? "qrc:/images/ic_PTZ_camera.svg"
                 : t === 2 ? "qrc:/images/ic_fisheye_camera.svg" : "qrc:/images/ic_security_camera.svg"
        }
        if (type === "layout") {
            const src = Layout.getSource(Number(String(id).split("_")[0]))
            return src !== "" ? "qrc:/images/" + src : ""
        }
        return ""
    }
    function nameLine(type, id) {
        if (type === "")
            return "(" + qsTr("Unused") + ")"
        const name = targetName(type, id)
        return type === "layout" ? name + " - " + String(id).split("_")[0] : name
    }

    // --- the picture --------------------------------------------------------

    Rectangle {
        anchors.fill: parent
        color: "#262a2f"
        opacity: root.bgOpacity
    }
    Column {
        id: header
        x: 20; y: 12
        width: root.width - 40
        spacing: 4
        ZoltText {
            objectName: "multiScreenTitle"
            text: root.projectionItem ? qsTr("Choose output window")
                                      : qsTr("Assign cameras, e-maps, or views to multiple displays")
            color: "white"
            font.pixelSize: 18
        }
        ZoltText {
            objectName: "multiScreenHint"
            visible: !root.projectionItem
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("%1 supports showing surveillance images on up to 8 displays for better monitoring coverage. You can assign cameras, e-maps, or views to different displays.").arg(Qt.application.name)
            color: "#b0b8c0"
        }
    }
    Row {
        anchors { right: parent.right; top: parent.top; margins: 10 }
        spacing: 8
        TransparentTextButton {
            objectName: "multiScreenIdentify"
            text: qsTr("Identify")
            onClicked: root.identify()
        }
        TransparentButton {
            objectName: "multiScreenClose"
            width: 28; height: 28
            tooltip: qsTr("Close")
            iconSource: "qrc:/images/ic_close.svg"
            onClicked: root.visible = false
        }
    }
    function identify() {
        globalData.showScreenIdentify = !globalData.showScreenIdentify
        if (globalData.showScreenIdentify)
            identifyTimer.restart()
    }
    Timer { id: identifyTimer; interval: 3000; onTriggered: globalData.showScreenIdentify = false }

    Item {
        id: area
        x: (root.width - root.totalArea.width * root.ratio) / 2
        y: 80 + (root.height - 100 - root.totalArea.height * root.ratio) / 2
        width: root.totalArea.width * root.ratio
        height: root.totalArea.height * root.ratio

        Repeater {
            id: tileRepeater
            model: screenModel
            delegate: Rectangle {
                id: tile
                objectName: "screenTile_" + index
                required property int index
                required property var screenInfo
                required property string targetType
                required property string targetID
                required property real eventTimestampInMs
                required property bool isFullScreen
                readonly property rect screenGeometry: root.screenRect(screenInfo)
                readonly property bool isDifferentGPU: screenInfo ? root.screenOnOtherAdapter(screenInfo.name, root.ownScreenName()) : false
                readonly property bool isPrimary: !!screenInfo && !!root.mainWin && !!root.mainWin.screen
                                                  && screenInfo.virtualX === root.mainWin.screen.virtualX
                                                  && screenInfo.virtualY === root.mainWin.screen.virtualY
                readonly property string targetName: root.targetName(targetType, targetID)
                readonly property int screenIndex: index
                property var controlledWindow: null
                readonly property bool hasTarget: targetType !== ""
                readonly property bool tinted: drop.containsDrag || (root.projectionItem !== null && hoverArea.containsMouse)

                // Linux's "clone" mode shows every screen's picture on all.
                visible: !(Qt.platform.os === "linux" && setting.secondaryMonitorMode === "clone" && index > 0)
                x: screenGeometry.x * root.ratio + 2
                y: screenGeometry.y * root.ratio + 2
                width: Math.max(0, screenGeometry.width * root.ratio - 4)
                height: Math.max(0, screenGeometry.height * root.ratio - 4)
                color: isPrimary ? "#7f454b52" : isDifferentGPU ? "#7f3b3d42" : hasTarget ? "#7f454b52" : "#7f33393f"
                border.color: "#5c656e"
                Rectangle {
                    anchors.fill: parent
                    color: "#6ba7ee"
                    opacity: 0.4
                    visible: tile.tinted
                }
                Image {
                    anchors.centerIn: parent
                    width: 64; height: 48
                    source: "qrc:/images/ic_tvwall_primarydisplay_pc.svg"
                    visible: tile.isPrimary && !root.secondaryProcess && !root.projectionItem
                }
                Column {
                    anchors { left: parent.left; top: parent.top; margins: 8 }
                    spacing: 2
                    ZoltText {
                        objectName: "screenNumber"
                        text: String(tile.index + 1)
                        font.pixelSize: 22
                        color: tile.hasTarget ? "#00d7eb" : "#737d8c"
                    }
                    ZoltText {
                        objectName: "screenResolution"
                        text: tile.screenGeometry.width + "x" + tile.screenGeometry.height
                        color: "#b0b8c0"
                    }
                    ZoltText {
                        visible: Qt.platform.os === "windows"
                        text: visible && tile.screenInfo ? globalData.getHwDeviceName(tile.screenInfo.name) : ""
                        color: "#b0b8c0"
                    }
                }
                Row {
                    anchors { left: parent.left; bottom: parent.bottom; margins: 8 }
                    spacing: 6
                    Image {
                        width: 18; height: 18
                        source: root.targetIcon(tile.targetType, tile.targetID)
                        visible: source != ""
                    }
                    ZoltText {
                        objectName: "screenTargetName"
                        text: root.nameLine(tile.targetType, tile.targetID)
                        color: "white"
                        elide: Text.ElideRight
                        width: Math.max(0, tile.width - 60)
                    }
                }
                Column {
                    anchors.centerIn: parent
                    visible: hoverArea.containsMouse && !tile.isPrimary && !root.projectionItem
                    spacing: 4
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 40; height: 40
                        source: "qrc:/images/ic_tvwall_cell_empty.svg"
                    }
                    ZoltText { text: qsTr("Drag and drop an item here."); color: "white" }
                }
                MouseArea {
                    id: hoverArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: if (root.projectionItem) root.projectOnTile(tile.index)
                }
                Row {
                    anchors { right: parent.right; top: parent.top; margins: 4 }
                    visible: !tile.isPrimary && tile.hasTarget && !root.projectionItem
                    spacing: 2
                    TransparentButton {
                        objectName: "screenFullScreen_" + tile.index
                        width: 24; height: 24
                        tooltip: qsTr("Full-screen")
                        iconSource: "qrc:/images/ic_fullscreen.svg"
                        onClicked: root.toggleTileFullScreen(tile.index)
                    }
                    TransparentButton {
                        objectName: "screenClose_" + tile.index
                        width: 24; height: 24
                        tooltip: qsTr("Close")
                        iconSource: "qrc:/images/ic_close.svg"
                        onClicked: root.closeTile(tile.index)
                    }
                }
                DropArea {
                    id: drop
                    objectName: "screenDrop_" + tile.index
                    anchors.fill: parent
                    keys: ["channel", "emap", "view", "event", "emapTree"]
                    enabled: !root.projectionItem
                    onDropped: function(ev) {
                        if (root.dropOnTile(tile.index, ev.source, ev.keys))
                            ev.accept()
                    }
                }
            }
        }
    }
}
