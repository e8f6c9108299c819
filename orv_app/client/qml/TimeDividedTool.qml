import QtQuick
import QtQuick.Window
import com.zolt.timeline 1.0
import "component"

// "Average Time-Divided Playback": one camera's recording period cut into
// 4, 6 or 9 equal slices, all played at once, each in its own playback tile,
// under one timeline marking where every tile is.
Window {
    id: root
    objectName: "timeDividedTool"
    title: qsTr("Average Time-Divided Playback")
    flags: Qt.Tool | Qt.FramelessWindowHint
    modality: Qt.NonModal
    color: "#454B52"
    height: Screen.height * 0.65
    width: height * 1.5

    property string channelID: ""
    property int count: 4
    readonly property int cols: count > 4 ? 3 : 2
    property var items: []
    property var markers: []
    property var activeVideoItem: null
    property var currentPosMarker: null
    readonly property alias timeControl: timeControl
    readonly property var zoomSteps: [86400, 28800, 14400, 7200, 3600, 1800, 900, 600, 360, 180]
    // Spare recordings have colours of their own: the three-colour list has
    // none for them.
    readonly property var segmentColors: ["#6DA0DC", "#FF8888", "yellow", "#3E6A9C", "#B35A5A"]

    ZoltTimelineModel {
        id: timeControl
        property date selectedDate: new Date(0)
        onSegmentListUpdated: segmentBar.requestPaint()
        onDisplayRangeChanged: {
            ruler.update()
            segmentBar.requestPaint()
            root.repositionMarkers()
        }
        onVideoTimeChangedFromTimeline: function(time) { root.seekActive(time) }
    }

    function setDuration(from, to) {
        timeControl.startTime = Math.floor(from.getTime() / 1000)
        timeControl.endTime = Math.floor(to.getTime() / 1000)
        timeControl.selectedDate = from
        timeControl.activeChannelID = channelID
        dataService.queryTimelineInfo(channelID, from.getTime(), to.getTime(), true)
        refreshSegments()
        timeControl.startPos = 0
        timeControl.endPos = timeControl.duration
        repositionMarkers()
        console.log("set time divided duration:", from, to, timeControl.duration)
    }
    // The model re-reads the channel's recordings itself when timeline data
    // arrives; a new period needs a rebuild at once.
    function refreshSegments() {
        timeControl.updateActiveSegmentList()
        segmentBar.requestPaint()
    }
    function timeText(date) {
        return globalData.printTime(date, "%1 hh:mm:ss".arg(dataService.dateFormat))
    }
    function seekActive(seconds) {
        if (!activeVideoItem)
            return
        activeVideoItem.player.seek(seconds * 1000)
        console.log("[PlaybackControl] seek to", timeText(new Date(seconds * 1000)))
    }

    // --- showing and hiding --------------------------------------------

    onVisibleChanged: visible ? Qt.callLater(open) : close_()
    function open() {
        if (!visible)
            return
        globalData.setNativeWindowResizable(root, false)
        const component = Qt.createComponent("PlaybackItem.qml")
        if (component.status === Component.Error) {
            console.log(component.errorString())
            return
        }
        const rights = dataService.accessright ? dataService.accessright.getArdunChannelRight(channelID) : null
        if (!rights)
            return
        if (!rights.playbackRight) {
            root.close()
            return
        }
        rights.playbackRightChanged.connect(checkRights)
        rights.videoRightChanged.connect(checkRights)
        const made = [], marks = []
        const d = timeControl.duration
        for (let i = 0; i < count; ++i) {
            const tile = component.createObject(grid, {
                channelID: channelID,
                startTimeMs: (timeControl.startTime + d / count * i) * 1000,
                endTimeMs: (timeControl.startTime + d / count * (i + 1) - 1) * 1000,
                noCreateAnimation: true,
                guid: i,
                width: Qt.binding(function() { return grid.width / root.cols }),
                height: Qt.binding(function() { return grid.height / Math.ceil(root.count / root.cols) })
            })
            if (!tile) {
                console.log("create live stream fail")
                break
            }
            tile.windowClicked.connect(activate)
            made.push(tile)
            marks.push(markerComponent.createObject(markerLayer, { tile: tile }))
        }
        items = made
        markers = marks
        if (made.length > 0)
            activate(0)
        repositionMarkers()
    }
    function close_() {
        for (let i = 0; i < items.length; ++i) {
            items[i].player.release()
            items[i].player.output = null
            items[i].destroy()
        }
        for (let i = 0; i < markers.length; ++i)
            markers[i].destroy()
        items = []
        markers = []
        activeVideoItem = null
        currentPosMarker = null
        console.log("Close time divided dialog.")
    }
    function checkRights() {
        const ar = dataService.accessright
        const rights = ar ? ar.getArdunChannelRight(channelID) : null
        if (!ar || !rights || !rights.playbackRight || !rights.videoRight)
            root.close()
    }
    function activate(id) {
        if (activeVideoItem)
            activeVideoItem.videoActived = false
        activeVideoItem = items[id] || null
        currentPosMarker = markers[id] || null
        if (activeVideoItem)
            activeVideoItem.videoActived = true
    }
    Binding {
        target: timeControl
        property: "currentVideoTime"
        value: root.activeVideoItem ? root.activeVideoItem.player.currentTime : new Date(0)
        when: root.activeVideoItem !== null && !segmentArea.pressed
    }

    // --- zoom ---------------------------------------------------------------

    function showWindow(from, to) {
        timeControl.startPos = Math.max(0, from)
        timeControl.endPos = Math.min(timeControl.duration, to)
    }
    function currentPos() {
        return Math.max(0, Math.min(timeControl.duration, timeControl.getCurrentVideoPos()))
    }
    function centreOn(step) {
        const pos = currentPos()
        let from = Math.max(0, pos - step / 2)
        showWindow(from, Math.min(timeControl.duration, from + step))
    }
    function zoomIn() {
        const range = timeControl.displayRange
        if (range <= 180)
            return
        let step = zoomSteps[zoomSteps.length - 1]
        for (let i = 0; i < zoomSteps.length; ++i)
            if (zoomSteps[i] < range) { step = zoomSteps[i]; break }
        const pos = currentPos()
        if (pos < step)
            showWindow(0, step)
        else if (timeControl.duration - pos < step)
            showWindow(timeControl.duration - step, timeControl.duration)
        else
            centreOn(step)
    }
    function zoomOut() {
        const range = timeControl.displayRange
        if (range >= timeControl.duration)
            return
        let step = 86400
        for (let i = zoomSteps.length - 1; i >= 0; --i)
            if (zoomSteps[i] > range) { step = zoomSteps[i]; break }
        if (step >= timeControl.duration)
            showWindow(0, timeControl.duration)
        else
            centreOn(step)
    }

    // --- markers --------------------------------------------------------------

    function markerPos(seconds) {
        if (timeControl.displayRange <= 0)
            return -1
        return (seconds - timeControl.startTime - timeControl.startPos) / timeControl.displayRange
    }
    function repositionMarkers() {
        for (let i = 0; i < markers.length; ++i)
            markers[i].reposition()
    }
    Component {
        id: markerComponent
        Item {
            id: marker
            property var tile: null
            readonly property bool active: tile !== null && tile === root.activeVideoItem
            property real rel: -1
            objectName: "timeDividedMarker_" + (tile ? tile.guid : -1)
            width: 8
            height: markerLayer.height
            x: (segmentArea.pressed && active ? segmentArea.pressX / segmentBar.width : rel) * segmentBar.width - width / 2
            visible: segmentArea.pressed && active ? true : rel >= 0 && rel <= 1
            z: active ? 1 : 0
            function reposition() {
                const t = tile && tile.player.currentTime ? tile.player.currentTime.getTime() / 1000 : NaN
                rel = isNaN(t) ? -1 : root.markerPos(t)
            }
            Connections {
                target: marker.tile ? marker.tile.player : null
                function onCurrentTimeChanged() { marker.reposition() }
            }
            Canvas {
                width: 8; height: 12
                onPaint: {
                    const c = getContext("2d")
                    c.reset()
                    c.fillStyle = marker.active ? "orange" : "#00CCFF"
                    c.beginPath()
                    c.moveTo(0, 0); c.lineTo(8, 0); c.lineTo(8, 8); c.lineTo(4, 12); c.lineTo(0, 8)
                    c.closePath()
                    c.fill()
                }
                Component.onCompleted: requestPaint()
                Connections { target: marker; function onActiveChanged() { parent.requestPaint() } }
            }
            Rectangle {
                x: 3; y: 12; width: 2; height: parent.height - 12
                color: marker.active ? "orange" : "#00CCFF"
            }
        }
    }

    // --- the window --------------------------------------------------------------

    WindowTitleBar {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 36
        title: root.title
        mainWin: root
        dragTarget: root
        onClose: root.close()
    }
    Item {
        id: grid
        objectName: "timeDividedGrid"
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: timelineArea.top; margins: 4 }
        // Tiles fill the cells row by row.
        onWidthChanged: layoutTiles()
        onHeightChanged: layoutTiles()
        function layoutTiles() {
            for (let i = 0; i < root.items.length; ++i) {
                root.items[i].x = (i % root.cols) * width / root.cols
                root.items[i].y = Math.floor(i / root.cols) * height / Math.ceil(root.count / root.cols)
            }
        }
    }
    onItemsChanged: grid.layoutTiles()

    Item {
        id: timelineArea
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
        height: 110
        Row {
            id: dateRow
            spacing: 8
            ZoltText {
                objectName: "timeDividedDate"
                color: "white"
                text: Qt.locale("en_US").dayName(timeControl.selectedDate.getDay(), Locale.ShortFormat).toUpperCase()
                      + Qt.formatDate(timeControl.selectedDate, " dd.MM.yyyy")
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 4
            TransparentButton {
                objectName: "timeDividedTimestamp"
                width: 24; height: 24
                visible: globalData.enableDebug
                tooltip: qsTr("Timestamp")
            }
            TransparentButton {
                id: zoomInButton
                objectName: "timeDividedZoomIn"
                width: 24; height: 24
                tooltip: qsTr("Zoom in timeline")
                iconSource: "qrc:/images/ic_timeline_zoom_in.svg"
                enabled: timeControl.displayRange > 180
                onClicked: root.zoomIn()
            }
            TransparentButton {
                id: zoomOutButton
                objectName: "timeDividedZoomOut"
                width: 24; height: 24
                tooltip: qsTr("Zoom out timeline")
                iconSource: "qrc:/images/ic_timeline_zoom_out.svg"
                enabled: timeControl.displayRange < timeControl.duration
                onClicked: root.zoomOut()
                // Held for a second: the whole period.
                Timer {
                    id: holdTimer
                    interval: 1000
                    running: zoomOutButton.pressed
                    onTriggered: root.showWindow(0, timeControl.duration)
                }
            }
        }
        ZoltTimelineRuler {
            id: ruler
            objectName: "timeDividedRuler"
            anchors { left: parent.left; right: parent.right; top: dateRow.bottom; topMargin: 30 }
            height: 25
            model: timeControl
        }
        Canvas {
            id: segmentBar
            objectName: "timeDividedSegments"
            anchors { left: parent.left; right: parent.right; top: ruler.bottom }
            height: 30
            onWidthChanged: requestPaint()
            onPaint: {
                const c = getContext("2d")
                c.reset()
                c.fillStyle = "#2b2f34"
                c.fillRect(0, 0, width, height)
                const range = timeControl.displayRange
                if (range <= 0)
                    return
                const lists = [timeControl.activeNormalSegments, timeControl.activeAlarmSegments,
                               timeControl.activeSpareNormalSegments, timeControl.activeSpareAlarmSegments]
                for (let l = 0; l < lists.length; ++l) {
                    for (let i = 0; i < lists[l].length; ++i) {
                        const s = lists[l][i]
                        c.fillStyle = root.segmentColors[l >= 2 ? 3 + s.type : s.type]
                        const x = width * (s.startPos - timeControl.startPos) / range
                        c.fillRect(x, 0, width * (s.endPos - s.startPos) / range, height)
                    }
                }
            }
        }
        Item {
            id: markerLayer
            anchors { left: segmentBar.left; right: segmentBar.right; top: ruler.top; bottom: segmentBar.bottom }
        }
        MouseArea {
            id: segmentArea
            objectName: "timeDividedSegmentArea"
            anchors.fill: segmentBar
            hoverEnabled: true
            property real pressX: 0
            readonly property bool overSegment: containsMouse && root.paintedAt(mouseX)
            onPressed: function(m) { pressX = Math.max(0, Math.min(width, m.x)) }
            onPositionChanged: function(m) {
                if (pressed)
                    pressX = Math.max(0, Math.min(width, m.x))
                thumbTimer.restart()
            }
            onReleased: function(m) {
                if (tip.visible)
                    timeControl.changeVideoTimeByRelativePos(Math.max(0, Math.min(1, m.x / width)))
            }
        }
        // The tip over a recorded part of the bar: the time, and after 200 ms
        // of rest a thumbnail of it.
        Rectangle {
            id: tip
            objectName: "timeDividedTip"
            visible: segmentArea.overSegment
            color: "#222"
            width: 210; height: thumb.visible ? 190 : 30
            x: Math.max(0, Math.min(parent.width - width, segmentArea.mouseX - width / 2))
            y: segmentBar.y - height - 4
            readonly property date time: timeControl.getVideoTimeByRelativePos(segmentArea.mouseX / Math.max(1, segmentBar.width))
            ZoltText {
                objectName: "timeDividedTipText"
                anchors { left: parent.left; bottom: parent.bottom; margins: 6 }
                color: "white"
                text: tip.visible ? root.timeText(tip.time) : ""
            }
            Item {
                id: thumb
                x: 5; y: 5; width: 200; height: 150
                visible: false
                ZoltThumbnail {
                    id: thumbnail
                    anchors.fill: parent
                    channelID: root.channelID
                    actived: thumb.visible
                    property bool noExtension: false
                    onSnapshotFailed: function(code) { noExtension = (code >>> 0) === 0xD1040004 }
                }
                Column {
                    anchors.centerIn: parent
                    visible: thumbnail.noExtension
                    Image { anchors.horizontalCenter: parent.horizontalCenter; source: "qrc:/images/ic_notification_no_extension.svg"; width: 32; height: 32 }
                    ZoltText { color: "white"; text: qsTr("Video Extensions Required") }
                }
            }
            onVisibleChanged: if (!visible) thumb.visible = false
        }
        Timer {
            id: thumbTimer
            interval: 200
            // Shown first: the item captures only while active, and asks
            // again for a time it showed before it was hidden.
            onTriggered: if (tip.visible) {
                thumbnail.noExtension = false
                thumb.visible = true
                const t = tip.time.getTime()
                if (thumbnail.timestamp === t)
                    thumbnail.requestThumbnail()
                else
                    thumbnail.timestamp = t
            }
        }
    }
    // Whether the segment bar is painted at x (height 5).
    function paintedAt(x) {
        const range = timeControl.displayRange
        if (range <= 0)
            return false
        const pos = timeControl.startPos + x / segmentBar.width * range
        const lists = [timeControl.activeNormalSegments, timeControl.activeAlarmSegments,
                       timeControl.activeSpareNormalSegments, timeControl.activeSpareAlarmSegments]
        for (let l = 0; l < lists.length; ++l)
            for (let i = 0; i < lists[l].length; ++i)
                if (pos >= lists[l][i].startPos && pos <= lists[l][i].endPos)
                    return true
        return false
    }

    readonly property real minWidthLimit: Math.min(960, Screen.height * 0.65 * 1.5)
    readonly property real minHeightLimit: Math.min(640, Screen.height * 0.65)
    WindowResizeHandles {
        anchors.fill: parent
        target: root
        minWidth: root.minWidthLimit
        minHeight: root.minHeightLimit
    }
}
