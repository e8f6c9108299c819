import QtQuick
import QtQuick.Dialogs

// File-open dialog for documents written against the older dialog type.
FileDialog {
    id: dialog
    property bool multiSelect: false
    property string initialFolder: ""
    signal filesAccepted(var urls)
    fileMode: multiSelect ? FileDialog.OpenFiles : FileDialog.OpenFile
    onInitialFolderChanged: if (initialFolder !== "") currentFolder = initialFolder
    Component.onCompleted: if (initialFolder !== "") currentFolder = initialFolder
    onAccepted: dialog.filesAccepted(dialog.selectedFiles)
}
