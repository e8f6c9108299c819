import QtQuick
import "../component"
import ".."

// "Event Playback": one event's time span in a window of its own (the
// event playback tile with its timeline). The hand-over buttons pass the
// channel and the span on through the tile's signals.
BaseDialog {
    id: dlg
    objectName: "eventPlaybackDialog"
    title: qsTr("Event Playback")
    isModalDialog: false
    width: 720
    height: 520
    readonly property alias playback: item

    function openEvent(channelID, fromMs, toMs) {
        showAtCenter()
        item.openEvent(channelID, fromMs, toMs)
    }
    onVisibleChanged: if (!visible) item.openEvent("", 0, 0)

    EventPlaybackItem {
        id: item
        anchors.fill: parent
    }
}
