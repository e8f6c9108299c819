import QtQuick
import QtQuick.Window

// AssistPanel's window: frameless, the form fills it.
Window {
    id: window
    visible: true
    width: 900
    height: global.startUpByAgent ? 590 : 560
    minimumWidth: 900
    minimumHeight: height
    flags: Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint | Qt.Window
    color: "#33393f"
    title: "AssistPanel"

    AssistPanelForm {
        anchors.fill: parent
        onCloseRequested: window.close()
        onDragged: (dx, dy) => { window.x += dx / 2; window.y += dy / 2 }
    }
}
