import QtQuick

// Icon button whose icon keeps an explicit size, centred in the button.
TransparentButton {
    id: btn
    property real iconSize: 16
    iconMarign: Math.max(0, (Math.min(width, height) - iconSize) / 2)
}
