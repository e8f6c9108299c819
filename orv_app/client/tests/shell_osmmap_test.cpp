// The OpenStreetMap e-map page in a real web engine: it connects to the
// "emapBridge" object over the web channel, reports ready, and answers the
// tile's projection, unprojection and centre requests with Web Mercator
// figures of the map library; bad input is logged and dropped.

#include "clienttestsupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cmath>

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

// Web Mercator pixel of a coordinate at a zoom level (256-pixel tiles).
QPointF mercator(double lat, double lon, double zoom)
{
    const double scale = 256.0 * std::pow(2.0, zoom);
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

    bool open(const QString& style)
    {
        app();
        bridge.styleJson = style;
        page = new ConsolePage(&view);
        view.setPage(page);
        channel.registerObject(QStringLiteral("emapBridge"), &bridge);
        page->setWebChannel(&channel);
        view.resize(800, 600);
        view.show();
        QSignalSpy ready(&bridge, &Bridge::ready);
        view.setUrl(QUrl(QStringLiteral("qrc:/web/osmmap.html")));
        return waitFor([&] { return ready.count() > 0; }, 60000);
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
    MapPage map;
    EXPECT_TRUE(map.open(QStringLiteral("{not a style")));
    EXPECT_TRUE(map.logged(QStringLiteral("[OSM JS] Failed to parse styleJson:")))
        << map.page->lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // The page runs without a GPU and, as root in a container, without the
    // engine's sandbox.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "shell_osmmap_test.moc"
