import QtQuick

// Two-state toggle button; checked shows the blue fill.
Item {
    id: btn
    property bool checked: false
    property string text: qsTr("SYNC")
    property string tooltip: ""
    property int fontSize: 12
    implicitWidth: Math.max(48, label.implicitWidth + 16)
    implicitHeight: 24
    signal clicked()
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: text
    Accessible.onPressAction: area.activate()
    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: 2
        color: btn.checked ? "#1c8ae7" : (area.containsMouse ? "#5c656e" : "#454c54")
        opacity: btn.enabled ? 1 : 0.5
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: btn.text
        color: "#ffffff"
        font.pixelSize: btn.fontSize + setting.fontOffset
    }
    TooltipArea {
        id: area
        anchors.fill: parent
        tooltip: btn.tooltip
        acceptedButtons: Qt.LeftButton
        function activate() { btn.checked = !btn.checked; btn.clicked() }
        onClicked: activate()
    }
}
