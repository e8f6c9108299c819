import QtQuick
import QtTest
import "qrc:/component"

// The server drop-down: rows copied without "All", search over text and
// value (growing and shrinking), sort by name or by the address in the
// trailing parentheses, "All" gives 0, disabled rows refuse, placement inside
// the window.
TestCase {
    id: tc
    name: "ServerSelectPopup"
    when: windowShown
    width: 600
    height: 400

    Item { id: stage; width: 600; height: 400 }
    function init() { stage.parent = tc.parent }

    readonly property var servers: [
        { text: "All" },
        { text: "Beta (10.0.0.20)", value: "guid-b", guid: "b" },
        { text: "alpha (10.0.0.3)", value: "guid-a", guid: "a" },
        { text: "Gamma (10.0.0.100)", value: "guid-g", guid: "g", disable: true }
    ]

    Component { id: popupComponent; ServerSelectPopup { animateOpen: false } }
    SignalSpy { id: chosen; signalName: "selected" }

    function texts(p) {
        var out = []
        for (var i = 0; i < p.rows.count; ++i)
            out.push(p.rows.get(i).row.text.split(" ")[0])
        return out
    }
    function make(x, y) {
        var p = createTemporaryObject(popupComponent, stage, { sourceModel: servers, x: x || 0, y: y || 0 })
        chosen.target = p
        chosen.clear()
        p.toggle()
        return p
    }

    function test_rowsSearchAndSort() {
        var p = make()
        verify(p.visible)
        compare(texts(p), ["Beta", "alpha", "Gamma"])
        p.searchText = "A"
        compare(texts(p), ["Beta", "alpha", "Gamma"])
        p.searchText = "al"
        compare(texts(p), ["alpha"])
        p.searchText = "alq"
        compare(p.rows.count, 0)
        verify(findChild(p, "noResults").visible)
        p.searchText = "a"
        compare(texts(p), ["Beta", "alpha", "Gamma"])
        p.searchText = "guid-g"
        compare(texts(p), ["Gamma"])
        p.searchText = ""
        p.sortBy("name")
        compare(texts(p), ["alpha", "Beta", "Gamma"])
        p.sortBy("name")
        compare(texts(p), ["Gamma", "Beta", "alpha"])
        p.sortBy("ip")
        compare(texts(p), ["Gamma", "Beta", "alpha"]) // "10.0.0.100" < "10.0.0.20" < "10.0.0.3" as texts
        p.sortBy("ip")
        compare(texts(p), ["alpha", "Beta", "Gamma"])
        compare(p.addressOf("Beta (10.0.0.20)"), "10.0.0.20")
        compare(p.addressOf("no address"), "")
    }

    function test_choosing() {
        var p = make()
        p.chooseRow(2) // Gamma is disabled
        compare(chosen.count, 0)
        p.chooseRow(1)
        compare(chosen.count, 1)
        compare(chosen.signalArguments[0][0], 2)
        verify(!p.visible)
        p.toggle()
        verify(p.visible)
        mouseClick(findChild(p, "allRow"))
        compare(chosen.count, 2)
        compare(chosen.signalArguments[1][0], 0)
        compare(p.currentIndex, 0)
        // Opening again while open closes it; reopening clears the search.
        p.toggle()
        p.searchText = "beta"
        compare(p.rows.count, 1)
        p.toggle()
        verify(!p.visible)
        p.toggle()
        compare(p.rows.count, 3)
        compare(findChild(p, "serverSearch").text, "")
    }

    function test_placementInsideTheWindow() {
        var host = tc.parent
        var p = make(host.width - 50, 10)
        verify(p.x + p.width <= host.width - 20)
        verify(p.x >= 0)
        p.close()
        var q = make(10, host.height - 30)
        verify(q.opensUpward)
        verify(q.y + q.height <= host.height)
    }
}
