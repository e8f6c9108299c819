import QtQuick
import QtQuick.Window
import com.zolt.websocketclient 1.0

// A secondary window on a further screen, holding its own main frame.
Window {
    id: subwin
    objectName: "subWindow"
    property int subWindowIndex: 0
    // Index of the screen this window was opened on.
    property int screenIndex: 0
    // What the window shows: { targetType, targetID, eventTimestampInMs }.
    property var screenTarget: null
    property string closeReason: "manual"
    readonly property alias frame: frameLoader.item
    signal closingSubWindow(string reason)
    signal geometryChanged()
    signal closeAllPopup()

    width: 1280
    height: 720
    minimumWidth: 1024 + 80 * Math.max(0, globalData.gpuCount - 1)
    minimumHeight: globalData.isMacOS ? 700 : 720
    color: "#33393f"
    flags: globalData.isMacOS ? Qt.Window : (Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint)

    Loader {
        id: frameLoader
        anchors.fill: parent
        anchors.margins: subwin.visibility === Window.Maximized ? 0 : 2
        asynchronous: true
        active: false
        sourceComponent: MainFrame { isSubWindowFrame: true; mainWin: subwin; subWindowIndex: subwin.subWindowIndex }
        onLoaded: subwin.frameLoaded()
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: "#b0b0b0"
        border.width: 2
        visible: subwin.visibility !== Window.Maximized && subwin.visibility !== Window.FullScreen
    }
    Rectangle {
        objectName: "subWindowOverlay"
        anchors.fill: parent
        color: "black"
        opacity: globalData.showBgOverlay ? 0.5 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    // Tabs of these targets open windowed; everything else fills the screen.
    readonly property var windowedTargets: ["faceTab", "eventTab", "cameraTab"]

    function init() {
        frameLoader.active = true
        show()
    }
    function frameLoaded() {
        const f = frameLoader.item
        f.rightPanelVisible = false
        const type = screenTarget ? screenTarget.targetType : ""
        if (f.loadDefaultItem)
            f.loadDefaultItem(screenTarget)
        if (windowedTargets.indexOf(type) < 0)
            showFullScreen()
        f.resetPanelHeights()
    }
    function logout() { requestClose("logout") }
    function requestClose(reason) {
        closeReason = reason
        close()
    }
    // The reason of a close is "manual" unless the caller named one.
    onVisibleChanged: if (!visible) closeReason = "manual"
    onClosing: {
        closingSubWindow(closeReason)
        if (frameLoader.item)
            frameLoader.item.close()
    }

    Connections {
        target: dataService
        function onAgentCommand(command) {
            if (command === ZoltWebSocketClient.MOVE_AP_TO_TOP && subwin.visible) {
                if (globalData.isZOLTMachine)
                    subwin.showMaximized()
                else
                    subwin.show()
                subwin.raise()
                subwin.requestActivate()
            }
        }
    }

    // Screens changed: wait for the platform to settle, then check again.
    Timer {
        id: screenTimer
        interval: globalData.isMacOS ? 3000 : 1000
        onTriggered: subwin.checkScreen()
    }
    Connections {
        target: globalData
        function onScreenCountChanged() { screenTimer.restart() }
        function onScreenResized(index) { if (index === subwin.screenIndex) screenTimer.restart() }
    }
    function checkScreen() {
        const screens = Qt.application.screens
        if (screenIndex < 0 || screenIndex >= screens.length) {
            requestClose("screen_removed")
            return
        }
        const s = screens[screenIndex]
        const g = Qt.rect(s.virtualX, s.virtualY, s.width, s.height)
        const r = Qt.rect(x, y, width, height)
        const intersects = r.x < g.x + g.width && g.x < r.x + r.width && r.y < g.y + g.height && g.y < r.y + r.height
        if (!intersects) {
            requestClose("geometry_changed")
            return
        }
        const full = visibility === Window.FullScreen
        if (visibility === Window.Maximized || full || r.width > g.width || r.height > g.height || globalData.isDaros)
            globalData.setWindowGeometry(subwin, Qt.rect(g.x, g.y, g.width, g.height + (full ? 1 : 0)))
        geometryChanged()
    }
}
