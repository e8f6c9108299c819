// The legacy-server entity CRuledOrv with its query process and the whole
// legacy agent against the simulator's legacy server: the load chain as the
// server saw it, the Center's reports, the timeline arithmetic, PTZ through
// the entity, retries, and the rows that need no peer.
#include "SimulatorFixture.h"
#include "autonomyentry.h"
#include "cardunagent.h"
#include "cardunagentss.h"
#include "clienttestsupport.h"
#include "cfederate.h"
#include "cruledorv.h"
#include "cwendixorvqueryprocess.h"
#include "legacytextreplies.h"
#include "noticetype.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaMethod>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

using namespace ArdunAgentData;
using nlohmann::json;

namespace {

constexpr const char* kPassword = "Adm1n-Secret!";
constexpr const char* kCenterSid = "center-autonomy-sid-0001";

std::unique_ptr<orvsim::Simulator> g_sim;
orvsim::Simulator& sim()
{
    return *g_sim;
}

struct BoxNotice {
    int32_t kind;
    int32_t type;
    size_t channels;
};

class FakeBox : public IServerEnityNotify {
public:
    uint32_t ServerUpdateData(const EntityKey& key, ArdunServerInfo* info) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        notices.push_back({key.kind, info->notice_reason.type, info->channel_information.channel_list.size()});
        return 0;
    }
    bool IsFailoverSupported() override { return false; }
    bool has(NoticeType type)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& n : notices)
            if (n.type == int32_t(type))
                return true;
        return false;
    }
    std::mutex mutex;
    std::vector<BoxNotice> notices;
};

class FakeData : public IFederateBoxNotify {
public:
    uint32_t OnArdunConnected() override { return 0; }
    uint32_t OnArdunDisconnected() override { return 0; }
    uint32_t OnArdunConnectFail() override { return 0; }
    uint32_t OnFederateBoxDataReady(ArdunServerInfo* info) override
    {
        if (info->notice_reason.type == int32_t(NoticeType::Autonomy_list))
            statusReports++;
        else
            records.push_back(*info);
        return 0;
    }
    uint32_t OnRecordingCodecInfoReady(const LongResponseData::TimelineList* list) override
    {
        timelines.push_back(*list);
        return 0;
    }
    uint32_t OnLogReceived(const RealtimeEvent::LogList*) override { return 0; }
    uint32_t OnChannelStatusReceived(const RealtimeEvent::ChannelStatusList* list) override
    {
        statuses.push_back(*list);
        return 0;
    }
    uint32_t OnErrorCode(const FederateErrorRecord*) override { return 0; }
    uint32_t OnServerObjectUpdated(const ClientOsdDataObj*) override { return 0; }
    uint32_t OnSearchResult(const IvaInfoObj*) override { return 0; }
    uint32_t OnExportByServerResult(const RealtimeEvent::ExportByServerResultObj*) override { return 0; }
    uint32_t OnSidChanged(const DarosTokenData*) override { return 0; }
    uint32_t OnServiceSubjectAdded(const std::string&, const std::string&, const std::string&, bool) override
    {
        return 0;
    }
    uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice*) override { return 0; }

    int statusReports = 0;
    std::vector<ArdunServerInfo> records;
    std::vector<LongResponseData::TimelineList> timelines;
    std::vector<RealtimeEvent::ChannelStatusList> statuses;
};

// The agent with every request the entity asks of it written down (kind and
// when) before it is sent: the order and spacing of the entity's steps, as
// the entity chose them, whatever the worker threads and the wire do later.
class RecordingAgent : public CArdunAgentSS {
public:
    struct Asked {
        int32_t type; // a notice type, or kFisheyeSettings
        std::chrono::steady_clock::time_point at;
    };
    static constexpr int32_t kFisheyeSettings = -1;

    uint32_t SendNoticeRequest(SpReason request) override
    {
        if (request)
            note(request->type);
        return CArdunAgentSS::SendNoticeRequest(std::move(request));
    }
    uint32_t RefreshFisheyeSupport() override
    {
        note(kFisheyeSettings);
        return CArdunAgentSS::RefreshFisheyeSupport();
    }
    // What the entity has asked so far, from position `from` on.
    static std::vector<Asked> asked(size_t from = 0)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return from < s_asked.size() ? std::vector<Asked>(s_asked.begin() + std::ptrdiff_t(from), s_asked.end())
                                     : std::vector<Asked>{};
    }
    static void forget()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_asked.clear();
    }
    static IServerEntity* make() { return new RecordingAgent; }

private:
    static void note(int32_t type)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_asked.push_back({type, std::chrono::steady_clock::now()});
    }
    static inline std::mutex s_mutex;
    static inline std::vector<Asked> s_asked;
};

// An agent whose caller is held right after it asks for the access right,
// until the reply has been handed on: the entity's thread put aside by a
// loaded machine while the worker thread and the server go on.
class HeldCallerAgent : public CArdunAgentSS {
public:
    uint32_t SendNoticeRequest(SpReason request) override
    {
        const bool rights = request && request->type == int32_t(NoticeType::Access_Right);
        const uint32_t result = CArdunAgentSS::SendNoticeRequest(std::move(request));
        if (rights) {
            std::unique_lock<std::mutex> lock(s_mutex);
            s_changed.wait_for(lock, std::chrono::seconds(20), [] { return s_rightsHandedOn; });
        }
        return result;
    }
    uint32_t OnNoticeData(ArdunServerInfo* info) override
    {
        const bool rights = info && info->notice_reason.type == int32_t(NoticeType::Access_Right);
        const uint32_t result = CArdunAgentSS::OnNoticeData(info);
        if (rights) {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_rightsHandedOn = true;
            s_changed.notify_all();
        }
        return result;
    }
    static bool rightsHandedOn()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_rightsHandedOn;
    }
    static IServerEntity* make() { return new HeldCallerAgent; }

private:
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_changed;
    static inline bool s_rightsHandedOn = false;
};

// Position of the first request of a type at or after `from`; -1 when none.
int firstAsked(const std::vector<RecordingAgent::Asked>& asked, int32_t type, int from = 0)
{
    for (int i = from; i < int(asked.size()); ++i)
        if (asked[size_t(i)].type == type)
            return i;
    return -1;
}

// The agent with its requests captured instead of sent.
class CapturingAgent : public CArdunAgentSS {
public:
    uint32_t SendNoticeRequest(SpReason request) override
    {
        sent.push_back(*request);
        return 0;
    }
    std::vector<NoticeReason::NoticeReasonBase> sent;
};

std::shared_ptr<AutonomyList::AutonomyListObj> entryFor(const std::string& server, int health = 0)
{
    auto e = std::make_shared<AutonomyList::AutonomyListObj>();
    e->autonomy_mode = "orv_ss";
    // The entity reaches a listed legacy server over TLS.
    e->autonomy_address = "https://127.0.0.1:" + std::to_string(sim().httpsPort(server));
    e->autonomy_lid = server + "-lid";
    e->autonomy_id = server + "-id";
    e->autonomy_lname = "Legacy " + server;
    e->machine_name = server + "-machine";
    e->machine_model = "SS-SIM";
    e->autonomy_firmware = "5.1.3";
    e->autonomy_ch_num = 4;
    e->autonomy_health_status = health;
    e->autonomy_sid = kCenterSid;
    e->auth_data = EncodeCredentialText("admin", kPassword, 0x5A);
    return e;
}

json requests()
{
    return json::parse(sim().control("GET", "/requests"));
}

// Index of the first request whose path and query contain the texts, from
// a position on; -1 when none.
int firstRequest(const json& log, const std::string& path, const std::string& query = "", int from = 0)
{
    for (int i = from; i < int(log.size()); ++i) {
        if (log[i].value("path", "").find(path) == std::string::npos)
            continue;
        if (!query.empty() && log[i]["query"].dump().find(query) == std::string::npos)
            continue;
        return i;
    }
    return -1;
}

class RuledOrvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/requests");
        CRuledOrv::Timing t;
        t.runTimeoutMs = 5000;
        t.connectLoadingMs = 8000;
        t.connectLoadedMs = 8000;
        t.offlineLoadingMs = 8000;
        t.delayStepMs = 500;
        CRuledOrv::SetTiming(t);
    }
    void TearDown() override
    {
        if (orv)
            orv->Disconnect();
        orv.reset();
        CRuledOrv::SetTiming(CRuledOrv::Timing{});
    }
    // A loaded entity of ss1, listed by the Center as online.
    void load()
    {
        orv = std::make_unique<CRuledOrv>("ss1-lid", &box);
        orv->SetDataNotify(&data);
        orv->SetInitialLoading(true);
        ASSERT_TRUE(orv->UpdateAutonomy(entryFor("ss1")));
        orv->Run(-1);
        ASSERT_TRUE(orvtest::waitFor([&] { return !orv->IsInitialLoading(); }, 30000));
    }

    FakeBox box;
    FakeData data;
    std::unique_ptr<CRuledOrv> orv;
};

} // namespace

TEST_F(RuledOrvTest, LoadChainRunsInOrderOnTheWire)
{
    RecordingAgent::forget();
    const auto previous = CRuledOrv::SetAgentMaker(&RecordingAgent::make);
    load();
    CRuledOrv::SetAgentMaker(previous);
    ASSERT_NE(dynamic_cast<RecordingAgent*>(orv->agent()), nullptr);
    EXPECT_EQ(orv->GetConnectStatus(), EntityConnected);
    EXPECT_EQ(orv->CenterStatus(), 0);
    // The last delayed step's reply completed the load; the channel status
    // step's reply goes to the data sink and may come later.
    ASSERT_TRUE(box.has(NoticeType::Fisheye_Support));
    ASSERT_TRUE(orvtest::waitFor([&] { return !data.statuses.empty(); }, 30000));
    EXPECT_EQ(data.statuses.back().size(), 4u);

    // The entity's own order: access right, quick data, the fisheye
    // settings, then the three delayed steps one step apart each. Times are
    // taken where the entity asks, so only its timers count; Qt may fire a
    // timer up to 5 % early, never later than asked is no fault (load).
    const auto asked = RecordingAgent::asked();
    const int access = firstAsked(asked, int32_t(NoticeType::Access_Right));
    const int quick = firstAsked(asked, int32_t(NoticeType::Quick_Data), access);
    const int dewarp = firstAsked(asked, RecordingAgent::kFisheyeSettings, quick);
    const int status = firstAsked(asked, int32_t(NoticeType::Channel_Status_List), dewarp);
    const int ptz = firstAsked(asked, int32_t(NoticeType::Ptz_List), status);
    const int lenses = firstAsked(asked, int32_t(NoticeType::Fisheye_Support), ptz);
    ASSERT_EQ(access, 0);
    ASSERT_GT(quick, access);
    ASSERT_GT(dewarp, quick);
    ASSERT_GT(status, dewarp);
    ASSERT_GT(ptz, status);
    ASSERT_GT(lenses, ptz);
    const auto gap = [&](int from, int to) {
        return std::chrono::duration<double, std::milli>(asked[size_t(to)].at - asked[size_t(from)].at).count();
    };
    const double least = 0.95 * 500 - 1; // the step of SetUp
    EXPECT_GE(gap(dewarp, status), least);
    EXPECT_GE(gap(status, ptz), least);
    EXPECT_GE(gap(ptz, lenses), least);

    // On the wire: every step's read reached the server (all replied by
    // now), in the order the replies make them: quick data only after the
    // rights' reply, the fisheye settings only after the quick data's. The
    // delayed steps run beside those reads, so their wire order is not fixed.
    const json log = requests();
    const auto reads = [&](const std::string& path, const std::string& query = "") {
        int n = 0;
        for (int i = firstRequest(log, path, query); i >= 0; i = firstRequest(log, path, query, i + 1))
            ++n;
        return n;
    };
    const int rightsRead = firstRequest(log, "get_init_info.cgi");
    const int quickRead = firstRequest(log, "z_status.cgi", "", rightsRead);
    ASSERT_GE(rightsRead, 0);
    ASSERT_GT(quickRead, rightsRead);
    EXPECT_GT(firstRequest(log, "fisheye.cgi", "get_dewarp_setting", quickRead), quickRead);
    EXPECT_GE(reads("zstatusex.cgi"), 2) << "the quick data's and the channel status step's";
    EXPECT_GE(reads("zcapabilities.cgi"), 1);
    EXPECT_GE(reads("fisheye.cgi", "get_def_table"), 1);
    // Every read carried the session id the Center handed out.
    for (const auto& r : log)
        EXPECT_NE(r["query"].dump().find(kCenterSid), std::string::npos) << r["path"];

    // The box saw access right first, then quick data, both while loading.
    std::vector<BoxNotice> seen;
    {
        std::lock_guard<std::mutex> lock(box.mutex);
        seen = box.notices;
    }
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, int32_t(NoticeType::Access_Right));
    EXPECT_EQ(seen[0].kind, 5);
    EXPECT_EQ(seen[1].type, int32_t(NoticeType::Quick_Data));
    EXPECT_EQ(seen[1].channels, 4u);
    // The fisheye support completes the load and still counts to it (a
    // slow fisheye-settings reply may come after it, as an update).
    const auto completing = std::find_if(seen.begin(), seen.end(), [](const BoxNotice& n) {
        return n.type == int32_t(NoticeType::Fisheye_Support);
    });
    ASSERT_NE(completing, seen.end());
    EXPECT_EQ(completing->kind, 5) << "the notice that completes the load still counts to it";
    for (const NoticeType t : {NoticeType::Access_Right, NoticeType::Quick_Data, NoticeType::Ptz_List,
                               NoticeType::Fisheye_Support}) {
        NoticeReason::NoticeReasonBase k;
        k.type = int32_t(t);
        EXPECT_TRUE(orv->IsDataReady(k)) << int32_t(t);
    }
    EXPECT_GE(data.statusReports, 2) << "connecting, then connected";

    // Channels carry their owner; the connection record is the Center's.
    IServerEntity::ChannelList channels;
    ASSERT_TRUE(orv->GetChannelList(channels));
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[0]->federation_id, "ss1-lid");
    EXPECT_EQ(channels[0]->server_alias_name, "Legacy ss1");
    AutonomyConnectInfo info;
    EXPECT_EQ(orv->GetAutonomyInfo(&info), 0u);
    EXPECT_EQ(info.serverType, 10);
    EXPECT_EQ(info.serverKey, "ss1-lid");
    EXPECT_EQ(info.sid, kCenterSid);
    EXPECT_EQ(info.userName, "admin");
    EXPECT_EQ(info.name, "Legacy ss1");
    EXPECT_EQ(info.serverName, "ss1-machine");
    EXPECT_EQ(info.extraValue, 4);
    EXPECT_EQ(info.clientConnectStatus, EntityConnected);
    EXPECT_EQ(info.webPrefix, "orvpro") << "no product prefix is written";

    // A second quick data does not run the delayed steps again. The box
    // hears it as an update (the fisheye settings it asks for next come as
    // another notice, so the look goes over every notice since).
    size_t noticesBefore = 0;
    {
        std::lock_guard<std::mutex> lock(box.mutex);
        noticesBefore = box.notices.size();
    }
    const size_t askedBefore = RecordingAgent::asked().size();
    auto again = std::make_shared<NoticeReason::NoticeReasonBase>();
    again->type = int32_t(NoticeType::Quick_Data);
    EXPECT_EQ(orv->SendNoticeRequest(again), 0u);
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(box.mutex);
            return std::any_of(box.notices.begin() + std::ptrdiff_t(noticesBefore), box.notices.end(),
                               [](const BoxNotice& n) {
                                   return n.kind == 6 && n.type == int32_t(NoticeType::Quick_Data);
                               });
        },
        30000))
        << "after the load the box hears updates";
    // Its reply asks for the fisheye settings again, and for nothing of the
    // delayed sequence, also a while later.
    ASSERT_TRUE(orvtest::waitFor(
        [&] { return firstAsked(RecordingAgent::asked(askedBefore), RecordingAgent::kFisheyeSettings) >= 0; },
        30000));
    EXPECT_FALSE(orv->DelayTimerActive());
    orvtest::pump(1500);
    EXPECT_FALSE(orv->DelayTimerActive());
    for (const auto& a : RecordingAgent::asked(askedBefore))
        EXPECT_TRUE(a.type == int32_t(NoticeType::Quick_Data) || a.type == RecordingAgent::kFisheyeSettings)
            << a.type;
}

// The Center of the scenario lists both legacy servers with a session it made
// for each and the scrambled credential text: the entity made from the
// listed entry reads the server with exactly those.
TEST_F(RuledOrvTest, CenterListedServerLoadsWithTheCentersSessionAndCredential)
{
#if defined(__SANITIZE_THREAD__)
    // The Center entity's notice socket and agent hand their data on through
    // Qt's event queue, which the uninstrumented Qt hides from the tool (every
    // queued record would be reported); the plain and ASan runs cover it.
    GTEST_SKIP() << "Center entity under ThreadSanitizer";
#endif
    struct CenterSink : FakeBox, IFederateNotify {
        uint32_t OnDataReceived(const EntityKey&, ArdunServerInfo*) override { return 0; }
        uint32_t OnFederateTokenRefresh(const std::string&, const std::string&) override { return 0; }
    } centerSink;
    FakeData centerData;
    CFederate center;
    center.SetNotify(&centerSink);
    center.SetDataNotify(&centerData);
    ASSERT_EQ(center.Connect(&centerSink, 0, "localhost", sim().httpsPort("lc1"), "", 1, "admin", kPassword, 0, "",
                             ""),
              0u);
    ASSERT_EQ(center.AuthLogin(1, false, true, std::make_shared<AuthLoginData>()), 0u);
    ASSERT_EQ(center.Run(-1), 0u);
    AutonomyListObjs list;
    ASSERT_TRUE(orvtest::waitFor([&] { return center.GetAutonomyList(list) && list.size() == 2; }, 30000));
    std::shared_ptr<AutonomyList::AutonomyListObj> gate, yard;
    for (const auto& e : list)
        (e->autonomy_lname == "Legacy gate" ? gate : yard) = std::make_shared<AutonomyList::AutonomyListObj>(*e);
    ASSERT_TRUE(gate && yard);
    EXPECT_EQ(gate->autonomy_mode, "orv_ss");
    EXPECT_EQ(ToAutonomyListObj(*gate).serverType, 10);
    EXPECT_EQ(ToAutonomyListObj(*yard).serverType, 9);
    ASSERT_FALSE(gate->autonomy_sid.empty());
    EXPECT_NE(gate->autonomy_sid, kCenterSid) << "a session of the Center's own";
    std::string user, password;
    ASSERT_TRUE(DecodeCredentialText(gate->auth_data, user, password));
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, kPassword);

    orv = std::make_unique<CRuledOrv>(gate->autonomy_lid, &box);
    orv->SetDataNotify(&data);
    orv->SetInitialLoading(true);
    ASSERT_TRUE(orv->UpdateAutonomy(gate));
    orv->Run(-1);
    ASSERT_TRUE(orvtest::waitFor([&] { return !orv->IsInitialLoading(); }, 30000));
    EXPECT_EQ(orv->GetConnectStatus(), EntityConnected);
    IServerEntity::ChannelList channels;
    ASSERT_TRUE(orv->GetChannelList(channels));
    EXPECT_EQ(channels.size(), 4u);
    const json log = requests();
    const int quick = firstRequest(log, "z_status.cgi");
    ASSERT_GE(quick, 0);
    EXPECT_NE(log[quick]["query"].dump().find(gate->autonomy_sid), std::string::npos);
    orv->Disconnect();
    center.Disconnect();
}

TEST_F(RuledOrvTest, CenterReportsDecideReconnects)
{
    load();
    IServerEntity* agent = orv->agent();
    CWendixORVQueryProcess* process = orv->queryProcess();
    // A changed session credential alone does not reconnect.
    auto entry = entryFor("ss1");
    entry->autonomy_sid = "another-sid";
    EXPECT_TRUE(orv->UpdateAutonomy(entry));
    EXPECT_EQ(orv->queryProcess(), process);
    EXPECT_EQ(orv->GetConnectStatus(), EntityConnected);
    AutonomyConnectInfo info;
    orv->GetAutonomyInfo(&info);
    EXPECT_EQ(info.sid, "another-sid");
    // "Connecting" from the Center (health 7) while the client's link is up
    // keeps the status at 0 and changes nothing else.
    EXPECT_TRUE(orv->UpdateAutonomy(entryFor("ss1", 7)));
    EXPECT_EQ(orv->CenterStatus(), 0);
    EXPECT_EQ(orv->queryProcess(), process);
    // Health 9 is not online: the channels are reported offline, the link
    // ends and nothing reconnects.
    const size_t statusesBefore = data.statuses.size();
    EXPECT_TRUE(orv->UpdateAutonomy(entryFor("ss1", 9)));
    EXPECT_FALSE(orv->IsOnline());
    ASSERT_EQ(data.statuses.size(), statusesBefore + 1);
    ASSERT_EQ(data.statuses.back().size(), 4u);
    EXPECT_EQ(data.statuses.back()[0]->living_status.size(), 1u);
    EXPECT_EQ(orv->GetConnectStatus(), EntityDisconnected);
    EXPECT_EQ(orv->queryProcess(), nullptr);
    EXPECT_EQ(orv->agent(), agent) << "the agent lives until the entity goes";
    // Back online: a fresh load.
    sim().control("DELETE", "/requests");
    EXPECT_TRUE(orv->UpdateAutonomy(entryFor("ss1")));
    EXPECT_TRUE(orv->ConnectTimerActive());
    EXPECT_EQ(orv->ConnectTimerInterval(), 8000);
    ASSERT_TRUE(orvtest::waitFor([&] { return orv->GetConnectStatus() == EntityConnected; }, 30000));
    EXPECT_GE(firstRequest(requests(), "z_status.cgi"), 0);
}

// The rights' reply may be handed on before the entity's Connect returns
// (its thread put aside after asking): the load goes on with it.
TEST_F(RuledOrvTest, ARightsReplyBeforeConnectReturnsIsKept)
{
    const auto previous = CRuledOrv::SetAgentMaker(&HeldCallerAgent::make);
    orv = std::make_unique<CRuledOrv>("ss1-lid", &box);
    orv->SetDataNotify(&data);
    orv->SetInitialLoading(true);
    const bool updated = orv->UpdateAutonomy(entryFor("ss1"));
    CRuledOrv::SetAgentMaker(previous);
    ASSERT_TRUE(updated);
    ASSERT_TRUE(HeldCallerAgent::rightsHandedOn()) << "the reply came while Connect ran";
    orv->Run(-1);
    ASSERT_TRUE(orvtest::waitFor([&] { return !orv->IsInitialLoading(); }, 30000));
    EXPECT_EQ(orv->GetConnectStatus(), EntityConnected);
    EXPECT_TRUE(box.has(NoticeType::Access_Right));
}

TEST_F(RuledOrvTest, TimelineIntervalsBecomeClientMilliseconds)
{
    load();
    auto r = std::make_shared<NoticeReason::NoticeReason19001>();
    r->type = int32_t(NoticeType::Timeline_List);
    r->channel_guid = LegacyAgent::MakeLegacyChannelGuid(LegacyAgent::MakeLegacyServerId("00-11-22-AA-BB-CC"), 1);
    r->command_id = "tl-9";
    r->start_time = 1797552000000;
    r->end_time = 1797638399000;
    EXPECT_EQ(orv->SendNoticeRequest(r), 0u);
    ASSERT_TRUE(orvtest::waitFor([&] { return !data.timelines.empty(); }, 30000));
    const auto& list = data.timelines.back();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->command_id, "tl-9");
    EXPECT_EQ(list[0]->hint, 0);
    ASSERT_EQ(list[0]->interval_list.size(), 2u);
    // The scenario's server: time zone -300 min, DST 60 min; its first
    // interval starts at 1797580800 s server time.
    const int64_t offset = QDateTime::currentDateTime().offsetFromUtc();
    EXPECT_EQ(list[0]->interval_list[0]->start_time, uint64_t(-18000 + 3600 + 1797580800LL - offset) * 1000u);
    EXPECT_EQ(list[0]->interval_list[0]->end_time, uint64_t(-18000 + 3600 + 1797584400LL - offset) * 1000u);
}

TEST_F(RuledOrvTest, PtzGoesThroughTheAgent)
{
    load();
    void* control = nullptr;
    ASSERT_TRUE(orv->GetControl(ControlPtz, &control));
    auto* ptz = static_cast<IPTZControl*>(control);
    IServerEntity::ChannelList channels;
    orv->GetChannelList(channels);
    ASSERT_EQ(channels.size(), 4u);
    sim().control("DELETE", "/requests");
    EXPECT_EQ(ptz->PTZGoToPreset(1, channels[1]->channel_guid, 3), 0u);
    const json log = json::parse(sim().control("GET", "/requests?path=/cgi-bin/ptz.cgi"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["query"]["command"], "12");
    EXPECT_EQ(log[0]["query"]["arg"], "3 0");
}

TEST_F(RuledOrvTest, LostLinkIsRetriedThreeTimesAtMost)
{
    load();
    sim().control("DELETE", "/requests");
    // The agent reports the link lost; the load is over, so the connect
    // timer's look retries the sequence.
    orv->OnErrorOccured(ServerEntityError{"", int32_t(0xD4300001), "lost", ""});
    EXPECT_EQ(orv->GetConnectStatus(), EntityDisconnected);
    for (int i = 1; i <= 4; ++i) {
        bool result = true;
        ASSERT_TRUE(QMetaObject::invokeMethod(orv.get(), "WaitforConnected", Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, result)));
        EXPECT_FALSE(result);
        EXPECT_EQ(orv->RetryCount(), std::min(i, 3));
    }
    // The retries asked for the access right again (a retry while the first
    // read still runs is dropped by the agent as busy).
    ASSERT_TRUE(orvtest::waitFor(
        [] { return !json::parse(sim().control("GET", "/requests?path=/cgi-bin/get_init_info.cgi")).empty(); },
        30000));
    // The replies reconnect the entity and reset the count.
    ASSERT_TRUE(orvtest::waitFor([&] { return orv->GetConnectStatus() == EntityConnected; }, 30000));
    EXPECT_EQ(orv->RetryCount(), 0);
}

TEST_F(RuledOrvTest, WithoutAnAgentEveryOperationSaysSo)
{
    CRuledOrv idle("x", nullptr);
    EXPECT_EQ(idle.GetConnectStatus(), EntityDisconnected);
    EXPECT_EQ(idle.Run(-1), 0xD3100202u);
    EXPECT_EQ(idle.Stop(), 0xD3100203u);
    EXPECT_EQ(idle.RestartWS(), 0xD3100205u);
    EXPECT_EQ(idle.SendNoticeRequest(std::make_shared<NoticeReason::NoticeReasonBase>()), 0xD3100102u);
    EXPECT_EQ(idle.EnableLog(true, true, L"/tmp", 1), 0xD3100105u);
    EXPECT_EQ(idle.WriteLog("x"), 0xD3100105u);
    EXPECT_EQ(idle.CancelRequest(1), 0xD3010002u);
    EXPECT_EQ(idle.RequestViewList(0, ""), 0xD3100103u);
    EXPECT_EQ(idle.RequestEmapList(0, ""), 0xD3100104u);
    const std::vector<uint32_t> ptzCodes = {
        idle.PTZControl(1, "c", 1),
        idle.PTZStartMove(1, "c", PTZcommand::NVR_PTZ_ACTION(1)),
        idle.PTZStopMove(1, "c", PTZcommand::NVR_PTZ_ACTION(1)),
        idle.PTZGoToPos(1, "c", 1, 1),
        idle.PTZAddPreset(1, "c", 1, "p"),
        idle.PTZRemovePreset(1, "c", 1, "p"),
        idle.PTZGoToPreset(1, "c", 1),
        idle.PTZEnableAutoCruising(1, "c", true),
        idle.PTZSetAutoCruisingPresetList(1, "c", true, {}, false)};
    EXPECT_EQ(ptzCodes, (std::vector<uint32_t>{0xD3100108, 0xD3100109, 0xD310010A, 0xD310010B, 0xD310010C,
                                               0xD310010D, 0xD310010E, 0xD310010F, 0xD3100111}));
    // Only the PTZ control is offered; watermarks answer 0 without effect.
    void* control = nullptr;
    EXPECT_FALSE(idle.GetControl(ControlWatermark, &control));
    EXPECT_FALSE(idle.GetControl(ControlProxy, &control));
    EXPECT_EQ(idle.QueryWatermarkList(1, nullptr), 0u);
    EXPECT_EQ(idle.InsertUserActionLog(nullptr), 0u);
    // The reserved operations answer without effect and keep no record.
    auto record = std::make_shared<int>(1);
    EXPECT_EQ(idle.Reserved1(1, 2, 3), 0u);
    EXPECT_EQ(idle.Reserved2(1, record), 0u);
    EXPECT_EQ(idle.Reserved3(1, "t", 2, nullptr, record), 0u);
    EXPECT_EQ(idle.Reserved4(1, record, 2), 0xD3010003u);
    EXPECT_EQ(record.use_count(), 1);
    // Notice kinds: calendars, and the whole timeline list only.
    const struct {
        int32_t type, subCode;
        bool supported;
    } rows[] = {{19, 0, true}, {19, 19001, false}, {22, 5, true}, {22, 0, true}, {2, 0, false}, {10, 0, false}};
    for (const auto& r : rows)
        EXPECT_EQ(idle.IsNoticeSupported(r.type, r.subCode), r.supported) << r.type << "/" << r.subCode;
    // The timeline arithmetic: t = 1000 s, b = 3600, c = 0, offset 3600.
    EXPECT_EQ(CRuledOrv::TimelineMs(1000, 3600, 0, 3600), 1000000u);
    EXPECT_EQ(CRuledOrv::TimelineMs(1000, 0, -600, -3600), 4000000u);
}

TEST_F(RuledOrvTest, AnAgentThatCannotBeMadeLeavesTheEntityOffline)
{
    const auto previous = CRuledOrv::SetAgentMaker([]() -> IServerEntity* { return nullptr; });
    CRuledOrv failing("f", &box);
    failing.SetDataNotify(&data);
    failing.SetInitialLoading(true);
    EXPECT_TRUE(failing.UpdateAutonomy(entryFor("ss1")));
    CRuledOrv::SetAgentMaker(previous);
    EXPECT_EQ(failing.CenterStatus(), 3);
    EXPECT_FALSE(failing.IsOnline());
    EXPECT_FALSE(failing.IsInitialLoading());
    // Offline: every kind counts as arrived, so the box waits for none.
    for (const NoticeType t : {NoticeType::Access_Right, NoticeType::Quick_Data, NoticeType::Ptz_List,
                               NoticeType::Fisheye_Support}) {
        NoticeReason::NoticeReasonBase k;
        k.type = int32_t(t);
        EXPECT_TRUE(failing.IsDataReady(k)) << int32_t(t);
    }
    EXPECT_EQ(failing.GetConnectStatus(), EntityDisconnected);
}

// The method table itself is checked with the other entities' tables.
TEST(RuledOrvMetaObject, CastsAndInvocationsByName)
{
    CRuledOrv orv("m", nullptr);
    // Casts by interface name reach the matching base.
    EXPECT_EQ(orv.qt_metacast("CRuledOrv"), static_cast<void*>(&orv));
    EXPECT_EQ(orv.qt_metacast("IRuledServerEntity"), static_cast<void*>(static_cast<IRuledServerEntity*>(&orv)));
    EXPECT_EQ(orv.qt_metacast("IServerEntityNotify"), static_cast<void*>(static_cast<IServerEntityNotify*>(&orv)));
    EXPECT_EQ(orv.qt_metacast("IPTZControl"), static_cast<void*>(static_cast<IPTZControl*>(&orv)));
    EXPECT_EQ(orv.qt_metacast("IProxyControl"), static_cast<void*>(static_cast<IProxyControl*>(&orv)));
    EXPECT_EQ(orv.qt_metacast("IUserActionLogControl"),
              static_cast<void*>(static_cast<IUserActionLogControl*>(&orv)));
    EXPECT_EQ(orv.qt_metacast("IWatermarkgControl"), static_cast<void*>(static_cast<IWatermarkgControl*>(&orv)));
    EXPECT_EQ(orv.qt_metacast("IArdunAgentNotify"), nullptr);
    EXPECT_EQ(orv.qt_metacast(nullptr), nullptr);
    EXPECT_EQ(orv.qt_metacast("QObject"), static_cast<void*>(static_cast<QObject*>(&orv)));
    // An invocation by name runs the slot: without a connection the entity
    // is not running, so the look answers true.
    bool result = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(&orv, "WaitforConnected", Qt::DirectConnection, Q_RETURN_ARG(bool, result)));
    EXPECT_TRUE(result);
    EXPECT_TRUE(QMetaObject::invokeMethod(&orv, "onDelayQueryTimer", Qt::DirectConnection));
}

TEST(WendixQueryProcess, MarksAndRequests)
{
    CWendixORVQueryProcess process(nullptr);
    EXPECT_EQ(process.QueryQuickData(), 0xFFFFFFFFu);
    EXPECT_EQ(process.QueryFisheyeSetting(), 0xFFFFFFFFu);
    process.SetMark(2, 1);
    process.SetMark(3, 1);
    process.SetMark(5, 1);
    process.SetMark(1, 0);
    EXPECT_EQ(process.GetMark(2), 1) << "mark 1 leaves mark 2 alone";
    EXPECT_EQ(process.GetMark(3), 0);
    EXPECT_EQ(process.GetMark(5), 0);
    process.SetMark(1, 1);
    EXPECT_EQ(process.GetMark(1), 0) << "mark 1 is write only";
    for (int32_t i = 3; i <= 7; ++i)
        EXPECT_EQ(process.GetMark(i), 1) << i;
    EXPECT_EQ(process.GetMark(8), 0);
    process.SetMark(8, 1);
    EXPECT_EQ(process.GetMark(8), 0);

    CapturingAgent agent;
    CWendixORVQueryProcess live(&agent);
    EXPECT_EQ(live.QueryAccessRight(), 0u);
    EXPECT_EQ(live.QueryQuickData(), 0u);
    EXPECT_EQ(live.QueryRealtimeChannelStatus(), 0u);
    EXPECT_EQ(live.QueryPtzList(), 0u);
    EXPECT_EQ(live.QueryFisheyeSupport(), 0u);
    EXPECT_EQ(live.QueryQuickData(), 0u);
    ASSERT_EQ(agent.sent.size(), 6u);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{10, 0}, {2, 0}, {21, 0}, {20, 20000}, {18, 0}, {2, 0}};
    std::set<std::string> texts;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(agent.sent[i].type, expected[i].first);
        EXPECT_EQ(agent.sent[i].action, expected[i].second);
        const std::string& id = agent.sent[i].command_id;
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[8], '-');
        EXPECT_EQ(id.find_first_of("ABCDEF{}"), std::string::npos) << id;
        texts.insert(id);
    }
    EXPECT_EQ(texts.size(), 6u) << "every request has its own text";
    // An agent that has no query cache yet refuses the fisheye settings.
    EXPECT_EQ(live.QueryFisheyeSetting(), 0xFFFFFFFFu);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    g_sim = orvsim::Simulator::start("legacy");
    setenv("SSL_CERT_FILE", g_sim->caFile().c_str(), 1);
    // The Center's notice socket verifies through Qt.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(g_sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    const int rc = RUN_ALL_TESTS();
    g_sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
