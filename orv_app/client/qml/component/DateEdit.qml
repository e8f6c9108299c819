import QtQuick
import QtQuick.Window

// Date field that opens a PanelCalendar under itself. The date lives in the
// field (calDate), so the calendar is made only when first opened.
Item {
    id: edit
    implicitWidth: 140
    implicitHeight: 32
    property date calDate: new Date()
    property date timeLineDate: new Date()
    property var channelID: null
    property string dateFormat: "yyyy/MM/dd"
    property int fontSize: 14
    readonly property bool calendarVisible: calLoader.item ? calLoader.item.visible : false

    signal dateChanged(date day)

    function showCalendar() {
        calLoader.active = true
        var c = calLoader.item
        var p = edit.mapToItem(null, 0, edit.height + 2)
        var host = edit.Window.window ? edit.Window.window.contentItem : edit
        if (c.parent !== host)
            c.parent = host
        c.x = p.x
        c.y = p.y
        c.z = 9000
        c.selectedDate = edit.calDate
        c.visibleMonth = edit.calDate.getMonth()
        c.visibleYear = edit.calDate.getFullYear()
        c.channelID = edit.channelID
        c.show()
        c.queryData()
    }
    function closeCalendar() { if (calLoader.item) calLoader.item.hide() }
    function resetDataToTimeLineDate() { edit.calDate = edit.timeLineDate }

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: "#1f2327"
        border.color: edit.calendarVisible ? "#1c8ae7" : "#4a525b"
    }
    Text {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        text: Qt.formatDate(edit.calDate, edit.dateFormat)
        color: "#e6e6e6"
        font.pixelSize: edit.fontSize + setting.fontOffset
    }
    MouseArea {
        anchors.fill: parent
        onClicked: edit.calendarVisible ? edit.closeCalendar() : edit.showCalendar()
    }
    Loader {
        id: calLoader
        active: false
        sourceComponent: PanelCalendar {
            onDateClicked: function (day) {
                edit.calDate = day
                edit.dateChanged(day)
                hide()
            }
        }
    }
}
