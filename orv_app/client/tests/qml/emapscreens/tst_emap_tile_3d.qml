import QtQuick
import QtTest
import com.zolt.ardundata 1.0
import "qrc:/"

// The e-map tile in 3-D where the surface really draws (a private Xvfb with
// Mesa; offscreen these cases skip): the caption's toggle, icons placed where
// the surface projects them, hover picking cameras only, a single click on a
// camera model selecting nothing, a double click opening its live window,
// which keeps its offset while the view turns, the drawn picture changing
// with the mode, and a drop-template cell hosting the e-map.
TestCase {
    id: tc
    name: "EMapTile3D"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property var ground: null

    Component {
        id: tileComponent
        EMapItem {
            width: 800
            height: 600
        }
    }
    Component {
        id: dropComponent
        DropTempItem {
            width: 640
            height: 480
        }
    }
    SignalSpy { id: clickSpy; signalName: "windowClicked" }
    SignalSpy { id: cellClickSpy; signalName: "windowClicked" }

    function skipWithoutGl() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        if (!sim.onGlDisplay)
            skip("needs an X server with OpenGL: the 3-D surface draws there (emap_screens_xvfb_test)")
    }
    // Each case too: a skip in initTestCase does not end the others.
    function init() { skipWithoutGl() }
    function initTestCase() {
        skipWithoutGl()
        ground = sim.emapNamed("Ground floor")
        verify(ground)
        tryVerify(function() { return ground.downloaded }, 20000)
    }

    function openTile() {
        const t = createTemporaryObject(tileComponent, tc, { emapId: ground.guid })
        tryVerify(function() { return t.ready && t.icons.length === 4 }, 10000)
        clickSpy.target = t
        clickSpy.clear()
        return t
    }
    function enter3D(t) {
        t.showToolbar = true
        const toggle = findChild(t, "emap3DToggle")
        tryVerify(function() { return toggle.visible && toggle.width > 0 && findChild(t, "emapCaption").opacity === 1 })
        compare(toggle.text, "3D")
        mouseClick(toggle)
        compare(t.is3DMode, true)
        const surface = findChild(t, "emapSurface")
        tryVerify(function() { return surface.ready }, 10000)
        verify(!surface.renderInitFailed)
        compare(toggle.text, "2D")
        compare(toggle.tip, "2D View")
        t.showToolbar = false
        return surface
    }
    function camera(t, x) {
        return t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - x) < 1e-6 })
    }
    // Where the surface draws an icon, in the tile's mouse area.
    function projected(t, surface, icon) {
        const p = surface.project(icon.baseX, icon.baseY)
        return findChild(t, "emapTileArea").mapFromItem(surface, p.x, p.y)
    }

    function test_icons_follow_the_projection_and_cameras_are_picked() {
        const t = openTile()
        const surface = enter3D(t)
        for (const i of t.icons)
            verify(!i.visible)
        verify(!findChild(t, "emapImage").visible)
        const cam = camera(t, 0.2)
        const overlay = findChild(t, "emapOverlay")
        const want = overlay.mapFromItem(surface, surface.project(cam.baseX, cam.baseY).x,
                                         surface.project(cam.baseX, cam.baseY).y)
        fuzzyCompare(cam.centre.x, want.x, 0.5)
        fuzzyCompare(cam.centre.y, want.y, 0.5)
        // Hovering the camera model picks it; the view icon picks nothing.
        const area = findChild(t, "emapTileArea")
        const pc = projected(t, surface, cam)
        mouseMove(area, pc.x, pc.y)
        tryCompare(t, "hovered3DChannelId", cam.targetId)
        const view = t.icons.find(function(i) { return i.type === "view" })
        const pv = projected(t, surface, view)
        mouseMove(area, pv.x, pv.y)
        tryCompare(t, "hovered3DChannelId", "")
        // A single click on the camera model selects nothing.
        mouseClick(area, pc.x, pc.y)
        compare(clickSpy.count, 0)
        // Elsewhere it activates the cell.
        mouseClick(area, 5, area.height - 5)
        compare(clickSpy.count, 1)
        // Turning the view moves the icon with its model.
        const before = Qt.point(cam.centre.x, cam.centre.y) // a copy, not a reference to the property
        mousePress(area, 400, 300, Qt.LeftButton)
        mouseMove(area, 480, 300, -1, Qt.LeftButton)
        mouseRelease(area, 480, 300, Qt.LeftButton)
        tryVerify(function() { return Math.abs(cam.centre.x - before.x) + Math.abs(cam.centre.y - before.y) > 2 })
        const now = surface.project(cam.baseX, cam.baseY)
        fuzzyCompare(cam.centre.x, overlay.mapFromItem(surface, now.x, now.y).x, 0.5)
    }

    function test_live_window_follows_the_turned_view() {
        const t = openTile()
        const surface = enter3D(t)
        const cam = camera(t, 0.6)
        const area = findChild(t, "emapTileArea")
        const pc = projected(t, surface, cam)
        mouseDoubleClickSequence(area, pc.x, pc.y, Qt.LeftButton)
        verify(cam.liveWindow)
        const win = cam.liveWindow
        const offset = Qt.point(win.x - t.overlayToLive(cam.centre).x, win.y - t.overlayToLive(cam.centre).y)
        surface.rotateView(60, 10)
        tryVerify(function() { return Math.abs(t.overlayToLive(cam.centre).x - pc.x) > 2 })
        fuzzyCompare(win.x - t.overlayToLive(cam.centre).x, offset.x, 0.5)
        fuzzyCompare(win.y - t.overlayToLive(cam.centre).y, offset.y, 0.5)
        // A second double click closes it.
        const again = projected(t, surface, cam)
        mouseDoubleClickSequence(area, again.x, again.y, Qt.LeftButton)
        verify(!cam.liveWindow)
    }

    function test_the_drawn_picture_changes_with_the_mode_and_events_carry_models() {
        const t = openTile()
        const flat = grabImage(t)
        const surface = enter3D(t)
        let drawn = null
        tryVerify(function() {
            drawn = grabImage(t)
            let differ = 0
            for (let y = 50; y < 550; y += 50)
                for (let x = 50; x < 750; x += 50)
                    if (!Qt.colorEqual(drawn.pixel(x, y), flat.pixel(x, y)))
                        ++differ
            return differ > 20
        }, 10000, "the 3-D scene replaces the flat picture")
        // An event in 3-D: the camera's event model, "evt_alarm" for a type
        // without a model of its own.
        const cam = camera(t, 0.2)
        for (const row of [[ZoltArdunChannel.Motion, "evt_motion"], [ZoltArdunChannel.Url, "evt_alarm"],
                           [ZoltArdunChannel.Shock, "evt_alarm"]]) {
            dataService.eventOccured(row[0], cam.targetId)
            compare(cam.eventModelKey(), row[1])
            compare(t.iconSceneRecord(cam).alarm, true)
        }
        // Back to flat: the flat picture again.
        t.is3DMode = false
        verify(findChild(t, "emapImage").visible)
        for (const i of t.icons)
            verify(i.visible)
    }

    function test_drop_template_cell_hosts_the_emap() {
        const cell = createTemporaryObject(dropComponent, tc, { guid: "drop-1" })
        cell.createEmapItem(ground.guid)
        verify(cell.emap)
        compare(cell.emapID, ground.guid)
        compare(cell.emapData, ground)
        compare(cell.statusText, "")
        verify(cell.itemIconSrc.endsWith("ic_map.svg"))
        tryVerify(function() { return cell.emap.ready && cell.emap.icons.length === 4 }, 10000)
        cellClickSpy.target = cell
        cellClickSpy.clear()
        mouseClick(cell.emap, 20, cell.emap.height - 20)
        compare(cellClickSpy.count, 1)
        cell.closeHosted()
        compare(cell.emap, null)
        compare(cell.emapID, "")
    }
}
