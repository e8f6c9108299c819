import QtQuick
import "../component"

// Message with one button. The button, Return, Enter and Esc all emit accept()
// and close the dialog, unless bEnableCloseProcess leaves closing to the owner.
BaseDialog {
    id: dlg
    property string text: ""
    property bool bCloseBtnEnable: true
    property bool bEnableCloseProcess: true
    property string strCloseBtnText: qsTr("Close")
    property real textImplicitWidth: 520 - 48
    property int fontSize: 14
    signal accept()
    signal reject()

    isModalDialog: false
    resizableHeight: false
    width: 520
    height: Math.max(200, dragStripHeight + messageText.height + 24 + closeBtn.height + 24)

    function acceptAndClose() {
        dlg.accept()
        if (dlg.bEnableCloseProcess)
            dlg.close()
    }
    onReturnKeyPressed: acceptAndClose()
    onEscapeKeyPressed: acceptAndClose()

    SelectableText {
        id: messageText
        objectName: "messageText"
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        textFormat: TextEdit.RichText
        text: dlg.text
        fontSize: dlg.fontSize
        onLinkActivated: function (link) { dataService.openUrl(link) }
    }
    DialogButton {
        id: closeBtn
        objectName: "closeButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        primary: true
        text: dlg.strCloseBtnText
        enabled: dlg.bCloseBtnEnable
        onClicked: dlg.acceptAndClose()
    }
}
