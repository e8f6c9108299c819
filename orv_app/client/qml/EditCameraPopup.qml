import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request
import "qrc:/CameraPageLog.js" as Log

// Edits the connection data of the cameras marked in the camera tab, read
// from their server, and sends them back with the server's own recording
// settings of the first camera in one request. A failed Apply keeps the
// popup open with every entry and the unsaved changes, so the operator can
// try again; success and the operator's Cancel close it.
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
    property bool cancellingApply: false
    property int testTimeout: 90000
    // The schedule editor's target field of the settings record, and the
    // notice after a saved schedule.
    property string scheduleField: "recording_time_profile_index"
    property string scheduleMessage: ""
    property alias scheduleEditor: scheduleEditor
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
        if (currentHttp) {
            cancellingApply = true
            currentHttp.abort()
        }
        scheduleEditor.visible = false
        dewarpPopup.visible = false
        discardQuestion.close()
        win.close()
        globalData.showBgOverlay = false
        cameras = []
        currentMode = "medium"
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
                Log.write(dataService, "[SEND] " + dataService.maskUrlSecrets(url) + " act=get_settings\n" + body)
                Request.send(dlg, timerComponent, "POST", url + "&act=get_settings", body, dlg.loadTimeout,
                             function(status, text, timedOut) {
                    Log.write(dataService, "[RECV] camera_configuration.cgi get_settings " + c.channelID + "\n" + text)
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
        Log.write(dataService, "[SEND] " + dataService.maskUrlSecrets(url) + "\n" + body)
        Request.send(dlg, timerComponent, "POST", url, body, loadTimeout, function(status, text) {
            Log.write(dataService, "[RECV] recording_settings.cgi get_settings_for_edit\n" + text)
            var reply = Request.parse(text)
            var rec = reply && reply.success === true ? reply : null
            dlg.settingsRecord = rec && dlg.mixedModels ? dlg.commonSettings(rec) : rec
            dlg.loading = false
            if (!dlg.settingsRecord)
                dlg.editCameraError(-8, 0)
        })
    }
    // Cameras of different models share only the settings every model has:
    // no streams and no model features of the first camera go to the others.
    readonly property bool mixedModels: editable.some(function(c) { return c.umsid !== editable[0].umsid })
    function commonSettings(rec) {
        var r = Object.assign({}, rec)
        var perModel = ["stream_data", "multi_single_stream_data", "orv_multi_stream_mode", "normal_enabled_streams",
                        "alarm_enabled_streams"]
        perModel.forEach(function(k) { delete r[k] })
        Object.keys(r).forEach(function(k) { if (k.indexOf("support_") === 0) r[k] = 0 })
        r.stream_data = []
        return r
    }
    // One camera in the single view ("detail" at start), several in the
    // multi view ("medium" at start).
    readonly property string viewKind: editable.length === 1 ? "single" : "multi"
    property string currentMode: "detail"
    onViewKindChanged: currentMode = viewKind === "single" ? "detail" : "medium"
    // Closing with applied changes asks first; a loading popup closes at once.
    function requestClose() {
        if (dirty && !loading && !saving) {
            discardQuestion.showAtCenter()
            return
        }
        close()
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
        Log.write(dataService, "[SEND] " + url + "\n" + body)
        saving = true
        cancellingApply = false
        currentHttp = Request.send(dlg, timerComponent, "POST", url, body, baseTimeout + perCameraTimeout * list.length,
                                   function(status, text, timedOut) {
            Log.write(dataService, "[RECV] recording_settings.cgi set_settings\n" + text)
            dlg.currentHttp = null
            dlg.saving = false
            var reply = Request.parse(text)
            if (dlg.cancellingApply) {
                // The operator's Cancel: closed, and no message.
                dlg.cancellingApply = false
                dlg.dirty = false
                return dlg.editCameraError(-3, 0)
            }
            if (!timedOut && status === 200 && reply && reply.success === true) {
                dlg.dirty = false
                dlg.close()
                return dlg.editCameraFinished()
            }
            // A failure keeps the popup open with its entries and changes.
            if (timedOut)
                return dlg.editCameraError(-1, 0)
            // -2 is the camera list's "one server" message: a failed request
            // is reported as an unreadable answer with its HTTP status.
            if (status !== 200)
                return dlg.editCameraError(-5, status)
            if (!reply)
                return dlg.editCameraError(-5, 0)
            dlg.editCameraError(1, reply.error_code !== undefined ? Number(reply.error_code) : -1)
        })
    }

    // ---- the connection test and the test image ----
    function channelOf(channelID) { return dataService.getChannel(channelID) }
    // Whether the entry's connection data differ from what the server has
    // recorded, or the recorded address from the channel's LAN address.
    function isChanged(c) {
        var r = c.camera_configuration_obj
        if (!r)
            return true
        var differs = String(c.address) !== String(r.ip || "") || Number(c.port) !== Number(r.port)
            || String(c.account) !== String(r.account || "") || String(c.password) !== String(r.password || "")
            || String(c.umsid) !== String(r.model || "")
            || String(c.rtsp_port) !== String(r.rtsp_port || "") || String(c.https_port) !== String(r.https_port || "")
        var ch = channelOf(c.channelID)
        var lan = ch && ch.networkSettingInfo ? String(ch.networkSettingInfo.lanAddr || "") : ""
        return differs || (lan !== "" && lan !== String(r.ip || ""))
    }
    // The server's snapshot of the camera at the entry's connection data.
    function testImageUrl(c) {
        return Helper.buildTestImageUrl(Helper.buildApiUrl(dataService, globalData, autonomyGUID, "getliveimage.cgi"), c)
    }
    // The edit form of the connection test: an unchanged camera that passes
    // shows its live preview, a changed one the test image.
    function testCamera(channelID) {
        var c = cameras.filter(function(x) { return x.channelID === channelID })[0]
        if (!c)
            return
        var done = function(code) {
            var now = dlg.cameras.filter(function(x) { return x.channelID === channelID })[0]
            var changed = now ? dlg.isChanged(now) : false
            dlg.update(channelID, { hasTested: true, testResult: code, testing: false,
                                    showLivePreview: code === 0 && !changed,
                                    showTestImage: code === 0 && changed,
                                    testImage: code === 0 && changed && now ? dlg.testImageUrl(now) : "" })
        }
        update(channelID, { testing: true })
        if (String(c.address || "").trim() === "" || c.port === "" || c.port === null || isNaN(Number(c.port)))
            return done(-3)
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "ipcam_test.cgi")
        if (url === "")
            return done(-4)
        url = Helper.buildConnectionTestUrl(url, Object.assign({}, c, { address: String(c.address).trim() }), false)
        Log.write(dataService, "[SEND] " + url)
        Request.send(dlg, timerComponent, "GET", url, undefined, testTimeout, function(status, text, timedOut) {
            Log.write(dataService, "[RECV] ipcam_test.cgi\n" + text)
            var t = String(text).trim()
            done(!timedOut && status === 200 && /^-?[0-9]+$/.test(t) ? parseInt(t, 10) : -4)
        })
    }
    readonly property bool anyTestFailed: editable.some(function(c) { return c.hasTested && c.testResult !== 0 })

    // ---- schedules ----
    // Opens the schedule editor on the settings record's schedule of `field`.
    function openScheduleEditor(field) {
        scheduleField = field || "recording_time_profile_index"
        scheduleEditor.autonomyGUID = autonomyGUID
        scheduleEditor.currentScheduleID = settingsRecord ? String(settingsRecord[scheduleField] || "") : ""
        scheduleEditor.visible = true
    }
    function scheduleSaved(code, guid) {
        if (code !== 0) {
            // The editor stays open when the name is taken, for another name.
            if ((code >>> 0) !== 0x94057503)
                scheduleEditor.visible = false
            return editCameraError(-3, code)
        }
        scheduleEditor.visible = false
        dirty = true
        if (settingsRecord && guid !== "") {
            var r = Object.assign({}, settingsRecord)
            r[scheduleField] = guid
            settingsRecord = r
        }
        scheduleMessage = qsTr("The schedule settings have been successfully modified.")
        scheduleMessageTimer.restart()
    }
    function scheduleDeleted(code, guid) {
        if (code !== 0) {
            scheduleEditor.visible = false
            return editCameraError(-4, code)
        }
        if (settingsRecord && String(settingsRecord[scheduleField] || "") === guid) {
            var r = Object.assign({}, settingsRecord)
            r[scheduleField] = ""
            settingsRecord = r
        }
    }
    Timer { id: scheduleMessageTimer; interval: 3000; onTriggered: dlg.scheduleMessage = "" }

    // ---- dewarping ----
    // A fisheye stream's lens settings: the popup steps aside for the dewarp
    // settings, shown over the host window, and comes back when they close.
    property alias dewarpPopup: dewarpPopup
    function openDewarpSettings(channelID, streamIndex, mountType) {
        if (topLevelWindow && topLevelWindow.contentItem)
            dewarpPopup.parent = topLevelWindow.contentItem
        dewarpPopup.autonomyGUID = autonomyGUID
        dewarpPopup.channelGUID = channelID
        dewarpPopup.streamId = streamIndex
        dewarpPopup.mountType = mountType
        win.hide()
        dewarpPopup.visible = true
    }
    ZDewarpSettingPopup {
        id: dewarpPopup
        visible: false
        onCloseNotify: {
            visible = false
            win.showAtCenter()
        }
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
        onEscapeKeyPressed: dlg.requestClose()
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
                    DialogButton { objectName: "testButton"; text: qsTr("Test"); enabled: !modelData.testing
                                   onClicked: dlg.testCamera(modelData.channelID) }
                    ZoltText { objectName: "testMark"; visible: !!modelData.hasTested && modelData.testResult !== 0; text: "⚠" }
                    // The server's snapshot at the new connection data, asked
                    // again on error up to 5 times 100 ms apart.
                    Image {
                        id: testImage
                        objectName: "testImage"
                        width: 80; height: 45
                        visible: !!modelData.showTestImage
                        cache: false
                        fillMode: Image.PreserveAspectFit
                        property int retries: 0
                        readonly property string wanted: modelData.showTestImage ? modelData.testImage : ""
                        Component.onCompleted: source = wanted
                        onWantedChanged: { retries = 0; source = wanted }
                        onStatusChanged: if (status === Image.Error && retries < 5) retryTimer.restart()
                        Timer {
                            id: retryTimer
                            interval: 100
                            onTriggered: {
                                testImage.retries++
                                testImage.source = ""
                                testImage.source = testImage.wanted
                            }
                        }
                    }
                    CameraPreview { objectName: "livePreview"; width: 80; height: 45; visible: !!modelData.showLivePreview
                                    channelID: modelData.showLivePreview ? modelData.channelID : "" }
                }
            }
            Row {
                spacing: 10
                visible: dlg.saving
                ZoltText { text: qsTr("Saving settings...") }
                DialogButton { objectName: "cancelSaveButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
            }
            ZoltText { objectName: "testFailedHint"; visible: dlg.anyTestFailed; color: "#ff6b6b"
                       text: qsTr("Test failed. Please check that the relevant settings and information are correct, and try again.") }
            ZoltText { objectName: "scheduleMessage"; visible: dlg.scheduleMessage !== ""; text: dlg.scheduleMessage }
        }
        ConfirmDialog {
            id: discardQuestion
            objectName: "unsavedChangesDialog"
            title: qsTr("Unsaved Changes")
            description: qsTr("You have unsaved changes. Do you want to discard them?")
            okBtnText: qsTr("Discard")
            cancelBtnText: qsTr("Cancel")
            topLevelWindow: dlg.topLevelWindow
            acceptHandler: function() { dlg.dirty = false; dlg.close() }
        }
        SchduleEditPopup {
            id: scheduleEditor
            visible: false
            onApplySchduleEditPopup: function(code, text, guid) { dlg.scheduleSaved(code, guid) }
            onDeleteScheduleNotify: function(code, guid) { dlg.scheduleDeleted(code, guid) }
            onCloseSchduleEditPopup: visible = false
        }
        Row {
            anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 10
            DialogButton { objectName: "applyButton"; text: qsTr("Apply"); primary: true
                           enabled: !dlg.saving && !dlg.loading && !!dlg.settingsRecord && dlg.editable.length > 0
                           onClicked: dlg.apply() }
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.requestClose() }
        }
    }
}
