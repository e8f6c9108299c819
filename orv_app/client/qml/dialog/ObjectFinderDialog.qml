import QtQuick
import QtQuick.Controls
import QtQuick.Window
import com.zolt.timeline 1.0
import "../component"
import "../component/objectfinder.js" as Finder

// "Object Change Finder": one object finder controller per dialog, driven in
// two modes. "Find when it changed" (mode 0) bisects between two picked
// frames for the moment a boxed region changed; "Object time" (mode 1) scans
// a range for the stretches the boxed region was occupied. The analysis is
// the controller's; the dialog collects the choices, moves between pages and
// shows the results. Times are shown and typed in the server's time zone.
// The timeline opens it through `openForChannel`; `playbackRequested` asks
// the timeline to play the channel from a moment.
BaseDialog {
    id: dlg
    objectName: "objectFinderDialog"

    // A controller to drive instead of the dialog's own (tests).
    property var controller: null
    readonly property var ctl: controller ? controller : (ownController.item ? ownController.item : null)

    property string channelID: ""
    property string channelName: ""
    property int mode: 0
    property int finderPage: 0
    property int presencePage: 0
    property var changeRegion: null
    property string refusal: ""
    property string searchError: ""
    property string probeStatus: ""
    property var probeMarkers: []
    property string refineText: ""
    property bool refineRunning: false
    property real refinedMs: -1
    property string scanError: ""
    property bool presenceInited: false
    property real previewMs: -1
    property bool previewUnrecorded: false

    readonly property string timeFormat: dataService.dateFormat + " hh:mm:ss"
    readonly property var presenceBox: ctl && ctl.presenceRegion && ctl.presenceRegion.w > 0 ? ctl.presenceRegion : null
    readonly property var presenceResult: ctl ? ctl.presenceResult : ({})
    readonly property real rangeMs: ctl && ctl.presencePlan ? ctl.presencePlan.endMs - ctl.presencePlan.startMs : 0
    readonly property var displaySegments: Finder.mergeSegments(presenceResult ? presenceResult.segments : [])
    readonly property string changeHint: ctl ? Finder.changeHint(ctl.anchorA, ctl.anchorB, changeRegion, refusal) : ""
    readonly property string presenceBlock: ctl ? Finder.presenceBlock(ctl.presenceRef, presenceBox, ctl.calibration, ctl.presencePlan) : ""
    readonly property bool searchRunning: !!ctl && ctl.searchState === 1

    signal playbackRequested(string channelID, real seekMs)

    title: channelName !== "" ? qsTr("Object Change Finder") + " - " + channelName : qsTr("Object Change Finder")
    width: 1040
    height: 900
    minimumWidth: 940
    minimumHeight: 860

    Loader {
        id: ownController
        active: !dlg.controller
        sourceComponent: Component { ObjectFinderController {} }
    }

    function fmt(ms) { return globalData.printTime(new Date(ms), dlg.timeFormat) }
    function clockText(ms) { return globalData.printTime(new Date(ms), "hh:mm") }
    function dateText(ms) { return globalData.printTime(new Date(ms), dataService.dateFormat) }
    function dayStart(ms) {
        var p = globalData.printTime(new Date(ms), "yyyy M d").split(" ")
        return globalData.getTime(parseInt(p[0], 10), parseInt(p[1], 10) - 1, parseInt(p[2], 10), 0, 0, 0).getTime()
    }
    function parseTyped(text) {
        var t = Finder.parseTime(text, dataService.dateFormat)
        return t ? globalData.getTime(t.y, t.M, t.d, t.h, t.m, t.s).getTime() : NaN
    }

    // Opens the dialog for a channel: a new channel (or no anchors yet)
    // starts both modes afresh with default times; the same one keeps all.
    function openForChannel(id, name) {
        var changed = String(id) !== dlg.channelID || !ctl || !(ctl.anchorB.timeMs > 0)
        dlg.channelID = String(id)
        dlg.channelName = name ? String(name) : String(id)
        if (ctl)
            ctl.channelID = dlg.channelID
        if (changed && ctl) {
            refusal = ""
            searchError = ""
            probeStatus = ""
            probeMarkers = []
            changeRegion = null
            refineText = ""
            refineRunning = false
            refinedMs = -1
            scanError = ""
            presenceInited = false
            previewMs = -1
            previewUnrecorded = false
            var d = Finder.changeDefaults(Date.now())
            ctl.setAnchorTime(1, d.b)
            ctl.setAnchorTime(0, d.a)
            finderPage = 0
            if (mode === 1)
                setPresenceDefaults()
            else
                presencePage = 0
        }
        if (!visible)
            showAtCenter()
        raise()
        requestActivate()
    }

    function setPresenceDefaults() {
        var d = Finder.presenceDefaults(Date.now())
        ctl.setPresenceRange(d.start, d.end)
        ctl.setPresenceReferenceTime(d.reference)
        ctl.setPresenceOccupiedTime(d.occupied)
        presenceInited = true
        presencePage = 0
    }

    function selectMode(m) {
        mode = m
        if (m === 1 && !presenceInited && ctl)
            setPresenceDefaults()
    }

    // A box drawn on a frame card of either mode.
    function applyBox(r) {
        if (mode === 0) {
            changeRegion = r
            refusal = ""
        } else if (ctl) {
            if (r)
                ctl.setPresenceRegionRect(r.x, r.y, r.w, r.h)
            else
                ctl.setPresenceRegionRect(0, 0, 0, 0)
        }
    }

    function startChangeSearch() {
        if (changeHint !== "" || searchRunning || !changeRegion)
            return
        ctl.startSearch(changeRegion.x, changeRegion.y, changeRegion.w, changeRegion.h)
    }
    function leaveSearch() {
        ctl.stopSearch()
        finderPage = 0
    }

    function previewAt(ms) {
        previewMs = ms
        if (ms < 0)
            return
        previewUnrecorded = !ctl.isRecordedAt(ms)
        if (!previewUnrecorded)
            ctl.showPresencePreview(ms)
    }
    function refineAt(boundaryMs) {
        var unit = Finder.refineUnitMs(presenceResult, ctl.presenceUnit)
        refineRunning = true
        refinedMs = -1
        refineText = qsTr("Pinpointing the change…")
        ctl.refineBoundary(boundaryMs - unit, boundaryMs)
    }

    // Hiding stops what runs (the base dialog owns the visibility handler).
    onDialogShownChanged: {
        if (!dialogShown && ctl) {
            ctl.stopSearch()
            ctl.stopPresenceScan()
        }
    }

    Connections {
        target: dlg.ctl
        ignoreUnknownSignals: true
        function onSearchStateChanged() {
            if (dlg.mode !== 0 || dlg.refineRunning)
                return
            if (dlg.ctl.searchState === 1) {
                dlg.probeMarkers = []
                dlg.searchError = ""
                dlg.probeStatus = ""
                dlg.finderPage = 2
            } else if (dlg.ctl.searchState === 2 && dlg.finderPage === 2) {
                dlg.finderPage = 3
            }
        }
        function onSearchRefused() {
            dlg.refusal = qsTr("The boxed region looks the same in both frames under the current metric — the moment of change cannot be pinpointed. Box something that differs, or adjust the times.")
        }
        function onSearchFailed(message) {
            if (!dlg.refineRunning)
                dlg.searchError = message
        }
        function onProbeCompleted(iteration, posFrac, likeBefore, probeMs, windowMs) {
            if (dlg.refineRunning)
                return
            dlg.probeMarkers = dlg.probeMarkers.concat([{ posFrac: posFrac, likeBefore: likeBefore }])
            dlg.probeStatus = Finder.probeStatus(iteration, likeBefore, windowMs)
        }
        function onRefineFinished(loMs, hiMs, probes) {
            dlg.refineRunning = false
            dlg.refinedMs = loMs
            dlg.refineText = Finder.refinedText(loMs, hiMs, dlg.fmt)
        }
        function onRefineFailed(message) {
            dlg.refineRunning = false
            dlg.refinedMs = -1
            dlg.refineText = message
        }
        function onScanStateChanged() {
            var s = dlg.ctl.scanState
            if (s >= 1 && s <= 3) {
                if (dlg.presencePage !== 1)
                    dlg.scanError = ""
                dlg.presencePage = 1
            } else if (s === 4) {
                dlg.presencePage = 2
                dlg.refineText = ""
                dlg.refinedMs = -1
                dlg.previewAt(Finder.firstPreviewMs(dlg.displaySegments))
            } else if (s === 5) {
                dlg.presencePage = 0
            }
        }
        function onPresenceScanFailed(message) { dlg.scanError = message }
    }

    // ---- pieces ------------------------------------------------------------

    component FinderText: Text {
        color: "#e8e8e8"
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }

    // A time field: shows `ms` in the server's zone; an edit reaches the
    // controller 300 ms after the last key.
    component TimeField: Column {
        id: tf
        property string label: ""
        property real ms: 0
        signal committed(real ms)
        spacing: 2
        FinderText { text: tf.label; font.pixelSize: 12 }
        TextField {
            id: field
            objectName: "timeField"
            width: 200
            text: tf.ms > 0 ? dlg.fmt(tf.ms) : ""
            onTextEdited: settle.restart()
            Timer {
                id: settle
                objectName: "settleTimer"
                interval: 300
                onTriggered: {
                    var t = dlg.parseTyped(field.text)
                    if (!isNaN(t))
                        tf.committed(t)
                }
            }
        }
    }

    // A frame of one slot with its time, the box and the rubber band.
    component FrameCard: Rectangle {
        id: card
        property string heading: ""
        property var slot: ({})
        property string imageKey: ""
        property int rev: slot && slot.rev !== undefined ? slot.rev : 0
        property var box: null
        property bool drawable: true
        property string notReadyText: Finder.frameText(slot ? slot.state : 0)
        readonly property bool ready: Finder.slotReady(slot)
        // The painted picture inside the view: the loaded picture's aspect
        // (else the slot's frame size, else 16:9), fitted.
        readonly property rect picture: {
            var loaded = frameImage.status === Image.Ready && frameImage.implicitWidth > 0 && frameImage.implicitHeight > 0
            var fw = loaded ? frameImage.implicitWidth : slot && slot.width > 0 ? slot.width : 16
            var fh = loaded ? frameImage.implicitHeight : slot && slot.height > 0 ? slot.height : 9
            var s = Math.min(view.width / fw, view.height / fh)
            return Qt.rect(view.x + (view.width - fw * s) / 2, view.y + (view.height - fh * s) / 2, fw * s, fh * s)
        }
        width: 440
        height: 300
        color: "#1c1f23"
        border.color: "#3b4047"
        FinderText { id: head; x: 8; y: 6; text: card.heading; font.bold: true }
        FinderText {
            anchors { right: parent.right; rightMargin: 8; top: parent.top; topMargin: 6 }
            text: card.slot && card.slot.timeMs > 0 ? dlg.fmt(card.slot.timeMs) : ""
            font.pixelSize: 12
        }
        Item {
            id: view
            x: 8; y: 28
            width: parent.width - 16
            height: parent.height - 36
            Image {
                id: frameImage
                objectName: "frameImage"
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                cache: false
                asynchronous: true
                sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
                source: card.ready && card.visible && dlg.ctl && card.imageKey !== ""
                        ? "image://qProvider/objectFinder/" + dlg.ctl.instanceId + "/" + card.imageKey + "/" + card.rev : ""
            }
            FinderText {
                objectName: "frameState"
                anchors.centerIn: parent
                visible: !card.ready
                text: card.notReadyText
            }
        }
        Rectangle {
            objectName: "regionBox"
            visible: card.ready && !!card.box
            x: card.box ? card.picture.x + card.box.x * card.picture.width : 0
            y: card.box ? card.picture.y + card.box.y * card.picture.height : 0
            width: card.box ? card.box.w * card.picture.width : 0
            height: card.box ? card.box.h * card.picture.height : 0
            color: "transparent"
            border.color: "#ffcc33"
            border.width: 2
        }
        Rectangle {
            id: band
            visible: drag.pressed
            color: "#33ffcc33"
            border.color: "#ffcc33"
        }
        MouseArea {
            id: drag
            objectName: "drawArea"
            enabled: card.drawable && card.ready
            x: card.picture.x; y: card.picture.y
            width: card.picture.width; height: card.picture.height
            property point from
            function clampX(v) { return Math.max(0, Math.min(width, v)) }
            function clampY(v) { return Math.max(0, Math.min(height, v)) }
            onPressed: function(e) { from = Qt.point(e.x, e.y); update(e) }
            onPositionChanged: function(e) { update(e) }
            function update(e) {
                var x2 = clampX(e.x), y2 = clampY(e.y)
                band.x = x + Math.min(from.x, x2); band.y = y + Math.min(from.y, y2)
                band.width = Math.abs(x2 - from.x); band.height = Math.abs(y2 - from.y)
            }
            onReleased: function(e) {
                var x2 = clampX(e.x), y2 = clampY(e.y)
                var r = { x: Math.min(from.x, x2) / width, y: Math.min(from.y, y2) / height,
                          w: Math.abs(x2 - from.x) / width, h: Math.abs(y2 - from.y) / height }
                if (r.w < 0.01 || r.h < 0.01)
                    return
                dlg.applyBox(r)
            }
        }
        Button {
            objectName: "clearRegion"
            visible: card.ready && !!card.box && card.drawable
            text: qsTr("Clear region")
            anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
            onClicked: dlg.applyBox(null)
        }
    }

    // ---- layout -----------------------------------------------------------

    Item {
        anchors { fill: parent; topMargin: dlg.dragStripHeight; margins: 16 }

        TabBar {
            id: tabs
            objectName: "modeTabs"
            width: 420
            currentIndex: dlg.mode
            TabButton { objectName: "tabChange"; text: qsTr("Find when it changed"); onClicked: dlg.selectMode(0) }
            TabButton { objectName: "tabPresence"; text: qsTr("Object time"); onClicked: dlg.selectMode(1) }
        }

        // ---- change finder ----
        Item {
            id: changeSetup
            objectName: "changeSetupPage"
            visible: dlg.mode === 0 && dlg.finderPage === 0
            anchors { fill: parent; topMargin: tabs.height + 12 }
            Row {
                id: changeCards
                spacing: 16
                Column {
                    spacing: 6
                    FrameCard { objectName: "beforeCard"; heading: qsTr("Before"); slot: dlg.ctl ? dlg.ctl.anchorA : ({}); imageKey: "anchorA"; box: dlg.changeRegion }
                    TimeField { objectName: "beforeTime"; label: qsTr("Before"); ms: dlg.ctl && dlg.ctl.anchorA.timeMs ? dlg.ctl.anchorA.timeMs : 0; onCommitted: function(t) { dlg.ctl.setAnchorTime(0, t) } }
                }
                Column {
                    spacing: 6
                    FrameCard { objectName: "afterCard"; heading: qsTr("After"); slot: dlg.ctl ? dlg.ctl.anchorB : ({}); imageKey: "anchorB"; box: dlg.changeRegion }
                    TimeField { objectName: "afterTime"; label: qsTr("After"); ms: dlg.ctl && dlg.ctl.anchorB.timeMs ? dlg.ctl.anchorB.timeMs : 0; onCommitted: function(t) { dlg.ctl.setAnchorTime(1, t) } }
                }
            }
            Column {
                anchors { top: changeCards.bottom; topMargin: 16; left: parent.left; right: parent.right }
                spacing: 10
                FinderText { objectName: "changeHint"; width: parent.width; text: dlg.changeHint; color: dlg.refusal !== "" ? "#ff8a65" : "#c0c0c0" }
                Row {
                    spacing: 16
                    Switch {
                        objectName: "ignoreLighting"
                        text: qsTr("Ignore lighting")
                        checked: dlg.ctl ? dlg.ctl.ignoreLighting : false
                        onToggled: { dlg.ctl.ignoreLighting = checked; dlg.refusal = "" }
                    }
                    Button {
                        objectName: "changeStart"
                        text: qsTr("Start")
                        enabled: dlg.changeHint === "" && !dlg.searchRunning
                        onClicked: dlg.startChangeSearch()
                    }
                }
            }
        }

        Item {
            objectName: "changeSearchPage"
            visible: dlg.mode === 0 && dlg.finderPage === 2
            anchors { fill: parent; topMargin: tabs.height + 12 }
            Column {
                width: parent.width
                spacing: 10
                FinderText { objectName: "searchTitle"; font.pixelSize: 18; text: dlg.searchError !== "" ? dlg.searchError : qsTr("Pinpointing when the boxed region changed…") }
                FinderText { objectName: "probeCount"; text: Finder.probeCountText(dlg.probeMarkers.length) }
                FrameCard {
                    objectName: "probeCard"
                    heading: qsTr("Probe")
                    drawable: false
                    slot: dlg.probeMarkers.length > 0 && dlg.ctl ? ({ state: 2, rev: dlg.ctl.probeRev }) : ({ state: 1 })
                    imageKey: "probe"
                    box: dlg.probeMarkers.length > 0 && dlg.ctl ? dlg.ctl.searchRegion : null
                    width: 640; height: 400
                }
                Rectangle {
                    objectName: "probeAxis"
                    width: 640; height: 24; color: "#1c1f23"
                    Repeater {
                        model: dlg.probeMarkers
                        Rectangle {
                            x: modelData.posFrac * (parent.width - 4); y: 2
                            width: 4; height: 20
                            color: modelData.likeBefore ? "#4fc3f7" : "#ffb74d"
                        }
                    }
                }
                FinderText { objectName: "probeStatus"; text: dlg.probeStatus }
                Button {
                    objectName: "searchStop"
                    text: dlg.searchError !== "" ? qsTr("Back") : qsTr("Stop")
                    onClicked: dlg.leaveSearch()
                }
            }
        }

        Item {
            objectName: "changeResultPage"
            visible: dlg.mode === 0 && dlg.finderPage === 3
            anchors { fill: parent; topMargin: tabs.height + 12 }
            Column {
                width: parent.width
                spacing: 10
                FinderText { objectName: "resultTitle"; font.pixelSize: 18; text: dlg.ctl ? qsTr("✓ The boxed region changed around %1").arg(dlg.fmt(dlg.ctl.resultLoMs)) : "" }
                FinderText {
                    objectName: "resultWindow"
                    text: dlg.ctl ? qsTr("Window %1 · %2").arg(Finder.windowText(dlg.ctl.resultHiMs - dlg.ctl.resultLoMs))
                                                         .arg(Finder.probeCountText(dlg.ctl.resultProbeCount)) : ""
                }
                Row {
                    spacing: 16
                    FrameCard {
                        objectName: "lastUnchangedCard"; heading: qsTr("Last unchanged"); drawable: false; imageKey: "resultLo"
                        slot: dlg.ctl ? ({ state: 2, rev: dlg.ctl.resultLoRev, timeMs: dlg.ctl.resultLoMs }) : ({})
                        box: dlg.ctl ? dlg.ctl.searchRegion : null
                    }
                    FrameCard {
                        objectName: "firstChangedCard"; heading: qsTr("First changed"); drawable: false; imageKey: "resultHi"
                        slot: dlg.ctl ? ({ state: 2, rev: dlg.ctl.resultHiRev, timeMs: dlg.ctl.resultHiMs }) : ({})
                        box: dlg.ctl ? dlg.ctl.searchRegion : null
                    }
                }
                Row {
                    spacing: 16
                    Button { objectName: "pickAnother"; text: qsTr("Pick another region / range"); onClicked: dlg.finderPage = 0 }
                    Button {
                        objectName: "resultPlayback"
                        text: qsTr("Playback")
                        onClicked: { dlg.playbackRequested(dlg.channelID, dlg.ctl.resultLoMs); dlg.close() }
                    }
                }
            }
        }

        // ---- object time ----
        Item {
            id: presenceSetup
            objectName: "presenceSetupPage"
            visible: dlg.mode === 1 && dlg.presencePage === 0
            anchors { fill: parent; topMargin: tabs.height + 12 }
            Row {
                id: presenceCards
                spacing: 16
                Column {
                    spacing: 6
                    FrameCard { objectName: "absentCard"; heading: qsTr("Object absent"); slot: dlg.ctl ? dlg.ctl.presenceRef : ({}); imageKey: "presenceRef"; box: dlg.presenceBox }
                    TimeField { objectName: "absentTime"; label: qsTr("Object absent at"); ms: dlg.ctl && dlg.ctl.presenceRef.timeMs ? dlg.ctl.presenceRef.timeMs : 0; onCommitted: function(t) { dlg.ctl.setPresenceReferenceTime(t) } }
                }
                Column {
                    spacing: 6
                    FrameCard {
                        objectName: "presentCard"; heading: qsTr("Object present"); imageKey: "presenceOcc"; box: dlg.presenceBox
                        slot: dlg.ctl ? dlg.ctl.presenceOcc : ({})
                        notReadyText: slot && (slot.state === 3 || slot.state === 4) ? Finder.frameText(slot.state) : qsTr("Required — pick a time to see the frame")
                    }
                    TimeField { objectName: "presentTime"; label: qsTr("Object present at"); ms: dlg.ctl && dlg.ctl.presenceOcc.timeMs ? dlg.ctl.presenceOcc.timeMs : 0; onCommitted: function(t) { dlg.ctl.setPresenceOccupiedTime(t) } }
                }
            }
            Column {
                anchors { top: presenceCards.bottom; topMargin: 12; left: parent.left; right: parent.right }
                spacing: 8
                FinderText {
                    objectName: "weakWarning"
                    width: parent.width
                    visible: !!dlg.ctl && dlg.ctl.calibration.state === "weak"
                    color: "#ffb74d"
                    text: qsTr("The object barely stands out inside this box and may be partly hidden, so its time can be under-counted. Try boxing it more tightly, or the part of it that stays visible.")
                }
                Row {
                    spacing: 16
                    TimeField {
                        id: fromField; objectName: "fromTime"; label: qsTr("From"); ms: dlg.ctl && dlg.ctl.presencePlan && dlg.ctl.presencePlan.startMs ? dlg.ctl.presencePlan.startMs : 0
                        onCommitted: function(t) { dlg.ctl.setPresenceRange(t, dlg.ctl.presencePlan.endMs) }
                    }
                    TimeField {
                        id: toField; objectName: "toTime"; label: qsTr("To"); ms: dlg.ctl && dlg.ctl.presencePlan && dlg.ctl.presencePlan.endMs ? dlg.ctl.presencePlan.endMs : 0
                        onCommitted: function(t) { dlg.ctl.setPresenceRange(dlg.ctl.presencePlan.startMs, t) }
                    }
                }
                Row {
                    spacing: 8
                    Repeater {
                        objectName: "unitChips"
                        model: dlg.ctl ? dlg.ctl.unitOptions : []
                        Button {
                            objectName: "unitChip" + modelData.minutes
                            text: qsTr("%1 min").arg(modelData.minutes)
                            checkable: true
                            checked: dlg.ctl.presenceUnit === modelData.minutes
                            enabled: modelData.available
                            readonly property string tip: Finder.unitTooltip(modelData)
                            ToolTip.visible: hovered && tip !== ""
                            ToolTip.text: tip
                            onClicked: dlg.ctl.presenceUnit = modelData.minutes
                        }
                    }
                }
                FinderText {
                    objectName: "planLine"
                    width: parent.width
                    text: dlg.ctl ? Finder.planText(dlg.ctl.presencePlan, dlg.ctl.presenceUnit) : ""
                    readonly property string tip: dlg.ctl ? Finder.planTooltip(dlg.ctl.presencePlan) : ""
                    HoverHandler { id: planHover }
                    ToolTip.visible: planHover.hovered && tip !== ""
                    ToolTip.text: tip
                }
                FinderText { objectName: "fallbackNote"; text: dlg.ctl ? Finder.fallbackNote(dlg.ctl.presencePlan, dlg.ctl.presenceUnit) : ""; visible: text !== "" }
                FinderText { objectName: "scanError"; text: dlg.scanError; visible: text !== ""; color: "#ff8a65" }
                Row {
                    spacing: 12
                    Button {
                        objectName: "presenceStart"
                        text: qsTr("Start")
                        enabled: dlg.presenceBlock === ""
                        onClicked: dlg.ctl.startPresenceScan()
                    }
                    FinderText { objectName: "presenceBlock"; text: dlg.presenceBlock; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }

        Item {
            objectName: "presenceScanPage"
            visible: dlg.mode === 1 && dlg.presencePage === 1
            anchors { fill: parent; topMargin: tabs.height + 12 }
            Column {
                width: parent.width
                spacing: 10
                FinderText { objectName: "scanTitle"; font.pixelSize: 18; text: dlg.ctl && dlg.ctl.scanState === 3 ? qsTr("Verifying the state changes") : qsTr("Scanning the region") }
                FinderText { objectName: "scanProgress"; text: dlg.ctl ? qsTr("%1 of %2 samples").arg(dlg.ctl.scanDone).arg(dlg.ctl.scanTotal) : "" }
                PresenceBand { width: parent.width; interactive: false }
                Button { objectName: "scanStop"; text: qsTr("Stop"); onClicked: { dlg.ctl.stopPresenceScan(); dlg.presencePage = 0 } }
            }
        }

        Flickable {
            objectName: "presenceReportPage"
            visible: dlg.mode === 1 && dlg.presencePage === 2
            anchors { fill: parent; topMargin: tabs.height + 12 }
            contentHeight: report.height
            clip: true
            Column {
                id: report
                width: parent.width
                spacing: 10
                readonly property bool nothing: Finder.nothingRecorded(dlg.presenceResult, dlg.rangeMs)
                readonly property var rows: Finder.ledger(dlg.presenceResult)
                FinderText {
                    objectName: "nothingRecorded"
                    visible: report.nothing
                    text: qsTr("Nothing was recorded on this camera during the range.")
                }
                Column {
                    objectName: "ledger"
                    visible: !report.nothing && !!report.rows
                    spacing: 4
                    Repeater {
                        model: report.rows ? report.rows : []
                        FinderText { objectName: "ledgerRow"; text: modelData.name + "    " + Finder.durationText(modelData.ms) + "    " + modelData.percent + "%" }
                    }
                    FinderText {
                        objectName: "ledgerShare"
                        text: qsTr("Shares of the %1 that was classified.").arg(Finder.durationText(dlg.presenceResult.classifiedMs))
                        readonly property string tip: dlg.ctl ? Finder.resolutionTooltip(dlg.presenceResult, dlg.ctl.presenceUnit) : ""
                        HoverHandler { id: shareHover }
                        ToolTip.visible: shareHover.hovered
                        ToolTip.text: tip
                    }
                }
                FinderText {
                    objectName: "nothingClassified"
                    width: parent.width
                    visible: !report.nothing && !report.rows
                    text: qsTr("No time in this range could be classified, so there is nothing to break down. Play a stretch that is really empty and mark it as a reference.")
                }
                Repeater {
                    model: report.nothing ? [] : Finder.footnotes(dlg.presenceResult, dlg.rangeMs)
                    FinderText { objectName: "footnote"; width: report.width; text: modelData; font.pixelSize: 12; color: "#b0b0b0" }
                }
                PresenceBand { id: reportBand; width: parent.width; visible: !report.nothing; interactive: true }
                Row {
                    visible: !report.nothing
                    spacing: 16
                    FrameCard {
                        objectName: "previewCard"; heading: qsTr("Preview"); drawable: false; imageKey: "presencePreview"
                        slot: dlg.ctl ? dlg.ctl.presencePreview : ({})
                        box: dlg.presenceBox
                        visible: dlg.previewMs >= 0 && !dlg.previewUnrecorded
                    }
                    FinderText { objectName: "previewNoRecording"; visible: dlg.previewUnrecorded; text: qsTr("No recording at this moment.") }
                    Column {
                        spacing: 8
                        Button {
                            objectName: "markEmpty"
                            visible: dlg.previewMs >= 0 && Finder.canMarkEmpty(dlg.displaySegments, dlg.previewMs)
                            text: qsTr("The object was not there in this stretch")
                            onClicked: dlg.ctl.markEmptyAt(dlg.previewMs)
                        }
                        FinderText { objectName: "refineText"; width: 420; text: dlg.refineText; visible: text !== "" }
                        Button {
                            objectName: "refineShow"
                            visible: dlg.refinedMs >= 0
                            text: qsTr("Show")
                            onClicked: dlg.previewAt(dlg.refinedMs)
                        }
                    }
                }
                Row {
                    spacing: 16
                    Button { objectName: "changeSettings"; text: qsTr("Change settings"); onClicked: dlg.presencePage = 0 }
                    Button { objectName: "presenceDone"; text: qsTr("Done"); onClicked: dlg.close() }
                }
            }
        }
    }

    // The band of the presence result: a row per server-calendar day when
    // the range spans days, its time axis, the legend, hover details, the
    // preview on a click and the refinement markers.
    component PresenceBand: Column {
        id: pb
        property bool interactive: true
        readonly property var plan: dlg.ctl ? dlg.ctl.presencePlan : null
        readonly property var rows: plan ? Finder.bandRows(plan.startMs, plan.endMs, dlg.dayStart) : []
        readonly property bool multiDay: rows.length > 1
        spacing: 4
        function colourOf(state) {
            switch (state) {
            case "present": return "#ef6c00"
            case "empty": return "#43a047"
            case "lighting": return "#8e24aa"
            case "no-recording": return "#424242"
            default: return "#9e9e9e"
            }
        }
        Repeater {
            objectName: "bandRows"
            model: pb.rows
            Item {
                id: rowItem
                objectName: "bandRow"
                readonly property var row: modelData
                readonly property real span: row.endMs - row.startMs
                readonly property int step: Finder.axisStepHours(span, pb.multiDay)
                function xOf(t) { return (t - row.startMs) / span * width }
                width: pb.width
                height: 40
                FinderText { id: dayLabel; objectName: "dayLabel"; width: 90; text: pb.multiDay ? dlg.dateText(rowItem.row.startMs) : ""; font.pixelSize: 11 }
                Item {
                    id: strip
                    x: pb.multiDay ? 96 : 0
                    width: parent.width - x
                    height: 24
                    function xOf(t) { return (t - rowItem.row.startMs) / rowItem.span * width }
                    Rectangle { anchors.fill: parent; color: "#2b3035" }
                    Repeater {
                        model: Finder.rowSegments(dlg.displaySegments, rowItem.row)
                        Rectangle {
                            objectName: "bandSegment"
                            x: strip.xOf(modelData.startMs); width: Math.max(1, strip.xOf(modelData.endMs) - x)
                            height: strip.height
                            color: pb.colourOf(modelData.state)
                        }
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: pb.interactive
                        readonly property real t: rowItem.row.startMs + mouseX / width * rowItem.span
                        readonly property var seg: Finder.segmentAt(dlg.displaySegments, t)
                        onClicked: dlg.previewAt(Math.floor(t))
                        ToolTip.visible: containsMouse
                        ToolTip.text: dlg.fmt(t) + (seg ? "\n" + Finder.segmentLabel(seg) + "\n"
                                                        + qsTr("This stretch: %1 – %2 (%3)").arg(dlg.fmt(seg.startMs)).arg(dlg.fmt(seg.endMs))
                                                          .arg(Finder.durationText(seg.endMs - seg.startMs)) : "")
                                      + "\n" + qsTr("Click to play back from here")
                    }
                    Repeater {
                        model: pb.interactive ? Finder.refineMarkers(dlg.displaySegments, rowItem.row) : []
                        Rectangle {
                            objectName: "refineMarker"
                            property real boundaryMs: modelData
                            x: strip.xOf(modelData) - 5; y: -6
                            width: 10; height: 10; radius: 5
                            color: "#ffcc33"
                            MouseArea {
                                id: markerArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: dlg.refineAt(parent.boundaryMs)
                                ToolTip.visible: containsMouse
                                ToolTip.text: qsTr("Pinpoint the change near %1").arg(dlg.fmt(parent.boundaryMs))
                            }
                        }
                    }
                }
                Repeater {
                    model: pb.multiDay ? 0 : Math.floor(rowItem.span / (rowItem.step * 3600000)) + 1
                    FinderText {
                        objectName: "axisLabel"
                        readonly property real t: rowItem.row.startMs + index * rowItem.step * 3600000
                        x: strip.x + strip.xOf(t); y: strip.height + 2
                        text: dlg.clockText(t)
                        font.pixelSize: 10
                    }
                }
            }
        }
        Row {
            objectName: "legend"
            spacing: 12
            Repeater {
                model: Finder.legendStates(dlg.presenceResult)
                Row {
                    spacing: 4
                    Rectangle { width: 12; height: 12; color: pb.colourOf(modelData) }
                    FinderText { objectName: "legendEntry"; text: Finder.stateName(modelData); font.pixelSize: 12 }
                }
            }
        }
    }
}
