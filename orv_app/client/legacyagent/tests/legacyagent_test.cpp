// The legacy agent with its query cache against the simulator's legacy
// server: the load chain of notices, busy kinds dropped, parallel timelines,
// failures reported, PTZ commands on the wire, cruising documents, and a
// Disconnect while queries run.
#include "SimulatorFixture.h"
#include "cardunagentss.h"
#include "cquerycache.h"
#include "clogdumper.h"
#include "legacy_tsan_suppressions.h"
#include "legacytextreplies.h"
#include "noticetype.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace ArdunAgentData;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "Adm1n-Secret!";

// Everything the agent forwards, in order, from any thread.
class RecordingSink : public IServerEntityNotify {
public:
    // A copied notice. The type and action are kept beside the record so that take can match on
    // them.
    struct Notice {
        int32_t type = 0;
        int32_t action = 0;
        LegacyAgent::LegacyServerInfo info;
    };

    uint32_t OnNoticeData(ArdunServerInfo* info) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto* legacy = LegacyAgent::AsLegacy(info);
        // Copies the full legacy record; a copy as the shared base type would lose timeline_list
        // and dst_bias, which cases check. The channel pointers inside still refer to the same
        // channel objects.
        m_notices.push_back({info->notice_reason.type, info->notice_reason.action, *legacy});
        m_changed.notify_all();
        return 0;
    }
    uint32_t OnErrorOccured(const ServerEntityError& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errors.push_back(error);
        m_changed.notify_all();
        return 0;
    }
    uint32_t OnLogReceived(const RealtimeEvent::LogList& list) override
    {
        // Batches are flattened into one sequence, so a case need not know how the agent grouped
        // its events.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& e : list)
            m_events.push_back(*e);
        m_changed.notify_all();
        return 0;
    }
    // Returns all events so far, also when the time runs out before n arrived, so callers must
    // check the size.
    std::vector<RealtimeEvent::LogObj> waitEvents(size_t n, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_events.size() >= n; });
        return m_events;
    }
    uint32_t OnChannelStatusReceived(const RealtimeEvent::ChannelStatusList& list) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statuses.push_back(list);
        m_changed.notify_all();
        return 0;
    }

    // The first notice of type (and action) not taken yet.
    std::optional<Notice> take(NoticeType type, int32_t action = -1, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Notice> found;
        // The predicate itself removes the match, under the lock that wait_for holds while calling
        // it. It runs no more after returning true, so exactly one notice is taken. Notices of
        // other kinds stay queued, and a case may take kinds in another order than they came. A
        // negative action matches any; a timeout returns an empty optional.
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (auto it = m_notices.begin(); it != m_notices.end(); ++it)
                if (it->type == int32_t(type) && (action < 0 || it->action == action)) {
                    found = *it;
                    m_notices.erase(it);
                    return true;
                }
            return false;
        });
        return found;
    }
    // Errors come out oldest first, each once, so a case with several failures reads them in the
    // order they were reported.
    std::optional<ServerEntityError> takeError(int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_errors.empty(); }))
            return std::nullopt;
        auto e = m_errors.front();
        m_errors.erase(m_errors.begin());
        return e;
    }
    std::optional<RealtimeEvent::ChannelStatusList> takeStatus(int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_statuses.empty(); }))
            return std::nullopt;
        auto s = m_statuses.front();
        m_statuses.erase(m_statuses.begin());
        return s;
    }
    // Used to show that nothing was reported. Log events are not part of the sum.
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices.size() + m_errors.size() + m_statuses.size();
    }

private:
    // Guards the four lists below: callbacks fill them from the agent's threads while the test
    // thread waits.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
    std::vector<ServerEntityError> m_errors;
    std::vector<RealtimeEvent::ChannelStatusList> m_statuses;
    std::vector<RealtimeEvent::LogObj> m_events;
};

// One legacy simulator for the whole program. It is started once, not per
// suite, and its READY line is awaited with a generous bound: on a loaded
// machine the start of the Python process (with its certificates) has taken
// longer than the fixture's 20 s.
std::unique_ptr<orvsim::Simulator> g_sim;

orvsim::Simulator& sim()
{
    // Fails the calling case with a message instead of dereferencing a null pointer.
    if (!g_sim)
        throw std::runtime_error("simulator not started");
    return *g_sim;
}

class LegacySimulator : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Turns a start failure into a test failure that shows the simulator's own message.
        try {
            g_sim = orvsim::Simulator::start("legacy", {}, 120000);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    void TearDown() override { g_sim.reset(); }
};
// Registers the environment during static initialization, before main runs the tests. GoogleTest
// takes ownership of the object, so nothing deletes it here; the variable only gives the call a
// place to run.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new LegacySimulator);

class LegacyAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All cases share one simulator, so faults and recorded requests of an earlier case would
        // change this one's replies and counts.
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/requests");
    }
    void TearDown() override
    {
        // A case may already have reset its agent. Disconnecting comes before the wait below,
        // which could not succeed while the agent keeps its stream open.
        if (agent)
            agent->Disconnect();
        sim().control("DELETE", "/faults");
        // The next case counts the server's open notify streams: this one's
        // goes when the server has seen it close.
        for (int i = 0; i < 500 && openStreams() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(openStreams(), 0);
    }

    // The server's own count of open streams, so it shows a close only once the server has noticed
    // it.
    static int openStreams()
    {
        return nlohmann::json::parse(sim().control("GET", "/legacy"))["ss1"]["notify_streams"].get<int>();
    }
    // A rule names a kind of fault and the path or path prefix it applies to; the cases add a
    // count to hit only the first request.
    static void fault(const nlohmann::json& rule) { sim().control("POST", "/faults", rule.dump()); }
    static nlohmann::json requests(const std::string& path)
    {
        return nlohmann::json::parse(sim().control("GET", "/requests?path=" + path));
    }

    // An agent signed in to ss1 with the session id the server handed out.
    void connect()
    {
        // Connects twice: the first agent only logs in to obtain a session id, the second is
        // connected with it. The ASSERT macros return from this helper alone, so a case goes on
        // after a failure here with an agent that may not be usable.
        agent = std::make_unique<CArdunAgentSS>();
        ASSERT_EQ(0u, agent->Connect(nullptr, 9, "127.0.0.1", sim().httpPort("ss1"), "", 0, "admin", kPassword, 0,
                                     "", ""));
        auto login = std::make_shared<AuthLoginData>();
        ASSERT_EQ(0u, agent->AuthLogin(1, false, true, login));
        sid = login->auth_sid;
        ASSERT_FALSE(sid.empty());
        // The companions take the session id when they are made.
        agent->Disconnect();
        agent = std::make_unique<CArdunAgentSS>();
        ASSERT_EQ(0u, agent->Connect(nullptr, 9, "127.0.0.1", sim().httpPort("ss1"), sid.c_str(), 0, "admin",
                                     kPassword, 0, "", ""));
        // Registered last, so the sink holds only what the second agent reports.
        ASSERT_EQ(0u, agent->SetEntityNotify(&sink));
    }
    // The result is 0 also when the agent drops the request because that kind is still running;
    // only the missing notice shows the drop.
    void request(NoticeType type)
    {
        auto r = std::make_shared<NoticeReason::NoticeReasonBase>();
        r->type = int32_t(type);
        EXPECT_EQ(0u, agent->SendNoticeRequest(r));
    }
    // Requests a calendar or timeline for one channel. The id comes back in the notice, which lets
    // a caller match answers to requests.
    void rangeRequest(NoticeType type, const std::string& guid, const std::string& id)
    {
        auto r = std::make_shared<NoticeReason::NoticeReason19001>();
        r->type = int32_t(type);
        r->channel_guid = guid;
        r->command_id = id;
        // Milliseconds: the range is 86,399,000 long, one second short of a full day.
        r->start_time = 1797552000000;
        r->end_time = 1797638399000;
        EXPECT_EQ(0u, agent->SendNoticeRequest(r));
    }
    std::string guid(int index) const
    {
        // Builds the identifier the agent should derive for the simulator's address: guid(4) ends
        // in "0004" and guid(10) in "000A", with the same 28 characters in front.
        return LegacyAgent::MakeLegacyChannelGuid(LegacyAgent::MakeLegacyServerId("00-11-22-AA-BB-CC"), index);
    }

    // Declared before the agent and so destroyed after it: the agent's threads can still call the
    // sink while the agent shuts down.
    RecordingSink sink;
    std::unique_ptr<CArdunAgentSS> agent;
    std::string sid;
};

} // namespace

// Goes through the load requests one after another, awaiting each notice before the next request,
// and checks that every answer lands in its part of the record. The later steps use the channels
// loaded by the quick data.
TEST_F(LegacyAgentTest, LoadChainFillsTheSharedRecords)
{
    connect();
    request(NoticeType::Access_Right);
    auto rights = sink.take(NoticeType::Access_Right);
    ASSERT_TRUE(rights);
    ASSERT_EQ(rights->info.access_right.channel_right_list.size(), 4u);
    // Position 3 holds channel number 4: the server numbers its cameras from 1, the list counts
    // from 0.
    EXPECT_EQ(rights->info.access_right.channel_right_list[3].channel_guid, guid(4));

    request(NoticeType::Quick_Data);
    auto quick = sink.take(NoticeType::Quick_Data);
    ASSERT_TRUE(quick);
    const auto& channels = quick->info.channel_information.channel_list;
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[1]->channel_name, "Yard PTZ");
    EXPECT_EQ(channels[1]->auto_cruising.auto_cruising_list.size(), 2u);
    EXPECT_EQ(channels[0]->login_auth.password, "Cam-Pass-One");
    // This field exists only in the legacy record, so the check also shows that the derived type
    // survived the way to the sink.
    EXPECT_EQ(quick->info.dst_bias, 3600);
    // A second quick data replaces the list instead of doubling it. (The
    // first task may still be ending: a request meanwhile is dropped.)
    std::optional<RecordingSink::Notice> again;
    // A dropped request brings no notice, so it is repeated every 200 ms, for up to 30 seconds.
    for (int i = 0; i < 150 && !again; ++i) {
        request(NoticeType::Quick_Data);
        again = sink.take(NoticeType::Quick_Data, -1, 200);
    }
    ASSERT_TRUE(again);
    IServerEntity::ChannelList list;
    agent->GetChannelList(list);
    // Eight entries here would mean that the second load was appended to the first.
    EXPECT_EQ(list.size(), 4u);

    request(NoticeType::Ptz_List);
    auto ptz = sink.take(NoticeType::Ptz_List);
    ASSERT_TRUE(ptz);
    EXPECT_EQ(ptz->info.ptz_info_list.size(), 4u);
    // The PTZ list is followed by a channel list notice with action 3000, which carries the
    // fisheye types. It has to be taken here, or the same wait after the refresh below would find
    // this older one.
    auto channelList = sink.take(NoticeType::Channel_List, 3000);
    ASSERT_TRUE(channelList);
    EXPECT_EQ(channelList->info.channel_information.channel_list[2]->fisheye.fisheye_type, 2);

    EXPECT_EQ(0u, agent->RefreshFisheyeSupport());
    auto dewarp = sink.take(NoticeType::Channel_List, 3000);
    ASSERT_TRUE(dewarp);
    EXPECT_EQ(dewarp->info.channel_information.channel_list[2]->fisheye.panorama_pan, 45);
    EXPECT_EQ(dewarp->info.channel_information.channel_list[0]->fisheye.mount_type, -1);

    request(NoticeType::Fisheye_Support);
    ASSERT_TRUE(sink.take(NoticeType::Fisheye_Support));
    SystemInformation::FisheyeSupportObj lenses;
    agent->GetFisheyeSupport(lenses);
    EXPECT_EQ(lenses.default_camera_list.size(), 1u);

    request(NoticeType::Channel_Status_List);
    auto statuses = sink.takeStatus();
    ASSERT_TRUE(statuses);
    ASSERT_EQ(statuses->size(), 4u);
    EXPECT_TRUE((*statuses)[0]->recording_status.manual_rec_in_process);

    rangeRequest(NoticeType::Calendar_list, guid(1), "cal-1");
    auto calendar = sink.take(NoticeType::Calendar_list);
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->info.notice_reason.command_id, "cal-1");
    ASSERT_EQ(calendar->info.calendar_list.size(), 1u);
    EXPECT_EQ(calendar->info.calendar_list[0]->channel_guid, guid(1));

    rangeRequest(NoticeType::Timeline_List, guid(1), "tl-1");
    auto timeline = sink.take(NoticeType::Timeline_List);
    ASSERT_TRUE(timeline);
    ASSERT_EQ(timeline->info.timeline_list.size(), 1u);
    const auto& intervals = timeline->info.timeline_list[0]->interval_list;
    ASSERT_EQ(intervals.size(), 2u);
    EXPECT_EQ(intervals[0]->type, 0); // the server's 2 reaches the owner as 0
    EXPECT_EQ(intervals[1]->type, 1);
}

TEST_F(LegacyAgentTest, BusyKindsAreDroppedAndTimelinesRunSideBySide)
{
    connect();
    // Holding the first read for a second keeps its task running while the second request arrives.
    fault({{"kind", "slow"}, {"delay", 1.0}, {"path", "/cgi-bin/get_init_info.cgi"}, {"count", 1}});
    request(NoticeType::Access_Right);
    request(NoticeType::Access_Right);
    ASSERT_TRUE(sink.take(NoticeType::Access_Right));
    // The wait is longer than the one-second delay, so a request that had merely been queued would
    // have shown up. The count below adds that the server was not asked a second time.
    EXPECT_FALSE(sink.take(NoticeType::Access_Right, -1, 1500));
    EXPECT_EQ(requests("/cgi-bin/get_init_info.cgi").size(), 1u);

    // Each timeline read is held 3 s by the server: run side by side, the
    // second reaches the server before the first one's reply has left it;
    // one after the other, it would come at least 3 s later. (The server's
    // arrival times, not the whole wait: a slow machine lengthens that.)
    sim().control("DELETE", "/requests");
    // No count here, since both timeline reads have to be held.
    fault({{"kind", "slow"}, {"delay", 3.0}, {"path", "/cgi-bin/zplay.cgi"}});
    rangeRequest(NoticeType::Timeline_List, guid(1), "a");
    rangeRequest(NoticeType::Timeline_List, guid(1), "b");
    ASSERT_TRUE(sink.take(NoticeType::Timeline_List, -1, 30000));
    ASSERT_TRUE(sink.take(NoticeType::Timeline_List, -1, 30000));
    const auto reads = requests("/cgi-bin/zplay.cgi");
    ASSERT_EQ(reads.size(), 2u);
    // The absolute value makes the check independent of which request the server recorded first.
    EXPECT_LT(std::abs(reads[1]["time"].get<double>() - reads[0]["time"].get<double>()), 3.0);
}

TEST_F(LegacyAgentTest, FailuresReachTheOwnerWithTheirCodes)
{
    // Checks the message and code the owner gets for a server error and for unusable channel
    // identifiers.
    connect();
    fault({{"kind", "status"}, {"status", 500}, {"path", "/cgi-bin/get_init_info.cgi"}, {"count", 1}});
    request(NoticeType::Access_Right);
    auto e = sink.takeError();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "QueryAccessRight Error");
    EXPECT_EQ(uint32_t(e->code), 0xD4002011u);

    // Too short, or not ending in four hex digits. (Timelines are never
    // coalesced, so the second request cannot meet the first one's task.)
    rangeRequest(NoticeType::Calendar_list, "00A", "x");
    e = sink.takeError();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "QueryRecordingDate Error");
    EXPECT_EQ(uint32_t(e->code), 0xD4403101u);
    // This one has the full 32 characters, but its last four, "zz01", are not a hex number, so the
    // length check alone would let it through.
    rangeRequest(NoticeType::Timeline_List, "001122AABBCC001122AABBCCFFFFzz01", "y");
    e = sink.takeError();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "QueryTimeline Error");
    EXPECT_EQ(uint32_t(e->code), 0xD4403101u);
    // A failed extended status is not reported, and brings no status either.
    fault({{"kind", "status"}, {"status", 500}, {"path", "/cgi-bin/zstatusex.cgi"}});
    request(NoticeType::Channel_Status_List);
    EXPECT_FALSE(sink.takeStatus(1500));
    // A short wait is enough, as the status wait before it already gave an error 1.5 seconds to
    // arrive.
    EXPECT_FALSE(sink.takeError(100));
    auto other = std::make_shared<NoticeReason::NoticeReasonBase>();
    other->type = int32_t(NoticeType::EMap);
    // A kind the agent does not handle is refused in the return value, with no error sent to the
    // sink.
    EXPECT_EQ(0xFFFFFFFFu, agent->SendNoticeRequest(other));
}

TEST_F(LegacyAgentTest, PtzCommandsOnTheWire)
{
    connect();
    // Loads the channel list before the PTZ calls are made.
    request(NoticeType::Quick_Data);
    ASSERT_TRUE(sink.take(NoticeType::Quick_Data));
    // One call per row with the result it returns and the command and argument the server must
    // see. The argument is always two numbers, so a single value gets a 0 behind it: preset 3
    // becomes "3 0". The last row expects an error code and still one sent request, so that call
    // fails only after the command went out.
    struct Row {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t result;
        const char* command;
        const char* arg;
    } rows[] = {
        {"home", [&] { return agent->PTZControl(0, guid(2), 12); }, 0u, "13", "0 0"},
        {"auto focus", [&] { return agent->PTZControl(0, guid(2), 13); }, 0u, "20", "0 0"},
        {"start", [&] { return agent->PTZStartMove(0, guid(2), PTZcommand::NVR_PTZ_ACTION(3)); }, 0u, "23", "3 0"},
        {"stop", [&] { return agent->PTZStopMove(0, guid(2), PTZcommand::NVR_PTZ_ACTION(3)); }, 0u, "24", "3 0"},
        {"position", [&] { return agent->PTZGoToPos(0, guid(2), -5, 10); }, 0u, "14", "-5 10"},
        {"preset", [&] { return agent->PTZGoToPreset(0, guid(2), 3); }, 0u, "12", "3 0"},
        {"no PTZ camera", [&] { return agent->PTZGoToPreset(0, guid(1), 1); }, 0xD2200104u, "12", "1 0"},
    };
    for (const auto& row : rows) {
        // Cleared for each row so that the one recorded request belongs to this call.
        sim().control("DELETE", "/requests");
        EXPECT_EQ(row.call(), row.result) << row.name;
        const auto sent = requests("/cgi-bin/ptz.cgi");
        ASSERT_EQ(sent.size(), 1u) << row.name;
        EXPECT_EQ(sent[0]["query"]["command"], row.command) << row.name;
        EXPECT_EQ(sent[0]["query"]["arg"], row.arg) << row.name;
        EXPECT_EQ(sent[0]["query"]["sid"], sid) << row.name;
    }
    sim().control("DELETE", "/requests");
    // An action out of range and the unsupported preset call are both refused before anything is
    // sent, as the empty request list below shows.
    EXPECT_EQ(0xD2200103u, agent->PTZStartMove(0, guid(2), PTZcommand::NVR_PTZ_ACTION(14)));
    EXPECT_EQ(0xFFFFFFFFu, agent->PTZAddPreset(0, guid(2), 1, "x"));
    EXPECT_TRUE(requests("/cgi-bin/ptz.cgi").empty());
    // The last four hex digits come back as decimal text, so "000A" gives "10". A text too short
    // for them gives an empty string.
    EXPECT_EQ(CArdunAgentSS::ChannelIndexFromGuid(guid(10)), "10");
    EXPECT_EQ(CArdunAgentSS::ChannelIndexFromGuid("AB"), "");

    // Cruising: the channel at position 1 is the PTZ camera with two presets.
    ASSERT_EQ(0u, agent->PTZEnableAutoCruising(0, guid(1), true));
    // The list has four channels, so index 9 matches none; "01" is too short to hold an index.
    // Both give the same code.
    EXPECT_EQ(0xD2200200u, agent->PTZEnableAutoCruising(0, guid(9), true));
    EXPECT_EQ(0xD2200200u, agent->PTZEnableAutoCruising(0, "01", true));
    ASSERT_EQ(0u, agent->PTZSetAutoCruisingPresetList(0, guid(2), false, {}, false));
    const auto state = nlohmann::json::parse(sim().control("GET", "/legacy"));
    const auto posts = state["ss1"]["cruising_posts"];
    ASSERT_GE(posts.size(), 2u);
    // Counted from the end, because the fixture's set-up does not clear the simulator's list of
    // cruising posts.
    const std::string first = posts[posts.size() - 2], last = posts[posts.size() - 1];
    // rfind with position 0 tests whether the text starts with this, so the XML declaration must
    // be the very first thing in the body.
    EXPECT_EQ(first.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nvr><channel_id>1</channel_id><enabled>1", 0),
              0u);
    EXPECT_NE(first.find("<number>2</number><entry_0><pset>1</pset><interval>10</interval><do_snapshot>1"),
              std::string::npos);
    // Switching off with no presets still sends a complete document, with a list whose number is
    // 0.
    EXPECT_NE(last.find("<channel_id>2</channel_id><enabled>0</enabled><list><number>0</number></list>"),
              std::string::npos);
    fault({{"kind", "xml_return"}, {"path", "/cgi-bin/setcact.cgi"}, {"count", 1}});
    EXPECT_EQ(0xD4002075u, agent->PTZSetAutoCruisingPresetList(0, guid(2), true, {}, false));
}

TEST_F(LegacyAgentTest, DisconnectWhileQueriesRunEndsThemAtOnce)
{
    connect();
    // Every read is held for 30 seconds, so all five queries below are still waiting for the
    // server when Disconnect is called.
    fault({{"kind", "slow"}, {"delay", 30}, {"path_prefix", "/cgi-bin/"}});
    request(NoticeType::Access_Right);
    request(NoticeType::Quick_Data);
    request(NoticeType::Fisheye_Support);
    rangeRequest(NoticeType::Timeline_List, guid(1), "a");
    rangeRequest(NoticeType::Timeline_List, guid(1), "b");
    // Gives the queries time to get under way; otherwise Disconnect might find little to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto started = Clock::now();
    EXPECT_TRUE(agent->Disconnect());
    // Far below the 30-second delay, so passing means the transfers were broken off and not waited
    // for.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    // Stopped queries report nothing, and a request after Disconnect queues none.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sink.count(), 0u);
    // The helper expects 0, so a request after Disconnect is accepted and then has no effect.
    request(NoticeType::Quick_Data);
    EXPECT_FALSE(sink.take(NoticeType::Quick_Data, -1, 300));
    // Destroying an agent that was already disconnected must work too; TearDown then finds no
    // agent and skips its own Disconnect.
    agent.reset();
}

// One camera's cruising list that cannot be read leaves that camera without
// a list; the server's quick data and the other cameras' lists stand, also
// when the camera is the last one read.
TEST_F(LegacyAgentTest, AnUnreadableCruisingListEmptiesOnlyItsChannel)
{
    connect();
    request(NoticeType::Quick_Data);
    auto first = sink.take(NoticeType::Quick_Data);
    ASSERT_TRUE(first);
    // The first load serves as the reference: the channel numbers address the faults, and the list
    // sizes tell what the other cameras must keep.
    std::vector<int32_t> indexes;
    std::vector<std::size_t> lists;
    for (const auto& c : first->info.channel_information.channel_list) {
        indexes.push_back(c->channel_index);
        lists.push_back(c->auto_cruising.auto_cruising_list.size());
    }
    ASSERT_EQ(lists.size(), 4u);
    ASSERT_EQ(lists[1], 2u) << "the PTZ camera has two stops";
    // Position 1 is the camera known to have two stops, so emptying its list is visible. The last
    // position checks that a failure in the final read does not become the result of the whole
    // load.
    for (const std::size_t failing : {lists.size() - 1, std::size_t(1)}) {
        SCOPED_TRACE("camera at position " + std::to_string(failing));
        // Removes the rule of the previous round, so that exactly one camera fails each time.
        sim().control("DELETE", "/faults");
        // The rule matches on the query as well as the path, because all cameras' cruising lists
        // are read from the same path.
        fault({{"kind", "status"},
               {"status", 500},
               {"path", "/cgi-bin/param.cgi"},
               {"query", {{"group", "Control.CACT"}, {"channel_id", std::to_string(indexes[failing])}}}});
        // (A request while the last task is still ending is dropped.)
        std::optional<RecordingSink::Notice> again;
        for (int i = 0; i < 150 && !again; ++i) {
            request(NoticeType::Quick_Data);
            again = sink.take(NoticeType::Quick_Data, -1, 200);
        }
        ASSERT_TRUE(again) << "the quick data failed with the camera";
        const auto& channels = again->info.channel_information.channel_list;
        // The failing camera must stay in the list; only its cruising stops go.
        ASSERT_EQ(channels.size(), lists.size());
        for (std::size_t i = 0; i < channels.size(); ++i)
            EXPECT_EQ(channels[i]->auto_cruising.auto_cruising_list.size(), i == failing ? 0u : lists[i]) << i;
    }
}

// Close with a query still running past its limit says so and keeps the
// cache: the query ends on it later (not on freed memory), and a later
// Close finishes.
TEST_F(LegacyAgentTest, CloseBeyondItsLimitKeepsTheCacheForItsQuery)
{
    connect();
    // Builds a cache of its own, since the case needs to choose the time limit of Close. The agent
    // from connect supplies only the session id.
    AutonomyConnectInfo info;
    info.host = "127.0.0.1";
    info.port = sim().httpPort("ss1");
    info.userName = "admin";
    info.password = kPassword;
    info.sid = sid;
    CQueryCache cache(info);
    ASSERT_EQ(0u, cache.Init(nullptr));
    cache.SetNotify(&sink);
    sim().control("DELETE", "/requests");
    fault({{"kind", "slow"}, {"delay", 2}, {"path_prefix", "/cgi-bin/"}, {"count", 1}});
    cache.QueryAccessRight();
    // Asks the server whether the query has arrived. Closing before that could find nothing
    // running, and the first Close would then succeed.
    const auto asked = [] {
        return !nlohmann::json::parse(sim().control("GET", "/requests?prefix=/cgi-bin/")).empty();
    };
    for (int i = 0; i < 200 && !asked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(asked());
    // The limit of 200 ms is well below the two seconds the server holds its reply, so Close has
    // to give up and report false.
    EXPECT_FALSE(cache.Close(std::chrono::milliseconds(200)));
    // The running query still uses the cache, so the task count has to stay at 1 until it ends.
    EXPECT_EQ(1, cache.RunningTasks());
    // The second call waits for the same query and returns as soon as it has finished, well within
    // its 30 seconds.
    EXPECT_TRUE(cache.Close(std::chrono::seconds(30)));
    EXPECT_EQ(0, cache.RunningTasks());
    EXPECT_EQ(sink.count(), 0u) << "a stopped cache reports nothing";
}

TEST_F(LegacyAgentTest, LogsHoldNoPasswordSessionOrCameraCredential)
{
    QTemporaryDir dir;
    agent = std::make_unique<CArdunAgentSS>();
    // Logging needs a connection first: this call fails with one code, the call after Connect
    // succeeds, and a repeated call while logging is on fails with another.
    EXPECT_EQ(0xD4702407u, agent->EnableLog(false, true, dir.path().toStdWString(), 1));
    ASSERT_EQ(0u, agent->Connect(nullptr, 9, "127.0.0.1", sim().httpPort("ss1"), "", 0, "admin", kPassword, 0, "",
                                 ""));
    ASSERT_EQ(0u, agent->EnableLog(false, true, dir.path().toStdWString(), 1));
    EXPECT_EQ(0xD4402405u, agent->EnableLog(false, true, dir.path().toStdWString(), 1));
    auto login = std::make_shared<AuthLoginData>();
    ASSERT_EQ(0u, agent->AuthLogin(1, false, true, login));
    EXPECT_EQ(0u, agent->LogoutSID(2));
    auto kept = std::make_shared<AuthLoginData>();
    EXPECT_EQ(0u, agent->AuthLogin(3, false, false, kept));
    EXPECT_EQ(kept->auth_sid, login->auth_sid); // logout keeps the session id
    agent->Disconnect();

    agent = std::make_unique<CArdunAgentSS>();
    // Signs in past the agent with a direct request, so the second agent starts with a ready
    // session id.
    sid = nlohmann::json::parse(orvsim::httpRequest(sim().httpPort("ss1"), "POST",
                                                    "/cgi-bin/authLogin.cgi?user=admin&pwd=QWBuAV8sU5SuddW6GZ%3D%3D")
                                    .body)
              .value("sid", "");
    ASSERT_FALSE(sid.empty());
    ASSERT_EQ(0u, agent->Connect(nullptr, 9, "127.0.0.1", sim().httpPort("ss1"), sid.c_str(), 0, "admin", kPassword,
                                 0, "", ""));
    QTemporaryDir second;
    ASSERT_EQ(0u, agent->EnableLog(false, true, second.path().toStdWString(), 1));
    ASSERT_EQ(0u, agent->SetEntityNotify(&sink));
    request(NoticeType::Access_Right);
    ASSERT_TRUE(sink.take(NoticeType::Access_Right));
    std::string text;
    // Waits until a server reply shows up in the file. Without that, an empty log would pass the
    // search for secrets below. Records are written by a separate log thread, hence the flush and
    // the repeated reading, for up to 30 seconds.
    for (int i = 0; i < 600 && text.find("<mac_address>") == std::string::npos; ++i) {
        agent->log()->flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QFile file(QString::fromStdString(agent->log()->filePath()));
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll().toStdString();
    }
    EXPECT_NE(text.find("<mac_address>"), std::string::npos);
    // The password is searched for both as typed and in the form the login URL carries, together
    // with the session id and the camera credentials.
    for (const std::string& secret : {std::string(kPassword), std::string("QWBuAV8sU5SuddW6GZ"), sid,
                                      std::string("Cam-Pass-One"), std::string("camadmin")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(LegacyAgentTest, NotificationStreamFramesEventsAndChangeSignals)
{
    connect();
    // Sets the pause before a new stream to 200 ms, so that the reconnect at the end of the case
    // comes quickly.
    agent->notifyProcess()->SetTiming(90, std::chrono::milliseconds(200));
    request(NoticeType::Quick_Data);
    ASSERT_TRUE(sink.take(NoticeType::Quick_Data));
    // The pushes below need an open stream, so the case first waits for the server to report one.
    for (int i = 0; i < 600 && openStreams() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(openStreams(), 1);
    auto push = [](const std::string& data) {
        sim().control("POST", "/legacy", nlohmann::json{{"server", "ss1"}, {"op", "push"}, {"data", data}}.dump());
    };
    const std::string event1 = R"({"group":"suvlog","data":{"eventID":7,"type":1,"level":4,"ch":1,)"
                               R"("time":"2026-12-19 10:00:00","msg":"Motion"}})";
    const std::string event2 = R"({"group":"suvlog","data":{"eventID":8,"level":1,"ch":3,"msg":"Lost {video}"}})";
    // Two notices in one write, then one over two writes, an "ivacfg" notice
    // and an unknown group between them.
    push(event1 + "\n" + event2 + "\n");
    // The first 20 characters end inside the key "data", so neither part can be parsed alone: the
    // agent must keep the rest until its LF arrives in the next write.
    push(R"({"group":"ivacfg","data":{}})" "\n" R"({"group":"other"})" "\n" + event1.substr(0, 20));
    push(event1.substr(20) + "\n");
    // Five notices are pushed, but "ivacfg" and the unknown group bring no log event, which leaves
    // three.
    const auto events = sink.waitEvents(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event_id, 7);
    // Levels are translated: the server's 4 becomes 0 here, and its 1 becomes 2 in the second
    // event.
    EXPECT_EQ(events[0].level, 0);
    // The event names channel 1, which becomes number 0 and guid(0); channel 3 of the second event
    // becomes guid(2). Event identifiers thus count from 0.
    EXPECT_EQ(events[0].channel_number, 0);
    EXPECT_EQ(events[0].channel_guid, guid(0));
    EXPECT_EQ(events[0].message, "Motion");
    // The expected value is converted in local time as well, so the check holds in any time zone.
    EXPECT_EQ(events[0].date_time,
              uint64_t(QDateTime::fromString("2026-12-19 10:00:00", "yyyy-MM-dd hh:mm:ss").toMSecsSinceEpoch()));
    EXPECT_EQ(events[1].level, 2);
    EXPECT_EQ(events[1].channel_guid, guid(2));
    // The braces must arrive unchanged, so the message may never be used as a format string.
    EXPECT_EQ(events[1].message, "Lost {video}");
    EXPECT_EQ(events[2].event_id, 7);

    // A change signal reads the channel list again; the renamed camera
    // reaches the owner in a quick data that replaces the list.
    sim().control("POST", "/legacy", R"({"server":"ss1","op":"rename","channel":3,"name":"Hall 2"})");
    // The added camera decides the kind of notice: a different number of channels makes the agent
    // load the whole list as quick data, while a rename alone would come as a channel list notice.
    sim().control("POST", "/legacy", R"({"server":"ss1","op":"add","camera":{"channel":5,"name":"Five","umsid":"CAM0005"}})");
    push("6\n");
    auto changed = sink.take(NoticeType::Quick_Data);
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->info.channel_information.channel_list.size(), 5u);
    EXPECT_EQ(changed->info.channel_information.channel_list[2]->channel_name, "Hall 2");
    IServerEntity::ChannelList list;
    agent->GetChannelList(list);
    EXPECT_EQ(list.size(), 5u);
    // Puts the cameras back as they were, since the simulator is shared with the cases that
    // follow.
    sim().control("POST", "/legacy", R"({"server":"ss1","op":"remove","channel":5})");
    sim().control("POST", "/legacy", R"({"server":"ss1","op":"rename","channel":3,"name":"Hall fisheye"})");

    // The server ends the stream: the agent opens a new one after the pause.
    const int before = agent->notifyProcess()->Connections();
    sim().control("POST", "/legacy", R"({"server":"ss1","op":"close"})");
    for (int i = 0; i < 600 && agent->notifyProcess()->Connections() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Exactly one more connection: the agent came back, and did so without repeated attempts.
    EXPECT_EQ(agent->notifyProcess()->Connections(), before + 1);
    const auto started = Clock::now();
    agent->Disconnect();
    // An open stream waits for data without end, so a quick return shows that Disconnect
    // interrupts it.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
}

// ---- cross match ------------------------------------------------------------

namespace {

// Adds a camera list that is reset around each case, because these cases rename, add and remove
// cameras on the shared simulator.
class CrossMatchTest : public LegacyAgentTest {
protected:
    void SetUp() override
    {
        LegacyAgentTest::SetUp();
        sim().control("POST", "/legacy", R"({"server":"ss1","op":"reset"})");
    }
    void TearDown() override
    {
        // The base class disconnects the agent first, so no connected agent sees the reset.
        LegacyAgentTest::TearDown();
        sim().control("POST", "/legacy", R"({"server":"ss1","op":"reset"})");
    }
    // A connected agent that holds the server's list.
    void loaded()
    {
        connect();
        request(NoticeType::Quick_Data);
        ASSERT_TRUE(sink.take(NoticeType::Quick_Data));
        // The load made its own requests; clearing them lets the cases count only what the cross
        // match sends.
        sim().control("DELETE", "/requests");
    }
    static void op(const nlohmann::json& body)
    {
        // Copied so that the server name can be added without touching the caller's object.
        nlohmann::json b = body;
        b["server"] = "ss1";
        sim().control("POST", "/legacy", b.dump());
    }
    bool idle(int ms = 30000)
    {
        // Polls every 20 ms, so the default allows 1500 tries. False means that the job was still
        // running at the end.
        for (int i = 0; i < ms / 20; ++i) {
            if (!agent->crossMatch()->Running())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    static size_t count(const std::string& path) { return requests(path).size(); }
};

// Makes one list position for the comparison; undefined 1 marks a position without a camera.
std::shared_ptr<ChannelInformation::ChannelObj> slot(const char* name, int32_t undefined, const char* guid)
{
    auto c = std::make_shared<ChannelInformation::ChannelObj>();
    c->channel_name = name;
    c->manufacturer.umsid_undefined = undefined;
    c->channel_guid = guid;
    return c;
}

} // namespace

TEST(CrossMatchCompare, RowsOfThePositionMatch)
{
    using LegacyAgent::LegacyServerInfo;
    LegacyServerInfo agent, legacy, result;
    // Position 0 is the same on both sides except for its guid, and must yield no change. Position
    // 1 loses its camera, position 2 gains one, and position 3 is renamed. Its new name equals
    // that of position 0, so matching by name instead of position would go wrong.
    agent.channel_information.channel_list = {slot("Gate", 0, "g0"), slot("Yard", 0, "g1"), slot("", 1, "g2"),
                                              slot("Door", 0, "g3")};
    legacy.channel_information.channel_list = {slot("Gate", 0, "x0"), slot("Yard", 1, "x1"), slot("New", 0, "x2"),
                                               slot("Gate", 0, "x3")};
    ASSERT_TRUE(CChannelCache::Compare(agent, legacy, result));
    const auto& changes = result.channel_information.channel_list;
    ASSERT_EQ(changes.size(), 3u);
    const struct {
        int32_t index, retrieve;
        const char *guid, *name;
    } rows[] = {{1, 1, "g1", "Yard"}, {2, 0, "g2", "New"}, {3, 2, "g3", "Gate"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[i]->channel_index, rows[i].index);
        EXPECT_EQ(changes[i]->retrieve, rows[i].retrieve);
        EXPECT_EQ(changes[i]->channel_guid, rows[i].guid) << "the agent's guid stays";
        EXPECT_EQ(changes[i]->channel_name, rows[i].name);
    }
    // Equal lists: nothing; lists of another length: nothing compared.
    LegacyServerInfo same;
    EXPECT_FALSE(CChannelCache::Compare(agent, agent, same));
    // With three entries against four, the positions no longer correspond, so the comparison must
    // return false and leave the result empty.
    legacy.channel_information.channel_list.pop_back();
    LegacyServerInfo shorter;
    EXPECT_FALSE(CChannelCache::Compare(agent, legacy, shorter));
    EXPECT_TRUE(shorter.channel_information.channel_list.empty());
}

TEST_F(CrossMatchTest, RenameAtPositionThreeReachesTheOwnerAlone)
{
    loaded();
    // The guid before the change: the renamed camera has to keep it.
    const std::string guid3 = guid(4);
    op({{"op", "rename"}, {"channel", 4}, {"name", "Dock gate"}});
    agent->crossMatch()->RequestCrossMatch();
    auto changes = sink.take(NoticeType::Channel_List, 3000);
    ASSERT_TRUE(changes);
    const auto& list = changes->info.channel_information.channel_list;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->retrieve, 2) << "the owner learns the kind of change";
    // In the change record the index is the position, 3, while the agent's own list keeps the
    // channel number 4, as checked further down.
    EXPECT_EQ(list[0]->channel_index, 3);
    EXPECT_EQ(list[0]->channel_guid, guid3);
    EXPECT_EQ(list[0]->channel_name, "Dock gate");
    EXPECT_FALSE(list[0]->stream_info.multi_stream_list.empty()) << "completed with its streams";
    EXPECT_EQ(list[0]->login_auth.password, "Cam-Pass-Four");
    // The notice can arrive before the job has ended, so the case waits before it reads the
    // agent's list and the request counts.
    ASSERT_TRUE(idle());
    // The agent's own list took the new name; the slot keeps its number.
    IServerEntity::ChannelList mine;
    agent->GetChannelList(mine);
    ASSERT_EQ(mine.size(), 4u);
    EXPECT_EQ(mine[3]->channel_name, "Dock gate");
    EXPECT_EQ(mine[3]->channel_index, 4);
    // Dewarp and cruising were read for that camera, by its own number.
    const auto dewarp = requests("/cgi-bin/surveillance/apis/fisheye.cgi");
    // One read means that only the changed camera was completed, not all four.
    ASSERT_EQ(dewarp.size(), 1u);
    EXPECT_EQ(dewarp[0]["query"]["ch"], "4");
    EXPECT_EQ(count("/cgi-bin/param.cgi"), 1u);
    // Nothing changed since: a job posts nothing.
    agent->crossMatch()->RequestCrossMatch();
    ASSERT_TRUE(idle());
    // The job is already over, so a short wait is enough to show that no notice came.
    EXPECT_FALSE(sink.take(NoticeType::Channel_List, 3000, 300));
}

TEST_F(CrossMatchTest, RemovalsOnlyPostAtOnceAndDefinedCamerasAreCompleted)
{
    loaded();
    // Marks the camera as undefined instead of deleting it: the server still lists four channels,
    // so positions can be compared.
    op({{"op", "set"}, {"channel", 2}, {"fields", {{"umsid_undefined", 1}}}});
    agent->crossMatch()->RequestCrossMatch();
    auto removed = sink.take(NoticeType::Channel_List, 3000);
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->info.channel_information.channel_list.size(), 1u);
    EXPECT_EQ(removed->info.channel_information.channel_list[0]->retrieve, 1);
    ASSERT_TRUE(idle());
    // A camera that is gone needs no streams, capabilities, dewarp values or cruising list, so
    // none of these may be requested.
    for (const char* path : {"/cgi-bin/getmultistreaminfo.cgi", "/cgi-bin/zcapabilities.cgi",
                             "/cgi-bin/surveillance/apis/fisheye.cgi", "/cgi-bin/param.cgi"})
        EXPECT_EQ(count(path), 0u) << path;
    IServerEntity::ChannelList mine;
    agent->GetChannelList(mine);
    ASSERT_EQ(mine.size(), 3u) << "the removed camera is left out";
    // The list handed out closes the gap, so the third camera now stands at position 1.
    EXPECT_EQ(mine[1]->channel_name, "Hall fisheye");

    // The camera comes back: retrieve 0, with its cruising list read again.
    op({{"op", "set"}, {"channel", 2}, {"fields", {{"umsid_undefined", 0}}}});
    agent->crossMatch()->RequestCrossMatch();
    auto defined = sink.take(NoticeType::Channel_List, 3000);
    ASSERT_TRUE(defined);
    ASSERT_EQ(defined->info.channel_information.channel_list.size(), 1u);
    const auto& back = defined->info.channel_information.channel_list[0];
    // The camera returns at its old position, which shows that the agent still kept the slot
    // although its list left it out.
    EXPECT_EQ(back->channel_index, 1);
    EXPECT_EQ(back->auto_cruising.auto_cruising_list.size(), 2u);
    ASSERT_TRUE(idle());
    agent->GetChannelList(mine);
    // The list object still held three entries, so a size of 4 also shows that GetChannelList
    // replaces the contents and does not append.
    EXPECT_EQ(mine.size(), 4u);
}

TEST_F(CrossMatchTest, AnotherChannelCountReadsTheWholeListAgain)
{
    loaded();
    op({{"op", "add"}, {"camera", {{"channel", 5}, {"name", "Five"}, {"umsid", "CAM0005"}}}});
    agent->crossMatch()->RequestCrossMatch();
    auto quick = sink.take(NoticeType::Quick_Data);
    // With five channels against four the positions cannot be compared, so the owner gets a full
    // quick data and, as checked next, no list of single changes.
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->info.channel_information.channel_list.size(), 5u);
    EXPECT_FALSE(sink.take(NoticeType::Channel_List, 3000, 300));
    op({{"op", "remove"}, {"channel", 5}});
    // A request during a running job is dropped, so the second cross match has to wait for the
    // first to end.
    ASSERT_TRUE(idle());
    agent->crossMatch()->RequestCrossMatch();
    quick = sink.take(NoticeType::Quick_Data);
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->info.channel_information.channel_list.size(), 4u);
}

TEST_F(CrossMatchTest, OneJobAtATimeAndFailuresPostNothing)
{
    loaded();
    CCrossMatch* cross = agent->crossMatch();
    fault({{"kind", "slow"}, {"delay", 1.0}, {"path", "/cgi-bin/get_init_info.cgi"}, {"count", 1}});
    // Jobs may have been started before this point, so only the difference is checked.
    const int before = cross->JobsStarted();
    cross->RequestCrossMatch();
    for (int i = 0; i < 3; ++i)
        cross->RequestCrossMatch();
    EXPECT_EQ(cross->JobsStarted(), before + 1) << "requests during a job are dropped";
    ASSERT_TRUE(idle());
    // The dropped requests are not remembered: after the job has ended, a new request is needed to
    // start the next one.
    cross->RequestCrossMatch();
    EXPECT_EQ(cross->JobsStarted(), before + 2);
    ASSERT_TRUE(idle());

    // A failing capability read ends the job without a notice.
    fault({{"kind", "status"}, {"status", 500}, {"path", "/cgi-bin/zcapabilities.cgi"}});
    // The rename gives the job a change to complete; without one it would not get as far as the
    // capability read.
    op({{"op", "rename"}, {"channel", 1}, {"name", "Gate 2"}});
    cross->RequestCrossMatch();
    ASSERT_TRUE(idle());
    // Shows that the job did reach the failing read, so the missing notice below comes from the
    // failure and not from finding no change.
    EXPECT_EQ(count("/cgi-bin/zcapabilities.cgi"), 1u);
    EXPECT_FALSE(sink.take(NoticeType::Channel_List, 3000, 300));
}

TEST_F(CrossMatchTest, ChangeSignalsOfTheStreamStartJobs)
{
    loaded();
    agent->notifyProcess()->SetTiming(90, std::chrono::milliseconds(200));
    for (int i = 0; i < 600 && openStreams() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(openStreams(), 1);
    // The change is made before the signal is pushed, so the job that the signal starts is certain
    // to find it.
    op({{"op", "rename"}, {"channel", 1}, {"name", "Gate east"}});
    op({{"op", "push"}, {"data", "1\n"}});
    auto changes = sink.take(NoticeType::Channel_List, 3000);
    ASSERT_TRUE(changes);
    // A rename keeps the number of channels, so only the changed camera is sent.
    ASSERT_EQ(changes->info.channel_information.channel_list.size(), 1u);
    EXPECT_EQ(changes->info.channel_information.channel_list[0]->channel_name, "Gate east");
}

TEST_F(CrossMatchTest, DisconnectDuringAJobCancelsItsRequest)
{
    loaded();
    fault({{"kind", "slow"}, {"delay", 30.0}, {"path", "/cgi-bin/get_init_info.cgi"}, {"count", 1}});
    agent->crossMatch()->RequestCrossMatch();
    // Waits up to about 30 seconds until the job's request has reached the server, so that
    // Disconnect really meets a transfer in progress.
    for (int i = 0; i < 1500 && count("/cgi-bin/get_init_info.cgi") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto started = Clock::now();
    agent->Disconnect();
    // The server would hold the reply for 30 seconds, so a return within 5 means the request was
    // cancelled.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    // The cross match goes with the connection: a pointer taken before Disconnect must not be used
    // afterwards.
    EXPECT_EQ(agent->crossMatch(), nullptr);
    EXPECT_FALSE(sink.take(NoticeType::Channel_List, 3000, 300));
}
