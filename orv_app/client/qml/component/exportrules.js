.pragma library

// Rules of the export popup and the export progress dialog: range limits,
// duration presets, file-name characters, video-format choices, the
// messages of a failed export and when cancelling asks first. The documents
// show what these answer; the rules hold no state of their own.

var minimumSeconds = 30
var serverMaximumHours = 4

// Duration presets in minutes; 0 is "Specify end time".
var presetMinutes = [0, 5, 10, 15, 30, 60, 120, 180, 240, 300, 360]

function presetLabel(minutes) {
    if (minutes === 0)
        return qsTr("Specify end time")
    if (minutes < 60)
        return qsTr("%1 minutes").arg(minutes)
    return minutes === 60 ? qsTr("1 hour") : qsTr("%1 hours").arg(minutes / 60)
}

// The end of a preset from a start (Date); the same start for "Specify end time".
function presetEnd(start, minutes) {
    return new Date(start.getTime() + minutes * 60000)
}

// The preset whose length the range has, else 0 ("Specify end time").
function presetOfRange(start, end) {
    var ms = end.getTime() - start.getTime()
    for (var i = 1; i < presetMinutes.length; ++i)
        if (presetMinutes[i] * 60000 === ms)
            return presetMinutes[i]
    return 0
}

function rangeSeconds(start, end) {
    return Math.floor((end.getTime() - start.getTime()) / 1000)
}

function tooShort(start, end) {
    return rangeSeconds(start, end) < minimumSeconds
}

function overServerMaximum(start, end) {
    return end.getTime() - start.getTime() > serverMaximumHours * 3600000
}

function tooShortText() {
    return qsTr("The duration must be at least 30 seconds.")
}

function serverMaximumText() {
    return qsTr("The selected items have reached the maximum duration for recording export: %1 hours")
        .arg(serverMaximumHours)
}

// Start is offered for a range of at least 30 s; a server export also
// needs one of at most four hours.
function canStart(start, end, destination) {
    if (tooShort(start, end))
        return false
    return !(destination === "server" && overServerMaximum(start, end))
}

// The compression ratio field: an integer 1..600, 60 when empty or no number.
function compressionRatio(text) {
    var n = Number(String(text).trim())
    if (String(text).trim() === "" || !isFinite(n) || Math.floor(n) !== n)
        return 60
    return Math.max(1, Math.min(600, n))
}

function twoDigits(n) {
    return (n < 10 ? "0" : "") + n
}

// The time-lapse length as hh:mm:ss, "--" when it cannot be computed.
function estimatedLength(start, end, ratioText) {
    var seconds = rangeSeconds(start, end)
    if (!isFinite(seconds) || seconds < 0)
        return "--"
    var total = Math.max(1, Math.round(seconds / compressionRatio(ratioText)))
    return twoDigits(Math.floor(total / 3600)) + ":" + twoDigits(Math.floor(total % 3600 / 60)) + ":"
        + twoDigits(total % 60)
}

// Characters that cannot be typed into the file name.
var typedForbidden = /[\/|\\:?<>*"'.]/g
// Characters a server export refuses in a name.
var serverForbidden = "?\"/\\:;|=,+*<>'`"

function stripTyped(name) {
    return String(name).replace(typedForbidden, "")
}

function serverNameRefused(name) {
    for (var i = 0; i < serverForbidden.length; ++i)
        if (String(name).indexOf(serverForbidden[i]) >= 0)
            return true
    return false
}

function serverNameText() {
    return qsTr("The file name cannot contain any of these characters: %1")
        .arg(serverForbidden.split("").join(" "))
}

// "%1_hh-mm-ss" with the date format's slashes and full stops as "-".
function nameTime(date, dateFormat) {
    var day = String(dateFormat).replace(/[\/.]/g, "-")
    return Qt.formatDateTime(date, day + "_hh-mm-ss")
}

// The default file name: "Ch<n>[_dewarping]_<start>_<end>", a Center login's
// server alias in front.
function defaultFileName(channelNumber, dewarped, start, end, dateFormat, serverAlias) {
    var name = "Ch" + channelNumber + (dewarped ? "_dewarping" : "") + "_" + nameTime(start, dateFormat) + "_"
        + nameTime(end, dateFormat)
    return serverAlias ? serverAlias + "_" + name : name
}

// A destination folder that an export cannot use.
function folderInvalid(folder, onNasDesktop, usbTarget, folderExists) {
    if (!folder || folder === "/share" || folder === "/share/")
        return true
    if (onNasDesktop && usbTarget)
        return folder === "/media/usb" || !folderExists
    return false
}

// The file path handed to the export queue.
function exportFilePath(folder, fileName) {
    return folder + (String(folder).endsWith("/") ? "" : "/") + fileName
}

// Whether "Original" (copy) can be chosen: not for dewarped tiles, not for
// more than one video format in the range, and only for MJPEG, H.264, H.265.
function originalAllowed(dewarped, formatCount, codec) {
    if (dewarped || formatCount !== 1)
        return false
    var c = String(codec).toUpperCase()
    return c === "MJPEG" || c === "H264" || c === "H.264" || c === "H265" || c === "H.265" || c === "HEVC"
}

// The advanced choices after a format change (format: "original", "avi",
// "mp4"): "Original" clears and disables the overlays and keeps the source
// size; watermark needs AVI, or MP4 with the H.264 watermark setting; face
// blur needs AVI or MP4.
function applyFormat(choices, format, h264Watermark) {
    var out = {}
    for (var k in choices)
        out[k] = choices[k]
    var original = format === "original"
    out.format = format
    out.overlaysEnabled = !original
    out.watermarkEnabled = format === "avi" || (format === "mp4" && !!h264Watermark)
    out.faceBlurEnabled = format === "avi" || format === "mp4"
    if (original) {
        out.timestamp = false
        out.channelName = false
        out.watermark = false
        out.faceBlur = false
        out.resolutionPreset = "auto"
    }
    if (!out.watermarkEnabled)
        out.watermark = false
    return out
}

// How many formats the range holds for the copy rule: a range whose
// resolution or audio changes counts as more than one even with one codec.
function formatCount(videoFormats, multiFormat) {
    var n = (videoFormats || []).length
    return multiFormat ? Math.max(2, n) : n
}

// The video-format list: "Original" (the single source codec in brackets),
// "AVI (MJPEG)", "MP4 (H.264)"; "Original" disabled where it cannot copy.
function videoFormatOptions(dewarped, videoFormats, multiFormat) {
    var formats = videoFormats || []
    var codec = formats.length === 1 ? String(formats[0]) : ""
    return [
        { value: "original", text: qsTr("Original") + (codec !== "" ? " (" + codec + ")" : ""),
          enabled: originalAllowed(dewarped, formatCount(formats, multiFormat), codec) },
        { value: "avi", text: qsTr("AVI (MJPEG)"), enabled: true },
        { value: "mp4", text: qsTr("MP4 (H.264)"), enabled: true },
    ]
}

// The format a tile and its range allow, from the one chosen: dewarped
// tiles export MP4, and "Original" falls back to AVI where it cannot copy.
function allowedFormat(format, dewarped, videoFormats, multiFormat) {
    if (dewarped)
        return "mp4"
    var formats = videoFormats || []
    var codec = formats.length === 1 ? formats[0] : ""
    if (format === "original" && !originalAllowed(false, formatCount(formats, multiFormat), codec))
        return "avi"
    return format
}

// The video codec an output keeps: AVI writes MJPEG, MP4 H.264, "Original"
// the source's own.
function outputCodec(format, sourceCodec) {
    if (format === "avi")
        return "MJPEG"
    if (format === "mp4")
        return "H.264"
    return String(sourceCodec)
}

function isH26x(codec) {
    var c = String(codec).toUpperCase().replace(".", "")
    return c === "H264" || c === "H265" || c === "HEVC"
}

// The audio format a video codec's container keeps as it is: PCM beside
// MJPEG, AAC beside H.264 and H.265; "" for any other.
function keptAudio(videoCodec) {
    if (String(videoCodec).toUpperCase() === "MJPEG")
        return "PCM"
    return isH26x(videoCodec) ? "AAC" : ""
}

// The audio list: "Original" with its codec first when the recording has
// one audio format and it is the one its video's container keeps, then
// "Auto".
function audioOptions(videoFormats, audioFormats) {
    var out = []
    var video = videoFormats || []
    var audio = audioFormats || []
    if (video.length === 1 && audio.length === 1 && keptAudio(video[0]) !== ""
            && String(audio[0]).toUpperCase() === keptAudio(video[0]))
        out.push({ value: "original", text: qsTr("Original") + " (" + audio[0] + ")" })
    out.push({ value: "auto", text: qsTr("Auto") })
    return out
}

// Whether the hint that "Auto" suits more players shows: the source's audio
// kept in a container that does not keep that format.
function audioHintShown(audioChoice, format, videoFormats, audioFormats) {
    if (audioChoice !== "original")
        return false
    var video = videoFormats || []
    var audio = audioFormats || []
    if (video.length !== 1 || audio.length !== 1)
        return true
    return keptAudio(outputCodec(format, video[0])) !== String(audio[0]).toUpperCase()
}

function audioHintText() {
    return qsTr("\"Auto\" is recommended for better compatibility.")
}

// Without the camera's audio right the export is mute and keeps no audio.
function audioArgs(mute, audioChoice, hasAudioRight) {
    var isMute = !!mute || !hasAudioRight
    return { isMute: isMute, keepAudio: !isMute && audioChoice === "original" }
}

// Resolution presets, shown for a dewarped tile whose range has one format.
var resolutionPresets = [
    { value: "auto", text: "Auto", size: 0 },
    { value: "1080p", text: "1080p", size: 6 },
    { value: "720p", text: "720p", size: 5 },
    { value: "480p", text: "480p", size: 4 },
    { value: "360p", text: "360p", size: 3 },
]

function resolutionShown(dewarped, multiFormat) {
    return !!dewarped && !multiFormat
}

function presetSize(preset) {
    for (var i = 0; i < resolutionPresets.length; ++i)
        if (resolutionPresets[i].value === preset)
            return resolutionPresets[i].size
    return 0
}

// The engine's container number of a format choice.
function formatNumber(format) {
    return format === "avi" ? 2 : format === "mp4" ? 3 : 1
}

// The merge resolution handed to the export: the chosen entry of the
// channel's resolutions while the list is shown (the range holds more than
// one format), else none.
function mergeResolutionText(multiFormat, resolutions, index) {
    if (!multiFormat || !resolutions || resolutions.length === 0)
        return ""
    var i = index >= 0 && index < resolutions.length ? index : 0
    return String(resolutions[i])
}

function hex(code) {
    return "0x" + (code >>> 0).toString(16).toUpperCase()
}

// The message of a failed export; `resetFolder` says whether the stored
// export folder goes back to the default, `h265Notice` that the timeline
// panel's H.265 decoder notice shows instead of a message.
function errorMessage(code, h265Flag) {
    switch (code >>> 0) {
    case 0xD1040001:
        return { text: qsTr("Unable to write.") + " "
                 + qsTr("Please ensure that the export destination has sufficient space and permissions to write the file correctly."),
                 resetFolder: true, h265Notice: false }
    case 0xD1040400:
        return { text: qsTr("You do not have the permission to access the recording data."), resetFolder: false,
                 h265Notice: false }
    case 0xD1040402:
        return { text: qsTr("Unable to retrieve the recording data. The action has timed out."), resetFolder: false,
                 h265Notice: false }
    case 0xD1040300:
        return { text: qsTr("Unable to export the recordings."), resetFolder: true, h265Notice: false }
    case 0xD1040301:
        return { text: qsTr("Unable to decode the recordings."), resetFolder: false, h265Notice: false }
    case 0xD1040302:
        return { text: qsTr("You do not have enough space for the imported recordings."), resetFolder: false,
                 h265Notice: false }
    case 0xD1040004:
        if (h265Flag)
            return { text: "", resetFolder: false, h265Notice: true }
        return { text: qsTr("Unsupported video format.") + " (" + hex(code) + ")", resetFolder: false,
                 h265Notice: false }
    case 0xD1040303:
        return { text: qsTr("No recordings"), resetFolder: false, h265Notice: false }
    default:
        return { text: qsTr("An unexpected error has occurred.") + " (" + hex(code) + ")", resetFolder: false,
                 h265Notice: false }
    }
}

function fileNameOf(path) {
    var s = String(path)
    return s.substring(Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\")) + 1)
}

function unavailableMessage(path) {
    return { title: qsTr("Recordings Unavailable"),
             text: qsTr("No recordings found. Modify the specified date or time.") + "\n\n" + qsTr("File name: ")
                   + fileNameOf(path) }
}

function timeOutMessage(path) {
    return { title: qsTr("Export Unsuccessful"),
             text: qsTr("Unable to export the recordings. The process has timed out.") + "\n\n"
                   + qsTr("File name: ") + fileNameOf(path) }
}

// Cancelling asks first from 5 % on.
function cancelAsks(progressPercent) {
    return progressPercent >= 5
}

function elapsedText(seconds) {
    var s = Math.max(0, Math.floor(seconds))
    return qsTr("%1 Hour(s) %2 Minute(s) %3 Second(s)").arg(Math.floor(s / 3600)).arg(Math.floor(s % 3600 / 60))
        .arg(s % 60)
}

function availableText(availableMB) {
    return qsTr("(Current available size: %1 GB)").arg((availableMB / 1024).toFixed(3))
}

function sizeText(bytes) {
    return qsTr("%1 MB").arg((bytes / 1048576).toFixed(3))
}

// A camera's name in the export lists: "<n>. <name>", a Center login's
// server alias and " - " in front.
function displayName(channelIndex, channelName, serverAlias) {
    return (serverAlias ? serverAlias + " - " : "") + (channelIndex + 1) + ". " + channelName
}

// The cameras "Export other channels" offers: those with the export right,
// or with the playback right where the server has no export right. Each
// entry {id, index, name, alias, exportRight, playbackRight}.
function otherChannelCandidates(channels, serverHasExportRight) {
    var out = []
    for (var i = 0; i < channels.length; ++i) {
        var c = channels[i]
        if (serverHasExportRight ? c.exportRight : c.playbackRight)
            out.push({ id: c.id, text: displayName(c.index, c.name, c.alias) })
    }
    return out
}

// The export queue's arguments for one more camera of a local task, in the
// popup's order: the task's range, stream, folder and settings with the
// popup's file name, not dewarped. The face-blur choice is the one the task
// keeps.
function otherChannelArgs(task, channelID, cameraName, fileName) {
    var path = String(task.exportPath)
    var folder = path.substring(0, path.lastIndexOf("/"))
    return [channelID, task.streamId, task.startTime, task.endTime, exportFilePath(folder, fileName),
            !!task.hasWaterMark, task.hasFaceBlur === true, !!task.isMute, !!task.hasChannelName,
            !!task.hasTimestamp, task.fileFormat, task.recordingType, task.resolution, !!task.hasComment,
            task.comment ? String(task.comment) : "", cameraName, false, -1, -1, []]
}

// The task the export-progress button shows: the running one, else the first
// still waiting, in queue order; null when every task has ended.
function runningTask(tasks) {
    var waiting = null
    for (var i = 0; i < tasks.length; ++i) {
        var t = tasks[i]
        if (!t)
            continue
        if (t.taskState === 1)
            return t
        if (t.taskState === 0 && waiting === null)
            waiting = t
    }
    return waiting
}
