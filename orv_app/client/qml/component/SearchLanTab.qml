import QtQuick

// The LAN picker of the login and group dialogs: the servers the LAN
// discovery announces during a scan of 100 one-second steps, one row per
// name, address, type, ports and TLS, filtered, listed by name until a column
// is sorted.
// A click hands the host (index, server record) unless the host already has
// the server.
Item {
    id: tab
    objectName: "searchLanTab"

    property string searchText: ""
    property var alreadyAddedFn: function (ip, port, securePort, useSSL, serverType) { return false }
    property int selectedIndex: -1
    property bool showSelectionVisual: false
    readonly property bool searching: progressTimer.running
    property int searchProgress: 0
    readonly property int searchMaxProgress: 100
    readonly property bool restartCoolingDown: coolDown.running
    // -1: by name, ascending; 0-2: "Server Name", "Address", "Type".
    property int sortColumn: -1
    property bool sortAsc: true
    // Test seams: one progress step and the restart cool-down, in ms.
    property int stepMs: 1000
    property int coolDownMs: 5000
    readonly property alias rows: shown
    readonly property int recordCount: _records.length

    signal itemClicked(int index, var record)

    property var _records: []
    property bool _begun: false
    readonly property var _columns: ["serverName", "ip", "serverType"]

    function _text(v) { return v === undefined || v === null ? "" : String(v) }

    // One scan per showing of the tab.
    function beginSearch() {
        if (_begun)
            return
        _begun = true
        _scan()
    }
    // The operator's rescan, at most once every five seconds (a scan begun
    // by beginSearch arms no cool-down).
    function restart() {
        if (coolDown.running)
            return
        _begun = true
        _scan()
        coolDown.restart()
    }
    // Pause or the screen closing: the next start scans at once.
    function stop() {
        searchLanManager.stopSearching()
        progressTimer.stop()
        coolDown.stop()
        _begun = false
    }
    function clear() {
        _records = []
        _refresh()
    }

    function _scan() {
        clear()
        searchLanManager.stopSearching()
        searchLanManager.startSearching()
        searchProgress = 0
        progressTimer.restart()
    }

    // The manager's SearchLanNasObject: hostName, lanIP, useSsl, ports and
    // edition; the firmware texts are not known from a LAN search.
    function _recordOf(o) {
        return {
            serverName: _text(o.hostName), ip: _text(o.lanIP), port: _text(o.port),
            securePort: _text(o.securePort), useSSL: !!o.useSsl, user: "", pwd: "",
            serverType: _text(o.serverType), serverOSType: "-",
            fwWebUiPrefix: "", fwBuildDate: "", fwVersion: "", serverModel: "", category: "searchLan",
            deviceID: "", cloudDeviceName: "", userID: "", userEmail: "", forceSSL: !!o.forceSSL,
            lastActivedTime: 0
        }
    }

    // An announced server goes to the top unless it is listed already (the
    // same name, address, edition, ports and TLS).
    function addServer(o) {
        if (!o)
            return
        var r = _recordOf(o)
        for (var i = 0; i < _records.length; ++i) {
            var e = _records[i]
            if (e.serverName === r.serverName && e.ip === r.ip && e.serverType === r.serverType
                    && e.port === r.port && e.securePort === r.securePort && e.useSSL === r.useSSL)
                return
        }
        var records = _records.slice()
        records.unshift(r)
        _records = records
        _refresh()
    }

    function sortBy(column) {
        if (column === sortColumn)
            sortAsc = !sortAsc
        else {
            sortColumn = column
            sortAsc = true
        }
    }

    function _refresh() {
        var needle = searchText.toLowerCase()
        var list = _records.filter(function (r) {
            return needle === "" || r.serverName.toLowerCase().indexOf(needle) >= 0
                || r.ip.toLowerCase().indexOf(needle) >= 0
        })
        // By name, ascending, until the operator sorts a column.
        var field = sortColumn >= 0 && sortColumn < _columns.length ? _columns[sortColumn] : "serverName"
        var ascending = sortColumn >= 0 ? sortAsc : true
        list.sort(function (a, b) {
            var x = a[field].toLowerCase(), y = b[field].toLowerCase()
            var c = x < y ? -1 : (x > y ? 1 : 0)
            return ascending ? c : -c
        })
        shown.clear()
        for (var i = 0; i < list.length; ++i)
            shown.append({ record: list[i],
                           added: !!alreadyAddedFn(list[i].ip, list[i].port, list[i].securePort,
                                                   list[i].useSSL, list[i].serverType) })
    }

    function activate(index) {
        if (index < 0 || index >= shown.count || shown.get(index).added)
            return
        selectedIndex = index
        itemClicked(index, shown.get(index).record)
    }

    onSearchTextChanged: _refresh()
    onSortColumnChanged: _refresh()
    onSortAscChanged: _refresh()
    onAlreadyAddedFnChanged: _refresh()

    Connections {
        target: searchLanManager
        ignoreUnknownSignals: true
        function onNasObjectAdded(object) { tab.addServer(object) }
    }

    Timer {
        id: progressTimer
        interval: tab.stepMs
        repeat: true
        onTriggered: {
            tab.searchProgress = Math.min(tab.searchMaxProgress, tab.searchProgress + 1)
            if (tab.searchProgress >= tab.searchMaxProgress)
                stop()
        }
    }
    Timer { id: coolDown; interval: tab.coolDownMs }

    ListModel { id: shown }

    ServerRecordList {
        objectName: "lanList"
        anchors.fill: parent
        model: shown
        titles: [qsTr("Server Name"), qsTr("Address"), qsTr("Type")]
        fields: ["serverName", "ip"]
        sortColumn: tab.sortColumn
        sortAsc: tab.sortAsc
        empty: shown.count === 0
        emptyTitle: tab._records.length === 0 ? qsTr("No servers found") : qsTr("No servers match your search")
        emptyHint: tab._records.length === 0
                   ? qsTr("Please check if there are servers on your local network, or click the Sync button to search again.")
                   : ""
        onHeaderClicked: function (column) { tab.sortBy(column) }
        onRowClicked: function (index) { tab.activate(index) }
    }
}
