import QtQuick
import "component"
import "dialog"
import "qrc:/CameraRequest.js" as Request
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/dialog/eventrule/EventRuleWizardScheduleService.js" as Usage

// The camera pages' schedule settings: choose the schedule a camera records
// (or snapshots) with, and create, rename, redraw and delete schedules. It
// talks to the server itself, the session in the query; results go to the
// host through the signals, which reports them.
BaseModalPopup {
    id: popup
    objectName: "schduleEditPopup"
    popupTitle: qsTr("Schedule Settings")
    popupWidth: 900
    popupHeight: 660
    hasOverlay: true

    property string autonomyGUID: ""
    property string currentScheduleID: ""
    property bool currentSchCanDelete: false
    property bool currentSchCanModify: false
    property bool isModified: false
    property bool editName: false
    property int requestTimeoutMs: 90000

    // {text, value, canDelete} per schedule of the server, in its order.
    property var scheduleList: []
    property int currentIndex: -1
    property string shownName: ""
    // By schedule GUID: the detail reply, {normal, snapshot, edge} sets, the
    // event-recording set (null for a failed answer).
    property var scheduleDetails: ({})
    property var recordingUsage: ({})
    property var eventUsage: ({})
    property bool listAnswered: false
    property bool loading: false
    property var usageRows: []
    property bool usageHasEvent: false
    property bool usageExpanded: true
    // Each showing and each reload counts up; answers of an earlier one are
    // dropped.
    property int generation: 0

    readonly property var builtinNames: ({ "_ALL_DAY_": "6943AE3F3607450F02D9A583F112AF44",
                                           "_WEEKDAY_": "C3015293E2D046C1FA4858AC66C3922F",
                                           "_WEEKEND_": "23D73D98112C479DFC6532EB686AE78E" })
    readonly property bool nameIsBlank: nameField.text.trim().length === 0

    signal closeSchduleEditPopup()
    signal applySchduleEditPopup(int err_code, string err_str, string scheduleGUID)
    signal deleteScheduleNotify(int error_code, string guid)
    signal scheduleRelationNotify(var scheduleRecordingList, var scheduleUsedRuleList)

    Component { id: timerComponent; Timer { repeat: false } }

    onVisibleChanged: {
        if (visible)
            load()
        else
            clearState()
    }
    onCloseRequested: requestClose()

    // ---- the server ----
    function builtinText(name, guid) {
        if (name === "_ALL_DAY_" || guid === builtinNames["_ALL_DAY_"])
            return qsTr("Every day")
        if (name === "_WEEKDAY_" || guid === builtinNames["_WEEKDAY_"])
            return qsTr("Workdays")
        if (name === "_WEEKEND_" || guid === builtinNames["_WEEKEND_"])
            return qsTr("Weekends")
        return ""
    }
    function isBuiltinGuid(guid) {
        for (var n in builtinNames)
            if (builtinNames[n] === guid)
                return true
        return false
    }
    function serverUrl(path) {
        return Helper.buildServerUrl(dataService, globalData, autonomyGUID, path)
    }
    function parse(text) { return Request.parse(text) }
    // fn(status, text, outcome): outcome "ok", "timeout" or "error" (no
    // HTTP answer); an answer of an earlier showing is dropped.
    function send(method, url, body, fn, contentType) {
        var gen = popup.generation
        var settle = function (status, text, outcome) {
            if (gen === popup.generation)
                fn(status, text, outcome)
        }
        if (!url) {
            Qt.callLater(function () { settle(0, "", "error") })
            return
        }
        Request.send(popup, timerComponent, method, url, body, popup.requestTimeoutMs, function (status, text, timedOut) {
            settle(status, text, timedOut ? "timeout" : (status === 0 ? "error" : "ok"))
        }, contentType)
    }
    function logSend(url) { dataService.writeNetworkLog("", "[SEND] " + dataService.maskUrlSecrets(url)) }
    function logRecv(tag, text) { dataService.writeNetworkLog("", "[RECV] " + tag + "\n" + text) }

    // ---- loading ----
    function clearState() {
        generation += 1
        scheduleList = []
        currentIndex = -1
        scheduleDetails = ({})
        recordingUsage = ({})
        eventUsage = ({})
        listAnswered = false
        loading = false
        usageRows = []
        usageHasEvent = false
        usageExpanded = true
        editName = false
        isModified = false
        shownName = ""
        nameField.text = ""
        currentSchCanDelete = false
        currentSchCanModify = false
        finishLoading()
    }

    function load() {
        generation += 1
        loading = true
        listAnswered = false
        startLoading()
        var url = serverUrl("/cfg/Schedule")
        logSend(url)
        send("GET", url, undefined, function (status, text, outcome) {
            logRecv("Schedule", text)
            var reply = outcome === "ok" ? parse(text) : null
            var list = []
            if (reply && reply.err_code === 0 && Array.isArray(reply.content)) {
                reply.content.forEach(function (s) {
                    if (!s || !s.GUID)
                        return
                    var guid = String(s.GUID)
                    var builtin = builtinText(s.name, guid)
                    list.push({ text: builtin || String(s.name === undefined ? "" : s.name), value: guid,
                                canDelete: builtin === "" })
                })
            }
            scheduleList = list
            var at = 0
            for (var i = 0; i < list.length; ++i)
                if (list[i].value === currentScheduleID)
                    at = i
            currentIndex = list.length > 0 ? at : -1
            if (list.length > 0)
                currentScheduleID = list[at].value
            listAnswered = true
            scheduleDetails = ({})
            recordingUsage = ({})
            eventUsage = ({})
            list.forEach(function (entry) { queryOne(entry.value) })
            checkLoaded()
        })
    }

    function stored(mapName, guid, value) {
        var m = Object.assign({}, popup[mapName])
        m[guid] = value
        popup[mapName] = m
        checkLoaded()
    }

    function queryOne(guid) {
        var enc = encodeURIComponent(guid)
        var detailUrl = serverUrl("/cfg/Schedule") + "&GUID=" + enc
        logSend(detailUrl)
        send("GET", detailUrl, undefined, function (status, text, outcome) {
            logRecv("Schedule" + guid, text)
            stored("scheduleDetails", guid, outcome === "ok" ? parse(text) : null)
        })
        var recUrl = serverUrl("/apis/recording_settings.cgi")
        var body = "act=check_time_profile&profile_index=" + enc
        logSend(recUrl)
        send("POST", recUrl, body, function (status, text, outcome) {
            logRecv("recording_settings check_time_profile" + guid, text)
            var reply = outcome === "ok" ? parse(text) : null
            var value = null
            if (reply && reply.success === true) {
                var d = Array.isArray(reply.datas) && reply.datas.length > 0 ? reply.datas[0] : null
                if (d && d.normal !== undefined && d.snapshot !== undefined && d.edge !== undefined)
                    value = { normal: Usage.parseChannelSet(d.normal), snapshot: Usage.parseChannelSet(d.snapshot),
                              edge: Usage.parseChannelSet(d.edge) }
                else
                    value = { normal: {}, snapshot: {}, edge: {} }
            }
            stored("recordingUsage", guid, value)
        })
        var evUrl = serverUrl("/cfg/ScheduleRecordingChannelList") + "&GUID=" + enc
        logSend(evUrl)
        send("GET", evUrl, undefined, function (status, text, outcome) {
            logRecv("ScheduleRecordingChannelList" + guid, text)
            var reply = outcome === "ok" ? parse(text) : null
            var value = null
            if (reply && reply.err_code === 0) {
                value = {}
                ;(Array.isArray(reply.channelList) ? reply.channelList : []).forEach(function (c) {
                    if (c && c.GUID)
                        value[String(c.GUID)] = true
                })
            }
            stored("eventUsage", guid, value)
        })
    }

    function answered(map) { return Object.keys(map).length >= scheduleList.length }

    function checkLoaded() {
        if (!loading || !listAnswered)
            return
        if (!answered(scheduleDetails) || !answered(recordingUsage) || !answered(eventUsage))
            return
        loading = false
        showSchedule()
        finishLoading()
    }

    // ---- showing ----
    function showSchedule() {
        editName = false
        usageRows = []
        usageHasEvent = false
        var entry = currentIndex >= 0 ? scheduleList[currentIndex] : null
        shownName = entry ? entry.text : ""
        nameField.text = shownName
        var detail = scheduleDetails[currentScheduleID]
        if (detail && Array.isArray(detail.content))
            scheduleTable.setScheduleData(detail)
        // The next drawing marks the popup modified again, also when the grid
        // kept what it showed.
        scheduleTable.isModified = false
        var rec = recordingUsage[currentScheduleID], ev = eventUsage[currentScheduleID]
        if (rec && ev) {
            var rows = Usage.buildUsageRows(dataService.cameraModel, rec, ev, "event", true)
            usageRows = rows
            usageHasEvent = rows.some(function (r) { return r.event })
        }
        currentSchCanDelete = entry ? entry.canDelete : false
        currentSchCanModify = entry ? !isBuiltinGuid(entry.value) && entry.canDelete : false
        isModified = false
    }

    function startNewSchedule() {
        currentScheduleID = ""
        currentIndex = -1
        shownName = ""
        nameField.text = ""
        editName = true
        scheduleTable.clearAll()
        usageRows = []
        usageHasEvent = false
        isModified = true
        currentSchCanModify = true
        currentSchCanDelete = false
    }

    // Index `index` of the list, or the "Add Schedule" entry (-1).
    function choose(index) {
        var go = function () {
            if (index < 0) {
                startNewSchedule()
                return
            }
            currentIndex = index
            currentScheduleID = scheduleList[index].value
            showSchedule()
        }
        if (!isModified) {
            go()
            return
        }
        var before = currentIndex
        // "No" leaves the previous choice shown: the box follows currentIndex.
        askDiscard(function () { isModified = false; go() }, function () { currentIndex = before })
    }

    function askDiscard(yes, no) {
        discardQuestion.acceptHandler = yes
        discardQuestion.rejectHandler = no
        discardQuestion.showAtCenter()
    }

    function requestClose() {
        if (overlayVisible)
            return
        if (!isModified) {
            closeSchduleEditPopup()
            return
        }
        askDiscard(function () { isModified = false; closeSchduleEditPopup() }, null)
    }

    function takeName() {
        if (nameIsBlank)
            return
        editName = false
        if (nameField.text !== shownName) {
            shownName = nameField.text
            isModified = true
        }
    }

    // ---- applying ----
    function apply() {
        if (nameField.text.length === 0)
            return
        if (currentScheduleID && isBuiltinGuid(currentScheduleID)) {
            applySchduleEditPopup(0, "", currentScheduleID)
            return
        }
        startLoading()
        var guid = currentScheduleID
        var url = serverUrl("/cfg/Schedule") + (guid ? "&GUID=" + encodeURIComponent(guid) : "")
        var body = JSON.stringify({ name: nameField.text, description: "",
                                    content: scheduleTable.getScheduleDataArray() })
        logSend(url)
        send(guid ? "PUT" : "POST", url, body, function (status, text, outcome) {
            logRecv("add/edit Schedule", text)
            finishLoading()
            if (outcome === "timeout") {
                applySchduleEditPopup(-1, "timeout", guid)
                return
            }
            if (outcome === "error") {
                applySchduleEditPopup(-1, "http error", guid)
                return
            }
            var reply = parse(text)
            if (!reply || typeof reply.err_code !== "number") {
                applySchduleEditPopup(-1, "", guid)
                return
            }
            if (reply.err_code === 0)
                isModified = false
            applySchduleEditPopup(reply.err_code, reply.err_str === undefined ? "" : String(reply.err_str),
                                  reply.GUID === undefined ? "" : String(reply.GUID))
        }, "application/json")
    }

    // ---- deleting ----
    function askDelete() {
        deleteQuestion.showAtCenter()
    }

    function deleteConfirmed() {
        if (usageRows.length > 0 && usageHasEvent) {
            scheduleRelationNotify(usageRows, [])
            return
        }
        var guid = currentScheduleID
        startLoading()
        var url = serverUrl("/cfg/ScheduleRelation") + "&sch_guid=" + encodeURIComponent(guid)
        logSend(url)
        send("GET", url, undefined, function (status, text, outcome) {
            logRecv("ScheduleRelation", text)
            finishLoading()
            isModified = false
            if (outcome !== "ok") {
                deleteScheduleNotify(-7, outcome === "timeout" ? "2" : "1")
                return
            }
            var reply = parse(text)
            if (!reply) {
                deleteScheduleNotify(-7, "3")
                return
            }
            if (reply.err_code !== 0) {
                deleteScheduleNotify(-7, "4")
                return
            }
            var cameras = [], rules = [], known = {}
            ;(Array.isArray(reply.list) ? reply.list : []).forEach(function (item) {
                if (!item)
                    return
                if (item.channel_name) {
                    cameras.push(item)
                } else if (item.rule_name) {
                    rules.push(item)
                    if (item.GUID)
                        known[item.GUID] = true
                }
            })
            if (cameras.length === 0 && rules.length === 0)
                deleteSchedule(guid)
            else if (cameras.length === 0)
                scheduleRelationNotify(null, rules)
            else
                collectCameraRules(cameras, rules, known)
        })
    }

    function collectCameraRules(cameras, rules, known) {
        var left = cameras.length
        var found = rules.map(function (r) { return { GUID: r.GUID, rule_name: r.rule_name, item_type: "rule" } })
        var oneDone = function () {
            if (--left > 0)
                return
            var items = found.slice()
            cameras.forEach(function (c) { items.push({ GUID: c.GUID, rule_name: c.channel_name, item_type: "camera" }) })
            scheduleRelationNotify(null, items)
        }
        cameras.forEach(function (c) {
            var id = String(c.GUID === undefined ? "" : c.GUID)
            var url = Helper.buildChannelServerUrl(dataService, globalData, id, "/cfg/ChannelRuleList")
            if (url)
                url += "&channelID=" + encodeURIComponent(id)
            dataService.writeNetworkLogByChannelID(id, "[SEND] /cfg/ChannelRuleList \r" + dataService.maskUrlSecrets(url))
            send("GET", url, undefined, function (status, text, outcome) {
                dataService.writeNetworkLogByChannelID(id, "[RECV] /cfg/ChannelRuleList \r" + status + " " + text)
                var reply = outcome === "ok" ? parse(text) : null
                if (reply && reply.err_code === 0 && Array.isArray(reply.rules)) {
                    reply.rules.forEach(function (r) {
                        if (r && r.GUID && r.name && !known[r.GUID]) {
                            known[r.GUID] = true
                            found.push({ GUID: r.GUID, rule_name: r.name, item_type: "rule" })
                        }
                    })
                }
                oneDone()
            })
        })
    }

    function deleteSchedule(guid) {
        startLoading()
        var url = serverUrl("/cfg/Schedule") + "&GUID=" + encodeURIComponent(guid)
        logSend(url)
        send("DELETE", url, undefined, function (status, text, outcome) {
            logRecv("Schedule", text)
            var code
            if (outcome === "timeout")
                code = -2
            else if (outcome === "error")
                code = -3
            else {
                var reply = parse(text)
                code = reply && typeof reply.err_code === "number" ? reply.err_code : -1
            }
            if (code === 0) {
                clearState()
                load()
            }
            deleteScheduleNotify(code, guid)
            // The reload's requests go on without the overlay.
            finishLoading()
        })
    }

    ConfirmDialog {
        id: discardQuestion
        objectName: "scheduleDiscardQuestion"
        title: qsTr("Confirm")
        description: qsTr("All unsaved changes will be discarded.")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
    }
    ConfirmDialog {
        id: deleteQuestion
        objectName: "scheduleDeleteQuestion"
        title: qsTr("Confirm")
        description: qsTr("Are you sure you want to delete the schedule?")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: popup.deleteConfirmed()
    }

    readonly property bool editable: currentSchCanDelete || currentSchCanModify

    Column {
        x: 24
        y: 8
        width: parent.width - 48
        spacing: 12

        Row {
            spacing: 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Edit schedule") + ":"
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            FigmaPanelComboBox {
                id: scheduleBox
                objectName: "scheduleBox"
                width: 280
                model: popup.scheduleList
                currentIndex: popup.currentIndex
                autoUpdate: false
                footerText: qsTr("Add Schedule")
                onActivated: function (index) { popup.choose(index) }
                onFooterActivated: popup.choose(-1)
            }
        }

        Row {
            spacing: 12
            height: 34
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Name") + ":"
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            Text {
                objectName: "scheduleNameText"
                visible: !popup.editName
                anchors.verticalCenter: parent.verticalCenter
                width: 280
                elide: Text.ElideRight
                text: popup.shownName
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            TransparentTextButton {
                objectName: "scheduleNameEdit"
                visible: !popup.editName
                enabled: popup.editable
                width: 28; height: 28
                text: "\u270E"
                tooltip: qsTr("Edit")
                onClicked: { nameField.text = popup.shownName; popup.editName = true }
            }
            FigmaTextField {
                id: nameField
                objectName: "scheduleNameField"
                visible: popup.editName
                width: 280
                height: 34
                hasError: popup.nameIsBlank
                onTextEdited: if (nameField.text !== popup.shownName) popup.isModified = true
                onAccepted: popup.takeName()
            }
            TransparentTextButton {
                objectName: "scheduleNameOk"
                visible: popup.editName
                enabled: !popup.nameIsBlank
                width: 28; height: 28
                text: "\u2713"
                tooltip: qsTr("OK")
                onClicked: popup.takeName()
            }
            TransparentTextButton {
                objectName: "scheduleNameCancel"
                visible: popup.editName
                enabled: popup.currentScheduleID !== ""
                width: 28; height: 28
                text: "\u2715"
                tooltip: qsTr("Cancel")
                onClicked: { nameField.text = popup.shownName; popup.editName = false }
            }
        }

        Row {
            spacing: 12
            FigmaButton {
                objectName: "scheduleSelectAll"
                text: qsTr("Select All")
                enabled: popup.editable
                onClicked: { scheduleTable.selectAll(); popup.isModified = true }
            }
            FigmaButton {
                objectName: "scheduleClearAll"
                text: qsTr("Clear All")
                enabled: popup.editable
                onClicked: { scheduleTable.clearAll(); popup.isModified = true }
            }
            FigmaButton {
                objectName: "scheduleDelete"
                text: qsTr("Delete schedule")
                enabled: popup.currentSchCanDelete
                onClicked: popup.askDelete()
            }
        }

        ScheduleTable {
            id: scheduleTable
            objectName: "scheduleTable"
            width: parent.width
            height: 220
            enabled: popup.editable
            onIsModifiedChanged: if (isModified) popup.isModified = true
        }

        Row {
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Applications using this time profile:")
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            TransparentTextButton {
                objectName: "scheduleUsageToggle"
                width: 28; height: 28
                text: popup.usageExpanded ? "\u25B4" : "\u25BE"
                tooltip: popup.usageExpanded ? qsTr("Collapse") : qsTr("Expand")
                onClicked: popup.usageExpanded = !popup.usageExpanded
            }
        }
        ScheduleUsageTable {
            objectName: "scheduleUsageTable"
            visible: popup.usageExpanded
            width: parent.width
            height: 120
            rows: popup.usageRows
            eventKey: "event"
            eventTitle: qsTr("Event recording")
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 12
        FigmaButton {
            objectName: "scheduleCancel"
            text: qsTr("Cancel")
            onClicked: popup.requestClose()
        }
        FigmaButton {
            objectName: "scheduleApply"
            text: qsTr("Apply")
            enabled: nameField.text.length > 0
            onClicked: popup.apply()
        }
    }
}
