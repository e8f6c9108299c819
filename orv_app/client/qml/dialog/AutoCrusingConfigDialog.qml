import QtQuick
import QtQuick.Window
import com.zolt.video 1.0
import "../component"
import ".."

// The editor of a camera's auto-cruising tour: presets with dwell intervals
// (3 to 300 s), the tour switch and the stop-when-PTZing switch; "Apply"
// sends the list (at least two rows) through the data service. While it is
// shown, the preview plays the camera live, so that choosing a preset (which
// moves the camera there) shows where it looks.
BaseDialog {
    id: dialog
    width: 700
    height: 430
    minimumWidth: 700
    maximumWidth: 700
    minimumHeight: 430
    resizableWidth: false
    title: qsTr("Auto Cruising Settings")
    dragEnabled: !globalData.isZOLTMachine

    property string channelID: ""
    property var channelObj: null
    readonly property bool isORV: !!channelObj && channelObj.isORV
    readonly property int intervalValue: intervalField.text === "" ? -1 : parseInt(intervalField.text)
    readonly property bool intervalValid: intervalValue >= 3 && intervalValue <= 300
    readonly property bool addEnabled: presetCombo.model.length > 0 && intervalValid
    // The controls, for the host and tests.
    readonly property alias tourRows: tour
    readonly property alias presetBox: presetCombo
    readonly property alias intervalInput: intervalField
    readonly property alias enableSwitch: enableBox

    signal accepted()
    signal rejected()

    onChannelIDChanged: {
        channelObj = channelID !== "" ? dataService.getChannel(channelID) : null
        updatePTZInfo()
        updatePreview()
    }
    onVisibleChanged: {
        if (visible) {
            intervalField.text = "3"
            updatePTZInfo()
        }
        updatePreview()
    }
    Component.onDestruction: releasePreview()

    // The live preview of the dialog's camera (its own player).
    property var previewPlayer: null
    readonly property alias previewSurface: previewSurface
    function updatePreview() {
        if (previewPlayer && (!visible || previewPlayer.channelID !== channelID))
            releasePreview()
        if (!visible || channelID === "" || previewPlayer)
            return
        var right = dataService.accessright ? dataService.accessright.getArdunChannelRight(channelID) : null
        var p = previewPlayerComponent.createObject(dialog, {
            useSSL: dataService.useSSL, ip: dataService.ip, port: dataService.port,
            username: dataService.username, channelID: channelID
        })
        if (!p)
            return
        p.accessright = !!right && right.videoRight === true
        p.output = previewSurface
        previewPlayer = p
        p.create()
    }
    function releasePreview() {
        if (!previewPlayer)
            return
        var p = previewPlayer
        previewPlayer = null
        p.release()
        p.output = null
        p.detachAndDeleteLater(3000)
    }
    Component {
        id: previewPlayerComponent
        ZoltPlayer {}
    }
    Connections {
        target: dialog.channelObj
        ignoreUnknownSignals: true
        function onPtzInfoChanged() { dialog.updatePTZInfo() }
    }

    function showDialog(VideoItemObj) {
        channelID = VideoItemObj ? VideoItemObj.channelID : ""
        showAtCenter()
    }

    function updatePTZInfo() {
        var ch = channelObj
        var right = ch && dataService.accessright ? dataService.accessright.getArdunChannelRight(channelID) : null
        if (!ch || !right || !right.ptzRight || !ch.ptzInfo)
            return
        var names = ch.ptzInfo.ptzPresetNameList
        presetCombo.model = names
        presetCombo.currentIndex = names.length > 0 ? 0 : -1
        tour.clear()
        var info = ch.autoCruisingInfo
        if (info) {
            var presets = info.autoCruisingPreset
            for (var i = 0; i < presets.length; ++i) {
                var p = presets[i]
                tour.appendItem({ check: p.snapshotSupport !== 0, name: names[p.presetIndex] || "",
                                  interval: p.interval, presetIdx: p.presetIndex })
            }
        }
        enableBox.checked = !!info && info.enable
        stopBox.checked = !isORV && !!info && info.stopWhenPtzing
    }

    function currentRow() {
        return { check: false, name: presetCombo.currentText, interval: intervalValue, presetIdx: presetCombo.currentIndex }
    }
    function add() {
        if (!addEnabled)
            return
        tour.appendItem(currentRow())
        tour.setSelectedBarToEnd()
    }
    function refreshRow() {
        if (tour.listViewCount > 0 && addEnabled)
            tour.setItem(tour.listViewSelectedIdx, currentRow())
    }
    function removeRow() {
        if (tour.listViewCount > 0)
            tour.removeItem(tour.listViewSelectedIdx)
    }
    function apply() {
        if (tour.listViewCount < 2)
            return
        dataService.clearAutoCruisingPresetList()
        for (var i = 0; i < tour.listViewCount; ++i) {
            var r = tour.getItem(i)
            dataService.addAutoCruisingPresetList(r.check, r.presetIdx, r.interval)
        }
        dataService.setAutoCruisingPresetList(channelID, enableBox.checked, stopBox.checked)
        accepted()
        close()
    }

    Column {
        x: 20
        y: 60
        spacing: 10
        Row {
            spacing: 8
            Text { text: qsTr("Camera") + ":"; color: "#8d969e" }
            Text { objectName: "autoCruisingCamera"; text: dialog.channelObj ? dialog.channelObj.channelName : ""; color: "#e6e6e6" }
        }
        Row {
            spacing: 20
            Column {
                spacing: 8
                Row {
                    spacing: 8
                    Text { text: qsTr("Preset point") + ":"; color: "#e6e6e6"; width: 90 }
                    PanelComboBox {
                        id: presetCombo
                        objectName: "autoCruisingPreset"
                        width: 200
                        model: []
                        onCurrentIndexChanged: {
                            if (currentIndex >= 0 && dialog.channelID !== "")
                                dataService.ptzGoToPreset(dialog.channelID, currentIndex)
                        }
                    }
                }
                Row {
                    spacing: 8
                    Text { text: qsTr("Interval") + ":"; color: "#e6e6e6"; width: 90 }
                    PanelTextField {
                        id: intervalField
                        objectName: "autoCruisingInterval"
                        width: 80
                        text: "3"
                        maximumLength: 3
                        validator: IntValidator { bottom: 1; top: 999 }
                    }
                    Text { text: qsTr("secs"); color: "#e6e6e6" }
                }
                Text {
                    objectName: "autoCruisingRangeHint"
                    visible: !dialog.intervalValid
                    text: qsTr("Range: 3 - 300 secs")
                    color: "#e5484d"
                }
                Row {
                    spacing: 6
                    PanelTextButton { objectName: "autoCruisingAdd"; text: qsTr("Add"); tooltip: qsTr("Add"); enabled: dialog.addEnabled; onClicked: dialog.add() }
                    PanelTextButton { objectName: "autoCruisingRefresh"; text: qsTr("Refresh"); tooltip: qsTr("Refresh"); enabled: tour.listViewCount > 0 && dialog.addEnabled; onClicked: dialog.refreshRow() }
                    PanelTextButton { objectName: "autoCruisingRemove"; text: qsTr("Remove"); tooltip: qsTr("Remove"); enabled: tour.listViewCount > 0; onClicked: dialog.removeRow() }
                }
                AutoCrusingListView { id: tour; height: Math.max(200, dialog.height - 330) }
            }
            Column {
                spacing: 8
                Text { text: qsTr("Preview:"); color: "#e6e6e6" }
                Rectangle {
                    width: 300; height: 170; color: "black"; border.color: "#4a525b"
                    ZoltVideoSurface {
                        id: previewSurface
                        objectName: "autoCruisingPreview"
                        anchors.fill: parent
                        anchors.margins: 1
                        channelID: dialog.channelID
                        visible: hasVideo
                    }
                }
                PanelCheckBox { id: enableBox; objectName: "autoCruisingEnable"; text: qsTr("Enable auto cruising") }
                PanelCheckBox {
                    id: stopBox
                    objectName: "autoCruisingStop"
                    text: qsTr("Stop auto crusing when PTZ controls are in use")
                    enabled: !dialog.isORV
                }
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        spacing: 10
        PanelTextButton { objectName: "autoCruisingApply"; text: qsTr("Apply"); primary: true; enabled: tour.listViewCount >= 2; onClicked: dialog.apply() }
        PanelTextButton { objectName: "autoCruisingCancel"; text: qsTr("Cancel"); onClicked: { dialog.rejected(); dialog.close() } }
    }
}
