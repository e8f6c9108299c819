import QtQuick
import QtQuick.Dialogs

// Colour dialog with the Qt 5 member names the documents use.
ColorDialog {
    property alias color: root.selectedColor
    id: root
}
