import QtQuick
import QtTest
import "qrc:/"

// The e-map editor pane on the demo server's e-maps (the real data service
// and e-map objects) with a main frame of its own: the tile in edit mode and
// its place, drops from the side lists (real drags onto the pane's drop area)
// with their accepted and refused looks, messages and the letterbox refused,
// the ancestry check, switching e-maps with pending edits kept in the e-map
// object and discarded back to the icons before the edit, the main frame's
// say before a switch, the calibration handler, and the drawable AI services
// the right panel hands to the tile's line drawing.
TestCase {
    id: tc
    name: "EMapEditor"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property var ground: null
    property var warehouse: null

    // What the pane asks of the main frame, recorded.
    QtObject {
        id: frame
        property bool answerModified: false
        property var checks: []
        property var opened: []
        property var discarded: []
        property bool tvWallShown: false
        property QtObject rightPanel: QtObject { property var drawableAiServices: [] }
        property QtObject messageDlg: QtObject {
            property string title: ""
            property string text: ""
            property int shown: 0
            function showAtCenter() { shown += 1 }
        }
        function checkIsEmapModified(id, mode, dewarp, mount, seqType, seqPage, seqChannels) {
            checks = checks.concat([[id, mode, dewarp, mount, seqType, seqPage, seqChannels]])
            return answerModified
        }
        function emapPanelLoadEMap(id) { opened = opened.concat([id]) }
        function discardEmap(id) { discarded = discarded.concat([id]) }
    }
    Component {
        id: paneComponent
        EMapView {
            width: 800
            height: 600
            mainFrame: frame
        }
    }
    // The side lists' drag sources: a camera row, an e-map tree row, a view.
    Item {
        id: dragger
        width: 4
        height: 4
        property var dragItems: []
        property string emapId: ""
        property string dragViewID: ""
        Drag.hotSpot: Qt.point(0, 0)
    }
    SignalSpy { id: addedSpy; signalName: "emapIconAddedByUser" }
    SignalSpy { id: modifiedSpy; signalName: "emapModified" }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        ground = sim.emapNamed("Ground floor")
        warehouse = sim.emapNamed("Warehouse")
        verify(ground && warehouse)
        tryVerify(function() { return ground.downloaded && warehouse.downloaded }, 20000)
    }
    function init() {
        frame.answerModified = false
        frame.checks = []
        frame.opened = []
        frame.discarded = []
        frame.tvWallShown = false
        frame.messageDlg.shown = 0
        frame.messageDlg.text = ""
        frame.rightPanel.drawableAiServices = []
        dragger.Drag.active = false
    }
    // Whatever a case changed in the e-map objects goes back.
    function cleanup() {
        if (ground)
            ground.parentEmapGuid = ""
        for (const e of [ground, warehouse]) {
            if (e && e.modified) {
                e.recoverBackupIconList()
                e.modified = false
            }
        }
    }

    function openPane(emap) {
        const p = createTemporaryObject(paneComponent, tc)
        verify(p)
        p.loadEMap(emap.guid)
        verify(p.emapItem)
        tryVerify(function() { return p.emapItem.ready && p.emapItem.icons.length > 0 }, 10000, "the picture loads")
        addedSpy.target = p
        addedSpy.clear()
        return p
    }
    // Pane coordinates of a fraction of the picture.
    function pictureAt(p, fx, fy) {
        const o = p.emapItem.overlay
        return o.mapToItem(p, fx * o.width, fy * o.height)
    }
    // A real drag over the pane that ends with a drop there.
    function dragAndDrop(p, keys, props, at) {
        dragger.dragItems = props.dragItems || []
        dragger.emapId = props.emapId || ""
        dragger.dragViewID = props.dragViewID || ""
        dragger.Drag.keys = keys
        const q = p.mapToItem(tc, at.x, at.y)
        dragger.x = q.x
        dragger.y = q.y
        dragger.Drag.active = true
        const look = p.dragLook
        dragger.Drag.drop()
        dragger.Drag.active = false
        return look
    }

    function test_tile_in_edit_mode_fills_the_pane_below_the_bar() {
        const p = openPane(ground)
        const t = p.emapItem
        verify(t.isEditMode)
        compare(p.activedEmapId, ground.guid)
        compare(t.emapId, ground.guid)
        compare(t.resizeEnabled, false)
        compare(t.borderWidth, 1)
        compare(t.paddingWidth, 0)
        verify(t.clip)
        const r = t.mapToItem(p, 0, 0)
        compare(r.x, 5)
        compare(r.y, 46)
        compare(t.width, 790)
        compare(t.height, 549)
        // Editing never happens in 3-D: no toggle, the flat picture.
        verify(!t.toggleVisible)
        verify(!t.canSync3D)
        // Save waits for an edit.
        const save = findChild(p, "emapEditorSave")
        verify(!save.enabled)
        ground.modified = true
        verify(save.enabled)
    }

    function test_camera_drop_adds_one_icon_to_tile_and_emap() {
        const p = openPane(ground)
        const t = p.emapItem
        const before = t.icons.length
        const channelID = warehouse.icons[0].channelID
        const look = dragAndDrop(p, ["channel"], { dragItems: [{ channelID: channelID }] }, pictureAt(p, 0.25, 0.75))
        compare(look, p.lookNone, "a camera row keeps its look")
        compare(t.icons.length, before + 1)
        const icon = t.icons[t.icons.length - 1]
        compare(icon.type, "channel")
        compare(icon.targetId, channelID)
        fuzzyCompare(icon.baseX, 0.25, 0.01)
        fuzzyCompare(icon.baseY, 0.75, 0.01)
        compare(icon.iconRotation, 0)
        verify(!icon.liveDisplayed)
        compare(icon.liveRect, Qt.rect(-160, 20, 320, 240))
        // The same id names the e-map object's new icon.
        const recs = ground.icons
        const rec = recs[recs.length - 1]
        compare(rec.guid, icon.guid)
        compare(rec.guid.length, 32)
        compare(rec.channelID, channelID)
        verify(ground.modified)
        compare(frame.messageDlg.shown, 0)
    }

    function test_camera_on_the_letterbox_or_unknown_adds_nothing() {
        const p = openPane(ground)
        const t = p.emapItem
        const before = t.icons.length
        const channelID = warehouse.icons[0].channelID
        // Above the letterboxed picture (2:1 in a 790x549 tile).
        const top = pictureAt(p, 0.5, 0)
        verify(top.y > 46 + 20)
        dragAndDrop(p, ["channel"], { dragItems: [{ channelID: channelID }] }, Qt.point(top.x, top.y - 15))
        compare(t.icons.length, before)
        verify(!ground.modified)
        // A camera the server does not know: the warning, nothing added.
        dragAndDrop(p, ["channel"], { dragItems: [{ channelID: "NO-SUCH-CAMERA" }] }, pictureAt(p, 0.5, 0.5))
        compare(t.icons.length, before)
        compare(frame.messageDlg.shown, 1)
        compare(frame.messageDlg.title, "Warning")
        compare(frame.messageDlg.text, "Unable to add camera to the e-map. This camera has been removed.")
        verify(!ground.modified)
    }

    function test_refused_drops_data() {
        return [
            { tag: "same e-map", keys: ["emapTree"], edit: "ground", target: "ground", text: "Same emap cannot be added as icon." },
            { tag: "unknown e-map", keys: ["emap"], edit: "ground", target: "none", text: "Removed emap cannot be added as icon." },
            { tag: "e-map already there", keys: ["emapTree"], edit: "ground", target: "warehouse", text: "EMap already exists." },
            { tag: "ancestor", keys: ["emapTree"], edit: "warehouse", target: "ground", text: "EMap is parent.", look: "refused" },
            { tag: "view already there", keys: ["view"], edit: "ground", view: "Outside", text: "View already exists.", look: "refused" },
            { tag: "unknown view", keys: ["view"], edit: "ground", view: "none", text: "Removed view cannot be added as icon." }
        ]
    }
    function viewNamed(name) {
        const ids = dataService.getViewIdList()
        for (let i = 0; i < ids.length; ++i) {
            const v = dataService.getViewById(ids[i])
            if (v && v.viewName === name)
                return ids[i]
        }
        return ""
    }
    function test_refused_drops(row) {
        const edited = row.edit === "ground" ? ground : warehouse
        const p = openPane(edited)
        const t = p.emapItem
        const before = t.icons.length
        const objectBefore = edited.icons.length
        const props = {}
        if (row.view !== undefined)
            props.dragViewID = row.view === "none" ? "NO-SUCH-VIEW" : viewNamed(row.view)
        else
            props.emapId = row.target === "ground" ? ground.guid : row.target === "warehouse" ? warehouse.guid : "NO-SUCH-EMAP"
        const look = dragAndDrop(p, row.keys, props, pictureAt(p, 0.4, 0.6))
        if (row.look === "refused")
            compare(look, p.lookRefused)
        compare(p.lastMessage, row.text)
        compare(t.icons.length, before)
        compare(edited.icons.length, objectBefore)
        verify(!edited.modified)
        compare(addedSpy.count, 0)
        compare(p.dragLook, p.lookNone, "the look is reset after the drop")
    }

    function test_child_emap_and_view_drops_are_accepted() {
        const p = openPane(ground)
        const t = p.emapItem
        // The Warehouse link goes; dropping the e-map again links it anew.
        const link = t.icons.find(function(i) { return i.type === "emapTree" })
        t.removeIconItem(link)
        verify(!t.isEMapAlreadyExists(warehouse.guid))
        const look = dragAndDrop(p, ["emapTree"], { emapId: warehouse.guid }, pictureAt(p, 0.7, 0.2))
        compare(look, p.lookAccepted)
        const icon = t.icons[t.icons.length - 1]
        compare(icon.type, "emapTree")
        compare(icon.targetId, warehouse.guid)
        compare(ground.icons[ground.icons.length - 1].guid, icon.guid)
        compare(addedSpy.count, 1)
        compare(addedSpy.signalArguments[0][0], warehouse.guid)
        compare(addedSpy.signalArguments[0][1], ground.guid)
        // A view not yet on the map.
        const all = viewNamed("All cameras")
        verify(all !== "")
        compare(dragAndDrop(p, ["view"], { dragViewID: all }, pictureAt(p, 0.1, 0.1)), p.lookAccepted)
        const view = t.icons[t.icons.length - 1]
        compare(view.type, "view")
        compare(view.targetId, all)
        verify(ground.modified)
    }

    function test_drops_need_the_right_and_a_hidden_tv_wall() {
        const p = openPane(ground)
        const before = p.emapItem.icons.length
        frame.tvWallShown = true
        verify(!findChild(p, "emapEditorDropArea").enabled)
        dragAndDrop(p, ["view"], { dragViewID: viewNamed("All cameras") }, pictureAt(p, 0.1, 0.1))
        compare(p.emapItem.icons.length, before)
        frame.tvWallShown = false
        verify(findChild(p, "emapEditorDropArea").enabled)
    }

    function test_ancestry_follows_parents_and_stops() {
        const p = openPane(ground)
        compare(warehouse.parentEmapGuid, ground.guid)
        verify(p.checkEmapIsParent(warehouse.guid, ground.guid))
        verify(!p.checkEmapIsParent(ground.guid, warehouse.guid))
        verify(!p.checkEmapIsParent("NO-SUCH-EMAP", ground.guid))
        // Server data with parents in a cycle: the walk ends and the drop
        // is refused.
        ground.parentEmapGuid = warehouse.guid
        verify(p.checkEmapIsParent(ground.guid, "NO-SUCH-EMAP"))
        p.loadEMap(warehouse.guid)
        tryVerify(function() { return p.emapItem.ready })
        const before = warehouse.icons.length
        dragAndDrop(p, ["emapTree"], { emapId: ground.guid }, pictureAt(p, 0.3, 0.3))
        compare(p.lastMessage, "EMap is parent.")
        compare(warehouse.icons.length, before)
        ground.parentEmapGuid = ""
    }

    function test_switch_keeps_edits_in_the_object_and_discard_brings_back_the_icons_before() {
        const p = openPane(ground)
        const original = ground.icons.length
        dragAndDrop(p, ["view"], { dragViewID: viewNamed("All cameras") }, pictureAt(p, 0.1, 0.1))
        verify(ground.modified)
        // The main frame lets the switch happen: the edit stays in the e-map
        // object, the server is not asked.
        p.loadEMap(warehouse.guid)
        compare(frame.checks.length, 2)
        compare(frame.checks[1], [warehouse.guid, "loadEmap", "", -1, -1, -1, undefined])
        compare(p.activedEmapId, warehouse.guid)
        compare(p.emapItem.emapId, warehouse.guid)
        compare(ground.icons.length, original + 1)
        verify(ground.modified)
        // Discarding it later: the icons from before the edit, not none.
        ground.recoverBackupIconList()
        ground.modified = false
        compare(ground.icons.length, original)
    }

    // Rights whose e-map management right the case takes away.
    QtObject {
        id: fadingRights
        property bool emapManagementRight: true
        function getArdunChannelRight(id) { return dataService.accessright.getArdunChannelRight(id) }
    }
    function test_losing_the_management_right_restores_the_icons_before_the_edit() {
        const p = openPane(ground)
        const original = ground.icons.length
        fadingRights.emapManagementRight = true
        p.rights = fadingRights
        dragAndDrop(p, ["view"], { dragViewID: viewNamed("All cameras") }, pictureAt(p, 0.1, 0.1))
        compare(ground.icons.length, original + 1)
        verify(ground.modified)
        const first = p.emapItem
        fadingRights.emapManagementRight = false
        verify(!ground.modified)
        compare(ground.icons.length, original)
        verify(p.emapItem !== first, "the tile is made again")
        tryVerify(function() { return p.emapItem.icons.length === original })
        verify(!findChild(p, "emapEditorDropArea").enabled)
    }

    function test_frame_may_hold_the_switch_and_a_reload_drops_the_edits() {
        const p = openPane(ground)
        const first = p.emapItem
        frame.answerModified = true
        p.loadEMap(warehouse.guid)
        compare(p.activedEmapId, ground.guid)
        compare(p.emapItem, first)
        // The same e-map again asks nothing.
        const asked = frame.checks.length
        p.loadEMap(ground.guid)
        compare(frame.checks.length, asked)
        frame.answerModified = false
        // Reload: a new tile, modified cleared.
        ground.modified = true
        p.reloadActivedEMap()
        verify(p.emapItem !== first)
        verify(!ground.modified)
        verify(p.emapItem.isEditMode)
    }

    function test_cancel_and_save_buttons_go_through_the_frame() {
        const p = openPane(ground)
        mouseClick(findChild(p, "emapEditorCancel"))
        compare(frame.opened, [ground.guid])
        compare(frame.discarded, [])
        ground.modified = true
        mouseClick(findChild(p, "emapEditorCancel"))
        compare(frame.discarded, [ground.guid])
    }

    function test_calibration_saved_rewires_and_reports_modified() {
        const p = openPane(ground)
        const spy = modifiedSpy
        spy.clear()
        spy.target = p.emapItem
        p.humanMappingCalibrationSaved()
        compare(spy.count, 1)
        verify(ground.modified)
        // The old tile's handler goes with it.
        p.loadEMap(warehouse.guid)
        spy.target = p.emapItem
        spy.clear()
        ground.modified = false
        p.humanMappingCalibrationSaved()
        compare(spy.count, 1)
        verify(!ground.modified)
        verify(warehouse.modified)
    }

    // The right panel's services give the camera icon's "Draw" entries.
    function test_tile_draws_with_the_right_panels_services() {
        const p = openPane(ground)
        const t = p.emapItem
        const cam = t.icons.find(function(i) { return i.type === "channel" })
        frame.rightPanel.drawableAiServices = [
            { channel_guid: cam.targetId, subj_name: "subj-1",
              data: { ai_service_name: "Counter", address: "10.0.0.5",
                      settingData: [{ zone_id: "z1", type: "zone", name: "Hall" },
                                    { zone_id: "l1", type: "line", name: "Door" }] } },
            { channel_guid: "OTHER", subj_name: "subj-2",
              data: { ai_service_name: "Elsewhere", address: "x", settingData: [{ zone_id: "q", type: "zone", name: "Q" }] } },
            { channel_guid: cam.targetId, subj_name: "subj-3", data: { ai_service_name: "No zones", address: "y" } }
        ]
        const d = t.drawableAiServices(cam.targetId)
        compare(d.length, 1)
        compare(d[0].subject, "subj-1")
        compare(d[0].zones, [{ id: "z1", name: "Hall", isArea: true }, { id: "l1", name: "Door", isArea: false }])
        compare(t.drawableAiServices("OTHER")[0].name, "Elsewhere")
        compare(t.drawableAiServices("NONE").length, 0)
        // The camera's menu offers them.
        mouseClick(findChild(cam, "emapIconArea"), 12, 12, Qt.RightButton)
        tryVerify(function() { return !!cam.iconMenu && cam.iconMenu.visible })
        const texts = []
        for (let i = 0; i < cam.iconMenu.count; ++i)
            if (cam.iconMenu.itemAt(i).visible)
                texts.push(cam.iconMenu.itemAt(i).text)
        compare(texts, ["Remove icon", "Draw area (Counter@10.0.0.5)", "Draw line (Counter@10.0.0.5 - Door)"])
        cam.iconMenu.close()
    }
}
