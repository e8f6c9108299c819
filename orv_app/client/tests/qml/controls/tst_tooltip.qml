import QtQuick
import QtTest
import "qrc:/component"

// Tooltip timing and placement, including the rule that a window opening under
// a resting cursor shows no tooltip.
TestCase {
    id: tc
    name: "Tooltip"
    when: windowShown
    width: 800
    height: 600

    Item { id: stage; width: tc.width; height: tc.height }

    Component {
        id: areaComponent
        TooltipArea { width: 100; height: 40; tooltip: "Snapshot"; delay: 200 }
    }

    function init() {
        globalData.reset(); setting.reset()
        stage.parent = tc.parent
        mouseMove(stage, 790, 590)
    }

    function makeArea(x, y, props) {
        var a = createTemporaryObject(areaComponent, stage, props || {})
        a.x = x
        a.y = y
        return a
    }

    function test_madeOnFirstHover() {
        var a = makeArea(100, 200)
        compare(a.tooltipItem, null, "no tooltip object before a hover")
        wait(250)
        mouseMove(a, 50, 20)
        verify(a.tooltipItem)
    }

    function test_showsAfterDelayWhileMouseStays() {
        var a = makeArea(100, 200)
        wait(250)
        mouseMove(a, 50, 20)
        // made under the resting mouse: the next real move starts the delay
        mouseMove(a, 51, 20)
        var tip = a.tooltipItem
        verify(tip)
        wait(100)
        verify(!tip.visible, "not before the delay")
        tryCompare(tip, "visible", true, 1000)
        // just above the area's top-right corner
        compare(tip.x, 200)
        compare(tip.y, 200 - tip.height - 2)
        mouseMove(stage, 700, 500)
        verify(!tip.visible, "leaving hides it")
    }

    function test_leavingBeforeDelayShowsNothing() {
        var a = makeArea(100, 200)
        wait(250)
        mouseMove(a, 50, 20)
        mouseMove(a, 51, 20)
        wait(50)
        mouseMove(stage, 700, 500)
        wait(300)
        verify(!a.tooltipItem.visible)
    }

    function test_placementAtWindowEdges_data() {
        return [
            { tag: "right edge", x: 700, y: 200, below: false },
            { tag: "top edge", x: 100, y: 0, below: true }
        ]
    }
    function test_placementAtWindowEdges(d) {
        var a = makeArea(d.x, d.y, { tooltip: "A rather long tooltip text near the edge" })
        a.ensureTooltip().showImmediate()
        var tip = a.tooltipItem
        verify(tip.visible)
        verify(tip.x + tip.width <= 800 - 10, "kept 10 px inside the window")
        if (d.below)
            compare(tip.y, d.y + a.height + 2)
        else
            compare(tip.y, d.y - tip.height - 2)
        tip.close()
    }

    function test_noTooltipUnderRestingCursor() {
        // The cursor rests where the area appears, as when a dialog opens
        // under a still mouse.
        mouseMove(stage, 150, 220)
        var a = makeArea(100, 200)
        a.ensureTooltip()
        wait(20)
        mouseMove(stage, 150, 220)
        wait(400)
        verify(!a.tooltipItem.visible, "no tooltip without a real move")
        mouseMove(stage, 160, 222)
        tryCompare(a.tooltipItem, "visible", true, 1000)
    }

    function test_clickToggles() {
        var a = makeArea(100, 200, { acceptedButtons: Qt.LeftButton })
        a.ensureTooltip()
        wait(250)
        mouseClick(a, 10, 10)
        verify(a.tooltipItem.visible)
        mouseClick(a, 10, 10)
        verify(!a.tooltipItem.visible)
    }

    function test_emptyTextHides() {
        var a = makeArea(100, 200)
        a.ensureTooltip().showImmediate()
        verify(a.tooltipItem.visible)
        var tip = a.tooltipItem
        tip.tooltip = ""
        verify(!tip.visible)
        tip.showImmediate()
        verify(!tip.visible, "an empty text never shows")
    }

    function test_fontStep() {
        setting.fontOffset = 2
        var a = makeArea(100, 200)
        compare(a.ensureTooltip().children[1].font.pixelSize, 14)
    }
}
