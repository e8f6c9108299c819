import QtQuick
import ".."
import "../../component"

// The "All Events" dialog: the window within which all events must occur for
// a rule whose trigger condition is "all". It edits a copy of
// `simultaneousTime`; Apply hands the copy back through `applied` and closes,
// every other way out closes without a word. No server data is touched.
BaseDialog {
    id: dlg
    objectName: "eventRuleTriggerAllEventsDialog"
    property int simultaneousTime: 10
    property int _editValue: 10
    signal applied(int newValue)

    isModalDialog: false
    dragEnabled: false
    resizableWidth: false
    resizableHeight: false
    width: 720
    height: header.height + content.implicitHeight + 24 + buttons.height + 24

    // Every opening starts from the current input value.
    function open() {
        _editValue = simultaneousTime
        timing.value = _editValue
        showAtCenter()
    }
    function apply() {
        var v = _editValue
        close()
        applied(v)
    }
    onVisibleChanged: if (visible) { _editValue = simultaneousTime; timing.value = _editValue }
    onEscapeKeyPressed: close()

    EventRuleHeaderBar {
        id: header
        width: parent.width
        title: qsTr("All Events")
        dragTarget: dlg
        showBack: true
        onBackClicked: dlg.close()
        onCloseClicked: dlg.close()
    }
    Row {
        id: content
        x: 24
        y: header.height + 16
        spacing: 24
        Column {
            width: 300
            spacing: 16
            ZoltText {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTr("You can modify the following settings to specify the event rules.")
            }
            EventRuleTimingSection {
                id: timing
                objectName: "allEventsTiming"
                width: parent.width
                heading: qsTr("All Events")
                value: dlg._editValue
                sentence: qsTr("Actions are triggered if all events occur within the %1 seconds.").arg(dlg._editValue)
                onEdited: function (v) { dlg._editValue = v; timing.value = v }
            }
        }
        Rectangle {
            objectName: "allEventsIllustration"
            width: 348
            height: illustration.implicitHeight + 24
            color: "#1f2327"
            radius: 4
            Column {
                id: illustration
                x: 12; y: 12
                width: parent.width - 24
                spacing: 8
                ZoltText { text: qsTr("All Events"); textFormat: Text.PlainText; font.bold: true }
                EventRuleTimelineDrawing { width: parent.width; marks: [0.1, 0.35, 0.6]; spanFrom: 0.1; spanTo: 0.75 }
                ZoltText { text: qsTr("Legend") + ":"; textFormat: Text.PlainText; fontSize: 12 }
                EventRuleLegendEntry { colour: "#1c8ae7"; text: qsTr("Event Trigger") }
                EventRuleLegendEntry { colour: "#f5a623"; text: qsTr("Event Condition") }
                EventRuleLegendEntry { colour: "#4a525b"; text: qsTr("Event Detection Period") }
                ZoltText {
                    width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; fontSize: 12
                    color: "#a0a6ac"
                    text: qsTr("If this rule is applied in the Trigger Criteria settings, then all events must occur within this threshold to be viewed as triggered events. This is to prevent a single event from triggering multiple times.")
                }
                ZoltText {
                    width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; fontSize: 12
                    color: "#a0a6ac"
                    text: qsTr("Example:If the camera detects event 1, and then detects event 2 and event 3 within the next 10 seconds, %1 will consider all user defined events to have occurred within 10 seconds and trigger event rules.").arg(dataService.appName)
                }
            }
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 12
        DialogButton {
            objectName: "applyButton"
            primary: true
            text: qsTr("Apply")
            onClicked: dlg.apply()
        }
        DialogButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: dlg.close()
        }
    }
}
