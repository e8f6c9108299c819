import QtQuick
import "../component"

// Question with Yes, No and Cancel. Yes, Return and Enter accept; No rejects;
// Cancel and Esc only close.
BaseDialog {
    id: dlg
    property string description: ""
    property string acceptBtnText: qsTr("Yes")
    property string rejectBtnText: qsTr("No")
    property string cancelBtnText: qsTr("Cancel")
    signal accept()
    signal reject()

    width: Math.max(400, buttons.implicitWidth + 48)
    height: dragStripHeight + descriptionText.height + 24 + 32 + 24

    function doAccept() { dlg.close(); dlg.accept() }
    function doReject() { dlg.close(); dlg.reject() }
    onReturnKeyPressed: doAccept()
    onEscapeKeyPressed: close()

    SelectableText {
        id: descriptionText
        objectName: "descriptionText"
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        text: dlg.description
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        DialogButton { objectName: "acceptButton"; primary: true; text: dlg.acceptBtnText; onClicked: dlg.doAccept() }
        DialogButton { objectName: "rejectButton"; text: dlg.rejectBtnText; onClicked: dlg.doReject() }
        DialogButton { objectName: "cancelButton"; text: dlg.cancelBtnText; onClicked: dlg.close() }
    }
}
