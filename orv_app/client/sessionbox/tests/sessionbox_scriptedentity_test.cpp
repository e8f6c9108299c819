// The Center box against the simulator's Center with one listed server
// played by a scripted entity that records the box's calls: the box gives
// a server's own answers (a server that has no information to give answers
// none), routes by that server, and stops and lets go of it with the box.
#include "sessionbox_testsupport.h"

#include "cfederatebox.h"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace boxtest;
using ChannelList = IServerEntity::ChannelList;
using RemovedList = std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>;

namespace {

const std::string kRs1Lid = "00000000000000000000000000000A01";
const std::string kRs2Lid = "00000000000000000000000000000A02";

// One recording server as the box sees it; every call is recorded.
class ScriptedEntity : public QObject, public IRuledServerEntity, public IProxyControl {
public:
    struct Script {
        bool serverObject = true; // GetServerObject answers
        std::string version = "7.7.7.7";
        // The removed-channel lists it answers (both forms), by GUID.
        std::vector<std::string> removed, failover;
    };
    struct Record {
        std::mutex m;
        std::vector<std::string> calls;
        bool destroyed = false;
        int count(const std::string& name)
        {
            std::lock_guard<std::mutex> l(m);
            return int(std::count(calls.begin(), calls.end(), name));
        }
    };

    ScriptedEntity(std::string lid, std::string guid, int32_t type, Script script, std::shared_ptr<Record> rec)
        : m_lid(std::move(lid)), m_guid(std::move(guid)), m_type(type), m_script(std::move(script)),
          m_rec(std::move(rec))
    {
    }
    ~ScriptedEntity() override
    {
        std::lock_guard<std::mutex> l(m_rec->m);
        m_rec->destroyed = true;
    }

    uint32_t Connect(IServerEnityNotify*, int32_t, const char*, int32_t, const char*, int32_t, const char*, const char*,
                     int32_t, const char*, const char*) override
    {
        return note("Connect", 0);
    }
    bool Disconnect() override { return note("Disconnect", true); }
    uint32_t SetEntityNotify(IServerEntityNotify*) override { return note("SetEntityNotify", 0); }
    uint32_t Run(int32_t) override { return note("Run", 0); }
    uint32_t Stop() override { return note("Stop", 0); }
    uint32_t RestartWS() override { return note("RestartWS", 0); }
    uint32_t CancelRequest(int32_t) override { return note("CancelRequest", 0); }
    int32_t GetConnectStatus() override { return note("GetConnectStatus", 0); }
    bool GetControl(int32_t kind, void** control) override
    {
        if (!control)
            return false;
        *control = kind == ControlProxy ? static_cast<IProxyControl*>(this) : nullptr;
        return note("GetControl", *control != nullptr);
    }
    // IProxyControl
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig>) override { note("SetProxyConfig", 0); }
    void SetWsOverride(std::string url) override { note(("SetWsOverride " + url).c_str(), 0); }
    void SetHttpOverride(std::string host, int32_t port, bool, std::string) override
    {
        note(("SetHttpOverride " + host + ":" + std::to_string(port)).c_str(), 0);
    }
    uint32_t SendNoticeRequest(SpReason r) override
    {
        if (r && r->kind == ArdunAgentData::NoticeReason::NoticeReasonKind::Range19001)
            return note(("SendNoticeRequest " + std::to_string(r->type) + " " +
                         static_cast<ArdunAgentData::NoticeReason::NoticeReason19001*>(r.get())->channel_guid)
                            .c_str(),
                        0);
        return note("SendNoticeRequest", 0);
    }
    bool IsNoticeSupported(int32_t, int32_t) override { return note("IsNoticeSupported", false); }
    uint32_t RequestViewList(int32_t, std::string) override { return note("RequestViewList", 0); }
    uint32_t RequestEmapList(int32_t, std::string) override { return note("RequestEmapList", 0); }
    uint32_t GetServerData(int32_t, ArdunAgentData::ArdunServerInfo*) override { return note("GetServerData", 1); }
    bool GetAutonomyList(ArdunAgentData::AutonomyListObjs&) override { return note("GetAutonomyList", false); }
    bool GetAccessRight(ArdunAgentData::AccessRightObj&) override { return note("GetAccessRight", false); }
    bool GetPtzList(ArdunAgentData::LongResponseData::PtzInfoList&) override { return note("GetPtzList", false); }
    bool GetRemovedChannelList(RemovedList& out) override
    {
        return note("GetRemovedChannelList", answer(m_script.removed, out));
    }
    bool GetFailoverChannelList(RemovedList& out) override
    {
        return note("GetFailoverChannelList", answer(m_script.failover, out));
    }
    bool GetServerObject(ArdunAgentData::SystemInformationObj& out) override
    {
        if (m_script.serverObject)
            out.server.version = m_script.version;
        return note("GetServerObject", m_script.serverObject);
    }
    bool GetChannelList(ChannelList&) override { return note("GetChannelList", false); }
    bool GetFisheyeSupport(ArdunAgentData::SystemInformation::FisheyeSupportObj&) override
    {
        return note("GetFisheyeSupport", false);
    }
    bool GetFisheyeParam(const std::string&, int32_t, int32_t, FisheyeDewarpParam*) override
    {
        return note("GetFisheyeParam", false);
    }
    bool GetProjectionParam(uint32_t, uint32_t, int32_t, ProjectionParam*) override
    {
        return note("GetProjectionParam", false);
    }
    uint32_t GetAutonomyInfo(AutonomyConnectInfo* out) override
    {
        if (out) {
            out->serverKey = out->lid = m_lid;
            out->extraText3 = m_guid;
            out->serverType = m_type;
            out->name = "scripted";
            out->host = "127.0.0.1";
        }
        return 0; // not recorded: the box reads it for every lookup
    }
    uint32_t EnableLog(bool, bool, std::wstring, int32_t) override { return note("EnableLog", 0); }
    uint32_t WriteLog(std::string) override { return note("WriteLog", 0); }
    void SetChannelList(ChannelList) override { note("SetChannelList", 0); }
    bool IsDataReady(ArdunAgentData::NoticeReason::NoticeReasonBase) override { return note("IsDataReady", false); }
    bool UpdateAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) override
    {
        return note(("UpdateAutonomy " + (entry ? entry->autonomy_lname : std::string("(null)"))).c_str(), true);
    }
    void SetInitialLoading(bool) override { note("SetInitialLoading", 0); }
    bool IsInitialLoading() override { return false; }
    void SetOnline(bool) override { note("SetOnline", 0); }
    bool IsOnline() override { return false; }
    uint32_t SetDataNotify(IFederateBoxNotify* n) override
    {
        return note(n ? "SetDataNotify" : "SetDataNotify(null)", 0);
    }
    void SetServerName(std::string) override { note("SetServerName", 0); }
    void SetActiveLid(std::string) override { note("SetActiveLid", 0); }
    void SetActiveGuid(std::string) override { note("SetActiveGuid", 0); }
    void SetChannelStatusMuted(bool) override { note("SetChannelStatusMuted", 0); }
    uint32_t UpdateSession(std::string) override { return note("UpdateSession", 0); }
    void StartLocal(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj>) override { note("StartLocal", 0); }

private:
    static bool answer(const std::vector<std::string>& guids, RemovedList& out)
    {
        for (const auto& g : guids) {
            auto r = std::make_shared<ArdunAgentData::ChannelInformation::RemovedChannelObj>();
            r->guid = g;
            out.push_back(std::move(r));
        }
        return !guids.empty();
    }
    template <class T> T note(const char* name, T value)
    {
        std::lock_guard<std::mutex> l(m_rec->m);
        m_rec->calls.emplace_back(name);
        return value;
    }
    std::string m_lid, m_guid;
    int32_t m_type;
    Script m_script;
    std::shared_ptr<Record> m_rec;
};

// A Center box signed in to the simulator's Center and started, once its
// three servers are listed, the scripted one runs and the quick data went
// out; null (with the failure reported) when it does not get there.
CFederateBox* startCenterBox(Sink& sink, ScriptedEntity::Record& rec)
{
    auto* box = new CFederateBox;
    const bool started = box->Init(0, "localhost", sim().httpsPort("center1"), "", 1, "admin", "admin", 0, "", "") ==
                             0 &&
                         box->SetNotify(&sink) == 0 &&
                         box->AuthLogin(1, false, true, std::make_shared<ArdunAgentData::AuthLoginData>()) == 0 &&
                         box->Start(7) == 0;
    if (started &&
        waitFor([&] { return box->AutonomyCount() == 3 && rec.count("Run") >= 1 && sink.count(2) >= 1; }, 30000))
        return box;
    ADD_FAILURE() << "the Center box did not start with its three servers";
    box->Stop();
    releaseFromOwnThread(box);
    return nullptr;
}

class ScriptedEntityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim().control("DELETE", "/faults");
        CFederateBox::Timing t;
        t.quickDataCountdownMs = 2000;
        t.entityDeleteDelayMs = 10;
        CFederateBox::SetTiming(t);
    }
    void TearDown() override
    {
        CFederateBox::SetEntityFactory({});
        CFederateBox::SetTiming(CFederateBox::DefaultTiming());
        pump(100);
    }
};

} // namespace

// rs2 is scripted, rs1 and rs3 are the real entities on the simulator. A
// scripted server that has its information answers with it; one that has
// none makes the box answer none (not an empty success), for that server
// only; routes, the proxy's WebSocket address and late notices.
TEST_F(ScriptedEntityTest, ServerInformationIsTheEntitysOwnAnswer)
{
    const struct {
        const char* what;
        bool serverObject;
    } rows[] = {{"has its information", true}, {"has none", false}};
    for (const auto& row : rows) {
        auto rec = std::make_shared<ScriptedEntity::Record>();
        ScriptedEntity::Script script;
        script.serverObject = row.serverObject;
        CFederateBox::SetEntityFactory(
            [rec, script](const std::string& lid, const std::string& guid, int32_t type) -> IRuledServerEntity* {
                if (lid != kRs2Lid)
                    return nullptr;
                return new ScriptedEntity(lid, guid, type, script, rec);
            });
        Sink sink;
        auto* box = new CFederateBox;
        ASSERT_EQ(box->Init(0, "localhost", sim().httpsPort("center1"), "", 1, "admin", "admin", 0, "", ""), 0u);
        ASSERT_EQ(box->SetNotify(&sink), 0u);
        ASSERT_EQ(box->AuthLogin(1, false, true, std::make_shared<ArdunAgentData::AuthLoginData>()), 0u);
        ASSERT_EQ(box->Start(7), 0u);
        ASSERT_TRUE(waitFor([&] { return box->AutonomyCount() == 3 && rec->count("Run") >= 1; }, 30000)) << row.what;

        // Routed by server to the scripted entity, which the box set up.
        AutonomyConnectInfo info;
        ASSERT_EQ(box->GetAutonomyInfo(kRs2Lid, &info), 0u) << row.what;
        EXPECT_EQ(info.name, "scripted") << row.what;
        EXPECT_GE(rec->count("SetDataNotify"), 1) << row.what;
        // A server the list does not hold has no route.
        AutonomyConnectInfo none;
        EXPECT_EQ(box->GetAutonomyInfo("00000000000000000000000000000FFF", &none), 0xD3100427u) << row.what;
        ArdunAgentData::SystemInformationObj noServer;
        EXPECT_FALSE(box->GetServerInfo("00000000000000000000000000000FFF", &noServer)) << row.what;
        // The camera list of a server is asked of that server's entity.
        ChannelList cameras;
        const int lists = rec->count("GetChannelList");
        EXPECT_FALSE(box->GetCameraList(kRs2Lid, cameras)) << row.what;
        EXPECT_EQ(rec->count("GetChannelList"), lists + 1) << row.what;

        ArdunAgentData::SystemInformationObj server;
        const int asked = rec->count("GetServerObject");
        EXPECT_EQ(box->GetServerInfo(kRs2Lid, &server), row.serverObject) << row.what;
        EXPECT_EQ(rec->count("GetServerObject"), asked + 1) << row.what;
        if (row.serverObject) {
            EXPECT_EQ(server.server.version, "7.7.7.7");
        }
        // The real server next to it is not affected.
        ArdunAgentData::SystemInformationObj rs1;
        EXPECT_TRUE(waitFor([&] { return box->GetServerInfo(kRs1Lid, &rs1) && !rs1.server.version.empty(); }))
            << row.what;

        // The WebSocket address through the Center's proxy goes to the
        // server it names, which reconnects its socket; another server's,
        // or no server's, leaves it alone.
        const std::string ws = "wss://127.0.0.1:9/proxy/" + kRs2Lid + "/ws";
        const int restarts = rec->count("RestartWS");
        box->SetAutonomyWSOverride(kRs1Lid, "wss://127.0.0.1:9/proxy/other/ws");
        box->SetAutonomyWSOverride("", ws);
        EXPECT_EQ(rec->count("RestartWS"), restarts) << row.what;
        box->SetAutonomyWSOverride(kRs2Lid, ws);
        EXPECT_EQ(rec->count("SetWsOverride " + ws), 1) << row.what;
        EXPECT_EQ(rec->count("RestartWS"), restarts + 1) << row.what;
        {
            std::lock_guard<std::mutex> l(rec->m);
            auto set = std::find(rec->calls.begin(), rec->calls.end(), "SetWsOverride " + ws);
            auto restart = std::find(set, rec->calls.end(), "RestartWS");
            EXPECT_NE(restart, rec->calls.end()) << row.what << ": the socket restarted before the new address";
        }

        // A server's later notice reaches the session while the box runs;
        // one that comes in after the box stopped (a logout) is dropped.
        auto count18 = [&] {
            std::lock_guard<std::mutex> l(sink.m);
            return int(std::count_if(sink.notices.begin(), sink.notices.end(),
                                     [](const auto& n) { return n.first == 18; }));
        };
        ArdunAgentData::ArdunServerInfo update;
        update.notice_reason.type = 18;
        const EntityKey later{6, kRs2Lid};
        const int before = count18();
        EXPECT_EQ(box->ServerUpdateData(later, &update), 0u) << row.what;
        EXPECT_EQ(count18(), before + 1) << row.what;

        // Stopping the box stops the entity and cuts its notices first.
        box->Stop();
        EXPECT_EQ(box->ServerUpdateData(later, &update), 0xD3000006u) << row.what;
        pump(50);
        EXPECT_EQ(count18(), before + 1) << row.what << ": a notice after the stop reached the session";
        {
            std::lock_guard<std::mutex> l(rec->m);
            auto cut = std::find(rec->calls.begin(), rec->calls.end(), "SetDataNotify(null)");
            auto stop = std::find(rec->calls.begin(), rec->calls.end(), "Stop");
            ASSERT_NE(cut, rec->calls.end()) << row.what;
            ASSERT_NE(stop, rec->calls.end()) << row.what;
            EXPECT_LT(cut - rec->calls.begin(), stop - rec->calls.begin()) << row.what;
        }
        releaseFromOwnThread(box);
        EXPECT_TRUE(waitFor(
            [&] {
                std::lock_guard<std::mutex> l(rec->m);
                return rec->destroyed;
            },
            20000))
            << row.what << ": the scripted entity was never let go";
        pump(200);
    }
}

// Removed-channel lists, in both forms, from the scripted server rs2: its
// entries are indexed under rs2, so a timeline query for one of them goes to
// rs2; once every connected server has the list, the box pushes the lists
// all entities answer (rs2's own among them) with the notice's reason. The
// initial merge (kind 5) and the update merge (kind 6) do this alike; any
// other reason of the notice is neither indexed nor pushed.
TEST_F(ScriptedEntityTest, RemovedChannelListsAreIndexedUnderTheirServerAndMerged)
{
    auto rec = std::make_shared<ScriptedEntity::Record>();
    ScriptedEntity::Script script;
    script.removed = {"rs2-own-removed"};
    script.failover = {"rs2-own-failover"};
    CFederateBox::SetEntityFactory(
        [rec, script](const std::string& lid, const std::string& guid, int32_t type) -> IRuledServerEntity* {
            return lid == kRs2Lid ? new ScriptedEntity(lid, guid, type, script, rec) : nullptr;
        });
    Sink sink;
    std::mutex pushedMutex;
    std::vector<std::vector<std::string>> pushed; // the merged list of each type-24 push
    sink.onData = [&](ArdunAgentData::ArdunServerInfo* info) {
        if (info->notice_reason.type != 24)
            return;
        const auto& list = info->notice_reason.action == 24001 ? info->channel_information.failover_channel_list
                                                               : info->channel_information.removed_channel_list;
        std::vector<std::string> guids;
        for (const auto& r : list)
            guids.push_back(r ? r->guid : "(null)");
        std::lock_guard<std::mutex> l(pushedMutex);
        pushed.push_back(std::move(guids));
    };
    CFederateBox* box = startCenterBox(sink, *rec);
    ASSERT_NE(box, nullptr);

    const struct {
        int32_t kind, reason;
        const char* entry; // the GUID the notice carries
        bool merged;
    } rows[] = {
        {5, 0, "initial-removed", true},   {5, 24001, "initial-failover", true},
        {6, 0, "update-removed", true},    {6, 24001, "update-failover", true},
        {6, 24002, "other-reason", false}, {5, 7, "other-reason-initial", false},
    };
    for (const auto& row : rows) {
        const std::string what = std::to_string(row.kind) + "/" + std::to_string(row.reason);
        ArdunAgentData::ArdunServerInfo notice;
        notice.notice_reason.type = 24;
        notice.notice_reason.action = row.reason;
        auto entry = std::make_shared<ArdunAgentData::ChannelInformation::RemovedChannelObj>();
        entry->guid = row.entry;
        (row.reason == 24001 ? notice.channel_information.failover_channel_list
                             : notice.channel_information.removed_channel_list)
            .push_back(entry);
        const std::size_t pushes = sink.count(24, row.reason);
        {
            std::lock_guard<std::mutex> l(pushedMutex);
            pushed.clear();
        }
        EXPECT_EQ(box->ServerUpdateData(EntityKey{row.kind, kRs2Lid}, &notice), 0u) << what;
        EXPECT_EQ(sink.count(24, row.reason), pushes + (row.merged ? 1 : 0)) << what;
        if (row.merged) {
            std::lock_guard<std::mutex> l(pushedMutex);
            ASSERT_EQ(pushed.size(), 1u) << what;
            const std::string own = row.reason == 24001 ? "rs2-own-failover" : "rs2-own-removed";
            EXPECT_EQ(std::count(pushed[0].begin(), pushed[0].end(), own), 1) << what;
        }

        // A timeline query for the entry goes to the server that reported it.
        auto query = std::make_shared<ArdunAgentData::NoticeReason::NoticeReason19001>();
        query->type = 19;
        query->channel_guid = row.entry;
        const std::string sent = std::string("SendNoticeRequest 19 ") + row.entry;
        EXPECT_EQ(box->QueryServerData(query), 0u) << what;
        EXPECT_EQ(rec->count(sent), row.merged ? 1 : 0) << what;
    }

    box->Stop();
    releaseFromOwnThread(box);
    EXPECT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> l(rec->m);
            return rec->destroyed;
        },
        20000));
    pump(200);
}

namespace {

// A change of rs2 as the Center announces it, named so its pass can be told.
ArdunAgentData::ArdunServerInfo rs2Changed(const std::string& name)
{
    auto entry = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
    entry->autonomy_mode = "orv_pro";
    entry->autonomy_lid = kRs2Lid;
    entry->autonomy_id = "7a1e0000-0000-4000-8000-0000000000a2";
    entry->autonomy_lname = name;
    entry->autonomy_address = "127.0.0.1";
    entry->retrieve = 2;
    ArdunAgentData::ArdunServerInfo notice;
    notice.notice_reason.type = 23;
    notice.notice_reason.action = 23000;
    notice.autonomy_list.push_back(entry);
    return notice;
}

std::vector<std::string> passesOf(ScriptedEntity::Record& rec, const std::set<std::string>& names)
{
    std::lock_guard<std::mutex> l(rec.m);
    std::vector<std::string> out;
    for (const auto& c : rec.calls)
        if (c.rfind("UpdateAutonomy ", 0) == 0 && names.count(c.substr(15)))
            out.push_back(c.substr(15));
    return out;
}

} // namespace

// Servers the Center announces one at a time go through the list pipeline in
// the order announced, one pass and one server-list notice each. Passes that
// reach the box once it stopped are dropped, each taking its own entry off
// the queue; a box released with passes still on the way drops them.
TEST_F(ScriptedEntityTest, AnnouncedServersPassInOrderAndDroppedPassesTakeTheirEntry)
{
    const struct {
        const char* what;
        int ending; // 0 runs the passes, 1 stops the box first, 2 releases it at once
    } rows[] = {{"running", 0}, {"stopped", 1}, {"released", 2}};
    for (const auto& row : rows) {
        auto rec = std::make_shared<ScriptedEntity::Record>();
        CFederateBox::SetEntityFactory(
            [rec](const std::string& lid, const std::string& guid, int32_t type) -> IRuledServerEntity* {
                return lid == kRs2Lid ? new ScriptedEntity(lid, guid, type, {}, rec) : nullptr;
            });
        Sink sink;
        CFederateBox* box = startCenterBox(sink, *rec);
        ASSERT_NE(box, nullptr) << row.what;
        pump(200);
        const std::size_t listNotices = sink.count(23, 23000);

        // No event is delivered between the announcements and the ending:
        // every pass's GUI-thread half comes after it.
        for (const char* name : {"C", "B", "A"}) {
            auto notice = rs2Changed(name);
            EXPECT_EQ(box->OnDataReceived(EntityKey{3, notice.autonomy_list.back()->autonomy_id}, &notice), 0u)
                << row.what;
            EXPECT_TRUE(notice.autonomy_list.empty()) << row.what << ": the entry was not moved out of the record";
        }
        EXPECT_EQ(box->PendingListTasks(), 3u) << row.what;
        if (row.ending == 0) {
            EXPECT_TRUE(waitFor([&] { return passesOf(*rec, {"A", "B", "C"}).size() == 3; }, 20000)) << row.what;
            EXPECT_EQ(passesOf(*rec, {"A", "B", "C"}), (std::vector<std::string>{"C", "B", "A"})) << row.what;
            EXPECT_EQ(sink.count(23, 23000), listNotices + 3) << row.what;
            EXPECT_EQ(box->PendingListTasks(), 0u) << row.what;
            box->Stop();
        } else if (row.ending == 1) {
            box->Stop();
            EXPECT_TRUE(waitFor([&] { return box->PendingListTasks() == 0; }, 20000))
                << row.what << ": " << box->PendingListTasks() << " entries left by the dropped passes";
            pump(200);
            EXPECT_EQ(box->PendingListTasks(), 0u) << row.what;
            EXPECT_TRUE(passesOf(*rec, {"A", "B", "C"}).empty()) << row.what;
            EXPECT_EQ(sink.count(23, 23000), listNotices) << row.what;
        } else {
            box->Stop();
        }
        releaseFromOwnThread(box);
        pump(300);
        EXPECT_TRUE(passesOf(*rec, {"A", "B", "C"}).size() == (row.ending == 0 ? 3u : 0u)) << row.what;
        EXPECT_TRUE(waitFor(
            [&] {
                std::lock_guard<std::mutex> l(rec->m);
                return rec->destroyed;
            },
            20000))
            << row.what;
        pump(200);
    }
}
