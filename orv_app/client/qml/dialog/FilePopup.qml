import QtQuick
import Qt.labs.folderlistmodel
import "../component"

// The folder chooser: the folders below a root ("file:///", "file:///share/"
// on the NAS's own desktop, or the first USB mount for a USB target), with
// root, up, OK and Cancel. A click picks a folder, a double click opens it;
// OK hands over the picked folder, else the open one, as a local path. A USB
// target lists its mounts with an "Unmount" button each.
BaseDialog {
    id: dlg
    objectName: "filePopup"
    property bool nasDesktop: dataService.isLocalHost === true && globalData.isDaros === true
    property bool usbTarget: false
    property var usbMounts: []
    readonly property bool noUsbDevice: usbTarget && usbMounts.length === 0
    readonly property string rootFolder: usbTarget ? (usbMounts.length > 0 ? asUrl(usbMounts[0]) : "")
                                                   : nasDesktop ? "file:///share/" : "file:///"
    property string folder: rootFolder
    property string picked: ""
    readonly property alias folderModel: folderModel
    signal folderChosen(string path)
    signal unmountRequested(string path)

    title: qsTr("Select a destination folder")
    width: 520
    height: 460

    function asUrl(path) {
        const p = String(path)
        return p.startsWith("file://") ? p : "file://" + (p.startsWith("/") ? p : "/" + p)
    }
    function localPath(url) {
        let p = String(url).replace(/^file:\/\//, "")
        if (p.length > 1 && p.endsWith("/"))
            p = p.substring(0, p.length - 1)
        return decodeURIComponent(p)
    }
    function normalised(url) { return localPath(url) + "/" }
    function goRoot() { folder = rootFolder; picked = "" }
    function goUp() {
        if (normalised(folder) === normalised(rootFolder) || localPath(folder) === "/")
            return
        const p = localPath(folder)
        folder = asUrl(p.substring(0, p.lastIndexOf("/")) || "/")
        picked = ""
    }
    function enter(name) { folder = asUrl(localPath(folder).replace(/\/$/, "") + "/" + name); picked = "" }
    function accept() {
        if (noUsbDevice)
            return
        folderChosen(picked !== "" ? picked : localPath(folder))
        close()
    }
    onVisibleChanged: if (visible) goRoot()
    onRootFolderChanged: goRoot()
    onEscapeKeyPressed: close()

    FolderListModel {
        id: folderModel
        folder: dlg.folder !== "" ? dlg.folder : "file:///"
        showFiles: false
        showDotAndDotDot: false
        showHidden: false
        sortField: FolderListModel.Name
    }
    Column {
        id: usbColumn
        x: 24
        y: dlg.dragStripHeight + 8
        width: dlg.width - 48
        spacing: 6
        visible: dlg.usbTarget
        ZoltText {
            objectName: "filePopupNoUsb"
            visible: dlg.noUsbDevice
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("No USB storage device detected. Please insert a USB storage device.")
        }
        Repeater {
            objectName: "filePopupMounts"
            model: dlg.usbMounts
            delegate: Row {
                spacing: 8
                ZoltText { text: String(modelData); textFormat: Text.PlainText; width: usbColumn.width - 120 }
                DialogButton {
                    text: qsTr("Unmount")
                    onClicked: dlg.unmountRequested(String(modelData))
                }
            }
        }
    }
    ListView {
        id: list
        objectName: "filePopupList"
        visible: !dlg.noUsbDevice
        clip: true
        x: 24
        y: (dlg.usbTarget ? usbColumn.y + usbColumn.height : dlg.dragStripHeight) + 8
        width: dlg.width - 48
        height: buttons.y - y - 12
        model: folderModel
        delegate: Rectangle {
            width: list.width
            height: 26
            color: dlg.picked === String(filePath) ? "#4a90e2" : "transparent"
            ZoltText { x: 6; anchors.verticalCenter: parent.verticalCenter; text: fileName; textFormat: Text.PlainText }
            MouseArea {
                anchors.fill: parent
                onClicked: dlg.picked = String(filePath)
                onDoubleClicked: dlg.enter(fileName)
            }
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 12
        DialogButton { objectName: "filePopupRoot"; text: qsTr("Root"); onClicked: dlg.goRoot() }
        DialogButton { objectName: "filePopupUp"; text: qsTr("Up"); onClicked: dlg.goUp() }
        DialogButton { objectName: "filePopupOk"; text: qsTr("OK"); enabled: !dlg.noUsbDevice; onClicked: dlg.accept() }
        DialogButton { objectName: "filePopupCancel"; text: qsTr("Cancel"); onClicked: dlg.close() }
    }
}
