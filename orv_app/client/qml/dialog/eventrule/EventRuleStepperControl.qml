import QtQuick
import "../../component"

// Whole-number stepper: minus, a field, plus and a unit. Without a steps list
// the buttons move by `step` inside [minValue, maxValue]; with one they move
// to the neighbouring allowed value. A typed number commits on Enter or when
// the field loses focus, and only while it lies in range.
Item {
    id: stepper
    objectName: "eventRuleStepper"
    property int value: 10
    property int minValue: 1
    property int maxValue: 300
    property int step: 10
    property var steps: []
    property string unit: qsTr("second(s)")

    implicitWidth: row.implicitWidth
    implicitHeight: 32

    readonly property bool _stepped: Array.isArray(steps) && steps.length >= 2

    function clamp(v) { return Math.max(minValue, Math.min(maxValue, v)) }
    // The allowed value nearest to v; the earlier one on a tie.
    function snap(v) {
        var best = steps[0]
        for (var i = 1; i < steps.length; ++i)
            if (Math.abs(steps[i] - v) < Math.abs(best - v))
                best = steps[i]
        return best
    }
    function decrement() {
        if (!_stepped) {
            value = clamp(value - step)
            return
        }
        var below = null
        for (var i = 0; i < steps.length; ++i)
            if (steps[i] < value && (below === null || steps[i] > below))
                below = steps[i]
        value = below === null ? steps[0] : below
    }
    function increment() {
        if (!_stepped) {
            value = clamp(value + step)
            return
        }
        var above = null
        for (var i = 0; i < steps.length; ++i)
            if (steps[i] > value && (above === null || steps[i] < above))
                above = steps[i]
        value = above === null ? steps[steps.length - 1] : above
    }
    // The field's text as the new value, when it is a whole number in range.
    function commitText() {
        var t = field.text.trim()
        if (!/^[0-9]+$/.test(t)) {
            field.text = String(value)
            return false
        }
        var n = parseInt(t, 10)
        if (n < minValue || n > maxValue) {
            field.text = String(value)
            return false
        }
        value = _stepped ? snap(n) : clamp(n)
        field.text = String(value)
        return true
    }
    onValueChanged: if (!field.activeFocus) field.text = String(value)

    Row {
        id: row
        spacing: 6
        height: parent.height
        GlyphButton {
            objectName: "stepperMinus"
            anchors.verticalCenter: parent.verticalCenter
            width: 28; height: 28
            glyph: "\u2212"
            onClicked: stepper.decrement()
        }
        Rectangle {
            width: 64; height: 28
            anchors.verticalCenter: parent.verticalCenter
            color: "#1f2327"
            border.color: field.activeFocus ? "#1c8ae7" : "#4a525b"
            radius: 2
            TextInput {
                id: field
                objectName: "stepperField"
                anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
                verticalAlignment: TextInput.AlignVCenter
                horizontalAlignment: TextInput.AlignHCenter
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
                selectByMouse: true
                // Set by hand, not bound: while the field has focus an
                // outside value change must not overwrite what is typed.
                Component.onCompleted: text = String(stepper.value)
                // Digits only, and never a number above the maximum: such a
                // keystroke is taken back.
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                property string _lastText: ""
                onTextEdited: {
                    if (text !== "" && parseInt(text, 10) > stepper.maxValue)
                        text = _lastText
                    _lastText = text
                }
                onAccepted: stepper.commitText()
                onEditingFinished: stepper.commitText()
                onActiveFocusChanged: {
                    if (activeFocus)
                        _lastText = text
                    else
                        stepper.commitText()
                }
            }
        }
        GlyphButton {
            objectName: "stepperPlus"
            anchors.verticalCenter: parent.verticalCenter
            width: 28; height: 28
            glyph: "+"
            onClicked: stepper.increment()
        }
        ZoltText {
            anchors.verticalCenter: parent.verticalCenter
            text: stepper.unit
            textFormat: Text.PlainText
        }
    }
}
