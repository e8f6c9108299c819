import QtQuick

// Selection rectangle with eight handles around actionTarget (an item in the
// same parent). The body moves the target; the handles resize it, keeping its
// aspect ratio when keepRatio is set. The target stays inside its parent.
Item {
    id: sel
    property Item actionTarget: null
    property bool keepRatio: true
    property real resizeRectSize: 6
    property real minSize: 10
    x: actionTarget ? actionTarget.x : 0
    y: actionTarget ? actionTarget.y : 0
    width: actionTarget ? actionTarget.width : 0
    height: actionTarget ? actionTarget.height : 0

    signal changed()

    Rectangle { anchors.fill: parent; color: "transparent"; border.color: "#1c8ae7"; border.width: 1 }

    MouseArea {
        anchors.fill: parent
        property point start
        property point startPos
        onPressed: function (m) { start = mapToItem(sel.parent, m.x, m.y); startPos = Qt.point(sel.actionTarget.x, sel.actionTarget.y) }
        onPositionChanged: function (m) {
            if (!pressed || !sel.actionTarget) return
            var p = mapToItem(sel.parent, m.x, m.y)
            var t = sel.actionTarget
            var pw = t.parent ? t.parent.width : 1e9, ph = t.parent ? t.parent.height : 1e9
            t.x = Math.max(0, Math.min(pw - t.width, startPos.x + p.x - start.x))
            t.y = Math.max(0, Math.min(ph - t.height, startPos.y + p.y - start.y))
            sel.changed()
        }
    }

    Repeater {
        // [x factor, y factor] of each handle: corners and edge middles.
        model: [[0, 0], [0.5, 0], [1, 0], [1, 0.5], [1, 1], [0.5, 1], [0, 1], [0, 0.5]]
        Rectangle {
            readonly property real fx: modelData[0]
            readonly property real fy: modelData[1]
            width: sel.resizeRectSize; height: sel.resizeRectSize
            x: fx * sel.width - width / 2
            y: fy * sel.height - height / 2
            color: "#ffffff"
            border.color: "#1c8ae7"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -2
                property point start
                property rect g
                onPressed: function (m) {
                    var t = sel.actionTarget
                    start = mapToItem(sel.parent, m.x, m.y)
                    g = Qt.rect(t.x, t.y, t.width, t.height)
                }
                onPositionChanged: function (m) {
                    if (!pressed || !sel.actionTarget) return
                    var t = sel.actionTarget
                    var p = mapToItem(sel.parent, m.x, m.y)
                    var dx = p.x - start.x, dy = p.y - start.y
                    var x = g.x, y = g.y, w = g.width, h = g.height
                    if (fx === 1) w = g.width + dx
                    if (fx === 0) w = g.width - dx
                    if (fy === 1) h = g.height + dy
                    if (fy === 0) h = g.height - dy
                    w = Math.max(sel.minSize, w)
                    h = Math.max(sel.minSize, h)
                    if (sel.keepRatio && g.height > 0) {
                        var ratio = g.width / g.height
                        if (fx === 0.5) w = h * ratio
                        else h = w / ratio
                    }
                    var pw = t.parent ? t.parent.width : 1e9, ph = t.parent ? t.parent.height : 1e9
                    if (fx === 0) x = g.x + g.width - w
                    if (fy === 0) y = g.y + g.height - h
                    if (x < 0 || y < 0 || x + w > pw || y + h > ph) return
                    t.x = x; t.y = y; t.width = w; t.height = h
                    sel.changed()
                }
            }
        }
    }
}
