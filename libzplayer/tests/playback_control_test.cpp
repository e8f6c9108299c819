// The control-session thread of the second-generation playback against the
// simulator, checked by what it hands its sink and by the playback commands
// the simulator received: open2 with its fallback to open, a new position,
// the ends of a stream, the sink's refusal, failures of the server and the
// get-stream watchdog.
#include "live_test_support.h"
#include "playback/controlplaybackstreamthread.h"
#include "playback/gopmediaframe.h"
#include "playback_test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using zplay::CORVProControlPlaybackStreamThread;

class StreamSink : public zplay::IPlaybackStreamEvent {
public:
    int32_t answerAfter = -1; // answer `answer` from this GOP on
    int32_t answer = 1;

    int32_t OnMediaFrame(const wendix::FrameHeader&, const uint8_t*) override { return 0; }
    int32_t OnGOPFrame(const wendix::GOPHeaderInfo& h, const uint8_t* payload) override
    {
        int64_t key = 0;
        zplayer::GOPv1Key(h, payload, &key);
        std::lock_guard lock(m);
        v1keys.push_back(key);
        cv.notify_all();
        return 0;
    }
    std::vector<int64_t> v1keys;
    int32_t OnGOPv2Frame(const wendix::GOPHeaderInfoV2& h, const uint8_t* payload) override
    {
        int64_t key = 0;
        zplayer::GOPv2Key(h, payload, &key);
        std::lock_guard lock(m);
        keys.push_back(key);
        cv.notify_all();
        return answerAfter >= 0 && static_cast<int32_t>(keys.size()) > answerAfter ? answer : 0;
    }
    void OnSessionEvent(void*, uint64_t, int32_t id, const void* data) override
    {
        std::lock_guard lock(m);
        events.push_back(id);
        if (id == zplay::PSE_STREAM_ERROR)
            errorCodes.push_back(static_cast<const zplay::PlaybackStreamError*>(data)->code);
        if (id == zplay::PSE_GET_TIMEOUT)
            elapsed = *static_cast<const int64_t*>(data);
        cv.notify_all();
    }
    template <class P> bool Wait(P pred, int ms = 20000)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }

    std::mutex m;
    std::condition_variable cv;
    std::vector<int64_t> keys;
    std::vector<int32_t> events;
    std::vector<int32_t> errorCodes;
    int64_t elapsed = 0;
};

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Records start this far back. The simulator streams a record at loopback
// speed (here about 1,400 one-second groups a second), and a stream that
// reaches the present ends with "open later", after which the thread opens a
// new session: from an hour back that took under 3 s, so a test thread held
// up that long under load saw a session it did not ask for. From ten days
// back the present is minutes of streaming away.
constexpr int64_t kBackMs = 10LL * 24 * 3600 * 1000;

class ControlThread : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        SimulatorTest::SetUpTestSuite();
        s_sid = livetest::Login(sim().httpPort());
    }
    void SetUp() override
    {
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/playback-log");
    }

    zplayer::PlaybackMediaSourceInfo Record(int64_t begin, int64_t end = 0) const
    {
        return playbacktest::PlaybackRecord(s_sid, static_cast<uint16_t>(sim().httpPort()), begin, end);
    }

    std::shared_ptr<CORVProControlPlaybackStreamThread> Start(StreamSink& sink,
                                                              const zplayer::PlaybackMediaSourceInfo& rec,
                                                              uint32_t gopVersion = 2, uint32_t getStreamMs = 60000)
    {
        auto t = CORVProControlPlaybackStreamThread::Create(11, gopVersion);
        EXPECT_EQ(t->StartThread("ctrl stream (11:1)", 4), 0);
        EXPECT_EQ(t->SendRequest(zplayer::MSR_INITIALIZE), 0);
        EXPECT_EQ(t->SetMediaSource(&rec), 0);
        t->SetDirection(0);
        t->SetFrameMode(0);
        t->SetEvent(&sink);
        t->SetTimeout(getStreamMs, 10000, 10000);
        return t;
    }
    static void Run(CORVProControlPlaybackStreamThread& t, int64_t position)
    {
        EXPECT_EQ(t.SendRequest(zplayer::MSR_RUN, &position, sizeof position), 0);
    }
    static void Stop(CORVProControlPlaybackStreamThread& t)
    {
        EXPECT_EQ(t.SendRequest(zplayer::MSR_STOP), 0);
        EXPECT_EQ(t.StopThread(), 0);
    }

    std::vector<std::string> Commands()
    {
        return playbacktest::PlaybackCommands(sim().control("GET", "/playback-log"));
    }
    void Fault(const std::string& json) { sim().control("POST", "/faults", json); }

    static std::string s_sid;
};
std::string ControlThread::s_sid;

} // namespace

TEST_F(ControlThread, OpensPlaysStreamsAndClosesOnPause)
{
    const int64_t p = NowMs() / 1000 * 1000 - kBackMs + 300;
    StreamSink sink;
    auto t = Start(sink, Record(p));
    Run(*t, 0); // 0: the record's start time
    ASSERT_TRUE(sink.Wait([&] { return sink.keys.size() >= 3; }));
    EXPECT_EQ(t->GetStatus(), 1);
    // The pause is answered once the stream and the session are closed.
    EXPECT_EQ(t->SendRequest(zplayer::MSR_PAUSE), 0);
    EXPECT_EQ(t->GetStatus(), 2);
    {
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.keys[0], p - 300);
        EXPECT_EQ(sink.keys[1], p + 700);
    }
    EXPECT_EQ(Commands(), (std::vector<std::string>{"open2", "timecontrol", "play", "get", "close"}));

    // A run with another position opens a new session there; one with the
    // same position changes nothing.
    const int64_t q = p + 600000;
    Run(*t, q);
    ASSERT_TRUE(
        sink.Wait([&] { return !sink.keys.empty() && sink.keys.back() >= q - 1000 && sink.keys.back() < q + 60000; }));
    Run(*t, q);
    const int64_t r = q + 600000;
    {
        std::lock_guard lock(sink.m);
        sink.keys.clear();
    }
    Run(*t, r);
    ASSERT_TRUE(sink.Wait([&] { return !sink.keys.empty() && sink.keys.back() >= r - 1000; }));
    {
        std::lock_guard lock(sink.m);
        EXPECT_TRUE(sink.events.empty()) << ::testing::PrintToString(sink.events) << " errors "
                                         << ::testing::PrintToString(sink.errorCodes);
    }
    Stop(*t);
    const auto cmds = Commands();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "open2"), 3);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "close"), 3);
}

TEST_F(ControlThread, EndOfStreamOpensTheSpanAgainAndTheSinkCanStopIt)
{
    const int64_t p = NowMs() / 1000 * 1000 - kBackMs - 2 * 3600 * 1000;
    StreamSink sink;
    auto t = Start(sink, Record(p, p + 2000));
    Run(*t, p);
    ASSERT_TRUE(sink.Wait([&] { return std::count(sink.events.begin(), sink.events.end(), 1) >= 2; }));
    {
        std::lock_guard lock(sink.m);
        // Each pass fetches the same two groups.
        EXPECT_GE(sink.keys.size(), 4u);
        EXPECT_EQ(sink.keys[0], p);
        EXPECT_EQ(sink.keys[2], p);
    }
    EXPECT_EQ(t->SendRequest(zplayer::MSR_PAUSE), 0);

    // The sink's 1 ends the connection and the loop: event 3, then paused.
    StreamSink full;
    full.answerAfter = 1;
    full.answer = 1;
    auto u = Start(full, Record(p));
    Run(*u, p);
    ASSERT_TRUE(full.Wait([&] { return !full.events.empty(); }));
    EXPECT_EQ(full.events, std::vector<int32_t>{zplay::PSE_USER_ABORT});
    ASSERT_TRUE(livetest::WaitFor([&] { return u->GetStatus() == 2; }, 10000));
    Stop(*t);
    Stop(*u);
}

TEST_F(ControlThread, Open2RefusedFallsBackToOpen)
{
    // The refused open2 is followed by an open of the same session, whose
    // stream is fetched as first-generation GOPs.
    Fault(R"({"kind":"return_code","code":-4,"cmd":"open2"})");
    StreamSink sink;
    const int64_t p = NowMs() / 1000 * 1000 - kBackMs - 3 * 3600 * 1000;
    auto t = Start(sink, Record(p));
    Run(*t, 0);
    ASSERT_TRUE(sink.Wait([&] { return sink.v1keys.size() >= 2; }));
    Stop(*t);
    {
        std::lock_guard lock(sink.m);
        EXPECT_TRUE(sink.events.empty());
        EXPECT_TRUE(sink.keys.empty());
        EXPECT_EQ(sink.v1keys[0], p);
    }
    EXPECT_EQ(Commands(), (std::vector<std::string>{"open2", "open", "timecontrol", "play", "get", "close"}));
}

TEST_F(ControlThread, ServerFailuresAndTheWatchdog)
{
    // Authentication refused by the server's own code: event 100, the loop ends.
    Fault(R"({"kind":"return_code","code":-1828651002,"cmd":"open"})");
    StreamSink auth;
    auto t = Start(auth, Record(NowMs() - kBackMs - 4 * 3600 * 1000), 1);
    Run(*t, 0);
    ASSERT_TRUE(auth.Wait([&] { return !auth.events.empty(); }));
    EXPECT_EQ(auth.events, std::vector<int32_t>{zplay::PSE_AUTH_FAILED});
    ASSERT_TRUE(livetest::WaitFor([&] { return t->GetStatus() == 2; }, 10000));
    Stop(*t);
    sim().control("DELETE", "/faults");

    // The same code on the stream: decided by the server's code too.
    Fault(R"({"kind":"return_code","code":-1828651002,"cmd":"get"})");
    StreamSink streamAuth;
    auto u = Start(streamAuth, Record(NowMs() - kBackMs - 4 * 3600 * 1000));
    Run(*u, 0);
    ASSERT_TRUE(streamAuth.Wait([&] { return !streamAuth.events.empty(); }));
    EXPECT_EQ(streamAuth.events, std::vector<int32_t>{zplay::PSE_AUTH_FAILED});
    Stop(*u);
    sim().control("DELETE", "/faults");

    // Another negative code on the stream is a stream error and a reopen.
    Fault(R"({"kind":"return_code","code":-5,"cmd":"get","count":1})");
    StreamSink other;
    auto v = Start(other, Record(NowMs() - kBackMs - 4 * 3600 * 1000));
    Run(*v, 0);
    ASSERT_TRUE(other.Wait([&] { return !other.keys.empty(); }));
    {
        std::lock_guard lock(other.m);
        ASSERT_FALSE(other.events.empty());
        EXPECT_EQ(other.events[0], zplay::PSE_STREAM_ERROR);
    }
    Stop(*v);
    sim().control("DELETE", "/faults");

    // No frame within the get-stream time-out: event 2, then paused.
    Fault(R"({"kind":"stall","after":1,"cmd":"get"})");
    StreamSink stalled;
    auto w = Start(stalled, Record(NowMs() - kBackMs - 5 * 3600 * 1000), 2, 1500);
    Run(*w, 0);
    ASSERT_TRUE(stalled.Wait([&] { return !stalled.events.empty(); }));
    EXPECT_EQ(stalled.events, std::vector<int32_t>{zplay::PSE_GET_TIMEOUT});
    EXPECT_GE(stalled.elapsed, 1500);
    ASSERT_TRUE(livetest::WaitFor([&] { return w->GetStatus() == 2; }, 10000));
    Stop(*w);
}

TEST_F(ControlThread, RecordsItAccepts)
{
    auto t = CORVProControlPlaybackStreamThread::Create(12, 2);
    auto rec = Record(NowMs() - 3600 * 1000);
    struct Case {
        const char* name;
        void (*mutate)(zplayer::PlaybackMediaSourceInfo&);
        int32_t result;
    } cases[] = {
        {"valid, open end", [](zplayer::PlaybackMediaSourceInfo&) {}, 0},
        {"failover type", [](zplayer::PlaybackMediaSourceInfo& r) { r.type = 231; }, static_cast<int32_t>(0xD100000Au)},
        {"end equals start", [](zplayer::PlaybackMediaSourceInfo& r) { r.endTime = r.beginTime; },
         static_cast<int32_t>(0xD1000003u)},
        {"JPEG data", [](zplayer::PlaybackMediaSourceInfo& r) { r.dataType = 2; }, static_cast<int32_t>(0xD1000003u)},
        {"no start", [](zplayer::PlaybackMediaSourceInfo& r) { r.beginTime = 0; }, static_cast<int32_t>(0xD1000003u)},
        {"no token", [](zplayer::PlaybackMediaSourceInfo& r) { r.authToken[0] = 0; },
         static_cast<int32_t>(0xD1000003u)},
    };
    for (const auto& c : cases) {
        auto r = rec;
        c.mutate(r);
        EXPECT_EQ(t->SetMediaSource(&r), c.result) << c.name;
    }
    // Before initialise every request is refused; the thread then accepts it.
    ASSERT_EQ(t->StartThread("ctrl stream (12:1)", 4), 0);
    int64_t p = 0;
    EXPECT_EQ(t->SendRequest(zplayer::MSR_RUN, &p, sizeof p), static_cast<int32_t>(0xD100FFFFu));
    EXPECT_EQ(t->SendRequest(zplayer::MSR_INITIALIZE), 0);
    EXPECT_EQ(t->SendRequest(99), static_cast<int32_t>(0xD1000001u));
    Stop(*t);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment("pbctl_cfg_", ""));
    return RUN_ALL_TESTS();
}
