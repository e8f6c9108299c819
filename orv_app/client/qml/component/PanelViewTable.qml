import QtQuick

// Check-box table of views: only the views the account may see
// (dataService.accessright.viewShowRight) and that are not local-only; the
// rows follow rights changes, checked views staying checked.
CheckTableBase {
    id: views
    objectName: "panelViewTable"
    columns: [{ title: qsTr("Name"), field: "viewName" }]
    rowKey: function (entry) { return String(entry.viewID) }
    rowFilter: function (entry) {
        var rights = dataService.accessright
        return !entry.isLocal && !!rights && typeof rights.viewShowRight === "function"
            && !!rights.viewShowRight(String(entry.viewID))
    }

    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onNotifyAccessRightUpdate() { views.reload() }
        function onAccessrightChanged() { views.reload() }
    }
}
