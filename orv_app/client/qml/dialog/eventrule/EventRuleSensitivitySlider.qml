import QtQuick
import QtQuick.Controls
import "../../component"

// Slider over a list of marks (seconds), one position per mark. A value
// between two marks is shown between them; releasing a drag or a key move
// snaps to the nearest mark and takes its seconds as the value.
Item {
    id: root
    objectName: "eventRuleSlider"
    property int value: 10
    property var steps: [1, 10, 20, 30, 60, 100, 120, 200, 300]
    property var tickLabels: []

    implicitWidth: 360
    implicitHeight: 48

    readonly property int _last: Math.max(0, steps.length - 1)

    // Where a value sits: the highest mark not above it plus the fraction of
    // the way to the next one.
    function positionOf(v) {
        if (steps.length === 0 || v <= steps[0])
            return 0
        if (v >= steps[_last])
            return _last
        for (var i = 0; i < _last; ++i) {
            if (v >= steps[i] && v < steps[i + 1])
                return i + (v - steps[i]) / (steps[i + 1] - steps[i])
        }
        return _last
    }
    function labelAt(i) {
        if (Array.isArray(tickLabels) && tickLabels.length === steps.length)
            return String(tickLabels[i])
        return steps[i] + "s"
    }
    // Centre of mark i along the slider's groove.
    function markX(i) {
        var h = slider.handle ? slider.handle.width : 0
        var span = slider.availableWidth - h
        return slider.leftPadding + h / 2 + (_last > 0 ? span * i / _last : 0)
    }
    // The slider's position snapped to a mark, taken as the value.
    function settle() {
        var i = Math.max(0, Math.min(_last, Math.round(slider.value)))
        slider.value = i
        if (steps.length > 0)
            value = steps[i]
    }
    onValueChanged: if (!slider.pressed) slider.value = positionOf(value)
    onStepsChanged: slider.value = positionOf(value)

    Slider {
        id: slider
        objectName: "sliderControl"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 24
        from: 0
        to: root._last
        stepSize: 0
        value: root.positionOf(root.value)
        live: true
        onPressedChanged: if (!pressed) root.settle()
        Keys.onPressed: function (event) {
            if (event.key === Qt.Key_Left || event.key === Qt.Key_Down) {
                slider.value = Math.max(0, Math.round(slider.value) - 1)
                root.settle()
                event.accepted = true
            } else if (event.key === Qt.Key_Right || event.key === Qt.Key_Up) {
                slider.value = Math.min(root._last, Math.round(slider.value) + 1)
                root.settle()
                event.accepted = true
            }
        }
    }
    Repeater {
        model: root.steps.length
        delegate: ZoltText {
            objectName: "sliderMark" + index
            x: root.markX(index) - width / 2
            y: slider.height + 4
            text: root.labelAt(index)
            textFormat: Text.PlainText
            fontSize: 11
            color: "#a0a6ac"
        }
    }
}
