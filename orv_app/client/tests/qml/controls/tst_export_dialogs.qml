import QtQuick
import QtTest
import "qrc:/dialog"
import "qrc:/component/exportrules.js" as ExportRules

// The export dialogs: the popup's range, name and format rules, the messages
// of a failed task and their retry, and the progress dialog's cancel, which
// asks first from 5 % on.
TestCase {
    id: tc
    name: "ExportDialogs"
    when: windowShown
    width: 800
    height: 600

    function init() { globalData.reset(); setting.reset(); dataService.reset() }

    // The queue and a task as the dialogs see them.
    Component {
        id: controlComponent
        QtObject {
            property var cancelled: []
            property var retried: []
            signal notifyExportComplete(var pathList)
            signal notifyExportError(int code, string path, bool h265Flag, var task)
            signal notifyExportDateTimeNotExisted(string path)
            signal notifyExportTimeOut(string path)
            function cancelExport(task) { cancelled.push(task) }
            function retryExport(task) { retried.push(task) }
        }
    }
    Component {
        id: taskComponent
        QtObject {
            property string type: "export"
            property string channelID: "1"
            property int progressPercent: 0
            property int taskState: 1
            property string exportPath: "/home/user/Videos/exports/"
            property string fileName: "Ch1.mp4"
            property var pathList: ["/home/user/Videos/exports/Ch1.mp4"]
            property int estimateTimeSec: 0
            property int elapsedTimeSec: 3725
            property real elapsedSize: 3 * 1048576 + 524288
            property bool hasTranscoding: true
            property var startTime: 0
            property var endTime: 0
        }
    }
    Component { id: progressComponent; ExportProgressDialog { cameraName: "1. Front door"; availableDiskSizeMB: 2048 } }
    Component { id: messagesComponent; ExportTaskMessages {} }

    function at(text) { return new Date(text) }

    function test_rangeLimits_data() {
        return [
            { tag: "29 s", seconds: 29, local: false, server: false },
            { tag: "30 s", seconds: 30, local: true, server: true },
            { tag: "4 h", seconds: 4 * 3600, local: true, server: true },
            { tag: "4 h 1 s", seconds: 4 * 3600 + 1, local: true, server: false },
        ]
    }
    function test_rangeLimits(row) {
        const start = at("2026-03-01T10:00:00")
        const end = new Date(start.getTime() + row.seconds * 1000)
        compare(ExportRules.canStart(start, end, "local"), row.local)
        compare(ExportRules.canStart(start, end, "server"), row.server)
        compare(ExportRules.overServerMaximum(start, end), row.seconds > 4 * 3600)
        compare(ExportRules.serverMaximumText(),
                "The selected items have reached the maximum duration for recording export: 4 hours")
    }

    function test_presets() {
        const start = at("2026-03-01T23:30:00")
        const end = ExportRules.presetEnd(start, 120)
        compare(end.getTime() - start.getTime(), 2 * 3600000)
        compare(end.getDate(), 2, "the end runs into the next day")
        compare(ExportRules.presetOfRange(start, end), 120)
        compare(ExportRules.presetOfRange(start, new Date(start.getTime() + 7 * 60000)), 0)
        compare(ExportRules.presetMinutes, [0, 5, 10, 15, 30, 60, 120, 180, 240, 300, 360])
        compare(ExportRules.presetLabel(0), "Specify end time")
        compare(ExportRules.presetLabel(60), "1 hour")
        compare(ExportRules.presetLabel(360), "6 hours")
    }

    function test_compression() {
        const start = at("2026-03-01T10:00:00")
        const hour = new Date(start.getTime() + 3600000)
        compare(ExportRules.estimatedLength(start, hour, ""), "00:01:00")
        compare(ExportRules.estimatedLength(start, hour, "abc"), "00:01:00")
        compare(ExportRules.estimatedLength(start, hour, "1"), "01:00:00")
        compare(ExportRules.estimatedLength(start, hour, "9000"), "00:00:06", "ratio clamped to 600")
        compare(ExportRules.estimatedLength(start, new Date(start.getTime() + 10000), "600"), "00:00:01")
        compare(ExportRules.estimatedLength(start, new Date(NaN), "60"), "--")
    }

    function test_fileNames() {
        compare(ExportRules.stripTyped("a/b|c\\d:e?f<g>h*i\"j'k.l m_n-(1)"), "abcdefghijkl m_n-(1)")
        const refused = "?\"/\\:;|=,+*<>'`"
        for (let i = 0; i < refused.length; ++i)
            verify(ExportRules.serverNameRefused("cam" + refused[i] + "1"), refused[i])
        verify(!ExportRules.serverNameRefused("Ch1_2026-03-01_10-00-00 (1)"))
        verify(ExportRules.serverNameText().indexOf("` ") < 0 && ExportRules.serverNameText().indexOf("`") > 0)
        const start = at("2026-03-01T10:00:00")
        const end = at("2026-03-01T10:05:30")
        compare(ExportRules.defaultFileName(3, false, start, end, "yyyy/MM/dd", ""),
                "Ch3_2026-03-01_10-00-00_2026-03-01_10-05-30")
        compare(ExportRules.defaultFileName(3, true, start, end, "dd.MM.yyyy", "nvr1"),
                "nvr1_Ch3_dewarping_01-03-2026_10-00-00_01-03-2026_10-05-30")
        compare(ExportRules.exportFilePath("/tmp/x", "a"), "/tmp/x/a")
        compare(ExportRules.exportFilePath("/tmp/x/", "a"), "/tmp/x/a")
    }

    function test_folders_data() {
        return [
            { tag: "empty", folder: "", nas: false, usb: false, exists: true, invalid: true },
            { tag: "share root", folder: "/share", nas: true, usb: false, exists: true, invalid: true },
            { tag: "share root slash", folder: "/share/", nas: true, usb: false, exists: true, invalid: true },
            { tag: "share folder", folder: "/share/Public", nas: true, usb: false, exists: true, invalid: false },
            { tag: "usb root", folder: "/media/usb", nas: true, usb: true, exists: true, invalid: true },
            { tag: "usb gone", folder: "/media/usb/sdb1", nas: true, usb: true, exists: false, invalid: true },
            { tag: "usb folder", folder: "/media/usb/sdb1", nas: true, usb: true, exists: true, invalid: false },
        ]
    }
    function test_folders(row) {
        compare(ExportRules.folderInvalid(row.folder, row.nas, row.usb, row.exists), row.invalid)
    }

    function test_originalFormat() {
        const chosen = { timestamp: true, channelName: true, watermark: true, faceBlur: true, resolutionPreset: "720p" }
        const original = ExportRules.applyFormat(chosen, "original", true)
        compare([original.timestamp, original.channelName, original.watermark, original.faceBlur], [false, false, false, false])
        compare(original.resolutionPreset, "auto")
        verify(!original.overlaysEnabled && !original.watermarkEnabled && !original.faceBlurEnabled)
        verify(chosen.watermark, "the caller's choices are left as they were")
        const mp4 = ExportRules.applyFormat(chosen, "mp4", false)
        verify(!mp4.watermarkEnabled && !mp4.watermark, "MP4 watermark needs the H.264 watermark setting")
        verify(mp4.faceBlurEnabled && mp4.faceBlur && mp4.timestamp)
        verify(ExportRules.applyFormat(chosen, "mp4", true).watermark)
        verify(ExportRules.applyFormat(chosen, "avi", false).watermark)
        verify(ExportRules.originalAllowed(false, 1, "H264"))
        verify(ExportRules.originalAllowed(false, 1, "mjpeg"))
        verify(!ExportRules.originalAllowed(true, 1, "H264"), "dewarped tile")
        verify(!ExportRules.originalAllowed(false, 2, "H264"), "two formats in the range")
        verify(!ExportRules.originalAllowed(false, 1, "MPEG4"))
    }

    function test_formatOptions_data() {
        return [
            { tag: "H.264", dewarped: false, video: ["H.264"], multi: false,
              texts: ["Original (H.264)", "AVI (MJPEG)", "MP4 (H.264)"], original: true, fallback: "original" },
            { tag: "MJPEG", dewarped: false, video: ["MJPEG"], multi: false,
              texts: ["Original (MJPEG)", "AVI (MJPEG)", "MP4 (H.264)"], original: true, fallback: "original" },
            { tag: "H.265", dewarped: false, video: ["H.265"], multi: false, original: true, fallback: "original" },
            { tag: "MPEG-4", dewarped: false, video: ["MPEG-4"], multi: false, original: false, fallback: "avi" },
            { tag: "two codecs", dewarped: false, video: ["H.264", "H.265"], multi: true,
              texts: ["Original", "AVI (MJPEG)", "MP4 (H.264)"], original: false, fallback: "avi" },
            { tag: "one codec, two sizes", dewarped: false, video: ["H.264"], multi: true, original: false,
              fallback: "avi" },
            { tag: "no codec information yet", dewarped: false, video: [], multi: false, original: false,
              fallback: "avi" },
            { tag: "dewarped", dewarped: true, video: ["H.264"], multi: false, original: false, fallback: "mp4" },
        ]
    }
    function test_formatOptions(row) {
        const options = ExportRules.videoFormatOptions(row.dewarped, row.video, row.multi)
        compare(options.map(function(o) { return o.value }), ["original", "avi", "mp4"])
        if (row.texts)
            compare(options.map(function(o) { return o.text }), row.texts)
        compare(options[0].enabled, row.original)
        verify(options[1].enabled && options[2].enabled)
        compare(ExportRules.allowedFormat("original", row.dewarped, row.video, row.multi), row.fallback)
        compare(ExportRules.allowedFormat("avi", row.dewarped, row.video, row.multi), row.dewarped ? "mp4" : "avi")
    }

    function test_audioOptions_data() {
        return [
            { tag: "H.264 with AAC", video: ["H.264"], audio: ["AAC"], values: ["original", "auto"],
              first: "Original (AAC)", hint: { original: false, mp4: false, avi: true } },
            { tag: "H.265 with AAC", video: ["H.265"], audio: ["AAC"], values: ["original", "auto"],
              hint: { original: false, mp4: false, avi: true } },
            { tag: "MJPEG with PCM", video: ["MJPEG"], audio: ["PCM"], values: ["original", "auto"],
              first: "Original (PCM)", hint: { original: false, mp4: true, avi: false } },
            { tag: "H.264 with PCM", video: ["H.264"], audio: ["PCM"], values: ["auto"] },
            { tag: "MJPEG with AAC", video: ["MJPEG"], audio: ["AAC"], values: ["auto"] },
            { tag: "H.264 with G726", video: ["H.264"], audio: ["G726"], values: ["auto"] },
            { tag: "two audio formats", video: ["H.264"], audio: ["AAC", "PCM"], values: ["auto"] },
            { tag: "no audio", video: ["H.264"], audio: [], values: ["auto"] },
            { tag: "two video formats", video: ["H.264", "MJPEG"], audio: ["AAC"], values: ["auto"] },
        ]
    }
    function test_audioOptions(row) {
        const options = ExportRules.audioOptions(row.video, row.audio)
        compare(options.map(function(o) { return o.value }), row.values)
        compare(options[options.length - 1].text, "Auto")
        if (row.first)
            compare(options[0].text, row.first)
        for (const format in row.hint || {})
            compare(ExportRules.audioHintShown("original", format, row.video, row.audio), row.hint[format], format)
        verify(!ExportRules.audioHintShown("auto", "avi", row.video, row.audio), "no hint for Auto")
    }

    function test_audioArgs_data() {
        return [
            { tag: "Auto", mute: false, choice: "auto", right: true, isMute: false, keep: false },
            { tag: "Original", mute: false, choice: "original", right: true, isMute: false, keep: true },
            { tag: "muted keeps nothing", mute: true, choice: "original", right: true, isMute: true, keep: false },
            { tag: "no audio right", mute: false, choice: "original", right: false, isMute: true, keep: false },
        ]
    }
    function test_audioArgs(row) {
        compare(ExportRules.audioArgs(row.mute, row.choice, row.right), { isMute: row.isMute, keepAudio: row.keep })
    }

    function test_resolutionAndMerge() {
        compare(ExportRules.resolutionPresets.map(function(o) { return o.text }), ["Auto", "1080p", "720p", "480p", "360p"])
        compare(ExportRules.resolutionPresets.map(function(o) { return ExportRules.presetSize(o.value) }), [0, 6, 5, 4, 3])
        verify(ExportRules.resolutionShown(true, false))
        verify(!ExportRules.resolutionShown(true, true), "not with more than one format")
        verify(!ExportRules.resolutionShown(false, false), "dewarped tiles only")
        const sizes = ["1280 x 720", "1920 x 1080"]
        compare(ExportRules.mergeResolutionText(true, sizes, 1), "1920 x 1080")
        compare(ExportRules.mergeResolutionText(true, sizes, 5), "1280 x 720", "an index out of the list")
        compare(ExportRules.mergeResolutionText(false, sizes, 1), "", "no list shown, no merge")
        compare(ExportRules.mergeResolutionText(true, [], 0), "")
        compare([ExportRules.formatNumber("original"), ExportRules.formatNumber("avi"), ExportRules.formatNumber("mp4")],
                [1, 2, 3])
    }

    function test_errorMessagesAndRetry_data() {
        return [
            { tag: "write", code: 0xD1040001, reset: true,
              text: "Unable to write. Please ensure that the export destination has sufficient space and permissions to write the file correctly." },
            { tag: "permission", code: 0xD1040400, reset: false, text: "You do not have the permission to access the recording data." },
            { tag: "time-out", code: 0xD1040402, reset: false, text: "Unable to retrieve the recording data. The action has timed out." },
            { tag: "export", code: 0xD1040300, reset: true, text: "Unable to export the recordings." },
            { tag: "decode", code: 0xD1040301, reset: false, text: "Unable to decode the recordings." },
            { tag: "space", code: 0xD1040302, reset: false, text: "You do not have enough space for the imported recordings." },
            { tag: "format", code: 0xD1040004, reset: false, text: "Unsupported video format. (0xD1040004)" },
            { tag: "no recordings", code: 0xD1040303, reset: false, text: "No recordings" },
            { tag: "other", code: 0xD1040099, reset: false, text: "An unexpected error has occurred. (0xD1040099)" },
        ]
    }
    function test_errorMessagesAndRetry(row) {
        const control = createTemporaryObject(controlComponent, tc)
        const task = createTemporaryObject(taskComponent, tc)
        const progress = createTemporaryObject(progressComponent, tc, { task: task, exportControl: control })
        const messages = createTemporaryObject(messagesComponent, tc, { exportControl: control, progressDialog: progress })
        progress.show()
        tryCompare(progress, "dialogShown", true)
        control.notifyExportError(row.code, task.exportPath, false, task)
        tryCompare(progress, "dialogShown", false)
        tryCompare(messages.errorDialog, "dialogShown", true)
        compare(messages.errorDialog.text, row.text)
        compare(setting.exportClientPath, row.reset ? "" : "/home/user/Videos/exports")
        const retry = findChild(messages.errorDialog, "retryButton")
        verify(retry)
        mouseClick(retry)
        compare(control.retried.length, 1)
        compare(control.retried[0], task)
        tryCompare(messages.errorDialog, "dialogShown", false)
    }

    // Two tasks write into one folder: the other task's end, failed or
    // complete, leaves this task's progress dialog open; its own closes it.
    function test_progressClosesForItsOwnTaskOnly() {
        const control = createTemporaryObject(controlComponent, tc)
        const task = createTemporaryObject(taskComponent, tc)
        const other = createTemporaryObject(taskComponent, tc, { fileName: "Ch2.mp4",
                                                                 pathList: ["/home/user/Videos/exports/Ch2.mp4"] })
        const progress = createTemporaryObject(progressComponent, tc, { task: task, exportControl: control })
        const messages = createTemporaryObject(messagesComponent, tc, { exportControl: control, progressDialog: progress })
        progress.show()
        tryCompare(progress, "dialogShown", true)
        compare(findChild(progress, "exportProgressPath").text.indexOf("Export file path: /home/user/Videos/exports/ "), 0)
        control.notifyExportError(0xD1040303, other.exportPath, false, other)
        tryCompare(messages.errorDialog, "dialogShown", true)
        control.notifyExportComplete(other.pathList)
        wait(50)
        compare(progress.dialogShown, true, "another task's end")
        control.notifyExportComplete(task.pathList)
        tryCompare(progress, "dialogShown", false)
    }

    function test_h265AndMissingRecordings() {
        const control = createTemporaryObject(controlComponent, tc)
        const messages = createTemporaryObject(messagesComponent, tc, { exportControl: control })
        const notice = signalSpy.createObject(tc, { target: messages, signalName: "h265NoticeRequested" })
        control.notifyExportError(0xD1040004, "/x/a.mp4", true, null)
        compare(notice.count, 1)
        verify(!messages.errorDialog.visible, "the decoder notice shows instead of a message")
        control.notifyExportTimeOut("/x/late.mp4")
        tryCompare(messages.infoDialog, "dialogShown", true)
        compare(messages.infoDialog.title, "Export Unsuccessful")
        compare(messages.infoDialog.text,
                "Unable to export the recordings. The process has timed out.\n\nFile name: late.mp4")
        compare(ExportRules.unavailableMessage("/x/b.avi").text,
                "No recordings found. Modify the specified date or time.\n\nFile name: b.avi")
        notice.destroy()
    }
    Component { id: signalSpy; SignalSpy {} }

    // The task the top panel's export-progress button shows.
    function test_runningTask_data() {
        const s = function(state) { return { taskState: state } }
        return [
            { tag: "none", tasks: [], want: -1 },
            { tag: "all ended", tasks: [s(2), s(3), s(4)], want: -1 },
            { tag: "running after a waiting one", tasks: [s(3), s(0), s(1)], want: 2 },
            { tag: "first waiting", tasks: [s(4), s(0), s(0)], want: 1 },
            { tag: "deleted entries skipped", tasks: [null, s(0)], want: 1 },
        ]
    }
    function test_runningTask(row) {
        const got = ExportRules.runningTask(row.tasks)
        compare(got, row.want < 0 ? null : row.tasks[row.want])
    }

    function test_cancel_data() {
        return [
            { tag: "3 %", progress: 3, asks: false },
            { tag: "4 %", progress: 4, asks: false },
            { tag: "5 %", progress: 5, asks: true },
            { tag: "80 %", progress: 80, asks: true },
        ]
    }
    function test_cancel(row) {
        const control = createTemporaryObject(controlComponent, tc)
        const task = createTemporaryObject(taskComponent, tc, { progressPercent: row.progress })
        const d = createTemporaryObject(progressComponent, tc, { task: task, exportControl: control })
        d.show()
        tryCompare(d, "dialogShown", true)
        compare(findChild(d, "exportProgressElapsed").text, "Elapsed time: 1 Hour(s) 2 Minute(s) 5 Second(s)")
        compare(findChild(d, "exportProgressSize").text, "Exported file size: 3.500 MB")
        compare(findChild(d, "exportProgressEstimate").text, "Estimate time: Estimating...")
        verify(findChild(d, "exportProgressPath").text.endsWith("(Current available size: 2.000 GB)"))
        mouseClick(findChild(d, "exportProgressCancel"))
        const question = findChild(d, "exportCancelQuestion")
        if (!row.asks) {
            compare(control.cancelled.length, 1)
            tryCompare(d, "dialogShown", false)
            verify(!question.visible)
            return
        }
        tryCompare(question, "dialogShown", true)
        compare(control.cancelled.length, 0, "nothing cancelled before the answer")
        compare(question.title, "Cancel export process")
        question.doAccept()
        compare(control.cancelled.length, 1)
        compare(control.cancelled[0], task)
        tryCompare(d, "dialogShown", false)
    }

    function test_hideOnlyClosesAndALostRightCancels() {
        const control = createTemporaryObject(controlComponent, tc)
        const task = createTemporaryObject(taskComponent, tc, { progressPercent: 50 })
        const d = createTemporaryObject(progressComponent, tc, { task: task, exportControl: control })
        d.show()
        tryCompare(d, "dialogShown", true)
        mouseClick(findChild(d, "exportProgressHide"))
        tryCompare(d, "dialogShown", false)
        compare(control.cancelled.length, 0)
        d.show()
        tryCompare(d, "dialogShown", true)
        d.exportAllowed = false
        compare(control.cancelled.length, 1)
        tryCompare(d, "dialogShown", false)
    }

    Component {
        id: timelapseComponent
        QtObject {
            property var added: []
            property int pollStarts: 0
            signal addTaskSucceeded(int taskId)
            signal addTaskFailed(string errorMessage)
            function addTask(channel, stream, start, end, fps, ratio, path, name) {
                added.push([channel, stream, start, end, fps, ratio, path, name])
            }
            function startPolling() { ++pollStarts }
        }
    }
    Component {
        id: queueComponent
        QtObject {
            property var tasks: []
            property int releases: 0
            property var storagePaths: []
            property real availableDiskSizeMB: 1024
            signal exportTaskAdded(var task)
            signal notifyExportComplete(var pathList)
            function setStorageInfoPath(path) { storagePaths.push(path) }
            function addExportTask() { tasks.push(Array.prototype.slice.call(arguments)) }
            function releaseWorker() { ++releases }
        }
    }
    Component {
        id: popupComponent
        ExportPopup { channelID: "1"; channelIndex: 0; channelName: "Front door"; streamId: 1 }
    }

    function openPopup(props) {
        const p = createTemporaryObject(popupComponent, tc, props)
        p.show()
        tryCompare(p, "dialogShown", true)
        return p
    }

    function test_popupStartFollowsTheRange() {
        const start = at("2026-03-01T10:00:00")
        const p = openPopup({ exportControl: createTemporaryObject(queueComponent, tc) })
        const button = findChild(p, "exportStart")
        p.setRange(start, new Date(start.getTime() + 29000))
        verify(!button.enabled)
        compare(findChild(p, "exportHint").text, "The duration must be at least 30 seconds.")
        p.setRange(start, new Date(start.getTime() + 30000))
        verify(button.enabled)
        compare(p.fileName, "Ch1_2026-03-01_10-00-00_2026-03-01_10-00-30", "the default name follows the range")
        p.choosePreset(120)
        compare(p.endTime.getTime() - start.getTime(), 2 * 3600000)
        compare(p.presetMinutes, 120)
        p.typeName("night/shift:1.mp4")
        compare(p.fileName, "nightshift1mp4")
        p.choosePreset(5)
        compare(p.fileName, "nightshift1mp4", "a typed name stays")
    }

    function test_popupServerLimitShowsTheNoticeOnce() {
        const start = at("2026-03-01T10:00:00")
        const p = openPopup({ exportType: 1, serverFolder: "/share/Lapse", timelapseApi: createTemporaryObject(timelapseComponent, tc) })
        p.setRange(start, new Date(start.getTime() + 4 * 3600000))
        verify(findChild(p, "exportStart").enabled)
        compare(p.fourHourNotices, 0)
        p.setRange(start, new Date(start.getTime() + 4 * 3600000 + 1000))
        verify(!findChild(p, "exportStart").enabled)
        compare(p.fourHourNotices, 1)
        p.setRange(start, new Date(start.getTime() + 5 * 3600000))
        compare(p.fourHourNotices, 1, "shown when the flag turns on, not on every change")
        compare(findChild(p, "exportHint").text,
                "The selected items have reached the maximum duration for recording export: 4 hours")
        p.typeName("a;b")
        p.setRange(start, new Date(start.getTime() + 3600000))
        verify(!findChild(p, "exportStart").enabled, "a server export refuses a semicolon")
        verify(findChild(p, "exportHint").text.startsWith("The file name cannot contain"))
    }

    function test_popupTimelapseStart() {
        const start = at("2026-03-01T10:00:00")
        const api = createTemporaryObject(timelapseComponent, tc)
        const p = openPopup({ exportType: 1, serverFolder: "/share/Lapse", timelapseApi: api, ratioText: "" })
        p.setRange(start, new Date(start.getTime() + 3600000))
        p.typeName("")
        mouseClick(findChild(p, "exportStart"))
        compare(api.added.length, 1)
        compare(api.added[0], ["1", 1, start.getTime(), start.getTime() + 3600000, 30, 60, "/share/Lapse", "timelapse_1"])
        api.addTaskFailed("disk full")
        tryCompare(findChild(p, "exportNotice"), "dialogShown", true)
        compare(findChild(p, "exportNotice").text, "Failed to create time-lapse task.\ndisk full")
        verify(p.visible, "the popup stays for another try")
        findChild(p, "exportNotice").close()
        mouseClick(findChild(p, "exportStart"))
        api.addTaskSucceeded(42)
        compare(dataService.timelapseTasks.length, 1)
        const entry = dataService.timelapseTasks[0]
        compare([entry[0], entry[1], entry[2], entry[4], entry[6], entry[10], entry[11]],
                ["timelapse_42", "42", "1", 60, "timelapse_1", 1, 0])
        compare(api.pollStarts, 1)
        tryCompare(p, "dialogShown", false)
        api.addTaskSucceeded(43)
        compare(dataService.timelapseTasks.length, 1, "another popup's task is not this one's")
    }

    // A camera as the popup reads it: the codec information of the range.
    Component {
        id: channelComponent
        QtObject {
            property string displayName: "Front door"
            property var video: ["H.264"]
            property var sizes: ["320 x 240"]
            property var audio: ["AAC"]
            property bool multi: false
            property var requests: []
            signal codecInfoChanged()
            function getVideoFormatList() { return video }
            function getResolutionList() { return sizes }
            function getAudioFormat() { return audio }
            function hasMultiFormat() { return multi }
            function requestCodecInfo(start, end) { requests.push([start, end]) }
        }
    }
    function installChannel(props) {
        const ch = createTemporaryObject(channelComponent, tc, props || {})
        dataService.channels = { "1": ch }
        return ch
    }

    function test_popupLocalStartCopyOnlyAndAdvanced() {
        installChannel()
        const start = at("2026-03-01T10:00:00")
        const queue = createTemporaryObject(queueComponent, tc)
        const p = openPopup({ exportControl: queue, folder: "/tmp/exports" })
        p.setRange(start, new Date(start.getTime() + 60000))
        p.start()
        compare(queue.tasks.length, 1)
        const copy = queue.tasks[0]
        compare(copy[4], "/tmp/exports/Ch1_2026-03-01_10-00-00_2026-03-01_10-01-00")
        compare(copy.slice(5, 15), [false, false, false, false, false, 1, 0, 0, false, ""])
        compare(copy.slice(15), ["1. Front door", false, 0, 0, []])
        compare(setting.exportClientPath, "/tmp/exports")
        p.advanced = true
        p.choices = { format: "avi", timestamp: true, channelName: true, watermark: true, faceBlur: true, mute: false,
                      resolutionPreset: "720p", keepAudio: false }
        p.setFormat("original")
        p.start()
        const original = queue.tasks[1]
        compare(original.slice(5, 13), [false, false, false, false, false, 1, 0, 0])
        p.setFormat("avi")
        p.choices.watermark = true
        p.start()
        compare(queue.tasks[2][5], true, "watermark on AVI")
        compare(queue.tasks[2][10], 2)
        const task = createTemporaryObject(taskComponent, tc, { progressPercent: 1 })
        queue.exportTaskAdded(task)
        tryCompare(p, "dialogShown", false)
        tryCompare(p.progressDialog, "dialogShown", true)
        compare(p.progressDialog.task, task)
        compare(queue.storagePaths, ["/tmp/exports"])
        compare(findChild(p.progressDialog, "exportProgressCamera").text, "1. Front door")
        queue.notifyExportComplete(task.pathList)
        tryCompare(p.progressDialog, "dialogShown", false)
        dataService.isLoggedIn = false
        compare(queue.releases, 1)
    }

    function test_exportOtherChannels() {
        const channels = [
            { id: "a", index: 0, name: "Gate", alias: "", exportRight: true, playbackRight: true },
            { id: "b", index: 1, name: "Yard", alias: "", exportRight: false, playbackRight: true },
            { id: "c", index: 2, name: "Dock", alias: "nvr2", exportRight: true, playbackRight: false },
        ]
        compare(ExportRules.otherChannelCandidates(channels, true), [{ id: "a", text: "1. Gate" }, { id: "c", text: "nvr2 - 3. Dock" }])
        compare(ExportRules.otherChannelCandidates(channels, false).map(function (c) { return c.id }), ["a", "b"])
        const start = at("2026-03-01T10:00:00")
        const task = { exportPath: "/tmp/exports/", streamId: 2, startTime: start, endTime: start,
                       hasWaterMark: true, hasFaceBlur: true, isMute: true, hasChannelName: true, hasTimestamp: false,
                       fileFormat: 2, recordingType: 1, resolution: 5, hasComment: false, comment: "1920 x 1080" }
        const args = ExportRules.otherChannelArgs(task, "b", "2. Yard", "Ch2_part")
        compare(args.slice(0, 16), ["b", 2, start, start, "/tmp/exports/Ch2_part", true, true, true, true, false, 2, 1, 5,
                                    false, "1920 x 1080", "2. Yard"])
        compare(args.slice(16), [false, -1, -1, []])
        task.hasFaceBlur = false
        compare(ExportRules.otherChannelArgs(task, "b", "2. Yard", "n")[6], false, "the task's own face-blur choice")
    }

    // The folder chooser: folders only, root and up bounded by the root, OK
    // hands over the picked or the open folder; a USB target lists its
    // mounts or says that none is there.
    Component { id: filePopupComponent; FilePopup {} }
    function test_folderChooser() {
        const f = createTemporaryObject(filePopupComponent, tc)
        const chosen = createTemporaryObject(signalSpy, tc, { target: f, signalName: "folderChosen" })
        f.showAtCenter()
        tryCompare(f, "dialogShown", true)
        compare(f.title, "Select a destination folder")
        compare(f.folder, "file:///")
        tryVerify(function() { return f.folderModel.count > 0 })
        let names = []
        for (let i = 0; i < f.folderModel.count; ++i) {
            verify(f.folderModel.get(i, "fileIsDir"), "folders only")
            names.push(f.folderModel.get(i, "fileName"))
        }
        verify(names.indexOf("usr") >= 0, names)
        f.enter("usr")
        compare(f.localPath(f.folder), "/usr")
        mouseClick(findChild(f, "filePopupUp"))
        compare(f.localPath(f.folder), "/")
        mouseClick(findChild(f, "filePopupUp"))
        compare(f.localPath(f.folder), "/", "not above the root")
        f.enter("usr")
        f.enter("share")
        mouseClick(findChild(f, "filePopupRoot"))
        compare(f.folder, "file:///")
        f.enter("usr")
        mouseClick(findChild(f, "filePopupOk"))
        compare(chosen.count, 1)
        compare(chosen.signalArguments[0][0], "/usr")
        tryCompare(f, "dialogShown", false)
        f.showAtCenter()
        tryCompare(f, "dialogShown", true)
        f.picked = "/tmp"
        mouseClick(findChild(f, "filePopupOk"))
        compare(chosen.signalArguments[1][0], "/tmp", "the picked folder")
    }
    function test_folderChooserRoots() {
        globalData.isDaros = true
        dataService.isLocalHost = true
        const nas = createTemporaryObject(filePopupComponent, tc)
        compare(nas.rootFolder, "file:///share/")
        globalData.isDaros = false
        const usb = createTemporaryObject(filePopupComponent, tc, { usbTarget: true })
        const unmount = createTemporaryObject(signalSpy, tc, { target: usb, signalName: "unmountRequested" })
        usb.showAtCenter()
        tryCompare(usb, "dialogShown", true)
        verify(findChild(usb, "filePopupNoUsb").visible)
        verify(!findChild(usb, "filePopupOk").enabled)
        usb.usbMounts = ["/tmp"]
        verify(!findChild(usb, "filePopupNoUsb").visible)
        compare(usb.rootFolder, "file:///tmp")
        const mount = findChild(usb, "filePopupMounts").itemAt(0)
        compare(mount.children[1].text, "Unmount")
        mouseClick(mount.children[1])
        compare(unmount.count, 1)
        compare(unmount.signalArguments[0][0], "/tmp")
    }

    // The popup's folder comes from the chooser.
    function test_popupFolderFromTheChooser() {
        const p = openPopup({ exportControl: createTemporaryObject(queueComponent, tc) })
        mouseClick(findChild(p, "exportBrowse"))
        tryCompare(p.folderChooser, "dialogShown", true)
        p.folderChooser.picked = "/tmp"
        mouseClick(findChild(p.folderChooser, "filePopupOk"))
        compare(p.folder, "/tmp")
        compare(findChild(p, "exportFolder").text, "/tmp")
    }

    // The advanced controls: each choice reaches the queue's arguments, and
    // the lists follow the channel's codec information.
    function combo(p, name) { return findChild(p, name) }
    function choose(p, name, text) {
        const box = combo(p, name)
        const i = box.model.findIndex(function(o) { return (typeof o === "object" ? o.text : String(o)) === text })
        verify(i >= 0, name + ": " + text)
        box.activated(i)
    }
    function test_popupAdvancedControlsReachTheQueue() {
        setting.enableFaceBlur = true
        const ch = installChannel({ video: ["H.264"], audio: ["AAC"], sizes: ["320 x 240"] })
        const start = at("2026-03-01T10:00:00")
        const queue = createTemporaryObject(queueComponent, tc)
        const p = openPopup({ exportControl: queue, folder: "/tmp/exports" })
        p.setRange(start, new Date(start.getTime() + 60000))
        verify(ch.requests.length >= 1, "the codec information is asked for")
        verify(!findChild(p, "exportAdvancedChoices").visible)
        mouseClick(findChild(p, "exportAdvanced"))
        verify(p.advanced)
        verify(findChild(p, "exportAdvancedChoices").visible)
        compare(combo(p, "exportFormat").model.map(function(o) { return o.text }),
                ["Original (H.264)", "AVI (MJPEG)", "MP4 (H.264)"])
        compare(combo(p, "exportAudio").currentText, "Auto", "Auto is preselected")
        compare(combo(p, "exportAudio").model.map(function(o) { return o.text }), ["Original (AAC)", "Auto"])
        verify(!findChild(p, "exportMergeRow").visible, "one format: no merge list")
        verify(!findChild(p, "exportResolutionRow").visible, "not dewarped: no presets")

        // MP4 with the source's audio, the name, the time and face blur.
        choose(p, "exportFormat", "MP4 (H.264)")
        choose(p, "exportAudio", "Original (AAC)")
        verify(!findChild(p, "exportAudioHint").visible)
        mouseClick(findChild(p, "exportTimestamp"))
        mouseClick(findChild(p, "exportChannelName"))
        mouseClick(findChild(p, "exportFaceBlur"))
        verify(!findChild(p, "exportWatermark").enabled, "MP4 watermark needs the H.264 watermark setting")
        p.start()
        compare(queue.tasks.length, 1)
        // watermark, face blur, mute, name, time, format, recording type,
        // preset, keep audio, merge
        compare(queue.tasks[0].slice(5, 15), [false, true, false, true, true, 3, 0, 0, true, ""])

        // AVI keeps PCM, not AAC: the hint shows; mute disables the list and
        // keeps no audio.
        choose(p, "exportFormat", "AVI (MJPEG)")
        verify(findChild(p, "exportAudioHint").visible)
        compare(findChild(p, "exportAudioHint").text, "\"Auto\" is recommended for better compatibility.")
        verify(findChild(p, "exportWatermark").enabled)
        mouseClick(findChild(p, "exportWatermark"))
        mouseClick(findChild(p, "exportMute"))
        verify(!combo(p, "exportAudio").enabled)
        verify(!findChild(p, "exportAudioHint").visible)
        p.start()
        compare(queue.tasks[1].slice(5, 15), [true, true, true, true, true, 2, 0, 0, false, ""])

        // "Original" clears and disables the overlays.
        mouseClick(findChild(p, "exportMute"))
        choose(p, "exportFormat", "Original (H.264)")
        verify(!findChild(p, "exportTimestamp").enabled && !findChild(p, "exportTimestamp").checked)
        verify(!findChild(p, "exportFaceBlur").enabled && !findChild(p, "exportFaceBlur").checked)
        p.start()
        compare(queue.tasks[2].slice(5, 15), [false, false, false, false, false, 1, 0, 0, true, ""])

        // The range now holds two sizes: "Original" can no longer copy (AVI
        // instead) and the merge list offers the channel's sizes.
        ch.video = ["H.264"]
        ch.sizes = ["320 x 240", "640 x 480"]
        ch.multi = true
        ch.codecInfoChanged()
        compare(p.choices.format, "avi")
        verify(!combo(p, "exportFormat").model[0].enabled)
        compare(combo(p, "exportFormat").model[0].text, "Original (H.264)")
        verify(findChild(p, "exportMergeRow").visible)
        compare(combo(p, "exportMergeResolution").currentText, "320 x 240")
        choose(p, "exportMergeResolution", "640 x 480")
        p.start()
        compare(queue.tasks[3][10], 2)
        compare(queue.tasks[3][14], "640 x 480")
        compare(combo(p, "exportAudio").model.map(function(o) { return o.value }), ["original", "auto"])

        // Face blur is not offered without its setting and is then not asked.
        setting.enableFaceBlur = false
        verify(!findChild(p, "exportFaceBlur").visible)
        p.start()
        compare(queue.tasks[4][6], false)
    }

    function test_popupDewarpedPresetsAndAudioRight() {
        installChannel({ video: ["H.264"], audio: ["AAC"] })
        const start = at("2026-03-01T10:00:00")
        const queue = createTemporaryObject(queueComponent, tc)
        const p = openPopup({ exportControl: queue, folder: "/tmp/exports", dewarped: true, hasAudioRight: false })
        p.setRange(start, new Date(start.getTime() + 60000))
        p.advanced = true
        compare(p.choices.format, "mp4", "dewarped tiles export MP4")
        verify(!combo(p, "exportFormat").model[0].enabled)
        verify(findChild(p, "exportResolutionRow").visible)
        choose(p, "exportResolution", "720p")
        // Without the audio right the export is mute whatever was chosen.
        verify(findChild(p, "exportMute").checked && !findChild(p, "exportMute").enabled)
        verify(!combo(p, "exportAudio").enabled)
        p.chooseAudio("original")
        p.start()
        compare(queue.tasks[0].slice(5, 15), [false, false, true, false, false, 3, 0, 5, false, ""])
        compare(queue.tasks[0][15], "1. Front door")
        compare(queue.tasks[0][16], true)

        // The right comes from the session's rights on the camera.
        const rights = dataService.accessright
        dataService.accessright = Object.assign({}, rights, {
            getArdunChannelRight: function(id) { return { audioRight: id !== "1" } } })
        const p2 = openPopup({ exportControl: queue, folder: "/tmp/exports" })
        verify(!p2.hasAudioRight)
        p2.channelID = "2"
        verify(p2.hasAudioRight)
        dataService.accessright = rights
    }

    // The text watermark is drawn once into the data folder's picture before
    // the task is queued, and handed to the watermark item.
    Component {
        id: watermarkItemComponent
        QtObject {
            property bool hasTextWaterMark: true
            property string textWaterMark: "CONFIDENTIAL"
            property color textWaterMarkColor: "#ff0000"
            property string textWaterMarkFontFmaily: "DejaVu Sans"
            property string textWaterMarkFontStyleName: ""
            property bool textWaterMarkFontBold: true
            property bool textWaterMarkFontItalic: false
            property bool textWaterMarkFontUnderline: false
            property bool textWaterMarkFonStrikeout: false
            property int textWaterMarkFontPixelSize: 24
            property var loaded: []
            function setWatermarkTextImage(path) { loaded.push(path) }
        }
    }
    Component {
        id: watermarkControlComponent
        QtObject {
            property bool enableWatermark: false
            property var item: null
            function getCurrentWatermark() { return item }
        }
    }
    Component {
        id: referenceTextComponent
        Text {
            textFormat: Text.PlainText
            text: "CONFIDENTIAL"
            color: "#ff0000"
            font.family: "DejaVu Sans"
            font.bold: true
            font.pixelSize: 24
        }
    }
    Component { id: pictureComponent; Image { cache: false } }
    // What is grabbed must be in the test's window: the TestCase item itself
    // is not drawn there.
    Component { id: stageComponent; Item { width: 800; height: 600 } }
    function test_popupDrawsTheTextWatermarkPicture() {
        installChannel()
        const item = createTemporaryObject(watermarkItemComponent, tc)
        dataService.watermarkControl = createTemporaryObject(watermarkControlComponent, tc, { item: item })
        // The data folder exists in the program; here the test program's own.
        const dir = testFilesDir
        globalData.dataDirPath = dir
        const start = at("2026-03-01T10:00:00")
        const queue = createTemporaryObject(queueComponent, tc)
        const p = openPopup({ exportControl: queue, folder: "/tmp/exports" })
        p.setRange(start, new Date(start.getTime() + 60000))
        p.advanced = true
        p.setFormat("original")
        p.start()
        compare(queue.tasks.length, 1, "a copy needs no picture: queued at once")
        compare(item.loaded.length, 0)
        p.setFormat("avi")
        p.start()
        tryVerify(function() { return queue.tasks.length === 2 }, 5000, "queued once the picture is written")
        compare(item.loaded, [dir + "/exportWatermarkText.png"])
        verify(dataService.watermarkControl.enableWatermark)

        // The file holds the text as a Text item draws it: the same size,
        // the same pixels, red on a clear ground.
        const stage = createTemporaryObject(stageComponent, tc.parent)
        const reference = createTemporaryObject(referenceTextComponent, stage)
        const picture = createTemporaryObject(pictureComponent, stage, { source: "file://" + item.loaded[0], y: 100 })
        tryCompare(picture, "status", Image.Ready)
        picture.width = picture.sourceSize.width
        picture.height = picture.sourceSize.height
        const redIn = function(image) {
            let n = 0
            for (let y = 0; y < image.height; ++y)
                for (let x = 0; x < image.width; ++x)
                    if (image.red(x, y) > 230 && image.green(x, y) < 25 && image.blue(x, y) < 25)
                        ++n
            return n
        }
        // Both drawn on the test's window (the grab is of the window).
        tryVerify(function() { return redIn(grabImage(reference)) > 50 && redIn(grabImage(picture)) > 50 }, 5000)
        const want = grabImage(reference)
        const got = grabImage(picture)
        compare(got.width, want.width)
        compare(got.height, want.height)
        let differ = 0
        for (let y = 0; y < want.height; ++y)
            for (let x = 0; x < want.width; ++x)
                if (Math.abs(want.red(x, y) - got.red(x, y)) > 4 || Math.abs(want.green(x, y) - got.green(x, y)) > 4
                        || Math.abs(want.blue(x, y) - got.blue(x, y)) > 4)
                    ++differ
        compare(differ, 0, "pixels that differ from the drawn text")
        // The ground is clear: the window's own colour shows through.
        compare([got.red(0, 0), got.green(0, 0), got.blue(0, 0)], [want.red(0, 0), want.green(0, 0), want.blue(0, 0)])
        verify(got.green(0, 0) > 200, "no red ground")
    }

    // On the NAS's own desktop the popup can export to a USB disk: the
    // mounts come from the USB manager, the chooser offers them with
    // "Unmount", and a refused unmount says so.
    Component {
        id: usbManagerComponent
        QtObject {
            property var mounts: ["/tmp"]
            property var unmounts: []
            signal usbDiskChanged()
            signal unmountFinished(string path, bool ok, string message)
            function usbMountList() { return mounts }
            function folderExists(path) { return path === "/tmp" }
            function unmountUsb(path) { unmounts.push(path) }
        }
    }
    function test_popupUsbTarget() {
        const usb = createTemporaryObject(usbManagerComponent, tc)
        globalData.usbManager = usb
        const p = openPopup({ exportControl: createTemporaryObject(queueComponent, tc) })
        verify(!findChild(p, "exportUsbTarget").visible, "an ordinary desktop has no USB target")
        p.close()
        globalData.isDaros = true
        dataService.isLocalHost = true
        const nas = openPopup({ exportControl: createTemporaryObject(queueComponent, tc) })
        const start = at("2026-03-01T10:00:00")
        nas.setRange(start, new Date(start.getTime() + 60000))
        verify(findChild(nas, "exportUsbTarget").visible)
        mouseClick(findChild(nas, "exportUsbTarget"))
        verify(nas.usbTarget)
        compare(nas.folder, "/tmp", "the first mount")
        verify(!nas.folderInvalid)
        nas.folder = "/media/usb"
        verify(nas.folderInvalid, "the USB root itself")
        nas.folder = "/tmp/no-such-folder-here"
        verify(nas.folderInvalid, "a folder that does not exist")
        nas.folder = "/tmp"

        mouseClick(findChild(nas, "exportBrowse"))
        const chooser = nas.folderChooser
        tryCompare(chooser, "dialogShown", true)
        compare(chooser.rootFolder, "file:///tmp")
        const row = findChild(chooser, "filePopupMounts").itemAt(0)
        mouseClick(row.children[1])
        compare(usb.unmounts, ["/tmp"])
        usb.unmountFinished("/tmp", false, "target is busy")
        const notice = findChild(nas, "exportNotice")
        tryCompare(notice, "dialogShown", true)
        compare(notice.text, "Unable to unmount the USB storage device.\ntarget is busy")
        notice.close()
        usb.mounts = []
        usb.usbDiskChanged()
        compare(nas.usbMounts, [])
        verify(findChild(chooser, "filePopupNoUsb").visible)
        verify(!findChild(chooser, "filePopupOk").enabled)
    }
}
