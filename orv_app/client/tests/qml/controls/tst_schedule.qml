import QtQuick
import QtTest
import "qrc:/component"

// The weekly schedule grid: loading reads slots 0, 3, 6 and 9 of each hour,
// writing writes every quarter hour whole as it is shown;
// drags, headers, select/clear all, the modified flag and a null schedule.
TestCase {
    id: tc
    name: "ScheduleTable"
    when: windowShown
    width: 48 + 24 * 20
    height: 24 + 7 * 20

    Item { id: stage; width: tc.width; height: tc.height }
    function init() { stage.parent = tc.parent }

    Component {
        id: tableComponent
        // 20 by 20 pixel cells: a region is 5 pixels wide.
        ScheduleTable { width: 48 + 24 * 20; height: 24 + 7 * 20 }
    }

    function day(text) { return text + "0".repeat(288 - text.length) }
    // A week whose Monday has 5-minute slots in hours 0 and 2.
    function week() {
        var list = []
        for (var d = 0; d < 7; ++d)
            list.push({ name: d, content: d === 1 ? day("111000000000" + "000000000000" + "101010101010") : day("") })
        return { content: list }
    }
    // The point of region r of hour h on day d, inside the table.
    function at(d, h, r) { return { x: 48 + h * 20 + r * 5 + 2, y: 24 + d * 20 + 10 } }
    function dragOver(t, from, to) {
        mousePress(t, from.x, from.y)
        mouseMove(t, to.x, to.y)
        mouseRelease(t, to.x, to.y)
    }

    function test_loadReadsFourSlotsAndWritesWholeQuarterHours() {
        var t = createTemporaryObject(tableComponent, stage)
        t.setScheduleData(week())
        compare(t.isSet(1, 0, 0), true)
        compare(t.isSet(1, 0, 1), false)
        compare(t.isSet(1, 0, 2), false)
        compare(t.isSet(1, 0, 3), false)
        // Hour 2 "101010101010": slots 0, 3, 6, 9 are 1, 0, 1, 0.
        compare([t.isSet(1, 2, 0), t.isSet(1, 2, 1), t.isSet(1, 2, 2), t.isSet(1, 2, 3)], [true, false, true, false])
        compare(t.isModified, false)
        var out = t.getScheduleDataArray()
        compare(out.length, 7)
        compare(out[1].name, 1)
        // Each quarter hour from its first slot: "101010101010" goes back as
        // "111000111000"; whole quarters come back as they were.
        compare(out[1].content, day("111000000000" + "000000000000" + "111000111000"))
        compare(out[0].content, day(""))
    }

    function test_anEditWritesTheDrawnRegionAndTheShownRest() {
        var t = createTemporaryObject(tableComponent, stage)
        t.setScheduleData(week())
        // Monday hour 5, region 2: clear, so the drag sets.
        dragOver(t, at(1, 5, 2), at(1, 5, 2))
        compare(t.isModified, true)
        var monday = t.getScheduleDataArray()[1].content
        compare(monday.substring(0, 36), "111000000000" + "000000000000" + "111000111000")
        compare(monday.substring(60, 72), "000000111000")
        // Clearing the set region 0 of hour 2 leaves its region 2.
        dragOver(t, at(1, 2, 0), at(1, 2, 0))
        compare(t.getScheduleDataArray()[1].content.substring(24, 36), "000000111000")
    }

    function test_dragsAcrossCellsAndDays_data() {
        return [
            { tag: "forward over three hours", from: [2, 3, 2], to: [2, 5, 1],
              set: [[2, 3, 2], [2, 3, 3], [2, 4, 0], [2, 4, 3], [2, 5, 0], [2, 5, 1]],
              clear: [[2, 3, 1], [2, 5, 2], [1, 4, 0], [3, 4, 0]] },
            { tag: "backward over two days", from: [4, 7, 0], to: [3, 6, 3],
              set: [[3, 6, 3], [3, 7, 0], [4, 6, 3], [4, 7, 0]],
              clear: [[3, 6, 2], [4, 7, 1], [5, 7, 0]] },
            { tag: "within one cell", from: [0, 10, 1], to: [0, 10, 2],
              set: [[0, 10, 1], [0, 10, 2]], clear: [[0, 10, 0], [0, 10, 3]] }
        ]
    }
    function test_dragsAcrossCellsAndDays(d) {
        var t = createTemporaryObject(tableComponent, stage)
        dragOver(t, at(d.from[0], d.from[1], d.from[2]), at(d.to[0], d.to[1], d.to[2]))
        for (var i = 0; i < d.set.length; ++i)
            verify(t.isSet(d.set[i][0], d.set[i][1], d.set[i][2]), "set " + d.set[i])
        for (var j = 0; j < d.clear.length; ++j)
            verify(!t.isSet(d.clear[j][0], d.clear[j][1], d.clear[j][2]), "clear " + d.clear[j])
        // A drag that starts on a set region clears.
        dragOver(t, at(d.from[0], d.from[1], d.from[2]), at(d.to[0], d.to[1], d.to[2]))
        for (var k = 0; k < d.set.length; ++k)
            verify(!t.isSet(d.set[k][0], d.set[k][1], d.set[k][2]), "cleared " + d.set[k])
    }

    function test_headersAllAndNull() {
        var t = createTemporaryObject(tableComponent, stage)
        t.setScheduleData(week())
        mouseClick(findChild(t, "dayHeader3"))
        compare(t.getScheduleDataArray()[3].content, "1".repeat(288))
        compare(t.isModified, true)
        mouseClick(findChild(t, "hourHeader23"))
        var out = t.getScheduleDataArray()
        for (var d = 0; d < 7; ++d)
            compare(out[d].content.substring(276), "111111111111", "day " + d)
        // Monday's other hours keep what they show.
        compare(out[1].content.substring(24, 36), "111000111000")
        t.clearAll()
        out = t.getScheduleDataArray()
        for (var e = 0; e < 7; ++e)
            compare(out[e].content, "0".repeat(288))
        t.selectAll()
        compare(t.getScheduleDataArray()[6].content, "1".repeat(288))
        // Loading clears the flag; a null schedule changes nothing.
        t.setScheduleData(week())
        compare(t.isModified, false)
        t.setScheduleData(null)
        compare(t.getScheduleDataArray()[1].content.substring(24, 36), "111000111000")
    }
}
