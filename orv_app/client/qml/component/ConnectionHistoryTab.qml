import QtQuick

// The connection-history picker of the login and group dialogs: every server
// of the stored login profiles, one row per server, address, user and type,
// filtered by the search text and sorted by a header. A click hands the host
// the server record of the row, unless the host says it is already added.
Item {
    id: tab
    objectName: "connectionHistoryTab"

    property string searchText: ""
    // (ip, port, securePort, useSSL, serverType) -> true greys the row out.
    property var alreadyAddedFn: function (ip, port, securePort, useSSL, serverType) { return false }
    property bool excludeMigrationPeers: false
    readonly property int recordCount: _records.length
    // -1: newest first; 0-3: "Server Name", "Address", "User", "Type".
    property int sortColumn: -1
    property bool sortAsc: true
    // The rows shown, in order (server records).
    readonly property alias rows: shown

    signal itemClicked(var record)

    property var _records: []
    readonly property var _columns: ["serverName", "ip", "user", "serverType"]

    function _text(v) { return v === undefined || v === null ? "" : String(v) }

    function _recordOf(m) {
        return {
            serverName: _text(m.serverName), ip: _text(m.ip), port: _text(m.port),
            securePort: _text(m.securePort), useSSL: !!m.ssl, user: _text(m.user), pwd: _text(m.pwd),
            serverType: _text(m.serverType), serverOSType: _text(m.serverOSType),
            fwWebUiPrefix: _text(m.fwWebUiPrefix), fwBuildDate: _text(m.fwBuildDate),
            fwVersion: _text(m.fwVersion), serverModel: _text(m.serverModel),
            category: _text(m.deviceID) !== "" ? "ZIDDevice" : "normal",
            deviceID: _text(m.deviceID), cloudDeviceName: _text(m.cloudDeviceName),
            userID: _text(m.userID), userEmail: _text(m.userEmail), forceSSL: false,
            lastActivedTime: Number(m.lastActivedTime) || 0
        }
    }

    // One server and user keep one row per server type; a row without a type
    // gives way to a typed one, whichever comes first.
    function _merge(records, r) {
        var key = r.ip + "|" + r.port + "|" + r.securePort + "|" + r.user
        var untyped = -1
        for (var i = 0; i < records.length; ++i) {
            var o = records[i]
            if (o.ip + "|" + o.port + "|" + o.securePort + "|" + o.user !== key)
                continue
            if (r.serverType === "" || o.serverType === r.serverType)
                return
            if (o.serverType === "")
                untyped = i
        }
        if (untyped >= 0)
            records[untyped] = r
        else
            records.unshift(r)
    }

    function reset() {
        var records = []
        var profiles = globalData.loadLoginProfileList("DESC") || []
        for (var p = 0; p < profiles.length; ++p) {
            var guid = profiles[p].profileGUID
            if (excludeMigrationPeers && globalData.isMigrationPeerProfile(guid))
                continue
            var members = globalData.loadLoginProfileMemberList(guid, "DESC") || []
            for (var m = 0; m < members.length; ++m)
                _merge(records, _recordOf(members[m]))
        }
        _records = records
        _refresh()
    }

    function clear() {
        _records = []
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
                || r.ip.toLowerCase().indexOf(needle) >= 0 || r.user.toLowerCase().indexOf(needle) >= 0
        })
        var field = sortColumn >= 0 && sortColumn < _columns.length ? _columns[sortColumn] : ""
        list.sort(function (a, b) {
            if (field === "")
                return b.lastActivedTime - a.lastActivedTime
            var x = a[field].toLowerCase(), y = b[field].toLowerCase()
            var c = x < y ? -1 : (x > y ? 1 : 0)
            return sortAsc ? c : -c
        })
        shown.clear()
        for (var i = 0; i < list.length; ++i)
            shown.append({ record: list[i],
                           added: !!alreadyAddedFn(list[i].ip, list[i].port, list[i].securePort,
                                                   list[i].useSSL, list[i].serverType) })
    }

    // The host's click on a row; greyed-out rows do nothing.
    function activate(index) {
        if (index < 0 || index >= shown.count || shown.get(index).added)
            return
        itemClicked(shown.get(index).record)
    }

    onSearchTextChanged: _refresh()
    onSortColumnChanged: _refresh()
    onSortAscChanged: _refresh()
    onAlreadyAddedFnChanged: _refresh()
    Component.onCompleted: reset()

    ListModel { id: shown }

    ServerRecordList {
        objectName: "historyList"
        anchors.fill: parent
        model: shown
        titles: [qsTr("Server Name"), qsTr("Address"), qsTr("User"), qsTr("Type")]
        fields: ["serverName", "ip", "user"]
        sortColumn: tab.sortColumn
        sortAsc: tab.sortAsc
        empty: shown.count === 0
        emptyTitle: tab._records.length === 0 ? qsTr("No connection history") : qsTr("No servers match your search")
        emptyHint: tab._records.length === 0 ? qsTr("Use the other tabs to discover and add servers.") : ""
        onHeaderClicked: function (column) { tab.sortBy(column) }
        onRowClicked: function (index) { tab.activate(index) }
    }
}
