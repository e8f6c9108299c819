import QtQuick

// Transparent layer under an open popup that covers its whole window: any
// click or wheel turn outside the popup is consumed and closes it. It removes
// itself when its popup is gone, also when the popup was destroyed while shown.
MouseArea {
    id: catcher
    property Item popup: null
    signal dismissed()
    anchors.fill: parent
    acceptedButtons: Qt.LeftButton | Qt.RightButton
    hoverEnabled: false
    onPressed: function (mouse) { mouse.accepted = true; catcher.dismissed() }
    onWheel: function (wheel) { wheel.accepted = true; catcher.dismissed() }
    onPopupChanged: if (!popup) { catcher.parent = null; catcher.destroy() }
}
