import QtQuick
import "../component"

// Warning with a second text, a Download button (not on the device's own
// display), Close and an optional Cancel. Close, Return and Enter emit accept()
// without closing: the owner decides; Cancel and Esc reject and close.
BaseDialog {
    id: dlg
    property string text: ""
    property string message: ""
    property string iconSource: "../images/ic_warning.svg"
    property int textFontSize: 16
    property int messageFontSize: 13
    property string strCloseBtnText: qsTr("Close")
    property string strDownloadBtnText: qsTr("Download")
    property string cancelBtnText: qsTr("Cancel")
    property bool showDownloadBtn: true
    property bool showCancelBtn: false
    property alias notShowNextTimeCheckBox: notShowBox
    signal accept()
    signal reject()
    signal downloadClient()

    width: 570
    height: dragStripHeight + column.implicitHeight + 24 + 32 + 24

    function doReject() { dlg.reject(); dlg.close() }
    onReturnKeyPressed: accept()
    onEscapeKeyPressed: doReject()

    Column {
        id: column
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 12
        Row {
            spacing: 12
            width: parent.width
            ZoltImage { source: dlg.iconSource; width: 32; height: 32 }
            SelectableText {
                objectName: "contentText"
                width: parent.width - 44
                text: dlg.text
                fontSize: dlg.textFontSize
            }
        }
        SelectableText {
            objectName: "messageText"
            width: parent.width
            visible: dlg.message !== ""
            text: dlg.message
            fontSize: dlg.messageFontSize
        }
        PanelCheckBox {
            id: notShowBox
            objectName: "notShowNextTimeCheckBox"
            visible: false
            text: qsTr("Do not show this message again.")
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        DialogButton {
            objectName: "downloadButton"
            visible: dlg.showDownloadBtn && !globalData.isZOLTMachine
            text: dlg.strDownloadBtnText
            onClicked: dlg.downloadClient()
        }
        DialogButton {
            objectName: "closeButton"
            primary: true
            text: dlg.strCloseBtnText
            onClicked: dlg.accept()
        }
        DialogButton {
            objectName: "cancelButton"
            visible: dlg.showCancelBtn
            text: dlg.cancelBtnText
            onClicked: dlg.doReject()
        }
    }
}
