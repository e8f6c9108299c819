import QtQuick
import QtQuick.Controls

// A feature hint: a bubble with a title, a message, an arrow towards the
// feature and a box to stop showing the hint.
Popup {
    id: root
    property string title: ""
    property string message: ""
    property url icon: ""
    property bool doNotShowAgain: false
    // Which edge the arrow sits on, pointing at the hinted control.
    property string arrowEdge: "top"
    signal dismissed(bool doNotShowAgain)

    width: icon.toString() !== "" ? 600 : 500
    padding: 16
    modal: false
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: "#454B52"
        border.color: "#749bca"
        radius: 4
        Rectangle {
            objectName: "hintArrow"
            width: 12; height: 12; rotation: 45
            color: "#454B52"; border.color: "#749bca"
            x: root.arrowEdge === "left" ? -6 : parent.width / 2 - 6
            y: root.arrowEdge === "top" ? -6 : (root.arrowEdge === "bottom" ? parent.height - 6 : parent.height / 2 - 6)
        }
    }
    contentItem: Column {
        spacing: 10
        Row {
            spacing: 12
            Image { visible: root.icon.toString() !== ""; source: root.icon; sourceSize: Qt.size(48, 48) }
            Column {
                spacing: 6
                width: root.availableWidth - (root.icon.toString() !== "" ? 60 : 0)
                Text { objectName: "hintTitle"; text: root.title; color: "white"; font.bold: true
                       font.pixelSize: setting.fontOffset + 14; wrapMode: Text.Wrap; width: parent.width }
                Text { objectName: "hintMessage"; text: root.message; color: "#dcdfe3"
                       font.pixelSize: setting.fontOffset + 12; wrapMode: Text.Wrap; width: parent.width }
            }
        }
        Row {
            spacing: 12
            CheckBox { id: stopBox; text: qsTr("Do not show this message again."); checked: root.doNotShowAgain }
            Button { text: qsTr("OK"); onClicked: { root.dismissed(stopBox.checked); root.close() } }
        }
    }
}
