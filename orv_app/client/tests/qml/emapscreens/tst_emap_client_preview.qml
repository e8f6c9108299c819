import QtQuick
import QtTest
import com.zolt.ardundata 1.0
import "qrc:/"

// Automatic previews of an e-map tile in the real main frame's grid, playing
// through the media engine: the simulator's "demo_ai" server with a fifth
// camera (Gate; livegrid_ai.json), camera events pushed by the server. A
// preview shows the camera's moving picture; a second event within its life
// keeps it open for the whole duration from that event (on a short duration
// set on the tile; the default is 30 s); four previews at most, a fifth
// camera's event opening none until one of the four has closed.
TestCase {
    id: tc
    name: "EMapClientPreview"
    when: windowShown
    visible: true
    width: 1400
    height: 900

    Component {
        id: frameComponent
        MainFrame {
            width: 1400
            height: 900
        }
    }

    // Arrival times (ms) of the data service's camera events, by channel.
    property var arrivals: ({})
    Connections {
        target: dataService
        function onEventOccured(eventId, channelId) {
            const list = tc.arrivals[channelId] || []
            list.push(Date.now())
            tc.arrivals[channelId] = list
        }
    }

    function skipElsewhere() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        if (sim.cameraCount < 5)
            skip("needs the demo_ai scenario with a fifth camera: emap_screens_preview_test")
        if (!sim.mediaEngine)
            skip("needs the media engine (libzplayer.so beside the program)")
    }
    function init() {
        skipElsewhere()
        arrivals = {}
    }
    function initTestCase() {
        skipElsewhere()
        const e = sim.emapNamed("Ground floor")
        verify(e)
        tryVerify(function() { return e.downloaded }, 20000, "the e-map's picture is downloaded")
    }

    // The frame with "Ground floor" (Entrance and Lobby, an e-map tree node
    // and a view) in a grid tile, its icons loaded.
    function openGroundFloor() {
        const emap = sim.emapNamed("Ground floor")
        const f = createTemporaryObject(frameComponent, tc)
        verify(f)
        f.sidePanel.emapPanel.loadEMap(emap.guid)
        let t = null
        tryVerify(function() {
            t = findChild(f.dynamicGridView, "emapItem")
            return !!t && t.emapId === emap.guid && t.ready && t.iconsLoaded && t.icons.length === 4
        }, 15000, "the grid's tile shows Ground floor")
        tryVerify(function() { return !t.createAnimation.running && t.scale === 1 }, 5000, "the tile settles")
        return t
    }
    function cameraIcon(t, channelId) {
        return t.icons.find(function(i) { return i.type === "channel" && i.targetId === channelId })
    }
    // The icon of the named camera, added to the tile when the e-map has
    // none (small preview windows, so that five fit).
    function cameraOn(t, name, x, y) {
        const id = sim.channelNamed(name)
        verify(id !== "", name)
        let icon = cameraIcon(t, id)
        if (!icon) {
            t.addCameraIcon("preview-" + name, x, y, id, 0, false, Qt.rect(-80, 20, 160, 120))
            icon = cameraIcon(t, id)
        }
        verify(icon, name)
        return icon
    }
    function eventOn(icon) {
        const before = (arrivals[icon.targetId] || []).length
        verify(sim.pushCameraEvent(icon.targetId, ZoltArdunChannel.Motion))
        tryVerify(function() { return (arrivals[icon.targetId] || []).length > before }, 15000,
                  "the server's event reaches the client")
        return arrivals[icon.targetId][before]
    }
    // The picture of a live window's video area in the window.
    function videoPixels(win) {
        const area = findChild(win, "liveStreamSurface")
        const img = grabImage(tc)
        const o = tc.mapFromItem(area, 0, 0)
        const pixels = []
        for (let y = Math.ceil(o.y) + 2; y < Math.min(o.y + area.height, img.height) - 2; y += 6)
            for (let x = Math.ceil(o.x) + 2; x < Math.min(o.x + area.width, img.width) - 2; x += 6)
                pixels.push(img.pixel(x, y))
        return pixels
    }
    function lit(pixels) {
        return pixels.filter(function(c) { return c.r + c.g + c.b > 0.15 }).length
    }
    function changed(a, b) {
        let n = 0
        for (let i = 0; i < Math.min(a.length, b.length); ++i)
            if (!Qt.colorEqual(a[i], b[i]))
                ++n
        return n
    }

    // The simulator's live streams that sent the client video frames, as
    // "channel/stream" with their frame counts.
    function servedStreams() {
        const out = {}
        for (const s of sim.simControl("GET", "/live-streams"))
            if (s.video_frames > 0)
                out[s.channel + "/" + s.stream] = s.video_frames
        return out
    }

    function test_preview_plays_the_camera() {
        const t = openGroundFloor()
        const cam = cameraOn(t, "Entrance")
        verify(sim.simControl("DELETE", "/live-streams").cleared)
        eventOn(cam)
        tryVerify(function() { return !!cam.autoLiveWindow }, 5000, "the preview opens")
        const win = cam.autoLiveWindow
        compare(win.guid, cam.guid + "_auto")
        tryVerify(function() { return win.hasVideo }, 20000, "the preview's player shows pictures")
        const samples = videoPixels(win).length
        verify(samples > 100, "the video area is in the window")
        // Drawn, not black, and moving: two grabs of the drawn picture differ
        // (the clip's frames do).
        let first = []
        tryVerify(function() {
            first = videoPixels(win)
            return lit(first) > samples / 4
        }, 10000, "the picture is not black")
        tryVerify(function() { return changed(first, videoPixels(win)) > 10 }, 10000,
                  "the picture moves between two grabs")
        verify(!findChild(win, "liveStreamStatus").visible, "no status over the picture")
        // From Entrance's (channel 1) stream, going on while the preview is
        // open (earlier cases' streams may still be closing).
        const served = servedStreams()
        const entrance = Object.keys(served).find(function(k) { return k.indexOf("1/") === 0 })
        verify(!!entrance, JSON.stringify(served))
        tryVerify(function() { return servedStreams()[entrance] > served[entrance] }, 10000, "the stream goes on")
    }

    function test_second_event_extends_the_preview() {
        const t = openGroundFloor()
        compare(t.autoPreviewMs, 30000)
        const life = 4000
        t.autoPreviewMs = life
        const cam = cameraOn(t, "Entrance")
        const first = eventOn(cam)
        tryVerify(function() { return !!cam.autoLiveWindow }, 5000, "the preview opens")
        const win = cam.autoLiveWindow
        let closedAt = 0
        cam.autoLiveWindowChanged.connect(function() {
            if (!cam.autoLiveWindow && closedAt === 0)
                closedAt = Date.now()
        })
        // Well within its life a second event of the same camera.
        wait(1500)
        verify(cam.autoLiveWindow === win, "still the first preview")
        const second = eventOn(cam)
        verify(second - first < life, "the second event came within the preview's life")
        compare(cam.autoLiveWindow, win, "the same preview goes on")
        compare(t.autoLiveStreamCount, 1)
        tryVerify(function() { return closedAt > 0 }, life * 4, "the preview closes")
        // A full life from the second event, so well past the first's end.
        verify(closedAt - second >= life * 0.95, "open " + (closedAt - second) + " ms after the second event")
        verify(closedAt - first >= life + (second - first) * 0.95, "open " + (closedAt - first) + " ms in all")
        compare(t.autoLiveStreamCount, 0)
    }

    function test_four_previews_at_most() {
        const t = openGroundFloor()
        compare(t.maxAutoLiveStreams, 4)
        const cams = [cameraOn(t, "Lobby"), cameraOn(t, "Parking", 0.2, 0.7), cameraOn(t, "Warehouse", 0.8, 0.5),
                      cameraOn(t, "Entrance"), cameraOn(t, "Gate", 0.4, 0.1)]
        for (let k = 0; k < 4; ++k) {
            // The fourth preview on a short life, so that it closes by its
            // own timer below.
            if (k === 3)
                t.autoPreviewMs = 6000
            eventOn(cams[k])
            tryVerify(function() { return !!cams[k].autoLiveWindow }, 5000, "preview " + (k + 1) + " opens")
            compare(t.autoLiveStreamCount, k + 1)
        }
        // The fifth camera's event flashes its icon but opens no preview.
        const gate = cams[4]
        eventOn(gate)
        verify(gate.flashing)
        compare(gate.activeEventId, ZoltArdunChannel.Motion)
        verify(!gate.autoLiveWindow)
        compare(t.autoLiveStreamCount, 4)
        // An event on a camera with a preview extends it, opening nothing new.
        const lobbyWin = cams[0].autoLiveWindow
        eventOn(cams[0])
        compare(cams[0].autoLiveWindow, lobbyWin)
        compare(t.autoLiveStreamCount, 4)
        // Once it has closed, the fifth camera's next event opens one.
        tryVerify(function() { return !cams[3].autoLiveWindow }, 20000, "the short preview closes")
        compare(t.autoLiveStreamCount, 3)
        eventOn(gate)
        tryVerify(function() { return !!gate.autoLiveWindow }, 5000, "the fifth camera's preview opens")
        compare(gate.autoLiveWindow.guid, gate.guid + "_auto")
        compare(t.autoLiveStreamCount, 4)
    }
}
