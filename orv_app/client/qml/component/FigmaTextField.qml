import QtQuick

// Single-line field of the flat family. The error state (red border and ring)
// shows even without focus; a read-only field has no focus ring.
PanelTextField {
    id: field
    property bool hasError: false
    fillColor: "transparent"
    borderColor: hasError ? "#e5484d" : "#908F8F"
    focusBorderColor: hasError ? "#e5484d" : "#1c8ae7"
    readonly property bool ringVisible: hasError || (getActiveFocus() && !readOnly)
    Rectangle {
        objectName: "ring"
        z: -1
        anchors.fill: parent
        anchors.margins: -2
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: field.hasError ? "#66e5484d" : "#661c8ae7"
        visible: field.ringVisible
    }
}
