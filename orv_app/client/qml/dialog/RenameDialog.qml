import QtQuick
import "../component"

// Name input with an optional second field. OK needs a name that is not blank;
// validateInput may refuse it with a warning shown under the field while the
// dialog stays open. Editing or reopening clears the warning.
BaseDialog {
    id: dlg
    property string targetLabel: ""
    property alias targetName: nameField.text
    property string secondLabel: qsTr("Tag")
    property alias secondField: tagField.text
    property bool hasDescription: true
    property alias validator: nameField.validator
    property int echoMode: TextInput.Normal
    property int maximumLength: 64
    property var skipPattern: null
    property var validateInput: null
    property string warningText: ""
    readonly property bool okEnabled: nameField.text.trim().length > 0
    signal accept()
    signal reject()

    title: qsTr("Input")
    width: Math.max(300, labelMetrics.advanceWidth(targetLabel) + 48, labelMetrics.advanceWidth(secondLabel) + 48)
    height: hasDescription ? 270 : 205

    FontMetrics { id: labelMetrics; font.pixelSize: 14 + setting.fontOffset }

    function tryAccept() {
        if (!dlg.okEnabled)
            return
        if (typeof dlg.validateInput === "function") {
            var w = dlg.validateInput(nameField.text)
            if (w !== undefined && w !== null && String(w) !== "") {
                dlg.warningText = String(w)
                return
            }
        }
        dlg.close()
        dlg.accept()
    }
    function doReject() { dlg.close(); dlg.reject() }

    onReturnKeyPressed: tryAccept()
    onEscapeKeyPressed: doReject()
    onVisibleChanged: {
        if (visible) {
            warningText = ""
            nameField.forceInputFocus()
        }
    }

    Column {
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 6
        ZoltText { text: dlg.targetLabel; visible: text !== ""; fontSize: 13 }
        PanelTextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            echoMode: dlg.echoMode
            hasEyeBtn: dlg.echoMode === TextInput.Password
            maximumLength: dlg.maximumLength
            skipPattern: dlg.skipPattern
            onTextEdited: dlg.warningText = ""
            onAccepted: dlg.tryAccept()
        }
        ZoltText {
            objectName: "warningText"
            text: dlg.warningText
            visible: text !== ""
            color: "#e5484d"
            fontSize: 12
            width: parent.width
            wrapMode: Text.Wrap
        }
        ZoltText { text: dlg.secondLabel; visible: dlg.hasDescription; fontSize: 13 }
        PanelTextField {
            id: tagField
            objectName: "secondField"
            visible: dlg.hasDescription
            width: parent.width
            maximumLength: dlg.maximumLength
            skipPattern: dlg.skipPattern
            onAccepted: dlg.tryAccept()
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        DialogButton { objectName: "okButton"; primary: true; text: qsTr("OK"); enabled: dlg.okEnabled; onClicked: dlg.tryAccept() }
        DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.doReject() }
    }
}
