import QtQuick
import "../../component"

// One legend line of the timing illustrations: a colour swatch and its text.
Row {
    property color colour: "#1c8ae7"
    property alias text: label.text
    spacing: 8
    Rectangle { width: 12; height: 12; radius: 2; color: parent.colour; anchors.verticalCenter: parent.verticalCenter }
    ZoltText { id: label; textFormat: Text.PlainText; fontSize: 12; color: "#c0c6cc" }
}
