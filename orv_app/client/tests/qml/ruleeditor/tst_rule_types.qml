import QtQuick
import QtTest
import "qrc:/dialog/eventrule/EventRuleTypes.js" as Types

// The rule editor's type vocabulary: code lookups (exact, then by the
// indexed-code masks), keys, names, forms, capabilities, PPE sub-events,
// built-in schedule names and last-trigger texts.
TestCase {
    name: "EventRuleTypes"

    function test_findEventTypeByCode_data() {
        return [
            { tag: "exact number", code: 0x20010000, key: "motionDetection" },
            { tag: "exact decimal text", code: "536936448", key: "motionDetection" },
            { tag: "hex text masked low byte", code: "0x20020003", key: "alarmInput" },
            { tag: "upper-case hex text", code: "0X2006000A", key: "abandonedObject" },
            // The low word mask: an input number above the low byte.
            { tag: "masked low word", code: 0x23011234, key: "recordingFailure" },
            // No entry has 0x28010000: both masks give it, so nothing.
            { tag: "no base entry", code: 0x28010005, key: "" },
            { tag: "hidden small code", code: 7, key: "hddIssue" },
            { tag: "AI code", code: "0x30010001", key: "ai" },
            { tag: "text with garbage", code: "0x2002zz", key: "" },
            { tag: "decimal with garbage", code: "536936448abc", key: "" },
            { tag: "fraction", code: 536936448.5, key: "" },
            { tag: "empty", code: "", key: "" },
            { tag: "undefined", code: undefined, key: "" },
            { tag: "null", code: null, key: "" }
        ]
    }
    function test_findEventTypeByCode(d) {
        var e = Types.findEventTypeByCode(d.code)
        compare(e ? e.key : "", d.key)
        compare(Types.findEventTypeKeyByCode(d.code), d.key)
    }

    // Action codes compare as text, in their own number space.
    function test_findActionTypeByCode_data() {
        return [
            { tag: "text 10", code: "10", key: "digitalOutput" },
            { tag: "number 9", code: 9, key: "relayOutput" },
            { tag: "number 7 is sms", code: 7, key: "sms" },
            { tag: "number 11", code: 11, key: "" },
            { tag: "hex text is not a match", code: "0xA", key: "" },
            { tag: "null", code: null, key: "" }
        ]
    }
    function test_findActionTypeByCode(d) {
        var a = Types.findActionTypeByCode(d.code)
        compare(a ? a.key : "", d.key)
        compare(Types.findActionTypeKeyByCode(d.code), d.key)
    }

    function test_tables() {
        compare(Types.eventTypes.length, 42)
        compare(Types.actionTypes.length, 10)
        compare(Types.eventTypes[0].key, "motionDetection")
        compare(Types.actionTypes[9].key, "url")
        compare(Types.DEFAULT_EVENT_TYPE_CODE, 536936448)
        compare(Types.DEFAULT_ACTION_TYPE_CODE, 1)
        var keys = {}
        for (var i = 0; i < Types.eventTypes.length; ++i) {
            verify(!keys[Types.eventTypes[i].key], "repeated key " + Types.eventTypes[i].key)
            keys[Types.eventTypes[i].key] = true
        }
        var hidden = Types.eventTypes.filter(function (e) { return e.hidden }).map(function (e) { return e.key })
        compare(hidden, ["hddIssue", "clientTrigger", "zHumanDetection", "zHumanCrossLine",
                         "zHumanAreaDensity", "zHumanAreaStay", "ai"])
        var hiddenActions = Types.actionTypes.filter(function (a) { return a.hidden }).map(function (a) { return a.key })
        compare(hiddenActions, ["digitalOutput", "relayOutput"])
        // Shared by every importer: a page cannot change them for the others.
        verify(Object.isFrozen(Types.eventTypes) && Object.isFrozen(Types.eventTypes[0]))
        verify(Object.isFrozen(Types.actionTypes) && Object.isFrozen(Types.actionTypes[0]))
    }

    function test_eventMembers() {
        var failure = Types.findEventTypeByKey("cameraFailure")
        verify(failure.applyDisabled && failure.showCameraTree)
        verify(Types.isServerSourceType(failure))
        verify(Types.isServerSourceType(Types.findEventTypeByKey("diskHours")))
        verify(!Types.isServerSourceType(Types.findEventTypeByKey("motionDetection")))
        verify(!Types.isServerSourceType(Types.findEventTypeByKey("zHumanDetection")))
        verify(!Types.isServerSourceType(null))
        verify(!Types.isServerSourceType(undefined))
        verify(!Types.findEventTypeByKey("eventUrl").showCameraTree)
        compare(Types.findEventTypeByKey("ai").sourceType, "ai")
        verify(!Types.findEventTypeByKey("storageFull").applyDisabled)
        compare(Types.findEventTypeByKey("nope"), null)
        compare(Types.findActionTypeByKey("nope"), null)
    }

    function test_displayNames_data() {
        return [
            { tag: "event", fn: "getEventTypeDisplayName", key: "motionDetection", name: "Motion Detection" },
            { tag: "event with digits", fn: "getEventTypeDisplayName", key: "twoWheeledDetection", name: "2-Wheeled Vehicle Detection" },
            { tag: "hidden event", fn: "getEventTypeDisplayName", key: "clientTrigger", name: "Client Trigger Event" },
            { tag: "unknown event", fn: "getEventTypeDisplayName", key: "somethingNew", name: "somethingNew" },
            { tag: "empty event", fn: "getEventTypeDisplayName", key: "", name: "" },
            { tag: "missing event", fn: "getEventTypeDisplayName", key: undefined, name: "" },
            { tag: "action", fn: "getActionTypeDisplayName", key: "url", name: "Action URL" },
            { tag: "action key of an event", fn: "getActionTypeDisplayName", key: "motionDetection", name: "motionDetection" },
            { tag: "empty action", fn: "getActionTypeDisplayName", key: "", name: "" }
        ]
    }
    function test_displayNames(d) {
        compare(Types[d.fn](d.key), d.name)
    }

    function test_forms() {
        compare(Types.getEventFormComponentPath("eventUrl"), "eventrule/EventRuleEventFormURL.qml")
        verify(Types.eventTypeHasForm("eventUrl"))
        verify(!Types.eventTypeHasForm("motionDetection"))
        compare(Types.getEventFormComponentPath("nope"), "")
        compare(Types.getActionFormComponentPath("cameraControl"), "eventrule/EventRuleActionFormCameraControl.qml")
        compare(Types.getActionFormComponentPath("email"), "eventrule/EventRuleActionFormEmail.qml")
        verify(Types.actionTypeHasForm("sms"))
        verify(!Types.actionTypeHasForm("eventRecording"))
        verify(!Types.actionTypeHasForm("alarmOutput"))
        compare(Types.getNodeExtensionComponentPath("eventRecording"), "eventrule/EventRecordingNodeExtension.qml")
        compare(Types.getNodeExtensionComponentPath("takeSnapshot"), "")
        // Events have no node extension, even under an action's key space.
        compare(Types.getNodeExtensionComponentPath("motionDetection"), "")
    }

    function test_capabilities_data() {
        return [
            { tag: "motion event", key: "motionDetection", action: false, cap: "camera_motion,orv_motion", tree: false },
            { tag: "alarm input event", key: "alarmInput", action: false, cap: "alarm_input", tree: true },
            { tag: "server event", key: "storageFull", action: false, cap: "", tree: false },
            { tag: "alarm output action", key: "alarmOutput", action: true, cap: "alarm_output", tree: true },
            { tag: "digital output action", key: "digitalOutput", action: true, cap: "digital_output", tree: true },
            { tag: "relay output action", key: "relayOutput", action: true, cap: "relay_output", tree: true },
            { tag: "camera control action", key: "cameraControl", action: true, cap: "cameraControl", tree: false },
            // The same key read in the other mode is unknown there.
            { tag: "event key as action", key: "alarmInput", action: true, cap: "", tree: false },
            { tag: "unknown", key: "nope", action: false, cap: "", tree: false }
        ]
    }
    function test_capabilities(d) {
        compare(Types.getCapabilityForType(d.key, d.action), d.cap)
        compare(Types.requiresCapabilityTree(d.key, d.action), d.tree)
    }

    function test_selectionMode() {
        compare(Types.getSelectionMode("cameraControl"), "radio")
        compare(Types.getSelectionMode("alarmOutput"), "checkbox")
        compare(Types.getSelectionMode("noSuchAction"), "checkbox")
        compare(Types.getSelectionMode(undefined), "checkbox")
    }

    function test_icons() {
        var seen = {}
        for (var i = 0; i < Types.eventTypes.length; ++i) {
            var icon = Types.getTypeIcon(Types.eventTypes[i].key)
            verify(icon !== Types.DEFAULT_ICON, Types.eventTypes[i].key)
            verify(/^qrc:\/images\/ic_rule_[a-z_]+\.svg$/.test(icon), icon)
            if (!Types.eventTypes[i].key.match(/^(zHuman|ai$)/))
                verify(!seen[icon], "icon shared: " + icon)
            seen[icon] = true
        }
        for (i = 0; i < Types.actionTypes.length; ++i)
            verify(Types.getTypeIcon(Types.actionTypes[i].key) !== Types.DEFAULT_ICON, Types.actionTypes[i].key)
        compare(Types.getTypeIcon("digitalOutput"), Types.getTypeIcon("relayOutput"))
        compare(Types.getTypeIcon("zHumanAreaStay"), Types.getTypeIcon("ai"))
        verify(Types.getTypeIcon("sms") !== Types.getTypeIcon("email"))
        compare(Types.getTypeIcon("noSuchKey"), Types.DEFAULT_ICON)
        compare(Types.getTypeIcon(""), Types.DEFAULT_ICON)
        compare(Types.getTypeIcon(null), Types.DEFAULT_ICON)
        // Not a table member through the prototype chain.
        compare(Types.getTypeIcon("toString"), Types.DEFAULT_ICON)
    }

    function test_namesByCode() {
        var fromServer = [{ code: 0x40000001, name: "Door Sensor" }, { code: "12", name: "Siren" }]
        compare(Types.findEventTypeNameByCode("0x20020003", fromServer), "Alarm Input")
        compare(Types.findEventTypeNameByCode(0x40000001, fromServer), "Door Sensor")
        compare(Types.findEventTypeNameByCode("1073741825", fromServer), "Door Sensor")
        compare(Types.findEventTypeNameByCode(0x40000002, fromServer), "")
        compare(Types.findEventTypeNameByCode(0x40000002, undefined), "")
        compare(Types.findActionTypeNameByCode(6, fromServer), "Email")
        compare(Types.findActionTypeNameByCode(12, fromServer), "Siren")
        compare(Types.findActionTypeNameByCode(13, fromServer), "")
    }

    // The rule documents' action names; the two output actions in both of
    // their spellings.
    function test_actionNames_data() {
        return [
            { tag: "RecordControl", name: "RecordControl", key: "eventRecording", display: "Event Recording" },
            { tag: "PTZControl", name: "PTZControl", key: "cameraControl", display: "Camera Control" },
            { tag: "CustomURL", name: "CustomURL", key: "url", display: "Action URL" },
            { tag: "DigitalOutputAction", name: "DigitalOutputAction", key: "digitalOutput", display: "Digital Output" },
            { tag: "DigitalOutput", name: "DigitalOutput", key: "digitalOutput", display: "Digital Output" },
            { tag: "RelayOutputAction", name: "RelayOutputAction", key: "relayOutput", display: "Relay Output" },
            { tag: "RelayOutput", name: "RelayOutput", key: "relayOutput", display: "Relay Output" },
            { tag: "case matters", name: "sendemail", key: "", display: "sendemail" },
            { tag: "unknown", name: "Siren", key: "", display: "Siren" },
            { tag: "empty", name: "", key: "", display: "" }
        ]
    }
    function test_actionNames(d) {
        compare(Types.findActionTypeKeyByActionName(d.name), d.key)
        compare(Types.findActionTypeNameByActionName(d.name, []), d.display)
    }
    function test_actionNameFromServerList() {
        compare(Types.findActionTypeNameByActionName("Siren", [{ actionName: "Siren", name: "Loud Siren" }]), "Loud Siren")
        compare(Types.findActionTypeNameByActionName("SendSMS", [{ actionName: "SendSMS", name: "Text" }]), "SMS")
    }

    function test_lastTriggerTime_data() {
        var when = new Date(2026, 0, 2, 3, 4, 5)
        return [
            { tag: "epoch start", date: new Date(0), text: "Not detected yet" },
            { tag: "time value 0", date: 0, text: "Not detected yet" },
            { tag: "missing", date: undefined, text: "Not detected yet" },
            { tag: "null", date: null, text: "Not detected yet" },
            { tag: "invalid", date: new Date(NaN), text: "Not detected yet" },
            { tag: "unreadable text", date: "yesterday-ish", text: "Not detected yet" },
            { tag: "a date", date: when, text: "2026/01/02 03:04:05" },
            { tag: "milliseconds", date: when.getTime(), text: "2026/01/02 03:04:05" }
        ]
    }
    function test_lastTriggerTime(d) {
        compare(Types.formatLastTriggerTime(d.date, Qt.formatDateTime, "Not detected yet"), d.text)
    }
    function test_lastTriggerTimeFormatter() {
        var seen = []
        var text = Types.formatLastTriggerTime(new Date(2026, 5, 1), function (d, f) { seen.push(f); return "formatted" }, "-")
        compare(text, "formatted")
        compare(seen, ["yyyy/MM/dd HH:mm:ss"])
        // Without a formatter the library formats itself.
        compare(Types.formatLastTriggerTime(new Date(2026, 5, 1, 12, 0, 0), undefined, "-"), "2026/06/01 12:00:00")
    }

    function test_scheduleName_data() {
        return [
            { tag: "all-day sentinel", rule: { scheduleName: "_ALL_DAY_", scheduleGuid: "" }, text: "Every day" },
            { tag: "empty name", rule: { scheduleName: "", scheduleGuid: "" }, text: "Every day" },
            { tag: "localised weekday by GUID", rule: { scheduleName: "Werktage", scheduleGuid: "C3015293E2D046C1FA4858AC66C3922F" }, text: "Workdays" },
            { tag: "lower-case GUID", rule: { scheduleName: "Fin de semana", scheduleGuid: "23d73d98112c479dfc6532eb686ae78e" }, text: "Weekends" },
            { tag: "all-day GUID", rule: { scheduleName: "Tous les jours", scheduleGuid: "6943AE3F3607450F02D9A583F112AF44" }, text: "Every day" },
            { tag: "weekend sentinel", rule: { scheduleName: "_WEEKEND_" }, text: "Weekends" },
            { tag: "custom", rule: { scheduleName: "Night shift", scheduleGuid: "0123456789ABCDEF0123456789ABCDEF" }, text: "Night shift" },
            { tag: "no rule", rule: null, text: "" }
        ]
    }
    function test_scheduleName(d) {
        compare(Types.formatScheduleName(d.rule, "Every day", "Workdays", "Weekends"), d.text)
    }
    function test_scheduleNameWithoutCallerTexts() {
        compare(Types.formatScheduleName({ scheduleName: "_WEEKDAY_" }, "Every day"), "_WEEKDAY_")
        compare(Types.formatScheduleName({ scheduleName: "Werktage", scheduleGuid: Types.WEEKDAY_GUID }, "Every day", ""), "Werktage")
    }

    function test_ppe_data() {
        return [
            { tag: "cross line 1", key: "crossLine", value: 1, field: "iva_cross_line_no_hard_hat" },
            { tag: "cross line 2", key: "crossLine", value: 2, field: "iva_cross_line_no_high_vis_vest" },
            { tag: "intrusion text 1", key: "intrusion", value: "1", field: "iva_intrusion_no_hard_hat" },
            { tag: "departure 2", key: "departure", value: 2, field: "iva_departure_no_high_vis_vest" },
            { tag: "value 0", key: "intrusion", value: 0, field: "" },
            { tag: "value 3", key: "intrusion", value: 3, field: "" },
            { tag: "no PPE type", key: "motionDetection", value: 1, field: "" },
            { tag: "prototype key", key: "constructor", value: 1, field: "" }
        ]
    }
    function test_ppe(d) {
        compare(Types.getPpeCapabilityField(d.key, d.value), d.field)
    }
    function test_ppeTypes() {
        verify(Types.eventTypeSupportsPpe("crossLine"))
        verify(Types.eventTypeSupportsPpe("intrusion"))
        verify(Types.eventTypeSupportsPpe("departure"))
        verify(!Types.eventTypeSupportsPpe("loitering"))
        verify(!Types.eventTypeSupportsPpe("hasOwnProperty"))
        compare(Types.getPpeCapabilityFieldList("intrusion"), "iva_intrusion_no_hard_hat,iva_intrusion_no_high_vis_vest")
        compare(Types.getPpeCapabilityFieldList("motionDetection"), "")
        compare(Types.getPpeDisplayName(0), "None")
        compare(Types.getPpeDisplayName("1"), "No hard hat")
        compare(Types.getPpeDisplayName(2), "No high vis vest")
        compare(Types.getPpeDisplayName(3), "")
        compare(Types.getPpeDisplayName("x"), "")
    }

    function test_ppeSuffix_data() {
        return [
            { tag: "text 2", value: "2", text: "Intrusion Detection (No high vis vest)" },
            { tag: "number 1", value: 1, text: "Intrusion Detection (No hard hat)" },
            { tag: "0", value: 0, text: "Intrusion Detection" },
            { tag: "unknown", value: 5, text: "Intrusion Detection" },
            { tag: "non-numeric", value: "vest", text: "Intrusion Detection" },
            { tag: "missing", value: undefined, text: "Intrusion Detection" }
        ]
    }
    function test_ppeSuffix(d) {
        compare(Types.appendPpeSuffix("Intrusion Detection", d.value), d.text)
    }
}
