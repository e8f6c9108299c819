import QtQuick
import QtTest
import "qrc:/"
import "qrc:/dialog"

// The side panel's e-map list: the tree of the demo server's e-maps, one tree
// level's sort orders and filter texts over e-maps of a table, the add
// dialog's character filters and OK rules, and the delete texts with the
// post-order removal that leaves the open e-map first.
Item {
    id: top
    width: 400; height: 600

    Component {
        id: fakeEmap
        QtObject {
            property string guid: ""
            property string name: ""
            property string description: ""
            property var lastModifiedTime: new Date(0)
            property int mapType: 0
            property int level: 0
            property string parentEmapGuid: ""
            property bool modified: false
            signal updated()
        }
    }
    Component { id: listModel; ListModel {} }
    Component { id: treeComponent; EMapTree { width: 300; height: 400 } }
    Component { id: listComponent; EMapList { width: 300; height: 400 } }
    Component { id: dialogComponent; EMapEditDialog {} }

    TestCase {
        name: "EMapList"
        when: windowShown

        function initTestCase() {
            if (sim.skipReason !== "")
                skip(sim.skipReason)
        }

        // A tree level over rows { guid, name, description, time } and the
        // listed check isListed.
        function levelOf(rows, isListed) {
            const model = createTemporaryObject(listModel, top)
            rows.forEach(function(r) {
                const e = fakeEmap.createObject(model, { guid: r.guid, name: r.name, description: r.description || "",
                                                         lastModifiedTime: new Date(r.time || 0) })
                model.append({ guid: r.guid, allChildEmaps: [], allChildCount: 0, ardunEmap: e, relation: "" })
            })
            const props = { customEmapModel: model }
            if (isListed)
                props.isListed = isListed
            return createTemporaryObject(treeComponent, top, props)
        }
        readonly property var rows: [
            { guid: "g1", name: "Gamma", description: "north", time: 3000 },
            { guid: "g2", name: "beta", description: "lobby", time: 1000 },
            { guid: "g3", name: "Alpha", description: "north wing", time: 2000 },
            { guid: "g0", name: "alpha 2", description: "", time: 4000 },
        ]

        function test_sort_order_data() {
            return [
                { tag: "modified oldest", order: 0, guids: ["g2", "g3", "g1", "g0"] },
                { tag: "modified newest", order: 1, guids: ["g0", "g1", "g3", "g2"] },
                // Names compare in lower case: "beta" before "Gamma".
                { tag: "name Z to A", order: 2, guids: ["g1", "g2", "g0", "g3"] },
                { tag: "name A to Z", order: 3, guids: ["g3", "g0", "g2", "g1"] },
                { tag: "guid", order: 4, guids: ["g0", "g1", "g2", "g3"] },
            ]
        }
        function test_sort_order(row) {
            const tree = levelOf(rows)
            tree.sortOrder = row.order
            compare(tree.visibleGuids(), row.guids)
            // From any other order as well.
            tree.sortOrder = (row.order + 1) % 5
            tree.sortOrder = row.order
            compare(tree.visibleGuids(), row.guids)
        }

        function test_filter_texts_data() {
            return [
                { tag: "narrowing", first: "n", then: "north", guids: ["g3", "g1"], hidden: ["g2", "g0"], checked: 2 },
                { tag: "widening", first: "north w", then: "north", guids: ["g3", "g1"], hidden: ["g2", "g0"], checked: 3 },
                { tag: "a new text", first: "lobby", then: "alpha", guids: ["g3", "g0"], hidden: ["g1", "g2"], checked: 4 },
                { tag: "cleared", first: "gamma", then: "", guids: ["g3", "g0", "g2", "g1"], hidden: [], checked: 3 },
            ]
        }
        // Narrowing re-checks only the visible rows, widening only the
        // hidden ones, a new text every row.
        function test_filter_texts(row) {
            let checks = 0
            const tree = levelOf(rows, function(e) { ++checks; return true })
            tree.sortOrder = 3
            tree.selectedEmaps = ["g1"]
            tree.filterText = row.first
            checks = 0
            tree.filterText = row.then
            compare(tree.visibleGuids(), row.guids)
            compare(tree.hiddenGuids().sort(), row.hidden.slice().sort())
            compare(checks, row.checked)
            compare(tree.getSelectedEmaps(), [])
        }

        function test_unlisted_hidden_and_neighbours() {
            const tree = levelOf(rows, function(e) { return e.guid !== "g2" })
            tree.sortOrder = 3
            compare(tree.visibleGuids(), ["g3", "g0", "g1"])
            compare(tree.hiddenGuids(), ["g2"])
            compare(tree.getNextEmapId("g1"), "g3")
            compare(tree.getPrevEmapId("g3"), "g1")
            compare(tree.getNextEmapId("g2"), "")
            compare(tree.getNextEmapId("nope"), "")
        }

        // The demo server: "Ground floor" holds a tree icon of "Warehouse".
        function test_tree_of_the_server() {
            const list = createTemporaryObject(listComponent, top)
            tryVerify(function() { return list.treeModel.count > 0 }, 10000)
            const ground = sim.emapNamed("Ground floor")
            const warehouse = sim.emapNamed("Warehouse")
            verify(ground && warehouse)
            const f = list.findElement(ground.guid)
            verify(f && f.parent === null)
            compare(f.element.allChildCount, 1)
            compare(f.element.allChildEmaps.get(0).guid, warehouse.guid)
            // The search list: every e-map, with its relation text.
            list.openSearch()
            tryVerify(function() { return list.searchTree.visibleGuids().length === 2 })
            const found = list.findElement(warehouse.guid)
            verify(found)
            const rel = []
            for (let i = 0; i < 2; ++i)
                rel.push(list.searchTree.customEmapModel.get(i).relation)
            verify(rel.indexOf("(/Ground floor)") >= 0, JSON.stringify(rel))
            list.closeSearch()
        }

        // Without the embedded browser an OpenStreetMap e-map is left out of
        // the tree and the search list, and so is everything below it.
        function test_openstreetmap_left_out() {
            if (globalData.hasEmbededBrowser === true && setting.enableOsmEmap === true)
                skip("the embedded browser shows OpenStreetMap e-maps here")
            const list = createTemporaryObject(listComponent, top)
            tryVerify(function() { return list.treeModel.count > 0 }, 10000)
            const ground = sim.emapNamed("Ground floor")
            const warehouse = sim.emapNamed("Warehouse")
            try {
                warehouse.mapType = 1
                list.updateEmapData()
                compare(list.findElement(warehouse.guid), null)
                compare(list.findElement(ground.guid).element.allChildCount, 0)
                list.openSearch()
                tryCompare(list.searchTree, "hasData", true)
                compare(list.searchTree.visibleGuids(), [ground.guid])
                list.closeSearch()
                ground.mapType = 1
                list.updateEmapData()
                compare(list.treeModel.count, 0)
                tryVerify(function() { return findChild(list, "emapEmptyText").visible })
            } finally {
                warehouse.mapType = 0
                ground.mapType = 0
            }
            list.updateEmapData()
            compare(list.findElement(ground.guid).element.allChildCount, 1)
        }

        // A sort order chosen in the menu is kept in the setting and orders
        // every level.
        function test_sort_menu_persists() {
            const list = createTemporaryObject(listComponent, top)
            const before = setting.emapSortOrder
            const menuItem = function(key) {
                for (let i = 0; i < list.sortMenu.count; ++i)
                    if (list.sortMenu.itemAt(i).objectName === key)
                        return list.sortMenu.itemAt(i)
                return null
            }
            try {
                compare(list.sortMenu.count, 5)
                const item = menuItem("nameDesc")
                verify(item)
                item.triggered()
                compare(setting.emapSortOrder, 2)
                compare(list.tree.sortOrder, 2)
                compare(list.searchTree.sortOrder, 2)
                verify(item.checked)
                menuItem("modifiedNewest").triggered()
                compare(setting.emapSortOrder, 1)
                const tag = menuItem("showTag")
                const shown = list.showTag
                tag.triggered()
                compare(list.showTag, !shown)
            } finally {
                setting.emapSortOrder = before
            }
        }

        // The editor's icon removal and addition move the row without a
        // rebuild: counts, levels and the parent follow.
        function test_icon_removed_and_added() {
            const list = createTemporaryObject(listComponent, top)
            tryVerify(function() { return list.treeModel.count > 0 }, 10000)
            const ground = sim.emapNamed("Ground floor")
            const warehouse = sim.emapNamed("Warehouse")
            const saved = { parent: warehouse.parentEmapGuid, level: warehouse.level }
            try {
                list.updateEmapModelAfterRemoveIcon(warehouse.guid)
                let f = list.findElement(warehouse.guid)
                verify(f && f.parent === null)
                compare(list.findElement(ground.guid).element.allChildCount, 0)
                compare(warehouse.parentEmapGuid, "")
                compare(warehouse.level, 0)
                compare(list.tree.customEmapModel, list.treeModel)
                list.updateEmapModelAfterAddIcon(warehouse.guid, ground.guid)
                f = list.findElement(warehouse.guid)
                verify(f && f.parent !== null)
                compare(f.parent.guid, ground.guid)
                compare(list.findElement(ground.guid).element.allChildCount, 1)
                compare(list.treeModel.count, 1)
                compare(warehouse.parentEmapGuid, ground.guid)
                compare(warehouse.level, ground.level + 1)
                // An e-map cannot go below its own child.
                list.updateEmapModelAfterAddIcon(ground.guid, warehouse.guid)
                compare(list.findElement(ground.guid).parent, null)
                compare(ground.parentEmapGuid, "")
            } finally {
                warehouse.parentEmapGuid = saved.parent
                warehouse.level = saved.level
            }
        }

        function test_delete_texts_and_order_data() {
            return [
                { tag: "a parent, keep sub items", which: "parent", subItems: false, order: ["parent"],
                  text: "Do you want to delete all of these E-maps and its sub items?", extra: true },
                { tag: "a parent, delete sub items", which: "parent", subItems: true, order: ["child", "parent"],
                  text: "Do you want to delete all of these E-maps and its sub items?", extra: true },
                { tag: "a leaf", which: "child", subItems: false, order: ["child"],
                  text: "Do you want to delete this E-map?", extra: false },
            ]
        }
        // Children go first, and the open e-map is left for an empty view
        // right before it is removed.
        function test_delete_texts_and_order(row) {
            const list = createTemporaryObject(listComponent, top)
            tryVerify(function() { return list.treeModel.count > 0 }, 10000)
            const ids = { parent: sim.emapNamed("Ground floor").guid,
                          child: sim.emapNamed("Warehouse").guid }
            const names = {}
            names[ids.parent] = "parent"
            names[ids.child] = "child"
            const events = []
            list.activedEmapId = ids.child
            list.loadView.connect(function(id) { events.push("loadView(" + id + ")") })
            list.removeEmap = function(id) { events.push(names[id]) }
            list.removeEMap(ids[row.which])
            const dlg = list.deleteDialog
            verify(dlg)
            compare(dlg.title, "Delete e-map")
            compare(dlg.description, row.text)
            compare(dlg.hasExtraBtn, row.extra)
            if (row.extra) {
                compare(dlg.okBtnText, "Keep sub items")
                compare(dlg.extraBtnText, "Delete sub items")
            }
            if (row.subItems)
                dlg.extraBtnClicked()
            else
                dlg.doAccept()
            const expected = []
            row.order.forEach(function(w) {
                if (w === "child")
                    expected.push("loadView()")
                expected.push(w)
            })
            compare(events, expected)
            // A new confirmation each time.
            list.removeEMap(ids.child)
            verify(list.deleteDialog !== dlg)
            list.deleteDialog.doReject()
        }

        function test_edit_dialog_fields_data() {
            return [
                { tag: "name", field: "nameField", typed: "a/b|c\\d:e?f<g>h*i\"j'k,l", kept: "abcdefghijk,l" },
                { tag: "tag", field: "tagField", typed: "a/b|c\\d:e?f<g>h*i\"j'k,l", kept: "abcdefghijkl" },
            ]
        }
        function test_edit_dialog_fields(row) {
            const dlg = createTemporaryObject(dialogComponent, top)
            dlg.show()
            tryVerify(function() { return dlg.visible })
            const field = findChild(dlg.contentItem, row.field)
            verify(field)
            field.text = row.typed
            compare(field.text, row.kept)
            dlg.close()
        }
        // The rename dialog drops the same characters from the name.
        function test_rename_filter() {
            const list = createTemporaryObject(listComponent, top)
            const warehouse = sim.emapNamed("Warehouse")
            list.renameEMap(warehouse.guid, "Ware/house?")
            const dlg = findChild(list, "emapRenameDialog")
            verify(dlg)
            tryVerify(function() { return dlg.visible })
            compare(dlg.title, "Rename e-map")
            compare(dlg.targetLabel, "E-map name")
            compare(dlg.targetName, "Warehouse")
            compare(dlg.secondField, warehouse.description)
            dlg.doReject()
            compare(warehouse.name, "Warehouse")
        }
        function test_edit_dialog_ok_rules_data() {
            return [
                { tag: "image, name and path", mapType: 0, name: "Floor", path: "/tmp/a.png", ok: true },
                { tag: "image, no path", mapType: 0, name: "Floor", path: "", ok: false },
                { tag: "image, blank name", mapType: 0, name: "   ", path: "/tmp/a.png", ok: false },
                { tag: "OpenStreetMap, name", mapType: 1, name: "City", path: "", ok: true },
                { tag: "OpenStreetMap, blank name", mapType: 1, name: " ", path: "", ok: false },
            ]
        }
        function test_edit_dialog_ok_rules(row) {
            const dlg = createTemporaryObject(dialogComponent, top, { osmAvailable: true })
            const accepted = createTemporaryObject(signalSpyComponent, top, { target: dlg, signalName: "accept" })
            dlg.show()
            tryVerify(function() { return dlg.visible })
            dlg.mapType = row.mapType
            dlg.name = row.name
            dlg.path = row.path
            compare(dlg.okEnabled, row.ok)
            dlg.tryAccept()
            compare(accepted.count, row.ok ? 1 : 0)
            compare(dlg.visible, !row.ok)
            dlg.close()
        }
        // Each showing starts empty; a chosen file names an unnamed e-map.
        function test_edit_dialog_reset_and_file_name() {
            const dlg = createTemporaryObject(dialogComponent, top)
            dlg.show()
            tryVerify(function() { return dlg.visible })
            dlg.choosePath("/home/op/maps/floor 2.png")
            compare(dlg.name, "floor 2")
            compare(dlg.path, "/home/op/maps/floor 2.png")
            dlg.choosePath("/home/op/maps/other.svg")
            compare(dlg.name, "floor 2")
            dlg.mapType = 1
            dlg.keepRatio = false
            dlg.close()
            tryVerify(function() { return !dlg.visible })
            dlg.showEmpty()
            tryVerify(function() { return dlg.visible })
            compare(dlg.mapType, 0)
            compare(dlg.name, "")
            compare(dlg.path, "")
            compare(dlg.keepRatio, true)
            compare(dlg.geolocation, false)
            compare(dlg.baseName("/a.b/c"), "c")
            dlg.close()
        }
    }
    Component { id: signalSpyComponent; SignalSpy {} }
}
