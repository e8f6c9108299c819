import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request
import "qrc:/CameraPageLog.js" as Log

// Edits cameras a recording server already has: the connection data of the
// cameras marked in the camera tab, read from their server and shown with a
// test and a preview per camera (one camera in the single view, several side
// by side in the multi view), and their stream, recording and snapshot
// settings on the settings page below. "Apply" sends every camera with the
// page's one settings record in a single request. A failed Apply keeps the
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
    // password, umsid, mac_addr, queried_camera_configuration, camera_configuration_obj} and per camera
    // the test state {testing, hasTested, testResult, showLivePreview, showTestImage, testImage}.
    property var cameras: []
    // The loading overlay: from show() until the settings page has loaded.
    property bool loading: false
    // The settings page runs a query of its own (a constraint, a reload).
    property bool pageBusy: false
    property bool saving: false
    property bool dirty: false
    property var currentHttp: null
    property bool cancellingApply: false
    property int testTimeout: 90000
    property int loadTimeout: 90000
    property int baseTimeout: 90000
    property int perCameraTimeout: 15000
    property int catalogueTimeout: 90000
    property string scheduleMessage: ""
    property alias scheduleEditor: scheduleEditor
    property alias settingsPage: settingsPage
    property alias batchEditPopup: batchPopup
    property alias previewPopup: previewPopup
    readonly property bool shown: win.visible
    readonly property var editable: cameras.filter(function(c) { return c.camera_configuration_obj !== null })
    // The record the settings page edits; Apply sends it.
    readonly property var settingsRecord: settingsPage.cameraSettingOption
    // The server found the cameras' models different: the page edits only
    // what every model has.
    readonly property bool mixedModels: settingsPage.differentModel
    signal editCameraFinished()
    signal editCameraError(int code, int subCode)

    Component { id: timerComponent; Timer { repeat: false } }

    // ---- the camera catalogue ----
    // Fetched when the popup is shown and again when the login comes back,
    // dropped when it is lost; a reply of an earlier fetch or session is
    // ignored, so a new session never shows the former server's catalogue.
    property var cameraInfoList: null
    readonly property var cameraInfo: Helper.parseCameraInfo(cameraInfoList)
    property bool catalogueDone: false
    property int catalogueRun: 0
    function fetchCatalogue() {
        var run = ++catalogueRun
        catalogueDone = false
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "cam_info.json")
        if (url === "") {
            catalogueDone = true
            return startSettingsPage()
        }
        Request.send(dlg, timerComponent, "GET", url, undefined, catalogueTimeout, function(status, text) {
            if (run !== dlg.catalogueRun)
                return
            var reply = Request.parse(text)
            if (status === 200 && reply && reply.success === true)
                dlg.cameraInfoList = reply
            dlg.catalogueDone = true
            dlg.startSettingsPage()
        })
    }
    Connections {
        target: dataService
        function onIsLoggedInChanged() {
            dlg.catalogueRun++
            dlg.cameraInfoList = null
            if (dataService.isLoggedIn && win.visible)
                dlg.fetchCatalogue()
        }
    }
    function modelsOf(brandText) { return Helper.modelsOfBrand(cameraInfo, brandText) }
    function ports(umsid) { return Helper.portSupport(cameraInfo, umsid, true) }

    // ---- showing and closing ----
    property bool recordsDone: false
    property bool settingsStarted: false
    function show() {
        dirty = false
        scheduleMessage = ""
        drafts = ({})
        recordsDone = false
        settingsStarted = false
        settingsPage.clear()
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
        loading = list.length > 0
        win.showAtCenter()
        fetchCatalogue()
        load()
    }
    function close() {
        if (currentHttp) {
            cancellingApply = true
            currentHttp.abort()
        }
        scheduleEditor.visible = false
        dewarpPopup.visible = false
        batchPopup.close()
        previewPopup.close()
        discardQuestion.close()
        win.close()
        globalData.showBgOverlay = false
        settingsPage.forgetSavedSchedules()
        settingsPage.clear()
        settingsStarted = false
        loading = false
        pageBusy = false
        cameras = []
        drafts = ({})
        currentMode = "detail"
    }
    // Closing with applied changes asks first; a loading popup closes at once.
    function requestClose() {
        if (dirty && !loading && !saving) {
            discardQuestion.showAtCenter()
            return
        }
        close()
    }
    function update(channelID, fields) {
        cameras = cameras.map(function(c) { return c.channelID === channelID ? Object.assign({}, c, fields) : c })
    }
    function entryOf(channelID) { return cameras.filter(function(c) { return c.channelID === channelID })[0] }

    // Each camera's connection record, side by side (a reply that is not
    // JSON, or an error, asked once more; a time-out is not).
    function load() {
        var pending = cameras.length
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "camera_configuration.cgi")
        var ended = function() {
            if (--pending > 0)
                return
            dlg.recordsDone = true
            dlg.startSettingsPage()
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
    // Once the records and the catalogue have both ended: the settings page
    // in edit mode for the cameras whose record was read (it ends the
    // loading), and the view of their number. A camera without a record is
    // left out of both.
    function startSettingsPage() {
        if (!recordsDone || !catalogueDone || settingsStarted || !win.visible)
            return
        settingsStarted = true
        currentMode = viewKind === "single" ? "detail" : "medium"
        settingsPage.clear()
        settingsPage.setCameraData(editable.map(function(c) { return Object.assign({}, c) }))
        settingsPage.queryData()
        editable.forEach(function(c) { dlg.testCamera(c.channelID) })
    }

    // ---- the views ----
    // One camera: the single view ("minimal", "detail", "editor"; "detail"
    // at start). Several: the multi view ("minimal", "medium", "detail",
    // "editor"; "medium" at start).
    readonly property string viewKind: editable.length === 1 ? "single" : "multi"
    property string currentMode: "detail"
    readonly property bool editorMode: currentMode === "editor"
    // The editor's field values per channel id, until the view's Apply.
    property var drafts: ({})
    function draftOf(channelID) { return drafts[channelID] || entryOf(channelID) || {} }
    function enterEditor() {
        var d = {}
        editable.forEach(function(c) { d[c.channelID] = Object.assign({}, c) })
        drafts = d
        currentMode = "editor"
    }
    function setDraft(channelID, key, value) {
        var d = Object.assign({}, drafts)
        d[channelID] = Object.assign({}, draftOf(channelID))
        d[channelID][key] = value
        drafts = d
    }
    function chooseBrand(channelID, brandText) {
        var models = modelsOf(brandText)
        setDraft(channelID, "vender", brandText)
        setDraft(channelID, "umsid", models.length ? String(models[0].value) : "")
        setDraft(channelID, "camModel", models.length ? String(models[0].value) : "")
    }
    function chooseModel(channelID, value) {
        setDraft(channelID, "umsid", String(value))
        setDraft(channelID, "camModel", String(value))
    }
    // The mode the view returns to from the editor or the details.
    function restingMode() {
        if (viewKind === "single")
            return "detail"
        return settingsFlick.contentY > 0 ? "minimal" : "medium"
    }
    // "Cancel" of the editor: the fields go back to the entries, and the
    // cameras that had been tested are tested again.
    function cancelEditor() {
        drafts = ({})
        currentMode = restingMode()
        editable.forEach(function(c) { if (c.hasTested) dlg.testCamera(c.channelID) })
    }
    // "Apply" of the editor: the fields into the entries (ports as
    // integers), each camera tested again.
    function applyEditor() {
        var d = drafts
        editable.forEach(function(c) {
            var v = d[c.channelID]
            if (!v)
                return
            dlg.update(c.channelID, { camName: String(v.camName), vender: String(v.vender), camModel: String(v.umsid),
                                      umsid: String(v.umsid), address: String(v.address).trim(),
                                      port: parseInt(v.port, 10), rtsp_port: dlg.portText(v.rtsp_port),
                                      https_port: dlg.portText(v.https_port), account: String(v.account),
                                      password: String(v.password) })
        })
        drafts = ({})
        dirty = true
        currentMode = viewKind === "single" ? "detail" : "medium"
        editable.forEach(function(c) { dlg.testCamera(c.channelID) })
    }
    function portText(v) {
        var n = parseInt(v, 10)
        return isNaN(n) ? "" : String(n)
    }
    // The expand button outside the editor: the details, and back (leaving
    // the details acts like the editor's Cancel).
    function toggleDetails() {
        if (editorMode)
            return
        if (currentMode === "detail" && viewKind === "multi")
            cancelEditor()
        else if (viewKind === "multi")
            currentMode = "detail"
        else
            currentMode = currentMode === "detail" ? "minimal" : "detail"
    }
    // In the multi view the settings page's scrolling folds the cards.
    function followScroll(contentY, scrollable) {
        if (viewKind !== "multi")
            return
        if (currentMode === "medium" && contentY > 0)
            currentMode = "minimal"
        else if (currentMode === "minimal" && (contentY <= 0 || !scrollable))
            currentMode = "medium"
    }
    // The batch edit's values into every card's fields (ports, account and
    // password as given, also when empty; brand and model only when both
    // were given), then every camera tested again.
    function applyBatch(v) {
        if (!editorMode)
            enterEditor()
        editable.forEach(function(c) {
            var id = c.channelID
            dlg.setDraft(id, "port", v.port)
            dlg.setDraft(id, "rtsp_port", v.rtspPort)
            dlg.setDraft(id, "https_port", v.httpsPort)
            dlg.setDraft(id, "account", v.account)
            dlg.setDraft(id, "password", v.password)
            if (v.brand !== "" && v.model !== "") {
                dlg.setDraft(id, "vender", v.brand)
                dlg.chooseModel(id, v.model)
            }
        })
        batchPopup.finish()
        win.showAtCenter()
        testAll()
    }
    function testAll() { editable.forEach(function(c) { dlg.testCamera(c.channelID) }) }
    function setField(channelID, key, value) {
        var f = {}
        f[key] = key === "port" ? parseInt(value, 10) : value
        update(channelID, f)
        dirty = true
    }

    // ---- Apply ----
    // Only cameras whose record was read are sent: blank connection data
    // would replace a camera's real data.
    function apply() {
        if (saving || loading)
            return
        var list = editable
        var record = settingsRecord
        if (list.length === 0 || !record)
            return
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "recording_settings.cgi")
        if (url === "")
            return editCameraError(-5, 0)
        var body = Helper.buildRecordingSettingsBody(record, false) + Helper.buildConnectionArray(list, record, false)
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
    // Whether connection data differ from what the server has recorded, or
    // the recorded address from the channel's LAN address.
    function isChanged(c) {
        var e = entryOf(c.channelID) || c
        var r = e.camera_configuration_obj
        if (!r)
            return true
        var p = ports(c.umsid)
        var differs = String(c.address) !== String(r.ip || "") || Number(c.port) !== Number(r.port)
            || String(c.account) !== String(r.account || "") || String(c.password) !== String(r.password || "")
            || String(c.umsid) !== String(r.model || "")
            || (p.rtsp && String(c.rtsp_port) !== String(r.rtsp_port || ""))
            || (p.https && String(c.https_port) !== String(r.https_port || ""))
        var ch = channelOf(c.channelID)
        var lan = ch && ch.networkSettingInfo ? String(ch.networkSettingInfo.lanAddr || "") : ""
        return differs || (lan !== "" && lan !== String(r.ip || ""))
    }
    // The server's snapshot of the camera at the given connection data.
    function testImageUrl(c) {
        return Helper.buildTestImageUrl(Helper.buildApiUrl(dataService, globalData, autonomyGUID, "getliveimage.cgi"), c)
    }
    // The edit form of the connection test over the values in the fields
    // (the editor's, else the entry's): an unchanged camera that passes
    // shows its live preview, a changed one the test image.
    property int testRun: 0
    function testCamera(channelID) {
        var c = editorMode && drafts[channelID] ? drafts[channelID] : entryOf(channelID)
        if (!c)
            return
        var values = Object.assign({}, c, { address: String(c.address || "").trim() })
        var run = ++testRun
        update(channelID, { testing: true, testRunId: run })
        var done = function(code) {
            var now = dlg.entryOf(channelID)
            if (!now || now.testRunId !== run)
                return
            var changed = dlg.isChanged(values)
            dlg.update(channelID, { hasTested: true, testResult: code, testing: false,
                                    showLivePreview: code === 0 && !changed,
                                    showTestImage: code === 0 && changed,
                                    testImage: code === 0 && changed ? dlg.testImageUrl(values) : "" })
        }
        if (values.address === "" || values.port === "" || values.port === null || isNaN(Number(values.port)))
            return done(-3)
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "ipcam_test.cgi")
        if (url === "")
            return done(-4)
        url = Helper.buildConnectionTestUrl(url, values, false)
        Log.write(dataService, "[SEND] " + url)
        Request.send(dlg, timerComponent, "GET", url, undefined, testTimeout, function(status, text, timedOut) {
            Log.write(dataService, "[RECV] ipcam_test.cgi\n" + text)
            // -4 without a usable answer, as the wizard's row test.
            var t = String(text).trim()
            done(!timedOut && status === 200 && /^-?[0-9]+$/.test(t) ? parseInt(t, 10) : -4)
        })
    }
    readonly property bool anyTestFailed: editable.some(function(c) { return c.hasTested && c.testResult !== 0 })
    // The banner beside the title: the single view outside the editor (the
    // editor shows the hint under its own Test button), any card of the
    // multi view.
    readonly property bool failureBannerShown: anyTestFailed && (viewKind === "multi" || !editorMode)

    // ---- previews ----
    // The connection data the settings page's stream preview tries.
    function previewCameraObj() {
        var c = editable[0]
        return c ? Object.assign({}, c) : null
    }
    // A card's preview (its test image, else its channel's live picture) in
    // the pop-out; opened by hovering, it goes when the pointer leaves.
    function showCardPreview(channelID, x, y) {
        var c = entryOf(channelID)
        if (!c || editorMode || !(c.showTestImage || c.showLivePreview))
            return
        previewPopup.origin = channelID
        previewPopup.source = c.showTestImage ? c.testImage : ""
        previewPopup.channelID = c.showLivePreview ? channelID : ""
        previewPopup.openAt(x, y, true)
    }
    function hideCardPreview() { previewPopup.leftPreview() }
    // The settings page's stream preview in the pop-out; its picture follows
    // the page's.
    function showSettingsPreview(source, x, y) {
        previewPopup.origin = "settings"
        previewPopup.channelID = ""
        previewPopup.source = Qt.binding(function() { return settingsPage.previewSource })
        previewPopup.openAt(x, y, false)
    }
    // "Refresh": the settings page's stream preview started again with the
    // single camera's current connection data; a card's picture taken anew.
    function refreshPreview(origin) {
        if (origin === "settings" || viewKind === "single") {
            var cam = previewCameraObj()
            if (cam)
                settingsPage.setPreviewParamAndTest(cam)
            if (origin !== "settings")
                showSettingsPreview("", undefined, undefined)
            return
        }
        testCamera(origin)
    }

    // ---- schedules ----
    // The settings page's "View details": the schedule editor over the popup.
    // A saved schedule sets `dirty` and reloads the page with it selected
    // (the notice follows the reload); a failed save reports -3, a failed
    // deletion -4, each with the editor's code; the editor stays open when
    // the name is taken, for another name.
    function openScheduleEditor(guid) {
        scheduleEditor.autonomyGUID = autonomyGUID
        scheduleEditor.currentScheduleID = guid || ""
        scheduleEditor.visible = true
    }
    function scheduleSaved(code, guid) {
        if (code !== 0) {
            if ((code >>> 0) !== 0x94057503)
                scheduleEditor.visible = false
            return editCameraError(-3, code)
        }
        scheduleEditor.visible = false
        dirty = true
        settingsPage.scheduleSaved(code, guid)
    }
    function scheduleDeleted(code, guid) {
        if (code !== 0) {
            scheduleEditor.visible = false
            return editCameraError(-4, code)
        }
        settingsPage.deleteSchedle(guid)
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
        previewPopup.close()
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

    BatchEditCamPopup {
        id: batchPopup
        topLevelWindow: dlg.topLevelWindow
        cameraInfo: dlg.cameraInfoList
        onApplyToAll: function(values) { dlg.applyBatch(values) }
        onCancelled: win.showAtCenter()
    }
    function openBatchEdit() {
        if (viewKind !== "multi" || !editorMode)
            return
        win.hide()
        batchPopup.open(editable.length)
    }

    CameraPreviewPopup {
        id: previewPopup
        topLevelWindow: dlg.topLevelWindow
        onRefreshRequested: function(origin) { dlg.refreshPreview(origin) }
    }

    BaseDialog {
        id: win
        objectName: "editCameraWindow"
        title: qsTr("Edit Camera Settings") + " (" + dlg.cameras.length + ")"
        topLevelWindow: dlg.topLevelWindow
        isModalDialog: false
        resizableHeight: false
        width: 1000
        height: 720
        onEscapeKeyPressed: dlg.requestClose()

        Row {
            objectName: "editHeader"
            anchors { right: parent.right; rightMargin: 24; top: parent.top; topMargin: 12 }
            spacing: 8
            ZoltText {
                objectName: "testFailedHint"
                visible: dlg.failureBannerShown
                color: "#ff6b6b"
                width: Math.min(implicitWidth, 420)
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Test failed. Please check that the relevant settings and information are correct, and try again.")
            }
            DialogButton { objectName: "editButton"; text: qsTr("Edit"); visible: !dlg.editorMode
                           enabled: !dlg.loading && dlg.editable.length > 0; onClicked: dlg.enterEditor() }
            DialogButton { objectName: "batchEditButton"; text: qsTr("Batch Edit")
                           visible: dlg.editorMode && dlg.viewKind === "multi"; onClicked: dlg.openBatchEdit() }
            DialogButton { objectName: "testAllButton"; text: qsTr("Test")
                           visible: dlg.editorMode && dlg.viewKind === "multi"; onClicked: dlg.testAll() }
            DialogButton { objectName: "expandButton"; visible: !dlg.editorMode; enabled: !dlg.loading
                           text: dlg.currentMode === "detail" ? "\u25B4" : "\u25BE"; onClicked: dlg.toggleDetails() }
            DialogButton { objectName: "closeButton"; text: "\u2715"; onClicked: dlg.requestClose() }
        }

        Column {
            x: 24; y: win.dragStripHeight
            width: win.width - 48
            height: win.height - win.dragStripHeight - 76
            spacing: 8

            ListView {
                id: cardList
                objectName: dlg.viewKind === "single" ? "singleCameraConfig" : "multiCameraConfig"
                width: parent.width
                height: dlg.currentMode === "editor" ? 250 : dlg.currentMode === "detail" ? 230
                      : dlg.currentMode === "medium" ? 170 : 96
                orientation: ListView.Horizontal
                spacing: 10
                clip: true
                visible: !dlg.loading || dlg.editable.length > 0
                model: dlg.editable
                delegate: Rectangle {
                    id: card
                    objectName: "cameraCard_" + modelData.channelID
                    readonly property string cid: modelData.channelID
                    readonly property bool single: dlg.viewKind === "single"
                    readonly property string mode: dlg.currentMode
                    readonly property var draft: dlg.editorMode ? dlg.draftOf(cid) : modelData
                    readonly property var portsOffered: dlg.ports(draft.umsid)
                    property bool showPassword: false
                    width: single ? cardList.width : 300
                    height: cardList.height
                    color: "#1f2328"
                    radius: 4

                    // The camera's picture: the test image of changed data,
                    // else the channel's live picture; a warning mark after a
                    // failed test.
                    Item {
                        id: pictureBox
                        objectName: "cardPreview"
                        x: 8; y: 8
                        width: card.mode === "minimal" ? 128 : 200
                        height: width * 9 / 16
                        Rectangle { anchors.fill: parent; color: "black" }
                        Image {
                            id: testImage
                            objectName: "testImage"
                            anchors.fill: parent
                            visible: !!modelData.showTestImage
                            cache: false
                            fillMode: Image.PreserveAspectFit
                            // Asked again on error: 5 times 100 ms apart in
                            // the single view, 10 times 1000 ms apart in the
                            // multi view.
                            readonly property int retryLimit: card.single ? 5 : 10
                            property int retries: 0
                            readonly property string wanted: modelData.showTestImage ? modelData.testImage : ""
                            Component.onCompleted: source = wanted
                            onWantedChanged: { retries = 0; source = wanted }
                            onStatusChanged: if (status === Image.Error && retries < retryLimit) retryTimer.restart()
                            Timer {
                                id: retryTimer
                                interval: card.single ? 100 : 1000
                                onTriggered: {
                                    testImage.retries++
                                    testImage.source = ""
                                    testImage.source = testImage.wanted
                                }
                            }
                        }
                        CameraPreview {
                            objectName: "livePreview"
                            anchors.fill: parent
                            visible: !!modelData.showLivePreview
                            channelID: modelData.showLivePreview ? modelData.channelID : ""
                        }
                        ZoltText { objectName: "testMark"; anchors.centerIn: parent; font.pixelSize: 24
                                   visible: !!modelData.hasTested && modelData.testResult !== 0; text: "\u26A0" }
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            onEntered: {
                                var p = mapToItem(null, width, 0)
                                dlg.showCardPreview(card.cid, p.x, p.y)
                            }
                            onExited: dlg.hideCardPreview()
                        }
                        DialogButton {
                            objectName: "previewTestButton"
                            anchors { left: parent.left; bottom: parent.bottom; margins: 4 }
                            visible: !dlg.editorMode
                            enabled: !modelData.testing
                            text: qsTr("Test")
                            onClicked: dlg.testCamera(card.cid)
                        }
                    }
                    ZoltText {
                        objectName: "cardName"
                        x: 8; y: pictureBox.y + pictureBox.height + 4
                        width: pictureBox.width
                        elide: Text.ElideRight
                        visible: !dlg.editorMode
                        text: modelData.camName
                    }

                    // What the camera's connection data show outside the
                    // editor.
                    Column {
                        objectName: "cardDetails"
                        visible: !dlg.editorMode
                        x: card.single ? pictureBox.x + pictureBox.width + 16 : 8
                        y: card.single ? 8 : pictureBox.y + pictureBox.height + 24
                        spacing: 2
                        readonly property string none: "-"
                        ZoltText { visible: !card.single && card.mode !== "detail"
                                   text: qsTr("IP : ") + modelData.address }
                        ZoltText { visible: card.single; text: qsTr("Name") + ": " + modelData.camName }
                        ZoltText { visible: card.single; text: qsTr("Brand") + ": " + modelData.vender }
                        ZoltText { visible: card.single; text: qsTr("Model") + ": " + dlg.modelText(modelData) }
                        ZoltText { visible: !card.single && card.mode === "detail"
                                   text: qsTr("Barnd") + " " + qsTr("Model") + ": " + modelData.vender + " " + dlg.modelText(modelData) }
                        ZoltText { visible: card.single ? card.mode !== "minimal" : card.mode === "detail"
                                   text: (card.single ? qsTr("IP") + ": " : qsTr("IP:") + " ") + modelData.address }
                        ZoltText { visible: card.single ? card.mode !== "minimal" : card.mode === "detail"
                                   text: (card.single ? qsTr("Port") + ": " : qsTr("Port:") + " ") + modelData.port }
                        ZoltText { visible: card.single ? card.mode !== "minimal" : card.mode === "detail"
                                   text: (card.single ? qsTr("RTSP Port") + ": " : qsTr("RTSP Port:") + " ")
                                         + (card.portsOffered.rtsp ? modelData.rtsp_port : parent.none) }
                        ZoltText { visible: card.single ? card.mode !== "minimal" : card.mode === "detail"
                                   text: (card.single ? qsTr("HTTPS Port") + ": " : qsTr("HTTPS Port:") + " ")
                                         + (card.portsOffered.https ? modelData.https_port : parent.none) }
                        ZoltText { visible: card.mode === "detail"; text: qsTr("Account") + ": " + modelData.account }
                        Row {
                            visible: card.mode === "detail"
                            spacing: 6
                            ZoltText {
                                objectName: "detailPassword"
                                text: qsTr("Password") + ": " + (card.showPassword ? modelData.password
                                                                                   : "*".repeat(String(modelData.password).length))
                            }
                            PanelTextButton {
                                height: 20
                                text: card.showPassword ? qsTr("Hide password") : qsTr("Show password")
                                onClicked: card.showPassword = !card.showPassword
                            }
                        }
                    }

                    // The editor: every field editable ("IP", "Port" and
                    // "Account" required).
                    Grid {
                        objectName: "cardEditor"
                        visible: dlg.editorMode
                        x: card.single ? pictureBox.x + pictureBox.width + 16 : 8
                        y: card.single ? 8 : pictureBox.y + pictureBox.height + 4
                        columns: 2
                        columnSpacing: 6
                        rowSpacing: 2
                        ZoltText { text: card.single ? qsTr("Name") : qsTr("Camera Name") }
                        TextField { objectName: "nameField"; width: 150; height: 24; text: card.draft.camName
                                    validator: RegularExpressionValidator { regularExpression: /[^\/|\\:?<>*"'.]*/ }
                                    onTextEdited: dlg.setDraft(card.cid, "camName", text) }
                        ZoltText { text: qsTr("Brand") }
                        ComboBox {
                            objectName: "brandField"
                            width: 150; height: 24
                            editable: true
                            model: dlg.cameraInfo ? dlg.cameraInfo.brands.map(function(b) { return b.text }) : []
                            currentIndex: model.indexOf(card.draft.vender)
                            editText: card.draft.vender
                            onActivated: dlg.chooseBrand(card.cid, currentText)
                        }
                        ZoltText { text: qsTr("Model") }
                        ComboBox {
                            objectName: "modelField"
                            width: 150; height: 24
                            readonly property var models: dlg.modelsOf(card.draft.vender)
                            model: models.map(function(m) { return m.text })
                            // The row's model, else the brand's first.
                            currentIndex: {
                                var at = models.findIndex(function(m) { return String(m.value) === String(card.draft.umsid) })
                                return at >= 0 ? at : (models.length > 0 ? 0 : -1)
                            }
                            displayText: currentIndex >= 0 ? currentText : card.draft.umsid
                            onActivated: function(i) { dlg.chooseModel(card.cid, models[i].value) }
                        }
                        ZoltText { text: qsTr("IP") + "*" }
                        TextField { objectName: "addressField"; width: 150; height: 24; text: card.draft.address
                                    onTextEdited: dlg.setDraft(card.cid, "address", text) }
                        ZoltText { text: qsTr("Port") + "*" }
                        TextField { objectName: "portField"; width: 150; height: 24; maximumLength: 5; text: String(card.draft.port)
                                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                                    onTextEdited: dlg.setDraft(card.cid, "port", text) }
                        ZoltText { text: qsTr("RTSP Port") }
                        TextField { objectName: "rtspPortField"; width: 150; height: 24; maximumLength: 5
                                    enabled: card.portsOffered.rtsp
                                    text: card.portsOffered.rtsp ? String(card.draft.rtsp_port) : ""
                                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                                    onTextEdited: dlg.setDraft(card.cid, "rtsp_port", text) }
                        ZoltText { text: qsTr("HTTPS Port"); visible: card.portsOffered.https }
                        TextField { objectName: "httpsPortField"; width: 150; height: 24; maximumLength: 5
                                    visible: card.portsOffered.https; text: String(card.draft.https_port)
                                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                                    onTextEdited: dlg.setDraft(card.cid, "https_port", text) }
                        ZoltText { text: qsTr("Account") + "*" }
                        TextField { objectName: "accountField"; width: 150; height: 24; text: card.draft.account
                                    onTextEdited: dlg.setDraft(card.cid, "account", text) }
                        ZoltText { text: qsTr("Password") }
                        Row {
                            spacing: 4
                            TextField { objectName: "passwordField"; width: 120; height: 24; text: card.draft.password
                                        echoMode: card.showPassword ? TextInput.Normal : TextInput.Password
                                        onTextEdited: dlg.setDraft(card.cid, "password", text) }
                            PanelTextButton { height: 24; text: card.showPassword ? qsTr("Hide password") : qsTr("Show password")
                                              onClicked: card.showPassword = !card.showPassword }
                        }
                        Item { width: 1; height: 1; visible: card.single }
                        Row {
                            visible: card.single
                            spacing: 6
                            DialogButton { objectName: "editorTestButton"; text: qsTr("Test"); enabled: !modelData.testing
                                           onClicked: dlg.testCamera(card.cid) }
                            ZoltText { objectName: "editorTestHint"; width: 260; wrapMode: Text.WordWrap; color: "#ff6b6b"
                                       visible: !!modelData.hasTested && modelData.testResult !== 0
                                       text: qsTr("Test failed. Please check that the relevant settings and information are correct, and try again.") }
                        }
                    }
                }
            }

            // The stream, recording and snapshot settings of the cameras.
            Flickable {
                id: settingsFlick
                objectName: "settingsFlick"
                width: parent.width
                height: parent.height - cardList.height - 8
                contentHeight: settingsPage.implicitHeight
                clip: true
                readonly property bool scrollable: contentHeight > height
                onContentYChanged: dlg.followScroll(contentY, scrollable)
                onScrollableChanged: dlg.followScroll(contentY, scrollable)
                ConfigCameraPage {
                    id: settingsPage
                    width: parent.width
                    addCameraMode: false
                    autonomyGUID: dlg.autonomyGUID
                    onShowLoadingOverlay: if (!dlg.loading) dlg.pageBusy = true
                    onCloseLoadingOverlay: {
                        dlg.loading = false
                        dlg.pageBusy = false
                    }
                    onServerDisconnected: dlg.editCameraError(-8, 0)
                    onScheduleNotify: {
                        dlg.scheduleMessage = qsTr("The schedule settings have been successfully modified.")
                        scheduleMessageTimer.restart()
                    }
                    onShowSchedulePopup: function(guid) { dlg.openScheduleEditor(guid) }
                    onShowPreviewPopup: function(source, x, y) { dlg.showSettingsPreview(source, x, y) }
                    onHidePreviewPopup: previewPopup.close()
                    onShowZdewarpSetting: function(guid, streamId, mountType) { dlg.openDewarpSettings(guid, streamId, mountType) }
                    onQueryPreviewCameraObj: {
                        var cam = dlg.previewCameraObj()
                        if (cam)
                            setPreviewParamAndTest(cam)
                    }
                }
            }
        }
        Rectangle {
            objectName: "loadingOverlay"
            anchors.fill: parent
            anchors.topMargin: win.dragStripHeight
            visible: dlg.loading || dlg.pageBusy
            color: "#a0262a2f"
            MouseArea { anchors.fill: parent }
            ZoltText { anchors.centerIn: parent
                       text: dlg.loading ? qsTr("Loading camera settings...") : qsTr("Loading...") }
        }
        Rectangle {
            objectName: "savingOverlay"
            anchors.fill: parent
            visible: dlg.saving
            color: "#a0262a2f"
            MouseArea { anchors.fill: parent }
            Column {
                anchors.centerIn: parent
                spacing: 10
                ZoltText { text: qsTr("Saving settings...") }
                DialogButton { objectName: "cancelSaveButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
            }
        }
        ZoltText { objectName: "scheduleMessage"; visible: dlg.scheduleMessage !== ""; text: dlg.scheduleMessage
                   anchors { left: parent.left; leftMargin: 24; bottom: parent.bottom; bottomMargin: 30 } }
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
        Rectangle {
            objectName: "scheduleDimming"
            anchors.fill: parent
            z: 5
            visible: scheduleEditor.visible
            color: "#a0262a2f"
            MouseArea { anchors.fill: parent }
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
            // The editor's own Cancel and Apply take the popup's place.
            DialogButton { objectName: "editorApplyButton"; text: qsTr("Apply"); primary: true; visible: dlg.editorMode
                           onClicked: dlg.applyEditor() }
            DialogButton { objectName: "editorCancelButton"; text: qsTr("Cancel"); visible: dlg.editorMode
                           onClicked: dlg.cancelEditor() }
            DialogButton { objectName: "applyButton"; text: qsTr("Apply"); primary: true; visible: !dlg.editorMode
                           enabled: !dlg.saving && !dlg.loading && !!dlg.settingsRecord && dlg.editable.length > 0
                           onClicked: dlg.apply() }
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); visible: !dlg.editorMode
                           onClicked: dlg.requestClose() }
        }
    }
    // The model's name in the catalogue, else its identifier.
    function modelText(c) {
        var models = modelsOf(c.vender)
        var m = models.filter(function(x) { return String(x.value) === String(c.umsid) })[0]
        return m ? m.text : String(c.umsid || c.camModel || "")
    }
}
