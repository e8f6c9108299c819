import QtQuick
import QtQuick.Controls
import "../component"

// "With or without system logs?"
AssistpanelBaseDialog {
    id: d
    objectName: "logDialog"
    signal submitted(bool withLogs)
    width: 700; height: 450
    background: Rectangle { color: "#252525"; border.color: "#749bca" }
    onAboutToShow: { withLogs.checked = false; withoutLogs.checked = false }
    property alias withLogs: withLogs
    property alias withoutLogs: withoutLogs
    ButtonGroup { buttons: [withLogs, withoutLogs] }
    Column {
        anchors.fill: parent; anchors.margins: 20; spacing: 12
        Text { text: qsTr("Do you want to submit the ticket with the system logs?"); color: "white"; font.pixelSize: 16 }
        AssistpanelPanelRadioButton { id: withLogs; text: qsTr("With the system logs") }
        Text {
            width: parent.width; wrapMode: Text.Wrap; color: "#7bace5"; font.pixelSize: 14
            text: qsTr("System logs help our support team analyze and resolve issues more efficiently. Note that system logs may contain some personal information, such as your device IP address and system configurations.")
        }
        AssistpanelPanelRadioButton { id: withoutLogs; text: qsTr("Without the system logs") }
        Text {
            width: parent.width; wrapMode: Text.Wrap; color: "#7bace5"; font.pixelSize: 14
            text: qsTr("Without the help of system logs, our support team may have more difficulty identifying root causes. Before submitting the request, ensure that you describe the issues in detail and provide useful information such as screenshots. You may click \"Cancel\" to continue filling out the request form.")
        }
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 20 }
        spacing: 10
        AssistpanelPanelTextButton {
            objectName: "logDialogSubmit"; width: 100; text: qsTr("Submit")
            enabled: withLogs.checked || withoutLogs.checked
            onClicked: { d.close(); d.submitted(withLogs.checked) }
        }
        AssistpanelPanelTextButton { objectName: "logDialogCancel"; width: 100; text: qsTr("Cancel"); onClicked: d.close() }
    }

    // Return and Esc act as the button.
    Item {
        id: keyTarget
        focus: true
        Keys.onEscapePressed: d.close()
    }
    onOpened: keyTarget.forceActiveFocus()
}
