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
// events of the calibrated camera become markers on the map that fade out,
// in 3-D on the surface; FaceRecognition detections become named face
// markers; a double click on a camera model in 3-D opens its live window,
// which follows a turn of the view, and reports the e-map modified only with
// the management right; AI services that arrive after the tile wired its
// cameras are wired when they come; a camera calibrated in the dialog opened
// from the editor's icon menu is saved to the server and its detections then
// put markers where the new mapping says.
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
    // What initTestCase found, put back after each case.
    property var granted: ({})
    property bool mappingSetting: false
    // Changes of shared e-map objects a case made, undone in cleanup.
    property var restores: []

    SignalSpy {
        id: modifiedSpy
        signalName: "emapModified"
    }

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
        const rights = dataService.accessright
        granted = { emap: rights.emapManagementRight, log: rights.logManagementRight }
        mappingSetting = setting.enableAiDetectionMapping === true
    }
    function cleanup() {
        setting.alwaysShowToolbar = false
        setting.enableAiDetectionMapping = mappingSetting
        modifiedSpy.target = null
        for (const undo of restores)
            undo()
        restores = []
        // (Not when initTestCase skipped: the other files of the program
        // share the session.)
        if (granted.emap !== undefined) {
            sim.setManagementRight("emap", granted.emap)
            sim.setManagementRight("log", granted.log)
        }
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
            { tag: "flat_then_3d_and_back", renderer: "opengl", run: flatThen3DAndBack },
            { tag: "failing_renderer_hides_the_toggle", renderer: "software", run: failingRenderer },
            { tag: "camera_event_flashes_and_opens_a_preview", renderer: "any", run: cameraEvent },
            { tag: "camera_event_in_3d_carries_its_model", renderer: "opengl", run: cameraEventIn3D },
            { tag: "people_markers_fade_out", renderer: "any", run: peopleMarkers },
            { tag: "people_markers_in_3d", renderer: "opengl", run: peopleMarkersIn3D },
            { tag: "face_markers_from_detections", renderer: "any", run: faceMarkers },
            { tag: "3d_double_click_opens_a_live_window_that_follows_a_turn", renderer: "opengl",
              run: doubleClickIn3D, right: true },
            { tag: "3d_double_click_without_the_management_right_reports_nothing", renderer: "opengl",
              run: doubleClickIn3D, right: false },
            { tag: "ai_services_arriving_after_the_wiring", renderer: "any", run: aiServicesAfterTheWiring },
            // Last: it saves the calibration to the server's Ground floor.
            { tag: "camera_calibrated_in_the_dialog", renderer: "any", run: calibratedInTheDialog }
        ]
    }
    function test_scenarios(row) {
        if (row.renderer === "opengl" && !sim.onGlDisplay)
            skip("needs an X server with OpenGL: the 3-D surface draws in emap_client_xvfb_test")
        if (row.renderer === "software" && !softwareScene)
            skip("needs the software scene graph, where the 3-D renderer fails: emap_client_software_test")
        row.run(row)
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

    // The AI floor's camera that the scenario calibrates, with its
    // HumanDetection service "iva.sub.demo.hd1" selected.
    function calibratedAiCamera() {
        const floor = sim.emapNamed("AI floor")
        let channel = null
        for (let i = 0; i < floor.icons.length; ++i)
            if (floor.icons[i].type === 0 && floor.icons[i].getAiServiceJSON() !== "")
                channel = dataService.getChannel(floor.icons[i].channelID)
        verify(channel)
        return channel
    }
    function waitForService(channel, subject) {
        tryVerify(function() {
            const s = channel.getAiService(subject)
            return s && s.enabled
        }, 30000, subject + " is listed")
    }

    function peopleMarkers() {
        waitForService(calibratedAiCamera(), "iva.sub.demo.hd1")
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
        standingBurst()
        function standing() { return standingIn(model.toVariantList()) }
        tryVerify(function() { return !!standing() }, 10000, "the standing person becomes a marker")
        tryVerify(function() { const r = standing(); return !r || r.opacity < 0.9 }, 10000, "the marker fades")
        tryVerify(function() { return !standing() }, 10000, "the faded marker goes")
        verify(model.count > 0, "the walker's marker stays")
    }

    // A short burst of the HumanDetection service's frames with a person
    // standing apart from the walker: the box's foot at 0.2, 0.5 of the
    // picture, 0.18, 0.5 on the AI floor.
    function standingBurst() {
        const burst = sim.simControl("POST", "/nats/stream", {
            server: "nvr1", subject: "task.demo.live.hd1", kind: "HumanDetection",
            rate: 10, count: 5, options: { clock: "video" } })
        compare(burst.published, 5)
    }
    function standingIn(markers) {
        return markers.find(function(r) { return Math.abs(r.baseX - 0.18) < 0.02 && Math.abs(r.baseY - 0.5) < 0.02 })
    }

    // ---- helpers of the rows below ----
    // Runs once every call queued before it (edits are reported on the
    // next event-loop turn) has run.
    function drainQueued() {
        let done = false
        Qt.callLater(function() { done = true })
        tryVerify(function() { return done }, 5000, "the queued calls ran")
    }
    // Where the surface draws an icon, in the tile's mouse area.
    function areaPoint(area, surface, icon) {
        const p = surface.project(icon.baseX, icon.baseY)
        return area.mapFromItem(surface, p.x, p.y)
    }
    function cameraRecord(emap, channelID) {
        const list = emap.icons
        for (let i = 0; i < list.length; ++i)
            if (list[i].type === 0 && list[i].channelID === channelID)
                return list[i]
        return null
    }
    // A calibration document whose homography maps the picture onto the
    // map by x' = ax x + bx, y' = ay y + by.
    function affineCalibration(ax, bx, ay, by) {
        const img = [[0, 0], [1, 0], [1, 1], [0, 1]]
        return JSON.stringify({ version: 1, enabled: true, reprojectionError: 0, imagePoints: img,
                                mapPoints: img.map(function(p) { return [ax * p[0] + bx, ay * p[1] + by] }),
                                homographyMatrix: [ax, 0, bx, 0, ay, by, 0, 0, 1] })
    }
    // The markers the flat overlay draws.
    function markerItems(overlay) {
        const out = []
        for (let i = 0; i < overlay.children.length; ++i) {
            const m = overlay.children[i]
            if (m.objectName && m.objectName.indexOf("humanMarker_") === 0)
                out.push(m)
        }
        return out
    }
    // One live frame of the Lobby's FaceRecognition service: a registered
    // face (object "face-7", profile "Alice") in a 0.1 square at (x, y).
    function publishFace(x, y) {
        const box = [{ x: x, y: y }, { x: x + 0.1, y: y }, { x: x + 0.1, y: y + 0.1 }, { x: x, y: y + 0.1 }]
        const sent = sim.simControl("POST", "/nats/publish", {
            server: "nvr1", subject: "task.demo.live.fr1",
            payload: { timestamp: Date.now(), outputFps: 5,
                       "function": { funcName: "FaceRecognition", settingData: [],
                                     funcResult: { objects: [{ objectId: "face-7", objectType: "register",
                                                               profileId: "p-7", profileName: "Alice",
                                                               position: box }] } } } })
        verify(sent && sent.published === true, "the face frame is published")
    }
    // The icon's menu by a right click, and its entry with this text chosen.
    function chooseMenuEntry(icon, text) {
        const area = findChild(icon, "emapIconArea")
        mouseClick(area, area.width / 2, area.height / 2, Qt.RightButton)
        tryVerify(function() { return !!icon.iconMenu && icon.iconMenu.opened }, 5000, "the icon menu opens")
        const menu = icon.iconMenu
        let entry = null
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.visible && item.text === text)
                entry = item
        }
        verify(entry, "the menu holds " + text)
        verify(entry.enabled, text + " can be chosen")
        waitForItemPolished(menu.contentItem)
        mouseClick(entry)
        tryVerify(function() { return !menu.visible }, 5000, "the menu closes")
    }
    // The tile of the grid showing this e-map, once `pred` holds for it.
    function shownTile(f, emap, pred, what) {
        let found = null
        function walk(item) {
            if (found || !item)
                return
            if (item.objectName === "emapItem" && item.emapId === emap.guid && item.visible && item.iconsLoaded
                    && pred(item))
                found = item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i)
                walk(kids[i])
        }
        tryVerify(function() { found = null; walk(f.dynamicGridView); return !!found }, 30000, what)
        return found
    }

    // In 3-D the surface draws the marker model's list, the flat overlay
    // hides; back to flat the surface's markers go and the overlay shows.
    function peopleMarkersIn3D() {
        waitForService(calibratedAiCamera(), "iva.sub.demo.hd1")
        const g = openInGrid("AI floor", 3)
        const t = g.tile
        compare(t.humanSubscriptions.length, 1)
        const surface = enter3D(t)
        const model = t.humanMarkerModel
        const overlay = findChild(t, "emapMarkerOverlay")
        verify(!overlay.visible)
        tryVerify(function() { return model.count > 0 }, 30000, "the walking person becomes markers")
        function sameAsModel() {
            const drawn = surface.humanMarkerList(), rows = model.toVariantList()
            if (drawn.length !== rows.length)
                return false
            for (let i = 0; i < rows.length; ++i)
                if (Math.abs(drawn[i].baseX - rows[i].baseX) > 1e-6 || Math.abs(drawn[i].baseY - rows[i].baseY) > 1e-6)
                    return false
            return true
        }
        tryVerify(sameAsModel, 5000, "the surface holds the model's markers")
        for (const m of surface.humanMarkerList()) {
            // Entrance's calibration maps its picture onto x 0.1..0.5, y 0.1..0.9.
            verify(m.baseX >= 0.1 - 1e-6 && m.baseX <= 0.5 + 1e-6, "x " + m.baseX)
            verify(m.baseY >= 0.1 - 1e-6 && m.baseY <= 0.9 + 1e-6, "y " + m.baseY)
            verify(m.opacity > 0 && m.opacity <= 1, "opacity " + m.opacity)
        }
        // The standing person's marker comes, fades and goes on the surface
        // as in the model.
        standingBurst()
        function standing() { return standingIn(surface.humanMarkerList()) }
        tryVerify(function() { return !!standing() }, 10000, "the standing person is drawn")
        tryVerify(function() { const m = standing(); return !m || m.opacity < 0.9 }, 10000, "the marker fades")
        tryVerify(function() { return !standing() }, 10000, "the faded marker goes")
        verify(sameAsModel())
        clickToggle(t)
        compare(t.is3DMode, false)
        compare(surface.humanMarkerList().length, 0)
        verify(overlay.visible)
        tryVerify(function() { return markerItems(overlay).some(function(m) { return m.visible }) }, 10000,
                  "the flat overlay draws the markers again")
    }

    // A registered face on the Lobby's picture, its camera calibrated on the
    // Ground floor with the FaceRecognition service chosen: a face marker
    // with the profile's name where the person stands, following the same
    // face, fading out once the frames stop.
    function faceMarkers() {
        const floor = sim.emapNamed("Ground floor")
        const subject = "iva.sub.demo.fr1"
        let rec = null
        tryVerify(function() {
            for (let i = 0; i < floor.icons.length; ++i) {
                const r = floor.icons[i]
                const ch = r.type === 0 ? dataService.getChannel(r.channelID) : null
                const s = ch ? ch.getAiService(subject) : null
                if (s && s.enabled)
                    rec = r
            }
            return !!rec
        }, 30000, "the FaceRecognition service is listed")
        const ch = rec.channelID
        const before = { calibration: rec.getCalibrationJSON(), ai: rec.getAiServiceJSON() }
        restores.push(function() {
            floor.setCalibrationJSON(ch, before.calibration)
            floor.setAiServiceJSON(ch, before.ai)
        })
        // The picture onto x 0.1..0.4, y 0.5..0.8 of the map.
        floor.setCalibrationJSON(ch, affineCalibration(0.3, 0.1, 0.3, 0.5))
        floor.setAiServiceJSON(ch, JSON.stringify({ version: 1, selectedSubject: subject }))
        const g = openInGrid("Ground floor", 4)
        const t = g.tile
        verify(t.humanSubscriptions.some(function(s) { return s.subject === subject }))
        const model = t.humanMarkerModel
        function faces() { return model.toVariantList().filter(function(r) { return r.markerType === 1 }) }
        // The face at (0.4, 0.1): the person stands six face heights lower,
        // at (0.45, 0.7) of the picture, (0.235, 0.71) of the map.
        let k = 0
        tryVerify(function() {
            if (k++ % 4 === 0)
                publishFace(0.4, 0.1)
            return faces().length > 0
        }, 15000, "the face becomes a marker")
        let rows = faces()
        compare(rows.length, 1)
        fuzzyCompare(rows[0].baseX, 0.235, 1e-3)
        fuzzyCompare(rows[0].baseY, 0.71, 1e-3)
        const overlay = findChild(t, "emapMarkerOverlay")
        let marker = null
        tryVerify(function() {
            marker = markerItems(overlay).find(function(m) { return m.face && m.visible })
            return !!marker
        }, 5000, "the overlay draws the face marker")
        verify(findChild(marker, "humanMarkerIcon").source.toString().endsWith("images/ic_ai_face_detection.svg"))
        const name = findChild(marker, "humanMarkerName")
        verify(name.visible)
        compare(name.text, "Alice")
        fuzzyCompare(marker.x + marker.width / 2, 0.235 * overlay.width, 1)
        fuzzyCompare(marker.y + marker.height / 2, 0.71 * overlay.height, 1)
        // The same face further right moves its marker (0.295 on the map).
        tryVerify(function() {
            if (k++ % 4 === 0)
                publishFace(0.6, 0.1)
            rows = faces()
            return rows.length === 1 && Math.abs(rows[0].baseX - 0.295) < 1e-3
        }, 15000, "the same face moves its marker")
        compare(markerItems(overlay).filter(function(m) { return m.face }).length, 1)
        compare(findChild(markerItems(overlay).find(function(m) { return m.face }), "humanMarkerName").text, "Alice")
        tryVerify(function() { return faces().length === 0 }, 10000, "the face marker fades out")
    }

    // A double click on a camera model opens its live window; with the
    // management right that is one report of a modified e-map (the window
    // is kept with the icons), without it none. The window then follows
    // the model when a left drag turns the view.
    function doubleClickIn3D(row) {
        verify(sim.setManagementRight("emap", row.right))
        const g = openInGrid("Ground floor", 4)
        const t = g.tile
        compare(t.managementRight, row.right)
        const surface = enter3D(t)
        const cam = camera(t, 0.6)
        verify(!cam.liveWindow)
        const area = findChild(t, "emapTileArea")
        modifiedSpy.target = t
        modifiedSpy.clear()
        const p = areaPoint(area, surface, cam)
        mouseDoubleClickSequence(area, p.x, p.y, Qt.LeftButton)
        tryVerify(function() { return !!cam.liveWindow }, 5000, "the double click opens the live window")
        drainQueued()
        compare(modifiedSpy.count, row.right ? 1 : 0)
        const win = cam.liveWindow
        verify(win.visible)
        function offset() {
            const c = t.overlayToLive(cam.centre)
            return Qt.point(win.x - c.x, win.y - c.y)
        }
        const was = offset()
        const from = Qt.point(cam.centre.x, cam.centre.y)
        // A drag that starts beside the window and below the caption bar.
        const w = area.mapFromItem(win, 0, 0)
        const start = [Qt.point(area.width * 0.1, area.height * 0.6), Qt.point(area.width * 0.8, area.height * 0.6),
                       Qt.point(area.width * 0.5, 60)].find(function(q) {
            return q.x < w.x || q.x > w.x + win.width || q.y < w.y || q.y > w.y + win.height
        })
        verify(start, "a place beside the window")
        mousePress(area, start.x, start.y, Qt.LeftButton)
        mouseMove(area, start.x + 90, start.y + 10, -1, Qt.LeftButton)
        mouseRelease(area, start.x + 90, start.y + 10, Qt.LeftButton)
        tryVerify(function() { return Math.abs(cam.centre.x - from.x) + Math.abs(cam.centre.y - from.y) > 2 }, 5000,
                  "the view turns")
        verifyProjected(t, surface, cam)
        const now = offset()
        fuzzyCompare(now.x, was.x, 0.5)
        fuzzyCompare(now.y, was.y, 0.5)
        verify(cam.liveWindow === win && win.visible)
        // Turning the view is no edit.
        drainQueued()
        compare(modifiedSpy.count, row.right ? 1 : 0)
    }

    // The AI services reach the client after the tile wired its cameras
    // (here: the user's log right, which the service lists need, comes with
    // a later rights record): the tile wires the calibrated camera when its
    // service arrives, and the walker's detections become markers.
    function aiServicesAfterTheWiring() {
        const channel = calibratedAiCamera()
        waitForService(channel, "iva.sub.demo.hd1")
        verify(sim.setManagementRight("log", false))
        tryVerify(function() { return !channel.getAiService("iva.sub.demo.hd1") }, 10000, "the services go")
        const g = openInGrid("AI floor", 3)
        const t = g.tile
        compare(t.humanSubscriptions.length, 0)
        verify(sim.setManagementRight("log", true))
        waitForService(channel, "iva.sub.demo.hd1")
        tryVerify(function() { return t.humanSubscriptions.length === 1 }, 10000, "the arriving service is wired")
        tryVerify(function() { return t.humanMarkerModel.count > 0 }, 30000, "the walking person becomes markers")
    }

    // The Entrance camera calibrated as an operator does it: the editor
    // from the grid tile's caption bar, "Setup AI Detection Mapping" from
    // the camera icon's menu, four point pairs clicked in the dialog, OK;
    // the grid's tile is re-wired with the new document, the HumanDetection
    // service chosen from the menu, the e-map saved. The server receives the
    // dialog's document, and the walker then stands where it maps him.
    function calibratedInTheDialog() {
        setting.enableAiDetectionMapping = true
        waitForService(calibratedAiCamera(), "iva.sub.demo.hd1")
        const g = openInGrid("Ground floor", 4)
        const f = g.frame, t = g.tile, emap = g.emap
        const ch = camera(t, 0.2).targetId
        verify(!t.humanMapProjector.hasCalibration(ch))
        compare(t.humanSubscriptions.length, 0)
        verify(sim.clearServerRequests())
        // The editor.
        hover(t)
        mouseClick(findChild(t, "emapExpandButton"))
        const editorButton = findChild(t, "emapEditorButton")
        tryVerify(function() { return editorButton.visible && editorButton.width > 0 })
        // (The caption's row lays the button out at its next polish.)
        waitForItemPolished(editorButton.parent)
        mouseClick(editorButton)
        tryVerify(function() { return f.emapEditorActive }, 5000, "the editor opens")
        const pane = f.emapView
        tryVerify(function() { return !!pane.emapItem && pane.emapItem.ready && pane.emapItem.icons.length === 4 },
                  20000, "the editor's picture and icons load")
        const et = pane.emapItem
        const icon = et.icons.find(function(i) { return i.type === "channel" && i.targetId === ch })
        // The dialog, from the camera's menu.
        chooseMenuEntry(icon, "Setup AI Detection Mapping")
        const loader = f.calibrationDialogLoader
        tryVerify(function() { return !!loader.item && loader.item.visible }, 5000, "the dialog shows")
        const d = loader.item
        compare(d.channelID, ch)
        compare(d.emapData, emap)
        verify(!d.controller.isValid)
        const picture = findChild(d, "calibrationCameraArea")
        const mapImage = findChild(d, "calibrationMapImage")
        const mapMouse = findChild(d, "calibrationMapMouse")
        tryCompare(mapImage, "status", Image.Ready, 10000)
        tryVerify(function() { return picture.width > 0 && mapImage.paintedWidth > 0 })
        // Picture corners at 0.1 and 0.9 onto x 0.55..0.85, y 0.6..0.8 of
        // the map (beside the icons).
        const pairs = [[0.1, 0.1, 0.55, 0.6], [0.9, 0.1, 0.85, 0.6], [0.9, 0.9, 0.85, 0.8], [0.1, 0.9, 0.55, 0.8]]
        const ox = (mapMouse.width - mapImage.paintedWidth) / 2, oy = (mapMouse.height - mapImage.paintedHeight) / 2
        for (const p of pairs) {
            mouseClick(picture, p[0] * picture.width, p[1] * picture.height)
            verify(d.waitingForMapClick)
            mouseClick(mapMouse, ox + p[2] * mapImage.paintedWidth, oy + p[3] * mapImage.paintedHeight)
            verify(!d.waitingForMapClick)
        }
        compare(d.controller.pointCount, 4)
        verify(d.controller.isValid)
        const ok = findChild(d, "calibrationOk")
        verify(ok.enabled)
        mouseClick(ok)
        tryVerify(function() { return !loader.active }, 5000, "the dialog closes")
        // The document is in the e-map's camera icon, the editor's e-map is
        // modified, and the saved calibration re-wired both tiles.
        const saved = cameraRecord(emap, ch).getCalibrationJSON()
        const doc = JSON.parse(saved)
        verify(doc.enabled === true)
        compare(doc.homographyMatrix.length, 9)
        compare(doc.imagePoints.length, 4)
        for (let i = 0; i < 4; ++i) {
            fuzzyCompare(doc.imagePoints[i][0], pairs[i][0], 0.01)
            fuzzyCompare(doc.imagePoints[i][1], pairs[i][1], 0.01)
            fuzzyCompare(doc.mapPoints[i][0], pairs[i][2], 0.01)
            fuzzyCompare(doc.mapPoints[i][1], pairs[i][3], 0.01)
        }
        verify(emap.modified)
        verify(t.humanMapProjector.hasCalibration(ch), "the grid's tile loaded the new calibration")
        verify(et.humanMapProjector.hasCalibration(ch), "the editor's tile loaded the new calibration")
        // The camera's HumanDetection service, offered now that it is
        // calibrated; then Save.
        chooseMenuEntry(icon, "People at the door (Human Detection)")
        verify(icon.hasAiService)
        const save = findChild(f, "emapEditorSave")
        verify(save.enabled)
        mouseClick(save)
        tryVerify(function() { return !f.emapEditorActive }, 10000, "the editor closes after the save")
        // What the server received.
        const path = "/orvpro/management/emaps/" + emap.guid
        let sent = null
        tryVerify(function() {
            const list = sim.serverRequests(path).filter(function(r) { return r.method === "PATCH" && r.path === path })
            sent = list.length > 0 ? list[list.length - 1] : null
            return !!sent
        }, 10000, "the save reaches the server")
        const cameraSent = JSON.parse(sent.body).emap_list[0].icon_list.find(function(i) {
            return i.versatile_prop && i.versatile_prop.channel_guid === ch
        })
        verify(cameraSent)
        compare(Qt.atob(cameraSent.versatile_prop.calibration_json), saved)
        compare(JSON.parse(Qt.atob(cameraSent.versatile_prop.ai_service_json)).selectedSubject, "iva.sub.demo.hd1")
        // The grid's tile shows the saved e-map, wired; the walker's feet
        // (y 0.9 of the picture) stand at y 0.8 of the map, his way across
        // the picture within x 0.5..0.9.
        const shown = shownTile(f, emap, function(i) { return i.humanSubscriptions.length === 1 },
                                "the grid's tile wires the calibrated camera")
        const model = shown.humanMarkerModel
        tryVerify(function() { return model.count > 0 }, 30000, "the walking person becomes markers")
        for (const r of model.toVariantList()) {
            fuzzyCompare(r.baseY, 0.8, 0.02)
            verify(r.baseX > 0.5 && r.baseX < 0.9, "x " + r.baseX)
        }
    }
}
