import QtQuick

// Check box with a label. The third ("indeterminate") state is drawn as a bar
// and ignored while checked. With autoCheckUpdated a click toggles `checked`
// itself; otherwise the owner decides in clicked().
Item {
    id: box
    property bool checked: false
    property string text: ""
    property bool checkable: true
    property bool indeterminate: false
    property bool autoCheckUpdated: true
    property int fontSize: 14
    property real boxSize: 16
    property color textColor: "#e6e6e6"
    property color checkedColor: "#1c8ae7"
    property real radius: 2
    readonly property bool showsIndeterminate: indeterminate && !checked
    implicitWidth: mark.width + (label.text !== "" ? label.implicitWidth + 8 : 0)
    implicitHeight: Math.max(boxSize, label.implicitHeight)
    signal clicked()

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: checkable
    Accessible.checked: checked
    Accessible.name: text
    Accessible.onPressAction: area.activate()

    Rectangle {
        id: mark
        objectName: "mark"
        width: box.boxSize
        height: box.boxSize
        anchors.verticalCenter: parent.verticalCenter
        radius: box.radius
        color: box.checked || box.showsIndeterminate ? box.checkedColor : "transparent"
        border.color: box.checked || box.showsIndeterminate ? box.checkedColor : "#8d969e"
        opacity: box.enabled ? 1 : 0.4
        Text {
            anchors.centerIn: parent
            visible: box.checked
            text: "\u2713"
            color: "#ffffff"
            font.pixelSize: box.boxSize - 4
        }
        Rectangle {
            objectName: "indeterminateBar"
            anchors.centerIn: parent
            visible: box.showsIndeterminate
            width: box.boxSize - 6
            height: 2
            color: "#ffffff"
        }
    }
    Text {
        id: label
        x: mark.width + 8
        width: Math.max(0, box.width - x)
        anchors.verticalCenter: parent.verticalCenter
        text: box.text
        color: box.textColor
        opacity: box.enabled ? 1 : 0.5
        elide: Text.ElideRight
        font.pixelSize: box.fontSize + setting.fontOffset
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: box.checkable
        function activate() {
            if (!box.checkable || !box.enabled)
                return
            if (box.autoCheckUpdated)
                box.checked = !box.checked
            box.clicked()
        }
        onClicked: activate()
    }
}
