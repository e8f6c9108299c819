import QtQuick
import QtTest
import "qrc:/addservers.js" as Rules

// The add-servers popup on the real managers against the simulator's
// "addservers" scenario: the host field, the probes and the sign-in of each
// application with the bodies the servers received, the service chooser,
// forced HTTPS, an unreachable server, a tunnel that cannot be opened, and
// what an add stores (a new profile with auto login, a group member), and
// the Local Network tab's scan chrome and search field.
TestCase {
    id: tc
    name: "AddServersPopup"
    when: windowShown

    readonly property string password: "pä+ss/1"
    // Base64 of the password's UTF-8 bytes, then percent-encoded.
    readonly property string passwordB64: "cMOkK3NzLzE="
    readonly property string passwordForm: "cMOkK3NzLzE%3D"

    Item { id: stage; width: 1000; height: 700 }
    Component { id: popupComponent; Loader { width: 1000; height: 700; source: "qrc:/AddServersPopup.qml" } }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        stage.parent = tc.parent
    }

    function make() {
        var p = createTemporaryObject(popupComponent, stage)
        verify(p, "the popup loads")
        return p.item
    }
    function openGroup() {
        var p = make()
        p.targetProfileGUID = globalData.createGUID()
        p.open()
        return p
    }
    function fill(p, server, secure) {
        p.switchTab("manual")
        p.setHostText("127.0.0.1")
        p.secure = !!secure
        p.setPortText(String(secure ? sim.httpsPort(server) : sim.httpPort(server)))
        p.user = "admin"
        p.password = tc.password
    }
    function settle(p) {
        tryVerify(function () { return p.testState !== "testing" }, 10000, "the test ends: " + p.testMessage)
    }
    function lastBody(path) {
        var list = sim.requests(path)
        verify(list.length > 0, "a request to " + path)
        return list[list.length - 1].body
    }

    function test_hostField_data() {
        return [
            { tag: "https, IPv6, 8443", text: "https://[::1]:8443", host: "::1", secure: true, port: "8080", securePort: "8443" },
            { tag: "https without port", text: "HTTPS://[::1]/orvpro", host: "::1", secure: true, port: "8080", securePort: "443" },
            { tag: "http without port", text: "http://nvr.example/x", host: "nvr.example", secure: false, port: "8080", securePort: "443" },
            { tag: "http with port", text: "http://10.0.0.5:81", host: "10.0.0.5", secure: false, port: "81", securePort: "443" },
            { tag: "bare brackets", text: "[fe80::1]", host: "fe80::1", secure: false, port: "8080", securePort: "443" },
            { tag: "plain host", text: "10.0.0.9", host: "10.0.0.9", secure: false, port: "8080", securePort: "443" },
        ]
    }
    function test_hostField(data) {
        var p = make()
        p.open()
        p.switchTab("manual")
        p.setHostText(data.text)
        compare(p.host, data.host)
        compare(p.secure, data.secure)
        compare(p.port, data.port)
        compare(p.securePort, data.securePort)
        compare(p.shownPort, data.secure ? data.securePort : data.port)
        // Put back into a URL through the data service's formatter.
        var url = Rules.url(function (h) { return dataService.formatHostForUrl(h) }, p.secure, p.host, p.shownPort, "/orventry?")
        compare(url, "http" + (data.secure ? "s" : "") + "://" + (data.host.indexOf(":") >= 0 ? "[" + data.host + "]" : data.host)
                + ":" + p.shownPort + "/orventry?")
        verify(!p.setPortText("0"))
        verify(!p.setPortText("65536"))
        verify(p.setPortText("65535"))
        compare(p.shownPort, "65535")
    }

    // A typed https URL with a bracketed IPv6 address reaches that server:
    // the host goes back into the URLs in brackets.
    function test_ipv6ServerOverHttps() {
        var p = openGroup()
        p.switchTab("manual")
        p.setHostText("https://[::1]:" + sim.httpsPort("v6nvr"))
        compare(p.host, "::1")
        p.user = "admin"
        p.password = tc.password
        p.testConnection()
        settle(p)
        compare(p.testState, "testSuccess", p.testMessage)
        compare(p.serverName, "Loopback Six")
        var appended = signalSpyOn(p, "memberAppended")
        p.add()
        compare(appended.count, 1)
        compare([appended.signalArguments[0][0].ip, appended.signalArguments[0][0].ssl,
                 appended.signalArguments[0][0].securePort], ["::1", true, String(sim.httpsPort("v6nvr"))])
    }

    function test_signInPerType_data() {
        return [
            { tag: "recording server", server: "nvr1", path: "/cgi-bin/authLogin.cgi", type: "ORV Pro", secure: false,
              body: "user=admin&serviceKey=1&pwd=" + passwordForm },
            { tag: "Daros", server: "daros", path: "/daros/oauth/v2/token", type: "ORV Surveillance", secure: false,
              body: JSON.stringify({ grant_type: "password", username: "admin", password: passwordB64 }) },
            { tag: "Center", server: "center", path: "/orvcenter/auth/token", type: "ORV Center", secure: true,
              body: "grant_type=password&username=admin&password=" + passwordForm + "&client_id=" + sim.clientId
                    + "&client_secret=" + sim.clientSecret },
        ]
    }
    function test_signInPerType(data) {
        var p = openGroup()
        fill(p, data.server, false)
        sim.forgetRequests()
        p.testConnection()
        settle(p)
        compare(p.testState, "testSuccess", p.testMessage)
        compare(p.testMessage, "Connection successful!")
        compare(p.serverType, data.type)
        compare(lastBody(data.path), data.body)
        // Both probes went out; the Center signs in over HTTPS, locked.
        compare(sim.requests("/orventry").length, 1)
        compare(sim.requests("/orvcenterentry").length, 1)
        compare(p.secure, data.secure)
        compare(p.secureLocked, data.secure)
        compare(p.securePort, String(sim.httpsPort(data.server)))
        // A wrong password.
        p.password = "wrong"
        p.testConnection()
        settle(p)
        compare(p.testState, "testFailed")
        compare(p.testMessage, "The user name or password is incorrect.")
    }

    function test_accountLogin_data() {
        return [
            { tag: "accepted", token: "tok-ok", ok: true, message: "Connection successful!" },
            { tag: "-12", token: "tok-12", message: "This NAS is not bound to a ZOLT account. Configure ZOLT account login on the NAS first." },
            { tag: "-14", token: "tok-14", message: "ZOLT account login is disabled on this NAS." },
            { tag: "-13", token: "tok-13", message: "ZOLT account login requires 2-step verification. Set it up in your account security settings." },
            { tag: "-4", token: "tok-4", message: "The NAS could not reach the ZOLT account service. Check its Internet connection." },
            { tag: "-3", token: "tok-3", message: "The ZOLT account sign-in has expired. Sign in again from the ZOLT account tab." },
            { tag: "other", token: "tok-99", message: "Failed to log in with ZOLT account." },
        ]
    }
    function test_accountLogin(data) {
        var p = openGroup()
        p.switchTab("zid")
        p.pick({ serverName: "Front Desk", ip: "192.0.2.10", port: "8080", securePort: "443", useSSL: false,
                 serverType: "ORV Pro", category: "ZIDDevice", deviceID: "dev-1", cloudDeviceName: "front-desk",
                 userID: "zid-user-1", userEmail: "a@example.com", accessToken: data.token, zidLoginEnabled: true },
               "zid", 0)
        verify(p.hostReadOnly)
        p.useZidLogin = true
        verify(p.canTest, "no user or password is needed for the account login")
        // The device's tunnel is open already: its local port is the server's.
        p.relayPort = sim.httpPort("nvr1")
        sim.forgetRequests()
        p.testConnection()
        settle(p)
        compare(p.testMessage, data.message)
        compare(p.testState, data.ok ? "testSuccess" : "testFailed")
        compare(lastBody("/cgi-bin/authLogin.cgi"),
                "serviceKey=1&force_to_check_2sv=1&remme=1&zid_access_token=" + data.token + "&zid_user_id=zid-user-1")
    }

    function test_chooserAndCancel() {
        var p = openGroup()
        fill(p, "both", false)
        sim.forgetRequests()
        p.testConnection()
        tryVerify(function () { return p.choosing }, 10000)
        compare(p.services.map(function (s) { return s.displayName }), ["ORV Pro", "ORV Center"])
        var chooser = findChild(p, "serviceChooser")
        compare(chooser.children[0].children[0].text, "Notification")
        // Cancelling leaves the form untested and sends no sign-in.
        p.cancelChooser()
        verify(!p.choosing)
        compare(p.testState, "idle")
        compare(sim.requests("/cgi-bin/authLogin.cgi").length, 0)
        // The keys move the choice; the one taken is preselected next time.
        p.testConnection()
        tryVerify(function () { return p.choosing }, 10000)
        compare(p.chooserIndex, 0)
        keyClick(Qt.Key_Down)
        compare(p.chooserIndex, 1)
        keyClick(Qt.Key_Tab)
        compare(p.chooserIndex, 0)
        p.chooseService(0)
        settle(p)
        compare(p.testState, "testSuccess", p.testMessage)
        compare(sim.requests("/cgi-bin/authLogin.cgi").length, 1)
        // The Center application of a server that has no Center token
        // service: a reply that is no JSON.
        p.testConnection()
        tryVerify(function () { return p.choosing }, 10000)
        compare(p.chooserIndex, 0)
        p.chooseService(1)
        settle(p)
        compare(p.testMessage, "An unexpected error has occurred.")
        verify(p.secure && p.secureLocked, "the Center application is reached over HTTPS only")
        p.secureLocked = false
        p.secure = false
        p.securePort = String(sim.httpsPort("both"))
        p.testConnection()
        tryVerify(function () { return p.choosing }, 10000)
        compare(p.chooserIndex, 1)
        p.cancelChooser()
        // A pending add is abandoned by the cancel (HTTPS, so the add asks).
        p.secure = true
        p.securePort = String(sim.httpsPort("both"))
        p.add()
        tryVerify(function () { return p.choosing }, 10000)
        p.cancelChooser()
        compare(p.testState, "idle")
        wait(200)
        compare(p.groupMembers.length, 0)
        verify(p.visible)
    }

    function test_forceSslInTestAndAdd() {
        var p = openGroup()
        fill(p, "sslnvr", false)
        p.testConnection()
        settle(p)
        compare(p.testState, "testFailed")
        compare(p.testMessage, "Secure connection is required.")
        verify(p.secure, "the flag is switched on for the next test")
        compare(p.securePort, String(sim.httpsPort("sslnvr")))
        p.testConnection()
        settle(p)
        compare(p.testState, "testSuccess", p.testMessage)
        // An add with the flag off turns it on and goes on to sign in.
        fill(p, "sslnvr", false)
        var appended = signalSpyOn(p, "memberAppended")
        p.add()
        tryCompare(appended, "count", 1, 10000)
        var m = appended.signalArguments[0][0]
        compare(m.ssl, true)
        compare(m.securePort, String(sim.httpsPort("sslnvr")))
        compare(m.serverType, "ORV Pro")
        compare(m.serverName, "Secure Yard")
        compare(m.memberGUID, "")
    }

    function test_unreachable() {
        var p = openGroup()
        p.switchTab("manual")
        var port = sim.closedPort()
        p.setHostText("http://127.0.0.1:" + port)
        p.user = "admin"
        p.password = "x"
        p.testConnection()
        settle(p)
        compare(p.testState, "testFailed")
        compare(p.testMessage, "Unable to connect to the Host Server.")
        var appended = signalSpyOn(p, "memberAppended")
        p.add()
        tryCompare(appended, "count", 1, 10000)
        var m = appended.signalArguments[0][0]
        compare([m.ip, m.port, m.serverType, m.serverOSType, m.serverName, m.memberGUID],
                ["127.0.0.1", String(port), "ORV Surveillance", "meros", "127.0.0.1", ""])
    }

    function test_validationNotices() {
        var p = openGroup()
        p.switchTab("manual")
        p.add()
        compare(p.noticeText, "Please enter the server IP address.")
        p.noticeText = ""
        p.setHostText("127.0.0.1")
        p.user = "admin"
        p.add()
        compare(p.noticeText, "Please enter username and password.")
        compare(p.testState, "idle")
    }

    function test_tunnelFailureAndCoolDown() {
        var p = openGroup()
        p.switchTab("zid")
        p.pick({ serverName: "Yard", ip: "192.0.2.20", port: "8080", securePort: "443", serverType: "ORV Pro",
                 category: "ZIDDevice", deviceID: "dev-unreachable", cloudDeviceName: "yard", userID: "zid-user-1",
                 accessToken: "tok-ok", user: "admin", pwd: "x" }, "zid", 0)
        verify(p.canTest)
        var started = Date.now()
        p.testConnection()
        settle(p)
        compare(p.testMessage, "Failed to establish Tethra connection.")
        compare(p.testState, "testFailed")
        compare(p.relayPort, 0)
        verify(p.relayCoolingDown)
        verify(!p.canTest)
        verify(!findChild(p, "testButton").enabled)
        verify(!findChild(p, "addButton").enabled)
        tryVerify(function () { return !p.relayCoolingDown }, 3000)
        verify(Date.now() - started >= 1400, "the cool-down lasted about 1.5 s: " + (Date.now() - started))
        verify(p.canTest)
        // An add goes on without a test and keeps the type known so far.
        var appended = signalSpyOn(p, "memberAppended")
        p.add()
        tryCompare(appended, "count", 1, 5000)
        compare(appended.signalArguments[0][0].serverType, "ORV Pro")
        compare(appended.signalArguments[0][0].deviceID, "dev-unreachable")
    }

    function test_newProfileWithAutoLogin() {
        var p = make()
        p.open()
        compare(p.currentTab, "searchLan")
        verify(p.tabKeys.indexOf("history") < 0)
        fill(p, "nvr1", false)
        verify(p.autoLoginOffered)
        p.autoLogin = true
        p.testConnection()
        settle(p)
        compare(p.testState, "testSuccess", p.testMessage)
        var created = signalSpyOn(p, "profileCreated")
        p.add()
        compare(created.count, 1)
        var guid = created.signalArguments[0][0]
        var profile = globalData.loadLoginProfileList("DESC").filter(function (x) { return x.profileGUID === guid })
        compare(profile.length, 1)
        compare(profile[0].profileName, "Front Desk")
        verify(!profile[0].isGroup)
        var members = globalData.loadLoginProfileMemberList(guid, "DESC")
        compare(members.length, 1)
        compare([members[0].ip, String(members[0].port), members[0].user, members[0].pwd, members[0].serverType,
                 members[0].serverOSType],
                ["127.0.0.1", String(sim.httpPort("nvr1")), "admin", tc.password, "ORV Pro", "linux"])
        verify(setting.savePwd)
        verify(setting.autoLogin)
        compare(setting.autoLoginProfileGUID, guid)
        verify(!p.visible)
        setting.autoLogin = false
        setting.autoLoginProfileGUID = ""
    }

    function test_groupMemberAppendedUnsaved() {
        var p = openGroup()
        compare(p.currentTab, "history")
        fill(p, "nvr1", false)
        verify(!p.autoLoginOffered, "auto login belongs to a new profile")
        p.testConnection()
        settle(p)
        p.add()
        compare(p.groupMembers.length, 1)
        compare(p.groupMembers[0].memberGUID, "")
        compare(p.groupMembers[0].serverName, "Front Desk")
        compare(globalData.loadLoginProfileMemberList(p.targetProfileGUID, "DESC").length, 0, "nothing stored yet")
    }

    function test_accountDeviceFromAnotherTabTakesTheAccountRow() {
        var p = openGroup()
        verify(p.tabKeys.indexOf("zid") > 0)
        p.accountTab.deviceModel.append({ serverName: "yard", ip: "192.0.2.20", port: "8080", securePort: "443",
                                          useSSL: false, forceSSL: false, serverType: "ORV Pro", userID: "zid-user-1",
                                          userEmail: "a@example.com", accessToken: "fresh-token", refreshToken: "r",
                                          deviceID: "dev-7", cloudDeviceName: "yard-cloud", deviceCategory: "myDevice",
                                          zidLoginEnabled: true })
        // The history's row of the device: old token, no capability.
        p.pick({ serverName: "yard", ip: "192.0.2.20", port: "8080", securePort: "443", serverType: "ORV Pro",
                 category: "ZIDDevice", deviceID: "dev-7", cloudDeviceName: "old", accessToken: "old-token",
                 zidLoginEnabled: false }, "history", -1)
        compare([p.accessToken, p.cloudDeviceName, p.zidLoginEnabled, p.relayPort], ["fresh-token", "yard-cloud", true, 0])
        // Switching tabs clears the selection and the auto-login choice;
        // "Manual Entry" the form too.
        p.autoLogin = true
        p.accountTab.selectedIndex = 0
        p.switchTab("searchLan")
        compare(p.selectedRow, -1)
        compare(p.accountTab.selectedIndex, -1)
        verify(!p.autoLogin)
        p.switchTab("manual")
        compare([p.host, p.deviceID, p.category], ["", "", "normal"])
    }

    function test_accountSignOutRemovesItsMembers() {
        var p = openGroup()
        var both = globalData.createGUID(), only = globalData.createGUID()
        verify(globalData.updateLoginProfile(both, "Mixed", true, ""))
        verify(globalData.writeServerToLoginProfile(both, globalData.createGUID(), "10.1.0.1", "8080", "443", false,
                                                    "", "", "cloud one", "linux", "ORV Pro", "", "", "", "", "",
                                                    "dev-a", "cloud one", "zid-out", "out@example.com"))
        verify(globalData.writeServerToLoginProfile(both, globalData.createGUID(), "10.1.0.2", "8080", "443", false,
                                                    "admin", "pw", "by hand", "linux", "ORV Pro", "", "", "", "", ""))
        verify(globalData.updateLoginProfile(only, "Cloud only", false, ""))
        verify(globalData.writeServerToLoginProfile(only, globalData.createGUID(), "10.1.0.3", "8080", "443", false,
                                                    "", "", "cloud two", "linux", "ORV Pro", "", "", "", "", "",
                                                    "dev-b", "cloud two", "zid-out", "out@example.com"))
        verify(sim.storeAccount("zid-out", "out@example.com"))
        p.historyTab.reset()
        var before = p.historyTab.recordCount
        p.accountTab.accountModel.append({ userEmail: "out@example.com", userID: "zid-out", isLoading: false })
        var changed = signalSpyOn(p, "profilesChanged")
        p.accountTab.signOut("out@example.com")
        compare(changed.count, 1)
        compare(globalData.loadLoginProfileMemberList(both, "DESC").map(function (m) { return m.serverName }), ["by hand"])
        compare(globalData.loadLoginProfileList("DESC").filter(function (x) { return x.profileGUID === only }).length, 0,
                "the emptied profile went")
        compare(globalData.getZIDAccessToken("zid-out"), "")
        compare(p.historyTab.recordCount, before - 2, "the history shows what is left")
        globalData.removeLoginProfileAndMembers(both)
    }

    function test_loginScreenOpensThePopupAndSignsInToTheNewProfile() {
        var loader = createTemporaryObject(loginComponent, stage)
        verify(loader.item, "the login screen loads")
        var dialog = loader.item
        dialog.openAddServers()
        var p = dialog.addServersPopup
        verify(p && p.visible)
        compare(p.targetProfileGUID, "")
        fill(p, "nvr1", false)
        p.testConnection()
        settle(p)
        compare(p.testState, "testSuccess", p.testMessage)
        p.add()
        verify(!p.visible)
        // The new profile's server is in the form and the sign-in runs.
        compare(findChild(dialog, "addressField").text, "127.0.0.1")
        compare(findChild(dialog, "portField").text, String(sim.httpPort("nvr1")))
        compare(findChild(dialog, "userField").text, "admin")
        compare(dataService.ip, "127.0.0.1")
        compare(Number(dataService.port), sim.httpPort("nvr1"))
        tryVerify(function () { return !dialog.pending }, 20000, "the sign-in ends")
        compare(dialog.errorText, "")
        dataService.logout()
    }
    // The mode's own member table: the add goes to the running mode through
    // the control and the member signs in.
    function test_localServerListAddSignsTheMemberIn() {
        var control = dataService.localMultiServerControl
        verify(control.enterLocalMultiServerMode(), "the mode is entered on the (empty) member table")
        tryVerify(function () { return control.isLocalMultiServer && dataService.isLoggedIn }, 10000)
        var notices = signalSpyOn(control, "localMultiServerNotify")
        var p = make()
        p.toLocalServerList = true
        p.open()
        verify(!p.autoLoginOffered)
        fill(p, "nvr1", false)
        var added = signalSpyOn(p, "localServerAdded")
        p.add()
        tryCompare(added, "count", 1, 10000)
        compare(added.signalArguments[0][0].serverName, "Front Desk", "the type and name the probe found")
        tryVerify(function () { return notices.count > 0 }, 20000, "the member's login result")
        compare(notices.signalArguments[0][0], "127.0.0.1")
        compare(notices.signalArguments[0][1] >>> 0, 0xD2900000)
        control.removeAllLocalMultiServerConfig()
        dataService.logout()
        tryVerify(function () { return !control.isLocalMultiServer }, 10000)
    }

    Component { id: loginComponent; Loader { width: 1000; height: 700; source: "qrc:/LoginDialog.qml" } }

    // Helpers as components, made per test.
    // The Local Network tab's chrome on the discovery double: the progress
    // line and bar while the scan runs, the scan button through running,
    // paused and done, and the Refresh button with its cool-down.
    function test_localNetworkScanChrome() {
        var p = make()
        var lan = findChild(p, "searchLanTab")
        lan.stepMs = 600000
        lan.coolDownMs = 400
        searchLanManager.reset()
        p.open()
        var chrome = findChild(p, "lanScanChrome"), line = findChild(p, "lanScanProgressText")
        var bar = findChild(p, "lanScanProgressBar"), button = findChild(p, "lanScanButton")
        var refresh = findChild(p, "lanRefreshButton")
        compare(searchLanManager.starts, 1)
        // Scanning: the line and the bar follow the count, the button pauses.
        lan.searchProgress = 42
        verify(chrome.visible && line.visible && bar.visible)
        compare(line.text, "Scanning... 42%")
        compare(bar.position, 0.42)
        compare(button.text, "Pause")
        compare(button.tip, "")
        verify(button.enabled)
        verify(refresh.visible && refresh.enabled, "a scan begun by opening arms no cool-down")
        // Paused: no line, no bar, the start action.
        var stops = searchLanManager.stops
        mouseClick(button)
        verify(!lan.searching)
        compare(searchLanManager.stops, stops + 1)
        compare(searchLanManager.starts, 1)
        verify(!line.visible && !bar.visible)
        compare(p.lanScanAction, "start")
        compare(button.text, "\u25B6")
        compare(button.tip, "Search LAN NAS")
        verify(button.enabled)
        // The start action scans at once and arms the cool-down, which holds
        // the Refresh button off but not Pause.
        mouseClick(button)
        compare(searchLanManager.starts, 2)
        verify(lan.searching)
        compare(lan.searchProgress, 0)
        compare(button.text, "Pause")
        verify(lan.restartCoolingDown)
        verify(!refresh.enabled)
        verify(button.enabled)
        mouseClick(refresh)
        compare(searchLanManager.starts, 2)
        tryVerify(function () { return refresh.enabled }, 3000)
        mouseClick(refresh)
        compare(searchLanManager.starts, 3)
        verify(!refresh.enabled)
        // Done: the count ran to 100; the button rescans.
        tryVerify(function () { return refresh.enabled }, 3000)
        lan.stepMs = 5
        tryVerify(function () { return !lan.searching }, 5000)
        compare(lan.searchProgress, 100)
        verify(!line.visible && !bar.visible)
        compare(button.text, "Refresh")
        verify(button.enabled)
        lan.coolDownMs = 600000
        mouseClick(button)
        compare(searchLanManager.starts, 4)
        compare(button.text, "Pause")
        // A scan that runs its course within the cool-down leaves both
        // buttons held off.
        tryVerify(function () { return !lan.searching }, 5000)
        compare(button.text, "Refresh")
        verify(!button.enabled)
        verify(!refresh.enabled)
        mouseClick(button)
        compare(searchLanManager.starts, 4)
        // Only on the Local Network tab.
        p.switchTab("manual")
        verify(!chrome.visible && !refresh.visible)
        p.switchTab("searchLan")
        verify(chrome.visible && refresh.visible)
        p.close()
        verify(!lan.searching && !lan.restartCoolingDown)
    }

    // The properties of the manager's SearchLanNasObject.
    Component { id: lanServerComponent; QtObject {
        property string hostName; property string lanIP; property string port: "8080"
        property string securePort: "443"; property string serverType: "ORV Pro"; property bool useSsl: false } }

    // The search field filters the Local Network rows by name or address.
    function test_localNetworkSearchField() {
        var p = make()
        var lan = findChild(p, "searchLanTab")
        lan.stepMs = 600000
        p.open()
        var field = findChild(p, "addServersSearch")
        verify(field.visible)
        var servers = [["Yard", "10.0.0.7"], ["front desk", "192.168.1.20"], ["Lobby", "192.168.10.3"]]
        for (var i = 0; i < servers.length; ++i)
            searchLanManager.nasObjectAdded(createTemporaryObject(lanServerComponent, tc,
                                                                  { hostName: servers[i][0], lanIP: servers[i][1] }))
        function names() {
            var out = []
            for (var j = 0; j < lan.rows.count; ++j)
                out.push(lan.rows.get(j).record.serverName)
            return out
        }
        compare(names(), ["front desk", "Lobby", "Yard"])
        mouseClick(field)
        keyClick(Qt.Key_1)
        keyClick(Qt.Key_0)
        compare(lan.searchText, "10")
        compare(names(), ["Lobby", "Yard"])
        field.text = "FRONT"
        compare(names(), ["front desk"])
        field.text = "nothing"
        compare(names(), [])
        lan.stop()
        compare(findChild(lan, "lanList").emptyTitle, "No servers match your search")
        field.text = ""
        compare(names(), ["front desk", "Lobby", "Yard"])
        p.switchTab("manual")
        verify(!field.visible)
        // A closed popup forgets the filter.
        field.text = "yard"
        p.close()
        compare(field.text, "")
    }

    // Tab switches never start a scan again: once per opening of the popup.
    function test_tabSwitchesStartOneScanPerOpening() {
        var p = make()
        var lan = findChild(p, "searchLanTab")
        lan.stepMs = 600000
        searchLanManager.reset()
        p.open()
        compare(searchLanManager.starts, 1)
        for (var i = 0; i < 3; ++i) {
            p.switchTab("manual")
            p.switchTab("searchLan")
        }
        compare(searchLanManager.starts, 1)
        p.close()
        p.open()
        compare(searchLanManager.starts, 2, "a new opening scans again")
        p.close()
    }

    Component { id: spyComponent; SignalSpy { } }
    function signalSpyOn(target, name) {
        return createTemporaryObject(spyComponent, tc, { target: target, signalName: name })
    }
}
