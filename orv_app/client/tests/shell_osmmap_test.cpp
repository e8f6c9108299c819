// The OpenStreetMap e-map page in a real web engine on a private Xvfb
// (MapLibre needs WebGL: Mesa's software renderer, let through with
// --ignore-gpu-blocklist): it connects to the "emapBridge" object over the
// web channel, reports ready, and answers the tile's projection,
// unprojection and centre requests with Web Mercator figures; it draws the
// simulator's vector tiles and switches its 3-D mode; bad input is logged
// and dropped. ORV_OSM_NO_GPU=1 runs the page with the GPU off, as under
// -swrender: no map, the error logged, ready still reported.

#include "clienttestsupport.h"

#include "SimulatorFixture.h"
#include "xvfbdisplay.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunemap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The tile's side of the bridge, as the page sees it.
class Bridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(double centerLat MEMBER centerLat CONSTANT)
    Q_PROPERTY(double centerLon MEMBER centerLon CONSTANT)
    Q_PROPERTY(int zoomLevel MEMBER zoomLevel CONSTANT)
    Q_PROPERTY(QString styleJson MEMBER styleJson CONSTANT)
    Q_PROPERTY(bool enableDebug MEMBER enableDebug CONSTANT)
public:
    double centerLat = 25.06;
    double centerLon = 121.637;
    int zoomLevel = 15;
    QString styleJson = QStringLiteral("{}");
    bool enableDebug = false;

    QJsonArray lastBatch;
    QString unprojectedId;
    double unprojectedLat = 0, unprojectedLon = 0;
    double movedLat = 0, movedLon = 0, movedZoom = 0;

signals:
    void projectBatchRequested(const QString& json);
    void unprojectRequested(const QString& id, double x, double y);
    void setCenterRequested(double lat, double lon, int zoom);
    void setInteractiveRequested(bool enabled);
    void set3DModeRequested(bool enabled);
    void ready();
    void batchAnswered();
    void unprojectAnswered();
    void moved();

public slots:
    void onMapReady() { emit ready(); }
    void onProjectBatchResult(const QString& json)
    {
        lastBatch = QJsonDocument::fromJson(json.toUtf8()).array();
        emit batchAnswered();
    }
    void onUnprojectResult(const QString& id, double lat, double lon)
    {
        unprojectedId = id;
        unprojectedLat = lat;
        unprojectedLon = lon;
        emit unprojectAnswered();
    }
    void onMapMoved(double lat, double lon, double zoom)
    {
        movedLat = lat;
        movedLon = lon;
        movedZoom = zoom;
        emit moved();
    }
};

class ConsolePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList lines;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        lines << message;
    }
};

// The application is main()'s: the web engine shuts its browser side down
// with the application object, before the exit handlers. A leaked
// application left that teardown to the exit handlers, in no fixed order
// with the engine's own globals (now and then a corrupted heap at exit).
QApplication* app()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

using orvtest::waitFor;

// Why the cases that need the map cannot run here (empty when they can).
QString& noMapReason()
{
    static QString reason;
    return reason;
}
bool noGpuMode() { return qEnvironmentVariableIntValue("ORV_OSM_NO_GPU") == 1; }
#define SKIP_WITHOUT_MAP()                                                                                            \
    do {                                                                                                              \
        if (!noMapReason().isEmpty())                                                                                 \
            GTEST_SKIP() << noMapReason().toStdString();                                                              \
    } while (0)

// Web Mercator pixel of a coordinate at a zoom level of the map library
// (its zoom 0 is one 512-pixel square).
QPointF mercator(double lat, double lon, double zoom)
{
    const double scale = 512.0 * std::pow(2.0, zoom);
    const double s = std::sin(lat * M_PI / 180.0);
    return QPointF((lon + 180.0) / 360.0 * scale, (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * scale);
}

struct MapPage {
    // The application exists before any widget.
    struct AppFirst {
        AppFirst() { app(); }
    } appFirst;
    Bridge bridge;
    QWebChannel channel;
    QWebEngineView view;
    ConsolePage* page = nullptr;

    // published: the object the page talks to (the test's bridge unless
    // given), isReady: its sign that the page reported ready.
    bool open(const QString& style, QObject* published = nullptr, std::function<bool()> isReady = {})
    {
        app();
        bridge.styleJson = style;
        page = new ConsolePage(&view);
        view.setPage(page);
        channel.registerObject(QStringLiteral("emapBridge"), published ? published : &bridge);
        page->setWebChannel(&channel);
        view.resize(800, 600);
        view.show();
        QSignalSpy ready(&bridge, &Bridge::ready);
        view.setUrl(QUrl(QStringLiteral("qrc:/web/osmmap.html")));
        return waitFor([&] { return isReady ? isReady() : ready.count() > 0; }, 60000);
    }
    // A page expression's value.
    QVariant evaluate(const QString& script)
    {
        QVariant out;
        bool done = false;
        page->runJavaScript(script, [&](const QVariant& v) {
            out = v;
            done = true;
        });
        waitFor([&] { return done; }, 20000);
        return out;
    }
    bool logged(const QString& start) const
    {
        for (const QString& l : page->lines)
            if (l.startsWith(start))
                return true;
        return false;
    }
};

TEST(OsmMapPage, ProjectsUnprojectsAndFliesThroughTheBridge)
{
    SKIP_WITHOUT_MAP();
    MapPage map;
    ASSERT_TRUE(map.open(QStringLiteral("{}"))) << map.page->lines.join(QLatin1Char('\n')).toStdString();
    const QSizeF size = map.view.size();

    // Projection: the centre falls on the middle of the page, a point east
    // and north of it where Web Mercator puts it.
    QSignalSpy batch(&map.bridge, &Bridge::batchAnswered);
    const double lat2 = 25.07, lon2 = 121.647;
    emit map.bridge.projectBatchRequested(QStringLiteral(R"([{"id":"c","lat":25.06,"lon":121.637},)"
                                                         R"({"id":"1","lat":25.07,"lon":121.647}])"));
    ASSERT_TRUE(waitFor([&] { return batch.count() > 0; }, 20000));
    ASSERT_EQ(map.bridge.lastBatch.size(), 2);
    const QJsonObject c = map.bridge.lastBatch.at(0).toObject(), p = map.bridge.lastBatch.at(1).toObject();
    EXPECT_EQ(c.value(QLatin1String("id")).toString(), QStringLiteral("c"));
    EXPECT_EQ(p.value(QLatin1String("id")).toString(), QStringLiteral("1"));
    EXPECT_NEAR(c.value(QLatin1String("x")).toDouble(), size.width() / 2, 1.0);
    EXPECT_NEAR(c.value(QLatin1String("y")).toDouble(), size.height() / 2, 1.0);
    const QPointF offset = mercator(lat2, lon2, 15) - mercator(25.06, 121.637, 15);
    EXPECT_NEAR(p.value(QLatin1String("x")).toDouble(), size.width() / 2 + offset.x(), 1.0);
    EXPECT_NEAR(p.value(QLatin1String("y")).toDouble(), size.height() / 2 + offset.y(), 1.0);

    // Unprojection of the middle gives the centre back.
    QSignalSpy unprojected(&map.bridge, &Bridge::unprojectAnswered);
    emit map.bridge.unprojectRequested(QStringLiteral("icon-7"), size.width() / 2, size.height() / 2);
    ASSERT_TRUE(waitFor([&] { return unprojected.count() > 0; }, 20000));
    EXPECT_EQ(map.bridge.unprojectedId, QStringLiteral("icon-7"));
    EXPECT_NEAR(map.bridge.unprojectedLat, 25.06, 1e-4);
    EXPECT_NEAR(map.bridge.unprojectedLon, 121.637, 1e-4);

    // A malformed batch is logged and not answered; the page goes on.
    batch.clear();
    emit map.bridge.projectBatchRequested(QStringLiteral("not json"));
    ASSERT_TRUE(waitFor([&] { return map.logged(QStringLiteral("[OSM JS] projectBatch error:")); }, 20000));
    EXPECT_EQ(batch.count(), 0);

    // Centre requests fly there; the page reports where it ended.
    emit map.bridge.setCenterRequested(25.1, 121.7, 13);
    EXPECT_TRUE(waitFor([&] {
        return std::abs(map.bridge.movedZoom - 13) < 1e-6 && std::abs(map.bridge.movedLat - 25.1) < 1e-4
               && std::abs(map.bridge.movedLon - 121.7) < 1e-4;
    }, 30000)) << map.bridge.movedLat << " " << map.bridge.movedLon << " " << map.bridge.movedZoom;
}

TEST(OsmMapPage, BadStyleIsLoggedAndTheMapStillComesUp)
{
    SKIP_WITHOUT_MAP();
    MapPage map;
    EXPECT_TRUE(map.open(QStringLiteral("{not a style")));
    EXPECT_TRUE(map.logged(QStringLiteral("[OSM JS] Failed to parse styleJson:")))
        << map.page->lines.join(QLatin1Char('\n')).toStdString();
}

// The debug switch shows the yellow overlay of status lines, each also
// logged with "[OSM JS]"; without it neither.
TEST(OsmMapPage, DebugOverlayFollowsTheSwitch)
{
    SKIP_WITHOUT_MAP();
    for (const bool debug : {true, false}) {
        SCOPED_TRACE(debug);
        MapPage map;
        map.bridge.enableDebug = debug;
        ASSERT_TRUE(map.open(QStringLiteral("{}")));
        EXPECT_EQ(map.evaluate(QStringLiteral("getComputedStyle(document.getElementById('debug')).display")).toString(),
                  debug ? QStringLiteral("block") : QStringLiteral("none"));
        // (console lines travel apart from the web channel: waited for)
        if (debug)
            EXPECT_TRUE(waitFor([&] { return map.logged(QStringLiteral("[OSM JS] ready at 25.06, 121.637 zoom 15")); },
                                20000));
        else
            EXPECT_FALSE(map.logged(QStringLiteral("[OSM JS] ready at")));
        EXPECT_EQ(map.evaluate(QStringLiteral("document.getElementById('debug').textContent.indexOf('ready at') >= 0"))
                      .toBool(), debug);
    }
}

// The e-map tile's side of the bridge (qrc:/EMapOsmBridge.qml), as the
// client builds it, with only its endpoint published to the page.
struct TileBridge {
    QQmlEngine engine;
    std::unique_ptr<QObject> tile;
    QObject* endpoint = nullptr;

    bool make()
    {
        engine.rootContext()->setContextProperty(QStringLiteral("globalData"), GlobalData::instance());
        QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/EMapOsmBridge.qml")));
        tile.reset(c.create());
        if (!tile) {
            ADD_FAILURE() << c.errorString().toStdString();
            return false;
        }
        endpoint = tile->property("endpoint").value<QObject*>();
        return endpoint != nullptr;
    }
    QVariant js(const QString& e)
    {
        QQmlExpression x(engine.rootContext(), tile.get(), e);
        const QVariant v = x.evaluate();
        EXPECT_FALSE(x.hasError()) << e.toStdString() << ": " << x.error().toString().toStdString();
        return v.canConvert<QJSValue>() ? v.value<QJSValue>().toVariant() : v;
    }
    double num(const QString& e) { return js(e).toDouble(); }
};

// The style handed to the page: none without a tile server (whatever the
// e-map's own style), the e-map's own, or the built-in one with the server's
// address in its one placeholder.
TEST(OsmTileBridge, StyleRules)
{
    TileBridge b;
    ASSERT_TRUE(b.make());
    EXPECT_EQ(b.js(QStringLiteral("styleFor(null)")).toString(), QStringLiteral("{}"));
    EXPECT_EQ(b.js(QStringLiteral("styleFor({styleJson: '{\"version\":8}', tileServerUrl: ''})")).toString(),
              QStringLiteral("{}"));
    EXPECT_EQ(b.js(QStringLiteral("styleFor({styleJson: 'http://127.0.0.1:1/s.json', tileServerUrl: 'http://t'})"))
                  .toString(),
              QStringLiteral("http://127.0.0.1:1/s.json"));
    const QString builtin =
        b.js(QStringLiteral("styleFor({styleJson: '', tileServerUrl: 'http://127.0.0.1:8099/'})")).toString();
    const QJsonObject style = QJsonDocument::fromJson(builtin.toUtf8()).object();
    EXPECT_EQ(style.value(QLatin1String("name")).toString(), QStringLiteral("Bright"));
    EXPECT_FALSE(builtin.contains(QLatin1String("{TILE_SERVER_URL}")));
    const QJsonArray tiles =
        style.value(QLatin1String("sources")).toObject().value(QLatin1String("openmaptiles")).toObject()
            .value(QLatin1String("tiles")).toArray();
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles.at(0).toString(), QStringLiteral("http://127.0.0.1:8099/data/v1/{z}/{x}/{y}.pbf"));
    // With no e-map the endpoint's view is the default one.
    EXPECT_EQ(b.endpoint->property("styleJson").toString(), QStringLiteral("{}"));
    EXPECT_NEAR(b.endpoint->property("centerLat").toDouble(), 25.06, 1e-9);
    EXPECT_NEAR(b.endpoint->property("centerLon").toDouble(), 121.637, 1e-9);
    EXPECT_EQ(b.endpoint->property("zoomLevel").toInt(), 15);
}

// The tile's bridge on the real page: nothing sent before ready, the icons
// asked for at the first ready, one batch projecting every icon (by guid, or
// by index without one) to Web Mercator pixels, a placed icon taking the
// coordinate of its pixel, panning re-projecting and reporting the e-map
// modified once per event-loop turn, interaction off flying back to the
// e-map's saved view, the viewport saved into the e-map, bad answers dropped.
TEST(OsmTileBridge, LoadsProjectsPlacesAndFollowsThePage)
{
    SKIP_WITHOUT_MAP();
    TileBridge b;
    ASSERT_TRUE(b.make());
    QArdunEMap emap;
    emap.setMapCenter(QPointF(121.637, 25.06));
    emap.setZoomLevel(15);
    emap.setStyleJson(QStringLiteral("{}"));
    b.tile->setProperty("emapData", QVariant::fromValue<QObject*>(&emap));
    b.js(QStringLiteral("icons = [{guid: 'A', geoLat: 25.07, geoLon: 121.647}, {guid: '', geoLat: 25.05, geoLon: 121.627},"
                        " {guid: 'C'}]"));
    QSignalSpy load(b.tile.get(), SIGNAL(loadIconsRequested()));
    QSignalSpy projected(b.tile.get(), SIGNAL(iconsProjected()));
    QSignalSpy modified(b.tile.get(), SIGNAL(emapModified()));
    QSignalSpy threeD(b.endpoint, SIGNAL(set3DModeRequested(bool)));
    QSignalSpy batches(b.endpoint, SIGNAL(projectBatchRequested(QString)));
    EXPECT_FALSE(b.js(QStringLiteral("requestProjection()")).toBool());
    b.js(QStringLiteral("set3DMode(true)"));
    EXPECT_EQ(threeD.count() + batches.count(), 0) << "nothing before the page is ready";

    MapPage map;
    ASSERT_TRUE(map.open(QString(), b.endpoint, [&] { return load.count() > 0; })) << map.page->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(b.js(QStringLiteral("mapReady")).toBool());
    EXPECT_EQ(load.count(), 1);
    ASSERT_EQ(threeD.count(), 1) << "the 3-D mode follows the tile once ready";
    EXPECT_TRUE(threeD.at(0).at(0).toBool());
    // Flat again for the pixel checks below, once the page's easing is over.
    b.js(QStringLiteral("set3DMode(false)"));
    ASSERT_TRUE(waitFor([&] {
        return map.evaluate(QStringLiteral("!map.isMoving() && map.getPitch() === 0 && map.getBearing() === 0")).toBool();
    }, 20000));

    const QSizeF size = map.view.size();
    auto expected = [&](double lat, double lon) {
        return QPointF(size.width() / 2, size.height() / 2) + mercator(lat, lon, 15) - mercator(25.06, 121.637, 15);
    };
    b.js(QStringLiteral("iconsDidLoad()"));
    ASSERT_TRUE(waitFor([&] { return projected.count() > 0; }, 20000))
        << batches.count() << " " << map.page->lines.join(QLatin1Char('\n')).toStdString();
    const struct {
        int index;
        double lat, lon;
    } rows[] = {{0, 25.07, 121.647}, {1, 25.05, 121.627}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        const QPointF want = expected(r.lat, r.lon);
        EXPECT_NEAR(b.num(QStringLiteral("icons[%1].osmPixelX").arg(r.index)), want.x(), 1.0);
        EXPECT_NEAR(b.num(QStringLiteral("icons[%1].osmPixelY").arg(r.index)), want.y(), 1.0);
    }
    const QJsonArray sent = QJsonDocument::fromJson(batches.last().at(0).toString().toUtf8()).array();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(1).toObject().value(QLatin1String("id")).toString(), QStringLiteral("1"));
    EXPECT_EQ(sent.at(2).toObject().value(QLatin1String("lat")).toDouble(), 0.0);

    // A dropped icon sits at its pixel and takes that pixel's coordinate.
    b.js(QStringLiteral("icons[2].osmPixelX = %1; icons[2].osmPixelY = %2; placeIcon(icons[2])")
             .arg(size.width() / 2 + 100)
             .arg(size.height() / 2));
    ASSERT_TRUE(waitFor([&] { return b.num(QStringLiteral("icons[2].geoLat || 0")) != 0; }, 20000));
    const double perPixel = 360.0 / (512.0 * std::pow(2.0, 15));
    // (within a pixel: the map library keeps its origin on whole pixels)
    EXPECT_NEAR(b.num(QStringLiteral("icons[2].geoLon")), 121.637 + 100 * perPixel, perPixel);
    EXPECT_NEAR(b.num(QStringLiteral("icons[2].geoLat")), 25.06, perPixel);

    // Panning: the page's moves re-project the icons and mark the e-map
    // modified; the page's position replaces the e-map bindings.
    projected.clear();
    modified.clear();
    map.evaluate(QStringLiteral("map.panBy([200, 0], {animate: false}); true"));
    // (a move the page reported before the pan may come first: waited for
    // is the pan's own position)
    ASSERT_TRUE(waitFor([&] {
        return projected.count() > 0 && modified.count() > 0
               && std::abs(b.endpoint->property("centerLon").toDouble() - (121.637 + 200 * perPixel)) < perPixel;
    }, 20000)) << b.endpoint->property("centerLon").toDouble();
    EXPECT_TRUE(waitFor([&] {
        return std::abs(b.num(QStringLiteral("icons[0].osmPixelX")) - (expected(25.07, 121.647).x() - 200)) < 1.0;
    }, 20000)) << b.num(QStringLiteral("icons[0].osmPixelX")) << " " << expected(25.07, 121.647).x() - 200 << " "
               << b.endpoint->property("centerLon").toDouble();
    modified.clear();
    b.js(QStringLiteral("endpoint.onMapMoved(25.06, 121.64, 15); endpoint.onMapMoved(25.06, 121.641, 15);"
                        " endpoint.onMapMoved(25.06, 121.642, 15)"));
    EXPECT_EQ(modified.count(), 0) << "reported on the next event-loop turn";
    ASSERT_TRUE(waitFor([&] { return modified.count() > 0; }, 5000));
    EXPECT_EQ(modified.count(), 1) << "once for the three moves of one turn";
    b.js(QStringLiteral("saveView()"));
    EXPECT_NEAR(emap.mapCenter().x(), 121.642, 1e-9);
    EXPECT_NEAR(emap.mapCenter().y(), 25.06, 1e-9);
    EXPECT_EQ(emap.zoomLevel(), 15);

    // Interaction on lets the operator pan; off flies back to the saved view.
    emap.setMapCenter(QPointF(121.637, 25.06));
    emap.setZoomLevel(14);
    b.js(QStringLiteral("setMapInteraction(true)"));
    EXPECT_TRUE(waitFor([&] { return map.evaluate(QStringLiteral("map.dragPan.isEnabled()")).toBool(); }, 20000));
    b.js(QStringLiteral("setMapInteraction(false)"));
    EXPECT_TRUE(waitFor([&] { return !map.evaluate(QStringLiteral("map.dragPan.isEnabled()")).toBool(); }, 20000));
    EXPECT_TRUE(waitFor([&] {
        return std::abs(b.endpoint->property("centerLon").toDouble() - 121.637) < 2 * perPixel
               && std::abs(b.endpoint->property("centerLat").toDouble() - 25.06) < 2 * perPixel
               && b.endpoint->property("zoomLevel").toInt() == 14;
    }, 30000)) << b.endpoint->property("centerLat").toDouble() << " " << b.endpoint->property("centerLon").toDouble();

    // Answers that cannot be read change nothing.
    projected.clear();
    const double before = b.num(QStringLiteral("icons[0].osmPixelX"));
    b.js(QStringLiteral("endpoint.onProjectBatchResult('not json'); endpoint.onProjectBatchResult('{\"id\":\"A\"}');"
                        " endpoint.onProjectBatchResult('[{\"id\":\"A\",\"x\":\"left\",\"y\":1}]')"));
    EXPECT_EQ(b.num(QStringLiteral("icons[0].osmPixelX")), before);
    b.js(QStringLiteral("endpoint.onUnprojectResult('nobody', 1, 2)"));
}

// The page on the simulator's vector tiles: the buildings come with their
// heights; the 3-D mode adds the extrusion layer once, hides the flat
// buildings, pitches to 60 and allows rotation; leaving it puts the flat
// map back, north up.
TEST(OsmMapPage, DrawsVectorTilesAndSwitchesTo3D)
{
    SKIP_WITHOUT_MAP();
    auto sim = orvsim::Simulator::start("demo");
    MapPage map;
    map.bridge.zoomLevel = 16;
    const QString style = QString::fromStdString(sim->baseUrl()) + QStringLiteral("/data/v1/style.json");
    ASSERT_TRUE(map.open(style)) << map.page->lines.join(QLatin1Char('\n')).toStdString();
    const QString buildings = QStringLiteral(
        "map.querySourceFeatures('openmaptiles', {sourceLayer: 'building'})"
        ".filter(function (f) { return typeof f.properties.render_height === 'number'; }).length");
    ASSERT_TRUE(waitFor([&] { return map.evaluate(buildings).toInt() > 10; }, 60000))
        << map.page->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(sim->control("GET", "/requests?prefix=/data/v1/").find("/data/v1/12/"), std::string::npos)
        << "the tiles came from the simulator (z 12, over-zoomed to 16)";

    emit map.bridge.set3DModeRequested(true);
    ASSERT_TRUE(waitFor([&] { return std::abs(map.evaluate(QStringLiteral("map.getPitch()")).toDouble() - 60) < 0.01; },
                        20000));
    EXPECT_EQ(map.evaluate(QStringLiteral("map.getLayer('3d-buildings').type")).toString(),
              QStringLiteral("fill-extrusion"));
    EXPECT_EQ(map.evaluate(QStringLiteral("map.getLayoutProperty('3d-buildings', 'visibility') || 'visible'"))
                  .toString(), QStringLiteral("visible"));
    EXPECT_EQ(map.evaluate(QStringLiteral("map.getLayoutProperty('building', 'visibility')")).toString(),
              QStringLiteral("none"));
    EXPECT_EQ(map.evaluate(QStringLiteral("map.getLayoutProperty('building-top', 'visibility')")).toString(),
              QStringLiteral("none"));
    EXPECT_TRUE(map.evaluate(QStringLiteral("map.dragRotate.isEnabled()")).toBool());
    EXPECT_EQ(map.evaluate(QStringLiteral("JSON.stringify(map.getPaintProperty('3d-buildings', 'fill-extrusion-height'))"))
                  .toString(), QStringLiteral(R"(["coalesce",["get","render_height"],10])"));
    // A second switch does not add the layer again.
    emit map.bridge.set3DModeRequested(true);
    EXPECT_EQ(map.evaluate(QStringLiteral("map.getStyle().layers.filter(function (l) { return l.id === '3d-buildings'; }).length"))
                  .toInt(), 1);
    map.evaluate(QStringLiteral("map.setBearing(30); true"));

    emit map.bridge.set3DModeRequested(false);
    ASSERT_TRUE(waitFor([&] {
        return std::abs(map.evaluate(QStringLiteral("map.getPitch()")).toDouble()) < 0.01
               && std::abs(map.evaluate(QStringLiteral("map.getBearing()")).toDouble()) < 0.01;
    }, 20000));
    EXPECT_EQ(map.evaluate(QStringLiteral("map.getLayoutProperty('3d-buildings', 'visibility')")).toString(),
              QStringLiteral("none"));
    EXPECT_EQ(map.evaluate(QStringLiteral("map.getLayoutProperty('building', 'visibility')")).toString(),
              QStringLiteral("visible"));
    EXPECT_FALSE(map.evaluate(QStringLiteral("map.dragRotate.isEnabled()")).toBool());
}

// Without WebGL (the GPU off, as the client's software rendering start-up
// does) there is no map: the page logs the error and still reports ready,
// so the tile loads its icons as with no tile server.
TEST(OsmMapPage, WithoutWebGLTheErrorIsLoggedAndReadyStillComes)
{
    if (!noGpuMode())
        GTEST_SKIP() << "runs with the GPU off (ORV_OSM_NO_GPU=1, its own registration)";
    MapPage map;
    ASSERT_TRUE(map.open(QStringLiteral("{}"))) << map.page->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(map.logged(QStringLiteral("[OSM JS] map error:"))) << map.page->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(map.evaluate(QStringLiteral("map !== null")).toBool());
}

#ifdef ORV_OSM_BENCH
// Benchmark (not a timed test): 200 icons of an OpenStreetMap e-map
// re-projected per map move, on the simulator's vector map. Prints the round
// trip from a move of the page to the tile's icons at their new pixels, and
// the GUI thread's share (the tile reading one answer of 200 positions).
TEST(OsmBench, ReprojectionOf200IconsPerMapMove)
{
    SKIP_WITHOUT_MAP();
    auto sim = orvsim::Simulator::start("demo");
    TileBridge b;
    ASSERT_TRUE(b.make());
    QArdunEMap emap;
    emap.setMapCenter(QPointF(121.637, 25.06));
    emap.setZoomLevel(16);
    emap.setStyleJson(QString::fromStdString(sim->baseUrl()) + QStringLiteral("/data/v1/style.json"));
    b.tile->setProperty("emapData", QVariant::fromValue<QObject*>(&emap));
    b.js(QStringLiteral("var list = []; for (var i = 0; i < 200; ++i)"
                        " list.push({guid: 'icon' + i, geoLat: 25.055 + (i % 20) * 0.0005, geoLon: 121.632 + Math.floor(i / 20) * 0.001});"
                        " icons = list"));
    QSignalSpy load(b.tile.get(), SIGNAL(loadIconsRequested()));
    QSignalSpy projected(b.tile.get(), SIGNAL(iconsProjected()));
    MapPage map;
    ASSERT_TRUE(map.open(QString(), b.endpoint, [&] { return load.count() > 0; }));
    b.js(QStringLiteral("iconsDidLoad()"));
    ASSERT_TRUE(waitFor([&] { return projected.count() > 0; }, 20000));

    const int moves = 100;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < moves; ++i) {
        projected.clear();
        map.page->runJavaScript(QStringLiteral("map.panBy([3, 0], {animate: false})"));
        ASSERT_TRUE(waitFor([&] { return projected.count() > 0; }, 20000)) << i;
    }
    const double roundTripMs = t.elapsed() / double(moves);

    const QString answer = map.evaluate(QStringLiteral(
        "JSON.stringify(Array.from({length: 200}, function (_, i) { return {id: 'icon' + i, x: i, y: 2 * i}; }))")).toString();
    QQmlExpression apply(b.engine.rootContext(), b.tile.get(), QStringLiteral("endpoint.onProjectBatchResult(answer)"));
    b.engine.rootContext()->setContextProperty(QStringLiteral("answer"), answer);
    const int runs = 200;
    t.restart();
    for (int i = 0; i < runs; ++i)
        apply.evaluate();
    const double guiUs = t.nsecsElapsed() / 1000.0 / runs;
    EXPECT_EQ(b.num(QStringLiteral("icons[199].osmPixelY")), 398.0);
    std::printf("osm reprojection, 200 icons: %.2f ms per map move (move, batch, page projection, answer);"
                " %.1f us GUI time to apply one answer\n", roundTripMs, guiUs);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // As root in a container the engine runs without its sandbox. The page
    // gets WebGL from Mesa on a private Xvfb; Chromium keeps llvmpipe on its
    // block list unless told otherwise.
    orvtest::XvfbDisplay xvfb;
    QByteArray flags = "--disable-gpu --no-sandbox";
    if (noGpuMode()) {
        noMapReason() = QStringLiteral("the GPU is off (ORV_OSM_NO_GPU): no map");
    } else if (!orvtest::XvfbDisplay::available()) {
        noMapReason() = QStringLiteral("needs an X server with OpenGL: Xvfb is not installed");
    } else if (const QString display = xvfb.start(); display.isEmpty()) {
        noMapReason() = QStringLiteral("needs an X server with OpenGL: Xvfb did not start");
    } else {
        qputenv("DISPLAY", display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        flags = "--ignore-gpu-blocklist --no-sandbox";
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ORV_OSM_BENCH
    ::testing::GTEST_FLAG(filter) = "OsmBench.*";
#endif
    return RUN_ALL_TESTS();
}

#include "shell_osmmap_test.moc"
