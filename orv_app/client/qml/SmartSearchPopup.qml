import QtQuick
import "component"
import "qrc:/smartsearch.js" as Rules

// The "Smart Search" popup of one camera: the search kind the server offers,
// the region as a 10 x 10 grid, the period, sensitivity and frame skipping,
// the human and vehicle options; Start creates one server task through the
// camera's smart-search service. Settings are remembered per channel for the
// session. Opened by SmartSearchButton, which shows the callback's outcome.
BaseModalPopup {
    id: popup
    objectName: "smartSearchPopup"
    popupTitle: qsTr("Smart Search")
    popupWidth: 720
    popupHeight: 600

    readonly property var rules: Rules
    property string channelID: ""
    property var service: null
    // The tile the search was asked from (for a dewarped fisheye view), or null.
    property var view: null
    property var functionNames: []
    property string currentVersion: ""
    property string latestVersion: ""
    readonly property var kinds: Rules.shownKinds(functionNames, debug)
    readonly property bool debug: globalData.enableDebug === true
    // The popup's settings (Rules.defaultState()); replaced, never edited in
    // place, so bindings follow.
    property var s: Rules.defaultState()
    // Per channel, for the session.
    property var remembered: ({})
    // A refusal shown inside the popup ("" when none).
    property string hint: ""
    readonly property bool startEnabled: Rules.startEnabled(s.startMs, s.endMs, channelID)
    readonly property bool durationHintShown: s.duration === 0 && !startEnabled
    readonly property bool newerVersion: Rules.versionNewer(latestVersion, currentVersion)

    // Start's outcome for the host: a refusal before sending ("setup"), or
    // the createTask callback (code, message, httpStatus) with the channel.
    signal refused(string kind)
    signal started(string channelID, var params)
    signal finished(string channelID, var code, string message, int httpStatus)
    signal applicationPageRequested(string channelID)

    // Opens for a channel with the service's functions and versions; the
    // period defaults to the hour before `aroundMs` (the timeline's time).
    function openFor(chID, svc, aroundMs, tile) {
        channelID = chID
        service = svc
        view = tile || null
        functionNames = Rules.parseFunctions(svc ? svc.functions : "", functionNames)
        currentVersion = svc ? svc.currentVersion : ""
        latestVersion = svc ? svc.latestVersion : ""
        hint = ""
        const kept = remembered[chID]
        if (kept) {
            s = Rules.copyState(kept)
        } else {
            const fresh = Rules.defaultState()
            const end = aroundMs > 0 ? aroundMs : Date.now()
            fresh.startMs = end - 3600000
            fresh.endMs = end
            s = fresh
        }
        if (kinds.indexOf(s.kind) < 0)
            update({ kind: 0 })
        visible = true
    }
    function close() { visible = false }
    onCloseRequested: close()

    // Replaces members of the state.
    function update(changes) {
        const next = Rules.copyState(s)
        for (const k in changes)
            next[k] = changes[k]
        s = next
        hint = ""
    }
    function setKind(value) { update({ kind: value }) }
    function setCell(column, row, on) {
        const g = s.grid.slice()
        g[row * Rules.GRID_COLUMNS + column] = on
        update({ grid: g })
    }
    function clearGrid() { update({ grid: Rules.defaultState().grid }) }
    function setPeriod(startMs, endMs) { update({ startMs: startMs, endMs: endMs, duration: 0 }) }
    // A duration choice: 0 "Specify end time", else hours after the start.
    function setDuration(index) {
        const hours = Rules.DURATION_HOURS[index]
        update(hours > 0 ? { duration: index, endMs: s.startMs + hours * 3600000 } : { duration: 0 })
    }
    function setHuman(changes) {
        const h = Rules.copyState(s.human)
        for (const k in changes) h[k] = changes[k]
        update({ human: h })
    }
    function setVehicle(changes) {
        const v = Rules.copyState(s.vehicle)
        for (const k in changes) v[k] = changes[k]
        update({ vehicle: v })
    }

    // A new start keeps a chosen duration.
    function setStart(ms) {
        const hours = Rules.DURATION_HOURS[s.duration]
        update(hours > 0 ? { startMs: ms, endMs: ms + hours * 3600000 } : { startMs: ms })
    }
    function withDay(ms, day) {
        const d = new Date(ms)
        const out = new Date(day)
        out.setHours(d.getHours(), d.getMinutes(), d.getSeconds(), 0)
        return out.getTime()
    }
    // hh : mm : ss of a time (ms), edited in place.
    component TimeFields: Row {
        id: fields
        property real value: 0
        signal edited(real ms)
        spacing: 2
        function two(n) { return (n < 10 ? "0" : "") + n }
        function with_(part, n) {
            const d = new Date(value)
            if (part === 0) d.setHours(n)
            else if (part === 1) d.setMinutes(n)
            else d.setSeconds(n)
            return d.getTime()
        }
        Repeater {
            model: 3
            PanelTextField {
                width: 36; height: 32
                maximumLength: 2
                validator: IntValidator { bottom: 0; top: index === 0 ? 23 : 59 }
                readonly property var d: new Date(fields.value)
                text: fields.two(index === 0 ? d.getHours() : index === 1 ? d.getMinutes() : d.getSeconds())
                onTextEdited: if (text.length > 0)
                                  fields.edited(fields.with_(index, Math.min(index === 0 ? 23 : 59, parseInt(text, 10) || 0)))
            }
        }
    }

    // A dewarped fisheye view's lens and current view, or null.
    function fisheyeInfo() {
        const d = view && view.dewarper ? view.dewarper : null
        if (!d || d.dewarped !== true)
            return null
        const lens = view.fisheyeLens || { normRadiusX: 0.5, normRadiusY: 0.5, maxLatitudeAngle: 45, excludedRadiusRatio: 0 }
        const ptz = d.fisheyePTZ
        return {
            norm_radius_x: lens.normRadiusX, norm_radius_y: lens.normRadiusY,
            max_latitude_angle: lens.maxLatitudeAngle, excluded_radius_ratio: lens.excludedRadiusRatio,
            pan: ptz ? ptz.x : 0, tilt: ptz ? ptz.y : 0, zoom: ptz ? ptz.z : 0,
            mount_type: d.fisheyeMountType, view_type: d.fisheyeViewType
        }
    }
    function bothCapabilities() {
        return dataService.isServiceSupportedByChannelID(channelID, "open_ai", "cmd", "bypass_cmd_v2")
               && dataService.isServiceSupportedByChannelID(channelID, "open_ai", "cmd", "bypass_cmd_smartsearch")
    }
    function context() {
        return {
            user: dataService.username, channelID: channelID, kinds: kinds,
            processor: bothCapabilities() ? (setting.enableSmartSearchAccel ? "auto" : "cpu") : "",
            fisheye: fisheyeInfo(), advanced: debug && s.advancedShown,
            center: dataService.isFederate === true, available: !!service && service.available === true
        }
    }

    function start() {
        if (!startEnabled)
            return false
        const ctx = context()
        const why = Rules.refusal(s, ctx)
        if (why === "setup" || !service) {
            refused(why)
            return false
        }
        if (why === "region") {
            hint = qsTr("Select the region and time duration for analysis.")
            return false
        }
        if (why === "vehicle") {
            hint = qsTr("You need to select at least one vehicle type.")
            return false
        }
        const params = Rules.buildParams(s, ctx)
        const chID = channelID
        const svc = service
        const copy = remembered
        copy[chID] = Rules.copyState(s)
        remembered = copy
        close()
        started(chID, params)
        svc.createTask(params, function(code, message, httpStatus) {
            if (code === 0) {
                // The grid is cleared for the next opening.
                const kept = popup.remembered
                if (kept[chID]) {
                    kept[chID].grid = Rules.defaultState().grid
                    popup.remembered = kept
                }
            }
            popup.finished(chID, code, message, httpStatus)
        })
        return true
    }

    // ---- the screen --------------------------------------------------------------

    Column {
        anchors { fill: parent; margins: 16 }
        spacing: 10

        Row {
            objectName: "smartSearchKinds"
            spacing: 6
            Repeater {
                model: popup.kinds
                PanelTextButton {
                    objectName: "smartSearchKind_" + modelData
                    text: qsTranslate("SmartSearchPopup", Rules.KINDS[modelData].label)
                    primary: popup.s.kind === modelData
                    onClicked: popup.setKind(modelData)
                }
            }
        }

        Row {
            spacing: 16
            // The region: 10 x 10 cells, toggled by a click.
            Grid {
                id: cells
                objectName: "smartSearchGrid"
                columns: Rules.GRID_COLUMNS
                enabled: popup.s.kind !== 3
                opacity: enabled ? 1 : 0.4
                Repeater {
                    model: Rules.GRID_ROWS * Rules.GRID_COLUMNS
                    Rectangle {
                        readonly property bool on: popup.s.grid[index] === true
                        width: 32; height: 24
                        color: on ? "#661c8ae7" : "#1f2327"
                        border.color: "#4a525b"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: popup.setCell(index % Rules.GRID_COLUMNS, Math.floor(index / Rules.GRID_COLUMNS), !parent.on)
                        }
                    }
                }
            }
            Column {
                spacing: 8
                width: 330
                Row {
                    objectName: "smartSearchFrom"
                    spacing: 4
                    DateEdit {
                        width: 120
                        calDate: new Date(popup.s.startMs)
                        dateFormat: dataService.dateFormat
                        onDateChanged: function(day) { popup.setStart(popup.withDay(popup.s.startMs, day)) }
                    }
                    TimeFields {
                        value: popup.s.startMs
                        onEdited: function(ms) { popup.setStart(ms) }
                    }
                }
                Row {
                    objectName: "smartSearchTo"
                    visible: popup.s.duration === 0
                    spacing: 4
                    DateEdit {
                        width: 120
                        calDate: new Date(popup.s.endMs)
                        dateFormat: dataService.dateFormat
                        onDateChanged: function(day) { popup.setPeriod(popup.s.startMs, popup.withDay(popup.s.endMs, day)) }
                    }
                    TimeFields {
                        value: popup.s.endMs
                        onEdited: function(ms) { popup.setPeriod(popup.s.startMs, ms) }
                    }
                }
                PanelComboBox {
                    objectName: "smartSearchDuration"
                    width: 200
                    model: Rules.DURATION_HOURS.map(function(h) {
                        return h === 0 ? qsTr("Specify end time") : qsTr("%n hour(s)", "", h)
                    })
                    currentIndex: popup.s.duration
                    onActivated: function(i) { popup.setDuration(i) }
                }
                ZoltText {
                    objectName: "smartSearchDurationHint"
                    visible: popup.durationHintShown
                    text: qsTr("The duration must be at least 30 seconds.")
                    color: "#ff6b6b"
                    fontSize: 12
                }
                PanelComboBox {
                    objectName: "smartSearchSensitivity"
                    width: 200
                    model: Rules.SENSITIVITY_LABELS.map(function(t) { return qsTranslate("SmartSearchPopup", t) })
                    currentIndex: popup.s.sensitivity
                    onActivated: function(i) { popup.update({ sensitivity: i }) }
                }
                PanelComboBox {
                    objectName: "smartSearchSkip"
                    width: 200
                    model: Rules.SKIP_LABELS.map(function(t) { return qsTranslate("SmartSearchPopup", t) })
                    currentIndex: popup.s.skip
                    onActivated: function(i) { popup.update({ skip: i }) }
                }
                Column {
                    visible: popup.s.kind === 4
                    spacing: 4
                    PanelCheckBox {
                        text: qsTr("Only tops with this color")
                        checked: popup.s.human.colorOn
                        onClicked: popup.setHuman({ colorOn: !popup.s.human.colorOn })
                    }
                    PanelComboBox {
                        width: 160
                        model: Rules.COLORS.map(function(c) { return qsTranslate("SmartSearchPopup", c.label) })
                        currentIndex: popup.s.human.color
                        onActivated: function(i) { popup.setHuman({ color: i }) }
                    }
                    PanelCheckBox {
                        text: qsTr("Only tops with text")
                        checked: popup.s.human.text
                        onClicked: popup.setHuman({ text: !popup.s.human.text })
                    }
                }
                Column {
                    visible: popup.s.kind === 5
                    spacing: 4
                    Repeater {
                        model: Rules.VEHICLES
                        PanelCheckBox {
                            objectName: "smartSearchVehicle_" + modelData
                            text: ({ car: qsTr("Car"), motorcycle: qsTr("Motorcycle"), bus: qsTr("Bus"),
                                     truck: qsTr("Truck"), bicycle: qsTr("Bicycle") })[modelData]
                            checked: popup.s.vehicle[modelData] === true
                            onClicked: { const c = {}; c[modelData] = !checked; popup.setVehicle(c) }
                        }
                    }
                    PanelComboBox {
                        width: 160
                        model: [qsTr("All")].concat(Rules.COLORS.map(function(c) { return qsTranslate("SmartSearchPopup", c.label) }))
                        currentIndex: popup.s.vehicle.carColor
                        onActivated: function(i) { popup.setVehicle({ carColor: i }) }
                    }
                }
                PanelCheckBox {
                    objectName: "smartSearchAdvanced"
                    visible: popup.debug
                    text: qsTr("Advanced settings")
                    checked: popup.s.advancedShown
                    onClicked: popup.update({ advancedShown: !popup.s.advancedShown })
                }
            }
        }

        ZoltText {
            objectName: "smartSearchHint"
            visible: popup.hint !== ""
            text: popup.hint
            color: "#ff6b6b"
            fontSize: 12
        }
        Column {
            objectName: "smartSearchVersionHint"
            visible: popup.newerVersion
            spacing: 2
            ZoltText {
                text: "<a href=\"app\">" + qsTr("A newer version of %1 is available.").arg(Rules.APP_NAME) + "</a>"
                textFormat: Text.RichText
                fontSize: 12
                onLinkActivated: popup.applicationPageRequested(popup.channelID)
            }
            ZoltText {
                text: qsTr("To use the latest features, update %1 and %2 to the latest version.")
                      .arg(Rules.APP_NAME).arg(Qt.application.name)
                fontSize: 12
            }
        }
        PanelTextButton {
            objectName: "smartSearchStart"
            text: qsTr("Start")
            primary: true
            enabled: popup.startEnabled
            opacity: enabled ? 1 : 0.4
            onClicked: popup.start()
        }
    }
}
