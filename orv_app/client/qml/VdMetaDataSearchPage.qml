import QtQuick
import com.zolt.ardundata 1.0
import "component"

// The logistics-box tab of the search dialog: the picking record's codes
// (each with its history), the picking period and, in a Center or local
// multi-server session, the server whose column names label the form. The
// labels are the server's own column names.
Item {
    id: page
    objectName: "vdMetaDataSearchPage"
    signal accept()
    signal reject()

    readonly property var manager: dataService ? dataService.searchManager : null
    readonly property var control: manager ? manager.vdMetaDataControl : null
    readonly property bool searching: !!control && control.searchStatus === QArdunSearchBaseControl.Searching
    readonly property bool multiServer: dataService.isFederate === true
                                        || (!!dataService.localMultiServerControl
                                            && dataService.localMultiServerControl.isLocalMultiServer === true)
    // The page offers no switch: the advanced form is always on.
    readonly property bool advanceSearch: true

    // The six codes: column key, history id, and whether the advanced form
    // shows the field.
    readonly property var fields: [
        { key: "goods_id", history: "vdMetaDataGoodsID", shown: true },
        { key: "itf_no", history: "vdMetaDataItfNo", shown: true },
        { key: "pack_barcode", history: "vdMetaDataPackBarcode", shown: false },
        { key: "ean_no", history: "vdMetaDataEanNo", shown: false },
        { key: "branch_id", history: "vdMetaDataBranchID", shown: true },
        { key: "logisbox_no", history: "vdMetaDataLogisboxNo", shown: true }]
    property var labels: ({})
    property string timeLabel: ""
    function refreshLabels() {
        var out = {}
        var server = control ? control.currentAutonomyGUID : ""
        for (var i = 0; i < fields.length; ++i)
            out[fields[i].key] = control ? control.getColumnName(server, fields[i].key) : "Unknown"
        labels = out
        timeLabel = control ? control.getColumnName(server, "picking_time") : "Unknown"
    }
    function field(key) {
        for (var i = 0; i < fieldRepeater.count; ++i) {
            var f = fieldRepeater.itemAt(i)
            if (f && f.key === key)
                return f.input
        }
        return null
    }
    function text(key) {
        var f = field(key)
        return f ? f.text : ""
    }

    // ---- time period ----
    readonly property var timeChoices: [
        { text: qsTr("Specify Time Range"), value: 0 },
        { text: qsTr("All"), value: -1 }]
    property int timeIndex: 0
    readonly property int timeValue: timeChoices[timeIndex].value
    property date fromDate: new Date()
    property date toDate: new Date()
    property int fromHour: 0
    property int fromMinute: 0
    property int toHour: 23
    property int toMinute: 59
    function specifiedStart() {
        return globalData.getTime(fromDate.getFullYear(), fromDate.getMonth(), fromDate.getDate(), fromHour, fromMinute, 0)
    }
    function specifiedEnd() {
        return globalData.getTime(toDate.getFullYear(), toDate.getMonth(), toDate.getDate(), toHour, toMinute, 59)
    }
    readonly property bool timeValid: {
        if (timeValue <= -1)
            return true
        var deps = [fromDate, toDate, fromHour, fromMinute, toHour, toMinute]
        return specifiedEnd().getTime() > specifiedStart().getTime()
    }
    // Re-evaluated on every edit of a field.
    property int edits: 0
    readonly property bool inputComplete: {
        var deps = edits
        if (!advanceSearch)
            return text("logisbox_no").trim() !== ""
        for (var i = 0; i < fields.length; ++i)
            if (text(fields[i].key).trim() !== "")
                return true
        return false
    }
    readonly property bool searchEnabled: !!control && inputComplete && timeValid && !searching

    // ---- servers ----
    property var serverEntries: []
    property int serverIndex: 0
    function rebuildServers() {
        var out = [{ text: qsTr("All"), value: "" }]
        if (multiServer) {
            var list = dataService.autonomyList || []
            for (var i = 0; i < list.length; ++i) {
                var s = list[i]
                if (!s || !s.ip || typeof s.isServiceSupported !== "function"
                        || !s.isServiceSupported("vendra", "vendra", "logistics"))
                    continue
                out.push({ text: (s.name ? s.name : "Unknow") + " (" + s.ip + ")", value: s.guid })
            }
        }
        serverEntries = out
        var at = 0
        for (var j = 0; control && j < out.length; ++j)
            if (out[j].value === control.currentAutonomyGUID)
                at = j
        serverIndex = at
    }
    function chooseServer(index) {
        serverIndex = index
        if (control && serverEntries[index])
            control.currentAutonomyGUID = serverEntries[index].value
    }

    // ---- search count-down ----
    property int countdownIntervalMs: 1000
    property int countdown: 0
    property double countdownStart: 0

    function reset() {
        var day = 24 * 3600 * 1000
        fromDate = new Date(Date.now() - 3 * day)
        toDate = new Date(Date.now() - day)
        fromHour = 0
        fromMinute = 0
        toHour = 23
        toMinute = 59
        timeIndex = 0
        for (var i = 0; i < fieldRepeater.count; ++i)
            fieldRepeater.itemAt(i).input.text = ""
        edits++
    }

    function search() {
        if (!searchEnabled)
            return
        var start = new Date(0)
        var end = new Date(0)
        var diff = -1
        if (timeValue > -1) {
            start = specifiedStart()
            end = specifiedEnd()
            diff = 0
        }
        manager.searchType = QArdunSearchManager.VdMetaDataSearch
        manager.startQuery()
        control.clearSearchParam()
        control.queryMetaData(text("logisbox_no"), text("goods_id"), text("itf_no"), text("pack_barcode"),
                              text("ean_no"), text("branch_id"), start, end, diff, timeValue > -1, timeValue <= -1,
                              advanceSearch)
        countdown = 60
        countdownStart = Date.now()
        countdownTimer.restart()
        for (var i = 0; i < fieldRepeater.count; ++i) {
            var f = fieldRepeater.itemAt(i).input
            if (f.text !== "")
                f.saveData()
        }
        page.accept()
    }

    Timer {
        id: countdownTimer
        interval: Math.max(5, Math.round(page.countdownIntervalMs / 4))
        repeat: true
        onTriggered: {
            if (page.searchEnabled) {
                stop()
                page.countdown = 0
                return
            }
            page.countdown = Math.max(0, 60 - Math.floor((Date.now() - page.countdownStart) / page.countdownIntervalMs))
            if (page.countdown > 0)
                return
            stop()
            if (page.control && page.control.searchStatus === QArdunSearchBaseControl.Searching)
                page.control.searchStatus = QArdunSearchBaseControl.Timeout
        }
    }
    onSearchEnabledChanged: if (searchEnabled && countdownTimer.running) { countdownTimer.stop(); countdown = 0 }
    Connections {
        target: page.control
        ignoreUnknownSignals: true
        function onCurrentAutonomyGUIDChanged() { page.refreshLabels() }
        function onColumnNameReadyChanged() { if (page.control.columnNameReady === true) page.refreshLabels() }
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn === true)
                return
            if (page.control)
                page.control.currentAutonomyGUID = ""
            page.reset()
        }
        function onAutonomyListChanged() { page.rebuildServers() }
    }
    onVisibleChanged: if (visible) { refreshLabels(); rebuildServers() }
    Component.onCompleted: { reset(); refreshLabels(); rebuildServers() }

    Keys.onReturnPressed: search()
    Keys.onEnterPressed: search()
    Keys.onEscapePressed: page.reject()

    implicitWidth: 480
    implicitHeight: content.implicitHeight + 32

    Column {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 10

        Row {
            visible: page.multiServer
            spacing: 8
            ZoltText { text: qsTr("Search server"); width: 110; fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
            PanelComboBox {
                objectName: "vdSearchServer"
                width: 300
                model: page.serverEntries
                currentIndex: page.serverIndex
                autoUpdate: false
                onActivated: function (index) { page.chooseServer(index) }
            }
        }
        Repeater {
            id: fieldRepeater
            model: page.fields
            Row {
                required property var modelData
                readonly property string key: modelData.key
                readonly property alias input: input
                visible: !page.advanceSearch || modelData.shown
                spacing: 8
                ZoltText {
                    objectName: "vdLabel_" + parent.key
                    text: page.labels[parent.key] || ""
                    width: 110
                    fontSize: 13
                    elide: Text.ElideRight
                    anchors.verticalCenter: parent.verticalCenter
                }
                HistoryTextField {
                    id: input
                    objectName: "vdField_" + parent.key
                    width: 330
                    height: 36
                    hintText: "請輸入" + (page.labels[parent.key] || "")
                    maximumLength: 128
                    hasClearBtn: true
                    showDropdownMenu: true
                    recordID: parent.modelData.history
                    onTextChanged: page.edits++
                    onAccepted: page.search()
                }
            }
        }
        Row {
            spacing: 8
            ZoltText { objectName: "vdTimeLabel"; text: page.timeLabel; width: 110; fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
            PanelComboBox {
                objectName: "vdTimeChoice"
                width: 220
                model: page.timeChoices
                currentIndex: page.timeIndex
                autoUpdate: false
                onActivated: function (index) { page.timeIndex = index }
            }
        }
        Grid {
            objectName: "vdTimeRange"
            visible: page.timeValue === 0
            columns: 3
            spacing: 6
            ZoltText { text: qsTr("From"); width: 110; fontSize: 13 }
            DateEdit {
                calDate: page.fromDate
                dateFormat: dataService.dateFormat
                onDateChanged: function (day) { page.fromDate = day }
            }
            MetaDataSearchPage.TimeFields {
                hour: page.fromHour; minute: page.fromMinute
                onEdited: function (h, m) { page.fromHour = h; page.fromMinute = m }
            }
            ZoltText { text: qsTr("To"); width: 110; fontSize: 13 }
            DateEdit {
                calDate: page.toDate
                dateFormat: dataService.dateFormat
                onDateChanged: function (day) { page.toDate = day }
            }
            MetaDataSearchPage.TimeFields {
                hour: page.toHour; minute: page.toMinute
                onEdited: function (h, m) { page.toHour = h; page.toMinute = m }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PanelTextButton {
                objectName: "vdClearButton"
                text: qsTr("Clear")
                onClicked: page.reset()
            }
            PanelTextButton {
                objectName: "vdCancelButton"
                text: qsTr("Cancel")
                onClicked: page.reject()
            }
            PanelTextButton {
                objectName: "vdSearchButton"
                primary: true
                text: page.countdown > 0 ? qsTr("Search") + " (" + page.countdown + ")" : qsTr("Search")
                enabled: page.searchEnabled
                onClicked: page.search()
            }
        }
    }
}
