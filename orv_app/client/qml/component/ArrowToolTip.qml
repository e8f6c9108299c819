import QtQuick

// Hover area that shows an arrow bubble next to its owner after `delay` ms;
// with followMouse the bubble is placed again as the mouse moves. With
// pressedClose a press hides it. popupCallback, when set, is asked for the
// bubble position (window coordinates) before each showing.
MouseArea {
    id: area
    property string tooltip: ""
    property string arrowType: "top"
    property real arrowWidth: 20
    property real arrowHeight: 10
    property int delay: 1000
    property bool pressedClose: true
    property bool followMouse: false
    property var popupCallback: null
    readonly property bool shown: bubble.visible
    hoverEnabled: true
    acceptedButtons: pressedClose ? Qt.LeftButton : Qt.NoButton
    propagateComposedEvents: true

    function place() {
        var p
        if (typeof area.popupCallback === "function")
            p = area.popupCallback(bubble)
        if (!p) {
            var base = area.followMouse ? area.mapToItem(null, area.mouseX, area.mouseY)
                                        : area.mapToItem(null, area.width / 2, area.height)
            if (area.arrowType === "top")
                p = Qt.point(base.x - bubble.width / 2, base.y + 2)
            else if (area.arrowType === "bottom")
                p = Qt.point(base.x - bubble.width / 2, area.mapToItem(null, 0, 0).y - bubble.height - 2)
            else if (area.arrowType === "left")
                p = Qt.point(area.mapToItem(null, area.width, 0).x + 2, base.y - area.height / 2 - bubble.height / 2)
            else
                p = Qt.point(area.mapToItem(null, 0, 0).x - bubble.width - 2, base.y - area.height / 2 - bubble.height / 2)
        }
        bubble.x = p.x
        bubble.y = p.y
    }
    function showBubble() {
        if (area.tooltip === "")
            return
        place()
        bubble.popup()
    }
    function close() { showTimer.stop(); bubble.close() }

    onEntered: showTimer.restart()
    onExited: close()
    onPositionChanged: if (followMouse && bubble.visible) place()
    onPressed: function (mouse) { if (pressedClose) close(); mouse.accepted = false }

    Timer {
        id: showTimer
        interval: area.delay
        onTriggered: if (area.containsMouse) area.showBubble()
    }
    ArrowTooltipRect {
        id: bubble
        tooltip: area.tooltip
        arrowType: area.arrowType
        arrowWidth: area.arrowWidth
        arrowHeight: area.arrowHeight
    }
}
