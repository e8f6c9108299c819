import QtQuick
import QtQuick.Controls
import "../component"

// Offered after login when the operator has cameras but no view: whether to
// make views that together hold every active camera. The close button, "No"
// and "Yes" all store the "Do not show this message again." box; only "Yes"
// emits `accepted` (the main frame then makes the views).
BaseDialog {
    id: dlg
    objectName: "createAllCameraViewDialog"
    signal accepted()

    title: ""
    width: 520
    height: 280
    resizableWidth: false
    resizableHeight: false
    minimumWidth: 520
    maximumWidth: 520
    minimumHeight: 280
    maximumHeight: 280

    function finish(yes) {
        setting.hideCreateAllCameraViewPrompt = box.checked
        dlg.close()
        if (yes)
            dlg.accepted()
    }
    onVisibleChanged: if (visible) box.checked = false
    onEscapeKeyPressed: finish(false)

    ToolButton {
        objectName: "closeButton"
        anchors { right: parent.right; top: parent.top; margins: 6 }
        width: 28; height: 28
        text: "\u2715"
        ToolTip.text: qsTr("Close")
        ToolTip.visible: hovered
        onClicked: dlg.finish(false)
    }
    Column {
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 24
        SelectableText {
            objectName: "messageText"
            width: parent.width
            text: qsTr("Do you want to automatically create a view that contains all cameras?")
        }
        PanelCheckBox { id: box; objectName: "notShowBox"; text: qsTr("Do not show this message again.") }
    }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton { objectName: "noButton"; text: qsTr("No"); onClicked: dlg.finish(false) }
        DialogButton { objectName: "yesButton"; primary: true; text: qsTr("Yes"); onClicked: dlg.finish(true) }
    }
}
