import QtQuick
import com.zolt.ardundata 1.0
import "component"

// One tab of the search dialog: a keyword search of bookmarks, metadata or
// licence plates, with an optional filter part (time, scope, data source).
// The page reaches its control only through the search manager; what the
// user entered stays while the dialog switches tabs.
Item {
    id: page
    objectName: "metaDataSearchPage"
    // A QArdunSearchManager.SearchType.
    property int type: QArdunSearchManager.MetaDataSearch
    signal accept()
    signal reject()

    readonly property var manager: dataService ? dataService.searchManager : null
    readonly property bool isBookmark: type === QArdunSearchManager.Bookmark
    readonly property bool isPlate: type === QArdunSearchManager.LicensePlateSearch
    readonly property bool isMeta: !isBookmark && !isPlate
    readonly property var control: !manager ? null
                                   : isBookmark ? manager.bookmarkControl
                                   : isPlate ? manager.licensePlateControl : manager.metaDataControl
    readonly property bool searching: !!control && control.searchStatus === QArdunSearchBaseControl.Searching
    readonly property bool localMulti: !!dataService.localMultiServerControl
                                       && dataService.localMultiServerControl.isLocalMultiServer === true

    readonly property string bookmarkSource: "PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB"
    readonly property string promptText: isBookmark ? qsTr("Enter keywords to search timestamps.")
                                         : isPlate ? qsTr("Enter license plate to search.")
                                         : qsTr("Enter keywords to search metadata.")
    readonly property string historyID: isBookmark ? "bookmarkSearch" : isPlate ? "alprSearch" : "metaDataSearch"

    // ---- what the user entered ----
    property alias keyword: keywordField.text
    property bool showAdvanced: false
    // Milliseconds; 0 is "Specify Time Range".
    readonly property var timeChoices: [
        { text: qsTr("Specify Time Range"), value: 0 },
        { text: qsTr("Within 1 hour"), value: 3600000 },
        { text: qsTr("Within 3 hours"), value: 10800000 },
        { text: qsTr("Within 6 hours"), value: 21600000 },
        { text: qsTr("Within 1 day"), value: 86400000 },
        { text: qsTr("Within 3 days"), value: 259200000 },
        { text: qsTr("Within 7 days"), value: 604800000 }]
    property int timeIndex: 5
    readonly property int timeValue: timeChoices[timeIndex] ? timeChoices[timeIndex].value : 0
    property date fromDate: new Date()
    property date toDate: new Date()
    property int fromHour: 0
    property int fromMinute: 0
    property int toHour: 23
    property int toMinute: 59

    // Scope: one resource kind and its checked entries; the entries the user
    // unchecked are remembered per kind.
    readonly property var scopeKinds: ["View", "Camera", "E-map"]
    property string scopeKind: "Camera"
    property var uncheckedByKind: ({ "View": [], "Camera": [], "E-map": [] })
    property string serverFilter: ""
    property var scopeRows: []
    readonly property var checkedIds: {
        var off = uncheckedByKind[scopeKind] || []
        var out = []
        for (var i = 0; i < scopeRows.length; ++i)
            if (off.indexOf(scopeRows[i].id) < 0)
                out.push(scopeRows[i].id)
        return out
    }

    property var serverEntries: []
    property int serverIndex: 0
    property var typeEntries: []
    property int typeIndex: 0
    property var sourceEntries: []
    property int sourceIndex: 0
    readonly property string chosenType: typeEntries[typeIndex] ? typeEntries[typeIndex].value : "All"
    readonly property string chosenSource: sourceEntries[sourceIndex] ? sourceEntries[sourceIndex].value : "All"
    readonly property string chosenServer: localMulti && serverEntries[serverIndex] ? serverEntries[serverIndex].value : ""

    // ---- search count-down ----
    // One step of the count-down; the steps are read off the wall clock
    // (QML timers can run ahead of real time), the timer only polls.
    property int countdownIntervalMs: 1000
    property int countdown: 0
    property double countdownStart: 0

    function specifiedStart() {
        return globalData.getTime(fromDate.getFullYear(), fromDate.getMonth(), fromDate.getDate(), fromHour, fromMinute, 0)
    }
    function specifiedEnd() {
        return globalData.getTime(toDate.getFullYear(), toDate.getMonth(), toDate.getDate(), toHour, toMinute, 59)
    }
    readonly property bool timeValid: {
        if (!showAdvanced || timeValue > 0)
            return true
        // Re-read when any of the fields changes.
        var deps = [fromDate, toDate, fromHour, fromMinute, toHour, toMinute]
        return specifiedEnd().getTime() > specifiedStart().getTime()
    }
    readonly property bool searchEnabled: !!control && timeValid && checkedIds.length > 0 && !searching

    // ---- lists ----
    function modelRows(model) {
        var out = []
        if (!model)
            return out
        for (var i = 0; i < model.rowCount(); ++i) {
            var o = model.data(i)
            if (o)
                out.push(o)
        }
        return out
    }
    function rebuildScope() {
        var out = []
        if (scopeKind === "View") {
            modelRows(dataService.viewModel).forEach(function (v) { out.push({ id: v.viewID, name: v.viewName }) })
        } else if (scopeKind === "E-map") {
            modelRows(dataService.emapModel).forEach(function (e) { out.push({ id: e.guid, name: e.name }) })
        } else {
            modelRows(dataService.cameraModel).forEach(function (c) {
                if (page.serverFilter !== "") {
                    var server = dataService.getAutonomyByChannelID(c.channelID)
                    if (server && server.guid !== page.serverFilter)
                        return
                }
                out.push({ id: c.channelID, name: c.channelName })
            })
        }
        scopeRows = out
    }
    function isChecked(id) {
        return (uncheckedByKind[scopeKind] || []).indexOf(id) < 0
    }
    function setChecked(id, on) {
        var all = Object.assign({}, uncheckedByKind)
        var off = (all[scopeKind] || []).slice()
        var at = off.indexOf(id)
        if (on && at >= 0)
            off.splice(at, 1)
        else if (!on && at < 0)
            off.push(id)
        all[scopeKind] = off
        uncheckedByKind = all
    }
    function setAllChecked(on) {
        var all = Object.assign({}, uncheckedByKind)
        all[scopeKind] = on ? [] : scopeRows.map(function (r) { return r.id })
        uncheckedByKind = all
    }
    function chooseScopeKind(kind) {
        if (scopeKinds.indexOf(kind) < 0)
            return
        scopeKind = kind
        rebuildScope()
    }

    function rebuildServers() {
        var out = []
        if (localMulti) {
            var list = dataService.autonomyList || []
            for (var i = 0; i < list.length; ++i) {
                var s = list[i]
                if (!s || !s.ip)
                    continue
                out.push({ text: (s.name ? s.name : qsTr("Unknow")) + " (" + s.ip + ")", value: s.guid })
            }
        }
        serverEntries = out
        serverIndex = 0
        chooseServer(0)
    }
    function chooseServer(index) {
        serverIndex = index
        var guid = localMulti && serverEntries[index] ? serverEntries[index].value : ""
        if (localMulti && control && control.currentAutonomyGUID !== undefined)
            control.currentAutonomyGUID = guid
        serverFilter = guid
        rebuildScope()
    }

    function typeText(t) {
        if (t === "All")
            return qsTr("All")
        if (t === "GENERIC")
            return qsTr("Metadata URL")
        if (t === "BOOKMARK")
            return qsTr("All Timestamp")
        return qsTr("Unknow")
    }
    function rebuildTypes() {
        var out = []
        if (isBookmark) {
            out.push({ text: qsTr("All Timestamp"), value: "BOOKMARK" })
        } else if (isMeta && control) {
            var list = control.getMetaDataTypeList()
            for (var i = 0; i < list.length; ++i)
                out.push({ text: typeText(list[i]), value: list[i] })
        }
        typeEntries = out
        typeIndex = 0
        rebuildSources()
    }
    function rebuildSources() {
        var out = []
        if (isBookmark) {
            out.push({ text: qsTr("Timestamp"), value: bookmarkSource })
        } else if (isMeta && control) {
            var t = chosenType
            if (t === "All")
                out.push({ text: qsTr("All"), value: "All" })
            var list = control.metaDataSourceList || []
            for (var i = 0; i < list.length; ++i) {
                var s = list[i]
                if (t !== "All" && s.dataType !== t)
                    continue
                var text = s.dataType === "GENERIC" ? s.valutName
                         : s.dataType === "BOOKMARK" ? qsTr("Timestamp") : qsTr("Unknow")
                out.push({ text: text, value: s.zudavID })
            }
        }
        sourceEntries = out
        sourceIndex = 0
    }
    function chooseType(index) {
        typeIndex = index
        rebuildSources()
    }

    // Back to the defaults; `fromTypes` when new types arrived, which also
    // folds the filter part away.
    function reset(fromTypes) {
        var today = new Date()
        fromDate = today
        toDate = today
        fromHour = 0
        fromMinute = 0
        toHour = 23
        toMinute = 59
        keywordField.text = ""
        uncheckedByKind = { "View": [], "Camera": [], "E-map": [] }
        serverFilter = ""
        timeIndex = 5
        rebuildServers()
        rebuildTypes()
        if (fromTypes === true)
            showAdvanced = false
        rebuildScope()
    }

    function search() {
        if (!searchEnabled)
            return
        var start = new Date(0)
        var end = new Date(0)
        var diff = -1
        if (showAdvanced) {
            if (timeValue > 0) {
                diff = timeValue
            } else {
                diff = 0
                start = specifiedStart()
                end = specifiedEnd()
            }
        }
        var specifyTime = timeValue > 0
        var ids = checkedIds.slice()
        manager.searchType = type
        control.clearSearchParam()
        if (isPlate) {
            control.queryMetaData(keyword, start, end, diff, showAdvanced && specifyTime,
                                  showAdvanced ? scopeKind : "", ids)
        } else {
            control.queryMetaData(keyword, start, end, diff, chosenType, chosenSource, specifyTime,
                                  scopeKind, ids, chosenServer)
        }
        keywordField.saveData()
        manager.startQuery()
        countdown = 60
        countdownStart = Date.now()
        countdownTimer.restart()
        page.accept()
    }

    Timer {
        id: countdownTimer
        interval: Math.max(5, Math.round(page.countdownIntervalMs / 4))
        repeat: true
        onTriggered: {
            page.countdown = Math.max(0, 60 - Math.floor((Date.now() - page.countdownStart) / page.countdownIntervalMs))
            if (page.countdown > 0)
                return
            stop()
            if (page.control && page.control.searchStatus === QArdunSearchBaseControl.Searching)
                page.control.searchStatus = QArdunSearchBaseControl.Timeout
        }
    }
    Connections {
        target: page.control
        ignoreUnknownSignals: true
        function onSearchStatusChanged() {
            if (page.control.searchStatus !== QArdunSearchBaseControl.Searching && countdownTimer.running) {
                countdownTimer.stop()
                page.countdown = 0
            }
        }
        function onMetaDataTypeReadyChanged() {
            if (page.control.metaDataTypeReady === true)
                page.reset(true)
        }
        function onMetaDataSourceListChanged() { page.rebuildSources() }
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCameraModelChanged() { page.rebuildScope() }
        function onViewModelChanged() { page.rebuildScope() }
        function onEmapModelChanged() { page.rebuildScope() }
        function onIsLoggedInChanged() { if (dataService.isLoggedIn !== true) page.reset(false) }
    }
    property bool _completed: false
    Component.onCompleted: { _completed = true; reset(false) }
    onTypeChanged: if (_completed) reset(false)

    Keys.onReturnPressed: search()
    Keys.onEnterPressed: search()
    Keys.onEscapePressed: page.reject()

    implicitWidth: 480
    implicitHeight: content.implicitHeight + 32

    Column {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 10

        ZoltText { objectName: "searchPrompt"; width: parent.width; text: page.promptText; fontSize: 14 }
        HistoryTextField {
            id: keywordField
            objectName: "searchKeyword"
            width: parent.width
            height: 36
            hintText: qsTr("What are you looking for?")
            maximumLength: 128
            hasClearBtn: true
            showDropdownMenu: true
            recordID: page.historyID
            onAccepted: page.search()
        }
        Row {
            visible: page.localMulti
            spacing: 8
            ZoltText { text: qsTr("Search server"); fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
            PanelComboBox {
                objectName: "searchServer"
                width: 300
                model: page.serverEntries
                currentIndex: page.serverIndex
                autoUpdate: false
                onActivated: function (index) { page.chooseServer(index) }
            }
        }
        PanelTextButton {
            objectName: "searchFilterButton"
            text: qsTr("Filter")
            minimumWidth: 60
            onClicked: page.showAdvanced = !page.showAdvanced
        }

        Column {
            id: advanced
            objectName: "searchAdvanced"
            width: parent.width
            spacing: 8
            visible: page.showAdvanced
            Row {
                spacing: 8
                ZoltText { text: qsTr("Time"); width: 110; fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
                PanelComboBox {
                    objectName: "searchTimeChoice"
                    width: 220
                    model: page.timeChoices
                    currentIndex: page.timeIndex
                    autoUpdate: false
                    onActivated: function (index) { page.timeIndex = index }
                }
            }
            Grid {
                objectName: "searchTimeRange"
                visible: page.timeValue === 0
                columns: 3
                spacing: 6
                ZoltText { text: qsTr("From"); width: 110; fontSize: 13 }
                DateEdit {
                    objectName: "searchFromDate"
                    calDate: page.fromDate
                    dateFormat: dataService.dateFormat
                    onDateChanged: function (day) { page.fromDate = day }
                }
                TimeFields {
                    hour: page.fromHour; minute: page.fromMinute
                    onEdited: function (h, m) { page.fromHour = h; page.fromMinute = m }
                }
                ZoltText { text: qsTr("To"); width: 110; fontSize: 13 }
                DateEdit {
                    objectName: "searchToDate"
                    calDate: page.toDate
                    dateFormat: dataService.dateFormat
                    onDateChanged: function (day) { page.toDate = day }
                }
                TimeFields {
                    hour: page.toHour; minute: page.toMinute
                    onEdited: function (h, m) { page.toHour = h; page.toMinute = m }
                }
            }
            Row {
                spacing: 8
                ZoltText { text: qsTr("Scope"); width: 110; fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
                Repeater {
                    model: page.scopeKinds
                    PanelTextButton {
                        required property string modelData
                        objectName: "searchScopeKind_" + modelData
                        text: modelData === "View" ? qsTr("View") : modelData === "Camera" ? qsTr("Camera") : qsTr("E-map")
                        minimumWidth: 60
                        primary: page.scopeKind === modelData
                        onClicked: page.chooseScopeKind(modelData)
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 140
                color: "#1f2327"
                border.color: "#4a525b"
                ListView {
                    id: scopeList
                    objectName: "searchScopeList"
                    anchors { fill: parent; margins: 4 }
                    clip: true
                    model: page.scopeRows
                    delegate: PanelCheckBox {
                        required property var modelData
                        objectName: "searchScope_" + modelData.id
                        width: ListView.view.width
                        height: 24
                        text: modelData.name
                        fontSize: 13
                        autoCheckUpdated: false
                        checked: page.checkedIds.indexOf(modelData.id) >= 0
                        onClicked: page.setChecked(modelData.id, !checked)
                    }
                }
            }
            Row {
                visible: !page.isPlate
                spacing: 8
                ZoltText { text: qsTr("Data Source Type"); width: 110; fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
                PanelComboBox {
                    objectName: "searchSourceType"
                    width: 220
                    model: page.typeEntries
                    currentIndex: page.typeIndex
                    autoUpdate: false
                    onActivated: function (index) { page.chooseType(index) }
                }
            }
            Row {
                visible: !page.isPlate
                spacing: 8
                ZoltText { text: qsTr("Data Source"); width: 110; fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
                PanelComboBox {
                    objectName: "searchSource"
                    width: 220
                    model: page.sourceEntries
                    currentIndex: page.sourceIndex
                    autoUpdate: false
                    onActivated: function (index) { page.sourceIndex = index }
                }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 8
            PanelTextButton {
                objectName: "searchClearButton"
                text: qsTr("Clear")
                onClicked: page.reset(false)
            }
            PanelTextButton {
                objectName: "searchCancelButton"
                text: qsTr("Cancel")
                onClicked: page.reject()
            }
            PanelTextButton {
                objectName: "searchButton"
                primary: true
                text: page.countdown > 0 ? qsTr("Search") + " (" + page.countdown + ")" : qsTr("Search")
                enabled: page.searchEnabled
                onClicked: page.search()
            }
        }
    }

    // Two-digit hour and minute fields.
    component TimeFields: Row {
        id: fields
        property int hour: 0
        property int minute: 0
        signal edited(int h, int m)
        spacing: 2
        function two(n) { return (n < 10 ? "0" : "") + n }
        PanelTextField {
            width: 44; height: 32
            maximumLength: 2
            validator: IntValidator { bottom: 0; top: 23 }
            text: fields.two(fields.hour)
            onTextEdited: if (text.length > 0) fields.edited(Math.min(23, parseInt(text, 10) || 0), fields.minute)
        }
        ZoltText { text: ":"; fontSize: 14; anchors.verticalCenter: parent.verticalCenter }
        PanelTextField {
            width: 44; height: 32
            maximumLength: 2
            validator: IntValidator { bottom: 0; top: 59 }
            text: fields.two(fields.minute)
            onTextEdited: if (text.length > 0) fields.edited(fields.hour, Math.min(59, parseInt(text, 10) || 0))
        }
    }
}
