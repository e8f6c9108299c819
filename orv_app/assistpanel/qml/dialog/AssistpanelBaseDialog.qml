import QtQuick
import QtQuick.Controls

// Base of the dialogs: a frameless box centred over the form.
Popup {
    id: d
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    background: Rectangle { color: "#252525"; border.color: "#749bca" }
}
