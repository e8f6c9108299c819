import QtQuick
import QtQuick.Controls
import "qrc:/component"
import "qrc:/facesearch.js" as FaceSearch

// The right panel's face panel. "Live": a card per face the cameras' face
// tasks recognise (the data service's face signal), newest first, a
// person's consecutive detections merged into one card within a minute, the
// oldest card reused at the panel's limit, filtered by registration, age,
// gender and mask, emptied on logout. "Profile": the profiles of the chosen
// task's face service through the server's AI command interface, 30 a page,
// newest update first, with a text filter.
Rectangle {
    id: panel
    objectName: "facePanel"
    color: "transparent"

    // "live" or "profile".
    property string mode: "live"
    // "Detail", "Normal" or "List".
    property string displayMode: "Normal"
    property bool mergeDuplicates: true
    property var filter: ({registered: true, unregistered: true, ageFrom: 0, ageTo: 999, gender: "", mask: ""})
    property var clock: function() { return Date.now() }
    readonly property var faceControl: dataService && dataService.searchManager
                                       ? dataService.searchManager.faceSearchControl : null

    // ---- tasks ----
    // The face tasks of the cameras: {subject, channelID, name, status}.
    property var tasks: []
    // Subjects the operator took out of the live list.
    property var unsubscribed: []
    function refreshTasks() {
        var list = typeof dataService.getFaceServices === "function" ? dataService.getFaceServices() : []
        var out = []
        for (var i = 0; i < list.length; ++i) {
            var e = list[i]
            var data = e.data || {}
            out.push({subject: String(e.subj_name || ""), channelID: String(e.channel_guid || ""),
                      name: String(data.ai_service_name || e.subj_name || ""), status: String(data.status || "")})
        }
        tasks = out
        if (profileSubject === "" || !tasks.some(function(t) { return t.subject === profileSubject }))
            profileSubject = tasks.length > 0 ? tasks[0].subject : ""
    }
    function taskEntryText(t) {
        return t.status !== "" ? t.name + " (" + t.status + ")" : t.name
    }
    Menu {
        id: taskMenu
        objectName: "faceTaskMenu"
        Instantiator {
            model: panel.tasks
            delegate: MenuItem {
                required property var modelData
                text: panel.taskEntryText(modelData)
                checkable: true
                checked: panel.unsubscribed.indexOf(modelData.subject) < 0
                onTriggered: panel.toggleTask(modelData.subject)
            }
            onObjectAdded: function(index, object) { taskMenu.insertItem(index, object) }
            onObjectRemoved: function(index, object) { taskMenu.removeItem(object) }
        }
    }
    function subscribed(subject) {
        return unsubscribed.indexOf(subject) < 0 && tasks.some(function(t) { return t.subject === subject })
    }
    function toggleTask(subject) {
        var i = unsubscribed.indexOf(subject)
        unsubscribed = i < 0 ? unsubscribed.concat([subject]) : unsubscribed.filter(function(s) { return s !== subject })
    }
    readonly property int subscribedCount: tasks.filter(function(t) { return unsubscribed.indexOf(t.subject) < 0 }).length
    readonly property string taskText: subscribedCount === 0 ? qsTr("None")
        : subscribedCount === 1 ? qsTr("%1 task").arg(1) : qsTr("%1 tasks").arg(subscribedCount)
    Component.onCompleted: refreshTasks()

    // ---- live cards ----
    property var cards: []
    readonly property int maxCards: globalData.maxLogCount > 0 ? globalData.maxLogCount : 99
    readonly property var shownCards: cards.filter(function(c) { return FaceSearch.liveCardShown(c, panel.filter) })
    function addDetection(subject, channelID, isRegistered, profileID, name, key, resultID, score, time, json) {
        if (!subscribed(subject))
            return false
        var det = FaceSearch.liveDetection(subject, channelID, isRegistered, profileID, name, key, resultID, score,
                                           time, json)
        cards = FaceSearch.addLiveDetection(cards.slice(), det, mergeDuplicates, maxCards)
        return true
    }
    // Results whose picture the AI services put into the face cache.
    property var downloaded: ({})
    function pictureOf(card) {
        if (!card.resultId || !downloaded[card.resultId])
            return ""
        return FaceSearch.facePictureUrl(globalData.cacheDirPath, card.subject, card.resultId)
    }
    function cardTitle(card) {
        var named = Object.assign({}, card, {name: card.registered ? (card.name || card.key) : qsTr("Unregistered")})
        return FaceSearch.cardTitle(named)
    }
    function timeText(ms) {
        return FaceSearch.liveTimeText(ms, clock(), {justNow: qsTr("Just now"), mins: qsTr("%1mins ago"),
                                                     hrs: qsTr("%1hrs ago"), yesterday: qsTr("Yesterday %1"),
                                                     dateFormat: dataService.dateFormat},
                                       function(t, f) { return globalData.printTime(new Date(t), f) })
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onActiveServiceFaceDetect(subject, channelID, isRegistered, profileID, profileName, profileKey,
                                           resultID, score, box, time, json) {
            panel.addDetection(subject, channelID, isRegistered, profileID, profileName, profileKey, resultID, score,
                               time, json)
        }
        function onFaceServiceChanged() { panel.refreshTasks() }
        function onFaceImageDownloaded(resultID) {
            var d = Object.assign({}, panel.downloaded)
            d[resultID] = true
            panel.downloaded = d
        }
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn !== true)
                panel.cards = []
        }
    }

    // ---- targets of the filter pop-up ----
    // The profile keys applied in the target filter pop-up over the face
    // search's selected profiles; forgotten when a face search starts.
    property var appliedTargets: []
    Connections {
        target: panel.faceControl
        ignoreUnknownSignals: true
        function onSearchStatusChanged() {
            if (panel.faceControl.searchStatus === 1) { // Searching
                panel.appliedTargets = []
                targetFilter.appliedKeys = []
            }
        }
    }
    FaceTargetFilterPopup {
        id: targetFilter
        objectName: "faceTargetFilter"
        faceControl: panel.faceControl
        onApplied: function(keys) { panel.appliedTargets = keys }
    }
    property alias targetFilter: targetFilter

    // ---- profiles ----
    property string profileSubject: ""
    property string profileFilter: ""
    property int profilePage: 1
    property int pageDelayMs: 500
    property var profiles: []
    property int profileTotal: 0
    property string profileMessage: ""
    property bool profileBusy: false
    property int profileSerial: 0
    readonly property string profileCountText: qsTr("%1 Profiles").arg(profileTotal)
    onProfileFilterChanged: {
        profilePage = 1
        queryProfiles()
    }
    onProfilePageChanged: pageTimer.restart()
    Timer { id: pageTimer; interval: panel.pageDelayMs; onTriggered: panel.queryProfiles() }
    function taskOf(subject) {
        for (var i = 0; i < tasks.length; ++i)
            if (tasks[i].subject === subject)
                return tasks[i]
        return null
    }
    function queryProfiles() {
        pageTimer.stop()
        var task = taskOf(profileSubject)
        if (!task) {
            profiles = []
            profileTotal = 0
            return false
        }
        var serial = ++profileSerial
        var body = FaceSearch.aiCommand(FaceSearch.profilesCommand(30, profilePage, "DESC", profileFilter.trim(), "name",
                                                                   false), task.subject)
        profileBusy = true
        FaceSearch.postJson(dataService, "", dataService.formatUrlWithChannelID(task.channelID, "/open_ai/orv_ai_cgi/iva/cmd", ""),
                            "/open_ai/orv_ai_cgi/iva/cmd", body, function(ok, answer) {
            if (serial !== panel.profileSerial)
                return
            profileBusy = false
            if (!ok || !Array.isArray(answer.profiles)) {
                profiles = []
                profileTotal = 0
                profileMessage = qsTr("An unexpected error has occurred.")
                return
            }
            profiles = answer.profiles
            profileTotal = Number(answer.total || 0)
            profileMessage = profiles.length === 0 ? qsTr("No result.") : ""
        })
        return true
    }
    onModeChanged: {
        shownProfile = null
        if (mode === "profile")
            queryProfiles()
    }
    // The profile the information panel shows, or null.
    property var shownProfile: null
    function showProfile(p) {
        shownProfile = p
    }

    // ---- empty states ----
    readonly property string emptyText: {
        if (mode === "profile")
            return profileMessage
        if (typeof dataService.getChannelIdList === "function" && dataService.getChannelIdList().length === 0)
            return qsTr("Please set up the camera first.")
        if (tasks.length === 0)
            return qsTr("The camera has not yet set face recognition task.")
        return shownCards.length === 0 ? qsTr("No data") : ""
    }

    Column {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6
        Row {
            spacing: 6
            PanelTextButton { objectName: "liveMode"; text: qsTr("Live"); onClicked: panel.mode = "live" }
            PanelTextButton { objectName: "profileMode"; text: qsTr("Profile"); onClicked: panel.mode = "profile" }
            PanelTextButton {
                objectName: "targetFilterButton"
                visible: !!panel.faceControl && panel.faceControl.facesearchSelectedProfileList.length > 0
                text: qsTr("Search target")
                onClicked: targetFilter.open()
            }
            PanelTextButton {
                id: taskButton
                objectName: "taskText"
                text: panel.taskText
                onClicked: taskMenu.popup(taskButton, 0, taskButton.height)
            }
        }
        Row {
            spacing: 6
            visible: panel.mode === "live"
            ComboBox {
                objectName: "displayModeChoice"
                width: 110
                model: [qsTr("Detail"), qsTr("Normal"), qsTr("List")]
                currentIndex: ["Detail", "Normal", "List"].indexOf(panel.displayMode)
                onActivated: function(i) { panel.displayMode = ["Detail", "Normal", "List"][i] }
            }
            CheckBox {
                objectName: "liveMergeSwitch"
                text: qsTr("Merge consecutive duplicate faces")
                checked: panel.mergeDuplicates
                onToggled: panel.mergeDuplicates = checked
            }
        }
        Row {
            spacing: 6
            visible: panel.mode === "profile"
            PanelTextField {
                objectName: "profileFilterField"
                width: 180
                onAccepted: panel.profileFilter = text
            }
            ZoltText { objectName: "profileCount"; text: panel.profileCountText; fontSize: 13 }
        }
        ZoltText { objectName: "emptyText"; text: panel.emptyText; visible: text !== ""; fontSize: 13 }
        ListView {
            objectName: "liveList"
            width: parent.width
            height: parent.height - 100
            clip: true
            visible: panel.mode === "live"
            model: panel.shownCards
            delegate: Row {
                spacing: 6
                height: panel.displayMode === "List" ? 24 : panel.displayMode === "Normal" ? 56 : 96
                Image {
                    visible: panel.displayMode !== "List"
                    width: parent.height; height: parent.height
                    fillMode: Image.PreserveAspectFit
                    source: panel.pictureOf(modelData)
                }
                ZoltText {
                    fontSize: 13
                    text: panel.cardTitle(modelData) + "  " + panel.timeText(modelData.lastTime)
                }
            }
        }
        ListView {
            objectName: "profileList"
            width: parent.width
            height: parent.height - 100
            clip: true
            visible: panel.mode === "profile"
            model: panel.profiles
            delegate: ZoltText {
                fontSize: 13
                text: modelData.name + "  " + modelData.key
                MouseArea { anchors.fill: parent; onClicked: panel.showProfile(modelData) }
            }
        }
    }
    FaceInfoPanel {
        id: infoPanel
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: parent.height / 2
        visible: panel.shownProfile !== null
        profile: panel.shownProfile
        subject: panel.profileSubject
        channelID: panel.taskOf(panel.profileSubject) ? panel.taskOf(panel.profileSubject).channelID : ""
    }
    property alias infoPanel: infoPanel
}
