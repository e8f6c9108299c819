import QtQuick

// Two-option slider switch. A click moves the knob to the other half (with
// playbackOnly the switch stays on the right, the only mode available); the
// tooltip names the half under the mouse.
Item {
    id: sw
    property bool isLeft: true
    property string leftText: ""
    property string rightText: ""
    property bool playbackOnly: false
    property int fontSize: 12
    readonly property bool hoverLeft: area.mouseX < width / 2
    readonly property string hoverText: hoverLeft ? leftText : rightText
    implicitWidth: 120
    implicitHeight: 26
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: isLeft ? leftText : rightText
    onPlaybackOnlyChanged: if (playbackOnly) isLeft = false
    Component.onCompleted: if (playbackOnly) isLeft = false
    Rectangle { anchors.fill: parent; radius: height / 2; color: "#2a3036"; border.color: "#4a525b" }
    Rectangle {
        objectName: "knob"
        x: sw.isLeft ? 2 : sw.width / 2
        y: 2
        width: sw.width / 2 - 2
        height: sw.height - 4
        radius: height / 2
        color: "#1c8ae7"
        Behavior on x { NumberAnimation { duration: 120 } }
    }
    Text {
        x: 0; width: sw.width / 2; height: sw.height
        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        text: sw.leftText; color: sw.playbackOnly ? "#6b737b" : "#ffffff"
        elide: Text.ElideRight
        font.pixelSize: sw.fontSize + setting.fontOffset
    }
    Text {
        x: sw.width / 2; width: sw.width / 2; height: sw.height
        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        text: sw.rightText; color: "#ffffff"
        elide: Text.ElideRight
        font.pixelSize: sw.fontSize + setting.fontOffset
    }
    TooltipArea {
        id: area
        anchors.fill: parent
        tooltip: sw.hoverText
        acceptedButtons: Qt.LeftButton
        onClicked: {
            if (!sw.playbackOnly)
                sw.isLeft = !sw.isLeft
            sw.clicked()
        }
    }
}
