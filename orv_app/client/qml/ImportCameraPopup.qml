import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import com.zolt.fileuploader 1.0
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request

// Adds the cameras of a CSV camera list to a server: the server parses the
// uploaded file, the operator picks cameras, and they are added one after the
// other with the settings the file carries. Step 1 chooses the target
// server (Center or several local servers) and the file, step 2 the cameras.
Item {
    id: dlg
    objectName: "importCameraPopup"
    visible: false
    property var topLevelWindow: null
    property string autonomyGUID: ""
    property string targetServer: ""
    property string targetServerName: ""
    property int step: 1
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
    readonly property int validCount: rows.filter(function(r) { return r.valid }).length
    readonly property bool canGoNext: filePath !== "" && fileError === "" && replyKept && (!grouped || targetServer !== "")
    signal importSuccess(int count)

    function show() {
        step = 1
        if (grouped) {
            targetServer = ""
            targetServerName = ""
        } else {
            targetServer = autonomyGUID
        }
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
    // A server of the session; the file and the server's reply start over.
    function chooseServer(id) {
        targetServer = id
        targetServerName = serverLabel(id)
        filePath = ""
        importFileName = ""
        fileError = ""
        errorMessage = ""
        replyKept = false
        rows = []
    }
    // A server by name, else address, else id.
    function serverLabel(id) {
        var a = dataService.getAutonomy(id)
        var name = a ? String(a.name || "") : ""
        var ip = a ? String(a.ip || "") : ""
        return name !== "" ? name : (ip !== "" ? ip : id)
    }
    function next() {
        if (step === 1 && canGoNext)
            step = 2
    }
    function back() {
        if (step === 2 && !isImporting) {
            errorMessage = ""
            step = 1
        }
    }
    function pressMain() {
        if (step === 1)
            next()
        else if (importButton.enabled)
            importSelected()
    }
    function selectAll(on) {
        rows = rows.map(function(r) { return Object.assign({}, r, { selected: on && r.valid }) })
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
        Request.send(dlg, timerComponent, "POST", base, body, requestTimeout, function(status, text) {
            dlg.log("[RECV] recording_settings.cgi import status=" + status + " camera=" + row.name + "\n" + text)
            var reply = Request.parse(text)
            done(!!reply && reply.success === true)
        })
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
        var advance = function() {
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
                advance()
            })
        }
        advance()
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
        width: 760
        height: 560
        onEscapeKeyPressed: dlg.close()
        onReturnKeyPressed: dlg.pressMain()
        Column {
            x: 24; y: win.dragStripHeight
            width: win.width - 48
            spacing: 8
            ZoltText { objectName: "importStepTitle"; fontSize: 16
                       text: dlg.step === 1 ? qsTr("Select File") : qsTr("Import Settings") }

            // ---- step 1: the target server and the file ----
            Column {
                visible: dlg.step === 1
                width: parent.width
                spacing: 8
                Row {
                    visible: dlg.grouped
                    spacing: 8
                    ZoltText { text: qsTr("Target Server:"); anchors.verticalCenter: parent.verticalCenter }
                    DialogButton {
                        id: serverButton
                        objectName: "targetServerButton"
                        width: 300
                        text: dlg.targetServer !== "" ? dlg.targetServerName : qsTr("Select a Server")
                        enabled: !dlg.isUploading
                        onClicked: serverMenu.popup()
                    }
                }
                ZoltText { text: qsTr("Select a File to Import"); fontSize: 15 }
                ZoltText { width: parent.width; wrapMode: Text.Wrap
                           text: qsTr("Import camera connection settings. ORV only supports importing CSV files in UTF-8 encoding format. Some data in the configuration file may not be imported.") }
                Row {
                    spacing: 8
                    ZoltText { objectName: "importFileText"; textFormat: Text.PlainText; width: 420; elide: Text.ElideMiddle
                               anchors.verticalCenter: parent.verticalCenter
                               text: dlg.filePath !== "" ? dlg.filePath.replace(/^.*\//, "") : qsTr("Select a configuration file") }
                    DialogButton { objectName: "browseButton"; text: qsTr("Browse")
                                   enabled: !dlg.isUploading && (!dlg.grouped || dlg.targetServer !== "")
                                   onClicked: openDialog.open() }
                }
                ZoltText { objectName: "importFileError"; visible: dlg.fileError !== ""; color: "#e05050"
                           width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: dlg.fileError }
                ZoltText { visible: dlg.isUploading; text: qsTr("Uploading...") }
            }

            // ---- step 2: the cameras the server found ----
            Column {
                visible: dlg.step === 2
                width: parent.width
                spacing: 6
                ZoltText { text: qsTr("Camera Connection Settings:"); fontSize: 15 }
                ZoltText { objectName: "importCounts"; textFormat: Text.PlainText
                           text: qsTr("Selected camera channels:") + " " + dlg.selectedCount + "    "
                                 + qsTr("Available camera channels:") + " " + dlg.rows.length }
                Row {
                    height: 28
                    PanelCheckBox {
                        objectName: "importHeaderCheck"
                        width: 32
                        anchors.verticalCenter: parent.verticalCenter
                        autoCheckUpdated: false
                        enabled: dlg.validCount > 0 && !dlg.isImporting
                        checked: dlg.selectedCount > 0
                        indeterminate: dlg.selectedCount > 0 && dlg.selectedCount < dlg.validCount
                        onClicked: dlg.selectAll(dlg.selectedCount === 0)
                    }
                    ZoltText { width: 190; text: qsTr("Camera name"); anchors.verticalCenter: parent.verticalCenter }
                    ZoltText { width: 140; text: qsTr("Brand/Model"); anchors.verticalCenter: parent.verticalCenter }
                    ZoltText { width: 110; text: qsTr("IP Address"); anchors.verticalCenter: parent.verticalCenter }
                    ZoltText { width: 100; text: qsTr("Port"); anchors.verticalCenter: parent.verticalCenter }
                    ZoltText { width: 140; text: qsTr("Account") + " & " + qsTr("Password"); anchors.verticalCenter: parent.verticalCenter }
                }
                ListView {
                    objectName: "importCameraList"
                    width: parent.width
                    height: 290
                    clip: true
                    model: dlg.rows
                    delegate: Item {
                        required property var modelData
                        required property int index
                        objectName: "importRow_" + index
                        width: ListView.view.width
                        height: 58
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            PanelCheckBox { width: 32; autoCheckUpdated: false; checked: modelData.selected
                                            enabled: modelData.valid; anchors.verticalCenter: parent.verticalCenter }
                            Column {
                                width: 190
                                anchors.verticalCenter: parent.verticalCenter
                                ZoltText { width: parent.width; elide: Text.ElideRight; textFormat: Text.PlainText
                                           text: (modelData.valid ? "✔ " : "⚠ ") + modelData.name }
                                ZoltText { visible: !modelData.valid; color: "#e0a030"; fontSize: 12
                                           text: qsTr("Unrecognized stream and settings") }
                            }
                            ZoltText { width: 140; elide: Text.ElideRight; textFormat: Text.PlainText
                                       anchors.verticalCenter: parent.verticalCenter
                                       text: modelData.brand + "/" + modelData.model }
                            ZoltText { width: 110; elide: Text.ElideRight; textFormat: Text.PlainText
                                       anchors.verticalCenter: parent.verticalCenter; text: modelData.ip }
                            ZoltText {
                                width: 100; textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter
                                text: "http: " + modelData.port + "\n" + "https: "
                                      + (modelData.https_port === 0 || String(modelData.https_port) === "" || String(modelData.https_port) === "0"
                                         ? "-" : modelData.https_port)
                                      + "\n" + "RTSP: " + modelData.rtsp_port
                            }
                            Column {
                                width: 140
                                anchors.verticalCenter: parent.verticalCenter
                                ZoltText { width: parent.width; elide: Text.ElideRight; textFormat: Text.PlainText; text: modelData.account }
                                ZoltText { text: modelData.password !== "" ? "••••••••" : "" }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: modelData.valid && !dlg.isImporting
                            onClicked: dlg.toggle(index)
                        }
                    }
                }
            }
            ZoltText { objectName: "importError"; visible: dlg.errorMessage !== ""; color: "#e05050"
                       width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: dlg.errorMessage }
        }
        ServerSelectMenu {
            id: serverMenu
            objectName: "importServerMenu"
            ownerItem: serverButton
            onSelected: function(guid) { dlg.chooseServer(guid) }
        }
        Rectangle {
            objectName: "importOverlay"
            anchors.fill: parent
            visible: dlg.isImporting
            color: "#a0000000"
            ZoltText { anchors.centerIn: parent; text: qsTr("Importing cameras...") }
            MouseArea { anchors.fill: parent }
        }
        Row {
            anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 10
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); enabled: !dlg.isImporting; onClicked: dlg.close() }
            DialogButton { objectName: "backButton"; text: qsTr("Back"); visible: dlg.step === 2
                           enabled: !dlg.isImporting; onClicked: dlg.back() }
            DialogButton { objectName: "nextButton"; text: qsTr("Next"); primary: true; visible: dlg.step === 1
                           enabled: dlg.canGoNext && !dlg.isUploading; onClicked: dlg.next() }
            DialogButton { id: importButton; objectName: "importButton"; text: qsTr("Import"); primary: true
                           visible: dlg.step === 2
                           enabled: !dlg.isImporting && dlg.selectedCount > 0
                           onClicked: dlg.importSelected() }
        }
    }
}
