import QtQuick
import "../component"
import "../quickfilter.js" as QuickFilter

// Edits one quick filter of the event panels ({"filterID", "filterName",
// "items"}, items: event type key -> {"all" or camera id -> {"display"}}):
// per event type for all cameras, or per camera for one type. Changes go to
// a working copy that Save stores for the login profile; Cancel drops it.
BaseDialog {
    id: dlg
    objectName: "quickFilterEditDialog"
    title: qsTr("Edit Quick Filter")
    width: 865
    height: 642

    // The filter being edited and the existing ones (for the name checks).
    property var filter: ({ filterID: "", filterName: "", items: {} })
    property var existingFilters: []
    property var changes: ({})
    property bool modified: false
    property bool allEventsMode: true
    property int typeIndex: 0
    property bool nameInvalid: false
    // Row keys (type keys or camera ids) selected by their check boxes.
    property var selectedRows: ({})
    property var rowList: []

    signal filterListChanged()

    readonly property string selectedType: QuickFilter.typeKey(QuickFilter.catalogue[typeIndex][0])
    readonly property string autoName: QuickFilter.autoName(changes, function(k) { return qsTr(QuickFilter.nameOfKey(k)) },
                                                            existingFilters.map(function(f) { return qsTr(f.filterName) }))
    readonly property bool nameTaken: {
        var name = nameField.text
        for (var i = 0; i < existingFilters.length; ++i)
            if (existingFilters[i].filterID !== filter.filterID && qsTr(existingFilters[i].filterName) === name)
                return true
        return false
    }
    readonly property bool hasTypes: Object.keys(changes).length > 0
    readonly property bool saveEnabled: modified && hasTypes
    readonly property int selectedCount: Object.keys(selectedRows).length

    // Opens the dialog on `f` with the list of existing filters.
    function openWith(f, existing) {
        filter = f
        existingFilters = existing || []
        allEventsMode = true
        typeIndex = 0
        changes = QuickFilter.copyOf(f.items)
        selectedRows = ({})
        nameField.text = ""
        // Filling the name in counts as a change of the field's text.
        modified = false
        nameField.text = f.filterName || ""
        nameInvalid = false
        rebuildRows()
        showAtCenter()
    }
    onVisibleChanged: if (!visible) modified = false
    function cancel() {
        modified = false
        close()
    }

    // ---- rows ----
    function tableCameras() {
        var out = []
        var m = dataService.cameraModel
        var rights = dataService.accessright
        if (!m)
            return out
        for (var i = 0; i < m.rowCount(); ++i) {
            var ch = m.data(i)
            if (!ch || ch.isRemoved === true)
                continue
            var r = rights ? rights.getArdunChannelRight(ch.channelID) : null
            if (r && r.videoRight === true)
                out.push(ch)
        }
        return out
    }
    function cameraIDs() { return tableCameras().map(function(c) { return c.channelID }) }
    function cameraName(ch) {
        var prefix = dataService.isFederate === true && ch.serverAliasName ? ch.serverAliasName + " - " : ""
        return prefix + (ch.channelIndex + 1) + ". " + ch.channelName
    }
    function rebuildRows() {
        var rows = []
        if (allEventsMode) {
            for (var i = 0; i < QuickFilter.catalogue.length; ++i) {
                var e = QuickFilter.catalogue[i]
                rows.push({ key: QuickFilter.typeKey(e[0]), name: qsTr(e[1]), source: qsTr(e[2]), camera: e[3],
                            catalogueIndex: i })
            }
        } else {
            var cams = tableCameras()
            for (var j = 0; j < cams.length; ++j)
                rows.push({ key: cams[j].channelID, name: cameraName(cams[j]), source: "", camera: false,
                            catalogueIndex: -1 })
        }
        rowList = rows
    }
    // The switch of a row.
    function switchOn(key) {
        if (allEventsMode) {
            var entries = changes[key]
            if (entries && entries["all"] !== undefined)
                return entries["all"].display === true
            return cameraCount(key) > 0
        }
        return QuickFilter.cameraShows(changes, selectedType, key)
    }
    function cameraCount(key) { return QuickFilter.countShowing(changes, key, cameraIDs()) }
    function record(key, on) {
        changes = allEventsMode ? QuickFilter.applyChange(changes, "all", key, "", on, [])
                                : QuickFilter.applyChange(changes, "type", selectedType, key, on, cameraIDs())
        modified = true
    }
    // A switch toggled on row `key`: with the header box ticked and the row
    // selected, every selected row takes the same value.
    function setSwitch(key, on) {
        if (selectedCount > 0 && selectedRows[key]) {
            for (var k in selectedRows)
                record(k, on)
        } else {
            record(key, on)
        }
    }
    function showType(index) {
        typeIndex = index
        allEventsMode = false
        selectedRows = ({})
        rebuildRows()
    }
    function showAllEvents() {
        allEventsMode = true
        selectedRows = ({})
        rebuildRows()
    }
    function toggleRowSelected(key) {
        var s = Object.assign({}, selectedRows)
        if (s[key]) delete s[key]; else s[key] = true
        selectedRows = s
    }
    function toggleAllSelected() {
        if (selectedCount > 0) {
            selectedRows = ({})
            return
        }
        var s = {}
        for (var i = 0; i < rowList.length; ++i)
            s[rowList[i].key] = true
        selectedRows = s
    }

    // Texts of the name label, its hint and the Save tooltip.
    function nameLabel() { return qsTr("Filter name") + (modified ? "*:" : ":") }
    function nameHint() { return autoName !== "" ? autoName : qsTr("Enter a filter name") }
    function saveButtonTooltip() { return !saveEnabled && !hasTypes ? qsTr("Select at least one") : "" }
    property alias nameField: nameField

    // ---- saving ----
    function save() {
        if (!saveEnabled)
            return false
        var name = nameField.text.trim()
        if (name === "")
            name = autoName
        if (name === "") {
            nameInvalid = true
            return false
        }
        var items = QuickFilter.cleanUp(QuickFilter.copyOf(changes))
        var f = { filterID: filter.filterID, filterName: name, items: items }
        if (!globalData.saveEventQuickFilter(dataService.loginProfileGUID, f.filterID, JSON.stringify(f))) {
            console.log("quick filter not saved", f.filterID)
            return false
        }
        filter = f
        filterListChanged()
        modified = false
        close()
        return true
    }

    // ---- layout ----
    Row {
        id: modeRow
        x: 24
        y: dlg.dragStripHeight
        height: 32
        spacing: 16
        PanelRadioButton {
            objectName: "allEventsRadio"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("All Events")
            autoUpdate: false
            checked: dlg.allEventsMode
            onClicked: dlg.showAllEvents()
        }
        PanelRadioButton {
            objectName: "eventTypeRadio"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Event type")
            autoUpdate: false
            checked: !dlg.allEventsMode
            onClicked: dlg.showType(dlg.typeIndex)
        }
        PanelComboBox {
            objectName: "eventTypeCombo"
            width: 200
            height: 32
            model: { var out = []; for (var i = 0; i < QuickFilter.typeChoices; ++i) out.push(qsTr(QuickFilter.choiceName(i))); return out }
            currentIndex: dlg.typeIndex
            autoUpdate: false
            onActivated: function(index) { dlg.showType(index) }
        }
    }
    Row {
        anchors { right: parent.right; rightMargin: 24 }
        y: modeRow.y
        height: 32
        spacing: 8
        ZoltText {
            objectName: "filterNameLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: dlg.nameLabel()
            fontSize: 14
        }
        PanelTextField {
            id: nameField
            objectName: "filterNameField"
            width: 240
            height: 32
            maximumLength: 64
            skipPattern: /[\/|\\:?<>*"']/
            hintText: dlg.nameHint()
            borderColor: dlg.nameInvalid ? "#e5484d" : "#4a525b"
            onTextChanged: { dlg.modified = true; dlg.nameInvalid = false }
            Keys.onTabPressed: function(event) {
                if (nameField.text === "" && dlg.autoName !== "")
                    nameField.text = dlg.autoName
                event.accepted = false
            }
            TooltipArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                tooltip: dlg.nameInvalid ? qsTr("Enter a filter name.") : dlg.nameTaken ? qsTr("This name already exists.") : ""
            }
        }
    }
    Rectangle {
        id: table
        x: 24
        anchors { top: modeRow.bottom; topMargin: 12; bottom: buttons.top; bottomMargin: 16 }
        width: dlg.width - 48
        color: "#1f2327"
        border.color: "#3a4047"
        readonly property real firstColumn: (dlg.allEventsMode ? 200 : 260) + Math.max(0, dlg.width - 865)
        Row {
            id: headerRow
            height: 40
            x: 8
            PanelCheckBox {
                objectName: "headerCheckBox"
                width: 32
                anchors.verticalCenter: parent.verticalCenter
                autoCheckUpdated: false
                checked: dlg.selectedCount > 0
                indeterminate: dlg.selectedCount > 0 && dlg.selectedCount < dlg.rowList.length
                onClicked: dlg.toggleAllSelected()
            }
            ZoltText { width: table.firstColumn; anchors.verticalCenter: parent.verticalCenter
                       text: dlg.allEventsMode ? qsTr("Event type") : qsTr("Camera"); fontSize: 14 }
            ZoltText { width: 140; visible: dlg.allEventsMode; anchors.verticalCenter: parent.verticalCenter
                       text: qsTr("Source type"); fontSize: 14 }
            ZoltText { width: 140; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Show Event"); fontSize: 14 }
        }
        ListView {
            id: rowView
            objectName: "quickFilterRows"
            anchors { top: headerRow.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 8 }
            clip: true
            model: dlg.rowList
            delegate: Row {
                id: row
                objectName: "quickFilterRow_" + modelData.key
                height: 40
                readonly property bool on: { dlg.changes; return dlg.switchOn(modelData.key) }
                readonly property int count: { dlg.changes; return modelData.camera ? dlg.cameraCount(modelData.key) : 0 }
                PanelCheckBox {
                    width: 32
                    anchors.verticalCenter: parent.verticalCenter
                    autoCheckUpdated: false
                    checked: dlg.selectedRows[modelData.key] === true
                    onClicked: dlg.toggleRowSelected(modelData.key)
                }
                ZoltText { width: table.firstColumn; anchors.verticalCenter: parent.verticalCenter
                           text: modelData.name; fontSize: 14; elide: Text.ElideRight }
                Item {
                    width: 140; height: 40
                    visible: dlg.allEventsMode
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        ZoltText { text: modelData.source; fontSize: 14; anchors.verticalCenter: parent.verticalCenter }
                        Rectangle {
                            objectName: "cameraCountButton"
                            visible: modelData.camera
                            width: 28; height: 20; radius: 10
                            color: row.count > 0 ? "#2e7d32" : "#5a626b"
                            ZoltText { anchors.centerIn: parent; text: String(row.count); fontSize: 12 }
                            TooltipArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.LeftButton
                                tooltip: qsTr("Individual camera event setting") + "\n"
                                         + qsTr("Event notification enabled for %1 camera(s).").arg(row.count)
                                onClicked: dlg.showType(modelData.catalogueIndex)
                            }
                        }
                    }
                }
                Item {
                    width: 140; height: 40
                    FigmaSwitchButton {
                        objectName: "showEventSwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: row.on
                        onClicked: { dlg.setSwitch(modelData.key, checked); checked = Qt.binding(function() { return row.on }) }
                    }
                }
            }
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 12
        DialogButton {
            objectName: "saveButton"
            width: 100
            primary: true
            text: qsTr("Save")
            enabled: dlg.saveEnabled
            tooltip: dlg.saveButtonTooltip()
            onClicked: dlg.save()
        }
        DialogButton {
            objectName: "cancelButton"
            width: 100
            text: qsTr("Cancel")
            onClicked: dlg.cancel()
        }
    }
}
