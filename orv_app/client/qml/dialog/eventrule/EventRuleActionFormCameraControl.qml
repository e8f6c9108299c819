import QtQuick
import "qrc:/component"

// Form of the camera-control action (one camera): move to a preset position,
// or send the camera an HTTP request with the path the operator types. The
// "http://camera IP/" prefix is shown only; the saved value is the path.
Item {
    id: form
    objectName: "eventRuleActionFormCameraControl"
    implicitWidth: 520
    implicitHeight: column.implicitHeight

    property var initialData: null
    property bool usePreset: true
    property string presetPoint: "1"
    property string urlPath: ""
    property bool presetsSupported: false
    property var presetOptions: []
    property string cameraIP: ""
    // Drop-down rows {text, value} from the options with a token.
    property var presetRows: []
    property int presetIndex: 0

    signal formDataChanged()

    function getFormData() {
        return form.usePreset ? { presetPoint: form.presetPoint, url: "" }
                              : { presetPoint: "", url: form.urlPath }
    }
    function text(v) { return v === undefined || v === null ? "" : String(v) }

    function setFormData(obj) {
        if (!obj)
            return
        if (obj.cameraIP !== undefined && obj.cameraIP !== null)
            form.cameraIP = String(obj.cameraIP)
        var options = obj.presetOptions && obj.presetOptions.length !== undefined ? obj.presetOptions : []
        var rows = []
        for (var i = 0; i < options.length; ++i) {
            var token = text(options[i].token)
            if (token === "")
                continue
            var name = text(options[i].name)
            rows.push({ text: name !== "" ? name : token, value: token })
        }
        form.presetOptions = options
        form.presetRows = rows
        form.presetsSupported = obj.presetSupported === true && rows.length > 0
        var preset = text(obj.presetPoint) !== "" ? text(obj.presetPoint) : text(obj.arg)
        form.urlPath = text(obj.url)
        form.usePreset = form.presetsSupported && (preset !== "" || form.urlPath === "")
        var found = -1
        for (var j = 0; j < rows.length; ++j)
            if (rows[j].value === preset)
                found = j
        if (found < 0 && rows.length > 0)
            found = 0
        form.presetIndex = Math.max(0, found)
        form.presetPoint = found >= 0 ? rows[found].value : ""
        form.formDataChanged()
    }

    function setMode(preset) {
        if (preset && !form.presetsSupported)
            return
        form.usePreset = preset
        form.formDataChanged()
    }
    function choosePreset(i) {
        if (i < 0 || i >= form.presetRows.length)
            return
        form.presetIndex = i
        form.presetPoint = form.presetRows[i].value
        form.formDataChanged()
    }

    Component.onCompleted: if (initialData) setFormData(initialData)

    Column {
        id: column
        width: parent.width
        spacing: 10
        Text { text: qsTr("Action Settings:"); color: "#c0c6cc"; font.pixelSize: 13 + setting.fontOffset }
        Row {
            spacing: 10
            FigmaRadioButton {
                objectName: "presetRadio"
                text: qsTr("Preset Position")
                enabled: form.presetsSupported
                autoUpdate: false
                checked: form.usePreset
                onClicked: form.setMode(true)
            }
            FigmaPanelComboBox {
                objectName: "presetBox"
                width: 200
                model: form.presetRows
                currentIndex: form.presetIndex
                autoUpdate: false
                enabled: form.presetsSupported && form.usePreset && form.presetRows.length > 0
                onActivated: function(index) { form.choosePreset(index) }
            }
        }
        Row {
            spacing: 10
            FigmaRadioButton {
                objectName: "urlRadio"
                text: qsTr("HTTP URL")
                autoUpdate: false
                checked: !form.usePreset
                onClicked: form.setMode(false)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "http://" + qsTr("camera IP") + "/"
                color: "#c0c6cc"
                font.pixelSize: 13 + setting.fontOffset
            }
            FigmaTextField {
                objectName: "urlPathField"
                width: 220; height: 34
                enabled: !form.usePreset
                text: form.urlPath
                onTextChanged: if (text !== form.urlPath) { form.urlPath = text; form.formDataChanged() }
            }
        }
    }
}
