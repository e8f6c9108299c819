import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import "qrc:/component"
import "qrc:/dialog"
import "qrc:/facesearch.js" as FaceSearch
import "qrc:/resultpanel.js" as ResultPanel

// The face search tab (the main frame's "faceTab"): search by person name
// (the names the server knows are asked first and chosen), profile key or
// among the unregistered, over a time choice, newest or oldest first. In a
// multi-server session the operator chooses the server asked; with one, the
// login server. Paging mode shows one page at a time under day headings
// (consecutive duplicates merged on request); timeline mode, on servers that
// count results per hour, shows every result as a slot of its hour and
// fetches the pending slots hour by hour. The results come from the
// server's "/orvip/Metadata/Query_ai" through the engine's network factory,
// each request and answer written to the network log. Only one request
// runs: a new one aborts the running one, one that takes 30 s is aborted,
// and answers of older requests are ignored.
Item {
    id: tab
    objectName: "faceSearchTab"

    // "name", "key" or "unregistered".
    property string searchType: "name"
    property string typedText: ""
    property var chosenNames: []
    // Seconds of the time choice (0: all, -1: the specified range).
    property int periodSeconds: 86400
    property double specifyStartMs: 0
    property double specifyEndMs: 0
    property int ageIndex: 0 // 0 all, 1..5 the age groups
    property string gender: "" // "", "male", "female"
    property bool newestFirst: true
    readonly property var pages: FaceSearch.pageSizes(globalData.isKDX === true)
    property int pageSize: pages.initial
    property int page: 1
    property var results: []
    property int total: 0
    property bool searching: false
    // The busy flag under the name automation reads.
    readonly property bool isLoading: searching
    property string message: ""
    property int requestSerial: 0
    property var running: null
    property var clock: function() { return Date.now() }
    property int requestTimeoutMs: 30000
    property alias nameChoice: nameChoice
    readonly property var faceControl: dataService && dataService.searchManager
                                       ? dataService.searchManager.faceSearchControl : null

    // ---- server choice ----
    readonly property bool multiServer: dataService.isFederate === true
        || (!!dataService.localMultiServerControl && dataService.localMultiServerControl.isLocalMultiServer === true)
    // The autonomy list's Pro, Vodiz and Surveillance servers (tests set
    // their own list).
    property var serverList: multiServer ? FaceSearch.serverChoices(dataService.autonomyList) : []
    // The chosen server's guid; "" for the login server (one server) or none.
    property string serverId: ""
    onServerListChanged: serverId = FaceSearch.pickServer(serverList, serverId)
    onServerIdChanged: serverChanged()
    readonly property string serverText: {
        for (var i = 0; i < serverList.length; ++i)
            if (serverList[i].id === serverId)
                return serverList[i].text
        return qsTr("None")
    }
    // The channels the search is limited to ([] for all).
    property var scopeChannels: []
    function serverChanged() {
        scopeChannels = []
        if (faceControl) {
            faceControl.removeAllSearchResult()
            // A late photo-search notice of the earlier server is not paired.
            faceControl.clearSearchCommandID()
        }
        timelineMode = timelineCapable()
    }
    function chosenAutonomy() {
        if (multiServer)
            return serverId !== "" ? dataService.getAutonomy(serverId) : null
        return dataService.getLoginAutonomy()
    }
    function timelineCapable() {
        var a = chosenAutonomy()
        return !!a && FaceSearch.timelineSupported(a.type, a.isServiceSupported("metadata", "FaceRecognition",
                                                                                 "query_provides_timeline"))
    }
    property bool timelineMode: false
    Component.onCompleted: timelineMode = timelineCapable()
    readonly property string queryingText: searching && multiServer
        ? qsTr("Querying data from server: %1").arg(serverText) : ""

    // ---- merge ----
    property bool mergeDuplicates: false
    readonly property bool mergeShown: !timelineMode && (mergeDuplicates || globalData.enableDebug === true)

    // ---- timeline mode ----
    property var hours: []
    property var timelineRows: []
    property int timelineFetchDelayMs: 1000
    readonly property string timelineLevel: hours.length > 0
        ? FaceSearch.timelineLabelLevel(hours[0].startMs, hours[hours.length - 1].startMs) : "hour"

    readonly property bool rangeValid: periodSeconds !== -1 || specifyEndMs >= specifyStartMs
    readonly property bool searchEnabled: rangeValid && FaceSearch.canSearchWithNames(chosenNames.length)
                                          && !(searchType === "image" && chosenNames.length === 0
                                               && chosenStrangers.length === 0)
                                          && !(multiServer && serverId === "")

    // Results under day headings: {heading} and {result, count} rows; with
    // the merge on, one row per group of consecutive duplicates.
    readonly property var rows: {
        var out = []
        var day = ""
        var groups = mergeDuplicates && !timelineMode ? FaceSearch.mergeResults(results.map(FaceSearch.mergeKey))
                                                      : results.map(function(r) { return {first: {result: r}, count: 1} })
        for (var i = 0; i < groups.length; ++i) {
            var r = groups[i].first.result
            var d = new Date(Number(r.date))
            var text = Qt.formatDate(d, "yyyy/MM/dd")
            if (text !== day) {
                out.push({heading: text})
                day = text
            }
            out.push({result: r, count: groups[i].count})
        }
        return out
    }
    readonly property string displayText: total > 0
        ? qsTr("Display item") + " " + ((page - 1) * pageSize + 1) + "-" + Math.min(page * pageSize, total) + " / " + total
        : ""

    function logId() { return multiServer ? serverId : "" }
    function url(path, query) {
        return dataService.formatUrlWithAutonomyID(multiServer ? serverId : "", path, query)
    }
    // Posts `body`; `done(ok, answer, status)` runs for the newest request
    // only. A running request is aborted first.
    function post(path, query, body, done, target) {
        // The serial moves on first: the aborted request's answer, which
        // comes at once, is then an older one and ignored.
        var serial = ++requestSerial
        var earlier = running
        running = null
        if (earlier)
            earlier.abort()
        timeout.serial = serial
        timeout.restart()
        running = FaceSearch.postJson(dataService, logId(), target || url(path, query), path, body,
                                      function(ok, answer, status) {
            if (serial !== requestSerial)
                return
            timeout.stop()
            running = null
            done(ok, answer, status)
        })
    }
    Timer {
        id: timeout
        property int serial: 0
        interval: tab.requestTimeoutMs
        onTriggered: {
            if (serial !== tab.requestSerial || !tab.running)
                return
            var xhr = tab.running
            tab.running = null
            ++tab.requestSerial
            xhr.abort()
            if (tab.fetching) {
                // A slow hour is given up and the chain goes on.
                tab.fetching = null
                tab.giveUpFetch()
                return
            }
            tab.searching = false
            tab.message = qsTr("Unable to connect to the server.")
        }
    }

    function metadata() {
        var m = {function_name: "FaceRecognition"}
        if (periodSeconds !== 0) {
            var r = periodSeconds === -1 ? {start: specifyStartMs, end: specifyEndMs}
                                         : FaceSearch.relativeRange(periodSeconds, clock())
            m.start_time_stamp = String(Math.round(r.start))
            m.end_time_stamp = String(Math.round(r.end))
        }
        if (searchType === "name") {
            m.person_name = chosenNames.slice()
        } else if (searchType === "key") {
            m.person_key = [typedText]
        } else if (searchType === "image") {
            if (chosenStrangers.length > 0)
                m.stranger_id = chosenStrangers.slice()
            else
                m.person_name = chosenNames.slice()
        } else {
            var ages = FaceSearch.ageRanges
            m.registered = false
            m.start_age = ages[ageIndex][0]
            m.end_age = ages[ageIndex][1]
            if (gender !== "")
                m.gender = gender
            if (/^-?\d+$/.test(typedText.trim()))
                m.stranger_num = parseInt(typedText.trim(), 10)
        }
        if (scopeChannels.length > 0)
            m.channel_guid_list = scopeChannels.slice()
        return m
    }
    // The results of the current conditions, page `page`.
    function askResults() {
        tlFetch.stop()
        fetching = null
        if (timelineMode)
            return askTimeline()
        searching = true
        message = ""
        var query = "start=" + ((page - 1) * pageSize) + "&limit=" + pageSize + "&sort_column=date&dir="
                    + (newestFirst ? "DESC" : "ASC")
        post("/orvip/Metadata/Query_ai", query, {metadata: metadata()}, function(ok, answer, status) {
            searching = false
            if (!ok) {
                results = []
                total = 0
                message = status === 0 ? qsTr("Unable to connect to the server.")
                                       : qsTr("A remote server error has occurred.")
                return
            }
            var extra = answer.ReturnStatus && answer.ReturnStatus.extra ? answer.ReturnStatus.extra : {}
            results = extra.metadatalist || []
            total = Number(extra.count || 0)
            if (results.length === 0)
                message = qsTr("No result.")
        })
    }
    // Timeline mode: the first 50 results with the hourly counts; the other
    // slots are fetched hour by hour.
    function askTimeline() {
        searching = true
        message = ""
        hours = []
        timelineRows = []
        var query = "sort_column=date&limit=50&dir=" + (newestFirst ? "DESC" : "ASC") + "&need_timeline=1"
        post("/orvip/Metadata/Query_ai", query, {metadata: metadata()}, timelineAnswered)
        return true
    }
    function timelineAnswered(ok, answer, status) {
        searching = false
        if (!ok) {
            results = []
            total = 0
            message = status === 0 ? qsTr("Unable to connect to the server.")
                                   : qsTr("A remote server error has occurred.")
            return
        }
        var extra = answer.ReturnStatus && answer.ReturnStatus.extra ? answer.ReturnStatus.extra : {}
        var list = extra.metadatalist || []
        var h = FaceSearch.timelineHours(extra.timeline, newestFirst)
        results = list
        total = Number(extra.count || 0)
        if (list.length > 0 && (!h || h.length === 0)) {
            console.warn("[FaceSearchTab] a timeline answer without hourly counts")
            message = qsTr("An unexpected error has occurred.")
            return
        }
        if (list.length === 0) {
            message = qsTr("No result.")
            return
        }
        FaceSearch.fillSlots(h, 0, 0, list, true)
        hours = h
        timelineRows = FaceSearch.timelineRows(h)
        if (FaceSearch.pendingCount(h) > 0)
            tlFetch.restart()
    }
    function pendingSlots() { return FaceSearch.pendingCount(hours) }
    // The fetch under way ({hour, start, limit, serial}) or null.
    property var fetching: null
    function fetchPending() {
        var f = FaceSearch.nextPendingFetch(hours, 100)
        if (!f)
            return false
        var serial = requestSerial
        fetching = f
        var m = metadata()
        // The hour within the search's window.
        var start = f.startMs, end = f.startMs + 3600000
        if (m.start_time_stamp !== undefined) {
            start = Math.max(start, Number(m.start_time_stamp))
            end = Math.min(end, Number(m.end_time_stamp))
        }
        m.start_time_stamp = String(start)
        m.end_time_stamp = String(end)
        var query = "start=" + f.start + "&limit=" + f.limit + "&sort_column=date&dir=" + (newestFirst ? "DESC" : "ASC")
        post("/orvip/Metadata/Query_ai", query, {metadata: m}, function(ok, answer) {
            if (fetching !== f)
                return
            fetching = null
            var extra = ok && answer.ReturnStatus && answer.ReturnStatus.extra ? answer.ReturnStatus.extra : {}
            FaceSearch.fillSlots(hours, f.hour, f.start, extra.metadatalist || [], false)
            settleFetch(f)
        })
        return true
    }
    // The fetched span's slots still empty hold nothing more to ask.
    function settleFetch(f) {
        var slots = hours[f.hour].slots
        for (var i = f.start; i < Math.min(slots.length, f.start + f.limit); ++i)
            if (slots[i] === null)
                slots[i] = false
        timelineRows = FaceSearch.timelineRows(hours)
        if (FaceSearch.pendingCount(hours) > 0)
            tlFetch.restart()
    }
    function giveUpFetch() {
        var f = FaceSearch.nextPendingFetch(hours, 100)
        if (f)
            settleFetch(f)
    }
    Timer { id: tlFetch; objectName: "timelineFetchTimer"; interval: tab.timelineFetchDelayMs; onTriggered: tab.fetchPending() }

    // ---- the result menu ----
    property int playbackTabCount: 0
    property int maxPlaybackTabs: 8
    property int popupViewCount: 0
    readonly property int maxPopupViews: 10
    signal eventPlayback(string channelID, var timeMs)
    signal popupView(string channelID, var timeMs)
    signal exportRecordings(string channelID, var startMs, var endMs)
    signal addTimestamp(string channelID, var timeMs)
    // "profile", "createProfile" or "addToProfile" with the face-profile
    // host's parameters (aiService, profileId, detection, isEdit, canManage).
    signal profileRequested(string action, var params)
    readonly property var menuTexts: ({
        save: qsTr("Save Event Preview Screen"), copyImage: qsTr("Copy Image to Clipboard"),
        timestamp: qsTr("Timestamp"), export: qsTr("Export Recordings"), playback: qsTr("Event Playback"),
        popup: qsTr("Pop-up View"), profile: qsTr("Profile"), createProfile: qsTr("Create Profile"),
        addToProfile: qsTr("Add to profile")
    })
    function channelOf(result) {
        return result.channel_sid ? dataService.getChannel(String(result.channel_sid)) : null
    }
    function channelIdOf(result) {
        var ch = channelOf(result)
        return ch ? ch.channelID : String(result.channel_sid || "")
    }
    function menuKeys(result) {
        var ch = channelIdOf(result)
        return FaceSearch.resultMenuKeys(result, {
            kdx: globalData.isKDX === true, exportRight: ResultPanel.hasExportRight(ch),
            playbackTabs: playbackTabCount, maxPlaybackTabs: maxPlaybackTabs, popupViews: popupViewCount,
            maxPopupViews: maxPopupViews, channelRight: !!dataService.accessright && dataService.accessright.channelManagementRight === true
        })
    }
    function resultTimeMs(result) {
        return Number(result.date !== undefined ? result.date : Number(result.timestamp) * 1000)
    }
    function previewFileName(result) {
        var ch = channelOf(result)
        var a = chosenAutonomy()
        return FaceSearch.previewFileName(a ? (a.name || a.serverName || a.ip) : "", ch ? ch.channelIndex : 0,
                                          ch ? ch.channelName : "", resultTimeMs(result), dataService.dateFormat,
                                          function(ms, format) { return globalData.printTime(new Date(ms), format) })
    }
    // The folder of saved pictures, "" when the operator is to be asked.
    function previewFolder() {
        var folder = setting.snapshotTarget === 1 ? setting.snapshotServerPath : setting.snapshotClientPath
        return setting.snapshotTargetConfirm === true ? "" : String(folder || "")
    }
    function resultPictureUrl(result) {
        return url("/open_ai/orv_ai_cgi/iva/cmd", "act=get_result_image&result_id=" + encodeURIComponent(result.resultId || "")
                   + "&sub_name=" + encodeURIComponent(result.app_name || ""))
    }
    // The face service of a result's camera: its face-recognition task.
    function faceServiceOf(result) {
        var ch = channelOf(result)
        var list = ch && ch.aiServices ? ch.aiServices : []
        for (var i = 0; i < list.length; ++i)
            if (list[i] && list[i].type === "FaceRecognition")
                return list[i]
        return null
    }
    function profileParams(result, key, service) {
        return FaceSearch.profileParams(key, service, {profileId: result.person_id, name: result.person_name,
                                                       resultId: result.resultId, strangerId: result.stranger_id},
                                        !!dataService.accessright && dataService.accessright.channelManagementRight === true)
    }
    property var menuResult: null
    function openMenu(result, target) {
        menuResult = result
        var keys = menuKeys(result)
        ResultPanel.openMenu(resultMenu, keys.map(function(k) { return {key: k, text: menuTexts[k]} }), target)
    }
    function runMenu(key, result) {
        if (!result || menuKeys(result).indexOf(key) < 0)
            return false
        var ch = channelIdOf(result)
        var t = resultTimeMs(result)
        if (key === "save") {
            var folder = previewFolder()
            if (folder === "") {
                saveDialog.faceResult = result
                saveDialog.selectedFile = "file://" + previewFileName(result)
                saveDialog.open()
            } else {
                capture.run(resultPictureUrl(result), "", folder + "/" + previewFileName(result))
            }
        } else if (key === "copyImage") {
            var c = channelOf(result)
            var a = chosenAutonomy()
            capture.run(resultPictureUrl(result), [a ? a.name : "", c ? c.channelName : "",
                        globalData.printTime(new Date(t), dataService.dateFormat + " hh:mm:ss")].join(" "), "")
        } else if (key === "timestamp") {
            addTimestamp(ch, t)
        } else if (key === "export") {
            var w = FaceSearch.exportWindow(t)
            exportRecordings(ch, w.start, w.end)
        } else if (key === "playback") {
            eventPlayback(ch, FaceSearch.playbackStart(t))
        } else if (key === "popup") {
            popupView(ch, FaceSearch.playbackStart(t))
        } else {
            var service = faceServiceOf(result)
            if (!service)
                return false
            profileRequested(key, profileParams(result, key, service))
        }
        return true
    }
    ListMenu {
        id: resultMenu
        objectName: "faceResultMenu"
        onTriggered: function(index) {
            var entry = resultMenu.model[index]
            if (entry)
                tab.runMenu(entry.key, tab.menuResult)
        }
    }
    FileDialog {
        id: saveDialog
        property var faceResult: null
        title: qsTr("Choose snapshot save path")
        fileMode: FileDialog.SaveFile
        nameFilters: ["*.jpg"]
        onAccepted: capture.run(tab.resultPictureUrl(faceResult), "", String(selectedFile).replace(/^file:\/\//, ""))
    }
    // Draws the result picture (captioned when copied) and copies it or
    // saves it to `path`.
    Item {
        id: capture
        objectName: "faceCapture"
        x: -width - 10
        width: 640; height: 360
        property var pending: null
        signal finished(bool ok, string path)
        function run(picture, caption, path) {
            pending = {caption: caption, path: path}
            captureText.text = caption
            captureImage.source = ""
            captureImage.source = picture
        }
        function grabbed(ok, result) {
            var p = pending
            pending = null
            var done = ok && (p.path === "" ? (globalData.imageToClipboard(result.image), true) : result.saveToFile(p.path))
            finished(done, p.path)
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
                    capture.grabToImage(function(r) { capture.grabbed(true, r) })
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

    // ---- search by image ----
    // The persons and strangers the profile choice took from a photo search.
    property var chosenStrangers: []
    property bool photoSearching: false
    readonly property string ratioNotice: qsTr("Invalid image ratio. Upload the image with a length/width ratio of 1:1 to 2:1.")
    // Measures the chosen picture, then searches with it; false when it is
    // refused at once.
    property bool measuring: false
    property bool imageOutcome: true
    function searchByImageFile(url) {
        measuring = true
        imageOutcome = true
        measure.source = ""
        measure.source = url
        return imageOutcome
    }
    function searchByImage(url, width, height) {
        if (!FaceSearch.imageRatioAccepted(width, height)) {
            message = ratioNotice
            return false
        }
        if (!faceControl)
            return false
        message = ""
        searchType = "image"
        chosenNames = []
        chosenStrangers = []
        results = []
        total = 0
        faceControl.removeAllSearchResult()
        faceControl.faceSerachType = 2 // ByPhoto
        var now = new Date()
        photoSearching = faceControl.queryFaceSearchByPhoto(String(url), now, now, -1, false, "Camera", [], -1, "none",
                                                            0, 100, multiServer ? serverId : "", true)
        return photoSearching
    }
    // The profile choice's answer: the chosen stranger ids or else names
    // filter the results.
    function profilesChosen(strangerIds, names) {
        photoSearching = false
        searchType = "image"
        chosenStrangers = (strangerIds || []).slice()
        chosenNames = (names || []).slice()
        page = 1
        askResults()
    }
    Image {
        id: measure
        visible: false
        asynchronous: false
        cache: false
        onStatusChanged: {
            if (!tab.measuring || source == "")
                return
            if (status === Image.Ready) {
                tab.measuring = false
                tab.imageOutcome = tab.searchByImage(source, sourceSize.width, sourceSize.height)
            } else if (status === Image.Error) {
                tab.measuring = false
                tab.imageOutcome = false
                tab.message = qsTr("Search failed. Found no matching face or the image file format is not supported.")
            }
        }
    }
    Connections {
        target: tab.faceControl
        ignoreUnknownSignals: true
        function onFaceSearchErrorNotify() { tab.photoSearching = false }
        // The photo search found faces: while the tab is shown the operator
        // chooses the target here (the new flow).
        function onFoundProfile() {
            tab.photoSearching = false
            if (tab.visible && tab.searchType === "image")
                targetDialog.show()
        }
    }
    FaceSearchTargetDialog {
        id: targetDialog
        objectName: "faceTabTargetDialog"
        keysToControl: false
        onTargetsChosen: function(names, strangerIds) { tab.profilesChosen(strangerIds, names) }
    }
    property alias targetDialog: targetDialog
    FileDialog {
        id: imageDialog
        title: qsTr("Select an image file")
        nameFilters: ["*.jpg *.jpeg *.png *.bmp"]
        onAccepted: tab.searchByImageFile(selectedFile)
    }
    function chooseImage() { imageDialog.open() }

    // ---- profile view ----
    // The profiles of a face service (the first face task unless one is
    // chosen), a page of `pageSize` in the chosen order, filtered by a text
    // of the name or key field, only those without a photo on request, or
    // the profiles of one group.
    property bool profileView: false
    property string profileSubject: ""
    property string profileChannel: ""
    property string profileGroup: ""
    property string profileFilterText: ""
    property string profileFilterField: "name"
    property bool withoutPhoto: false
    property int profilePage: 1
    property var profileRows: []
    property int profileTotal: 0
    function chooseFaceTask() {
        if (profileSubject !== "")
            return true
        var list = typeof dataService.getFaceServices === "function" ? dataService.getFaceServices() : []
        if (list.length === 0)
            return false
        profileSubject = String(list[0].subj_name || "")
        profileChannel = String(list[0].channel_guid || "")
        return true
    }
    function askProfiles() {
        if (!chooseFaceTask()) {
            profileRows = []
            profileTotal = 0
            message = qsTr("No result.")
            return false
        }
        searching = true
        message = ""
        var cmd = FaceSearch.profilesCommand(pageSize, profilePage, newestFirst ? "DESC" : "ASC", profileFilterText.trim(),
                                             profileFilterField, withoutPhoto, profileGroup)
        post("/open_ai/orv_ai_cgi/iva/cmd", "", FaceSearch.aiCommand(cmd, profileSubject), function(ok, answer, status) {
            searching = false
            if (!ok || !Array.isArray(answer.profiles)) {
                profileRows = []
                profileTotal = 0
                message = status === 0 ? qsTr("Unable to connect to the server.")
                                       : qsTr("A remote server error has occurred.")
                return
            }
            profileRows = answer.profiles
            profileTotal = Number(answer.total || 0)
            if (profileRows.length === 0)
                message = qsTr("No result.")
        }, dataService.formatUrlWithChannelID(profileChannel, "/open_ai/orv_ai_cgi/iva/cmd", ""))
        return true
    }

    // ---- searches of automation and other screens ----
    // The conditions back to their defaults.
    function resetConditions() {
        searchType = "name"
        typedText = ""
        chosenNames = []
        chosenStrangers = []
        periodSeconds = 86400
        ageIndex = 0
        gender = ""
        newestFirst = true
        scopeChannels = []
        profileView = false
        mergeDuplicates = false
        page = 1
    }
    // The camera's face task becomes the tab's.
    function selectFaceTask(channelID) {
        var list = typeof dataService.getFaceServices === "function" ? dataService.getFaceServices() : []
        for (var i = 0; i < list.length; ++i) {
            if (String(list[i].channel_guid) === String(channelID)) {
                profileSubject = String(list[i].subj_name || "")
                profileChannel = String(channelID)
                return true
            }
        }
        return false
    }
    function startFor(channelID) {
        scopeChannels = channelID ? [String(channelID)] : []
        selectFaceTask(channelID)
        return askResults()
    }
    // One person's name over a time range (ms) on one camera.
    function searchByName(name, startMs, endMs, channelID) {
        resetConditions()
        chosenNames = [String(name)]
        periodSeconds = -1
        specifyStartMs = Number(startMs)
        specifyEndMs = Number(endMs)
        return startFor(channelID)
    }
    // The automation's search: the conditions reset; with a camera, its face
    // task and that camera only; the range when both times are set and in
    // order; the named person when one is given.
    function searchByAutomation(personName, startMs, endMs, channelID) {
        resetConditions()
        if (personName)
            chosenNames = [String(personName)]
        if (Number(startMs) > 0 && Number(endMs) > 0 && Number(endMs) >= Number(startMs)) {
            periodSeconds = -1
            specifyStartMs = Number(startMs)
            specifyEndMs = Number(endMs)
        }
        return startFor(channelID)
    }
    function searchByKey(key, channelID) {
        resetConditions()
        searchType = "key"
        typedText = String(key)
        return startFor(channelID)
    }
    function searchByStrangerNumber(number, channelID) {
        resetConditions()
        searchType = "unregistered"
        typedText = String(number)
        return startFor(channelID)
    }

    // ---- the information panel of a result ----
    property var shownResult: null
    function showResult(r) { shownResult = r }
    // The face service of a result's camera.
    function subjectOf(channel) {
        var list = typeof dataService.getFaceServices === "function" ? dataService.getFaceServices() : []
        for (var i = 0; i < list.length; ++i)
            if (String(list[i].channel_guid) === String(channel))
                return String(list[i].subj_name || "")
        return ""
    }
    onResultsChanged: shownResult = null
    FaceInfoPanel {
        id: infoPanel
        objectName: "faceTabInfoPanel"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: 300
        z: 2
        visible: tab.shownResult !== null
        result: tab.shownResult
        channelID: tab.shownResult ? String(tab.shownResult.channel_sid || "") : ""
        subject: tab.shownResult ? tab.subjectOf(tab.shownResult.channel_sid) : ""
        popupViewCount: tab.popupViewCount
        onPopupView: function(chID, timeMs) { tab.popupView(chID, timeMs) }
    }
    property alias infoPanel: infoPanel

    // ---- the condition controls ----
    readonly property var timeTexts: [qsTr("All"), qsTr("Within 1 hour"), qsTr("Within %1 hours").arg(4),
                                      qsTr("Within 1 day"), qsTr("Within %1 days").arg(7),
                                      qsTr("Within %1 days").arg(30), qsTr("Specify Time Range")]
    readonly property var ageTexts: [qsTr("All"), qsTr("Child (0-12)"), qsTr("Adolescent (13-19)"),
                                     qsTr("Young Adult (20-45)"), qsTr("Middle Age (46-64)"), qsTr("Elder (65-)")]
    readonly property var genderKeys: ["", "male", "female"]
    readonly property var genderTexts: [qsTr("All"), qsTr("Male"), qsTr("Female")]
    function timeIndex() {
        for (var i = 0; i < FaceSearch.timeChoices.length; ++i)
            if (FaceSearch.timeChoices[i].seconds === periodSeconds)
                return i
        return 0
    }
    // Choosing "Specify Time Range" without a range takes today's.
    function chooseTime(index) {
        var seconds = FaceSearch.timeChoices[index].seconds
        if (seconds === -1 && specifyStartMs === 0 && specifyEndMs === 0) {
            var d = new Date(clock())
            specifyStartMs = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()
            specifyEndMs = specifyStartMs + 86400000 - 1
        }
        periodSeconds = seconds
    }
    function rangeText(ms) { return Qt.formatDateTime(new Date(ms), "yyyy-MM-dd hh:mm") }
    // A range field's text; false (nothing changes) for text that is no time.
    function setRangeText(isEnd, text) {
        var ms = FaceSearch.parseRangeText(text, isEnd)
        if (isNaN(ms))
            return false
        if (isEnd)
            specifyEndMs = ms
        else
            specifyStartMs = ms
        return true
    }
    // The cameras the scope offers (in a multi-server session those of the
    // chosen server), {id, name}.
    property int cameraTick: 0
    function cameraRows() {
        var out = []
        var m = dataService ? dataService.cameraModel : null
        if (!m)
            return out
        for (var i = 0; i < m.rowCount(); ++i) {
            var c = m.data(i)
            if (!c)
                continue
            if (multiServer && serverId !== "" && typeof dataService.getAutonomyByChannelID === "function") {
                var server = dataService.getAutonomyByChannelID(c.channelID)
                if (server && server.guid !== serverId)
                    continue
            }
            out.push({id: String(c.channelID), name: String(c.channelName)})
        }
        return out
    }
    function toggleScope(id) {
        var list = scopeChannels.slice()
        var at = list.indexOf(id)
        if (at >= 0)
            list.splice(at, 1)
        else
            list.push(id)
        // Every camera chosen is no restriction.
        scopeChannels = list.length >= cameraRows().length ? [] : list
    }
    readonly property string scopeText: {
        var n = scopeChannels.length
        if (n === 0)
            return qsTr("All")
        if (n === 1) {
            var rows = cameraRows()
            for (var i = 0; i < rows.length; ++i)
                if (rows[i].id === scopeChannels[0])
                    return rows[i].name
        }
        return qsTr("%1 cameras").arg(n)
    }
    // The groups of the profile view's face service, {group_id, group_name}.
    property var profileGroups: []
    property var groupRequest: null
    // A request still out when the tab goes must not answer into it.
    Component.onDestruction: {
        var pending = [running, groupRequest]
        running = null
        groupRequest = null
        ++requestSerial
        for (var i = 0; i < pending.length; ++i)
            if (pending[i])
                pending[i].abort()
    }
    function askGroups() {
        if (!chooseFaceTask())
            return false
        var subject = profileSubject
        if (groupRequest)
            groupRequest.abort()
        groupRequest = FaceSearch.postJson(dataService, logId(), dataService.formatUrlWithChannelID(profileChannel, "/open_ai/orv_ai_cgi/iva/cmd", ""),
                            "/open_ai/orv_ai_cgi/iva/cmd", FaceSearch.aiCommand("/face/groups?from=non_mobile", subject),
                            function(ok, answer) {
            if (subject !== profileSubject || !groupRequest)
                return
            groupRequest = null
            profileGroups = ok && Array.isArray(answer.data) ? answer.data : []
            if (profileGroup !== "" && !profileGroups.some(function(g) { return String(g.group_id) === profileGroup }))
                profileGroup = ""
        })
        return true
    }
    function chooseGroup(id) {
        profileGroup = String(id || "")
        profilePage = 1
        return askProfiles()
    }
    onProfileSubjectChanged: profileGroups = []
    function goToProfilePage(p) {
        var last = Math.max(1, Math.ceil(profileTotal / pageSize))
        profilePage = Math.max(1, Math.min(last, p))
        return askProfiles()
    }

    // The search button: a typed name asks the names first.
    function search() {
        if (!searchEnabled)
            return false
        page = 1
        if (searchType === "name" && typedText.trim() !== "") {
            searching = true
            message = ""
            post("/orvip/Metadata/query_face_person_name_group_list", "",
                 {metadata: {function_name: "FaceRecognition", person_name: [typedText.trim()]}},
                 function(ok, answer) {
                     searching = false
                     var extra = ok && answer.ReturnStatus ? answer.ReturnStatus.extra : null
                     var names = extra && Array.isArray(extra.person_name_list) ? extra.person_name_list : null
                     if (!names) {
                         message = qsTr("An unexpected error has occurred.")
                         return
                     }
                     if (names.length === 0) {
                         message = qsTr("Found no match in the profile database. Make sure this person is recognized in ORV Face before searching.")
                         return
                     }
                     nameChoice.choose(names)
                 })
            return true
        }
        askResults()
        return true
    }
    function namesChosen(list) {
        var all = chosenNames.slice()
        for (var i = 0; i < list.length; ++i)
            if (all.indexOf(list[i]) < 0)
                all.push(list[i])
        chosenNames = all
        typedText = ""
        askResults()
    }
    function goToPage(p) {
        var last = Math.max(1, Math.ceil(total / pageSize))
        page = Math.max(1, Math.min(last, p))
        askResults()
    }
    onPageSizeChanged: if (total > 0 && !timelineMode && !profileView) goToPage(1)

    Menu {
        id: scopeMenu
        objectName: "scopeMenu"
        property var rows: []
        MenuItem {
            objectName: "scopeAll"
            text: qsTr("All")
            checkable: true
            checked: tab.scopeChannels.length === 0
            onTriggered: tab.scopeChannels = []
        }
        Instantiator {
            model: scopeMenu.rows
            delegate: MenuItem {
                required property var modelData
                text: modelData.name
                checkable: true
                checked: tab.scopeChannels.indexOf(modelData.id) >= 0
                onTriggered: tab.toggleScope(modelData.id)
            }
            onObjectAdded: function(index, object) { scopeMenu.insertItem(index + 1, object) }
            onObjectRemoved: function(index, object) { scopeMenu.removeItem(object) }
        }
    }
    property alias scopeMenu: scopeMenu

    FaceNameChoiceDialog {
        id: nameChoice
        objectName: "faceTabNameChoice"
        oldFlow: false
        onChosen: function(list) { tab.namesChosen(list) }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        Row {
            spacing: 8
            visible: tab.multiServer
            ZoltText { text: qsTr("Server"); fontSize: 13 }
            ComboBox {
                objectName: "serverChoice"
                width: 260
                model: tab.serverList.length > 0 ? tab.serverList : [{id: "", text: qsTr("None"), available: false}]
                textRole: "text"
                currentIndex: Math.max(0, tab.serverList.findIndex(function(s) { return s.id === tab.serverId }))
                onActivated: function(i) { if (tab.serverList[i]) tab.serverId = tab.serverList[i].id }
                delegate: ItemDelegate {
                    required property var modelData
                    width: ListView.view ? ListView.view.width : 260
                    text: modelData.text + (modelData.available ? "" : " " + qsTr("(Disconnected)"))
                    enabled: modelData.available
                }
            }
        }
        Row {
            spacing: 8
            ComboBox {
                objectName: "searchTypeChoice"
                width: 180
                readonly property var keys: ["name", "key", "unregistered", "image"]
                model: [qsTr("Name"), qsTr("Profile key"), qsTr("Unregistered"), qsTr("Select an image file")]
                currentIndex: Math.max(0, keys.indexOf(tab.searchType))
                onActivated: function(i) {
                    if (keys[i] === "image")
                        tab.chooseImage()
                    else
                        tab.searchType = keys[i]
                }
            }
            PanelTextField {
                objectName: "typedField"
                width: 220
                text: tab.typedText
                onTextEdited: tab.typedText = text
                onAccepted: tab.search()
            }
            PanelTextButton {
                objectName: "searchButton"
                text: qsTr("Search")
                enabled: tab.searchEnabled && !tab.searching
                onClicked: tab.search()
            }
            ZoltText { objectName: "displayText"; text: tab.timelineMode ? "" : tab.displayText; fontSize: 13 }
            CheckBox {
                objectName: "profileViewSwitch"
                text: qsTr("Profile")
                checked: tab.profileView
                onToggled: {
                    tab.profileView = checked
                    if (checked) {
                        tab.askGroups()
                        tab.askProfiles()
                    }
                }
            }
            CheckBox {
                objectName: "withoutPhotoSwitch"
                visible: tab.profileView
                text: qsTr("Show only profiles without photo")
                checked: tab.withoutPhoto
                onToggled: {
                    tab.withoutPhoto = checked
                    tab.profilePage = 1
                    tab.askProfiles()
                }
            }
            CheckBox {
                objectName: "mergeSwitch"
                visible: tab.mergeShown
                text: qsTr("Merge consecutive duplicate faces")
                checked: tab.mergeDuplicates
                onToggled: tab.mergeDuplicates = checked
            }
        }
        // The conditions: time, scope, order, results per page; age and
        // gender among the unregistered; the group and text filter of the
        // profile view.
        Row {
            objectName: "conditionRow"
            spacing: 8
            ComboBox {
                objectName: "timeChoice"
                width: 170
                visible: !tab.profileView
                model: tab.timeTexts
                currentIndex: tab.timeIndex()
                onActivated: function(i) { tab.chooseTime(i) }
            }
            PanelTextField {
                objectName: "rangeStartField"
                width: 140
                visible: tab.periodSeconds === -1 && !tab.profileView
                hintText: "yyyy-MM-dd hh:mm"
                text: tab.rangeText(tab.specifyStartMs)
                onTextEdited: tab.setRangeText(false, text)
            }
            PanelTextField {
                objectName: "rangeEndField"
                width: 140
                visible: tab.periodSeconds === -1 && !tab.profileView
                hintText: "yyyy-MM-dd hh:mm"
                text: tab.rangeText(tab.specifyEndMs)
                onTextEdited: tab.setRangeText(true, text)
            }
            PanelTextButton {
                id: scopeButton
                objectName: "scopeButton"
                visible: !tab.profileView
                text: qsTr("Camera") + ": " + tab.scopeText
                onClicked: {
                    scopeMenu.rows = tab.cameraRows()
                    scopeMenu.popup(scopeButton, 0, scopeButton.height)
                }
            }
            ComboBox {
                objectName: "ageChoice"
                width: 170
                visible: tab.searchType === "unregistered" && !tab.profileView
                model: tab.ageTexts
                currentIndex: tab.ageIndex
                onActivated: function(i) { tab.ageIndex = i }
            }
            ComboBox {
                objectName: "genderChoice"
                width: 100
                visible: tab.searchType === "unregistered" && !tab.profileView
                model: tab.genderTexts
                currentIndex: Math.max(0, tab.genderKeys.indexOf(tab.gender))
                onActivated: function(i) { tab.gender = tab.genderKeys[i] }
            }
            ComboBox {
                objectName: "groupChoice"
                width: 150
                visible: tab.profileView
                textRole: "text"
                model: [{id: "", text: qsTr("All")}].concat(tab.profileGroups.map(function(g) {
                    return {id: String(g.group_id), text: String(g.group_name || g.group_id)} }))
                currentIndex: Math.max(0, tab.profileGroups.findIndex(function(g) {
                    return String(g.group_id) === tab.profileGroup }) + 1)
                onActivated: function(i) { tab.chooseGroup(model[i].id) }
            }
            ComboBox {
                objectName: "profileFilterFieldChoice"
                width: 130
                visible: tab.profileView
                readonly property var keys: ["name", "key"]
                model: [qsTr("Name"), qsTr("Profile key")]
                currentIndex: Math.max(0, keys.indexOf(tab.profileFilterField))
                onActivated: function(i) { tab.profileFilterField = keys[i] }
            }
            PanelTextField {
                objectName: "profileFilterField"
                width: 160
                visible: tab.profileView
                text: tab.profileFilterText
                onTextEdited: tab.profileFilterText = text
                onAccepted: {
                    tab.profilePage = 1
                    tab.askProfiles()
                }
            }
            ComboBox {
                objectName: "orderChoice"
                width: 130
                model: [qsTr("Newest first"), qsTr("Oldest first")]
                currentIndex: tab.newestFirst ? 0 : 1
                onActivated: function(i) {
                    tab.newestFirst = i === 0
                    if (tab.profileView)
                        tab.goToProfilePage(1)
                }
            }
            ComboBox {
                objectName: "pageSizeChoice"
                width: 80
                visible: !tab.timelineMode || tab.profileView
                model: tab.pages.sizes
                currentIndex: Math.max(0, tab.pages.sizes.indexOf(tab.pageSize))
                onActivated: function(i) {
                    tab.pageSize = tab.pages.sizes[i]
                    if (tab.profileView)
                        tab.goToProfilePage(1)
                }
            }
            PanelTextButton {
                objectName: "previousPage"
                visible: !tab.timelineMode || tab.profileView
                text: "<"
                enabled: !tab.searching && (tab.profileView ? tab.profilePage > 1 : tab.page > 1)
                onClicked: tab.profileView ? tab.goToProfilePage(tab.profilePage - 1) : tab.goToPage(tab.page - 1)
            }
            PanelTextButton {
                objectName: "nextPage"
                visible: !tab.timelineMode || tab.profileView
                text: ">"
                enabled: !tab.searching && (tab.profileView ? tab.profilePage * tab.pageSize < tab.profileTotal
                                                            : tab.page * tab.pageSize < tab.total)
                onClicked: tab.profileView ? tab.goToProfilePage(tab.profilePage + 1) : tab.goToPage(tab.page + 1)
            }
        }
        ZoltText { objectName: "queryingText"; text: tab.queryingText; visible: text !== ""; fontSize: 13 }
        BusyIndicatorDots { objectName: "photoSpinner"; visible: tab.photoSearching; running: visible }
        ZoltText { objectName: "messageText"; text: tab.message; visible: text !== ""; fontSize: 13 }
        ListView {
            objectName: "resultList"
            width: parent.width
            height: parent.height - 150
            clip: true
            visible: !tab.timelineMode && !tab.profileView
            model: tab.rows
            delegate: ZoltText {
                width: ListView.view.width
                height: 28
                fontSize: modelData.heading ? 14 : 13
                text: modelData.heading ? modelData.heading
                                        : (modelData.result.person_name || qsTr("Unregistered"))
                                          + (modelData.count > 1 ? " (" + modelData.count + ")" : "") + "  "
                                          + Qt.formatDateTime(new Date(Number(modelData.result.date)), "hh:mm:ss")
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    enabled: !modelData.heading
                    onClicked: function(mouse) {
                        if (mouse.button === Qt.RightButton)
                            tab.openMenu(modelData.result, parent)
                        else
                            tab.showResult(modelData.result)
                    }
                }
            }
        }
        ListView {
            objectName: "profileViewList"
            width: parent.width
            height: parent.height - 150
            clip: true
            visible: tab.profileView
            model: tab.profileRows
            delegate: ZoltText { fontSize: 13; text: modelData.name + "  " + modelData.key }
        }
        ListView {
            objectName: "timelineList"
            width: parent.width
            height: parent.height - 150
            clip: true
            visible: tab.timelineMode && !tab.profileView
            model: tab.timelineRows
            delegate: ZoltText {
                width: ListView.view.width
                height: 24
                fontSize: modelData.level === "hour" ? 13 : 14
                text: {
                    var d = new Date(modelData.startMs)
                    if (modelData.level === "year")
                        return Qt.formatDate(d, "yyyy")
                    if (modelData.level === "month")
                        return Qt.formatDate(d, "MM")
                    if (modelData.level === "day")
                        return Qt.formatDate(d, "dd")
                    var filled = modelData.slots.filter(function(s) { return !!s.result }).length
                    return Qt.formatTime(d, "hh:00") + "  " + filled + " / " + modelData.slots.length
                }
            }
        }
    }
}
