import QtQuick
import QtQuick.Controls
import "EventRuleTypes.js" as Types

// Step 3 of the event-rule wizard: the rule as it will be saved, read only.
Item {
    id: tab

    property var eventList: []
    property var actionList: []
    property string ruleName: ""
    property bool ruleEnabled: true
    property string scheduleDisplayName: ""
    property bool triggerByAllEvents: false
    property int simultaneousTime: 10
    property int maskedTime: 10
    property int actionTime: 10
    // Shown as the source of a server event that names none.
    property string serverDisplayName: ""

    function sourceText(entry) {
        var names = entry.sourceNames && entry.sourceNames.length ? entry.sourceNames : []
        if (names.length === 0 && Types.isServerSourceType(Types.findEventTypeByKey(entry.typeKey)))
            return tab.serverDisplayName
        return names.join(", ")
    }
    function targetText(entry) {
        return entry.targetNames && entry.targetNames.length ? entry.targetNames.join(", ") : ""
    }

    component Cell: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "#e6e6e6"
        font.pixelSize: 13 + setting.fontOffset
    }
    component Heading: Text {
        property string tip: ""
        color: "#ffffff"
        font.bold: true
        font.pixelSize: 14 + setting.fontOffset
        ToolTip.visible: tip !== "" && headingArea.containsMouse
        ToolTip.text: tip
        MouseArea { id: headingArea; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
    }
    // A table of entries: Name, Type (icon, its name as tooltip) and a
    // third column.
    component EntryTable: Column {
        id: table
        property var entries: []
        property string thirdTitle: ""
        property var thirdText: function(entry) { return "" }
        spacing: 2
        width: parent.width
        Row {
            spacing: 8
            Cell { width: table.width * 0.3; text: qsTr("Name"); font.bold: true }
            Cell { width: 60; text: qsTr("Type"); font.bold: true }
            Cell { width: table.width * 0.6 - 76; text: table.thirdTitle; font.bold: true }
        }
        Repeater {
            model: table.entries
            delegate: Row {
                spacing: 8
                height: 26
                Cell { objectName: "summaryName"; width: table.width * 0.3; text: modelData.name || "" }
                Image {
                    width: 20
                    height: 20
                    source: Types.getTypeIcon(modelData.typeKey || "")
                    ToolTip.visible: typeArea.containsMouse
                    ToolTip.text: modelData.type || ""
                    MouseArea { id: typeArea; anchors.fill: parent; hoverEnabled: true }
                }
                Item { width: 40; height: 1 }
                Cell { objectName: "summaryThird"; width: table.width * 0.6 - 76; text: table.thirdText(modelData) }
            }
        }
    }

    Flickable {
        anchors { fill: parent; margins: 24 }
        contentHeight: content.implicitHeight
        clip: true
        Column {
            id: content
            width: parent.width
            spacing: 10
            Heading {
                text: qsTr("Event")
                tip: qsTr("Add one or multiple events to the list and select the trigger criteria to specify whether the actions will be performed when \"Any event\" occurs or only when \"All events\" occur.")
            }
            EntryTable {
                objectName: "summaryEvents"
                entries: tab.eventList
                thirdTitle: qsTr("Source")
                thirdText: tab.sourceText
            }
            Heading { text: qsTr("Action"); tip: qsTr("All actions added to the list will be triggered.") }
            EntryTable {
                objectName: "summaryActions"
                entries: tab.actionList
                thirdTitle: qsTr("Target")
                thirdText: tab.targetText
            }
            Grid {
                columns: 2
                columnSpacing: 16
                rowSpacing: 8
                Cell { text: qsTr("Name:") }
                Cell { objectName: "summaryRuleName"; text: tab.ruleName }
                Cell { text: qsTr("Enable rule:") }
                Cell { objectName: "summaryEnabled"; text: tab.ruleEnabled ? qsTr("Enable") : qsTr("Disable") }
                Cell { text: qsTr("Schedule:") }
                Cell { objectName: "summarySchedule"; text: tab.scheduleDisplayName }
                Cell { text: qsTr("Trigger criteria:") }
                Cell {
                    objectName: "summaryTrigger"
                    text: (tab.triggerByAllEvents ? qsTr("All Events") : qsTr("Any event")) + " "
                          + qsTr("occurring within %1 second(s).").arg(tab.simultaneousTime)
                }
                Cell { text: qsTr("Event Rules:") }
                Cell {
                    objectName: "summaryTimes"
                    text: qsTr("Event Trigger Interval") + " " + tab.maskedTime + " " + qsTr("second(s)") + ",\n"
                          + qsTr("Point Event Action Period") + " " + tab.actionTime + " " + qsTr("second(s)")
                }
            }
        }
    }
}
