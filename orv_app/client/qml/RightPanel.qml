import QtQuick

// Right panel: live events, face results, people counting, bookmarks and metadata searches.
Rectangle {
    id: root
    readonly property var tabs: ["alarm", "face", "human", "bookmark", "meta", "alpr", "vdMeta"]
    property string currentTab: "alarm"
    color: "#2b3035"
    width: Math.min(400, Math.max(295, 45 * tabs.length))
}
