import QtQuick
import QtTest
import "qrc:/component"

// The Local Network tab on the real LAN search manager and the LAN peers of
// the runner: one scan per showing, the 5 s cool-down, Pause then start,
// rows from the announced objects (the Center's TLS row beside its other
// edition), by name until a column is sorted, the filter, both empty texts.
TestCase {
    id: tc
    name: "SearchLanTabReal"
    when: windowShown

    Item { id: stage; width: 800; height: 500 }
    Component { id: tabComponent; SearchLanTab { anchors.fill: parent } }

    function initTestCase() {
        if (lanPeers.skipReason !== "")
            skip(lanPeers.skipReason)
        verify(lanPeers.ready, "the simulator and its finder servers started")
        stage.parent = tc.parent
    }
    function cleanup() {
        searchLanManager.stopSearching()
    }
    function names(tab) {
        var out = []
        for (var i = 0; i < tab.rows.count; ++i)
            out.push(tab.rows.get(i).record.serverName)
        return out
    }
    function make(props) {
        return createTemporaryObject(tabComponent, stage, props || {})
    }
    // The five applications of the peers (nas-slow after 1.5 s).
    function waitForAll(tab) {
        tryVerify(function () { return tab.recordCount === 5 }, 10000, "five applications: " + names(tab))
    }

    function test_oneScanListsEachApplicationByName() {
        var tab = make({ stepMs: 600000 })
        verify(findChild(tab, "emptyText").visible)
        tab.beginSearch()
        waitForAll(tab)
        compare(names(tab), ["nas-center", "nas-center", "nas-pro", "nas-slow", "nas-vodiz"])
        var center = tab.rows.get(0).record.useSSL ? tab.rows.get(0).record : tab.rows.get(1).record
        compare(center.serverType, "ORV Center")
        compare(center.ip, "127.0.1.3")
        compare(center.useSSL, true)
        // A second activation of the tab starts no scan: the rows stay.
        tab.beginSearch()
        wait(300)
        compare(tab.recordCount, 5)
        // A column sort, then the filter.
        tab.sortBy(2)
        compare(tab.rows.get(0).record.serverType, "ORV Center")
        tab.searchText = "127.0.1.2"
        compare(names(tab), ["nas-pro"])
        tab.searchText = "nothing-here"
        tab.stop()
        verify(findChild(tab, "emptyText").visible)
        tab.searchText = ""
        compare(tab.rows.count, 5)
    }

    function test_coolDownThenPauseAndStart() {
        var tab = make({ stepMs: 600000 })
        tab.restart()
        verify(tab.restartCoolingDown)
        waitForAll(tab)
        // Within the cool-down a rescan does nothing: the list stays.
        tab.restart()
        compare(tab.recordCount, 5)
        // Pause ends the cool-down: the start action scans again at once.
        tab.stop()
        verify(!tab.searching)
        verify(!tab.restartCoolingDown)
        tab.restart()
        verify(tab.searching)
        compare(tab.recordCount, 0)
        waitForAll(tab)
    }
}
