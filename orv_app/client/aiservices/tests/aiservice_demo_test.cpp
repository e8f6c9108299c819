// The demo scenario's AI services end to end: the data service signed in to
// the simulator's "demo_ai" server (its nats-server, six AI services on
// Entrance and Lobby, the steady streams of an area-stay task and of a face
// recognition task), and an offscreen Qt Quick scene that binds the services
// as the screens do (aiservice_demo_scene.qml): every service subscribed
// live, its lines and zones with their counts, its stay objects and the face
// pictures of its recognitions.
#include "aiservices/qaiservice.h"
#include "aisubjecttestsupport.h"
#include "dataservice_testsupport.h"
#include "qmlclienttestsupport.h"
#include "registry/qmlregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJSValue>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

using namespace orvtest::demoai;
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
constexpr auto service = &orvtest::aiServiceOf;

QJsonObject control(const char* method, const char* path, const QJsonObject& body = {})
{
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(g_sim->control(
                   method, path, body.isEmpty() ? std::string() : QJsonDocument(body).toJson().toStdString())))
        .object();
}

// Publishes `count` of the simulator's live frames of an AI task.
void stream(const char* subject, const char* kind, int count, const QJsonObject& options)
{
    const QJsonObject reply = control("POST", "/nats/stream",
                                      {{"server", "nvr1"}, {"subject", subject}, {"kind", kind}, {"rate", 50},
                                       {"count", count}, {"options", options}});
    ASSERT_EQ(count, reply["published"].toInt()) << QJsonDocument(reply).toJson().toStdString();
}

// How often the server was asked for each face result picture.
QJsonObject faceRequests()
{
    return control("GET", "/ai/faces")["requests"].toObject();
}

// A list property of a QML item: a JavaScript array comes as a QJSValue.
QVariantList variantList(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<QJSValue>())
        return v.value<QJSValue>().toVariant().toList();
    return v.toList();
}

void collectItems(QQuickItem* root, const QString& prefix, QList<QQuickItem*>* out)
{
    if (root->objectName().startsWith(prefix))
        out->append(root);
    for (QQuickItem* child : root->childItems())
        collectItems(child, prefix, out);
}

class DemoScene : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
        const int port = ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt();
        ASSERT_GT(port, 0) << "the simulator runs no nats-server";
        NatsTiming timing;
        timing.backoffBaseMs = 100;
        timing.backoffMaxMs = 2000;
        timing.tcpPort = quint16(port);
        QArdunAutonomy::setNatsTiming(timing);
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(waitFor([] { return login() && login()->aiSubjects().size() == 6; }, 20000));
    }

    void SetUp() override
    {
        view = std::make_unique<QQuickView>();
        view->engine()->rootContext()->setContextProperty(QStringLiteral("dataService"), ds());
        view->setInitialProperties({{QStringLiteral("channelIds"), QStringList{kEntrance, kLobby}}});
        view->setSource(QUrl::fromLocalFile(qEnvironmentVariable("ORV_SOURCE_DIR") +
                                            "/orv_app/client/aiservices/tests/aiservice_demo_scene.qml"));
        ASSERT_EQ(QQuickView::Ready, view->status()) << errorText().toStdString();
        view->show();
        ASSERT_TRUE(waitFor([this] { return items("service_").size() == 6; }, 10000)) << items("service_").size();
    }

    void TearDown() override
    {
        view.reset();
        // Every service the scene subscribed is left again.
        for (const char* s : {kHuman, kCamLine, kCounter, kDensity, kStay, kFace}) {
            EXPECT_EQ(0u, record(s).liveUserCount) << s;
            EXPECT_EQ(0u, record(s).userCount) << s;
        }
    }

    QString errorText() const
    {
        QStringList out;
        for (const QQmlError& e : view->errors())
            out << e.toString();
        return out.join('\n');
    }
    QQuickItem* item(const QString& name) const { return orvtest::itemInTree(view->rootObject(), name); }
    QList<QQuickItem*> items(const QString& prefix) const
    {
        QList<QQuickItem*> out;
        if (view->rootObject())
            collectItems(view->rootObject(), prefix, &out);
        return out;
    }
    QString text(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("(no item %1)").arg(name);
    }
    QVariantList listOf(const QString& name, const char* property) const
    {
        QQuickItem* i = item(name);
        return i ? variantList(i->property(property)) : QVariantList();
    }

    std::unique_ptr<QQuickView> view;
};

} // namespace

TEST_F(DemoScene, EveryServiceReachesTheSceneWithItsAreasAndIsSubscribedLive)
{
    struct Row {
        const char* subject;
        const char* type;
        const char* name;
        const char* camera;
        const char* area; // nullptr: none
        int lineType;
        const char* color;
    } rows[] = {
        {kHuman, "HumanDetection", "People at the door", kEntrance, nullptr, 0, ""},
        {kCamLine, "CrossLineDetection", "Door line", kEntrance, nullptr, 0, ""},
        {kCounter, "CrossLineCounting", "Door counter", kEntrance, "door", 0, "#ffa500"},
        {kDensity, "AreaDensity", "Hall density", kEntrance, "hall", 1, "#00a5ff"},
        {kStay, "AreaStay", "Desk waiting time", kLobby, "desk", 1, "#00a5ff"},
        {kFace, "FaceRecognition", "Lobby faces", kLobby, nullptr, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.subject);
        QQuickItem* entry = item(QStringLiteral("service_") + r.subject);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(r.type, entry->property("type").toString().toStdString());
        EXPECT_EQ(r.name, entry->property("name").toString().toStdString());
        EXPECT_TRUE(entry->property("enabled").toBool());
        EXPECT_EQ(QStringLiteral("camera_") + r.camera, entry->parentItem()->objectName());
        EXPECT_EQ(r.area ? 1 : 0, entry->property("areaCount").toInt());
        if (r.area) {
            QQuickItem* area = item(QStringLiteral("area_%1_%2").arg(r.subject, r.area));
            ASSERT_NE(nullptr, area);
            EXPECT_EQ(r.lineType, area->property("lineType").toInt());
            EXPECT_EQ(QColor(r.color), area->property("color").value<QColor>());
            EXPECT_EQ(r.lineType == 1, area->property("inside").toBool());
        }
        // Subscribed: v2 services live, the camera line (v1) and the face
        // service on their event subjects.
        ASSERT_TRUE(waitFor([&] { return record(r.subject).userCount == 1; }, 10000));
        EXPECT_EQ(1u, record(r.subject).liveUserCount);
        if (r.subject == kCamLine || r.subject == kFace) {
            EXPECT_TRUE(waitFor([&] { return record(r.subject).eventSid != 0; }, 10000));
        }
        if (r.subject != kCamLine) {
            EXPECT_TRUE(waitFor([&] { return record(r.subject).liveSid != 0; }, 10000));
        }
    }
    // The area-stay thresholds come from the server's task list.
    EXPECT_TRUE(waitFor([&] { return item(QStringLiteral("service_") + kStay)->property("dwellTime").toInt() == 3; },
                        10000));
    EXPECT_EQ(2, service(kLobby, kStay)->gracePeriod());
    EXPECT_EQ(10, service(kLobby, kStay)->cooldownPeriod());
}

TEST_F(DemoScene, CountingFramesBecomeTheTextsOfTheLineAndTheZone)
{
    const QString door = QStringLiteral("area_%1_door").arg(kCounter);
    const QString hall = QStringLiteral("area_%1_hall").arg(kDensity);
    ASSERT_TRUE(waitFor([] { return record(kCounter).liveSid != 0 && record(kDensity).liveSid != 0; }, 10000));
    ASSERT_TRUE(orvtest::natsBarrier());
    // The frames' counts rise step by step (in 2, 4, 6; out 1, 2, 3), with
    // the two named counters of the line; the density's four steps reach 4
    // of at most 10.
    stream("task.demo.live.lc1", "CrossLineCounting", 3, {{"first_step", 1}, {"zone", "door"}});
    ASSERT_TRUE(waitFor([&] { return text(door) == "Door\nIn 6 / Out 3"; }, 10000)) << text(door).toStdString();
    QAiService* counter = service(kEntrance, kCounter);
    ASSERT_NE(nullptr, counter);
    counter->setShowLiveCounterName(true);
    EXPECT_EQ("Door\nIn 6 / Out 3\nToday: 6\nWeek: 16", text(door).toStdString());
    counter->setShowLiveCounterName(false);
    EXPECT_EQ("Door\nIn 6 / Out 3", text(door).toStdString());

    stream("task.demo.live.dc1", "DensityCounting", 4, {{"first_step", 1}, {"zone", "hall"}, {"max", 10}});
    ASSERT_TRUE(waitFor([&] { return text(hall) == "Hall 40% 4 / 10"; }, 10000)) << text(hall).toStdString();
    EXPECT_EQ("Door\nIn 6 / Out 3", text(door).toStdString()) << "the density frames leave the line alone";
}

TEST_F(DemoScene, TheStayTaskTracksItsVisitorInAlertsItAndLetsItGo)
{
    // The demo's visitor o1 enters the desk zone, stays a second more each
    // step (two steps a second), is alerted by the server from 3 s on and
    // leaves; o2 waits outside. A whole round: the visitor seen on its way to
    // the dwell time, then the zone alerted and calm again. (The lists start
    // anywhere in a round: one cleared after the visitor's last report below
    // the dwell time holds the alert and the calm of a round whose way there
    // it never saw.)
    const QString entry = QStringLiteral("service_") + kStay;
    // What the scene saw once the task's dwell time was known.
    ASSERT_TRUE(waitFor([&] { return item(entry)->property("dwellTime").toInt() == 3; }, 10000));
    item(entry)->setProperty("stayReports", QVariantList());
    item(entry)->setProperty("alertChanges", QVariantList());
    auto seenOnItsWay = [&](const QVariantList& reports, int before) {
        for (int i = 0; i < before && i < reports.size(); ++i) {
            const double progress = reports.at(i).toList().value(2).toDouble();
            if (progress > 0 && progress < 1)
                return true;
        }
        return false;
    };
    auto alertedThenCalm = [&] {
        const QVariantList changes = listOf(entry, "alertChanges");
        const QVariantList reports = listOf(entry, "stayReports");
        bool alerted = false;
        for (const QVariant& c : changes) {
            const QVariantList change = c.toList();
            if (change.value(0).toString() != "desk")
                continue;
            if (change.value(1).toBool())
                alerted = seenOnItsWay(reports, change.value(2).toInt());
            else if (alerted)
                return true;
        }
        return false;
    };
    // A dwell whose reports jumped from none to full never gets here.
    ASSERT_TRUE(waitFor(alertedThenCalm, 30000)) << listOf(entry, "alertChanges").size();

    const QVariantList reports = listOf(entry, "stayReports");
    bool full = false;
    for (const QVariant& v : reports) {
        const QVariantList r = v.toList();
        SCOPED_TRACE(QJsonDocument::fromVariant(r).toJson(QJsonDocument::Compact).toStdString());
        const int ms = r.value(3).toInt();
        EXPECT_EQ("o1", r.value(0).toString().toStdString()) << "only the object inside is reported";
        EXPECT_EQ(ms >= 3000, r.value(1).toBool());
        EXPECT_DOUBLE_EQ(std::min(ms / 3000.0, 1.0), r.value(2).toDouble()) << "progress towards the 3 s dwell time";
        const int tenths = ms / 100;
        EXPECT_EQ(QString::asprintf("00:%02d.%d", tenths / 10, tenths % 10), r.value(4).toString());
        full |= r.value(2).toDouble() == 1.0;
    }
    EXPECT_TRUE(full);
    // Both objects are tracked; the one outside shows no box.
    QQuickItem* waiting = item(QStringLiteral("stay_%1_o2").arg(kStay));
    ASSERT_NE(nullptr, waiting);
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_NE(nullptr, item(QStringLiteral("stay_%1_o1").arg(kStay)));
    EXPECT_EQ(2, item(entry)->property("stayCount").toInt());
}

TEST_F(DemoScene, RecognitionsShowTheirFacesCroppedLocallyOrDownloaded)
{
    // The demo's face service runs on the server's own machine: every other
    // recognition names its result picture as a local file, which is cropped
    // here; the others are fetched from the server.
    QAiService* face = service(kLobby, kFace);
    ASSERT_NE(nullptr, face);
    ASSERT_TRUE(face->sameMachine());
    auto shown = [&](bool local) {
        for (QQuickItem* image : items(QStringLiteral("face_"))) {
            const int step = image->objectName().section('-', -1).toInt();
            if ((step % 2 == 0) == local && image->property("status").toInt() == 1 /* Image.Ready */)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return shown(true) && shown(false); }, 30000)) << items("face_").size();

    // The face grown about its centre, as cut from the 640 x 480 picture.
    const QSize crop =
        QAiService::faceCropRect(QRectF(QPointF(0.4, 0.4), QPointF(0.4 + 0.2, 0.4 + 0.1)), QSize(640, 480)).size();
    const QJsonObject asked = faceRequests();
    QStringList announced;
    for (const QVariant& v : variantList(view->rootObject()->property("announcedFaces")))
        announced << v.toString();
    for (QQuickItem* image : items(QStringLiteral("face_"))) {
        if (image->property("status").toInt() != 1)
            continue;
        const QString id = image->objectName().mid(5);
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(crop, image->property("sourceSize").toSize());
        const bool local = id.section('-', -1).toInt() % 2 == 0;
        EXPECT_EQ(local ? 0 : 1, asked[id].toInt()) << "a local picture is not asked for, a remote one once";
        EXPECT_TRUE(announced.contains(id)) << "the data service passes every picture on";
    }
}

int main(int argc, char** argv)
{
    // The scene renders on the GUI thread, in software.
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_QUICK_BACKEND", "software");
    return orvtest::runDataServiceTests(argc, argv, "demo_ai", g_sim, [] { orv::registry::registerQmlTypes(); });
}
