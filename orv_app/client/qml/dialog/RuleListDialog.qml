import QtQuick
import "../component"

// Why cameras cannot be deleted: the event rules that still use them and the
// cameras the user has no right to delete, each as a table. Rule and camera
// names come from the servers and are shown as plain text.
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
    width: 720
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
    readonly property string rulesIntro: qsTr("There are rule(s) using this/these camera(s). You can't delete it.") + "\n"
        + qsTr("To delete it, please go to %1 page to remove the camera(s) from the related settings.")
          .arg(qsTr("Event Rule")) + "\n" + qsTr("Rule(s) that are using this/these camera(s):")
    readonly property var ruleHeaders: [qsTr("Channel"), qsTr("Camera Name"), qsTr("Rule Name"), qsTr("Event Name"),
                                        qsTr("Action Name")]
    // One row of cell texts per rule entry.
    readonly property var ruleRows: {
        var rows = []
        for (var i = 0; i < ruleList.length; ++i) {
            var r = ruleList[i]
            if (!r)
                continue
            rows.push([String(Number(r.channelIndex) + 1), String(r.channelName === undefined ? "" : r.channelName),
                       String(r.name === undefined ? "" : r.name), joinTexts(r.events), joinTexts(r.actions)])
        }
        return rows
    }
    readonly property var rightHeaders: [qsTr("Server name"), qsTr("IP"), qsTr("Channel"), qsTr("Camera Name")]
    readonly property var rightRows: {
        var rows = []
        for (var i = 0; i < rightList.length; ++i) {
            var ch = rightList[i]
            if (!ch)
                continue
            var server = dataService.getAutonomyByChannelID ? dataService.getAutonomyByChannelID(ch.channelID) : null
            rows.push([String(ch.serverAliasName === undefined ? "" : ch.serverAliasName), server ? String(server.ip) : "",
                       String(Number(ch.channelIndex) + 1), String(ch.channelName === undefined ? "" : ch.channelName)])
        }
        return rows
    }
    function acceptAndClose() {
        accept()
        close()
        ruleList = []
        rightList = []
    }
    onReturnKeyPressed: acceptAndClose()
    onEscapeKeyPressed: acceptAndClose()

    component NoticeTable: Column {
        id: table
        property var headers: []
        property var rows: []
        property var weights: []
        property string cellPrefix: ""
        function cellWidth(c) {
            var total = 0
            for (var i = 0; i < weights.length; ++i)
                total += weights[i]
            return total > 0 ? table.width * weights[c] / total : table.width / Math.max(1, headers.length)
        }
        Rectangle {
            width: table.width
            height: 28
            color: "#1f2327"
            Row {
                anchors.fill: parent
                Repeater {
                    model: table.headers
                    delegate: ZoltText {
                        width: table.cellWidth(index)
                        height: 28
                        leftPadding: 8
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        fontSize: 13
                        color: "#a0a6ac"
                    }
                }
            }
        }
        Repeater {
            model: table.rows
            delegate: Rectangle {
                id: rowRect
                readonly property int rowIndex: index
                readonly property var cells: modelData
                width: table.width
                height: Math.max(28, cellRow.implicitHeight + 8)
                color: index % 2 ? "#2b3035" : "#262b30"
                Row {
                    id: cellRow
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: rowRect.cells
                        delegate: ZoltText {
                            objectName: table.cellPrefix + rowRect.rowIndex + "_" + index
                            width: table.cellWidth(index)
                            leftPadding: 8
                            rightPadding: 4
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            fontSize: 13
                        }
                    }
                }
            }
        }
    }

    Column {
        id: content
        x: 24; y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 12
        ZoltText {
            objectName: "ruleListText"
            visible: dlg.ruleList.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dlg.rulesIntro
        }
        NoticeTable {
            objectName: "ruleListTable"
            visible: dlg.ruleList.length > 0
            width: parent.width
            headers: dlg.ruleHeaders
            rows: dlg.ruleRows
            weights: [1, 2, 2, 2, 2]
            cellPrefix: "ruleCell_"
        }
        ZoltText {
            objectName: "rightListText"
            visible: dlg.rightList.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: qsTr("Failed to delete the camera(s). You do not have sufficient privileges to delete the camera(s).")
        }
        NoticeTable {
            objectName: "rightListTable"
            visible: dlg.rightList.length > 0
            width: parent.width
            headers: dlg.rightHeaders
            rows: dlg.rightRows
            weights: [2, 2, 1, 2]
            cellPrefix: "rightCell_"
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
