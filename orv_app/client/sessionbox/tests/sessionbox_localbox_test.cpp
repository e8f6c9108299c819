// The local multi-server box against the simulator's Center scenario: the
// session operations it answers by itself, a member list of a recording
// server and a Center (whose servers join the box), routing by channel,
// member changes and removals, the merges of what the entities report, and a
// full list that never waits for the thread pool.
#include "sessionbox_testsupport.h"

#include "clocalmultisevermanager.h"
#include "clocalruledautonomy.h"
#include "cruledautonomy.h"
#include "cruledorv.h"
#include "localmultiservernotice.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

using nlohmann::json;
using namespace boxtest;
using ArdunAgentData::ArdunServerInfo;
using ArdunAgentData::AutonomyList;
using ArdunAgentData::ChannelInformation;

namespace {

// The box keys a Center's servers by the ids the Center reports, so both values must match the ids
// the simulator's Center hands out. Otherwise the waits on EntityOf() for them time out.
const std::string kRs1Lid = "00000000000000000000000000000A01";
const std::string kRs2Lid = "00000000000000000000000000000A02";

// Keeps copies of what the box reports, so a test can look back at earlier notices. The lists
// share the inherited mutex m with the base class, and the readers return copies, so a test can
// walk a result while further reports arrive.
class LocalSink : public Sink {
public:
    std::vector<LocalMultiServerNotice> local;
    std::vector<ArdunServerInfo> records;
    uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice* n) override
    {
        std::lock_guard<std::mutex> l(m);
        local.push_back(*n);
        return 0;
    }
    uint32_t OnFederateBoxDataReady(ArdunServerInfo* info) override
    {
        {
            // The inner scope drops the lock before the base handler runs. std::mutex is not
            // recursive, so a base handler that takes m would deadlock if it were still held here.
            std::lock_guard<std::mutex> l(m);
            records.push_back(*info);
        }
        return Sink::OnFederateBoxDataReady(info);
    }
    // Keyed by user, host and port, so repeated notices about one member collapse into one entry
    // that holds its latest code. The size therefore counts members that have reported, not
    // notices, which is what the wait for two sign-ins relies on.
    std::map<std::string, uint32_t> localCodes()
    {
        std::lock_guard<std::mutex> l(m);
        std::map<std::string, uint32_t> out;
        for (const auto& n : local)
            out[n.userName + "@" + n.host + ":" + std::to_string(n.port)] = uint32_t(n.code);
        return out;
    }
    // Records keep their order of arrival, so back() of the result is the latest one of that type.
    std::vector<ArdunServerInfo> recordsOf(int32_t type)
    {
        std::lock_guard<std::mutex> l(m);
        std::vector<ArdunServerInfo> out;
        for (const auto& r : records)
            if (r.notice_reason.type == type)
                out.push_back(r);
        return out;
    }
};

// Builds a member entry that points at a simulator server. The key fills the lid, the id and the
// member guid alike, so the entity is found under it whichever of them the box uses. Key and
// server are independent: two entries may share a key and name different servers, or the reverse.
// The mode decides which entity class the box makes.
std::shared_ptr<AutonomyList::AutonomyListObj> member(const std::string& key, const std::string& server,
                                                      const std::string& mode = "orv_pro")
{
    auto e = std::make_shared<AutonomyList::AutonomyListObj>();
    e->autonomy_mode = mode;
    e->autonomy_address = "https://127.0.0.1:" + std::to_string(sim().httpsPort(server));
    e->autonomy_username = "admin";
    e->autonomy_password = QByteArray("admin").toBase64().toStdString();
    e->autonomy_lid = key;
    e->autonomy_id = key;
    e->autonomy_lname = server;
    e->member_guid = key;
    return e;
}

// Counts the login requests one server has received since the simulator's request log was last
// cleared. Each comparison adds 0 or 1, and an entry without a server name counts for nobody.
int authLogins(const std::string& server)
{
    int n = 0;
    for (const auto& r : json::parse(sim().control("GET", "/requests?path=/cgi-bin/authLogin.cgi")))
        n += r.value("server", "") == server;
    return n;
}

// A retrieve of 0 describes a channel that is present. With 1, in a list whose action is 3000, the
// channel is being taken away.
std::shared_ptr<ChannelInformation::ChannelObj> channel(const std::string& guid, int32_t retrieve = 0)
{
    auto c = std::make_shared<ChannelInformation::ChannelObj>();
    c->channel_guid = guid;
    c->retrieve = retrieve;
    return c;
}

// Each test starts with an empty simulator log and no injected failures, and runs with shortened
// box delays. The boxes are local to the test bodies, so they are created after SetUp() and gone
// before TearDown().
class LocalBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/requests");
        sim().control("DELETE", "/notice-requests");
        CLocalMultiSeverManager::Timing t;
        // The delay must be long enough for a test to act before members start: one checks that
        // nobody has signed in yet, another replaces a full list inside this window. Near zero,
        // both would become races.
        t.memberStartDelayMs = 300;
        t.entityDeleteDelayMs = 10;
        CLocalMultiSeverManager::SetTiming(t);
    }
    void TearDown() override
    {
        // The timing is set on the class, not on a box, so without this the short delays would
        // carry over into later tests in the same process.
        CLocalMultiSeverManager::SetTiming(CLocalMultiSeverManager::DefaultTiming());
        pump(200);
    }
};

// The box as the data service holds it, released from a thread of its own.
struct LocalBox {
    // Declared before the box and destroyed only after the destructor body has finished, so the
    // sink is still there for notices that arrive while the box stops and is released.
    LocalSink sink;
    // The static_cast is not checked at run time, so it depends on type 8 creating exactly this
    // class.
    CLocalMultiSeverManager* box = static_cast<CLocalMultiSeverManager*>(CreateFederateBox(8));
    ~LocalBox()
    {
        // Stop comes first, while the box is still valid, then the release. The pump afterwards
        // leaves time for remaining work before the sink goes away.
        box->Stop();
        releaseFromOwnThread(box);
        pump(300);
    }
};

TEST_F(LocalBoxTest, AnswersWhatItServesItselfWithoutMembers)
{
    LocalBox b;
    IFederateBox* made = b.box;
    EXPECT_TRUE(IsFederateBoxOfType(8, &made));
    EXPECT_FALSE(IsFederateBoxOfType(7, &made));
    CLocalMultiSeverManager& box = *b.box;
    std::string unknown = "no-such-channel";
    AutonomyConnectInfo info;
    info.name = "unchanged";
    // Braced initializers are evaluated in order, so the rows run as a script: the null sink is
    // refused before the real one is set, and Start follows. The calls have finished before the
    // first comparison, and one wrong code does not hide the others.
    const struct {
        const char* name;
        uint32_t got;
        uint32_t want;
    } rows[] = {
        {"Init", box.Init(0, "", 0, "", 0, "", "", 0, "", ""), 0},
        {"SetNotify null", box.SetNotify(nullptr), 0xD3100421},
        {"SetNotify", box.SetNotify(&b.sink), 0},
        {"Start without members", box.Start(-1), 0},
        {"AuthLogin", box.AuthLogin(1, false, true, std::make_shared<ArdunAgentData::AuthLoginData>()), 0},
        {"AddView", box.AddView(nullptr), 0},
        {"RemoveEMap", box.RemoveEMap("e"), 0},
        {"QueryWatermarkList", box.QueryWatermarkList(1, nullptr), 0},
        {"DownloadServerLog", box.DownloadServerLog(1, nullptr), 0xD3100429},
        {"GetAutonomyInfoByGuid", box.GetAutonomyInfoByGuid("g", &info), 0},
        {"GetAutonomyInfo unknown", box.GetAutonomyInfo("x", &info), 0xD3100427},
        {"GetAutonomyInfoByChannelID unknown", box.GetAutonomyInfoByChannelID(unknown, &info), 0xD3100425},
        {"PTZControl unknown", box.PTZControl(1, unknown, 1), 0xD310030C},
        {"PTZGoToPreset unknown", box.PTZGoToPreset(1, unknown, 1), 0xD3100313},
        {"EnableManualRecording unknown", box.EnableManualRecording(1, unknown, true), 0xD3100338},
        {"AddBookmark null", box.AddBookmark(nullptr), 0xD3100320},
        {"RemoveBookmark unknown", box.RemoveBookmark("b", unknown), 0xD3100321},
        {"AiQuery null", box.AiQuery(1, nullptr, nullptr), 0xD3100217},
        {"AiAskName nobody to ask",
         box.AiAskName(1, std::make_shared<ArdunAgentData::AiAskNameRequestData>(),
                       std::make_shared<ArdunAgentData::AiAskNameResponseData>()),
         0xD3100219},
        {"UpdateLocalAllAutonomyList null", box.UpdateLocalAllAutonomyList(nullptr), 0xFFFFFFFF},
        {"UpdateLocalAutonomy null", box.UpdateLocalAutonomy(nullptr), 0xFFFFFFFF},
        {"RemoveLocalAutonomy unknown", box.RemoveLocalAutonomy("nobody"), 0},
        {"unknown query type", box.QueryServerData(std::make_shared<ArdunAgentData::NoticeReason::NoticeReasonBase>()),
         0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.got, r.want) << r.name;
    // GetAutonomyInfoByGuid answered 0 and the other lookups failed, yet none of them may write to
    // the caller's struct. A return of 0 alone does not mean that info was filled.
    EXPECT_EQ(info.name, "unchanged");
    // Starts with three default entries to show that the call empties the caller's list even when
    // it returns false.
    std::vector<AutonomyConnectInfo> list(3);
    EXPECT_FALSE(box.GetAutonomyInfoList(list));
    EXPECT_TRUE(list.empty());

    // The dump folder is derived from the log path: it is cut at the ArdunCMSDmp component, which
    // becomes ArdunDmp, so /tmp/logs/ArdunCMSDmp/x gives /tmp/logs/ArdunDmp and the trailing x is
    // lost. A path without that component clears the folder set before, and with the last argument
    // false a matching path sets none.
    EXPECT_EQ(box.SetDumpLogPath(1, 1, L"/tmp/logs/ArdunCMSDmp/x", true), 0u);
    EXPECT_EQ(box.AutonomyDumpFolder(), L"/tmp/logs/ArdunDmp");
    EXPECT_EQ(box.SetDumpLogPath(1, 1, L"/tmp/logs/other", true), 0u);
    EXPECT_TRUE(box.AutonomyDumpFolder().empty());
    EXPECT_EQ(box.SetDumpLogPath(1, 1, L"/tmp/logs/ArdunCMSDmp", false), 0u);
    EXPECT_TRUE(box.AutonomyDumpFolder().empty());
    EXPECT_TRUE(box.Uninit());
    EXPECT_EQ(b.sink.count(-1), 0u) << "nothing pushed";
}

TEST_F(LocalBoxTest, MembersSignInServeTheirCamerasAndFollowChanges)
{
    LocalBox b;
    CLocalMultiSeverManager& box = *b.box;
    ASSERT_EQ(box.SetNotify(&b.sink), 0u);
    auto list = std::make_shared<AutonomyList>();
    // The second m-nas3 entry names another server, so the login log shows which of the two
    // entries was used. The null entry has to be skipped without failing the list.
    list->autonomy_list = {member("m-nas3", "nas3"), nullptr, member("m-nas3", "rs2"),
                           member("m-center", "center1", "orv_center")};
    ASSERT_EQ(box.UpdateLocalAllAutonomyList(list), 0u);
    // One list push at once; a repeated member is made once, from its first
    // entry; nobody signs in before the start delay.
    EXPECT_EQ(b.sink.count(23), 1u);
    // The expected order is that of sorted keys, not of the list, where m-nas3 came first.
    EXPECT_EQ(box.EntityKeys(), (std::vector<std::string>{"m-center", "m-nas3"}));
    EXPECT_TRUE(box.MemberStartPending());
    EXPECT_TRUE(dynamic_cast<CLocalRuledAutonomy*>(box.EntityOf("m-nas3")));
    EXPECT_EQ(authLogins("rs2"), 0);
    EXPECT_EQ(box.Start(-1), 0u);

    // Both members report their sign-in; the Center's servers join the box.
    ASSERT_TRUE(waitFor([&] { return b.sink.localCodes().size() == 2; }, 20000));
    for (const auto& [who, code] : b.sink.localCodes())
        EXPECT_EQ(code, 0xD2900000u) << who;
    EXPECT_EQ(authLogins("rs2"), 0) << "the repeated entry was skipped";
    // Asserted rather than expected, because the lines below dereference EntityOf() without a null
    // check.
    ASSERT_TRUE(waitFor([&] { return box.EntityOf(kRs1Lid) && box.EntityOf(kRs2Lid); }, 20000));
    EXPECT_EQ(box.ManagingCenterOf(kRs1Lid), "m-center");
    EXPECT_EQ(box.ManagingCenterOf("m-nas3"), "");
    // The cast to CRuledAutonomy would also accept a class derived from it, so the second cast is
    // needed to rule out the local variant that direct members get.
    EXPECT_TRUE(dynamic_cast<CRuledAutonomy*>(box.EntityOf(kRs1Lid)) &&
                !dynamic_cast<CLocalRuledAutonomy*>(box.EntityOf(kRs1Lid)));
    // Reported after the start: they connect by themselves.
    ASSERT_TRUE(waitFor([&] { return box.EntityOf(kRs2Lid)->GetConnectStatus() == 0; }, 20000));

    // The member's quick data becomes a channel list with its cameras, each
    // routed to it.
    std::string shed;
    // The camera's guid is not known beforehand, so it is picked up by name from the pushed lists.
    // The test on retrieve skips entries that announce a removal.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& r : b.sink.recordsOf(3))
                for (const auto& c : r.channel_information.channel_list)
                    if (c->channel_name == "Shed" && r.notice_reason.action == 3000 && c->retrieve == 0)
                        shed = c->channel_guid;
            return !shed.empty();
        },
        20000));
    AutonomyConnectInfo info;
    ASSERT_EQ(box.GetAutonomyInfoByChannelID(shed, &info), 0u);
    EXPECT_EQ(info.port, sim().httpsPort("nas3"));
    // Cleared once for both checks below: the PTZ command and the two logistics requests are
    // looked up in the same log. Clearing it again in between would be harmless only before the
    // search.
    sim().control("DELETE", "/requests");
    EXPECT_EQ(box.PTZControl(1, shed, 1), 0u);
    bool ptzSeen = false;
    for (const auto& r : json::parse(sim().control("GET", "/requests")))
        ptzSeen |= r.value("server", "") == "nas3" && r.value("path", "").find("/ptz/") != std::string::npos;
    EXPECT_TRUE(ptzSeen) << "the PTZ command reached the member";
    // So do the logistics-box search and its column names.
    auto query = std::make_shared<ArdunAgentData::AiVendraQueryData>();
    query->all_time = true;
    query->max_results = 10;
    auto found = std::make_shared<ArdunAgentData::AiVendraResponseData>();
    EXPECT_EQ(box.AiVendraQuery(2, query, found), 0u);
    // The members' answers merged: a line per member, the counts added.
    EXPECT_EQ(found->ret_code, 0);
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(found->mesg.rfind("lid:", 0), 0u) << found->mesg;
    EXPECT_EQ(found->total_count, int(found->data.size()));
    EXPECT_GE(found->data.size(), 3u);
    auto columns = std::make_shared<ArdunAgentData::AiVendraColumnResponseData>();
    EXPECT_EQ(box.AiVendraColumnQuery(3, "m-nas3", columns), 0u);
    int logistics = 0;
    for (const auto& r : json::parse(sim().control("GET", "/requests")))
        logistics += r.value("server", "") == "nas3" &&
                     r.value("path", "").find("/vendralogis/metadata") != std::string::npos;
    EXPECT_EQ(logistics, 2) << "the search and the column names reached the member";

    // A channel of a server the Center reports is known but takes no PTZ.
    ArdunServerInfo rs1Channels;
    rs1Channels.notice_reason.type = 3;
    rs1Channels.channel_information.channel_list = {channel("rs1-cam")};
    // Handing the record straight to the box plays the part of the server's own report, so the
    // channel is indexed under that key at once and no waiting is needed.
    box.ServerUpdateData(EntityKey{6, kRs1Lid}, &rs1Channels);
    ASSERT_EQ(box.GetAutonomyInfoByChannelID("rs1-cam", &info), 0u);
    std::string rs1Cam = "rs1-cam";
    // These are the codes an unknown channel gets as well, so a caller can't tell the two cases
    // apart from them, although the lookup above succeeds.
    EXPECT_EQ(box.PTZControl(1, rs1Cam, 1), 0xD310030C);
    EXPECT_EQ(box.EnableManualRecording(1, rs1Cam, true), 0xD3100338);

    // A member signed in again: its cameras leave (server id aside), the
    // list is pushed, and the member is a new entity.
    IRuledServerEntity* before = box.EntityOf("m-nas3");
    const std::size_t lists = b.sink.count(23, 23000);
    const std::size_t removals = b.sink.recordsOf(3).size();
    ASSERT_EQ(box.UpdateLocalAutonomy(member("m-nas3", "nas3")), 0u);
    // Checked without waiting: both the member list and the removal record have to be pushed by
    // the time UpdateLocalAutonomy returns. The exact count of one more record also makes back()
    // below the removal.
    EXPECT_EQ(b.sink.count(23, 23000), lists + 1);
    const auto channelLists = b.sink.recordsOf(3);
    ASSERT_EQ(channelLists.size(), removals + 1);
    const auto& removal = channelLists.back();
    EXPECT_EQ(removal.notice_reason.action, 3000);
    ASSERT_FALSE(removal.channel_information.channel_list.empty());
    for (const auto& c : removal.channel_information.channel_list)
        EXPECT_EQ(c->retrieve, 1);
    EXPECT_NE(box.EntityOf("m-nas3"), before);
    EXPECT_EQ(box.GetAutonomyInfoByChannelID(shed, &info), 0xD3100425u) << "until its quick data comes again";

    // An older server, as a member and as a Center's server, gets the legacy
    // entity; a Center under a Center is not followed.
    ASSERT_EQ(box.UpdateLocalAutonomy(member("m-old", "rs2", "orv_ss")), 0u);
    EXPECT_TRUE(dynamic_cast<CRuledOrv*>(box.EntityOf("m-old")));
    ArdunServerInfo reported;
    reported.autonomy_list = {member("old-under-center", "rs1", "orv_51"),
                              member("center-under-center", "center1", "orv_center")};
    // The key names the reporting Center, and that is how the new entity gets m-center as its
    // manager.
    box.OnDataReceived(EntityKey{4, "m-center"}, &reported);
    EXPECT_TRUE(dynamic_cast<CRuledOrv*>(box.EntityOf("old-under-center")));
    EXPECT_EQ(box.ManagingCenterOf("old-under-center"), "m-center");
    EXPECT_EQ(box.EntityOf("center-under-center"), nullptr);
    // This member was added directly and belongs to no Center, so it has to be removed by itself
    // before the check that only m-nas3 is left.
    ASSERT_EQ(box.RemoveLocalAutonomy("m-old"), 0u);

    // Removing the Center takes its servers along.
    ASSERT_EQ(box.RemoveLocalAutonomy("m-center"), 0u);
    EXPECT_EQ(box.EntityKeys(), (std::vector<std::string>{"m-nas3"}));
    // Neither call has a result to compare. They are run with one member left to show that they
    // cope with a box whose Center has gone.
    box.ResetLocalRetryTimer();
    box.ReconnectLocalServers();
}

TEST_F(LocalBoxTest, MergesQueriesAndRights)
{
    LocalBox b;
    CLocalMultiSeverManager& box = *b.box;
    ASSERT_EQ(box.SetNotify(&b.sink), 0u);
    // Updating a member the box does not know adds it, so no full list is needed first.
    ASSERT_EQ(box.UpdateLocalAutonomy(member("m-rs2", "rs2")), 0u);
    ASSERT_TRUE(waitFor([&] { return box.EntityOf("m-rs2")->GetConnectStatus() == 0; }, 20000));

    // Channel lists index and drop channels and push nothing.
    const std::size_t pushes = b.sink.count(-1) + b.sink.recordsOf(3).size();
    ArdunServerInfo change;
    change.notice_reason.type = 3;
    change.channel_information.channel_list = {channel("c1"), channel("c2")};
    box.ServerUpdateData(EntityKey{6, "m-rs2"}, &change);
    change.notice_reason.action = 3000;
    // The list is a change, not a replacement: it names c1 with retrieve 1, so c1 leaves the index
    // while c2, which it does not mention, stays.
    change.channel_information.channel_list = {channel("c1", 1)};
    box.ServerUpdateData(EntityKey{6, "m-rs2"}, &change);
    AutonomyConnectInfo info;
    EXPECT_EQ(box.GetAutonomyInfoByChannelID("c1", &info), 0xD3100425u);
    EXPECT_EQ(box.GetAutonomyInfoByChannelID("c2", &info), 0u);
    EXPECT_EQ(b.sink.count(-1) + b.sink.recordsOf(3).size(), pushes);

    // Quick data of a key without entity pushes nothing.
    const std::size_t all = b.sink.recordsOf(3).size();
    ArdunServerInfo quick;
    quick.notice_reason.type = 2;
    quick.channel_information.channel_list = {channel("q1")};
    // Quick data of a known member leads to a pushed channel list of type 3, which is why that
    // type is counted here.
    box.ServerUpdateData(EntityKey{6, "nobody"}, &quick);
    EXPECT_EQ(b.sink.recordsOf(3).size(), all);

    // Rights: the local user's grant is added once, however many notices.
    ArdunServerInfo rights;
    rights.notice_reason.type = 10;
    box.ServerUpdateData(EntityKey{6, "m-rs2"}, &rights);
    // The same member reports again under a different key type. If the grant were appended per
    // notice, the last push would hold "Local User" twice.
    box.ServerUpdateData(EntityKey{5, "m-rs2"}, &rights);
    const auto pushed = b.sink.recordsOf(10);
    ASSERT_GE(pushed.size(), 2u);
    const auto& ar = pushed.back().access_right;
    EXPECT_EQ(std::count(ar.username_list.begin(), ar.username_list.end(), "Local User"), 1);
    EXPECT_EQ(std::count(ar.privilege_list.begin(), ar.privilege_list.end(), "administrator-orv"), 1);
    EXPECT_TRUE(ar.view_management);

    // A timeline of a channel only the removed index knows goes to its server
    // with the middle part of its id.
    ArdunServerInfo removed;
    removed.notice_reason.type = 24;
    auto gone = std::make_shared<ChannelInformation::RemovedChannelObj>();
    // The id has three parts joined by underscores. The server knows the channel by the middle
    // one, so the box has to cut x_ and _y off before it asks.
    gone->guid = "x_" + std::string("7a1e0000-0000-4000-8000-00000000b201") + "_y";
    removed.channel_information.removed_channel_list = {gone};
    box.ServerUpdateData(EntityKey{6, "m-rs2"}, &removed);
    EXPECT_GE(b.sink.recordsOf(24).size(), 1u);
    auto timeline = std::make_shared<ArdunAgentData::NoticeReason::NoticeReason19001>();
    timeline->type = 19;
    timeline->action = 19001;
    timeline->channel_guid = gone->guid;
    // Being connected does not yet mean that the server's supported notices are known, so the test
    // waits for this one before it queries.
    ASSERT_TRUE(waitFor([&] { return box.EntityOf("m-rs2")->IsNoticeSupported(19, 19001); }));
    sim().control("DELETE", "/notice-requests");
    EXPECT_EQ(box.QueryServerData(timeline), 0u);
    // The box rewrites the id in the caller's own request object, so a caller that still needs the
    // full id must keep a copy.
    EXPECT_EQ(timeline->channel_guid, "7a1e0000-0000-4000-8000-00000000b201");
    EXPECT_TRUE(waitFor([&] {
        for (const auto& r : noticeRequests())
            if (r.value("server", "") == "rs2" && r.value("type", 0) == 19)
                return true;
        return false;
    }));
    // A timeline for an unknown channel sends nothing.
    auto unknown = std::make_shared<ArdunAgentData::NoticeReason::NoticeReason19001>();
    unknown->type = 22;
    unknown->channel_guid = "nowhere";
    // Zero again, as for the query that was sent, so the return code does not show whether a
    // request went out.
    EXPECT_EQ(box.QueryServerData(unknown), 0u);

    // A face search: answered by the server; refused by every server asked,
    // it answers the failure.
    auto ask = std::make_shared<ArdunAgentData::AiAskNameRequestData>();
    ask->photo = "cGhvdG8=";
    auto answer = std::make_shared<ArdunAgentData::AiAskNameResponseData>();
    EXPECT_EQ(box.AiAskName(1, ask, answer), 0u);
    EXPECT_TRUE(answer->success);
    // The box has a single member here, so making rs2 answer 500 means that every server asked
    // refuses. The next call gets a fresh response object, so the earlier success can't show
    // through.
    sim().control("POST", "/faults", R"({"kind":"status","status":500,"server":"rs2"})");
    EXPECT_NE(box.AiAskName(1, ask, std::make_shared<ArdunAgentData::AiAskNameResponseData>()), 0u);
    sim().control("DELETE", "/faults");
}

TEST_F(LocalBoxTest, AFullListNeitherWaitsForThePoolNorReplaysTheLastOne)
{
    LocalBox b;
    CLocalMultiSeverManager& box = *b.box;
    ASSERT_EQ(box.SetNotify(&b.sink), 0u);
    auto first = std::make_shared<AutonomyList>();
    first->autonomy_list = {member("m-rs2", "rs2")};
    ASSERT_EQ(box.UpdateLocalAllAutonomyList(first), 0u);
    ASSERT_TRUE(waitFor([&] { return box.EntityOf("m-rs2")->GetConnectStatus() == 0; }, 20000));

    // A pool task that runs for a while: the next full list must not wait.
    QSemaphore release;
    std::atomic<bool> running{false};
    QThreadPool::globalInstance()->start([&] {
        running = true;
        release.tryAcquire(1, 10000);
    });
    // Without this wait the lists could be pushed before the task occupies a pool thread, and the
    // timing check would prove nothing.
    ASSERT_TRUE(waitFor([&] { return running.load(); }));
    auto second = std::make_shared<AutonomyList>();
    second->autonomy_list = {member("m-nas3", "nas3")};
    auto third = std::make_shared<AutonomyList>();
    // The same server as in the first list but under a new key, so it is a new member that has to
    // sign in again. The log is cleared next so that the first sign-in is not counted.
    third->autonomy_list = {member("m-rs2b", "rs2")};
    sim().control("DELETE", "/requests");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(box.UpdateLocalAllAutonomyList(second), 0u);
    ASSERT_EQ(box.UpdateLocalAllAutonomyList(third), 0u); // before the second's members started
    // The pool task is released only after this check. A box that waited for the pool would be
    // held until the task's ten seconds ran out, far beyond the three allowed here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    release.release();
    EXPECT_EQ(box.EntityKeys(), std::vector<std::string>{"m-rs2b"});
    ASSERT_TRUE(waitFor([&] { return authLogins("rs2") >= 1; }, 20000));
    // Longer than the 300 ms start delay, so a leftover start of the second list's member would
    // have had time to show up in the log.
    pump(500);
    EXPECT_EQ(json::parse(sim().control("GET", "/requests?path=/daros/oauth/token")).size(), 0u)
        << "the replaced list's member never signed in";
    EXPECT_GE(b.sink.count(23), 3u);
}

} // namespace
