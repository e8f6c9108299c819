import QtQuick
import "dialog"

// The grid's talk status while it talks to a camera: the connection state,
// the microphone level and one button that ends the talk. It follows the
// channel's audio right and ends the talk itself when the right goes (or
// when there is no right object to follow). Ending asks the owner
// (onVideoItemCloseTalking) and waits: the owner closes the dialog once the
// talk has released its audio.
MessageDialog {
    id: dlg
    objectName: "twoWayAudioMsgDialog"
    title: qsTr("Two-Way Talk")

    property var owner: null
    property string channelId: ""
    property var channelRight: null
    property int level: 0

    function start(newOwner, chID) {
        owner = newOwner
        channelId = String(chID)
        level = 0
        text = qsTr("Connecting") + "..."
        bCloseBtnEnable = false
        bEnableCloseProcess = false
        var rights = typeof dataService !== "undefined" && dataService ? dataService.accessright : null
        channelRight = rights && typeof rights.getArdunChannelRight === "function"
                ? rights.getArdunChannelRight(channelId) : null
        showAtCenter()
        // Later: the owner records its talk only after showing the dialog.
        if (!channelRight || !channelRight.audioRight)
            Qt.callLater(acceptAndClose)
    }

    function applyState(bSuccess, iReturnCode) {
        if (bSuccess) {
            if (iReturnCode === 0)
                text = qsTr("Camera connecting...")
            else if (iReturnCode === 1)
                text = qsTr("Camera is connected. All audio input received from the microphone will be sent to the camera.")
        } else if (iReturnCode === -10001) {
            text = qsTr("Camera audio input has been occupied.")
        } else if (iReturnCode === -20001) {
            text = qsTr("Microphone access is denied. Allow it in System Settings > Privacy & Security > Microphone.")
        } else {
            text = qsTr("Failed to initialize audio input.")
        }
        // A running talk ends through the owner, which closes the dialog when
        // the audio is released; after a failure there is nothing to wait for.
        bEnableCloseProcess = !bSuccess
        bCloseBtnEnable = true
    }

    function applyVolume(vol) {
        level = Math.max(0, Math.min(100, Math.round(Number(vol) || 0)))
    }

    function finish() {
        owner = null
        channelRight = null
        close()
    }

    onAccept: {
        text = qsTr("Wait for release audio data...")
        bCloseBtnEnable = false
        var o = owner
        if (o && typeof o.onVideoItemCloseTalking === "function")
            o.onVideoItemCloseTalking()
    }

    Connections {
        target: dlg.channelRight
        ignoreUnknownSignals: true
        function onAudioRightChanged() {
            if (dlg.visible && dlg.channelRight && !dlg.channelRight.audioRight)
                dlg.acceptAndClose()
        }
    }

    Item {
        objectName: "talkLevel"
        property int value: dlg.level
        x: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        width: 240
        height: 8
        Rectangle { anchors.fill: parent; radius: 4; color: "#3c4046" }
        Rectangle { width: parent.width * dlg.level / 100; height: parent.height; radius: 4; color: "#27D28E" }
    }
}
