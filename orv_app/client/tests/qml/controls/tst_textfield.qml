import QtQuick
import QtQuick.Window
import QtTest
import "qrc:/component"

// Text rules of the single-line field: cleaning, accept once per pass, hint,
// clear button, masking.
TestCase {
    id: tc
    name: "PanelTextField"
    when: windowShown
    width: 400
    height: 200

    // TestCase itself is invisible; controls under test live on this stage.
    Item { id: stage; width: tc.width; height: tc.height }

    Component { id: fieldComponent; PanelTextField { width: 200; height: 32 } }
    Component { id: modelHolder; QtObject { property string value: "abc" } }
    SignalSpy { id: acceptedSpy; signalName: "accepted" }
    SignalSpy { id: clearedSpy; signalName: "cleared" }

    function init() {
        globalData.reset(); setting.reset()
        stage.parent = tc.parent
    }

    function makeField(props) {
        var f = createTemporaryObject(fieldComponent, stage, props || {})
        verify(f)
        return f
    }

    function test_cleaning_data() {
        return [
            { tag: "line break keeps first line", props: {}, input: "first\nsecond", out: "first" },
            { tag: "carriage return", props: {}, input: "a\r\nb", out: "a" },
            { tag: "skip pattern", props: { skipPattern: /[<>]/ }, input: "a<b>c", out: "abc" },
            { tag: "skip pattern without global flag still removes all", props: { skipPattern: /\s/ }, input: "a b c", out: "abc" },
            { tag: "refused by validator", props: { validator: intValidator }, input: "12x", out: "" },
            { tag: "unfinished but possible input stays", props: { validator: rangeValidator }, input: "1", out: "1" },
            { tag: "clean text untouched", props: { skipPattern: /[<>]/ }, input: "plain", out: "plain" }
        ]
    }
    IntValidator { id: intValidator; bottom: 0; top: 1000 }
    IntValidator { id: rangeValidator; bottom: 10; top: 99 }

    function test_cleaning(d) {
        var f = makeField(d.props)
        f.text = d.input
        compare(f.text, d.out)
    }

    function test_typedSkipCharactersNeverAppear() {
        var f = makeField({ skipPattern: /[#%]/ })
        f.forceInputFocus()
        keyClick(Qt.Key_A); keyClick(Qt.Key_NumberSign); keyClick(Qt.Key_B); keyClick(Qt.Key_Percent)
        compare(f.text, "ab")
    }

    function test_cleanBindingSurvives() {
        var holder = createTemporaryObject(modelHolder, tc)
        var f = makeField({ skipPattern: /[<>]/ })
        f.text = Qt.binding(function () { return holder.value })
        holder.value = "clean"
        compare(f.text, "clean")
        holder.value = "still bound"
        compare(f.text, "still bound")
    }

    function test_returnAcceptsOncePerPass() {
        var f = makeField()
        acceptedSpy.target = f
        acceptedSpy.clear()
        f.forceInputFocus()
        f.text = "x"
        // Two Returns handled in one pass of the event loop (key clicks of the
        // test library each run a pass of their own).
        f.handleReturn({ accepted: true })
        f.handleReturn({ accepted: true })
        compare(acceptedSpy.count, 1)
        wait(0)
        keyClick(Qt.Key_Return)
        compare(acceptedSpy.count, 2)
        keyClick(Qt.Key_Enter)
        compare(acceptedSpy.count, 3)
    }

    function test_returnNeedsAcceptableInput() {
        var f = makeField({ validator: rangeValidator })
        acceptedSpy.target = f
        acceptedSpy.clear()
        f.forceInputFocus()
        f.text = "1"
        keyClick(Qt.Key_Return)
        compare(acceptedSpy.count, 0)
        wait(0)
        f.text = "15"
        keyClick(Qt.Key_Return)
        compare(acceptedSpy.count, 1)
    }

    function test_hintAndClearButton() {
        var f = makeField({ hintText: "Search", hasClearBtn: true })
        verify(f.hintVisible)
        verify(!f.clearBtnVisible)
        f.text = "abc"
        verify(!f.hintVisible)
        verify(f.clearBtnVisible)
        clearedSpy.target = f
        clearedSpy.clear()
        var btn = findChild(f, "clearButton")
        mouseClick(btn)
        compare(f.text, "")
        compare(clearedSpy.count, 1)
        f.forceInputFocus()
        verify(!f.hintVisible, "hint hidden while focused")
    }

    function test_keyboardButtonNeedsKeyboardAndFocus() {
        var kb = createTemporaryQmlObject("import QtQuick; Item { visible: false }", stage)
        var f = makeField()
        verify(!f.keyboardBtnVisible)
        globalData.virtualKeyboard = kb
        verify(!f.keyboardBtnVisible, "not focused")
        f.forceInputFocus()
        verify(f.keyboardBtnVisible)
        mouseClick(findChild(f, "keyboardButton"))
        verify(kb.visible)
        verify(!f.keyboardBtnVisible, "hidden once the keyboard shows")
    }

    function test_masking_data() {
        return [
            { tag: "normal", props: {}, masked: false },
            { tag: "password", props: { echoMode: TextInput.Password }, masked: true },
            { tag: "eye button", props: { hasEyeBtn: true, echoMode: TextInput.Password }, masked: true }
        ]
    }
    function test_masking(d) {
        var f = makeField(d.props)
        compare(f.automationMasked, d.masked)
        compare(f.textInput.passwordCharacter, "*")
    }

    function test_eyeButtonReveals() {
        var f = makeField({ hasEyeBtn: true, echoMode: TextInput.Password })
        mouseClick(findChild(f, "eyeButton"))
        compare(f.echoMode, TextInput.Normal)
        verify(f.automationMasked, "still masked for automation")
        mouseClick(findChild(f, "eyeButton"))
        compare(f.echoMode, TextInput.Password)
    }

    function test_fontStepApplies() {
        setting.fontOffset = 3
        var f = makeField({ fontSize: 14 })
        compare(f.textInput.font.pixelSize, 17)
    }
}
