import QtQuick
import QtQuick.Window

// Title bar of frameless windows and in-window popups. Dragging shifts
// dragTarget by half the offset between the cursor and the press point (both in
// the bar's coordinates, which move with the target), so the target follows
// with a lag and comes to rest with the press point under the cursor. A target
// inside a window (no mainWin) is kept fully inside that window.
Item {
    id: bar
    implicitHeight: 40
    implicitWidth: 300

    property string title: ""
    property bool hasCloseButton: true
    property var dragTarget: null
    property var mainWin: null
    property bool showMaxBtn: false
    property bool isWindowMaximized: false
    property bool sendMaximizeSignal: false
    property bool dragEnabled: true
    property int fontSize: 16
    property rect windowedGeometry: Qt.rect(0, 0, 0, 0)
    readonly property bool dragging: dragArea.pressed

    signal close()
    signal maximize()

    function clampInWindow() {
        var t = bar.dragTarget
        if (!t || bar.mainWin || !t.parent)
            return
        var win = t.Window.window
        if (!win)
            return
        var tl = t.parent.mapToItem(null, t.x, t.y)
        var nx = Math.max(0, Math.min(tl.x, win.width - t.width))
        var ny = Math.max(0, Math.min(tl.y, win.height - t.height))
        if (nx !== tl.x || ny !== tl.y) {
            var local = t.parent.mapFromItem(null, nx, ny)
            t.x = local.x
            t.y = local.y
        }
    }

    function enterMaximized() {
        var w = bar.mainWin
        if (!w)
            return
        bar.windowedGeometry = Qt.rect(w.x, w.y, w.width, w.height)
        if (Qt.platform.os === "windows") {
            var r = globalData.getPrimaryScreenGeometry(Qt.rect(w.x, w.y, w.width, w.height), false)
            globalData.setWindowGeometry(w, r)
        } else if (Qt.platform.os === "osx" || Qt.platform.os === "macos") {
            w.showMaximized()
        } else {
            if (globalData.supportMultiTask)
                w.showNormal()
            w.showMaximized()
        }
        bar.isWindowMaximized = true
    }

    function enterWindowed() {
        var w = bar.mainWin
        if (!w)
            return
        w.showNormal()
        if (Qt.platform.os === "windows" && bar.windowedGeometry.width > 0)
            globalData.setWindowGeometry(w, bar.windowedGeometry)
        bar.isWindowMaximized = false
    }

    function toggleMaximized() {
        if (bar.sendMaximizeSignal) {
            bar.maximize()
            return
        }
        if (bar.isWindowMaximized)
            enterWindowed()
        else
            enterMaximized()
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        enabled: bar.dragEnabled && bar.dragTarget !== null
        property point pressPoint: Qt.point(0, 0)
        onPressed: function (mouse) { pressPoint = Qt.point(mouse.x, mouse.y) }
        onPositionChanged: function (mouse) {
            if (!pressed || !bar.dragTarget)
                return
            bar.dragTarget.x += (mouse.x - pressPoint.x) / 2
            bar.dragTarget.y += (mouse.y - pressPoint.y) / 2
            bar.clampInWindow()
        }
        onDoubleClicked: if (bar.showMaxBtn) bar.toggleMaximized()
    }

    Text {
        x: 16
        width: buttons.x - x - 8
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        visible: bar.title !== ""
        elide: Text.ElideRight
        color: "#ffffff"
        font.pixelSize: bar.fontSize + setting.fontOffset
        font.bold: true
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        TransparentTextButton {
            id: maxBtn
            objectName: "maximizeButton"
            visible: bar.showMaxBtn
            width: 28; height: 28
            text: bar.isWindowMaximized ? "\u2750" : "\u25A1"
            tooltip: bar.isWindowMaximized ? qsTr("Restore window size") : qsTr("Maximize")
            onClicked: bar.toggleMaximized()
        }
        TransparentTextButton {
            id: closeBtn
            objectName: "closeButton"
            visible: bar.hasCloseButton
            width: 28; height: 28
            text: "\u2715"
            tooltip: qsTr("Close")
            onClicked: bar.close()
        }
    }
}
