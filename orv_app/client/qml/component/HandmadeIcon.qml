import QtQuick

// Icon of a recording kind (actionType): continuous, event, manual or other.
Rectangle {
    id: icon
    property int actionType: 0
    // Colour and letter per recording kind; unknown kinds get the neutral one.
    readonly property var kinds: [
        { color: "#1c8ae7", letter: "C" },
        { color: "#e5484d", letter: "E" },
        { color: "#f5a623", letter: "M" },
        { color: "#7ed321", letter: "S" }
    ]
    readonly property var kind: actionType >= 0 && actionType < kinds.length ? kinds[actionType] : { color: "#8d969e", letter: "?" }
    implicitWidth: 16
    implicitHeight: 16
    radius: 3
    color: kind.color
    Text {
        anchors.centerIn: parent
        text: icon.kind.letter
        color: "#ffffff"
        font.bold: true
        font.pixelSize: Math.max(8, icon.height - 6)
    }
}
