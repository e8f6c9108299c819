import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper

// Writes the connection settings of the chosen cameras, read from their
// servers, into one CSV file the operator names.
Item {
    id: dlg
    objectName: "exportCameraPopup"
    visible: false
    property var topLevelWindow: null
    readonly property bool shown: win.visible
    property string autonomyGUID: ""
    // {channelID, name, brand, model, ip, serverID, serverName, selected}
    property var cameras: []
    property bool includePassword: false
    property bool includeStreamConfig: false
    property bool isExporting: false
    property bool choosingFile: false
    property string errorMessage: ""
    property string csvText: ""
    property int rowCount: 0
    property int runNumber: 0
    property int requestTimeout: 30000
    readonly property int maxOutstanding: 5
    readonly property int selectedCount: cameras.filter(function(c) { return c.selected }).length
    readonly property bool grouped: dataService.isFederate === true
                                    || (!!dataService.localMultiServerControl
                                        && dataService.localMultiServerControl.isLocalMultiServer === true)
    signal exportSuccess(int count)


    function show() {
        ++runNumber
        isExporting = false
        choosingFile = false
        errorMessage = ""
        csvText = ""
        includePassword = false
        includeStreamConfig = false
        var list = []
        var m = dataService.cameraModel
        for (var i = 0; m && i < m.rowCount(); ++i) {
            var ch = m.data(i)
            if (!ch || ch.isRemoved === true)
                continue
            list.push({ channelID: ch.channelID, name: ch.channelName,
                        brand: ch.manufacturerInfo ? String(ch.manufacturerInfo.cameraBrandText || "") : "",
                        model: ch.manufacturerInfo ? String(ch.manufacturerInfo.cameraModelText || "") : "",
                        ip: ch.networkSettingInfo ? String(ch.networkSettingInfo.lanAddr || "") : "",
                        serverID: String(ch.federationID || ""), serverName: String(ch.serverAliasName || ""),
                        selected: false })
        }
        cameras = list
        win.showAtCenter()
    }
    function toggle(index) {
        var list = cameras.slice()
        list[index] = Object.assign({}, list[index], { selected: !list[index].selected })
        cameras = list
    }
    function selectAll(on) {
        cameras = cameras.map(function(c) { return Object.assign({}, c, { selected: on }) })
    }
    function log(text) { dataService.writeNetworkLog("", text) }
    function close() {
        ++runNumber
        isExporting = false
        win.close()
    }

    Component { id: timerComponent; Timer { repeat: false } }
    // One request that settles once: reply, error or time-out.
    function send(method, url, body, onSettled) {
        var settled = false
        var xhr = new XMLHttpRequest()
        var timer = timerComponent.createObject(dlg, { interval: requestTimeout })
        var finish = function(status, text) {
            if (settled)
                return
            settled = true
            timer.stop()
            timer.destroy()
            onSettled(status, text)
        }
        timer.triggered.connect(function() { xhr.abort(); finish(0, "") })
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE)
                finish(xhr.status, xhr.responseText)
        }
        xhr.open(method, url)
        if (body !== undefined)
            xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded")
        timer.start()
        xhr.send(body)
    }
    function parse(text) {
        try { return JSON.parse(text) } catch (e) { return null }
    }
    // Up to five requests at a time; cameras of a server found dead are
    // skipped. `job(item, done)` calls done(dead) when its request settles.
    function runQueue(items, job, onEnd) {
        var run = runNumber
        var queue = items.slice()
        var dead = {}
        var outstanding = 0
        var ended = false
        var next = function() {
            if (run !== dlg.runNumber)
                return
            while (outstanding < dlg.maxOutstanding && queue.length > 0) {
                var item = queue.shift()
                if (item.serverID !== "" && dead[item.serverID])
                    continue
                ++outstanding
                job(item, function(serverDead) {
                    if (run !== dlg.runNumber)
                        return
                    --outstanding
                    if (serverDead && item.serverID !== "" && dlg.grouped)
                        dead[item.serverID] = true
                    next()
                })
            }
            if (outstanding === 0 && queue.length === 0 && !ended) {
                ended = true
                onEnd()
            }
        }
        next()
    }
    function serverOf(c) { return grouped ? c.serverID : autonomyGUID }

    function startExport() {
        if (isExporting || choosingFile)
            return
        ++runNumber
        var run = runNumber
        errorMessage = ""
        var chosen = cameras.filter(function(c) { return c.selected })
        if (chosen.length === 0) {
            errorMessage = qsTr("No cameras selected.")
            return
        }
        isExporting = true
        var modelNames = {}
        var results = []
        var settings = {}
        var infoUrl = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "cam_info.json")
        log("[SEND] cam_info.json\n" + dataService.maskUrlSecrets(infoUrl))
        send("GET", infoUrl, undefined, function(status, text) {
            if (run !== dlg.runNumber)
                return
            dlg.log("[RECV] cam_info.json status=" + status + " length=" + text.length)
            var cat = dlg.parse(text)
            var brands = cat && Array.isArray(cat.brands) ? cat.brands : []
            for (var b = 0; b < brands.length; ++b)
                (brands[b].models || []).forEach(function(m) {
                    if (m && m.value !== undefined && m.text !== undefined)
                        modelNames[m.value] = m.text
                })
            dlg.runQueue(chosen, function(c, done) {
                var url = Helper.buildApiUrl(dataService, globalData, dlg.serverOf(c), "camera_configuration.cgi")
                if (url === "")
                    return done(true)
                url += "&act=get_settings"
                var body = "guids=" + encodeURIComponent(c.channelID)
                dlg.log("[SEND] camera_configuration.cgi export guid=" + c.channelID + " fid=" + c.serverID + "\n"
                        + dataService.maskUrlSecrets(url) + "\n" + body)
                dlg.send("POST", url, body, function(status, text) {
                    dlg.log("[RECV] camera_configuration.cgi export status=" + status + " guid=" + c.channelID
                            + " fid=" + c.serverID + "\n" + text)
                    var reply = dlg.parse(text)
                    if (reply && reply.success === true && Array.isArray(reply.items) && reply.items.length > 0)
                        results.push({ record: reply.items[0], camera: c })
                    done(status === 0)
                })
            }, function() {
                if (results.length === 0) {
                    dlg.isExporting = false
                    dlg.errorMessage = qsTr("Failed to export camera settings. Please check the server connection and try again.")
                    return
                }
                var finish = function() {
                    var records = results.map(function(r) { return r.record })
                    var configs = results.map(function(r) { return settings[r.record.guid] })
                    dlg.csvText = dlg.buildFile(records, modelNames, configs)
                    dlg.rowCount = records.length
                    dlg.isExporting = false
                    dlg.choosingFile = true
                    saveDialog.open()
                }
                if (!dlg.includeStreamConfig)
                    return finish()
                dlg.runQueue(results.map(function(r) { return r.camera }), function(c, done) {
                    var url = Helper.buildApiUrl(dataService, globalData, dlg.serverOf(c), "recording_settings.cgi")
                    if (url === "")
                        return done(true)
                    var body = "act=get_settings_for_edit&guid=" + encodeURIComponent(c.channelID)
                    dlg.log("[SEND] recording_settings.cgi export guid=" + c.channelID + " fid=" + c.serverID + "\n"
                            + dataService.maskUrlSecrets(url) + "\n" + body)
                    dlg.send("POST", url, body, function(status, text) {
                        dlg.log("[RECV] recording_settings.cgi export status=" + status + " guid=" + c.channelID
                                + " fid=" + c.serverID + "\n" + text)
                        var reply = dlg.parse(text)
                        if (reply && reply.success === true)
                            settings[c.channelID] = reply
                        done(status === 0)
                    })
                }, finish)
            })
        })
    }
    // The Config field: the basic stream settings as Base64 of tab-indented JSON.
    function configField(reply) {
        if (!reply)
            return ""
        var o = {}
        var keys = ["alarm_enabled_streams", "audio_enabled", "normal_enabled_streams", "post_recording_time",
                    "pre_recording_time", "orv_multi_stream_mode", "recording_time_profile_index", "video_enabled"]
        keys.forEach(function(k) { if (reply[k] !== undefined) o[k] = reply[k] })
        if (Array.isArray(reply.stream_data) && reply.stream_data.length > 0) {
            o.stream_data = reply.stream_data.map(function(s, i) {
                var pick = function(k) {
                    if (s["selected_" + k] !== undefined) return s["selected_" + k]
                    return s[k] !== undefined ? s[k] : 0
                }
                return { enable_alarm_recording: s.enable_alarm_recording !== undefined ? s.enable_alarm_recording : 0,
                         enable_normal_recording: s.enable_normal_recording !== undefined ? s.enable_normal_recording : 0,
                         frame_rate: pick("frame_rate"), name: s.name !== undefined ? s.name : "Stream " + (i + 1),
                         resolution: pick("resolution"), video_codec: pick("video_codec"),
                         video_quality: pick("video_quality") }
            })
        }
        if (Object.keys(o).length === 0)
            return ""
        return Qt.btoa(unescape(encodeURIComponent(JSON.stringify(o, null, "\t"))))
    }
    function buildFile(records, modelNames, configs) {
        return Helper.buildCsv(records, modelNames, includePassword,
                               includeStreamConfig ? configs.map(configField) : null)
    }
    // The file the operator chose; closes and reports the rows on success.
    function saveTo(path) {
        choosingFile = false
        saveDialog.close()
        if (path === "" || csvText === "")
            return false
        if (!globalData.saveTextToFile(path, csvText)) {
            errorMessage = qsTr("Failed to save file. Please check the file path and try again.")
            return false
        }
        var count = rowCount
        close()
        exportSuccess(count)
        return true
    }
    FileDialog {
        id: saveDialog
        title: qsTr("Export Camera Connection setting")
        fileMode: FileDialog.SaveFile
        currentFile: "file:///camera_settings.csv"
        nameFilters: [qsTr("CSV Files (*.csv)")]
        onAccepted: dlg.saveTo(decodeURIComponent(String(selectedFile).replace(/^file:\/\//, "")))
        onRejected: dlg.choosingFile = false
    }

    BaseDialog {
        id: win
        objectName: "exportCameraWindow"
        title: qsTr("Export Camera Connection setting")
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
            ZoltText { text: qsTr("Selected camera channels:") + " " + dlg.selectedCount; textFormat: Text.PlainText }
            ListView {
                objectName: "exportCameraList"
                width: parent.width
                height: 260
                clip: true
                model: dlg.cameras
                delegate: CheckBox {
                    objectName: "exportCamera_" + modelData.channelID
                    width: ListView.view.width
                    checked: modelData.selected
                    text: (index + 1) + "  " + modelData.name + "  " + modelData.brand + "  " + modelData.model + "  "
                          + modelData.ip
                    onToggled: dlg.toggle(index)
                }
            }
            ZoltText { text: qsTr("Export Includes") }
            CheckBox { objectName: "includePasswordBox"; text: qsTr("Camera account and password")
                       checked: dlg.includePassword; onToggled: dlg.includePassword = checked }
            CheckBox { objectName: "includeStreamBox"; text: qsTr("Basic stream settings")
                       checked: dlg.includeStreamConfig; onToggled: dlg.includeStreamConfig = checked }
            ZoltText { objectName: "exportError"; visible: dlg.errorMessage !== ""; color: "#e05050"
                       width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: dlg.errorMessage }
            ZoltText { visible: dlg.isExporting; text: qsTr("Exporting...") }
        }
        Row {
            anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 10
            DialogButton { objectName: "exportButton"; text: qsTr("Export"); primary: true
                           enabled: !dlg.isExporting && !dlg.choosingFile && dlg.selectedCount > 0
                           onClicked: dlg.startExport() }
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
        }
    }
}
