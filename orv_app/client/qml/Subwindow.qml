import QtQuick
import QtQuick.Window

// A secondary window on a further screen, holding its own main frame.
Window {
    id: subwin
    property int subWindowIndex: 0
    property string closeReason: "manual"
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
        sourceComponent: MainFrame { isSubWindowFrame: true; mainWin: subwin; subWindowIndex: subwin.subWindowIndex }
    }
    Rectangle { anchors.fill: parent; color: "black"; opacity: globalData.showBgOverlay ? 0.5 : 0
                Behavior on opacity { NumberAnimation { duration: 300 } } }

    function init() { showFullScreen() }
    function logout() { requestClose("logout") }
    function requestClose(reason) { closeReason = reason; close() }
    onVisibleChanged: if (!visible && closeReason === "") closeReason = "manual"
    onClosing: {
        closingSubWindow(closeReason)
        if (frameLoader.item)
            frameLoader.item.close()
    }
}
