import QtQuick

// Short notice shown at a point (window coordinates) and hidden after `delay`.
ZoltPopupItem {
    id: toast
    property string tooltip: ""
    property int delay: 2000
    property point showpos: Qt.point(0, 0)
    property int fontSize: 13

    closeOnOutsideClick: false
    autoPlace: false
    animateOpen: false
    width: label.implicitWidth + 24
    height: label.implicitHeight + 14

    function show(text, pos) {
        if (text !== undefined)
            toast.tooltip = text
        if (pos !== undefined)
            toast.showpos = pos
        toast.x = toast.showpos.x
        toast.y = toast.showpos.y
        toast.popup()
        hideTimer.restart()
    }
    function hide() { hideTimer.stop(); toast.close() }

    Rectangle { anchors.fill: parent; radius: 4; color: "#e6323a41"; border.color: "#4a525b" }
    Text {
        id: label
        anchors.centerIn: parent
        text: toast.tooltip
        color: "#f2f2f2"
        font.pixelSize: toast.fontSize + setting.fontOffset
    }
    Timer { id: hideTimer; interval: toast.delay; onTriggered: toast.hide() }
}
