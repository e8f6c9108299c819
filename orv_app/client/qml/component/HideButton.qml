import QtQuick

// Collapse / expand arrow; the arrow turns with `hiding`.
Item {
    id: btn
    property bool hiding: false
    property real btnRotation: 0
    property string tooltip: ""
    implicitWidth: 20
    implicitHeight: 20
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Text {
        anchors.centerIn: parent
        text: "\u25BE"
        rotation: btn.btnRotation + (btn.hiding ? -90 : 0)
        color: area.containsMouse ? "#ffffff" : "#c0c6cc"
        font.pixelSize: 14 + setting.fontOffset
    }
    TooltipArea {
        id: area
        anchors.fill: parent
        tooltip: btn.tooltip
        acceptedButtons: Qt.LeftButton
        onClicked: btn.clicked()
    }
}
