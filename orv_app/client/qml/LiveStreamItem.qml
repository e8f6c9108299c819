import QtQuick 2.12
import QtQuick.Controls
import com.zolt.video 1.0
import com.zolt.ardundata 1.0

// A small live window of one camera (an e-map camera's live window, a
// drop-template slot, the intercom page): one live player, a status overlay,
// digital zoom by wheel and drag, edge resizing inside an e-map, a caption
// bar in edit mode and two context menus. No timeline, PTZ or fisheye.
BaseItem {
    id: liveStream
    itemType: "LiveStreamItem"
    property string cameraName: "Camera"
    property string channelID: ""
    property int streamId: 0
    property alias player: streamPlayer
    property bool topScale: false
    property bool bottomScale: false
    property bool leftScale: false
    property bool rightScale: false
    readonly property bool hasVideo: streamSurface.hasVideo
    property bool isEditMode: false
    // The drop template's older name of the edit mode.
    property bool editMode: false
    onEditModeChanged: isEditMode = editMode
    property string cameraIconSrc: "../images/ic_security_camera.svg"
    property var parentIconItem: null
    property var parentEmapItem: null
    property var chAccessRight: null
    readonly property bool videoRight: chAccessRight ? chAccessRight.videoRight === true : false
    readonly property bool audioRight: videoRight && !!chAccessRight && chAccessRight.audioRight === true
    property bool isRemoved: false
    readonly property bool isGuardTakeOver: dataService.isGuardTakeOver === true
    readonly property bool isGuard: dataService.isGuard === true
    property bool isORV: false
    readonly property bool isTookover: streamPlayer.isTookover === true
    readonly property int connectState: streamPlayer.connectState
    property bool audioEnabled: false
    property bool isSipPlayer: false
    readonly property bool isShowNotSupportIcon: streamPlayer.recvUnsupportH265Notify
    readonly property bool isPlayback: streamPlayer.streamMode === ZoltPlayer.Playback
    property var channelData: null
    property bool keepAspectRatio: false
    property bool autoSelectStreamEnabled: true
    readonly property var streamInfos: isRemoved || !channelData || (isGuard && !isGuardTakeOver)
                                       ? [] : channelData.streamInfos
    property alias surface: streamSurface
    // Set once an e-map edge drag runs.
    property var resizeEdges: null
    readonly property int resizeMargin: 6
    signal syncAction(string funcName, real param)
    signal showViewConfigMenu(int x, int y)
    signal showCameraPage(string channelID)
    // The drop template listens for its slot's removal.
    signal closeWindow()

    // The grid test's host may answer for the data service.
    function lookupChannel(id) {
        if (id === "")
            return null
        let p = parent
        while (p && typeof p.getChannel !== "function")
            p = p.parent
        if (p)
            return p.getChannel(id)
        return typeof dataService.getChannel === "function" ? dataService.getChannel(id) : null
    }
    function bindingToChannel() {
        chAccessRight = channelID !== "" && dataService.accessright
                        ? dataService.accessright.getArdunChannelRight(channelID) : null
        streamPlayer.channelID = channelID
        channelData = lookupChannel(channelID)
        if (channelData) {
            isRemoved = channelData.isRemoved === true
            cameraName = channelData.channelName
            isORV = channelData.isORV === true
            if (channelData.cameraType === ZoltArdunChannel.PTZCamera
                    || (channelData.ptzInfo && channelData.ptzInfo.ptzSupport === true))
                cameraIconSrc = "../images/ic_PTZ_camera.svg"
            else if (channelData.cameraType === ZoltArdunChannel.FisheyeCamera)
                cameraIconSrc = "../images/ic_fisheye_camera.svg"
            else
                cameraIconSrc = "../images/ic_security_camera.svg"
        } else {
            isRemoved = true
        }
        outputSizeTimer.restart()
    }
    onChannelIDChanged: bindingToChannel()
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCameraModelChanged() { liveStream.bindingToChannel() }
    }

    // ---- player lifetime: with a parent only ----
    property bool playerCreated: false
    function createPlayer() {
        if (playerCreated || !parent)
            return
        playerCreated = true
        streamPlayer.create()
    }
    function releasePlayer() {
        if (!playerCreated)
            return
        playerCreated = false
        streamPlayer.release()
    }
    // Kept for the drop template, which binds the channel and starts at once.
    function start() {
        bindingToChannel()
        createPlayer()
    }
    onParentChanged: parent ? createPlayer() : releasePlayer()
    Component.onCompleted: {
        if (channelID !== "")
            bindingToChannel()
        createPlayer()
    }
    // The engine may still call the player back after its release: it
    // outlives the item for a while.
    Component.onDestruction: {
        releasePlayer()
        streamPlayer.output = null
        streamPlayer.detachAndDeleteLater(3000)
    }
    onStateChanged: if (state === "delete") closeWindow()

    ZoltPlayer {
        id: streamPlayer
        useSSL: dataService.useSSL
        ip: dataService.ip
        port: dataService.port
        username: dataService.username
        password: dataService.password
        streamId: liveStream.streamId
        output: streamSurface
        streamMode: ZoltPlayer.Live
        audioEnabled: liveStream.audioEnabled
        parentActived: liveStream.audioEnabled
        accessright: liveStream.videoRight
        audioright: liveStream.audioRight
        isSipPlayer: liveStream.isSipPlayer
    }
    // A handler object of its own rather than a handler on the player: the
    // player outlives this item (given away on destruction), and a handler
    // on it could only be dropped a turn later, after this item's context was
    // gone, which crashed in the QML engine.
    Connections {
        target: streamPlayer
        function onNeedSyncSeek(time) { liveStream.syncAction("seek", time) }
    }

    // ---- stream choice ----
    function windowDiagonal() {
        const r = streamSurface.mapToItem(null, 0, 0, streamSurface.width, streamSurface.height)
        return Math.floor(Math.sqrt(r.width * r.width + r.height * r.height))
    }
    function chooseStream() {
        if (!channelData)
            return
        const id = streamSurface.cropEnabled ? channelData.getLargestStreamId()
                                             : channelData.getAutoSelectStreamId(windowDiagonal(), "MJPEG")
        if (id >= 0 && id !== streamId) {
            console.log("live stream ch:", channelID, "auto select stream", id)
            streamId = id
        }
    }
    function manualSelectStream(id) {
        autoSelectStreamEnabled = false
        streamId = id
    }
    function reportOutputSize() {
        const r = streamSurface.mapToItem(null, 0, 0, streamSurface.width, streamSurface.height)
        streamSurface.outputSize = Qt.size(Math.round(r.width), Math.round(r.height))
    }
    // The output size follows 1.5 s after the last size change.
    Timer {
        id: outputSizeTimer
        objectName: "liveStreamOutputSizeTimer"
        interval: 1500
        onTriggered: liveStream.reportOutputSize()
    }

    ZoltVideoSurface {
        id: streamSurface
        objectName: "liveStreamSurface"
        anchors.fill: parent
        anchors.margins: liveStream.resizeMargins
        channelID: liveStream.channelID
        fillMode: liveStream.keepAspectRatio ? ZoltVideoSurface.KeepAspectRatio : ZoltVideoSurface.Stretch
        downScale: 1
        onWidthChanged: outputSizeTimer.restart()
        onHeightChanged: outputSizeTimer.restart()
        // Every output-size change chooses again, automatic or not: a stream
        // chosen by hand holds until the window size next changes.
        onOutputSizeChanged: liveStream.chooseStream()
    }

    // ---- digital zoom ----
    function recentreZoom(mx, my) {
        const r = streamSurface.cropRect
        const nx = Math.max(0, Math.min(1 - r.width, (mx / streamSurface.width - 0.5) * r.width + r.x))
        const ny = Math.max(0, Math.min(1 - r.height, (my / streamSurface.height - 0.5) * r.height + r.y))
        streamSurface.cropRect = Qt.rect(nx, ny, r.width, r.height)
    }
    function panZoom(dx, dy) {
        const r = streamSurface.cropRect
        const nx = Math.max(0, Math.min(1 - r.width, r.x - dx / streamSurface.width * r.width))
        const ny = Math.max(0, Math.min(1 - r.height, r.y - dy / streamSurface.height * r.height))
        streamSurface.cropRect = Qt.rect(nx, ny, r.width, r.height)
    }
    // One wheel notch: in or out by 0.05 of the crop size.
    function wheelZoom(zoomIn) {
        const r = streamSurface.cropEnabled ? streamSurface.cropRect : Qt.rect(0, 0, 1, 1)
        if (zoomIn) {
            const w = r.width - 0.05, h = r.height - 0.05
            if (w < 0.05 || h < 0.05)
                return
            streamSurface.cropRect = Qt.rect(Math.min(1 - w, r.x + 0.025), Math.min(1 - h, r.y + 0.025), w, h)
            streamSurface.cropEnabled = true
            return
        }
        if (!streamSurface.cropEnabled)
            return
        const w = r.width + 0.05, h = r.height + 0.05
        if (w >= 1.0 || h >= 1.0) {
            streamSurface.cropRect = Qt.rect(0, 0, 1, 1)
            streamSurface.cropEnabled = false
            return
        }
        streamSurface.cropRect = Qt.rect(Math.max(0, Math.min(1 - w, r.x - 0.025)),
                                         Math.max(0, Math.min(1 - h, r.y - 0.025)), w, h)
    }
    onKeepAspectRatioChanged: outputSizeTimer.restart()

    // ---- e-map edge resizing ----
    function edgeResize(dx, dy) {
        const e = resizeEdges
        const emap = parentEmapItem
        let nx = x, ny = y, nw = width, nh = height
        if (e.right)
            nw = Math.max(30, Math.min(emap.width - x, width + dx))
        if (e.bottom)
            nh = Math.max(30, Math.min(emap.height - y, height + dy))
        if (e.left) {
            const left = Math.max(0, Math.min(x + width - 30, x + dx))
            nw = x + width - left
            nx = left
        }
        if (e.top) {
            const top = Math.max(0, Math.min(y + height - 30, y + dy))
            nh = y + height - top
            ny = top
        }
        x = nx; y = ny; width = nw; height = nh
        windowPositionChanged(guid, true, 0, 0)
    }

    // ---- status overlay ----
    readonly property bool needsExtension: isShowNotSupportIcon
    readonly property bool standbyNotTakenOver: isGuard && !isGuardTakeOver
    readonly property bool statusShown: needsExtension || !hasVideo || !videoRight || isRemoved || standbyNotTakenOver
    function statusIcon() {
        if (needsExtension)
            return "../images/ic_notification_no_extension.svg"
        if (standbyNotTakenOver)
            return "../images/ic_channel_no_recording.svg"
        if (isRemoved)
            return "../images/ic_channel_camera_removed.svg"
        if (!videoRight)
            return "../images/ic_channel_nopermission.svg"
        if (connectState === ZoltPlayer.Disconnected)
            return "../images/ic_channel_disconnected.svg"
        if (connectState === ZoltPlayer.Error)
            return "../images/ic_channel_error.svg"
        return "../images/ic_channel_connecting.svg"
    }
    function statusText() {
        if (needsExtension)
            return qsTr("Video Extensions Required")
        if (dataService.guardStatus === 2) // the standby server runs normally
            return qsTr("Standby")
        if (isRemoved || dataService.guardStatus === 3) // no standby pairing set
            return qsTr("Camera removed")
        if (!videoRight)
            return qsTr("Access not allowed")
        if (connectState === ZoltPlayer.Disconnected)
            return qsTr("Disconnected")
        if (connectState === ZoltPlayer.Error)
            return qsTr("Error")
        return qsTr("Connecting")
    }
    Rectangle {
        objectName: "liveStreamStatus"
        anchors.fill: streamSurface
        visible: liveStream.statusShown
        color: "#28292C"
        Column {
            anchors.centerIn: parent
            spacing: 4
            Image {
                objectName: "liveStreamStatusIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                source: liveStream.statusIcon()
                width: 32
                height: 32
            }
            Text {
                objectName: "liveStreamStatusText"
                anchors.horizontalCenter: parent.horizontalCenter
                color: "#dddddd"
                text: liveStream.statusText()
            }
        }
    }

    // ---- pointer on the video ----
    MouseArea {
        id: videoArea
        objectName: "liveStreamVideoArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        property point last: Qt.point(0, 0)
        property bool moved: false
        onPressed: function(mouse) {
            last = Qt.point(mouse.x, mouse.y)
            moved = false
            liveStream.resizeEdges = null
            if (mouse.button === Qt.RightButton)
                return
            if (liveStream.parentIconItem && liveStream.parentEmapItem) {
                const e = liveStream.edgesAt(mouse.x, mouse.y, liveStream.resizeMargin)
                if (e.left || e.right || e.top || e.bottom)
                    liveStream.resizeEdges = e
            }
        }
        onPositionChanged: function(mouse) {
            if (!(mouse.buttons & Qt.LeftButton))
                return
            const dx = mouse.x - last.x, dy = mouse.y - last.y
            if (dx === 0 && dy === 0)
                return
            moved = true
            if (liveStream.resizeEdges) {
                liveStream.edgeResize(dx, dy)
                // The window moved under the pointer by its left and top edges.
                last = Qt.point(liveStream.resizeEdges.left ? last.x : mouse.x,
                                liveStream.resizeEdges.top ? last.y : mouse.y)
                return
            }
            if (streamSurface.cropEnabled) {
                liveStream.panZoom(dx, dy)
                last = Qt.point(mouse.x, mouse.y)
            } else {
                liveStream.windowPositionChanged(liveStream.guid, true, dx, dy)
            }
        }
        onReleased: liveStream.resizeEdges = null
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton) {
                liveStream.showConfigMenu(mouse)
                return
            }
            if (!moved)
                liveStream.windowClicked(liveStream.guid)
        }
        onDoubleClicked: function(mouse) {
            if (mouse.button !== Qt.LeftButton)
                return
            if (streamSurface.cropEnabled)
                liveStream.recentreZoom(mouse.x - streamSurface.x, mouse.y - streamSurface.y)
            else
                liveStream.state = "manualDelete"
        }
        onWheel: function(wheel) {
            const notches = Math.max(1, Math.round(Math.abs(wheel.angleDelta.y) / 120))
            for (let i = 0; i < notches; ++i)
                liveStream.wheelZoom(wheel.angleDelta.y > 0)
        }
    }

    // ---- caption bar (edit mode) ----
    Rectangle {
        objectName: "liveStreamCaption"
        anchors.left: streamSurface.left
        anchors.right: streamSurface.right
        anchors.top: streamSurface.top
        height: 24
        color: "#cc1e1f22"
        opacity: liveStream.isEditMode && videoArea.containsMouse ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        Image {
            id: captionIcon
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: liveStream.cameraIconSrc
        }
        Text {
            anchors.left: captionIcon.right
            anchors.leftMargin: 4
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            color: "white"
            text: liveStream.cameraName
        }
        ToolButton {
            id: closeButton
            objectName: "liveStreamClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height
            text: "\u2715"
            ToolTip.text: qsTr("Close")
            ToolTip.visible: hovered
            onClicked: liveStream.state = "manualDelete"
        }
    }

    // ---- context menus ----
    readonly property bool menuAllowed: globalData.enableDebug === true
                                        || (!!dataService.accessright && dataService.accessright.emapManagementRight === true)
    readonly property bool hasStreamChoice: !isPlayback && !!streamInfos && streamInfos.length > 1
    function showConfigMenu(mouse) {
        if (!menuAllowed)
            return
        rootMenu.popup(videoArea, mouse.x, mouse.y)
    }
    Menu {
        id: rootMenu
        objectName: "liveStreamRootMenu"
        MenuItem {
            objectName: "liveStreamViewItem"
            text: qsTr("View")
            onTriggered: {
                const p = videoArea.mapToItem(null, rootMenu.x, rootMenu.y)
                liveStream.showViewConfigMenu(p.x, p.y)
            }
        }
        Menu {
            id: cameraMenu
            objectName: "liveStreamCameraMenu"
            title: qsTr("Camera")
            MenuItem { text: liveStream.cameraName; enabled: false }
            MenuItem {
                objectName: "liveStreamModelItem"
                text: qsTr("Model") + " " + (liveStream.channelData && liveStream.channelData.manufacturerInfo
                                             ? liveStream.channelData.manufacturerInfo.getBrandModelText() : "")
                enabled: false
            }
            MenuItem {
                objectName: "liveStreamHomePageItem"
                text: qsTr("Camera home page")
                visible: globalData.isZOLTMachine !== true && dataService.isKeldrum !== true
                height: visible ? implicitHeight : 0
                enabled: !!liveStream.channelData && liveStream.channelData.isSupportCameraHomePage === true
                onTriggered: liveStream.showCameraPage(liveStream.channelID)
            }
            MenuItem {
                objectName: "liveStreamSettingsItem"
                text: qsTr("Camera settings")
                visible: dataService.isFederate !== true && dataService.isKeldrum !== true
                height: visible ? implicitHeight : 0
                onTriggered: dataService.editChannel(liveStream.channelID)
            }
            MenuItem {
                objectName: "liveStreamAspectItem"
                text: qsTr("Keep aspect ratio")
                checkable: true
                checked: liveStream.keepAspectRatio
                onTriggered: liveStream.keepAspectRatio = !liveStream.keepAspectRatio
            }
            MenuItem {
                objectName: "liveStreamHwAccelItem"
                text: qsTr("Hardware acceleration")
                checkable: true
                checked: streamPlayer.enableHwAccel
                enabled: streamPlayer.hwAccelSupported && (setting.isMaxHwAccelReached !== true || checked)
                onTriggered: streamPlayer.enableHwAccel = !streamPlayer.enableHwAccel
            }
            Menu {
                id: streamMenu
                objectName: "liveStreamStreamMenu"
                title: qsTr("Stream option")
                enabled: liveStream.hasStreamChoice
                MenuItem {
                    objectName: "liveStreamAutoItem"
                    text: qsTr("Auto") + (liveStream.autoSelectStreamEnabled ? " (" + (liveStream.streamId + 1) + ")" : "")
                    checkable: true
                    checked: liveStream.autoSelectStreamEnabled
                    onTriggered: {
                        liveStream.autoSelectStreamEnabled = !liveStream.autoSelectStreamEnabled
                        if (liveStream.autoSelectStreamEnabled)
                            liveStream.chooseStream()
                    }
                }
                Repeater {
                    model: liveStream.streamInfos ? Math.min(5, liveStream.streamInfos.length) : 0
                    delegate: MenuItem {
                        objectName: "liveStreamStream" + index
                        readonly property var info: liveStream.streamInfos[index]
                        text: (index + 1) + ": " + (info ? info.videoCodec + " " + info.resolution : "")
                        checkable: true
                        checked: !liveStream.autoSelectStreamEnabled && liveStream.streamId === index
                        onTriggered: liveStream.manualSelectStream(index)
                    }
                }
            }
        }
    }

    // ---- event flash ----
    function triggerEventFlash() {
        flash.stop()
        flash.start()
    }
    SequentialAnimation {
        id: flash
        loops: 20
        ColorAnimation { target: liveStream; property: "alarmColor"; to: "red"; duration: 250 * globalData.animationDurationRatio }
        ColorAnimation { target: liveStream; property: "alarmColor"; to: "transparent"; duration: 250 * globalData.animationDurationRatio }
    }
}
