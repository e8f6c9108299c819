import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request

// Edits the connection data of the cameras marked in the camera tab, read
// from their server, and sends them back with the server's own recording
// settings of the first camera in one request.
Item {
    id: dlg
    objectName: "editCameraPopup"
    visible: false
    property var topLevelWindow: null
    property int totalCameraNum: 0
    property string autonomyGUID: ""
    // Camera entries {channelID, camName, vender, camModel, address, port, rtsp_port, https_port, account,
    // password, umsid, mac_addr, queried_camera_configuration, camera_configuration_obj}
    property var cameras: []
    property var settingsRecord: null
    property bool loading: false
    property bool saving: false
    property bool dirty: false
    property var currentHttp: null
    property int loadTimeout: 90000
    property int baseTimeout: 90000
    property int perCameraTimeout: 15000
    readonly property bool shown: win.visible
    readonly property var editable: cameras.filter(function(c) { return c.camera_configuration_obj !== null })
    signal editCameraFinished()
    signal editCameraError(int code, int subCode)

    Component { id: timerComponent; Timer { repeat: false } }
    function show() {
        dirty = false
        settingsRecord = null
        var list = []
        var m = dataService.cameraModel
        for (var i = 0; m && i < m.rowCount(); ++i) {
            var ch = m.data(i)
            if (ch && ch.checkedInEditMode === true)
                list.push({ channelID: ch.channelID, camName: "", vender: "", camModel: "", address: "", port: 80,
                            rtsp_port: "554", https_port: "", account: "", password: "", umsid: "", mac_addr: "",
                            queried_camera_configuration: false, camera_configuration_obj: null })
        }
        cameras = list
        win.showAtCenter()
        load()
    }
    function close() {
        if (currentHttp)
            currentHttp.abort()
        win.close()
        globalData.showBgOverlay = false
        cameras = []
    }
    function update(channelID, fields) {
        cameras = cameras.map(function(c) { return c.channelID === channelID ? Object.assign({}, c, fields) : c })
    }
    // Each camera's connection record (a reply that is not JSON, or an
    // error, asked once more), then the first camera's settings record.
    function load() {
        loading = cameras.length > 0
        var pending = cameras.length
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "camera_configuration.cgi")
        var ended = function() {
            if (--pending > 0)
                return
            dlg.loadSettings()
        }
        cameras.forEach(function(c) {
            var attempt = function(retry) {
                if (url === "")
                    return ended()
                var body = "guids=" + encodeURIComponent(c.channelID)
                dataService.writeNetworkLog("", "[SEND] " + dataService.maskUrlSecrets(url) + " act=get_settings\n" + body)
                Request.send(dlg, timerComponent, "POST", url + "&act=get_settings", body, dlg.loadTimeout,
                             function(status, text, timedOut) {
                    dataService.writeNetworkLog("", "[RECV] camera_configuration.cgi get_settings " + c.channelID + "\n" + text)
                    var reply = Request.parse(text)
                    if (!reply && !timedOut && retry)
                        return attempt(false)
                    if (reply && reply.success === true && Array.isArray(reply.items) && reply.items.length > 0) {
                        var r = reply.items[0]
                        dlg.update(c.channelID, { camName: String(r.name || ""), vender: String(r.brand || ""),
                                                  camModel: String(r.model || ""), umsid: String(r.model || ""),
                                                  address: String(r.ip || ""), port: Number(r.port) || 0,
                                                  rtsp_port: String(r.rtsp_port || ""), https_port: String(r.https_port || ""),
                                                  account: String(r.account || ""), password: String(r.password || ""),
                                                  queried_camera_configuration: true, camera_configuration_obj: r })
                    } else {
                        dlg.update(c.channelID, { queried_camera_configuration: true })
                    }
                    ended()
                })
            }
            attempt(true)
        })
    }
    // The settings the server keeps for the first editable camera: sent back
    // as they are, so editing connection data changes no recording setting.
    function loadSettings() {
        var first = editable[0]
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "recording_settings.cgi")
        if (!first || url === "") {
            loading = false
            return
        }
        var body = "act=get_settings_for_edit&guid=" + encodeURIComponent(first.channelID)
        dataService.writeNetworkLog("", "[SEND] " + dataService.maskUrlSecrets(url) + "\n" + body)
        Request.send(dlg, timerComponent, "POST", url, body, loadTimeout, function(status, text) {
            dataService.writeNetworkLog("", "[RECV] recording_settings.cgi get_settings_for_edit\n" + text)
            var reply = Request.parse(text)
            dlg.settingsRecord = reply && reply.success === true ? reply : null
            dlg.loading = false
            if (!dlg.settingsRecord)
                dlg.editCameraError(-8, 0)
        })
    }
    function setField(channelID, key, value) {
        var f = {}
        f[key] = key === "port" ? parseInt(value, 10) : value
        update(channelID, f)
        dirty = true
    }
    // Only cameras whose record was read are sent: blank connection data
    // would replace a camera's real data.
    function apply() {
        if (saving || loading)
            return
        var list = editable
        if (list.length === 0 || !settingsRecord)
            return
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "recording_settings.cgi")
        if (url === "")
            return editCameraError(-2, 0)
        var body = Helper.buildRecordingSettingsBody(settingsRecord, false)
                   + Helper.buildConnectionArray(list, settingsRecord, false)
        var masked = list.map(function(c) { return Object.assign({}, c, { password: "***" }) })
        dataService.writeNetworkLog("", "[SEND] " + dataService.maskUrlSecrets(url) + "\n"
                                        + Helper.buildRecordingSettingsBody(settingsRecord, false)
                                        + Helper.buildConnectionArray(masked, settingsRecord, false))
        saving = true
        currentHttp = Request.send(dlg, timerComponent, "POST", url, body, baseTimeout + perCameraTimeout * list.length,
                                   function(status, text, timedOut) {
            dataService.writeNetworkLog("", "[RECV] recording_settings.cgi set_settings\n" + text)
            dlg.currentHttp = null
            dlg.saving = false
            dlg.dirty = false
            var reply = Request.parse(text)
            dlg.close()
            if (timedOut)
                return dlg.editCameraError(-1, 0)
            // -2 is the camera list's "one server" message: a failed request
            // is reported as an unreadable answer with its HTTP status.
            if (status !== 200)
                return dlg.editCameraError(-5, status)
            if (!reply)
                return dlg.editCameraError(-5, 0)
            if (reply.success === true)
                return dlg.editCameraFinished()
            dlg.editCameraError(1, reply.error_code !== undefined ? Number(reply.error_code) : -1)
        })
    }

    BaseDialog {
        id: win
        objectName: "editCameraWindow"
        title: qsTr("Edit Camera Settings") + " (" + dlg.cameras.length + ")"
        topLevelWindow: dlg.topLevelWindow
        isModalDialog: false
        resizableHeight: false
        width: 760
        height: 480
        onEscapeKeyPressed: dlg.close()
        Column {
            x: 24; y: win.dragStripHeight
            width: win.width - 48
            spacing: 8
            ZoltText { visible: dlg.loading; text: qsTr("Loading camera settings...") }
            ListView {
                objectName: "editCameraRows"
                width: parent.width
                height: 330
                clip: true
                model: dlg.editable
                delegate: Row {
                    spacing: 6
                    TextField { objectName: "name"; width: 140; text: modelData.camName
                                onTextEdited: dlg.setField(modelData.channelID, "camName", text) }
                    TextField { objectName: "address"; width: 130; text: modelData.address
                                onTextEdited: dlg.setField(modelData.channelID, "address", text) }
                    TextField { objectName: "port"; width: 60; maximumLength: 5; text: String(modelData.port)
                                onTextEdited: dlg.setField(modelData.channelID, "port", text) }
                    TextField { objectName: "account"; width: 110; text: modelData.account
                                onTextEdited: dlg.setField(modelData.channelID, "account", text) }
                    TextField { objectName: "password"; width: 110; echoMode: TextInput.Password; text: modelData.password
                                onTextEdited: dlg.setField(modelData.channelID, "password", text) }
                }
            }
            ZoltText { visible: dlg.saving; text: qsTr("Saving settings...") }
        }
        Row {
            anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 10
            DialogButton { objectName: "applyButton"; text: qsTr("Apply"); primary: true
                           enabled: !dlg.saving && !dlg.loading && !!dlg.settingsRecord && dlg.editable.length > 0
                           onClicked: dlg.apply() }
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
        }
    }
}
