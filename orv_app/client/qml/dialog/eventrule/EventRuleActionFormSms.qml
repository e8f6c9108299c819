import QtQuick
import QtQuick.Controls
import "qrc:/component"
import "qrc:/dialog"
import "SmsCountryCodes.js" as CountryCodes

// Form of the SMS action: the provider the server sends through and its login
// (left), the recipients and the message (right), and a test the server runs
// with these settings. Custom providers are added, changed and deleted from
// here; slot 0 is the server's built-in provider and stays as it is.
Item {
    id: form
    objectName: "eventRuleActionFormSms"
    implicitWidth: 760
    implicitHeight: Math.max(leftPanel.implicitHeight, rightPanel.implicitHeight) + testRow.height + 24

    property var initialData: null

    property string provider: "clickatell"
    property int selectedVol: 0
    property bool sslOn: false
    property string sslPort: "443"
    property string loginName: ""
    property string password: ""
    property string apiId: ""
    property string countryCode: CountryCodes.defaultCode
    property string phone1: ""
    property string phone2: ""
    property string message: ""
    property int phoneRows: 1
    property bool initialized: false

    property bool testRunning: false
    property int testResult: -1      // -1 none, 0 success, 1 failure
    property bool missingPhoneAlert: false

    // Rows of the provider drop-down: {text, value, vol, urlType}.
    property var providerRows: []
    property int providerIndex: 0
    property int countryIndex: 0
    // The provider named by saved data, reselected when the list arrives.
    property var requestedProvider: undefined

    readonly property var countryRows: CountryCodes.entries
    // The outside SMS service's public home page (a setting, never server data).
    readonly property string clickatellHomePage: setting.eventRuleFormSetting("clickatellHomePage")
    readonly property bool customProviderSelected: selectedVol > 0

    signal formDataChanged()

    function getFormData() {
        return {
            sms_provider: form.provider,
            sms_ssl: form.sslOn,
            sms_ssl_port: form.sslPort,
            sms_user: form.loginName,
            sms_pwd: form.password,
            sms_other: form.apiId,
            sms_country_code: form.countryCode,
            sms_phone1: form.phone1,
            sms_phone2: form.phone2,
            sms_msg: form.message
        }
    }

    function text(o, key, fallback) {
        var v = o[key]
        return v === undefined || v === null || String(v) === "" ? fallback : String(v)
    }

    function setFormData(obj) {
        if (!obj)
            return
        form.initialized = false
        form.requestedProvider = obj.sms_provider === undefined || obj.sms_provider === null
                                 ? "" : String(obj.sms_provider)
        selectProvider(form.requestedProvider)
        form.sslOn = obj.sms_ssl === true || obj.sms_ssl === 1 || obj.sms_ssl === "1"
        form.sslPort = text(obj, "sms_ssl_port", "443")
        form.loginName = text(obj, "sms_user", "")
        form.password = text(obj, "sms_pwd", "")
        form.apiId = text(obj, "sms_other", "")
        form.countryCode = text(obj, "sms_country_code", CountryCodes.defaultCode)
        form.phone1 = text(obj, "sms_phone1", "")
        form.phone2 = text(obj, "sms_phone2", "")
        form.message = text(obj, "sms_msg", "")
        form.phoneRows = form.phone2 !== "" ? 2 : 1
        selectCountry(form.countryCode)
        form.initialized = true
    }

    function selectProvider(value) {
        var rows = form.providerRows
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].value === value) {
                takeProviderRow(i)
                return
            }
        }
        if (rows.length > 0)
            takeProviderRow(0)
        else
            form.selectedVol = 0
    }
    function takeProviderRow(i) {
        form.providerIndex = i
        form.provider = form.providerRows[i].value
        form.selectedVol = form.providerRows[i].vol
    }
    function selectCountry(code) {
        for (var i = 0; i < countryRows.length; ++i) {
            if (countryRows[i].value === code) {
                form.countryIndex = i
                return
            }
        }
        form.countryIndex = 0
    }

    function chooseProvider(i) {
        if (i < 0 || i >= form.providerRows.length)
            return
        takeProviderRow(i)
        if (form.initialized)
            form.formDataChanged()
    }
    function chooseCountry(i) {
        if (i < 0 || i >= countryRows.length)
            return
        form.countryIndex = i
        form.countryCode = countryRows[i].value
        if (form.initialized)
            form.formDataChanged()
    }

    // Child dialogs register with the modal dialog on screen, so that showing
    // them does not close it.
    function registerChild(child) {
        if (globalData.modalDialog)
            globalData.modalDialog.modalChild = child
    }
    function addProvider() {
        registerChild(providerDialog)
        providerDialog.openAdd()
    }
    function editProvider() {
        if (!form.customProviderSelected)
            return
        var row = form.providerRows[form.providerIndex]
        registerChild(providerDialog)
        providerDialog.openEdit(row.vol, row.text, row.urlType)
    }
    function deleteProvider() {
        if (!form.customProviderSelected)
            return
        registerChild(deleteQuestion)
        deleteQuestion.vol = form.selectedVol
        deleteQuestion.showAtCenter()
    }

    function addPhoneRow() {
        form.phoneRows = 2
        form.formDataChanged()
    }
    function removePhoneRow() {
        form.phone2 = ""
        form.phoneRows = 1
        form.formDataChanged()
    }

    function runTest() {
        if (form.testRunning)
            return
        if (form.phone1.trim() === "" && form.phone2.trim() === "") {
            form.missingPhoneAlert = true
            return
        }
        form.missingPhoneAlert = false
        form.testResult = -1
        form.testRunning = true
        dataService.testSms(getFormData())
    }

    Connections {
        target: dataService
        function onSmsProvidersFetched(success, providers, errorMessage) {
            if (!success) {
                console.warn("[SMS form] provider list failed:", errorMessage)
                return
            }
            var rows = []
            for (var i = 0; i < providers.length; ++i) {
                var p = providers[i]
                var name = p.provider === undefined || p.provider === null ? "" : String(p.provider)
                rows.push({ text: name, value: name.toLowerCase(), vol: Number(p.vol) || 0,
                            urlType: p.urlType ? String(p.urlType) : "" })
            }
            var wasInitialized = form.initialized
            form.initialized = false
            form.providerRows = rows
            if (form.requestedProvider !== undefined)
                form.selectProvider(form.requestedProvider)
            else if (rows.length > 0)
                form.takeProviderRow(0)
            form.initialized = wasInitialized
        }
        function onSmsProviderCreated(vol) { dataService.fetchSmsProviders() }
        function onSmsProviderUpdated() { dataService.fetchSmsProviders() }
        function onSmsProviderDeleted() { dataService.fetchSmsProviders() }
        function onSmsProviderOperationFailed(errorMessage) {
            console.warn("[SMS form] provider operation failed:", errorMessage)
        }
        function onTestSmsFinished(success, errorMessage) {
            if (!form.testRunning)
                return
            form.testRunning = false
            form.testResult = success ? 0 : 1
            if (!success)
                console.warn("[SMS form] test failed:", errorMessage)
        }
    }

    Component.onCompleted: {
        dataService.fetchSmsProviders()
        if (initialData)
            setFormData(initialData)
        else
            selectCountry(CountryCodes.defaultCode)
        initialized = true
    }

    EventRuleActionFormSmsProviderDialog {
        id: providerDialog
        topLevelWindow: form.Window.window
        // The form fetches the list again on providerSaved as well as on the
        // data service's notice; a second answer only repeats the rows.
        onProviderSaved: dataService.fetchSmsProviders()
    }
    ConfirmDialog {
        id: deleteQuestion
        objectName: "smsProviderDeleteQuestion"
        property int vol: 0
        topLevelWindow: form.Window.window
        description: qsTr("Are you sure you want to remove this SMS provider?")
        okBtnText: qsTr("Delete")
        cancelBtnText: qsTr("Cancel")
        onAccept: if (vol > 0) dataService.deleteSmsProvider(vol)
    }

    component Label: Text {
        color: "#c0c6cc"
        font.pixelSize: 13 + setting.fontOffset
    }
    component Heading: Text {
        color: "#f2f2f2"
        font.pixelSize: 15 + setting.fontOffset
        font.bold: true
    }

    Column {
        id: leftPanel
        width: (form.width - 24) / 2
        spacing: 8

        Heading { text: qsTr("SMSC Server") }
        Row {
            width: parent.width
            spacing: 6
            FigmaPanelComboBox {
                id: providerBox
                objectName: "providerBox"
                width: parent.width - 2 * 34 - 12
                model: form.providerRows
                currentIndex: form.providerIndex
                autoUpdate: false
                footerText: qsTr("Add SMS service provider")
                onActivated: function(index) { form.chooseProvider(index) }
                onFooterActivated: form.addProvider()
            }
            GlyphButton {
                objectName: "editProviderButton"
                width: 34; height: 34
                glyph: "\u270E"
                tooltip: qsTr("Edit")
                enabled: form.customProviderSelected
                opacity: enabled ? 1 : 0.4
                onClicked: form.editProvider()
            }
            GlyphButton {
                objectName: "deleteProviderButton"
                width: 34; height: 34
                glyph: "\u2716"
                tooltip: qsTr("Delete")
                enabled: form.customProviderSelected
                opacity: enabled ? 1 : 0.4
                onClicked: form.deleteProvider()
            }
        }
        Text {
            objectName: "providerLink"
            visible: form.provider === "clickatell" && form.clickatellHomePage !== ""
            textFormat: Text.PlainText
            text: form.clickatellHomePage
            color: "#1c8ae7"
            font.underline: true
            font.pixelSize: 12 + setting.fontOffset
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Qt.openUrlExternally(form.clickatellHomePage)
            }
        }
        Row {
            spacing: 12
            FigmaCheckBox {
                objectName: "sslCheck"
                text: qsTr("Enable SSL connection")
                checked: form.sslOn
                onClicked: { form.sslOn = !form.sslOn; form.formDataChanged() }
            }
            Label { text: qsTr("SSL port"); anchors.verticalCenter: parent.verticalCenter }
            FigmaTextField {
                objectName: "sslPortField"
                width: 90; height: 34
                enabled: form.sslOn
                text: form.sslPort
                validator: IntValidator { bottom: 1; top: 65535 }
                onTextChanged: if (text !== form.sslPort) { form.sslPort = text; form.formDataChanged() }
            }
        }
        Heading { text: qsTr("SMS Server Login") }
        Label { text: qsTr("SMS server login name") }
        FigmaTextField {
            objectName: "loginNameField"
            width: parent.width; height: 34
            text: form.loginName
            onTextChanged: if (text !== form.loginName) { form.loginName = text; form.formDataChanged() }
        }
        Label { text: qsTr("SMS server login password") }
        EventRulePasswordField {
            objectName: "passwordField"
            width: parent.width; height: 34
            text: form.password
            onTextChanged: if (text !== form.password) { form.password = text; form.formDataChanged() }
        }
        Label { text: qsTr("SMS server API_ID") }
        FigmaTextField {
            objectName: "apiIdField"
            width: parent.width; height: 34
            text: form.apiId
            onTextChanged: if (text !== form.apiId) { form.apiId = text; form.formDataChanged() }
        }
    }

    Column {
        id: rightPanel
        x: leftPanel.width + 24
        width: (form.width - 24) / 2
        spacing: 8

        Heading { text: qsTr("SMS Notification") }
        Label { text: qsTr("Country code") }
        FigmaPanelComboBox {
            objectName: "countryBox"
            width: parent.width
            model: form.countryRows
            currentIndex: form.countryIndex
            autoUpdate: false
            onActivated: function(index) { form.chooseCountry(index) }
        }
        Repeater {
            model: form.phoneRows
            delegate: Column {
                width: rightPanel.width
                spacing: 4
                Label { text: qsTr("Cell phone No. %1").arg(index + 1) }
                Row {
                    spacing: 6
                    Label { text: form.countryCode; anchors.verticalCenter: parent.verticalCenter; width: 60 }
                    FigmaTextField {
                        objectName: "phoneField" + (index + 1)
                        width: rightPanel.width - 60 - 40 - 12; height: 34
                        text: index === 0 ? form.phone1 : form.phone2
                        onTextChanged: {
                            var old = index === 0 ? form.phone1 : form.phone2
                            if (text === old)
                                return
                            if (index === 0) form.phone1 = text; else form.phone2 = text
                            form.missingPhoneAlert = false
                            form.formDataChanged()
                        }
                    }
                    GlyphButton {
                        objectName: index === 0 ? "addPhoneButton" : "removePhoneButton"
                        width: 34; height: 34
                        visible: index === 0 ? form.phoneRows === 1 : true
                        glyph: index === 0 ? "+" : "\u2212"
                        onClicked: index === 0 ? form.addPhoneRow() : form.removePhoneRow()
                    }
                }
            }
        }
        Label { text: qsTr("Message") }
        FigmaTextArea {
            objectName: "messageArea"
            width: parent.width; height: 90
            text: form.message
            onTextChanged: if (text !== form.message) { form.message = text; form.formDataChanged() }
        }
    }

    Row {
        id: testRow
        y: Math.max(leftPanel.implicitHeight, rightPanel.implicitHeight) + 16
        spacing: 10
        height: 32
        DialogButton {
            objectName: "testButton"
            text: form.testRunning ? qsTr("Testing...") : qsTr("Send a Test SMS Message")
            enabled: !form.testRunning
            onClicked: form.runTest()
        }
        Text {
            objectName: "testResultMark"
            anchors.verticalCenter: parent.verticalCenter
            visible: form.testResult !== -1
            text: form.testResult === 0 ? "\u2714" : "\u26A0"
            color: form.testResult === 0 ? "#30a46c" : "#f5a524"
            font.pixelSize: 16 + setting.fontOffset
            HoverHandler { id: markHover }
            ToolTip.visible: markHover.hovered && form.testResult === 1
            ToolTip.text: qsTr("Test unsuccessful. Check the settings and try again.")
        }
        Text {
            objectName: "missingPhoneText"
            anchors.verticalCenter: parent.verticalCenter
            visible: form.missingPhoneAlert
            text: qsTr("Please enter the phone number.")
            color: "#e5484d"
            font.pixelSize: 12 + setting.fontOffset
        }
    }
}
