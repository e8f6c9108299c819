import QtQuick
import QtTest
import "qrc:/"

// Benchmark, not a test (prints figures, asserts only that it ran): the
// e-map tile with 200 icons on the demo's "Ground floor" (its icon list
// replaced for the run and put back): loading them flat, entering 3-D with
// all of them and the first frame after, the frame time while orbiting, and
// the GUI time per people detection over 10 calibrated cameras. Run on the
// private Xvfb so the surface draws:
//   ORV_EMAP_XVFB=1 LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_CONTROLS_STYLE=Basic \
//     build/bin/emap_screens_qml_test -input orv_app/client/tests/qml/emapscreens/bench_emap_tile.qml
TestCase {
    id: tc
    name: "EMapTileBench"
    when: windowShown
    visible: true
    width: 1000
    height: 760

    property var ground: null
    property int frames: 0
    Connections {
        target: tc.Window.window
        function onFrameSwapped() { tc.frames += 1 }
    }
    Component {
        id: tileComponent
        EMapItem { width: 960; height: 720 }
    }

    function initTestCase() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        ground = sim.emapNamed("Ground floor")
        tryVerify(function() { return ground.downloaded }, 20000)
    }
    function fill(count) {
        const cams = []
        for (let i = 0; i < ground.icons.length; ++i)
            if (ground.icons[i].type === 0)
                cams.push(ground.icons[i].channelID)
        ground.backupIconList()
        ground.clearIcons()
        for (let i = 0; i < count; ++i)
            ground.addCameraIcon("bench-" + i, (i % 20 + 0.5) / 20, (Math.floor(i / 20) + 0.5) / 10,
                                 cams[i % cams.length], (i * 37) % 360, false, Qt.rect(-160, 20, 320, 240), true)
        return cams
    }
    function waitFrames(n) {
        const until = frames + n
        tryVerify(function() { return frames >= until }, 20000)
    }

    function test_icons_load_3d_orbit_and_detections() {
        const cams = fill(200)
        const t = createTemporaryObject(tileComponent, tc, { emapId: ground.guid })
        tryVerify(function() { return t.ready && t.icons.length === 200 }, 20000)
        let start = Date.now()
        const rounds = 5
        for (let r = 0; r < rounds; ++r)
            t.loadIconsFromEMap()
        const flatMs = (Date.now() - start) / rounds
        compare(t.icons.length, 200)
        waitFrames(2)

        const surface = findChild(t, "emapSurface")
        start = Date.now()
        t.is3DMode = true
        const sent = Date.now() - start
        waitFrames(2)
        const firstFrame = Date.now() - start
        const drawing = sim.onGlDisplay && !surface.renderInitFailed

        let orbitMs = -1
        if (drawing) {
            const n = 60
            const from = frames
            start = Date.now()
            for (let i = 0; i < n; ++i) {
                surface.rotateView(3, 0)
                const want = from + i + 1
                tryVerify(function() { return frames >= want }, 20000)
            }
            orbitMs = (Date.now() - start) / n
        }

        // People: 10 calibrated cameras (the demo's cameras under ten ids
        // of the projector), 1000 detections through the tile's own path.
        t.is3DMode = false
        const projector = t.humanMapProjector
        const doc = JSON.stringify({ version: 1, enabled: true, imagePoints: [[0, 0], [1, 0], [1, 1], [0, 1]],
                                     mapPoints: [[0.1, 0.1], [0.5, 0.1], [0.5, 0.9], [0.1, 0.9]],
                                     homographyMatrix: [0.4, 0, 0.1, 0, 0.8, 0.1, 0, 0, 1] })
        const ids = []
        for (let c = 0; c < 10; ++c) {
            ids.push("bench-cam-" + c)
            projector.loadCalibration(ids[c], doc)
        }
        t.humanMarkerModel.markerLifetimeMs = 2000
        start = Date.now()
        const detections = 1000
        for (let k = 0; k < detections; ++k)
            t.addPerson(ids[k % 10], Qt.rect((k % 50) / 60, 0.4, 0.1, 0.3), Date.now())
        const perDetection = (Date.now() - start) / detections

        console.log("EMAP BENCH: 200 icons: flat load", flatMs.toFixed(1), "ms; 3-D entry (all sent)", sent,
                    "ms, to its second frame", firstFrame, "ms;",
                    drawing ? "orbit frame " + orbitMs.toFixed(1) + " ms" : "orbit not measured (no GL surface)",
                    "; people: " + (perDetection * 1000).toFixed(0) + " us GUI time per detection over 10 cameras,",
                    t.humanMarkerModel.count, "markers kept")
        verify(flatMs >= 0)
        ground.recoverBackupIconList()
        ground.releaseBackupIconList()
    }
}
