import QtQuick
import QtQuick.Controls
import "qrc:/component"
import "qrc:/dialog"

// Form of the URL action: the target (a custom action URL of the server,
// added, changed and deleted in place), the action's HTTP headers and body,
// and a test call the server makes with them. The wizard hands the target
// list in (`urlConfigList`) and fetches it again when asked.
Item {
    id: form
    objectName: "eventRuleActionFormUrl"
    implicitWidth: 860
    implicitHeight: Math.max(left.implicitHeight, right.implicitHeight) + intro.height + 12

    property var initialData: null
    property var urlConfigList: []
    property string currentActionId: ""

    property string targetGuid: ""
    property string targetName: ""
    property string method: ""
    property string bodyType: "raw"
    property string contentType: "text/html"
    property string body: ""
    property var headers: [{ key: "", val: "" }]
    readonly property int maxHeaders: 8
    property string pendingSelection: ""
    property bool selectFirstAfterRefresh: false
    property bool deleteCheckRunning: false
    property string deleteGuid: ""
    property bool testRunning: false
    property int testResult: -1
    property string testMessage: ""

    property var targetRows: []
    property int targetIndex: -1

    readonly property var bodyTypes: [{ text: qsTr("Raw"), value: "raw" }]
    readonly property var contentTypes: [
        { text: qsTr("Text"), value: "text/html" },
        { text: "JSON(application/json)", value: "application/json" },
        { text: "Form(application/x-www-form-urlencoded)", value: "application/x-www-form-urlencoded" }
    ]
    readonly property bool isFormValid: targetIndex >= 0
    readonly property bool bodyEnabled: targetIndex >= 0 && method.toUpperCase() !== "GET"

    signal formDataChanged()

    // ---- inline target panel ----
    property bool panelOpen: false
    property string panelMode: "add"
    property string editGuid: ""
    property string pName: ""
    property string pUrl: ""
    property string pMethod: "GET"
    property string pAuth: "none"
    property string pUser: ""
    property string pPassword: ""
    property string nameError: ""
    property string urlError: ""
    property string panelError: ""
    property bool nameCheckRunning: false
    property bool nameConfirmed: false
    property string confirmedName: ""
    property string checkName: ""
    property string checkRequestId: ""
    property int checkSequence: 0
    property string startingName: ""
    property string validatedName: ""
    property bool refCheckRunning: false
    property string refCheckGuid: ""
    property bool saving: false
    property bool _loadingPanel: false
    // Set while the form waits for the target it asked to edit.
    property bool _editFetchPending: false
    readonly property bool authValid: pAuth !== "basic" || (pUser.trim() !== "" && pPassword !== "")
    readonly property bool confirmEnabled: validateName(pName) === "" && validateUrl(pUrl) === "" && authValid
                                           && nameConfirmed && confirmedName === pName.trim()
                                           && !saving && !nameCheckRunning && !refCheckRunning

    function str(o, key) { var v = o[key]; return v === undefined || v === null ? "" : String(v) }

    function getFormData() {
        var d = {
            target_guid: form.targetGuid, targetname: form.targetName, method: form.method,
            body_type: form.bodyType, bodytype: form.bodyType,
            content_type: form.contentType, bodyformat: form.contentType,
            body: form.body, current_action_id: form.currentActionId,
            headers_num: String(form.headers.length)
        }
        for (var i = 0; i < form.headers.length; ++i) {
            d["key" + i] = form.headers[i].key
            d["val" + i] = form.headers[i].val
        }
        return d
    }

    function setFormData(obj) {
        if (!obj)
            return
        form.targetGuid = str(obj, "target_guid")
        form.targetName = str(obj, "targetname")
        form.method = str(obj, "method") !== "" ? str(obj, "method") : "GET"
        form.bodyType = str(obj, "body_type") || str(obj, "bodytype") || "raw"
        form.contentType = str(obj, "content_type") || str(obj, "bodyformat") || "text/html"
        form.body = str(obj, "body")
        var n = parseInt(str(obj, "headers_num"), 10)
        if (!(n >= 1))
            n = 1
        n = Math.min(n, form.maxHeaders)
        var rows = []
        for (var i = 0; i < n; ++i)
            rows.push({ key: str(obj, "key" + i), val: str(obj, "val" + i) })
        form.headers = rows
        selectTarget()
    }

    function indexOfValue(list, value) {
        for (var i = 0; i < list.length; ++i)
            if (list[i].value === value)
                return i
        return -1
    }
    function selectTarget() {
        form.targetIndex = -1
        if (form.targetGuid === "")
            return
        for (var i = 0; i < form.targetRows.length; ++i) {
            if (form.targetRows[i].guid === form.targetGuid) {
                takeRow(i)
                return
            }
        }
    }
    function takeRow(i) {
        form.targetIndex = i
        form.targetGuid = form.targetRows[i].guid
        form.targetName = form.targetRows[i].text
        form.method = form.targetRows[i].method
    }
    function rebuildTargets() {
        var list = form.urlConfigList || []
        var rows = []
        for (var i = 0; i < list.length; ++i)
            rows.push({ text: str(list[i], "name"), guid: str(list[i], "GUID"),
                        method: str(list[i], "method") !== "" ? str(list[i], "method") : "GET" })
        form.targetRows = rows
        if (form.pendingSelection !== "") {
            form.targetGuid = form.pendingSelection
            form.pendingSelection = ""
        } else if (form.selectFirstAfterRefresh) {
            form.selectFirstAfterRefresh = false
            if (rows.length > 0) {
                form.targetGuid = rows[0].guid
            } else {
                form.targetGuid = ""
                form.targetName = ""
                form.method = ""
            }
        }
        selectTarget()
    }
    onUrlConfigListChanged: rebuildTargets()

    function chooseTarget(i) {
        if (i < 0 || i >= form.targetRows.length)
            return
        takeRow(i)
        form.formDataChanged()
    }

    // ---- headers and body ----
    function setHeader(i, field, value) {
        var rows = form.headers.slice()
        rows[i] = Object.assign({}, rows[i])
        rows[i][field] = value
        form.headers = rows
        form.formDataChanged()
    }
    function addHeader() {
        if (form.headers.length >= form.maxHeaders)
            return
        form.headers = form.headers.concat([{ key: "", val: "" }])
        form.formDataChanged()
    }
    function removeHeader(i) {
        if (form.headers.length <= 1)
            return
        var rows = form.headers.slice()
        rows.splice(i, 1)
        form.headers = rows
        form.formDataChanged()
    }

    // ---- target buttons ----
    readonly property bool targetButtonsEnabled: targetIndex >= 0 && !panelOpen && !deleteCheckRunning
    function editTarget() {
        if (!form.targetButtonsEnabled)
            return
        form._editFetchPending = true
        dataService.fetchUrlConfig(form.targetGuid)
    }
    function deleteTarget() {
        if (!form.targetButtonsEnabled)
            return
        urlDialogs.openDeleteConfirm(form.targetGuid)
    }

    // ---- inline panel ----
    function resetPanel() {
        form.panelOpen = false
        form.editGuid = ""
        form._loadingPanel = true
        form.pName = ""; form.pUrl = ""; form.pMethod = "GET"; form.pAuth = "none"
        form.pUser = ""; form.pPassword = ""
        form._loadingPanel = false
        form.nameError = ""; form.urlError = ""; form.panelError = ""
        form.nameCheckRunning = false; form.nameConfirmed = false; form.confirmedName = ""
        form.checkName = ""; form.checkRequestId = ""; form.startingName = ""; form.validatedName = ""
        form.refCheckRunning = false; form.refCheckGuid = ""; form.saving = false
        nameTimer.stop()
    }
    function openAdd() {
        resetPanel()
        form.panelMode = "add"
        form.panelOpen = true
    }
    function openEdit(cfg) {
        resetPanel()
        form.panelMode = "edit"
        form.editGuid = str(cfg, "GUID")
        form._loadingPanel = true
        form.pName = str(cfg, "name")
        form.pUrl = str(cfg, "url")
        form.pMethod = str(cfg, "method") || "GET"
        form.pAuth = str(cfg, "auth") || "none"
        form.pUser = str(cfg, "username")
        form.pPassword = str(cfg, "password")
        form._loadingPanel = false
        form.startingName = form.pName.trim()
        form.nameConfirmed = true
        form.confirmedName = form.startingName
        form.nameError = validateName(form.pName)
        form.urlError = validateUrl(form.pUrl)
        form.panelOpen = true
    }
    function validateName(name) {
        return name.trim() === "" ? qsTr("The value cannot be empty.") : ""
    }
    function validateUrl(url) {
        var t = url.trim()
        if (t === "")
            return qsTr("The value cannot be empty.")
        return /^https?:\/\/[^\/?#\s]+([\/?#].*)?$/i.test(t) ? "" : qsTr("the parameter is invalid")
    }
    function nameEdited() {
        if (form._loadingPanel)
            return
        form.nameConfirmed = false
        form.confirmedName = ""
        form.nameCheckRunning = false
        form.checkRequestId = ""
        nameTimer.stop()
        form.nameError = validateName(form.pName)
        if (form.nameError !== "")
            return
        if (form.panelMode === "edit" && form.pName.trim() === form.startingName) {
            form.nameConfirmed = true
            form.confirmedName = form.startingName
            return
        }
        nameTimer.restart()
    }
    onPNameChanged: nameEdited()
    onPUrlChanged: if (!_loadingPanel) urlError = validateUrl(pUrl)
    function sendNameCheck() {
        form.checkSequence += 1
        form.checkRequestId = "url-inline-name-check-" + form.checkSequence
        form.checkName = form.pName.trim()
        form.nameCheckRunning = true
        dataService.checkUrlConfigName(form.checkName, form.panelMode === "edit" ? form.editGuid : "", form.checkRequestId)
    }
    function confirmPanel() {
        form.nameError = validateName(form.pName)
        form.urlError = validateUrl(form.pUrl)
        if (!form.authValid) {
            form.panelError = qsTr("The value cannot be empty.")
            return
        }
        if (!form.confirmEnabled)
            return
        form.validatedName = form.pName.trim()
        if (form.panelMode === "add") {
            save()
            return
        }
        form.refCheckRunning = true
        form.refCheckGuid = form.editGuid
        dataService.checkUrlConfigRef(form.editGuid, form.currentActionId)
    }
    function save() {
        form.saving = true
        form.panelError = ""
        if (form.panelMode === "add")
            dataService.createUrlConfig(form.validatedName, form.pUrl, form.pMethod, form.pAuth, form.pUser, form.pPassword)
        else
            dataService.updateUrlConfig(form.editGuid, form.validatedName, form.pUrl, form.pMethod, form.pAuth,
                                        form.pUser, form.pPassword)
    }

    // ---- test ----
    function runTest() {
        if (form.testRunning || form.targetIndex < 0)
            return
        var m = { GUID: form.targetGuid, headers_num: form.headers.length }
        for (var i = 0; i < form.headers.length; ++i) {
            m["key" + i] = form.headers[i].key
            m["val" + i] = form.headers[i].val
        }
        if (form.method.toUpperCase() !== "GET") {
            m.body = form.body
            m.bodytype = form.bodyType
            m.content_type = form.contentType
        }
        form.testRunning = true
        form.testResult = -1
        form.testMessage = ""
        dataService.testCustomActionUrl(m)
    }

    Timer { id: nameTimer; interval: 300; onTriggered: form.sendNameCheck() }

    Connections {
        target: dataService
        function onUrlConfigFetched(success, cfg, errorMessage) {
            if (!form._editFetchPending)
                return
            form._editFetchPending = false
            if (!success) {
                console.warn("[URL form] target read failed:", errorMessage)
                return
            }
            form.openEdit(cfg)
        }
        function onUrlConfigCreated(guid) {
            if (form.panelOpen && form.saving)
                form.resetPanel()
            form.pendingSelection = guid
            dataService.fetchUrlConfigs()
        }
        function onUrlConfigUpdated() {
            if (form.panelOpen && form.saving) {
                var edited = form.editGuid !== "" ? form.editGuid : form.targetGuid
                form.resetPanel()
                form.pendingSelection = edited
            } else {
                form.pendingSelection = form.targetGuid
            }
            dataService.fetchUrlConfigs()
        }
        function onUrlConfigDeleted() {
            form.targetGuid = ""
            form.targetName = ""
            form.method = ""
            form.targetIndex = -1
            form.formDataChanged()
            form.selectFirstAfterRefresh = true
            dataService.fetchUrlConfigs()
        }
        function onUrlConfigOperationFailed(message) {
            if (form.panelOpen && form.saving) {
                form.saving = false
                form.panelError = message
            }
        }
        function onUrlConfigNameChecked(requestId, success, exist) {
            if (!form.panelOpen || !form.nameCheckRunning || requestId !== form.checkRequestId)
                return
            if (form.pName.trim() !== form.checkName)
                return
            form.nameCheckRunning = false
            if (!success) {
                form.panelError = qsTr("An unexpected error has occurred.")
            } else if (exist) {
                form.nameError = qsTr("The specified name already exists.")
            } else {
                form.nameConfirmed = true
                form.confirmedName = form.checkName
            }
        }
        function onUrlConfigRefChecked(guid, isUsed) {
            if (form.deleteCheckRunning && guid === form.deleteGuid) {
                form.deleteCheckRunning = false
                if (isUsed)
                    urlDialogs.openDeleteBlocked()
                else
                    dataService.deleteUrlConfig(guid)
                return
            }
            if (form.refCheckRunning && guid === form.refCheckGuid) {
                form.refCheckRunning = false
                if (isUsed) {
                    if (globalData.modalDialog)
                        globalData.modalDialog.modalChild = editQuestion
                    editQuestion.showAtCenter()
                } else {
                    form.save()
                }
            }
        }
        function onTestCustomActionUrlFinished(success, errorMessage) {
            if (!form.testRunning)
                return
            form.testRunning = false
            form.testResult = success ? 0 : 1
            form.testMessage = errorMessage
        }
    }

    Component.onCompleted: {
        rebuildTargets()
        if (initialData)
            setFormData(initialData)
    }

    EventRuleActionUrlDialogs {
        id: urlDialogs
        hostWindow: form.Window.window
        onDeleteConfirmed: function(guid) {
            form.deleteGuid = guid
            form.deleteCheckRunning = true
            dataService.checkUrlConfigRef(guid, "")
        }
    }
    ConfirmDialog {
        id: editQuestion
        objectName: "urlEditTargetQuestion"
        topLevelWindow: form.Window.window
        title: qsTr("Edit Target")
        description: qsTr("This target is currently used in other rules. Do you want to apply the changes to all the rules using this target?")
        okBtnText: qsTr("Apply")
        cancelBtnText: qsTr("Cancel")
        onAccept: form.save()
    }

    component Label: Text { color: "#c0c6cc"; font.pixelSize: 13 + setting.fontOffset }
    component ErrorLine: Text { color: "#e5484d"; font.pixelSize: 12 + setting.fontOffset; visible: text !== ""; textFormat: Text.PlainText }

    Text {
        id: intro
        width: parent.width
        wrapMode: Text.Wrap
        color: "#e6e6e6"
        font.pixelSize: 13 + setting.fontOffset
        textFormat: Text.PlainText
        text: qsTr("You can configure the target settings to send %1 event notifications to third-party applications.").arg(dataService.appName)
    }
    Column {
        id: left
        y: intro.height + 12
        width: (form.width - 24) / 2
        spacing: 8
        Row {
            spacing: 6
            FigmaPanelComboBox {
                objectName: "targetBox"
                width: left.width - 2 * 34 - 12
                model: form.targetRows
                currentIndex: form.targetIndex
                autoUpdate: false
                enabled: !form.panelOpen
                footerText: qsTr("Add Target")
                onActivated: function(index) { form.chooseTarget(index) }
                onFooterActivated: form.openAdd()
            }
            GlyphButton {
                objectName: "editTargetButton"
                width: 34; height: 34; glyph: "\u270E"; tooltip: qsTr("Edit")
                enabled: form.targetButtonsEnabled; opacity: enabled ? 1 : 0.4
                onClicked: form.editTarget()
            }
            GlyphButton {
                objectName: "deleteTargetButton"
                width: 34; height: 34; glyph: "\u2716"; tooltip: qsTr("Delete")
                enabled: form.targetButtonsEnabled; opacity: enabled ? 1 : 0.4
                onClicked: form.deleteTarget()
            }
        }
        Column {
            objectName: "targetPanel"
            visible: form.panelOpen
            width: parent.width
            spacing: 6
            enabled: !form.saving && !form.refCheckRunning
            Label { text: qsTr("Target name") }
            FigmaTextField {
                objectName: "targetNameField"
                width: parent.width; height: 34
                text: form.pName
                hasError: form.nameError !== ""
                onTextChanged: if (text !== form.pName) form.pName = text
            }
            ErrorLine { objectName: "targetNameError"; text: form.nameError }
            Label { text: qsTr("Connection information") }
            Label { text: qsTr("HTTP URL") }
            FigmaTextField {
                objectName: "targetUrlField"
                width: parent.width; height: 34
                hintText: "https://"
                text: form.pUrl
                hasError: form.urlError !== ""
                onTextChanged: if (text !== form.pUrl) form.pUrl = text
            }
            ErrorLine { objectName: "targetUrlError"; text: form.urlError }
            Label { text: qsTr("HTTP Method") }
            FigmaPanelComboBox {
                objectName: "targetMethodBox"
                width: 160
                readonly property var methods: ["GET", "POST", "PUT", "DELETE"]
                model: methods
                currentIndex: Math.max(0, methods.indexOf(form.pMethod))
                autoUpdate: false
                onActivated: function(index) { form.pMethod = methods[index] }
            }
            Label { text: qsTr("Authentication mode") }
            FigmaPanelComboBox {
                objectName: "targetAuthBox"
                width: 160
                readonly property var modes: [{ text: qsTr("None"), value: "none" }, { text: qsTr("Basic"), value: "basic" }]
                model: modes
                currentIndex: form.pAuth === "basic" ? 1 : 0
                autoUpdate: false
                onActivated: function(index) { form.pAuth = modes[index].value }
            }
            Label { visible: form.pAuth === "basic"; text: qsTr("Username") }
            FigmaTextField {
                objectName: "targetUserField"
                visible: form.pAuth === "basic"
                width: parent.width; height: 34
                text: form.pUser
                onTextChanged: if (text !== form.pUser) form.pUser = text
            }
            Label { visible: form.pAuth === "basic"; text: qsTr("Password") }
            EventRulePasswordField {
                objectName: "targetPasswordField"
                visible: form.pAuth === "basic"
                width: parent.width; height: 34
                text: form.pPassword
                onTextChanged: if (text !== form.pPassword) form.pPassword = text
            }
            ErrorLine { objectName: "targetPanelError"; text: form.panelError }
            Row {
                spacing: 8
                PanelTextButton {
                    objectName: "targetConfirmButton"
                    height: 32; primary: true
                    text: qsTr("Confirm")
                    enabled: form.confirmEnabled
                    onClicked: form.confirmPanel()
                }
                PanelTextButton {
                    objectName: "targetCancelButton"
                    height: 32
                    text: qsTr("Cancel")
                    enabled: !form.saving
                    onClicked: form.resetPanel()
                }
            }
        }
        Label { text: qsTr("HTTP headers") }
        Repeater {
            model: form.headers.length
            delegate: Row {
                spacing: 4
                readonly property var row: form.headers[index] || { key: "", val: "" }
                FigmaTextField {
                    objectName: "headerKey" + index
                    width: (left.width - 2 * 34 - 12) / 2; height: 34
                    hintText: qsTr("Key")
                    text: row.key
                    onTextChanged: if (text !== row.key) form.setHeader(index, "key", text)
                }
                FigmaTextField {
                    objectName: "headerVal" + index
                    width: (left.width - 2 * 34 - 12) / 2; height: 34
                    hintText: qsTr("Value")
                    text: row.val
                    onTextChanged: if (text !== row.val) form.setHeader(index, "val", text)
                }
                GlyphButton {
                    width: 34; height: 34; glyph: "+"
                    enabled: form.headers.length < form.maxHeaders; opacity: enabled ? 1 : 0.4
                    onClicked: form.addHeader()
                }
                GlyphButton {
                    width: 34; height: 34; glyph: "\u2212"
                    enabled: form.headers.length > 1; opacity: enabled ? 1 : 0.4
                    onClicked: form.removeHeader(index)
                }
            }
        }
    }
    Column {
        id: right
        x: left.width + 24
        y: intro.height + 12
        width: (form.width - 24) / 2
        spacing: 8
        Label { text: qsTr("HTTP body") }
        Row {
            spacing: 8
            Label { text: qsTr("Body type :"); anchors.verticalCenter: parent.verticalCenter }
            FigmaPanelComboBox {
                objectName: "bodyTypeBox"
                width: 100
                model: form.bodyTypes
                currentIndex: Math.max(0, form.indexOfValue(form.bodyTypes, form.bodyType))
                autoUpdate: false
                enabled: form.bodyEnabled
                onActivated: function(index) { form.bodyType = form.bodyTypes[index].value; form.formDataChanged() }
            }
            FigmaPanelComboBox {
                objectName: "contentTypeBox"
                width: 260
                model: form.contentTypes
                currentIndex: Math.max(0, form.indexOfValue(form.contentTypes, form.contentType))
                autoUpdate: false
                enabled: form.bodyEnabled
                onActivated: function(index) { form.contentType = form.contentTypes[index].value; form.formDataChanged() }
            }
        }
        FigmaTextArea {
            objectName: "bodyArea"
            width: parent.width; height: 160
            readOnly: !form.bodyEnabled
            text: form.body
            onTextChanged: if (text !== form.body) { form.body = text; form.formDataChanged() }
        }
        Row {
            spacing: 10
            PanelTextButton {
                objectName: "urlTestButton"
                height: 32
                text: form.testRunning ? qsTr("Testing...") : qsTr("Test")
                enabled: !form.testRunning && form.targetIndex >= 0
                onClicked: form.runTest()
            }
            Text {
                objectName: "urlTestMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: form.testResult !== -1
                text: form.testResult === 0 ? "\u2714" : "\u26A0"
                color: form.testResult === 0 ? "#30a46c" : "#f5a524"
                font.pixelSize: 16 + setting.fontOffset
                HoverHandler { id: urlMarkHover }
                ToolTip.visible: urlMarkHover.hovered && form.testResult === 1 && form.testMessage !== ""
                ToolTip.text: form.testMessage
            }
        }
    }
}
