import QtQuick
import "EventRuleEmailCheck.js" as Check

// Form of the mail action: the SMTP account (left) and the message with its
// receivers and snapshot cameras (right). Every value is a string, as the
// server keeps the action's parameters. Gmail accounts sign in through the
// cloud broker's popup; the other presets fill in their server settings.
Item {
    id: form
    objectName: "eventRuleActionFormEmail"
    implicitWidth: 860
    implicitHeight: Math.max(smtp.implicitHeight, message.implicitHeight)

    property var initialData: null

    property string defaultServer: "other"
    property string sender: ""
    property string receivers: ""
    property string subject: ""
    property string content: ""
    property string serverAddress: ""
    property string serverPort: "25"
    property string sslType: "0"
    property string authEnabled: "1"
    property string token: ""
    property string userName: ""
    property string password: ""
    // Channel GUIDs of the cameras whose snapshot is attached, in list order.
    property var attachedCameras: []

    property bool testRunning: false
    property int testResult: -1
    property string signInError: ""
    property bool oauthUnavailable: false
    // Where the sign-in popup comes from (tests point it elsewhere).
    property url oauthDialogUrl: Qt.resolvedUrl("EventRuleGmailOAuthDialog.qml")
    property var oauthDialog: null
    // How long the sign-in popup waits for the provider's pages (tests
    // shorten it).
    property int oauthTimeoutMs: 300000
    property bool _signInWanted: false

    readonly property var presets: [
        { key: "gmail", text: "Gmail", port: "465", ssl: "2", icon: "ic_mail_gmail" },
        { key: "yahoo-com", text: "Yahoo", port: "465", ssl: "2", icon: "ic_mail_yahoo" },
        { key: "qq-cn", text: "QQ", port: "465", ssl: "2", icon: "ic_mail_qq" },
        { key: "qq-vip-cn", text: "QQ VIP", port: "465", ssl: "2", icon: "ic_mail_qq" },
        { key: "126-cn", text: "网易 126", port: "465", ssl: "2", icon: "ic_mail_126" },
        { key: "163-cn", text: "网易 163", port: "465", ssl: "2", icon: "ic_mail_163" },
        { key: "yahoo-tw", text: "Yahoo!奇摩", port: "465", ssl: "2", icon: "ic_mail_yahoo" },
        { key: "other", text: qsTr("Custom"), port: "25", ssl: "0", icon: "ic_mail_other" }
    ]
    readonly property bool isGmail: defaultServer === "gmail"
    readonly property bool isOther: defaultServer === "other"
    readonly property string sslEnabled: sslType === "1" || sslType === "2" ? "1" : "0"
    readonly property bool isFormValid: Check.isEmailAddress(sender)
                                        && Check.receiversValid(Check.receiverRows(receivers))
                                        && Check.isPort(serverPort)
                                        && (!isOther || Check.isSmtpServer(serverAddress))
                                        && (!isGmail || token.trim() !== "")

    signal formDataChanged()

    function presetIndex(key) {
        for (var i = 0; i < presets.length; ++i)
            if (presets[i].key === key)
                return i
        return -1
    }
    function presetHost(key) {
        return setting.eventRuleFormSetting("smtpHost/" + key)
    }

    function getFormData() {
        var d = {
            default_server: form.defaultServer,
            smtp_sender: form.sender,
            smtp_receiver: form.receivers,
            smtp_subject: form.subject,
            smtp_content: form.content,
            smtp_server_address: form.serverAddress,
            smtp_server_port: form.serverPort,
            smtp_ssl_enabled: form.sslEnabled,
            smtp_ssl_type: form.sslType,
            smtp_auth_enabled: form.authEnabled,
            smtp_token: form.token,
            smtp_user_name: form.userName,
            smtp_password: form.password,
            smtp_attach_snapshot: form.attachedCameras.length > 0 ? "1" : "0",
            smtp_att_num: String(form.attachedCameras.length)
        }
        for (var i = 0; i < form.attachedCameras.length; ++i)
            d["smtp_att_ch" + i] = form.attachedCameras[i]
        return d
    }

    function str(o, key, fallback) {
        var v = o[key]
        return v === undefined || v === null ? fallback : String(v)
    }

    function setFormData(obj) {
        if (!obj)
            return
        form.defaultServer = presetIndex(str(obj, "default_server", "other")) >= 0 ? str(obj, "default_server", "other") : "other"
        form.sender = str(obj, "smtp_sender", "")
        form.receivers = Check.receiverText(Check.receiverRows(str(obj, "smtp_receiver", "")))
        form.subject = str(obj, "smtp_subject", "")
        form.content = str(obj, "smtp_content", "")
        form.serverAddress = str(obj, "smtp_server_address", "")
        form.serverPort = str(obj, "smtp_server_port", "25")
        form.sslType = str(obj, "smtp_ssl_type", "0")
        form.authEnabled = str(obj, "smtp_auth_enabled", "1")
        form.token = str(obj, "smtp_token", "")
        form.userName = str(obj, "smtp_user_name", "")
        form.password = str(obj, "smtp_password", "")
        var guids = []
        var n = parseInt(str(obj, "smtp_att_num", "0"), 10)
        if (n > 0) {
            for (var i = 0; i < n; ++i) {
                var g = str(obj, "smtp_att_ch" + i, "")
                if (g !== "")
                    guids.push(g)
            }
        } else if (obj.smtp_att_cameras) {
            var parts = String(obj.smtp_att_cameras).split(",")
            for (var j = 0; j < parts.length; ++j)
                if (parts[j].trim() !== "")
                    guids.push(parts[j].trim())
        }
        message.loadCameras(guids)
        // Only cameras still on the server stay chosen.
        var kept = []
        for (var k = 0; k < message.cameras.length; ++k)
            if (message.cameras[k].checked)
                kept.push(message.cameras[k].value)
        form.attachedCameras = kept
        if (!form.isOther)
            applyPreset(form.defaultServer, false)
        form.formDataChanged()
    }

    // Sets the account type and, for a preset, its server settings; the
    // custom type keeps what was set before.
    function applyPreset(key, report) {
        var i = presetIndex(key)
        if (i < 0)
            return
        form.defaultServer = key
        if (key !== "other") {
            form.serverAddress = presetHost(key)
            form.serverPort = presets[i].port
            form.sslType = presets[i].ssl
            form.authEnabled = "1"
            form.userName = form.sender
        }
        if (report !== false)
            form.formDataChanged()
    }

    function setSender(text) {
        form.sender = text
        if (!form.isOther)
            form.userName = text
        form.formDataChanged()
    }
    function setAttachedCameras(guids) {
        form.attachedCameras = guids
        form.formDataChanged()
    }

    function runTest() {
        if (form.testRunning)
            return
        form.testResult = -1
        form.testRunning = true
        dataService.testSmtp(getFormData())
    }

    // ---- Gmail sign-in ----
    function signIn() {
        form.signInError = ""
        form._signInWanted = true
        dataService.fetchCloudUrl("")
    }
    function ensureOAuthDialog() {
        if (form.oauthDialog)
            return form.oauthDialog
        var component = Qt.createComponent(form.oauthDialogUrl)
        if (component.status !== Component.Ready) {
            console.warn("[Mail form] sign-in popup unavailable:", component.errorString())
            form.oauthUnavailable = true
            return null
        }
        var dlg = component.createObject(form, { topLevelWindow: form.Window.window, timeoutMs: form.oauthTimeoutMs })
        if (!dlg) {
            form.oauthUnavailable = true
            return null
        }
        dlg.oauthCompleted.connect(function(tok, email) {
            form.token = tok
            form.setSender(email)
        })
        dlg.oauthFailed.connect(function(error) {
            console.warn("[Mail form] sign-in ended:", error)
            form.signInError = qsTr("Sign in failed. Please try again.")
        })
        dlg.closed.connect(function() {
            // The form may be gone by then (the wizard closed it together
            // with its popup); the popup went with it.
            Qt.callLater(function() {
                if (form && form.oauthDialog === dlg) {
                    form.oauthDialog = null
                    dlg.destroy()
                }
            })
        })
        form.oauthDialog = dlg
        return dlg
    }
    function startSignIn(cloudUrl) {
        var dlg = ensureOAuthDialog()
        if (!dlg)
            return
        if (globalData.modalDialog)
            globalData.modalDialog.modalChild = dlg
        dlg.startOAuth(cloudUrl, dataService.getNasOriginUrl(), dataService.getSessionId())
    }

    Connections {
        target: dataService
        function onTestSmtpFinished(success, errorMessage) {
            if (!form.testRunning)
                return
            form.testRunning = false
            form.testResult = success ? 0 : 1
            if (!success)
                console.warn("[Mail form] test failed:", errorMessage)
            resultTimer.restart()
        }
        function onCloudUrlFetched(success, cloudUrl, errorMessage) {
            if (!form._signInWanted)
                return
            form._signInWanted = false
            if (!success) {
                console.warn("[Mail form] cloud address failed:", errorMessage)
                form.signInError = qsTr("Sign in failed. Please try again.")
                return
            }
            form.startSignIn(cloudUrl)
        }
    }
    Timer {
        id: resultTimer
        objectName: "testResultTimer"
        interval: 3000
        onTriggered: form.testResult = -1
    }

    function canApply() { return true }

    Component.onCompleted: {
        message.loadCameras([])
        if (initialData)
            setFormData(initialData)
    }

    EventRuleActionFormEmailSmtp {
        id: smtp
        form: form
        width: (form.width - 24) / 2
    }
    EventRuleActionFormEmailMessage {
        id: message
        form: form
        x: smtp.width + 24
        width: (form.width - 24) / 2
    }
}
