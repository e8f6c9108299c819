import QtQuick
import "../component"

// Connection-status box of the main frame. Server and client result codes
// become messages with a count-down button; when the count-down ends or the
// button is pressed, the message's mode decides what happens: reconnect (0),
// back to the login screen (1), just hide (2), or reconnect with a fresh
// session when a password is stored (3). Messages arriving while one is shown
// wait in a queue, the latest first.
Item {
    id: box
    visible: false
    z: 7000
    width: 420
    height: column.implicitHeight + 32

    property string message: ""
    property string countDownText: ""
    property int secondsLeft: 0
    property int mode: 0
    property string buttonText: ""
    property bool showLogout: false
    property bool hasCountDown: false
    property var queue: []
    property bool redirectError: false
    property bool advancedVerificationSent: false
    property int tickMs: 1000

    readonly property string closedSession: qsTr("Your connection session has been closed.")
    readonly property string wrongCredentials: qsTr("The user name or password is incorrect.")
    readonly property string maxConnections: qsTr("The maximum number of connections has been reached.")
    readonly property string countDownButtonText: buttonText + " ( " + countDownText + " )"

    signal notifyLoginDialog(var code)
    signal closeAllPopup()

    function two(n) { return (n < 10 ? "0" : "") + n }
    function formatTime(s) { return two(Math.floor(s / 60)) + ":" + two(s % 60) }
    function serverAddress() { return dataService.url !== undefined ? String(dataService.url) : "" }
    function logLostConnection() { globalData.clientLog("[Connection] Lost connection to " + serverAddress()) }

    function entry(text, seconds, button, mode, logout) {
        return { text: text, countDownText: seconds > 0 ? formatTime(seconds) : "", seconds: seconds,
                 buttonText: button, mode: mode, showLogout: logout }
    }

    function showMessage(e) {
        if (!dataService.isLoggedIn)
            return
        if (box.visible && box.message === e.text.replace("%1", globalData.clientName))
            return
        if (box.visible) {
            box.queue.push(e)
            return
        }
        box.closeAllPopup()
        box.message = e.text.replace("%1", globalData.clientName)
        box.countDownText = e.countDownText
        box.secondsLeft = e.seconds
        box.buttonText = e.buttonText
        box.mode = e.mode
        box.showLogout = e.showLogout
        box.hasCountDown = e.seconds > 0
        box.visible = true
        keepInParent()
        if (box.hasCountDown)
            ticker.restart()
        else
            ticker.stop()
    }

    function showNext() {
        if (box.queue.length === 0)
            return
        var e = box.queue.pop()
        showMessage(e)
    }

    function hideBox() {
        ticker.stop()
        box.visible = false
    }

    // A box dragged or left outside its parent comes back into view.
    function keepInParent() {
        var p = box.parent
        if (!p)
            return
        if (box.x < 0 || box.y < 0 || box.x + box.width > p.width || box.y + box.height > p.height) {
            box.x = Math.max(10, p.width - box.width - 10)
            box.y = Math.min(50, p.height - box.height - 10)
        }
    }

    function runMode() {
        ticker.stop()
        switch (box.mode) {
        case 0:
            dataService.reconnect()
            hideBox()
            showNext()
            break
        case 2:
            hideBox()
            showNext()
            break
        case 3:
            if (!dataService.password) {
                hideBox()
                box.notifyLoginDialog(0)
            } else {
                dataService.sid = ""
                dataService.reconnect()
                hideBox()
                showNext()
            }
            break
        default:
            hideBox()
            box.notifyLoginDialog(0)
            break
        }
    }

    function logOut() {
        hideBox()
        box.notifyLoginDialog(0)
    }

    // Events ---------------------------------------------------------------

    function connecting() { showMessage(entry(qsTr("Connecting..."), 0, "", 0, false)) }

    function connectFailed() {
        if (dataService.isGuardStatusTimerActive || box.redirectError)
            return
        logLostConnection()
        showMessage(entry(closedSession, 180, qsTr("Reconnect"), 0, true))
    }

    function connected() {
        if (box.visible && typeof dataService.updateUnfinishTask === "function")
            dataService.updateUnfinishTask()
        hideBox()
    }

    function sessionIdInvalid(code) {
        code = code >>> 0
        if (code === 0xD2300001) {
            showMessage(entry(closedSession, 180, qsTr("Reconnect"), 0, true))
        } else if (code === 0xD2300105 || code === 0xD2300119) {
            hideBox()
            box.notifyLoginDialog(code)
        }
    }

    function loginNoticeResult(code) {
        code = code >>> 0
        if (code === 0xD2201004) {
            box.redirectError = true
            hideBox()
            box.notifyLoginDialog(0xD2201004)
            logLostConnection()
        }
    }

    function authenticationResult(code) {
        code = code >>> 0
        switch (code) {
        case 0: hideBox(); break
        case 0xD2300107: showMessage(entry(wrongCredentials, 60, qsTr("OK"), 1, false)); break
        case 0xD2300106: showMessage(entry(maxConnections, 60, qsTr("OK"), 1, false)); break
        case 0xD2300001: break
        case 0xD2300114: hideBox(); box.notifyLoginDialog(0); break
        // Neither verified nor pinned: the login dialog offers the trust dialog.
        case 0xD2300002: hideBox(); box.notifyLoginDialog(0xD2300002); break
        default: showMessage(entry(closedSession, 180, qsTr("Reconnect"), 0, true)); break
        }
    }

    function isAdministrator() {
        var r = dataService.accessright
        return r ? (r.isAdminGroup === true || r.isAdminRole === true) : false
    }

    // Asks the server to check the session; the answer is not awaited.
    function sendSessionCheck() {
        var xhr = new XMLHttpRequest()
        xhr.open("GET", "%1/apis/user.cgi?sid=%2&act=check_sid".arg(serverAddress()).arg(encodeURIComponent(String(dataService.sid))))
        xhr.send()
    }

    function errorNotify(code) {
        code = code >>> 0
        switch (code) {
        case 0x96000015:
        case 0x96000018:
        case 0x960000BC:
            showMessage(entry(closedSession, 60, qsTr("OK"), 3, false)); break
        case 0x960000BF:
            showMessage(entry(qsTr("The user password has expired. To log in, go to ORV Center and change the password."), 60, qsTr("OK"), 1, false)); break
        case 0x960000BA:
            showMessage(entry(maxConnections, 60, qsTr("OK"), 1, false)); break
        case 0x960000BD:
            showMessage(entry(qsTr("The system is busy, please try again later."), 60, qsTr("Reconnect"), 0, true)); break
        case 0x960000BE: {
            var direct = !dataService.isWebLogin && !dataService.isFederate
            var daros = typeof dataService.getNasOSType === "function" && dataService.getNasOSType() === "Daros"
            if (isAdministrator() && direct && !daros && !box.advancedVerificationSent) {
                box.advancedVerificationSent = true
                sendSessionCheck()
                break
            }
            var text = qsTr("Your account requires advanced verification. Log into %1 and open this application from the menu.")
            showMessage(entry(text.replace("%1", dataService.appName), 60, qsTr("OK"), 0, true))
            break
        }
        case 0xD20FF300:
            showMessage(entry(qsTr("The server protocol does not match the client protocol."), 60, qsTr("OK"), 1, false)); break
        case 0xD2017100:
        case 0x96000019:
            if (dataService.isWebLogin && !dataService.quickDataReady) {
                hideBox()
                box.notifyLoginDialog(0xD2300107)
            } else {
                showMessage(entry(qsTr("An unexpected error has occurred."), 60, qsTr("Reconnect"), 0, true))
            }
            break
        case 0xD2300107:
            showMessage(entry(wrongCredentials, 60, qsTr("OK"), 1, false)); break
        case 0x96000508:
            if (!dataService.emapDataReady)
                showMessage(entry(qsTr("View/E-Map data from ORV Pro server is invalid."), 60, qsTr("Reconnect"), 0, true))
            break
        case 0x96000708:
            if (!dataService.viewDataReady)
                showMessage(entry(qsTr("View/E-Map data from ORV Pro server is invalid."), 60, qsTr("Reconnect"), 0, true))
            break
        case 0xD3000003:
            hideBox()
            box.notifyLoginDialog(0xD3000003)
            break
        default:
            break
        }
    }

    function accessRightChanged() { showMessage(entry(qsTr("The privilege setting has been changed."), 5, qsTr("OK"), 2, false)) }
    function guardStatusChanged() {
        showMessage(entry(qsTr("Unable to connect. ORV Guard is switching between modes. %1 will connect again when ORV Guard is ready."), 5, qsTr("OK"), 2, false))
    }
    function failoverGroupChanged() { showMessage(entry(qsTr("ORV Center has updated the failover settings. Log in again."), 30, qsTr("Log out"), 1, false)) }

    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onRelayDisconnectTimer90sLeft() {
            box.showMessage(box.entry(qsTr("You currently use myZOLTcloud Dazu for %1. Its relay connection is designed for short-term and low-traffic transmission. Every session lasts for 30 minutes. To re-establish connections, log in again."), 90, qsTr("Log out"), 1, false))
        }
        function onRelayDisconnectTimerTimeout() { box.notifyLoginDialog(0xD2800000) }
        function onIsLoggedInChanged() {
            if (!dataService.isLoggedIn) {
                box.queue = []
                box.advancedVerificationSent = false
            }
        }
    }

    Timer {
        id: ticker
        interval: box.tickMs
        repeat: true
        onTriggered: {
            box.secondsLeft = Math.max(0, box.secondsLeft - 1)
            box.countDownText = box.formatTime(box.secondsLeft)
            if (box.secondsLeft === 0)
                box.runMode()
        }
    }

    Rectangle { anchors.fill: parent; color: "#e6262a2f"; border.color: "#4a525b"; radius: 6 }
    // The whole body drags the box.
    MouseArea {
        anchors.fill: parent
        drag.target: box
    }
    Column {
        id: column
        x: 16; y: 16
        width: box.width - 32
        spacing: 12
        ZoltText {
            objectName: "statusMessage"
            width: parent.width
            text: box.message
            wrapMode: Text.Wrap
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            PanelTextButton {
                objectName: "logoutButton"
                visible: box.showLogout
                text: qsTr("Log Out")
                onClicked: box.logOut()
            }
            PanelTextButton {
                objectName: "countDownButton"
                visible: box.hasCountDown
                primary: true
                text: box.countDownButtonText
                onClicked: box.runMode()
            }
        }
    }
}
