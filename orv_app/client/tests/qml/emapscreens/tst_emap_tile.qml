import QtQuick
import QtTest
import com.zolt.ardundata 1.0
import "qrc:/"

// The e-map tile and its icons on the demo server's e-maps (the real data
// service, the picture the simulator drew and the client downloaded): icons
// loaded with their targets and placed on the fitted picture, drags stopped
// at the edges, right-drag rotation past 10 pixels, menus by right click and
// setting, camera events flashing and opening at most the allowed automatic
// previews, the manual window excluding the preview, child e-maps, saving
// (calibration and AI choice kept), the 3-D switch and cleanup.
TestCase {
    id: tc
    name: "EMapTile"
    when: windowShown
    visible: true // TestCase hides itself; the tile needs a shown stage
    width: 900
    height: 700

    property var ground: null
    property var warehouse: null

    Component {
        id: tileComponent
        EMapItem {
            width: 800
            height: 600
            noCreateAnimation: true
        }
    }
    SignalSpy { id: modifiedSpy; signalName: "emapModified" }
    SignalSpy { id: calibrateSpy; signalName: "requestCalibrateHumanMapping" }
    SignalSpy { id: removedSpy; signalName: "emapIconRemoved" }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        ground = sim.emapNamed("Ground floor")
        warehouse = sim.emapNamed("Warehouse")
        verify(ground && warehouse)
        // The client fetches the pictures after the e-map list.
        tryVerify(function() { return ground.downloaded && warehouse.downloaded }, 20000)
    }
    function init() {
        setting.emapIconSize = 24
        setting.enableAiDetectionMapping = false
        modifiedSpy.clear()
        calibrateSpy.clear()
        removedSpy.clear()
    }

    function openTile(emap, props) {
        const p = props || {}
        p.emapId = emap.guid
        const t = createTemporaryObject(tileComponent, tc, p)
        verify(t)
        tryVerify(function() { return t.ready && t.icons.length > 0 }, 10000, "the e-map picture loads")
        modifiedSpy.target = t
        calibrateSpy.target = t
        removedSpy.target = t
        return t
    }
    function iconOf(t, type, index) {
        const list = t.icons.filter(function(i) { return i.type === type })
        return list[index || 0]
    }
    function centreOnScreen(icon) { return icon.mapToItem(tc, icon.width / 2, icon.height / 2) }

    function test_icons_load_with_targets_and_places() {
        const t = openTile(ground)
        compare(t.emapName, "Ground floor")
        const types = t.icons.map(function(i) { return i.type }).sort()
        compare(types, ["channel", "channel", "emapTree", "view"])
        // 800x600 tile, 2:1 picture kept in proportion: letterboxed top and bottom.
        const overlay = findChild(t, "emapOverlay")
        fuzzyCompare(overlay.width / overlay.height, 800 / 500, 0.02)
        verify(overlay.y > 0)
        const cam = t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - 0.2) < 1e-6 })
        verify(cam)
        compare(cam.iconRotation, 90)
        verify(!cam.itemIsMissing)
        verify(cam.itemData && cam.itemData.channelName === "Entrance")
        fuzzyCompare(cam.x + cam.width / 2, 0.2 * overlay.width, 1e-6)
        fuzzyCompare(cam.y + cam.height / 2, 0.3 * overlay.height, 1e-6)
        verify(findChild(cam, "emapIconPicture").source.toString().endsWith("images/ic_camera_emap.svg"))
        const tree = iconOf(t, "emapTree")
        compare(tree.targetId, warehouse.guid)
        verify(!tree.itemIsMissing)
        compare(tree.displayName, "Warehouse")
        verify(findChild(tree, "emapIconPicture").source.toString().endsWith("images/ic_map.svg"))
        verify(findChild(iconOf(t, "view"), "emapIconPicture").source.toString().endsWith("images/ic_eye_views.svg"))
        verify(t.isEMapAlreadyExists(warehouse.guid))
        verify(!t.isEMapAlreadyExists(ground.guid))
        // A picture of the tile, for the eye: each icon drawn.
        for (const i of t.icons)
            compare(findChild(i, "emapIconPicture").status, Image.Ready)
    }

    function test_drag_stops_at_the_edges_and_rotation_needs_ten_pixels() {
        const t = openTile(ground)
        t.isEditMode = true
        const cam = t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - 0.2) < 1e-6 })
        const area = findChild(cam, "emapIconArea")
        // Far beyond the left and the bottom edge: stops on them.
        mousePress(area, 12, 12, Qt.LeftButton)
        mouseMove(area, -2000, 3000, -1, Qt.LeftButton)
        mouseRelease(area, -2000, 3000, Qt.LeftButton)
        compare(cam.baseX, 0)
        compare(cam.baseY, 1)
        tryCompare(modifiedSpy, "count", 1)
        // Right drag within 10 pixels of the centre keeps the heading.
        const before = cam.iconRotation
        mousePress(area, 12, 12, Qt.RightButton)
        mouseMove(area, 12 + 6, 12 + 6, -1, Qt.RightButton)
        compare(cam.iconRotation, before)
        // Past 10 pixels: the pointer's angle (below the centre: 90 degrees).
        mouseMove(area, 12, 12 + 30, -1, Qt.RightButton)
        fuzzyCompare(cam.iconRotation, 90, 1)
        mouseMove(area, 12 - 30, 12, -1, Qt.RightButton)
        fuzzyCompare(Math.abs(cam.iconRotation), 180, 1) // the pointer lands on whole pixels
        mouseRelease(area, 12 - 30, 12, Qt.RightButton)
        // The drag was no click: no menu.
        verify(!cam.iconMenu || !cam.iconMenu.visible)
        // Outside edit mode a drag moves nothing.
        t.isEditMode = false
        mousePress(area, 12, 12, Qt.LeftButton)
        mouseMove(area, 200, 200, -1, Qt.LeftButton)
        mouseRelease(area, 200, 200, Qt.LeftButton)
        compare(cam.baseX, 0)
    }

    function menuTexts(icon) {
        const menu = icon.iconMenu
        const out = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.visible)
                out.push(item.text + (item.enabled ? "" : " [off]"))
        }
        return out
    }
    function test_icon_menu_by_right_click_and_setting() {
        const t = openTile(ground)
        const cam = t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - 0.2) < 1e-6 })
        const area = findChild(cam, "emapIconArea")
        // Outside edit mode a right click opens nothing (the menu is made
        // on its first use).
        mouseClick(area, 12, 12, Qt.RightButton)
        verify(!cam.iconMenu)
        t.isEditMode = true
        mouseClick(area, 12, 12, Qt.RightButton)
        tryVerify(function() { return !!cam.iconMenu && cam.iconMenu.visible })
        compare(menuTexts(cam), ["Remove icon"])
        cam.iconMenu.close()
        // With AI mapping switched on: the set-up entry, and a camera not yet
        // calibrated says so.
        setting.enableAiDetectionMapping = true
        ground.setCalibrationJSON(cam.targetId, "")
        mouseClick(area, 12, 12, Qt.RightButton)
        tryVerify(function() { return !!cam.iconMenu && cam.iconMenu.visible })
        compare(menuTexts(cam), ["Remove icon", "Setup AI Detection Mapping",
                                 "AI Services - Setup AI Detection Mapping first [off]"])
        // The set-up entry asks for the calibration dialog.
        const menu = cam.iconMenu
        for (let i = 0; i < menu.count; ++i)
            if (menu.itemAt(i).text === "Setup AI Detection Mapping")
                menu.itemAt(i).triggered()
        compare(calibrateSpy.count, 1)
        compare(calibrateSpy.signalArguments[0][1], cam.targetId)
        compare(calibrateSpy.signalArguments[0][2], ground.source)
        menu.close()
        // A calibrated camera without AI services.
        ground.setCalibrationJSON(cam.targetId, JSON.stringify({ version: 1, enabled: true,
            homographyMatrix: [1, 0, 0, 0, 1, 0, 0, 0, 1], imagePoints: [], mapPoints: [] }))
        mouseClick(area, 12, 12, Qt.RightButton)
        tryVerify(function() { return menu.visible })
        compare(menuTexts(cam)[2], "AI Services - No AI services available [off]")
        menu.close()
        ground.setCalibrationJSON(cam.targetId, "")
    }

    function test_events_flash_and_previews_stay_within_bounds() {
        const t = openTile(ground, { maxAutoLiveStreams: 3, autoPreviewMs: 60000 })
        // Four cameras on the map: the two of the e-map and two more.
        const channels = []
        for (const i of t.icons)
            if (i.type === "channel")
                channels.push(i.targetId)
        // The Warehouse camera joins the two of the e-map.
        const wh = warehouse.icons[0].channelID
        t.addCameraIcon("cam-wh", 0.5, 0.5, wh, 0, false, Qt.rect(-160, 20, 320, 240))
        channels.push(wh)
        compare(channels.length, 3)
        const icons = channels.map(function(c) { return t.icons.find(function(i) { return i.targetId === c }) })
        // Each event flashes its camera and opens a preview beside it.
        for (let k = 0; k < 3; ++k) {
            dataService.eventOccured(ZoltArdunChannel.Motion, channels[k])
            verify(icons[k].flashing)
            compare(icons[k].activeEventId, ZoltArdunChannel.Motion)
            verify(icons[k].autoLiveWindow)
            compare(icons[k].autoLiveWindow.guid, icons[k].guid + "_auto")
        }
        compare(t.autoLiveStreamCount, 3)
        // Another event on a camera with a preview keeps that one.
        const first = icons[0].autoLiveWindow
        dataService.eventOccured(ZoltArdunChannel.Alarm, channels[0])
        compare(icons[0].autoLiveWindow, first)
        compare(t.autoLiveStreamCount, 3)
        compare(icons[0].activeEventId, ZoltArdunChannel.Alarm)
        // The flat picture names the event: the alarm stem.
        const eventPicture = findChild(icons[0], "emapIconPicture")
        verify(eventPicture.source.toString().endsWith("images/ic_emap_event_alarm.svg"))
        tryCompare(eventPicture, "status", Image.Ready)
        // The manual window closes the preview; then an event opens none.
        icons[1].toggleLiveWindow()
        verify(icons[1].liveWindow)
        verify(!icons[1].autoLiveWindow)
        compare(t.autoLiveStreamCount, 2)
        dataService.eventOccured(ZoltArdunChannel.Motion, channels[1])
        verify(!icons[1].autoLiveWindow)
        compare(t.autoLiveStreamCount, 2)
        // The preview closes when its time is up.
        t.autoPreviewMs = 200
        icons[0].closeAutoPreview()
        compare(t.autoLiveStreamCount, 1)
        dataService.eventOccured(ZoltArdunChannel.Motion, channels[0])
        verify(icons[0].autoLiveWindow)
        tryVerify(function() { return !icons[0].autoLiveWindow }, 5000)
        compare(t.autoLiveStreamCount, 1)
        // Destroying the icons closes their windows and lowers the count.
        t.cleanup(false)
        compare(t.autoLiveStreamCount, 0)
        compare(t.icons.length, 0)
    }

    function test_fifth_preview_waits_for_a_free_slot() {
        const t = openTile(ground, { maxAutoLiveStreams: 1, autoPreviewMs: 60000 })
        const cams = t.icons.filter(function(i) { return i.type === "channel" })
        dataService.eventOccured(ZoltArdunChannel.Motion, cams[0].targetId)
        dataService.eventOccured(ZoltArdunChannel.Motion, cams[1].targetId)
        verify(cams[0].autoLiveWindow)
        verify(!cams[1].autoLiveWindow)
        verify(cams[1].flashing)
        compare(t.autoLiveStreamCount, 1)
    }

    function test_child_emap_and_back() {
        const t = openTile(ground)
        const tree = iconOf(t, "emapTree")
        mouseDoubleClickSequence(findChild(tree, "emapIconArea"), 12, 12, Qt.LeftButton)
        compare(t.childEmapId, warehouse.guid)
        compare(t.displayEmapId, warehouse.guid)
        tryVerify(function() { return t.icons.length === 1 }, 10000)
        compare(t.emapName, "Warehouse")
        t.loadChildEMap("")
        tryVerify(function() { return t.icons.length === 4 }, 10000)
        compare(t.emapName, "Ground floor")
    }

    function test_saving_keeps_calibration_and_ai_choice() {
        const t = openTile(ground)
        const cam = t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - 0.2) < 1e-6 })
        const doc = JSON.stringify({ version: 1, enabled: true, homographyMatrix: [1, 0, 0, 0, 1, 0, 0, 0, 1] })
        ground.setCalibrationJSON(cam.targetId, doc)
        ground.setAiServiceJSON(cam.targetId, JSON.stringify({ version: 1, selectedSubject: "s1" }))
        t.isEditMode = true
        cam.baseX = 0.25
        cam.iconRotation = 45
        t.saveIconsToEMap()
        const rec = ground.icons
        let found = null
        for (let i = 0; i < rec.length; ++i)
            if (rec[i].type === 0 && rec[i].channelID === cam.targetId)
                found = rec[i]
        verify(found)
        fuzzyCompare(found.xRatio, 0.25, 1e-9)
        compare(found.rotation, 45)
        compare(found.getCalibrationJSON(), doc)
        compare(JSON.parse(found.getAiServiceJSON()).selectedSubject, "s1")
        compare(rec.length, 4)
        // Restore the server's state for the other cases.
        cam.baseX = 0.2
        cam.iconRotation = 90
        ground.setCalibrationJSON(cam.targetId, "")
        ground.setAiServiceJSON(cam.targetId, "")
        t.saveIconsToEMap()
    }

    function test_remove_icon_from_its_menu() {
        const t = openTile(warehouse)
        t.isEditMode = true
        const cam = t.icons[0]
        const target = cam.targetId
        cam.runMenuAction({ action: "remove" })
        compare(t.icons.length, 0)
        compare(removedSpy.count, 1)
        compare(removedSpy.signalArguments[0][0], target)
        tryCompare(modifiedSpy, "count", 1)
        compare(warehouse.icons.length, 0)
        // Put it back as the server has it.
        warehouse.recoverBackupIconList()
        warehouse.addCameraIcon(cam.guid, 0.5, 0.5, target, 0, false, Qt.rect(0, 0, 320, 180))
    }

    function test_lines_labels_and_drawing() {
        const t = openTile(ground)
        const cam = t.icons.find(function(i) { return i.type === "channel" })
        t.lines = [{ id: "z1", pos: [{ x: 0.2, y: 0.5 }, { x: 0.6, y: 0.5 }], labelPos: { x: 0.4, y: 0.44 },
                     lineColor: "#FFA500", isArea: false, subject: "", channelID: cam.targetId }]
        const overlay = findChild(t, "emapOverlay")
        const inText = findChild(t, "emapLineIn"), outText = findChild(t, "emapLineOut")
        verify(inText && outText)
        verify(inText.visible && outText.visible)
        // 0.03 to either side of the first segment's midpoint (a line to the
        // right: "In" above, "Out" below).
        fuzzyCompare(inText.x + inText.width / 2, 0.4 * overlay.width, 0.5)
        fuzzyCompare(inText.y + inText.height / 2, 0.47 * overlay.height, 0.5)
        fuzzyCompare(outText.y + outText.height / 2, 0.53 * overlay.height, 0.5)
        // No AI service knows the zone here: no label box.
        verify(!findChild(t, "emapLineLabel").visible)
        // Drawing in edit mode: an area ended by a right click after one left
        // click (two points) is dropped; a line of two points is kept with
        // its label placed off the midpoint.
        t.isEditMode = true
        const area = findChild(t, "emapTileArea")
        const at = function(nx, ny) { return area.mapFromItem(overlay, nx * overlay.width, ny * overlay.height) }
        t.startDrawing("zA", true, "s", cam.targetId)
        let p = at(0.1, 0.1)
        mouseClick(area, p.x, p.y, Qt.LeftButton)
        p = at(0.3, 0.1)
        mouseClick(area, p.x, p.y, Qt.RightButton)
        verify(!t.hasLine("zA"))
        compare(t.drawingZoneId, "")
        t.startDrawing("zL", false, "s", cam.targetId)
        p = at(0.1, 0.8)
        mouseClick(area, p.x, p.y, Qt.LeftButton)
        p = at(0.5, 0.8)
        mouseClick(area, p.x, p.y, Qt.RightButton)
        verify(t.hasLine("zL"))
        const drawn = t.lines.find(function(l) { return l.id === "zL" })
        compare(drawn.pos.length, 2)
        compare(drawn.lineColor, "#FFA500")
        fuzzyCompare(drawn.labelPos.x, 0.3, 0.01)
        fuzzyCompare(drawn.labelPos.y, 0.74, 0.01)
        // A right click before any left click makes nothing.
        t.startDrawing("zN", false, "s", cam.targetId)
        mouseClick(area, p.x, p.y, Qt.RightButton)
        verify(!t.hasLine("zN"))
        t.lines = []
    }

    function test_3d_switch_and_edit_mode() {
        const t = openTile(ground)
        const toggle = findChild(t, "emap3DToggle")
        compare(toggle.text, "3D")
        compare(toggle.tip, "3D View")
        t.is3DMode = true
        // Either the surface draws (icons hand their drawing to it) or its
        // renderer fails here and the tile falls back to the flat map with
        // the toggle hidden.
        const surface = findChild(t, "emapSurface")
        tryVerify(function() { return surface.renderInitFailed || surface.ready }, 10000)
        if (surface.renderInitFailed) {
            tryCompare(t, "is3DMode", false)
            verify(!t.toggleVisible)
            verify(findChild(t, "emapImage").visible)
            return
        }
        compare(toggle.text, "2D")
        compare(toggle.tip, "2D View")
        verify(t.canSync3D)
        verify(!findChild(t, "emapImage").visible)
        for (const i of t.icons)
            verify(!i.visible)
        // Entering edit mode leaves 3-D; leaving it does not come back.
        t.isEditMode = true
        verify(!t.is3DMode)
        t.isEditMode = false
        verify(!t.is3DMode)
    }
}
