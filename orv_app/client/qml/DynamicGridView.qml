import QtQuick 2.12
import com.zolt.dynamicgridview 1.0
import com.zolt.ardundata 1.0
import com.zolt.video 1.0
import QtQuick.Controls 2.12

// The live-view area: hosts the native tile grid, supplies the child items it
// looks up by name, wires every new tile to it, shows a view, a camera or a
// drop template through the grid's view loader, and accepts drops from the
// side panels.
ZoltDynamicGridView {
    id: root
    objectName: "dynamicGridView"

    property var topLevelWindow: null
    property string activeViewId: ""
    property string activeCameraId: ""
    property string activeLayoutId: ""
    property string activeEmapId: ""
    property string activeDropTempLayoutId: ""
    property string activeDewarpedLayoutId: ""
    property string activeLayoutChannelsKey: ""
    property bool unloadInProgress: false
    property bool alertViewLoaded: false
    property string hoveredItemId: ""
    property string hoveredChildItemId: ""
    property string selectedChildItemId: ""
    property var draggingItem: null
    property var playerPools: ({})
    property bool inactived: activeViewId === "" && activeCameraId === "" && activeLayoutId === ""
                             && activeEmapId === "" && activeDropTempLayoutId === ""
    property bool isLocal: false
    property bool hasChange: false
    property bool isFreezed: false
    property bool dropTemplateMode: activeDropTempLayoutId !== ""
    property var projectionSrc: null
    property var viewInfoMenu: null
    property var pendingAlertChIDs: []
    property bool isLoadingPlaybackView: false
    property bool fisheyeHintShownThisSession: false
    // The main frame's timeline panel: tiles ask it for smart search and
    // the playback stream.
    property var timelinePanel: null
    property bool _talkUsesPanel: false
    property string lastMessage: ""
    property var shownView: null

    signal openEMapEdit(string id)
    signal requestCalibrateHumanMapping(var emapData, string channelID, string emapSrc)
    signal humanMappingCalibrationSaved()
    signal openExportDialog(string channelID)
    signal activedViewRemoved(bool notifyByServer)
    signal activedViewUpdated(bool notifyByServer)
    signal callWebEditorDialg(var obj)
    signal showHEVCDialog()
    signal showCameraPage(string channelID)
    signal switchToPlayback(string channelID)
    signal localMutliAutonomyConnected()
    signal showFisheyeDewarpHint(point pos, var targetItem)

    shiftMode: setting.viewShiftMode !== undefined ? setting.viewShiftMode : 0
    initialOriginalRect: Qt.rect(0, 0, 1, 1)
    lineColor: "blue"
    validColor: "#336ba7ee"
    invalidColor: "#33ff8888"
    lineWidth: 1
    reSizeMin: Qt.point(gridAndVideoItemsGroup.width / 2, gridAndVideoItemsGroup.height / 2)
    focus: true
    clip: true

    onHeightChanged: onSizeChange()
    onWidthChanged: onSizeChange()
    onFullScreenModeChanged: onSizeChange()
    onReachMaxItemCount: overMaxItemCount()
    onRightButtonClick: function(po) { showConfigMenu(po.x, po.y, root) }

    Rectangle {
        id: cropRectangle
        objectName: "cropRectangle"
        color: "#7FFF0000"
        border.color: "#ff5a5a"
        border.width: 5
        visible: false
    }

    MouseArea {
        id: gridAndVideoItemsGroup
        objectName: "gridAndVideoItemsGroup"
        x: 0
        y: 0
        width: Math.min(root.width, root.height * 16 / 9)
        height: root.height
        hoverEnabled: true
        property var topLevelWindow: root.topLevelWindow
        property bool autoPosAnimationRunning: false
        property real fromY: 0
        property real targetX: 0
        property real targetY: 0
        property real targetScale: 1
        onExited: {
            root.hoveredItemId = ""
            root.hoveredChildItemId = ""
            root.selectedChildItemId = ""
        }
        Loader {
            active: root.visible
            sourceComponent: ParallelAnimation {
                running: gridAndVideoItemsGroup.autoPosAnimationRunning
                onStopped: root.onAutoPosAnimationsFinished()
                XAnimator { target: gridAndVideoItemsGroup; to: gridAndVideoItemsGroup.targetX; duration: 250 }
                YAnimator {
                    target: gridAndVideoItemsGroup
                    from: gridAndVideoItemsGroup.fromY
                    to: gridAndVideoItemsGroup.targetY
                    duration: 250
                }
                ScaleAnimator { target: gridAndVideoItemsGroup; to: gridAndVideoItemsGroup.targetScale; duration: 250 }
            }
        }
        Item {
            id: gridLinesGroup
            objectName: "gridLinesGroup"
            width: parent.width
            height: parent.height
            visible: mainDropArea.containsDrag || root.draggingItem !== null || root.isResizeItem
                     || setting.alwaysShowGridLine === true
        }
        Item {
            id: dragGhost
            objectName: "dragGhost"
            z: 3
            opacity: 0.3
            visible: root.draggingItem !== null
            onVisibleChanged: {
                if (visible && root.draggingItem) {
                    x = root.draggingItem.x
                    y = root.draggingItem.y
                    width = root.draggingItem.scaledWidth
                    height = root.draggingItem.scaledHeight
                }
            }
            ShaderEffectSource {
                anchors.fill: parent
                sourceItem: root.draggingItem
                textureSize: Qt.size(640, 480)
                live: false
            }
        }
    }

    transform: Rotation {
        id: flipRotation
        axis { x: 0; y: 1; z: 0 }
        origin.x: root.width / 2
        angle: 0
    }
    NumberAnimation {
        id: flipAnimation
        target: flipRotation
        property: "angle"
        from: -90
        to: 0
        duration: 500
    }
    property alias flipAnimation: flipAnimation

    Component {
        id: playerComponent
        ZoltPlayer {}
    }
    // One synchronised-playback group for all tiles of this grid: every
    // tile's player knows it, and joins it while sync is on.
    ZoltSyncController {
        id: syncCtrl
        objectName: "syncCtrl"
    }

    // ---- tile wiring ----
    function onSetChannelConnect(obj) {
        if (!obj)
            return
        if (obj.signalConnected) {
            createRelated(obj)
            return
        }
        obj.signalConnected = true
        // A tile reports its own removal only: one closing late (after a
        // view reload gave its guid to a new tile) leaves the new one.
        obj.removeWindow.connect(function(id, manual) {
            if (root.getVideoItem(id) === obj)
                root.onRemoveWindow(id, manual)
        })
        obj.windowDroped.connect(function(id, x, y) {
            root.onVideoItemPositionDroped(id, x, y)
            root.draggingItem = null
        })
        obj.windowPositionChanged.connect(root.onVideoItemPositionChanged)
        obj.windowClicked.connect(root.onVideoItemClicked)
        obj.windowDoubleClicked.connect(root.onVideoItemDoubleClicked)
        obj.windowResize.connect(root.onVideoItemResize)
        obj.entered.connect(function() {
            obj.forceHideToolbar = false
            root.hoveredItemId = obj.guid
        })
        obj.windowDragActived.connect(function() { root.draggingItem = obj })
        if (obj.showViewConfigMenu)
            obj.showViewConfigMenu.connect(function(x, y) { root.showConfigMenu(x, y, obj) })
        if (obj.showCameraPage)
            obj.showCameraPage.connect(root.showCameraPage)
        if (obj.localMutliAutonomyConnected)
            obj.localMutliAutonomyConnected.connect(function() {
                if (root.localMultiServerMode())
                    root.localMutliAutonomyConnected()
            })
        obj.showToolbar = Qt.binding(function() {
            return (setting.alwaysShowToolbar === true || root.hoveredItemId === obj.guid) && !root.isResizeItem
                   && !obj.forceHideToolbar
        })
        obj.backgroundcolor = Qt.binding(function() {
            return root.hoveredChildItemId === obj.guid ? "#ff5a5a" : "#555555"
        })
        obj.opacity = Qt.binding(function() { return root.exclusiveID === "" || root.exclusiveID === obj.guid ? 1 : 0 })
        obj.isInLocalView = Qt.binding(function() { return root.isLocal })
        if (obj.isFreezed !== undefined)
            obj.isFreezed = Qt.binding(function() { return root.isFreezed })
        if (obj.player !== undefined && obj.itemType !== "DropItem") {
            obj.requestCreateROIChild.connect(root.createChildItemByAutoPos)
            obj.requestCreateAutoPosROIChild.connect(root.createChildItemByAutoPos)
            obj.requestCreatePanoramaChild.connect(function(id, area, viewType) {
                root.createChildItemByAutoPos(id, area, viewType, -1)
            })
            obj.requestCreateQuadVCamChild.connect(function(id, area, viewType) {
                root.createChildItemByAutoPos(id, area, viewType, -1)
            })
            obj.parentCloseROIChild.connect(root.onROI_ParentCloseChild)
            obj.roiParentClosed.connect(root.onROI_ParentClose)
            obj.parentModifyChild.connect(root.onROI_ParentModifyChild)
            obj.roiChildModifyArea.connect(root.onRecvROI_ChildModify)
            obj.doTalkingProcess.connect(root.onVideoItemTalkingProcess)
            obj.snapshotFinished.connect(root.onSnapshotFinished)
            obj.openExportDialog.connect(root.openExportDialog)
            obj.layoutCellChanged.connect(root.layoutCellsChanged)
            obj.syncAction.connect(syncCtrl.onSyncAction)
            const container = canvasContainerOf(obj)
            if (container)
                container.onFisheyeParentDewarp.connect(root.onRecvFisheyeParentDewarp)
            obj.roiChildIndexChanged.connect(root.onROI_ChildIndexChanged)
            obj.roiChildCountMaxinum.connect(root.onRoiChildCountMaxinum)
            obj.showHEVCDialog.connect(root.showHEVCDialog)
            obj.switchToPlayback.connect(root.switchToPlayback)
            obj.activeChildDewarpVideoItem.connect(root.onActiveChildDewarpVideoItem)
            obj.showAllVideoItemPlayPauseIcon.connect(root.showAllVideoItemPlayPauseIcon)
            obj.showSmartSearchForChannel.connect(function(channelID) {
                if (root.timelinePanel)
                    root.timelinePanel.showSmartSearchForChannel(channelID)
            })
            obj.selectPlaybackStream.connect(function(idx) {
                if (root.timelinePanel)
                    root.timelinePanel.selectStreamId(idx)
            })
            if (obj.connectFisheyeParent)
                obj.connectFisheyeParent.connect(root.connectFisheyeParentChild)
            if (obj.hideOriginalFisheye)
                obj.hideOriginalFisheye.connect(root.hideOriginalFisheye)
            if (obj.showOriginalFisheye)
                obj.showOriginalFisheye.connect(root.showOriginalFisheye)
            obj.parentHoverChild.connect(function(id) { root.hoveredChildItemId = id })
            obj.parentSelectedChild.connect(function(id) { root.selectedChildItemId = id })
            obj.roiParentSelected = Qt.binding(function() { return root.selectedChildItemId === obj.guid })
            createRelated(obj)
        }
        if (obj.itemType === "WebBrowserItem") {
            obj.layoutCellChanged.connect(root.layoutCellsChanged)
            obj.callWebEditorDialg.connect(root.callWebEditorDialg)
        }
        if (obj.emapName !== undefined && obj.itemType === "EMapItem")
            connectEmapTile(obj)
        if (obj.itemType === "DropItem") {
            obj.droppedChannel.connect(root.layoutCellsChanged)
            obj.droppedChannel.connect(root.visibleChannelsChanged)
            obj.clearDropItem.connect(root.layoutCellsChanged)
            obj.syncCtrl = syncCtrl
            obj.syncAction.connect(syncCtrl.onSyncAction)
            obj.requestEditEMap.connect(root.openEMapEdit)
        }
    }
    // An e-map tile: its editor and calibration requests go out through the
    // document's signals, a saved calibration re-wires its people markers,
    // and an event tile it asks for is linked to it.
    function connectEmapTile(obj) {
        obj.requestEditEMap.connect(root.openEMapEdit)
        obj.requestCalibrateHumanMapping.connect(root.requestCalibrateHumanMapping)
        obj.loadView.connect(root.loadView)
        const rewire = function() {
            try {
                obj.setupHumanDetectionWiring()
            } catch (e) {
                // A tile on its way out: nothing to re-wire.
            }
        }
        root.humanMappingCalibrationSaved.connect(rewire)
        obj.destroying.connect(function() { root.humanMappingCalibrationSaved.disconnect(rewire) })
        obj.requestCreateEventChannel.connect(function() { root.createEmapEventChannel(obj) })
    }
    function createEmapEventChannel(emapTile) {
        const child = createEventChannelByAutoPos("")
        if (!child)
            return null
        child.isEmapEventChannel = true
        child.parentCellGUID = emapTile.guid
        connectEventParentChild(emapTile, child)
        return child
    }
    // The tile's canvas container (over its picture), if it has one.
    function canvasContainerOf(obj) {
        const items = obj.children
        for (let i = 0; i < items.length; ++i)
            if (items[i].objectName === "videoitemCanvas")
                return items[i]
        return null
    }
    function localMultiServerMode() {
        return !!dataService.localMultiServerControl && dataService.localMultiServerControl.isLocalMultiServer === true
    }
    function createRelated(obj) {
        if (obj.player === undefined || typeof obj.createRelatedItems !== "function")
            return
        const pooled = playerPools[obj.guid]
        if (pooled) {
            delete playerPools[obj.guid]
            obj.createRelatedItems(syncCtrl, pooled)
        } else {
            obj.createRelatedItems(syncCtrl, null)
        }
    }
    function connectEventParentChild(parentObj, child) {
        if (!parentObj || !child)
            return
        if (parentObj.eventChannels !== undefined)
            parentObj.eventChannels = [child].concat(parentObj.eventChannels)
        child.channelIDChanged.connect(root.visibleChannelsChanged)
        if (typeof parentObj.removeEventChannel === "function")
            child.removeWindow.connect(parentObj.removeEventChannel)
    }
    function onFinishCreateROI_Child(parentObj, pChildObj, rectZoomArea, regionIdx, keepAspectRatio, fromViewLoad) {
        if (!parentObj || !pChildObj)
            return
        if (typeof parentObj.onFinishedCropROI_Child === "function")
            parentObj.onFinishedCropROI_Child(pChildObj.guid, rectZoomArea)
        // The child's hover, focus and closing reach the parent's frames.
        if (typeof parentObj.onRecvROI_ChildClose === "function") {
            pChildObj.roiChildHover.connect(parentObj.onRecvROI_ChildHover)
            pChildObj.roiChildActived.connect(parentObj.onRecvROI_ChildActived)
            pChildObj.roiChildClosed.connect(parentObj.onRecvROI_ChildClose)
            pChildObj.roiChildActivedChanged.connect(parentObj.onRoiChildActivedChanged)
            pChildObj.isEnableROI = Qt.binding(function() { return parentObj.isEnableROI })
        }
        pChildObj.keepAspectRatio = keepAspectRatio
        pChildObj.realPlayerItem = parentObj
        pChildObj.roiParentActived = Qt.binding(function() { return parentObj.videoActived })
        connectFisheyeChildPlayer(parentObj, pChildObj)
        if (pChildObj.isSupportedFisheye)
            onFinishCreateFisheyeChild(parentObj, pChildObj, rectZoomArea, regionIdx, fromViewLoad)
        if (!pChildObj.isSupportedFisheye) {
            onSetROI_ChildArea(pChildObj, rectZoomArea)
            if (typeof parentObj.onRecvROI_ChildModify === "function")
                pChildObj.roiChildModifyArea.connect(parentObj.onRecvROI_ChildModify)
        }
    }
    // A dewarped child follows its parent's player when that is recreated.
    // (Linked once per parent: the link may be restored more than once.)
    function connectFisheyeChildPlayer(parentObj, pChildObj) {
        if (typeof parentObj.releaseFisheyeChildPlayer !== "function"
                || typeof pChildObj.onSetFisheyeChildPlayer !== "function"
                || pChildObj.fisheyePlayerParent === parentObj)
            return
        disconnectFisheyeChildPlayer(pChildObj)
        parentObj.releaseFisheyeChildPlayer.connect(pChildObj.onReleaseFisheyeChildPlayer)
        parentObj.setFisheyeChildPlayer.connect(pChildObj.onSetFisheyeChildPlayer)
        pChildObj.fisheyePlayerParent = parentObj
    }
    function disconnectFisheyeChildPlayer(pChildObj) {
        const parentObj = pChildObj.fisheyePlayerParent
        if (!parentObj)
            return
        parentObj.releaseFisheyeChildPlayer.disconnect(pChildObj.onReleaseFisheyeChildPlayer)
        parentObj.setFisheyeChildPlayer.disconnect(pChildObj.onSetFisheyeChildPlayer)
        pChildObj.fisheyePlayerParent = null
    }
    // A new dewarped fisheye child: its parent notes a child of its kind, and
    // the first one the operator makes (not one of a loaded view) gets the
    // usage hint, once for the grid's lifetime.
    function onFinishCreateFisheyeChild(parentObj, pChildObj, rectZoomArea, regionIdx, fromViewLoad) {
        if (typeof parentObj.setDewarpedChildFlag === "function")
            parentObj.setDewarpedChildFlag(pChildObj.iFishEyeViewType, true)
        // A new child aims at its region (an empty area) or at its area; a
        // restored one keeps the view's aim.
        if (!fromViewLoad && typeof pChildObj.onSetFishEyeRegionIdx === "function") {
            if (rectZoomArea.width === 0 && rectZoomArea.height === 0)
                pChildObj.onSetFishEyeRegionIdx(regionIdx)
            else
                pChildObj.onSetFishEyeCrop(rectZoomArea)
        }
        if (!fromViewLoad && !fisheyeHintShownThisSession) {
            fisheyeHintShownThisSession = true
            dewarpHintTimer.targetItem = pChildObj
            dewarpHintTimer.restart()
        }
    }
    Timer {
        id: dewarpHintTimer
        objectName: "dewarpHintTimer"
        interval: 400
        property var targetItem: null
        onTriggered: {
            const t = targetItem
            targetItem = null
            if (!t)
                return
            const pos = t.mapToItem(null, t.width / 2, t.height)
            root.showFisheyeDewarpHint(pos, t)
        }
    }
    function onDisconnectROI_ParentChild(parentObj, pChildObj) {
        if (!parentObj || !pChildObj)
            return
        if (pChildObj.fisheyePlayerParent === parentObj)
            disconnectFisheyeChildPlayer(pChildObj)
        if (typeof parentObj.onRecvROI_ChildClose === "function") {
            pChildObj.roiChildHover.disconnect(parentObj.onRecvROI_ChildHover)
            pChildObj.roiChildActived.disconnect(parentObj.onRecvROI_ChildActived)
            pChildObj.roiChildClosed.disconnect(parentObj.onRecvROI_ChildClose)
            pChildObj.roiChildActivedChanged.disconnect(parentObj.onRoiChildActivedChanged)
            if (!pChildObj.isSupportedFisheye)
                pChildObj.roiChildModifyArea.disconnect(parentObj.onRecvROI_ChildModify)
        }
        pChildObj.realPlayerItem = pChildObj
    }
    function onSetROI_ChildArea(pChildObj, rectZoomArea) {
        if (pChildObj && !pChildObj.isSupportedFisheye)
            pChildObj.setROIChildRect(rectZoomArea)
    }

    // ---- what the grid shows ----
    function unloadActiveItemExcept(kind) {
        if (unloadInProgress)
            return
        unloadInProgress = true
        try {
            if (kind !== ZoltDynamicGridView.Camera && activeCameraId !== "")
                loadCamera("")
            if (kind !== ZoltDynamicGridView.View && activeViewId !== "")
                loadView("")
            if (kind !== ZoltDynamicGridView.Layout && activeLayoutId !== "")
                loadLayout("", [])
            if (kind !== ZoltDynamicGridView.Emap && activeEmapId !== "")
                loadEmap("")
            if (kind !== ZoltDynamicGridView.DropTemplate && activeDropTempLayoutId !== "")
                loadDropLayout(-1, "")
        } finally {
            unloadInProgress = false
        }
    }
    function findView(id) {
        if (id === "")
            return null
        // The grid's session host asks the data service first.
        return getView(id)
    }
    function disconnectShownView() {
        if (shownView) {
            shownView.removed.disconnect(root.activedViewRemoved)
            shownView.updated.disconnect(root.activedViewUpdated)
        }
        shownView = null
    }
    function loadView(id) {
        alertViewLoaded = false
        unloadActiveItemExcept(ZoltDynamicGridView.View)
        if (id !== "" && id === activeViewId)
            return
        if (activeViewId !== "" && hasChange)
            saveGridToExistingView(activeViewId)
        disconnectShownView()
        isLocal = false
        hasChange = false
        setAllVideoItemSync(false)
        emptyGrid()
        activeViewId = id
        if (id === "")
            return
        if (!viewExists(id)) {
            console.log("view not existed", id)
            activeViewId = ""
            return
        }
        const rights = dataService.accessright
        const view = findView(id)
        if (view && !view.isLocal && rights && typeof rights.viewShowRight === "function" && !rights.viewShowRight(id)) {
            console.log("view not permitted", id)
            activeViewId = ""
            return
        }
        if (view) {
            isLocal = Qt.binding(function() {
                return rights && rights.viewManagementRight === false ? true : view.isLocal
            })
            shownView = view
            if (view.removed)
                view.removed.connect(root.activedViewRemoved)
            if (view.updated)
                view.updated.connect(root.activedViewUpdated)
        }
        loadGridFromView(id, true)
        visible = true
    }
    // The grid finds views through its session host, which also knows views
    // the data service does not list.
    function viewExists(id) { return findView(id) !== null }
    function loadCamera(id) {
        unloadActiveItemExcept(ZoltDynamicGridView.Camera)
        if (id !== "" && id === activeCameraId)
            return
        emptyGrid()
        activeCameraId = id
        if (id === "" || !getChannel(id))
            return
        isLocal = true
        hasChange = false
        const tempId = typeof dataService.createTempViewFromCamera === "function"
                       ? dataService.createTempViewFromCamera(id) : ""
        if (tempId && findView(tempId)) {
            loadGridFromView(tempId)
        } else {
            // Without a temporary view the camera is placed as a drop would.
            createLiveChannelByAutoPos(id)
        }
        visible = true
    }
    // The camera alone, its tile at `playbackTargetMs` of its recordings.
    function loadCameraInPlayback(id, playbackTargetMs, cmdID) {
        isLoadingPlaybackView = true
        loadCamera(id)
        isLoadingPlaybackView = false
        seekActiveVideoItem(playbackTargetMs, cmdID === undefined ? "" : cmdID)
    }
    function loadLayout(id, channels) {
        const parts = String(id).split("_")
        const type = parseInt(parts[0])
        if (id !== "") {
            if (isNaN(type) || typeof dataService.hasLayoutType !== "function" || !dataService.hasLayoutType(type)) {
                console.log("load layout: no such layout type", id)
                return
            }
        }
        alertViewLoaded = false
        unloadActiveItemExcept(ZoltDynamicGridView.Layout)
        const pageChannels = channels || []
        const key = pageChannels.join(",")
        if (id !== "" && id === activeLayoutId && key === activeLayoutChannelsKey)
            return
        emptyGrid()
        activeLayoutId = id
        activeLayoutChannelsKey = key
        if (typeof dataService.getActiveChannelCount === "function" && dataService.getActiveChannelCount() === 0)
            activeLayoutId = ""
        if (activeLayoutId === "") {
            activeLayoutChannelsKey = ""
            return
        }
        isLocal = true
        hasChange = false
        const page = parts.length > 1 ? parseInt(parts[1]) : 0
        const tempId = dataService.createTempViewFromLayout(type, isNaN(page) ? 0 : page, "", pageChannels)
        if (tempId && findView(tempId))
            loadGridFromView(tempId)
        else
            console.log("load layout: no page view for", id)
        visible = true
    }
    function loadEmap(id) {
        unloadActiveItemExcept(ZoltDynamicGridView.Emap)
        if (id !== "" && id === activeEmapId)
            return
        emptyGrid()
        activeEmapId = id
        const emap = id !== "" && typeof dataService.getEMapById === "function" ? dataService.getEMapById(id) : null
        if (!emap) {
            if (id !== "")
                console.log("emap not existed", id)
            activeEmapId = ""
            return
        }
        const rights = dataService.accessright
        if (rights && typeof rights.emapShowRight === "function" && !rights.emapShowRight(id)) {
            console.log("emap not permitted", id)
            activeEmapId = ""
            return
        }
        isLocal = true
        hasChange = false
        const tempId = typeof dataService.createTempViewFromEmap === "function" ? dataService.createTempViewFromEmap(id)
                                                                              : ""
        if (tempId && findView(tempId))
            loadGridFromView(tempId)
        else
            console.log("load emap: no e-map view for", id)
        visible = true
    }
    function loadDropLayout(type, viewID) {
        alertViewLoaded = false
        unloadActiveItemExcept(ZoltDynamicGridView.DropTemplate)
        if (viewID !== "" && viewID === activeDropTempLayoutId)
            return
        if (activeDropTempLayoutId !== "" && hasChange)
            saveGridToExistingView(activeDropTempLayoutId)
        disconnectShownView()
        activeDropTempLayoutId = viewID
        isLocal = false
        hasChange = false
        setAllVideoItemSync(false)
        emptyGrid()
        if (viewID === "") {
            if (type === -1)
                return
            // A new drop template of that layout, listed with the views.
            const tempId = dataService.createTempViewFromDropLayout(type)
            const tempView = findView(tempId)
            if (!tempView)
                return
            activeDropTempLayoutId = tempId
            loadGridFromView(tempId, false, false)
            tempView.isDropTepmlate = true
            dataService.addActiveTempViewToList()
            visible = true
            selectLockMode(false)
            return
        }
        if (!viewExists(viewID)) {
            console.log("drop template view not existed")
            activeDropTempLayoutId = ""
            return
        }
        loadGridFromView(viewID, false, false)
        visible = true
        selectLockMode(false)
    }
    function loadAlertView() {
        unloadActiveItemExcept(ZoltDynamicGridView.None)
        if (alertViewLoaded)
            return
        emptyGrid()
        isLocal = true
        hasChange = false
        const alertId = dataService.getAlertViewID()
        if (alertId !== "") {
            loadGridFromView(alertId, true)
            activeViewId = alertId
        }
        visible = true
        for (let i = 0; i < pendingAlertChIDs.length; ++i)
            createLiveChannelByAutoPos(pendingAlertChIDs[i])
        pendingAlertChIDs = []
        alertViewLoaded = true
        autoMoveGridCompoPosition(true, false)
    }
    // A fisheye camera's dewarped views: a stored view made from one of the
    // dewarped layouts (its id is returned), or a temporary view of the
    // camera with one dewarped view type.
    function loadDewarpedLayout(channelID, type, mountType) {
        const id = dataService.addViewFromDewarpedLayout(channelID, type, mountType)
        if (id === "") {
            console.log("load dewarped layout: no view made for", channelID, type)
            return ""
        }
        loadView(id)
        return id
    }
    function loadDewarpedCamera(channelID, viewtype, mountType, ptz) {
        unloadActiveItemExcept(ZoltDynamicGridView.Camera)
        emptyGrid()
        activeCameraId = channelID
        if (channelID === "" || !getChannel(channelID))
            return
        isLocal = true
        hasChange = false
        const tempId = dataService.createTempViewFromFisheyeCamera(channelID, viewtype, mountType, ptz)
        if (tempId && findView(tempId))
            loadGridFromView(tempId)
        else
            console.log("load dewarped camera: no view for", channelID, viewtype)
        visible = true
    }
    function reloadActivedView() {
        const id = activeViewId
        if (id === "")
            return
        activeViewId = ""
        emptyGrid()
        loadView(id)
    }
    function doSaveView(id) {
        if (id === activeViewId || id === activeDropTempLayoutId) {
            saveGridToExistingView(id, true)
            if (typeof dataService.saveView === "function")
                dataService.saveView(id)
            const view = findView(id)
            if (view)
                view.backupLayoutData(true)
        } else if (typeof dataService.saveView === "function") {
            dataService.saveView(id)
        }
    }
    // A client-side view or folder is named first; a server view is stored
    // as it is. `newFolder`: the folder was just made for this naming, and a
    // cancel removes it again.
    function saveView(id, newFolder) {
        const view = findView(id)
        if (!view || !view.isLocal) {
            doSaveView(id)
            return
        }
        openSaveDialog(qsTr("Save"), view.isFolder ? qsTr("Folder Name") : qsTr("View name"), "", function(name, desc) {
            view.viewName = name
            view.description = desc
            doSaveView(id)
        }, function() {
            if (view.isFolder && newFolder === true) {
                console.log("user cancel new folder naming. so delete folder", id)
                if (typeof dataService.removeView === "function")
                    dataService.removeView(id)
            }
        })
    }
    // The shown camera or layout page becomes a view of its own.
    function saveTempView() {
        openSaveDialog(qsTr("Save as view"), qsTr("View name"), "", function(name, desc) {
            const id = typeof dataService.addActiveTempViewToList === "function" ? dataService.addActiveTempViewToList()
                                                                                 : ""
            const view = findView(id)
            if (!view) {
                console.log("save temp view: no view to save")
                return
            }
            activeCameraId = ""
            activeLayoutId = ""
            activeLayoutChannelsKey = ""
            resetToTempView(id)
            view.viewName = name
            view.description = desc
            doSaveView(id)
        })
    }
    function saveSequentialLayoutView(type, page, channels) {
        openSaveDialog(qsTr("Save"), qsTr("View name"), "", function(name, desc) {
            if (typeof dataService.saveSequentialLayoutView === "function")
                dataService.saveSequentialLayoutView(name, type, page, desc, channels || [])
        })
    }
    function saveAsView(id) {
        const view = findView(id)
        if (!view && activeCameraId === "") {
            console.log("save as: view not existed", id)
            return
        }
        openSaveDialog(qsTr("Save as"), qsTr("View name"), view ? view.viewName : "", function(name, desc) {
            if (view && id === activeViewId) {
                const newId = saveGridToNewView(name, desc)
                view.recoverLayoutData()
                view.modified = false
                hasChange = false
                const made = findView(newId)
                if (made)
                    made.modified = false
                loadView(newId)
            } else if (view) {
                const copyId = typeof dataService.createTempViewFromView === "function"
                             ? dataService.createTempViewFromView(id) : ""
                const copy = findView(copyId)
                if (!copy) {
                    console.log("save as: no copy of view", id)
                    return
                }
                copy.viewName = name
                copy.description = desc
                if (typeof dataService.addActiveTempViewToList === "function")
                    dataService.addActiveTempViewToList()
                doSaveView(copyId)
                copy.modified = false
            } else if (typeof dataService.saveAsViewFromCamera === "function") {
                const camId = dataService.saveAsViewFromCamera(activeCameraId)
                const camView = findView(camId)
                if (!camView)
                    return
                camView.viewName = name
                camView.description = desc
                doSaveView(camId)
                camView.modified = false
            }
        })
    }
    function resetToTempView(viewID) {
        disconnectShownView()
        activeViewId = viewID
        const view = findView(viewID)
        if (!view)
            return
        const rights = dataService.accessright
        isLocal = Qt.binding(function() { return rights && rights.viewManagementRight === false ? true : view.isLocal })
        shownView = view
        if (view.removed)
            view.removed.connect(root.activedViewRemoved)
        if (view.updated)
            view.updated.connect(root.activedViewUpdated)
    }

    // ---- save dialog ----
    property alias saveDlg: saveDialogLoader
    Loader {
        id: saveDialogLoader
        active: false
        asynchronous: true
        source: "qrc:/dialog/RenameDialog.qml"
        property var acceptHandler: null
        property var rejectHandler: null
        onLoaded: root.showSaveDialog()
    }
    Connections {
        target: saveDialogLoader.item
        function onAccept() {
            const done = saveDialogLoader.acceptHandler
            saveDialogLoader.acceptHandler = null
            saveDialogLoader.rejectHandler = null
            if (done)
                done(saveDialogLoader.item.targetName.trim(), saveDialogLoader.item.secondField)
        }
        function onReject() {
            const undo = saveDialogLoader.rejectHandler
            saveDialogLoader.acceptHandler = null
            saveDialogLoader.rejectHandler = null
            if (undo)
                undo()
        }
    }
    property var _pendingSaveDialog: null
    // Names may not hold characters the views' storage and the file system
    // of exports refuse.
    readonly property var viewNameForbidden: /[\/|\\:?<>*"']/
    function openSaveDialog(title, label, name, accepted, rejected) {
        _pendingSaveDialog = {"title": title, "label": label, "name": name}
        saveDialogLoader.acceptHandler = accepted || null
        saveDialogLoader.rejectHandler = rejected || null
        if (saveDialogLoader.status === Loader.Ready)
            showSaveDialog()
        else
            saveDialogLoader.active = true
    }
    function showSaveDialog() {
        const dlg = saveDialogLoader.item
        const pending = _pendingSaveDialog
        if (!dlg || !pending)
            return
        _pendingSaveDialog = null
        dlg.topLevelWindow = topLevelWindow
        dlg.isModalDialog = false
        dlg.title = pending.title
        dlg.targetLabel = pending.label
        dlg.secondLabel = qsTr("Description")
        dlg.skipPattern = viewNameForbidden
        dlg.targetName = pending.name
        dlg.secondField = ""
        dlg.show()
    }

    // ---- preloading players ----
    function preloadView(id) {
        const view = findView(id)
        if (!view)
            return
        const unit = getViewUnitRectRealSize(id)
        for (let i = 0; i < view.cells.length; ++i) {
            const cell = view.cells[i]
            if (!cell || cell.type !== 1)
                continue
            const channel = getChannel(cell.channelID)
            let streamId = cell.streamIndex !== undefined ? cell.streamIndex : 0
            if (cell.autoStreamEnabled === true && channel) {
                if (setting.preferVideoSizePolicy === 2) {
                    streamId = 0
                } else if (typeof channel.getAutoSelectStreamId === "function") {
                    const w = cell.colSpan * unit.width, h = cell.rowSpan * unit.height
                    streamId = channel.getAutoSelectStreamId(Math.sqrt(w * w + h * h), setting.preferVideoCodec)
                }
                console.log("pre-allocate player auto select stream", cell.channelID, streamId)
            }
            const player = playerComponent.createObject(root, {
                useSSL: dataService.useSSL, ip: dataService.ip, port: dataService.port,
                username: dataService.username, password: dataService.password, channelID: cell.channelID,
                streamId: streamId,
                streamMode: ZoltPlayer.Live, audioEnabled: false
            })
            if (!player)
                continue
            console.log("pre-allocate player channelID = " + cell.channelID)
            const old = playerPools[cell.guid]
            if (old)
                releasePooledPlayer(old)
            playerPools[cell.guid] = player
            player.create()
            player.play()
            player.pause()
        }
    }
    function releasePooledPlayer(player) {
        player.release()
        player.output = null
        player.detachAndDeleteLater(3000)
    }
    function cleanPreload() {
        for (const guid in playerPools)
            releasePooledPlayer(playerPools[guid])
        playerPools = ({})
    }

    // ---- row and column menu ----
    property alias insertDeleteRowColMenu: rowColMenu
    Menu {
        id: rowColMenu
        objectName: "insertDeleteRowColMenu"
        property point target: Qt.point(0, 0)
        MenuItem {
            id: rowAbove
            objectName: "insertRowAboveItem"
            text: qsTr("Insert row above")
            property bool offered: false
            visible: offered
            height: offered ? implicitHeight : 0
            onTriggered: root.insertRowCol(true, rowColMenu.target)
        }
        MenuItem {
            id: rowBelow
            objectName: "insertRowBelowItem"
            text: qsTr("Insert row below")
            property bool offered: false
            visible: offered
            height: offered ? implicitHeight : 0
            onTriggered: root.insertRowCol(true, Qt.point(rowColMenu.target.x, rowColMenu.target.y + 1))
        }
        MenuItem {
            id: colLeft
            objectName: "insertColumnLeftItem"
            text: qsTr("Insert column left")
            property bool offered: false
            visible: offered
            height: offered ? implicitHeight : 0
            onTriggered: root.insertRowCol(false, rowColMenu.target)
        }
        MenuItem {
            id: colRight
            objectName: "insertColumnRightItem"
            text: qsTr("Insert column right")
            property bool offered: false
            visible: offered
            height: offered ? implicitHeight : 0
            onTriggered: root.insertRowCol(false, Qt.point(rowColMenu.target.x + 1, rowColMenu.target.y))
        }
        MenuItem {
            id: rowDelete
            objectName: "deleteRowItem"
            text: qsTr("Delete row")
            property bool offered: false
            visible: offered
            height: offered ? implicitHeight : 0
            onTriggered: root.deleteRowCol(true, rowColMenu.target)
        }
        MenuItem {
            id: colDelete
            objectName: "deleteColumnItem"
            text: qsTr("Delete column")
            property bool offered: false
            visible: offered
            height: offered ? implicitHeight : 0
            onTriggered: root.deleteRowCol(false, rowColMenu.target)
        }
        MenuItem {
            id: showInserted
            objectName: "showInsertedItem"
            text: "show inserted row col"
            property bool offered: false
            visible: offered
            height: offered ? implicitHeight : 0
            onTriggered: root.showInsertedRowCol()
        }
    }
    function refreshMenuItem(po, poTargetIdx, poIdxRB, poIdxLT, bIsWindowOnRow, bIsWindowOnCol) {
        if (inactived)
            return
        rowColMenu.target = poTargetIdx
        rowAbove.offered = poTargetIdx.y <= poIdxLT.y
        rowBelow.offered = poTargetIdx.y >= poIdxRB.y
        colLeft.offered = poTargetIdx.x <= poIdxLT.x
        colRight.offered = poTargetIdx.x >= poIdxRB.x
        rowDelete.offered = poTargetIdx.y !== poIdxLT.y && poTargetIdx.y !== poIdxRB.y
                            && isRowColInserted(true, poTargetIdx)
        colDelete.offered = poTargetIdx.x !== poIdxLT.x && poTargetIdx.x !== poIdxRB.x
                            && isRowColInserted(false, poTargetIdx)
        showInserted.offered = globalData.enableDebug === true
        if (rowAbove.offered || rowBelow.offered || colLeft.offered || colRight.offered || rowDelete.offered
                || colDelete.offered || showInserted.offered)
            rowColMenu.popup(po.x, po.y)
    }

    // ---- confirmation ----
    property alias confirmDlg: confirmLoader
    Loader {
        id: confirmLoader
        active: false
        source: "qrc:/dialog/ConfirmDialog.qml"
    }
    // Asks with the grid's confirmation dialog ("Yes" / "No", non-modal);
    // `accepted` or `rejected` runs with the answer.
    function askConfirm(text, accepted, rejected) {
        confirmLoader.active = true
        const dlg = confirmLoader.item
        if (!dlg) {
            console.log("confirmation dialog unavailable:", text)
            return
        }
        dlg.topLevelWindow = topLevelWindow
        dlg.isModalDialog = false
        dlg.title = qsTr("Warning")
        dlg.description = text
        dlg.okBtnText = qsTr("Yes")
        dlg.cancelBtnText = qsTr("No")
        dlg.acceptHandler = accepted || null
        dlg.rejectHandler = rejected || null
        dlg.show()
    }

    // ---- messages ----
    function showMessage(title, text) {
        lastMessage = text
        console.log(title + ":", text)
    }
    function overMaxItemCount() {
        showMessage(qsTr("Warning"), qsTr("The number has reached the maximum amount allowed.") + " (100)")
    }
    function onRoiChildCountMaxinum() {
        showMessage(qsTr("Information"), qsTr("You can only create up to 9 regions of interest."))
    }
    function onSnapshotFinished(success, path, filename, channelID) {
        if (!success) {
            showMessage(qsTr("Snapshot"), qsTr("Save snapshot failed."))
            return
        }
        // An absolute path's own leading slash is not doubled after "file:///".
        const imagePath = "file:///" + encodeURI(path.startsWith("/") ? path.substring(1) : path) + "/" + filename
        globalData.clientLog("[General] Save snapshot to " + path + "/" + filename)
        showMessage(qsTr("Snapshot"), "<a style=\"color:lightsteelblue\" href=\"" + imagePath + "\">" + filename + "</a>")
        recordSnapshotAction(channelID)
    }
    function showConfigMenu(x, y, target) {
        const id = activeViewId !== "" ? activeViewId : activeDropTempLayoutId
        if (id === "" || !viewInfoMenu)
            return
        const view = findView(id)
        viewInfoMenu.showMenu(target, x, y, id, view ? view.viewName : "", "view", view ? view.locked : false,
                              isLocal, view ? view.modified : false, true)
    }

    // ---- two-way talk status ----
    // The grid starts and ends the talk; its status goes to the main window's
    // walkie-talkie panel when that setting was on at the start, otherwise to
    // this grid's own talk dialog (made on first use).
    property var _talkDialog: null
    function _talkPanel() {
        const w = topLevelWindow ? topLevelWindow : root.Window.window
        return w && w.twoWayTalkPanel ? w.twoWayTalkPanel : null
    }
    function showTwoWayAudioDialog(chID) {
        _talkUsesPanel = setting.enableWalkieTalkie === true
        if (_talkUsesPanel) {
            const panel = _talkPanel()
            if (panel)
                panel.open(root, chID)
            return
        }
        if (!_talkDialog)
            _talkDialog = talkDialogComponent.createObject(root, { topLevelWindow: root.topLevelWindow })
        _talkDialog.start(root, chID)
    }
    function setTwoWayAudioDialogState(bSuccess, iReturnCode) {
        if (_talkUsesPanel) {
            const panel = _talkPanel()
            if (panel)
                panel.applyState(root, bSuccess, iReturnCode)
        } else if (_talkDialog) {
            _talkDialog.applyState(bSuccess, iReturnCode)
        }
    }
    function setTwoWayAudioVolume(vol) {
        if (_talkUsesPanel) {
            const panel = _talkPanel()
            if (panel)
                panel.applyVolume(root, vol)
        } else if (_talkDialog) {
            _talkDialog.applyVolume(vol)
        }
    }
    function closeTwoWayAudioMsgDialog() {
        if (_talkUsesPanel) {
            const panel = _talkPanel()
            if (panel)
                panel.ownerGone(root)
        } else if (_talkDialog) {
            _talkDialog.finish()
        }
    }
    Component {
        id: talkDialogComponent
        TwoWayAudioMsgDialog { }
    }
    Component.onDestruction: {
        if (_talkUsesPanel) {
            const panel = _talkPanel()
            if (panel)
                panel.ownerGone(root)
        }
    }

    // ---- joystick ----
    // The joystick's next/previous camera steps the active tile of the grid
    // in the window that has the focus (the main window or a sub-window).
    Connections {
        target: globalData.usbManager
        ignoreUnknownSignals: true
        function onSendChangeActiveChannel(next) {
            const w = root.topLevelWindow ? root.topLevelWindow : root.Window.window
            if (w && w.active)
                root.changeActiveVideoItem(next)
        }
    }

    // ---- session changes ----
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCameraRemovedChanged() { root.visibleChannelsChanged() }
    }
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onViewManagementRightChanged() {
            if (dataService.accessright && dataService.accessright.viewManagementRight === false)
                root.reloadActivedView()
        }
        function onViewShowRightChanged(id) {
            if (id !== root.activeViewId || root.isLocal || !dataService.accessright
                    || dataService.accessright.viewShowRight(id))
                return
            root.activeViewId = ""
            root.emptyGrid()
        }
    }

    // ---- drops from the side panels ----
    function dropCount(source) { return source && source.dragItems ? source.dragItems.length : 1 }
    function handleDrop(drop, x, y) {
        const source = drop.source
        if (createAnimationRunning) {
            console.log("drop in createAnimationRunning. so return")
            return
        }
        if (getItemCount() + dropCount(source) > maxItemCount) {
            overMaxItemCount()
            return
        }
        const keys = drop.keys
        if (keys.indexOf("channel") >= 0) {
            if (dataService.isKeldrum === true)
                createMultiPlaybackChannelsByDrop(x, y, source.dragItems, new Date(2020, 0, 1).getTime())
            else
                createMultiChannelsByDrop(x, y, source.dragItems)
        } else if (keys.indexOf("event") >= 0) {
            createPlaybackChannelByDrop(x, y, source.channelID, source.eventTime.getTime() - 5000)
        } else if (keys.indexOf("vdMetaData") >= 0) {
            createPlaybackChannelByDrop(x, y, source.channelID, source.picking_time_utc.getTime() - 5000, source.vdData)
        } else if (keys.indexOf("aiService") >= 0) {
            createMultiChannelsByDrop(x, y, source.dragItems, source.subject)
        } else if (keys.indexOf("emap") >= 0 || keys.indexOf("emapTree") >= 0) {
            createEMapByDrop(x, y, source.emapId)
        }
    }
    // Nothing shown: a drop first makes and loads a new view, then lands in
    // the middle of the usable area.
    function dropOnEmptyGrid(drop) {
        const id = typeof dataService.addEmptyView === "function" ? dataService.addEmptyView(qsTr("Untitled View"), "")
                                                                  : ""
        if (id === "") {
            console.log("no view to drop into")
            return
        }
        loadView(id)
        const x = gridLineStartDelta.x + (width - gridLineStartDelta.x - gridLineEndDelta.x) / 2
        const y = gridLineStartDelta.y + (height - gridLineStartDelta.y - gridLineEndDelta.y) / 2
        handleDrop(drop, x, y)
    }
    // The alert view without a single camera tile.
    property int videoTileCount: 0
    onItemCountChanged: videoTileCount = getVideoItemCount()
    Text {
        objectName: "noEventsText"
        anchors.centerIn: parent
        visible: root.alertViewLoaded && root.videoTileCount === 0
        color: "#c0c4c8"
        font.pixelSize: setting.fontOffset + 16
        text: qsTr("There are no events to check.")
    }
    DropArea {
        id: emptyDropArea
        objectName: "emptyGridDropArea"
        anchors.fill: parent
        keys: ["channel", "emap", "event", "emapTree", "vdMetaData", "aiService"]
        enabled: root.inactived && !root.dropTemplateMode
        visible: enabled
        onDropped: function(drop) { root.dropOnEmptyGrid(drop) }
    }
    DropArea {
        id: mainDropArea
        objectName: "main_gridViewDropArea"
        anchors.fill: parent
        keys: ["channel", "emap", "event", "emapTree", "vdMetaData", "aiService"]
        enabled: !root.dropTemplateMode && !root.inactived
        onPositionChanged: function(drag) { root.onDropPositionChange(drag.x, drag.y) }
        onExited: root.onDropPositionChange(-100000, -100000, false)
        onDropped: function(drop) {
            root.onDropPositionChange(-100000, -100000, false)
            if (root.inactived || root.dropTemplateMode)
                return
            root.handleDrop(drop, drop.x, drop.y)
        }
    }
}
