import QtQuick
import QtTest
import "qrc:/dialog"

// The disk warning and USB format dialogs of a server's hardware: what they
// show of the groups and states the top panel feeds them, their buttons and
// keys, and device texts shown as plain text.
TestCase {
    id: tc
    name: "DeviceDialogs"
    when: windowShown
    width: 800
    height: 600

    function init() { globalData.reset(); setting.reset(); dataService.reset() }

    Component { id: hddComponent; HddWarningDialog {} }
    Component { id: usbComponent; UsbFormatProgressDialog {} }
    SignalSpy { id: ignoredSpy; signalName: "ignored" }
    SignalSpy { id: dashboardSpy; signalName: "openDashboard" }
    SignalSpy { id: confirmedSpy; signalName: "confirmed" }

    // Markup a device could send: a remote picture and a link.
    readonly property string markup: "<img src='http://198.51.100.7/x.png'><a href='http://x'>disk</a>"

    function showDialog(c, props) {
        var d = createTemporaryObject(c, tc, props || {})
        verify(d)
        d.show()
        tryCompare(d, "dialogShown", true)
        return d
    }
    function visibleChildren(d, name) {
        var out = []
        function walk(item) {
            for (var i = 0; i < item.children.length; ++i) {
                var c = item.children[i]
                if (c.objectName === name && c.visible)
                    out.push(c)
                walk(c)
            }
        }
        walk(d.contentItem)
        return out
    }

    function test_hddGroupsLeaveOutEmptyTexts() {
        var d = showDialog(hddComponent, { errorGroups: [
            { serverInfo: "nvr1 (10.0.0.5)", issues: [
                { title: "Disk Error", subtitle: "Disk 2: Disk health abnormal", fingerprint: "a" },
                { title: "", subtitle: "No space for recording", fingerprint: "b" }] },
            { serverInfo: "", issues: [{ title: "Disk Unplugged", subtitle: "", fingerprint: "c" }] }] })
        compare(findChild(d.contentItem, "hddTitle").text, "Disk warning")
        compare(findChild(d.contentItem, "hddIntro").text, "The following issues were detected:")
        var servers = visibleChildren(d, "serverInfo")
        compare(servers.length, 1, "the group without server text has no header line")
        compare(servers[0].text, "nvr1 (10.0.0.5)")
        compare(visibleChildren(d, "hddIssue").length, 3)
        compare(visibleChildren(d, "issueTitle").map(function(t) { return t.text }), ["Disk Error", "Disk Unplugged"])
        compare(visibleChildren(d, "issueSubtitle").map(function(t) { return t.text }),
                ["Disk 2: Disk health abnormal", "No space for recording"])
        compare(d.width, 480)
    }

    function test_hddLongListScrollsInsideTheHeightLimit() {
        var issues = []
        for (var i = 0; i < 40; ++i)
            issues.push({ title: "Disk Error", subtitle: "Disk " + i + ": Disk health abnormal", fingerprint: "f" + i })
        var d = showDialog(hddComponent, { errorGroups: [{ serverInfo: "nvr1", issues: issues }] })
        var list = findChild(d.contentItem, "hddList")
        compare(list.height, 440)
        verify(list.contentHeight > list.height)
        verify(d.height <= 680)
        var few = showDialog(hddComponent, { errorGroups: [{ serverInfo: "nvr1", issues: issues.slice(0, 1) }] })
        verify(findChild(few.contentItem, "hddList").height < 440)
        verify(few.height < d.height, "the dialog fits a short list")
    }

    function test_hddDeviceTextsArePlain() {
        var d = showDialog(hddComponent, { errorGroups: [
            { serverInfo: tc.markup, issues: [{ title: tc.markup, subtitle: tc.markup, fingerprint: "m" }] }] })
        var names = ["serverInfo", "issueTitle", "issueSubtitle"]
        for (var i = 0; i < names.length; ++i) {
            var t = visibleChildren(d, names[i])[0]
            compare(t.textFormat, Text.PlainText, names[i])
            compare(t.text, tc.markup, names[i])
        }
    }

    function test_hddButtonsAndKeys_data() {
        return [
            { tag: "remind me later", button: "remindLaterButton", ignored: 1, dashboard: 0 },
            { tag: "open dashboard", button: "openDashboardButton", ignored: 0, dashboard: 1 },
            { tag: "escape", key: Qt.Key_Escape, ignored: 1, dashboard: 0 },
            { tag: "return", key: Qt.Key_Return, ignored: 0, dashboard: 1 }
        ]
    }
    function test_hddButtonsAndKeys(d) {
        var dlg = showDialog(hddComponent, { errorGroups: [{ serverInfo: "nvr1", issues: [
            { title: "Disk Error", subtitle: "x", fingerprint: "a" }] }] })
        ignoredSpy.target = dlg; ignoredSpy.clear()
        dashboardSpy.target = dlg; dashboardSpy.clear()
        if (d.button)
            mouseClick(findChild(dlg.contentItem, d.button))
        else {
            windowKeys.click(dlg, d.key)
            wait(0)
        }
        compare(ignoredSpy.count, d.ignored)
        compare(dashboardSpy.count, d.dashboard)
        tryCompare(dlg, "visible", false)
    }

    function test_usbStateTexts_data() {
        return [
            { tag: "formatting", state: "formatting", progress: 42, message: "", text: "Formatting USB storage device... 42%", ok: false, bar: true },
            { tag: "success", state: "success", progress: 100, message: "", text: "Formatting completed.", ok: true, bar: false },
            { tag: "device message", state: "error", progress: 10, message: "Device busy", text: "Device busy", ok: true, bar: false },
            { tag: "no message", state: "error", progress: 10, message: "", text: "An unexpected error has occurred.", ok: true, bar: false },
            { tag: "markup stays text", state: "error", progress: 0, message: tc.markup, text: tc.markup, ok: true, bar: false }
        ]
    }
    function test_usbStateTexts(d) {
        var dlg = showDialog(usbComponent, { formatState: d.state, progressValue: d.progress, errorMessage: d.message })
        var text = findChild(dlg.contentItem, "usbText")
        compare(text.text, d.text)
        compare(text.textFormat, Text.PlainText)
        compare(findChild(dlg.contentItem, "usbOkButton").visible, d.ok)
        compare(findChild(dlg.contentItem, "usbProgressTrack").visible, d.bar)
        compare(findChild(dlg.contentItem, "usbSpinner").visible, d.bar)
        compare(dlg.width, 420)
        compare(dlg.height, 160)
    }

    function test_usbResetAndConfirm() {
        var dlg = showDialog(usbComponent, { formatState: "formatting", progressValue: 0 })
        var bar = findChild(dlg.contentItem, "usbProgressBar")
        var track = findChild(dlg.contentItem, "usbProgressTrack")
        dlg.progressValue = 50
        tryCompare(bar, "width", track.width / 2)
        dlg.formatState = "error"
        dlg.errorMessage = "Device busy"
        dlg.reset()
        compare(dlg.formatState, "formatting")
        compare(dlg.errorMessage, "")
        compare(bar.width, 0, "reset does not animate the bar back")
        confirmedSpy.target = dlg; confirmedSpy.clear()
        dlg.formatState = "success"
        mouseClick(findChild(dlg.contentItem, "usbOkButton"))
        compare(confirmedSpy.count, 1)
        tryCompare(dlg, "visible", false)
    }
}
