import QtQuick
import QtTest
import "qrc:/dialog/eventrule"

// The name-list cell: repeats and blanks dropped, as many names as fit with
// a "+N" link, the hover tooltip of all names after 400 ms, the popup list
// of the link, and markup shown as typed.
TestCase {
    id: tc
    name: "CameraListCell"
    when: windowShown
    width: 600
    height: 300

    Item { id: stage; width: tc.width; height: tc.height }
    function init() { stage.parent = tc.parent }
    Component { id: cellComponent; EventRuleCameraListCell { y: 100; height: 24 } }

    function child(item, name) {
        var stack = [item]
        while (stack.length) {
            var o = stack.pop()
            if (o.objectName === name)
                return o
            for (var i = 0; i < o.children.length; ++i)
                stack.push(o.children[i])
        }
        return null
    }

    function test_allFit() {
        var c = createTemporaryObject(cellComponent, stage, { width: 500, names: ["Lobby", " Gate ", "Lobby", ""] })
        compare(c.distinct, ["Lobby", "Gate"])
        compare(c.shownCount, 2)
        compare(child(c, "cellShownText").text, "Lobby, Gate")
        verify(!child(c, "cellMoreLink").visible)
    }

    function test_fiveNamesInANarrowCell() {
        var names = ["Entrance North", "Entrance South", "Parking Level 1", "Parking Level 2", "Roof"]
        var c = createTemporaryObject(cellComponent, stage, { width: 200, names: names })
        verify(c.shownCount >= 1 && c.shownCount < 5, "shown " + c.shownCount)
        var more = child(c, "cellMoreLink")
        verify(more.visible)
        compare(more.text, "+" + (5 - c.shownCount))
        compare(child(c, "cellShownText").text.indexOf(names[0]), 0)
        mouseMove(c, 5, 12)
        wait(150)
        verify(!c.tooltipShown, "not before 400 ms")
        tryVerify(function () { return c.tooltipShown }, 2000)
        compare(child(c, "cellTooltipText") ? child(c, "cellTooltipText").text : c.allText, names.join(", "))
        compare(c.allText, names.join(", "))
        mouseMove(stage, 590, 290)
        tryVerify(function () { return !c.tooltipShown })
        mouseClick(more)
        tryVerify(function () { return c.listShown })
        keyClick(Qt.Key_Escape)
        tryVerify(function () { return !c.listShown })
    }

    function test_capLimitsTheNames() {
        var c = createTemporaryObject(cellComponent, stage, { width: 120, maxShow: 1, names: ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"] })
        compare(c.shownCount, 1)
        compare(child(c, "cellMoreLink").text, "+13")
    }

    function test_markupIsPlainText() {
        var c = createTemporaryObject(cellComponent, stage, { width: 400, names: ["<b>Bold</b>"] })
        var t = child(c, "cellShownText")
        compare(t.textFormat, Text.PlainText)
        compare(t.text, "<b>Bold</b>")
    }
}
