import QtQuick
import "modelutil.js" as ModelUtil

// The login history drop-down of the login dialog: one row per entry of the
// host's model (its alias, else its host name), narrowed by filterString and
// by three kind switches, in one of four orders, with an edit mode that offers
// rename and remove per row. Choosing a row emits triggered(model index) and
// closes the menu.
ZoltPopupItem {
    id: menu
    objectName: "historyMenu"

    property var model: []
    property bool showEdit: false
    property real itemWidth: 350
    property real itemHeight: 44
    property real maxWidth: 600
    property string filterString: ""
    // Kind switches: hide the ORV Pro / Vodiz / Surveillance, the Center or
    // the Keldrum entries.
    property bool hideProKinds: false
    property bool hideCenter: false
    property bool hideKeldrum: false
    readonly property bool filterActive: hideProKinds || hideCenter || hideKeldrum
    // 0 "Name (A to Z)", 1 "Name (Z to A)", 2 "Newest", 3 "Oldest".
    property int sortOrder: 2
    property bool editMode: false
    // Model indexes of the rows shown, in order.
    property var shownIndexes: []

    signal triggered(int index)
    signal rename(int index)
    signal removeRow(int index)
    signal modelIndexChanged()
    // "Refresh": the saved accounts, newest first, for the login dialog to
    // reload their devices ({ userID, userEmail, userAvatar, accessToken,
    // refreshToken } each).
    signal accountsRefreshed(var accounts)

    // Account sign-in offered by this client.
    property bool accountSignInEnabled: typeof globalData !== "undefined" && globalData.isZIDEnabled === true

    readonly property var sortNames: [qsTr("Name (A to Z)"), qsTr("Name (Z to A)"), qsTr("Newest"), qsTr("Oldest")]
    readonly property var _proKinds: ["ORV Pro", "ORV Vodiz", "ORV Surveillance"]
    property var _filteredFrom: null
    property string _filteredFor: ""

    width: Math.min(maxWidth, Math.max(itemWidth, _longest + 80))
    height: column.implicitHeight
    property real _longest: 0

    function labelOf(index) {
        var e = ModelUtil.get(model, index) || {}
        if (e.alias)
            return String(e.alias)
        var host = String(e.hostName || "")
        return host === "Multi-Server Mode" ? qsTr("Multi-Server Mode") : host
    }
    function _kindShown(e) {
        var type = String(e.serverType || "")
        if (hideProKinds && _proKinds.indexOf(type) >= 0)
            return false
        if (hideCenter && type === "ORV Center")
            return false
        if (hideKeldrum && type === "ORV Keldrum")
            return false
        return true
    }

    // A filter text that only grew narrows the rows shown; any other change
    // starts from the whole model.
    function refresh() {
        var needle = filterString.toLowerCase()
        var grew = _filteredFrom !== null && _filteredFor !== "" && needle.indexOf(_filteredFor) === 0
        var base = []
        if (grew)
            base = _filteredFrom
        else
            for (var i = 0; i < ModelUtil.count(model); ++i)
                base.push(i)
        var textShown = base.filter(function (i) {
            return needle === "" || labelOf(i).toLowerCase().indexOf(needle) >= 0
        })
        _filteredFrom = textShown
        _filteredFor = needle
        var out = textShown.filter(function (i) { return _kindShown(ModelUtil.get(model, i) || {}) })
        out.sort(function (a, b) {
            if (sortOrder === 2 || sortOrder === 3) {
                var ta = Number(ModelUtil.field(model, a, "time", 0)) || 0
                var tb = Number(ModelUtil.field(model, b, "time", 0)) || 0
                return sortOrder === 2 ? tb - ta : ta - tb
            }
            var x = labelOf(a).toLowerCase(), y = labelOf(b).toLowerCase()
            var c = x < y ? -1 : (x > y ? 1 : 0)
            return sortOrder === 0 ? c : -c
        })
        shownIndexes = out
        var longest = 0
        for (var j = 0; j < out.length; ++j) {
            metrics.text = labelOf(out[j])
            longest = Math.max(longest, metrics.advanceWidth)
        }
        _longest = longest
    }

    // A stored account entry is its fields joined by ":"; the avatar URL
    // holds one ":" of its own, so an entry with an avatar has six pieces.
    function parseAccount(entry) {
        var parts = String(entry).split(":")
        if (parts.length < 5)
            return null
        var avatar = parts.length >= 6 ? parts[2] + ":" + parts[3] : parts[2]
        return { userID: parts[0], userEmail: parts[1], userAvatar: avatar,
                 accessToken: parts[parts.length - 2], refreshToken: parts[parts.length - 1] }
    }
    function refreshAccounts() {
        if (!accountSignInEnabled)
            return
        var rows = globalData.getZIDAccountsHistory("ORDER BY time DESC") || []
        var accounts = []
        for (var i = 0; i < rows.length; ++i) {
            var a = parseAccount(rows[i])
            if (a)
                accounts.push(a)
        }
        accountsRefreshed(accounts)
    }

    function choose(index) {
        triggered(index)
        close()
    }
    // The host changed its model (after rename or remove).
    function modelUpdated() {
        _filteredFrom = null
        refresh()
        modelIndexChanged()
    }

    onModelChanged: modelUpdated()
    onFilterStringChanged: refresh()
    onHideProKindsChanged: refresh()
    onHideCenterChanged: refresh()
    onHideKeldrumChanged: refresh()
    onSortOrderChanged: refresh()
    onAboutToShow: refresh()

    TextMetrics { id: metrics; font.family: "Roboto"; font.pixelSize: 14 + setting.fontOffset }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "#2b2f34"
        border.color: "#3c4046"
    }

    Column {
        id: column
        width: menu.width
        topPadding: 6
        bottomPadding: 6
        Row {
            x: 8
            spacing: 8
            visible: menu.showEdit || menu.accountSignInEnabled
            GlyphButton {
                objectName: "historyEdit"
                visible: menu.showEdit
                glyph: "✎"
                tooltip: qsTr("Enable edit")
                onClicked: menu.editMode = !menu.editMode
            }
            PanelTextButton {
                objectName: "historyRefresh"
                visible: menu.accountSignInEnabled
                text: qsTr("Refresh")
                onClicked: menu.refreshAccounts()
            }
            ZoltText {
                objectName: "historyFilterIcon"
                visible: menu.filterActive
                text: "⏷"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Repeater {
            objectName: "historyRows"
            model: menu.shownIndexes
            delegate: Item {
                width: menu.width
                height: menu.itemHeight
                ZoltText {
                    x: 12
                    width: parent.width - (menu.editMode ? 90 : 24)
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: menu.labelOf(modelData)
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !menu.editMode
                    onClicked: menu.choose(modelData)
                }
                Row {
                    visible: menu.editMode
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    spacing: 4
                    GlyphButton { objectName: "rename_" + modelData; glyph: "✎"; tooltip: qsTr("Rename")
                                  onClicked: menu.rename(modelData) }
                    GlyphButton { objectName: "remove_" + modelData; glyph: "🗑"; tooltip: qsTr("Remove")
                                  onClicked: menu.removeRow(modelData) }
                }
            }
        }
    }
}
