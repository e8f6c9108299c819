import QtQuick
import QtTest
import com.zolt.ardundata 1.0
import "qrc:/"

// The e-map in the real client: the main frame signed in to the simulator's
// "demo_ai" server, an e-map opened from the side list into a tile of the
// live grid, driven by the mouse, as one table of scenarios. Flat, then 3-D
// (the caption toggle's texts, icons where the surface projects them and
// following a turn, the drawn picture) and back; a renderer that cannot draw
// (the software scene graph) hides the toggle and keeps the flat map; a
// camera event the server pushes flashes its icon (drawn red) and opens a
// preview beside it, and in 3-D carries its event model; HumanDetection
// events of the calibrated camera become markers on the map that fade out.
// Rows that need another renderer skip: emap_client_xvfb_test runs the
// OpenGL rows on a private Xvfb with Mesa, emap_client_software_test the
// software scene graph's.
TestCase {
    id: tc
    name: "EMapClient"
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

    readonly property bool softwareScene: tc.GraphicsInfo.api === GraphicsInfo.Software
    property int pushes: 0

    function skipElsewhere() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        if (sim.scenario !== "demo_ai")
            skip("needs the demo_ai scenario: emap_client_xvfb_test and emap_client_software_test")
    }
    // Each case too: a skip in initTestCase does not end the others.
    function init() { skipElsewhere() }
    function initTestCase() {
        skipElsewhere()
        for (const name of ["Ground floor", "AI floor"]) {
            const e = sim.emapNamed(name)
            verify(e, name)
            tryVerify(function() { return e.downloaded }, 20000, name + " downloaded")
        }
    }
    function cleanup() {
        setting.alwaysShowToolbar = false
    }

    // The frame with the e-map opened from the side list, and its grid tile
    // once the picture and the icons are there.
    function openInGrid(name, iconCount) {
        const emap = sim.emapNamed(name)
        const f = createTemporaryObject(frameComponent, tc)
        verify(f)
        f.sidePanel.emapPanel.loadEMap(emap.guid)
        compare(f.dynamicGridView.activeEmapId, emap.guid)
        let t = null
        tryVerify(function() {
            t = findChild(f.dynamicGridView, "emapItem")
            return !!t && t.emapId === emap.guid && t.ready && t.iconsLoaded && t.icons.length === iconCount
        }, 15000, "the grid's tile shows " + name)
        // Settled where the grid puts it (pixels are read in the window).
        tryVerify(function() {
            const o = t.mapToItem(tc, 0, 0)
            return !t.createAnimation.running && t.scale === 1 && o.x >= 0 && o.y >= 0
                   && o.x + 40 < tc.width && o.y + 40 < tc.height
        }, 5000, "the tile settles inside the window")
        return { frame: f, tile: t, emap: emap }
    }
    // The pointer over the tile: the grid shows its caption bar. (Moved
    // until it does: the window may take a first move as the pointer's
    // entry only.)
    function hover(t) {
        const area = findChild(t, "emapTileArea")
        let k = 0
        tryVerify(function() {
            mouseMove(area, area.width / 2 + (k++ % 2) * 4, area.height - 10)
            return t.showToolbar && findChild(t, "emapCaption").opacity === 1
        }, 5000, "the caption bar shows under the pointer")
    }
    function clickToggle(t) {
        hover(t)
        const toggle = findChild(t, "emap3DToggle")
        tryVerify(function() { return toggle.visible && toggle.width > 0 })
        mouseClick(toggle)
        return toggle
    }
    function camera(t, x) {
        return t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - x) < 1e-6 })
    }
    // Flat: every icon on its share of the fitted picture.
    function verifyFlatPlaces(t) {
        const overlay = findChild(t, "emapOverlay")
        verify(findChild(t, "emapImage").visible)
        for (const i of t.icons) {
            verify(i.visible, i.type)
            fuzzyCompare(i.centre.x, i.baseX * overlay.width, 1)
            fuzzyCompare(i.centre.y, i.baseY * overlay.height, 1)
        }
    }
    function verifyProjected(t, surface, icon) {
        const overlay = findChild(t, "emapOverlay")
        const p = surface.project(icon.baseX, icon.baseY)
        const want = overlay.mapFromItem(surface, p.x, p.y)
        fuzzyCompare(icon.centre.x, want.x, 0.5)
        fuzzyCompare(icon.centre.y, want.y, 0.5)
    }
    // The window's picture. (A grab of the grid's tile itself comes from
    // the window's corner, not from where the tile lies.)
    function grabWindow() { return grabImage(tc) }
    // Grid points of the tile where two grabs of the window differ, below
    // the caption bar and the tooltips of its buttons.
    function differing(a, b, t) {
        const o = t.mapToItem(tc, 0, 0)
        let n = 0
        for (let y = Math.round(t.height / 3); y < Math.min(t.height, a.height - o.y) - 20; y += 40)
            for (let x = 20; x < Math.min(t.width, a.width - o.x) - 20; x += 40)
                if (!Qt.colorEqual(a.pixel(o.x + x, o.y + y), b.pixel(o.x + x, o.y + y)))
                    ++n
        return n
    }
    // Pixels of an icon's round frame drawn red (the flashing fill, at half
    // opacity while the camera's recording link is not up).
    function redPixels(t, icon) {
        const frameItem = findChild(icon, "emapIconFrame")
        const img = grabWindow()
        const o = tc.mapFromItem(frameItem, 0, 0)
        let n = 0
        for (let y = Math.ceil(o.y); y < Math.min(o.y + frameItem.height, img.height); ++y)
            for (let x = Math.ceil(o.x); x < Math.min(o.x + frameItem.width, img.width); ++x) {
                const c = img.pixel(x, y)
                if (c.r > c.g + 0.25 && c.r > c.b + 0.25)
                    ++n
            }
        return n
    }
    // A live-log notice of the server with one event of the camera.
    function pushEvent(channelId, eventId) {
        ++pushes
        const rec = {
            event_id: eventId, channel_guid: channelId, args: [""],
            date_time: String(Date.now()), level: 1, nas_ip: "127.0.0.1", nas_name: "nvr1",
            source_ip: "127.0.0.1", source_name: "", user: "", is_point_event: true, is_start_event: false
        }
        verify(sim.pushNotice({ server: "nvr1", type: 15, action: 0, command_id: "emap-client-" + pushes,
                                body: { realtime_event: { log_list: [rec] } } }))
    }
    function enter3D(t) {
        const toggle = clickToggle(t)
        compare(t.is3DMode, true)
        const surface = findChild(t, "emapSurface")
        tryVerify(function() { return surface.ready }, 10000, "the surface draws")
        verify(!surface.renderInitFailed)
        compare(toggle.text, "2D")
        compare(toggle.tip, "2D View")
        return surface
    }

    function test_scenarios_data() {
        return [
            { tag: "flat_then_3d_and_back", renderer: "opengl" },
            { tag: "failing_renderer_hides_the_toggle", renderer: "software" },
            { tag: "camera_event_flashes_and_opens_a_preview", renderer: "any" },
            { tag: "camera_event_in_3d_carries_its_model", renderer: "opengl" },
            { tag: "people_markers_fade_out", renderer: "any" }
        ]
    }
    function test_scenarios(row) {
        if (row.renderer === "opengl" && !sim.onGlDisplay)
            skip("needs an X server with OpenGL: the 3-D surface draws in emap_client_xvfb_test")
        if (row.renderer === "software" && !softwareScene)
            skip("needs the software scene graph, where the 3-D renderer fails: emap_client_software_test")
        switch (row.tag) {
        case "flat_then_3d_and_back": return flatThen3DAndBack()
        case "failing_renderer_hides_the_toggle": return failingRenderer()
        case "camera_event_flashes_and_opens_a_preview": return cameraEvent()
        case "camera_event_in_3d_carries_its_model": return cameraEventIn3D()
        case "people_markers_fade_out": return peopleMarkers()
        }
        fail("no such scenario " + row.tag)
    }

    function flatThen3DAndBack() {
        const g = openInGrid("Ground floor", 4)
        const t = g.tile
        verify(!t.is3DMode)
        verifyFlatPlaces(t)
        hover(t)
        const toggle = findChild(t, "emap3DToggle")
        compare(toggle.text, "3D")
        compare(toggle.tip, "3D View")
        const flat = grabWindow()
        const surface = enter3D(t)
        verify(!findChild(t, "emapImage").visible)
        for (const i of t.icons) {
            verify(!i.visible, "the surface draws " + i.type)
            verifyProjected(t, surface, i)
        }
        let drawn = null
        tryVerify(function() {
            drawn = grabWindow()
            return differing(flat, drawn, t) > 40
        }, 10000, "the 3-D scene replaces the flat picture")
        // A left drag turns the view; the icons follow their models.
        const cam = camera(t, 0.2)
        const before = Qt.point(cam.centre.x, cam.centre.y)
        const area = findChild(t, "emapTileArea")
        mousePress(area, area.width / 2, area.height / 2, Qt.LeftButton)
        mouseMove(area, area.width / 2 + 90, area.height / 2 + 10, -1, Qt.LeftButton)
        mouseRelease(area, area.width / 2 + 90, area.height / 2 + 10, Qt.LeftButton)
        tryVerify(function() { return Math.abs(cam.centre.x - before.x) + Math.abs(cam.centre.y - before.y) > 2 })
        for (const i of t.icons)
            verifyProjected(t, surface, i)
        // Back to flat through the toggle: the picture and the icons again.
        clickToggle(t)
        compare(t.is3DMode, false)
        compare(toggle.text, "3D")
        verifyFlatPlaces(t)
        tryVerify(function() { return differing(flat, grabWindow(), t) <= 2 }, 10000,
                  "the flat picture is drawn again")
    }

    function failingRenderer() {
        const g = openInGrid("Ground floor", 4)
        const t = g.tile
        const surface = findChild(t, "emapSurface")
        // The surface's first frame fails: the toggle goes for good, the
        // other caption buttons stay and the map stays flat.
        tryVerify(function() { return surface.renderInitFailed }, 10000)
        // (The surface tells of the failure on the next turn.)
        tryCompare(t, "toggleVisible", false)
        verify(!t.is3DMode)
        hover(t)
        verify(!findChild(t, "emap3DToggle").visible)
        verify(findChild(t, "emapCaption").visible)
        verifyFlatPlaces(t)
        // A 3-D request now falls back at once.
        t.is3DMode = true
        tryCompare(t, "is3DMode", false)
        verifyFlatPlaces(t)
    }

    function cameraEvent() {
        const g = openInGrid("Ground floor", 4)
        const t = g.tile
        const cam = camera(t, 0.2)
        const other = camera(t, 0.6)
        compare(redPixels(t, cam), 0)
        pushEvent(cam.targetId, ZoltArdunChannel.Motion)
        tryVerify(function() { return cam.flashing }, 15000, "the server's event reaches the icon")
        compare(cam.activeEventId, ZoltArdunChannel.Motion)
        verify(!other.flashing)
        // The flat icon shows the event and turns red.
        const picture = findChild(cam, "emapIconPicture")
        verify(picture.source.toString().endsWith("images/ic_emap_event_motion.svg"))
        tryVerify(function() { return redPixels(t, cam) > 0 }, 5000, "the flashing icon is drawn red")
        verify(redPixels(t, other) === 0)
        // The automatic preview beside the icon, streaming from the server.
        verify(cam.autoLiveWindow)
        compare(cam.autoLiveWindow.guid, cam.guid + "_auto")
        compare(t.autoLiveStreamCount, 1)
        const win = cam.autoLiveWindow
        const c = t.overlayToLive(cam.centre)
        fuzzyCompare(win.x - c.x, cam.liveRect.x, 1)
        fuzzyCompare(win.y - c.y, cam.liveRect.y, 1)
    }

    function cameraEventIn3D() {
        const g = openInGrid("Ground floor", 4)
        const t = g.tile
        const surface = enter3D(t)
        const cam = camera(t, 0.2)
        compare(t.iconSceneRecord(cam).alarm, false)
        pushEvent(cam.targetId, ZoltArdunChannel.Alarm)
        tryVerify(function() { return cam.flashing }, 15000, "the server's event reaches the icon")
        compare(cam.eventModelKey(), "evt_alarm")
        verify(t.iconSceneRecord(cam).alarm)
        // The preview opens beside the projected icon.
        verify(cam.autoLiveWindow)
        verifyProjected(t, surface, cam)
        const c = t.overlayToLive(cam.centre)
        fuzzyCompare(cam.autoLiveWindow.x - c.x, cam.liveRect.x, 1)
    }

    function peopleMarkers() {
        const floor = sim.emapNamed("AI floor")
        let channel = null
        for (let i = 0; i < floor.icons.length; ++i)
            if (floor.icons[i].type === 0 && floor.icons[i].getAiServiceJSON() !== "")
                channel = dataService.getChannel(floor.icons[i].channelID)
        verify(channel)
        tryVerify(function() {
            const s = channel.getAiService("iva.sub.demo.hd1")
            return s && s.enabled
        }, 30000, "the HumanDetection service is listed")
        const g = openInGrid("AI floor", 3)
        const t = g.tile
        compare(t.humanSubscriptions.length, 1)
        const model = t.humanMarkerModel
        tryVerify(function() { return model.count > 0 }, 30000, "the walking person becomes markers")
        const rows = model.toVariantList()
        for (const r of rows) {
            // Entrance's calibration maps its picture onto x 0.1..0.5, y 0.1..0.9.
            verify(r.baseX >= 0.1 - 1e-6 && r.baseX <= 0.5 + 1e-6, "x " + r.baseX)
            verify(r.baseY >= 0.1 - 1e-6 && r.baseY <= 0.9 + 1e-6, "y " + r.baseY)
        }
        // Drawn on the flat map where the model puts them, and fading.
        const overlay = findChild(t, "emapMarkerOverlay")
        let marker = null
        tryVerify(function() {
            for (let i = 0; i < overlay.children.length; ++i) {
                const m = overlay.children[i]
                if (m.objectName && m.objectName.indexOf("humanMarker_") === 0 && m.visible && m.opacity < 1)
                    marker = m
            }
            return !!marker
        }, 10000, "a marker fades")
        // One walker is followed by one marker. A short burst of the
        // service's frames with a person standing elsewhere (the box's foot
        // at 0.2, 0.5 of the picture: 0.18, 0.5 on the map) makes a second
        // marker, which fades out and goes once the burst is over, while the
        // walker's stays.
        const burst = sim.simControl("POST", "/nats/stream", {
            server: "nvr1", subject: "task.demo.live.hd1", kind: "HumanDetection",
            rate: 10, count: 5, options: { clock: "video" } })
        compare(burst.published, 5)
        function standing() {
            return model.toVariantList().find(function(r) {
                return Math.abs(r.baseX - 0.18) < 0.02 && Math.abs(r.baseY - 0.5) < 0.02
            })
        }
        tryVerify(function() { return !!standing() }, 10000, "the standing person becomes a marker")
        tryVerify(function() { const r = standing(); return !r || r.opacity < 0.9 }, 10000, "the marker fades")
        tryVerify(function() { return !standing() }, 10000, "the faded marker goes")
        verify(model.count > 0, "the walker's marker stays")
    }
}
