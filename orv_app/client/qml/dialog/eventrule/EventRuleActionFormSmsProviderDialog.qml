import QtQuick
import "qrc:/component"
import "qrc:/dialog"

// Adds or changes one custom SMS provider of the login server: its name and
// the URL template the server fills in for every message. The dialog keeps no
// provider list; the form that opens it fetches the list again on
// providerSaved().
BaseDialog {
    id: dlg
    objectName: "smsProviderDialog"

    property int mode: 0            // 0 add, 1 edit
    property int editVol: -1
    property alias providerName: nameField.text
    property alias urlScheme: schemeArea.text
    property string serverId: ""    // empty: the server of the login
    property string errorText: ""
    property bool saving: false
    property bool nameTouched: false
    property bool schemeTouched: false

    readonly property string nameError: providerName.trim() === "" ? qsTr("The value cannot be empty.") : ""
    readonly property string schemeError: schemeProblem(urlScheme)
    readonly property bool applyEnabled: !saving && nameError === "" && schemeError === ""

    signal providerSaved()

    function schemeProblem(scheme) {
        var t = scheme.trim()
        if (t === "")
            return qsTr("The value cannot be empty.")
        if (t.indexOf("@@PhoneNumber@@") < 0)
            return qsTr("Incorrect or missing information in @@PhoneNumber@@ in the URL template text.")
        if (t.indexOf("@@Text@@") < 0)
            return qsTr("Incorrect or missing information in @@Text@@ in the URL template text.")
        return ""
    }

    function openAdd() {
        dlg.mode = 0
        dlg.editVol = -1
        dlg.providerName = ""
        dlg.urlScheme = ""
        dlg.resetState()
        dlg.showAtCenter()
    }
    function openEdit(vol, name, scheme) {
        dlg.mode = 1
        dlg.editVol = vol
        dlg.providerName = name || ""
        dlg.urlScheme = scheme || ""
        dlg.resetState()
        // Clearing a filled field shows its message at once.
        dlg.nameTouched = true
        dlg.schemeTouched = true
        dlg.showAtCenter()
    }
    function resetState() {
        dlg.errorText = ""
        dlg.saving = false
        dlg.nameTouched = false
        dlg.schemeTouched = false
    }
    function apply() {
        dlg.nameTouched = true
        dlg.schemeTouched = true
        if (!dlg.applyEnabled)
            return
        dlg.saving = true
        dlg.errorText = ""
        if (dlg.mode === 0)
            dataService.createSmsProvider(providerName.trim(), urlScheme.trim(), dlg.serverId)
        else
            dataService.updateSmsProvider(dlg.editVol, providerName.trim(), urlScheme.trim(), dlg.serverId)
    }

    title: mode === 0 ? qsTr("Add SMS service provider") : qsTr("Edit SMS service provider")
    width: 560
    height: dragStripHeight + column.implicitHeight + 96
    onEscapeKeyPressed: dlg.close()
    onVisibleChanged: if (!visible) resetState()

    Connections {
        target: dataService
        enabled: dlg.visible
        function onSmsProviderCreated(vol) { dlg.finishSaved() }
        function onSmsProviderUpdated() { dlg.finishSaved() }
        function onSmsProviderOperationFailed(errorMessage) {
            dlg.saving = false
            dlg.errorText = errorMessage
        }
    }
    function finishSaved() {
        if (!dlg.saving)
            return
        dlg.saving = false
        dlg.providerSaved()
        dlg.close()
    }

    Column {
        id: column
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 8

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            color: "#e6e6e6"
            font.pixelSize: 14 + setting.fontOffset
            text: qsTr("You can configure the SMSC settings to send instant alerts from the SMS provider.")
        }
        Text { text: qsTr("SMS service provider"); color: "#c0c6cc"; font.pixelSize: 13 + setting.fontOffset }
        FigmaTextField {
            id: nameField
            objectName: "providerNameField"
            width: parent.width
            height: 34
            hasError: dlg.nameTouched && dlg.nameError !== ""
            onTextChanged: dlg.errorText = ""
            onTextEdited: dlg.nameTouched = true
        }
        Text {
            objectName: "nameErrorText"
            visible: dlg.nameTouched && dlg.nameError !== ""
            text: dlg.nameError
            color: "#e5484d"
            font.pixelSize: 12 + setting.fontOffset
        }
        Text { text: qsTr("URL template text"); color: "#c0c6cc"; font.pixelSize: 13 + setting.fontOffset }
        FigmaTextArea {
            id: schemeArea
            objectName: "urlSchemeArea"
            width: parent.width
            // Grows with the dialog when the user enlarges it.
            height: Math.max(80, dlg.height - dlg.dragStripHeight - column.fixedHeight)
            blockReturn: true
            hasError: dlg.schemeTouched && dlg.schemeError !== ""
            placeholderText: "http://@@UserName@@:@@Password@@@sms.example.com/send/@@PhoneNumber@@?text=@@Text@@"
            onTextChanged: dlg.errorText = ""
            onEdited: dlg.schemeTouched = true
        }
        Text {
            objectName: "schemeErrorText"
            width: parent.width
            wrapMode: Text.Wrap
            visible: dlg.schemeTouched && dlg.schemeError !== ""
            text: dlg.schemeError
            color: "#e5484d"
            font.pixelSize: 12 + setting.fontOffset
        }
        Text { text: qsTr("URL template replaceable parameters:"); color: "#e6e6e6"; font.pixelSize: 13 + setting.fontOffset }
        Repeater {
            model: [
                ["@@UserName@@", qsTr("The user name configured for this connection (optional)")],
                ["@@Password@@", qsTr("The password configured for this connection (optional)")],
                ["@@PhoneNumber@@", qsTr("The phone number of the recipient to receive this SMS message (required)")],
                ["@@Text@@", qsTr("The text of the SMS message (required)")]
            ]
            delegate: Text {
                width: column.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: "#c0c6cc"
                font.pixelSize: 12 + setting.fontOffset
                text: "\u2022 " + modelData[0] + "  " + modelData[1]
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            color: "#c0c6cc"
            font.pixelSize: 12 + setting.fontOffset
            text: qsTr("Note:") + " " + qsTr("You will not be able to receive the SMS properly if the URL template text entered does not follow your SMS service provider’s format.")
        }
        Text {
            objectName: "serverErrorText"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            visible: dlg.errorText !== ""
            text: dlg.errorText
            color: "#e5484d"
            font.pixelSize: 12 + setting.fontOffset
        }
        // Everything but the template area, for the area's share of the height.
        readonly property real fixedHeight: implicitHeight - schemeArea.height + 96
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        height: 32
        DialogButton {
            objectName: "applyButton"
            width: 120
            primary: true
            text: dlg.saving ? qsTr("Save Changes") : qsTr("Apply")
            enabled: dlg.applyEnabled
            onClicked: dlg.apply()
        }
        DialogButton {
            objectName: "cancelButton"
            width: 120
            text: qsTr("Cancel")
            onClicked: dlg.close()
        }
    }
}
