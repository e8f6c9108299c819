import QtQuick
import QtQuick.Dialogs

// Colour dialog for documents written against the older dialog type: opens on
// initialColor and reports the choice through colorAccepted.
ColorDialog {
    id: dialog
    property color initialColor: "white"
    signal colorAccepted(color color)
    selectedColor: initialColor
    onAccepted: dialog.colorAccepted(dialog.selectedColor)
}
