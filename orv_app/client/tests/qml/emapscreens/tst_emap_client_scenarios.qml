import QtQuick
import QtTest
import com.zolt.ardundata 1.0
import "qrc:/"

// The client's e-map screens through the real main frame on a private Xvfb,
// signed in to the simulator's "demo_ai" server, as one table of scenarios:
// the editor's Cancel bringing the icons back (nothing sent); the editor
// adding, moving, rotating and removing icons and saving (the simulator's
// request log holds the e-map as sent, the calibration text round-trips);
// an e-map dropped on a drop-template cell; an e-map added, renamed and
// deleted from the side list; the OpenStreetMap e-map in a live grid tile
// (the web engine's map ready, its icons where Web Mercator puts them); the
// grid's e-map wiring (an event tile linked to its e-map tile and moved to
// the camera of an event, a removed e-map tile taken again from the pool);
// the add dialog's failure message (a picture that cannot be read, an add
// the server refuses) and its geolocation corners; a moving
// camera on an e-map as the server sent it.
// Runs in emap_screens_scenarios_test; elsewhere the cases skip.
TestCase {
    id: tc
    name: "EMapClientScenarios"
    when: windowShown
    visible: true
    width: 1400
    height: 900

    property var ground: null
    property var warehouse: null
    property var street: null

    Component {
        id: frameComponent
        MainFrame {
            width: 1400
            height: 900
        }
    }
    // A side list's drag source.
    Item {
        id: dragger
        width: 4
        height: 4
        property var dragItems: []
        property string emapId: ""
        property string dragViewID: ""
        Drag.hotSpot: Qt.point(0, 0)
    }

    function skipElsewhere() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        if (!sim.withWebEngine || sim.scenario !== "demo_ai")
            skip("needs the web engine on an X display with OpenGL and the demo_ai scenario (emap_screens_scenarios_test)")
    }
    function initTestCase() {
        skipElsewhere()
        ground = sim.emapNamed("Ground floor")
        warehouse = sim.emapNamed("Warehouse")
        street = sim.emapNamed("Street map")
        verify(ground && warehouse && street)
        tryVerify(function() { return ground.downloaded && warehouse.downloaded }, 20000)
    }
    function init() {
        skipElsewhere()
        dragger.Drag.active = false
        verify(sim.clearServerRequests())
    }
    function cleanup() {
        for (const e of [ground, warehouse]) {
            if (e && e.modified) {
                e.recoverBackupIconList()
                e.modified = false
            }
        }
    }

    // ---- helpers ----
    function openFrame() {
        const f = createTemporaryObject(frameComponent, tc)
        verify(f)
        return f
    }
    function openEditor(f, emap) {
        f.dynamicGridView.openEMapEdit(emap.guid)
        verify(f.emapEditorActive)
        const pane = f.emapView
        tryVerify(function() { return !!pane.emapItem && pane.emapItem.ready && pane.emapItem.icons.length > 0 }, 20000,
                  "the editor's picture and icons load")
        return pane
    }
    // Items below `item` (itself included) that `pred` takes.
    function descendants(item, pred, out) {
        out = out || []
        if (pred(item))
            out.push(item)
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i)
            descendants(kids[i], pred, out)
        return out
    }
    // Shown on the grid (a pooled tile waits outside it).
    function onGrid(grid, item) {
        if (!item.visible || item.width <= 0)
            return false
        const c = item.mapToItem(grid, item.width / 2, item.height / 2)
        return c.x > 0 && c.y > 0 && c.x < grid.width && c.y < grid.height
    }
    // The grid's tile of an e-map once its picture and icons have loaded.
    function gridTileOf(f, emap) {
        let tile = null
        tryVerify(function() {
            const found = descendants(f.dynamicGridView, function(i) {
                return i.objectName === "emapItem" && i.emapId === emap.guid && onGrid(f.dynamicGridView, i)
            })
            tile = found.length > 0 ? found[0] : null
            return !!tile && tile.ready && tile.icons.length === emap.icons.length
        }, 60000, "the grid's tile of " + emap.name + " loads")
        return tile
    }
    // The simulator's logged requests of one method on one path of the
    // server's API.
    function requests(method, path) {
        const full = "/orvpro" + path
        return sim.serverRequests(full).filter(function(r) { return r.method === method && r.path === full })
    }
    // A real drag from a side list's source dropped at a point of `on`.
    function dropAt(on, keys, props, x, y) {
        dragger.dragItems = props.dragItems || []
        dragger.emapId = props.emapId || ""
        dragger.dragViewID = props.dragViewID || ""
        dragger.Drag.keys = keys
        const q = on.mapToItem(tc, x, y)
        dragger.x = q.x
        dragger.y = q.y
        dragger.Drag.active = true
        dragger.Drag.drop()
        dragger.Drag.active = false
    }
    function pictureAt(pane, fx, fy) {
        const o = pane.emapItem.overlay
        return o.mapToItem(pane, fx * o.width, fy * o.height)
    }
    function recordOf(emap, type, target) {
        const list = emap.icons
        for (let i = 0; i < list.length; ++i) {
            const r = list[i]
            if (r.type === type && (r.channelID === target || r.targetID === target || r.guid === target))
                return r
        }
        return null
    }
    // Web Mercator pixel at the map library's zoom (zoom 0 is 512 pixels).
    function mercator(lat, lon, zoom) {
        const scale = 512 * Math.pow(2, zoom)
        const s = Math.sin(lat * Math.PI / 180)
        return Qt.point((lon + 180) / 360 * scale, (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * scale)
    }
    function page(view, script) {
        let out = undefined, done = false
        view.runJavaScript(script, function(v) { out = v; done = true })
        tryVerify(function() { return done }, 20000)
        return out
    }

    // ---- scenarios ----
    // Edits then Cancel: the icons from before the edit come back, nothing
    // reaches the server and the grid shows the e-map again.
    function editorCancelRestores() {
        const f = openFrame()
        const pane = openEditor(f, warehouse)
        const t = pane.emapItem
        const cam = t.icons.find(function(i) { return i.type === "channel" })
        const channelID = cam.targetId
        const area = findChild(cam, "emapIconArea")
        mousePress(area, 12, 12, Qt.LeftButton)
        mouseMove(area, 3000, -2000, -1, Qt.LeftButton)
        mouseRelease(area, 3000, -2000, Qt.LeftButton)
        compare(cam.baseX, 1)
        compare(cam.baseY, 0)
        tryVerify(function() { return warehouse.modified }, 5000)
        mouseClick(findChild(f, "emapEditorCancel"))
        tryVerify(function() { return !f.emapEditorActive }, 5000)
        verify(!warehouse.modified)
        const rec = recordOf(warehouse, 0, channelID)
        verify(rec)
        fuzzyCompare(rec.xRatio, 0.5, 1e-9)
        fuzzyCompare(rec.yRatio, 0.5, 1e-9)
        compare(f.dynamicGridView.activeEmapId, warehouse.guid)
        const shown = gridTileOf(f, warehouse).icons.find(function(i) { return i.targetId === channelID })
        fuzzyCompare(shown.baseX, 0.5, 1e-9)
        fuzzyCompare(shown.baseY, 0.5, 1e-9)
        compare(requests("PATCH", "/management/emaps/" + warehouse.guid).length, 0)
    }

    // A camera dropped from the list, one moved to a corner and turned by a
    // right drag, the view link removed, a calibration on another camera;
    // Save sends them all and the grid shows the saved e-map.
    function editorEditsAndSaves() {
        const f = openFrame()
        const pane = openEditor(f, ground)
        const t = pane.emapItem
        const before = t.icons.length
        // Added: the Warehouse's camera dropped at (0.25, 0.75).
        const added = warehouse.icons[0].channelID
        verify(!t.icons.some(function(i) { return i.type === "channel" && i.targetId === added }))
        dropAt(pane, ["channel"], { dragItems: [{ channelID: added }] }, pictureAt(pane, 0.25, 0.75).x,
               pictureAt(pane, 0.25, 0.75).y)
        tryCompare(t.icons, "length", before + 1)
        // Moved to the top right corner, then turned to the left (180).
        const moved = t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - 0.6) < 1e-6 })
        verify(moved)
        const movedId = moved.targetId
        const area = findChild(moved, "emapIconArea")
        mousePress(area, 12, 12, Qt.RightButton)
        mouseMove(area, 12, 12 + 30, -1, Qt.RightButton)
        mouseMove(area, 12 - 30, 12, -1, Qt.RightButton)
        mouseRelease(area, 12 - 30, 12, Qt.RightButton)
        fuzzyCompare(Math.abs(moved.iconRotation), 180, 1)
        mousePress(area, 12, 12, Qt.LeftButton)
        mouseMove(area, 3000, -2000, -1, Qt.LeftButton)
        mouseRelease(area, 3000, -2000, Qt.LeftButton)
        compare(moved.baseX, 1)
        compare(moved.baseY, 0)
        // Removed: the view link.
        const view = t.icons.find(function(i) { return i.type === "view" })
        verify(view)
        const viewTarget = view.targetId
        t.removeIconItem(view)
        compare(t.icons.length, before)
        // A calibration on the first camera, kept through the save.
        const calibrated = t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - 0.2) < 1e-6 }).targetId
        const calibration = JSON.stringify({ version: 1, enabled: true, reprojectionError: 0.5,
                                             imagePoints: [[0, 0], [1, 0], [1, 1], [0, 1]],
                                             mapPoints: [[0.2, 0.2], [0.6, 0.2], [0.6, 0.8], [0.2, 0.8]],
                                             homographyMatrix: [0.4, 0, 0.2, 0, 0.6, 0.2, 0, 0, 1] })
        ground.setCalibrationJSON(calibrated, calibration)
        tryVerify(function() { return ground.modified }, 5000)
        const save = findChild(f, "emapEditorSave")
        verify(save.enabled)
        mouseClick(save)
        tryVerify(function() { return !f.emapEditorActive }, 10000, "the editor closes after the save")
        verify(!ground.modified)
        compare(f.dynamicGridView.activeEmapId, ground.guid)
        const shown = gridTileOf(f, ground).icons.find(function(i) { return i.targetId === movedId })
        compare(shown.baseX, 1)
        compare(shown.baseY, 0)
        // What the server received.
        const path = "/management/emaps/" + ground.guid
        tryVerify(function() { return requests("PATCH", path).length > 0 }, 10000, "the save reaches the server")
        const sent = requests("PATCH", path)
        const body = JSON.parse(sent[sent.length - 1].body)
        const emap = body.emap_list[0]
        compare(emap.guid, ground.guid)
        const icons = emap.icon_list
        compare(icons.length, before)
        function cameraSent(id) {
            return icons.find(function(i) { return i.versatile_prop && i.versatile_prop.channel_guid === id })
        }
        const a = cameraSent(added)
        verify(a, "the added camera is sent")
        fuzzyCompare(a.x, 0.25, 0.03)
        fuzzyCompare(a.y, 0.75, 0.03)
        const m = cameraSent(movedId)
        verify(m, "the moved camera is sent")
        compare(m.x, 1)
        compare(m.y, 0)
        fuzzyCompare(Math.abs(m.versatile_prop.rotation), 180, 1)
        verify(!icons.some(function(i) { return i.versatile_prop && i.versatile_prop.view_guid === viewTarget }),
               "the removed view link is not sent")
        const c = cameraSent(calibrated)
        verify(c)
        compare(Qt.atob(c.versatile_prop.calibration_json), calibration)
        // And the e-map object reads it back unchanged.
        compare(recordOf(ground, 0, calibrated).getCalibrationJSON(), calibration)
    }

    // An e-map row dropped on a cell of a drop template opens there.
    function emapOnDropTemplateCell() {
        const f = openFrame()
        const grid = f.dynamicGridView
        grid.loadDropLayout(4, "")
        verify(grid.dropTemplateMode)
        let cells = []
        tryVerify(function() {
            cells = descendants(grid, function(i) { return i.itemType === "DropItem" && onGrid(grid, i) })
            return cells.length >= 2 && cells.length === grid.getItemCount()
        }, 20000, "the template's cells are all made")
        const cell = cells[0]
        dropAt(cell, ["emap"], { emapId: warehouse.guid }, cell.width / 2, cell.height / 2)
        tryVerify(function() { return !!cell.emap }, 5000)
        compare(cell.emapID, warehouse.guid)
        compare(cell.emap.emapId, warehouse.guid)
        tryVerify(function() { return cell.emap.ready && cell.emap.icons.length === warehouse.icons.length }, 20000,
                  "the e-map's picture and icons load in the cell")
        compare(cell.emap.icons[0].targetId, warehouse.icons[0].channelID)
        // The other cells stay empty.
        verify(!cells[1].emap)
    }

    // Added from the list's dialog (picture uploaded), opened, renamed and
    // deleted; each reaches the server.
    function listAddRenameDelete() {
        const f = openFrame()
        const list = f.sidePanel.emapPanel
        const dlg = findChild(list, "emapEditDialog")
        verify(dlg)
        dlg.showEmpty()
        tryVerify(function() { return dlg.visible })
        dlg.mapType = 0
        dlg.choosePath(sim.mapPicture)
        dlg.name = "Scenario floor"
        verify(dlg.okEnabled)
        dlg.tryAccept()
        let added = null
        tryVerify(function() { added = sim.emapNamed("Scenario floor"); return !!added }, 10000, "the e-map is listed")
        const id = added.guid
        const posted = requests("POST", "/management/emaps")
        compare(posted.length, 1)
        compare(JSON.parse(posted[0].body).emap_list[0].name, "Scenario floor")
        tryVerify(function() { return requests("PUT", "/management/emaps/" + id + "/image").length === 1 }, 10000,
                  "the picture is uploaded")
        tryCompare(f.dynamicGridView, "activeEmapId", id)
        // Renamed.
        list.renameEMap(id, added.name)
        const rename = findChild(list, "emapRenameDialog")
        tryVerify(function() { return rename.visible })
        rename.targetName = "Scenario hall"
        rename.tryAccept()
        compare(added.name, "Scenario hall")
        tryVerify(function() {
            return requests("PATCH", "/management/emaps/" + id).some(function(r) {
                return JSON.parse(r.body).emap_list[0].name === "Scenario hall"
            })
        }, 10000, "the new name reaches the server")
        // Deleted: the grid leaves it first.
        list.activedEmapId = id
        list.removeEMap(id)
        const del = list.deleteDialog
        verify(del)
        compare(del.description, "Do you want to delete this E-map?")
        del.doAccept()
        tryVerify(function() { return requests("DELETE", "/management/emaps/" + id).length === 1 }, 10000,
                  "the removal reaches the server")
        tryVerify(function() { return !sim.emapNamed("Scenario hall") }, 10000, "the e-map leaves the table")
        compare(f.dynamicGridView.activeEmapId, "")
    }

    // The OpenStreetMap e-map opened in the grid: a live tile whose web map
    // is ready on the simulator's vector tiles and whose icons sit where Web
    // Mercator puts their coordinates.
    function osmInLiveGridTile() {
        const f = openFrame()
        f.dynamicGridView.loadEmap(street.guid)
        compare(f.dynamicGridView.activeEmapId, street.guid)
        const tile = gridTileOf(f, street)
        compare(tile.icons.length, 3)
        verify(tile.osmReady)
        verify(tile.isOsmMode)
        verify(!tile.isEditMode)
        const view = findChild(tile, "emapOsmWebView")
        verify(view)
        const state = JSON.parse(page(view, "JSON.stringify({c: map.getCenter(), z: map.getZoom(),"
                                           + " w: map.getContainer().clientWidth, h: map.getContainer().clientHeight})"))
        verify(state.w > 0 && state.h > 0)
        const centre = mercator(state.c.lat, state.c.lng, state.z)
        for (let i = 0; i < tile.icons.length; ++i) {
            const icon = tile.icons[i]
            const p = mercator(icon.geoLat, icon.geoLon, state.z)
            const want = Qt.point(state.w / 2 + p.x - centre.x, state.h / 2 + p.y - centre.y)
            tryVerify(function() { return Math.abs(icon.osmPixelX - want.x) < 1 && Math.abs(icon.osmPixelY - want.y) < 1 },
                      10000, "icon " + i + " at " + want.x + ", " + want.y + ", not " + icon.osmPixelX + ", " + icon.osmPixelY)
            verify(icon.visible)
        }
    }


    // The grid's wiring of an e-map tile: "Create event channel" makes an
    // event tile beside it, linked both ways (the tile lists it first, the
    // event tile names the e-map tile as its parent); a camera event on the
    // e-map moves the first event tile to that camera; closing an event tile
    // reaches the e-map tile, which lets it go.
    function eventTileLinkedToItsEmapTile() {
        const f = openFrame()
        const grid = f.dynamicGridView
        grid.loadEmap(warehouse.guid)
        const tile = gridTileOf(f, warehouse)
        compare(grid.getItemCount(), 1)
        compare(tile.eventChannels.length, 0)
        tile.requestCreateEventChannel()
        let child = null
        tryVerify(function() {
            const found = descendants(grid, function(i) { return i.isEmapEventChannel === true && onGrid(grid, i) })
            child = found.length === 1 ? found[0] : null
            return !!child
        }, 10000, "an event tile is made on the grid")
        compare(grid.getItemCount(), 2)
        compare(child.itemType, "VideoItem")
        compare(child.parentCellGUID, tile.guid)
        compare(child.channelID, "")
        compare(tile.eventChannels.length, 1)
        verify(tile.eventChannels[0] === child, "the e-map tile lists the event tile")
        // A second one goes first in the list.
        tile.requestCreateEventChannel()
        tryCompare(tile.eventChannels, "length", 2)
        const second = tile.eventChannels[0]
        verify(second !== child && second.isEmapEventChannel && second.parentCellGUID === tile.guid)
        compare(grid.getItemCount(), 3)
        // A camera event on the e-map: the first event tile takes the camera
        // and goes to the end of the list.
        const cam = tile.icons.find(function(i) { return i.type === "channel" })
        verify(sim.pushCameraEvent(cam.targetId, ZoltArdunChannel.Motion))
        tryVerify(function() { return second.channelID === cam.targetId }, 10000, "the event tile shows the camera of the event")
        compare(child.channelID, "")
        verify(tile.eventChannels[0] === child && tile.eventChannels[1] === second)
        // The other one closed by the operator: unlinked and off the grid.
        child.removeWindow(child.guid, true)
        tryVerify(function() { return tile.eventChannels.length === 1 }, 10000, "the closed event tile is let go")
        verify(tile.eventChannels[0] === second)
        tryVerify(function() { return grid.getItemCount() === 2 }, 10000, "the grid holds the e-map and one event tile")
    }

    // A removed e-map tile waits in the grid's pool; the same e-map dropped
    // on the grid again takes that tile, which loads the e-map's icons anew
    // (one added meanwhile shows).
    function removedEmapTileReusedFromThePool() {
        const f = openFrame()
        const grid = f.dynamicGridView
        grid.loadEmap(warehouse.guid)
        const tile = gridTileOf(f, warehouse)
        const before = tile.icons.length
        tile.removeWindow(tile.guid, true)
        tryVerify(function() { return grid.getItemCount() === 0 && !onGrid(grid, tile) }, 10000, "the tile leaves the grid")
        verify(tile.emapId === warehouse.guid, "the pooled tile keeps its e-map")
        // Meanwhile the e-map gains a camera (the client's object, as a
        // server notice would change it).
        warehouse.backupIconList()
        warehouse.modified = true
        const added = ground.icons[0].channelID
        warehouse.addCameraIcon("0E3A00000000000000000000000000C1", 0.3, 0.7, added, 0, false, Qt.rect(-160, 20, 320, 240))
        compare(warehouse.icons.length, before + 1)
        dropAt(grid, ["emap"], { emapId: warehouse.guid }, grid.width / 2, grid.height / 2)
        tryVerify(function() { return grid.getItemCount() === 1 }, 10000, "the dropped e-map is on the grid")
        const again = gridTileOf(f, warehouse)
        verify(again === tile, "the pooled tile of the same e-map is taken again")
        compare(again.icons.length, before + 1)
        verify(again.icons.some(function(i) { return i.type === "channel" && i.targetId === added }))
    }

    // The add dialog on a picture that cannot be read: "Failed to add
    // e-map." under "Error", nothing listed, sent or opened.
    function addThatFailsShowsTheMessage() {
        const f = openFrame()
        const list = f.sidePanel.emapPanel
        const dlg = findChild(list, "emapEditDialog")
        const error = findChild(list, "emapAddErrorDialog")
        verify(dlg && error)
        verify(!error.visible)
        const count = dataService.emapModel.rowCount()
        const shown = f.dynamicGridView.activeEmapId
        dlg.showEmpty()
        tryVerify(function() { return dlg.visible })
        dlg.choosePath(sim.mapPicture + ".gone.png")
        dlg.name = "Scenario lost floor"
        verify(dlg.okEnabled)
        ignoreWarning("Copy emap image to app data fail")
        dlg.tryAccept()
        tryVerify(function() { return error.visible }, 5000, "the error message shows")
        compare(error.title, "Error")
        compare(error.text, "Failed to add e-map.")
        verify(!sim.emapNamed("Scenario lost floor"))
        compare(dataService.emapModel.rowCount(), count)
        compare(f.dynamicGridView.activeEmapId, shown)
        compare(requests("POST", "/management/emaps").length, 0)
    }

    // An add the server refuses (status 500 on the e-map's POST): the same
    // message, nothing listed or opened, no picture sent after the record.
    function addTheServerRefusesShowsTheMessage() {
        const f = openFrame()
        const list = f.sidePanel.emapPanel
        const dlg = findChild(list, "emapEditDialog")
        const error = findChild(list, "emapAddErrorDialog")
        verify(dlg && error)
        verify(!error.visible)
        const name = "Scenario refused floor"
        const count = dataService.emapModel.rowCount()
        const shown = f.dynamicGridView.activeEmapId
        verify(sim.simControl("POST", "/faults", { path_prefix: "/orvpro/management/emaps", method: "POST", count: 1,
                                                   kind: "status", status: 500 }) !== undefined)
        try {
            dlg.showEmpty()
            tryVerify(function() { return dlg.visible })
            dlg.mapType = 0
            dlg.choosePath(sim.mapPicture)
            dlg.name = name
            verify(dlg.okEnabled)
            ignoreWarning(new RegExp("^Add emap FAILED " + name + " "))
            dlg.tryAccept()
            tryVerify(function() { return error.visible }, 10000, "the error message shows")
            compare(error.title, "Error")
            compare(error.text, "Failed to add e-map.")
            compare(requests("POST", "/management/emaps").length, 1)
            verify(!sim.emapNamed(name))
            compare(dataService.emapModel.rowCount(), count)
            compare(descendants(list, function(i) { return i.text === name }).length, 0)
            compare(f.dynamicGridView.activeEmapId, shown)
            compare(sim.serverRequests("/orvpro/management/emaps").filter(function(r) { return r.method === "PUT" }).length, 0)
        } finally {
            sim.simControl("DELETE", "/faults")
        }
    }

    // Geolocation of the add dialog (shown in debug mode): the three corners
    // as entered (longitude x, latitude y) on the new e-map, which a moving
    // camera's position then uses.
    function newEmapKeepsItsGeolocationCorners() {
        const debugWas = globalData.enableDebug
        globalData.enableDebug = true
        try {
            const f = openFrame()
            const list = f.sidePanel.emapPanel
            const dlg = findChild(list, "emapEditDialog")
            dlg.showEmpty()
            tryVerify(function() { return dlg.visible })
            dlg.choosePath(sim.mapPicture)
            dlg.name = "Scenario geo floor"
            verify(dlg.geolocationShown)
            dlg.geolocation = true
            const fields = { ltLat: "25.061", ltLon: "121.636", rtLat: "25.061", rtLon: "121.638",
                             lbLat: "25.059", lbLon: "121.636" }
            for (const k in fields)
                findChild(dlg, k).text = fields[k]
            dlg.tryAccept()
            let added = null
            tryVerify(function() { added = sim.emapNamed("Scenario geo floor"); return !!added }, 10000, "the e-map is listed")
            compare(added.ltPoint, Qt.point(121.636, 25.061))
            compare(added.rtPoint, Qt.point(121.638, 25.061))
            compare(added.lbPoint, Qt.point(121.636, 25.059))
            tryCompare(f.dynamicGridView, "activeEmapId", added.guid)
            tryVerify(function() { return requests("POST", "/management/emaps").length === 1 }, 10000, "the add reaches the server")
            // A new e-map without geolocation keeps (0, 0).
            dlg.showEmpty()
            tryVerify(function() { return dlg.visible })
            verify(!dlg.geolocation)
            dlg.choosePath(sim.mapPicture)
            dlg.name = "Scenario plain floor"
            dlg.tryAccept()
            let plain = null
            tryVerify(function() { plain = sim.emapNamed("Scenario plain floor"); return !!plain }, 10000)
            compare(plain.ltPoint, Qt.point(0, 0))
            compare(plain.rtPoint, Qt.point(0, 0))
            dataService.removeEMap(added.guid)
            dataService.removeEMap(plain.guid)
        } finally {
            globalData.enableDebug = debugWas
        }
    }

    // A moving camera on a server e-map in the grid, the corners as the
    // e-map came from the server (its record carries none, so every server
    // e-map starts at the same geo-referenced corners, a turned rectangle):
    // the server's position and heading (a client OSD notice) move the icon
    // to its fractions of those corners and turn it by the heading less the
    // picture's bearing.
    function movingCameraOnAServerEmap() {
        const f = openFrame()
        f.dynamicGridView.loadEmap(warehouse.guid)
        const tile = gridTileOf(f, warehouse)
        const lt = warehouse.ltPoint, rt = warehouse.rtPoint, lb = warehouse.lbPoint
        verify(lt.x !== rt.x || lt.y !== rt.y, "the server's e-map is geo-referenced")
        const cam = tile.icons.find(function(i) { return i.type === "channel" })
        fuzzyCompare(cam.baseX, 0.5, 1e-9)
        // A quarter along the top edge, three quarters down the left one.
        const at = { x: lt.x + 0.25 * (rt.x - lt.x) + 0.75 * (lb.x - lt.x),
                     y: lt.y + 0.25 * (rt.y - lt.y) + 0.75 * (lb.y - lt.y) }
        verify(sim.pushNotice({ type: 25, body: { realtime_event: { client_osd_data: {
            type: 2, utc_time: Date.now(),
            data: { robot_guid: "R1", direction: "90", gps_la: String(at.y), gps_lo: String(at.x),
                    cams: [{ guid: cam.targetId }] } } } } }))
        tryVerify(function() { return Math.abs(cam.baseX - 0.25) < 0.01 && Math.abs(cam.baseY - 0.75) < 0.01 && !cam.gliding },
                  10000, "the icon reaches 0.25, 0.75, not " + cam.baseX + ", " + cam.baseY)
        // The top edge's bearing on the local east/north plane.
        const east = (rt.x - lt.x) * Math.cos(lt.y * Math.PI / 180), north = rt.y - lt.y
        const bearing = (Math.atan2(east, north) * 180 / Math.PI + 360) % 360
        fuzzyCompare(cam.iconRotation, 90 - bearing, 0.5)
    }

    // An OpenStreetMap e-map added from the list with the tile service set
    // to the simulator's (the setting "tileServerUrl"): it opens in the grid
    // on the built-in style with the simulator's vector tiles, which the page
    // fetches; in the editor a camera dropped on the web map takes the
    // coordinate of its pixel, and Save sends it as longitude x, latitude y.
    function osmEmapAddedFromTheList() {
        // The simulator's tile service, where its own OpenStreetMap e-map
        // finds its style.
        const base = street.styleJson.replace(/\/data\/v1\/style\.json$/, "")
        verify(/^http:\/\/127\.0\.0\.1:\d+$/.test(base), street.styleJson)
        const urlWas = setting.tileServerUrl, osmWas = setting.enableOsmEmap
        setting.tileServerUrl = base
        setting.enableOsmEmap = true
        let added = null
        try {
            const f = openFrame()
            const list = f.sidePanel.emapPanel
            const dlg = findChild(list, "emapEditDialog")
            verify(dlg.osmAvailable)
            dlg.showEmpty()
            tryVerify(function() { return dlg.visible })
            dlg.mapType = 1
            dlg.name = "Scenario streets"
            verify(dlg.okEnabled)
            dlg.tryAccept()
            tryVerify(function() { added = sim.emapNamed("Scenario streets"); return !!added }, 10000, "the e-map is listed")
            compare(added.mapType, 1)
            compare(added.tileServerUrl, base)
            tryVerify(function() { return requests("POST", "/management/emaps").length === 1 }, 10000, "the add reaches the server")
            compare(JSON.parse(requests("POST", "/management/emaps")[0].body).emap_list[0].image_format, "osm")
            tryCompare(f.dynamicGridView, "activeEmapId", added.guid)
            const tile = gridTileOf(f, added)
            tryVerify(function() { return tile.osmReady }, 60000, "the web map is ready")
            const view = findChild(tile, "emapOsmView").item.bridge.endpoint
            const style = JSON.parse(view.styleJson)
            compare(style.name, "Bright")
            compare(style.sources.openmaptiles.tiles, [base + "/data/v1/{z}/{x}/{y}.pbf"])
            // The page asks the simulator for the tiles around its centre.
            const web = findChild(tile, "emapOsmWebView")
            const state = JSON.parse(page(web, "JSON.stringify({c: map.getCenter(), z: map.getZoom(),"
                                             + " tiles: map.getStyle().sources.openmaptiles.tiles})"))
            compare(state.tiles, [base + "/data/v1/{z}/{x}/{y}.pbf"])
            const z = Math.min(12, Math.floor(state.z))
            const centre = mercator(state.c.lat, state.c.lng, z - 9)   // 512-pixel tiles at zoom z
            const wanted = "/data/v1/" + z + "/" + Math.floor(centre.x) + "/" + Math.floor(centre.y) + ".pbf"
            tryVerify(function() {
                return sim.serverRequests("/data/v1/").some(function(r) { return r.path === wanted })
            }, 30000, "the page fetches " + wanted + " from the simulator")

            // In the editor: a camera dropped on the web map.
            f.dynamicGridView.openEMapEdit(added.guid)
            verify(f.emapEditorActive)
            const pane = f.emapView
            tryVerify(function() { return !!pane.emapItem && pane.emapItem.osmReady }, 60000, "the editor's web map is ready")
            const et = pane.emapItem
            const edWeb = findChild(et, "emapOsmWebView")
            const cam = warehouse.icons[0].channelID
            const at = Qt.point(et.overlay.width / 2 + 80, et.overlay.height / 2 - 40)
            const q = et.overlay.mapToItem(pane, at.x, at.y)
            dropAt(pane, ["channel"], { dragItems: [{ channelID: cam }] }, q.x, q.y)
            tryCompare(et.icons, "length", 1)
            const icon = et.icons[0]
            fuzzyCompare(icon.osmPixelX, at.x, 1)
            fuzzyCompare(icon.osmPixelY, at.y, 1)
            const geo = JSON.parse(page(edWeb, "JSON.stringify(map.unproject([" + icon.osmPixelX + ", " + icon.osmPixelY + "]))"))
            tryVerify(function() { return Math.abs(icon.geoLat - geo.lat) < 1e-6 && Math.abs(icon.geoLon - geo.lng) < 1e-6 },
                      20000, "the icon takes its pixel's coordinate " + geo.lat + ", " + geo.lng + ", not "
                      + icon.geoLat + ", " + icon.geoLon)
            const save = findChild(f, "emapEditorSave")
            tryVerify(function() { return save.enabled }, 5000)
            mouseClick(save)
            tryVerify(function() { return !f.emapEditorActive }, 10000, "the editor closes after the save")
            const path = "/management/emaps/" + added.guid
            tryVerify(function() { return requests("PATCH", path).length > 0 }, 10000, "the save reaches the server")
            const sent = requests("PATCH", path)
            const icons = JSON.parse(sent[sent.length - 1].body).emap_list[0].icon_list
            compare(icons.length, 1)
            compare(icons[0].versatile_prop.channel_guid, cam)
            fuzzyCompare(icons[0].x, geo.lng, 1e-6)
            fuzzyCompare(icons[0].y, geo.lat, 1e-6)
        } finally {
            setting.tileServerUrl = urlWas
            setting.enableOsmEmap = osmWas
            if (added)
                dataService.removeEMap(added.guid)
        }
    }

    function test_scenario_data() {
        return [
            { tag: "editor_cancel_restores", run: editorCancelRestores },
            { tag: "editor_adds_moves_rotates_removes_and_saves", run: editorEditsAndSaves },
            { tag: "emap_dropped_on_a_drop_template_cell", run: emapOnDropTemplateCell },
            { tag: "list_adds_renames_and_deletes", run: listAddRenameDelete },
            { tag: "openstreetmap_emap_in_a_live_grid_tile", run: osmInLiveGridTile },
            { tag: "event_tile_linked_to_its_emap_tile", run: eventTileLinkedToItsEmapTile },
            { tag: "removed_emap_tile_reused_from_the_pool", run: removedEmapTileReusedFromThePool },
            { tag: "add_that_fails_shows_the_message", run: addThatFailsShowsTheMessage },
            { tag: "add_the_server_refuses_shows_the_message", run: addTheServerRefusesShowsTheMessage },
            { tag: "new_emap_keeps_its_geolocation_corners", run: newEmapKeepsItsGeolocationCorners },
            { tag: "moving_camera_on_a_server_emap", run: movingCameraOnAServerEmap },
            { tag: "openstreetmap_emap_added_from_the_list", run: osmEmapAddedFromTheList },
        ]
    }
    function test_scenario(row) {
        row.run()
    }
}
