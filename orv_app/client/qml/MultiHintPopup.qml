import QtQuick
import QtQuick.Controls

// A feature hint with several rows (title and text each) in one bubble.
Popup {
    id: root
    property string title: ""
    // [{ title, text }]
    property var rows: []
    property url icon: ""
    signal dismissed(bool doNotShowAgain)

    width: icon.toString() !== "" ? 600 : 500
    padding: 16
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "#454B52"; border.color: "#749bca"; radius: 4 }
    contentItem: Column {
        spacing: 8
        Text { text: root.title; color: "white"; font.bold: true; font.pixelSize: setting.fontOffset + 14 }
        Repeater {
            objectName: "hintRows"
            model: root.rows
            delegate: Column {
                width: root.availableWidth
                Text { text: modelData.title; color: "white"; font.pixelSize: setting.fontOffset + 13
                       wrapMode: Text.Wrap; width: parent.width }
                Text { text: modelData.text; color: "#dcdfe3"; font.pixelSize: setting.fontOffset + 12
                       wrapMode: Text.Wrap; width: parent.width }
            }
        }
        Row {
            spacing: 12
            CheckBox { id: stopBox; text: qsTr("Do not show this message again.") }
            Button { text: qsTr("OK"); onClicked: { root.dismissed(stopBox.checked); root.close() } }
        }
    }
}
