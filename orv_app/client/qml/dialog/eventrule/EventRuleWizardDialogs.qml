import QtQuick
import QtQuick.Window
import ".."

// The event-rule wizard's questions and notices. None of them is modal: the
// wizard stays the one modal dialog, and its own state decides what a late
// answer still means. Every text is shown as plain text (rule names are the
// operator's own).
Item {
    id: dialogs

    property var wizardWindow: null

    signal deleteScheduleConfirmed()
    // The unsaved-changes question: `option` is the schedule option chosen
    // (null for "Next"), `isNext` whether "Next" asked.
    signal scheduleSaveRequested(var option, bool isNext)
    signal scheduleChangesDiscarded(var option, bool isNext)
    signal noActionConfirmed()
    // Yes of the duplicate Event URL question, with the key it was asked for.
    signal duplicateEventUrlConfirmed(string key)

    // A question or notice of the wizard: a title, a plain text and one or
    // two buttons.
    component Question: BaseDialog {
        id: q
        property string text: ""
        property string yesText: qsTr("OK")
        property string noText: ""
        property var yesHandler: null
        property var noHandler: null
        isModalDialog: false
        topLevelWindow: dialogs.wizardWindow
        resizableHeight: false
        width: 480
        height: dragStripHeight + questionBody.implicitHeight + 24 + 32 + 24
        function answer(yes) {
            var handler = yes ? q.yesHandler : q.noHandler
            q.close()
            if (typeof handler === "function")
                handler()
        }
        function accept() { answer(true) }
        function reject() { answer(false) }
        onReturnKeyPressed: answer(true)
        onEscapeKeyPressed: answer(false)
        Text {
            id: questionBody
            objectName: "questionText"
            x: 24
            y: q.dragStripHeight
            width: q.width - 48
            text: q.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#e6e6e6"
            font.pixelSize: 14 + setting.fontOffset
        }
        Row {
            anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 10
            DialogButton {
                objectName: "yesButton"
                width: Math.max(100, implicitWidth)
                primary: true
                text: q.yesText
                onClicked: q.answer(true)
            }
            DialogButton {
                objectName: "noButton"
                visible: q.noText !== ""
                width: Math.max(100, implicitWidth)
                text: q.noText
                onClicked: q.answer(false)
            }
        }
    }

    function closeAll() {
        for (var i = 0; i < all.length; ++i)
            all[i].close()
    }
    readonly property var all: [deleteSchedule, unsavedChanges, duplicateScheduleName, noEvent, noAction,
                                duplicateEventUrl, eventUrlCheckFailed]

    Question {
        id: deleteSchedule
        objectName: "deleteScheduleDialog"
        title: qsTr("Delete schedule")
        // The schedule asked about on its own line above the question.
        property string scheduleName: ""
        text: (scheduleName !== "" ? scheduleName + "\n\n" : "")
              + qsTr("Do you want to continue deleting this schedule?")
        yesText: qsTr("Delete")
        noText: qsTr("Cancel")
        yesHandler: function() { dialogs.deleteScheduleConfirmed() }
    }
    function showDeleteSchedule(scheduleName) {
        deleteSchedule.scheduleName = scheduleName ? String(scheduleName) : ""
        deleteSchedule.showAtCenter()
    }

    Question {
        id: unsavedChanges
        objectName: "unsavedScheduleDialog"
        property var pendingOption: null
        property bool isNext: false
        title: qsTr("Warning")
        text: qsTr("Do you want to save the changes?")
        yesText: qsTr("Yes")
        noText: qsTr("No")
        yesHandler: function() { dialogs.scheduleSaveRequested(unsavedChanges.pendingOption, unsavedChanges.isNext) }
        noHandler: function() { dialogs.scheduleChangesDiscarded(unsavedChanges.pendingOption, unsavedChanges.isNext) }
    }
    function showUnsavedChanges(option, isNext) {
        unsavedChanges.pendingOption = option
        unsavedChanges.isNext = isNext
        unsavedChanges.showAtCenter()
    }

    Question {
        id: duplicateScheduleName
        objectName: "duplicateScheduleNameDialog"
        title: qsTr("Warning")
        text: qsTr("Unable to save this time profile. The name already exists. Modify the name and try again.")
    }
    function showDuplicateScheduleName() { duplicateScheduleName.showAtCenter() }

    Question {
        id: noEvent
        objectName: "noEventDialog"
        title: qsTr("Warning")
        text: qsTr("The event or action has not been specified. Check that the rule has at least one event and one action before proceeding to the next step.")
    }
    function showNoEvent() { noEvent.showAtCenter() }

    Question {
        id: noAction
        objectName: "noActionDialog"
        property string appName: ""
        text: qsTr("You do not specify any action for this rule. %1 will only add a log entry when events are detected. No action will be triggered. Do you want to add this rule?").arg(appName)
        yesText: qsTr("Add")
        noText: qsTr("Cancel")
        yesHandler: function() { dialogs.noActionConfirmed() }
    }
    function showNoAction(appName) {
        noAction.appName = appName
        noAction.showAtCenter()
    }

    Question {
        id: duplicateEventUrl
        objectName: "duplicateEventUrlDialog"
        property string key: ""
        property var ruleNames: []
        title: qsTr("Identical Event URL")
        text: qsTr("The listed event rules share one or more Event URLs with the same Event Source Name and Token. All of them will be triggered when this Event URL is called.")
              + "\n\n" + ruleNames.join("\n") + "\n\n" + qsTr("Do you want to continue applying this Event URL?")
        yesText: qsTr("Yes")
        noText: qsTr("No")
        yesHandler: function() { dialogs.duplicateEventUrlConfirmed(duplicateEventUrl.key) }
    }
    function showDuplicateEventUrl(names, key) {
        duplicateEventUrl.ruleNames = names
        duplicateEventUrl.key = key
        duplicateEventUrl.showAtCenter()
    }

    // A check that could not be made is not taken for "no conflict": the
    // operator decides, in the duplicate question's form.
    Question {
        id: eventUrlCheckFailed
        objectName: "eventUrlCheckFailedDialog"
        property string key: ""
        title: qsTr("Identical Event URL")
        text: qsTr("The Event URL could not be checked against other rules.") + "\n\n"
              + qsTr("Do you want to continue applying this Event URL?")
        yesText: qsTr("Yes")
        noText: qsTr("No")
        yesHandler: function() { dialogs.duplicateEventUrlConfirmed(eventUrlCheckFailed.key) }
    }
    function showEventUrlCheckFailed(key) {
        eventUrlCheckFailed.key = key
        eventUrlCheckFailed.showAtCenter()
    }
}
