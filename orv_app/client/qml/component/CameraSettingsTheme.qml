import QtQuick

// Colour palette of the camera-settings popups.
QtObject {
    readonly property color background: "#1e2226"
    readonly property color panel: "#262a2f"
    readonly property color border: "#3b4148"
    readonly property color text: "#e6e6e6"
    readonly property color subText: "#8d969e"
    readonly property color accent: "#1c8ae7"
    readonly property color error: "#e5484d"
    readonly property color hover: "#1AFFFFFF"
    readonly property color pressed: "#33FFFFFF"
    readonly property color disabled: "#595959"
}
