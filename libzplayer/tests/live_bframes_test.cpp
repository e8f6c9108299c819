// Both live players on simulator streams with B-frames (sent in decode
// order, stamped with presentation times as a camera stamps them): every
// picture carries its own time, the caching player's first key frame is
// shown before its cache is ready, a reconnect brings no picture of the
// stream that ended, and a camera code without a decoder here is reported
// once and not retried.
#include "core/media/fourcc.h"
#include "live/livemediastreamplayer.h"
#include "livecache/livemediastreamplayer2.h"
#include "live_test_support.h"
#include "snapshot_test_support.h"

#include <zcom/result_codes.h>
#include <zplayer/sampleinterfaces.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zplayer;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new livetest::EngineEnvironment);

class Owner : public IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(IMediaStreamPlayer*, int32_t status, int32_t code) override
    {
        std::lock_guard lock(mutex);
        statuses.emplace_back(status, code);
    }
    void OnNotify(IMediaStreamPlayer*, uint32_t id, const void* data, uint64_t) override
    {
        if (id != MEDIA_EVENT_UNSUPPORTED_FORMAT || !data)
            return;
        uint32_t record[3];
        std::memcpy(record, data, sizeof record);
        std::lock_guard lock(mutex);
        unsupported.push_back(record[1]);
    }
    // Frame threads, as the client asks for: the decoder then holds
    // pictures of its own besides the reordering delay.
    void NegotiateVideoDecode(IMediaStreamPlayer*, const MediaFrameInfo*, int32_t*, uint32_t* threads) override
    {
        *threads = 3;
    }
    bool AllowVideoDecode(IMediaStreamPlayer*, int32_t, const MediaFrameInfo*) override { return true; }
    int Count(int32_t status)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count_if(statuses.begin(), statuses.end(),
                                              [&](const auto& s) { return s.first == status; }));
    }
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> statuses;
    std::vector<uint32_t> unsupported;
};

// Every delivered picture: its time (25001), the time of its information
// block and of its frame record, and whether the caching player's cache was
// ready when it came.
struct Sink {
    struct Shown {
        int64_t range, info, record;
        bool cacheReady;
    };
    std::mutex mutex;
    std::vector<Shown> video;
    std::function<bool()> cacheReady;

    size_t Video()
    {
        std::lock_guard lock(mutex);
        return video.size();
    }
    std::vector<Shown> Copy()
    {
        std::lock_guard lock(mutex);
        return video;
    }
    void Attach(IMediaStreamPlayer& player)
    {
        player.SetSampleCallbacks(nullptr, [this](IQMediaSample* s) {
            int64_t range[2] = {};
            s->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
            VideoSampleInfo record;
            s->GetValue(SAMPLE_VALUE_FRAME_RECORD, &record, sizeof record);
            const VideoSampleInfo* info = s->GetFrameInfo();
            const bool ready = cacheReady ? cacheReady() : true;
            std::lock_guard lock(mutex);
            video.push_back({range[0], info ? info->timestamp : -1, record.timestamp, ready});
        });
    }
};

// One of the two live players, with what the cases read of it.
struct Player {
    std::shared_ptr<IMediaStreamPlayer> player;
    std::function<uint32_t()> connections; // connections its source has made
    std::function<bool()> cacheReady;
};

Player MakePlayer(bool caching)
{
    Player p;
    if (caching) {
        auto live2 = std::make_shared<CLiveMediaStreamPlayer2>(21);
        p.connections = [live2] { return live2->GetSource() ? live2->GetSource()->ConnectionSerial() : 0u; };
        p.cacheReady = [raw = live2.get()] { return raw->IsCacheReady(); };
        p.player = live2;
    } else {
        auto live = std::make_shared<CLiveMediaStreamPlayer>(22);
        p.connections = [live] { return live->GetSource() ? live->GetSource()->ConnectionSerial() : 0u; };
        p.player = live;
    }
    return p;
}

// Presentation order: each picture later than the one before, and every
// description of a picture gives the same time.
void ExpectPresentationOrder(const std::vector<Sink::Shown>& v)
{
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].info, v[i].range) << "picture " << i;
        EXPECT_EQ(v[i].record, v[i].range) << "picture " << i;
        if (i > 0) {
            EXPECT_GT(v[i].range, v[i - 1].range) << "picture " << i << " of " << v.size();
        }
    }
}

class LiveBFrames : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        scenario = snapshottest::WriteScenarioFile("live-bframes", "bframes", R"([
            {"channel": 1, "name": "Gate",
             "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                          "seconds": 2, "bframes": 2}]},
            {"channel": 2, "name": "Yard",
             "streams": [{"index": 0, "codec": "h265", "width": 320, "height": 240, "fps": 25, "gop": 25,
                          "seconds": 2, "bframes": 2}]}])");
        extraArgs = {"--no-tls"};
        orvsim::SimulatorTest::SetUpTestSuite();
    }
    void SetUp() override { sim().control("DELETE", "/faults"); }
    void TearDown() override
    {
        for (auto& p : made) {
            p->Stop();
            p->SetSampleCallbacks(nullptr, nullptr);
            p->SetEvent(nullptr);
        }
    }

    Player Start(bool caching, const std::string& channel, Owner& owner, Sink& sink, int64_t cacheMs = 500)
    {
        Player p = MakePlayer(caching);
        made.push_back(p.player);
        p.player->SetEvent(&owner);
        sink.cacheReady = p.cacheReady;
        sink.Attach(*p.player);
        const LiveMediaSourceInfo info =
            livetest::LiveRecord(201, "127.0.0.1", sim().httpPort(), channel, livetest::Login(sim().httpPort()));
        EXPECT_EQ(p.player->SetMediaSource(&info, sizeof info), 0);
        const uint32_t retry[2] = {3, 1000};
        EXPECT_EQ(p.player->SetValue(MP_PROP_LIVE_CONNECTION_RETRY, retry, sizeof retry), 0);
        if (caching) {
            EXPECT_EQ(p.player->SetValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, &cacheMs, sizeof cacheMs), 0);
        }
        EXPECT_EQ(p.player->Play(0), 0);
        return p;
    }

    std::vector<std::shared_ptr<IMediaStreamPlayer>> made;
};

struct Case {
    bool caching;
    const char* channel;
    const char* name;
};
const Case kCases[] = {
    {false, "1", "zlive H.264"}, {false, "2", "zlive H.265"}, {true, "1", "zlive2 H.264"}, {true, "2", "zlive2 H.265"}};

} // namespace

TEST_F(LiveBFrames, PicturesCarryTheirOwnTimesInPresentationOrder)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        Sink sink;
        Player p = Start(c.caching, c.channel, owner, sink);
        ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 60; }, 30000));
        p.player->Stop();
        ExpectPresentationOrder(sink.Copy());
    }
}

TEST_F(LiveBFrames, CachingPlayerShowsTheFirstKeyFrameBeforeItsCacheIsReady)
{
    // The cache fills for two seconds of stream; the first key frame goes
    // out at once through the decoder drain, and its repeat is not shown.
    for (const char* channel : {"1", "2"}) {
        SCOPED_TRACE(channel);
        Owner owner;
        Sink sink;
        Player p = Start(true, channel, owner, sink, 2000);
        ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 10; }, 30000));
        p.player->Stop();
        const auto v = sink.Copy();
        EXPECT_FALSE(v.front().cacheReady);
        ExpectPresentationOrder(v);
    }
}

TEST_F(LiveBFrames, ReconnectShowsNoPictureOfTheStreamThatEnded)
{
    // The stream is cut after 30 frames; the quick retry's stream starts over
    // with a key frame, later in time than every picture before the cut.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim().control("DELETE", "/faults");
        sim().control("POST", "/faults",
                      std::string(R"({"kind":"close_mid_frame","after_frames":30,"count":1,"channel":)") + c.channel +
                          "}");
        Owner owner;
        Sink sink;
        Player p = Start(c.caching, c.channel, owner, sink);
        ASSERT_TRUE(livetest::WaitFor([&] { return p.connections() >= 2; }, 30000));
        const size_t before = sink.Video();
        ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= before + 40; }, 30000));
        p.player->Stop();
        ExpectPresentationOrder(sink.Copy());
    }
}

TEST_F(LiveBFrames, CameraCodeWithoutADecoderIsReportedOnceAndNotRetried)
{
    for (bool caching : {false, true}) {
        SCOPED_TRACE(caching ? "zlive2" : "zlive");
        sim().control("DELETE", "/faults");
        sim().control("POST", "/faults", R"({"kind":"unknown_fourcc","fourcc":"AVM4","after_frames":10,"channel":1})");
        Owner owner;
        Sink sink;
        Player p = Start(caching, "1", owner, sink);
        ASSERT_TRUE(livetest::WaitFor([&] { return owner.Count(LIVE_STATUS_ERROR) >= 1; }, 30000));
        // Longer than a quick retry and the retry interval together: a source
        // that retried would have connected again by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(p.connections(), 1u);
        EXPECT_EQ(owner.Count(LIVE_STATUS_ERROR), 1);
        EXPECT_EQ(owner.Count(LIVE_STATUS_DISCONNECTED), 0);
        p.player->Stop();
        std::lock_guard lock(owner.mutex);
        ASSERT_EQ(owner.unsupported.size(), 1u);
        EXPECT_EQ(owner.unsupported[0], FourccFromText("AVM4"));
    }
}
