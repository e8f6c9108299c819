import QtQuick
import QtTest
import "qrc:/component"

// The event-rule camera filter: search narrows the rows, the All box checks or
// clears only what is shown, counts of the shown rows, checks written back to
// the host's model and reported by its index.
TestCase {
    id: tc
    name: "EventRuleCameraFilter"
    when: windowShown

    Item { id: stage; width: 400; height: 400 }
    function init() { stage.parent = tc.parent }

    ListModel { id: cameras }
    Component { id: filterComponent; EventRuleCameraFilter { width: 300; height: 300 } }
    SignalSpy { id: one; signalName: "itemCheckedChanged" }
    SignalSpy { id: all; signalName: "itemCheckAllChanged" }

    function make() {
        cameras.clear()
        cameras.append({ name: "Front door", checked: false })
        cameras.append({ name: "Back door", checked: true })
        cameras.append({ name: "Garage", checked: false })
        var f = createTemporaryObject(filterComponent, stage, { model: cameras })
        one.target = f; one.clear()
        all.target = f; all.clear()
        return f
    }

    function test_searchAndCounts() {
        var f = make()
        compare(f.visibleCheckedCount(), 1)
        compare(f.visibleUncheckedCount(), 2)
        f.searchText = "DOOR"
        compare(f.visibleIndexes, [0, 1])
        compare(f.visibleCheckedCount(), 1)
        f.searchText = "nothing"
        compare(f.visibleIndexes.length, 0)
        verify(!findChild(f, "checkAll").checked)
    }

    function test_allChecksOnlyWhatIsShown() {
        var f = make()
        f.searchText = "door"
        mouseClick(findChild(f, "checkAll"))
        compare(all.count, 1)
        verify(cameras.get(0).checked)
        verify(cameras.get(1).checked)
        verify(!cameras.get(2).checked) // hidden by the search
        verify(findChild(f, "checkAll").checked)
        f.toggleAll()
        verify(!cameras.get(0).checked && !cameras.get(1).checked)
        verify(!cameras.get(2).checked)
    }

    function test_oneRowReportsItsModelIndex() {
        var f = make()
        f.searchText = "garage"
        f.toggle(f.visibleIndexes[0])
        compare(one.count, 1)
        compare(one.signalArguments[0][0], 2)
        compare(one.signalArguments[0][1], true)
        verify(cameras.get(2).checked)
        f.searchText = ""
        compare(f.visibleCheckedCount(), 2)
        // A camera added by the host shows after refreshAll().
        cameras.append({ name: "Roof", checked: false })
        f.refreshAll()
        compare(f.visibleIndexes.length, 4)
    }
}
