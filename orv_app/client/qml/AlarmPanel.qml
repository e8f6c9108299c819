import QtQuick
import com.zolt.ardundata 1.0
import com.zolt.soundeffect 1.0
import com.zolt.timeline 1.0
import "qrc:/eventsearch.js" as EventSearch

// The right panel's live event notifications: the quick filter tags, the
// camera filter, the cards of the data service's live events that pass
// both, the alarm sounds, and the way to the servers' earlier events.
Rectangle {
    id: panel
    objectName: "alarmPanel"
    color: "#2b3035"

    // The main frame: its quick filters, filter editor, event tab and the
    // event notification rules.
    property var mainFrame: null
    readonly property var filters: mainFrame && mainFrame.mainFrameQuickFilterListModel
                                   ? mainFrame.mainFrameQuickFilterListModel : []
    // The chosen filter; the third fixed one ("Surveillance") at first and
    // whenever the chosen one is gone.
    property string currentFilterID: ""
    readonly property var currentFilter: {
        for (var i = 0; i < filters.length; ++i)
            if (filters[i].filterID === currentFilterID)
                return filters[i]
        return filters.length > 2 ? filters[2] : null
    }
    property int searchCooldownMs: 5000
    property int soundLimitMs: 10000
    property int timeRefreshMs: 600000
    readonly property bool searchAvailable: dataService && dataService.isLoggedIn && !dataService.isFederate
    readonly property bool logRight: !!dataService && !!dataService.accessright
                                     && dataService.accessright.logManagementRight === true
    // The camera filter: off, or the cameras shown (none checked shows none).
    property bool cameraFilterOn: false
    property var cameraFilterIDs: []
    property string playingSound: ""
    // Stored pictures fetched without a click, per login.
    property int autoDownloadLimit: 3
    property int autoDownloads: 0

    signal openInEventTab(var filter)
    signal eventPlayback(string channelID, var timeMs)

    onFiltersChanged: if (!filters.some(function(f) { return f.filterID === currentFilterID })) resetFilter()
    function resetFilter() {
        currentFilterID = filters.length > 2 ? filters[2].filterID : ""
    }
    Component.onCompleted: resetFilter()
    Connections {
        target: dataService
        function onIsLoggedInChanged() {
            panel.autoDownloads = 0
            if (!dataService.isLoggedIn) {
                panel.resetFilter()
                panel.stopSound()
            }
        }
        function onLogAdded(guid, isSurvEvent) { panel.onEventArrived(guid) }
        function onLogRepeated(guid, isSurvEvent) { panel.onEventArrived(guid) }
    }

    // A tag click: the chosen tag opens in the event tab, another is chosen.
    function selectFilter(filter) {
        if (filter.filterID === "addNewQuickFilter") {
            addFilter()
            return
        }
        if (currentFilter && filter.filterID === currentFilter.filterID)
            openInEventTab(filter)
        else
            currentFilterID = filter.filterID
    }
    function addFilter() {
        if (mainFrame)
            mainFrame.openQuickFilterEditor({ filterID: String(Date.now()), filterName: "", items: {} })
    }
    property var pendingDelete: null
    function askDeleteFilter(filter) {
        pendingDelete = filter
        confirmDelete.visible = true
    }
    function deleteFilter(yes) {
        confirmDelete.visible = false
        var f = pendingDelete
        pendingDelete = null
        if (!yes || !f)
            return
        globalData.removeEventQuickFilter(dataService.loginProfileGUID, f.filterID)
        if (mainFrame)
            mainFrame.updateQuickFilterList()
    }
    // The camera filter's Apply: nothing checked shows nothing, everything
    // checked lifts the restriction.
    function applyCameraFilter(checkedIDs, allChecked) {
        cameraFilterOn = !allChecked
        cameraFilterIDs = allChecked ? [] : checkedIDs.slice()
        liveModel.setChannelFilter(cameraFilterOn, cameraFilterIDs)
    }

    // ---- sounds ----
    function onEventArrived(guid) {
        var log = dataService.getLogByGuid(guid)
        if (!log)
            return
        if (cameraFilterOn && cameraFilterIDs.indexOf(log.channelID) < 0)
            return
        var rule = mainFrame ? mainFrame.getRuleForEvent(log.id, log.channelID)
                             : { display: true, sound: "alert_1" }
        if (!rule || rule.display !== true || !rule.sound)
            return
        playSound(rule.sound)
    }
    function playSound(name) {
        if (["alert_1", "alert_2", "alert_3", "doorbell_1"].indexOf(name) < 0 || !setting.enableBeep)
            return
        sound.stop()
        sound.source = "qrc:/sounds/" + name + ".wav"
        playingSound = name
        sound.play()
        soundLimit.restart()
    }
    function stopSound() {
        soundLimit.stop()
        sound.stop()
        playingSound = ""
    }
    ZoltSoundEffect { id: sound; loops: -2 }
    Timer { id: soundLimit; interval: panel.soundLimitMs; onTriggered: panel.stopSound() }
    function toggleMute() {
        setting.enableBeep = !setting.enableBeep
        if (!setting.enableBeep)
            stopSound()
    }

    // ---- earlier events ----
    function searchEarlier() {
        if (searchCooldown.running)
            return
        if (mainFrame && typeof mainFrame.createEventTab === "function") {
            mainFrame.createEventTab()
        } else {
            dataService.queryLog()
            searchCooldown.restart()
        }
    }
    Connections {
        target: dataService
        function onQueryLogStarted() { searchCooldown.restart() }
    }
    Timer { id: searchCooldown; interval: panel.searchCooldownMs }
    readonly property bool searchButtonEnabled: !searchCooldown.running

    // The card texts of an event.
    function titleOf(log) {
        if (!log)
            return ""
        if (!log.id)
            return qsTr("System")
        var args = log.args || []
        var name = (log.id >>> 0) === 0x30010001 && args.length > 0 && args[0] !== "" ? args[0] : log.name
        return log.count > 1 ? name + " (" + log.count + ")" : name
    }
    function sourceOf(log) {
        if (!log)
            return ""
        if (log.serverType === 9)
            return qsTr("ORV") + " - " + log.serverAliasName
        if (log.serverType === 10)
            return qsTr("Vigmora Station") + " - " + log.serverAliasName
        if (dataService.isFederate)
            return log.serverAliasName + " - " + log.sourceName
        return log.sourceName
    }
    function fullTimeOf(log) {
        if (!log)
            return ""
        var d = new Date(log.timestamp)
        return globalData.printTime(d, dataService.dateFormat + " hh:mm:ss") + " " + globalData.getTimeZoneFromDateTime(d)
    }

    // The cards' stored pictures; their files go with the panel.
    ZoltSnapshotControl { id: snapshotControl }
    Component.onDestruction: snapshotControl.releaseData()

    LiveEventFilterProxyModel {
        id: liveModel
        objectName: "alarmLiveModel"
        filterConfig: panel.currentFilter && panel.currentFilter.items ? panel.currentFilter.items : ({})
    }
    readonly property alias count: liveModel.count

    Text {
        id: heading
        objectName: "alarmHeading"
        anchors { left: parent.left; top: parent.top; margins: 10 }
        text: qsTr("Event Notifications")
        color: "white"
        font.pixelSize: 15
    }
    Rectangle {
        objectName: "alarmMuteButton"
        anchors { right: parent.right; top: parent.top; margins: 8 }
        width: 26; height: 26; radius: 4; color: "#3a3f45"
        readonly property string tip: setting.enableBeep ? qsTr("Mute sound notifications")
                                                         : qsTr("Unmute sound notifications")
        Text { anchors.centerIn: parent; text: setting.enableBeep ? "\u266a" : "\u00d7"; color: "white" }
        MouseArea { anchors.fill: parent; onClicked: panel.toggleMute() }
    }

    Flow {
        id: tags
        objectName: "filterTags"
        anchors { left: parent.left; right: parent.right; top: heading.bottom; margins: 8 }
        spacing: 6
        Repeater {
            model: panel.filters
            delegate: Rectangle {
                objectName: "filterTag_" + modelData.filterID
                readonly property bool selected: panel.currentFilter && panel.currentFilter.filterID === modelData.filterID
                readonly property bool userFilter: index > 2 && modelData.filterID !== "addNewQuickFilter"
                height: 24; radius: 12
                width: tagText.implicitWidth + (userFilter ? 40 : 20)
                color: selected ? "#3a7bd5" : "#3a3f45"
                Text {
                    id: tagText
                    anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                    text: modelData.filterID === "addNewQuickFilter" ? "+" : qsTr(modelData.filterName)
                    color: "white"
                }
                MouseArea { anchors.fill: parent; onClicked: panel.selectFilter(modelData) }
                Text {
                    objectName: "deleteTag"
                    visible: parent.userFilter
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: "\u00d7"
                    color: "white"
                    MouseArea { anchors.fill: parent; onClicked: panel.askDeleteFilter(modelData) }
                }
            }
        }
    }

    ListView {
        id: cards
        objectName: "alarmCards"
        anchors { left: parent.left; right: parent.right; top: tags.bottom; bottom: parent.bottom; margins: 8 }
        clip: true
        spacing: 6
        model: liveModel
        delegate: Rectangle {
            objectName: "alarmCard"
            id: card
            readonly property var log: model.eventLogPtr
            readonly property bool withPicture: !!log && !!log.channelID && EventSearch.hasPicture(log.id)
            width: ListView.view.width
            height: withPicture ? 124 : 70
            // The event's own picture is asked for once the card shows.
            Component.onCompleted: if (withPicture) log.startSnapshot()
            radius: 4
            color: "#33383e"
            Text {
                objectName: "cardLevel"
                anchors { left: parent.left; top: parent.top; margins: 8 }
                text: !parent.log ? "" : parent.log.level >= 2 ? "\u26d4" : parent.log.level === 1 ? "\u26a0" : "\u2139"
                color: "white"
            }
            Text {
                objectName: "cardTitle"
                anchors { left: parent.left; leftMargin: 30; top: parent.top; topMargin: 6; right: cardTime.left }
                text: panel.titleOf(parent.log)
                color: "white"
                elide: Text.ElideRight
            }
            Text {
                id: cardTime
                objectName: "cardTime"
                anchors { right: parent.right; top: parent.top; margins: 6 }
                text: parent.log ? parent.log.timetext : ""
                color: "#a0a6ac"
                font.pixelSize: 11
                readonly property string tooltip: panel.fullTimeOf(parent.log)
            }
            Text {
                objectName: "cardSource"
                anchors { left: parent.left; leftMargin: 30; top: parent.top; topMargin: 24; right: parent.right }
                text: panel.sourceOf(parent.log)
                color: "#a0a6ac"
                font.pixelSize: 11
                elide: Text.ElideRight
            }
            Text {
                objectName: "cardMessage"
                anchors { left: parent.left; leftMargin: 30; top: parent.top; topMargin: 40; right: parent.right; rightMargin: 8 }
                text: parent.log ? parent.log.message : ""
                color: "white"
                font.pixelSize: 11
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            // Without the event's own picture, the recorded one: fetched
            // at once for the first few events of a login, else on a click.
            EventThumbnail {
                objectName: "cardThumbnail"
                visible: card.withPicture
                anchors { left: parent.left; leftMargin: 30; bottom: parent.bottom; bottomMargin: 6 }
                width: 80; height: 45
                z: 1
                control: card.withPicture ? snapshotControl : null
                channelID: card.withPicture ? card.log.channelID : ""
                timeMs: card.withPicture ? card.log.timestamp : 0
                // The event's own picture of its camera, while it comes.
                readonly property var live: card.withPicture ? card.log.getSnapshotByChannelId(card.log.channelID) : null
                livePath: !card.withPicture ? "" : live && live.dbImagePath !== "" ? live.dbImagePath : card.log.dbImagePath
                liveWaiting: !!live && !card.log.isDownloadFail && !live.isDownloadFail && !live.snapshotDownloaded
                autoDownload: panel.autoDownloads < panel.autoDownloadLimit
                onAutoDownloadStarted: ++panel.autoDownloads
            }
            MouseArea {
                anchors.fill: parent
                onDoubleClicked: {
                    var l = parent.log
                    var r = l && dataService.accessright ? dataService.accessright.getArdunChannelRight(l.channelID) : null
                    if (l && l.channelID && EventSearch.hasPicture(l.id) && r && r.playbackRight === true)
                        panel.eventPlayback(l.channelID, l.timestamp - 5000)
                }
            }
        }
        footer: Item {
            width: ListView.view.width
            height: cards.count > 0 && panel.searchAvailable && panel.logRight ? 30 : 0
            Text {
                objectName: "loadMore"
                visible: parent.height > 0
                anchors.centerIn: parent
                text: qsTr("Load more events")
                color: "#7fb2ff"
                MouseArea { anchors.fill: parent; enabled: panel.searchButtonEnabled; onClicked: panel.searchEarlier() }
            }
        }
        Column {
            objectName: "alarmEmpty"
            anchors.centerIn: parent
            width: parent.width - 20
            spacing: 8
            visible: cards.count === 0 && panel.searchAvailable && panel.logRight
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("New events will show here. Click [Search] for previous events.")
                color: "#a0a6ac"
            }
            Rectangle {
                objectName: "alarmSearchButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 90; height: 28; radius: 4; color: "#3a7bd5"
                opacity: panel.searchButtonEnabled ? 1 : 0.4
                Text { anchors.centerIn: parent; text: qsTr("Search"); color: "white" }
                MouseArea { anchors.fill: parent; enabled: panel.searchButtonEnabled; onClicked: panel.searchEarlier() }
            }
        }
    }

    // Deleting a user filter asks first.
    Rectangle {
        id: confirmDelete
        objectName: "confirmDeleteFilter"
        visible: false
        anchors.centerIn: parent
        width: parent.width - 40; height: 100; radius: 6; color: "#1f2327"
        z: 5
        Text {
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
            wrapMode: Text.Wrap
            text: qsTr("Are you sure you want to delete this filter?")
            color: "white"
        }
        Row {
            anchors { right: parent.right; bottom: parent.bottom; margins: 10 }
            spacing: 8
            Rectangle {
                objectName: "confirmYes"
                width: 60; height: 26; radius: 4; color: "#3a7bd5"
                Text { anchors.centerIn: parent; text: qsTr("Yes"); color: "white" }
                MouseArea { anchors.fill: parent; onClicked: panel.deleteFilter(true) }
            }
            Rectangle {
                objectName: "confirmNo"
                width: 60; height: 26; radius: 4; color: "#3a3f45"
                Text { anchors.centerIn: parent; text: qsTr("No"); color: "white" }
                MouseArea { anchors.fill: parent; onClicked: panel.deleteFilter(false) }
            }
        }
    }
}
