import QtQuick

// A small timeline of one camera between startTimeMs and endTimeMs: its
// recorded segments (normal and alarm, and those of the standby server in
// their own row), a marker that follows the player's current time, and
// seeking by pressing or dragging and releasing. Playing past the end time
// pauses the player at the end time. The bar holds an interest in the
// channel's timeline while it shows it, and drops it when it closes.
Item {
    id: bar
    objectName: "miniTimelineSeekbar"

    property string channelID: ""
    // A ZoltPlayer: currentTime, playState (2 playing), seek(ms), pause().
    property var player: null
    property real startTimeMs: 0
    property real endTimeMs: 0

    // Segments in the range: { start, end (ms), kind (0 normal, 1 alarm,
    // 2 edge recording), spare (the standby server's) }.
    property var segments: []
    property real markerTimeMs: startTimeMs
    property bool dragging: false
    readonly property bool hasRange: endTimeMs > startTimeMs
    readonly property real playerTimeMs: {
        if (!player || !player.currentTime)
            return NaN
        var t = player.currentTime
        return typeof t.getTime === "function" ? t.getTime() : Number(t)
    }

    property var _channel: null

    implicitHeight: 24

    function timeToX(t) {
        return hasRange ? (t - startTimeMs) / (endTimeMs - startTimeMs) * width : 0
    }
    function xToTime(x) {
        var f = width > 0 ? Math.max(0, Math.min(1, x / width)) : 0
        return Math.round(startTimeMs + f * (endTimeMs - startTimeMs))
    }

    // Asks the server for the range's segments and shows what is known.
    function refresh() {
        _hold()
        if (channelID === "" || !hasRange || typeof dataService === "undefined" || !dataService)
            return
        dataService.queryTimelineInfo(channelID, startTimeMs, endTimeMs, false)
        readSegments()
    }
    function readSegments() {
        if (channelID === "" || !hasRange || !dataService || typeof dataService.getTimelineSegments !== "function") {
            segments = []
            return
        }
        segments = dataService.getTimelineSegments(channelID, startTimeMs, endTimeMs) || []
    }

    function _hold() {
        var ch = channelID !== "" && typeof dataService !== "undefined" && dataService ? dataService.getChannel(channelID) : null
        if (ch === _channel)
            return
        release()
        _channel = ch
        if (ch && typeof ch.incTimelineUserCount === "function")
            ch.incTimelineUserCount(bar)
    }
    // Drops the interest in the channel's timeline.
    function release() {
        if (_channel && typeof _channel.decTimelineUserCount === "function")
            _channel.decTimelineUserCount(bar)
        _channel = null
    }
    function close() {
        release()
        visible = false
    }

    function _followPlayer() {
        if (isNaN(playerTimeMs) || !hasRange)
            return
        if (player.playState === 2 && playerTimeMs >= endTimeMs) {
            player.pause()
            player.seek(endTimeMs)
            if (!dragging)
                markerTimeMs = endTimeMs
            return
        }
        if (!dragging)
            markerTimeMs = Math.max(startTimeMs, Math.min(endTimeMs, playerTimeMs))
    }

    function press(x) {
        dragging = true
        markerTimeMs = xToTime(x)
    }
    function drag(x) {
        if (dragging)
            markerTimeMs = xToTime(x)
    }
    function releaseAt(x) {
        if (!dragging)
            return
        dragging = false
        markerTimeMs = xToTime(x)
        if (player)
            player.seek(markerTimeMs)
    }

    onPlayerTimeMsChanged: _followPlayer()
    onChannelIDChanged: refresh()
    onStartTimeMsChanged: refresh()
    onEndTimeMsChanged: refresh()
    onSegmentsChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
    Component.onCompleted: refresh()
    Component.onDestruction: release()

    Connections {
        target: typeof dataService !== "undefined" ? dataService : null
        ignoreUnknownSignals: true
        function onUpdateTimelineInfoFinished() { bar.readSegments() }
    }

    Rectangle { anchors.fill: parent; radius: 3; color: "#22262b" }
    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            var rowH = height / 2
            for (var i = 0; i < bar.segments.length; ++i) {
                var s = bar.segments[i]
                var x0 = Math.max(0, bar.timeToX(s.start)), x1 = Math.min(width, bar.timeToX(s.end))
                if (x1 <= x0)
                    x1 = x0 + 1
                var alarm = s.kind === 1
                if (s.spare) {
                    ctx.fillStyle = alarm ? "#8a3b3b" : "#3b6e8a"
                    ctx.fillRect(x0, rowH + 2, x1 - x0, rowH - 4)
                } else {
                    ctx.fillStyle = alarm ? "#FF7070" : "#27D28E"
                    ctx.fillRect(x0, 2, x1 - x0, rowH - 2)
                }
            }
        }
    }
    Rectangle {
        objectName: "seekMarker"
        x: bar.timeToX(bar.markerTimeMs) - width / 2
        width: 2
        height: parent.height
        color: "white"
        visible: bar.hasRange
    }
    MouseArea {
        objectName: "seekArea"
        anchors.fill: parent
        enabled: bar.hasRange
        onPressed: function (mouse) { bar.press(mouse.x) }
        onPositionChanged: function (mouse) { bar.drag(mouse.x) }
        onReleased: function (mouse) { bar.releaseAt(mouse.x) }
        onCanceled: bar.dragging = false
    }
}
