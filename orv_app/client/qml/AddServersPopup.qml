import QtQuick
import QtQuick.Controls
import "qrc:/component"
import "qrc:/addservers.js" as Rules

// The add-servers popup: a server picked from the history, the local
// network or the maker account's devices, or typed by hand, is tested (the
// entry probes, then the sign-in its application takes) and stored. With
// targetProfileGUID empty it becomes a new single-server login profile that
// the login screen signs in to at once; with a group profile's GUID it is
// appended, unsaved, to that group editor's members.
Item {
    id: popup
    objectName: "addServersPopup"
    anchors.fill: parent
    visible: false

    property string targetProfileGUID: ""
    // The group editor's member list (array of member records); a new
    // member is appended with an empty memberGUID.
    property var groupMembers: []
    // Set by a host that edits the local multi-server mode's own member
    // table (the mode entered without a profile): the server goes to that
    // table and straight to the running mode through the control; its login
    // result, or the ten-member limit, comes back as the control's
    // localMultiServerNotify.
    property bool toLocalServerList: false

    // Test seams, in ms.
    property int requestTimeoutMs: 30000
    property int accountLoadWatchdogMs: 15000
    property int relayCoolDownMs: 1500

    // Form state.
    property string serverName: ""
    property string host: ""
    property string port: Rules.defaultPort
    property string securePort: Rules.defaultSecurePort
    property string user: ""
    property string password: ""
    property bool secure: false
    property bool secureLocked: false
    property string serverType: ""
    property string osType: ""
    property string testState: "idle"   // idle, testing, testSuccess, testFailed
    property string testMessage: ""
    property string category: "normal"  // normal, ZIDDevice, searchLan
    property var services: []
    property bool forceSecure: false
    property string fwWebUiPrefix: ""
    property string fwBuildDate: ""
    property string fwVersion: ""
    property string serverModel: ""
    property string deviceID: ""
    property string cloudDeviceName: ""
    property string userID: ""
    property string userEmail: ""
    property string accessToken: ""
    property string refreshToken: ""
    property int relayPort: 0
    property bool zidLoginEnabled: false
    property bool useZidLogin: false
    property bool autoLogin: false
    property int selectedRow: -1
    property string selectedSource: "manual"  // history, searchLan, zid, manual
    property string chosenServiceName: ""

    // The account tab's loading of every signed-in account (ended by its
    // watchdog if the manager never reports completion).
    readonly property bool accountsLoading: accountTab.loading
    readonly property bool accountSignInAvailable: accountTab.available
    readonly property alias accountTab: accountTab
    readonly property alias historyTab: historyTab
    readonly property var tabKeys: {
        var keys = []
        if (targetProfileGUID !== "")
            keys.push("history")
        keys.push("searchLan")
        if (accountSignInAvailable)
            keys.push("zid")
        keys.push("manual")
        return keys
    }
    property string currentTab: ""
    readonly property bool relayCoolingDown: relayCoolDown.running
    readonly property bool isAccountDevice: category === "ZIDDevice"
    readonly property bool hostReadOnly: isAccountDevice
    readonly property bool secureSwitchEnabled: !secureLocked
        && (!isAccountDevice || (port !== "" && securePort !== "" && serverType !== Rules.centerType))
    readonly property bool canTest: host !== "" && (useZidLogin || (user !== "" && password !== ""))
        && testState !== "testing" && !relayCoolingDown
    readonly property bool autoLoginOffered: targetProfileGUID === "" && !toLocalServerList && !useZidLogin
        && (currentTab === "manual" || currentTab === "zid")
    readonly property bool choosing: chooser.visible
    // The Local Network tab's scan button: "refresh" once the scan ran its
    // course, "pause" while it runs, else "start" (after a pause, or before
    // any scan).
    readonly property string lanScanAction: lanTab.searchProgress >= lanTab.searchMaxProgress ? "refresh"
        : lanTab.searching ? "pause" : "start"
    readonly property int lanScanPercent: Math.round(100 * lanTab.searchProgress / lanTab.searchMaxProgress)
    property string noticeText: ""

    // The new profile (new-profile mode): the login screen selects it and
    // signs in.
    signal profileCreated(string profileGUID)
    // The member appended to the group being edited (group mode).
    signal memberAppended(var member)
    // The member handed to the local multi-server control (toLocalServerList).
    signal localServerAdded(var member)
    // An account sign-out removed login profile rows.
    signal profilesChanged()
    signal closed()

    // Pending test or add: "test" or "add"; "" when none runs.
    property string _mode: ""
    property int _generation: 0
    property var _pending: []

    function open() {
        _resetForm()
        visible = true
        currentTab = targetProfileGUID !== "" ? "history" : "searchLan"
        if (currentTab === "history")
            historyTab.reset()
        else
            lanTab.beginSearch()
    }

    // Pause while the scan runs, else a rescan (held off by its cool-down).
    function pressLanScanButton() {
        if (lanTab.searching)
            lanTab.stop()
        else
            lanTab.restart()
    }

    function close() {
        lanTab.stop()
        _abortAll()
        _resetForm()
        lanTab.clear()
        historyTab.clear()
        searchField.text = ""
        visible = false
        closed()
    }

    // A connection setting changed after a successful test: that test no
    // longer speaks for the form.
    function _formEdited() {
        if (testState === "testSuccess" && _mode === "") {
            testState = "idle"
            testMessage = ""
        }
    }
    onHostChanged: _formEdited()
    onPortChanged: _formEdited()
    onSecurePortChanged: _formEdited()
    onSecureChanged: _formEdited()
    onUserChanged: _formEdited()
    onPasswordChanged: _formEdited()
    onUseZidLoginChanged: _formEdited()

    function _resetForm() {
        _abortAll()
        serverName = ""; host = ""; port = Rules.defaultPort; securePort = Rules.defaultSecurePort
        user = ""; password = ""; secure = false; secureLocked = false; serverType = ""; osType = ""
        testState = "idle"; testMessage = ""; category = "normal"; services = []; forceSecure = false
        fwWebUiPrefix = ""; fwBuildDate = ""; fwVersion = ""; serverModel = ""
        deviceID = ""; cloudDeviceName = ""; userID = ""; userEmail = ""; accessToken = ""; refreshToken = ""
        relayPort = 0; zidLoginEnabled = false; useZidLogin = false; autoLogin = false
        selectedRow = -1; selectedSource = "manual"; noticeText = ""
        chooser.visible = false
    }

    function switchTab(key) {
        if (tabKeys.indexOf(key) < 0 || key === currentTab)
            return
        currentTab = key
        selectedRow = -1
        lanTab.selectedIndex = -1
        accountTab.selectedIndex = -1
        autoLogin = false
        if (key === "manual") {
            _resetForm()
            selectedSource = "manual"
        } else if (key === "searchLan") {
            lanTab.beginSearch()
        } else if (key === "history") {
            historyTab.reset()
        }
    }

    // The host field's text: a typed URL sets the secure flag and the port.
    function setHostText(text) {
        var p = Rules.parseHostField(text)
        if (!p) {
            host = text
            return
        }
        host = p.host
        if (p.secure === undefined)
            return
        secure = p.secure
        if (p.secure)
            securePort = p.port
        else
            port = p.port
    }
    // The port field: the secure port while the secure flag is on.
    function setPortText(text) {
        if (!Rules.validPort(text))
            return false
        if (secure)
            securePort = String(Number(text))
        else
            port = String(Number(text))
        return true
    }
    readonly property string shownPort: secure ? securePort : port

    // A picked row: its data goes into the form.
    function pick(record, source, row) {
        _abortAll()
        var r = record || {}
        function t(v) { return v === undefined || v === null ? "" : String(v) }
        serverName = t(r.serverName); host = t(r.ip)
        port = t(r.port) !== "" ? t(r.port) : Rules.defaultPort
        securePort = t(r.securePort) !== "" ? t(r.securePort) : Rules.defaultSecurePort
        user = t(r.user); password = t(r.pwd); secure = !!r.useSSL
        serverType = t(r.serverType); osType = t(r.serverOSType) === "-" ? "" : t(r.serverOSType)
        fwWebUiPrefix = t(r.fwWebUiPrefix); fwBuildDate = t(r.fwBuildDate); fwVersion = t(r.fwVersion)
        serverModel = t(r.serverModel)
        category = t(r.category) !== "" ? t(r.category) : "normal"
        deviceID = t(r.deviceID); cloudDeviceName = t(r.cloudDeviceName)
        userID = t(r.userID); userEmail = t(r.userEmail)
        accessToken = t(r.accessToken); refreshToken = t(r.refreshToken)
        zidLoginEnabled = !!r.zidLoginEnabled
        useZidLogin = false
        forceSecure = !!r.forceSSL
        services = []
        testState = "idle"; testMessage = ""
        secureLocked = category === "ZIDDevice" && serverType === Rules.centerType
        if (secureLocked)
            secure = true
        relayPort = 0
        // A device of the account picked in another tab takes what the
        // account's own list knows of it; its tunnel is opened anew.
        if (category === "ZIDDevice" && source !== "zid") {
            var d = _accountDevice(deviceID, serverType)
            if (d) {
                zidLoginEnabled = !!d.zidLoginEnabled
                accessToken = t(d.accessToken)
                refreshToken = t(d.refreshToken)
                cloudDeviceName = t(d.cloudDeviceName)
            }
        }
        selectedSource = source || "manual"
        selectedRow = row === undefined ? -1 : row
    }

    // The account tab's row of a device (one per device id and server type).
    function _accountDevice(id, type) {
        var rows = accountTab.deviceModel
        for (var i = 0; i < rows.count; ++i) {
            var d = rows.get(i)
            if (d.deviceID === id && (type === "" || d.serverType === type))
                return d
        }
        return null
    }
    // What the account tab learnt anew of the device in the form.
    function _accountDeviceUpdated(fields) {
        if (!isAccountDevice)
            return
        if (fields.zidLoginEnabled !== undefined)
            zidLoginEnabled = !!fields.zidLoginEnabled
        if (fields.accessToken !== undefined)
            accessToken = fields.accessToken
        if (fields.cloudDeviceName !== undefined)
            cloudDeviceName = fields.cloudDeviceName
    }

    // ---- Requests ----

    Component { id: timeoutTimer; Timer { } }

    // One request with its own time-out; `done(status, text)` once, status
    // 0 for a failed connection or a time-out.
    function _send(method, url, contentType, body, done) {
        var generation = _generation
        var xhr = new XMLHttpRequest()
        var finished = false
        var timer = timeoutTimer.createObject(popup, { interval: requestTimeoutMs })
        var entry = { xhr: xhr, timer: timer }
        _pending.push(entry)
        function finish(status, text) {
            if (finished)
                return
            finished = true
            timer.stop()
            timer.destroy()
            var at = _pending.indexOf(entry)
            if (at >= 0)
                _pending.splice(at, 1)
            if (generation === _generation)
                done(status, text)
        }
        timer.triggered.connect(function () {
            xhr.abort()
            finish(0, "")
        })
        xhr.onreadystatechange = function () {
            if (xhr.readyState === XMLHttpRequest.DONE)
                finish(xhr.status, xhr.responseText)
        }
        xhr.open(method, url)
        if (contentType !== "")
            xhr.setRequestHeader("Content-Type", contentType)
        timer.start()
        xhr.send(body === "" ? undefined : body)
    }
    function _abortAll() {
        ++_generation
        var list = _pending
        _pending = []
        for (var i = 0; i < list.length; ++i) {
            list[i].timer.stop()
            list[i].timer.destroy()
            list[i].xhr.abort()
        }
        _mode = ""
    }
    function _formatHost(h) { return dataService.formatHostForUrl(h) }
    function _target() {
        if (isAccountDevice)
            return { host: "127.0.0.1", port: String(relayPort) }
        return { host: host, port: secure ? securePort : port }
    }

    // ---- Test Connection and Add ----

    function testConnection() {
        if (!canTest)
            return
        _run("test")
    }

    function add() {
        if (host === "") {
            noticeText = qsTr("Please enter the server IP address.")
            return
        }
        if (!useZidLogin && (user === "" || password === "")) {
            noticeText = qsTr("Please enter username and password.")
            return
        }
        if (useZidLogin || testState === "testSuccess") {
            _commitAdd()
            return
        }
        _run("add")
    }

    function _fail(message) {
        if (testMessage === "" || message !== "")
            testMessage = message
        testState = "testFailed"
        _mode = ""
    }

    function _run(mode) {
        _abortAll()
        _mode = mode
        testState = "testing"
        testMessage = ""
        services = []
        forceSecure = false
        if (isAccountDevice && relayPort <= 0) {
            _openTunnel(function (localPort) {
                if (localPort > 0) {
                    relayPort = localPort
                    _probe()
                    return
                }
                relayPort = 0
                relayCoolDown.interval = relayCoolDownMs
                relayCoolDown.restart()
                if (_mode === "add") {
                    _mode = ""
                    testState = "idle"
                    _commitAdd()
                } else {
                    _fail(qsTr("Failed to establish Tethra connection."))
                }
            })
            return
        }
        _probe()
    }

    // The relay manager's tunnel, off the GUI thread where the manager
    // offers it.
    property int _tunnelRequest: 0
    property var _tunnelDone: null
    function _openTunnel(done) {
        var remote = Number(secure ? securePort : port)
        if (typeof tethraP2PManager.createTethraP2PLocalPortAsync === "function") {
            _tunnelRequest = Math.floor(Math.random() * 2147483647)
            var generation = _generation
            _tunnelDone = function (p) { if (generation === _generation) done(p) }
            tethraP2PManager.createTethraP2PLocalPortAsync(_tunnelRequest, deviceID, accessToken, remote,
                                                           cloudDeviceName, false)
        } else {
            done(tethraP2PManager.createTethraP2PLocalPort(deviceID, accessToken, remote, cloudDeviceName, false))
        }
    }
    Connections {
        target: tethraP2PManager
        ignoreUnknownSignals: true
        function onTethraP2PLocalPortCreated(requestId, localPort) {
            if (requestId !== popup._tunnelRequest || !popup._tunnelDone)
                return
            var done = popup._tunnelDone
            popup._tunnelDone = null
            done(localPort)
        }
    }
    Timer { id: relayCoolDown; interval: popup.relayCoolDownMs }

    function _probe() {
        var t = _target()
        var left = 2
        var found = []
        var paths = [["/orventry?", false], ["/orvcenterentry?", true]]
        for (var i = 0; i < paths.length; ++i) {
            (function (path, center) {
                _send("GET", Rules.url(_formatHost, secure, t.host, t.port, path), "", "", function (status, text) {
                    if (status === 0) {
                        if (testMessage === "")
                            testMessage = qsTr("Unable to connect to the Host Server.")
                    } else if (status === 200) {
                        var r = Rules.readProbe(text, center)
                        if (r) {
                            if (!isAccountDevice)
                                securePort = r.securePort
                            if (r.forceSecure)
                                forceSecure = true
                            if (r.service) {
                                r.service.probe = center ? "center" : "entry"
                                found.push(r.service)
                            }
                        }
                    }
                    if (--left === 0) {
                        // The entry probe's service first, whichever answered first.
                        found.sort(function (a, b) { return a.probe === b.probe ? 0 : (a.probe === "entry" ? -1 : 1) })
                        services = found
                        _probesDone()
                    }
                })
            })(paths[i][0], paths[i][1])
        }
    }

    function _probesDone() {
        if (services.length === 0) {
            if (_mode === "add") {
                _mode = ""
                testState = "idle"
                _commitAdd()
                return
            }
            _fail(testMessage !== "" ? testMessage : qsTr("No ORV server found at this address."))
            return
        }
        testMessage = ""
        if (forceSecure && !secure) {
            secure = true
            if (_mode === "test") {
                _fail(qsTr("Secure connection is required."))
                return
            }
        } else if (_mode === "add" && !secure && !forceSecure) {
            if (services.length === 1)
                _takeService(services[0])
            _mode = ""
            testState = "idle"
            _commitAdd()
            return
        }
        if (services.length === 1) {
            _authenticate(0)
            return
        }
        if (isAccountDevice) {
            var m = Rules.matchingService(services, serverType)
            _authenticate(m >= 0 ? m : 0)
            return
        }
        _openChooser()
    }

    function _takeService(s) {
        osType = s.os
        serverType = s.displayName
        serverName = s.serverName
        fwWebUiPrefix = s.fwWebUiPrefix
        fwBuildDate = s.fwBuildDate
        fwVersion = s.fwVersion
        serverModel = s.serverModel
        if (serverType === Rules.centerType && !isAccountDevice) {
            secure = true
            secureLocked = true
        }
    }

    // ---- The service chooser ----

    property int chooserIndex: 0
    function _openChooser() {
        var at = 0
        for (var i = 0; i < services.length; ++i)
            if (services[i].displayName === chosenServiceName)
                at = i
        chooserIndex = at
        chooser.visible = true
        chooser.forceActiveFocus()
    }
    function chooseService(index) {
        if (!chooser.visible || index < 0 || index >= services.length)
            return
        chooser.visible = false
        chosenServiceName = services[index].displayName
        _authenticate(index)
    }
    function cancelChooser() {
        if (!chooser.visible)
            return
        chooser.visible = false
        _mode = ""
        testState = "idle"
        testMessage = ""
    }

    // ---- Sign-in per application ----

    function _authenticate(index) {
        if (index >= services.length) {
            _fail(qsTr("Unable to connect to the Host Server."))
            return
        }
        var s = services[index]
        _takeService(s)
        var t = _target()
        var request
        var kind
        if (s.displayName === Rules.centerType) {
            var c = dataService.centerOAuthClient()
            request = Rules.centerTokenRequest(user, password, c.clientId, c.clientSecret)
            kind = "token"
        } else if (s.os === "daros_klx") {
            request = Rules.darosTokenRequest(user, password)
            kind = "token"
        } else if (useZidLogin) {
            request = Rules.accountLoginRequest(accessToken, userID)
            kind = "account"
        } else {
            request = Rules.authLoginRequest(user, password)
            kind = "cgi"
        }
        _send("POST", Rules.url(_formatHost, secure, t.host, t.port, request.path), request.contentType, request.body,
              function (status, text) {
                  if (status === 0) {
                      _authenticate(index + 1)
                      return
                  }
                  var message = ""
                  if (kind === "token") {
                      var r = Rules.readTokenReply(text)
                      if (!r.ok)
                          message = r.message === "password" ? qsTr("The user name or password is incorrect.")
                                                             : qsTr("An unexpected error has occurred.")
                  } else if (status !== 200) {
                      message = qsTr("A remote server error has occurred.")
                  } else {
                      var a = Rules.readAuthLogin(text)
                      if (!a.ok)
                          message = kind === "account" ? _accountLoginMessage(a.accessTokenRet)
                                                       : qsTr("The user name or password is incorrect.")
                  }
                  if (message !== "") {
                      _fail(message)
                      return
                  }
                  testState = "testSuccess"
                  testMessage = qsTr("Connection successful!")
                  var mode = _mode
                  _mode = ""
                  if (mode === "add")
                      _commitAdd()
              })
    }

    function _accountLoginMessage(ret) {
        switch (Rules.accountLoginMessageKey(ret)) {
        case "notBound": return qsTr("This NAS is not bound to a ZOLT account. Configure ZOLT account login on the NAS first.")
        case "disabled": return qsTr("ZOLT account login is disabled on this NAS.")
        case "need2sv": return qsTr("ZOLT account login requires 2-step verification. Set it up in your account security settings.")
        case "noInternet": return qsTr("The NAS could not reach the ZOLT account service. Check its Internet connection.")
        case "expired": return qsTr("The ZOLT account sign-in has expired. Sign in again from the ZOLT account tab.")
        default: return qsTr("Failed to log in with ZOLT account.")
        }
    }

    // ---- Storing ----

    function _member() {
        return {
            memberGUID: "", ip: host, port: port, securePort: securePort, ssl: secure, user: user, pwd: password,
            serverName: serverName !== "" ? serverName : host,
            serverOSType: osType !== "" ? osType : Rules.defaultOsType,
            serverType: serverType !== "" ? serverType : Rules.defaultServerType,
            fwWebUiPrefix: fwWebUiPrefix, fwBuildDate: fwBuildDate, fwVersion: fwVersion, serverModel: serverModel,
            deviceID: isAccountDevice ? deviceID : "", cloudDeviceName: isAccountDevice ? cloudDeviceName : "",
            userID: isAccountDevice ? userID : "", userEmail: isAccountDevice ? userEmail : "",
            useZid: isAccountDevice && useZidLogin
        }
    }

    function _commitAdd() {
        var m = _member()
        if (toLocalServerList) {
            dataService.localMultiServerControl.addLocalMultiServer(
                        m.ip, Number(m.ssl ? m.securePort : m.port), m.ssl, m.user, m.pwd, m.fwWebUiPrefix,
                        m.fwBuildDate, m.fwVersion, m.serverModel, m.serverName, "", false)
            localServerAdded(m)
            close()
            return
        }
        if (targetProfileGUID !== "") {
            groupMembers = (groupMembers || []).concat([m])
            memberAppended(m)
            close()
            return
        }
        var profileGUID = globalData.createGUID()
        var memberGUID = globalData.createGUID()
        if (!globalData.updateLoginProfile(profileGUID, m.serverName, false, "")
                || !globalData.writeServerToLoginProfile(profileGUID, memberGUID, m.ip, m.port, m.securePort, m.ssl,
                                                         m.user, m.pwd, m.serverName, m.serverOSType, m.serverType,
                                                         m.fwWebUiPrefix, m.fwBuildDate, m.fwVersion, m.serverModel,
                                                         "", m.deviceID, m.cloudDeviceName, m.userID, m.userEmail)) {
            globalData.removeLoginProfileAndMembers(profileGUID)
            noticeText = qsTr("The server could not be stored.")
            return
        }
        if (isAccountDevice)
            globalData.setServerMemberUseZid(profileGUID, memberGUID, useZidLogin)
        if (autoLogin && autoLoginOffered) {
            setting.savePwd = true
            setting.autoLogin = true
            setting.autoLoginProfileGUID = profileGUID
        }
        close()
        profileCreated(profileGUID)
    }

    // ---- Screen ----

    MouseArea { anchors.fill: parent; hoverEnabled: true }
    Rectangle { anchors.fill: parent; color: "#99000000" }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 860)
        height: Math.min(parent.height - 40, 600)
        radius: 6
        color: "#2f3439"
        border.color: "#4a525b"

        Text {
            id: title
            x: 20; y: 16
            text: popup.targetProfileGUID === "" ? qsTr("Add Servers") : qsTr("Add Server to Group")
            color: "white"
            font.pixelSize: setting.fontOffset + 18
        }
        Button {
            objectName: "addServersClose"
            anchors.right: parent.right; anchors.rightMargin: 12; y: 10
            text: qsTr("Close")
            onClicked: popup.close()
        }

        Row {
            id: tabRow
            x: 20; y: 52
            spacing: 6
            Repeater {
                model: popup.tabKeys
                delegate: Button {
                    objectName: "addServersTab_" + modelData
                    checkable: true
                    checked: popup.currentTab === modelData
                    text: modelData === "history" ? qsTr("History")
                        : modelData === "searchLan" ? qsTr("Local Network")
                        : modelData === "zid" ? qsTr("ZOLT account") : qsTr("Manual Entry")
                    onClicked: popup.switchTab(modelData)
                }
            }
        }

        Item {
            id: listArea
            x: 20; y: 96
            width: panel.width * 0.5 - 30
            height: panel.height - 116
            TextField {
                id: searchField
                objectName: "addServersSearch"
                width: popup.currentTab === "searchLan" ? parent.width - lanRefresh.width - 8 : parent.width
                visible: popup.currentTab === "history" || popup.currentTab === "searchLan"
                placeholderText: qsTr("Search by server name or IP...")
            }
            Button {
                id: lanRefresh
                objectName: "lanRefreshButton"
                anchors.right: parent.right
                visible: popup.currentTab === "searchLan"
                text: qsTr("Refresh")
                enabled: !lanTab.restartCoolingDown
                onClicked: lanTab.restart()
            }
            // The scan's progress line, bar and its one button.
            Row {
                objectName: "lanScanChrome"
                y: 44
                width: parent.width
                height: lanScanButton.implicitHeight
                spacing: 8
                visible: popup.currentTab === "searchLan"
                Text {
                    objectName: "lanScanProgressText"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: lanTab.searching
                    color: "#c0c4c8"
                    text: qsTr("Scanning") + "... " + popup.lanScanPercent + "%"
                }
                ProgressBar {
                    objectName: "lanScanProgressBar"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 120
                    visible: lanTab.searching
                    from: 0
                    to: lanTab.searchMaxProgress
                    value: lanTab.searchProgress
                }
                Button {
                    id: lanScanButton
                    objectName: "lanScanButton"
                    text: popup.lanScanAction === "refresh" ? qsTr("Refresh")
                        : popup.lanScanAction === "pause" ? qsTr("Pause") : "\u25B6"
                    // The start action is a bare glyph; its name is the tooltip.
                    readonly property string tip: popup.lanScanAction === "start" ? qsTr("Search LAN NAS") : ""
                    Accessible.name: tip !== "" ? tip : text
                    ToolTip.text: tip
                    ToolTip.visible: tip !== "" && hovered
                    enabled: lanTab.searching || !lanTab.restartCoolingDown
                    onClicked: popup.pressLanScanButton()
                }
            }
            ConnectionHistoryTab {
                id: historyTab
                y: 44; width: parent.width; height: parent.height - 44
                visible: popup.currentTab === "history"
                searchText: searchField.text
                onItemClicked: function (record) { popup.pick(record, "history", -1) }
            }
            SearchLanTab {
                id: lanTab
                y: 88; width: parent.width; height: parent.height - 88
                visible: popup.currentTab === "searchLan"
                searchText: searchField.text
                onItemClicked: function (index, record) { popup.pick(record, "searchLan", index) }
            }
            ZidAccountTab {
                id: accountTab
                objectName: "addServersAccountTab"
                anchors.fill: parent
                visible: popup.currentTab === "zid"
                shown: popup.visible
                watchdogMs: popup.accountLoadWatchdogMs
                formRecord: ({ deviceID: popup.deviceID, serverType: popup.serverType })
                onItemClicked: function (index, record) { popup.pick(record, "zid", index) }
                onFormDeviceUpdated: function (fields) { popup._accountDeviceUpdated(fields) }
                onSelectionCleared: if (popup.selectedSource === "zid") popup._resetForm()
                onProfilesChanged: {
                    historyTab.reset()
                    popup.profilesChanged()
                }
            }
            Text {
                anchors.centerIn: parent
                visible: popup.currentTab === "manual"
                color: "#c0c4c8"
                text: qsTr("Enter the server's address on the right.")
            }
        }

        Column {
            id: form
            x: panel.width * 0.5; y: 96
            width: panel.width * 0.5 - 20
            spacing: 8
            TextField {
                id: nameField
                objectName: "serverNameField"
                width: parent.width
                placeholderText: qsTr("Server name")
                text: popup.serverName
                onTextEdited: popup.serverName = text
            }
            Row {
                spacing: 8
                TextField {
                    id: hostField
                    objectName: "hostField"
                    width: form.width - 150
                    readOnly: popup.hostReadOnly
                    placeholderText: qsTr("IP address / host name")
                    text: popup.hostReadOnly ? popup.cloudDeviceName : popup.host
                    onEditingFinished: if (!readOnly) popup.setHostText(text)
                    onTextEdited: if (!readOnly) popup.host = text
                }
                TextField {
                    objectName: "portField"
                    width: 70
                    readOnly: popup.hostReadOnly
                    validator: IntValidator { bottom: 1; top: 65535 }
                    text: popup.shownPort
                    onEditingFinished: popup.setPortText(text)
                }
                CheckBox {
                    objectName: "secureSwitch"
                    text: "HTTPS"
                    enabled: popup.secureSwitchEnabled
                    checked: popup.secure
                    onToggled: popup.secure = checked
                }
            }
            TextField {
                objectName: "userField"
                width: parent.width
                visible: !popup.useZidLogin
                placeholderText: qsTr("User name")
                text: popup.user
                onTextEdited: popup.user = text
            }
            TextField {
                objectName: "passwordField"
                width: parent.width
                visible: !popup.useZidLogin
                echoMode: TextInput.Password
                placeholderText: qsTr("Password")
                text: popup.password
                onTextEdited: popup.password = text
            }
            CheckBox {
                objectName: "zidLoginBox"
                visible: popup.isAccountDevice && popup.zidLoginEnabled
                text: qsTr("Log in with ZOLT account")
                checked: popup.useZidLogin
                onToggled: popup.useZidLogin = checked
            }
            CheckBox {
                objectName: "autoLoginBox"
                visible: popup.autoLoginOffered
                text: qsTr("Auto login")
                checked: popup.autoLogin
                onToggled: popup.autoLogin = checked
            }
            Text {
                objectName: "testMessage"
                width: parent.width
                wrapMode: Text.Wrap
                visible: text !== ""
                color: popup.testState === "testFailed" ? "#ff8a80" : "#a5d6a7"
                text: popup.testMessage + (popup.testState === "testSuccess" && popup.serverType !== ""
                                           ? " (" + popup.serverType + ")" : "")
            }
            Row {
                spacing: 8
                Button {
                    objectName: "testButton"
                    text: qsTr("Test Connection")
                    enabled: popup.canTest
                    onClicked: popup.testConnection()
                }
                Button {
                    objectName: "addButton"
                    text: qsTr("Add")
                    enabled: popup.testState !== "testing" && !popup.relayCoolingDown
                    onClicked: popup.add()
                }
            }
        }

        // "Which server do you want to login?"
        Rectangle {
            id: chooser
            objectName: "serviceChooser"
            visible: false
            anchors.centerIn: parent
            width: 360
            height: chooserColumn.implicitHeight + 32
            radius: 6
            color: "#3a4046"
            border.color: "#6a737d"
            focus: visible
            Keys.onPressed: function (event) {
                var n = popup.services.length
                if (n === 0)
                    return
                if (event.key === Qt.Key_Down || event.key === Qt.Key_Right || event.key === Qt.Key_Tab) {
                    popup.chooserIndex = (popup.chooserIndex + 1) % n
                    event.accepted = true
                } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Left || event.key === Qt.Key_Backtab) {
                    popup.chooserIndex = (popup.chooserIndex + n - 1) % n
                    event.accepted = true
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    popup.chooseService(popup.chooserIndex)
                    event.accepted = true
                } else if (event.key === Qt.Key_Escape) {
                    popup.cancelChooser()
                    event.accepted = true
                }
            }
            Column {
                id: chooserColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 8
                Text { text: qsTr("Notification"); color: "white"; font.pixelSize: setting.fontOffset + 16 }
                Text { text: qsTr("Which server do you want to login?"); color: "#e0e0e0" }
                Repeater {
                    model: popup.services
                    delegate: RadioButton {
                        objectName: "serviceChoice"
                        text: modelData.displayName
                        checked: index === popup.chooserIndex
                        onClicked: popup.chooserIndex = index
                    }
                }
                Row {
                    spacing: 8
                    Button { objectName: "chooserOk"; text: qsTr("OK"); onClicked: popup.chooseService(popup.chooserIndex) }
                    Button { objectName: "chooserCancel"; text: qsTr("Cancel"); onClicked: popup.cancelChooser() }
                }
            }
        }

        // "Notice"
        Rectangle {
            objectName: "addServersNotice"
            visible: popup.noticeText !== ""
            anchors.centerIn: parent
            width: 340
            height: noticeColumn.implicitHeight + 32
            radius: 6
            color: "#3a4046"
            border.color: "#6a737d"
            Column {
                id: noticeColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 8
                Text { text: qsTr("Notice"); color: "white"; font.pixelSize: setting.fontOffset + 16 }
                Text { objectName: "noticeText"; width: parent.width; wrapMode: Text.Wrap; color: "#e0e0e0"; text: popup.noticeText }
                Button { text: qsTr("OK"); onClicked: popup.noticeText = "" }
            }
        }
    }
}
