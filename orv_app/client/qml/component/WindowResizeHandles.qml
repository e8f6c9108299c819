import QtQuick
import QtQuick.Window

// Edge (5 px) and corner (10 px) handles of a frameless top-level window. A
// gesture follows the global cursor from the press: right and bottom edges
// grow with it, left and top edges move while the opposite edge stays. Sizes
// are clamped to [minimum, maximum]; a top edge stays below the available top
// of the screen under the cursor. Crossing to another screen restarts the
// gesture there instead of applying the jump. The geometry goes through
// globalData.setWindowGeometry so the window's own size bindings survive.
Item {
    id: handles
    anchors.fill: parent
    z: 100000

    property var target: null
    property bool resizableWidth: true
    property bool resizableHeight: true
    property real minWidth: 1
    property real minHeight: 1
    property real maxWidth: 16777215
    property real maxHeight: 16777215
    property bool resizing: false
    readonly property real edge: 5
    readonly property real corner: 10
    readonly property bool windowed: target !== null && target !== undefined
                                     && (target.visibility === Window.Windowed || target.visibility === Window.AutomaticVisibility)

    property point startCursor: Qt.point(0, 0)
    property rect startGeometry: Qt.rect(0, 0, 0, 0)
    property int startScreen: -1

    signal resized()

    visible: windowed

    function bounds(minV, maxV) {
        var lo = Math.max(1, minV)
        var hi = Math.max(lo, Math.max(1, maxV))
        return [lo, hi]
    }
    function clamp(v, b) { return Math.max(b[0], Math.min(b[1], v)) }

    function cursorScreen(p) { return globalData.getCurrentScreenIndex(Qt.rect(p.x, p.y, 1, 1)) }

    function begin() {
        if (!handles.target)
            return
        var t = handles.target
        handles.startCursor = globalData.globalMousePos()
        handles.startGeometry = Qt.rect(t.x, t.y, t.width, t.height)
        handles.startScreen = cursorScreen(handles.startCursor)
        handles.resizing = true
    }

    function update(left, top, right, bottom) {
        var t = handles.target
        if (!t || !handles.resizing)
            return
        var cur = globalData.globalMousePos()
        var screen = cursorScreen(cur)
        if (screen !== handles.startScreen) {
            handles.startCursor = cur
            handles.startGeometry = Qt.rect(t.x, t.y, t.width, t.height)
            handles.startScreen = screen
            return
        }
        var g = handles.startGeometry
        var dx = cur.x - handles.startCursor.x
        var dy = cur.y - handles.startCursor.y
        var x = g.x, y = g.y, w = g.width, h = g.height
        var bw = bounds(handles.minWidth, handles.maxWidth)
        var bh = bounds(handles.minHeight, handles.maxHeight)
        if (handles.resizableWidth && right)
            w = clamp(g.width + dx, bw)
        else if (handles.resizableWidth && left) {
            w = clamp(g.width - dx, bw)
            x = g.x + g.width - w
        }
        if (handles.resizableHeight && bottom)
            h = clamp(g.height + dy, bh)
        else if (handles.resizableHeight && top) {
            h = clamp(g.height - dy, bh)
            y = g.y + g.height - h
            var avail = globalData.getPrimaryScreenGeometry(Qt.rect(cur.x, cur.y, 1, 1), false)
            if (avail && y < avail.y) {
                y = avail.y
                h = clamp(g.y + g.height - y, bh)
            }
        }
        globalData.setWindowGeometry(t, Qt.rect(Math.round(x), Math.round(y), Math.round(w), Math.round(h)))
    }

    function finish() {
        if (!handles.resizing)
            return
        handles.resizing = false
        handles.resized()
    }

    component Handle: MouseArea {
        property bool l: false
        property bool t: false
        property bool r: false
        property bool b: false
        enabled: ((l || r) && handles.resizableWidth) || ((t || b) && handles.resizableHeight)
        hoverEnabled: enabled
        cursorShape: (l && t) || (r && b) ? Qt.SizeFDiagCursor
                   : (r && t) || (l && b) ? Qt.SizeBDiagCursor
                   : (l || r) ? Qt.SizeHorCursor : Qt.SizeVerCursor
        onPressed: handles.begin()
        onPositionChanged: if (pressed) handles.update(l, t, r, b)
        onReleased: handles.finish()
        onCanceled: handles.finish()
    }

    Handle { objectName: "leftEdge"; l: true; x: 0; y: handles.corner; width: handles.edge; height: parent.height - 2 * handles.corner }
    Handle { objectName: "rightEdge"; r: true; x: parent.width - handles.edge; y: handles.corner; width: handles.edge; height: parent.height - 2 * handles.corner }
    Handle { objectName: "topEdge"; t: true; x: handles.corner; y: 0; width: parent.width - 2 * handles.corner; height: handles.edge }
    Handle { objectName: "bottomEdge"; b: true; x: handles.corner; y: parent.height - handles.edge; width: parent.width - 2 * handles.corner; height: handles.edge }
    Handle { objectName: "topLeftCorner"; l: true; t: true; z: 1; width: handles.corner; height: handles.corner }
    Handle { objectName: "topRightCorner"; r: true; t: true; z: 1; x: parent.width - handles.corner; width: handles.corner; height: handles.corner }
    Handle { objectName: "bottomLeftCorner"; l: true; b: true; z: 1; y: parent.height - handles.corner; width: handles.corner; height: handles.corner }
    Handle { objectName: "bottomRightCorner"; r: true; b: true; z: 1; x: parent.width - handles.corner; y: parent.height - handles.corner; width: handles.corner; height: handles.corner }
}
