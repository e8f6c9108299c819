import QtQuick
import QtWebChannel

// The e-map tile's side of the OpenStreetMap page ("emapBridge" on the web
// view's channel): the viewport the page reports, the style it is handed,
// the projection batches of the tile's icons, unprojection of dropped or
// dragged icons, interaction and 3-D requests, and the saved view. The page
// converts coordinates only; the tile draws its icons itself at osmPixelX/Y.
//
// icons: the tile's icon list; each entry has guid, geoLat, geoLon and gets
// osmPixelX, osmPixelY. An entry is named in the batches by its guid, or by
// its index as a decimal string when it has none. Only `endpoint` is
// published to the page, so the e-map and icon objects stay on this side.
QtObject {
    id: tile

    property var emapData: null
    property var icons: []
    property bool editMode: false
    property bool mapInteraction: false
    property bool is3DMode: false
    property bool mapReady: false
    property bool iconsLoaded: false

    // The published object: the viewport (bound to the e-map until the
    // page's first move replaces the bindings), the style, the requests to
    // the page and the functions the page calls.
    readonly property QtObject endpoint: QtObject {
        objectName: "emapBridge"
        WebChannel.id: "emapBridge"
        property real centerLat: tile.emapData ? tile.emapData.mapCenter.y : 25.06
        property real centerLon: tile.emapData ? tile.emapData.mapCenter.x : 121.637
        property int zoomLevel: tile.emapData ? tile.emapData.zoomLevel : 15
        property string styleJson: tile.styleFor(tile.emapData)
        property bool enableDebug: globalData.enableDebug === true

        signal projectBatchRequested(string json)
        signal unprojectRequested(string id, real x, real y)
        signal setCenterRequested(real lat, real lon, int zoom)
        signal setInteractiveRequested(bool enabled)
        signal set3DModeRequested(bool enabled)

        function onMapMoved(lat, lon, zoom) { tile.mapMoved(lat, lon, zoom) }
        function onProjectBatchResult(json) { tile.projectBatchResult(json) }
        function onUnprojectResult(id, lat, lon) { tile.unprojectResult(id, lat, lon) }
        function onMapReady() { tile.mapDidBecomeReady() }
    }

    // To the tile: the viewport moved (once per event-loop turn), the icons
    // are to be loaded (the first ready), new pixel positions arrived.
    signal emapModified()
    signal loadIconsRequested()
    signal iconsProjected()

    readonly property string builtinStyle: ":/web/osm-bright-style.json"

    function styleFor(emap) {
        if (!emap || !emap.tileServerUrl)
            return "{}"
        if (emap.styleJson)
            return emap.styleJson
        const text = globalData.readTextFromFile(builtinStyle)
        if (!text)
            return "{}"
        const url = emap.tileServerUrl.replace(/\/+$/, "")
        return text.replace("{TILE_SERVER_URL}", function() { return url })
    }

    function iconId(index) {
        const icon = icons[index]
        return icon && icon.guid ? String(icon.guid) : String(index)
    }
    function findIcon(id) {
        return iconIndex()[id] || null
    }
    // Every id an icon answers to (its guid, its index), the first icon
    // taking an id: one lookup table per answer, not a scan per entry.
    function iconIndex() {
        const index = {}
        for (let i = 0; i < icons.length; ++i) {
            const icon = icons[i]
            if (icon.guid && !(String(icon.guid) in index))
                index[String(icon.guid)] = icon
            if (!(String(i) in index))
                index[String(i)] = icon
        }
        return index
    }

    // One batch with every icon; nothing before the map is ready, nothing
    // for an empty list.
    function requestProjection() {
        if (!mapReady || !icons || icons.length === 0)
            return false
        const batch = []
        for (let i = 0; i < icons.length; ++i)
            batch.push({ id: iconId(i), lat: icons[i].geoLat || 0, lon: icons[i].geoLon || 0 })
        endpoint.projectBatchRequested(JSON.stringify(batch))
        return true
    }
    // After the tile loaded its icons.
    function iconsDidLoad() {
        iconsLoaded = true
        requestProjection()
    }
    // A dropped icon or the end of an icon drag in edit mode: the page gives
    // the coordinate of its pixel.
    function placeIcon(icon) {
        if (!mapReady || !icon)
            return
        endpoint.unprojectRequested(String(icon.guid), icon.osmPixelX, icon.osmPixelY)
    }
    function setMapInteraction(on) {
        mapInteraction = on
        applyInteraction()
    }
    function setEditMode(on) {
        editMode = on
        applyInteraction()
    }
    // Interaction off returns the map to the e-map's saved view.
    function applyInteraction() {
        if (!mapReady)
            return
        const on = editMode || mapInteraction
        endpoint.setInteractiveRequested(on)
        if (!on && emapData)
            endpoint.setCenterRequested(emapData.mapCenter.y, emapData.mapCenter.x, emapData.zoomLevel)
    }
    function set3DMode(on) {
        is3DMode = on
        if (mapReady)
            endpoint.set3DModeRequested(on)
    }
    // Saving the icons keeps the viewport as the e-map's view (longitude as x).
    function saveView() {
        if (!emapData)
            return
        emapData.mapCenter = Qt.point(endpoint.centerLon, endpoint.centerLat)
        emapData.zoomLevel = endpoint.zoomLevel
    }

    function reportModified() { emapModified() }

    // ---- what the page reported (through the endpoint) ----
    function mapMoved(lat, lon, zoom) {
        endpoint.centerLat = lat
        endpoint.centerLon = lon
        endpoint.zoomLevel = Math.round(zoom)
        requestProjection()
        Qt.callLater(reportModified)
    }
    function projectBatchResult(json) {
        let list
        try {
            list = JSON.parse(json)
        } catch (e) {
            console.warn("EMapOsmBridge: onProjectBatchResult parse error:", e)
            return
        }
        if (!Array.isArray(list)) {
            console.warn("EMapOsmBridge: onProjectBatchResult parse error: not an array")
            return
        }
        const index = iconIndex()
        for (let i = 0; i < list.length; ++i) {
            const e = list[i]
            const icon = e ? index[String(e.id)] : null
            if (icon && isFinite(e.x) && isFinite(e.y)) {
                icon.osmPixelX = e.x
                icon.osmPixelY = e.y
            }
        }
        iconsProjected()
    }
    function unprojectResult(id, lat, lon) {
        const icon = findIcon(String(id))
        if (!icon || !isFinite(lat) || !isFinite(lon))
            return
        icon.geoLat = lat
        icon.geoLon = lon
    }
    function mapDidBecomeReady() {
        mapReady = true
        applyInteractionOnReady()
        if (!iconsLoaded)
            loadIconsRequested()
        else
            requestProjection()
    }
    function applyInteractionOnReady() {
        endpoint.setInteractiveRequested(editMode || mapInteraction)
        if (is3DMode)
            endpoint.set3DModeRequested(true)
    }
}
