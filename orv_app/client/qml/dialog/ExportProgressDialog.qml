import QtQuick
import "../component"
import "../component/exportrules.js" as ExportRules

// Progress of one local export task: camera, folder with its free space,
// file name, estimate and elapsed time, exported size, transcoding and the
// percentage. "Cancel" stops the task (asking first from 5 % on), "Hide"
// only closes. Losing the export right while it shows cancels the export.
BaseDialog {
    id: dlg
    objectName: "exportProgressDialog"
    // The export task (QExportObject) and the queue that runs it.
    property var task: null
    property var exportControl: null
    property string cameraName: ""
    property real availableDiskSizeMB: 0
    // The user's export right for the task's camera (the playback right
    // where the server has no export right).
    property bool exportAllowed: true

    readonly property int progress: task ? task.progressPercent : 0
    readonly property string path: task && task.exportPath !== undefined ? String(task.exportPath) : ""
    readonly property string fileName: task && task.fileName ? String(task.fileName) : ""

    title: qsTr("Export")
    isModalDialog: false
    resizableWidth: false
    resizableHeight: false
    width: 520
    height: dragStripHeight + rows.implicitHeight + 100

    function doCancel() {
        if (ExportRules.cancelAsks(progress)) {
            cancelQuestion.show()
            return
        }
        cancelTask()
    }
    function cancelTask() {
        if (exportControl && task)
            exportControl.cancelExport(task)
        close()
    }
    onExportAllowedChanged: if (!exportAllowed && visible && task) cancelTask()
    onEscapeKeyPressed: close()

    Column {
        id: rows
        x: 24
        width: dlg.width - 48
        spacing: 8
        ZoltText { objectName: "exportProgressCamera"; text: dlg.cameraName; textFormat: Text.PlainText }
        ZoltText {
            objectName: "exportProgressPath"
            width: parent.width
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
            text: qsTr("Export file path:") + " " + dlg.path + " " + ExportRules.availableText(dlg.availableDiskSizeMB)
        }
        ZoltText {
            objectName: "exportProgressName"
            width: parent.width
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
            text: qsTr("Export file name:") + " " + (dlg.fileName !== "" ? dlg.fileName : qsTr("Generating") + "...")
        }
        ZoltText {
            objectName: "exportProgressEstimate"
            text: qsTr("Estimate time:") + " " + (dlg.task && dlg.task.estimateTimeSec > 0
                  ? ExportRules.elapsedText(dlg.task.estimateTimeSec) : qsTr("Estimating") + "...")
        }
        ZoltText {
            objectName: "exportProgressElapsed"
            text: qsTr("Elapsed time:") + " " + ExportRules.elapsedText(dlg.task ? dlg.task.elapsedTimeSec : 0)
        }
        ZoltText {
            objectName: "exportProgressSize"
            text: qsTr("Exported file size:") + " "
                  + ExportRules.sizeText(dlg.task && dlg.task.elapsedSize !== undefined ? dlg.task.elapsedSize : 0)
        }
        ZoltText {
            objectName: "exportProgressTranscoding"
            text: qsTr("Transcoding:") + " " + (dlg.task && dlg.task.hasTranscoding ? qsTr("Enable") : qsTr("Disable"))
        }
        ZoltText { objectName: "exportProgressPercent"; text: qsTr("Progress") + " " + dlg.progress + "%" }
        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: "#3a4149"
            Rectangle {
                height: parent.height
                radius: 3
                color: "#4a90e2"
                width: parent.width * Math.max(0, Math.min(100, dlg.progress)) / 100
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 12
        DialogButton {
            objectName: "exportProgressCancel"
            text: qsTr("Cancel")
            onClicked: dlg.doCancel()
        }
        DialogButton {
            objectName: "exportProgressHide"
            text: qsTr("Hide")
            onClicked: dlg.close()
        }
    }
    ConfirmDialog {
        id: cancelQuestion
        objectName: "exportCancelQuestion"
        title: qsTr("Cancel export process")
        description: qsTr("Do you want to cancel the export?")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: dlg.cancelTask()
    }
}
