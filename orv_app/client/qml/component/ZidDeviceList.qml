import QtQuick
import "modelutil.js" as ModelUtil

// The account-device picker of the login and group dialogs: the recording
// servers registered to the signed-in accounts, filtered by the search text
// and sorted by a header. Without a signed-in account it offers the sign-in;
// a click hands the host the device's index and server record, unless the
// host says it is already added.
//
// Rows of deviceDelegateModel (array or ListModel), as the account sign-in
// delivers them: serverName, ip, port, securePort, useSSL, user, pwd,
// serverType, serverOSType, fwWebUiPrefix, fwBuildDate, fwVersion,
// serverModel, deviceID, cloudDeviceName, userID, userEmail, accessToken,
// refreshToken, zidLoginEnabled, forceSSL, lastActivedTime, and
// deviceCategory ("myDevice", "sharedToMe" or "organization").
Item {
    id: tab
    objectName: "zidDeviceList"

    property var deviceDelegateModel: null
    property int deviceCount: ModelUtil.count(deviceDelegateModel)
    property bool hasLoggedInAccounts: false
    property bool isLoading: false
    property string searchText: ""
    property var alreadyAddedFn: function (ip, port, securePort, useSSL, serverType) { return false }
    property bool sortable: true
    // Title of the second column (the cloud device name).
    property string secondColumnTitle: qsTr("Address")
    property int selectedIndex: -1
    property bool showSelectionVisual: false
    // 0-2: server name, address, server type.
    property int sortColumn: 0
    property bool sortAsc: true
    // The order as one number: column x 2, plus 1 for descending.
    readonly property int sortOrderIndex: sortColumn * 2 + (sortAsc ? 0 : 1)
    readonly property alias rows: shown
    // What the list says instead of rows ("" while rows are shown).
    readonly property string stateText: isLoading ? qsTr("Loading...")
        : shown.count > 0 ? ""
        : searchText !== "" ? qsTr("No servers match your search")
        : !hasLoggedInAccounts ? qsTr("Sign in with your ZOLT account to access your registered devices")
        : qsTr("No surveillance systems found")
    readonly property bool _signInState: !isLoading && !hasLoggedInAccounts && searchText === "" && shown.count === 0

    signal itemClicked(int index, var record)
    signal signInRequested()

    readonly property var _columns: ["serverName", "ip", "serverType"]

    function _text(v) { return v === undefined || v === null ? "" : String(v) }

    function _recordOf(m) {
        return {
            serverName: _text(m.serverName), ip: _text(m.ip), port: _text(m.port),
            securePort: _text(m.securePort), useSSL: !!m.useSSL, user: _text(m.user), pwd: _text(m.pwd),
            serverType: _text(m.serverType), serverOSType: _text(m.serverOSType),
            fwWebUiPrefix: _text(m.fwWebUiPrefix), fwBuildDate: _text(m.fwBuildDate),
            fwVersion: _text(m.fwVersion), serverModel: _text(m.serverModel),
            category: "ZIDDevice", deviceID: _text(m.deviceID), cloudDeviceName: _text(m.cloudDeviceName),
            userID: _text(m.userID), userEmail: _text(m.userEmail), forceSSL: !!m.forceSSL,
            lastActivedTime: Number(m.lastActivedTime) || 0,
            accessToken: _text(m.accessToken), refreshToken: _text(m.refreshToken),
            zidLoginEnabled: !!m.zidLoginEnabled
        }
    }

    function sortBy(column) {
        if (!sortable)
            return
        if (column === sortColumn)
            sortAsc = !sortAsc
        else {
            sortColumn = column
            sortAsc = true
        }
    }

    function refresh() {
        var needle = searchText.toLowerCase()
        var list = []
        var n = ModelUtil.count(deviceDelegateModel)
        for (var i = 0; i < n; ++i) {
            var m = ModelUtil.get(deviceDelegateModel, i) || {}
            var r = _recordOf(m)
            if (needle !== "" && r.serverName.toLowerCase().indexOf(needle) < 0
                    && r.ip.toLowerCase().indexOf(needle) < 0 && r.cloudDeviceName.toLowerCase().indexOf(needle) < 0)
                continue
            list.push({ source: i, record: r, category: _text(m.deviceCategory) })
        }
        var field = sortable && sortColumn >= 0 && sortColumn < _columns.length ? _columns[sortColumn] : ""
        if (field !== "")
            list.sort(function (a, b) {
                var x = a.record[field].toLowerCase(), y = b.record[field].toLowerCase()
                var c = x < y ? -1 : (x > y ? 1 : a.source - b.source)
                return sortAsc ? c : -c
            })
        shown.clear()
        for (var j = 0; j < list.length; ++j) {
            var rec = list[j].record
            shown.append({ source: list[j].source, record: rec,
                           badge: list[j].category === "sharedToMe" ? qsTr("Shared")
                                  : list[j].category === "organization" ? qsTr("Organization") : "",
                           added: !!alreadyAddedFn(rec.ip, rec.port, rec.securePort, rec.useSSL, rec.serverType) })
        }
    }

    // The host's click on a row; greyed-out rows do nothing.
    function activate(index) {
        if (index < 0 || index >= shown.count || shown.get(index).added)
            return
        selectedIndex = index
        itemClicked(shown.get(index).source, shown.get(index).record)
    }

    onDeviceDelegateModelChanged: refresh()
    onDeviceCountChanged: refresh()
    onSearchTextChanged: refresh()
    onSortColumnChanged: refresh()
    onSortAscChanged: refresh()
    onAlreadyAddedFnChanged: refresh()
    Component.onCompleted: refresh()

    // A ListModel handed in changes in place.
    Connections {
        target: tab.deviceDelegateModel && tab.deviceDelegateModel.count !== undefined ? tab.deviceDelegateModel : null
        ignoreUnknownSignals: true
        function onCountChanged() { tab.refresh() }
        function onDataChanged() { tab.refresh() }
    }

    ListModel { id: shown }

    ServerRecordList {
        objectName: "zidList"
        anchors.fill: parent
        visible: !tab.isLoading && !tab._signInState
        model: shown
        titles: [qsTr("Server Name"), tab.secondColumnTitle, qsTr("Type")]
        fields: ["serverName", "cloudDeviceName"]
        sortColumn: tab.sortable ? tab.sortColumn : -1
        sortAsc: tab.sortAsc
        empty: shown.count === 0
        emptyTitle: tab.stateText
        onHeaderClicked: function (column) { tab.sortBy(column) }
        onRowClicked: function (index) { tab.activate(index) }
    }

    Column {
        objectName: "zidState"
        anchors.centerIn: parent
        visible: tab.isLoading || tab._signInState
        spacing: 12
        ZoltText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tab.stateText
            color: "white"
            fontSize: 14
        }
        PanelTextButton {
            objectName: "zidSignIn"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tab._signInState
            text: qsTr("Sign in ZOLT account")
            onClicked: tab.signInRequested()
        }
    }
}
