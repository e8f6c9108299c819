import QtQuick

// Icon button of the PTZ panel: round, with a stronger pressed fill.
TransparentButton {
    isCircle: true
    hoverColor: "#4d5660"
    pressedColor: "#1c8ae7"
}
