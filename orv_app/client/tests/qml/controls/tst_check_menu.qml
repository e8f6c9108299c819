import QtQuick
import QtTest
import "qrc:/component"

// The source and event filter: cameras of the current server (AI subject
// filter), views and e-maps the account may see; none or every camera
// checked gives no channel parameter at all; views and e-maps give their
// cameras (and check them on the camera tab on request); event tabs list
// the checked ones or all; Apply and instant apply.
TestCase {
    id: tc
    name: "CheckMenu"
    when: windowShown

    Item { id: stage; width: 800; height: 600 }
    function init() {
        stage.parent = tc.parent
        dataService.reset()
        dataService.channels = ({
            "c1": { displayName: "Door", federationGUID: "s1", aiServices: [{ subject: "face" }] },
            "c2": { displayName: "Yard", federationGUID: "s1", aiServices: [] },
            "c3": { displayName: "Gate", federationGUID: "s1", aiServices: [{ subject: "lpr" }, { subject: "face" }] },
            "c9": { displayName: "Other", federationGUID: "s2", aiServices: [] },
            "c5": { displayName: "Gone", federationGUID: "s1", isRemoved: true }
        })
        dataService.views = ({
            "v1": { viewName: "Lobby", getChannelIDList: function () { return ["c1", "c2"] } },
            "v2": { viewName: "Hidden", getChannelIDList: function () { return ["c3"] } },
            "f1": { viewName: "Folder", isFolder: true, getChannelIDList: function () { return [] } },
            "v3": { viewName: "Outside", getChannelIDList: function () { return ["c2", "c3"] } }
        })
        dataService.emaps = ({ "m1": { name: "Plan", getChannelIDList: function () { return ["c3"] } } })
        dataService.accessright = ({ viewShowRight: function (id) { return id !== "v2" },
                                     emapShowRight: function (id) { return true } })
    }

    Component { id: menuComponent; CheckMenu { animateOpen: false; currentAutonomyGUID: "s1" } }
    SignalSpy { id: applied; signalName: "apply" }

    function make(props) {
        var m = createTemporaryObject(menuComponent, stage, props || {})
        applied.target = m
        applied.clear()
        return m
    }
    function texts(rows) {
        var out = []
        for (var i = 0; i < rows.count; ++i)
            out.push(rows.get(i).text)
        return out
    }
    function indexOf(rows, id) {
        for (var i = 0; i < rows.count; ++i)
            if (rows.get(i).id === id)
                return i
        return -1
    }
    function check(m, tab, ids) {
        var rows = m.rowsOf(tab)
        for (var i = 0; i < ids.length; ++i)
            m.setChecked(tab, indexOf(rows, ids[i]), true)
    }

    function test_rows() {
        var m = make()
        compare(texts(m.rowsOf("camera")).sort(), ["Door", "Gate", "Yard"])
        compare(texts(m.rowsOf("view")).sort(), ["Lobby", "Outside"])
        compare(texts(m.rowsOf("emap")), ["Plan"])
        compare(m.tabs, ["camera", "view", "emap"])
        m.filterChannelWithAiType = "face"
        compare(texts(m.rowsOf("camera")).sort(), ["Door", "Gate"])
        var noMap = make({ sourceIncludeEmap: false })
        compare(noMap.tabs, ["camera", "view"])
        compare(noMap.rowsOf("emap").count, 0)
        var events = make({ isSource: false })
        compare(events.tabs, ["system", "surveillance"])
        compare(events.activeTab, "system")
    }

    function test_cameraChecks_data() {
        return [
            { tag: "none checked: every camera, no parameter", ids: [], text: "", query: "", count: 0 },
            { tag: "all checked: the same request", ids: ["c1", "c2", "c3"], text: "", query: "", count: 3 },
            { tag: "some checked", ids: ["c3", "c1"], text: "Camera (2)", query: "&global_channel_id=", count: 2 }
        ]
    }
    function test_cameraChecks(d) {
        var m = make()
        check(m, "camera", d.ids)
        compare(m.displayText, d.text)
        compare(m.checkCount, d.count)
        compare(m.checkableCount, 3)
        verify(m.modified === d.ids.length > 0)
        if (d.query === "") {
            compare(m.queryString, "")
            compare(m.channelIDList, [])
        } else {
            verify(m.queryString.indexOf(d.query) === 0)
            var ids = m.queryString.substring(d.query.length).split(",").sort()
            compare(ids, d.ids.slice().sort())
            compare(m.channelIDList.slice().sort(), d.ids.slice().sort())
        }
    }

    function test_viewsAndMaps() {
        var m = make({ activeTab: "view" })
        compare(m.displayText, "")
        check(m, "view", ["v1", "v3"])
        compare(m.displayText, "View (2)")
        compare(m.channelIDList.slice().sort(), ["c1", "c2", "c3"])
        compare(m.queryString.split("=")[0], "&global_channel_id")
        compare(m.rowsOf("camera").get(0).checked, false) // not mapped unless asked
        m.activeTab = "emap"
        check(m, "emap", ["m1"])
        compare(m.displayText, "E-Map (1)")
        compare(m.queryString, "&global_channel_id=c3")

        var mapped = make({ activeTab: "view", enableMapToCh: true })
        check(mapped, "camera", ["c3"])
        check(mapped, "view", ["v1"])
        var cams = mapped.rowsOf("camera")
        compare(cams.get(indexOf(cams, "c1")).checked, true)
        compare(cams.get(indexOf(cams, "c2")).checked, true)
        compare(cams.get(indexOf(cams, "c3")).checked, false) // exactly the view's cameras
    }

    function test_events_data() {
        return [
            { tag: "system none: all listed", tab: "system", ids: [], text: "System (All)", query: "&sub_type=1,2,3" },
            { tag: "system all", tab: "system", ids: ["1", "2", "3"], text: "System (All)", query: "&sub_type=1,2,3" },
            { tag: "system some", tab: "system", ids: ["3", "1"], text: "System (2)", query: "&sub_type=1,3" },
            { tag: "surveillance one", tab: "surveillance", ids: ["20"], text: "Surveillance (1)", query: "&event_id=20" },
            { tag: "surveillance none", tab: "surveillance", ids: [], text: "Surveillance (All)", query: "&event_id=10,20" }
        ]
    }
    function test_events(d) {
        var m = make({ isSource: false, activeTab: d.tab,
                       systemEventModel: [{ text: "Login", value: "1" }, { text: "Disk", value: "2" },
                                          { text: "Fan", value: "3" }],
                       survEventModel: [{ text: "Motion", value: "10" }, { text: "Line", value: "20" }] })
        check(m, d.tab, d.ids)
        compare(m.displayText, d.text)
        compare(m.queryString, d.query)
    }

    function test_applyAndAll() {
        var m = make()
        m.popup()
        waitForRendering(m)
        mouseClick(findChild(m, "checkMenuAll"))
        compare(m.checkCount, 3)
        compare(m.displayText, "")
        mouseClick(findChild(m, "checkMenuRow_0"))
        compare(m.checkCount, 2)
        compare(m.displayText, "Camera (2)")
        compare(applied.count, 0)
        verify(m.modified)
        mouseClick(findChild(m, "checkMenuApply"))
        compare(applied.count, 1)
        compare(applied.signalArguments[0][0], "Camera (2)")
        verify(!m.modified)
        verify(!m.visible)

        var instant = make({ hasApplyBtn: false, defaultChecked: true })
        compare(instant.checkCount, 3)
        instant.setChecked("camera", 1, false)
        compare(applied.count, 1)
        compare(applied.signalArguments[0][0], "Camera (2)")
    }
}
