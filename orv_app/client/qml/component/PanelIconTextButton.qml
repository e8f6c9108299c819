import QtQuick

// Icon plus text button of the older family.
Item {
    id: btn
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 32
    property string iconSource: ""
    property string text: ""
    property string tooltip: ""
    property int fontSize: 14
    property real iconSize: 16
    readonly property bool hovered: area.containsMouse
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (btn.enabled) btn.clicked()
    Rectangle {
        anchors.fill: parent
        radius: 2
        color: area.pressed ? "#2a3036" : (area.containsMouse ? "#5c656e" : "#323941")
        border.color: "#4a525b"
        opacity: btn.enabled ? 1 : 0.5
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Image {
            source: btn.iconSource
            visible: btn.iconSource !== ""
            width: btn.iconSize
            height: btn.iconSize
            anchors.verticalCenter: parent.verticalCenter
            fillMode: Image.PreserveAspectFit
        }
        Text {
            text: btn.text
            color: "#e6e6e6"
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: btn.fontSize + setting.fontOffset
        }
    }
    TooltipArea {
        id: area
        anchors.fill: parent
        tooltip: btn.tooltip
        acceptedButtons: Qt.LeftButton
        onClicked: btn.clicked()
    }
}
