import QtQuick
import QtQuick.Controls

// One-line input; border shows focus and hover; the full text as a tooltip
// when it is wider than the field.
TextField {
    id: f
    height: 28
    font.pixelSize: 14
    color: "white"
    selectByMouse: true
    background: Rectangle {
        color: f.enabled ? "#33393f" : "#3d4248"
        border.color: f.activeFocus ? "lightsteelblue" : f.hovered ? "gray" : "#2a2e33"
    }
    ToolTip.visible: hovered && contentWidth > width
    ToolTip.delay: 1000
    ToolTip.text: text
}
