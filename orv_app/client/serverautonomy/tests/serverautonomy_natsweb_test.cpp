// The server object's NATS link over the server's web port (WebSocket relayed
// by the simulator to its nats-server, "ws" on HTTP, "wss" on HTTPS) and over
// a NATS port that speaks TLS: a certificate no trusted authority signed is
// accepted only through a pin of the NATS port or of the web port.
#include "appstate/certificatepinstore.h"
#include "dataservice_testsupport.h"
#include "nats/natsclient.h"
#include "natsscenario.h"
#include "serverautonomy/qardunautonomy.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
int g_natsPort = 0;
std::string g_sid;
orvtest::LogCapture* g_log = nullptr;

using orvtest::waitFor;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QJsonObject natsState()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/nats"))).object()["nvr1"].toObject();
}

std::unique_ptr<QArdunAutonomy> member(const char* key, bool https)
{
    AutonomyConnectInfo info;
    info.serverKey = key;
    info.host = "localhost";
    info.port = https ? g_sim->httpsPort() : g_sim->httpPort();
    info.useSSL = https;
    info.sid = g_sid;
    info.userName = "admin";
    info.status = 0;
    return std::make_unique<QArdunAutonomy>(info, nullptr);
}

// NATS announced over TCP, or over WebSocket at `wsPath` when given.
void announceNats(QArdunAutonomy* a, const char* wsPath = nullptr)
{
    ArdunAgentData::ThirdPartyFunction nats{"nats", "enable", "", {"nats_server"}};
    ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj list;
    list.services.push_back({"nats", "", {nats}});
    if (wsPath)
        list.services.back().functions.push_back({"websocket", "enable", wsPath, {}});
    a->updateServiceSupport(&list);
}

bool linkUp(QArdunAutonomy* a, int ms = 15000)
{
    return waitFor([a] { return a->natsClient() && a->natsClient()->isConnected() && a->hasNatsToken(); }, ms);
}

QSslCertificate certificate(const char* file)
{
    const QString dir = QFileInfo(QString::fromStdString(g_sim->caFile())).absolutePath();
    const auto certs = QSslCertificate::fromPath(dir + "/" + file);
    return certs.isEmpty() ? QSslCertificate() : certs.front();
}

void removePins()
{
    CertificatePinStore pins;
    for (int port : {g_natsPort, g_sim->httpPort(), g_sim->httpsPort()})
        pins.remove("localhost", port);
}

// While it lives, the simulator's authority is trusted no more.
class UntrustedAuthority {
public:
    UntrustedAuthority() : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration tls = m_saved;
        tls.setCaCertificates({});
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    ~UntrustedAuthority() { QSslConfiguration::setDefaultConfiguration(m_saved); }

private:
    QSslConfiguration m_saved;
};

class NatsWeb : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        NatsTiming timing;
        timing.backoffBaseMs = 100;
        timing.backoffMaxMs = 1000;
        timing.connectTimeoutMs = 3000;
        timing.slowConnectTimeoutMs = 3000;
        g_natsPort = natsState()["port"].toInt();
        ASSERT_GT(g_natsPort, 0) << "the simulator runs no nats-server";
        ASSERT_TRUE(natsState()["tls"].toBool());
        timing.tcpPort = quint16(g_natsPort);
        QArdunAutonomy::setNatsTiming(timing);
        g_sid = orvsim::adminSessionId(g_sim->httpPort());
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    }
    void TearDown() override { removePins(); }
};

} // namespace

TEST_F(NatsWeb, LoginServerReachesNatsOverWebSocketThroughItsWebPort)
{
    ASSERT_TRUE(waitFor([] { return ds()->loginAutonomy() != nullptr; }, 10000));
    QArdunAutonomy* login = ds()->loginAutonomy();
    ASSERT_TRUE(login->isServiceSupported("nats", "websocket", QString()));
    ASSERT_TRUE(linkUp(login));
    EXPECT_EQ("WS", login->natsClient()->transportKind().toStdString());
    EXPECT_EQ(QStringLiteral("ws://127.0.0.1:%1/orvpro/nats").arg(g_sim->httpPort()), login->buildNatsWsUrl());
    // The service list came back over the relay, and the link stays.
    ASSERT_TRUE(waitFor([&] { return natsState()["served_lists"].toInt() > 0 && login->natsRetryCount() == 0; }, 20000));
    EXPECT_GE(natsState()["ws_relays"].toInt(), 1);
    EXPECT_TRUE(linkUp(login, 10));
}

TEST_F(NatsWeb, HttpsServerGivesWssOnItsWebPort)
{
    auto a = member("wss-member", true);
    announceNats(a.get(), "nats");
    ASSERT_TRUE(linkUp(a.get()));
    EXPECT_EQ("WSS", a->natsClient()->transportKind().toStdString());
    a->resetConnection();
}

TEST_F(NatsWeb, UntrustedCertificateNeedsAPinOfTheNatsOrTheWebPort)
{
    const QString leaf = CertificatePinStore::fingerprint(certificate("server.pem"));
    const QString other = CertificatePinStore::fingerprint(certificate("ca.pem"));
    ASSERT_FALSE(leaf.isEmpty());
    // The token comes over the web port: over HTTPS it needs that port's
    // pin too, so the NATS port's own pin is tried behind an HTTP web port
    // (its INFO line asks for TLS).
    struct Case {
        const char* name;
        bool trusted;       // the simulator's authority is known
        bool https;         // the member's web port
        const char* wsPath; // WSS on the web port instead of TLS on the NATS port
        int pinPort;        // 0: no pin; -1: the member's web port
        bool otherCertificate;
        bool connects;
    } cases[] = {
        {"trusted authority", true, true, nullptr, 0, false, true},
        {"no pin", false, false, nullptr, 0, false, false},
        {"pin of the NATS port", false, false, nullptr, g_natsPort, false, true},
        {"pin of the web port", false, false, nullptr, -1, false, true},
        {"pin of another certificate", false, false, nullptr, g_natsPort, true, false},
        {"https, pin of the web port", false, true, nullptr, -1, false, true},
        {"wss, pin of the web port", false, true, "nats", -1, false, true},
    };
    for (const Case& c : cases) {
        std::optional<UntrustedAuthority> untrusted;
        if (!c.trusted)
            untrusted.emplace();
        auto a = member(c.name, c.https);
        CertificatePinStore pins;
        if (c.pinPort != 0) {
            ASSERT_TRUE(pins.pin("localhost", c.pinPort < 0 ? a->port() : c.pinPort, c.otherCertificate ? other : leaf))
                << c.name;
        }
        g_log->clear();
        announceNats(a.get(), c.wsPath);
        if (c.connects) {
            ASSERT_TRUE(linkUp(a.get())) << c.name;
            // A "nats" URL keeps its kind when the INFO line turns it to TLS.
            EXPECT_EQ(c.wsPath ? "WSS" : c.https ? "TLS" : "TCP", a->natsClient()->transportKind().toStdString())
                << c.name;
            EXPECT_EQ(0, g_log->count("[TlsPeerTrust]")) << c.name;
        } else {
            ASSERT_TRUE(waitFor([&] { return a->natsRetryCount() >= 2; }, 20000)) << c.name;
            EXPECT_EQ(0, g_log->count("nats connected via")) << c.name;
            EXPECT_GE(g_log->count("[TlsPeerTrust] nats untrusted certificate rejected"), 1) << c.name;
        }
        a->resetConnection();
        removePins();
    }
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString path = orvtest::writeNatsScenario(dir.path(), [](QJsonObject& server) {
        server["nats"] = QJsonObject{{"websocket", true}, {"tls", true}};
    });
    if (path.isEmpty())
        return 2;
    orvtest::LogCapture log(QtDebugMsg, true);
    g_log = &log;
    return orvtest::runDataServiceTests(argc, argv, path.toStdString().c_str(), g_sim);
}
