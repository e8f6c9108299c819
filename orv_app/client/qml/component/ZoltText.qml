import QtQuick

// Text in the client font; fontSize is the design size, the user's font step
// is added to it.
Text {
    property int fontSize: 14
    color: "#e6e6e6"
    font.family: "Roboto"
    font.pixelSize: fontSize + setting.fontOffset
}
