import QtQuick
import "modelutil.js" as ModelUtil

// Shared behaviour of the check-box tables (channels, views, resources, found
// servers): a row per entry of the host's model with a check box, a header box,
// optional single choice, a limit on checked rows, rows that cannot be
// checked, up and down buttons that move blocks of checked rows, and column
// sorting. Tables say which columns they show and which rows they keep.
Item {
    id: table

    property var sourceModel: []
    property bool onlyOneChecked: false
    property bool enableSort: false
    property bool showUpDownBtn: false
    // 0: no limit.
    property int maxSelectedRowCount: 0
    // [{ title, field }] of the text columns.
    property var columns: [{ title: qsTr("Name"), field: "name" }]
    // Entry -> false leaves it out of the table.
    property var rowFilter: function (entry) { return true }
    // Entry -> false: the row shows but cannot be checked.
    property var rowCheckable: function (entry) { return true }
    property string sortField: ""
    property bool sortAsc: true
    property int selectedRowCount: 0
    readonly property alias rows: rowModel
    readonly property bool allChecked: _checkableCount() > 0 && selectedRowCount === _checkableCount()

    function _checkableCount() {
        var n = 0
        for (var i = 0; i < rowModel.count; ++i)
            if (rowModel.get(i).checkable)
                ++n
        return n
    }
    function _count() {
        var n = 0
        for (var i = 0; i < rowModel.count; ++i)
            if (rowModel.get(i).checked)
                ++n
        selectedRowCount = n
    }

    // Entry -> what names it across reloads (checked rows stay checked).
    property var rowKey: function (entry) { return entry }

    // Rows from the host's model; entries with "checked" keep it, and so do
    // the rows checked before.
    function reload() {
        var before = checkedEntries().map(function (e) { return rowKey(e) })
        rowModel.clear()
        for (var i = 0; i < ModelUtil.count(sourceModel); ++i) {
            var e = ModelUtil.get(sourceModel, i)
            if (e === undefined || e === null || !rowFilter(e))
                continue
            var can = !!rowCheckable(e)
            var was = before.indexOf(rowKey(e)) >= 0
            rowModel.append({ entry: e, checked: can && (!!e.checked || was), checkable: can })
        }
        if (enableSort && sortField !== "")
            _sort()
        _count()
    }

    function setRowChecked(index, on) {
        if (index < 0 || index >= rowModel.count || !rowModel.get(index).checkable)
            return
        if (on && !rowModel.get(index).checked) {
            if (onlyOneChecked) {
                for (var i = 0; i < rowModel.count; ++i)
                    rowModel.setProperty(i, "checked", false)
            } else if (maxSelectedRowCount > 0 && selectedRowCount >= maxSelectedRowCount) {
                return
            }
        }
        rowModel.setProperty(index, "checked", on)
        _count()
    }
    function toggleRow(index) {
        if (index >= 0 && index < rowModel.count)
            setRowChecked(index, !rowModel.get(index).checked)
    }

    // Some checked: check all; otherwise all or none flip.
    function headerClicked() {
        var some = selectedRowCount > 0 && !allChecked
        var on = some || selectedRowCount === 0
        if (onlyOneChecked && on)
            return
        for (var i = 0; i < rowModel.count; ++i) {
            if (!rowModel.get(i).checkable)
                continue
            if (on && !rowModel.get(i).checked && maxSelectedRowCount > 0 && selectedRowCount >= maxSelectedRowCount)
                break
            rowModel.setProperty(i, "checked", on)
            _count()
        }
        _count()
    }

    // Every block of consecutive checked rows one place up (down); a block
    // already at the edge stays.
    function moveUp() {
        for (var i = 1; i < rowModel.count; ++i)
            if (rowModel.get(i).checked && !rowModel.get(i - 1).checked)
                rowModel.move(i, i - 1, 1)
    }
    function moveDown() {
        for (var i = rowModel.count - 2; i >= 0; --i)
            if (rowModel.get(i).checked && !rowModel.get(i + 1).checked)
                rowModel.move(i, i + 1, 1)
    }

    function sortBy(field) {
        if (!enableSort)
            return
        if (field === sortField)
            sortAsc = !sortAsc
        else {
            sortField = field
            sortAsc = true
        }
        _sort()
    }
    function _sort() {
        var list = []
        for (var i = 0; i < rowModel.count; ++i) {
            var r = rowModel.get(i)
            list.push({ entry: r.entry, checked: r.checked, checkable: r.checkable })
        }
        var f = sortField
        list.sort(function (a, b) {
            var x = String(a.entry[f] || "").toLowerCase(), y = String(b.entry[f] || "").toLowerCase()
            var c = x < y ? -1 : (x > y ? 1 : 0)
            return sortAsc ? c : -c
        })
        rowModel.clear()
        for (var j = 0; j < list.length; ++j)
            rowModel.append(list[j])
    }

    // The entries in table order, and the checked ones.
    function entries() {
        var out = []
        for (var i = 0; i < rowModel.count; ++i)
            out.push(rowModel.get(i).entry)
        return out
    }
    function checkedEntries() {
        var out = []
        for (var i = 0; i < rowModel.count; ++i)
            if (rowModel.get(i).checked)
                out.push(rowModel.get(i).entry)
        return out
    }

    onSourceModelChanged: reload()
    Component.onCompleted: reload()

    ListModel { id: rowModel }

    Row {
        id: header
        width: parent.width
        height: 32
        FigmaCheckBox {
            objectName: "headerCheck"
            anchors.verticalCenter: parent.verticalCenter
            checked: table.allChecked
            indeterminate: table.selectedRowCount > 0 && !table.allChecked
            autoCheckUpdated: false
            onClicked: table.headerClicked()
        }
        Repeater {
            model: table.columns
            delegate: ZoltText {
                width: (header.width - 30) / table.columns.length
                leftPadding: 8
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.title + (table.sortField === modelData.field ? (table.sortAsc ? " ▲" : " ▼") : "")
                color: "#9aa0a6"
                fontSize: 12
                MouseArea { anchors.fill: parent; onClicked: table.sortBy(modelData.field) }
            }
        }
    }

    ListView {
        id: list
        objectName: "tableRows"
        anchors { top: header.bottom; left: parent.left; right: parent.right
                  bottom: upDown.visible ? upDown.top : parent.bottom }
        clip: true
        model: rowModel
        delegate: Item {
            width: list.width
            height: 32
            opacity: model.checkable ? 1 : 0.4
            Row {
                anchors.verticalCenter: parent.verticalCenter
                FigmaCheckBox {
                    anchors.verticalCenter: parent.verticalCenter
                    checked: model.checked
                    autoCheckUpdated: false
                    enabled: model.checkable
                }
                Repeater {
                    model: table.columns
                    delegate: ZoltText {
                        width: (list.width - 30) / table.columns.length
                        leftPadding: 8
                        elide: Text.ElideRight
                        text: String(entry[modelData.field] === undefined ? "" : entry[modelData.field])
                        fontSize: 13
                    }
                }
            }
            MouseArea { anchors.fill: parent; onClicked: table.toggleRow(index) }
        }
    }

    Row {
        id: upDown
        visible: table.showUpDownBtn
        anchors.bottom: parent.bottom
        spacing: 8
        height: visible ? 32 : 0
        FigmaButton { objectName: "upButton"; text: "▲"; onClicked: table.moveUp() }
        FigmaButton { objectName: "downButton"; text: "▼"; onClicked: table.moveDown() }
    }
}
