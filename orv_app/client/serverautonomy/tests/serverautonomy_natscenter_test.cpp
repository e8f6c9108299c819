// A Center's server reached through the Center's proxy: the server object
// takes its NATS token and its WebSocket link through
// /orvcenter/autonomies/<lid>/… (the simulator's Center runs the server's own
// router, whose WebSocket path relays to its nats-server), goes direct when
// the route flips, and makes no TCP connection while the proxy is required.
#include "dataservice_testsupport.h"
#include "nats/natsclient.h"
#include "serverautonomy/qardunautonomy.h"
#include "settings/zoltsetting.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
orvtest::LogCapture* g_log = nullptr;
const char* const kLid = "00000000000000000000000000000A02"; // rs2 in the Center's list

using orvtest::waitFor;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QJsonObject ready()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object()["servers"].toObject();
}

int httpPortOf(const char* server)
{
    return ready()[server].toObject()["http"].toInt();
}

QJsonObject natsState()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/nats"))).object()["rs2"].toObject();
}

// The route through the Center: the lab switch that proxies every server
// (the probes decide it otherwise; their own test is the data service's).
void routeViaCenter(bool on)
{
    ZoltSetting::instance()->setForceAutonomyProxy(on);
}

// rs2 as the Center lists it; NATS announced over WebSocket (or TCP only).
std::unique_ptr<QArdunAutonomy> rs2(bool webSocket)
{
    AutonomyConnectInfo info;
    info.serverKey = webSocket ? "rs2-ws" : "rs2-tcp";
    info.lid = kLid;
    info.host = "127.0.0.1";
    info.port = httpPortOf("rs2");
    info.sid = orvsim::adminSessionId(httpPortOf("rs2"));
    info.userName = "admin";
    auto a = std::make_unique<QArdunAutonomy>(info, nullptr);
    ArdunAgentData::ThirdPartyFunction nats{"nats", "enable", "", {"nats_server"}};
    ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj list;
    list.services.push_back({"nats", "", {nats}});
    if (webSocket)
        list.services.back().functions.push_back({"websocket", "enable", "nats", {}});
    a->updateServiceSupport(&list);
    return a;
}

bool linkUp(QArdunAutonomy* a, int ms = 15000)
{
    return waitFor([a] { return a->natsClient() && a->natsClient()->isConnected() && a->hasNatsToken(); }, ms);
}

class NatsThroughCenter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        NatsTiming timing;
        timing.backoffBaseMs = 100;
        timing.backoffMaxMs = 1000;
        timing.connectTimeoutMs = 3000;
        timing.slowConnectTimeoutMs = 3000;
        timing.tcpPort = quint16(natsState()["port"].toInt());
        ASSERT_GT(timing.tcpPort, 0) << "the simulator runs no nats-server for rs2";
        QArdunAutonomy::setNatsTiming(timing);
        // A session whose login address is the Center's, so that the
        // Center's routes apply to the servers it lists.
        ASSERT_TRUE(orvtest::signInDataService(httpPortOf("rs2"), 2));
        ds()->setIsFederate(true);
        ds()->setPort(uint(httpPortOf("center1")));
    }
    static void TearDownTestSuite()
    {
        routeViaCenter(false);
        ds()->setIsFederate(false);
        ds()->setPort(uint(httpPortOf("rs2")));
    }
};

} // namespace

TEST_F(NatsThroughCenter, WebSocketLinkGoesThroughTheProxyAndDirectWhenTheRouteFlips)
{
    routeViaCenter(true);
    g_log->clear();
    const int relaysBefore = natsState()["ws_relays"].toInt();
    auto a = rs2(true);
    const QString viaCenter = QStringLiteral("ws://127.0.0.1:%1/orvcenter/autonomies/%2/orvpro/nats")
                                  .arg(httpPortOf("center1"))
                                  .arg(kLid);
    EXPECT_EQ(viaCenter, a->buildNatsWsUrl());
    ASSERT_TRUE(linkUp(a.get()));
    EXPECT_EQ("WS", a->natsClient()->transportKind().toStdString());
    EXPECT_EQ(1, g_log->count("[AutonomyProxy] NATS WS via Center proxy lid=" + QString(kLid)));
    EXPECT_GT(natsState()["ws_relays"].toInt(), relaysBefore);
    ASSERT_TRUE(waitFor([&] { return a->natsRetryCount() == 0 && natsState()["served_lists"].toInt() > 0; }, 20000));

    // The same route again keeps the link; a direct route reconnects once.
    // Watched by a guarded pointer, not by address: a later client can be
    // allocated where the replaced one was freed.
    const QPointer<Nats::Client> before = a->natsClient();
    emit ds()->autonomyProxyRouteChanged(kLid, true);
    orvtest::pump(600);
    EXPECT_EQ(before.data(), a->natsClient());
    routeViaCenter(false);
    emit ds()->autonomyProxyRouteChanged(kLid, false);
    ASSERT_TRUE(waitFor([&] { return before.isNull() && linkUp(a.get(), 10); }, 15000));
    EXPECT_EQ(QStringLiteral("ws://127.0.0.1:%1/orvpro/nats").arg(httpPortOf("rs2")), a->buildNatsWsUrl());
    a->resetConnection();
}

TEST_F(NatsThroughCenter, TcpOnlyServerBehindTheProxyIsNeverConnectedAndWarnsOnce)
{
    routeViaCenter(true);
    g_log->clear();
    auto a = rs2(false);
    ASSERT_TRUE(waitFor([&] { return a->natsRetryCount() >= 4; }, 15000));
    EXPECT_EQ(1, g_log->count("[AutonomyProxy] NATS TCP suppressed lid=" + QString(kLid)));
    EXPECT_GE(g_log->count("[AutonomyProxy] NATS TCP suppressed (rate-limited)"), 2);
    EXPECT_EQ(0, g_log->count("nats connected via"));
    EXPECT_FALSE(a->natsClient() && a->natsClient()->isConnected());
    a->resetConnection();
    routeViaCenter(false);
}

int main(int argc, char** argv)
{
    // The Center scenario with NATS (WebSocket too) on rs2.
    QTemporaryDir dir;
    QFile center(qEnvironmentVariable("ORV_SOURCE_DIR") + "/simulator/scenarios/center.json");
    if (!center.open(QIODevice::ReadOnly))
        return 2;
    QJsonObject scenario = QJsonDocument::fromJson(center.readAll()).object();
    QJsonArray servers = scenario["servers"].toArray();
    for (int i = 0; i < servers.size(); ++i) {
        QJsonObject s = servers[i].toObject();
        if (s["name"].toString() == "rs2") {
            s["nats"] = QJsonObject{{"websocket", true}};
            servers[i] = s;
        }
    }
    scenario["servers"] = servers;
    const QString path = dir.path() + "/center-nats.json";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(scenario).toJson()) <= 0)
        return 2;
    out.close();
    orvtest::LogCapture log(QtDebugMsg, true);
    g_log = &log;
    return orvtest::runDataServiceTests(argc, argv, path.toStdString().c_str(), g_sim);
}
