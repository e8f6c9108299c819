// Figures of AI events from the server to QML: the simulator publishes
// HumanDetection events of one v2 service at 1, 100 and 1000 events/s over
// the server object's NATS link (TCP; with "--wss" WebSocket over TLS through
// the server's HTTPS port, the session signed in over HTTPS); an offscreen
// QML scene appends each
// humanDetect to a ListModel. Prints published and listed events, events/s,
// the publish-to-signal latency (p50, p95, p99, max) and the GUI time per
// event (GUI-thread CPU time of a run over its events). Prints figures;
// times nothing.
#include "aiservices/qaiservice.h"
#include "dataservice_testsupport.h"
#include "nats/natsclient.h"
#include "natsscenario.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// main puts this guid on the scenario's first camera and on the service entry, so the test can
// reach the service through the channel.
const char* const kChannel = "0b7d3c1e-0000-4000-8000-00000000e001";
const char* const kSubject = "iva.sub.bench.hd1";

// Latency is this value minus an event's timestamp, so the two compare only while the publisher
// stamps events in microseconds of the same machine's monotonic clock.
qint64 monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

double percentile(std::vector<qint64> v, double p)
{
    // size() - 1 is unsigned and would wrap round on an empty vector.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))]);
}

// run() reads the count alias by name, and the test writes service once the AI service is known.
// Renaming either property here breaks those string lookups.
const char* kScene = R"(
import QtQuick
Item {
    property var service
    property alias count: events.count
    ListModel { id: events }
    Connections {
        target: service
        function onHumanDetect(box, timestamp) {
            events.append({ x: box.x, y: box.y, w: box.width, h: box.height, t: timestamp })
        }
    }
}
)";

std::unique_ptr<orvsim::Simulator> g_sim;
bool g_wss = false;

// The session over HTTPS, so that the login server's object speaks WSS.
::testing::AssertionResult signInOverHttps()
{
    // Builds the session by hand: a box signs in, its session id and address go to the data
    // service, and only then does run() start.
    ZoltDataService* s = ZoltDataService::instance();
    IFederateBox* box = s->createFederateBox(0);
    if (!box || box->Init(0, "127.0.0.1", g_sim->httpsPort(), "", 1, "admin", "admin", 0, "", "") != 0 ||
        box->SetNotify(s) != 0)
        return ::testing::AssertionFailure() << "no session box";
    auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
    if (const uint32_t code = box->AuthLogin(s->nextRequestId(), true, true, login))
        return ::testing::AssertionFailure() << "sign-in failed " << std::hex << code;
    s->setIp(QStringLiteral("127.0.0.1"));
    s->setPort(uint(g_sim->httpsPort()));
    s->setUseSSL(true);
    s->setUsername(QStringLiteral("admin"));
    s->setSessionId(QString::fromStdString(login->auth_sid));
    if (s->run(false) != 0)
        return ::testing::AssertionFailure() << "run failed";
    // The 4 has to match the number of cameras in the scenario, as does the 4 that the TCP branch
    // passes to signInDataService.
    if (!orvtest::waitFor([&] { return s->quickDataReady() && s->channelTable().size() == 4; }, 20000))
        return ::testing::AssertionFailure() << "no cameras";
    return ::testing::AssertionSuccess();
}

struct Figures {
    int published = 0;
    int listed = 0;
    double seconds = 0;
    std::vector<qint64> latencyUs;
    qint64 guiCpuNs = 0; // GUI-thread CPU time of the whole run
};

// Points at the local Figures of the run in progress and is null between runs, so an event that
// arrives outside a run adds no latency sample.
Figures* g_current = nullptr;

// Counts the calling thread only. Both readings must therefore come from the GUI thread, and the
// publisher's work stays out of the figure.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Has the simulator stream count events at the given rate while this thread handles Qt events,
// then gathers the figures. The control request gets a thread of its own so that the event loop
// goes on while the request is out.
Figures run(QObject* scene, double rate, int count)
{
    Figures f;
    g_current = &f;
    // The ListModel is not emptied between steps, so each run counts from the length it found.
    const int listedBefore = QQmlProperty::read(scene, "count").toInt();
    std::atomic<bool> done{false};
    std::string reply;
    const QJsonObject body{{"server", "nvr1"}, {"subject", "task.bench.live.hd1"}, {"rate", rate}, {"count", count}};
    std::thread publisher([&] {
        reply = g_sim->control("POST", "/nats/stream", QJsonDocument(body).toJson().toStdString());
        done = true;
    });
    QElapsedTimer wall;
    wall.start();
    const qint64 cpuStart = threadCpuNs();
    auto listed = [&] { return QQmlProperty::read(scene, "count").toInt() - listedBefore; };
    // The loop sleeps until an event comes; the tick wakes it to look at the
    // publisher, so the CPU figure holds no busy waiting.
    QTimer tick;
    tick.start(10);
    // Waits for the publisher without a limit, then for the missing events up to the planned
    // duration plus 10 s. For 1000 events at 100/s that is 10000 + 10000 ms, measured from the
    // start of the run.
    while (!done || (listed() < count && wall.elapsed() < qint64(count / rate * 1000) + 10000))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    f.guiCpuNs = threadCpuNs() - cpuStart;
    // reply is a plain string written by the other thread; it may be read only after this join.
    publisher.join();
    f.seconds = wall.elapsed() / 1000.0;
    g_current = nullptr;
    // A reply that is not JSON parses to an empty object and shows as 0 published.
    f.published = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object()["published"].toInt();
    f.listed = listed();
    return f;
}

TEST(AiEventsBench, HumanDetectionToQmlListModel)
{
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
    NatsTiming timing;
    timing.tcpPort = quint16(ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt());
    ASSERT_GT(timing.tcpPort, 0);
    // Set before the sign-in, so that the port is in place when the server object opens its link.
    QArdunAutonomy::setNatsTiming(timing);
    if (g_wss)
        ASSERT_TRUE(signInOverHttps());
    else
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    QArdunAutonomy* login = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] {
        login = ZoltDataService::instance()->loginAutonomy();
        return login && login->subjectInfo(kSubject) != nullptr;
    }, 20000));
    const QString kind = login->natsClient() ? login->natsClient()->transportKind() : QString();
    // Without this check, figures of the wrong transport could be printed under the expected
    // heading.
    ASSERT_EQ(g_wss ? "WSS" : "TCP", kind.toStdString());
    QArdunChannel* channel = ZoltDataService::instance()->getChannel(kChannel);
    ASSERT_NE(nullptr, channel);
    auto* service = qobject_cast<QAiService*>(channel->getAiService(kSubject));
    ASSERT_NE(nullptr, service);
    login->subscribe(kSubject, true);
    ASSERT_NE(0u, login->subjectInfo(kSubject)->liveSid);
    orvtest::pump(500); // the subscription reaches the server

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl());
    std::unique_ptr<QObject> scene(component.create());
    ASSERT_TRUE(scene) << component.errorString().toStdString();
    QQmlProperty::write(scene.get(), "service", QVariant::fromValue<QObject*>(service));
    QObject::connect(service, &QAiService::humanDetect, [](QRectF, double timestamp) {
        if (g_current)
            g_current->latencyUs.push_back(monotonicUs() - qint64(timestamp));
    });

    std::printf("transport  rate/s  published  listed  events/s  p50_us  p95_us  p99_us  max_us  gui_cpu_us/event\n");
    // The counts keep the runs short: 10 s, 10 s and 5 s of publishing.
    const struct {
        double rate;
        int count;
    } steps[] = {{1, 10}, {100, 1000}, {1000, 5000}};
    for (const auto& step : steps) {
        const Figures f = run(scene.get(), step.rate, step.count);
        // Reading, parsing, signalling and the scene's append, with the
        // idle event loop's share spread over the events.
        const double gui = f.listed > 0 ? double(f.guiCpuNs) / f.listed / 1000.0 : 0;
        std::printf("%-9s  %6.0f  %9d  %6d  %8.1f  %6.0f  %6.0f  %6.0f  %6.0f  %16.1f\n", qPrintable(kind), step.rate, f.published,
                    f.listed, f.seconds > 0 ? f.listed / f.seconds : 0, percentile(f.latencyUs, 0.50),
                    percentile(f.latencyUs, 0.95), percentile(f.latencyUs, 0.99), percentile(f.latencyUs, 1.0), gui);
    }
    login->unsubscribe(kSubject, true);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the variable when the application object is created, so it has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i)
        g_wss = g_wss || std::strcmp(argv[i], "--wss") == 0;
    // The scenario file lives in this directory, which is deleted with the object, so it must
    // outlast the test run.
    QTemporaryDir dir;
    const QString scenario = orvtest::writeNatsScenario(dir.path(), [](QJsonObject& server) {
        if (g_wss)
            server["nats"] = QJsonObject{{"websocket", true}};
        const QJsonObject data{{"ai_service_name", "People"}, {"version", "2.4.0"}, {"status", "enable"}};
        server["iva_info_list"] = QJsonArray{QJsonObject{
            {"subj_name", kSubject}, {"type", "HumanDetection"}, {"channel_guid", kChannel}, {"data", data}}};
        // Qt's JSON values are copies: the changed camera goes back into the array and the array
        // back into the server, or the new guid would be lost.
        QJsonArray cameras = server["cameras"].toArray();
        QJsonObject first = cameras[0].toObject();
        first["guid"] = kChannel;
        cameras[0] = first;
        server["cameras"] = cameras;
    });
    if (scenario.isEmpty())
        return 2;
    return orvtest::runDataServiceTests(argc, argv, scenario.toStdString().c_str(), g_sim);
}
