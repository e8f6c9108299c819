import QtQuick
import "../component"

// Last chance before an action takes effect: it accepts by itself when the
// count-down (15 s from each showing) runs out; the cancel button shows the
// time left and stops it.
BaseDialog {
    id: dlg
    property string description: ""
    property string rejectBtnText: qsTr("Made a Mistake? Cancel in %1")
    property int iCountDownSec: 15
    property int secondsLeft: iCountDownSec
    property int tickMs: 1000
    readonly property string timeLeftText: {
        var m = Math.floor(secondsLeft / 60), s = secondsLeft % 60
        return (m < 10 ? "0" : "") + m + ":" + (s < 10 ? "0" : "") + s
    }
    signal accept()
    signal reject()

    width: 400
    height: dragStripHeight + descriptionText.height + 24 + 32 + 24

    onVisibleChanged: {
        if (visible) {
            secondsLeft = iCountDownSec
            countDown.restart()
        } else {
            countDown.stop()
        }
    }

    function doAccept() { countDown.stop(); dlg.close(); dlg.accept() }
    function doReject() { countDown.stop(); dlg.close(); dlg.reject() }

    Timer {
        id: countDown
        interval: dlg.tickMs
        repeat: true
        onTriggered: {
            dlg.secondsLeft -= 1
            if (dlg.secondsLeft <= 0)
                dlg.doAccept()
        }
    }

    SelectableText {
        id: descriptionText
        objectName: "descriptionText"
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        text: dlg.description
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        DialogButton { objectName: "okButton"; primary: true; text: qsTr("OK"); onClicked: dlg.doAccept() }
        DialogButton {
            objectName: "cancelButton"
            text: dlg.rejectBtnText.arg(dlg.timeLeftText)
            onClicked: dlg.doReject()
        }
    }
}
