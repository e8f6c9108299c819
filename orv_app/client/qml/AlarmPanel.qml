import QtQuick
import com.zolt.ardundata 1.0
import com.zolt.soundeffect 1.0
import com.zolt.timeline 1.0
import QtQuick.Dialogs
import "component"
import "qrc:/eventsearch.js" as EventSearch
import "qrc:/resultpanel.js" as ResultPanel
import "qrc:/eventsettings.js" as EventRules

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
    signal exportRecordings(string channelID, var startMs, var endMs)
    signal addTimestamp(string channelID, var timeMs)
    signal popupView(string channelID, var timeMs)
    signal toast(string text)
    // Event playback tabs and pop-up views the host holds now and at most.
    property int eventPlaybackCount: 0
    property int maxEventPlaybackCount: 8
    property int popupViewCount: 0
    readonly property int maxPopupViewCount: 10

    onFiltersChanged: if (!filters.some(function(f) { return f.filterID === currentFilterID })) resetFilter()
    function resetFilter() {
        currentFilterID = filters.length > 2 ? filters[2].filterID : ""
    }
    Component.onCompleted: {
        resetFilter()
        queryQuickRules()
    }
    Connections {
        target: dataService
        function onIsLoggedInChanged() {
            panel.autoDownloads = 0
            panel.noQuickRule = false
            if (dataService.isLoggedIn)
                panel.queryQuickRules()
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

    // The camera filter's editor: the cameras checked while it is open.
    property var editedCameraIDs: []
    function cameraRows() {
        var out = []
        var m = dataService ? dataService.cameraModel : null
        if (!m)
            return out
        for (var i = 0; i < m.rowCount(); ++i) {
            var c = m.data(i)
            if (c)
                out.push({ id: c.channelID, name: c.channelName })
        }
        return out
    }
    function openCameraFilter() {
        editedCameraIDs = cameraFilterOn ? cameraFilterIDs.slice() : cameraRows().map(function(r) { return r.id })
        cameraFilterBox.visible = true
    }
    function toggleEditedCamera(id) {
        var list = editedCameraIDs.slice()
        var at = list.indexOf(id)
        if (at >= 0)
            list.splice(at, 1)
        else
            list.push(id)
        editedCameraIDs = list
    }
    function closeCameraFilter(apply) {
        cameraFilterBox.visible = false
        if (!apply)
            return
        var rows = cameraRows()
        var all = rows.every(function(r) { return editedCameraIDs.indexOf(r.id) >= 0 })
        applyCameraFilter(editedCameraIDs, all)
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
    // On a server with quick rules and none set up, the empty list's button
    // leads to the event settings instead. Unknown until the rule list is
    // read: the search then.
    readonly property bool quickRuleSupport: !!dataService && dataService.supportEventQuickRule === true
    property bool noQuickRule: false
    property int ruleQueries: 0
    property int rulesRead: 0
    readonly property bool goToSettings: quickRuleSupport && noQuickRule
    function queryQuickRules() {
        if (!quickRuleSupport || !dataService.isLoggedIn)
            return false
        var xhr = new XMLHttpRequest()
        var url = dataService.formatUrlWithAutonomyID("", "/apis/rule_operation.cgi", "")
        var serial = ++ruleQueries
        xhr.onreadystatechange = function() {
            // The panel may be gone by now.
            if (xhr.readyState !== XMLHttpRequest.DONE || !panel || serial !== panel.ruleQueries)
                return
            var result = EventRules.readQuickRules(xhr.status, xhr.responseText)
            if (result.ok)
                panel.noQuickRule = Object.keys(result.rules).length === 0
            panel.rulesRead = serial
        }
        xhr.open("GET", url)
        xhr.send()
        return true
    }
    function searchEarlier() {
        if (goToSettings) {
            if (mainFrame && typeof mainFrame.openEventSettings === "function")
                mainFrame.openEventSettings()
            return
        }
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

    // A card's event played back from 5 s before it: an event with a
    // picture on a camera the user may play back, below the limit of
    // playback tabs.
    function playCard(log) {
        if (!log || !log.channelID || !EventSearch.hasPicture(log.id) || !ResultPanel.hasPlaybackRight(log.channelID)
                || eventPlaybackCount >= maxEventPlaybackCount)
            return false
        eventPlayback(log.channelID, log.timestamp - 5000)
        return true
    }

    // ---- the card menu ----
    // A timestamp needs a login that is not a Center's, and on a Vodiz
    // server its bookmark service.
    function timestampAllowed(chID) {
        if (dataService.isFederate)
            return false
        return !dataService.isChanneelInVodiz(chID) || dataService.isServiceSupportedByChannelID(chID, "metadata",
                                                                                                   "Bookmark", "")
    }
    // The menu of a card; `picture` is the picture file the card shows.
    function menuEntries(log, picture) {
        var out = []
        if (!log)
            return out
        var ch = log.channelID || ""
        if (picture !== "" && ch !== "" && ResultPanel.hasExportRight(ch))
            out.push({ key: "save", text: qsTr("Save Event Preview Screen") })
        if (picture !== "")
            out.push({ key: "copyImage", text: qsTr("Copy Image to Clipboard") })
        out.push({ key: "copyLog", text: qsTr("Copy Log to Clipboard") })
        if (ch !== "" && timestampAllowed(ch))
            out.push({ key: "timestamp", text: qsTr("Timestamp") })
        if (ch !== "" && log.level < 2) {
            if (ResultPanel.hasExportRight(ch))
                out.push({ key: "export", text: qsTr("Export Recordings") })
            if (ResultPanel.hasPlaybackRight(ch)) {
                var playback = eventPlaybackCount < maxEventPlaybackCount
                out.push({ key: "playback", text: qsTr("Event Playback"), enabled: playback,
                           tooltip: playback ? "" : qsTr("Reached the maximum number of Event playback: %1").arg(maxEventPlaybackCount) })
            }
            var popup = popupViewCount < maxPopupViewCount
            out.push({ key: "popup", text: qsTr("Pop-up View"), enabled: popup,
                       tooltip: popup ? "" : qsTr("Reached the maximum number of Pop-up View: %1").arg(maxPopupViewCount) })
        }
        return out
    }
    // The saved preview's name: host, "_Ch" and the camera's number, "_"
    // and its name, the date in the user's format (slashes and full stops
    // as hyphens) and the time, ".jpg".
    function previewFileName(log) {
        var ch = dataService.getChannel(log.channelID)
        var d = new Date(log.timestamp)
        var date = globalData.printTime(d, dataService.dateFormat).replace(/[\/.]/g, "-")
        return (log.serverAliasName || log.serverIP) + "_Ch" + (ch ? ch.channelIndex + 1 : 0) + "_"
               + (ch ? ch.channelName : log.channelName) + "_" + date + "_" + globalData.printTime(d, "hh-mm-ss") + ".jpg"
    }
    // The folder of saved pictures, "" when the user is to be asked.
    function previewFolder() {
        var folder = setting.snapshotTarget === 1 ? setting.snapshotServerPath : setting.snapshotClientPath
        return setting.snapshotTargetConfirm === true ? "" : String(folder || "")
    }
    function logText(log) {
        return [titleOf(log), sourceOf(log), log.message, fullTimeOf(log)].join("\n")
    }
    property var menuLog: null
    property string menuPicture: ""
    function openMenu(log, picture, target) {
        menuLog = log
        menuPicture = picture
        ResultPanel.openMenu(cardMenu, menuEntries(log, picture), target)
    }
    function runMenu(key, log, picture) {
        if (!log)
            return false
        var ch = log.channelID
        if (key === "copyLog") {
            globalData.textToClipboard(logText(log))
            toast(qsTr("Copied the log to the Clipboard."))
        } else if (key === "copyImage") {
            capture.run(picture, snapshotCaptionOf(log), "", function(ok) {
                if (ok)
                    panel.toast(qsTr("Copied the image to the Clipboard."))
            })
        } else if (key === "save") {
            var folder = previewFolder()
            if (folder === "") {
                saveDialog.picture = picture
                saveDialog.selectedFile = "file://" + previewFileName(log)
                saveDialog.open()
            } else {
                capture.run(picture, "", folder + "/" + previewFileName(log), null)
            }
        } else if (key === "timestamp") {
            addTimestamp(ch, log.timestamp)
        } else if (key === "export") {
            exportRecordings(ch, log.timestamp - 5000, log.timestamp + 55000)
        } else if (key === "playback") {
            if (eventPlaybackCount >= maxEventPlaybackCount)
                return false
            eventPlayback(ch, log.timestamp - 5000)
        } else if (key === "popup") {
            if (popupViewCount >= maxPopupViewCount)
                return false
            popupView(ch, log.timestamp)
        } else {
            return false
        }
        return true
    }
    // Server alias, camera name and time, drawn on a copied picture.
    function snapshotCaptionOf(log) {
        var ch = dataService.getChannel(log.channelID)
        return [log.serverAliasName, ch ? ch.channelName : log.channelName,
                globalData.printTime(new Date(log.timestamp), dataService.dateFormat + " hh:mm:ss")].join(" ")
    }
    ListMenu {
        id: cardMenu
        objectName: "alarmCardMenu"
        onTriggered: function(index) {
            var entry = cardMenu.model[index]
            if (entry && entry.enabled !== false)
                panel.runMenu(entry.key, panel.menuLog, panel.menuPicture)
        }
    }
    FileDialog {
        id: saveDialog
        property string picture: ""
        title: qsTr("Choose snapshot save path")
        fileMode: FileDialog.SaveFile
        nameFilters: ["*.jpg"]
        onAccepted: capture.run(picture, "", String(selectedFile).replace(/^file:\/\//, ""), null)
    }
    // Draws a picture file (with a caption when one is given) and copies
    // it to the clipboard, or saves it to `path`.
    Item {
        id: capture
        objectName: "alarmCapture"
        x: -width - 10
        width: 640; height: 360
        property var pending: null
        function run(picture, caption, path, done) {
            pending = { caption: caption, path: path, done: done }
            captureText.text = caption
            captureImage.source = ""
            captureImage.source = picture
        }
        function grabbed(ok, result) {
            var p = pending
            pending = null
            var saved = ok && (p.path === "" ? (globalData.imageToClipboard(result.image), true) : result.saveToFile(p.path))
            if (p.done)
                p.done(saved)
        }
        Image {
            id: captureImage
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            cache: false
            onStatusChanged: {
                if (!capture.pending)
                    return
                if (status === Image.Ready)
                    capture.grabToImage(function(result) { capture.grabbed(true, result) })
                else if (status === Image.Error)
                    capture.grabbed(false, null)
            }
        }
        Text {
            id: captureText
            anchors { left: parent.left; top: parent.top; margins: 8 }
            color: Qt.rgba(1, 1, 0, 150 / 255)
            font.pixelSize: 20
        }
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
    function alarmModel() { return liveModel }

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

    Rectangle {
        objectName: "cameraFilterButton"
        anchors { right: parent.right; top: parent.top; rightMargin: 40; topMargin: 8 }
        width: 26; height: 26; radius: 4
        color: panel.cameraFilterOn ? "#3a7bd5" : "#3a3f45"
        readonly property string tip: qsTr("Display event notifications by views and cameras")
        Text { anchors.centerIn: parent; text: "\u25bd"; color: "white" }
        MouseArea { anchors.fill: parent; onClicked: panel.openCameraFilter() }
    }
    Rectangle {
        id: cameraFilterBox
        objectName: "cameraFilterBox"
        visible: false
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10; topMargin: 40 }
        height: Math.min(parent.height - 60, filterList.implicitHeight + 80)
        radius: 6; color: "#1f2327"
        z: 6
        Text {
            id: filterHeading
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
            wrapMode: Text.Wrap
            text: qsTr("Display event notifications by views and cameras")
            color: "white"
        }
        Flickable {
            anchors { left: parent.left; right: parent.right; top: filterHeading.bottom; bottom: filterButtons.top; margins: 10 }
            contentHeight: filterList.implicitHeight
            clip: true
            Column {
                id: filterList
                width: parent.width
                spacing: 4
                Repeater {
                    model: cameraFilterBox.visible ? panel.cameraRows() : []
                    delegate: Text {
                        objectName: "cameraFilterCheck"
                        text: (panel.editedCameraIDs.indexOf(modelData.id) >= 0 ? "\u2611 " : "\u2610 ") + modelData.name
                        color: "white"
                        MouseArea { anchors.fill: parent; onClicked: panel.toggleEditedCamera(modelData.id) }
                    }
                }
            }
        }
        Row {
            id: filterButtons
            anchors { right: parent.right; bottom: parent.bottom; margins: 10 }
            spacing: 8
            Rectangle {
                objectName: "cameraFilterApply"
                width: 70; height: 26; radius: 4; color: "#3a7bd5"
                Text { anchors.centerIn: parent; text: qsTr("Apply"); color: "white" }
                MouseArea { anchors.fill: parent; onClicked: panel.closeCameraFilter(true) }
            }
            Rectangle {
                width: 70; height: 26; radius: 4; color: "#3a3f45"
                Text { anchors.centerIn: parent; text: qsTr("Cancel"); color: "white" }
                MouseArea { anchors.fill: parent; onClicked: panel.closeCameraFilter(false) }
            }
        }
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
                text: !parent.log ? "" : EventSearch.levelIcon(parent.log.level)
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
                id: cardThumb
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
            Rectangle {
                objectName: "cardPlayback"
                visible: card.withPicture && ResultPanel.hasPlaybackRight(card.log.channelID)
                anchors { right: cardMenuButton.left; bottom: parent.bottom; margins: 6 }
                z: 2
                width: 24; height: 18; radius: 3; color: "#3a7bd5"
                readonly property bool allowed: panel.eventPlaybackCount < panel.maxEventPlaybackCount
                opacity: allowed ? 1 : 0.4
                readonly property string tooltip: allowed ? qsTr("Event playback")
                    : qsTr("Reached the maximum number of Event playback: %1").arg(panel.maxEventPlaybackCount)
                Text { anchors.centerIn: parent; text: "\u25b6"; color: "white"; font.pixelSize: 10 }
                MouseArea { anchors.fill: parent; onClicked: panel.playCard(card.log) }
            }
            Text {
                id: cardMenuButton
                objectName: "cardMenuButton"
                anchors { right: parent.right; bottom: parent.bottom; margins: 6 }
                z: 2
                text: "\u22ef"
                color: "white"
                MouseArea { anchors.fill: parent; onClicked: panel.openMenu(card.log, cardThumb.source, cardMenuButton) }
            }
            MouseArea {
                anchors.fill: parent
                onDoubleClicked: panel.playCard(parent.log)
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
                height: 28; radius: 4; color: "#3a7bd5"
                opacity: panel.searchButtonEnabled ? 1 : 0.4
                width: Math.max(90, searchText.implicitWidth + 20)
                Text { id: searchText; objectName: "alarmSearchText"; anchors.centerIn: parent
                       text: panel.goToSettings ? qsTr("Go to Event Settings") : qsTr("Search"); color: "white" }
                MouseArea { anchors.fill: parent; enabled: panel.searchButtonEnabled || panel.goToSettings; onClicked: panel.searchEarlier() }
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
