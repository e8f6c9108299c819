import QtQuick
import QtQuick.Controls
import "qrc:/loginentries.js" as LoginEntries
import "qrc:/dialog"

// The login screen: address, port, TLS, user and password, filled by hand or
// from the connection history and the account's devices. Signing in sets the
// data service's login fields, makes a new session box, probes the server
// platform and signs in; on success the main window connects. A server whose
// certificate is neither verified nor pinned opens the trust dialog; a
// two-step challenge asks for the code.
Rectangle {
    id: dialog
    objectName: "loginDialog"

    property var frame: null
    property var mainWin: frame ? frame.mainWin : null
    property bool pending: false
    property bool twoStep: false
    property string errorText: ""
    property var history: []
    property var devices: []

    signal signedIn()

    anchors.centerIn: parent
    width: 440
    height: column.implicitHeight + 40
    radius: 6
    color: "#2f3439"
    border.color: "#4a525b"

    function reload() {
        var h = [], d = []
        for (const e of globalData.getConnectionHistory("time DESC")) {
            const r = LoginEntries.parseHistoryEntry(e)
            if (r)
                h.push(r)
        }
        for (const e of globalData.getZIDDevicesHistory("time DESC")) {
            const r = LoginEntries.parseDeviceEntry(e)
            if (r)
                d.push(r)
        }
        history = h
        devices = d
    }
    Component.onCompleted: reload()

    function fillFrom(entry) {
        addressField.text = entry.host.indexOf(":") >= 0 ? "[" + entry.host + "]" : entry.host
        if (entry.port !== "")
            portField.text = entry.port
        sslBox.checked = entry.scheme === "https"
        userField.text = entry.user
        passwordField.text = entry.password
    }

    function messageFor(code) {
        switch (code >>> 0) {
        case 0xD2300107: return qsTr("The user name or password is incorrect.")
        case 0xD2300106: return qsTr("The maximum number of connections has been reached.")
        case 0xD2300001: return qsTr("The server did not answer.")
        case 0xD2300115: return qsTr("The verification code is incorrect.")
        case 0xD2403408: return qsTr("Unable to connect to the server.")
        case 0xD2300002: return qsTr("The server's certificate is not trusted.")
        default: return qsTr("Unable to connect to the server.") + " (0x" + (code >>> 0).toString(16) + ")"
        }
    }

    // Sets the login fields and starts the platform probe, which signs in.
    function signIn() {
        const a = LoginEntries.splitAddress(addressField.text)
        const port = Number(portField.text !== "" ? portField.text : a.port)
        if (a.host === "" || !(port > 0 && port < 65536) || userField.text === "") {
            errorText = qsTr("Enter the address, port and user name.")
            return
        }
        errorText = ""
        twoStep = false
        pending = true
        dataService.isWebLogin = false
        dataService.ip = a.host
        dataService.port = port
        dataService.useSSL = sslBox.checked
        dataService.username = userField.text
        dataService.password = passwordField.text
        dataService.setupArdunAgent(true)
        dataService.loginRequestID = Date.now()
        if (mainWin)
            mainWin.checkPlatform(dataService.loginRequestID)
        else
            dataService.authentication(false, dataService.loginRequestID)
    }

    function cancel() {
        pending = false
        dataService.abortAllCGI()
        dataService.abortLoopExec()
    }

    // A failure reported by the main window (launch-URL login).
    function showError(text) {
        pending = false
        errorText = text
    }

    Connections {
        target: dataService
        function onAuthenticationResult(code) {
            if (!dialog.pending)
                return
            code = code >>> 0
            if (code === 0) {
                dialog.pending = false
                dialog.twoStep = false
                Qt.callLater(function() {
                    if (dialog.mainWin)
                        dialog.mainWin.connectServer(dataService.isVodiz)
                    else
                        dataService.run(dataService.isVodiz)
                })
            } else if (code === 0xD2300002) {
                dialog.pending = false
                trust.check(dataService.ip, dataService.port)
            } else if (code === 0xD2300114) {
                dialog.twoStep = true
                dialog.errorText = ""
            } else {
                dialog.pending = false
                // Refusals only a recording server gives keep their message;
                // any other failure after a probe that found none says so.
                const serversOwn = [0xD2300107, 0xD2300106, 0xD2300115, 0xD2300118, 0xD2403408]
                if (serversOwn.indexOf(code) < 0 && dialog.mainWin && dialog.mainWin.probeFoundNoRecordingServer())
                    dialog.errorText = qsTr("The server did not answer as a recording server.")
                else
                    dialog.errorText = dialog.messageFor(code)
            }
        }
        function onQuickDataReadyChanged() {
            if (dataService.quickDataReady && dataService.isLoggedIn)
                dialog.signedIn()
        }
    }

    // The add-servers popup (made on first use): a server it stores as a
    // new login profile is selected here and signed in to at once.
    property var addServersPopup: null
    function openAddServers() {
        if (!addServersPopup) {
            const c = Qt.createComponent("qrc:/AddServersPopup.qml")
            if (c.status !== Component.Ready) {
                console.warn("add-servers popup:", c.errorString())
                return
            }
            addServersPopup = c.createObject(dialog.parent, { targetProfileGUID: "" })
            addServersPopup.profileCreated.connect(dialog.selectProfile)
        }
        addServersPopup.open()
    }
    // Fills the form from the profile's most recently used member; false
    // when the profile has none (or does not exist).
    function fillFromProfile(profileGUID) {
        const members = globalData.loadLoginProfileMemberList(profileGUID, "DESC") || []
        if (members.length === 0)
            return false
        const m = members[0]
        addressField.text = String(m.ip).indexOf(":") >= 0 ? "[" + m.ip + "]" : String(m.ip)
        sslBox.checked = !!m.ssl
        portField.text = String(m.ssl ? m.securePort : m.port)
        userField.text = String(m.user || "")
        passwordField.text = String(m.pwd || "")
        return true
    }
    function selectProfile(profileGUID) {
        if (!fillFromProfile(profileGUID))
            return
        reload()
        signIn()
    }
    // The profile a logout named as the next one: the form shows it, and the
    // operator (or automation) signs in.
    function preselectProfile(profileGUID) {
        if (fillFromProfile(profileGUID))
            errorText = ""
    }

    CertificateTrustDialog {
        id: trust
        parent: dialog.parent
        onTrusted: { dialog.pending = true; dialog.errorText = "" }
        onRefused: function(reason) { dialog.errorText = reason }
    }

    Column {
        id: column
        x: 20; y: 20
        width: dialog.width - 40
        spacing: 8
        Text { text: qsTr("Log in"); color: "white"; font.pixelSize: setting.fontOffset + 18 }
        Row {
            spacing: 8
            TextField { id: addressField; objectName: "addressField"; width: 250; placeholderText: qsTr("IP address / host name") }
            TextField { id: portField; objectName: "portField"; width: 80; placeholderText: qsTr("Port"); text: "80"
                        validator: IntValidator { bottom: 1; top: 65535 } }
            CheckBox {
                id: sslBox
                objectName: "sslBox"
                text: "TLS"
                onToggled: if (portField.text === "80" || portField.text === "443") portField.text = checked ? "443" : "80"
            }
        }
        TextField { id: userField; objectName: "userField"; width: parent.width; placeholderText: qsTr("User name") }
        TextField { id: passwordField; objectName: "passwordField"; width: parent.width; echoMode: TextInput.Password
                    placeholderText: qsTr("Password"); onAccepted: dialog.signIn() }
        Row {
            visible: dialog.twoStep
            spacing: 8
            TextField { id: codeField; objectName: "twoStepCodeField"; width: 250; placeholderText: qsTr("Verification code") }
            Button {
                objectName: "twoStepButton"
                text: qsTr("Verify")
                onClicked: dataService.twoStepAuthentication(true, encodeURIComponent(codeField.text))
            }
        }
        Text {
            objectName: "loginError"
            width: parent.width
            visible: text !== ""
            text: dialog.errorText
            color: "#ff8a80"
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 8
            Button { objectName: "signInButton"; text: qsTr("Log in"); enabled: !dialog.pending; onClicked: dialog.signIn() }
            Button { objectName: "cancelButton"; text: qsTr("Cancel"); visible: dialog.pending; onClicked: dialog.cancel() }
            Button { objectName: "addServersButton"; text: qsTr("Add Servers"); enabled: !dialog.pending
                     onClicked: dialog.openAddServers() }
        }
        Text {
            visible: dialog.history.length > 0
            text: qsTr("Connection history"); color: "#c0c4c8"
        }
        Repeater {
            model: dialog.history
            delegate: Text {
                objectName: "historyEntry"
                color: "white"
                text: (modelData.alias !== "" ? modelData.alias + " — " : "") + modelData.user + "@" + modelData.host
                      + (modelData.port !== "" ? ":" + modelData.port : "")
                MouseArea { anchors.fill: parent; onClicked: dialog.fillFrom(modelData) }
            }
        }
        Text {
            visible: dialog.devices.length > 0
            text: qsTr("Account devices"); color: "#c0c4c8"
        }
        Repeater {
            model: dialog.devices
            delegate: Text {
                objectName: "deviceEntry"
                color: modelData.method === "cloud" ? "#808488" : "white"
                text: (modelData.alias !== "" ? modelData.alias : modelData.deviceName) + " (" + modelData.method + ")"
                MouseArea {
                    anchors.fill: parent
                    // The relay connection of a cloud device is not available in this client.
                    enabled: modelData.method !== "cloud"
                    onClicked: dialog.fillFrom(modelData)
                }
            }
        }
    }
}
