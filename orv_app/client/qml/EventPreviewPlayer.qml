import QtQuick
import com.zolt.timeline 1.0
import com.zolt.video 1.0
import "component"

// The information panel's small player: an event's camera from 2 s before
// the event for a minute, with play / pause, a way back to the event's
// moment and, when the user setting asks for it, a mini timeline of the
// minute's recordings.
Item {
    id: root
    objectName: "eventPreviewPlayer"

    property string channelID: ""
    property double eventMs: 0
    readonly property double fromMs: eventMs - leadMs
    readonly property double toMs: fromMs + spanMs
    property int leadMs: 2000
    property int spanMs: 60000
    readonly property bool timelineShown: setting.enableEventPreviewTimeline === true
    readonly property var player: video.item ? video.item.player : null
    readonly property bool videoOpen: video.active
    readonly property bool playing: !!player && player.playState === ZoltPlayer.Playing
    readonly property double currentMs: player && player.currentTime ? player.currentTime.getTime() : fromMs
    signal closed()

    // Opens the event's minute; an empty channel closes the player.
    function open(chID, timeMs) {
        stop()
        channelID = chID
        eventMs = timeMs
        if (chID === "" || !(timeMs > 0))
            return false
        timeControl.startTime = Math.floor(fromMs / 1000)
        timeControl.endTime = Math.floor(toMs / 1000)
        timeControl.activeChannelID = chID
        if (timelineShown)
            dataService.queryTimelineInfo(chID, fromMs, toMs, true)
        timeControl.startPos = 0
        timeControl.endPos = timeControl.duration
        video.active = true
        return true
    }
    function stop() {
        if (player) {
            player.release()
            player.output = null
        }
        video.active = false
    }
    function close() {
        stop()
        channelID = ""
        closed()
    }
    Component.onDestruction: stop()
    function playPause() {
        if (!player)
            return
        if (playing)
            player.pause()
        else
            player.play()
    }
    // Back to the event's moment (the minute's start), playing.
    function backToEvent() {
        if (!player)
            return
        player.seek(fromMs)
        if (!playing)
            player.play()
    }
    Connections {
        target: root.player
        ignoreUnknownSignals: true
        // The minute's end pauses the picture there.
        function onCurrentTimeChanged() {
            if (root.playing && root.currentMs >= root.toMs) {
                root.player.pause()
                root.player.seek(root.toMs)
            }
        }
    }

    ZoltTimelineModel {
        id: timeControl
        onSegmentListUpdated: ruler.update()
    }
    Binding {
        target: timeControl
        property: "currentVideoTime"
        value: root.player ? root.player.currentTime : new Date(0)
        when: root.player !== null
    }

    Rectangle { anchors.fill: parent; color: "black" }
    Loader {
        id: video
        objectName: "eventPreviewVideo"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: controls.top }
        active: false
        sourceComponent: PlaybackItem {
            channelID: root.channelID
            startTimeMs: root.fromMs
            endTimeMs: root.toMs
            noCreateAnimation: true
            videoActived: true
        }
    }
    Column {
        id: controls
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 4 }
        spacing: 2
        ZoltTimelineRuler {
            id: ruler
            objectName: "eventPreviewTimeline"
            visible: root.timelineShown
            width: parent.width
            height: visible ? 20 : 0
            model: timeControl
            MouseArea {
                anchors.fill: parent
                onClicked: function(m) {
                    if (root.player)
                        root.player.seek(root.fromMs + Math.max(0, Math.min(1, m.x / width)) * root.spanMs)
                }
            }
        }
        Row {
            spacing: 6
            GlyphButton { objectName: "eventPreviewPlay"; glyph: root.playing ? "\u23f8" : "\u25b6"; tooltip: root.playing ? qsTr("Pause") : qsTr("Play"); onClicked: root.playPause() }
            GlyphButton { objectName: "eventPreviewBack"; glyph: "\u21ba"; tooltip: qsTr("Back to event"); onClicked: root.backToEvent() }
            GlyphButton { objectName: "eventPreviewClose"; glyph: "\u00d7"; tooltip: qsTr("Close"); onClicked: root.close() }
        }
    }
}
