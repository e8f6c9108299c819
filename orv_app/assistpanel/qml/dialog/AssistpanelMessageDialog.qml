import QtQuick
import QtQuick.Controls
import "../component"

// Message box with one button; the form decides what accepting means.
AssistpanelBaseDialog {
    id: d
    objectName: "messageDialog"
    property string title
    property string text
    property string buttonText: qsTr("Close")
    signal accepted()
    width: 520; height: Math.max(200, column.implicitHeight + 20)
    function show(t, msg) { title = t; text = msg; open() }
    Column {
        id: column
        anchors.fill: parent; anchors.margins: 10; spacing: 12
        Text { text: d.title; color: "white"; font.pixelSize: 15; font.bold: true }
        TextEdit {
            width: parent.width; readOnly: true; selectByMouse: true; wrapMode: TextEdit.Wrap
            text: d.text; color: "white"; font.pixelSize: 13; textFormat: TextEdit.AutoText
            onLinkActivated: (link) => Qt.openUrlExternally(link)
        }
        AssistpanelPanelTextButton { objectName: "messageDialogButton"; width: 100; text: d.buttonText; onClicked: d.accepted() }
    }

    // Return and Esc act as the button.
    Item {
        id: keyTarget
        focus: true
        Keys.onReturnPressed: d.accepted()
        Keys.onEnterPressed: d.accepted()
        Keys.onEscapePressed: d.accepted()
    }
    onOpened: keyTarget.forceActiveFocus()
}
