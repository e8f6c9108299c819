import QtQuick
import QtQuick.Controls

// The verification window's push button.
Button {
    id: control
    font.pixelSize: 14
    implicitWidth: Math.max(60, label.implicitWidth + 20)
    implicitHeight: 30

    background: Rectangle {
        radius: 2
        border.width: 1
        border.color: control.activeFocus ? "#749bca" : "#252525"
        gradient: Gradient {
            GradientStop {
                position: 0.0
                color: !control.enabled ? "#797F86" : control.pressed ? "#2F3135"
                       : control.hovered ? "#A1A5AA" : "#797F86"
            }
            GradientStop {
                position: 0.1
                color: !control.enabled ? "#4D545C" : control.pressed ? "#393B40"
                       : control.hovered ? "#797F86" : "#4D545C"
            }
        }
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Text {
            id: label
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: control.pressed ? 1 : 0
            text: control.text
            font: control.font
            color: control.enabled ? "white" : "gray"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
}
