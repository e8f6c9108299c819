// The data service with a real session box on the simulator's demo server
// (the four cameras reach cameraModel), and its box callbacks driven from
// worker threads: the error-code table, the notice dispatch with its rights
// rule, failover notices from several threads, session start types, stop,
// renewal, the address probe, the special code and the registry messages.
#include "SimulatorFixture.h"
#include "agentpinlookup.h"
#include "appstate/globaldata.h"
#include "cardunagent.h"
#include "cautonomy.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "settings/listmodeltypes.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

using namespace ArdunAgentData;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

bool waitFor(const std::function<bool()>& cond, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (cond())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return cond();
}

void pump(int ms)
{
    waitFor([] { return false; }, ms);
}

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// A direct box that records how the data service drives it. The counters live
// outside: the releaser deletes the box on its own thread.
struct BoxRecord {
    std::atomic<int> startType{-99}, nasType{-99}, starts{0}, stops{0}, takeovers{0}, releases{0};
};

class RecordingBox : public CAutonomy {
public:
    explicit RecordingBox(std::shared_ptr<BoxRecord> rec) : m_rec(std::move(rec)) {}
    uint32_t Start(int32_t type) override
    {
        m_rec->startType = type;
        ++m_rec->starts;
        return 0;
    }
    uint32_t Stop() override
    {
        ++m_rec->stops;
        return CAutonomy::Stop();
    }
    void SetNasOSType(int32_t type) override { m_rec->nasType = type; }
    void getRuleServerByServerGuid(std::string, bool takenOver) override
    {
        ++(takenOver ? m_rec->takeovers : m_rec->releases);
    }

private:
    std::shared_ptr<BoxRecord> m_rec;
};

ArdunServerInfo notice(int type, int action)
{
    ArdunServerInfo r;
    r.notice_reason.type = type;
    r.notice_reason.action = action;
    return r;
}

FederateErrorRecord error(uint32_t code, const std::string& message = {})
{
    FederateErrorRecord e;
    e.host = "127.0.0.1";
    e.error_code = static_cast<int32_t>(code);
    e.message = message;
    return e;
}

// Runs f on a thread of its own, as a box thread calls the service.
void onBoxThread(const std::function<void()>& f)
{
    std::thread t(f);
    t.join();
}

QStringList modelNames()
{
    QStringList names;
    TreeModel* m = ds()->cameraModel();
    for (int i = 0; i < m->rowCount(); ++i)
        names << qobject_cast<QArdunChannel*>(m->itemAt(i).value<QObject*>())->channelName();
    return names;
}

} // namespace

TEST(DataServiceSession, DemoServerFourCamerasReachCameraModel)
{
    ZoltDataService* s = ds();
    QSignalSpy ready(s, &ZoltDataService::quickDataReadyChanged);
    IFederateBox* box = s->createFederateBox(0);
    ASSERT_NE(nullptr, box);
    // The agents see the client's pin database from the first box on.
    EXPECT_EQ(GlobalData::instance()->databasePath(), AgentPinLookup::databasePath());
    ASSERT_EQ(0u, box->Init(0, "127.0.0.1", g_sim->httpPort(), "", 0, "admin", "admin", 0, "", ""));
    ASSERT_EQ(0u, box->SetNotify(s));
    auto login = std::make_shared<AuthLoginData>();
    ASSERT_EQ(0u, box->AuthLogin(s->nextRequestId(), true, true, login));
    s->setIp(QStringLiteral("127.0.0.1"));
    s->setPort(uint(g_sim->httpPort()));
    s->setUsername(QStringLiteral("admin"));
    s->setSessionId(QString::fromStdString(login->auth_sid));
    EXPECT_EQ(0u, s->run(false));
    EXPECT_TRUE(s->isLoggedIn());
    EXPECT_TRUE(GlobalData::instance()->enableProfile()); // usage sampling follows the login
    ASSERT_TRUE(waitFor([&] { return s->quickDataReady() && s->cameraModel()->rowCount() == 4; }))
        << s->cameraModel()->rowCount();
    EXPECT_EQ((QStringList{"Entrance", "Parking", "Lobby", "Warehouse"}), modelNames());
    EXPECT_EQ(1, ready.count());
    EXPECT_EQ(QStringLiteral("2.1.0.0"), s->serverVersion());
    ASSERT_TRUE(waitFor([&] { return s->connectStatus() == ZoltDataService::Connected; }));

    // A camera removed by the server leaves the model at once and its object
    // is deleted later.
    QArdunChannel* lobby = s->channelTable().value(
        qobject_cast<QArdunChannel*>(s->cameraModel()->itemAt(2).value<QObject*>())->channelID());
    QPointer<QArdunChannel> guard(lobby);
    QSignalSpy removed(lobby, &QArdunChannel::removed);
    auto change = notice(ZoltDataService::Channel_List, 3000);
    auto rec = std::make_shared<ChannelInformation::ChannelObj>();
    rec->channel_guid = lobby->channelID().toStdString();
    rec->retrieve = 1;
    change.channel_information.channel_list = {rec};
    onBoxThread([&] { s->OnFederateBoxDataReady(&change); });
    ASSERT_TRUE(waitFor([&] { return s->cameraModel()->rowCount() == 3; }));
    EXPECT_EQ(1, removed.count());
    EXPECT_TRUE(guard); // still alive for QML bindings that hold it
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }, 5000));

    EXPECT_EQ(0u, s->stop());
    EXPECT_EQ(nullptr, s->federateBox());
    EXPECT_EQ(0u, s->stop()); // once per session
}

TEST(DataServiceSession, RunStartTypesAndStopOnce)
{
    ZoltDataService* s = ds();
    struct Case {
        bool keldrum;
        int nas;
        bool vodizArg;
        int expectType, expectNas;
    } cases[] = {
        {false, ZoltDataService::Meros, false, 0, 0},
        {false, ZoltDataService::Peloscloud, false, 0, 0}, // announced as Meros
        {true, ZoltDataService::Daros, false, 6, 3},       // archive server whatever the prefix
        {false, ZoltDataService::Meros, true, 2, 0},       // a Vodiz login
    };
    int n = 0;
    for (const auto& c : cases) {
        auto rec = std::make_shared<BoxRecord>();
        s->setSessionFlags(false, c.keldrum, false);
        s->setNasOSType(c.nas);
        s->setSessionId(QStringLiteral("sid-%1").arg(++n));
        s->adoptFederateBox(new RecordingBox(rec));
        EXPECT_EQ(0u, s->run(c.vodizArg));
        EXPECT_EQ(c.expectType, rec->startType.load()) << n;
        EXPECT_EQ(c.expectNas, rec->nasType.load()) << n;
        EXPECT_EQ(0u, s->stop());
        EXPECT_EQ(0u, s->stop());
        EXPECT_EQ(1, rec->stops.load()) << "stop runs once per session";
        EXPECT_EQ(nullptr, s->federateBox());
    }
    s->setSessionFlags(false, false, false);
    s->setNasOSType(ZoltDataService::Meros);
    // Without a box run reports it and starts nothing.
    s->setSessionId(QStringLiteral("sid-nobox"));
    EXPECT_EQ(0xD3100302u, s->run(false));
}

TEST(DataServiceNotify, ErrorCodeTable)
{
    ZoltDataService* s = ds();
    s->setSessionId(QStringLiteral("live-sid"));
    s->adoptFederateBox(new RecordingBox(std::make_shared<BoxRecord>())); // a fresh box re-arms the re-login
    struct Case {
        uint32_t code;
        std::string message;
        bool web;
        int authResults; // authenticationResult signals
        uint authCode;
        int sidValidity;
        bool sidCleared;
    } cases[] = {
        {0x96000019, "", false, 1, 0x96000019, 0, true},
        {0xFFFFFFFF, "server said: authentication Error", false, 1, 0xFFFFFFFF, 0, true},
        {0xFFFFFFFF, "server said: Authentication Error", false, 0, 0, 0, false}, // case matters
        {0xFFFFFFFF, "authentication Error", false, 1, 0xFFFFFFFF, 0, true},      // 20 bytes suffice
        {0xD2300105, "", false, 0, 0, 1, false},
        {0x96000015, "", false, 0, 0, 0, false},        // SID invalid, but a password login can renew
        {0x96000015, "", true, 1, 0xD3000008, 0, true}, // web login without credentials: re-login
        {0x96000018, "", true, 0, 0, 0, false},         // ... only once per box
        {0x960000BA, "", false, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        s->setSessionId(QStringLiteral("live-sid"));
        s->setWebLogin(c.web);
        QSignalSpy codes(s, &ZoltDataService::notifyErrorCode);
        QSignalSpy auth(s, &ZoltDataService::authenticationResult);
        QSignalSpy validity(s, &ZoltDataService::sidValidityChanged);
        const FederateErrorRecord e = error(c.code, c.message);
        onBoxThread([&] { s->OnErrorCode(&e); });
        pump(50);
        const std::string label = QString::number(c.code, 16).toStdString() + " " + c.message;
        ASSERT_EQ(1, codes.count()) << label;
        EXPECT_EQ(c.code, codes.at(0).at(0).toUInt()) << label;
        ASSERT_EQ(c.authResults, auth.count()) << label;
        if (c.authResults) {
            EXPECT_EQ(c.authCode, auth.at(0).at(0).toUInt()) << label;
        }
        EXPECT_EQ(c.sidValidity, validity.count()) << label;
        EXPECT_EQ(c.sidCleared, s->getSessionId().isEmpty()) << label;
    }
    // Metadata errors end the active search on the GUI thread.
    QSignalSpy status(s, &ZoltDataService::searchStatusChanged);
    for (uint32_t code : {0x960006FFu, 0x96000600u}) {
        const FederateErrorRecord e = error(code);
        onBoxThread([&] { s->OnErrorCode(&e); });
    }
    ASSERT_TRUE(waitFor([&] { return status.count() == 2; }));
    EXPECT_EQ(int(ZoltDataService::Timeout), status.at(0).at(0).toInt());
    EXPECT_EQ(int(ZoltDataService::Finished), status.at(1).at(0).toInt());
    s->setWebLogin(false);
    s->stop();
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    qputenv("DISABLE_HANG_DETECT", "1");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    ::testing::InitGoogleTest(&argc, argv);
    if (!GlobalData::instance()->createLocalDatabase())
        return 2;
    CArdunAgent::CurlGlobalInit();
    g_sim = orvsim::Simulator::start("demo");
    setenv("SSL_CERT_FILE", g_sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(g_sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    const int rc = RUN_ALL_TESTS();
    ds()->shutdown();
    g_sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
