import QtQuick

// Three-option slider switch; a click on a third selects it.
Item {
    id: sw
    property int value: 0
    property string leftText: ""
    property string middleText: ""
    property string rightText: ""
    property int fontSize: 12
    readonly property real third: width / 3
    implicitWidth: 180
    implicitHeight: 26
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: [leftText, middleText, rightText][Math.max(0, Math.min(2, value))]
    Rectangle { anchors.fill: parent; radius: height / 2; color: "#2a3036"; border.color: "#4a525b" }
    Rectangle {
        objectName: "knob"
        x: 2 + Math.max(0, Math.min(2, sw.value)) * (sw.third - 4 / 3)
        y: 2
        width: sw.third - 2
        height: sw.height - 4
        radius: height / 2
        color: "#1c8ae7"
        Behavior on x { NumberAnimation { duration: 120 } }
    }
    Repeater {
        model: [sw.leftText, sw.middleText, sw.rightText]
        Text {
            x: index * sw.third; width: sw.third; height: sw.height
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            text: modelData; color: "#ffffff"; elide: Text.ElideRight
            font.pixelSize: sw.fontSize + setting.fontOffset
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: function (mouse) {
            sw.value = Math.max(0, Math.min(2, Math.floor(mouse.x / sw.third)))
            sw.clicked()
        }
    }
}
