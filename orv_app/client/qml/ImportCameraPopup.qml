import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import com.zolt.fileuploader 1.0
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper

// Adds the cameras of a CSV camera list to a server: the server parses the
// uploaded file, the operator picks cameras, and they are added one after the
// other with the settings the file carries.
Item {
    id: dlg
    objectName: "importCameraPopup"
    visible: false
    property var topLevelWindow: null
    property string autonomyGUID: ""
    property string targetServer: ""
    property string filePath: ""
    property string importFileName: ""
    property bool replyKept: false
    // {name, brand, model, ip, port, rtsp_port, https_port, account, password, umsid, valid, selected}
    property var rows: []
    property bool isUploading: false
    property bool isImporting: false
    property string errorMessage: ""
    property string fileError: ""
    property int successCount: 0
    property int failureCount: 0
    property int requestTimeout: 90000
    readonly property bool shown: win.visible
    readonly property bool grouped: dataService.isFederate === true
                                    || (!!dataService.localMultiServerControl
                                        && dataService.localMultiServerControl.isLocalMultiServer === true)
    readonly property int selectedCount: rows.filter(function(r) { return r.selected }).length
    readonly property bool canGoNext: filePath !== "" && fileError === "" && replyKept && (!grouped || targetServer !== "")
    signal importSuccess(int count)

    function show() {
        if (grouped)
            targetServer = ""
        else
            targetServer = autonomyGUID
        filePath = ""
        importFileName = ""
        replyKept = false
        rows = []
        isUploading = false
        isImporting = false
        errorMessage = ""
        fileError = ""
        win.showAtCenter()
    }
    function close() { win.close() }
    function chooseServer(id) {
        targetServer = id
        filePath = ""
        replyKept = false
        rows = []
    }
    function log(text) { dataService.writeNetworkLog("", text) }

    ZoltFileUploader { id: uploader }
    // Uploads the chosen file; the server answers with the cameras it found.
    function fileChosen(path) {
        filePath = path
        fileError = ""
        errorMessage = ""
        replyKept = false
        rows = []
        if (!/\.csv$/i.test(path)) {
            fileError = qsTr("ORV Pro does not support this format. Please select a CSV file and try again.")
            return
        }
        var url = Helper.buildApiUrl(dataService, globalData, targetServer, "cam_cfg_backup.cgi")
        if (url === "") {
            fileError = qsTr("Failed to upload the file to the server. Please check the connection and try again.")
            return
        }
        isUploading = true
        var answer = uploader.uploadCsvToServer(url + "&api=ORVPro.Camera&method=import&version=1&config=1", path)
        isUploading = false
        if (answer === "" || /^\d+$/.test(answer)) {
            fileError = qsTr("Failed to upload the file to the server. Please check the connection and try again.")
            return
        }
        var reply = null
        try { reply = JSON.parse(answer) } catch (e) { reply = null }
        if (!reply || typeof reply !== "object") {
            fileError = qsTr("Failed to read the file. Please check the file and try again.")
            return
        }
        if (reply.success !== true) {
            fileError = qsTr("ORV Pro does not support this format. Please select a CSV file and try again.")
            return
        }
        if (!Array.isArray(reply.datas) || reply.datas.length === 0) {
            fileError = qsTr("No camera data found in the file.")
            return
        }
        importFileName = reply.import_file_name ? String(reply.import_file_name) : ""
        rows = reply.datas.map(function(d) {
            var valid = d.status === undefined || Number(d.status) === 0
            return { name: String(d.name || ""), brand: String(d.brand || ""), model: String(d.model || ""),
                     ip: String(d.ip || ""), port: d.port !== undefined ? d.port : 80,
                     rtsp_port: d.rtsp_port !== undefined ? d.rtsp_port : 554,
                     https_port: d.https_port !== undefined ? d.https_port : 0,
                     account: String(d.account || ""), password: String(d.password || ""),
                     umsid: String(d.umsid || ""), valid: valid, selected: valid }
        })
        replyKept = true
    }
    function toggle(index) {
        if (!rows[index].valid)
            return
        var list = rows.slice()
        list[index] = Object.assign({}, list[index], { selected: !list[index].selected })
        rows = list
    }
    function number(v, fallback) {
        var n = parseInt(v, 10)
        return isNaN(n) ? fallback : n
    }
    Component { id: timerComponent; Timer { repeat: false } }
    function importOne(row, done) {
        var base = Helper.buildApiUrl(dataService, globalData, targetServer, "recording_settings.cgi")
        if (base === "")
            return done(false)
        var connection = [{ model: row.umsid, name: row.name, ip: row.ip, port: number(row.port, 80),
                            account: row.account, password: row.password, rtsp_port: number(row.rtsp_port, 554),
                            https_port: number(row.https_port, 0), mac_address: "", http_video_url: "",
                            enable_recording: "1", admin_password: "--", guest_password: "--" }]
        var body = "act=set_settings&edit_later=1&import_config=1"
        if (importFileName !== "")
            body += "&camera_import_file=" + encodeURIComponent(importFileName)
        body += "&connection=" + encodeURIComponent(JSON.stringify(connection))
        // The body carries the camera's password: only the URL is logged.
        log("[SEND] recording_settings.cgi import set_settings camera=" + row.name + " ip=" + row.ip + "\n"
            + dataService.maskUrlSecrets(base))
        var settled = false
        var xhr = new XMLHttpRequest()
        var timer = timerComponent.createObject(dlg, { interval: requestTimeout })
        var finish = function(status, text) {
            if (settled)
                return
            settled = true
            timer.stop()
            timer.destroy()
            dlg.log("[RECV] recording_settings.cgi import status=" + status + " camera=" + row.name + "\n" + text)
            var reply = null
            try { reply = JSON.parse(text) } catch (e) { reply = null }
            done(!!reply && reply.success === true)
        }
        timer.triggered.connect(function() { xhr.abort(); finish(0, "") })
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE)
                finish(xhr.status, xhr.responseText)
        }
        xhr.open("POST", base)
        xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded")
        timer.start()
        xhr.send(body)
    }
    // One camera after the other, so the server never adds two at once.
    function importSelected() {
        if (isImporting)
            return
        var chosen = rows.filter(function(r) { return r.selected && r.valid })
        errorMessage = ""
        if (chosen.length === 0) {
            errorMessage = qsTr("No cameras selected.")
            return
        }
        isImporting = true
        successCount = 0
        failureCount = 0
        var i = 0
        var step = function() {
            if (i >= chosen.length) {
                dlg.isImporting = false
                if (dlg.failureCount === 0) {
                    dlg.close()
                    dlg.importSuccess(dlg.successCount)
                } else if (dlg.successCount > 0) {
                    dlg.errorMessage = qsTr("%1 camera(s) imported successfully; %2 failed.")
                                           .arg(dlg.successCount).arg(dlg.failureCount)
                } else {
                    dlg.errorMessage = qsTr("Import failed. Unable to import camera channel settings. Please try again.")
                }
                return
            }
            dlg.importOne(chosen[i++], function(ok) {
                if (ok)
                    ++dlg.successCount
                else
                    ++dlg.failureCount
                step()
            })
        }
        step()
    }
    FileDialog {
        id: openDialog
        title: qsTr("Import Camera Connection setting")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("CSV Files (*.csv)")]
        onAccepted: dlg.fileChosen(decodeURIComponent(String(selectedFile).replace(/^file:\/\//, "")))
    }

    BaseDialog {
        id: win
        objectName: "importCameraWindow"
        title: qsTr("Import Camera Connection setting")
        topLevelWindow: dlg.topLevelWindow
        isModalDialog: false
        resizableHeight: false
        width: 640
        height: 520
        onEscapeKeyPressed: dlg.close()
        Column {
            x: 24; y: win.dragStripHeight
            width: win.width - 48
            spacing: 8
            ZoltText { text: qsTr("Select a File to Import") }
            Row {
                spacing: 8
                ZoltText { objectName: "importFileText"; textFormat: Text.PlainText; width: 400; elide: Text.ElideMiddle
                           text: dlg.filePath !== "" ? dlg.filePath.replace(/^.*\//, "") : qsTr("Select a configuration file") }
                DialogButton { objectName: "browseButton"; text: qsTr("Browse")
                               enabled: !dlg.grouped || dlg.targetServer !== ""; onClicked: openDialog.open() }
            }
            ZoltText { objectName: "importFileError"; visible: dlg.fileError !== ""; color: "#e05050"
                       width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: dlg.fileError }
            ZoltText { visible: dlg.isUploading; text: qsTr("Uploading...") }
            ZoltText { text: qsTr("Selected camera channels:") + " " + dlg.selectedCount + "  "
                             + qsTr("Available camera channels:") + " " + dlg.rows.length }
            ListView {
                objectName: "importCameraList"
                width: parent.width
                height: 220
                clip: true
                model: dlg.rows
                delegate: CheckBox {
                    width: ListView.view.width
                    checked: modelData.selected
                    enabled: modelData.valid
                    text: modelData.name + "  " + modelData.brand + "/" + modelData.model + "  " + modelData.ip
                          + (modelData.valid ? "" : "  " + qsTr("Unrecognized stream and settings"))
                    onToggled: dlg.toggle(index)
                }
            }
            ZoltText { objectName: "importError"; visible: dlg.errorMessage !== ""; color: "#e05050"
                       width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: dlg.errorMessage }
            ZoltText { visible: dlg.isImporting; text: qsTr("Importing cameras...") }
        }
        Row {
            anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 10
            DialogButton { objectName: "importButton"; text: qsTr("Import"); primary: true
                           enabled: !dlg.isImporting && dlg.canGoNext && dlg.selectedCount > 0
                           onClicked: dlg.importSelected() }
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
        }
    }
}
