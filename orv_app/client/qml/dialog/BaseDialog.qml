import QtQuick
import QtQuick.Window

// Base of every dialog: a frameless top-level window that takes part in the
// one-modal-dialog rule and the background overlay of its window.
Window {
    id: dlg
    property var topLevelWindow: null
    property bool isModalDialog: true
    property var modalChild: null
    property bool forceUpdate: false
    transientParent: topLevelWindow
    modality: Qt.NonModal
    flags: (globalData.isZOLTMachine || globalData.isMacOS ? Qt.Dialog : Qt.Widget)
           | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint
    color: "#33393f"

    onVisibleChanged: {
        if (forceUpdate || !isModalDialog)
            return
        if (visible) {
            if (globalData.modalDialog && globalData.modalDialog !== dlg && globalData.modalDialog !== modalChild)
                globalData.modalDialog.close()
            globalData.modalDialog = dlg
            globalData.showBgOverlay = true
            if (topLevelWindow) {
                x = topLevelWindow.x + (topLevelWindow.width - width) / 2
                y = topLevelWindow.y + (topLevelWindow.height - height) / 2
            }
        } else if (globalData.modalDialog === dlg) {
            globalData.modalDialog = null
            globalData.showBgOverlay = false
        }
    }
}
