import QtQuick
import QtQuick.Window

// Tooltip bound to a mouse area. It appears `delay` ms after the mouse enters,
// only if the mouse is still there, just above the area's top-right corner and
// kept 10 px inside the window (below the area when there is no room above).
// A window that opens under a resting cursor shows no tooltip: for 200 ms
// after the area becomes visible entering starts nothing, and a tooltip made
// while the mouse already rests in the area waits for a real mouse move.
ZoltPopupItem {
    id: tip
    objectName: "zoltTooltip"

    property Item tooltipArea: parent
    property string tooltip: ""
    property int delay: 1000
    property int fontSize: 12
    property real maxTextWidth: 360
    property bool waitForMove: false
    property point restPoint: Qt.point(-1, -1)

    closeOnOutsideClick: false
    autoPlace: false
    animateOpen: false
    width: Math.min(label.implicitWidth, maxTextWidth) + 16
    height: label.implicitHeight + 10

    function place(pos) {
        var area = tip.tooltipArea
        if (!area)
            return
        var win = area.Window.window
        var winW = win ? win.width : 100000
        var p = pos !== undefined && pos !== null ? pos : area.mapToItem(null, area.width, 0)
        var x = p.x
        var y = p.y - tip.height - 2
        if (x + tip.width > winW - 10)
            x = winW - 10 - tip.width
        if (x < 10)
            x = 10
        if (y < 0)
            y = area.mapToItem(null, 0, area.height).y + 2
        tip.x = x
        tip.y = y
    }

    function show(pos) {
        if (tip.tooltip === "")
            return
        if (!tip.opened)
            tip.ownerItem = tip.parent
        tip.place(pos)
        tip.popup()
    }
    function showImmediate() { delayTimer.stop(); tip.show() }
    function toggle() { if (tip.visible) tip.close(); else tip.showImmediate() }

    onTooltipChanged: if (tooltip === "") { delayTimer.stop(); close() }

    Rectangle {
        anchors.fill: parent
        color: "#f0f0f0"
        radius: 2
        border.color: "#b0b0b0"
    }
    Text {
        id: label
        x: 8
        y: 5
        width: Math.min(implicitWidth, tip.maxTextWidth)
        text: tip.tooltip
        color: "#202020"
        wrapMode: Text.Wrap
        font.pixelSize: tip.fontSize + setting.fontOffset
    }

    Timer {
        id: delayTimer
        interval: tip.delay
        onTriggered: if (tip.tooltipArea && tip.tooltipArea.containsMouse) tip.show()
    }
    Timer {
        id: settleTimer
        interval: 200
    }

    // Whether the area became visible less than 200 ms ago (a tooltip area
    // records when it was shown; the tooltip itself may be made later).
    function settling() {
        var a = tip.tooltipArea
        if (settleTimer.running)
            return true
        return a && a.shownAt !== undefined && a.shownAt > 0 && Date.now() - a.shownAt < 200
    }

    function areaShown(justShown) {
        if (!tip.tooltipArea || !tip.tooltipArea.visible)
            return
        if (justShown)
            settleTimer.restart()
        if (tip.tooltipArea.containsMouse) {
            tip.waitForMove = true
            tip.restPoint = Qt.point(tip.tooltipArea.mouseX, tip.tooltipArea.mouseY)
        }
    }

    Connections {
        target: tip.tooltipArea
        ignoreUnknownSignals: true
        function onEntered() {
            if (tip.settling()) {
                tip.waitForMove = true
                tip.restPoint = Qt.point(tip.tooltipArea.mouseX, tip.tooltipArea.mouseY)
                return
            }
            if (tip.waitForMove)
                return
            delayTimer.restart()
        }
        function onPositionChanged(mouse) {
            if (!tip.waitForMove)
                return
            if (mouse.x === tip.restPoint.x && mouse.y === tip.restPoint.y)
                return
            tip.waitForMove = false
            if (!tip.settling())
                delayTimer.restart()
        }
        function onExited() {
            delayTimer.stop()
            tip.waitForMove = false
            tip.close()
        }
        function onClicked() { tip.toggle() }
        function onVisibleChanged() {
            if (tip.tooltipArea.visible)
                tip.areaShown(true)
            else {
                delayTimer.stop()
                tip.close()
            }
        }
    }

    Component.onCompleted: areaShown(false)
}
