import QtQuick
import "../component"

// "Average Time-Divided Playback": a time range (whole minutes, shorter than
// three days, end after start) and a split count of 4, 6 or 9 for playing
// one camera's recording back as several simultaneous parts. OK emits
// `accept` (the opener reads channelID, fromDate, toDate and splitType),
// Cancel `reject`; the title bar has no close button.
BaseDialog {
    id: dlg
    objectName: "timeDividedPlaybackDialog"
    property string channelID: ""
    property date fromDate: new Date()
    property date toDate: new Date()
    property int splitType: 4
    readonly property var splitChoices: [4, 6, 9]
    readonly property real maxRangeMs: 3 * 86400 * 1000
    readonly property bool rangeValid: !isNaN(fromDate.getTime()) && !isNaN(toDate.getTime())
                                       && toDate.getTime() > fromDate.getTime()
                                       && toDate.getTime() - fromDate.getTime() < maxRangeMs
    signal accept()
    signal reject()

    title: qsTr("Average Time-Divided Playback")
    width: 400
    height: dragStripHeight + rows.implicitHeight + 24 + 32 + 24
    resizableHeight: false

    function midnight(offsetDays) {
        var d = new Date()
        return new Date(d.getFullYear(), d.getMonth(), d.getDate() + offsetDays, 0, 0, 0, 0)
    }
    // A date with the day of `day` and the time of day of `time`, seconds 0.
    function combine(day, time) {
        return new Date(day.getFullYear(), day.getMonth(), day.getDate(), time.getHours(), time.getMinutes(), 0, 0)
    }
    function withTime(d, hour, minute) {
        return new Date(d.getFullYear(), d.getMonth(), d.getDate(), hour, minute, 0, 0)
    }
    function closeCalendars() {
        fromDay.closeCalendar()
        toDay.closeCalendar()
    }
    function doAccept() {
        if (!dlg.rangeValid)
            return
        closeCalendars()
        dlg.close()
        dlg.accept()
    }
    function doReject() {
        closeCalendars()
        dlg.close()
        dlg.reject()
    }
    onVisibleChanged: {
        if (!visible)
            return
        fromDate = midnight(0)
        toDate = midnight(1)
    }
    onEscapeKeyPressed: doReject()
    onReturnKeyPressed: doAccept()

    function twoDigits(n) { return (n < 10 ? "0" : "") + n }
    function range(n) { var a = []; for (var i = 0; i < n; ++i) a.push({ text: twoDigits(i) }); return a }
    readonly property var hours: range(24)
    readonly property var minutes: range(60)

    Column {
        id: rows
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 12
        Repeater {
            model: [{ label: qsTr("From:"), key: "from" }, { label: qsTr("To:"), key: "to" }]
            Row {
                id: dateRow
                readonly property bool isFrom: modelData.key === "from"
                readonly property date value: isFrom ? dlg.fromDate : dlg.toDate
                function set(d) { if (isFrom) dlg.fromDate = d; else dlg.toDate = d }
                spacing: 6
                ZoltText { width: 50; text: modelData.label; anchors.verticalCenter: parent.verticalCenter }
                DateEdit {
                    id: dayEdit
                    objectName: modelData.key + "DateEdit"
                    width: 130
                    channelID: dlg.channelID
                    calDate: dateRow.value
                    onDateChanged: function (day) { dateRow.set(dlg.combine(day, dateRow.value)) }
                    Component.onCompleted: if (dateRow.isFrom) dlg.fromDay = dayEdit; else dlg.toDay = dayEdit
                }
                PanelComboBox {
                    objectName: modelData.key + "HourBox"
                    width: 64
                    model: dlg.hours
                    currentIndex: dateRow.value.getHours()
                    onActivated: function (i) { dateRow.set(dlg.withTime(dateRow.value, i, dateRow.value.getMinutes())) }
                }
                ZoltText { text: ":"; anchors.verticalCenter: parent.verticalCenter }
                PanelComboBox {
                    objectName: modelData.key + "MinuteBox"
                    width: 64
                    model: dlg.minutes
                    currentIndex: dateRow.value.getMinutes()
                    onActivated: function (i) { dateRow.set(dlg.withTime(dateRow.value, dateRow.value.getHours(), i)) }
                }
            }
        }
        Row {
            spacing: 6
            ZoltText { width: 50; text: qsTr("Split:"); anchors.verticalCenter: parent.verticalCenter }
            PanelComboBox {
                objectName: "splitBox"
                width: 80
                model: dlg.splitChoices.map(function (n) { return { text: String(n) } })
                currentIndex: Math.max(0, dlg.splitChoices.indexOf(dlg.splitType))
                onActivated: function (i) { dlg.splitType = dlg.splitChoices[i] }
            }
        }
        ZoltText {
            objectName: "rawDates"
            visible: globalData.enableDebug === true
            text: dlg.fromDate.toString() + "\n" + dlg.toDate.toString()
            fontSize: 11
        }
    }
    property Item fromDay: null
    property Item toDay: null
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton { objectName: "okButton"; primary: true; text: qsTr("OK"); enabled: dlg.rangeValid
                       onClicked: dlg.doAccept() }
        DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.doReject() }
    }
}
