import QtQuick
import QtTest
import "qrc:/dialog/eventrule/EventRuleWizardDataManager.js" as Data

// The wizard's data functions: entries, the payload lists of the rule input
// map, the form parameters both ways, and the schedule step's options, names
// and patterns.
TestCase {
    name: "EventRuleWizardDataManager"

    readonly property string camA: "0123456789ABCDEF0123456789ABCDEF"
    readonly property string camB: "FEDCBA9876543210FEDCBA9876543210"

    function test_guid() {
        var seen = {}
        for (var i = 0; i < 50; ++i) {
            var g = Data.createGuid()
            verify(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(g), g)
            verify(!seen[g], "repeated " + g)
            seen[g] = true
        }
    }

    function test_entries() {
        var e = Data.createEventEntry("Front", { name: "Alarm Input", key: "alarmInput", code: 0x20020000 },
                                      [camA + "1"], ["1. Lobby (Alarm Input2)"], "orvpro")
        compare(e.typeKey, "alarmInput")
        compare(e.typeCode, 0x20020000)
        compare(e.type, "Alarm Input")
        compare(e.sources, [camA + "1"])
        compare(e.sourceApp, "orvpro")
        compare(e.params, {})
        var blank = Data.createEventEntry()
        compare(blank.name, "")
        compare(blank.typeCode, 0)
        compare(blank.sources, [])
        compare(blank.sourceNames, [])
        verify(blank.guid !== e.guid)

        var same = Data.updateEventEntry(e, "Back", { name: "Motion Detection", key: "motionDetection", code: 536936448 },
                                         [camB], ["Yard"], { subEvent: "1" })
        verify(same === e)
        compare(e.name, "Back")
        compare(e.typeKey, "motionDetection")
        compare(e.sources, [camB])
        compare(e.params, { subEvent: "1" })
        Data.updateEventEntry(e, "Back", null, null, null, null)
        compare(e.typeKey, "")
        compare(e.typeCode, 0)
        compare(e.sources, [])
        compare(e.params, {})

        var a = Data.createActionEntry("Mail", { name: "Email", key: "email", code: 6 }, [""], ["ops@example.com"],
                                       { smtp_receiver: "ops@example.com" })
        compare(a.targets, [""])
        compare(a.params.smtp_receiver, "ops@example.com")
        Data.updateActionEntry(a, "Siren", { name: "Alarm Output", key: "alarmOutput", code: 2 }, [camA + "0"], ["x"], {})
        compare(a.typeKey, "alarmOutput")
        compare(a.targets, [camA + "0"])
        compare(a.params, {})
    }

    function test_entriesCopyTheirLists() {
        var sources = [camA]
        var e = Data.createEventEntry("n", { key: "motionDetection" }, sources, ["A"], "")
        sources.push(camB)
        compare(e.sources, [camA])
    }

    function test_clonePlainObject() {
        var src = { a: 1, b: { deep: true } }
        var c = Data.clonePlainObject(src, { b: 2, c: 3 })
        compare(c, { a: 1, b: 2, c: 3 })
        compare(src.b.deep, true)
        var shallow = Data.clonePlainObject(src)
        verify(shallow !== src && shallow.b === src.b)
        compare(Data.clonePlainObject("text", { x: 1 }), { x: 1 })
        compare(Data.clonePlainObject(null), {})
        compare(Data.clonePlainObject(undefined, null), {})
    }

    function test_removeAt() {
        var list = [{ guid: "a" }, { guid: "b" }, { guid: "c" }]
        var out = Data.removeEventAt(list, 1)
        compare(Data.toEventGuidList(out), ["a", "c"])
        compare(list.length, 3)
        verify(Data.removeActionAt(list, 3) === list)
        verify(Data.removeActionAt(list, -1) === list)
        verify(Data.removeActionAt(list, 0.5) === list)
        compare(Data.toActionGuidList(Data.removeActionAt(list, 2)), ["a", "b"])
        compare(Data.toActionGuidList([]), [])
    }

    function test_eventPayload() {
        var entries = [
            { guid: "g1", name: "Gate", typeKey: "alarmInput", typeCode: 0x20020000,
              sources: [camA + "1", camB + "a"], sourceNames: ["Gate 2", "Yard 11"], params: { keep: "x" } },
            // No sources, key or code: the defaults.
            { guid: "g2", name: "Disk" },
            { guid: "g3", name: "URL", typeKey: "eventUrl", typeCode: 0x24010001, sources: [], sourceNames: ["ignored"],
              params: { externalEventName: "door", externalEventToken: "t0k" } }
        ]
        var out = Data.toEventPayloadList(entries, 536936448)
        compare(out.length, 3)
        compare(out[0], { eventId: "g1_0", name: "Gate", channelId: camA + "1", eventType: 0x20020000,
                          eventTypeKey: "alarmInput", sourceName: "Gate 2", sourceId: camA + "1",
                          parameters: { keep: "x", _sourceIds: [camA + "1", camB + "a"], _sourceNum: 2 } })
        compare(out[1], { eventId: "g2_0", name: "Disk", channelId: "", eventType: 536936448,
                          eventTypeKey: "motionDetection", sourceName: "", sourceId: "", parameters: {} })
        compare(out[2].sourceName, "")
        verify(out[2].parameters._sourceIds === undefined)
        compare(out[2].parameters.externalEventToken, "t0k")
        // The entry's own parameters and sources are not changed by the payload.
        verify(entries[0].params._sourceIds === undefined)
        out[0].parameters._sourceIds.push("extra")
        compare(entries[0].sources.length, 2)
        compare(Data.toEventPayloadList([], 1), [])
        compare(Data.toEventPayloadList(undefined, 1), [])
    }

    function test_actionPayload() {
        var entries = [
            { guid: "a1", name: "Rec", typeKey: "eventRecording", typeCode: 1, targets: [camA, camB], targetNames: ["A", "B"] },
            { guid: "a2", name: "Text", typeKey: "sms", typeCode: 7, targets: [""], targetNames: ["+44123"],
              params: { sms_phone1: "123" } },
            { guid: "a3" }
        ]
        var out = Data.toActionPayloadList(entries, 1)
        compare(out[0], { actionId: "a1_0", name: "Rec", actionType: "eventRecording", actionTypeCode: 1,
                          targetName: "A", targetId: camA,
                          parameters: { _targetIds: [camA, camB], _targetNum: 2 } })
        out[0].parameters._targetIds.pop()
        compare(entries[0].targets, [camA, camB])
        compare(out[1].parameters._targetIds, [""])
        compare(out[1].parameters._targetNum, 1)
        compare(out[1].targetId, "")
        compare(out[1].parameters.sms_phone1, "123")
        compare(out[2], { actionId: "a3_0", name: "", actionType: "eventRecording", actionTypeCode: 1,
                          targetName: "", targetId: "", parameters: {} })
        compare(Data.toActionPayloadList([{ guid: "x" }], 5)[0].actionTypeCode, 5)
    }

    function test_eventParams() {
        compare(Data.buildEventParams("eventUrl", { externalEventName: "door", externalEventToken: 42, other: 1 }),
                { externalEventName: "door", externalEventToken: "42" })
        compare(Data.buildEventParams("eventUrl", null), { externalEventName: "", externalEventToken: "" })
        compare(Data.buildEventParams("motionDetection", { externalEventName: "door" }), {})
        compare(Data.buildEventParams(undefined, undefined), {})
        compare(Data.loadEventFormParams({ typeKey: "eventUrl", params: { externalEventName: "door" } }),
                { externalEventName: "door", externalEventToken: "" })
        compare(Data.loadEventFormParams({ typeKey: "alarmInput", params: { externalEventName: "door" } }), {})
        compare(Data.loadEventFormParams(null), {})
    }

    function test_normalizeBool_data() {
        return [
            { tag: "true", v: true, d: false, r: true }, { tag: "1", v: 1, d: false, r: true },
            { tag: "'1'", v: "1", d: false, r: true }, { tag: "false", v: false, d: true, r: false },
            { tag: "0", v: 0, d: true, r: false }, { tag: "'0'", v: "0", d: true, r: false },
            { tag: "'true' is not a boolean", v: "true", d: false, r: false },
            { tag: "2", v: 2, d: true, r: true }, { tag: "missing", v: undefined, d: "dflt", r: "dflt" }
        ]
    }
    function test_normalizeBool(d) {
        compare(Data.normalizeBool(d.v, d.d), d.r)
    }

    function test_emailParams() {
        var two = Data.buildActionParams("email", { smtp_receiver: "a@example.com", smtp_att_num: "2",
                                                    smtp_att_ch0: camA, smtp_ssl_enabled: "", smtp_server_port: "" })
        compare(two.smtp_att_num, "2")
        compare(two.smtp_att_ch0, camA)
        compare(two.smtp_att_ch1, "")
        verify(two.smtp_att_ch2 === undefined)
        // The switches keep an empty value; the port falls back.
        compare(two.smtp_ssl_enabled, "")
        compare(two.smtp_server_port, "25")
        compare(two.smtp_auth_enabled, "1")
        compare(two.smtp_attach_snapshot, "0")
        compare(two.default_server, "other")
        compare(two.smtp_password, "")
        var none = Data.buildActionParams("email", { smtp_att_num: "0", smtp_att_ch0: camA })
        compare(none.smtp_att_num, "0")
        verify(none.smtp_att_ch0 === undefined)
        compare(Data.buildActionParams("email", { smtp_att_num: "many" }).smtp_att_num, "0")
        compare(Data.buildActionParams("email", { smtp_att_num: -3 }).smtp_att_num, "0")
        compare(Data.buildActionParams("email", {}).smtp_att_num, "0")

        var loaded = Data.loadActionFormParams({ typeKey: "email", params: two })
        compare(loaded.smtp_att_num, "2")
        compare(loaded.smtp_att_ch1, "")
        var older = Data.loadActionFormParams({ typeKey: "email", params: { smtp_att_num: "0", smtp_att_cameras: camA } })
        verify(older.smtp_att_num === undefined)
        compare(older.smtp_att_cameras, camA)
        var bare = Data.loadActionFormParams({ typeKey: "email", params: {} })
        verify(bare.smtp_att_num === undefined && bare.smtp_att_cameras === undefined)
    }

    function test_smsParams() {
        var p = Data.buildActionParams("sms", { sms_ssl: "1", sms_phone1: "5551234", sms_provider: "clickatell" })
        compare(p.sms_ssl, true)
        compare(p.sms_ssl_port, "443")
        compare(p.sms_country_code, "+93")
        compare(p.sms_phone2, "")
        compare(Data.buildActionParams("sms", { sms_ssl: "yes", sms_country_code: "+44" }).sms_ssl, false)
        compare(Data.buildActionParams("sms", { sms_country_code: "+44" }).sms_country_code, "+44")
        var back = Data.loadActionFormParams({ typeKey: "sms", params: p })
        compare(back.sms_ssl, "1")
        compare(back.sms_phone1, "5551234")
        compare(Data.loadActionFormParams({ typeKey: "sms", params: { sms_ssl: false } }).sms_ssl, "0")
    }

    function test_urlParams() {
        var p = Data.buildActionParams("url", { body_type: "form", target_guid: "cfg1", headers_num: "1",
                                                key0: "X-Id", val0: "7" })
        compare(p.body_type, "form")
        compare(p.bodytype, "form")
        compare(p.content_type, "text/html")
        compare(p.bodyformat, "text/html")
        compare(p.method, "POST")
        compare(p.headers_num, "1")
        compare(p.key0, "X-Id")
        compare(p.val0, "7")
        verify(p.key1 === undefined)
        // The alias keys are read when the main ones are missing.
        var aliased = Data.buildActionParams("url", { bodytype: "json", bodyformat: "application/json" })
        compare(aliased.body_type, "raw")
        compare(aliased.bodytype, "json")
        compare(aliased.bodyformat, "application/json")

        var loaded = Data.loadActionFormParams({ guid: "w1", typeKey: "url", targets: ["cfg9"],
                                                 params: { bodytype: "json", bodyformat: "application/json" } })
        compare(loaded.target_guid, "cfg9")
        compare(loaded.body_type, "json")
        compare(loaded.bodytype, "json")
        compare(loaded.content_type, "application/json")
        compare(loaded.bodyformat, "application/json")
        compare(loaded.current_action_id, "w1")
        compare(loaded.action_id, "w1")
        compare(loaded.headers_num, "0")
        var saved = Data.loadActionFormParams({ guid: "w1", typeKey: "url", targets: ["cfg9"],
                                                params: { target_guid: "cfg1", action_id: "srv-7" } })
        compare(saved.target_guid, "cfg1")
        compare(saved.action_id, "srv-7")
        compare(saved.current_action_id, "w1")
    }

    function test_otherActionParams() {
        compare(Data.buildActionParams("cameraControl", { presetPoint: 3 }), { presetPoint: "3", url: "" })
        compare(Data.buildActionParams("notification", { users: "ann,bob" }), { message: "", users: "ann,bob" })
        compare(Data.buildActionParams("takeSnapshot", {}), { folderPath: "" })
        compare(Data.buildActionParams("eventRecording", { preRecord: 5 }), {})
        compare(Data.buildActionParams("constructor", {}), {})
        compare(Data.buildActionParams(undefined, {}), {})
        compare(Data.loadActionFormParams({ typeKey: "takeSnapshot", params: { folderPath: "/snaps" } }),
                { folderPath: "/snaps" })
        compare(Data.loadActionFormParams({ typeKey: "alarmOutput", params: { x: 1 } }), {})
    }

    function test_scheduleNames() {
        compare(Data.builtinScheduleSentinel("6943ae3f3607450f02d9a583f112af44"), "_ALL_DAY_")
        compare(Data.builtinScheduleSentinel("C3015293E2D046C1FA4858AC66C3922F"), "_WEEKDAY_")
        compare(Data.builtinScheduleSentinel("nope"), "")
        compare(Data.builtinScheduleSentinel(undefined), "")
        var tr = function (s) { return "[" + s + "]" }
        compare(Data.mapServerScheduleName("Werktage", tr, "C3015293E2D046C1FA4858AC66C3922F"), "[Workdays]")
        compare(Data.mapServerScheduleName("_WEEKEND_", tr), "[Weekends]")
        compare(Data.mapServerScheduleName("_ALL_DAY_"), "Every day")
        compare(Data.mapServerScheduleName("Night", tr, "0123"), "Night")
        verify(Data.isDefaultScheduleName("Werktage", "C3015293E2D046C1FA4858AC66C3922F"))
        verify(Data.isDefaultScheduleName("_WEEKEND_"))
        verify(!Data.isDefaultScheduleName("Night", "0123"))
        verify(!Data.isDefaultScheduleName(""))
    }

    function test_scheduleOptions() {
        var tr = function (s) { return s }
        var profiles = [
            { guid: "AAAA", name: "Night" },
            { guid: "23D73D98112C479DFC6532EB686AE78E", name: "Fin de semana" },
            { guid: "6943AE3F3607450F02D9A583F112AF44", name: "_ALL_DAY_" },
            { guid: "BBBB", name: "" }
        ]
        var opts = Data.buildScheduleOptionsList(profiles, [], tr)
        compare(opts.map(function (o) { return o.text }), ["Every day", "Weekends", "Night", "Custom Schedule"])
        compare(opts[0], { text: "Every day", value: "6943AE3F3607450F02D9A583F112AF44", isDefault: true,
                           serverName: "_ALL_DAY_", isCustom: false, isAddNew: false })
        compare(opts[1].serverName, "_WEEKEND_")
        compare(opts[2], { text: "Night", value: "AAAA", isDefault: false, serverName: "Night",
                           isCustom: true, isAddNew: false })
        compare(opts[3].serverName, "")
        compare(opts[3].value, "BBBB")

        var empty = Data.buildScheduleOptionsList([], [], tr)
        compare(empty, [{ text: "Every day", value: "", isDefault: true, serverName: "_ALL_DAY_",
                          isCustom: false, isAddNew: false }])
        compare(Data.buildScheduleOptionsList(null, undefined, tr).length, 1)
        // An empty fresh list falls back to the cached one; a non-list too.
        var cached = Data.buildScheduleOptionsList([], [{ guid: "CCCC", name: "Cached" }], tr)
        compare(cached.map(function (o) { return o.text }), ["Every day", "Cached"])
        compare(cached[0].value, "")
        compare(Data.buildScheduleOptionsList({ guid: "x" }, [{ guid: "CCCC", name: "Cached" }], tr).length, 2)
    }

    function test_nextScheduleName() {
        compare(Data.generateNextScheduleName([{ name: "Schedule 1" }, { name: "Schedule 3" }]), "Schedule 2")
        compare(Data.generateNextScheduleName([]), "Schedule 1")
        compare(Data.generateNextScheduleName(undefined), "Schedule 1")
        compare(Data.generateNextScheduleName([{ name: "Schedule 1" }, { name: "Schedule 2" }, null]), "Schedule 3")
        compare(Data.generateNextScheduleName([{ name: "schedule 1" }, { name: "Schedule 01" }]), "Schedule 1")
    }

    function test_schedulePatterns_data() {
        return [
            { tag: "all day", type: "_ALL_DAY_", on: [1, 1, 1, 1, 1, 1, 1] },
            { tag: "weekday", type: "_WEEKDAY_", on: [0, 1, 1, 1, 1, 1, 0] },
            { tag: "weekend", type: "_WEEKEND_", on: [1, 0, 0, 0, 0, 0, 1] },
            { tag: "anything else", type: "Night", on: [1, 1, 1, 1, 1, 1, 1] }
        ]
    }
    function test_schedulePatterns(d) {
        var days = Data.createScheduleForType(d.type)
        compare(days.length, 7)
        for (var i = 0; i < 7; ++i) {
            compare(days[i].name, i)
            compare(days[i].content.length, 288)
            verify(/^(0+|1+)$/.test(days[i].content))
            compare(days[i].content.charAt(0), d.on[i] ? "1" : "0", "day " + i)
        }
    }
    function test_defaultSchedule() {
        compare(Data.createDefaultSchedule(), Data.createScheduleForType("_ALL_DAY_"))
    }
}
