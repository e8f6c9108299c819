import QtQuick
import QtTest
import "qrc:/dialog"

// The calibration dialog on the demo server's e-map "Ground floor" and its
// first camera icon: the pairs clicked on the picture and the map, the
// letterbox refused, the fourth pair computing, test clicks, Undo and Clear,
// Cancel and Esc leaving the stored document, OK storing it through the
// e-map object, reopening from it, and a stored document that cannot be read.
TestCase {
    id: tc
    name: "CalibrationDialog"
    when: windowShown
    visible: true // TestCase hides itself; the screens need a shown stage
    width: 1000
    height: 700

    property var emap: null
    property string channel: ""
    // Picture points and the map points they belong to (an affine map, so
    // the fitted homography reproduces it).
    readonly property var imagePts: [[0.1, 0.1], [0.9, 0.1], [0.9, 0.9], [0.1, 0.9]]
    function truth(p) { return [0.25 + 0.5 * p[0], 0.3 + 0.5 * p[1]] }

    Component {
        id: dialogComponent
        CalibrationDialog {}
    }
    SignalSpy { id: savedSpy; signalName: "calibrationSaved" }
    SignalSpy { id: closedSpy; signalName: "closed" }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        emap = sim.emapNamed("Ground floor")
        verify(emap)
        const icons = emap.icons
        for (let i = 0; i < icons.length && channel === ""; ++i)
            if (icons[i].type === 0)
                channel = icons[i].channelID
        verify(channel !== "")
    }
    function init() {
        emap.setCalibrationJSON(channel, "")
        savedSpy.clear()
        closedSpy.clear()
    }

    function open(channelID) {
        const d = createTemporaryObject(dialogComponent, tc, {
            emapData: emap, channelID: channelID === undefined ? channel : channelID, emapSource: sim.mapPicture })
        savedSpy.target = d
        closedSpy.target = d
        d.show()
        const img = findChild(d, "calibrationMapImage")
        tryVerify(function() { return img.status === Image.Ready && img.paintedWidth > 0 }, 5000)
        return d
    }
    function part(d, name) { const c = findChild(d, name); verify(c, name); return c }
    // Clicks a picture point; answers the normalised point the dialog saw.
    function clickPicture(d, p) {
        const pic = part(d, "calibrationCameraPicture")
        const x = Math.round(p[0] * pic.width), y = Math.round(p[1] * pic.height)
        mouseClick(pic, x, y)
        return [x / pic.width, y / pic.height]
    }
    function mapGeometry(d) {
        const area = part(d, "calibrationMapArea"), img = part(d, "calibrationMapImage")
        return { area: area, ox: (area.width - img.paintedWidth) / 2, oy: (area.height - img.paintedHeight) / 2,
                 w: img.paintedWidth, h: img.paintedHeight }
    }
    function clickMap(d, p) {
        const g = mapGeometry(d)
        const x = Math.round(g.ox + p[0] * g.w), y = Math.round(g.oy + p[1] * g.h)
        mouseClick(g.area, x, y)
        return [(x - g.ox) / g.w, (y - g.oy) / g.h]
    }
    function addPairs(d, n) {
        for (let i = 0; i < n; ++i) {
            clickPicture(d, imagePts[i])
            clickMap(d, truth(imagePts[i]))
        }
    }
    function status(d) { return part(d, "calibrationStatus").text }

    function test_title_and_names() {
        const d = open()
        const ch = dataService.getChannel(channel)
        compare(d.cameraName, ch.displayName)
        compare(part(d, "calibrationTitle").text,
                "AI Detection Mapping Setup - " + ch.displayName + " / Ground floor")
        compare(status(d), "Click on camera image, then click the same point on eMap. Need 4+ pairs.")
        compare(part(d, "calibrationStatus").color, Qt.color("#85beff"))
        // A channel the client does not know shows its id.
        const other = open("NOSUCHCHANNEL")
        compare(other.cameraName, "NOSUCHCHANNEL")
    }

    function test_pairs_compute_and_test_click() {
        const d = open()
        clickPicture(d, imagePts[0])
        verify(d.waitingForMapClick)
        compare(status(d), "Now click the corresponding point on the eMap.")
        verify(part(d, "calibrationPendingPoint").visible)
        // The picture is not clickable while the map point is awaited.
        clickPicture(d, [0.5, 0.5])
        compare(d.pendingImageX.toFixed(3), (imagePts[0][0]).toFixed(3))
        clickMap(d, truth(imagePts[0]))
        compare(status(d), "Point 1 added. Need 3 more.")
        addPairsFrom(d, 1, 3)
        compare(status(d), "Point 3 added. Need 1 more.")
        verify(!part(d, "calibrationOk").enabled)
        verify(!d.testMode)
        addPairsFrom(d, 3, 4)
        verify(d.controller.isValid)
        verify(d.testMode)
        verify(part(d, "calibrationOk").enabled)
        compare(status(d), "Mapping ready (4 pairs). Click camera image to test projection.  Accuracy: Excellent")
        compare(part(d, "calibrationStatus").color, Qt.color("#4caf50"))
        // Numbered rings: green on the picture, orange on the map, where clicked.
        const g = mapGeometry(d)
        for (let i = 1; i <= 4; ++i) {
            const ring = part(d, "calibrationImagePoint" + i)
            const m = part(d, "calibrationMapPoint" + i)
            const t = truth(imagePts[i - 1])
            fuzzyCompare(m.x + m.width / 2, g.ox + t[0] * g.w, 1.5)
            fuzzyCompare(m.y + m.height / 2, g.oy + t[1] * g.h, 1.5)
            verify(ring.visible && m.visible)
        }
        // In test mode a picture click projects instead of adding a pair.
        const seen = clickPicture(d, [0.5, 0.3])
        compare(d.controller.pointCount, 4)
        const want = truth(seen)
        const nums = status(d).match(/-?\d+\.\d{3}/g).map(Number)
        compare(nums.length, 4)
        fuzzyCompare(nums[0], seen[0], 0.0011)
        fuzzyCompare(nums[1], seen[1], 0.0011)
        fuzzyCompare(nums[2], want[0], 0.004)
        fuzzyCompare(nums[3], want[1], 0.004)
        verify(status(d).startsWith("Test: Image ("))
        verify(status(d).indexOf(") → Map (") > 0)
        const src = part(d, "calibrationTestSource"), proj = part(d, "calibrationTestProjection")
        verify(src.visible && proj.visible)
        compare(findChild(src, "testDotLabel").text, "src")
        compare(findChild(proj, "testDotLabel").text, "proj")
        fuzzyCompare(proj.x + proj.width / 2, g.ox + want[0] * g.w, 2)
        fuzzyCompare(proj.y + proj.height / 2, g.oy + want[1] * g.h, 2)
    }
    function addPairsFrom(d, from, to) {
        for (let i = from; i < to; ++i) {
            clickPicture(d, imagePts[i])
            clickMap(d, truth(imagePts[i]))
        }
    }

    function test_letterbox_refused() {
        const d = open()
        const g = mapGeometry(d)
        verify(g.oy > 20) // the 2:1 picture leaves bands above and below
        clickPicture(d, imagePts[0])
        mouseClick(g.area, g.area.width / 2, g.oy / 2)
        compare(status(d), "Click inside the E-Map image.")
        verify(d.waitingForMapClick)
        compare(d.controller.pointCount, 0)
        clickMap(d, truth(imagePts[0]))
        compare(d.controller.pointCount, 1)
        // Outside the waiting state a map click does nothing.
        mouseClick(g.area, g.area.width / 2, g.area.height / 2)
        compare(d.controller.pointCount, 1)
        compare(status(d), "Point 1 added. Need 3 more.")
    }

    function test_duplicate_pair_counts_unchanged() {
        const d = open()
        addPairs(d, 1)
        clickPicture(d, imagePts[0])
        clickMap(d, truth(imagePts[0]))
        compare(d.controller.pointCount, 1)
        compare(status(d), "Point 1 added. Need 3 more.")
    }

    function test_poor_accuracy() {
        const d = open()
        // Picture points on one line fit no plane mapping well.
        const line = [[0.1, 0.5], [0.3, 0.5], [0.6, 0.5], [0.9, 0.5]]
        for (let i = 0; i < 4; ++i) {
            clickPicture(d, line[i])
            clickMap(d, truth(imagePts[i]))
        }
        verify(d.controller.reprojectionError >= 0.05)
        compare(status(d), "Mapping ready (4 pairs). Click camera image to test projection.  "
                + "Accuracy: Poor — please adjust points")
        compare(part(d, "calibrationStatus").color, Qt.color("#ef5350"))
    }

    function test_undo_and_clear() {
        const d = open()
        addPairs(d, 4)
        verify(d.controller.isValid)
        clickPicture(d, [0.5, 0.5]) // a test click
        verify(d.testImagePoint !== null)
        const undoButton = part(d, "calibrationUndo")
        mouseClick(undoButton)
        compare(d.controller.pointCount, 3)
        compare(d.testImagePoint, null)
        compare(status(d), "Point removed. Need 1 more.")
        verify(!part(d, "calibrationOk").enabled)
        // The fourth pair again computes at once; the next picture click tests.
        addPairsFrom(d, 3, 4)
        compare(d.statusMessage, "Mapping ready (4 pairs). Click camera image to test projection.")
        clickPicture(d, [0.5, 0.6])
        verify(!d.waitingForMapClick)
        verify(d.testImagePoint !== null)
    }

    function test_clear_resets() {
        const d = open()
        addPairs(d, 2)
        clickPicture(d, imagePts[2])
        verify(!part(d, "calibrationUndo").enabled) // waiting for the map click
        verify(part(d, "calibrationClear").enabled)
        mouseClick(part(d, "calibrationClear"))
        compare(d.controller.pointCount, 0)
        verify(!d.waitingForMapClick)
        compare(status(d), "Click on camera image, then click the same point on eMap. Need 4+ pairs.")
        verify(!part(d, "calibrationClear").enabled)
        verify(!part(d, "calibrationUndo").enabled)
    }

    function test_ok_stores_and_reopens() {
        const d = open()
        addPairs(d, 4)
        mouseClick(part(d, "calibrationOk"))
        compare(savedSpy.count, 1)
        compare(closedSpy.count, 1)
        verify(!d.visible)
        const doc = JSON.parse(iconCalibration())
        compare(doc.imagePoints.length, 4)
        compare(doc.mapPoints.length, 4)
        compare(doc.version, 1)
        verify(doc.enabled)
        // Reopened: the stored pairs, numbered from 1, and test mode at once.
        const again = open()
        compare(again.controller.pointCount, 4)
        verify(again.testMode)
        compare(again.statusMessage, "Mapping ready (4 pairs). Click camera image to test projection.")
        verify(part(again, "calibrationImagePoint1").visible)
        verify(part(again, "calibrationMapPoint4").visible)
        clickPicture(again, [0.4, 0.4])
        compare(again.controller.pointCount, 4)
        verify(again.statusMessage.startsWith("Test: Image ("))
    }
    function iconCalibration() {
        const icons = emap.icons
        for (let i = 0; i < icons.length; ++i)
            if (icons[i].type === 0 && icons[i].channelID === channel)
                return icons[i].getCalibrationJSON()
        return ""
    }

    function test_cancel_and_escape_keep_stored_document() {
        const first = open()
        addPairs(first, 4)
        mouseClick(part(first, "calibrationOk"))
        savedSpy.clear()
        const stored = iconCalibration()
        verify(stored !== "")
        const d = open()
        mouseClick(part(d, "calibrationClear"))
        addPairs(d, 4)
        mouseClick(part(d, "calibrationCancel"))
        verify(!d.visible)
        compare(iconCalibration(), stored)
        const e = open()
        mouseClick(part(e, "calibrationClear"))
        keyClick(Qt.Key_Escape)
        verify(!e.visible)
        compare(iconCalibration(), stored)
        compare(savedSpy.count, 0)
    }

    function test_unreadable_stored_document() {
        emap.setCalibrationJSON(channel, "{not json")
        const d = open()
        compare(d.controller.pointCount, 0)
        verify(!d.testMode)
        compare(status(d), "Failed to load saved calibration.")
        compare(part(d, "calibrationStatus").color, Qt.color("#ef5350"))
        // Pairs can be collected again.
        addPairs(d, 4)
        verify(d.controller.isValid)
    }
}
