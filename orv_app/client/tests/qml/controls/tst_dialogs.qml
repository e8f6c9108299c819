import QtQuick
import QtQuick.Window
import QtTest
import "qrc:/dialog"

// The dialog family: one modal dialog at a time, the background overlay,
// showing in front of the parent, and each dialog's buttons, keys and texts.
TestCase {
    id: tc
    name: "Dialogs"
    when: windowShown
    width: 800
    height: 600

    function init() { globalData.reset(); setting.reset(); dataService.reset() }

    Component { id: confirmComponent; ConfirmDialog { description: "Remove the camera?" } }
    Component { id: messageComponent; MessageDialog { text: "Saved." } }
    Component { id: infoComponent; InfoDialog { description: "Done" } }
    Component { id: renameComponent; RenameDialog { targetLabel: "Name" } }
    Component { id: finalComponent; FinalConfirmDialog { description: "Reset the server?"; tickMs: 50 } }
    Component { id: elapsedComponent; ElapsedTimeDialog { tickMs: 50 } }
    Component { id: multiConfirmComponent; MultiConfirmDialog { description: "Save changes?" } }
    Component { id: multiMessageComponent; MultiConfirmMessageDialog { text: "Old client" } }
    Component { id: parentWindowComponent; Window { x: 100; y: 80; width: 1000; height: 700 } }

    function showDialog(c, props) {
        var d = createTemporaryObject(c, tc, props || {})
        verify(d)
        d.show()
        tryCompare(d, "dialogShown", true)
        return d
    }
    function closeDialog(d) {
        d.close()
        tryCompare(d, "dialogShown", false)
    }
    function showAgain(d) {
        d.show()
        tryCompare(d, "dialogShown", true)
    }
    function press(d, key) {
        windowKeys.click(d, key)
        wait(0)
    }

    function test_oneModalDialogAtATime() {
        var a = showDialog(confirmComponent)
        compare(globalData.modalDialog, a)
        verify(globalData.showBgOverlay)
        var b = showDialog(confirmComponent)
        verify(!a.visible, "the first modal dialog closed")
        tryCompare(a, "dialogShown", false)
        compare(globalData.modalDialog, b)
        verify(globalData.showBgOverlay)
        closeDialog(b)
        compare(globalData.modalDialog, null)
        verify(!globalData.showBgOverlay)
    }

    function test_modalChildKeepsParentOpen() {
        var a = showDialog(confirmComponent)
        var child = createTemporaryObject(renameComponent, tc)
        a.modalChild = child
        showAgain(child)
        verify(a.visible, "the parent stays under its child")
        compare(globalData.modalDialog, child)
        closeDialog(child)
        verify(a.visible)
        closeDialog(a)
        compare(a.modalChild, null, "reset after the dialog's own showing or hiding")
    }

    function test_nonModalDialogLeavesOverlay() {
        var a = showDialog(confirmComponent)
        var m = showDialog(messageComponent)
        verify(a.visible, "a message is not modal and closes nothing")
        compare(globalData.modalDialog, a)
        closeDialog(m)
        verify(globalData.showBgOverlay, "hiding a non-modal dialog keeps the overlay")
        compare(globalData.overlayLog, [true])
    }

    function test_showPositionsAndStayOnTop() {
        var parentWin = createTemporaryObject(parentWindowComponent, tc)
        parentWin.show()
        var d = createTemporaryObject(confirmComponent, tc, { topLevelWindow: parentWin })
        showAgain(d)
        compare(d.x, 100, "moved to the parent's corner")
        compare(d.y, 80)
        verify((d.flags & Qt.WindowStaysOnTopHint) === 0, "flag released")
        closeDialog(d)
        d.showAtCenter()
        tryCompare(d, "dialogShown", true)
        compare(d.x, 100 + Math.round((1000 - d.width) / 2))
        compare(d.y, 80 + Math.round((700 - d.height) / 2))
        closeDialog(d)
        // over a main window that itself stays on top the flag is kept until hidden
        parentWin.flags = parentWin.flags | Qt.WindowStaysOnTopHint
        showAgain(d)
        verify((d.flags & Qt.WindowStaysOnTopHint) !== 0)
        closeDialog(d)
        verify((d.flags & Qt.WindowStaysOnTopHint) === 0)
        verify(globalData.nativeResizableCalls > 0, "native edge resizing switched off")
    }

    function test_forceUpdateSkipsRules() {
        var d = createTemporaryObject(confirmComponent, tc, { forceUpdate: true })
        d.show()
        wait(50)
        verify(!d.dialogShown)
        compare(globalData.modalDialog, null)
        verify(!globalData.showBgOverlay)
        d.close()
    }

    function test_hidingClosesVirtualKeyboard() {
        var kb = createTemporaryQmlObject("import QtQuick; Item { visible: true }", tc)
        globalData.virtualKeyboard = kb
        var d = showDialog(confirmComponent)
        closeDialog(d)
        verify(!kb.visible)
    }

    function test_dragStripFollowsWithLag() {
        var d = showDialog(confirmComponent)
        d.x = 200; d.y = 200
        wait(20)
        var strip = findChild(d.contentItem, "dragStrip")
        compare(strip.height, 40, "no title: 40 px strip")
        mousePress(strip, 50, 10)
        mouseMove(strip, 90, 30)
        mouseRelease(strip, 90, 30)
        compare(d.x, 220)
        compare(d.y, 210)
    }

    function test_resizeBoundsFromNaturalSize() {
        globalData.screens = [Qt.rect(0, 0, 1920, 1080)]
        var d = createTemporaryObject(confirmComponent, tc)
        var natural = d.naturalSize
        compare(d.boundMinWidth, natural.width)
        compare(d.boundMaxWidth, 1920)
        d.minimumWidth = 450
        compare(d.boundMinWidth, 450)
        d.maximumWidth = 300
        compare(d.boundMaxWidth, 450, "a maximum below the minimum is raised to it")
        globalData.isZOLTMachine = true
        verify(!d.userResizableWidth, "no user resizing on the device's own display")
        d.resizableOnLocalDisplay = true
        verify(d.userResizableWidth)
    }

    function test_userResizeWithinNaturalSize() {
        globalData.screens = [Qt.rect(0, 0, 1920, 1080)]
        var d = showDialog(confirmComponent)
        d.x = 300; d.y = 200
        wait(20)
        var natural = d.naturalSize
        var left = findChild(d.resizeHandles, "leftEdge")
        // past the minimum: the natural width holds and the right edge stays
        globalData.mousePos = Qt.point(300, 250)
        mousePress(left, 2, 20)
        globalData.mousePos = Qt.point(420, 250)
        mouseMove(left, 3, 20)
        mouseRelease(left, 3, 20)
        compare(d.width, natural.width)
        compare(d.x, 300)
        // outwards it grows, and the new size becomes the design size
        globalData.mousePos = Qt.point(300, 250)
        mousePress(left, 2, 20)
        globalData.mousePos = Qt.point(250, 250)
        mouseMove(left, 3, 20)
        mouseRelease(left, 3, 20)
        compare(d.width, natural.width + 50)
        compare(d.x, 250)
        compare(d.designSize.width, natural.width + 50)
        // the top edge cannot lift the dialog above the screen's available area
        globalData.screens = [Qt.rect(0, 100, 1920, 980)]
        var top = findChild(d.resizeHandles, "topEdge")
        globalData.mousePos = Qt.point(350, 200)
        mousePress(top, 20, 2)
        globalData.mousePos = Qt.point(350, 20)
        mouseMove(top, 20, 3)
        mouseRelease(top, 20, 3)
        compare(d.y, 100)
    }

    function test_devicePixelRatioChangeRestoresDesignSize() {
        globalData.screens = [Qt.rect(0, 0, 1920, 1080)]
        var d = showDialog(confirmComponent)
        var design = d.designSize
        d.width = design.width + 200
        d.devicePixelRatioChanged(d.lastDevicePixelRatio + 0.005)
        compare(d.width, design.width + 200, "below 0.01 nothing happens")
        d.devicePixelRatioChanged(d.lastDevicePixelRatio + 0.5)
        compare(d.width, design.width)
        d.width = design.width + 100
        d.resizeHandles.resizing = true
        d.devicePixelRatioChanged(d.lastDevicePixelRatio + 0.5)
        compare(d.width, design.width + 100, "no jump while an edge is dragged")
        d.resizeHandles.resizing = false
    }

    SignalSpy { id: acceptSpy; signalName: "accept" }
    SignalSpy { id: rejectSpy; signalName: "reject" }
    SignalSpy { id: extraSpy; signalName: "extraBtnClicked" }

    function test_confirmDialogActions_data() {
        return [
            { tag: "ok button", action: "okButton", accepted: 1, rejected: 0, extra: 0, open: false },
            { tag: "cancel button", action: "cancelButton", accepted: 0, rejected: 1, extra: 0, open: false },
            { tag: "extra button", action: "extraButton", accepted: 0, rejected: 0, extra: 1, open: false },
            { tag: "return", key: Qt.Key_Return, accepted: 1, rejected: 0, extra: 0, open: false },
            { tag: "escape", key: Qt.Key_Escape, accepted: 0, rejected: 1, extra: 0, open: false },
            { tag: "ok kept open", action: "okButton", props: { closeOnAccept: false }, accepted: 1, rejected: 0, extra: 0, open: true },
            { tag: "ok disabled", key: Qt.Key_Return, props: { okBtnEnabled: false }, accepted: 0, rejected: 0, extra: 0, open: true }
        ]
    }
    function test_confirmDialogActions(d) {
        var handled = { ok: 0, cancel: 0 }
        var props = d.props || {}
        props.hasExtraBtn = true
        props.extraBtnText = "Later"
        props.acceptHandler = function () { handled.ok++ }
        props.rejectHandler = function () { handled.cancel++ }
        var dlg = showDialog(confirmComponent, props)
        acceptSpy.target = dlg; acceptSpy.clear()
        rejectSpy.target = dlg; rejectSpy.clear()
        extraSpy.target = dlg; extraSpy.clear()
        if (d.action)
            mouseClick(findChild(dlg.contentItem, d.action))
        else
            press(dlg, d.key)
        compare(acceptSpy.count, d.accepted)
        compare(handled.ok, d.accepted)
        compare(rejectSpy.count, d.rejected)
        compare(handled.cancel, d.rejected)
        compare(extraSpy.count, d.extra)
        compare(dlg.visible, d.open)
    }

    function test_confirmDialogSizes_data() {
        return [
            { tag: "plain", extra: false, minWidth: 400, buttonWidth: 100 },
            { tag: "with extra button", extra: true, minWidth: 520, buttonWidth: 120 }
        ]
    }
    function test_confirmDialogSizes(d) {
        var dlg = createTemporaryObject(confirmComponent, tc, { hasExtraBtn: d.extra, extraBtnText: "X" })
        compare(dlg.width, d.minWidth)
        compare(dlg.buttonWidth, d.buttonWidth)
        compare(findChild(dlg.contentItem, "okButton").text, "OK")
        compare(findChild(dlg.contentItem, "cancelButton").text, "Cancel")
        dlg.okBtnText = "A much longer confirmation label"
        verify(dlg.buttonWidth > d.buttonWidth, "label plus 48")
    }

    function test_messageDialogKeys_data() {
        return [
            { tag: "return", key: Qt.Key_Return, process: true, open: false },
            { tag: "enter", key: Qt.Key_Enter, process: true, open: false },
            { tag: "escape", key: Qt.Key_Escape, process: true, open: false },
            { tag: "owner closes", key: Qt.Key_Return, process: false, open: true }
        ]
    }
    function test_messageDialogKeys(d) {
        var m = showDialog(messageComponent, { bEnableCloseProcess: d.process })
        acceptSpy.target = m; acceptSpy.clear()
        press(m, d.key)
        compare(acceptSpy.count, 1)
        compare(m.visible, d.open)
        compare(findChild(m.contentItem, "closeButton").text, "Close")
        verify(m.height >= 200)
        compare(m.width, 520)
        verify(!m.userResizableHeight)
    }

    function test_messageLinksOpenThroughDataService() {
        var m = showDialog(messageComponent, { text: "See <a href=\"https://example.com/help\">help</a>" })
        findChild(m.contentItem, "messageText").linkActivated("https://example.com/help")
        compare(dataService.openedUrls, ["https://example.com/help"])
    }

    function test_infoDialog() {
        var i = showDialog(infoComponent)
        var n = 0
        i.acknowledged.connect(function () { n++ })
        press(i, Qt.Key_Escape)
        compare(n, 1)
        verify(!i.visible)
        verify(i.width >= 400)
    }

    function test_multiConfirmDialog_data() {
        return [
            { tag: "yes", action: "acceptButton", accepted: 1, rejected: 0 },
            { tag: "no", action: "rejectButton", accepted: 0, rejected: 1 },
            { tag: "cancel", action: "cancelButton", accepted: 0, rejected: 0 },
            { tag: "enter", key: Qt.Key_Enter, accepted: 1, rejected: 0 },
            { tag: "escape", key: Qt.Key_Escape, accepted: 0, rejected: 0 }
        ]
    }
    function test_multiConfirmDialog(d) {
        var dlg = showDialog(multiConfirmComponent)
        acceptSpy.target = dlg; acceptSpy.clear()
        rejectSpy.target = dlg; rejectSpy.clear()
        if (d.action)
            mouseClick(findChild(dlg.contentItem, d.action))
        else
            press(dlg, d.key)
        compare(acceptSpy.count, d.accepted)
        compare(rejectSpy.count, d.rejected)
        verify(!dlg.visible)
    }

    function test_multiConfirmMessageDialog() {
        var dlg = showDialog(multiMessageComponent)
        acceptSpy.target = dlg; acceptSpy.clear()
        rejectSpy.target = dlg; rejectSpy.clear()
        verify(findChild(dlg.contentItem, "downloadButton").visible)
        verify(!findChild(dlg.contentItem, "cancelButton").visible)
        press(dlg, Qt.Key_Return)
        compare(acceptSpy.count, 1)
        verify(dlg.visible, "Close leaves closing to the owner")
        press(dlg, Qt.Key_Escape)
        compare(rejectSpy.count, 1)
        verify(!dlg.visible)
        globalData.isZOLTMachine = true
        verify(!findChild(dlg.contentItem, "downloadButton").visible, "no download on the device's own display")
        compare(dlg.notShowNextTimeCheckBox.text, "Do not show this message again.")
    }

    function test_renameDialogValidation() {
        var r = createTemporaryObject(renameComponent, tc, {
            validateInput: function (t) { return t === "taken" ? "The name already exists." : "" } })
        acceptSpy.target = r; acceptSpy.clear()
        showAgain(r)
        compare(r.title, "Input")
        compare(r.height, 270)
        var ok = findChild(r.contentItem, "okButton")
        r.targetName = "   "
        verify(!ok.enabled, "blank after trimming")
        r.targetName = "taken"
        mouseClick(ok)
        verify(r.visible, "stays open")
        compare(r.warningText, "The name already exists.")
        verify(findChild(r.contentItem, "warningText").visible)
        var field = findChild(r.contentItem, "nameField")
        field.forceInputFocus()
        press(r, Qt.Key_X)
        compare(r.warningText, "", "typing clears the warning")
        r.targetName = "free"
        press(r, Qt.Key_Return)
        compare(acceptSpy.count, 1)
        verify(!r.visible)
        r.hasDescription = false
        compare(r.height, 205)
    }

    function test_renameDialogReopenClearsWarningAndFocuses() {
        var r = createTemporaryObject(renameComponent, tc, { validateInput: function (t) { return "no" } })
        showAgain(r)
        r.targetName = "x"
        r.tryAccept()
        compare(r.warningText, "no")
        closeDialog(r)
        showAgain(r)
        compare(r.warningText, "")
        tryVerify(function () { return findChild(r.contentItem, "nameField").getActiveFocus() })
        press(r, Qt.Key_Escape)
        verify(!r.visible)
    }

    function test_finalConfirmCountsDown() {
        var f = createTemporaryObject(finalComponent, tc)
        acceptSpy.target = f; acceptSpy.clear()
        showAgain(f)
        var cancel = findChild(f.contentItem, "cancelButton")
        compare(cancel.text, "Made a Mistake? Cancel in 00:15")
        // Every text shown, so that ticks passing between two looks on a
        // loaded machine are still seen.
        var shown = []
        var record = function () { shown.push(cancel.text) }
        cancel.textChanged.connect(record)
        tryCompare(acceptSpy, "count", 1, 5000)
        cancel.textChanged.disconnect(record)
        compare(shown.slice(0, 3), ["Made a Mistake? Cancel in 00:14", "Made a Mistake? Cancel in 00:13",
                                    "Made a Mistake? Cancel in 00:12"], "a second at a time")
        verify(!f.visible, "accepted by itself at 0")
        tryCompare(f, "dialogShown", false)
        showAgain(f)
        compare(cancel.text, "Made a Mistake? Cancel in 00:15", "restarts from 15 at each showing")
        rejectSpy.target = f; rejectSpy.clear()
        mouseClick(cancel)
        compare(rejectSpy.count, 1)
        wait(200)
        compare(acceptSpy.count, 1, "the count stopped")
    }

    function test_elapsedTimeDialog() {
        var e = createTemporaryObject(elapsedComponent, tc)
        showAgain(e)
        compare(e.title, "Get logs")
        compare(e.width, 600)
        compare(e.height, 220)
        tryVerify(function () { return e.elapsedSecs >= 2 }, 2000)
        e.elapsedSecs = 3723
        compare(e.elapsedText, "Elapsed time: 01 Hour(s) 02 Minute(s) 03 Second(s)")
        globalData.logoutCloseCheckNotify()
        verify(!e.visible)
        tryCompare(e, "elapsedSecs", 0)
    }
}
