import QtQuick
import QtQuick.Controls
import "dialog/eventrule"
import "qrc:/CameraSettingsHelper.js" as Helper
import "qrc:/CameraRequest.js" as Request

// How one or more cameras stream, record and take snapshots: step 3 of the
// add wizard (addCameraMode) and the stream tab of the edit popup. The page
// loads the server's settings record for the cameras, shows it in its
// sections and writes every change back into the record; the host sends the
// record with its own Add or Apply request. With one edited camera it also
// tries the settings on the live stream (preview).
Item {
    id: page
    objectName: "configCameraPage"
    implicitWidth: 760
    implicitHeight: 900

    // ---- inputs ----
    property bool addCameraMode: true
    property string autonomyGUID: ""
    property var cameraArray: []
    property int requestTimeoutMs: 90000
    // The preview's pause between tries (a seam for tests) and its limits.
    property int previewRetryMs: 1000
    property int previewApplyTries: 6
    property int previewStatusTries: 61
    property int previewImageTries: 6

    // ---- the record and what the sections show ----
    property var cameraSettingOption: null
    property bool differentModel: false
    property int streamCount: 0
    property int currentStreamIndex: 0
    property var currentStreamObj: null
    property bool enableRecording: true
    property bool enableSnapshot: false
    property bool enableMirror: false
    property int autoSnapshotStreamIndex: 0
    property bool saveToServerFolder: true
    property bool userDefineFisheye: false
    property bool lensEnabled: false
    property bool audioEnabled: false
    property bool edgeShown: false
    property bool edgeEnabled: false
    property int preRecordingTime: 5
    property int postRecordingTime: 10
    property int snapshotInterval: 10
    property string remoteIp: ""
    property string remoteShare: ""
    property string remoteFolder: ""
    property string remoteAccount: ""
    property string remotePassword: ""

    // ---- start-up and constraint state ----
    property bool modelCheckDone: false
    property bool settingsDone: false
    property bool scheduleDone: false
    property bool queryNetworkFailed: false
    property bool isQueryData: false
    property bool isGetStreamConstraint: false
    property bool isUpdatingUI: false
    property var pendingRecord: null
    property bool recordWaiting: false
    // Answers of an earlier load are dropped.
    property int generation: 0

    property string tempRecordingScheduleGUID: ""
    property string tempSnapshotScheduleGUID: ""
    property string tempEdgeRecordingScheduleGUID: ""
    property string editScheduleMode: "recording"
    property bool needEmitScheduleHint: false

    // ---- option lists ({text, value}) and their selections ----
    property var protocolList: []
    property int protocolIndex: -1
    property var captureModeList: []
    property int captureModeIndex: -1
    property var rotateList: []
    property int rotateIndex: -1
    property var mountTypeList: []
    property int mountTypeIndex: -1
    property var displayModeList: []
    property int displayModeIndex: -1
    property var lensList: []
    property int lensIndex: -1
    property var resolutionList: []
    property int resolutionIndex: -1
    property var frameRateList: []
    property int frameRateIndex: -1
    property var codecList: []
    property int codecIndex: -1
    property var bitrateControlList: []
    property int bitrateControlIndex: -1
    property var qualityList: []
    property int qualityIndex: -1
    property var bitrateList: []
    property int bitrateIndex: -1
    property var recordingScheduleList: []
    property int recordingScheduleIndex: -1
    property var snapshotScheduleList: []
    property int snapshotScheduleIndex: -1
    property var edgeScheduleList: []
    property int edgeScheduleIndex: -1
    readonly property var snapshotIntervals: [1, 2, 3, 4, 5, 6, 10, 12, 15, 30, 60]

    // ---- preview ----
    // 0 idle, 1 applying the settings, 2 waiting for the stream, 3 loading
    // the picture, 4 shown, -1 given up.
    property int previewStage: 0
    property int previewTries: 0
    property var previewCamera: null
    property string previewSource: ""
    property bool previewPainted: false
    property int previewGeneration: 0
    property var previewRetry: null

    readonly property bool severalAdded: addCameraMode && cameraArray.length > 1
    readonly property bool severalEdited: !addCameraMode && cameraArray.length > 1
    readonly property bool multiStream: !!cameraSettingOption && Helper.flag(cameraSettingOption.support_multi_stream)
    // Kept apart from the record, whose fields change in place.
    property bool multiMode: false

    signal showLoadingOverlay()
    signal closeLoadingOverlay()
    signal serverDisconnected()
    signal scheduleNotify()
    signal showSchedulePopup(string guid)
    signal showPreviewPopup(string source, real x, real y)
    signal hidePreviewPopup()
    signal showZdewarpSetting(string chGUID, int streamId, int mountType)
    signal queryPreviewCameraObj()

    Component { id: timerComponent; Timer { repeat: false } }

    // ---- interface ----

    function clear() {
        generation += 1
        stopPreview()
        cameraSettingOption = null
        pendingRecord = null
        recordWaiting = false
        differentModel = false
        streamCount = 0
        multiMode = false
        currentStreamIndex = 0
        currentStreamObj = null
        modelCheckDone = false
        settingsDone = false
        scheduleDone = false
        queryNetworkFailed = false
        isQueryData = false
        isGetStreamConstraint = false
        isUpdatingUI = false
        enableRecording = true
        enableSnapshot = false
        enableMirror = false
        autoSnapshotStreamIndex = 0
        snapshotInterval = 10
        audioEnabled = false
        preRecordingTime = 5
        postRecordingTime = 10
        saveToServerFolder = true
        remoteIp = ""; remoteShare = ""; remoteFolder = ""; remoteAccount = ""; remotePassword = ""
        userDefineFisheye = false
        lensEnabled = false
        edgeShown = false
        edgeEnabled = false
        ;["protocol", "captureMode", "rotate", "mountType", "displayMode", "lens", "resolution", "frameRate",
          "codec", "bitrateControl", "quality", "bitrate", "recordingSchedule", "snapshotSchedule",
          "edgeSchedule"].forEach(function(n) { page[n + "List"] = []; page[n + "Index"] = -1 })
    }

    function setCameraData(array) { cameraArray = array || [] }

    // The schedules saved in the editor are forgotten (the host closes, the
    // wizard comes to this step anew).
    function forgetSavedSchedules() {
        tempRecordingScheduleGUID = ""
        tempSnapshotScheduleGUID = ""
        tempEdgeRecordingScheduleGUID = ""
    }

    function queryData() {
        generation += 1
        var gen = generation
        isQueryData = true
        modelCheckDone = false
        settingsDone = false
        scheduleDone = false
        queryNetworkFailed = false
        pendingRecord = null
        recordWaiting = false
        queryModelCheck(gen)
        querySchedules(gen)
        if (addCameraMode)
            querySettingOption(gen, 1)
    }

    function deleteSchedle(guid) {
        var drop = function(list, index) {
            var removed = index >= 0 && index < list.length && list[index].value === guid
            var out = list.filter(function(e) { return e.value !== guid })
            return { list: out, index: out.length === 0 ? -1 : (removed ? 0 : Math.max(0, indexIn(out, list[index]))) }
        }
        var r = drop(recordingScheduleList, recordingScheduleIndex)
        recordingScheduleList = r.list
        chooseRecordingSchedule(r.index)
        var s = drop(snapshotScheduleList, snapshotScheduleIndex)
        snapshotScheduleList = s.list
        chooseSnapshotSchedule(s.index)
    }

    function setPreviewParamAndTest(cameraObj) {
        previewCamera = cameraObj
        startPreview()
    }

    // The schedule editor's outcome; a saved schedule (code 0) is selected
    // on a reload of the page, its switch on.
    function scheduleSaved(code, guid) {
        if (code !== 0 || !guid)
            return
        if (editScheduleMode === "snapshot")
            tempSnapshotScheduleGUID = guid
        else if (editScheduleMode === "edgeRecording")
            tempEdgeRecordingScheduleGUID = guid
        else
            tempRecordingScheduleGUID = guid
        needEmitScheduleHint = true
        var cams = cameraArray
        clear()
        setCameraData(cams)
        showLoadingOverlay()
        queryData()
    }

    function viewScheduleDetails(mode) {
        editScheduleMode = mode
        var list = mode === "snapshot" ? snapshotScheduleList : mode === "edgeRecording" ? edgeScheduleList
                                                                                        : recordingScheduleList
        var index = mode === "snapshot" ? snapshotScheduleIndex : mode === "edgeRecording" ? edgeScheduleIndex
                                                                                          : recordingScheduleIndex
        showSchedulePopup(index >= 0 && index < list.length ? list[index].value : "")
    }

    // ---- requests ----

    function apiUrl(name) {
        try {
            return Helper.buildApiUrl(dataService, globalData, autonomyGUID, name)
        } catch (e) {
            return ""
        }
    }

    function serverUrl(path) {
        try {
            return Helper.buildServerUrl(dataService, globalData, autonomyGUID, path)
        } catch (e) {
            return ""
        }
    }

    function log(text) { dataService.writeNetworkLog("", text) }

    // One request; `done(reply, kind)` with kind "ok" (reply parsed, or null
    // for text that is not JSON), "timeout" or "network". An unknown server
    // ends as a network failure.
    function send(method, url, body, done) {
        if (!url) {
            Qt.callLater(function() { done(null, "network", "") })
            return null
        }
        return Request.send(page, timerComponent, method, url, body, requestTimeoutMs, function(status, text, timedOut) {
            if (timedOut)
                done(null, "timeout", "")
            else if (status === 0)
                done(null, "network", text)
            else
                done(Request.parse(text), Request.parse(text) ? "ok" : "garbage", text)
        })
    }

    function queryModelCheck(gen) {
        var url = apiUrl("recording_settings.cgi")
        var body = Helper.buildModelCheckBody(cameraArray)
        if (url)
            log("[SEND] " + dataService.maskUrlSecrets(url) + " act=model_check")
        send("POST", url, body, function(reply, kind, text) {
            if (gen !== generation)
                return
            log("[RECV] recording_settings.cgi model_check\n" + text)
            if (kind !== "ok")
                queryNetworkFailed = true
            differentModel = reply && reply.success === true ? reply.different === true : true
            modelCheckDone = true
            editSettingsIfReady(gen)
            finishIfDone()
        })
    }

    function scheduleText(name, guid) {
        var kind = Helper.builtInSchedule(name, guid)
        if (kind === "_ALL_DAY_") return qsTr("Every day")
        if (kind === "_WEEKDAY_") return qsTr("Workdays")
        if (kind === "_WEEKEND_") return qsTr("Weekends")
        return String(name === undefined || name === null ? "" : name)
    }

    function querySchedules(gen) {
        var url = serverUrl("/cfg/Schedule")
        if (url)
            log("[SEND] " + dataService.maskUrlSecrets(url))
        send("GET", url, undefined, function(reply, kind, text) {
            if (gen !== generation)
                return
            log("[RECV] Schedule\n" + text)
            var list = []
            // Text that is not JSON counts as a dropped connection.
            if (kind !== "ok")
                queryNetworkFailed = true
            if (reply && reply.err_code === 0 && Array.isArray(reply.content))
                reply.content.forEach(function(s) {
                    if (s && s.GUID)
                        list.push({ text: scheduleText(s.name, String(s.GUID)), value: String(s.GUID) })
                })
            recordingScheduleList = list
            snapshotScheduleList = list.slice()
            edgeScheduleList = list.slice()
            recordingScheduleIndex = list.length > 0 ? 0 : -1
            snapshotScheduleIndex = recordingScheduleIndex
            edgeScheduleIndex = recordingScheduleIndex
            scheduleDone = true
            if (recordWaiting)
                applyArrived(pendingRecord)
            editSettingsIfReady(gen)
            finishIfDone()
        })
    }

    function querySettingOption(gen, triesLeft) {
        var url = apiUrl("recording_settings.cgi")
        var cam = cameraArray[0] || {}
        if (url)
            log("[SEND] " + dataService.maskUrlSecrets(url) + "\n" + Helper.buildSettingOptionBody(cam, true))
        send("POST", url, Helper.buildSettingOptionBody(cam, false), function(reply, kind, text) {
            if (gen !== generation)
                return
            log("[RECV] recording_settings.cgi get_setting_option\n" + text)
            // A page that is not JSON or a dropped request is asked once more;
            // a time-out is not.
            if ((kind === "garbage" || kind === "network") && triesLeft > 0 && url) {
                querySettingOption(gen, triesLeft - 1)
                return
            }
            settingsArrived(kind, reply)
        })
    }

    // In edit mode the settings wait for the model check and the schedules.
    function editSettingsIfReady(gen) {
        if (addCameraMode || !modelCheckDone || !scheduleDone || settingsDone || recordWaiting)
            return
        var first = cameraArray[0] || {}
        if (differentModel || !first.channelID) {
            recordWaiting = true
            applyArrived(Helper.fillDefaults({ success: true, stream_data: [] }, null, null))
            return
        }
        var url = apiUrl("recording_settings.cgi")
        if (url)
            log("[SEND] " + dataService.maskUrlSecrets(url) + " act=get_settings_for_edit&guid=" + first.channelID)
        recordWaiting = true
        send("POST", url, "act=get_settings_for_edit&guid=" + encodeURIComponent(first.channelID),
             function(reply, kind, text) {
                 if (gen !== generation)
                     return
                 log("[RECV] recording_settings.cgi\n" + text)
                 recordWaiting = false
                 settingsArrived(kind, reply)
             })
    }

    function settingsArrived(kind, reply) {
        if (kind !== "ok") {
            queryNetworkFailed = true
            cameraSettingOption = null
            settingsDone = true
            finishIfDone()
            return
        }
        if (!reply || reply.success !== true) {
            cameraSettingOption = null
            settingsDone = true
            finishIfDone()
            return
        }
        pendingRecord = reply
        recordWaiting = true
        if (scheduleDone)
            applyArrived(reply)
    }

    // A record is applied with the schedule lists in place.
    function applyArrived(rec) {
        recordWaiting = false
        pendingRecord = null
        try {
            if (recordingScheduleList.length === 0 || snapshotScheduleList.length === 0)
                throw new Error("no schedules")
            applyRecord(rec)
            cameraSettingOption = rec
        } catch (e) {
            console.warn("ConfigCameraPage: settings not applied:", e)
            cameraSettingOption = null
        }
        settingsDone = true
        finishIfDone()
    }

    function finishIfDone() {
        if (!modelCheckDone || !scheduleDone || !settingsDone || !isQueryData)
            return
        isQueryData = false
        closeLoadingOverlay()
        if (queryNetworkFailed)
            serverDisconnected()
        if (needEmitScheduleHint) {
            needEmitScheduleHint = false
            scheduleNotify()
        }
    }

    // ---- applying a record ----

    function indexIn(list, entry) {
        if (!entry)
            return -1
        for (var i = 0; i < list.length; ++i)
            if (list[i].value === entry.value)
                return i
        return -1
    }

    function pairs(list, textOf) {
        return (Array.isArray(list) ? list : []).filter(function(e) { return e && e.value !== undefined })
            .map(function(e) { return { text: textOf ? textOf(String(e.text)) : String(e.text), value: e.value } })
    }

    function degree(text) { return text.replace(/&deg;/g, "\u00B0") }

    // Fills one option group; the record's choice selected, else the first
    // (always the first with several edited cameras, the record following).
    function fillGroup(name, options, rec, key, textOf) {
        var list = pairs(options, textOf)
        var at = Helper.indexOfValue(list, rec[key])
        if (severalEdited && list.length > 0)
            at = 0
        page[name + "List"] = list
        page[name + "Index"] = at
        if (at >= 0)
            rec[key] = list[at].value
    }

    function fillDisplayModes(rec, position) {
        var modes = []
        ;(Array.isArray(rec.display_mode_options) ? rec.display_mode_options : []).forEach(function(o) {
            if (o && String(o.value) === String(rec.fisheye_mount_type))
                modes = pairs(o.display_mode, function(t) { return qsTr(t) })
        })
        displayModeList = modes
        displayModeIndex = modes.length === 0 ? -1 : (position >= 0 && position < modes.length ? position : 0)
        rec.selected_display_mode = Math.max(0, displayModeIndex)
    }

    function applyRecord(rec) {
        var f = Helper.flag
        Helper.fillDefaults(rec, recordingScheduleList[0] || null, snapshotScheduleList[0] || null)
        if (f(rec.support_protocol)) fillGroup("protocol", rec.protocol_options, rec, "selected_protocol")
        if (f(rec.support_capture_mode)) fillGroup("captureMode", rec.capture_mode_option, rec, "selected_capture_mode")
        if (f(rec.support_camera_rotate)) fillGroup("rotate", rec.camera_rotate_options, rec, "selected_camera_rotate", degree)
        if (f(rec.support_fisheye_mount_type)) {
            fillGroup("mountType", rec.fisheye_mount_type_options, rec, "fisheye_mount_type", function(t) { return qsTr(t) })
            if (f(rec.support_display_mode))
                fillDisplayModes(rec, severalEdited ? 0 : Number(rec.selected_display_mode))
        }
        if (severalEdited)
            rec.enabled_camera_mirror = 0
        enableMirror = Number(rec.enabled_camera_mirror) === 1
        userDefineFisheye = f(rec.user_define_fisheye)
        if (f(rec.support_immer_vision)) {
            lensEnabled = f(rec.immer_vision_enabled)
            fillGroup("lens", rec.immer_vision_len_options, rec, "immer_vision_len_type")
        }

        cameraSettingOption = rec
        multiMode = f(rec.support_multi_stream) && Number(rec.orv_multi_stream_mode) !== 0
        var streams = Array.isArray(rec.stream_data) ? rec.stream_data : []
        streams.forEach(function(s) { if (s) setStreamData(s) })
        if (f(rec.support_multi_stream) && Array.isArray(rec.multi_single_stream_data) && rec.multi_single_stream_data[0])
            setStreamData(rec.multi_single_stream_data[0])
        setStreamDataToUI(0)

        if (!severalEdited) {
            if (tempRecordingScheduleGUID) {
                rec.recording_time_profile_index = tempRecordingScheduleGUID
                rec.video_enabled = true
            }
            enableRecording = f(rec.video_enabled)
            matchSchedule("recordingSchedule", rec, "recording_time_profile_index", "recording_time_profile_name")
            edgeShown = rec.support_edge_recording !== undefined && f(rec.support_edge_recording)
            if (edgeShown) {
                if (tempEdgeRecordingScheduleGUID) {
                    rec.edge_recording_time_profile_index = tempEdgeRecordingScheduleGUID
                    rec.edge_recording_enabled = 1
                }
                edgeEnabled = Number(rec.edge_recording_enabled) >= 1
                matchSchedule("edgeSchedule", rec, "edge_recording_time_profile_index", "edge_recording_time_profile_name")
            }
            if (tempSnapshotScheduleGUID) {
                rec.snapshot_time_profile_index = tempSnapshotScheduleGUID
                rec.auto_snapshot_enabled = true
            }
            enableSnapshot = f(rec.auto_snapshot_enabled)
            matchSchedule("snapshotSchedule", rec, "snapshot_time_profile_index", "snapshot_time_profile_name")
        } else {
            // Several edited cameras start from the page's defaults, and the
            // record follows what is shown, so that what is sent is what the
            // operator sees.
            enableRecording = true
            rec.video_enabled = true
            chooseRecordingSchedule(recordingScheduleIndex)
            enableSnapshot = false
            rec.auto_snapshot_enabled = false
            chooseSnapshotSchedule(snapshotScheduleIndex)
            edgeShown = rec.support_edge_recording !== undefined && f(rec.support_edge_recording)
            if (edgeShown) {
                edgeEnabled = Number(rec.edge_recording_enabled) >= 1
                chooseEdgeSchedule(edgeScheduleIndex)
            }
        }
        audioEnabled = f(rec.audio_enabled)
        preRecordingTime = Number(rec.pre_recording_time)
        postRecordingTime = Number(rec.post_recording_time)
        autoSnapshotStreamIndex = Number(rec.auto_snapshot_stream_id) || 0
        snapshotInterval = Number(rec.take_snapshot_each_min) || 10
        saveToServerFolder = rec.save_mode !== "remote"
        remoteIp = String(rec.remote_ip)
        remoteShare = String(rec.remote_share)
        remoteFolder = String(rec.remote_folder)
        remoteAccount = String(rec.remote_account)
        remotePassword = String(rec.remote_password)
    }

    // Selects the list entry of the record's GUID and gives the record its
    // name; without a match the record takes the selected entry.
    function matchSchedule(name, rec, guidKey, nameKey) {
        var list = page[name + "List"]
        var at = -1
        for (var i = 0; i < list.length; ++i)
            if (list[i].value === String(rec[guidKey]))
                at = i
        if (at < 0)
            at = page[name + "Index"] >= 0 ? page[name + "Index"] : (list.length > 0 ? 0 : -1)
        page[name + "Index"] = at
        if (at >= 0) {
            rec[guidKey] = list[at].value
            rec[nameKey] = list[at].text
        }
    }

    // Prepares a stream record: the positions of its choices and its
    // bitrate mode.
    function setStreamData(s) {
        isUpdatingUI = true
        ;["resolution", "frame_rate", "video_codec"].forEach(function(k) {
            var list = Array.isArray(s[k]) ? s[k] : []
            var at = Helper.indexOfValue(list, s["selected_" + k])
            if (severalEdited && list.length > 0) {
                at = 0
                s["selected_" + k] = list[0].value
            }
            s["selected_" + k + "_index"] = at
        })
        if (severalEdited && Array.isArray(s.video_quality) && s.video_quality.length > 0)
            s.selected_video_quality = s.video_quality[0].value
        var q = Helper.splitQualities(s)
        s.isCBR = q.isCBR
        s.selected_video_bitrate_index = q.bitrateIndex
        s.selected_video_quality_index = q.qualityIndex
        s.selected_video_quality_text = q.isCBR === 1 ? q.bitrates[q.bitrateIndex].text
                                      : q.isCBR === 0 ? q.qualities[q.qualityIndex].text : ""
        isUpdatingUI = false
    }

    function streamAt(index) {
        var rec = cameraSettingOption
        if (!rec)
            return null
        var streams = Array.isArray(rec.stream_data) ? rec.stream_data : []
        if (multiStream && Number(rec.orv_multi_stream_mode) !== 0)
            return streams[index] || null
        if (multiStream)
            return Array.isArray(rec.multi_single_stream_data) ? rec.multi_single_stream_data[0] || null : null
        return streams[0] || null
    }

    // Shows stream `index` in the stream section.
    function setStreamDataToUI(index) {
        var rec = cameraSettingOption
        var s = streamAt(index)
        isUpdatingUI = true
        currentStreamIndex = s ? index : 0
        currentStreamObj = s
        streamCount = !s ? 0 : (multiMode ? rec.stream_data.length : 1)
        resolutionList = s ? pairs(s.resolution) : []
        resolutionIndex = s ? s.selected_resolution_index : -1
        frameRateList = s ? pairs(s.frame_rate) : []
        frameRateIndex = s ? s.selected_frame_rate_index : -1
        codecList = s ? pairs(s.video_codec) : []
        codecIndex = s ? s.selected_video_codec_index : -1
        var q = Helper.splitQualities(s || {})
        qualityList = q.qualities
        bitrateList = q.bitrates
        qualityIndex = s ? s.selected_video_quality_index : -1
        bitrateIndex = s ? s.selected_video_bitrate_index : -1
        bitrateControlList = q.qualities.length > 0 && q.bitrates.length > 0
            ? [{ text: "VBR", value: 0 }, { text: "CBR", value: 1 }] : []
        bitrateControlIndex = bitrateControlList.length === 0 ? -1 : (s && s.isCBR === 1 ? 1 : 0)
        isUpdatingUI = false
    }

    // ---- what the operator changes ----

    function rec() { return cameraSettingOption }

    function chooseProtocol(i) {
        if (!rec() || i < 0 || i >= protocolList.length) return
        protocolIndex = i
        rec().selected_protocol = protocolList[i].value
    }
    function chooseCaptureMode(i) {
        if (!rec() || i < 0 || i >= captureModeList.length) return
        captureModeIndex = i
        rec().selected_capture_mode = captureModeList[i].value
        queryConstraint()
    }
    function chooseRotate(i) {
        if (!rec() || i < 0 || i >= rotateList.length) return
        rotateIndex = i
        rec().selected_camera_rotate = rotateList[i].value
    }
    function setMirror(on) {
        if (!rec()) return
        enableMirror = on
        rec().enabled_camera_mirror = on ? 1 : 0
    }
    function setUserDefineFisheye(on) {
        if (!rec()) return
        userDefineFisheye = on
        rec().user_define_fisheye = on ? 1 : 0
    }
    // While the camera offers user-defined mounting the mount type changes
    // only with its box ticked.
    readonly property bool mountTypeEditable: !!cameraSettingOption
        && (!Helper.flag(cameraSettingOption.support_user_define_fisheye) || userDefineFisheye)
    function chooseMountType(i) {
        if (!rec() || !mountTypeEditable || i < 0 || i >= mountTypeList.length) return
        mountTypeIndex = i
        rec().fisheye_mount_type = mountTypeList[i].value
        if (Helper.flag(rec().support_display_mode))
            fillDisplayModes(rec(), 0)
        queryConstraint()
    }
    function chooseDisplayMode(i) {
        if (!rec() || i < 0 || i >= displayModeList.length) return
        displayModeIndex = i
        rec().selected_display_mode = i
        queryConstraint()
    }
    function setLensEnabled(on) {
        if (!rec()) return
        lensEnabled = on
        rec().immer_vision_enabled = on ? 1 : 0
    }
    function chooseLens(i) {
        if (!rec() || !lensEnabled || i < 0 || i >= lensList.length) return
        lensIndex = i
        rec().immer_vision_len_type = lensList[i].value
    }
    function chooseStreamMode(mode) {
        if (!rec() || !multiStream) return
        rec().orv_multi_stream_mode = mode
        multiMode = mode !== 0
        setStreamDataToUI(0)
    }
    function chooseStreamTab(i) {
        if (!rec() || i < 0 || i >= streamCount) return
        setStreamDataToUI(i)
    }
    function chooseStreamValue(key, listName, i) {
        var s = currentStreamObj
        var list = page[listName + "List"]
        if (isUpdatingUI || !s || i < 0 || i >= list.length) return
        s["selected_" + key] = list[i].value
        s["selected_" + key + "_index"] = i
        page[listName + "Index"] = i
        queryConstraint()
    }
    function chooseResolution(i) { chooseStreamValue("resolution", "resolution", i) }
    function chooseFrameRate(i) { chooseStreamValue("frame_rate", "frameRate", i) }
    function chooseCodec(i) { chooseStreamValue("video_codec", "codec", i) }
    function chooseBitrateControl(i) {
        var s = currentStreamObj
        if (isUpdatingUI || !s || i < 0 || i >= bitrateControlList.length) return
        bitrateControlIndex = i
        s.isCBR = bitrateControlList[i].value
        if (s.isCBR === 1 && s.selected_video_bitrate_index < 0 && bitrateList.length > 0)
            chooseBitrate(0)
        else if (s.isCBR === 0 && s.selected_video_quality_index < 0 && qualityList.length > 0)
            chooseQuality(0)
    }
    function chooseQuality(i) {
        var s = currentStreamObj
        if (isUpdatingUI || !s || i < 0 || i >= qualityList.length) return
        s.selected_video_quality = qualityList[i].value
        s.selected_video_quality_text = qualityList[i].text
        s.selected_video_quality_index = i
        s.selected_video_bitrate_index = -1
        qualityIndex = i
        bitrateIndex = -1
    }
    function chooseBitrate(i) {
        var s = currentStreamObj
        if (isUpdatingUI || !s || i < 0 || i >= bitrateList.length) return
        s.selected_video_quality = bitrateList[i].value
        s.selected_video_quality_text = bitrateList[i].text
        s.selected_video_bitrate_index = i
        s.selected_video_quality_index = -1
        bitrateIndex = i
        qualityIndex = -1
    }
    readonly property bool qualityShown: qualityList.length > 0
        && (bitrateControlList.length === 0 || bitrateControlIndex === 0)
    readonly property bool bitrateShown: bitrateList.length > 0
        && (bitrateControlList.length === 0 || bitrateControlIndex === 1)

    function setRecording(on) {
        if (!rec()) return
        enableRecording = on
        rec().video_enabled = on ? 1 : 0
    }
    function chooseScheduleOf(name, guidKey, nameKey, i) {
        var list = page[name + "List"]
        if (i < 0 || i >= list.length) return
        page[name + "Index"] = i
        if (rec()) {
            rec()[guidKey] = list[i].value
            rec()[nameKey] = list[i].text
        }
    }
    function chooseRecordingSchedule(i) {
        chooseScheduleOf("recordingSchedule", "recording_time_profile_index", "recording_time_profile_name", i)
    }
    function chooseSnapshotSchedule(i) {
        chooseScheduleOf("snapshotSchedule", "snapshot_time_profile_index", "snapshot_time_profile_name", i)
    }
    function chooseEdgeSchedule(i) {
        chooseScheduleOf("edgeSchedule", "edge_recording_time_profile_index", "edge_recording_time_profile_name", i)
    }
    // The stream record a recording checkbox at `position` stands for.
    function recordingStream(position) {
        var r = rec()
        if (!r) return null
        if (!multiStream) return Array.isArray(r.stream_data) ? r.stream_data[0] : null
        if (!multiMode) return Array.isArray(r.multi_single_stream_data) ? r.multi_single_stream_data[0] : null
        return r.stream_data[position] || null
    }
    function setContinuous(position, on) {
        var s = recordingStream(position)
        if (s) s.enable_normal_recording = on ? 1 : 0
        cameraSettingOptionChanged()
    }
    function setEventRecording(position, on) {
        var s = recordingStream(position)
        if (s) s.enable_alarm_recording = on ? 1 : 0
        cameraSettingOptionChanged()
    }
    function setEdge(on) {
        if (!rec()) return
        edgeEnabled = on
        rec().edge_recording_enabled = on ? 1 : 0
    }
    function setAudio(on) {
        if (!rec()) return
        audioEnabled = on
        rec().audio_enabled = on
    }
    function setPreRecording(text) {
        if (!rec() || !/^\d{1,3}$/.test(String(text))) return
        preRecordingTime = Number(text)
        rec().pre_recording_time = preRecordingTime
    }
    function setPostRecording(text) {
        if (!rec() || !/^\d{1,3}$/.test(String(text))) return
        postRecordingTime = Number(text)
        rec().post_recording_time = postRecordingTime
    }
    function setSnapshot(on) {
        if (!rec()) return
        enableSnapshot = on
        rec().auto_snapshot_enabled = on
    }
    function chooseSnapshotStream(i) {
        if (!rec() || i < 0) return
        autoSnapshotStreamIndex = i
        rec().auto_snapshot_stream_id = i
    }
    function chooseSnapshotInterval(minutes) {
        if (!rec() || snapshotIntervals.indexOf(Number(minutes)) < 0) return
        snapshotInterval = Number(minutes)
        rec().take_snapshot_each_min = snapshotInterval
    }
    function setSaveToServerFolder(local) {
        if (!rec()) return
        saveToServerFolder = local
        rec().save_mode = local ? "local" : "remote"
    }
    function setRemote(field, value) {
        if (!rec()) return
        var map = { ip: "remote_ip", share: "remote_share", folder: "remote_folder", account: "remote_account",
                    password: "remote_password" }
        if (!map[field]) return
        rec()[map[field]] = String(value)
        page["remote" + field.charAt(0).toUpperCase() + field.slice(1)] = String(value)
    }
    // A recording interval the list does not hold shows as the nearest
    // longer one (the longest when none).
    function snapshotIntervalPosition() {
        for (var i = 0; i < snapshotIntervals.length; ++i)
            if (snapshotIntervals[i] >= snapshotInterval)
                return i
        return snapshotIntervals.length - 1
    }

    // ---- constraint query ----

    function queryConstraint() {
        var r = rec()
        if (isQueryData || isGetStreamConstraint || !r || isUpdatingUI)
            return
        var gen = generation
        isGetStreamConstraint = true
        showLoadingOverlay()
        var base = apiUrl("recording_settings.cgi")
        var url = ""
        try {
            url = base ? base + Helper.buildConstraintQuery(cameraArray[0], r, {
                protocol: protocolIndex >= 0 ? protocolList[protocolIndex].value : "",
                displayMode: r.selected_display_mode }) : ""
        } catch (e) {
            url = ""
        }
        if (url)
            log("[SEND] " + dataService.maskUrlSecrets(url))
        send("GET", url, undefined, function(reply, kind, text) {
            if (gen !== generation)
                return
            log("[RECV] recording_settings get_constraint\n" + text)
            if (reply && reply.success === true && cameraSettingOption === r) {
                Helper.mergeConstraint(r, reply)
                if (multiMode) {
                    r.stream_data.forEach(function(s) { if (s) setStreamData(s) })
                } else if (multiStream) {
                    setStreamData(r.multi_single_stream_data[0])
                } else if (r.stream_data[0]) {
                    setStreamData(r.stream_data[0])
                }
                setStreamDataToUI(currentStreamIndex)
            }
            isGetStreamConstraint = false
            closeLoadingOverlay()
        })
    }

    // ---- stream preview ----

    function stopPreview() {
        previewGeneration += 1
        if (previewRetry) {
            previewRetry.stop()
            previewRetry.destroy()
            previewRetry = null
        }
        previewStage = 0
        previewTries = 0
        previewSource = ""
        previewPainted = false
    }

    function startPreview() {
        if (!previewCamera || !rec())
            return
        stopPreview()
        previewStage = 1
        previewApply(previewGeneration)
    }

    function previewFailed() {
        previewStage = -1
        previewSource = ""
        cmvTag.refreshStatus()
    }

    // Tries the current stage again after the pause, or gives up.
    function previewAgain(gen, limit, step) {
        if (gen !== previewGeneration)
            return
        if (previewTries >= limit) {
            previewFailed()
            return
        }
        previewRetry = timerComponent.createObject(page, { interval: previewRetryMs })
        previewRetry.triggered.connect(function() {
            if (previewRetry) { previewRetry.destroy(); previewRetry = null }
            if (gen === previewGeneration)
                step(gen)
        })
        previewRetry.start()
    }

    function previewApply(gen) {
        previewTries += 1
        var url = apiUrl("recording_settings.cgi")
        var body = Helper.buildRecordingSettingsBody(rec(), false, true)
            + Helper.buildPreviewConnection(previewCamera, rec())
        if (url)
            log("[SEND] " + dataService.maskUrlSecrets(url) + "\n" + body)
        send("POST", url, body, function(reply, kind, text) {
            if (gen !== previewGeneration)
                return
            log("[RECV] recording_settings.cgi preview set_settings\n" + text)
            if (reply && reply.success === true) {
                previewStage = 2
                previewTries = 0
                previewStatus(gen)
                return
            }
            previewAgain(gen, previewApplyTries, previewApply)
        })
    }

    function previewStatus(gen) {
        previewTries += 1
        var url = apiUrl("camera_status.cgi")
        var guid = previewCamera.channelID
        if (url)
            log("[SEND] " + dataService.maskUrlSecrets(url) + " act=rec_status")
        send("POST", url, "act=rec_status&guid=" + encodeURIComponent(guid) + "&stream_id=" + currentStreamIndex,
             function(reply, kind, text) {
                 if (gen !== previewGeneration)
                     return
                 log("[RECV] camera_status.cgi rec_status " + guid + "\n" + text)
                 if (reply && reply.success === true && reply.rec_status === true) {
                     previewStage = 3
                     previewTries = 0
                     previewLoadImage(gen)
                     return
                 }
                 previewAgain(gen, previewStatusTries, previewStatus)
             })
    }

    function previewLoadImage(gen) {
        previewTries += 1
        var url = Helper.buildLiveImageUrl(apiUrl("getliveimage.cgi"), previewCamera.channelID, currentStreamIndex)
        if (!url) {
            previewAgain(gen, previewImageTries, previewLoadImage)
            return
        }
        // The same address again would not load anew.
        previewSource = ""
        previewSource = url
    }

    function previewImageStatus(status) {
        if (previewStage !== 3)
            return
        if (status === Image.Ready) {
            previewStage = 4
            previewPainted = true
        } else if (status === Image.Error) {
            previewAgain(previewGeneration, previewImageTries, previewLoadImage)
        }
    }

    // ---- the page ----

    Text {
        id: scheduleHint
        objectName: "scheduleHint"
        z: 2
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        color: "#ffffff"
        text: qsTr("The schedule settings have been successfully modified.")
        Timer { id: hintTimer; interval: 3000; onTriggered: scheduleHint.visible = false }
    }
    onScheduleNotify: { scheduleHint.visible = true; hintTimer.restart() }

    Flickable {
        anchors.fill: parent
        contentHeight: sections.height
        clip: true
        Column {
            id: sections
            width: parent.width
            spacing: 10

            // The live preview of the one edited camera.
            Item {
                objectName: "cameraStreamPreview"
                visible: !page.addCameraMode && page.cameraArray.length === 1
                width: 320
                height: visible ? 200 : 0
                Rectangle { anchors.fill: parent; color: "#000000" }
                Image {
                    id: previewImage
                    objectName: "previewImage"
                    anchors.fill: parent
                    cache: false
                    asynchronous: true
                    fillMode: Image.PreserveAspectFit
                    source: page.previewSource
                    onStatusChanged: page.previewImageStatus(status)
                    MouseArea {
                        anchors.fill: parent
                        enabled: page.previewPainted
                        onClicked: function(mouse) {
                            var p = mapToItem(null, mouse.x, mouse.y)
                            page.showPreviewPopup(page.previewSource, p.x, p.y)
                        }
                    }
                }
                Text {
                    objectName: "previewErrorIcon"
                    anchors.centerIn: parent
                    visible: page.previewStage === -1 && !(cmvTag.statusResolved && !cmvTag.activated)
                    color: "#e5484d"
                    font.pixelSize: 28
                    text: "\u26A0"
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 6
                    visible: page.previewStage === -1 && cmvTag.statusResolved && !cmvTag.activated
                    CmvTag {
                        id: cmvTag
                        objectName: "previewCmvTag"
                        autonomyId: page.autonomyGUID
                    }
                    Button {
                        objectName: "previewRequiredTestButton"
                        text: qsTr("Test")
                        onClicked: page.queryPreviewCameraObj()
                    }
                }
                Button {
                    objectName: "previewTestButton"
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    visible: !(page.previewStage === -1 && cmvTag.statusResolved && !cmvTag.activated)
                    text: qsTr("Test")
                    onClicked: page.queryPreviewCameraObj()
                }
                Button {
                    objectName: "previewPopOutButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    enabled: page.previewPainted
                    text: "\u2197"
                    onClicked: {
                        var p = mapToItem(null, 0, 0)
                        page.showPreviewPopup(page.previewSource, p.x, p.y)
                    }
                }
            }

            ConfigCameraSection {
                objectName: "transportSection"
                title: qsTr("Transmission method")
                visible: !!page.cameraSettingOption && !page.severalAdded && page.protocolList.length > 0
                         && Helper.flag(page.cameraSettingOption.support_protocol)
                Row {
                    spacing: 8
                    Label { text: qsTr("Transport protocol") + ":"; anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "protocolCombo"
                        model: page.protocolList
                        textRole: "text"
                        currentIndex: page.protocolIndex
                        onActivated: function(i) { page.chooseProtocol(i) }
                    }
                }
            }

            ConfigCameraSection {
                objectName: "formatSettingsSection"
                title: qsTr("Video format and recording settings")
                readonly property var r: page.cameraSettingOption
                visible: !!r && !page.severalAdded
                         && (Helper.flag(r.support_capture_mode) || Helper.flag(r.support_camera_rotate)
                             || Helper.flag(r.support_camera_mirror) || Helper.flag(r.support_fisheye_mount_type)
                             || Helper.flag(r.support_display_mode))
                Row {
                    spacing: 8
                    visible: page.captureModeList.length > 0
                    Label { text: qsTr("Capture mode:"); anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "captureModeCombo"
                        model: page.captureModeList
                        textRole: "text"
                        currentIndex: page.captureModeIndex
                        onActivated: function(i) { page.chooseCaptureMode(i) }
                    }
                }
                Row {
                    spacing: 8
                    visible: page.rotateList.length > 0
                    Label { text: qsTr("Image rotation:"); anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "rotateCombo"
                        model: page.rotateList
                        textRole: "text"
                        currentIndex: page.rotateIndex
                        onActivated: function(i) { page.chooseRotate(i) }
                    }
                }
                Switch {
                    objectName: "mirrorSwitch"
                    visible: !!page.cameraSettingOption && Helper.flag(page.cameraSettingOption.support_camera_mirror)
                    text: qsTr("Mirror image")
                    checked: page.enableMirror
                    onToggled: page.setMirror(checked)
                }
                CheckBox {
                    objectName: "userDefineFisheyeBox"
                    visible: !!page.cameraSettingOption && Helper.flag(page.cameraSettingOption.support_user_define_fisheye)
                    text: qsTr("User-defined fisheye mounting")
                    checked: page.userDefineFisheye
                    onToggled: page.setUserDefineFisheye(checked)
                }
                Row {
                    spacing: 8
                    visible: page.mountTypeList.length > 0
                    Label { text: qsTr("Fisheye mount type") + ":"; anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "mountTypeCombo"
                        enabled: page.mountTypeEditable
                        model: page.mountTypeList
                        textRole: "text"
                        currentIndex: page.mountTypeIndex
                        onActivated: function(i) { page.chooseMountType(i) }
                    }
                }
                Row {
                    spacing: 8
                    visible: page.displayModeList.length > 0
                    Label { text: qsTr("Display mode") + ":"; anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "displayModeCombo"
                        model: page.displayModeList
                        textRole: "text"
                        currentIndex: page.displayModeIndex
                        onActivated: function(i) { page.chooseDisplayMode(i) }
                    }
                }
                Row {
                    spacing: 8
                    visible: page.lensList.length > 0
                    CheckBox {
                        objectName: "lensBox"
                        text: qsTr("Enable fisheye lens")
                        checked: page.lensEnabled
                        onToggled: page.setLensEnabled(checked)
                    }
                    ComboBox {
                        objectName: "lensCombo"
                        enabled: page.lensEnabled
                        model: page.lensList
                        textRole: "text"
                        currentIndex: page.lensIndex
                        onActivated: function(i) { page.chooseLens(i) }
                    }
                }
            }

            ConfigCameraSection {
                objectName: "streamConfigSection"
                title: qsTr("Stream settings")
                visible: !!page.cameraSettingOption && !page.severalAdded && page.streamCount > 0
                Row {
                    spacing: 8
                    visible: page.multiStream
                    Label { text: qsTr("Stream mode") + ":"; anchors.verticalCenter: parent.verticalCenter }
                    RadioButton {
                        objectName: "singleStreamRadio"
                        text: qsTr("Single stream")
                        checked: !page.multiMode
                        onClicked: page.chooseStreamMode(0)
                    }
                    RadioButton {
                        objectName: "multiStreamRadio"
                        text: qsTr("Multiple stream")
                        checked: page.multiMode
                        onClicked: page.chooseStreamMode(1)
                    }
                }
                TabBar {
                    objectName: "streamTabs"
                    currentIndex: page.currentStreamIndex
                    Repeater {
                        model: page.streamCount
                        TabButton {
                            width: 100
                            text: page.streamCount === 1 ? qsTr("Stream") : qsTr("Stream") + " " + (index + 1)
                            onClicked: page.chooseStreamTab(index)
                        }
                    }
                }
                Row {
                    spacing: 40
                    Label { text: qsTr("Recording quality"); font.bold: true }
                    Label { text: qsTr("Stream parameters"); font.bold: true }
                }
                Row {
                    spacing: 8
                    Label { text: qsTr("Resolution") + ":"; anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "resolutionCombo"
                        model: page.resolutionList
                        textRole: "text"
                        currentIndex: page.resolutionIndex
                        onActivated: function(i) { page.chooseResolution(i) }
                    }
                    Label { text: qsTr("Video compression") + ":"; anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "codecCombo"
                        model: page.codecList
                        textRole: "text"
                        currentIndex: page.codecIndex
                        onActivated: function(i) { page.chooseCodec(i) }
                    }
                }
                Row {
                    spacing: 8
                    Label { text: qsTr("Frame rate") + ":"; anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "frameRateCombo"
                        model: page.frameRateList
                        textRole: "text"
                        currentIndex: page.frameRateIndex
                        onActivated: function(i) { page.chooseFrameRate(i) }
                    }
                    Label {
                        visible: page.bitrateControlList.length > 0
                        text: qsTr("Bitrate control") + ":"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    ComboBox {
                        objectName: "bitrateControlCombo"
                        visible: page.bitrateControlList.length > 0
                        model: page.bitrateControlList
                        textRole: "text"
                        currentIndex: page.bitrateControlIndex
                        onActivated: function(i) { page.chooseBitrateControl(i) }
                    }
                }
                Row {
                    spacing: 8
                    Label {
                        visible: page.qualityShown
                        text: qsTr("Quality") + ":"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    ComboBox {
                        objectName: "qualityCombo"
                        visible: page.qualityShown
                        model: page.qualityList
                        textRole: "text"
                        currentIndex: page.qualityIndex
                        onActivated: function(i) { page.chooseQuality(i) }
                    }
                    Label {
                        visible: page.bitrateShown
                        text: qsTr("Bitrate") + ":"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    ComboBox {
                        objectName: "bitrateCombo"
                        visible: page.bitrateShown
                        model: page.bitrateList
                        textRole: "text"
                        currentIndex: page.bitrateIndex
                        onActivated: function(i) { page.chooseBitrate(i) }
                    }
                }
                Button {
                    objectName: "zdewarpButton"
                    visible: !page.addCameraMode && !!page.cameraSettingOption
                             && Helper.flag(page.cameraSettingOption.support_fisheye_mount_type)
                    text: qsTr("Zdewarp setting")
                    onClicked: {
                        if (page.cameraArray.length !== 1)
                            return
                        page.showZdewarpSetting(String(page.cameraArray[0].channelID), page.currentStreamIndex,
                                                Number(page.cameraSettingOption.fisheye_mount_type))
                    }
                }
            }

            Label {
                text: qsTr("Stream recording and auto snapshot")
                font.bold: true
                font.pixelSize: 16 + setting.fontOffset
                visible: !!page.cameraSettingOption
            }

            ConfigCameraSection {
                objectName: "recordingSettingsSection"
                title: qsTr("Recording")
                visible: !!page.cameraSettingOption
                Switch {
                    objectName: "recordingSwitch"
                    checked: page.enableRecording
                    onToggled: page.setRecording(checked)
                }
                Column {
                    enabled: page.enableRecording
                    spacing: 6
                    Row {
                        spacing: 8
                        Label { text: qsTr("Schedule") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        ComboBox {
                            objectName: "recordingScheduleCombo"
                            model: page.recordingScheduleList
                            textRole: "text"
                            currentIndex: page.recordingScheduleIndex
                            onActivated: function(i) { page.chooseRecordingSchedule(i) }
                        }
                        Button {
                            objectName: "recordingScheduleDetails"
                            text: qsTr("View details")
                            onClicked: page.viewScheduleDetails("recording")
                        }
                    }
                    Row {
                        objectName: "continuousRow"
                        spacing: 8
                        visible: !page.severalAdded
                        Label { text: qsTr("Continuous recording") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        Repeater {
                            model: page.cameraSettingOption && page.multiMode ? page.cameraSettingOption.stream_data.length : 1
                            CheckBox {
                                objectName: "continuousBox" + index
                                readonly property var s: page.cameraSettingOption ? page.recordingStream(index) : null
                                text: qsTr("Stream") + " " + (index + 1)
                                checked: !!s && Number(s.enable_normal_recording) === 1
                                onToggled: page.setContinuous(index, checked)
                            }
                        }
                    }
                    Row {
                        objectName: "eventRecordingRow"
                        spacing: 8
                        visible: !page.severalAdded
                        Label { text: qsTr("Event recording") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        Repeater {
                            model: page.cameraSettingOption && page.multiMode ? page.cameraSettingOption.stream_data.length : 1
                            CheckBox {
                                objectName: "eventBox" + index
                                readonly property var s: page.cameraSettingOption ? page.recordingStream(index) : null
                                text: qsTr("Stream") + " " + (index + 1)
                                checked: !!s && Number(s.enable_alarm_recording) === 1
                                onToggled: page.setEventRecording(index, checked)
                            }
                        }
                    }
                    Row {
                        objectName: "edgeRow"
                        spacing: 8
                        visible: page.edgeShown
                        CheckBox {
                            objectName: "edgeBox"
                            text: qsTr("Edge Recording Recovery")
                            checked: page.edgeEnabled
                            onToggled: page.setEdge(checked)
                        }
                        Label { text: qsTr("Stream") + " 1"; anchors.verticalCenter: parent.verticalCenter }
                        Label { text: qsTr("Schedule") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        ComboBox {
                            objectName: "edgeScheduleCombo"
                            model: page.edgeScheduleList
                            textRole: "text"
                            currentIndex: page.edgeScheduleIndex
                            onActivated: function(i) { page.chooseEdgeSchedule(i) }
                        }
                        Button {
                            text: qsTr("View details")
                            onClicked: page.viewScheduleDetails("edgeRecording")
                        }
                    }
                    CheckBox {
                        objectName: "audioBox"
                        visible: !!page.cameraSettingOption && Helper.flag(page.cameraSettingOption.support_audio)
                                 && !page.severalAdded
                        text: qsTr("Enable audio recording (your camera must support audio)")
                        checked: page.audioEnabled
                        onToggled: page.setAudio(checked)
                    }
                    Row {
                        spacing: 8
                        Label { text: qsTr("Pre-recording time (seconds)") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        TextField {
                            objectName: "preRecordingField"
                            maximumLength: 3
                            validator: IntValidator { bottom: 0; top: 999 }
                            text: String(page.preRecordingTime)
                            onTextEdited: page.setPreRecording(text)
                        }
                        Label { text: qsTr("Post-recording time (seconds)") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        TextField {
                            objectName: "postRecordingField"
                            maximumLength: 3
                            validator: IntValidator { bottom: 0; top: 999 }
                            text: String(page.postRecordingTime)
                            onTextEdited: page.setPostRecording(text)
                        }
                    }
                }
            }

            ConfigCameraSection {
                objectName: "snapshotSettingsSection"
                title: qsTr("Snapshot")
                visible: !!page.cameraSettingOption
                Switch {
                    objectName: "snapshotSwitch"
                    checked: page.enableSnapshot
                    onToggled: page.setSnapshot(checked)
                }
                Column {
                    enabled: page.enableSnapshot
                    spacing: 6
                    Row {
                        spacing: 8
                        Label { text: qsTr("Schedule") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        ComboBox {
                            objectName: "snapshotScheduleCombo"
                            model: page.snapshotScheduleList
                            textRole: "text"
                            currentIndex: page.snapshotScheduleIndex
                            onActivated: function(i) { page.chooseSnapshotSchedule(i) }
                        }
                        Button {
                            text: qsTr("View details")
                            onClicked: page.viewScheduleDetails("snapshot")
                        }
                    }
                    Row {
                        objectName: "snapshotStreamRow"
                        spacing: 8
                        visible: !page.severalAdded
                        Label { text: qsTr("Auto snapshot") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        Repeater {
                            model: page.cameraSettingOption && Array.isArray(page.cameraSettingOption.stream_data)
                                   ? Math.max(1, page.cameraSettingOption.stream_data.length) : 1
                            RadioButton {
                                text: qsTr("Stream") + " " + (index + 1)
                                checked: page.autoSnapshotStreamIndex === index
                                onClicked: page.chooseSnapshotStream(index)
                            }
                        }
                    }
                    Row {
                        spacing: 8
                        Label { text: qsTr("Take an Autosnap every "); anchors.verticalCenter: parent.verticalCenter }
                        ComboBox {
                            objectName: "snapshotIntervalCombo"
                            model: page.snapshotIntervals
                            currentIndex: page.snapshotIntervalPosition()
                            onActivated: function(i) { page.chooseSnapshotInterval(page.snapshotIntervals[i]) }
                        }
                        Label { text: qsTr("minute(s)"); anchors.verticalCenter: parent.verticalCenter }
                    }
                    Row {
                        spacing: 8
                        Label { text: qsTr("Save to") + ":"; anchors.verticalCenter: parent.verticalCenter }
                        RadioButton {
                            objectName: "saveLocalRadio"
                            text: qsTr("NAS folder") + " " + (page.cameraSettingOption
                                                             ? String(page.cameraSettingOption.snapshot_smb_path || "") : "")
                            checked: page.saveToServerFolder
                            onClicked: page.setSaveToServerFolder(true)
                        }
                        RadioButton {
                            objectName: "saveRemoteRadio"
                            text: qsTr("Remote destination")
                            checked: !page.saveToServerFolder
                            onClicked: page.setSaveToServerFolder(false)
                        }
                    }
                    Column {
                        visible: !page.saveToServerFolder
                        spacing: 4
                        Row {
                            spacing: 8
                            Label { text: qsTr("Remote host IP address") + ":"; anchors.verticalCenter: parent.verticalCenter }
                            TextField { objectName: "remoteIpField"; text: page.remoteIp; onTextEdited: page.setRemote("ip", text) }
                        }
                        Row {
                            spacing: 8
                            Label {
                                text: qsTr("Destination path (network share or directory)") + ":"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            TextField { objectName: "remoteShareField"; text: page.remoteShare; onTextEdited: page.setRemote("share", text) }
                            Label { text: "/"; anchors.verticalCenter: parent.verticalCenter }
                            TextField { objectName: "remoteFolderField"; text: page.remoteFolder; onTextEdited: page.setRemote("folder", text) }
                        }
                        Row {
                            spacing: 8
                            Label { text: qsTr("Account") + ":"; anchors.verticalCenter: parent.verticalCenter }
                            TextField { objectName: "remoteAccountField"; text: page.remoteAccount; onTextEdited: page.setRemote("account", text) }
                            Label { text: qsTr("Password") + ":"; anchors.verticalCenter: parent.verticalCenter }
                            TextField {
                                objectName: "remotePasswordField"
                                echoMode: TextInput.Password
                                text: page.remotePassword
                                onTextEdited: page.setRemote("password", text)
                            }
                        }
                    }
                }
            }
        }
    }
}
