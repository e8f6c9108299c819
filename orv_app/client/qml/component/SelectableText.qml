import QtQuick

// Read-only text the user can select and copy.
TextEdit {
    property int fontSize: 14
    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    wrapMode: TextEdit.Wrap
    color: "#e6e6e6"
    selectionColor: "#1c8ae7"
    font.family: "Roboto"
    font.pixelSize: fontSize + setting.fontOffset
    function clearSelection() { deselect() }
}
