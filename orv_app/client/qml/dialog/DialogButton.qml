import QtQuick
import "../component"

// Button of the dialog family: its width follows the widest label of its row
// (set by the dialog) or its own label.
PanelTextButton {
    height: 32
    fontSize: 14
}
