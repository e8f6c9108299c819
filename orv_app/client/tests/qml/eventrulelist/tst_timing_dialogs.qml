import QtQuick
import QtTest
import "qrc:/dialog/eventrule"

// The two trigger timing dialogs: openings start from the inputs, the two
// controls and the sentence follow each other, Apply gives the edited values
// once, every other way out gives nothing and leaves the inputs alone.
TestCase {
    id: tc
    name: "TimingDialogs"
    when: windowShown
    width: 100
    height: 100

    Component { id: allEventsComponent; EventRuleTriggerAllEventsDialog { } }
    Component { id: settingsComponent; EventRuleTriggerSettingsDialog { } }
    SignalSpy { id: appliedSpy; signalName: "applied" }

    function child(item, name) {
        var stack = [item]
        while (stack.length) {
            var o = stack.pop()
            if (o.objectName === name)
                return o
            var kids = o.children !== undefined ? o.children : []
            for (var i = 0; i < kids.length; ++i)
                stack.push(kids[i])
            if (o.contentItem !== undefined && o.contentItem !== null && o.contentItem !== o)
                stack.push(o.contentItem)
        }
        return null
    }
    function section(dlg, name) { return child(dlg.contentItem, name) }

    function test_allEventsApplyGivesTheEditedValue() {
        var dlg = createTemporaryObject(allEventsComponent, tc, { simultaneousTime: 60 })
        appliedSpy.clear()
        appliedSpy.target = dlg
        dlg.open()
        tryCompare(dlg, "dialogShown", true)
        var t = section(dlg, "allEventsTiming")
        compare(t.stepper.value, 60)
        compare(t.slider.value, 60)
        mouseClick(child(t.stepper, "stepperPlus"))
        compare(dlg._editValue, 70)
        compare(t.slider.value, 70, "the slider follows the stepper")
        compare(child(t, "timingSentence").text, "Actions are triggered if all events occur within the 70 seconds.")
        mouseClick(child(dlg.contentItem, "applyButton"))
        compare(appliedSpy.count, 1)
        compare(appliedSpy.signalArguments[0][0], 70)
        verify(!dlg.visible)
        compare(dlg.simultaneousTime, 60, "the input is the host's to change")
    }

    function test_allEventsBackClosesWithoutApplying() {
        var dlg = createTemporaryObject(allEventsComponent, tc, { simultaneousTime: 60 })
        appliedSpy.clear()
        appliedSpy.target = dlg
        dlg.open()
        tryCompare(dlg, "dialogShown", true)
        mouseClick(child(section(dlg, "allEventsTiming").stepper, "stepperPlus"))
        var back = child(dlg.contentItem, "headerBackButton")
        verify(back.visible, "the header offers Back")
        mouseClick(back)
        tryVerify(function () { return !dlg.visible })
        compare(appliedSpy.count, 0)
        compare(dlg.simultaneousTime, 60)
    }

    function test_waysOutWithoutApplying_data() {
        return [{ tag: "Cancel", how: "cancelButton" }, { tag: "Close", how: "headerCloseButton" },
                { tag: "Back", how: "headerBackButton" }, { tag: "Escape", how: "escape" }]
    }
    function test_waysOutWithoutApplying(data) {
        var dlg = createTemporaryObject(settingsComponent, tc, { maskedTime: 20, actionTime: 100 })
        appliedSpy.clear()
        appliedSpy.target = dlg
        dlg.open()
        tryCompare(dlg, "dialogShown", true)
        var m = section(dlg, "maskedTiming")
        mouseClick(child(m.stepper, "stepperMinus"))
        compare(dlg._editMasked, 10)
        if (data.how === "escape")
            windowKeys.click(dlg, Qt.Key_Escape)
        else
            mouseClick(child(dlg.contentItem, data.how))
        tryVerify(function () { return !dlg.visible })
        compare(appliedSpy.count, 0)
        compare(dlg.maskedTime, 20)
        // Reopening shows the inputs again, on the first page.
        dlg._page = 1
        dlg.open()
        tryCompare(dlg, "dialogShown", true)
        compare(m.stepper.value, 20)
        compare(m.slider.value, 20)
        compare(dlg._page, 0)
        dlg.close()
    }

    function test_settingsSliderDrivesStepperAndSentence() {
        var dlg = createTemporaryObject(settingsComponent, tc, { maskedTime: 10, actionTime: 10 })
        appliedSpy.clear()
        appliedSpy.target = dlg
        dlg.open()
        tryCompare(dlg, "dialogShown", true)
        var a = section(dlg, "actionTiming")
        var c = child(a.slider, "sliderControl")
        dlg.requestActivate()
        c.forceActiveFocus()
        windowKeys.click(dlg, Qt.Key_Right)
        windowKeys.click(dlg, Qt.Key_Right)
        compare(dlg._editAction, 30)
        compare(a.stepper.value, 30)
        compare(child(a, "timingSentence").text, "Actions will last for 30 seconds after point events.")
        compare(child(section(dlg, "maskedTiming"), "timingSentence").text,
                "Consecutive events will only trigger actions once within 10 seconds.")
        mouseClick(child(dlg.contentItem, "applyButton"))
        compare(appliedSpy.count, 1)
        compare([appliedSpy.signalArguments[0][0], appliedSpy.signalArguments[0][1]], [10, 30])
    }

    function test_illustrationPagesFlip() {
        var dlg = createTemporaryObject(settingsComponent, tc)
        dlg.open()
        tryCompare(dlg, "dialogShown", true)
        var one = child(dlg.contentItem, "illustrationPage1"), two = child(dlg.contentItem, "illustrationPage2")
        verify(one.visible && !two.visible)
        mouseClick(child(dlg.contentItem, "nextPage"))
        verify(!one.visible && two.visible)
        mouseClick(child(dlg.contentItem, "nextPage"))
        verify(one.visible)
        mouseClick(child(dlg.contentItem, "previousPage"))
        verify(two.visible)
        mouseClick(child(dlg.contentItem, "pageDot0"))
        verify(one.visible)
        dlg.close()
    }
}
