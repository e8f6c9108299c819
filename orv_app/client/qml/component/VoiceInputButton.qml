import QtQuick

// Starts the operating system's voice typing into a target field. Shown only
// where voice typing exists and the user enabled it.
TransparentTextButton {
    id: btn
    property Item target: null
    property bool voiceActive: false
    width: 28
    height: 28
    text: "\uD83C\uDFA4"
    containsActive: voiceActive
    visible: setting.enableVoiceInput && voiceInputHelper.isSupported

    onClicked: {
        if (!btn.target)
            return
        if (typeof btn.target.forceInputFocus === "function")
            btn.target.forceInputFocus()
        else
            btn.target.forceActiveFocus()
        triggerTimer.restart()
    }

    Timer {
        id: triggerTimer
        interval: 80
        onTriggered: {
            if (voiceInputHelper.triggerOSVoiceInput())
                btn.voiceActive = true
            else
                console.warn("[VoiceInputButton] voice typing could not be started")
        }
    }

    Connections {
        target: btn.target
        ignoreUnknownSignals: true
        function onActiveFocusChanged() {
            if (!btn.target.activeFocus && btn.voiceActive) {
                voiceInputHelper.stopOSVoiceInput()
                btn.voiceActive = false
            }
        }
    }
}
