import QtQuick
import "../component"

// Message with a "Do not show this message again." box; Close, Return, Enter
// and Esc close it. The owner reads `checked`.
BaseDialog {
    id: dlg
    property string titleText: ""
    property string text: ""
    property alias checked: box.checked
    property string strCloseBtnText: qsTr("Close")

    title: titleText
    width: 520
    height: dragStripHeight + column.implicitHeight + 24 + 32 + 24

    onReturnKeyPressed: close()
    onEscapeKeyPressed: close()

    Column {
        id: column
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 16
        SelectableText { objectName: "messageText"; width: parent.width; text: dlg.text }
        PanelCheckBox { id: box; objectName: "notShowBox"; text: qsTr("Do not show this message again.") }
    }
    DialogButton {
        objectName: "closeButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        primary: true
        text: dlg.strCloseBtnText
        onClicked: dlg.close()
    }
}
