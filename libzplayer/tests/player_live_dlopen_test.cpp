// A live camera seen from a host: libzplayer.so loaded with dlopen, the
// player object (CMediaPlayer2) made through its export and played from a
// simulator camera with B-frames to a host-shaped sink: status reports and
// pictures in presentation order; a host that stops the player, or drops its
// last reference, from inside a status report.
#include "SimulatorFixture.h"

#include "host_engine_support.h"
#include "host_sink_support.h"

#include <zplayer/mediaservice.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>
#include <zplayer/sampleinterfaces.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zplayer;

// FFmpeg is not built with ThreadSanitizer: the decoder's frame threads hand
// buffers over through atomics the tool cannot see (as the engine tests say).
extern "C" __attribute__((used)) const char* __tsan_default_suppressions()
{
    // The sanitizer runtime finds this function by its unmangled name and reads one suppression
    // per line. Nothing in the program calls it, so the used attribute keeps it from being
    // dropped.
    return "race:libavcodec.so\n"
           "race:libavutil.so\n";
}

namespace {

// Stream statuses as a host reads them from the status event.
constexpr int32_t kConnecting = 2;
constexpr int32_t kConnected = 3;

// Polls about every 5 ms without holding a lock, so a predicate must do its own locking or read
// atomics.
template <class Pred> bool WaitFor(Pred pred, int timeoutMs)
{
    // The steady clock keeps the timeout right even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, so a condition that became true during the final sleep
    // still counts.
    return pred();
}

// What a host does when the stream reports Connected.
enum class OnConnected { Nothing, Stop, Release };

class Sink final : public hosttest::HostSinkBase {
public:
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        // The payload may be read as a status record for this event id alone, so the rest is
        // turned away before the cast.
        if (id != MEDIA_EVENT_STREAM_STATUS_CHANGED || !data)
            return 0;
        const int32_t status = static_cast<const StreamStatusEventData*>(data)->status;
        {
            // The lock ends before the player is called below. OnVideoSample needs the same mutex,
            // so holding it across a Stop that waits for a sample in delivery would deadlock.
            std::lock_guard lock(m);
            statuses.push_back(status);
        }
        if (status == kConnected && onConnected != OnConnected::Nothing && player.load()) {
            // Taking the pointer out makes the reaction happen once. When the stopped player plays
            // again and reports Connected a second time, the pointer is null and playback goes on.
            IQMediaPlayer* p = player.exchange(nullptr);
            if (onConnected == OnConnected::Stop) {
                p->Stop();
                stopped = p;
            } else {
                // This gives up the test's own reference, so neither this function nor the test
                // may touch the player afterwards.
                released = p->Release();
            }
            // Set last: once the test sees it, stopped or released has already been stored.
            calledBack = true;
        }
        return 0;
    }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
        int64_t range[2] = {0, 0};
        sample->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
        std::lock_guard lock(m);
        // Keeps the start of the sample's time range, in order of delivery; the playback test
        // compares these values.
        pictures.push_back(range[0]);
        return 0;
    }
    ZRESULT OnAudioSample(IQMediaSample*) override { return 0; }
    // Asks for two decoder threads and leaves the acceleration choice as the player passed it in.
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo*, int32_t*, uint32_t* threads) override
    {
        *threads = 2;
        return 0;
    }
    size_t PictureCount()
    {
        std::lock_guard lock(m);
        return pictures.size();
    }

    // Guards pictures and statuses. The fields shared outside it are atomic, except onConnected,
    // which must be set before Play.
    std::mutex m;
    std::vector<int64_t> pictures;
    std::vector<int32_t> statuses;
    OnConnected onConnected = OnConnected::Nothing;
    std::atomic<IQMediaPlayer*> player{nullptr};
    std::atomic<IQMediaPlayer*> stopped{nullptr};
    std::atomic<bool> calledBack{false};
    // The start value cannot be mistaken for the 0 that releasing the last reference returns.
    std::atomic<uint32_t> released{~0u};
};

std::string WriteScenario()
{
    // At 25 frames a second for 2 seconds the stream holds 50 frames, and two B-frames between
    // references make decoding order differ from display order.
    const std::string text = R"({"name": "live-host", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "cameras": [{"channel": 1, "name": "Gate",
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 2, "bframes": 2}]}]}]})";
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's scenario.
    const auto path = std::filesystem::temp_directory_path() / ("live-host-" + std::to_string(::getpid()) + ".json");
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the simulator gets the path.
    std::ofstream(path) << text;
    return path.string();
}

// One simulator, one loaded library and one service are shared by the suite, while each test opens
// its own players.
class LiveHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sim = orvsim::Simulator::start(WriteScenario(), {"--no-tls"});
        // The simulator has to be running first: the session id is fetched from its port and later
        // used as the token.
        s_sid = orvsim::adminSessionId(s_sim->httpPort());
        hosttest::LoadEngine(&s_library, &s_create, &s_service);
    }
    static void TearDownTestSuite()
    {
        if (s_service)
            s_service->Release();
        s_service = nullptr;
        // The library stays loaded: its engine threads may still be winding down.
        s_sim.reset();
    }
    void SetUp() override
    {
        if (!s_sim || !s_create)
            GTEST_SKIP() << "no simulator or library";
    }

    // Returns a player with its source set but not yet playing; the caller owns the one reference.
    // The sinks are attached first, so the Connecting report is not missed. The sink must live
    // until its count is back at zero.
    IQMediaPlayer* Open(Sink& sink)
    {
        IQMediaPlayer* player = nullptr;
        // ASSERT macros need a function returning void, so failures here are recorded with EXPECT
        // and a null player is returned.
        EXPECT_EQ(s_create(&CLSID_MediaPlayer2, &IQMediaPlayer::kIid, reinterpret_cast<void**>(&player)), 0);
        if (!player)
            return nullptr;
        EXPECT_EQ(player->SetEvent(static_cast<IQMediaEvent*>(&sink)), 0);
        EXPECT_EQ(player->SetStreamSink(static_cast<IQMediaEvent*>(&sink)), 0);
        LiveMediaSourceInfo live{};
        live.type = 201;
        live.authType = 2;
        // Copies at most one byte less than the field; the zeroed record supplies the terminator.
        std::strncpy(live.authToken, s_sid.c_str(), sizeof live.authToken - 1);
        std::strcpy(live.host, "127.0.0.1");
        std::strcpy(live.channelId, "1");
        live.port = static_cast<uint16_t>(s_sim->httpPort());
        EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&live), sizeof live), 0);
        return player;
    }

    static std::unique_ptr<orvsim::Simulator> s_sim;
    static std::string s_sid;
    static void* s_library;
    static PFN_ZPlayerCreateInstance s_create;
    static IQMediaService* s_service;
};

std::unique_ptr<orvsim::Simulator> LiveHost::s_sim;
std::string LiveHost::s_sid;
void* LiveHost::s_library = nullptr;
PFN_ZPlayerCreateInstance LiveHost::s_create = nullptr;
IQMediaService* LiveHost::s_service = nullptr;

} // namespace

TEST_F(LiveHost, PlaysACameraWithBFramesToTheHostsSink)
{
    Sink sink;
    IQMediaPlayer* player = Open(sink);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Play(0), 0);
    // 50 pictures are two seconds at the scenario's rate, enough to cross many reordered groups.
    ASSERT_TRUE(WaitFor([&] { return sink.PictureCount() >= 50; }, 30000)) << sink.PictureCount();
    player->Stop();
    EXPECT_EQ(player->Release(), 0u);
    // The sink's references may come back a little after Release returns. Waiting matters because
    // the sink is about to leave the stack.
    EXPECT_TRUE(WaitFor([&] { return sink.refs == 0u; }, 10000));
    std::lock_guard lock(sink.m);
    // Stops the test here if there are fewer, since the next lines index both entries.
    ASSERT_GE(sink.statuses.size(), 2u);
    EXPECT_EQ(sink.statuses[0], kConnecting);
    EXPECT_EQ(sink.statuses[1], kConnected);
    // Delivery in decoding order would fail this. With two B-frames the frames arrive as 0, 3, 1,
    // 2; at index 2 the check would compare 1 with 3.
    for (size_t i = 1; i < sink.pictures.size(); ++i)
        EXPECT_GT(sink.pictures[i], sink.pictures[i - 1]) << "picture " << i;
}

TEST_F(LiveHost, HostMayStopOrReleaseThePlayerFromAStatusReport)
{
    for (OnConnected what : {OnConnected::Stop, OnConnected::Release}) {
        SCOPED_TRACE(what == OnConnected::Stop ? "Stop" : "Release");
        Sink sink;
        // Both this and the player pointer are set before Play, because the Connected report can
        // arrive while Play is still running.
        sink.onConnected = what;
        IQMediaPlayer* player = Open(sink);
        ASSERT_NE(player, nullptr);
        sink.player = player;
        ASSERT_EQ(player->Play(0), 0);
        // The call from inside the report returns (no lock of the player is
        // held while the host is called).
        ASSERT_TRUE(WaitFor([&] { return sink.calledBack.load(); }, 30000));
        if (what == OnConnected::Stop) {
            EXPECT_EQ(sink.stopped.load(), player);
            // The stopped player plays again.
            const size_t shown = sink.PictureCount();
            // The sink gave up its player pointer at the first report, so this run is not stopped
            // from inside the callback.
            ASSERT_EQ(player->Play(0), 0);
            EXPECT_TRUE(WaitFor([&] { return sink.PictureCount() >= shown + 10; }, 30000));
            player->Stop();
            EXPECT_EQ(player->Release(), 0u);
        } else {
            // Zero means the callback dropped the last reference. The local pointer is dead now,
            // so this branch makes no call through it.
            EXPECT_EQ(sink.released.load(), 0u);
        }
        EXPECT_TRUE(WaitFor([&] { return sink.refs == 0u; }, 10000)) << sink.refs;
    }
}
