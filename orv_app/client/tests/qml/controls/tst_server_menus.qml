import QtQuick
import QtTest
import "qrc:/component"

// The session's server menus follow dataService.autonomyList (new servers
// added, vanished ones removed, checks kept, "Unknown" for missing names);
// the check menu's display text; the select menu hands a guid.
TestCase {
    id: tc
    name: "ServerMenus"
    when: windowShown

    Item { id: stage; width: 600; height: 600 }
    function init() {
        stage.parent = tc.parent
        dataService.reset()
    }

    Component { id: checkMenu; ServerListCheckMenu { animateOpen: false } }
    Component { id: selectMenu; ServerSelectMenu { animateOpen: false } }
    SignalSpy { id: applied; signalName: "apply" }
    SignalSpy { id: chosen; signalName: "selected" }

    function names(model) {
        var out = []
        for (var i = 0; i < model.count; ++i)
            out.push(model.get(i).name)
        return out
    }

    function test_checkMenuFollowsTheServerList() {
        dataService.autonomyList = [{ guid: "a", name: "Alpha", ip: "10.0.0.1" }, { guid: "b", name: "", ip: "" }]
        var m = createTemporaryObject(checkMenu, stage)
        applied.target = m; applied.clear()
        compare(names(m.servers), ["Alpha", "Unknown"])
        compare(m.servers.get(1).ip, "Unknown")
        compare(m.displayText, "Server (All)")
        m.setChecked(0, false)
        compare(m.displayText, "Server (1)")
        // A new server comes checked, a vanished one goes, Alpha stays unchecked.
        dataService.autonomyList = [{ guid: "a", name: "Alpha", ip: "10.0.0.1" }, { guid: "c", name: "Gamma", ip: "10.0.0.3" }]
        compare(names(m.servers), ["Alpha", "Gamma"])
        compare(m.checkedGuids(), ["c"])
        compare(m.displayText, "Server (1)")
        m.popup()
        waitForRendering(m) // the rows laid out before clicking
        mouseClick(findChild(m, "selectAllServers"))
        compare(m.displayText, "Server (All)")
        mouseClick(findChild(m, "selectAllServers"))
        compare(m.displayText, "Server (0)")
        mouseClick(findChild(m, "applyServers"))
        compare(applied.count, 1)
        compare(applied.signalArguments[0][0], "Server (0)")
    }

    function test_selectMenuHandsTheGuid() {
        dataService.autonomyList = [{ guid: "a", name: "Alpha", ip: "10.0.0.1" }, { guid: "b", name: "Beta", ip: "10.0.0.2" }]
        var m = createTemporaryObject(selectMenu, stage)
        chosen.target = m; chosen.clear()
        m.popup()
        m.choose(1)
        compare(chosen.count, 1)
        compare(chosen.signalArguments[0][0], "b")
        verify(!m.visible)
        dataService.autonomyList = []
        compare(m.servers.count, 0)
        m.choose(0)
        compare(chosen.count, 1)
    }
}
