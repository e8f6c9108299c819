import QtQuick
import com.zolt.timeline 1.0
import com.zolt.video 1.0
import "component"
import "qrc:/timelinepaint.js" as Paint

// One event's time span played on a timeline of its own: the picture, the
// span's recordings under a ruler, play / pause, five-second steps and the
// hand-over buttons (replay, snapshot, export, smart search, timestamp).
Item {
    id: root
    objectName: "eventPlaybackItem"

    property string channelID: ""
    property real fromMs: 0
    property real toMs: 0
    readonly property alias timeControl: timeControl
    readonly property var player: video.item ? video.item.player : null
    readonly property bool playing: !!player && player.playState === ZoltPlayer.Playing
    readonly property real currentMs: player && player.currentTime ? player.currentTime.getTime() : fromMs

    signal snapshotRequested(string channelID, real timeMs)
    signal exportRequested(string channelID, real fromMs, real toMs)
    signal smartSearchRequested(string channelID, real fromMs, real toMs)
    signal bookmarkRequested(string channelID, real timeMs)

    ZoltTimelineModel {
        id: timeControl
        onSegmentListUpdated: bar.requestPaint()
        onDisplayRangeChanged: { ruler.update(); bar.requestPaint() }
        onVideoTimeChangedFromTimeline: function(time) { root.seekMs(time * 1000) }
    }
    Binding {
        target: timeControl
        property: "currentVideoTime"
        value: root.player ? root.player.currentTime : new Date(0)
        when: root.player !== null
    }

    // Opens an event: the window is its span, shown whole, its timeline
    // asked for with automatic updates, and the picture from its start.
    function openEvent(chID, from, to) {
        releaseVideo()
        channelID = chID
        fromMs = from
        toMs = to
        if (chID === "")
            return
        timeControl.startTime = Math.floor(from / 1000)
        timeControl.endTime = Math.floor(to / 1000)
        timeControl.activeChannelID = chID
        dataService.queryTimelineInfo(chID, from, to, true)
        timeControl.updateActiveSegmentList()
        timeControl.startPos = 0
        timeControl.endPos = timeControl.duration
        video.active = true
        bar.requestPaint()
    }
    // The engine player goes before its tile.
    function releaseVideo() {
        if (player) {
            player.release()
            player.output = null
        }
        video.active = false
    }
    Component.onDestruction: releaseVideo()
    function seekMs(t) {
        if (!player)
            return
        player.seek(Math.max(fromMs, Math.min(toMs, t)))
    }
    function stepSeconds(forward) { seekMs(currentMs + (forward ? 5000 : -5000)) }
    function replay() {
        seekMs(fromMs)
        if (player && !playing)
            player.play()
    }
    function playPause() {
        if (!player)
            return
        if (playing)
            player.pause()
        else
            player.play()
    }
    // The span's end pauses the picture there.
    Connections {
        target: root.player
        ignoreUnknownSignals: true
        function onCurrentTimeChanged() {
            if (root.playing && root.toMs > 0 && root.currentMs >= root.toMs) {
                root.player.pause()
                root.player.seek(root.toMs)
            }
        }
    }

    Rectangle { anchors.fill: parent; color: "#1f2327" }
    Loader {
        id: video
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: timeline.top; margins: 2 }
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
        id: timeline
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 6 }
        spacing: 2
        ZoltTimelineRuler {
            id: ruler
            objectName: "eventPlaybackRuler"
            width: parent.width
            height: 22
            model: timeControl
        }
        Canvas {
            id: bar
            objectName: "eventPlaybackBar"
            width: parent.width
            height: 16
            onWidthChanged: requestPaint()
            onPaint: {
                const c = getContext("2d")
                c.reset()
                c.fillStyle = "#2b2f34"
                c.fillRect(0, 0, width, height)
                const recType = root.player ? root.player.recordingType : 0
                Paint.paintSegments(c, width, height, timeControl, recType, {
                    online: timeControl.isActiveChannelServerOnline(),
                    spareOnline: timeControl.isActiveChannelTookOverAndSpareOnline(),
                    warning: false, searchMode: false })
            }
            Rectangle {
                objectName: "eventPlaybackMarker"
                visible: timeControl.validCurrentTime && timeControl.currentTimeInDisplayRange
                x: timeControl.currentVideoTimeRelativePos * parent.width - 1
                width: 2
                height: parent.height
                color: "#00CCFF"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: function(m) { timeControl.changeVideoTimeByRelativePos(Math.max(0, Math.min(1, m.x / width))) }
            }
        }
        ControlRow {}
    }
    component ControlRow: Row {
        spacing: 6
        GlyphButton { objectName: "eventPlaybackPrev5s"; glyph: "-5s"; width: 32; tooltip: qsTr("Previous 5 seconds"); onClicked: root.stepSeconds(false) }
        GlyphButton { objectName: "eventPlaybackPlay"; glyph: root.playing ? "\u23f8" : "\u25b6"; tooltip: root.playing ? qsTr("Pause") : qsTr("Play"); onClicked: root.playPause() }
        GlyphButton { objectName: "eventPlaybackNext5s"; glyph: "+5s"; width: 32; tooltip: qsTr("Next 5 seconds"); onClicked: root.stepSeconds(true) }
        GlyphButton { objectName: "eventPlaybackReplay"; glyph: "\u21ba"; tooltip: qsTr("Replay"); onClicked: root.replay() }
        GlyphButton { objectName: "eventPlaybackSnapshot"; glyph: "\u25a3"; tooltip: qsTr("Snapshot"); onClicked: root.snapshotRequested(root.channelID, root.currentMs) }
        GlyphButton { objectName: "eventPlaybackExport"; glyph: "\u21e9"; tooltip: qsTr("Export recordings"); onClicked: root.exportRequested(root.channelID, root.fromMs, root.toMs) }
        GlyphButton { objectName: "eventPlaybackSmartSearch"; glyph: "\u2315"; tooltip: qsTr("Smart Search"); onClicked: root.smartSearchRequested(root.channelID, root.fromMs, root.toMs) }
        GlyphButton { objectName: "eventPlaybackTimestamp"; glyph: "\u2691"; tooltip: qsTr("Timestamp"); onClicked: root.bookmarkRequested(root.channelID, root.currentMs) }
    }
}
