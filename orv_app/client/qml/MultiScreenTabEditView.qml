import QtQuick
import QtQuick.Window
import "component"

// The screens of the display-assignment view, for a tab (cameras, event
// search, face search) choosing the screen its content opens on: "Select"
// on a screen sends the tab's target there. The model and the display link
// are the display-assignment view's, handed over by the opening tab.
MouseArea {
    id: root
    objectName: "multiScreenTabEditView"
    hoverEnabled: true

    property string targetType: ""
    property string targetID: "NONE"
    property var wsServer: null
    property var mainWin: null
    property var screenListModel: null
    // The screen the secondary process serves (the display-assignment view's).
    property int subwinIndex: -1
    readonly property var mainFrame: mainWin && mainWin.frame ? mainWin.frame : null
    property rect totalArea: Qt.rect(0, 0, 0, 0)
    readonly property real ratio: totalArea.width <= 0 || totalArea.height <= 0 ? 1.0
        : Math.min((width - 40) / totalArea.width, (height - 100) / totalArea.height)
    readonly property alias tiles: tileRepeater
    readonly property int screenCount: screenListModel ? screenListModel.count : 0

    signal openSecondaryWindow(int index, Item screen)

    function screenOnOtherAdapter(screenName, ownScreenName) {
        return globalData.isScreenOnDifferentGpu(screenName, ownScreenName)
    }
    function ownScreenName() {
        const w = root.Window.window
        return w && w.screen ? w.screen.name : ""
    }
    function screenRect(s) {
        if (!s)
            return Qt.rect(0, 0, 0, 0)
        const dpr = Qt.platform.os === "windows" ? s.devicePixelRatio : 1
        return Qt.rect(s.virtualX, s.virtualY, s.width * dpr, s.height * dpr)
    }

    onScreenCountChanged: if (screenCount > 0) Qt.callLater(loadScreenConfig)

    // Tile geometry, and the screen holding the main window marked primary,
    // showing the main window's target.
    function loadScreenConfig() {
        if (!screenListModel)
            return
        let right = 0, bottom = 0
        for (let i = 0; i < screenListModel.count; ++i) {
            const g = screenRect(screenListModel.get(i).screenInfo)
            right = Math.max(right, g.x + g.width)
            bottom = Math.max(bottom, g.y + g.height)
        }
        totalArea = Qt.rect(0, 0, right, bottom)
        const primary = mainWin ? globalData.getCurrentScreenIndex(Qt.rect(mainWin.x, mainWin.y, mainWin.width, mainWin.height)) : -1
        for (let i = 0; i < screenListModel.count; ++i)
            screenListModel.setProperty(i, "isPrimary", i === primary)
        if (primary < 0 || primary >= screenListModel.count)
            return
        const tile = tileRepeater.itemAt(primary)
        if (tile)
            tile.controlledWindow = mainWin
        if (mainFrame) {
            screenListModel.setProperty(primary, "targetType", mainFrame.activeType || "")
            screenListModel.setProperty(primary, "targetID", String(mainFrame.activeId || ""))
            screenListModel.setProperty(primary, "isFullScreen", mainFrame.isFullScreen === true)
        }
    }
    function primaryIndex() {
        for (let i = 0; screenListModel && i < screenListModel.count; ++i)
            if (screenListModel.get(i).isPrimary)
                return i
        return -1
    }
    function targetList() {
        const out = []
        for (let i = 0; screenListModel && i < screenListModel.count; ++i)
            out.push({ targetType: screenListModel.get(i).targetType, targetID: screenListModel.get(i).targetID })
        return out
    }
    function saveSubwindows() {
        if (globalData.preferScreen >= 0 || !wsServer)
            return
        const key = dataService.loginProfileGUID
        const text = wsServer.savedAssignments(targetList(), primaryIndex(), subwinIndex, false)
        setting.saveSubWindows(key, text)
        console.log("save screens:", key, text)
    }
    // The tab's content goes to screen `index`.
    function select(index) {
        const tile = tileRepeater.itemAt(index)
        if (!tile || tile.isPrimary)
            return false
        screenListModel.setProperty(index, "targetType", targetType)
        screenListModel.setProperty(index, "targetID", targetID)
        screenListModel.setProperty(index, "eventTimestampInMs", 0)
        if (mainFrame && typeof mainFrame.getActiveSubWindows === "function")
            tile.controlledWindow = mainFrame.getActiveSubWindows(index)
        if (tile.isDifferentGPU) {
            const record = wsServer.assignmentRecord(index, targetType, targetID, true)
            if (wsServer.connected) {
                wsServer.sendIfConnected(record)
            } else {
                wsServer.pendingMessage = record
                subwinIndex = index
                dataService.createSubwinProcess(index)
                if (mainWin)
                    mainWin.hasSubWin = true
            }
        } else if (tile.controlledWindow) {
            if (mainWin && typeof mainWin.showWaitingDialog === "function")
                mainWin.showWaitingDialog("")
            const win = tile.controlledWindow
            const target = { targetType: targetType, targetID: targetID, eventTimestampInMs: 0 }
            if (win.screenTarget !== undefined)
                win.screenTarget = target
            if (win.frame && typeof win.frame.loadFromControl === "function")
                win.frame.loadFromControl()
            else if (win.frame && typeof win.frame.loadDefaultItem === "function")
                win.frame.loadDefaultItem(target)
            globalData.openTabInSubWindowDone(targetType)
        } else {
            root.openSecondaryWindow(index, tile)
        }
        saveSubwindows()
        root.visible = false
        return true
    }

    Rectangle { anchors.fill: parent; color: "#262a2f" }
    Row {
        anchors { right: parent.right; top: parent.top; margins: 10 }
        spacing: 8
        TransparentTextButton {
            objectName: "multiScreenTabIdentify"
            text: qsTr("Identify")
            onClicked: {
                globalData.showScreenIdentify = !globalData.showScreenIdentify
                if (globalData.showScreenIdentify)
                    identifyTimer.restart()
            }
        }
        TransparentButton {
            objectName: "multiScreenTabClose"
            width: 28; height: 28
            tooltip: qsTr("Close")
            iconSource: "qrc:/images/ic_close.svg"
            onClicked: root.visible = false
        }
    }
    Timer { id: identifyTimer; interval: 3000; onTriggered: globalData.showScreenIdentify = false }

    Item {
        x: (root.width - root.totalArea.width * root.ratio) / 2
        y: 80 + (root.height - 100 - root.totalArea.height * root.ratio) / 2
        width: root.totalArea.width * root.ratio
        height: root.totalArea.height * root.ratio
        Repeater {
            id: tileRepeater
            model: root.screenListModel
            delegate: Rectangle {
                id: tile
                objectName: "tabScreenTile_" + index
                required property int index
                required property var screenInfo
                required property string targetType
                required property string targetID
                required property bool isPrimary
                readonly property rect screenGeometry: root.screenRect(screenInfo)
                readonly property bool isDifferentGPU: screenInfo ? root.screenOnOtherAdapter(screenInfo.name, root.ownScreenName()) : false
                property var controlledWindow: null
                x: screenGeometry.x * root.ratio + 2
                y: screenGeometry.y * root.ratio + 2
                width: Math.max(0, screenGeometry.width * root.ratio - 4)
                height: Math.max(0, screenGeometry.height * root.ratio - 4)
                color: isPrimary ? "#7f454b52" : isDifferentGPU ? "#7f3b3d42" : targetType !== "" ? "#7f454b52" : "#7f33393f"
                border.color: "#5c656e"
                Column {
                    anchors { left: parent.left; top: parent.top; margins: 8 }
                    ZoltText {
                        text: String(tile.index + 1)
                        font.pixelSize: 22
                        color: tile.targetType !== "" ? "#00d7eb" : "#737d8c"
                    }
                    ZoltText { text: tile.screenGeometry.width + "x" + tile.screenGeometry.height; color: "#b0b8c0" }
                }
                TransparentTextButton {
                    objectName: "tabScreenSelect_" + tile.index
                    anchors.centerIn: parent
                    visible: !tile.isPrimary
                    text: qsTr("Select")
                    onClicked: root.select(tile.index)
                }
            }
        }
    }
}
