// The data service with a real session box on the simulator's demo server
// (the four cameras reach cameraModel), and its box callbacks driven from
// worker threads: the error-code table, the notice dispatch with its rights
// rule, failover notices from several threads, session start types, stop,
// renewal, the address probe, the special code and the registry messages.
#include "SimulatorFixture.h"
#include "dataservice_testsupport.h"
#include "agentpinlookup.h"
#include "appstate/globaldata.h"
#include "cardunagent.h"
#include "cautonomy.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qarduneventlog.h"
#include "settings/listmodeltypes.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

using namespace ArdunAgentData;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

// The data service answers on this thread: waiting delivers its events.
bool waitFor(const std::function<bool()>& cond, int ms = 10000)
{
    return orvtest::waitFor(cond, ms);
}
using orvtest::pump;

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
        // The service stops the box on its own thread; Uninit's own stop on
        // the releaser thread is not the service's.
        if (QThread::currentThread() == thread())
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
    EXPECT_EQ(QStringLiteral("20240601"), s->serverBuildDate());
    EXPECT_EQ(QStringLiteral("ORV-SIM-4"), s->merosModelName());
    EXPECT_EQ(QStringLiteral("ORV Pro"), s->appName());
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

    // The PTZ list of the start-up chain reaches the PTZ camera.
    QArdunChannel* parking = nullptr;
    for (QArdunChannel* c : s->channelTable())
        if (c->channelName() == QLatin1String("Parking"))
            parking = c;
    ASSERT_NE(nullptr, parking);
    ASSERT_TRUE(waitFor([&] { return parking->ptzInfo() && parking->ptzInfo()->ptzSupport(); }));
    EXPECT_EQ(QStringList({"Home", "Gate"}), parking->ptzInfo()->ptzPresetNameList());

    // Channel status: the first record only initialises; a later start of
    // recording is announced once. Bursts wait for the 1000 ms timer.
    QSignalSpy started(s, &ZoltDataService::channelStatusUpdateDone);
    auto status = [&](bool recording) {
        auto st = std::make_shared<RealtimeEvent::ChannelStatusObj>();
        st->channel_guid = parking->channelID().toStdString();
        st->recording_status.schedule_rec_in_process = recording;
        RealtimeEvent::ChannelStatusList list{st};
        onBoxThread([&] { s->OnChannelStatusReceived(&list); });
    };
    status(true);
    ASSERT_TRUE(waitFor([&] { return parking->recordingStatus()->statusReceived; }, 3000));
    EXPECT_EQ(0, started.count());
    status(false);
    ASSERT_TRUE(waitFor([&] { return !parking->recordingStatus()->scheduleRecInProgress(); }, 3000));
    // The start asks for the channel's recording timeline, once within ten
    // minutes.
    auto timelineRequests = [&] {
        int n = 0;
        for (const auto& line :
             QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/notice-requests"))).array()) {
            const QJsonObject o = line.toObject();
            n += o.value("type").toInt() == 19 && o.value("action").toInt() == 0 &&
                 o.value("text").toString().contains(parking->channelID());
        }
        return n;
    };
    g_sim->control("DELETE", "/notice-requests");
    status(true);
    ASSERT_TRUE(waitFor([&] { return started.count() == 1; }, 3000));
    ASSERT_TRUE(waitFor([&] { return timelineRequests() == 1; }));
    status(false);
    ASSERT_TRUE(waitFor([&] { return !parking->recordingStatus()->scheduleRecInProgress(); }, 3000));
    status(true);
    ASSERT_TRUE(waitFor([&] { return started.count() == 2; }, 3000));
    pump(200);
    EXPECT_EQ(1, timelineRequests());

    // Bookmarks of a channel come in pages of 100, one request per page.
    const QString entrance = qobject_cast<QArdunChannel*>(s->cameraModel()->itemAt(0).value<QObject*>())->channelID();
    ASSERT_TRUE(waitFor([&] { return s->accessright()->hasAnyLogManagementRight(); }));
    // Bookmarks are asked for cameras whose timeline is shown.
    QObject timelineUser;
    s->channelTable().value(entrance)->incTimelineUserCount(&timelineUser);
    g_sim->control("DELETE", "/notice-requests");
    QSignalSpy all(s, &ZoltDataService::bookmarkAllDataChanged);
    QSignalSpy updated(s, &ZoltDataService::bookmarkUpdated);
    s->queryBookmarkInfo(entrance, 0, 4102444800000);
    ASSERT_TRUE(waitFor([&] { return s->bookmarkCount(entrance) == 250; }))
        << s->bookmarkCount(entrance) << " " << s->bookmarkQueries().value(entrance).received << " "
        << s->bookmarkQueries().keys().join(",").toStdString() << " " << entrance.toStdString();
    pump(300);
    EXPECT_EQ(1, all.count());
    EXPECT_EQ(150, updated.count()); // the records of the follow-up pages
    const auto q = s->bookmarkQueries().value(entrance);
    EXPECT_EQ(250, q.total);
    EXPECT_EQ(250, q.received);
    std::vector<int> starts;
    for (const auto& line :
         QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/notice-requests"))).array()) {
        const QJsonObject o = line.toObject();
        if (o.value("type").toInt() == 6 && o.value("action").toInt() == 6000)
            starts.push_back(QJsonDocument::fromJson(o.value("text").toString().toUtf8())
                                 .object()["server"]
                                 .toObject()["notice_reason"]
                                 .toObject()["input"]
                                 .toObject()["start"]
                                 .toInt());
    }
    EXPECT_EQ((std::vector<int>{0, 100, 200}), starts);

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
    s->setPassword(QString());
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

TEST(DataServiceNotify, AccessRightsApplyOnlyToThisSessionsUser)
{
    ZoltDataService* s = ds();
    s->setUsername(QStringLiteral("Alice"));
    s->setLoginReplyUsername(QStringLiteral("alice@corp"));
    struct Case {
        std::string user;
        bool domain, web;
        bool applied;
    } cases[] = {
        {"", true, false, true},           // names no user
        {"ALICE", true, false, true},      // same user, case ignored
        {"alice@corp", true, false, true}, // the name of the login reply
        {"bob", true, false, false},       // another domain user
        {"bob", false, false, false},      // another user, not a domain user: still skipped
        {"bob", false, true, false},       // a web login does not take another user's rights either
    };
    int n = 0;
    for (const auto& c : cases) {
        auto r = notice(ZoltDataService::Access_Right, 0);
        if (!c.user.empty())
            r.access_right.username_list = {c.user};
        r.access_right.is_domain_user = c.domain;
        r.access_right.final_updater_name = "case-" + std::to_string(++n);
        s->setWebLogin(c.web);
        QSignalSpy update(s, &ZoltDataService::notifyAccessRightUpdate);
        onBoxThread([&] { s->OnFederateBoxDataReady(&r); });
        pump(30);
        EXPECT_EQ(c.applied ? 1 : 0, update.count()) << n;
        EXPECT_EQ(c.applied, s->serverInfoCopy().access_right.final_updater_name == r.access_right.final_updater_name)
            << n;
    }
    s->setWebLogin(false);
    // With no user name known yet, any notice applies.
    s->setUsername(QString());
    auto r = notice(ZoltDataService::Access_Right, 0);
    r.access_right.username_list = {"bob"};
    QSignalSpy update(s, &ZoltDataService::notifyAccessRightUpdate);
    onBoxThread([&] { s->OnFederateBoxDataReady(&r); });
    pump(30);
    EXPECT_EQ(1, update.count());
}

TEST(DataServiceNotify, FailoverNoticesFromSeveralBoxThreads)
{
    ZoltDataService* s = ds();
    auto rec = std::make_shared<BoxRecord>();
    s->setSessionId(QStringLiteral("failover"));
    s->adoptFederateBox(new RecordingBox(rec));
    s->setSpareDataReady(true);
    QSignalSpy takeover(s, &ZoltDataService::takeoverNotify);
    constexpr int kThreads = 8, kPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([s, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto r = notice(ZoltDataService::Failover, 11000);
                r.failover_takeover.type = 1; // take over ...
                r.failover_takeover.active_autonomy_id = "active-" + std::to_string(t) + "-" + std::to_string(i);
                r.failover_takeover.spare_autonomy_id = "spare-" + std::to_string(t);
                r.failover_takeover.spare_server_ipaddr = "10.0.0." + std::to_string(t);
                s->OnFederateBoxDataReady(&r);
                if (i % 2) { // ... and every second one is handed back
                    r.failover_takeover.type = 2;
                    s->OnFederateBoxDataReady(&r);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(waitFor([&] { return takeover.count() == kThreads * kPerThread * 3 / 2; }));
    EXPECT_EQ(kThreads, s->spareTable().size());
    EXPECT_EQ(kThreads * kPerThread / 2, s->takeoverTable().size());
    EXPECT_EQ(kThreads * kPerThread, rec->takeovers.load());
    EXPECT_EQ(kThreads * kPerThread / 2, rec->releases.load());
    // A release for a server the table does not hold changes nothing but is
    // still announced.
    auto r = notice(ZoltDataService::Failover, 11000);
    r.failover_takeover.type = 2;
    r.failover_takeover.active_autonomy_id = "unknown";
    r.failover_takeover.spare_autonomy_id = "spare-0";
    r.failover_takeover.spare_server_ipaddr = "10.0.0.0";
    onBoxThread([&] { s->OnFederateBoxDataReady(&r); });
    ASSERT_TRUE(waitFor([&] { return takeover.count() == kThreads * kPerThread * 3 / 2 + 1; }));
    EXPECT_EQ(kThreads * kPerThread / 2, rec->releases.load());
    s->setSpareDataReady(false);
    s->stop();
}

TEST(DataServiceNotify, CenterUserDisabledMatchesTheSessionToken)
{
    ZoltDataService* s = ds();
    s->setSessionId(QStringLiteral(R"({"snt":"abc123","token":"t"})"));
    QSignalSpy validity(s, &ZoltDataService::sidValidityChanged);
    auto other = notice(ZoltDataService::Center_User_Disabled, 0);
    other.token = "zzz";
    onBoxThread([&] { s->OnFederateBoxDataReady(&other); });
    auto mine = notice(ZoltDataService::Center_User_Disabled, 0);
    mine.token = "abc123";
    onBoxThread([&] { s->OnFederateBoxDataReady(&mine); });
    ASSERT_TRUE(waitFor([&] { return validity.count() == 1; }));
    pump(30);
    ASSERT_EQ(1, validity.count());
    EXPECT_EQ(0xD2300119u, validity.at(0).at(0).toUInt());
}

TEST(DataServiceNotify, LogsAndStatusBeforeQuickDataAreDropped)
{
    ZoltDataService* s = ds();
    s->setQuickDataReady(false);
    RealtimeEvent::LogList logs{std::make_shared<RealtimeEvent::LogObj>()};
    QSignalSpy notified(s, &ZoltDataService::notifyLog);
    onBoxThread([&] { s->OnLogReceived(&logs); });
    pump(30);
    EXPECT_EQ(0, notified.count());
    s->setQuickDataReady(true);
    s->setNoEventLaunch(true); // "-noevent": no live events
    onBoxThread([&] { s->OnLogReceived(&logs); });
    pump(30);
    EXPECT_EQ(0, notified.count());
    s->setNoEventLaunch(false);
    onBoxThread([&] { s->OnLogReceived(&logs); });
    ASSERT_TRUE(waitFor([&] { return notified.count() == 1; }));
}

TEST(DataServiceSpecialCode, HashedComparedAndReplaceable)
{
    ZoltDataService* s = ds();
    EXPECT_TRUE(s->compareSpecialCode(QStringLiteral("vexomar")));
    EXPECT_FALSE(s->compareSpecialCode(QStringLiteral("brevkil")));
    EXPECT_FALSE(s->compareSpecialCode(QStringLiteral("vexoma")));
    EXPECT_FALSE(s->compareSpecialCode(QString()));
    s->setSpecialCode(QStringLiteral("k7-new"));
    EXPECT_TRUE(s->compareSpecialCode(QStringLiteral("k7-new")));
    EXPECT_FALSE(s->compareSpecialCode(QStringLiteral("vexomar")));
    // The setting holds salt and hash, never the code.
    const QString stored =
        GlobalData::instance()->readKeyValue(QStringLiteral("setting"), QStringLiteral("specialCode"));
    EXPECT_FALSE(stored.contains(QStringLiteral("k7-new")));
    EXPECT_EQ(32 + 1 + 64, stored.size());
}

TEST(DataServiceSession, RegistryMessages)
{
    ZoltDataService* s = ds();
    QSignalSpy sent(s, &ZoltDataService::sendAutomationRegistryToAgent);
    s->setAutomationInstanceId(QStringLiteral("inst-1"));
    s->setAutomationEndpoint(0, QStringLiteral("2026-01-01T00:00:00Z"), QStringLiteral("00ff"));
    s->sendAutomationRegister(); // no automation port: nothing is sent
    EXPECT_EQ(0, sent.count());
    s->setAutomationEndpoint(4567, QStringLiteral("2026-01-01T00:00:00Z"), QStringLiteral("00ff"));
    s->sendAutomationRegister();
    ASSERT_EQ(1, sent.count());
    const QJsonObject msg = sent.at(0).at(0).toJsonObject();
    EXPECT_EQ(QStringLiteral("register"), msg.value("method").toString());
    const QJsonObject p = msg.value("params").toObject();
    EXPECT_EQ(QStringLiteral("inst-1"), p.value("instanceId").toString());
    EXPECT_EQ(4567, p.value("port").toInt());
    EXPECT_EQ(QStringLiteral("1"), p.value("protocolVersion").toString());
    EXPECT_EQ(QCoreApplication::applicationPid(), p.value("pid").toInteger());
    const QString state = p.value("readyState").toString();
    EXPECT_EQ(s->connectStatus() == ZoltDataService::Disconnected ? QStringLiteral("processReady") : state, state);
    s->sendAutomationUnregister();
    ASSERT_EQ(2, sent.count());
    EXPECT_EQ((QJsonObject{{"method", "unregister"}, {"params", QJsonObject{{"instanceId", "inst-1"}}}}),
              sent.at(1).at(0).toJsonObject());
    s->setAutomationEndpoint(0, QString(), QString());
    s->setAutomationInstanceId(QString());
}

TEST(DataServiceSession, AddressProbeToLoopback)
{
    ZoltDataService* s = ds();
    const QString ip = s->ip();
    const uint port = s->port();
    s->setPort(9);
    for (const char* host : {"127.0.0.1", "::1"}) {
        s->setIp(QString::fromLatin1(host));
        EXPECT_EQ(QString::fromLatin1(host), s->probeLocalAddress()) << host;
    }
    s->setIp(ip);
    s->setPort(port);
}

TEST(DataServiceSession, RenewalSucceedsTimesOutAndRunsOneAtATime)
{
    ZoltDataService* s = ds();
    auto rec = std::make_shared<BoxRecord>();
    s->setSessionId(QStringLiteral("x"));
    s->adoptFederateBox(new RecordingBox(rec));
    s->setWebLogin(false);
    s->setPassword(QStringLiteral("pw"));
    s->setNasOSType(ZoltDataService::Meros);

    // Success: the new session id, both signals, and a restarted box.
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    s->setRenewFunction([&](IFederateBox*, QString* sid) -> uint32_t {
        ++calls;
        while (!release)
            QThread::msleep(5);
        *sid = QStringLiteral("renewed-sid");
        return 0;
    });
    s->setSessionId(QString());
    QSignalSpy auth(s, &ZoltDataService::authenticationResult);
    s->reconnect();
    EXPECT_TRUE(s->renewalRunning());
    s->reconnect(); // a tick while the renewal runs returns at once
    s->reconnect();
    ASSERT_TRUE(waitFor([&] { return calls.load() > 0; }));
    pump(100);
    EXPECT_EQ(1, calls.load());
    release = true;
    ASSERT_TRUE(waitFor([&] { return !s->renewalRunning(); }));
    EXPECT_EQ(QStringLiteral("renewed-sid"), s->getSessionId());
    ASSERT_EQ(1, auth.count());
    EXPECT_EQ(0u, auth.at(0).at(0).toUInt());
    EXPECT_EQ(1, rec->starts.load());

    // Time-out: the request is given up as 0xD2300001 and the box restarted.
    release = false;
    s->setRenewalTimeoutMs(150);
    s->setSessionId(QString());
    QElapsedTimer t;
    t.start();
    s->reconnect();
    ASSERT_TRUE(waitFor([&] { return !s->renewalRunning(); }));
    // The renewal never answers, so only its deadline ends it: the 150 ms
    // set here, not the 15 s default (the wait above gives up at 10 s), with
    // seconds left over it for a loaded machine.
    EXPECT_LT(t.elapsed(), 4000);
    ASSERT_EQ(2, auth.count());
    EXPECT_EQ(0xD2300001u, auth.at(1).at(0).toUInt());
    EXPECT_EQ(2, rec->starts.load());
    release = true; // lets the abandoned task end
    QThreadPool::globalInstance()->waitForDone();
    s->setRenewalTimeoutMs(15000);
    s->setRenewFunction({});
    s->setPassword(QString());
    s->setSessionId(QStringLiteral("y"));
    s->stop();
}

TEST(DataServiceSession, LogoutSidAndTestError)
{
    ZoltDataService* s = ds();
    // Counts the logout operations a box is asked for.
    struct LogoutBox : CAutonomy {
        std::shared_ptr<std::atomic<int>> sid, daros;
        LogoutBox(std::shared_ptr<std::atomic<int>> a, std::shared_ptr<std::atomic<int>> b)
            : sid(std::move(a)), daros(std::move(b))
        {
        }
        uint32_t LogoutSID(uint32_t) override { return ++*sid, 0; }
        uint32_t LogoutDarosToken(uint32_t) override { return ++*daros, 0; }
    };
    auto sid = std::make_shared<std::atomic<int>>(0), daros = std::make_shared<std::atomic<int>>(0);
    s->setSessionId(QStringLiteral("logout-1"));
    s->adoptFederateBox(new LogoutBox(sid, daros));
    s->setNasOSType(ZoltDataService::Daros);
    s->logoutSID();
    s->setNasOSType(ZoltDataService::Meros);
    s->logoutSID();
    s->setSessionId(QString());
    s->logoutSID(); // no session id: nothing
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(1, sid->load());
    EXPECT_EQ(1, daros->load());

    s->setSessionId(QStringLiteral("logout-2"));
    QSignalSpy auth(s, &ZoltDataService::authenticationResult);
    s->testError(int(0x96000019));
    ASSERT_TRUE(waitFor([&] { return auth.count() == 1; }));
    EXPECT_EQ(0x96000019u, auth.at(0).at(0).toUInt());
    EXPECT_TRUE(s->getSessionId().isEmpty());
    s->setSessionId(QStringLiteral("logout-3"));
    s->testError(int(0xD3000008)); // ends in a re-login request, once per box
    s->testError(int(0xD3000008));
    ASSERT_TRUE(waitFor([&] { return auth.count() == 2; }));
    pump(50);
    EXPECT_EQ(2, auth.count());
    EXPECT_EQ(0xD3000008u, auth.at(1).at(0).toUInt());
    s->setSessionId(QStringLiteral("logout-4"));
    s->stop();
}

TEST(DataServiceNotify, BookmarkChangesAndCacheClearing)
{
    ZoltDataService* s = ds();
    auto change = [&](const std::string& oid, const std::string& channel, int retrive) {
        auto r = notice(ZoltDataService::Bookmark, 6000);
        r.metadata = std::make_shared<UserAddedResource::MetaData>();
        auto rec = std::make_shared<UserAddedResource::MetaData::MetaDataObj>();
        rec->oid = oid;
        rec->retrive = retrive;
        if (!channel.empty()) {
            auto c = std::make_shared<UserAddedResource::MetaData::MetaDataObj::MetaDataChannelObj>();
            c->guid = channel;
            rec->channel_guid_list.push_back(c);
        }
        r.metadata->metadata_list.push_back(rec);
        onBoxThread([&] { s->OnFederateBoxDataReady(&r); });
        pump(30);
    };
    QSignalSpy updated(s, &ZoltDataService::bookmarkUpdated);
    QSignalSpy removed(s, &ZoltDataService::bookmarkRemoved);
    change("b1", "chA", 0);
    change("b1", "chB", 0); // the same bookmark filed under a second channel
    change("b1", "chA", 2); // an update of a cached one
    change("b2", "", 0);    // no channel: skipped
    EXPECT_EQ(3, updated.count());
    EXPECT_EQ(1, s->bookmarkCount(QStringLiteral("chA")));
    EXPECT_EQ(1, s->bookmarkCount(QStringLiteral("chB")));
    change("unknown", "chA", 1); // removal of an unknown guid changes nothing
    EXPECT_EQ(0, removed.count());
    change("b1", "chA", 1); // removed everywhere: one signal per channel
    ASSERT_EQ(2, removed.count());
    EXPECT_EQ(QStringLiteral("chA"), removed.at(0).at(0).toString());
    EXPECT_EQ(QStringLiteral("chB"), removed.at(1).at(0).toString());
    EXPECT_EQ(0, s->bookmarkCount(QStringLiteral("chA")));

    change("b3", "chC", 0);
    s->clearChannelBookmarks(QStringLiteral("chC"));
    EXPECT_EQ(3, removed.count());
    s->clearChannelBookmarks(QStringLiteral("none")); // nothing cached: nothing
    EXPECT_EQ(3, removed.count());

    QSignalSpy cleared(s, &ZoltDataService::logCleared);
    QSignalSpy counted(s, &ZoltDataService::logCountChanged);
    s->clearLogs(); // an empty list still announces it
    EXPECT_EQ(1, cleared.count());
    EXPECT_EQ(1, counted.count());
    EXPECT_EQ(0, s->logCount());
}

TEST(DataServiceNotify, TimelineAnswersAndCodecInformation)
{
    ZoltDataService* s = ds();
    s->setSessionId(QStringLiteral("timeline"));
    s->run(false);
    auto quick = notice(ZoltDataService::Quick_Data, 0);
    for (const char* id : {"tl-1", "tl-2", "tl-3"}) {
        auto c = std::make_shared<ChannelInformation::ChannelObj>();
        c->channel_guid = id;
        c->channel_name = id;
        quick.channel_information.channel_list.push_back(c);
    }
    onBoxThread([&] { s->OnFederateBoxDataReady(&quick); });
    ASSERT_TRUE(waitFor([&] { return s->channelTable().size() == 3; }));
    auto answer = [](const std::string& channel, int hint, int action = 0) {
        auto t = std::make_shared<LongResponseData::TimelineInfoObj>();
        t->channel_guid = channel;
        t->command_id = "req-" + channel;
        t->hint = hint;
        t->action = action;
        return t;
    };
    QSignalSpy received(s, &ZoltDataService::recvRecording);
    QSignalSpy finished(s, &ZoltDataService::updateTimelineInfoFinished);
    QSignalSpy reset(s, &ZoltDataService::resetTimeline);
    // Three answers 50 ms apart are applied in one run.
    for (const char* ch : {"tl-1", "tl-2", "tl-3"}) {
        LongResponseData::TimelineList list{answer(ch, 0)};
        onBoxThread([&] { s->OnRecordingCodecInfoReady(&list); });
        pump(50);
    }
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    pump(300);
    EXPECT_EQ(1, finished.count());
    EXPECT_EQ(3, received.count());
    EXPECT_TRUE(s->timelineAutoUpdateActive());
    // Codec information: the whole list, whatever the later records say;
    // no timeline run follows.
    LongResponseData::TimelineList codec{answer("tl-1", 0, 19001), answer("tl-2", 0, 0)};
    onBoxThread([&] { s->OnRecordingCodecInfoReady(&codec); });
    pump(400);
    EXPECT_EQ(1, finished.count());
    // An answer for an unknown channel is dropped; a state-2 record asks for
    // everything again, even for an unknown channel (without a session box
    // the query asks nothing, so no reset either).
    LongResponseData::TimelineList other{answer("gone", 0), answer("gone", 2)};
    onBoxThread([&] { s->OnRecordingCodecInfoReady(&other); });
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_EQ(3, received.count());
    EXPECT_EQ(0, reset.count());
    s->stop();
}

TEST(DataServiceNotify, EventLogBoundedAtNinetyNineWithRightsAndRepeats)
{
    ZoltDataService* s = ds();
    s->setSessionId(QStringLiteral("events"));
    s->setUsername(QString());
    s->setMergeConsecutiveEvent(false); // the setting's default folds repeats
    s->run(false);
    s->clearLogs();
    auto quick = notice(ZoltDataService::Quick_Data, 0);
    for (const char* id : {"ev-1", "ev-2"}) {
        auto c = std::make_shared<ChannelInformation::ChannelObj>();
        c->channel_guid = id;
        c->channel_name = id;
        quick.channel_information.channel_list.push_back(c);
    }
    onBoxThread([&] { s->OnFederateBoxDataReady(&quick); });
    ASSERT_TRUE(waitFor([&] { return s->channelTable().contains("ev-1") && s->quickDataReady(); }));
    // Video right for ev-1 only.
    auto rights = notice(ZoltDataService::Access_Right, 0);
    for (auto [id, video] : {std::pair{"ev-1", true}, std::pair{"ev-2", false}}) {
        AccessRightObj::ChannelRightUnit u;
        u.channel_guid = id;
        u.video = video;
        rights.access_right.channel_right_list.push_back(u);
    }
    onBoxThread([&] { s->OnFederateBoxDataReady(&rights); });
    pump(100);

    constexpr int kMotion = 0x20010001;
    auto send = [&](const char* channel, int eventId, uint64_t time, const std::string& arg = {}) {
        auto rec = std::make_shared<RealtimeEvent::LogObj>();
        rec->channel_guid = channel;
        rec->event_id = eventId;
        rec->date_time = time;
        rec->source_kind = 0;
        if (!arg.empty())
            rec->args = {arg};
        RealtimeEvent::LogList list{rec};
        onBoxThread([&] { s->OnLogReceived(&list); });
    };
    QSignalSpy added(s, &ZoltDataService::logAdded);
    QSignalSpy overwritten(s, &ZoltDataService::logOverwrited);
    send("ev-2", kMotion, 1000);    // no video right: dropped
    send("ev-1", 0x12345678, 1000); // not a user-filterable event: dropped
    for (int i = 0; i < 120; ++i)
        send("ev-1", kMotion, 100000 + 20000 * uint64_t(i), std::to_string(i));
    ASSERT_TRUE(waitFor([&] { return added.count() == 120; })) << added.count();
    EXPECT_EQ(99, s->logCount());
    EXPECT_EQ(21, overwritten.count());                                            // the oldest entries were reused
    EXPECT_EQ(qlonglong(100000 + 20000 * 119), s->logList().first()->timestamp()); // newest first
    const QString oldestGuid = s->logList().last()->guid();

    // Repeats within 15 s fold into the newest entry when the setting asks.
    s->setMergeConsecutiveEvent(true);
    QSignalSpy repeated(s, &ZoltDataService::logRepeated);
    send("ev-1", kMotion, 100000 + 20000 * 119 + 5000, "119");
    ASSERT_TRUE(waitFor([&] { return repeated.count() == 1; }));
    EXPECT_EQ(2, s->logList().first()->count());
    EXPECT_EQ(99, s->logCount());
    // An entry older than all kept ones makes no entry at the bound.
    send("ev-1", kMotion, 10);
    pump(100);
    EXPECT_EQ(120, added.count());
    EXPECT_EQ(oldestGuid, s->logList().last()->guid());
    s->setMergeConsecutiveEvent(false);
    s->clearLogs();
    EXPECT_EQ(0, s->logCount());
    s->stop();
}

TEST(DataServiceObject, EnumsAndForwardedSignals)
{
    const QMetaEnum types = QMetaEnum::fromType<ZoltDataService::NoticeType>();
    EXPECT_STREQ("Center_User_Disabled", types.valueToKey(1025));
    EXPECT_STREQ("Error_Occured", types.valueToKey(-1));
    EXPECT_EQ(nullptr, types.valueToKey(27));
    EXPECT_EQ(1048575, int(ZoltDataService::Peloscloud));
    ZoltDataService* s = ds();
    QSignalSpy url(s, &ZoltDataService::urlChanged);
    s->setIp(QStringLiteral("192.0.2.10"));
    EXPECT_EQ(1, url.count());
    s->setIp(QStringLiteral("192.0.2.10")); // unchanged: nothing
    EXPECT_EQ(1, url.count());
    // The watchdog thread exists; with DISABLE_HANG_DETECT it never runs.
    ASSERT_NE(nullptr, s->watchdogThread());
    EXPECT_FALSE(s->watchdogThread()->isRunning());
    EXPECT_EQ(QStringLiteral("Watchdog"), s->watchdogThread()->objectName());
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
