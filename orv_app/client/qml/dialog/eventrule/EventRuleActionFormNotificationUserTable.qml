import QtQuick
import "qrc:/component"

// The push-notification form's accounts: a type filter (local or domain), a
// search, the rows with their paired-device counts and a refresh button.
// Rows the filters hide keep their check state; the header box acts on the
// shown rows only. Checks are written into `userModel` (a ListModel).
Column {
    id: table
    objectName: "notificationUserTable"
    property var userModel: null
    property bool isLoading: false
    property bool isDisabled: false
    property var deviceMap: ({})
    property int typeFilter: 0          // 0 local, 1 domain
    property string searchText: ""
    property int _revision: 0
    signal refreshRequested()
    signal selectionChanged()
    spacing: 6

    readonly property var visibleRows: shownRows(_revision, typeFilter, searchText)

    function shownRows() {
        var out = []
        if (!userModel)
            return out
        var needle = searchText.trim().toLowerCase()
        for (var i = 0; i < userModel.count; ++i) {
            var r = userModel.get(i)
            var domain = Number(r.userType) !== 0
            if ((typeFilter === 1) !== domain)
                continue
            if (needle !== "" && String(r.userName).toLowerCase().indexOf(needle) < 0)
                continue
            out.push(i)
        }
        return out
    }
    function shownChecked() {
        var n = 0
        for (var i = 0; i < visibleRows.length; ++i)
            if (userModel.get(visibleRows[i]).checked)
                ++n
        return n
    }
    function setChecked(i, on) {
        userModel.setProperty(i, "checked", on)
        ++_revision
        selectionChanged()
    }
    function toggleHeader() {
        var on = shownChecked() < visibleRows.length
        for (var i = 0; i < visibleRows.length; ++i)
            userModel.setProperty(visibleRows[i], "checked", on)
        ++_revision
        selectionChanged()
    }
    function devicesOf(name) {
        var n = deviceMap ? deviceMap[name] : undefined
        return n === undefined ? 0 : n
    }
    Connections {
        target: table.userModel
        function onCountChanged() { ++table._revision }
    }

    Row {
        spacing: 8
        enabled: !table.isDisabled
        FigmaPanelComboBox {
            objectName: "userTypeBox"
            width: 150
            model: [qsTr("Local user"), qsTr("Domain user")]
            currentIndex: table.typeFilter
            autoUpdate: false
            onActivated: function(index) { table.typeFilter = index }
        }
        FigmaTextField {
            objectName: "userSearchField"
            width: 180; height: 34
            hintText: qsTr("Search users")
            hasClearBtn: true
            text: table.searchText
            onTextChanged: table.searchText = text
        }
        GlyphButton {
            objectName: "refreshUsersButton"
            width: 34; height: 34
            glyph: "\u21BB"
            rotation: table.isLoading ? 180 : 0
            enabled: !table.isLoading && !table.isDisabled
            opacity: enabled ? 1 : 0.4
            onClicked: table.refreshRequested()
        }
    }
    Row {
        spacing: 8
        enabled: !table.isDisabled
        FigmaCheckBox {
            objectName: "headerCheck"
            autoCheckUpdated: false
            checked: table._revision >= 0 && table.visibleRows.length > 0
                     && table.shownChecked() === table.visibleRows.length
            onClicked: table.toggleHeader()
        }
        Text { width: 180; text: qsTr("User Name"); color: "#c0c6cc"; font.pixelSize: 13 + setting.fontOffset }
        Text { text: qsTr("Paired Devices"); color: "#c0c6cc"; font.pixelSize: 13 + setting.fontOffset }
    }
    Text {
        objectName: "userTableState"
        visible: table.isLoading || table.visibleRows.length === 0
        text: table.isLoading ? qsTr("Loading users...") : qsTr("No users found")
        color: "#c0c6cc"
        font.pixelSize: 13 + setting.fontOffset
    }
    Repeater {
        model: table.isLoading ? [] : table.visibleRows
        delegate: Row {
            spacing: 8
            enabled: !table.isDisabled
            readonly property var row: table._revision >= 0 ? table.userModel.get(modelData) : null
            FigmaCheckBox {
                objectName: "userCheck_" + (row ? row.userName : "")
                autoCheckUpdated: false
                checked: row ? row.checked : false
                onClicked: table.setChecked(modelData, !row.checked)
            }
            Text {
                width: 180
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: row ? row.userName : ""
                color: "#e6e6e6"
                font.pixelSize: 13 + setting.fontOffset
            }
            Text {
                text: row ? String(table.devicesOf(row.userName)) : "0"
                color: "#e6e6e6"
                font.pixelSize: 13 + setting.fontOffset
            }
        }
    }
}
