import QtQuick
import "../component"

// Error of an export task, with the task's details and a Retry button. It
// closes by itself once the task leaves its error state (retried elsewhere).
BaseDialog {
    id: dlg
    property string text: ""
    property var exportObj: null
    property string channelID: ""
    property var startTime: 0
    property var endTime: 0
    property string exportPath: ""
    property string fileName: ""
    property int fontSize: 14
    // Value of the task state "Error" in the export task's enumeration.
    readonly property int taskStateError: 3
    readonly property bool byServer: exportObj !== null && exportObj !== undefined && exportObj.type === "exportByServer"
    readonly property string targetText: byServer ? (globalData.isZOLTMachine ? qsTr("Server NAS") : qsTr("NAS"))
                                                  : (globalData.isZOLTMachine ? qsTr("Local NAS") : qsTr("PC"))
    readonly property string cameraName: {
        var ch = channelID !== "" ? dataService.getChannel(channelID) : null
        return ch ? ch.displayName : ""
    }
    readonly property string rangeText: {
        if (!startTime && !endTime)
            return ""
        var fmt = dataService.dateFormat + " hh:mm:ss"
        return Qt.formatDateTime(new Date(Number(startTime)), fmt) + " - " + Qt.formatDateTime(new Date(Number(endTime)), fmt)
    }
    signal retry()

    title: qsTr("Error")
    width: 520
    height: dragStripHeight + column.implicitHeight + 24 + 32 + 24

    onExportObjChanged: {
        if (!exportObj)
            return
        channelID = exportObj.channelID !== undefined ? String(exportObj.channelID) : ""
        startTime = exportObj.startTime
        endTime = exportObj.endTime
        exportPath = exportObj.exportPath !== undefined ? String(exportObj.exportPath) : ""
        fileName = exportObj.fileName !== undefined ? String(exportObj.fileName) : ""
    }
    Connections {
        target: dlg.exportObj
        ignoreUnknownSignals: true
        function onTaskStateChanged() { dlg.checkTaskState() }
        function onChanged() { dlg.checkTaskState() }
    }
    function checkTaskState() {
        if (dlg.visible && dlg.exportObj && dlg.exportObj.taskState !== dlg.taskStateError)
            dlg.close()
    }

    onReturnKeyPressed: close()
    onEscapeKeyPressed: close()

    Column {
        id: column
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 12
        SelectableText {
            objectName: "errorText"
            width: parent.width
            text: dlg.text
            fontSize: dlg.fontSize
        }
        Rectangle {
            objectName: "detailBox"
            width: parent.width
            height: details.implicitHeight + 20
            color: "#1f2327"
            radius: 4
            Column {
                id: details
                x: 10; y: 10
                width: parent.width - 20
                spacing: 4
                ZoltText { objectName: "detailTitle"; text: qsTr("Export Recordings"); font.bold: true }
                ZoltText { objectName: "detailTarget"; text: dlg.targetText; fontSize: 13 }
                ZoltText { objectName: "detailCamera"; text: dlg.cameraName; fontSize: 13; visible: text !== "" }
                ZoltText { objectName: "detailRange"; text: dlg.rangeText; fontSize: 13; visible: text !== "" }
                ZoltText { objectName: "detailFile"; text: dlg.fileName; fontSize: 13; visible: text !== ""; width: parent.width; elide: Text.ElideMiddle }
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        DialogButton {
            objectName: "retryButton"
            text: qsTr("Retry")
            primary: true
            onClicked: { dlg.retry(); dlg.close() }
        }
        DialogButton {
            objectName: "closeButton"
            text: qsTr("Close")
            onClicked: dlg.close()
        }
    }
}
