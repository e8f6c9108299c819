import QtQuick

// Flat capsule button.
Item {
    id: btn
    property string text: ""
    property int fontSize: 13
    property color color: "#3a4149"
    property color hoverColor: "#4d5660"
    property color textColor: "#f2f2f2"
    implicitWidth: label.implicitWidth + 28
    implicitHeight: 28
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (btn.enabled) btn.clicked()
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: area.containsMouse ? btn.hoverColor : btn.color
        opacity: btn.enabled ? 1 : 0.5
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: btn.text
        color: btn.textColor
        font.pixelSize: btn.fontSize + setting.fontOffset
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: btn.clicked() }
}
