import QtQuick

// Month calendar that marks the days with recordings of a channel. Weeks start
// on Sunday; the month and year are written in the user's language. queryData()
// asks the data service for the recording days from 7 days before the 1st of
// the month to one second before the 15th of the next, one second after the
// request (so that quick month changes send one query); a refused request shows
// the error at once, a missing answer after 60 seconds.
Item {
    id: cal
    visible: false
    width: 280
    height: 300
    transformOrigin: Item.Top

    property var channelID: null
    property int visibleMonth: new Date().getMonth()
    property int visibleYear: new Date().getFullYear()
    property date selectedDate: new Date()
    property var markedDays: ({})
    property bool busy: false
    property bool error: false
    property int queryDelayMs: 1000
    property int queryTimeoutMs: 60000
    property int fontSize: 13
    readonly property var locale: Qt.locale(setting.preferLanguage)
    readonly property string titleText: locale.standaloneMonthName(visibleMonth, Locale.LongFormat) + " " + visibleYear
    readonly property bool hasChannel: channelID !== null && channelID !== undefined && channelID !== "" && channelID !== -1

    signal dataReady()
    signal dateClicked(date day)

    function queryRange() {
        var start = new Date(cal.visibleYear, cal.visibleMonth, 1 - 7, 0, 0, 0, 0)
        var end = new Date(new Date(cal.visibleYear, cal.visibleMonth + 1, 15, 0, 0, 0, 0).getTime() - 1000)
        return { start: start.getTime(), end: end.getTime() }
    }

    function queryData() {
        if (!cal.hasChannel)
            return
        cal.busy = true
        cal.error = false
        timeoutTimer.stop()
        delayTimer.restart()
    }

    function sendQuery() {
        var r = queryRange()
        if (!dataService.queryRecordingDate(cal.channelID, r.start, r.end)) {
            cal.busy = false
            cal.error = true
            return
        }
        timeoutTimer.restart()
    }

    function dayKey(y, m, d) { return y + "-" + (m + 1) + "-" + d }

    function acceptData(data) {
        var marks = {}
        var list = Array.isArray(data) ? data : (data && data.length !== undefined ? data : [])
        for (var i = 0; i < list.length; ++i) {
            var v = list[i]
            var d = v instanceof Date ? v : (typeof v === "number" ? new Date(v) : new Date(String(v).replace(/\//g, "-") + "T00:00:00"))
            if (!isNaN(d.getTime()))
                marks[dayKey(d.getFullYear(), d.getMonth(), d.getDate())] = true
        }
        cal.markedDays = marks
        timeoutTimer.stop()
        delayTimer.stop()
        cal.busy = false
        cal.error = false
        cal.dataReady()
    }

    function hasRecording(y, m, d) { return cal.markedDays[dayKey(y, m, d)] === true }

    function nextMonth() {
        if (cal.visibleMonth === 11) { cal.visibleMonth = 0; cal.visibleYear += 1 }
        else cal.visibleMonth += 1
        queryData()
    }
    function previousMonth() {
        if (cal.visibleMonth === 0) { cal.visibleMonth = 11; cal.visibleYear -= 1 }
        else cal.visibleMonth -= 1
        queryData()
    }
    function nextYear() { cal.visibleYear += 1; queryData() }
    function previousYear() { cal.visibleYear -= 1; queryData() }

    function show() {
        hideAnim.stop()
        cal.visible = true
        showAnim.restart()
    }
    function hide() {
        showAnim.stop()
        hideAnim.restart()
    }

    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCalendarDataReady(data) { if (cal.busy) cal.acceptData(data) }
    }

    Timer { id: delayTimer; interval: cal.queryDelayMs; onTriggered: cal.sendQuery() }
    Timer {
        id: timeoutTimer
        interval: cal.queryTimeoutMs
        onTriggered: { cal.busy = false; cal.error = true }
    }

    ParallelAnimation {
        id: showAnim
        NumberAnimation { target: cal; property: "scale"; from: 0.8; to: 1; duration: 200 }
        NumberAnimation { target: cal; property: "opacity"; from: 0; to: 1; duration: 200 }
    }
    SequentialAnimation {
        id: hideAnim
        ParallelAnimation {
            NumberAnimation { target: cal; property: "scale"; to: 0.8; duration: 200 }
            NumberAnimation { target: cal; property: "opacity"; to: 0; duration: 200 }
        }
        ScriptAction { script: cal.visible = false }
    }

    Rectangle { anchors.fill: parent; color: "#262a2f"; border.color: "#4a525b"; radius: 4 }
    MouseArea { anchors.fill: parent }

    Row {
        id: header
        x: 8; y: 6
        width: parent.width - 16
        height: 28
        TransparentTextButton { objectName: "previousYear"; width: 24; height: 28; text: "\u00AB"; onClicked: cal.previousYear() }
        TransparentTextButton { objectName: "previousMonth"; width: 24; height: 28; text: "\u2039"; onClicked: cal.previousMonth() }
        Text {
            objectName: "title"
            width: header.width - 96
            height: 28
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: cal.titleText
            color: "#ffffff"
            font.pixelSize: cal.fontSize + 1 + setting.fontOffset
        }
        TransparentTextButton { objectName: "nextMonth"; width: 24; height: 28; text: "\u203A"; onClicked: cal.nextMonth() }
        TransparentTextButton { objectName: "nextYear"; width: 24; height: 28; text: "\u00BB"; onClicked: cal.nextYear() }
    }

    // Weeks start on Sunday whatever the language's own custom.
    Row {
        id: weekRow
        x: 8; y: header.y + header.height + 4
        width: parent.width - 16
        height: 20
        Repeater {
            model: 7
            Text {
                width: weekRow.width / 7
                horizontalAlignment: Text.AlignHCenter
                text: cal.locale.dayName(index, Locale.ShortFormat)
                color: "#8d969e"
                font.pixelSize: cal.fontSize - 1 + setting.fontOffset
            }
        }
    }

    Grid {
        id: grid
        objectName: "monthGrid"
        x: 8; y: weekRow.y + weekRow.height + 2
        width: parent.width - 16
        columns: 7
        readonly property real cellW: width / 7
        readonly property real cellH: (cal.height - y - 24) / 6
        readonly property date firstShown: {
            var first = new Date(cal.visibleYear, cal.visibleMonth, 1)
            return new Date(cal.visibleYear, cal.visibleMonth, 1 - first.getDay())
        }
        Repeater {
            model: 42
            delegate: Rectangle {
                readonly property date day: new Date(grid.firstShown.getFullYear(), grid.firstShown.getMonth(), grid.firstShown.getDate() + index)
                readonly property bool inMonth: day.getMonth() === cal.visibleMonth
                readonly property bool recorded: { cal.markedDays; return cal.hasRecording(day.getFullYear(), day.getMonth(), day.getDate()) }
                readonly property bool selected: day.getFullYear() === cal.selectedDate.getFullYear()
                                                 && day.getMonth() === cal.selectedDate.getMonth()
                                                 && day.getDate() === cal.selectedDate.getDate()
                width: grid.cellW
                height: grid.cellH
                color: selected ? "#1c8ae7" : "transparent"
                radius: 3
                Text {
                    anchors.centerIn: parent
                    text: parent.day.getDate()
                    color: !parent.inMonth ? "#4f565e" : (parent.recorded ? "#ffffff" : "#8d969e")
                    font.bold: parent.recorded
                    font.pixelSize: cal.fontSize + setting.fontOffset
                }
                Rectangle {
                    visible: parent.recorded && parent.inMonth
                    width: 4; height: 4; radius: 2
                    color: "#00d7eb"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 2
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: { cal.selectedDate = parent.day; cal.dateClicked(parent.day) }
                }
            }
        }
    }

    Text {
        objectName: "status"
        x: 8
        y: parent.height - 20
        text: cal.error ? qsTr("Failed to load recording data.") : (cal.busy ? qsTr("Loading...") : "")
        color: cal.error ? "#e5484d" : "#8d969e"
        font.pixelSize: cal.fontSize - 1 + setting.fontOffset
    }
}
