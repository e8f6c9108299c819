import QtQuick

// The target-server section of the face-profile operations: a collapsible
// list of the profile stores the operation will touch, with each one's
// phase, the summary of the whole operation, select / unselect all, and
// retries of failed stores. It reads the operation controller (discovering,
// running, applied, retryTarget, retryAllFailed) and its target model (rows
// storeId, label, eligible, selected, locked, phase, errorText, retryable;
// counts; setSelected, selectAll, unselectAll); the selection is the
// model's.
Item {
    id: selector
    objectName: "faceProfileServerSelector"

    property var controller: null
    property var targetModel: controller ? controller.targets : null
    property string title: qsTr("Edit this profile on the following servers")
    property real maxListHeight: 150
    property bool expanded: true

    // Phases of the target model.
    readonly property int phaseDiscovering: 0
    readonly property int phaseReady: 1
    readonly property int phasePending: 2
    readonly property int phasePreparing: 3
    readonly property int phaseApplying: 4
    readonly property int phaseSucceeded: 5
    readonly property int phaseFailed: 6

    // The model's counts, re-read whenever it says they changed.
    property int _revision: 0
    readonly property int rowCount: _read("count")
    readonly property int eligibleCount: _read("eligibleCount")
    readonly property int selectedCount: _read("selectedCount")
    readonly property int succeededCount: _read("succeededCount")
    readonly property int failedCount: _read("failedCount")
    readonly property int runningCount: _read("runningCount")
    readonly property bool selectionLocked: _revision >= 0 && !!targetModel && !!targetModel.selectionLocked
    readonly property bool discovering: !!controller && !!controller.discovering
    readonly property bool running: !!controller && !!controller.running
    readonly property bool applied: !!controller && !!controller.applied

    readonly property string summaryText: {
        if (discovering)
            return qsTr("Checking servers...")
        if (running || runningCount > 0)
            return qsTr("Applying... (%1/%2)").arg(succeededCount + failedCount)
                                              .arg(succeededCount + failedCount + runningCount)
        if (applied) {
            var s = qsTr("Succeeded: %1").arg(succeededCount)
            return failedCount > 0 ? s + " / " + qsTr("Failed: %1").arg(failedCount) : s
        }
        return qsTr("%1 of %2 selected").arg(selectedCount).arg(eligibleCount)
    }

    function _read(name) {
        return _revision >= 0 && targetModel && targetModel[name] !== undefined ? Number(targetModel[name]) : 0
    }

    function phaseText(phase) {
        switch (phase) {
        case phasePending: return qsTr("Waiting")
        case phasePreparing: return qsTr("Preparing")
        case phaseApplying: return qsTr("Applying")
        case phaseSucceeded: return qsTr("Success")
        case phaseFailed: return qsTr("Failed")
        }
        return ""
    }

    function toggle(storeId, selected) {
        if (targetModel && !selectionLocked)
            targetModel.setSelected(storeId, !selected)
    }
    function selectAll() { if (targetModel) targetModel.selectAll() }
    function unselectAll() { if (targetModel) targetModel.unselectAll() }
    function retry(storeId) { if (controller && !running) controller.retryTarget(storeId) }
    function retryFailed() { if (controller && !running) controller.retryAllFailed() }

    Connections {
        target: selector.targetModel
        ignoreUnknownSignals: true
        function onCountsChanged() { ++selector._revision }
        function onSelectionLockedChanged() { ++selector._revision }
        function onModelReset() { ++selector._revision }
    }
    Connections {
        target: selector.controller
        ignoreUnknownSignals: true
        function onStateChanged() { ++selector._revision }
    }

    implicitHeight: column.implicitHeight
    implicitWidth: 360

    Column {
        id: column
        width: selector.width
        spacing: 6
        Item {
            width: parent.width
            height: 28
            ZoltText {
                objectName: "selectorTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: (selector.expanded ? "▾ " : "▸ ") + selector.title
                color: "white"
                fontSize: 13
            }
            ZoltText {
                objectName: "selectorSummary"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                text: selector.summaryText
                color: "#9aa0a6"
                fontSize: 12
            }
            MouseArea {
                objectName: "selectorHeader"
                anchors.fill: parent
                onClicked: selector.expanded = !selector.expanded
            }
        }
        Row {
            visible: selector.expanded
            spacing: 8
            PanelTextButton {
                objectName: "selectorSelectAll"
                text: qsTr("Select All")
                enabled: !selector.selectionLocked
                onClicked: selector.selectAll()
            }
            PanelTextButton {
                objectName: "selectorUnselectAll"
                text: qsTr("Unselect All")
                enabled: !selector.selectionLocked
                onClicked: selector.unselectAll()
            }
            PanelTextButton {
                objectName: "selectorRetryFailed"
                visible: selector.failedCount > 0 && !selector.running
                text: qsTr("Retry failed servers")
                onClicked: selector.retryFailed()
            }
        }
        ListView {
            id: list
            objectName: "selectorList"
            visible: selector.expanded
            width: parent.width
            height: Math.min(contentHeight, selector.maxListHeight)
            clip: true
            model: selector.targetModel
            delegate: Item {
                width: list.width
                height: 32
                FigmaCheckBox {
                    objectName: "target_" + model.storeId
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 150
                    text: model.label + (model.eligible || model.errorText === "" ? "" : " — " + model.errorText)
                    autoCheckUpdated: false
                    checked: model.selected
                    opacity: model.eligible ? 1 : 0.4
                    checkable: model.eligible && !model.locked && !selector.selectionLocked
                    onClicked: if (checkable) selector.toggle(model.storeId, model.selected)
                }
                TooltipArea {
                    anchors.fill: parent
                    enabled: model.locked
                    tooltip: model.locked ? qsTr("The server this action was started from is always included.") : ""
                }
                Row {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 6
                    ZoltText {
                        objectName: "phase_" + model.storeId
                        anchors.verticalCenter: parent.verticalCenter
                        text: selector.phaseText(model.phase)
                        color: model.phase === selector.phaseFailed ? "#FF7070"
                             : model.phase === selector.phaseSucceeded ? "#27D28E" : "#9aa0a6"
                        fontSize: 12
                    }
                    PanelTextButton {
                        objectName: "retry_" + model.storeId
                        visible: model.phase === selector.phaseFailed && model.retryable && !selector.running
                        text: qsTr("Retry")
                        minimumWidth: 50
                        onClicked: selector.retry(model.storeId)
                    }
                }
            }
        }
    }
}
