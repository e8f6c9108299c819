import QtQuick 2.12
import com.zolt.video 1.0
import com.zolt.ardundata 1.0

// A face-recognition task of the server may analyse one dewarped virtual
// camera of a fisheye picture. While the tile shows that task's results this
// overlay lays the same dewarped view over the tile's picture, so that the
// task's face boxes match what is shown, and locks the tile's own fisheye
// controls. A tile that dewarps on the client already (a dewarped child, or
// a parent with dewarped children) refuses such a task: two dewarpings of
// one picture would conflict.
Item {
    id: faceTaskDewarp

    property var videoItem: null
    property var sourceSurface: null
    property var aiService: null
    // "subject:taskID" -> a request for the task's fisheye information runs.
    property var fisheyeInfoRequestingTasks: ({})
    property bool active: false
    property bool controlLocked: false
    property string taskID: ""
    property int viewType: ZoltArdunFisheyeInfo.None
    property vector3d ptz: Qt.vector3d(0, 0, 1)

    readonly property string lockTooltip:
        qsTr("Fisheye dewarp control is locked because the AI task has enabled fisheye dewarp.")
    readonly property string restrictedCellTooltip:
        qsTr("This AI task uses fisheye dewarp and cannot be enabled while this cell has a dewarped fisheye ROI child.")
    readonly property string checkingTaskTooltip: qsTr("Checking whether this AI task uses fisheye dewarp.")

    signal controlLockActivated()
    signal rejectAiServiceRequested()

    visible: active
    // A change of the tile's service re-evaluates (its binding is current here).
    onAiServiceChanged: refresh(false)
    onControlLockedChanged: if (controlLocked) controlLockActivated()

    function release() {
        active = false
        controlLocked = false
        taskID = ""
        viewType = ZoltArdunFisheyeInfo.None
        ptz = Qt.vector3d(0, 0, 1)
    }

    function supportsClientDewarp() {
        return !!videoItem && videoItem.isSupportedFisheye === true
    }
    function isRestrictedCell() {
        return supportsClientDewarp() && (videoItem.isROI_Child === true || videoItem.childItemCount > 0)
    }
    function isFaceRecognitionTask(service) {
        return !!service && service.type === "FaceRecognition" && !!service.taskID && service.taskID !== ""
    }
    function isEnabledFaceTask(service) {
        return isFaceRecognitionTask(service) && service.enabled === true
    }
    function infoFailed(service) {
        return !!service.faceFisheyeInfoError && service.faceFisheyeInfoError !== ""
    }
    function taskKey(service) {
        return service.subject + ":" + service.taskID
    }
    function setRequesting(key, requesting) {
        const map = Object.assign({}, fisheyeInfoRequestingTasks)
        if (requesting)
            map[key] = true
        else
            delete map[key]
        fisheyeInfoRequestingTasks = map
    }
    // Asks once for a task's fisheye information; an answered or failed
    // request is repeated only when forced.
    function ensureFisheyeInfo(service, force) {
        if (!isFaceRecognitionTask(service))
            return
        const key = taskKey(service)
        if (service.faceFisheyeInfoReady === true || (infoFailed(service) && !force)) {
            setRequesting(key, false)
            return
        }
        if (fisheyeInfoRequestingTasks[key] === true && !force)
            return
        setRequesting(key, true)
        if (typeof service.fetchFaceTaskFisheyeInfo === "function")
            service.fetchFaceTaskFisheyeInfo(force === true)
    }
    // A service object that cannot ask for the information has none to wait
    // for: its task is taken as one without fisheye settings.
    function isFisheyeInfoPending(service) {
        return isRestrictedCell() && isEnabledFaceTask(service) && typeof service.fetchFaceTaskFisheyeInfo === "function"
               && service.faceFisheyeInfoReady !== true && !infoFailed(service)
    }
    function isDewarpFaceTaskBlocked(service) {
        return isRestrictedCell() && isEnabledFaceTask(service) && service.faceFisheyeInfoReady === true
               && service.faceFisheyeDewarpEnabled === true
    }
    function getDisableReason(service) {
        if (!isRestrictedCell() || !isEnabledFaceTask(service))
            return ""
        ensureFisheyeInfo(service, false)
        if (isFisheyeInfoPending(service))
            return checkingTaskTooltip
        if (isDewarpFaceTaskBlocked(service))
            return restrictedCellTooltip
        return ""
    }

    function refresh(force) {
        const service = aiService
        // A dewarping face task on a tile that dewarps on the client is refused.
        if (isRestrictedCell() && isFaceRecognitionTask(service)) {
            ensureFisheyeInfo(service, force)
            if (service.faceFisheyeInfoReady === true && service.faceFisheyeDewarpEnabled === true) {
                release()
                rejectAiServiceRequested()
                return
            }
        }
        const live = !!videoItem && !!videoItem.player && videoItem.player.streamMode === ZoltPlayer.Live
        if (!videoItem || !isEnabledFaceTask(service) || !supportsClientDewarp() || isRestrictedCell() || !live) {
            release()
            return
        }
        if (taskID !== "" && taskID !== service.taskID)
            release()
        if (infoFailed(service) && !force) {
            release()
            return
        }
        if (typeof service.fetchFaceTaskFisheyeInfo === "function")
            service.fetchFaceTaskFisheyeInfo(force === true)
        if (service.faceFisheyeInfoReady !== true) {
            if (infoFailed(service))
                release()
            return
        }
        if (service.faceFisheyeDewarpEnabled !== true) {
            release()
            return
        }
        taskID = service.taskID
        viewType = service.faceFisheyeViewType
        const p = service.faceFisheyePTZ
        ptz = Qt.vector3d(p.x, p.y, p.z)
        controlLocked = true
        active = viewType === ZoltArdunFisheyeInfo.VCAM
    }

    // Answers of the task's fisheye query re-evaluate the shown task.
    Connections {
        target: faceTaskDewarp.aiService
        ignoreUnknownSignals: true
        function onFaceFisheyeInfoChanged() {
            const service = faceTaskDewarp.aiService
            if (faceTaskDewarp.isFaceRecognitionTask(service)
                    && (service.faceFisheyeInfoReady === true || faceTaskDewarp.infoFailed(service)))
                faceTaskDewarp.setRequesting(faceTaskDewarp.taskKey(service), false)
            faceTaskDewarp.refresh(false)
        }
    }

    // The dewarped view, over the tile surface's picture rectangle.
    x: sourceSurface ? sourceSurface.x + sourceSurface.dstRect.x : 0
    y: sourceSurface ? sourceSurface.y + sourceSurface.dstRect.y : 0
    width: sourceSurface ? sourceSurface.dstRect.width : 0
    height: sourceSurface ? sourceSurface.dstRect.height : 0

    Loader {
        id: overlayLoader
        objectName: "faceTaskOverlayLoader"
        anchors.fill: parent
        active: faceTaskDewarp.active
        sourceComponent: Component {
            Item {
                id: overlay
                property var dewarper: null
                ZoltVideoSurface {
                    id: overlaySurface
                    objectName: "faceTaskSurface"
                    anchors.fill: parent
                    fillMode: faceTaskDewarp.videoItem && faceTaskDewarp.videoItem.keepAspectRatio
                              ? ZoltVideoSurface.KeepAspectRatio : ZoltVideoSurface.Stretch
                    ratio: faceTaskDewarp.videoItem ? faceTaskDewarp.videoItem.ratio : 1
                    channelID: faceTaskDewarp.videoItem ? faceTaskDewarp.videoItem.channelID : ""
                    outputSize: faceTaskDewarp.sourceSurface ? faceTaskDewarp.sourceSurface.outputSize : Qt.size(0, 0)
                }
                Component {
                    id: dewarperComponent
                    ZoltFisheyeDewarper {}
                }
                function applyView() {
                    const item = faceTaskDewarp.videoItem
                    if (!dewarper || !item)
                        return
                    dewarper.fisheyeViewType = ZoltFisheyeDewarper.VCAM
                    dewarper.fisheyeMountType = item.iMountType
                    dewarper.dewarped = true
                    dewarper.setFishEyePTZ(0, faceTaskDewarp.ptz)
                }
                Component.onCompleted: {
                    const d = dewarperComponent.createObject(overlay)
                    if (!d)
                        return
                    d.parentID = Qt.binding(function() {
                        return faceTaskDewarp.videoItem ? faceTaskDewarp.videoItem.guid : ""
                    })
                    d.isFisheyeROIChild = true
                    d.input = Qt.binding(function() {
                        return faceTaskDewarp.videoItem ? faceTaskDewarp.videoItem.player : null
                    })
                    d.outputSize = Qt.binding(function() { return overlaySurface.outputSize })
                    d.output = overlaySurface
                    d.fishEyeBrandType = Qt.binding(function() {
                        return faceTaskDewarp.videoItem ? faceTaskDewarp.videoItem.fisheyeDewarpMethod
                                                        : ZoltPlayer.None_FT
                    })
                    dewarper = d
                    applyView()
                }
                Component.onDestruction: {
                    if (dewarper) {
                        const d = dewarper
                        dewarper = null
                        d.release()
                        d.destroy()
                    }
                }
                Connections {
                    target: faceTaskDewarp
                    function onPtzChanged() { overlay.applyView() }
                    function onViewTypeChanged() { overlay.applyView() }
                }
                Connections {
                    target: faceTaskDewarp.videoItem
                    ignoreUnknownSignals: true
                    function onIMountTypeChanged() { overlay.applyView() }
                    function onFisheyeDewarpMethodChanged() { overlay.applyView() }
                }
            }
        }
    }
}
