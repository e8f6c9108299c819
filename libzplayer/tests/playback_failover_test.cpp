// The Center's failover control-session thread against the simulator: a
// Center over a camera's recording server and its spare (reached over TLS),
// checked by the GOPs the sink receives, the servers the simulator saw the
// playback commands on and the events that end a loop.
#include "live_test_support.h"
#include "tls_pin_support.h"
#include "playback/centercontrolplaybackstreamthread.h"
#include "playback/gopmediaframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zplay::CCenterControlPlaybackStreamThread;

// Wall-clock milliseconds since the epoch, the scale of recording times and group keys. Callers
// use / 1000 * 1000 to drop the fraction: 12345 becomes 12000, so that expected keys fall on whole
// seconds.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Callbacks fill the vectors under m while the test waits on cv. Both group layouts go into the
// same keys, so a test can follow the time line across servers without regard to the layout; the
// returned 0 lets the stream go on.
class Sink : public zplay::IPlaybackStreamEvent {
public:
    int32_t OnMediaFrame(const wendix::FrameHeader&, const uint8_t*) override { return 0; }
    // First-layout groups come from the sessions a 331 span opens with "open".
    int32_t OnGOPFrame(const wendix::GOPHeaderInfo& h, const uint8_t* payload) override
    {
        int64_t key = 0;
        // A group without a payload or a readable key is left out, so that the initial 0 never
        // enters keys and upsets the checks on order and on the first time.
        if (!payload || !zplayer::GOPv1Key(h, payload, &key))
            return 0;
        std::lock_guard lock(m);
        keys.push_back(key);
        cv.notify_all();
        return 0;
    }
    int32_t OnGOPv2Frame(const wendix::GOPHeaderInfoV2& h, const uint8_t* payload) override
    {
        int64_t key = 0;
        zplayer::GOPv2Key(h, payload, &key);
        std::lock_guard lock(m);
        keys.push_back(key);
        cv.notify_all();
        return 0;
    }
    void OnSessionEvent(void* sender, uint64_t, int32_t id, const void*) override
    {
        // The cast from void* holds only while this sink is set on a
        // CCenterControlPlaybackStreamThread, as Start does.
        auto* t = static_cast<CCenterControlPlaybackStreamThread*>(sender);
        std::lock_guard lock(m);
        // Event and status are stored under one lock, so equal indexes belong together. The status
        // is read inside the callback because by the time the test wakes it could have changed.
        events.push_back(id);
        // An ending event comes after the session is closed.
        statusAtEvent.push_back(t->GetStatus());
        cv.notify_all();
    }
    // The predicate runs with m held, so it can read the vectors directly but must not lock m
    // itself. A false result means the time ran out.
    template <class P> bool Wait(P pred, int ms = 30000)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<int64_t> keys;
    std::vector<int32_t> events;
    std::vector<int32_t> statusAtEvent;
};

// Whole second in epoch milliseconds, set by SetUpTestSuite before the scenario is written. The
// backward test also starts from it.
int64_t s_recordedFrom = 0;

// Both servers get the identical camera, so keys alone do not tell which one played; the playback
// log does. 25 frames per second with a group length of 25 make one group a second, hence keys
// 1000 ms apart. The autonomy ids must match those in Record and SetHistory.
std::string WriteScenario()
{
    // Both servers recorded the camera from s_recordedFrom on.
    const std::string camera = R"({"channel": 1, "name": "Gate", "live_type": 101, "recordings": [[)" +
                               std::to_string(s_recordedFrom) + R"(, 0]],
        "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                     "seconds": 4, "bframes": 2}]})";
    const std::string text = R"({"name": "failover",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "servers": [
        {"name": "center1", "type": 7, "version": "2.1.0.0", "cameras": [],
         "autonomies": [{"server": "rs1", "mode": "orv_pro", "id": "auto-rs1"},
                        {"server": "sp1", "mode": "orv_pro", "id": "auto-sp1"}]},
        {"name": "rs1", "type": 0, "prefix": "/orvpro", "cameras": [)" +
                             camera + R"(]},
        {"name": "sp1", "type": 0, "prefix": "/orvpro", "cameras": [)" +
                             camera + R"(]}]})";
    // The process id keeps test processes running side by side from overwriting each other's
    // scenario.
    const auto path = std::filesystem::temp_directory_path() / ("playback-failover-" + std::to_string(::getpid()) + ".json");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed on.
    std::ofstream(path) << text;
    return path.string();
}

// The thread of one test; stopped when it goes out of scope, before the sink
// it was given, also when the test fails half-way.
struct Thread {
    std::shared_ptr<CCenterControlPlaybackStreamThread> t;
    // Set by Stop, so that the destructor does not send a second stop to a thread that has already
    // ended.
    bool stopped = false;
    CCenterControlPlaybackStreamThread* operator->() const { return t.get(); }
    CCenterControlPlaybackStreamThread& operator*() const { return *t; }
    ~Thread()
    {
        if (!stopped) {
            t->SendRequest(zplayer::MSR_STOP);
            t->StopThread();
        }
    }
};

// One simulator and one token serve the whole suite, while faults, log and history are reset
// before each test. A test sets the history, builds a Record naming rs1 as recording server and
// center1 as its Center, then goes through Start and Run and compares the sink's keys with the
// servers in the log.
class CenterControl : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        // The order matters: the scenario text contains s_recordedFrom, and the scenario and extra
        // arguments have to be in place before the base set-up. The 20 minutes reach further back
        // than the earliest start a test uses, 900 s ago.
        s_recordedFrom = NowMs() / 1000 * 1000 - 1200000;
        scenario = WriteScenario();
        // The Center also listens with a self-signed certificate.
        extraArgs = {"--untrusted-https"};
        SimulatorTest::SetUpTestSuite();
        ::setenv("SSL_CERT_FILE", sim().caFile().c_str(), 1);
        const auto reply = orvsim::httpRequest(sim().httpPort("center1"), "POST",
                                               "/orvcenter/auth/token?grant_type=password&username=admin&password=YWRtaW4=");
        const size_t at = reply.body.find("\"access_token\"");
        ASSERT_NE(at, std::string::npos) << reply.body;
        // The search skips past the colon to the quote that opens the value: for "access_token":
        // "abc" q1 is the quote before a, and the length comes to 3.
        const size_t q1 = reply.body.find('"', reply.body.find(':', at) + 1);
        s_token = reply.body.substr(q1 + 1, reply.body.find('"', q1 + 1) - q1 - 1);
    }
    void SetUp() override
    {
        // The simulator outlives a single test, so a fault or history left behind would change the
        // next one. An empty history leaves the recording server alone in charge.
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/playback-log");
        SetHistory({});
    }

    // Spare periods of sp1, in ms (whole seconds).
    void SetHistory(const std::vector<std::pair<int64_t, int64_t>>& periods)
    {
        std::string list;
        for (const auto& [s, e] : periods) {
            if (!list.empty())
                list += ",";
            // The port is the spare's HTTPS one, so playing a spare period also exercises TLS.
            // Times go out in seconds, and the division would cut off a fraction, which is why
            // periods must be whole seconds.
            list += R"({"spare_server_mode": "orvpro", "spare_server_ipaddr": "127.0.0.1", "spare_server_port": )" +
                    std::to_string(sim().httpsPort("sp1")) + R"(, "spare_autonomy_id": "auto-sp1", "start_time": )" +
                    std::to_string(s / 1000) + R"(, "end_time": )" + std::to_string(e / 1000) + "}";
        }
        sim().control("POST", "/failover-history", R"({"server": "center1", "history": [)" + list + "]}");
    }

    // Value initialisation leaves endTime at 0, an open end, and useSsl2 at 0, so the Center is
    // queried without TLS unless a test changes it.
    zplayer::CenterPlaybackMediaSourceInfo Record(int64_t begin) const
    {
        zplayer::CenterPlaybackMediaSourceInfo r{};
        r.type = 231;
        r.authType = 3;
        r.dataType = 1;
        livetest::SetText(r.authToken, sizeof r.authToken, s_token);
        livetest::SetText(r.host, sizeof r.host, "127.0.0.1");
        r.port = static_cast<uint16_t>(sim().httpPort("rs1"));
        livetest::SetText(r.channelId, sizeof r.channelId, "1");
        r.beginTime = begin;
        livetest::SetText(r.center.autonomyId, sizeof r.center.autonomyId, "auto-rs1");
        livetest::SetText(r.center.host2, sizeof r.center.host2, "127.0.0.1");
        r.center.port2 = static_cast<uint16_t>(sim().httpPort("center1"));
        return r;
    }

    // The thread must run before it can answer a request, and it is initialised before it gets its
    // record and sink. Direction 0 plays forward and 1 backward. The sink is passed by address and
    // has to outlive the thread, so tests declare it first.
    Thread Start(Sink& sink, const zplayer::CenterPlaybackMediaSourceInfo& rec, int32_t direction = 0)
    {
        Thread t{CCenterControlPlaybackStreamThread::Create(21, 2)};
        EXPECT_EQ(t->StartThread("ctrl stream (21:1)", 4), 0);
        EXPECT_EQ(t->SendRequest(zplayer::MSR_INITIALIZE), 0);
        EXPECT_EQ(t->SetMediaSource(&rec), 0);
        t->SetDirection(direction);
        t->SetFrameMode(0);
        t->SetEvent(&sink);
        t->SetTimeout(60000, 10000, 10000);
        return t;
    }
    // Position 0 stands for the record's own start time; another value is an epoch time in
    // milliseconds.
    static void Run(CCenterControlPlaybackStreamThread& t, int64_t position)
    {
        EXPECT_EQ(t.SendRequest(zplayer::MSR_RUN, &position, sizeof position), 0);
    }
    // Unlike the destructor this checks both results, so a test that gets this far also verifies
    // an orderly stop.
    static void Stop(Thread& t)
    {
        EXPECT_EQ(t->SendRequest(zplayer::MSR_STOP), 0);
        EXPECT_EQ(t->StopThread(), 0);
        t.stopped = true;
    }

    // (server, cmd) of every playback command, in order.
    std::vector<std::pair<std::string, std::string>> Log()
    {
        const std::string text = sim().control("GET", "/playback-log");
        std::vector<std::pair<std::string, std::string>> out;
        // Plain text search: from the given offset it finds the key, then returns what stands
        // between the next two quotes after the colon. It suits string values only.
        const auto value = [&](size_t from, const char* key) {
            const size_t k = text.find(key, from);
            const size_t q1 = text.find('"', text.find(':', k) + 1);
            return text.substr(q1 + 1, text.find('"', q1 + 1) - q1 - 1);
        };
        // Each opening brace is taken as one log entry, which relies on the entries being flat
        // objects inside an unbraced list.
        for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
            out.emplace_back(value(at, "\"server\""), value(at, "\"cmd\""));
        return out;
    }
    // Lists attempts, not successes: a refused open2 followed by open on one server gives that
    // server twice.
    std::vector<std::string> OpenedOn()
    {
        std::vector<std::string> servers;
        for (const auto& [server, cmd] : Log())
            if (cmd == "open2" || cmd == "open")
                servers.push_back(server);
        return servers;
    }

    static std::string s_token;
};
std::string CenterControl::s_token;

} // namespace

TEST_F(CenterControl, ForwardPlaysTheSparePeriodOnTheSpareThenReturns)
{
    const int64_t t0 = NowMs() / 1000 * 1000 - 600000;
    // Starting at t0 + 12 s, playback has 8 s on rs1 before the spare's period from 20 s to 30 s,
    // and then returns to rs1. That is the rs1, sp1, rs1 order expected from the log.
    SetHistory({{t0 + 20000, t0 + 30000}});
    Sink sink;
    auto t = Start(sink, Record(t0 + 12000));
    Run(*t, 0);
    // Through the spare's period and on past its end on the recording server.
    ASSERT_TRUE(sink.Wait([&] { return !sink.keys.empty() && sink.keys.back() > t0 + 40000; })) << sink.keys.size();
    // Read before the pause, while the span after the spare's period is playing, so it must name
    // the recording server again.
    const auto span = t->GetSpan();
    EXPECT_EQ(t->SendRequest(zplayer::MSR_PAUSE), 0);
    Stop(t);
    EXPECT_EQ(span.type, 231);
    EXPECT_EQ(span.port, sim().httpPort("rs1"));
    EXPECT_EQ(OpenedOn(), (std::vector<std::string>{"rs1", "sp1", "rs1"}));
    // The thread has stopped by now, so the lock can be kept to the end of the test. The order
    // check accepts equal neighbours: a group delivered twice at a change of server passes, a step
    // back in time does not.
    std::lock_guard lock(sink.m);
    EXPECT_TRUE(sink.events.empty());
    // The recording server stops a second before the spare's period, which
    // then starts at its first second; times only go forward.
    EXPECT_TRUE(std::is_sorted(sink.keys.begin(), sink.keys.end()));
    EXPECT_EQ(sink.keys.front(), t0 + 12000);
    EXPECT_NE(std::find(sink.keys.begin(), sink.keys.end(), t0 + 20000), sink.keys.end());
    // One second past the end of the spare's period, so this group shows that playback carried on
    // beyond it.
    EXPECT_NE(std::find(sink.keys.begin(), sink.keys.end(), t0 + 31000), sink.keys.end());
}

// A Center whose certificate is self-signed answers the history query only
// through the pin of that certificate: pinned, the spare plays its period;
// without the pin the query fails and the recording server plays on. Both
// automatic-playback types (231 and 331) query the same Center; the spare,
// a second-generation server, plays its period as a 231 span either way.
TEST_F(CenterControl, HistoryFromASelfSignedCenterTakesItsPin)
{
    const std::string& ready = sim().readyJson();
    const size_t at = ready.find("\"https_untrusted\":");
    ASSERT_NE(at, std::string::npos) << ready;
    // The port is the number after the key's colon; stoi stops at the first character that is not
    // a digit.
    const auto centerPort = static_cast<uint16_t>(std::stoi(ready.substr(ready.find(':', at) + 1)));
    const zplayer::TlsPinRecord pin = tlstest::PinOf(centerPort);
    struct Row {
        int32_t type;
        bool pinned;
    };
    for (const Row& row : {Row{231, true}, Row{231, false}, Row{331, true}, Row{331, false}}) {
        SCOPED_TRACE(std::to_string(row.type) + (row.pinned ? " pinned" : " no pin"));
        sim().control("DELETE", "/playback-log");
        // The pin list is shared by the whole process, so each row sets or clears it before the
        // thread starts, and the end of the test empties it again.
        ASSERT_TRUE(zplayer::CTlsPinList::Instance().Set(row.pinned ? &pin : nullptr, row.pinned ? sizeof pin : 0));
        const int64_t t0 = NowMs() / 1000 * 1000 - 500000;
        SetHistory({{t0 + 20000, t0 + 30000}});
        auto rec = Record(t0 + 12000);
        rec.type = row.type;
        // A third-generation server names its playback path; rs1 serves the
        // second generation's.
        if (row.type == 331)
            livetest::SetText(rec.pathPrefix, sizeof rec.pathPrefix, "orvpro");
        // Moves the Center query from the plain port set by Record to the listener with the
        // self-signed certificate.
        rec.center.useSsl2 = 1;
        rec.center.port2 = centerPort;
        Sink sink;
        auto t = Start(sink, rec);
        Run(*t, 0);
        // 34 s lies past the spare's period, so a count of 0 for sp1 means it was passed over, not
        // that playback had yet to reach it.
        ASSERT_TRUE(sink.Wait([&] { return !sink.keys.empty() && sink.keys.back() > t0 + 34000; })) << sink.keys.size();
        EXPECT_EQ(t->SendRequest(zplayer::MSR_PAUSE), 0);
        Stop(t);
        const auto opened = OpenedOn();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.front(), "rs1");
        EXPECT_EQ(std::count(opened.begin(), opened.end(), "sp1"), row.pinned ? 1 : 0);
        // A 331 span opens with the first layout's "open", a 231 span (the
        // spare's too) with "open2".
        for (const auto& [server, cmd] : Log()) {
            if (cmd == "open" || cmd == "open2") {
                // The conditional binds more loosely than &&, so "open" is expected only for rs1
                // in a 331 row, and "open2" in the other combinations.
                EXPECT_EQ(cmd, server == "rs1" && row.type == 331 ? "open" : "open2") << server;
            }
        }
    }
    EXPECT_TRUE(zplayer::CTlsPinList::Instance().Set(nullptr, 0));
}

TEST_F(CenterControl, BackwardWithoutHistoryEndsAtTheFirstEndOfStream)
{
    Sink sink;
    // Played backward from 4 s after the recording begins, the stream soon runs out of material,
    // which brings the end of stream quickly.
    auto t = Start(sink, Record(s_recordedFrom + 4000), 1);
    Run(*t, 0);
    ASSERT_TRUE(sink.Wait([&] { return !sink.events.empty(); }, 60000));
    {
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.events, std::vector<int32_t>{zplay::PSE_END_OF_STREAM});
        EXPECT_EQ(sink.statusAtEvent, std::vector<int32_t>{2});
    }
    Stop(t);
    // A single open shows that the end was final and the span was not opened again.
    EXPECT_EQ(OpenedOn(), std::vector<std::string>{"rs1"});
}

TEST_F(CenterControl, EndsThatAreNotRetried)
{
    // Server full: event 101 once the session is closed, no further open.
    sim().control("POST", "/faults", R"({"kind":"return_code","code":-1828651001,"cmd":"open2"})");
    // Both commands need the fault, because a refused open2 falls back to open, which would
    // otherwise succeed and play.
    sim().control("POST", "/faults", R"({"kind":"return_code","code":-1828651001,"cmd":"open"})");
    Sink full;
    auto t = Start(full, Record(NowMs() - 900 * 1000));
    Run(*t, 0);
    ASSERT_TRUE(full.Wait([&] { return !full.events.empty(); }));
    {
        std::lock_guard lock(full.m);
        EXPECT_EQ(full.events, std::vector<int32_t>{zplay::PSE_SERVER_FULL});
        EXPECT_EQ(full.statusAtEvent, std::vector<int32_t>{2});
    }
    // The absence of a retry cannot be waited for, so the test allows 1.5 s in which a further
    // open would show up in the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(OpenedOn(), (std::vector<std::string>{"rs1", "rs1"})); // open2 refused, then open
    Stop(t);
    // The faults carry no count, so they would refuse the next thread's open as well.
    sim().control("DELETE", "/faults");

    // A span that reaches the present: end of stream, then paused.
    Sink recent;
    // Just 3 s before the present, so the stream catches up with the recording almost at once.
    auto u = Start(recent, Record(NowMs() / 1000 * 1000 - 3000));
    Run(*u, 0);
    ASSERT_TRUE(recent.Wait([&] { return !recent.events.empty(); }));
    {
        std::lock_guard lock(recent.m);
        EXPECT_EQ(recent.events, std::vector<int32_t>{zplay::PSE_END_OF_STREAM});
        EXPECT_EQ(recent.statusAtEvent, std::vector<int32_t>{2});
    }
    Stop(u);
}

TEST_F(CenterControl, HistoryFailuresStayOnTheRecordingServerAndPauseCancelsTheQuery)
{
    // A 200 reply that is no history: the recording server plays.
    sim().control("POST", "/faults", R"({"kind":"status","status":200,"body":"not json","path":"/orvcenter/failover/get_history","count":1})");
    // The spare's period covers the start position. Had a valid history been used, sp1 would play,
    // so the rs1 port below shows that the bad reply led to the recording server.
    SetHistory({{NowMs() - 1000 * 1000, NowMs()}});
    Sink sink;
    auto t = Start(sink, Record(NowMs() - 900 * 1000));
    Run(*t, 0);
    ASSERT_TRUE(sink.Wait([&] { return sink.keys.size() >= 2; }));
    EXPECT_EQ(t->GetSpan().port, sim().httpPort("rs1"));

    // A pause while the Center has not answered cancels the query and opens nothing.
    sim().control("DELETE", "/playback-log");
    sim().control("POST", "/faults", R"({"kind":"slow","ms":20000,"path":"/orvcenter/failover/get_history"})");
    // Another position than the one playing, so that the thread starts afresh and has to query the
    // Center again.
    Run(*t, NowMs() - 800 * 1000);
    // Gives the thread time to send the query, so that the pause meets it while it is still
    // unanswered.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(t->SendRequest(zplayer::MSR_PAUSE), 0);
    // The reply is held back for 20 s, so an answer to the pause within 5 s means that the query
    // was cut short and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(t->GetStatus(), 2);
    // The log was cleared while the first session was still playing, so an open listed here could
    // only come from the cancelled run.
    EXPECT_TRUE(OpenedOn().empty());
    Stop(t);
}

TEST_F(CenterControl, RecordsItAccepts)
{
    // The thread is never started: the record is checked in SetMediaSource itself, and the result
    // comes straight back to the caller.
    auto t = CCenterControlPlaybackStreamThread::Create(22, 2);
    auto rec = Record(NowMs() - 900 * 1000);
    struct Case {
        const char* name;
        void (*mutate)(zplayer::CenterPlaybackMediaSourceInfo&);
        int32_t result;
    } cases[] = {
        {"valid", [](zplayer::CenterPlaybackMediaSourceInfo&) {}, 0},
        {"with an end", [](zplayer::CenterPlaybackMediaSourceInfo& r) { r.endTime = r.beginTime + 5000; }, 0},
        {"vodiz", [](zplayer::CenterPlaybackMediaSourceInfo& r) { r.type = 331; }, 0},
        {"server type", [](zplayer::CenterPlaybackMediaSourceInfo& r) { r.type = 202; },
         static_cast<int32_t>(0xD100000Au)},
        {"end before start", [](zplayer::CenterPlaybackMediaSourceInfo& r) { r.endTime = r.beginTime - 1; },
         static_cast<int32_t>(0xD1000003u)},
        {"no start", [](zplayer::CenterPlaybackMediaSourceInfo& r) { r.beginTime = 0; },
         static_cast<int32_t>(0xD1000003u)},
    };
    for (const auto& c : cases) {
        // A fresh copy per row keeps one row's change from reaching the next, so a refusal is due
        // to that row's change alone.
        auto r = rec;
        c.mutate(r);
        EXPECT_EQ(t->SetMediaSource(&r), c.result) << c.name;
    }
    EXPECT_EQ(t->SetMediaSource(nullptr), static_cast<int32_t>(0xD1000005u));
}

// The environment has to be registered before RUN_ALL_TESTS, which sets it up ahead of the first
// test.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment("pbfo_cfg_", ""));
    return RUN_ALL_TESTS();
}
