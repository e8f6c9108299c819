// The server object's NATS link against the simulator with its nats-server:
// the token from the configuration CGI (and the replies that give none), the
// connection and its service-list request, back-off, coalescing of retries,
// token rotation, TLS that an INFO line cannot switch off, and reset.
#include "dataservice_testsupport.h"
#include "nats/natsclient.h"
#include "natsscenario.h"
#include "serverautonomy/qardunautonomy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
int g_natsPort = 0;
std::string g_sid;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

using orvtest::pump;
using orvtest::waitFor;

// Log lines of the test program, to count what the objects did.
orvtest::LogCapture* g_log = nullptr;
int linesWith(const QString& text)
{
    return g_log->count(text);
}

QString currentToken()
{
    const auto reply = orvsim::httpRequest(g_sim->httpPort(), "GET",
                                           "/orvpro/apis/nats_config.cgi?act=get_security_token&sid=" + g_sid);
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object()["orv-nats-token"].toString();
}

void addFault(const QJsonObject& rule)
{
    g_sim->control("POST", "/faults", QJsonDocument(rule).toJson(QJsonDocument::Compact).toStdString());
}

// An object of the server list pointing at the simulator, with services
// that announce NATS over TCP.
std::unique_ptr<QArdunAutonomy> member(const char* host, bool tls = false)
{
    AutonomyConnectInfo info;
    info.serverKey = std::string("member-") + host + (tls ? "-tls" : "");
    info.host = host;
    info.port = tls ? g_sim->httpsPort() : g_sim->httpPort();
    info.useSSL = tls;
    info.sid = g_sid;
    info.userName = "admin";
    info.status = 0;
    return std::make_unique<QArdunAutonomy>(info, nullptr);
}

void announceNats(QArdunAutonomy* a)
{
    ArdunAgentData::ThirdPartyFunction f;
    f.name = "nats";
    f.status = "enable";
    f.capabilities = {"nats_server"};
    ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj list;
    list.services.push_back({"nats", "", {f}});
    a->updateServiceSupport(&list);
}

bool linkUp(QArdunAutonomy* a, int ms = 15000)
{
    return waitFor([a] { return a->natsClient() && a->natsClient()->isConnected() && a->hasNatsToken(); }, ms);
}

} // namespace

TEST(NatsTiming, BackOffDoublesFromFiveSecondsToTenMinutes)
{
    const NatsTiming saved = QArdunAutonomy::natsTiming();
    QArdunAutonomy::setNatsTiming(NatsTiming{});
    const int expected[] = {5000, 10000, 20000, 40000, 80000, 160000, 320000, 600000, 600000};
    for (int step = 0; step < 9; ++step)
        EXPECT_EQ(expected[step], QArdunAutonomy::natsBackoffDelay(step)) << step;
    EXPECT_EQ(600000, QArdunAutonomy::natsBackoffDelay(40));
    QArdunAutonomy::setNatsTiming(saved);
}

class NatsLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Short delays: the back-off rule is the same, only its unit differs.
        NatsTiming timing;
        timing.backoffBaseMs = 100;
        timing.backoffMaxMs = 2000;
        timing.connectTimeoutMs = 3000;
        timing.slowConnectTimeoutMs = 3000;
        const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
        g_natsPort = ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt();
        ASSERT_GT(g_natsPort, 0) << "the simulator runs no nats-server";
        timing.tcpPort = quint16(g_natsPort);
        QArdunAutonomy::setNatsTiming(timing);
        g_sid = orvsim::adminSessionId(g_sim->httpPort());
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    }
    void TearDown() override { g_sim->control("DELETE", "/faults"); }
};

TEST_F(NatsLink, LoginServerConnectsWithItsTokenAndGetsItsServiceList)
{
    ASSERT_TRUE(waitFor([] { return ds()->loginAutonomy() != nullptr; }, 10000));
    QArdunAutonomy* login = ds()->loginAutonomy();
    ASSERT_TRUE(login->isServiceSupported("nats", "nats", "nats_server"));
    ASSERT_TRUE(linkUp(login));
    EXPECT_EQ("TCP", login->natsClient()->transportKind().toStdString());

    // The server's own client serves the list: the object stays connected
    // and its back-off starts over.
    auto served = [] {
        return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/nats")))
            .object()["nvr1"]
            .toObject()["served_lists"]
            .toInt();
    };
    ASSERT_TRUE(waitFor([&] { return served() > 0 && login->natsRetryCount() == 0 && linkUp(login, 10); }, 20000));
    // Neither the NATS token nor the session id reaches a log line.
    const QString token = currentToken();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(0, linesWith(token));
    EXPECT_EQ(0, linesWith(ds()->getSessionId()));
}

TEST_F(NatsLink, TokenRepliesWithoutATokenAreRetriedWithBackOff)
{
    struct Case {
        const char* name;
        QJsonObject fault;
    } cases[] = {
        {"no token key", {{"kind", "status"}, {"status", 200}, {"body", "{\"ret_code\": 0}"}}},
        {"refused with a token",
         {{"kind", "status"}, {"status", 200}, {"body", "{\"ret_code\": 3, \"orv-nats-token\": \"x\"}"}}},
        {"no JSON", {{"kind", "status"}, {"status", 200}, {"body", "<html>busy</html>"}}},
        {"server error", {{"kind", "status"}, {"status", 500}, {"body", "oops"}}},
        {"oversized", {{"kind", "oversized"}, {"size", 9 * 1024 * 1024}}},
    };
    for (const Case& c : cases) {
        QJsonObject rule = c.fault;
        rule["path"] = "/orvpro/apis/nats_config.cgi";
        rule["count"] = 1;
        addFault(rule);
        auto a = member("127.0.0.1");
        announceNats(a.get()); // asks for the token at once
        ASSERT_TRUE(waitFor([&] { return a->pendingNatsStepMs() > 0; }, 15000)) << c.name;
        EXPECT_FALSE(a->hasNatsToken()) << c.name;
        EXPECT_EQ(1, a->natsRetryCount()) << c.name;
        EXPECT_EQ(QArdunAutonomy::natsBackoffDelay(0), a->pendingNatsStepMs()) << c.name;
        // The retry (no fault left) gets the token and connects.
        ASSERT_TRUE(linkUp(a.get())) << c.name;
        a->resetConnection();
        EXPECT_EQ(-1, a->pendingNatsStepMs());
        EXPECT_EQ(nullptr, a->natsClient());
    }
}

TEST_F(NatsLink, DisconnectRouteChangeAndNoRespondersInOneStepGiveOneConnect)
{
    auto a = member("localhost");
    announceNats(a.get());
    ASSERT_TRUE(linkUp(a.get()));
    pump(200);
    g_log->clear();
    a->natsReconnect();         // the link was lost
    a->scheduleNatsReconnect(); // the proxy route changed
    a->natsReconnect();         // the service list found no responders
    ASSERT_TRUE(waitFor([&] { return linesWith("localhost nats close connection") >= 1; }, 10000));
    pump(1000); // well past any back-off step these counts give
    EXPECT_EQ(1, linesWith("localhost nats close connection"));
    ASSERT_TRUE(linkUp(a.get()));

    // Reset cancels what is pending: nothing connects afterwards.
    a->natsReconnect();
    EXPECT_GT(a->pendingNatsStepMs(), 0);
    a->resetConnection();
    EXPECT_EQ(-1, a->pendingNatsStepMs());
    g_log->clear();
    pump(1000);
    EXPECT_EQ(0, linesWith("localhost nats"));
}

TEST_F(NatsLink, RotatedTokenIsFetchedAgain)
{
    auto a = member("127.0.0.1");
    announceNats(a.get());
    ASSERT_TRUE(linkUp(a.get()));
    // Watched by a guarded pointer, not by address: the link may be renewed
    // more than once (the server's own client, kicked too, is back later than
    // ours, so the first service-list request finds no responder), and a
    // later client can be allocated where the first one was freed.
    const QPointer<Nats::Client> before = a->natsClient();
    const QString oldToken = currentToken();
    g_sim->control("POST", "/nats/rotate", "{\"server\":\"nvr1\"}");
    ASSERT_NE(oldToken, currentToken());
    // The old client is gone only once the server refused its token; what
    // connects after that holds the new one.
    ASSERT_TRUE(waitFor([&] { return before.isNull() && linkUp(a.get(), 10); }, 20000));
}

TEST_F(NatsLink, HttpsServerAsksForTlsOnItsNatsPort)
{
    // The simulator's NATS has no TLS: the TLS handshake fails at every step
    // and the token never goes out in clear.
    g_log->clear();
    auto a = member("localhost", true);
    announceNats(a.get());
    ASSERT_TRUE(waitFor([&] { return a->natsClient() != nullptr; }, 15000));
    EXPECT_EQ("TLS", a->natsClient()->transportKind().toStdString());
    ASSERT_TRUE(waitFor([&] { return a->natsRetryCount() >= 2; }, 20000));
    EXPECT_FALSE(a->natsClient() && a->natsClient()->isConnected());
    EXPECT_GE(linesWith("localhost nats TLS error:"), 1);
    a->resetConnection();
}

// Last: it signs the session out.
TEST_F(NatsLink, LogoutStopsEveryRetry)
{
    QArdunAutonomy* login = ds()->loginAutonomy();
    ASSERT_TRUE(login && linkUp(login));
    // A token reply without a token: its retry is pending at logout. The
    // login server's object asks for no token until this one got the faulty
    // reply, or it could take it first.
    addFault({{"kind", "status"}, {"status", 200}, {"body", "{\"ret_code\": 0}"},
              {"path", "/orvpro/apis/nats_config.cgi"}, {"count", 1}});
    auto a = member("127.0.0.1");
    announceNats(a.get());
    ASSERT_TRUE(waitFor([&] { return a->pendingNatsStepMs() > 0; }, 15000));
    ASSERT_FALSE(a->hasNatsToken());
    // No events run from here to logout: both retries are still pending.
    login->natsReconnect();
    ASSERT_GT(login->pendingNatsStepMs(), 0);

    ds()->logout();
    EXPECT_EQ(-1, login->pendingNatsStepMs()) << "the login server's object is reset";
    a->natsReconnect(); // a loss after logout schedules nothing
    g_log->clear();
    pump(1500); // past the pending token retry
    EXPECT_FALSE(a->hasNatsToken());
    EXPECT_EQ(nullptr, a->natsClient());
    EXPECT_EQ(0, linesWith("127.0.0.1 nats"));
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString path = orvtest::writeNatsScenario(dir.path());
    if (path.isEmpty())
        return 2;
    orvtest::LogCapture log(QtDebugMsg, true);
    g_log = &log;
    return orvtest::runDataServiceTests(argc, argv, path.toStdString().c_str(), g_sim);
}
