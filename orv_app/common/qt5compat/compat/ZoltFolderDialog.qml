import QtQuick
import QtQuick.Dialogs

// Folder dialog for documents written against the older dialog type; reports
// the chosen folder as a local path.
FolderDialog {
    id: dialog
    property string initialFolder: ""
    signal folderAccepted(string path)
    onInitialFolderChanged: if (initialFolder !== "") currentFolder = initialFolder
    Component.onCompleted: if (initialFolder !== "") currentFolder = initialFolder

    // "file:///C:/x" gives "C:/x" on Windows, "file:///home/x" gives "/home/x"
    // elsewhere. The rest is decoded, so folders with blanks or non-ASCII
    // letters give their real path.
    function toLocalPath(url) {
        var s = String(url)
        var prefix = Qt.platform.os === "windows" ? "file:///" : "file://"
        if (s.indexOf(prefix) !== 0)
            return ""
        try {
            return decodeURIComponent(s.substring(prefix.length))
        } catch (e) {
            return s.substring(prefix.length)
        }
    }

    onAccepted: {
        var path = toLocalPath(dialog.selectedFolder)
        if (path !== "")
            dialog.folderAccepted(path)
    }
}
