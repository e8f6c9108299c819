import QtQuick
import QtQuick.Window
import QtQuick.Layouts

// Edge resizing of an item inside a window. For an item laid out by a
// RowLayout/ColumnLayout (layoutMode) the drag shows a hint line and sets the
// layout's preferred size on release. With keepInWindow the target is kept
// within its bounds and inside its window whenever those change.
Item {
    id: area
    anchors.fill: resizeTarget === parent ? parent : undefined

    property Item resizeTarget: parent
    property real resizeMargins: 4
    property real minWidth: 1
    property real maxWidth: 16777215
    property real minHeight: 1
    property real maxHeight: 16777215
    property bool keepInWindow: false
    property bool resizableWidth: true
    property bool resizableHeight: true
    property bool layoutMode: false
    readonly property bool pressed: leftEdge.pressed || rightEdge.pressed || topEdge.pressed || bottomEdge.pressed
    property rect hintRect: Qt.rect(0, 0, 0, 0)

    signal resized()

    function hostWindow() { return area.resizeTarget ? area.resizeTarget.Window.window : null }

    // Applies the bounds and keeps the target inside its window; does nothing
    // while dragging, for an empty or minimised window, or without a usable
    // maximum.
    function fitTarget() {
        var t = area.resizeTarget
        var win = hostWindow()
        if (!t || !win || area.pressed)
            return
        if (win.width <= 0 || win.height <= 0 || win.visibility === Window.Minimized)
            return
        if (area.maxWidth <= 0 || area.maxHeight <= 0)
            return
        if (t.width > area.maxWidth)
            t.width = Math.max(area.minWidth, area.maxWidth)
        if (t.height > area.maxHeight)
            t.height = Math.max(area.minHeight, area.maxHeight)
        if (!t.visible || !t.parent)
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

    function scheduleFit() { if (area.keepInWindow) Qt.callLater(area.fitTarget) }

    Connections {
        target: area.resizeTarget
        function onWidthChanged() { area.scheduleFit() }
        function onHeightChanged() { area.scheduleFit() }
        function onVisibleChanged() { area.scheduleFit() }
    }
    Connections {
        target: area.hostWindow()
        ignoreUnknownSignals: true
        function onWidthChanged() { area.scheduleFit() }
        function onHeightChanged() { area.scheduleFit() }
    }
    onMaxWidthChanged: scheduleFit()
    onMaxHeightChanged: scheduleFit()

    function clampW(w) { return Math.max(area.minWidth, Math.min(area.maxWidth > 0 ? area.maxWidth : w, w)) }
    function clampH(h) { return Math.max(area.minHeight, Math.min(area.maxHeight > 0 ? area.maxHeight : h, h)) }

    component Edge: MouseArea {
        id: edgeArea
        property bool l: false
        property bool r: false
        property bool t: false
        property bool b: false
        property point start: Qt.point(0, 0)
        property rect startGeom: Qt.rect(0, 0, 0, 0)
        enabled: (l || r) ? area.resizableWidth : area.resizableHeight
        hoverEnabled: enabled
        cursorShape: (l || r) ? Qt.SizeHorCursor : Qt.SizeVerCursor
        onPressed: function (mouse) {
            var tg = area.resizeTarget
            start = mapToItem(null, mouse.x, mouse.y)
            startGeom = Qt.rect(tg.x, tg.y, tg.width, tg.height)
        }
        onPositionChanged: function (mouse) {
            if (!pressed)
                return
            var tg = area.resizeTarget
            var p = mapToItem(null, mouse.x, mouse.y)
            var dx = p.x - start.x, dy = p.y - start.y
            var g = startGeom
            var x = g.x, y = g.y, w = g.width, h = g.height
            if (r) w = area.clampW(g.width + dx)
            if (l) { w = area.clampW(g.width - dx); x = g.x + g.width - w }
            if (b) h = area.clampH(g.height + dy)
            if (t) { h = area.clampH(g.height - dy); y = g.y + g.height - h }
            if (area.layoutMode) {
                area.hintRect = Qt.rect(x, y, w, h)
                return
            }
            tg.x = x; tg.y = y; tg.width = w; tg.height = h
        }
        onReleased: {
            var tg = area.resizeTarget
            if (area.layoutMode) {
                if (l || r) tg.Layout.preferredWidth = area.hintRect.width
                if (t || b) tg.Layout.preferredHeight = area.hintRect.height
                area.hintRect = Qt.rect(0, 0, 0, 0)
            }
            area.resized()
            if (area.keepInWindow)
                area.fitTarget()
        }
    }

    Edge { id: leftEdge; objectName: "leftEdge"; l: true; width: area.resizeMargins; height: parent.height }
    Edge { id: rightEdge; objectName: "rightEdge"; r: true; x: parent.width - area.resizeMargins; width: area.resizeMargins; height: parent.height }
    Edge { id: topEdge; objectName: "topEdge"; t: true; x: area.resizeMargins; width: parent.width - 2 * area.resizeMargins; height: area.resizeMargins }
    Edge { id: bottomEdge; objectName: "bottomEdge"; b: true; x: area.resizeMargins; y: parent.height - area.resizeMargins; width: parent.width - 2 * area.resizeMargins; height: area.resizeMargins }

    // Where the edge will go once released (layout mode).
    Rectangle {
        objectName: "hintLine"
        visible: area.layoutMode && area.pressed
        color: "#1c8ae7"
        x: rightEdge.pressed ? area.hintRect.width - 1 : (leftEdge.pressed ? area.width - area.hintRect.width : 0)
        y: bottomEdge.pressed ? area.hintRect.height - 1 : (topEdge.pressed ? area.height - area.hintRect.height : 0)
        width: (leftEdge.pressed || rightEdge.pressed) ? 2 : area.width
        height: (topEdge.pressed || bottomEdge.pressed) ? 2 : area.height
    }
}
