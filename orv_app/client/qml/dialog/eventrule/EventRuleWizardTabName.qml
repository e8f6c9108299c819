import QtQuick
import QtQuick.Controls

// Step 0 of the event-rule wizard: name, description and the enable switch.
// It shows the wizard's values and reports each edit at once.
Item {
    id: tab

    property string ruleName: ""
    property string ruleDescription: ""
    property bool ruleEnabled: true

    signal nameEdited(string name)
    signal descriptionEdited(string description)
    signal enabledEdited(bool enabled)

    Column {
        anchors { fill: parent; margins: 24 }
        spacing: 12
        Text {
            text: qsTr("Name:")
            color: "#e6e6e6"
            font.pixelSize: 14 + setting.fontOffset
        }
        TextField {
            id: nameField
            objectName: "ruleNameField"
            width: Math.min(parent.width, 480)
            placeholderText: qsTr("Enter event rule name")
            maximumLength: 128
            text: tab.ruleName
            onTextEdited: tab.nameEdited(text)
        }
        Text {
            text: qsTr("Description:")
            color: "#e6e6e6"
            font.pixelSize: 14 + setting.fontOffset
        }
        ScrollView {
            width: Math.min(parent.width, 480)
            height: 120
            TextArea {
                id: descriptionArea
                objectName: "ruleDescriptionField"
                text: tab.ruleDescription
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                // TextArea has no length limit of its own: longer input is
                // cut back to 1024 characters as it is typed.
                onTextChanged: {
                    if (length > 1024) {
                        var pos = cursorPosition
                        text = text.substring(0, 1024)
                        cursorPosition = Math.min(pos, 1024)
                    }
                    if (text !== tab.ruleDescription)
                        tab.descriptionEdited(text)
                }
            }
        }
        CheckBox {
            objectName: "ruleEnabledBox"
            text: qsTr("Enable rule")
            checked: tab.ruleEnabled
            onToggled: tab.enabledEdited(checked)
        }
    }
}
