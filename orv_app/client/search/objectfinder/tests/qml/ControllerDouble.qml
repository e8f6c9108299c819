import QtQuick

// The object finder controller's members the dialog uses, with settable
// states and a record of the calls; tst_object_finder_dialog.qml checks that
// the real controller has every one of them.
QtObject {
    property string channelID: ""
    property int instanceId: 7
    property var anchorA: ({ state: 0, rev: 0, timeMs: 0 })
    property var anchorB: ({ state: 0, rev: 0, timeMs: 0 })
    property var presenceRef: ({ state: 0, rev: 0, timeMs: 0 })
    property var presenceOcc: ({ state: 0, rev: 0, timeMs: 0 })
    property var presencePreview: ({ state: 0, rev: 0, timeMs: 0 })
    property bool ignoreLighting: false
    property int searchState: 0
    property var searchRegion: ({ x: 0, y: 0, w: 0, h: 0 })
    property int probeRev: 0
    property real resultLoMs: 0
    property real resultHiMs: 0
    property int resultProbeCount: 0
    property int resultLoRev: 0
    property int resultHiRev: 0
    property var presenceRegion: ({})
    property var calibration: ({ state: "none" })
    property int presenceUnit: 5
    property var presencePlan: ({ startMs: 0, endMs: 0, sampleCount: 0, estimatedMs: 0, estimatedVerifySamples: 0,
                                  unitMs: 300000, capMs: 0, unitFallback: false, violation: "" })
    property var unitOptions: []
    property int scanState: 0
    property int scanDone: 0
    property int scanTotal: 0
    property var presenceResult: ({})
    property var recorded: null   // function(ms) or null (all recorded)

    property var calls: []

    signal searchRefused()
    signal searchFailed(string message)
    signal probeCompleted(int iteration, real posFrac, bool likeBefore, real probeMs, real windowMs)
    signal refineFinished(real loMs, real hiMs, int probes)
    signal refineFailed(string message)
    signal presenceScanFailed(string message)

    function record(name, args) { calls = calls.concat([{ name: name, args: Array.prototype.slice.call(args) }]) }
    function callsOf(name) { return calls.filter(function(c) { return c.name === name }) }

    function setAnchorTime(side, t) {
        record("setAnchorTime", arguments)
        var slot = { state: 1, rev: 0, timeMs: t }
        if (side === 0) anchorA = slot
        else if (side === 1) anchorB = slot
    }
    function startSearch(x, y, w, h) { record("startSearch", arguments); return true }
    function stopSearch() { record("stopSearch", arguments) }
    function setPresenceReferenceTime(t) { record("setPresenceReferenceTime", arguments); presenceRef = { state: 1, rev: 0, timeMs: t } }
    function setPresenceOccupiedTime(t) { record("setPresenceOccupiedTime", arguments); presenceOcc = { state: 1, rev: 0, timeMs: t } }
    function setPresenceRegionRect(x, y, w, h) {
        record("setPresenceRegionRect", arguments)
        presenceRegion = w > 0 && h > 0 ? { x: x, y: y, w: w, h: h } : ({})
    }
    function setPresenceRange(a, b) {
        record("setPresenceRange", arguments)
        var p = Object.assign({}, presencePlan); p.startMs = a; p.endMs = b; presencePlan = p
    }
    function showPresencePreview(t) { record("showPresencePreview", arguments); presencePreview = { state: 2, rev: 1, timeMs: t, width: 320, height: 180 } }
    function startPresenceScan() { record("startPresenceScan", arguments) }
    function stopPresenceScan() { record("stopPresenceScan", arguments) }
    function markEmptyAt(t) { record("markEmptyAt", arguments); return true }
    function refineBoundary(a, b) { record("refineBoundary", arguments) }
    function isRecordedAt(t) { return recorded ? recorded(t) : true }
}
