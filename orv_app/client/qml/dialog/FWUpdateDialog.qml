import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import com.zolt.fileuploader 1.0
import "../component"

// Firmware update of a Daros network device: online (download from the maker's
// file server) or manual (a .deb file uploaded from the client). The dialog
// holds the device protocol itself; every request and answer goes to the
// network log. Device texts are shown as plain text.
BaseDialog {
    id: dlg
    objectName: "fwUpdateDialog"
    property string updateMode: ""
    property string updateState: ""
    property string latestVersion: ""
    property string currentVersion: ""
    property string pathToFile: ""
    property bool hasError: false
    property bool isChecking: false
    property var errorCode: 0
    property string errorMessage: ""
    property int progressValue: 0
    property bool webAutoRestart: false
    property bool usbAutoRestart: false
    property int pollInterval: 3000
    property int installDelay: 1500
    // Estimated progress while installing: the device reports coarse steps.
    property int estimateBase: 3000
    property int updateStage: 0
    readonly property string url: {
        const tls = dataService.useSSL
        const host = dataService.formatHostForUrl(dataService.ip)
        const port = Number(dataService.port)
        if ((tls && port === 443) || (!tls && port === 80))
            return "http%1://%2/daros/".arg(tls ? "s" : "").arg(host)
        return "http%1://%2:%3/daros/".arg(tls ? "s" : "").arg(host).arg(port)
    }
    readonly property string token: dataService.sid
    readonly property bool restarting: (updateState === "updated" || updateState === "rebooting")
                                       && (webAutoRestart || usbAutoRestart || updateState === "rebooting")

    title: qsTr("Firmware update")
    isModalDialog: false
    resizableHeight: false
    width: Math.max(480, restartBoxWidth + 30)
    height: dragStripHeight + 200
    readonly property int restartBoxWidth: 420

    // ---- Device protocol ----
    function request(method, path, parseError, done) {
        const xhr = new XMLHttpRequest()
        xhr.open(method, dlg.url + path)
        xhr.setRequestHeader("Content-Type", "application/json")
        xhr.setRequestHeader("Authorization", "Bearer " + dlg.token)
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            dataService.writeNetworkLog("", "[RECV] darosFwUpdate.cgi " + path + "\r" + xhr.responseText)
            if (xhr.status === 0)
                return fail(0, qsTr("Session timed out."))
            let answer = null
            try { answer = JSON.parse(xhr.responseText) } catch (e) { answer = null }
            if (xhr.status !== 200)
                return fail(answer && answer.error !== undefined ? answer.error : xhr.status,
                            answer && answer.error_description ? String(answer.error_description) : "")
            if (answer === null || typeof answer !== "object")
                return fail(200, parseError)
            done(answer)
        }
        dataService.writeNetworkLog("", "[SEND] darosFwUpdate.cgi " + path + "\r")
        xhr.send()
    }
    function fail(code, message) {
        errorCode = code
        errorMessage = message
        hasError = true
    }
    onHasErrorChanged: if (hasError) updateState = "error"

    // ---- Manual update: the package uploaded from a file ----
    ZoltFileUploader {
        id: uploader
        property bool answered: false
        onUploadProgressChanged: if (dlg.updateState === "uploading") dlg.progressValue = uploadProgress
        onAsyncCmdFinish: function(result) {
            answered = true
            switch (result) {
            case ZoltFileUploader.QUERY_SUCCESS:
                pollTimer.restart()
                break
            case ZoltFileUploader.QUERY_FAILE_GENERAL:
                dlg.fail(-1, qsTr("General error (Error code: %1)")); break
            case ZoltFileUploader.QUERY_FAILE_LOCK:
                dlg.fail(-2, qsTr("Lock error (Error code: %1)")); break
            case ZoltFileUploader.QUERY_FAILE_FORMAT:
                dlg.fail(-3, qsTr("The file format is invalid. (Error code: %1)")); break
            case ZoltFileUploader.QUERY_FAILE_DOWNGRADE:
                dlg.fail(-4, qsTr("Firmware downgrade is not supported. (Error code: %1)")); break
            default:
                // A result the device names but this client does not know
                // must not leave the dialog uploading for ever.
                dlg.fail(result, ""); break
            }
        }
        onAsyncCmdTerminated: function(statusCode) {
            answered = true
            dlg.fail(statusCode, qsTr("Network error"))
        }
    }
    readonly property bool canUpload: /\.deb$/.test(pathToFile)
    function startUpload() {
        if (!canUpload || updateState !== "")
            return
        updateState = "uploading"
        uploader.answered = false
        uploader.uploadProgress = 0
        const result = uploader.uploadFirmwareDaros(url, pathToFile, usbAutoRestart)
        // An unreadable file or a time-out answers nothing: an error, not an
        // upload that never ends.
        if (!uploader.answered && result !== ZoltFileUploader.QUERY_SUCCESS && updateState === "uploading")
            fail(result, "")
    }
    readonly property string startFolder: dataService.isLocalHost && globalData.isDaros ? "file:///media/usb"
                                                                                        : "file:///share"
    function openFileChooser() {
        fileChooser.currentFolder = startFolder
        fileChooser.open()
    }
    // The chosen path: the folder URL without its "file://" scheme, "/" and the name.
    function fileChosen(fileUrl) {
        const text = String(fileUrl)
        const cut = Qt.platform.os === "windows" ? 8 : 7
        const slash = text.lastIndexOf("/")
        pathToFile = decodeURIComponent(text.substring(cut, slash)) + "/" + decodeURIComponent(text.substring(slash + 1))
    }
    FileDialog {
        id: fileChooser
        objectName: "firmwareFileChooser"
        title: qsTr("Select Firmware Update File")
        fileMode: FileDialog.OpenFile
        nameFilters: ["*.deb"]
        onAccepted: dlg.fileChosen(selectedFile)
    }

    function checkVersion() {
        isChecking = true
        request("GET", "system/firmware/check", "parse firmwareCheck result error", function(a) {
            isChecking = false
            if (a.code === 200 && a.firmware) {
                latestVersion = String(a.firmware.newest_version)
                currentVersion = String(a.firmware.version)
                updateState = String(a.firmware.status)
                if (topLevelWindow && topLevelWindow.hasNewVersion !== undefined)
                    topLevelWindow.hasNewVersion = updateState === "upgradable"
                return
            }
            const unreachable = a.code === 500 || a.repo_connected === 0
            fail(a.code, unreachable ? qsTr("Unable to connect to the ZOLT file server. Ensure your network connection is stable or check for updates later. (Error code: %1)")
                                     : String(a.repo_connected))
        })
    }
    function startDownload() {
        request("POST", "system/download/firmware", "parse download result error", function(a) {
            if (a.code === 200 && a.download_result === 0)
                updateState = "predownload"
            else
                fail(a.code, String(a.download_result))
        })
    }
    function startInstall(autoReboot) {
        request("POST", "system/firmware/update?auto_reboot=" + (autoReboot ? 1 : 0), "parse update result error",
                function(a) {
            if (!(a.code === 200 && a.update_result === 0))
                fail(a.code, String(a.update_result))
        })
    }
    function reboot() {
        request("POST", "system/power/reboot", "parse check reboot result error", function(a) {
            if (a.code === 200)
                updateState = "rebooting"
            else
                fail(a.code, qsTr("System reboot error."))
        })
    }
    readonly property var resultTexts: ({
        1: qsTr("Error. (Error code: %1)"), 2: qsTr("Locked. (Error code: %1)"),
        3: qsTr("The file format is invalid. (Error code: %1)"), 4: qsTr("ERROR_VERSION. (Error code: %1)"),
        5: qsTr("ERROR_DEV. (Error code: %1)"), 6: qsTr("ERROR_ENV. (Error code: %1)"),
        7: qsTr("ERROR_TAR. (Error code: %1)"), 8: qsTr("ERROR_EMMC. (Error code: %1)"),
        9: qsTr("Unable to connect to the ZOLT file server. Ensure your network connection is stable or check for updates later. (Error code: %1)"),
        10: qsTr("Insufficient storage space. (Error code: %1)"),
        11: qsTr("The firmware file download is incomplete. Perform the online update and download the file again. (Error code: %1)"),
        12: qsTr("The firmware file copy is incomplete. Perform the manual update and select the file again. (Error code: %1)")
    })
    function pollStatus() {
        request("GET", "system/firmware/status", "parse check status result error", function(a) {
            if (a.code !== 200 || !a.firmware)
                return fail(a.code, qsTr("An unexpected error has occured."))
            const f = a.firmware
            if (f.update_state !== undefined)
                updateState = String(f.update_state)
            if (updateState === "downloading" && f.download_progress !== undefined)
                progressValue = Number(f.download_progress)
            if (updateState === "updating") {
                if (f.update_estimated_time !== undefined)
                    estimateBase = Number(f.update_estimated_time) * 1000
                if (f.update_stage !== undefined)
                    updateStage = Number(f.update_stage)
                const p = Number(f.update_progress)
                if (p > progressValue && p !== 101)
                    progressValue = p
            }
            const r = Number(f.update_result)
            if (f.update_result !== undefined && r !== 0 && r !== -1)
                fail(r, resultTexts[r] || "")
        })
    }
    readonly property string errorText: {
        if (errorMessage === "")
            return qsTr("Try again later.")
        return errorMessage.indexOf("%1") >= 0 ? errorMessage.arg(errorCode) : errorMessage + " (" + errorCode + ")"
    }

    Timer { id: pollTimer; interval: dlg.pollInterval; repeat: true; triggeredOnStart: true
            onTriggered: dlg.pollStatus() }
    Timer { id: installTimer; interval: dlg.installDelay
            onTriggered: dlg.startInstall(dlg.updateMode === "usb" ? dlg.usbAutoRestart : dlg.webAutoRestart) }
    Timer {
        id: estimateTimer
        readonly property var limits: ({ 1: 20, 2: 30, 3: 40, 4: 70, 5: 99 })
        readonly property var divisors: ({ 1: 20, 2: 10, 3: 10, 4: 30, 5: 30 })
        interval: Math.max(1, dlg.estimateBase / (divisors[dlg.updateStage] || 1))
        repeat: true
        running: dlg.updateMode !== "" && dlg.updateState === "updating" && limits[dlg.updateStage] !== undefined
        onTriggered: if (dlg.progressValue <= (limits[dlg.updateStage] || 0)) dlg.progressValue += 1
    }

    onUpdateModeChanged: if (updateMode === "web") checkVersion()
    onUpdateStateChanged: {
        switch (updateState) {
        case "predownload": case "downloading": case "updating":
            progressValue = 0
            pollTimer.restart()
            break
        case "uploading":
            progressValue = 0
            break
        case "downloaded":
            progressValue = 100
            installTimer.restart()
            break
        case "updated": case "rebooting": case "error":
            pollTimer.stop()
            estimateTimer.stop()
            if (!visible)
                showAtCenter()
            break
        }
    }
    onVisibleChanged: {
        if (visible)
            return
        const s = updateState
        if (s === "updated" || s === "error" || s === "installed" || s === "upgradable" || (updateMode === "usb" && s === ""))
            clear()
    }
    function clear() {
        pollTimer.stop()
        progressValue = 0
        updateState = ""; updateMode = ""; pathToFile = ""
        webAutoRestart = false; usbAutoRestart = false
        hasError = false; errorCode = 0; errorMessage = ""
    }
    Connections {
        target: globalData
        ignoreUnknownSignals: true
        function onLogoutCloseCheckNotify() { dlg.close() }
    }
    onEscapeKeyPressed: if (view === "progress") close()

    // ---- Views ----
    readonly property string view: updateState === "error" ? "error"
        : (updateState === "updated" || updateState === "rebooting") ? "restart"
        : ["predownload", "downloading", "downloaded", "uploading", "uploaded", "updating"].indexOf(updateState) >= 0 ? "progress"
        : updateMode === "" ? "choose"
        : updateMode === "web" ? (updateState === "installed" ? "upToDate" : "upgradable")
        : "file"
    readonly property string statusText: {
        if (updateState === "predownload" || updateState === "downloading" || updateState === "downloaded")
            return qsTr("Downloading firmware update...") + "..."
        if (updateState === "uploading" || updateState === "uploaded")
            return progressValue >= 100 ? qsTr("Installing update...") : qsTr("Uploading the selected file")
        if (updateState === "updating")
            return updateMode === "usb" ? qsTr("Installing the selected file") : qsTr("Installing update...")
        return ""
    }
    readonly property string percentText: (updateState === "updating" ? qsTr("Installing...")
                                           : updateState === "uploading" ? qsTr("Uploading") : qsTr("Downloading"))
                                          + " " + progressValue + "%"

    Column {
        x: 24; y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 10
        Column {
            visible: dlg.view === "choose"
            spacing: 6
            RadioButton { id: onlineRadio; objectName: "onlineRadio"; checked: true; text: qsTr("Online Update") }
            ZoltText { text: qsTr("Download the firmware file from ZOLT server."); fontSize: 12 }
            RadioButton { id: manualRadio; objectName: "manualRadio"; text: qsTr("Manual Update") }
            ZoltText { text: qsTr("Select the firmware file from the USB storage device to update."); fontSize: 12 }
        }
        Column {
            visible: dlg.view === "upgradable"
            spacing: 6
            ZoltText { objectName: "currentVersionText"; text: qsTr("Current version") + ":" + dlg.currentVersion
                       textFormat: Text.PlainText }
            ZoltText { objectName: "latestVersionText"; text: qsTr("Latest version") + ":" + dlg.latestVersion
                       textFormat: Text.PlainText }
            CheckBox { objectName: "webRestartBox"; checked: dlg.webAutoRestart; onToggled: dlg.webAutoRestart = checked
                       text: qsTr("Restart the device automatically to complete firmware update") }
        }
        ZoltText { visible: dlg.view === "upToDate"; objectName: "upToDateText"; text: qsTr("The firmware is up-to-date.") }
        Column {
            visible: dlg.view === "progress"
            width: parent.width
            spacing: 6
            ZoltText { objectName: "statusText"; text: dlg.statusText }
            ZoltText { objectName: "percentText"; text: dlg.percentText }
            // Once the whole file is on the device it installs: a spinner
            // stands for the bar until the device reports progress.
            LoadingIcon {
                objectName: "uploadSpinner"
                visible: (dlg.updateState === "uploading" || dlg.updateState === "uploaded") && dlg.progressValue >= 100
                width: 24; height: 24
            }
            Rectangle {
                visible: !((dlg.updateState === "uploading" || dlg.updateState === "uploaded") && dlg.progressValue >= 100)
                width: parent.width; height: 6; radius: 3; color: "#3a4149"
                Rectangle { objectName: "fwProgressBar"; height: parent.height; radius: 3; color: "#4a90e2"
                            width: parent.width * Math.min(100, dlg.progressValue) / 100 }
            }
        }
        ZoltText {
            visible: dlg.view === "restart"
            objectName: "restartText"
            width: parent.width
            wrapMode: Text.Wrap
            text: dlg.restarting ? qsTr("Restarting…")
                                 : qsTr("A system restart is required to complete the update. Do you want to restart now?")
        }
        ZoltText {
            visible: dlg.view === "error"
            objectName: "errorText"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: qsTr("Error") + ": " + dlg.errorText
        }
        Column {
            visible: dlg.view === "file"
            spacing: 6
            ZoltText { objectName: "fileText"; textFormat: Text.PlainText
                       text: qsTr("Select file") + ":" + (dlg.pathToFile !== "" ? dlg.pathToFile
                             : "(" + qsTr("Select a .deb file from the USB storage device.") + ")") }
            CheckBox { objectName: "usbRestartBox"; checked: dlg.usbAutoRestart; onToggled: dlg.usbAutoRestart = checked
                       text: qsTr("Restart the device automatically to complete firmware update") }
        }
        LoadingIcon { visible: dlg.isChecking; width: 24; height: 24 }
    }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton { objectName: "nextButton"; visible: dlg.view === "choose"; text: qsTr("Next"); primary: true
                       onClicked: dlg.updateMode = onlineRadio.checked ? "web" : "usb" }
        DialogButton { objectName: "updateButton"; visible: dlg.view === "upgradable"; text: qsTr("Update"); primary: true
                       onClicked: dlg.startDownload() }
        DialogButton { objectName: "yesButton"; visible: dlg.view === "restart" && !dlg.restarting; text: qsTr("Yes")
                       primary: true; onClicked: dlg.reboot() }
        DialogButton { objectName: "noButton"; visible: dlg.view === "restart" && !dlg.restarting; text: qsTr("No")
                       onClicked: dlg.close() }
        DialogButton { objectName: "okButton"; visible: dlg.view === "upToDate" || dlg.view === "error"; text: qsTr("OK")
                       primary: true; onClicked: dlg.close() }
        DialogButton { objectName: "hideButton"; visible: dlg.view === "progress"; text: qsTr("Hide"); onClicked: dlg.close() }
        DialogButton { objectName: "browseButton"; visible: dlg.view === "file"; text: qsTr("Browse")
                       onClicked: dlg.openFileChooser() }
        DialogButton { objectName: "uploadButton"; visible: dlg.view === "file"; text: qsTr("Update"); primary: true
                       enabled: dlg.canUpload; onClicked: dlg.startUpload() }
        DialogButton { objectName: "cancelButton"; visible: dlg.view === "choose" || dlg.view === "upgradable" || dlg.view === "file"
                       text: qsTr("Cancel"); onClicked: dlg.close() }
    }
}
