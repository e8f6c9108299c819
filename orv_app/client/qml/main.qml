import QtQuick
import QtQuick.Window

// Splash window of the client; the main window shell replaces its content.
Window {
    id: splash
    objectName: "splashWindow"
    width: 422
    height: 115
    visible: true
    color: "#749bca"
    flags: Qt.FramelessWindowHint
    title: "ORV Client"

    Text {
        anchors.centerIn: parent
        text: "ORV Client"
        color: "white"
        font.bold: true
        font.pixelSize: (typeof setting !== "undefined" && setting ? setting.fontOffset : 0) + 26
    }

}
