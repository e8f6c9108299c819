import QtQuick
import QtQuick.Controls
import "EMapTreeBuilder.js" as TreeBuilder

// The e-map editor pane: one e-map tile in edit mode under a bar with Save
// and Cancel. Cameras, e-maps, e-map tree rows and views dragged from the
// side lists become icons of the tile and of the e-map object at once; the
// edits reach the server only through Save. The main frame decides about
// unsaved edits before another e-map replaces the edited one.
Item {
    id: pane
    objectName: "emapView"

    // The e-map being edited ("" when none), its object and the hosted tile.
    property string activedEmapId: ""
    property var activedEmap: null
    property var emapItem: null
    // The handler of humanMappingCalibrationSaved for the current tile.
    property var calibrationHandler: null
    // The main frame: checkIsEmapModified, emapPanelLoadEMap, discardEmap,
    // messageDlg, rightPanel (its drawableAiServices) and tvWallShown.
    property var mainFrame: null
    readonly property var drawableAiServices: mainFrame && mainFrame.rightPanel
                                              ? mainFrame.rightPanel.drawableAiServices : []
    readonly property bool tvWallShown: !!mainFrame && mainFrame.tvWallShown === true
    readonly property bool modified: !!activedEmap && activedEmap.modified === true
    // The signed-in user's rights object.
    property var rights: dataService.accessright
    readonly property bool managementRight: !!rights && rights.emapManagementRight === true
    readonly property bool dropEnabled: managementRight && dataService.isGuard !== true && !tvWallShown

    // The dragged row's look while it is over the pane, and the last refusal
    // printed (the operator sees the look; the log keeps the reason).
    readonly property var lookAccepted: ({ text: "white", iconOpacity: 1.0, background: "#50FFFFFF" })
    readonly property var lookRefused: ({ text: "gray", iconOpacity: 0.5, background: "#303135" })
    readonly property var lookNone: ({ text: "white", iconOpacity: 1.0, background: "transparent" })
    property var dragLook: lookNone
    property var currentDrag: null
    property string lastMessage: ""

    signal loadView(string id)
    signal activedEmapRemoved(bool notifyByServer)
    signal activedEmapUpdated(bool notifyByServer)
    signal emapIconAddedByUser(string emapId, string parentEmapId)
    signal emapIconRemoved(string emapId)
    signal requestCalibrateHumanMapping(var emapData, string channelID, string emapSrc)
    signal humanMappingCalibrationSaved()

    function note(text) {
        lastMessage = text
        console.log(text)
    }

    // ---- the tile ----
    readonly property var tileComponent: Qt.createComponent("qrc:/EMapItem.qml")
    // Links of the current tile, kept to be undone when it goes.
    property var tileLinks: []
    function link(sig, fn) {
        sig.connect(fn)
        tileLinks.push({ sig: sig, fn: fn })
    }
    function onTileModified() {
        const emap = dataService.getEMapById(activedEmapId)
        if (emap)
            emap.modified = true
    }
    function onTileIconRemoved(id) {
        // Only e-map links move rows of the e-map list.
        if (id !== "" && dataService.getEMapById(id))
            emapIconRemoved(id)
    }
    function createEMap(id) {
        const t = tileComponent.createObject(tileHolder, {
            emapId: id, isEditMode: true, noCreateAnimation: true, resizeEnabled: false,
            borderWidth: 1, paddingWidth: 0, clip: true
        })
        if (!t) {
            console.log(tileComponent.errorString())
            return null
        }
        t.anchors.fill = tileHolder
        t.drawableServices = Qt.binding(function() { return pane.drawableAiServices })
        tileLinks = []
        link(t.loadView, pane.loadView)
        link(t.requestCalibrateHumanMapping, pane.requestCalibrateHumanMapping)
        link(t.emapModified, pane.onTileModified)
        link(t.emapIconRemoved, pane.onTileIconRemoved)
        link(t.requestLoadEMapInEditor, pane.loadEMap)
        calibrationHandler = function() {
            t.setupHumanDetectionWiring()
            t.emapModified()
        }
        humanMappingCalibrationSaved.connect(calibrationHandler)
        emapItem = t
        return t
    }
    function destroyTile() {
        const t = emapItem
        if (!t)
            return
        for (const l of tileLinks)
            l.sig.disconnect(l.fn)
        tileLinks = []
        if (calibrationHandler)
            humanMappingCalibrationSaved.disconnect(calibrationHandler)
        calibrationHandler = null
        emapItem = null
        t.cleanup(true)
        t.destroy()
    }
    function watchEmap(emap, on) {
        if (!emap)
            return
        if (on) {
            emap.removed.connect(pane.activedEmapRemoved)
            emap.updated.connect(pane.activedEmapUpdated)
        } else {
            emap.removed.disconnect(pane.activedEmapRemoved)
            emap.updated.disconnect(pane.activedEmapUpdated)
        }
    }

    // Another e-map takes the editor; the main frame may first ask about the
    // edits of the current one. Edits kept by a switch stay in the e-map
    // object (not on the server) until saved or discarded.
    function loadEMap(id) {
        if (id === activedEmapId)
            return
        if (mainFrame && typeof mainFrame.checkIsEmapModified === "function"
                && mainFrame.checkIsEmapModified(id, "loadEmap", "", -1, -1, -1))
            return
        const prev = activedEmap
        watchEmap(prev, false)
        activedEmapId = id
        activedEmap = id !== "" ? dataService.getEMapById(id) : null
        // The icons a discard brings back: taken now, unless edits kept by
        // an earlier switch are still pending (their backup stays).
        if (activedEmap && activedEmap.modified !== true)
            activedEmap.releaseBackupIconList()
        if (activedEmap)
            activedEmap.backupIconList()
        if (emapItem) {
            if (prev && prev.modified === true)
                emapItem.saveIconsToEMap()
            destroyTile()
        }
        if (id !== "" && activedEmap) {
            watchEmap(activedEmap, true)
            createEMap(id)
        }
    }
    function reloadActivedEMap() {
        destroyTile()
        const emap = activedEmapId !== "" ? dataService.getEMapById(activedEmapId) : null
        if (!emap)
            return
        emap.modified = false
        createEMap(activedEmapId)
    }
    // Sends the e-map with the tile's icons; the pane does not react to the
    // update its own save causes.
    function saveEMap(id) {
        if (id !== activedEmapId || !emapItem || !activedEmap)
            return dataService.saveEMapIcons(id)
        const emap = activedEmap
        watchEmap(emap, false)
        emapItem.saveIconsToEMap()
        const ok = dataService.saveEMapIcons(id)
        watchEmap(emap, true)
        return ok === true
    }
    function checkEmapIsParent(currentEmapID, targetEmapID) {
        return TreeBuilder.checkEmapIsParent(currentEmapID, targetEmapID,
                                             function(g) { return dataService.getEMapById(g) })
    }

    // Without the management right the edits go: the icons from before the
    // edit come back.
    onManagementRightChanged: {
        if (managementRight || !activedEmap || activedEmap.modified !== true)
            return
        activedEmap.recoverBackupIconList()
        activedEmap.modified = false
        reloadActivedEMap()
    }
    // ---- bar ----
    Rectangle {
        id: bar
        objectName: "emapEditorBar"
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 6 }
        height: 40
        color: "#3b4046"
        Row {
            anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
            spacing: 10
            Button {
                objectName: "emapEditorSave"
                text: qsTr("Save")
                enabled: pane.modified
                onClicked: {
                    const id = pane.activedEmapId
                    // A refused save keeps the pane and its edits; the main
                    // frame shows the server's error.
                    if (pane.saveEMap(id) && pane.mainFrame)
                        pane.mainFrame.emapPanelLoadEMap(id)
                }
            }
            Button {
                objectName: "emapEditorCancel"
                text: qsTr("Cancel")
                onClicked: {
                    if (!pane.mainFrame)
                        return
                    if (pane.modified)
                        pane.mainFrame.discardEmap(pane.activedEmapId)
                    else
                        pane.mainFrame.emapPanelLoadEMap(pane.activedEmapId)
                }
            }
        }
    }
    Item {
        id: tileHolder
        objectName: "emapEditorTileHolder"
        anchors { fill: parent; leftMargin: 5; rightMargin: 5; bottomMargin: 5; topMargin: 46 }
    }

    // ---- drops ----
    readonly property bool imageReady: !!emapItem && (emapItem.isOsmMode || emapItem.ready)
    function dragKind(keys) {
        if (keys.indexOf("channel") >= 0)
            return "channel"
        if (keys.indexOf("emapTree") >= 0)
            return "emapTree"
        if (keys.indexOf("emap") >= 0)
            return "emap"
        if (keys.indexOf("view") >= 0)
            return "view"
        return ""
    }
    function viewIdOf(source) { return source && source.dragViewID !== undefined ? String(source.dragViewID) : "" }
    function emapIdOf(source) { return source && source.emapId !== undefined ? String(source.emapId) : "" }
    function dragEntered(keys, source) {
        currentDrag = { keys: keys, source: source }
        if (!imageReady) {
            note("E-map image is not ready!")
            return
        }
        const kind = dragKind(keys)
        if (kind === "view") {
            const id = viewIdOf(source)
            if (!dataService.getViewById(id)) {
                note("Removed view cannot be added as icon.")
                return
            }
            dragLook = emapItem.isViewAlreadyExists(id) ? lookRefused : lookAccepted
        } else if (kind === "emap" || kind === "emapTree") {
            dragLook = checkEmapIsParent(activedEmapId, emapIdOf(source)) ? lookRefused : lookAccepted
        }
    }
    function dragExited() {
        if (!imageReady)
            note("E-map image is not ready!")
        dragLook = lookNone
        currentDrag = null
    }
    // Returns the icon added, or null.
    function dropAt(keys, source, x, y) {
        currentDrag = null
        if (!emapItem) {
            note("E-map item is not available!")
            return null
        }
        if (!imageReady) {
            note("E-map image is not ready!")
            return null
        }
        const overlay = emapItem.overlay
        const p = dropArea.mapToItem(overlay, x, y)
        let bx = 0, by = 0
        if (!emapItem.isOsmMode) {
            // A drop on the letterbox beside the picture adds nothing.
            bx = p.x / overlay.width
            by = p.y / overlay.height
            if (!(bx >= 0 && bx <= 1 && by >= 0 && by <= 1))
                return null
        }
        const kind = dragKind(keys)
        let icon = null
        if (kind === "channel")
            icon = dropCamera(source, bx, by)
        else if (kind === "emap" || kind === "emapTree")
            icon = dropEmap(kind, emapIdOf(source), bx, by)
        else if (kind === "view")
            icon = dropView(viewIdOf(source), bx, by)
        if (icon && emapItem.isOsmMode) {
            icon.osmPixelX = p.x
            icon.osmPixelY = p.y
            emapItem.unprojectIcon(icon)
        }
        return icon
    }
    function showWarning(text) {
        note(text)
        const dlg = mainFrame ? mainFrame.messageDlg : null
        if (!dlg)
            return
        dlg.title = qsTr("Warning")
        dlg.text = text
        dlg.showAtCenter()
    }
    function dropCamera(source, bx, by) {
        const items = source && source.dragItems ? source.dragItems : []
        const channelID = items.length > 0 && items[0] ? String(items[0].channelID)
                        : source && source.channelID ? String(source.channelID) : ""
        const channel = channelID !== "" ? dataService.getChannel(channelID) : null
        if (!channel || channel.isRemoved === true) {
            showWarning(qsTr("Unable to add camera to the e-map. This camera has been removed."))
            return null
        }
        const right = rights ? rights.getArdunChannelRight(channelID) : null
        if (!right || right.videoRight !== true) {
            showWarning(qsTr("You do not have permission to add this camera to the e-map."))
            return null
        }
        const guid = globalData.createGUID()
        const rect = Qt.rect(-160, 20, 320, 240)
        const icon = emapItem.addCameraIcon(guid, bx, by, channelID, 0, false, rect)
        emapItem.emapData.addCameraIcon(guid, bx, by, channelID, 0, false, rect)
        emapItem.emapModified()
        return icon
    }
    function dropEmap(kind, id, bx, by) {
        const shown = emapItem.displayEmapId
        if (id === shown) {
            note("Same emap cannot be added as icon.")
            return null
        }
        if (id === "" || !dataService.getEMapById(id)) {
            note("Removed emap cannot be added as icon.")
            return null
        }
        if (emapItem.isEMapAlreadyExists(id)) {
            note("EMap already exists.")
            return null
        }
        if (checkEmapIsParent(shown, id)) {
            note("EMap is parent.")
            return null
        }
        const guid = globalData.createGUID()
        let icon
        if (kind === "emapTree") {
            icon = emapItem.addEmapTreeIcon(guid, bx, by, id)
            emapItem.emapData.addEMapTreeIcon(guid, bx, by, id)
        } else {
            icon = emapItem.addEMapIcon(guid, bx, by, id)
            emapItem.emapData.addEMapIcon(guid, bx, by, id)
        }
        emapItem.emapModified()
        emapIconAddedByUser(id, shown)
        return icon
    }
    function dropView(id, bx, by) {
        dragLook = lookNone
        if (id === "" || !dataService.getViewById(id)) {
            note("Removed view cannot be added as icon.")
            return null
        }
        if (emapItem.isViewAlreadyExists(id)) {
            note("View already exists.")
            return null
        }
        const guid = globalData.createGUID()
        const icon = emapItem.addViewIcon(guid, bx, by, id)
        emapItem.emapData.addViewIcon(guid, bx, by, id)
        emapItem.emapModified()
        return icon
    }
    DropArea {
        id: dropArea
        objectName: "emapEditorDropArea"
        anchors.fill: tileHolder
        // Over the tile, and so over the web map of an OpenStreetMap e-map.
        z: 10
        keys: ["channel", "emap", "view", "emapTree"]
        enabled: pane.dropEnabled
        onEntered: function(drag) { pane.dragEntered(drag.keys, drag.source) }
        onExited: pane.dragExited()
        onDropped: function(drop) {
            pane.dropAt(drop.keys, drop.source, drop.x, drop.y)
            pane.dragLook = pane.lookNone
        }
    }
    // The dragged row's look, beside the pointer while it is over the pane.
    Rectangle {
        objectName: "emapEditorDragCard"
        visible: dropArea.containsDrag && pane.dragLook !== pane.lookNone
        x: dropArea.x + dropArea.drag.x + 12
        y: dropArea.y + dropArea.drag.y + 12
        z: 11
        width: dragText.implicitWidth + 32
        height: 24
        radius: 2
        color: pane.dragLook.background
        Image {
            objectName: "emapEditorDragIcon"
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            opacity: pane.dragLook.iconOpacity
            source: pane.currentDrag && pane.dragKind(pane.currentDrag.keys) === "view"
                    ? "../images/ic_eye_views.svg" : "../images/ic_map.svg"
        }
        Text {
            id: dragText
            objectName: "emapEditorDragText"
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            color: pane.dragLook.text
            font.pixelSize: 12 + setting.fontOffset
            text: {
                const d = pane.currentDrag
                if (!d)
                    return ""
                const kind = pane.dragKind(d.keys)
                const target = kind === "view" ? dataService.getViewById(pane.viewIdOf(d.source))
                             : dataService.getEMapById(pane.emapIdOf(d.source))
                return target ? (kind === "view" ? target.viewName : target.name) : ""
            }
        }
    }
    Component.onDestruction: {
        watchEmap(activedEmap, false)
        destroyTile()
    }
}
