import QtQuick

// Radio button with a label. With autoUpdate a click checks it; a checked
// radio button stays checked when clicked again.
Item {
    id: radio
    property bool checked: false
    property string text: ""
    property bool autoUpdate: true
    property int fontSize: 14
    property real boxSize: 16
    property color checkedColor: "#1c8ae7"
    property color textColor: "#e6e6e6"
    implicitWidth: ring.width + (label.text !== "" ? label.implicitWidth + 8 : 0)
    implicitHeight: Math.max(boxSize, label.implicitHeight)
    signal clicked()
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: text
    Accessible.onPressAction: area.activate()
    Rectangle {
        id: ring
        width: radio.boxSize; height: width; radius: width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: "transparent"
        border.color: radio.checked ? radio.checkedColor : "#8d969e"
        border.width: radio.checked ? 2 : 1
        opacity: radio.enabled ? 1 : 0.4
        Rectangle {
            anchors.centerIn: parent
            visible: radio.checked
            width: parent.width / 2; height: width; radius: width / 2
            color: radio.checkedColor
        }
    }
    Text {
        id: label
        x: ring.width + 8
        width: Math.max(0, radio.width - x)
        anchors.verticalCenter: parent.verticalCenter
        text: radio.text
        color: radio.textColor
        elide: Text.ElideRight
        font.pixelSize: radio.fontSize + setting.fontOffset
    }
    MouseArea {
        id: area
        anchors.fill: parent
        function activate() {
            if (!radio.enabled)
                return
            if (radio.autoUpdate)
                radio.checked = true
            radio.clicked()
        }
        onClicked: activate()
    }
}
