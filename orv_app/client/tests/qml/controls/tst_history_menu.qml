import QtQuick
import QtTest
import "qrc:/component"

// The login history drop-down: alias else host name (the multi-server entry
// translated), text filter narrowing and widening, kind switches, four
// orders, edit mode's rename and remove, choosing closes.
TestCase {
    id: tc
    name: "HistoryMenu"
    when: windowShown

    Item { id: stage; width: 800; height: 600 }
    function init() {
        stage.parent = tc.parent
        globalData.reset()
    }

    Component { id: menuComponent; HistoryMenu { animateOpen: false } }
    SignalSpy { id: chosen; signalName: "triggered" }
    SignalSpy { id: renamed; signalName: "rename" }
    SignalSpy { id: removed; signalName: "removeRow" }
    SignalSpy { id: refreshed; signalName: "accountsRefreshed" }

    readonly property var entries: [
        { alias: "", hostName: "nas-b", serverType: "ORV Pro", time: 30 },
        { alias: "Head office", hostName: "center1", serverType: "ORV Center", time: 10 },
        { alias: "", hostName: "Multi-Server Mode", serverType: "", time: 20 },
        { alias: "", hostName: "keld", serverType: "ORV Keldrum", time: 40 }
    ]

    function make(props) {
        var p = props || {}
        p.model = entries
        var m = createTemporaryObject(menuComponent, stage, p)
        chosen.target = m; chosen.clear()
        renamed.target = m; renamed.clear()
        removed.target = m; removed.clear()
        m.popup()
        return m
    }
    function labels(m) { return m.shownIndexes.map(m.labelOf) }

    function test_ordersAndLabels_data() {
        return [
            { tag: "Name (A to Z)", order: 0, expected: ["Head office", "keld", "Multi-Server Mode", "nas-b"] },
            { tag: "Name (Z to A)", order: 1, expected: ["nas-b", "Multi-Server Mode", "keld", "Head office"] },
            { tag: "Newest", order: 2, expected: ["keld", "nas-b", "Multi-Server Mode", "Head office"] },
            { tag: "Oldest", order: 3, expected: ["Head office", "Multi-Server Mode", "nas-b", "keld"] }
        ]
    }
    function test_ordersAndLabels(d) {
        var m = make({ sortOrder: d.order })
        compare(labels(m), d.expected)
        compare(m.sortNames[d.order], d.tag)
    }

    function test_filterAndKinds() {
        var m = make()
        m.filterString = "e"
        compare(m.shownIndexes.length, 3) // "nas-b" has no "e"
        m.filterString = "ke"
        compare(labels(m), ["keld"])
        m.filterString = "kex"
        compare(m.shownIndexes.length, 0)
        m.filterString = "e"   // shrank: from the whole model again
        compare(m.shownIndexes.length, 3)
        m.filterString = ""
        verify(!findChild(m, "historyFilterIcon").visible)
        m.hideProKinds = true
        compare(m.shownIndexes.indexOf(0), -1)
        m.hideCenter = true
        m.hideKeldrum = true
        compare(labels(m), ["Multi-Server Mode"])
        m.hideProKinds = false
        compare(labels(m), ["nas-b", "Multi-Server Mode"])
        m.showEdit = true
        verify(findChild(m, "historyFilterIcon").visible)
    }

    function test_chooseEditAndWidth() {
        var m = make({ showEdit: true, itemWidth: 200, maxWidth: 260 })
        verify(m.width >= 200 && m.width <= 260)
        m.choose(m.shownIndexes[0])
        compare(chosen.count, 1)
        compare(chosen.signalArguments[0][0], 3)
        verify(!m.visible)
        m.popup()
        waitForRendering(m) // the rows laid out before clicking
        mouseClick(findChild(m, "historyEdit"))
        verify(m.editMode)
        waitForRendering(m)
        mouseClick(findChild(m, "rename_1"))
        mouseClick(findChild(m, "remove_2"))
        compare(renamed.count, 1)
        compare(renamed.signalArguments[0][0], 1)
        compare(removed.count, 1)
        compare(removed.signalArguments[0][0], 2)
        compare(chosen.count, 1) // rows do not choose while editing
    }

    // "Refresh" only with account sign-in; it hands the saved accounts,
    // newest first, parsed with and without an avatar URL.
    function test_refreshAccounts() {
        var off = make()
        refreshed.target = off; refreshed.clear()
        verify(!findChild(off, "historyRefresh").visible)
        off.refreshAccounts()
        compare(refreshed.count, 0)
        compare(globalData.zidAccountOrders.length, 0)

        globalData.isZIDEnabled = true
        globalData.zidAccounts = ["u2:b@example.com:https://cdn.example.com/a.png:at2:rt2",
                                  "u1:a@example.com::at1:rt1", "broken:entry"]
        var m = make()
        refreshed.target = m; refreshed.clear()
        waitForRendering(m)
        var button = findChild(m, "historyRefresh")
        verify(button.visible)
        verify(!findChild(m, "historyEdit").visible)
        mouseClick(button)
        compare(refreshed.count, 1)
        compare(globalData.zidAccountOrders, ["ORDER BY time DESC"])
        var accounts = refreshed.signalArguments[0][0]
        compare(accounts.length, 2)
        compare(accounts[0].userID, "u2")
        compare(accounts[0].userAvatar, "https://cdn.example.com/a.png")
        compare(accounts[0].accessToken, "at2")
        compare(accounts[0].refreshToken, "rt2")
        compare(accounts[1].userEmail, "a@example.com")
        compare(accounts[1].userAvatar, "")
        compare(accounts[1].refreshToken, "rt1")
    }
}
