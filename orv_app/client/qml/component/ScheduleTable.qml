import QtQuick

// Weekly schedule grid: 7 days (Sunday first) by 24 hours, each hour in four
// quarter-hour regions. The exchanged form is one text of 288 "1"/"0" per day,
// a character per 5-minute slot; a region shows slot 0, 3, 6 or 9 of its
// hour. Writing writes every region whole ("111" or "000"): a quarter hour
// whose slots differ is saved as it is shown, from its first slot, so what
// the operator sees is what the server keeps.
Item {
    id: table
    property bool isModified: false
    property int fontSize: 11 + (typeof setting !== "undefined" && setting ? setting.fontOffset : 0)
    property real headerWidth: 48
    property real headerHeight: 24
    property color setColor: "#1c8ae7"
    property color clearColor: "#2b2f33"
    property color lineColor: "#45494d"
    readonly property var dayNames: ["SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"]
    readonly property real cellWidth: Math.max(4, (width - headerWidth) / 24)
    readonly property real cellHeight: Math.max(4, (height - headerHeight) / 7)

    // 672 regions (day * 96 + hour * 4 + region): the shown state.
    property var regions: emptyList(false)

    implicitWidth: headerWidth + 24 * 28
    implicitHeight: headerHeight + 7 * 28

    function emptyList(value) {
        var out = []
        for (var i = 0; i < 672; ++i)
            out.push(value)
        return out
    }
    function regionIndex(day, hour, region) { return day * 96 + hour * 4 + region }
    function isSet(day, hour, region) { return regions[regionIndex(day, hour, region)] }

    function setScheduleData(scheduleDetail) {
        if (!scheduleDetail || !scheduleDetail.content) {
            console.log("ScheduleTable: null schedule refused")
            return
        }
        var shown = emptyList(false)
        var list = scheduleDetail.content
        for (var d = 0; d < 7 && d < list.length; ++d) {
            // A short text reads as cleared past its end.
            var text = list[d] && list[d].content ? String(list[d].content) : ""
            for (var h = 0; h < 24; ++h)
                for (var r = 0; r < 4; ++r)
                    shown[regionIndex(d, h, r)] = text.charAt(h * 12 + r * 3) === "1"
        }
        regions = shown
        isModified = false
    }

    function getScheduleDataArray() {
        var out = []
        for (var d = 0; d < 7; ++d) {
            var text = ""
            for (var q = 0; q < 96; ++q)
                text += regions[d * 96 + q] ? "111" : "000"
            out.push({ name: d, content: text })
        }
        return out
    }

    // Sets (or clears) the regions from..to (hour * 4 + region, inclusive)
    // of the days firstDay..lastDay.
    function applyRange(firstDay, lastDay, from, to, on) {
        var shown = regions.slice()
        for (var d = firstDay; d <= lastDay; ++d)
            for (var q = from; q <= to; ++q)
                shown[d * 96 + q] = on
        regions = shown
        isModified = true
    }
    function selectAll() { applyRange(0, 6, 0, 95, true) }
    function clearAll() { applyRange(0, 6, 0, 95, false) }
    function selectDay(day) { applyRange(day, day, 0, 95, true) }
    function selectHour(hour) { applyRange(0, 6, hour * 4, hour * 4 + 3, true) }

    // Hour headers.
    Repeater {
        model: 24
        Rectangle {
            objectName: "hourHeader" + index
            x: table.headerWidth + index * table.cellWidth
            width: table.cellWidth
            height: table.headerHeight
            color: "transparent"
            Text {
                anchors.centerIn: parent
                text: index
                color: "#e6e6e6"
                font.pixelSize: table.fontSize
            }
            MouseArea {
                anchors.fill: parent
                onClicked: table.selectHour(index)
            }
        }
    }
    // Day headers.
    Repeater {
        model: 7
        Rectangle {
            objectName: "dayHeader" + index
            y: table.headerHeight + index * table.cellHeight
            width: table.headerWidth
            height: table.cellHeight
            color: "transparent"
            Text {
                anchors.centerIn: parent
                text: qsTr(table.dayNames[index])
                color: "#e6e6e6"
                font.pixelSize: table.fontSize
            }
            MouseArea {
                anchors.fill: parent
                onClicked: table.selectDay(index)
            }
        }
    }

    Item {
        id: grid
        objectName: "scheduleGrid"
        x: table.headerWidth
        y: table.headerHeight
        width: table.cellWidth * 24
        height: table.cellHeight * 7

        Repeater {
            model: 672
            Rectangle {
                readonly property int day: Math.floor(index / 96)
                readonly property int quarter: index % 96
                x: quarter * table.cellWidth / 4
                y: day * table.cellHeight
                width: table.cellWidth / 4
                height: table.cellHeight
                color: table.regions[index] ? table.setColor : table.clearColor
                border.width: quarter % 4 === 0 ? 1 : 0
                border.color: table.lineColor
            }
        }

        MouseArea {
            id: drag
            anchors.fill: parent
            property int startDay: 0
            property int startQuarter: 0
            property bool setsRegions: true
            cursorShape: drag.pressed && !drag.setsRegions ? Qt.ForbiddenCursor : Qt.ArrowCursor

            function dayAt(y) { return Math.max(0, Math.min(6, Math.floor(y / table.cellHeight))) }
            // The hour's cell and the quarter of its width under the pointer.
            function quarterAt(x) {
                var hour = Math.max(0, Math.min(23, Math.floor(x / table.cellWidth)))
                var region = Math.floor((x - hour * table.cellWidth) / (table.cellWidth / 4))
                return hour * 4 + Math.max(0, Math.min(3, region))
            }
            onPressed: function(mouse) {
                startDay = dayAt(mouse.y)
                startQuarter = quarterAt(mouse.x)
                setsRegions = !table.regions[startDay * 96 + startQuarter]
            }
            onReleased: function(mouse) {
                var endDay = dayAt(mouse.y)
                var endQuarter = quarterAt(mouse.x)
                table.applyRange(Math.min(startDay, endDay), Math.max(startDay, endDay),
                                 Math.min(startQuarter, endQuarter), Math.max(startQuarter, endQuarter), setsRegions)
            }
        }
    }
}
