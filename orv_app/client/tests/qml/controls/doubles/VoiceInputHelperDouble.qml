import QtQuick

// Voice typing helper as on Linux: not supported unless a test says so.
QtObject {
    property bool isSupported: false
    property bool triggerResult: true
    property int triggers: 0
    property int stops: 0
    function reset() { isSupported = false; triggerResult = true; triggers = 0; stops = 0 }
    function triggerOSVoiceInput() { ++triggers; return triggerResult }
    function stopOSVoiceInput() { ++stops }
}
