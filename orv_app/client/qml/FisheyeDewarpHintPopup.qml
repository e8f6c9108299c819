import QtQuick
import "component"

// The one-time hint after a dewarped fisheye view is made: wheel to zoom,
// drag to pan. It points at the new view (from below or above), goes after
// 10 s, on any press or wheel in the window, on its close button, or when the
// view goes.
Item {
    id: hint
    objectName: "fisheyeDewarpHintPopup"
    width: 420
    height: box.height + pointerSize
    visible: false
    z: 10001

    readonly property int pointerSize: 30
    property bool pointerOnTop: true
    property var target: null
    // Where the pointer's tip is, in the hint's coordinates.
    property real tipX: width / 2

    function show(pos, t) {
        const host = parent
        const hostWidth = host ? host.width : width
        const hostHeight = host ? host.height : height
        let left = pos.x - width / 2
        left = Math.max(0, Math.min(left, hostWidth - width))
        x = left
        tipX = pos.x - left
        pointerOnTop = pos.y + height + 2 <= hostHeight
        y = pointerOnTop ? pos.y : pos.y - height
        forget()
        target = t
        if (t && t.roiChildClosed)
            t.roiChildClosed.connect(hint.onTargetClosed)
        visible = true
        closeTimer.restart()
    }
    function close() {
        closeTimer.stop()
        visible = false
        forget()
    }
    function forget() {
        if (target && target.roiChildClosed)
            target.roiChildClosed.disconnect(hint.onTargetClosed)
        target = null
    }
    function onTargetClosed() { close() }
    Connections {
        target: hint.target
        ignoreUnknownSignals: true
        function onDestroyed() { hint.close() }
    }
    Timer {
        id: watchTarget
        interval: 200
        repeat: true
        running: hint.visible
        onTriggered: if (!hint.target) hint.close()
    }
    Timer {
        id: closeTimer
        objectName: "hintCloseTimer"
        interval: 10000
        onTriggered: hint.close()
    }

    // Presses and wheels anywhere close the hint and go on to what is below.
    MouseArea {
        objectName: "hintOutsideArea"
        parent: hint.visible && hint.parent ? hint.parent : hint
        anchors.fill: parent
        z: hint.z - 1
        enabled: hint.visible
        visible: hint.visible
        acceptedButtons: Qt.AllButtons
        propagateComposedEvents: true
        onPressed: function(mouse) {
            hint.close()
            mouse.accepted = false
        }
        onWheel: function(wheel) {
            hint.close()
            wheel.accepted = false
        }
    }

    // the pointer
    Canvas {
        id: pointer
        width: hint.pointerSize; height: hint.pointerSize
        x: Math.max(0, Math.min(hint.width - width, hint.tipX - width / 2))
        y: hint.pointerOnTop ? 0 : box.height - 1
        onYChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = "#454B52"
            ctx.strokeStyle = "#749bca"
            ctx.beginPath()
            if (hint.pointerOnTop) {
                ctx.moveTo(width / 2, 1); ctx.lineTo(width, height); ctx.lineTo(0, height)
            } else {
                ctx.moveTo(0, 0); ctx.lineTo(width, 0); ctx.lineTo(width / 2, height - 1)
            }
            ctx.closePath()
            ctx.fill()
            ctx.stroke()
        }
    }

    Rectangle {
        id: box
        y: hint.pointerOnTop ? hint.pointerSize - 1 : 0
        width: hint.width
        height: content.height + 32
        color: "#454B52"
        border.color: "#749bca"
        radius: 4
        // a press on the hint itself is no press outside
        MouseArea { anchors.fill: parent; onWheel: function(w) { w.accepted = true } }

        Column {
            id: content
            x: 16; y: 16
            width: parent.width - 32
            spacing: 12
            Item {
                width: parent.width; height: titleText.height
                Text {
                    id: titleText
                    objectName: "hintTitle"
                    text: qsTr("Fisheye Region Dewarp")
                    color: "#ffffff"
                    font.bold: true
                    font.pixelSize: 16 + setting.fontOffset
                }
                GlyphButton {
                    objectName: "hintCloseButton"
                    anchors.right: parent.right
                    glyph: "\u2715"
                    tooltip: qsTr("Close")
                    width: 20; height: 20
                    onClicked: hint.close()
                }
            }
            Row {
                spacing: 14
                HintMouse { highlight: "wheel" }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text { text: qsTr("Scroll to Zoom"); color: "#ffffff"; font.pixelSize: 14 + setting.fontOffset }
                    Text { text: qsTr("Use mouse wheel to zoom in/out"); color: "#c0c6cc"
                           font.pixelSize: 12 + setting.fontOffset }
                }
            }
            Row {
                spacing: 14
                HintMouse { highlight: "left"; arrows: true }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text { text: qsTr("Drag to Pan"); color: "#ffffff"; font.pixelSize: 14 + setting.fontOffset }
                    Text { text: qsTr("Hold left button and drag to adjust viewing angle"); color: "#c0c6cc"
                           font.pixelSize: 12 + setting.fontOffset }
                }
            }
        }
    }

    // A drawn mouse with one part highlighted, with arrows around it for a drag.
    component HintMouse: Canvas {
        property string highlight: ""
        property bool arrows: false
        width: 56; height: 56
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const cx = width / 2, top = 12, w = 20, h = 32
            ctx.lineWidth = 1.5
            ctx.strokeStyle = "#e6e6e6"
            ctx.beginPath()
            ctx.moveTo(cx - w / 2, top + 10)
            ctx.arc(cx, top + 10, w / 2, Math.PI, 0)
            ctx.lineTo(cx + w / 2, top + h - 10)
            ctx.arc(cx, top + h - 10, w / 2, 0, Math.PI)
            ctx.closePath()
            ctx.stroke()
            ctx.beginPath(); ctx.moveTo(cx - w / 2, top + 12); ctx.lineTo(cx + w / 2, top + 12); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(cx, top); ctx.lineTo(cx, top + 12); ctx.stroke()
            ctx.fillStyle = "#1c8ae7"
            if (highlight === "wheel") {
                ctx.fillRect(cx - 2, top + 3, 4, 7)
            } else if (highlight === "left") {
                ctx.beginPath()
                ctx.moveTo(cx, top + 12); ctx.lineTo(cx - w / 2, top + 12)
                ctx.arc(cx, top + 10, w / 2, Math.PI, 1.5 * Math.PI)
                ctx.closePath(); ctx.fill()
            }
            if (arrows) {
                ctx.strokeStyle = "#1c8ae7"
                const a = [[cx, 4, 0, -1], [cx, height - 4, 0, 1], [4, top + h / 2, -1, 0], [width - 4, top + h / 2, 1, 0]]
                for (let i = 0; i < a.length; ++i) {
                    const x = a[i][0], y = a[i][1], dx = a[i][2], dy = a[i][3]
                    ctx.beginPath()
                    ctx.moveTo(x - dy * 3 - dx * 3, y - dx * 3 - dy * 3)
                    ctx.lineTo(x, y)
                    ctx.lineTo(x + dy * 3 - dx * 3, y + dx * 3 - dy * 3)
                    ctx.stroke()
                }
            }
        }
    }
}
