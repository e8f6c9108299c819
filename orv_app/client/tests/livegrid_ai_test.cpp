// AI detections of a camera reach its tile: the data service signed in to the
// simulator's demo server with its nats-server and an AI service list, the
// real DynamicGridView.qml in an offscreen scene, a camera dropped on it. The
// tile subscribes its first AI service live on the server, events the
// simulator publishes over NATS become boxes on the tile's detection overlay,
// choosing another service moves the subscription, and a removed tile
// unsubscribes.
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "qmlclienttestsupport.h"

#include "aiservices/qaiservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "nats/natsclient.h"
#include "ondeviceai/detectoverlay.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"

#include "../serverautonomy/tests/natsscenario.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

orvtest::ClientQmlProgram g_program;
std::unique_ptr<orvsim::Simulator> g_sim;

const char* const kEntrance = "0b7d3c1e-0000-4000-8000-00000000e101";
// A human detection (v2 by version) and a camera line (v1), both on Entrance.
const char* const kHuman = "iva.sub.prov1.hd1";
const char* const kCamLine = "iva.sub.prov2.cl1";

using orvtest::waitFor;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QArdunAutonomy* login()
{
    return ds()->loginAutonomy();
}

QArdunAutonomy::SubjectInfo record(const QString& subject)
{
    const QArdunAutonomy::SubjectInfo* info = login() ? login()->subjectInfo(subject) : nullptr;
    return info ? *info : QArdunAutonomy::SubjectInfo{};
}

QString firstSubject()
{
    QObject* s = ds()->getChannel(kEntrance)->getFirstEnableAiService();
    return s ? s->property("subject").toString() : QString();
}

QJsonObject entry(const char* subject, const char* type, const char* version)
{
    return {{"subj_name", subject},
            {"type", type},
            {"channel_guid", kEntrance},
            {"data", QJsonObject{{"ai_service_name", QString(type) + " service"}, {"version", version},
                                 {"status", "enable"}}}};
}

void publish(const QString& subject, const QJsonValue& payload)
{
    const QJsonObject body{{"server", "nvr1"}, {"subject", subject}, {"payload", payload}};
    const std::string reply = g_sim->control("POST", "/nats/publish", QJsonDocument(body).toJson().toStdString());
    ASSERT_NE(std::string::npos, reply.find("true")) << reply;
}

// Waits until the server has seen every SUB and UNSUB the link sent so far:
// the link's own request is answered only after them.
void barrier()
{
    bool answered = false;
    login()->natsClient()->request("show.subject", "barrier", [&](QString, QString, QString) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }, 10000));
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

QJsonObject camLine(const char* action)
{
    QJsonObject result{{"action", action}, {"objectType", "car"}, {"objectID", 5}};
    if (QByteArray(action) != "stop")
        result["boundingBox"] =
            QJsonArray{QJsonArray{0.5, 0.9}, QJsonArray{0.2, 0.1}, QJsonArray{0.5, 0.1}, QJsonArray{0.2, 0.9}};
    return {{"timestamp", 9.0}, {"function", QJsonObject{{"funcName", "CAM_CrossLineDetection"}, {"funcResult", result}}}};
}

class TileAiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 1000; height: 600; visible: true; color: 'black'\n"
                          "  property alias grid: grid\n"
                          "  DynamicGridView { id: grid; anchors.fill: parent; itemFullGridMode: true;"
                          " itemMarginRatio: 0.01 } }",
                          QUrl(QStringLiteral("qrc:/livegrid_ai_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        grid = window->property("grid").value<ZoltDynamicGridView*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(waitFor([this] { return window->isExposed() && grid->groupItem()->width() > 0; }));
    }
    void TearDown() override
    {
        if (grid) {
            grid->setIsRecycling(false);
            grid->emptyGrid();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        window.reset();
    }
    QQuickItem* dropEntrance()
    {
        auto* dragged = new QObject(grid);
        dragged->setProperty("channelID", QString::fromLatin1(kEntrance));
        return grid->createMultiChannelsByDrop(int(grid->width() / 2), int(grid->height() / 2),
                                               QVariantList{QVariant::fromValue<QObject*>(dragged)});
    }
    // Every state of the tile's overlay, in order: boxes live 100 ms, so the
    // test reads what the overlay showed rather than what it shows now.
    void recordStates(DetectOverlay* overlay)
    {
        QObject::connect(overlay, &DetectOverlay::detectionsChanged, overlay,
                         [this, overlay] { shown.push_back(overlay->detections()); });
    }
    bool showed(const QRectF& box, const QString& color, const QString& objectId = QString()) const
    {
        for (const QVariantList& state : shown)
            for (const QVariant& d : state) {
                const QVariantMap m = d.toMap();
                if (m["color"].toString() == color && m["objectId"].toString() == objectId &&
                    std::abs(m["box"].toRectF().x() - box.x()) < 1e-9 &&
                    std::abs(m["box"].toRectF().y() - box.y()) < 1e-9 &&
                    std::abs(m["box"].toRectF().width() - box.width()) < 1e-9 &&
                    std::abs(m["box"].toRectF().height() - box.height()) < 1e-9)
                    return true;
            }
        return false;
    }

    std::unique_ptr<QQuickWindow> window;
    ZoltDynamicGridView* grid = nullptr;
    std::vector<QVariantList> shown;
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
    ASSERT_TRUE(first == kHuman || first == kCamLine) << first.toStdString();
    EXPECT_EQ(tile->property("activeAiServiceSubject").toString(), first);
    EXPECT_EQ(1u, record(first).liveUserCount);
    // The human detection chosen: the subscription moves there.
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(kHuman)), Q_ARG(QVariant, true));
    EXPECT_EQ(0u, record(kCamLine).liveUserCount);
    EXPECT_EQ(1u, record(kHuman).liveUserCount);
    ASSERT_TRUE(waitFor([] { return record(kHuman).liveSid != 0; }, 10000));
    barrier();

    // A human detection: a red box for a moment, then gone.
    QAiService* human = qobject_cast<QAiService*>(ds()->getChannel(kEntrance)->getAiService(kHuman));
    ASSERT_NE(human, nullptr);
    QSignalSpy humans(human, &QAiService::humanDetect);
    publish("task.prov1.live.hd1", humanEvent(1000.0));
    ASSERT_TRUE(waitFor([&] { return humans.size() == 1; }, 10000))
        << record(kHuman).liveSubject.toStdString() << " v2 " << record(kHuman).useV2 << " sid " << record(kHuman).liveSid;
    const QRectF person(QPointF(0.1, 0.2), QPointF(0.4, 0.6));
    EXPECT_TRUE(showed(person, "#ff0000"));
    EXPECT_TRUE(waitFor([&] { return overlay->detections().isEmpty(); }, 10000)) << "the box outlived its 100 ms";

    // The camera line chosen: the subscription moves; a line's object shows
    // until it ends.
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString(kCamLine)), Q_ARG(QVariant, true));
    EXPECT_EQ(0u, record(kHuman).liveSid);
    ASSERT_TRUE(waitFor([] { return record(kCamLine).eventSid != 0; }, 10000));
    barrier();
    QAiService* line = qobject_cast<QAiService*>(ds()->getChannel(kEntrance)->getAiService(kCamLine));
    ASSERT_NE(line, nullptr);
    QSignalSpy ends(line, &QAiService::detectEnd);
    publish(kCamLine, camLine("start"));
    ASSERT_TRUE(waitFor([&] { return !overlay->detections().isEmpty(); }, 10000));
    const QRectF car(QPointF(0.2, 0.1), QPointF(0.5, 0.9));
    EXPECT_TRUE(showed(car, "#ff0000", "5"));
    publish(kCamLine, camLine("stop"));
    ASSERT_TRUE(waitFor([&] { return ends.size() == 1; }, 10000));
    EXPECT_TRUE(overlay->detections().isEmpty()) << "the end of object 5 removes its box";

    // Without the video right the overlay is not fed.
    QArdunChannelRight none;
    tile->setProperty("chAccessRight", QVariant::fromValue<QObject*>(&none));
    QSignalSpy points(line, &QAiService::detectOccurred);
    const size_t before = shown.size();
    publish(kCamLine, camLine("point"));
    ASSERT_TRUE(waitFor([&] { return points.size() == 1; }, 10000));
    EXPECT_EQ(before, shown.size());
    EXPECT_FALSE(overlay->isVisible());

    // Switched off: unsubscribed, nothing shown.
    tile->setProperty("chAccessRight", QVariant());
    QMetaObject::invokeMethod(tile, "setAiServiceSubject", Q_ARG(QVariant, QString("off")), Q_ARG(QVariant, true));
    EXPECT_EQ(0u, record(kCamLine).eventSid);
    EXPECT_EQ(0u, record(kCamLine).userCount);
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

int main(int argc, char** argv)
{
    if (!g_program.start("livegrid_ai_test"))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir dir;
    const QString scenario = orvtest::writeNatsScenario(dir.path(), [](QJsonObject& server) {
        server["iva_info_list"] =
            QJsonArray{entry(kHuman, "HumanDetection", "2.4.0"), entry(kCamLine, "CrossLineDetection", "9.9.9")};
        QJsonArray cameras = server["cameras"].toArray();
        for (qsizetype i = 0; i < cameras.size(); ++i) {
            QJsonObject c = cameras[i].toObject();
            if (c["name"] == "Entrance")
                c["guid"] = kEntrance;
            cameras[i] = c;
        }
        server["cameras"] = cameras;
    });
    if (scenario.isEmpty())
        return 2;
    CArdunAgent::CurlGlobalInit();
    g_sim = orvsim::Simulator::start(scenario.toStdString().c_str());
    setenv("SSL_CERT_FILE", g_sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(g_sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
    NatsTiming timing;
    timing.backoffBaseMs = 100;
    timing.backoffMaxMs = 2000;
    timing.apiRetryBaseMs = 5;
    timing.apiRetryMaxMs = 30;
    timing.tcpPort = quint16(ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt());
    QArdunAutonomy::setNatsTiming(timing);
    int rc = 3;
    const ::testing::AssertionResult signedIn = orvtest::signInDataService(g_sim->httpPort(), 4);
    if (!signedIn)
        fprintf(stderr, "sign-in: %s\n", signedIn.message());
    // The rights and the AI list arrive with their own notices.
    if (signedIn &&
        waitFor(
            [] {
                QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(kEntrance);
                QArdunChannel* c = ds()->getChannel(kEntrance);
                return r && r->videoRight() && c && c->getAiService(kHuman) && c->getAiService(kCamLine) &&
                       login() && login()->natsClient() && login()->aiSubjects().size() == 2;
            },
            30000)) {
        rc = RUN_ALL_TESTS();
    } else {
        fprintf(stderr, "no rights, AI services or NATS link\n");
    }
    ds()->stop();
    QThreadPool::globalInstance()->waitForDone();
    g_sim.reset();
    g_program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
