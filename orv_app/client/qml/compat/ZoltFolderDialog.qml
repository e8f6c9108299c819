import QtQuick
import QtQuick.Dialogs

// Folder dialog with the Qt 5 member names the documents use.
FolderDialog {
    id: root
    property url fileUrl: selectedFolder
    property url folder: currentFolder
}
