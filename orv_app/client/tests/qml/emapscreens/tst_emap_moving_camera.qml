import QtQuick
import QtTest
import "qrc:/"

// A moving camera on a geo-referenced e-map: the simulator pushes the
// camera's position and heading as the server does for a moving recorder
// (a client OSD notice of type 2), the channel takes them, and the camera's
// icon on the demo e-map "Ground floor" (its corners geo-referenced here,
// north up, about 1 km wide) glides to where the corners put it and turns by
// the heading less the picture's bearing. A camera beyond the left and top
// edges stops on them, not mirrored inside; an e-map whose top corners are
// equal ignores positions.
TestCase {
    id: tc
    name: "EMapMovingCamera"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property var ground: null
    property var corners: null

    Component {
        id: tileComponent
        EMapItem { width: 800; height: 600; noCreateAnimation: true }
    }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        ground = sim.emapNamed("Ground floor")
        verify(ground)
        tryVerify(function() { return ground.downloaded }, 20000)
        corners = { lt: ground.ltPoint, rt: ground.rtPoint, lb: ground.lbPoint }
    }
    function cleanup() {
        if (!corners)
            return
        ground.ltPoint = corners.lt
        ground.rtPoint = corners.rt
        ground.lbPoint = corners.lb
    }
    function openTile() {
        const t = createTemporaryObject(tileComponent, tc, { emapId: ground.guid })
        verify(t)
        tryVerify(function() { return t.ready && t.icons.length > 0 }, 10000, "the e-map picture loads")
        return t
    }
    function camera(t) {
        return t.icons.find(function(i) { return i.type === "channel" && Math.abs(i.baseX - 0.2) < 1e-6 })
    }
    // Longitude x, latitude y, compass heading in degrees.
    function moveCamera(channelID, lon, lat, heading) {
        verify(sim.pushNotice({ type: 25, body: { realtime_event: { client_osd_data: {
            type: 2, utc_time: Date.now(),
            data: { robot_guid: "R1", direction: String(heading), gps_la: String(lat), gps_lo: String(lon),
                    cams: [{ guid: channelID }] } } } } }))
    }
    function geoReference() {
        ground.ltPoint = Qt.point(121.0, 25.0)
        ground.rtPoint = Qt.point(121.01, 25.0)
        ground.lbPoint = Qt.point(121.0, 24.99)
    }

    function test_camera_glides_to_its_place_and_turns_data() {
        return [
            { tag: "inside", lon: 121.003, lat: 24.997, heading: 135, x: 0.3, y: 0.3 },
            { tag: "beyond-left-and-top", lon: 120.997, lat: 25.003, heading: 0, x: 0, y: 0 },
            { tag: "beyond-left", lon: 120.998, lat: 24.995, heading: 180, x: 0, y: 0.5 },
            { tag: "beyond-top", lon: 121.007, lat: 25.002, heading: 270, x: 0.7, y: 0 }
        ]
    }
    function test_camera_glides_to_its_place_and_turns(row) {
        geoReference()
        const t = openTile()
        const cam = camera(t)
        moveCamera(cam.targetId, row.lon, row.lat, row.heading)
        tryVerify(function() { return Math.abs(cam.baseX - row.x) < 0.01 && Math.abs(cam.baseY - row.y) < 0.01 },
                  5000, "the icon reaches " + row.x + ", " + row.y)
        // The picture's top edge runs east (bearing 90).
        fuzzyCompare(cam.iconRotation, row.heading - 90, 0.1)
        // The glide ends there.
        tryVerify(function() { return !cam.gliding }, 3000)
        fuzzyCompare(cam.baseX, row.x, 0.01)
        fuzzyCompare(cam.baseY, row.y, 0.01)
    }

    function test_emap_without_geo_reference_ignores_positions() {
        ground.ltPoint = Qt.point(121.0, 25.0)
        ground.rtPoint = Qt.point(121.0, 25.0)
        ground.lbPoint = Qt.point(121.0, 24.99)
        const t = openTile()
        const cam = camera(t)
        const channel = dataService.getChannel(cam.targetId)
        moveCamera(cam.targetId, 121.004, 24.996, 200)
        // The channel takes the position; the icon stays.
        tryVerify(function() { return Math.abs(channel.geoLocation.x - 121.004) < 1e-9 }, 5000)
        wait(0)
        compare(cam.baseX, 0.2)
        compare(cam.baseY, 0.3)
        compare(cam.iconRotation, 90)
    }
}
