import QtQuick
import QtTest
import "qrc:/component"

// The LAN picker: one scan per showing, the operator's rescans held off by
// the cool-down (which Pause ends),
// announced servers listed once (the same TLS choice too), by name until a
// column is sorted, progress to 100, filter and sort, greyed rows.
TestCase {
    id: tc
    name: "SearchLanTab"
    when: windowShown

    Item { id: stage; width: 800; height: 500 }
    function init() {
        stage.parent = tc.parent
        searchLanManager.reset()
    }

    Component { id: tabComponent; SearchLanTab { anchors.fill: parent } }
    SignalSpy { id: clicked; signalName: "itemClicked" }
    // The properties of the manager's SearchLanNasObject.
    Component { id: serverComponent; QtObject {
        property string hostName; property string lanIP; property string port: "80"
        property string securePort: "443"; property string serverType: "ORV Pro"; property bool useSsl: false } }

    function announce(name, ip, type, ssl) {
        var o = createTemporaryObject(serverComponent, tc, { hostName: name, lanIP: ip, serverType: type || "ORV Pro",
                                                             useSsl: !!ssl })
        searchLanManager.nasObjectAdded(o)
        return o
    }
    function names(tab) {
        var out = []
        for (var i = 0; i < tab.rows.count; ++i)
            out.push(tab.rows.get(i).record.serverName)
        return out
    }
    function make(props) {
        var tab = createTemporaryObject(tabComponent, stage, props || {})
        clicked.target = tab
        clicked.clear()
        return tab
    }

    function test_restartWithinTheCoolDownScansOnce() {
        var tab = make({ coolDownMs: 600000, stepMs: 600000 })
        tab.beginSearch()
        tab.beginSearch()
        compare(searchLanManager.starts, 1)
        verify(tab.searching)
        // A scan of the tab's showing arms no cool-down: Refresh works at once.
        verify(!tab.restartCoolingDown)
        tab.restart()
        verify(tab.restartCoolingDown)
        tab.restart()
        compare(searchLanManager.starts, 2)
        // The refused restarts kept what the scan found.
        announce("nas1", "10.0.0.1")
        tab.restart()
        compare(tab.recordCount, 1)
    }

    function test_pauseEndsTheCoolDown() {
        var tab = make({ coolDownMs: 600000, stepMs: 600000 })
        tab.restart()
        verify(tab.restartCoolingDown)
        tab.stop()
        verify(!tab.searching)
        verify(!tab.restartCoolingDown)
        tab.restart()
        compare(searchLanManager.starts, 2)
        // Closing and reopening the screen: the guard was cleared, a fresh scan.
        tab.stop()
        tab.beginSearch()
        compare(searchLanManager.starts, 3)
    }

    function test_restartAfterTheCoolDown() {
        var tab = make({ coolDownMs: 50, stepMs: 600000 })
        tab.restart()
        announce("nas1", "10.0.0.1")
        compare(tab.recordCount, 1)
        tryVerify(function () { return !tab.restartCoolingDown }, 10000)
        tab.restart()
        compare(searchLanManager.starts, 2)
        verify(searchLanManager.stops >= 2) // each scan stops the discovery before starting it
        compare(tab.recordCount, 0)
    }

    function test_progressRunsToTheEnd() {
        var tab = make({ stepMs: 1 })
        tab.beginSearch()
        verify(tab.searching)
        tryVerify(function () { return !tab.searching }, 20000)
        compare(tab.searchProgress, tab.searchMaxProgress)
        compare(tab.searchMaxProgress, 100)
    }

    function test_rowsFilterSortAndClicks() {
        var tab = make({ stepMs: 600000 })
        tab.beginSearch()
        verify(findChild(tab, "emptyText").visible)
        announce("Beta", "10.0.0.2")
        announce("alpha", "10.0.0.9", "ORV Vodiz")
        announce("Beta", "10.0.0.2")             // the same server again
        announce("Beta", "10.0.0.2", "ORV Center") // another type: its own row
        announce("Beta", "10.0.0.2", "ORV Pro", true) // the same over TLS: its own row
        announce("Beta", "10.0.0.2", "ORV Pro", true)
        // By name until a column is sorted.
        compare(names(tab), ["alpha", "Beta", "Beta", "Beta"])
        compare(tab.rows.get(0).record.category, "searchLan")
        compare(tab.rows.get(0).record.ip, "10.0.0.9")
        compare(tab.rows.get(0).record.serverOSType, "-")
        var tls = 0
        for (var k = 0; k < tab.rows.count; ++k)
            tls += tab.rows.get(k).record.useSSL ? 1 : 0
        compare(tls, 1)
        tab.sortBy(0)
        compare(names(tab), ["alpha", "Beta", "Beta", "Beta"])
        tab.sortBy(0)
        compare(names(tab)[3], "alpha")
        tab.sortBy(2)
        compare(tab.rows.get(0).record.serverType, "ORV Center")
        tab.searchText = "10.0.0.9"
        compare(names(tab), ["alpha"])
        tab.searchText = "zzz"
        verify(findChild(tab, "emptyText").visible)
        tab.searchText = ""
        tab.alreadyAddedFn = function (ip) { return ip === "10.0.0.9" }
        for (var i = 0; i < tab.rows.count; ++i)
            tab.activate(i)
        compare(clicked.count, 3)
        verify(clicked.signalArguments[0][1].ip !== "10.0.0.9")
        tab.stop()
        verify(!tab.searching)
    }
}
