import QtQuick
import QtQuick.Controls

// Multi-line input that keeps at most maximumLength characters.
ScrollView {
    id: v
    property int maximumLength: 1024
    property alias text: area.text
    TextArea {
        id: area
        color: "white"
        font.pixelSize: 14
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        background: Rectangle { color: "#33393f"; border.color: area.activeFocus ? "lightsteelblue" : "#2a2e33" }
        onTextChanged: if (text.length > v.maximumLength) { var p = cursorPosition; text = text.substring(0, v.maximumLength); cursorPosition = Math.min(p, v.maximumLength) }
    }
}
