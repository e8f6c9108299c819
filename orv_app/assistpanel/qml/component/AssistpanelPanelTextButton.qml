import QtQuick
import QtQuick.Controls

// Text button with a vertical gradient per state and a focus border.
Button {
    id: b
    height: 32
    font.pixelSize: 14
    contentItem: Text {
        text: b.text; font: b.font; color: b.enabled ? "white" : "#8a8f95"
        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        border.color: b.activeFocus ? "#749bca" : "#2a2e33"
        gradient: Gradient {
            GradientStop { position: 0; color: !b.enabled ? "#50555b" : b.pressed ? "#3c6fa8" : b.hovered ? "#6a98cc" : "#5a86b8" }
            GradientStop { position: 1; color: !b.enabled ? "#44484d" : b.pressed ? "#2f5a8a" : b.hovered ? "#5581b3" : "#4a73a0" }
        }
    }
}
