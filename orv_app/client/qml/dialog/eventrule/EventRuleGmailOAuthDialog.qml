import QtQuick
import QtQuick.Controls
import QtWebEngine
import "qrc:/component"
import "qrc:/dialog"
import "EventRuleGmailOAuth.js" as OAuth

// Sign-in of a Gmail account for the mail action: the cloud broker's and the
// provider's consent pages in a private web view, ended by the recording
// server's callback page, whose cookies carry the token and the address. The
// profile keeps nothing after the popup closes; the token and the address
// leave the popup only through oauthCompleted.
BaseDialog {
    id: dlg
    objectName: "gmailOAuthDialog"

    // How long the operator has to finish the provider's pages.
    property int timeoutMs: 300000
    property int cookieDelayMs: 1500
    property string nasOrigin: ""
    property string signInAddress: ""
    property bool pageLoading: false
    property bool _reported: false
    readonly property alias webView: view

    signal oauthCompleted(string token, string email)
    signal oauthFailed(string error)
    signal closed()

    title: qsTr("Sign in with Google")
    width: 520
    height: 680

    function startOAuth(cloudUrl, origin, sessionId) {
        var appId = setting.eventRuleFormSetting("oauthAppId")
        var scope = [setting.eventRuleFormSetting("oauthMailScope"),
                     setting.eventRuleFormSetting("oauthEmailScope")].join(" ").trim()
        if (!cloudUrl || !origin || !sessionId) {
            dlg.oauthFailed("Missing OAuth parameters")
            return
        }
        dlg._reported = false
        dlg.nasOrigin = String(origin)
        dlg.signInAddress = OAuth.signInUrl(cloudUrl, origin, sessionId, appId, scope)
        dlg.showAtCenter()
        view.url = dlg.signInAddress
        timeout.interval = dlg.timeoutMs
        timeout.restart()
    }

    function report(ok, a, b) {
        if (dlg._reported)
            return
        dlg._reported = true
        if (ok)
            dlg.oauthCompleted(a, b)
        else
            dlg.oauthFailed(a)
    }
    function finish() {
        timeout.stop()
        cookieTimer.stop()
        dlg.close()
    }
    function checkUrl(url) {
        if (OAuth.isCallback(url) && !cookieTimer.running && !dlg._reported)
            cookieTimer.restart()
    }
    function cancelByUser() {
        dlg.report(false, "Authentication cancelled by user.")
        dlg.finish()
    }

    onEscapeKeyPressed: dlg.finish()
    onVisibleChanged: {
        if (!visible) {
            timeout.stop()
            cookieTimer.stop()
            view.url = "about:blank"
            dlg.closed()
        }
    }

    Timer {
        id: timeout
        interval: dlg.timeoutMs
        onTriggered: {
            dlg.report(false, "Authentication timed out. Please try again.")
            dlg.finish()
        }
    }
    Timer {
        id: cookieTimer
        interval: dlg.cookieDelayMs
        onTriggered: view.runJavaScript("document.cookie", function(text) {
            var r = OAuth.readCookies(text)
            if (r.error)
                dlg.report(false, r.error)
            else
                dlg.report(true, r.token, r.email)
            dlg.finish()
        })
    }

    WebEngineProfile {
        id: privateProfile
        offTheRecord: true
    }

    Text {
        x: dlg.width - 40
        y: 14
        objectName: "closeButton"
        text: "\u2715"
        color: "#c0c6cc"
        font.pixelSize: 16 + setting.fontOffset
        MouseArea {
            id: closeArea
            objectName: "closeButtonArea"
            anchors.fill: parent
            anchors.margins: -6
            hoverEnabled: true
            onClicked: dlg.cancelByUser()
            ToolTip.visible: containsMouse
            ToolTip.text: qsTr("Close")
        }
    }
    WebEngineView {
        id: view
        objectName: "oauthWebView"
        x: 12
        y: dlg.dragStripHeight
        width: dlg.width - 24
        height: dlg.height - dlg.dragStripHeight - 12
        profile: privateProfile
        settings.javascriptCanOpenWindows: false
        onUrlChanged: dlg.checkUrl(url)
        onLoadingChanged: function(request) {
            dlg.pageLoading = request.status === WebEngineView.LoadStartedStatus
            if (request.status === WebEngineView.LoadSucceededStatus)
                dlg.checkUrl(request.url)
        }
        // Pinned certificates of the recording server's origin only (its
        // cookies carry the mail token); every other failure is refused.
        onCertificateError: function(error) { webPagePolicy.answerCertificateError(error, dlg.nasOrigin) }
    }
    Text {
        objectName: "loadingText"
        anchors.centerIn: view
        visible: dlg.pageLoading
        text: qsTr("Loading...")
        color: "#e6e6e6"
        font.pixelSize: 14 + setting.fontOffset
    }
}
