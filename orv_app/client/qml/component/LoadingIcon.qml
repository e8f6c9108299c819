import QtQuick
import QtQuick.Window

// Four-dot spinner; it animates only while its window is shown, so hidden
// screens cost no frames.
Item {
    id: icon
    property bool spinning: true
    property color dotColor: "#1c8ae7"
    property int step: 0
    readonly property bool animating: spinning && visible && Window.window !== null && Window.window.visible
    implicitWidth: 24
    implicitHeight: 24
    Repeater {
        model: 4
        Rectangle {
            width: icon.width / 4; height: width; radius: width / 2
            x: (index % 2) * icon.width / 2 + icon.width / 8
            y: Math.floor(index / 2) * icon.height / 2 + icon.height / 8
            color: icon.dotColor
            opacity: [0, 1, 3, 2][index] === icon.step ? 1 : 0.3
        }
    }
    Timer {
        interval: 150
        repeat: true
        running: icon.animating
        onTriggered: icon.step = (icon.step + 1) % 4
    }
}
