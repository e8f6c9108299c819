import QtQuick
import QtTest
import "qrc:/component"

// The sequential tour: a tour over views that are all gone stops at once;
// views step in order skipping missing ones; layout pages wrap; the interval
// menu stores milliseconds.
TestCase {
    id: tc
    name: "SequentialButton"
    when: windowShown

    Item { id: stage; width: 400; height: 400 }
    function init() {
        stage.parent = tc.parent
        dataService.reset()
        setting.reset()
        setting.sequentialInterval = 600000 // the test steps by hand
    }

    Component { id: buttonComponent; SequentialButton {} }
    SignalSpy { id: viewLoads; signalName: "loadSequentialView" }
    SignalSpy { id: layoutLoads; signalName: "loadSequentialLayout" }

    function args(i) { return [viewLoads.signalArguments[i][0], viewLoads.signalArguments[i][1]] }
    function make(props) {
        var b = createTemporaryObject(buttonComponent, stage, props || {})
        viewLoads.target = b; viewLoads.clear()
        layoutLoads.target = b; layoutLoads.clear()
        return b
    }

    function test_tourOverDeletedViewsStopsAtOnce() {
        dataService.sequentialViewList = ["v1", "v2"]
        var b = make()
        b.start()
        verify(!b.checked)
        verify(b.message !== "")
        compare(viewLoads.count, 0)
        verify(dataService.sequentialVerifies >= 1)
    }

    function test_viewsInOrderSkippingMissingOnes() {
        dataService.views = { "v1": {}, "v3": {} }
        dataService.sequentialViewList = ["v1", "v2", "v3"]
        var b = make()
        mouseClick(findChild(b, "sequentialToggle"))
        verify(b.checked)
        compare(viewLoads.count, 1) // at once
        compare(args(0), ["v1", "v3"])
        b.step()
        compare(args(1), ["v3", "v1"])
        b.step()
        compare(args(2), ["v1", "v3"])
        // Every view deleted while the tour runs: it stops at the next step.
        dataService.views = {}
        b.step()
        verify(!b.checked)
        compare(viewLoads.count, 3)
        mouseClick(findChild(b, "sequentialToggle"))
        verify(!b.checked) // nothing to show: stopped again at once
    }

    function test_layoutPagesWrap() {
        dataService.activeChannelCount = 9 // four-cell layout: 3 pages
        var b = make({ isLayout: true, layoutType: 7 })
        b.start()
        b.step()
        b.step()
        b.step()
        compare(layoutLoads.count, 4)
        compare([0, 1, 2, 3].map(function (i) { return layoutLoads.signalArguments[i][1] }), [0, 1, 2, 0])
        compare(layoutLoads.signalArguments[0][0], 7)
        b.stop()
        verify(!b.checked)
    }

    function test_timerStepsAfterTheFirstLoad() {
        dataService.views = { "v1": {}, "v2": {} }
        dataService.sequentialViewList = ["v1", "v2"]
        setting.sequentialInterval = 1000
        var b = make()
        b.start()
        compare(viewLoads.count, 1)
        tryVerify(function () { return viewLoads.count >= 2 }, 30000)
        compare(args(1), ["v2", "v1"])
        b.stop()
    }

    function test_intervalMenu() {
        var b = make()
        compare(b.intervalChoices, [3, 5, 10, 15, 30, 45, 60, 120, 150])
        b.setIntervalSeconds(45)
        compare(setting.sequentialInterval, 45000)
    }
}
