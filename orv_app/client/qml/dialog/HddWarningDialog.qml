import QtQuick
import QtQuick.Controls
import "../component"

// Disk and storage problems of the connected servers, grouped per server. The
// top panel decides what to show; the dialog only presents it. Server and
// device texts are shown as plain text: they come from the devices.
BaseDialog {
    id: dlg
    objectName: "hddWarningDialog"
    // [{ serverInfo, issues: [{ title, subtitle, fingerprint }] }]
    property var errorGroups: []
    property bool isMultiServer: false
    signal ignored()
    signal openDashboard()

    readonly property int listMaxHeight: 440
    readonly property int headerHeight: 96
    readonly property int buttonsHeight: 32 + 24 + 16
    isModalDialog: false
    resizableWidth: false
    resizableHeight: false
    backgroundColor: "transparent"
    width: 480
    height: Math.min(680, headerHeight + listArea.height + buttonsHeight)
    minimumWidth: 480
    maximumWidth: 480

    function remindLater() { close(); ignored() }
    function toDashboard() { close(); openDashboard() }
    onEscapeKeyPressed: remindLater()
    onReturnKeyPressed: toDashboard()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "#262a2f"
    }
    Row {
        x: 24; y: 20
        spacing: 10
        Image { source: "qrc:/images/ic_channel_error.svg"; sourceSize: Qt.size(24, 24) }
        Column {
            spacing: 6
            ZoltText { objectName: "hddTitle"; text: qsTr("Disk warning"); fontSize: 18; font.bold: true }
            ZoltText { objectName: "hddIntro"; text: qsTr("The following issues were detected:"); fontSize: 13 }
        }
    }
    Flickable {
        id: listArea
        objectName: "hddList"
        x: 24; y: dlg.headerHeight
        width: dlg.width - 48
        height: Math.min(dlg.listMaxHeight, groups.implicitHeight)
        contentHeight: groups.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator { objectName: "hddScroll"; width: 4 }
        Column {
            id: groups
            width: listArea.width
            spacing: 12
            Repeater {
                model: dlg.errorGroups
                delegate: Column {
                    objectName: "hddGroup_" + index
                    width: groups.width
                    spacing: 6
                    readonly property var group: modelData
                    ZoltText {
                        id: serverLine
                        objectName: "serverInfo"
                        width: parent.width
                        text: group.serverInfo || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.bold: true
                        visible: text !== ""
                        HoverHandler { id: serverHover }
                        ToolTip.visible: serverHover.hovered && serverLine.truncated
                        ToolTip.text: serverLine.text
                    }
                    Repeater {
                        model: group.issues || []
                        delegate: Row {
                            objectName: "hddIssue"
                            spacing: 8
                            Image { source: "qrc:/images/ic_channel_error.svg"; sourceSize: Qt.size(16, 16) }
                            Column {
                                spacing: 2
                                ZoltText {
                                    objectName: "issueTitle"
                                    width: groups.width - 24
                                    text: modelData.title || ""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: "#a0a6ac"
                                    fontSize: 13
                                    visible: text !== ""
                                }
                                ZoltText {
                                    objectName: "issueSubtitle"
                                    width: groups.width - 24
                                    text: modelData.subtitle || ""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: "#ff5a5a"
                                    fontSize: 13
                                    visible: text !== ""
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton { objectName: "remindLaterButton"; text: qsTr("Remind me later"); onClicked: dlg.remindLater() }
        DialogButton { objectName: "openDashboardButton"; text: qsTr("Open dashboard"); primary: true
                       onClicked: dlg.toDashboard() }
    }
}
