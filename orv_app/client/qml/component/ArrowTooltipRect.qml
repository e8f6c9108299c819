import QtQuick
import QtQuick.Shapes

// Tooltip bubble with an arrow on one side ("top", "bottom", "left", "right");
// the arrow side is where the bubble points to its owner.
ZoltPopupItem {
    id: bubble
    property string tooltip: ""
    property string arrowType: "top"
    property real arrowWidth: 20
    property real arrowHeight: 10
    property real arrowOffset: -1
    property int fontSize: 12
    property real maxTextWidth: 300
    property color fillColor: "#f0f0f0"
    readonly property bool vertical: arrowType === "top" || arrowType === "bottom"
    readonly property real bodyWidth: Math.min(label.implicitWidth, maxTextWidth) + 16
    readonly property real bodyHeight: label.implicitHeight + 10

    closeOnOutsideClick: false
    autoPlace: false
    animateOpen: false
    width: bodyWidth + (vertical ? 0 : arrowHeight)
    height: bodyHeight + (vertical ? arrowHeight : 0)

    Rectangle {
        id: body
        x: bubble.arrowType === "left" ? bubble.arrowHeight : 0
        y: bubble.arrowType === "top" ? bubble.arrowHeight : 0
        width: bubble.bodyWidth
        height: bubble.bodyHeight
        radius: 3
        color: bubble.fillColor
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            id: arrowPath
            fillColor: bubble.fillColor
            strokeColor: "transparent"
            readonly property real mid: bubble.arrowOffset >= 0 ? bubble.arrowOffset
                                        : (bubble.vertical ? bubble.width / 2 : bubble.height / 2)
            startX: bubble.arrowType === "top" || bubble.arrowType === "bottom" ? mid - bubble.arrowWidth / 2
                    : (bubble.arrowType === "left" ? bubble.arrowHeight : bubble.bodyWidth)
            startY: bubble.arrowType === "top" ? bubble.arrowHeight
                    : (bubble.arrowType === "bottom" ? bubble.bodyHeight : mid - bubble.arrowWidth / 2)
            PathLine {
                x: bubble.vertical ? arrowPath.mid : (bubble.arrowType === "left" ? 0 : bubble.width)
                y: bubble.vertical ? (bubble.arrowType === "top" ? 0 : bubble.height) : arrowPath.mid
            }
            PathLine {
                x: bubble.vertical ? arrowPath.mid + bubble.arrowWidth / 2 : arrowPath.startX
                y: bubble.vertical ? arrowPath.startY : arrowPath.mid + bubble.arrowWidth / 2
            }
        }
    }
    Text {
        id: label
        x: body.x + 8
        y: body.y + 5
        width: Math.min(implicitWidth, bubble.maxTextWidth)
        text: bubble.tooltip
        wrapMode: Text.Wrap
        color: "#202020"
        font.pixelSize: bubble.fontSize + setting.fontOffset
    }
}
