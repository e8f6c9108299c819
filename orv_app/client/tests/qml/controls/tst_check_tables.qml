import QtQuick
import QtTest
import "qrc:/component"

// The check-box tables: row and header checks, single choice, the limit of
// checked rows, rows that cannot be checked, blocks moved up and down, column
// sort, and the LAN table stopping the discovery when hidden.
TestCase {
    id: tc
    name: "CheckTables"
    when: windowShown

    Item { id: stage; width: 600; height: 600 }
    function init() {
        stage.parent = tc.parent
        searchLanManager.reset()
        dataService.reset()
    }

    Component { id: channelTable; PanelChannelTable { width: 400; height: 400 } }
    Component { id: lanTable; PanelSearchLanTable { width: 400; height: 400 } }
    Component { id: viewTable; PanelViewTable { width: 400; height: 400 } }
    Component { id: resourceTable; PanelResourceTable { width: 400; height: 400 } }

    function cameras(n) {
        var out = []
        for (var i = 0; i < n; ++i)
            out.push({ name: String.fromCharCode(65 + i), id: i })
        return out
    }
    function order(t) { return t.entries().map(function (e) { return e.name }).join("") }
    function checkedNames(t) { return t.checkedEntries().map(function (e) { return e.name }).join("") }

    function test_rowAndHeaderChecks() {
        var t = createTemporaryObject(channelTable, stage, { sourceModel: cameras(4) })
        t.toggleRow(1)
        compare(t.selectedRowCount, 1)
        // Some checked: the header checks all; all checked: it clears all;
        // none: it checks all.
        mouseClick(findChild(t, "headerCheck"))
        compare(t.selectedRowCount, 4)
        verify(t.allChecked)
        t.headerClicked()
        compare(t.selectedRowCount, 0)
        t.headerClicked()
        compare(t.selectedRowCount, 4)
        t.toggleRow(0)
        compare(checkedNames(t), "BCD")
        // A click on a row toggles it.
        var rows = findChild(t, "tableRows")
        waitForRendering(rows)
        mouseClick(rows, 100, 16)
        compare(checkedNames(t), "ABCD")
    }

    function test_onlyOneChecked() {
        var t = createTemporaryObject(channelTable, stage, { sourceModel: cameras(3), onlyOneChecked: true })
        t.toggleRow(0)
        t.toggleRow(2)
        compare(checkedNames(t), "C")
        compare(t.selectedRowCount, 1)
    }

    function test_moveBlocks_data() {
        return [
            { tag: "one row up", checked: [2], up: true, expected: "ACBDE" },
            { tag: "block up", checked: [2, 3], up: true, expected: "ACDBE" },
            { tag: "block at the top stays, the other moves", checked: [0, 1, 3], up: true, expected: "ABDCE" },
            { tag: "one row down", checked: [1], up: false, expected: "ACBDE" },
            { tag: "block at the bottom stays, the other moves", checked: [0, 3, 4], up: false, expected: "BACDE" },
            { tag: "all checked: nothing moves", checked: [0, 1, 2, 3, 4], up: true, expected: "ABCDE" }
        ]
    }
    function test_moveBlocks(d) {
        var t = createTemporaryObject(channelTable, stage, { sourceModel: cameras(5), showUpDownBtn: true })
        for (var i = 0; i < d.checked.length; ++i)
            t.toggleRow(d.checked[i])
        mouseClick(findChild(t, d.up ? "upButton" : "downButton"))
        compare(order(t), d.expected)
        compare(t.selectedRowCount, d.checked.length)
    }

    function test_sortOnlyWhenEnabled() {
        var entries = [{ name: "b" }, { name: "C" }, { name: "a" }]
        var t = createTemporaryObject(channelTable, stage, { sourceModel: entries })
        t.sortBy("name")
        compare(order(t), "bCa")
        t.enableSort = true
        t.sortBy("name")
        compare(order(t), "abC")
        t.sortBy("name")
        compare(order(t), "Cba")
    }

    function test_lanTableLimitAndAlreadyAdded() {
        var servers = []
        for (var i = 0; i < 12; ++i)
            servers.push({ serverName: "nas" + i, ip: "10.0.0." + i, serverType: "ORV Pro" })
        servers.push({ serverName: "old", ip: "10.0.0.99", serverType: "Already added" })
        var t = createTemporaryObject(lanTable, stage, { sourceModel: servers })
        compare(t.maxSelectedRowCount, 10)
        t.toggleRow(12)
        compare(t.selectedRowCount, 0) // cannot be checked
        t.headerClicked()
        compare(t.selectedRowCount, 10) // the limit
        for (i = 0; i < 13; ++i)
            t.setRowChecked(i, true)
        compare(t.selectedRowCount, 10)
        verify(!t.allChecked)
        // With few servers, every checkable one checked is "all".
        t.sourceModel = servers.slice(10)
        t.headerClicked()
        compare(t.selectedRowCount, 2)
        verify(t.allChecked)
        // Hidden: the discovery stops; shown again: rows reloaded unchecked.
        t.visible = false
        compare(searchLanManager.stops, 1)
        t.visible = true
        compare(t.selectedRowCount, 0)
        compare(t.rows.count, 3)
    }

    function test_viewTableFollowsTheRights() {
        var views = [{ viewID: "v1", viewName: "Lobby" }, { viewID: "v2", viewName: "Yard" },
                     { viewID: "v3", viewName: "Mine", isLocal: true }]
        var t = createTemporaryObject(viewTable, stage, { sourceModel: views })
        compare(t.entries().map(function (e) { return e.viewName }), ["Lobby", "Yard"])
        t.toggleRow(0)
        t.toggleRow(1)
        // The account loses the right to see "Yard": gone; "Lobby" stays checked.
        dataService.accessright = ({ viewShowRight: function (id) { return id !== "v2" } })
        compare(t.entries().map(function (e) { return e.viewName }), ["Lobby"])
        compare(t.selectedRowCount, 1)
        // The right comes back through the update notice: the row returns unchecked.
        var granted = { viewShowRight: function (id) { return true } }
        dataService.accessright.viewShowRight = granted.viewShowRight
        dataService.notifyAccessRightUpdate()
        compare(t.entries().map(function (e) { return e.viewName }), ["Lobby", "Yard"])
        compare(t.checkedEntries().map(function (e) { return e.viewName }), ["Lobby"])
        // No rights object: no rows.
        dataService.accessright = null
        compare(t.rows.count, 0)
    }

    function test_resourceTableScope() {
        var entries = [{ type: "view", id: "v1", name: "Lobby" }, { type: "view", id: "v2", name: "Yard" },
                       { type: "camera", id: "1", name: "Door" }, { type: "emap", id: "m1", name: "Floor" },
                       { type: "emap", id: "m2", name: "Roof" }, { type: "view", id: "v3", name: "Mine", isLocal: true },
                       { type: "other", id: "x", name: "Odd" }]
        dataService.accessright = ({ viewShowRight: function (id) { return id !== "v2" },
                                     emapShowRight: function (id) { return id !== "m2" } })
        var t = createTemporaryObject(resourceTable, stage, { sourceModel: entries })
        compare(t.title, "Search Scope:")
        compare(t.entries().map(function (e) { return e.name }), ["Lobby", "Door", "Floor"])
        t.toggleRow(1)
        compare(t.uncheckedEntries().map(function (e) { return e.name }), ["Lobby", "Floor"])
        // Rights widen: the new rows come unchecked, "Door" stays checked.
        dataService.accessright = ({ viewShowRight: function (id) { return true },
                                     emapShowRight: function (id) { return true } })
        compare(t.entries().length, 5)
        compare(t.checkedEntries().map(function (e) { return e.name }), ["Door"])
    }
}
