import QtQuick
import "component"
import "dialog"
import "qrc:/timelinerules.js" as Rules

// "Choose date": the timeline's date picker. The days of the visible month
// show the active channel's recordings (regular, event, spare) once the
// recording dates of the month have been asked for; a day picked changes
// the timeline's date, "Playback" also starts playback on it at 00:00:00 or
// at the specified time.
Item {
    id: popup
    objectName: "calendarPopup"
    visible: false
    width: 300
    height: column.implicitHeight + 24

    // The channel whose recordings the days show.
    property string channelID: ""
    readonly property var channel: channelID !== "" ? dataService.getChannel(channelID) : null
    readonly property var calendar: channel ? channel.calendarInfo : null
    // The selected day (a local date holding the display zone's calendar
    // date), the month shown and today in the display time zone.
    property date selectedDate: today
    property int visibleYear: selectedDate.getFullYear()
    property int visibleMonth: selectedDate.getMonth()
    property date today: todayInDisplayZone()
    // "Specify playback time".
    property bool specifyTime: false
    property int hour: 0
    property int minute: 0
    property int second: 0
    // Read by the timeline panel once its window is rebuilt.
    property bool playbackAsked: false
    property bool timeSpecified: false
    // The recording-date query.
    property bool querying: false
    property bool queryFailed: false
    property int queryDelayMs: 1000
    property int queryTimeoutMs: 60000
    property var lastQuery: null // {channelID, from, to} in ms
    // Repainted when the channel's calendar was filled.
    property int calendarRevision: 0

    // A day picked (the timeline's date changes).
    signal dateChosen(date day)

    function todayInDisplayZone() {
        const parts = globalData.printTime(new Date(), "yyyy-MM-dd").split("-")
        return new Date(parseInt(parts[0], 10), parseInt(parts[1], 10) - 1, parseInt(parts[2], 10))
    }
    function sameDay(a, b) {
        return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
    }

    function open() {
        visibleYear = selectedDate.getFullYear()
        visibleMonth = selectedDate.getMonth()
        visible = true
        startQuery()
    }
    function close() {
        visible = false
        queryDelay.stop()
        queryTimeout.stop()
        querying = false
    }
    // The dates are asked for 1000 ms after the month shows; no answer in
    // 60 s, or a query that cannot start, offers a refresh.
    function startQuery() {
        queryFailed = false
        if (channelID === "") {
            querying = false
            return
        }
        querying = true
        queryTimeout.stop()
        queryDelay.restart()
    }
    function sendQuery() {
        const r = Rules.calendarQueryRange(visibleYear, visibleMonth)
        lastQuery = { channelID: channelID, from: r.from, to: r.to }
        if (!dataService.queryRecordingDate(channelID, r.from, r.to)) {
            failQuery()
            return
        }
        queryTimeout.restart()
    }
    function failQuery() {
        queryTimeout.stop()
        querying = false
        queryFailed = true
    }
    Timer { id: queryDelay; interval: popup.queryDelayMs; onTriggered: popup.sendQuery() }
    Timer { id: queryTimeout; interval: popup.queryTimeoutMs; onTriggered: popup.failQuery() }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onCalendarDataReady() {
            if (!popup.querying)
                return
            queryTimeout.stop()
            popup.querying = false
            popup.calendarRevision += 1
        }
    }
    onChannelIDChanged: if (visible) startQuery()

    function showMonth(year, month) {
        const d = new Date(year, month, 1)
        const changed = d.getFullYear() !== visibleYear || d.getMonth() !== visibleMonth
        visibleYear = d.getFullYear()
        visibleMonth = d.getMonth()
        if (changed && visible)
            startQuery()
    }
    function pickDay(day) {
        playbackAsked = false
        timeSpecified = false
        if (day.getFullYear() !== visibleYear || day.getMonth() !== visibleMonth)
            showMonth(day.getFullYear(), day.getMonth())
        selectedDate = day
        dateChosen(day)
    }
    function goToday() {
        today = todayInDisplayZone()
        pickDay(today)
    }
    // "Playback": the selected day at 00:00:00 or at the given time.
    function startPlayback() {
        playbackAsked = true
        timeSpecified = specifyTime
        const day = selectedDate
        close()
        dateChosen(day)
    }
    function specifiedSeconds() { return timeSpecified ? hour * 3600 + minute * 60 + second : 0 }
    // The panel read the flags.
    function clearPlaybackFlags() {
        playbackAsked = false
        timeSpecified = false
    }

    // A new display time zone has a today of its own.
    Connections {
        target: globalData
        ignoreUnknownSignals: true
        function onTimeZoneChanged() {
            const wasToday = popup.sameDay(popup.selectedDate, popup.today)
            popup.today = popup.todayInDisplayZone()
            if (wasToday)
                popup.pickDay(popup.today)
        }
    }

    // The recording bits of a day: 0x4 regular, 0x1 event.
    function dayBits(day) {
        void calendarRevision
        return calendar ? calendar.getRecordingType(day) : 0
    }
    function daySpare(day) {
        void calendarRevision
        return calendar ? calendar.hasSpareData(day) : false
    }

    Rectangle { anchors.fill: parent; color: "#262a2f"; border.color: "#4a525b"; radius: 4 }
    MouseArea { anchors.fill: parent } // keeps clicks off the bar below

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6
        Item {
            width: parent.width
            height: 24
            ZoltText { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Choose date"); fontSize: 14 }
            DialogButton {
                objectName: "calendarToday"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                height: 22
                text: qsTr("Today")
                onClicked: popup.goToday()
            }
        }
        Item {
            width: parent.width
            height: 24
            Row {
                spacing: 2
                GlyphButton { objectName: "calendarPrevYear"; glyph: "\u00ab"; tooltip: qsTr("Previous year")
                              onClicked: popup.showMonth(popup.visibleYear - 1, popup.visibleMonth) }
                GlyphButton { objectName: "calendarPrevMonth"; glyph: "\u2039"; tooltip: qsTr("Previous month")
                              onClicked: popup.showMonth(popup.visibleYear, popup.visibleMonth - 1) }
            }
            ZoltText {
                objectName: "calendarMonthTitle"
                anchors.centerIn: parent
                text: Qt.locale("en_US").monthName(popup.visibleMonth, Locale.LongFormat) + " " + popup.visibleYear
                fontSize: 13
            }
            Row {
                anchors.right: parent.right
                spacing: 2
                GlyphButton { objectName: "calendarNextMonth"; glyph: "\u203a"; tooltip: qsTr("Next month")
                              onClicked: popup.showMonth(popup.visibleYear, popup.visibleMonth + 1) }
                GlyphButton { objectName: "calendarNextYear"; glyph: "\u00bb"; tooltip: qsTr("Next year")
                              onClicked: popup.showMonth(popup.visibleYear + 1, popup.visibleMonth) }
            }
        }
        Grid {
            id: dayGrid
            objectName: "calendarDays"
            columns: 7
            spacing: 2
            readonly property real cell: (column.width - 6 * spacing) / 7
            readonly property date first: {
                const d = new Date(popup.visibleYear, popup.visibleMonth, 1)
                d.setDate(1 - d.getDay())
                return d
            }
            Repeater {
                model: 7
                ZoltText {
                    width: dayGrid.cell
                    horizontalAlignment: Text.AlignHCenter
                    text: Qt.locale("en_US").dayName(index, Locale.ShortFormat)
                    fontSize: 11
                    color: "#9aa3ab"
                }
            }
            Repeater {
                model: 42
                Rectangle {
                    id: cell
                    readonly property date day: new Date(dayGrid.first.getFullYear(), dayGrid.first.getMonth(),
                                                         dayGrid.first.getDate() + index)
                    readonly property bool inMonth: day.getMonth() === popup.visibleMonth
                    readonly property int bits: popup.querying ? 0 : popup.dayBits(day)
                    readonly property bool spare: !popup.querying && popup.daySpare(day)
                    readonly property bool selected: popup.sameDay(day, popup.selectedDate)
                    readonly property bool regular: (bits & 0x4) !== 0
                    readonly property bool event: (bits & 0x1) !== 0
                    objectName: "calendarDay_" + Qt.formatDate(day, "yyyyMMdd")
                    width: dayGrid.cell
                    height: 26
                    radius: 2
                    color: regular ? "#3d6fa8" : "transparent"
                    border.width: selected ? 2 : 0
                    border.color: "#00CCFF"
                    ZoltText {
                        anchors.centerIn: parent
                        text: cell.day.getDate()
                        fontSize: 12
                        color: popup.sameDay(cell.day, popup.today) ? "#2ecc71" : cell.inMonth ? "white" : "#6c757d"
                    }
                    Rectangle {
                        objectName: "eventMark"
                        visible: cell.event
                        width: 5; height: 5; radius: 2.5
                        color: "red"
                        anchors { right: parent.right; top: parent.top; margins: 3 }
                    }
                    Rectangle {
                        objectName: "spareMark"
                        visible: cell.spare
                        height: 2
                        color: "cyan"
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 3 }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: popup.pickDay(cell.day)
                    }
                }
            }
        }
        // The query could not finish.
        Row {
            objectName: "calendarQueryAlert"
            visible: popup.queryFailed
            spacing: 6
            ZoltText {
                text: "\u26a0"
                color: "#f1c40f"
                TooltipArea {
                    anchors.fill: parent
                    tooltip: qsTr("Unable to retrieve the recording information. Click Refresh and try again.")
                }
            }
            DialogButton {
                objectName: "calendarRefresh"
                height: 22
                text: qsTr("Refresh")
                onClicked: popup.startQuery()
            }
        }
        ZoltText {
            objectName: "calendarOlderServerNote"
            visible: !!popup.channel && popup.channel.isORV === true
            width: parent.width
            wrapMode: Text.WordWrap
            fontSize: 11
            color: "#9aa3ab"
            text: qsTr("Cameras that are added to %1 do not support event recording.").arg("Vigmora Station")
        }
        Row {
            spacing: 6
            FigmaCheckBox {
                id: specifyBox
                objectName: "calendarSpecifyTime"
                text: qsTr("Specify playback time")
                autoCheckUpdated: false
                checked: popup.specifyTime
                onClicked: popup.specifyTime = !popup.specifyTime
            }
        }
        Row {
            visible: popup.specifyTime
            spacing: 4
            Repeater {
                model: [{ key: "hour", max: 23 }, { key: "minute", max: 59 }, { key: "second", max: 59 }]
                PanelTextField {
                    objectName: "calendarTime_" + modelData.key
                    width: 44
                    maximumLength: 2
                    Component.onCompleted: text = String(popup[modelData.key]).padStart(2, "0")
                    onTextChanged: {
                        const v = parseInt(text, 10)
                        popup[modelData.key] = isNaN(v) ? 0 : Math.max(0, Math.min(modelData.max, v))
                    }
                }
            }
        }
        Item {
            width: parent.width
            height: 26
            ZoltText {
                id: legendLink
                objectName: "calendarLegendLink"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Learn more about icons")
                fontSize: 11
                color: "#00CCFF"
                MouseArea {
                    id: legendHover
                    anchors.fill: parent
                    hoverEnabled: true
                }
            }
            DialogButton {
                objectName: "calendarPlayback"
                anchors.right: parent.right
                primary: true
                text: qsTr("Playback")
                onClicked: popup.startPlayback()
            }
        }
    }
    CalendarIconInfoPopup {
        objectName: "calendarIconInfo"
        visible: legendHover.containsMouse
        x: 12
        y: column.y + legendLink.parent.y - height - 4
        z: 2
    }
}
