import QtQuick
import QtQuick.Controls
import "qrc:/component"

// The mail form's message panel: receivers, subject, text, the snapshot
// cameras (at most 8 on an ARM server, 16 otherwise) and the test mail.
Column {
    id: panel
    objectName: "emailMessagePanel"
    property var form: null
    spacing: 8

    // One row per named, present camera: {text, name, value (channel GUID), checked}.
    property var cameras: []
    property string searchText: ""
    readonly property int maxCameras: dataService.isArmModel ? 8 : 16
    readonly property bool snapshotEnabled: cmvTag.loading || cmvTag.activated
    readonly property int checkedCount: countChecked(cameras)
    readonly property var visibleIndexes: visibleOf(cameras, searchText)

    function countChecked(rows) {
        var n = 0
        for (var i = 0; i < rows.length; ++i)
            if (rows[i].checked)
                ++n
        return n
    }
    function visibleOf(rows, needle) {
        var out = []
        var n = needle.toLowerCase()
        for (var i = 0; i < rows.length; ++i)
            if (n === "" || rows[i].text.toLowerCase().indexOf(n) >= 0)
                out.push(i)
        return out
    }

    function loadCameras(guids) {
        var rows = []
        var last = dataService.getMaxChannelIndex()
        for (var i = 0; i <= last; ++i) {
            var ch = dataService.getChannelByIndex(i)
            if (!ch || ch.isRemoved || !ch.channelName)
                continue
            rows.push({ text: (i + 1) + ". " + ch.channelName, value: ch.channelID,
                        checked: guids.indexOf(ch.channelID) >= 0 })
        }
        panel.cameras = rows
    }
    function publish(rows) {
        panel.cameras = rows
        var guids = []
        for (var i = 0; i < rows.length; ++i)
            if (rows[i].checked)
                guids.push(rows[i].value)
        form.setAttachedCameras(guids)
    }
    function toggleCamera(i) {
        var rows = panel.cameras.slice()
        var on = !rows[i].checked
        // One over the maximum is unchecked again at once.
        if (on && countChecked(rows) >= panel.maxCameras)
            return
        rows[i] = Object.assign({}, rows[i], { checked: on })
        publish(rows)
    }
    // Clears the shown cameras when any of them is checked; else checks shown
    // cameras in order up to the maximum (hidden checked ones count too).
    function toggleAll() {
        var rows = panel.cameras.slice()
        var shown = panel.visibleIndexes
        var anyShownChecked = false
        for (var i = 0; i < shown.length; ++i)
            if (rows[shown[i]].checked)
                anyShownChecked = true
        var count = countChecked(rows)
        for (var j = 0; j < shown.length; ++j) {
            var k = shown[j]
            if (anyShownChecked)
                rows[k] = Object.assign({}, rows[k], { checked: false })
            else if (count < panel.maxCameras) {
                rows[k] = Object.assign({}, rows[k], { checked: true })
                ++count
            }
        }
        publish(rows)
    }

    Component.onCompleted: dataService.fetchPlatformInfo("")

    component Label: Text {
        color: "#c0c6cc"
        font.pixelSize: 13 + setting.fontOffset
    }

    EventRuleActionFormEmailReceiver {
        id: receiverList
        width: parent.width
        Component.onCompleted: load(panel.form.receivers)
        onEdited: { panel.form.receivers = text; panel.form.formDataChanged() }
        Connections {
            target: panel.form
            function onReceiversChanged() {
                if (panel.form.receivers !== receiverList.text)
                    receiverList.load(panel.form.receivers)
            }
        }
    }
    FigmaTextField {
        objectName: "subjectField"
        width: parent.width; height: 34
        hintText: qsTr("Subject")
        text: form.subject
        onTextChanged: if (text !== form.subject) { form.subject = text; form.formDataChanged() }
    }
    FigmaTextArea {
        objectName: "contentArea"
        width: parent.width; height: 100
        placeholderText: qsTr("Message")
        text: form.content
        onTextChanged: if (text !== form.content) { form.content = text; form.formDataChanged() }
    }
    CmvTag { id: cmvTag; objectName: "mailCmvTag" }
    Row {
        spacing: 8
        enabled: panel.snapshotEnabled
        opacity: enabled ? 1 : 0.5
        Label { text: qsTr("Attach snapshot(s)") + ":"; anchors.verticalCenter: parent.verticalCenter }
        Rectangle {
            id: cameraBox
            objectName: "snapshotCameraBox"
            width: 240; height: 34
            radius: 4
            color: "transparent"
            border.color: "#908F8F"
            readonly property string text: panel.checkedCount === 0 ? qsTr("Camera (0)")
                                            : qsTr("%1 camera(s) selected (max %2)").arg(panel.checkedCount).arg(panel.maxCameras)
            Text {
                x: 10; anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20; elide: Text.ElideRight
                text: cameraBox.text
                color: "#f2f2f2"
                font.pixelSize: 13 + setting.fontOffset
            }
            MouseArea { anchors.fill: parent; onClicked: cameraPopup.opened ? cameraPopup.close() : cameraPopup.open() }
            Popup {
                id: cameraPopup
                objectName: "snapshotCameraPopup"
                y: cameraBox.height + 2
                width: 300; height: 320
                padding: 6
                background: Rectangle { color: "#2b3036"; border.color: "#4a525b"; radius: 4 }
                Column {
                    anchors.fill: parent
                    spacing: 4
                    FigmaTextField {
                        objectName: "snapshotSearchField"
                        width: parent.width; height: 30
                        hintText: qsTr("Search")
                        text: panel.searchText
                        onTextChanged: panel.searchText = text
                    }
                    FigmaCheckBox {
                        objectName: "allCamerasCheck"
                        text: qsTr("All Cameras (%1)").arg(panel.cameras.length)
                        autoCheckUpdated: false
                        checked: panel.checkedCount > 0
                        onClicked: panel.toggleAll()
                    }
                    ListView {
                        width: parent.width; height: parent.height - 80
                        clip: true
                        model: panel.visibleIndexes
                        delegate: FigmaCheckBox {
                            width: ListView.view.width
                            text: panel.cameras[modelData].text
                            autoCheckUpdated: false
                            checked: panel.cameras[modelData].checked
                            onClicked: panel.toggleCamera(modelData)
                        }
                    }
                }
            }
        }
    }
    Row {
        spacing: 10
        height: 32
        PanelTextButton {
            objectName: "testMailButton"
            height: 32
            text: form.testRunning ? qsTr("Testing...") : qsTr("Send a Test Email")
            enabled: !form.testRunning
            onClicked: form.runTest()
        }
        Text {
            objectName: "testMailMark"
            anchors.verticalCenter: parent.verticalCenter
            visible: form.testResult !== -1
            text: form.testResult === 0 ? "\u2714" : "\u26A0"
            color: form.testResult === 0 ? "#30a46c" : "#f5a524"
            font.pixelSize: 16 + setting.fontOffset
            HoverHandler { id: markHover }
            ToolTip.visible: markHover.hovered && form.testResult === 1
            ToolTip.text: qsTr("Test unsuccessful. Check the settings and try again.")
        }
    }
}
