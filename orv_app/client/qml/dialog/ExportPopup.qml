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
    // The user's audio right on the camera (true where the session has no
    // rights to tell).
    property bool hasAudioRight: {
        const rights = dataService.accessright
        const right = rights && typeof rights.getArdunChannelRight === "function"
            ? rights.getArdunChannelRight(channelID) : null
        return right ? right.audioRight === true : true
    }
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
    // The format is "Original" (a copy) where the recording allows it until
    // the user picks one.
    property var choices: ({ format: "original", timestamp: false, channelName: false, watermark: false,
                             faceBlur: false, mute: false, resolutionPreset: "auto", keepAudio: false,
                             overlaysEnabled: false, watermarkEnabled: false, faceBlurEnabled: false })
    property bool formatChosen: false
    // "auto", or "original" to keep the recording's own audio format.
    property string audioChoice: "auto"
    property string mergeResolution: ""
    property int mergeIndex: 0
    // What the channel reports of the range's recordings (its codec
    // information): the video codecs, "W x H" sizes and audio formats, and
    // whether any of them changes within the range.
    property var videoFormats: []
    property var resolutions: []
    property var audioFormats: []
    property bool multiFormat: false
    readonly property var formatOptions: ExportRules.videoFormatOptions(dewarped, videoFormats, multiFormat)
    readonly property var audioOptions: ExportRules.audioOptions(videoFormats, audioFormats)
    readonly property bool resolutionShown: ExportRules.resolutionShown(dewarped, multiFormat)
    readonly property bool audioHintShown: ExportRules.audioHintShown(audioChoice, choices.format, videoFormats,
                                                                       audioFormats)
    readonly property bool faceBlurShown: setting.enableFaceBlur === true
    // A removable-disk target on the NAS's own desktop.
    property bool usbTarget: false
    readonly property var usbManager: globalData.usbManager !== undefined ? globalData.usbManager : null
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
    readonly property bool nasDesktop: dataService.isLocalHost === true && globalData.isDaros === true
    readonly property bool folderInvalid: serverExport ? serverFolder === ""
                                                       : ExportRules.folderInvalid(folder, nasDesktop, usbTarget,
                                                                                   usbTarget ? usbFolderExists(folder)
                                                                                             : true)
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
        formatChosen = true
        applyAllowedFormat(format)
    }
    function applyAllowedFormat(format) {
        choices = ExportRules.applyFormat(choices, ExportRules.allowedFormat(format, dewarped, videoFormats, multiFormat),
                                          setting.enableH264Watermark === true)
    }
    function setChoice(name, value) {
        const c = Object.assign({}, choices)
        c[name] = value
        choices = c
    }
    function chooseAudio(value) {
        audioChoice = value
        setChoice("keepAudio", value === "original")
    }
    function chooseMergeResolution(index) {
        mergeIndex = index
        mergeResolution = ExportRules.mergeResolutionText(multiFormat, resolutions, index)
    }
    // The channel's codec information for the range, as it arrives: the
    // lists refill, a choice the new range no longer allows falls back.
    function readCodecInfo() {
        const ch = dataService.getChannel(channelID)
        const list = function(name) {
            return ch && typeof ch[name] === "function" ? Array.from(ch[name]()) : []
        }
        videoFormats = list("getVideoFormatList")
        resolutions = list("getResolutionList")
        audioFormats = list("getAudioFormat")
        multiFormat = !!(ch && typeof ch.hasMultiFormat === "function" && ch.hasMultiFormat())
        applyAllowedFormat(formatChosen ? choices.format : "original")
        if (audioOptions.every(function(o) { return o.value !== audioChoice }))
            chooseAudio("auto")
        if (!resolutionShown && choices.resolutionPreset !== "auto")
            setChoice("resolutionPreset", "auto")
        chooseMergeResolution(mergeIndex < resolutions.length ? mergeIndex : 0)
    }
    function usbFolderExists(path) {
        return usbManager && typeof usbManager.folderExists === "function" ? usbManager.folderExists(path) : false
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
        readCodecInfo()
    }
    // The camera as an object whose signals can be followed (a session's
    // QArdunChannel).
    readonly property QtObject channelObject: {
        const c = dataService.getChannel(channelID)
        return c && typeof c.objectName === "string" ? c : null
    }
    Connections {
        target: dlg.channelObject
        ignoreUnknownSignals: true
        function onCodecInfoChanged() { dlg.readCodecInfo() }
    }
    Timer { id: codecTimer; interval: 1000; onTriggered: dlg.requestCodecInfo() }

    // True while the text watermark's picture is being drawn: Start waits.
    property bool drawingWatermark: false
    function start() {
        if (!startEnabled || drawingWatermark)
            return
        if (exportType === 1) {
            const ratio = ExportRules.compressionRatio(ratioText)
            timelapsePending = true
            timelapseApi.addTask(channelID, streamId, startTime.getTime(), endTime.getTime(), 30, ratio,
                                 serverFolder, fileName !== "" ? fileName : "timelapse_" + channelID)
            return
        }
        const control = dataService.watermarkControl
        if (control)
            control.enableWatermark = advanced
        // The exporter stamps the text watermark as a picture: it is drawn
        // here once, with the watermark's own font and colour, and the queue
        // takes the task when the picture is on disk.
        const item = control && typeof control.getCurrentWatermark === "function" ? control.getCurrentWatermark()
                                                                                  : null
        if (advanced && choices.format !== "original" && item && item.hasTextWaterMark
                && String(item.textWaterMark) !== "") {
            drawingWatermark = true
            watermarkText.render(item, function() { dlg.drawingWatermark = false; dlg.queueLocal() })
            return
        }
        queueLocal()
    }
    function queueLocal() {
        const path = ExportRules.exportFilePath(folder, fileName)
        if (advanced) {
            const audio = ExportRules.audioArgs(choices.mute, audioChoice, hasAudioRight)
            exportControl.addExportTask(channelID, streamId, startTime, endTime, path, choices.watermark,
                                        choices.faceBlur && faceBlurShown, audio.isMute, choices.channelName,
                                        choices.timestamp, ExportRules.formatNumber(choices.format), recordingType,
                                        resolutionShown ? ExportRules.presetSize(choices.resolutionPreset) : 0,
                                        audio.keepAudio, multiFormat ? mergeResolution : "", displayName, dewarped,
                                        mountType, viewType, viewPositions)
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
            PanelCheckBox {
                objectName: "exportUsbTarget"
                anchors.verticalCenter: parent.verticalCenter
                visible: dlg.nasDesktop && !dlg.serverExport
                text: qsTr("USB storage device")
                checked: dlg.usbTarget
                autoCheckUpdated: false
                onClicked: {
                    dlg.usbTarget = !dlg.usbTarget
                    dlg.readUsbMounts()
                    dlg.folder = dlg.usbTarget ? (dlg.usbMounts.length > 0 ? String(dlg.usbMounts[0]) : "")
                                               : setting.exportClientPath
                }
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
        PanelCheckBox {
            objectName: "exportAdvanced"
            visible: !dlg.serverExport
            text: qsTr("Advanced settings")
            checked: dlg.advanced
            autoCheckUpdated: false
            onClicked: dlg.advanced = !dlg.advanced
        }
        ZoltText {
            visible: dlg.advanced && !dlg.serverExport
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("Enabling advanced settings may prolong the export process.")
        }
        Column {
            id: advancedColumn
            objectName: "exportAdvancedChoices"
            visible: dlg.advanced && !dlg.serverExport
            width: parent.width
            spacing: 8
            Row {
                spacing: 8
                ZoltText { width: 140; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Video format") }
                PanelComboBox {
                    objectName: "exportFormat"
                    width: 240
                    autoUpdate: false
                    model: dlg.formatOptions
                    currentIndex: Math.max(0, dlg.formatOptions.findIndex(function(o) { return o.value === dlg.choices.format }))
                    onActivated: function(index) { dlg.setFormat(dlg.formatOptions[index].value) }
                }
            }
            Row {
                objectName: "exportResolutionRow"
                visible: dlg.resolutionShown
                spacing: 8
                ZoltText { width: 140; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Resolution") }
                PanelComboBox {
                    objectName: "exportResolution"
                    width: 240
                    autoUpdate: false
                    enabled: dlg.choices.format !== "original"
                    model: ExportRules.resolutionPresets
                    currentIndex: Math.max(0, ExportRules.resolutionPresets.findIndex(function(o) {
                        return o.value === dlg.choices.resolutionPreset }))
                    onActivated: function(index) { dlg.setChoice("resolutionPreset", ExportRules.resolutionPresets[index].value) }
                }
            }
            Row {
                objectName: "exportMergeRow"
                visible: dlg.multiFormat && dlg.resolutions.length > 0
                spacing: 8
                ZoltText { width: 140; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Merge resolution") }
                PanelComboBox {
                    objectName: "exportMergeResolution"
                    width: 240
                    autoUpdate: false
                    model: dlg.resolutions
                    currentIndex: dlg.mergeIndex
                    onActivated: function(index) { dlg.chooseMergeResolution(index) }
                }
            }
            Row {
                spacing: 8
                ZoltText { width: 140; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Audio") }
                PanelComboBox {
                    objectName: "exportAudio"
                    width: 240
                    autoUpdate: false
                    enabled: dlg.hasAudioRight && !dlg.choices.mute
                    model: dlg.audioOptions
                    currentIndex: Math.max(0, dlg.audioOptions.findIndex(function(o) { return o.value === dlg.audioChoice }))
                    onActivated: function(index) { dlg.chooseAudio(dlg.audioOptions[index].value) }
                }
                PanelCheckBox {
                    objectName: "exportMute"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Mute")
                    enabled: dlg.hasAudioRight
                    checked: dlg.choices.mute === true || !dlg.hasAudioRight
                    autoCheckUpdated: false
                    onClicked: dlg.setChoice("mute", !dlg.choices.mute)
                }
            }
            ZoltText {
                objectName: "exportAudioHint"
                visible: dlg.audioHintShown && !dlg.choices.mute && dlg.hasAudioRight
                width: parent.width
                wrapMode: Text.Wrap
                text: ExportRules.audioHintText()
            }
            Flow {
                width: parent.width
                spacing: 16
                PanelCheckBox {
                    objectName: "exportTimestamp"
                    text: qsTr("Timestamp")
                    enabled: dlg.choices.overlaysEnabled === true
                    checked: dlg.choices.timestamp === true
                    autoCheckUpdated: false
                    onClicked: dlg.setChoice("timestamp", !dlg.choices.timestamp)
                }
                PanelCheckBox {
                    objectName: "exportChannelName"
                    text: qsTr("Channel name")
                    enabled: dlg.choices.overlaysEnabled === true
                    checked: dlg.choices.channelName === true
                    autoCheckUpdated: false
                    onClicked: dlg.setChoice("channelName", !dlg.choices.channelName)
                }
                PanelCheckBox {
                    objectName: "exportWatermark"
                    text: qsTr("Digital watermark")
                    enabled: dlg.choices.watermarkEnabled === true
                    checked: dlg.choices.watermark === true
                    autoCheckUpdated: false
                    onClicked: dlg.setChoice("watermark", !dlg.choices.watermark)
                }
                PanelCheckBox {
                    objectName: "exportFaceBlur"
                    visible: dlg.faceBlurShown
                    text: qsTr("Face blur")
                    enabled: dlg.choices.faceBlurEnabled === true
                    checked: dlg.choices.faceBlur === true
                    autoCheckUpdated: false
                    onClicked: dlg.setChoice("faceBlur", !dlg.choices.faceBlur)
                }
            }
        }
    }
    // The text watermark drawn as the exporter stamps it: the watermark's
    // text in its font and colour on a clear ground, out of view. render()
    // writes it to the data folder, hands it to the watermark item and then
    // calls `done`; a picture that cannot be written leaves the item's
    // previous one and the export goes on.
    Text {
        id: watermarkText
        objectName: "exportWatermarkText"
        x: -width - 1000
        // Whole pixels that hold every glyph: the grab rounds a fractional
        // size and could cut the last column off.
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        textFormat: Text.PlainText
        property string path: String(globalData.dataDirPath) + "/exportWatermarkText.png"
        function render(item, done) {
            text = String(item.textWaterMark)
            color = item.textWaterMarkColor
            font.family = String(item.textWaterMarkFontFmaily)
            font.styleName = String(item.textWaterMarkFontStyleName)
            font.bold = !!item.textWaterMarkFontBold
            font.italic = !!item.textWaterMarkFontItalic
            font.underline = !!item.textWaterMarkFontUnderline
            font.strikeout = !!item.textWaterMarkFonStrikeout
            font.pixelSize = Math.max(1, item.textWaterMarkFontPixelSize)
            const started = grabToImage(function(result) {
                if (result.saveToFile(path))
                    item.setWatermarkTextImage(path)
                else
                    console.warn("export watermark text picture not written:", path)
                done()
            })
            if (!started) {
                console.warn("export watermark text picture not drawn")
                done()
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
            objectName: "exportStart"
            text: qsTr("Start")
            enabled: dlg.startEnabled && !dlg.drawingWatermark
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
        usbTarget: dlg.usbTarget
        usbMounts: dlg.usbMounts
        onFolderChosen: function(path) { dlg.folder = path }
        onUnmountRequested: function(path) {
            if (dlg.usbManager && typeof dlg.usbManager.unmountUsb === "function")
                dlg.usbManager.unmountUsb(path)
        }
    }
    // The mounted removable disks, read again whenever one comes or goes.
    property var usbMounts: []
    function readUsbMounts() {
        usbMounts = usbManager && typeof usbManager.usbMountList === "function" ? Array.from(usbManager.usbMountList())
                                                                               : []
    }
    Component.onCompleted: readUsbMounts()
    Connections {
        target: dlg.usbManager
        ignoreUnknownSignals: true
        function onUsbDiskChanged() { dlg.readUsbMounts() }
        function onUnmountFinished(path, ok, message) {
            dlg.readUsbMounts()
            if (!ok) {
                notice.text = qsTr("Unable to unmount the USB storage device.") + (message !== "" ? "\n" + message : "")
                notice.showAtCenter()
            }
        }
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
