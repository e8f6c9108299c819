import QtQuick
import QtQuick.Controls
import QtQuick.Window
import ".."
import "../../component"
import "EventRuleTypes.js" as Types
import "EventRuleWizardDataManager.js" as DataManager
import "EventRuleWizardDisplayFormatter.js" as DisplayFormatter
import "EventRuleWizardScheduleService.js" as ScheduleService

// The event-rule wizard: creates a rule or edits one on the server of the
// login in four steps (name, events and actions, schedule, summary). It owns
// every piece of rule state while it is open; its tabs, popups and forms show
// that state and report edits. The main window makes it once and sets only
// mode, ruleId and preferredChannelID before each showing; everything else is
// reset when it becomes visible.
//
// mode, ruleId, ruleName, ruleEnabled, eventList, actionList, currentStep,
// cameraSelectorMode, eventTypes, actionTypes, showAtCenter,
// openEventSelector and openActionSelector are read and called by the
// automation operations by these names.
BaseDialog {
    id: wizard
    objectName: "eventRuleWizard"

    // ---- set by the opener ----
    property string mode: "add"
    property string ruleId: ""
    property string preferredChannelID: ""

    // ---- rule state ----
    property string ruleName: ""
    property string ruleDescription: ""
    property bool ruleEnabled: true
    property bool triggerByAllEvents: false
    property int simultaneousTime: 10
    property int maskedTime: 10
    property int actionTime: 10
    // Replaced by a new array on every change, never changed in place.
    property var eventList: []
    property var actionList: []
    property string scheduleGuid: ""
    property string scheduleName: ""
    property int currentStep: 0
    property bool isSaving: false
    property string errorText: ""

    // ---- selector state ----
    property string cameraSelectorMode: "event"
    property int editingIndex: -1
    property int selectorEventTypeIndex: 0
    property int selectorActionTypeIndex: 0
    property string selectorFormName: ""
    property string selectorSearchText: ""
    property var _pendingEditFormParams: null
    property int selectorPpeValue: 0
    property bool formsReady: false

    property string urlCurrentActionId: ""
    property var _urlConfigMap: ({})
    property var _urlConfigList: []
    property int _eventProfileCount: -1
    property int _actionProfileCount: -1
    property bool _noActionConfirmed: false
    property bool _checkingEventUrl: false
    property string _lastConfirmedEventUrlKey: ""
    property string _pendingEventUrlCheckKey: ""
    property string _pendingDuplicateEventUrlConfirmKey: ""
    property bool capabilityReady: false
    // Numbers the openings, so that a late answer to an earlier opening's
    // own request is dropped.
    property int _opening: 0

    // ---- schedule step ----
    property bool isAddingSchedule: false
    property string editingScheduleGuid: ""
    property string editingScheduleName: ""
    property var originalScheduleData: null
    property bool scheduleDataChanged: false
    property int scheduleUsageRequestId: 0
    property bool _pendingNavigateAfterSave: false
    property var _pendingScheduleSwitch: null
    property var existingProfiles: []
    // Which save the schedule signals answer: "create", "update" or "".
    property string _scheduleSaving: ""
    readonly property alias scheduleOptions: scheduleOptionsModel
    readonly property alias scheduleUsage: scheduleUsageModel
    readonly property bool isCustomSchedule: {
        scheduleOptionsModel.count // re-read when the options are rebuilt
        return ScheduleService.isCustomScheduleSelected(scheduleGuid, scheduleOptionsModel)
    }
    readonly property string scheduleDisplayName: displayScheduleName()

    readonly property var eventTypes: buildTypeList(Types.eventTypes, false)
    readonly property var actionTypes: buildTypeList(Types.actionTypes, true)
    readonly property int defaultEventTypeCode: 536936448
    readonly property int defaultActionTypeCode: 1

    signal accepted()
    signal rejected()

    title: mode === "edit" ? qsTr("Edit Rule") : qsTr("Add Rule")
    width: 1080
    height: 760
    minimumWidth: 900
    minimumHeight: 640

    onEscapeKeyPressed: if (!isSaving) cancel()

    // ---- type lists ----
    function eventTypeName(key) {
        switch (key) {
        case "motionDetection": return qsTr("Motion Detection")
        case "alarmInput": return qsTr("Alarm Input")
        case "audioDetection": return qsTr("Audio Detection")
        case "crossLine": return qsTr("Cross Line")
        case "autoTracking": return qsTr("Digital Autotracking")
        case "intrusion": return qsTr("Intrusion Detection")
        case "tampering": return qsTr("Tampering Detection")
        case "pir": return qsTr("PIR Detection")
        case "vlpAll": return qsTr("LPR License Plate Recognition (All)")
        case "vlpAllow": return qsTr("LPR License Plate Recognition (Allowed)")
        case "vlpDeny": return qsTr("LPR License Plate Recognition (Denied)")
        case "abandonedObject": return qsTr("Abandoned Object Detection")
        case "missingObject": return qsTr("Missing Object Detection")
        case "humanDetection": return qsTr("Human Detection")
        case "vehicleDetection": return qsTr("Vehicle Detection")
        case "departure": return qsTr("Departure Detection")
        case "wrongWay": return qsTr("Wrong Way Detection")
        case "loitering": return qsTr("Loitering Detection")
        case "shock": return qsTr("Shock Detection")
        case "twoWheeledDetection": return qsTr("2-Wheeled Vehicle Detection")
        case "cameraFailure": return qsTr("Connection Error")
        case "cameraReconnection": return qsTr("Reconnection")
        case "preTemperatureAbove": return qsTr("High Temperature Warning")
        case "alarmTemperatureAbove": return qsTr("High Temperature Alarm")
        case "preTemperatureBelow": return qsTr("Low Temperature Warning")
        case "alarmTemperatureBelow": return qsTr("Low Temperature Alarm")
        case "fire": return qsTr("Fire Detection")
        case "recordingFailure": return qsTr("Recording Space Error")
        case "recordingWarning": return qsTr("Recording Space Warning")
        case "storageFull": return qsTr("Recording Space Full")
        case "storageResume": return qsTr("Recording Space Restored")
        case "diskWarning": return qsTr("Disk warning")
        case "diskError": return qsTr("Disk error")
        case "diskHours": return qsTr("Disk lifetime warning")
        case "eventUrl": return qsTr("Event URL")
        case "hddIssue": return qsTr("HDD Error")
        case "clientTrigger": return qsTr("Client Trigger Event")
        case "zHumanDetection": return qsTr("Area Intrusion")
        case "zHumanCrossLine": return qsTr("Cross-line Counting")
        case "zHumanAreaDensity": return qsTr("Area Density")
        case "zHumanAreaStay": return qsTr("Area Stay")
        case "ai": return qsTr("AI Event")
        }
        return ""
    }
    function eventTypeGroup(key) {
        switch (key) {
        case "recordingFailure": case "recordingWarning": case "storageFull": case "storageResume":
            return qsTr("Recording Storage")
        case "diskWarning": case "diskError": case "diskHours":
            return qsTr("Disk")
        case "eventUrl":
            return qsTr("Other")
        case "zHumanDetection": case "zHumanCrossLine": case "zHumanAreaDensity": case "zHumanAreaStay": case "ai":
            return qsTr("AI Event")
        }
        return eventTypeName(key) !== "" ? qsTr("Camera") : ""
    }
    function actionTypeName(key) {
        switch (key) {
        case "eventRecording": return qsTr("Event Recording")
        case "alarmOutput": return qsTr("Alarm Output")
        case "cameraControl": return qsTr("Camera Control")
        case "takeSnapshot": return qsTr("Take Snapshot")
        case "notification": return qsTr("Push Notification")
        case "email": return qsTr("Email")
        case "sms": return qsTr("SMS")
        case "digitalOutput": return qsTr("Digital Output")
        case "relayOutput": return qsTr("Relay Output")
        case "url": return qsTr("Action URL")
        }
        return ""
    }
    function actionTypeGroup(key) {
        switch (key) {
        case "eventRecording": case "alarmOutput": case "cameraControl": case "takeSnapshot":
            return qsTr("Camera")
        case "notification": case "email": case "sms":
            return qsTr("Notification")
        case "digitalOutput": case "relayOutput":
            return qsTr("Digital I/O")
        case "url":
            return qsTr("Other")
        }
        return ""
    }
    // The offered types, in table order without the hidden ones, each with
    // the wizard's display name and group (a key it has no name for shows
    // the key and the table's group).
    function buildTypeList(table, isAction) {
        var out = []
        for (var i = 0; table && i < table.length; ++i) {
            var t = table[i]
            if (t.hidden)
                continue
            var name = isAction ? actionTypeName(t.key) : eventTypeName(t.key)
            var group = isAction ? actionTypeGroup(t.key) : eventTypeGroup(t.key)
            var e = { code: t.code, key: t.key, name: name !== "" ? name : t.key,
                      group: group !== "" ? group : (t.group || ""), showCameraTips: t.showCameraTree !== false }
            if (!isAction) {
                e.capabilityField = t.capability || ""
                e.sourceType = t.sourceType || ""
                e.applyDisabled = t.applyDisabled === true
            }
            out.push(e)
        }
        return out
    }
    function typeNameOfKey(key, isAction) {
        var n = isAction ? actionTypeName(key) : eventTypeName(key)
        return n !== "" ? n : key
    }
    function translate(text) {
        switch (text) {
        case "Every day": return qsTr("Every day")
        case "Workdays": return qsTr("Workdays")
        case "Weekends": return qsTr("Weekends")
        case "Custom Schedule": return qsTr("Custom Schedule")
        case "Add Schedule": return qsTr("Add Schedule")
        case "Local": return qsTr("Local")
        }
        return text
    }

    // ---- opening and closing ----
    Connections {
        target: wizard
        function onVisibleChanged() {
            if (wizard.visible)
                wizard.opened()
            else
                wizard.closedDown()
        }
    }
    function opened() {
        formsReady = true
        initialise()
        if (dataService)
            dataService.fetchUrlConfigs("")
    }
    function closedDown() {
        if (eventsTab.item && typeof eventsTab.item.closeChildDialogs === "function")
            eventsTab.item.closeChildDialogs()
        dialogs.closeAll()
        hideProfileList()
        if (selector.item)
            selector.item.visible = false
        cameraSelectorMode = ""
        formsReady = false
        preferredChannelID = ""
    }

    function hideProfileList() {
        var list = profileList.item
        if (!list)
            return
        if (typeof list.hide === "function")
            list.hide()
        else
            list.visible = false
    }
    function resetScheduleState() {
        isAddingSchedule = false
        editingScheduleGuid = ""
        editingScheduleName = ""
        originalScheduleData = null
        scheduleDataChanged = false
        _pendingNavigateAfterSave = false
        _pendingScheduleSwitch = null
        _scheduleSaving = ""
        scheduleUsageModel.clear()
    }

    function initialise() {
        _opening += 1
        currentStep = 0
        errorText = ""
        isSaving = false
        resetScheduleState()
        ruleName = ""
        ruleDescription = ""
        ruleEnabled = true
        triggerByAllEvents = false
        simultaneousTime = 10
        maskedTime = 10
        actionTime = 10
        eventList = []
        actionList = []
        scheduleGuid = ""
        scheduleName = ""
        cameraSelectorMode = "event"
        editingIndex = -1
        selectorEventTypeIndex = 0
        selectorActionTypeIndex = 0
        selectorFormName = ""
        selectorSearchText = ""
        selectorPpeValue = 0
        _pendingEditFormParams = null
        urlCurrentActionId = ""
        _urlConfigMap = ({})
        _urlConfigList = []
        _eventProfileCount = -1
        _actionProfileCount = -1
        _noActionConfirmed = false
        _checkingEventUrl = false
        _lastConfirmedEventUrlKey = ""
        _pendingEventUrlCheckKey = ""
        _pendingDuplicateEventUrlConfirmKey = ""
        capabilityReady = false
        existingProfiles = []
        _ruleScheduleName = ""
        if (mode === "add") {
            ruleName = defaultRuleName()
            ruleId = ""
        }
        if (dataService) {
            dataService.fetchSchedules()
            capabilityReady = false
            dataService.fetchCapabilities()
        }
        fetchProfileCount(3)
        fetchProfileCount(4)
        if (mode === "edit" && ruleId !== "")
            loadRule()
        pushTimesToEventsTab()
    }

    // "Rule" and the smallest number from 1 up that no rule bears.
    function defaultRuleName() {
        var model = dataService ? dataService.eventRuleModel : null
        if (!model)
            return "Rule1"
        var taken = {}
        var count = model.rowCount()
        for (var i = 0; i < count; ++i) {
            var r = model.getRuleAt(i)
            if (r)
                taken[r.name] = true
        }
        var n = 1
        while (taken["Rule" + n])
            ++n
        return "Rule" + n
    }

    // ---- profile counts ----
    Component { id: timeoutTimer; Timer { repeat: false } }
    function fetchProfileCount(type) {
        if (!dataService || !dataService.url)
            return
        var opening = _opening
        var url = dataService.url + "/cfg/RuleList?type=" + encodeURIComponent(type)
                  + "&noGroup=0&sid=" + encodeURIComponent(dataService.sid)
        var xhr = new XMLHttpRequest()
        var timer = timeoutTimer.createObject(wizard, { interval: 90000 })
        var settled = false
        var finish = function(status, text) {
            if (settled)
                return
            settled = true
            timer.stop()
            timer.destroy()
            var count = 0
            if (status === 200) {
                try {
                    var list = JSON.parse(text).ruleList || []
                    for (var i = 0; i < list.length; ++i)
                        if (list[i] && list[i].isGroup === false)
                            ++count
                } catch (e) {
                    dataService.writeNetworkLog("", "[RECV] RuleList(type=" + type + ") count parse error: " + e)
                    count = 0
                }
            } else {
                dataService.writeNetworkLog("", "[RECV] RuleList(type=" + type + ") count fetch failed: " + status)
            }
            if (opening !== wizard._opening)
                return
            if (type === 3)
                wizard._eventProfileCount = count
            else
                wizard._actionProfileCount = count
        }
        timer.triggered.connect(function() { xhr.abort(); finish(0, "") })
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE)
                finish(xhr.status, xhr.responseText)
        }
        dataService.writeNetworkLog("", "[SEND] GET RuleList(type=" + type + ") count")
        xhr.open("GET", url)
        xhr.setRequestHeader("Authorization", String(dataService.sid))
        timer.start()
        xhr.send()
    }

    // ---- edit-mode load ----
    function channelName(id) {
        var ch = dataService ? dataService.getChannel(String(id)) : null
        return ch && ch.displayName ? ch.displayName : ""
    }
    function firstServerName() {
        var list = dataService ? dataService.autonomyList : null
        if (list && list.length > 0 && list[0] && list[0].serverName)
            return list[0].serverName
        return ""
    }
    function serverDisplayName() {
        var s = firstServerName()
        if (s !== "")
            return s
        if (dataService && dataService.hostname)
            return dataService.hostname
        return qsTr("Server")
    }
    function splitList(text, pattern) {
        var out = []
        var parts = String(text === undefined || text === null ? "" : text).split(pattern)
        for (var i = 0; i < parts.length; ++i) {
            var p = parts[i].trim()
            if (p !== "")
                out.push(p)
        }
        return out
    }
    function smsTargetNames(params) {
        var code = params.sms_country_code !== undefined ? String(params.sms_country_code) : ""
        var out = []
        var phones = [params.sms_phone1, params.sms_phone2]
        for (var i = 0; i < phones.length; ++i)
            if (phones[i] !== undefined && phones[i] !== null && String(phones[i]) !== "")
                out.push(code + String(phones[i]))
        return out
    }
    function eventEntryFromMap(ev, rule) {
        var code = ev.eventTypeCode || 0
        var key = Types.findEventTypeKeyByCode(code)
        var typeName = key ? typeNameOfKey(key, false) : ""
        if (!key)
            key = "motion"
        var params = ev.parameters || {}
        var sources = [], names = []
        var ids = params._sourceIds
        if (ids && ids.length > 0) {
            for (var i = 0; i < ids.length; ++i) {
                var id = String(ids[i])
                sources.push(id)
                if (key === "alarmInput" && id.length > 32)
                    names.push(DisplayFormatter.formatAlarmInputDisplay(dataService, id, params.status))
                else
                    names.push(channelName(id) || id)
            }
        } else if (ev.sourceId) {
            sources.push(String(ev.sourceId))
            names.push(channelName(ev.sourceId) || ev.sourceName || String(ev.sourceId))
        }
        if (key === "eventUrl" && sources.length === 0 && params.externalEventName)
            names = [String(params.externalEventName)]
        if (names.length === 0 && Types.isServerSourceType(Types.findEventTypeByKey(key))) {
            var server = firstServerName()
            if (server !== "")
                names = [server]
        }
        return { guid: ev.eventId || DataManager.createGuid(), name: ev.sourceName || "Event",
                 typeKey: key, typeCode: code,
                 type: Types.appendPpeSuffix(typeName || "Motion Detection", params.subEvent),
                 sources: sources, sourceNames: names,
                 sourceApp: rule.sourceApp || (dataService ? dataService.appId : ""), params: params }
    }
    function actionEntryFromMap(ac) {
        var code = ac.actionTypeCode || 0
        var key = Types.findActionTypeKeyByCode(code)
        var typeName = key ? typeNameOfKey(key, true) : "Event Recording"
        if (!key)
            key = "eventRecording"
        var params = ac.parameters || {}
        var targets = [], names = []
        var ids = params._targetIds
        if (ids && ids.length > 0) {
            for (var i = 0; i < ids.length; ++i) {
                var id = String(ids[i])
                targets.push(id)
                if (key === "alarmOutput" && id.length > 32)
                    names.push(DisplayFormatter.formatAlarmOutputDisplay(dataService, id, params.outputTypeLabel))
                else
                    names.push(channelName(id) || id)
            }
        } else if (key === "notification") {
            names = String(params.users || "").split(",")
        } else if (key === "email") {
            names = splitList(params.smtp_receiver, /[,;]/)
        } else if (key === "sms") {
            names = smsTargetNames(params)
        } else if (key === "url") {
            if (params.targetname)
                names = [String(params.targetname)]
            var target = params.target_guid || ac.targetId
            if (target)
                targets = [String(target)]
        } else if (ac.targetId) {
            targets = [String(ac.targetId)]
            names = [channelName(ac.targetId) || ac.targetName || String(ac.targetId)]
        }
        return { guid: ac.actionId || DataManager.createGuid(), name: ac.targetName || "Action",
                 typeKey: key, typeCode: code, type: typeName, targets: targets, targetNames: names,
                 params: params }
    }
    function loadRule() {
        var model = dataService ? dataService.eventRuleModel : null
        var rule = model ? model.getRuleById(ruleId) : null
        if (!rule)
            return
        var m = rule.toJson()
        ruleName = m.name || ""
        ruleDescription = m.description || ""
        ruleEnabled = m.enabled === true
        triggerByAllEvents = (m.triggerCondition || "any") === "all"
        simultaneousTime = m.simultaneousTime > 0 ? m.simultaneousTime : 10
        maskedTime = m.maskedTime > 0 ? m.maskedTime : 10
        actionTime = m.actionTime > 0 ? m.actionTime : 10
        scheduleGuid = m.scheduleGuid || ""
        var events = [], actions = []
        var i
        for (i = 0; m.events && i < m.events.length; ++i)
            events.push(eventEntryFromMap(m.events[i], m))
        for (i = 0; m.actions && i < m.actions.length; ++i)
            actions.push(actionEntryFromMap(m.actions[i]))
        eventList = events
        actionList = actions
        _ruleScheduleName = m.scheduleName || ""
        ScheduleService.ensureScheduleOption(scheduleGuid, _ruleScheduleName, scheduleOptionsModel, translate)
    }
    // The edited rule's own schedule name, kept so that its option survives
    // a rebuilt option list.
    property string _ruleScheduleName: ""

    // ---- events tab ----
    function pushTimesToEventsTab() {
        var tab = eventsTab.item
        if (!tab)
            return
        tab.simultaneousTime = simultaneousTime
        tab.maskedTime = maskedTime
        tab.actionTime = actionTime
    }
    function takeTimesFromEventsTab() {
        var tab = eventsTab.item
        if (!tab)
            return
        simultaneousTime = tab.simultaneousTime
        maskedTime = tab.maskedTime
        actionTime = tab.actionTime
    }

    // ---- navigation ----
    function cancel() {
        if (isSaving)
            return
        wizard.rejected()
        wizard.close()
    }
    function goBack() {
        if (isSaving || currentStep <= 0)
            return
        errorText = ""
        currentStep -= 1
    }
    function advance() {
        if (currentStep < 3)
            currentStep += 1
    }
    function goNext() {
        if (isSaving)
            return
        errorText = ""
        if (currentStep === 0) {
            if (ruleName.trim() === "") {
                errorText = qsTr("Please enter a rule name")
                return
            }
        } else if (currentStep === 1) {
            if (eventList.length === 0) {
                errorText = qsTr("Please add at least one event before proceeding.")
                eventErrorTimer.restart()
                return
            }
            if (actionList.length === 0 && !_noActionConfirmed) {
                dialogs.showNoAction(dataService ? dataService.appName : "")
                return
            }
            takeTimesFromEventsTab()
        } else if (currentStep === 2) {
            if (isAddingSchedule) {
                errorText = qsTr("Please save the schedule before proceeding")
                return
            }
            if (scheduleDataChanged && (isCustomSchedule || isAddingSchedule)) {
                dialogs.showUnsavedChanges(null, true)
                return
            }
        }
        advance()
    }
    Timer {
        id: eventErrorTimer
        interval: 3000
        onTriggered: if (wizard.errorText === qsTr("Please add at least one event before proceeding.")) wizard.errorText = ""
    }

    // ---- selector ----
    function selectorTypes() { return cameraSelectorMode === "action" ? actionTypes : eventTypes }
    function currentSelectorType() {
        var list = selectorTypes()
        var i = cameraSelectorMode === "action" ? selectorActionTypeIndex : selectorEventTypeIndex
        return i >= 0 && i < list.length ? list[i] : null
    }
    function setSelector(name, value) {
        var s = selector.item
        if (s && name in s)
            s[name] = value
    }
    function openSelector(selectorMode, index) {
        var isAction = selectorMode === "action"
        var list = isAction ? actionList : eventList
        var entry = index >= 0 && index < list.length ? list[index] : null
        cameraSelectorMode = selectorMode
        editingIndex = entry ? index : -1
        _pendingEditFormParams = null
        selectorSearchText = ""
        var typeIndex = 0
        if (entry) {
            var types = isAction ? actionTypes : eventTypes
            for (var i = 0; i < types.length; ++i) {
                if (String(types[i].code) === String(entry.typeCode)) {
                    typeIndex = i
                    break
                }
            }
            selectorFormName = entry.name || (isAction ? "Action" : "Event")
            _pendingEditFormParams = isAction ? DataManager.loadActionFormParams(entry)
                                              : DataManager.loadEventFormParams(entry)
        } else {
            selectorFormName = isAction ? "Action" : "Event"
        }
        if (isAction) {
            selectorActionTypeIndex = typeIndex
            urlCurrentActionId = entry && entry.typeKey === "url" ? entry.guid : ""
        } else {
            selectorEventTypeIndex = typeIndex
            var ppe = entry && entry.params ? parseInt(entry.params.subEvent, 10) : 0
            selectorPpeValue = isNaN(ppe) ? 0 : ppe
        }
        setSelector("mode", selectorMode)
        setSelector("nameText", selectorFormName)
        setSelector("searchText", "")
        setSelector("ppeValue", selectorPpeValue)
        setSelector(isAction ? "selectedActionTypeIndex" : "selectedEventTypeIndex", typeIndex)
        rebuildTree()
        if (entry)
            preSelect(isAction ? entry.targets : entry.sources)
        // Fresh form objects for every opening: off now, on at the next turn.
        formsReady = false
        Qt.callLater(function() {
            wizard.formsReady = true
            if (selector.item)
                selector.item.visible = true
        })
    }
    function openEventSelector() { openSelector("event", -1) }
    function openActionSelector() { openSelector("action", -1) }
    function editEvent(index) { openSelector("event", index) }
    function editAction(index) { openSelector("action", index) }
    function removeEvent(index) { eventList = DataManager.removeEventAt(eventList, index) }
    function removeAction(index) { actionList = DataManager.removeActionAt(actionList, index) }

    function preSelect(ids) {
        var s = selector.item
        if (!s || !ids || ids.length === 0)
            return
        var type = currentSelectorType()
        if (cameraSelectorMode === "action" && type && Types.getSelectionMode(type.key) === "radio")
            s.selectSingleCamera(String(ids[0]))
        else
            s.preSelectCameras(ids)
    }
    function rebuildTree() {
        var s = selector.item
        var type = currentSelectorType()
        if (!s || !type || typeof s.buildCameraSelectionModel !== "function")
            return
        var isAction = cameraSelectorMode === "action"
        var cap = Types.getCapabilityForType(type.key, isAction)
        if (!isAction && selectorPpeValue !== 0) {
            var field = Types.getPpeCapabilityField(type.key, selectorPpeValue)
            if (field !== "")
                cap = field
        }
        s.buildCameraSelectionModel(cap, capabilityReady, (type.sourceType || "") !== "" ? type.sourceType : "camera")
        if (preferredChannelID !== "")
            preSelect([preferredChannelID])
    }
    function onSelectorTypeChanged(index) {
        // The selector shows the chosen type (and hosts its form) only when
        // told; its own click reports the choice and changes nothing itself.
        setSelector(cameraSelectorMode === "action" ? "selectedActionTypeIndex" : "selectedEventTypeIndex", index)
        if (cameraSelectorMode === "action")
            selectorActionTypeIndex = index
        else {
            selectorEventTypeIndex = index
            selectorPpeValue = 0
            setSelector("ppeValue", 0)
        }
        rebuildTree()
    }

    // Apply in the selector: the edited entry is updated, or a new one added.
    function appendSelectionsToList() {
        var isAction = cameraSelectorMode === "action"
        var type = currentSelectorType()
        var s = selector.item
        if (!type)
            return
        var name = selectorFormName.trim()
        if (name === "")
            name = isAction ? "Action" : "Event"
        var hasForm = isAction ? Types.actionTypeHasForm(type.key) : Types.eventTypeHasForm(type.key)
        var formItem = selectorHostsForms ? selectorForm() : forms.item
        var formData = {}
        if (formItem && typeof formItem.getFormData === "function")
            formData = formItem.getFormData() || {}
        else if (hasForm)
            console.warn("[Apply] formItem is null for type with form:", type.key)
        var params = isAction ? DataManager.buildActionParams(type.key, formData)
                              : DataManager.buildEventParams(type.key, formData)
        var typeName = type.name
        if (!isAction && Types.eventTypeSupportsPpe(type.key)) {
            var ppeShown = s && (s.ppeVisible === true || s.ppeRowVisible === true)
            if (ppeShown || selectorPpeValue !== 0)
                params.subEvent = selectorPpeValue
            typeName = Types.appendPpeSuffix(type.name, selectorPpeValue)
        }
        var info = { name: typeName, key: type.key, code: type.code }
        var serverSource = !isAction && Types.isServerSourceType(type)
        var list, entry
        if (!type.showCameraTips || serverSource) {
            if (!isAction) {
                var names = []
                if (type.key === "eventUrl" && formData.externalEventName)
                    names = [String(formData.externalEventName)]
                else if (serverSource && firstServerName() !== "")
                    names = [firstServerName()]
                list = eventList.slice()
                if (editingIndex >= 0 && editingIndex < list.length) {
                    entry = DataManager.clonePlainObject(list[editingIndex])
                    DataManager.updateEventEntry(entry, name, info, [], names, params)
                    list[editingIndex] = entry
                } else {
                    entry = DataManager.createEventEntry(name, info, [], names, dataService ? dataService.appId : "")
                    entry.params = params
                    list.push(entry)
                }
                eventList = list
            } else {
                var targetNames = [], targets = []
                if (type.key === "notification") {
                    targetNames = splitList(formData.users, ",")
                    targets = [""]
                } else if (type.key === "email") {
                    targetNames = splitList(formData.smtp_receiver, /[,;]/)
                } else if (type.key === "sms") {
                    targetNames = smsTargetNames(formData)
                    targets = [""]
                } else if (type.key === "url") {
                    targetNames = formData.targetname ? [String(formData.targetname)]
                                                      : (formData.target_guid ? [getUrlConfigName(formData.target_guid)] : [])
                    if (formData.target_guid)
                        targets = [String(formData.target_guid)]
                }
                storeAction(name, info, targets, targetNames, params)
            }
        } else {
            var picked = checkedTreeRows(s, Types.requiresCapabilityTree(type.key, isAction))
            var ids = picked.ids, labels = picked.labels
            if (ids.length === 0) {
                closeSelector()
                return
            }
            if (!isAction) {
                list = eventList.slice()
                if (editingIndex >= 0 && editingIndex < list.length) {
                    entry = DataManager.clonePlainObject(list[editingIndex])
                    DataManager.updateEventEntry(entry, name, info, ids, labels, params)
                    list[editingIndex] = entry
                } else {
                    entry = DataManager.createEventEntry(name, info, ids, labels, dataService ? dataService.appId : "")
                    entry.params = params
                    list.push(entry)
                }
                eventList = list
            } else {
                storeAction(name, info, ids, labels, params)
            }
        }
        closeSelector()
    }
    // The checked rows of the selector's tree: no server rows; a camera row
    // followed by its ports stands for nothing itself (its ports do), and
    // for the port trees only ports count. A port is named after its camera.
    function checkedTreeRows(s, portsOnly) {
        var ids = [], labels = [], seen = {}
        var model = s ? s.cameraModel : null
        if (!model || model.count === undefined) {
            var guids = s ? s.getSelectedGuids() : []
            for (var g = 0; guids && g < guids.length; ++g) {
                ids.push(String(guids[g]))
                labels.push(channelName(guids[g]) || String(guids[g]))
            }
            return { ids: ids, labels: labels }
        }
        var camera = ""
        for (var i = 0; i < model.count; ++i) {
            var r = model.get(i)
            if (r.depth === 1)
                camera = r.displayName || ""
            if (r.isServer || !r.checked || !r.guid || seen[r.guid])
                continue
            if (r.depth === 1 && (portsOnly || (i + 1 < model.count && model.get(i + 1).depth === 2)))
                continue
            seen[r.guid] = true
            ids.push(String(r.guid))
            labels.push(r.depth === 2 ? camera + " - " + (r.displayName || "") : (r.displayName || String(r.guid)))
        }
        return { ids: ids, labels: labels }
    }
    function storeAction(name, info, targets, targetNames, params) {
        var list = actionList.slice()
        if (editingIndex >= 0 && editingIndex < list.length) {
            var copy = DataManager.clonePlainObject(list[editingIndex])
            DataManager.updateActionEntry(copy, name, info, targets, targetNames, params)
            list[editingIndex] = copy
        } else {
            list.push(DataManager.createActionEntry(name, info, targets, targetNames, params))
        }
        actionList = list
    }
    function closeSelector() {
        editingIndex = -1
        _pendingEditFormParams = null
        if (selector.item)
            selector.item.visible = false
    }

    // ---- saved profiles ----
    function applyProfile(p) {
        if (!p)
            return
        var info = { name: p.typeName, key: p.typeKey, code: p.typeCode }
        if (p.mode === "action") {
            actionList = actionList.concat([DataManager.createActionEntry(p.name, info, p.targets || [],
                                                                          p.targetNames || [], p.params || {})])
            return
        }
        var names = p.sourceNames || []
        if (p.typeKey === "eventUrl" && p.params && p.params.externalEventName)
            names = [String(p.params.externalEventName)]
        var entry = DataManager.createEventEntry(p.name, info, p.sources || [], names, dataService ? dataService.appId : "")
        entry.params = p.params || {}
        eventList = eventList.concat([entry])
    }

    // ---- URL configurations ----
    function getUrlConfigName(guid) {
        if (!guid)
            return ""
        var n = _urlConfigMap[guid]
        return n !== undefined ? n : String(guid)
    }

    // ---- save ----
    function eventUrlKey() {
        for (var i = 0; i < eventList.length; ++i) {
            var e = eventList[i]
            if (e.typeKey !== "eventUrl")
                continue
            var p = e.params || {}
            var name = String(p.externalEventName || "").trim()
            var token = String(p.externalEventToken || "").trim()
            return { key: name !== "" && token !== "" ? name + "\n" + token : "",
                     name: String(p.externalEventName || ""), token: String(p.externalEventToken || "") }
        }
        return { key: "", name: "", token: "" }
    }
    function saveRule() {
        if (isSaving)
            return
        if (ruleName.trim() === "") {
            errorText = qsTr("Please enter a rule name")
            currentStep = 0
            return
        }
        if (eventList.length === 0) {
            dialogs.showNoEvent()
            currentStep = 1
            return
        }
        if (_checkingEventUrl)
            return
        var url = eventUrlKey()
        if (url.key !== "" && url.key !== _lastConfirmedEventUrlKey) {
            _pendingEventUrlCheckKey = url.key
            _checkingEventUrl = true
            dataService.checkEventUrlUsed(url.name, url.token, ruleId, "")
            return
        }
        takeTimesFromEventsTab()
        var ruleData = {
            name: ruleName,
            description: ruleDescription,
            enabled: ruleEnabled,
            triggerCondition: triggerByAllEvents ? "all" : "any",
            triggerByAllEvents: triggerByAllEvents,
            simultaneousTime: simultaneousTime,
            maskedTime: maskedTime,
            actionTime: actionTime,
            scheduleGuid: scheduleGuid,
            eventGuids: DataManager.toEventGuidList(eventList),
            actionGuids: DataManager.toActionGuidList(actionList),
            events: DataManager.toEventPayloadList(eventList, defaultEventTypeCode),
            actions: DataManager.toActionPayloadList(actionList, defaultActionTypeCode)
        }
        if (!dataService) {
            console.log("[EventRuleWizard] saveRule: dataService is null")
            return
        }
        isSaving = true
        if (mode === "edit") {
            if (ruleId === "") {
                console.log("[EventRuleWizard] saveRule: ruleId is empty in edit mode")
                isSaving = false
                return
            }
            dataService.updateEventRule(ruleId, ruleData)
        } else {
            dataService.createEventRule(ruleData)
        }
    }
    function confirmEventUrlKey(key) {
        _pendingDuplicateEventUrlConfirmKey = ""
        // A key that no longer is the rule's (the operator changed the token
        // meanwhile) confirms nothing: the next Confirm checks anew.
        if (key !== eventUrlKey().key)
            return
        _lastConfirmedEventUrlKey = key
        saveRule()
    }

    Connections {
        target: wizard.visible ? dataService : null
        ignoreUnknownSignals: true
        function onEventRuleCreated(success, guid, message) {
            if (!wizard.isSaving || wizard.mode !== "add")
                return
            wizard.saveFinished(success, message, "[EventRuleWizard] createEventRule failed:")
        }
        function onEventRuleUpdated(success, guid, message) {
            if (!wizard.isSaving || wizard.mode !== "edit")
                return
            wizard.saveFinished(success, message, "[EventRuleWizard] updateEventRule failed:")
        }
        function onEventUrlUsedChecked(hasConflict, names, message) {
            if (!wizard._checkingEventUrl)
                return
            wizard._checkingEventUrl = false
            var checked = wizard._pendingEventUrlCheckKey
            wizard._pendingEventUrlCheckKey = ""
            if (checked !== wizard.eventUrlKey().key)
                return
            if (message !== undefined && message !== null && String(message) !== "") {
                console.log("[EventRuleWizard] checkEventUrlUsed failed:", message)
                wizard._pendingDuplicateEventUrlConfirmKey = checked
                dialogs.showEventUrlCheckFailed(checked)
                return
            }
            if (hasConflict && names && names.length > 0) {
                wizard._pendingDuplicateEventUrlConfirmKey = checked
                var list = []
                for (var i = 0; i < names.length; ++i)
                    list.push(String(names[i]))
                dialogs.showDuplicateEventUrl(list, checked)
                return
            }
            wizard._lastConfirmedEventUrlKey = checked
            wizard.saveRule()
        }
        function onUrlConfigsFetched(success, configs, message) {
            if (!success) {
                console.log("[EventRuleWizard] fetchUrlConfigs failed:", message)
                return
            }
            if (!configs || configs.length === undefined) {
                console.log("[EventRuleWizard] fetchUrlConfigs: unexpected configs payload")
                return
            }
            var map = {}
            var list = []
            for (var i = 0; i < configs.length; ++i) {
                var c = configs[i]
                list.push(c)
                if (c && c.GUID)
                    map[c.GUID] = c.name ? c.name : c.GUID
            }
            wizard._urlConfigMap = map
            wizard._urlConfigList = list
            wizard.renameUrlActions()
        }
        // A failed fetch completes it too: a tree left empty to wait for the
        // capabilities is rebuilt, now from what the cache holds (at worst
        // the server rows), instead of staying empty.
        function onCapabilitiesFetched(success) {
            wizard.capabilityReady = true
            if (selector.item && selector.item.visible)
                wizard.rebuildTree()
        }
        function onSchedulesFetched(success, profiles, message) { wizard.schedulesArrived(success, profiles) }
        function onScheduleFetched(success, profile, message) { wizard.scheduleArrived(success, profile) }
        function onScheduleCreated(success, guid, message) { wizard.scheduleCreated(success, guid, message) }
        function onScheduleUpdated(success, guid, message) { wizard.scheduleUpdated(success, guid, message) }
        function onScheduleDeleted(success, guid, message) { wizard.scheduleDeleted(success, guid, message) }
    }
    function saveFinished(success, message, failureLine) {
        isSaving = false
        if (!success) {
            console.log(failureLine, message)
            errorText = qsTr("An unexpected error has occurred.")
            return
        }
        wizard.accepted()
        wizard.close()
    }
    // URL actions named after a configuration take its current name.
    function renameUrlActions() {
        var changed = false
        var list = actionList.slice()
        for (var i = 0; i < list.length; ++i) {
            var a = list[i]
            if (a.typeKey !== "url" || !a.targets || a.targets.length === 0 || !a.targets[0])
                continue
            var name = _urlConfigMap[a.targets[0]]
            if (name === undefined)
                continue
            var current = a.targetNames && a.targetNames.length ? a.targetNames[0] : ""
            if (current !== name) {
                list[i] = DataManager.clonePlainObject(a, { targetNames: [name] })
                changed = true
            }
        }
        if (changed)
            actionList = list
    }

    // ---- schedule step ----
    ListModel { id: scheduleOptionsModel }
    ListModel { id: scheduleUsageModel }
    function scheduleGrid() {
        var tab = scheduleTab.item
        return tab && tab.scheduleTable ? tab.scheduleTable : null
    }
    function fillGrid(pattern) {
        var grid = scheduleGrid()
        if (grid)
            grid.setScheduleData({ content: pattern })
    }
    function gridContent() {
        var grid = scheduleGrid()
        return grid ? grid.getScheduleDataArray() : DataManager.createDefaultSchedule()
    }
    function deepCopy(v) { return v === null || v === undefined ? null : JSON.parse(JSON.stringify(v)) }
    function optionIndexOf(guid) {
        for (var i = 0; i < scheduleOptionsModel.count; ++i)
            if (scheduleOptionsModel.get(i).guid === guid)
                return i
        return -1
    }
    // The tab's box follows scheduleGuid and isAddingSchedule; it is told
    // again so that the shown text is refreshed when neither changed.
    function selectScheduleIndex() {
        if (scheduleTab.item && typeof scheduleTab.item.syncIndex === "function")
            scheduleTab.item.syncIndex()
    }
    function schedulesArrived(success, profiles) {
        if (!success)
            return
        var options = DataManager.buildScheduleOptionsList(profiles, existingProfiles, translate)
        scheduleOptionsModel.clear()
        for (var i = 0; i < options.length; ++i) {
            var o = options[i]
            scheduleOptionsModel.append({ text: o.text, guid: o.value || "", serverName: o.serverName || "",
                                          isCustom: o.isCustom === true, isAddNew: o.isAddNew === true })
        }
        existingProfiles = profiles && profiles.length !== undefined ? profiles : []
        if (mode === "edit")
            ScheduleService.ensureScheduleOption(scheduleGuid, _ruleScheduleName, scheduleOptionsModel, translate)
        if (isAddingSchedule)
            return
        var at = scheduleGuid !== "" ? optionIndexOf(scheduleGuid) : -1
        if (at >= 0) {
            var chosen = scheduleOptionsModel.get(at)
            selectScheduleIndex()
            scheduleName = chosen.text
            editingScheduleGuid = chosen.guid
            dataService.fetchSchedule(chosen.guid)
        } else if (scheduleOptionsModel.count > 0) {
            var first = scheduleOptionsModel.get(0)
            selectScheduleIndex()
            if (first.guid !== "") {
                scheduleGuid = first.guid
                scheduleName = first.text
                editingScheduleGuid = first.isCustom ? first.guid : ""
                dataService.fetchSchedule(first.guid)
            } else {
                scheduleGuid = ""
                scheduleName = first.text
                fillGrid(DataManager.createScheduleForType(first.serverName || first.text))
            }
        }
    }
    function scheduleArrived(success, profile) {
        if (!success || !profile)
            return
        // A profile asked for before the operator chose another schedule, or
        // began a new one, is not drawn over the current choice.
        var guid = String(profile.guid || "").toUpperCase()
        if (isAddingSchedule || (guid !== "" && scheduleGuid !== "" && guid !== scheduleGuid.toUpperCase()))
            return
        editingScheduleGuid = profile.guid || ""
        scheduleName = DataManager.mapServerScheduleName(profile.name, translate, profile.guid)
        var content = profile.rawScheduleContent
        var builtin = DataManager.isDefaultScheduleName(profile.name, profile.guid)
        if (content && content.length === 7) {
            fillGrid(content)
        } else if (builtin) {
            var sentinel = DataManager.builtinScheduleSentinel(profile.guid)
            fillGrid(DataManager.createScheduleForType(sentinel !== "" ? sentinel : profile.name))
        } else {
            fillGrid(DataManager.createDefaultSchedule())
        }
        originalScheduleData = deepCopy(gridContent())
        scheduleDataChanged = false
        isAddingSchedule = false
        if (!builtin)
            editingScheduleName = profile.name || ""
    }
    // An option chosen in the tab's box.
    function chooseSchedule(guid, text, isCustom, isAddNew) {
        var option = { guid: guid, text: text, isCustom: isCustom, isAddNew: isAddNew }
        if (scheduleDataChanged && (isCustomSchedule || isAddingSchedule)) {
            dialogs.showUnsavedChanges(option, false)
            return
        }
        switchSchedule(option)
    }
    function switchSchedule(option) {
        if (option.isAddNew) {
            startNewSchedule()
            return
        }
        scheduleGuid = option.guid || ""
        scheduleName = option.text || ""
        isAddingSchedule = false
        scheduleDataChanged = false
        editingScheduleGuid = option.isCustom ? (option.guid || "") : ""
        if (!option.isCustom)
            editingScheduleName = ""
        if (option.guid)
            dataService.fetchSchedule(option.guid)
        else
            fillGrid(DataManager.createScheduleForType(option.text))
    }
    function startNewSchedule() {
        isAddingSchedule = true
        scheduleDataChanged = false
        scheduleUsageModel.clear()
        editingScheduleGuid = ""
        editingScheduleName = DataManager.generateNextScheduleName(existingProfiles, translate)
        fillGrid(DataManager.createDefaultSchedule())
        originalScheduleData = deepCopy(gridContent())
        selectScheduleIndex()
    }
    function saveSchedule() {
        var content = gridContent()
        if (isAddingSchedule) {
            _scheduleSaving = "create"
            dataService.createSchedule({ name: editingScheduleName, rawScheduleContent: content })
        } else if (editingScheduleGuid !== "") {
            _scheduleSaving = "update"
            dataService.updateSchedule(editingScheduleGuid,
                                       { name: editingScheduleName !== "" ? editingScheduleName : scheduleName,
                                         rawScheduleContent: content })
        }
    }
    function runPendingScheduleStep() {
        if (_pendingNavigateAfterSave) {
            _pendingNavigateAfterSave = false
            _pendingScheduleSwitch = null
            advance()
        } else if (_pendingScheduleSwitch) {
            var option = _pendingScheduleSwitch
            _pendingScheduleSwitch = null
            switchSchedule(option)
        }
    }
    function scheduleSaveFailed(message, line) {
        _pendingNavigateAfterSave = false
        _pendingScheduleSwitch = null
        var m = String(message || "").toLowerCase()
        if (m.indexOf("duplicate") >= 0 || m.indexOf("exist") >= 0 || m.indexOf("already") >= 0) {
            dialogs.showDuplicateScheduleName()
            return
        }
        console.log(line, message)
        errorText = qsTr("An unexpected error has occurred.")
    }
    function scheduleCreated(success, guid, message) {
        if (_scheduleSaving !== "create")
            return
        _scheduleSaving = ""
        if (!success) {
            scheduleSaveFailed(message, "[EventRuleWizard] saveSchedule failed:")
            return
        }
        scheduleGuid = guid
        editingScheduleGuid = guid
        scheduleName = editingScheduleName
        isAddingSchedule = false
        scheduleDataChanged = false
        originalScheduleData = deepCopy(gridContent())
        dataService.fetchSchedules()
        runPendingScheduleStep()
    }
    function scheduleUpdated(success, guid, message) {
        if (_scheduleSaving !== "update")
            return
        _scheduleSaving = ""
        if (!success) {
            scheduleSaveFailed(message, "[EventRuleWizard] updateSchedule failed:")
            return
        }
        scheduleDataChanged = false
        // What was saved is what a later "No" goes back to, also before the
        // schedule has been read back.
        originalScheduleData = deepCopy(gridContent())
        if (editingScheduleName !== "")
            scheduleName = editingScheduleName
        dataService.fetchSchedules()
        runPendingScheduleStep()
    }
    property bool _scheduleDeleting: false
    function askDeleteSchedule() {
        if (editingScheduleGuid === "")
            return
        dialogs.showDeleteSchedule(scheduleName)
    }
    function deleteScheduleConfirmed() {
        if (editingScheduleGuid === "")
            return
        _scheduleDeleting = true
        dataService.deleteSchedule(editingScheduleGuid)
    }
    function scheduleDeleted(success, guid, message) {
        if (!_scheduleDeleting)
            return
        _scheduleDeleting = false
        if (!success) {
            console.log("[EventRuleWizard] deleteSchedule failed:", message)
            errorText = qsTr("An unexpected error has occurred.")
            return
        }
        scheduleGuid = ""
        editingScheduleGuid = ""
        isAddingSchedule = false
        dataService.fetchSchedules()
    }
    function scheduleSaveAnswered(option, isNext) {
        if (isNext)
            _pendingNavigateAfterSave = true
        else
            _pendingScheduleSwitch = option
        saveSchedule()
    }
    function scheduleChangesDropped(option, isNext) {
        if (originalScheduleData)
            fillGrid(deepCopy(originalScheduleData))
        scheduleDataChanged = false
        var grid = scheduleGrid()
        if (grid)
            grid.isModified = false
        if (isNext)
            advance()
        else if (option)
            switchSchedule(option)
    }
    function requestScheduleUsage(guid) {
        scheduleUsageRequestId += 1
        var id = scheduleUsageRequestId
        scheduleUsageModel.clear()
        if (!guid)
            return
        var recording, events, answered = 0
        var join = function() {
            if (++answered < 2 || id !== wizard.scheduleUsageRequestId)
                return
            var rows = ScheduleService.buildScheduleUsageRows(dataService.cameraModel, recording, events)
            scheduleUsageModel.clear()
            for (var i = 0; i < rows.length; ++i)
                scheduleUsageModel.append(rows[i])
        }
        ScheduleService.checkScheduleRecordingUsage(dataService, globalData, guid, id, id,
                                                    function(r) { recording = r; join() })
        ScheduleService.checkScheduleEventRecordingUsage(dataService, globalData, guid, id, id,
                                                         function(r) { events = r; join() })
    }
    function displayScheduleName() {
        if (isAddingSchedule)
            return editingScheduleName !== "" ? editingScheduleName : qsTr("Add Schedule")
        if (scheduleName !== "")
            return DataManager.mapServerScheduleName(scheduleName, translate, scheduleGuid)
        if (scheduleGuid === "")
            return qsTr("Every day")
        var at = optionIndexOf(scheduleGuid)
        return at >= 0 ? scheduleOptionsModel.get(at).text : qsTr("Add Schedule")
    }

    // ---- layout ----
    // The title strip (no back arrow); it lies over the base window's own
    // title and drags the window.
    EventRuleHeaderBar {
        objectName: "wizardHeaderBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: wizard.dragStripHeight
        z: 2
        title: wizard.title
        dragTarget: wizard
        enabled: !wizard.isSaving
        onCloseClicked: wizard.cancel()
    }
    Row {
        id: stepHeader
        objectName: "stepHeader"
        x: 24
        y: wizard.dragStripHeight
        spacing: 24
        Repeater {
            model: [qsTr("Rule Name"), qsTr("Add Events and Actions"), qsTr("Schedule"), qsTr("Summary")]
            delegate: Text {
                text: (index + 1) + ". " + modelData
                color: index === wizard.currentStep ? "#1c8ae7" : "#a0a6ac"
                font.bold: index === wizard.currentStep
                font.pixelSize: 14 + setting.fontOffset
            }
        }
    }
    Item {
        id: pages
        anchors { left: parent.left; right: parent.right; top: stepHeader.bottom; topMargin: 12
                  bottom: footer.top; bottomMargin: 12 }
        EventRuleWizardTabName {
            id: nameTab
            objectName: "wizardTabName"
            anchors.fill: parent
            visible: wizard.currentStep === 0
            ruleName: wizard.ruleName
            ruleDescription: wizard.ruleDescription
            ruleEnabled: wizard.ruleEnabled
            onNameEdited: function(name) { wizard.ruleName = name }
            onDescriptionEdited: function(text) { wizard.ruleDescription = text }
            onEnabledEdited: function(on) { wizard.ruleEnabled = on }
        }
        Loader {
            id: eventsTab
            objectName: "wizardTabEvents"
            anchors.fill: parent
            visible: wizard.currentStep === 1
            source: "EventRuleWizardTabEvents.qml"
            onLoaded: wizard.pushTimesToEventsTab()
        }
        Binding { target: eventsTab.item; property: "eventList"; value: wizard.eventList; when: eventsTab.item !== null }
        Binding { target: eventsTab.item; property: "actionList"; value: wizard.actionList; when: eventsTab.item !== null }
        Binding { target: eventsTab.item; property: "eventProfileCount"; value: wizard._eventProfileCount; when: eventsTab.item !== null }
        Binding { target: eventsTab.item; property: "actionProfileCount"; value: wizard._actionProfileCount; when: eventsTab.item !== null }
        Binding { target: eventsTab.item; property: "triggerByAllEvents"; value: wizard.triggerByAllEvents; when: eventsTab.item !== null }
        Connections {
            target: eventsTab.item
            ignoreUnknownSignals: true
            function onAddEventClicked() { wizard.openEventSelector() }
            function onAddActionClicked() { wizard.openActionSelector() }
            function onEventListClicked() { if (profileList.item) profileList.item.showEventProfiles() }
            function onActionListClicked() { if (profileList.item) profileList.item.showActionProfiles() }
            function onEditEventClicked(index) { wizard.editEvent(index) }
            function onEditActionClicked(index) { wizard.editAction(index) }
            function onRemoveEventClicked(index) { wizard.removeEvent(index) }
            function onRemoveActionClicked(index) { wizard.removeAction(index) }
            function onTriggerModeChanged(on) { wizard.triggerByAllEvents = on }
        }
        Loader {
            id: scheduleTab
            objectName: "wizardTabSchedule"
            anchors.fill: parent
            visible: wizard.currentStep === 2
            source: "EventRuleWizardTabSchedule.qml"
        }
        Binding { target: scheduleTab.item; property: "scheduleOptionsModel"; value: scheduleOptionsModel; when: scheduleTab.item !== null }
        Binding { target: scheduleTab.item; property: "scheduleGuid"; value: wizard.scheduleGuid; when: scheduleTab.item !== null }
        Binding { target: scheduleTab.item; property: "scheduleName"; value: wizard.scheduleName; when: scheduleTab.item !== null }
        Binding { target: scheduleTab.item; property: "isAddingSchedule"; value: wizard.isAddingSchedule; when: scheduleTab.item !== null }
        Binding { target: scheduleTab.item; property: "editingScheduleName"; value: wizard.editingScheduleName; when: scheduleTab.item !== null }
        Binding { target: scheduleTab.item; property: "scheduleDataChanged"; value: wizard.scheduleDataChanged; when: scheduleTab.item !== null }
        Binding { target: scheduleTab.item; property: "isCustomSchedule"; value: wizard.isCustomSchedule; when: scheduleTab.item !== null }
        Binding { target: scheduleTab.item; property: "scheduleUsageModel"; value: scheduleUsageModel; when: scheduleTab.item !== null }
        Connections {
            target: scheduleTab.item
            ignoreUnknownSignals: true
            function onScheduleSelected(guid, text, isCustom, isAddNew) { wizard.chooseSchedule(guid, text, isCustom, isAddNew) }
            function onSaveScheduleClicked() { wizard.saveSchedule() }
            function onDeleteScheduleClicked() { wizard.askDeleteSchedule() }
            function onSelectAllClicked() { var g = wizard.scheduleGrid(); if (g) { g.selectAll(); wizard.scheduleDataChanged = true } }
            function onClearAllClicked() { var g = wizard.scheduleGrid(); if (g) { g.clearAll(); wizard.scheduleDataChanged = true } }
            function onScheduleNameEdited(name) { wizard.editingScheduleName = name }
            function onScheduleGridChanged() { wizard.scheduleDataChanged = true }
            function onScheduleUsageRequested(guid) { wizard.requestScheduleUsage(guid) }
        }
        EventRuleWizardTabSummary {
            id: summaryTab
            objectName: "wizardTabSummary"
            anchors.fill: parent
            visible: wizard.currentStep === 3
            eventList: wizard.eventList
            actionList: wizard.actionList
            ruleName: wizard.ruleName
            ruleEnabled: wizard.ruleEnabled
            scheduleDisplayName: wizard.scheduleDisplayName
            triggerByAllEvents: wizard.triggerByAllEvents
            simultaneousTime: wizard.simultaneousTime
            maskedTime: wizard.maskedTime
            actionTime: wizard.actionTime
            serverDisplayName: wizard.visible ? wizard.serverDisplayName() : ""
        }
    }
    Item {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 24 }
        height: 32
        DialogButton {
            id: cancelButton
            objectName: "wizardCancel"
            anchors.left: parent.left
            width: Math.max(100, implicitWidth)
            text: qsTr("Cancel")
            enabled: !wizard.isSaving
            onClicked: wizard.cancel()
        }
        Text {
            objectName: "wizardError"
            anchors { left: cancelButton.right; leftMargin: 16; right: buttons.left; rightMargin: 16
                      verticalCenter: parent.verticalCenter }
            text: wizard.errorText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#ff6b6b"
            font.pixelSize: 13 + setting.fontOffset
        }
        Row {
            id: buttons
            anchors.right: parent.right
            spacing: 10
            BusyIndicator {
                objectName: "wizardSaving"
                width: 32
                height: 32
                visible: wizard.currentStep === 3 && wizard.isSaving
                running: visible
            }
            DialogButton {
                objectName: "wizardBack"
                visible: wizard.currentStep >= 1
                width: Math.max(100, implicitWidth)
                text: qsTr("Back")
                enabled: !wizard.isSaving
                onClicked: wizard.goBack()
            }
            DialogButton {
                objectName: "wizardNext"
                visible: wizard.currentStep <= 2
                width: Math.max(100, implicitWidth)
                primary: true
                text: qsTr("Next")
                enabled: !wizard.isSaving && !(wizard.currentStep === 2 && wizard.isAddingSchedule)
                onClicked: wizard.goNext()
            }
            DialogButton {
                objectName: "wizardConfirm"
                visible: wizard.currentStep === 3
                width: Math.max(100, implicitWidth)
                primary: true
                text: qsTr("Confirm")
                enabled: !wizard.isSaving
                onClicked: wizard.saveRule()
            }
        }
    }

    // ---- popups ----
    Loader {
        id: selector
        objectName: "wizardSelectorLoader"
        anchors.fill: parent
        z: 10
        source: "EventRuleWizardCameraSelector.qml"
        onLoaded: {
            item.visible = false
            var offers = {}
            for (var i = 0; i < wizard._selectorMembers.length; ++i)
                offers[wizard._selectorMembers[i]] = wizard._selectorMembers[i] in item
            wizard._selectorOffers = offers
        }
    }
    // Which of these members the loaded selector has, asked once when it
    // loads: a `when` that asked `"name" in selector.item` itself would read
    // that property and be run again by the very write of its Binding.
    readonly property var _selectorMembers: ["urlConfigList", "urlConfigs", "urlCurrentActionId", "formsReady",
                                             "item", "formItem", "handOver", "formHandOver", "snapshotPath"]
    property var _selectorOffers: ({})
    Binding { target: selector.item; property: "eventTypes"; value: wizard.eventTypes; when: selector.item !== null }
    Binding { target: selector.item; property: "actionTypes"; value: wizard.actionTypes; when: selector.item !== null }
    Binding { target: selector.item; property: "capabilityReady"; value: wizard.capabilityReady; when: selector.item !== null }
    Binding { target: selector.item; property: "urlConfigList"; value: wizard._urlConfigList; when: selector.item !== null && wizard._selectorOffers.urlConfigList === true }
    Binding { target: selector.item; property: "urlConfigs"; value: wizard._urlConfigList; when: selector.item !== null && wizard._selectorOffers.urlConfigs === true }
    Binding { target: selector.item; property: "urlCurrentActionId"; value: wizard.urlCurrentActionId; when: selector.item !== null && wizard._selectorOffers.urlCurrentActionId === true }
    Connections {
        target: selector.item
        ignoreUnknownSignals: true
        function onCloseRequested() { wizard.closeSelector() }
        function onTypeIndexChanged(index) { wizard.onSelectorTypeChanged(index) }
        function onSelectionApplied() { wizard.appendSelectionsToList() }
        function onRefreshRequested() { wizard.rebuildTree() }
        function onPpeSelectionChanged() {
            wizard.selectorPpeValue = selector.item.ppeValue || 0
            wizard.rebuildTree()
        }
        function onNameTextChanged() { wizard.selectorFormName = selector.item.nameText }
        function onSearchTextChanged() { wizard.selectorSearchText = selector.item.searchText }
        function onUrlCurrentActionIdChanged() { wizard.urlCurrentActionId = selector.item.urlCurrentActionId }
    }
    // The selector shows the form of its type itself when it can (it then
    // offers formsReady, the hand-over and the loaded form); otherwise the
    // wizard keeps this form host.
    readonly property bool selectorHostsForms: selector.item !== null && _selectorOffers.formsReady === true
                                               && (_selectorOffers.item === true || _selectorOffers.formItem === true)
    function selectorForm() {
        var s = selector.item
        return "item" in s ? s.item : s.formItem
    }
    Binding { target: selector.item; property: "formsReady"; value: wizard.formsReady; when: wizard.selectorHostsForms }
    Binding { target: selector.item; property: "handOver"; value: wizard._pendingEditFormParams; when: wizard.selectorHostsForms && wizard._selectorOffers.handOver === true }
    Binding { target: selector.item; property: "formHandOver"; value: wizard._pendingEditFormParams; when: wizard.selectorHostsForms && wizard._selectorOffers.formHandOver === true }
    Binding { target: selector.item; property: "snapshotPath"; value: forms.snapshotActPath; when: wizard.selectorHostsForms && wizard._selectorOffers.snapshotPath === true }
    EventRuleWizardSelectorForms {
        id: forms
        objectName: "wizardSelectorForms"
        visible: false
        formsReady: wizard.formsReady && !wizard.selectorHostsForms
        mode: wizard.cameraSelectorMode
        eventTypeKey: wizard.cameraSelectorMode === "event" && wizard.currentSelectorType() ? wizard.currentSelectorType().key : ""
        actionTypeKey: wizard.cameraSelectorMode === "action" && wizard.currentSelectorType() ? wizard.currentSelectorType().key : ""
        handOver: wizard._pendingEditFormParams
        urlConfigList: wizard._urlConfigList
        urlCurrentActionId: wizard.urlCurrentActionId
        snapshotActPath: dataService && dataService.eventRuleModel ? dataService.eventRuleModel.snapshotActPath : ""
    }
    Loader {
        id: profileList
        objectName: "wizardProfileListLoader"
        anchors.fill: parent
        z: 11
        source: "EventRuleWizardProfileList.qml"
        onLoaded: {
            item.visible = false
            if ("resolveUrlConfigName" in item)
                item.resolveUrlConfigName = function(guid) { return wizard.getUrlConfigName(guid) }
        }
    }
    Binding { target: profileList.item; property: "eventTypes"; value: wizard.eventTypes; when: profileList.item !== null }
    Binding { target: profileList.item; property: "actionTypes"; value: wizard.actionTypes; when: profileList.item !== null }
    Binding { target: profileList.item; property: "wizardWindow"; value: wizard; when: profileList.item !== null }
    Connections {
        target: profileList.item
        ignoreUnknownSignals: true
        function onCloseRequested() { wizard.hideProfileList() }
        function onProfileApplied(p) { wizard.applyProfile(p) }
    }

    EventRuleWizardDialogs {
        id: dialogs
        objectName: "wizardDialogs"
        wizardWindow: wizard
        onDeleteScheduleConfirmed: wizard.deleteScheduleConfirmed()
        onScheduleSaveRequested: function(option, isNext) { wizard.scheduleSaveAnswered(option, isNext) }
        onScheduleChangesDiscarded: function(option, isNext) { wizard.scheduleChangesDropped(option, isNext) }
        onNoActionConfirmed: {
            wizard._noActionConfirmed = true
            wizard.goNext()
        }
        onDuplicateEventUrlConfirmed: function(key) { wizard.confirmEventUrlKey(key) }
    }
}
