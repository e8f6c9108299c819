import QtQuick
import QtTest
import "qrc:/dialog/eventrule/EventRuleWizardDisplayFormatter.js" as Fmt

// Composite ids of alarm ports and the labels and lists made from them. The
// data service given to the formatter answers as the real one does: channel
// objects by id, capability trees of camera nodes with port children whose
// ids carry the port number in hexadecimal.
TestCase {
    name: "EventRuleWizardDisplayFormatter"

    readonly property string camA: "0123456789ABCDEF0123456789ABCDEF"
    readonly property string camB: "FEDCBA9876543210FEDCBA9876543210"
    readonly property string camC: "00000000000000000000000000000000"

    property var service: ({
        calls: [],
        channels: {},
        trees: {},
        getChannel: function (id) { return this.channels[id] || null },
        getCamerasByCapability: function (cap) { this.calls.push(cap); return this.trees[cap] || [] }
    })

    function init() {
        service.calls = []
        service.channels = {}
        service.channels[camA] = { channelID: camA, channelName: " Lobby ", displayName: "Lobby (srv)", channelIndex: 0 }
        service.channels[camB] = { channelID: camB, channelName: "", displayName: "Yard", channelIndex: 10 }
        service.channels[camC] = { channelID: camC, channelName: "", displayName: "", channelIndex: undefined }
        service.trees = {
            alarm_input: [
                { guid: camA, children: [
                    { guid: camA + "0", metadata: { index: 0, status: "Open" } },
                    { guid: camA + "a", metadata: { index: 10 } } ] },
                { guid: camB, children: [ { guid: camB + "1", metadata: { index: 1 } } ] }
            ],
            alarm_output: [
                { guid: camA, children: [
                    { guid: camA + "0", metadata: { outputType: 1, index: 0 } },
                    { guid: camA + "1", metadata: { outputType: 2, index: 1 } },
                    { guid: camA + "2", metadata: { outputType: 7, index: 2 } } ] }
            ]
        }
    }

    function test_parseCompositeKey_data() {
        var g = "0123456789ABCDEF0123456789ABCDEF"
        return [
            { tag: "plain guid", id: g, guid: g, index: -1 },
            { tag: "short", id: "12", guid: "12", index: -1 },
            { tag: "empty", id: "", guid: "", index: -1 },
            { tag: "missing", id: undefined, guid: "", index: -1 },
            { tag: "decimal first", id: g + "10", guid: g, index: 10 },
            { tag: "hex 1A", id: g + "1A", guid: g, index: 26 },
            { tag: "hex lower", id: g + "ff", guid: g, index: 255 },
            { tag: "not hex 1G", id: g + "1G", guid: g, index: -1 },
            { tag: "sign", id: g + "-1", guid: g, index: -1 }
        ]
    }
    function test_parseCompositeKey(d) {
        compare(Fmt.parseCompositeKey(d.id), { guid: d.guid, index: d.index })
    }

    function test_alarmOutputLabels_data() {
        return [
            // The port's own index and output type from the capability tree.
            { tag: "normal close", id: camA + "0", label: "", text: "1. Lobby (Alarm Output1 Normal Close)" },
            { tag: "triggered", id: camA + "1", label: "", text: "1. Lobby (Alarm Output2 Triggered)" },
            { tag: "unknown type", id: camA + "2", label: "", text: "1. Lobby (Alarm Output3 N/A)" },
            { tag: "given label", id: camA + "1", label: "  Pulse ", text: "1. Lobby (Alarm Output2 Pulse)" },
            { tag: "not in the tree", id: camB + "3", label: "", text: "11. Yard (Alarm Output4 N/A)" },
            { tag: "unknown camera", id: "11111111111111111111111111111111" + "0", label: "", text: "11111111111111111111111111111111" + "0" }
        ]
    }
    function test_alarmOutputLabels(d) {
        compare(Fmt.formatAlarmOutputDisplay(service, d.id, d.label), d.text)
    }

    function test_alarmInputLabels_data() {
        return [
            { tag: "status from the tree", id: camA + "0", status: "", text: "1. Lobby (Alarm Input1 Open)" },
            { tag: "given status", id: camA + "0", status: " Closed ", text: "1. Lobby (Alarm Input1 Closed)" },
            // "a" is ten: the tree's index agrees with the hexadecimal id.
            { tag: "hex suffix", id: camA + "a", status: "", text: "1. Lobby (Alarm Input11)" },
            { tag: "display name", id: camB + "1", status: "", text: "11. Yard (Alarm Input2)" },
            { tag: "no index", id: camB, status: "", text: "11. Yard (Alarm Input)" },
            { tag: "id only, no number", id: camC + "1", status: "", text: camC + " (Alarm Input2)" }
        ]
    }
    function test_alarmInputLabels(d) {
        compare(Fmt.formatAlarmInputDisplay(service, d.id, d.status), d.text)
    }

    function test_withoutDataService() {
        compare(Fmt.formatAlarmInputDisplay(null, camA + "0", ""), camA + "0")
        compare(Fmt.formatAlarmOutputDisplay({}, camA + "0", ""), camA + "0")
        compare(Fmt.formatSelectionDisplay(null, [camA + "0", camA + "0"], "alarmOutput"), camA + "0")
    }

    function test_joinCameraList_data() {
        return [
            { tag: "trim, repeats, empties", items: [" A", "B", "A", ""], text: "A, B" },
            { tag: "nulls", items: [null, undefined, "C"], text: "C" },
            { tag: "numbers", items: [1, "1", 2], text: "1, 2" },
            { tag: "empty", items: [], text: "" },
            { tag: "missing", items: undefined, text: "" }
        ]
    }
    function test_joinCameraList(d) {
        compare(Fmt.joinCameraList(d.items), d.text)
    }

    function test_selectionDisplay() {
        compare(Fmt.formatSelectionDisplay(service, [camA + "0", camA + "1", camA + "0"], "alarmOutput"),
                "1. Lobby (Alarm Output1 Normal Close), 1. Lobby (Alarm Output2 Triggered)")
        // One tree read for the whole list.
        compare(service.calls, ["alarm_output"])
        compare(Fmt.formatSelectionDisplay(service, [camA + "0", camB + "1"], "alarmInput"),
                "1. Lobby (Alarm Input1 Open), 11. Yard (Alarm Input2)")
        compare(Fmt.formatSelectionDisplay(service, [camA, " " + camA, camB], "motionDetection"), camA + ", " + camB)
        compare(Fmt.formatSelectionDisplay(service, undefined, "alarmInput"), "")
    }
}
