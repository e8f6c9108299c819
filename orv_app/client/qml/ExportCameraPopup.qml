import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request

// Writes the connection settings of the chosen cameras, read from their
// servers, into one CSV file the operator names. Three steps: the cameras
// (grouped by server on a Center or several local servers), what the file
// includes, and a review whose Export reads the records and opens the save
// dialog.
Item {
    id: dlg
    objectName: "exportCameraPopup"
    visible: false
    property var topLevelWindow: null
    readonly property bool shown: win.visible
    property string autonomyGUID: ""
    property int step: 1
    // {channelID, name, brand, model, ip, serverID, serverName, selected}
    property var cameras: []
    // "", "name", "ip", "brand" or "model"; brand and model turn round on a
    // second click.
    property string sortField: ""
    property bool sortAscending: true
    property bool includePassword: false
    property bool includeStreamConfig: false
    property bool isExporting: false
    property bool choosingFile: false
    property string errorMessage: ""
    property string csvText: ""
    property int rowCount: 0
    property real csvBuildMs: 0
    property int runNumber: 0
    property int requestTimeout: 30000
    readonly property int maxOutstanding: 5
    readonly property int selectedCount: cameras.filter(function(c) { return c.selected }).length
    readonly property bool grouped: dataService.isFederate === true
                                    || (!!dataService.localMultiServerControl
                                        && dataService.localMultiServerControl.isLocalMultiServer === true)
    // What the first step lists: server headers (grouped mode) and cameras
    // in their order, {header, title, count} or {header: false, index (into
    // cameras), number}.
    readonly property var rows: listRows(cameras, sortField, sortAscending, grouped)
    // What the review lists as the file's contents.
    readonly property var reviewItems: [qsTr("Camera name"), qsTr("Brand"), qsTr("Model"), qsTr("IP Address"),
                                        qsTr("Port, HTTPS, RTSP")]
                                       .concat(includePassword ? [qsTr("Camera account and password")] : [])
                                       .concat(includeStreamConfig ? [qsTr("Basic stream settings")] : [])
    signal exportSuccess(int count)

    function show() {
        ++runNumber
        step = 1
        sortField = ""
        sortAscending = true
        isExporting = false
        choosingFile = false
        errorMessage = ""
        csvText = ""
        rowCount = 0
        includePassword = false
        includeStreamConfig = false
        var list = []
        var m = dataService.cameraModel
        for (var i = 0; m && i < m.rowCount(); ++i) {
            var ch = m.data(i)
            if (!ch || ch.isRemoved === true)
                continue
            list.push({ channelID: ch.channelID, name: String(ch.channelName || ""),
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
    function sortBy(field) {
        if (sortField === field && (field === "brand" || field === "model")) {
            sortAscending = !sortAscending
            return
        }
        sortField = field
        sortAscending = true
    }
    function listRows(list, field, ascending, byServer) {
        var order = list.map(function(c, i) { return i })
        if (field !== "") {
            var key = function(i) { return String(list[i][field]).toLowerCase() }
            order.sort(function(a, b) {
                var x = key(a), y = key(b)
                var d = x < y ? -1 : (x > y ? 1 : 0)
                return (ascending ? d : -d) || a - b
            })
        }
        var out = []
        var number = 0
        if (!byServer) {
            order.forEach(function(i) { out.push({ header: false, index: i, number: ++number }) })
            return out
        }
        var servers = {}
        order.forEach(function(i) {
            var id = list[i].serverID
            if (!servers[id])
                servers[id] = { title: list[i].serverName !== "" ? list[i].serverName : id, members: [] }
            servers[id].members.push(i)
        })
        Object.keys(servers).sort(function(a, b) {
            var x = servers[a].title.toLowerCase(), y = servers[b].title.toLowerCase()
            return x < y ? -1 : (x > y ? 1 : 0)
        }).forEach(function(id) {
            var s = servers[id]
            out.push({ header: true, title: s.title, count: s.members.length })
            s.members.forEach(function(i) { out.push({ header: false, index: i, number: ++number }) })
        })
        return out
    }
    function next() {
        if (step === 1 && selectedCount === 0)
            return
        if (step < 3)
            ++step
    }
    function back() {
        if (step > 1 && !isExporting)
            --step
    }
    // Return: the step's main button, when it is enabled.
    function pressMain() {
        if (step < 3) {
            if (nextButton.enabled)
                next()
        } else if (exportButton.enabled) {
            startExport()
        }
    }
    function log(text) { dataService.writeNetworkLog("", text) }
    function close() {
        ++runNumber
        isExporting = false
        choosingFile = false
        win.close()
    }

    Component { id: timerComponent; Timer { repeat: false } }
    function send(method, url, body, onSettled) {
        Request.send(dlg, timerComponent, method, url, body, requestTimeout, onSettled)
    }
    // Up to five requests at a time; in grouped mode the queued cameras of a
    // server found dead are skipped. `job(item, done)` calls done(dead) once
    // its request settles.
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
    // The URL of a CGI on the camera's server, built once per server.
    function urlFor(urls, c, name) {
        var server = grouped ? c.serverID : autonomyGUID
        var key = server + "/" + name
        if (urls[key] === undefined)
            urls[key] = Helper.buildApiUrl(dataService, globalData, server, name)
        return urls[key]
    }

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
        var urls = {}
        var infoUrl = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "cam_info.json")
        log("[SEND] cam_info.json\n" + dataService.maskUrlSecrets(infoUrl))
        send("GET", infoUrl, undefined, function(status, text) {
            if (run !== dlg.runNumber)
                return
            dlg.log("[RECV] cam_info.json status=" + status + " length=" + text.length)
            var cat = Request.parse(text)
            var brands = cat && Array.isArray(cat.brands) ? cat.brands : []
            for (var b = 0; b < brands.length; ++b)
                (brands[b] && Array.isArray(brands[b].models) ? brands[b].models : []).forEach(function(m) {
                    if (m && m.value !== undefined && m.text !== undefined)
                        modelNames[m.value] = m.text
                })
            dlg.runQueue(chosen, function(c, done) {
                var url = dlg.urlFor(urls, c, "camera_configuration.cgi")
                if (url === "")
                    return done(true)
                url += "&act=get_settings"
                var body = "guids=" + encodeURIComponent(c.channelID)
                dlg.log("[SEND] camera_configuration.cgi export guid=" + c.channelID + " fid=" + c.serverID + "\n"
                        + dataService.maskUrlSecrets(url) + "\n" + body)
                dlg.send("POST", url, body, function(status, text) {
                    if (run !== dlg.runNumber)
                        return
                    dlg.log("[RECV] camera_configuration.cgi export status=" + status + " guid=" + c.channelID
                            + " fid=" + c.serverID + "\n" + text)
                    var reply = Request.parse(text)
                    if (reply && reply.success === true && Array.isArray(reply.items) && reply.items.length > 0
                            && reply.items[0] && typeof reply.items[0] === "object")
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
                    var configs = results.map(function(r) { return settings[r.camera.channelID] })
                    dlg.buildFile(records, modelNames, configs, function(text) {
                        dlg.csvText = text
                        dlg.rowCount = records.length
                        dlg.isExporting = false
                        dlg.chooseFile()
                    })
                }
                if (!dlg.includeStreamConfig)
                    return finish()
                dlg.runQueue(results.map(function(r) { return r.camera }), function(c, done) {
                    var url = dlg.urlFor(urls, c, "recording_settings.cgi")
                    if (url === "")
                        return done(true)
                    var body = "act=get_settings_for_edit&guid=" + encodeURIComponent(c.channelID)
                    dlg.log("[SEND] recording_settings.cgi export guid=" + c.channelID + " fid=" + c.serverID + "\n"
                            + dataService.maskUrlSecrets(url) + "\n" + body)
                    dlg.send("POST", url, body, function(status, text) {
                        if (run !== dlg.runNumber)
                            return
                        dlg.log("[RECV] recording_settings.cgi export status=" + status + " guid=" + c.channelID
                                + " fid=" + c.serverID + "\n" + text)
                        var reply = Request.parse(text)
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
                s = s || {}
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
    // The CSV text, built a slice of rows per turn of the event loop so that
    // a long list does not hold the window; `done(text)` once complete.
    // csvBuildMs: the time spent building, the turns between not counted.
    readonly property int rowsPerSlice: 128
    Component { id: sliceTimerComponent; Timer { interval: 0; repeat: false } }
    function buildFile(records, modelNames, configs, done) {
        var run = runNumber
        var lines = [Helper.csvHeader]
        var at = 0
        csvBuildMs = 0
        var slice = function() {
            if (run !== dlg.runNumber)
                return
            var started = Date.now()
            var end = Math.min(at + dlg.rowsPerSlice, records.length)
            var cfg = dlg.includeStreamConfig ? configs.slice(at, end).map(dlg.configField) : null
            lines = lines.concat(Helper.csvLines(records.slice(at, end), modelNames, dlg.includePassword, cfg))
            at = end
            dlg.csvBuildMs += Date.now() - started
            if (at < records.length) {
                var t = sliceTimerComponent.createObject(dlg)
                t.triggered.connect(function() { t.destroy(); slice() })
                t.start()
                return
            }
            var joined = Date.now()
            var text = lines.join("\n")
            dlg.csvBuildMs += Date.now() - joined
            done(text)
        }
        slice()
    }
    // The save dialog of the application, after this turn so that Export
    // shows disabled while it is open; a cancelled dialog leaves the popup
    // open, a popup closed meanwhile saves nothing.
    function chooseFile() {
        var run = runNumber
        choosingFile = true
        Qt.callLater(function() {
            if (run !== dlg.runNumber || !dlg.choosingFile)
                return
            var path = globalData.getSaveFileName(qsTr("Export Camera Connection setting"), "camera_settings.csv",
                                                  qsTr("CSV Files (*.csv)"))
            if (run !== dlg.runNumber || !dlg.choosingFile)
                return
            if (path === "") {
                dlg.choosingFile = false
                return
            }
            dlg.saveTo(path)
        })
    }
    // The file the operator chose; closes and reports the rows on success.
    // A file holding camera passwords is readable by its owner alone.
    function saveTo(path) {
        choosingFile = false
        if (path === "" || csvText === "")
            return false
        if (!globalData.saveTextToFile(path, csvText, includePassword)) {
            errorMessage = qsTr("Failed to save file. Please check the file path and try again.")
            return false
        }
        var count = rowCount
        close()
        exportSuccess(count)
        return true
    }
    BaseDialog {
        id: win
        objectName: "exportCameraWindow"
        title: qsTr("Export Camera Connection setting")
        topLevelWindow: dlg.topLevelWindow
        isModalDialog: false
        resizableHeight: false
        width: 720
        height: 560
        onEscapeKeyPressed: dlg.close()
        onReturnKeyPressed: dlg.pressMain()
        Column {
            x: 24; y: win.dragStripHeight
            width: win.width - 48
            spacing: 8
            ZoltText { objectName: "exportStepTitle"; fontSize: 16
                       text: [qsTr("Select Cameras"), qsTr("Configuration"), qsTr("Review")][dlg.step - 1] }

            // ---- step 1: the cameras ----
            Column {
                visible: dlg.step === 1
                width: parent.width
                spacing: 6
                ZoltText { objectName: "exportSelectedCount"; textFormat: Text.PlainText
                           text: qsTr("Selected camera channels:") + " " + dlg.selectedCount }
                Row {
                    height: 28
                    spacing: 0
                    PanelCheckBox {
                        objectName: "exportHeaderCheck"
                        width: 32
                        anchors.verticalCenter: parent.verticalCenter
                        autoCheckUpdated: false
                        checked: dlg.selectedCount > 0
                        indeterminate: dlg.selectedCount > 0 && dlg.selectedCount < dlg.cameras.length
                        onClicked: dlg.selectAll(dlg.selectedCount === 0)
                    }
                    ZoltText { width: 40; text: qsTr("No."); anchors.verticalCenter: parent.verticalCenter }
                    Repeater {
                        model: [["name", qsTr("Camera Name"), 190], ["brand", qsTr("Brand"), 110],
                                ["model", qsTr("Model"), 150], ["ip", qsTr("IP Address"), 150]]
                        delegate: ZoltText {
                            objectName: "exportSort_" + modelData[0]
                            width: modelData[2]
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData[1] + (dlg.sortField === modelData[0] ? (dlg.sortAscending ? " ▲" : " ▼") : "")
                            MouseArea { anchors.fill: parent; onClicked: dlg.sortBy(modelData[0]) }
                        }
                    }
                }
                ListView {
                    objectName: "exportCameraList"
                    width: parent.width
                    height: 300
                    clip: true
                    model: dlg.rows
                    delegate: Item {
                        required property var modelData
                        width: ListView.view.width
                        height: 30
                        ZoltText {
                            visible: modelData.header
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: modelData.header ? qsTr("Camera Source: %1").arg(modelData.title) + " (" + modelData.count + ")" : ""
                        }
                        Row {
                            visible: !modelData.header
                            anchors.verticalCenter: parent.verticalCenter
                            readonly property var cam: modelData.header ? null : dlg.cameras[modelData.index]
                            PanelCheckBox { width: 32; autoCheckUpdated: false; checked: !!parent.cam && parent.cam.selected
                                            anchors.verticalCenter: parent.verticalCenter }
                            ZoltText { width: 40; text: modelData.header ? "" : String(modelData.number) }
                            ZoltText { width: 190; elide: Text.ElideRight; textFormat: Text.PlainText; text: parent.cam ? parent.cam.name : "" }
                            ZoltText { width: 110; elide: Text.ElideRight; textFormat: Text.PlainText; text: parent.cam ? parent.cam.brand : "" }
                            ZoltText { width: 150; elide: Text.ElideRight; textFormat: Text.PlainText; text: parent.cam ? parent.cam.model : "" }
                            ZoltText { width: 150; elide: Text.ElideRight; textFormat: Text.PlainText; text: parent.cam ? parent.cam.ip : "" }
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !modelData.header
                            onClicked: dlg.toggle(modelData.index)
                        }
                    }
                }
            }

            // ---- step 2: what the file includes ----
            Column {
                visible: dlg.step === 2
                width: parent.width
                spacing: 8
                ZoltText { text: qsTr("Customize Export Settings"); fontSize: 15 }
                ZoltText { width: parent.width; wrapMode: Text.Wrap
                           text: qsTr("If no items are selected, only basic camera channel information will be exported.") }
                ZoltText { text: qsTr("Export Includes") }
                CheckBox { objectName: "includePasswordBox"; text: qsTr("Camera account and password")
                           checked: dlg.includePassword; onToggled: dlg.includePassword = checked }
                CheckBox { objectName: "includeStreamBox"; text: qsTr("Basic stream settings")
                           checked: dlg.includeStreamConfig; onToggled: dlg.includeStreamConfig = checked }
                ZoltText { width: parent.width; wrapMode: Text.Wrap
                           text: qsTr("Please save the configuration file in UTF-8 encoding format.") }
                ZoltText { width: parent.width; wrapMode: Text.Wrap
                           text: qsTr("When importing the configuration file, please note the following: The system supports all listed camera brands and models. Ensure the specified brand and model names are correct.") }
            }

            // ---- step 3: review ----
            Column {
                visible: dlg.step === 3
                width: parent.width
                spacing: 8
                ZoltText { text: qsTr("Camera Configuration"); fontSize: 15 }
                ZoltText { objectName: "exportReviewCount"
                           text: qsTr("Selected Cameras:") + " " + qsTr("%1 camera(s)").arg(dlg.selectedCount) }
                ZoltText { text: qsTr("Export Items:") }
                Repeater {
                    model: dlg.reviewItems
                    delegate: ZoltText { x: 12; text: "• " + modelData }
                }
            }
            ZoltText { objectName: "exportError"; visible: dlg.errorMessage !== ""; color: "#e05050"
                       width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: dlg.errorMessage }
        }
        Rectangle {
            objectName: "exportOverlay"
            anchors.fill: parent
            visible: dlg.isExporting
            color: "#a0000000"
            ZoltText { anchors.centerIn: parent; text: qsTr("Exporting...") }
            MouseArea { anchors.fill: parent }
        }
        Row {
            anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 10
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
            DialogButton { objectName: "backButton"; text: qsTr("Back"); visible: dlg.step > 1
                           enabled: !dlg.isExporting && !dlg.choosingFile; onClicked: dlg.back() }
            DialogButton { id: nextButton; objectName: "nextButton"; text: qsTr("Next"); primary: true
                           visible: dlg.step < 3; enabled: dlg.step !== 1 || dlg.selectedCount > 0
                           onClicked: dlg.next() }
            DialogButton { id: exportButton; objectName: "exportButton"; text: qsTr("Export"); primary: true
                           visible: dlg.step === 3
                           enabled: !dlg.isExporting && !dlg.choosingFile && dlg.selectedCount > 0
                           onClicked: dlg.startExport() }
        }
    }
}
