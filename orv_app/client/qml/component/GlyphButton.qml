import QtQuick

// Small square button drawn with a text glyph (clear, eye, keyboard).
Rectangle {
    id: btn
    property string glyph: ""
    property string tooltip: ""
    signal clicked()
    width: 22
    height: 22
    radius: 2
    color: area.containsMouse ? "#3a4149" : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Text {
        anchors.centerIn: parent
        text: btn.glyph
        color: "#c0c6cc"
        font.pixelSize: 12 + setting.fontOffset
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: btn.clicked()
    }
}
