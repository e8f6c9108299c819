import QtQuick
import QtTest
import "qrc:/dialog"
import "qrc:/"
import "qrc:/compat"

// About box, quick-start tour, export error dialog, history text field and the
// compatibility documents.
TestCase {
    id: tc
    name: "DialogsMore"
    when: windowShown
    width: 800
    height: 600

    Item { id: stage; width: tc.width; height: tc.height }

    function init() {
        globalData.reset(); setting.reset(); dataService.reset()
        stage.parent = tc.parent
    }

    Component { id: aboutComponent; AboutDialog {} }

    function rowVisible(a, key) { return findChild(a, "row_" + key).visible }

    function test_aboutRows_data() {
        return [
            { tag: "logged in", loggedIn: true, klx: false, system: true, server: true },
            { tag: "logged out", loggedIn: false, klx: false, system: false, server: false },
            { tag: "KLX server", loggedIn: true, klx: true, system: true, server: false }
        ]
    }
    function test_aboutRows(d) {
        dataService.isLoggedIn = d.loggedIn
        dataService.isKLX = d.klx
        var a = createTemporaryObject(aboutComponent, stage)
        a.show()
        compare(findChild(a, "value_client").text, "2.1.0 20261105")
        compare(rowVisible(a, "system"), d.system)
        compare(rowVisible(a, "systemVersion"), d.system)
        compare(rowVisible(a, "server"), d.server)
        verify(rowVisible(a, "gpu"))
        compare(findChild(a, "value_gpu").text, "Test GPU")
        verify(!rowVisible(a, "firmware"))
    }

    function test_aboutSizesFollowFontStep() {
        setting.fontOffset = 2
        var a = createTemporaryObject(aboutComponent, stage)
        compare(a.width, 530)
        compare(a.labelWidth, 240)
    }

    function test_aboutVersionRow() {
        var a = createTemporaryObject(aboutComponent, stage)
        a.show()
        verify(findChild(a, "upToDateText").visible)
        compare(findChild(a, "upToDateText").text, "(Your software is up to date.)")
        a.newVersion = "2.2.0"
        a.newVersionUrl = "https://example.com/client-2.2.0"
        var link = findChild(a, "newVersionLink")
        verify(link.visible)
        mouseClick(link)
        compare(dataService.openedUrls, ["https://example.com/client-2.2.0"])
        dataService.isLocalHost = true
        globalData.isDaros = true
        verify(!findChild(a, "versionRow").visible, "hidden on a network device's own display")
        verify(!rowVisible(a, "client"))
    }

    function test_aboutOverlayOnlyWhenItRaisedIt_data() {
        return [
            { tag: "overlay down before", before: false, after: false },
            { tag: "overlay already up", before: true, after: true }
        ]
    }
    function test_aboutOverlayOnlyWhenItRaisedIt(d) {
        globalData.showBgOverlay = d.before
        var a = createTemporaryObject(aboutComponent, stage)
        a.show()
        verify(globalData.showBgOverlay)
        compare(a.x, (800 - a.width) / 2)
        keyClick(Qt.Key_Escape)
        verify(!a.visible)
        compare(globalData.showBgOverlay, d.after)
    }

    function test_aboutWebsiteLinkInDebugMode() {
        var a = createTemporaryObject(aboutComponent, stage)
        a.show()
        mouseClick(findChild(a, "websiteLink"))
        globalData.enableDebug = true
        mouseClick(findChild(a, "websiteLink"), 5, 5, Qt.LeftButton, Qt.NoModifier, 300)
        compare(dataService.openedUrls, ["https://www.zolt.com", "file:///tmp/orv-data"])
    }

    Component { id: quickComponent; QuickStartDialog {} }
    SignalSpy { id: doneSpy; signalName: "done" }
    SignalSpy { id: waitSpy; signalName: "waitOpenInFullScreen" }

    function test_quickStartAtStartup_data() {
        return [
            { tag: "shown", show: true, relaunch: false, full: false, shown: true, done: 0, wait: 0 },
            { tag: "switched off", show: false, relaunch: false, full: false, shown: false, done: 1, wait: 0 },
            { tag: "relaunch", show: true, relaunch: true, full: false, shown: false, done: 1, wait: 0 },
            { tag: "full-screen main window waits", show: true, relaunch: false, full: true, shown: false, done: 0, wait: 1 }
        ]
    }
    function test_quickStartAtStartup(d) {
        setting.showQuickStart = d.show
        setting.lastBootVersion = "1.0"
        dataService.isRelaunch = d.relaunch
        var q = createTemporaryObject(quickComponent, tc, { topWindowFullScreen: d.full })
        doneSpy.target = q; doneSpy.clear()
        waitSpy.target = q; waitSpy.clear()
        q.checkShowQuickStart()
        compare(setting.lastBootVersion, "2.1.0", "the new version is stored")
        if (d.shown)
            tryCompare(q, "dialogShown", true)
        compare(q.visible, d.shown)
        compare(doneSpy.count, d.done)
        compare(waitSpy.count, d.wait)
        compare(setting.quickDialogVisible, d.show && !d.relaunch)
    }

    function test_quickStartPagesAndClose() {
        var q = createTemporaryObject(quickComponent, tc)
        doneSpy.target = q; doneSpy.clear()
        q.checkShowQuickStart()
        tryCompare(q, "dialogShown", true)
        compare(q.width, 900)
        compare(q.height, 590)
        compare(findChild(q.contentItem, "stepText").text, "Step 1/3")
        compare(findChild(q.contentItem, "pageTitle").text, "Unified Live and Playback Screens")
        q.back()
        compare(q.page, 1, "Back stops at the first page")
        var next = findChild(q.contentItem, "nextButton")
        compare(next.text, "Next")
        mouseClick(next)
        mouseClick(next, 10, 10, Qt.LeftButton, Qt.NoModifier, 300)
        compare(findChild(q.contentItem, "stepText").text, "Step 3/3")
        compare(findChild(q.contentItem, "pageTitle").text, "Customizable Region of Interest")
        compare(next.text, "Close")
        findChild(q.contentItem, "notShowBox").checked = true
        mouseClick(next, 10, 10, Qt.LeftButton, Qt.NoModifier, 300)
        tryCompare(q, "dialogShown", false)
        compare(setting.showQuickStart, false, "the box is stored")
        compare(setting.quickDialogVisible, false)
        compare(doneSpy.count, 1)
    }

    function test_quickStartFromMenuAndLocalMultiServer() {
        dataService.localMultiServerControl = { isLocalMultiServer: true }
        var q = createTemporaryObject(quickComponent, tc)
        doneSpy.target = q; doneSpy.clear()
        q.showDialog()
        tryCompare(q, "dialogShown", true)
        q.close()
        tryCompare(q, "dialogShown", false)
        compare(doneSpy.count, 0, "no start-up follow-up from the menu")
        compare(setting.infoHintStarts, 1)
        dataService.localMultiServerControl = null
    }

    function test_quickStartArchiveLogin() {
        dataService.isArchiveServer = true
        var q = createTemporaryObject(quickComponent, tc)
        compare(q.height, 600)
        compare(q.pageCount, 4)
        dataService.isArchiveServer = false
    }

    Component { id: errorComponent; ErrorMessageDialog { text: "Export failed." } }
    Component {
        id: taskComponent
        QtObject {
            property int taskState: 3
            property string type: "export"
            property string channelID: "1"
            property var startTime: new Date(2026, 2, 1, 8, 0, 0).getTime()
            property var endTime: new Date(2026, 2, 1, 9, 30, 0).getTime()
            property string exportPath: "/tmp/exports"
            property string fileName: "front_door.mp4"
        }
    }

    function test_exportErrorDetails_data() {
        return [
            { tag: "local export on a PC", type: "export", own: false, target: "PC" },
            { tag: "local export on the device", type: "export", own: true, target: "Local NAS" },
            { tag: "server export on a PC", type: "exportByServer", own: false, target: "NAS" },
            { tag: "server export on the device", type: "exportByServer", own: true, target: "Server NAS" }
        ]
    }
    function test_exportErrorDetails(d) {
        globalData.isZOLTMachine = d.own
        var task = createTemporaryObject(taskComponent, tc, { type: d.type })
        var e = createTemporaryObject(errorComponent, tc, { exportObj: task })
        compare(e.title, "Error")
        compare(e.width, 520)
        compare(findChild(e.contentItem, "detailTitle").text, "Export Recordings")
        compare(findChild(e.contentItem, "detailTarget").text, d.target)
        compare(findChild(e.contentItem, "detailCamera").text, "Front door")
        compare(findChild(e.contentItem, "detailRange").text, "2026/03/01 08:00:00 - 2026/03/01 09:30:00")
        compare(findChild(e.contentItem, "detailFile").text, "front_door.mp4")
        compare(e.exportPath, "/tmp/exports")
    }

    function test_exportErrorRetryAndSelfClose() {
        var task = createTemporaryObject(taskComponent, tc)
        var e = createTemporaryObject(errorComponent, tc, { exportObj: task })
        var retries = 0
        e.retry.connect(function () { retries++ })
        e.show()
        tryCompare(e, "dialogShown", true)
        mouseClick(findChild(e.contentItem, "retryButton"))
        compare(retries, 1)
        tryCompare(e, "dialogShown", false)
        e.show()
        tryCompare(e, "dialogShown", true)
        task.taskState = 1
        tryCompare(e, "dialogShown", false)
    }

    Component { id: historyComponent; HistoryTextField { recordID: "search"; showDropdownMenu: true; bottomTextList: ["All cameras"] } }

    function test_historyField() {
        setting.history = { search: ["lobby", "gate"] }
        var h = createTemporaryObject(historyComponent, stage)
        compare(h.width, 410)
        compare(h.height, 40)
        compare(h.model.length, 3)
        compare(h.model[2].text, "All cameras")
        verify(h.model[2].isBottomText)
        h.text = "garage"
        h.saveData()
        compare(setting.history.search, ["lobby", "gate", "garage"])
        compare(h.model.length, 4, "reloaded on the settings' change signal")
        mouseClick(h, 50, 20)
        verify(h.getActiveFocus(), "pressing focuses the field")
        verify(h.historyMenu.visible, "and pops the list up")
        h.closeMenu()
        verify(!h.historyMenu.visible)
        h.showDropdownMenu = false
        mouseClick(h, 50, 20, Qt.LeftButton, Qt.NoModifier, 300)
        verify(!h.historyMenu.visible)
    }

    function test_historyBottomEntry() {
        var h = createTemporaryObject(historyComponent, stage)
        h.openMenu()
        // choosing the bottom entry: read-only, not saved
        h.historyMenu.trigger(0)
        compare(h.text, "All cameras")
        verify(h.bottomSelected)
        verify(h.readOnly)
        h.saveData()
        compare(setting.getHistoryTextRecord("search").length, 0)
        h.text = ""
        verify(!h.bottomSelected, "emptying the field clears the mark")
        verify(!h.readOnly)
        h.recordID = ""
        h.text = "x"
        h.saveData()
        compare(setting.getHistoryTextRecord("").length, 0, "no history without a record id")
    }

    Component { id: xmlRoleComponent; XmlRole {} }

    function test_xmlRoleQuery_data() {
        return [
            { tag: "attribute", query: "@id", element: "", attribute: "id" },
            { tag: "attribute with value function", query: "@id/string()", element: "", attribute: "id" },
            { tag: "element path with string()", query: "channel/name/string()", element: "channel/name", attribute: "" },
            { tag: "number()", query: "count/number()", element: "count", attribute: "" },
            { tag: "first index dropped", query: "item[1]/name/string()", element: "item/name", attribute: "" },
            { tag: "plain", query: "title", element: "title", attribute: "" }
        ]
    }
    function test_xmlRoleQuery(d) {
        var r = createTemporaryObject(xmlRoleComponent, tc, { name: "r", query: d.query })
        compare(r.elementName, d.element)
        compare(r.attributeName, d.attribute)
    }

    Component { id: folderComponent; ZoltFolderDialog {} }

    function test_folderPath_data() {
        return [
            { tag: "plain", url: "file:///home/user/exports", path: "/home/user/exports" },
            { tag: "blanks and umlauts decoded", url: "file:///home/user/My%20Exports/%C3%A4", path: "/home/user/My Exports/\u00e4" },
            { tag: "not a file url", url: "http://example.com/x", path: "" },
            { tag: "empty", url: "", path: "" }
        ]
    }
    function test_folderPath(d) {
        var f = createTemporaryObject(folderComponent, tc)
        compare(f.toLocalPath(d.url), d.path)
    }
}
