import QtQuick
import QtTest
import "qrc:/dialog/eventrule/EventRuleDialogLogic.js" as Logic

// The rule list's pure functions over a model of plain rule objects: the
// camera filter with composite alarm ids, the name search, both sorts with
// never-triggered rules last, the three-step sort cycle, the selection rules
// and the names of sources and targets.
TestCase {
    name: "RuleListLogic"

    readonly property string camA: "A".repeat(32)
    readonly property string camB: "B".repeat(32)
    readonly property string camC: "C".repeat(32)

    function rule(id, name, cams, last, sourceApp) {
        return { ruleId: id, name: name, lastTriggerTime: last, sourceApp: sourceApp || "",
                 cameraGuids: function () { return cams } }
    }
    function modelOf(rules) {
        return {
            count: rules.length,
            getRuleAt: function (i) { return i >= 0 && i < rules.length ? rules[i] : null },
            getRuleById: function (id) {
                for (var i = 0; i < rules.length; ++i) if (rules[i].ruleId === id) return rules[i]
                return null
            }
        }
    }
    // Rows: 0 "Door" on A with an alarm port, 1 "lobby" on B, 2 "Dock" never
    // triggered (epoch), 3 "annex" never (no time), 4 "Back door" on A and C.
    function sample() {
        return modelOf([
            rule("r0", "Door", [camA + "3"], new Date(2026, 0, 5, 10, 0, 0)),
            rule("r1", "lobby", [camB], new Date(2026, 0, 7, 8, 0, 0)),
            rule("r2", "Dock", [camC], new Date(0)),
            rule("r3", "annex", [], null),
            rule("r4", "Back door", [camC, camA], new Date(2026, 0, 6, 12, 0, 0))
        ])
    }

    function test_filters_data() {
        return [
            { tag: "nothing selected passes every rule", cams: [], search: "", rows: [0, 1, 2, 3, 4] },
            { tag: "composite alarm id matches its camera", cams: [camA], search: "", rows: [0, 4] },
            { tag: "any of several cameras", cams: [camB, camC], search: "", rows: [1, 2, 4] },
            { tag: "search any case and trimmed", cams: [], search: "  DOOR ", rows: [0, 4] },
            { tag: "search and camera together", cams: [camC], search: "door", rows: [4] },
            { tag: "blank search passes all", cams: [], search: "   ", rows: [0, 1, 2, 3, 4] },
        ]
    }
    function test_filters(data) {
        compare(Logic.computeFilteredIndices(sample(), data.cams, data.search, "", Logic.ASCENDING), data.rows)
    }

    function test_longerGuidsCompareByTheirLength() {
        // Ids of 36 characters whose first 32 are shared, as some servers
        // number their cameras.
        var base = "b99c8455-aabf-5d92-9790-93001326"
        var m = modelOf([rule("x", "x", [base + "0001"], null), rule("y", "y", [base + "0002" + "3"], null)])
        compare(Logic.computeFilteredIndices(m, [base + "0002"], "", "", Logic.ASCENDING), [1])
        compare(Logic.computeFilteredIndices(m, [base + "0001"], "", "", Logic.ASCENDING), [0])
        var names = {}
        names[base + "0001"] = "One"
        compare(Logic.eventSourceNames({ sourceIds: [base + "0001"] }, names, false, ""), ["One"])
    }

    function test_sorts_data() {
        return [
            { tag: "name ascending", column: "name", order: Logic.ASCENDING, rows: [3, 4, 2, 0, 1] },
            { tag: "name descending", column: "name", order: Logic.DESCENDING, rows: [1, 0, 2, 4, 3] },
            { tag: "last detected ascending, never last", column: "lastDetected", order: Logic.ASCENDING, rows: [0, 4, 1, 2, 3] },
            { tag: "last detected descending, never still last", column: "lastDetected", order: Logic.DESCENDING, rows: [1, 4, 0, 2, 3] },
            { tag: "no column keeps model order", column: "", order: Logic.DESCENDING, rows: [0, 1, 2, 3, 4] },
            { tag: "unknown column keeps model order", column: "trigger", order: Logic.ASCENDING, rows: [0, 1, 2, 3, 4] },
        ]
    }
    function test_sorts(data) {
        compare(Logic.computeFilteredIndices(sample(), [], "", data.column, data.order), data.rows)
    }

    function test_invalidTimesAreNeverTriggered() {
        var m = modelOf([rule("x", "x", [], new Date(NaN)), rule("y", "y", [], new Date(2026, 1, 1)),
                         rule("z", "z", [], undefined)])
        compare(Logic.computeFilteredIndices(m, [], "", "lastDetected", Logic.DESCENDING), [1, 0, 2])
    }

    function test_sortCycle() {
        var s = Logic.nextSort("", Logic.ASCENDING, "name")
        compare([s.column, s.order], ["name", Logic.ASCENDING])
        compare(Logic.sortMark("name", s.column, s.order), " \u2191")
        s = Logic.nextSort(s.column, s.order, "name")
        compare([s.column, s.order], ["name", Logic.DESCENDING])
        compare(Logic.sortMark("name", s.column, s.order), " \u2193")
        compare(Logic.sortMark("lastDetected", s.column, s.order), "")
        var other = Logic.nextSort(s.column, s.order, "lastDetected")
        compare([other.column, other.order], ["lastDetected", Logic.ASCENDING], "a new column starts ascending")
        s = Logic.nextSort(s.column, s.order, "name")
        compare([s.column, s.order], ["", Logic.ASCENDING], "third click: model order")
        compare(Logic.computeFilteredIndices(sample(), [], "", s.column, s.order), [0, 1, 2, 3, 4])
        compare(Logic.sortMark("name", s.column, s.order), "")
    }

    function test_selectable_data() {
        return [
            { tag: "same application", source: "ORV Pro", app: "ORV Pro", ok: true },
            { tag: "rule without source", source: "", app: "ORV Pro", ok: true },
            { tag: "no application id (multi-server)", source: "Other App", app: "", ok: true },
            { tag: "another application", source: "Other App", app: "ORV Pro", ok: false },
        ]
    }
    function test_selectable(data) {
        compare(Logic.canSelectRule(rule("r", "n", [], null, data.source), data.app), data.ok)
    }

    function test_headerSelectionSkipsForeignRules() {
        var m = modelOf([rule("a", "a", [], null), rule("b", "b", [], null, "Other App"), rule("c", "c", [], null)])
        var shown = [0, 1, 2]
        compare(Logic.allVisibleSelected(m, [], [], "Me"), false, "no visible row")
        var sel = Logic.toggleAllVisible(m, shown, [], "Me")
        compare(sel, ["a", "c"])
        compare(Logic.allVisibleSelected(m, shown, sel, "Me"), true)
        compare(Logic.toggleAllVisible(m, shown, sel.concat(["hidden"]), "Me"), ["hidden"], "only visible rows untick")
        compare(Logic.foreignRule(m, ["a", "b"], "Me").ruleId, "b")
        compare(Logic.foreignRule(m, ["a", "b"], ""), null)
        compare(Logic.toggleRule(["a"], "a"), [])
        compare(Logic.toggleRule(["a"], "c"), ["a", "c"])
    }

    function test_sourcesAndTargets() {
        var names = {}
        names[camA] = "Lobby"
        names[camB] = "Gate"
        compare(Logic.eventSourceNames({ sourceIds: [camA + "2", camB, "", camC] }, names, false, "NVR"),
                ["Lobby", "Gate", camC], "ids cut to 32; unknown kept raw; empties skipped")
        compare(Logic.eventSourceNames({ sourceIds: [camC], externalEventName: "doorbell" }, names, false, "NVR"),
                ["doorbell"], "none resolves: the external name")
        compare(Logic.eventSourceNames({ sourceIds: [] }, names, true, "NVR"), ["NVR"], "server-source event")
        compare(Logic.eventSourceNames({ sourceIds: [] }, names, false, "NVR"), [])
        compare(Logic.actionTargetNames({ targetText: "a@x, b@y,c@z", targetIds: [camA] }, names, {}), ["a@x", "b@y", "c@z"])
        var urls = {}
        urls["U".repeat(32)] = "Siren"
        compare(Logic.actionTargetNames({ typeKey: "url", targetIds: ["U".repeat(32) + "1", "V".repeat(32)] }, names, urls),
                ["Siren", "V".repeat(32)])
        compare(Logic.actionTargetNames({ typeKey: "alarmOutput", targetIds: [camB + "1"] }, names, urls), ["Gate"])
        compare(Logic.serverDisplayName([{ serverName: "" }], "nvr.local", "Server"), "nvr.local")
        compare(Logic.serverDisplayName([{ serverName: "Main" }], "nvr.local", "Server"), "Main")
        compare(Logic.serverDisplayName([], "", "Server"), "Server")
    }

    function test_urlConfigMap() {
        compare(Logic.urlConfigMapOf([{ GUID: "g1", name: "Siren" }, { GUID: "g2", name: "" }, { name: "no id" }]),
                { g1: "Siren", g2: "g2" })
        compare(Logic.urlConfigMapOf("text"), null)
        compare(Logic.urlConfigMapOf(null), null)
    }

    function test_cameraFilterAllEntry() {
        var entries = [{ checked: true }, { checked: false }, { checked: false }]
        var visibleFirstTwo = function (i) { return i < 2 }
        compare(Logic.toggleAllCameras(entries, visibleFirstTwo), [true, true, false], "a visible one unticked: tick visible")
        entries = [{ checked: true }, { checked: true }, { checked: true }]
        compare(Logic.toggleAllCameras(entries, visibleFirstTwo), [false, false, true], "all visible ticked: untick visible")
    }

    function test_namesShown_data() {
        // Each character is 10 pixels wide.
        return [
            { tag: "all fit", names: ["ab", "cd"], width: 62, cap: 0, shown: 2 },
            { tag: "the count is reserved", names: ["ab", "cd", "ef"], width: 100, cap: 0, shown: 1 },
            { tag: "at least one", names: ["abcdefghij", "k"], width: 30, cap: 0, shown: 1 },
            { tag: "the cap", names: ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"], width: 200, cap: 2, shown: 2 },
            { tag: "none", names: [], width: 100, cap: 0, shown: 0 },
        ]
    }
    function test_namesShown(data) {
        var measure = function (t) { return t.length * 10 }
        compare(Logic.namesShown(data.names, data.width, data.cap, measure), data.shown)
    }

    function test_distinctNames() {
        compare(Logic.distinctNames([" a ", "b", "", "a", null, "c", "b"]), ["a", "b", "c"])
    }
}
