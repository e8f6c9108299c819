import QtQuick
import "../component"

// Paged tutorial shown once after login (and from the menu). Closing stores
// whether to show it again.
BaseDialog {
    id: dlg
    property var topWindowFullScreen: false
    property bool startupShowing: false
    property int page: 1
    readonly property bool archiveLogin: dataService.isArchiveServer === true
    property var normalPages: [
        { title: qsTr("Unified Live and Playback Screens"), image: "../images/qt_img1.png" },
        { title: qsTr("Dynamic Layout"), image: "../images/qt_img2.png" },
        { title: qsTr("Customizable Region of Interest"), image: "../images/qt_img3.png" }
    ]
    // The archive server's tour opens with its own page before the common ones.
    property var archivePages: [{ title: qsTr("Archive Server"), image: "../images/qt_img_archive.png" }].concat(normalPages)
    readonly property var pages: archiveLogin ? archivePages : normalPages
    readonly property int pageCount: pages.length
    signal done()
    signal waitOpenInFullScreen()

    resizableWidth: false
    resizableHeight: false
    width: 900
    height: archiveLogin ? 600 : 590

    function checkShowQuickStart() {
        if (setting.lastBootVersion !== globalData.appVersion)
            setting.lastBootVersion = globalData.appVersion
        if (!setting.showQuickStart || dataService.isRelaunch) {
            dlg.done()
            return
        }
        setting.quickDialogVisible = true
        dlg.startupShowing = true
        dlg.page = 1
        notShowBox.checked = !setting.showQuickStart
        if (dlg.topWindowFullScreen === true)
            dlg.waitOpenInFullScreen()
        else
            dlg.showAtCenter()
    }

    function showDialog() {
        dlg.startupShowing = false
        dlg.page = 1
        notShowBox.checked = !setting.showQuickStart
        dlg.showAtCenter()
    }

    function back() { if (dlg.page > 1) dlg.page -= 1 }
    function next() {
        if (dlg.page >= dlg.pageCount)
            dlg.close()
        else
            dlg.page += 1
    }

    onDialogShownChanged: {
        if (dialogShown)
            return
        setting.showQuickStart = !notShowBox.checked
        setting.quickDialogVisible = false
        if (dlg.startupShowing) {
            dlg.startupShowing = false
            dlg.done()
        }
        var lms = dataService.localMultiServerControl
        if (lms && lms.isLocalMultiServer)
            setting.startShowInfoHint()
    }
    onEscapeKeyPressed: close()

    ZoltText {
        objectName: "pageTitle"
        x: 24; y: 24
        text: dlg.pages[dlg.page - 1].title
        fontSize: 20
        font.bold: true
    }
    TransparentTextButton {
        objectName: "closeButton"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 16
        width: 28; height: 28
        text: "\u2715"
        tooltip: qsTr("Close")
        onClicked: dlg.close()
    }
    ZoltImage {
        x: 24; y: 70
        width: parent.width - 48
        height: parent.height - 70 - 70
        source: dlg.pages[dlg.page - 1].image
    }
    PanelCheckBox {
        id: notShowBox
        objectName: "notShowBox"
        x: 24
        anchors.verticalCenter: navRow.verticalCenter
        text: qsTr("Do not show this message again.")
    }
    Row {
        id: navRow
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 12
        ZoltText {
            objectName: "stepText"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Step %1/%2").arg(dlg.page).arg(dlg.pageCount)
        }
        DialogButton { objectName: "backButton"; text: qsTr("Back"); enabled: dlg.page > 1; onClicked: dlg.back() }
        DialogButton { objectName: "nextButton"; primary: true; text: dlg.page >= dlg.pageCount ? "Close" : "Next"; onClicked: dlg.next() }
    }
}
