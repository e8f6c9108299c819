import QtQuick
import QtTest
import "qrc:/dialog/eventrule"

// The stepper and the stepped slider of the trigger timing dialogs: the
// buttons' clamping and stepping, typed entries that commit or do not,
// positions between marks, snapping on release and on keys, and a drag that
// outside changes do not disturb.
TestCase {
    id: tc
    name: "TimingControls"
    when: windowShown
    width: 480
    height: 200

    Item { id: stage; width: tc.width; height: tc.height }
    function init() { stage.parent = tc.parent }

    Component { id: stepperComponent; EventRuleStepperControl { } }
    Component { id: sliderComponent; EventRuleSensitivitySlider { width: 440 } }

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

    function test_stepperButtons_data() {
        return [
            { tag: "plus at 300 keeps 300", start: 300, button: "stepperPlus", steps: [], expected: 300 },
            { tag: "minus at 1 keeps 1", start: 1, button: "stepperMinus", steps: [], expected: 1 },
            { tag: "plus from 1 gives 11", start: 1, button: "stepperPlus", steps: [], expected: 11 },
            { tag: "minus from 5 clamps to 1", start: 5, button: "stepperMinus", steps: [], expected: 1 },
            { tag: "plus from 295 clamps to 300", start: 295, button: "stepperPlus", steps: [], expected: 300 },
            { tag: "steps: minus to the largest below", start: 25, button: "stepperMinus", steps: [1, 10, 20, 30], expected: 20 },
            { tag: "steps: minus with none below", start: 1, button: "stepperMinus", steps: [1, 10, 20, 30], expected: 1 },
            { tag: "steps: plus to the smallest above", start: 25, button: "stepperPlus", steps: [1, 10, 20, 30], expected: 30 },
            { tag: "steps: plus with none above", start: 30, button: "stepperPlus", steps: [1, 10, 20, 30], expected: 30 },
            { tag: "one step is no steps list", start: 20, button: "stepperPlus", steps: [5], expected: 30 },
        ]
    }
    function test_stepperButtons(data) {
        var s = createTemporaryObject(stepperComponent, stage, { value: data.start, steps: data.steps })
        var b = child(s, data.button)
        verify(b)
        mouseClick(b)
        compare(s.value, data.expected)
        compare(child(s, "stepperField").text, String(data.expected))
    }

    function test_typedEntries_data() {
        return [
            { tag: "a number in range commits on Enter", typed: "45", key: Qt.Key_Return, expected: 45, shown: "45" },
            { tag: "301 cannot be typed", typed: "301", key: Qt.Key_Return, expected: 30, shown: "30" },
            { tag: "0 does not commit", typed: "0", key: Qt.Key_Return, expected: 10, shown: "10" },
            { tag: "empty does not commit", typed: "", key: Qt.Key_Return, expected: 10, shown: "10" },
            { tag: "focus loss commits", typed: "77", key: Qt.Key_Tab, expected: 77, shown: "77" },
            { tag: "steps: snapped to the nearest", typed: "14", key: Qt.Key_Return, steps: [1, 10, 20], expected: 10, shown: "10" },
            { tag: "steps: a tie takes the earlier", typed: "15", key: Qt.Key_Return, steps: [1, 10, 20], expected: 10, shown: "10" },
        ]
    }
    function test_typedEntries(data) {
        var s = createTemporaryObject(stepperComponent, stage, { value: 10, steps: data.steps ? data.steps : [] })
        var f = child(s, "stepperField")
        f.forceActiveFocus()
        f.selectAll()
        keyClick(Qt.Key_Delete)
        for (var i = 0; i < data.typed.length; ++i)
            keyClick(data.typed[i])
        if (data.key === Qt.Key_Tab)
            f.focus = false
        else
            keyClick(data.key)
        f.focus = false
        compare(s.value, data.expected)
        compare(f.text, data.shown)
    }

    function test_fieldKeepsTypingAgainstOutsideChanges() {
        var s = createTemporaryObject(stepperComponent, stage, { value: 10 })
        var f = child(s, "stepperField")
        f.forceActiveFocus()
        f.selectAll()
        keyClick("4")
        s.value = 200
        compare(f.text, "4", "the field's text while it has focus")
        f.focus = false
        compare(s.value, 4)
    }

    function test_sliderPositions_data() {
        return [
            { tag: "below the first mark", value: 0, position: 0 },
            { tag: "on a mark", value: 30, position: 3 },
            { tag: "11 between 10 and 20", value: 11, position: 1.1 },
            { tag: "between 120 and 200", value: 160, position: 6.5 },
            { tag: "the last mark", value: 300, position: 8 },
            { tag: "above the last mark", value: 999, position: 8 },
        ]
    }
    function test_sliderPositions(data) {
        var s = createTemporaryObject(sliderComponent, stage, { value: data.value })
        fuzzyCompare(child(s, "sliderControl").value, data.position, 1e-9)
        compare(s.positionOf(data.value), child(s, "sliderControl").value)
    }

    function test_marksAreLabelledInSeconds() {
        var s = createTemporaryObject(sliderComponent, stage)
        var labels = []
        for (var i = 0; i < 9; ++i)
            labels.push(child(s, "sliderMark" + i).text)
        compare(labels, ["1s", "10s", "20s", "30s", "60s", "100s", "120s", "200s", "300s"])
        s.tickLabels = ["a", "b"]
        compare(child(s, "sliderMark0").text, "1s", "labels only with one per mark")
    }

    function test_dragToTheFourthMarkGivesThirty() {
        var s = createTemporaryObject(sliderComponent, stage, { value: 10 })
        var c = child(s, "sliderControl")
        var y = c.height / 2
        var fromX = s.markX(1), toX = s.markX(3.2)
        mousePress(c, fromX, y)
        for (var i = 1; i <= 5; ++i)
            mouseMove(c, fromX + (toX - fromX) * i / 5, y)
        var pressed = c.pressed
        s.value = 300
        var during = c.value
        mouseRelease(c, toX, y)
        verify(pressed, "the handle was dragged")
        verify(during > 2.5 && during < 4, "an outside change does not move a dragged handle: " + during)
        compare(c.value, 3)
        compare(s.value, 30)
    }

    function test_keysSnapToTheNextMark() {
        var s = createTemporaryObject(sliderComponent, stage, { value: 11 })
        var c = child(s, "sliderControl")
        c.forceActiveFocus()
        keyClick(Qt.Key_Right)
        compare(s.value, 20)
        compare(c.value, 2)
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Left)
        compare(s.value, 1)
        keyClick(Qt.Key_Left)
        compare(s.value, 1)
    }
}
