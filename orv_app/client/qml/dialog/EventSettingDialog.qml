import QtQuick
import com.zolt.soundeffect 1.0
import "../component"
import "../eventnotify.js" as Notify

// How this client reacts to server events, per event type and, for camera
// events, per camera: shown or not, which sound plays, whether the camera
// opens in the alert view. Kept per login profile in the user settings;
// nothing goes to the server. Edits go to a copy that Apply stores.
BaseDialog {
    id: dlg
    objectName: "eventSettingDialog"
    title: qsTr("Event Notification Settings")
    width: 865
    height: 642

    // The saved settings in force and the edited copy.
    property var activeRules: ({})
    property var changes: ({})
    property bool modified: false
    property bool isAllEvent: true
    property int typeIndex: 0
    property var rows: []
    property var selectedRows: ({})
    readonly property bool hasAlertPopup: Notify.hasAlertPopup(activeRules)
    readonly property int selectedCount: Object.keys(selectedRows).length
    readonly property string selectedTypeKey: Notify.typeKey(Notify.types[typeIndex][2])
    property bool mergeChecked: false

    function profile() { return dataService.loginProfileGUID !== undefined ? dataService.loginProfileGUID : "" }
    // After a login: the profile's saved settings into force.
    function initRules() {
        const text = setting.loadEventSettingJSON(profile())
        setting.setEventEnabledRule(text)
        activeRules = Notify.parse(text)
    }
    // The setting an event of `id` from `channelID` gets: {display, sound, alertView}.
    function getRuleForEvent(id, channelID) { return Notify.ruleForEvent(activeRules, id, channelID) }

    function openDialog() {
        isAllEvent = true
        typeIndex = 0
        changes = Notify.copyOf(activeRules)
        selectedRows = ({})
        mergeChecked = setting.mergeConsecutiveEvent === true
        modified = false
        rebuildRows()
        showAtCenter()
    }

    // ---- rows ----
    function tableCameras() {
        const out = []
        const m = dataService.cameraModel
        const rights = dataService.accessright
        if (!m)
            return out
        for (let i = 0; i < m.rowCount(); ++i) {
            const ch = m.data(i)
            if (!ch || ch.isRemoved === true)
                continue
            const r = rights ? rights.getArdunChannelRight(ch.channelID) : null
            if (r && r.videoRight === true)
                out.push(ch)
        }
        return out
    }
    function cameraIDs() { return tableCameras().map(function (c) { return c.channelID }) }
    function cameraName(ch) {
        const prefix = dataService.isFederate === true && ch.serverAliasName ? ch.serverAliasName + " - " : ""
        return prefix + (ch.channelIndex + 1) + ". " + ch.channelName
    }
    function offeredTypes() {
        const n = dataService.isFederate === true ? Notify.types.length : Notify.legacyFrom
        return Notify.types.slice(0, n)
    }
    function rebuildRows() {
        const out = []
        if (isAllEvent) {
            const ids = cameraIDs()
            const offered = offeredTypes()
            for (let i = 0; i < offered.length; ++i) {
                const t = offered[i]
                const key = Notify.typeKey(t[2])
                const e = Notify.entryOf(changes, key, "all")
                out.push({ id: key, itemName: qsTr(t[0]), source: qsTr(t[1]), display: e.display, sound: e.sound,
                           alertView: false, isCameraEvent: t[3],
                           activeCameraCount: t[3] ? Notify.activeCameraCount(changes, key, ids) : 0 })
            }
        } else {
            const cams = tableCameras()
            for (let j = 0; j < cams.length; ++j) {
                const c = Notify.entryOf(changes, selectedTypeKey, cams[j].channelID)
                out.push({ id: cams[j].channelID, itemName: cameraName(cams[j]), source: qsTr("Camera"),
                           display: c.display, sound: c.sound, alertView: c.alertView, isCameraEvent: true,
                           activeCameraCount: 0 })
            }
        }
        rows = out
    }
    function typeChoiceName(i) {
        return i === 1 ? qsTr(Notify.types[1][0]) + qsTr(" (DI)") : qsTr(Notify.types[i][0])
    }
    function showType(index) {
        typeIndex = index
        isAllEvent = false
        selectedRows = ({})
        rebuildRows()
    }
    function showAllEvents() {
        isAllEvent = true
        selectedRows = ({})
        rebuildRows()
    }

    // ---- edits ----
    function record(rowID, prop, value) {
        changes = isAllEvent ? Notify.applyEdit(changes, rowID, "all", prop, value, null)
                             : Notify.applyEdit(changes, selectedTypeKey, rowID, prop, value, null)
        modified = true
    }
    // An edit of row `rowID`; with the header box ticked and the row selected
    // every selected row takes it too.
    function edit(rowID, prop, value) {
        if (selectedCount > 0 && selectedRows[rowID]) {
            for (const k in selectedRows)
                record(k, prop, value)
        } else {
            record(rowID, prop, value)
        }
        rebuildRows()
    }
    function setDisplay(rowID, on) { edit(rowID, "display", on) }
    function setSound(rowID, sound) { sample.stop(); edit(rowID, "sound", sound) }
    function setAlertView(rowID, on) { edit(rowID, "alertView", on) }
    function toggleRowSelected(rowID) {
        const s = Object.assign({}, selectedRows)
        if (s[rowID]) delete s[rowID]; else s[rowID] = true
        selectedRows = s
    }
    function setAllSelected(on) {
        const s = {}
        if (on)
            for (let i = 0; i < rows.length; ++i)
                s[rows[i].id] = true
        selectedRows = s
    }
    // Plays `sound` as a sample, or stops the one playing.
    function playSample(sound) {
        const url = sound === "" ? "" : "qrc:/" + sound + ".wav"
        if (sample.playing && sample.source.toString() === url) {
            sample.stop()
            return
        }
        sample.stop()
        if (url === "" || dataService.isLoggedIn !== true)
            return
        sample.source = url
        sample.play()
    }

    // The text Apply stores (pruned).
    function savedText() { return JSON.stringify(Notify.prune(changes)) }
    function apply() {
        if (!modified)
            return
        const text = savedText()
        setting.saveEventSettingJSON(profile(), text)
        setting.setEventEnabledRule(text)
        activeRules = JSON.parse(text)
        modified = false
        setting.mergeConsecutiveEvent = mergeChecked
        close()
    }
    // Closing with unsaved changes asks first; closing always drops them.
    function requestClose() {
        if (modified) {
            closeConfirm.showAtCenter()
            return
        }
        discard()
    }
    function discard() {
        sample.stop()
        modified = false
        changes = Notify.copyOf(activeRules)
        close()
    }
    onEscapeKeyPressed: requestClose()

    ZoltSoundEffect { id: sample }

    // The type chooser's entries ("Alarm Input (DI)") follow the interface
    // language through their binding; the rows are built when the view
    // changes, so they are built again once the new language is in place.
    Connections {
        target: setting
        ignoreUnknownSignals: true
        function onDelayLanguageChanged() { dlg.rebuildRows() }
    }

    ConfirmDialog {
        id: closeConfirm
        objectName: "eventSettingCloseConfirm"
        title: qsTr("Confirm")
        description: qsTr("Closing the Settings window discards unsaved changes. Do you want to continue?")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        isModalDialog: false
        topLevelWindow: dlg
        onAccept: dlg.discard()
    }

    // ---- layout ----
    Row {
        id: modeRow
        x: 24
        y: dlg.dragStripHeight
        height: 32
        spacing: 16
        PanelRadioButton {
            objectName: "eventSettingAllEvents"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("All Events")
            autoUpdate: false
            checked: dlg.isAllEvent
            onClicked: dlg.showAllEvents()
        }
        PanelRadioButton {
            objectName: "eventSettingEventType"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Event type") + ":"
            autoUpdate: false
            checked: !dlg.isAllEvent
            onClicked: dlg.showType(dlg.typeIndex)
        }
        PanelComboBox {
            objectName: "eventSettingTypeCombo"
            width: 200
            height: 32
            model: { const out = []; for (let i = 0; i < Notify.cameraTypes; ++i) out.push(dlg.typeChoiceName(i)); return out }
            currentIndex: dlg.typeIndex
            autoUpdate: false
            onActivated: function (index) { dlg.showType(index) }
        }
    }
    Rectangle {
        id: table
        x: 24
        anchors { top: modeRow.bottom; topMargin: 12; bottom: footer.top; bottomMargin: 16 }
        width: dlg.width - 48
        color: "#1f2327"
        border.color: "#3a4047"
        readonly property real firstColumn: 240 + Math.max(0, dlg.width - 865)
        Row {
            id: headerRow
            height: 40
            x: 8
            PanelCheckBox {
                objectName: "eventSettingHeaderCheck"
                width: 32
                anchors.verticalCenter: parent.verticalCenter
                autoCheckUpdated: false
                checked: dlg.selectedCount > 0
                indeterminate: dlg.selectedCount > 0 && dlg.selectedCount < dlg.rows.length
                onClicked: dlg.setAllSelected(dlg.selectedCount === 0)
            }
            ZoltText { width: table.firstColumn; anchors.verticalCenter: parent.verticalCenter
                       text: dlg.isAllEvent ? qsTr("Event type") : qsTr("Camera"); fontSize: 14 }
            ZoltText { width: 180; visible: dlg.isAllEvent; anchors.verticalCenter: parent.verticalCenter
                       text: qsTr("Source type"); fontSize: 14 }
            ZoltText { width: 110; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Show Event"); fontSize: 14 }
            ZoltText { width: 110; visible: !dlg.isAllEvent; anchors.verticalCenter: parent.verticalCenter
                       text: qsTr("Event View"); fontSize: 14 }
            ZoltText { width: 200; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Sound Type"); fontSize: 14 }
        }
        ListView {
            objectName: "eventSettingRows"
            anchors { top: headerRow.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 8 }
            clip: true
            model: dlg.rows
            delegate: Row {
                id: row
                required property var modelData
                objectName: "eventSettingRow_" + modelData.id
                height: 40
                PanelCheckBox {
                    width: 32
                    anchors.verticalCenter: parent.verticalCenter
                    autoCheckUpdated: false
                    checked: dlg.selectedRows[row.modelData.id] === true
                    onClicked: dlg.toggleRowSelected(row.modelData.id)
                }
                ZoltText { width: table.firstColumn; anchors.verticalCenter: parent.verticalCenter
                           text: row.modelData.itemName; fontSize: 14; elide: Text.ElideRight }
                Item {
                    width: 180; height: 40
                    visible: dlg.isAllEvent
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        ZoltText { text: row.modelData.source; fontSize: 14; anchors.verticalCenter: parent.verticalCenter }
                        Rectangle {
                            objectName: "eventSettingCameraCount"
                            visible: row.modelData.isCameraEvent
                            width: 28; height: 20; radius: 10
                            color: row.modelData.activeCameraCount > 0 ? "#2e7d32" : "#5a626b"
                            ZoltText { anchors.centerIn: parent; text: String(row.modelData.activeCameraCount); fontSize: 12 }
                            TooltipArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.LeftButton
                                tooltip: qsTr("Individual camera event setting") + "\n"
                                         + qsTr("Event notification enabled for %1 camera(s).").arg(row.modelData.activeCameraCount)
                                onClicked: {
                                    for (let i = 0; i < Notify.cameraTypes; ++i)
                                        if (Notify.typeKey(Notify.types[i][2]) === row.modelData.id)
                                            dlg.showType(i)
                                }
                            }
                        }
                    }
                }
                Item {
                    width: 110; height: 40
                    FigmaSwitchButton {
                        objectName: "eventSettingShow"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: row.modelData.display
                        onClicked: dlg.setDisplay(row.modelData.id, checked)
                    }
                }
                Item {
                    width: 110; height: 40
                    visible: !dlg.isAllEvent
                    FigmaSwitchButton {
                        objectName: "eventSettingAlertView"
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: row.modelData.display
                        checked: row.modelData.alertView
                        onClicked: dlg.setAlertView(row.modelData.id, checked)
                    }
                }
                Row {
                    width: 200; height: 40
                    spacing: 6
                    PanelComboBox {
                        objectName: "eventSettingSound"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 150; height: 30
                        enabled: row.modelData.display
                        autoUpdate: false
                        model: Notify.sounds.map(function (s) { return qsTr(s[0]) })
                        currentIndex: Notify.sounds.findIndex(function (s) { return s[1] === row.modelData.sound })
                        onActivated: function (index) { dlg.setSound(row.modelData.id, Notify.sounds[index][1]) }
                    }
                    GlyphButton {
                        objectName: "eventSettingPlay"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 30; height: 30
                        enabled: row.modelData.display && row.modelData.sound !== ""
                        tooltip: qsTr("Play")
                        glyph: sample.playing && sample.source.toString() === "qrc:/" + row.modelData.sound + ".wav" ? "■" : "▶"
                        onClicked: dlg.playSample(row.modelData.sound)
                    }
                }
            }
        }
    }
    Item {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 24; rightMargin: 24; bottomMargin: 24 }
        height: 36
        PanelCheckBox {
            objectName: "eventSettingMerge"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Merge consecutive duplicate events")
            autoCheckUpdated: false
            checked: dlg.mergeChecked
            onClicked: { dlg.mergeChecked = !dlg.mergeChecked; dlg.modified = true }
        }
        Row {
            anchors.right: parent.right
            spacing: 12
            DialogButton {
                objectName: "eventSettingApply"
                width: 100
                primary: true
                text: qsTr("Apply")
                enabled: dlg.modified
                onClicked: dlg.apply()
            }
            DialogButton {
                objectName: "eventSettingCancel"
                width: 100
                text: qsTr("Cancel")
                onClicked: dlg.requestClose()
            }
        }
    }
}
