import QtQuick
import QtQuick.Window
import "qrc:/storagehealth.js" as StorageHealth
import "qrc:/layout.js" as Layout
import "qrc:/component"
import "qrc:/dialog"

// Top panel: application icon, active item name, clock, buttons and window controls.
Rectangle {
    id: root
    property bool isPrimaryWindow: true
    property var frame: null
    readonly property bool showButtons: width >= 1200
    readonly property bool showWindowControls: !globalData.isMacOS && globalData.supportMultiTask && !globalData.isKLX
    // In full screen the panel slides in while the mouse is over it.
    readonly property bool hovered: hover.hovered
    height: 40
    color: "#262b30"
    HoverHandler { id: hover }

    // Name of the content in use: the view's or the camera's name.
    readonly property string activeItemName: frame ? nameOf(frame.activeType, frame.activeId) : ""
    function nameOf(type, id) {
        if (id === "")
            return ""
        if (type === "view") {
            const v = dataService.getViewById(id)
            return v ? v.viewName : ""
        }
        if (type === "camera") {
            const c = dataService.getChannel(id)
            return c ? c.displayName : ""
        }
        if (type === "emap" || type === "emapTree") {
            const e = dataService.getEMapById(id)
            return e ? e.name : ""
        }
        return ""
    }

    // The "more" menu; each entry asks the frame, which owns the dialogs.
    function openMoreMenu() {
        moreMenu.x = moreButton.mapToItem(null, 0, 0).x
        moreMenu.y = moreButton.mapToItem(null, 0, moreButton.height).y
        moreMenu.popup()
    }
    ZoltMenu {
        id: moreMenu
        objectName: "moreMenu"
        items: [
            ZoltMenuItem { key: "about"; text: qsTr("About"); onTriggered: root.frame.showAbout() },
            ZoltMenuItem { key: "help"; text: qsTr("Help"); onTriggered: root.frame.openHelp() },
            ZoltMenuItem { key: "logs"; text: qsTr("Get logs"); onTriggered: root.frame.collectLogs() },
            ZoltMenuItem { key: "firmwareUpdate"; text: qsTr("Firmware update"); visible: root.isDarosServer
                           onTriggered: root.openFirmwareUpdate("") },
            ZoltMenuSeparator {},
            ZoltMenuItem { key: "logout"; text: qsTr("Log Out"); visible: root.isPrimaryWindow
                           onTriggered: root.frame.logoutFromTopPanel() }
        ]
    }

    // ---- Manual recording, PTZ and layout paging ----
    // The button last clicked: its menu opens under it.
    property Item clickedButton: null
    function popupUnder(menu, anchorItem) {
        const a = anchorItem ? anchorItem : root
        const p = a.mapToItem(null, 0, a.height)
        menu.x = p.x
        menu.y = p.y
        menu.popup()
    }
    // Manual recording on every camera of the session at once.
    function showManualRecordMenu() { popupUnder(manualRecordMenu, clickedButton) }
    ZoltMenu {
        id: manualRecordMenu
        objectName: "manualRecordMenu"
        items: [
            ZoltMenuItem { key: "enableAll"; text: qsTr("Enable Manual Recording"); enabled: dataService.isLoggedIn === true
                           onTriggered: dataService.enableAllManualRecording(true) },
            ZoltMenuItem { key: "disableAll"; text: qsTr("Disable Manual Recording"); enabled: dataService.isLoggedIn === true
                           onTriggered: dataService.enableAllManualRecording(false) }
        ]
    }
    // The PTZ control of the tile in use, when its camera may be steered.
    function togglePtzControl(grid) {
        const tile = grid ? grid.activeVideoItem : null
        if (!tile || tile.showPTZBtn !== true) {
            ptzMessage.text = qsTr("Select a PTZ camera in the view first.")
            ptzMessage.showAtCenter()
            return false
        }
        tile.isShowPTZControl = !tile.isShowPTZControl
        return true
    }
    MessageDialog { id: ptzMessage; objectName: "ptzMessage"; topLevelWindow: root.win }
    // Layout paging: the layout page before or after the one the grid shows,
    // over all cameras ("type_page", wrapping at either end).
    readonly property string shownLayoutPage: frame && frame.activeLayoutPage !== undefined ? frame.activeLayoutPage : ""
    function layoutPageAfter(id, step, cameraCount) {
        const parts = String(id).split("_")
        const type = parseInt(parts[0])
        const page = parts.length > 1 ? parseInt(parts[1]) : 0
        const cells = isNaN(type) ? 0 : Layout.getCellCount(Layout.getIndexByType(type))
        if (cells <= 0 || isNaN(page))
            return ""
        const pages = Math.max(1, Math.ceil(cameraCount / cells))
        return type + "_" + (((page + step) % pages) + pages) % pages
    }
    function turnLayoutPage(step) {
        const next = layoutPageAfter(shownLayoutPage, step, dataService.getActiveChannelCount())
        if (next === "" || next === shownLayoutPage || !frame)
            return ""
        frame.showLayoutPage(next)
        return next
    }
    function showLayoutPaging() { popupUnder(layoutPagingMenu, clickedButton) }
    ZoltMenu {
        id: layoutPagingMenu
        objectName: "layoutPagingMenu"
        items: [
            ZoltMenuItem { key: "previousPage"; text: qsTr("Previous Page"); enabled: root.shownLayoutPage !== ""
                           onTriggered: root.turnLayoutPage(-1) },
            ZoltMenuItem { key: "nextPage"; text: qsTr("Next Page"); enabled: root.shownLayoutPage !== ""
                           onTriggered: root.turnLayoutPage(1) }
        ]
    }

    // ---- Network device (Daros): firmware update and USB storage ----
    readonly property bool isDarosServer: dataService.serverOSType === "Daros"
    // The device API base of the login server.
    function darosBase() {
        const tls = dataService.useSSL
        const host = dataService.formatHostForUrl(dataService.ip)
        const port = Number(dataService.port)
        if ((tls && port === 443) || (!tls && port === 80))
            return "http%1://%2/daros/".arg(tls ? "s" : "").arg(host)
        return "http%1://%2:%3/daros/".arg(tls ? "s" : "").arg(host).arg(port)
    }
    // One firmware dialog per login; a running update keeps its view, so the
    // opener's mode applies only while the dialog has none.
    Loader {
        id: fwUpdateLoader
        objectName: "fwUpdateLoader"
        active: false
        sourceComponent: FWUpdateDialog { topLevelWindow: root.win }
    }
    readonly property string firmwareState: fwUpdateLoader.item ? fwUpdateLoader.item.updateState : ""
    function openFirmwareUpdate(mode) {
        fwUpdateLoader.active = true
        const d = fwUpdateLoader.item
        if (mode && d.updateMode === "")
            d.updateMode = mode
        d.showAtCenter()
    }
    // The daily firmware check of the device the client runs on (the main
    // window runs it): a newer firmware opens the dialog's online update, at
    // most once a day; the window's new-version flag follows every answer.
    property alias firmwareCheck: firmwareCheck
    FirmwareDailyCheck {
        id: firmwareCheck
        onChecked: function(upgradable) {
            if (root.win && root.win.hasNewVersion !== undefined)
                root.win.hasNewVersion = upgradable
        }
        onNewerFirmware: root.openFirmwareUpdate("web")
    }
    function checkFirmware() { return firmwareCheck.run() }
    Loader {
        id: usbFormatLoader
        objectName: "usbFormatLoader"
        active: false
        sourceComponent: UsbFormatProgressDialog {
            topLevelWindow: root.win
            onConfirmed: usbPollTimer.stop()
        }
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn)
                return
            usbPollTimer.stop()
            fwUpdateLoader.active = false
            usbFormatLoader.active = false
        }
    }
    property string usbFormatDevice: ""
    function usbRequest(method, path, body, done) {
        const xhr = new XMLHttpRequest()
        xhr.open(method, darosBase() + path)
        xhr.setRequestHeader("Content-Type", "application/json")
        xhr.setRequestHeader("Authorization", "Bearer " + dataService.sid)
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            dataService.writeNetworkLog("", "[RECV] darosUsbStorage.cgi " + path + "\r" + xhr.responseText)
            let answer = null
            try { answer = JSON.parse(xhr.responseText) } catch (e) { answer = null }
            done(xhr.status, answer)
        }
        dataService.writeNetworkLog("", "[SEND] darosUsbStorage.cgi " + path + "\r" + (body !== undefined ? body : ""))
        xhr.send(body)
    }
    function usbDialog() {
        usbFormatLoader.active = true
        return usbFormatLoader.item
    }
    function usbFailed(answer) {
        usbPollTimer.stop()
        const d = usbDialog()
        d.errorMessage = answer && answer.message ? String(answer.message) : ""
        d.formatState = "error"
    }
    // Formats one USB storage device of the device the client is signed in
    // to, showing the progress dialog while the device reports progress.
    function formatUsbStorage(devName, devType, label) {
        usbPollTimer.stop()
        usbFormatDevice = devName
        const body = JSON.stringify({ dev_name: devName, dev_type: devType, label: label })
        const d = usbDialog()
        d.reset()
        d.showAtCenter()
        usbRequest("POST", "storage/usb/dev_init", body, function(status, answer) {
            if (status === 200 && answer && answer.code === 0)
                usbPollTimer.restart()
            else
                root.usbFailed(answer)
        })
    }
    function pollUsbFormat() {
        const device = usbFormatDevice
        usbRequest("GET", "storage/usb/formatprogress?dev_name=" + encodeURIComponent(device) + "1", undefined,
                   function(status, answer) {
            if (device !== root.usbFormatDevice || !usbPollTimer.running)
                return
            if (!(status === 200 && answer && answer.code === 0))
                return root.usbFailed(answer)
            const d = root.usbDialog()
            const p = answer.data ? Number(answer.data.progress) : NaN
            if (p > d.progressValue)
                d.progressValue = Math.min(100, p)
            if (d.progressValue >= 100) {
                usbPollTimer.stop()
                d.formatState = "success"
            }
        })
    }
    Timer {
        id: usbPollTimer
        objectName: "usbPollTimer"
        interval: 2000
        repeat: true
        onTriggered: root.pollUsbFormat()
    }

    // ---- Storage-health warnings ----
    // Fingerprints of the issues of the last round; a warning shows again only
    // for an issue that is new since then and not snoozed today.
    property var rememberedHealthIssues: []
    property var shownHealthGroups: []
    // The dialog itself belongs to the server dashboard; it connects here.
    signal storageWarningRequested(var groups)

    // ctx: the issue context of StorageHealth.currentIssues; by default the
    // data service's, once it reports server health.
    function checkStorageWarnings(ctx) {
        const c = ctx !== undefined ? ctx : dataService.storageHealthContext
        if (!c)
            return false
        const groups = StorageHealth.currentIssues(c, qsTr)
        const d = StorageHealth.decide(groups, rememberedHealthIssues, setting.snoozedHddWarnings,
                                       StorageHealth.dayText(new Date()))
        rememberedHealthIssues = d.remembered
        if (!d.show)
            return false
        shownHealthGroups = d.groups
        storageWarningRequested(d.groups)
        return true
    }
    // "Ignore" in the warning dialog: snooze every shown issue for today.
    function ignoreStorageWarnings() {
        setting.saveSnoozedHddWarnings(StorageHealth.snooze(shownHealthGroups, setting.snoozedHddWarnings,
                                                            StorageHealth.dayText(new Date())))
        shownHealthGroups = []
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onServerStatusChanged() { root.checkStorageWarnings() }
        function onServerListChanged() { root.checkStorageWarnings() }
        function onLiveEventReceived(eventId) {
            if (StorageHealth.isHealthEvent(eventId) && dataService.refreshHealthIssues)
                dataService.refreshHealthIssues()
        }
    }

    Row {
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 8
        Image { source: "qrc:/images/app_icon.svg"; sourceSize: Qt.size(24, 24) }
        Text {
            objectName: "activeItemName"
            color: "white"
            font.pixelSize: setting.fontOffset + 14
            text: root.activeItemName
            elide: Text.ElideRight
            width: Math.min(implicitWidth, 360)
            visible: text !== ""
        }
        Text {
            objectName: "clockText"
            color: "white"
            font.pixelSize: setting.fontOffset + 13
            text: Qt.formatTime(new Date(), "hh:mm:ss")
            Timer { interval: 1000; running: true; repeat: true
                    onTriggered: parent.text = Qt.formatTime(new Date(), "hh:mm:ss") }
        }
    }
    Row {
        id: buttons
        objectName: "topButtons"
        visible: root.showButtons && root.frame !== null
        anchors { right: root.showWindowControls ? windowControls.left : parent.right; rightMargin: 12
                  verticalCenter: parent.verticalCenter }
        spacing: 6
        // Buttons of features whose screens live in other parts of the client:
        // each asks the frame by its key.
        Repeater {
            model: [
                { key: "manualRecord", glyph: "\u23fa", tip: qsTr("Manual Recording") },
                { key: "search", glyph: "\u2315", tip: qsTr("Search") },
                { key: "ptz", glyph: "\u2725", tip: qsTr("PTZ") },
                { key: "notification", glyph: "\u2691", tip: qsTr("Notifications") },
                { key: "exportProgress", glyph: "\u21e9", tip: qsTr("Export Progress") },
                { key: "layoutPaging", glyph: "\u25a4", tip: qsTr("Layout Paging") }
            ]
            delegate: GlyphButton {
                id: featureButton
                objectName: modelData.key + "Button"
                glyph: modelData.glyph
                tooltip: modelData.tip
                width: 28; height: 28
                onClicked: {
                    root.clickedButton = featureButton
                    root.frame.topPanelAction(modelData.key)
                }
            }
        }
        // While a firmware update runs (also with its dialog hidden).
        GlyphButton { objectName: "firmwareProgressChip"; glyph: "\u27f3"; visible: root.firmwareState !== ""
                      tooltip: qsTr("View the progress of firmware update")
                      width: 28; height: 28; onClicked: root.openFirmwareUpdate("") }
        GlyphButton { objectName: "dashboardButton"; glyph: "\u25a6"; tooltip: qsTr("Dashboard")
                      width: 28; height: 28; onClicked: root.frame.openDashboard() }
        GlyphButton { objectName: "settingsButton"; glyph: "\u2699"; tooltip: qsTr("Settings")
                      width: 28; height: 28; onClicked: root.frame.openSettings() }
        GlyphButton { id: moreButton; objectName: "moreButton"; glyph: "\u22ee"; tooltip: qsTr("More")
                      width: 28; height: 28; onClicked: root.openMoreMenu() }
    }
    // Failover status area: the guard of the connected server, when it has one.
    readonly property int guardStatus: dataService.guardServerInfo ? dataService.guardServerInfo.orvGuardStatus : 0
    function guardText(status) {
        switch (status) {
        case 1: return qsTr("Takeover")
        case 2: return qsTr("Protected")
        case 3: return qsTr("Unpaired")
        case 4: return qsTr("Disk warning")
        case 5:
        case 6: return qsTr("Warning")
        }
        return ""
    }
    Rectangle {
        id: guardArea
        objectName: "failoverArea"
        readonly property string text: root.guardText(root.guardStatus)
        visible: text !== ""
        anchors { right: accelerator.visible ? accelerator.left : accelerator.right
                  rightMargin: 12; verticalCenter: parent.verticalCenter }
        width: guardLabel.implicitWidth + 16; height: 22; radius: 11
        color: root.guardStatus === 2 ? "#2f6b45" : root.guardStatus === 3 ? "#454b52" : "#8a5a1e"
        Text {
            id: guardLabel
            objectName: "failoverText"
            anchors.centerIn: parent
            text: guardArea.text
            color: "white"
            font.pixelSize: setting.fontOffset + 12
        }
    }
    Text {
        id: accelerator
        objectName: "acceleratorLoad"
        anchors { right: buttons.visible ? buttons.left : parent.right; rightMargin: buttons.visible ? 12 : 120
                  verticalCenter: parent.verticalCenter }
        color: "#c0c4c8"
        font.pixelSize: setting.fontOffset + 12
        readonly property var load: root.Window.window && root.Window.window.acceleratorLoad
                                    ? root.Window.window.acceleratorLoad : ({})
        text: Object.keys(load).map(function(k) { return load[k] }).join("  ")
        visible: setting.enableSolen && text !== ""
    }
    // ---- Window modes ----
    // The panel keeps whether the window was maximised and its windowed
    // rectangle, so that leaving full screen returns to the state before it.
    readonly property var win: frame && frame.mainWin ? frame.mainWin : Window.window
    property bool isWindowMaximized: false
    property bool isWindowFullscreen: false
    property rect windowedGeometry: Qt.rect(0, 0, 0, 0)
    readonly property bool onWindows: Qt.platform.os === "windows"
    // The frame hides or shows its panels and hands the grid its lock mode.
    signal fullScreenEntered()
    signal fullScreenLeft()

    function rememberWindowed(w) { windowedGeometry = Qt.rect(w.x, w.y, w.width, w.height) }
    function dropFullScreen(w) {
        isWindowFullscreen = false
        if (w.flags & Qt.WindowStaysOnTopHint)
            w.flags = w.flags & ~Qt.WindowStaysOnTopHint
        fullScreenLeft()
    }
    function nativeMaximize(w) {
        if (onWindows) {
            w.showNormal()
            globalData.setWindowGeometry(w, globalData.getPrimaryScreenGeometry(Qt.rect(w.x, w.y, w.width, w.height),
                                                                                false))
            return
        }
        if (globalData.supportMultiTask && !globalData.isMacOS)
            w.showNormal()
        w.showMaximized()
    }
    function nativeWindowed(w) {
        w.showNormal()
        if (onWindows && windowedGeometry.width > 0)
            globalData.setWindowGeometry(w, windowedGeometry)
    }
    // Windowed: from maximised or full screen (nothing on macOS).
    function showWindowed() {
        const w = win
        if (!w || globalData.isMacOS)
            return
        const full = isWindowFullscreen
        if (full)
            dropFullScreen(w)
        if (full || isWindowMaximized || w.visibility === Window.Maximized)
            nativeWindowed(w)
        isWindowMaximized = false
    }
    function showWindowMaximized() {
        const w = win
        if (!w)
            return
        if (isWindowFullscreen)
            dropFullScreen(w)
        else if (!isWindowMaximized && w.visibility !== Window.Maximized)
            rememberWindowed(w)
        nativeMaximize(w)
        isWindowMaximized = true
    }
    // Full screen; when already there only the panels are refreshed.
    function showWindowFullScreen() {
        const w = win
        if (!w)
            return
        if (!isWindowFullscreen) {
            // A window not shown yet (restored straight to full screen) keeps
            // the maximised flag it was given.
            if (!onWindows && w.visible)
                isWindowMaximized = w.visibility === Window.Maximized
            if (!isWindowMaximized)
                rememberWindowed(w)
            isWindowFullscreen = true
            if (onWindows) {
                const g = globalData.getPrimaryScreenGeometry(Qt.rect(w.x, w.y, w.width, w.height), true)
                globalData.setWindowGeometry(w, Qt.rect(g.x, g.y, g.width, g.height + 1))
                w.flags = w.flags | Qt.WindowStaysOnTopHint
            } else if (globalData.supportMultiTask) {
                w.showFullScreen()
            }
        }
        fullScreenEntered()
    }
    // Leaving full screen: back to maximised or windowed as before.
    function leaveFullScreen() {
        const w = win
        if (!w || !isWindowFullscreen)
            return
        dropFullScreen(w)
        if (isWindowMaximized)
            nativeMaximize(w)
        else
            nativeWindowed(w)
    }
    // A window manager that changes the state itself (its own key, or a
    // window shown full screen directly) is followed.
    Connections {
        target: root.win
        ignoreUnknownSignals: true
        function onVisibilityChanged(v) {
            if (root.onWindows || !globalData.supportMultiTask)
                return
            if (v === Window.FullScreen && !root.isWindowFullscreen) {
                root.isWindowFullscreen = true
                root.fullScreenEntered()
            } else if (root.isWindowFullscreen && (v === Window.Windowed || v === Window.Maximized)) {
                root.isWindowMaximized = v === Window.Maximized
                root.dropFullScreen(root.win)
            } else if (!root.isWindowFullscreen && (v === Window.Windowed || v === Window.Maximized)) {
                root.isWindowMaximized = v === Window.Maximized
            }
        }
    }

    Row {
        id: windowControls
        objectName: "windowControls"
        visible: root.showWindowControls
        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
        spacing: 2
        GlyphButton {
            objectName: "minimizeButton"
            width: 32; height: 28
            glyph: "\u2013"
            tooltip: qsTr("Minimize")
            onClicked: if (root.win) root.win.showMinimized()
        }
        GlyphButton {
            objectName: "maximizeButton"
            width: 32; height: 28
            glyph: root.isWindowMaximized && !root.isWindowFullscreen ? "\u2750" : "\u25a1"
            tooltip: root.isWindowMaximized && !root.isWindowFullscreen ? qsTr("Restore Down") : qsTr("Maximize")
            onClicked: root.isWindowMaximized && !root.isWindowFullscreen ? root.showWindowed()
                                                                          : root.showWindowMaximized()
        }
        GlyphButton {
            objectName: "fullScreenButton"
            width: 32; height: 28
            glyph: root.isWindowFullscreen ? "\u2921" : "\u2922"
            tooltip: root.isWindowFullscreen ? qsTr("Exit Full Screen") : qsTr("Full Screen")
            onClicked: root.isWindowFullscreen ? root.leaveFullScreen() : root.showWindowFullScreen()
        }
        GlyphButton {
            objectName: "closeWindowButton"
            width: 32; height: 28
            visible: !globalData.isKLX
            glyph: "\u00d7"
            tooltip: qsTr("Close")
            onClicked: if (root.win) root.win.close()
        }
    }
}
