import QtQuick
import QtTest
import "qrc:/"

// The e-map tile on the "demo_ai" scenario's OpenStreetMap e-map "Street
// map", whose style and vector tiles come from the simulator: the web map
// reports ready and the icons load at their longitude and latitude,
// projected where Web Mercator puts them; a move of the map re-projects them
// and marks the e-map modified once per event-loop turn; the 3-D toggle
// pitches the page to 60 with its extruded buildings; map interaction off
// flies back to the saved view; an icon placed in the editor takes the
// coordinate of its pixel; an empty style still gives ready and the icons. Runs on a private Xvfb with the web engine
// (emap_screens_osm_test; in the other registrations these cases skip).
TestCase {
    id: tc
    name: "EMapOsm"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property var street: null

    Component {
        id: tileComponent
        EMapItem { width: 800; height: 600 }
    }
    SignalSpy { id: modifiedSpy; signalName: "emapModified" }

    function skipElsewhere() {
        if (sim.skipReason !== "")
            skip(sim.skipReason)
        if (!sim.withWebEngine)
            skip("needs the web engine on an X display with OpenGL (emap_screens_osm_test)")
    }
    function init() {
        skipElsewhere()
        modifiedSpy.clear()
    }
    function initTestCase() {
        skipElsewhere()
        street = sim.emapNamed("Street map")
        verify(street)
        compare(street.mapType, 1)
    }

    // The page's answer to an expression, through the tile's web view.
    function page(t, script) {
        const view = findChild(t, "emapOsmWebView")
        verify(view)
        let out = undefined, done = false
        view.runJavaScript(script, function(v) { out = v; done = true })
        tryVerify(function() { return done }, 20000)
        return out
    }
    // Web Mercator pixel at the map library's zoom (zoom 0 is 512 pixels).
    function mercator(lat, lon, zoom) {
        const scale = 512 * Math.pow(2, zoom)
        const s = Math.sin(lat * Math.PI / 180)
        return Qt.point((lon + 180) / 360 * scale, (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * scale)
    }
    function openTile() {
        const t = createTemporaryObject(tileComponent, tc, { emapId: street.guid })
        verify(t)
        tryVerify(function() { return t.osmReady && t.icons.length === 3 }, 60000, "the web map is ready, the icons loaded")
        modifiedSpy.target = t
        return t
    }
    function checkProjected(t) {
        const view = findChild(t, "emapOsmWebView")
        const state = JSON.parse(page(t, "JSON.stringify({c: map.getCenter(), z: map.getZoom(), w: map.getContainer().clientWidth,"
                                         + " h: map.getContainer().clientHeight})"))
        const centre = mercator(state.c.lat, state.c.lng, state.z)
        for (let i = 0; i < t.icons.length; ++i) {
            const icon = t.icons[i]
            const p = mercator(icon.geoLat, icon.geoLon, state.z)
            const want = Qt.point(state.w / 2 + p.x - centre.x, state.h / 2 + p.y - centre.y)
            tryVerify(function() { return Math.abs(icon.osmPixelX - want.x) < 1 && Math.abs(icon.osmPixelY - want.y) < 1 },
                      10000, "icon " + i + " at " + want.x + ", " + want.y + ", not " + icon.osmPixelX + ", " + icon.osmPixelY)
        }
    }

    function test_icons_load_projected_on_the_vector_map() {
        const t = openTile()
        compare(t.icons[0].geoLon, 121.6362)
        compare(t.icons[0].geoLat, 25.0606)
        checkProjected(t)
        tryVerify(function() {
            return page(t, "map.querySourceFeatures('openmaptiles', {sourceLayer: 'building'}).length") > 10
        }, 60000, "the simulator's buildings are drawn")
        verify(t.toggleVisible, "the 3-D toggle shows once the map is ready")
    }

    function test_moves_reproject_and_report_once_per_turn() {
        const t = openTile()
        checkProjected(t)
        modifiedSpy.clear()
        page(t, "map.panBy([120, -40], {animate: false}); true")
        tryVerify(function() { return modifiedSpy.count > 0 }, 10000)
        checkProjected(t)
        // Three moves in one turn are one report (the pan's own report,
        // due on the next turn, is let through first).
        wait(20)
        modifiedSpy.clear()
        const endpoint = osmBridge(t).endpoint
        endpoint.onMapMoved(25.06, 121.64, 16)
        endpoint.onMapMoved(25.06, 121.641, 16)
        endpoint.onMapMoved(25.06, 121.642, 16)
        compare(modifiedSpy.count, 0)
        tryVerify(function() { return modifiedSpy.count > 0 }, 5000)
        wait(50)
        compare(modifiedSpy.count, 1)
    }

    function osmBridge(t) {
        const loader = findChild(t, "emapOsmView")
        verify(loader && loader.item)
        return loader.item.bridge
    }

    function test_3d_mode_pitches_the_page_and_back() {
        const t = openTile()
        t.is3DMode = true
        tryVerify(function() { return Math.abs(page(t, "map.getPitch()") - 60) < 0.01 }, 20000, "pitched to 60")
        compare(page(t, "map.getLayer('3d-buildings').type"), "fill-extrusion")
        compare(page(t, "map.getLayoutProperty('building', 'visibility')"), "none")
        t.is3DMode = false
        tryVerify(function() { return Math.abs(page(t, "map.getPitch()")) < 0.01 }, 20000, "flat again")
        compare(page(t, "map.getLayoutProperty('3d-buildings', 'visibility')"), "none")
    }

    function test_interaction_off_flies_back_to_the_saved_view() {
        const t = openTile()
        t.cropEnabled = true
        tryVerify(function() { return page(t, "map.dragPan.isEnabled()") === true }, 10000)
        page(t, "map.jumpTo({center: [121.65, 25.07], zoom: 14}); true")
        tryVerify(function() { return Math.abs(osmBridge(t).endpoint.centerLon - 121.65) < 1e-6 }, 10000)
        t.cropEnabled = false
        tryVerify(function() { return page(t, "map.dragPan.isEnabled()") === false }, 10000)
        tryVerify(function() {
            const e = osmBridge(t).endpoint
            return Math.abs(e.centerLon - 121.637) < 1e-5 && Math.abs(e.centerLat - 25.06) < 1e-5 && e.zoomLevel === 16
        }, 30000, "back at the e-map's centre and zoom")
    }

    function test_placed_icon_takes_the_coordinate_of_its_pixel() {
        const t = openTile()
        t.isEditMode = true
        const icon = t.icons[1]
        const state = JSON.parse(page(t, "JSON.stringify({c: map.getCenter(), z: map.getZoom(), w: map.getContainer().clientWidth})"))
        icon.osmPixelX = state.w / 2 + 100
        icon.osmPixelY = 300
        t.requestUnproject(icon.guid, icon.osmPixelX, icon.osmPixelY)
        const perPixel = 360 / (512 * Math.pow(2, state.z))
        tryVerify(function() { return Math.abs(icon.geoLon - (state.c.lng + 100 * perPixel)) < perPixel }, 20000,
                  "longitude of the pixel, not " + icon.geoLon)
        // A drop or the end of a drag: the icon sits at its pixel and asks
        // for that pixel's coordinate.
        icon.osmPixelX = state.w / 2 - 50
        t.unprojectIcon(icon)
        tryVerify(function() { return Math.abs(icon.geoLon - (state.c.lng - 50 * perPixel)) < perPixel }, 20000,
                  "longitude of the dropped pixel, not " + icon.geoLon)
    }

    // An e-map whose style is empty ("{}", as without a tile server): the
    // page shows an empty map, reports ready, and the icons still load.
    function test_empty_style_still_loads_the_icons() {
        const style = street.styleJson
        street.styleJson = "{}"
        try {
            const t = openTile()
            compare(page(t, "Object.keys(map.getStyle().sources).length"), 0)
            checkProjected(t)
        } finally {
            street.styleJson = style
        }
    }
}
