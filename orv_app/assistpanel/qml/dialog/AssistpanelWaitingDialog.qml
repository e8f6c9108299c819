import QtQuick
import QtQuick.Controls
import "../component"

// Busy box while a ticket is filed; Cancel asks the report to stop (it ends
// with its own status, which closes this box).
AssistpanelBaseDialog {
    id: d
    objectName: "waitingDialog"
    property string text
    signal cancelClicked()
    width: 700; height: 100
    function show(t) { text = t; open() }
    Row {
        anchors.centerIn: parent; spacing: 14
        AnimatedImage { source: "qrc:/images/loading.gif"; playing: d.visible; width: 40; height: 40 }
        Text { anchors.verticalCenter: parent.verticalCenter; text: d.text; color: "white"; font.pixelSize: 14 }
        AssistpanelPanelTextButton { objectName: "waitingCancelButton"; width: 90; text: qsTr("Cancel"); onClicked: d.cancelClicked() }
    }
}
