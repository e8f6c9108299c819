import QtQuick
import QtTest
import "qrc:/"

// The label boxes of AI lines in the e-map editor, on the "demo_ai"
// scenario's e-map "AI floor", whose camera Entrance has a counting service
// with the line "door" and a density service with the zone "hall" (the
// boxes show because the camera's services know these zones). In edit mode a
// box is dragged within the picture and kept as the line's labelPos, a
// line's box flips the line on a double click, and its close button deletes
// the line; all of it reaches the e-map object when the tile saves. Outside
// the editor the boxes only show. (Run as emap_screens_labels_test; in the
// other registrations these cases skip.)
TestCase {
    id: tc
    name: "EMapLineLabels"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property var floor: null
    property string camera: ""
    readonly property string lineSubject: "iva.sub.demo.lc1"
    readonly property string zoneSubject: "iva.sub.demo.dc1"

    Component {
        id: tileComponent
        EMapItem { width: 800; height: 600 }
    }
    SignalSpy { id: modifiedSpy; signalName: "emapModified" }

    function skipElsewhere() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        if (sim.scenario !== "demo_ai")
            skip("needs the demo_ai scenario: its camera's services know the zones (emap_screens_labels_test)")
    }
    function init() {
        skipElsewhere()
        modifiedSpy.clear()
    }
    function initTestCase() {
        skipElsewhere()
        floor = sim.emapNamed("AI floor")
        verify(floor)
        tryVerify(function() { return floor.downloaded }, 20000)
        for (let i = 0; i < floor.icons.length; ++i) {
            const ch = floor.icons[i].type === 0 ? dataService.getChannel(floor.icons[i].channelID) : null
            if (ch && ch.channelName === "Entrance")
                camera = floor.icons[i].channelID
        }
        verify(camera !== "")
        // The AI services, and with them the zones, arrive after the sign-in.
        const ch = dataService.getChannel(camera)
        tryVerify(function() { return !!ch.getAiServiceAreaByZoneID("door") && !!ch.getAiServiceAreaByZoneID("hall") },
                  30000, "the camera's services list their zones")
    }

    // Kept right of the calibrated half (where the walking person's markers
    // are drawn over the lines) and clear of the icons.
    function startLines() {
        return [{ id: "door", pos: [{ x: 0.55, y: 0.5 }, { x: 0.85, y: 0.5 }], labelPos: { x: 0.6, y: 0.55 },
                  lineColor: "#FFA500", isArea: false, subject: lineSubject, channelID: camera },
                { id: "hall", pos: [{ x: 0.55, y: 0.65 }, { x: 0.8, y: 0.65 }, { x: 0.8, y: 0.8 }],
                  labelPos: { x: 0.6, y: 0.7 }, lineColor: "#00A5FF", isArea: true, subject: zoneSubject,
                  channelID: camera }]
    }
    function openTile(edit) {
        const t = createTemporaryObject(tileComponent, tc, { emapId: floor.guid })
        verify(t)
        tryVerify(function() { return t.ready && t.icons.length === 3 }, 10000, "the e-map picture loads")
        t.isEditMode = edit
        t.lines = startLines()
        modifiedSpy.target = t
        return t
    }
    function lineOf(t, id) { return t.lines.find(function(l) { return l.id === id }) }
    // A part of one line's labels (each line's labels are one delegate).
    function partOf(t, id, name) {
        const overlay = findChild(t, "emapOverlay")
        for (let i = 0; i < overlay.children.length; ++i) {
            const c = overlay.children[i]
            if (c.line && c.line.id === id)
                return findChild(c, name)
        }
        return null
    }
    function labelOf(t, id) { return partOf(t, id, "emapLineLabel") }
    function inLabelOf(t, id) { return partOf(t, id, "emapLineIn") }
    // A press on the box (away from its close button), a move by (dx, dy)
    // and the release, in the test's window coordinates.
    function dragLabel(t, id, dx, dy) {
        const box = labelOf(t, id)
        const p = box.mapToItem(tc, 6, box.height / 2)
        mousePress(tc, p.x, p.y, Qt.LeftButton)
        mouseMove(tc, p.x + dx / 2, p.y + dy / 2, -1, Qt.LeftButton)
        mouseMove(tc, p.x + dx, p.y + dy, -1, Qt.LeftButton)
        mouseRelease(tc, p.x + dx, p.y + dy, Qt.LeftButton)
    }

    function test_box_texts() {
        const t = openTile(false)
        const door = labelOf(t, "door"), hall = labelOf(t, "hall")
        verify(door && door.visible)
        verify(hall && hall.visible)
        compare(findChild(door, "emapLineLabelTitle").text, "Door")
        verify(/^In \d+ \/ Out \d+$/.test(findChild(door, "emapLineLabelCounts").text))
        verify(/^Area Density \d+%$/.test(findChild(hall, "emapLineLabelTitle").text))
    }

    function test_box_in_each_mode_data() {
        return [
            { tag: "view-line", edit: false, id: "door", editable: false, flips: false },
            { tag: "edit-line", edit: true, id: "door", editable: true, flips: true },
            { tag: "edit-area", edit: true, id: "hall", editable: true, flips: false }
        ]
    }
    function test_box_in_each_mode(row) {
        const t = openTile(row.edit)
        const overlay = findChild(t, "emapOverlay")
        let box = labelOf(t, row.id)
        compare(findChild(box, "emapLineLabelRemove").visible, row.editable)
        compare(box.tip, row.flips ? "Double click to flip direction." : "")
        const before = lineOf(t, row.id)
        const icon = t.icons.find(function(i) { return i.type === "channel" && i.targetId === camera })
        // Hovering the box of a camera's line marks the camera's icon, in
        // either mode.
        const p = box.mapToItem(tc, 6, box.height / 2)
        mouseMove(tc, p.x, p.y)
        tryCompare(icon, "lineHovered", true)
        verify(Qt.colorEqual(findChild(icon, "emapIconFrame").border.color, "lightsteelblue"))
        mouseMove(tc, 2, 2)
        tryCompare(icon, "lineHovered", false)
        // A drag moves the box by the pointer's way, kept as labelPos.
        dragLabel(t, row.id, 40, 30)
        if (row.editable) {
            tryVerify(function() { return lineOf(t, row.id) !== before }, 2000, "the label's place is kept")
            const moved = lineOf(t, row.id)
            fuzzyCompare(moved.labelPos.x, before.labelPos.x + 40 / overlay.width, 1.5 / overlay.width)
            fuzzyCompare(moved.labelPos.y, before.labelPos.y + 30 / overlay.height, 1.5 / overlay.height)
            compare(JSON.stringify(moved.pos), JSON.stringify(before.pos))
            tryCompare(modifiedSpy, "count", 1)
            // The pointer leaves the box: the icon is plain again.
            mouseMove(tc, 2, 2)
            tryCompare(icon, "lineHovered", false)
        } else {
            wait(0) // a commit would come on the next turn
            compare(lineOf(t, row.id), before)
            compare(modifiedSpy.count, 0)
        }
        // A double click flips a line (its points reversed, "In" on the other
        // side); an area's box and a box outside the editor flip nothing.
        const pos = lineOf(t, row.id).pos
        const inBefore = inLabelOf(t, row.id).y
        box = labelOf(t, row.id)
        const modified = modifiedSpy.count
        mouseDoubleClickSequence(box, 6, box.height / 2, Qt.LeftButton)
        if (row.flips) {
            tryVerify(function() { return lineOf(t, row.id).pos[0].x === pos[1].x }, 2000, "the line flips")
            compare(JSON.stringify(lineOf(t, row.id).pos), JSON.stringify(pos.slice().reverse()))
            // The line runs right to left now: "In" below it.
            verify(inLabelOf(t, row.id).y > inBefore)
            tryCompare(modifiedSpy, "count", modified + 1)
        } else {
            wait(0)
            compare(JSON.stringify(lineOf(t, row.id).pos), JSON.stringify(pos))
            compare(modifiedSpy.count, modified)
        }
    }

    function test_drag_stops_at_the_picture_edges() {
        const t = openTile(true)
        const overlay = findChild(t, "emapOverlay")
        dragLabel(t, "door", 3000, 3000)
        tryVerify(function() { return lineOf(t, "door").labelPos.x > 0.6 }, 2000)
        let box = labelOf(t, "door")
        fuzzyCompare(lineOf(t, "door").labelPos.x, (overlay.width - box.width) / overlay.width, 1e-6)
        fuzzyCompare(lineOf(t, "door").labelPos.y, (overlay.height - box.height) / overlay.height, 1e-6)
        dragLabel(t, "door", -3000, -3000)
        tryVerify(function() { return lineOf(t, "door").labelPos.x === 0 }, 2000)
        compare(lineOf(t, "door").labelPos.y, 0)
    }

    function test_close_button_deletes_the_line() {
        const t = openTile(true)
        verify(t.lineSubscriptions[lineSubject] !== undefined)
        mouseClick(findChild(labelOf(t, "door"), "emapLineLabelRemove"))
        tryVerify(function() { return !t.hasLine("door") }, 2000, "the line goes")
        verify(t.hasLine("hall"))
        tryCompare(modifiedSpy, "count", 1)
        // Its subject is no longer needed; the zone's still is.
        verify(t.lineSubscriptions[lineSubject] === undefined)
        verify(t.lineSubscriptions[zoneSubject] !== undefined)
    }

    function test_place_and_direction_are_saved_and_read_back() {
        const t = openTile(true)
        dragLabel(t, "door", 40, 30)
        tryVerify(function() { return lineOf(t, "door").labelPos.x > 0.6 }, 2000)
        mouseDoubleClickSequence(labelOf(t, "door"), 6, labelOf(t, "door").height / 2, Qt.LeftButton)
        tryVerify(function() { return lineOf(t, "door").pos[0].x === 0.85 }, 2000)
        const edited = lineOf(t, "door")
        t.saveIconsToEMap()
        // The camera's record holds the lines as a JSON array.
        let record = null
        for (let i = 0; i < floor.icons.length; ++i)
            if (floor.icons[i].type === 0 && floor.icons[i].channelID === camera)
                record = floor.icons[i]
        const stored = JSON.parse(record.getDetectLineJSON()).find(function(l) { return l.id === "door" })
        compare(JSON.stringify(stored.labelPos), JSON.stringify(edited.labelPos))
        compare(JSON.stringify(stored.pos), JSON.stringify(edited.pos))
        // A tile opened afterwards reads them back.
        const again = createTemporaryObject(tileComponent, tc, { emapId: floor.guid })
        tryVerify(function() { return again.ready && again.lines.length === 2 }, 10000)
        compare(JSON.stringify(lineOf(again, "door").labelPos), JSON.stringify(edited.labelPos))
        compare(JSON.stringify(lineOf(again, "door").pos), JSON.stringify(edited.pos))
        // Back as the server has it.
        t.lines = []
        t.saveIconsToEMap()
    }
}
