import QtQuick

// The daily firmware check of the Daros device the client runs on: asks the
// device which firmware it has and which is the newest, and reports a newer
// one at most once a calendar day, so that a check run again the same day
// (another login, the daily timer) does not bring the firmware dialog back.
QtObject {
    id: check
    objectName: "firmwareDailyCheck"
    // Today's date; tests hand in their own clock.
    property var clock: function() { return new Date() }
    // The day ("yyyy-MM-dd") a newer firmware was last reported.
    property string reportedDay: ""
    property bool isChecking: false
    property string currentVersion: ""
    property string latestVersion: ""
    property bool upgradable: false
    // A newer firmware than the installed one, the first time today.
    signal newerFirmware(string current, string newest)
    // Every answer: whether a newer firmware exists.
    signal checked(bool upgradable)

    function dayOf(date) { return Qt.formatDate(date, "yyyy-MM-dd") }
    // The device API base of the login server, as the firmware dialog has it.
    function baseUrl() {
        const tls = dataService.useSSL
        const host = dataService.formatHostForUrl(dataService.ip)
        const port = Number(dataService.port)
        if ((tls && port === 443) || (!tls && port === 80))
            return "http%1://%2/daros/".arg(tls ? "s" : "").arg(host)
        return "http%1://%2:%3/daros/".arg(tls ? "s" : "").arg(host).arg(port)
    }
    // Starts one check; false while one runs or without a session.
    function run() {
        if (isChecking || dataService.isLoggedIn !== true)
            return false
        const path = "system/firmware/check"
        const xhr = new XMLHttpRequest()
        xhr.open("GET", baseUrl() + path)
        xhr.setRequestHeader("Content-Type", "application/json")
        xhr.setRequestHeader("Authorization", "Bearer " + dataService.sid)
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            check.isChecking = false
            dataService.writeNetworkLog("", "[RECV] darosFwUpdate.cgi " + path + "\r" + xhr.responseText)
            let answer = null
            try { answer = JSON.parse(xhr.responseText) } catch (e) { answer = null }
            if (xhr.status !== 200 || !answer || answer.code !== 200 || !answer.firmware) {
                console.log("[FirmwareCheck] no answer from the device:", xhr.status)
                return
            }
            check.currentVersion = String(answer.firmware.version)
            check.latestVersion = String(answer.firmware.newest_version)
            check.upgradable = String(answer.firmware.status) === "upgradable"
            check.checked(check.upgradable)
            if (!check.upgradable)
                return
            const today = check.dayOf(check.clock())
            if (today === check.reportedDay)
                return
            check.reportedDay = today
            check.newerFirmware(check.currentVersion, check.latestVersion)
        }
        isChecking = true
        dataService.writeNetworkLog("", "[SEND] darosFwUpdate.cgi " + path + "\r")
        xhr.send()
        return true
    }
}
