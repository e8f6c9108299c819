// The Center box against the simulator's Center scenario: the session
// operations without a Center, a sign-in that ends in one quick-data push
// with every server's cameras, routing by channel and by server, and the
// server list's partial changes and repeated full lists.
#include "sessionbox_testsupport.h"

#include "cfederatebox.h"
#include "serverversion.h"

#include <QDateTime>
#include <QHostAddress>
#include <QSemaphore>
#include <QThreadPool>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <set>

using nlohmann::json;

using namespace boxtest;

namespace {

// Servers are known by two identifiers here: the serial, which the box returns as serverKey and
// takes in GetAutonomyInfo, and the dashed id, which it returns as extraText3 and uses as the key
// of SpareRecords. The constants ending in Lid are serials.
const std::string kRs1Lid = "00000000000000000000000000000A01";
const std::string kRs2Lid = "00000000000000000000000000000A02";
const std::string kRs2Id = "7a1e0000-0000-4000-8000-0000000000a2";
const std::string kRs3Lid = "00000000000000000000000000000A03";

// Timing is set through static calls on CFederateBox and the simulator outlives a single test, so
// both are brought to a known state around each case.
class CenterBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Faults and notice requests left by an earlier case would otherwise still act on this
        // one. This runs before the test body creates its box.
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/notice-requests");
        CFederateBox::Timing t;
        t.quickDataCountdownMs = 3000;
        t.entityDeleteDelayMs = 10;
        CFederateBox::SetTiming(t);
    }
    void TearDown() override
    {
        // The short timings would carry over to later tests in the same process if the defaults
        // were not put back.
        CFederateBox::SetTiming(CFederateBox::DefaultTiming());
        pump(100);
    }
};

// A box signed in to center1 and started, its notices in the sink.
struct SignedInBox {
    // The sink has to outlive the box's notices. The destructor body releases the box before any
    // member is destroyed, so the sink is still there while the box shuts down.
    Sink sink;
    // Created on the test's thread and owned by this struct; the destructor gives it up through
    // releaseFromOwnThread instead of a plain delete.
    CFederateBox* box = new CFederateBox;

    // Runs Init, SetNotify, AuthLogin and Start in that order and returns the first nonzero code,
    // so 0 means the session is started. The order matters: without an initialised Center,
    // SetNotify, AuthLogin and Start answer error codes, as the first test shows. A SetNotify
    // failure is reported as plain 1, not as its own code.
    uint32_t signIn()
    {
        const uint32_t init =
            box->Init(0, "localhost", sim().httpsPort("center1"), "", 1, "admin", "admin", 0, "", "");
        if (init != 0)
            return init;
        if (box->SetNotify(&sink) != 0)
            return 1;
        auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
        const uint32_t auth = box->AuthLogin(1, false, true, login);
        if (auth != 0)
            return auth;
        return box->Start(7);
    }
    // A negative action matches every action of the type. With notices (2,0), (23,0) and
    // (23,23000), count(23) gives 2 and count(23, 23000) gives 1. The lock is needed because
    // notices can arrive while the test reads them.
    int count(int32_t type, int32_t action = -1)
    {
        std::lock_guard<std::mutex> l(sink.m);
        int n = 0;
        for (const auto& x : sink.notices)
            n += x.first == type && (action < 0 || x.second == action);
        return n;
    }
    // Returns a copy taken under the lock, so the caller can sort or keep it while the box goes on
    // delivering.
    std::vector<std::string> quickDataChannels()
    {
        std::lock_guard<std::mutex> l(sink.m);
        return sink.quickDataChannels;
    }
    // Also runs when a failed ASSERT leaves the test early, so a half-finished case still stops
    // its box. The last pump happens while the sink is alive, which lets late events drain.
    ~SignedInBox()
    {
        box->Stop();
        releaseFromOwnThread(box);
        pump(200);
    }
};

// The channel records the session's quick data carried, by GUID.
struct QuickDataCapture {
    // Guards channels, which the sink's callback writes and the test reads.
    std::mutex m;
    std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj>> channels;
    // Sets onData without taking the sink's lock, so call it before signIn, while the box is not
    // yet delivering anything.
    void attach(Sink& sink)
    {
        sink.onData = [this](ArdunAgentData::ArdunServerInfo* info) {
            // Type 2 is the quick data; other notices leave the captured list alone.
            if (info->notice_reason.type != 2)
                return;
            std::lock_guard<std::mutex> l(m);
            // Replaces the list instead of appending, so it holds the latest quick data. The
            // elements are shared pointers, which keep the records usable after the notice itself
            // is gone.
            channels = info->channel_information.channel_list;
        };
    }
};

// Builds one server-list entry from a record the box returned or the test made up. In these tests,
// health 0 goes with servers expected to connect and 2 with offline ones; retrieve is 1 for a
// removal, 0 for an addition and -1 in full lists.
json entryJson(const AutonomyConnectInfo& info, const std::string& mode, int health, int retrieve)
{
    json e = {{"autonomy_mode", mode},
              {"autonomy_address", "https://127.0.0.1:" + std::to_string(info.port)},
              {"autonomy_lid", info.serverKey},
              {"autonomy_id", info.extraText3},
              {"autonomy_lname", info.name},
              {"autonomy_health_status", health},
              {"autonomy_username", "admin"},
              {"retrieve", retrieve}};
    // The session id goes under the key named by loginKind, or under autonomy_sid when loginKind
    // is empty, so an entry rebuilt from a box record carries its credential under that record's
    // own key.
    e[info.loginKind.empty() ? "autonomy_sid" : info.loginKind] = info.sid;
    return e;
}

// Makes the simulated Center send a type 23 notice. Action 23000 is a partial change, where
// entries not named stay as they are; action 0 is a full list, where a server left out is dropped.
// The box handles the notice later, so callers wait for the effect.
void pushList(int action, const json& entries)
{
    // The doubled braces around autonomy_list make the body an object; with a single pair the JSON
    // library would read the name and the entries as a two-element array.
    sim().control("POST", "/notices",
                  json({{"server", "center1"}, {"type", 23}, {"action", action},
                        {"body", {{"autonomy_list", entries}}}})
                      .dump());
}

} // namespace

// Init is not called on this box, so each row pins the code an operation gives when there is no
// Center behind it.
TEST_F(CenterBoxTest, OperationsWithoutACenterAnswerTheirCodes)
{
    CFederateBox box;
    Sink sink;
    std::string channel = "none";
    // The calls run in row order while the array is being initialised, before the first
    // comparison. SetNotify is tried with null and with a real sink and must answer the same code,
    // which shows that the missing Center decides the answer and not the argument.
    struct Row {
        const char* what;
        uint32_t got, want;
    } rows[] = {
        {"Start", box.Start(7), 0xD3100402},
        {"Stop", box.Stop(), 0xD3100403},
        {"AbortCGI", box.AbortCGI(uint32_t(-1)), 0xD3100407},
        {"RestartWS", box.RestartWS(), 0xD3100408},
        {"AuthLogin", box.AuthLogin(1, false, true, std::make_shared<ArdunAgentData::AuthLoginData>()), 0xD3100404},
        {"LogoutSID", box.LogoutSID(1), 0xD3100405},
        {"QueryUser", box.QueryUser(1, "x"), 0xD310042A},
        {"SetNotify(null)", box.SetNotify(nullptr), 0xD3100421},
        {"SetNotify", box.SetNotify(&sink), 0xD3100421},
        {"SetDumpLogPath", box.SetDumpLogPath(1, 1, L"/tmp/ArdunCMSDmp", true), 0xD3100409},
        {"WriteNetworkLog", box.WriteNetworkLog("", "x"), 0xD3100409},
        {"PTZControl", box.PTZControl(1, channel, 0), 0xD310040A},
        {"PTZGoToPreset", box.PTZGoToPreset(1, channel, 1), 0xD3100411},
        {"EnableManualRecording", box.EnableManualRecording(1, channel, true), 0xD3100426},
        {"AddView", box.AddView(nullptr), 0xD3100414},
        {"RenameEMap", box.RenameEMap("e", "n"), 0xD310041C},
        {"QueryFailoverGroupStatus", box.QueryFailoverGroupStatus(1, nullptr), 0xD310021A},
        {"QueryWatermarkList", box.QueryWatermarkList(1, nullptr), 0xD3100224},
        {"AiVendraQuery", box.AiVendraQuery(1, nullptr, nullptr), 0xD3100222},
        {"AiVendraColumnQuery", box.AiVendraColumnQuery(1, "s", nullptr), 0xD3100223},
        {"AddBookmark", box.AddBookmark(nullptr), 0xD310041F},
        {"DarosTokenLogin", box.DarosTokenLogin(1, false, false, nullptr), 0xD3010002},
        {"AiAskProviderList", box.AiAskProviderList(1, nullptr), 0xD3010002},
        {"GetAutonomyInfo", box.GetAutonomyInfo("x", nullptr), 0xD3100427},
        {"GetAutonomyInfoByChannelID", box.GetAutonomyInfoByChannelID("x", nullptr), 0xD3100425},
        {"QueryServerData (not started)", box.QueryServerData(std::make_shared<ArdunAgentData::NoticeReason::NoticeReasonBase>()), 0xD3000006},
    };
    // The name and the hexadecimal code in the message identify the failing row, since all rows
    // share this one line.
    for (const auto& r : rows)
        EXPECT_EQ(r.got, r.want) << r.what << std::hex << " got 0x" << r.got;
    // Starts with one element so that the check below proves the box empties the caller's list
    // even when it returns false.
    std::vector<AutonomyConnectInfo> list(1);
    EXPECT_FALSE(box.GetAutonomyInfoList(list));
    EXPECT_TRUE(list.empty());
    IFederateBox::ChannelList cameras;
    EXPECT_FALSE(box.GetTotalCameraList(cameras));
    EXPECT_EQ(box.GetTethraVersion(), "no_p2p");
    EXPECT_EQ(box.GetTethraState(), -1);
    EXPECT_FALSE(box.IsStarted());
    EXPECT_TRUE(box.Uninit());
    EXPECT_TRUE(box.Uninit()) << "a second Uninit finds empty tables";

    // The factory path is checked apart from the box above: the made box must match type 7 and not
    // type 0.
    IFederateBox* made = CreateFederateBox(7);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(IsFederateBoxOfType(7, &made));
    EXPECT_FALSE(IsFederateBoxOfType(0, &made));
    // Takes the pointer's address so that it can set the caller's pointer to null, which the next
    // line checks.
    ReleaseFederateBox(&made);
    EXPECT_EQ(made, nullptr);
}

// Occupies the global thread pool with a blocked task and measures how long Uninit takes
// meanwhile.
TEST_F(CenterBoxTest, UninitDoesNotWaitForUnrelatedPoolWork)
{
    CFederateBox box;
    // Starts with no permits, so the pool task blocks until the test releases one. The task's 60 s
    // limit keeps a failing run from holding the pool thread forever.
    QSemaphore release;
    std::atomic<bool> running{false};
    QThreadPool::globalInstance()->start([&] {
        running = true;
        release.tryAcquire(1, 60000);
    });
    // Uninit must start while the task is really occupying the pool; with an idle pool the timing
    // would prove nothing.
    ASSERT_TRUE(waitFor([&] { return running.load(); }));
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    // Uninit runs on its own thread so that this one can keep processing events and can give up at
    // the time limit even if Uninit hangs.
    std::thread releaser([&] {
        box.Uninit();
        done = true;
    });
    // An Uninit that waits for the pool task ends only when the task is let
    // go, after this loop gives up at 30 s. A sound one takes a fraction of a
    // second (ending the box's own threads, which the sanitizers and a loaded
    // machine stretch), so half the loop's cap tells the two apart.
    while (!done.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Taken before the task is released, so the time spent in join is not counted.
    const auto took = std::chrono::steady_clock::now() - start;
    // Has to come before join: an Uninit stuck behind the pool task could not finish until the
    // task is let go.
    release.release();
    releaser.join();
    EXPECT_LT(took, std::chrono::seconds(15)) << "Uninit waited for the unrelated pool task";
}

// Waits for the first quick data, then checks that the box's tables, the records it delivered and
// its routing agree with each other.
TEST_F(CenterBoxTest, SignInPushesOneQuickDataWithEveryServersCamerasAndRoutesByChannel)
{
    SignedInBox s;
    QuickDataCapture quick;
    quick.attach(s.sink);
    ASSERT_EQ(s.signIn(), 0u);
    ASSERT_TRUE(waitFor([&] { return s.count(2) >= 1; }, 30000));
    EXPECT_TRUE(s.box->QuickDataSent());
    EXPECT_GE(s.count(23), 1) << "the server list was pushed";

    std::vector<std::string> names = s.quickDataChannels();
    std::sort(names.begin(), names.end());
    // Three servers with two cameras each make six; the spare adds none.
    ASSERT_EQ(names.size(), 6u) << "two cameras of each server in one quick data";
    EXPECT_EQ(s.box->AutonomyCount(), 3u) << "rs3's spare is no server entity of its own";
    // The spare is kept in a table of its own, keyed by id and not by serial, and stays out of
    // AutonomyCount.
    EXPECT_EQ(s.box->SpareRecords().count("7a1e0000-0000-4000-8000-0000000000a9"), 1u);

    // Every camera routes to the server that records it; the records the
    // box handed on carry that server.
    std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj>> channels;
    {
        // Copied out so that the box is called below without holding the capture's lock.
        std::lock_guard<std::mutex> l(quick.m);
        channels = quick.channels;
    }
    std::set<std::string> servers;
    for (const auto& ch : channels) {
        AutonomyConnectInfo info;
        // ASSERT rather than EXPECT, because info holds nothing useful when the lookup fails.
        ASSERT_EQ(s.box->GetAutonomyInfoByChannelID(ch->channel_guid, &info), 0u) << ch->channel_name;
        // Two separate sources must agree: the box's lookup by channel and the server serial
        // stored in the delivered record.
        EXPECT_EQ(info.serverKey, ch->federation_id) << ch->channel_name;
        EXPECT_FALSE(ch->federation_guid.empty());
        servers.insert(info.serverKey);
    }
    // A set drops repeats, so six cameras reduce to three serials. Equality shows that each server
    // is represented and that no camera is assigned to the spare.
    EXPECT_EQ(servers, (std::set<std::string>{kRs1Lid, kRs2Lid, kRs3Lid}));

    std::vector<AutonomyConnectInfo> list;
    ASSERT_TRUE(s.box->GetAutonomyInfoList(list));
    ASSERT_EQ(list.size(), 3u);
    AutonomyConnectInfo rs2;
    ASSERT_EQ(s.box->GetAutonomyInfo(kRs2Lid, &rs2), 0u);
    EXPECT_EQ(rs2.extraText3, kRs2Id);
    EXPECT_EQ(rs2.port, sim().httpsPort("rs2"));
    ArdunAgentData::SystemInformationObj serverInfo;
    EXPECT_FALSE(s.box->GetServerInfo("unknown", &serverInfo));
    // A successful lookup is not enough, since the version may still be empty at that point; the
    // wait goes on until it is filled.
    EXPECT_TRUE(waitFor([&] { return s.box->GetServerInfo(kRs2Lid, &serverInfo) && !serverInfo.server.version.empty(); }));
    EXPECT_EQ(serverInfo.server.version, "1.9.9.0");

    // The session's quick data comes once per start.
    pump(500);
    // The pump before this gives a second push time to show up, so the exact count means
    // something.
    EXPECT_EQ(s.count(2), 1);
    // Asks for the push again by name. The call may be queued to the box's thread, hence the pump
    // before counting; the count must stay at 1 because this start's quick data has already gone
    // out.
    QMetaObject::invokeMethod(s.box, "notifyQuickData");
    pump(100);
    EXPECT_EQ(s.count(2), 1);

    // A PTZ command reaches the camera's server; an unknown channel answers
    // the no-target code.
    std::string unknown = "no-such-channel";
    EXPECT_EQ(s.box->PTZGoToPreset(1, unknown, 1), 0xD3100411u);
    std::string known = channels.front()->channel_guid;
    // This checks routing alone: any answer other than the no-target code means a server was found
    // for the channel.
    EXPECT_NE(s.box->PTZGoToPreset(1, known, 1), 0xD3100411u);
}

// Works through one session step by step: rs1, rs2 and rs3, then rs1 and rs3, then rs1 and rs2,
// then rs2 alone. Each step relies on the state the one before it left.
TEST_F(CenterBoxTest, ServerListChangesAddAndRemoveEntities)
{
    SignedInBox s;
    ASSERT_EQ(s.signIn(), 0u);
    ASSERT_TRUE(waitFor([&] { return s.count(2) >= 1; }, 30000));
    // Fetched while both servers are present, because the later entries are rebuilt from these
    // records after the box has dropped the servers.
    AutonomyConnectInfo rs1, rs2;
    ASSERT_EQ(s.box->GetAutonomyInfo(kRs1Lid, &rs1), 0u);
    ASSERT_EQ(s.box->GetAutonomyInfo(kRs2Lid, &rs2), 0u);

    // A partial change that removes rs2: its cameras go out as removed
    // channels and the list is pushed with the change code.
    std::mutex m;
    std::vector<std::pair<std::string, int32_t>> removed; // server, retrieve
    std::unique_lock<std::mutex> hook(s.sink.m); // the box runs
    s.sink.onData = [&](ArdunAgentData::ArdunServerInfo* info) {
        if (info->notice_reason.type != 3 || info->notice_reason.action != 3000)
            return;
        std::lock_guard<std::mutex> l(m);
        for (const auto& ch : info->channel_information.channel_list)
            if (ch->retrieve == 1)
                removed.emplace_back(ch->federation_id, ch->retrieve);
    };
    // Must be unlocked before waiting: count() takes the same mutex, which is not recursive.
    hook.unlock();
    pushList(23000, json::array({entryJson(rs2, "orv_pro", 2, 1)}));
    ASSERT_TRUE(waitFor([&] { return s.box->AutonomyCount() == 2; }));
    // The comparison is by position, so it also expects the serials in ascending order.
    EXPECT_EQ(s.box->AutonomyKeys(), (std::vector<std::string>{kRs1Lid, kRs3Lid}));
    EXPECT_TRUE(waitFor([&] { return s.count(23, 23000) >= 1; }));
    {
        std::lock_guard<std::mutex> l(m);
        // One pair for each of rs2's two cameras, and none for a camera of another server.
        EXPECT_EQ(removed, (std::vector<std::pair<std::string, int32_t>>{{kRs2Lid, 1}, {kRs2Lid, 1}}));
    }
    AutonomyConnectInfo gone;
    EXPECT_EQ(s.box->GetAutonomyInfo(kRs2Lid, &gone), 0xD3100427u);

    // The Center comes back with a full list that names rs2 again and no
    // longer rs3: rs2's entity returns and connects, rs3's goes.
    {
        // The callback refers to locals of this step, so it is taken off under the sink's lock
        // before further lists arrive.
        std::lock_guard<std::mutex> l(s.sink.m);
        s.sink.onData = nullptr;
    }
    pushList(0, json::array({entryJson(rs1, "orv_pro_centralized", 0, -1), entryJson(rs2, "orv_pro", 0, -1)}));
    // The count is 2 before and after this list, as rs2 comes in and rs3 goes out, so it is the
    // wait for rs2 below that shows the list was applied.
    ASSERT_TRUE(waitFor([&] { return s.box->AutonomyCount() == 2; }));
    AutonomyConnectInfo back;
    // Status 0 is the connected state, so this waits for the entity both to exist and to finish
    // connecting.
    ASSERT_TRUE(waitFor([&] { return s.box->GetAutonomyInfo(kRs2Lid, &back) == 0 && back.clientConnectStatus == 0; },
                        20000));

    // A full list without rs1 drops it.
    pushList(0, json::array({entryJson(rs2, "orv_pro", 0, -1)}));
    ASSERT_TRUE(waitFor([&] { return s.box->AutonomyCount() == 1; }));
    EXPECT_EQ(s.box->AutonomyKeys(), std::vector<std::string>{kRs2Lid});

    // A partial change naming a server without serial makes no entity and
    // reports the error.
    AutonomyConnectInfo noLid = rs1;
    // Everything else is a working copy of rs1 and the id is new, so the missing serial is what
    // the box has to reject.
    noLid.serverKey.clear();
    noLid.extraText3 = "7a1e0000-0000-4000-8000-0000000000ff";
    pushList(23000, json::array({entryJson(noLid, "orv_pro", 0, 0)}));
    // The error is awaited first; the count is already 1 before the box handles the change and
    // would prove nothing on its own.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> l(s.sink.m);
        return !s.sink.errors.empty();
    }));
    EXPECT_EQ(s.box->AutonomyCount(), 1u);
}

// The mode string in the list entry selects the entity type: orv_ss gives type 10 and orv_51 gives
// type 9.
TEST_F(CenterBoxTest, LegacyServersGetTheLegacyEntity)
{
    SignedInBox s;
    ASSERT_EQ(s.signIn(), 0u);
    ASSERT_TRUE(waitFor([&] { return s.count(2) >= 1; }, 30000));
    ASSERT_EQ(s.box->AutonomyCount(), 3u);
    // Two older surveillance servers the Center reports offline (health 2):
    // each gets an entity of its own type that does not connect.
    AutonomyConnectInfo ss;
    ss.serverKey = "00000000000000000000000000000B01";
    ss.extraText3 = "7a1e0000-0000-4000-8000-0000000000b1";
    ss.name = "Legacy SS";
    ss.port = 1;
    ss.sid = "legacy-sid";
    // Copies name, port and session id, changing just the two identifiers, which is why both rows
    // below expect the name Legacy SS and port 1.
    AutonomyConnectInfo x51 = ss;
    x51.serverKey = "00000000000000000000000000000B02";
    x51.extraText3 = "7a1e0000-0000-4000-8000-0000000000b2";
    pushList(23000, json::array({entryJson(ss, "orv_ss", 2, 0)}));
    pushList(23000, json::array({entryJson(x51, "orv_51", 2, 0)}));
    // Three servers from sign-in plus the two pushed separately make five.
    ASSERT_TRUE(waitFor([&] { return s.box->AutonomyCount() == 5; }));
    const struct {
        std::string lid;
        int32_t type;
    } rows[] = {{ss.serverKey, 10}, {x51.serverKey, 9}};
    for (const auto& r : rows) {
        AutonomyConnectInfo info;
        ASSERT_EQ(s.box->GetAutonomyInfo(r.lid, &info), 0u) << r.lid;
        EXPECT_EQ(info.serverType, r.type);
        EXPECT_EQ(info.name, "Legacy SS");
        EXPECT_EQ(info.clientConnectStatus, 2) << "offline: never connected";
        EXPECT_EQ(info.port, 1);
    }
    // Removed again: the entities are released.
    pushList(23000, json::array({entryJson(ss, "orv_ss", 2, 1)}));
    pushList(23000, json::array({entryJson(x51, "orv_51", 2, 1)}));
    ASSERT_TRUE(waitFor([&] { return s.box->AutonomyCount() == 3; }));
    // The record is gone as well as the count: the lookup answers the unknown-server code.
    AutonomyConnectInfo gone;
    EXPECT_EQ(s.box->GetAutonomyInfo(ss.serverKey, &gone), 0xD3100427u);
}

// The Center's failover on the real entities: rs3 fails, the Center reports
// it and its spare's take-over; once the data service hands the box the
// take-over (as it does after the group status), rs3's cameras are served by
// spare1 while they still belong to rs3; the release brings them back.
TEST_F(CenterBoxTest, FailoverRoutesAServersCamerasToItsSpareAndBack)
{
    const std::string rs3Id = "7a1e0000-0000-4000-8000-0000000000a3";
    const std::string spareId = "7a1e0000-0000-4000-8000-0000000000a9";
    // One of rs3's cameras. The same channel is used in all phases, so a change in which server
    // gets the command comes from the failover alone.
    std::string ptzCamera = "7a1e0000-0000-4000-8000-00000000c302";
    // Ends the failover on every way out, including a failed ASSERT, so later tests find rs3
    // active. Declared before the box, it is destroyed after it.
    struct SwitchBack {
        ~SwitchBack() { sim().control("POST", "/failover", R"({"active":"rs3","on":false})"); }
    } switchBack;

    SignedInBox s;
    std::mutex m;
    std::vector<int32_t> takeovers; // failover types the Center pushed
    s.sink.onData = [&](ArdunAgentData::ArdunServerInfo* info) {
        // Type 11 with action 0 is the Center's own take-over report. Its type field is 1 when the
        // spare takes over and 2 when it is released.
        if (info->notice_reason.type != 11 || info->notice_reason.action != 0)
            return;
        std::lock_guard<std::mutex> l(m);
        EXPECT_EQ(info->failover_takeover.active_autonomy_id, rs3Id);
        EXPECT_EQ(info->failover_takeover.spare_autonomy_id, spareId);
        takeovers.push_back(info->failover_takeover.type);
    };
    auto pushedTypes = [&] {
        std::lock_guard<std::mutex> l(m);
        return takeovers;
    };
    ASSERT_EQ(s.signIn(), 0u);
    ASSERT_TRUE(waitFor([&] { return s.count(2) >= 1; }, 30000));
    ASSERT_EQ(s.box->AutonomyCount(), 3u);

    // Counts the PTZ requests the simulator has logged for one server. The log accumulates, so
    // callers compare against an earlier count.
    auto ptzRequests = [](const std::string& server) {
        int n = 0;
        for (const auto& r : json::parse(sim().control("GET", "/requests?prefix=/orvpro/ptz/")))
            n += r["server"] == server;
        return n;
    };
    // PTZ until the named server's log shows one more request (an entity
    // that is still connecting answers an error meanwhile).
    auto ptzReaches = [&](const std::string& server) {
        // The baseline matters because rs3 is checked both before and after the failover; requests
        // from the first phase must not satisfy the last one.
        const int before = ptzRequests(server);
        return waitFor(
            [&] {
                // Sent again on each poll and its result ignored, since success is judged by what
                // arrives in the server's log.
                s.box->PTZGoToPreset(1, ptzCamera, 1);
                pump(100);
                return ptzRequests(server) > before;
            },
            30000);
    };
    ASSERT_TRUE(ptzReaches("rs3"));
    // A missing record gives false for either value. When a take-over is wanted, the record must
    // also name rs3 as the server being replaced; when none is wanted, that field is not looked
    // at.
    const auto spareTakenOver = [&](bool want) {
        const auto records = s.box->SpareRecords();
        auto it = records.find(spareId);
        return it != records.end() && it->second.takeover == want &&
               (!want || it->second.active_autonomy_id == rs3Id);
    };
    EXPECT_TRUE(spareTakenOver(false));

    auto handOver = [&](bool takeover) {
        // What the data service hands the box after a group status.
        auto q = std::make_shared<ArdunAgentData::NoticeReason::NoticeReason11001>();
        q->type = 11;
        q->action = 1000;
        q->query_channel_data = true;
        ArdunAgentData::FailoverHistoryEntry e;
        e.takeover = takeover;
        e.spare_autonomy_id = spareId;
        e.spare_server_ipaddr = "127.0.0.1";
        e.spare_server_port = sim().httpsPort("spare1");
        e.active_autonomy_id = rs3Id;
        // Puts the present in the middle of the entry's period, in seconds: if now is 1000, it
        // runs from 970 to 1030.
        e.start_time = QDateTime::currentSecsSinceEpoch() - 30;
        e.end_time = e.start_time + 60;
        q->history_list.push_back(e);
        // Needs a started box; before Start the same call answers 0xD3000006.
        EXPECT_EQ(s.box->QueryServerData(q), 0u);
        s.box->getRuleServerByServerGuid(rs3Id, takeover);
    };

    sim().control("POST", "/failover", R"({"active":"rs3","on":true})");
    // Compares the whole history, so a repeated report would fail as well as a missing one.
    ASSERT_TRUE(waitFor([&] { return pushedTypes() == std::vector<int32_t>{1}; }, 15000));
    ASSERT_TRUE(waitFor([&] { return spareTakenOver(true); }, 15000))
        << "the Center's server change brought the group status";
    // Comes after the group status has marked the spare as taken over, the same order in which the
    // data service acts.
    handOver(true);
    EXPECT_EQ(s.box->SpareCount(), 1u);
    EXPECT_EQ(s.box->AutonomyCount(), 3u) << "rs3 keeps its entity";
    ASSERT_TRUE(ptzReaches("spare1")) << "rs3's camera is served by its spare";
    AutonomyConnectInfo owner;
    // Lookup by channel gives the owner and not the server currently answering, so it still
    // returns rs3 while PTZ goes to spare1.
    ASSERT_EQ(s.box->GetAutonomyInfoByChannelID(ptzCamera, &owner), 0u);
    EXPECT_EQ(owner.serverKey, kRs3Lid) << "the camera still belongs to rs3";
    AutonomyConnectInfo spare;
    // The spare is looked up by its id here, as it has no entity among the three counted servers.
    ASSERT_EQ(s.box->GetAutonomyInfoByGuid(spareId, &spare), 0u);
    EXPECT_EQ(spare.port, sim().httpsPort("spare1"));

    sim().control("POST", "/failover", R"({"active":"rs3","on":false})");
    // The list keeps the first report, so the release shows as 1 followed by 2.
    ASSERT_TRUE(waitFor([&] { return pushedTypes() == std::vector<int32_t>{1, 2}; }, 15000));
    ASSERT_TRUE(waitFor([&] { return spareTakenOver(false); }, 15000));
    handOver(false);
    EXPECT_TRUE(ptzReaches("rs3")) << "released: rs3 serves its cameras again";
}

// A Center that sends its servers' channel lists inside its quick data: the
// same six cameras in one quick data, each routed to its own server.
TEST_F(CenterBoxTest, PerServerListsInTheCentersQuickDataGiveTheSameSession)
{
    // Set before sign-in, because the Center's quick data is fetched during that session's start.
    sim().control("POST", "/server-fields", R"({"name":"center1","fields":{"quick_channel_lists":true}})");
    struct Restore {
        // Clears the override even after a failed ASSERT, so later tests get the simulator's usual
        // quick data.
        ~Restore() { sim().control("DELETE", "/server-fields"); }
    } restore;
    SignedInBox s;
    QuickDataCapture quick;
    quick.attach(s.sink);
    ASSERT_EQ(s.signIn(), 0u);
    ASSERT_TRUE(waitFor([&] { return s.count(2) >= 1; }, 30000));
    // Leaves time for a second quick data that merging the Center's lists with the servers' own
    // could cause.
    pump(300);
    EXPECT_EQ(s.count(2), 1);
    std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj>> channels;
    {
        std::lock_guard<std::mutex> l(quick.m);
        channels = quick.channels;
    }
    ASSERT_EQ(channels.size(), 6u);
    std::map<std::string, int> perServer;
    for (const auto& ch : channels) {
        AutonomyConnectInfo info;
        ASSERT_EQ(s.box->GetAutonomyInfoByChannelID(ch->channel_guid, &info), 0u) << ch->channel_name;
        EXPECT_EQ(info.serverKey, ch->federation_id);
        ++perServer[info.serverKey];
    }
    // Comparing the full map catches an uneven split: 3, 2 and 1 cameras would pass the total of
    // six but fail here.
    EXPECT_EQ(perServer, (std::map<std::string, int>{{kRs1Lid, 2}, {kRs2Lid, 2}, {kRs3Lid, 2}}));
}

// A camera's record from the Center session opens its live stream through
// the Center's proxy path for its server, with the credential the box holds
// for that server.
TEST_F(CenterBoxTest, ACamerasRecordOpensItsLiveStreamThroughTheCentersProxy)
{
    SignedInBox s;
    QuickDataCapture quick;
    quick.attach(s.sink);
    ASSERT_EQ(s.signIn(), 0u);
    ASSERT_TRUE(waitFor([&] { return s.count(2) >= 1; }, 30000));
    // Holds its own reference to the record, so the record stays usable after the capture's lock
    // is released.
    std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj> camera;
    {
        std::lock_guard<std::mutex> l(quick.m);
        // Takes the first camera recorded by rs1, the server the request log must name at the end.
        for (const auto& ch : quick.channels)
            if (ch->federation_id == kRs1Lid && !camera)
                camera = ch;
    }
    ASSERT_TRUE(camera);
    AutonomyConnectInfo server;
    ASSERT_EQ(s.box->GetAutonomyInfoByChannelID(camera->channel_guid, &server), 0u);
    // Goes into the request as the credential; with an empty one the stream check would say
    // nothing about the box.
    ASSERT_FALSE(server.sid.empty());
    // Empties the log so that the check at the end sees this stream's request and not an earlier
    // one.
    sim().control("DELETE", "/requests");

    // A plain socket lets the test read the opening bytes of a live stream and stop, without
    // waiting for a reply that has no natural end.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(sim().httpPort("center1")));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The path names the server by serial under the Center's proxy and then continues as on the
    // server itself. The session id is percent-encoded because characters such as & or + would
    // change the meaning of the query.
    const QByteArray path = QByteArray("/orvcenter/autonomies/") + QByteArray::fromStdString(server.serverKey) +
                            "/orvpro/streaming/getstream.cgi?ch_sid=" +
                            QByteArray::fromStdString(camera->channel_guid) + "&stream_id=0&sid=" +
                            QUrl::toPercentEncoding(QString::fromStdString(server.sid));
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray got;
    const bool enough = waitFor(
        [&] {
            // Each poll waits at most 50 ms and appends what came, so a reply split over several
            // packets is put together.
            socket.waitForReadyRead(50);
            got += socket.readAll();
            // Stays -1 until the blank line ending the head has arrived. With the blank line at
            // offset 100, the wait needs 100 + 4 + 3 + 56 = 163 bytes.
            const int body = got.indexOf("\r\n\r\n");
            // The return-code line, then at least one 56-byte frame header.
            return body >= 0 && got.size() >= body + 4 + 3 + 56;
        },
        15000);
    // Drops the connection before the checks, so a failed ASSERT does not leave the stream
    // running.
    socket.abort();
    ASSERT_TRUE(enough) << got.left(200).toStdString();
    EXPECT_TRUE(got.startsWith("HTTP/1.0 200")) << got.left(80).toStdString();
    const QByteArray afterHead = got.mid(got.indexOf("\r\n\r\n") + 4);
    // The return code is the body's first character, and 0 means the stream was accepted; an HTTP
    // 200 alone does not show that.
    EXPECT_TRUE(afterHead.startsWith("0")) << "the stream starts: " << afterHead.left(8).toHex().toStdString();
    bool servedByRs1 = false;
    // One log entry must satisfy both conditions, served by rs1 and passed on by center1, so a
    // direct request to rs1 would not count.
    for (const auto& r : json::parse(sim().control("GET", "/requests?path=/orvpro/streaming/getstream.cgi")))
        servedByRs1 |= r["server"] == "rs1" && r["via"] == "center1";
    EXPECT_TRUE(servedByRs1);
}

