import QtQuick
import QtTest
import "qrc:/component"

// The connection-history picker over stored profiles: one row per server,
// user and type, untyped rows giving way to typed ones, migration peers left
// out on request, filter and sort, greyed rows that ignore clicks.
TestCase {
    id: tc
    name: "ConnectionHistoryTab"
    when: windowShown

    Item { id: stage; width: 800; height: 500 }
    function init() {
        stage.parent = tc.parent
        globalData.reset()
    }

    Component { id: tabComponent; ConnectionHistoryTab { anchors.fill: parent } }
    SignalSpy { id: clicked; signalName: "itemClicked" }

    function member(name, ip, user, type, time, extra) {
        var m = { serverName: name, ip: ip, port: "80", securePort: "443", ssl: false, user: user,
                  pwd: "pw", serverType: type, lastActivedTime: time }
        for (var k in extra || {})
            m[k] = extra[k]
        return m
    }
    function rows(tab) {
        var out = []
        for (var i = 0; i < tab.rows.count; ++i) {
            var r = tab.rows.get(i).record
            out.push(r.serverName + "/" + r.serverType)
        }
        return out
    }
    function make(props) {
        var tab = createTemporaryObject(tabComponent, stage, props || {})
        clicked.target = tab
        clicked.clear()
        return tab
    }

    function test_merge_data() {
        return [
            { tag: "untyped then typed: one typed row",
              profiles: [[member("a", "10.0.0.1", "admin", "", 2)], [member("a", "10.0.0.1", "admin", "ORV Pro", 1)]],
              expected: ["a/ORV Pro"] },
            { tag: "typed then untyped: untyped dropped",
              profiles: [[member("a", "10.0.0.1", "admin", "ORV Pro", 2)], [member("a", "10.0.0.1", "admin", "", 1)]],
              expected: ["a/ORV Pro"] },
            { tag: "two types of one server: two rows",
              profiles: [[member("p", "10.0.0.1", "admin", "ORV Pro", 2)], [member("c", "10.0.0.1", "admin", "ORV Center", 1)]],
              expected: ["p/ORV Pro", "c/ORV Center"] },
            { tag: "same server, same type twice: one row",
              profiles: [[member("a", "10.0.0.1", "admin", "ORV Pro", 2), member("a", "10.0.0.1", "admin", "ORV Pro", 1)]],
              expected: ["a/ORV Pro"] },
            { tag: "another user: its own row, newest first",
              profiles: [[member("a", "10.0.0.1", "admin", "ORV Pro", 1), member("b", "10.0.0.1", "guest", "ORV Pro", 5)]],
              expected: ["b/ORV Pro", "a/ORV Pro"] },
            { tag: "no profiles", profiles: [], expected: [] }
        ]
    }
    function test_merge(d) {
        var list = [], members = {}
        for (var i = 0; i < d.profiles.length; ++i) {
            list.push({ profileGUID: "P" + i })
            members["P" + i] = d.profiles[i]
        }
        globalData.loginProfiles = list
        globalData.loginProfileMembers = members
        var tab = make()
        compare(rows(tab), d.expected)
        compare(tab.recordCount, d.expected.length)
        var empty = findChild(tab, "emptyText")
        compare(empty.visible, d.expected.length === 0)
    }

    function test_recordMigrationPeersFilterSortAndClicks() {
        globalData.loginProfiles = [{ profileGUID: "A" }, { profileGUID: "PEER" }]
        globalData.loginProfileMembers = {
            "A": [member("Beta", "10.0.0.2", "admin", "ORV Pro", 3, { ssl: true, deviceID: "dev-1" }),
                  member("alpha", "10.0.0.9", "zed", "ORV Vodiz", 2)],
            "PEER": [member("Gamma", "10.0.0.3", "admin", "ORV Center", 9)]
        }
        globalData.migrationPeerProfiles = ["PEER"]

        var tab = make({ excludeMigrationPeers: true })
        compare(rows(tab), ["Beta/ORV Pro", "alpha/ORV Vodiz"])
        var r = tab.rows.get(0).record
        compare(r.category, "ZIDDevice")
        compare(r.useSSL, true)
        compare(r.securePort, "443")
        compare(r.pwd, "pw")
        compare(tab.rows.get(1).record.category, "normal")

        tab.excludeMigrationPeers = false
        tab.reset()
        compare(rows(tab), ["Gamma/ORV Center", "Beta/ORV Pro", "alpha/ORV Vodiz"])

        // Header clicks: ascending, then descending; names compare without case.
        tab.sortBy(0)
        compare(rows(tab), ["alpha/ORV Vodiz", "Beta/ORV Pro", "Gamma/ORV Center"])
        tab.sortBy(0)
        compare(rows(tab), ["Gamma/ORV Center", "Beta/ORV Pro", "alpha/ORV Vodiz"])
        tab.sortBy(2)
        compare(rows(tab)[2], "alpha/ORV Vodiz")

        // Filter by name, address or user, without case.
        tab.searchText = "ZED"
        compare(rows(tab), ["alpha/ORV Vodiz"])
        tab.searchText = "10.0.0.3"
        compare(rows(tab), ["Gamma/ORV Center"])
        tab.searchText = "nothing"
        compare(tab.rows.count, 0)
        var empty = findChild(tab, "emptyText")
        verify(empty.visible)
        tab.searchText = ""

        // A row the host already has ignores clicks; the others hand their record.
        tab.alreadyAddedFn = function (ip, port, securePort, useSSL, serverType) { return ip === "10.0.0.2" }
        for (var i = 0; i < tab.rows.count; ++i)
            tab.activate(i)
        compare(clicked.count, 2)
        verify(clicked.signalArguments[0][0].ip !== "10.0.0.2")
        verify(clicked.signalArguments[1][0].ip !== "10.0.0.2")

        tab.clear()
        compare(tab.recordCount, 0)
        compare(tab.rows.count, 0)
    }

    function test_clickOnARowHandsItsRecord() {
        globalData.loginProfiles = [{ profileGUID: "A" }]
        globalData.loginProfileMembers = { "A": [member("Only", "10.0.0.5", "admin", "ORV Pro", 1)] }
        var tab = make()
        var view = findChild(tab, "historyList")
        waitForRendering(view.listView)
        mouseClick(view, 20, 32 + 22)
        compare(clicked.count, 1)
        compare(clicked.signalArguments[0][0].serverName, "Only")
    }
}
