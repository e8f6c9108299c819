import QtQuick
import "../component"

// Why cameras cannot be deleted: the event rules that still use them and the
// cameras the user has no right to delete. Rule and camera names come from
// the servers and are shown as plain text.
BaseDialog {
    id: dlg
    objectName: "ruleListDialog"
    // Entries {channelIndex, channelName, name, events, actions}.
    property var ruleList: []
    // Channel objects.
    property var rightList: []
    property string okText: qsTr("Ok")
    signal accept()

    title: qsTr("Notice")
    isModalDialog: false
    resizableHeight: false
    width: 640
    height: Math.max(200, content.implicitHeight + 120)

    function showRules(rules, rights) {
        ruleList = rules ? rules : []
        rightList = rights ? rights : []
        showAtCenter()
    }
    function joinTexts(list) {
        if (!Array.isArray(list) || list.length === 0)
            return "-"
        return list.join(", ")
    }
    readonly property string rulesText: {
        var lines = [qsTr("There are rule(s) using this/these camera(s). You can't delete it.") + "\n"
                     + qsTr("To delete it, please go to %1 page to remove the camera(s) from the related settings.")
                       .arg(qsTr("Event Rule")) + "\n" + qsTr("Rule(s) that are using this/these camera(s):"),
                     [qsTr("Channel"), qsTr("Camera Name"), qsTr("Rule Name"), qsTr("Event Name"),
                      qsTr("Action Name")].join("\t")]
        for (var i = 0; i < ruleList.length; ++i) {
            var r = ruleList[i]
            lines.push([Number(r.channelIndex) + 1, r.channelName, r.name, joinTexts(r.events),
                        joinTexts(r.actions)].join("\t"))
        }
        return lines.join("\n")
    }
    readonly property string rightsText: {
        var lines = [qsTr("Failed to delete the camera(s). You do not have sufficient privileges to delete the camera(s)."),
                     [qsTr("Server name"), qsTr("IP"), qsTr("Channel"), qsTr("Camera Name")].join("\t")]
        for (var i = 0; i < rightList.length; ++i) {
            var ch = rightList[i]
            if (!ch)
                continue
            var server = dataService.getAutonomyByChannelID ? dataService.getAutonomyByChannelID(ch.channelID) : null
            lines.push([ch.serverAliasName, server ? server.ip : "", Number(ch.channelIndex) + 1, ch.channelName].join("\t"))
        }
        return lines.join("\n")
    }
    function acceptAndClose() {
        accept()
        close()
        ruleList = []
        rightList = []
    }
    onReturnKeyPressed: acceptAndClose()
    onEscapeKeyPressed: acceptAndClose()

    Column {
        id: content
        x: 24; y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 16
        ZoltText {
            objectName: "ruleListText"
            visible: dlg.ruleList.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dlg.rulesText
        }
        ZoltText {
            objectName: "rightListText"
            visible: dlg.rightList.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dlg.rightsText
        }
    }
    DialogButton {
        objectName: "okButton"
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        primary: true
        text: dlg.okText
        onClicked: dlg.acceptAndClose()
    }
}
