import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request
import "qrc:/CameraPageLog.js" as Log

// Step 2 of the camera addition wizard: the connection data of each camera,
// one row per camera, with the server's connection test per row, manual
// rows for a generic ONVIF camera, and the batch edit of the selected rows.
Item {
    id: page
    objectName: "editCameraPage"
    property string autonomyGUID: ""
    // The camera catalogue (brands with models, and the port lists).
    property var cameraInfo: null
    // Camera entries {umsid, camName, address, vender, camModel, mac_addr,
    // port, rtspPort, httpsPort, account, password, selected, tested, testResult}.
    property var cameras: []
    property string sortColumn: "brand"
    property bool sortAscending: false
    property int testTimeout: 90000
    property int testsRunning: 0
    readonly property int selectedCount: cameras.filter(function(c) { return c.selected }).length
    readonly property bool canGoToNext: true
    readonly property string failedHint: qsTr("Test failed. Please check that the relevant settings and information are correct, and try again.")
    // The batch edit popup asked for the selected rows.
    signal batchEditRequested(int count)
    // Every test started by a batch edit has settled.
    signal batchTestsSettled()

    Component { id: timerComponent; Timer { repeat: false } }

    function reset(entries) {
        cameras = sorted(entries.map(function(c) { return Object.assign({ selected: true, tested: false, testResult: -1 }, c) }))
    }
    function addManually() {
        cameras = cameras.concat([{ umsid: "0000002C0000000B", camName: "", address: "", vender: "ONVIF",
                                    camModel: "ONVIF Profile S+T Cameras", mac_addr: "", port: 80,
                                    rtspPort: "554", httpsPort: "443", account: "", password: "",
                                    selected: true, tested: false, testResult: -1 }])
    }
    function update(index, changes) {
        var list = cameras.slice()
        list[index] = Object.assign({}, list[index], changes)
        cameras = list
    }
    function setField(index, key, value) {
        var change = {}
        change[key] = key === "port" ? parseInt(value, 10) : value
        update(index, change)
    }
    function removeRow(index) {
        cameras = cameras.filter(function(c, i) { return i !== index })
    }
    function deleteSelected() {
        cameras = cameras.filter(function(c) { return !c.selected })
    }
    function selectAll(on) {
        cameras = cameras.map(function(c) { return Object.assign({}, c, { selected: on }) })
    }
    // An address and an account not blank and a port above 0 on every row.
    function rowsComplete() {
        return cameras.every(function(c) {
            var port = Number(c.port)
            return String(c.address || "").trim() !== "" && c.port !== "" && c.port !== null && !isNaN(port)
                && port > 0 && String(c.account || "").trim() !== ""
        })
    }

    // ---- the catalogue: pickers and the ports a model offers ----
    readonly property var catalogue: Helper.parseCameraInfo(cameraInfo)
    function brands() { return catalogue ? catalogue.brands : [] }
    function modelsOf(brandText) { return Helper.modelsOfBrand(catalogue, brandText) }
    function offersRtsp(umsid) { return Helper.portSupport(catalogue, umsid, true).rtsp }
    function offersHttps(umsid) { return Helper.portSupport(catalogue, umsid, true).https }
    function chooseBrand(index, brandText) {
        var models = modelsOf(brandText)
        update(index, { vender: brandText, umsid: models.length ? models[0].value : "",
                        camModel: models.length ? models[0].value : "" })
    }
    function chooseModel(index, value) { update(index, { umsid: value, camModel: value }) }

    // ---- sorting ----
    readonly property var columnFields: ({ name: "camName", brand: "vender", model: "camModel", ip: "address",
                                          port: "port", rtsp: "rtspPort", https: "httpsPort", account: "account",
                                          password: "password" })
    function sorted(list) {
        var field = columnFields[sortColumn], asc = sortAscending
        return list.slice().sort(function(a, b) {
            var x = a[field], y = b[field]
            if (field === "port") {
                x = Number(x) || 0; y = Number(y) || 0
            } else {
                x = String(x === undefined ? "" : x).toLowerCase(); y = String(y === undefined ? "" : y).toLowerCase()
            }
            var r = x < y ? -1 : x > y ? 1 : 0
            if (r !== 0)
                return asc ? r : -r
            // Equal keys keep a fixed order: by address.
            return String(a.address) < String(b.address) ? -1 : String(a.address) > String(b.address) ? 1 : 0
        })
    }
    // A first click sorts name and address A to Z and the other columns Z to
    // A (highest port first); a second click reverses.
    function sortBy(column) {
        if (sortColumn === column)
            sortAscending = !sortAscending
        else {
            sortColumn = column
            sortAscending = column === "name" || column === "ip"
        }
        cameras = sorted(cameras)
    }

    // ---- the connection test ----
    // 0 when the camera answered, -3 without address or port (nothing sent),
    // -4 without a usable reply, else the server's code. `done(code)`.
    function testRow(index, done) {
        var c = cameras[index]
        if (!c)
            return
        var finish = function(code) {
            for (var i = 0; i < page.cameras.length; ++i)
                if (page.cameras[i].testKey === key)
                    page.update(i, { testing: false, tested: true, testResult: code })
            if (done)
                done(code)
        }
        var key = String(Date.now()) + "-" + index + "-" + Math.random()
        update(index, { testKey: key, testing: true })
        if (String(c.address || "").trim() === "" || c.port === "" || c.port === null || c.port === undefined
                || isNaN(Number(c.port))) {
            finish(-3)
            return
        }
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "ipcam_test.cgi")
        if (url === "") {
            finish(-4)
            return
        }
        url = Helper.buildConnectionTestUrl(url, Object.assign({}, c, { address: String(c.address).trim() }), true)
        Log.write(dataService, "[SEND] " + url)
        testsRunning++
        Request.send(page, timerComponent, "GET", url, undefined, testTimeout, function(status, text, timedOut) {
            page.testsRunning--
            Log.write(dataService, "[RECV] ipcam_test.cgi\n" + text)
            var t = String(text).trim()
            finish(!timedOut && status === 200 && /^-?[0-9]+$/.test(t) ? parseInt(t, 10) : -4)
        })
    }
    function testSelected(done) {
        var rows = []
        for (var i = 0; i < cameras.length; ++i)
            if (cameras[i].selected)
                rows.push(i)
        var left = rows.length
        if (left === 0) {
            if (done)
                done()
            return
        }
        rows.forEach(function(i) { page.testRow(i, function() { if (--left === 0 && done) done() }) })
    }
    // The batch edit's values into every selected row (port, RTSP and HTTPS
    // ports, account and password as given, also when empty; brand and model
    // only when both were given), then every selected row tested.
    function applyBatch(v) {
        cameras = cameras.map(function(c) {
            if (!c.selected)
                return c
            var o = Object.assign({}, c, { port: parseInt(v.port, 10), rtspPort: v.rtspPort, httpsPort: v.httpsPort,
                                           account: v.account, password: v.password, tested: false, testResult: -1 })
            if (v.brand !== "" && v.model !== "") {
                o.vender = v.brand
                o.umsid = v.model
                o.camModel = v.model
            }
            return o
        })
        testSelected(function() { page.batchTestsSettled() })
    }

    Column {
        anchors.fill: parent
        spacing: 6
        Row {
            spacing: 10
            ZoltText { objectName: "selectedCount"; text: qsTr("Selected:") + " " + page.selectedCount }
            ZoltText { objectName: "totalCount"; text: qsTr("Total:") + " " + page.cameras.length }
            DialogButton { objectName: "addManuallyButton"; text: qsTr("Add Manually"); onClicked: page.addManually() }
            DialogButton {
                id: actionButton
                objectName: "actionButton"
                text: qsTr("Action")
                enabled: page.selectedCount > 0
                onClicked: actionMenu.popup()
                Menu {
                    id: actionMenu
                    MenuItem { text: qsTr("Test"); onTriggered: page.testSelected() }
                    MenuItem { text: qsTr("Batch edit"); onTriggered: page.batchEditRequested(page.selectedCount) }
                    MenuSeparator {}
                    MenuItem { text: qsTr("Delete"); palette.windowText: "red"; onTriggered: page.deleteSelected() }
                }
            }
        }
        Row {
            spacing: 4
            CheckBox { objectName: "selectAllBox"; height: 22; checked: page.cameras.length > 0 && page.selectedCount === page.cameras.length
                       onToggled: page.selectAll(checked) }
            Repeater {
                model: [{ key: "name", text: qsTr("Name"), w: 110 }, { key: "brand", text: qsTr("Brand"), w: 110 },
                        { key: "model", text: qsTr("Model"), w: 130 }, { key: "ip", text: qsTr("IP Address") + "*", w: 110 },
                        { key: "port", text: qsTr("Port") + "*", w: 56 }, { key: "rtsp", text: qsTr("RTSP Port"), w: 56 },
                        { key: "https", text: qsTr("HTTPS Port"), w: 56 }, { key: "account", text: qsTr("Account") + "*", w: 80 },
                        { key: "password", text: qsTr("Password"), w: 90 }]
                delegate: PanelTextButton { width: modelData.w; height: 24; text: modelData.text; onClicked: page.sortBy(modelData.key) }
            }
            ZoltText { width: 100; text: qsTr("Action") }
        }
        ListView {
            objectName: "editCameraRows"
            width: parent.width
            height: parent.height - 70
            clip: true
            model: page.cameras
            delegate: Row {
                spacing: 4
                readonly property bool rtsp: page.offersRtsp(modelData.umsid)
                readonly property bool https: page.offersHttps(modelData.umsid)
                CheckBox { height: 26; checked: !!modelData.selected; onToggled: page.update(index, { selected: checked }) }
                TextField { objectName: "name"; width: 110; text: modelData.camName
                            validator: RegularExpressionValidator { regularExpression: /[^\/|\\:?<>*"'.]*/ }
                            onTextEdited: page.update(index, { camName: text }) }
                ComboBox { objectName: "brand"; width: 110; editable: true
                           model: page.brands().map(function(b) { return b.text })
                           currentIndex: model.indexOf(modelData.vender)
                           editText: modelData.vender
                           onActivated: page.chooseBrand(index, currentText) }
                ComboBox { objectName: "model"; width: 130
                           readonly property var models: page.modelsOf(modelData.vender)
                           model: models.map(function(m) { return m.text })
                           displayText: currentIndex >= 0 ? currentText : modelData.camModel
                           currentIndex: models.findIndex(function(m) { return m.value === modelData.umsid })
                           onActivated: function(i) { page.chooseModel(index, models[i].value) } }
                TextField { objectName: "address"; width: 110; text: modelData.address
                            onTextEdited: page.update(index, { address: text }) }
                TextField { objectName: "port"; width: 56; maximumLength: 5; text: String(modelData.port)
                            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                            onTextEdited: page.setField(index, "port", text) }
                TextField { objectName: "rtspPort"; width: 56; maximumLength: 5; visible: parent.rtsp
                            text: modelData.rtspPort; onTextEdited: page.update(index, { rtspPort: text }) }
                ZoltText { width: 56; visible: !parent.rtsp; text: "-" }
                TextField { objectName: "httpsPort"; width: 56; maximumLength: 5; visible: parent.https
                            text: modelData.httpsPort; onTextEdited: page.update(index, { httpsPort: text }) }
                ZoltText { width: 56; visible: !parent.https; text: "-" }
                TextField { objectName: "account"; width: 80; text: modelData.account
                            onTextEdited: page.update(index, { account: text }) }
                TextField { objectName: "password"; width: 90; text: modelData.password
                            echoMode: showPw.checked ? TextInput.Normal : TextInput.Password
                            onTextEdited: page.update(index, { password: text }) }
                CheckBox { id: showPw; height: 26 }
                DialogButton { objectName: "testButton"; text: qsTr("Test"); enabled: !modelData.testing
                               onClicked: page.testRow(index) }
                DialogButton { objectName: "deleteButton"; text: qsTr("Delete"); onClicked: page.removeRow(index) }
                ZoltText {
                    objectName: "testMark"
                    visible: !!modelData.tested
                    text: modelData.testResult === 0 ? "✓" : "⚠"
                    ToolTip.visible: markArea.containsMouse && modelData.testResult !== 0
                    ToolTip.text: page.failedHint
                    MouseArea { id: markArea; anchors.fill: parent; hoverEnabled: true }
                }
            }
        }
    }
}
