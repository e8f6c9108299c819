import QtQuick
import QtQuick.Dialogs as Dialogs
import "../component"

// The log packaging flow of the top panel and of the settings' "Help us
// debug": the operator names the archive, a modal progress with Cancel stays
// up while the data service gathers and packs the logs, then the outcome is
// shown (nothing after a cancel).
Item {
    id: flow
    objectName: "logCollectionFlow"
    // The window the dialogs belong to (the main window or the settings).
    property var parentWindow: null
    property bool withClient: true
    property bool withServer: false
    property bool running: false
    property string archivePath: ""
    readonly property alias chooser: chooser
    readonly property alias progress: progress
    readonly property alias resultDialog: resultDialog
    // 1 written, 0 failed, -1 cancelled: the data service's answer of the last run.
    property int lastResult: 0
    signal finished(int result)

    readonly property string successText: qsTr("The logs has been successfully downloaded.")
    readonly property string failureText: qsTr("An unexpected error has occurred.")
    readonly property string upgradeText: qsTr("Error. You need to upgrade the recording server.")

    // Asks for the archive; false when a collection runs already or the
    // server cannot hand out its log.
    function start(client, server, parentWin) {
        if (running)
            return false
        parentWindow = parentWin ? parentWin : null
        if (server && dataService.supportGetServerLogs !== true) {
            showMessage(upgradeText)
            return false
        }
        withClient = client === true
        withServer = server === true
        const folder = setting.exportClientPath !== "" ? setting.exportClientPath : globalData.documentDirPath
        chooser.currentFolder = fileUrlOf(folder)
        const name = "Logs_" + Qt.formatDateTime(new Date(), "yyyyMMdd_hhmmss") + ".zip"
        try { chooser.selectedFile = fileUrlOf(folder + "/" + name) } catch (e) { }
        chooser.open()
        return true
    }
    // A local path as a file URL, each component percent-encoded.
    function fileUrlOf(path) {
        return "file://" + String(path).split("/").map(encodeURIComponent).join("/")
    }
    // The local path of a file URL (file:///home/u/a.zip is /home/u/a.zip).
    function localPathOf(url) {
        let text = String(url)
        if (text.indexOf("file://") !== 0)
            return ""
        text = text.substring(7)
        if (text.indexOf("localhost/") === 0)
            text = text.substring(9)
        if (text.charAt(0) !== "/")
            return ""
        return decodeURIComponent(text)
    }
    function escapeHtml(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }
    function showMessage(text) {
        resultDialog.topLevelWindow = parentWindow
        resultDialog.text = text
        resultDialog.showAtCenter()
    }
    // The chosen archive: the progress shows, and the collection starts once
    // it is up (the call blocks, but keeps the events running).
    function archiveChosen(url) {
        const path = localPathOf(url)
        if (path === "" || running)
            return false
        archivePath = path.toLowerCase().endsWith(".zip") ? path : path + ".zip"
        running = true
        progress.topLevelWindow = parentWindow
        // Over a modal dialog (the settings) the progress is that dialog's
        // child and leaves it the modal one (taking the part would close it);
        // over the main window it is the modal one itself.
        progress.isModalDialog = !(parentWindow && parentWindow.isModalDialog === true && parentWindow.visible)
        progress.showAtCenter()
        Qt.callLater(collect)
        return true
    }
    function collect() {
        const result = dataService.saveLogFiles(archivePath, withClient, withServer)
        lastResult = result
        running = false
        progress.hide()
        if (result === 1)
            showMessage(escapeHtml(successText) + "<br><a href=\"" + fileUrlOf(archivePath) + "\">"
                        + escapeHtml(archivePath) + "</a>")
        else if (result === 0)
            showMessage(escapeHtml(failureText))
        finished(result)
    }

    Dialogs.FileDialog {
        id: chooser
        objectName: "logArchiveChooser"
        title: qsTr("Get logs")
        fileMode: Dialogs.FileDialog.SaveFile
        nameFilters: ["*.zip"]
        defaultSuffix: "zip"
        onAccepted: flow.archiveChosen(selectedFile)
    }
    ElapsedTimeDialog {
        id: progress
        objectName: "logCollectionProgress"
        isModalDialog: true
        onReject: dataService.doCancelGetLogs()
    }
    MessageDialog {
        id: resultDialog
        objectName: "logCollectionResult"
        title: qsTr("Get logs")
    }
}
