import QtQuick
import QtQuick.Controls
import "dialog"

// Folder mode of the camera panel: the operator's own camera folders, kept
// per login profile as {"group_list", "folder_mode"} through GlobalData and
// shown by dataService.sortedFolderModel. This document owns loading and
// saving them, the folder menu, the naming dialog, the "Move to" list and
// the drop rules; the panel (`panel`) hosts it and reports mode switches,
// sign-in and the cameras its flat list shows.
Item {
    id: root
    property var panel: null
    readonly property var model: dataService.sortedFolderModel
    readonly property string profile: dataService.loginProfileGUID !== undefined ? dataService.loginProfileGUID : ""
    property var knownCameraIDs: []
    // The folder the menu or the naming dialog works on.
    property string selectedFolderID: ""
    property string selectedFolderName: ""
    property int selectedFolderLevel: 0
    property bool selectedHasSubFolders: false
    property bool selectedHasMoveTargets: false
    // The "Move to" request.
    property string moveItemID: ""
    property bool moveItemIsFolder: false
    property point moveToPopupPos: Qt.point(0, 0)
    property alias moveToMenuWrapper: moveToList
    readonly property int maxFolderLevel: 6
    // The folder model's "isExpanded" role.
    readonly property int isExpandedRole: Qt.UserRole + 301

    // ---- saved form ----
    function readSaved() {
        var text = root.profile !== "" ? globalData.loadCameraGroupJSON(root.profile) : ""
        var saved = null
        try {
            saved = text !== "" ? JSON.parse(text) : null
        } catch (e) {
            console.log("[Camera] unreadable camera folders of", root.profile, e)
        }
        if (!saved || typeof saved !== "object" || Array.isArray(saved))
            saved = {}
        if (!Array.isArray(saved.group_list))
            saved.group_list = []
        // Written before "folder_mode" existed: on exactly when a folder is kept.
        if (saved.folder_mode === undefined)
            saved.folder_mode = saved.group_list.some(function(item) { return item && item.type === "folder" })
        return saved
    }
    function save() {
        if (!model || root.profile === "")
            return
        var text = JSON.stringify({ group_list: model.toJson(), folder_mode: panel.isFolderMode === true })
        globalData.saveCameraGroupJSON(root.profile, text)
        console.log("done saving folder mode modification")
    }
    function load() {
        if (!model || panel.folderModeLoaded)
            return
        globalData.ensureProfileEntry(root.profile)
        model.fromJson(readSaved().group_list)
        model.checkNewCameras(knownCameraIDs)
        panel.folderModeLoaded = true
        save()
    }
    // The panel's mode changed.
    function modeSwitched() {
        if (panel.isFolderMode) {
            camerasShown(panel.shownCameraIDs())
            if (panel.folderModeLoaded)
                save()
            else
                load()
        } else if (panel.folderModeLoaded && dataService.isLoggedIn === true) {
            save()
        }
    }
    // After sign-in the saved mode comes back.
    function restore() {
        if (panel.isFolderMode || globalData.isNelvo() === true)
            return
        var on = readSaved().folder_mode === true
        console.log("[CameraList] restoreFolderMode:", on)
        if (on)
            panel.isFolderMode = true
    }
    // The flat list's shown cameras after a pass.
    function camerasShown(ids) {
        knownCameraIDs = ids
        if (panel.isFolderMode && panel.folderModeLoaded && model)
            model.checkNewCameras(ids)
    }
    function signedOut() {
        panel.isFolderMode = false
        panel.folderModeLoaded = false
    }
    Connections {
        target: root.model
        function onDataModified() { if (root.panel.folderModeLoaded) root.save() }
    }
    // In folder mode the tree follows the panel's server choice, search
    // order and removed-camera placement (the panel's sort menu sets them).
    readonly property bool following: !!model && !!panel && panel.isFolderMode
    Binding { target: root.model; when: root.following; property: "filterFederationID"
              value: root.panel && root.panel.isLocalMultiServer ? root.panel.activeAutonomyID : "" }
    Binding { target: root.model; when: root.following; property: "filterServerName"
              value: root.panel && !root.panel.isLocalMultiServer ? root.panel.activeAutonomyName : "" }
    Binding { target: root.model; when: root.following; property: "sortOrder"; value: root.panel ? root.panel.sortOrder : 0 }
    Binding { target: root.model; when: root.following; property: "removedChannelsOnBottom"
              value: root.panel ? root.panel.removedOnBottom : true }

    // ---- header ----
    readonly property string headerText: {
        if (!model)
            return ""
        if (model.isFiltering && model.folderCount > 0 && model.count > 0)
            return qsTr("Showing search results across all folders.")
        if (model.count === 0)
            return model.isFiltering ? qsTr("No matching cameras found.") : qsTr("No cameras available.")
        if (!model.isFiltering && model.folderCount === 0)
            return qsTr("Click + to add a folder and organize cameras.")
        return ""
    }

    // ---- naming ----
    function addFolder() {
        if (!panel.isFolderMode)
            panel.isFolderMode = true
        openNaming("add", "", "")
    }
    function openNaming(kind, folderID, name) {
        if (!model)
            return
        namingDialog.kind = kind
        selectedFolderID = folderID
        namingDialog.targetName = name
        namingDialog.showAtCenter()
    }
    function nameRefusal(name) {
        var n = String(name).trim()
        var kind = namingDialog.kind
        var parent = kind === "add" ? "" : kind === "sub" ? selectedFolderID : model.getParentFolderID(selectedFolderID)
        var excluded = kind === "rename" ? selectedFolderID : ""
        return model.folderNameExists(n, parent, excluded) ? qsTr("This name already exists.") : ""
    }
    RenameDialog {
        id: namingDialog
        objectName: "cameraFolderNamingDialog"
        property string kind: "add"
        title: kind === "add" ? qsTr("Add folder") : kind === "sub" ? qsTr("Add sub-folder") : qsTr("Rename folder")
        targetLabel: qsTr("Folder Name")
        hasDescription: false
        skipPattern: /[\/|\\:?<>*"']/g
        validateInput: root.nameRefusal
        onAccept: {
            var name = targetName.trim()
            if (kind === "add")
                root.model.createFolder(name)
            else if (kind === "sub")
                root.model.createSubFolder(root.selectedFolderID, name)
            else
                root.model.renameFolder(root.selectedFolderID, name)
            root.selectedFolderID = ""
        }
        onReject: root.selectedFolderID = ""
    }

    // ---- folder menu ----
    function openFolderMenu(folderID, name, level) {
        if (!model)
            return
        selectedFolderID = folderID
        selectedFolderName = name
        selectedFolderLevel = level
        selectedHasSubFolders = model.hasChildFolders(folderID)
        selectedHasMoveTargets = model.getAvailableMoveTargets(folderID, true).length > 0
        folderMenu.popup()
    }
    Menu {
        id: folderMenu
        objectName: "cameraFolderMenu"
        MenuItem { property string key: "addSubFolder"; text: qsTr("Add sub-folder")
                   visible: root.selectedFolderLevel < root.maxFolderLevel; height: visible ? implicitHeight : 0
                   onTriggered: root.openNaming("sub", root.selectedFolderID, "") }
        MenuItem { property string key: "moveTo"; text: qsTr("Move to")
                   visible: root.selectedHasMoveTargets; height: visible ? implicitHeight : 0
                   onTriggered: root.showMoveToMenu(root.selectedFolderID, true) }
        MenuItem { property string key: "renameFolder"; text: qsTr("Rename folder")
                   onTriggered: root.openNaming("rename", root.selectedFolderID, root.selectedFolderName) }
        MenuItem { property string key: "deleteFolder"; text: qsTr("Delete folder")
                   onTriggered: { deleteQuestion.folderID = root.selectedFolderID; deleteQuestion.showAtCenter() } }
    }
    ConfirmDialog {
        id: deleteQuestion
        objectName: "cameraFolderDeleteDialog"
        property string folderID: ""
        title: qsTr("Delete folder")
        description: root.model
                     ? qsTr("Delete folder \"%1\"? Its sub-folders will also be deleted, and all cameras will be moved to the root level.").arg(root.selectedFolderName)
                     : qsTr("Delete folder \"%1\"?").arg(root.selectedFolderName)
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: if (root.model) root.model.deleteFolder(folderID)
    }

    // ---- "Move to" ----
    ListModel { id: moveTargets }
    function prepareMoveToMenu(itemID, isFolder) {
        moveTargets.clear()
        var targets = model ? model.getAvailableMoveTargets(itemID, isFolder) : []
        if (targets.length === 0) {
            console.log("No available move targets for" + itemID)
            return false
        }
        for (var i = 0; i < targets.length; ++i) {
            var t = targets[i]
            moveTargets.append({ targetID: t.id, targetName: t.name })
        }
        moveItemID = itemID
        moveItemIsFolder = isFolder
        return true
    }
    function showMoveToMenu(itemID, isFolder) {
        if (!prepareMoveToMenu(itemID, isFolder))
            return
        var win = root.Window.window
        var w = moveToList.width, h = moveToList.height
        var p = root.mapFromItem(null, moveToPopupPos.x, moveToPopupPos.y)
        if (win) {
            var topLeft = root.mapFromItem(null, 10, 10)
            var bottomRight = root.mapFromItem(null, win.width - 10, win.height - 10)
            p.x = Math.max(topLeft.x, Math.min(p.x, bottomRight.x - w))
            p.y = Math.max(topLeft.y, Math.min(p.y, bottomRight.y - h))
        }
        moveToList.x = p.x
        moveToList.y = p.y
        moveToList.open()
    }
    function moveTo(targetID) {
        if (!model)
            return
        if (moveItemIsFolder)
            model.moveFolder(moveItemID, targetID)
        else
            model.moveCamera(moveItemID, targetID)
        moveToList.close()
    }
    TextMetrics { id: nameMetrics; font.pixelSize: 13 + setting.fontOffset }
    Popup {
        id: moveToList
        objectName: "cameraMoveToList"
        padding: 0
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        readonly property real widest: {
            var w = 0
            for (var i = 0; i < moveTargets.count; ++i) {
                nameMetrics.text = moveTargets.get(i).targetName
                w = Math.max(w, nameMetrics.advanceWidth)
            }
            return w
        }
        readonly property real rowHeight: 28 + setting.fontOffset
        readonly property real windowHeight: root.Window.window ? root.Window.window.height : 600
        width: Math.max(120, widest + 40)
        height: Math.min(Math.max(200, windowHeight - 40), moveTargets.count * rowHeight)
        background: Rectangle { color: "#2b3035"; border.color: "#3a4047" }
        contentItem: ListView {
            clip: true
            model: moveTargets
            ScrollIndicator.vertical: ScrollIndicator {}
            delegate: ItemDelegate {
                objectName: "moveTarget_" + model.targetID
                width: ListView.view.width
                height: moveToList.rowHeight
                text: model.targetName
                font.pixelSize: 13 + setting.fontOffset
                onClicked: root.moveTo(model.targetID)
            }
        }
    }

    // ---- drops ----
    // A folder or cameras dropped on a folder row; false when nothing moved.
    function dropOnFolder(targetID, draggedFolderID, cameraIDs) {
        if (!model)
            return false
        var row = -1
        var wasExpanded = true
        for (var r = 0; r < model.count; ++r) {
            if (model.isFolderAt(r) && model.getFolderIdAt(r) === targetID) {
                row = r
                break
            }
        }
        if (row >= 0)
            wasExpanded = model.data(model.index(row, 0), root.isExpandedRole) === true
        var moved = false
        if (draggedFolderID !== "") {
            if (draggedFolderID === targetID || isInside(targetID, draggedFolderID)
                    || model.getParentFolderID(draggedFolderID) === targetID)
                return false
            var targets = model.getAvailableMoveTargets(draggedFolderID, true)
            if (targets.some(function(t) { return t.id === targetID })) {
                model.moveFolder(draggedFolderID, targetID)
                moved = true
            } else if (model.wouldExceedFolderDepth(draggedFolderID, targetID)) {
                depthNotice.showAtCenter()
            }
        } else {
            var ids = cameraIDs.slice()
            for (var i = 0; i < ids.length; ++i)
                model.moveCamera(ids[i], targetID)
            moved = ids.length > 0
        }
        if (moved && !wasExpanded)
            model.toggleFolderExpand(targetID)
        return moved
    }
    // Whether folderID lies below ancestorID.
    function isInside(folderID, ancestorID) {
        var seen = {}
        for (var id = model.getParentFolderID(folderID); id !== "" && !seen[id]; id = model.getParentFolderID(id)) {
            if (id === ancestorID)
                return true
            seen[id] = true
        }
        return false
    }
    function dropToRoot(draggedFolderID, cameraIDs) {
        if (!model)
            return false
        if (draggedFolderID !== "") {
            model.moveFolder(draggedFolderID, "")
            return true
        }
        for (var i = 0; i < cameraIDs.length; ++i)
            model.moveCamera(cameraIDs[i], "")
        return cameraIDs.length > 0
    }
    InfoDialog {
        id: depthNotice
        objectName: "cameraFolderDepthNotice"
        title: qsTr("Notice")
        description: qsTr("Unable to move the folder here. The folder structure cannot exceed 7 levels.")
    }
}
