import QtQuick
import Qt5Compat.GraphicalEffects

// Rectangle with a drop shadow.
Item {
    id: root
    property alias color: rect.color
    property alias radius: rect.radius
    property alias border: rect.border
    property color shadowColor: "#80000000"
    property real shadowRadius: 12
    Rectangle { id: rect; anchors.fill: parent; color: "#262a2f" }
    DropShadow {
        anchors.fill: rect
        source: rect
        radius: root.shadowRadius
        samples: 25
        verticalOffset: 3
        color: root.shadowColor
        z: -1
    }
}
