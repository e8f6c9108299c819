import QtQuick

// Section header with an icon and a text; a click collapses or expands the
// section when it is collapsible.
Item {
    id: bar
    property string text: ""
    property string iconSource: ""
    property bool isCollapsed: false
    property bool collapsible: true
    property int fontSize: 14
    implicitWidth: 240
    implicitHeight: 32
    Accessible.role: Accessible.Button
    Accessible.name: text
    Rectangle { anchors.fill: parent; color: area.containsMouse ? "#2f353b" : "#262a2f" }
    Image {
        id: icon
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        source: bar.iconSource
        visible: source != ""
        width: visible ? 16 : 0; height: 16
    }
    Text {
        x: icon.x + icon.width + 8
        width: parent.width - x - 28
        anchors.verticalCenter: parent.verticalCenter
        text: bar.text
        elide: Text.ElideRight
        color: "#e6e6e6"
        font.pixelSize: bar.fontSize + setting.fontOffset
    }
    HideButton {
        visible: bar.collapsible
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        hiding: bar.isCollapsed
        enabled: false
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (bar.collapsible) bar.isCollapsed = !bar.isCollapsed
    }
}
