import QtQuick
import "../../component"
import "EventRuleTypes.js" as Types

// The wizard's events tab: the rule's event and action lists, the trigger
// criteria and the rule's timings. It owns no rule state: the wizard sets the
// lists and values and handles every signal; the two timing dialogs write
// their results back into the values shown here.
Item {
    id: tab
    objectName: "eventRuleWizardTabEvents"

    // List entries: name, typeKey, type (display name), sourceNames or
    // source (events), targetNames or target (actions).
    property var eventList: []
    property var actionList: []
    // Saved profiles on the server; -1 while not known (counts as some).
    property int eventProfileCount: -1
    property int actionProfileCount: -1
    property bool triggerByAllEvents: false
    // Seconds.
    property int simultaneousTime: 10
    property int maskedTime: 10
    property int actionTime: 10

    // The session whose first recording server names server-source events.
    property var session: typeof dataService !== "undefined" ? dataService : null
    // The timing dialogs and the name-list cell of the rule list's documents.
    property url allEventsDialogSource: Qt.resolvedUrl("EventRuleTriggerAllEventsDialog.qml")
    property url triggerSettingsDialogSource: Qt.resolvedUrl("EventRuleTriggerSettingsDialog.qml")
    property url nameListCellSource: Qt.resolvedUrl("EventRuleCameraListCell.qml")

    signal addEventClicked()
    signal addActionClicked()
    signal eventListClicked()
    signal actionListClicked()
    signal editEventClicked(int index)
    signal editActionClicked(int index)
    signal removeEventClicked(int index)
    signal removeActionClicked(int index)
    signal triggerModeChanged(bool enabled)

    readonly property color textColor: "#e6e6e6"
    readonly property color dimColor: "#a0a8b0"
    readonly property color linkColor: "#4aa3f0"
    readonly property int fontSize: 14

    function closeChildDialogs() {
        _hide(allEventsLoader.item)
        _hide(triggerSettingsLoader.item)
    }

    function _hide(dialog) {
        if (!dialog)
            return
        if (typeof dialog.close === "function")
            dialog.close()
        else
            dialog.visible = false
    }

    // The dialogs start every opening from the input values set before.
    function _show(dialog) {
        if (typeof dialog.open === "function")
            dialog.open()
        else
            dialog.visible = true
    }

    function openAllEventsDialog() {
        if (!triggerByAllEvents)
            return
        allEventsLoader.active = true
        var d = allEventsLoader.item
        if (!d) {
            console.warn("[EventRuleWizardTabEvents] all-events dialog not available")
            return
        }
        d.simultaneousTime = tab.simultaneousTime
        _show(d)
    }

    function openTriggerSettingsDialog() {
        triggerSettingsLoader.active = true
        var d = triggerSettingsLoader.item
        if (!d) {
            console.warn("[EventRuleWizardTabEvents] trigger settings dialog not available")
            return
        }
        d.maskedTime = tab.maskedTime
        d.actionTime = tab.actionTime
        _show(d)
    }

    // The first recording server's name, else the login host, else "Server".
    function serverDisplayName() {
        var s = tab.session
        if (s) {
            var list = s.autonomyList
            if (list && list.length > 0 && list[0] && list[0].serverName)
                return String(list[0].serverName)
            if (s.hostname)
                return String(s.hostname)
        }
        return qsTr("Server")
    }

    function _names(many, one) {
        if (many && typeof many !== "string" && many.length > 0) {
            var out = []
            for (var i = 0; i < many.length; ++i)
                out.push(many[i])
            return out
        }
        return one !== undefined && one !== null && String(one) !== "" ? [String(one)] : []
    }

    function eventSourceNames(entry) {
        if (!entry)
            return []
        var names = _names(entry.sourceNames, entry.source)
        if (names.length === 0 && Types.isServerSourceType(Types.findEventTypeByKey(entry.typeKey)))
            names = [serverDisplayName()]
        return names
    }

    function actionTargetNames(entry) {
        return entry ? _names(entry.targetNames, entry.target) : []
    }

    function _typeName(entry, isAction) {
        if (entry.type)
            return String(entry.type)
        return isAction ? Types.getActionTypeDisplayName(entry.typeKey) : Types.getEventTypeDisplayName(entry.typeKey)
    }

    Loader {
        id: allEventsLoader
        active: false
        source: tab.allEventsDialogSource
        onLoaded: item.visible = false
    }
    Connections {
        target: allEventsLoader.item
        ignoreUnknownSignals: true
        function onApplied(newValue) { tab.simultaneousTime = newValue }
    }
    Loader {
        id: triggerSettingsLoader
        active: false
        source: tab.triggerSettingsDialogSource
        onLoaded: item.visible = false
    }
    Connections {
        target: triggerSettingsLoader.item
        ignoreUnknownSignals: true
        function onApplied(newMaskedTime, newActionTime) {
            tab.maskedTime = newMaskedTime
            tab.actionTime = newActionTime
        }
    }

    // A list section: header with its buttons, the table or its placeholder.
    component Section: Column {
        id: section
        property string title
        property string titleTooltip
        property string addText
        property string listText
        property string emptyText
        property string thirdColumn
        property var entries: []
        property int profileCount: -1
        property bool isAction: false
        signal addClicked()
        signal listClicked()
        signal editClicked(int index)
        signal removeClicked(int index)
        width: parent ? parent.width : 0
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, addButton.implicitHeight)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    id: titleText
                    text: section.title
                    color: tab.textColor
                    font.pixelSize: tab.fontSize + 2 + setting.fontOffset
                    font.bold: true
                }
                Text {
                    objectName: section.isAction ? "actionHeaderInfo" : "eventHeaderInfo"
                    text: "\u24D8"
                    color: tab.dimColor
                    font.pixelSize: tab.fontSize + setting.fontOffset
                    property string tooltip: section.titleTooltip
                    TooltipArea { anchors.fill: parent; tooltip: section.titleTooltip }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                FigmaButton {
                    id: addButton
                    objectName: section.isAction ? "addActionButton" : "addEventButton"
                    text: section.addText
                    onClicked: section.addClicked()
                }
                FigmaButton {
                    objectName: section.isAction ? "actionListButton" : "eventListButton"
                    text: section.listText
                    // No saved profiles: the button stays but does nothing.
                    readonly property bool noProfiles: section.profileCount === 0
                    tooltip: noProfiles ? section.emptyText : ""
                    onClicked: if (!noProfiles) section.listClicked()
                }
            }
        }

        Column {
            objectName: section.isAction ? "actionTable" : "eventTable"
            width: parent.width
            visible: section.entries && section.entries.length > 0
            Row {
                width: parent.width
                height: 28
                Repeater {
                    model: [qsTr("Name"), qsTr("Type"), section.thirdColumn, qsTr("Operation")]
                    Text {
                        width: parent.width * [0.3, 0.12, 0.38, 0.2][index]
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        color: tab.dimColor
                        font.pixelSize: tab.fontSize + setting.fontOffset
                    }
                }
            }
            Repeater {
                model: section.entries
                Item {
                    id: row
                    objectName: section.isAction ? "actionRow" : "eventRow"
                    width: parent.width
                    height: 36
                    readonly property var entry: modelData
                    readonly property string typeName: tab._typeName(modelData, section.isAction)
                    readonly property var names: section.isAction ? tab.actionTargetNames(modelData)
                                                                  : tab.eventSourceNames(modelData)
                    readonly property string namesText: names.join(", ")
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#3a4148" }
                    Text {
                        objectName: "nameText"
                        x: 0
                        width: parent.width * 0.3 - 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData && modelData.name !== undefined ? String(modelData.name) : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: tab.textColor
                        font.pixelSize: tab.fontSize + setting.fontOffset
                    }
                    Image {
                        objectName: "typeIcon"
                        x: parent.width * 0.3
                        width: 22; height: 22
                        anchors.verticalCenter: parent.verticalCenter
                        source: Types.getTypeIcon(modelData ? modelData.typeKey : "")
                        sourceSize: Qt.size(22, 22)
                        property string tooltip: row.typeName
                        TooltipArea { anchors.fill: parent; tooltip: row.typeName }
                    }
                    Item {
                        objectName: "namesCell"
                        x: parent.width * 0.42
                        width: parent.width * 0.38 - 8
                        height: parent.height
                        readonly property string text: row.namesText
                        Loader {
                            id: cellLoader
                            anchors.fill: parent
                            source: tab.nameListCellSource
                            onLoaded: item.names = Qt.binding(function () { return row.names })
                        }
                        // Until the name-list cell can be made, the names on one line.
                        Text {
                            visible: cellLoader.status !== Loader.Ready
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.namesText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: tab.textColor
                            font.pixelSize: tab.fontSize + setting.fontOffset
                        }
                    }
                    Row {
                        x: parent.width * 0.8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        TransparentButton {
                            objectName: "editButton"
                            width: 28; height: 28
                            iconSource: "qrc:/images/ic_rule_edit.svg"
                            tooltip: qsTr("Edit")
                            onClicked: section.editClicked(index)
                        }
                        TransparentButton {
                            objectName: "deleteButton"
                            width: 28; height: 28
                            iconSource: "qrc:/images/ic_rule_delete.svg"
                            tooltip: qsTr("Delete")
                            onClicked: section.removeClicked(index)
                        }
                    }
                }
            }
        }

        Column {
            objectName: section.isAction ? "actionPlaceholder" : "eventPlaceholder"
            width: parent.width
            visible: !section.entries || section.entries.length === 0
            spacing: 8
            topPadding: 12
            bottomPadding: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: section.emptyText
                color: tab.dimColor
                font.pixelSize: tab.fontSize + setting.fontOffset
            }
            FigmaButton {
                objectName: section.isAction ? "placeholderAddActionButton" : "placeholderAddEventButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: section.addText
                onClicked: section.addClicked()
            }
        }
    }

    // A timing value that opens the trigger settings dialog when clicked.
    component TimingLine: Column {
        id: line
        property string label
        property int seconds
        property string help
        property string valueName
        spacing: 2
        Row {
            spacing: 8
            Text {
                text: line.label
                color: tab.textColor
                font.pixelSize: tab.fontSize + setting.fontOffset
            }
            Text {
                objectName: line.valueName
                text: String(line.seconds)
                color: tab.linkColor
                font.pixelSize: tab.fontSize + setting.fontOffset
                font.underline: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: tab.openTriggerSettingsDialog()
                }
            }
            Text {
                text: qsTr("second(s)")
                color: tab.textColor
                font.pixelSize: tab.fontSize + setting.fontOffset
            }
        }
        Text {
            text: line.help
            color: tab.dimColor
            font.pixelSize: tab.fontSize - 2 + setting.fontOffset
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: 12
            width: flick.width - 32
            spacing: 16

            Text {
                width: parent.width
                text: qsTr("You can add events and then assign corresponding actions. Different events can trigger the same action.")
                wrapMode: Text.WordWrap
                color: tab.textColor
                font.pixelSize: tab.fontSize + setting.fontOffset
            }

            Section {
                objectName: "eventSection"
                title: qsTr("Event")
                titleTooltip: qsTr("Add one or multiple events to the list and select the trigger criteria to specify whether the actions will be performed when \"Any event\" occurs or only when \"All events\" occur.")
                addText: qsTr("Add Event")
                listText: qsTr("Events List")
                emptyText: qsTr("No available events")
                thirdColumn: qsTr("Source")
                entries: tab.eventList
                profileCount: tab.eventProfileCount
                onAddClicked: tab.addEventClicked()
                onListClicked: tab.eventListClicked()
                onEditClicked: (index) => tab.editEventClicked(index)
                onRemoveClicked: (index) => tab.removeEventClicked(index)
            }

            Column {
                objectName: "triggerCriteria"
                width: parent.width
                spacing: 6
                Row {
                    spacing: 16
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Trigger criteria:")
                        color: tab.textColor
                        font.pixelSize: tab.fontSize + setting.fontOffset
                    }
                    // The wizard decides: a click only reports the wish.
                    FigmaRadioButton {
                        objectName: "anyEventRadio"
                        anchors.verticalCenter: parent.verticalCenter
                        autoUpdate: false
                        text: qsTr("Any event")
                        checked: !tab.triggerByAllEvents
                        onClicked: tab.triggerModeChanged(false)
                    }
                    FigmaRadioButton {
                        objectName: "allEventsRadio"
                        anchors.verticalCenter: parent.verticalCenter
                        autoUpdate: false
                        text: qsTr("All events:")
                        checked: tab.triggerByAllEvents
                        onClicked: tab.triggerModeChanged(true)
                    }
                    Text {
                        objectName: "simultaneousText"
                        anchors.verticalCenter: parent.verticalCenter
                        // Only the number, a link, is marked up; the sentence is ours.
                        textFormat: Text.StyledText
                        linkColor: tab.triggerByAllEvents ? tab.linkColor : tab.dimColor
                        text: qsTr("occurring within %1 second(s).")
                              .arg("<a href=\"simultaneousTime\">" + tab.simultaneousTime + "</a>")
                        color: tab.textColor
                        font.pixelSize: tab.fontSize + setting.fontOffset
                        onLinkActivated: tab.openAllEventsDialog()
                    }
                    TransparentButton {
                        objectName: "simultaneousEditButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24; height: 24
                        enabled: tab.triggerByAllEvents
                        iconSource: "qrc:/images/ic_rule_edit.svg"
                        tooltip: qsTr("Edit")
                        onClicked: tab.openAllEventsDialog()
                    }
                }
                Text {
                    text: qsTr("Event rules are triggered only if all events have occurred within this time period.")
                    width: parent.width
                    wrapMode: Text.WordWrap
                    color: tab.dimColor
                    font.pixelSize: tab.fontSize - 2 + setting.fontOffset
                }
            }

            Section {
                objectName: "actionSection"
                isAction: true
                title: qsTr("Action")
                titleTooltip: qsTr("All actions added to the list will be triggered.")
                addText: qsTr("Add Action")
                listText: qsTr("Actions List")
                emptyText: qsTr("No available actions")
                thirdColumn: qsTr("Target")
                entries: tab.actionList
                profileCount: tab.actionProfileCount
                onAddClicked: tab.addActionClicked()
                onListClicked: tab.actionListClicked()
                onEditClicked: (index) => tab.editActionClicked(index)
                onRemoveClicked: (index) => tab.removeActionClicked(index)
            }

            Column {
                objectName: "ruleTimings"
                width: parent.width
                spacing: 10
                Row {
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Event Rules:")
                        color: tab.textColor
                        font.pixelSize: tab.fontSize + 2 + setting.fontOffset
                        font.bold: true
                    }
                    TransparentButton {
                        objectName: "triggerSettingsEditButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24; height: 24
                        iconSource: "qrc:/images/ic_rule_edit.svg"
                        tooltip: qsTr("Edit")
                        onClicked: tab.openTriggerSettingsDialog()
                    }
                }
                TimingLine {
                    label: qsTr("Event Trigger Interval")
                    seconds: tab.maskedTime
                    valueName: "maskedTimeValue"
                    help: qsTr("Consecutive events only trigger actions once within this time period.")
                }
                TimingLine {
                    label: qsTr("Point Event Action Period")
                    seconds: tab.actionTime
                    valueName: "actionTimeValue"
                    help: qsTr("Actions will last for this period of time after point events.")
                }
            }
        }
    }
}
