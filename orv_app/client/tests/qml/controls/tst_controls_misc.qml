import QtQuick
import QtTest
import "qrc:/component"

// Calendar queries, the auto-login retry budget, voice typing, the in-window
// confirmation box, the volume popup and the two- and three-state controls.
TestCase {
    id: tc
    name: "ControlsMisc"
    when: windowShown
    width: 800
    height: 600

    Item { id: stage; width: tc.width; height: tc.height }

    function init() {
        globalData.reset(); setting.reset(); dataService.reset(); voiceInputHelper.reset()
        stage.parent = tc.parent
    }

    Component { id: calendarComponent; PanelCalendar { queryDelayMs: 20; queryTimeoutMs: 200 } }
    SignalSpy { id: readySpy; signalName: "dataReady" }

    function test_calendarQueryRange_data() {
        return [
            { tag: "March", year: 2026, month: 2,
              start: new Date(2026, 1, 22, 0, 0, 0), end: new Date(2026, 3, 14, 23, 59, 59) },
            { tag: "January reaches into December", year: 2026, month: 0,
              start: new Date(2025, 11, 25, 0, 0, 0), end: new Date(2026, 1, 14, 23, 59, 59) },
            { tag: "December reaches into January", year: 2025, month: 11,
              start: new Date(2025, 10, 24, 0, 0, 0), end: new Date(2026, 0, 14, 23, 59, 59) }
        ]
    }
    function test_calendarQueryRange(d) {
        var c = createTemporaryObject(calendarComponent, stage, { channelID: 3, visibleYear: d.year, visibleMonth: d.month })
        c.queryData()
        verify(c.busy)
        compare(dataService.recordingQueries.length, 0, "the request waits a moment")
        tryCompare(dataService.recordingQueries, "length", 1, 1000)
        var q = dataService.recordingQueries[0]
        compare(q.channelID, 3)
        compare(q.start, d.start.getTime())
        compare(q.end, d.end.getTime())
    }

    function test_calendarQuickChangesSendOneQuery() {
        var c = createTemporaryObject(calendarComponent, stage, { channelID: 1, visibleYear: 2026, visibleMonth: 5 })
        c.nextMonth(); c.nextMonth(); c.previousYear()
        wait(100)
        compare(dataService.recordingQueries.length, 1)
        compare(c.visibleMonth, 7)
        compare(c.visibleYear, 2025)
    }

    function test_calendarWithoutChannelQueriesNothing() {
        var c = createTemporaryObject(calendarComponent, stage)
        c.queryData()
        verify(!c.busy)
        wait(60)
        compare(dataService.recordingQueries.length, 0)
    }

    function test_calendarOutcomes_data() {
        return [
            { tag: "refused at once", accept: false, answer: false, error: true, ready: 0 },
            { tag: "no answer times out", accept: true, answer: false, error: true, ready: 0 },
            { tag: "answer marks days", accept: true, answer: true, error: false, ready: 1 }
        ]
    }
    function test_calendarOutcomes(d) {
        dataService.acceptRecordingQuery = d.accept
        var c = createTemporaryObject(calendarComponent, stage, { channelID: 2, visibleYear: 2026, visibleMonth: 2 })
        readySpy.target = c; readySpy.clear()
        c.queryData()
        tryCompare(dataService.recordingQueries, "length", 1, 1000)
        if (!d.accept) {
            verify(c.error, "error shown at once")
            verify(!c.busy)
            return
        }
        if (d.answer) {
            dataService.calendarDataReady(["2026-03-04", "2026/03/09"])
            verify(c.hasRecording(2026, 2, 4))
            verify(c.hasRecording(2026, 2, 9))
            verify(!c.hasRecording(2026, 2, 5))
        }
        wait(300)
        compare(c.error, d.error)
        compare(readySpy.count, d.ready)
        verify(!c.busy)
    }

    function test_calendarWrapsMonths() {
        var c = createTemporaryObject(calendarComponent, stage, { visibleYear: 2026, visibleMonth: 11 })
        c.nextMonth()
        compare(c.visibleMonth, 0)
        compare(c.visibleYear, 2027)
        c.previousMonth()
        compare(c.visibleMonth, 11)
        compare(c.visibleYear, 2026)
        setting.preferLanguage = "de"
        compare(c.titleText, "Dezember 2026")
    }

    Component { id: retryComponent; AutoLoginRetry { secondMs: 1 } }
    SignalSpy { id: dueSpy; signalName: "due" }

    function test_autoLoginRetrySchedule() {
        var r = createTemporaryObject(retryComponent, tc)
        verify(!r.retry("before begin"), "no cycle runs")
        r.begin("server-a")
        compare(r.targetKey, "server-a")
        var delays = []
        for (var i = 0; i < 10; ++i) {
            verify(r.retry("timeout"))
            verify(r.pending)
            delays.push(r.lastDelaySeconds)
        }
        compare(delays, [5, 10, 20, 30, 30, 30, 30, 30, 30, 30])
        verify(!r.retry("eleventh"), "the budget is spent")
        verify(!r.pending)
        verify(!r.retry("after giving up"))
        r.begin("server-b")
        verify(r.retry("again"), "a new cycle has a new budget")
        compare(r.lastDelaySeconds, 5)
    }

    function test_autoLoginRetryEmitsDue() {
        var r = createTemporaryObject(retryComponent, tc)
        dueSpy.target = r; dueSpy.clear()
        r.begin("k")
        r.retry("x")
        dueSpy.wait(1000)
        verify(!r.pending)
        r.retry("y")
        r.stop("user")
        wait(50)
        compare(dueSpy.count, 1, "a stopped cycle fires no more")
    }

    Component {
        id: voiceComponent
        Item {
            property alias field: f
            property alias button: b
            PanelTextField { id: f; width: 200; height: 30 }
            VoiceInputButton { id: b; x: 220; target: f }
            PanelTextField { id: other; objectName: "other"; y: 50; width: 200; height: 30 }
        }
    }

    function test_voiceButtonVisibility_data() {
        return [
            { tag: "linux default", supported: false, enabled: true, visible: false },
            { tag: "not enabled", supported: true, enabled: false, visible: false },
            { tag: "supported and enabled", supported: true, enabled: true, visible: true }
        ]
    }
    function test_voiceButtonVisibility(d) {
        voiceInputHelper.isSupported = d.supported
        setting.enableVoiceInput = d.enabled
        var o = createTemporaryObject(voiceComponent, stage)
        compare(o.button.visible, d.visible)
    }

    function test_voiceButtonStartsAndStops() {
        voiceInputHelper.isSupported = true
        setting.enableVoiceInput = true
        var o = createTemporaryObject(voiceComponent, stage)
        mouseClick(o.button)
        verify(o.field.getActiveFocus(), "target focused first")
        compare(voiceInputHelper.triggers, 0)
        tryCompare(voiceInputHelper, "triggers", 1, 1000)
        verify(o.button.voiceActive)
        findChild(o, "other").forceInputFocus()
        compare(voiceInputHelper.stops, 1)
        verify(!o.button.voiceActive)
        voiceInputHelper.triggerResult = false
        mouseClick(o.button)
        tryCompare(voiceInputHelper, "triggers", 2, 1000)
        verify(!o.button.voiceActive, "a failed start leaves it inactive")
    }

    function test_voiceButtonDoubleClickTriggersOnce() {
        voiceInputHelper.isSupported = true
        setting.enableVoiceInput = true
        var o = createTemporaryObject(voiceComponent, stage)
        mouseClick(o.button)
        mouseClick(o.button)
        compare(voiceInputHelper.triggers, 0, "the second click comes inside the wait")
        tryCompare(voiceInputHelper, "triggers", 1, 1000)
        // Past the wait a later click would fire again; none comes.
        wait(200)
        compare(voiceInputHelper.triggers, 1)
    }

    // A wrapper that keeps focus while its editor gives it to a sibling.
    Component {
        id: wrappedComponent
        Item {
            property alias wrapper: w
            property alias button: b
            FocusScope {
                id: w
                width: 200; height: 30
                readonly property bool inputActiveFocus: inner.activeFocus
                function forceInputFocus() { inner.forceActiveFocus() }
                TextInput { id: inner; width: 150; height: 30 }
                TextInput { id: side; objectName: "side"; x: 160; width: 40; height: 30 }
            }
            VoiceInputButton { id: b; x: 220; target: w }
        }
    }

    function test_voiceButtonFollowsTheInnerEditor() {
        voiceInputHelper.isSupported = true
        setting.enableVoiceInput = true
        var o = createTemporaryObject(wrappedComponent, stage)
        mouseClick(o.button)
        tryCompare(voiceInputHelper, "triggers", 1, 1000)
        verify(o.button.voiceActive)
        findChild(o, "side").forceActiveFocus()
        verify(o.wrapper.activeFocus, "the wrapper keeps focus")
        compare(voiceInputHelper.stops, 1)
        verify(!o.button.voiceActive)
    }

    Component {
        id: confirmComponent
        ConfirmPopup { title: "Delete"; description: "Delete the view?" }
    }
    SignalSpy { id: acceptSpy; signalName: "accept" }
    SignalSpy { id: rejectSpy; signalName: "reject" }

    function test_confirmPopupKeys_data() {
        return [
            { tag: "return", key: Qt.Key_Return, disable: false, accepted: 1, rejected: 0, open: false },
            { tag: "enter", key: Qt.Key_Enter, disable: false, accepted: 1, rejected: 0, open: false },
            { tag: "escape", key: Qt.Key_Escape, disable: false, accepted: 0, rejected: 1, open: false },
            { tag: "return with keyboard disabled", key: Qt.Key_Return, disable: true, accepted: 0, rejected: 0, open: true },
            { tag: "escape with keyboard disabled", key: Qt.Key_Escape, disable: true, accepted: 0, rejected: 1, open: false }
        ]
    }
    function test_confirmPopupKeys(d) {
        var handled = 0
        var p = createTemporaryObject(confirmComponent, stage,
                                      { disableKeyboard: d.disable, acceptHandler: function () { handled++ } })
        acceptSpy.target = p; acceptSpy.clear()
        rejectSpy.target = p; rejectSpy.clear()
        p.show()
        verify(globalData.showBgOverlay)
        compare(p.x, (800 - 400) / 2)
        keyClick(d.key)
        compare(acceptSpy.count, d.accepted)
        compare(handled, d.accepted, "accept handler runs with accept()")
        compare(rejectSpy.count, d.rejected)
        compare(p.visible, d.open)
        compare(globalData.showBgOverlay, d.open)
    }

    function test_confirmPopupButtonsAndKeyboard() {
        var kb = createTemporaryQmlObject("import QtQuick; Item { visible: true }", stage)
        globalData.virtualKeyboard = kb
        var p = createTemporaryObject(confirmComponent, stage, { isModalDialog: false })
        acceptSpy.target = p; acceptSpy.clear()
        p.show()
        verify(!globalData.showBgOverlay, "no overlay for a non-modal box")
        compare(findChild(p, "okButton").text, "OK")
        compare(findChild(p, "cancelButton").text, "Cancel")
        mouseClick(findChild(p, "okButton"))
        compare(acceptSpy.count, 1)
        verify(!kb.visible, "hiding closes the on-screen keyboard")
    }

    Component { id: checkComponent; PanelCheckBox { text: "Motion" } }

    function test_checkBoxStates_data() {
        return [
            { tag: "toggles itself", auto: true, checked: false, indeterminate: false, after: true, bar: false },
            { tag: "owner decides", auto: false, checked: false, indeterminate: false, after: false, bar: false },
            { tag: "indeterminate shows the bar", auto: false, checked: false, indeterminate: true, after: false, bar: true },
            { tag: "indeterminate ignored while checked", auto: false, checked: true, indeterminate: true, after: true, bar: false }
        ]
    }
    function test_checkBoxStates(d) {
        var b = createTemporaryObject(checkComponent, stage,
                                      { autoCheckUpdated: d.auto, checked: d.checked, indeterminate: d.indeterminate })
        var clicks = 0
        b.clicked.connect(function () { clicks++ })
        mouseClick(b)
        compare(clicks, 1)
        compare(b.checked, d.after)
        compare(findChild(b, "indeterminateBar").visible, d.bar)
    }

    Component { id: sliderComponent; AudioSlider {} }
    Component { id: buttonComponent; Rectangle { x: 100; y: 100; width: 30; height: 30 } }

    function test_audioSlider() {
        var btn = createTemporaryObject(buttonComponent, stage)
        var s = createTemporaryObject(sliderComponent, btn)
        s.showAt(btn)
        verify(s.visible)
        compare(s.x, 100)
        compare(s.y, 130)
        tryCompare(s, "openScale", 1)
        var beep = findChild(s, "beepBox")
        verify(beep.checked)
        mouseClick(findChild(s, "muteButton"))
        compare(globalData.audioVolume, 0)
        verify(!beep.checked, "sound notifications read off while muted")
        verify(!beep.enabled)
        mouseClick(findChild(s, "muteButton"))
        compare(globalData.audioVolume, 0.7)
        mouseClick(beep)
        compare(setting.enableBeep, false)
        s.scheduleHide()
        verify(s.visible)
        tryCompare(s, "visible", false, 1000)
    }

    Component { id: switchComponent; SwitchButton { width: 120; height: 26; leftText: "Live"; rightText: "Playback" } }
    Component { id: threeComponent; SwitchThreeButton { width: 180; height: 26; leftText: "A"; middleText: "B"; rightText: "C" } }

    function test_switches() {
        var s = createTemporaryObject(switchComponent, stage)
        verify(s.isLeft)
        mouseClick(s, 90, 13)
        verify(!s.isLeft)
        mouseMove(s, 20, 13)
        compare(s.hoverText, "Live")
        mouseMove(s, 100, 13)
        compare(s.hoverText, "Playback")
        s.isLeft = true
        s.playbackOnly = true
        verify(!s.isLeft)
        mouseClick(s, 20, 13)
        verify(!s.isLeft, "playback only stays on the right")

        var t = createTemporaryObject(threeComponent, stage)
        t.y = 100
        mouseClick(t, 90, 13)
        compare(t.value, 1)
        mouseClick(t, 170, 13)
        compare(t.value, 2)
    }

    Component { id: pieComponent; PieChartIcon {} }

    function test_pieWarnsAboveLimit_data() {
        return [
            { tag: "half", percent: 0.5, red: false },
            { tag: "at limit", percent: 0.95, red: false },
            { tag: "above limit", percent: 0.951, red: true }
        ]
    }
    function test_pieWarnsAboveLimit(d) {
        var p = createTemporaryObject(pieComponent, stage, { percent: d.percent })
        compare(Qt.colorEqual(p.fillColor, "#e5484d"), d.red)
    }

    Component { id: fileGridComponent; PanelAddFileGrid { maxFileCount: 2 } }

    function test_fileGridLimit() {
        var g = createTemporaryObject(fileGridComponent, stage)
        verify(g.appendItem({ name: "a.png", path: "/tmp/a.png" }))
        verify(g.appendItem({ name: "b.log", path: "/tmp/b.log" }))
        verify(!g.appendItem({ name: "c.txt" }), "no more than maxFileCount")
        compare(g.currentFileCount, 2)
        compare(g.getItem(1).name, "b.log")
        compare(g.getItem(5), null)
        verify(!findChild(g, "addTile").visible)
        g.clearListModel()
        compare(g.currentFileCount, 0)
        verify(findChild(g, "addTile").visible)
    }

    Component {
        id: filterComponent
        FilterBar {
            width: 300
            showFilter: true
            accessRightType: "view"
            model: [{ id: 1, description: "Lobby" }, { id: 2, description: "Lobby" }, { id: 3, description: "Garage" },
                    { id: 4, description: "Secret room" }, { id: 5, description: "" }]
        }
    }

    function test_filterSuggestionsRespectRights() {
        dataService.accessright = { viewShowRight: function (id) { return id !== 4 }, emapShowRight: function (id) { return true } }
        var f = createTemporaryObject(filterComponent, stage)
        compare(f.suggestions.map(function (e) { return e.text }), ["Lobby", "Garage"])
        f.accessRightType = ""
        compare(f.suggestions.length, 3)
        f.text = "gar"
        compare(f.suggestions.map(function (e) { return e.text }), ["Garage"])
    }
}
