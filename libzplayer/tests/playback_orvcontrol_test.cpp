// The first-generation control-session thread against the simulator's
// first-generation playback CGI, checked by what reaches its sink and by the
// commands (and open times) the simulator logged: the step-by-step set-up,
// the open 10 s early with the frames before the position dropped, segments
// of a day passed over where nothing is recorded, the end at the present,
// refused credentials, and the local time rule under several zones.
#include "live_test_support.h"
#include "playback/orvcontrolplaybackstreamthread.h"
#include "playback/gopmediaframe.h"
#include "playback_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using zplay::CORVControlPlaybackStreamThread;

class StreamSink : public zplay::IPlaybackStreamEvent {
public:
    int32_t OnMediaFrame(const wendix::FrameHeader&, const uint8_t*) override { return 0; }
    int32_t OnGOPv2Frame(const wendix::GOPHeaderInfoV2&, const uint8_t*) override { return 0; }
    int32_t OnGOPFrame(const wendix::GOPHeaderInfo& h, const uint8_t* payload) override
    {
        std::lock_guard lock(m);
        if (h.bufferSize == 0) {
            ++dropped; // a group before the position
        } else {
            int64_t key = 0;
            zplayer::GOPv1Key(h, payload, &key);
            keys.push_back(key);
        }
        cv.notify_all();
        return 0;
    }
    void OnSessionEvent(void*, uint64_t, int32_t id, const void*) override
    {
        std::lock_guard lock(m);
        events.push_back(id);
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
    int dropped = 0;
    std::vector<int32_t> events;
};

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct LogEntry {
    std::string cmd;
    int64_t start = 0;
};

class OrvControlThread : public orvsim::SimulatorTest {
protected:
    void SetUp() override
    {
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/playback-log");
    }

    static void SetUpTestSuite()
    {
        enginetest::WriteEngineConfig("orvctl_cfg_", "");
        SimulatorTest::SetUpTestSuite();
    }

    zplayer::PlaybackMediaSourceInfo Record(int64_t begin, const char* credentials = "admin:admin") const
    {
        auto r = playbacktest::PlaybackRecord("", static_cast<uint16_t>(sim().httpPort()), begin);
        r.type = 102;
        r.authType = 1;
        r.dataType = 1;
        livetest::SetText(r.credentials, sizeof r.credentials, credentials);
        return r;
    }

    std::shared_ptr<CORVControlPlaybackStreamThread> Start(StreamSink& sink, const zplayer::PlaybackMediaSourceInfo& rec,
                                                           int32_t direction = 0, uint32_t frameMode = 0)
    {
        auto t = CORVControlPlaybackStreamThread::Create(21);
        EXPECT_EQ(t->StartThread("ctrl orv (21:1)", 4), 0);
        EXPECT_EQ(t->SendRequest(zplayer::MSR_INITIALIZE), 0);
        EXPECT_EQ(t->SetMediaSource(&rec), 0);
        t->SetDirection(direction);
        t->SetFrameMode(frameMode);
        t->SetEvent(&sink);
        t->SetTimeout(60000, 10000, 10000);
        return t;
    }
    static void Run(CORVControlPlaybackStreamThread& t, int64_t position)
    {
        EXPECT_EQ(t.SendRequest(zplayer::MSR_RUN, &position, sizeof position), 0);
    }
    static void Stop(CORVControlPlaybackStreamThread& t)
    {
        EXPECT_EQ(t.SendRequest(zplayer::MSR_STOP), 0);
        EXPECT_EQ(t.StopThread(), 0);
    }

    // The simulator's playback log: commands with an open's start time.
    std::vector<LogEntry> Log()
    {
        const std::string json = sim().control("GET", "/playback-log");
        std::vector<LogEntry> out;
        for (const std::string& cmd : playbacktest::PlaybackCommands(json))
            out.push_back({cmd, 0});
        size_t i = 0;
        for (size_t at = json.find("\"start\""); at != std::string::npos && i < out.size();
             at = json.find("\"start\"", at + 1), ++i) {
            const size_t colon = json.find(':', at);
            out[i].start = std::atoll(json.c_str() + colon + 1);
        }
        return out;
    }
    std::vector<std::string> Commands()
    {
        std::vector<std::string> out;
        for (const auto& e : Log())
            out.push_back(e.cmd);
        return out;
    }
    std::vector<int64_t> OpenStarts()
    {
        std::vector<int64_t> out;
        for (const auto& e : Log())
            if (e.cmd == "open")
                out.push_back(e.start);
        return out;
    }
};

} // namespace

TEST_F(OrvControlThread, RefusesOtherServerKinds)
{
    auto t = CORVControlPlaybackStreamThread::Create(22);
    auto rec = Record(NowMs() - 3600000);
    EXPECT_EQ(t->ValidateMediaSource(&rec), 0);
    rec.type = 202;
    EXPECT_EQ(t->SetMediaSource(&rec), static_cast<int32_t>(0xD100000Au));
    rec = Record(NowMs() - 3600000, "no colon");
    EXPECT_EQ(t->SetMediaSource(&rec), static_cast<int32_t>(0xD1000003u));
}

// Forward with all frames: open (10 s before the position, for a day), time
// control off, play, get; the groups before the position are dropped by the
// connection, the first delivered one starts at it.
TEST_F(OrvControlThread, OpensTenSecondsEarlyAndDropsWhatLiesBefore)
{
    // Ten days back: the simulator streams the day's segment at loopback
    // speed, and from a few hours back it reached the present (an end of
    // stream and a second open) within seconds, as soon as a loaded machine
    // held this thread up that long.
    const int64_t p = NowMs() / 1000 * 1000 - 10LL * 24 * 3600 * 1000;
    StreamSink sink;
    auto t = Start(sink, Record(p));
    Run(*t, 0);
    ASSERT_TRUE(sink.Wait([&] { return sink.keys.size() >= 3; }));
    EXPECT_EQ(sink.keys.front(), p);
    EXPECT_GE(sink.dropped, 9); // ten groups of a second before p, the last may reach it
    EXPECT_EQ(sink.keys[1], p + 1000);
    Stop(*t);
    const auto starts = OpenStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], p - 10000);
    const auto cmds = Commands();
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(cmds.begin(), cmds.begin() + 4)),
              (std::vector<std::string>{"open", "timecontrol", "play", "get"}));
    EXPECT_TRUE(sink.events.empty());
}

// Backward in key-frame mode: the direction, the speed and the frame mode
// are set one by one after the open.
TEST_F(OrvControlThread, BackwardKeyFrameSetUpStepByStep)
{
    const int64_t p = NowMs() / 1000 * 1000 - 4 * 3600 * 1000;
    StreamSink sink;
    auto t = Start(sink, Record(p), 1, 1);
    Run(*t, 0);
    ASSERT_TRUE(sink.Wait([&] {
        const auto c = Commands();
        return std::find(c.begin(), c.end(), "get") != c.end();
    }));
    Stop(*t);
    const auto cmds = Commands();
    ASSERT_GE(cmds.size(), 7u);
    EXPECT_EQ((std::vector<std::string>(cmds.begin(), cmds.begin() + 7)),
              (std::vector<std::string>{"open", "rew", "speed", "skip_frame", "timecontrol", "play", "get"}));
}

// Days without recordings (the server answers -8) are passed over segment by
// segment without an event and without the one-second throttle; the stream
// then starts where the recording does.
TEST_F(OrvControlThread, SegmentsWithoutRecordingsArePassedOver)
{
    constexpr int64_t day = 86400000;
    // Eight empty days: a throttled pass-over pauses a second before each of
    // the eight opens that follow a -8, so it needs 8 s or more, while the
    // unthrottled one is nine loopback round trips and the first frame. The
    // bound sits halfway, with seconds of room on both sides for a loaded
    // machine and the thread checker.
    constexpr int kEmptyDays = 8;
    constexpr auto kBound = std::chrono::milliseconds(kEmptyDays * 1000 / 2);
    const int64_t recordingStart = (NowMs() - 30 * day) / day * day; // the simulator's default span
    const int64_t p = recordingStart - kEmptyDays * day - day / 2;
    StreamSink sink;
    auto t = Start(sink, Record(p));
    const auto begun = std::chrono::steady_clock::now();
    Run(*t, 0);
    ASSERT_TRUE(sink.Wait([&] { return !sink.keys.empty(); }));
    const auto took = std::chrono::steady_clock::now() - begun;
    Stop(*t);
    EXPECT_EQ(sink.keys.front(), recordingStart);
    std::vector<int64_t> opens;
    for (int i = 0; i <= kEmptyDays; ++i)
        opens.push_back(p + i * day - 10000);
    EXPECT_EQ(OpenStarts(), opens);
    EXPECT_LT(took, kBound) << "no 1000 ms throttle between the opens";
    EXPECT_TRUE(sink.events.empty());
}

// A segment reaching the present ends with event 1; the same segment is
// asked for again no sooner than 10 s later.
TEST_F(OrvControlThread, EndAtThePresentTellsTheSinkAndWaits)
{
    const int64_t p = NowMs() / 1000 * 1000 - 4000;
    StreamSink sink;
    auto t = Start(sink, Record(p));
    Run(*t, 0);
    ASSERT_TRUE(sink.Wait([&] { return !sink.events.empty(); }));
    EXPECT_EQ(sink.events.front(), zplay::PSE_END_OF_STREAM);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_EQ(OpenStarts().size(), 1u);
    Stop(*t);
}

// Refused credentials (HTTP 401) end the loop with event 100 after one open,
// instead of asking again every second until the get-stream time-out.
TEST_F(OrvControlThread, RefusedCredentialsEndTheLoop)
{
    StreamSink sink;
    auto t = Start(sink, Record(NowMs() - 3600000, "admin:wrong"));
    Run(*t, 0);
    ASSERT_TRUE(sink.Wait([&] { return !sink.events.empty(); }));
    EXPECT_EQ(sink.events, std::vector<int32_t>{zplay::PSE_AUTH_FAILED});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(OpenStarts().size(), 1u);
    EXPECT_EQ(t->GetStatus(), 2); // paused: the loop ended
    Stop(*t);
}

// The server's local now: UTC plus the zone's offset in minutes (half and
// three-quarter hours too), daylight saving time included.
TEST(OrvLocalTime, LocalNowFollowsTheZoneInMinutes)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const int64_t summerOffset = [] {
        // Sydney is on summer time in December and on standard time in June.
        const time_t t = static_cast<time_t>(NowMs() / 1000);
        struct tm utc {};
        gmtime_r(&t, &utc);
        return (utc.tm_mon >= 9 || utc.tm_mon <= 2) ? 11 * 60 : 10 * 60;
    }();
    struct Case {
        const char* tz;
        int64_t minutes;
    } cases[] = {
        {"UTC", 0}, {"Asia/Kolkata", 330}, {"Asia/Kathmandu", 345}, {"Pacific/Marquesas", -570},
        {"America/Bogota", -300}, {"Australia/Sydney", summerOffset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        const int64_t offset = CORVControlPlaybackStreamThread::LocalNowMs() - NowMs();
        EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(c.minutes * 60000), 2000.0);
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment("orvctl_cfg_", ""));
    return RUN_ALL_TESTS();
}
