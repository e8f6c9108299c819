// AI detections of a camera reach its tile: the data service signed in to the
// simulator's "demo_ai" scenario (the demo server with its nats-server, four AI
// services on Entrance, two more on Lobby, and a steady stream of people), the real
// DynamicGridView.qml in an offscreen scene, Entrance dropped on it. The tile
// subscribes its first AI service live on the server, the demo's stream and
// events the test publishes over NATS become boxes on the tile's detection
// overlay, choosing another service moves the subscription, and a removed
// tile unsubscribes; counting services label their lines and zones; Lobby's
// tile shows the demo's stay task's visitor with its stay time and, with its
// face task chosen, the recognitions' pictures in its face bar; live face
// blur hides the face of Gate's panning face clip. The server
// offers the version-2 AI command (livegrid_ai.json), so the tile's search by
// image writes its frame and asks the server to detect the people in it.
#undef QT_WIDGETS_LIB

#include "aisubjecttestsupport.h"
#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"

#include "aiservices/qaiservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "nats/natsclient.h"
#include "ondeviceai/detectoverlay.h"
#include "ondeviceai/ondeviceaitypes.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "settings/zoltsetting.h"
#include "videoplayer/zoltvideosurface.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace livegridtest;

// The demo's services (aisubjecttestsupport.h) and the live subjects this
// test publishes on: a counting line "door" from (0.2, 0.5) to (0.8, 0.5)
// and a density zone "hall" over (0.1, 0.1)-(0.5, 0.4).
using namespace orvtest::demoai;
const char* const kHumanLive = "task.demo.live.hd1";
const char* const kCounterLive = "task.demo.live.lc1";
const char* const kDensityLive = "task.demo.live.dc1";

using orvtest::waitFor;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QArdunAutonomy* login()
{
    return ds()->loginAutonomy();
}

constexpr auto record = &orvtest::aiSubjectRecord;

QString firstSubject()
{
    QObject* s = ds()->getChannel(kEntrance)->getFirstEnableAiService();
    return s ? s->property("subject").toString() : QString();
}

void publish(const QString& subject, const QJsonValue& payload)
{
    const QJsonObject body{{"server", "nvr1"}, {"subject", subject}, {"payload", payload}};
    const std::string reply = g_sim->control("POST", "/nats/publish", QJsonDocument(body).toJson().toStdString());
    ASSERT_NE(std::string::npos, reply.find("true")) << reply;
}

void barrier()
{
    ASSERT_TRUE(orvtest::natsBarrier());
}

QJsonArray corners(std::initializer_list<std::pair<double, double>> points)
{
    QJsonArray out;
    for (auto [x, y] : points)
        out.append(QJsonObject{{"x", x}, {"y", y}});
    return out;
}

QJsonObject humanEvent(double time)
{
    return {{"timestamp", time},
            {"function",
             QJsonObject{{"funcName", "HumanDetection"},
                         {"funcResult", QJsonObject{{"objects", QJsonArray{QJsonObject{
                                                                    {"position", corners({{0.4, 0.6}, {0.1, 0.6}, {0.1, 0.2}})}}}}}}}}};
}

QJsonObject camLine(const char* action, double time)
{
    QJsonObject result{{"action", action}, {"objectType", "car"}, {"objectID", 5}};
    if (QByteArray(action) != "stop")
        result["boundingBox"] =
            QJsonArray{QJsonArray{0.5, 0.9}, QJsonArray{0.2, 0.1}, QJsonArray{0.5, 0.1}, QJsonArray{0.2, 0.9}};
    return {{"timestamp", time}, {"function", QJsonObject{{"funcName", "CAM_CrossLineDetection"}, {"funcResult", result}}}};
}

// A counting service's live frame: its zones' counts.
QJsonObject countingFrame(const char* funcName, const QJsonArray& zones)
{
    return {{"timestamp", 10.0},
            {"function", QJsonObject{{"funcName", funcName}, {"funcResult", QJsonObject{{"objects", QJsonArray{}}}}}},
            {"zones", zones}};
}

// Warnings and errors of VideoItem.qml while it lives.
class TileScriptErrors {
public:
    TileScriptErrors()
    {
        s_sink = &m_errors;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg && text.contains(QLatin1String("VideoItem.qml")))
                s_sink->append(text);
        });
    }
    ~TileScriptErrors()
    {
        qInstallMessageHandler(m_previous);
        s_sink = nullptr;
    }
    QString text() const { return m_errors.join('\n'); }

private:
    static inline QStringList* s_sink = nullptr;
    QStringList m_errors;
    QtMessageHandler m_previous = nullptr;
};

class TileAiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/livegrid_ai_test.qml"));
        window = scene.window.get();
        grid = scene.grid;
    }
    void TearDown() override
    {
        scene.close();
    }
    QQuickItem* dropEntrance() { return orvtest::dropInMiddle(grid, QString::fromLatin1(kEntrance)); }
    // Every state of the tile's overlay, in order, with the time of the
    // frame on screen then: boxes live 500 ms, so the test reads what the
    // overlay showed rather than what it shows now.
    void recordStates(DetectOverlay* overlay)
    {
        QObject::connect(overlay, &DetectOverlay::detectionsChanged, overlay, [this, overlay] {
            shown.push_back(overlay->detections());
            shownAt.push_back(overlay->playerTime());
        });
    }
    // The frame time of the first state that held `box`; -1 when none did.
    qint64 firstShownAt(const QRectF& box, const QString& color) const
    {
        for (size_t i = 0; i < shown.size(); ++i)
            if (holds(shown[i], box, color, QString()))
                return shownAt[i];
        return -1;
    }
    static bool same(const QRectF& a, const QRectF& b)
    {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 &&
               std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
    }
    static bool holds(const QVariantList& state, const QRectF& box, const QString& color, const QString& objectId)
    {
        for (const QVariant& d : state) {
            const QVariantMap m = d.toMap();
            if (m["color"].toString() == color && m["objectId"].toString() == objectId && same(m["box"].toRectF(), box))
                return true;
        }
        return false;
    }
    bool showed(const QRectF& box, const QString& color, const QString& objectId = QString()) const
    {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const QVariantList& state) { return holds(state, box, color, objectId); });
    }
    // A box of the demo's walking person: 0.15 wide, from 0.3 to 0.9 high.
    bool showedDemoPerson() const
    {
        for (const QVariantList& state : shown)
            for (const QVariant& d : state) {
                const QRectF r = d.toMap()["box"].toRectF();
                if (d.toMap()["color"].toString() == "#ff0000" && std::abs(r.y() - 0.3) < 1e-9 &&
                    std::abs(r.height() - 0.6) < 1e-9 && std::abs(r.width() - 0.15) < 1e-9)
                    return true;
            }
        return false;
    }

    orvtest::GridScene scene;
    QQuickWindow* window = nullptr;
    ZoltDynamicGridView* grid = nullptr;
    std::vector<QVariantList> shown;
    std::vector<qint64> shownAt;
};

} // namespace

TEST_F(TileAiTest, DetectionsOfTheActiveServiceReachTheOverlay)
{
    QQuickItem* tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    auto* overlay = tile->findChild<DetectOverlay*>(QStringLiteral("video_detectOverlay"));
    ASSERT_NE(overlay, nullptr);
    recordStates(overlay);

    // The drop takes the camera's first enabled service and subscribes it live.
    const QString first = firstSubject();
    ASSERT_TRUE(QStringList({kHuman, kCamLine, kCounter, kDensity}).contains(first)) << first.toStdString();
    EXPECT_EQ(tile->property("activeAiServiceSubject").toString(), first);
    EXPECT_EQ(1u, record(first).liveUserCount);
    // The human detection chosen: the subscription moves there.
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(kHuman)), Q_ARG(QVariant, true));
    EXPECT_EQ(0u, record(kCamLine).liveUserCount);
    EXPECT_EQ(1u, record(kHuman).liveUserCount);
    ASSERT_TRUE(waitFor([] { return record(kHuman).liveSid != 0; }, 10000));
    barrier();

    // The demo's walking person shows (stamped on the video's clock); so
    // does a person the test publishes for a frame 1.5 s ahead of the one on
    // screen: it waits for that frame, shows for a moment, then goes.
    EXPECT_TRUE(waitFor([&] { return showedDemoPerson(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return overlay->playerTime() > 0; }, 10000)) << "frames on screen";
    const qint64 personTime = overlay->playerTime() + 1500;
    publish(kHumanLive, humanEvent(double(personTime)));
    const QRectF person(QPointF(0.1, 0.2), QPointF(0.4, 0.6));
    ASSERT_TRUE(waitFor([&] { return showed(person, "#ff0000"); }, 10000));
    const qint64 at = firstShownAt(person, "#ff0000");
    EXPECT_GE(at, personTime) << "shown once the video reached its frame";
    EXPECT_LE(at, personTime + 500) << "and not after its time was up";
    EXPECT_TRUE(waitFor([&] { return !holds(overlay->detections(), person, "#ff0000", QString()); }, 10000))
        << "the box outlived its 500 ms";

    // The camera line chosen: the subscription moves; a line's object shows
    // until it ends.
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(kCamLine)), Q_ARG(QVariant, true));
    EXPECT_EQ(0u, record(kHuman).liveSid);
    ASSERT_TRUE(waitFor([] { return record(kCamLine).eventSid != 0; }, 10000));
    barrier();
    QAiService* line = qobject_cast<QAiService*>(ds()->getChannel(kEntrance)->getAiService(kCamLine));
    ASSERT_NE(line, nullptr);
    QSignalSpy ends(line, &QAiService::detectEnd);
    publish(kCamLine, camLine("start", double(overlay->playerTime() + 200)));
    const QRectF car(QPointF(0.2, 0.1), QPointF(0.5, 0.9));
    ASSERT_TRUE(waitFor([&] { return holds(overlay->detections(), car, "#ff0000", "5"); }, 10000));
    publish(kCamLine, camLine("stop", double(overlay->playerTime() + 200)));
    ASSERT_TRUE(waitFor([&] { return ends.size() == 1; }, 10000));
    EXPECT_TRUE(waitFor([&] { return !holds(overlay->detections(), car, "#ff0000", "5"); }, 10000))
        << "the end of object 5 removes its box once the video reaches it";

    // Without the video right the overlay is not fed.
    QArdunChannelRight none;
    tile->setProperty("chAccessRight", QVariant::fromValue<QObject*>(&none));
    QSignalSpy points(line, &QAiService::detectOccurred);
    shown.clear();
    shownAt.clear();
    publish(kCamLine, camLine("point", double(overlay->playerTime() + 200)));
    ASSERT_TRUE(waitFor([&] { return points.size() == 1; }, 10000));
    EXPECT_FALSE(showed(car, "#ff0000"));
    EXPECT_FALSE(overlay->isVisible());

    // Switched off: unsubscribed, nothing shown.
    tile->setProperty("chAccessRight", QVariant());
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString("off")), Q_ARG(QVariant, true));
    EXPECT_EQ(0u, record(kCamLine).eventSid);
    EXPECT_EQ(0u, record(kCamLine).userCount);
}

TEST_F(TileAiTest, AiServiceMenuListsTheServicesAndTheCheckedOneSwitchesOff)
{
    QQuickItem* tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    QObject* menu = orvtest::openTileMenu(tile, "video_aiMetadataBtn", "aiServiceMenu");
    ASSERT_NE(menu, nullptr);
    QArdunChannel* channel = ds()->getChannel(kEntrance);
    struct Row {
        const char* subject;
        const char* text;
    } rows[] = {{kHuman, "People at the door (HumanDetection)"}, {kCamLine, "Door line (Cross Line Detection)"}};
    ASSERT_TRUE(waitFor([&] { return menu->property("count").toInt() == 4; }, 5000));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.subject);
        QObject* service = channel->getAiService(r.subject);
        ASSERT_NE(service, nullptr);
        QObject* item = orvtest::aiServiceMenuItem(menu, r.subject);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->property("text").toString(), r.text);
        EXPECT_TRUE(item->property("enabled").toBool());
        EXPECT_EQ(item->property("checked").toBool(), firstSubject() == r.subject);
        QVariant tooltip;
        QMetaObject::invokeMethod(tile, "aiServiceEntryTooltip", Q_RETURN_ARG(QVariant, tooltip),
                                  Q_ARG(QVariant, QVariant::fromValue(service)));
        const QString provider = service->property("provider").toString();
        const QString status = "Status: " + service->property("status").toString();
        EXPECT_EQ(tooltip.toString(), provider.isEmpty() ? status : provider + " / " + status);
    }
    // The checked entry again: the overlay goes off and the service is left.
    const QString first = firstSubject();
    QObject* checked = orvtest::aiServiceMenuItem(menu, first);
    QMetaObject::invokeMethod(checked, "triggered");
    EXPECT_EQ(tile->property("activeAiServiceSubject").toString(), "off");
    EXPECT_EQ(0u, record(first).liveUserCount);
    EXPECT_FALSE(checked->property("checked").toBool());
    // The other entry: it becomes the active, subscribed one.
    const QString other = first == kHuman ? kCamLine : kHuman;
    QMetaObject::invokeMethod(orvtest::aiServiceMenuItem(menu, other), "triggered");
    EXPECT_EQ(tile->property("activeAiServiceSubject").toString(), other);
    EXPECT_EQ(1u, record(other).liveUserCount);
}

// The demo server lists the smart search service.
TEST_F(TileAiTest, SmartSearchIsOfferedWithThePlaybackRight)
{
    QQuickItem* tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    auto shown = [tile] {
        QVariant v;
        QMetaObject::invokeMethod(tile, "showsSmartSearch", Q_RETURN_ARG(QVariant, v));
        return v.toBool();
    };
    EXPECT_TRUE(shown());
    QObject* button = tile->findChild<QObject*>(QStringLiteral("video_smartSearchBtn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("tooltip").toString(), "Smart Search");
    QSignalSpy asked(tile, SIGNAL(showSmartSearchForChannel(QString)));
    QMetaObject::invokeMethod(button, "clicked");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].toString(), kEntrance);
    QArdunChannelRight none;
    tile->setProperty("chAccessRight", QVariant::fromValue<QObject*>(&none));
    EXPECT_FALSE(shown());
    tile->setProperty("chAccessRight", QVariant());
}

TEST_F(TileAiTest, RemovedTileUnsubscribes)
{
    QPointer<QQuickItem> tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    const QString first = firstSubject();
    EXPECT_EQ(1u, record(first).liveUserCount);
    EXPECT_EQ(tile->property("loadedAiSubject").toString(), first);
    grid->setIsRecycling(false);
    grid->emptyGrid();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitFor([&] { return tile.isNull(); }, 10000));
    EXPECT_EQ(0u, record(first).liveSid);
    EXPECT_EQ(0u, record(first).liveUserCount);
    EXPECT_EQ(0u, record(first).userCount);
}

TEST_F(TileAiTest, AreasOfTheActiveServiceArePublishedOnItsCanvas)
{
    QQuickItem* tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(kHuman)), Q_ARG(QVariant, true));
    auto* human = qobject_cast<QAiService*>(ds()->getChannel(kEntrance)->getAiService(kHuman));
    ASSERT_NE(human, nullptr);
    auto* canvas = tile->findChild<QQuickItem*>(QStringLiteral("video_aiDetectCanvas_") + kEntrance);
    ASSERT_NE(canvas, nullptr);
    auto area = [canvas](const QString& id) {
        for (const QJsonValue& a : QJsonDocument::fromJson(canvas->property("areasJson").toString().toUtf8()).array())
            if (a.toObject().value("id").toString() == id)
                return a.toObject();
        return QJsonObject();
    };
    human->setDetectArea("zone", "Zone", {QPointF(0.123456, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.9)},
                         QAiDetectArea::AreaInside, QColor("#00ff00"));
    human->setDetectArea("dot", "Dot", {QPointF(0.5, 0.5)}, QAiDetectArea::Line, QColor("#0000ff"));
    // Shaded outside: the turn of its line decides the rectangle's winding.
    human->setDetectArea("outside", "Outside", {QPointF(0.2, 0.2), QPointF(0.6, 0.2), QPointF(0.4, 0.1)},
                         QAiDetectArea::AreaOutside, QColor("#0000ff"));
    // As the server link updates a service: the areas, then one notice.
    human->removeDetectAreasExcept({"zone", "dot", "outside"}, true);
    EXPECT_EQ(area("outside").value("type").toInt(), 2);
    // Drawn over the picture once it is shown, without script errors.
    {
        TileScriptErrors errors;
        QSignalSpy painted(canvas, SIGNAL(painted()));
        auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
        EXPECT_TRUE(waitFor([&] { return surface->framePresented() && canvas->isVisible() && painted.size() > 0; }, 30000));
        EXPECT_TRUE(errors.text().isEmpty()) << errors.text().toStdString();
    }
    const QJsonObject zone = area("zone");
    ASSERT_FALSE(zone.isEmpty()) << canvas->property("areasJson").toString().toStdString();
    EXPECT_TRUE(area("dot").isEmpty()) << "one point is not drawn";
    EXPECT_TRUE(zone.value("labels").toArray().isEmpty()) << "a detection service counts nothing";
    EXPECT_EQ(zone.value("type").toInt(), 1);
    EXPECT_EQ(zone.value("color").toString(), "#00ff00");
    EXPECT_FALSE(zone.value("alerted").toBool());
    const QJsonArray points = zone.value("points").toArray();
    ASSERT_EQ(points.size(), 3);
    EXPECT_DOUBLE_EQ(points[0].toObject().value("x").toDouble(), 0.1235);
    EXPECT_DOUBLE_EQ(points[2].toObject().value("y").toDouble(), 0.9);
    // An alert and a moved line reach the canvas.
    human->detectArea("zone")->setIsAlerted(true);
    EXPECT_TRUE(area("zone").value("alerted").toBool());
    human->setDetectArea("zone", "Zone", {QPointF(0.1, 0.1), QPointF(0.5, 0.5)}, QAiDetectArea::Line, QColor("#00ff00"));
    EXPECT_EQ(area("zone").value("points").toArray().size(), 2);
    EXPECT_EQ(area("zone").value("type").toInt(), 0);
    // Another service: its own areas only.
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(kCamLine)), Q_ARG(QVariant, true));
    EXPECT_TRUE(area("zone").isEmpty());
    human->removeDetectAreasExcept({}, true);
}

// Counting services label their areas with the counts of their live frames:
// a line its "In" and "Out" sides and counts (and counter rows when counter
// names are on), a density zone its occupancy.
TEST_F(TileAiTest, CountingServicesLabelTheirAreasWithTheirCounts)
{
    QQuickItem* tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    auto* canvas = tile->findChild<QQuickItem*>(QStringLiteral("video_aiDetectCanvas_") + kEntrance);
    ASSERT_NE(canvas, nullptr);
    auto labels = [canvas](const QString& id) {
        for (const QJsonValue& a : QJsonDocument::fromJson(canvas->property("areasJson").toString().toUtf8()).array())
            if (a.toObject().value("id").toString() == id)
                return a.toObject().value("labels").toArray();
        return QJsonArray();
    };
    auto label = [](const QJsonArray& all, int i) { return all.at(i).toObject(); };
    auto texts = [](const QJsonArray& all) {
        QStringList out;
        for (const QJsonValue& l : all)
            out << l.toObject().value("text").toString();
        return out.join('|');
    };
    auto choose = [&](const char* subject) {
        QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(subject)), Q_ARG(QVariant, true));
        ASSERT_TRUE(waitFor([subject] { return record(subject).liveSid != 0; }, 10000)) << subject;
        barrier();
    };

    TileScriptErrors errors;
    QSignalSpy painted(canvas, SIGNAL(painted()));
    choose(kCounter);
    // The line from the service list, counted 0 / 0 until a frame says more.
    ASSERT_TRUE(waitFor([&] { return labels("door").size() == 3; }, 10000)) << canvas->property("areasJson").toString().toStdString();
    EXPECT_EQ(texts(labels("door")), "In|Out|Door\nIn 0 / Out 0");
    publish(kCounterLive,
            countingFrame("CrossLineCounting",
                          {QJsonObject{{"zone_id", "door"}, {"in", 3}, {"out", 2},
                                       {"rtt_settings", QJsonArray{QJsonObject{
                                                            {"setting_id", "s1"}, {"name", "Visitors"}, {"summary", 3}}}}}}));
    ASSERT_TRUE(waitFor([&] { return texts(labels("door")) == "In|Out|Door\nIn 3 / Out 2"; }, 10000))
        << texts(labels("door")).toStdString();
    // "In" on the right of the line's way (here below it), "Out" opposite,
    // max(0.04, 12 / height) from its middle; the counts at the middle.
    const double d = std::max(0.04, 12.0 / canvas->height());
    const QJsonArray door = labels("door");
    EXPECT_NEAR(label(door, 0).value("x").toDouble(), 0.5, 1e-4);
    EXPECT_NEAR(label(door, 0).value("y").toDouble(), 0.5 + d, 1e-4);
    EXPECT_NEAR(label(door, 1).value("y").toDouble(), 0.5 - d, 1e-4);
    EXPECT_NEAR(label(door, 2).value("x").toDouble(), 0.5, 1e-4);
    EXPECT_NEAR(label(door, 2).value("y").toDouble(), 0.5, 1e-4);
    // Counter names on: the line's counter rows follow its counts.
    auto* counter = qobject_cast<QAiService*>(ds()->getChannel(kEntrance)->getAiService(kCounter));
    ASSERT_NE(counter, nullptr);
    counter->setShowLiveCounterName(true);
    EXPECT_TRUE(waitFor([&] { return texts(labels("door")) == "In|Out|Door\nIn 3 / Out 2\nVisitors: 3"; }, 10000))
        << texts(labels("door")).toStdString();
    counter->setShowLiveCounterName(false);
    EXPECT_TRUE(waitFor([&] { return !texts(labels("door")).contains("Visitors"); }, 10000));

    // A density zone: its name, occupancy and current / maximum at its centre.
    choose(kDensity);
    publish(kDensityLive, countingFrame("DensityCounting",
                                        {QJsonObject{{"zone_id", "hall"}, {"num", 3}, {"max", 10}, {"percentage", 30}}}));
    ASSERT_TRUE(waitFor([&] { return texts(labels("hall")) == "Hall\nArea Density 30%\n3 / 10"; }, 10000))
        << texts(labels("hall")).toStdString();
    EXPECT_NEAR(label(labels("hall"), 0).value("x").toDouble(), 0.3, 1e-4);
    EXPECT_NEAR(label(labels("hall"), 0).value("y").toDouble(), 0.25, 1e-4);
    EXPECT_TRUE(labels("door").isEmpty()) << "only the active service's areas";
    // The labels are drawn over the shown picture without script errors.
    auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
    EXPECT_TRUE(waitFor([&] { return surface->framePresented() && canvas->isVisible() && painted.size() > 0; }, 30000));
    EXPECT_TRUE(errors.text().isEmpty()) << errors.text().toStdString();
}

// Lobby's stay task, streamed by the demo: its visitor shows on the tile as a
// green box labelled with its stay time and carrying its progress towards
// the 3 s dwell time, red once the server alerts it; the desk zone is drawn
// alerted meanwhile.
TEST_F(TileAiTest, TheDemoStayTaskShowsItsVisitorOnLobbysTile)
{
    QAiService* stay = orvtest::aiServiceOf(kLobby, kStay);
    ASSERT_NE(stay, nullptr);
    ASSERT_TRUE(waitFor([&] { return stay->dwellTime() == 3; }, 10000)) << "the task's dwell time";
    QQuickItem* tile = orvtest::dropInMiddle(grid, QString::fromLatin1(kLobby));
    ASSERT_NE(tile, nullptr);
    auto* overlay = tile->findChild<DetectOverlay*>(QStringLiteral("video_detectOverlay"));
    auto* canvas = tile->findChild<QQuickItem*>(QStringLiteral("video_aiDetectCanvas_") + kLobby);
    ASSERT_TRUE(overlay && canvas);
    recordStates(overlay);
    bool deskAlerted = false;
    auto watchDesk = [&] {
        for (const QJsonValue& a : QJsonDocument::fromJson(canvas->property("areasJson").toString().toUtf8()).array())
            if (a.toObject().value("id").toString() == "desk" && a.toObject().value("alerted").toBool())
                deskAlerted = true;
        return deskAlerted;
    };
    EXPECT_EQ(tile->property("activeAiServiceSubject").toString(), kStay) << "the camera's first service";
    auto visitor = [&](bool alerted) {
        for (const QVariantList& state : shown)
            for (const QVariant& d : state) {
                const QVariantMap m = d.toMap();
                if (m["objectId"].toString() == "o1" && m["alerted"].toBool() == alerted &&
                    m["color"].toString() == (alerted ? "#ff0000" : "#00ff00") && m["progress"].toDouble() > 0)
                    return true;
            }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return watchDesk() && visitor(false) && visitor(true); }, 30000))
        << shown.size() << " overlay states, desk alerted " << deskAlerted;
    for (const QVariantList& state : shown)
        for (const QVariant& d : state) {
            const QVariantMap m = d.toMap();
            if (m["objectId"].toString() != "o1")
                continue;
            // The label is the stay time; the progress its share of 3 s.
            const QString label = m["label"].toString();
            const double seconds = label.mid(3).toDouble();
            EXPECT_TRUE(label.startsWith("00:")) << label.toStdString();
            EXPECT_DOUBLE_EQ(std::min(seconds / 3.0, 1.0), m["progress"].toDouble()) << label.toStdString();
            EXPECT_EQ(seconds >= 3.0, m["alerted"].toBool()) << label.toStdString();
        }
}

// Lobby's face task, streamed by the demo (a recognition a second): chosen on
// the tile, its face bar lists the recognitions with their pictures from the
// face cache, cropped from the server's local result file (even steps) or
// downloaded from it (odd steps).
TEST_F(TileAiTest, TheDemoFaceTaskFillsLobbysFaceBarWithPictures)
{
    QQuickItem* tile = orvtest::dropInMiddle(grid, QString::fromLatin1(kLobby));
    ASSERT_NE(tile, nullptr);
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(kFace)), Q_ARG(QVariant, true));
    ASSERT_EQ(tile->property("activeAiServiceSubject").toString(), kFace);
    QQuickItem* bar = orvtest::findItem(tile, "liveFaceBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(waitFor([&] { return bar->isVisible(); }, 10000)) << "the face list shows for a face task";
    QAiService* face = orvtest::aiServiceOf(kLobby, kFace);
    ASSERT_NE(face, nullptr);
    const QString cache = QUrl::fromLocalFile(face->getFaceCacheDirPath()).toString();
    // The pictures the bar shows, by the step of their result id.
    auto shownSteps = [&] {
        QList<int> steps;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            for (QQuickItem* c : at->childItems()) {
                const QString source = c->property("source").toUrl().toString();
                if (c->inherits("QQuickImage") && c->property("status").toInt() == 1 && source.startsWith(cache + "/demo-face-"))
                    steps << source.section('-', -1).section('.', 0, 0).toInt();
                walk(c);
            }
        };
        walk(bar);
        return steps;
    };
    auto both = [&] {
        const QList<int> steps = shownSteps();
        return std::any_of(steps.begin(), steps.end(), [](int s) { return s % 2 == 0; }) &&
               std::any_of(steps.begin(), steps.end(), [](int s) { return s % 2 == 1; });
    };
    ASSERT_TRUE(waitFor(both, 30000)) << shownSteps().size() << " pictures shown";
    QQuickItem* none = orvtest::findItem(bar, "noFaceText");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isVisible()) << "the bar holds entries";
}

// A face detection's box colour: green for a registered profile, orange for
// a profile not registered, red without a profile (registered or not).
TEST_F(TileAiTest, FaceBoxesAreColouredByTheirProfile)
{
    QQuickItem* tile = orvtest::dropInMiddle(grid, QString::fromLatin1(kLobby));
    ASSERT_NE(tile, nullptr);
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(kFace)), Q_ARG(QVariant, true));
    ASSERT_EQ(tile->property("activeAiServiceSubject").toString(), kFace);
    auto* overlay = tile->findChild<DetectOverlay*>(QStringLiteral("video_detectOverlay"));
    QAiService* face = orvtest::aiServiceOf(kLobby, kFace);
    ASSERT_TRUE(overlay && face);
    recordStates(overlay);
    ASSERT_TRUE(waitFor([&] { return overlay->playerTime() > 0; }, 10000)) << "frames on screen";
    const struct {
        bool registered;
        const char* profile;
        const char* color;
    } cases[] = {{true, "p1", "#00b964"}, {false, "p1", "#ffa500"}, {true, "", "#ff0000"}, {false, "", "#ff0000"}};
    double x = 0.05;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        const QRectF box(x, 0.7, 0.1, 0.1);
        x += 0.2;
        emit face->faceDetect(QStringLiteral("f%1").arg(x), c.registered, QString::fromLatin1(c.profile),
                              QStringLiteral("Someone"), box, double(overlay->playerTime() + 100));
        EXPECT_TRUE(waitFor([&] {
            return std::any_of(shown.begin(), shown.end(), [&](const QVariantList& state) {
                return std::any_of(state.begin(), state.end(), [&](const QVariant& d) {
                    const QVariantMap m = d.toMap();
                    return same(m["box"].toRectF(), box) && m["label"].toString() == "Someone" &&
                           m["color"].toString() == QLatin1String(c.color);
                });
            });
        }, 10000));
    }
}

// Live face blur follows its setting while the tile plays: on, the overlay is
// in mosaic mode and takes the faces found as its mosaic (shown without an AI
// service) and the player runs at high latency; off, the mosaic goes.
TEST_F(TileAiTest, LiveFaceBlurPutsTheFacesFoundUnderTheMosaic)
{
    ZoltSetting* setting = ZoltSetting::instance();
    setting->setEnableLiveFaceBlur(false);
    QQuickItem* tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString("off")), Q_ARG(QVariant, true));
    auto* blur = tile->findChild<LiveFaceBlurController*>(QStringLiteral("video_faceBlur"));
    auto* overlay = tile->findChild<DetectOverlay*>(QStringLiteral("video_detectOverlay"));
    ASSERT_NE(blur, nullptr);
    ASSERT_NE(overlay, nullptr);
    auto* player = tile->property("player").value<QObject*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(blur->videoInput(), tile->property("surface").value<QQuickItem*>());
    EXPECT_FALSE(blur->enabled());
    EXPECT_FALSE(overlay->mosaicMode());

    const QList<QRectF> faces{QRectF(0.1, 0.2, 0.1, 0.15), QRectF(0.6, 0.3, 0.05, 0.1)};
    emit blur->facesDetected(faces);
    EXPECT_TRUE(overlay->mosaicRects().isEmpty()) << "faces are blurred only while on";

    setting->setLiveFaceBlurThreshold(0.35);
    setting->setEnableLiveFaceBlur(true);
    ASSERT_TRUE(waitFor([&] { return blur->enabled(); }, 10000)) << "on once the player plays";
    EXPECT_DOUBLE_EQ(blur->scoreThreshold(), 0.35);
    EXPECT_TRUE(overlay->mosaicMode());
    EXPECT_TRUE(tile->property("liveFaceBlurHighLatency").toBool());
    EXPECT_TRUE(player->property("highLatencyMode").toBool());
    EXPECT_TRUE(waitFor([&] { return overlay->isVisible(); }, 30000)) << "the mosaic shows without an AI service";
    emit blur->facesDetected(faces);
    EXPECT_EQ(overlay->mosaicRects(), faces);

    setting->setEnableLiveFaceBlur(false);
    EXPECT_FALSE(blur->enabled());
    EXPECT_FALSE(overlay->mosaicMode());
    EXPECT_TRUE(overlay->mosaicRects().isEmpty());
    EXPECT_FALSE(tile->property("liveFaceBlurHighLatency").toBool());
    EXPECT_FALSE(overlay->isVisible());
}

namespace {
// Gate's picture is the simulator's face clip: messi5.jpg panning slowly
// left and right (livegrid_ai.json).
const char* const kGate = "5a1c0b3e9d2f4c6a8e7b10d4c2f90005";

// How a window region looks: the share of horizontally adjacent pixels
// within 2 of each other (a mosaic block or a flat cover repeats one colour)
// and the share of pixels of the cover's mid grey.
struct RegionLook {
    double flat = 0;
    double grey = 0;
};
RegionLook lookAt(const QImage& shot, const QRect& region)
{
    const QRect r = region.intersected(shot.rect());
    qint64 pairs = 0, flat = 0, pixels = 0, grey = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            ++pixels;
            grey += std::abs(qRed(p) - 128) <= 2 && std::abs(qGreen(p) - 128) <= 2 && std::abs(qBlue(p) - 128) <= 2;
            if (x == r.left())
                continue;
            const QRgb q = shot.pixel(x - 1, y);
            ++pairs;
            flat += std::abs(qRed(p) - qRed(q)) <= 2 && std::abs(qGreen(p) - qGreen(q)) <= 2 &&
                    std::abs(qBlue(p) - qBlue(q)) <= 2;
        }
    return {pairs ? double(flat) / pairs : 0, pixels ? double(grey) / pixels : 0};
}
} // namespace

// The whole road of live face blur on a real picture: Gate's tile with blur
// on finds the face in the panning clip with the real detector; where it is
// the window shows the mosaic (16-texel blocks on OpenGL, under Xvfb; the
// opaque grey cover on the software scene graph, offscreen), the rectangle
// follows the pan, and the picture away from the face is drawn as it is.
TEST_F(TileAiTest, LiveFaceBlurHidesTheFaceOfAPanningClip)
{
    ZoltSetting* setting = ZoltSetting::instance();
    setting->setLiveFaceBlurThreshold(0.2);
    setting->setEnableLiveFaceBlur(true);
    QQuickItem* tile = orvtest::dropInMiddle(grid, QString::fromLatin1(kGate));
    ASSERT_NE(tile, nullptr);
    auto* blur = tile->findChild<LiveFaceBlurController*>(QStringLiteral("video_faceBlur"));
    auto* overlay = tile->findChild<DetectOverlay*>(QStringLiteral("video_detectOverlay"));
    ASSERT_TRUE(blur && overlay);
    ASSERT_TRUE(waitFor([&] { return blur->enabled() && overlay->mosaicMode(); }, 30000)) << "on once the player plays";
    const bool openGl = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;

    // Faces along the pan, until the box has moved a tenth of the picture
    // (the clip pans half of it in four seconds) and three shots were read.
    double leftmost = 1, rightmost = 0;
    int looked = 0;
    QElapsedTimer clock;
    clock.start();
    while (rightmost - leftmost < 0.1 || looked < 3) {
        ASSERT_TRUE(waitFor([&] { return !overlay->mosaicRects().isEmpty(); }, 20000)) << "a face found";
        ASSERT_LT(clock.elapsed(), 90000) << "the box follows the pan: it moved " << rightmost - leftmost;
        const QRectF face = overlay->mosaicRects().first();
        leftmost = std::min(leftmost, face.center().x());
        rightmost = std::max(rightmost, face.center().x());
        // The clip's face: at mid height, a fifth to two thirds across.
        EXPECT_NEAR(face.center().y(), 0.49, 0.15);
        const QImage shot = window->grabWindow();
        const QRectF inItem(face.x() * overlay->width(), face.y() * overlay->height(), face.width() * overlay->width(),
                            face.height() * overlay->height());
        // The shot holds what the overlay had at its sync: the box read now.
        if (overlay->mosaicRects().isEmpty() || overlay->mosaicRects().first() != face)
            continue;
        const QRect region = overlay->mapRectToScene(inItem).toAlignedRect().adjusted(2, 2, -2, -2);
        const RegionLook inside = lookAt(shot, region);
        // The bottom fifth of the picture (the pitch): below every face box.
        const QRect away = overlay->mapRectToScene(QRectF(0, overlay->height() * 0.85, overlay->width(),
                                                          overlay->height() * 0.15))
                               .toAlignedRect()
                               .adjusted(2, 2, -2, -2);
        if (region.bottom() >= away.top())
            continue;
        const RegionLook outside = lookAt(shot, away);
        if (openGl) {
            EXPECT_GT(inside.flat, 0.85) << "the face region is in blocks";
        } else {
            EXPECT_GT(inside.grey, 0.95) << "the face region is covered";
        }
        EXPECT_LT(outside.grey, 0.2) << "the picture away from the face is not covered";
        EXPECT_LT(outside.flat, inside.flat - 0.1) << "nor drawn in blocks";
        ++looked;
        QTest::qWait(150);
    }
    setting->setEnableLiveFaceBlur(false);
    EXPECT_TRUE(waitFor([&] { return !overlay->mosaicMode(); }, 5000));
}

// The live audio's alerts of the tile's channel show over its picture: a
// keyword heard (with speech to text on) in red just above the sound-event
// row, a sound event (with sound events and the tile's subtitles on) in
// amber; another channel's alerts and switched-off features show nothing.
TEST_F(TileAiTest, AudioAlertsOfTheChannelShowOverThePicture)
{
    ZoltSetting* setting = ZoltSetting::instance();
    LiveAudioAlertService* alerts = LiveAudioAlertService::instance();
    // The alerts' cool-downs on a clock of the test's.
    qint64 now = 0;
    alerts->setClock([&now] { return now; });
    setting->setAudioKeywords({"help"});
    setting->setEnableAudioIntel(true);
    setting->setEnableAudioStt(true);
    setting->setEnableAudioSed(true);
    EXPECT_EQ(alerts->keywords(), QStringList{"help"}) << "the settings' keywords are applied";
    QQuickItem* tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    auto shown = [tile](const char* name) {
        auto* item = tile->findChild<QQuickItem*>(QLatin1String(name));
        EXPECT_NE(item, nullptr) << name;
        return item && item->isVisible() ? item->property("text").toString() : QString();
    };
    auto box = [tile](const char* name) { return tile->findChild<QQuickItem*>(QLatin1String(name)); };

    alerts->onTranscript(kEntrance, "Please help us", true);
    EXPECT_EQ(shown("video_keywordAlert"), "Keyword detected: help");
    alerts->onSoundEvent(kEntrance, "glassBreak", "Breaking glass", 0.9);
    EXPECT_EQ(shown("video_soundEventAlert"), "") << "sound events need the tile's subtitles";
    tile->setProperty("subtitlesEnabled", true);
    EXPECT_EQ(shown("video_soundEventAlert"), "Detected: Breaking glass");
    QQuickItem* keyword = box("video_keywordAlert");
    QQuickItem* sound = box("video_soundEventAlert");
    EXPECT_LE(keyword->y() + keyword->height() + 8, sound->y() + 1e-6) << "the keyword sits above the sound row";
    EXPECT_GE(keyword->y(), 0);
    EXPECT_NEAR(sound->y() + sound->height() / 2, box("video_audioLayer")->height() * 0.66, 1.0);

    // Switched-off features hide their alerts; the speech service on no
    // channel shows no subtitles.
    setting->setEnableAudioStt(false);
    EXPECT_EQ(shown("video_keywordAlert"), "");
    setting->setEnableAudioStt(true);
    EXPECT_EQ(shown("video_keywordAlert"), "Keyword detected: help");
    EXPECT_EQ(shown("video_subtitles"), "");
    setting->setEnableAudioSed(false);
    EXPECT_EQ(shown("video_soundEventAlert"), "");
    setting->setEnableAudioSed(true);

    // Another channel's alerts take the slots once the cool-downs are over:
    // nothing shows here.
    now += LiveAudioAlertService::kCooldownMs;
    alerts->onTranscript("another-channel", "help", true);
    alerts->onSoundEvent("another-channel", "alarm", "Alarm or siren", 0.8);
    EXPECT_EQ(shown("video_keywordAlert"), "");
    EXPECT_EQ(shown("video_soundEventAlert"), "");

    setting->setEnableAudioIntel(false);
    EXPECT_FALSE(alerts->keywordAlertActive()) << "audio intelligence off clears the alerts";
    EXPECT_FALSE(alerts->soundEventActive());
    alerts->onTranscript(kEntrance, "help", true);
    EXPECT_FALSE(alerts->keywordAlertActive()) << "no keyword matches while it is off";
    alerts->setClock({});
    setting->setEnableAudioStt(false);
    setting->setEnableAudioSed(false);
    setting->setAudioKeywords({});
}

namespace {
// The share of pixels of `a` and `b` (same size) whose channels differ by
// at most 24: frames of one camera a moment apart share nearly all of theirs.
double sameShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            same += std::abs(qRed(p[col]) - qRed(q[col])) <= 24 && std::abs(qGreen(p[col]) - qGreen(q[col])) <= 24 &&
                    std::abs(qBlue(p[col]) - qBlue(q[col])) <= 24;
    }
    return double(same) / (qint64(x.width()) * x.height());
}
} // namespace

// Search by image from the live tile's caption button: with deep search on
// it shows for the camera's services that search by image (the server
// offers the version-2 command), their menu chooses the human detection;
// the frame is written owner-only as orv_image_search_<uuid>.png in the
// temporary folder, the dialog sends it to the server's image_detect under
// the service's subject, the one person found is chosen, and closing the
// dialog removes the file.
TEST_F(TileAiTest, SearchByImageWritesTheFrameAndAsksTheServer)
{
    QQuickItem* tile = dropEntrance();
    ASSERT_NE(tile, nullptr);
    auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
    ASSERT_NE(surface, nullptr);
    QAiService* human = qobject_cast<QAiService*>(ds()->getChannel(kEntrance)->getAiService(kHuman));
    ASSERT_NE(human, nullptr);
    // The picture, and the service's answer that it searches by image.
    ASSERT_TRUE(waitFor([&] { return !surface->getCurrentImage().isNull() && human->imageSearchHuman(); }, 30000));
    ZoltSetting* setting = ZoltSetting::instance();
    const auto restore = qScopeGuard([setting, deep = setting->enableDeepSearch()] { setting->setEnableDeepSearch(deep); });
    setting->setEnableDeepSearch(true);
    tile->setProperty("showToolbar", true);
    tile->setProperty("forceShow", true);
    QQuickItem* button = orvtest::findItem(tile, "video_searchByImageBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(waitFor([&] { return button->isVisible(); }, 5000));
    const int count = orvtest::evalQml(tile, "imageSearchServices.length").toInt();
    ASSERT_GT(count, 1) << "the demo's Entrance: a menu of services";
    const int index =
        orvtest::evalQml(tile, QString("imageSearchServices.findIndex(function (s) { return s.subject === '%1' })").arg(kHuman))
            .toInt();
    ASSERT_GE(index, 0);
    QObject* menu = orvtest::openTileMenu(tile, "video_searchByImageBtn", "imageSearchMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->property("count").toInt(), count);
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
    ASSERT_NE(entry, nullptr);
    g_sim->control("DELETE", "/ai/deepsearch");

    const QImage before = surface->getCurrentImage();
    ASSERT_TRUE(QMetaObject::invokeMethod(entry, "triggered"));
    const QImage after = surface->getCurrentImage();
    QObject* loader = tile->findChild<QObject*>("video_imageSearchDialog");
    ASSERT_NE(loader, nullptr);
    QObject* dialog = loader->property("item").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    const QString path = dialog->property("imagePath").toString();
    const QFileInfo file(path);
    EXPECT_EQ(file.absolutePath(), QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absolutePath());
    EXPECT_TRUE(QRegularExpression("^orv_image_search_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png$")
                    .match(file.fileName())
                    .hasMatch())
        << path.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner-only";
    // The tile's picture: its size, and the camera's content of that moment.
    const QImage written(path, "PNG");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), before.size());
    EXPECT_GT(std::max(sameShare(written, before), sameShare(written, after)), 0.8);

    ASSERT_TRUE(waitFor([&] { return dialog->property("phase").toString() != "detecting"; }, 20000));
    EXPECT_EQ(dialog->property("phase").toString(), "ready") << dialog->property("errorText").toString().toStdString();
    EXPECT_EQ(dialog->property("chosen").toInt(), 0);
    const QJsonArray forms = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/deepsearch")))
                                 .object()["forms"]
                                 .toArray();
    ASSERT_EQ(forms.size(), 1);
    const QJsonObject form = forms[0].toObject();
    EXPECT_EQ(form["server"].toString(), "nvr1");
    EXPECT_EQ(form["cmd"].toString(), "/v2/deepsearch/image_detect");
    QJsonObject image;
    QString subject;
    for (const QJsonValue& part : form["parts"].toArray()) {
        if (part["name"].toString() == "image")
            image = part.toObject();
        if (part["name"].toString() == "pass_subject_name")
            subject = part["text"].toString();
    }
    EXPECT_EQ(subject, kHuman);
    EXPECT_EQ(image["filename"].toString(), "snapshot.jpg");
    EXPECT_TRUE(image["head"].toString().contains("image/png")) << image["head"].toString().toStdString();
    EXPECT_EQ(image["size"].toInteger(), file.size()) << "the written frame is the form's picture";

    QMetaObject::invokeMethod(dialog, "dismiss");
    EXPECT_FALSE(QFile::exists(path));
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "livegrid_ai_test";
    run.cameras = 5; // the demo's four and Gate
    run.scenario = std::string(std::getenv("ORV_SOURCE_DIR")) + "/orv_app/client/tests/livegrid_ai.json";
    run.qtTrustsCa = true;
    run.beforeSignIn = [] {
        const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
        NatsTiming timing;
        timing.backoffBaseMs = 100;
        timing.backoffMaxMs = 2000;
        timing.apiRetryBaseMs = 5;
        timing.apiRetryMaxMs = 30;
        timing.tcpPort = quint16(ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt());
        QArdunAutonomy::setNatsTiming(timing);
        return true;
    };
    // The rights and the AI list (Lobby's two services too) arrive with their own notices.
    run.ready = [] {
        QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(kEntrance);
        QArdunChannel* c = ds()->getChannel(kEntrance);
        return r && r->videoRight() && c && c->getAiService(kHuman) && c->getAiService(kCamLine) &&
               c->getAiService(kCounter) && c->getAiService(kDensity) && login() && login()->natsClient() &&
               login()->aiSubjects().size() == 6;
    };
    run.notReady = "no rights, AI services or NATS link";
    return livegridtest::runTests(argc, argv, run);
}
