import QtQuick
import "../component"
import "../component/exportrules.js" as ExportRules

// The playback timeline's export popup: camera, range (a preset or an end
// time), destination folder and file name, the advanced choices of a local
// export, and a normal or time-lapse export. "Start" queues a local export
// on the export queue or creates a time-lapse task on the server.
BaseDialog {
    id: dlg
    objectName: "exportPopup"

    // The camera and the tile it was opened from.
    property string channelID: ""
    property int channelIndex: 0
    property string channelName: ""
    property string serverAlias: "" // a Center login's server
    property int streamId: 1
    property bool dewarped: false
    property int mountType: 0
    property int viewType: 0
    property var viewPositions: []
    property bool hasAudioRight: true
    // Range.
    property date startTime: new Date()
    property date endTime: new Date()
    property int presetMinutes: ExportRules.presetOfRange(startTime, endTime)
    // Destination: "local", or "server" for a server export into one of its
    // shared folders; the time-lapse task is such a server export.
    property string destination: "local"
    property int exportType: 0 // 0 normal, 1 time-lapse
    property string folder: setting.exportClientPath
    property string serverFolder: ""
    property string fileName: ""
    property bool fileNameTyped: false
    property string ratioText: "60"
    property int recordingType: 0 // PRT_ALL
    // Advanced choices of a local export.
    property bool advanced: false
    property var choices: ({ format: "mp4", timestamp: false, channelName: false, watermark: false, faceBlur: false,
                             mute: false, resolutionPreset: "auto", keepAudio: false, overlaysEnabled: true,
                             watermarkEnabled: false, faceBlurEnabled: true })
    property string mergeResolution: ""
    property string dateFormat: dataService.dateFormat !== undefined ? dataService.dateFormat : "yyyy/MM/dd"
    // The queue and the time-lapse client.
    property var exportControl: null
    property var timelapseApi: dataService.timelapseApi !== undefined ? dataService.timelapseApi : null
    property bool timelapsePending: false
    property int fourHourNotices: 0

    readonly property string displayName: ExportRules.displayName(channelIndex, channelName, serverAlias)
    readonly property bool serverExport: destination === "server" || exportType === 1
    readonly property bool overFourHours: ExportRules.overServerMaximum(startTime, endTime)
    readonly property bool nameRefused: serverExport && ExportRules.serverNameRefused(fileName)
    readonly property bool folderInvalid: serverExport ? serverFolder === ""
                                                       : ExportRules.folderInvalid(folder, false, false, true)
    readonly property bool startEnabled: ExportRules.canStart(startTime, endTime, serverExport ? "server" : "local")
                                         && !folderInvalid && !nameRefused && (fileName !== "" || exportType === 1)
    readonly property string hintText: ExportRules.tooShort(startTime, endTime) ? ExportRules.tooShortText()
                                     : serverExport && overFourHours ? ExportRules.serverMaximumText()
                                     : nameRefused ? ExportRules.serverNameText() : ""
    signal exportStarted()

    title: qsTr("Export")
    width: 560
    height: dragStripHeight + column.implicitHeight + 100

    // The four-hour notice shows when the flag turns on for a server export,
    // judged on the whole new range, not on its start alone.
    property bool _settingRange: false
    property bool _fourHourFlag: false
    function noteFourHours() {
        const over = overFourHours && serverExport
        if (over && !_fourHourFlag) {
            ++fourHourNotices
            notice.text = ExportRules.serverMaximumText()
            notice.showAtCenter()
        }
        _fourHourFlag = over
    }
    function setRange(start, end) {
        _settingRange = true
        startTime = start
        endTime = end
        _settingRange = false
        noteFourHours()
    }
    function choosePreset(minutes) {
        if (minutes > 0)
            endTime = ExportRules.presetEnd(startTime, minutes)
        presetMinutes = minutes
    }
    // What the user types into the name field; characters a file name
    // cannot hold are dropped.
    function typeName(text) {
        fileName = ExportRules.stripTyped(text)
        fileNameTyped = true
    }
    function setFormat(format) {
        choices = ExportRules.applyFormat(choices, format, setting.enableH264Watermark === true)
    }
    function refreshDefaultName() {
        if (!fileNameTyped)
            fileName = ExportRules.defaultFileName(channelIndex + 1, dewarped, startTime, endTime, dateFormat,
                                                   serverAlias)
    }
    onStartTimeChanged: { refreshDefaultName(); codecTimer.restart() }
    onEndTimeChanged: { refreshDefaultName(); codecTimer.restart() }
    onOverFourHoursChanged: if (!_settingRange) noteFourHours()
    onVisibleChanged: if (visible) { refreshDefaultName(); requestCodecInfo() }

    function requestCodecInfo() {
        const ch = dataService.getChannel(channelID)
        if (ch && typeof ch.requestCodecInfo === "function")
            ch.requestCodecInfo(startTime.getTime(), endTime.getTime())
    }
    Timer { id: codecTimer; interval: 1000; onTriggered: dlg.requestCodecInfo() }

    function start() {
        if (!startEnabled)
            return
        if (exportType === 1) {
            const ratio = ExportRules.compressionRatio(ratioText)
            timelapsePending = true
            timelapseApi.addTask(channelID, streamId, startTime.getTime(), endTime.getTime(), 30, ratio,
                                 serverFolder, fileName !== "" ? fileName : "timelapse_" + channelID)
            return
        }
        if (dataService.watermarkControl)
            dataService.watermarkControl.enableWatermark = advanced
        const path = ExportRules.exportFilePath(folder, fileName)
        if (advanced) {
            const formats = { original: 1, avi: 2, mp4: 3 }
            const sizes = { auto: 0, "360p": 3, "480p": 4, "720p": 5, "1080p": 6 }
            exportControl.addExportTask(channelID, streamId, startTime, endTime, path, choices.watermark,
                                        choices.faceBlur, choices.mute || !hasAudioRight, choices.channelName,
                                        choices.timestamp, formats[choices.format], recordingType,
                                        sizes[choices.resolutionPreset], choices.keepAudio && hasAudioRight,
                                        mergeResolution, displayName, dewarped, mountType, viewType, viewPositions)
        } else {
            // A copy of the recording: nothing drawn in, the container
            // chosen from the source codec, its own size.
            exportControl.addExportTask(channelID, streamId, startTime, endTime, path, false, false, false, false,
                                        false, 1, recordingType, 0, false, "", displayName, dewarped, mountType,
                                        viewType, viewPositions)
        }
        setting.setExportClientPath(folder)
        const log = dataService.userActionLog
        if (log && typeof log.addUserActionLog === "function") {
            const fmt = "%1 hh:mm:ss".arg(dateFormat)
            log.addUserActionLog(dataService.isFederate === true ? 0x40030007 : 0x40030001,
                                 [dataService.username, (channelIndex + 1) + "." + channelName,
                                  Qt.formatDateTime(startTime, fmt), Qt.formatDateTime(endTime, fmt)], channelID)
        }
        exportStarted()
    }

    Connections {
        target: dlg.timelapseApi
        ignoreUnknownSignals: true
        function onAddTaskSucceeded(taskId) {
            if (!dlg.timelapsePending)
                return
            dlg.timelapsePending = false
            const name = dlg.fileName !== "" ? dlg.fileName : "timelapse_" + dlg.channelID
            dataService.updateTimelapseTask("timelapse_" + taskId, String(taskId), dlg.channelID, dlg.streamId,
                                            ExportRules.compressionRatio(dlg.ratioText), dlg.serverFolder, name,
                                            dlg.startTime, dlg.endTime, new Date(), 1, 0, "")
            dlg.timelapseApi.startPolling()
            dlg.close()
        }
        function onAddTaskFailed(errorMessage) {
            if (!dlg.timelapsePending)
                return
            dlg.timelapsePending = false
            notice.text = qsTr("Failed to create time-lapse task.") + "\n" + errorMessage
            notice.showAtCenter()
        }
    }
    Connections {
        target: dlg.exportControl
        ignoreUnknownSignals: true
        function onExportTaskAdded(task) {
            progressDialog.task = task
            progressDialog.cameraName = dlg.displayName
            if (!dlg.serverExport)
                dlg.exportControl.setStorageInfoPath(dlg.folder)
            progressDialog.showAtCenter()
            dlg.close()
        }
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn !== true && dlg.exportControl)
                dlg.exportControl.releaseWorker()
        }
    }

    Column {
        id: column
        x: 24
        width: dlg.width - 48
        spacing: 8
        ZoltText { objectName: "exportCamera"; text: dlg.displayName; textFormat: Text.PlainText }
        ZoltText {
            objectName: "exportRange"
            text: Qt.formatDateTime(dlg.startTime, dlg.dateFormat + " hh:mm:ss") + " - "
                  + Qt.formatDateTime(dlg.endTime, dlg.dateFormat + " hh:mm:ss")
        }
        Row {
            spacing: 8
            ZoltText {
                objectName: "exportFolder"
                anchors.verticalCenter: parent.verticalCenter
                text: dlg.serverExport ? dlg.serverFolder : dlg.folder
                textFormat: Text.PlainText
            }
            DialogButton {
                objectName: "exportBrowse"
                visible: !dlg.serverExport
                text: qsTr("Browse")
                onClicked: folderChooser.showAtCenter()
            }
        }
        ZoltText { objectName: "exportFileName"; text: dlg.fileName; textFormat: Text.PlainText }
        ZoltText {
            objectName: "exportHint"
            width: parent.width
            wrapMode: Text.Wrap
            color: "#ff6b6b"
            text: dlg.hintText
            visible: text !== ""
        }
        ZoltText {
            objectName: "exportEstimate"
            visible: dlg.exportType === 1
            text: qsTr("Estimated length:") + " " + ExportRules.estimatedLength(dlg.startTime, dlg.endTime, dlg.ratioText)
        }
        ZoltText {
            visible: dlg.advanced
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("Enabling advanced settings may prolong the export process.")
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 12
        DialogButton {
            objectName: "exportStart"
            text: qsTr("Start")
            enabled: dlg.startEnabled
            onClicked: dlg.start()
        }
        DialogButton {
            objectName: "exportCancel"
            text: qsTr("Cancel")
            onClicked: dlg.close()
        }
    }
    MessageDialog { id: notice; objectName: "exportNotice" }
    FilePopup {
        id: folderChooser
        objectName: "exportFolderChooser"
        onFolderChosen: function(path) { dlg.folder = path }
    }
    readonly property alias folderChooser: folderChooser
    ExportProgressDialog {
        id: progressDialog
        objectName: "exportPopupProgress"
        exportControl: dlg.exportControl
        availableDiskSizeMB: dlg.exportControl && dlg.exportControl.availableDiskSizeMB !== undefined
                             ? dlg.exportControl.availableDiskSizeMB : 0
    }
    ExportTaskMessages {
        id: taskMessages
        exportControl: dlg.exportControl
        progressDialog: progressDialog
        onExportCompleted: dlg.close()
    }
    readonly property alias progressDialog: progressDialog
    readonly property alias taskMessages: taskMessages
}
