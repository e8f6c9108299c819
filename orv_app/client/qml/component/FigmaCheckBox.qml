import QtQuick

// Check box of the flat family.
PanelCheckBox {
    boxSize: 18
    radius: 4
    checkedColor: "#1c8ae7"
    textColor: "#f2f2f2"
}
