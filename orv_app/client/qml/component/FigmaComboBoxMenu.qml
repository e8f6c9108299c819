import QtQuick

// List popup of the flat combo boxes: the same list with taller rows.
ComboBoxMenu {
    itemHeight: 34
    backgroundColor: "#262626"
    hoverColor: "#1AFFFFFF"
    textColor: "#f2f2f2"
}
