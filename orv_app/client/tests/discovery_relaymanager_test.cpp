// The relay tunnel manager over a scripted relay library: the library's
// set-up (site codes by region and test site, log folder, request properties
// in order), reuse of a healthy tunnel, the prior tunnel closed and the
// device's last local port asked for again (a taken one given up for any),
// the local proxy, failed sessions kept readable, failures reported from the
// library's thread tearing down only the current session, concurrent creates
// for one device leaving no session open, sessions built on pool threads
// deleted on the manager's thread, and the asynchronous create. Labelled
// "threaded": the pool, the library's callback thread and concurrent
// callers meet the manager's mutex.
#include "appstate_testsupport.h"
#include "clienttestsupport.h"
#include "scriptedrelay.h"

#include "appstate/globaldata.h"
#include "discovery/oauthmanager.h"
#include "discovery/tethrap2pmanager.h"
#include "settings/zoltsetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

namespace {

using orvtest::LogCapture;
using orvtest::ScriptedRelayLibrary;
using Session = orv::platform::RelaySession;

TethraP2PManager* manager()
{
    return TethraP2PManager::instance();
}

// Deferred deletions and queued slots of the manager's thread run.
void drain()
{
    orvtest::waitFor([] { return false; }, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class RelayManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        relay = std::make_shared<ScriptedRelayLibrary>();
        orv::platform::setRelayLibrary(relay);
    }
    void TearDown() override
    {
        for (const QString& id : used)
            manager()->closeP2PConnection(id);
        drain();
        orv::platform::setRelayLibrary(nullptr);
    }
    // A device id of this test alone (the manager keeps last ports for the
    // life of the process).
    QString device(const char* name)
    {
        const QString id = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                           QLatin1Char('/') + QLatin1String(name);
        used << id;
        return id;
    }
    std::shared_ptr<ScriptedRelayLibrary> relay;
    QStringList used;
};

// The deployment settings of the account sign-in, with or without its test
// site; both sites have their own client id.
void deployment(bool alpha)
{
    static QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("app.ini"));
    QFile::remove(ini);
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("cloudAlphaSite/useAlphaSite"), alpha);
        s.setValue(QStringLiteral("Cloud/clientId"), QStringLiteral("client-production"));
        s.setValue(QStringLiteral("Cloud/alphaClientId"), QStringLiteral("client-alpha"));
    }
    OauthManager::instance()->loadDeploymentSettings(ini);
}

} // namespace

TEST_F(RelayManagerTest, LibrarySetUpSiteCodesLogFolderAndRequestPropertiesInOrder)
{
    struct Row {
        const char* region;
        bool alpha;
        const char* site;
        int code;
    };
    const Row rows[] = {
        {"Global", false, "Global", 4},      {"China", false, "China", 8},          {"unknown", false, "unknown", 8},
        {"global", false, "global", 8},      {"Global", true, "GlobalAlpha", 3},    {"China", true, "ChinaAlpha", 7},
        {"unknown", true, "ChinaAlpha", 7},
    };
    QString digest = GlobalData::instance()->macAddress();
    if (digest.isEmpty())
        digest = QString::fromLocal8Bit(QSysInfo::machineUniqueId());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.region) + (row.alpha ? " alpha" : ""));
        ZoltSetting::instance()->setZidRegion(QString::fromLatin1(row.region));
        deployment(row.alpha);
        auto lib = std::make_shared<ScriptedRelayLibrary>();
        orv::platform::setRelayLibrary(lib);
        LogCapture log;
        manager()->setUpLibrary();
        EXPECT_EQ(TethraP2PManager::siteName(QString::fromLatin1(row.region), row.alpha), QLatin1String(row.site));
        EXPECT_EQ(lib->sites, std::vector<int>{row.code});
        EXPECT_EQ(log.count(QStringLiteral("[TethraP2PManager] setP2PSite, region: \"%1\"").arg(row.site)), 1);
        EXPECT_EQ(log.count(QStringLiteral("[TethraP2PManager] tethraP2P SDK version = \"scripted-1.0\"")), 1);
        const QByteArray folder = QDir(GlobalData::instance()->logDirPath()).absolutePath().toLocal8Bit();
        EXPECT_EQ(lib->logPaths, std::vector<std::string>{folder.toStdString()});
        const std::string appId = row.alpha ? "client-alpha" : "client-production";
        const std::vector<std::string> want = {
            "clear",
            "X-ZOLT-APP-VER=2.9.0.1770",
            "X-ZOLT-APP-ID=" + appId,
            "X-ZOLT-MODEL=" + QSysInfo::prettyProductName().toStdString(),
            "X-ZOLT-FIRMWARE=" + QSysInfo::productVersion().toStdString(),
            "X-ZOLT-DIGEST=" + digest.toStdString(),
        };
        EXPECT_EQ(lib->properties, want);
        EXPECT_EQ(log.count(QStringLiteral("[TethraP2PManager] setTethraRequestProperties:")), 1);
    }
    ZoltSetting::instance()->setZidRegion(QStringLiteral("unknown"));
    deployment(false);
    EXPECT_EQ(TethraP2PManager::siteCode(QStringLiteral("GlobalAlpha")), 3);
}

TEST_F(RelayManagerTest, AHealthyTunnelIsReusedOtherwiseThePriorOneClosesAndTheLastPortIsAskedAgain)
{
    const QString id = device("nas");
    relay->refusePreferred = false;
    relay->tunnelPort = 40001;
    ASSERT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8080, "Office NAS"), 40001);
    const Session first = relay->last();
    EXPECT_EQ(manager()->getP2PConnectionState(id), 4);
    EXPECT_EQ(manager()->getP2PConnectionMode(id), 2);

    // Same device and remote port while healthy: the same port, the library
    // untouched.
    {
        LogCapture log;
        EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8080, "Office NAS"), 40001);
        EXPECT_EQ(relay->createdList().size(), 1u);
        EXPECT_EQ(relay->connects.size(), 1u);
        EXPECT_EQ(log.count(QStringLiteral("reusing healthy session")), 1);
    }

    // Another remote port: the old tunnel closes, the last port is asked for.
    relay->tunnelPort = 40100;
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8443, "Office NAS"), 40001);
    EXPECT_EQ(relay->closedList(), std::vector<Session>{first});
    const Session second = relay->last();

    // Not healthy any more (state 3): closed and built again, also for the
    // same remote port; a taken last port is given up for any port.
    relay->report(second, 3);
    relay->refusePreferred = true;
    LogCapture log;
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8443, "Office NAS"), 40100);
    EXPECT_EQ(relay->closedList(), (std::vector<Session>{first, second}));
    EXPECT_EQ(relay->tunnelList(),
              (std::vector<std::pair<int, int>>{{0, 8080}, {40001, 8443}, {40001, 8443}, {0, 8443}}));
    EXPECT_EQ(log.count(QStringLiteral("pinned local port 40001 unavailable, retrying with auto-assigned port")), 1);
    EXPECT_EQ(log.count(QStringLiteral("closing prior session")), 1);

    // Closing keeps the last port: the next tunnel asks for 40100.
    manager()->closeP2PConnection(id);
    EXPECT_EQ(manager()->getP2PConnectionState(id), -1);
    relay->refusePreferred = false;
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8443, "Office NAS"), 40100);
    EXPECT_EQ(relay->tunnelList().back(), (std::pair<int, int>{40100, 8443}));
}

TEST_F(RelayManagerTest, TheLocalProxyIsNeverReusedAndKeepsNoPort)
{
    const QString id = device("nas");
    relay->proxyResult = 7001;
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8080, "NAS", true), 7001);
    EXPECT_EQ(manager()->getP2PConnectionState(id), 4);
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8080, "NAS", true), 7001);
    EXPECT_EQ(relay->proxies.size(), 2u) << "a healthy proxy is not reused";
    EXPECT_EQ(relay->closedList().size(), 1u);
    EXPECT_TRUE(relay->tunnelList().empty());
    // No last port from the proxy: the port tunnel asks for any port.
    relay->tunnelPort = 40200;
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8080, "NAS"), 40200);
    EXPECT_EQ(relay->tunnelList(), (std::vector<std::pair<int, int>>{{0, 8080}}));
    // A proxy after a port tunnel neither reuses it nor passes its port.
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8080, "NAS", true), 7001);
    EXPECT_EQ(relay->tunnelList().size(), 1u);
    EXPECT_EQ(relay->closedList().size(), 3u);
    // A proxy that did not start.
    relay->proxyResult = 0;
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "tok", 8080, "NAS", true), 0);
}

TEST_F(RelayManagerTest, AFailedSessionStaysReadableUntilClosedAndUnknownDevicesOnlyLog)
{
    const QString id = device("nas");
    relay->connectResult = -3;
    relay->failState = 7;
    EXPECT_EQ(manager()->createTethraP2PLocalPort(id, "expired", 8080, "NAS"), -1);
    EXPECT_TRUE(relay->tunnelList().empty()) << "no tunnel without a connection";
    drain();
    EXPECT_EQ(manager()->getP2PConnectionState(id), 7) << "reported while connecting: the session is kept";
    EXPECT_EQ(manager()->getP2PConnectionMode(id), 0);
    EXPECT_EQ(relay->connects.back(), (std::pair<std::string, std::string>{id.toStdString(), "expired"}));
    manager()->closeP2PConnection(id);
    EXPECT_EQ(relay->closedList().size(), 1u);

    LogCapture log;
    const QString unknown = device("never-created");
    manager()->closeP2PConnection(unknown);
    EXPECT_EQ(manager()->getP2PConnectionState(unknown), -1);
    EXPECT_EQ(manager()->getP2PConnectionMode(unknown), -1);
    EXPECT_EQ(relay->closedList().size(), 1u);
    EXPECT_EQ(log.count(QStringLiteral("[TethraP2PManager] closeP2PConnection, sessionObj is nullptr, deviceID:")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[TethraP2PManager] getP2PConnectionState, sessionObj is nullptr, deviceID:")),
              1);
    EXPECT_EQ(log.count(QStringLiteral("[TethraP2PManager] getP2PConnectionMode, sessionObj is nullptr, deviceID:")), 1);
}

TEST_F(RelayManagerTest, AFailureFromTheLibrarysThreadTearsDownOnlyTheCurrentSession)
{
    for (const unsigned failure : {6u, 7u}) {
        SCOPED_TRACE(failure);
        const QString id = device(failure == 6 ? "network" : "auth");
        ASSERT_GT(manager()->createTethraP2PLocalPort(id, "tok", 80, "NAS"), 0);
        const Session s = relay->last();
        LogCapture log;
        relay->report(s, failure);
        EXPECT_TRUE(orvtest::waitFor([&] { return relay->closedList().size() == 1u; }, 3000));
        EXPECT_EQ(relay->closedList().back(), s);
        EXPECT_EQ(manager()->getP2PConnectionState(id), -1);
        EXPECT_EQ(log.count(QStringLiteral("tearing down failed session")), 1);
        relay->closed.clear();
    }

    // The failure of a session that was replaced before the manager heard
    // of it leaves the new one alone.
    const QString id = device("replaced");
    ASSERT_GT(manager()->createTethraP2PLocalPort(id, "tok", 80, "NAS"), 0);
    const Session old = relay->last();
    relay->report(old, 6); // queued to the manager's thread, not yet run
    ASSERT_GT(manager()->createTethraP2PLocalPort(id, "tok", 443, "NAS"), 0);
    const Session current = relay->last();
    LogCapture log;
    drain();
    EXPECT_EQ(log.count(QStringLiteral("onSessionFailed, session already replaced")), 1);
    EXPECT_EQ(relay->closedList(), std::vector<Session>{old});
    EXPECT_EQ(manager()->getP2PConnectionState(id), 4);
    EXPECT_NE(current, old);
}

TEST_F(RelayManagerTest, StatesReportedWhileCallersReadThemAreSeenWhole)
{
    // The library's thread keeps reporting "connected" while a caller's
    // reuse check reads the session's state (ThreadSanitizer checks the
    // hand-over; nothing orders the two but the state itself).
    const QString id = device("nas");
    const int port = manager()->createTethraP2PLocalPort(id, "tok", 80, "NAS");
    ASSERT_GT(port, 0);
    const Session s = relay->last();
    std::pair<orv::platform::RelayStateCallback, void*> cb;
    {
        std::lock_guard<std::mutex> l(relay->m);
        cb = relay->callbacks.at(s);
    }
    std::latch start(2);
    std::thread library([&] {
        start.arrive_and_wait();
        for (int i = 0; i < 200; ++i)
            cb.first(4, cb.second);
    });
    start.arrive_and_wait();
    int reused = 0;
    for (int i = 0; i < 200; ++i)
        reused += manager()->createTethraP2PLocalPort(id, "tok", 80, "NAS") == port ? 1 : 0;
    library.join();
    EXPECT_EQ(reused, 200);
    EXPECT_EQ(relay->createdList().size(), 1u);
}

TEST_F(RelayManagerTest, ConcurrentCreatesForOneDeviceLeaveNoSessionOpen)
{
    constexpr int kCallers = 6;
    std::deque<ScriptedRelayLibrary::Step> steps;
    for (int i = 0; i < kCallers; ++i)
        steps.push_back({0, 0, 60});
    relay = std::make_shared<ScriptedRelayLibrary>(steps);
    orv::platform::setRelayLibrary(relay);
    const QString id = device("nas");
    const QString other = device("other");
    std::latch start(kCallers + 1);
    std::vector<std::thread> callers;
    std::vector<int> ports(kCallers + 1, 0);
    for (int i = 0; i <= kCallers; ++i) {
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            ports[size_t(i)] = manager()->createTethraP2PLocalPort(i == kCallers ? other : id, "tok", 80, "NAS");
        });
    }
    for (std::thread& t : callers)
        t.join();
    for (int port : ports)
        EXPECT_GT(port, 0);
    // One session per device remains; every other one made was closed (a
    // caller that came after a store may have reused the stored tunnel).
    const std::vector<Session> created = relay->createdList();
    EXPECT_GE(created.size(), 3u);
    EXPECT_EQ(relay->closedList().size(), created.size() - 2);
    EXPECT_EQ(manager()->getP2PConnectionState(id), 4);
    EXPECT_EQ(manager()->getP2PConnectionState(other), 4);
    manager()->closeP2PConnection(id);
    manager()->closeP2PConnection(other);
    const std::vector<Session> closed = relay->closedList();
    EXPECT_EQ(std::multiset<Session>(closed.begin(), closed.end()),
              std::multiset<Session>(created.begin(), created.end()))
        << "each session closed exactly once";
    drain();
    EXPECT_TRUE(manager()->sessionObject(id).isNull());
}

TEST_F(RelayManagerTest, PoolBuiltSessionsLiveOnTheManagersThreadAndAreDeleted)
{
    const QString id = device("nas");
    QSignalSpy answered(manager(), &TethraP2PManager::tethraP2PLocalPortCreated);
    QThread* answeredOn = nullptr;
    const QMetaObject::Connection c = QObject::connect(manager(), &TethraP2PManager::tethraP2PLocalPortCreated,
                                                       manager(), [&] { answeredOn = QThread::currentThread(); });
    relay->tunnelPort = 40300;
    manager()->createTethraP2PLocalPortAsync(17, id, "tok", 80, "NAS");
    EXPECT_TRUE(answered.isEmpty()) << "answers later, never inside the call";
    ASSERT_TRUE(answered.wait(5000));
    QObject::disconnect(c);
    EXPECT_EQ(answered.at(0).at(0).toInt(), 17);
    EXPECT_EQ(answered.at(0).at(1).toInt(), 40300);
    EXPECT_EQ(answeredOn, manager()->thread());

    QPointer<TethraP2PSessionObject> first = manager()->sessionObject(id);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->thread(), manager()->thread());
    EXPECT_EQ(first->deviceID(), id);
    EXPECT_EQ(first->result(), 40300);
    EXPECT_EQ(first->state(), 4);

    // Replaced by a second pool create, then closed: both objects go.
    manager()->createTethraP2PLocalPortAsync(18, id, "tok", 443, "NAS");
    ASSERT_TRUE(answered.wait(5000));
    QPointer<TethraP2PSessionObject> second = manager()->sessionObject(id);
    ASSERT_FALSE(second.isNull());
    manager()->closeP2PConnection(id);
    EXPECT_TRUE(orvtest::waitFor(
        [&] {
            drain();
            return first.isNull() && second.isNull();
        },
        3000));
    EXPECT_EQ(relay->closedList().size(), 2u);

    // A failed async create answers its own value.
    relay->connectResult = -1;
    relay->failState = 6;
    manager()->createTethraP2PLocalPortAsync(19, id, "tok", 80, "NAS");
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(answered.last().at(0).toInt(), 19);
    EXPECT_EQ(answered.last().at(1).toInt(), -1);
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    appstate_test::usePrivateHome(home.path());
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    ::testing::InitGoogleTest(&argc, argv);
    if (!GlobalData::instance()->createLocalDatabase())
        return 2;
    // First use on the main thread, as at start-up.
    manager();
    const int rc = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone();
    drain();
    GlobalData::instance()->close();
    return rc;
}
