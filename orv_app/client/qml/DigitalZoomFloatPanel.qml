import QtQuick
import QtQuick.Controls
import "component"

// The slider of a tile's digital zoom: 0 to 95 in steps of 5, with "-" and
// "+" buttons. The host binds extValue to the surface's zoom factor and
// writes value back on each change.
Rectangle {
    id: zoomPanel
    width: 200
    height: 35
    color: "#7f28292c"
    radius: 2

    property int extValue: 0
    property alias value: slider.value

    onExtValueChanged: slider.value = extValue

    Row {
        anchors.centerIn: parent
        spacing: 6
        PanelTextButton {
            objectName: "digitalZoom_minus"
            width: 24; height: 24; minimumWidth: 24
            text: "-"
            onClicked: slider.decrease()
        }
        Slider {
            id: slider
            objectName: "digitalZoom_slider"
            width: 140
            anchors.verticalCenter: parent.verticalCenter
            from: 0
            to: 95
            stepSize: 5
            snapMode: Slider.SnapAlways
        }
        PanelTextButton {
            objectName: "digitalZoom_plus"
            width: 24; height: 24; minimumWidth: 24
            text: "+"
            onClicked: slider.increase()
        }
    }
}
