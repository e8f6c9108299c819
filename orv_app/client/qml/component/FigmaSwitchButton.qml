import QtQuick

// On/off toggle drawn as a track and a knob.
Item {
    id: sw
    property bool checked: false
    implicitWidth: 36
    implicitHeight: 20
    signal clicked()
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: area.toggle()
    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: height / 2
        color: sw.checked ? "#1c8ae7" : "#595959"
        opacity: sw.enabled ? 1 : 0.5
    }
    Rectangle {
        objectName: "knob"
        width: sw.height - 4; height: width; radius: width / 2
        y: 2
        x: sw.checked ? sw.width - width - 2 : 2
        color: "#ffffff"
        Behavior on x { NumberAnimation { duration: 100 } }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        function toggle() { sw.checked = !sw.checked; sw.clicked() }
        onClicked: toggle()
    }
}
