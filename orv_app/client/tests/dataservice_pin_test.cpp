// A recording server whose certificate no authority vouches for is reached
// only through a pin in the client's database, and only once the data service
// has handed that database to the agents (its first session box does).
#include "SimulatorFixture.h"
#include "agentpinlookup.h"
#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"
#include "cardunagent.h"
#include "dataservice/zoltdataservice.h"
#include "sessionendsupport.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
std::unique_ptr<orvsim::Simulator> g_sim;

uint32_t login(IFederateBox* box)
{
    EXPECT_EQ(0u, box->Init(0, "127.0.0.1", g_sim->httpsPort(), "", 1, "admin", "admin", 0, "", ""));
    return box->AuthLogin(1, false, true, std::make_shared<ArdunAgentData::AuthLoginData>());
}

void release(IFederateBox*& box)
{
    box->Stop();
    box->Uninit();
    ReleaseFederateBox(&box);
}
} // namespace

TEST(DataServicePins, PinnedServerOnlyAfterTheDatabaseIsHandedOver)
{
    // The leaf is pinned in the client's own database from the start.
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
    const QString leaf = ready.value("state").toString() + "/tls/server.pem";
    ASSERT_TRUE(CertificatePinStore().pinFromCertificateFile("127.0.0.1", g_sim->httpsPort(), leaf));
    ASSERT_TRUE(AgentPinLookup::databasePath().isEmpty());

    // A box made past the data service: its agent sees no pins.
    IFederateBox* early = CreateFederateBox(0);
    EXPECT_NE(0u, login(early));
    release(early);

    // The data service's first box hands the database over first.
    IFederateBox* box = ZoltDataService::instance()->createFederateBox(0);
    EXPECT_EQ(GlobalData::instance()->databasePath(), AgentPinLookup::databasePath());
    EXPECT_EQ(0u, login(box));
    ZoltDataService::instance()->stop(); // the releaser thread takes the box
    EXPECT_EQ(nullptr, ZoltDataService::instance()->federateBox());
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("DISABLE_HANG_DETECT", "1");
    // Only the system's authorities: the simulator's test authority is not among them.
    qputenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    ::testing::InitGoogleTest(&argc, argv);
    if (!GlobalData::instance()->createLocalDatabase())
        return 2;
    CArdunAgent::CurlGlobalInit();
    g_sim = orvsim::Simulator::start("demo");
    const int rc = RUN_ALL_TESTS();
    orvtest::endDataServiceSession();
    g_sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
