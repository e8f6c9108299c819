import QtQuick

// The small time line of the timing illustrations: a detection span and the
// event marks on it (positions as fractions of the width).
Item {
    id: drawing
    property var marks: []
    property real spanFrom: 0
    property real spanTo: 1
    property color spanColour: "#4a525b"
    property color markColour: "#f5a623"
    property int triggered: 0
    implicitHeight: 40
    Rectangle { y: 24; width: parent.width; height: 2; color: "#6b737b" }
    Rectangle {
        x: drawing.spanFrom * drawing.width
        y: 14
        width: (drawing.spanTo - drawing.spanFrom) * drawing.width
        height: 22
        color: drawing.spanColour
        opacity: 0.6
    }
    Repeater {
        model: drawing.marks
        delegate: Rectangle {
            x: modelData * drawing.width - 2
            y: 6
            width: 4
            height: 24
            color: index < drawing.triggered ? "#1c8ae7" : drawing.markColour
        }
    }
}
