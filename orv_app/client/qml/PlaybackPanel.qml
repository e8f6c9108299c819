import QtQuick
import QtQuick.Window
import com.zolt.video 1.0
import "component"
import "qrc:/timelinerules.js" as Rules

// The playback control panel of the timeline: five-minute and frame steps,
// play, rewind, key frames only, previous / next event and the speed. It
// drives the active tile's player; a tile of a synchronised group hands
// every command to the whole group through its sync action.
Item {
    id: panel
    objectName: "playbackPanel"
    implicitWidth: row.implicitWidth
    implicitHeight: 32

    // The active tile (a camera tile with `player`), the timeline's model
    // and the smart-search results shown on it ([{start, end}] in ms).
    property var videoItem: null
    property var timeControl: null
    property var searchResults: []
    // The jog dial steers the panel only while its window is active.
    property bool windowActive: Window.window ? Window.window.active : false

    readonly property var player: videoItem && videoItem.player !== undefined ? videoItem.player : null
    readonly property bool hasTile: player !== null
    readonly property bool playbackRight: hasTile && videoItem.playbackRight === true
    readonly property bool isLive: !player || player.streamMode === ZoltPlayer.Live
    readonly property bool isSync: !!player && player.isSync === true
    readonly property bool playing: !!player && player.playState === ZoltPlayer.Playing
    readonly property bool backward: !!player && player.direction === ZoltPlayer.PD_BACKWARD
    readonly property bool usable: hasTile && playbackRight
    // What the operator chose; the player may run slower.
    property real targetSpeed: 1
    readonly property real actualSpeed: player ? player.speed : 1
    readonly property bool slowerThanTarget: !isLive && hasTile && Math.abs(actualSpeed - targetSpeed) >= 0.1

    // ---- seeking ---------------------------------------------------------

    // Seeks the tile (or its group) to t ms, never later than now - 6 s;
    // the query's command id, when given, is the tile's pending query.
    function playbackSeekMSec(t, cmdId) {
        const target = Rules.clampSeekMs(t, Date.now())
        if (!usable)
            return -1
        videoItem.noRecording = false
        videoItem.seekTimestamp = target
        videoItem.seekQueryCmdID = cmdId !== undefined ? String(cmdId) : ""
        if (isSync)
            videoItem.syncAction("seek", target)
        else
            player.seek(target)
        console.log("[PlaybackControl] seek to", new Date(target).toISOString())
        return target
    }
    function playbackSeekSec(t, cmdId) { return playbackSeekMSec(t * 1000, cmdId) }
    function currentVideoMs() {
        if (timeControl && timeControl.validCurrentTime)
            return timeControl.currentVideoTime.getTime()
        return player && player.currentTime ? player.currentTime.getTime() : Date.now()
    }
    // A group is brought back to one time before it plays, unless it is
    // still filling its buffers.
    function resync() {
        if (player.isSyncBuffering && player.isSyncBuffering())
            return
        const t = player.syncTime && !isNaN(player.syncTime.getTime()) ? player.syncTime.getTime() : currentVideoMs()
        videoItem.syncAction("seek", t)
    }

    // ---- commands ----------------------------------------------------------

    function playPause() {
        if (!usable)
            return
        if (playing) {
            if (isSync) videoItem.syncAction("pause", 0)
            else player.pause()
            return
        }
        if (isSync) {
            resync()
            videoItem.syncAction("play", 0)
        } else {
            player.play()
        }
    }
    // "Play": forward play / pause; from backward, forward with all frames.
    function playForward() {
        if (!usable)
            return
        if (!backward) {
            playPause()
            return
        }
        if (isSync) {
            resync()
            videoItem.syncAction("direction", ZoltPlayer.PD_FORWARD)
            videoItem.syncAction("keyFrame", 0)
            videoItem.syncAction("play", 0)
        } else {
            player.setDirection(ZoltPlayer.PD_FORWARD)
            player.isKeyFrameOnly = false
            player.play()
        }
    }
    // "Rewind": backward play / pause; from forward, backward on key frames.
    function playBackward() {
        if (!usable)
            return
        if (backward) {
            playPause()
            return
        }
        if (isSync) {
            resync()
            videoItem.syncAction("direction", ZoltPlayer.PD_BACKWARD)
            videoItem.syncAction("keyFrame", 1)
            videoItem.syncAction("play", 0)
        } else {
            player.setDirection(ZoltPlayer.PD_BACKWARD)
            player.isKeyFrameOnly = true
            player.play()
        }
    }
    function stepFrame(next) {
        if (!usable || isLive)
            return
        if (isSync)
            videoItem.syncAction(next ? "nextFrame" : "prevFrame", 0)
        else if (next)
            player.nextFrame()
        else
            player.prevFrame()
    }
    function stepMinutes(forward) {
        if (!usable || (forward && isLive))
            return
        playbackSeekMSec(currentVideoMs() + (forward ? 300000 : -300000))
    }
    function toggleKeyFrameOnly() {
        if (!usable || isSync || backward)
            return
        player.isKeyFrameOnly = !player.isKeyFrameOnly
    }
    // Previous / next event, or the previous / next smart-search result.
    function resultStart(forward) {
        const now = currentVideoMs()
        let best = -1
        for (let i = 0; i < searchResults.length; ++i) {
            const s = searchResults[i].start
            if (forward ? s > now + 999 && (best < 0 || s < best) : s < now - 999 && s > best)
                best = s
        }
        return best
    }
    readonly property bool hasPrevEvent: searchResults.length > 0 ? resultStart(false) >= 0
                                         : !!timeControl && timeControl.hasPrevActiveAlarmTime
    readonly property bool hasNextEvent: searchResults.length > 0 ? resultStart(true) >= 0
                                         : !!timeControl && timeControl.hasNextActiveAlarmTime
    function stepEvent(forward) {
        if (!usable)
            return
        if (searchResults.length > 0) {
            const s = resultStart(forward)
            if (s >= 0)
                playbackSeekMSec(s)
            return
        }
        if (!timeControl)
            return
        const t = forward ? timeControl.nextActiveAlarmTime() : timeControl.prevActiveAlarmTime()
        if (!t || t.getTime() <= 0)
            return
        playbackSeekMSec(t.getTime())
    }
    function setSpeed(speed) {
        if (!usable || isLive)
            return
        targetSpeed = speed
        if (isSync)
            videoItem.syncAction("setSpeed", speed)
        else
            player.setTargetSpeed(speed)
    }
    // The target follows the player's when the tile changes or leaves live.
    function followPlayerSpeed() {
        targetSpeed = player && typeof player.getTargetSpeed === "function" ? player.getTargetSpeed() : 1
        speedSlider.value = Rules.speedIndex(targetSpeed)
    }
    onPlayerChanged: followPlayerSpeed()
    onIsLiveChanged: if (!isLive) followPlayerSpeed()
    Connections {
        target: panel.player
        ignoreUnknownSignals: true
        function onEndOfStream() {
            panel.targetSpeed = 1
            speedSlider.value = Rules.normalSpeedIndex
        }
    }
    // The jog dial.
    Connections {
        target: panel.windowActive ? globalData.usbManager : null
        ignoreUnknownSignals: true
        function onSendPlaybackCmd(fastForward) {
            if (fastForward) panel.playForward()
            else panel.playBackward()
        }
        function onSendPlaybackFrameCmd(next) { panel.stepFrame(next) }
    }

    readonly property string speedText: !hasTile || isLive ? "--"
                                        : slowerThanTarget ? actualSpeed.toFixed(1) + "X"
                                        : targetSpeed + "X"
    readonly property string speedTooltip: slowerThanTarget
        ? qsTr("The playback speed decreases because of performance limitations.") + "\n"
          + actualSpeed.toFixed(1) + "X / " + targetSpeed + "X " + qsTr("(Sustainable speed / Designated speed)")
        : ""

    // ---- the controls ------------------------------------------------------

    component PlaybackButton: Rectangle {
        id: btn
        property string glyph: ""
        property string tooltip: ""
        property bool repeats: false
        property bool checked: false
        readonly property bool pressed: area.pressed
        signal clicked()
        width: 28
        height: 28
        radius: 3
        color: checked ? "#3d6fa8" : area.pressed ? "#4a525b" : area.containsMouse && enabled ? "#3a4149" : "transparent"
        opacity: enabled ? 1 : 0.35
        Accessible.role: Accessible.Button
        Accessible.name: tooltip
        Accessible.onPressAction: if (btn.enabled) btn.clicked()
        Text {
            anchors.centerIn: parent
            text: btn.glyph
            color: "white"
            font.family: "DejaVu Sans"
            font.pixelSize: 14 + setting.fontOffset
        }
        TooltipArea {
            id: area
            anchors.fill: parent
            tooltip: btn.tooltip
            acceptedButtons: Qt.LeftButton
            onPressed: if (btn.repeats && btn.enabled) { btn.clicked(); repeat.start() }
            onReleased: repeat.stop()
            onCanceled: repeat.stop()
            onClicked: if (!btn.repeats && btn.enabled) btn.clicked()
        }
        // Frame steps repeat every 250 ms while held.
        Timer {
            id: repeat
            interval: 250
            repeat: true
            onTriggered: if (btn.enabled && area.pressed) btn.clicked(); else stop()
        }
    }

    Row {
        id: row
        spacing: 4
        anchors.verticalCenter: parent.verticalCenter
        PlaybackButton {
            objectName: "playbackPrev5Min"
            glyph: "\u23ee"
            tooltip: qsTr("Previous 5 minutes")
            enabled: panel.usable
            onClicked: panel.stepMinutes(false)
        }
        PlaybackButton {
            objectName: "playbackPrevFrame"
            glyph: "\u25c1|"
            tooltip: qsTr("Previous frame")
            repeats: true
            enabled: panel.usable && !panel.isLive
            onClicked: panel.stepFrame(false)
        }
        PlaybackButton {
            objectName: "playbackRewind"
            glyph: panel.playing && panel.backward ? "\u23f8" : "\u25c0"
            tooltip: panel.playing && panel.backward ? qsTr("Pause") : qsTr("Rewind")
            enabled: panel.usable
            onClicked: panel.playBackward()
        }
        PlaybackButton {
            objectName: "playbackPlay"
            glyph: panel.playing && !panel.backward ? "\u23f8" : "\u25b6"
            tooltip: panel.playing && !panel.backward ? qsTr("Pause") : qsTr("Play")
            enabled: panel.usable
            onClicked: panel.playForward()
        }
        PlaybackButton {
            objectName: "playbackNextFrame"
            glyph: "|\u25b7"
            tooltip: qsTr("Next frame")
            repeats: true
            enabled: panel.usable && !panel.isLive
            onClicked: panel.stepFrame(true)
        }
        PlaybackButton {
            objectName: "playbackNext5Min"
            glyph: "\u23ed"
            tooltip: qsTr("Next 5 minutes")
            enabled: panel.usable && !panel.isLive
            onClicked: panel.stepMinutes(true)
        }
        PlaybackButton {
            objectName: "playbackKeyFrameOnly"
            glyph: "K"
            checked: !!panel.player && panel.player.isKeyFrameOnly === true
            tooltip: checked ? qsTr("Display all frames.")
                             : qsTr("Display keyframes only. This reduces system load when fast-forwarding or fast-rewinding videos.")
            enabled: panel.usable && !panel.isSync
            onClicked: panel.toggleKeyFrameOnly()
        }
        PlaybackButton {
            objectName: "playbackPrevEvent"
            glyph: "\u21e4"
            tooltip: qsTr("Previous event")
            enabled: panel.usable && panel.hasPrevEvent
            onClicked: panel.stepEvent(false)
        }
        PlaybackButton {
            objectName: "playbackNextEvent"
            glyph: "\u21e5"
            tooltip: qsTr("Next event")
            enabled: panel.usable && panel.hasNextEvent
            onClicked: panel.stepEvent(true)
        }
        // The speed: one step per offered speed.
        Item {
            width: 120
            height: 28
            Rectangle {
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 6 }
                height: 3
                color: "#5c656e"
            }
            Rectangle {
                id: speedSlider
                objectName: "playbackSpeedSlider"
                property int value: Rules.normalSpeedIndex
                readonly property int steps: Rules.speeds.length
                width: 10
                height: 16
                radius: 2
                color: speedArea.enabled ? "#00CCFF" : "#5c656e"
                anchors.verticalCenter: parent.verticalCenter
                x: 6 + (parent.width - 12 - width) * value / (steps - 1)
            }
            MouseArea {
                id: speedArea
                objectName: "playbackSpeedArea"
                anchors.fill: parent
                enabled: panel.usable && !panel.isLive
                function pick(mx) {
                    const f = Math.max(0, Math.min(1, (mx - 6) / (width - 12)))
                    const i = Math.round(f * (speedSlider.steps - 1))
                    if (i !== speedSlider.value || Rules.speeds[i] !== panel.targetSpeed) {
                        speedSlider.value = i
                        panel.setSpeed(Rules.speeds[i])
                    }
                }
                onPressed: function(m) { pick(m.x) }
                onPositionChanged: function(m) { if (pressed) pick(m.x) }
            }
        }
        Item {
            width: 56
            height: 28
            Text {
                id: speedLabel
                objectName: "playbackSpeedText"
                anchors.centerIn: parent
                text: panel.speedText
                color: panel.slowerThanTarget ? "red" : "white"
                font.pixelSize: 13 + setting.fontOffset
            }
            TooltipArea {
                anchors.fill: parent
                tooltip: panel.speedTooltip
                acceptedButtons: Qt.NoButton
            }
        }
    }
}
