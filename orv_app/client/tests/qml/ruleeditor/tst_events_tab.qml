import QtQuick
import QtTest
import "qrc:/dialog/eventrule" as EventRule
import "qrc:/dialog/eventrule/EventRuleTypes.js" as Types

// The wizard's events tab shown with a rule's events and actions: rows,
// names, icons and sources, the signals to the wizard, the empty and
// no-profile states, the trigger criteria and the two timing dialogs.
TestCase {
    id: testCase
    name: "EventRuleWizardTabEvents"
    when: windowShown
    width: 1000
    height: 1000

    // The test case itself is not shown: the tab goes on a visible stage.
    Item { id: stage; width: 1000; height: 1000 }
    function initTestCase() { stage.parent = testCase.parent }

    Component {
        id: tabComponent
        EventRule.EventRuleWizardTabEvents {
            width: 960
            height: 980
            nameListCellSource: ""
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    // Items of the tab's item tree with that object name, in tree order.
    function itemsNamed(root, objectName) {
        var found = []
        var walk = function (item) {
            if (item.objectName === objectName)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(root)
        return found
    }
    function itemNamed(root, objectName) {
        var all = itemsNamed(root, objectName)
        verify(all.length > 0, "no item " + objectName)
        return all[0]
    }
    function visibleNamed(root, objectName) {
        return itemsNamed(root, objectName).filter(function (i) { return i.visible })
    }

    function makeTab(props) {
        var tab = createTemporaryObject(tabComponent, stage, props || {})
        verify(tab)
        waitForRendering(tab)
        return tab
    }

    function ruleTab() {
        return makeTab({
            session: { autonomyList: [{ serverName: "NVR-1" }], hostname: "nvr.local" },
            eventList: [
                { name: "<b>Gate</b>", typeKey: "alarmInput", type: "Alarm Input",
                  sourceNames: ["1. Lobby (Alarm Input1)", "2. Yard (Alarm Input2)"] },
                { name: "Disk", typeKey: "diskWarning", type: "Disk warning" },
                { name: "Single", typeKey: "motionDetection", source: "Lobby" }
            ],
            actionList: [
                { name: "Rec", typeKey: "eventRecording", type: "Event Recording", targetNames: ["Lobby", "Yard"] },
                { name: "Text", typeKey: "sms", target: "+44 5551234" }
            ],
            eventProfileCount: 4,
            actionProfileCount: -1
        })
    }

    function test_rows() {
        var tab = ruleTab()
        var events = itemsNamed(itemNamed(tab, "eventTable"), "eventRow")
        compare(events.length, 3)
        var actions = itemsNamed(itemNamed(tab, "actionTable"), "actionRow")
        compare(actions.length, 2)
        verify(!itemNamed(tab, "eventPlaceholder").visible)
        verify(!itemNamed(tab, "actionPlaceholder").visible)

        // Names are plain text: no markup is interpreted.
        var name = itemNamed(events[0], "nameText")
        compare(name.text, "<b>Gate</b>")
        compare(name.textFormat, Text.PlainText)

        var icon = itemNamed(events[0], "typeIcon")
        compare(String(icon.source), Types.getTypeIcon("alarmInput"))
        compare(icon.tooltip, "Alarm Input")
        // Without a display name in the entry the type's own name is used.
        compare(itemNamed(actions[1], "typeIcon").tooltip, "SMS")
        compare(String(itemNamed(actions[1], "typeIcon").source), Types.getTypeIcon("sms"))

        compare(itemNamed(events[0], "namesCell").text, "1. Lobby (Alarm Input1), 2. Yard (Alarm Input2)")
        compare(itemNamed(events[2], "namesCell").text, "Lobby")
        compare(itemNamed(actions[0], "namesCell").text, "Lobby, Yard")
        compare(itemNamed(actions[1], "namesCell").text, "+44 5551234")
    }

    // A server-source event without sources names the first recording
    // server, else the login host, else "Server".
    function test_serverSourceName_data() {
        return [
            { tag: "first server", session: { autonomyList: [{ serverName: "NVR-1" }, { serverName: "NVR-2" }], hostname: "h" }, text: "NVR-1" },
            { tag: "host name", session: { autonomyList: [], hostname: "nvr.local" }, text: "nvr.local" },
            { tag: "unnamed server", session: { autonomyList: [{ serverName: "" }], hostname: "" }, text: "Server" },
            { tag: "no session", session: null, text: "Server" }
        ]
    }
    function test_serverSourceName(d) {
        var tab = makeTab({ session: d.session,
                            eventList: [{ name: "Disk", typeKey: "storageFull" }, { name: "Motion", typeKey: "motionDetection" }] })
        var rows = itemsNamed(tab, "eventRow")
        compare(itemNamed(rows[0], "namesCell").text, d.text)
        // A camera event without sources shows none.
        compare(itemNamed(rows[1], "namesCell").text, "")
    }

    function test_rowButtons() {
        var tab = ruleTab()
        var edits = spyOn(tab, "editEventClicked")
        var removes = spyOn(tab, "removeEventClicked")
        var actionEdits = spyOn(tab, "editActionClicked")
        var actionRemoves = spyOn(tab, "removeActionClicked")
        var events = itemsNamed(tab, "eventRow")
        mouseClick(itemNamed(events[2], "editButton"))
        mouseClick(itemNamed(events[1], "deleteButton"))
        var actions = itemsNamed(tab, "actionRow")
        mouseClick(itemNamed(actions[1], "editButton"))
        mouseClick(itemNamed(actions[0], "deleteButton"))
        compare(edits.count, 1)
        compare(edits.signalArguments[0][0], 2)
        compare(removes.count, 1)
        compare(removes.signalArguments[0][0], 1)
        compare(actionEdits.signalArguments[0][0], 1)
        compare(actionRemoves.signalArguments[0][0], 0)
    }

    function test_headerButtons() {
        var tab = ruleTab()
        var adds = spyOn(tab, "addEventClicked")
        var lists = spyOn(tab, "eventListClicked")
        var actionAdds = spyOn(tab, "addActionClicked")
        var actionLists = spyOn(tab, "actionListClicked")
        mouseClick(itemNamed(tab, "addEventButton"))
        mouseClick(itemNamed(tab, "eventListButton"))
        mouseClick(itemNamed(tab, "addActionButton"))
        // -1: not known yet, counts as having profiles.
        mouseClick(itemNamed(tab, "actionListButton"))
        compare(adds.count, 1)
        compare(lists.count, 1)
        compare(actionAdds.count, 1)
        compare(actionLists.count, 1)
        compare(itemNamed(tab, "eventListButton").tooltip, "")
    }

    function test_emptyAndNoProfiles() {
        var tab = makeTab({ eventProfileCount: 0, actionProfileCount: 0 })
        var lists = spyOn(tab, "eventListClicked")
        var actionLists = spyOn(tab, "actionListClicked")
        var listButton = itemNamed(tab, "eventListButton")
        verify(listButton.enabled)
        compare(listButton.tooltip, "No available events")
        compare(itemNamed(tab, "actionListButton").tooltip, "No available actions")
        mouseClick(listButton)
        mouseClick(itemNamed(tab, "actionListButton"))
        compare(lists.count, 0)
        compare(actionLists.count, 0)

        verify(itemNamed(tab, "eventPlaceholder").visible)
        verify(!itemNamed(tab, "eventTable").visible)
        verify(itemNamed(tab, "actionPlaceholder").visible)
        var adds = spyOn(tab, "addEventClicked")
        var actionAdds = spyOn(tab, "addActionClicked")
        mouseClick(itemNamed(tab, "placeholderAddEventButton"))
        mouseClick(itemNamed(tab, "placeholderAddActionButton"))
        compare(adds.count, 1)
        compare(actionAdds.count, 1)

        // The wizard fills the list: the table replaces the placeholder.
        tab.eventList = [{ name: "Motion", typeKey: "motionDetection", sourceNames: ["Lobby"] }]
        waitForRendering(tab)
        verify(!itemNamed(tab, "eventPlaceholder").visible)
        compare(visibleNamed(tab, "eventRow").length, 1)
    }

    // A click reports the wish; the wizard sets triggerByAllEvents.
    function test_triggerCriteria() {
        var tab = ruleTab()
        var modes = spyOn(tab, "triggerModeChanged")
        var any = itemNamed(tab, "anyEventRadio")
        var all = itemNamed(tab, "allEventsRadio")
        verify(any.checked && !all.checked)
        mouseClick(all)
        compare(modes.count, 1)
        compare(modes.signalArguments[0][0], true)
        verify(any.checked && !all.checked)
        tab.triggerByAllEvents = true
        verify(all.checked && !any.checked)
        mouseClick(any)
        compare(modes.signalArguments[1][0], false)
        verify(all.checked)
    }

    // The tab's dialog of that object name once it has been made.
    function dialogNamed(tab, objectName) {
        var loaders = Array.prototype.filter.call(tab.children, function (c) {
            return c.item && c.item.objectName === objectName
        })
        return loaders.length === 1 ? loaders[0].item : null
    }

    function test_allEventsDialog() {
        var tab = ruleTab()
        tab.simultaneousTime = 30
        var edit = itemNamed(tab, "simultaneousEditButton")
        var sentence = itemNamed(tab, "simultaneousText")
        verify(sentence.text.indexOf(">30</a>") > 0, sentence.text)
        // Any event: the edit button is off and the link opens nothing.
        verify(!edit.enabled)
        tab.openAllEventsDialog()
        compare(dialogNamed(tab, "eventRuleTriggerAllEventsDialog"), null)

        tab.triggerByAllEvents = true
        verify(edit.enabled)
        mouseClick(edit)
        var dialog = dialogNamed(tab, "eventRuleTriggerAllEventsDialog")
        verify(dialog)
        tryCompare(dialog, "visible", true)
        compare(dialog.simultaneousTime, 30)
        compare(dialog._editValue, 30)
        dialog._editValue = 120
        dialog.apply()
        compare(tab.simultaneousTime, 120)
        verify(!dialog.visible)
        verify(sentence.text.indexOf(">120</a>") > 0, sentence.text)
        // Opened again: from the value written back.
        tab.openAllEventsDialog()
        tryCompare(dialog, "visible", true)
        compare(dialog._editValue, 120)
        tab.closeChildDialogs()
        verify(!dialog.visible)
        compare(tab.simultaneousTime, 120)
    }

    function test_triggerSettingsDialog() {
        var tab = ruleTab()
        tab.maskedTime = 20
        tab.actionTime = 60
        compare(itemNamed(tab, "maskedTimeValue").text, "20")
        compare(itemNamed(tab, "actionTimeValue").text, "60")
        mouseClick(itemNamed(tab, "actionTimeValue"))
        var dialog = dialogNamed(tab, "eventRuleTriggerSettingsDialog")
        verify(dialog)
        tryCompare(dialog, "visible", true)
        compare(dialog.maskedTime, 20)
        compare(dialog.actionTime, 60)
        dialog._editMasked = 1
        dialog._editAction = 300
        dialog.apply()
        compare(tab.maskedTime, 1)
        compare(tab.actionTime, 300)
        compare(itemNamed(tab, "maskedTimeValue").text, "1")
        // The edit button and the other number open it again, from the new values.
        mouseClick(itemNamed(tab, "triggerSettingsEditButton"))
        tryCompare(dialog, "visible", true)
        compare(dialog._editAction, 300)
        tab.closeChildDialogs()
        verify(!dialog.visible)
        mouseClick(itemNamed(tab, "maskedTimeValue"))
        tryCompare(dialog, "visible", true)
        compare(dialog._editMasked, 1)
        tab.closeChildDialogs()
        // Closing writes nothing back.
        compare(tab.maskedTime, 1)
        compare(tab.actionTime, 300)
    }
}
