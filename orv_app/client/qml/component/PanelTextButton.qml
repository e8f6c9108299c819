import QtQuick

// Text button of the older family; `primary` gives the blue style of the main
// action of a dialog.
Item {
    id: btn
    property string text: ""
    property string tooltip: ""
    property int fontSize: 14
    property bool primary: false
    property real minimumWidth: 80
    property string iconSource: ""
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    implicitWidth: Math.max(minimumWidth, label.implicitWidth + 32)
    implicitHeight: 32
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (btn.enabled) btn.clicked()
    Rectangle {
        anchors.fill: parent
        radius: 2
        color: btn.primary ? (area.pressed ? "#166fba" : (area.containsMouse ? "#3a9bee" : "#1c8ae7"))
                           : (area.pressed ? "#2a3036" : (area.containsMouse ? "#5c656e" : "#454c54"))
        opacity: btn.enabled ? 1 : 0.4
    }
    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, btn.width - 8)
        elide: Text.ElideRight
        text: btn.text
        color: "#ffffff"
        opacity: btn.enabled ? 1 : 0.6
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
