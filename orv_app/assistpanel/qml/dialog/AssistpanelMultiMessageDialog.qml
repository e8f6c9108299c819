import QtQuick
import QtQuick.Controls
import "../component"

AssistpanelBaseDialog {
    id: d
    objectName: "multiMessageDialog"
    property string title
    property string text
    property string message
    width: 400; height: column.implicitHeight + 20
    function show(t, txt, msg) { title = t; text = txt; message = msg; open() }
    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
        spacing: 10
        Text { text: d.title; color: "white"; font.pixelSize: 15; font.bold: true }
        Row {
            spacing: 10
            Image { source: "qrc:/images/ic_warning_notification.svg"; width: 35; height: 35; sourceSize: Qt.size(35, 35) }
            Text { width: 320; text: d.text; color: "white"; font.pixelSize: 15; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignLeft }
        }
        Text { visible: d.message.length > 0; width: parent.width; text: d.message; color: "#c8ccd0"; font.pixelSize: 12; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignLeft }
        AssistpanelPanelTextButton { objectName: "multiMessageDialogButton"; width: 100; text: qsTr("Close"); onClicked: d.close() }
    }

    // Return and Esc act as the button.
    Item {
        id: keyTarget
        focus: true
        Keys.onReturnPressed: d.close()
        Keys.onEnterPressed: d.close()
        Keys.onEscapePressed: d.close()
    }
    onOpened: keyTarget.forceActiveFocus()
}
