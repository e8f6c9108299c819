import QtQuick
import QtTest
import "qrc:/component"

// The small timeline seek bar: it asks for the range's segments and paints
// what the answers bring, follows the player's time, seeks where a press or
// drag is released, pauses a playing player at the end time, and holds its
// interest in the channel's timeline only while it shows it.
TestCase {
    id: tc
    name: "MiniTimelineSeekbar"
    when: windowShown

    Item { id: stage; width: 600; height: 200 }

    Component {
        id: channelComponent
        QtObject {
            property var users: []
            function incTimelineUserCount(u) { users.push(u) }
            function decTimelineUserCount(u) {
                var i = users.indexOf(u)
                if (i >= 0)
                    users.splice(i, 1)
            }
        }
    }
    Component {
        id: playerComponent
        QtObject {
            property date currentTime: new Date(0)
            property int playState: 0
            property var seeks: []
            property int pauses: 0
            function seek(ms) { seeks.push(ms); return true }
            function pause() { ++pauses; playState = 1; return true }
        }
    }
    Component { id: barComponent; MiniTimelineSeekbar { width: 500; height: 24 } }

    readonly property real t0: 1700000000000
    readonly property real t1: 1700003600000 // one hour later
    property var channel: null
    function init() {
        stage.parent = tc.parent
        dataService.reset()
        channel = createTemporaryObject(channelComponent, tc)
        dataService.channels = ({ "c1": channel })
    }
    function make(player) {
        return createTemporaryObject(barComponent, stage, { channelID: "c1", player: player || null,
                                                           startTimeMs: t0, endTimeMs: t1 })
    }

    function test_segmentsAndInterest() {
        var bar = make()
        verify(dataService.timelineQueries.length >= 1)
        var q = dataService.timelineQueries[dataService.timelineQueries.length - 1]
        compare(q.channelID, "c1")
        compare(q.start, t0)
        compare(q.end, t1)
        compare(q.autoUpdate, false)
        compare(bar.segments.length, 0)
        compare(channel.users.length, 1)

        dataService.timelineSegments = ({ "c1": [
            { start: t0 - 60000, end: t0 + 600000, kind: 0, spare: false },
            { start: t0 + 900000, end: t0 + 960000, kind: 1, spare: false },
            { start: t0 + 100000, end: t0 + 200000, kind: 0, spare: true },
            { start: t1 + 1000, end: t1 + 5000, kind: 0, spare: false } ] })
        dataService.updateTimelineInfoFinished()
        compare(bar.segments.length, 3) // the one after the end is not in range
        compare(bar.timeToX(t0 + 1800000), 250)
        compare(bar.xToTime(-10), t0)
        compare(bar.xToTime(600), t1)

        bar.close()
        compare(channel.users.length, 0)
        verify(!bar.visible)
        var other = make()
        compare(channel.users.length, 1)
        other.destroy()
        wait(0)
        tryCompare(channel.users, "length", 0)
    }

    function test_followSeekAndEnd() {
        var player = createTemporaryObject(playerComponent, tc)
        var bar = make(player)
        player.currentTime = new Date(t0 + 360000)
        compare(bar.markerTimeMs, t0 + 360000)
        waitForRendering(bar)
        var area = findChild(bar, "seekArea")
        mousePress(area, 125, 12)
        compare(bar.markerTimeMs, t0 + 900000)
        player.currentTime = new Date(t0 + 361000) // the marker stays with the pointer
        compare(bar.markerTimeMs, t0 + 900000)
        mouseMove(area, 250, 12)
        compare(bar.markerTimeMs, t0 + 1800000)
        compare(player.seeks.length, 0)
        mouseRelease(area, 250, 12)
        compare(player.seeks, [t0 + 1800000])

        player.playState = 2
        player.currentTime = new Date(t1 + 400)
        compare(player.pauses, 1)
        compare(player.seeks[player.seeks.length - 1], t1)
        compare(bar.markerTimeMs, t1)
        player.currentTime = new Date(t1 + 800) // paused now: left alone
        compare(player.pauses, 1)
    }
}
