import QtQuick
import QtQuick.Window
import "modelutil.js" as ModelUtil

// The server drop-down of the feature screens: the host's rows (the first one
// is "All", then one per server with text, value, guid, disable and type),
// searchable and sortable by name or address. Choosing a row emits
// selected(source index), 0 for "All".
ZoltPopupItem {
    id: popup
    objectName: "serverSelectPopup"
    autoPlace: false
    width: popupWidth
    height: Math.min(maxPopupHeight, content.implicitHeight)

    property var sourceModel: []
    property int currentIndex: 0
    property real popupWidth: 300
    property real maxPopupHeight: 300
    // "" keeps the host's order; "name" or "ip", ascending or not.
    property string sortKey: ""
    property bool sortAsc: true
    property string searchText: ""
    // The rows shown: { sourceIndex, text, value, disable, type }.
    readonly property alias rows: shown

    signal selected(int index)

    property var _all: []
    property string _filteredFor: ""

    // Opening again closes it.
    function toggle() {
        if (opened) {
            close()
            return
        }
        var rows = []
        for (var i = 1; i < ModelUtil.count(sourceModel); ++i) {
            var e = ModelUtil.get(sourceModel, i) || {}
            rows.push({ sourceIndex: i, text: String(e.text || ""), value: String(e.value || ""),
                        guid: String(e.guid || ""), disable: !!e.disable, type: String(e.type || "") })
        }
        _all = rows
        _filteredFor = ""
        searchField.text = ""
        searchText = ""
        _rebuild(_all)
        popup.popup()
        _place()
        searchField.textInput.forceActiveFocus()
    }

    // Inside the window: 20 pixels from its right edge, upwards when the
    // list would come within 20 pixels of its bottom.
    function _place() {
        var host = hostItem()
        if (!host)
            return
        if (x + width > host.width - 20)
            x = Math.max(0, host.width - 20 - width)
        if (y + height > host.height - 20) {
            y = Math.max(0, y - height - ownerHeight)
            opensUpward = true
        }
    }

    // The address of a row: the text in its trailing parentheses.
    function addressOf(text) {
        var m = /\(([^()]*)\)\s*$/.exec(text)
        return m ? m[1] : ""
    }

    function sortBy(key) {
        if (sortKey === key)
            sortAsc = !sortAsc
        else {
            sortKey = key
            sortAsc = true
        }
        _rebuild(_currentRows())
    }

    function _matches(row, needle) {
        return needle === "" || row.text.toLowerCase().indexOf(needle) >= 0
            || row.value.toLowerCase().indexOf(needle) >= 0
    }
    function _currentRows() {
        var out = []
        for (var i = 0; i < shown.count; ++i)
            out.push(shown.get(i).row)
        return out
    }
    // A search that only grew filters what is shown; any other change starts
    // again from all rows.
    function _filter(text) {
        var needle = text.toLowerCase()
        var base = needle.indexOf(_filteredFor) === 0 && _filteredFor !== "" ? _currentRows() : _all
        _filteredFor = needle
        _rebuild(base.filter(function (r) { return _matches(r, needle) }))
    }
    function _rebuild(list) {
        var sorted = list.slice()
        if (sortKey !== "") {
            sorted.sort(function (a, b) {
                var x = (sortKey === "ip" ? addressOf(a.text) : a.text).toLowerCase()
                var y = (sortKey === "ip" ? addressOf(b.text) : b.text).toLowerCase()
                var c = x < y ? -1 : (x > y ? 1 : 0)
                return sortAsc ? c : -c
            })
        }
        shown.clear()
        for (var i = 0; i < sorted.length; ++i)
            shown.append({ row: sorted[i] })
    }

    function choose(sourceIndex) {
        currentIndex = sourceIndex
        selected(sourceIndex)
        close()
    }
    function chooseRow(index) {
        if (index < 0 || index >= shown.count || shown.get(index).row.disable)
            return
        choose(shown.get(index).row.sourceIndex)
    }

    onSearchTextChanged: _filter(searchText)

    // The window's "close every popup".
    Connections {
        target: popup.Window.window
        ignoreUnknownSignals: true
        function onCloseAllPopup() { popup.close() }
    }

    ListModel { id: shown }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "#2b2f34"
        border.color: "#3c4046"
    }

    Column {
        id: content
        width: popup.width
        topPadding: 8
        bottomPadding: 8
        spacing: 4
        FigmaTextField {
            id: searchField
            objectName: "serverSearch"
            x: 8
            width: popup.width - 16
            height: 30
            hintText: qsTr("Search")
            onTextChanged: popup.searchText = text
        }
        Row {
            x: 8
            spacing: 12
            Repeater {
                model: [{ key: "name", label: qsTr("Name") }, { key: "ip", label: qsTr("IP") }]
                delegate: ZoltText {
                    objectName: "sort_" + modelData.key
                    text: modelData.label + (popup.sortKey === modelData.key ? (popup.sortAsc ? " ▲" : " ▼") : "")
                    fontSize: 12
                    color: "#9aa0a6"
                    MouseArea { anchors.fill: parent; onClicked: popup.sortBy(modelData.key) }
                }
            }
        }
        Item {
            objectName: "allRow"
            width: popup.width
            height: 30
            ZoltText {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: ModelUtil.textAt(popup.sourceModel, 0) || qsTr("All")
                color: popup.currentIndex === 0 ? "#1c8ae7" : "#e6e6e6"
            }
            MouseArea { anchors.fill: parent; onClicked: popup.choose(0) }
        }
        ListView {
            id: list
            objectName: "serverRows"
            width: popup.width
            height: Math.min(contentHeight, popup.maxPopupHeight - 110)
            clip: true
            model: shown
            delegate: Item {
                width: list.width
                height: 30
                opacity: row.disable ? 0.4 : 1
                ZoltText {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: row.text
                    color: popup.currentIndex === row.sourceIndex ? "#1c8ae7" : "#e6e6e6"
                }
                MouseArea { anchors.fill: parent; onClicked: popup.chooseRow(index) }
            }
        }
        ZoltText {
            objectName: "noResults"
            x: 12
            visible: shown.count === 0
            text: qsTr("No results found")
            color: "#9aa0a6"
        }
    }
}
