import QtQuick
import "../component"

// Notice with one OK button; OK, Return and Esc close it and emit
// acknowledged().
BaseDialog {
    id: dlg
    property string description: ""
    property string okBtnText: qsTr("OK")
    property int fontSize: 14
    signal acknowledged()

    width: Math.max(400, okBtn.width + 48)
    height: dragStripHeight + infoText.height + 24 + okBtn.height + 24

    function acknowledge() {
        dlg.close()
        dlg.acknowledged()
    }
    onReturnKeyPressed: acknowledge()
    onEscapeKeyPressed: acknowledge()

    SelectableText {
        id: infoText
        objectName: "descriptionText"
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        text: dlg.description
        fontSize: dlg.fontSize
    }
    DialogButton {
        id: okBtn
        objectName: "okButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        primary: true
        text: dlg.okBtnText
        onClicked: dlg.acknowledge()
    }
}
