import QtQuick
import QtTest
import "qrc:/dialog"

// The connection-status box: which event shows which message with which
// count-down and button, what the end of the count-down does, and the queue.
TestCase {
    id: tc
    name: "SystemInfoDialog"
    when: windowShown
    width: 800
    height: 600

    Item { id: stage; width: tc.width; height: tc.height }
    Component { id: boxComponent; SystemInfoDialog { tickMs: 20 } }
    SignalSpy { id: loginSpy; signalName: "notifyLoginDialog" }

    function init() {
        globalData.reset(); setting.reset(); dataService.reset()
        stage.parent = tc.parent
    }

    function makeBox() {
        var b = createTemporaryObject(boxComponent, stage, { tickMs: 100000 })
        loginSpy.target = b
        loginSpy.clear()
        return b
    }

    readonly property string closed: "Your connection session has been closed."

    function test_messages_data() {
        return [
            { tag: "connect failed", call: "connectFailed", text: closed, count: "03:00", button: "Reconnect", mode: 0, logout: true },
            { tag: "session 0xD2300001", call: "sessionIdInvalid", code: 0xD2300001, text: closed, count: "03:00", button: "Reconnect", mode: 0, logout: true },
            { tag: "session code as signed int", call: "sessionIdInvalid", code: 0xD2300001 | 0, text: closed, count: "03:00", button: "Reconnect", mode: 0, logout: true },
            { tag: "auth wrong password", call: "authenticationResult", code: 0xD2300107, text: "The user name or password is incorrect.", count: "01:00", button: "OK", mode: 1, logout: false },
            { tag: "auth max connections", call: "authenticationResult", code: 0xD2300106, text: "The maximum number of connections has been reached.", count: "01:00", button: "OK", mode: 1, logout: false },
            { tag: "auth other code", call: "authenticationResult", code: 0x1234, text: closed, count: "03:00", button: "Reconnect", mode: 0, logout: true },
            { tag: "error 0x96000015", call: "errorNotify", code: 0x96000015, text: closed, count: "01:00", button: "OK", mode: 3, logout: false },
            { tag: "error 0x960000BC", call: "errorNotify", code: 0x960000BC, text: closed, count: "01:00", button: "OK", mode: 3, logout: false },
            { tag: "password expired", call: "errorNotify", code: 0x960000BF, text: "The user password has expired. To log in, go to ORV Center and change the password.", count: "01:00", button: "OK", mode: 1, logout: false },
            { tag: "busy", call: "errorNotify", code: 0x960000BD, text: "The system is busy, please try again later.", count: "01:00", button: "Reconnect", mode: 0, logout: true },
            { tag: "protocol", call: "errorNotify", code: 0xD20FF300, text: "The server protocol does not match the client protocol.", count: "01:00", button: "OK", mode: 1, logout: false },
            { tag: "unexpected", call: "errorNotify", code: 0x96000019, text: "An unexpected error has occurred.", count: "01:00", button: "Reconnect", mode: 0, logout: true },
            { tag: "privilege", call: "accessRightChanged", text: "The privilege setting has been changed.", count: "00:05", button: "OK", mode: 2, logout: false },
            { tag: "guard", call: "guardStatusChanged", text: "Unable to connect. ORV Guard is switching between modes. ORV Client will connect again when ORV Guard is ready.", count: "00:05", button: "OK", mode: 2, logout: false },
            { tag: "failover", call: "failoverGroupChanged", text: "ORV Center has updated the failover settings. Log in again.", count: "00:30", button: "Log out", mode: 1, logout: false }
        ]
    }
    function test_messages(d) {
        var b = makeBox()
        if (d.code !== undefined)
            b[d.call](d.code)
        else
            b[d.call]()
        verify(b.visible)
        compare(b.message, d.text)
        compare(b.countDownText, d.count)
        compare(b.countDownButtonText, d.button + " ( " + d.count + " )")
        compare(b.mode, d.mode)
        compare(findChild(b, "logoutButton").visible, d.logout)
        if (d.logout)
            compare(findChild(b, "logoutButton").text, "Log Out")
    }

    function test_eventsWithoutMessage_data() {
        return [
            { tag: "auth 0xD2300001", call: "authenticationResult", code: 0xD2300001, login: [] },
            { tag: "unknown error", call: "errorNotify", code: 0x12345678, login: [] },
            { tag: "session 0xD2300105", call: "sessionIdInvalid", code: 0xD2300105, login: [0xD2300105] },
            { tag: "session 0xD2300119", call: "sessionIdInvalid", code: 0xD2300119, login: [0xD2300119] },
            { tag: "two-step verification", call: "authenticationResult", code: 0xD2300114, login: [0] },
            { tag: "client out of date", call: "errorNotify", code: 0xD3000003, login: [0xD3000003] },
            { tag: "e-map data ready", call: "errorNotify", code: 0x96000508, login: [] },
            { tag: "redirect failed", call: "loginNoticeResult", code: 0xD2201004, login: [0xD2201004] }
        ]
    }
    function test_eventsWithoutMessage(d) {
        var b = makeBox()
        b[d.call](d.code)
        verify(!b.visible)
        compare(loginSpy.count, d.login.length)
        for (var i = 0; i < d.login.length; ++i)
            compare(loginSpy.signalArguments[i][0], d.login[i])
    }

    function test_invalidDataOnlyWhileNotReady() {
        var b = makeBox()
        dataService.viewDataReady = false
        b.errorNotify(0x96000708)
        compare(b.message, "View/E-Map data from ORV Pro server is invalid.")
    }

    function test_webLoginWithoutQuickData() {
        var b = makeBox()
        dataService.isWebLogin = true
        dataService.quickDataReady = false
        b.errorNotify(0xD2017100)
        verify(!b.visible)
        compare(loginSpy.signalArguments[0][0], 0xD2300107)
    }

    function test_redirectErrorSilencesConnectFailed() {
        var b = makeBox()
        b.loginNoticeResult(0xD2201004)
        b.connectFailed()
        verify(!b.visible)
        b.redirectError = false
        dataService.isGuardStatusTimerActive = true
        b.connectFailed()
        verify(!b.visible, "ignored while the guard-status timer runs")
    }

    function test_connectingAndConnected() {
        var b = makeBox()
        b.connecting()
        compare(b.message, "Connecting...")
        verify(!findChild(b, "countDownButton").visible)
        b.connected()
        verify(!b.visible)
    }

    function test_notShownWhenLoggedOutOrAlreadyShown() {
        var b = makeBox()
        dataService.isLoggedIn = false
        b.accessRightChanged()
        verify(!b.visible)
        dataService.isLoggedIn = true
        b.accessRightChanged()
        b.accessRightChanged()
        compare(b.queue.length, 0, "the same message is not queued again")
    }

    function test_queueShowsLatestFirst() {
        var b = makeBox()
        b.accessRightChanged()
        b.errorNotify(0x960000BD)
        b.errorNotify(0xD20FF300)
        compare(b.queue.length, 2)
        b.runMode()
        compare(b.message, "The server protocol does not match the client protocol.")
        b.runMode()
        verify(!b.visible, "mode 1 goes to the login screen")
        compare(loginSpy.signalArguments[0][0], 0)
        dataService.isLoggedIn = false
        compare(b.queue.length, 0, "logging out empties the queue")
    }

    function test_countDownEndRunsMode_data() {
        return [
            { tag: "mode 0 reconnects", call: "connectFailed", reconnects: 1, login: 0, sid: "sid123" },
            { tag: "mode 1 goes to login", call: "failoverGroupChanged", reconnects: 0, login: 1, sid: "sid123" },
            { tag: "mode 2 only hides", call: "accessRightChanged", reconnects: 0, login: 0, sid: "sid123" },
            { tag: "mode 3 with password", call: "errorNotify", code: 0x96000018, reconnects: 1, login: 0, sid: "" },
            { tag: "mode 3 without password", call: "errorNotify", code: 0x96000018, password: "", reconnects: 0, login: 1, sid: "sid123" }
        ]
    }
    function test_countDownEndRunsMode(d) {
        if (d.password !== undefined)
            dataService.password = d.password
        var b = createTemporaryObject(boxComponent, stage, { tickMs: 5 })
        loginSpy.target = b; loginSpy.clear()
        if (d.code !== undefined) b[d.call](d.code); else b[d.call]()
        verify(b.visible)
        tryCompare(b, "visible", false, 5000)
        compare(dataService.reconnects, d.reconnects)
        compare(loginSpy.count, d.login)
        compare(dataService.sid, d.sid)
    }

    function test_countDownTicksAndButton() {
        var b = createTemporaryObject(boxComponent, stage, { tickMs: 50 })
        // Every text the count-down shows, so that a loaded machine, on which
        // several ticks may pass between two looks, still sees each one; after
        // the first tick the next is put out of reach, so that the box is
        // still counting when its button is clicked.
        var shown = []
        b.countDownTextChanged.connect(function() {
            shown.push(b.countDownText)
            if (b.countDownText === "00:04")
                b.tickMs = 60000
        })
        b.accessRightChanged()
        compare(b.countDownText, "00:05")
        tryVerify(function() { return shown.indexOf("00:04") >= 0 }, 3000)
        compare(shown.slice(0, shown.indexOf("00:04") + 1).filter(function(t) { return t !== "00:05" }), ["00:04"],
                "the count-down goes down a second at a time")
        verify(b.visible)
        mouseClick(findChild(b, "countDownButton"))
        verify(!b.visible)
    }

    function test_logoutButton() {
        var b = makeBox()
        b.connectFailed()
        mouseClick(findChild(b, "logoutButton"), 10, 10, Qt.LeftButton, Qt.NoModifier, 300)
        verify(!b.visible)
        compare(loginSpy.signalArguments[0][0], 0)
        compare(dataService.reconnects, 0)
    }

    function test_advancedVerification_data() {
        return [
            { tag: "administrator on a direct login: second error shows", admin: true, web: false, shownAfter: 2 },
            { tag: "administrator on a web login", admin: true, web: true, shownAfter: 1 },
            { tag: "ordinary user", admin: false, web: false, shownAfter: 1 }
        ]
    }
    function test_advancedVerification(d) {
        dataService.accessright = { isAdminGroup: d.admin, isAdminRole: false }
        dataService.isWebLogin = d.web
        dataService.url = "http://127.0.0.1:9"
        var b = makeBox()
        b.errorNotify(0x960000BE)
        compare(b.visible, d.shownAfter === 1)
        if (!b.visible) {
            b.errorNotify(0x960000BE)
            verify(b.visible)
        }
        compare(b.message, "Your account requires advanced verification. Log into ORV Pro and open this application from the menu.")
        dataService.isLoggedIn = false
        verify(!b.advancedVerificationSent, "cleared at logout")
    }

    function test_relaySignals() {
        var b = makeBox()
        dataService.relayDisconnectTimer90sLeft()
        compare(b.countDownText, "01:30")
        compare(b.buttonText, "Log out")
        verify(b.message.indexOf("for ORV Client.") > 0)
        dataService.relayDisconnectTimerTimeout()
        compare(loginSpy.signalArguments[0][0], 0xD2800000)
    }

    function test_positionResetIntoParent() {
        var b = makeBox()
        b.x = 900
        b.y = 700
        b.accessRightChanged()
        compare(b.x, Math.max(10, 800 - b.width - 10))
        compare(b.y, Math.min(50, 600 - b.height - 10))
        var popups = 0
        b.closeAllPopup.connect(function () { popups++ })
        b.hideBox()
        b.failoverGroupChanged()
        compare(popups, 1, "other popups are closed")
    }
}
