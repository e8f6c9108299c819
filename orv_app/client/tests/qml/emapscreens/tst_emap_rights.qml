import QtQuick
import QtTest
import com.zolt.ardundata 1.0
import "qrc:/"

// What the signed-in user's rights hide or disable on the e-map tile and its
// icons, on the demo server's e-map "Ground floor" with the real rights
// object: the caption buttons and the tile menu by the management rights and
// the debug switch; the cover, the icons and the live windows by the e-map's
// own right; each icon's target by its camera, e-map or view right (missing
// picture and name, nothing opened); editing by the e-map management right;
// the AI lines and their menu entries by the log-management right. Each case
// gives the rights back.
TestCase {
    id: tc
    name: "EMapRights"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property var ground: null
    property var warehouse: null
    property var granted: ({})
    readonly property var rights: dataService.accessright

    Component {
        id: tileComponent
        EMapItem {
            width: 800
            height: 600
            noCreateAnimation: true
        }
    }
    SignalSpy { id: modifiedSpy; signalName: "emapModified" }
    SignalSpy { id: parentRightSpy; signalName: "parentEmapRightChanged" }
    SignalSpy { id: loadViewSpy; signalName: "loadView" }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        ground = sim.emapNamed("Ground floor")
        warehouse = sim.emapNamed("Warehouse")
        verify(ground && warehouse)
        tryVerify(function() { return ground.downloaded && warehouse.downloaded }, 20000)
        granted = { emap: rights.emapManagementRight, view: rights.viewManagementRight, log: rights.logManagementRight,
                    debug: globalData.enableDebug }
        // The demo user may do everything; the cases take rights away.
        verify(granted.emap && granted.view && granted.log)
        verify(rights.emapShowRight(ground.guid) && rights.emapShowRight(warehouse.guid))
    }
    function init() {
        setting.emapIconSize = 24
        setting.enableAiDetectionMapping = false
        modifiedSpy.clear()
        parentRightSpy.clear()
        loadViewSpy.clear()
    }
    function cleanup() {
        sim.setManagementRight("emap", granted.emap)
        sim.setManagementRight("view", granted.view)
        sim.setManagementRight("log", granted.log)
        globalData.enableDebug = granted.debug
    }
    function openTile(emap) {
        const t = createTemporaryObject(tileComponent, tc, { emapId: (emap || ground).guid })
        verify(t)
        tryVerify(function() { return t.ready && t.icons.length > 0 }, 10000, "the e-map picture loads")
        modifiedSpy.target = t
        parentRightSpy.target = t
        loadViewSpy.target = t
        return t
    }
    function camera(t) {
        return t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - 0.2) < 1e-6 })
    }
    function iconOf(t, type) { return t.icons.find(function(i) { return i.type === type }) }
    function picture(icon) { return findChild(icon, "emapIconPicture").source.toString() }
    // A point of the overlay (fractions of the picture) in the tile area.
    function tilePoint(t, nx, ny) {
        const overlay = findChild(t, "emapOverlay")
        return findChild(t, "emapTileArea").mapFromItem(overlay, nx * overlay.width, ny * overlay.height)
    }

    function test_caption_and_tile_menu_by_right_and_switch_data() {
        return [
            { tag: "none", emap: false, view: false, debug: false,
              more: false, editor: false, eventChannel: false, close: false, menu: false },
            { tag: "e-map-management", emap: true, view: false, debug: false,
              more: true, editor: true, eventChannel: false, close: false, menu: true, menuDebug: false, menuEditor: true },
            { tag: "debug-switch", emap: false, view: false, debug: true,
              more: true, editor: false, eventChannel: true, close: false, menu: true, menuDebug: true, menuEditor: false },
            { tag: "view-management", emap: false, view: true, debug: false,
              more: false, editor: false, eventChannel: false, close: true, menu: false }
        ]
    }
    function test_caption_and_tile_menu_by_right_and_switch(row) {
        sim.setManagementRight("emap", row.emap)
        sim.setManagementRight("view", row.view)
        globalData.enableDebug = row.debug
        const t = openTile()
        t.showToolbar = true
        findChild(t, "emapCaption").expanded = true
        tryVerify(function() { return findChild(t, "emapMaximizeButton").visible }, 2000, "the caption shows its buttons")
        compare(findChild(t, "emapMoreButton").visible, row.more)
        compare(findChild(t, "emapEditorButton").visible, row.editor)
        compare(findChild(t, "emapEventChannelButton").visible, row.eventChannel)
        compare(findChild(t, "emapCloseButton").visible, row.close)
        // A right click on the map (away from the icons) opens the tile's
        // menu only with the debug switch or the management right.
        const menu = findChild(t, "emapTileMenu")
        verify(menu)
        const p = tilePoint(t, 0.35, 0.65)
        mouseClick(findChild(t, "emapTileArea"), p.x, p.y, Qt.RightButton)
        if (!row.menu) {
            wait(0)
            verify(!menu.visible)
            return
        }
        tryVerify(function() { return menu.visible }, 2000, "the tile menu opens")
        // Its "E-map" submenu: the debug line and the editor by their rules.
        const sub = findChild(t, "emapMenuEmap")
        sub.open()
        tryVerify(function() { return sub.visible }, 2000)
        compare(findChild(t, "emapMenuDebug").visible, row.menuDebug)
        compare(findChild(t, "emapMenuEditor").visible, row.menuEditor)
        sub.close()
        menu.close()
    }

    function test_emap_right_covers_the_map_and_hides_the_windows() {
        const t = openTile()
        const cam = camera(t)
        cam.openLiveWindow()
        verify(cam.liveWindow && cam.liveWindow.visible)
        const cover = findChild(t, "emapCover")
        verify(!cover.visible)
        rights.updateEmapShowRight(ground.guid, false)
        compare(parentRightSpy.count, 1)
        verify(cover.visible)
        compare(findChild(t, "emapCoverText").text, "Access not allowed")
        for (const i of t.icons)
            verify(!i.visible)
        verify(!cam.liveWindow.visible)
        rights.updateEmapShowRight(ground.guid, true)
        compare(parentRightSpy.count, 2)
        verify(!cover.visible)
        for (const i of t.icons)
            verify(i.visible)
        verify(cam.liveWindow.visible)
        cam.closeLiveWindow()
    }

    // Each icon follows its own target's right.
    function test_icon_target_without_its_right_data() {
        return [
            { tag: "camera", type: "channel", text: "No permission to access channel" },
            { tag: "e-map-tree", type: "emapTree", text: "No permission to access e-map" },
            { tag: "view", type: "view", text: "No permission to access view" }
        ]
    }
    function setTargetRight(icon, on, kept) {
        if (icon.type === "channel")
            rights.updateCameraRight(icon.targetId, on, kept.audioRight, kept.playbackRight, kept.ptzRight)
        else if (icon.type === "view")
            rights.updateViewShowRight(icon.targetId, on)
        else
            rights.updateEmapShowRight(icon.targetId, on)
    }
    function test_icon_target_without_its_right(row) {
        const t = openTile()
        const icon = row.type === "channel" ? camera(t) : iconOf(t, row.type)
        verify(!icon.itemIsMissing)
        const name = icon.displayName
        const channelRight = rights.getArdunChannelRight(camera(t).targetId)
        const kept = { audioRight: channelRight.audioRight, playbackRight: channelRight.playbackRight,
                       ptzRight: channelRight.ptzRight }
        setTargetRight(icon, false, kept)
        verify(icon.itemIsMissing)
        compare(icon.displayName, row.text)
        verify(picture(icon).endsWith("images/ic_missing.svg"))
        // A missing target is not opened.
        mouseDoubleClickSequence(findChild(icon, "emapIconArea"), 12, 12, Qt.LeftButton)
        compare(t.childEmapId, "")
        compare(loadViewSpy.count, 0)
        verify(!icon.liveWindow)
        setTargetRight(icon, true, kept)
        verify(!icon.itemIsMissing)
        compare(icon.displayName, name)
    }

    function test_camera_without_video_right_opens_no_window() {
        const t = openTile()
        const cam = camera(t)
        const r = rights.getArdunChannelRight(cam.targetId)
        const kept = { audio: r.audioRight, playback: r.playbackRight, ptz: r.ptzRight }
        rights.updateCameraRight(cam.targetId, false, kept.audio, kept.playback, kept.ptz)
        // An event flashes the icon but opens no preview.
        dataService.eventOccured(ZoltArdunChannel.Motion, cam.targetId)
        verify(cam.flashing)
        verify(!cam.autoLiveWindow)
        compare(t.autoLiveStreamCount, 0)
        cam.openLiveWindow()
        verify(!cam.liveWindow)
        // With the right back the window opens; losing it hides the window.
        rights.updateCameraRight(cam.targetId, true, kept.audio, kept.playback, kept.ptz)
        cam.openLiveWindow()
        verify(cam.liveWindow && cam.liveWindow.visible)
        rights.updateCameraRight(cam.targetId, false, kept.audio, kept.playback, kept.ptz)
        verify(!cam.liveWindow.visible)
        rights.updateCameraRight(cam.targetId, true, kept.audio, kept.playback, kept.ptz)
        verify(cam.liveWindow.visible)
        cam.closeLiveWindow()
    }

    // Edits are reported on a later turn: waited for, or none once the
    // queued calls have run.
    function expectEdits(reported) {
        if (reported) {
            tryVerify(function() { return modifiedSpy.count > 0 }, 2000, "the edit is reported")
        } else {
            wait(0)
            compare(modifiedSpy.count, 0)
        }
    }
    function test_editing_needs_the_management_right_data() {
        return [
            { tag: "with", on: true },
            { tag: "without", on: false }
        ]
    }
    function test_editing_needs_the_management_right(row) {
        sim.setManagementRight("emap", row.on)
        const t = openTile()
        t.isEditMode = true
        const cam = camera(t)
        const area = findChild(cam, "emapIconArea")
        // A double click toggles the window; only an e-map manager's toggle
        // counts as an edit.
        mouseDoubleClickSequence(area, 12, 12, Qt.LeftButton)
        verify(cam.liveWindow)
        expectEdits(row.on)
        cam.closeLiveWindow()
        modifiedSpy.clear()
        // The rotation handle shows on hover to a manager only.
        mouseMove(area, 12, 12)
        compare(findChild(cam, "emapIconRotationHandle").visible, row.on)
        // A left drag moves, a right drag turns, a right click opens the
        // menu: all only with the right.
        mousePress(area, 12, 12, Qt.LeftButton)
        mouseMove(area, 42, 12, -1, Qt.LeftButton)
        mouseRelease(area, 42, 12, Qt.LeftButton)
        compare(cam.baseX !== 0.2, row.on)
        const heading = cam.iconRotation
        mousePress(cam, 12, 12, Qt.RightButton)
        mouseMove(cam, 12, 42, -1, Qt.RightButton)
        mouseRelease(cam, 12, 42, Qt.RightButton)
        compare(cam.iconRotation !== heading, row.on)
        mouseClick(area, 12, 12, Qt.RightButton)
        if (row.on)
            tryVerify(function() { return !!cam.iconMenu && cam.iconMenu.visible }, 2000)
        else
            verify(!cam.iconMenu)
        if (cam.iconMenu)
            cam.iconMenu.close()
        expectEdits(row.on)
        // Put the camera back as the server has it.
        cam.baseX = 0.2
        cam.baseY = 0.3
        cam.iconRotation = 90
    }

    function test_lines_and_their_entries_need_the_log_right_data() {
        return [
            { tag: "with", on: true },
            { tag: "without", on: false }
        ]
    }
    function test_lines_and_their_entries_need_the_log_right(row) {
        sim.setManagementRight("log", row.on)
        const t = openTile()
        const cam = camera(t)
        t.lines = [{ id: "z1", pos: [{ x: 0.3, y: 0.6 }, { x: 0.6, y: 0.6 }], labelPos: { x: 0.4, y: 0.55 },
                     lineColor: "#FFA500", isArea: false, subject: "", channelID: cam.targetId }]
        compare(!!findChild(t, "emapLine_z1"), row.on)
        // The editor's line entries of the camera's services.
        t.isEditMode = true
        t.drawableServices = [{ channel_guid: cam.targetId, subj_name: "iva.sub.test.cl9",
                                data: { ai_service_name: "Gate counter", address: "127.0.0.1",
                                        settingData: [{ zone_id: "z9", name: "Gate", type: "line" }] } }]
        mouseClick(findChild(cam, "emapIconArea"), 12, 12, Qt.RightButton)
        tryVerify(function() { return !!cam.iconMenu && cam.iconMenu.visible }, 2000)
        const texts = cam.menuModel.map(function(e) { return e.text || "" })
        compare(texts.indexOf("Draw line (Gate counter@127.0.0.1 - Gate)") >= 0, row.on)
        cam.iconMenu.close()
        t.lines = []
    }
}
