import QtQuick
import "../component"

// Formatting of a network device's USB storage: progress while it runs, then
// the outcome with OK. The top panel drives it; the device's message is shown
// as plain text, never as markup.
BaseDialog {
    id: dlg
    objectName: "usbFormatProgressDialog"
    property string formatState: "formatting"
    property int progressValue: 0
    property string errorMessage: ""
    signal confirmed()

    isModalDialog: false
    resizableWidth: false
    resizableHeight: false
    dragEnabled: false
    width: 420
    height: 160
    minimumWidth: 420
    maximumWidth: 420
    minimumHeight: 160
    maximumHeight: 160

    readonly property string stateText: formatState === "formatting"
                                        ? qsTr("Formatting USB storage device...") + " " + progressValue + "%"
                                        : formatState === "success" ? qsTr("Formatting completed.")
                                        : (errorMessage !== "" ? errorMessage : qsTr("An unexpected error has occurred."))

    // Back to the start without animating the bar back.
    function reset() {
        bar.animated = false
        formatState = "formatting"
        progressValue = 0
        errorMessage = ""
        bar.animated = true
    }
    function confirm() {
        close()
        confirmed()
    }
    onReturnKeyPressed: if (formatState !== "formatting") confirm()

    MouseArea {
        anchors.fill: parent
        enabled: !globalData.isZOLTMachine
        property point pressPoint
        onPressed: function (m) { pressPoint = Qt.point(m.x, m.y) }
        onPositionChanged: function (m) {
            if (!pressed) return
            dlg.x += Math.round((m.x - pressPoint.x) / 2)
            dlg.y += Math.round((m.y - pressPoint.y) / 2)
        }
    }
    Row {
        x: 24; y: 32
        spacing: 10
        LoadingIcon {
            objectName: "usbSpinner"
            width: 20; height: 20
            visible: dlg.formatState === "formatting"
        }
        ZoltText {
            objectName: "usbText"
            width: dlg.width - 48 - 30
            text: dlg.stateText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
    Rectangle {
        objectName: "usbProgressTrack"
        x: 24; y: 88
        width: dlg.width - 48
        height: 6
        radius: 3
        color: "#3a4149"
        visible: dlg.formatState === "formatting"
        Rectangle {
            id: bar
            objectName: "usbProgressBar"
            property bool animated: true
            height: parent.height
            radius: 3
            color: "#4a90e2"
            width: parent.width * Math.max(0, Math.min(100, dlg.progressValue)) / 100
            Behavior on width { enabled: bar.animated; NumberAnimation { duration: 300 } }
        }
    }
    DialogButton {
        objectName: "usbOkButton"
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        text: qsTr("OK")
        primary: true
        visible: dlg.formatState !== "formatting"
        onClicked: dlg.confirm()
    }
}
