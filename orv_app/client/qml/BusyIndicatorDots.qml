import QtQuick

// Three dots pulsing in turn: the loading animation of the splash.
Row {
    id: root
    property bool running: true
    spacing: 4
    Repeater {
        model: 3
        Rectangle {
            width: 8; height: 8; radius: 4
            color: "white"
            opacity: 0.3
            SequentialAnimation on opacity {
                running: root.running
                loops: Animation.Infinite
                PauseAnimation { duration: index * 200 }
                NumberAnimation { from: 0.3; to: 1.0; duration: 300 }
                NumberAnimation { from: 1.0; to: 0.3; duration: 300 }
                PauseAnimation { duration: (2 - index) * 200 }
            }
        }
    }
}
