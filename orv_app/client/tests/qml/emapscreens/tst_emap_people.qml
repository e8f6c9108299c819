import QtQuick
import QtTest
import "qrc:/"

// People on the e-map from real detections: the simulator's "demo_ai"
// scenario walks a person past Entrance and publishes its HumanDetection
// events over NATS; the e-map "AI floor" has Entrance calibrated onto the
// picture's left half with that service chosen. The tile wires the camera,
// markers appear where the calibration puts them, fade, and the wiring ends
// with the tile's teardown. (Run as emap_screens_people_test; in the other
// registrations these cases skip.)
TestCase {
    id: tc
    name: "EMapPeople"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property var floor: null

    Component {
        id: tileComponent
        EMapItem { width: 800; height: 600 }
    }

    function skipElsewhere() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        if (sim.scenario !== "demo_ai")
            skip("needs the demo_ai scenario: its person walks in emap_screens_people_test")
    }
    function init() { skipElsewhere() }
    function initTestCase() {
        skipElsewhere()
        floor = sim.emapNamed("AI floor")
        verify(floor)
        tryVerify(function() { return floor.downloaded }, 20000)
    }
    function overlayMarkers(t) {
        const overlay = findChild(t, "emapMarkerOverlay")
        const out = []
        for (let i = 0; i < overlay.children.length; ++i) {
            const c = overlay.children[i]
            if (c.objectName && c.objectName.indexOf("humanMarker_") === 0)
                out.push(c)
        }
        return out
    }

    function test_detections_become_fading_markers_on_the_calibrated_half() {
        // The AI services arrive after the sign-in.
        let channel = null
        for (let i = 0; i < floor.icons.length; ++i)
            if (floor.icons[i].type === 0 && floor.icons[i].getAiServiceJSON() !== "")
                channel = dataService.getChannel(floor.icons[i].channelID)
        verify(channel)
        tryVerify(function() {
            const s = channel.getAiService("iva.sub.demo.hd1")
            return s && s.enabled
        }, 30000, "the HumanDetection service is listed")
        const t = createTemporaryObject(tileComponent, tc, { emapId: floor.guid })
        tryVerify(function() { return t.ready && t.icons.length === 3 }, 10000)
        // The calibrated camera with its service chosen is wired.
        compare(t.humanSubscriptions.length, 1)
        const cam = t.icons.find(function(i) { return i.type === "channel" && i.hasAiService })
        verify(cam, "the camera with a chosen AI service shows its badge")
        verify(findChild(cam, "emapIconAiBadge").visible)
        // The walking person arrives as markers.
        tryVerify(function() { return t.humanMarkerModel.count > 0 }, 30000, "detections become markers")
        const rows = t.humanMarkerModel.toVariantList()
        for (const r of rows) {
            // The calibration maps the camera picture onto x 0.1..0.5, y 0.1..0.9.
            verify(r.baseX >= 0.1 - 1e-6 && r.baseX <= 0.5 + 1e-6, "x " + r.baseX)
            verify(r.baseY >= 0.1 - 1e-6 && r.baseY <= 0.9 + 1e-6, "y " + r.baseY)
        }
        // Drawn on the flat map, and fading.
        tryVerify(function() { return overlayMarkers(t).length > 0 }, 10000)
        tryVerify(function() { return overlayMarkers(t).some(function(m) { return m.opacity < 1 }) }, 10000)
        // Saving re-wires: still one camera.
        t.saveIconsToEMap()
        compare(t.humanSubscriptions.length, 1)
        // Leaving the e-map ends the wiring and clears the markers.
        t.cleanup(false)
        compare(t.humanSubscriptions.length, 0)
        compare(t.humanMarkerModel.count, 0)
    }
}
