import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request
import "qrc:/CameraPageLog.js" as Log

// Step 1 of the camera addition wizard: the cameras the server finds on its
// network. Each time the page is shown it starts a scan of ten rounds, one
// request every `roundInterval` ms; the rounds' answers merge into "Cameras
// found", a camera once per model identifier and address. Ticking a camera
// moves it between "Cameras found" and "Selected".
Item {
    id: page
    objectName: "selectCamerasPage"
    property string autonomyGUID: ""
    property int roundInterval: 6000
    property int maxRounds: 10
    property int roundTimeout: 90000
    property int rounds: 0
    property bool paused: false
    readonly property bool finished: rounds >= maxRounds
    // Cameras {umsid, address, vender, model, mac_addr, port}.
    property var foundList: []
    property var selectedList: []
    property var seenKeys: ({})
    // The applied advanced search {start, end, account, password, port}, or null.
    property var advanced: null
    property alias scanConfigPopup: scanConfig
    property string sortColumn: "model"
    property bool sortAscending: false
    // Step 1 may always be left: with nothing selected step 2 starts empty.
    readonly property bool canGoToNext: true
    // Rounds of an earlier scan that answer late are dropped.
    property int scanGeneration: 0
    readonly property string scanButtonText: finished ? qsTr("Refresh") : paused ? qsTr("Search camera") : qsTr("Pause")

    Component { id: timerComponent; Timer { repeat: false } }

    onVisibleChanged: visible ? startScan() : stopScan()

    function startScan() {
        scanGeneration++
        foundList = []
        selectedList = []
        seenKeys = ({})
        rounds = 0
        paused = false
        sendRound()
        roundTimer.restart()
    }
    function stopScan() {
        roundTimer.stop()
        scanGeneration++
    }
    // The one scan button: a new scan after ten rounds, else pause or resume.
    function pressScanButton() {
        if (finished) {
            startScan()
        } else if (paused) {
            paused = false
            sendRound()
            roundTimer.restart()
        } else {
            paused = true
            roundTimer.stop()
        }
    }
    // From the advanced search: its values, or null for the basic scan.
    function applyAdvanced(values) {
        advanced = values
        startScan()
    }
    function scanUrl() {
        var url = Helper.buildApiUrl(dataService, globalData, autonomyGUID, "get_msas_list.cgi")
        if (url === "")
            return ""
        if (!advanced)
            return url + "&sub_function=Start_basic"
        var e = encodeURIComponent
        return url + "&sub_function=Start_basic_advanced&ip_start=" + e(advanced.start) + "&ip_end=" + e(advanced.end)
            + "&account=" + e(advanced.account) + "&password=" + e(advanced.password) + "&port=" + e(advanced.port)
    }
    function sendRound() {
        if (rounds >= maxRounds)
            return
        rounds++
        if (rounds >= maxRounds)
            roundTimer.stop()
        var url = scanUrl()
        if (url === "")
            return
        var generation = scanGeneration
        Log.write(dataService, "[SEND] " + url)
        Request.send(page, timerComponent, "GET", url, undefined, roundTimeout, function(status, text, timedOut) {
            Log.write(dataService, "[RECV] get_msas_list.cgi")
            if (generation !== page.scanGeneration || timedOut || status !== 200)
                return
            page.merge(parseScan(text))
        })
    }
    function xmlText(s) {
        return String(s).replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"')
            .replace(/&apos;/g, "'").replace(/&amp;/g, "&").trim()
    }
    // Every <umsid> starts a camera; its other elements are looked for up to
    // the next <umsid>. A missing element is empty, a missing port 0.
    function parseScan(text) {
        var s = String(text)
        var marks = []
        var re = /<umsid>([\s\S]*?)<\/umsid>/g
        var m
        while ((m = re.exec(s)) !== null)
            marks.push({ umsid: m[1], start: m.index, end: re.lastIndex })
        var out = []
        for (var i = 0; i < marks.length; ++i) {
            var seg = s.substring(marks[i].end, i + 1 < marks.length ? marks[i + 1].start : s.length)
            var field = function(name) {
                var r = new RegExp("<" + name + ">([\\s\\S]*?)</" + name + ">").exec(seg)
                return r ? xmlText(r[1]) : ""
            }
            var port = parseInt(field("port"), 10)
            out.push({ umsid: xmlText(marks[i].umsid), address: field("address"), vender: field("vender"),
                       model: field("model"), mac_addr: field("mac_addr"), port: isNaN(port) ? 0 : port })
        }
        return out
    }
    function merge(cameras) {
        var keys = Object.assign({}, seenKeys)
        var added = []
        for (var i = 0; i < cameras.length; ++i) {
            var c = cameras[i]
            var key = c.umsid + "_" + c.address
            if (c.umsid === "" || keys[key])
                continue
            keys[key] = true
            added.push(c)
        }
        seenKeys = keys
        if (added.length > 0)
            foundList = sorted(foundList.concat(added))
    }

    // ---- sorting: both lists by the column last clicked ----
    readonly property var columnFields: ({ brand: "vender", model: "model", ip: "address", mac: "mac_addr" })
    function sorted(list) {
        var field = columnFields[sortColumn]
        var asc = sortAscending
        return list.slice().sort(function(a, b) {
            var x = String(a[field]).toLowerCase(), y = String(b[field]).toLowerCase()
            var r = x < y ? -1 : x > y ? 1 : 0
            if (r !== 0)
                return asc ? r : -r
            // Equal keys keep a fixed order: by address.
            return String(a.address) < String(b.address) ? -1 : String(a.address) > String(b.address) ? 1 : 0
        })
    }
    // A first click sorts brand and address A to Z, model and MAC address Z to
    // A; a second click on the same column reverses.
    function sortBy(column) {
        if (sortColumn === column)
            sortAscending = !sortAscending
        else {
            sortColumn = column
            sortAscending = column === "brand" || column === "ip"
        }
        foundList = sorted(foundList)
        selectedList = sorted(selectedList)
    }
    function toggleFound(index) {
        var c = foundList[index]
        foundList = foundList.filter(function(x, i) { return i !== index })
        selectedList = sorted(selectedList.concat([c]))
    }
    function toggleSelected(index) {
        var c = selectedList[index]
        selectedList = selectedList.filter(function(x, i) { return i !== index })
        foundList = sorted(foundList.concat([c]))
    }
    // The selection as camera entries of step 2, and its signature.
    function selectedEntries() {
        return selectedList.map(function(c) {
            return { umsid: c.umsid, camName: "", address: c.address, vender: c.vender, camModel: c.model,
                     mac_addr: c.mac_addr, port: c.port, rtspPort: "554", httpsPort: "", account: "",
                     password: "", selected: true, tested: false, testResult: -1 }
        })
    }
    function selectionSignature() {
        return selectedList.map(function(c) { return c.umsid + "@" + c.address + "|" }).join("")
    }

    Timer {
        id: roundTimer
        objectName: "scanRoundTimer"
        interval: page.roundInterval
        repeat: true
        onTriggered: page.sendRound()
    }

    ScanConfigPopup {
        id: scanConfig
        objectName: "scanConfigPopup"
        topLevelWindow: page.Window.window
        onApplied: function(values) { page.applyAdvanced(values) }
    }

    Column {
        anchors.fill: parent
        spacing: 8
        ZoltText {
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("The following table lists the cameras found in this network. Select the camera(s) and click Next. If the camera you want to add is not on the list, click Next to manually add the camera.")
        }
        Row {
            spacing: 10
            DialogButton { objectName: "scanButton"; text: page.scanButtonText; onClicked: page.pressScanButton() }
            DialogButton { objectName: "advancedSearchButton"; text: qsTr("Advanced Search")
                           onClicked: scanConfig.open(page.advanced) }
            ZoltText {
                objectName: "scanProgress"
                visible: !page.finished
                text: qsTr("Scanning") + "... " + (page.rounds * 10) + "%"
            }
        }
        Repeater {
            model: [{ title: qsTr("Cameras found"), list: "foundList" }, { title: qsTr("Selected"), list: "selectedList" }]
            delegate: Column {
                width: page.width
                spacing: 4
                readonly property bool found: modelData.list === "foundList"
                ZoltText { text: modelData.title }
                Row {
                    spacing: 4
                    Repeater {
                        model: [{ key: "brand", text: qsTr("Brand") }, { key: "model", text: qsTr("Model") },
                                { key: "ip", text: qsTr("IP Address") }, { key: "mac", text: qsTr("MAC Address") }]
                        delegate: PanelTextButton {
                            width: 150; height: 24
                            text: modelData.text + (page.sortColumn === modelData.key ? (page.sortAscending ? " ▲" : " ▼") : "")
                            onClicked: page.sortBy(modelData.key)
                        }
                    }
                }
                ListView {
                    objectName: parent.found ? "foundCameraList" : "selectedCameraList"
                    width: parent.width
                    height: 110
                    clip: true
                    model: parent.found ? page.foundList : page.selectedList
                    delegate: Row {
                        spacing: 4
                        readonly property bool inFound: ListView.view.objectName === "foundCameraList"
                        CheckBox {
                            height: 22
                            checked: !parent.inFound
                            onToggled: parent.inFound ? page.toggleFound(index) : page.toggleSelected(index)
                        }
                        ZoltText { width: 110; text: modelData.vender; elide: Text.ElideRight }
                        ZoltText { width: 150; text: modelData.model; elide: Text.ElideRight }
                        ZoltText { width: 150; text: modelData.address }
                        ZoltText { width: 150; text: modelData.mac_addr }
                    }
                }
            }
        }
    }
}
