import QtQuick
import QtQuick.Controls

// Volume popup under the audio button: mute toggle, volume slider bound to the
// client's volume, and the sound-notification switch (off while muted).
ZoltPopupItem {
    id: pop
    width: 220
    height: 92
    closeOnOutsideClick: true
    property Item button: null
    readonly property real volume: globalData.audioVolume
    readonly property bool muted: volume <= 0.001

    function showAt(btn) {
        pop.button = btn
        if (btn) {
            var p = btn.mapToItem(null, 0, btn.height)
            pop.x = p.x
            pop.y = p.y
        }
        hideTimer.stop()
        pop.popup()
    }
    function scheduleHide() { hideTimer.restart() }
    function audioSetting(btn) { pop.visible ? pop.doHide() : pop.showAt(btn) }
    function doHide() { hideTimer.stop(); pop.close() }

    Timer { id: hideTimer; interval: 300; onTriggered: pop.doHide() }

    Rectangle { anchors.fill: parent; color: "#2b3036"; border.color: "#4a525b"; radius: 4 }
    HoverHandler { onHoveredChanged: if (hovered) hideTimer.stop() }
    Row {
        x: 10; y: 10
        spacing: 8
        TransparentTextButton {
            objectName: "muteButton"
            width: 28; height: 28
            text: pop.muted ? "\uD83D\uDD07" : "\uD83D\uDD0A"
            onClicked: globalData.toggleAudioEnable()
        }
        Slider {
            id: slider
            objectName: "volumeSlider"
            width: 160
            from: 0; to: 1
            value: pop.volume
            onMoved: globalData.audioVolume = value
        }
    }
    PanelCheckBox {
        objectName: "beepBox"
        x: 10; y: 54
        text: qsTr("Sound notifications")
        autoCheckUpdated: false
        checked: setting.enableBeep && !pop.muted
        enabled: !pop.muted
        onClicked: setting.enableBeep = !setting.enableBeep
    }
}
