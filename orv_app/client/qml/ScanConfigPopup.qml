import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"

// The camera scan's "Advanced Search": this NAS's network is always
// searched; a different network adds an address range, a port and the
// account its cameras take. "Apply" hands the values to the scan (null for
// the basic scan); "Cancel" and close drop the changes.
BaseDialog {
    id: dlg
    objectName: "scanConfigDialog"
    title: qsTr("Advanced Search")
    isModalDialog: false
    resizableHeight: false
    width: 480
    height: 420
    signal applied(var values)
    readonly property bool canApply: !otherNetwork.checked
                                     || (startIp.text.trim() !== "" && endIp.text.trim() !== "")

    // Opens on the applied values (null: the basic scan).
    function open(values) {
        otherNetwork.checked = !!values
        startIp.text = values ? values.start : ""
        endIp.text = values ? values.end : ""
        port.text = values ? String(values.port) : ""
        account.text = values ? values.account : ""
        password.text = values ? values.password : ""
        showPassword.checked = false
        showAtCenter()
    }
    function apply() {
        if (!canApply)
            return
        var values = otherNetwork.checked ? { start: startIp.text.trim(), end: endIp.text.trim(), port: port.text,
                                              account: account.text, password: password.text } : null
        close()
        applied(values)
    }
    onEscapeKeyPressed: close()
    onReturnKeyPressed: apply()

    Column {
        x: 24; y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 8
        CheckBox { objectName: "thisNetworkBox"; text: qsTr("Search this NAS network"); checked: true; enabled: false }
        CheckBox { id: otherNetwork; objectName: "otherNetworkBox"; text: qsTr("Search a different network") }
        Grid {
            columns: 2
            spacing: 6
            enabled: otherNetwork.checked
            ZoltText { text: qsTr("Start IP") }
            TextField { id: startIp; objectName: "startIpField"; width: 220 }
            ZoltText { text: qsTr("End IP") }
            TextField { id: endIp; objectName: "endIpField"; width: 220 }
            ZoltText { text: qsTr("Port") }
            TextField { id: port; objectName: "portField"; width: 220; maximumLength: 5
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ } }
            ZoltText { text: qsTr("Username") }
            TextField { id: account; objectName: "usernameField"; width: 220 }
            ZoltText { text: qsTr("Password") }
            Row {
                spacing: 4
                TextField { id: password; objectName: "passwordField"; width: 180
                            echoMode: showPassword.checked ? TextInput.Normal : TextInput.Password }
                CheckBox { id: showPassword; objectName: "showPasswordBox" }
            }
        }
    }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton { objectName: "applyButton"; text: qsTr("Apply"); primary: true; enabled: dlg.canApply
                       onClicked: dlg.apply() }
        DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.close() }
    }
}
