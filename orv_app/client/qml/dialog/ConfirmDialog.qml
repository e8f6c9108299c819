import QtQuick
import "../component"

// Question with OK and Cancel, and optionally an extra button and extra
// content between the text and the buttons. Buttons share one width: the wider
// label plus 48 (at least 100, 120 with the extra button).
BaseDialog {
    id: dlg
    property string description: ""
    property string okBtnText: qsTr("OK")
    property string cancelBtnText: qsTr("Cancel")
    property string extraBtnText: ""
    property bool hasExtraBtn: false
    property bool cancelEnabled: true
    property bool okBtnEnabled: true
    property bool closeOnAccept: true
    property var acceptHandler: null
    property var rejectHandler: null
    property Component extraContent: null
    property int fontSize: 14
    readonly property real buttonWidth: Math.max(hasExtraBtn ? 120 : 100,
        Math.max(metrics.advanceWidth(okBtnText), metrics.advanceWidth(cancelBtnText),
                 hasExtraBtn ? metrics.advanceWidth(extraBtnText) : 0) + 48)
    signal accept()
    signal reject()
    signal extraBtnClicked()

    flags: ((globalData.isZOLTMachine || globalData.isMacOS) ? Qt.Dialog : Qt.Widget)
           | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint
           | (globalData.isMacOS ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(hasExtraBtn ? 520 : 400, buttons.implicitWidth + 48)
    height: dragStripHeight + column.implicitHeight + 24 + buttons.height + 24

    function doAccept() {
        if (!dlg.okBtnEnabled)
            return
        if (dlg.closeOnAccept)
            dlg.close()
        dlg.accept()
        if (typeof dlg.acceptHandler === "function")
            dlg.acceptHandler()
    }
    function doReject() {
        if (!dlg.cancelEnabled)
            return
        dlg.close()
        dlg.reject()
        if (typeof dlg.rejectHandler === "function")
            dlg.rejectHandler()
    }
    function doExtra() {
        dlg.close()
        dlg.extraBtnClicked()
    }
    onReturnKeyPressed: doAccept()
    onEscapeKeyPressed: doReject()

    FontMetrics { id: metrics; font.pixelSize: 14 + setting.fontOffset }

    Column {
        id: column
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 16
        SelectableText {
            objectName: "descriptionText"
            width: parent.width
            text: dlg.description
            fontSize: dlg.fontSize
        }
        Loader {
            width: parent.width
            active: dlg.extraContent !== null
            sourceComponent: dlg.extraContent
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        height: 32
        DialogButton {
            objectName: "extraButton"
            visible: dlg.hasExtraBtn
            width: dlg.buttonWidth
            text: dlg.extraBtnText
            onClicked: dlg.doExtra()
        }
        DialogButton {
            objectName: "okButton"
            width: dlg.buttonWidth
            primary: true
            text: dlg.okBtnText
            enabled: dlg.okBtnEnabled
            onClicked: dlg.doAccept()
        }
        DialogButton {
            objectName: "cancelButton"
            width: dlg.buttonWidth
            text: dlg.cancelBtnText
            enabled: dlg.cancelEnabled
            onClicked: dlg.doReject()
        }
    }
}
