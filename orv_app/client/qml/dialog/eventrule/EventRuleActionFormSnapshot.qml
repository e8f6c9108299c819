import QtQuick
import "qrc:/component"

// Form of the take-snapshot action: the server folder the snapshots go to,
// and the media viewer the server needs for them. The action cannot be
// applied until the viewer is known to be available.
Item {
    id: form
    objectName: "eventRuleActionFormSnapshot"
    implicitWidth: 560
    implicitHeight: column.implicitHeight

    readonly property string defaultFolderPath: "/ORVSurveillanceSys/TakeSnapshot"
    property var initialData: null
    property string folderPath: defaultFolderPath
    readonly property bool isFormValid: !cmvTag.loading && !cmvTag.error && cmvTag.activated

    signal formDataChanged()

    function getFormData() { return { folderPath: form.folderPath } }
    function setFormData(obj) {
        if (!obj)
            return
        var p = obj.folderPath === undefined || obj.folderPath === null ? "" : String(obj.folderPath)
        form.folderPath = p !== "" ? p : form.defaultFolderPath
        form.formDataChanged()
    }
    // The selector's last check: a failed status is fetched again first.
    function canApply() {
        if (!cmvTag.loading && cmvTag.error) {
            cmvTag.refreshStatus()
            return false
        }
        return form.isFormValid
    }
    function openFolder() { Qt.openUrlExternally("file://" + form.folderPath) }

    Component.onCompleted: if (initialData) setFormData(initialData)

    Column {
        id: column
        width: parent.width
        spacing: 10
        Row {
            spacing: 8
            Text { text: qsTr("Snapshot folder path:"); color: "#c0c6cc"; font.pixelSize: 13 + setting.fontOffset }
            Text {
                objectName: "folderLink"
                textFormat: Text.PlainText
                text: form.folderPath
                color: "#1c8ae7"
                font.underline: true
                font.pixelSize: 13 + setting.fontOffset
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: form.openFolder() }
            }
        }
        CmvTag {
            id: cmvTag
            objectName: "snapshotCmvTag"
            showSuspendedWhenDeactivated: true
        }
    }
}
