import QtQuick
import QtTest
import "qrc:/dialog/eventrule" as EventRule

// The event-rule wizard's own logic over a recording data service (its
// calls kept, its signals raised by the test): the default name, the step
// checks, the no-action question asked once, one request per Confirm, the
// edit-mode entries from a rule of the model, URL actions renamed by a late
// configuration list, the Event URL check (conflict, confirmed key, new
// token, a stale answer, a failed check that asks), and the schedule step's
// duplicate name and unsaved-changes question. The data service double is
// an id of this document: the wizard's documents find it before the
// program's context object.

Item {
    id: root
    width: 100; height: 100
    QtObject {
        id: ruleModel
        property string snapshotActPath: ""
        property var rules: []
        function rowCount() { return rules.length }
        function getRuleAt(i) { return rules[i] }
        function getRuleById(id) { for (var i = 0; i < rules.length; ++i) if (rules[i].ruleId === id) return rules[i]; return null }
    }
    QtObject {
        id: dataService
        property string url: ""
        property string sid: "S1"
        property string appId: "app"
        property string appName: "ORV"
        property string hostname: "host"
        property var autonomyList: []
        property var cameraModel: null
        property var eventRuleModel: ruleModel
        property var calls: []
        signal eventRuleCreated(bool success, string guid, string message)
        signal eventRuleUpdated(bool success, string guid, string message)
        signal eventUrlUsedChecked(bool hasConflict, var names, string message)
        signal schedulesFetched(bool success, var profiles, string message)
        signal scheduleFetched(bool success, var profile, string message)
        signal scheduleCreated(bool success, string guid, string message)
        signal scheduleUpdated(bool success, string guid, string message)
        signal scheduleDeleted(bool success, string guid, string message)
        signal urlConfigsFetched(bool success, var configs, string message)
        signal capabilitiesFetched(bool success)
        function rec(name, args) { calls = calls.concat([name + ":" + JSON.stringify(args)]) }
        function count(name) { var n = 0; for (var i = 0; i < calls.length; ++i) if (calls[i].indexOf(name + ":") === 0) ++n; return n }
        function fetchUrlConfigs(a) { rec("fetchUrlConfigs", [a]) }
        function fetchSchedules() { rec("fetchSchedules", []) }
        function fetchSchedule(g) { rec("fetchSchedule", [g]) }
        function createSchedule(p) { rec("createSchedule", [p.name]) }
        function updateSchedule(g, p) { rec("updateSchedule", [g, p.name]) }
        function deleteSchedule(g) { rec("deleteSchedule", [g]) }
        function fetchCapabilities() { rec("fetchCapabilities", []) }
        function createEventRule(d) { rec("createEventRule", [d.name]); lastRule = d }
        function updateEventRule(g, d) { rec("updateEventRule", [g]); lastRule = d }
        function checkEventUrlUsed(n, t, g, a) { rec("checkEventUrlUsed", [n, t, g]) }
        function getChannel(id) { return id === "CAM1" ? { displayName: "Lobby", channelName: "Lobby", channelIndex: 0 } : null }
        function writeNetworkLog(s, t) {}
        function maskUrlSecrets(u) { return u }
        property var lastRule: null
    }
    EventRule.EventRuleWizard { id: wizard }

    TestCase {
        name: "Wizard"
        when: windowShown
        // Shows the wizard and waits until it has handled the showing (the
        // window's visibility signal comes after the show returns).
        function showWizard() {
            var before = wizard._opening
            wizard.showAtCenter()
            tryVerify(function() { return wizard._opening > before })
        }
        function findChildIn(o, name) {
            for (var i = 0; o.data && i < o.data.length; ++i) {
                var c = o.data[i]
                if (c.objectName === name) return c
                var f = findChildIn(c, name); if (f) return f
            }
            return null
        }
        function test_add() {
            ruleModel.rules = [{ name: "Rule1" }, { name: "Rule3" }]
            wizard.mode = "add"
            showWizard()
            verify(wizard.visible)
            compare(wizard.ruleName, "Rule2")
            compare(wizard.title, "Add Rule")
            compare(dataService.count("fetchSchedules"), 1)
            compare(dataService.count("fetchUrlConfigs"), 1)
            dataService.schedulesFetched(true, [{ guid: "6943AE3F3607450F02D9A583F112AF44", name: "_ALL_DAY_" },
                                                { guid: "C3015293E2D046C1FA4858AC66C3922F", name: "_WEEKDAY_" },
                                                { guid: "AAAA", name: "Office" }], "")
            compare(wizard.scheduleGuid, "6943AE3F3607450F02D9A583F112AF44")
            compare(wizard.scheduleOptions.count, 3)
            compare(wizard.eventTypes.length > 30, true)
            compare(wizard.eventTypes[0].name, "Motion Detection")
            wizard.ruleName = "  "
            wizard.goNext()
            compare(wizard.currentStep, 0)
            compare(wizard.errorText, "Please enter a rule name")
            wizard.ruleName = "Rule2"
            wizard.goNext()
            compare(wizard.currentStep, 1)
            wizard.goNext()
            compare(wizard.currentStep, 1)
            wizard.eventList = [{ guid: "g", name: "Door", typeKey: "motionDetection", typeCode: 536936448,
                                  type: "Motion Detection", sources: ["CAM1"], sourceNames: ["Lobby"], params: {} }]
            wizard.goNext()
            compare(wizard.currentStep, 1)
            var d = findChildIn(wizard, "noActionDialog")
            verify(d !== null, "no-action dialog found")
            verify(d.visible)
            d.accept()
            compare(wizard.currentStep, 2)
            wizard.goBack()
            wizard.goNext()
            compare(wizard.currentStep, 2)
            wizard.goNext()
            compare(wizard.currentStep, 3)
            compare(wizard.scheduleDisplayName, "Every day")
            wizard.saveRule(); wizard.saveRule()
            compare(dataService.count("createEventRule"), 1)
            compare(dataService.lastRule.events.length, 1)
            compare(dataService.lastRule.scheduleGuid, "6943AE3F3607450F02D9A583F112AF44")
            dataService.eventRuleCreated(true, "X", "")
            verify(!wizard.visible)
        }

        function test_edit() {
            var rule = { ruleId: "R1", name: "Hall", toJson: function() { return {
                name: "Hall", description: "d", enabled: false, triggerCondition: "all",
                simultaneousTime: 0, maskedTime: 0, actionTime: 30, scheduleGuid: "CCCC", scheduleName: "Mine",
                sourceApp: "other",
                events: [{ eventId: "E1", eventTypeCode: 536936448, sourceName: "Hall motion", sourceId: "",
                           parameters: { _sourceIds: ["CAM1", "CAM9"] } },
                         { eventId: "E2", eventTypeCode: 0x23010000, sourceName: "Disk", parameters: {} }],
                actions: [{ actionId: "A1", actionTypeCode: 7, targetName: "Text",
                            parameters: { sms_country_code: "+49", sms_phone1: "1701", sms_phone2: "" } },
                          { actionId: "A2", actionTypeCode: 8, targetName: "Hook",
                            parameters: { target_guid: "U1", targetname: "old name" } },
                          { actionId: "A3", actionTypeCode: 6, targetName: "Mail",
                            parameters: { smtp_receiver: "a@x; b@y ,, " } }] } } }
            ruleModel.rules = [rule]
            dataService.autonomyList = [{ serverName: "NVR one" }]
            wizard.mode = "edit"; wizard.ruleId = "R1"
            showWizard()
            compare(wizard.ruleName, "Hall")
            compare(wizard.title, "Edit Rule")
            compare(wizard.ruleEnabled, false)
            compare(wizard.triggerByAllEvents, true)
            compare([wizard.simultaneousTime, wizard.maskedTime, wizard.actionTime].join(","), "10,10,30")
            compare(wizard.eventList[0].sourceNames.join("|"), "Lobby|CAM9")
            compare(wizard.eventList[0].name, "Hall motion")
            compare(wizard.eventList[0].sourceApp, "other")
            compare(wizard.eventList[1].typeKey, "recordingFailure")
            compare(wizard.eventList[1].sourceNames.join("|"), "NVR one")
            compare(wizard.actionList[0].targetNames.join("|"), "+491701")
            compare(wizard.actionList[1].targets.join("|"), "U1")
            compare(wizard.actionList[1].targetNames.join("|"), "old name")
            compare(wizard.actionList[2].targetNames.join("|"), "a@x|b@y")
            dataService.urlConfigsFetched(true, [{ GUID: "U1", name: "new name" }], "")
            compare(wizard.actionList[1].targetNames.join("|"), "new name")
            dataService.schedulesFetched(true, [{ guid: "6943AE3F3607450F02D9A583F112AF44", name: "_ALL_DAY_" }], "")
            compare(wizard.scheduleGuid, "CCCC")
            verify(wizard.optionIndexOf("CCCC") >= 0)
            wizard.currentStep = 3
            wizard.saveRule()
            compare(dataService.count("updateEventRule"), 1)
            compare(dataService.lastRule.triggerCondition, "all")
            compare(dataService.lastRule.scheduleGuid, "CCCC")
            dataService.eventRuleUpdated(false, "R1", "boom")
            verify(wizard.visible)
            compare(wizard.errorText, "An unexpected error has occurred.")
            verify(!wizard.isSaving)
            wizard.cancel()
            dataService.autonomyList = []
        }
        function test_eventurl() {
            ruleModel.rules = []
            wizard.mode = "add"
            showWizard()
            compare(wizard.ruleName, "Rule1")
            wizard.eventList = [{ guid: "g", name: "Gate", typeKey: "eventUrl", typeCode: 0x24010001, type: "Event URL",
                                  sources: [], sourceNames: ["gate"], params: { externalEventName: " gate", externalEventToken: "t1" } }]
            wizard.actionList = []
            wizard._noActionConfirmed = true
            wizard.currentStep = 3
            var before = dataService.count("createEventRule")
            wizard.saveRule()
            compare(dataService.count("checkEventUrlUsed"), 1)
            wizard.saveRule()
            compare(dataService.count("checkEventUrlUsed"), 1, "outstanding check")
            dataService.eventUrlUsedChecked(true, ["Old gate", "<b>x</b>"], "")
            var d = findChildIn(wizard, "duplicateEventUrlDialog")
            verify(d.visible)
            verify(d.text.indexOf("\nOld gate\n<b>x</b>\n") > 0, d.text)
            d.reject()
            compare(dataService.count("createEventRule"), before)
            wizard.saveRule()
            compare(dataService.count("checkEventUrlUsed"), 2)
            dataService.eventUrlUsedChecked(true, ["Old gate"], "")
            d.accept()
            compare(dataService.count("createEventRule"), before + 1)
            dataService.eventRuleCreated(false, "", "x")
            wizard.saveRule()
            compare(dataService.count("checkEventUrlUsed"), 2, "confirmed key")
            compare(dataService.count("createEventRule"), before + 2)
            dataService.eventRuleCreated(false, "", "x")
            // new token
            wizard.eventList = [{ guid: "g", name: "Gate", typeKey: "eventUrl", typeCode: 0x24010001, type: "Event URL",
                                  sources: [], sourceNames: ["gate"], params: { externalEventName: "gate", externalEventToken: "t2" } }]
            wizard.saveRule()
            compare(dataService.count("checkEventUrlUsed"), 3)
            dataService.eventUrlUsedChecked(false, [], "down")
            var f = findChildIn(wizard, "eventUrlCheckFailedDialog")
            verify(f.visible)
            f.reject()
            compare(dataService.count("createEventRule"), before + 2)
            wizard.saveRule()
            compare(dataService.count("checkEventUrlUsed"), 4)
            // a stale answer: the token changed meanwhile
            wizard.eventList = [{ guid: "g", name: "Gate", typeKey: "eventUrl", typeCode: 0x24010001, type: "Event URL",
                                  sources: [], sourceNames: ["gate"], params: { externalEventName: "gate", externalEventToken: "t3" } }]
            dataService.eventUrlUsedChecked(false, [], "")
            compare(dataService.count("createEventRule"), before + 2, "stale result dropped")
            wizard.saveRule()
            compare(dataService.count("checkEventUrlUsed"), 5)
            dataService.eventUrlUsedChecked(false, [], "down")
            f.accept()
            compare(dataService.count("createEventRule"), before + 3)
            dataService.eventRuleCreated(true, "N", "")
            verify(!wizard.visible)
        }
        function test_emptyScheduleList() {
            ruleModel.rules = []
            wizard.mode = "add"
            showWizard()
            compare(wizard.ruleName, "Rule1")
            dataService.schedulesFetched(true, [], "")
            compare(wizard.scheduleOptions.count, 1)
            compare(wizard.scheduleGuid, "")
            compare(wizard.scheduleDisplayName, "Every day")
            wizard.eventList = [{ guid: "g", name: "Door", typeKey: "motionDetection", typeCode: 536936448,
                                  type: "Motion Detection", sources: ["CAM1"], sourceNames: ["Lobby"], params: {} }]
            wizard._noActionConfirmed = true
            wizard.currentStep = 3
            wizard.saveRule()
            compare(dataService.lastRule.scheduleGuid, "", "the server's every-day profile")
            dataService.eventRuleCreated(true, "N", "")
            verify(!wizard.visible)
        }
        function test_schedule() {
            wizard.mode = "add"
            showWizard()
            dataService.schedulesFetched(true, [{ guid: "6943AE3F3607450F02D9A583F112AF44", name: "_ALL_DAY_" },
                                                { guid: "AAAA", name: "Office" }], "")
            wizard.currentStep = 2
            wizard.chooseSchedule("__add_new__", "Add Schedule", false, true)
            verify(wizard.isAddingSchedule)
            compare(wizard.editingScheduleName, "Schedule 1")
            wizard.saveSchedule()
            compare(dataService.count("createSchedule"), 1)
            dataService.scheduleCreated(false, "", "Name already exists")
            verify(findChildIn(wizard, "duplicateScheduleNameDialog").visible)
            verify(wizard.isAddingSchedule)
            wizard.saveSchedule()
            dataService.scheduleCreated(true, "BBBB", "")
            compare(wizard.scheduleGuid, "BBBB")
            verify(!wizard.isAddingSchedule)
            wizard.chooseSchedule("AAAA", "Office", true, false)
            compare(wizard.editingScheduleGuid, "AAAA")
            verify(wizard.isCustomSchedule)
            var days = []
            for (var i = 0; i < 7; ++i) days.push({ name: i, content: "1".repeat(288) })
            // The profile of the opening's first option arrives late: dropped.
            dataService.scheduleFetched(true, { guid: "6943AE3F3607450F02D9A583F112AF44", name: "_ALL_DAY_" }, "")
            compare(wizard.editingScheduleGuid, "AAAA")
            compare(wizard.scheduleName, "Office")
            dataService.scheduleFetched(true, { guid: "AAAA", name: "Office", rawScheduleContent: days }, "")
            verify(wizard.scheduleGrid() !== null, "grid")
            wizard.scheduleGrid().clearAll(); wizard.scheduleDataChanged = true
            wizard.goNext()
            compare(wizard.currentStep, 2)
            var u = findChildIn(wizard, "unsavedScheduleDialog")
            verify(u.visible)
            u.reject()
            compare(wizard.currentStep, 3)
            compare(wizard.gridContent()[0].content, "1".repeat(288))
            wizard.cancel()
        }
    }
}
