import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request
import "qrc:/CameraPageLog.js" as Log

// Adds cameras to one recording server in four steps: the cameras the server
// finds ("Camera Selection"), their connection data ("Edit Camera Settings"),
// the recording settings ("Edit Stream Settings") and a "Summary"; "Add"
// sends them all in one request. A failed Add keeps the wizard on its
// summary with every row, so the operator can try again; success and the
// operator's Cancel close it.
Item {
    id: dlg
    objectName: "addCameraPopup"
    visible: false
    property var topLevelWindow: null
    property int totalCameraNum: 0
    property string autonomyGUID: ""
    readonly property var statusAry: ["selectCamera", "editCamera", "configCamera", "reviewCamera"]
    property int statusIdx: -1
    readonly property string stepStatus: statusIdx >= 0 ? statusAry[statusIdx] : ""
    // The step-1 selection that step 2 was last filled from.
    property string editStepSeedSignature: ""
    // The camera catalogue; its brands feed every brand picker.
    property var cameraInfoList: null
    // The rows of step 2.
    property alias cameras: editPage.cameras
    // The pages of the steps, and the scan's round interval (a test's seam).
    property alias selectCamerasPage: selectPage
    property alias editCameraPage: editPage
    property alias reviewCameraPage: reviewPage
    property alias batchEditPopup: batchPopup
    property alias configCameraPage: settingsPage
    property alias scanRoundInterval: selectPage.roundInterval
    property var currentHttp: null
    property bool adding: false
    property bool cancellingAdd: false
    // The settings page's queries run ("Checking").
    property bool checking: false
    property int baseTimeout: 90000
    property int perCameraTimeout: 15000
    property int catalogueTimeout: 90000
    readonly property bool shown: win.visible
    readonly property var currentPage: [selectPage, editPage, settingsPage, reviewPage][Math.max(0, statusIdx)]
    signal addCameraSuccess(int count)
    signal addCameraError(int code, int subCode)

    Component { id: timerComponent; Timer { repeat: false } }

    function show() {
        adding = false
        editStepSeedSignature = ""
        editPage.reset([])
        fetchCatalogue()
        statusIdx = 0
        win.showAtCenter()
    }
    function close() {
        if (currentHttp) {
            cancellingAdd = true
            currentHttp.abort()
        }
        batchPopup.close()
        scheduleEditor.visible = false
        settingsPage.forgetSavedSchedules()
        checking = false
        win.close()
        statusIdx = -1
        globalData.showBgOverlay = false
    }
    // A reply of an earlier fetch or of an earlier session is ignored, so a
    // new session never shows the former server's catalogue.
    property int catalogueRun: 0
    function fetchCatalogue() {
        var run = ++catalogueRun
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "cam_info.json")
        if (url === "")
            return
        Log.write(dataService, "[SEND] " + url)
        Request.send(dlg, timerComponent, "GET", url, undefined, catalogueTimeout, function(status, text) {
            if (run !== dlg.catalogueRun)
                return
            Log.write(dataService, "[RECV] cam_info.json")
            var reply = Request.parse(text)
            if (status === 200 && reply && reply.success === true)
                dlg.cameraInfoList = reply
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

    // The rows of step 2 as the camera tab and tests reach them.
    function addManually() { editPage.addManually() }
    function setField(index, key, value) { editPage.setField(index, key, value) }
    function removeRow(index) { editPage.removeRow(index) }
    function rowsComplete() { return editPage.rowsComplete() }

    function next() {
        if (adding || checking || statusIdx < 0 || statusIdx >= statusAry.length - 1 || !currentPage.canGoToNext)
            return
        if (statusIdx === 0) {
            var signature = selectPage.selectionSignature()
            if (signature !== editStepSeedSignature) {
                editPage.reset(selectPage.selectedEntries())
                editStepSeedSignature = signature
            }
        } else if (statusIdx === 1) {
            if (!editPage.rowsComplete()) {
                addCameraError(-10, 0)
                return
            }
            // The settings page starts anew for the cameras of step 2.
            settingsPage.forgetSavedSchedules()
            checking = true
            settingsPage.clear()
            settingsPage.setCameraData(editPage.cameras)
            settingsPage.queryData()
        } else if (statusIdx === 2) {
            reviewPage.rebuild(settingsPage.cameraArray, settingsPage.cameraSettingOption)
        }
        statusIdx++
    }
    function back() {
        if (adding || statusIdx <= 0)
            return
        if (statusIdx === 2) {
            // The settings page's queries are left behind.
            checking = false
            settingsPage.clear()
        }
        statusIdx--
    }
    function add() {
        if (adding)
            return
        var list = cameras
        var record = settingsPage.cameraSettingOption
        if (list.length === 0 || !record) {
            addCameraError(-9, 0)
            return
        }
        if (!rowsComplete()) {
            addCameraError(-10, 0)
            return
        }
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "recording_settings.cgi")
        if (url === "") {
            addCameraError(-2, 0)
            return
        }
        var body = Helper.buildRecordingSettingsBody(record, true) + Helper.buildConnectionArray(list, record, true)
        var count = list.length
        adding = true
        cancellingAdd = false
        Log.write(dataService, "[SEND] " + url + "\n" + body)
        currentHttp = Request.send(dlg, timerComponent, "POST", url, body, baseTimeout + perCameraTimeout * count,
                                   function(status, text, timedOut) {
            Log.write(dataService, "[RECV] recording_settings.cgi set_settings\n" + text)
            dlg.currentHttp = null
            dlg.adding = false
            var reply = Request.parse(text)
            if (dlg.cancellingAdd) {
                // The operator's Cancel: closed, and no message.
                dlg.cancellingAdd = false
                return dlg.addCameraError(-3, 0)
            }
            if (!timedOut && status === 200 && reply && reply.success === true) {
                win.close()
                dlg.statusIdx = -1
                globalData.showBgOverlay = false
                return dlg.addCameraSuccess(count)
            }
            // A failure leaves the wizard on its summary with every row.
            if (timedOut)
                return dlg.addCameraError(-1, 0)
            if (status !== 200)
                return dlg.addCameraError(-2, status)
            if (!reply)
                return dlg.addCameraError(-8, 0)
            dlg.addCameraError(1, reply.error_code !== undefined ? Number(reply.error_code) : -1)
        })
    }
    function pressReturn() {
        if (statusIdx === statusAry.length - 1) {
            if (addButton.enabled)
                add()
        } else if (nextButton.enabled) {
            next()
        }
    }

    // ---- schedules ----
    // The settings page's "View details": the schedule editor over the
    // wizard, behind a dimming layer. A saved schedule reloads the page with
    // it selected (the page shows the notice); a failed save reports -6, a
    // failed deletion -7, each with the editor's code; the editor stays open
    // when the name is taken, for another name.
    property alias scheduleEditor: scheduleEditor
    function openScheduleEditor(guid) {
        scheduleEditor.autonomyGUID = autonomyGUID
        scheduleEditor.currentScheduleID = guid || ""
        scheduleEditor.visible = true
    }
    function scheduleSaved(code, guid) {
        if (code !== 0) {
            if ((code >>> 0) !== 0x94057503)
                scheduleEditor.visible = false
            return addCameraError(-6, code)
        }
        scheduleEditor.visible = false
        settingsPage.scheduleSaved(code, guid)
    }
    function scheduleDeleted(code, guid) {
        if (code !== 0) {
            scheduleEditor.visible = false
            return addCameraError(-7, code)
        }
        settingsPage.deleteSchedle(guid)
    }

    BatchEditCamPopup {
        id: batchPopup
        topLevelWindow: dlg.topLevelWindow
        cameraInfo: dlg.cameraInfoList
        onApplyToAll: function(values) { editPage.applyBatch(values) }
        onCancelled: win.showAtCenter()
    }
    Connections {
        target: editPage
        function onBatchEditRequested(count) {
            win.hide()
            batchPopup.open(count)
        }
        function onBatchTestsSettled() {
            if (!batchPopup.visible)
                return
            batchPopup.finish()
            win.showAtCenter()
        }
    }

    BaseDialog {
        id: win
        objectName: "addCameraWindow"
        title: [qsTr("Camera Selection"), qsTr("Edit Camera Settings"), qsTr("Edit Stream Settings"),
                qsTr("Summary")][Math.max(0, dlg.statusIdx)]
        topLevelWindow: dlg.topLevelWindow
        isModalDialog: false
        resizableHeight: false
        width: 1180
        height: 560
        onEscapeKeyPressed: dlg.close()
        onReturnKeyPressed: dlg.pressReturn()
        Item {
            x: 24; y: win.dragStripHeight
            width: win.width - 48
            height: win.height - win.dragStripHeight - 80
            SelectCamerasPage {
                id: selectPage
                anchors.fill: parent
                autonomyGUID: dlg.autonomyGUID
                visible: win.visible && dlg.statusIdx === 0
            }
            EditCameraPage {
                id: editPage
                anchors.fill: parent
                autonomyGUID: dlg.autonomyGUID
                cameraInfo: dlg.cameraInfoList
                visible: dlg.statusIdx === 1
            }
            // The recording settings the cameras are added with.
            Flickable {
                anchors.fill: parent
                visible: dlg.statusIdx === 2
                contentHeight: settingsPage.implicitHeight
                clip: true
                ConfigCameraPage {
                    id: settingsPage
                    width: parent.width
                    addCameraMode: true
                    autonomyGUID: dlg.autonomyGUID
                    readonly property bool canGoToNext: !!cameraSettingOption
                    onShowLoadingOverlay: dlg.checking = true
                    onCloseLoadingOverlay: dlg.checking = false
                    onServerDisconnected: {
                        dlg.checking = false
                        dlg.addCameraError(-2, 0)
                        if (dlg.statusIdx === 2)
                            dlg.statusIdx = 1
                    }
                    onShowSchedulePopup: function(guid) { dlg.openScheduleEditor(guid) }
                }
            }
            Rectangle {
                objectName: "checkingOverlay"
                anchors.fill: parent
                visible: dlg.checking
                color: "#a0262a2f"
                MouseArea { anchors.fill: parent }
                ZoltText { anchors.centerIn: parent; text: qsTr("Checking") }
            }
            ReviewCameraPage {
                id: reviewPage
                anchors.fill: parent
                totalCameraNum: dlg.totalCameraNum
                visible: dlg.statusIdx === 3
            }
            Rectangle {
                objectName: "addingOverlay"
                anchors.fill: parent
                visible: dlg.adding
                color: "#a0262a2f"
                MouseArea { anchors.fill: parent }
                Column {
                    anchors.centerIn: parent
                    spacing: 10
                    ZoltText { text: qsTr("Adding cameras...") }
                    DialogButton { objectName: "cancelAddButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
                }
            }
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
            DialogButton { objectName: "backButton"; text: qsTr("Back"); visible: dlg.statusIdx > 0
                           enabled: !dlg.adding; onClicked: dlg.back() }
            DialogButton { id: nextButton; objectName: "nextButton"; text: qsTr("Next"); primary: true
                           visible: dlg.statusIdx < dlg.statusAry.length - 1
                           enabled: !dlg.adding && !dlg.checking && dlg.currentPage.canGoToNext; onClicked: dlg.next() }
            DialogButton { id: addButton; objectName: "addButton"; text: qsTr("Add"); primary: true
                           visible: dlg.statusIdx === dlg.statusAry.length - 1
                           enabled: !dlg.adding && dlg.currentPage.canGoToNext; onClicked: dlg.add() }
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
        }
    }
}
