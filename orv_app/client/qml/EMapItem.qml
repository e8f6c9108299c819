import QtQuick
import QtQuick.Controls
import com.zolt.ardundata 1.0
import com.zolt.emap 1.0
import "emaprules.js" as Rules

// The e-map tile: one e-map in a cell of the live grid (view mode) or inside
// the e-map editor (edit mode). An image e-map is shown flat with its icons
// over the picture, or as a 3-D scene drawn by the surface item; an
// OpenStreetMap e-map places its icons at the pixels the web map projects.
// The tile routes camera events to its icons, keeps the automatic previews
// in bounds, draws the AI lines and turns detections of calibrated cameras
// into people markers.
BaseItem {
    id: tile
    itemType: "EMapItem"
    objectName: "emapItem"

    // ---- what is shown ----
    property string emapId: ""
    property string childEmapId: ""
    readonly property string displayEmapId: childEmapId !== "" ? childEmapId : emapId
    property var emapData: null
    readonly property string emapName: emapData ? emapData.name : ""
    readonly property string emapSrc: emapData && !isOsmMode && emapData.source ? emapData.source : ""
    readonly property bool isOsmMode: !!emapData && emapData.mapType === 1
    property bool isEditMode: false
    property bool is3DMode: false
    readonly property bool canSync3D: is3DMode && !isEditMode
    property string hovered3DChannelId: ""
    property var icons: []
    property bool cropEnabled: isEditMode
    property int maxAutoLiveStreams: 4
    property int autoLiveStreamCount: 0
    // How long an automatic preview stays open after its last event.
    property int autoPreviewMs: 30000
    property var activeLiveWindow: null
    // Playback cells that follow the cameras with events (kept by the frame).
    property var eventChannels: []
    property var lines: []
    property bool iconsLoaded: false
    // Raised when the 3-D view moves, so icon positions are re-evaluated.
    property int viewRevision: 0
    readonly property bool ready: isOsmMode ? osmReady : mapImage.status === Image.Ready
    property bool osmReady: false
    property alias surface: surface
    property alias humanMarkerModel: markerModel
    property alias humanMapProjector: projector
    property alias liveLayer: liveLayer
    property alias overlay: overlay
    property alias liveComponent: liveComponent
    property var humanSubscriptions: []
    property var humanConnections: []
    property var lineSubscriptions: ({})

    // ---- rights ----
    readonly property var rights: dataService.accessright
    property bool emapRight: true
    readonly property bool managementRight: !!rights && rights.emapManagementRight === true
    readonly property bool debugSwitch: globalData.enableDebug === true
    readonly property bool logRight: localMultiServer() || (!!rights && rights.logManagementRight === true)
    function updateEmapRight() {
        emapRight = displayEmapId !== "" && !!rights && rights.emapShowRight(displayEmapId)
    }

    signal requestEditEMap(string id)
    signal requestCreateEventChannel()
    signal loadView(string id)
    signal emapModified()
    signal parentEmapRightChanged()
    signal emapIconRemoved(string emapId)
    signal showViewConfigMenu(int x, int y)
    signal requestCalibrateHumanMapping(var emapData, string channelID, string emapSrc)
    // Edit mode: the editor pane opens a linked e-map itself.
    signal requestLoadEMapInEditor(string id)

    function localMultiServer() {
        return !!dataService.localMultiServerControl && dataService.localMultiServerControl.isLocalMultiServer === true
    }

    // ---- the e-map object ----
    function lookupEmap() {
        const e = displayEmapId !== "" ? dataService.getEMapById(displayEmapId) : null
        if (e !== emapData) {
            iconsLoaded = false
            destroyIcons()
            emapData = e
        }
        if (markerModel)
            markerModel.emapId = displayEmapId
        updateEmapRight()
        if (emapData && ready && !iconsLoaded)
            loadIconsFromEMap()
    }
    onDisplayEmapIdChanged: lookupEmap()
    Component.onCompleted: lookupEmap()
    // Sent as the tile goes, so the grid drops its connections to it.
    signal destroying()
    Component.onDestruction: {
        destroying()
        // The live windows go before the tile's tree is deleted.
        destroyIcons()
        teardownHumanDetectionWiring()
        unsubscribeLines({})
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onEmapModelChanged() { tile.lookupEmap() }
        function onEventOccured(id, channelID) { tile.routeEvent(id, channelID) }
    }
    Connections {
        target: tile.rights
        ignoreUnknownSignals: true
        function onEmapShowRightChanged(id) {
            const before = tile.emapRight
            tile.updateEmapRight()
            if (before !== tile.emapRight)
                tile.parentEmapRightChanged()
        }
    }
    Connections {
        target: tile.emapData
        ignoreUnknownSignals: true
        function onUpdated() {
            if (tile.isEditMode)
                return
            console.log("Current visible emap changed")
            tile.reloadIcons()
        }
        function onRemoved() {
            if (tile.isEditMode)
                return
            console.log("Current visible emap removed")
            tile.lookupEmap()
        }
    }

    // ---- 2-D / 3-D ----
    onIsEditModeChanged: {
        if (isEditMode && is3DMode)
            is3DMode = false
        cropEnabled = isEditMode
    }
    onIs3DModeChanged: {
        hovered3DChannelId = ""
        if (isOsmMode) {
            if (osmReady && osmView.item && osmView.item.bridge)
                osmView.item.bridge.set3DMode(is3DMode)
            return
        }
        if (is3DMode && surface.renderInitFailed) {
            Qt.callLater(leave3D)
            return
        }
        if (is3DMode) {
            resetZoom()
            syncAllIconsToSurface()
            surface.syncAiZones(lines)
            syncMarkersToSurface()
        } else {
            surface.clearHumanMarkers()
        }
    }
    function leave3D() { is3DMode = false }
    onHovered3DChannelIdChanged: if (canSync3D) syncAllIconsToSurface()
    readonly property bool toggleVisible: !isEditMode && (isOsmMode ? osmReady : !surface.renderInitFailed)

    // ---- surface (3-D) ----
    function iconSceneRecord(icon) {
        return {
            id: icon.sceneId(), baseX: icon.baseX, baseY: icon.baseY,
            rotation: icon.iconRotation || 0, highlight: icon.sceneId() === hovered3DChannelId,
            alarm: icon.inAlarm(), modelKey: icon.modelKey(), eventModelKey: icon.eventModelKey()
        }
    }
    function syncIconToSurface(icon) {
        const r = iconSceneRecord(icon)
        surface.syncIcon(r.id, r.baseX, r.baseY, r.rotation, r.highlight, r.alarm, r.modelKey, r.eventModelKey)
    }
    function syncAllIconsToSurface() {
        if (isOsmMode)
            return
        surface.clearIcons()
        for (const icon of icons)
            syncIconToSurface(icon)
    }
    function resendIcon(icon) {
        if (canSync3D && !isOsmMode && icon)
            syncIconToSurface(icon)
    }
    function syncMarkersToSurface() {
        if (!is3DMode || isOsmMode)
            return
        if (markerModel.count === 0)
            surface.clearHumanMarkers()
        else
            surface.syncHumanMarkers(markerModel.toVariantList())
    }
    Connections {
        target: markerModel
        function onCountChanged() { tile.syncMarkersToSurface() }
        function onDataChanged() { tile.syncMarkersToSurface() }
    }
    Connections {
        target: surface
        function onRenderInitFailedChanged() {
            if (!surface.renderInitFailed)
                return
            console.log("EMapItem: 3D renderer init failed, falling back to 2D")
            // Not inside the change that showed the surface.
            Qt.callLater(tile.leave3D)
        }
        function onViewChanged() {
            if (tile.canSync3D)
                tile.viewRevision += 1
        }
    }

    // ---- geometry ----
    readonly property real innerMargin: resizeMargins
    // Fitted picture (letterboxed when the e-map keeps its aspect ratio).
    readonly property real imageRatio: mapImage.implicitHeight > 0 ? mapImage.implicitWidth / mapImage.implicitHeight : 1
    readonly property bool keepsAspect: !emapData || emapData.keepAspectRatio !== false
    readonly property real fitW: !keepsAspect ? content.width
                                              : Math.min(content.width, content.height * imageRatio)
    readonly property real fitH: !keepsAspect ? content.height
                                              : Math.min(content.height, content.width / imageRatio)
    readonly property real fitX: (content.width - fitW) / 2
    readonly property real fitY: (content.height - fitH) / 2
    property real imageScale: 1
    property real panX: 0
    property real panY: 0
    readonly property real offsetX: fitX + panX
    readonly property real offsetY: fitY + panY
    readonly property real scaledPW: fitW * imageScale
    readonly property real scaledPH: fitH * imageScale
    readonly property real pwr: content.width > 0 ? scaledPW / content.width : 1
    readonly property real phr: content.height > 0 ? scaledPH / content.height : 1
    function zoomedImageSize() { return Qt.size(Math.max(1, scaledPW), Math.max(1, scaledPH)) }

    // The centre of an icon in overlay coordinates.
    function iconPosition(icon) {
        const rev = viewRevision // re-evaluated when the 3-D view moves
        if (isOsmMode)
            return Qt.point(icon.osmPixelX, icon.osmPixelY)
        if (canSync3D && surface.ready) {
            const p = surface.project(icon.baseX, icon.baseY)
            return overlay.mapFromItem(surface, p.x, p.y)
        }
        return Qt.point(icon.baseX * overlay.width, icon.baseY * overlay.height)
    }
    function overlayToLive(p) { return overlay.mapToItem(liveLayer, p.x, p.y) }

    // ---- digital zoom ----
    function clampPan() {
        panX = Math.max(fitW - scaledPW, Math.min(0, panX))
        panY = Math.max(fitH - scaledPH, Math.min(0, panY))
    }
    function resetZoom() {
        imageScale = 1
        panX = 0
        panY = 0
    }
    function wheelZoom(away) {
        if (away) {
            if (imageScale * 1.1 > 10)
                return
            imageScale *= 1.1
            panX -= scaledPW * 0.05
            panY -= scaledPH * 0.05
        } else {
            if (imageScale * 0.9 < 1) {
                resetZoom()
                return
            }
            imageScale *= 0.9
            panX += scaledPW * 0.05
            panY += scaledPH * 0.05
        }
        clampPan()
        svgRerender.restart()
    }
    onCropEnabledChanged: {
        if (!cropEnabled)
            resetZoom()
        if (isOsmMode && osmView.item && osmView.item.bridge) {
            if (isEditMode)
                osmView.item.bridge.setEditMode(true)
            else
                osmView.item.bridge.setMapInteraction(cropEnabled)
        }
    }
    // A vector map is drawn again at its zoomed size once the zoom settles.
    readonly property bool isSvg: emapSrc.toLowerCase().endsWith(".svg")
    Timer {
        id: svgRerender
        interval: 500
        onTriggered: if (tile.isSvg) mapImage.sourceSize = Qt.size(tile.scaledPW, tile.scaledPH)
    }

    // ---- icons ----
    Component { id: iconComponent; EMapIconItem {} }
    Component { id: liveComponent; LiveStreamItem {} }
    // While icons load they are gathered here and set as `icons` once, so
    // what follows the list is rebuilt once, not once per icon.
    property var loadingIcons: null
    function createIcon(props) {
        props.emapItem = tile
        props.z = 1
        const icon = iconComponent.createObject(overlay, props)
        if (!icon) {
            console.log(iconComponent.errorString())
            return null
        }
        icon.requestRemove.connect(tile.removeIconItem)
        icon.visible = Qt.binding(function() { return tile.iconsShown })
        if (loadingIcons)
            loadingIcons.push(icon)
        else
            icons = icons.concat([icon])
        resendIcon(icon)
        return icon
    }
    readonly property bool iconsShown: (!canSync3D || isOsmMode) && ready && !cover.visible
    function geoProps(props, baseX, baseY) {
        if (isOsmMode) {
            props.geoLon = baseX
            props.geoLat = baseY
        }
        return props
    }
    function addCameraIcon(guid, baseX, baseY, id, rotation, liveDisplayed, liveRect) {
        const props = geoProps({ guid: guid, type: "channel", baseX: baseX, baseY: baseY, iconRotation: rotation || 0,
                                 liveDisplayed: liveDisplayed === true }, baseX, baseY)
        if (liveRect && liveRect.width > 0 && liveRect.height > 0)
            props.liveRect = liveRect
        const icon = createIcon(props)
        if (icon)
            icon.targetId = id
        return icon
    }
    function addLinkIcon(type, guid, baseX, baseY, id) {
        const icon = createIcon(geoProps({ guid: guid, type: type, baseX: baseX, baseY: baseY }, baseX, baseY))
        if (icon)
            icon.targetId = id
        return icon
    }
    function addEMapIcon(guid, baseX, baseY, id) { return addLinkIcon("emap", guid, baseX, baseY, id) }
    function addViewIcon(guid, baseX, baseY, id) { return addLinkIcon("view", guid, baseX, baseY, id) }
    function addEmapTreeIcon(guid, baseX, baseY, id) { return addLinkIcon("emapTree", guid, baseX, baseY, id) }
    function isEMapAlreadyExists(id) {
        return icons.some(function(i) { return (i.type === "emap" || i.type === "emapTree") && i.targetId === id })
    }
    function isViewAlreadyExists(id) {
        return icons.some(function(i) { return i.type === "view" && i.targetId === id })
    }
    function destroyIcons() {
        const list = icons
        icons = []
        for (const icon of list) {
            icon.closeAutoPreview()
            icon.closeLiveWindow()
            icon.destroy()
        }
        if (!isOsmMode)
            surface.clearIcons()
    }
    function reloadIcons() {
        teardownHumanDetectionWiring()
        destroyIcons()
        iconsLoaded = false
        if (ready)
            loadIconsFromEMap()
    }
    function loadIconsFromEMap() {
        if (!emapData)
            return
        destroyIcons()
        iconsLoaded = true
        const collected = []
        const list = emapData.icons
        loadingIcons = []
        for (let i = 0; i < list.length; ++i) {
            const rec = list[i]
            switch (rec.type) {
            case Rules.IconCamera:
                addCameraIcon(rec.guid, rec.xRatio, rec.yRatio, rec.channelID, rec.rotation, rec.liveDisplayed,
                              rec.liveRect)
                collected.push.apply(collected, parseLines(rec.getDetectLineJSON(), rec.channelID))
                break
            case Rules.IconEMap: addEMapIcon(rec.guid, rec.xRatio, rec.yRatio, rec.emapId); break
            case Rules.IconEmapTree: addEmapTreeIcon(rec.guid, rec.xRatio, rec.yRatio, rec.emapId); break
            case Rules.IconView: addViewIcon(rec.guid, rec.xRatio, rec.yRatio, rec.viewId); break
            }
        }
        icons = loadingIcons
        loadingIcons = null
        lines = collected
        setupHumanDetectionWiring()
        if (isOsmMode && osmView.item && osmView.item.bridge)
            osmView.item.bridge.iconsDidLoad()
    }
    function parseLines(json, channelID) {
        if (!json)
            return []
        try {
            const arr = JSON.parse(json)
            return Array.isArray(arr) ? arr.filter(function(l) { return l && Array.isArray(l.pos) }) : []
        } catch (e) {
            console.log("parse detect line json error")
            return []
        }
    }
    onReadyChanged: if (ready && emapData && !iconsLoaded) loadIconsFromEMap()

    function saveIconsToEMap() {
        const emap = emapData
        if (!emap)
            return
        const kept = {}
        const records = emap.icons
        for (let i = 0; i < records.length; ++i) {
            const r = records[i]
            if (r.type === Rules.IconCamera)
                kept[r.channelID] = { calibration: r.getCalibrationJSON(), ai: r.getAiServiceJSON() }
        }
        teardownHumanDetectionWiring()
        // In the editor the pane holds the icons from before the edit until
        // the server has the save (a discard brings them back); a tile of the
        // grid keeps its own copy only while it rewrites the list.
        const ownBackup = !isEditMode
        if (ownBackup)
            emap.backupIconList()
        emap.clearIcons()
        for (const icon of icons) {
            const x = isOsmMode ? icon.geoLon : icon.baseX
            const y = isOsmMode ? icon.geoLat : icon.baseY
            switch (icon.type) {
            case "channel": {
                const rect = Qt.rect(Math.round(icon.liveRect.x), Math.round(icon.liveRect.y),
                                     Math.round(icon.liveRect.width), Math.round(icon.liveRect.height))
                emap.addCameraIcon(icon.guid, x, y, icon.targetId, icon.iconRotation, icon.liveDisplayed, rect, true)
                const mine = lines.filter(function(l) { return l.channelID === icon.targetId })
                emap.setDetectLineJSON(icon.targetId, JSON.stringify(mine))
                const k = kept[icon.targetId]
                if (k) {
                    emap.setCalibrationJSON(icon.targetId, k.calibration)
                    emap.setAiServiceJSON(icon.targetId, k.ai)
                }
                break
            }
            case "emap": emap.addEMapIcon(icon.guid, x, y, icon.targetId, true); break
            case "emapTree": emap.addEMapTreeIcon(icon.guid, x, y, icon.targetId, true); break
            case "view": emap.addViewIcon(icon.guid, x, y, icon.targetId, true); break
            default: console.log("Ignore unknown icon type"); break
            }
        }
        if (isOsmMode && osmView.item && osmView.item.bridge)
            osmView.item.bridge.saveView()
        if (ownBackup)
            emap.releaseBackupIconList()
        setupHumanDetectionWiring()
    }
    function removeIconItem(icon) {
        if (!icon)
            return
        lines = lines.filter(function(l) { return l.channelID !== icon.targetId || icon.type !== "channel" })
        icon.closeAutoPreview()
        icon.closeLiveWindow()
        icons = icons.filter(function(i) { return i !== icon })
        if (emapData)
            emapData.removeIcon(icon.guid)
        if (!isOsmMode)
            surface.removeIcon(icon.sceneId())
        const target = icon.targetId, camera = icon.type === "channel"
        icon.destroy()
        emapIconRemoved(target)
        reportModified()
        if (camera && typeof dataService.recheckEmapCameraIconIsInEmap === "function")
            dataService.recheckEmapCameraIconIsInEmap()
    }
    function loadChildEMap(id) {
        teardownHumanDetectionWiring()
        destroyIcons()
        iconsLoaded = false
        childEmapId = id === emapId ? "" : id
    }
    function openEMapFromIcon(id) {
        if (isEditMode)
            requestLoadEMapInEditor(id)
        else
            loadChildEMap(id)
    }
    function cleanup(unloadEmap) {
        teardownHumanDetectionWiring()
        lines = []
        resetZoom()
        destroyIcons()
        isEditMode = false
        is3DMode = false
        childEmapId = ""
        activeLiveWindow = null
        autoLiveStreamCount = 0
        iconsLoaded = false
        scaledWidth = Qt.binding(function() { return width })
        scaledHeight = Qt.binding(function() { return height })
        isExclusive = false
        videoActived = false
        if (unloadEmap === true)
            emapId = ""
    }

    // Edits are reported once per event-loop turn.
    function reportModified() { Qt.callLater(tile.emitModified) }
    function emitModified() { emapModified() }

    // ---- camera events ----
    function routeEvent(id, channelID) {
        for (const icon of icons) {
            if (icon.type === "channel" && icon.targetId === channelID) {
                icon.onCameraEvent(id)
                resendIcon(icon)
                return
            }
        }
    }
    // The oldest playback cell follows the camera with the event.
    function moveEventPlayback(channelID) {
        if (!eventChannels || eventChannels.length === 0)
            return
        const list = eventChannels.slice()
        const cell = list.shift()
        if (cell && cell.channelID !== channelID) {
            const old = cell.channelID ? dataService.getChannel(cell.channelID) : null
            if (old && typeof old.decTimelineUserCount === "function")
                old.decTimelineUserCount(cell)
            const now = dataService.getChannel(channelID)
            if (now && typeof now.incTimelineUserCount === "function")
                now.incTimelineUserCount(cell)
            cell.channelID = channelID
            if (cell.player && typeof cell.player.seek === "function")
                cell.player.seek(Date.now() - 5000)
            if (typeof cell.announceStreamMode === "function")
                cell.announceStreamMode()
        }
        list.push(cell)
        eventChannels = list
    }
    function removeEventChannel(id) {
        eventChannels = eventChannels.filter(function(c) { return c && c.guid !== id })
    }
    // The marker's camera shows its live window.
    function openLiveOfChannel(channelID) {
        for (const icon of icons)
            if (icon.type === "channel" && icon.targetId === channelID) {
                icon.openLiveWindow()
                return
            }
    }

    // ---- people on the map ----
    function setupHumanDetectionWiring() {
        teardownHumanDetectionWiring()
        const emap = emapData
        if (!emap || isOsmMode)
            return
        const records = emap.icons
        const subs = [], conns = []
        for (let i = 0; i < records.length; ++i) {
            const rec = records[i]
            if (rec.type !== Rules.IconCamera)
                continue
            const json = rec.getCalibrationJSON()
            if (!json)
                continue
            const ch = rec.channelID
            projector.loadCalibration(ch, json)
            if (!projector.hasCalibration(ch))
                continue
            const subject = Rules.selectedSubject(rec.getAiServiceJSON())
            if (subject === "")
                continue
            const channel = dataService.getChannel(ch)
            const service = channel ? channel.getAiService(subject) : null
            if (!service || service.enabled !== true)
                continue
            const server = dataService.getAutonomy(channel.federationID)
            if (!server)
                continue
            server.subscribe(subject, true)
            subs.push({ server: server, subject: subject })
            conns.push(wiringComponent.createObject(tile, { target: service, channelID: ch }))
        }
        humanSubscriptions = subs
        humanConnections = conns
        if (subs.length > 0)
            console.log("EMapItem: human detection wiring set up for", subs.length, "camera(s)")
    }
    function teardownHumanDetectionWiring() {
        for (const s of humanSubscriptions) {
            try {
                s.server.unsubscribe(s.subject, true)
            } catch (e) {
                console.log("EMapItem: unsubscribe error", e)
            }
        }
        for (const c of humanConnections) {
            try {
                c.destroy()
            } catch (e) {
                console.log("EMapItem: connection cleanup error", e)
            }
        }
        humanSubscriptions = []
        humanConnections = []
        projector.clearAll()
        markerModel.clearAll()
    }
    function addPerson(channelID, box, time) {
        const p = projector.projectPoint(channelID, box.x, box.y, box.width, box.height)
        if (p.x >= 0 && p.y >= 0)
            markerModel.addMarker(p, channelID, time, 1.0)
    }
    Component {
        id: wiringComponent
        Connections {
            property string channelID: ""
            ignoreUnknownSignals: true
            function onHumanDetect(box, timestamp) { tile.addPerson(channelID, box, timestamp) }
            function onAreaStayDetect(objID, box, isAlerted, progress, accumulatedTimeMs, time) {
                tile.addPerson(channelID, box, time)
            }
            function onFaceDetect(objID, isRegistered, profileID, profileName, box, time) {
                const p = projector.projectFacePoint(channelID, box.x, box.y, box.width, box.height)
                if (p.x >= 0 && p.y >= 0)
                    markerModel.addFaceMarker(p, channelID, time, 1.0, objID, profileName)
            }
        }
    }
    function restartRewiring() { rewireTimer.restart() }
    Timer {
        id: rewireTimer
        interval: 300
        onTriggered: tile.setupHumanDetectionWiring()
    }
    HumanMarkerModel { id: markerModel }
    HumanMapProjector { id: projector }

    // ---- AI detection lines ----
    function hasLine(id) { return lines.some(function(l) { return l.id === id }) }
    function removeLine(id) { lines = lines.filter(function(l) { return l.id !== id }) }
    // A line changed in the editor: a new record in a new list, so the
    // layers and the saved text follow.
    function changeLine(id, change) {
        lines = lines.map(function(l) {
            if (l.id !== id)
                return l
            const copy = Object.assign({}, l)
            change(copy)
            return copy
        })
        reportModified()
    }
    function moveLineLabel(id, nx, ny) {
        changeLine(id, function(l) { l.labelPos = { x: Rules.clamp(nx, 0, 1), y: Rules.clamp(ny, 0, 1) } })
    }
    // Reversing a line's points swaps its "In" and "Out" sides.
    function flipLine(id) {
        changeLine(id, function(l) { l.pos = l.pos.slice().reverse() })
    }
    function deleteLine(id) {
        removeLine(id)
        reportModified()
    }
    // The camera icon of a line shows while its label is hovered or dragged.
    function markLineHovered(channelID, on) {
        for (const icon of icons)
            if (icon.type === "channel" && icon.targetId === channelID)
                icon.lineHovered = on
    }
    property string drawingZoneId: ""
    property bool drawingArea: false
    property string drawingSubject: ""
    property string drawingChannel: ""
    function startDrawing(zoneId, isArea, subject, channelID) {
        removeLine(zoneId)
        drawingZoneId = zoneId
        drawingArea = isArea
        drawingSubject = subject
        drawingChannel = channelID
    }
    // A click while drawing: left adds a point, right adds the last one.
    function drawPoint(nx, ny, last) {
        if (drawingZoneId === "")
            return
        const p = { x: Rules.clamp(nx, 0, 1), y: Rules.clamp(ny, 0, 1) }
        let list = lines.slice()
        let line = list.find(function(l) { return l.id === drawingZoneId })
        if (!line) {
            if (last) {
                drawingZoneId = ""
                return
            }
            line = { id: drawingZoneId, pos: [], labelPos: p, lineColor: Rules.lineColor(drawingArea),
                     isArea: drawingArea, subject: drawingSubject, channelID: drawingChannel }
            list.push(line)
        }
        line.pos = line.pos.concat([p])
        if (line.pos.length === (line.isArea ? 3 : 2))
            line.labelPos = Rules.labelPosition(line.pos[0], line.pos[1])
        if (last) {
            drawingZoneId = ""
            if (!Rules.keepsDrawnLine(line))
                list = list.filter(function(l) { return l !== line })
        }
        lines = list
        reportModified()
    }
    // The label box's rows: density zones, other areas, lines.
    function lineTitle(line, area) {
        if (!area)
            return ""
        if (area.serviceType === "AreaDensity")
            return qsTr("Area Density") + " " + area.num + "%"
        if (line.isArea)
            return Rules.serviceTypeText(area.serviceType) + (area.serviceName ? " : " + area.serviceName : "")
        return area.name
    }
    function lineCounts(line, area) {
        if (!area)
            return ""
        if (area.serviceType === "AreaDensity")
            return area.inbound + " / " + area.outbound
        if (line.isArea)
            return ""
        return "%1 %2 / %3 %4".arg(qsTr("In")).arg(area.inbound).arg(qsTr("Out")).arg(area.outbound)
    }
    // The people-analytics services of all servers (the right panel's
    // list, handed in by the editor pane) with their zones from the service
    // list's "settingData"; only the editor draws lines.
    property var drawableServices: []
    // This camera's services that have zones: name, address, subject and the
    // zones (id, name, whether an area).
    function drawableAiServices(channelID) {
        const out = []
        const list = drawableServices || []
        for (let i = 0; i < list.length; ++i) {
            const s = list[i]
            if (!s || String(s.channel_guid) !== channelID)
                continue
            const d = s.data || {}
            const settings = d.settingData || []
            const zones = []
            for (let j = 0; j < settings.length; ++j) {
                const z = settings[j]
                if (z && z.zone_id !== undefined && z.zone_id !== null && String(z.zone_id) !== "")
                    zones.push({ id: String(z.zone_id), name: z.name || "", isArea: z.type === "zone" })
            }
            if (zones.length > 0)
                out.push({ name: d.ai_service_name || "", address: d.address || "", subject: String(s.subj_name || ""),
                           zones: zones })
        }
        return out
    }
    function logRightFor(channelID) {
        return localMultiServer() ? !!rights && rights.getLogManagementRightByChannelID(channelID) : logRight
    }
    function unsubscribeLines(keep) {
        for (const subject in lineSubscriptions) {
            if (keep[subject])
                continue
            const server = lineSubscriptions[subject]
            if (server)
                server.unsubscribe(subject)
        }
    }
    onLinesChanged: {
        const next = {}
        for (const l of lines) {
            if (!l.subject || next[l.subject] !== undefined)
                continue
            if (lineSubscriptions[l.subject] !== undefined) {
                next[l.subject] = lineSubscriptions[l.subject]
                continue
            }
            const server = dataService.getAutonomyByChannelID(l.channelID)
            if (server)
                server.subscribe(l.subject)
            next[l.subject] = server
        }
        unsubscribeLines(next)
        lineSubscriptions = next
        if (is3DMode && !isOsmMode)
            surface.syncAiZones(lines)
    }

    // ---- layers ----
    Item {
        id: content
        objectName: "emapContent"
        anchors.fill: parent
        anchors.margins: tile.innerMargin
        clip: true

        ZoltEmapSurface {
            id: surface
            objectName: "emapSurface"
            anchors.fill: parent
            visible: tile.canSync3D && !tile.isOsmMode
            source: tile.isOsmMode ? "" : tile.emapSrc
            is3DMode: tile.is3DMode && !tile.isOsmMode
        }
        Image {
            id: mapImage
            objectName: "emapImage"
            x: tile.offsetX
            y: tile.offsetY
            width: tile.scaledPW
            height: tile.scaledPH
            visible: !tile.isOsmMode && !tile.canSync3D
            asynchronous: true
            cache: false
            fillMode: Image.Stretch
            source: tile.emapSrc !== "" ? "file:///" + tile.emapSrc.replace(/^\/+/, "") : ""
        }
        Loader {
            id: osmView
            objectName: "emapOsmView"
            anchors.fill: parent
            active: tile.isOsmMode
            source: "qrc:/EMapOsmView.qml"
            onStatusChanged: {
                console.log("[OSM] Loader status:", status)
                if (status === Loader.Error)
                    console.warn("[OSM] Loader error:", source)
            }
            onLoaded: {
                item.tile = tile
                item.ready.connect(function() { tile.osmReady = true })
            }
        }
        MouseArea {
            id: tileArea
            objectName: "emapTileArea"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
            property point last
            property bool moved: false
            function pickCamera(mx, my) {
                const p = mapToItem(surface, mx, my)
                const id = surface.pickIcon(p.x, p.y)
                if (!id)
                    return null
                return tile.icons.find(function(i) { return i.type === "channel" && i.targetId === id }) || null
            }
            onPressed: function(mouse) {
                last = Qt.point(mouse.x, mouse.y)
                moved = false
            }
            onPositionChanged: function(mouse) {
                const dx = mouse.x - last.x, dy = mouse.y - last.y
                last = Qt.point(mouse.x, mouse.y)
                if (tile.canSync3D && !tile.isOsmMode) {
                    if (mouse.buttons & Qt.LeftButton) {
                        moved = true
                        surface.rotateView(dx, dy)
                    } else if (mouse.buttons & Qt.MiddleButton) {
                        moved = true
                        surface.panView(dx, dy)
                    } else if (mouse.buttons === Qt.NoButton) {
                        const icon = pickCamera(mouse.x, mouse.y)
                        tile.hovered3DChannelId = icon ? icon.targetId : ""
                    }
                    return
                }
                if (tile.isOsmMode || !tile.cropEnabled || !(mouse.buttons & Qt.LeftButton))
                    return
                if (tile.drawingZoneId !== "")
                    return
                moved = true
                tile.panX += dx
                tile.panY += dy
                tile.clampPan()
            }
            onExited: tile.hovered3DChannelId = ""
            onWheel: function(wheel) {
                if (tile.canSync3D && !tile.isOsmMode) {
                    surface.zoomView(Rules.wheelZoomFactor(wheel.angleDelta.y))
                    return
                }
                if (tile.isOsmMode || !tile.cropEnabled)
                    return
                tile.wheelZoom(wheel.angleDelta.y > 0)
            }
            onClicked: function(mouse) {
                if (tile.isEditMode && tile.drawingZoneId !== "") {
                    const p = mapToItem(overlay, mouse.x, mouse.y)
                    tile.drawPoint(p.x / overlay.width, p.y / overlay.height, mouse.button === Qt.RightButton)
                    return
                }
                if (moved || tile.isEditMode)
                    return
                if (tile.canSync3D && !tile.isOsmMode && pickCamera(mouse.x, mouse.y))
                    return
                tile.windowClicked(tile.guid)
                if (mouse.button === Qt.RightButton && (tile.debugSwitch || tile.managementRight))
                    tileMenu.popup(tileArea, mouse.x, mouse.y)
            }
            onDoubleClicked: function(mouse) {
                if (tile.isEditMode) {
                    if (!tile.isOsmMode)
                        tile.wheelZoom(true)
                    return
                }
                if (mouse.button !== Qt.LeftButton)
                    return
                if (tile.canSync3D && !tile.isOsmMode) {
                    const icon = pickCamera(mouse.x, mouse.y)
                    if (icon) {
                        if (!icon.itemIsMissing)
                            icon.toggleLiveWindow()
                        return
                    }
                }
                tile.windowDoubleClicked(tile.guid)
            }
        }
        Item {
            id: overlay
            objectName: "emapOverlay"
            x: tile.isOsmMode ? 0 : tile.offsetX
            y: tile.isOsmMode ? 0 : tile.offsetY
            width: tile.isOsmMode ? content.width : tile.scaledPW
            height: tile.isOsmMode ? content.height : tile.scaledPH

            Repeater {
                id: lineLayer
                objectName: "emapLineLayer"
                model: !tile.canSync3D && !tile.isOsmMode && tile.logRight ? tile.lines : []
                delegate: Canvas {
                    required property var modelData
                    objectName: "emapLine_" + modelData.id
                    anchors.fill: parent
                    visible: modelData.pos.length >= 2
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        const pts = modelData.pos
                        if (pts.length < 2)
                            return
                        ctx.lineWidth = 2
                        ctx.strokeStyle = modelData.lineColor
                        ctx.beginPath()
                        ctx.moveTo(pts[0].x * width, pts[0].y * height)
                        for (let i = 1; i < pts.length; ++i)
                            ctx.lineTo(pts[i].x * width, pts[i].y * height)
                        if (modelData.isArea) {
                            ctx.closePath()
                            ctx.fillStyle = Qt.rgba(0, 0.65, 1, 0.1)
                            ctx.fill()
                        }
                        ctx.stroke()
                    }
                }
            }
            // "In" and "Out" beside a line's first segment, and the label box
            // of a zone the camera's AI service knows.
            Repeater {
                model: lineLayer.model
                delegate: Item {
                    id: lineLabels
                    required property var modelData
                    readonly property var line: modelData
                    readonly property var area: {
                        const ch = dataService.getChannel(line.channelID)
                        return ch ? ch.getAiServiceAreaByZoneID(line.id) : null
                    }
                    readonly property var sides: line.pos.length >= 2 ? Rules.directionLabels(line.pos[0], line.pos[1]) : null
                    anchors.fill: parent
                    visible: line.pos.length >= 2
                    Text {
                        objectName: "emapLineIn"
                        visible: !lineLabels.line.isArea && !!lineLabels.sides
                        text: qsTr("In")
                        color: lineLabels.line.lineColor
                        x: lineLabels.sides ? lineLabels.sides.inPos.x * overlay.width - width / 2 : 0
                        y: lineLabels.sides ? lineLabels.sides.inPos.y * overlay.height - height / 2 : 0
                    }
                    Text {
                        objectName: "emapLineOut"
                        visible: !lineLabels.line.isArea && !!lineLabels.sides
                        text: qsTr("Out")
                        color: lineLabels.line.lineColor
                        x: lineLabels.sides ? lineLabels.sides.outPos.x * overlay.width - width / 2 : 0
                        y: lineLabels.sides ? lineLabels.sides.outPos.y * overlay.height - height / 2 : 0
                    }
                    Rectangle {
                        id: labelBox
                        objectName: "emapLineLabel"
                        visible: !!lineLabels.area
                        color: "#252525"
                        radius: 4
                        border.color: lineLabels.line.lineColor
                        // In the editor the box is dragged within the picture
                        // (kept as labelPos on release), a line's box flips
                        // the line on a double click and the close button
                        // deletes the line.
                        readonly property bool editable: tile.isEditMode && tile.drawingZoneId === ""
                        readonly property string tip: editable && !lineLabels.line.isArea
                                                      ? qsTr("Double click to flip direction.") : ""
                        property bool dragging: false
                        property point grab
                        property real dragX: 0
                        property real dragY: 0
                        x: dragging ? dragX : (lineLabels.line.labelPos ? lineLabels.line.labelPos.x : 0) * overlay.width
                        y: dragging ? dragY : (lineLabels.line.labelPos ? lineLabels.line.labelPos.y : 0) * overlay.height
                        width: labelColumn.implicitWidth + 8 + (editable ? removeLabel.width + 2 : 0)
                        height: Math.max(labelColumn.implicitHeight + 4, editable ? removeLabel.height + 4 : 0)
                        ToolTip.text: tip
                        ToolTip.visible: tip !== "" && labelHover.hovered && !dragging
                        // The camera's icon is bordered while its line's box is
                        // hovered, in the editor and outside it (a hover
                        // handler takes no clicks from the tile).
                        HoverHandler {
                            id: labelHover
                            onHoveredChanged: tile.markLineHovered(lineLabels.line.channelID,
                                                                   hovered || labelBox.dragging)
                        }
                        MouseArea {
                            id: labelArea
                            objectName: "emapLineLabelArea"
                            anchors.fill: parent
                            enabled: labelBox.editable
                            onPressed: function(mouse) {
                                const p = mapToItem(overlay, mouse.x, mouse.y)
                                labelBox.grab = Qt.point(p.x - labelBox.x, p.y - labelBox.y)
                            }
                            onPositionChanged: function(mouse) {
                                if (!pressed)
                                    return
                                const p = mapToItem(overlay, mouse.x, mouse.y)
                                const nx = Rules.clamp(p.x - labelBox.grab.x, 0, Math.max(0, overlay.width - labelBox.width))
                                const ny = Rules.clamp(p.y - labelBox.grab.y, 0, Math.max(0, overlay.height - labelBox.height))
                                if (!labelBox.dragging && nx === labelBox.x && ny === labelBox.y)
                                    return
                                labelBox.dragX = nx
                                labelBox.dragY = ny
                                labelBox.dragging = true
                            }
                            onReleased: {
                                if (!labelBox.dragging)
                                    return
                                tile.markLineHovered(lineLabels.line.channelID, false)
                                // The list is replaced, and this box with it: not
                                // inside the box's own handler.
                                Qt.callLater(tile.moveLineLabel, lineLabels.line.id,
                                             labelBox.dragX / Math.max(1, overlay.width),
                                             labelBox.dragY / Math.max(1, overlay.height))
                            }
                            onDoubleClicked: if (!lineLabels.line.isArea) Qt.callLater(tile.flipLine, lineLabels.line.id)
                        }
                        ToolButton {
                            id: removeLabel
                            objectName: "emapLineLabelRemove"
                            visible: labelBox.editable
                            anchors.right: parent.right
                            anchors.rightMargin: 1
                            anchors.verticalCenter: parent.verticalCenter
                            width: visible ? 16 : 0
                            height: 16
                            padding: 0
                            text: "\u2715"
                            font.pixelSize: 10
                            ToolTip.text: qsTr("Remove")
                            ToolTip.visible: hovered
                            onClicked: {
                                tile.markLineHovered(lineLabels.line.channelID, false)
                                Qt.callLater(tile.deleteLine, lineLabels.line.id)
                            }
                        }
                        Column {
                            id: labelColumn
                            x: 4
                            y: 2
                            Text {
                                objectName: "emapLineLabelTitle"
                                color: "white"
                                text: tile.lineTitle(lineLabels.line, lineLabels.area)
                            }
                            Text {
                                objectName: "emapLineLabelCounts"
                                color: "white"
                                visible: text !== ""
                                text: tile.lineCounts(lineLabels.line, lineLabels.area)
                            }
                        }
                    }
                }
            }
            HumanMarkerOverlay {
                id: markerOverlay
                objectName: "emapMarkerOverlay"
                anchors.fill: parent
                z: 2
                model: markerModel
                visible: !tile.isOsmMode && !tile.is3DMode
                onMarkerClicked: function(channelID) { tile.openLiveOfChannel(channelID) }
            }
            BusyIndicator {
                objectName: "emapBusy"
                anchors.centerIn: parent
                running: !tile.ready && !cover.visible
                visible: running
                z: 3
            }
        }
        // Live windows and automatic previews (unscaled, over the icons).
        Item {
            id: liveLayer
            objectName: "emapLiveLayer"
            anchors.fill: parent
            z: 3
            Repeater {
                model: tile.icons
                delegate: Item {
                    id: pointer
                    required property var modelData
                    readonly property var icon: modelData
                    readonly property var win: icon.autoLiveWindow || icon.liveWindow
                    readonly property point a: {
                        const r = tile.viewRevision
                        return tile.overlayToLive(icon.centre)
                    }
                    // Where the line from the window's centre to the icon
                    // leaves the window.
                    readonly property point b: {
                        if (!win)
                            return a
                        const cx = win.x + win.width / 2, cy = win.y + win.height / 2
                        const dx = a.x - cx, dy = a.y - cy
                        if (dx === 0 && dy === 0)
                            return Qt.point(cx, cy)
                        const t = Math.min(Math.abs(dx) > 0 ? win.width / 2 / Math.abs(dx) : 1e9,
                                           Math.abs(dy) > 0 ? win.height / 2 / Math.abs(dy) : 1e9)
                        return Qt.point(cx + dx * Math.min(1, t), cy + dy * Math.min(1, t))
                    }
                    readonly property real length: Math.sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y))
                    visible: !!win && win.visible && length > 20
                             && (win === icon.autoLiveWindow || icon.hovered || win.containsMouse === true)
                    Rectangle {
                        objectName: "emapPointerLine"
                        x: pointer.b.x
                        y: pointer.b.y - 1
                        width: pointer.length
                        height: 2
                        color: "lightsteelblue"
                        transformOrigin: Item.Left
                        rotation: Math.atan2(pointer.a.y - pointer.b.y, pointer.a.x - pointer.b.x) * 180 / Math.PI
                    }
                }
            }
        }
    }

    // ---- cover ----
    Rectangle {
        id: cover
        objectName: "emapCover"
        anchors.fill: content
        color: "#28292c"
        z: 4
        readonly property string text: !tile.emapData ? qsTr("Removed e-map")
                                     : !tile.emapRight ? qsTr("Access not allowed")
                                     : !tile.isOsmMode && tile.emapData.downloaded !== true ? qsTr("Connecting") : ""
        visible: text !== ""
        Text {
            objectName: "emapCoverText"
            anchors.centerIn: parent
            color: "#dddddd"
            font.pixelSize: setting.fontOffset + 14
            text: cover.text
        }
    }

    // ---- caption bar ----
    Rectangle {
        id: caption
        objectName: "emapCaption"
        anchors.left: content.left
        anchors.right: content.right
        anchors.top: content.top
        height: 28
        z: 5
        color: "#cc1e1f22"
        opacity: tile.showToolbar && !tile.isEditMode ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        property bool buttonsShown: false
        onVisibleChanged: {
            if (visible)
                buttonsTimer.restart()
            else
                buttonsShown = false
        }
        Timer { id: buttonsTimer; interval: 10; onTriggered: caption.buttonsShown = true }
        property bool expanded: false
        Image {
            id: captionIcon
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            source: tile.isOsmMode ? "../images/ic_map_osm.svg" : "../images/ic_map.svg"
        }
        Text {
            anchors.left: captionIcon.right
            anchors.leftMargin: 6
            anchors.right: buttons.left
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            color: "white"
            text: tile.emapData ? tile.emapData.name : ""
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: caption.buttonsShown
            layoutDirection: Qt.RightToLeft
            // Right to left: close, maximise, more, digital zoom, 2-D/3-D,
            // editor, back to the own e-map, event channel.
            CaptionButton {
                objectName: "emapCloseButton"
                text: "\u2715"
                tip: qsTr("Close")
                visible: tile.viewManagementRight || tile.isInLocalView
                onClicked: tile.askClose()
            }
            CaptionButton {
                objectName: "emapMaximizeButton"
                text: tile.isExclusive ? "\u25A3" : "\u25A1"
                tip: tile.isExclusive ? qsTr("Restore window size") : qsTr("Maximize")
                onClicked: tile.windowDoubleClicked(tile.guid)
            }
            CaptionButton {
                objectName: "emapMoreButton"
                text: "\u22EF"
                tip: qsTr("More")
                visible: tile.debugSwitch || tile.managementRight
                onClicked: emapSubMenu.popup(this, 0, height)
            }
            CaptionButton {
                objectName: "emapCropButton"
                text: "\u2316"
                tip: tile.isOsmMode ? qsTr("Map interaction") : qsTr("Digital zoom")
                checked: tile.cropEnabled
                onClicked: tile.cropEnabled = !tile.cropEnabled
            }
            CaptionButton {
                objectName: "emap3DToggle"
                text: tile.is3DMode ? "2D" : "3D"
                tip: tile.is3DMode ? qsTr("2D View") : qsTr("3D View")
                visible: tile.toggleVisible
                onClicked: tile.is3DMode = !tile.is3DMode
            }
            CaptionButton {
                objectName: "emapEditorButton"
                text: "\u270E"
                tip: qsTr("Open E-map Editor")
                visible: tile.managementRight && caption.expanded
                onClicked: tile.requestEditEMap(tile.displayEmapId)
            }
            CaptionButton {
                objectName: "emapReturnButton"
                text: "\u21A9"
                tip: qsTr("Return to original e-map")
                visible: tile.childEmapId !== "" && caption.expanded
                onClicked: tile.loadChildEMap("")
            }
            CaptionButton {
                objectName: "emapEventChannelButton"
                text: "+"
                tip: qsTr("Create event channel")
                visible: tile.debugSwitch && caption.expanded
                onClicked: tile.requestCreateEventChannel()
            }
            CaptionButton {
                objectName: "emapExpandButton"
                text: caption.expanded ? "\u00BB" : "\u00AB"
                tip: caption.expanded ? qsTr("Collapse") : qsTr("Expand")
                onClicked: caption.expanded = !caption.expanded
            }
        }
    }
    component CaptionButton: ToolButton {
        property string tip: ""
        height: 26
        width: visible ? 28 : 0
        checkable: false
        font.pixelSize: 12
        ToolTip.text: tip
        ToolTip.visible: hovered
    }
    function askClose() {
        if (isExclusive) {
            closeConfirm.open()
            return
        }
        removeWindow(guid, true)
    }
    Dialog {
        id: closeConfirm
        objectName: "emapCloseConfirm"
        title: qsTr("Confirm")
        anchors.centerIn: parent
        modal: true
        Label { text: qsTr("Do you want to remove this content from the view?") }
        footer: DialogButtonBox {
            Button { text: qsTr("Yes"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            Button { text: qsTr("No"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
        onAccepted: tile.removeWindow(tile.guid, true)
        onRejected: tile.windowDoubleClicked(tile.guid)
    }

    // ---- tile menu ----
    Menu {
        id: tileMenu
        objectName: "emapTileMenu"
        MenuItem {
            objectName: "emapMenuView"
            text: qsTr("View")
            onTriggered: {
                const p = tileArea.mapToItem(null, tileMenu.x, tileMenu.y)
                tile.showViewConfigMenu(p.x, p.y)
            }
        }
        Menu {
            id: emapSubMenu
            objectName: "emapMenuEmap"
            title: qsTr("E-map")
            MenuItem {
                objectName: "emapMenuDebug"
                text: qsTr("Print debug message")
                visible: tile.debugSwitch
                height: visible ? implicitHeight : 0
                onTriggered: console.log("EMapItem:", tile.displayEmapId, "icons", tile.icons.length, "3D", tile.is3DMode,
                                         "previews", tile.autoLiveStreamCount)
            }
            MenuItem {
                objectName: "emapMenuEditor"
                text: qsTr("Open E-map Editor")
                visible: tile.managementRight
                height: visible ? implicitHeight : 0
                onTriggered: tile.requestEditEMap(tile.displayEmapId)
            }
        }
    }

    // ---- OpenStreetMap ----
    function requestOsmProjection() {
        if (isOsmMode && osmView.item && osmView.item.bridge)
            osmView.item.bridge.requestProjection()
    }
    function unprojectIcon(icon) {
        if (isOsmMode && osmView.item && osmView.item.bridge)
            osmView.item.bridge.placeIcon(icon)
    }
    // The web map's coordinate of a pixel, for the icon with that id (its
    // guid, or its index in the icon list).
    function requestUnproject(id, x, y) {
        if (isOsmMode && osmReady && osmView.item && osmView.item.bridge)
            osmView.item.bridge.endpoint.unprojectRequested(String(id), x, y)
    }
}
