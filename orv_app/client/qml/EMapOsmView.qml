import QtQuick
import QtWebEngine
import QtWebChannel

// The web map of an OpenStreetMap e-map tile: the page `web/osmmap.html`
// with the tile's bridge published on its channel. Loaded by the tile only
// for OpenStreetMap e-maps, so image e-maps never start the web engine.
Item {
    id: host
    property var tile: null
    readonly property alias bridge: bridge
    signal ready()

    EMapOsmBridge {
        id: bridge
        emapData: host.tile ? host.tile.emapData : null
        icons: host.tile ? host.tile.icons : []
        editMode: host.tile ? host.tile.isEditMode : false
        mapInteraction: host.tile ? host.tile.cropEnabled : false
        onLoadIconsRequested: if (host.tile && !host.tile.iconsLoaded) host.tile.loadIconsFromEMap()
        onEmapModified: if (host.tile) host.tile.reportModified()
        onMapReadyChanged: if (mapReady) host.ready()
    }
    WebChannel {
        id: channel
        registeredObjects: [bridge.endpoint]
    }
    WebEngineView {
        id: view
        objectName: "emapOsmWebView"
        anchors.fill: parent
        webChannel: channel
        url: "qrc:/web/osmmap.html"
        backgroundColor: "#2c2c2c"
        // The page comes from the resources and its tiles from the e-map's
        // tile server; MapLibre draws with WebGL.
        settings.localContentCanAccessRemoteUrls: true
        settings.webGLEnabled: true
        onJavaScriptConsoleMessage: function(level, message) {
            console.log(message.startsWith("[OSM JS]") ? message : "[OSM JS] " + message)
        }
    }
}
