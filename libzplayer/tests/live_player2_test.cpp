// The caching live player decoding simulator streams into a recording sink:
// the first key frame at once, paced presentation against the time base, the
// paused window, the overflow drop of a flooding stream, the hard cache limit
// and the token update.
#include "core/media/fourcc.h"
#include "live/livemediastreamplayer2.h"
#include "live/livestreamformat.h"
#include "live_test_support.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

using namespace zplayer;
using Clock = std::chrono::steady_clock;

namespace {

// Drives CLiveMediaStreamPlayer2 from outside and judges it by what it reports back. Status
// changes and dropped frames go to an Owner, decoded samples to a Sink; both lock a mutex because
// the test thread polls them with livetest::WaitFor while the player calls in. The usual order is
// to attach both, set the source record, call Play or Pause, wait for a status or a sample count,
// and then Stop. Streams come from the simulator, except in the hard limit test, which feeds frame
// headers to the player by hand.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new livetest::EngineEnvironment);

class Owner : public IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(IMediaStreamPlayer*, int32_t status, int32_t) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
    }
    void OnNotify(IMediaStreamPlayer*, uint32_t id, const void* data, uint64_t) override
    {
        std::lock_guard lock(mutex);
        // The first word picks the slot: kind 1 goes to dropped[0] and other kinds to dropped[1],
        // so {1, 30} adds 30 to dropped[0]. The flood test reads slot 1 as audio.
        if (id == MEDIA_EVENT_FRAME_DROPPED && data) { // {kind, count}
            uint32_t pair[2];
            std::memcpy(pair, data, 8);
            dropped[pair[0] == 1 ? 0 : 1] += pair[1];
        }
    }
    void NegotiateVideoDecode(IMediaStreamPlayer*, const MediaFrameInfo*, int32_t*, uint32_t*) override {}
    bool AllowVideoDecode(IMediaStreamPlayer*, int32_t, const MediaFrameInfo*) override { return true; }
    // Searches the whole history, so it stays true after the status has moved on. GetStatus gives
    // the current one.
    bool Saw(int32_t status)
    {
        std::lock_guard lock(mutex);
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
    uint64_t Dropped(int kind)
    {
        std::lock_guard lock(mutex);
        return dropped[kind];
    }
    std::mutex mutex;
    std::vector<int32_t> statuses;
    uint64_t dropped[2] = {0, 0};
};

struct Sink {
    std::mutex mutex;
    std::vector<Clock::time_point> videoAt;
    std::vector<int64_t> videoTimes;
    int audio = 0;
    // The two 64-bit values that the newest video sample returned for 25001. The pacing test
    // compares the first with that sample's timestamp.
    int64_t stamp25001[2] = {0, 0};
    int Video()
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(videoAt.size());
    }
    int Audio()
    {
        std::lock_guard lock(mutex);
        return audio;
    }
    // The first callback takes audio, the second video. Both capture this, so the Sink has to
    // outlive the player's deliveries; the tests declare it before the player.
    void Attach(IMediaStreamPlayer& player)
    {
        player.SetSampleCallbacks(
            [this](IQMediaSample*) {
                std::lock_guard lock(mutex);
                ++audio;
            },
            [this](IQMediaSample* s) {
                std::lock_guard lock(mutex);
                videoAt.push_back(Clock::now());
                // A sample without frame info still counts in videoAt but adds no time, so the two
                // vectors share indexes just as long as each sample carries its info.
                if (auto* info = s->GetFrameInfo())
                    videoTimes.push_back(info->timestamp);
                s->GetValue(25001, stamp25001, sizeof stamp25001);
            });
    }
};

// The login goes to httpPort even when another stream port is given, so a dead port is tried with
// a valid token. The player is returned idle, with its record set. The check inside is an EXPECT
// because a gtest ASSERT cannot be used in a function that returns a value.
std::shared_ptr<CLiveMediaStreamPlayer2> Make(Owner& owner, Sink& sink, int httpPort, const std::string& channel = "3",
                                              uint16_t port = 0)
{
    auto player = std::make_shared<CLiveMediaStreamPlayer2>(9);
    player->SetEvent(&owner);
    sink.Attach(*player);
    const LiveMediaSourceInfo info =
        livetest::LiveRecord(201, "127.0.0.1", port ? port : httpPort, channel, livetest::Login(httpPort));
    EXPECT_EQ(player->SetMediaSource(&info, sizeof info), 0);
    return player;
}

class LivePlayer2 : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        // Assigned before the base set-up runs, so that the arguments are in place when it does
        // its work.
        extraArgs = {"--no-tls"};
        orvsim::SimulatorTest::SetUpTestSuite();
    }
};

} // namespace

TEST_F(LivePlayer2, ShowsTheFirstKeyFrameAtOnceThenPacesFramesInRealTime)
{
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, sim().httpPort());
    EXPECT_STREQ(player->GetName(), "zlive2");
    ASSERT_EQ(player->Play(0), 0);
    EXPECT_EQ(player->Play(0), ZCOM_S_FALSE);
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.Saw(LIVE_STATUS_CONNECTED); }, 10000));
    const auto connected = Clock::now();
    // The 400 ms allowed below are less than the 500 ms cache target read back in
    // TokenUpdateAndValues. A player that first filled its cache to the target from a real-time
    // stream would be expected to miss the limit.
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 1; }, 5000));
    EXPECT_LT(Clock::now() - connected, std::chrono::milliseconds(400)) << "first key frame through the fast path";
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    // Three seconds at 10 frames per second make about 30 pictures, plus the early key frame. The
    // range of 22 to 40 leaves room for a slow machine but not for unpaced output.
    const int shown = sink.Video();
    // 10 frames per second of stream time, presented on the clock.
    EXPECT_GE(shown, 22);
    EXPECT_LE(shown, 40);
    EXPECT_GT(sink.Audio(), 10);
    {
        std::lock_guard lock(sink.mutex);
        for (size_t i = 1; i < sink.videoTimes.size(); ++i)
            EXPECT_GT(sink.videoTimes[i], sink.videoTimes[i - 1]);
        // Sound because the lock is held: the stamp and the last time were written by the same
        // callback.
        EXPECT_EQ(sink.stamp25001[0], sink.videoTimes.back());
        // Intervals between presented frames follow the stream (100 ms)
        // once the cache is ready.
        const auto span = sink.videoAt.back() - sink.videoAt[sink.videoAt.size() - 11];
        // The span covers ten intervals: with 30 pictures it runs from index 19 to index 29,
        // nominally 1000 ms. Measuring at the end leaves out the start, where the first picture
        // comes early.
        EXPECT_GT(span, std::chrono::milliseconds(700));
        EXPECT_LT(span, std::chrono::milliseconds(1400));
    }
    EXPECT_EQ(player->Stop(), 0);
    // Read after Stop has returned, so a late sample would raise the count during the next 300 ms,
    // about three frame times.
    const int after = sink.Video();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sink.Video(), after);
    EXPECT_EQ(player->CacheEntryCount(), 0u);
}

TEST_F(LivePlayer2, PausedWindowKeepsAboutOneTargetFromAKeyFrame)
{
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, sim().httpPort());
    ASSERT_EQ(player->Pause(), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.Saw(LIVE_STATUS_CONNECTED); }, 10000));
    // Long enough for about 35 video frames, several groups of pictures, so a window that was
    // never trimmed would keep growing during the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(sink.Video(), 0) << "nothing is shown while paused";
    // A GOP of one second plus the 500 ms target, video and audio together.
    const size_t kept = player->CacheEntryCount();
    EXPECT_GT(kept, 3u);
    EXPECT_LT(kept, 60u);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 10; }, 5000));
    player->Stop();
}

TEST_F(LivePlayer2, TokenUpdateAndValues)
{
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, sim().httpPort());
    char token[512];
    ASSERT_EQ(player->GetValue(5, token, sizeof token), 0);
    // The same token again is answered with ZCOM_S_FALSE, which tells "nothing changed" from a
    // real update. The size passed includes the terminating null.
    EXPECT_EQ(player->SetValue(5, token, std::strlen(token) + 1), ZCOM_S_FALSE);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 3; }, 10000));
    const std::string fresh = livetest::Login(sim().httpPort());
    EXPECT_EQ(player->SetValue(5, fresh.c_str(), fresh.size() + 1), 0);
    ASSERT_EQ(player->GetValue(5, token, sizeof token), 0);
    EXPECT_EQ(std::string(token), fresh);
    const LiveMediaSourceInfo* held = player->GetSource()->GetMediaSource(nullptr);
    EXPECT_EQ(std::string(held->authToken), fresh) << "the running source uses it from its next connection";
    // Buffers that are too small are refused outright: 100 bytes for the token here, and 4 bytes
    // for the 64-bit target below.
    EXPECT_EQ(player->GetValue(5, token, 100), ZCOM_E_INVALIDARG);
    int64_t target = 0;
    EXPECT_EQ(player->GetValue(20103, &target, 4), ZCOM_E_INVALIDARG);
    ASSERT_EQ(player->GetValue(20103, &target, 8), 0);
    EXPECT_EQ(target, 500);
    EXPECT_EQ(player->EnableTimeControl(false, 0), 0);
    EXPECT_EQ(player->EnableTimeControl(false, 0), ZCOM_S_FALSE);
    // Without time control the frames stop waiting for the clock, but the simulator still sends
    // them in real time, so five more take about half a second.
    const int before = sink.Video();
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= before + 5; }, 5000)) << "frames flow unpaced";
    player->Stop();
}

TEST_F(LivePlayer2, DisconnectFlushesTheCache)
{
    boost::asio::io_context io;
    // Port 0 lets the system choose a free port. Once the acceptor is closed nothing listens
    // there, so connecting to it fails quickly.
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const uint16_t dead = a.local_endpoint().port();
    a.close();
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, sim().httpPort(), "3", dead);
    // With no quick retries the first failure is reported as Disconnected, and the 1000 ms wait
    // leaves time to read the status before the next attempt.
    const uint32_t retry[2] = {0, 1000};
    ASSERT_EQ(player->SetValue(20106, retry, 8), 0);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.Saw(LIVE_STATUS_DISCONNECTED); }, 5000));
    EXPECT_EQ(player->GetStatus(), static_cast<int32_t>(LIVE_STATUS_DISCONNECTED));
    EXPECT_EQ(player->CacheEntryCount(), 0u);
    player->Stop();
}

TEST(LivePlayer2Flood, OverfullCacheDropsToTheNearestKeyFrame)
{
    // Unpaced: stream time runs far ahead of the clock, so the cache overflows.
    auto sim = orvsim::Simulator::start("demo", {"--no-tls", "--live-speed", "0"});
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, sim->httpPort());
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.Dropped(0) > 0; }, 15000));
    EXPECT_GT(owner.Dropped(1), 0u) << "audio older than the cut is dropped too";
    // Bounded by target + margin + one GOP, whatever the flood.
    for (int i = 0; i < 10; ++i) {
        // Ten readings over about a second, since a single one could fall just after a cut.
        EXPECT_LT(player->CacheEntryCount(), 400u);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    player->Stop();
}

TEST(LivePlayer2Limits, CacheHasAHardLimitWithoutKeyFrames)
{
    // Frames fed straight into the player: one key frame, then thousands of
    // frames of equal time, which the time rules never cut.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const uint16_t dead = a.local_endpoint().port();
    a.close();
    Owner owner;
    auto player = std::make_shared<CLiveMediaStreamPlayer2>(9);
    player->SetEvent(&owner);
    const LiveMediaSourceInfo info = livetest::LiveRecord(201, "127.0.0.1", dead, "3", "sid");
    ASSERT_EQ(player->SetMediaSource(&info, sizeof info), 0);
    // The minute of waiting keeps the source from reconnecting, and reporting again, while the
    // loop below feeds frames.
    const uint32_t retry[2] = {0, 60000};
    player->SetValue(20106, retry, 8);
    ASSERT_EQ(player->Play(0), 0);
    // Let the source give up first so that its Disconnected flush does not
    // race with the frames fed here.
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.Saw(LIVE_STATUS_DISCONNECTED); }, 5000));

    uint8_t header[56] = {};
    wendix::FrameHeader h{};
    h.fourcc = FourccFromText("w264");
    h.width = 320;
    h.height = 240;
    h.timestamp = 1700000000000LL;
    h.payloadSize = 64;
    // Filler, not a decodable picture: the test looks at cache entries and drop counts, not at
    // samples.
    std::vector<uint8_t> payload(64, 0x11);
    for (int i = 0; i < 5000; ++i) {
        // Frames 0 and 2000 are marked as key frames and all 5000 share one timestamp, so the
        // cache can only be held down by counting entries.
        h.keyFrame = i == 0 || i == 2000 ? 1 : 0;
        std::memcpy(header, &h, 56);
        ASSERT_EQ(player->OnVideoFrame(nullptr, header, payload.data()), 0);
        // Checked after every frame, so an overshoot that a later drop would hide is still caught.
        // Reaching the limit exactly is allowed.
        ASSERT_LE(player->CacheEntryCount(), CLiveMediaStreamPlayer2::kCacheEntryLimit);
    }
    EXPECT_GT(owner.Dropped(0), 0u);
    player->Stop();
}
