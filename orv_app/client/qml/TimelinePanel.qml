import QtQuick
import com.zolt.timeline 1.0
import com.zolt.video 1.0
import "component"
import "dialog"
import "qrc:/timelinerules.js" as Rules
import "qrc:/timelinepaint.js" as Paint

// The playback timeline of the main window's active tile: live / playback
// switch, the tile's recordings of the selected day under a zoomable ruler,
// seeking, panning, the recording-type and stream filter, bookmarks, the
// export period, sync and the playback control panel.
Item {
    id: panel
    objectName: "timelinePanel"
    implicitHeight: folded ? 34 : 150

    // The live grid whose active tile the panel follows.
    property var grid: null
    property var exportControl: null
    property bool folded: setting.showTimelinePanel === false

    readonly property var videoItem: grid && grid.activeVideoItem && grid.activeVideoItem.player !== undefined
                                     ? grid.activeVideoItem : null
    readonly property var player: videoItem ? videoItem.player : null
    readonly property string channelID: player ? String(videoItem.channelID) : ""
    readonly property var channel: channelID !== "" ? dataService.getChannel(channelID) : null
    readonly property var rights: channelID !== "" && dataService.accessright
                                  ? dataService.accessright.getArdunChannelRight(channelID) : null
    readonly property bool isPlayback: !!player && player.streamMode === ZoltPlayer.Playback
    readonly property bool playbackRight: !!player && (rights ? rights.videoRight === true && rights.playbackRight === true
                                                              : videoItem.playbackRight === true)
    readonly property bool exportRight: rights && rights.supportExportRight === true ? rights.exportRight === true
                                                                                      : playbackRight
    readonly property bool archiveEdition: dataService.isKeldrum === true
    readonly property alias timeControl: timeControl
    readonly property alias calendar: calendarPopup
    readonly property alias playbackControl: playbackPanel
    // The rules script, for the panel's users and tests.
    readonly property var rules: Rules
    // Smart-search results shown on the bar ([{start, end}] ms).
    property var searchResults: []
    // The export period being marked (ms), or none.
    property real exportStartMs: 0
    property real exportEndMs: 0
    readonly property bool hasExportPeriod: exportEndMs > exportStartMs
    // A keyboard seek waiting for the keys to rest (ms), or 0.
    property real pendingKeySeekMs: 0

    signal openExportDialog(string channelID)
    signal requestAllSync(bool on)
    signal stopSequentialMode()
    signal objectFinderPlayback(string channelID, real seekMs)

    function log() { console.log.apply(console, ["[TimelinePanel]"].concat(Array.prototype.slice.call(arguments))) }
    function timeText(date) { return globalData.printTime(date, "%1 hh:mm:ss".arg(dataService.dateFormat)) }

    // ---- the time control --------------------------------------------------

    ZoltTimelineModel {
        id: timeControl
        activeChannelID: panel.channelID
        onSegmentListUpdated: bar.requestPaint()
        onActiveChannelChanged: bar.requestPaint()
        onDisplayRangeChanged: {
            ruler.update()
            bar.requestPaint()
            if (setting.timelineRange === 0 && displayRange > 0)
                setting.lastTimelineRange = displayRange
        }
        onVideoTimeChangedFromTimeline: function(time) { panel.seekSec(time) }
        onActiveStreamIdChanged: if (panel.player) panel.player.playbackStreamId = activeStreamId
        onCurrentVideoTimeOverEndTime: panel.followVideoDay()
        onCurrentVideoTimeOverStartTime: panel.followVideoDay()
        onCurrentVideoTimeOverEndPos: {
            const p = getCurrentVideoPos()
            const range = displayRange
            startPos = Math.max(0, p - 1)
            endPos = Math.min(duration, startPos + range)
        }
        onCurrentVideoTimeOverStartPos: panel.applyRange(displayRange, getCurrentVideoPos())
    }
    Binding {
        target: timeControl
        property: "currentVideoTime"
        value: !panel.player ? new Date(0)
               : panel.isPlayback && panel.player.isSync === true ? panel.player.syncTime : panel.player.currentTimeSec
        when: !marker.dragging
    }
    // The calendar follows the video time when it leaves the window.
    function followVideoDay() {
        const t = timeControl.currentVideoTime
        if (!t || t.getFullYear() <= 1980)
            return
        const day = dayOf(t)
        if (!calendarPopup.sameDay(day, calendarPopup.selectedDate))
            setSelectedDate(day)
    }
    // The display zone's calendar day of a time, as a local date.
    function dayOf(time) {
        const parts = globalData.printTime(time, "yyyy-MM-dd").split("-")
        return new Date(parseInt(parts[0], 10), parseInt(parts[1], 10) - 1, parseInt(parts[2], 10))
    }
    function seekSec(t) { playbackPanel.playbackSeekSec(t) }
    function seekMs(t, cmdId) { return playbackPanel.playbackSeekMSec(t, cmdId) }

    // A new active tile: the stream filter returns to all, the bar shows the
    // tile's recordings, and the channel learns that the tile uses its
    // timeline (its recordings are then asked for with every window).
    onVideoItemChanged: {
        timeControl.activeStreamId = 0
        timeControl.updateActiveSegmentList()
        bar.requestPaint()
        pendingKeySeekMs = 0
    }
    onChannelChanged: {
        if (channel && videoItem)
            channel.incTimelineUserCount(videoItem)
        calendarPopup.channelID = channelID
        timeControl.updateActiveSegmentList()
        bar.requestPaint()
    }

    // ---- the window and its range ----------------------------------------------

    // The selected day and the days either side; the timelines and
    // bookmarks of all channels asked for over it.
    function updateTimelineRange(givenPos) {
        const d = calendarPopup.selectedDate
        const before = new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1)
        const after = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1)
        const from = globalData.getTime(before.getFullYear(), before.getMonth(), before.getDate(), 0, 0, 0)
        const to = globalData.getTime(after.getFullYear(), after.getMonth(), after.getDate(), 23, 59, 59)
        timeControl.startTime = Math.floor(from.getTime() / 1000)
        timeControl.endTime = Math.floor(to.getTime() / 1000)
        timeControl.clearTimelineInfo()
        dataService.queryAllTimelineInfo(from.getTime(), to.getTime())
        dataService.queryAllBookmarkInfo(from.getTime(), to.getTime())
        timeControl.updateActiveSegmentList()
        const asked = calendarPopup.playbackAsked
        const specified = calendarPopup.timeSpecified ? calendarPopup.specifiedSeconds() : undefined
        setDefaultRange(givenPos, specified, asked)
        ruler.update()
        bookmarkRepaint.restart()
        if (asked) {
            const dayStart = globalData.getTime(d.getFullYear(), d.getMonth(), d.getDate(), 0, 0, 0)
            calendarPopup.clearPlaybackFlags()
            seekMs(dayStart.getTime() + (specified !== undefined ? specified * 1000 : 0))
        }
        bar.requestPaint()
    }
    Timer { id: bookmarkRepaint; interval: 500; onTriggered: bookmarkLine.refreshBookmarkItemPaint() }
    function defaultRangeSeconds() {
        const r = setting.timelineRange > 0 ? setting.timelineRange : setting.lastTimelineRange
        return r > 0 ? r : Rules.wholeDay + 1
    }
    function setDefaultRange(givenPos, specifiedSeconds, playbackAsked) {
        const now = new Date()
        const nowParts = globalData.printTime(now, "hh:mm:ss").split(":")
        const r = Rules.defaultRange({
            range: defaultRangeSeconds(), pos: givenPos, specifiedSeconds: specifiedSeconds,
            isToday: calendarPopup.sameDay(calendarPopup.selectedDate, dayOf(now)), playbackAsked: playbackAsked,
            nowSeconds: parseInt(nowParts[0], 10) * 3600 + parseInt(nowParts[1], 10) * 60 + parseInt(nowParts[2], 10) })
        setView(r.start, r.end)
    }
    function setView(start, end) {
        const duration = timeControl.duration
        let s = Math.max(0, Math.min(duration, start)), e = Math.max(0, Math.min(duration, end))
        if (e - s < Rules.minRange) {
            s = Math.max(0, Math.min(s, duration - Rules.minRange))
            e = Math.min(duration, s + Rules.minRange)
        }
        // The model keeps startPos below endPos: widen first.
        if (s < timeControl.startPos) { timeControl.startPos = s; timeControl.endPos = e }
        else { timeControl.endPos = e; timeControl.startPos = s }
    }
    function setSelectedDate(date) {
        calendarPopup.selectedDate = new Date(date.getFullYear(), date.getMonth(), date.getDate())
        updateTimelineRange()
    }
    function resetSelectedDate() { setSelectedDate(dayOf(new Date())) }
    Connections {
        target: calendarPopup
        function onDateChosen(day) { panel.updateTimelineRange() }
    }

    // ---- zoom ------------------------------------------------------------------

    // Zooming is always around the current video position; a video time
    // outside the window first brings its day.
    function videoPosForZoom() {
        const t = timeControl.currentVideoTime.getTime() / 1000
        if (timeControl.validCurrentTime && (t < timeControl.startTime || t > timeControl.endTime))
            followVideoDay()
        return timeControl.getCurrentVideoPos()
    }
    function applyRange(r, p) {
        const v = Rules.rangeAround(p, r, timeControl.duration)
        setView(v.start, v.end)
    }
    function zoomIn() {
        const p = videoPosForZoom()
        applyRange(Rules.zoomInRange(timeControl.displayRange), p)
    }
    function zoomOut() {
        const p = videoPosForZoom()
        const r = Rules.zoomOutRange(timeControl.displayRange)
        if (r >= timeControl.duration)
            resetZoom()
        else
            applyRange(r, p)
    }
    function resetZoom() { setView(Rules.selectedDayStart, Rules.selectedDayStart + Rules.wholeDay) }
    function wheelZoom(angle) {
        if (angle > 3) zoomIn()
        else if (angle < -3) zoomOut()
    }
    // Panning by a dragged distance in pixels; past the window's ends the
    // calendar moves a day and the view keeps its place in time.
    function panBy(dx) {
        const range = timeControl.displayRange
        let secs = -dx / Math.max(1, bar.width) * range
        secs = secs > 0 ? Math.max(1, Math.round(secs)) : Math.min(-1, Math.round(secs))
        const s = timeControl.startPos + secs
        const centre = s + Math.floor(range / 2)
        const d = calendarPopup.selectedDate
        if (s < 0) {
            setView(0, range)
            calendarPopup.selectedDate = new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1)
            updateTimelineRange(centre + 86400)
        } else if (s + range > timeControl.duration) {
            setView(timeControl.duration - range, timeControl.duration)
            calendarPopup.selectedDate = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1)
            updateTimelineRange(centre - 86400)
        } else {
            setView(s, s + range)
        }
    }

    // ---- live and playback -------------------------------------------------------

    function filterHasRecording(time) {
        const type = player ? player.recordingType : 0
        if (type === ZoltPlayer.ALARM_ONLY_RECORDING) return timeControl.hasAlarmRecording(time)
        if (type === ZoltPlayer.NORMAL_ONLY_RECORDING) return timeControl.hasNormalRecording(time)
        return timeControl.hasRecording(time)
    }
    function requestPlayback() {
        if (!player || !playbackRight)
            return
        const now = Date.now()
        let t
        if (player.finalPlaybackTimestamp > 0)
            t = player.finalPlaybackTimestamp
        else if (timeControl.validCurrentTime && timeControl.currentVideoTime.getTime() > 0)
            t = timeControl.currentVideoTime.getTime() - 180000
        else
            t = now - 180000
        const found = filterHasRecording(new Date(t))
        if (found) {
            seekMs(t)
        } else if (channel && channel.isRemoved) {
            seekMs(new Date(2020, 0, 1, 0, 0, 0).getTime())
        } else {
            const base = timeControl.validCurrentTime && timeControl.currentVideoTime.getTime() > 0
                         ? timeControl.currentVideoTime : new Date(now)
            const day = dayOf(base)
            const midnight = globalData.getTime(day.getFullYear(), day.getMonth(), day.getDate(), 0, 0, 0).getTime()
            const cmd = dataService.queryTimelineInfo(channelID, midnight - 3000, midnight + 3000)
            seekMs(midnight, cmd)
        }
        const pos = Math.floor(t / 1000) - timeControl.startTime
        applyRange(defaultRangeSeconds(), found ? pos : 0)
        selectStreamId(0)
    }
    function requestLive() {
        if (archiveEdition || !player)
            return
        selectStreamId(0)
        clearSearchResult()
        timeControl.activeStreamId = 0
        if (player.isSync === true)
            videoItem.syncAction("live", 0)
        else
            player.live()
        pendingKeySeekMs = 0
        const wasOpen = calendarPopup.visible
        setSelectedDate(dayOf(new Date()))
        if (wasOpen)
            calendarPopup.startQuery()
        player.setDirection(ZoltPlayer.PD_FORWARD)
    }

    // ---- keyboard ------------------------------------------------------------------

    property real _lastKeyAt: 0
    // Space, Left and Right of the main window on the active tile.
    function playbackHotKey(key) {
        if (!player || !playbackRight)
            return false
        if (key !== Qt.Key_Space && key !== Qt.Key_Left && key !== Qt.Key_Right)
            return false
        const now = Date.now()
        if (now - _lastKeyAt < 250)
            return true
        _lastKeyAt = now
        if (!isPlayback) {
            requestPlayback()
            return true
        }
        if (key === Qt.Key_Space) {
            playbackPanel.playPause()
            return true
        }
        const forward = key === Qt.Key_Right
        const buffering = player.isSync === true && player.isSyncBuffering && player.isSyncBuffering()
        if (playbackPanel.playing || buffering) {
            const step = 5000 * Math.max(1, playbackPanel.targetSpeed)
            const from = pendingKeySeekMs > 0 ? pendingKeySeekMs : timeControl.currentVideoTime.getTime()
            pendingKeySeekMs = from + (forward ? step : -step)
            keySeek.interval = playbackPanel.targetSpeed > 1 ? 30 : 500
            keySeek.restart()
        } else {
            playbackPanel.stepFrame(forward)
        }
        return true
    }
    Timer {
        id: keySeek
        onTriggered: {
            const t = panel.pendingKeySeekMs
            panel.pendingKeySeekMs = 0
            if (t > 0)
                panel.seekMs(t)
        }
    }

    // ---- stream and recording-type filter --------------------------------------------

    function selectStreamId(index) {
        timeControl.activeStreamId = Math.max(0, index)
    }
    function streamEntries() {
        const out = []
        const list = channel ? channel.streamInfos : []
        for (let i = 0; list && i < list.length; ++i)
            out.push((list[i].streamId + 1) + ": " + list[i].videoCodec + " " + list[i].resolution)
        return out
    }
    function filterMenuModel() {
        const rec = player ? player.recordingType : 0
        const mark = function(on, text) { return (on ? "\u2713 " : "    ") + text }
        const m = [{ text: mark(rec === ZoltPlayer.ALL_RECORDING, qsTr("All Recordings")) },
                   { text: mark(rec === ZoltPlayer.ALARM_ONLY_RECORDING, qsTr("Only events")) },
                   { text: qsTr("Stream option") + qsTr(" (%1)").arg(qsTr("Playback")), enabled: false },
                   { text: mark(timeControl.activeStreamId === 0, qsTr("All")) }]
        const streams = streamEntries()
        for (let i = 0; i < streams.length; ++i)
            m.push({ text: mark(timeControl.activeStreamId === i + 1, streams[i]) })
        return m
    }
    function chooseFilter(index) {
        if (!player)
            return
        if (index === 0 || index === 1) {
            player.recordingType = index === 0 ? ZoltPlayer.ALL_RECORDING : ZoltPlayer.ALARM_ONLY_RECORDING
            timeControl.activeStreamId = 0
            bar.requestPaint()
        } else if (index >= 3) {
            timeControl.activeStreamId = index - 3
        }
    }

    // ---- sync ----------------------------------------------------------------------

    readonly property bool syncEnabled: {
        if (!player || !playbackRight || !grid)
            return false
        const count = grid.videoTileCount
        return count > 1 && count <= setting.maxSyncCount && !anyOlderServerTile()
    }
    function anyOlderServerTile() {
        const ids = grid ? grid.getVisibleChannelIDList() : []
        for (let i = 0; ids && i < ids.length; ++i) {
            const ch = dataService.getChannel(ids[i])
            if (ch && ch.isORV === true)
                return true
        }
        return !!channel && channel.isORV === true
    }
    function toggleSync() {
        if (!syncEnabled)
            return
        const on = player.isSync !== true
        requestAllSync(on)
        if (!on)
            return
        if (isPlayback) {
            const t = timeControl.currentVideoTime.getTime()
            videoItem.syncAction("seek", t)
            videoItem.syncAction("setSpeed", playbackPanel.targetSpeed)
            videoItem.syncAction("direction", player.direction)
            videoItem.syncAction("keyFrame", player.isKeyFrameOnly ? 1 : 0)
        } else {
            videoItem.syncAction("live", 0)
        }
    }

    // ---- bookmarks, export and search hand-overs ------------------------------------------

    function showBookmarkPopup(chID, time) {
        bookmarkPopup.open(chID, time)
    }
    function deleteBookmark(chID, guid) {
        bookmarkLine.deleteBookmarkData(chID, guid, false)
        bookmarkLine.refreshBookmarkItemPaint()
    }
    Timer {
        id: bookmarkRequery
        interval: 1500
        onTriggered: {
            const manager = dataService.searchManager
            const control = manager ? manager.bookmarkControl : null
            if (control && typeof control.requeryMetaData === "function")
                control.requeryMetaData()
        }
    }
    function showExportPopup(chID, start, end) {
        const ch = dataService.getChannel(chID)
        exportPopup.channelID = chID
        exportPopup.channelIndex = ch ? ch.channelIndex : 0
        exportPopup.channelName = ch ? ch.channelName : ""
        exportPopup.exportControl = exportControl
        exportPopup.setRange(new Date(start), new Date(end))
        exportPopup.showAtCenter()
        openExportDialog(chID)
    }
    function clearExportPeriod() {
        exportStartMs = 0
        exportEndMs = 0
    }
    function clearSearchResult() {
        searchResults = []
        bar.requestPaint()
    }
    // Results of a smart search, shown on the bar until cleared.
    function playbackSearchResult(results, chID, data, start, end) {
        const list = []
        for (let i = 0; results && i < results.length; ++i)
            list.push({ start: results[i].start, end: results[i].end })
        searchResults = list
        bar.requestPaint()
        if (start !== undefined)
            seekMs(start)
    }
    // The smart-search popup of a channel (the tile's entry and the button).
    function showSmartSearchForChannel(chID) { return smartSearchButton.openFor(chID) }
    readonly property alias smartSearch: smartSearchButton

    // The object finder: its dialog is loaded once, on the first click, and
    // reused; it opens on the time control's active channel, and a found
    // moment comes back as playback of that channel from there.
    function openObjectFinder() {
        const chID = String(timeControl.activeChannelID !== undefined && timeControl.activeChannelID !== ""
                            ? timeControl.activeChannelID : channelID)
        if (chID === "")
            return
        const ch = dataService.getChannel(chID)
        objectFinderLoader.pending = { id: chID, name: ch && ch.channelName ? ch.channelName : chID }
        if (objectFinderLoader.status === Loader.Ready)
            objectFinderLoader.openPending()
        else
            objectFinderLoader.active = true
    }
    function playObjectFinderResult(chID, ms) {
        objectFinderPlayback(chID, ms)
        if (chID !== channelID || !player || !playbackRight)
            return
        seekMs(ms)
        applyRange(defaultRangeSeconds(), Math.floor(ms / 1000) - timeControl.startTime)
    }
    Loader {
        id: objectFinderLoader
        objectName: "timelineObjectFinderLoader"
        property var pending: null
        function openPending() {
            if (!pending || !item)
                return
            item.topLevelWindow = panel.Window.window
            item.openForChannel(pending.id, pending.name)
            pending = null
        }
        active: false
        asynchronous: true
        source: "dialog/ObjectFinderDialog.qml"
        onLoaded: openPending()
    }
    Connections {
        target: objectFinderLoader.item
        ignoreUnknownSignals: true
        function onPlaybackRequested(chID, ms) { panel.playObjectFinderResult(chID, ms) }
    }

    // ---- the strip -----------------------------------------------------------------

    Rectangle { anchors.fill: parent; color: "#2b3035" }

    // Top row: switch, channel name with filter, calendar, sync, bookmark,
    // zoom, fold.
    Item {
        id: topRow
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 4 }
        height: 28
        Row {
            id: leftControls
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            Row {
                objectName: "timelineModeSwitch"
                visible: !panel.archiveEdition
                enabled: !!panel.player && (dataService.isGuard !== true || panel.videoItem.isGuardTakeOver === true)
                opacity: enabled ? 1 : 0.4
                Repeater {
                    model: [{ key: "live", text: qsTr("Live") }, { key: "playback", text: qsTr("Playback") }]
                    Rectangle {
                        objectName: "timelineMode_" + modelData.key
                        readonly property bool on: modelData.key === "playback" ? panel.isPlayback : !panel.isPlayback
                        width: modeText.implicitWidth + 16
                        height: 24
                        radius: 3
                        color: on && panel.player ? "#1c8ae7" : "#3a4149"
                        ZoltText { id: modeText; anchors.centerIn: parent; text: modelData.text; fontSize: 12 }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (modelData.key === "live") panel.requestLive(); else panel.requestPlayback()
                        }
                    }
                }
            }
            ZoltText {
                objectName: "timelineChannelName"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.channel ? (panel.channel.channelIndex + 1) + ". " + panel.channel.channelName : ""
                fontSize: 12
                width: Math.min(implicitWidth, 180)
                elide: Text.ElideRight
            }
            Rectangle {
                id: filterButton
                objectName: "timelineFilterButton"
                width: 24; height: 24; radius: 3
                color: filterArea.containsMouse ? "#4a525b" : "transparent"
                visible: !!panel.player
                ZoltText { anchors.centerIn: parent; text: "\u2263"; fontSize: 14 }
                Rectangle {
                    objectName: "timelineStreamBadge"
                    visible: timeControl.activeStreamId !== 0
                    width: 12; height: 12; radius: 6
                    color: "#1c8ae7"
                    anchors { right: parent.right; top: parent.top }
                    ZoltText { anchors.centerIn: parent; text: timeControl.activeStreamId; fontSize: 9 }
                }
                MouseArea {
                    id: filterArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        filterMenu.model = panel.filterMenuModel()
                        const p = filterButton.mapToItem(null, 0, filterButton.height)
                        filterMenu.x = p.x
                        filterMenu.y = p.y
                        filterMenu.popup()
                    }
                }
            }
            ZoltText {
                objectName: "timelineDate"
                anchors.verticalCenter: parent.verticalCenter
                text: Qt.locale("en_US").dayName(calendarPopup.selectedDate.getDay(), Locale.ShortFormat).toUpperCase()
                      + " " + Qt.formatDate(calendarPopup.selectedDate, dataService.dateFormat)
                fontSize: 12
                MouseArea { anchors.fill: parent; onClicked: panel.toggleCalendar() }
            }
            SmartSearchButton {
                id: smartSearchButton
                anchors.verticalCenter: parent.verticalCenter
                channelID: panel.channelID
                view: panel.videoItem
                timelinePanel: panel
                enabled: panel.playbackRight
            }
            GlyphButton {
                objectName: "timelineCalendarButton"
                glyph: "\ud83d\udcc5"
                tooltip: qsTr("Choose date")
                onClicked: panel.toggleCalendar()
            }
            Rectangle {
                objectName: "timelineSyncButton"
                width: 44; height: 22; radius: 3
                readonly property bool on: !!panel.player && panel.player.isSync === true
                color: on ? "#1c8ae7" : "#3a4149"
                opacity: panel.syncEnabled ? 1 : 0.4
                ZoltText { anchors.centerIn: parent; text: "SYNC"; fontSize: 11 }
                MouseArea { anchors.fill: parent; enabled: panel.syncEnabled; onClicked: panel.toggleSync() }
            }
        }
        PlaybackPanel {
            id: playbackPanel
            anchors.centerIn: parent
            videoItem: panel.videoItem
            timeControl: timeControl
            searchResults: panel.searchResults
            visible: !panel.folded
        }
        Row {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            spacing: 4
            GlyphButton {
                objectName: "timelineObjectFinderButton"
                glyph: "\u2b1a"
                tooltip: qsTr("Object Change Finder")
                visible: setting.enableObjectFinder === true
                enabled: !!panel.player && panel.playbackRight && !(panel.videoItem && panel.videoItem.isRemoved === true)
                opacity: enabled ? 1 : 0.4
                onClicked: if (enabled) panel.openObjectFinder()
            }
            GlyphButton {
                objectName: "timelineBookmarkButton"
                glyph: "\u2691"
                tooltip: qsTr("Timestamp")
                visible: dataService.isFederate !== true
                enabled: !!panel.player && panel.channel && !panel.channel.isRemoved && timeControl.validCurrentTime
                         && dataService.isGuard !== true
                opacity: enabled ? 1 : 0.4
                onClicked: if (enabled) panel.showBookmarkPopup(panel.channelID, timeControl.currentVideoTime)
            }
            TransparentButton {
                id: zoomInButton
                objectName: "timelineZoomIn"
                width: 24; height: 24
                tooltip: qsTr("Zoom in timeline")
                iconSource: "qrc:/images/ic_timeline_zoom_in.svg"
                enabled: timeControl.displayRange > Rules.minRange && marker.visible && panel.playbackRight
                onClicked: panel.zoomIn()
            }
            TransparentButton {
                id: zoomOutButton
                objectName: "timelineZoomOut"
                width: 24; height: 24
                tooltip: qsTr("Zoom out timeline")
                iconSource: "qrc:/images/ic_timeline_zoom_out.svg"
                enabled: timeControl.displayRange < Rules.wholeDay && marker.visible && panel.playbackRight
                onClicked: if (!zoomOutHold.fired) panel.zoomOut()
                onPressedChanged: if (pressed) zoomOutHold.fired = false
                Timer {
                    id: zoomOutHold
                    property bool fired: false
                    interval: 1000
                    running: zoomOutButton.pressed
                    onTriggered: { fired = true; panel.resetZoom() }
                }
            }
            HideButton {
                objectName: "timelineFoldButton"
                width: 24; height: 24
                onClicked: panel.folded = !panel.folded
            }
        }
    }
    function toggleCalendar() {
        if (calendarPopup.visible) {
            calendarPopup.close()
            return
        }
        calendarPopup.open()
    }

    // The ruler, the bookmarks and the recording bar.
    Item {
        id: timelineArea
        objectName: "timelineArea"
        visible: !panel.folded
        anchors { left: parent.left; right: parent.right; top: topRow.bottom; bottom: parent.bottom
                  leftMargin: 12; rightMargin: 12; topMargin: 6; bottomMargin: 8 }
        ZoltTimelineRuler {
            id: ruler
            objectName: "timelineRuler"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 28
            model: timeControl
            MouseArea {
                id: rulerArea
                objectName: "timelineRulerArea"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                enabled: panel.playbackRight
                property real lastX: 0
                property real spanFrom: -1
                property real spanTo: -1
                onPressed: function(m) {
                    lastX = m.x
                    if (m.button === Qt.RightButton) { spanFrom = m.x; spanTo = m.x }
                }
                onPositionChanged: function(m) {
                    if (pressedButtons & Qt.LeftButton) {
                        const dx = m.x - lastX
                        if (Math.abs(dx) >= 1) {
                            panel.panBy(dx)
                            lastX = m.x
                        }
                    } else if (pressedButtons & Qt.RightButton) {
                        spanTo = Math.max(0, Math.min(width, m.x))
                    }
                }
                onReleased: function(m) {
                    if (m.button === Qt.RightButton && spanFrom >= 0) {
                        const range = timeControl.displayRange
                        const a = timeControl.startPos + Math.min(spanFrom, spanTo) / width * range
                        const b = timeControl.startPos + Math.max(spanFrom, spanTo) / width * range
                        if (b - a >= Rules.minRange && a >= timeControl.startPos && b <= timeControl.endPos)
                            panel.setView(Math.round(a), Math.round(b))
                        spanFrom = -1
                        spanTo = -1
                    }
                }
                onDoubleClicked: function(m) {
                    if (m.button === Qt.LeftButton) panel.zoomIn()
                    else panel.resetZoom()
                }
                onWheel: function(w) { panel.wheelZoom(w.angleDelta.y) }
            }
            // The right-drag span with its times.
            Rectangle {
                objectName: "timelineRulerSpan"
                visible: rulerArea.spanFrom >= 0
                x: Math.min(rulerArea.spanFrom, rulerArea.spanTo)
                width: Math.abs(rulerArea.spanTo - rulerArea.spanFrom)
                height: parent.height
                color: "#4000CCFF"
            }
        }
        BookmarkLine {
            id: bookmarkLine
            objectName: "timelineBookmarkLine"
            anchors { left: parent.left; right: parent.right; top: ruler.bottom }
            height: 22
            channelID: panel.channelID
            startTime: timeControl.startTime
            startPos: timeControl.startPos
            endPos: timeControl.endPos
            displayRange: timeControl.displayRange
            showAllBookmark: false
        }
        Canvas {
            id: bar
            objectName: "timelineBar"
            anchors { left: parent.left; right: parent.right; top: bookmarkLine.bottom }
            height: 24
            onWidthChanged: requestPaint()
            property real sweep: 0
            onPaint: {
                const c = getContext("2d")
                c.reset()
                c.fillStyle = "#1f2327"
                c.fillRect(0, 0, width, height)
                if (!panel.player || !panel.rights && !panel.videoItem)
                    return
                const online = timeControl.isActiveChannelServerOnline()
                const spareOnline = timeControl.isActiveChannelTookOverAndSpareOnline()
                Paint.paintSegments(c, width, height, timeControl, panel.player.recordingType, {
                    online: online, spareOnline: spareOnline, warning: !online && spareOnline,
                    searchMode: panel.searchResults.length > 0 })
                panel.paintLiveBand(c, width, height)
                if (timeControl.querying && panel.channelID !== "") {
                    c.fillStyle = "#33FFFFFF"
                    c.fillRect(sweep * width - 40, 0, 80, height)
                }
            }
            NumberAnimation on sweep {
                running: timeControl.querying && panel.channelID !== "" && bar.visible
                from: 0; to: 1; duration: 1200; loops: Animation.Infinite
            }
            onSweepChanged: if (timeControl.querying) requestPaint()
        }
        // The current position: a marker in view, an arrow at the side out of it.
        Item {
            id: marker
            objectName: "timelineCurrentMarker"
            property bool dragging: false
            property real dragX: 0
            readonly property real rel: timeControl.currentVideoTimeRelativePos
            readonly property bool inView: rel >= 0 && rel <= 1
            visible: timeControl.validCurrentTime && !!panel.player
            width: 12
            height: bar.y + bar.height - ruler.y
            y: ruler.y
            x: dragging ? dragX - width / 2 : inView ? rel * bar.width - width / 2 : rel < 0 ? -width : bar.width
            readonly property color tint: panel.pendingKeySeekMs > 0 ? "red" : "#00CCFF"
            Rectangle {
                visible: marker.inView || marker.dragging
                x: marker.width / 2 - 1; width: 2; height: parent.height
                color: marker.tint
            }
            ZoltText {
                objectName: "timelineMarkerArrow"
                visible: !marker.inView && !marker.dragging
                anchors.verticalCenter: parent.verticalCenter
                text: marker.rel < 0 ? "\u25c0" : "\u25b6"
                color: marker.tint
                MouseArea { anchors.fill: parent; onClicked: panel.showCurrentPosition() }
            }
            MouseArea {
                anchors.fill: parent
                enabled: marker.inView && panel.playbackRight
                hoverEnabled: true
                onPressed: { marker.dragX = marker.x + marker.width / 2; marker.dragging = true }
                onPositionChanged: function(m) {
                    if (marker.dragging)
                        marker.dragX = Math.max(0, Math.min(bar.width, mapToItem(bar, m.x, 0).x))
                }
                onReleased: {
                    const rel = marker.dragX / Math.max(1, bar.width)
                    marker.dragging = false
                    panel.clickAt(rel, true)
                }
            }
        }
        // The export period marked on the bar.
        Rectangle {
            objectName: "timelineExportPeriod"
            visible: panel.hasExportPeriod
            readonly property real a: panel.msToX(panel.exportStartMs)
            readonly property real b: panel.msToX(panel.exportEndMs)
            x: Math.max(0, Math.min(a, b))
            width: Math.max(1, Math.min(bar.width, Math.max(a, b)) - x)
            y: bar.y
            height: bar.height
            color: "#5500CCFF"
            border.color: "#00CCFF"
        }
        MouseArea {
            id: barArea
            objectName: "timelineBarArea"
            anchors.fill: bar
            enabled: panel.playbackRight
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            property real pressX: -1
            property bool dragged: false
            onPressed: function(m) {
                if (m.button !== Qt.LeftButton)
                    return
                pressX = m.x
                dragged = false
            }
            onPositionChanged: function(m) {
                hoverTimer.restart()
                bookmarkLine.onPositionChanged(m.x, 0)
                if (!(pressedButtons & Qt.LeftButton) || pressX < 0)
                    return
                if (!dragged && Math.abs(m.x - pressX) >= 4 && panel.exportRight)
                    dragged = true
                if (dragged) {
                    const p = Rules.exportPeriod(panel.xToMs(pressX), panel.xToMs(Math.max(0, Math.min(width, m.x))), false)
                    panel.exportStartMs = p.start
                    panel.exportEndMs = p.end
                }
            }
            onReleased: function(m) {
                if (m.button === Qt.RightButton) {
                    bookmarkLine.onRightBtnClick(m.x, 0)
                    return
                }
                if (pressX < 0)
                    return
                pressX = -1
                if (dragged) {
                    dragged = false
                    const p = Rules.exportPeriod(panel.exportStartMs, panel.exportEndMs, true)
                    panel.exportStartMs = p.start
                    panel.exportEndMs = p.end
                    if (exportPopup.visible)
                        exportPopup.setRange(new Date(p.start), new Date(p.end))
                    else
                        panel.showExportPopup(panel.channelID, p.start, p.end)
                    return
                }
                panel.clickAt(m.x / Math.max(1, width), false)
            }
            onDoubleClicked: function(m) { bookmarkLine.onDoubleClick(m.x, 0) }
            onWheel: function(w) { panel.wheelZoom(w.angleDelta.y) }
            onContainsMouseChanged: {
                if (containsMouse) {
                    hoverTimer.restart()
                } else {
                    hoverTimer.stop()
                    thumb.visible = false
                }
            }
        }
        // Hover: the time, and after 200 ms of rest a thumbnail of it.
        Rectangle {
            id: tip
            objectName: "timelineTip"
            visible: barArea.containsMouse
            color: "#222"
            width: Math.max(tipText.implicitWidth + 12, thumb.visible ? 210 : 0)
            height: thumb.visible ? 190 : 24
            x: Math.max(0, Math.min(timelineArea.width - width, barArea.mouseX - width / 2))
            y: bar.y - height - 4
            z: 5
            readonly property date time: timeControl.getVideoTimeByRelativePos(barArea.mouseX / Math.max(1, bar.width))
            ZoltText {
                id: tipText
                objectName: "timelineTipText"
                anchors { left: parent.left; bottom: parent.bottom; margins: 6 }
                fontSize: 12
                text: tip.visible ? panel.hoverText(tip.time) : ""
            }
            Item {
                id: thumb
                x: 5; y: 5; width: 200; height: 150
                visible: false
                ZoltThumbnail {
                    id: thumbnail
                    objectName: "timelineThumbnail"
                    anchors.fill: parent
                    channelID: panel.channelID
                    actived: thumb.visible
                    property bool noExtension: false
                    onSnapshotFailed: function(code) { noExtension = (code >>> 0) === 0xD1040004 }
                }
                Column {
                    anchors.centerIn: parent
                    visible: thumbnail.noExtension
                    Image { anchors.horizontalCenter: parent.horizontalCenter; source: "qrc:/images/ic_notification_no_extension.svg"; width: 32; height: 32 }
                    ZoltText { text: qsTr("Video Extensions Required") }
                }
            }
        }
        Timer {
            id: hoverTimer
            interval: 200
            onTriggered: if (tip.visible && !barArea.pressed) {
                let t = tip.time.getTime()
                if (panel.channel && panel.channel.isORV === true && panel.player)
                    t += panel.player.orvTimestampOffset
                // Shown first: the item captures only while active, and asks
                // again for a time it showed before it was hidden.
                thumbnail.noExtension = false
                thumb.visible = true
                if (thumbnail.timestamp === t)
                    thumbnail.requestThumbnail()
                else
                    thumbnail.timestamp = t
            }
        }
        // Without the playback right the bar is locked.
        Rectangle {
            objectName: "timelineLock"
            visible: !!panel.player && !panel.playbackRight
            anchors { left: parent.left; right: parent.right; top: ruler.top; bottom: bar.bottom }
            color: "#E01f2327"
            z: 6
            MouseArea { anchors.fill: parent; hoverEnabled: true }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Image { source: "qrc:/images/ic_channel_nopermission.svg"; width: 16; height: 16 }
                ZoltText {
                    objectName: "timelineLockText"
                    text: qsTr("You do not have the permission to access the recording data.")
                    fontSize: 12
                }
            }
        }
    }

    // Time of a bar x and back (ms).
    function xToMs(x) { return timeControl.getVideoTimeByRelativePos(x / Math.max(1, bar.width)).getTime() }
    function msToX(ms) {
        const range = timeControl.displayRange
        if (range <= 0)
            return 0
        return (ms / 1000 - timeControl.startTime - timeControl.startPos) / range * bar.width
    }
    function hoverText(time) {
        if (marker.dragging)
            return timeText(timeControl.getVideoTimeByRelativePos(marker.dragX / Math.max(1, bar.width)))
        if (barArea.pressed && hasExportPeriod)
            return timeText(new Date(exportStartMs)) + " - " + timeText(new Date(exportEndMs))
        const hovered = bookmarkLine.hoveredBookmark
        if (hovered && hovered.name !== undefined)
            return hovered.name + "\n" + timeText(hovered.bookmarkTime !== undefined ? hovered.bookmarkTime : time)
        let text = timeText(time)
        if (dataService.isFederate === true) {
            if (timeControl.hasPrimaryRecording(time) && !timeControl.isActiveChannelServerOnline())
                text += " " + qsTr("Offline")
            else if (!timeControl.hasPrimaryRecording(time) && timeControl.hasSpareRecording(time))
                text += " " + qsTr("Spare")
        }
        return text
    }
    // A click (or a marker dropped) at a relative bar position.
    function clickAt(rel, fromMarker) {
        const time = timeControl.getVideoTimeByRelativePos(Math.max(0, Math.min(1, rel)))
        const after = time.getTime() > Date.now()
        if (fromMarker) {
            if (after) requestLive()
            else seekMs(time.getTime())
            return
        }
        if (after && !timeControl.hasRecording(time)) {
            requestLive()
            return
        }
        const hovered = bookmarkLine.hoveredBookmark
        if (hovered && hovered.bookmarkTime !== undefined) {
            seekMs(hovered.bookmarkTime.getTime())
            return
        }
        timeControl.changeVideoTimeByRelativePos(Math.max(0, Math.min(1, rel)))
    }
    // The out-of-view arrow.
    function showCurrentPosition() {
        const t = timeControl.currentVideoTime
        const day = dayOf(t)
        if (!calendarPopup.sameDay(day, calendarPopup.selectedDate)) {
            setSelectedDate(day)
            return
        }
        if (timeControl.displayRange >= Rules.wholeDay && timeControl.startPos !== Rules.selectedDayStart) {
            resetZoom()
            return
        }
        applyRange(timeControl.displayRange, timeControl.getCurrentVideoPos())
    }
    // The part of today after the last recording while the channel records.
    function paintLiveBand(c, width, height) {
        const status = channel ? channel.recordingStatus : null
        if (!status || status.isRecording !== true)
            return
        const now = Date.now() / 1000
        if (now < timeControl.startTime + timeControl.startPos || now > timeControl.endTime + 1)
            return
        const endPos = timeControl.getLastActiveSegmentEndPos()
        const to = (isPlayback ? now - 10 : now) - timeControl.startTime
        const range = timeControl.displayRange
        const x0 = Math.max(1, width * (endPos - timeControl.startPos) / range)
        const x1 = width * (to - timeControl.startPos) / range
        if (x1 > x0) {
            c.fillStyle = "#7F6DA0DC"
            c.fillRect(x0, 0, Math.min(width, x1) - x0, height)
        }
    }

    ListMenu {
        id: filterMenu
        objectName: "timelineFilterMenu"
        onTriggered: function(index) { panel.chooseFilter(index) }
    }
    CalendarPopup {
        id: calendarPopup
        x: Math.max(0, Math.min(panel.width - width, leftControls.x + 200))
        y: -height - 4
        z: 10
    }
    BookmarkPopup {
        id: bookmarkPopup
        x: Math.max(0, panel.width - width - 40)
        y: -height - 4
        z: 10
        onSave: function(chID, time, name, description) {
            dataService.addBookmark(chID, time.getTime(), name, description)
            bookmarkRequery.restart()
        }
    }
    ExportPopup {
        id: exportPopup
        exportControl: panel.exportControl
        onVisibleChanged: if (!visible) panel.clearExportPeriod()
    }
    Component.onCompleted: {
        calendarPopup.selectedDate = dayOf(new Date())
        updateTimelineRange()
    }
}
