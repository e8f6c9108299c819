import QtQuick

// Starts the operating system's voice typing into a target field and closes
// it when the field loses focus. Shown only where voice typing exists and the
// user enabled it.
TransparentButton {
    id: btn
    property Item target: null
    property bool voiceActive: false
    // What counts is the inner editor's focus: a wrapper (a FocusScope with
    // buttons of its own) may keep focus while its editor loses it.
    readonly property bool targetFocused: {
        if (!btn.target)
            return false
        if (btn.target.inputActiveFocus !== undefined)
            return btn.target.inputActiveFocus
        if (btn.target.textInput)
            return btn.target.textInput.activeFocus
        return btn.target.activeFocus
    }
    width: 32
    height: 32
    isCircle: true
    iconSource: "../images/ic_microphone_cell.svg"
    iconMarign: 6
    tooltip: qsTr("Voice input")
    containsActive: voiceActive
    visible: setting.enableVoiceInput && voiceInputHelper.isSupported

    onClicked: {
        if (!btn.target)
            return
        if (typeof btn.target.forceInputFocus === "function")
            btn.target.forceInputFocus()
        else
            btn.target.forceActiveFocus()
        // One event-loop pass for the focus change before the shortcut goes
        // out; a second click inside it restarts the wait and sends one.
        triggerTimer.restart()
    }

    onTargetFocusedChanged: {
        if (!btn.targetFocused && btn.voiceActive) {
            voiceInputHelper.stopOSVoiceInput()
            btn.voiceActive = false
        }
    }

    Timer {
        id: triggerTimer
        interval: 80
        onTriggered: {
            if (voiceInputHelper.triggerOSVoiceInput())
                btn.voiceActive = true
            else
                console.warn("VoiceInputButton: triggerOSVoiceInput() returned false")
        }
    }
}
