import QtQuick
import "../../component"

// A type of a rule's events or actions: its icon and how many of it the rule
// holds; the type's name as tooltip.
Rectangle {
    id: chip
    property string icon: ""
    property int count: 0
    property string tooltip: ""
    width: content.implicitWidth + 12
    height: 24
    radius: 12
    color: "#3a4149"
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: chip.icon
            sourceSize: Qt.size(16, 16)
            width: 16; height: 16
        }
        ZoltText {
            objectName: "chipCount"
            anchors.verticalCenter: parent.verticalCenter
            text: String(chip.count)
            textFormat: Text.PlainText
            fontSize: 12
        }
    }
    TooltipArea { anchors.fill: parent; tooltip: chip.tooltip; delay: 400 }
}
