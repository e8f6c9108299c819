import QtQuick
import QtQml.Models

// One level of the side panel's e-map tree: the rows of customEmapModel
// (elements { guid, allChildEmaps, allChildCount, ardunEmap, relation }),
// ordered and filtered by a delegate model. New and changed rows wait in
// "unsorted" and are placed among the visible rows ("items") by binary
// search, or go to "hided" when the filter refuses them. A row with children
// draws the child level (this document again) inside itself under its line.
Item {
    id: tree
    property var customEmapModel: null
    property int sortOrder: 3
    // The filter text, trimmed and in lower case (the search list's).
    property string filterText: ""
    readonly property bool hasData: rowModel.items.count + hidedGroup.count + unsortedGroup.count > 0
    property bool hasHeaderAndFooter: false
    property bool enableDragItem: true
    property bool dragActive: false
    property real itemLeftMargin: 8
    property real itemRowHeight: 30
    // The selected e-map guids, shared by every level (held by the top level).
    property var selectedEmaps: []
    property var topMostRoot: tree
    property string activedEmapId: ""
    property var topLevelListView: listView
    property bool showTag: true
    property bool isEditMode: false
    property bool searchMode: false
    property int selectedItemsCount: 0
    property bool isChild: false
    property int treeDepth: 0
    property real parentListAtYBeginning: 0
    property real parentListAtYEnd: 0
    property var itemInfoMenu: null
    property bool isGuard: dataService.isGuard === true
    property bool managementRight: !!dataService.accessright && dataService.accessright.emapManagementRight === true
    // Whether an e-map may show: the rights and the OpenStreetMap rule.
    property var isListed: function(emap) { return true }
    signal loadEmap(string id)
    signal saveEmap(string id)
    signal signalEmapSelected(string guid)
    signal childSignalEmapSelected(string guid)
    signal childDeltaChanged(real delta)

    implicitHeight: listView.contentHeight

    // ---- order and filter ----
    function timeOf(e) {
        const t = e ? e.lastModifiedTime : null
        return t && t.getTime ? t.getTime() : 0
    }
    function lowerName(e) { return e && e.name ? String(e.name).toLowerCase() : "" }
    function lessThan(a, b) {
        switch (tree.sortOrder) {
        case 0: return timeOf(a) < timeOf(b)
        case 1: return timeOf(a) > timeOf(b)
        case 2: return lowerName(a) > lowerName(b)
        case 3: return lowerName(a) < lowerName(b)
        default: return String(a.guid) < String(b.guid)
        }
    }
    function passes(e) {
        if (!e || !tree.isListed(e))
            return false
        if (tree.filterText === "")
            return true
        return lowerName(e).indexOf(tree.filterText) >= 0
                || String(e.description || "").toLowerCase().indexOf(tree.filterText) >= 0
    }
    function insertPosition(e) {
        let lower = 0
        let upper = rowModel.items.count
        while (lower < upper) {
            const middle = Math.floor(lower + (upper - lower) / 2)
            if (lessThan(e, rowModel.items.get(middle).model.ardunEmap))
                upper = middle
            else
                lower = middle + 1
        }
        return lower
    }
    // Set while rows are moved back to "unsorted" in several steps, so that
    // each row is placed (and filtered) once.
    property bool regrouping: false
    // Moving a row between groups signals "unsorted" again; the loop running
    // already takes that row.
    property bool placing: false
    function placeUnsorted() {
        if (regrouping || placing)
            return
        placing = true
        while (unsortedGroup.count > 0) {
            const item = unsortedGroup.get(0)
            const e = item.model.ardunEmap
            if (!passes(e)) {
                item.groups = "hided"
                continue
            }
            const index = insertPosition(e)
            item.groups = "items"
            rowModel.items.move(item.itemsIndex, index)
        }
        placing = false
    }
    function resortAll() {
        regrouping = true
        if (rowModel.items.count > 0)
            rowModel.items.setGroups(0, rowModel.items.count, "unsorted")
        if (hidedGroup.count > 0)
            hidedGroup.setGroups(0, hidedGroup.count, "unsorted")
        regrouping = false
        placeUnsorted()
    }
    function resortHidden() {
        if (hidedGroup.count > 0)
            hidedGroup.setGroups(0, hidedGroup.count, "unsorted")
    }
    function resortRow(guid) {
        for (let i = 0; i < rowModel.items.count; ++i) {
            if (rowModel.items.get(i).model.guid === guid) {
                rowModel.items.setGroups(i, 1, "unsorted")
                return
            }
        }
        resortHidden()
    }
    property string lastFilterText: ""
    onFilterTextChanged: {
        clearSelectedEmaps()
        const was = tree.lastFilterText
        const now = tree.filterText
        if (now.indexOf(was) >= 0) {
            if (rowModel.items.count > 0)
                rowModel.items.setGroups(0, rowModel.items.count, "unsorted")
        } else if (was.indexOf(now) >= 0) {
            resortHidden()
        } else {
            resortAll()
        }
        tree.lastFilterText = now
    }
    onSortOrderChanged: resortAll()
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onSomeEmapShowRightChanged() { tree.resortAll() }
    }
    Connections {
        target: dataService.emapModel
        ignoreUnknownSignals: true
        function onAboutToReset() { tree.resortAll() }
        function onRootRowCountChanged() { tree.resortAll() }
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onNotifyEMapLoacte(guid) { tree.locateTo(guid) }
    }

    // ---- rows ----
    // Guids of the visible rows in order, then of the hidden ones.
    function visibleGuids() {
        const out = []
        for (let i = 0; i < rowModel.items.count; ++i)
            out.push(rowModel.items.get(i).model.guid)
        return out
    }
    function hiddenGuids() {
        const out = []
        for (let i = 0; i < hidedGroup.count; ++i)
            out.push(hidedGroup.get(i).model.guid)
        return out
    }
    function getSelectedEmaps() { return tree.topMostRoot.selectedEmaps.slice() }
    function clearSelectedEmaps() { tree.topMostRoot.selectedEmaps = [] }
    function selectEmap(guid) {
        tree.topMostRoot.selectedEmaps = [guid]
        tree.signalEmapSelected(guid)
    }
    function neighbour(id, step) {
        const lists = [visibleGuids(), hiddenGuids()]
        for (let k = 0; k < lists.length; ++k) {
            const l = lists[k]
            const i = l.indexOf(id)
            if (i < 0)
                continue
            if (l.length < 2)
                return ""
            return l[(i + step + l.length) % l.length]
        }
        return ""
    }
    function getNextEmapId(id) { return neighbour(id, 1) }
    function getPrevEmapId(id) { return neighbour(id, -1) }
    function locateTo(guid) {
        const i = visibleGuids().indexOf(guid)
        if (i >= 0)
            listView.positionViewAtIndex(i, ListView.Center)
    }
    function locateToActiveItem() { locateTo(tree.activedEmapId) }

    DelegateModel {
        id: rowModel
        model: tree.customEmapModel
        items.includeByDefault: false
        groups: [
            DelegateModelGroup { id: unsortedGroup; name: "unsorted"; includeByDefault: true
                                 onChanged: tree.placeUnsorted() },
            DelegateModelGroup { id: hidedGroup; name: "hided" }
        ]
        delegate: Item {
            id: row
            required property var model
            required property int index
            readonly property var emap: model.ardunEmap
            readonly property string guid: model.guid
            readonly property bool active: guid !== "" && guid === tree.activedEmapId
            readonly property bool selected: tree.topMostRoot.selectedEmaps.indexOf(guid) >= 0
            readonly property bool childRows: !tree.searchMode && model.allChildCount > 0
            objectName: "emapRow_" + guid
            width: listView.width
            height: tree.itemRowHeight * ((tree.searchMode ? 0 : model.allChildCount) + 1)
                    + (childRows ? 10 : 0)
            Connections {
                target: row.emap
                ignoreUnknownSignals: true
                function onUpdated() { tree.resortRow(row.guid) }
            }
            Rectangle {
                id: line
                width: parent.width
                height: tree.itemRowHeight
                color: row.active ? (row.selected ? "#82C8FA" : "#0096ff")
                     : row.selected ? "#50FFFFFF"
                     : mouse.pressed ? "#393b40"
                     : mouse.containsMouse ? "#4c555f" : "transparent"
                Image {
                    id: icon
                    x: tree.itemLeftMargin + tree.treeDepth * 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16; height: 16
                    source: row.emap && row.emap.mapType === 1 ? "../images/ic_map_osm.svg" : "../images/ic_map.svg"
                }
                Text {
                    id: nameText
                    objectName: "emapName"
                    anchors { left: icon.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
                    // Its natural width, but at least 65 percent of the row
                    // when the trailing texts would crowd it.
                    width: Math.min(nameMetrics.advanceWidth + 2,
                                    Math.max(line.width * 0.65 - x, line.width - x - tagMetrics.advanceWidth - 60))
                    TextMetrics { id: nameMetrics; font: nameText.font; text: nameText.text }
                    TextMetrics { id: tagMetrics; font: trailing.font; text: trailing.text }
                    elide: Text.ElideRight
                    text: row.emap ? row.emap.name : ""
                    color: tree.isEditMode && row.emap && row.emap.level > 0 ? "gray" : "white"
                    font.pixelSize: 13 + setting.fontOffset
                }
                Text {
                    id: trailing
                    objectName: "emapTag"
                    anchors { left: nameText.right; leftMargin: 6; right: moreButton.left; verticalCenter: parent.verticalCenter }
                    elide: Text.ElideRight
                    visible: text !== ""
                    text: {
                        const parts = []
                        if ((tree.showTag || tree.searchMode) && row.emap && row.emap.description)
                            parts.push(row.emap.description)
                        if (tree.searchMode && row.model.relation)
                            parts.push(row.model.relation)
                        return parts.join(" ")
                    }
                    color: row.active ? "lightsteelblue" : "#777777"
                    font.pixelSize: 12 + setting.fontOffset
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    drag.target: tree.enableDragItem && dragAllowed ? dragProxy : null
                    // The row follows the pointer itself, not lagging by the
                    // drag threshold.
                    drag.smoothed: false
                    readonly property bool dragAllowed: tree.getSelectedEmaps().length <= 1
                        && (!tree.isEditMode || (row.emap && row.emap.level === 0 && row.guid !== tree.activedEmapId))
                    onClicked: function(m) {
                        if (m.button === Qt.RightButton) {
                            if (tree.managementRight && !tree.isGuard)
                                tree.selectEmap(row.guid)
                            return
                        }
                        tree.selectEmap(row.guid)
                    }
                    onDoubleClicked: function(m) { if (m.button === Qt.LeftButton) tree.loadEmap(row.guid) }
                    onReleased: if (dragProxy.Drag.active) dragProxy.Drag.drop()
                    // The drop lands where the pointer holds the row.
                    property point pressedAt: Qt.point(0, 0)
                    onPressed: function(m) { pressedAt = Qt.point(m.x, m.y) }
                }
                Item {
                    id: dragProxy
                    width: line.width; height: line.height
                    Drag.active: mouse.drag.active
                    Drag.keys: ["emapTree"]
                    Drag.mimeData: { "emapTree": row.guid }
                    Drag.hotSpot: mouse.pressedAt
                    property string emapId: row.guid
                    onXChanged: tree.dragActive = Drag.active
                }
                Text {
                    id: moreButton
                    objectName: "emapMoreButton"
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    visible: !tree.isGuard && (mouse.containsMouse || moreMouse.containsMouse || (row.emap && row.emap.modified))
                    text: row.emap && row.emap.modified ? qsTr("Save") : qsTr("More")
                    color: "white"
                    font.pixelSize: 12 + setting.fontOffset
                    MouseArea {
                        id: moreMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            const menu = tree.itemInfoMenu
                            if (menu && typeof menu.showMenu === "function" && row.emap)
                                menu.showMenu(moreButton, 0, moreButton.height, row.guid, row.emap.name, "emap",
                                              false, false, row.emap.modified === true)
                        }
                    }
                }
            }
            Loader {
                objectName: "childLevel"
                y: tree.itemRowHeight
                width: parent.width
                height: row.childRows ? row.model.allChildCount * tree.itemRowHeight + 10 : 0
                active: row.childRows
                asynchronous: true
                source: "EMapTree.qml"
                onLoaded: {
                    item.customEmapModel = Qt.binding(function() { return row.model.allChildEmaps })
                    item.isChild = true
                    item.treeDepth = tree.treeDepth + 1
                    item.topMostRoot = tree.topMostRoot
                    item.isListed = tree.isListed
                    item.itemLeftMargin = tree.itemLeftMargin
                    item.itemRowHeight = tree.itemRowHeight
                    item.sortOrder = Qt.binding(function() { return tree.sortOrder })
                    item.activedEmapId = Qt.binding(function() { return tree.activedEmapId })
                    item.isEditMode = Qt.binding(function() { return tree.isEditMode })
                    item.showTag = Qt.binding(function() { return tree.showTag })
                    item.enableDragItem = Qt.binding(function() { return tree.enableDragItem })
                    item.itemInfoMenu = Qt.binding(function() { return tree.itemInfoMenu })
                    item.topLevelListView = tree.topLevelListView
                    item.loadEmap.connect(tree.loadEmap)
                    item.saveEmap.connect(tree.saveEmap)
                    item.signalEmapSelected.connect(tree.childSignalEmapSelected)
                }
            }
        }
    }

    ListView {
        id: listView
        objectName: "emapTreeList"
        anchors.fill: parent
        clip: !tree.isChild
        interactive: !tree.isChild
        model: rowModel
        boundsBehavior: Flickable.StopAtBounds
    }
}
