import QtQuick
import QtQuick.Controls
import "../../component"
import "EventRuleTypes.js" as Types
import "EventRuleWizardDisplayFormatter.js" as Formatter
import "EventRuleProfileXml.js" as Xml

// The saved event or action profiles of the login server, to copy one into
// the rule being edited. It reads the profile list itself, shows each
// profile's type and sources or targets, and on Apply hands the wizard a
// ready entry description through `profileApplied`. Nothing on the server
// changes.
Item {
    id: root
    objectName: "eventRuleWizardProfileList"

    property var eventTypes: []
    property var actionTypes: []
    property var wizardWindow: null
    property var resolveUrlConfigName: function (guid) { return guid }
    property string mode: "event"
    property var profileItems: []
    property bool loading: false
    property int selectedIndex: -1
    property int requestTimeoutMs: 90000

    signal closeRequested()
    signal profileApplied(var profile)

    readonly property int alarmInputCode: 0x20020000
    property var _request: null

    anchors.fill: parent
    visible: false
    z: 100
    onCloseRequested: hide()

    // ---- interface ----
    function showEventProfiles() { _show("event", 3) }
    function showActionProfiles() { _show("action", 4) }
    function _show(m, type) {
        mode = m
        profileItems = []
        selectedIndex = -1
        visible = true
        loading = true
        fetch(type)
    }
    function hide() {
        visible = false
        if (_request) {
            _request.abort()
            _request = null
        }
        loading = false
    }

    // ---- fetch ----
    Component { id: timeoutTimer; Timer { repeat: false } }
    function fetch(type) {
        if (_request)
            _request.abort()
        var url = dataService.url + "/cfg/RuleList?type=" + encodeURIComponent(String(type)) + "&noGroup=0"
                + "&sid=" + encodeURIComponent(dataService.sid)
        var xhr = new XMLHttpRequest()
        var settled = false
        var timer = timeoutTimer.createObject(root, { interval: root.requestTimeoutMs })
        var forMode = mode
        var handle = null
        var finish = function (status, text) {
            if (settled)
                return
            settled = true
            timer.stop()
            timer.destroy()
            if (root._request === handle)
                root._request = null
            else
                return
            root.loading = false
            root._received(status, text, forMode)
        }
        handle = {
            abort: function () {
                if (settled)
                    return
                settled = true
                timer.stop()
                timer.destroy()
                xhr.abort()
            }
        }
        timer.triggered.connect(function () { xhr.abort(); finish(0, "") })
        xhr.onreadystatechange = function () {
            if (xhr.readyState === XMLHttpRequest.DONE)
                finish(xhr.status, xhr.responseText)
        }
        xhr.open("GET", url)
        xhr.setRequestHeader("Authorization", dataService.sid)
        _request = handle
        timer.start()
        xhr.send()
    }
    function _received(status, text, forMode) {
        if (status !== 200) {
            console.warn("Profile list fetch failed:", status)
            profileItems = []
            return
        }
        var reply
        try {
            reply = JSON.parse(text)
        } catch (e) {
            console.warn("Profile list parse error:", e)
            profileItems = []
            return
        }
        profileItems = rowsFromReply(reply, forMode)
    }
    // Rows of every non-group element of the reply's "ruleList".
    function rowsFromReply(reply, forMode) {
        var list = reply && Array.isArray(reply.ruleList) ? reply.ruleList : []
        var rows = []
        for (var i = 0; i < list.length; ++i) {
            var node = list[i]
            if (!node || typeof node !== "object" || node.isGroup === true)
                continue
            var row = { name: node.name === undefined || node.name === null ? "" : String(node.name),
                        guid: node.GUID === undefined || node.GUID === null ? "" : String(node.GUID),
                        content: typeof node.content === "string" ? node.content : "" }
            var parsed = parseProfileContent(row.content, forMode)
            for (var k in parsed)
                row[k] = parsed[k]
            rows.push(row)
        }
        return rows
    }

    // ---- XML reading ----
    function xmlTagValue(xml, tag) { return Xml.xmlTagValue(xml, tag) }
    function xmlTagValuesAll(xml, pattern) { return Xml.xmlTagValuesAll(xml, pattern) }

    // ---- names ----
    // The camera of an id: the channel of that id, else of its first 32
    // characters (a port of a camera); the id's camera part when unknown.
    function cameraName(id) {
        var full = String(id)
        var key = full.substring(0, 32)
        var m = dataService.cameraModel
        if (m && typeof m.rowCount === "function") {
            var n = m.rowCount()
            var byKey = null
            for (var i = 0; i < n; ++i) {
                var ch = m.data(i)
                if (!ch)
                    continue
                if (ch.channelID === full)
                    return channelLabel(ch, full)
                if (byKey === null && ch.channelID === key)
                    byKey = ch
            }
            if (byKey !== null)
                return channelLabel(byKey, key)
        }
        return key
    }
    function channelLabel(ch, fallback) {
        return ch.displayName ? String(ch.displayName) : (ch.channelName ? String(ch.channelName) : fallback)
    }
    function serverDisplayName() {
        var list = dataService.autonomyList
        if (list && list.length > 0 && list[0] && list[0].serverName)
            return String(list[0].serverName)
        return dataService.hostname ? String(dataService.hostname) : qsTr("Server")
    }
    function urlConfigName(id) {
        var key = String(id).substring(0, 32)
        return typeof resolveUrlConfigName === "function" ? String(resolveUrlConfigName(key)) : key
    }
    function targetName(typeKey, id) {
        if (typeKey === "url")
            return urlConfigName(id)
        if (typeKey === "alarmOutput" && String(id).length > 32)
            return Formatter.formatAlarmOutputDisplay(dataService, id, "")
        return cameraName(id)
    }
    // Receivers and phones of a mail or SMS action without target ids.
    function paramTargets(params) {
        if (params.smtp_receiver !== undefined)
            return String(params.smtp_receiver).split(/[,;]/).map(function (t) { return t.trim() })
                       .filter(function (t) { return t !== "" })
        if (params.users !== undefined)
            return String(params.users).split(",").map(function (t) { return t.trim() })
                       .filter(function (t) { return t !== "" })
        return smsTargets(params)
    }
    function smsTargets(params) {
        var country = params.sms_country_code !== undefined ? String(params.sms_country_code) : ""
        var out = []
        var names = Object.keys(params).filter(function (k) { return /^sms_phone[0-9]*$/.test(k) })
        names.sort(function (a, b) { return (parseInt(a.substring(9), 10) || 0) - (parseInt(b.substring(9), 10) || 0) })
        for (var i = 0; i < names.length; ++i) {
            var phone = String(params[names[i]]).trim()
            if (phone !== "")
                out.push(country + phone)
        }
        return out
    }
    function eventTypeOf(codeText) {
        var key = Types.findEventTypeKeyByCode(codeText)
        var name = key !== "" ? Types.getEventTypeDisplayName(key)
                              : Types.findEventTypeNameByCode(codeText, eventTypes)
        return { key: key, name: name }
    }
    function actionTypeOf(actionName) {
        var key = Types.findActionTypeKeyByActionName(actionName)
        var entry = key !== "" ? Types.findActionTypeByKey(key) : null
        var name = key !== "" ? Types.getActionTypeDisplayName(key)
                              : Types.findActionTypeNameByActionName(actionName, actionTypes)
        return { key: key, name: name, code: entry ? String(entry.code) : String(actionName) }
    }

    // ---- display parse ----
    function parseProfileContent(content, forMode) {
        var out = { typeName: "", typeCode: "", typeKey: "", sourcesDisplay: "", targetIds: [] }
        try {
            var xml = Xml.decodeBase64(content)
            if (forMode === "event") {
                var code = xmlTagValue(xml, "EventID").trim()
                if (code !== "" && code.indexOf("0x") !== 0 && code.indexOf("0X") !== 0) {
                    var n = parseInt(code, 10)
                    if (!isNaN(n))
                        code = "0x" + (n >>> 0).toString(16).toUpperCase()
                }
                out.typeCode = code
                var et = code !== "" ? eventTypeOf(code) : { key: "", name: "" }
                out.typeKey = et.key
                out.typeName = et.name
                if (Xml.hasTag(xml, "SourceNum")) {
                    var sources = Xml.indexedIds(xml, "SourceNum", "SourceIds")
                    var alarm = parseInt(code, 16) === root.alarmInputCode
                    var names = sources.map(function (id) {
                        return alarm ? Formatter.formatAlarmInputDisplay(dataService, id, "") : cameraName(id)
                    })
                    out.sourcesDisplay = alarm ? Formatter.joinCameraList(names) : names.join(", ")
                }
            } else {
                var actionName = xmlTagValue(xml, "ActionName").trim()
                var at = actionTypeOf(actionName)
                out.typeKey = at.key
                out.typeName = at.name
                out.typeCode = actionName !== "" ? at.code : ""
                if (Xml.hasTag(xml, "TargetNum")) {
                    out.targetIds = Xml.indexedIds(xml, "TargetNum", "TargetIds")
                    out.sourcesDisplay = out.targetIds.map(function (id) { return root.targetName(at.key, id) }).join(", ")
                }
                if (out.sourcesDisplay === "" && Xml.hasTag(xml, "Params"))
                    out.sourcesDisplay = paramTargets(Xml.childValues(xml, "Params")).join(", ")
            }
            if (out.sourcesDisplay === "") {
                var channels = xmlTagValuesAll(xml, "ChannelID").map(function (e) { return e.value.trim() })
                                   .filter(function (v) { return v !== "" })
                out.sourcesDisplay = channels.map(cameraName).join(", ")
            }
            if (out.sourcesDisplay === "" && out.typeCode !== "")
                out.sourcesDisplay = xmlTagValue(xml, "ExternalEventName")
            if (out.sourcesDisplay === "" && forMode === "event" && out.typeKey !== ""
                    && Types.isServerSourceType(Types.findEventTypeByKey(out.typeKey)))
                out.sourcesDisplay = serverDisplayName()
        } catch (e) {
            console.warn("parseProfileContent error:", e)
        }
        return out
    }

    // ---- apply ----
    function applyProfile(row) {
        var p = { mode: mode, name: row.name, typeName: "", typeKey: "", typeCode: "",
                  sources: [], sourceNames: [], targets: [], targetNames: [], params: {} }
        var xml = ""
        try {
            xml = Xml.decodeBase64(row.content)
        } catch (e) {
            console.warn("Profile content decode error:", e)
        }
        try {
            if (mode === "event") {
                var code = xmlTagValue(xml, "EventID").trim()
                var et = code !== "" ? eventTypeOf(code) : { key: "", name: "" }
                p.typeCode = code
                p.typeKey = et.key
                p.typeName = et.name
                var alarm = et.key === "alarmInput"
                p.sources = Xml.indexedIds(xml, "SourceNum", "SourceIds")
                p.sourceNames = p.sources.map(function (id) {
                    return alarm && id.length > 32 ? Formatter.formatAlarmInputDisplay(dataService, id, "") : cameraName(id)
                })
            } else {
                var at = actionTypeOf(xmlTagValue(xml, "ActionName").trim())
                p.typeKey = at.key
                p.typeName = at.name
                p.typeCode = at.code
                p.targets = Xml.indexedIds(xml, "TargetNum", "TargetIds")
                p.targetNames = p.targets.map(function (id) { return root.targetName(at.key, id) })
            }
            if (p.sources.length === 0 && p.targets.length === 0) {
                var channels = xmlTagValuesAll(xml, "ChannelID").map(function (e) { return e.value.trim() })
                                   .filter(function (v) { return v !== "" })
                if (mode === "event") {
                    p.sources = channels
                    p.sourceNames = channels.map(cameraName)
                } else {
                    p.targets = channels
                    p.targetNames = channels.map(cameraName)
                }
            }
        } catch (e2) {
            console.warn("Profile content decode error:", e2)
        }
        try {
            if (mode === "action") {
                p.params = Xml.childValues(xml, "Params")
                if (p.targetNames.length === 0 && p.typeKey === "sms")
                    p.targetNames = smsTargets(p.params)
                else if (p.targetNames.length === 0 && p.typeKey === "email" && p.params.smtp_receiver !== undefined)
                    p.targetNames = paramTargets({ smtp_receiver: p.params.smtp_receiver })
            }
        } catch (e3) {
            console.warn("Profile params decode error:", e3)
        }
        try {
            if (mode === "event" && p.typeKey === "eventUrl") {
                var scope = Xml.rawTagContent(xml, "Params")
                var from = scope !== null && Xml.hasTag(scope, "ExternalEventName") ? scope : xml
                p.params.externalEventName = xmlTagValue(from, "ExternalEventName")
                var tokenFrom = scope !== null && Xml.hasTag(scope, "ExternalEventToken") ? scope : xml
                p.params.externalEventToken = xmlTagValue(tokenFrom, "ExternalEventToken")
            }
        } catch (e4) {
            console.warn("[ProfileList] URL event params decode error:", e4)
        }
        if (p.typeName === "")
            p.typeName = row.name
        profileApplied(p)
        hide()
    }
    function applySelected() {
        if (selectedIndex >= 0 && selectedIndex < profileItems.length)
            applyProfile(profileItems[selectedIndex])
    }

    // ---- what the operator sees ----
    MouseArea {
        objectName: "profileListOutside"
        anchors.fill: parent
        onClicked: root.closeRequested()
        Rectangle { anchors.fill: parent; color: "#80000000" }
    }
    Rectangle {
        id: panel
        objectName: "profileListPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 760)
        height: Math.min(parent.height - 40, 520)
        color: "#262a2f"
        border.color: "#4a525b"
        radius: 4
        MouseArea { anchors.fill: parent }
        EventRuleHeaderBar {
            id: header
            width: parent.width
            title: root.mode === "event" ? qsTr("Events List") : qsTr("Actions List")
            showBack: true
            dragTarget: root.wizardWindow
            onBackClicked: root.closeRequested()
            onCloseClicked: root.closeRequested()
        }
        ZoltText {
            id: intro
            objectName: "profileListIntro"
            anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 20 }
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.mode === "event"
                  ? qsTr("Select an event from the list and use the settings to create a new event.")
                  : qsTr("Select an action from the list and reuse the settings to create a new action.")
        }
        Rectangle {
            id: tableHeader
            anchors { left: parent.left; right: parent.right; top: intro.bottom; margins: 20 }
            height: 32
            color: "#1f2327"
            Row {
                anchors.fill: parent
                Item { width: 40; height: parent.height }
                Repeater {
                    model: [qsTr("Name"), qsTr("Type"), root.mode === "event" ? qsTr("Source") : qsTr("Target")]
                    delegate: ZoltText {
                        width: (tableHeader.width - 40) / 3
                        height: 32
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        textFormat: Text.PlainText
                        fontSize: 13
                        color: "#a0a6ac"
                    }
                }
            }
        }
        ListView {
            id: list
            objectName: "profileRows"
            anchors { left: tableHeader.left; right: tableHeader.right; top: tableHeader.bottom; bottom: buttons.top; bottomMargin: 16 }
            clip: true
            model: root.profileItems
            delegate: Rectangle {
                objectName: "profileRow" + index
                width: list.width
                height: 36
                color: root.selectedIndex === index ? "#33404d" : (index % 2 ? "#2b3035" : "#262b30")
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.selectedIndex = index
                    onDoubleClicked: { root.selectedIndex = index; root.applyProfile(modelData) }
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    Item {
                        width: 40; height: 20
                        Rectangle {
                            anchors.centerIn: parent
                            width: 16; height: 16; radius: 8
                            color: "transparent"
                            border.color: root.selectedIndex === index ? "#1c8ae7" : "#908F8F"
                            Rectangle {
                                anchors.centerIn: parent
                                width: 8; height: 8; radius: 4
                                color: "#1c8ae7"
                                visible: root.selectedIndex === index
                            }
                        }
                    }
                    ZoltText {
                        objectName: "profileName"
                        width: (list.width - 40) / 3 - 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        fontSize: 13
                    }
                    Row {
                        width: (list.width - 40) / 3
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Image {
                            source: Types.getTypeIcon(modelData.typeKey)
                            sourceSize: Qt.size(16, 16)
                            width: 16; height: 16
                        }
                        ZoltText {
                            objectName: "profileType"
                            width: parent.width - 28
                            text: modelData.typeName !== "" ? modelData.typeName : modelData.typeCode
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            fontSize: 13
                        }
                    }
                    ZoltText {
                        objectName: "profileSources"
                        width: (list.width - 40) / 3 - 8
                        anchors.verticalCenter: parent.verticalCenter
                        readonly property var names: modelData.sourcesDisplay === "" ? [] : modelData.sourcesDisplay.split(", ")
                        text: names.length === 0 ? "" : (names.length > 1 ? names[0] + " +" + (names.length - 1) : names[0])
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        fontSize: 13
                    }
                }
            }
        }
        ZoltText {
            objectName: "profileListState"
            anchors.centerIn: list
            visible: root.loading || root.profileItems.length === 0
            text: root.loading ? qsTr("Loading...") : qsTr("No data to display")
            textFormat: Text.PlainText
            color: "#a0a6ac"
        }
        Row {
            id: buttons
            anchors { right: parent.right; rightMargin: 20; bottom: parent.bottom; bottomMargin: 20 }
            spacing: 12
            PanelTextButton {
                objectName: "profileApplyButton"
                height: 32
                primary: true
                text: qsTr("Apply")
                enabled: root.selectedIndex >= 0 && root.selectedIndex < root.profileItems.length
                opacity: enabled ? 1 : 0.5
                onClicked: root.applySelected()
            }
            PanelTextButton {
                objectName: "profileCancelButton"
                height: 32
                text: qsTr("Cancel")
                onClicked: root.closeRequested()
            }
        }
    }
}
