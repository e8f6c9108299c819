import QtQuick

// Check-box table of the servers a LAN search found: at most
// maxSelectedRowCount checked rows; a server whose type reads "Already added"
// cannot be checked and does not count when all rows are checked. Hiding the
// table stops the discovery; showing it reloads the rows.
CheckTableBase {
    id: lan
    objectName: "panelSearchLanTable"
    maxSelectedRowCount: 10
    // The host's count of servers already in its list.
    property int alreadyExistedCount: 0
    columns: [{ title: qsTr("Server Name"), field: "serverName" }, { title: qsTr("Address"), field: "ip" },
              { title: qsTr("Type"), field: "serverType" }]
    rowCheckable: function (entry) { return entry.serverType !== "Already added" }

    onVisibleChanged: {
        if (!visible)
            searchLanManager.stopSearching()
        else
            reload()
    }
}
