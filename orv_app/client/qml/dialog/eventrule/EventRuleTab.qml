import QtQuick
import QtQuick.Controls
import QtQuick.Window
import ".."
import "../../component"
import "EventRuleDialogLogic.js" as Logic

// The "Event Rules" tab: the login server's event rules in a filterable,
// sortable table. Rows expand into their events and actions; a rule is
// switched on or off, deleted alone or with others, or handed to the host
// for editing once the server confirmed it still exists. Every request goes
// to the login server; answers arrive as data-service signals.
Item {
    id: tab
    objectName: "eventRuleTab"

    property var selectedRuleIds: []
    property var selectedCameraGuids: []
    property string searchText: ""
    property var filteredIndices: []
    readonly property int filteredRuleCount: filteredIndices.length
    property bool allExpanded: false
    property string sortColumn: ""
    property int sortOrder: Qt.AscendingOrder
    property string _pendingCheckRuleId: ""
    property string _pendingCheckRuleName: ""
    property var _urlConfigMap: ({})
    // Rule ids the open delete confirmation is about.
    property var _pendingDeleteIds: []
    property string _pendingDeleteName: ""
    property bool loading: false
    property var _channelNames: ({})

    readonly property var ruleModel: dataService.eventRuleModel
    readonly property string appId: dataService.appId
    readonly property string serverName: Logic.serverDisplayName(dataService.autonomyList, dataService.hostname,
                                                                 qsTr("Server"))
    readonly property var columns: [40, Math.max(140, width - 1040), 150, 100, 150, 200, 220, 40]
    readonly property bool allVisibleSelected: _revision >= 0
        && Logic.allVisibleSelected(ruleModel, filteredIndices, selectedRuleIds, appId)

    signal addEventRule()
    signal editEventRule(string ruleId)

    // ---- interface ----
    function reset() { refresh() }
    function refresh() {
        loading = true
        searchField.text = ""
        searchText = ""
        rebuildCameraFilter()
        _channelNames = Logic.channelNames(dataService.cameraModel)
        recompute()
        dataService.fetchEventRules()
        dataService.fetchUrlConfigs("")
    }
    // Ticks exactly that camera in the filter.
    function preselectCamera(channelID) {
        for (var i = 0; i < cameraEntries.count; ++i)
            cameraEntries.setProperty(i, "checked", cameraEntries.get(i).value === channelID)
        cameraFilter.refreshAll()
        cameraFilter._changed()
        syncCameraSelection()
    }
    function recompute() {
        filteredIndices = Logic.computeFilteredIndices(ruleModel, selectedCameraGuids, searchText, sortColumn, sortOrder)
        ++_revision
    }
    // Counts recomputes: a refilled model holds new rule objects at the same
    // rows, and the rows must take them up even when the shown rows are equal.
    property int _revision: 0

    // ---- camera filter ----
    function rebuildCameraFilter() {
        cameraEntries.clear()
        var max = dataService.getMaxChannelIndex()
        for (var i = 0; i <= max; ++i) {
            var ch = dataService.getChannelByIndex(i)
            if (!ch || !ch.channelName)
                continue
            cameraEntries.append({ text: ch.channelName, name: ch.channelName, value: ch.channelID, checked: false })
        }
        cameraFilter.searchText = ""
        cameraFilter.refreshAll()
        cameraFilter._changed()
        selectedCameraGuids = []
    }
    function syncCameraSelection() {
        var out = []
        for (var i = 0; i < cameraEntries.count; ++i)
            if (cameraEntries.get(i).checked)
                out.push(cameraEntries.get(i).value)
        selectedCameraGuids = out
        recompute()
    }

    // ---- selection and operations ----
    function toggleSelection(rule) {
        if (!rule || !Logic.canSelectRule(rule, appId))
            return
        selectedRuleIds = Logic.toggleRule(selectedRuleIds, rule.ruleId)
    }
    function toggleAllSelection() {
        selectedRuleIds = Logic.toggleAllVisible(ruleModel, filteredIndices, selectedRuleIds, appId)
    }
    function toggleSort(column) {
        var next = Logic.nextSort(sortColumn, sortOrder, column)
        sortColumn = next.column
        sortOrder = next.order
        recompute()
    }
    function setRuleEnabled(rule) {
        if (!rule)
            return
        dataService.setEventRuleEnabled(rule.ruleId, !rule.enabled)
    }
    function editRule(rule) {
        if (!rule)
            return
        _pendingCheckRuleId = rule.ruleId
        _pendingCheckRuleName = rule.name
        dataService.fetchEventRule(rule.ruleId, "edit")
    }
    function showForeignNotice(rule) {
        var app = String(rule.sourceApp)
        foreignNotice.description = qsTr("This event rule is created from \"%1\".").arg(app) + "\n"
                + qsTr("Delete it from \"%1\" first. ").arg(app)
        foreignNotice.showAtCenter()
    }
    function deleteRule(rule) {
        if (!rule)
            return
        if (!Logic.canSelectRule(rule, appId)) {
            showForeignNotice(rule)
            return
        }
        _pendingCheckRuleId = rule.ruleId
        _pendingCheckRuleName = rule.name
        dataService.fetchEventRule(rule.ruleId, "delete")
    }
    function deleteSelected() {
        if (selectedRuleIds.length === 0)
            return
        var foreign = Logic.foreignRule(ruleModel, selectedRuleIds, appId)
        if (foreign) {
            showForeignNotice(foreign)
            return
        }
        askDelete(selectedRuleIds.slice(), "")
    }
    function askDelete(ids, name) {
        _pendingDeleteIds = ids
        _pendingDeleteName = name
        deleteConfirm.title = ids.length > 1 ? qsTr("Delete Rules") : (name !== "" ? name : qsTr("Delete Rule"))
        deleteConfirm.showAtCenter()
    }
    function confirmDelete() {
        var ids = _pendingDeleteIds
        _pendingDeleteIds = []
        _pendingDeleteName = ""
        if (ids.length === 1)
            dataService.deleteEventRule(ids[0])
        else if (ids.length > 1)
            dataService.deleteEventRules(ids)
    }

    Component.onCompleted: refresh()

    // A rule list clears and refills the model one rule at a time: the view
    // is recomputed once, after the burst.
    Timer {
        id: recomputeTimer
        interval: 0
        onTriggered: {
            tab.selectedRuleIds = []
            tab.recompute()
        }
    }
    Connections {
        target: tab.ruleModel
        function onCountChanged() { recomputeTimer.restart() }
    }
    Connections {
        target: dataService
        function onEventRulesFetched(success, errorMessage) {
            tab.loading = false
            if (!success) {
                console.warn("[EventRuleTab] fetchEventRules failed: " + errorMessage)
                return
            }
            tab.recompute()
        }
        function onEventRuleCreated(success, ruleGuid, errorMessage) { if (success) tab.refresh() }
        function onEventRuleUpdated(success, ruleGuid, errorMessage) { if (success) tab.refresh() }
        function onEventRuleDeleted(success, ruleGuid, errorMessage) {
            if (!success)
                return
            tab.selectedRuleIds = tab.selectedRuleIds.filter(function (id) { return id !== ruleGuid })
            tab.refresh()
        }
        function onEventRuleEnabledChanged(success, ruleGuid, enabled, errorMessage) {
            if (success && tab.ruleModel)
                tab.ruleModel.setRuleEnabled(ruleGuid, enabled)
        }
        function onEventRuleExistenceChecked(exists, ruleGuid, purpose, errorMessage) {
            if (ruleGuid !== tab._pendingCheckRuleId || tab._pendingCheckRuleId === "")
                return
            var name = tab._pendingCheckRuleName
            tab._pendingCheckRuleId = ""
            tab._pendingCheckRuleName = ""
            if (exists) {
                if (purpose === "edit")
                    tab.editEventRule(ruleGuid)
                else if (purpose === "delete")
                    tab.askDelete([ruleGuid], name)
                return
            }
            if (errorMessage === "")
                goneNotice.showAtCenter()
        }
        function onUrlConfigsFetched(success, configs, errorMessage) {
            if (!success) {
                console.warn("[EventRuleTab] fetchUrlConfigs failed: " + errorMessage)
                return
            }
            var map = Logic.urlConfigMapOf(configs)
            if (map === null) {
                console.warn("[EventRuleTab] fetchUrlConfigs: unexpected configs payload")
                return
            }
            tab._urlConfigMap = map
        }
        function onCameraModelChanged() { tab._channelNames = Logic.channelNames(dataService.cameraModel) }
    }

    // ---- toolbar ----
    Item {
        id: toolbar
        objectName: "ruleToolbar"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        height: 36
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            ZoltText {
                objectName: "totalText"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Total:") + " " + tab.filteredRuleCount
                textFormat: Text.PlainText
            }
            GlyphButton {
                objectName: "refreshButton"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\u21bb"
                tooltip: qsTr("Refresh")
                onClicked: tab.refresh()
            }
        }
        Row {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            spacing: 12
            PanelTextButton {
                objectName: "deleteSelectedButton"
                height: 32
                text: qsTr("Delete")
                enabled: tab.selectedRuleIds.length > 0
                opacity: enabled ? 1 : 0.5
                onClicked: tab.deleteSelected()
            }
            PanelTextButton {
                objectName: "addEventButton"
                height: 32
                primary: true
                text: qsTr("Add Event")
                onClicked: tab.addEventRule()
            }
            PanelTextButton {
                id: cameraButton
                objectName: "cameraFilterButton"
                height: 32
                readonly property int ticked: tab.selectedCameraGuids.length
                text: ticked > 0 ? qsTr("Camera") + " (" + ticked + ")" : qsTr("Camera")
                onClicked: cameraPopup.opened ? cameraPopup.close() : cameraPopup.open()
                Popup {
                    id: cameraPopup
                    objectName: "cameraFilterPopup"
                    y: cameraButton.height + 4
                    width: 280
                    height: 360
                    padding: 8
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    background: Rectangle { color: "#2b3035"; radius: 4; border.color: "#4a525b" }
                    contentItem: Column {
                        spacing: 8
                        FigmaTextField {
                            id: cameraSearch
                            objectName: "cameraFilterSearch"
                            width: parent.width
                            height: 30
                            onTextChanged: cameraFilter.searchText = text
                        }
                        EventRuleCameraFilter {
                            id: cameraFilter
                            width: parent.width
                            height: 360 - 16 - 38
                            model: cameraEntries
                            onItemCheckedChanged: function (index, checked) { tab.syncCameraSelection() }
                            onItemCheckAllChanged: tab.syncCameraSelection()
                            Component.onCompleted: {
                                // The all entry names the cameras it covers.
                                for (var i = 0; i < children.length; ++i)
                                    if (children[i].objectName === "checkAll")
                                        children[i].text = Qt.binding(function () {
                                            return qsTr("All Cameras") + " (" + cameraEntries.count + ")"
                                        })
                            }
                        }
                    }
                }
            }
            FigmaTextField {
                id: searchField
                objectName: "ruleSearchField"
                width: 220
                height: 32
                hintText: qsTr("Enter event rule name")
                onTextChanged: {
                    tab.searchText = text
                    tab.recompute()
                }
            }
        }
    }
    ListModel { id: cameraEntries }

    // ---- header ----
    Rectangle {
        id: header
        objectName: "ruleHeader"
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom; topMargin: 12; leftMargin: 16; rightMargin: 16 }
        height: 40
        color: "#1f2327"
        function columnX(i) {
            var x = 0
            for (var k = 0; k < i; ++k)
                x += tab.columns[k]
            return x
        }
        PanelCheckBox {
            objectName: "headerCheck"
            x: header.columnX(0) + 12
            anchors.verticalCenter: parent.verticalCenter
            autoCheckUpdated: false
            checked: tab.allVisibleSelected
            onClicked: tab.toggleAllSelection()
        }
        Repeater {
            model: [
                { column: 1, title: qsTr("Rule Name"), sort: "name" },
                { column: 2, title: qsTr("Event"), sort: "" },
                { column: 3, title: qsTr("Trigger"), sort: "" },
                { column: 4, title: qsTr("Action"), sort: "" },
                { column: 5, title: qsTr("Last Detection Time") + "/" + qsTr("Schedule"), sort: "lastDetected" },
                { column: 6, title: qsTr("Operation"), sort: "" }
            ]
            delegate: ZoltText {
                objectName: "headerTitle" + modelData.column
                x: header.columnX(modelData.column)
                width: tab.columns[modelData.column] - 8
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.title + Logic.sortMark(modelData.sort, tab.sortColumn, tab.sortOrder)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                fontSize: 13
                color: "#a0a6ac"
                MouseArea {
                    anchors.fill: parent
                    enabled: modelData.sort !== ""
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: tab.toggleSort(modelData.sort)
                }
            }
        }
        GlyphButton {
            objectName: "expandAllButton"
            x: header.columnX(7) + 8
            anchors.verticalCenter: parent.verticalCenter
            glyph: tab.allExpanded ? "\u25b4" : "\u25be"
            tooltip: tab.allExpanded ? qsTr("Collapse All") : qsTr("Expand All")
            onClicked: tab.allExpanded = !tab.allExpanded
        }
    }

    // ---- rows ----
    ListView {
        id: ruleList
        objectName: "ruleList"
        anchors { left: header.left; right: header.right; top: header.bottom; bottom: parent.bottom; bottomMargin: 16 }
        clip: true
        model: tab.filteredIndices
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }
        delegate: EventRuleDialogRow {
            id: rowItem
            width: ruleList.width
            rule: tab._revision >= 0 && tab.ruleModel ? tab.ruleModel.getRuleAt(modelData) : null
            columns: tab.columns
            selected: rule ? tab.selectedRuleIds.indexOf(rule.ruleId) >= 0 : false
            selectable: Logic.canSelectRule(rule, tab.appId)
            channelNames: tab._channelNames
            urlConfigMap: tab._urlConfigMap
            serverName: tab.serverName
            Component.onCompleted: expanded = tab.allExpanded
            Connections {
                target: tab
                function onAllExpandedChanged() { rowItem.expanded = tab.allExpanded }
            }
            onSelectToggled: tab.toggleSelection(rule)
            onEnableClicked: tab.setRuleEnabled(rule)
            onEditClicked: tab.editRule(rule)
            onDeleteClicked: tab.deleteRule(rule)
            onExpandToggled: expanded = !expanded
        }
    }
    ZoltText {
        objectName: "emptyText"
        anchors.centerIn: ruleList
        visible: tab.filteredRuleCount === 0 && !tab.loading
        text: qsTr("No event rules yet")
        textFormat: Text.PlainText
        color: "#a0a6ac"
    }

    // ---- loading overlay: swallows the mouse while a list is on its way ----
    Rectangle {
        id: overlay
        objectName: "loadingOverlay"
        anchors.fill: parent
        visible: tab.loading
        color: "#80000000"
        z: 10
        property int frame: 0
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; preventStealing: true }
        Timer {
            interval: 100
            repeat: true
            running: overlay.visible
            onTriggered: overlay.frame = (overlay.frame + 1) % 7
        }
        Item {
            anchors.centerIn: parent
            width: 48; height: 48
            Repeater {
                model: 7
                delegate: Rectangle {
                    readonly property real angle: 2 * Math.PI * index / 7
                    x: 24 + 18 * Math.cos(angle) - 4
                    y: 24 + 18 * Math.sin(angle) - 4
                    width: 8; height: 8; radius: 4
                    color: "#1c8ae7"
                    opacity: index === overlay.frame ? 1 : 0.3
                }
            }
        }
    }

    // ---- dialogs ----
    InfoDialog {
        id: goneNotice
        objectName: "ruleGoneNotice"
        topLevelWindow: tab.Window.window
        title: qsTr("Event Rule")
        description: qsTr("This rule no longer exists.")
        onAcknowledged: tab.refresh()
    }
    InfoDialog {
        id: foreignNotice
        objectName: "ruleForeignNotice"
        topLevelWindow: tab.Window.window
        title: qsTr("Cannot Delete Event Rule")
    }
    ConfirmDialog {
        id: deleteConfirm
        objectName: "ruleDeleteConfirm"
        topLevelWindow: tab.Window.window
        description: qsTr("Are you sure you want to delete the selected items?")
        okBtnText: qsTr("Delete")
        cancelBtnText: qsTr("Cancel")
        onAccept: tab.confirmDelete()
        onReject: { tab._pendingDeleteIds = []; tab._pendingDeleteName = "" }
    }
}
