import QtQuick
import QtTest
import com.zolt.exportControl 1.0
import "qrc:/dialog"
import "qrc:/component/exportrules.js" as ExportRules

// The export popup, its progress dialog and its task messages on the real
// export queue: Start queues a QExportObject with the popup's choices, the
// queued task opens its progress dialog, the task's failure (no media engine
// here) shows its message, "Retry" runs it again, "Cancel" cancels it, and a
// logout releases the queue's worker.
TestCase {
    id: tc
    name: "ExportQueueDialogs"
    when: windowShown
    width: 800
    height: 600

    function init() { globalData.reset(); setting.reset(); dataService.reset() }

    Component { id: controlComponent; QExportControl {} }
    Component {
        id: popupComponent
        ExportPopup { channelID: "1"; channelIndex: 0; channelName: "Front door"; streamId: 1 }
    }
    Component { id: spyComponent; SignalSpy {} }
    // A camera whose range holds two sizes of H.264 with AAC audio.
    Component {
        id: channelComponent
        QtObject {
            property string displayName: "Front door"
            signal codecInfoChanged()
            function getVideoFormatList() { return ["H.264"] }
            function getResolutionList() { return ["1280 x 720", "1920 x 1080"] }
            function getAudioFormat() { return ["AAC"] }
            function hasMultiFormat() { return true }
            function requestCodecInfo(start, end) {}
        }
    }

    // What the dialogs call, connect to and read of the queue and its task;
    // a name the queue lacks fails here rather than silently doing nothing.
    function test_namesTheDialogsUse_data() {
        return [
            { tag: "addExportTask", of: "control", kind: "function" },
            { tag: "cancelExport", of: "control", kind: "function" },
            { tag: "retryExport", of: "control", kind: "function" },
            { tag: "setStorageInfoPath", of: "control", kind: "function" },
            { tag: "releaseWorker", of: "control", kind: "function" },
            { tag: "exportTaskAdded", of: "control", kind: "function" },
            { tag: "notifyExportComplete", of: "control", kind: "function" },
            { tag: "notifyExportError", of: "control", kind: "function" },
            { tag: "notifyExportDateTimeNotExisted", of: "control", kind: "function" },
            { tag: "notifyExportTimeOut", of: "control", kind: "function" },
            { tag: "availableDiskSizeMB", of: "control", kind: "number" },
            { tag: "unfinishedTask", of: "control", kind: "number" },
            { tag: "type", of: "task", kind: "string" },
            { tag: "channelID", of: "task", kind: "string" },
            { tag: "startTime", of: "task", kind: "object" },
            { tag: "endTime", of: "task", kind: "object" },
            { tag: "streamId", of: "task", kind: "number" },
            { tag: "exportPath", of: "task", kind: "string" },
            { tag: "fileName", of: "task", kind: "string" },
            { tag: "progressPercent", of: "task", kind: "number" },
            { tag: "taskState", of: "task", kind: "number" },
            { tag: "taskStateChanged", of: "task", kind: "function" },
            { tag: "estimateTimeSec", of: "task", kind: "number" },
            { tag: "elapsedTimeSec", of: "task", kind: "number" },
            { tag: "elapsedSize", of: "task", kind: "number" },
            { tag: "hasTranscoding", of: "task", kind: "boolean" },
            { tag: "hasWaterMark", of: "task", kind: "boolean" },
            { tag: "hasFaceBlur", of: "task", kind: "boolean" },
            { tag: "isMute", of: "task", kind: "boolean" },
            { tag: "hasChannelName", of: "task", kind: "boolean" },
            { tag: "hasTimestamp", of: "task", kind: "boolean" },
            { tag: "fileFormat", of: "task", kind: "number" },
            { tag: "recordingType", of: "task", kind: "number" },
            { tag: "resolution", of: "task", kind: "number" },
            { tag: "hasComment", of: "task", kind: "boolean" },
            { tag: "comment", of: "task", kind: "string" },
        ]
    }
    Component { id: taskComponent; QExportObject {} }
    function test_namesTheDialogsUse(row) {
        const o = createTemporaryObject(row.of === "control" ? controlComponent : taskComponent, tc)
        compare(typeof o[row.tag], row.kind)
    }

    function test_startRetryCancelAndLogout() {
        const control = createTemporaryObject(controlComponent, tc)
        const added = createTemporaryObject(spyComponent, tc, { target: control, signalName: "exportTaskAdded" })
        const errors = createTemporaryObject(spyComponent, tc, { target: control, signalName: "notifyExportError" })
        const start = new Date(Date.now() - 3 * 3600000)
        setting.enableFaceBlur = true
        dataService.channels = { "1": createTemporaryObject(channelComponent, tc) }
        const p = createTemporaryObject(popupComponent, tc, { exportControl: control, folder: "/tmp" })
        p.show()
        tryCompare(p, "dialogShown", true)
        p.setRange(start, new Date(start.getTime() + 600000))
        p.typeName("queued")
        mouseClick(findChild(p, "exportAdvanced"))
        p.setFormat("avi")
        p.choices = Object.assign({}, p.choices, { faceBlur: true, timestamp: true })
        p.chooseMergeResolution(1)
        p.chooseAudio("original")
        mouseClick(findChild(p, "exportStart"))

        compare(added.count, 1, "the queue took the task")
        const task = added.signalArguments[0][0]
        compare(task.type, "export")
        compare(task.channelID, "1")
        compare(task.filePrefix, "queued")
        compare(task.fileFormat, QExportControl.MFF_AVI)
        compare(task.hasFaceBlur, true)
        compare(task.hasTimestamp, true)
        compare(task.comment, "1920 x 1080")
        compare(task.hasComment, true, "the recorded audio kept")
        compare(task.isMute, false)
        compare(task.resolution, QExportControl.MFVS_AUTO)
        compare(task.hasWaterMark, false)
        compare(task.endTime.getTime() - task.startTime.getTime(), 600000)
        const progress = p.progressDialog
        compare(progress.task, task)
        tryCompare(p, "dialogShown", false)
        tryVerify(function() { return control.availableDiskSizeMB > 0 }, 5000, "the free space of the task's folder")

        // No engine: the run fails, its message shows, and the progress
        // dialog showing that task closes.
        tryCompare(errors, "count", 1, 5000)
        compare(errors.signalArguments[0][3], task)
        compare(task.taskState, 3)
        const errorDialog = p.taskMessages.errorDialog
        tryCompare(errorDialog, "dialogShown", true)
        verify(errorDialog.text.startsWith("An unexpected error has occurred. (0x"), errorDialog.text)
        compare(errorDialog.exportObj, task)
        verify(!progress.visible)
        compare(control.unfinishedTask, 0)

        errorDialog.retry()
        tryCompare(errors, "count", 2, 5000)
        compare(task.taskState, 3, "the retried run failed again")

        progress.show()
        tryCompare(progress, "dialogShown", true)
        mouseClick(findChild(progress, "exportProgressCancel"))
        compare(task.taskState, 2, "cancelled below 5 % without a question")
        tryCompare(progress, "dialogShown", false)

        // A logout releases the worker and empties the queue: a task of the
        // old queue that is retried then no longer runs.
        control.addExportTask("1", 1, start, new Date(start.getTime() + 60000), "/tmp/again", false, false, false,
                              false, false, QExportControl.MFF_AUTO, QExportControl.PRT_ALL,
                              QExportControl.MFVS_AUTO, false, "", "", false, -1, -1, [])
        tryCompare(errors, "count", 3, 5000)
        const second = added.signalArguments[1][0]
        dataService.isLoggedIn = false
        control.retryExport(second)
        compare(second.taskState, 0)
        compare(control.unfinishedTask, 0, "the released queue lists no task")
        wait(1000)
        compare(errors.count, 3)
        compare(second.taskState, 0, "not run by a released queue")
    }

    Component { id: runningComponent; RunningExportProgress {} }
    function queueOne(control, path) {
        const start = new Date(Date.now() - 3 * 3600000)
        control.addExportTask("1", 1, start, new Date(start.getTime() + 60000), path, false, false, false, false,
                              false, QExportControl.MFF_AUTO, QExportControl.PRT_ALL, QExportControl.MFVS_AUTO,
                              false, "", "", false, -1, -1, [])
    }
    // The top panel's export-progress button: the dialog of the task the
    // queue runs, none when every task has ended.
    function test_topPanelProgressShowsTheRunningTask() {
        const control = createTemporaryObject(controlComponent, tc)
        const running = createTemporaryObject(runningComponent, tc, { exportControl: control })
        const errors = createTemporaryObject(spyComponent, tc, { target: control, signalName: "notifyExportError" })
        verify(!running.show(), "no task")
        queueOne(control, "/tmp/first")
        queueOne(control, "/tmp/second")
        tryCompare(errors, "count", 2, 5000)
        compare(running.tasks.length, 2)
        verify(!running.show(), "both ended")
        verify(!running.progressDialog.visible)
        const first = running.tasks[0]
        const second = running.tasks[1]
        second.taskState = 1
        verify(running.show())
        compare(running.progressDialog.task, second)
        tryCompare(running.progressDialog, "dialogShown", true)
        compare(running.progressDialog.cameraName, "Front door")
        compare(findChild(running.progressDialog, "exportProgressPercent").text, "Progress 0%")
        running.progressDialog.close()
        second.taskState = 3
        first.taskState = 1
        verify(running.show())
        compare(running.progressDialog.task, first)
        running.progressDialog.close()
        first.taskState = 3
    }
}
