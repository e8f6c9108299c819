// The caching live player decoding real H.264 and H.265 simulator streams
// into a recording sink: pacing against an injected clock, pause and resume,
// the cache caps and the overflow rule with a stalled decoder, and the flush
// when the simulator drops the stream.
#include "livecache/livemediastreamplayer2.h"
#include "live_test_support.h"

#include <zcom/result_codes.h>
#include <zplayer/sampleinterfaces.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace zplayer;
using CachePlayer = zplayer::CLiveMediaStreamPlayer2;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new livetest::EngineEnvironment);

constexpr int64_t kMs = 1000000;

// Steady clock that a test can move forward.
struct TestClock {
    std::atomic<int64_t> offset{0};
    int64_t Now() const { return zplayer::SteadyClockNs() + offset.load(); }
};

// The owner's side: status reports, with the cache as it stood when a
// disconnection was reported, and the frame-dropped counts.
class Owner : public IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(IMediaStreamPlayer*, int32_t status, int32_t) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
        if (status == LIVE_STATUS_DISCONNECTED && player) {
            cacheAtDisconnect.push_back(player->GetCacheEntryCount());
            readyAtDisconnect.push_back(player->IsCacheReady());
        }
    }
    void OnNotify(IMediaStreamPlayer*, uint32_t id, const void* data, uint64_t) override
    {
        if (id != MEDIA_EVENT_FRAME_DROPPED || !data)
            return;
        uint32_t record[2];
        std::memcpy(record, data, sizeof record);
        std::lock_guard lock(mutex);
        (record[0] == MEDIA_KIND_VIDEO ? droppedVideo : droppedAudio) += record[1];
    }
    void NegotiateVideoDecode(IMediaStreamPlayer*, const MediaFrameInfo*, int32_t*, uint32_t*) override {}
    bool AllowVideoDecode(IMediaStreamPlayer*, int32_t, const MediaFrameInfo*) override { return true; }
    int Count(int32_t status)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), status));
    }
    uint32_t DroppedVideo()
    {
        std::lock_guard lock(mutex);
        return droppedVideo;
    }

    CachePlayer* player = nullptr;
    std::mutex mutex;
    std::vector<int32_t> statuses;
    std::vector<size_t> cacheAtDisconnect;
    std::vector<bool> readyAtDisconnect;
    uint32_t droppedVideo = 0, droppedAudio = 0;
};

// Records every delivered sample with its stamps and the injected clock's
// time of delivery. `block` holds the video thread inside delivery, which
// stalls decoding like a slow renderer.
struct Sink {
    struct Shown {
        int64_t timestamp;
        int64_t at;
        int64_t sinceBase, lead, ahead;
    };
    std::mutex mutex;
    std::vector<Shown> video;
    int audio = 0;
    std::atomic<bool> block{false};
    const TestClock* clock = nullptr;

    size_t Video()
    {
        std::lock_guard lock(mutex);
        return video.size();
    }
    int Audio()
    {
        std::lock_guard lock(mutex);
        return audio;
    }
    void Attach(IMediaStreamPlayer& player)
    {
        player.SetSampleCallbacks(
            [this](IQMediaSample*) {
                std::lock_guard lock(mutex);
                ++audio;
            },
            [this](IQMediaSample* s) {
                int64_t range[2] = {}, timing[3] = {};
                s->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
                s->GetValue(SAMPLE_VALUE_SCHEDULE, timing, sizeof timing);
                {
                    std::lock_guard lock(mutex);
                    video.push_back({range[0], clock->Now(), timing[0], timing[1], timing[2]});
                }
                for (int i = 0; i < 2000 && block; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
    }
};

class LiveCachePlayer : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        extraArgs = {"--no-tls"};
        orvsim::SimulatorTest::SetUpTestSuite();
        // The simulator makes a channel's clips with the ffmpeg program on
        // its first stream; with an empty cache on a loaded machine (H.265 at
        // 720p) that takes longer than the cases' windows, which measure the
        // player. One picture of each channel first.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
        for (const char* channel : {"1", "2", "3"}) {
            auto player = std::make_shared<CachePlayer>(8);
            std::atomic<int> pictures{0};
            player->SetSampleCallbacks(nullptr, [&](IQMediaSample*) { ++pictures; });
            const LiveMediaSourceInfo info =
                livetest::LiveRecord(201, "127.0.0.1", sim().httpPort(), channel, livetest::Login(sim().httpPort()));
            if (player->SetMediaSource(&info, sizeof info) == 0 && player->Play(0) == 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                if (!livetest::WaitFor([&] { return pictures > 0; },
                                       static_cast<int>(std::max<int64_t>(0, left.count()))))
                    std::printf("channel %s: no picture while warming up\n", channel);
            }
            player->Stop();
            player->SetSampleCallbacks(nullptr, nullptr);
        }
    }
    void SetUp() override { sim().control("DELETE", "/faults"); }

    std::shared_ptr<CachePlayer> Make(const std::string& channel)
    {
        sink.clock = &clock;
        auto player = std::make_shared<CachePlayer>(9, [this] { return clock.Now(); });
        made.push_back(player);
        owner.player = player.get();
        player->SetEvent(&owner);
        sink.Attach(*player);
        const LiveMediaSourceInfo info =
            livetest::LiveRecord(201, "127.0.0.1", sim().httpPort(), channel, livetest::Login(sim().httpPort()));
        EXPECT_EQ(player->SetMediaSource(&info, sizeof info), 0);
        return player;
    }
    // A case that failed half-way leaves its players running: they are
    // stopped here, before the sink and owner they report to go, so they
    // neither reach freed memory nor the next case's sink.
    void TearDown() override
    {
        sink.block = false;
        for (auto& player : made) {
            player->Stop();
            player->SetSampleCallbacks(nullptr, nullptr);
            player->SetEvent(nullptr);
        }
    }

    std::vector<std::shared_ptr<CachePlayer>> made;
    TestClock clock;
    Owner owner;
    Sink sink;
};

} // namespace

TEST_F(LiveCachePlayer, PresentsH264AndH265AtTheStreamPace)
{
    struct Case {
        const char* channel;
        int fps;
    } cases[] = {{"3", 10}, {"2", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        {
            std::lock_guard lock(sink.mutex);
            sink.video.clear();
        }
        auto player = Make(c.channel);
        EXPECT_STREQ(player->GetName(), "zlive2");
        ASSERT_EQ(player->Play(0), 0);
        EXPECT_EQ(player->Play(0), ZCOM_S_FALSE);
        ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= static_cast<size_t>(c.fps * 4); }, 15000));
        player->Stop();
        EXPECT_EQ(player->GetPlayState(), 0);
        EXPECT_EQ(player->GetCacheEntryCount(), 0u);

        std::lock_guard lock(sink.mutex);
        const auto& v = sink.video;
        const int64_t interval = 1000 / c.fps;
        for (size_t i = 2; i < v.size(); ++i) {
            const int64_t stream = v[i].timestamp - v[i - 1].timestamp;
            const int64_t shown = (v[i].at - v[i - 1].at) / kMs;
            ASSERT_GE(stream, interval - 2) << i;
            // Frames at most 100 ms late go out at once, so single intervals
            // may be short; none is stretched beyond jitter of the machine.
            EXPECT_LE(shown, stream + 150) << "frame " << i;
            // Never shown ahead of its time: lead over the base minus the
            // time since the latch stays at the 2 ms lead or below.
            EXPECT_LE(v[i].ahead, 3) << "frame " << i;
            EXPECT_EQ(v[i].ahead, v[i].lead - v[i].sinceBase);
        }
        // Over the run the pace is the stream's, shortened by catch-up to one
        // half at most.
        const int64_t streamSpan = v.back().timestamp - v[2].timestamp;
        const int64_t shownSpan = (v.back().at - v[2].at) / kMs;
        EXPECT_GE(shownSpan, streamSpan / 2);
        EXPECT_LE(shownSpan, streamSpan + 150);
        // Late frames of the cache fill are caught up: the lateness shrinks.
        const int64_t lateEarly = -v[2].ahead;
        const int64_t lateLast = -v.back().ahead;
        EXPECT_LT(lateLast, lateEarly) << lateEarly << " -> " << lateLast;
        EXPECT_LT(lateLast, 600);
    }
}

TEST_F(LiveCachePlayer, PauseKeepsACacheAndResumeGoesOn)
{
    // Channel 3 of the demo scenario: 10 frames a second, a key frame every 10.
    constexpr int64_t kKeyIntervalMs = 1000, kFrameMs = 100;
    auto player = Make("3");
    int64_t target = 0;
    ASSERT_EQ(player->GetValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, &target, sizeof target), 0);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 10 && sink.Audio() >= 5; }, 15000));
    ASSERT_EQ(player->Pause(), 0);
    EXPECT_EQ(player->Pause(), ZCOM_S_FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t paused = sink.Video();
    // The paused window: cut to the newest key frame older than one cache
    // target before the newest frame. Once the first cut after the pause is
    // made, the cache begins with a key frame and spans at least the target
    // and at most the target plus one key-frame interval, whenever it is
    // looked at: the count of entries depends on that moment, the span's
    // bounds do not. Sampled over more than a cut's period, a cache that
    // kept everything since the pause would leave the bound.
    const auto windowed = [&] {
        bool oldestIsKey = false;
        return player->IsCacheReady() && player->HasCachedFrame(true, &oldestIsKey) && oldestIsKey &&
               player->GetCacheSpanMs() >= target;
    };
    ASSERT_TRUE(livetest::WaitFor(windowed, 10000)) << player->GetCacheSpanMs() << " ms";
    int64_t least = INT64_MAX, most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKeyIntervalMs + target);
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_TRUE(windowed()) << player->GetCacheSpanMs() << " ms";
        const int64_t span = player->GetCacheSpanMs();
        least = std::min(least, span);
        most = std::max(most, span);
        EXPECT_GT(player->GetCacheEntryCount(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(least, target);
    EXPECT_LT(most, target + kKeyIntervalMs + kFrameMs);
    EXPECT_EQ(sink.Video(), paused);
    ASSERT_EQ(player->Play(0), 0);
    EXPECT_TRUE(livetest::WaitFor([&] { return sink.Video() >= paused + 10; }, 10000));
    player->Stop();
}

TEST_F(LiveCachePlayer, ATimeStampJumpResetsTheBaseInsteadOfStalling)
{
    auto player = Make("3");
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 10; }, 15000));
    // Moving the clock 10 s on makes every cached frame look 10 s late.
    const int64_t jump = clock.Now();
    clock.offset += 10000 * kMs;
    const size_t before = sink.Video();
    EXPECT_TRUE(livetest::WaitFor([&] { return player->GetScheduleParams().clockBaseNs > jump; }, 5000));
    EXPECT_TRUE(livetest::WaitFor([&] { return sink.Video() >= before + 10; }, 5000));
    player->Stop();
}

TEST_F(LiveCachePlayer, CacheCapsDropTheOldestAndCountThem)
{
    struct Case {
        const char* name;
        size_t entries, bytes;
    } cases[] = {{"entries", 40, size_t{64} << 20}, {"bytes", 100000, 400000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.droppedVideo = owner.droppedAudio = 0;
        auto player = Make("1");
        player->SetCacheLimits(c.entries, c.bytes);
        sink.block = true;
        ASSERT_EQ(player->Play(0), 0);
        size_t maxEntries = 0, maxBytes = 0;
        const bool dropped = livetest::WaitFor(
            [&] {
                maxEntries = std::max(maxEntries, player->GetCacheEntryCount());
                maxBytes = std::max(maxBytes, player->GetCacheBytes());
                return owner.DroppedVideo() > 0;
            },
            15000);
        EXPECT_TRUE(dropped) << maxEntries << " entries, " << maxBytes << " bytes, shown " << sink.Video()
                             << ", statuses " << owner.statuses.size();
        EXPECT_LE(maxEntries, c.entries);
        EXPECT_LE(maxBytes, c.bytes);
        const size_t shown = sink.Video();
        sink.block = false;
        EXPECT_TRUE(livetest::WaitFor([&] { return sink.Video() >= shown + 5; }, 10000));
        player->Stop();
    }
}

TEST_F(LiveCachePlayer, OverfullCacheIsCutBackToAKeyFrame)
{
    auto player = Make("1");
    sink.block = true;
    ASSERT_EQ(player->Play(0), 0);
    size_t most = 0;
    const bool dropped = livetest::WaitFor(
        [&] {
            most = std::max(most, player->GetCacheEntryCount());
            return owner.DroppedVideo() > 0;
        },
        20000);
    EXPECT_TRUE(dropped);
    // Cut back to about a cache target (plus a group of pictures) from well
    // over target + margin.
    EXPECT_GT(most, player->GetCacheEntryCount());
    const size_t shown = sink.Video();
    sink.block = false;
    EXPECT_TRUE(livetest::WaitFor([&] { return sink.Video() >= shown + 5; }, 10000));
    player->Stop();
}

TEST_F(LiveCachePlayer, DroppedStreamFlushesTheCacheBeforeReporting)
{
    sim().control("POST", "/faults", R"({"kind":"close_mid_frame","after_frames":40,"channel":3,"count":1})");
    auto player = Make("3");
    const uint32_t retry[2] = {0, 1000}; // no quick retries: report at once, wait 1 s
    ASSERT_EQ(player->SetValue(MP_PROP_LIVE_CONNECTION_RETRY, retry, sizeof retry), 0);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.Count(LIVE_STATUS_DISCONNECTED) >= 1; }, 15000));
    {
        std::lock_guard lock(owner.mutex);
        ASSERT_FALSE(owner.cacheAtDisconnect.empty());
        EXPECT_EQ(owner.cacheAtDisconnect[0], 0u);
        EXPECT_FALSE(owner.readyAtDisconnect[0]);
    }
    const size_t shown = sink.Video();
    EXPECT_TRUE(livetest::WaitFor([&] { return owner.Count(LIVE_STATUS_CONNECTED) >= 2; }, 10000));
    EXPECT_TRUE(livetest::WaitFor([&] { return sink.Video() >= shown + 5; }, 10000));
    player->Stop();
}

TEST_F(LiveCachePlayer, TokenAndValues)
{
    auto player = Make("3");
    char token[512] = {};
    ASSERT_EQ(player->GetValue(5, token, sizeof token), 0);
    EXPECT_EQ(player->SetValue(5, token, std::strlen(token) + 1), ZCOM_S_FALSE);
    EXPECT_EQ(player->SetValue(5, "new-token", 10), 0);
    ASSERT_EQ(player->GetValue(5, token, sizeof token), 0);
    EXPECT_STREQ(token, "new-token");
    int64_t target = 0;
    EXPECT_EQ(player->GetValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, &target, 4), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->GetValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, &target, 8), 0);
    EXPECT_EQ(target, 500);
    EXPECT_EQ(player->GetValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, nullptr, 8), ZCOM_E_INVALIDARG);
}
