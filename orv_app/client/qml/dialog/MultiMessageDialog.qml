import QtQuick
import "../component"

// Message with a second text (hidden when empty) and one button; keys as in
// MessageDialog.
BaseDialog {
    id: dlg
    property string text: ""
    property string message: ""
    property int iContnetAligenment: Text.AlignHCenter
    property int iMessageAligenment: Text.AlignHCenter
    property bool bCloseBtnEnable: true
    property bool bEnableCloseProcess: true
    property string strCloseBtnText: qsTr("Close")
    signal accept()
    signal reject()

    isModalDialog: false
    width: 400
    height: dragStripHeight + column.implicitHeight + 24 + 32 + 24

    function acceptAndClose() {
        dlg.accept()
        if (dlg.bEnableCloseProcess)
            dlg.close()
    }
    onReturnKeyPressed: acceptAndClose()
    onEscapeKeyPressed: acceptAndClose()

    Column {
        id: column
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 10
        SelectableText {
            objectName: "contentText"
            width: parent.width
            text: dlg.text
            horizontalAlignment: dlg.iContnetAligenment
        }
        SelectableText {
            objectName: "messageText"
            width: parent.width
            visible: dlg.message !== ""
            text: dlg.message
            fontSize: 13
            horizontalAlignment: dlg.iMessageAligenment
        }
    }
    DialogButton {
        objectName: "closeButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        primary: true
        text: dlg.strCloseBtnText
        enabled: dlg.bCloseBtnEnable
        onClicked: dlg.acceptAndClose()
    }
}
