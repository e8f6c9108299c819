import QtQuick
import "../../component"

// One timing value of the trigger timing dialogs: a heading, the stepper and
// the slider kept in step with each other, and the sentence that names the
// edited value. `edited(v)` reports every change of either control.
Column {
    id: section
    property string heading: ""
    property string sentence: ""
    property int value: 10
    property alias stepper: stepperControl
    property alias slider: sliderControl
    readonly property var marks: [1, 10, 20, 30, 60, 100, 120, 200, 300]
    signal edited(int v)

    spacing: 8
    // Both controls show `value`; a control that moves reports it, and the
    // owner's edited copy flows back into the other control.
    onValueChanged: {
        if (stepperControl.value !== value)
            stepperControl.value = value
        if (sliderControl.value !== value)
            sliderControl.value = value
    }
    ZoltText {
        text: section.heading
        textFormat: Text.PlainText
        font.bold: true
    }
    EventRuleStepperControl {
        id: stepperControl
        value: section.value
        onValueChanged: if (value !== section.value) section.edited(value)
    }
    EventRuleSensitivitySlider {
        id: sliderControl
        width: section.width
        steps: section.marks
        value: section.value
        onValueChanged: if (value !== section.value) section.edited(value)
    }
    ZoltText {
        objectName: "timingSentence"
        width: section.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: section.sentence
        color: "#c0c6cc"
    }
}
