import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"

// Step 4 of the camera addition wizard: what "Add" will send. The cameras'
// test results and the server's camera count; for one camera also its video
// format and stream settings; the recording and snapshot settings.
Item {
    id: page
    objectName: "reviewCameraPage"
    property var cameras: []
    property var record: null
    property int totalCameraNum: 0
    readonly property bool canGoToNext: true
    readonly property int verified: cameras.filter(function(c) { return c.tested && c.testResult === 0 }).length
    readonly property int unverified: cameras.length - verified
    readonly property bool single: cameras.length === 1
    // Stream rows {position, name, resolution, frameRate, quality, codec, control, bitrate}.
    property var streamRows: []
    property string sortColumn: "resolution"
    property bool sortAscending: false

    function on(v) { return v === true || v === 1 || v === "1" }
    function text(v) { return v === undefined || v === null || v === "" ? "--" : String(v) }
    function onOff(v) { return on(v) ? qsTr("ON") : qsTr("Off") }
    // The streams that record, as "Stream 1" for one stream, else the word
    // and the number of each recording stream.
    function recordingStreams(flags) {
        var s = String(flags === undefined || flags === null ? "" : flags)
        var list = []
        for (var i = 0; i < s.length; ++i)
            if (s[i] === "1")
                list.push(i + 1)
        if (list.length === 0)
            return "--"
        if (s.length === 1)
            return qsTr("Stream") + " 1"
        return list.map(function(n) { return qsTr("Stream") + " " + n + " " }).join("")
    }
    function rebuild(entries, rec) {
        cameras = entries
        record = rec
        var streams = rec && Array.isArray(rec.stream_data) ? rec.stream_data : []
        streamRows = sorted(streams.map(function(s, i) {
            var mode = s.bitrate_mode === undefined ? -1 : Number(s.bitrate_mode)
            return { position: i, name: qsTr("Stream") + " " + (i + 1), resolution: text(s.selected_resolution),
                     frameRate: text(s.selected_frame_rate), codec: text(s.selected_video_codec), mode: mode,
                     control: mode === 0 ? "CBR" : mode === 1 ? "VBR" : "--",
                     quality: mode === 1 ? text(s.selected_video_quality) : "--",
                     bitrate: mode === 0 ? text(s.selected_video_quality) : "--",
                     qualityKey: text(s.selected_video_quality) }
        }))
    }
    readonly property var columnFields: ({ stream: "position", resolution: "resolution", frameRate: "frameRate",
                                          quality: "qualityKey", codec: "codec", control: "mode", bitrate: "qualityKey" })
    function sorted(rows) {
        var field = columnFields[sortColumn], asc = sortAscending
        return rows.slice().sort(function(a, b) {
            var x = a[field], y = b[field]
            if (typeof x === "string") { x = x.toLowerCase(); y = String(y).toLowerCase() }
            var r = x < y ? -1 : x > y ? 1 : 0
            return asc ? r : -r
        })
    }
    // A first click sorts "Stream" and "Frame rate" ascending, the others
    // descending; a second click reverses.
    function sortBy(column) {
        if (sortColumn === column)
            sortAscending = !sortAscending
        else {
            sortColumn = column
            sortAscending = column === "stream" || column === "frameRate"
        }
        streamRows = sorted(streamRows)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.height
        clip: true
        Column {
            id: body
            width: parent.width
            spacing: 6
            ZoltText { text: qsTr("Camera"); font.bold: true }
            ZoltText { objectName: "verifiedText"; text: qsTr("Verified") + ": " + page.verified }
            ZoltText { objectName: "unverifiedText"; text: qsTr("Unverified") + ": " + page.unverified }
            ZoltText { objectName: "camerasAddedText"; text: qsTr("Cameras added") + ": " + page.totalCameraNum }

            Column {
                visible: page.single && !!page.record && (page.record.support_capture_mode !== undefined
                         || page.record.support_camera_rotate !== undefined || page.record.support_camera_mirror !== undefined
                         || page.record.support_fisheye_mount_type !== undefined)
                spacing: 4
                ZoltText { text: qsTr("Video format and recording setting"); font.bold: true }
                ZoltText { text: qsTr("Capture mode:") + " " + page.text(page.record && page.record.selected_capture_mode) }
                ZoltText { text: qsTr("Image rotation:") + " " + page.text(page.record && page.record.selected_camera_rotate) }
                ZoltText { text: qsTr("Mirror image") + ": " + page.onOff(page.record && page.record.enabled_camera_mirror) }
                ZoltText { text: qsTr("Fisheye mount type") + ": " + page.text(page.record && page.record.fisheye_mount_type) }
            }
            Column {
                objectName: "streamSection"
                visible: page.single
                spacing: 4
                ZoltText { text: qsTr("Stream settings"); font.bold: true }
                ZoltText {
                    visible: !!page.record && page.on(page.record.support_multi_stream)
                    text: qsTr("Stream mode") + ": " + (page.record && Number(page.record.orv_multi_stream_mode) === 1
                                                        ? qsTr("Multiple stream") : qsTr("Single stream"))
                }
                Row {
                    spacing: 4
                    Repeater {
                        model: [{ key: "stream", text: qsTr("Stream") }, { key: "resolution", text: qsTr("Resolution") },
                                { key: "frameRate", text: qsTr("Frame rate") }, { key: "quality", text: qsTr("Quality") },
                                { key: "codec", text: qsTr("Video compression") }, { key: "control", text: qsTr("Bitrate control") },
                                { key: "bitrate", text: qsTr("Bitrate") }]
                        delegate: PanelTextButton { width: 96; height: 24; text: modelData.text; onClicked: page.sortBy(modelData.key) }
                    }
                }
                Repeater {
                    model: page.streamRows
                    delegate: Row {
                        spacing: 4
                        Repeater {
                            model: [modelData.name, modelData.resolution, modelData.frameRate, modelData.quality,
                                    modelData.codec, modelData.control, modelData.bitrate]
                            delegate: ZoltText { width: 96; text: modelData; elide: Text.ElideRight }
                        }
                    }
                }
            }
            ZoltText { text: qsTr("Stream recording and auto snapshot"); font.bold: true }
            ZoltText { objectName: "recordingText"; text: qsTr("Recording") + ": " + page.onOff(page.record ? (page.record.video_enabled === undefined ? true : page.record.video_enabled) : false) }
            // The schedule names the settings page put into the record from
            // its lists (built-in ones already translated).
            ZoltText { objectName: "recordingScheduleText"; text: qsTr("Recording schedule") + ": " + page.text(page.record && page.record.recording_time_profile_name) }
            ZoltText { text: qsTr("Continuous recording") + ": " + page.recordingStreams(page.record && page.record.normal_enabled_streams) }
            ZoltText { text: qsTr("Event recording") + ": " + page.recordingStreams(page.record && page.record.alarm_enabled_streams) }
            ZoltText { text: qsTr("Enable audio recording (your camera must support audio)") + ": " + page.onOff(page.record && page.record.audio_enabled) }
            ZoltText { text: qsTr("Pre-recording time (seconds)") + ": " + page.text(page.record && page.record.pre_recording_time) }
            ZoltText { text: qsTr("Post-recording time (seconds)") + ": " + page.text(page.record && page.record.post_recording_time) }
            ZoltText { text: qsTr("Auto snapshot") + ": " + page.onOff(page.record && page.record.auto_snapshot_enabled) }
            ZoltText { objectName: "snapshotScheduleText"; text: qsTr("Snapshot schedule") + ": " + page.text(page.record && page.record.snapshot_time_profile_name) }
            ZoltText { text: qsTr("Snapshot stream") + ": " + qsTr("Stream") + " " + (Number(page.record && page.record.auto_snapshot_stream_id || 0) + 1) }
            ZoltText { text: qsTr("Take an Autosnap every ") + page.text(page.record && page.record.take_snapshot_each_min) + " " + qsTr("minute(s)") }
            ZoltText {
                text: qsTr("Save to") + ": " + (page.record && page.record.save_mode === "remote"
                      ? qsTr("Remote destination") + " " + [page.record.remote_ip, page.record.remote_share, page.record.remote_folder].join("/")
                      : qsTr("NAS folder") + " " + page.text(page.record && page.record.nas_folder))
            }
        }
    }
}
