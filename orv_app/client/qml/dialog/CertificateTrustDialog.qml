import QtQuick
import QtQuick.Controls

// Shown when a server's certificate is neither verified nor pinned: the
// operator sees its fingerprint, subject, issuer and validity and may trust
// it. Trusting pins the fingerprint only while the server still shows that
// certificate, then signs in again; a changed certificate is said so and
// needs the operator's decision again.
Rectangle {
    id: trust
    objectName: "certificateTrustDialog"

    property string host: ""
    property int port: 0
    property string certState: ""
    property var details: ({})
    property double requestID: 0
    property bool checking: false

    // The operator trusted the certificate; the sign-in runs again.
    signal trusted()
    // The operator cancelled, or the certificate could not be trusted.
    signal refused(string reason)

    visible: false
    z: 7100
    anchors.centerIn: parent
    width: 460
    height: column.implicitHeight + 40
    radius: 6
    color: "#262a2f"
    border.color: "#d08a3a"

    function check(h, p) {
        host = h
        port = p
        certState = ""
        details = ({})
        checking = true
        requestID = Date.now()
        visible = true
        dataService.checkServerCertificate(h, p, requestID)
    }
    function accept() {
        if (!details.fingerprint)
            return
        visible = false
        trusted()
        dataService.trustServerCertificate(host, port, details.fingerprint)
    }
    function cancel() {
        visible = false
        refused(qsTr("The server's certificate is not trusted."))
    }
    function title() {
        switch (certState) {
        case "changed": return qsTr("The certificate of this server has changed.")
        case "untrusted": return qsTr("The certificate of this server is not issued by a trusted authority.")
        case "unreachable": return qsTr("The server could not be reached.")
        case "verified":
        case "pinned": return qsTr("The certificate of this server is trusted.")
        default: return qsTr("Checking the server's certificate...")
        }
    }

    Connections {
        target: dataService
        function onServerCertificateChecked(requestID, state, details) {
            if (requestID !== trust.requestID && requestID !== -1)
                return
            trust.checking = false
            trust.certState = state
            trust.details = details
            if (requestID === -1)
                trust.visible = true
        }
    }

    Column {
        id: column
        x: 20; y: 20
        width: trust.width - 40
        spacing: 8
        Text { objectName: "trustTitle"; width: parent.width; wrapMode: Text.Wrap; color: "white"
               font.pixelSize: setting.fontOffset + 15; text: trust.title() }
        Text {
            objectName: "trustDetails"
            width: parent.width
            wrapMode: Text.WrapAnywhere
            color: "#c8ccd0"
            visible: trust.details.fingerprint !== undefined
            text: qsTr("Server: %1:%2").arg(trust.host).arg(trust.port) + "\n"
                  + qsTr("Subject: %1").arg(trust.details.subject || "") + "\n"
                  + qsTr("Issuer: %1").arg(trust.details.issuer || "") + "\n"
                  + qsTr("Valid: %1 – %2").arg(trust.details.validFrom || "").arg(trust.details.validTo || "") + "\n"
                  + qsTr("SHA-256: %1").arg(trust.details.fingerprint || "") + "\n"
                  + (trust.details.errors || []).join("\n")
        }
        Text {
            visible: trust.certState === "changed"
            width: parent.width
            wrapMode: Text.Wrap
            color: "#ff8a80"
            text: qsTr("If you did not replace the server's certificate, someone may be intercepting the connection.")
        }
        Row {
            spacing: 8
            Button {
                objectName: "trustButton"
                text: qsTr("Trust")
                enabled: !trust.checking && (trust.certState === "untrusted" || trust.certState === "changed")
                onClicked: trust.accept()
            }
            Button { objectName: "trustCancelButton"; text: qsTr("Cancel"); onClicked: trust.cancel() }
        }
    }
}
