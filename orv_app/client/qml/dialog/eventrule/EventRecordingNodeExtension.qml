import QtQuick
import "qrc:/component"

// The Event Recording action's pre- and post-recording times of one camera,
// on its row of the camera tree: shown as links, edited in place and written
// to the camera's server. The shown values come from the capability cache,
// which the server refreshes after a successful write.
Item {
    id: ext
    objectName: "eventRecordingNodeExtension"
    implicitWidth: editing ? editRow.implicitWidth : showRow.implicitWidth
    implicitHeight: 28

    property string channelId: ""
    property string displayText: ""
    property string autonomyId: ""

    readonly property int preMin: 2
    readonly property int postMin: 10
    readonly property int maxSeconds: 300
    property int preValue: preMin
    property int postValue: postMin
    property bool editing: false
    property bool busy: false

    function reload() {
        if (ext.channelId === "")
            return
        var v = dataService.getPreRecording(ext.channelId)
        ext.preValue = v.pre
        ext.postValue = v.post
    }

    function startEditing() {
        if (ext.busy)
            return
        preInput.text = String(ext.preValue)
        postInput.text = String(ext.postValue)
        ext.editing = true
    }

    function _read(text, shown, least) {
        var t = String(text).trim()
        var v = /^[+-]?\d+$/.test(t) ? parseInt(t, 10) : shown
        return Math.max(least, Math.min(ext.maxSeconds, v))
    }

    function confirm() {
        if (!ext.editing || ext.busy)
            return
        var pre = _read(preInput.text, ext.preValue, ext.preMin)
        var post = _read(postInput.text, ext.postValue, ext.postMin)
        preInput.text = String(pre)
        postInput.text = String(post)
        ext.busy = true
        dataService.setPrePostRecording(ext.autonomyId, ext.channelId, pre, post)
    }

    function cancel() {
        if (!ext.busy)
            ext.editing = false
    }

    onChannelIdChanged: reload()
    Component.onCompleted: reload()

    Connections {
        target: dataService
        function onEventCapabilityFetched(success) {
            if (success)
                ext.reload()
        }
        function onPrePostRecordingSet(success, cameraGuid, preRecSec, postRecSec) {
            if (!ext.busy || cameraGuid !== ext.channelId)
                return
            ext.busy = false
            if (success) {
                ext.preValue = preRecSec
                ext.postValue = postRecSec
                ext.editing = false
            } else {
                console.warn("[EventRecordingNodeExtension] prePostRecording failed for guid:", cameraGuid)
            }
        }
    }

    component Label: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: "#c0c6cc"
        font.pixelSize: 12 + setting.fontOffset
    }
    component NumberLink: Text {
        signal activated()
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: "#1c8ae7"
        font.pixelSize: 12 + setting.fontOffset
        font.underline: true
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: parent.activated()
        }
    }
    component SecondsInput: FigmaTextField {
        width: 56
        height: 26
        enabled: !ext.busy
        validator: IntValidator { bottom: 0; top: ext.maxSeconds }
        onAccepted: ext.confirm()
    }

    Row {
        id: showRow
        objectName: "shownTimes"
        visible: !ext.editing
        height: parent.height
        spacing: 4
        Label { text: qsTr("Pre-recording") }
        NumberLink {
            objectName: "preLink"
            text: String(ext.preValue)
            onActivated: ext.startEditing()
        }
        Label { text: qsTr("second(s)") }
        Label { text: "/" }
        Label { text: qsTr("Post-recording") }
        NumberLink {
            objectName: "postLink"
            text: String(ext.postValue)
            onActivated: ext.startEditing()
        }
        Label { text: qsTr("second(s)") }
    }

    Row {
        id: editRow
        objectName: "editTimes"
        visible: ext.editing
        height: parent.height
        spacing: 4
        Label { text: qsTr("Pre-recording") }
        SecondsInput { id: preInput; objectName: "preInput" }
        Label { text: "(" + ext.preMin + "~" + ext.maxSeconds + ")" }
        Label { text: qsTr("Post-recording") }
        SecondsInput { id: postInput; objectName: "postInput" }
        Label { text: "(" + ext.postMin + "~" + ext.maxSeconds + ")" }
        FigmaButton {
            objectName: "confirmButton"
            anchors.verticalCenter: parent.verticalCenter
            verticalPadding: 3
            horizontalPadding: 10
            text: qsTr("Confirm")
            enabled: !ext.busy
            onClicked: ext.confirm()
        }
        FigmaButton {
            objectName: "cancelButton"
            anchors.verticalCenter: parent.verticalCenter
            verticalPadding: 3
            horizontalPadding: 10
            text: qsTr("Cancel")
            enabled: !ext.busy
            onClicked: ext.cancel()
        }
    }
}
