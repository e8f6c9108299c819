import QtQuick
import QtQuick.Controls
import "qrc:/component"
import "qrc:/dialog"
import "qrc:/facesearch.js" as FaceSearch

// The face search tab (the main frame's "faceTab"), paging mode: search by
// person name (the names the server knows are asked first and chosen),
// profile key or among the unregistered, over a time choice, newest or
// oldest first, one page at a time under day headings. The results come from
// the login server's "/orvip/Metadata/Query_ai" through the engine's network
// factory, each request and answer written to the network log. Only one
// request runs: a new one aborts the running one, one that takes 30 s is
// aborted, and answers of older requests are ignored.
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
    property string message: ""
    property int requestSerial: 0
    property var running: null
    property var clock: function() { return Date.now() }
    property int requestTimeoutMs: 30000
    property alias nameChoice: nameChoice

    readonly property bool rangeValid: periodSeconds !== -1 || specifyEndMs >= specifyStartMs
    readonly property bool searchEnabled: rangeValid && FaceSearch.canSearchWithNames(chosenNames.length)

    // Results under day headings: {heading} and {result} rows.
    readonly property var rows: {
        var out = []
        var day = ""
        for (var i = 0; i < results.length; ++i) {
            var d = new Date(Number(results[i].date))
            var text = Qt.formatDate(d, "yyyy/MM/dd")
            if (text !== day) {
                out.push({heading: text})
                day = text
            }
            out.push({result: results[i]})
        }
        return out
    }
    readonly property string displayText: total > 0
        ? qsTr("Display item") + " " + ((page - 1) * pageSize + 1) + "-" + Math.min(page * pageSize, total) + " / " + total
        : ""

    function url(path, query) {
        return dataService.formatUrlWithAutonomyID("", path, query)
    }
    // Posts `body`; `done(ok, answer, status)` runs for the newest request
    // only. A running request is aborted first.
    function post(path, query, body, done) {
        if (running)
            running.abort()
        var serial = ++requestSerial
        var xhr = new XMLHttpRequest()
        running = xhr
        var text = JSON.stringify(body)
        var target = url(path, query)
        dataService.writeNetworkLog("", "[SEND] POST " + dataService.maskUrlSecrets(target) + " " + text)
        timeout.serial = serial
        timeout.restart()
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE || serial !== requestSerial)
                return
            timeout.stop()
            running = null
            dataService.writeNetworkLog("", "[RECV] " + path + " " + xhr.status + " " + xhr.responseText)
            var answer = null
            try { answer = JSON.parse(xhr.responseText) } catch (e) { answer = null }
            done(xhr.status === 200 && answer !== null && typeof answer === "object", answer, xhr.status)
        }
        xhr.open("POST", target)
        xhr.setRequestHeader("Content-Type", "application/json;charset=UTF-8")
        xhr.send(text)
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
        } else {
            var ages = [[0, 999], [0, 12], [13, 19], [20, 45], [46, 64], [65, 999]]
            m.registered = false
            m.start_age = ages[ageIndex][0]
            m.end_age = ages[ageIndex][1]
            if (gender !== "")
                m.gender = gender
            if (/^-?\d+$/.test(typedText.trim()))
                m.stranger_num = parseInt(typedText.trim(), 10)
        }
        return m
    }
    // The results of the current conditions, page `page`.
    function askResults() {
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
    onPageSizeChanged: if (total > 0) goToPage(1)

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
            ZoltText { objectName: "displayText"; text: tab.displayText; fontSize: 13 }
        }
        ZoltText { objectName: "messageText"; text: tab.message; visible: text !== ""; fontSize: 13 }
        ListView {
            objectName: "resultList"
            width: parent.width
            height: parent.height - 80
            clip: true
            model: tab.rows
            delegate: ZoltText {
                width: ListView.view.width
                height: 28
                fontSize: modelData.heading ? 14 : 13
                text: modelData.heading ? modelData.heading
                                        : (modelData.result.person_name || qsTr("Unregistered")) + "  "
                                          + Qt.formatDateTime(new Date(Number(modelData.result.date)), "hh:mm:ss")
            }
        }
    }
}
