import QtQuick
import QtQuick.Window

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
    property bool isFullScreen: mainWin ? mainWin.visibility === Window.FullScreen : false
    property bool sidePanelVisible: true
    property bool timelinePanelVisible: true
    property bool rightPanelVisible: false
    property var windowedGeometry: null
    property bool loginDialogShown: false
    property bool resumeReconnecting: false

    states: State { name: "emap" }

    TopPanel {
        id: topPanel
        objectName: "topPanel"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        isPrimaryWindow: !main_root.isSubWindowFrame
        visible: !main_root.isFullScreen
        frame: main_root
    }
    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: topPanel.visible ? topPanel.bottom : parent.top
                  bottom: parent.bottom }
        SidePanel {
            id: sidePanel
            objectName: "sidePanel"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            visible: main_root.sidePanelVisible
        }
        RightPanel {
            id: rightPanel
            objectName: "rightPanel"
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            visible: main_root.rightPanelVisible && !main_root.isSubWindowFrame
        }
        Rectangle {
            id: timelinePanel
            objectName: "timelinePanel"
            color: "#2b3035"
            height: 120
            anchors { left: sidePanel.visible ? sidePanel.right : parent.left
                      right: rightPanel.visible ? rightPanel.left : parent.right; bottom: parent.bottom }
            visible: main_root.timelinePanelVisible && main_root.state !== "emap"
        }
        Item {
            id: centralGrid
            objectName: "centralArea"
            anchors { left: sidePanel.visible ? sidePanel.right : parent.left
                      right: rightPanel.visible ? rightPanel.left : parent.right; top: parent.top
                      bottom: timelinePanel.visible ? timelinePanel.top : parent.bottom }
            EmptyViewInfo {
                objectName: "emptyViewInfo"
                anchors.centerIn: parent
                hasCameras: false
            }
        }
    }

    // Login backdrop and dim overlay: swallow all input while logged out.
    Rectangle {
        objectName: "loginBackdrop"
        anchors.fill: parent
        color: "#28292c"
        opacity: 0.85
        visible: !dataService.isLoggedIn && !main_root.isSubWindowFrame
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: console.log("[bgOverlay] click swallowed; showBgOverlay:", globalData.showBgOverlay)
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
            console.log("usage-analytics consent prompt not built")
    }
    Loader {
        id: loginLoader
        active: false
        source: "qrc:/LoginDialog.qml"
        onStatusChanged: if (status === Loader.Error) console.log("login dialog not built")
    }

    function saveStatus() {}
    function close() {
        activedItem = centralGrid
        activeTab = "main"
        if (!isSubWindowFrame)
            saveStatus()
    }
    function setActiveItem(item) { activedItem = item ? item : centralGrid }
    function backToLoginDialog(errorCode, nextProfile) {
        activeTab = "main"
        Qt.callLater(function() {
            if (mainWin && mainWin.logoutSubWindows)
                mainWin.logoutSubWindows("logout")
            globalData.showBgOverlay = true
            dataService.setRestoreJSON("")
            dataService.logout()
            showLoginDialog()
        })
    }
    function handleSubWindowClosing(index, reason) {
        console.log("secondary window", index, "closing:", reason)
    }
    function toggleFullScreen() {
        if (!mainWin)
            return
        if (mainWin.visibility === Window.FullScreen) {
            cursorTimer.stop()
            globalData.restoreBlankCursor()
            mainWin.showMaximized()
        } else {
            if (mainWin.visibility !== Window.Maximized)
                windowedGeometry = Qt.rect(mainWin.x, mainWin.y, mainWin.width, mainWin.height)
            mainWin.showFullScreen()
            cursorTimer.lastPos = globalData.globalMousePos()
            cursorTimer.idleMs = 0
            cursorTimer.start()
        }
    }
    // Restore text: "sequ" is written as "1" or "0" so that the first-view
    // choice after a restart brings a running tour back.
    function restoreText(type, id, sequential) {
        return '"type":"%1","id":"%2","sequ":"%3"'.arg(type).arg(id).arg(sequential ? "1" : "0")
    }

    // Full-screen cursor: blank after 3 s without movement.
    Timer {
        id: cursorTimer
        property point lastPos
        property int idleMs: 0
        interval: 500
        repeat: true
        onTriggered: {
            const p = globalData.globalMousePos()
            if (p.x !== lastPos.x || p.y !== lastPos.y) {
                lastPos = p
                idleMs = 0
                globalData.restoreBlankCursor()
            } else {
                idleMs += interval
                if (idleMs >= 3000)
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
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn && main_root.resumeReconnecting) {
                main_root.resumeReconnecting = false
                resumeTimer.stop()
            }
        }
    }
}
