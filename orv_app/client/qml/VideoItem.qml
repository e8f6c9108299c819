import QtQuick 2.12
import com.zolt.video 1.0
import com.zolt.canvas 1.0
import com.zolt.ardundata 1.0
import QtQuick.Controls 2.12
import QtQuick.Dialogs
import "component"
import "dialog" as Dlg
import "recordingstate.js" as RecordingState

// The camera tile of the live grid: it owns the player of its channel and the
// surface that shows it, follows the channel's record and rights, picks the
// stream that suits its size on screen, and shows its caption bar and status
// overlay. Cell kinds (camera, region child, event camera) share this one
// document and derive `itemType` from its properties.
BaseItem {
    id: videoItem
    objectName: "videoItem_" + channelID
    Accessible.role: Accessible.Pane
    Accessible.name: cameraName

    // identity and kind
    property string channelID: ""
    property bool isROI_Child: false
    property bool isEmapEventChannel: false
    property bool isHideOriginalFisheye: false
    property var realPlayerItem: videoItem
    property string parentCellGUID: ""
    property bool parentVisible: false
    property bool roiParentSelected: false
    property bool roiParentActived: false
    property int roiChildIdx: 0
    property var subChildActived: []
    property int childItemCount: 0
    property bool isEnableROI: childItemCount > 0 && !isParentLockDrag
    property string actionIcons: ""
    property string versatilePropRaw: ""
    property bool isViewCellMode: false
    property int pending360DewarpType: 0
    property real pending360Yaw: 0
    property real pending360Pitch: 0
    property real pending360Fov: 90
    itemType: isROI_Child ? (isSupportedFisheye ? "FisheyeROIItem" : "ROIItem")
                          : useVendorDewarp ? "VendorFisheyeItem"
                          : isHideOriginalFisheye ? "HideOriginalFisheye" : "VideoItem"

    // player and stream
    property var player: null
    property var dewarper: null
    property int streamId: 0
    property int manualStreamId: -1
    property bool autoSelectStreamEnabled: true
    property var streamInfos: channelData && !isRemoved ? channelData.streamInfos : []
    property bool keepAspectRatio: false
    property int cameraSource: 1
    property string rtspURL: ""
    property int rtspMode: -1
    property bool liveFaceBlurHighLatency: false
    property bool isFreezed: false
    property int playerResetGeneration: 0
    property bool paused: player ? player.playState === ZoltPlayer.Paused : false
    property int direction: 2
    property bool isPlayback: player ? player.streamMode === ZoltPlayer.Playback : false
    property bool clickSwitchLivePlayback: false
    property real switchLivePlaybackTime: 0
    property string seekQueryCmdID: ""
    property real seekTimestamp: 0
    property bool noRecording: false
    property bool isShowHEVCMsg: player ? player.recvUnsupportH265Notify : false
    property int proper_downScale: 1
    // Digital zoom: percent of the picture cut away (0 to 95) and the crop's centre.
    property int zoomFactor: 0
    property int lastZoomFactor: 0
    property point zoomCenterPoint: Qt.point(0.5, 0.5)
    property bool isAudioSupported: channelData !== null && player !== null

    // channel, server and rights
    property var channelData: null
    property var autonomyData: null
    property var chAccessRight: null
    property bool videoRight: rtspURL !== "" || (chAccessRight ? chAccessRight.videoRight === true : channelData !== null)
    property bool audioRight: videoRight && (chAccessRight ? chAccessRight.audioRight === true : true)
    property bool ptzRight: videoRight && (chAccessRight ? chAccessRight.ptzRight === true : false)
    property bool playbackRight: rtspURL !== "" || (videoRight && (chAccessRight ? chAccessRight.playbackRight === true : true))
    property bool exportRight: chAccessRight ? (chAccessRight.exportRight === true) : playbackRight
    property bool channelManagementRight: false
    property bool isRemoved: rtspURL === "" && (!channelData || channelData.isRemoved === true)
    property bool isGuard: dataService.isGuard === true
    property bool isGuardTakeOver: false
    property var recordingStatus: null
    property bool inVodizServer: false
    readonly property bool manualRecording: !!recordingStatus && recordingStatus.manualRecInProgress === true
    onChannelManagementRightChanged: {
        if (!channelManagementRight && manualRecordMenuLoader.item)
            manualRecordMenuLoader.item.close()
    }
    property bool isFailoverRemovedCh: false
    property bool isWendixSS: channelData ? channelData.isORV === true : false
    property bool subtitlesEnabled: false
    property bool showFaceList: false
    property bool showMetaDataOSD: true
    property string activeAiServiceSubject: ""
    property var vdData: null

    // fisheye: what the player reads from the frames (see the fisheye
    // hook-up block below for the dewarper and the outlines' canvas)
    property int iFishEyeType: player ? player.fisheyeType : -1
    property int iMountType: player ? player.mountType : 0
    property bool isSupportedFisheye: !!player && player.isSupportedFisheye === true && videoRight
    property int fisheyeDewarpMethod: player ? player.dewarpMethod : 0
    property bool useVendorDewarp: fisheyeDewarpMethod !== 0 && fisheyeDewarpMethod !== 3
    // Prefer the lens maker's dewarping for a lens that has one: the player
    // reads it when it learns the camera's lens. Off unless the tile's
    // creator asks for it.
    property bool defaultUseVendorFisheye: false
    // Loaded from a saved vendor fisheye cell whose settings are still to be
    // applied (once the player knows the camera is a fisheye).
    property bool restoreVendorDewarp: false
    property int iFishEyeViewType: 0
    property bool isFisheyeDewarped: !!dewarper && dewarper.dewarped
    // the next region a new dewarped region child aims at (0 to 11, wrapping)
    property int iFisheyeRegionIdx: 0
    property int iMaxFisheyeRegionIdx: 12
    property bool hasCreatedChildPanorama: false
    property bool hasCreatedDualChildPanorama: false
    property bool hasCreatedChildQuadVCam: false

    // PTZ: click-to-go and the on-tile PTZ panel (switched from the PTZ menu)
    property bool isEnableClickGo: false
    property bool isShowPTZControl: false
    readonly property bool isPtzCamera: !!channelData && !!channelData.ptzInfo && channelData.ptzInfo.ptzSupport === true
    // The PTZ button: a PTZ camera the user may steer, in live.
    readonly property bool showPTZBtn: ptzRight && isPtzCamera && !isRemoved && !isPlayback && !isROI_Child
    // The microphone button: the camera takes sound back and the user may
    // hear it.
    readonly property bool showMicBtn: !!channelData && channelData.audioOutSupport === true && audioRight
                                       && !isRemoved && !isROI_Child
    // Set by a TV-wall window, which shows no face list.
    property bool isTVMode: false
    onPtzRightChanged: {
        if (!ptzRight && !isPlayback && isShowPTZControl) {
            isShowPTZControl = false
            isEnableClickGo = false
        }
    }

    // the grid that made this tile (set by the grid)
    property Item gridView: null
    property bool hasFrame: videoSurface.hasVideo
    property real barHeight: Math.min(35 / (yScale === 0 ? 1 : yScale), height / 2)
    property string cameraName: computeCameraName()

    property alias surface: videoSurface
    property alias cropRect: videoSurface.cropRect
    property alias connectingMsg: statusColumn

    signal requestCreateROIChild(string id, rect areaCrop)
    signal requestCreateAutoPosROIChild(string id, rect areaCrop, int fisheyeViewType, int iRegionIdx)
    signal requestCreatePanoramaChild(string id, rect areaCrop, int fisheyeViewType)
    signal requestCreateQuadVCamChild(string id, rect areaCrop, int fisheyeViewType)
    signal parentCloseROIChild(string id)
    signal roiChildClosed(string id, int fisheyeViewType)
    signal roiChildActived(string id, bool pressed)
    signal roiChildHover(string id, bool hover)
    signal roiParentClosed(string parentID, string childID, bool bIsCloseAllChild)
    signal parentModifyChild(string id, rect areaCrop)
    signal roiChildIndexChanged(string id, int idx)
    signal parentHoverChild(string id)
    signal parentSelectedChild(string id)
    signal roiChildModifyArea(string id, rect areaCrop)
    signal activeChildDewarpVideoItem(string guid, int fisheyeViewType)
    signal doTalking(int iChIdx)
    signal doTalkingProcess(string channelID)
    signal showPtzMenu(var obj)
    signal snapshotFinished(bool success, string path, string name, string channelID)
    signal openExportDialog(string channelID)
    signal checkWaitAudioStreamMsgBox(var obj)
    signal layoutCellChanged()
    signal syncAction(string funcName, real param)
    signal roiChildCountMaxinum()
    signal roiChildActivedChanged(string id, bool actived)
    signal connectFisheyeParent(string guid)
    signal hideOriginalFisheye(string guid)
    signal showOriginalFisheye(string guid)
    signal showHEVCDialog()
    signal showCameraPage(string channelID)
    signal releaseFisheyeChildPlayer()
    signal setFisheyeChildPlayer(var player)
    signal showSmartSearchForChannel(string channelID)
    signal selectPlaybackStream(int idx)
    signal showViewConfigMenu(int x, int y)
    signal switchToPlayback(string channelID)
    signal showAllVideoItemPlayPauseIcon()
    signal closeFisheyeDewarpControlMenu()
    signal localMutliAutonomyConnected()

    onChannelIDChanged: {
        pending360DewarpType = 0
        faceTaskDewarp.release()
        bindingToChannel()
    }
    onVideoActivedChanged: {
        if (!videoActived)
            subtitlesEnabled = false
        notifyParentOfFocus()
    }
    onGridViewChanged: bindingToChannel()

    // ---- channel ----
    // Through the grid's session host, which asks the data service.
    function lookupChannel(id) {
        if (id === "")
            return null
        if (gridView && typeof gridView.getChannel === "function")
            return gridView.getChannel(id)
        return typeof dataService.getChannel === "function" ? dataService.getChannel(id) : null
    }
    function bindingToChannel() {
        channelData = lookupChannel(channelID)
        const rights = dataService.accessright
        chAccessRight = rights && typeof rights.getArdunChannelRight === "function"
                        ? rights.getArdunChannelRight(channelID) : null
        autonomyData = channelData && typeof dataService.getAutonomy === "function"
                       ? dataService.getAutonomy(channelData.federationID) : null
        channelManagementRight = !!rights && rights.channelManagementRight === true
        recordingStatus = channelData && !channelData.isRemoved && !(isGuard && !isGuardTakeOver)
                          ? channelData.recordingStatus : null
        inVodizServer = channelID !== "" && typeof dataService.isChanneelInVodiz === "function"
                        && dataService.isChanneelInVodiz(channelID)
        updateLocalMultiServerState()
    }

    // ---- several local servers: a channel's server may log in after its
    // tile was bound; the tile rechecks it once it is there ----
    property bool isLocalMultiServer: !!dataService.localMultiServerControl
                                               && dataService.localMultiServerControl.isLocalMultiServer === true
    property int cameraConnectionStatus: 9 // NoneStatus
    property bool existedInLocalMultiView: false
    property bool recheckAutonomyHasReady: false
    Connections {
        target: videoItem
        function onAutonomyDataChanged() { videoItem.checkIsAutonomyHasReady() }
    }
    function updateLocalMultiServerState() {
        existedInLocalMultiView = isLocalMultiServer && !!channelData
        onStreamConnectionStatusChanged()
        if (isLocalMultiServer && channelID !== "" && !autonomyData) {
            console.log("temp autonomy has ready process.")
            recheckAutonomyHasReady = true
        }
    }
    function checkIsAutonomyHasReady() {
        if (!recheckAutonomyHasReady || !autonomyData || autonomyData.hasReady !== true)
            return
        console.log("do temp autonomy has ready process")
        recheckAutonomyHasReady = false
        localMutliAutonomyConnected()
        checkRemovedChannelProcess()
    }
    // The per-stream status matters only on a standby server that took over.
    function onStreamConnectionStatusChanged() {
        const status = channelData && isGuard && isGuardTakeOver ? channelData.recordingStatus : null
        cameraConnectionStatus = status && typeof status.getStreamConnectionStatus === "function"
                                 ? status.getStreamConnectionStatus(streamId) : 9
    }
    function resetStramInfos() {
        cameraConnectionStatus = 9
        existedInLocalMultiView = false
        recheckAutonomyHasReady = false
    }
    Connections {
        target: videoItem.autonomyData
        ignoreUnknownSignals: true
        function onHasReadyChanged() {
            if (videoItem.autonomyData.hasReady !== true)
                return
            console.log("send autonomy first ready")
            videoItem.recheckAutonomyHasReady = false
            videoItem.localMutliAutonomyConnected()
            videoItem.checkRemovedChannelProcess()
        }
    }
    Connections {
        target: videoItem.channelData ? videoItem.channelData.recordingStatus : null
        ignoreUnknownSignals: true
        function onSomeConnectionStatusChanged() { videoItem.onStreamConnectionStatusChanged() }
        function onConnectionStatusChanged() { videoItem.onStreamConnectionStatusChanged() }
    }
    Connections {
        target: videoItem
        function onStreamIdChanged() { videoItem.onStreamConnectionStatusChanged() }
        function onIsGuardTakeOverChanged() { videoItem.onStreamConnectionStatusChanged() }
    }

    // ---- a saved 360-degree view comes back once the picture shows it is a
    // 360-degree one, then its aim once the surface can render it ----
    Connections {
        target: videoItem
        function onIsViewCellModeChanged() {
            if (videoItem.isViewCellMode && videoItem.pending360DewarpType !== 0)
                pending360Timer.restart()
        }
    }
    Connections {
        target: videoSurface
        function onDistortionTypeChanged() { videoItem.checkPending360() }
    }
    function checkPending360() {
        if (pending360DewarpType === 0) {
            pending360Timer.stop()
            return
        }
        const d = videoSurface.distortionType
        if (d === ZoltVideoSurface.DualODistortion || d === ZoltVideoSurface.EquirectangularDistortion) {
            pending360Timer.stop()
            applyPending360Params()
        }
    }
    function applyPending360Params() {
        videoSurface.dewarpType = pending360DewarpType
        pending360DewarpType = 0
        apply360ParamsTimer.tries = 0
        apply360ParamsTimer.restart()
    }
    Timer {
        id: pending360Timer
        interval: 500
        repeat: true
        onTriggered: videoItem.checkPending360()
    }
    Timer {
        id: apply360ParamsTimer
        property int tries: 0
        interval: 100
        repeat: true
        onTriggered: {
            if (videoSurface.has360Renderer()
                    && videoSurface.setCameraParams360(Qt.vector3d(videoItem.pending360Yaw, videoItem.pending360Pitch,
                                                                   videoItem.pending360Fov))) {
                stop()
                return
            }
            if (++tries >= 50) {
                console.log("apply360ParamsTimer: giving up after 50 retries")
                stop()
            }
        }
    }

    // ---- transcoding service: used only for small outputs of codecs it takes ----
    function isOutputResLowEnough() {
        const out = videoSurface.outputSize
        return out.width < 1200 && out.height < 1000
    }
    function isVideoCodecSupportedByMts() {
        return !!player && (player.videoType === "H.264" || player.videoType === "H.265")
    }
    function resetMts() {
        if (!player || player.useSolen <= 0)
            return
        setting.solenUser = Math.max(0, setting.solenUser - 1)
        player.useSolen = 0
    }
    // A new player takes the next of the four service users while the
    // service is on and the picture is small.
    function assignMtsUser(p) {
        if (!setting.enableSolen || !isOutputResLowEnough())
            return
        p.useSolen = (setting.solenUser % 4) + 1
        setting.solenUser = setting.solenUser + 1
        console.log("Use solen srv,", p.useSolen)
    }
    Connections {
        target: videoSurface
        function onOutputSizeChanged() {
            const p = videoItem.player
            if (!p || p.useSolen <= 0)
                return
            if (videoItem.isOutputResLowEnough())
                p.setOutputSize(videoSurface.outputSize.width, videoSurface.outputSize.height)
            else
                videoItem.resetMts()
        }
    }
    Connections {
        target: setting
        function onEnableSolenChanged() {
            if (!setting.enableSolen)
                videoItem.resetMts()
        }
    }
    function computeCameraName() {
        if (rtspURL !== "")
            return rtspURL
        if (isFailoverRemovedCh) {
            const cut = channelID.indexOf("_")
            return qsTr("Failover Channel") + "(" + (cut >= 0 ? channelID.substring(cut + 1) : channelID) + ")"
        }
        if (centerJustLoggedIn() || (dataService.isFederate === true && serverUnavailable()))
            return "--"
        if (!channelData)
            return "--"
        if (!videoRight)
            return qsTr("Recording") + " - " + qsTr("Channel") + " " + (channelData.channelIndex + 1)
                   + " (" + qsTr("Playback Only") + ")"
        let name = ""
        if (setting.showChannelIndex === true)
            name += (channelData.channelIndex + 1) + ". "
        if (standbyNotTakenOver)
            name += "(" + qsTr("Standby") + ") "
        else if (isGuard && isGuardTakeOver)
            name += "(" + qsTr("Takeover") + ") "
        name += channelData.channelName
        if (dataService.isFederate === true)
            return (autonomyData ? autonomyData.name : "") + " - " + name
        return name
    }

    // ---- player ----
    // The synchronised-playback controller the grid hands over, if any.
    property var syncCtrl: null
    function createRelatedItems(syncCtrl, preallocPlayer) {
        videoItem.syncCtrl = syncCtrl || null
        createCanvasItems()
        if (!isROI_Child)
            createPlayer(syncCtrl, preallocPlayer)
    }
    function bindPlayer(p) {
        p.parentActived = Qt.binding(function() { return videoItem.videoActived })
        p.accessright = Qt.binding(function() { return videoItem.videoRight })
        p.audioright = Qt.binding(function() { return videoItem.audioRight })
        p.streamId = Qt.binding(function() { return videoItem.streamId })
        p.defaultUseVendorFisheye = Qt.binding(function() { return videoItem.defaultUseVendorFisheye })
        p.audioVolume = Qt.binding(function() { return globalData.audioVolume })
        p.screenName = Qt.binding(function() { return Screen.name })
        p.highLatencyMode = Qt.binding(function() {
            return (videoItem.activeAiServiceSubject !== "" && videoItem.activeAiServiceSubject !== "off")
                   || videoItem.liveFaceBlurHighLatency
        })
        bindRtspTransport(p)
    }
    // A typed-in RTSP address plays over the transport its tile was given
    // (the user setting at the time); the player reads it when it opens the
    // stream. A tile without one (-1) keeps the player's TCP: the player's
    // transport holds only the transports it knows.
    function bindRtspTransport(p) {
        p.rtspProtocolType = Qt.binding(function() {
            return videoItem.rtspMode >= 0 ? videoItem.rtspMode : ZoltPlayer.RTPT_TCP
        })
    }
    function createPlayer(syncCtrl, preallocPlayer) {
        if (player)
            return
        if (preallocPlayer) {
            player = preallocPlayer
            player.channelID = channelID
            bindPlayer(player)
            player.output = videoSurface
            player.setSyncController(syncCtrl || null)
            player.play()
            return
        }
        const p = playerComponent.createObject(videoItem, {
            useSSL: dataService.useSSL, ip: dataService.ip, port: dataService.port,
            username: dataService.username, password: dataService.password, channelID: channelID, rtspURL: rtspURL,
            streamMode: isGuard && !isGuardTakeOver ? ZoltPlayer.Playback : ZoltPlayer.Live,
            audioEnabled: rememberedAudioState()
        })
        if (!p)
            return
        bindPlayer(p)
        p.output = videoSurface
        assignMtsUser(p)
        // The grid's sync group: the player joins it while sync is on.
        if (syncCtrl)
            p.setSyncController(syncCtrl)
        player = p
        player.create()
        // A standby server that has not taken over has only today's recordings.
        if (isGuard && !isGuardTakeOver) {
            const midnight = new Date()
            midnight.setHours(0, 0, 0, 0)
            player.seek(midnight.getTime())
        }
        player.audioEnabled = rememberedAudioState()
    }
    // The sound state this login profile last chose for the channel.
    function rememberedAudioState() {
        return typeof setting.resolveAudioEnabledForChannel === "function"
               && setting.resolveAudioEnabledForChannel(dataService.loginProfileGUID || "", channelID) === true
    }
    function releasePlayer() {
        playerResetGeneration += 1
        faceTaskDewarp.release()
        if (!isROI_Child && player) {
            const p = player
            player = null
            if (p.useSolen > 0)
                setting.solenUser = Math.max(0, setting.solenUser - 1)
            // Out of the sync group at once: it outlives the tile a while.
            p.syncController = null
            p.release()
            p.output = null
            p.detachAndDeleteLater(3000)
        } else {
            player = null
        }
        releaseFisheyeDewarper()
    }
    // A removed channel has only its recordings: its tile plays them from
    // the start of 2020 and, when nothing has come within six seconds, says
    // there are none.
    Connections {
        target: videoItem
        function onPlayerChanged() { videoItem.checkRemovedChannelProcess() }
        function onIsRemovedChanged() { videoItem.checkRemovedChannelProcess() }
        function onIsFailoverRemovedChChanged() { videoItem.checkRemovedChannelProcess() }
    }
    function checkRemovedChannelProcess() {
        // A tile already in playback keeps its position.
        if (!player || (!isRemoved && !isFailoverRemovedCh) || isPlayback)
            return
        // With several local servers the channel's server may still be
        // coming up; the switch waits for it.
        if (isLocalMultiServer) {
            const reason = recheckAutonomyHasReady ? "recheck pending"
                         : !autonomyData ? "no autonomy"
                         : autonomyData.hasReady !== true ? "autonomy not ready" : ""
            if (reason !== "") {
                console.log("skip removed channel switch to playback.", reason)
                return
            }
        }
        Qt.callLater(function() {
            if (!player || (!isRemoved && !isFailoverRemovedCh) || isPlayback)
                return
            player.streamMode = ZoltPlayer.Playback
            console.log("removed chaneel seek to 2020-1-1")
            player.seek(new Date(2020, 0, 1, 0, 0, 0).getTime())
            removedNoRecordingTimer.restart()
        })
    }
    Timer {
        id: removedNoRecordingTimer
        interval: 6000
        onTriggered: {
            if (videoItem.player && videoItem.player.connectState === ZoltPlayer.Connecting) {
                videoItem.player.pause()
                videoItem.noRecording = true
            }
        }
    }
    // The engine player is recreated; the dewarped children on it let go of
    // it first and take it again afterwards with their aims.
    function resetPlayer() {
        faceTaskDewarp.release()
        const method = fisheyeDewarpMethod
        const audio = !!player && player.audioEnabled
        const needsDewarper = !!dewarper
        const generation = ++playerResetGeneration
        console.log("reset player", channelID, fisheyeDewarpMethod, isSupportedFisheye)
        releaseFisheyeChildPlayer()
        releaseFisheyeDewarper()
        Qt.callLater(function() {
            if (generation !== playerResetGeneration || !player)
                return
            player.release()
            Qt.callLater(function() {
                if (generation !== playerResetGeneration || !player)
                    return
                player.create()
                if (needsDewarper)
                    createFisheyeDewarper()
                if (method !== 0)
                    player.dewarpMethod = method
                setFisheyeChildPlayer(player)
                player.audioEnabled = audio
                faceTaskDewarp.refresh(false)
            })
        })
    }
    // The player asks to be opened anew (a reconnect, a regained right, a
    // seek after a failed connection): the tile recreates its stream with
    // its dewarping and sound. A region child shares its parent's player and
    // leaves that to the parent.
    Connections {
        target: videoItem.isROI_Child ? null : videoItem.player
        ignoreUnknownSignals: true
        function onReset() { videoItem.resetPlayer() }
        function onNeedSyncSeek(t) { videoItem.syncAction("seek", t) }
    }
    // Dewarper aims kept while the parent's player is recreated.
    property var fisheyePTZTempAry: []
    // The parent whose player hand-over this child follows (set by the grid).
    property var fisheyePlayerParent: null
    function onReleaseFisheyeChildPlayer() {
        if (!dewarper)
            return
        const count = iFishEyeViewType === ZoltArdunFisheyeInfo.QuadVCAM ? 4 : 1
        const saved = []
        for (let i = 0; i < count; ++i)
            saved.push(dewarper.getFishEyePTZ(i))
        fisheyePTZTempAry = saved
        dewarper.input = null
    }
    function onSetFisheyeChildPlayer(parentPlayer) {
        player = parentPlayer
        if (!dewarper)
            createFisheyeDewarper()
        if (!dewarper || !player)
            return
        dewarper.input = player
        dewarper.fishEyeBrandType = Qt.binding(function() { return videoItem.fisheyeDewarpMethod })
        dewarper.fisheyeViewType = iFishEyeViewType
        dewarper.fisheyeMountType = iMountType
        dewarper.dewarped = true
        const saved = fisheyePTZTempAry
        fisheyePTZTempAry = []
        for (let i = 0; i < saved.length; ++i)
            dewarper.setFishEyePTZ(i, saved[i])
    }
    function setAudioEnabled(on) {
        if (player)
            player.audioEnabled = on
    }

    // ---- stream choice ----
    function wantsLargestStream() {
        return setting.preferVideoSizePolicy === 1 || videoSurface.cropEnabled || childItemCount > 0
               || isFisheyeDewarped || useVendorDewarp || faceTaskDewarp.active
    }
    function getAutoSelectStreamId() {
        if (!channelData)
            return -1
        const r = shownSurfaceSize()
        const diagonal = Math.sqrt(r.width * r.width + r.height * r.height)
        return channelData.getAutoSelectStreamId(Math.floor(diagonal), setting.preferVideoCodec || "")
    }
    function autoSelectStream() {
        if (isROI_Child || !channelData)
            return
        let id = -1
        if (wantsLargestStream())
            id = channelData.getLargestStreamId()
        else if (setting.preferVideoSizePolicy === 2)
            id = channelData.getSmallestStreamId()
        else
            id = getAutoSelectStreamId()
        if (id < 0)
            return
        if (id !== streamId) {
            console.log("ch:", channelID, "auto select stream", id)
            streamId = id
        } else if (player && player.useFallbackStream) {
            console.log("apply selected stream")
            resetPlayer()
        }
    }
    function manualSelectStream(id) {
        if (isROI_Child)
            return
        autoSelectStreamEnabled = false
        if (id === streamId && player && player.useFallbackStream)
            resetPlayer()
        streamId = id
        if (!isParentLockDrag && !isFreezed)
            layoutCellChanged()
    }
    function selectLargestStreamForROI() {
        if (!channelData)
            return
        const largest = channelData.getLargestStreamId()
        if (wantsLargestStream() && largest >= 0 && largest !== streamId) {
            manualStreamId = streamId
            console.log("select largest stream")
            streamId = largest
        } else if (!wantsLargestStream() && manualStreamId >= 0) {
            console.log("recover manual stream")
            streamId = manualStreamId
            manualStreamId = -1
        }
    }
    Timer {
        id: streamTimer
        interval: 300
        onTriggered: {
            if (videoItem.isROI_Child)
                return
            videoItem.updateProperDownScale()
            if (videoItem.autoSelectStreamEnabled)
                videoItem.autoSelectStream()
        }
    }
    onYScaleChanged: if (autoSelectStreamEnabled && !isROI_Child && streamInfos && streamInfos.length > 0)
                         streamTimer.restart()
    onStreamInfosChanged: if (autoSelectStreamEnabled) streamTimer.restart()

    // Decoding below the picture's size when the tile is much smaller.
    function properDownScale(pictureHeight, surfaceHeight) {
        if (surfaceHeight <= 0)
            return 1
        const ratio = pictureHeight / surfaceHeight
        return ratio > 12 ? 8 : ratio > 6 ? 4 : ratio > 3 ? 2 : 1
    }
    function updateProperDownScale() {
        if (gridView && gridView.isResizeItem)
            return
        if (!player) {
            proper_downScale = 1
            return
        }
        proper_downScale = properDownScale(player.resolution.height, shownSurfaceSize().height)
    }
    // The surface's size on screen once the tile has settled: in the grid
    // the size its cells are fitted to (the group's target scale), not one
    // that a create or fitting animation passes through, which would keep a
    // stream or downscale chosen mid-animation until the tile is resized.
    function shownSurfaceSize() {
        const group = parent
        if (group && group.objectName === "gridAndVideoItemsGroup" && width > 0 && height > 0) {
            const scale = group.targetScale > 0 ? group.targetScale : 1
            return Qt.size(scaledWidth / width * videoSurface.width * scale,
                           scaledHeight / height * videoSurface.height * scale)
        }
        const r = videoSurface.mapToItem(null, 0, 0, videoSurface.width, videoSurface.height)
        return Qt.size(r.width, r.height)
    }
    Connections {
        target: videoItem.player
        ignoreUnknownSignals: true
        function onResolutionChanged() { videoItem.updateProperDownScale() }
    }

    // The crop of a zoom factor: zooming out keeps the crop's place and grows
    // it towards the top left, zooming in centres it on the zoom centre.
    function zoomCrop(zoom, last, current, centre) {
        if (zoom <= 0)
            return Qt.rect(0, 0, 1, 1)
        const w = 1 - Math.min(95, zoom) / 100
        const clamp = function(v) { return Math.max(0, Math.min(1 - w, v)) }
        if (last > zoom)
            return Qt.rect(clamp(current.x - (last - zoom) / 200), clamp(current.y - (last - zoom) / 200), w, w)
        return Qt.rect(clamp(centre.x - w / 2), clamp(centre.y - w / 2), w, w)
    }
    onZoomFactorChanged: {
        videoSurface.cropRect = zoomCrop(zoomFactor, lastZoomFactor, videoSurface.cropRect, zoomCenterPoint)
        lastZoomFactor = zoomFactor
        if (!isFreezed)
            layoutCellChanged()
    }
    // Dragging a cropped picture pans the crop: its centre moves by the
    // pointer's travel in picture fractions, the crop staying inside.
    function panCrop(dx, dy) {
        const r = videoSurface.cropRect
        const inside = function(v, size) { return Math.max(size / 2, Math.min(1 - size / 2, v)) }
        zoomCenterPoint = Qt.point(inside(zoomCenterPoint.x + dx, r.width), inside(zoomCenterPoint.y + dy, r.height))
        videoSurface.cropRect = Qt.rect(Math.max(0, Math.min(1 - r.width, zoomCenterPoint.x - r.width / 2)),
                                        Math.max(0, Math.min(1 - r.height, zoomCenterPoint.y - r.height / 2)),
                                        r.width, r.height)
        if (!isFreezed)
            layoutCellChanged()
    }
    function adjustZoomCenter(px, py) {
        zoomCenterPoint = Qt.point((3 * zoomCenterPoint.x + px) / 4, (3 * zoomCenterPoint.y + py) / 4)
    }
    function toggleAudio() {
        if (!player)
            return
        player.audioEnabled = !player.audioEnabled
        if (typeof setting.persistAudioStateForChannel === "function")
            setting.persistAudioStateForChannel(dataService.loginProfileGUID, channelID, player.audioEnabled)
    }
    function setROIChildRect(areaZoom) {
        videoSurface.cropRect = areaZoom
        videoSurface.cropEnabled = true
    }
    function useFirstAiService() {
        if (activeAiServiceSubject === "off" || !channelData)
            return
        const service = channelData.getFirstEnableAiService()
        if (service)
            activeAiServiceSubject = service.subject
    }
    function setAiServiceSubject(subject, modified) {
        console.log("Select AI service subject:", subject, channelID, activeAiServiceSubject, isSupportedFisheye,
                    fisheyeDewarpMethod)
        const service = aiServiceOf(subject)
        // A face task this tile's fisheye dewarping cannot serve is refused.
        const reason = subject !== "off" && service && typeof faceTaskDewarp.getDisableReason === "function"
                       ? faceTaskDewarp.getDisableReason(service) : ""
        if (reason) {
            console.log("Reject AI service subject:", subject, reason)
            return
        }
        activeAiServiceSubject = subject
        if (service && service.type === "FaceRecognition")
            showFaceList = true
        if (modified !== false && !isParentLockDrag && !isFreezed)
            layoutCellChanged()
    }

    // ---- AI service: the active subject is subscribed live on its server
    // while its service is enabled; its detections feed the overlay ----
    property var activeAiService: null
    property string loadedAiSubject: ""
    property var loadedAiAutonomy: null
    onActiveAiServiceSubjectChanged: loadAiService()
    onAutonomyDataChanged: loadAiService()
    onChannelDataChanged: loadAiService()
    function aiServiceOf(subject) {
        return channelData && subject !== "" && subject !== "off" && typeof channelData.getAiService === "function"
               ? channelData.getAiService(subject) : null
    }
    function unloadAiService() {
        if (loadedAiSubject !== "" && loadedAiAutonomy)
            loadedAiAutonomy.unsubscribe(loadedAiSubject, true)
        loadedAiSubject = ""
        loadedAiAutonomy = null
        activeAiService = null
    }
    function loadAiService() {
        const service = aiServiceOf(activeAiServiceSubject)
        const wanted = service && service.enabled === true && autonomyData ? activeAiServiceSubject : ""
        if (wanted === loadedAiSubject && autonomyData === loadedAiAutonomy) {
            activeAiService = wanted !== "" ? service : null
            return
        }
        unloadAiService()
        if (wanted === "")
            return
        autonomyData.subscribe(wanted, true)
        loadedAiSubject = wanted
        loadedAiAutonomy = autonomyData
        activeAiService = service
    }
    Connections {
        target: videoItem.channelData
        ignoreUnknownSignals: true
        function onAiServicesChanged(subject, isUpdated) {
            if (subject === videoItem.activeAiServiceSubject) {
                const service = videoItem.aiServiceOf(subject)
                if (!service || service.enabled !== true) {
                    // The service went or switched itself off.
                    videoItem.unloadAiService()
                    videoItem.activeAiServiceSubject = ""
                } else {
                    videoItem.loadAiService()
                }
            } else if (videoItem.activeAiServiceSubject === "") {
                videoItem.useFirstAiService()
            }
        }
    }
    Component.onDestruction: unloadAiService()

    // Detection frames, fed only in live with the video right.
    readonly property bool feedsDetections: !isPlayback && videoRight && activeAiService !== null
    function showDetection(time, box, durationMs, color, objectId, label, progress, alerted) {
        if (feedsDetections)
            detectOverlay.setDetectRect(time, box, durationMs, color, objectId || "", label || "",
                                        progress === undefined ? -1 : progress, alerted === true)
    }
    // A stay time as minutes and seconds with one decimal.
    function stayTimeText(ms) {
        const minutes = Math.floor(ms / 60000)
        const seconds = (ms - minutes * 60000) / 1000
        return (minutes < 10 ? "0" : "") + minutes + ":" + (seconds < 10 ? "0" : "") + seconds.toFixed(1)
    }
    Connections {
        target: videoItem.activeAiService
        ignoreUnknownSignals: true
        function onDetectOccurred(box, time) { videoItem.showDetection(time, box, 3000, "#ff0000") }
        function onDetectStart(objID, box, time) { videoItem.showDetection(time, box, 3000, "#ff0000", String(objID)) }
        function onDetectEnd(objID, time) {
            if (videoItem.feedsDetections)
                detectOverlay.setDetectEnd(String(objID), time)
        }
        function onFaceDetect(objID, isRegistered, profileID, profileName, box, time) {
            const color = profileID === "" ? "#ff0000" : isRegistered ? "#00B964" : "#FFA500"
            videoItem.showDetection(time, box, 100, color, objID, profileName)
        }
        function onHumanDetect(box, timestamp) { videoItem.showDetection(timestamp, box, 100, "#ff0000") }
        function onAreaStayDetect(objID, box, isAlerted, progress, accumulatedTimeMs, time) {
            videoItem.showDetection(time, box, 200, isAlerted ? "#FF0000" : "#00FF00", objID,
                                    videoItem.stayTimeText(accumulatedTimeMs), progress, isAlerted)
        }
    }
    property bool syncWaitRunning: false
    Timer {
        id: syncWaitTimer
        onTriggered: {
            videoItem.syncWaitRunning = false
            if (videoItem.player)
                videoItem.player.play()
        }
    }
    function cleanup(unloadCh) {
        resetStramInfos()
        removedNoRecordingTimer.stop()
        unloadAiService()
        activeAiServiceSubject = ""
        faceTaskDewarp.release()
        releasePlayer()
        destroyCanvasItems()
        subChildActived = []
        videoSurface.cropEnabled = false
        videoSurface.cropRect = Qt.rect(0, 0, 1, 1)
        childItemCount = 0
        isEnableROI = Qt.binding(function() { return childItemCount > 0 && !isParentLockDrag })
        isROI_Child = false
        isEmapEventChannel = false
        isHideOriginalFisheye = false
        resetFisheyeMenuState()
        parentCellGUID = ""
        videoActived = false
        resizeEnabled = true
        isParentLockDrag = false
        forceHideToolbar = false
        isExclusive = false
        keepAspectRatio = false
        showMetaDataOSD = true
        showFaceList = false
        isEnableClickGo = false
        isShowPTZControl = false
        clearMotionRegion()
        streamId = 0
        manualStreamId = -1
        autoSelectStreamEnabled = true
        guid = ""
        if (unloadCh)
            channelID = ""
        vdData = null
        seekQueryCmdID = ""
        recheckRecordingCmdID = ""
        noRecording = false
        signalConnected = false
        xScale = 1
        yScale = 1
    }

    Component {
        id: playerComponent
        ZoltPlayer {}
    }
    // The channel's record may arrive, change or go after the tile was made.
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCameraAdded(id) {
            if (id !== videoItem.channelID)
                return
            videoItem.bindingToChannel()
            if (videoItem.player && typeof videoItem.player.onSidValidityChanged === "function")
                videoItem.player.onSidValidityChanged(0)
        }
        function onCameraUpdated(id) { if (id === videoItem.channelID) videoItem.bindingToChannel() }
        function onCameraRemovedChanged() { videoItem.bindingToChannel() }
        function onTakeoverNotify() { videoItem.bindingToChannel() }
    }
    Connections {
        target: videoItem.channelData
        ignoreUnknownSignals: true
        function onRemoved() { videoItem.bindingToChannel() }
        function onUpdated() { videoItem.bindingToChannel() }
    }
    // A removed channel kept for its recordings comes and goes; the rights to
    // removed channels and to servers change the channel's right record.
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onRemoveChannelAdded(id) { if (id === videoItem.channelID) videoItem.bindingToChannel() }
        function onRemoveChannelDeleted(id) { if (id === videoItem.channelID) videoItem.bindingToChannel() }
    }
    Connections {
        target: dataService.accessright
        ignoreUnknownSignals: true
        function onRemovedChannelRightChanged() { videoItem.rereadRights() }
        function onAutonomyRightChanged() { videoItem.rereadRights() }
    }
    function rereadRights() {
        const rights = dataService.accessright
        chAccessRight = rights && typeof rights.getArdunChannelRight === "function"
                        ? rights.getArdunChannelRight(channelID) : null
    }

    // ---- picture ----
    ZoltVideoSurface {
        id: videoSurface
        objectName: "videoSurface"
        x: videoItem.resizeMargins * videoItem.ratio
        y: videoItem.resizeMargins + (setting.alwaysShowToolbar === true ? videoItem.barHeight : 0)
        width: videoItem.width - 2 * videoItem.resizeMargins * videoItem.ratio
        height: videoItem.height - y - videoItem.resizeMargins - (faceListBar.visible ? faceListBar.height : 0)
        visible: videoItem.visible && hasVideo
        channelID: videoItem.channelID
        ratio: videoItem.ratio
        fillMode: videoItem.keepAspectRatio ? ZoltVideoSurface.KeepAspectRatio : ZoltVideoSurface.Stretch
        downScale: videoItem.player && !cropEnabled && videoItem.childItemCount === 0 ? videoItem.proper_downScale : 1
        onHasVideoChanged: if (hasVideo) { videoItem.clickSwitchLivePlayback = false; videoItem.noRecording = false }
        // The picture needs the channel's largest stream (stream choice).
        readonly property bool useLargestStream: videoItem.wantsLargestStream()
    }
    // The hardware decoder failed on this picture: decode in software.
    Connections {
        target: videoSurface
        function onHwErrorOccured() {
            if (videoItem.player)
                videoItem.player.enableHwAccel = false
        }
    }

    // ---- face-task dewarp: a face task that analyses a dewarped view of
    // this fisheye shows that view over the picture and locks the tile's
    // fisheye controls ----
    FaceTaskFisheyeDewarp {
        id: faceTaskDewarp
        objectName: "video_faceTaskDewarp"
        videoItem: videoItem
        sourceSurface: videoSurface
        aiService: videoItem.activeAiService
        onActiveChanged: streamTimer.restart()
        onControlLockActivated: {
            videoItem.isShowPTZControl = false
            videoItem.closeFisheyeDewarpControlMenu()
        }
        // The tile drops a task it cannot show.
        onRejectAiServiceRequested: videoItem.setAiServiceSubject("off", false)
    }
    Binding { target: videoSurface; property: "contentVisible"; value: !faceTaskDewarp.active }
    onChildItemCountChanged: faceTaskDewarp.refresh(false)
    onIsROI_ChildChanged: faceTaskDewarp.refresh(false)
    onIsPlaybackChanged: faceTaskDewarp.refresh(false)
    onPlayerChanged: faceTaskDewarp.refresh(false)

    DetectOverlay {
        id: detectOverlay
        objectName: "video_detectOverlay"
        anchors.fill: videoSurface
        videoInput: videoSurface
        visible: videoSurface.visible && !videoSurface.cropEnabled
                 && (videoItem.feedsDetections || (faceBlur.enabled && videoItem.videoRight))
        z: 1
        onNeedPauseToSync: function(waitTimeMs) {
            if (!videoItem.player || videoItem.paused || videoItem.syncWaitRunning)
                return
            console.log(videoItem.channelID + " wait " + waitTimeMs + " ms to sync")
            videoItem.syncWaitRunning = true
            videoItem.player.pause()
            syncWaitTimer.interval = Math.max(1, waitTimeMs)
            syncWaitTimer.restart()
        }
    }

    // The picture's size on screen. Once it has held for a second, the
    // surface's output size follows it (only on the main grid, whose group
    // scales its tiles by its target scale).
    readonly property size surfaceSize: Qt.size(scaledWidth * yScale, scaledHeight * yScale)
    Connections {
        target: videoItem
        function onSurfaceSizeChanged() { videoItem.followSurfaceSize() }
        function onParentChanged() { videoItem.followSurfaceSize() }
    }
    function followSurfaceSize() {
        if (parent && parent.objectName === "gridAndVideoItemsGroup")
            outputSizeTimer.restart()
    }
    Timer {
        id: outputSizeTimer
        interval: 1000
        onTriggered: {
            const group = videoItem.parent
            if (!group || videoItem.width <= 0 || videoItem.height <= 0)
                return
            const scale = group.targetScale > 0 ? group.targetScale : 1
            videoSurface.outputSize = Qt.size(videoItem.scaledWidth / videoItem.width * videoSurface.width * scale,
                                              videoItem.scaledHeight / videoItem.height * videoSurface.height * scale)
            // The picture is handed at the settled size from the next one on.
            if (!videoItem.isROI_Child)
                videoItem.updateProperDownScale()
        }
    }

    // The face list of a face-recognition service: a bar along the bottom of
    // the tile, below the picture, while the tile is tall enough to hold it.
    Rectangle {
        id: faceListBar
        objectName: "video_faceListBar"
        x: videoSurface.x
        width: videoSurface.width
        height: 110 / (videoItem.yScale === 0 ? 1 : videoItem.yScale)
        y: videoItem.height - videoItem.resizeMargins - height
        visible: videoItem.showFaceList && videoItem.showsFaceRecognition && videoItem.height * videoItem.yScale > 200
        color: "#CC1F2329"
        LiveFaceBar {
            anchors.fill: parent
            aiService: faceListBar.visible ? videoItem.activeAiService : null
            cellScale: videoItem.yScale
            aspectRatio: videoItem.ratio
        }
    }

    // Live face blur: while on, the faces it finds lie under the overlay's
    // mosaic; off, the mosaic goes.
    LiveFaceBlurController {
        id: faceBlur
        objectName: "video_faceBlur"
        videoInput: videoSurface
        enabled: setting.enableLiveFaceBlur === true && videoItem.player !== null
                 && videoItem.player.playState !== ZoltPlayer.Stop
        scoreThreshold: setting.liveFaceBlurThreshold
        onFacesDetected: function(faceRects) {
            if (enabled)
                detectOverlay.setMosaicRects(faceRects)
        }
        onEnabledChanged: {
            detectOverlay.mosaicMode = enabled
            if (!enabled)
                detectOverlay.setMosaicRects([])
        }
        onHighLatencyModeChanged: videoItem.liveFaceBlurHighLatency = highLatencyMode
        Component.onCompleted: {
            detectOverlay.mosaicMode = enabled
            videoItem.liveFaceBlurHighLatency = highLatencyMode
        }
        Component.onDestruction: videoItem.liveFaceBlurHighLatency = false
    }

    // ---- audio intelligence: subtitles, keyword and sound-event alerts of
    // this channel over the picture (the speech and alert services are the
    // context objects when the build has them) ----
    readonly property var audioSttService: typeof audioStt !== "undefined" ? audioStt : null
    readonly property var audioAlertService: typeof audioAlert !== "undefined" ? audioAlert : null
    readonly property bool showsSubtitles: setting.enableAudioIntel === true && setting.enableAudioStt === true
        && subtitlesEnabled && player !== null && !!audioSttService && audioSttService.ready === true
        && audioSttService.activeChannelId === channelID && channelID !== ""
    readonly property string subtitleText: !audioSttService ? ""
        : audioSttService.partialTranscript !== "" ? audioSttService.partialTranscript : audioSttService.finalTranscript
    readonly property bool showsKeywordAlert: setting.enableAudioIntel === true && setting.enableAudioStt === true
        && !!audioAlertService && audioAlertService.keywordAlertActive === true
        && audioAlertService.keywordAlertChannelId === channelID && channelID !== ""
    readonly property bool showsSoundEvent: setting.enableAudioIntel === true && setting.enableAudioSed === true
        && subtitlesEnabled && !!audioAlertService && audioAlertService.soundEventActive === true
        && audioAlertService.soundEventChannelId === channelID && channelID !== ""
    // Voice activity comes from the wrapper document; a build without the
    // audio-intelligence type fails to load it and the tile shows no badge.
    Loader {
        id: audioIntelLoader
        objectName: "video_audioIntelLoader"
        source: "qrc:/LiveAudioIntelWrapper.qml"
        onLoaded: {
            item.zplayer = Qt.binding(function() { return videoItem.player })
            item.videoActived = Qt.binding(function() { return videoItem.videoActived })
            item.subtitlesEnabled = Qt.binding(function() { return videoItem.subtitlesEnabled })
        }
    }
    readonly property bool showsVoiceBadge: setting.enableAudioIntel === true && setting.enableSoundDetection === true
        && !!audioIntelLoader.item && audioIntelLoader.item.voiceActive === true
    function voiceBadgeHeight(pictureHeight) { return Math.max(46, Math.min(84, 0.23 * pictureHeight)) }
    Item {
        id: audioLayer
        objectName: "video_audioLayer"
        x: videoSurface.x + videoSurface.dstRect.x
        y: videoSurface.y + videoSurface.dstRect.y
        width: videoSurface.dstRect.width > 0 ? videoSurface.dstRect.width : videoSurface.width
        height: videoSurface.dstRect.height > 0 ? videoSurface.dstRect.height : videoSurface.height
        z: 2
        // Someone is talking: a cyan frame round the picture and a waveform
        // badge at its bottom left, its three pictures swinging 1, 2, 1, 0.
        Rectangle {
            objectName: "video_voiceFrame"
            anchors.fill: parent
            visible: videoItem.showsVoiceBadge
            color: "transparent"
            border.color: "#00e5ff"
            border.width: Math.max(2, 4 / (videoItem.yScale === 0 ? 1 : videoItem.yScale))
        }
        Image {
            id: voiceBadge
            objectName: "video_voiceBadge"
            visible: videoItem.showsVoiceBadge
            readonly property var frames: [1, 2, 1, 0]
            property int step: 0
            readonly property int frame: frames[step]
            readonly property string tooltip: qsTr("Turn on audio to listen")
            height: videoItem.voiceBadgeHeight(audioLayer.height)
            width: height * 44 / 24 * videoItem.ratio
            x: 0.4 * height * videoItem.ratio
            y: audioLayer.height - height - 0.4 * height
            sourceSize: Qt.size(44 * 4, 24 * 4)
            source: "qrc:/images/ic_audio_voice_wave_" + frame + ".svg"
            onVisibleChanged: step = 0
            Timer {
                interval: 350
                repeat: true
                running: voiceBadge.visible
                onTriggered: voiceBadge.step = (voiceBadge.step + 1) % voiceBadge.frames.length
            }
            MouseArea {
                id: voiceBadgeArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }
            ToolTip.visible: voiceBadgeArea.containsMouse
            ToolTip.text: tooltip
        }
        // Three lines at most: a longer transcript keeps its end.
        Rectangle {
            objectName: "video_subtitles"
            visible: videoItem.showsSubtitles && videoItem.subtitleText !== ""
            readonly property string text: subtitleLine.text
            color: "#c0000000"
            radius: 6
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.8 - height / 2
            width: Math.min(parent.width * 0.9, subtitleLine.implicitWidth + 16)
            height: Math.min(subtitleLine.implicitHeight, subtitleLine.lineHeightPx * 3) + 8
            clip: true
            Text {
                id: subtitleLine
                readonly property real lineHeightPx: fontMetrics.height
                FontMetrics { id: fontMetrics; font: subtitleLine.font }
                anchors { bottom: parent.bottom; bottomMargin: 4; horizontalCenter: parent.horizontalCenter }
                width: Math.min(audioLayer.width * 0.9 - 16, implicitWidth)
                text: videoItem.subtitleText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.bold: true
                font.pixelSize: 30 + setting.fontOffset
            }
        }
        Rectangle {
            id: soundEventBox
            objectName: "video_soundEventAlert"
            visible: videoItem.showsSoundEvent
            readonly property string text: soundEventLine.text
            color: "#cc000000"
            border { color: "#ff9500"; width: 2 }
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.66 - height / 2
            width: Math.min(parent.width * 0.9, soundEventLine.implicitWidth + 16)
            height: soundEventLine.implicitHeight + 8
            Text {
                id: soundEventLine
                anchors.centerIn: parent
                width: Math.min(audioLayer.width * 0.9 - 16, implicitWidth)
                text: videoItem.showsSoundEvent ? videoItem.audioAlertService.soundEventText : ""
                color: "#ffcc00"
                elide: Text.ElideRight
                font.pixelSize: 26 + setting.fontOffset
            }
        }
        // Just above the sound-event row, never above the picture.
        Rectangle {
            objectName: "video_keywordAlert"
            visible: videoItem.showsKeywordAlert
            readonly property string text: keywordLine.text
            color: "#cc000000"
            border { color: "#ff3b30"; width: 2 }
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(0, soundEventBox.y - 8 - height)
            width: Math.min(parent.width * 0.9, keywordLine.implicitWidth + 16)
            height: keywordLine.implicitHeight + 8
            Text {
                id: keywordLine
                anchors.centerIn: parent
                width: Math.min(audioLayer.width * 0.9 - 16, implicitWidth)
                text: videoItem.showsKeywordAlert ? videoItem.audioAlertService.keywordAlertText : ""
                color: "#ff3b30"
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 26 + setting.fontOffset
            }
        }
    }

    // ---- motion search: the searched cells of a 10 x 10 grid, or a frame
    // round the picture for a tampering search; red while motion is found ----
    property var motionCells: []
    property bool motionTampering: false
    property string motionResultChannelID: ""
    property bool hasMotionEvent: false
    function setMotionRegion(task, r) {
        const region = task ? (Array.isArray(task.grid) ? task.grid : task.region && Array.isArray(task.region.grid)
                                                                      ? task.region.grid : []) : []
        const cells = []
        for (let i = 0; i < region.length; ++i) {
            const c = region[i]
            if (Array.isArray(c) && c.length >= 2 && c[0] >= 0 && c[0] < 10 && c[1] >= 0 && c[1] < 10)
                cells.push(10 * c[1] + c[0])
        }
        motionCells = cells
        motionTampering = !!task && !!task.tampering_detection && task.tampering_detection.enabled === true
        motionResultChannelID = r ? (r.channelID || r.channel_id || "") : ""
    }
    function setHasMotionEvent(value) { hasMotionEvent = value === true }
    function clearMotionRegion() {
        motionCells = []
        motionTampering = false
        motionResultChannelID = ""
        hasMotionEvent = false
    }
    Item {
        id: motionOverlay
        objectName: "motionSearchOverlay"
        anchors.fill: videoSurface
        visible: videoItem.motionResultChannelID !== ""
        z: 1
        readonly property color lineColor: videoItem.hasMotionEvent ? "red" : "royalblue"
        readonly property real lineWidth: Math.max(1, 2 / Math.max(0.01, videoItem.yScale))
        Rectangle {
            objectName: "motionTamperingFrame"
            anchors.fill: parent
            visible: videoItem.motionTampering
            color: "transparent"
            border.color: motionOverlay.lineColor
            border.width: motionOverlay.lineWidth
        }
        Repeater {
            model: videoItem.motionTampering ? [] : videoItem.motionCells
            Rectangle {
                required property int modelData
                objectName: "motionCell_" + modelData
                x: (modelData % 10) * motionOverlay.width / 10
                y: Math.floor(modelData / 10) * motionOverlay.height / 10
                width: motionOverlay.width / 10
                height: motionOverlay.height / 10
                color: "transparent"
                border.color: motionOverlay.lineColor
                border.width: motionOverlay.lineWidth
            }
        }
    }

    // ---- ROI child badge: the child's number in the top-left corner ----
    Item {
        id: roiBadge
        objectName: "roiChildBadge"
        x: videoSurface.x
        y: videoSurface.y
        width: 25 * videoItem.xScaleRatio
        height: 25 * videoItem.yScaleRatio
        clip: true
        z: 3
        visible: videoItem.isROI_Child && !videoItem.isSupportedFisheye && !videoItem.isEmapEventChannel
                 && (captionBar.visible || pictureArea.containsMouse || videoItem.roiParentSelected
                     || videoItem.roiParentActived)
        readonly property color badgeColor: pictureArea.containsMouse ? "#ff6400"
                                           : videoItem.roiParentSelected || videoItem.roiParentActived ? "#ff8888"
                                           : "#7dc8ff"
        // A quarter circle: a circle centred on the corner, clipped.
        Rectangle {
            x: -parent.width; y: -parent.height
            width: 2 * parent.width; height: 2 * parent.height
            radius: width / 2
            color: roiBadge.badgeColor
        }
        Text {
            objectName: "roiChildBadgeText"
            x: parent.width * 0.15; y: parent.height * 0.05
            text: videoItem.roiChildIdx
            color: "white"
            font.pixelSize: parent.height * 0.55
        }
    }

    // ---- HEVC decoder missing ----
    Rectangle {
        id: hevcOverlay
        objectName: "hevcOverlay"
        anchors.fill: videoSurface
        visible: videoItem.isShowHEVCMsg
        color: "#28292c"
        z: 2
        Column {
            anchors.centerIn: parent
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Video Extensions Required.")
                color: "#dddddd"
                font.pixelSize: 16 + setting.fontOffset
            }
            Text {
                objectName: "hevcCheckAgain"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "<a href=\"check\">" + qsTr("Check again") + "</a>"
                textFormat: Text.RichText
                linkColor: "#4da3ff"
                font.pixelSize: 14 + setting.fontOffset
                onLinkActivated: videoItem.checkHevcAgain()
            }
        }
    }
    // Still missing: the HEVC dialog; present again: the player reconnects
    // and the notice goes.
    function checkHevcAgain() {
        globalData.checkIsHEVCInstalled()
        if (globalData.isHEVCInstalled !== true) {
            showHEVCDialog()
            return false
        }
        if (player)
            player.reconnect()
        return true
    }

    // ---- 360 hints: how to look around, and a compass on the sphere ----
    property bool show360Hint: false
    onDewarpTypeChanged: {
        if (dewarpType >= 2 && videoSurface.framePresented) {
            show360Hint = dewarpType !== 2
            if (show360Hint)
                hint360Timer.restart()
        } else {
            show360Hint = false
        }
    }
    // A 360 view (a dewarp type chosen on a 360 picture) turns with drags
    // and zooms with the wheel; the spherical view's compass shows where it
    // looks and how wide.
    readonly property bool is360View: shows360Button && dewarpType >= 2
    property real view360Yaw: 0
    property real view360Zoom: 90
    Connections {
        target: videoSurface
        ignoreUnknownSignals: true
        function onYawChanged(yaw) { videoItem.view360Yaw = yaw }
        function onZoomChanged(zoom) { videoItem.view360Zoom = zoom }
    }
    Canvas {
        id: compass360
        objectName: "video_compass360"
        readonly property real sectorStart: (-0.5 - videoItem.view360Zoom / 90 * 0.25) * Math.PI
        readonly property real sectorEnd: (-0.5 + videoItem.view360Zoom / 90 * 0.25) * Math.PI
        visible: videoItem.is360View && videoItem.dewarpType === 3 && videoSurface.framePresented
        anchors { right: videoSurface.right; rightMargin: 12; verticalCenter: videoSurface.verticalCenter }
        width: 48
        height: 48
        z: 3
        rotation: videoItem.view360Yaw
        onSectorStartChanged: requestPaint()
        onVisibleChanged: if (visible) requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const c = width / 2, r = width / 2 - 2
            ctx.fillStyle = "#80000000"
            ctx.beginPath()
            ctx.arc(c, c, r, 0, 2 * Math.PI)
            ctx.fill()
            ctx.fillStyle = "#2196f3"
            ctx.beginPath()
            ctx.moveTo(c, c)
            ctx.arc(c, c, r, sectorStart, sectorEnd)
            ctx.closePath()
            ctx.fill()
            ctx.strokeStyle = "white"
            ctx.lineWidth = 1.5
            ctx.beginPath()
            ctx.arc(c, c, r, 0, 2 * Math.PI)
            ctx.stroke()
        }
    }
    Timer {
        id: hint360Timer
        interval: 2000
        onTriggered: videoItem.show360Hint = false
    }
    Rectangle {
        objectName: "hint360"
        anchors.centerIn: videoSurface
        visible: videoItem.show360Hint
        width: hint360Text.implicitWidth + 24
        height: hint360Text.implicitHeight + 12
        radius: 4
        color: "#b0000000"
        z: 3
        Text {
            id: hint360Text
            anchors.centerIn: parent
            text: "\u2725 " + qsTr("Click and drag the mouse to look around")
            color: "white"
            font.pixelSize: 14 + setting.fontOffset
        }
    }

    // ---- AI areas: the active service's lines and areas over the picture ----
    property int aiAreaRevision: 0
    Connections {
        target: videoItem.activeAiService
        ignoreUnknownSignals: true
        function onDetectAreasChanged() { videoItem.aiAreaRevision += 1 }
        function onShowLiveCounterNameChanged() { videoItem.aiAreaRevision += 1 }
    }
    Instantiator {
        model: videoItem.activeAiService ? videoItem.activeAiService.detectAreas : []
        delegate: Connections {
            required property var modelData
            target: modelData
            function onLineChanged() { videoItem.aiAreaRevision += 1 }
            function onLineTypeChanged() { videoItem.aiAreaRevision += 1 }
            function onColorChanged() { videoItem.aiAreaRevision += 1 }
            function onIsAlertedChanged() { videoItem.aiAreaRevision += 1 }
            function onNameChanged() { videoItem.aiAreaRevision += 1 }
            function onInboundChanged() { videoItem.aiAreaRevision += 1 }
            function onOutboundChanged() { videoItem.aiAreaRevision += 1 }
            function onNumChanged() { videoItem.aiAreaRevision += 1 }
            function onCounterLabelChanged() { videoItem.aiAreaRevision += 1 }
        }
        onObjectAdded: videoItem.aiAreaRevision += 1
        onObjectRemoved: videoItem.aiAreaRevision += 1
    }
    // Services that count: their lines and areas carry their counts. The
    // server names a density service's live frames "DensityCounting".
    function isCountingService(type) {
        return type === "CrossLineCounting" || type === "AreaDensity" || type === "DensityCounting"
    }
    function roundFraction(v) { return Math.round(v * 10000) / 10000 }
    // The labels of one area of a counting service, in picture fractions. A
    // line: "In" and "Out" on either side of its middle (In on the right when
    // walking from its first point to its last), then at the middle its name,
    // its counts and, with counter names on, its counter rows. An area: at
    // its centre its name, occupancy and "current / maximum".
    function aiAreaLabels(area, points, pictureHeight) {
        const service = activeAiService
        if (!service || !isCountingService(service.type))
            return []
        const labels = []
        const texts = area.name ? [area.name] : []
        let cx = 0, cy = 0
        if (area.lineType === 0) {
            const k = Math.floor((points.length - 1) / 2)
            const p = points[k], q = points[k + 1]
            cx = (p.x + q.x) / 2
            cy = (p.y + q.y) / 2
            const dx = q.x - p.x, dy = q.y - p.y
            const length = Math.sqrt(dx * dx + dy * dy)
            const d = Math.max(0.04, 12 / Math.max(1, pictureHeight))
            if (length > 0) {
                const nx = -dy / length * d, ny = dx / length * d
                labels.push({"text": qsTr("In"), "x": roundFraction(cx + nx), "y": roundFraction(cy + ny)})
                labels.push({"text": qsTr("Out"), "x": roundFraction(cx - nx), "y": roundFraction(cy - ny)})
            }
            texts.push(qsTr("%1 %2 / %3 %4").arg(qsTr("In")).arg(area.inbound).arg(qsTr("Out")).arg(area.outbound))
            if (service.showLiveCounterName === true && area.counterLabel)
                texts.push(area.counterLabel)
        } else {
            for (let j = 0; j < points.length; ++j) {
                cx += points[j].x / points.length
                cy += points[j].y / points.length
            }
            texts.push(qsTr("Area Density") + " " + area.num + "%")
            texts.push(area.inbound + " / " + area.outbound)
        }
        labels.push({"text": texts.join("\n"), "x": roundFraction(cx), "y": roundFraction(cy)})
        return labels
    }
    // The drawable areas (two points or more), coordinates rounded to four
    // decimals, with their labels on a picture `pictureHeight` high.
    function aiAreaList(pictureHeight) {
        const out = []
        const areas = activeAiService && activeAiService.detectAreas ? activeAiService.detectAreas : []
        for (let i = 0; i < areas.length; ++i) {
            const a = areas[i]
            const line = a.line
            if (!line || line.length < 2)
                continue
            const points = []
            for (let j = 0; j < line.length; ++j)
                points.push({"x": roundFraction(line[j].x), "y": roundFraction(line[j].y)})
            out.push({"id": a.id, "type": a.lineType, "color": String(a.color), "alerted": a.isAlerted === true,
                      "points": points, "labels": aiAreaLabels(a, points, pictureHeight)})
        }
        return out
    }
    Canvas {
        id: aiAreaCanvas
        objectName: "video_aiDetectCanvas_" + videoItem.channelID
        x: videoSurface.x + videoSurface.dstRect.x
        y: videoSurface.y + videoSurface.dstRect.y
        width: videoSurface.dstRect.width > 0 ? videoSurface.dstRect.width : videoSurface.width
        height: videoSurface.dstRect.height > 0 ? videoSurface.dstRect.height : videoSurface.height
        z: 1
        visible: !videoSurface.cropEnabled && !videoItem.isPlayback && videoSurface.framePresented
                 && videoItem.videoRight && videoItem.activeAiService !== null
        readonly property var areas: { videoItem.aiAreaRevision; return videoItem.aiAreaList(height) }
        readonly property int labelPixelSize: Math.max(10, Math.min(18, height / 24))
        readonly property string areasJson: JSON.stringify(areas)
        Accessible.role: Accessible.Graphic
        Accessible.description: areasJson
        onAreasChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onVisibleChanged: if (visible) requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = width, h = height
            ctx.lineWidth = Math.max(1, 2 / Math.max(0.01, videoItem.yScale))
            for (let i = 0; i < areas.length; ++i) {
                const a = areas[i]
                const c = a.alerted ? Qt.color("#FF0000") : Qt.color(a.color)
                const p = a.points
                ctx.strokeStyle = c
                ctx.fillStyle = Qt.rgba(c.r, c.g, c.b, a.alerted ? 0.2 : 0.1)
                ctx.beginPath()
                ctx.moveTo(p[0].x * w, p[0].y * h)
                for (let j = 1; j < p.length; ++j)
                    ctx.lineTo(p[j].x * w, p[j].y * h)
                if (a.type === 0) {
                    ctx.stroke()
                    continue
                }
                ctx.closePath()
                ctx.stroke()
                if (a.type === 2) {
                    // The side outside the line is shaded: a canvas-wide
                    // rectangle whose winding depends on the line's turn.
                    const dot = p.length >= 3 ? (p[2].x - p[1].x) * (p[1].x - p[0].x) * w * w
                                                + (p[2].y - p[1].y) * (p[1].y - p[0].y) * h * h : 0
                    if (dot < 0)
                        ctx.rect(w, 0, -w, h)
                    else
                        ctx.rect(0, 0, w, h)
                    ctx.fillRule = Qt.WindingFill
                }
                ctx.fill()
            }
            // Counting labels: outlined text in the area's colour, each row
            // centred on its point.
            ctx.font = "bold " + labelPixelSize + "px sans-serif"
            ctx.textAlign = "center"
            ctx.textBaseline = "middle"
            ctx.lineWidth = 3
            ctx.strokeStyle = "rgba(0, 0, 0, 0.75)"
            for (let i = 0; i < areas.length; ++i) {
                const a = areas[i]
                ctx.fillStyle = a.alerted ? "#FF0000" : a.color
                for (let j = 0; j < a.labels.length; ++j) {
                    const rows = a.labels[j].text.split("\n")
                    const top = a.labels[j].y * h - (rows.length - 1) * labelPixelSize * 0.6
                    for (let r = 0; r < rows.length; ++r) {
                        const x = a.labels[j].x * w, y = top + r * labelPixelSize * 1.2
                        ctx.strokeText(rows[r], x, y)
                        ctx.fillText(rows[r], x, y)
                    }
                }
            }
        }
    }

    // ---- status overlay ----
    function connectState() { return player ? player.connectState : ZoltPlayer.Connecting }
    // The states the overlay tells apart beyond the player's own.
    function serverUnavailable() { return !!autonomyData && autonomyData.available === false }
    // A Center session whose first picture of its servers has not arrived.
    function centerJustLoggedIn() { return dataService.isFederate === true && dataService.quickDataReady !== true }
    function localServerWaiting() {
        return isLocalMultiServer && existedInLocalMultiView && (!autonomyData || autonomyData.hasReady !== true)
    }
    function removedWithRecord() { return (isRemoved || isFailoverRemovedCh) && !isPlayback && !!channelData }
    // A playback open still waiting for its first picture has not found
    // "no recording" yet.
    function noRecordingInEffect() { return noRecording && !(player && player.isPlaybackPendingFirstFrame === true) }
    function cameraDown() { return cameraConnectionStatus === 1 || cameraConnectionStatus === 7 } // Error, Disconnected
    function statusVisible() {
        if (!channelData)
            return true
        if (videoSurface.videoSrc)
            return false
        return !hasFrame || !videoRight || ((isRemoved || isFailoverRemovedCh || standbyNotTakenOver) && !isPlayback)
               || (isPlayback && !playbackRight) || (!isPlayback && cameraDown())
               || (connectState() !== ZoltPlayer.Connected && !hasFrame) || noRecordingInEffect()
    }
    function statusText() {
        if (isEmapEventChannel && channelID === "")
            return qsTr("No event")
        if (dataService.guardStatus === 2 && !isPlayback) // GUARD_NORMAL
            return qsTr("Standby")
        if (dataService.guardStatus === 3) // GUARD_NO_SET
            return qsTr("Camera removed")
        if (!isPlayback && centerJustLoggedIn())
            return qsTr("Connecting")
        if (!isPlayback && serverUnavailable())
            return qsTr("Server is unavailable")
        if (localServerWaiting())
            return qsTr("Loading...") + "\n" + qsTr("Please try again later.")
        if (removedWithRecord())
            return qsTr("Camera removed") + " (" + qsTr("Playback Only") + ")"
        if (!channelData)
            return qsTr("Camera removed") + " (" + qsTr("No Recordings") + ")"
        if (isRemoved && !isPlayback)
            return qsTr("Camera removed")
        if (!videoRight || (isPlayback && !playbackRight))
            return qsTr("Access not allowed")
        const s = connectState()
        if (s === ZoltPlayer.Disconnected)
            return qsTr("Disconnected")
        if (s === ZoltPlayer.Error)
            return connectionTimedOut() ? qsTr("Connection timeout") : qsTr("Error")
        if (isPlayback && noRecordingInEffect())
            return qsTr("No Recordings")
        if (s === ZoltPlayer.OverMaxSession)
            return qsTr("Connection limit reached")
        return qsTr("Connecting")
    }
    function connectionTimedOut() {
        return !!player && player.errorReason === ZoltPlayer.ErrorReasonConnectionTimeout
    }
    function statusIcon() {
        if ((standbyNotTakenOver && !isPlayback) || (isEmapEventChannel && channelID === ""))
            return "ic_channel_no_recording"
        if (!isPlayback && centerJustLoggedIn())
            return "ic_channel_connecting"
        if (!isPlayback && dataService.isFederate === true && serverUnavailable())
            return "ic_channel_disconnected"
        if (removedWithRecord())
            return "ic_keldrum_channel_file"
        if (localServerWaiting())
            return "ic_channel_connecting"
        if (isRemoved && !isPlayback)
            return "ic_channel_camera_removed"
        if (!videoRight || (isPlayback && !playbackRight))
            return "ic_channel_nopermission"
        const s = connectState()
        if (s === ZoltPlayer.Disconnected || cameraConnectionStatus === 7)
            return "ic_channel_disconnected"
        if (s === ZoltPlayer.Error || cameraConnectionStatus === 1)
            return "ic_channel_error"
        if (isPlayback && noRecordingInEffect())
            return "ic_channel_no_recording"
        return "ic_channel_connecting"
    }
    // What the pointer over the overlay's icon (or the middle of its text)
    // explains; empty when nothing.
    function statusIconTooltip() {
        if (isPlayback && connectState() === ZoltPlayer.Error && connectionTimedOut())
            return qsTr("Please check your network connection status, or check the file format and storage status on the server side.")
        return statusTextTooltip()
    }
    function statusTextTooltip() {
        return isPlayback && noRecordingInEffect() ? qsTr("No recordings found. Modify the specified date or time.") : ""
    }
    // Playback bookkeeping: the switch time, the click flag, the user-action
    // log entry for the recordings opened, and the sound state remembered
    // once the stream shows it has sound.
    Connections {
        target: videoItem.isROI_Child ? null : videoItem.player
        ignoreUnknownSignals: true
        function onStreamModeChanged() {
            videoItem.noRecording = false
            if (videoItem.isPlayback) {
                videoItem.switchLivePlaybackTime = Date.now()
                videoItem.recordOpenPlayback()
            } else {
                videoItem.clickSwitchLivePlayback = false
                videoItem.vdData = null
            }
        }
        function onHasAudioChanged() {
            const p = videoItem.player
            if (p && p.hasAudio && typeof setting.persistAudioStateForChannel === "function")
                setting.persistAudioStateForChannel(dataService.loginProfileGUID || "", videoItem.channelID, p.audioEnabled)
        }
    }
    function recordOpenPlayback() {
        const log = dataService.userActionLog
        if (dataService.supportUserActionLog !== true || !log || !channelData)
            return
        const number = channelData.channelIndex + 1
        const name = isRemoved ? channelData.channelName + " " + number : number + "." + channelData.channelName
        // OpenPlayback, or CenterOpenPlayback on a Center server.
        log.addUserActionLog(dataService.isFederate === true ? 0x4003000A : 0x40030006,
                             [dataService.username, name], channelID)
    }
    // The player found no recording at `t` in its own timeline: the server's
    // timeline around it decides.
    property string recheckRecordingCmdID: ""
    property real recheckRecordingTime: 0
    Connections {
        target: videoItem.player
        ignoreUnknownSignals: true
        function onNeedRecheckRecordingFromServer(t) {
            videoItem.recheckRecordingTime = t
            videoItem.recheckRecordingCmdID = dataService.queryTimelineInfo(videoItem.channelID, t - 3000, t + 3000, false)
            console.log("EOS retry exhausted, query timeline cmdID", videoItem.recheckRecordingCmdID)
        }
        function onStreamModeChanged() { videoItem.recheckRecordingCmdID = "" }
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onRecvRecording(cmdID) {
            if (cmdID === "" || cmdID !== videoItem.recheckRecordingCmdID)
                return
            console.log("recv recording cmdID", cmdID)
            videoItem.recheckRecordingCmdID = ""
            const ch = videoItem.channelData
            videoItem.noRecording = !(ch && ch.isRecordingExist(Math.floor(videoItem.recheckRecordingTime / 1000)))
        }
    }
    Rectangle {
        id: statusOverlay
        objectName: "statusOverlay"
        anchors.fill: videoSurface
        visible: !videoItem.isShowHEVCMsg && videoItem.statusVisible()
        color: !videoItem.channelData ? "#28292C" : videoSurface.framePresented ? "#80000000" : "transparent"
        Column {
            id: statusColumn
            anchors.centerIn: parent
            property string iconName: videoItem.statusIcon()
            scale: Math.min(1, parent.height * 0.6 / Math.max(1, implicitHeight))
            spacing: 8
            Image {
                objectName: "statusIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48; height: 48
                sourceSize: Qt.size(96, 96)
                source: "qrc:/images/" + statusColumn.iconName + ".svg"
                HoverHandler { id: statusIconHover }
                ToolTip.visible: statusIconHover.hovered && ToolTip.text !== ""
                ToolTip.text: videoItem.statusIconTooltip()
            }
            Text {
                objectName: "statusText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: videoItem.statusText()
                horizontalAlignment: Text.AlignHCenter
                color: "#dddddd"
                font.bold: true
                font.pixelSize: 26 + setting.fontOffset
                // The middle half of the text explains "No Recordings".
                Item {
                    anchors.centerIn: parent
                    width: parent.width / 2; height: parent.height
                    HoverHandler { id: statusTextHover }
                    ToolTip.visible: statusTextHover.hovered && ToolTip.text !== ""
                    ToolTip.text: videoItem.statusTextTooltip()
                }
            }
        }
    }

    // The play or pause glyph over the picture when play or pause is
    // toggled, so every synchronised tile shows the change.
    Text {
        id: playPauseIcon
        objectName: "playPauseIcon"
        anchors.centerIn: videoSurface
        text: videoItem.paused ? "\u23f8" : "\u25b6"
        font.family: "DejaVu Sans"
        font.pixelSize: 110
        color: "white"
        opacity: 0
        visible: false
        z: 4
        ParallelAnimation {
            id: playPauseAnimation
            NumberAnimation { target: playPauseIcon; property: "font.pixelSize"; from: 80; to: 140; duration: 800
                              easing.type: Easing.OutQuad }
            NumberAnimation { target: playPauseIcon; property: "opacity"; from: 0; to: 0.8; duration: 800
                              easing.type: Easing.OutQuad }
            onStarted: playPauseIcon.visible = true
            onFinished: playPauseIcon.visible = false
        }
    }
    function showPlayPauseIcon() { playPauseAnimation.restart() }
    // A click on a playback picture: every synchronised tile follows through
    // the grid; a lone player plays or pauses itself.
    function togglePlayPause() {
        if (!player)
            return
        clickSwitchLivePlayback = true
        const action = paused ? "play" : "pause"
        if (player.isSync === true) {
            syncAction(action, 0)
            showAllVideoItemPlayPauseIcon()
            return
        }
        if (paused)
            player.play()
        else
            player.pause()
        showPlayPauseIcon()
    }

    // ---- picture lines: playback time, server messages, stream details ----
    readonly property real screenWidth: width * xScale
    function formatTime(ms, withMs) {
        const format = (dataService.dateFormat ? dataService.dateFormat : "yyyy/MM/dd")
                       + (withMs ? " hh:mm:ss.zzz" : " hh:mm:ss")
        return Qt.formatDateTime(new Date(ms), format)
    }
    Column {
        id: playbackLine
        objectName: "playbackLine"
        x: videoSurface.x + 6
        y: captionBar.y + captionBar.height + 2
        z: 3
        visible: (videoItem.isPlayback || videoItem.paused) && videoItem.videoRight && !videoItem.isROI_Child
                 && setting.hidePlaybackOsd !== true
        Row {
            spacing: 6
            Text {
                objectName: "playbackGlyph"
                visible: videoItem.isPlayback
                text: videoItem.paused ? "\u23f8" : (videoItem.player && videoItem.player.speed > 1.0 ? "\u25b6\u25b6"
                                                                                                        : "\u25b6")
                font.family: "DejaVu Sans"
                color: "white"
                font.pixelSize: (14 + setting.fontOffset) / Math.max(0.01, videoItem.yScale)
            }
            Text {
                objectName: "playbackTime"
                visible: videoItem.hasFrame || videoItem.rtspURL !== ""
                width: Math.min(implicitWidth, videoItem.width * 0.95)
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: (14 + setting.fontOffset) / Math.max(0.01, videoItem.yScale)
                // Read only while shown: a live tile's text would change with
                // every picture and make the window draw a second frame for it.
                text: !playbackLine.visible ? ""
                      : (videoItem.player ? videoItem.player.speed.toFixed(1) : "1.0") + "X  "
                        + videoItem.formatTime(videoSurface.timestamp, setting.showPlaybackMilliSec === true)
            }
        }
    }

    // Server messages of the channel: at most five, each for a minute.
    property int osdMessageLifeMs: 60000
    ListModel { id: osdMessages }
    function addOsdMessage(type, timestamp, message) {
        if (isPlayback || !videoRight || !showMetaDataOSD)
            return
        osdMessages.append({"type": type, "timestamp": timestamp, "message": message, "shownAt": Date.now()})
        while (osdMessages.count > 5)
            osdMessages.remove(0)
        scheduleOsdExpiry()
    }
    function scheduleOsdExpiry() {
        if (osdMessages.count === 0) {
            osdExpiry.stop()
            return
        }
        osdExpiry.interval = Math.max(1, osdMessageLifeMs - (Date.now() - osdMessages.get(0).shownAt))
        osdExpiry.restart()
    }
    function dropExpiredOsdMessages() {
        const now = Date.now()
        while (osdMessages.count > 0 && now - osdMessages.get(0).shownAt >= osdMessageLifeMs)
            osdMessages.remove(0)
        scheduleOsdExpiry()
    }
    Timer {
        id: osdExpiry
        onTriggered: videoItem.dropExpiredOsdMessages()
    }
    // A message's time, but never later than six seconds ago, which the
    // server has recorded by now.
    function seekToOsdMessage(timestamp) {
        const target = Math.min(timestamp, Date.now() - 6000)
        console.log("[PlaybackControl] seek to", target)
        if (player && player.isSync === true)
            syncAction("seek", target)
        else if (player)
            player.seek(target)
        return target
    }
    Connections {
        target: videoItem.channelData
        ignoreUnknownSignals: true
        function onOsdMessage(type, timestamp, message) { videoItem.addOsdMessage(type, timestamp, message) }
        function onAlarmTypeChanged() { videoItem.startAlarmFlash() }
    }
    Column {
        id: osdColumn
        objectName: "osdMessages"
        anchors { left: videoSurface.left; leftMargin: 6; top: playbackLine.visible ? playbackLine.bottom : captionBar.bottom }
        z: 3
        visible: !videoItem.isPlayback && videoItem.videoRight && videoItem.showMetaDataOSD
        Repeater {
            model: osdMessages
            Text {
                required property var model
                width: videoItem.width * 0.95
                textFormat: Text.MarkdownText
                wrapMode: Text.Wrap
                color: osdArea.containsMouse ? Qt.lighter(setting.osdColor || "#bbdaff", 1.2)
                                             : (setting.osdColor || "#bbdaff")
                font.pixelSize: (13 + setting.fontOffset) / Math.max(0.01, videoItem.yScale)
                text: " " + videoItem.formatTime(model.timestamp, false) + " " + model.message
                MouseArea {
                    id: osdArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: videoItem.seekToOsdMessage(parent.model.timestamp)
                }
            }
        }
    }

    Item {
        id: streamDetails
        objectName: "streamDetails"
        anchors { left: videoSurface.left; right: videoSurface.right; bottom: videoSurface.bottom; margins: 4 }
        height: detailText.implicitHeight
        z: 3
        visible: setting.showCellDetail === true && videoItem.hasFrame && !videoItem.isROI_Child
        readonly property int fontSize: (videoItem.screenWidth >= 200 ? 16 + setting.fontOffset
                                         : videoItem.screenWidth >= 150 ? 15 : videoItem.screenWidth >= 100 ? 14 : 12)
                                        / Math.max(0.01, videoItem.yScale)
        Text {
            id: detailText
            objectName: "streamDetailsText"
            anchors.left: parent.left
            text: videoItem.player ? videoItem.player.videoInfo : ""
            color: "white"
            font.pixelSize: streamDetails.fontSize
        }
        Text {
            objectName: "streamDropText"
            anchors.right: parent.right
            text: !videoItem.player ? "" : videoItem.player.isKeyFrameOnly ? qsTr("Key frame only")
                                         : videoItem.player.isDroppingFrame ? qsTr("Drop Frame") : ""
            color: "#ffcc00"
            font.pixelSize: streamDetails.fontSize
        }
    }

    // Alarm flash: red and clear in turn, twenty times, when the channel
    // reports an alarm and the cell-flash setting is on.
    property bool alarmOn: false
    property color alarmColor: alarmOn ? "red" : "transparent"
    property int alarmFlashesLeft: 0
    function startAlarmFlash() {
        if (!channelData || channelData.alarmType === 0 || setting.enableCellFlash !== true)
            return
        alarmFlashesLeft = 20
        alarmOn = true
        alarmFlashTimer.restart()
    }
    function stopAlarmFlash() {
        alarmFlashTimer.stop()
        alarmFlashesLeft = 0
        alarmOn = false
    }
    Timer {
        id: alarmFlashTimer
        interval: 250 * globalData.animationDurationRatio
        repeat: true
        onTriggered: {
            videoItem.alarmFlashesLeft -= 1
            if (videoItem.alarmFlashesLeft <= 0 || setting.enableCellFlash !== true)
                videoItem.stopAlarmFlash()
            else
                videoItem.alarmOn = !videoItem.alarmOn
        }
    }
    Connections {
        target: setting
        ignoreUnknownSignals: true
        function onEnableCellFlashChanged() {
            if (setting.enableCellFlash !== true)
                videoItem.stopAlarmFlash()
        }
    }
    Rectangle {
        objectName: "alarmFrame"
        anchors.fill: parent
        color: "transparent"
        border.color: videoItem.alarmColor
        border.width: 3
        visible: videoItem.alarmOn
        z: 4
    }

    // ---- caption bar: status icons ----
    readonly property bool standbyNotTakenOver: isGuard && !isGuardTakeOver
    readonly property bool showsRecordingIcon: dataService.isFederate !== true
                                               ? dataService.isKeldrum !== true
                                               : !!autonomyData && (autonomyData.status === 0 || autonomyData.status === 1
                                                                     || autonomyData.status === 5)
    function recordingIconName() {
        return RecordingState.iconName(isFailoverRemovedCh, isRemoved || standbyNotTakenOver, recordingStatus,
                                       !!channelData && channelData.isORV !== true)
    }
    function cameraIconName() {
        if (isRemoved || standbyNotTakenOver)
            return "ic_keldrum_channel_file"
        const distortion = videoSurface.distortionType !== undefined ? videoSurface.distortionType : 0
        if (distortion === 2 || distortion === 3)
            return "ic_360_panorama_camera"
        if (iFishEyeType !== -1)
            return "ic_fisheye_camera"
        if (channelData && channelData.ptzInfo && channelData.ptzInfo.ptzSupport === true)
            return "ic_PTZ_camera"
        return "ic_security_camera"
    }
    // The connection badge on the camera icon, by the recording state.
    function connectionBadgeName() {
        if (standbyNotTakenOver || isRemoved || !channelData || !recordingStatus)
            return ""
        switch (recordingStatus.connectionStatus) {
        case 0: case 6: case 5: return "connected"
        case 1: return "error"
        case 2: case 3: return "connecting"
        case 4: return "away"
        default: return "offline"
        }
    }
    readonly property bool manualRecordingBadge: manualRecording && dataService.isKeldrum !== true
                                                 && !standbyNotTakenOver

    // ---- caption bar ----
    property bool forceShow: false
    // The row fits when it leaves the camera name 57 screen units.
    readonly property bool buttonRowFits: buttonRow.implicitWidth
                                          <= captionBar.width - closeButton.width - expandButton.width
                                             - 12 * xScaleRatio - 57 * xScaleRatio
    onForceShowChanged: z = forceShow ? 3 : 2
    Rectangle {
        id: captionBar
        objectName: "captionBar"
        x: videoItem.resizeMargins * videoItem.ratio
        y: videoItem.resizeMargins
        width: videoItem.width - 2 * videoItem.resizeMargins * videoItem.ratio
        height: videoItem.barHeight
        color: "#d82e3135"
        z: 5
        opacity: (videoItem.showToolbar || setting.alwaysShowToolbar === true || videoItem.forceShow
                  || videoItem.menuOpened(cameraMenuLoader) || videoItem.menuOpened(rightClickMenuLoader)
                  || videoItem.menuOpened(manualRecordMenuLoader) || videoItem.menuOpened(aiServiceMenuLoader)
                  || videoItem.menuOpened(panoramaMenuLoader) || videoItem.menuOpened(imageSearchMenuLoader)
                  || videoItem.menuOpened(ptzMenuLoader))
                 && videoItem.state !== "animating" ? 1 : 0
        visible: opacity > 0
        onVisibleChanged: if (visible) videoItem.forceShow = false
        Behavior on opacity { NumberAnimation { duration: 300 } }
        MouseArea {
            id: barArea
            anchors.fill: parent
            hoverEnabled: true
            drag.target: videoItem.isParentLockDrag ? null : videoItem
            drag.threshold: 5
            onClicked: videoItem.windowClicked(videoItem.guid)
            onDoubleClicked: videoItem.windowDoubleClicked(videoItem.guid)
            onPositionChanged: function(mouse) {
                if (drag.active)
                    videoItem.windowPositionChanged(videoItem.guid, true, mouse.x + captionBar.x, mouse.y + captionBar.y)
            }
            drag.onActiveChanged: {
                if (drag.active) {
                    videoItem.z = 6
                    videoItem.forceShow = false
                    videoItem.windowDragActived(videoItem.guid)
                } else {
                    videoItem.z = 2
                    videoItem.windowDroped(videoItem.guid, barArea.mouseX + captionBar.x, barArea.mouseY + captionBar.y)
                }
            }
        }
        // Recording, manual-recording and camera icons with the connection
        // badge, shown with the video right when 57 screen units fit into
        // half the bar.
        Row {
            id: statusIcons
            objectName: "statusIcons"
            anchors { left: parent.left; leftMargin: 6 * videoItem.xScaleRatio; verticalCenter: parent.verticalCenter }
            spacing: 2 * videoItem.xScaleRatio
            visible: videoItem.videoRight && captionBar.width * videoItem.xScale / 2 >= 57
            Item {
                objectName: "recordingIcon"
                property string iconName: videoItem.recordingIconName()
                visible: videoItem.showsRecordingIcon
                width: 16 * videoItem.xScaleRatio; height: 16 * videoItem.yScaleRatio
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width * 0.6; height: width; radius: width / 2
                    color: parent.iconName === "ic_record_on" ? "#e53935"
                           : parent.iconName === "ic_record_error" ? "#ffb300" : "transparent"
                    border.color: parent.iconName === "ic_record_ban" ? "#888888" : "#dddddd"
                    border.width: 1
                }
                Rectangle {
                    objectName: "manualRecordingBadge"
                    visible: videoItem.manualRecordingBadge
                    anchors { right: parent.right; top: parent.top }
                    width: parent.width / 3; height: width; radius: width / 2
                    color: "#ff5252"
                }
            }
            Item {
                objectName: "cameraIcon"
                property string iconName: videoItem.cameraIconName()
                property string badge: videoItem.connectionBadgeName()
                width: 16 * videoItem.xScaleRatio; height: 16 * videoItem.yScaleRatio
                Image {
                    objectName: "cameraIconImage"
                    anchors.fill: parent
                    sourceSize: Qt.size(32, 32)
                    source: "qrc:/images/" + parent.iconName + ".svg"
                }
                Rectangle {
                    objectName: "connectionBadge"
                    visible: parent.badge !== ""
                    anchors { right: parent.right; bottom: parent.bottom }
                    width: parent.width / 3; height: width; radius: width / 2
                    color: parent.badge === "connected" ? "#43a047" : parent.badge === "error" ? "#e53935"
                         : parent.badge === "connecting" ? "#fdd835" : parent.badge === "away" ? "#90a4ae" : "#616161"
                }
            }
        }
        Text {
            objectName: "cameraNameText"
            anchors { left: statusIcons.visible ? statusIcons.right : parent.left; leftMargin: 6 * videoItem.xScaleRatio
                      verticalCenter: parent.verticalCenter
                      right: buttonRow.visible && !videoItem.forceShow ? buttonRow.left
                             : expandButton.visible ? expandButton.left : barSeparator.left }
            text: videoItem.cameraName
            color: "white"
            elide: Text.ElideRight
            font.pixelSize: (14 + setting.fontOffset) * videoItem.yScaleRatio
            visible: videoItem.videoRight
            transform: Scale { xScale: videoItem.ratio }
        }
        // The close button, a separator and the expand button stand alone
        // at the right; the other buttons form a right-to-left row shown
        // when it fits beside the camera name, or on a band below the bar
        // while the expand button holds it open.
        // A tab under the bar that hides the toolbar, offered while the
        // pointer is on the bar or on the tab.
        Rectangle {
            id: hideToolbarTab
            objectName: "hideToolbarTab"
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.bottom }
            width: 50 * videoItem.xScaleRatio
            height: 15 * videoItem.yScaleRatio
            radius: 2
            color: "#d82e3135"
            visible: setting.alwaysShowToolbar !== true && !videoItem.forceShow
                     && (barArea.containsMouse || hideTabArea.containsMouse)
            Text {
                anchors.centerIn: parent
                text: "\u25b4"
                color: "#c0c6cc"
                font.pixelSize: parent.height * 0.8
            }
            MouseArea {
                id: hideTabArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: videoItem.forceHideToolbar = true
            }
        }
        GlyphButton {
            id: closeButton
            objectName: "video_closeBtn"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            glyph: "\u2715"
            tooltip: qsTr("Close")
            visible: !videoItem.isParentLockDrag && (videoItem.viewManagementRight || videoItem.isInLocalView)
            width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
            onClicked: videoItem.closeClicked()
        }
        Rectangle {
            id: barSeparator
            objectName: "barSeparator"
            anchors { right: closeButton.visible ? closeButton.left : parent.right; verticalCenter: parent.verticalCenter
                      rightMargin: 3 * videoItem.xScaleRatio }
            width: 1 * videoItem.xScaleRatio
            height: 16 * videoItem.yScaleRatio
            color: "#80ffffff"
        }
        GlyphButton {
            id: expandButton
            objectName: "video_expandBtn"
            anchors { right: barSeparator.left; verticalCenter: parent.verticalCenter; rightMargin: 3 * videoItem.xScaleRatio }
            glyph: videoItem.forceShow ? "\u25b4" : "\u25be"
            tooltip: videoItem.forceShow ? qsTr("Collapse") : qsTr("Expand")
            visible: !videoItem.buttonRowFits || videoItem.forceShow
            width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
            onClicked: videoItem.forceShow = !videoItem.forceShow
        }
        Rectangle {
            objectName: "expandedButtonBand"
            visible: videoItem.forceShow
            x: 0
            y: parent.height
            width: parent.width
            height: 35 * videoItem.yScaleRatio
            color: "#d8555555"
        }
        Row {
            id: buttonRow
            objectName: "buttonRow"
            layoutDirection: Qt.RightToLeft
            anchors { right: expandButton.visible ? expandButton.left : barSeparator.left
                      rightMargin: 3 * videoItem.xScaleRatio }
            y: videoItem.forceShow ? parent.height + (35 * videoItem.yScaleRatio - height) / 2 : (parent.height - height) / 2
            visible: videoItem.buttonRowFits || videoItem.forceShow
            spacing: 2 * videoItem.xScaleRatio
            GlyphButton {
                objectName: "video_exclusiveBtn"
                glyph: videoItem.isExclusive ? "\u2750" : "\u25a1"
                tooltip: videoItem.isExclusive ? qsTr("Restore window size") : qsTr("Maximize")
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.windowDoubleClicked(videoItem.guid)
            }
            GlyphButton {
                objectName: "video_moreBtn"
                glyph: "\u22ef"
                tooltip: qsTr("More")
                visible: videoItem.videoRight
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.tileMenu(cameraMenuLoader).popup()
            }
            GlyphButton {
                objectName: "video_snapshotBtn"
                glyph: "\u25a3"
                tooltip: qsTr("Snapshot")
                visible: (videoItem.isPlayback || videoItem.videoRight) && videoItem.exportRight && videoItem.hasFrame
                enabled: videoItem.player !== null
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.snapshot()
            }
            GlyphButton {
                objectName: "video_roiBtn"
                glyph: "\u2b1a"
                tooltip: qsTr("Set Region of Interest")
                visible: videoItem.hasFrame && videoItem.videoRight && !videoItem.isROI_Child && !videoItem.isSupportedFisheye
                         && !videoItem.isParentLockDrag && !videoItem.shows360Button && !videoItem.isEmapEventChannel
                enabled: !videoSurface.cropEnabled
                opacity: enabled ? 1 : 0.4
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: if (enabled) videoItem.startRegionOfInterest()
            }
            GlyphButton {
                objectName: "video_zoomBtn"
                glyph: "\u2295"
                tooltip: qsTr("Digital zoom")
                visible: videoItem.hasFrame && videoItem.childItemCount === 0 && !videoItem.isROI_Child
                         && !videoItem.isFisheyeDewarped && !videoItem.isSupportedFisheye && videoItem.videoRight
                         && !videoItem.shows360Button
                enabled: !videoItem.isEnableROI
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: {
                    videoSurface.cropEnabled = !videoSurface.cropEnabled
                    if (!videoSurface.cropEnabled)
                        videoItem.zoomFactor = 0
                    else
                        videoItem.windowClicked(videoItem.guid)
                }
            }
            GlyphButton {
                objectName: "video_micBtn"
                glyph: "\u{1F3A4}"
                tooltip: qsTr("Two-Way Talk")
                visible: videoItem.showMicBtn && !videoItem.isPlayback && videoItem.videoRight && videoItem.hasFrame
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.doTalkingProcess(videoItem.channelID)
            }
            GlyphButton {
                objectName: "video_audioBtn"
                glyph: videoItem.player && videoItem.player.audioEnabled
                       ? (videoItem.player.hasAudio ? "\u{1F50A}" : "\u{1F507}") : "\u{1F508}"
                tooltip: qsTr("Audio")
                visible: videoItem.player !== null && videoItem.isAudioSupported && videoItem.videoRight && videoItem.hasFrame
                enabled: globalData.audioVolume > 0.001
                opacity: enabled ? 1 : 0.4
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: if (enabled) videoItem.toggleAudio()
            }
            GlyphButton {
                objectName: "video_subtitlesBtn"
                tooltip: videoItem.subtitlesEnabled ? qsTr("Subtitles off") : qsTr("Subtitles")
                visible: videoItem.player !== null && setting.enableAudioIntel === true && setting.enableAudioStt === true
                         && videoItem.isAudioSupported && videoItem.videoRight && videoItem.hasFrame
                // Subtitles follow the active tile only.
                enabled: videoItem.videoActived
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                Text {
                    anchors.centerIn: parent
                    text: "CC"
                    font.bold: true
                    font.pixelSize: 12
                    color: videoItem.subtitlesEnabled ? "white" : "#888888"
                    opacity: parent.enabled ? 1 : 0.4
                }
                onClicked: if (enabled) videoItem.subtitlesEnabled = !videoItem.subtitlesEnabled
            }
            GlyphButton {
                objectName: "video_fisheyeBtn"
                glyph: "\u25ce"
                // Locked while a face task shows its own dewarped view.
                tooltip: faceTaskDewarp.controlLocked ? faceTaskDewarp.lockTooltip : qsTr("Fisheye dewarp control")
                visible: videoItem.isSupportedFisheye
                enabled: !faceTaskDewarp.controlLocked
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: if (enabled) videoItem.openFisheyeMenu(this)
                Text {
                    objectName: "video_fisheyeLockBadge"
                    visible: faceTaskDewarp.controlLocked
                    anchors { right: parent.right; bottom: parent.bottom }
                    text: "\u{1F512}"
                    font.pixelSize: 8
                }
            }
            GlyphButton {
                objectName: "video_ptzBtn"
                glyph: "\u2725"
                tooltip: qsTr("PTZ controls")
                visible: videoItem.showPTZBtn
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.openPtzMenu(this)
            }
            GlyphButton {
                objectName: "video_manualRecordBtn"
                // Filled while manual recording runs.
                glyph: videoItem.manualRecording ? "\u25cf" : "\u25cb"
                tooltip: qsTr("Manual Recording")
                visible: !videoItem.inVodizServer && !!videoItem.recordingStatus
                         && videoItem.recordingStatus.manualRecEnable === true && !videoItem.isRemoved
                         && videoItem.channelManagementRight && videoItem.player !== null
                         && videoItem.player.connectState === ZoltPlayer.Connected && videoItem.videoRight
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.tileMenu(manualRecordMenuLoader).popup()
            }
            GlyphButton {
                objectName: "video_vendraSnapshotBtn"
                glyph: "\u25a4"
                tooltip: "\u4e0b\u8f09 Vendra \u9580\u5e02\u63c0\u8ca8\u7d00\u9304\u5feb\u7167"
                visible: videoItem.exportRight && videoItem.hasFrame && videoItem.isPlayback && !!videoItem.vdData
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.vendraSnapshot()
            }
            GlyphButton {
                objectName: "video_360Btn"
                glyph: "\u25d0"
                tooltip: qsTr("360\u00b0 Camera Control")
                visible: videoItem.shows360Button
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.tileMenu(panoramaMenuLoader).popup(this, 0, height)
            }
            GlyphButton {
                objectName: "video_smartSearchBtn"
                glyph: "\u2315"
                tooltip: qsTr("Smart Search")
                visible: videoItem.showsSmartSearch()
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.showSmartSearchForChannel(videoItem.channelID)
            }
            GlyphButton {
                objectName: "video_aiMetadataBtn"
                // Filled while the AI overlay is on.
                glyph: videoItem.aiOverlayOn ? "\u25c9" : "\u25ce"
                tooltip: qsTr("AI Metadata")
                visible: videoItem.showsAiMetadataButton
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.tileMenu(aiServiceMenuLoader).popup(this, 0, height)
            }
            GlyphButton {
                objectName: "video_searchByImageBtn"
                glyph: "\u2316"
                tooltip: qsTr("Search by Image")
                visible: setting.enableDeepSearch === true && !videoItem.isPlayback && videoItem.hasFrame && videoItem.videoRight
                         && videoItem.imageSearchServices.length > 0 && !videoItem.isROI_Child
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: videoItem.chooseSearchByImage(this)
            }
            GlyphButton {
                objectName: "video_faceRecognitionBtn"
                glyph: "\u263a"
                tooltip: qsTr("Face Recognition")
                visible: videoItem.showsAiMetadataButton && videoItem.showsFaceRecognition
                enabled: videoItem.height * videoItem.yScale > 200
                opacity: enabled ? 1 : 0.4
                width: 22 * videoItem.xScaleRatio; height: 22 * videoItem.yScaleRatio
                onClicked: if (enabled) videoItem.toggleFaceList()
            }
        }
    }
    function closeROIChild() { state = "manualDelete" }
    function closeClicked() {
        const ask = gridView && typeof gridView.askConfirm === "function" ? gridView.askConfirm : null
        if (childItemCount > 0 && isSupportedFisheye && !isROI_Child) {
            openCloseFisheyeDialog()
        } else if (childItemCount > 0 && ask) {
            ask(qsTr("All child windows will be closed. Do you want to continue?"), closeROIChild)
        } else if (isExclusive && ask) {
            ask(qsTr("Do you want to remove this content from the view?"), closeROIChild,
                function() { videoItem.windowDoubleClicked(videoItem.guid) })
        } else {
            state = "manualDelete"
        }
    }
    // The picture is taken at once; when the settings leave the place open
    // the user chooses it first (cancelling writes nothing).
    function snapshot() {
        if (!player || !gridView)
            return
        const shot = gridView.takeTileSnapshot(videoItem)
        if (shot.ok !== true) {
            snapshotFinished(false, "", "", channelID)
            return
        }
        if (shot.ask === true) {
            snapshotDialogLoader.shot = shot
            snapshotDialogLoader.active = true
            return
        }
        const r = gridView.writeTileSnapshot(videoItem, shot.folder, shot.name)
        snapshotFinished(r.ok, r.path, r.name, channelID)
    }
    Loader {
        id: snapshotDialogLoader
        objectName: "video_snapshotDialogLoader"
        property var shot: null
        active: false
        sourceComponent: FileDialog {
            objectName: "video_snapshotDialog"
            title: qsTr("Choose snapshot save path")
            fileMode: FileDialog.SaveFile
            currentFolder: snapshotDialogLoader.shot ? snapshotDialogLoader.shot.proposedFolder : ""
            selectedFile: snapshotDialogLoader.shot ? snapshotDialogLoader.shot.proposed : ""
            nameFilters: ["*." + (snapshotDialogLoader.shot ? snapshotDialogLoader.shot.format : "")]
            Component.onCompleted: open()
            onAccepted: {
                const file = selectedFile
                snapshotDialogLoader.active = false
                snapshotDialogLoader.shot = null
                if (String(file) === "") {
                    gridView.discardTileSnapshot(videoItem)
                    return
                }
                const r = gridView.writeChosenTileSnapshot(videoItem, file)
                videoItem.snapshotFinished(r.ok, r.path, r.name, videoItem.channelID)
            }
            onRejected: {
                snapshotDialogLoader.active = false
                snapshotDialogLoader.shot = null
                gridView.discardTileSnapshot(videoItem)
            }
        }
    }

    // The logistics-box record's picture at the player's time, under the
    // name and in the folder a camera snapshot of this tile would take.
    function vendraSnapshot() {
        if (!player || !vdData || !gridView)
            return
        const shot = gridView.takeTileSnapshot(videoItem)
        gridView.discardTileSnapshot(videoItem)
        if (shot.ok !== true || !shot.folder) {
            snapshotFinished(false, "", "", channelID)
            return
        }
        const ok = vdData.doVendraSnapshot(channelData ? channelData.serverAliasName : "",
                                           channelData ? channelData.channelName : "", shot.folder + "/" + shot.name,
                                           videoSurface.getCurrentImage(), formatTime(player.currentTime, false))
        snapshotFinished(ok === true, shot.folder, shot.name, channelID)
    }

    // ---- region frames canvas: the frames of this tile's region children
    // (or of a fisheye's dewarped views) drawn over the picture; the frames'
    // signals become the tile's own ----
    property var connectedCanvas: null
    // Guids of the open children (region and dewarped fisheye alike).
    property var fisheyeChildIds: []
    function createCanvasItems() {
        videoitemCanvas.createCanvasItem(isSupportedFisheye && !isROI_Child, iMountType)
    }
    function destroyCanvasItems() {
        disconnectCanvas()
        videoitemCanvas.destroyCanvasItem()
        fisheyeCanvasMade = false
        fisheyeChildIds = []
        childItemCount = 0
    }
    function connectCanvas(frames) {
        disconnectCanvas()
        if (!frames)
            return
        frames.addROI_CropArea.connect(videoItem.onCropROI_Child)
        frames.parentCloseROI_Child.connect(videoItem.parentCloseROIChild)
        frames.parentModifyROI_Child.connect(videoItem.parentModifyChild)
        frames.parentHoverROI_Child.connect(videoItem.parentHoverChild)
        frames.parentSelectedROI_Child.connect(videoItem.parentSelectedChild)
        frames.dataChanged.connect(videoItem.layoutCellChanged)
        frames.childIndexChanged.connect(videoItem.roiChildIndexChanged)
        frames.childCountMaxinum.connect(videoItem.roiChildCountMaxinum)
        connectedCanvas = frames
    }
    function disconnectCanvas() {
        const frames = connectedCanvas
        connectedCanvas = null
        if (!frames)
            return
        frames.addROI_CropArea.disconnect(videoItem.onCropROI_Child)
        frames.parentCloseROI_Child.disconnect(videoItem.parentCloseROIChild)
        frames.parentModifyROI_Child.disconnect(videoItem.parentModifyChild)
        frames.parentHoverROI_Child.disconnect(videoItem.parentHoverChild)
        frames.parentSelectedROI_Child.disconnect(videoItem.parentSelectedChild)
        frames.dataChanged.disconnect(videoItem.layoutCellChanged)
        frames.childIndexChanged.disconnect(videoItem.roiChildIndexChanged)
        frames.childCountMaxinum.disconnect(videoItem.roiChildCountMaxinum)
    }
    function onCropROI_Child(areaCrop) {
        requestCreateROIChild(guid, areaCrop)
        streamTimer.restart()
    }
    // A child is counted once, however many ways its parent hears of it.
    function onFinishedCropROI_Child(childWindowID, areaCrop) {
        if (fisheyeChildIds.indexOf(childWindowID) >= 0)
            return
        fisheyeChildIds = fisheyeChildIds.concat([childWindowID])
        childItemCount += 1
        videoitemCanvas.onFinishedCropROI_Child(childWindowID, areaCrop)
    }
    function onRecvROI_ChildClose(id, viewType) {
        if (fisheyeChildIds.indexOf(id) < 0)
            return
        fisheyeChildIds = fisheyeChildIds.filter(function(c) { return c !== id })
        childItemCount = Math.max(0, childItemCount - 1)
        videoitemCanvas.onRecvROI_ChildClose(id)
        onRoiChildActivedChanged(id, false)
        clearDewarpedChildFlag(viewType)
        if (childItemCount === 0 && isHideOriginalFisheye)
            Qt.callLater(function() { videoItem.state = "delete" })
    }
    function onRecvROI_ChildHover(id, hover) { videoitemCanvas.onRecvROI_ChildHover(id, hover) }
    function onRecvROI_ChildActived(id, pressed) { videoitemCanvas.onRecvROI_ChildActived(id, pressed) }
    function onRecvROI_ChildModify(id, areaCrop) { videoitemCanvas.onRecvROI_ChildModify(id, areaCrop) }
    function onRoiChildActivedChanged(id, actived) {
        const list = subChildActived.filter(function(g) { return g !== id })
        if (actived)
            list.push(id)
        subChildActived = list
        if (player && !isROI_Child)
            player.roiChildActived = list.length > 0
    }
    function getChildList() {
        const out = []
        const n = videoitemCanvas.getROI_ChildCount()
        for (let i = 0; i < n; ++i)
            out.push(videoitemCanvas.getROI_ChildID(i))
        return out
    }
    function refreshPolygon() { videoitemCanvas.refreshAllPolygonData() }
    // With frames on the picture the pointer edits them instead of moving the tile.
    readonly property bool framesTakePointer: (isEnableROI && !isROI_Child)
                                              || (isSupportedFisheye && (childItemCount > 0 || isROI_Child))
    function canvasTakesPress() {
        return !isFreezed && !isROI_Child && (isEnableROI || (isSupportedFisheye && childItemCount > 0))
    }
    // A child tells its parent when its focus changes.
    function notifyParentOfFocus() {
        if (isROI_Child && parentCellGUID !== "") {
            roiChildActived(guid, videoActived)
            roiChildActivedChanged(guid, videoActived)
        }
    }
    // A deleted child forgets its parent first (so that "manualDelete" then
    // "delete" reports once) and reports; a deleted parent closes every
    // child with it.
    onStateChanged: {
        if (state !== "delete")
            return
        if (isROI_Child) {
            if (parentCellGUID !== "") {
                parentCellGUID = ""
                roiChildClosed(guid, iFishEyeViewType)
            }
            return
        }
        const children = fisheyeChildIds.slice()
        for (let i = 0; i < children.length; ++i)
            parentCloseROIChild(children[i])
        destroyCanvasItems()
    }
    Connections {
        target: videoItem.isROI_Child ? null : videoItem.player
        ignoreUnknownSignals: true
        function onFisheyeParamChanged() { videoItem.refreshPolygon() }
    }
    ZoltCanvasContainer {
        id: videoitemCanvas
        objectName: "videoitemCanvas"
        x: videoSurface.x + videoSurface.dstRect.x
        y: videoSurface.y + videoSurface.dstRect.y
        width: videoSurface.dstRect.width > 0 ? videoSurface.dstRect.width : videoSurface.width
        height: videoSurface.dstRect.height > 0 ? videoSurface.dstRect.height : videoSurface.height
        z: 1
        visible: videoItem.hasFrame && videoItem.videoRight && !videoItem.isROI_Child
        lineWidth: Math.min(2 / (videoItem.yScale === 0 ? 1 : videoItem.yScale), 6)
        isParentActive: videoItem.videoActived
        isParentHover: pictureArea.containsMouse
        lockMode: videoItem.isParentLockDrag || videoItem.isFreezed
        yScale: videoItem.yScale
        ratio: videoItem.ratio
        onIsEmptyedChanged: streamTimer.restart()
        function onCanvasConnectProcess(frames) { videoItem.connectCanvas(frames) }
    }

    // ---- region of interest ----
    function startRegionOfInterest() {
        windowClicked(guid)
        videoitemCanvas.generateChildInCenter()
    }

    // ---- fisheye menus: the fisheye menu of an undewarped picture, the
    // cruising menu of a dewarped child; made on first use, kept until
    // closeFisheyeDewarpControlMenu ----
    property var fisheyeMenu: null
    function openFisheyeMenu(button) {
        const url = Qt.resolvedUrl(isROI_Child ? "FisheyeRegionMenu.qml" : "FisheyeMenu.qml")
        if (!fisheyeMenu) {
            const c = Qt.createComponent(url)
            if (c.status !== Component.Ready) {
                console.log("fisheye dewarp menu failed", channelID, c.errorString())
                return
            }
            fisheyeMenu = c.createObject(videoItem, { owner: videoItem, sourceItem: button })
            if (!fisheyeMenu)
                return
            if (fisheyeMenu.requestVendorDewarp)
                fisheyeMenu.requestVendorDewarp.connect(videoItem.requestVendorDewarp)
        }
        const at = button.mapToItem(null, 0, button.height)
        fisheyeMenu.x = at.x
        fisheyeMenu.y = at.y
        fisheyeMenu.ownerHeight = button.height
        fisheyeMenu.showMenu(videoItem)
    }
    onCloseFisheyeDewarpControlMenu: {
        if (fisheyeMenu) {
            fisheyeMenu.close()
            fisheyeMenu.destroy()
            fisheyeMenu = null
        }
    }
    onVisibleChanged: if (!visible && fisheyeMenu) fisheyeMenu.close()
    function resetFisheyeMenuState() {
        iFisheyeRegionIdx = 0
        hasCreatedChildPanorama = false
        hasCreatedDualChildPanorama = false
        hasCreatedChildQuadVCam = false
        quadArea.selectedIndex = 0
        pendingFisheyeAim = null
        for (let i = 0; i < regionTimers.length; ++i)
            regionTimers[i].destroy()
        regionTimers = []
    }
    // A new child's aim (its region, or the quad's four sub-views) waits
    // until its dewarper's control is initialised (10 s at most).
    property var pendingFisheyeAim: null
    property int fisheyeAimTries: 0
    function aimWhenReady(fn) {
        pendingFisheyeAim = fn
        fisheyeAimTries = 0
        applyPendingFisheyeAim()
    }
    function applyPendingFisheyeAim() {
        if (!pendingFisheyeAim || !dewarper)
            return
        if (!dewarper.isInitialized()) {
            if (++fisheyeAimTries <= 200)
                fisheyeAimTimer.start()
            return
        }
        // The control takes mount, view and dewarping only once
        // initialised: what was set before is given again first.
        if (dewarper.fisheyeMountType !== iMountType)
            dewarper.fisheyeMountType = iMountType
        if (isROI_Child && dewarper.fisheyeViewType !== iFishEyeViewType)
            dewarper.fisheyeViewType = iFishEyeViewType
        if (isROI_Child && !dewarper.dewarped)
            dewarper.dewarped = true
        const fn = pendingFisheyeAim
        pendingFisheyeAim = null
        fn(dewarper)
    }
    Timer { id: fisheyeAimTimer; interval: 50; onTriggered: videoItem.applyPendingFisheyeAim() }
    // A saved vendor fisheye cell's dewarping, given again once the control
    // is initialised: the player's new method rebinds the dewarper, whose
    // new control drops what was set before.
    function restoreVendorDewarpWhenReady(mount, ptzList) {
        aimWhenReady(function(d) {
            if (d.fisheyeMountType !== mount)
                d.fisheyeMountType = mount
            if (iFishEyeViewType !== 0 && d.fisheyeViewType !== iFishEyeViewType)
                d.fisheyeViewType = iFishEyeViewType
            if (!d.dewarped)
                d.dewarped = true
            for (let i = 0; i < ptzList.length; ++i)
                d.setFishEyePTZ(i, ptzList[i])
        })
    }
    function onSetFishEyeRegionIdx(regionIdx) {
        aimWhenReady(function(d) {
            d.setFishEyePTZ(0, d.getPtzByRegionIdx(regionIdx, iMaxFisheyeRegionIdx, iMountType))
        })
    }
    function onSetFishEyeCrop(rectZoomArea) {
        aimWhenReady(function(d) {
            if (d.fisheyeViewType === ZoltFisheyeDewarper.QUADVCAM)
                d.setQuadVCamPTZ()
            else if (d.fisheyeViewType === ZoltFisheyeDewarper.VCAM)
                d.setFishEyePTZ(0, d.getCvtRectToVCamPanTiltZoom(rectZoomArea))
        })
    }
    // One dewarped region child at the next region; the index wraps.
    function createRegionDewarp() {
        requestCreateAutoPosROIChild(guid, Qt.rect(0, 0, 0, 0), ZoltFisheyeDewarper.VCAM, iFisheyeRegionIdx)
        iFisheyeRegionIdx = (iFisheyeRegionIdx + 1) % iMaxFisheyeRegionIdx
    }
    // n region children, 250 ms apart (the first at once).
    property var regionTimers: []
    Component { id: regionTimerComponent; Timer { repeat: false } }
    function createRegionDewarps(n) {
        for (let i = 0; i < n; ++i) {
            const t = regionTimerComponent.createObject(videoItem, { interval: i * 250 })
            regionTimers = regionTimers.concat([t])
            t.triggered.connect(function() {
                regionTimers = regionTimers.filter(function(x) { return x !== t })
                t.destroy()
                videoItem.createRegionDewarp()
            })
            t.start()
        }
    }
    function hasDewarpedChild(viewType) {
        return viewType === ZoltFisheyeDewarper.FULL_PANORAMA_WIDE ? hasCreatedChildPanorama
             : viewType === ZoltFisheyeDewarper.DUAL_PANORAMA ? hasCreatedDualChildPanorama
             : viewType === ZoltFisheyeDewarper.QUADVCAM ? hasCreatedChildQuadVCam : false
    }
    function setDewarpedChildFlag(viewType, on) {
        if (viewType === ZoltFisheyeDewarper.FULL_PANORAMA_WIDE)
            hasCreatedChildPanorama = on
        else if (viewType === ZoltFisheyeDewarper.DUAL_PANORAMA)
            hasCreatedDualChildPanorama = on
        else if (viewType === ZoltFisheyeDewarper.QUADVCAM)
            hasCreatedChildQuadVCam = on
    }
    function clearDewarpedChildFlag(viewType) { setDewarpedChildFlag(viewType, false) }
    // A panorama, dual-panorama or quad child over the whole picture; one of
    // each kind at most.
    function createPanoramaDewarp(viewType) {
        if (hasDewarpedChild(viewType))
            return
        if (viewType === ZoltFisheyeDewarper.QUADVCAM)
            requestCreateQuadVCamChild(guid, Qt.rect(0, 0, 1, 1), viewType)
        else
            requestCreatePanoramaChild(guid, Qt.rect(0, 0, 1, 1), viewType)
        setDewarpedChildFlag(viewType, true)
        if (viewType === ZoltFisheyeDewarper.FULL_PANORAMA_WIDE && dewarper) {
            const info = channelData ? channelData.fisheyeInfo : null
            dewarper.fisheyePTZ = Qt.vector3d(info ? info.panoramaPan : 0, 0, 0)
        }
    }
    // Brings the existing child of a kind to the front.
    function activateDewarpedChild(viewType) {
        for (let i = 0; i < fisheyeChildIds.length; ++i) {
            const child = gridView ? gridView.getVideoItem(fisheyeChildIds[i]) : null
            if (child && child.iFishEyeViewType === viewType) {
                activeChildDewarpVideoItem(child.guid, viewType)
                child.windowClicked(child.guid)
                return
            }
        }
    }
    function setFisheyeDewarpMethod(method, isChanged) {
        console.log("set dewarpMethod:", method)
        if (player)
            player.dewarpMethod = method
        isShowPTZControl = false
        if (isChanged && !isFreezed)
            layoutCellChanged()
    }
    // Own dewarping instead of the camera's.
    function switchToOwnDewarp() {
        if (fisheyeDewarpMethod === ZoltPlayer.Zolt_FT)
            return
        setFisheyeDewarpMethod(ZoltPlayer.Zolt_FT, true)
        if (dewarper)
            dewarper.dewarped = false
        iFishEyeViewType = ZoltFisheyeDewarper.FISHEYE_OEIGINAL
    }
    // The camera's own dewarping: the open dewarped views close first, after
    // the operator agrees.
    function requestVendorDewarp(method) {
        if (method === ZoltPlayer.None_FT || method === fisheyeDewarpMethod)
            return
        const ask = gridView && typeof gridView.askConfirm === "function" ? gridView.askConfirm : null
        if (videoitemCanvas.getROI_ChildCount() > 0 && ask)
            ask(qsTr("Changing the Fisheye Dewarp method closes all open dewarp views."), closeFisheyeRegion)
        else
            setFisheyeDewarpMethod(method, true)
    }
    function closeFisheyeRegion() {
        const children = fisheyeChildIds.slice()
        for (let i = 0; i < children.length; ++i)
            parentCloseROIChild(children[i])
        const method = player ? player.supportedVendorDewarpMethod : ZoltPlayer.None_FT
        if (method !== ZoltPlayer.None_FT)
            setFisheyeDewarpMethod(method, true)
    }

    // ---- closing a fisheye tile that has dewarped views ----
    Loader {
        id: closeFisheyeDialogLoader
        active: false
        sourceComponent: Component {
            Dlg.CloseOriginFisheyeDialog {
                topLevelWindow: videoItem.Window.window
                onAccept: function(all) {
                    console.log("accept fisheye close. mode:", all ? "close all" : "close original")
                    if (all)
                        videoItem.closeROIChild()
                    else
                        videoItem.hideOriginalFisheye(videoItem.guid)
                }
            }
        }
    }
    function openCloseFisheyeDialog() {
        closeFisheyeDialogLoader.active = true
        if (closeFisheyeDialogLoader.item)
            closeFisheyeDialogLoader.item.open()
    }
    property alias closeFisheyeDialog: closeFisheyeDialogLoader.item

    // ---- the chosen quarter of a quad view ----
    readonly property bool isQuadView: iFishEyeViewType === ZoltFisheyeDewarper.QUADVCAM
    QuadArea {
        id: quadArea
        anchors.fill: videoSurface
        z: 1
        visible: videoItem.isQuadView && videoItem.hasFrame
        frameColor: videoItem.framecolor
        margin: videoItem.borderWidth
        aspectRatio: videoItem.ratio
    }
    property alias quadArea: quadArea
    onDewarperChanged: if (dewarper) dewarper.quadIdx = Qt.binding(function() { return quadArea.selectedIndex })

    // ---- fisheye hook-up: dewarper, children's outlines ----
    // A dewarpable fisheye tile dewarps through its own dewarper (a child on
    // its parent's player, dewarped at once; a parent passes its picture
    // through until dewarped); a parent also lays the canvas of its
    // children's outlines over the picture. The grid links a child's
    // dewarper with its parent's canvas.
    // The tile's canvas container while it holds a fisheye parent's
    // outlines (the grid links the children's dewarpers to it), else null.
    readonly property var canvas: isSupportedFisheye && !isROI_Child && fisheyeCanvasMade ? videoitemCanvas : null
    property bool fisheyeCanvasMade: false
    Component { id: fisheyeDewarperComponent; ZoltFisheyeDewarper {} }
    function createFisheyeDewarper() {
        if (dewarper || !player || !isSupportedFisheye)
            return
        const d = fisheyeDewarperComponent.createObject(videoItem)
        if (!d)
            return
        d.parentID = Qt.binding(function() { return videoItem.guid })
        d.isFisheyeROIChild = isROI_Child
        d.input = player
        d.outputSize = Qt.binding(function() {
            return videoSurface.outputSize.width > 0 ? videoSurface.outputSize
                 : Qt.size(Math.max(16, Math.round(videoSurface.width)), Math.max(16, Math.round(videoSurface.height)))
        })
        d.output = videoSurface
        d.fishEyeBrandType = Qt.binding(function() { return videoItem.fisheyeDewarpMethod })
        d.fisheyeMountType = iMountType
        d.fisheyeViewType = isROI_Child ? iFishEyeViewType : 0
        if (isROI_Child)
            d.dewarped = true
        dewarper = d
    }
    function releaseFisheyeDewarper() {
        if (!dewarper)
            return
        const d = dewarper
        dewarper = null
        d.release()
        d.destroy()
    }
    function createFisheyeCanvas() {
        if (canvas || isROI_Child || !isSupportedFisheye)
            return
        videoitemCanvas.createCanvasItem(true, iMountType)
        fisheyeCanvasMade = true
    }
    function releaseFisheyeCanvas() {
        if (fisheyeCanvasMade)
            destroyCanvasItems()
    }
    onIsSupportedFisheyeChanged: {
        if (isSupportedFisheye) {
            createFisheyeCanvas()
            createFisheyeDewarper()
            if (isROI_Child || useVendorDewarp || restoreVendorDewarp)
                connectFisheyeParent(guid)
            restoreVendorDewarp = false
            faceTaskDewarp.refresh(false)
        } else {
            faceTaskDewarp.release()
            releaseFisheyeDewarper()
            if (fisheyeCanvasMade) {
                fisheyeCanvasMade = false
                createCanvasItems()
            }
        }
    }
    onIMountTypeChanged: {
        if (dewarper)
            dewarper.fisheyeMountType = iMountType
        if (canvas)
            canvas.onSetFishEyeMountType(iMountType)
    }
    onConnectFisheyeParent: function(id) {
        if (gridView && typeof gridView.connectFisheyeParentChild === "function")
            gridView.connectFisheyeParentChild(id)
    }
    onHideOriginalFisheye: function(id) { if (gridView) gridView.hideOriginalFisheye(id) }
    onShowOriginalFisheye: function(id) { if (gridView) gridView.showOriginalFisheye(id) }

    // ---- menus ----
    // Each menu of the tile is made when it is first opened and kept: a drop
    // or a view load makes many tiles in a row, most of whose menus are never
    // opened. `loader` is one of the menu loaders below; null when the menu
    // could not be made.
    function tileMenu(loader) {
        loader.active = true
        return loader.item
    }
    function menuOpened(loader) {
        return loader.item !== null && loader.item.opened
    }

    // ---- PTZ: the float panel, the menu, click-to-go ----
    function openPtzMenu(button) {
        const menu = tileMenu(ptzMenuLoader)
        if (!menu)
            return false
        menu.topLevelWindow = videoItem.Window.window
        const at = button.mapToItem(null, 0, button.height)
        menu.x = at.x
        menu.y = at.y
        return menu.showMenu(videoItem)
    }
    function recvFisheyePTZCommand(iPtzType, bPressed) {
        if (!bPressed || !dewarper)
            return
        dewarper.setPTZCommand(iPtzType)
        if (!isFreezed)
            layoutCellChanged()
    }
    // Click-to-go aims the camera at the point, on a 640 x 480 frame.
    function clickToGo(px, py, w, h) {
        if (!isEnableClickGo || isFreezed || w <= 0 || h <= 0)
            return false
        dataService.ptzGoToPos(channelID, Math.round(px * 640 / w), Math.round(py * 480 / h))
        return true
    }
    readonly property bool showsPtzFloatPanel: isShowPTZControl && !isRemoved
                                               && (!isPlayback || (useVendorDewarp && isFisheyeDewarped))
    Loader {
        id: ptzMenuLoader
        active: false
        sourceComponent: Component { PTZMenu { objectName: "ptzMenu" } }
    }
    Loader {
        id: ptzFloatPanelLoader
        objectName: "ptzFloatPanelLoader"
        // Made on first showing and kept: hiding the panel lets its
        // controller's worker go.
        active: false
        visible: videoItem.showsPtzFloatPanel
        onVisibleChanged: if (visible) active = true
        z: 4
        anchors { right: videoSurface.right; bottom: videoSurface.bottom }
        transform: Scale {
            origin.x: ptzFloatPanelLoader.width; origin.y: ptzFloatPanelLoader.height
            xScale: videoItem.xScaleRatio; yScale: videoItem.yScaleRatio
        }
        sourceComponent: Component {
            PTZFloatPanel {
                objectName: "ptzFloatPanel"
                channelID: videoItem.channelID
                fisheyeBrandType: videoItem.fisheyeDewarpMethod
                fisheyeViewType: videoItem.iFishEyeViewType
                fishEyeMontType: videoItem.iMountType
                onSendPressedCloseBtn: videoItem.isShowPTZControl = false
                onSendFisheyeCommand: (type, pressed) => videoItem.recvFisheyePTZCommand(type, pressed)
            }
        }
    }
    // The digital zoom slider, while the picture is cropped.
    Loader {
        id: digitalZoomLoader
        objectName: "digitalZoomLoader"
        active: videoSurface.cropEnabled && !videoItem.isROI_Child
        z: 4
        anchors { horizontalCenter: videoSurface.horizontalCenter; bottom: videoSurface.bottom }
        transform: Scale {
            origin.x: digitalZoomLoader.width / 2; origin.y: digitalZoomLoader.height
            xScale: videoItem.xScaleRatio; yScale: videoItem.yScaleRatio
        }
        sourceComponent: Component {
            DigitalZoomFloatPanel {
                objectName: "digitalZoomPanel"
                extValue: videoItem.zoomFactor
                Component.onCompleted: value = videoItem.zoomFactor
                onValueChanged: videoItem.zoomFactor = value
            }
        }
    }

    // ---- 360 pictures: dual fisheye (2) or equirectangular (3) ----
    readonly property int distortionType: videoSurface.distortionType !== undefined ? videoSurface.distortionType : 0
    readonly property int dewarpType: videoSurface.dewarpType !== undefined ? videoSurface.dewarpType : 0
    readonly property bool shows360Button: distortionType === 2 || distortionType === 3
    function set360DewarpType(type) {
        if (videoSurface.dewarpType === undefined) {
            console.log("360 dewarping not built", channelID)
            return
        }
        videoSurface.dewarpType = type
    }
    Loader {
        id: panoramaMenuLoader
        active: false
        sourceComponent: Component {
            Menu {
                id: panoramaMenu
                objectName: "panoramaMenu"
                MenuItem {
                    objectName: "panoramaOriginalItem"
                    text: videoItem.distortionType === 2 ? qsTr("Dual fisheye (original)")
                                                         : qsTr("Equirectangular (original)")
                    checkable: true
                    checked: videoItem.dewarpType === 0
                    onTriggered: videoItem.set360DewarpType(0)
                }
                MenuItem {
                    objectName: "panoramaEquirectangularItem"
                    text: qsTr("Equirectangular")
                    visible: videoItem.distortionType !== 3
                    height: visible ? implicitHeight : 0
                    checkable: true
                    checked: videoItem.dewarpType === 2
                    onTriggered: videoItem.set360DewarpType(2)
                }
                MenuItem {
                    objectName: "panoramaSphericalItem"
                    text: qsTr("Spherical perspective")
                    checkable: true
                    checked: videoItem.dewarpType === 3
                    onTriggered: videoItem.set360DewarpType(3)
                }
                MenuItem {
                    objectName: "panoramaLittlePlanetItem"
                    text: qsTr("Little planet (stereographic)")
                    checkable: true
                    checked: videoItem.dewarpType === 4
                    onTriggered: videoItem.set360DewarpType(4)
                }
            }
        }
    }

    // ---- face list and search by image ----
    readonly property bool showsFaceRecognition: !!activeAiService && activeAiService.type === "FaceRecognition"
                                                 && !isTVMode
    function toggleFaceList() {
        showFaceList = !showFaceList
        if (!isParentLockDrag && !isFreezed)
            layoutCellChanged()
    }
    // The channel's enabled AI services that search by image on a server
    // that offers it for the channel.
    readonly property var imageSearchServices: {
        const out = []
        const list = channelData && channelData.aiServices ? channelData.aiServices : []
        for (let i = 0; i < list.length; ++i) {
            const s = list[i]
            if (s && s.imageSearchHuman === true && s.enabled === true
                    && typeof dataService.isServiceSupportedByChannelID === "function"
                    && dataService.isServiceSupportedByChannelID(s.channelID, "open_ai", "cmd", "bypass_cmd_v2"))
                out.push(s)
        }
        return out
    }
    function chooseSearchByImage(button) {
        if (imageSearchServices.length === 1)
            launchSearchByImage(imageSearchServices[0])
        else if (imageSearchServices.length > 1)
            tileMenu(imageSearchMenuLoader).popup(button, 0, button.height)
    }
    function launchSearchByImage(service) {
        if (!service || typeof dataService.isServiceSupportedByChannelID !== "function"
                || !dataService.isServiceSupportedByChannelID(service.channelID, "open_ai", "cmd", "bypass_cmd_v2")) {
            console.warn("search-by-image: cmd_v2 unsupported", channelID, service ? service.subject : "")
            return false
        }
        // The drawn frames must not be in the picture.
        const overlayWas = detectOverlay.visible
        detectOverlay.visible = false
        const image = videoSurface.getCurrentImage()
        detectOverlay.visible = Qt.binding(function() {
            return videoSurface.visible && !videoSurface.cropEnabled && videoItem.feedsDetections
        })
        if (!image || (image.width !== undefined && image.width <= 0)) {
            console.warn("search-by-image: unable to capture current frame", channelID)
            return false
        }
        const path = typeof service.saveImageToTempForDetect === "function" ? service.saveImageToTempForDetect(image) : ""
        if (!path || path === "") {
            console.warn("search-by-image: failed to write snapshot", channelID)
            return false
        }
        imageSearchDialog.active = true
        imageSearchDialog.item.openFor(service, path, channelID)
        return true
    }
    // The frame that hosts the people search, up the item tree.
    function hostFrame() {
        for (let p = parent; p; p = p.parent)
            if (p.humanSearchLoader !== undefined)
                return p
        return null
    }
    Loader {
        id: imageSearchDialog
        objectName: "video_imageSearchDialog"
        active: false
        sourceComponent: Dlg.SearchByImageDialog {
            onSearchRequested: function(aiService, imageId, position) {
                const frame = videoItem.hostFrame()
                if (frame)
                    frame.humanSearchLoader.searchByImage(aiService, imageId, position, [videoItem.channelID])
                else
                    console.warn("search-by-image: no people search to hand the target to", videoItem.channelID)
            }
        }
    }
    Loader {
        id: imageSearchMenuLoader
        active: false
        sourceComponent: Component {
            Menu {
                id: imageSearchMenu
                objectName: "imageSearchMenu"
                Instantiator {
                    model: videoItem.imageSearchServices
                    delegate: MenuItem {
                        required property var modelData
                        text: videoItem.aiServiceEntryText(modelData)
                        ToolTip.visible: hovered && modelData.provider !== ""
                        ToolTip.text: modelData.provider
                        onTriggered: videoItem.launchSearchByImage(modelData)
                    }
                    onObjectAdded: function(index, object) { imageSearchMenu.insertItem(index, object) }
                    onObjectRemoved: function(index, object) { imageSearchMenu.removeItem(object) }
                }
            }
        }
    }

    // The tile's stream state for a debugging user, then the player's own dump.
    function printDebugMessage() {
        const lines = ["ch: " + channelID, "stream id: " + streamId,
                       "connect state: " + (player ? player.connectState : "no player"),
                       "stream status: " + (recordingStatus ? recordingStatus.connectionStatus : "none")]
        if (player) {
            if (isPlayback) {
                if (typeof player.getBufferDuration === "function")
                    lines.push("buffer duration: " + player.getBufferDuration())
                lines.push("ideal speed: " + player.getIdealSpeed())
            }
            if (typeof player.getSourceFPS === "function")
                lines.push("source fps: " + player.getSourceFPS() + ", decode fps: " + player.getDecodeFPS()
                           + ", http: " + player.getHTTPResponse())
        }
        const infos = streamInfos || []
        for (let i = 0; i < infos.length; ++i)
            lines.push("stream " + infos[i].streamId + ": " + infos[i].videoCodec + " " + infos[i].resolution
                       + " " + infos[i].videoFPS + " fps")
        for (let i = 0; i < lines.length; ++i)
            console.log(lines[i])
        if (player && typeof player.printDebugInfo === "function")
            player.printDebugInfo()
        return lines
    }

    readonly property bool hasStreamChoice: !!streamInfos && streamInfos.length > 1 && !isPlayback

    // ---- right-click and manual recording menus ----
    Loader {
        id: rightClickMenuLoader
        active: false
        sourceComponent: Component {
            Menu {
                id: rightClickMenu
                objectName: "rightClickMenu"
                property point at: Qt.point(0, 0)
                MenuItem {
                    objectName: "viewMenuItem"
                    text: qsTr("View")
                    onTriggered: videoItem.showViewConfigMenu(rightClickMenu.at.x, rightClickMenu.at.y)
                }
                MenuItem {
                    objectName: "cameraMenuItem"
                    text: qsTr("Camera")
                    onTriggered: videoItem.tileMenu(cameraMenuLoader).popup(pictureArea, rightClickMenu.at.x,
                                                                            rightClickMenu.at.y)
                }
                MenuItem {
                    objectName: "addActionIconItem"
                    text: qsTr("Add action icon")
                    visible: videoItem.canAddActionIcon
                    height: visible ? implicitHeight : 0
                    onTriggered: videoItem.addActionIconAt(rightClickMenu.at)
                }
            }
        }
    }
    Loader {
        id: manualRecordMenuLoader
        active: false
        sourceComponent: Component {
            Menu {
                id: manualRecordMenu
                objectName: "manualRecordMenu"
                MenuItem {
                    objectName: "enableManualRecordingItem"
                    text: qsTr("Enable Manual Recording")
                    checkable: true
                    checked: videoItem.manualRecording
                    onTriggered: dataService.enableManualRecording(videoItem.channelID, true)
                }
                MenuItem {
                    objectName: "disableManualRecordingItem"
                    text: qsTr("Disable Manual Recording")
                    checkable: true
                    checked: !videoItem.manualRecording
                    onTriggered: dataService.enableManualRecording(videoItem.channelID, false)
                }
            }
        }
    }

    // ---- smart search ----
    // Offered where the channel's server runs the search service and has its
    // search object, with the playback right, a player and an undewarped
    // picture.
    function showsSmartSearch() {
        return player !== null && playbackRight && channelID !== "" && !!autonomyData && !!autonomyData.smartSearch
               && !useVendorDewarp && !isFisheyeDewarped
               && typeof dataService.isServiceSupportedByChannelID === "function"
               && dataService.isServiceSupportedByChannelID(channelID, "ai_search", "SmartSearch", "")
    }

    // ---- AI metadata button and AI service menu ----
    readonly property bool hasAiServices: !!channelData && !!channelData.aiServices && channelData.aiServices.length > 0
    readonly property bool aiOverlayOn: activeAiService !== null
    readonly property bool showsAiMetadataButton: !isPlayback && hasFrame && videoRight && hasAiServices && !isROI_Child
    function aiServiceTypeText(type) {
        switch (type) {
        case "CrossLineDetection": return qsTr("Cross Line Detection")
        case "PeopleCounting": return "People Counting"
        case "CrossLineCounting": return qsTr("Cross-line Counting")
        case "AreaDensity": return qsTr("Area Density")
        case "FaceRecognition": return qsTr("Face Recognition")
        case "AreaIntrusion": return qsTr("Area Intrusion")
        case "AreaStay": return qsTr("Area Stay")
        default: return type
        }
    }
    function aiServiceEntryText(service) {
        const type = aiServiceTypeText(service.type)
        return service.name && service.name !== "" ? qsTr("%1 (%2)").arg(service.name).arg(type) : type
    }
    function aiServiceEntryTooltip(service) {
        const reason = aiMenuReasons[service.subject]
        if (reason)
            return reason
        const status = qsTranslate("FaceSearchPanel", service.status)
        return service.provider && service.provider !== ""
               ? service.provider + qsTr(" / %1: %2").arg(qsTr("Status")).arg(status)
               : qsTr("%1: %2").arg(qsTr("Status")).arg(status)
    }
    // Choosing the checked service again switches the overlay off.
    function chooseAiService(subject) {
        setAiServiceSubject(subject === activeAiServiceSubject ? "off" : subject)
    }
    // Why each service cannot be switched on for this tile (the face-task
    // dewarp's reasons), worked out when the menu opens and again every
    // 300 ms while a face task's fisheye information is still on its way.
    property var aiMenuReasons: ({})
    function rebuildAiServiceMenu() {
        const list = channelData && channelData.aiServices ? channelData.aiServices : []
        const reasons = {}
        let pending = false
        for (let i = 0; i < list.length; ++i) {
            const reason = faceTaskDewarp.getDisableReason(list[i])
            if (reason !== "")
                reasons[list[i].subject] = reason
            pending = pending || faceTaskDewarp.isFisheyeInfoPending(list[i])
        }
        aiMenuReasons = reasons
        if (pending)
            aiMenuRebuildTimer.restart()
    }
    Timer {
        id: aiMenuRebuildTimer
        objectName: "aiMenuRebuildTimer"
        interval: 300
        onTriggered: if (videoItem.menuOpened(aiServiceMenuLoader)) videoItem.rebuildAiServiceMenu()
    }
    Loader {
        id: aiServiceMenuLoader
        active: false
        sourceComponent: Component {
            Menu {
                id: aiServiceMenu
                objectName: "aiServiceMenu"
                onAboutToShow: videoItem.rebuildAiServiceMenu()
                Instantiator {
                    model: videoItem.channelData ? videoItem.channelData.aiServices : []
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "aiServiceItem_" + modelData.subject
                        text: videoItem.aiServiceEntryText(modelData)
                        checkable: true
                        checked: modelData.subject === videoItem.activeAiServiceSubject
                        enabled: modelData.enabled === true && !videoItem.aiMenuReasons[modelData.subject]
                        // A disabled service carries a lock.
                        icon.name: enabled ? "" : "lock"
                        ToolTip.visible: hovered
                        ToolTip.text: videoItem.aiServiceEntryTooltip(modelData)
                        onTriggered: videoItem.chooseAiService(modelData.subject)
                    }
                    onObjectAdded: function(index, object) { aiServiceMenu.insertItem(index, object) }
                    onObjectRemoved: function(index, object) { aiServiceMenu.removeItem(object) }
                }
            }
        }
    }

    // ---- camera menu ----
    Loader {
        id: cameraMenuLoader
        active: false
        sourceComponent: Component {
            Menu {
                id: cameraMenu
                objectName: "cameraMenu"
                MenuItem {
                    objectName: "cameraTitleItem"
                    enabled: false
                    height: 50 + setting.fontOffset
                    readonly property var maker: videoItem.channelData ? videoItem.channelData.manufacturerInfo : null
                    contentItem: Column {
                        Text { text: videoItem.cameraName; font.pixelSize: 14; color: "#dddddd" }
                        Text {
                            objectName: "cameraModelText"
                            text: qsTr("Model : ") + (parent.parent.maker ? parent.parent.maker.cameraBrandText + " "
                                                                            + parent.parent.maker.cameraModelText : "")
                            font.pixelSize: 12
                            color: "#aaaaaa"
                        }
                    }
                }
                MenuItem {
                    objectName: "hevcMessageItem"
                    text: "hevc message"
                    // Offered in debug mode.
                    readonly property bool offered: globalData.enableDebug === true
                    visible: offered
                    height: offered ? implicitHeight : 0
                    onTriggered: videoItem.isShowHEVCMsg = !videoItem.isShowHEVCMsg
                }
                MenuItem {
                    objectName: "printDebugItem"
                    text: "Print debug message"
                    // Offered in debug mode.
                    readonly property bool offered: globalData.enableDebug === true
                    visible: offered
                    height: offered ? implicitHeight : 0
                    onTriggered: videoItem.printDebugMessage()
                }
                MenuItem {
                    objectName: "cameraHomePageItem"
                    text: qsTr("Camera home page")
                    visible: !globalData.isZOLTMachine && dataService.isKeldrum !== true
                    height: visible ? implicitHeight : 0
                    enabled: videoItem.channelData !== null && videoItem.channelData.isSupportCameraHomePage === true
                    onTriggered: videoItem.showCameraPage(videoItem.channelID)
                }
                MenuItem {
                    objectName: "cameraSettingsItem"
                    text: qsTr("Camera settings")
                    visible: dataService.isFederate !== true && dataService.isKeldrum !== true
                    height: visible ? implicitHeight : 0
                    onTriggered: dataService.editChannel(videoItem.channelID)
                }
                MenuSeparator {
                    visible: dataService.isKeldrum !== true
                    height: visible ? implicitHeight : 0
                }
                MenuItem {
                    objectName: "keepAspectRatioItem"
                    text: qsTr("Keep aspect ratio")
                    checkable: true
                    checked: videoItem.keepAspectRatio
                    onTriggered: {
                        videoItem.keepAspectRatio = !videoItem.keepAspectRatio
                        if (!videoItem.isParentLockDrag && !videoItem.isFreezed)
                            videoItem.layoutCellChanged()
                    }
                }
                MenuItem {
                    id: hwAccelItem
                    objectName: "hwAccelItem"
                    text: qsTr("Hardware acceleration")
                    checkable: true
                    checked: videoItem.player !== null && videoItem.player.hwAccelSupported
                             && videoItem.player.enableHwAccel
                    enabled: videoItem.player !== null && videoItem.player.hwAccelSupported
                             && !videoItem.useVendorDewarp
                             && (checked || setting.isMaxHwAccelReached !== true)
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Disable this option if you experience video artifacts or stability issues with your GPU driver.")
                    onTriggered: if (videoItem.player) videoItem.player.enableHwAccel = !videoItem.player.enableHwAccel
                }
                MenuItem {
                    objectName: "showMetadataItem"
                    text: qsTr("Show metadata")
                    checkable: true
                    checked: videoItem.showMetaDataOSD
                    enabled: !videoItem.isPlayback && videoItem.videoRight
                    onTriggered: {
                        videoItem.showMetaDataOSD = !videoItem.showMetaDataOSD
                        videoItem.layoutCellChanged()
                    }
                }
                MenuItem {
                    objectName: "showCounterNameItem"
                    readonly property var service: videoItem.activeAiService
                    text: qsTr("Display counter name and value")
                    checkable: true
                    checked: !!service && service.showLiveCounterName === true
                    visible: !!service && service.type === "CrossLineCounting" && !videoItem.isPlayback
                             && videoItem.videoRight
                    height: visible ? implicitHeight : 0
                    onTriggered: {
                        if (service && typeof service.setShowLiveCounterName === "function")
                            service.setShowLiveCounterName(!(service.showLiveCounterName === true))
                    }
                }
                MenuSeparator {
                    visible: videoItem.hasStreamChoice && !videoItem.isROI_Child
                    height: visible ? implicitHeight : 0
                }
                MenuItem {
                    objectName: "streamOptionLabel"
                    text: qsTr("Stream option")
                    enabled: false
                    visible: videoItem.hasStreamChoice
                    height: visible ? implicitHeight : 0
                }
                MenuItem {
                    objectName: "autoStreamItem"
                    text: qsTr("Auto")
                          + (videoItem.autoSelectStreamEnabled ? " (" + (videoItem.streamId + 1) + ")" : "")
                    visible: videoItem.hasStreamChoice
                    height: visible ? implicitHeight : 0
                    checkable: true
                    checked: videoItem.autoSelectStreamEnabled
                    onTriggered: {
                        const real = videoItem.realPlayerItem
                        real.autoSelectStreamEnabled = !real.autoSelectStreamEnabled
                        if (real.autoSelectStreamEnabled)
                            real.autoSelectStream()
                        videoItem.layoutCellChanged()
                    }
                }
                // One entry per stream, for the first five streams.
                StreamMenuItem { streamIndex: 0 }
                StreamMenuItem { streamIndex: 1 }
                StreamMenuItem { streamIndex: 2 }
                StreamMenuItem { streamIndex: 3 }
                StreamMenuItem { streamIndex: 4 }
            }
        }
    }
    component StreamMenuItem: MenuItem {
        property int streamIndex: 0
        readonly property var info: videoItem.streamInfos && streamIndex < videoItem.streamInfos.length
                                    ? videoItem.streamInfos[streamIndex] : null
        visible: info !== null && videoItem.hasStreamChoice
        height: visible ? implicitHeight : 0
        text: (streamIndex + 1) + ": " + (info ? info.videoCodec + " " + info.resolution : "")
        checkable: true
        checked: !videoItem.autoSelectStreamEnabled && videoItem.streamId === streamIndex
        enabled: !videoItem.wantsLargestStream()
        onTriggered: videoItem.realPlayerItem.manualSelectStream(streamIndex)
    }

    // ---- cell action icons ----
    // The layer exists while the feature is on or the cell already holds
    // icons (stored icons show and work whatever the setting says). It sits
    // on the picture actually shown, hidden while the tile animates.
    readonly property bool actionIconsOffered: setting.enableCellActionIcon === true
    readonly property var actionIconLayer: actionIconLoader.item
    readonly property bool canAddActionIcon: actionIconsOffered && actionIconLayer !== null
                                             && actionIconLayer.editable
                                             && actionIconLayer.icons.length < actionIconLayer.maxIcons
    // `at` in the picture's coordinates.
    function addActionIconAt(at) {
        if (!canAddActionIcon)
            return
        actionIconLayer.addIconAt(actionIconLayer.mapFromItem(pictureArea, at.x, at.y))
    }
    Loader {
        id: actionIconLoader
        objectName: "actionIconLoader"
        readonly property rect shown: videoSurface.hasVideo && videoSurface.dstRect.width > 0
                                      ? videoSurface.dstRect : Qt.rect(0, 0, videoSurface.width, videoSurface.height)
        x: videoSurface.x + shown.x
        y: videoSurface.y + shown.y
        width: shown.width
        height: shown.height
        z: 3
        visible: videoItem.state !== "animating"
        active: videoItem.actionIconsOffered || videoItem.actionIcons !== ""
        sourceComponent: CellActionIconLayer {
            sourceJson: videoItem.actionIcons
            editable: !videoItem.isFreezed && !videoItem.isParentLockDrag
            channelId: videoItem.channelID
            readonly property real groupScale: videoItem.parent && videoItem.parent.targetScale > 0
                                               ? videoItem.parent.targetScale : 1
            counterScaleX: videoItem.scaledWidth > 0 ? videoItem.width / videoItem.scaledWidth / groupScale : 1
            counterScaleY: videoItem.scaledHeight > 0 ? videoItem.height / videoItem.scaledHeight / groupScale : 1
            dialogWindow: videoItem.Window.window
            onCommit: function(json) {
                videoItem.actionIcons = json
                if (!videoItem.isParentLockDrag && !videoItem.isFreezed)
                    videoItem.layoutCellChanged()
            }
        }
    }

    // ---- pointer on the picture ----
    MouseArea {
        id: pictureArea
        objectName: "pictureArea"
        anchors.fill: videoSurface
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: videoItem.enabled
        drag.target: videoSurface.cropEnabled || videoItem.isParentLockDrag || videoItem.is360View
                     || videoItem.framesTakePointer ? null : videoItem
        drag.threshold: 5
        property point pressPoint: Qt.point(0, 0)
        property point lastPoint: Qt.point(0, 0)
        onPressed: function(mouse) {
            pressPoint = Qt.point(mouse.x, mouse.y)
            lastPoint = pressPoint
            if (videoItem.canvasTakesPress())
                videoitemCanvas.onSetMousePressed(true, mouse.x + videoSurface.x, mouse.y + videoSurface.y)
        }
        onReleased: function(mouse) {
            if (videoItem.canvasTakesPress())
                videoitemCanvas.onSetMousePressed(false, mouse.x + videoSurface.x, mouse.y + videoSurface.y)
        }
        onEntered: videoItem.windowEntered(videoItem.guid)
        onClicked: function(mouse) {
            videoItem.windowClicked(videoItem.guid)
            if (mouse.button === Qt.RightButton) {
                const menu = videoItem.tileMenu(rightClickMenuLoader)
                menu.at = Qt.point(mouse.x, mouse.y)
                menu.popup(pictureArea, mouse.x, mouse.y)
            } else if (!videoItem.isFreezed && quadArea.visible) {
                const q = quadArea.mapFromItem(pictureArea, mouse.x, mouse.y)
                quadArea.getMouseClickEvent(q.x, q.y)
            } else if (!videoItem.isFreezed && !videoItem.clickToGo(mouse.x, mouse.y, width, height)
                       && videoItem.isPlayback) {
                // A press that moved to turn a 360 or dewarped view is no click.
                const moved = Math.abs(mouse.x - pressPoint.x) > 5 || Math.abs(mouse.y - pressPoint.y) > 5
                if (!moved || !(videoItem.dewarpType >= 2 || videoItem.isFisheyeDewarped))
                    videoItem.togglePlayPause()
            }
            if (videoItem.isEnableROI && !videoItem.isROI_Child)
                videoitemCanvas.onSetMouseMove(mouse.x + videoSurface.x, mouse.y + videoSurface.y)
        }
        onDoubleClicked: function(mouse) {
            if (videoSurface.cropEnabled && !videoItem.isROI_Child) {
                videoItem.adjustZoomCenter(mouse.x / width, mouse.y / height)
                videoItem.zoomFactor = Math.min(95, videoItem.zoomFactor + 5)
                return
            }
            videoItem.windowDoubleClicked(videoItem.guid)
        }
        onWheel: function(wheel) {
            if (!videoItem.isFreezed && videoItem.is360View) {
                videoSurface.mouseZoomed(wheel.angleDelta.y)
                videoItem.layoutCellChanged()
                return
            }
            if (videoItem.isFreezed || !videoSurface.cropEnabled || videoItem.isROI_Child) {
                wheel.accepted = false
                return
            }
            videoItem.adjustZoomCenter(wheel.x / width, wheel.y / height)
            const step = wheel.angleDelta.y > 0 ? 5 : -5
            videoItem.zoomFactor = Math.max(0, Math.min(95, videoItem.zoomFactor + step))
        }
        onPositionChanged: function(mouse) {
            if (pressed && !videoItem.isFreezed) {
                if (videoSurface.cropEnabled && !videoItem.isROI_Child) {
                    videoItem.panCrop((lastPoint.x - mouse.x) / width, (lastPoint.y - mouse.y) / height)
                } else if (videoItem.is360View && !videoItem.isEnableROI) {
                    videoSurface.mouseMoved(mouse.x - lastPoint.x, mouse.y - lastPoint.y)
                    videoItem.layoutCellChanged()
                }
                lastPoint = Qt.point(mouse.x, mouse.y)
            }
            if (!videoItem.isFreezed && !videoItem.isROI_Child
                    && ((videoItem.videoActived && videoItem.isEnableROI) || videoItem.isSupportedFisheye))
                videoitemCanvas.onSetMouseMove(mouse.x + videoSurface.x, mouse.y + videoSurface.y)
            if (drag.active)
                videoItem.windowPositionChanged(videoItem.guid, true, mouse.x + videoSurface.x, mouse.y + videoSurface.y)
        }
        drag.onActiveChanged: {
            if (drag.active) {
                videoItem.z = 6
                videoItem.windowDragActived(videoItem.guid)
            } else {
                videoItem.z = 2
                videoItem.windowDroped(videoItem.guid, pictureArea.mouseX + videoSurface.x,
                                       pictureArea.mouseY + videoSurface.y)
            }
        }
    }
}
