import QtQuick
import com.zolt.ardundata 1.0
import "component"
import "facesearch.js" as FaceSearch
import "peoplecounting.js" as PeopleCounting
import "resultpanel.js" as ResultPanel

// Right panel: live events, face results, people counting, and the results of
// the bookmark, metadata and licence-plate searches.
Rectangle {
    id: root
    // The logistics-box results only for a user with the log-management
    // right where the login server (in the local multi-server mode: any
    // server) offers the logistics service; re-read when the rights, the
    // servers or their services change.
    property int supportTick: 0
    readonly property bool vdMetaShown: {
        const tick = supportTick
        if (!dataService || dataService.isLoggedIn !== true)
            return false
        const rights = dataService.accessright
        if (!rights || rights.hasAnyLogManagementRight() !== true)
            return false
        const multi = dataService.localMultiServerControl
        return dataService.isServiceSupported("vendra", "vendra", "logistics")
               || (!!multi && multi.isLocalMultiServer === true
                   && dataService.isAnyAutonomyServiceSupported("vendra", "vendra", "logistics"))
    }
    readonly property var tabs: ["alarm", "face", "human", "bookmark", "meta", "alpr"].concat(vdMetaShown ? ["vdMeta"] : [])
    property string currentTab: "alarm"
    onVdMetaShownChanged: if (!vdMetaShown && currentTab === "vdMeta") currentTab = "alarm"
    // The timeline panel that adds timestamps and opens the export popup.
    property var timelinePanel: null
    // The main frame: quick filters and the event tab of the live events.
    property var mainFrame: null
    signal eventPlaybackRequested(string channelID, var timeMs)
    // A logistics-box result's playback, with its record for the cell's
    // captioned snapshot.
    signal openVdChannelPlayback(string channelID, var seekms, var vdData)
    color: "#2b3035"
    width: Math.min(400, Math.max(295, 45 * tabs.length))

    // The people-analytics services of all servers as the data service
    // lists them (each with "channel_guid", "subj_name" and "data" holding
    // "ai_service_name", "address" and the zones of "settingData"), for the
    // e-map editor's line drawing. Read again one second after the list
    // changes, so a burst of changes while the servers report is read once.
    property var drawableAiServices: []
    function refreshDrawableAiServices() {
        const list = dataService && typeof dataService.getHumanServices === "function"
                     ? dataService.getHumanServices() : null
        drawableAiServices = list ? list : []
    }
    Timer {
        id: drawableRefresh
        objectName: "drawableAiServicesRefresh"
        interval: 1000
        onTriggered: root.refreshDrawableAiServices()
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onHumanServiceChanged() { drawableRefresh.restart() }
    }
    Component.onCompleted: refreshDrawableAiServices()

    // A screen started a search: its result tab comes forward.
    function tabOfSearch(type) {
        switch (type) {
        case QArdunSearchManager.FaceSearch: return "face"
        case QArdunSearchManager.Bookmark: return "bookmark"
        case QArdunSearchManager.MetaDataSearch: return "meta"
        case QArdunSearchManager.VdMetaDataSearch: return "vdMeta"
        case QArdunSearchManager.LicensePlateSearch: return "alpr"
        }
        return ""
    }
    Connections {
        target: dataService ? dataService.searchManager : null
        ignoreUnknownSignals: true
        function onStartQuery() {
            const type = dataService.searchManager.searchType
            if (type === QArdunSearchManager.Bookmark)
                root.latestBookmarksRan = true
            const tab = root.tabOfSearch(type)
            if (tab !== "" && root.tabs.indexOf(tab) >= 0)
                root.currentTab = tab
        }
    }

    // The latest bookmarks are searched once per login, when the bookmark
    // tab first comes forward (or the views arrive while it is in front).
    property bool latestBookmarksRan: false
    function runLatestBookmarks() {
        const manager = dataService ? dataService.searchManager : null
        if (!manager || !manager.bookmarkControl || latestBookmarksRan)
            return
        const control = manager.bookmarkControl
        latestBookmarksRan = true
        if (control.searchStatus === QArdunSearchBaseControl.Searching
                && manager.searchType === QArdunSearchManager.Bookmark)
            return
        manager.searchType = QArdunSearchManager.Bookmark
        control.queryLatestBookmarkInMetaData()
        manager.startQuery()
    }
    onCurrentTabChanged: if (currentTab === "bookmark") runLatestBookmarks()
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onViewDataReadyChanged() {
            const manager = dataService.searchManager
            if (dataService.viewDataReady === true && root.currentTab === "bookmark" && manager && manager.bookmarkControl
                    && manager.bookmarkControl.searchStatus === QArdunSearchBaseControl.NotStart)
                root.runLatestBookmarks()
        }
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn !== true)
                root.latestBookmarksRan = false
            root.supportTick++
        }
        function onSupportServicesChanged() { root.supportTick++ }
        function onAutonomySupportServiceChanged() { root.supportTick++ }
        function onAutonomyListChanged() { root.supportTick++ }
        function onNotifyAccessRightUpdate() { root.supportTick++ }
        function onAccessrightChanged() { root.supportTick++ }
    }

    Loader {
        id: alarmTab
        objectName: "alarmTab"
        anchors.fill: parent
        active: root.currentTab === "alarm"
        visible: active
        sourceComponent: AlarmPanel {
            mainFrame: root.mainFrame
            onOpenInEventTab: function(filter) {
                if (root.mainFrame)
                    root.mainFrame.createEventTab(filter)
            }
            onEventPlayback: function(chID, timeMs) { root.eventPlaybackRequested(chID, timeMs) }
            onExportRecordings: function(chID, startMs, endMs) { root.showExportPopup(chID, startMs, endMs) }
            onAddTimestamp: function(chID, timeMs) { root.showBookmarkPopup(chID, timeMs) }
            onPopupView: function(chID, timeMs) {
                if (root.mainFrame && typeof root.mainFrame.openPopupView === "function")
                    root.mainFrame.openPopupView(chID, timeMs)
            }
            onToast: function(text) {
                if (root.mainFrame && typeof root.mainFrame.showToast === "function")
                    root.mainFrame.showToast(text)
            }
        }
    }
    // People counting of the servers' analytics applications.
    Loader {
        id: humanTab
        objectName: "humanTab"
        anchors.fill: parent
        active: root.currentTab === "human"
        visible: active
        source: "qrc:/PeopleCountingPanel.qml"
    }
    // The people-counting report of a task (an AI entry's double click).
    function showPeopleCounting(subject, taskID) {
        currentTab = "human"
        return humanTab.item ? humanTab.item.showTask(subject, taskID) : false
    }
    // The automation's people count: the Human tab on the analytics service
    // of that channel and subject (matched by its display text) with the
    // counter of `settingID`; nothing when the tab is not offered or the
    // service is unknown.
    function selectHumanCounterByAutomation(channelID, subject, settingID) {
        if (tabs.indexOf("human") < 0 || !dataService || typeof dataService.getHumanServices !== "function")
            return false
        const services = dataService.getHumanServices()
        for (let i = 0; services && i < services.length; ++i) {
            const s = services[i]
            if (!s || s.channel_guid !== channelID || s.subj_name !== subject)
                continue
            const entries = PeopleCounting.appEntries([s], "")
            if (entries.length < 2)
                return false
            currentTab = "human"
            return humanTab.item ? humanTab.item.showCounterOfApp(entries[1].label, settingID) : false
        }
        return false
    }

    // The face-profile dialogs and their one operation controller, which
    // lives as long as the panel.
    readonly property alias faceProfiles: faceProfileHost
    FaceProfileHost {
        id: faceProfileHost
    }

    // The timeline panel's export and timestamp popups, for the event cards
    // and the result panels alike.
    function showExportPopup(chID, startMs, endMs) {
        if (timelinePanel)
            timelinePanel.showExportPopup(chID, startMs, endMs)
    }
    function showBookmarkPopup(chID, timeMs) {
        if (timelinePanel)
            timelinePanel.showBookmarkPopup(chID, new Date(timeMs))
    }

    // The search dialog, made on first use and kept.
    Loader {
        id: searchDialog
        objectName: "searchDialogLoader"
        active: false
        source: "qrc:/dialog/MetaDataSearchDialog.qml"
    }
    function openSearchDialog(tabName) {
        searchDialog.active = true
        if (searchDialog.item)
            searchDialog.item.openDialog(tabName)
    }

    Component {
        id: resultPanel
        MetaDataPanel {
            // The result kind of the tab that loads it.
            type: parent ? parent.panelType : QArdunSearchManager.MetaDataSearch
            preferredWidth: root.width
            onEventPlayback: function(chID, timeMs) { root.eventPlaybackRequested(chID, timeMs) }
            onExportRecordings: function(chID, startMs, endMs) { root.showExportPopup(chID, startMs, endMs) }
            onAddTimestamp: function(chID, timeMs) { root.showBookmarkPopup(chID, timeMs) }
            onToggleMetadDataSearch: function(tabName) { root.openSearchDialog(tabName) }
        }
    }
    // A live face bar's "More": the face panel comes forward with the
    // face's profile menu (registered) or the unregistered one.
    function showLiveFaceMenu(entry, aiService, anchor) {
        if (!entry || !aiService || (mainFrame && mainFrame.isSubWindowFrame === true))
            return false
        const manage = !!dataService.accessright && dataService.accessright.channelManagementRight === true
        const keys = FaceSearch.liveProfileKeys(entry, manage)
        if (keys.length === 0)
            return false
        if (mainFrame)
            mainFrame.rightPanelVisible = true
        currentTab = "face"
        liveFaceMenu.entry = entry
        liveFaceMenu.aiService = aiService
        const texts = { profile: qsTr("Profile"), createProfile: qsTr("Create Profile"), addToProfile: qsTr("Add to profile") }
        return ResultPanel.openMenu(liveFaceMenu, keys.map(function(k) { return { key: k, text: texts[k] } }), anchor || root)
    }
    function runLiveFaceMenu(key) {
        const entry = liveFaceMenu.entry
        const manage = !!dataService.accessright && dataService.accessright.channelManagementRight === true
        const params = FaceSearch.profileParams(key, liveFaceMenu.aiService, entry, manage)
        if (key === "addToProfile")
            faceProfileHost.openAddToProfile(params)
        else
            faceProfileHost.openProfile(params)
    }
    ListMenu {
        id: liveFaceMenu
        objectName: "liveFaceMenu"
        property var entry: null
        property var aiService: null
        onTriggered: function(index) {
            const e = liveFaceMenu.model[index]
            if (e && liveFaceMenu.entry)
                root.runLiveFaceMenu(e.key)
        }
    }
    Loader {
        id: faceTab
        objectName: "faceTab"
        anchors.fill: parent
        // Kept once shown: the live cards go on collecting behind other tabs.
        property bool shown: false
        active: shown || root.currentTab === "face"
        visible: root.currentTab === "face"
        onLoaded: shown = true
        sourceComponent: FacePanel {}
    }
    Loader {
        id: metaTab
        objectName: "metaTab"
        anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        active: root.currentTab === "meta"
        visible: active
        readonly property int panelType: QArdunSearchManager.MetaDataSearch
        sourceComponent: resultPanel
    }
    Loader {
        id: alprTab
        objectName: "alprTab"
        anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        active: root.currentTab === "alpr"
        visible: active
        readonly property int panelType: QArdunSearchManager.LicensePlateSearch
        sourceComponent: resultPanel
    }

    Loader {
        id: bookmarkTab
        objectName: "bookmarkTab"
        readonly property int panelType: QArdunSearchManager.Bookmark
        anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        active: root.currentTab === "bookmark"
        visible: active
        sourceComponent: resultPanel
    }

    Loader {
        id: vdMetaTab
        objectName: "vdMetaTab"
        anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        active: root.currentTab === "vdMeta" && root.vdMetaShown
        visible: active
        sourceComponent: VdMetaDataPanel {
            preferredWidth: root.width
            onOpenVdChannelPlayback: function(chID, seekms, vdData) { root.openVdChannelPlayback(chID, seekms, vdData) }
            onShowExportPopup: function(chID, targetTime) {
                if (root.timelinePanel)
                    root.timelinePanel.showExportPopup(chID, targetTime, targetTime + 600000)
            }
            onToggleMetadDataSearch: function(tabName) { root.openSearchDialog(tabName) }
        }
    }
}
