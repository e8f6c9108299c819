import QtQuick
import QtQuick.Controls
import "qrc:/dialog"
import "qrc:/component"
import "qrc:/CameraSettingsHelper.js" as Helper

// The same connection data for several cameras at once: brand and model,
// ports, account and password. "Apply to All" hands the values over and
// keeps the popup under its loading overlay until the host calls finish()
// (the cameras' tests have settled); "Cancel" and close change nothing.
BaseDialog {
    id: dlg
    objectName: "batchEditCamPopup"
    title: qsTr("Batch Edit") + " (" + count + ")"
    isModalDialog: false
    resizableHeight: false
    width: 520
    height: 460
    property int count: 0
    // The camera catalogue the pickers offer.
    property var cameraInfo: null
    property bool loading: false
    signal applyToAll(var values)
    signal cancelled()

    readonly property var catalogue: Helper.parseCameraInfo(cameraInfo)
    function brands() { return catalogue ? catalogue.brands : [] }
    function modelsOf(brandText) { return Helper.modelsOfBrand(catalogue, brandText) }
    property string brandText: ""
    property string modelValue: ""

    function open(n) {
        count = n
        loading = false
        brandText = ""
        modelValue = ""
        port.text = ""; rtspPort.text = ""; httpsPort.text = ""; account.text = ""; password.text = ""
        showAtCenter()
    }
    function setBrand(text) {
        brandText = text
        modelValue = ""
    }
    function apply() {
        if (loading)
            return
        // What is typed in the brand picker counts as chosen.
        if (brandBox.editText !== brandText)
            setBrand(brandBox.editText)
        loading = true
        applyToAll({ brand: brandText, model: modelValue, port: port.text, rtspPort: rtspPort.text,
                     httpsPort: httpsPort.text, account: account.text, password: password.text })
    }
    function finish() {
        loading = false
        close()
    }
    function cancel() {
        if (loading)
            return
        close()
        cancelled()
    }
    onEscapeKeyPressed: cancel()
    dragEnabled: !loading

    Column {
        x: 24; y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 8
        enabled: !dlg.loading
        ZoltText { text: qsTr("Brand/Model") + ":" }
        Row {
            spacing: 6
            ComboBox { id: brandBox; objectName: "batchBrand"; width: 170; editable: true
                       model: dlg.brands().map(function(b) { return b.text })
                       currentIndex: model.indexOf(dlg.brandText)
                       onActivated: dlg.setBrand(currentText) }
            DialogButton { objectName: "clearBrand"; text: "×"; onClicked: { dlg.setBrand(""); brandBox.editText = "" } }
            ComboBox { id: modelBox; objectName: "batchModel"; width: 170
                       readonly property var models: dlg.modelsOf(dlg.brandText)
                       model: models.map(function(m) { return m.text })
                       currentIndex: models.findIndex(function(m) { return m.value === dlg.modelValue })
                       onActivated: function(i) { dlg.modelValue = models[i].value } }
            DialogButton { objectName: "clearModel"; text: "×"; onClicked: dlg.modelValue = "" }
        }
        ZoltText { text: qsTr("Port and account settings") + ":" }
        Grid {
            columns: 2
            spacing: 6
            ZoltText { text: qsTr("Port") + ":" }
            TextField { id: port; objectName: "batchPort"; width: 200; maximumLength: 5
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ } }
            ZoltText { text: qsTr("RTSP Port") + ":" }
            TextField { id: rtspPort; objectName: "batchRtspPort"; width: 200; maximumLength: 5
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ } }
            ZoltText { text: qsTr("HTTPS Port") + ":" }
            TextField { id: httpsPort; objectName: "batchHttpsPort"; width: 200; maximumLength: 5
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ } }
            ZoltText { text: qsTr("Account") + ":" }
            TextField { id: account; objectName: "batchAccount"; width: 200 }
            ZoltText { text: qsTr("Password") + ":" }
            Row {
                spacing: 4
                TextField { id: password; objectName: "batchPassword"; width: 170
                            echoMode: showPassword.checked ? TextInput.Normal : TextInput.Password }
                CheckBox { id: showPassword }
            }
        }
    }
    LoadingIcon { anchors.centerIn: parent; visible: dlg.loading; objectName: "batchLoading" }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        enabled: !dlg.loading
        DialogButton { objectName: "applyToAllButton"; text: qsTr("Apply to All") + " (" + dlg.count + ")"; primary: true
                       onClicked: dlg.apply() }
        DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.cancel() }
    }
}
