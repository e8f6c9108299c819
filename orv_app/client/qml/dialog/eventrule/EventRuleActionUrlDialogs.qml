import QtQuick
import "qrc:/dialog"

// The URL action form's delete guard: the question before a target is
// deleted, and the notice when a rule still uses it. Each dialog is made
// when asked for, registered with the modal dialog on screen, and destroyed
// once hidden.
Item {
    id: dialogs
    property var hostWindow: null
    property var current: null
    signal deleteConfirmed(string guid)

    Component {
        id: confirmComponent
        ConfirmDialog {
            objectName: "urlDeleteConfirm"
            property string guid: ""
            title: ""
            description: qsTr("Do you want to continue deleting this target?")
            okBtnText: qsTr("Delete")
            cancelBtnText: qsTr("Cancel")
            onAccept: dialogs.deleteConfirmed(guid)
        }
    }
    Component {
        id: blockedComponent
        MessageDialog {
            objectName: "urlDeleteBlocked"
            text: qsTr("Unable to delete the selected target. This target is currently used in other rules.")
            strCloseBtnText: qsTr("Ok")
        }
    }

    function show(component, props) {
        var dlg = component.createObject(dialogs, Object.assign({ topLevelWindow: dialogs.hostWindow }, props))
        if (!dlg)
            return null
        dlg.visibleChanged.connect(function() {
            if (!dlg.visible)
                Qt.callLater(function() {
                    if (dialogs.current === dlg)
                        dialogs.current = null
                    dlg.destroy()
                })
        })
        if (globalData.modalDialog)
            globalData.modalDialog.modalChild = dlg
        dialogs.current = dlg
        dlg.showAtCenter()
        return dlg
    }
    function openDeleteConfirm(guid) { return show(confirmComponent, { guid: guid }) }
    function openDeleteBlocked() { return show(blockedComponent, {}) }
}
