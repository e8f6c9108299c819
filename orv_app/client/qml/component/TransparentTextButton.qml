import QtQuick

// Text button without a face of its own; the fill shows while hovered.
Item {
    id: btn
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 28
    property string text: ""
    property string tooltip: ""
    property int fontSize: 14
    property color textColor: "#e6e6e6"
    property color hoverColor: "#5c656e"
    property bool containsActive: false
    readonly property bool hovered: area.containsMouse
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (btn.enabled) btn.clicked()
    Rectangle {
        anchors.fill: parent
        radius: 2
        color: btn.hoverColor
        visible: btn.enabled && (area.containsMouse || btn.containsActive)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: btn.text
        color: btn.textColor
        opacity: btn.enabled ? 1 : 0.4
        font.pixelSize: btn.fontSize + setting.fontOffset
    }
    TooltipArea {
        id: area
        anchors.fill: parent
        tooltip: btn.tooltip
        acceptedButtons: Qt.LeftButton
        onClicked: btn.clicked()
    }
}
