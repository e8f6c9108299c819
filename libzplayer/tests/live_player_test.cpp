// The live stream player decoding real H.264 and H.265 streams of the
// simulator into a recording sink: play, pause with the kept group of
// pictures, stop, reconnect reports and the live settings.
#include "live/livemediastreamplayer.h"
#include "live_test_support.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <future>

#include <chrono>
#include <limits>
#include <mutex>
#include <vector>

using namespace zplayer;

namespace {

// Plays simulator streams through CLiveMediaStreamPlayer and checks the statuses, notifications
// and decoded samples it delivers. The LivePlayer fixture shares one real-time simulator between
// its tests, and its Make wires an Owner and a Sink to a new player before the record is set. The
// tests then call Play or Pause and poll the recorded counts under a time limit, with locks or
// atomics between the test thread and the player's callbacks. The plain tests manage without the
// fixture: one reads defaults with no connection, one blocks the background thread, and one starts
// its own unpaced simulator.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new livetest::EngineEnvironment);

// The owner's side of a stream player: status reports and notifications.
class Owner : public IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(IMediaStreamPlayer*, int32_t status, int32_t code) override
    {
        std::lock_guard lock(mutex);
        statuses.emplace_back(status, code);
    }
    void OnNotify(IMediaStreamPlayer*, uint32_t id, const void*, uint64_t) override
    {
        std::lock_guard lock(mutex);
        notifications.push_back(id);
    }
    void NegotiateVideoDecode(IMediaStreamPlayer*, const MediaFrameInfo*, int32_t*, uint32_t*) override {}
    bool AllowVideoDecode(IMediaStreamPlayer*, int32_t, const MediaFrameInfo*) override { return true; }
    // Looks through all reports so far, so a status that lasted a moment is still found, and a
    // true answer says nothing about the present one.
    bool Saw(int32_t status)
    {
        std::lock_guard lock(mutex);
        for (auto& s : statuses)
            if (s.first == status)
                return true;
        return false;
    }
    std::mutex mutex;
    // Pairs of status and code, in the order they were reported.
    std::vector<std::pair<int32_t, int32_t>> statuses;
    std::vector<uint32_t> notifications;
};

// Records the decoded samples the player delivers.
struct Sink {
    std::mutex mutex;
    int video = 0, audio = 0;
    // Copied by value inside the callback, so a test can read it after the sample itself is gone.
    VideoSampleInfo lastVideo;
    VideoSampleInfo lastAudio;
    int Video()
    {
        std::lock_guard lock(mutex);
        return video;
    }
    int Audio()
    {
        std::lock_guard lock(mutex);
        return audio;
    }
    void Attach(IMediaStreamPlayer& player)
    {
        player.SetSampleCallbacks(
            [this](IQMediaSample* s) {
                std::lock_guard lock(mutex);
                ++audio;
                if (auto* info = s->GetFrameInfo())
                    lastAudio = *info;
            },
            [this](IQMediaSample* s) {
                std::lock_guard lock(mutex);
                ++video;
                if (auto* info = s->GetFrameInfo())
                    lastVideo = *info;
            });
    }
};

class LivePlayer : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        extraArgs = {"--no-tls"};
        orvsim::SimulatorTest::SetUpTestSuite();
    }
    // The player stops when the test lets go of it, also after a failed
    // assertion: its threads would otherwise go on calling the owner and
    // sink of a test that has ended.
    std::shared_ptr<CLiveMediaStreamPlayer> Make(Owner& owner, Sink& sink, int32_t type, const std::string& channel,
                                                 uint16_t port = 0)
    {
        // Ties Stop to the end of ownership. The destructor body runs before the player member is
        // released, so the player is still whole when it is stopped. Tests that have already
        // called Stop cause a second call here, which the player has to tolerate.
        struct Stopping {
            std::shared_ptr<CLiveMediaStreamPlayer> player = std::make_shared<CLiveMediaStreamPlayer>(7);
            ~Stopping() { player->Stop(); }
        };
        auto held = std::make_shared<Stopping>();
        // The aliasing constructor of shared_ptr: the handle points at the player but shares
        // ownership of the Stopping object. When the last copy goes, Stopping is destroyed and
        // stops the player. Returning held->player directly would drop Stopping at the end of this
        // function and stop the player before the test had used it.
        std::shared_ptr<CLiveMediaStreamPlayer> player(held, held->player.get());
        player->SetEvent(&owner);
        sink.Attach(*player);
        // Type 101 gets a fixed text and no login; the other type used here, 201, needs a session
        // from the simulator. An empty token would not do, as DefaultsAndRefusedTimeAxisOperations
        // shows.
        const std::string sid = type == 101 ? "x" : livetest::Login(sim().httpPort());
        const LiveMediaSourceInfo info =
            livetest::LiveRecord(type, "127.0.0.1", port ? port : sim().httpPort(), channel, sid);
        EXPECT_EQ(player->SetMediaSource(&info, sizeof info), 0);
        return player;
    }
};

} // namespace

TEST_F(LivePlayer, DecodesH264VideoAndG711AudioOfASecondGenerationStream)
{
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, 201, "3");
    EXPECT_STREQ(player->GetName(), "zlive");
    ASSERT_EQ(player->Play(0), 0);
    EXPECT_EQ(player->Play(0), ZCOM_S_FALSE);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 12 && sink.Audio() >= 5; }, 15000));
    {
        // The player is still running and may replace both records, so the checks hold the sink's
        // lock to read one consistent state.
        std::lock_guard lock(sink.mutex);
        EXPECT_EQ(sink.lastVideo.kind, MEDIA_KIND_VIDEO);
        EXPECT_EQ(sink.lastVideo.width, 640);
        EXPECT_EQ(sink.lastVideo.height, 480);
        EXPECT_GT(sink.lastVideo.timestamp, 1600000000000LL);
        EXPECT_EQ(sink.lastAudio.kind, MEDIA_KIND_AUDIO);
    }
    EXPECT_TRUE(owner.Saw(LIVE_STATUS_CONNECTING));
    EXPECT_TRUE(owner.Saw(LIVE_STATUS_CONNECTED));
    EXPECT_EQ(player->GetStatus(), static_cast<int32_t>(LIVE_STATUS_CONNECTED));
    uint8_t block[260];
    ASSERT_EQ(player->CopyStatusBlock(block), 0);
    uint32_t status;
    // The first four bytes of the block hold the response status, here HTTP's 200. The copy
    // through memcpy avoids reading a byte array as an integer.
    std::memcpy(&status, block, 4);
    EXPECT_EQ(status, 200u);

    // Statistics: a frame rate near the stream's 10 fps after a few seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    // Starts at zero, so a call that succeeded without writing would fail the lower bound. The
    // limits are half and double the nominal 10 frames per second.
    float fps = 0;
    ASSERT_EQ(player->GetValue(MP_PROP_SOURCE_FRAME_RATE, &fps, 4), 0);
    EXPECT_GT(fps, 5.0f);
    EXPECT_LT(fps, 20.0f);

    EXPECT_EQ(player->Stop(), 0);
    EXPECT_EQ(player->GetPlayState(), 0);
    // Taken after Stop has returned. The next 500 ms would bring about five more pictures if the
    // decoding thread were still at work.
    const int after = sink.Video();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sink.Video(), after) << "no sample after Stop";
}

TEST_F(LivePlayer, DecodesH265OfAFirstGenerationStream)
{
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, 101, "2");
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 10; }, 15000));
    {
        std::lock_guard lock(sink.mutex);
        // Channel 2 has another size than the 640 by 480 of channel 3, so this also shows that the
        // requested channel was the one decoded.
        EXPECT_EQ(sink.lastVideo.width, 1280);
        EXPECT_EQ(sink.lastVideo.height, 720);
    }
    player->Stop();
}

TEST_F(LivePlayer, PauseKeepsTheNewestPicturesAndPlayShowsThemAtOnce)
{
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, 201, "3");
    // From stopped, Pause connects but shows nothing.
    ASSERT_EQ(player->Pause(), 0);
    EXPECT_EQ(player->Pause(), ZCOM_S_FALSE);
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.Saw(LIVE_STATUS_CONNECTED); }, 10000));
    // Longer than the one second between key frames, so at least one key frame should arrive
    // during the pause and the kept group has something to start from.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(sink.Video(), 0);
    // Taken before Play, so the measured time includes the call itself.
    const auto resumed = std::chrono::steady_clock::now();
    ASSERT_EQ(player->Play(0), 0);
    // The kept group ends in the newest picture of the pause, shown before
    // the next live frame (10 fps) could have been decoded from scratch.
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 1; }, 5000));
    // One second is the distance between key frames. A player that had kept nothing might have to
    // wait that long for a picture it can start from.
    EXPECT_LT(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(1000));
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 5; }, 5000));
    // Playing to paused: decoding stops.
    ASSERT_EQ(player->Pause(), 0);
    // A picture already in the decoder may still come out after Pause returns. The 150 ms let it
    // pass before the count is taken; the 800 ms after it would show about eight pictures if
    // decoding went on.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const int paused = sink.Video();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(sink.Video(), paused);
    player->Stop();
}

TEST_F(LivePlayer, KeyFrameModeDecodesOnlyKeyFrames)
{
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, 201, "3");
    // Set before Play, so the mode holds from the first frame. Repeating it returns ZCOM_S_FALSE,
    // since nothing changes.
    EXPECT_EQ(player->SetFramePlaybackMode(1, 0), 0);
    EXPECT_EQ(player->SetFramePlaybackMode(1, 0), ZCOM_S_FALSE);
    ASSERT_EQ(player->Play(0), 0);
    // The demo channel has one key frame per second.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const int shown = sink.Video();
    // In 3.5 seconds three or four key frames are due, fewer if connecting is slow. The upper
    // limit of 5 is far below the roughly 35 pictures of full decoding.
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 5);
    player->Stop();
}

TEST_F(LivePlayer, UnreachableServerIsReportedDisconnectedAndRetried)
{
    const orvsim::RefusingPort refusing;
    const uint16_t dead = refusing.port();
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, 201, "3", dead);
    // One quick retry, then waits of 1000 ms. Disconnected comes after the quick retry has failed
    // too, and the status is read during the wait that follows.
    const uint32_t retry[2] = {1, 1000};
    ASSERT_EQ(player->SetValue(MP_PROP_LIVE_CONNECTION_RETRY, retry, 8), 0);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.Saw(LIVE_STATUS_DISCONNECTED); }, 5000));
    EXPECT_EQ(player->GetStatus(), static_cast<int32_t>(LIVE_STATUS_DISCONNECTED));
    player->Stop();
    EXPECT_EQ(sink.Video(), 0);
}

TEST(LivePlayerValues, DefaultsAndRefusedTimeAxisOperations)
{
    auto player = std::make_shared<CLiveMediaStreamPlayer>(1);
    uint32_t pair[2];
    ASSERT_EQ(player->GetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, pair, 8), 0);
    EXPECT_EQ(pair[0], 60000u);
    EXPECT_EQ(pair[1], 30000u);
    ASSERT_EQ(player->GetValue(MP_PROP_LIVE_CONNECTION_RETRY, pair, 8), 0);
    // Five quick retries, then 30000 ms between cycles.
    EXPECT_EQ(pair[0], 5u);
    EXPECT_EQ(pair[1], 30000u);
    int64_t v64 = 0;
    ASSERT_EQ(player->GetValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, &v64, 8), 0);
    EXPECT_EQ(v64, 500);
    ASSERT_EQ(player->GetValue(MP_PROP_LIVE_MAX_BUFFER, &v64, 8), 0);
    EXPECT_EQ(v64, 3000);
    int32_t v32 = 0;
    ASSERT_EQ(player->GetValue(MP_PROP_LIVE_MAX_SEEKBACK, &v32, 4), 0);
    EXPECT_EQ(v32, 1000);
    // The pair needs all 8 bytes: half the size is refused, and so is a null buffer of the right
    // size.
    EXPECT_EQ(player->GetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, pair, 4), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->GetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, nullptr, 8), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->GetStatus(), 0);

    const uint32_t shortTimeouts[2] = {500, 200};
    ASSERT_EQ(player->SetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, shortTimeouts, 8), 0);
    ASSERT_EQ(player->GetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, pair, 8), 0);
    EXPECT_EQ(pair[0], 500u) << "stored as given; raised when handed to the source";

    EXPECT_EQ(player->SetRate(1.0f, 0), 0);
    // As a float this is the next value above 1, about 1.00000012, so the player must compare with
    // a tolerance and not for equality.
    EXPECT_EQ(player->SetRate(1.0000001f, 0), 0);
    EXPECT_EQ(player->SetRate(0.5f, 0), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(player->SetRate(2.0f, 0), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(player->Seek(0, 0), 0);
    // Zero and negative positions are accepted, and the first positive one is refused.
    EXPECT_EQ(player->Seek(-5, 0), 0);
    EXPECT_EQ(player->Seek(1, 0), ZCOM_E_NOTSUPPORTED);
    // Time control is on from the start and cannot be switched off here, so enabling it changes
    // nothing and disabling it is refused. CLiveMediaStreamPlayer2 does accept the switch.
    EXPECT_EQ(player->EnableTimeControl(true, 0), ZCOM_S_FALSE);
    EXPECT_EQ(player->EnableTimeControl(false, 0), ZCOM_E_NOTSUPPORTED);
    EXPECT_TRUE(player->IsTimeControlEnabled());
    EXPECT_EQ(player->SetDirection(0, 0), 0);
    EXPECT_EQ(player->SetDirection(2, 0), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(player->Step(1), ZCOM_E_NOTSUPPORTED);

    // An invalid record is refused; Play without a usable record fails and
    // leaves the player stopped.
    LiveMediaSourceInfo info = livetest::LiveRecord(201, "127.0.0.1", 80, "3", "");
    // The record is refused for its empty token. Nothing of it may be kept, which is why Play then
    // fails and GetSource still returns null.
    EXPECT_EQ(player->SetMediaSource(&info, sizeof info), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->Play(0), ZCOM_E_FAIL);
    EXPECT_EQ(player->GetPlayState(), 0);
    EXPECT_EQ(player->GetSource(), nullptr);
    // Goes in as the capacity and comes back as the size needed. Ten bytes are too few for the
    // record, while a null buffer asks for the size alone and succeeds.
    uint64_t size = 10;
    char small[10];
    EXPECT_EQ(player->CopyMediaSource(small, &size), ZCOM_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(player->CopyMediaSource(nullptr, &size), 0);
    EXPECT_EQ(size, sizeof(LiveMediaSourceInfo));
}

TEST(LivePlayerTimers, PlayerReleasedWhileItsStatisticsTimerWaitsIsDestroyedAtOnce)
{
    // The statistics timers run on the single background thread. Holding that
    // thread keeps the cancelled timer waits of Stop queued: a wait that held
    // the player strongly would keep it alive until the thread is free.
    auto bg = CIoServiceManager::GetInstance().GetIoService(IO_SERVICE_BG);
    ASSERT_TRUE(bg);
    std::promise<void> release;
    std::promise<void> holding;
    // The task announces that it runs and then blocks, which occupies the single background thread
    // until release is set.
    boost::asio::post(*bg, [&] {
        holding.set_value();
        release.get_future().wait();
    });
    // Without this wait the player could start its timers before the thread is held, and the check
    // would depend on timing.
    holding.get_future().wait();

    const orvsim::RefusingPort refusing;
    const uint16_t dead = refusing.port();
    auto player = std::make_shared<CLiveMediaStreamPlayer>(7);
    const LiveMediaSourceInfo info = livetest::LiveRecord(201, "127.0.0.1", dead, "3", "sid");
    ASSERT_EQ(player->SetMediaSource(&info, sizeof info), 0);
    ASSERT_EQ(player->Play(0), 0);
    EXPECT_EQ(player->Stop(), 0);
    // The weak pointer watches the player without keeping it alive. After the reset it has expired
    // only if no queued handler, source or thread still owns the player.
    const std::weak_ptr<CLiveMediaStreamPlayer> weak = player;
    player.reset();
    EXPECT_TRUE(weak.expired());
    // Comes after the check on purpose: freeing the thread earlier would let the queued waits
    // finish and hide a strong reference.
    release.set_value();
}

TEST(LivePlayerFlood, FullVideoQueueDropsWholeGroupsAndDecodingResumesAtAKeyFrame)
{
    // An unpaced stream against a sink that holds the video thread: the
    // 60-entry queue overflows and whole leading GOP parts are dropped. The
    // first picture holds the thread until the drop is reported, so the
    // overflow does not hang on how fast this machine decodes.
    auto sim = orvsim::Simulator::start("demo", {"--no-tls", "--live-speed", "0"});
    // Adds a running total of dropped video frames to the recording of Owner. The total is atomic
    // because the sample callback and the test thread both poll it while the player adds to it.
    class DropOwner : public Owner {
    public:
        std::atomic<uint64_t> droppedVideo{0};
        void OnNotify(IMediaStreamPlayer* p, uint32_t id, const void* data, uint64_t size) override
        {
            Owner::OnNotify(p, id, data, size);
            if (id == MEDIA_EVENT_FRAME_DROPPED && data) {
                uint32_t pair[2];
                std::memcpy(pair, data, 8);
                // The event data is a kind and a count, so {MEDIA_KIND_VIDEO, 12} adds 12, and
                // drops of other kinds are left out.
                if (pair[0] == MEDIA_KIND_VIDEO)
                    droppedVideo += pair[1];
            }
        }
    } owner;
    auto player = std::make_shared<CLiveMediaStreamPlayer>(7);
    player->SetEvent(&owner);
    std::atomic<int> shown{0};
    std::atomic<bool> firstWasKey{false};
    player->SetSampleCallbacks(nullptr, [&](IQMediaSample* s) {
        // True for the first picture alone, because the old value is compared before the increment
        // counts.
        if (shown++ == 0) {
            firstWasKey = s->GetFrameInfo() && (s->GetFrameInfo()->flags & 1u) != 0;
            // Blocks inside the callback, so the video queue is not emptied while the stream goes
            // on filling it. The 20 second limit keeps a player that never drops from hanging
            // here.
            livetest::WaitFor([&] { return owner.droppedVideo.load() > 0; }, 20000);
        }
        // Holds output to about 33 pictures per second at most, so the queue stays under pressure
        // after the first overflow.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    const LiveMediaSourceInfo info =
        livetest::LiveRecord(201, "127.0.0.1", sim->httpPort(), "3", livetest::Login(sim->httpPort()));
    ASSERT_EQ(player->SetMediaSource(&info, sizeof info), 0);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return owner.droppedVideo.load() > 0; }, 30000));
    // A second picture can appear only after the first callback has returned, so a count above 1
    // proves that the video thread went on.
    EXPECT_TRUE(livetest::WaitFor([&] { return shown.load() > 1; }, 10000)) << "decoding goes on after the drop";
    EXPECT_TRUE(firstWasKey.load());
    // The callback writes to shown and firstWasKey by reference, so the player has to be stopped
    // before they go out of scope.
    EXPECT_EQ(player->Stop(), 0);
}

TEST_F(LivePlayer, FlushAndSettingsWhilePlaying)
{
    Owner owner;
    Sink sink;
    auto player = Make(owner, sink, 201, "3");
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() >= 3; }, 10000));
    EXPECT_EQ(player->Flush(), 0);
    // Decoding resumes from the next key frame after the flush.
    const int flushed = sink.Video();
    // Five seconds cover several key frames at one per second.
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.Video() > flushed; }, 5000));

    // A priority the system refuses leaves the setting unchanged.
    int32_t before = 0;
    ASSERT_EQ(player->GetValue(MP_PROP_VIDEO_DECODE_PRIORITY, &before, 4), 0);
    EXPECT_EQ(before, 4);
    const int32_t normal = 3;
    // Whether the system grants the change depends on the machine, so both results are accepted.
    // The stored value has to agree with the result: 3 after success, still 4 after ZCOM_E_FAILED.
    const ZRESULT rc = player->SetValue(MP_PROP_VIDEO_DECODE_PRIORITY, &normal, 4);
    int32_t after = 0;
    ASSERT_EQ(player->GetValue(MP_PROP_VIDEO_DECODE_PRIORITY, &after, 4), 0);
    if (rc == 0)
        EXPECT_EQ(after, 3);
    else {
        EXPECT_EQ(rc, ZCOM_E_FAILED);
        EXPECT_EQ(after, 4);
    }
    const uint8_t on = 1;
    EXPECT_EQ(player->SetValue(MP_PROP_MTS_ENABLE, &on, 1), 0);
    // Starts at 0, so reading 1 shows that the setting was really written back.
    uint8_t enabled = 0;
    ASSERT_EQ(player->GetValue(MP_PROP_MTS_ENABLE, &enabled, 1), 0);
    EXPECT_EQ(enabled, 1);
    // Starts at 7 for the same reason: a call that left it untouched would not pass the check for
    // 0.
    uint32_t gop = 7;
    ASSERT_EQ(player->GetValue(MP_PROP_MTS_STATUS, &gop, 4), 0);
    EXPECT_EQ(gop, 0u);
    player->Stop();
}
