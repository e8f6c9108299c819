import QtQuick
import "../component"
import "../component/exportrules.js" as ExportRules

// What the export popup shows for the export queue's task signals: the
// progress dialog closes when its task ended, a failure shows its message in
// an error dialog whose "Retry" runs the task again, a failure to write
// (or to export at all) resets the stored export folder to the default, and
// an H.265 decoder failure asks for the timeline panel's decoder notice
// instead. Missing recordings and a time-out show their own message.
Item {
    id: root
    objectName: "exportTaskMessages"
    property var exportControl: null
    property var progressDialog: null
    signal exportCompleted(var pathList)
    signal h265NoticeRequested()

    readonly property alias errorDialog: errorDialog
    readonly property alias infoDialog: infoDialog

    // The progress dialog closes for its own task only: by the task that
    // comes with the signal, else by the path it shows (the task's current
    // file).
    function closeProgressFor(path, task) {
        if (!progressDialog || !progressDialog.visible)
            return
        if (task ? progressDialog.task === task : progressDialog.path === path)
            progressDialog.close()
    }
    // Whether the progress dialog's task wrote one of these files.
    function showsOneOf(pathList) {
        const own = progressDialog && progressDialog.task && progressDialog.task.pathList
                    ? progressDialog.task.pathList : []
        for (let i = 0; i < own.length; ++i) {
            if (pathList.indexOf(String(own[i])) >= 0)
                return true
        }
        return false
    }

    Connections {
        target: root.exportControl
        ignoreUnknownSignals: true
        function onNotifyExportComplete(pathList) {
            if (root.progressDialog && root.progressDialog.visible && root.showsOneOf(pathList))
                root.progressDialog.close()
            root.exportCompleted(pathList)
        }
        function onNotifyExportError(code, path, h265Flag, task) {
            root.closeProgressFor(path, task)
            const message = ExportRules.errorMessage(code, h265Flag)
            if (message.resetFolder)
                setting.setExportClientPath("")
            if (message.h265Notice) {
                root.h265NoticeRequested()
                return
            }
            errorDialog.exportObj = task
            errorDialog.text = message.text
            errorDialog.showAtCenter()
        }
        function onNotifyExportDateTimeNotExisted(path) {
            root.closeProgressFor(path)
            const m = ExportRules.unavailableMessage(path)
            infoDialog.title = m.title
            infoDialog.text = m.text
            infoDialog.showAtCenter()
        }
        function onNotifyExportTimeOut(path) {
            root.closeProgressFor(path)
            const m = ExportRules.timeOutMessage(path)
            infoDialog.title = m.title
            infoDialog.text = m.text
            infoDialog.showAtCenter()
        }
    }
    ErrorMessageDialog {
        id: errorDialog
        objectName: "exportErrorDialog"
        onRetry: {
            if (root.exportControl && exportObj)
                root.exportControl.retryExport(exportObj)
        }
    }
    MessageDialog {
        id: infoDialog
        objectName: "exportInfoDialog"
    }
}
