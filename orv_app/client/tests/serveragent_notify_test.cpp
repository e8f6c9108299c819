// Notification channel against the simulator: the socket's URL and
// subprotocol, notice requests answered with records, pushed and error
// notices, a dropped socket and the owner's restart, many agents on the one
// notification thread, the callback gate, and the notice log's masking.
#include "serveragent_testsupport.h"

#include "agentpinlookup.h"
#include "ardunagentresult.h"
#include "cardunwssource.h"
#include "certificatepinstore.h"
#include "localdatabase.h"

#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace agenttest;
using namespace ArdunAgentResult;

namespace {

// Records what the agent delivers; callbacks come on the notification thread.
class Sink : public IArdunAgentNotify {
public:
    // Guards noticeTypes, errors and channelNames, which the notification thread appends to while
    // the test thread reads them. The counters and flags below are atomics, so a waiting test can
    // read them without the lock.
    std::mutex m;
    std::atomic<int> connected{0}, disconnected{0}, connectFail{0};
    // One entry per delivered notice, duplicates kept, so noticeCount can tell a notice that came
    // once from one that came twice.
    std::vector<int32_t> noticeTypes;
    std::vector<ArdunAgentData::NoticeErrorRecord> errors;
    std::vector<std::string> channelNames;
    // Milliseconds OnNoticeData sleeps before it records anything; zero skips the sleep. The
    // detach test uses it to hold a callback open.
    std::atomic<int> blockMs{0};
    // True from the start of OnNoticeData to its last store, so a test can see that a callback is
    // running and whether Detach returned too early.
    std::atomic<bool> inside{false};
    // Stored by record(), that is on connect, disconnect and notice data. OnConnectFail and
    // OnErrorCode leave it as it was.
    std::atomic<QThread*> lastThread{nullptr};

    int32_t OnConnected() override
    {
        // The thread is stored before the counter goes up, so a test that has seen connected reach
        // 1 finds lastThread set.
        record();
        ++connected;
        return 0;
    }
    int32_t OnDisconnected() override
    {
        record();
        ++disconnected;
        return 0;
    }
    int32_t OnConnectFail() override
    {
        ++connectFail;
        return 0;
    }
    int32_t OnNoticeData(ArdunAgentData::ArdunServerInfo* info) override
    {
        inside = true;
        // The sleep comes before the lock is taken. noticeCount and errorCount therefore stay
        // usable while a callback is held up, and a held notice is not counted until the sleep is
        // over.
        if (blockMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(blockMs.load()));
        {
            // The block closes before inside is cleared; unlocking afterwards would touch the
            // mutex of a sink that the test may already have released.
            std::lock_guard<std::mutex> l(m);
            record();
            noticeTypes.push_back(info->notice_reason.type);
            for (const auto& c : info->channel_information.channel_list)
                channelNames.push_back(c->channel_name);
        }
        // Last touch of the sink: a test that saw it may release the sink.
        inside = false;
        return 0;
    }
    int32_t OnRecordingCodecInfo(const ArdunAgentData::LongResponseData::TimelineList&) override { return 0; }
    int32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList&) override { return 0; }
    int32_t OnChannelStatus(const ArdunAgentData::RealtimeEvent::ChannelStatusList&) override { return 0; }
    int32_t OnErrorCode(const ArdunAgentData::NoticeErrorRecord& e) override
    {
        // The record is copied under the lock, because the reference belongs to the caller while
        // tests read the fields after the callback has returned.
        std::lock_guard<std::mutex> l(m);
        errors.push_back(e);
        return 0;
    }
    int32_t OnServerObject(const ArdunAgentData::ClientOsdDataObj&) override { return 0; }
    int32_t OnSearchResult(const ArdunAgentData::IvaInfoObj&) override { return 0; }
    int32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj&) override { return 0; }

    std::size_t noticeCount(int32_t type)
    {
        // The scan needs the lock, since a push_back on the notification thread can move the
        // vector's storage in the middle of it.
        std::lock_guard<std::mutex> l(m);
        return std::count(noticeTypes.begin(), noticeTypes.end(), type);
    }
    std::size_t errorCount()
    {
        std::lock_guard<std::mutex> l(m);
        return errors.size();
    }

private:
    void record() { lastThread = QThread::currentThread(); }
};

// The agent goes first (its release detaches from the sink and waits for a
// running callback), then the sink.
struct Connected {
    // Members are destroyed in reverse order of declaration, so agent must stay below sink. Moving
    // a Connected moves just the pointers, so the sink address the agent holds stays valid when
    // the struct is returned or a vector of them grows.
    std::unique_ptr<Sink> sink;
    AgentPtr agent;
};

// Signs in, registers the sink and then starts the socket. The sink has to be in place before the
// start, or the first OnConnected could be missed. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value, so a failed step is reported and the rest still runs.
Connected connectAgent(bool tls, int type = 0)
{
    Connected c;
    c.agent = makeAgent(tls, "admin", "admin", type, 2);
    c.sink = std::make_unique<Sink>();
    auto rec = std::make_shared<ArdunAgentData::AuthLoginData>();
    EXPECT_EQ(0u, c.agent->Login(1, true, rec));
    EXPECT_EQ(0u, c.agent->SetNotify(c.sink.get()));
    EXPECT_EQ(0u, c.agent->SetServerTypeAndStart(-1));
    // The socket opens on the notification thread, so the start call returning 0 does not yet mean
    // there is a connection. Callers rely on connected being 1 from here on.
    EXPECT_TRUE(waitFor([&] { return c.sink->connected.load() == 1; }, 10000)) << "notification socket did not open";
    return c;
}

// Builds a notice request. The id comes back in the record that answers it, as the "cmd-2" check
// on the error notice shows.
std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase> request(int type, int action, const char* id)
{
    auto r = std::make_shared<ArdunAgentData::NoticeReason::NoticeReasonBase>();
    r->type = type;
    r->action = action;
    r->command_id = id;
    return r;
}

// The parameter chooses the transport: false opens ws, true opens wss. Each TEST_P below runs once
// with either.
class NotifyTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { clearFaults(); }
};

} // namespace

TEST_P(NotifyTest, OpensWithSubprotocolAndAnswersRequests)
{
    auto c = connectAgent(GetParam());
    // The callback thread is recognised by its object name, so a callback run directly on the
    // test's own thread would fail here.
    EXPECT_EQ("ArdunWS", c.sink->lastThread.load()->objectName().toStdString());
    const auto socks = nlohmann::json::parse(sim().control("GET", "/sockets"));
    ASSERT_FALSE(socks.empty());
    // The request log is not emptied in this test, so the last matching entry is taken as the
    // upgrade request of the socket just opened.
    const auto ws = requests("/orvpro/ardun/");
    ASSERT_FALSE(ws.empty());
    EXPECT_EQ("notify-protocol", headerOf(ws.back(), "Sec-WebSocket-Protocol"));

    // Emptied first, so that the size of 1 checked below counts this request and nothing sent
    // earlier.
    sim().control("DELETE", "/notice-requests");
    ASSERT_EQ(0u, c.agent->SendNoticeRequest(request(3, 0, "cmd-1")));
    ASSERT_TRUE(waitFor([&] { return c.sink->noticeCount(3) == 1; }));
    {
        // The lock gets its own block because the errorCount call further down takes the same
        // mutex, which is not recursive.
        std::lock_guard<std::mutex> l(c.sink->m);
        EXPECT_FALSE(c.sink->channelNames.empty());
    }
    const auto sent = nlohmann::json::parse(sim().control("GET", "/notice-requests"));
    ASSERT_EQ(1u, sent.size());
    // The session must travel inside the request. The whole dump is searched, so the check does
    // not depend on which member carries it.
    EXPECT_NE(std::string::npos, sent[0].dump().find(c.agent->Session())) << sent.dump();

    // A request the server cannot serve comes back as an error notice.
    ASSERT_EQ(0u, c.agent->SendNoticeRequest(request(4242, 0, "cmd-2")));
    ASSERT_TRUE(waitFor([&] { return c.sink->errorCount() == 1; }));
    {
        std::lock_guard<std::mutex> l(c.sink->m);
        EXPECT_EQ("cmd-2", c.sink->errors[0].command_id);
        EXPECT_EQ(-404, c.sink->errors[0].error_code); // the server's own code, passed on
        EXPECT_EQ("notice 4242/0 is not supported", c.sink->errors[0].error_message);
    }

    // Pushed notices: a valid one is delivered, a broken one is reported.
    sim().control("POST", "/notices", R"({"type":32,"action":0,"command_id":"push-1"})");
    ASSERT_TRUE(waitFor([&] { return c.sink->noticeCount(32) == 1; }));
    // "raw" sends the text as it stands. It is not JSON, yet it contains a password member, which
    // the last check of this test looks for.
    sim().control("POST", "/notices", R"({"raw":"not json {\"passowrd\":\"hunter22\"}"})");
    ASSERT_TRUE(waitFor([&] { return c.sink->errorCount() == 2; }));
    // Held to the end of the test. It is declared after c and so released before c, which matters
    // because releasing the agent may wait for a callback that needs this mutex.
    std::lock_guard<std::mutex> l(c.sink->m);
    EXPECT_EQ(static_cast<int32_t>(kNoticeNotJson), c.sink->errors[1].error_code);
    EXPECT_EQ("Ardun agent error", c.sink->errors[1].error_message);
    // The reported text must not carry the password even though the notice could not be parsed.
    EXPECT_EQ(std::string::npos, c.sink->errors[1].notice_text.find("hunter22"));
}

TEST_P(NotifyTest, DroppedSocketIsReportedAndRestartReconnects)
{
    auto c = connectAgent(GetParam());
    sim().control("POST", "/sockets/drop", "{}");
    ASSERT_TRUE(waitFor([&] { return c.sink->disconnected.load() >= 1; }));
    EXPECT_EQ(0u, c.agent->RestartWS());
    // The count is 2 because connectAgent already saw the first open; the second comes from
    // RestartWS.
    ASSERT_TRUE(waitFor([&] { return c.sink->connected.load() == 2; }, 10000));
    // A request and its answer over the new socket show that it carries traffic, not merely that
    // it opened.
    ASSERT_EQ(0u, c.agent->SendNoticeRequest(request(3, 0, "again")));
    EXPECT_TRUE(waitFor([&] { return c.sink->noticeCount(3) == 1; }));
}

// The name generator labels the two runs ws and wss in the test output instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(WsAndWss, NotifyTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "wss" : "ws"; });

TEST(Notify, ManyAgentsShareOneThread)
{
    std::vector<Connected> agents;
    // Even indexes open ws and odd ones wss, so three agents of either kind share the thread.
    for (int i = 0; i < 6; ++i)
        agents.push_back(connectAgent(i % 2 == 1));
    // One push goes to every open socket, so each of the six sinks should count exactly one notice
    // of type 32.
    sim().control("POST", "/notices", R"({"type":32,"action":0})");
    for (auto& c : agents) {
        EXPECT_TRUE(waitFor([&] { return c.sink->noticeCount(32) == 1; }));
        // The first pass compares agent 0 with itself, after its notice has arrived; the later
        // passes compare the others with it.
        EXPECT_EQ(agents[0].sink->lastThread.load(), c.sink->lastThread.load());
    }
    EXPECT_EQ(CArdunAgent::NotificationThread(), agents[0].sink->lastThread.load());
}

// A peer cannot make the client hold an arbitrarily large notice: past the
// cap the socket is closed and reported, and a restart works as after any drop.
TEST(Notify, OversizedNoticeClosesTheSocket)
{
    auto c = connectAgent(false);
    // The padding alone is 1024 bytes over the cap, so the notice is too large however little the
    // JSON around it adds.
    const std::string pad(CArdunWSSource::kMaxNoticeBytes + 1024, 'x');
    // Apart from its size this is a well-formed notice of type 32. Had it been accepted,
    // noticeCount(32) would be 1, so the zero checked below puts the refusal down to size.
    const std::string raw = R"({"server":{"notice_reason":{"type":32,"action":0},"pad":")" + pad + "\"}}";
    sim().control("POST", "/notices", nlohmann::json({{"raw", raw}}).dump());
    // The wait is longer than elsewhere because the large payload has to travel before the cap is
    // reached.
    ASSERT_TRUE(waitFor([&] { return c.sink->disconnected.load() >= 1; }, 20000));
    EXPECT_EQ(0u, c.sink->noticeCount(32));

    EXPECT_EQ(0u, c.agent->RestartWS());
    ASSERT_TRUE(waitFor([&] { return c.sink->connected.load() == 2; }, 10000));
    // The same type at a normal size, after the restart, brings the count from 0 to 1.
    sim().control("POST", "/notices", R"({"type":32,"action":0})");
    EXPECT_TRUE(waitFor([&] { return c.sink->noticeCount(32) == 1; }));
}

TEST(Notify, DetachWaitsForRunningCallbackWithinItsBound)
{
    auto c = connectAgent(false);
    // Set before the notice is posted, so the callback it triggers is sure to sleep.
    c.sink->blockMs = 800;
    sim().control("POST", "/notices", R"({"type":32,"action":0})");
    // Detach must meet a callback that is already running; called earlier, it might find nothing
    // to wait for.
    ASSERT_TRUE(waitFor([&] { return c.sink->inside.load(); }));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, c.agent->Detach());
    EXPECT_FALSE(c.sink->inside.load()) << "Detach returned while the callback ran";
    // The callback sleeps 800 ms. Asking for 300 leaves 500 ms for the time that passed between
    // the callback's entry and the reading of t0.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    // Detached: nothing more reaches the sink.
    EXPECT_EQ(kDetachedOrNoSource, c.agent->OnDataSourceMessage("{}"));
    // Detach took the sink away, so it is registered again for the second half.
    EXPECT_EQ(0u, c.agent->SetNotify(c.sink.get()));

    // A callback that outlasts the bound makes Detach give up with a failure.
    CArdunAgent::SetDetachTimeout(std::chrono::milliseconds(200));
    // The callback now sleeps 1500 ms against a bound of 200, so Detach gives up long before the
    // callback ends.
    c.sink->blockMs = 1500;
    c.sink->inside = false;
    sim().control("POST", "/notices", R"({"type":32,"action":0})");
    ASSERT_TRUE(waitFor([&] { return c.sink->inside.load(); }));
    EXPECT_EQ(kDetachTimedOut, c.agent->Detach());
    // The bound is set through a static call and applies beyond this agent. It is raised again so
    // that the next Detach can outwait the late callback and later tests do not inherit 200 ms.
    CArdunAgent::SetDetachTimeout(std::chrono::milliseconds(30000));
    // The sink goes only once the late callback has left the agent.
    EXPECT_EQ(0u, c.agent->Detach());
    EXPECT_FALSE(c.sink->inside.load());
}

TEST(Notify, DispatchRulesWithoutSocket)
{
    // No socket is started for this agent. Messages are handed straight to OnDataSourceMessage, so
    // the results can be checked as soon as the call returns.
    auto a = makeAgent(false, "admin", "admin", 7, 0, "center-session");
    Sink sink;
    ASSERT_EQ(kNullArgument, a->SetNotify(nullptr));
    ASSERT_EQ(0u, a->SetNotify(&sink));
    EXPECT_EQ(kNullArgument, a->OnDataSourceMessage(nullptr));
    EXPECT_EQ(0u, a->OnDataSourceMessage(R"({"server":{"notice_reason":{"type":13,"action":0}}})"));
    EXPECT_EQ(1u, a->OnDataSourceMessage(R"({"server":{"notice_reason":{"type":21,"action":0}}})"))
        << "a Center's channel status is never reported";
    // Valid JSON without the "server" member has its own result, apart from text that is not JSON
    // at all.
    EXPECT_EQ(static_cast<uint32_t>(kNoticeNoEnvelope), a->OnDataSourceMessage(R"({"x":1})"));
    // One error in all: the missing envelope was reported to the sink, while the null message and
    // the channel status that answered 1 were not.
    EXPECT_EQ(1u, sink.errorCount());
    // No notification socket was asked for: nothing to stop, and what needs
    // the socket answers that there is none.
    EXPECT_EQ(0u, a->StopWS());
    EXPECT_EQ(kDetachedOrNoSource, a->RestartWS());
    EXPECT_EQ(kDetachedOrNoSource, a->SendNoticeRequest(request(3, 0, "no-socket")));
    EXPECT_EQ(kDetachedOrNoSource, a->SetServerTypeAndStart(7));

    // The quick-data notice's version switches the authentication query.
    auto b = makeAgent(false, "admin", "admin", 0, 0, "s e");
    Sink sinkB;
    b->SetNotify(&sinkB);
    // The session "s e" contains a space and must be percent-encoded. Before a version is known
    // the query has the sid form.
    EXPECT_EQ("sid=s%20e", b->MakeAuthQuery());
    // Builds a notice of type 2 with the version placed at the depth where the agent looks for it.
    auto quick = [](const char* v) {
        return std::string(
                   R"({"server":{"notice_reason":{"type":2,"action":0},"system_information":{"system_information":{"server":{"orvpro_server":{"version":")") +
               v + R"("}}}}}})";
    };
    b->OnDataSourceMessage(quick("2.0.9.1").c_str());
    EXPECT_EQ("zsauth_token=s%20e&zsauth_type=0", b->MakeAuthQuery());
    // The older version switches the query back, so the form follows the latest notice and does
    // not stick once it has changed.
    b->OnDataSourceMessage(quick("2.0.8").c_str());
    EXPECT_EQ("sid=s%20e", b->MakeAuthQuery());
    struct V {
        int type;
        const char* version;
        bool passes;
    } gates[] = {{0, "2.0.9", true}, {0, "2.0.8.9", false}, {0, "2.1", false},  {0, "2.x.9", false},
                 {2, "1.0.0", true}, {5, "", true},         {6, "9.9.9", false}};
    for (const auto& g : gates)
        EXPECT_EQ(g.passes, CArdunAgent::VersionPasses(g.type, g.version)) << g.type << " " << g.version;
}

namespace {

// Writes one line per callback, with what identifies its records, and answers
// every callback with `answer`.
class CallLog : public IArdunAgentNotify {
public:
    // Needs no lock: the test using this class calls OnDataSourceMessage itself and reads the list
    // after the call has returned.
    std::vector<std::string> calls;
    int32_t answer = 0;
    int32_t OnConnected() override { return add("connected"); }
    int32_t OnDisconnected() override { return add("disconnected"); }
    int32_t OnConnectFail() override { return add("connect-fail"); }
    int32_t OnNoticeData(ArdunAgentData::ArdunServerInfo* info) override
    {
        std::string line = "data:" + std::to_string(info->notice_reason.type);
        // These types add a mark that shows whether their records were filled in; any other type
        // leaves just its number, such as "data:13".
        switch (info->notice_reason.type) {
        case 6: line += info->metadata ? ":metadata" : ":no-metadata"; break;
        case 10: line += ":rights=" + std::to_string(info->access_right.channel_right_list.size()); break;
        case 12: line += ":" + info->notice_reason.command_id; break;
        case 30: line += ":" + std::to_string(info->watermark_changes.size()); break;
        case 1025: line += ":" + info->token; break;
        default: break;
        }
        return add(line);
    }
    int32_t OnRecordingCodecInfo(const ArdunAgentData::LongResponseData::TimelineList& list) override
    {
        // at(0) throws on an empty list, so this callback expects at least one entry.
        // "timeline:1:19001:tl-1" reads as one entry, action 19001 and command id tl-1, the last
        // two taken from the entry and not from the notice.
        return add("timeline:" + std::to_string(list.size()) + ":" + std::to_string(list.at(0)->action) + ":" +
                   list.at(0)->command_id);
    }
    int32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList& list) override
    {
        // "log:1:0:7" reads as one entry with source_kind 0 and server_type 7.
        return add("log:" + std::to_string(list.size()) + ":" + std::to_string(list.at(0)->source_kind) + ":" +
                   std::to_string(list.at(0)->server_type));
    }
    int32_t OnChannelStatus(const ArdunAgentData::RealtimeEvent::ChannelStatusList& list) override
    {
        return add("status:" + std::to_string(list.size()));
    }
    int32_t OnErrorCode(const ArdunAgentData::NoticeErrorRecord& e) override
    {
        // %x of a 32-bit value needs at most eight digits and the terminator. The cast makes a
        // negative code print as its unsigned pattern, so -404 becomes fffffe6c.
        char code[16];
        std::snprintf(code, sizeof code, "%x", static_cast<uint32_t>(e.error_code));
        return add(std::string("error:") + code + ":" + e.command_id);
    }
    int32_t OnServerObject(const ArdunAgentData::ClientOsdDataObj& osd) override
    {
        return add("osd:" + std::to_string(osd.type));
    }
    int32_t OnSearchResult(const ArdunAgentData::IvaInfoObj& r) override
    {
        return add("search:" + std::to_string(r.notice_action) + ":" + r.command_id);
    }
    int32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj& r) override
    {
        return add("export:" + std::to_string(r.notice_action));
    }

private:
    int32_t add(std::string line)
    {
        // The line is stored before the answer is returned, so a callback that refuses its notice
        // still shows up in the list.
        calls.push_back(std::move(line));
        return answer;
    }
};

// Wraps the members in body in a notice envelope, adding the comma when body is not empty. Nothing
// is escaped, so body and id must already be valid inside JSON. notice(8, 8099, "") gives a
// notice_reason with type 8, action 8099 and command_id c1.
std::string notice(int type, int action, const std::string& body, const char* id = "c1")
{
    return R"({"server":{"notice_reason":{"type":)" + std::to_string(type) + R"(,"action":)" + std::to_string(action) +
           R"(,"command_id":")" + id + R"("})" + (body.empty() ? "" : "," + body) + "}}";
}

} // namespace

// Each notice kind reaches its callback with its records completed, and the
// results that differ from the callback's follow their rules.
TEST(Notify, NoticesReachTheirCallbacks)
{
    using V = std::vector<std::string>;
    const std::string log = R"("realtime_event":{"log_list":[{"date_time":"5","channel_guid":"C","event_id":7}]})";
    const std::string timeline = R"("long_response_data":{"timeline_info_list":[{"channel_guid":"T","interval_list":[]}]})";
    const std::string status = R"("realtime_event":{"channel_status_list":[{"channel_guid":"a"},{"channel_guid":"b"}]})";
    // Each row sends one notice to a fresh agent and lists the expected return value and
    // callbacks. Where the sink answers 9, a channel status returns 9 and also raises
    // "error:9:c1"; on server type 7 the same notice returns 1 and raises no error. Server info
    // returns 1 for action 12001 and 0 for action 0, whatever the sink answered.
    const struct {
        const char* name;
        int serverType;
        int32_t answer; // what the sink answers
        std::string text;
        uint32_t result;
        V calls;
    } rows[] = {
        {"face result", 0, 0, notice(8, 8001, R"("iva_info":{"face_number":0})", "face-1"), 0u, {"search:8001:face-1"}},
        {"task result", 0, 0, notice(8, 8020, R"("iva_info":{"task_id":"t","status":"done"})"), 0u, {"search:8020:"}},
        {"export task", 0, 0, notice(8, 8050, R"("iva_info":{"task":[{"file_name":"a"}]})"), 0u, {"export:8050"}},
        {"other IVA action", 0, 0, notice(8, 8099, ""), 0u, {}},
        {"event log answer", 0, 0, notice(15, 15001, log), 0u, {"log:1:1:0"}},
        {"pushed log on a Center", 7, 0, notice(15, 0, log), 0u, {"log:1:0:7"}},
        {"event log answer on a Center", 7, 0, notice(15, 15001, log), 0u, {"log:1:1:7"}},
        {"codec timeline", 0, 0, notice(19, 19001, timeline, "tl-1"), 0u, {"timeline:1:19001:tl-1"}},
        {"plain timeline", 0, 0, notice(19, 0, timeline, "tl-2"), 0u, {"timeline:1:0:tl-2"}},
        {"channel status", 0, 0, notice(21, 0, status), 0u, {"status:2"}},
        {"channel status refused by the sink", 0, 9, notice(21, 0, status), 9u, {"status:2", "error:9:c1"}},
        {"channel status of a Center", 7, 9, notice(21, 0, status), 1u, {"status:2"}},
        {"client OSD", 0, 0, notice(25, 0, R"("realtime_event":{"client_osd_data":{"type":2}})"), 0u, {"osd:2"}},
        {"empty rights", 0, 0, notice(10, 10001, ""), 0u, {"data:10:rights=0"}},
        {"other bookmark action", 0, 0, notice(6, 6002, ""), 0u, {"data:6:no-metadata"}},
        {"server info 12001", 0, 9, notice(12, 12001, R"("system_information":{})", "si"), 1u, {"data:12:si"}},
        {"server info other", 0, 9, notice(12, 0, R"("system_information":{})", "si"), 0u, {"data:12:si"}},
        {"watermarks unreadable", 0, 0, notice(30, 0, R"("user_added_resource":3)"), 0u, {"data:30:0"}},
        {"watermarks", 0, 0,
         notice(30, 0, R"("user_added_resource":{"water_mark":{"watermark_list":[{"guid":"g"}]}})"), 0u,
         {"data:30:1"}},
        {"Center user disabled", 7, 9, notice(1025, 0, R"("tokens":["t1"])"), 0u, {"data:1025:t1"}},
        {"error without its error member", 0, 0, notice(-1, 0, "", "bad-1"), 0xD2018100u, {}},
        {"error notice", 0, 0, notice(-1, 0, R"("error":{"error_code":-404,"error_message":"m"})", "e-1"), 0u,
         {"error:fffffe6c:e-1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new agent and sink for each row keep what an earlier notice left behind from affecting
        // the next.
        auto a = makeAgent(false, "admin", "admin", row.serverType, 0, "s");
        CallLog sink;
        sink.answer = row.answer;
        ASSERT_EQ(0u, a->SetNotify(&sink));
        EXPECT_EQ(row.result, a->OnDataSourceMessage(row.text.c_str())) << std::hex << row.result;
        if (std::string(row.name) == "error without its error member") {
            // Reported twice: the record as far as it was read, then the failure.
            ASSERT_EQ(2u, sink.calls.size()) << ::testing::PrintToString(sink.calls);
            // ffffffff is an error_code of -1 printed as unsigned, while the command id had
            // already been read.
            EXPECT_EQ("error:ffffffff:bad-1", sink.calls[0]);
            char second[40];
            // The second report carries the same code that the call returned, here
            // "error:d2018100:bad-1".
            std::snprintf(second, sizeof second, "error:%x:bad-1", row.result);
            EXPECT_EQ(second, sink.calls[1]);
            // This row's own calls list is empty, so the common comparison below would fail for
            // it.
            continue;
        }
        EXPECT_EQ(row.calls, sink.calls);
    }
}

namespace {

// Counts what a notification source reports.
struct SourceEvents : IArdunDataSrcNotify {
    std::atomic<int> connected{0}, disconnected{0}, connectFail{0};
    // The comma expression raises the counter and then returns 0 as the result.
    uint32_t OnDataSourceConnected() override { return ++connected, 0; }
    uint32_t OnDataSourceMessage(const char*) override { return 0; }
    uint32_t OnDataSourceDisconnected() override { return ++disconnected, 0; }
    uint32_t OnDataSourceConnectFail() override { return ++connectFail, 0; }
};

// A loopback port that takes connections and never answers them.
struct SilentListener {
    int fd = -1;
    // Stays 0 if bind, listen or getsockname fails, which the test checks before using the port.
    int port = 0;
    // The port in the address is left at 0, so the system picks a free one and getsockname reads
    // it back. Nothing calls accept: the system completes the TCP handshake by itself, and the
    // client then waits for an upgrade reply that does not come.
    SilentListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd); }
};

} // namespace

// The notification socket on its own: a null host is refused, a server that
// never answers the upgrade is reported once as a connect time-out, a wss
// peer that no authority vouches for is refused unless its certificate is
// pinned for that host and port.
TEST(Notify, SourceTimesOutAndTrustsOnlyVerifiedOrPinnedPeers)
{
    CArdunWSSource bare;
    bare.SetServer(0, "127.0.0.1", 8080, false);
    // Every argument differs from the call before, so the unchanged URL below shows that the null
    // host is refused before anything is stored.
    EXPECT_EQ(kNullArgument, bare.SetServer(2, nullptr, 9, true));
    EXPECT_EQ("ws://127.0.0.1:8080/orvpro/ardun/", bare.targetUrl().toStdString()) << "target unchanged";

    SilentListener silent;
    ASSERT_NE(0, silent.port);
    {
        CArdunWSSource src;
        SourceEvents events;
        src.connectTimeoutSeconds = 1;
        src.SetServer(0, "127.0.0.1", silent.port, false);
        src.SetNotify(&events);
        src.Start();
        ASSERT_TRUE(waitFor([&] { return events.connectFail.load() == 1; }, 5000));
        // Longer than the one-second time-out, so a second report for the same open would show in
        // the count.
        orvtest::pump(1500);
        EXPECT_EQ(1, events.connectFail.load()) << "one time-out per open";
        EXPECT_EQ(0, events.connected.load());
        src.Stop();
        // Runs the event loop a little longer while events still exists, so that late reports from
        // the stopped source have a target.
        orvtest::pump(100);
    }
    // With a proxy the socket goes to the proxy, not to the server (which
    // would answer at once): here the proxy never answers.
    {
        CArdunWSSource src;
        SourceEvents events;
        auto proxy = std::make_shared<ArdunAgentData::ProxyConfig>();
        proxy->proxy_type = 1;
        proxy->proxy_host = "127.0.0.1";
        proxy->proxy_port = static_cast<uint32_t>(silent.port);
        src.SetProxyConfig(proxy);
        src.connectTimeoutSeconds = 1;
        // The simulator's real port: a source that ignored the proxy would connect, and connected
        // would not stay 0.
        src.SetServer(0, "127.0.0.1", sim().httpPort(), false);
        src.SetNotify(&events);
        src.Start();
        ASSERT_TRUE(waitFor([&] { return events.connectFail.load() == 1; }, 5000));
        EXPECT_EQ(0, events.connected.load()) << "the proxy was passed by";
        src.Stop();
        orvtest::pump(100);
    }

    // Another simulator, whose authority nobody here trusts.
    auto other = orvsim::Simulator::start("demo", {"--bind", "127.0.0.2"});
    // The simulator's ready message names its state folder, where the certificate to be pinned
    // later is found.
    const auto ready = nlohmann::json::parse(other->readyJson());
    const QString leafFile = QString::fromStdString(ready["state"].get<std::string>()) + "/tls/server.pem";
    // Waits until the source reports either outcome and leaves it to the caller to check which. A
    // refused peer counts as disconnected; connectFail is not looked at, so a time-out makes the
    // wait fail.
    auto openTo = [&](SourceEvents& events, CArdunWSSource& src) {
        src.SetServer(0, "127.0.0.2", other->httpsPort(), true);
        src.SetNotify(&events);
        src.Start();
        return waitFor([&] { return events.connected.load() + events.disconnected.load() > 0; }, 10000);
    };
    {
        CArdunWSSource src;
        SourceEvents events;
        ASSERT_TRUE(openTo(events, src));
        EXPECT_EQ(0, events.connected.load()) << "an unverified peer was let in";
        src.Stop();
        orvtest::pump(100);
    }
    QTemporaryDir dir;
    const QString db = dir.filePath("pins.db");
    // Pins the certificate for this host and port before a new source is opened to the same peer,
    // which was refused a moment ago.
    ASSERT_TRUE(usePinnedCertificate("wsPinWriter", db, "127.0.0.2", other->httpsPort(), leafFile));
    {
        CArdunWSSource src;
        SourceEvents events;
        ASSERT_TRUE(openTo(events, src));
        EXPECT_EQ(1, events.connected.load()) << "the pinned peer was refused";
        src.Stop();
        orvtest::pump(100);
    }
    // The path is set through a static call and would outlive this test, while the database is
    // deleted with dir.
    AgentPinLookup::setDatabasePath({});
}

TEST(Notify, PathPrefixesByServerType)
{
    // The first prefix is read once makeAgent has connected, the second after
    // SetServerTypeAndStart. Type 6 goes from /zuzavoruru to /orvpro and type 5 from /orvpro to
    // /orvsurveillance, while type 7 keeps /orvcenter.
    struct Case {
        int type;
        const char* afterConnect;
        const char* afterStart;
    } cases[] = {{6, "/zuzavoruru", "/orvpro"}, {5, "/orvpro", "/orvsurveillance"}, {7, "/orvcenter", "/orvcenter"}};
    for (const auto& c : cases) {
        auto a = makeAgent(false, "admin", "admin", c.type, 2);
        Sink s;
        a->SetNotify(&s);
        EXPECT_EQ(c.afterConnect, a->PathPrefix());
        a->SetServerTypeAndStart(c.type);
        EXPECT_EQ(c.afterStart, a->TemplatePathPrefix());
    }
    CArdunWSSource src;
    src.SetServer(1, "localhost", 443, true);
    EXPECT_EQ("wss://127.0.0.1/orvpro/ardun/", src.targetUrl().toStdString());
    // Just the exact name is replaced: localhost.lan stays. Port 80 is not the wss default and is
    // written out.
    src.SetServer(5, "localhost.lan", 80, true);
    EXPECT_EQ("wss://localhost.lan:80/orvsurveillance/ardun/", src.targetUrl().toStdString());
    // The override replaces the whole URL, including the host, port and prefix set above.
    src.setOverrideUrl("wss://center/proxy/ws");
    EXPECT_EQ("wss://center/proxy/ws", src.targetUrl().toStdString());
}

TEST(Notify, NoticeLogMasksCredentialsOfEveryForm)
{
    QTemporaryDir dir;
    auto c = connectAgent(false);
    // The first flag opens the log that WsLog returns; the second, off here, is for HttpLog.
    ASSERT_EQ(0u, c.agent->EnableLog(true, false, dir.path().toStdWString(), false));
    const std::string session = c.agent->Session();
    // Each credential has a number of its own, so a failed check tells which one got through.
    // "echo" holds the session under a key that says nothing about credentials, so it can be
    // masked by its value but not by its name.
    const nlohmann::json body = {
        {"channel_information",
         {{"channel_list",
           {{{"channel_name", "cam"},
             {"passowrd", "p1-secret"},
             {"admin_passowrd", "p2-secret"},
             {"guest_passowrd", "p3-secret"}}}}}},
        {"federation_list", {{{"id", "f"}, {"password", "p4-secret"}}}},
        {"autonomy_token", "p5-secret"},
        {"daros_token", "p6-secret"},
        {"auth_data", "p7-secret"},
        {"echo", session},
    };
    sim().control("POST", "/notices", nlohmann::json({{"type", 9}, {"action", 0}, {"body", body}}).dump());
    c.agent->SendNoticeRequest(request(3, 0, "logged"));
    auto log = c.agent->WsLog();
    ASSERT_TRUE(log && log->IsOpen());
    std::string text;
    // Waits until both directions are in the file. Finding p7 ends the wait at once, since an
    // unmasked value has then already been written and the checks below will report it.
    ASSERT_TRUE(waitFor([&] {
        log->flush();
        text = readAll(log->filePath());
        return text.find("p7") != std::string::npos ||
               (text.find("[SEND]") != std::string::npos && text.find("daros_token") != std::string::npos);
    }));
    EXPECT_NE(std::string::npos, text.find("[RECV]"));
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(std::string::npos, text.find("p" + std::to_string(i) + "-secret")) << text;
    EXPECT_EQ(std::string::npos, text.find(session)) << "session in the notice log";
}

TEST(LogDumper, AgentLogThatCannotOpenIsReportedUntilItOpens)
{
    auto a = makeAgent(false, "admin", "admin", 0, 0, "session-text");
    // Tried twice, because a failed attempt must not count as enabled and make the second one
    // answer 0.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(kLogCreateFailed, a->EnableLog(false, true, L"/proc/no/such/folder", false)) << "attempt " << attempt;
    EXPECT_FALSE(a->HttpLog());
    QTemporaryDir dir;
    EXPECT_EQ(0u, a->EnableLog(false, true, dir.path().toStdWString(), false));
    ASSERT_TRUE(a->HttpLog());
    EXPECT_TRUE(a->HttpLog()->IsOpen());
    EXPECT_EQ(0u, a->EnableLog(false, true, dir.path().toStdWString(), false)) << "already enabled";
}

// The owner hands the notice log over and takes it back on its own thread
// while notices are written on the notification thread.
TEST(LogDumper, NoticeLogSwappedWhileNoticesArrive)
{
    QTemporaryDir dir;
    auto c = connectAgent(false);
    ASSERT_EQ(0u, c.agent->EnableLog(true, false, dir.path().toStdWString(), false));
    auto log = c.agent->WsLog();
    CArdunWSSource* source = c.agent->DataSource();
    ASSERT_TRUE(log && source);
    std::atomic<bool> stop{false};
    // Detaches and attaches the same log as fast as it can, so that notices arrive in both states
    // and during the change.
    std::thread owner([&] {
        while (!stop) {
            source->DetachLogDumper();
            source->AttachLogDumper(log);
        }
    });
    constexpr int kNotices = 40;
    for (int i = 0; i < kNotices; ++i)
        sim().control("POST", "/notices", R"({"type":32,"action":0})");
    // Every notice must reach the sink whether or not a log is attached at that moment.
    EXPECT_TRUE(waitFor([&] { return c.sink->noticeCount(32) == kNotices; }, 15000));
    stop = true;
    // Joined before the test ends, because the thread uses source, log and stop by reference.
    owner.join();
    source->AttachLogDumper(log);
    std::string text;
    // One received entry is enough: notices that came while the log was detached may be absent
    // from the file.
    EXPECT_TRUE(waitFor([&] {
        log->flush();
        text = readAll(log->filePath());
        return text.find("[RECV]") != std::string::npos;
    }));
}

TEST(LogDumper, OpensReportsAndMasks)
{
    QTemporaryDir dir;
    CLogDumper log;
    EXPECT_EQ(kLogNoFolderOrName, log.open(std::wstring(), "x"));
    EXPECT_EQ(kLogNoFolderOrName, log.open(dir.path().toStdWString(), nullptr));
    EXPECT_EQ(kLogCreateFailed, log.open(L"/proc/no/such/folder", "unwritable_log"));
    ASSERT_EQ(0u, log.open(dir.path().toStdWString(), "ws_10_0_0_5"));
    EXPECT_EQ(0u, log.open(dir.path().toStdWString(), "ws_10_0_0_5")) << "second open keeps the file";
    const std::string file = log.filePath();
    EXPECT_NE(std::string::npos, file.find("/ws_10_0_0_5_2")) << file;
    log.SetMaskText("short7!");
    // Holds the masked text twice as it stands and once percent-encoded, with %21 for the
    // exclamation mark.
    const std::string line = "a short7! b short7! c short7%21 d";
    WriteAgentLog(log, line.data(), static_cast<uint32_t>(line.size()));
    std::string text;
    // The " d" at the end of the line shows that the whole line has reached the file.
    ASSERT_TRUE(waitFor([&] {
        log.flush();
        text = readAll(file);
        return text.find(" d") != std::string::npos;
    }));
    EXPECT_NE(std::string::npos, text.find("a xxx b xxx c xxx d")) << text;
    // Something opening with a bracket is written ahead of the line's own text.
    EXPECT_EQ('[', text[0]);
    // Both matches are replaced, the one at the start and the one at the end, and the c between
    // them is kept.
    EXPECT_EQ("xxxcxxx", MaskText("abcab", "ab"));
    EXPECT_EQ("abcab", MaskText("abcab", ""));
}
