import QtQuick
import com.zolt.ardundata 1.0

// Right panel: live events, face results, people counting, bookmarks and metadata searches.
Rectangle {
    id: root
    readonly property var tabs: ["alarm", "face", "human", "bookmark", "meta", "alpr", "vdMeta"]
    property string currentTab: "alarm"
    // The timeline panel that adds timestamps and opens the export popup.
    property var timelinePanel: null
    signal eventPlaybackRequested(string channelID, var timeMs)
    color: "#2b3035"
    width: Math.min(400, Math.max(295, 45 * tabs.length))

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
            const tab = root.tabOfSearch(dataService.searchManager.searchType)
            if (tab !== "")
                root.currentTab = tab
        }
    }

    Loader {
        id: bookmarkTab
        objectName: "bookmarkTab"
        anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        active: root.currentTab === "bookmark"
        visible: active
        sourceComponent: BookmarkPanel {
            preferredWidth: root.width
            onEventPlayback: function(chID, timeMs) { root.eventPlaybackRequested(chID, timeMs) }
            onExportRecordings: function(chID, startMs, endMs) {
                if (root.timelinePanel)
                    root.timelinePanel.showExportPopup(chID, startMs, endMs)
            }
            onAddTimestamp: function(chID, timeMs) {
                if (root.timelinePanel)
                    root.timelinePanel.showBookmarkPopup(chID, new Date(timeMs))
            }
        }
    }
}
