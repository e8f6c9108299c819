import QtQuick
import QtQuick.Controls
import com.zolt.ardundata 1.0
import "emaprules.js" as Rules

// One icon of an e-map tile: a camera, a link to another e-map, an e-map
// tree node or a view. Flat (and in edit mode) it draws its round marker with
// picture, name and badges; in 3-D the surface draws its model and this item
// stays the owner of the live window, the automatic preview and the alarm
// state. Bound to its target object through the data service.
Item {
    id: emapIcon

    // Set by the tile on creation.
    property var emapItem: null
    property string guid: ""
    property string type: "channel"
    property real baseX: 0
    property real baseY: 0
    property real iconRotation: 0
    property string targetId: ""
    property bool liveDisplayed: false
    property rect liveRect: Qt.rect(-160, 20, 320, 240)
    property real geoLat: 0
    property real geoLon: 0
    property real osmPixelX: 0
    property real osmPixelY: 0

    // Bound to the target.
    property var itemData: null
    property var chAccessRight: null
    property int alarmType: itemData && type === "channel" && itemData.alarmType !== undefined ? itemData.alarmType
                                                                                                 : ZoltArdunChannel.NoAlarm
    property int activeEventId: ZoltArdunChannel.NoAlarm
    property bool itemIsMissing: true
    property string missingText: ""
    readonly property bool isFisheye: type === "channel" && !!itemData
                                      && itemData.cameraType === ZoltArdunChannel.FisheyeCamera
    readonly property bool enableRotation: type === "channel" && !!itemData && itemData.isRemoved !== true
                                           && !isFisheye
    property bool hasAiService: false
    readonly property bool olderServer: type === "channel" && !!itemData && itemData.isORV === true
    readonly property bool flashing: flash.running

    // Live window and automatic preview.
    property var liveWindow: null
    property var autoLiveWindow: null
    property bool rotating: false
    readonly property bool isEditMode: !!emapItem && emapItem.isEditMode
    readonly property bool managementRight: !!dataService.accessright
                                            && dataService.accessright.emapManagementRight === true
    readonly property bool videoRight: !!chAccessRight && chAccessRight.videoRight === true
    readonly property alias hovered: iconArea.containsMouse
    readonly property alias pressed: iconArea.pressed

    signal requestRemove(var icon)

    readonly property int side: setting.emapIconSize > 0 ? setting.emapIconSize : 24
    width: side
    height: side
    // The centre lies where the tile places this icon's base point.
    readonly property point centre: emapItem ? emapItem.iconPosition(emapIcon) : Qt.point(0, 0)
    x: centre.x - width / 2
    y: centre.y - height / 2

    function iconTypeCode() {
        switch (type) {
        case "channel": return Rules.IconCamera
        case "emap": return Rules.IconEMap
        case "emapTree": return Rules.IconEmapTree
        case "view": return Rules.IconView
        default: return -1
        }
    }
    // The id the surface knows this icon by.
    function sceneId() { return targetId !== "" ? targetId : guid }
    function modelKey() {
        const target = (type === "emap" || type === "emapTree") && itemData ? itemData.mapType : 0
        return Rules.modelKey(iconTypeCode(), itemIsMissing, isFisheye, target)
    }
    function eventModelKey() { return Rules.eventModelKey(activeEventId, olderServer) }
    function inAlarm() { return Rules.inAlarm(activeEventId) }

    // ---- binding to the target ----
    function bindTarget() {
        const rights = dataService.accessright
        if (type === "channel") {
            itemData = targetId !== "" ? dataService.getChannel(targetId) : null
            chAccessRight = targetId !== "" && rights ? rights.getArdunChannelRight(targetId) : null
            if (!itemData || itemData.isRemoved === true) {
                itemIsMissing = true
                missingText = qsTr("Removed channel")
            } else if (!chAccessRight || chAccessRight.videoRight !== true) {
                itemIsMissing = true
                missingText = qsTr("No permission to access channel")
            } else {
                itemIsMissing = false
                missingText = ""
            }
            hasAiService = Rules.selectedSubject(cameraIconRecord() ? cameraIconRecord().getAiServiceJSON() : "") !== ""
        } else if (type === "emap" || type === "emapTree") {
            itemData = targetId !== "" ? dataService.getEMapById(targetId) : null
            itemIsMissing = !itemData || !rights || !rights.emapShowRight(targetId)
            missingText = !itemData ? qsTr("Removed e-map") : itemIsMissing ? qsTr("No permission to access e-map") : ""
        } else if (type === "view") {
            itemData = targetId !== "" ? dataService.getViewById(targetId) : null
            itemIsMissing = !itemData || !rights || !rights.viewShowRight(targetId)
            missingText = !itemData ? qsTr("Removed view") : itemIsMissing ? qsTr("No permission to access view") : ""
        } else {
            itemData = null
            itemIsMissing = true
        }
        // Without the video right or the e-map right the windows hide.
        const shown = !itemIsMissing && (!emapItem || emapItem.emapRight)
        if (liveWindow)
            liveWindow.visible = shown
        if (autoLiveWindow)
            autoLiveWindow.visible = shown
    }
    onTargetIdChanged: bindTarget()
    Component.onCompleted: {
        bindTarget()
        if (liveDisplayed && type === "channel")
            Qt.callLater(openLiveWindow)
    }
    Component.onDestruction: {
        closeAutoPreview()
        closeLiveWindow()
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCameraModelChanged() { if (emapIcon.type === "channel") emapIcon.bindTarget() }
        function onEmapModelChanged() { if (emapIcon.type === "emap" || emapIcon.type === "emapTree") emapIcon.bindTarget() }
        function onViewModelChanged() { if (emapIcon.type === "view") emapIcon.bindTarget() }
    }
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onEmapShowRightChanged() { emapIcon.bindTarget() }
        function onViewShowRightChanged() { emapIcon.bindTarget() }
        function onSomeChannelRightChanged() { emapIcon.bindTarget() }
    }
    Connections {
        target: emapIcon.type === "channel" ? emapIcon.itemData : null
        ignoreUnknownSignals: true
        function onIsRemovedChanged() { emapIcon.bindTarget() }
        function onGeoLocationChanged() { emapIcon.followGeoLocation() }
        function onDirectionChanged() { emapIcon.followDirection() }
        // The server's AI service lists come after sign-in and change later:
        // the chosen service appearing, going or switching on or off wires
        // the tile's people markers again.
        function onAiServicesChanged(subject, isUpdated) {
            if (emapIcon.emapItem && subject !== "" && subject === emapIcon.selectedSubject())
                emapIcon.emapItem.restartRewiring()
        }
    }
    Connections {
        target: emapIcon.chAccessRight
        ignoreUnknownSignals: true
        function onVideoRightChanged() { emapIcon.bindTarget() }
    }
    // The alarm state ends when the channel's alarm type returns to none.
    onAlarmTypeChanged: {
        if (alarmType === ZoltArdunChannel.NoAlarm && activeEventId !== ZoltArdunChannel.NoAlarm) {
            activeEventId = ZoltArdunChannel.NoAlarm
            flash.stop()
            if (emapItem)
                emapItem.resendIcon(emapIcon)
        }
    }
    onIconRotationChanged: if (emapItem) emapItem.resendIcon(emapIcon)

    // The e-map object's record of this camera (the calibration and the
    // AI-service choice live there).
    function cameraIconRecord() {
        const emap = emapItem ? emapItem.emapData : null
        if (!emap || type !== "channel")
            return null
        const list = emap.icons
        for (let i = 0; i < list.length; ++i)
            if (list[i].type === Rules.IconCamera && list[i].channelID === targetId)
                return list[i]
        return null
    }
    // "enabled" true and a homography of nine numbers.
    function isCalibrated() {
        const rec = cameraIconRecord()
        if (!rec)
            return false
        try {
            const doc = JSON.parse(rec.getCalibrationJSON() || "{}")
            const m = doc.homographyMatrix
            return doc.enabled === true && Array.isArray(m) && m.length === 9
                   && m.every(function(v) { return typeof v === "number" && isFinite(v) })
        } catch (e) {
            return false
        }
    }

    // ---- camera events ----
    function onCameraEvent(eventId) {
        activeEventId = eventId
        flash.stop()
        flash.start()
        if (emapItem)
            emapItem.moveEventPlayback(targetId)
        if (liveWindow) {
            // The manual window is open: no preview, its border flashes.
            if (typeof liveWindow.triggerEventFlash === "function")
                liveWindow.triggerEventFlash()
            return
        }
        openOrExtendAutoPreview()
    }
    SequentialAnimation {
        id: flash
        loops: 20
        ColorAnimation { target: frame; property: "border.color"; to: "red"; duration: 250 * globalData.animationDurationRatio }
        ColorAnimation { target: frame; property: "border.color"; to: "transparent"; duration: 250 * globalData.animationDurationRatio }
        onFinished: if (emapIcon.emapItem) emapIcon.emapItem.resendIcon(emapIcon)
    }

    // ---- live windows ----
    function liveComponent() { return emapItem ? emapItem.liveComponent : null }
    function createWindow(windowGuid, rect) {
        const comp = liveComponent()
        if (!comp || !emapItem)
            return null
        const layer = emapItem.liveLayer
        const c = emapItem.overlayToLive(centre)
        const w = Math.min(rect.width, layer.width), h = Math.min(rect.height, layer.height)
        const p = keepInside(c.x + rect.x, c.y + rect.y, w, h, layer)
        const win = comp.createObject(layer, {
            guid: windowGuid, channelID: targetId, parentIconItem: emapIcon, parentEmapItem: layer,
            x: p.x, y: p.y, width: w, height: h, z: 3
        })
        return win
    }
    function keepInside(x, y, w, h, layer) {
        return Qt.point(Math.max(0, Math.min(layer.width - w, x)), Math.max(0, Math.min(layer.height - h, y)))
    }
    // Where the window lies relative to this icon (stored on saving).
    function storeLiveRect(win) {
        const c = emapItem.overlayToLive(centre)
        liveRect = Qt.rect(win.x - c.x, win.y - c.y, win.width, win.height)
    }
    function placeWindows() {
        if (!emapItem)
            return
        const c = emapItem.overlayToLive(centre)
        for (const win of [liveWindow, autoLiveWindow]) {
            if (!win)
                continue
            const off = win === liveWindow ? liveRect : autoOffset
            win.x = c.x + off.x
            win.y = c.y + off.y
        }
    }
    property rect autoOffset: liveRect
    onCentreChanged: placeWindows()

    function toggleLiveWindow() {
        if (liveWindow) {
            closeLiveWindow()
        } else {
            openLiveWindow()
        }
        if (managementRight && emapItem)
            emapItem.reportModified()
    }
    function openLiveWindow() {
        if (liveWindow || type !== "channel" || itemIsMissing)
            return
        if (!videoRight) {
            liveDisplayed = false
            return
        }
        // The manual window replaces the preview.
        closeAutoPreview()
        const win = createWindow(guid, liveRect)
        if (!win) {
            console.log("create live stream fail")
            return
        }
        liveWindow = win
        liveDisplayed = true
        storeLiveRect(win)
        win.windowPositionChanged.connect(function(id, down, dx, dy) {
            if (dx !== 0 || dy !== 0) {
                const p = emapIcon.keepInside(win.x + dx, win.y + dy, win.width, win.height, emapIcon.emapItem.liveLayer)
                win.x = p.x
                win.y = p.y
            }
            emapIcon.storeLiveRect(win)
            if (emapIcon.managementRight)
                emapIcon.emapItem.reportModified()
        })
        win.windowClicked.connect(function() { emapIcon.emapItem.activeLiveWindow = win })
        win.stateChanged.connect(function() {
            if (win.state === "manualDelete" || win.state === "delete")
                emapIcon.closeLiveWindow(true)
        })
    }
    function closeLiveWindow(byWindow) {
        const win = liveWindow
        if (!win)
            return
        liveWindow = null
        liveDisplayed = false
        if (emapItem && emapItem.activeLiveWindow === win)
            emapItem.activeLiveWindow = null
        dropWindow(win)
        if (byWindow === true && managementRight && emapItem)
            emapItem.reportModified()
    }
    function openOrExtendAutoPreview() {
        if (!emapItem || type !== "channel" || liveWindow)
            return
        if (autoLiveWindow) {
            autoTimer.restart()
            return
        }
        if (emapItem.autoLiveStreamCount >= emapItem.maxAutoLiveStreams || !videoRight)
            return
        autoOffset = liveRect
        const win = createWindow(guid + "_auto", liveRect)
        if (!win) {
            console.log("create auto live stream fail")
            return
        }
        autoLiveWindow = win
        emapItem.autoLiveStreamCount += 1
        autoTimer.interval = emapItem.autoPreviewMs
        autoTimer.restart()
        win.stateChanged.connect(function() {
            if (win.state === "manualDelete" || win.state === "delete")
                emapIcon.closeAutoPreview()
        })
    }
    function closeAutoPreview() {
        autoTimer.stop()
        const win = autoLiveWindow
        if (!win)
            return
        autoLiveWindow = null
        if (emapItem)
            emapItem.autoLiveStreamCount = Math.max(0, emapItem.autoLiveStreamCount - 1)
        dropWindow(win)
    }
    // A window goes with its player released first and out of the tile's
    // tree, so it is never deleted as a child of a tile being torn down.
    function dropWindow(win) {
        if (typeof win.releasePlayer === "function")
            win.releasePlayer()
        win.visible = false
        win.parent = null
        win.destroy()
    }
    Timer {
        id: autoTimer
        repeat: false
        onTriggered: emapIcon.closeAutoPreview()
    }

    // ---- moving cameras ----
    function followGeoLocation() {
        const emap = emapItem ? emapItem.emapData : null
        if (!emap || !itemData || type !== "channel")
            return
        const g = itemData.geoLocation
        if (emap.mapType === 1) {
            geoLon = g.x
            geoLat = g.y
            emapItem.requestOsmProjection()
            return
        }
        if (!Rules.isGeoReferenced(emap.ltPoint, emap.rtPoint))
            return
        const r = Rules.geoToRatio({ x: g.x, y: g.y }, emap.ltPoint, emap.rtPoint, emap.lbPoint)
        if (r.x < 0)
            return
        glideX.to = r.x
        glideY.to = r.y
        glide.restart()
    }
    function followDirection() {
        const emap = emapItem ? emapItem.emapData : null
        if (!emap || !itemData || emap.mapType === 1 || !Rules.isGeoReferenced(emap.ltPoint, emap.rtPoint))
            return
        iconRotation = Rules.cameraRotation(itemData.direction, emap.ltPoint, emap.rtPoint)
    }
    // True while the icon glides to a moving camera's new place.
    readonly property bool gliding: glide.running
    ParallelAnimation {
        id: glide
        NumberAnimation { id: glideX; target: emapIcon; property: "baseX"; duration: 1000 }
        NumberAnimation { id: glideY; target: emapIcon; property: "baseY"; duration: 1000 }
    }

    // ---- look (flat) ----
    readonly property string pictureSource: {
        if (itemIsMissing)
            return "../images/ic_missing.svg"
        switch (type) {
        case "channel":
            if (flashing && inAlarm())
                return Rules.flatAlarmPicture(activeEventId, olderServer)
            return isFisheye ? "../images/ic_fisheye_camera.svg" : "../images/ic_camera_emap.svg"
        case "emap": case "emapTree":
            return itemData && itemData.mapType === 1 ? "../images/ic_map_osm.svg" : "../images/ic_map.svg"
        case "view":
            return "../images/ic_eye_views.svg"
        }
        return "../images/ic_missing.svg"
    }
    readonly property string displayName: {
        if (itemIsMissing)
            return missingText
        if (!itemData)
            return ""
        if (type === "channel") {
            let name = itemData.channelName
            if (setting.showChannelIndex === true)
                name = (itemData.channelIndex + 1) + ". " + name
            if (dataService.isGuard === true && dataService.isGuardTakeOver !== true)
                name = "(" + qsTr("Standby") + ")" + name
            return name
        }
        return itemData.name !== undefined ? itemData.name : ""
    }
    readonly property bool connectionDimmed: {
        if (type !== "channel" || !itemData || !itemData.recordingStatus)
            return false
        const s = itemData.recordingStatus.connectionStatus
        return s !== undefined && [ZoltArdunRecordingStatus.Ready, ZoltArdunRecordingStatus.Connected,
                                   ZoltArdunRecordingStatus.WaitingForStop, ZoltArdunRecordingStatus.WaitingForConnect,
                                   ZoltArdunRecordingStatus.Stop].indexOf(s) < 0
    }
    readonly property bool liveHovered: !!liveWindow && liveWindow.containsMouse === true

    // The coverage wedge of a rotatable camera while hovered, pressed or
    // turned (flat only).
    Loader {
        objectName: "emapIconWedge"
        anchors.centerIn: parent
        active: emapIcon.enableRotation && (emapIcon.hovered || emapIcon.pressed || emapIcon.rotating)
        sourceComponent: wedgeComponent
    }
    Component {
        id: wedgeComponent
        Canvas {
            readonly property real length: 100
            width: length * 2
            height: length * 2
            rotation: emapIcon.iconRotation
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const g = ctx.createLinearGradient(length, length, 2 * length, length)
                g.addColorStop(0, "#cc507095")
                g.addColorStop(1, "transparent")
                ctx.fillStyle = g
                ctx.beginPath()
                ctx.moveTo(length, length)
                ctx.arc(length, length, length, -Math.PI / 6, Math.PI / 6, false)
                ctx.closePath()
                ctx.fill()
            }
        }
    }
    Rectangle {
        id: frame
        objectName: "emapIconFrame"
        anchors.centerIn: parent
        width: emapIcon.side * (emapIcon.liveHovered ? 1.2 : 1)
        height: width
        radius: width / 2
        opacity: emapIcon.connectionDimmed ? 0.5 : 1
        color: emapIcon.flashing ? (iconArea.containsMouse || iconArea.pressed ? "#f0645f" : "#c61c15")
                             : iconArea.pressed ? "#22262a" : iconArea.containsMouse ? "#507095" : "#33393f"
        border.width: 2
        border.color: emapIcon.liveHovered || emapIcon.lineHovered ? "lightsteelblue" : "transparent"
        Image {
            objectName: "emapIconPicture"
            anchors.fill: parent
            anchors.margins: parent.width * 0.18
            source: emapIcon.pictureSource
            sourceSize: Qt.size(48, 48)
            fillMode: Image.PreserveAspectFit
            rotation: emapIcon.type === "channel" && emapIcon.enableRotation && !emapIcon.flashing ? emapIcon.iconRotation : 0
        }
    }
    property bool lineHovered: false
    Rectangle {
        objectName: "emapIconAiBadge"
        visible: emapIcon.type === "channel" && emapIcon.hasAiService
        width: emapIcon.side * 0.5
        height: width
        radius: width / 2
        x: emapIcon.side - width * 0.6
        y: -width * 0.4
        color: "#0096FF"
        Image { anchors.fill: parent; anchors.margins: 2; source: "../images/ic_ai_on.svg"; sourceSize: Qt.size(24, 24) }
    }
    Text {
        objectName: "emapIconTemperature"
        visible: emapIcon.type === "channel" && !!emapIcon.itemData
                 && (emapIcon.alarmType === ZoltArdunChannel.TemperatureAbove
                     || emapIcon.alarmType === ZoltArdunChannel.TemperatureBelow)
        text: emapIcon.itemData && emapIcon.itemData.statusText ? emapIcon.itemData.statusText : ""
        color: "red"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.top
        anchors.bottomMargin: nameHint.visible && nameHint.above ? nameHint.height + 2 : 2
    }
    // The name hint: above when the heading points upwards-free (sin ≥ 0),
    // flipped when it does not fit, shifted sideways into the tile.
    Rectangle {
        id: nameHint
        objectName: "emapIconName"
        readonly property bool preferAbove: Math.sin(emapIcon.iconRotation * Math.PI / 180) >= 0
        readonly property point inTile: emapIcon.emapItem ? emapIcon.mapToItem(emapIcon.emapItem, 0, 0) : Qt.point(0, 0)
        readonly property real tileHeight: emapIcon.emapItem ? emapIcon.emapItem.height : 1e9
        readonly property real tileWidth: emapIcon.emapItem ? emapIcon.emapItem.width : 1e9
        readonly property bool above: preferAbove ? inTile.y - height - 2 >= 0
                                                  : inTile.y + emapIcon.height + height + 2 > tileHeight
        visible: (iconArea.containsMouse || setting.showIconName === true) && nameText.text !== ""
        width: nameText.implicitWidth + 8
        height: nameText.implicitHeight + 4
        radius: 3
        color: "#cc1e1f22"
        y: above ? -height - 2 : emapIcon.height + 2
        x: {
            const want = (emapIcon.width - width) / 2
            const left = inTile.x + want
            if (left < 0)
                return want - left
            if (left + width > tileWidth)
                return want - (left + width - tileWidth)
            return want
        }
        Text {
            id: nameText
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: setting.fontOffset + 11
            text: emapIcon.displayName
        }
    }
    // The rotation handle (edit mode) orbiting at the current heading.
    Rectangle {
        id: handle
        objectName: "emapIconRotationHandle"
        readonly property real orbit: emapIcon.side * 0.85
        width: Math.max(18, emapIcon.side * 0.45)
        height: width
        radius: width / 2
        color: "#507095"
        border.color: "white"
        x: emapIcon.width / 2 + Math.cos(emapIcon.iconRotation * Math.PI / 180) * orbit - width / 2
        y: emapIcon.height / 2 + Math.sin(emapIcon.iconRotation * Math.PI / 180) * orbit - height / 2
        visible: emapIcon.isEditMode && emapIcon.enableRotation && emapIcon.managementRight
                 && (iconArea.containsMouse || handleArea.containsMouse || handleArea.pressed)
        MouseArea {
            id: handleArea
            anchors.fill: parent
            hoverEnabled: true
            onEntered: globalData.setOverrideCursor(":/images/ic_refresh.svg")
            onExited: if (!pressed) globalData.restoreOverrideCursor()
            onPressed: emapIcon.rotating = true
            onReleased: {
                emapIcon.rotating = false
                if (!containsMouse)
                    globalData.restoreOverrideCursor()
            }
            onPositionChanged: function(mouse) {
                if (!pressed)
                    return
                const p = mapToItem(emapIcon, mouse.x, mouse.y)
                emapIcon.rotateTowards(p.x - emapIcon.width / 2, p.y - emapIcon.height / 2, 0)
            }
        }
    }

    // ---- pointer ----
    // The angle of the pointer around the centre, once it is more than
    // `minDistance` pixels away; false when it is not.
    function rotateTowards(dx, dy, minDistance) {
        if (Math.sqrt(dx * dx + dy * dy) <= minDistance)
            return false
        iconRotation = Math.atan2(dy, dx) * 180 / Math.PI
        emapItem.reportModified()
        return true
    }
    function openTarget() {
        if (itemIsMissing || !emapItem)
            return
        switch (type) {
        case "emap": case "emapTree":
            emapItem.openEMapFromIcon(targetId)
            break
        case "channel":
            toggleLiveWindow()
            break
        case "view":
            emapItem.loadView(targetId)
            break
        }
    }
    MouseArea {
        id: iconArea
        objectName: "emapIconArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        property point last
        property bool dragged: false
        onPressed: function(mouse) {
            last = Qt.point(mouse.x, mouse.y)
            dragged = false
            if (mouse.button === Qt.RightButton && emapIcon.type === "channel")
                emapIcon.rotating = true
        }
        onPositionChanged: function(mouse) {
            if (!pressed || !emapIcon.isEditMode || !emapIcon.managementRight || !emapIcon.emapItem)
                return
            if (mouse.buttons & Qt.LeftButton) {
                const dx = mouse.x - last.x, dy = mouse.y - last.y
                if (dx === 0 && dy === 0)
                    return
                dragged = true
                if (emapIcon.emapItem.isOsmMode) {
                    emapIcon.osmPixelX += dx
                    emapIcon.osmPixelY += dy
                } else {
                    const size = emapIcon.emapItem.zoomedImageSize()
                    emapIcon.baseX = Rules.clamp(emapIcon.baseX + dx / size.width, 0, 1)
                    emapIcon.baseY = Rules.clamp(emapIcon.baseY + dy / size.height, 0, 1)
                }
                // The icon moved under the pointer by what was applied.
                emapIcon.emapItem.reportModified()
            } else if ((mouse.buttons & Qt.RightButton) && emapIcon.enableRotation) {
                if (emapIcon.rotateTowards(mouse.x - emapIcon.width / 2, mouse.y - emapIcon.height / 2, 10))
                    dragged = true
            }
        }
        onReleased: function(mouse) {
            emapIcon.rotating = false
            if (dragged && emapIcon.emapItem && emapIcon.emapItem.isOsmMode && mouse.button === Qt.LeftButton)
                emapIcon.emapItem.unprojectIcon(emapIcon)
        }
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton && !dragged && emapIcon.isEditMode && emapIcon.managementRight)
                emapIcon.popupMenu(mouse.x, mouse.y)
        }
        onDoubleClicked: function(mouse) {
            if (mouse.button === Qt.LeftButton)
                emapIcon.openTarget()
        }
    }

    // ---- icon menu (edit mode, management right) ----
    readonly property var mappingServiceTypes: ["HumanDetection", "AreaIntrusion", "CrossLineCounting", "AreaDensity",
                                                "AreaStay", "FaceRecognition"]
    // The enabled AI services of this camera a people mapping can use.
    function mappingServices() {
        const out = []
        const list = type === "channel" && itemData && itemData.aiServices ? itemData.aiServices : []
        for (let i = 0; i < list.length; ++i) {
            const s = list[i]
            if (s && s.enabled === true && mappingServiceTypes.indexOf(s.type) >= 0)
                out.push(s)
        }
        return out
    }
    function selectedSubject() {
        const rec = cameraIconRecord()
        return Rules.selectedSubject(rec ? rec.getAiServiceJSON() : "")
    }
    function toggleAiService(subject) {
        const emap = emapItem ? emapItem.emapData : null
        if (!emap)
            return
        const chosen = selectedSubject() === subject ? "" : subject
        emap.setAiServiceJSON(targetId, Rules.aiServiceJson(chosen))
        hasAiService = chosen !== ""
        emapItem.restartRewiring()
        emapItem.reportModified()
    }
    function removeSelf() {
        if (emapItem)
            emapItem.removeIconItem(emapIcon)
    }
    function popupMenu(px, py) {
        const items = []
        items.push({ text: qsTr("Remove icon"), action: "remove" })
        const image = emapItem && !emapItem.isOsmMode
        if (type === "channel" && image && emapItem.logRightFor(targetId)) {
            const drawable = emapItem.drawableAiServices(targetId)
            for (const d of drawable) {
                items.push({ separator: true })
                for (const z of d.zones) {
                    const exists = emapItem.hasLine(z.id)
                    const label = exists ? qsTr("Reset_line")
                                : z.isArea ? qsTr("Draw area") + " (%1@%2)".arg(d.name).arg(d.address)
                                           : qsTr("Draw line") + " (%1@%2 - %3)".arg(d.name).arg(d.address).arg(z.name)
                    items.push({ text: label, action: exists ? "reset" : "draw", zone: z, subject: d.subject })
                }
            }
        }
        if (type === "channel" && image && setting.enableAiDetectionMapping === true) {
            items.push({ separator: true })
            items.push({ text: qsTr("Setup AI Detection Mapping"), action: "mapping" })
            const services = mappingServices()
            if (!isCalibrated()) {
                items.push({ text: qsTr("AI Services") + " - " + qsTr("Setup AI Detection Mapping first"), enabled: false })
            } else if (services.length === 0) {
                items.push({ text: qsTr("AI Services") + " - " + qsTr("No AI services available"), enabled: false })
            } else {
                const chosen = selectedSubject()
                for (const s of services) {
                    const typeText = Rules.serviceTypeText(s.type)
                    items.push({ text: s.name ? s.name + " (" + typeText + ")" : typeText, action: "service",
                                 subject: s.subject, checkable: true, checked: s.subject === chosen })
                }
            }
        }
        menuModel = items
        if (!iconMenu)
            iconMenu = menuComponent.createObject(emapIcon)
        iconMenu.popup(iconArea, px, py)
    }
    function runMenuAction(entry) {
        switch (entry.action) {
        case "remove": removeSelf(); break
        case "draw": emapItem.startDrawing(entry.zone.id, entry.zone.isArea, entry.subject, targetId); break
        case "reset": emapItem.removeLine(entry.zone.id); break
        case "mapping": emapItem.requestCalibrateHumanMapping(emapItem.emapData, targetId, emapItem.emapSrc); break
        case "service": toggleAiService(entry.subject); break
        }
    }
    property var menuModel: []
    // Made on the first right click: most icons never show it.
    property var iconMenu: null
    Component {
        id: menuComponent
        Menu {
            id: theMenu
            objectName: "emapIconMenu"
            Instantiator {
                model: emapIcon.menuModel
                delegate: MenuItem {
                    required property var modelData
                    objectName: "emapIconMenuItem"
                    text: modelData.text || ""
                    enabled: modelData.separator !== true && modelData.enabled !== false
                    visible: modelData.separator !== true
                    height: visible ? implicitHeight : 0
                    checkable: modelData.checkable === true
                    checked: modelData.checked === true
                    onTriggered: emapIcon.runMenuAction(modelData)
                }
                onObjectAdded: function(index, object) { theMenu.insertItem(index, object) }
                onObjectRemoved: function(index, object) { theMenu.removeItem(object) }
            }
        }
    }
}
