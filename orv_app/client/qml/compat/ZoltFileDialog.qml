import QtQuick
import QtQuick.Dialogs

// File dialog with the Qt 5 member names the documents use.
FileDialog {
    id: root
    property bool selectExisting: true
    property bool selectMultiple: false
    property url fileUrl: selectedFile
    property var fileUrls: selectedFiles
    property url folder: currentFolder
    fileMode: !selectExisting ? FileDialog.SaveFile : (selectMultiple ? FileDialog.OpenFiles : FileDialog.OpenFile)
}
