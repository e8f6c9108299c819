import QtQuick

// Transparent layer under an open popup that covers its whole window: any
// click or wheel turn outside the popup is consumed and closes it.
MouseArea {
    id: catcher
    signal dismissed()
    anchors.fill: parent
    acceptedButtons: Qt.LeftButton | Qt.RightButton
    hoverEnabled: false
    onPressed: function (mouse) { mouse.accepted = true; catcher.dismissed() }
    onWheel: function (wheel) { wheel.accepted = true; catcher.dismissed() }
}
