import QtQuick
import QtTest
import "qrc:/"

// The main frame around the e-map editor, on the demo server's e-maps: the
// editor opened from a grid tile's request, the side list's edit mode and
// active e-map bound to it, the unsaved-changes question before another
// e-map or view is shown (Cancel stays, Discard brings the icons before the
// edit back and goes on, Save sends the e-map and goes on), the list's
// icon bookkeeping after a drop, and the right panel's drawable AI services
// read again one second after the data service's list changes.
TestCase {
    id: tc
    name: "EMapEditorFrame"
    when: windowShown
    visible: true
    width: 1400
    height: 900

    property var ground: null
    property var warehouse: null

    Component {
        id: frameComponent
        MainFrame {
            width: 1400
            height: 900
        }
    }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        ground = sim.emapNamed("Ground floor")
        warehouse = sim.emapNamed("Warehouse")
        verify(ground && warehouse)
        tryVerify(function() { return ground.downloaded && warehouse.downloaded }, 20000)
    }
    function cleanup() {
        for (const e of [ground, warehouse]) {
            if (e && e.modified) {
                e.recoverBackupIconList()
                e.modified = false
            }
        }
    }
    function openEditor(emap) {
        const f = createTemporaryObject(frameComponent, tc)
        verify(f)
        f.dynamicGridView.openEMapEdit(emap.guid)
        const pane = f.emapView
        verify(f.emapEditorActive)
        tryVerify(function() { return !!pane.emapItem && pane.emapItem.ready && pane.emapItem.icons.length > 0 }, 10000)
        return f
    }
    // Moves a camera icon a little; returns its guid and first place.
    function modify(f) {
        const t = f.emapView.emapItem
        const cam = t.icons.find(function(i) { return i.type === "channel" })
        const moved = { guid: cam.guid, x: cam.baseX }
        cam.baseX = cam.baseX + 0.05
        t.reportModified()
        // Reported once the event loop turns.
        tryVerify(function() { return ground.modified })
        return moved
    }
    function recordX(guid) {
        const list = ground.icons
        for (let i = 0; i < list.length; ++i)
            if (list[i].guid === guid)
                return list[i].xRatio
        return -1
    }

    function test_editor_is_the_active_screen_and_binds_the_list() {
        const f = openEditor(ground)
        const list = f.sidePanel.emapPanel
        verify(f.emapView.visible)
        compare(f.state, "emap")
        verify(!f.timelinePanel.visible)
        verify(list.isEditMode)
        compare(list.activedEmapId, ground.guid)
        // Nothing pending: the check lets anything through.
        verify(!f.checkIsEmapModified(warehouse.guid, "loadEmap", "", -1, -1, -1))
        // Opening an e-map from the list leaves the editor for the grid.
        list.loadEMap(warehouse.guid)
        verify(!f.emapEditorActive)
        verify(!list.isEditMode)
        compare(f.dynamicGridView.activeEmapId, warehouse.guid)
        compare(list.activedEmapId, warehouse.guid)
        compare(f.emapView.activedEmapId, "")
        verify(!f.emapView.emapItem)
        // Outside the editor a modified e-map asks nothing.
        ground.modified = true
        verify(!f.checkIsEmapModified(ground.guid, "loadEmap", "", -1, -1, -1))
    }

    function test_unsaved_changes_question_data() {
        return [
            { tag: "cancel stays", answer: "cancel" },
            { tag: "discard goes on", answer: "discard" },
            { tag: "save goes on", answer: "save" }
        ]
    }
    function test_unsaved_changes_question(row) {
        const f = openEditor(ground)
        const moved = modify(f)
        const confirm = findChild(f, "emapModifiedConfirm")
        verify(confirm)
        // The list asks to open the Warehouse: the question first.
        f.sidePanel.emapPanel.loadEMap(warehouse.guid)
        verify(confirm.visible)
        verify(f.emapEditorActive)
        compare(f.pendingEmapRequest.id, warehouse.guid)
        compare(f.pendingEmapRequest.mode, "openEmap")
        compare(f.emapView.activedEmapId, ground.guid)
        if (row.answer === "cancel") {
            confirm.doReject()
            verify(f.emapEditorActive)
            verify(ground.modified)
            compare(f.pendingEmapRequest, null)
            compare(f.emapView.activedEmapId, ground.guid)
            return
        }
        if (row.answer === "discard") {
            confirm.doExtra()
            verify(!ground.modified)
            fuzzyCompare(recordX(moved.guid), moved.x, 1e-9)
        } else {
            confirm.doAccept()
            verify(!ground.modified, "the server took the save")
            fuzzyCompare(recordX(moved.guid), moved.x + 0.05, 1e-9)
        }
        verify(!f.emapEditorActive)
        compare(f.dynamicGridView.activeEmapId, warehouse.guid)
        if (row.answer === "save") {
            // The camera goes back on the server's copy.
            const list = ground.icons
            for (let i = 0; i < list.length; ++i)
                if (list[i].guid === moved.guid)
                    list[i].xRatio = moved.x
            verify(dataService.saveEMapIcons(ground.guid))
        }
    }

    // A refused save: the editor stays with its edits, the error is shown.
    function test_save_failure_is_shown() {
        const f = openEditor(ground)
        dataService.emapSaveFailed(ground.guid, 0x94057501)
        const dlg = f.messageDlg
        verify(dlg.visible)
        compare(dlg.title, "Error")
        compare(dlg.text, "Failed to save the e-map. (Error Code: 0x94057501)")
        dlg.close()
        dataService.emapSaveFailed(ground.guid, 0)
        compare(dlg.text, "Failed to save the e-map. The server did not answer.")
        dlg.close()
        verify(f.emapEditorActive)
    }

    function test_a_switch_inside_the_editor_asks_with_load_emap() {
        const f = openEditor(ground)
        modify(f)
        f.emapView.loadEMap(warehouse.guid)
        compare(f.pendingEmapRequest.mode, "loadEmap")
        compare(f.pendingEmapRequest.id, warehouse.guid)
        findChild(f, "emapModifiedConfirm").doExtra()
        verify(f.emapEditorActive)
        compare(f.emapView.activedEmapId, warehouse.guid)
        verify(!ground.modified)
    }

    function test_right_panel_services_reach_the_editors_tile_a_second_after_a_change() {
        const f = openEditor(ground)
        const panel = f.rightPanel
        compare(f.emapView.emapItem.drawableServices, panel.drawableAiServices)
        panel.drawableAiServices = [{ channel_guid: "X", subj_name: "s", data: {} }]
        compare(f.emapView.emapItem.drawableServices.length, 1)
        dataService.humanServiceChanged()
        // Not at once: the list is read again once the second is over.
        compare(panel.drawableAiServices.length, 1)
        verify(findChild(panel, "drawableAiServicesRefresh").running)
        tryCompare(panel, "drawableAiServices", dataService.getHumanServices(), 5000)
    }
    // The line of the list's row showing that e-map name.
    function rowLine(item, name) {
        const kids = item.children
        for (let i = 0; i < kids.length; ++i) {
            const k = kids[i]
            if (k.objectName === "emapName" && k.text === name && k.visible)
                return k.parent
            const found = rowLine(k, name)
            if (found)
                return found
        }
        return null
    }
    // A row of the side list dragged by the mouse onto the editor's picture.
    function dragRow(f, line, fx, fy) {
        const o = f.emapView.emapItem.overlay
        const target = o.mapToItem(line, fx * o.width, fy * o.height)
        mousePress(line, 30, 10, Qt.LeftButton)
        for (let k = 1; k <= 10; ++k)
            mouseMove(line, 30 + (target.x - 30) * k / 10, 10 + (target.y - 10) * k / 10, -1, Qt.LeftButton)
        mouseRelease(line, target.x, target.y, Qt.LeftButton)
    }
    // A list row dropped on the editor: refused for an ancestor and for a
    // row below the top level; a row the editor unlinked is top level again
    // and links anew, and the list puts it back under the edited e-map.
    function test_list_rows_dropped_on_the_editor() {
        const f = openEditor(ground)
        const list = f.sidePanel.emapPanel
        const t = f.emapView.emapItem
        tryVerify(function() { return !!rowLine(list, "Warehouse") })
        // Below the top level in edit mode: the row does not drag.
        const count = t.icons.length
        dragRow(f, rowLine(list, "Warehouse"), 0.3, 0.6)
        compare(t.icons.length, count)
        // The Warehouse link goes: the list moves the row to the top level.
        t.removeIconItem(t.icons.find(function(i) { return i.type === "emapTree" }))
        compare(warehouse.level, 0)
        compare(warehouse.parentEmapGuid, "")
        tryVerify(function() { return !!rowLine(list, "Warehouse") })
        dragRow(f, rowLine(list, "Warehouse"), 0.3, 0.6)
        tryCompare(t.icons, "length", count)
        const icon = t.icons[t.icons.length - 1]
        compare(icon.type, "emapTree")
        compare(icon.targetId, warehouse.guid)
        fuzzyCompare(icon.baseX, 0.3, 0.03)
        fuzzyCompare(icon.baseY, 0.6, 0.03)
        compare(warehouse.parentEmapGuid, ground.guid)
        compare(warehouse.level, 1)
        // Editing the Warehouse: the Ground row is its ancestor.
        ground.recoverBackupIconList()
        ground.modified = false
        findChild(f, "emapModifiedConfirm").close()
        f.dynamicGridView.openEMapEdit(warehouse.guid)
        tryVerify(function() { return !!f.emapView.emapItem && f.emapView.emapItem.ready })
        compare(f.emapView.activedEmapId, warehouse.guid)
        const before = warehouse.icons.length
        dragRow(f, rowLine(list, "Ground floor"), 0.3, 0.3)
        compare(f.emapView.lastMessage, "EMap is parent.")
        compare(warehouse.icons.length, before)
    }
}
