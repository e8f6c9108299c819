import QtQuick
import QtWebEngine
import QtWebChannel

// The main window's tab for the recording server's own web pages (camera and
// event settings, AI tasks). The page reaches the client through the web
// channel object "orvObject" (its one method, close, closes the tab).
// Certificates and media capture follow the same rules as the web tiles.
Item {
    id: tab
    property alias url: webView.url
    property bool mute: true
    property bool keepAspectRatio: true
    property bool offTheRecord: false
    property alias webView: webView
    signal close()

    QtObject {
        id: orvObject
        WebChannel.id: "orvObject"
        function close() {
            console.log("Close tab from JS")
            tab.close()
        }
    }
    WebChannel {
        id: channel
        registeredObjects: [orvObject]
    }
    WebEngineProfile {
        id: privateProfile
        offTheRecord: true
    }

    WebEngineView {
        id: webView
        objectName: "webTabView"
        anchors.fill: parent
        profile: tab.offTheRecord ? privateProfile : WebEngine.defaultProfile
        webChannel: channel
        audioMuted: tab.mute
        settings.javascriptCanOpenWindows: false
        settings.screenCaptureEnabled: true
        Component.onCompleted: {
            const script = WebEngine.script()
            script.name = "qwebchannel"
            script.sourceUrl = "qrc:///qtwebchannel/qwebchannel.js"
            script.injectionPoint = WebEngineScript.DocumentCreation
            script.worldId = WebEngineScript.MainWorld
            userScripts.insert(script)
        }
        onWindowCloseRequested: {
            runJavaScript("new QWebChannel(qt.webChannelTransport, function (c) { c.objects.orvObject.close(); });")
        }
        onNewWindowRequested: function(request) { request.openIn(webView) }
        onJavaScriptDialogRequested: function(request) {
            console.log("web tab dialog:", request.title, request.message)
        }
        onAuthenticationDialogRequested: function(request) { console.log("auth need") }
        onLoadingChanged: function(request) {
            if (request.status === WebEngineView.LoadStartedStatus) {
                loadingCover.visible = true
                loadingTimer.restart()
            } else {
                loadingCover.visible = false
            }
        }
        onCertificateError: function(error) { webPagePolicy.answerCertificateError(error, tab.url) }
        onFeaturePermissionRequested: function(securityOrigin, feature) { mediaQuestion.request(securityOrigin, feature) }
    }

    WebMediaQuestion {
        id: mediaQuestion
        objectName: "webTabMediaQuestion"
        view: webView
        pageUrl: tab.url
    }

    Rectangle {
        id: loadingCover
        objectName: "webTabLoading"
        anchors.fill: parent
        color: "#cc000000"
        visible: false
        Text {
            anchors.centerIn: parent
            text: qsTr("Loading...")
            color: "white"
        }
        Timer {
            id: loadingTimer
            interval: 10000
            onTriggered: loadingCover.visible = false
        }
    }

    Rectangle {
        objectName: "webTabDebugClose"
        visible: typeof globalData !== "undefined" && globalData.enableDebug === true
        anchors.right: parent.right
        anchors.top: parent.top
        width: 20
        height: 20
        color: "#aa000000"
        Text { anchors.centerIn: parent; text: "\u2715"; color: "white" }
        MouseArea { anchors.fill: parent; onClicked: webView.windowCloseRequested() }
    }
}
