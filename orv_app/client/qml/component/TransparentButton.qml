import QtQuick
import Qt5Compat.GraphicalEffects

// Icon button without a face of its own: a fill shows while hovered (or while
// containsActive is set), the tooltip is made on first hover only.
Item {
    id: btn
    implicitWidth: 32
    implicitHeight: 32

    property string iconSource: ""
    property string tooltip: ""
    property real iconMarign: height / 8
    property bool isCircle: false
    property bool mirror: false
    property color overlayColor: "transparent"
    property bool containsActive: false
    property color hoverColor: "#5c656e"
    property color pressedColor: Qt.darker(hoverColor, 1.2)
    property real radius: 2
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed

    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: if (btn.enabled) btn.clicked()

    Rectangle {
        anchors.fill: parent
        radius: btn.isCircle ? width / 2 : btn.radius
        color: area.pressed ? btn.pressedColor : btn.hoverColor
        visible: btn.enabled && (area.containsMouse || btn.containsActive)
    }
    Image {
        id: icon
        anchors.fill: parent
        anchors.margins: btn.iconMarign
        source: btn.iconSource
        fillMode: Image.PreserveAspectFit
        smooth: globalData.isMacOS
        mirror: btn.mirror
        opacity: btn.enabled ? 1 : 0.4
        visible: btn.overlayColor.a === 0
    }
    ColorOverlay {
        anchors.fill: icon
        source: icon
        color: btn.overlayColor
        visible: btn.overlayColor.a > 0
        opacity: icon.opacity
    }
    TooltipArea {
        id: area
        anchors.fill: parent
        tooltip: btn.tooltip
        acceptedButtons: Qt.LeftButton
        onClicked: btn.clicked()
    }
}
