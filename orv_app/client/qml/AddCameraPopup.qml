import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request

// Adds cameras to one recording server: the operator enters each camera's
// connection data, and "Add" sends them all with the server's default
// recording settings in one request.
Item {
    id: dlg
    objectName: "addCameraPopup"
    visible: false
    property var topLevelWindow: null
    property int totalCameraNum: 0
    property string autonomyGUID: ""
    // Camera entries {umsid, camName, address, vender, camModel, mac_addr, port, rtspPort, httpsPort, account, password}
    property var cameras: []
    property var currentHttp: null
    property bool adding: false
    property int baseTimeout: 90000
    property int perCameraTimeout: 15000
    readonly property bool shown: win.visible
    signal addCameraSuccess(int count)
    signal addCameraError(int code, int subCode)

    function show() {
        cameras = []
        adding = false
        win.showAtCenter()
    }
    function close() {
        if (currentHttp)
            currentHttp.abort()
        win.close()
        globalData.showBgOverlay = false
    }
    // A generic ONVIF camera the operator fills in.
    function addManually() {
        cameras = cameras.concat([{ umsid: "0000002C0000000B", camName: "", address: "", vender: "ONVIF",
                                    camModel: "ONVIF Profile S+T Cameras", mac_addr: "", port: 80,
                                    rtspPort: "554", httpsPort: "443", account: "", password: "" }])
    }
    function setField(index, key, value) {
        var list = cameras.slice()
        var row = Object.assign({}, list[index])
        row[key] = key === "port" ? parseInt(value, 10) : value
        list[index] = row
        cameras = list
    }
    function removeRow(index) {
        cameras = cameras.filter(function(c, i) { return i !== index })
    }
    // Address, a port above 0 and the account are required.
    function rowsComplete() {
        return cameras.every(function(c) {
            var port = Number(c.port)
            return String(c.address).trim() !== "" && !isNaN(port) && port > 0 && String(c.account).trim() !== ""
        })
    }
    Component { id: timerComponent; Timer { repeat: false } }
    function add() {
        if (adding)
            return
        if (cameras.length === 0) {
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
        var record = Helper.defaultSettings()
        var body = Helper.buildRecordingSettingsBody(record, true) + Helper.buildConnectionArray(cameras, record, true)
        var count = cameras.length
        adding = true
        // The log gets the body with "***" for the camera passwords.
        var masked = cameras.map(function(c) { return Object.assign({}, c, { password: "***" }) })
        dataService.writeNetworkLog("", "[SEND] " + dataService.maskUrlSecrets(url) + "\n"
                                        + Helper.buildRecordingSettingsBody(record, true)
                                        + Helper.buildConnectionArray(masked, record, true))
        currentHttp = Request.send(dlg, timerComponent, "POST", url, body, baseTimeout + perCameraTimeout * count,
                                   function(status, text, timedOut) {
            dataService.writeNetworkLog("", "[RECV] recording_settings.cgi set_settings\n" + text)
            dlg.currentHttp = null
            dlg.adding = false
            var reply = Request.parse(text)
            // Whatever the outcome, the wizard closes after the request.
            win.close()
            globalData.showBgOverlay = false
            if (timedOut)
                return dlg.addCameraError(-1, 0)
            if (status !== 200)
                return dlg.addCameraError(-2, status)
            if (!reply)
                return dlg.addCameraError(-8, 0)
            if (reply.success === true)
                return dlg.addCameraSuccess(count)
            dlg.addCameraError(1, reply.error_code !== undefined ? Number(reply.error_code) : -1)
        })
    }

    BaseDialog {
        id: win
        objectName: "addCameraWindow"
        title: qsTr("Edit Camera Settings")
        topLevelWindow: dlg.topLevelWindow
        isModalDialog: false
        resizableHeight: false
        width: 760
        height: 480
        onEscapeKeyPressed: dlg.close()
        onReturnKeyPressed: if (addButton.enabled) dlg.add()
        Column {
            x: 24; y: win.dragStripHeight
            width: win.width - 48
            spacing: 8
            ZoltText { text: qsTr("Total:") + " " + dlg.cameras.length + "   " + qsTr("Cameras added") + ": "
                             + dlg.totalCameraNum }
            ListView {
                objectName: "addCameraRows"
                width: parent.width
                height: 300
                clip: true
                model: dlg.cameras
                delegate: Row {
                    spacing: 6
                    TextField { objectName: "name"; width: 140; placeholderText: qsTr("Name"); text: modelData.camName
                                validator: RegularExpressionValidator { regularExpression: /[^\/|\\:?<>*"'.]*/ }
                                onTextEdited: dlg.setField(index, "camName", text) }
                    TextField { objectName: "address"; width: 130; placeholderText: qsTr("IP Address") + "*"
                                text: modelData.address; onTextEdited: dlg.setField(index, "address", text) }
                    TextField { objectName: "port"; width: 60; placeholderText: qsTr("Port") + "*"; maximumLength: 5
                                text: String(modelData.port); onTextEdited: dlg.setField(index, "port", text) }
                    TextField { objectName: "account"; width: 110; placeholderText: qsTr("Account") + "*"
                                text: modelData.account; onTextEdited: dlg.setField(index, "account", text) }
                    TextField { objectName: "password"; width: 110; placeholderText: qsTr("Password")
                                echoMode: TextInput.Password; text: modelData.password
                                onTextEdited: dlg.setField(index, "password", text) }
                    DialogButton { text: qsTr("Delete"); onClicked: dlg.removeRow(index) }
                }
            }
            DialogButton { objectName: "addManuallyButton"; text: qsTr("Add Manually"); onClicked: dlg.addManually() }
            ZoltText { visible: dlg.adding; text: qsTr("Adding cameras...") }
        }
        Row {
            anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 10
            DialogButton { id: addButton; objectName: "addButton"; text: qsTr("Add"); primary: true
                           enabled: !dlg.adding && dlg.cameras.length > 0; onClicked: dlg.add() }
            DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
        }
    }
}
