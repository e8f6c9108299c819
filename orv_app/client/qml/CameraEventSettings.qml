import QtQuick
import "eventsettings.js" as EventRules
import "dialog"

// The "Event Settings" submenu of a camera's item menu: which event types the
// camera supports, each with a switch that creates, activates or deactivates
// the camera's quick rule for it on the signed-in server, and "Customize"
// (or, with native event rules, the server's rules of the camera with Edit
// and Delete, then "Add Rule"). The panel asks the server three things
// itself: the event capabilities, which cameras have a web page, and the
// quick rules; everything is written to the network log.
//
// A switch's row takes no second toggle while its request and the rule list
// asked after it are under way: otherwise a switch without a rule would add
// a second quick rule of which it drives only one.
Item {
    id: root
    // The camera panel that hosts the submenu.
    property var panel: null

    // ---- panel state ----
    property var capabilities: ({})
    property var webPageCameras: []
    // channel id -> event key -> {ruleGUID, activated, alarmInputIndex, ruleIndexInServer}
    property var quickRules: ({})
    property bool ruleListOk: false
    property bool querying: false
    property bool queried: false
    // Whether the server has any rule at all (for the alarm panel).
    property bool anyEventRule: false
    property string menuCamera: ""
    property bool submenuOpen: false
    // Event keys of the menu camera's rows whose toggle is under way: key ->
    // the number of the rule-list request that must answer first (0 while
    // the toggle's own request runs).
    property var pendingKeys: ({})
    property int inFlight: 0
    property int listSeq: 0
    property int appliedSeq: 0
    // The native rules' distinct cameras, by rule id.
    property var involvedCameras: ({})

    readonly property bool nativeMode: setting.enableNativeEventRule === true
    readonly property bool signedIn: dataService.isLoggedIn === true
    readonly property bool quickRuleSupport: dataService.supportEventQuickRule === true
    readonly property bool showRows: nativeMode || (quickRuleSupport && ruleListOk)
    readonly property bool busy: querying && !queried
    readonly property alias rows: rowModel

    signal requestEditNativeRule(string ruleGUID)
    signal requestAddEventForCamera(string channelID)

    // The submenu an item menu shows for its "Event Settings" row.
    property Component submenu: Component {
        CameraEventSettingsMenu { settings: root }
    }

    ListModel { id: rowModel }

    function tr(name) { return qsTranslate("CameraEventSettings", name) }
    function log(text) { dataService.writeNetworkLogByChannelID("", text) }
    function channelName(id) {
        var ch = dataService.getChannel(id)
        return ch ? ch.channelName : id
    }

    // ---- requests ----
    function send(method, api, arg, body, onDone) {
        var xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE)
                onDone(xhr)
        }
        xhr.open(method, dataService.formatUrlWithChannelID2("", api, arg))
        xhr.setRequestHeader("Authorization", String(dataService.sid))
        if (body !== undefined) {
            xhr.setRequestHeader("Content-Type", "application/json")
            xhr.send(body)
        } else {
            xhr.send()
        }
    }
    function replyText(xhr) { return xhr.status + ", " + xhr.statusText + ", responseText:" + xhr.responseText }

    function requestCapabilities() {
        if (!signedIn || !quickRuleSupport)
            return
        capabilities = ({})
        var what = "/apis/zcapabilities.cgi?act=get_event_capability"
        log("[SEND] " + what + "\r")
        send("GET", "/apis/zcapabilities.cgi", "act=get_event_capability", undefined, function(xhr) {
            log("[RECV] " + what + " \r" + replyText(xhr))
            var caps = null
            if (xhr.status === 200 && xhr.responseText !== "") {
                try { caps = JSON.parse(xhr.responseText) } catch (e) { caps = null }
            }
            if (!caps || typeof caps !== "object") {
                console.log("[CameraList] event capability request failed", xhr.status)
                return
            }
            root.capabilities = caps
        })
    }
    function requestCameraStatus() {
        if (!signedIn)
            return
        webPageCameras = []
        var what = "/apis/camera_status.cgi?act=get_all_status&nic_display_name=1"
        log("[SEND] " + what + "\r")
        send("GET", "/apis/camera_status.cgi", "act=get_all_status&nic_display_name=1", undefined, function(xhr) {
            dataService.writeNetworkLog("", "[RECV] " + what + " \r" + xhr.status + ", responseText:" + xhr.responseText)
            var reply = null
            if (xhr.status === 200 && xhr.responseText !== "") {
                try { reply = JSON.parse(xhr.responseText) } catch (e) { reply = null }
            }
            if (!reply || !Array.isArray(reply.datas)) {
                console.log("[CameraList] camera status request failed", xhr.status)
                return
            }
            var ids = []
            for (var i = 0; i < reply.datas.length; ++i) {
                var d = reply.datas[i]
                if (d && d.support_camera_web_ui === true && typeof d.guid === "string")
                    ids.push(d.guid)
            }
            root.webPageCameras = ids
            root.rebuild()
        })
    }
    function requestQuickRules() {
        if (!signedIn)
            return 0
        var seq = ++listSeq
        ++inFlight
        querying = true
        log("[SEND] /apis/rule_operation.cgi\r")
        send("GET", "/apis/rule_operation.cgi", "", undefined, function(xhr) {
            log("[RECV] /apis/rule_operation.cgi \r" + replyText(xhr))
            root.inFlight = Math.max(0, root.inFlight - 1)
            root.querying = root.inFlight > 0
            // A reply older than one already applied says nothing new.
            if (seq < root.appliedSeq)
                return
            root.appliedSeq = seq
            root.readRules(EventRules.readQuickRules(xhr.status, xhr.responseText))
            root.releasePending(seq)
        })
        return seq
    }
    function readRules(result) {
        for (var i = 0; i < result.skipped.length; ++i)
            console.log("parsing event source id error, ruleGUID:", result.skipped[i][0], result.skipped[i][1])
        var wasOk = ruleListOk
        if (result.ok) {
            quickRules = result.rules
            anyEventRule = result.anyRule
        }
        ruleListOk = result.ok
        queried = true
        if (wasOk && !result.ok && signedIn && quickRuleSupport) {
            errorBox.description = qsTr("Failed to get the status of event settings of cameras. Please try to log out and log in again later.")
            errorBox.showAtCenter()
        }
        updateRowsInPlace()
    }
    function releasePending(seq) {
        var changed = false
        var keep = {}
        for (var k in pendingKeys) {
            if (pendingKeys[k] > 0 && pendingKeys[k] <= seq)
                changed = true
            else
                keep[k] = pendingKeys[k]
        }
        if (!changed)
            return
        pendingKeys = keep
        markPending()
    }

    // ---- rows ----
    function rowKey(eventId, alarmInput) { return menuCamera + "|" + EventRules.eventKey(Number(eventId), alarmInput) }
    function markPending() {
        for (var i = 0; i < rowModel.count; ++i) {
            var r = rowModel.get(i)
            if (r.kind === "switch")
                rowModel.setProperty(i, "pending", pendingKeys[rowKey(r.eventId, r.alarmInput)] !== undefined)
        }
    }
    function rebuild() {
        rowModel.clear()
        if (menuCamera === "")
            return
        var rules = quickRules[menuCamera] || {}
        var switches = EventRules.switchesFor(capabilities, menuCamera, rules,
                                              webPageCameras.indexOf(menuCamera) >= 0, tr)
        for (var i = 0; i < switches.length; ++i) {
            var s = switches[i]
            rowModel.append({ kind: "switch", text: s.text, eventId: s.eventId, alarmInput: s.alarmInput,
                              suffixText: s.suffixText, ruleGUID: s.ruleGUID, ruleIndexInServer: s.ruleIndexInServer,
                              isActivated: s.isActivated, link: s.link,
                              linkTooltip: s.link ? qsTr("Note: The camera settings must be configured from the camera webpage.") : "",
                              pending: pendingKeys[rowKey(s.eventId, s.alarmInput)] !== undefined, involved: 0 })
        }
        if (nativeMode)
            rebuildNative()
        else
            rowModel.append(plainRow("customize", qsTr("Customize")))
    }
    function plainRow(kind, text) {
        return { kind: kind, text: text, eventId: "", alarmInput: -1, suffixText: "", ruleGUID: "",
                 ruleIndexInServer: -1, isActivated: false, link: false, linkTooltip: "", pending: false, involved: 0 }
    }
    function rebuildNative() {
        for (var i = rowModel.count - 1; i >= 0; --i)
            if (rowModel.get(i).kind === "native" || rowModel.get(i).kind === "addRule")
                rowModel.remove(i)
        var m = dataService.eventRuleModel
        var involved = {}
        var n = m ? m.count : 0
        for (var j = 0; j < n; ++j) {
            var rule = m.getRuleAt(j)
            if (!rule)
                continue
            var details = rule.eventDetails()
            var ids = {}
            var count = 0
            for (var d = 0; d < details.length; ++d) {
                var src = details[d].sourceIds || []
                for (var s = 0; s < src.length; ++s)
                    if (!ids[src[s]]) { ids[src[s]] = true; ++count }
            }
            involved[rule.ruleId] = count
            if (ids[menuCamera]) {
                var row = plainRow("native", rule.name)
                row.ruleGUID = rule.ruleId
                row.involved = count
                rowModel.append(row)
            }
        }
        involvedCameras = involved
        rowModel.append(plainRow("addRule", qsTr("Add Rule")))
    }
    // After a rule list: each switch takes its rule's GUID, index and state.
    function updateRowsInPlace() {
        var rules = quickRules[menuCamera] || {}
        for (var i = 0; i < rowModel.count; ++i) {
            var r = rowModel.get(i)
            if (r.kind !== "switch")
                continue
            var rule = rules[EventRules.eventKey(Number(r.eventId), r.alarmInput)]
            if (!rule) {
                if (r.ruleGUID !== "" || r.isActivated || r.ruleIndexInServer !== -1) {
                    rowModel.setProperty(i, "ruleGUID", "")
                    rowModel.setProperty(i, "ruleIndexInServer", -1)
                    rowModel.setProperty(i, "isActivated", false)
                }
                continue
            }
            if (r.ruleGUID !== rule.ruleGUID)
                rowModel.setProperty(i, "ruleGUID", rule.ruleGUID)
            if (r.ruleIndexInServer !== rule.ruleIndexInServer)
                rowModel.setProperty(i, "ruleIndexInServer", rule.ruleIndexInServer)
            if (r.isActivated !== rule.activated)
                rowModel.setProperty(i, "isActivated", rule.activated)
        }
    }

    // ---- the menu camera ----
    function setMenuCamera(channelID) {
        if (channelID === menuCamera)
            return
        menuCamera = channelID
        queried = false
        pendingKeys = ({})
        rebuild()
        if (channelID === "")
            return
        console.log("[CameraList] Channel changed to", channelID, ", querying rules")
        requestQuickRules()
        if (nativeMode)
            fetchNativeRulesIfEmpty()
    }
    function fetchNativeRulesIfEmpty() {
        var m = dataService.eventRuleModel
        if (!m || m.count === 0)
            dataService.fetchEventRules()
    }

    // ---- row actions ----
    function eventLabel(r) { return r.suffixText !== "" ? r.text + " " + r.suffixText : r.text }
    function toggle(rowIndex) {
        if (rowIndex < 0 || rowIndex >= rowModel.count || busy)
            return
        var r = rowModel.get(rowIndex)
        if (r.kind !== "switch")
            return
        var key = rowKey(r.eventId, r.alarmInput)
        if (pendingKeys[key] !== undefined) {
            console.log("[CameraList] toggle ignored while the rule request runs:", key)
            return
        }
        var p = Object.assign({}, pendingKeys)
        p[key] = 0
        pendingKeys = p
        rowModel.setProperty(rowIndex, "pending", true)
        var camera = menuCamera
        var label = eventLabel(r)
        var enabling = r.ruleGUID === "" || !r.isActivated
        var finish = function(ok) {
            if (!ok) {
                errorBox.description = (enabling ? qsTr("Failed to enable %1 for camera %2. Please try again.")
                                                 : qsTr("Failed to disable %1 for camera %2. Please try again."))
                                       .arg(label).arg(root.channelName(camera))
                errorBox.showAtCenter()
            }
            var seq = root.requestQuickRules()
            if (root.pendingKeys[key] === undefined)
                return
            var q = Object.assign({}, root.pendingKeys)
            if (seq > 0) {
                q[key] = seq
            } else {
                delete q[key]
            }
            root.pendingKeys = q
            root.markPending()
        }
        if (r.ruleGUID === "") {
            var ch = dataService.getChannel(camera)
            var body = JSON.stringify(EventRules.addRuleBody(r.eventId, ch ? ch.channelIndex : 0, r.alarmInput,
                                                             root.channelName(camera) + "_" + r.text))
            log("[SEND] /apis/rule_operation.cgi?func=addRule \r" + body)
            send("POST", "/apis/rule_operation.cgi", "func=addRule", body, function(xhr) {
                log("[RECV] /apis/rule_operation.cgi?func=addRule \r" + root.replyText(xhr))
                finish(root.accepted(xhr, "ret_code"))
            })
        } else {
            var change = JSON.stringify({ GUID: r.ruleGUID, index: r.ruleIndexInServer, item: 6,
                                          value: r.isActivated ? 0 : 1 })
            log("[SEND] /cfg/RuleInfo setIsActive \r" + change)
            send("PUT", "/cfg/RuleInfo", "", change, function(xhr) {
                log("[RECV] /cfg/RuleInfo setIsActive \r" + root.replyText(xhr))
                finish(root.accepted(xhr, "err_code"))
            })
        }
    }
    function accepted(xhr, codeKey) {
        if (xhr.status !== 200 || xhr.responseText === "")
            return false
        try {
            var reply = JSON.parse(xhr.responseText)
            return !!reply && Number(reply[codeKey]) === 0
        } catch (e) {
            return false
        }
    }
    function openLink(rowIndex) {
        if (nativeMode || menuCamera === "")
            return
        if (panel && typeof panel.showCameraPage === "function")
            panel.showCameraPage(menuCamera)
    }
    function customize() { dataService.editEvent(menuCamera) }
    function editNative(ruleID) { requestEditNativeRule(ruleID) }
    function addRule() { requestAddEventForCamera(menuCamera) }
    function askDeleteNative(ruleID) {
        deleteQuestion.ruleID = ruleID
        deleteQuestion.description = (involvedCameras[ruleID] || 0) > 1
                ? qsTr("This rule involves other cameras. Are you sure you want to delete it?")
                : qsTr("Are you sure you want to delete this rule?")
        deleteQuestion.showAtCenter()
    }

    // ---- lifecycle ----
    onCapabilitiesChanged: {
        if (menuCamera === "")
            return
        console.log("[CameraList] Zcapabilities changed, re-querying rules")
        requestQuickRules()
        rebuild()
    }
    onNativeModeChanged: {
        if (menuCamera === "")
            return
        rebuild()
        if (nativeMode)
            fetchNativeRulesIfEmpty()
    }
    Timer {
        id: poll
        objectName: "eventSettingsPoll"
        interval: 5000
        repeat: true
        running: root.submenuOpen && root.quickRuleSupport && root.signedIn
        triggeredOnStart: true
        onTriggered: {
            console.log("[CameraList] Polling timer triggered, re-querying rules")
            root.requestQuickRules()
        }
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCameraModelChanged() {
            if (!root.signedIn || dataService.isFederate === true || root.panel && root.panel.isLocalMultiServer)
                return
            console.log("[CameraList] Camera list changed, querying rules")
            root.requestCapabilities()
            root.requestCameraStatus()
            root.requestQuickRules()
        }
        function onNotifyEventRuleChanged() {
            console.log("[CameraList] Event Rule change notification received, re-querying rules")
            root.requestQuickRules()
        }
        function onEventRulesFetched() { if (root.nativeMode && root.menuCamera !== "") root.rebuildNative() }
        // A delete leaves the rule model as it was: the rows follow the list
        // read again.
        function onEventRuleDeleted(success) {
            if (success && root.nativeMode && root.menuCamera !== "")
                dataService.fetchEventRules()
        }
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn)
                return
            root.menuCamera = ""
            root.ruleListOk = false
            root.querying = false
            root.queried = false
            root.webPageCameras = []
            root.pendingKeys = ({})
            rowModel.clear()
        }
    }
    Connections {
        target: setting
        ignoreUnknownSignals: true
        function onPreferLanguageChanged() { if (root.menuCamera !== "") root.rebuild() }
    }

    InfoDialog {
        id: errorBox
        objectName: "eventSettingsErrorBox"
        title: qsTr("Error")
    }
    ConfirmDialog {
        id: deleteQuestion
        objectName: "eventRuleDeleteQuestion"
        property string ruleID: ""
        title: qsTr("Confirm")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: {
            console.log("[CameraList] deleteEventRule GUID=" + ruleID)
            dataService.deleteEventRule(ruleID)
        }
    }
}
