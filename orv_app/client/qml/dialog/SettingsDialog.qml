import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import "../component"
import "../compat"
import "../xrandr.js" as Xrandr

// The client's preferences. Every page edits a staged copy of the settings
// (`propSet`); nothing reaches the settings before "Save", so closing
// discards. A few buttons act at once (account removal, log collection, web
// pages, screen modes, quick tips); they say so where they are. Every open
// reloads the staged copy, so an abandoned edit never survives a close.
BaseDialog {
    id: dlg
    objectName: "settingsDialog"
    title: qsTr("Settings")
    width: 850
    height: 550
    minimumWidth: 850
    minimumHeight: 400
    resizableOnLocalDisplay: true

    // Page shown on the next open (-1: the first page); reset after use.
    property int initialTabIndex: -1
    readonly property int tutorialTabIndex: 6
    property int currentPage: 0
    property bool modified: false
    property bool loading: false
    // The letter keys that toggle debug mode, typed one after another.
    property string debugKeySequence: "ZDBG"
    property string _typed: ""

    signal resetAllQuickTips()
    signal proxySettingChanged()
    signal updateLoginDialog()
    signal showQuickStartDialog()
    signal getLogs(bool withClient, bool withServer)
    signal resetPanelHeight()
    signal accepted()
    // "Open Event Notification Settings": the main frame's dialog.
    signal eventNotificationSettingsRequested()

    // Staged copy: one field per edited setting. Lists count as changed only
    // when a new list is assigned, so list edits always assign a fresh list.
    QtObject {
        id: propSet
        property bool alwaysShowToolbar
        property bool showChannelIndex
        property string osdColor
        property bool showCellDetail
        property int defaultOpenItem
        property bool openInFullScreen
        property int timelineRange
        property bool enableCellFlash
        property bool enableBeep
        property bool showIconName
        property int emapIconSize
        property int snapshotTarget
        property string snapshotClientPath
        property string snapshotServerPath
        property bool snapshotTargetConfirm
        property string snapshotFormat
        property bool snapshotWithTimestamp
        property bool snapshotWithChannelName
        property bool snapshotWithServerName
        property int preferVideoSizePolicy
        property string preferVideoCodec
        property string renderBackend
        property bool defaultUseHwaccel
        property bool useMultiThreadDecode
        property int maxHwAccelCount
        property bool enableAntiAliasing
        property bool enableLoadBalance
        property int liveBufferLength
        property int maxSyncCount
        property bool enableFAT32Export
        property bool showQuickStart
        property bool showPlaybackMilliSec
        property bool keepAspectRatio
        property string proxyMethod
        property string proxyType
        property string proxyHost
        property int proxyPort
        property string proxyUserName
        property string proxyPassword
        property bool enableProxyAuth
        property bool enableProxyOSAuth
        property string proxyOSUserName
        property string proxyOSPassword
        property string zidRegion
        property int viewShiftMode
        property bool alwaysShowGridLine
        property bool enableAnnouncementGopMode
        property bool enableNoiseReduction
        property bool enableCameraNoiseReduction
        property bool enableAudioEnhancement
        property int audioStartupMode
        property bool analyticsOptIn
        property bool enableH264Watermark
        property bool hidePlaybackOsd
        property bool enableFaceProfileMultiServer
        property bool enableObjectFinder
        property bool enableDeepSearch
        property bool showDeepSearchConfidence
        property bool enableTimelapse
        property bool enableFaceBlur
        property bool enableLiveFaceBlur
        property real liveFaceBlurThreshold
        property bool enableAudioIntel
        property bool enableSoundDetection
        property var audioKeywords: []
        property bool enableAudioStt
        property bool audioSttPrivacyAccepted
        property string audioSttModelId
        property bool audioSttBeamSearch
        property bool enableAudioSed
        property var audioSedCategories: []
        property bool enableEnhancedDashboard
        property bool enableAiDetectionMapping
        property bool enableOsmEmap
        property bool enableAiAgentControl
        property bool enableEventPreviewTimeline
        property bool enableVoiceInput
        property bool enableServerQrCode
        property bool enableSocks5Proxy
        property bool enableDynamicViewIcon
        property bool enableNativeEventRule
        property bool forceAutonomyProxy
        property bool enableMigrationDetection
        property bool enableCellActionIcon
        property bool enableWalkieTalkie
        property int walkieTalkieMode
        // Display page: output state, not settings.
        property string videoOutput
        property string secondVideoOutput
        property string prevMode
        property int resolutionIndex: -1
        property int secondResolutionIndex: -1
    }
    property alias propSet: propSet

    // The order settings are written in. Within the audio-analysis group the
    // master switch goes first and the model choice is in place before the
    // speech switch changes, so the speech engine is reconfigured once.
    readonly property var writeOrder: [
        "alwaysShowToolbar", "showChannelIndex", "osdColor", "showCellDetail", "defaultOpenItem",
        "openInFullScreen", "timelineRange", "enableCellFlash", "enableBeep", "showIconName", "emapIconSize",
        "snapshotTarget", "snapshotClientPath", "snapshotServerPath", "snapshotTargetConfirm", "snapshotFormat",
        "snapshotWithTimestamp", "snapshotWithChannelName", "snapshotWithServerName", "preferVideoSizePolicy",
        "preferVideoCodec", "renderBackend", "defaultUseHwaccel", "useMultiThreadDecode", "maxHwAccelCount",
        "enableAntiAliasing", "enableLoadBalance", "liveBufferLength", "maxSyncCount", "enableFAT32Export",
        "showQuickStart", "showPlaybackMilliSec", "keepAspectRatio",
        "proxyMethod", "proxyType", "proxyHost", "proxyPort", "proxyUserName", "proxyPassword",
        "enableProxyAuth", "enableProxyOSAuth", "proxyOSUserName", "proxyOSPassword",
        "zidRegion", "viewShiftMode", "alwaysShowGridLine", "enableAnnouncementGopMode", "enableNoiseReduction",
        "enableCameraNoiseReduction", "enableAudioEnhancement", "audioStartupMode", "analyticsOptIn",
        "enableH264Watermark", "hidePlaybackOsd", "enableFaceProfileMultiServer", "enableObjectFinder",
        "enableDeepSearch", "showDeepSearchConfidence", "enableTimelapse", "enableFaceBlur", "enableLiveFaceBlur",
        "liveFaceBlurThreshold",
        "enableAudioIntel", "enableSoundDetection", "audioKeywords", "audioSttPrivacyAccepted", "audioSttModelId",
        "audioSttBeamSearch", "enableAudioStt", "enableAudioSed", "audioSedCategories",
        "enableEnhancedDashboard", "enableAiDetectionMapping", "enableOsmEmap", "enableAiAgentControl",
        "enableEventPreviewTimeline", "enableVoiceInput", "enableServerQrCode", "enableSocks5Proxy",
        "enableDynamicViewIcon", "enableNativeEventRule", "forceAutonomyProxy", "enableMigrationDetection",
        "enableCellActionIcon", "enableWalkieTalkie", "walkieTalkieMode"
    ]

    readonly property bool loggedIn: dataService.isLoggedIn === true
    readonly property var rights: dataService.accessright
    readonly property bool adminUser: !!rights && (rights.isAdminRole === true || rights.isAdminGroup === true)
    readonly property bool saveEnabled: modified && propSet.maxHwAccelCount !== 0 && propSet.maxSyncCount !== 0

    // Sidebar rows in their order; `page` is the index in the page stack.
    readonly property var pageTable: [
        { page: 0, key: "general", label: qsTr("General") },
        { page: 1, key: "server", label: globalData.isNelvo() ? qsTr("System/Surveillance") : qsTr("Server") },
        { page: 2, key: "alerts", label: qsTr("Alerts") },
        { page: 3, key: "emap", label: qsTr("E-Map") },
        { page: 4, key: "snapshot", label: qsTr("Snapshot") },
        { page: 5, key: "advanced", label: qsTr("Advanced") },
        { page: 6, key: "tutorial", label: qsTr("Tutorial") },
        { page: 12, key: "helpUsDebug", label: qsTr("Help us debug") },
        { page: 7, key: "proxy", label: qsTr("Proxy") },
        { page: 8, key: "display", label: qsTr("Display") },
        { page: 11, key: "aiAgentControl", label: qsTr("AI Agent Control") },
        { page: 10, key: "zid", label: qsTr("ZOLT account") },
        { page: 9, key: "experimental", label: qsTr("Experimental Features") }
    ]

    function pageShown(page) {
        const debug = globalData.enableDebug === true
        switch (page) {
        case 1: return debug || (globalData.isDaros === true && loggedIn)
        case 7: return debug || globalData.isZOLTMachine !== true
        case 8: return debug || globalData.isKLX === true
        // The automation endpoint runs on every desktop this client is built for.
        case 11: return true
        case 10: return debug || (globalData.isDaros !== true && globalData.isZIDEnabled === true)
        case 9: return debug || setting.showExperimentalFeatures === true
        default: return true
        }
    }

    // Shows `page`, or the first visible row when that page is hidden.
    function selectPage(page) {
        if (!pageShown(page)) {
            for (let i = 0; i < pageTable.length; ++i) {
                if (pageShown(pageTable[i].page)) {
                    page = pageTable[i].page
                    break
                }
            }
        }
        currentPage = page
    }

    function load() {
        loading = true
        for (let i = 0; i < writeOrder.length; ++i) {
            const name = writeOrder[i]
            const v = setting[name]
            propSet[name] = Array.isArray(v) || (v && typeof v === "object" && v.length !== undefined)
                ? Array.prototype.slice.call(v) : v
        }
        if (globalData.enableDebug === true || globalData.isKLX === true)
            fillHdmiLists()
        keywordRows = Array.prototype.slice.call(propSet.audioKeywords)
        loading = false
        modified = false
        selectPage(initialTabIndex >= 0 ? initialTabIndex : 0)
        initialTabIndex = -1
        if (typeof advancedPage.refreshFields === "function")
            advancedPage.refreshFields()
    }

    function writeBack() {
        for (let i = 0; i < writeOrder.length; ++i)
            setting[writeOrder[i]] = propSet[writeOrder[i]]
        // The server-side media service has no controls here: always off.
        setting.solenUrl = ""
        setting.enableSolen = false
        modified = false
    }

    function proxyChanged() {
        if (propSet.proxyMethod !== "NoProxy"
                && (propSet.proxyType !== setting.proxyType || propSet.enableSocks5Proxy !== setting.enableSocks5Proxy))
            return true
        return propSet.proxyMethod !== setting.proxyMethod || propSet.proxyHost !== setting.proxyHost
            || propSet.proxyPort !== setting.proxyPort || propSet.proxyUserName !== setting.proxyUserName
            || propSet.proxyPassword !== setting.proxyPassword || propSet.enableProxyAuth !== setting.enableProxyAuth
            || propSet.enableProxyOSAuth !== setting.enableProxyOSAuth
            || propSet.proxyOSUserName !== setting.proxyOSUserName
            || propSet.proxyOSPassword !== setting.proxyOSPassword
    }

    // Only a Windows build switches rendering backends, and not while it runs
    // the software renderer.
    function restartRequired() {
        if (Qt.platform.os !== "windows" || globalData.usingSWRender === true)
            return false
        const staged = propSet.renderBackend !== "" ? propSet.renderBackend : setting.autoDetectedRenderBackend
        return !setting.isSameRenderBackend(staged, setting.runningRenderBackend)
    }

    function askRestart(onNo) {
        ask(qsTr("Changing the rendering backend requires restarting the application. Do you want to restart now?"),
            function () {
                if (loggedIn)
                    globalData.restartAppWithoutRenderOverride()
                else
                    globalData.restartAppWithoutRenderOverrideAndSkipAutoLogin()
            }, onNo)
    }

    function save() {
        if (!saveEnabled)
            return
        if (proxyChanged() && loggedIn) {
            ask(qsTr("You will be disconnected from the server if you change the proxy settings. Do you want to continue?"),
                function () {
                    const restart = restartRequired()
                    writeBack()
                    dlg.proxySettingChanged()
                    if (restart)
                        askRestart(function () { dlg.close() })
                    else
                        dlg.close()
                }, null)
            return
        }
        const restart = restartRequired()
        writeBack()
        if (restart)
            askRestart(null)
    }

    // Esc, the close button and the proxy flow's close come here.
    function requestClose() {
        if (modified)
            ask(qsTr("Closing the Settings window discards unsaved changes. Do you want to continue?"),
                function () { dlg.close() }, null)
        else
            dlg.close()
    }

    // Yes/No question over the dialog; the dialog is raised again after it.
    function ask(text, onYes, onNo) {
        confirm.description = text
        confirm.yesHandler = onYes
        confirm.noHandler = onNo
        confirm.showAtCenter()
    }

    // Keyword rows mirror the staged list; every edit assigns a fresh list.
    // An added empty row joins the list on its first keystroke.
    readonly property int maxKeywords: 50
    property var keywordRows: []
    function syncKeywords() { propSet.audioKeywords = keywordRows.filter(function (k) { return k !== "" }) }
    function editKeyword(index, text) {
        const rows = keywordRows.slice()
        rows[index] = text
        keywordRows = rows
        syncKeywords()
    }
    function addKeyword() {
        if (keywordRows.length < maxKeywords)
            keywordRows = keywordRows.concat([""])
    }
    function removeKeyword(index) {
        const rows = keywordRows.slice()
        rows.splice(index, 1)
        keywordRows = rows
        syncKeywords()
    }
    function toggleCategory(id) {
        const list = Array.prototype.slice.call(propSet.audioSedCategories)
        const at = list.indexOf(id)
        if (at >= 0)
            list.splice(at, 1)
        else
            list.push(id)
        propSet.audioSedCategories = list
    }
    // Speech acts at once: on also turns the master on, in the staged copy
    // and the setting; off leaves the master on.
    // Switching speech on also fetches the chosen model when it is not on
    // disk yet.
    function setSpeech(on) {
        if (on) {
            propSet.enableAudioIntel = true
            setting.enableAudioIntel = true
        }
        propSet.enableAudioStt = on
        setting.enableAudioStt = on
        if (on && experimentalPage.sttModelState !== 1 && experimentalPage.sttModelState !== 2)
            experimentalPage.callStt("downloadSelectedModel")
    }
    // Deleting the model the saved setting runs while speech is on switches
    // speech off first, so that the engine lets go of its files; deleting
    // another model returns the choice to the saved one.
    function deleteSpeechModel() {
        const mgr = experimentalPage.sttMgr
        const selected = mgr && mgr.selectedModelId !== undefined ? String(mgr.selectedModelId) : propSet.audioSttModelId
        const inUse = selected === setting.audioSttModelId
        if (inUse && propSet.enableAudioStt) {
            propSet.enableAudioStt = false
            setting.enableAudioStt = false
        }
        experimentalPage.callStt("deleteSelectedModel")
        if (!inUse)
            selectSpeechModel(setting.audioSttModelId)
    }
    function selectSpeechModel(id) {
        propSet.audioSttModelId = id
        const mgr = experimentalPage.sttMgr
        if (mgr && mgr.selectedModelId !== undefined)
            mgr.selectedModelId = id
    }
    function deleteSoundModel() {
        if (propSet.enableAudioSed) {
            propSet.enableAudioSed = false
            setting.enableAudioSed = false
        }
        experimentalPage.callStt("deleteSedModel")
    }
    // Deep Search model sources: every server with a people-search service
    // that searches by description on an existing camera, once. The list
    // holds the services' records; their search flags live on the
    // channel's service object.
    function setDeepSearchSources() {
        const t = experimentalPage.translator
        if (!t)
            return
        t.clearModelSources()
        const services = dataService.getHumanServices() || []
        const seen = {}
        for (let i = 0; i < services.length; ++i) {
            const record = services[i]
            const ch = record ? dataService.getChannel(record.channel_guid) : null
            if (!ch || ch.isRemoved === true)
                continue
            const svc = ch.getAiService(record.subj_name)
            if (!svc || !(svc.humanSearchSemantics === true || svc.humanSearchCaptioning === true))
                continue
            const server = dataService.getAutonomyByChannelID(ch.channelID)
            if (!server || seen[server.guid])
                continue
            seen[server.guid] = true
            t.addModelSource(server.urlWoPrefix() + "/zavuzora/apis/v2/deepsearch/language_models", server.sid(), server.guid)
        }
    }
    function downloadDeepSearchModel() {
        setDeepSearchSources()
        if (experimentalPage.translator)
            experimentalPage.translator.downloadModel()
    }
    function testTranslation(text) {
        const t = experimentalPage.translator
        if (!t || experimentalPage.dsModelState !== 2) {
            experimentalPage.translationResult = qsTr("Model not ready.")
            return
        }
        t.preloadEngine()
        experimentalPage.translationResult = qsTr("Translating…")
        experimentalPage.pendingTranslation = experimentalPage.nextTranslationId++
        t.translateToEnglish(experimentalPage.pendingTranslation, text)
    }
    // An export is sealed with a pass-phrase typed twice: one typo would make
    // a file nobody can open.
    function profilePassphrasesMatch() {
        return experimentalPage.passphrase === experimentalPage.passphraseConfirm
    }
    function requestProfileExport() {
        experimentalPage.trimmedProfiles = []
        if (!profilePassphrasesMatch()) {
            experimentalPage.statusOk = false
            experimentalPage.status = qsTr("The pass-phrases do not match. Type the same pass-phrase twice.")
            return
        }
        exportDialog.open()
    }
    function requestProfileImport() {
        importDialog.open()
    }
    // The failure line names the reason the export or import gave.
    function profileFailureText(prefix) {
        const reason = globalData.lastProfileTransferError()
        return reason !== "" ? prefix + ": " + reason : prefix + "."
    }
    function exportProfiles(url) {
        experimentalPage.trimmedProfiles = []
        if (!profilePassphrasesMatch()) {
            experimentalPage.statusOk = false
            experimentalPage.status = qsTr("The pass-phrases do not match. Type the same pass-phrase twice.")
            return
        }
        let path = String(url).replace(Qt.platform.os === "windows" ? /^file:\/\/\// : /^file:\/\//, "")
        path = decodeURIComponent(path)
        if (!/\.json$/i.test(path))
            path += ".json"
        const ok = globalData.exportLoginProfiles(path, experimentalPage.passphrase)
        experimentalPage.statusOk = ok
        experimentalPage.status = ok ? qsTr("Profiles exported successfully to: %1").arg(path)
                                     : profileFailureText(qsTr("Export failed"))
    }
    function importProfiles(url) {
        const path = decodeURIComponent(String(url).replace(Qt.platform.os === "windows" ? /^file:\/\/\// : /^file:\/\//, ""))
        experimentalPage.trimmedProfiles = []
        const ok = globalData.importLoginProfiles(path, experimentalPage.passphrase)
        experimentalPage.statusOk = ok
        experimentalPage.status = ok ? qsTr("Profiles imported successfully from: %1").arg(path)
                                     : profileFailureText(qsTr("Import failed"))
    }
    // Profiles of the file that the 100-profile limit left out, by name (the
    // GUID for a profile without one).
    Connections {
        target: globalData
        ignoreUnknownSignals: true
        function onProfileImportTrimmed(profileGUIDs) {
            const names = globalData.lastImportTrimmedProfileNames()
            experimentalPage.trimmedProfiles = profileGUIDs.map(function (guid, i) {
                return names[i] ? names[i] : guid
            })
        }
    }

    function onKeyTyped(text) {
        if (text.length !== 1 || !/[A-Za-z]/.test(text))
            return
        _typed = (_typed + text.toUpperCase()).slice(-debugKeySequence.length)
        if (_typed === debugKeySequence.toUpperCase()) {
            _typed = ""
            globalData.enableDebug = !globalData.enableDebug
        }
    }

    onEscapeKeyPressed: if (!accountRemoval.visible) requestClose()
    onVisibleChanged: {
        if (visible) {
            accountsPage.rebuild()
            load()
        } else if (setting.showInfoHint && loggedIn) {
            setting.startShowInfoHint()
        }
    }
    Component.onCompleted: {
        for (let i = 0; i < writeOrder.length; ++i)
            propSet[writeOrder[i] + "Changed"].connect(function () { if (!dlg.loading) dlg.modified = true })
    }

    ConfirmDialog {
        id: confirm
        objectName: "settingsConfirmDialog"
        title: qsTr("Confirm")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        isModalDialog: false
        topLevelWindow: dlg
        height: 210
        property var yesHandler: null
        property var noHandler: null
        onAccept: { const h = yesHandler; yesHandler = null; noHandler = null; dlg.raise(); dlg.requestActivate(); if (h) h() }
        onReject: { const h = noHandler; yesHandler = null; noHandler = null; dlg.raise(); dlg.requestActivate(); if (h) h() }
    }

    // ---- small controls bound to the staged copy ----
    component Group: Column {
        property string heading: ""
        width: parent ? parent.width : 0
        spacing: 10
        Text {
            text: parent.heading
            visible: text !== ""
            color: "#ffffff"
            font.bold: true
            font.pixelSize: 15 + setting.fontOffset
        }
    }
    component StagedCheck: FigmaCheckBox {
        property string field: ""
        autoCheckUpdated: false
        checked: field !== "" && propSet[field] === true
        onClicked: propSet[field] = !propSet[field]
    }
    component StagedSwitch: Row {
        id: sr
        property string field: ""
        property string text: ""
        property alias knob: knob
        spacing: 10
        FigmaSwitchButton {
            id: knob
            objectName: sr.objectName + "_switch"
            checked: sr.field !== "" && propSet[sr.field] === true
            onClicked: {
                propSet[sr.field] = checked
                checked = Qt.binding(function () { return sr.field !== "" && propSet[sr.field] === true })
            }
        }
        Text { text: sr.text; color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
    }
    // Choice: labels and stored values; the first entry shows when the staged
    // value matches none, and the staged value stays until a pick.
    // A group with a switch on the staged setting and an optional text;
    // children go below them.
    component FeatureBox: Group {
        property string field: ""
        property string label: ""
        property string explanation: ""
        StagedSwitch { objectName: "settings_feature_" + parent.field; field: parent.field; text: parent.label }
        Para { visible: text !== ""; text: parent.explanation }
    }
    component StagedChoice: Row {
        id: cr
        property string field: ""
        property string label: ""
        property var labels: []
        property var values: []
        property alias box: combo
        spacing: 12
        Text { text: cr.label; visible: text !== ""; color: "#e6e6e6"; anchors.verticalCenter: parent.verticalCenter
               font.pixelSize: 14 + setting.fontOffset }
        PanelComboBox {
            id: combo
            objectName: cr.objectName + "_box"
            width: 240
            autoUpdate: false
            model: cr.labels
            currentIndex: Math.max(0, cr.values.indexOf(propSet[cr.field]))
            onActivated: function (index) { propSet[cr.field] = cr.values[index] }
        }
    }
    component StagedRadio: FigmaRadioButton {
        property string field: ""
        property var value
        autoUpdate: false
        checked: propSet[field] === value
        onClicked: propSet[field] = value
    }
    component NumberField: FigmaTextField {
        id: nf
        property string field: ""
        property int minimum: 1
        property int maximum: 999
        width: 80
        maximumLength: 3
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        function refresh() { text = propSet[field] > 0 ? String(propSet[field]) : "" }
        // An empty field stores 0, which keeps Save off.
        onTextChanged: {
            if (dlg.loading)
                return
            const n = text === "" ? 0 : Math.min(maximum, Math.max(minimum, parseInt(text, 10)))
            if (propSet[field] !== n)
                propSet[field] = n
        }
    }
    component LinkText: Text {
        signal activated()
        color: "#1c8ae7"
        font.underline: true
        font.pixelSize: 14 + setting.fontOffset
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: parent.activated() }
    }
    component Para: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.WordWrap
        color: "#b3b9bf"
        font.pixelSize: 13 + setting.fontOffset
    }
    // State line and buttons of one downloadable model: model states
    // 0 not downloaded, 1 downloading, 2 ready, 3 error; engine load states
    // 1 and 2 count as loading, 4 as failed.
    component ModelRow: Row {
        id: mr
        property int modelState: 0
        property int progress: 0
        property int loadState: 0
        property string loadError: ""
        property string idleText: ""
        property bool actionsEnabled: false
        signal download()
        signal cancel()
        signal remove()
        spacing: 12
        Text {
            objectName: mr.objectName + "_state"
            anchors.verticalCenter: parent.verticalCenter
            color: mr.modelState === 3 || (mr.modelState === 2 && mr.loadState === 4) ? "#ff6b6b" : "#e6e6e6"
            font.pixelSize: 13 + setting.fontOffset
            text: mr.modelState === 1 ? qsTr("Downloading model… %1%").arg(mr.progress)
                : mr.modelState === 2 ? (mr.loadState === 1 || mr.loadState === 2 ? qsTr("Loading model…")
                                         : mr.loadState === 4 ? qsTr("Model failed to load: %1").arg(mr.loadError)
                                         : qsTr("Model ready"))
                : mr.modelState === 3 ? qsTr("Download failed")
                : mr.idleText
        }
        FigmaButton { objectName: mr.objectName + "_download"; text: qsTr("Download"); visible: mr.modelState === 0
                      enabled: mr.actionsEnabled; onClicked: mr.download() }
        FigmaButton { objectName: mr.objectName + "_cancel"; text: qsTr("Cancel"); visible: mr.modelState === 1
                      onClicked: mr.cancel() }
        FigmaButton { objectName: mr.objectName + "_retry"; text: qsTr("Retry"); visible: mr.modelState === 3
                      enabled: mr.actionsEnabled; onClicked: mr.download() }
        FigmaButton { objectName: mr.objectName + "_delete"; text: qsTr("Delete"); visible: mr.modelState === 2
                      onClicked: mr.remove() }
    }
    // The Deep Search model, made only where the local translator exists.
    Component {
        id: deepSearchModelBox
        Column {
            id: dsBox
            objectName: "settings_deepSearchModel"
            spacing: 8
            readonly property var t: experimentalPage.translator
            readonly property int modelState: experimentalPage.dsModelState
            Text { text: qsTr("Deep Search AI Model"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
            Para { text: qsTr("Deep Search uses an AI model that runs on this computer. It is downloaded once (about %1 MB) and kept for later searches.").arg(533) }
            Row {
                spacing: 12
                Text {
                    objectName: "settings_deepSearchModel_state"
                    anchors.verticalCenter: parent.verticalCenter
                    color: dsBox.modelState === 3 ? "#ff6b6b" : "#e6e6e6"
                    font.pixelSize: 13 + setting.fontOffset
                    text: {
                        const st = dsBox.modelState
                        const t = dsBox.t
                        if (st === 1)
                            return qsTr("Downloading… %1%").arg(Math.round(experimentalPage.num(t.downloadProgress)))
                        if (st === 2) {
                            const mb = Math.round(experimentalPage.num(t.modelSizeBytes) / (1024 * 1024))
                            const version = experimentalPage.str(t.modelVersion)
                            return t.updateAvailable === true
                                    ? qsTr("Ready (%1 MB, v%2) — v%3 available").arg(mb).arg(version).arg(experimentalPage.str(t.availableVersion))
                                    : qsTr("Ready (%1 MB, v%2)").arg(mb).arg(version)
                        }
                        if (st === 3)
                            return qsTr("Download failed")
                        return qsTr("Not downloaded")
                    }
                }
                FigmaButton { objectName: "settings_deepSearchModel_download"; text: qsTr("Download"); visible: dsBox.modelState === 0
                              onClicked: dlg.downloadDeepSearchModel() }
                FigmaButton { objectName: "settings_deepSearchModel_retry"; text: qsTr("Retry"); visible: dsBox.modelState === 3
                              onClicked: dlg.downloadDeepSearchModel() }
                FigmaButton { objectName: "settings_deepSearchModel_update"; text: qsTr("Update")
                              visible: dsBox.modelState === 2 && dsBox.t.updateAvailable === true
                              onClicked: dlg.downloadDeepSearchModel() }
                FigmaButton { objectName: "settings_deepSearchModel_cancel"; text: qsTr("Cancel"); visible: dsBox.modelState === 1
                              onClicked: dsBox.t.cancelDownload() }
                FigmaButton { objectName: "settings_deepSearchModel_delete"; text: qsTr("Delete"); visible: dsBox.modelState === 2
                              onClicked: deepSearchDelete.showAtCenter() }
            }
            Row {
                spacing: 8
                FigmaTextField {
                    id: testInput
                    objectName: "settings_translationInput"
                    width: 320
                    hintText: qsTr("Type text in any language to test…")
                    enabled: dsBox.modelState === 2
                }
                FigmaButton { objectName: "settings_translate"; text: qsTr("Translate"); onClicked: dlg.testTranslation(testInput.text) }
            }
            Para { objectName: "settings_translationResult"; visible: text !== ""; text: experimentalPage.translationResult }
            // A model already on disk: its sources, then a look for a newer one.
            Component.onCompleted: {
                if (modelState === 2) {
                    dlg.setDeepSearchSources()
                    t.checkForUpdate()
                }
            }
        }
    }
    component SettingsPage: FigmaScrollView {
        id: pg
        default property alias rows: col.data
        clip: true
        Column { id: col; width: pg.availableWidth; spacing: 24; topPadding: 4; bottomPadding: 24 }
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.topMargin: dlg.dragStripHeight
        focus: true
        Keys.onPressed: function (event) {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = false
                return
            }
            dlg.onKeyTyped(event.text)
            event.accepted = false
        }

        // ---- sidebar ----
        Column {
            id: sidebar
            objectName: "settingsSidebar"
            x: 12
            width: 180
            Repeater {
                model: dlg.pageTable
                delegate: Rectangle {
                    required property var modelData
                    objectName: "settings_sidebarItem_" + modelData.key
                    visible: dlg.pageShown(modelData.page)
                    width: 180
                    height: visible ? 40 : 0
                    color: dlg.currentPage === modelData.page ? "#1c8ae7" : (rowArea.containsMouse ? "#33393f" : "transparent")
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.onPressAction: dlg.selectPage(modelData.page)
                    Text {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        color: "#ffffff"
                        font.pixelSize: 14 + setting.fontOffset
                    }
                    MouseArea { id: rowArea; anchors.fill: parent; hoverEnabled: true; onClicked: dlg.selectPage(modelData.page) }
                }
            }
        }

        // ---- pages, by page index ----
        StackLayout {
            id: pages
            objectName: "settingsPages"
            x: sidebar.x + sidebar.width + 24
            width: parent.width - x - 24
            height: parent.height - footer.height - 16
            currentIndex: dlg.currentPage

            SettingsPage {   // 0 General
                objectName: "settingsPage_general"
                Group {
                    heading: qsTr("Grid View")
                    StagedCheck { field: "alwaysShowToolbar"; text: qsTr("Always show the toolbar") }
                    StagedCheck {
                        objectName: "settings_showChannelIndex"
                        field: "showChannelIndex"
                        text: qsTr("Include channel index in channel names")
                        enabled: dataService.isKeldrum !== true
                        checked: dataService.isKeldrum !== true && propSet.showChannelIndex
                    }
                    StagedCheck { field: "showCellDetail"; text: qsTr("Display stream information") }
                    StagedCheck { field: "showPlaybackMilliSec"; text: qsTr("Display milliseconds during playback") }
                    StagedCheck { field: "keepAspectRatio"; text: qsTr("Keep aspect ratio") }
                    Row {
                        spacing: 12
                        Text { text: qsTr("Display text color"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
                        Rectangle {
                            objectName: "settings_osdColor"
                            width: 40; height: 18; border.color: "#8d969e"
                            color: propSet.osdColor !== "" ? propSet.osdColor : "white"
                            MouseArea { anchors.fill: parent; onClicked: colorDialog.open() }
                        }
                    }
                }
                Group {
                    heading: qsTr("Audio")
                    Para { text: qsTr("Choose whether camera audio plays automatically when opening a Camera Unit. \"Remember last state\" stores your per-camera audio preference. The master volume control in the top toolbar mutes audio for all cameras and is managed separately from this setting.") }
                    StagedChoice {
                        field: "audioStartupMode"
                        label: qsTr("Default audio when opening Camera Unit")
                        labels: [qsTr("Off"), qsTr("On"), qsTr("Remember last state")]
                        values: [0, 1, 2]
                    }
                }
                Group {
                    heading: qsTr("Login View")
                    StagedChoice {
                        field: "defaultOpenItem"
                        label: qsTr("After login, automatically open with")
                        labels: [qsTr("The view last opened"), qsTr("2x2 sequential mode")]
                        values: [0, 1]
                    }
                    StagedCheck { field: "openInFullScreen"; text: qsTr("Open in full screen") }
                    FigmaButton {
                        visible: globalData.enableDebug === true
                        text: qsTr("Restart App")
                        onClicked: globalData.restartApp()
                    }
                }
                Group {
                    heading: qsTr("Timeline")
                    StagedChoice {
                        objectName: "settings_timelineRange"
                        field: "timelineRange"
                        label: qsTr("Default span:")
                        labels: [qsTr("15 Minutes"), qsTr("30 Minutes"), qsTr("1 Hour"), qsTr("2 Hours"), qsTr("4 Hours"),
                                 qsTr("8 Hours"), qsTr("12 Hours"), qsTr("24 Hours")]
                        values: [900, 1800, 3600, 7200, 14400, 28800, 43200, 86400]
                        ToolTipInfo { tip: qsTr("The longer the timeline span is, the less often you need to move the timeline to browse recordings or locate events. You can also zoom in or zoom out on the timeline to adjust the span when needed.") }
                    }
                }
                Group {
                    objectName: "settings_experienceProgram"
                    heading: qsTr("Experience Improvement Program")
                    visible: analyticsFeatureEnabled === true
                    StagedSwitch { objectName: "settings_analyticsOptIn"; field: "analyticsOptIn"; text: qsTr("Share usage data") }
                    Para {
                        objectName: "settings_analyticsText"
                        text: qsTr("Share how you use %1 and help us improve your experience! %1 only collects information on your usage and not your personal data. All usage data will be handled according to our Privacy Policy.").arg(globalData.clientName)
                    }
                    LinkText {
                        objectName: "settings_privacyPolicy"
                        text: qsTr("Privacy Policy")
                        onActivated: dataService.openUrl(setting.privacyPolicyUrl)
                    }
                    FigmaButton {
                        objectName: "settings_resetAnalyticsPrompt"
                        visible: globalData.enableDebug === true
                        text: qsTr("Reset analytics prompt (debug)")
                        // Acts at once, outside the staged copy.
                        onClicked: {
                            setting.analyticsPromptShown = false
                            setting.analyticsOptIn = false
                        }
                    }
                }
            }

            SettingsPage {   // 1 Server
                objectName: "settingsPage_server"
                Group {
                    heading: qsTr("System Settings")
                    Para { text: qsTr("Open %1 webpages to configure settings of Network Manager, Storage Space, Control Panel, Kivlog Center, etc.").arg(dlg.isNelvo() ? "Nelvo" : dataService.appName) }
                    FigmaButton {
                        objectName: "settings_openSystemSettings"
                        text: qsTr("Open")
                        enabled: dlg.adminUser
                        onClicked: { dataService.openUrl(dlg.systemSettingsUrl()); dlg.close() }
                    }
                }
                Group {
                    heading: qsTr("Surveillance Settings")
                    Para { text: qsTr("Open %1 webpages to configure more settings about Camera Settings, Recording Storage, Event Rules, Surveillance Privileges, etc.").arg(dataService.appName) }
                    FigmaButton {
                        text: qsTr("Open")
                        enabled: dlg.adminUser
                        onClicked: { dataService.openORVProWebPage(); dlg.close() }
                    }
                }
            }

            SettingsPage {   // 2 Alerts
                objectName: "settingsPage_alerts"
                Group {
                    heading: qsTr("Alert Settings")
                    StagedCheck { field: "enableCellFlash"; text: qsTr("Highlight camera frame when there is an event") }
                    StagedCheck { field: "enableBeep"; text: qsTr("Play sound for notifications") }
                    FigmaButton {
                        objectName: "settings_openEventNotification"
                        visible: dlg.loggedIn
                        text: qsTr("Open Event Notification Settings")
                        onClicked: {
                            const open = function () { dlg.close(); dlg.eventNotificationSettingsRequested() }
                            if (dlg.modified)
                                dlg.ask(qsTr("Closing the Settings window discards unsaved changes. Do you want to continue?"), open, null)
                            else
                                open()
                        }
                    }
                    StagedCheck { field: "enableAnnouncementGopMode"; text: qsTr("Enable accurate screenshots automatically when the server supports it") }
                    Para { text: qsTr("When using a large GOP (Group of Pictures) stream, enabling accurate screenshots allows you to capture the exact moment an event occurs, but this will consume more computing power.") }
                }
            }

            SettingsPage {   // 3 E-Map
                objectName: "settingsPage_emap"
                Group {
                    heading: qsTr("Icon Settings")
                    StagedCheck { field: "showIconName"; text: qsTr("Always display icon name") }
                    StagedChoice {
                        field: "emapIconSize"
                        label: qsTr("Icon size")
                        labels: [qsTr("Small"), qsTr("Medium_v2"), qsTr("Large")]
                        values: [24, 30, 36]
                    }
                }
            }

            SettingsPage {   // 4 Snapshot
                objectName: "settingsPage_snapshot"
                Group {
                    heading: qsTr("Destination")
                    Row {
                        spacing: 12
                        Text { text: qsTr("Path"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
                        FigmaTextField { width: 380; readOnly: true; text: propSet.snapshotClientPath }
                        FigmaButton {
                            text: "\u2026"
                            onClicked: {
                                folderDialog.initialFolder = "file://" + (propSet.snapshotClientPath !== ""
                                                                          ? propSet.snapshotClientPath : globalData.dataDirPath)
                                folderDialog.open()
                            }
                        }
                    }
                    StagedCheck { field: "snapshotTargetConfirm"; text: qsTr("Always ask where to save snapshots") }
                }
                Group {
                    heading: qsTr("Format")
                    StagedChoice { field: "snapshotFormat"; label: qsTr("Format"); labels: ["JPG", "PNG", "BMP"]; values: ["JPG", "PNG", "BMP"] }
                    StagedCheck { field: "snapshotWithTimestamp"; text: qsTr("Include timestamp") }
                    StagedCheck { field: "snapshotWithChannelName"; text: qsTr("Include channel name") }
                    StagedCheck { field: "snapshotWithServerName"; text: qsTr("Include server name") }
                }
            }

            SettingsPage {   // 5 Advanced
                id: advancedPage
                objectName: "settingsPage_advanced"
                function refreshFields() { hwField.refresh(); syncField.refresh() }
                Group {
                    heading: qsTr("Live") + " : " + qsTr("Stream option preferences")
                    StagedChoice { field: "preferVideoSizePolicy"; label: qsTr("Resolution")
                                   labels: [qsTr("Auto selection"), qsTr("Highest resolution")]; values: [0, 1] }
                    StagedChoice { field: "preferVideoCodec"; label: qsTr("Video format")
                                   labels: [qsTr("Auto selection"), "MJPEG", "H.265/H.264"]; values: ["", "MJPEG", "H.265"] }
                }
                Group {
                    heading: qsTr("Video")
                    StagedCheck { field: "enableAntiAliasing"; text: qsTr("Video anti-aliasing") }
                    StagedCheck { field: "useMultiThreadDecode"; text: qsTr("Enable multi-thread decode")
                                  ToolTipInfo { x: parent.implicitWidth + 8
                                                tip: qsTr("Multithreaded decode requires any of the following.") + "\n"
                                                      + qsTr("1. H.264 format with 3K resolution or greater") + "\n"
                                                      + qsTr("2. H.265 format with 1080P resolution or greater") } }
                    StagedCheck { field: "defaultUseHwaccel"; text: qsTr("Use hardware acceleration when available")
                                  ToolTipInfo { x: parent.implicitWidth + 8
                                                tip: qsTr("Disable this option if you experience video artifacts or stability issues with your GPU driver.") } }
                    StagedCheck { field: "enableLoadBalance"; text: qsTr("Enable CPU load balancing for live display")
                                  ToolTipInfo { x: parent.implicitWidth + 8
                                                tip: qsTr("When enabled, the client automatically adjusts video decoding quality during live view based on CPU usage to maintain smooth playback.") + "\n"
                                                      + qsTr("If the CPU is overloaded, some channels will temporarily reduce their frame rate or pause decoding.") + "\n"
                                                      + qsTr("Disabling this option may cause lag when viewing many channels simultaneously.") } }
                    StagedChoice {
                        // Backends are chosen only where the client has more than one.
                        visible: Qt.platform.os === "windows" && globalData.usingSWRender !== true
                        field: "renderBackend"
                        label: qsTr("Rendering backend")
                        labels: [qsTr("Auto (") + dlg.backendName(setting.autoDetectedRenderBackend) + ")", "DirectX 11", "OpenGL"]
                        values: ["", "angle", "desktopOpenGL"]
                    }
                    Row {
                        spacing: 12
                        Text { text: qsTr("Maximum number of hardware-accelerated channels"); color: "#e6e6e6"
                               font.pixelSize: 14 + setting.fontOffset; anchors.verticalCenter: parent.verticalCenter }
                        NumberField { id: hwField; objectName: "settings_maxHwAccelCount"; field: "maxHwAccelCount"; maximum: 128
                                      readOnly: dlg.isNelvo() && globalData.enableDebug !== true }
                        ToolTipInfo {
                            objectName: "settings_maxHwAccelWarning"
                            x: 0
                            visible: propSet.maxHwAccelCount > 16
                            tip: qsTr("Specifying a number larger than the default value %1 may affect the stability of the application.").arg(16)
                        }
                    }
                    Row {
                        spacing: 12
                        Text { text: qsTr("Live streaming buffering time:") + " " + propSet.liveBufferLength + "ms"; color: "#e6e6e6"
                               font.pixelSize: 14 + setting.fontOffset }
                        QQC.Slider {
                            objectName: "settings_liveBufferLength"
                            width: 240
                            from: 0; to: 3000; stepSize: 100
                            snapMode: QQC.Slider.SnapAlways
                            value: propSet.liveBufferLength
                            onMoved: propSet.liveBufferLength = Math.round(value / 100) * 100
                        }
                    }
                    Para { text: qsTr("A longer buffering time makes the streaming smoother, but it also increases the amount of latency.") }
                }
                Group {
                    heading: qsTr("Audio")
                    visible: propSet.enableAudioEnhancement
                    StagedCheck { field: "enableNoiseReduction"; text: qsTr("Microphone gain - Noise reduction") }
                    StagedCheck { field: "enableCameraNoiseReduction"; text: qsTr("Camera audio - Noise reduction") }
                }
                Group {
                    heading: qsTr("Playback Control")
                    Row {
                        spacing: 12
                        Text { text: qsTr("Maximum number of channels for Sync Playback mode:"); color: "#e6e6e6"
                               font.pixelSize: 14 + setting.fontOffset; anchors.verticalCenter: parent.verticalCenter }
                        NumberField { id: syncField; objectName: "settings_maxSyncCount"; field: "maxSyncCount"; maximum: 99
                                      readOnly: dlg.isNelvo() }
                    }
                }
                Group {
                    heading: qsTr("Export")
                    StagedCheck { field: "enableFAT32Export"; text: qsTr("Support FAT32") }
                }
                Group {
                    heading: qsTr("View")
                    StagedCheck { field: "alwaysShowGridLine"; text: qsTr("Always show the grid lines") }
                    Text { text: qsTr("Camera unit arrangement"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
                    Row {
                        spacing: 16
                        StagedRadio { field: "viewShiftMode"; value: 1; text: qsTr("Auto shift") }
                        StagedRadio { field: "viewShiftMode"; value: 0; text: qsTr("Auto sort") }
                        StagedRadio { field: "viewShiftMode"; value: 2; text: qsTr("Replace the current unit") }
                    }
                }
            }

            SettingsPage {   // 6 Tutorial
                objectName: "settingsPage_tutorial"
                Group {
                    heading: qsTr("Tutorial")
                    StagedCheck { field: "showQuickStart"; text: qsTr("Show the Quick Tutorial upon startup") }
                    FigmaButton { visible: dlg.loggedIn; text: qsTr("Preview"); onClicked: dlg.showQuickStartDialog() }
                }
                Group {
                    heading: qsTr("Quick Tips")
                    Row {
                        spacing: 12
                        Text { text: qsTr("Show all Quick Tips"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset
                               anchors.verticalCenter: parent.verticalCenter }
                        FigmaButton {
                            objectName: "settings_resetQuickTips"
                            text: qsTr("Reset")
                            onClicked: { dlg.resetAllQuickTips(); appliedText.opacity = 1; appliedFade.restart() }
                        }
                        Text {
                            id: appliedText
                            objectName: "settings_changesApplied"
                            text: qsTr("Changes applied")
                            color: "#7ed321"
                            opacity: 0
                            font.pixelSize: 13 + setting.fontOffset
                            anchors.verticalCenter: parent.verticalCenter
                            NumberAnimation on opacity { id: appliedFade; running: false; from: 1; to: 0; duration: 10000 }
                        }
                    }
                }
            }

            SettingsPage {   // 7 Proxy
                objectName: "settingsPage_proxy"
                Group {
                    heading: qsTr("Proxy Settings")
                    StagedRadio { objectName: "settings_proxyNone"; field: "proxyMethod"; value: "NoProxy"; text: qsTr("No proxy") }
                    StagedRadio { objectName: "settings_proxySystem"; field: "proxyMethod"; value: "FollowOS"; text: qsTr("Use system proxy settings") }
                    Column {
                        visible: propSet.proxyMethod === "FollowOS"
                        leftPadding: 24
                        spacing: 8
                        StagedCheck { field: "enableProxyOSAuth"; text: qsTr("Authentication") }
                        LabeledField { label: qsTr("User name"); field: "proxyOSUserName"; enabled: propSet.enableProxyOSAuth }
                        LabeledField { label: qsTr("Password"); field: "proxyOSPassword"; secret: true; enabled: propSet.enableProxyOSAuth }
                    }
                    StagedRadio { objectName: "settings_proxyManual"; field: "proxyMethod"; value: "ClientSetting"; text: qsTr("Use manual proxy settings") }
                    Column {
                        visible: propSet.proxyMethod === "ClientSetting"
                        leftPadding: 24
                        spacing: 8
                        StagedChoice { visible: propSet.enableSocks5Proxy; field: "proxyType"; label: qsTr("Proxy type")
                                       labels: ["HTTP", "SOCKS5"]; values: ["HTTP", "SOCKS5"] }
                        Row {
                            spacing: 6
                            LabeledField { label: qsTr("Host server"); field: "proxyHost" }
                            Text { text: " : "; color: "#e6e6e6"; anchors.verticalCenter: parent.verticalCenter }
                            FigmaTextField {
                                width: 70
                                maximumLength: 5
                                validator: IntValidator { bottom: 0; top: 65535 }
                                text: propSet.proxyPort > 0 ? String(propSet.proxyPort) : ""
                                onTextChanged: if (!dlg.loading) propSet.proxyPort = text === "" ? 0 : parseInt(text, 10)
                            }
                        }
                        StagedCheck { field: "enableProxyAuth"; text: qsTr("Authentication") }
                        LabeledField { label: qsTr("User name"); field: "proxyUserName"; enabled: propSet.enableProxyAuth }
                        LabeledField { label: qsTr("Password"); field: "proxyPassword"; secret: true; enabled: propSet.enableProxyAuth }
                    }
                }
            }

            SettingsPage {   // 8 Display
                id: displayPage
                objectName: "settingsPage_display"
                Group {
                    heading: qsTr("HDMI Settings")
                    StagedChoiceList {
                        objectName: "settings_primaryResolution"
                        label: propSet.videoOutput + " " + qsTr("Resolution")
                        entries: dlg.primaryModes
                        currentIndex: propSet.resolutionIndex
                        onPicked: function (index) { dlg.changeResolution(1, index) }
                    }
                    Row {
                        // Acts at once, outside the staged copy.
                        visible: dlg.secondaryModes.length > 0
                        spacing: 12
                        Text { text: qsTr("Secondary monitors"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset
                               anchors.verticalCenter: parent.verticalCenter }
                        PanelComboBox {
                            objectName: "settings_secondaryMonitors"
                            width: 240
                            autoUpdate: false
                            model: [qsTr("Extend to right"), qsTr("Extend to left"), qsTr("Duplicated")]
                            currentIndex: Math.max(0, ["right", "left", "clone"].indexOf(setting.secondaryMonitorMode))
                            onActivated: function (index) { setting.secondaryMonitorMode = ["right", "left", "clone"][index] }
                        }
                    }
                    StagedChoiceList {
                        visible: dlg.secondaryModes.length > 0
                        label: dlg.secondaryOutputLabel() + " " + qsTr("Resolution")
                        entries: dlg.secondaryModes
                        currentIndex: propSet.secondResolutionIndex
                        onPicked: function (index) { dlg.changeResolution(2, index) }
                    }
                    PanelComboBox { visible: globalData.enableDebug === true; enabled: false; width: 240; model: [qsTr("Audio Output")] }
                }
            }

            SettingsPage {   // 9 Experimental Features
                id: experimentalPage
                objectName: "settingsPage_experimental"
                Group {
                    heading: qsTr("Page Visibility")
                    Row {
                        spacing: 10
                        FigmaSwitchButton {
                            objectName: "settings_showExperimental_switch"
                            // Acts at once: the page stays reachable after a close without Save.
                            checked: setting.showExperimentalFeatures
                            onClicked: {
                                setting.showExperimentalFeatures = checked
                                checked = Qt.binding(function () { return setting.showExperimentalFeatures })
                            }
                        }
                        Text { text: qsTr("Always show Experimental Features"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
                    }
                    Para { text: qsTr("When enabled, this page stays visible in Settings even when the app is not started in debug mode, and the choice is kept after restarting the app.") }
                }
                FeatureBox { heading: qsTr("Playback OSD"); field: "hidePlaybackOsd"; label: qsTr("Hide the playback OSD") }
                FeatureBox { heading: qsTr("Multi-Server Face Profile"); field: "enableFaceProfileMultiServer"
                             label: qsTr("Apply face profile operations to multiple servers") }
                FeatureBox { heading: qsTr("Object Change Finder"); field: "enableObjectFinder"
                             label: qsTr("Enable the Object Change Finder on the timeline toolbar") }
                FeatureBox { heading: qsTr("H.264/H.265 Watermark"); field: "enableH264Watermark"; label: qsTr("Enable H.264/H.265 watermark support") }
                FeatureBox {
                    heading: qsTr("Deep Search"); field: "enableDeepSearch"; label: qsTr("Enable Deep Search")
                    StagedSwitch { field: "showDeepSearchConfidence"; text: qsTr("Show the relevance value on Deep Search results") }
                    Loader {
                        width: parent.width
                        active: experimentalPage.translatorAvailable
                        visible: active
                        sourceComponent: deepSearchModelBox
                    }
                }
                FeatureBox { heading: qsTr("Time-Lapse Export"); field: "enableTimelapse"; label: qsTr("Enable Time-Lapse export") }
                FeatureBox { heading: qsTr("Face Blur Mask"); field: "enableFaceBlur"; label: qsTr("Enable face blur mask") }
                FeatureBox { heading: qsTr("Audio Enhancement"); field: "enableAudioEnhancement"; label: qsTr("Enable audio enhancement") }
                FeatureBox {
                    heading: qsTr("Live Face Blur"); field: "enableLiveFaceBlur"; label: qsTr("Enable live face blur")
                    Row {
                        visible: propSet.enableLiveFaceBlur
                        spacing: 12
                        Text { text: qsTr("Detection sensitivity"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset
                               anchors.verticalCenter: parent.verticalCenter }
                        QQC.Slider {
                            objectName: "settings_liveFaceBlurThreshold"
                            width: 200
                            from: 0.05; to: 0.5; stepSize: 0.05
                            snapMode: QQC.Slider.SnapAlways
                            value: propSet.liveFaceBlurThreshold
                            onMoved: propSet.liveFaceBlurThreshold = Math.round(value * 20) / 20
                        }
                        Text { text: Number(propSet.liveFaceBlurThreshold).toFixed(2); color: "#e6e6e6"
                               font.pixelSize: 14 + setting.fontOffset; anchors.verticalCenter: parent.verticalCenter }
                    }
                    Para { visible: propSet.enableLiveFaceBlur
                           text: qsTr("Lower value = more sensitive (may blur non-faces). Higher value = stricter detection.") }
                }
                Group {
                    objectName: "settings_audioBox"
                    heading: qsTr("Audio")
                    StagedSwitch { objectName: "settings_audioIntel"; field: "enableAudioIntel"; text: qsTr("Enable audio analysis") }
                    Para { text: qsTr("Master switch for the features below. Everything runs locally on this computer; no audio is ever uploaded. This is an experimental feature.") }
                    StagedSwitch { field: "enableSoundDetection"; text: qsTr("Show sound detection indicator"); enabled: propSet.enableAudioIntel }
                    Row {
                        spacing: 10
                        FigmaSwitchButton {
                            objectName: "settings_audioStt_switch"
                            enabled: experimentalPage.sttAvailable && propSet.enableAudioIntel && !experimentalPage.sttLoading
                            checked: propSet.enableAudioStt
                            onClicked: {
                                const on = checked
                                checked = Qt.binding(function () { return propSet.enableAudioStt })
                                if (on && !propSet.audioSttPrivacyAccepted)
                                    sttNotice.showAtCenter()
                                else
                                    dlg.setSpeech(on)
                            }
                        }
                        Text { text: qsTr("Enable speech-to-text (subtitles)"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
                    }
                    Para { objectName: "settings_sttUnavailable"; visible: !experimentalPage.sttAvailable
                           text: qsTr("Speech-to-text is unavailable: this build was compiled without the sherpa-onnx engine.") }
                    Row {
                        spacing: 12
                        Text { text: qsTr("Language / model"); color: "#e6e6e6"; anchors.verticalCenter: parent.verticalCenter
                               font.pixelSize: 14 + setting.fontOffset }
                        PanelComboBox {
                            objectName: "settings_sttModel_box"
                            width: 320
                            autoUpdate: false
                            enabled: experimentalPage.speechOn
                            model: experimentalPage.sttCatalog.map(function (m) { return m.displayName + " (" + m.modelId + ")" })
                            currentIndex: Math.max(0, experimentalPage.sttCatalog.map(function (m) { return m.modelId })
                                                                .indexOf(propSet.audioSttModelId))
                            onActivated: function (index) { dlg.selectSpeechModel(experimentalPage.sttCatalog[index].modelId) }
                        }
                    }
                    ModelRow {
                        objectName: "settings_sttModel"
                        modelState: experimentalPage.sttModelState
                        progress: experimentalPage.sttProgress
                        loadState: experimentalPage.sttLoadState
                        loadError: experimentalPage.sttLoadError
                        idleText: qsTr("Model not downloaded")
                        actionsEnabled: experimentalPage.speechOn
                        onDownload: experimentalPage.callStt("downloadSelectedModel")
                        onCancel: experimentalPage.callStt("cancelSelectedModelDownload")
                        onRemove: dlg.deleteSpeechModel()
                    }
                    StagedSwitch { objectName: "settings_sttBeam"; field: "audioSttBeamSearch"; text: qsTr("Higher accuracy (beam search, uses more CPU)")
                                   enabled: experimentalPage.speechOn }
                    Para { text: qsTr("Pick a language, then Download — the model is hash-verified before use. Subtitles are transcribed for the selected (active) cell — click a cell, then turn on CC in its toolbar.") }
                    StagedSwitch { objectName: "settings_audioSed"; field: "enableAudioSed"; text: qsTr("Enable sound-event detection")
                                   enabled: experimentalPage.sedAvailable && propSet.enableAudioIntel && !experimentalPage.sedLoading }
                    Para { text: qsTr("Recognizes non-speech incidents on the selected (active) cell and shows a description on it. Turn on CC in the cell's toolbar to start detection. Runs locally; no audio is uploaded.") }
                    Grid {
                        columns: 2
                        columnSpacing: 24
                        rowSpacing: 6
                        Repeater {
                            model: experimentalPage.categories
                            delegate: FigmaCheckBox {
                                required property var modelData
                                objectName: "settings_sedCategory_" + modelData.id
                                text: modelData.displayName
                                autoCheckUpdated: false
                                enabled: experimentalPage.soundOn && !experimentalPage.sedLoading
                                checked: propSet.audioSedCategories.indexOf(modelData.id) >= 0
                                onClicked: dlg.toggleCategory(modelData.id)
                            }
                        }
                    }
                    Para { objectName: "settings_sedNoCategory"; visible: propSet.audioSedCategories.length === 0; color: "#f5a623"
                           text: qsTr("Select at least one sound type — detection will not run.") }
                    ModelRow {
                        objectName: "settings_sedModel"
                        modelState: experimentalPage.sedModelState
                        progress: experimentalPage.sedProgress
                        loadState: experimentalPage.sedLoadState
                        loadError: experimentalPage.sedLoadError
                        // The size shows once the manager knows it.
                        idleText: experimentalPage.sedApproxBytes > 0
                                  ? qsTr("Model not downloaded (about %1 MB)").arg(Math.round(experimentalPage.sedApproxBytes / 1000000))
                                  : qsTr("Model not downloaded")
                        actionsEnabled: experimentalPage.soundOn
                        onDownload: experimentalPage.callStt("downloadSedModel")
                        onCancel: experimentalPage.callStt("cancelSedModelDownload")
                        onRemove: dlg.deleteSoundModel()
                    }
                    Text { text: qsTr("Keyword alerts"); color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
                    Para { text: qsTr("Words to watch for in the live transcript. Only a match is recorded — the transcript itself is never saved.") }
                    Repeater {
                        model: dlg.keywordRows
                        delegate: Row {
                            required property int index
                            required property var modelData
                            spacing: 8
                            FigmaTextField {
                                objectName: "settings_keyword_" + index
                                width: 240
                                maximumLength: 64
                                hintText: qsTr("Keyword")
                                enabled: propSet.enableAudioIntel
                                text: modelData
                                onTextChanged: if (!dlg.loading && text !== modelData) dlg.editKeyword(index, text)
                            }
                            FigmaButton { text: "\u2715"; enabled: propSet.enableAudioIntel; onClicked: dlg.removeKeyword(index) }
                        }
                    }
                    Row {
                        spacing: 8
                        FigmaButton { objectName: "settings_addKeyword"; text: "+"
                                      enabled: propSet.enableAudioIntel && dlg.keywordRows.length < dlg.maxKeywords
                                      onClicked: dlg.addKeyword() }
                        Text { objectName: "settings_addKeywordLabel"; color: "#e6e6e6"; anchors.verticalCenter: parent.verticalCenter
                               text: dlg.keywordRows.length < dlg.maxKeywords ? qsTr("Add keyword") : qsTr("Maximum %1 keywords").arg(dlg.maxKeywords) }
                    }
                }
                FeatureBox { heading: qsTr("Enhanced Dashboard"); field: "enableEnhancedDashboard"; label: qsTr("Enable enhanced server overview") }
                FeatureBox { heading: qsTr("AI Detection on E-map"); field: "enableAiDetectionMapping"; label: qsTr("Enable AI detection position mapping on E-map") }
                FeatureBox { visible: globalData.hasEmbededBrowser; heading: qsTr("OpenStreetMap E-map"); field: "enableOsmEmap"
                             label: qsTr("Enable OpenStreetMap E-map") }
                Group {
                    objectName: "settings_loginProfiles"
                    heading: qsTr("Login Profiles")
                    Para { text: qsTr("Export or import server login profiles from the local database. Exported data is AES-encrypted with the pass-phrase below; the same pass-phrase is needed to import it, on this or another client.") }
                    // The file is protected by this pass-phrase, never by a built-in key.
                    LabeledField { objectName: "settings_profilePassphrase"; label: qsTr("Pass-phrase"); field: ""; secret: true
                                   onValueEdited: function (v) { experimentalPage.passphrase = v } }
                    LabeledField { objectName: "settings_profilePassphraseConfirm"; label: qsTr("Repeat pass-phrase (export)"); field: ""; secret: true
                                   onValueEdited: function (v) { experimentalPage.passphraseConfirm = v } }
                    Row {
                        spacing: 12
                        FigmaButton { objectName: "settings_profileExport"; text: qsTr("Export"); enabled: experimentalPage.passphrase !== ""
                                      onClicked: dlg.requestProfileExport() }
                        FigmaButton { objectName: "settings_profileImport"; text: qsTr("Import"); enabled: experimentalPage.passphrase !== ""
                                      onClicked: dlg.requestProfileImport() }
                    }
                    Text { objectName: "settings_profileStatus"; text: experimentalPage.status; color: experimentalPage.statusOk ? "#7ed321" : "#ff6b6b"
                           font.pixelSize: 13 + setting.fontOffset; width: parent.width; wrapMode: Text.Wrap }
                    Text { objectName: "settings_profileTrimmed"; visible: experimentalPage.trimmedProfiles.length > 0
                           text: qsTr("The limit of 100 login profiles was reached; these %n profile(s) of the file were not imported:", "",
                                      experimentalPage.trimmedProfiles.length)
                           color: "#f5a623"; font.pixelSize: 13 + setting.fontOffset; width: parent.width; wrapMode: Text.Wrap }
                    QQC.ScrollView {
                        visible: experimentalPage.trimmedProfiles.length > 0
                        width: parent.width
                        height: Math.min(trimmedList.contentHeight, 120)
                        clip: true
                        ListView {
                            id: trimmedList
                            objectName: "settings_profileTrimmedList"
                            model: experimentalPage.trimmedProfiles
                            delegate: Text { text: modelData; color: "#e6e6e6"; font.pixelSize: 12 + setting.fontOffset }
                        }
                    }
                }
                FeatureBox { heading: qsTr("Event Preview Timeline"); field: "enableEventPreviewTimeline"; label: qsTr("Enable Event Preview Timeline") }
                FeatureBox { visible: Qt.platform.os !== "linux"; heading: qsTr("Voice Input"); field: "enableVoiceInput"; label: qsTr("Enable voice input") }
                FeatureBox { heading: qsTr("SOCKS5 Proxy"); field: "enableSocks5Proxy"; label: qsTr("Enable SOCKS5 proxy support") }
                FeatureBox { heading: qsTr("Mobile Pairing QR Code"); field: "enableServerQrCode"; label: qsTr("Show server QR code in user info popup")
                             explanation: qsTr("The code holds the server's pairing address for the mobile apps (dizod://, surv:// or didizu://).") }
                FeatureBox { heading: qsTr("Dynamic View Layout Icon"); field: "enableDynamicViewIcon"; label: qsTr("Show layout preview icon in view list") }
                FeatureBox { heading: qsTr("Native Event Rule Setting"); field: "enableNativeEventRule"; label: qsTr("Enable native event rule dialog") }
                FeatureBox { heading: qsTr("Force Autonomy Proxy (QA Diagnostic)"); field: "forceAutonomyProxy"
                             label: qsTr("Force every autonomy connection to go through Center's reverse proxy") }
                FeatureBox { heading: qsTr("Service Migration Detection"); field: "enableMigrationDetection"
                             label: qsTr("Detect a migrated NAS and offer to keep a legacy service connection") }
                FeatureBox { heading: qsTr("Cell Action Icons"); field: "enableCellActionIcon"; label: qsTr("Allow placing action icons on video cells") }
                FeatureBox { heading: qsTr("Two-Way Talk (walkie-talkie)"); field: "enableWalkieTalkie"; label: qsTr("Enable redesigned two-way talk (walkie-talkie)") }

                property var categories: setting.soundEventCategoryCatalog()
                // The on-device AI objects may be missing altogether (the build
                // has none, or the audio master was never switched on): every
                // binding reads them through these mirrors, which then give the
                // default states, not downloaded and idle.
                property bool sttAvailable: setting.audioSttAvailable === true
                property bool sedAvailable: setting.audioSedAvailable === true
                readonly property var sttMgr: typeof sttManager !== "undefined" && sttManager ? sttManager : null
                readonly property var sttSvc: typeof audioStt !== "undefined" && audioStt ? audioStt : null
                readonly property var sedSvc: typeof audioSed !== "undefined" && audioSed ? audioSed : null
                readonly property var translator: typeof translatorPlatform !== "undefined" && translatorPlatform === true
                                                  && typeof qTranslator !== "undefined" && qTranslator ? qTranslator : null
                readonly property bool translatorAvailable: translator !== null && translator.available === true
                function num(v) { return typeof v === "number" && !isNaN(v) ? v : 0 }
                function str(v) { return v === undefined || v === null ? "" : String(v) }
                function loading(state) { return state === 1 || state === 2 }
                // The manager may lack a method; nothing happens then.
                function callStt(method) {
                    const m = sttMgr
                    if (m && typeof m[method] === "function")
                        m[method]()
                }
                readonly property var sttCatalog: sttMgr && sttMgr.modelCatalog ? Array.prototype.slice.call(sttMgr.modelCatalog) : []
                readonly property int sttModelState: sttMgr ? num(sttMgr.selectedModelState) : 0
                readonly property int sttProgress: sttMgr ? num(sttMgr.selectedModelDownloadProgress) : 0
                readonly property int sttLoadState: sttSvc ? num(sttSvc.loadState) : 0
                readonly property string sttLoadError: sttSvc ? str(sttSvc.loadError) : ""
                readonly property bool sttLoading: loading(sttLoadState)
                readonly property int sedModelState: sttMgr ? num(sttMgr.sedModelState) : 0
                readonly property int sedProgress: sttMgr ? num(sttMgr.sedModelDownloadProgress) : 0
                readonly property real sedApproxBytes: sttMgr ? num(sttMgr.sedModelApproxSizeBytes) : 0
                readonly property int sedLoadState: sedSvc ? num(sedSvc.loadState) : 0
                readonly property string sedLoadError: sedSvc ? str(sedSvc.loadError) : ""
                readonly property bool sedLoading: loading(sedLoadState)
                readonly property bool speechOn: sttAvailable && propSet.enableAudioIntel && propSet.enableAudioStt
                readonly property bool soundOn: sedAvailable && propSet.enableAudioIntel && propSet.enableAudioSed
                readonly property int dsModelState: translator ? num(translator.modelState) : 0
                // Ids of this page's test translations, apart from the Deep
                // Search page's.
                property int nextTranslationId: 1000001
                property int pendingTranslation: -1
                property string translationResult: ""
                Connections {
                    target: experimentalPage.translator
                    ignoreUnknownSignals: true
                    function onTranslationReady(requestId, inputText, englishText, sourceLanguage, translated) {
                        if (requestId !== experimentalPage.pendingTranslation)
                            return
                        experimentalPage.pendingTranslation = -1
                        experimentalPage.translationResult = translated
                                ? englishText : qsTr("(not translated — passed through) %1").arg(inputText)
                    }
                }
                property string passphrase: ""
                property string passphraseConfirm: ""
                property var trimmedProfiles: []
                property string status: ""
                property bool statusOk: false
                Connections {
                    target: setting
                    function onPreferLanguageChanged() { experimentalPage.categories = setting.soundEventCategoryCatalog() }
                }
            }

            SettingsPage {   // 10 ZOLT account
                id: accountsPage
                objectName: "settingsPage_zid"
                property var accounts: []
                function rebuild() {
                    const rows = globalData.getZIDAccountsHistory("ORDER BY time DESC") || []
                    const list = []
                    for (let i = 0; i < rows.length; ++i) {
                        const parts = String(rows[i]).split(":")
                        if (parts.length < 2)
                            continue
                        list.push({ userID: parts[0], email: parts[1],
                                    avatar: parts.length === 6 ? parts[2] + ":" + parts[3] : "",
                                    expired: oauthManager.isZidReauthRequired(parts[0]) })
                    }
                    accounts = list
                }
                // A card shows or drops "Session expired." as the account's
                // refresh token is rejected or renewed.
                Connections {
                    target: oauthManager
                    function onZidReauthRequiredChanged(userID, required) { accountsPage.rebuild() }
                }
                Group {
                    heading: qsTr("Region")
                    Row {
                        spacing: 16
                        FigmaRadioButton { autoUpdate: false; text: qsTr("Global"); checked: propSet.zidRegion !== "China"
                                           onClicked: propSet.zidRegion = "Global" }
                        FigmaRadioButton { autoUpdate: false; text: qsTr("China"); checked: propSet.zidRegion === "China"
                                           onClicked: propSet.zidRegion = "China" }
                    }
                }
                Group {
                    heading: qsTr("Manage ZOLT account")
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: accountsPage.accounts
                            delegate: Rectangle {
                                required property var modelData
                                objectName: "settings_account_" + modelData.userID
                                width: 408; height: 74; radius: 4; color: "#1f2327"
                                Rectangle {
                                    x: 12; anchors.verticalCenter: parent.verticalCenter; width: 40; height: 40; radius: 20
                                    color: "#4a525b"
                                    Image { anchors.fill: parent; visible: modelData.avatar !== ""; source: modelData.avatar }
                                }
                                Column {
                                    x: 64; anchors.verticalCenter: parent.verticalCenter
                                    Text { text: modelData.email; color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset }
                                    Row {
                                        visible: modelData.expired
                                        spacing: 6
                                        Text { text: qsTr("Session expired."); color: "#ff6b6b"; font.pixelSize: 12 + setting.fontOffset }
                                        LinkText { objectName: "settings_account_signInAgain"
                                                   text: qsTr("Sign in again"); font.pixelSize: 12 + setting.fontOffset
                                                   onActivated: dlg.zidSignIn() }
                                    }
                                }
                                FigmaButton {
                                    anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr("Delete")
                                    onClicked: { accountRemoval.userID = modelData.userID; accountRemoval.showAtCenter() }
                                }
                            }
                        }
                    }
                }
            }

            SettingsPage {   // 11 AI Agent Control
                objectName: "settings_aiAgentPage"
                Group {
                    objectName: "settings_aiAgentService"
                    heading: qsTr("Service") + "  " + qsTr("Beta")
                    StagedSwitch { objectName: "settings_aiAgentSwitch"; field: "enableAiAgentControl"; text: qsTr("Accept AI Agent commands") }
                    Para {
                        objectName: "settings_aiAgentText"
                        text: qsTr("When enabled, this client starts a local-only endpoint and accepts commands from your AI assistant through the built-in orv_ctrl skill. Turning it off stops the service immediately.")
                              + "\n" + "\u24d8 " + qsTr("Note: Query and control results may differ from your expectations depending on the AI assistant and model used.")
                    }
                    FigmaButton { objectName: "settings_aiAgentTutorial"; text: qsTr("View Tutorial")
                                  onClicked: dataService.openUrl("file://" + globalData.aiAgentReadmePath()) }
                }
                Group {
                    objectName: "settings_aiAgentStatus"
                    heading: qsTr("Status")
                    visible: propSet.enableAiAgentControl
                    Para { color: "#f5a623"
                           text: "\u26a0 " + qsTr("AI Agent Control is enabled. External AI assistants can drive this client through the bundled orv_ctrl skill via a localhost-only endpoint. Anything the assistant reads — camera lists, server status, screenshots, recordings — is sent to that vendor's cloud per its privacy policy. Avoid use with cameras that capture sensitive scenes.") }
                }
                Group {
                    objectName: "settings_aiAgentSkill"
                    heading: qsTr("Skill Installation")
                    Para { text: qsTr("Copy the snippet below and paste it into the chat input of your AI assistant. The assistant will install the bundled orv_ctrl skill from the location shown so it can drive this client on your behalf.") }
                    Row {
                        spacing: 8
                        SelectableText { objectName: "settings_aiAgentSnippet"; text: qsTr("Please install the skill from %1").arg(globalData.aiAgentSkillPath) }
                        FigmaButton {
                            objectName: "settings_aiAgentCopy"
                            text: "\u2398"
                            tooltip: qsTr("Copy")
                            onClicked: {
                                globalData.textToClipboard(qsTr("Please install the skill from %1").arg(globalData.aiAgentSkillPath))
                                copiedText.opacity = 1
                                copiedTimer.restart()
                            }
                        }
                        Text {
                            id: copiedText
                            objectName: "settings_aiAgentCopied"
                            text: qsTr("Copied to clipboard"); color: "#7ed321"; opacity: 0
                            Behavior on opacity { NumberAnimation { duration: 200 } }
                            Timer { id: copiedTimer; interval: 1500; onTriggered: copiedText.opacity = 0 }
                        }
                    }
                    Row {
                        spacing: 8
                        Text { text: qsTr("Skill location:"); color: "#e6e6e6" }
                        SelectableText { objectName: "settings_aiAgentLocation"; text: globalData.aiAgentSkillPath }
                    }
                }
            }

            SettingsPage {   // 12 Help us debug
                id: helpPage
                objectName: "settingsPage_helpUsDebug"
                readonly property bool serverLogs: dlg.loggedIn && dataService.isFederate !== true
                    && !(dataService.localMultiServerControl && dataService.localMultiServerControl.isLocalMultiServer === true)
                readonly property bool logRight: dlg.loggedIn && !!dlg.rights && dlg.rights.logManagementRight === true
                Group {
                    heading: qsTr("Help us debug")
                    Para { text: qsTr("Package application logs to help support and engineering diagnose issues. When you are not signed in, only the local client logs are collected.") }
                    FigmaButton { objectName: "settings_getAllLogs"; visible: helpPage.serverLogs
                                  enabled: helpPage.logRight
                                  text: qsTranslate("TopPanel", "Get all logs") + " (" + qsTranslate("TopPanel", "Servers and clients") + ")"
                                  onClicked: dlg.getLogs(true, true) }
                    FigmaButton { objectName: "settings_getClientLogs"; text: qsTranslate("TopPanel", "Get client logs only")
                                  onClicked: dlg.getLogs(true, false) }
                    FigmaButton { objectName: "settings_getServerLogs"; visible: helpPage.serverLogs
                                  enabled: helpPage.logRight
                                  text: qsTranslate("TopPanel", "Get server logs only")
                                  onClicked: dlg.getLogs(false, true) }
                }
            }
        }

        // ---- footer ----
        Row {
            id: footer
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            spacing: 12
            FigmaButton { objectName: "settings_close"; text: qsTr("Close"); onClicked: dlg.requestClose() }
            FigmaButton { objectName: "settings_save"; text: qsTr("Save"); enabled: dlg.saveEnabled; onClicked: dlg.save() }
        }
    }

    // Information icon whose text shows as a tooltip.
    component ToolTipInfo: Text {
        property string tip: ""
        x: parent ? parent.width + 8 : 0
        text: "\u24d8"
        color: "#8d969e"
        font.pixelSize: 13 + setting.fontOffset
        MouseArea {
            id: tipArea
            anchors.fill: parent
            hoverEnabled: true
            ZoltTooltip { tooltip: tipArea.parent.tip }
        }
    }
    component LabeledField: Row {
        id: lf
        property string label: ""
        property string field: ""
        property bool secret: false
        // Fields outside the staged copy (field "") report their edits here.
        signal valueEdited(string value)
        spacing: 8
        Text { text: lf.label; width: 100; color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset
               anchors.verticalCenter: parent.verticalCenter }
        FigmaTextField {
            id: lfInput
            width: 220
            text: lf.field !== "" ? propSet[lf.field] : ""
            echoMode: lf.secret && !lfEye.shown ? TextInput.Password : TextInput.Normal
            onTextChanged: {
                if (lf.field === "")
                    lf.valueEdited(text)
                else if (!dlg.loading && propSet[lf.field] !== text)
                    propSet[lf.field] = text
            }
        }
        FigmaButton {
            id: lfEye
            property bool shown: false
            visible: lf.secret && lfInput.text !== ""
            text: shown ? "\u25c9" : "\u25cb"
            tooltip: shown ? qsTr("Hide password") : qsTr("Show password")
            onClicked: shown = !shown
        }
    }
    // A list of screen modes picked through a confirmation with a count-down.
    component StagedChoiceList: Row {
        id: scl
        property string label: ""
        property var entries: []
        property int currentIndex: -1
        signal picked(int index)
        spacing: 12
        Text { text: scl.label; color: "#e6e6e6"; font.pixelSize: 14 + setting.fontOffset; anchors.verticalCenter: parent.verticalCenter }
        PanelComboBox {
            objectName: scl.objectName + "_box"
            width: 240
            autoUpdate: false
            model: scl.entries.map(function (e) { return e.name })
            currentIndex: Math.max(0, scl.currentIndex)
            onActivated: function (index) { scl.picked(index) }
        }
    }

    // ---- display page helpers ----
    property var primaryModes: []
    property var secondaryModes: []
    property string revertMode: ""
    property int _prevPrimaryIndex: -1
    property int _prevSecondaryIndex: -1

    // "Sign in again": the account manager's browser sign-in.
    function zidSignIn() { oauthManager.zidLogin() }
    function isNelvo() { return globalData.isNelvo() === true }
    function backendName(b) { return b === "software" ? qsTr("Software") : (b === "angle" || b === "d3d11") ? "DirectX 11" : "OpenGL" }
    function secondaryOutputLabel() { return isNelvo() && propSet.secondVideoOutput === "DP-1" ? "HDMI-2" : propSet.secondVideoOutput }
    // The server's own settings pages. A token login hands the page its
    // token; a password never goes into a URL (it would reach the browser's
    // command line, its history and the server's access log), so a password
    // login opens the page without one and the page asks for it. Every value
    // is percent-encoded: a "&" or "#" in a name or token must not end it.
    function systemSettingsUrl() {
        const enc = encodeURIComponent
        let query = []
        if (dataService.darosTokenType !== "" && dataService.sid !== "") {
            query.push("zid=" + enc(dataService.username))
            query.push("token=" + enc(dataService.sid))
            query.push("token_type=" + enc(dataService.darosTokenType))
        }
        query.push("lang=" + enc(setting.getZoltPreferLang().toUpperCase()))
        query.push("loading_string=" + enc(qsTr("Loading...")))
        return "http" + (dataService.useSSL ? "s" : "") + "://" + dataService.formatHostForUrl(dataService.ip) + ":"
            + dataService.port + "/index.html?" + query.join("&")
    }

    // xrandr's outputs: the primary output fills the primary list, another
    // connected one the secondary; modes under 1000x720 are left out.
    function fillHdmiLists() {
        const outputs = Xrandr.parse(globalData.queryXrandr(), false) || []
        let primary = [], secondary = []
        propSet.videoOutput = ""; propSet.secondVideoOutput = ""
        propSet.resolutionIndex = -1; propSet.secondResolutionIndex = -1
        for (let i = 0; i < outputs.length; ++i) {
            const o = outputs[i]
            if (!o.connected || !o.modes || o.modes.length === 0)
                continue
            const list = []
            let current = -1
            for (let m = 0; m < o.modes.length; ++m) {
                const mode = o.modes[m]
                if (Number(mode.width) < 1000 || Number(mode.height) < 720)
                    continue
                if (m === o.current)
                    current = list.length
                list.push({ name: mode.name, value: "%1x%2@%3".arg(mode.width).arg(mode.height).arg(mode.rate) })
            }
            if (o.primary && propSet.videoOutput === "") {
                primary = list; propSet.videoOutput = o.name; propSet.resolutionIndex = current
                revertMode = current >= 0 ? list[current].value : ""
                propSet.prevMode = revertMode
            } else if (!o.primary && propSet.secondVideoOutput === "") {
                secondary = list; propSet.secondVideoOutput = o.name; propSet.secondResolutionIndex = current
            }
        }
        primaryModes = primary
        secondaryModes = secondary
        setting.updateSecondMode()
    }

    function changeResolution(output, index) {
        const list = output === 1 ? primaryModes : secondaryModes
        if (index < 0 || index >= list.length)
            return
        if (output === 1) { _prevPrimaryIndex = propSet.resolutionIndex; propSet.resolutionIndex = index }
        else { _prevSecondaryIndex = propSet.secondResolutionIndex; propSet.secondResolutionIndex = index }
        globalData.setScreenResolution(output, list[index].value)
        resolutionConfirm.output = output
        resolutionConfirm.remaining = 10
        resolutionConfirm.showAtCenter()
        countdown.restart()
    }
    function revertResolution(output) {
        if (output === 1) {
            propSet.resolutionIndex = _prevPrimaryIndex
            globalData.setScreenResolution(1, revertMode)
        } else {
            propSet.secondResolutionIndex = _prevSecondaryIndex
            if (_prevSecondaryIndex >= 0 && _prevSecondaryIndex < secondaryModes.length)
                globalData.setScreenResolution(2, secondaryModes[_prevSecondaryIndex].value)
        }
    }

    Timer {
        id: countdown
        interval: 1000
        repeat: true
        onTriggered: {
            resolutionConfirm.remaining -= 1
            if (resolutionConfirm.remaining <= 0) {
                stop()
                resolutionConfirm.close()
                dlg.revertResolution(resolutionConfirm.output)
            }
        }
    }
    ConfirmDialog {
        id: resolutionConfirm
        objectName: "settingsResolutionConfirm"
        property int output: 1
        property int remaining: 10
        title: qsTr("Confirm")
        description: qsTr("Do you want to change the resolution?")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No") + " (" + remaining + ")"
        isModalDialog: false
        topLevelWindow: dlg
        onAccept: countdown.stop()
        onReject: { countdown.stop(); dlg.revertResolution(output) }
    }

    // Removing an account acts at once; "Keep" turns its devices into
    // ordinary connection-history entries.
    ConfirmDialog {
        id: accountRemoval
        objectName: "settingsAccountRemoval"
        property string userID: ""
        title: qsTr("Notice")
        description: qsTr("Do you want to delete login information of all devices managed by this ZOLT account? Or do you want to keep them but remove ZOLT account information?")
        okBtnText: qsTr("Delete")
        cancelBtnText: qsTr("Cancel")
        hasExtraBtn: true
        extraBtnText: qsTr("Keep")
        isModalDialog: false
        topLevelWindow: dlg
        onAccept: {
            globalData.removeZIDDevicesConnectionHistory(userID)
            globalData.removeZIDAccountHistory(userID)
            accountsPage.rebuild()
            dlg.updateLoginDialog()
        }
        onExtraBtnClicked: {
            globalData.removeZIDAccountHistory(userID)
            accountsPage.rebuild()
            dlg.updateLoginDialog()
        }
    }

    ConfirmDialog {
        id: sttNotice
        objectName: "settingsSttNotice"
        title: qsTr("Speech-to-Text")
        description: qsTr("Speech is transcribed locally on this computer. Audio and transcripts are never uploaded, and no transcript is saved — subtitles are shown live and then discarded. Enabling this downloads a speech model once (about 175 MB).")
        okBtnText: qsTr("Agree & Enable")
        cancelBtnText: qsTr("Cancel")
        isModalDialog: false
        topLevelWindow: dlg
        onAccept: {
            propSet.audioSttPrivacyAccepted = true
            setting.audioSttPrivacyAccepted = true
            dlg.setSpeech(true)
        }
    }
    ConfirmDialog {
        id: deepSearchDelete
        objectName: "settingsDeepSearchDelete"
        title: qsTr("Delete Deep Search AI Model")
        description: qsTr("Delete the downloaded model and free the disk space? Deep Search will download it again the next time you open the tab.")
        okBtnText: qsTr("Delete")
        cancelBtnText: qsTr("Cancel")
        isModalDialog: false
        topLevelWindow: dlg
        onAccept: {
            dlg.raise()
            if (experimentalPage.translator)
                experimentalPage.translator.deleteModel()
        }
    }
    FileDialog {
        id: exportDialog
        objectName: "settings_profileExportDialog"
        title: qsTr("Export Login Profiles")
        fileMode: FileDialog.SaveFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: dlg.exportProfiles(selectedFile)
    }
    FileDialog {
        id: importDialog
        title: qsTr("Import Login Profiles")
        fileMode: FileDialog.OpenFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: dlg.importProfiles(selectedFile)
    }
    ZoltColorDialog {
        id: colorDialog
        title: qsTr("Choose a color")
        initialColor: propSet.osdColor !== "" ? propSet.osdColor : "white"
        onColorAccepted: function (c) { propSet.osdColor = String(c) }
    }
    ZoltFolderDialog {
        id: folderDialog
        title: qsTr("Specify location")
        onFolderAccepted: function (path) { propSet.snapshotClientPath = path }
    }
}
