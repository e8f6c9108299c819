import QtQuick

// Notice at the bottom of its parent, hidden after `duration` ms.
Rectangle {
    id: bar
    property string text: ""
    property int duration: 3000
    property int fontSize: 14
    visible: false
    z: 9000
    width: label.implicitWidth + 40
    height: label.implicitHeight + 20
    radius: 6
    color: "#323232"
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24

    function show(text) {
        if (text !== undefined)
            bar.text = text
        bar.visible = true
        hideTimer.restart()
    }
    function hide() { hideTimer.stop(); bar.visible = false }

    Text {
        id: label
        anchors.centerIn: parent
        text: bar.text
        color: "#f2f2f2"
        font.pixelSize: bar.fontSize + setting.fontOffset
    }
    Timer { id: hideTimer; interval: bar.duration; onTriggered: bar.hide() }
}
