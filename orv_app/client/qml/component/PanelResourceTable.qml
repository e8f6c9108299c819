import QtQuick

// The "Search Scope:" table of the current server's views, cameras and
// e-maps (entries with type "view", "camera" or "emap", id and name): views
// and e-maps the account may not see and local-only entries are left out, the
// rows follow rights changes, and the unchecked entries are what the search
// keeps out.
CheckTableBase {
    id: resources
    objectName: "panelResourceTable"
    readonly property string title: qsTr("Search Scope:")
    columns: [{ title: qsTr("Name"), field: "name" }, { title: qsTr("Type"), field: "type" }]
    rowKey: function (entry) { return String(entry.type) + ":" + String(entry.id) }
    rowFilter: function (entry) {
        if (entry.isLocal)
            return false
        var rights = dataService.accessright
        if (!rights)
            return false
        if (entry.type === "view")
            return typeof rights.viewShowRight === "function" && !!rights.viewShowRight(String(entry.id))
        if (entry.type === "emap")
            return typeof rights.emapShowRight === "function" && !!rights.emapShowRight(String(entry.id))
        return entry.type === "camera"
    }

    function uncheckedEntries() {
        var out = []
        for (var i = 0; i < rows.count; ++i)
            if (!rows.get(i).checked)
                out.push(rows.get(i).entry)
        return out
    }

    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onNotifyAccessRightUpdate() { resources.reload() }
        function onAccessrightChanged() { resources.reload() }
    }
}
