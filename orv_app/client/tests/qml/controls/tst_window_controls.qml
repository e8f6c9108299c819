import QtQuick
import QtQuick.Window
import QtTest
import "qrc:/component"

// Dragging by the title bar, the edge handles of frameless windows, the edge
// resizing of in-window items and the modal popup shell.
TestCase {
    id: tc
    name: "WindowControls"
    when: windowShown
    width: 800
    height: 600

    Item { id: stage; width: tc.width; height: tc.height }

    function init() {
        globalData.reset(); setting.reset()
        stage.parent = tc.parent
    }

    Component {
        id: panelComponent
        Rectangle {
            id: panel
            x: 100; y: 100; width: 200; height: 150
            property alias bar: titleBar
            WindowTitleBar { id: titleBar; width: parent.width; height: 40; title: "Panel"; dragTarget: panel }
        }
    }

    function test_titleBarDragFollowsWithLag() {
        var p = createTemporaryObject(panelComponent, stage)
        mousePress(p.bar, 50, 20)
        mouseMove(p.bar, 70, 30)
        // half of the offset (20, 10)
        compare(p.x, 110)
        compare(p.y, 105)
        // the bar moved with the panel: the press point is now at (60, 25)
        mouseMove(p.bar, 60, 25)
        compare(p.x, 115)
        compare(p.y, 107.5)
        mouseRelease(p.bar, 60, 25)
    }

    function test_titleBarDragStaysInWindow() {
        var p = createTemporaryObject(panelComponent, stage)
        mousePress(p.bar, 50, 20)
        for (var i = 0; i < 20; ++i)
            mouseMove(p.bar, 50 + 300, 20 + 300)
        mouseRelease(p.bar, 350, 320)
        compare(p.x, 800 - 200)
        compare(p.y, 600 - 150)
        mousePress(p.bar, 50, 20)
        for (i = 0; i < 20; ++i)
            mouseMove(p.bar, 50 - 900, 20 - 900)
        mouseRelease(p.bar, 0, 0)
        compare(p.x, 0)
        compare(p.y, 0)
    }

    function test_titleBarButtons() {
        var p = createTemporaryObject(panelComponent, stage)
        p.bar.showMaxBtn = true
        p.bar.sendMaximizeSignal = true
        var closes = 0, maximizes = 0
        p.bar.close.connect(function () { closes++ })
        p.bar.maximize.connect(function () { maximizes++ })
        var closeBtn = findChild(p.bar, "closeButton")
        compare(closeBtn.tooltip, "Close")
        mouseClick(closeBtn)
        compare(closes, 1)
        var maxBtn = findChild(p.bar, "maximizeButton")
        compare(maxBtn.tooltip, "Maximize")
        mouseClick(maxBtn, 14, 14, Qt.LeftButton, Qt.NoModifier, 300)
        compare(maximizes, 1)
        compare(p.bar.isWindowMaximized, false, "the owner maximises on the signal")
    }

    Component {
        id: frameless
        Window {
            flags: Qt.FramelessWindowHint
            x: 500; y: 300; width: 400; height: 300
            property alias handles: h
            WindowResizeHandles { id: h; target: parent.Window.window; minWidth: 300; minHeight: 200; maxWidth: 700; maxHeight: 500 }
        }
    }

    function dragHandle(win, name, from, to) {
        var handle = findChild(win.handles, name)
        verify(handle, name)
        globalData.mousePos = from
        mousePress(handle, 1, 1)
        globalData.mousePos = to
        mouseMove(handle, 2, 2)
        mouseRelease(handle, 2, 2)
    }

    function test_resizeHandles_data() {
        return [
            { tag: "right edge grows", handle: "rightEdge", dx: 50, dy: 0, rect: Qt.rect(500, 300, 450, 300) },
            { tag: "left edge keeps the right edge", handle: "leftEdge", dx: -60, dy: 0, rect: Qt.rect(440, 300, 460, 300) },
            { tag: "left edge past the minimum", handle: "leftEdge", dx: 250, dy: 0, rect: Qt.rect(600, 300, 300, 300) },
            { tag: "right edge past the maximum", handle: "rightEdge", dx: 900, dy: 0, rect: Qt.rect(500, 300, 700, 300) },
            { tag: "bottom edge", handle: "bottomEdge", dx: 0, dy: 40, rect: Qt.rect(500, 300, 400, 340) },
            { tag: "top edge below the screen top", handle: "topEdge", dx: 0, dy: -150, rect: Qt.rect(500, 150, 400, 450) },
            { tag: "top edge stops at the available top", handle: "topEdge", dx: 0, dy: -290, rect: Qt.rect(500, 40, 400, 560) },
            { tag: "corner resizes both", handle: "bottomRightCorner", dx: 30, dy: 20, rect: Qt.rect(500, 300, 430, 320) }
        ]
    }
    function test_resizeHandles(d) {
        globalData.screens = [Qt.rect(0, 40, 1920, 1040)]
        var win = createTemporaryObject(frameless, tc)
        win.handles.maxHeight = 1000
        win.show()
        waitForRendering(win.contentItem)
        var start = Qt.point(700, 450)
        dragHandle(win, d.handle, start, Qt.point(start.x + d.dx, start.y + d.dy))
        compare(Qt.rect(win.x, win.y, win.width, win.height), d.rect)
        verify(globalData.geometryCalls.length > 0, "geometry set through globalData")
    }

    function test_resizeDisabledAxisAndMaximized() {
        var win = createTemporaryObject(frameless, tc)
        win.handles.resizableWidth = false
        win.show()
        waitForRendering(win.contentItem)
        verify(!findChild(win.handles, "rightEdge").enabled)
        verify(findChild(win.handles, "bottomEdge").enabled)
        win.showMaximized()
        tryCompare(win.handles, "visible", false)
    }

    function test_crossingScreensRestartsGesture() {
        globalData.screens = [Qt.rect(0, 0, 1000, 1000), Qt.rect(1000, 0, 1000, 1000)]
        var win = createTemporaryObject(frameless, tc)
        win.show()
        waitForRendering(win.contentItem)
        var handle = findChild(win.handles, "rightEdge")
        globalData.mousePos = Qt.point(900, 450)
        mousePress(handle, 1, 1)
        globalData.mousePos = Qt.point(950, 450)
        mouseMove(handle, 2, 2)
        compare(win.width, 450)
        // The jump to the other screen is not applied ...
        globalData.mousePos = Qt.point(1300, 450)
        mouseMove(handle, 3, 3)
        compare(win.width, 450)
        // ... the gesture goes on from there.
        globalData.mousePos = Qt.point(1320, 450)
        mouseMove(handle, 4, 4)
        compare(win.width, 470)
        mouseRelease(handle, 4, 4)
    }

    Component {
        id: modalComponent
        BaseModalPopup { popupWidth: 300; popupHeight: 200; popupTitle: "Settings"; hasBackButton: true; hasOverlay: true }
    }
    SignalSpy { id: closeReqSpy; signalName: "closeRequested" }
    SignalSpy { id: backReqSpy; signalName: "backRequested" }

    function test_modalPopupCentredAndBounded() {
        var p = createTemporaryObject(modalComponent, stage)
        compare(p.visible, false)
        p.visible = true
        compare(p.width, 300)
        compare(p.x, (800 - 300) / 2)
        compare(p.y, (600 - 200) / 2)
        // a design size above the window leaves 20 px on each side
        p.popupWidth = 900
        compare(p.width, 760)
        p.popupWidth = 300
        closeReqSpy.target = p; closeReqSpy.clear()
        backReqSpy.target = p; backReqSpy.clear()
        mouseClick(findChild(p, "closeButton"))
        mouseClick(findChild(p, "backButton"))
        compare(closeReqSpy.count, 1)
        compare(backReqSpy.count, 1)
        p.startLoading()
        verify(findChild(p, "loadingOverlay").visible)
        p.finishLoading()
        verify(!findChild(p, "loadingOverlay").visible)
    }

    function test_modalPopupRemembersUserSize() {
        var p = createTemporaryObject(modalComponent, stage)
        p.visible = true
        var edge = findChild(p, "rightEdge")
        mousePress(edge, 2, 50)
        mouseMove(edge, 102, 50)
        mouseRelease(edge, 102, 50)
        compare(p.width, 400)
        compare(p.userWidth, 400)
        compare(p.extraWidth, 100)
        // shrinking below the design size is refused
        mousePress(edge, 2, 50)
        mouseMove(edge, -300, 50)
        mouseRelease(edge, -300, 50)
        compare(p.width, 300)
        p.visible = false
        p.visible = true
        compare(p.width, 300)
    }

    function test_modalPopupOnLocalDisplayFollowsDesignSize() {
        globalData.isZOLTMachine = true
        var p = createTemporaryObject(modalComponent, stage)
        verify(!p.resizableWidth)
        verify(!p.resizableHeight)
        p.userWidth = 500
        compare(p.width, 300)
    }

    Component {
        id: keepInComponent
        Rectangle {
            x: 700; y: 500; width: 300; height: 200
            property alias area: ra
            ResizeArea { id: ra; keepInWindow: true; minWidth: 100; maxWidth: 250; minHeight: 50; maxHeight: 400 }
        }
    }

    function test_resizeAreaKeepsTargetInWindow() {
        var r = createTemporaryObject(keepInComponent, stage)
        r.area.fitTarget()
        compare(r.width, 250, "shrunk to the maximum")
        compare(r.x, 800 - 250)
        compare(r.y, 600 - 200)
        r.x = 900
        tryCompare(r, "x", 550)
    }

    function test_resizeAreaNoUsableMaximum() {
        var r = createTemporaryObject(keepInComponent, stage)
        r.area.maxWidth = 0
        r.area.fitTarget()
        compare(r.x, 700, "nothing changes without a usable maximum")
        compare(r.width, 300)
    }
}
