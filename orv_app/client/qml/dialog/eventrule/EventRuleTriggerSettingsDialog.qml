import QtQuick
import ".."
import "../../component"

// The "Event Rules" dialog: the event trigger interval (masked time) and the
// point event action period (action time). It edits copies of both; Apply
// hands them back through `applied` and closes, every other way out closes
// without a word. Two illustration pages explain the values.
BaseDialog {
    id: dlg
    objectName: "eventRuleTriggerSettingsDialog"
    property int maskedTime: 10
    property int actionTime: 10
    property int _editMasked: 10
    property int _editAction: 10
    property int _page: 0
    signal applied(int newMaskedTime, int newActionTime)

    isModalDialog: false
    dragEnabled: false
    resizableWidth: false
    resizableHeight: false
    width: 760
    height: header.height + Math.max(left.implicitHeight, panel.height) + 32 + buttons.height + 24

    function reload() {
        _editMasked = maskedTime
        _editAction = actionTime
        masked.value = _editMasked
        action.value = _editAction
        _page = 0
    }
    // Every opening starts from the current input values and the first page.
    function open() {
        reload()
        showAtCenter()
    }
    function apply() {
        var m = _editMasked, a = _editAction
        close()
        applied(m, a)
    }
    function flipPage() { _page = _page === 0 ? 1 : 0 }
    onVisibleChanged: if (visible) reload()
    onEscapeKeyPressed: close()

    EventRuleHeaderBar {
        id: header
        width: parent.width
        title: qsTr("Event Rules")
        dragTarget: dlg
        showBack: true
        onBackClicked: dlg.close()
        onCloseClicked: dlg.close()
    }
    Column {
        id: left
        x: 24
        y: header.height + 16
        width: 320
        spacing: 16
        ZoltText {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: qsTr("You can modify the following settings to specify the event rules.")
        }
        EventRuleTimingSection {
            id: masked
            objectName: "maskedTiming"
            width: parent.width
            heading: qsTr("Event Trigger Interval")
            value: dlg._editMasked
            sentence: qsTr("Consecutive events will only trigger actions once within %1 seconds.").arg(dlg._editMasked)
            onEdited: function (v) { dlg._editMasked = v; masked.value = v }
        }
        EventRuleTimingSection {
            id: action
            objectName: "actionTiming"
            width: parent.width
            heading: qsTr("Point Event Action Period")
            value: dlg._editAction
            sentence: qsTr("Actions will last for %1 seconds after point events.").arg(dlg._editAction)
            onEdited: function (v) { dlg._editAction = v; action.value = v }
        }
    }
    Rectangle {
        id: panel
        objectName: "triggerIllustration"
        x: left.x + left.width + 24
        y: left.y
        width: dlg.width - x - 24
        height: Math.max(pageOne.implicitHeight, pageTwo.implicitHeight) + 48
        color: "#1f2327"
        radius: 4
        GlyphButton {
            objectName: "previousPage"
            anchors { left: parent.left; leftMargin: 2; verticalCenter: parent.verticalCenter }
            glyph: "\u2039"
            onClicked: dlg.flipPage()
        }
        GlyphButton {
            objectName: "nextPage"
            anchors { right: parent.right; rightMargin: 2; verticalCenter: parent.verticalCenter }
            glyph: "\u203a"
            onClicked: dlg.flipPage()
        }
        Column {
            id: pageOne
            objectName: "illustrationPage1"
            visible: dlg._page === 0
            x: 28; y: 12
            width: parent.width - 56
            spacing: 8
            ZoltText { text: qsTr("Event Trigger Interval"); textFormat: Text.PlainText; font.bold: true }
            EventRuleTimelineDrawing { width: parent.width; marks: [0.1, 0.3, 0.45, 0.6, 0.85]; triggered: 1; spanFrom: 0.1; spanTo: 0.7 }
            ZoltText { text: qsTr("Legend") + ":"; textFormat: Text.PlainText; fontSize: 12 }
            EventRuleLegendEntry { colour: "#1c8ae7"; text: qsTr("Event Trigger") }
            EventRuleLegendEntry { colour: "#f5a623"; text: qsTr("Event detected, not triggered") }
            EventRuleLegendEntry { colour: "#4a525b"; text: qsTr("Event Trigger Interval") }
            ZoltText {
                width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; fontSize: 12; color: "#a0a6ac"
                text: qsTr("If consecutive events trigger event rules at the same time, these events will be viewed as the same event within this time period. This is to prevent frequent event triggers from causing system overload.")
            }
            ZoltText {
                width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; fontSize: 12; color: "#a0a6ac"
                text: qsTr("Example:If the camera/%1 detects the first event, and then three other events within the next 10 seconds, %1 will trigger event rules only once. Event rules will be triggered again after the 11th second following the detection of the first event.").arg(dataService.appName)
            }
            ZoltText {
                width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; fontSize: 12; color: "#f5a623"
                text: qsTr("Event trigger interval will be disabled when event recording is configured as one of the trigger actions.")
            }
        }
        Column {
            id: pageTwo
            objectName: "illustrationPage2"
            visible: dlg._page === 1
            x: 28; y: 12
            width: parent.width - 56
            spacing: 8
            ZoltText { text: qsTr("Point Event Action Period"); textFormat: Text.PlainText; font.bold: true }
            EventRuleTimelineDrawing { width: parent.width; marks: [0.15]; triggered: 1; spanFrom: 0.15; spanTo: 0.65 }
            ZoltText { text: qsTr("Legend") + ":"; textFormat: Text.PlainText; fontSize: 12 }
            EventRuleLegendEntry { colour: "#1c8ae7"; text: qsTr("Point event detected and triggered") }
            EventRuleLegendEntry { colour: "#4a525b"; text: qsTr("Event Recording Period") }
            ZoltText {
                width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; fontSize: 12; color: "#a0a6ac"
                text: qsTr("If the event is a point event (it only has a start time but no end time), actions can be triggered after the event occurs to ensure the system captures the point event.")
            }
            ZoltText {
                width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; fontSize: 12; color: "#a0a6ac"
                text: qsTr("Example:When the camera detects an action event as a point event and sends the signal of the point event to %1, user defined actions such as event recording will be activated for 10 seconds. Footage will be recorded for 10 seconds after the point event occurs.").arg(dataService.appName)
            }
        }
        Row {
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 10 }
            spacing: 8
            Repeater {
                model: 2
                delegate: Rectangle {
                    objectName: "pageDot" + index
                    width: 8; height: 8; radius: 4
                    color: dlg._page === index ? "#1c8ae7" : "#6b737b"
                    MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: dlg._page = index }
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
