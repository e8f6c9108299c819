import QtQuick
import QtQuick.Window
import QtQuick.Controls
import com.zolt.websocketclient 1.0
import com.zolt.exportControl 1.0
import "qrc:/dialog"
import "qrc:/component" as Components
import "qrc:/facesearch.js" as FaceSearch

// The client's top-level window: hosts the main frame, places itself on the
// screens, starts the first login, probes the server platform, checks for a
// newer release and runs the close and quit flow.
ApplicationWindow {
    id: appwin
    objectName: "appwin"

    property int defaultScreenIndex: 0
    property bool initViewed: false
    property bool hasNewVersion: false
    property string newVersionUrl: ""
    property string newVersionNumber: ""
    property bool checkPlatformSuccess: false
    property string checkPlatformFailure: ""
    property bool hasSetPanelHeight: false
    property bool hasSubWin: false
    property bool waitShowQuickStart: false
    property bool exitConfirmed: false
    // The close confirmation is up: the e-map editor's question waits.
    readonly property bool exitConfirmShown: exitConfirm.visible
    property bool exitForLogout: false
    // The next login profile of a logout waiting for the exit confirmation.
    property string logoutNextProfile: ""
    property var probeResult: ({ vodiz: false, os: "meros", prefix: "orvpro", klx: false })
    property double probeRequestID: 0
    readonly property string platformName: globalData.isMacOS ? "Mac" : "Ubuntu"
    readonly property alias mainFrame: frame
    // The name automation and the other screens' views look the frame up by.
    readonly property alias frame: frame

    signal created()
    signal beforeCreated()
    signal geometryChanged()
    signal closeAllPopup()
    signal screenMoved(int oldIndex, int newIndex)
    // The probe finished; used by the login flow and tests.
    signal platformProbeFinished(bool success, string failure)
    signal updateCheckFinished()

    title: globalData.clientName
    minimumWidth: 1024
    minimumHeight: globalData.isMacOS ? 700 : 720
    width: Math.max(minimumWidth, Screen.width * 0.9)
    height: Math.max(minimumHeight, Screen.height * 0.9)
    flags: globalData.isMacOS ? Qt.Window : (Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint)
    color: "#33393f"
    visible: false

    onInitViewedChanged: {
        if (initViewed) {
            dataService.justLoggedIn = true
            justLoggedInTimer.restart()
            Qt.callLater(runPostLoginSequence)
        } else {
            justLoggedInTimer.stop()
            dataService.justLoggedIn = false
        }
    }
    // The walkie-talkie talk panel: a grid of this window sends the status of
    // a talk started with walkie-talkie on here (its own dialog otherwise).
    property alias twoWayTalkPanel: talkPanel
    Components.TwoWayTalkPanel { id: talkPanel }

    Timer { id: justLoggedInTimer; interval: 60000; onTriggered: dataService.justLoggedIn = false }

    // The on-screen keyboard, for a client on the storage server's own
    // display only; the text fields find it through globalData. The gate is
    // a property so that a test can stand in for that display.
    property bool onServerDisplay: globalData.isZOLTMachine
    Loader {
        id: inputToolLoader
        objectName: "inputToolLoader"
        active: appwin.onServerDisplay
        source: "qrc:/InputTool.qml"
        onLoaded: {
            item.parentWindow = appwin
            globalData.virtualKeyboard = item
        }
        onActiveChanged: if (!active && globalData.virtualKeyboard) globalData.virtualKeyboard = null
    }

    MainFrame {
        id: frame
        anchors.fill: parent
        anchors.margins: (appwin.visibility === Window.Maximized || appwin.visibility === Window.FullScreen) ? 0 : 3
        mainWin: appwin
    }
    Rectangle {
        objectName: "windowBorder"
        anchors.fill: parent
        color: "transparent"
        border.color: "#b0b0b0"
        border.width: 3
        visible: appwin.visibility !== Window.Maximized && appwin.visibility !== Window.FullScreen
    }

    ConfirmDialog {
        id: exitConfirm
        objectName: "exitConfirmDialog"
        topLevelWindow: appwin
        title: globalData.clientName
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        description: qsTr("Closing %1 will stop all ongoing processes.").arg(globalData.clientName) + "\n"
                     + qsTr("All unsaved changes will be discarded.") + "\n"
                     + qsTr("The current recording export task will be canceled.") + "\n\n"
                     + qsTr("Do you still want to close %1?").arg(globalData.clientName)
        onAccept: {
            if (appwin.exitForLogout) {
                // A confirmed logout does not confirm a later close.
                appwin.exitForLogout = false
                frame.saveStatus()
                appwin.saveScreenUiInfo(false)
                globalData.clientLog("[Connection] User logout ProfileGUID:" + dataService.loginProfileGUID
                                     + " " + dataService.loginAddress)
                frame.backToLoginDialog(0, appwin.logoutNextProfile)
                appwin.logoutNextProfile = ""
            } else {
                appwin.exitConfirmed = true
                appwin.close()
            }
        }
        onReject: { appwin.exitForLogout = false; appwin.logoutNextProfile = "" }
    }

    // A web page asked the agent to open a server this client was never
    // signed in to: nothing reaches that server before the operator agrees.
    ConfirmDialog {
        id: webLaunchConfirm
        objectName: "webLaunchConfirmDialog"
        topLevelWindow: appwin
        title: globalData.clientName
        okBtnText: qsTr("Open")
        cancelBtnText: qsTr("Cancel")
        description: qsTr("A web page asks to open %1 and sign in to it.").arg(dataService.webLaunchServer) + "\n\n"
                     + qsTr("Open it only if you opened that page yourself.")
        onAccept: dataService.answerWebLaunch(true)
        onReject: dataService.answerWebLaunch(false)
        function showWhenAsked() { if (dataService.webLaunchServer !== "" && !visible) show() }
        Component.onCompleted: Qt.callLater(showWhenAsked)
    }

    MessageDialog {
        id: timeZoneNotice
        objectName: "timeZoneNotice"
        topLevelWindow: appwin
        title: qsTr("Notice")
        strCloseBtnText: qsTr("Ok")
    }
    Connections {
        target: dataService
        function onNotifyTimeZoneAlert(msg, mustShow) {
            timeZoneNotice.text = qsTr("The time or time zone of this computer differs from the server's.") + "\n\n" + msg
            timeZoneNotice.show()
        }
    }

    MessageDialog {
        id: passwordNotice
        objectName: "passwordNotice"
        topLevelWindow: appwin
        title: qsTr("Notice")
        strCloseBtnText: qsTr("Ok")
    }

    // Short notices at the bottom of the window.
    Rectangle {
        id: toast
        objectName: "toast"
        property alias text: toastText.text
        visible: false
        z: 100
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 48 }
        width: toastText.implicitWidth + 40
        height: 40
        radius: 4
        color: "#454B52"
        Text { id: toastText; anchors.centerIn: parent; color: "white"; font.pixelSize: setting.fontOffset + 14 }
        Timer { id: toastTimer; onTriggered: toast.visible = false }
    }
    function showToast(text, ms) {
        toast.text = text
        toast.visible = true
        toastTimer.interval = ms
        toastTimer.restart()
    }
    Connections {
        target: dataService.localMultiServerControl
        ignoreUnknownSignals: true
        function onServersRedirectedToHttps() { appwin.showToast(qsTr("Secure connection is required."), 5000) }
    }

    // ---- Face search notices ----
    // The face search control's errors as a notice, and the names a name
    // search found for choice (the old flow: the choice answers the control).
    readonly property var faceSearchControl: dataService.searchManager ? dataService.searchManager.faceSearchControl : null
    FaceNameChoiceDialog {
        id: faceNameChoice
        objectName: "faceNameChoice"
        topLevelWindow: appwin
        faceControl: appwin.faceSearchControl
    }
    Connections {
        target: appwin.faceSearchControl
        ignoreUnknownSignals: true
        function onFaceSearchErrorNotify(errorCode, faceNumber, userName) {
            appwin.showToast(FaceSearch.errorNotice(errorCode, faceNumber, userName, dataService.appName), 5000)
        }
        function onFacesearchNameListNotify(nameList) { faceNameChoice.choose(nameList) }
        // A photo search found faces while the face tab is not shown (the
        // old flow): the chosen keys go to the control; the tab chooses its
        // own targets while shown.
        function onFoundProfile() {
            if (frame.activeTab !== "faceTab")
                faceTargetChoice.show()
        }
    }
    FaceSearchTargetDialog {
        id: faceTargetChoice
        objectName: "faceTargetChoice"
        topLevelWindow: appwin
        keysToControl: true
    }

    // ---- Accelerator load ----
    // Hosts of the accelerator addresses (";"-separated http(s) URLs).
    function acceleratorHosts(urls) {
        const hosts = []
        for (const part of String(urls || "").split(";")) {
            const m = /^\s*https?:\/\/(\[[^\]]+\]|[^\/:?#\s]+)/i.exec(part)
            if (m)
                hosts.push(m[1].replace(/^\[|\]$/g, ""))
        }
        return hosts
    }
    function acceleratorLoadUrl(host) {
        return "http://%1:10886/VIDuzuZezuziv/gpu_info?method=cur_data&name=GAM".arg(dataService.formatHostForUrl(host))
    }
    // host -> "host: N%" shown in the top panel.
    property var acceleratorLoad: ({})
    // host -> the poll's request still out. A request not answered by the
    // next poll has timed out: it is aborted, and an answer that still comes
    // for it is not shown over a newer one.
    property var acceleratorPending: ({})
    Timer {
        id: acceleratorTimer
        objectName: "acceleratorTimer"
        interval: 3000
        repeat: true
        running: setting.enableSolen && dataService.isLoggedIn && dataService.quickDataReady
        onTriggered: appwin.pollAccelerators()
    }
    function setAcceleratorLoad(host, text) {
        const load = Object.assign({}, acceleratorLoad)
        if (text === undefined)
            delete load[host]
        else
            load[host] = text
        acceleratorLoad = load
    }
    function pollAccelerators() {
        const hosts = acceleratorHosts(setting.solenUrl)
        // Hosts no longer configured are not shown any more.
        for (const known of Object.keys(acceleratorLoad))
            if (hosts.indexOf(known) < 0)
                setAcceleratorLoad(known, undefined)
        for (const host of hosts) {
            const previous = acceleratorPending[host]
            if (previous) {
                delete acceleratorPending[host]
                previous.abort()
                // No figure within a poll interval: the shown one is not current.
                setAcceleratorLoad(host, undefined)
            }
            const xhr = new XMLHttpRequest()
            acceleratorPending[host] = xhr
            xhr.onreadystatechange = function() {
                if (xhr.readyState !== XMLHttpRequest.DONE || appwin.acceleratorPending[host] !== xhr)
                    return
                delete appwin.acceleratorPending[host]
                let busy
                if (xhr.status === 200) {
                    try {
                        const data = JSON.parse(xhr.responseText).data
                        busy = data !== null && typeof data === "object" ? data.busy_pcnt : undefined
                    } catch (e) {
                    }
                }
                // An error status or a reply without a load leaves nothing to show.
                const known = (typeof busy === "number" && isFinite(busy))
                              || (typeof busy === "string" && busy.trim() !== "" && isFinite(Number(busy)))
                appwin.setAcceleratorLoad(host, known ? host + ": " + busy + "%" : undefined)
            }
            xhr.open("GET", acceleratorLoadUrl(host))
            xhr.send()
        }
    }

    // Up to eight secondary windows, one per further screen.
    Repeater {
        id: subWindows
        model: 8
        delegate: Loader {
            id: slotLoader
            property int slot: index
            active: false
            source: "qrc:/Subwindow.qml"
            onLoaded: {
                const screens = Qt.application.screens
                const s = screens[slot % screens.length]
                item.subWindowIndex = slot
                item.screenIndex = slot % screens.length
                item.screenTarget = frame.getTargetModel(item.screenIndex)
                item.x = s.virtualX; item.y = s.virtualY
                item.width = s.width; item.height = s.height
                item.closingSubWindow.connect(function(reason) {
                    frame.handleSubWindowClosing(item.screenIndex, reason)
                    // A manual or TV-wall close only hides the window; it is
                    // shown again with its frame. Anything else tears it down.
                    if (reason !== "manual" && reason !== "tvwall_close")
                        Qt.callLater(function() { slotLoader.active = false })
                })
                appwin.hasSubWin = true
                item.init()
                waitingDialog.close()
            }
            onStatusChanged: if (status === Loader.Error) waitingDialog.close()
        }
    }

    function init() {
        beforeCreated()
        restoreGeometry()
        appwin.raise()
        frame.resetPanelHeights()
        if (!globalData.isKLX)
            scaleCheck()
        initViewed = false
        dataService.bookmarkAllDataChanged.connect(frame.initBookmarks)
        created()
        checkForUpdate()
        globalData.mainWindow = appwin
        if (globalData.isDuvra && !globalData.isKLX && !globalData.enableDebug)
            console.log("installation dialog not built; starting")
        Qt.callLater(startAction)
    }

    function restoreGeometry() {
        const screens = Qt.application.screens
        if (setting.isScreenUiInfoChange()) {
            let index = -1
            if (globalData.preferScreen >= 0)
                index = globalData.preferScreen
            else if (defaultScreenIndex > 0)
                index = defaultScreenIndex
            if (index >= 0 && screens.length > 0) {
                const g = globalData.getScreenGeometry(index % screens.length, true)
                appwin.x = g.x; appwin.y = g.y
            }
            appwin.showMaximized()
        } else {
            const r = setting.clientRect
            appwin.x = r.x; appwin.y = r.y; appwin.width = r.width; appwin.height = r.height
            // The stored rectangle is the windowed one, also for a window that
            // was maximised or full screen.
            frame.windowedGeometry = r
            frame.isWindowMaximized = setting.isWindowMaximized
            frame.sidePanelVisible = !setting.openInFullScreen && setting.showSidePanel
            frame.timelinePanelVisible = !setting.openInFullScreen && setting.showTimelinePanel
            frame.rightPanelVisible = !setting.openInFullScreen && setting.showRightPanel
            // Straight to full screen: a window shown first would ask the
            // window manager twice.
            if (setting.openInFullScreen || setting.fullscreen)
                frame.toggleFullScreen()
            else if (setting.isWindowMaximized)
                appwin.showMaximized()
            else
                appwin.showNormal()
        }
        if (globalData.isKPD) {
            const p = globalData.getPrimaryScreenGeometry(Qt.rect(appwin.x, appwin.y, appwin.width, appwin.height))
            globalData.setWindowGeometry(appwin, p)
        }
    }

    function scaleCheck() {
        const scale = Number(setting.uiScale)
        if (scale > 1.01 && Screen.height * scale < 900) {
            setting.uiScale = "0"
            saveScreenUiInfo(false)
            globalData.restartApp()
        }
    }

    function startAction() {
        if (!setting.migrationSucceeded)
            setting.migrationSucceeded = globalData.migrateToLoginProfileDB()
        if (dataService.isWebLogin) {
            dataService.setupArdunAgent(false)
            dataService.loginRequestID = Date.now()
            checkPlatform(dataService.loginRequestID)
        } else {
            frame.showLoginDialog()
        }
    }

    // ---- Server platform probe ----
    Timer {
        id: probeTimer
        interval: 15000
        onTriggered: {
            appwin.checkPlatformFailure = "timeout"
            appwin.probeResult = { vodiz: false, os: "meros", prefix: "orvpro", klx: false }
            appwin.finishProbe(true)
        }
    }

    function checkPlatform(requestID) {
        checkPlatformSuccess = false
        checkPlatformFailure = ""
        probeRequestID = requestID
        probeResult = { vodiz: false, os: "meros", prefix: "orvpro", klx: false }
        if (dataService.isFederate) {
            finishProbe(true)
            return
        }
        const xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            if (requestID !== dataService.loginRequestID || !probeTimer.running)
                return
            handleProbeReply(xhr)
            finishProbe(false)
        }
        xhr.open("GET", probeUrl(dataService.loginAddress))
        probeTimer.restart()
        xhr.send()
    }

    // The probe goes to the login address, with its scheme (https for a TLS
    // login) and port; "t" keeps caches from answering.
    function probeUrl(address) {
        return address + "/orventry?t=" + Date.now()
    }

    function handleProbeReply(xhr) {
        if (xhr.status === 0) {
            checkPlatformFailure = "xhr-error " + xhr.status
            return
        }
        let reply
        try {
            reply = JSON.parse(xhr.responseText)
        } catch (e) {
            checkPlatformFailure = "http " + xhr.status
            return
        }
        // Servers send the code as a number or as its text.
        if (reply === null || typeof reply !== "object" || reply.error_code === undefined) {
            checkPlatformFailure = "http " + xhr.status
            return
        }
        if (Number(reply.error_code) !== 0) {
            checkPlatformFailure = "error_code " + reply.error_code
            return
        }
        if (reply.fw_web_ui_prefix !== undefined) {
            probeResult = {
                vodiz: reply.fw_web_ui_prefix === "dirododa",
                os: reply.os !== undefined ? reply.os : "meros",
                prefix: reply.fw_web_ui_prefix,
                klx: reply.is_klx !== undefined && reply.is_klx !== "no" && reply.is_klx !== false
            }
        }
        checkPlatformSuccess = true
    }

    function finishProbe(force) {
        if (!force && !probeTimer.running)
            return
        probeTimer.stop()
        dataService.isKeldrum = probeResult.prefix === "zuzavoruru"
        dataService.serverOSType = probeResult.os
        dataService.apiPrefix = probeResult.prefix
        dataService.isKLX = probeResult.klx
        platformProbeFinished(checkPlatformSuccess, checkPlatformFailure)
        if (checkPlatformFailure !== "" && frame.loginDeferral())
            return
        if (dataService.isWebLogin && checkPlatformFailure.indexOf("xhr-error") === 0) {
            refuseWebLogin()
            return
        }
        if (dataService.isKeldrum)
            frame.setKeldrumPanelHeights()
        else if (!hasSetPanelHeight) {
            hasSetPanelHeight = true
            frame.resetPanelHeights()
        }
        if (dataService.isWebLogin)
            packageCheck()
        else
            dataService.authentication(probeResult.vodiz, probeRequestID)
    }

    // The probe's failure says the address holds no recording server: no
    // HTTP answer at all, or one that is no entry document. A sign-in that
    // then fails without a recording server's refusal is reported so.
    function probeFoundNoRecordingServer() {
        return checkPlatformFailure.indexOf("xhr-error") === 0 || checkPlatformFailure.indexOf("http ") === 0
    }

    // A launch-URL login whose server gave no HTTP answer at all (the
    // connection refused or closed, bytes that are no HTTP, a TLS handshake
    // refused) has no recording server to connect to: back to the login page
    // with the reason, at once. Over TLS the certificate is looked at, so an
    // untrusted one is named with its fingerprint.
    property double refusalRequestID: 0
    function refuseWebLogin() {
        dataService.isWebLogin = false
        if (!dataService.useSSL) {
            frame.showLoginFailure(qsTr("The server did not answer as a recording server."))
            return
        }
        refusalRequestID = Date.now()
        dataService.checkServerCertificate(dataService.ip, dataService.port, refusalRequestID)
    }
    Connections {
        target: dataService
        function onServerCertificateChecked(requestID, state, details) {
            if (appwin.refusalRequestID === 0 || requestID !== appwin.refusalRequestID)
                return
            appwin.refusalRequestID = 0
            if (state === "untrusted" || state === "changed")
                frame.showLoginFailure(qsTr("The server's certificate is not trusted.") + "\n"
                                       + qsTr("SHA-256: %1").arg(details.fingerprint || ""))
            else
                frame.showLoginFailure(qsTr("The server did not answer as a recording server."))
        }
    }

    // The package check of a launch-URL login, bounded like the probe: a
    // silent server sends the operator back to the login dialog.
    property var packageRequest: null
    Timer {
        id: packageTimer
        objectName: "packageTimer"
        interval: 15000
        onTriggered: {
            const xhr = appwin.packageRequest
            appwin.packageRequest = null
            if (xhr)
                xhr.abort()
            dataService.isWebLogin = false
            frame.showLoginFailure(qsTr("The server did not answer."))
        }
    }
    function packageCheck() {
        if (checkPlatformSuccess || dataService.isFederate || dataService.isKeldrum
                || dataService.serverOSType === "Daros") {
            connectServer(probeResult.vodiz)
            return
        }
        const xhr = new XMLHttpRequest()
        packageRequest = xhr
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE || appwin.packageRequest !== xhr)
                return
            appwin.packageRequest = null
            packageTimer.stop()
            // The entry document was an HTTP answer of something else, and so
            // is this one: nothing there to connect to.
            if (checkPlatformFailure.indexOf("http ") === 0
                    && (xhr.status !== 200 || xhr.responseText.indexOf("<QDocRoot") < 0)) {
                refuseWebLogin()
                return
            }
            // Any answer the check cannot read falls back to the standard edition.
            connectServer(false)
        }
        xhr.open("GET", dataService.loginAddress + "/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid="
                 + encodeURIComponent(dataService.sid))
        packageTimer.restart()
        xhr.send()
    }

    // A launch URL with a password signs in by itself after its platform
    // check; the connection waits for that sign-in's result.
    property var connectAfterSignIn: undefined
    function connectServer(isVodiz) {
        if (dataService.isWebLogin && dataService.sid === "") {
            connectAfterSignIn = isVodiz
            return
        }
        connectAfterSignIn = undefined
        setting.setEventEnabledRule(setting.loadEventSettingJSON(dataService.loginProfileGUID))
        dataService.run(isVodiz)
        appwin.requestActivate()
    }
    Connections {
        target: dataService
        function onAuthenticationResult(code) {
            if (appwin.connectAfterSignIn === undefined)
                return
            const vodiz = appwin.connectAfterSignIn
            if ((code >>> 0) === 0) {
                Qt.callLater(function() { appwin.connectServer(vodiz) })
            } else if ((code >>> 0) !== 0xD2300114) {
                appwin.connectAfterSignIn = undefined
                dataService.isWebLogin = false
                frame.showLoginFailure(qsTr("Unable to connect to the server.") + " (0x" + (code >>> 0).toString(16) + ")")
            }
        }
    }

    // ---- Update check ----
    function compareVersions(a, b) {
        const x = String(a).split("."), y = String(b).split(".")
        for (let i = 0; i < Math.max(x.length, y.length); ++i) {
            const d = (Number(x[i]) || 0) - (Number(y[i]) || 0)
            if (d !== 0)
                return d > 0 ? 1 : -1
        }
        return 0
    }

    function childText(node, name) {
        for (let i = 0; node && i < node.childNodes.length; ++i) {
            const c = node.childNodes[i]
            if (c.nodeName === name)
                return c.childNodes.length > 0 ? String(c.childNodes[0].nodeValue).trim() : ""
        }
        return ""
    }

    function childNodes(node, name) {
        const out = []
        for (let i = 0; node && i < node.childNodes.length; ++i)
            if (node.childNodes[i].nodeName === name)
                out.push(node.childNodes[i])
        return out
    }

    function findRelease(doc) {
        const root = doc ? doc.documentElement : null
        const apps = root && root.nodeName === "application" ? [root] : childNodes(root, "application")
        for (const app of apps) {
            if (childText(app, "applicationName") !== "com.zolt.orvproclient")
                continue
            for (const platform of childNodes(app, "platform")) {
                if (childText(platform, "platformName") !== platformName)
                    continue
                const sw = childNodes(platform, "software")[0]
                if (!sw)
                    return null
                return { version: childText(sw, "version"), build: childText(sw, "buildNumber"),
                         url: childText(sw, "downloadURL") }
            }
        }
        return null
    }

    // url: the release list; globalData.appXmlUrl unless given.
    function checkForUpdate(url) {
        const listUrl = url !== undefined ? url : globalData.appXmlUrl
        if (globalData.isKLX || !listUrl)
            return
        const xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            if (xhr.status !== 200) {
                console.log("download app xml err:", xhr.status)
                updateCheckFinished()
                return
            }
            const release = findRelease(xhr.responseXML)
            if (!release || !release.version || !release.url) {
                updateCheckFinished()
                return
            }
            const number = release.version + "." + release.build
            if (compareVersions(number, globalData.appVersion) <= 0) {
                updateCheckFinished()
                return
            }
            const head = new XMLHttpRequest()
            head.onreadystatechange = function() {
                if (head.readyState !== XMLHttpRequest.DONE)
                    return
                if (head.status >= 200 && head.status < 300) {
                    hasNewVersion = true
                    newVersionUrl = release.url
                    newVersionNumber = number
                }
                updateCheckFinished()
            }
            head.open("HEAD", release.url)
            head.send()
        }
        xhr.open("GET", listUrl)
        xhr.send()
    }

    // On a Daros device signed in to its own server the daily timer checks
    // the device's firmware too, the first time right at sign-in.
    readonly property bool checksDeviceFirmware: dataService.isLocalHost === true && globalData.isDaros === true
    Timer {
        id: dailyTimer
        interval: 24 * 3600 * 1000
        repeat: true
        running: dataService.quickDataReady
        onTriggered: {
            appwin.checkForUpdate()
            if (appwin.checksDeviceFirmware)
                frame.checkForFwUpdate()
        }
        onRunningChanged: if (running && appwin.checksDeviceFirmware) frame.checkForFwUpdate()
    }
    Timer {
        interval: 1000; repeat: true
        running: dataService.unfinishedTaskNum > 0
        onTriggered: dataService.updateUnfinishTask()
    }
    Timer {
        interval: 60000; repeat: true
        running: dataService.unfinishedTaskNum > 0
        onTriggered: dataService.updateTaskTimeText()
    }

    // ---- Screens ----
    Timer {
        id: screenTimer
        interval: globalData.isMacOS ? 3000 : 1000
        onTriggered: {
            const r = Qt.rect(appwin.x, appwin.y, appwin.width, appwin.height)
            const g = globalData.getPrimaryScreenGeometry(r)
            const full = appwin.visibility === Window.FullScreen
            if (appwin.visibility === Window.Maximized || full || r.width > g.width || r.height > g.height) {
                const minW = appwin.minimumWidth, minH = appwin.minimumHeight
                appwin.minimumWidth = 1; appwin.minimumHeight = 1
                globalData.setWindowGeometry(appwin, Qt.rect(g.x, g.y, g.width, g.height + (full ? 1 : 0)))
                Qt.callLater(function() {
                    appwin.minimumWidth = Math.min(minW, g.width)
                    appwin.minimumHeight = Math.min(minH, g.height)
                })
            }
            appwin.geometryChanged()
        }
    }
    Connections {
        target: globalData
        function onScreenCountChanged() { screenTimer.restart() }
        function onScreenResized(screenIndex) { if (screenIndex === 1) screenTimer.restart() }
    }
    Binding { target: globalData; property: "mainScreenName"; value: appwin.screen ? appwin.screen.name : "" }

    Connections {
        target: dataService
        function onWebLaunchServerChanged() { webLaunchConfirm.showWhenAsked() }
        function onAgentCommand(command) {
            if (command === ZoltWebSocketClient.MOVE_AP_TO_TOP) {
                appwin.show(); appwin.raise(); appwin.requestActivate()
            } else if (command === ZoltWebSocketClient.GET_AP_SHOTDOWN) {
                quitTimer.stop()
                Qt.quit()
            }
        }
        function onRequestCloseApp() { appwin.close() }
        function onNotifyPsswordWarring(days) {
            const today = new Date(); today.setHours(0, 0, 0, 0)
            setting.showPasswordWarringDate = today
            passwordNotice.text = qsTr("The password will expire in %1 days. Go to ORV Center to change your password.")
                                  .arg(days) + "<br><br>"
                                  + qsTr("Note: The connection for ORV Center may be interrupted when the password has expired.")
            passwordNotice.show()
        }
    }

    // ---- Closing ----
    // The local export queue: closing or logging out asks first while one of
    // its exports waits or runs.
    readonly property alias exportControl: exportQueue
    QExportControl { id: exportQueue }

    onClosing: function(close) {
        if (!exitConfirmed && ((dataService.checkHasUnsaveData() && !dataService.isGuard) || exportQueue.unfinishedTask > 0)) {
            close.accepted = false
            showExitConfirm()
            return
        }
        close.accepted = false
        closeProcess()
    }

    // After the first view of a login: quick start, feature hints, time-zone
    // check, HEVC notice or (on a Duvra display) the memory warning, and at the
    // end the storage warnings.
    property var postLoginSteps: []
    function runPostLoginSequence() {
        postLoginSteps = []
        // The dialog decides whether to show itself and reports done() at
        // once when it does not; the rest waits until it is closed.
        quickStart.checkShowQuickStart()
    }
    function continuePostLoginSequence() {
        postLoginSteps.push("quickStart")
        if (setting.showInfoHint) {
            frame.showFeatureHints()
            postLoginSteps.push("hints")
        }
        frame.checkTimezone()
        postLoginSteps.push("timezone")
        if (!globalData.isDuvra) {
            dataService.checkHEVCNotify()
            postLoginSteps.push("hevc")
        } else if (!globalData.isKLX && globalData.systemMemory < 7200000 && setting.showMemoryWarning
                   && activeChannelCount() > 4) {
            memoryWarning.show()
            postLoginSteps.push("memory")
        }
        postLoginDialogsDone()
        postLoginSteps.push("storage")
    }
    QuickStartDialog {
        id: quickStart
        objectName: "quickStartDialog"
        topLevelWindow: appwin
        // A window about to enter full screen would cover the dialog; it is
        // shown once the window is full screen. An already full-screen window
        // does not change again, so nothing would ever show it then.
        topWindowFullScreen: setting.openInFullScreen && appwin.visibility !== Window.FullScreen
        onDone: appwin.continuePostLoginSequence()
        onWaitOpenInFullScreen: appwin.waitShowQuickStart = true
    }
    onVisibilityChanged: {
        if (waitShowQuickStart && visibility === Window.FullScreen)
            showQuickStart()
    }
    WaitingDialog {
        id: waitingDialog
        objectName: "waitingDialog"
        topLevelWindow: appwin
    }
    function activeChannelCount() {
        const ids = dataService.activeChannelIds
        return ids !== undefined && ids !== null ? ids.length : 0
    }
    CheckboxMessageDialog {
        id: memoryWarning
        objectName: "memoryWarning"
        topLevelWindow: appwin
        titleText: qsTr("Notice")
        text: qsTr("System Memory Below Recommended Limit") + "\n" + qsTr("8 GB RAM is recommended for best performance.")
        onVisibleChanged: if (!visible && checked) setting.showMemoryWarning = false
    }

    function showExitConfirm() {
        globalData.logoutCloseCheckNotify()
        exitConfirm.show()
    }

    // End of the post-login dialog sequence: the top panel may show its
    // storage warnings.
    function postLoginDialogsDone() {
        frame.checkStorageWarnings()
    }

    function closeProcess() {
        if (globalData.modalDialog)
            globalData.modalDialog.close()
        globalData.showBgOverlay = true
        frame.close()
        saveScreenUiInfo(true)
        if (!globalData.isKLX)
            dataService.sendCommandToAgent(ZoltWebSocketClient.AP_SHOTDOWN)
        dataService.logout()
        logoutSubWindows("logout")
        dataService.setRestoreJSON("")
        quit()
    }

    function logoutSubWindows(reason) {
        for (let i = 0; i < subWindows.count; ++i) {
            const l = subWindows.itemAt(i)
            if (l && l.item)
                l.item.requestClose(reason)
            if (l)
                l.active = false
        }
        hasSubWin = false
    }

    Timer { id: quitTimer; interval: 100; onTriggered: Qt.quit() }
    function quit() {
        if (!globalData.isKLX)
            dataService.sendCommandToAgent(ZoltWebSocketClient.AP_SHOTDOWN)
        quitTimer.start()
    }

    function stopProcess() {
        saveScreenUiInfo(true)
        frame.saveStatus()
        globalData.terminateApp()
    }

    function saveScreenUiInfo(closing) {
        // A maximised or full-screen window stores the windowed rectangle it
        // returns to, and whether full screen returns to maximised.
        const full = frame.isFullScreen
        const maximized = full ? frame.isWindowMaximized : appwin.visibility === Window.Maximized
        const rect = (full || maximized) && frame.windowedGeometry.width > 0
                ? frame.windowedGeometry : Qt.rect(appwin.x, appwin.y, appwin.width, appwin.height)
        setting.saveScreenUiInfo(rect, maximized, frame.sidePanelVisible,
                                 frame.timelinePanelVisible || frame.state === "emap", frame.rightPanelVisible, full)
    }

    // A loaded but hidden secondary window comes back first, with its content
    // reloaded (the first view when its target was cleared); otherwise the
    // first free slot opens. Returns the slot, -1 when all eight are in use.
    function openSecondaryWindow() {
        for (let i = 0; i < subWindows.count; ++i) {
            const l = subWindows.itemAt(i)
            if (l && l.item && !l.item.visible) {
                l.item.screenTarget = frame.getTargetModel(l.item.screenIndex)
                l.item.show()
                l.item.frameLoaded()
                return i
            }
        }
        for (let i = 0; i < subWindows.count; ++i) {
            const l = subWindows.itemAt(i)
            if (l && !l.active) {
                showWaitingDialog(qsTr("Initializing the secondary screen..."))
                l.active = true
                return i
            }
        }
        return -1
    }
    // The time-divided playback window of the camera panel's item menu.
    Loader {
        id: timeDividedLoader
        objectName: "timeDividedLoader"
        active: false
        source: "qrc:/TimeDividedTool.qml"
    }
    // The event-rule wizard: made once, on first use, and shared by every
    // opening (the rule list's Add and Edit, the camera panel's rule rows,
    // the data service's editEvent through the frame); each opening sets only
    // its mode, rule and preferred camera.
    Loader {
        id: eventRuleWizardLoader
        objectName: "mainEventRuleWizardLoader"
        active: false
        source: "qrc:/dialog/eventrule/EventRuleWizard.qml"
        onLoaded: item.topLevelWindow = appwin
    }
    function openEventRuleWizard(mode, ruleId, channelID) {
        eventRuleWizardLoader.active = true
        var wizard = eventRuleWizardLoader.item
        if (!wizard) {
            console.log("[MainWindow] event-rule wizard did not load")
            return null
        }
        wizard.mode = mode
        wizard.ruleId = mode === "edit" ? String(ruleId) : ""
        wizard.preferredChannelID = channelID ? String(channelID) : ""
        wizard.showAtCenter()
        return wizard
    }
    function addEventRule() { return openEventRuleWizard("add", "", "") }
    function editEventRule(ruleId) { return openEventRuleWizard("edit", ruleId, "") }
    function requestTimeDividedPlayback(channelID, fromDate, toDate, splitType) {
        timeDividedLoader.active = true
        const w = timeDividedLoader.item
        if (!w)
            return null
        if (w.visible)
            w.close()
        w.channelID = channelID
        w.setDuration(fromDate, toDate)
        w.count = splitType
        w.x = appwin.x + (appwin.width - w.width) / 2
        w.y = appwin.y + (appwin.height - w.height) / 2
        w.show()
        w.raise()
        return w
    }
    function secondaryWindow(slot) {
        const l = subWindows.itemAt(slot)
        return l ? l.item : null
    }

    // The start-up showing that waited for full screen keeps its follow-up
    // (the rest of the post-login sequence); otherwise it is the tour on demand.
    function showQuickStart() {
        waitShowQuickStart = false
        if (quickStart.startupShowing)
            quickStart.showAtCenter()
        else
            quickStart.showDialog()
    }
    function showWaitingDialog(text) {
        waitingDialog.text = text
        waitingDialog.showAtCenter()
    }
    function showMigrationCreatedToast(text) { console.log(text) }
}
