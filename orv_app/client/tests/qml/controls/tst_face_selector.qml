import QtQuick
import QtTest
import "qrc:/component"

// The face-profile target section over a target model that behaves as the
// operation controller's (rows by store, counts, selection refused while
// locked): summary texts through discovery, selection, applying and the
// outcome; phase texts; the locked initiating row; retries.
TestCase {
    id: tc
    name: "FaceProfileServerSelector"
    when: windowShown

    Item { id: stage; width: 600; height: 400 }
    function init() { stage.parent = tc.parent }

    // The target model as the controller exposes it.
    Component {
        id: modelComponent
        ListModel {
            id: m
            property bool selectionLocked: false
            signal countsChanged()
            function _sum(test) {
                var n = 0
                for (var i = 0; i < count; ++i)
                    if (test(get(i)))
                        ++n
                return n
            }
            property int _rev: 0
            readonly property int eligibleCount: _rev >= 0 ? _sum(function (r) { return r.eligible }) : 0
            readonly property int selectedCount: _rev >= 0 ? _sum(function (r) { return r.eligible && r.selected }) : 0
            readonly property int succeededCount: _rev >= 0 ? _sum(function (r) { return r.phase === 5 }) : 0
            readonly property int failedCount: _rev >= 0 ? _sum(function (r) { return r.phase === 6 }) : 0
            readonly property int runningCount: _rev >= 0 ? _sum(function (r) { return r.phase >= 2 && r.phase <= 4 }) : 0
            function changed() { ++_rev; countsChanged() }
            function indexOf(id) {
                for (var i = 0; i < count; ++i)
                    if (get(i).storeId === id)
                        return i
                return -1
            }
            function setSelected(id, on) {
                var i = indexOf(id)
                if (selectionLocked || i < 0 || get(i).locked || !get(i).eligible || get(i).selected === on)
                    return
                setProperty(i, "selected", on)
                changed()
            }
            function selectAll() {
                if (selectionLocked) return
                for (var i = 0; i < count; ++i)
                    if (get(i).eligible) setProperty(i, "selected", true)
                changed()
            }
            function unselectAll() {
                if (selectionLocked) return
                for (var i = 0; i < count; ++i)
                    if (!get(i).locked) setProperty(i, "selected", false)
                changed()
            }
            function setPhase(id, phase) { setProperty(indexOf(id), "phase", phase); changed() }
        }
    }
    Component {
        id: controllerComponent
        QtObject {
            property var targets: null
            property bool discovering: false
            property bool running: false
            property bool applied: false
            property var retried: []
            property int retryAllCalls: 0
            signal stateChanged()
            function retryTarget(id) { retried.push(id) }
            function retryAllFailed() { ++retryAllCalls }
        }
    }
    Component { id: selectorComponent; FaceProfileServerSelector { width: 560 } }

    function row(id, label, extra) {
        var r = { storeId: id, label: label, channelId: "ch-" + id, subject: "face", eligible: true,
                  selected: true, locked: false, profileId: "", phase: 1, errorText: "", retryable: false }
        for (var k in extra || {})
            r[k] = extra[k]
        return r
    }
    function make() {
        var model = createTemporaryObject(modelComponent, tc)
        model.append(row("s1", "Head office", { locked: true }))
        model.append(row("s2", "Branch"))
        model.append(row("s3", "Old box", { eligible: false, selected: false, errorText: "No face service" }))
        model.changed()
        var ctl = createTemporaryObject(controllerComponent, tc, { targets: model })
        var sel = createTemporaryObject(selectorComponent, stage, { controller: ctl })
        return { model: model, ctl: ctl, sel: sel }
    }

    function test_summaryThroughAnOperation() {
        var t = make()
        compare(t.sel.title, "Edit this profile on the following servers")
        compare(t.sel.maxListHeight, 150)
        t.ctl.discovering = true
        compare(t.sel.summaryText, "Checking servers...")
        t.ctl.discovering = false
        compare(t.sel.summaryText, "2 of 2 selected")
        t.sel.unselectAll()
        compare(t.sel.summaryText, "1 of 2 selected") // the initiating store stays
        t.sel.toggle("s3", false)                      // not eligible
        compare(t.sel.summaryText, "1 of 2 selected")
        t.sel.selectAll()
        compare(t.sel.summaryText, "2 of 2 selected")

        t.model.selectionLocked = true
        t.ctl.running = true; t.ctl.applied = true
        t.model.setPhase("s1", 4)
        t.model.setPhase("s2", 2)
        compare(t.sel.summaryText, "Applying... (0/2)")
        t.sel.unselectAll()
        compare(t.model.selectedCount, 2) // refused while locked
        t.model.setPhase("s1", 5)
        compare(t.sel.summaryText, "Applying... (1/2)")
        t.model.setPhase("s2", 6)
        t.ctl.running = false
        compare(t.sel.summaryText, "Succeeded: 1 / Failed: 1")
        t.model.setPhase("s2", 5)
        compare(t.sel.summaryText, "Succeeded: 2")
    }

    function test_phaseTexts_data() {
        return [
            { tag: "discovering", phase: 0, text: "" }, { tag: "ready", phase: 1, text: "" },
            { tag: "pending", phase: 2, text: "Waiting" }, { tag: "preparing", phase: 3, text: "Preparing" },
            { tag: "applying", phase: 4, text: "Applying" }, { tag: "succeeded", phase: 5, text: "Success" },
            { tag: "failed", phase: 6, text: "Failed" }
        ]
    }
    function test_phaseTexts(d) {
        var t = make()
        t.model.setPhase("s2", d.phase)
        waitForRendering(t.sel)
        compare(findChild(t.sel, "phase_s2").text, d.text)
    }

    function test_rowsAndRetries() {
        var t = make()
        waitForRendering(t.sel)
        var locked = findChild(t.sel, "target_s1")
        verify(!locked.checkable)
        mouseClick(locked)
        compare(t.model.get(0).selected, true)
        var other = findChild(t.sel, "target_s2")
        mouseClick(other)
        compare(t.model.get(1).selected, false)
        verify(findChild(t.sel, "target_s3").text.indexOf("No face service") >= 0)
        verify(!findChild(t.sel, "selectorRetryFailed").visible)

        t.ctl.applied = true
        t.model.setProperty(1, "retryable", true)
        t.model.setPhase("s2", 6)
        t.model.setPhase("s1", 6) // failed, not retryable
        waitForRendering(t.sel)
        verify(findChild(t.sel, "selectorRetryFailed").visible)
        verify(findChild(t.sel, "retry_s2").visible)
        verify(!findChild(t.sel, "retry_s1").visible)
        mouseClick(findChild(t.sel, "retry_s2"))
        compare(t.ctl.retried, ["s2"])
        mouseClick(findChild(t.sel, "selectorRetryFailed"))
        compare(t.ctl.retryAllCalls, 1)
        t.ctl.running = true
        t.sel.retryFailed()
        compare(t.ctl.retryAllCalls, 1) // not while an operation runs

        mouseClick(findChild(t.sel, "selectorHeader"))
        verify(!t.sel.expanded)
        verify(!findChild(t.sel, "selectorList").visible)
    }
}
