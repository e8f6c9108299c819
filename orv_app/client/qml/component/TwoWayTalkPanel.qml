import QtQuick

// The two-way talk panel of the video cells: one talk session at a time,
// owned by the cell that opened it. It shows the owner's connection state,
// the microphone level with its peak, and the talk button, which follows
// setting.walkieTalkieMode (0 hold to talk, with noise suppression; 1 click
// to start and stop, without). It closes when the account loses the
// channel's audio right. The owner is told through its
// onTwoWayAudioTransmit(transmit, suppressNoise) and onVideoItemCloseTalking().
BaseModalPopup {
    id: panel
    objectName: "twoWayTalkPanel"
    popupWidth: 360
    popupHeight: 240
    popupTitle: qsTr("Two-way Audio")

    property var owner: null
    property string channelId: ""
    property var channelRight: null
    property string statusText: ""
    property bool canTalk: false
    property bool talking: false
    property int level: 0
    property int peakLevel: 0
    readonly property int talkMode: typeof setting !== "undefined" && setting ? setting.walkieTalkieMode : 0

    // Starts a session for owner on channelId; the previous owner's session
    // ends first.
    function open(newOwner, newChannelId) {
        if (owner && owner !== newOwner)
            _endSession()
        owner = newOwner
        channelId = String(newChannelId)
        canTalk = false
        talking = false
        level = 0
        peakLevel = 0
        statusText = qsTr("Connecting...")
        var rights = typeof dataService !== "undefined" && dataService ? dataService.accessright : null
        channelRight = rights && typeof rights.getArdunChannelRight === "function"
                ? rights.getArdunChannelRight(channelId) : null
        if (!channelRight || !channelRight.audioRight) {
            requestClose()
            return
        }
        visible = true
    }

    // The owner's audio state: success 0 camera side connecting, 1 connected;
    // failure codes -10001 camera input busy, -20001 microphone denied.
    function applyState(from, success, code) {
        if (!owner || from !== owner)
            return
        if (success) {
            canTalk = code === 1
            statusText = code === 1 ? qsTr("Connected") : qsTr("Camera connecting...")
            return
        }
        canTalk = false
        if (talking)
            _transmit(false)
        if (code === -10001)
            statusText = qsTr("Camera audio input has been occupied.")
        else if (code === -20001)
            statusText = qsTr("Microphone access is denied. Allow it in System Settings > Privacy & Security > Microphone.")
        else
            statusText = qsTr("Failed to initialize audio input.")
    }

    function applyVolume(from, value) {
        if (!owner || from !== owner)
            return
        level = Math.max(0, Math.min(100, Math.round(Number(value) || 0)))
        peakLevel = Math.max(peakLevel, level)
    }

    // The owner went away (its cell closed): nobody is left to tell.
    function ownerGone(gone) {
        if (!owner || gone !== owner)
            return
        owner = null
        talking = false
        canTalk = false
        visible = false
    }

    function requestClose() {
        statusText = qsTr("Wait for release audio data...")
        _endSession()
        visible = false
    }

    function _endSession() {
        var o = owner
        if (!o)
            return
        if (talking)
            _transmit(false)
        owner = null
        canTalk = false
        if (typeof o.onVideoItemCloseTalking === "function")
            o.onVideoItemCloseTalking()
    }

    function _transmit(on) {
        talking = on
        if (owner && typeof owner.onTwoWayAudioTransmit === "function")
            owner.onTwoWayAudioTransmit(on, talkMode === 0)
    }

    // The talk button: held (mode 0) or clicked (mode 1).
    function pressTalk() {
        if (canTalk && talkMode === 0 && !talking)
            _transmit(true)
    }
    function releaseTalk() {
        if (talkMode === 0 && talking)
            _transmit(false)
    }
    function clickTalk() {
        if (canTalk && talkMode === 1)
            _transmit(!talking)
    }

    onCloseRequested: requestClose()

    Connections {
        target: panel.channelRight
        ignoreUnknownSignals: true
        function onAudioRightChanged() {
            if (panel.channelRight && !panel.channelRight.audioRight)
                panel.requestClose()
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        ZoltText {
            objectName: "talkStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            width: panel.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: panel.statusText
            color: "white"
            fontSize: 14
        }
        Item {
            objectName: "talkMeter"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 240
            height: 8
            Rectangle { anchors.fill: parent; radius: 4; color: "#3c4046" }
            Rectangle { width: parent.width * panel.level / 100; height: parent.height; radius: 4; color: "#27D28E" }
            Rectangle { x: parent.width * panel.peakLevel / 100 - 2; width: 2; height: parent.height; color: "white" }
        }
        Rectangle {
            objectName: "talkButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: 32
            opacity: panel.canTalk ? 1 : 0.4
            color: panel.talking ? "#27D28E" : "#4a4f56"
            ZoltText {
                anchors.centerIn: parent
                text: "🎙"
                fontSize: 24
            }
            MouseArea {
                anchors.fill: parent
                enabled: panel.canTalk
                onPressed: panel.pressTalk()
                onReleased: panel.releaseTalk()
                onCanceled: panel.releaseTalk()
                onClicked: panel.clickTalk()
            }
        }
    }
}
