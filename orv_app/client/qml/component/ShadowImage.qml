import QtQuick
import Qt5Compat.GraphicalEffects

// Image with a drop shadow.
Item {
    id: root
    property alias source: img.source
    property alias fillMode: img.fillMode
    property color shadowColor: "#80000000"
    property real shadowRadius: 8
    implicitWidth: img.implicitWidth
    implicitHeight: img.implicitHeight
    Image { id: img; anchors.fill: parent; fillMode: Image.PreserveAspectFit; visible: false }
    DropShadow {
        anchors.fill: img
        source: img
        radius: root.shadowRadius
        samples: 17
        verticalOffset: 2
        color: root.shadowColor
    }
}
