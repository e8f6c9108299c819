import QtQuick
import "../component/exportrules.js" as ExportRules

// The progress dialog of the export the queue runs now (else of the first
// one still waiting), for the top panel's export-progress button. The tasks
// are those the queue announced, in its order.
Item {
    id: root
    objectName: "runningExportProgress"
    property var exportControl: null
    property var tasks: []
    readonly property alias progressDialog: progressDialog

    Connections {
        target: root.exportControl
        function onExportTaskAdded(task) {
            // Ended tasks stay listed until the queue drops them; deleted
            // ones leave.
            root.tasks = root.tasks.filter(function(t) { return !!t && t.taskState !== undefined }).concat([task])
        }
    }
    // Opens the dialog; false when no task is running or waiting.
    function show() {
        const task = ExportRules.runningTask(tasks)
        if (!task)
            return false
        const ch = dataService.getChannel(task.channelID)
        progressDialog.task = task
        progressDialog.cameraName = ch && ch.displayName ? String(ch.displayName) : ""
        if (exportControl)
            exportControl.setStorageInfoPath(String(task.exportPath))
        progressDialog.showAtCenter()
        return true
    }
    ExportProgressDialog {
        id: progressDialog
        objectName: "runningExportProgressDialog"
        exportControl: root.exportControl
        availableDiskSizeMB: root.exportControl ? root.exportControl.availableDiskSizeMB : 0
    }
}
