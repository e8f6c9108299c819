import QtQuick

// A check menu of the session's servers (dataService.autonomyList, kept in
// step, new servers checked): "Select All" and one box per server; Apply
// emits apply(display text), "Server (All)" or "Server (<checked count>)".
ZoltPopupItem {
    id: menu
    objectName: "serverListCheckMenu"
    width: 260
    height: column.implicitHeight + 12

    readonly property alias servers: model
    property int _revision: 0
    readonly property int checkedCount: {
        var n = _revision >= 0 ? 0 : 0
        for (var i = 0; i < model.count; ++i)
            if (model.get(i).checked)
                ++n
        return n
    }
    readonly property bool allChecked: model.count > 0 && checkedCount === model.count
    readonly property string displayText: qsTr("Server") + (allChecked ? qsTr(" (All)") : " (" + checkedCount + ")")

    signal apply(string text)

    function setChecked(index, on) {
        model.setProperty(index, "checked", on)
        ++_revision
    }
    function toggleAll() {
        var on = !allChecked
        for (var i = 0; i < model.count; ++i)
            model.setProperty(i, "checked", on)
        ++_revision
    }
    function checkedGuids() {
        var out = []
        for (var i = 0; i < model.count; ++i)
            if (model.get(i).checked)
                out.push(model.get(i).guid)
        return out
    }
    function applyChecks() {
        apply(displayText)
        close()
    }

    ServerListSync { id: model; onCountChanged: ++menu._revision }

    Rectangle { anchors.fill: parent; radius: 6; color: "#2b2f34"; border.color: "#3c4046" }
    Column {
        id: column
        x: 8; y: 6
        width: menu.width - 16
        spacing: 4
        FigmaCheckBox {
            objectName: "selectAllServers"
            text: qsTr("Select All")
            autoCheckUpdated: false
            checked: menu.allChecked
            indeterminate: menu.checkedCount > 0 && !menu.allChecked
            onClicked: menu.toggleAll()
        }
        Repeater {
            model: model
            delegate: FigmaCheckBox {
                width: column.width
                text: model.name + " (" + model.ip + ")"
                autoCheckUpdated: false
                checked: model.checked
                onClicked: menu.setChecked(index, !model.checked)
            }
        }
        FigmaButton { objectName: "applyServers"; text: qsTr("Apply"); onClicked: menu.applyChecks() }
    }
}
