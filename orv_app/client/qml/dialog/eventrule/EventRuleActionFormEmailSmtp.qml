import QtQuick
import "qrc:/component"
import "EventRuleEmailCheck.js" as Check

// The mail form's account panel: the account type, and the fields that type
// needs. It shows the form's values and hands edits back to it.
Column {
    id: panel
    objectName: "emailSmtpPanel"
    property var form: null
    spacing: 8

    component Label: Text {
        color: "#c0c6cc"
        font.pixelSize: 13 + setting.fontOffset
    }
    component ErrorLine: Text {
        color: "#e5484d"
        font.pixelSize: 12 + setting.fontOffset
        visible: text !== ""
    }

    readonly property string senderError: form.isGmail ? ""
                                          : form.sender.trim() === "" ? qsTr("The value cannot be empty.")
                                          : !Check.isEmailAddress(form.sender) ? qsTr("Please enter a valid email address.") : ""

    Label { text: qsTr("Select an e-mail account") + ":" }
    FigmaPanelComboBox {
        objectName: "accountBox"
        width: parent.width
        model: form.presets
        currentIndex: form.presetIndex(form.defaultServer)
        autoUpdate: false
        onActivated: function(index) { form.applyPreset(form.presets[index].key) }
    }
    Label { visible: form.isOther; text: qsTr("SMTP server") + ":" }
    FigmaTextField {
        objectName: "serverField"
        visible: form.isOther
        width: parent.width; height: 34
        text: form.serverAddress
        hasError: form.serverAddress.trim() === ""
        onTextChanged: if (text !== form.serverAddress) { form.serverAddress = text; form.formDataChanged() }
    }
    ErrorLine { visible: form.isOther && text !== ""; text: form.serverAddress.trim() === "" ? qsTr("The value cannot be empty.") : "" }
    Label { visible: form.isOther; text: qsTr("Port number") + ":" }
    FigmaTextField {
        objectName: "portField"
        visible: form.isOther
        width: 120; height: 34
        text: form.serverPort
        validator: IntValidator { bottom: 1; top: 65535 }
        onTextChanged: if (text !== form.serverPort) { form.serverPort = text; form.formDataChanged() }
    }
    Label { text: qsTr("E-mail") + ":" }
    FigmaTextField {
        objectName: "senderField"
        width: parent.width; height: 34
        readOnly: form.isGmail
        text: form.sender
        hasError: panel.senderError !== ""
        onTextChanged: if (!form.isGmail && text !== form.sender) form.setSender(text)
        MouseArea {
            anchors.fill: parent
            enabled: form.isGmail
            visible: form.isGmail
            onClicked: form.signIn()
        }
    }
    ErrorLine { objectName: "senderError"; text: panel.senderError }
    Label { visible: form.isOther; text: qsTr("Username") + ":" }
    FigmaTextField {
        objectName: "userNameField"
        visible: form.isOther
        width: parent.width; height: 34
        text: form.userName
        onTextChanged: if (text !== form.userName) { form.userName = text; form.formDataChanged() }
    }
    Label { visible: !form.isGmail; text: qsTr("Password") + ":" }
    EventRulePasswordField {
        objectName: "mailPasswordField"
        visible: !form.isGmail
        width: parent.width; height: 34
        text: form.password
        onTextChanged: if (text !== form.password) { form.password = text; form.formDataChanged() }
    }
    Label { visible: form.isOther; text: qsTr("Secure connection") + ":" }
    FigmaPanelComboBox {
        objectName: "sslBox"
        visible: form.isOther
        width: 160
        readonly property var types: [{ text: qsTr("SSL"), value: "2" }, { text: qsTr("TLS"), value: "1" },
                                      { text: qsTr("None"), value: "0" }]
        model: types
        currentIndex: form.sslType === "2" ? 0 : form.sslType === "1" ? 1 : 2
        autoUpdate: false
        onActivated: function(index) { form.sslType = types[index].value; form.formDataChanged() }
    }
    DialogButtonLike {
        objectName: "signInButton"
        visible: form.isGmail
        text: form.token.trim() === "" ? qsTr("Add account") : qsTr("Change account")
        onClicked: form.signIn()
    }
    ErrorLine { objectName: "signInError"; visible: form.isGmail && text !== ""; text: form.signInError }
    ErrorLine {
        objectName: "oauthUnavailableText"
        visible: form.isGmail && form.oauthUnavailable
        text: qsTr("OAuth is not available on this platform.")
    }

    component DialogButtonLike: PanelTextButton { height: 32; fontSize: 14 }
}
