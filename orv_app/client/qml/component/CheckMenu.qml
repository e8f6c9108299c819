import QtQuick
import "modelutil.js" as ModelUtil

// The source and event filter of the event lists and searches. Source tabs
// check cameras, views or e-maps of the current server and give the cameras
// as "&global_channel_id=" (nothing at all when none or every camera is
// checked: that means every camera); event tabs check system sub-types or
// surveillance event ids and give "&sub_type=" / "&event_id=" with the
// checked ones, or every one when none or all are checked. Apply (or each
// change, without an Apply button) emits apply(display text).
ZoltPopupItem {
    id: menu
    objectName: "checkMenu"
    width: 280
    height: column.implicitHeight + 12

    // "camera", "view", "emap" (source) or "system", "surveillance" (event).
    property string activeTab: isSource ? "camera" : "system"
    // Rows { text, value }: value is the sub-type or the event id.
    property var systemEventModel: []
    property var survEventModel: []
    // Server whose cameras, views and e-maps are offered ("" = every one).
    property string currentAutonomyGUID: ""
    property bool isSource: true
    property bool sourceIncludeEmap: true
    property bool defaultChecked: false
    property bool hasApplyBtn: true
    // Choosing views or e-maps checks exactly their cameras on the camera tab.
    property bool enableMapToCh: false
    // Only cameras running the AI service of this subject ("" = all).
    property string filterChannelWithAiType: ""
    // Server folders are listed among the views.
    property bool showServerFolders: false

    property string displayText: ""
    property string queryString: ""
    property var channelIDList: []
    property int checkCount: 0
    property int checkableCount: 0
    property bool modified: false

    signal apply(string displayText)

    readonly property var tabs: isSource ? (sourceIncludeEmap ? ["camera", "view", "emap"] : ["camera", "view"])
                                         : ["system", "surveillance"]
    readonly property var tabTitles: ({ camera: qsTr("Camera"), view: qsTr("View"), emap: qsTr("E-Map"),
                                        system: qsTr("System"), surveillance: qsTr("Surveillance") })

    function rowsOf(tab) {
        switch (tab) {
        case "camera": return cameraRows
        case "view": return viewRows
        case "emap": return emapRows
        case "system": return systemRows
        case "surveillance": return survRows
        }
        return null
    }

    function _hasAiSubject(ch, subject) {
        var list = ch.aiServices || []
        for (var i = 0; i < list.length; ++i)
            if (list[i] && String(list[i].subject) === subject)
                return true
        return false
    }
    function _fill(rows, list) {
        rows.clear()
        for (var i = 0; i < list.length; ++i)
            rows.append({ id: String(list[i].id), text: String(list[i].text), checked: defaultChecked })
    }

    // Rebuilds every tab from the session and the event models; checks go
    // back to defaultChecked.
    function reload() {
        var cams = [], views = [], emaps = []
        if (isSource && typeof dataService !== "undefined" && dataService) {
            var ids = dataService.getChannelIdList ? dataService.getChannelIdList() || [] : []
            for (var i = 0; i < ids.length; ++i) {
                var ch = dataService.getChannel(ids[i])
                if (!ch || ch.isRemoved)
                    continue
                if (currentAutonomyGUID !== "" && String(ch.federationGUID) !== currentAutonomyGUID)
                    continue
                if (filterChannelWithAiType !== "" && !_hasAiSubject(ch, filterChannelWithAiType))
                    continue
                cams.push({ id: ids[i], text: ch.displayName || ch.channelName || ids[i] })
            }
            var right = dataService.accessright
            var vids = dataService.getViewIdList ? dataService.getViewIdList() || [] : []
            for (var v = 0; v < vids.length; ++v) {
                var view = dataService.getViewById(vids[v])
                if (!view || (view.isFolder && !(showServerFolders && view.isServerFolder)))
                    continue
                if (right && right.viewShowRight && !right.viewShowRight(vids[v]))
                    continue
                views.push({ id: vids[v], text: view.viewName })
            }
            var mids = sourceIncludeEmap && dataService.getEMapIdList ? dataService.getEMapIdList() || [] : []
            for (var m = 0; m < mids.length; ++m) {
                var map = dataService.getEMapById(mids[m])
                if (!map || (right && right.emapShowRight && !right.emapShowRight(mids[m])))
                    continue
                emaps.push({ id: mids[m], text: map.name })
            }
        }
        _fill(cameraRows, cams)
        _fill(viewRows, views)
        _fill(emapRows, emaps)
        _fill(systemRows, _events(systemEventModel))
        _fill(survRows, _events(survEventModel))
        modified = false
        _update()
    }
    function _events(model) {
        var out = []
        for (var i = 0; i < ModelUtil.count(model); ++i)
            out.push({ id: ModelUtil.field(model, i, "value", ""), text: ModelUtil.textAt(model, i) })
        return out
    }

    function _checkedIds(rows) {
        var out = []
        for (var i = 0; i < rows.count; ++i)
            if (rows.get(i).checked)
                out.push(rows.get(i).id)
        return out
    }
    function _camerasOf(tab, ids) {
        var out = []
        for (var i = 0; i < ids.length; ++i) {
            var o = tab === "view" ? dataService.getViewById(ids[i]) : dataService.getEMapById(ids[i])
            var chs = o && o.getChannelIDList ? o.getChannelIDList() || [] : []
            for (var c = 0; c < chs.length; ++c)
                if (out.indexOf(String(chs[c])) < 0)
                    out.push(String(chs[c]))
        }
        return out
    }

    // Works the outputs out from the active tab's checks.
    function _update() {
        var rows = rowsOf(activeTab)
        if (!rows)
            return
        var checked = _checkedIds(rows)
        checkCount = checked.length
        checkableCount = rows.count
        var title = tabTitles[activeTab] || ""
        if (activeTab === "system" || activeTab === "surveillance") {
            var all = checked.length === 0 || checked.length === rows.count
            var list = all ? _checkedIdsAll(rows) : checked
            displayText = title + (all ? qsTr(" (All)") : " (" + checked.length + ")")
            queryString = (activeTab === "system" ? "&sub_type=" : "&event_id=") + list.join(",")
            channelIDList = []
            return
        }
        var channels = activeTab === "camera" ? checked : _camerasOf(activeTab, checked)
        if (checked.length === 0 || (activeTab === "camera" && checked.length === rows.count)) {
            displayText = ""
            queryString = ""
            channelIDList = []
            return
        }
        displayText = title + " (" + checked.length + ")"
        queryString = "&global_channel_id=" + channels.join(",")
        channelIDList = channels
    }
    function _checkedIdsAll(rows) {
        var out = []
        for (var i = 0; i < rows.count; ++i)
            out.push(rows.get(i).id)
        return out
    }

    function _changed() {
        modified = true
        if (enableMapToCh && (activeTab === "view" || activeTab === "emap")) {
            var cams = _camerasOf(activeTab, _checkedIds(rowsOf(activeTab)))
            for (var i = 0; i < cameraRows.count; ++i)
                cameraRows.setProperty(i, "checked", cams.indexOf(cameraRows.get(i).id) >= 0)
        }
        _update()
        if (!hasApplyBtn)
            applyChecks()
    }
    function setChecked(tab, index, on) {
        var rows = rowsOf(tab)
        if (!rows || index < 0 || index >= rows.count)
            return
        rows.setProperty(index, "checked", on)
        if (tab === activeTab)
            _changed()
        else
            modified = true
    }
    // The "All" box: checks every row unless all are checked.
    function toggleAll() {
        var rows = rowsOf(activeTab)
        var on = _checkedIds(rows).length !== rows.count
        for (var i = 0; i < rows.count; ++i)
            rows.setProperty(i, "checked", on)
        _changed()
    }
    function applyChecks() {
        _update()
        modified = false
        apply(displayText)
        if (hasApplyBtn)
            close()
    }

    onActiveTabChanged: _update()
    onSystemEventModelChanged: { _fill(systemRows, _events(systemEventModel)); _update() }
    onSurvEventModelChanged: { _fill(survRows, _events(survEventModel)); _update() }
    onCurrentAutonomyGUIDChanged: reload()
    onFilterChannelWithAiTypeChanged: reload()
    Component.onCompleted: reload()
    // Opens to the left when twice its width would pass the window's edge.
    onAboutToShow: {
        var host = hostItem()
        if (host && parent) {
            var p = parent.mapToItem(host, 0, 0)
            expandTowardLeft = p.x + 2 * width > host.width
        }
    }

    ListModel { id: cameraRows }
    ListModel { id: viewRows }
    ListModel { id: emapRows }
    ListModel { id: systemRows }
    ListModel { id: survRows }

    Rectangle { anchors.fill: parent; radius: 6; color: "#2b2f34"; border.color: "#3c4046" }
    Column {
        id: column
        x: 8; y: 6
        width: menu.width - 16
        spacing: 4
        Row {
            spacing: 4
            Repeater {
                model: menu.tabs
                delegate: PanelTextButton {
                    objectName: "checkMenuTab_" + modelData
                    text: menu.tabTitles[modelData]
                    primary: menu.activeTab === modelData
                    minimumWidth: 60
                    onClicked: menu.activeTab = modelData
                }
            }
        }
        FigmaCheckBox {
            objectName: "checkMenuAll"
            text: qsTr("All")
            autoCheckUpdated: false
            checked: menu.checkableCount > 0 && menu.checkCount === menu.checkableCount
            indeterminate: menu.checkCount > 0 && menu.checkCount < menu.checkableCount
            onClicked: menu.toggleAll()
        }
        ListView {
            id: list
            width: column.width
            height: Math.min(contentHeight, 300)
            clip: true
            model: menu.rowsOf(menu.activeTab)
            delegate: FigmaCheckBox {
                objectName: "checkMenuRow_" + index
                width: list.width
                text: model.text
                autoCheckUpdated: false
                checked: model.checked
                onClicked: menu.setChecked(menu.activeTab, index, !model.checked)
            }
        }
        FigmaButton {
            objectName: "checkMenuApply"
            visible: menu.hasApplyBtn
            text: qsTr("Apply")
            onClicked: menu.applyChecks()
        }
    }
}
