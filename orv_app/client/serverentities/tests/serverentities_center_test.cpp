// The Center entity and the recording-server entities against the
// simulator's Center scenario: sign-in, the Center's notice chain and server
// list, token upkeep on a fake clock, the member servers' initial loads and
// connection records, and the callback guard across Stop and Run.
#include "SimulatorFixture.h"
#include "autonomyentry.h"
#include "cardunagent.h"
#include "cfederate.h"
#include "clocalruledautonomy.h"
#include "localruledfederate.h"
#include "clienttestsupport.h"
#include "cruledautonomy.h"
#include "serverversion.h"
#include "serverlogdownload.h"
#include "useractionlog.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <utility>
#include <mutex>
#include <thread>

using ArdunAgentData::ArdunServerInfo;
using nlohmann::json;

static ArdunAgentData::NoticeReason::NoticeReasonBase key(int32_t type, int32_t action = 0)
{
    ArdunAgentData::NoticeReason::NoticeReasonBase k;
    k.type = type;
    k.action = action;
    return k;
}

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
orvsim::Simulator& sim()
{
    return *g_sim;
}

bool waitFor(const std::function<bool()>& cond, int ms = 20000)
{
    return orvtest::waitFor(cond, ms);
}

// The connect timer's slot is not public: run it the way the timer does, by
// a meta method, the object's own or a base class's entry (either runs the
// most derived override).
bool invokeWaitforConnected(QObject& entity, const QMetaObject* entry = nullptr)
{
    if (!entry)
        entry = entity.metaObject();
    const QMetaMethod m = entry->method(entry->indexOfSlot("WaitforConnected()"));
    bool result = false;
    EXPECT_TRUE(m.invoke(&entity, Qt::DirectConnection, Q_RETURN_ARG(bool, result)));
    return result;
}

json noticeRequests(const std::string& server)
{
    json out = json::array();
    for (const auto& r : json::parse(sim().control("GET", "/notice-requests"))) {
        if (r.value("server", "") == server)
            out.push_back(r);
    }
    return out;
}

int tokenRequests(const std::string& grant)
{
    int n = 0;
    for (const auto& r : json::parse(sim().control("GET", "/requests?path=/orvcenter/auth/token"))) {
        if (r.value("body", "").find("grant_type=" + grant) != std::string::npos)
            ++n;
    }
    return n;
}

class DataSink : public IFederateBoxNotify {
public:
    std::mutex m;
    std::vector<std::pair<int32_t, int32_t>> notices;
    std::vector<std::string> noticeIds;
    std::vector<FederateErrorRecord> errors;
    std::vector<std::string> sids;
    std::atomic<int> connected{0}, channelStatusLists{0}, subjects{0};

    int count(int32_t type, int32_t action = -1)
    {
        std::lock_guard<std::mutex> l(m);
        int n = 0;
        for (const auto& x : notices)
            n += x.first == type && (action < 0 || x.second == action);
        return n;
    }
    bool hasError(uint32_t code)
    {
        std::lock_guard<std::mutex> l(m);
        for (const auto& e : errors)
            if (uint32_t(e.error_code) == code)
                return true;
        return false;
    }
    std::size_t sidCount()
    {
        std::lock_guard<std::mutex> l(m);
        return sids.size();
    }

    uint32_t OnArdunConnected() override { return ++connected, 0; }
    uint32_t OnArdunDisconnected() override { return 0; }
    uint32_t OnArdunConnectFail() override { return 0; }
    uint32_t OnFederateBoxDataReady(ArdunServerInfo* info) override
    {
        std::lock_guard<std::mutex> l(m);
        notices.emplace_back(info->notice_reason.type, info->notice_reason.action);
        noticeIds.push_back(info->notice_reason.command_id);
        return 0;
    }
    uint32_t OnRecordingCodecInfoReady(const ArdunAgentData::LongResponseData::TimelineList*) override { return 0; }
    uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList*) override { return 0; }
    uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList*) override
    {
        return ++channelStatusLists, 0;
    }
    uint32_t OnErrorCode(const FederateErrorRecord* e) override
    {
        std::lock_guard<std::mutex> l(m);
        errors.push_back(*e);
        return 0;
    }
    uint32_t OnServerObjectUpdated(const ArdunAgentData::ClientOsdDataObj*) override { return 0; }
    uint32_t OnSearchResult(const ArdunAgentData::IvaInfoObj*) override { return 0; }
    uint32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj*) override
    {
        return 0;
    }
    uint32_t OnSidChanged(const ArdunAgentData::DarosTokenData* t) override
    {
        std::lock_guard<std::mutex> l(m);
        sids.push_back(t->access_token);
        return 0;
    }
    // Runs inside the entity's link-up (on its thread), as a callback the
    // server sent right behind it would.
    std::function<void()> onSubjectAdded;
    uint32_t OnServiceSubjectAdded(const std::string&, const std::string&, const std::string&, bool) override
    {
        if (auto next = std::exchange(onSubjectAdded, nullptr))
            next();
        return ++subjects, 0;
    }
    std::vector<LocalMultiServerNotice> local;
    uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice* n) override
    {
        std::lock_guard<std::mutex> l(m);
        local.push_back(*n);
        return 0;
    }
    std::vector<uint32_t> localCodes()
    {
        std::lock_guard<std::mutex> l(m);
        std::vector<uint32_t> out;
        for (const auto& n : local)
            out.push_back(uint32_t(n.code));
        return out;
    }
};

struct Update {
    int32_t kind;
    std::string id;
    int32_t type;
    int32_t action;
};

class BoxSink : public IServerEnityNotify, public IFederateNotify {
public:
    std::mutex m;
    std::vector<Update> updates;
    std::vector<std::pair<int32_t, std::string>> received;
    ArdunAgentData::AutonomyListObjs list;
    std::vector<std::string> tokens;
    std::atomic<bool> failover{false};

    uint32_t ServerUpdateData(const EntityKey& key, ArdunServerInfo* info) override
    {
        std::lock_guard<std::mutex> l(m);
        updates.push_back({key.kind, key.id, info->notice_reason.type, info->notice_reason.action});
        return 0;
    }
    bool IsFailoverSupported() override { return failover.load(); }
    uint32_t OnDataReceived(const EntityKey& key, ArdunServerInfo* info) override
    {
        std::lock_guard<std::mutex> l(m);
        received.emplace_back(key.kind, key.id);
        if (key.kind == 0)
            list = info->autonomy_list;
        return 0;
    }
    uint32_t OnFederateTokenRefresh(const std::string& token, const std::string&) override
    {
        std::lock_guard<std::mutex> l(m);
        tokens.push_back(token);
        return 0;
    }
    int updateCount(int32_t kind, int32_t type = -1)
    {
        std::lock_guard<std::mutex> l(m);
        int n = 0;
        for (const auto& u : updates)
            n += u.kind == kind && (type < 0 || u.type == type);
        return n;
    }
    bool hasReceived(int32_t kind, const std::string& id = {})
    {
        std::lock_guard<std::mutex> l(m);
        for (const auto& r : received)
            if (r.first == kind && (id.empty() || r.second == id))
                return true;
        return false;
    }
};

// A Center signed in and running, with its server list received.
struct SignedInCenter {
    DataSink data;
    BoxSink box;
    CFederate center;
    std::shared_ptr<ArdunAgentData::AuthLoginData> login = std::make_shared<ArdunAgentData::AuthLoginData>();

    uint32_t signIn(const char* password = "admin")
    {
        center.SetNotify(&box);
        center.SetDataNotify(&data);
        const uint32_t c =
            center.Connect(&box, 0, "localhost", sim().httpsPort("center1"), "", 1, "admin", password, 0, "", "");
        if (c != 0)
            return c;
        return center.AuthLogin(1, false, true, login);
    }
    bool runUntilList()
    {
        return center.Run(-1) == 0 && waitFor([&] { return box.hasReceived(0); });
    }
    ~SignedInCenter() { center.Disconnect(); }
};

class CenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/notice-requests");
        sim().control("DELETE", "/requests");
        CFederate::SetTiming(CFederate::DefaultTiming());
        CRuledAutonomy::SetTiming(CRuledAutonomy::DefaultTiming());
    }
    void TearDown() override
    {
        CFederate::SetTiming(CFederate::DefaultTiming());
        orvtest::pump(50);
    }
};

std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entryOf(const ArdunAgentData::AutonomyListObjs& list,
                                                                       const std::string& lname)
{
    for (const auto& e : list)
        if (e && e->autonomy_lname == lname)
            return std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>(*e);
    return nullptr;
}

// Opens camera 1's live stream the way a player does with a connection
// record: the record's host, port, TLS flag, product prefix and credential.
// True when the server accepts (return code 0) and the first frame header
// follows.
bool liveStreamStarts(const AutonomyConnectInfo& info, const std::string& credentialKey)
{
    QSslSocket socket;
    if (info.useSSL)
        socket.connectToHostEncrypted(QString::fromStdString(info.host), quint16(info.port));
    else
        socket.connectToHost(QString::fromStdString(info.host), quint16(info.port));
    if (!(info.useSSL ? socket.waitForEncrypted(10000) : socket.waitForConnected(10000)))
        return false;
    const std::string target = "/" + info.webPrefix + "/streaming/getstream.cgi?ch=1&stream_id=0&buf_sz=1000&" +
                               credentialKey + "=" +
                               QUrl::toPercentEncoding(QString::fromStdString(info.sid)).toStdString();
    socket.write(QByteArray::fromStdString("GET " + target + " HTTP/1.0\r\nHost: " + info.host + "\r\n\r\n"));
    QByteArray got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        socket.waitForReadyRead(200);
        got += socket.readAll();
        const int head = got.indexOf("\r\n\r\n");
        if (head < 0)
            continue;
        const int line = got.indexOf("\r\n", head + 4);
        if (line < 0)
            continue;
        if (got.mid(head + 4, line - head - 4).trimmed() != "0")
            return false;
        if (got.size() >= line + 2 + 56)
            return true;
    }
    return false;
}

} // namespace

TEST_F(CenterTest, SignInRunsTheNoticeChainAndHandsOnTheServerList)
{
    SignedInCenter c;
    ASSERT_EQ(c.signIn(), 0u);
    EXPECT_FALSE(c.login->ztoken.empty());
    EXPECT_EQ(c.center.Session(), c.login->ztoken);
    {
        std::lock_guard<std::mutex> l(c.box.m);
        ASSERT_EQ(c.box.tokens.size(), 1u);
        EXPECT_EQ(c.box.tokens[0], c.login->ztoken);
    }
    ASSERT_TRUE(c.runUntilList());
    EXPECT_EQ(c.center.GetConnectStatus(), 0);
    ASSERT_TRUE(waitFor([&] { return c.box.updateCount(9, 2) == 1 && c.box.updateCount(6, 10) >= 1; }));
    EXPECT_TRUE(c.center.IsQuickDataReady());

    // capability list -> server info, access right, time; access right ->
    // quick data; quick data -> server info; server info -> server list.
    std::vector<int> order;
    for (const auto& r : noticeRequests("center1"))
        order.push_back(r.value("type", -1));
    auto first = [&](int type, std::size_t from = 0) {
        auto it = std::find(order.begin() + std::ptrdiff_t(from), order.end(), type);
        return std::size_t(it - order.begin());
    };
    std::string seen;
    for (int t : order)
        seen += std::to_string(t) + " ";
    ASSERT_LT(first(23), order.size()) << seen;
    EXPECT_EQ(order[0], 0) << seen;
    EXPECT_LT(first(0), first(12)) << seen;
    EXPECT_LT(first(0), first(10)) << seen;
    EXPECT_LT(first(0), first(17)) << seen;
    EXPECT_LT(first(10), first(2)) << seen;
    EXPECT_LT(first(12), first(23)) << seen;
    EXPECT_LT(first(2), first(12, first(2) + 1)) << "quick data asks for the server information again: " << seen;
    EXPECT_EQ(std::count(order.begin(), order.end(), 2), 1) << "quick data asked once: " << seen;

    ArdunAgentData::AutonomyListObjs list;
    ASSERT_TRUE(c.center.GetAutonomyList(list));
    ASSERT_EQ(list.size(), 4u) << "rs1, rs2, rs3 and rs3's spare";
    const RuledAutonomyParam rs1 = ToAutonomyListObj(*entryOf(list, "Front building"));
    EXPECT_EQ(rs1.serverType, 1);
    EXPECT_EQ(rs1.tokenKey, "autonomy_token");
    EXPECT_TRUE(rs1.https);
    EXPECT_EQ(rs1.port, sim().httpsPort("rs1"));
    EXPECT_FALSE(rs1.token.empty());

    // Server loading polls and the logistics rows of the list.
    EXPECT_EQ(c.center.GetVendraLogisticsServers(), std::list<std::string>{"7a1e0000-0000-4000-8000-0000000000a1"});
    EXPECT_TRUE(c.center.HasAiService("vendra", "vendra", "logistics"));
    std::vector<ArdunAgentData::ThirdPartySupport> services(3);
    c.center.FillVendraServiceInfo(services);
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].name, "vendra");
    ASSERT_EQ(services[0].functions.size(), 1u);
    EXPECT_EQ(services[0].functions[0].status, "enable");

    // A Center from 2.0.0.8 on that offers channel lists is asked for them.
    c.center.OnCenterQuickData();
    ASSERT_TRUE(waitFor([&] { return c.box.hasReceived(10); }));

    // Status changes: one key per server in notice order; a status without a
    // change kind is skipped.
    json body = {{"autonomy_list", json::array({{{"autonomy_id", "A"}, {"autonomy_health_status", 0}},
                                                {{"autonomy_id", "B"}, {"autonomy_health_status", 1}},
                                                {{"autonomy_id", "X"}, {"autonomy_health_status", 5}},
                                                {{"autonomy_id", "C"}, {"autonomy_health_status", 2}}})}};
    sim().control("POST", "/notices",
                  json({{"server", "center1"}, {"type", 23}, {"action", 23000}, {"body", body}}).dump());
    ASSERT_TRUE(waitFor([&] { return c.box.hasReceived(3, "C"); }));
    EXPECT_TRUE(c.box.hasReceived(1, "A"));
    EXPECT_TRUE(c.box.hasReceived(2, "B"));
    std::lock_guard<std::mutex> l(c.box.m);
    EXPECT_EQ(
        std::count_if(c.box.received.begin(), c.box.received.end(), [](const auto& r) { return r.second == "X"; }), 0);
}

TEST_F(CenterTest, CenterControlsReachTheAgent)
{
    SignedInCenter s;
    ASSERT_EQ(s.signIn(), 0u);
    void* c = nullptr;
    ASSERT_TRUE(s.center.GetControl(ControlFailover, &c) && c);
    auto history = std::make_shared<ArdunAgentData::FailoverHistroyData>();
    EXPECT_EQ(static_cast<IFailoverControl*>(c)->QueryFailoverHistory(5, "7a1e0000", 0, 0, history), 0u);
    EXPECT_EQ(json::parse(sim().control("GET", "/requests?path=/orvcenter/failover/get_history")).size(), 1u);
    ASSERT_TRUE(s.center.GetControl(ControlUserActionLog, &c) && c);
    auto entry = std::make_shared<ArdunAgentData::UserActionLog>();
    static_cast<IUserActionLogControl*>(c)->InsertUserActionLog(entry);
    EXPECT_EQ(json::parse(sim().control("GET", "/requests?path=/orvcenter/logs/centerSystemClient")).size(), 1u);

    // The user query and the server-log download go to the Center's agent,
    // and the agent's result comes back, a refusal as well.
    EXPECT_EQ(s.center.QueryUser(6, "check_sid"), 0u);
    EXPECT_EQ(json::parse(sim().control("GET", "/requests?path=/orvcenter/apis/user.cgi")).size(), 1u);
    auto log = std::make_shared<ArdunAgentData::ServerLogDownloadData>();
    EXPECT_EQ(s.center.DownloadServerLog(7, log), 0u);
    EXPECT_FALSE(log->content.empty());
    EXPECT_FALSE(log->file_name.empty());
    sim().control("POST", "/faults", R"({"kind":"status","status":404,"path":"/orvcenter/apis/diagnosis.cgi"})");
    EXPECT_EQ(s.center.DownloadServerLog(8, std::make_shared<ArdunAgentData::ServerLogDownloadData>()), 0xD2208001u);
    EXPECT_EQ(json::parse(sim().control("GET", "/requests?path=/orvcenter/apis/diagnosis.cgi")).size(), 2u);
}

TEST_F(CenterTest, EchoesVersionMismatchAndAccessRightRequests)
{
    DataSink data;
    BoxSink box;
    CFederate center;
    center.SetDataNotify(&data);
    center.SetNotify(&box);
    center.Connect(&box, 7, "localhost", sim().httpsPort("center1"), "", 1, "admin", "admin", 0, "", "");

    // Three notices carrying an own request's id are swallowed, the fourth is handled.
    const std::string id = center.NewRequestId(true, 3);
    for (int i = 0; i < 4; ++i) {
        ArdunServerInfo n;
        n.notice_reason.type = 5;
        n.notice_reason.command_id = id;
        center.HandleNotice(&n);
    }
    EXPECT_EQ(data.count(5), 1);
    EXPECT_FALSE(center.ConsumeOwnEcho(id));

    // A Center that asks for a newer client is refused and its list not asked.
    sim().control("DELETE", "/notice-requests");
    ArdunServerInfo info;
    info.notice_reason.type = 12;
    info.system_information.server.version = "2.1.0.0";
    info.system_information.server.client_version = "2.8.0.0";
    info.system_information.server.pc_client_required_lower = "3.0.0.0";
    center.HandleNotice(&info);
    ASSERT_TRUE(data.hasError(kVersionNeedsNewerClient));
    {
        std::lock_guard<std::mutex> l(data.m);
        EXPECT_EQ(data.errors.back().message, "Version unmatched");
        EXPECT_EQ(data.errors.back().port, sim().httpsPort("center1"));
    }

    // Sub-code 10001 only asks for the rights again; a second access right
    // after the quick data asks for nothing.
    ArdunServerInfo rights;
    rights.notice_reason.type = 10;
    rights.notice_reason.action = 10001;
    center.HandleNotice(&rights);
    EXPECT_EQ(box.updateCount(6), 0);
    ArdunServerInfo quick;
    quick.notice_reason.type = 2;
    center.HandleNotice(&quick);
    rights.notice_reason.action = 0;
    center.HandleNotice(&rights);
    EXPECT_EQ(box.updateCount(6), 1);
    EXPECT_EQ(box.updateCount(9), 1);
    center.Disconnect();
}

TEST_F(CenterTest, TokenUpkeepOnAFakeClock)
{
    std::atomic<int64_t> clock{int64_t(std::time(nullptr))};
    CFederate::Timing t = CFederate::DefaultTiming();
    t.refreshTickMs = 3600000; // ticks are driven by the test
    t.now = [&] { return clock.load(); };
    CFederate::SetTiming(t);

    // Before any sign-in nothing is scheduled: neither a tick nor a connect refreshes.
    {
        CFederate idle;
        DataSink d;
        idle.SetDataNotify(&d);
        idle.Connect(nullptr, 7, "localhost", sim().httpsPort("center1"), "", 1, "admin", "admin", 0, "", "");
        EXPECT_EQ(idle.RefreshAt(), CFederate::kNothingScheduled);
        idle.onRefreshTick();
        idle.OnConnected();
        orvtest::pump(200);
        EXPECT_FALSE(idle.IsRefreshRunning());
        EXPECT_EQ(tokenRequests("refresh_token") + tokenRequests("password"), 0);
        idle.Disconnect();
    }

    SignedInCenter c;
    ASSERT_EQ(c.signIn(), 0u);
    const int64_t at = int64_t(c.center.RefreshAt());
    EXPECT_NEAR(double(at), double(std::time(nullptr) + 3600 - 240), 30.0);

    // Ticks and a connect at the scheduled time: one refresh grant.
    clock.store(at);
    for (int i = 0; i < 3; ++i)
        c.center.onRefreshTick();
    c.center.OnConnected();
    c.center.onRefreshTick();
    ASSERT_TRUE(waitFor([&] { return c.data.sidCount() == 1 && !c.center.IsRefreshRunning(); }));
    orvtest::pump(200);
    EXPECT_EQ(tokenRequests("refresh_token"), 1);
    EXPECT_GE(int64_t(c.center.RefreshAt()), at);
    std::string renewed;
    {
        std::lock_guard<std::mutex> l(c.data.m);
        renewed = c.data.sids[0];
    }
    EXPECT_NE(renewed, c.login->ztoken) << "a refresh hands out a new token";
    EXPECT_EQ(c.center.Session(), renewed);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> l(c.box.m);
        return c.box.tokens.size() == 2;
    }));

    // The Center says the token expired: the password grant, not the refresh grant.
    ArdunAgentData::NoticeErrorRecord expired;
    expired.error_code = int32_t(0x9600001D);
    c.center.OnErrorCode(expired);
    ASSERT_TRUE(waitFor([&] { return c.data.sidCount() == 2 && !c.center.IsRefreshRunning(); }));
    EXPECT_EQ(tokenRequests("password"), 2); // the sign-in and this one
    EXPECT_EQ(tokenRequests("refresh_token"), 1);
    EXPECT_FALSE(c.data.hasError(0x9600001D)) << "an expired token is renewed, not reported";

    // A failed grant keeps the schedule; the next tick tries again.
    sim().control("POST", "/faults",
                  R"({"kind":"status","status":500,"body":"{}","path":"/orvcenter/auth/token","count":1})");
    const uint64_t before = c.center.RefreshAt();
    clock.store(int64_t(before));
    c.center.onRefreshTick();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> l(c.data.m);
        return !c.data.errors.empty() && !c.center.IsRefreshRunning();
    }));
    EXPECT_EQ(c.center.RefreshAt(), before);
    EXPECT_EQ(c.data.sidCount(), 2u);
    c.center.onRefreshTick();
    ASSERT_TRUE(waitFor([&] { return c.data.sidCount() == 3 && !c.center.IsRefreshRunning(); }));

    // No stored password and an expired token: sign in again, timer stopped.
    CFederate tokenOnly;
    DataSink d2;
    tokenOnly.SetDataNotify(&d2);
    tokenOnly.Connect(nullptr, 7, "localhost", sim().httpsPort("center1"), c.center.Session().c_str(), 1, "admin", "",
                      0, "", "");
    QMetaObject::invokeMethod(&tokenOnly, "enabledRefreshToken");
    ASSERT_TRUE(tokenOnly.IsRefreshTimerActive());
    tokenOnly.OnErrorCode(expired);
    ASSERT_TRUE(waitFor([&] { return d2.hasError(0xD3000008) && !tokenOnly.IsRefreshTimerActive(); }));
    {
        std::lock_guard<std::mutex> l(d2.m);
        EXPECT_EQ(d2.errors.size(), 1u);
        EXPECT_EQ(d2.errors[0].port, sim().httpsPort("center1"));
    }
    tokenOnly.Disconnect();
}

TEST_F(CenterTest, DisconnectDuringASlowGrantWaitsAndReportsNothing)
{
    std::atomic<int64_t> clock{int64_t(std::time(nullptr))};
    CFederate::Timing t = CFederate::DefaultTiming();
    t.refreshTickMs = 3600000;
    t.now = [&] { return clock.load(); };
    CFederate::SetTiming(t);

    SignedInCenter c;
    ASSERT_EQ(c.signIn(), 0u);
    sim().control("POST", "/faults", R"({"kind":"slow","delay":30,"path":"/orvcenter/auth/token","count":1})");
    clock.store(int64_t(c.center.RefreshAt()));
    c.center.onRefreshTick();
    ASSERT_TRUE(waitFor([&] { return c.center.IsRefreshRunning(); }));
    ASSERT_TRUE(waitFor([&] { return tokenRequests("refresh_token") == 1; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.center.Disconnect());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(c.center.IsRefreshRunning());
    orvtest::pump(200);
    EXPECT_EQ(c.data.sidCount(), 0u);
    std::lock_guard<std::mutex> l(c.data.m);
    EXPECT_TRUE(c.data.errors.empty()) << "a cancelled refresh of a stopped entity is not reported";
}

TEST_F(CenterTest, CallbacksQueuedBeforeStopAreDroppedAfterANewRun)
{
    SignedInCenter c;
    ASSERT_EQ(c.signIn(), 0u);
    ASSERT_TRUE(c.runUntilList());
    CRuledAutonomy server("L9", "G9", &c.box, false);
    server.SetDataNotify(&c.data);
    server.Connect(&c.box, 0, "127.0.0.1", sim().httpsPort("rs2"), "", 1, "admin", "admin", 0, "", "");

    auto notice = [](const char* id) {
        ArdunServerInfo n;
        n.notice_reason.type = 17;
        n.notice_reason.command_id = id;
        return n;
    };
    // Queued from a foreign thread, then Stop and Run before they are delivered.
    std::thread([&] {
        ArdunServerInfo a = notice("before-stop"), b = notice("before-stop-server");
        c.center.OnNoticeData(&a);
        b.notice_reason.type = 12;
        server.OnNoticeData(&b);
    }).join();
    c.center.Stop();
    c.center.Run(-1);
    server.Stop();
    server.Run(-1);
    std::thread([&] {
        ArdunServerInfo a = notice("after-run"), b = notice("after-run-server");
        c.center.OnNoticeData(&a);
        b.notice_reason.type = 12;
        server.OnNoticeData(&b);
    }).join();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> l(c.data.m);
        return std::count(c.data.noticeIds.begin(), c.data.noticeIds.end(), "after-run") == 1 &&
               std::count(c.data.noticeIds.begin(), c.data.noticeIds.end(), "after-run-server") == 1;
    }));
    {
        // Not held across Disconnect: the server reports its status change
        // to the sink under its own lock.
        std::lock_guard<std::mutex> l(c.data.m);
        EXPECT_EQ(std::count(c.data.noticeIds.begin(), c.data.noticeIds.end(), "before-stop"), 0);
        EXPECT_EQ(std::count(c.data.noticeIds.begin(), c.data.noticeIds.end(), "before-stop-server"), 0);
    }
    server.Disconnect();
}

TEST_F(CenterTest, ServersConnectWithTheListedCredentialAndLoad)
{
    SignedInCenter c;
    ASSERT_EQ(c.signIn(), 0u);
    ASSERT_TRUE(c.runUntilList());
    ArdunAgentData::AutonomyListObjs list;
    {
        std::lock_guard<std::mutex> l(c.box.m);
        list = c.box.list;
    }
    auto rs1Entry = entryOf(list, "Front building"); // type 1, server token
    auto rs2Entry = entryOf(list, "Back yard");      // type 0, session id
    ASSERT_TRUE(rs1Entry && rs2Entry);

    BoxSink box;
    DataSink data;
    CRuledAutonomy rs1(rs1Entry->autonomy_lid, rs1Entry->autonomy_id, &box, false);
    CRuledAutonomy rs2(rs2Entry->autonomy_lid, rs2Entry->autonomy_id, &box, false);
    for (auto* e : {&rs1, &rs2}) {
        e->SetDataNotify(&data);
        e->SetInitialLoading(true);
    }
    ASSERT_TRUE(rs1.UpdateAutonomy(rs1Entry));
    ASSERT_TRUE(rs2.UpdateAutonomy(rs2Entry));
    ASSERT_TRUE(waitFor([&] { return !rs1.IsInitialLoading() && !rs2.IsInitialLoading(); }));
    EXPECT_EQ(rs1.GetConnectStatus(), 0);
    EXPECT_EQ(rs1.CenterStatus(), 0);
    for (int type : {2, 10, 18, 20})
        EXPECT_TRUE(rs1.IsDataReady(key(type))) << type;
    ASSERT_TRUE(waitFor([&] { return rs1.IsDataReady(key(24, 24001)) && rs2.IsDataReady(key(24, 0)); }));

    // Load order: capability list, then rights (not for a centralized
    // server), quick data, then PTZ, fisheye and projection; PTZ leads to the
    // removed and failover lists.
    auto types = [](const std::string& server) {
        std::vector<int> out;
        for (const auto& r : noticeRequests(server))
            out.push_back(r.value("type", -1));
        return out;
    };
    const std::vector<int> t1 = types("rs1"), t2 = types("rs2");
    ASSERT_GE(t1.size(), 6u);
    EXPECT_EQ(t1[0], 0);
    EXPECT_EQ(t1[1], 2) << "a centralized server has its rights from the Center";
    EXPECT_EQ(std::count(t1.begin(), t1.end(), 10), 0);
    ASSERT_GE(t2.size(), 3u);
    EXPECT_EQ(t2[0], 0);
    EXPECT_EQ(t2[1], 10);
    EXPECT_EQ(t2[2], 2);
    for (int type : {20, 18, 26, 24})
        EXPECT_EQ(std::count(t2.begin(), t2.end(), type) >= 1, true) << type;

    // The box saw the initial load as kind 5 and nothing twice.
    EXPECT_GE(box.updateCount(5, 2), 2);
    EXPECT_EQ(box.updateCount(6, 2), 0);
    EXPECT_EQ(box.updateCount(7), 0);
    EXPECT_GE(data.subjects.load(), 2);

    // Channels carry their server.
    IServerEntity::ChannelList channels;
    ASSERT_TRUE(rs1.GetChannelList(channels));
    ASSERT_EQ(channels.size(), 2u);
    for (const auto& ch : channels) {
        EXPECT_EQ(ch->federation_id, rs1Entry->autonomy_lid);
        EXPECT_EQ(ch->federation_guid, rs1Entry->autonomy_id);
        EXPECT_EQ(ch->server_alias_name, "Front building");
    }
    ArdunAgentData::AccessRightObj rights;
    EXPECT_FALSE(rs1.GetAccessRight(rights)) << "type 1 has its rights from the Center";
    EXPECT_TRUE(rs2.GetAccessRight(rights));

    // Connection records: prefix and version flag by type and cached version.
    AutonomyConnectInfo i1, i2;
    ASSERT_EQ(rs1.GetAutonomyInfo(&i1), 0u);
    ASSERT_EQ(rs2.GetAutonomyInfo(&i2), 0u);
    EXPECT_EQ(i1.webPrefix, "orvpro");
    EXPECT_TRUE(i1.newApi);  // 2.1.0.0
    EXPECT_FALSE(i2.newApi); // 1.9.9.0
    EXPECT_EQ(i1.status, 0);
    EXPECT_EQ(i1.clientConnectStatus, 0);
    EXPECT_EQ(i1.serverType, 1);
    EXPECT_EQ(i1.serverKey, rs1Entry->autonomy_lid);
    EXPECT_EQ(i1.extraText3, rs1Entry->autonomy_id);
    EXPECT_EQ(i1.sid, rs1Entry->autonomy_token);
    EXPECT_EQ(i1.loginKind, "autonomy_token");
    EXPECT_EQ(i1.nasOSType, "center");
    EXPECT_EQ(i1.port, sim().httpsPort("rs1"));
    EXPECT_EQ(i2.loginKind, "autonomy_sid");
    EXPECT_EQ(i2.nasOSType, "meros");
    EXPECT_EQ(i2.name, "Back yard");
    EXPECT_EQ(i2.extraValue, 2);

    // The records open the servers' live streams (rs1's H.264 has B-frames).
    EXPECT_TRUE(liveStreamStarts(i1, "orvcenter_token"));
    EXPECT_TRUE(liveStreamStarts(i2, "sid"));

    // UpdateAutonomy: a new display name does not reconnect, a new credential does.
    auto capabilityRequests = [&](const std::string& server) {
        const auto t = types(server);
        return std::count(t.begin(), t.end(), 0);
    };
    const auto before = capabilityRequests("rs2");
    auto renamed = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>(*rs2Entry);
    renamed->autonomy_lname = "Back yard (east)";
    rs2.UpdateAutonomy(renamed);
    orvtest::pump(500);
    EXPECT_EQ(capabilityRequests("rs2"), before);
    ASSERT_EQ(rs2.GetAutonomyInfo(&i2), 0u);
    EXPECT_EQ(i2.name, "Back yard (east)");
    EXPECT_EQ(rs2.GetConnectStatus(), 0);

    // Connecting (7) while connected keeps Connected; a health warning shows.
    auto connecting = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>(*renamed);
    connecting->autonomy_health_status = 7;
    rs2.UpdateAutonomy(connecting);
    EXPECT_EQ(rs2.CenterStatus(), 0);
    auto warned = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>(*connecting);
    warned->autonomy_health_status = 0;
    warned->sys_health = "disk";
    rs2.UpdateAutonomy(warned);
    EXPECT_EQ(rs2.CenterStatus(), 19);

    auto newCredential = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>(*warned);
    newCredential->autonomy_sid = rs1Entry->autonomy_token; // another valid session of the simulator
    const int statusListsBefore = data.channelStatusLists.load();
    rs2.UpdateAutonomy(newCredential);
    EXPECT_EQ(data.channelStatusLists.load(), statusListsBefore + 1) << "cached channels reported offline first";
    ASSERT_TRUE(waitFor([&] { return capabilityRequests("rs2") == before + 1; }));

    // The Center reports the server stopped: offline, every kind ready.
    auto stopped = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>(*newCredential);
    stopped->autonomy_health_status = 3;
    rs2.SetInitialLoading(true);
    rs2.UpdateAutonomy(stopped);
    EXPECT_FALSE(rs2.IsOnline());
    EXPECT_EQ(rs2.CenterStatus(), 4);
    EXPECT_TRUE(rs2.IsDataReady(key(24, 0)));
    rs1.Disconnect();
    rs2.Disconnect();
}

TEST_F(CenterTest, SpareAndBackOff)
{
    SignedInCenter c;
    ASSERT_EQ(c.signIn(), 0u);
    ASSERT_TRUE(c.runUntilList());
    ArdunAgentData::AutonomyListObjs list;
    {
        std::lock_guard<std::mutex> l(c.box.m);
        list = c.box.list;
    }
    auto entry = entryOf(list, "Front building");
    ASSERT_TRUE(entry);

    // A spare: kind 7 when connected (id = lid), its quick data as kind 8
    // (id = its autonomy id), the removed list never counted as delivered.
    BoxSink box;
    DataSink data;
    CRuledAutonomy spare("SPARE-LID", "SPARE-ID", &box, true);
    spare.SetDataNotify(&data);
    spare.SetActiveLid(entry->autonomy_lid);
    spare.SetActiveGuid("ACTIVE-GUID");
    spare.SetInitialLoading(true);
    spare.UpdateAutonomy(entry);
    ASSERT_TRUE(waitFor([&] { return box.updateCount(8, 2) == 1 && !spare.IsInitialLoading(); }));
    {
        std::lock_guard<std::mutex> l(box.m);
        ASSERT_FALSE(box.updates.empty());
        EXPECT_EQ(box.updates[0].kind, 7);
        EXPECT_EQ(box.updates[0].id, "SPARE-LID");
        for (const auto& u : box.updates) {
            if (u.kind == 8) {
                EXPECT_EQ(u.id, "SPARE-ID");
            }
        }
    }
    EXPECT_FALSE(spare.IsDataReady(key(24, 0)));
    AutonomyConnectInfo info;
    spare.GetAutonomyInfo(&info);
    EXPECT_TRUE(info.extraFlag);
    EXPECT_EQ(info.lid, entry->autonomy_lid);
    EXPECT_EQ(info.extraText6, "ACTIVE-GUID");
    IServerEntity::ChannelList channels;
    ASSERT_TRUE(spare.GetChannelList(channels));
    ASSERT_FALSE(channels.empty());
    EXPECT_EQ(channels[0]->server_alias_name, "ACTIVE-GUID");
    spare.Disconnect();

    // A server that never answers: after a lost link each wait grows by 5 s
    // up to 60 s; no retry is scheduled while the initial load is pending.
    auto dead = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>(*entry);
    dead->autonomy_address = "https://127.0.0.1:1";
    CRuledAutonomy server("DEAD", "DEAD-ID", &box, false);
    server.SetInitialLoading(true);
    server.UpdateAutonomy(dead);
    ASSERT_TRUE(waitFor([&] { return !server.IsInitialLoading(); })) << "a failed connect ends the initial load";
    // The lost link's own follow-up is queued behind the end of the load; it
    // runs here, while the server is offline, and not in the first step
    // below, where it would start a wait of its own (a loaded machine
    // leaves it in the queue past the wait above).
    QCoreApplication::sendPostedEvents(&server);
    // Going offline stopped the timers; the Center says it is back.
    server.SetOnline(true);
    ASSERT_TRUE(waitFor([&] { return server.GetConnectStatus() == 2; }));
    std::vector<int> waits;
    for (int i = 0; i < 14; ++i) {
        invokeWaitforConnected(server);
        orvtest::pump(1);
        waits.push_back(server.ReconnectIntervalMs());
    }
    const std::vector<int> expected = {5000,  10000, 15000, 20000, 25000, 30000, 35000,
                                       40000, 45000, 50000, 55000, 60000, 60000, 60000};
    EXPECT_EQ(waits, expected);
    EXPECT_TRUE(server.ReconnectPending());
    server.Disconnect();
    EXPECT_FALSE(server.IsOnline() && server.ReconnectPending());
}

namespace {

std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj>
localEntry(const std::string& server, const std::string& user, const std::string& password, int health = 0)
{
    auto e = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
    e->autonomy_mode = "orv_pro";
    e->autonomy_address = "https://127.0.0.1:" + std::to_string(sim().httpsPort(server));
    e->autonomy_username = user;
    e->autonomy_password = QByteArray::fromStdString(password).toBase64().toStdString();
    e->autonomy_lid = server;
    e->autonomy_id = server;
    e->autonomy_lname = server;
    e->autonomy_health_status = health;
    return e;
}

int authLogins(const std::string& server)
{
    int n = 0;
    for (const auto& r : json::parse(sim().control("GET", "/requests?path=/cgi-bin/authLogin.cgi")))
        n += r.value("server", "") == server;
    return n;
}

} // namespace

TEST_F(CenterTest, LocalServerSignInResultRows)
{
    const struct {
        const char* name;
        const char* user;
        const char* password;
        const char* twoStepToken;
        const char* securityCode;
        uint32_t code;
        int32_t state;
        bool connectTimer;
    } rows[] = {
        {"password", "admin", "admin", "", "", 0xD2900000, 0, true},
        {"wrong password", "admin", "nope", "", "", 0xD2900001, 3, true},
        {"two-step needed", "secure", "secure", "", "", 0xD2900002, 17, false},
        {"security code", "secure", "secure", "", "12&34", 0xD2900000, 0, true},
        {"stale two-step token", "secure", "secure", "old&token=1", "", 0xD2900002, 17, false},
        {"stale token, wrong password", "secure", "nope", "old&token=1", "", 0xD2900001, 3, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim().control("DELETE", "/requests");
        BoxSink box;
        DataSink data;
        CLocalRuledAutonomy server("rs2", "rs2", &box, false, false);
        server.SetDataNotify(&data);
        auto entry = localEntry("rs2", row.user, row.password);
        entry->two_step_token = row.twoStepToken;
        entry->security_code = row.securityCode;
        server.StartLocal(entry);
        ASSERT_TRUE(waitFor([&] { return !data.localCodes().empty(); }));
        EXPECT_EQ(data.localCodes().front(), row.code);
        if (row.code == 0xD2900000) {
            ASSERT_TRUE(waitFor([&] { return server.GetConnectStatus() == 0 && server.CenterStatus() == 0; }));
        } else {
            EXPECT_EQ(server.CenterStatus(), row.state);
        }
        {
            std::lock_guard<std::mutex> l(data.m);
            EXPECT_EQ(data.local.front().host, "127.0.0.1");
            EXPECT_EQ(data.local.front().userName, row.user);
        }
        // Stored tokens and codes travel as one parameter value each.
        if (*row.twoStepToken || *row.securityCode) {
            bool sawEncoded = false;
            for (const auto& r : json::parse(sim().control("GET", "/requests?path=/cgi-bin/authLogin.cgi"))) {
                const std::string all = r.value("target", "") + r.value("body", "");
                sawEncoded |= all.find(*row.twoStepToken ? "ztoken=old%26token%3D1" : "security_code=12%2634") !=
                              std::string::npos;
            }
            EXPECT_TRUE(sawEncoded);
        }
        server.Disconnect();
        EXPECT_FALSE(server.LoginThreadRunning());
    }

    // The platform probe reads the display name; the package rows.
    const struct {
        const char* xml;
        uint32_t code;
    } packages[] = {
        {"<r><func><ownContent><qItem><name>ORVProServer</name><attr><enable>TRUE</enable></attr></qItem>"
         "</ownContent></func></r>",
         0xD2900000},
        {"<r><func><ownContent><qItem><name>ORVVodizServer</name><attr><enable>false</enable></attr>"
         "<attr><enable>true</enable></attr></qItem></ownContent></func></r>",
         0xD2900000},
        {"<r><func><ownContent><qItem><name>ORVProServer</name><attr><enable>false</enable></attr></qItem>"
         "</ownContent></func></r>",
         0xD2900006},
        {"<r><func><ownContent><qItem><name>Other</name><attr><enable>true</enable></attr></qItem>"
         "</ownContent></func></r>",
         0xD2900006},
        {"<r/>", 0xD2900006},
        {"not xml", 0xD2900006},
    };
    for (const auto& p : packages)
        EXPECT_EQ(CLocalRuledAutonomy::PackageResult(p.xml, "h"), p.code) << p.xml;
    const struct {
        bool ssl;
        const char* host;
        int port;
        const char* url;
    } urls[] = {
        {true, "h", 443, "https://h/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid=a%26b"},
        {false, "h", 80, "http://h/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid=a%26b"},
        {true, "h", 80, "https://h:80/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid=a%26b"},
        {false, "h", 8080, "http://h:8080/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid=a%26b"},
        {false, "::1", 8080, "http://[::1]:8080/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid=a%26b"},
        {true, "fe80::1", 443, "https://[fe80::1]/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid=a%26b"},
        {true, "[::1]", 8443, "https://[::1]:8443/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid=a%26b"},
    };
    for (const auto& u : urls)
        EXPECT_EQ(CLocalRuledAutonomy::PackageProbeUrl(u.ssl, u.host, u.port, "a&b").toStdString(), u.url);
    // The platform probe: an IPv6 member's address in brackets, or the
    // member is never probed (and never signs in).
    EXPECT_EQ(CLocalRuledAutonomy::PlatformProbeUrl(false, "10.0.0.5", 8080), "http://10.0.0.5:8080/orventry");
    EXPECT_EQ(CLocalRuledAutonomy::PlatformProbeUrl(true, "::1", 8443), "https://[::1]:8443/orventry");
    EXPECT_TRUE(QUrl(CLocalRuledAutonomy::PlatformProbeUrl(false, "::1", 8080)).host() == "::1");
    // A link-local member with its zone: the zone's "%" written "%25", so
    // the URL parses with the zone kept.
    EXPECT_EQ(CLocalRuledAutonomy::PlatformProbeUrl(false, "fe80::1%eth0", 80), "http://[fe80::1%25eth0]:80/orventry");
    EXPECT_EQ(QUrl(CLocalRuledAutonomy::PlatformProbeUrl(false, "fe80::1%eth0", 80)).host(), "fe80::1%eth0");

    // A server whose package is disabled, and a package query that fails.
    for (const char* fault : {"", R"({"kind":"status","status":500,"path":"/cgi-bin/application/appRequest.cgi"})"}) {
        sim().control("DELETE", "/faults");
        if (*fault)
            sim().control("POST", "/faults", fault);
        BoxSink box;
        DataSink data;
        CLocalRuledAutonomy server(*fault ? "rs2" : "nas4", "id", &box, false, false);
        server.SetDataNotify(&data);
        server.StartLocal(localEntry(*fault ? "rs2" : "nas4", "admin", "admin"));
        ASSERT_TRUE(waitFor([&] { return !data.localCodes().empty(); }));
        EXPECT_EQ(data.localCodes().front(), 0xD2900006u) << fault;
        server.Disconnect();
    }
}

TEST_F(CenterTest, LocalServerReconnectDuringAStalledSignIn)
{
    sim().control("POST", "/faults", R"({"kind":"slow","delay":30,"path":"/cgi-bin/authLogin.cgi","count":1})");
    BoxSink box;
    DataSink data;
    CLocalRuledAutonomy server("rs2", "rs2", &box, false, false);
    server.SetDataNotify(&data);
    server.StartLocal(localEntry("rs2", "admin", "admin", 7)); // reachable, connecting
    ASSERT_TRUE(waitFor([&] { return server.LoginThreadRunning() && authLogins("rs2") == 1; }));
    const auto start = std::chrono::steady_clock::now();
    server.Reconnect(); // cancels the stalled sign-in and signs in again
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(waitFor([&] { return !data.localCodes().empty(); }));
    orvtest::pump(300);
    EXPECT_EQ(data.localCodes(), std::vector<uint32_t>{0xD2900000}) << "the cancelled sign-in's answer is dropped";
    server.Disconnect();
}

TEST_F(CenterTest, LocalServerRetriesRightsAndSessionErrors)
{
    CLocalRuledAutonomy::LocalTiming t = CLocalRuledAutonomy::DefaultLocalTiming();
    CLocalRuledAutonomy::SetLocalTiming(t);
    BoxSink box;
    DataSink data;
    CLocalRuledAutonomy server("rs2", "rs2", &box, false, false);
    server.SetDataNotify(&data);
    server.StartLocal(localEntry("rs2", "admin", "wrong"));
    ASSERT_TRUE(waitFor([&] { return data.localCodes().size() == 1; }));
    EXPECT_EQ(server.ConnectTimerIntervalMs(), 15000);

    // Each timeout signs in again; the wait grows after the third, the
    // seventh does nothing until the retry count is reset.
    std::vector<int> waits;
    // Odd rounds go through the base class's entry: still the local override.
    for (int i = 1; i <= 6; ++i) {
        invokeWaitforConnected(server, i % 2 ? &CRuledAutonomy::staticMetaObject : nullptr);
        ASSERT_TRUE(waitFor([&] { return data.localCodes().size() == std::size_t(i) + 1; })) << i;
        waits.push_back(server.ConnectTimerIntervalMs());
    }
    EXPECT_EQ(waits, (std::vector<int>{15000, 15000, 300000, 300000, 300000, 300000}));
    const int before = authLogins("rs2");
    invokeWaitforConnected(server);
    orvtest::pump(300);
    EXPECT_EQ(authLogins("rs2"), before);
    server.ResetRetryTimer();
    EXPECT_EQ(server.RetryCount(), 0);
    EXPECT_EQ(server.ConnectTimerIntervalMs(), 15000);
    server.Disconnect();

    // Rights: the local user is added once however many notices come.
    CLocalRuledAutonomy local("rs2", "rs2", &box, false, false);
    ArdunServerInfo rights;
    rights.notice_reason.type = 10;
    rights.access_right.log_management = true;
    local.HandleNotice(&rights);
    local.HandleNotice(&rights);
    AutonomyConnectInfo info;
    local.GetAutonomyInfo(&info);
    EXPECT_EQ(info.flags[5], 1) << "ORV administrator";
    EXPECT_EQ(info.flags[0], 1);
    EXPECT_EQ(info.flags[3], 1);
    ArdunAgentData::AccessRightObj cached;
    ASSERT_TRUE(local.GetAccessRight(cached));
    EXPECT_EQ(std::count(cached.username_list.begin(), cached.username_list.end(), "localUser"), 1);
    EXPECT_EQ(std::count(cached.privilege_list.begin(), cached.privilege_list.end(), "administrator-orv"), 1);

    // A refused session: state 11, and a lost link then starts no reconnect.
    CLocalRuledAutonomy refused("rs2", "rs2", &box, false, false);
    refused.SetDataNotify(&data);
    refused.StartLocal(localEntry("rs2", "admin", "admin"));
    ASSERT_TRUE(waitFor([&] { return refused.GetConnectStatus() == 0; }));
    ArdunAgentData::NoticeErrorRecord e;
    e.error_code = int32_t(0x96000018);
    refused.OnErrorCode(e);
    EXPECT_EQ(refused.CenterStatus(), 11);
    refused.OnDisconnected();
    EXPECT_EQ(refused.GetConnectStatus(), 2);
    EXPECT_EQ(refused.RetryCount(), 0);
    EXPECT_EQ(refused.CenterStatus(), 11) << "no reconnect after a refused session";
    refused.Disconnect();

    // A session the server no longer accepts: the server is asked once to
    // check it, with the session id, and the connect timer is armed.
    sim().control("DELETE", "/requests");
    CLocalRuledAutonomy stale("rs2", "rs2", &box, false, false);
    stale.SetDataNotify(&data);
    stale.StartLocal(localEntry("rs2", "admin", "admin"));
    ASSERT_TRUE(waitFor([&] { return stale.GetConnectStatus() == 0 && stale.CenterStatus() == 0; }));
    // The error is handed in directly, on the entity's thread: it must not
    // overtake the link-up's own queued work (which lets the keep-alive run
    // again), as the server's errors, queued behind it, never do. The
    // sign-in's chain (rights, then quick data) answers after that work.
    ArdunAgentData::NoticeReason::NoticeReasonBase quickKey;
    quickKey.type = 2;
    ASSERT_TRUE(waitFor([&] { return stale.IsDataReady(quickKey); }));
    AutonomyConnectInfo staleInfo;
    stale.GetAutonomyInfo(&staleInfo);
    ASSERT_FALSE(staleInfo.sid.empty());
    orvtest::LogCapture log;
    e.error_code = int32_t(0x960000BE);
    stale.OnErrorCode(e);
    auto checks = [] {
        std::vector<std::string> out;
        for (const auto& r : json::parse(sim().control("GET", "/requests"))) {
            const std::string path = r.value("path", "");
            if (r.value("server", "") == "rs2" && path.size() >= 14 &&
                path.compare(path.size() - 14, 14, "/apis/user.cgi") == 0)
                out.push_back(r.value("target", ""));
        }
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return checks().size() == 1 && log.count("start connect timer") == 1; }));
    EXPECT_TRUE(stale.ConnectTimerActive());
    const std::string target = checks().front();
    EXPECT_NE(target.find("act=check_sid"), std::string::npos) << target;
    EXPECT_NE(target.find("sid=" + QUrl::toPercentEncoding(QString::fromStdString(staleInfo.sid)).toStdString()),
              std::string::npos)
        << target;
    EXPECT_EQ(stale.CenterStatus(), 0) << "the check alone changes no state";
    orvtest::pump(200);
    EXPECT_EQ(checks().size(), 1u);
    // Slots by name: the class's own quick-data query, and the base's
    // capability step, which asks a server of the local list for its rights.
    auto requestsOfType = [](int type) {
        int n = 0;
        for (const auto& r : noticeRequests("rs2"))
            n += r.value("type", -1) == type;
        return n;
    };
    // Counted once the sign-in's own chain (rights, then quick data) is done
    // (awaited above).
    orvtest::pump(200);
    const int quick = requestsOfType(2), rightsAsked = requestsOfType(10);
    // (At least one more: the connect timer armed above may sign in again
    // meanwhile on a slow machine, and that asks too.)
    ASSERT_TRUE(QMetaObject::invokeMethod(&stale, "QueryQuickData", Qt::DirectConnection));
    ASSERT_TRUE(waitFor([&] { return requestsOfType(2) >= quick + 1; }));
    ASSERT_TRUE(QMetaObject::invokeMethod(&stale, "onNotifyCapabilityList", Qt::DirectConnection));
    ASSERT_TRUE(waitFor([&] { return requestsOfType(10) >= rightsAsked + 1; }));
    stale.Disconnect();
}

// A session the server refuses right as the link comes up (its error in
// the same pass as the link-up) is still checked.
TEST_F(CenterTest, LocalServerChecksASessionRefusedAsItsLinkComesUp)
{
    sim().control("DELETE", "/requests");
    auto checks = [] {
        int n = 0;
        for (const auto& r : json::parse(sim().control("GET", "/requests"))) {
            const std::string path = r.value("path", "");
            n += r.value("server", "") == "rs2" && path.size() >= 14 &&
                 path.compare(path.size() - 14, 14, "/apis/user.cgi") == 0 &&
                 r.value("target", "").find("act=check_sid") != std::string::npos;
        }
        return n;
    };
    BoxSink box;
    DataSink data;
    CLocalRuledAutonomy server("rs2", "rs2", &box, false, false);
    server.SetDataNotify(&data);
    // The pass goes on (holding the entity's thread) until the check is
    // made on the keep-alive thread, or for 3 s: whatever the link-up
    // queued for later has not run meanwhile.
    data.onSubjectAdded = [&] {
        ArdunAgentData::NoticeErrorRecord e;
        e.error_code = int32_t(0x960000BE);
        server.OnErrorCode(e);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (checks() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    server.StartLocal(localEntry("rs2", "admin", "admin"));
    ASSERT_TRUE(waitFor([&] { return !data.onSubjectAdded; })) << "the link never came up";
    EXPECT_TRUE(waitFor([&] { return checks() == 1; }, 5000)) << "the refused session was never checked";
    server.Disconnect();
}

TEST_F(CenterTest, LocalServerSignsInAgainOnceItsServerIsBack)
{
    CLocalRuledAutonomy::LocalTiming t = CLocalRuledAutonomy::DefaultLocalTiming();
    t.retryShortMs = 300;
    CLocalRuledAutonomy::SetLocalTiming(t);
    struct Reachable {
        ~Reachable()
        {
            sim().control("POST", "/unreachable", R"({"server":"rs2","unreachable":false})");
            CLocalRuledAutonomy::SetLocalTiming(CLocalRuledAutonomy::DefaultLocalTiming());
        }
    } reachable;
    BoxSink box;
    DataSink data;
    CLocalRuledAutonomy server("rs2", "rs2", &box, false, false);
    server.SetDataNotify(&data);
    server.StartLocal(localEntry("rs2", "admin", "admin"));
    // The sign-in's result comes with the package probe's reply, which may
    // come after the link is up: counted once it is in.
    ASSERT_TRUE(waitFor([&] {
        return server.GetConnectStatus() == 0 && server.CenterStatus() == 0 && !data.localCodes().empty();
    }));
    ASSERT_EQ(data.localCodes(), std::vector<uint32_t>{0xD2900000});
    const std::size_t signIns = data.localCodes().size();
    // Idle first (the sign-in's own chain done): the server then ends the
    // TLS session and keeps the connection open for this side's answer
    // (as the simulator does, for up to 30 s); a client with nothing to
    // send must take the session's end as the link's.
    ArdunAgentData::NoticeReason::NoticeReasonBase quickKey;
    quickKey.type = 2;
    ASSERT_TRUE(waitFor([&] { return server.IsDataReady(quickKey); }));
    orvtest::pump(1000);

    // The server's ports close: the link drops and sign-ins fail meanwhile.
    sim().control("POST", "/unreachable", R"({"server":"rs2","unreachable":true})");
    ASSERT_TRUE(waitFor([&] { return server.GetConnectStatus() == 2; }, 10000));
    ASSERT_TRUE(waitFor([&] { return data.localCodes().size() > signIns; }));
    EXPECT_NE(data.localCodes().back(), 0xD2900000u);

    // Back again: a retry brings the link up.
    sim().control("POST", "/unreachable", R"({"server":"rs2","unreachable":false})");
    ASSERT_TRUE(waitFor([&] { return server.GetConnectStatus() == 0 && server.CenterStatus() == 0; }, 30000));
    server.Disconnect();
}

TEST_F(CenterTest, LocalDarosServerSignsInWithTokensAndSchedulesRefresh)
{
    std::atomic<int64_t> nowMs{int64_t(std::time(nullptr)) * 1000};
    CLocalRuledAutonomy::LocalTiming t = CLocalRuledAutonomy::DefaultLocalTiming();
    t.nowMs = [&] { return nowMs.load(); };
    CLocalRuledAutonomy::SetLocalTiming(t);
    BoxSink box;
    DataSink data;
    CLocalRuledAutonomy server("nas3", "nas3", &box, false, false);
    server.SetDataNotify(&data);
    server.StartLocal(localEntry("nas3", "admin", "admin"));
    ASSERT_TRUE(waitFor([&] { return !data.localCodes().empty(); }));
    EXPECT_EQ(server.LoginType(), 3);
    EXPECT_EQ(data.localCodes().front(), 0xD2900000u);
    EXPECT_GE(json::parse(sim().control("GET", "/requests?path=/daros/oauth/token")).size(), 1u);

    auto tokens = std::make_shared<ArdunAgentData::DarosTokenData>();
    ASSERT_EQ(server.RefreshDarosToken(7, tokens), 0u);
    EXPECT_EQ(server.ExtendIntervalMs(), 900000); // a quarter of 3600 s
    AutonomyConnectInfo info;
    server.GetAutonomyInfo(&info);
    EXPECT_EQ(info.sid, tokens->access_token);
    EXPECT_EQ(info.nasOSType, "daros");
    // Never later than 60 s before the token expires; at least 5 s.
    const int64_t expiry = nowMs.load() + 3600 * 1000;
    nowMs.store(expiry - 30000);
    EXPECT_EQ(server.NextExtendMs(240000), 5000);
    nowMs.store(expiry - 120000);
    EXPECT_EQ(server.NextExtendMs(240000), 60000);
    nowMs.store(expiry - 3000000);
    EXPECT_EQ(server.NextExtendMs(240000), 240000);
    server.Disconnect();
    CLocalRuledAutonomy::SetLocalTiming(CLocalRuledAutonomy::DefaultLocalTiming());
}

TEST_F(CenterTest, LocalCenterSignsInReportsAndRetries)
{
    auto centerEntry = [](const char* password) {
        auto e = localEntry("center1", "admin", password);
        e->autonomy_mode = "orv_center";
        return e;
    };
    static const char kUnreadable[] =
        R"({"kind":"status","status":200,"body":"not json","path":"/orvcenter/auth/token"})";
    const struct {
        const char* name;
        const char* password;
        const char* fault;
        const char* twoStepToken;
        uint32_t code;
        int32_t state;
        bool retries;
    } rows[] = {
        {"password", "admin", "", "", 0xD2900000, 0, false},
        {"wrong password", "nope", "", "", 0xD2900008, 3, true},
        {"unreadable answer", "admin", kUnreadable, "", 0xD2900001, 3, true},
        {"unreadable answer, stored two-step token", "admin", kUnreadable, "t", 0xD2900003, 17, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim().control("DELETE", "/faults");
        if (*row.fault)
            sim().control("POST", "/faults", row.fault);
        BoxSink box;
        DataSink data;
        LocalRuledFederate center("center1", "center1", &box, false);
        center.SetDataNotify(&data);
        center.SetNotify(&box);
        auto entry = centerEntry(row.password);
        entry->two_step_token = row.twoStepToken;
        center.StartLocal(entry);
        ASSERT_TRUE(waitFor([&] { return !data.localCodes().empty(); }));
        EXPECT_EQ(data.localCodes().front(), row.code);
        if (row.code == 0xD2900000) {
            ASSERT_TRUE(waitFor([&] { return center.ServerState() == 0 && box.hasReceived(4); }));
            std::lock_guard<std::mutex> l(box.m);
            EXPECT_TRUE(box.list.empty()) << "kind 4 is the local box's, kind 0 is not sent";
        } else {
            EXPECT_EQ(center.ServerState(), row.state);
            EXPECT_EQ(center.RefreshAt(), CFederate::kNothingScheduled) << "no token, no schedule";
        }
        orvtest::pump(100);
        if (row.code == 0xD2900000) {
            // A wait still runs after the token; once connected it does nothing.
        } else if (row.retries) {
            // The wait runs (0 ms at retry 0); a disconnected Center then
            // retries after 5 s, growing by 5 s.
            ASSERT_TRUE(waitFor([&] { return center.RetryCount() == 1; }));
            EXPECT_EQ(center.RetryIntervalMs(), 5000);
        } else {
            EXPECT_EQ(center.RetryCount(), 0);
        }
        center.Disconnect();
    }
    sim().control("DELETE", "/faults");

    // The schedule grows by 5 s per attempt up to 300 s.
    BoxSink box;
    LocalRuledFederate idle("c", "c", &box, false);
    std::vector<int> waits;
    for (int i = 0; i < 62; ++i) {
        QMetaObject::invokeMethod(&idle, "waitForReconnect");
        orvtest::pump(1);
        waits.push_back(idle.RetryIntervalMs());
    }
    EXPECT_EQ(waits[0], 5000);
    EXPECT_EQ(waits[1], 10000);
    EXPECT_EQ(waits[59], 300000);
    EXPECT_EQ(waits[61], 300000);
    idle.ResetRetryTimer();
    EXPECT_EQ(idle.RetryCount(), 0);
    // The 0 ms wait fires once this thread's events run (a fixed pump may
    // see none of them on a loaded machine).
    EXPECT_TRUE(waitFor([&] { return idle.RetryCount() == 1; }))
        << "the 0 ms wait found it disconnected and scheduled a retry";
    EXPECT_EQ(idle.WaitIntervalMs(), 0);
    EXPECT_EQ(idle.RetryIntervalMs(), 5000);
    AutonomyConnectInfo info;
    EXPECT_EQ(idle.GetAutonomyInfo(&info), 0u);
    EXPECT_EQ(info.serverKey, "c");
    EXPECT_FALSE(idle.IsInitialLoading());
    EXPECT_EQ(idle.UpdateSession("t"), 1u);
}

// A quick-data request that fails is asked again, 300 times at most; quick
// data that then arrives gives later failures the whole allowance again.
TEST_F(CenterTest, LocalServerQuickDataRetriesComeBackWithQuickData)
{
    CLocalRuledAutonomy::LocalTiming t = CLocalRuledAutonomy::DefaultLocalTiming();
    t.quickDataMs = 1;
    CLocalRuledAutonomy::SetLocalTiming(t);
    struct Restore {
        ~Restore()
        {
            CLocalRuledAutonomy::SetLocalTiming(CLocalRuledAutonomy::DefaultLocalTiming());
            sim().control("DELETE", "/faults");
        }
    } restore;
    BoxSink box;
    DataSink data;
    CLocalRuledAutonomy server("rs2", "rs2", &box, false, false);
    server.SetDataNotify(&data);
    server.StartLocal(localEntry("rs2", "admin", "admin"));
    ArdunAgentData::NoticeReason::NoticeReasonBase quickKey;
    quickKey.type = 2;
    ASSERT_TRUE(waitFor([&] { return server.GetConnectStatus() == 0 && server.IsDataReady(quickKey); }));
    orvtest::pump(300);
    auto quickRequests = [] {
        int n = 0;
        for (const auto& r : noticeRequests("rs2"))
            n += r.value("type", -1) == 2;
        return n;
    };
    auto failQuickData = [](int times) {
        sim().control(
            "POST", "/faults",
            json({{"server", "rs2"}, {"notice_type", 2}, {"kind", "error"}, {"code", -500}, {"count", times}}).dump());
    };
    auto askQuickData = [&] {
        ASSERT_TRUE(QMetaObject::invokeMethod(&server, "QueryQuickData", Qt::DirectConnection));
    };
    orvtest::LogCapture log;

    // The first failure and 300 repeats; the last failure is reported.
    failQuickData(301);
    int before = quickRequests();
    askQuickData();
    ASSERT_TRUE(waitFor([&] { return log.count("Query quick data error:") == 1; }, 60000));
    orvtest::pump(200);
    EXPECT_EQ(quickRequests() - before, 301);

    // Quick data comes.
    const int delivered = log.count("quickDataReady");
    askQuickData();
    ASSERT_TRUE(waitFor([&] { return log.count("quickDataReady") > delivered; }));

    // Three failures are repeated again until the fourth request succeeds.
    failQuickData(3);
    before = quickRequests();
    askQuickData();
    EXPECT_TRUE(waitFor([&] { return quickRequests() - before == 4 && log.count("quickDataReady") > delivered + 1; }));
    orvtest::pump(200);
    EXPECT_EQ(quickRequests() - before, 4);
    EXPECT_EQ(log.count("Query quick data error:"), 1);
    server.Disconnect();
}

// The local user and the administrator group go into a local Center's
// rights once, however many rights notices come and whatever they list.
TEST_F(CenterTest, LocalCenterRightsHoldTheBuiltInEntriesOnce)
{
    BoxSink box;
    DataSink data;
    LocalRuledFederate center("c", "c", &box, false);
    center.SetDataNotify(&data);
    ArdunServerInfo rights;
    rights.notice_reason.type = 10;
    rights.access_right.username_list = {"admin"};
    center.HandleNotice(&rights);
    center.HandleNotice(&rights);
    // A notice that already holds both, as the cache sent on holds them.
    rights.access_right.username_list = {"admin", "localUser"};
    rights.access_right.group_list = {"administrator-orv"};
    center.HandleNotice(&rights);
    EXPECT_EQ(data.count(10), 3);
    ArdunAgentData::AccessRightObj cached;
    ASSERT_TRUE(center.GetAccessRight(cached));
    EXPECT_EQ(std::count(cached.username_list.begin(), cached.username_list.end(), "localUser"), 1);
    EXPECT_EQ(std::count(cached.username_list.begin(), cached.username_list.end(), "admin"), 1);
    EXPECT_EQ(std::count(cached.group_list.begin(), cached.group_list.end(), "administrator-orv"), 1);
    EXPECT_TRUE(cached.view_management);
}

// A channel list of a recording server reaches the box once (kind 6), with
// or without a data sink; the data sink, when there is one, gets it too.
TEST_F(CenterTest, ChannelListReachesTheBoxOnceWithoutADataSink)
{
    for (const bool withData : {false, true}) {
        SCOPED_TRACE(withData ? "with a data sink" : "without a data sink");
        BoxSink box;
        DataSink data;
        CRuledAutonomy server("L7", "G7", &box, false);
        if (withData)
            server.SetDataNotify(&data);
        ArdunServerInfo list;
        list.notice_reason.type = 3;
        auto channel = std::make_shared<ArdunAgentData::ChannelInformation::ChannelObj>();
        channel->channel_guid = "G7-0001";
        list.channel_information.channel_list.push_back(channel);
        server.HandleNotice(&list);
        std::lock_guard<std::mutex> l(box.m);
        std::vector<int32_t> kinds;
        for (const auto& u : box.updates)
            if (u.type == 3)
                kinds.push_back(u.kind);
        EXPECT_EQ(kinds, std::vector<int32_t>{6});
        EXPECT_EQ(data.count(3), withData ? 1 : 0);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    // The OAuth client the Center scenario's center1 accepts.
    CArdunAgent::SetCenterOAuthClient("0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210");
    g_sim = orvsim::Simulator::start("center");
    setenv("SSL_CERT_FILE", g_sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(g_sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    const int rc = RUN_ALL_TESTS();
    g_sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
