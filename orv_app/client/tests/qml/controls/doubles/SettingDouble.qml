import QtQuick

// Test double of the user settings: font step, flags the controls write, and
// the typed-text history kept per record id.
QtObject {
    property int fontOffset: 0
    property bool enableBeep: true
    property bool enableVoiceInput: false
    property string preferLanguage: "en"
    property bool showQuickStart: true
    property string lastBootVersion: ""
    property bool quickDialogVisible: false
    property int infoHintStarts: 0
    property var history: ({})
    property string loginProfileHiddenServerTypes: ""
    property int sequentialInterval: 10000
    property int walkieTalkieMode: 0
    property bool showChannelIndex: false
    property string exportClientPath: "/home/user/Videos/exports"
    property bool enableH264Watermark: false
    property bool enableFaceBlur: false

    signal historyTextRecordChanged(string recordID)

    function reset() {
        fontOffset = 0; enableBeep = true; enableVoiceInput = false
        preferLanguage = "en"; showQuickStart = true; lastBootVersion = ""
        quickDialogVisible = false; infoHintStarts = 0; history = ({})
        loginProfileHiddenServerTypes = ""; sequentialInterval = 10000
        walkieTalkieMode = 0; showChannelIndex = false
        exportClientPath = "/home/user/Videos/exports"
        enableH264Watermark = false; enableFaceBlur = false
    }

    function startShowInfoHint() { ++infoHintStarts }
    function setExportClientPath(path) { exportClientPath = path }
    function eventRuleFormSetting(name) { return "" }

    function getHistoryTextRecord(recordID) {
        return history[recordID] ? history[recordID].slice() : []
    }

    function appendHistoryTextRecord(recordID, text) {
        var list = history[recordID] ? history[recordID] : []
        list.push(text)
        history[recordID] = list
        historyTextRecordChanged(recordID)
    }
}
