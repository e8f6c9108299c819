import QtQuick
import QtQuick.Controls
import "component"
import "dialog"

// The "View" section of the side panel: the views and view folders of the
// login (dataService.sortedViewModel), opened on the grid by double click,
// created, renamed, locked, deleted, sorted, filtered and re-filed by drag
// and drop (key "view"). Views reach the server only through saveView; the
// main frame handles the signals below.
Rectangle {
    id: root
    objectName: "main_viewList"
    color: "#2b3035"
    implicitWidth: 260
    implicitHeight: 250

    // ---- set and read by the main frame ----
    property string activedViewId: ""
    property bool gridFrozen: false
    // The live grid the panel unfreezes ("Enable edit") and freezes (lock
    // icon); its enlarged cell pauses the sequential list.
    property var grid: null
    readonly property string enlargedCellID: grid && grid.exclusiveID !== undefined ? grid.exclusiveID : ""
    property bool enableDragItem: true
    property real minHeight: 100
    property real maxHeight: 600
    property bool dataReady: false
    property int sortOrder: setting.viewSortOrder
    property bool showTag: true
    readonly property bool viewManagementRight: dataService.isLoggedIn === true && !!dataService.accessright
                                                && dataService.accessright.viewManagementRight === true
    readonly property int availableViewCount: viewModel ? viewModel.count : 0
    readonly property bool isLocalMultiServer: !!dataService.localMultiServerControl
                                               && dataService.localMultiServerControl.isLocalMultiServer === true
    // (The local multi-server mode's remote view sync does not report its end
    // here, so only the view data decides.)
    readonly property bool showLoadingCover: dataService.isLoggedIn === true && dataService.viewDataReady !== true
    property string dragViewID: ""
    property string hoveredItemID: ""
    property bool hoveringOnFolderDropArea: false
    property string rightClickedViewID: ""
    property string rightClickedViewName: ""
    property string selectedViewID: ""
    // The view the grid shows (set by the main frame).
    property string currentShowViewID: ""
    readonly property var viewModel: dataService.sortedViewModel

    signal saveView(string id)
    signal loadView(string id)
    signal lockView(string id)
    signal unlockView(string id)
    signal loadSequentialView(string id, string nextid)
    signal seperateView(int row, int col)
    signal dropTemplateView(int type)
    signal recheckUI()
    signal saveAsView(string id)
    signal discard(string id)
    // "Auto arrange view" of the item menu for the view shown in the grid.
    signal resortView(string id)
    // The bottom strip was dragged: the side panel gives the section this height.
    signal resizeRequested(real height)
    // Before the sequential list starts here, every other sequential mode of
    // the side panel stops.
    signal stopOtherSequentialModes()

    // ---- functions of the main frame and the item menu ----
    function getFirstViewId() { return viewModel ? viewModel.getFirstNonFolderViewID() : "" }
    function getNextViewId(id) { return viewModel ? viewModel.getNextNonFolderViewID(id) : "" }
    function getPrevViewId(id) { return viewModel ? viewModel.getPrevNonFolderViewID(id) : "" }
    function locateToActiveItem() {
        var active = dataService.getViewById(root.activedViewId)
        if (!active || !viewModel)
            return
        if (active.parentGUID !== "")
            viewModel.expandFolder(active.parentGUID)
        var row = viewModel.findViewRow(root.activedViewId)
        if (row >= 0)
            list.positionViewAtIndex(row, ListView.Center)
    }
    function renameView(id, name) {
        var v = dataService.getViewById(id)
        if (!v)
            return
        rightClickedViewID = id
        rightClickedViewName = name
        renameDialog.isFolder = v.isFolder
        renameDialog.targetName = name
        renameDialog.secondField = v.description
        renameDialog.showAtCenter()
    }
    function removeView(id) {
        var v = dataService.getViewById(id)
        if (!v)
            return
        rightClickedViewID = id
        rightClickedViewName = v.viewName
        deleteDialog.isFolder = v.isFolder
        deleteDialog.showAtCenter()
    }
    function showLockViewDialog(id) {
        var v = dataService.getViewById(id)
        if (!v)
            return
        lockDialog.viewID = id
        lockDialog.description = v.modified ? qsTr("Do you want to save and lock the view?")
                                             : qsTr("This view will be locked. Do you want to continue?")
        lockDialog.showAtCenter()
    }
    function showUnlockViewDialog(id) {
        if (!dataService.getViewById(id))
            return
        unlockDialog.viewID = id
        unlockDialog.showAtCenter()
    }
    // The sequential list over views covers the panel while shown.
    function enableSequentialMode() {
        quickViewLoader.active = true
        quickViewLoader.item.visible = true
    }
    function disableSequentialMode() {
        if (!quickViewLoader.item)
            return
        quickViewLoader.item.stopRotation()
        quickViewLoader.item.visible = false
    }
    readonly property var quickViewList: quickViewLoader.item
    function enableEdit() {
        if (!grid)
            return
        grid.isFreezed = false
        var active = dataService.getViewById(root.activedViewId)
        grid.selectLockMode(!!active && active.locked === true)
    }
    function freezeGrid() {
        if (dataService.checkHasUnsaveViewData()) {
            unsavedNotice.showAtCenter()
            return
        }
        if (!grid)
            return
        grid.isFreezed = true
        grid.selectLockMode(true)
    }
    function resetView() {
        console.log("reset view/folder list")
        if (viewModel) {
            viewModel.filterText = filterBar.showFilter ? filterBar.text.trim() : ""
            viewModel.sortOrder = root.sortOrder
            viewModel.refresh()
        }
        root.recheckUI()
        root.dataReady = true
    }

    // ---- re-filing ----
    // Whether folderID is viewID itself or lies inside it: a folder moved
    // there would hang below itself, never reach the top and vanish from the
    // list (and be saved so).
    function isInside(folderID, viewID) {
        var seen = {}
        for (var id = folderID; id !== "" && !seen[id]; ) {
            if (id === viewID)
                return true
            seen[id] = true
            var v = dataService.getViewById(id)
            id = v ? v.parentGUID : ""
        }
        return false
    }
    function backUpParent(v) {
        if (v.parentGUIDBackup === "NONE")
            v.parentGUIDBackup = v.parentGUID
    }
    // Moves a view or folder into a folder; false when nothing was done.
    function dropToFolder(viewID, folderID) {
        var v = dataService.getViewById(viewID)
        var folder = dataService.getViewById(folderID)
        if (!v || !folder || !folder.isFolder || v.parentGUID === folderID)
            return false
        if (v.isFolder && isInside(folderID, viewID)) {
            console.log("drop refused, a folder cannot go into itself or its own sub-folder:", viewID, "->", folderID)
            return false
        }
        console.log("drop view to folder:", viewID, "->", folderID)
        backUpParent(v)
        v.parentGUID = folderID
        v.modified = true
        viewModel.expandFolder(folderID)
        viewModel.refresh()
        return true
    }
    function dropToRoot(viewID) {
        var v = dataService.getViewById(viewID)
        if (!v || v.parentGUID === "")
            return false
        console.log("drag drop view to root. viewID:", viewID, "from:", v.parentGUID, "modified:", true)
        backUpParent(v)
        v.parentGUID = ""
        v.modified = true
        viewModel.refresh()
        return true
    }

    // ---- resets ----
    Timer {
        id: resetTimer
        interval: 1000
        onTriggered: {
            root.resetView()
            var lm = dataService.localMultiServerControl
            if (root.isLocalMultiServer && lm.needDownloadViews === true && !root.firstLoadedAutonomyViews)
                Qt.callLater(root.openFirstDownloadedView)
        }
    }
    property bool firstLoadedAutonomyViews: false
    function openFirstDownloadedView() {
        var top = viewModel.getSortedViewsForParent("")
        for (var i = 0; i < top.length; ++i) {
            if (!top[i].isFolder)
                continue
            var first = viewModel.getFirstViewIDInFolder(top[i].viewID)
            if (first !== "") {
                root.firstLoadedAutonomyViews = true
                root.loadView(first)
            }
            return
        }
    }
    onSortOrderChanged: {
        if (setting.viewSortOrder !== root.sortOrder)
            setting.viewSortOrder = root.sortOrder
        if (viewModel)
            viewModel.sortOrder = root.sortOrder
        resetView()
    }
    Connections {
        target: dataService
        function onViewModelChanged() { resetTimer.restart() }
        function onViewDataReadyChanged() { if (dataService.viewDataReady === true) resetTimer.restart() }
        function onNotifyAddView() { if (root.viewModel) root.viewModel.refresh() }
        function onNotifyRemoveView() { if (root.viewModel) root.viewModel.refresh() }
        function onIsLoggedInChanged() {
            root.dataReady = false
            if (dataService.isLoggedIn === true)
                return
            root.firstLoadedAutonomyViews = false
            resetTimer.stop()
            if (root.viewModel) {
                root.viewModel.filterText = ""
                root.viewModel.collapseAll()
            }
        }
    }
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onSomeViewShowRightChanged() { if (root.viewModel) root.viewModel.refresh() }
    }
    Connections {
        target: dataService.localMultiServerControl
        ignoreUnknownSignals: true
        function onDownloadedServerViews() { resetTimer.restart() }
    }

    // ---- title and toolbar ----
    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 32
        Text {
            id: titleText
            objectName: "main_viewListTitle"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: qsTr("View")
            color: "white"
            font.pixelSize: 14 + setting.fontOffset
            ToolTip.text: qsTr("A view is a customizable layout that consists of cameras and maps.")
            ToolTip.visible: titleHover.hovered
            HoverHandler { id: titleHover }
        }
        // The title's lock icon and, while the grid is frozen, "Enable edit".
        Row {
            anchors { left: titleText.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
            spacing: 2
            ToolButton {
                objectName: "main_viewListEnableEditBtn"
                visible: root.gridFrozen && root.viewManagementRight
                text: qsTr("Enable edit")
                onClicked: root.enableEdit()
            }
            ToolButton {
                objectName: "viewListLockBtn"
                visible: root.dataReady && !root.gridFrozen && root.viewManagementRight && globalData.enableDebug === true
                icon.source: "images/ic_locked_view.svg"
                onClicked: root.freezeGrid()
            }
        }
        Row {
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            spacing: 2
            visible: !root.gridFrozen
            ToolButton {
                id: addButton
                objectName: "main_viewListAddBtn"
                text: "+"
                enabled: root.dataReady
                ToolTip.text: qsTr("Add new view")
                ToolTip.visible: hovered
                onClicked: addMenu.popup()
            }
            ToolButton {
                id: sequentialButton
                objectName: "main_viewListSequentialBtn"
                text: "\u21bb"
                enabled: root.dataReady
                ToolTip.text: qsTr("Sequential mode")
                ToolTip.visible: hovered
                onClicked: {
                    root.stopOtherSequentialModes()
                    root.enableSequentialMode()
                }
            }
            ToolButton {
                id: filterButton
                objectName: "main_viewListFilterBtn"
                text: qsTr("Filter")
                enabled: root.dataReady
                onClicked: {
                    filterBar.showFilter = !filterBar.showFilter
                    if (!filterBar.showFilter)
                        filterBar.text = ""
                }
            }
            ToolButton {
                objectName: "main_viewListSortBtn"
                text: qsTr("Sort")
                enabled: root.dataReady
                onClicked: sortMenu.popup()
            }
        }
    }
    Menu {
        id: addMenu
        objectName: "main_viewListAddMenu"
        MenuItem {
            property string key: "addView"
            text: qsTr("Add new view")
            onTriggered: root.loadView(dataService.addEmptyView(qsTr("Untitled View")))
        }
        MenuItem {
            property string key: "addFolder"
            text: qsTr("Add folder")
            onTriggered: root.saveView(dataService.addFolder(qsTr("Untitled Folder")))
        }
        MenuItem {
            property string key: "selectTemplate"
            text: qsTr("Select a template")
            onTriggered: {
                templatePanel.allEnalbe = false
                templatePanel.show()
            }
        }
        MenuItem {
            property string key: "customize"
            text: qsTr("Customize")
            onTriggered: separateViewPopup.popup()
        }
    }
    AddViewPanel {
        id: templatePanel
        x: addButton.mapToItem(root, 0, addButton.height).x
        y: header.height
        onLoadDefaultLayout: function(type) { root.dropTemplateView(type) }
    }
    // "Customize": a new view with a reference grid of the chosen size.
    SeperateViewPopup {
        id: separateViewPopup
        objectName: "separateViewPopup"
        sourceButton: addButton
        onSeprateViewSize: function(w, h) {
            root.loadView(dataService.addEmptyView(qsTr("Untitled View")))
            root.seperateView(w - 1, h - 1)
        }
    }
    Menu {
        id: sortMenu
        objectName: "main_viewListSortMenu"
        Repeater {
            model: [{ key: "modifiedOldest", text: qsTr("Last Modified (Oldest)") },
                    { key: "modifiedNewest", text: qsTr("Last Modified (Newest)") },
                    { key: "nameDesc", text: qsTr("Name (Z to A)") },
                    { key: "nameAsc", text: qsTr("Name (A to Z)") }]
            MenuItem { property string key: modelData.key; text: modelData.text; checkable: true
                       checked: root.sortOrder === index; onTriggered: root.sortOrder = index }
        }
        MenuSeparator {}
        MenuItem { property string key: "showTag"; text: qsTr("Show Tag"); checkable: true; checked: root.showTag
                   onTriggered: root.showTag = !root.showTag }
    }
    FilterBar {
        id: filterBar
        objectName: "main_viewListSearchBar"
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        hintText: qsTr("Search view")
        model: dataService.viewModel
        accessRightType: "view"
        onTextChanged: {
            if (root.viewModel)
                root.viewModel.filterText = text
            Qt.callLater(root.resetView)
        }
    }

    // ---- rows ----
    ListView {
        id: list
        objectName: "main_viewListView"
        anchors { left: parent.left; right: parent.right; top: filterBar.bottom; bottom: resizeStrip.top }
        clip: true
        cacheBuffer: 1000
        enabled: !resetTimer.running
        model: root.viewModel
        header: Text {
            objectName: "noViewsText"
            width: list.width
            height: visible ? 30 : 0
            visible: root.dataReady && dataService.viewDataReady === true && !root.showLoadingCover && list.count === 0
            text: qsTr("No views available.")
            color: "#777777"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        delegate: Rectangle {
            id: row
            readonly property string viewID: model.viewID !== undefined ? model.viewID : ""
            readonly property bool isFolder: model.isFolder === true
            readonly property bool isActive: !isFolder && viewID === root.activedViewId
            readonly property bool selected: viewID === root.selectedViewID
            readonly property bool dropHovered: isFolder && folderDrop.containsDrag && root.dragViewID !== viewID
            objectName: isFolder ? "" : "main_viewItem_" + viewID
            Accessible.role: isFolder ? Accessible.NoRole : Accessible.ListItem
            Accessible.name: isFolder ? "" : (model.viewName !== undefined ? model.viewName : "")
            width: list.width
            height: 30
            color: root.dragViewID === viewID && dragProxy.Drag.active ? "#50FFFFFF"
                 : dropHovered ? "#40FFFFFF"
                 : isActive ? (selected ? "#82C8FA" : "#0096ff")
                 : selected ? "#50FFFFFF"
                 : rowMouse.pressed ? "#393b40"
                 : rowMouse.containsMouse ? "#4c555f" : "transparent"
            Item {
                id: icon
                x: 6 + (model.level !== undefined ? model.level : 0) * 15
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool dynamic: !row.isFolder && setting.enableDynamicViewIcon === true
                width: dynamic ? 20 : 16; height: dynamic ? 20 : 16
                Image {
                    objectName: "viewRowIcon"
                    anchors.fill: parent
                    visible: !icon.dynamic
                    source: row.isFolder ? (model.isExpanded ? "images/ic_folder_open.svg" : "images/ic_folder_cell.svg")
                                         : "images/ic_eye_views.svg"
                }
                // The view's cells in miniature, the eye icon while it has none.
                Loader {
                    anchors.fill: parent
                    active: icon.dynamic
                    sourceComponent: ViewLayoutIcon {
                        objectName: "viewRowLayoutIcon"
                        view: model.viewPtr !== undefined ? model.viewPtr : null
                        fallbackSource: Qt.resolvedUrl("images/ic_eye_views.svg")
                    }
                }
            }
            Image {
                id: lockBadge
                anchors { left: icon.right; leftMargin: 2; verticalCenter: parent.verticalCenter }
                width: visible ? 12 : 0; height: 12
                visible: !row.isFolder && model.locked === true
                source: "images/ic_locked_view.svg"
                ToolTip.text: qsTr("Locked View")
                ToolTip.visible: lockHover.hovered
                HoverHandler { id: lockHover }
            }
            Text {
                id: nameText
                objectName: "viewName"
                anchors { left: lockBadge.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
                width: Math.max(0, rowButtons.x - x - (tag.visible ? tag.width + 6 : 0))
                text: model.viewName !== undefined ? model.viewName : ""
                color: "white"
                elide: Text.ElideRight
                font.pixelSize: 13 + setting.fontOffset
            }
            Text {
                id: tag
                objectName: "viewTag"
                anchors { left: nameText.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
                width: Math.min(implicitWidth, row.width * 0.35)
                visible: !row.isFolder && (root.showTag || filterBar.showFilter) && text !== ""
                text: model.description !== undefined ? model.description : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.isActive ? "lightsteelblue" : "#777777"
                font.pixelSize: 12 + setting.fontOffset
            }
            Row {
                id: rowButtons
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                ToolButton {
                    objectName: row.isFolder ? "main_viewFolderMoreBtn_" + row.viewID : "main_viewMoreBtn_" + row.viewID
                    width: 24; height: 24
                    visible: dataService.isGuard !== true
                             && (row.isFolder ? rowMouse.containsMouse && root.viewManagementRight
                                              : rowMouse.containsMouse || model.modified === true)
                    enabled: root.viewManagementRight
                    Accessible.checkable: !row.isFolder && model.modified === true
                    icon.source: !row.isFolder && model.modified === true ? "images/ic_save_setting2.svg"
                                                                          : "images/ic_more_header.svg"
                    ToolTip.text: qsTr("More")
                    ToolTip.visible: row.isFolder && hovered
                    onClicked: root.openItemMenu(row.viewID, mapToItem(root, 0, height / 2).y)
                }
                ToolButton {
                    objectName: "expandBtn"
                    width: 24; height: 24
                    visible: row.isFolder && model.hasChildren === true
                    rotation: model.isExpanded === true ? 180 : 0
                    text: "\u25be"
                    onClicked: root.viewModel.toggleFolderExpand(row.viewID)
                }
            }
            MouseArea {
                id: rowMouse
                anchors { fill: parent; rightMargin: rowButtons.width + 4 }
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                preventStealing: true
                property point pressAt
                property bool dragging: false
                onContainsMouseChanged: if (containsMouse) root.hoveredItemID = row.viewID
                onPressed: function(mouse) {
                    pressAt = Qt.point(mouse.x, mouse.y)
                    root.selectedViewID = row.viewID
                    root.forceActiveFocus()
                }
                onPositionChanged: function(mouse) {
                    if (!pressed || mouse.buttons !== Qt.LeftButton)
                        return
                    var p = mapToItem(root, mouse.x, mouse.y)
                    dragProxy.x = p.x + 2; dragProxy.y = p.y + 2
                    if (!dragging && root.enableDragItem
                            && Math.abs(mouse.x - pressAt.x) + Math.abs(mouse.y - pressAt.y) > 8) {
                        dragging = true
                        root.dragViewID = row.viewID
                        dragProxy.Drag.active = true
                    }
                }
                onReleased: function(mouse) {
                    if (!dragging)
                        return
                    dragging = false
                    root.finishDrag(mapToItem(root, mouse.x, mouse.y), true)
                }
                onCanceled: { dragging = false; root.finishDrag(Qt.point(0, 0), false) }
                onClicked: function(mouse) {
                    if (mouse.button === Qt.RightButton && (row.isFolder
                            || (dataService.isGuard !== true && root.viewManagementRight)))
                        root.openItemMenu(row.viewID, mapToItem(root, mouse.x, mouse.y).y)
                }
                onDoubleClicked: function(mouse) {
                    if (row.isFolder) {
                        root.viewModel.toggleFolderExpand(row.viewID)
                    } else if (mouse.button === Qt.LeftButton) {
                        root.loadView(row.viewID)
                        root.selectedViewID = ""
                    }
                }
            }
            DropArea {
                id: folderDrop
                anchors.fill: parent
                enabled: row.isFolder
                keys: ["view"]
                onContainsDragChanged: root.hoveringOnFolderDropArea = containsDrag
                onDropped: function(drop) {
                    if (root.dropToFolder(drop.source.dragViewID, row.viewID))
                        drop.accept()
                }
            }
        }
    }
    // The root strip along the list's left edge takes views out of folders.
    DropArea {
        id: rootDrop
        objectName: "viewRootDropArea"
        anchors { left: list.left; top: list.top; bottom: list.bottom }
        width: 20
        keys: ["view"]
        onDropped: function(drop) {
            if (root.dropToRoot(drop.source.dragViewID))
                drop.accept()
        }
        Rectangle {
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            visible: dragProxy.Drag.active && !root.hoveringOnFolderDropArea
            width: rootDrop.containsDrag ? 20 : 8
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#80FFFFFF" }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }
    // Ends a row drag here, not in the row: a drop re-files the view, which
    // rebuilds the list and takes the dragged row's delegate away.
    function finishDrag(at, dropIt) {
        dragProxy.x = at.x; dragProxy.y = at.y
        if (dropIt)
            dragProxy.Drag.drop()
        dragProxy.Drag.active = false
        root.dragViewID = ""
        root.hoveringOnFolderDropArea = false
    }
    Item {
        id: dragProxy
        objectName: "viewDragProxy"
        width: 20; height: 20
        property string dragViewID: root.dragViewID
        Drag.keys: ["view"]
        Drag.hotSpot: Qt.point(0, 0)
    }
    Rectangle {
        objectName: "viewLoadingCover"
        anchors.fill: list
        visible: root.showLoadingCover
        color: "#2b3035"
        BusyIndicatorDots { anchors.centerIn: parent }
    }
    Loader {
        id: quickViewLoader
        objectName: "quickViewLoader"
        anchors.fill: parent
        z: 10
        active: false
        sourceComponent: QuickViewList {
            mode: "viewMode"
            visible: false
            enlargedCellID: root.enlargedCellID
            onLoadSequentialView: function(id, nextid) { root.loadSequentialView(id, nextid) }
            onCloseQuickViewList: root.disableSequentialMode()
        }
    }
    MouseArea {
        id: resizeStrip
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 4
        cursorShape: Qt.SizeVerCursor
        property real pressY: 0
        property real startHeight: 0
        onPressed: function(mouse) { pressY = mapToItem(null, 0, mouse.y).y; startHeight = root.height }
        onPositionChanged: function(mouse) {
            var dy = mapToItem(null, 0, mouse.y).y - pressY
            if (pressed && Math.abs(dy) > 5)
                root.resizeRequested(Math.min(root.maxHeight, Math.max(root.minHeight, startHeight + dy)))
        }
    }
    onActiveFocusChanged: if (!activeFocus) selectedViewID = ""

    // ---- item menu ----
    // The shared item menu of the side panels, for a view or, in folder
    // mode, a folder.
    function openItemMenu(id, y) {
        var v = dataService.getViewById(id)
        if (!v)
            return
        rightClickedViewID = id
        rightClickedViewName = v.viewName
        itemMenu.itemID = id
        itemMenu.itemName = v.viewName
        itemMenu.itemType = "view"
        itemMenu.isFolderMode = v.isFolder
        itemMenu.isLocked = v.locked
        itemMenu.modified = v.modified === true
        itemMenu.isLocal = v.isLocal === true
        itemMenu.level = root.levelOf(id)
        itemMenu.maxLevel = root.maxFolderLevel
        itemMenu.refresh()
        var p = root.mapToItem(null, root.width, y !== undefined ? y : 0)
        itemMenu.x = p.x
        itemMenu.y = p.y
        itemMenu.popup()
    }
    // Folder depth of a view or folder (top level 0).
    readonly property int maxFolderLevel: 6
    function levelOf(id) {
        var level = 0
        var seen = {}
        for (var v = dataService.getViewById(id); v && v.parentGUID !== "" && !seen[v.parentGUID]; ++level) {
            seen[v.parentGUID] = true
            v = dataService.getViewById(v.parentGUID)
        }
        return level
    }
    // A new view or folder made from a folder's menu goes into that folder.
    function addIntoFolder(folderID, folder) {
        var id = folder ? dataService.addFolder(qsTr("Untitled Folder")) : dataService.addEmptyView(qsTr("Untitled View"))
        if (!id)
            return
        dropToFolder(id, folderID)
        if (folder)
            root.saveView(id)
        else
            root.loadView(id)
    }
    ActiveItemMenu {
        id: itemMenu
        objectName: "main_viewItemMenu"
        currentShowViewID: root.currentShowViewID
        gridFrozen: root.gridFrozen
        onSave: root.saveView(itemID)
        onSaveAs: root.saveAsView(itemID)
        onDiscard: root.discard(itemID)
        onRemoveItemWithoutAsk: root.discard(itemID)
        onLockView: root.showLockViewDialog(itemID)
        onUnlockView: root.showUnlockViewDialog(itemID)
        onRenameItem: root.renameView(itemID, itemName)
        onRemoveItem: root.removeView(itemID)
        onAddView: root.addIntoFolder(itemID, false)
        onAddFolder: root.addIntoFolder(itemID, true)
        onResortView: root.resortView(itemID)
    }

    // ---- dialogs ----
    InfoDialog {
        id: unsavedNotice
        objectName: "viewUnsavedNotice"
        title: qsTr("Notice")
        description: qsTr("Save changes you have made to the view before you continue.")
    }
    RenameDialog {
        id: renameDialog
        objectName: "viewRenameDialog"
        property bool isFolder: false
        title: isFolder ? qsTr("Rename folder") : qsTr("Rename view")
        targetLabel: isFolder ? qsTr("Folder Name") : qsTr("View name")
        skipPattern: /[\/|\\:?<>*"']/g
        onAccept: {
            var v = dataService.getViewById(root.rightClickedViewID)
            if (!v)
                return
            v.viewName = targetName
            v.description = secondField
            dataService.saveView(root.rightClickedViewID)
        }
    }
    ConfirmDialog {
        id: deleteDialog
        objectName: "viewDeleteDialog"
        property bool isFolder: false
        title: isFolder ? qsTr("Delete folder") : qsTr("Delete View?")
        description: isFolder ? qsTr("Do you want to delete this folder?") : qsTr("Do you want to delete this view?")
        onAccept: {
            var id = root.rightClickedViewID
            if (id === root.activedViewId)
                root.loadView(root.getNextViewId(id))
            dataService.removeView(id)
        }
    }
    ConfirmDialog {
        id: lockDialog
        objectName: "viewLockDialog"
        property string viewID: ""
        title: qsTr("Lock View")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: {
            var v = dataService.getViewById(viewID)
            if (!v)
                return
            v.locked = true
            root.lockView(viewID)
            root.saveView(viewID)
        }
    }
    ConfirmDialog {
        id: unlockDialog
        objectName: "viewUnlockDialog"
        property string viewID: ""
        title: qsTr("Unlock View")
        description: qsTr("This view will be unlocked. Do you want to continue?")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: {
            var v = dataService.getViewById(viewID)
            if (!v)
                return
            v.locked = false
            root.unlockView(viewID)
            root.saveView(viewID)
        }
    }
}
