import QtQuick

// Radio button of the flat family.
PanelRadioButton {
    boxSize: 18
    textColor: "#f2f2f2"
}
