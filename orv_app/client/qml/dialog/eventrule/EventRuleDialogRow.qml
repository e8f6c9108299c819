import QtQuick
import "../../component"
import "EventRuleTypes.js" as Types
import "EventRuleDialogLogic.js" as Logic

// One rule of the rule list: tick box, name, event chips, trigger, action
// chips, last detection and schedule, the enable switch with Edit and Delete,
// and the chevron that opens the rule's events and actions side by side.
// The row only reports what the operator does; the page acts on it.
Rectangle {
    id: row
    objectName: "eventRuleRow_" + (rule ? rule.ruleId : "")
    property var rule: null
    property bool selected: false
    property bool selectable: true
    property bool expanded: false
    // Channel id to name, custom action URL GUID to name, the server's name.
    property var channelNames: ({})
    property var urlConfigMap: ({})
    property string serverName: ""
    // Column widths, shared with the header.
    property var columns: [40, 180, 150, 90, 150, 200, 170, 40]

    signal selectToggled()
    signal enableClicked()
    signal editClicked()
    signal deleteClicked()
    signal expandToggled()

    readonly property bool ruleEnabled: rule ? rule.enabled : false
    readonly property var eventCounts: rule ? rule.eventTypeCounts() : []
    readonly property var actionCounts: rule ? rule.actionTypeCounts() : []

    height: summary.height + (expanded ? details.height + 12 : 0)
    color: mouse.containsMouse ? "#30363c" : "#2b3035"
    clip: true

    function columnX(i) {
        var x = 0
        for (var k = 0; k < i; ++k)
            x += columns[k]
        return x
    }
    function eventTypeText(detail) {
        return Types.appendPpeSuffix(Types.getEventTypeDisplayName(detail.typeKey), detail.subEvent)
    }
    function eventSources(detail) {
        return Logic.eventSourceNames(detail, channelNames,
                                      Types.isServerSourceType(Types.findEventTypeByKey(detail.typeKey)), serverName)
    }
    function actionTargets(detail) {
        return Logic.actionTargetNames(detail, channelNames, urlConfigMap)
    }
    function lastDetectionText() {
        return Types.formatLastTriggerTime(rule ? rule.lastTriggerTime : null,
                                           function (d, f) { return Qt.formatDateTime(d, f) },
                                           qsTr("Not detected yet"))
    }
    function scheduleText() {
        return Types.formatScheduleName(rule, qsTr("Every day"), qsTr("Workdays"), qsTr("Weekends"))
    }

    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#3a4149" }

    Item {
        id: summary
        width: parent.width
        height: 56
        PanelCheckBox {
            objectName: "rowCheck"
            x: row.columnX(0) + 12
            anchors.verticalCenter: parent.verticalCenter
            enabled: row.selectable
            opacity: enabled ? 1 : 0.4
            autoCheckUpdated: false
            checked: row.selected
            onClicked: if (row.selectable) row.selectToggled()
        }
        ZoltText {
            id: nameText
            objectName: "rowName"
            x: row.columnX(1)
            width: row.columns[1] - 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.rule ? row.rule.name : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            TooltipArea { anchors.fill: parent; tooltip: nameText.truncated ? nameText.text : ""; delay: 500 }
        }
        Row {
            objectName: "rowEventChips"
            x: row.columnX(2)
            width: row.columns[2] - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            clip: true
            Repeater {
                model: row.eventCounts
                delegate: EventRuleTypeChip {
                    objectName: "eventChip_" + modelData.typeKey
                    icon: Types.getTypeIcon(modelData.typeKey)
                    count: modelData.count
                    tooltip: Types.getEventTypeDisplayName(modelData.typeKey)
                }
            }
        }
        ZoltText {
            objectName: "rowTrigger"
            x: row.columnX(3)
            width: row.columns[3] - 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.rule && row.rule.triggerCondition === "all" ? qsTr("All events") : qsTr("Any event")
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        Row {
            objectName: "rowActionChips"
            x: row.columnX(4)
            width: row.columns[4] - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            clip: true
            Repeater {
                model: row.actionCounts
                delegate: EventRuleTypeChip {
                    objectName: "actionChip_" + modelData.typeKey
                    icon: Types.getTypeIcon(modelData.typeKey)
                    count: modelData.count
                    tooltip: Types.getActionTypeDisplayName(modelData.typeKey)
                }
            }
        }
        Column {
            x: row.columnX(5)
            width: row.columns[5] - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            ZoltText {
                objectName: "rowLastDetection"
                width: parent.width
                text: row.rule ? row.lastDetectionText() : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                fontSize: 13
            }
            ZoltText {
                objectName: "rowSchedule"
                width: parent.width
                text: row.rule ? row.scheduleText() : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                fontSize: 12
                color: "#a0a6ac"
            }
        }
        Row {
            x: row.columnX(6)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            FigmaSwitchButton {
                id: enableSwitch
                objectName: "rowEnableSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: row.ruleEnabled
                // The switch shows the rule's state only; a click asks the
                // page, which changes the rule once the server agreed.
                onClicked: {
                    checked = Qt.binding(function () { return row.ruleEnabled })
                    row.enableClicked()
                }
            }
            PanelTextButton {
                objectName: "rowEditButton"
                minimumWidth: 0
                height: 28
                fontSize: 13
                text: qsTr("Edit")
                onClicked: row.editClicked()
            }
            PanelTextButton {
                objectName: "rowDeleteButton"
                minimumWidth: 0
                height: 28
                fontSize: 13
                text: qsTr("Delete")
                onClicked: row.deleteClicked()
            }
        }
        GlyphButton {
            objectName: "rowExpandButton"
            x: row.columnX(7) + 8
            anchors.verticalCenter: parent.verticalCenter
            glyph: row.expanded ? "\u25b4" : "\u25be"
            tooltip: row.expanded ? qsTr("Collapse") : qsTr("Expand")
            onClicked: row.expandToggled()
        }
    }

    Loader {
        id: details
        objectName: "rowDetails"
        active: row.expanded
        visible: active
        x: 40
        y: summary.height
        width: row.width - 80
        height: item ? item.implicitHeight : 0
        sourceComponent: Row {
            spacing: 16
            EventRuleDetailTable {
                id: eventsTable
                objectName: "eventsTable"
                width: (details.width - 48) / 2
                headers: [qsTr("Event Name"), qsTr("Type"), qsTr("Source")]
                rows: {
                    var out = []
                    var list = row.rule ? row.rule.eventDetails() : []
                    for (var i = 0; i < list.length; ++i)
                        out.push({ name: list[i].name, typeKey: list[i].typeKey, type: row.eventTypeText(list[i]),
                                   names: row.eventSources(list[i]) })
                    return out
                }
            }
            ZoltText {
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2192"
                fontSize: 18
                color: "#a0a6ac"
            }
            EventRuleDetailTable {
                id: actionsTable
                objectName: "actionsTable"
                width: (details.width - 48) / 2
                headers: [qsTr("Action Name"), qsTr("Type"), qsTr("Target")]
                rows: {
                    var out = []
                    var list = row.rule ? row.rule.actionDetails() : []
                    for (var i = 0; i < list.length; ++i)
                        out.push({ name: list[i].name, typeKey: list[i].typeKey,
                                   type: Types.getActionTypeDisplayName(list[i].typeKey),
                                   names: row.actionTargets(list[i]) })
                    return out
                }
            }
        }
    }
}
