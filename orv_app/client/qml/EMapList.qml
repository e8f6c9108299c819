import QtQuick
import QtQuick.Controls
import "component"
import "dialog"
import "EMapTreeBuilder.js" as TreeBuilder

// The "E-Map" section of the side panel: the server's e-maps as a tree (an
// e-map holding e-map icons is the parent of those e-maps), a search list,
// sorting, and the add, rename and delete dialogs. The main frame binds the
// active e-map, the edit mode and the row menu, and handles the signals.
Rectangle {
    id: root
    objectName: "main_emapList"
    color: "#2b3035"
    implicitWidth: 260
    implicitHeight: 200

    property var topLevelWindow: null
    property bool isCollapsed: false
    readonly property real collapsedHeight: header.height
    readonly property real minHeight: header.height + 3 * itemRowHeight
    readonly property bool dataReady: dataService.emapDataReady === true
    property string activedEmapId: ""
    readonly property var emapObj: activedEmapId !== "" ? dataService.getEMapById(activedEmapId) : null
    property bool isEditMode: false
    property real itemLeftMargin: 8
    property real itemRowHeight: 30
    property bool enableDragItem: true
    property bool dragActive: false
    property bool showTag: true
    property var selectedEmaps: []
    property var itemInfoMenu: null
    readonly property bool searchOpen: searchBar.visible
    readonly property bool isGuard: dataService.isGuard === true
    readonly property bool managementRight: !!dataService.accessright
                                            && dataService.accessright.emapManagementRight === true
    readonly property string filterText: searchField.text.trim().toLowerCase()
    // Read by the tests: the tree's and the search list's models.
    readonly property alias treeModel: treeModel
    property var filterModel: null
    readonly property alias tree: emapTree
    readonly property alias searchTree: searchTree
    readonly property alias sortMenu: sortMenu

    signal loadView(string id)
    signal loadEMap(string id)
    signal saveEMap(string id)
    signal discard(string id)
    signal editEMap(string id)

    // ---- which e-maps show ----
    function osmShown() { return globalData.hasEmbededBrowser === true && setting.enableOsmEmap === true }
    function isListed(emap) {
        const rights = dataService.accessright
        return !!emap && !!rights && rights.emapShowRight(emap.guid) === true
    }
    function isShown(emap) { return !!emap && (emap.mapType !== 1 || osmShown()) }
    function getById(guid) { return guid ? dataService.getEMapById(guid) : null }
    function modelEmaps() {
        const m = dataService.emapModel
        const out = []
        if (!m)
            return out
        for (let i = 0; i < m.rowCount(); ++i) {
            const e = m.data(i)
            if (e)
                out.push(e)
        }
        return out
    }
    // OpenStreetMap e-maps that may not show are left out with everything below.
    function childrenOf(emap) {
        return TreeBuilder.iconChildren(emap, getById).filter(isShown)
    }
    function elementOf(node) {
        return { guid: node.emap.guid, allChildEmaps: node.children.map(elementOf),
                 allChildCount: node.allChildCount, ardunEmap: node.emap, relation: "" }
    }

    // ---- the tree ----
    function updateEmapModel() {
        emapTree.customEmapModel = emptyModel
        treeModel.clear()
        const all = modelEmaps()
        const roots = all.filter(function(e) { return e.level === 0 && isShown(e) })
        const nodes = TreeBuilder.build(roots, childrenOf, isListed)
        for (let i = 0; i < nodes.length; ++i)
            treeModel.append(elementOf(nodes[i]))
        console.log("[EMapList] tree rebuilt: listed", TreeBuilder.listedCount(nodes), "of", all.length,
                    "e-maps,", nodes.length, "top rows")
        emapTree.customEmapModel = treeModel
    }
    function buildSearchList() {
        searchModel.clear()
        const all = modelEmaps().filter(isShown)
        for (let i = 0; i < all.length; ++i)
            searchModel.append({ guid: all[i].guid, allChildEmaps: [], allChildCount: 0, ardunEmap: all[i],
                                 relation: TreeBuilder.relationText(all[i], getById) })
    }
    function updateEmapData() {
        updateEmapModel()
        if (searchOpen)
            buildSearchList()
    }
    function openSearch() {
        searchField.text = ""
        searchBar.visible = true
        buildSearchList()
        searchField.forceActiveFocus()
    }
    function closeSearch() {
        searchBar.visible = false
        searchModel.clear()
    }

    // The element of an e-map in the tree: { element, list, index, parent } or null.
    function findElement(guid, list, parent) {
        const l = list || treeModel
        for (let i = 0; i < l.count; ++i) {
            const el = l.get(i)
            if (el.guid === guid)
                return { element: el, list: l, index: i, parent: parent || null }
            const found = findElement(guid, el.allChildEmaps, el)
            if (found)
                return found
        }
        return null
    }
    function setLevels(element, level) {
        element.ardunEmap.level = level
        for (let i = 0; i < element.allChildEmaps.count; ++i)
            setLevels(element.allChildEmaps.get(i), level + 1)
    }
    function copyElement(el) {
        const kids = []
        for (let i = 0; i < el.allChildEmaps.count; ++i)
            kids.push(copyElement(el.allChildEmaps.get(i)))
        return { guid: el.guid, allChildEmaps: kids, allChildCount: el.allChildCount, ardunEmap: el.ardunEmap,
                 relation: "" }
    }
    // Adds delta to the counts of the e-map's ancestors that are in the tree,
    // walking the real parent chain (which ends on a cycle).
    function addToAncestors(emap, delta) {
        const chain = TreeBuilder.ancestors(emap, getById).list
        for (let i = 0; i < chain.length; ++i) {
            const f = findElement(chain[i].guid)
            if (f)
                f.element.allChildCount += delta
        }
    }
    function updateEmapModelAfterAddIcon(emapId, parentEmapId) {
        const f = findElement(emapId)
        const p = findElement(parentEmapId)
        const emap = getById(emapId)
        const parent = getById(parentEmapId)
        if (!f || !p) {
            if (emap && parent) {
                emap.parentEmapGuid = parentEmapId
                emap.level = parent.level + 1
                updateEmapData()
            }
            return
        }
        if (TreeBuilder.checkEmapIsParent(parentEmapId, emapId, getById) || emapId === parentEmapId)
            return
        emapTree.customEmapModel = emptyModel
        const copy = copyElement(f.element)
        if (f.parent)
            addToAncestors(emap, -(f.element.allChildCount + 1))
        emap.parentEmapGuid = parentEmapId
        f.list.remove(f.index)
        const again = findElement(parentEmapId)
        again.element.allChildCount += copy.allChildCount + 1
        addToAncestors(parent, copy.allChildCount + 1)
        again.element.allChildEmaps.append(copy)
        setLevels(findElement(emapId).element, parent.level + 1)
        emapTree.customEmapModel = treeModel
    }
    function updateEmapModelAfterRemoveIcon(emapId) {
        const f = findElement(emapId)
        const emap = getById(emapId)
        if (!f) {
            if (emap) {
                emap.parentEmapGuid = ""
                emap.level = 0
                updateEmapData()
            }
            return
        }
        emapTree.customEmapModel = emptyModel
        if (f.parent) {
            addToAncestors(emap, -(f.element.allChildCount + 1))
            const copy = copyElement(f.element)
            emap.parentEmapGuid = ""
            f.list.remove(f.index)
            treeModel.append(copy)
        }
        emap.parentEmapGuid = ""
        setLevels(findElement(emapId).element, 0)
        emapTree.customEmapModel = treeModel
    }
    function locateToActiveItem() {
        (searchOpen ? searchTree : emapTree).locateToActiveItem()
    }

    // ---- rename and delete ----
    property string renamedEmapId: ""
    function renameEMap(id, name) {
        const e = getById(id)
        if (!e)
            return
        renamedEmapId = id
        renameDialog.targetName = name
        renameDialog.secondField = e.description
        renameDialog.showAtCenter()
    }
    // The guids below an element, children before parents.
    function postOrder(element, out) {
        for (let i = 0; i < element.allChildEmaps.count; ++i) {
            const child = element.allChildEmaps.get(i)
            postOrder(child, out)
            out.push(child.guid)
        }
        return out
    }
    function deleteText(ids) {
        const anyChildren = ids.some(function(id) {
            const f = findElement(id)
            return !!f && f.element.allChildCount > 0
        })
        if (anyChildren)
            return { text: qsTr("Do you want to delete all of these E-maps and its sub items?"), withChildren: true }
        if (ids.length > 1)
            return { text: qsTr("Do you want to delete the selected e-maps?"), withChildren: false }
        return { text: qsTr("Do you want to delete this E-map?"), withChildren: false }
    }
    // Removes the e-maps (and, with subItems, everything below them, children
    // first); the open e-map is left for an empty view before it goes.
    function deleteEmaps(ids, subItems) {
        const order = []
        for (let i = 0; i < ids.length; ++i) {
            const f = findElement(ids[i])
            if (subItems && f)
                postOrder(f.element, []).forEach(function(g) { if (order.indexOf(g) < 0) order.push(g) })
            if (order.indexOf(ids[i]) < 0)
                order.push(ids[i])
        }
        for (let k = 0; k < order.length; ++k) {
            if (order[k] === root.activedEmapId)
                root.loadView("")
            root.removeEmap(order[k])
        }
        return order
    }
    // One removal at the server (the tests watch the order through it).
    property var removeEmap: function(id) { dataService.removeEMap(id) }
    property var deleteDialog: null
    function removeEMap(id) {
        const selected = emapTree.getSelectedEmaps()
        const ids = selected.length > 1 && selected.indexOf(id) >= 0 ? selected : [id]
        const t = deleteText(ids)
        if (deleteDialog)
            deleteDialog.destroy()
        deleteDialog = deleteComponent.createObject(root, { description: t.text, hasExtraBtn: t.withChildren,
                                                           okBtnText: t.withChildren ? qsTr("Keep sub items") : qsTr("OK"),
                                                           extraBtnText: qsTr("Delete sub items"), emapIds: ids })
        deleteDialog.showAtCenter()
    }
    Component {
        id: deleteComponent
        ConfirmDialog {
            objectName: "emapDeleteDialog"
            property var emapIds: []
            title: qsTr("Delete e-map")
            onAccept: root.deleteEmaps(emapIds, false)
            onExtraBtnClicked: { close(); root.deleteEmaps(emapIds, true) }
        }
    }
    RenameDialog {
        id: renameDialog
        objectName: "emapRenameDialog"
        title: qsTr("Rename e-map")
        targetLabel: qsTr("E-map name")
        skipPattern: /[\/|\\:?<>*"']/g
        onAccept: {
            const e = root.getById(root.renamedEmapId)
            if (!e)
                return
            e.name = targetName
            e.description = secondField
            dataService.saveEMap(e.guid)
        }
    }

    // ---- add ----
    function addFromDialog() {
        const d = editDialog
        const name = d.name.trim()
        if (name === "")
            return ""
        const id = d.mapType === 1 ? dataService.addOsmEMap(name, d.tag)
                                   : dataService.addEMap(name, d.path, d.keepRatio, d.tag)
        if (id === "") {
            errorDialog.showAtCenter()
            return ""
        }
        root.loadEMap(id)
        if (d.mapType === 0 && d.geolocation) {
            const e = getById(id)
            if (e) {
                e.ltPoint = d.ltPoint
                e.rtPoint = d.rtPoint
                e.lbPoint = d.lbPoint
            }
        }
        return id
    }
    EMapEditDialog {
        id: editDialog
        objectName: "emapEditDialog"
        osmAvailable: root.osmShown()
        onAccept: root.addFromDialog()
    }
    MessageDialog {
        id: errorDialog
        objectName: "emapAddErrorDialog"
        title: qsTr("Error")
        text: qsTr("Failed to add e-map.")
    }

    // ---- updates ----
    Connections {
        target: dataService
        function onEmapModelChanged() { root.updateEmapData() }
        function onEmapDataReadyChanged() { if (root.dataReady) root.updateEmapData() }
    }
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onSomeEmapShowRightChanged() { root.updateEmapData() }
    }
    onIsCollapsedChanged: if (!isCollapsed && searchOpen) closeSearch()
    Component.onCompleted: if (dataReady) updateEmapData()
    ListModel { id: emptyModel }
    ListModel { id: treeModel }
    ListModel { id: searchModel }

    // ---- title, toolbar and search bar ----
    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 32
        Text {
            objectName: "emapListTitle"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: qsTr("E-Map")
            color: "white"
            font.pixelSize: 14 + setting.fontOffset
            MouseArea { anchors.fill: parent; onClicked: root.isCollapsed = !root.isCollapsed }
        }
        Row {
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            spacing: 2
            ToolButton {
                objectName: "emapAddButton"
                text: "+"
                visible: !root.isGuard
                enabled: root.dataReady && root.managementRight
                ToolTip.text: qsTr("Add e-map")
                ToolTip.visible: hovered
                onClicked: editDialog.showEmpty()
            }
            ToolButton {
                objectName: "emapFilterButton"
                text: "\u2315"
                ToolTip.text: qsTr("Filter")
                ToolTip.visible: hovered
                onClicked: root.searchOpen ? root.closeSearch() : root.openSearch()
            }
            ToolButton {
                objectName: "emapSortButton"
                text: "\u21c5"
                ToolTip.text: qsTr("Sort")
                ToolTip.visible: hovered
                onClicked: sortMenu.popup()
                Menu {
                    id: sortMenu
                    Repeater {
                        model: [ { key: "modifiedOldest", text: qsTr("Last Modified (Oldest)"), order: 0 },
                                 { key: "modifiedNewest", text: qsTr("Last Modified (Newest)"), order: 1 },
                                 { key: "nameDesc", text: qsTr("Name (Z to A)"), order: 2 },
                                 { key: "nameAsc", text: qsTr("Name (A to Z)"), order: 3 } ]
                        MenuItem {
                            required property var modelData
                            objectName: modelData.key
                            text: modelData.text
                            checkable: true
                            checked: setting.emapSortOrder === modelData.order
                            onTriggered: setting.emapSortOrder = modelData.order
                        }
                    }
                    MenuItem {
                        objectName: "showTag"
                        text: qsTr("Show Tag")
                        checkable: true
                        checked: root.showTag
                        onTriggered: root.showTag = !root.showTag
                    }
                }
            }
        }
    }
    Item {
        id: searchBar
        objectName: "emapSearchBar"
        visible: false
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: visible ? 34 : 0
        PanelTextField {
            id: searchField
            objectName: "emapSearchField"
            anchors { fill: parent; margins: 2 }
            hintText: qsTr("Search e-map")
        }
    }
    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: searchBar.bottom; bottom: parent.bottom }
        visible: !root.isCollapsed
        EMapTree {
            id: emapTree
            objectName: "emapTree"
            anchors.fill: parent
            visible: !root.searchOpen
            sortOrder: setting.emapSortOrder
            isListed: root.isListed
            activedEmapId: root.activedEmapId
            isEditMode: root.isEditMode
            showTag: root.showTag
            enableDragItem: root.enableDragItem
            itemLeftMargin: root.itemLeftMargin
            itemRowHeight: root.itemRowHeight
            itemInfoMenu: root.itemInfoMenu
            onLoadEmap: function(id) { root.loadEMap(id) }
            onSaveEmap: function(id) { root.saveEMap(id) }
            onDragActiveChanged: root.dragActive = dragActive
            onSelectedEmapsChanged: root.selectedEmaps = selectedEmaps
        }
        EMapTree {
            id: searchTree
            objectName: "emapSearchList"
            anchors.fill: parent
            visible: root.searchOpen
            searchMode: true
            customEmapModel: searchModel
            filterText: root.filterText
            sortOrder: setting.emapSortOrder
            isListed: root.isListed
            activedEmapId: root.activedEmapId
            isEditMode: root.isEditMode
            enableDragItem: root.enableDragItem
            itemLeftMargin: root.itemLeftMargin
            itemRowHeight: root.itemRowHeight
            itemInfoMenu: root.itemInfoMenu
            onLoadEmap: function(id) { root.loadEMap(id) }
            onSaveEmap: function(id) { root.saveEMap(id) }
        }
        Text {
            objectName: "emapEmptyText"
            anchors.centerIn: parent
            visible: root.dataReady && !root.searchOpen && !emapTree.hasData
            text: qsTr("No E-maps available.")
            color: "#777777"
            font.pixelSize: 13 + setting.fontOffset
        }
    }
}
