import QtQuick 2.12
import QtQuick.Controls 2.12
import com.zolt.video 1.0
import "component"
import "recordingstate.js" as RecordingState

// A cell of a drop template: empty until the operator drops one camera or
// one e-map on it, which the tile then hosts.
BaseItem {
    id: dropItem
    itemType: "DropItem"
    baseColor: "#33393F"
    property string channelID: ""
    property string emapID: ""
    property int streamId: 0
    property bool keepAspectRatio: false
    property int cameraSource: 1
    property bool autoSelectStreamEnabled: true
    property string activeAiServiceSubject: ""
    property bool showFaceList: false
    property bool showMetaDataOSD: true
    property string actionIcons: ""
    property string versatilePropRaw: ""
    property var liveStream: null
    property var emap: null
    property var player: liveStream ? liveStream.player : null
    property var channelData: liveStream ? liveStream.channelData : null
    property var emapData: null
    property var syncCtrl: null
    property bool videoRight: liveStream ? liveStream.videoRight : false
    property string cameraName: liveStream && liveStream.cameraName !== "" ? liveStream.cameraName : "Camera"
    // What the hosted camera or e-map is, as the caption bar and the grid
    // read it.
    property var autonomyData: channelData && typeof dataService.getAutonomy === "function"
                               ? dataService.getAutonomy(channelData.federationID) : null
    property var chAccessRight: liveStream ? liveStream.chAccessRight : null
    property var dewarper: null
    property int iFishEyeViewType: 0
    property int iMountType: 0
    property string emapNameText: emapData && emapData.name ? emapData.name : "emap"
    property bool isFailoverRemovedCh: false
    readonly property var recordingStatus: channelData ? channelData.recordingStatus : null
    property bool manualRecInProgress: !!recordingStatus && recordingStatus.manualRecInProgress === true
    property bool manualRecEnable: !!recordingStatus && recordingStatus.manualRecEnable === true
    property bool isWendixSS: !!channelData && channelData.isORV === true
    property bool isPlayback: liveStream ? liveStream.isPlayback : false
    property bool isRemoved: liveStream ? liveStream.isRemoved : false
    property bool isGuard: dataService.isGuard === true
    property bool isGuardTakeOver: dataService.isGuardTakeOver === true
    property int iFishEyeType: player && player.fisheyeType !== undefined ? player.fisheyeType : -1
    property bool audioRight: videoRight
    property bool ptzRight: videoRight
    property bool playbackRight: videoRight
    property bool emapRight: emapID !== "" && !!dataService.accessright
                             && typeof dataService.accessright.emapShowRight === "function"
                             && dataService.accessright.emapShowRight(emapID)
    property bool paused: !!player && player.playState === ZoltPlayer.Paused
    property int direction: player ? player.direction : 0
    property bool isShowHEVCMsg: false
    property bool isSupportedFisheye: !!player && player.isSupportedFisheye === true && videoRight
    property int fisheyeDewarpMethod: player ? player.dewarpMethod : 0
    property var videoSurface: liveStream ? liveStream.surface : null
    property bool emapManagementRight: !!dataService.accessright && dataService.accessright.emapManagementRight === true
    property bool clickSwitchLivePlayback: false
    property real switchLivePlaybackTime: 0
    readonly property bool notTakenOver: isGuard && !isGuardTakeOver
    property string itemIconSrc: {
        if (emapID !== "")
            return emapData && emapData.mapType === 1 ? "../images/ic_map_osm.svg" : "../images/ic_map.svg"
        if (isRemoved || notTakenOver)
            return "../images/ic_camera_removed.svg"
        const distortion = videoSurface && videoSurface.distortionType !== undefined ? videoSurface.distortionType : 0
        if (distortion === 2 || distortion === 3)
            return "../images/ic_360_panorama_camera.svg"
        if (iFishEyeType !== -1)
            return "../images/ic_fisheye_camera.svg"
        if (channelData && channelData.ptzInfo && channelData.ptzInfo.ptzSupport === true)
            return "../images/ic_PTZ_camera.svg"
        return "../images/ic_security_camera.svg"
    }
    // The recording state by name: the states are drawn (no pictures of
    // their own in the resource trees), as on the camera tile.
    property string recordingIconSrc: RecordingState.iconName(isFailoverRemovedCh, isRemoved || notTakenOver,
                                                              recordingStatus, !isWendixSS)
    // The recording icon shows for a single server, or for a Center channel
    // whose server is reachable.
    readonly property bool showsRecordingIcon: dataService.isFederate !== true
                                               || (!!autonomyData && autonomyData.available === true)
    readonly property bool manualRecordingBadge: manualRecInProgress && dataService.isKeldrum !== true
                                                 && (!isGuard || isGuardTakeOver)
    // The recording connection state on the camera icon; empty for none.
    readonly property string connectionBadgeSrc: {
        if (isRemoved || notTakenOver || !channelData || !recordingStatus)
            return ""
        switch (recordingStatus.connectionStatus) {
        case 0: case 6: case 5: return "../images/ic_camera_connected.svg"
        case 1: return "../images/ic_camera_error.svg"
        case 2: case 3: return "../images/ic_camera_connecting.svg"
        case 4: return "../images/ic_camera_away.svg"
        default: return "../images/ic_camera_offline.svg"
        }
    }
    readonly property bool hostsSomething: liveStream !== null || emapID !== ""
    onIsPlaybackChanged: if (isPlayback) switchLivePlaybackTime = Date.now()
    property string statusText: qsTr("Drag and drop a Camera or E-Map here.")
    property Item gridView: null
    signal droppedChannel()
    signal clearDropItem()
    signal syncAction(string funcName, real param)
    signal requestEditEMap(string id)
    signal showViewConfigMenu(int x, int y)

    function createLiveItem(id) {
        console.log("drop in drop template channelID:", id)
        cleanup()
        channelID = id
        emapID = ""
        // Made without a parent: the stream opens its player when it gets
        // one, which must be after its channel is bound.
        const stream = liveComponent.createObject(null, {
            x: dropItem.resizeMargins, y: dropItem.resizeMargins,
            width: dropItem.width - 2 * dropItem.resizeMargins, height: dropItem.height - 2 * dropItem.resizeMargins,
            guid: dropItem.guid, channelID: id, z: -1, editMode: true
        })
        if (!stream) {
            console.log("create live stream fail in drop template")
            return
        }
        stream.syncAction.connect(dropItem.syncAction)
        // A click on the hosted picture is a click on this cell.
        stream.windowClicked.connect(function() {
            dropItem.windowClicked(dropItem.guid)
            dropItem.togglePlayPause()
        })
        stream.showViewConfigMenu.connect(dropItem.showViewConfigMenu)
        stream.closeWindow.connect(function() { stream.state = "delete" })
        liveStream = stream
        statusText = ""
        stream.parent = dropItem
        stream.start()
    }
    // The hosted stream's player joins the grid's sync group while sync is
    // on; it is handed the group whenever either changes.
    function setSyncController() {
        if (player)
            player.setSyncController(syncCtrl)
    }
    onSyncCtrlChanged: setSyncController()
    onPlayerChanged: setSyncController()
    function createEmapItem(id) {
        console.log("drop in drop template emapID:", id)
        cleanup()
        channelID = ""
        emapID = id
        const map = emapComponent.createObject(dropItem, {
            x: dropItem.resizeMargins, y: dropItem.resizeMargins,
            width: dropItem.width - 2 * dropItem.resizeMargins, height: dropItem.height - 2 * dropItem.resizeMargins,
            guid: dropItem.guid, emapId: id, z: -1, resizeEnabled: false, backgroundcolor: "transparent"
        })
        if (!map) {
            console.log("create emap fail in drop template")
            return
        }
        emapData = typeof dataService.getEMapById === "function" ? dataService.getEMapById(id) : null
        map.windowClicked.connect(function() { dropItem.windowClicked(dropItem.guid) })
        map.requestEditEMap.connect(dropItem.requestEditEMap)
        map.showViewConfigMenu.connect(dropItem.showViewConfigMenu)
        // The cell follows its own size; the e-map fills it.
        map.width = Qt.binding(function() { return dropItem.width - 2 * dropItem.resizeMargins })
        map.height = Qt.binding(function() { return dropItem.height - 2 * dropItem.resizeMargins })
        emap = map
        statusText = ""
    }
    Component {
        id: emapComponent
        EMapItem {}
    }
    function cleanup() {
        if (liveStream) {
            // Out of the sync group at once: the player outlives the stream.
            if (liveStream.player)
                liveStream.player.syncController = null
            liveStream.releasePlayer()
            liveStream.destroy()
            liveStream = null
        }
        if (emap) {
            emap.cleanup(true)
            emap.destroy()
        }
        emap = null
        emapData = null
        statusText = qsTr("Drag and drop a Camera or E-Map here.")
    }
    onStateChanged: if (state === "delete") cleanup()

    Component {
        id: liveComponent
        LiveStreamItem {}
    }
    // A click on the hosted stream's recordings pauses or resumes them; a
    // synchronised player goes through the grid.
    function togglePlayPause() {
        if (!player || !isPlayback)
            return
        clickSwitchLivePlayback = true
        const action = paused ? "play" : "pause"
        if (player.isSync === true)
            syncAction(action, 0)
        else if (paused)
            player.play()
        else
            player.pause()
        playPauseAnimation.restart()
    }
    Image {
        id: playPauseIcon
        objectName: "dropPlayPauseIcon"
        anchors.centerIn: parent
        source: dropItem.paused ? "../images/ic_infoscreen_pause.svg" : "../images/ic_infoscreen_play.svg"
        width: 80; height: 80
        opacity: 0
        visible: false
        ParallelAnimation {
            id: playPauseAnimation
            NumberAnimation { target: playPauseIcon; properties: "width,height"; from: 80; to: 140; duration: 800
                              easing.type: Easing.OutQuad }
            NumberAnimation { target: playPauseIcon; property: "opacity"; from: 0; to: 0.8; duration: 800
                              easing.type: Easing.OutQuad }
            onStarted: playPauseIcon.visible = true
            onFinished: playPauseIcon.visible = false
        }
    }
    // ---- caption bar: icons, name, close ----
    readonly property real barHeight: Math.min(35 / (yScale === 0 ? 1 : yScale), height / 2)
    Rectangle {
        id: dropCaptionBar
        objectName: "dropCaptionBar"
        x: dropItem.resizeMargins * dropItem.ratio
        y: dropItem.resizeMargins
        width: dropItem.width - 2 * dropItem.resizeMargins * dropItem.ratio
        height: dropItem.barHeight
        color: "#d82e3135"
        z: 2
        opacity: dropItem.showToolbar && dropItem.state !== "animating" && dropItem.hostsSomething ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        Row {
            id: dropIcons
            objectName: "dropCaptionIcons"
            anchors { left: parent.left; leftMargin: 6 * dropItem.xScaleRatio; verticalCenter: parent.verticalCenter }
            spacing: 2 * dropItem.xScaleRatio
            visible: (dropItem.emapID !== "" ? dropItem.emapRight : dropItem.videoRight)
                     && dropCaptionBar.width * dropItem.xScale / 2 >= 57
            Item {
                objectName: "dropRecordingIcon"
                visible: dropItem.liveStream !== null && dropItem.showsRecordingIcon
                width: 16 * dropItem.xScaleRatio; height: 16 * dropItem.yScaleRatio
                // Drawn: the recording states are a dot of their colour.
                readonly property string state: dropItem.recordingIconSrc
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width * 0.6; height: width; radius: width / 2
                    color: parent.state === "ic_record_on" ? "#e53935"
                           : parent.state === "ic_record_error" ? "#ffb300" : "transparent"
                    border.color: parent.state === "ic_record_ban" ? "#888888" : "#dddddd"
                    border.width: 1
                }
                Rectangle {
                    objectName: "dropManualRecordingBadge"
                    visible: dropItem.manualRecordingBadge
                    anchors { right: parent.right; top: parent.top }
                    width: parent.width / 3; height: width; radius: width / 2
                    color: "#ff5252"
                }
            }
            Item {
                objectName: "dropItemIcon"
                visible: dropItem.liveStream !== null || dropItem.emap !== null
                width: 16 * dropItem.xScaleRatio; height: 16 * dropItem.yScaleRatio
                Image {
                    objectName: "dropItemIconImage"
                    anchors.fill: parent
                    sourceSize: Qt.size(32, 32)
                    source: dropItem.itemIconSrc
                }
                Rectangle {
                    objectName: "dropConnectionBadge"
                    readonly property string badge: dropItem.connectionBadgeSrc
                    visible: badge !== ""
                    anchors { right: parent.right; bottom: parent.bottom }
                    width: parent.width / 3; height: width; radius: width / 2
                    color: badge.indexOf("connected") >= 0 ? "#43a047" : badge.indexOf("error") >= 0 ? "#e53935"
                         : badge.indexOf("connecting") >= 0 ? "#fdd835" : badge.indexOf("away") >= 0 ? "#90a4ae"
                         : "#616161"
                }
            }
        }
        Text {
            id: dropNameText
            objectName: "dropNameText"
            anchors { left: dropIcons.visible ? dropIcons.right : parent.left; leftMargin: 6 * dropItem.xScaleRatio
                      right: dropCloseButton.left; verticalCenter: parent.verticalCenter }
            text: dropItem.emapID !== "" ? dropItem.emapNameText : dropItem.cameraName
            color: "white"
            elide: Text.ElideRight
            font.pixelSize: (16 + setting.fontOffset) / Math.max(0.01, dropItem.yScale)
            HoverHandler { id: dropNameHover }
            ToolTip.visible: dropNameHover.hovered && dropNameText.truncated
            ToolTip.text: dropNameText.text
        }
        Image {
            id: dropCloseButton
            objectName: "dropCloseButton"
            anchors { right: parent.right; rightMargin: 4 * dropItem.xScaleRatio; verticalCenter: parent.verticalCenter }
            width: 16 * dropItem.xScaleRatio; height: 16 * dropItem.yScaleRatio
            sourceSize: Qt.size(32, 32)
            source: "../images/ic_close_cell.svg"
            HoverHandler { id: dropCloseHover }
            ToolTip.visible: dropCloseHover.hovered
            ToolTip.text: qsTr("Close")
            TapHandler { onTapped: dropItem.closeHosted() }
        }
    }
    // The tab under the bar hides it until the pointer comes back.
    Rectangle {
        objectName: "dropHideBarTab"
        anchors { top: dropCaptionBar.bottom; horizontalCenter: dropCaptionBar.horizontalCenter }
        width: 50; height: 15
        color: "#d82e3135"
        z: 2
        visible: setting.alwaysShowToolbar !== true && dropCaptionBar.visible && (dropBarHover.hovered || dropTabHover.hovered)
        HoverHandler { id: dropTabHover }
        TapHandler { onTapped: dropItem.forceHideToolbar = true }
    }
    HoverHandler { id: dropBarHover; target: dropCaptionBar }
    function closeHosted() {
        cleanup()
        channelID = ""
        emapID = ""
        clearDropItem()
    }
    Text {
        objectName: "dropStatusText"
        anchors.centerIn: parent
        text: dropItem.statusText
        color: "#dddddd"
        font.bold: true
        font.pixelSize: 26 + setting.fontOffset
        scale: Math.min(1, dropItem.width * 0.9 / Math.max(1, implicitWidth))
    }
    DropArea {
        anchors.fill: parent
        keys: ["channel", "emap", "event", "emapTree", "vdMetaData", "aiService"]
        onDropped: function(drop) {
            const source = drop.source
            if (!source)
                return
            if (drop.keys.indexOf("channel") >= 0 || drop.keys.indexOf("aiService") >= 0) {
                const items = source.dragItems || []
                if (items.length > 1) {
                    console.log("drop multi items in drop temp items:", items.length)
                    return
                }
                const id = items.length === 1 ? items[0].channelID : source.channelID
                if (!id)
                    return
                dropItem.createLiveItem(id)
                dropItem.droppedChannel()
                dropItem.windowClicked(dropItem.guid)
            } else if (drop.keys.indexOf("emap") >= 0 || drop.keys.indexOf("emapTree") >= 0) {
                dropItem.windowClicked(dropItem.guid)
                dropItem.createEmapItem(source.emapId)
            }
        }
    }
}
