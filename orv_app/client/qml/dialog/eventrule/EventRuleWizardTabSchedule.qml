import QtQuick
import "../../component"
import "../.."

// The rule wizard's schedule page. It only shows what the wizard hands it
// and forwards the operator's requests; the wizard owns the schedule state
// and talks to the server.
Item {
    id: tab
    objectName: "eventRuleWizardTabSchedule"

    property var scheduleOptionsModel: []
    property string scheduleGuid: ""
    property string scheduleName: ""
    property bool isAddingSchedule: false
    property string editingScheduleName: ""
    property bool scheduleDataChanged: false
    property bool isCustomSchedule: false
    property var scheduleUsageModel: []

    property alias scheduleTable: grid
    property int scheduleCurrentIndex: 0
    property bool isEditingName: false
    property bool usageExpanded: false
    readonly property bool gridEditable: isAddingSchedule || isCustomSchedule
    readonly property int addNewIndex: -999

    signal scheduleSelected(string guid, string text, bool isCustom, bool isAddNew)
    signal saveScheduleClicked()
    signal deleteScheduleClicked()
    signal selectAllClicked()
    signal clearAllClicked()
    signal scheduleNameEdited(string name)
    signal scheduleGridChanged()
    signal scheduleUsageRequested(string scheduleGuid)

    function optionCount() {
        var m = scheduleOptionsModel
        return !m ? 0 : (Array.isArray(m) ? m.length : m.count)
    }
    function optionAt(i) {
        var m = scheduleOptionsModel
        return Array.isArray(m) ? m[i] : m.get(i)
    }
    // Set again even when unchanged, so that the shown text is refreshed.
    function syncIndex() {
        var at = 0
        if (isAddingSchedule) {
            at = addNewIndex
        } else {
            for (var i = 0; i < optionCount(); ++i) {
                var o = optionAt(i)
                if (o && o.guid === scheduleGuid) {
                    at = i
                    break
                }
            }
        }
        scheduleCurrentIndex = at
        optionBox.currentIndex = at === addNewIndex ? -1 : at
        optionBox.shownText = at === addNewIndex ? qsTr("Add Schedule") : ""
    }
    function chooseOption(index) {
        isEditingName = false
        var o = optionAt(index)
        if (!o)
            return
        scheduleSelected(String(o.guid), String(o.text), !!o.isCustom, !!o.isAddNew)
    }
    function chooseAddNew() {
        isEditingName = false
        scheduleSelected("__add_new__", "Add Schedule", false, true)
    }
    function openNameEditor() {
        nameInput.text = editingScheduleName !== "" ? editingScheduleName : scheduleName
        isEditingName = true
    }
    function confirmName() {
        var name = nameInput.text.trim()
        if (name !== "") {
            scheduleNameEdited(name)
            if (!isAddingSchedule)
                saveScheduleClicked() // a rename is saved at once
        }
        isEditingName = false
    }
    function cancelName() { isEditingName = false }

    onScheduleGuidChanged: {
        syncIndex()
        if (scheduleGuid !== "")
            scheduleUsageRequested(scheduleGuid)
    }
    onIsAddingScheduleChanged: syncIndex()
    onScheduleOptionsModelChanged: syncIndex()
    onEditingScheduleNameChanged: nameInput.text = editingScheduleName
    Component.onCompleted: syncIndex()

    Connections {
        target: tab.scheduleOptionsModel && !Array.isArray(tab.scheduleOptionsModel) ? tab.scheduleOptionsModel : null
        ignoreUnknownSignals: true
        function onCountChanged() { tab.syncIndex() }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Row {
            spacing: 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Event rule schedule:")
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            FigmaPanelComboBox {
                id: optionBox
                objectName: "scheduleOptionBox"
                property string shownText: ""
                width: 280
                model: tab.scheduleOptionsModel
                autoUpdate: false
                footerText: qsTr("Add Schedule")
                onActivated: function (index) { tab.chooseOption(index) }
                onFooterActivated: tab.chooseAddNew()
                Text {
                    // "Add Schedule" while a schedule is being added.
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: optionBox.shownText !== ""
                    text: optionBox.shownText
                    color: "#f2f2f2"
                    font.pixelSize: 14 + setting.fontOffset
                }
            }
            FigmaButton {
                objectName: "scheduleSave"
                visible: tab.isAddingSchedule || tab.isCustomSchedule
                enabled: tab.isAddingSchedule || tab.scheduleDataChanged
                text: qsTr("Save")
                onClicked: tab.saveScheduleClicked()
            }
            FigmaButton {
                objectName: "scheduleDelete"
                visible: tab.isCustomSchedule && !tab.isAddingSchedule
                text: qsTr("Delete")
                onClicked: tab.deleteScheduleClicked()
            }
        }

        Row {
            spacing: 12
            height: 34
            visible: tab.isAddingSchedule || tab.isCustomSchedule
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Schedule name:")
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            Text {
                objectName: "scheduleNameText"
                anchors.verticalCenter: parent.verticalCenter
                visible: !tab.isAddingSchedule && !tab.isEditingName
                width: 260
                elide: Text.ElideRight
                text: tab.scheduleName
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            TransparentTextButton {
                objectName: "scheduleNameEdit"
                visible: tab.isCustomSchedule && !tab.isAddingSchedule && !tab.isEditingName
                width: 28; height: 28
                text: "\u270E"
                tooltip: qsTr("Edit")
                onClicked: tab.openNameEditor()
            }
            FigmaTextField {
                id: nameInput
                objectName: "scheduleNameInput"
                visible: tab.isAddingSchedule || tab.isEditingName
                width: 260
                height: 34
                onTextEdited: if (tab.isAddingSchedule) tab.scheduleNameEdited(nameInput.text)
                onAccepted: tab.confirmName()
                Keys.onEscapePressed: tab.cancelName()
            }
            TransparentTextButton {
                objectName: "scheduleNameOk"
                visible: tab.isEditingName
                width: 28; height: 28
                text: "\u2713"
                tooltip: qsTr("OK")
                onClicked: tab.confirmName()
            }
            TransparentTextButton {
                objectName: "scheduleNameCancel"
                visible: tab.isEditingName
                width: 28; height: 28
                text: "\u2715"
                tooltip: qsTr("Cancel")
                onClicked: tab.cancelName()
            }
        }

        Row {
            spacing: 12
            visible: tab.gridEditable
            FigmaButton {
                objectName: "scheduleSelectAll"
                text: qsTr("Select all")
                onClicked: tab.selectAllClicked()
            }
            FigmaButton {
                objectName: "scheduleClearAll"
                text: qsTr("Clear All")
                onClicked: tab.clearAllClicked()
            }
        }

        ScheduleTable {
            id: grid
            objectName: "scheduleTable"
            width: parent.width
            height: 220
            enabled: tab.gridEditable
            // The first change after a load: a load clears isModified.
            onIsModifiedChanged: if (isModified) tab.scheduleGridChanged()
        }

        Row {
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Applications using this time profile:")
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            TransparentTextButton {
                objectName: "scheduleUsageToggle"
                width: 28; height: 28
                text: tab.usageExpanded ? "\u25B4" : "\u25BE"
                tooltip: tab.usageExpanded ? qsTr("Collapse") : qsTr("Expand")
                onClicked: tab.usageExpanded = !tab.usageExpanded
            }
        }
        ScheduleUsageTable {
            objectName: "scheduleUsageTable"
            visible: tab.usageExpanded
            width: parent.width
            height: 120
            rows: tab.scheduleUsageModel
            eventKey: "eventRecording"
            eventTitle: qsTr("Event Recording")
        }
    }
}
