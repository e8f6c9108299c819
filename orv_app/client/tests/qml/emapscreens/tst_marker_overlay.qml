import QtQuick
import QtTest
import com.zolt.emap 1.0
import "qrc:/"

// The people-marker overlay over a real HumanMarkerModel: hidden without a
// model, one item per row at the parent's mapping, the icon and name by kind,
// the size kept while the parent zooms, fading out and gone with the row, and
// a click reporting the marker's camera.
TestCase {
    id: tc
    name: "HumanMarkerOverlay"
    when: windowShown
    visible: true // TestCase hides itself; the screens need a shown stage
    width: 800
    height: 600

    Component {
        id: modelComponent
        HumanMarkerModel {}
    }
    Component {
        id: hostComponent
        // The e-map picture item the overlay lies over.
        Item {
            property alias overlay: overlay
            width: 400
            height: 300
            HumanMarkerOverlay {
                id: overlay
                anchors.fill: parent
            }
        }
    }
    SignalSpy { id: clickSpy; signalName: "markerClicked" }

    function init() { setting.emapIconSize = 24 }
    function marker(overlay, id) { return findChild(overlay, "humanMarker_" + id) }
    function rowIds(model) {
        const ids = []
        for (let i = 0; i < model.count; ++i)
            ids.push(model.data(model.index(i, 0), 263))
        return ids
    }

    function test_hidden_without_model() {
        const host = createTemporaryObject(hostComponent, tc)
        verify(!host.overlay.visible)
        host.overlay.model = createTemporaryObject(modelComponent, tc)
        verify(host.overlay.visible)
    }

    function test_rows_kinds_and_positions() {
        const host = createTemporaryObject(hostComponent, tc)
        const model = createTemporaryObject(modelComponent, tc, { markerLifetimeMs: 60000 })
        host.overlay.model = model
        model.addMarker(Qt.point(0.25, 0.5), "CH1", 1000, 0.9)
        model.addFaceMarker(Qt.point(0.75, 0.1), "CH2", 1000, 0.8, "obj7", "Alice")
        model.addFaceMarker(Qt.point(0.5, 0.9), "CH3", 1000, 0.8, "obj8", "")
        const ids = rowIds(model)
        compare(ids.length, 3)
        const person = marker(host.overlay, ids[0]), face = marker(host.overlay, ids[1]),
              nameless = marker(host.overlay, ids[2])
        verify(person && face && nameless)
        compare(person.width, 24)
        compare(person.x + person.width / 2, 100)
        compare(person.y + person.height / 2, 150)
        compare(face.x + face.width / 2, 300)
        compare(face.y + face.height / 2, 30)
        verify(String(findChild(person, "humanMarkerIcon").source).endsWith("images/ic_tab_human.svg"))
        verify(String(findChild(face, "humanMarkerIcon").source).endsWith("images/ic_ai_face_detection.svg"))
        compare(findChild(face, "humanMarkerIcon").status, Image.Ready)
        compare(findChild(person, "humanMarkerIcon").status, Image.Ready)
        const faceName = findChild(face, "humanMarkerName")
        verify(faceName.visible)
        compare(faceName.text, "Alice")
        verify(!findChild(person, "humanMarkerName").visible)
        verify(!findChild(nameless, "humanMarkerName").visible)
        // The parent's own mapping places the markers.
        host.overlay.toPixelX = function(nx, ny) { return 10 + nx * 200 }
        host.overlay.toPixelY = function(ny, nx) { return 20 + ny * 100 }
        compare(person.x + person.width / 2, 60)
        compare(person.y + person.height / 2, 70)
        // A bigger icon setting grows the marker.
        setting.emapIconSize = 40
        compare(person.width, 40)
    }

    function test_size_kept_while_zooming() {
        const host = createTemporaryObject(hostComponent, tc)
        const model = createTemporaryObject(modelComponent, tc, { markerLifetimeMs: 60000 })
        host.overlay.model = model
        model.addMarker(Qt.point(0.5, 0.5), "CH1", 1000, 0.9)
        host.overlay.emapRatio = 1.5
        const m = marker(host.overlay, rowIds(model)[0])
        const t = m.transform[0]
        compare(t.origin.x, m.width / 2)
        compare(t.origin.y, m.height / 2)
        // On screen the marker keeps the icon size, whatever the zoom; its
        // width undoes the picture's aspect correction.
        for (const zoom of [1, 2, 3.5]) {
            host.scale = zoom
            fuzzyCompare(t.xScale, 1 / zoom * 1.5, 1e-9)
            fuzzyCompare(t.yScale, 1 / zoom, 1e-9)
            const a = m.mapToItem(null, 0, 0), b = m.mapToItem(null, m.width, m.height)
            fuzzyCompare(b.y - a.y, 24, 1e-6)
            fuzzyCompare(b.x - a.x, 24 * 1.5, 1e-6)
        }
        host.overlay.emapYScale = 0.5
        fuzzyCompare(t.yScale, 1 / 3.5 / 0.5, 1e-9)
    }

    function test_fades_and_goes() {
        const host = createTemporaryObject(hostComponent, tc)
        const model = createTemporaryObject(modelComponent, tc, { markerLifetimeMs: 500 })
        host.overlay.model = model
        model.addMarker(Qt.point(0.5, 0.5), "CH1", 1000, 0.9)
        const m = marker(host.overlay, rowIds(model)[0])
        verify(m.visible)
        tryVerify(function() { return m.opacity < 1 }, 3000)
        tryVerify(function() { return model.count === 0 }, 5000)
        tryVerify(function() { return marker(host.overlay, "0") === null || !marker(host.overlay, "0").visible }, 2000)
    }

    function test_click_reports_channel() {
        const host = createTemporaryObject(hostComponent, tc)
        const model = createTemporaryObject(modelComponent, tc, { markerLifetimeMs: 60000 })
        host.overlay.model = model
        clickSpy.target = host.overlay
        clickSpy.clear()
        model.addMarker(Qt.point(0.2, 0.2), "CH1", 1000, 0.9)
        model.addFaceMarker(Qt.point(0.8, 0.8), "CH9", 1000, 0.8, "obj1", "Bob")
        const face = marker(host.overlay, rowIds(model)[1])
        mouseClick(face, face.width / 2, face.height / 2)
        compare(clickSpy.count, 1)
        compare(clickSpy.signalArguments[0][0], "CH9")
        // Beside every marker: nothing.
        mouseClick(host, 200, 150)
        compare(clickSpy.count, 1)
    }
}
