import QtQuick
import QtQuick.Shapes

// Pie of a fraction (0..1); red above 0.95 to warn of a nearly full resource.
Item {
    id: pie
    property real percent: 0
    property string tooltip: ""
    readonly property real fraction: Math.max(0, Math.min(1, percent))
    readonly property color fillColor: percent > 0.95 ? "#e5484d" : "#1c8ae7"
    implicitWidth: 16
    implicitHeight: 16
    Rectangle { anchors.fill: parent; radius: width / 2; color: "#4a525b" }
    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: pie.fillColor
            strokeColor: "transparent"
            startX: pie.width / 2
            startY: pie.height / 2
            PathAngleArc {
                centerX: pie.width / 2; centerY: pie.height / 2
                radiusX: pie.width / 2; radiusY: pie.height / 2
                startAngle: -90
                sweepAngle: 360 * pie.fraction
                moveToStart: false
            }
            PathLine { x: pie.width / 2; y: pie.height / 2 }
        }
    }
    TooltipArea { anchors.fill: parent; tooltip: pie.tooltip }
}
