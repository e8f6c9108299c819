import QtQuick
import "../component"

// Spinner with a text while the client waits; no buttons. The body drags it,
// except on the device's own display.
BaseDialog {
    id: dlg
    property string text: ""
    isModalDialog: false
    resizableWidth: false
    resizableHeight: false
    width: 700
    height: 100
    minimumWidth: 700
    maximumWidth: 700
    minimumHeight: 100
    maximumHeight: 100
    dragEnabled: false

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
        anchors.centerIn: parent
        spacing: 16
        LoadingIcon { width: 32; height: 32; anchors.verticalCenter: parent.verticalCenter }
        ZoltText {
            objectName: "waitingText"
            width: 600
            text: dlg.text
            wrapMode: Text.Wrap
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
