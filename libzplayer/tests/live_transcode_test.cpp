// Both live players playing the simulator's H.264 stream (getstream.cgi)
// with transcoding switched on through their property store: the simulator's
// transcoding peer re-encodes the stream and its pictures, of the encoder
// size, reach the recording sink; switched off at run time the players decode
// the camera stream again; a peer that refuses the session turns transcoding
// off and the pictures keep coming, decoded directly.
#include "live/livemediastreamplayer.h"
#include "livecache/livemediastreamplayer2.h"
#include "live_test_support.h"
#include "transcode_test_support.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

using namespace zplayer;
using tctest::Peer;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new livetest::EngineEnvironment);

constexpr int kSourceWidth = 640; // channel 3 of the demo scenario
constexpr int kEncoderWidth = 160;
constexpr int kEncoderHeight = 96;

// The client's side: transcoding events and the pictures delivered, in order.
class Client : public IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(IMediaStreamPlayer*, int32_t, int32_t) override {}
    void OnNotify(IMediaStreamPlayer*, uint32_t id, const void* data, uint64_t) override
    {
        if (id != MEDIA_EVENT_MTS_ACTIVATED && id != MEDIA_EVENT_MTS_ERROR)
            return;
        // Event 17 carries a flag byte, event 18 a 32-bit result code.
        uint32_t v = 0;
        if (data)
            std::memcpy(&v, data, id == MEDIA_EVENT_MTS_ACTIVATED ? 1 : 4);
        std::lock_guard lock(mutex);
        events.emplace_back(id, v);
    }
    void NegotiateVideoDecode(IMediaStreamPlayer*, const MediaFrameInfo*, int32_t*, uint32_t*) override {}
    bool AllowVideoDecode(IMediaStreamPlayer*, int32_t, const MediaFrameInfo*) override { return true; }

    void Attach(IMediaStreamPlayer& player)
    {
        player.SetEvent(this);
        player.SetSampleCallbacks(nullptr, [this](IQMediaSample* s) {
            const VideoSampleInfo* info = s->GetFrameInfo();
            std::lock_guard lock(mutex);
            pictures.emplace_back(info ? info->width : -1, info ? info->height : -1);
        });
    }
    size_t Count(uint32_t id, uint32_t value)
    {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count(events.begin(), events.end(), std::pair<uint32_t, uint32_t>{id, value}));
    }
    size_t CountEvents(uint32_t id)
    {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](auto& e) { return e.first == id; }));
    }
    size_t Width(int w, size_t from = 0)
    {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (size_t i = from; i < pictures.size(); ++i)
            n += pictures[i].first == w;
        return n;
    }
    std::string Describe()
    {
        std::lock_guard lock(mutex);
        std::string out = "events:";
        for (auto& e : events)
            out += " " + std::to_string(e.first) + "=" + std::to_string(e.second);
        return out + ", pictures: " + std::to_string(pictures.size());
    }
    size_t Pictures()
    {
        std::lock_guard lock(mutex);
        return pictures.size();
    }
    std::vector<std::pair<int, int>> PicturesFrom(size_t from)
    {
        std::lock_guard lock(mutex);
        return {pictures.begin() + static_cast<std::ptrdiff_t>(std::min(from, pictures.size())), pictures.end()};
    }

    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> events;
    std::vector<std::pair<int, int>> pictures;
};

struct PlayerKind {
    const char* name;
    std::function<std::shared_ptr<IMediaStreamPlayer>()> make;
};

class LiveTranscoding : public ::testing::TestWithParam<PlayerKind> {
protected:
    void SetUp() override
    {
        Peer::Get().Reset();
        player = GetParam().make();
        client.Attach(*player);
        const uint16_t http = Peer::Get().sim().httpPort();
        const LiveMediaSourceInfo info = livetest::LiveRecord(201, "127.0.0.1", http, "3", livetest::Login(http));
        ASSERT_EQ(player->SetMediaSource(&info, sizeof info), 0);
        tctest::SetPatientTimeouts(*player);
    }
    void TearDown() override
    {
        if (player) {
            player->Stop();
            player->SetSampleCallbacks(nullptr, nullptr);
            player->SetEvent(nullptr);
        }
    }

    void SetTranscoding(bool on)
    {
        tctest::SetTranscodingValues(*player, on, kEncoderWidth, kEncoderHeight, Peer::Get().controlPort(),
                                     Peer::Get().streamPort());
    }
    bool Enabled() { return tctest::TranscodingEnabled(*player); }
    uint32_t GopLength() { return tctest::TranscodedGopLength(*player); }

    Client client;
    std::shared_ptr<IMediaStreamPlayer> player;
};

TEST_P(LiveTranscoding, TranscodedPicturesReachTheSinkAndDirectDecodingReturnsWhenSwitchedOff)
{
    SetTranscoding(true);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 1) == 1; }, 15000));
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth) >= 15; }, 15000));
    EXPECT_EQ(client.CountEvents(MEDIA_EVENT_MTS_ERROR), 0u);
    EXPECT_TRUE(Enabled());
    {
        // Once the session is up every picture is a transcoded one.
        std::lock_guard lock(client.mutex);
        const auto first = std::find_if(client.pictures.begin(), client.pictures.end(),
                                        [](auto& p) { return p.first == kEncoderWidth; });
        for (auto it = first; it != client.pictures.end(); ++it)
            EXPECT_EQ(*it, (std::pair<int, int>{kEncoderWidth, kEncoderHeight}));
    }
    // The peer got the camera frames under the H.264 code, a key frame
    // first, and the client's options once each.
    auto sent = Peer::Get().Requests("mts/frame");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0]["headers"][0][1], "Q264");
    EXPECT_EQ(sent[0]["headers"][1][1], "1");
    auto venc = Peer::Get().Requests("mts/option/venc");
    ASSERT_EQ(venc.size(), 1u);
    EXPECT_NE(venc[0]["body"].get<std::string>().find("\"width\": 160"), std::string::npos);
    EXPECT_EQ(Peer::Get().Requests("mts/option/hwdev").size(), 1u);
    // Length of the transcoded group of pictures (the peer's clip: 10).
    ASSERT_TRUE(tctest::WaitFor([&] { return GopLength() != 0; }, 10000));
    EXPECT_EQ(GopLength(), 10u);

    // Off at run time: the transcoder goes at the next key frame and camera
    // pictures follow.
    const size_t before = client.Pictures();
    const uint8_t off = 0;
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_ENABLE, &off, 1), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 0) == 1; }, 10000));
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Width(kSourceWidth, before) >= 15; }, 10000));
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(GopLength(), 0u);
    EXPECT_TRUE(tctest::WaitFor([] { return Peer::Get().Requests("mts/close").size() == 1; }, 5000));
    {
        // No transcoded picture once the camera's came back.
        const auto after = client.PicturesFrom(before);
        const auto firstDirect =
            std::find_if(after.begin(), after.end(), [](auto& p) { return p.first == kSourceWidth; });
        for (auto it = firstDirect; it != after.end(); ++it)
            EXPECT_EQ(it->first, kSourceWidth);
    }
    EXPECT_EQ(client.CountEvents(MEDIA_EVENT_MTS_ERROR), 0u);
}

TEST_P(LiveTranscoding, RefusedSessionTurnsTranscodingOffAndPicturesKeepComing)
{
    Peer::Get().AddFault({{"kind", "refuse"}, {"path", "mts/create"}});
    const uint32_t ready = 800;
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_GET_READY_TIMEOUT, &ready, 4), 0);
    SetTranscoding(true);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ERROR, 0xD1040500) == 1; }, 15000))
        << client.Describe();
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 0) == 1; }, 5000));
    EXPECT_FALSE(Enabled()) << "the player reports transcoding as off after the failure";
    const size_t before = client.Pictures();
    EXPECT_TRUE(tctest::WaitFor([&] { return client.Width(kSourceWidth, before) >= 15; }, 10000))
        << "decoding directly again";
    // Off stays off: no new attempts until the client asks again.
    const size_t creates = Peer::Get().Requests("mts/create").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Peer::Get().Requests("mts/create").size(), creates);
    EXPECT_EQ(client.Count(MEDIA_EVENT_MTS_ERROR, 0xD1040500), 1u);
    EXPECT_EQ(client.Width(kEncoderWidth), 0u);
    EXPECT_EQ(client.Count(MEDIA_EVENT_MTS_ACTIVATED, 1), 0u);
}

TEST_P(LiveTranscoding, UnreachableServiceIsReportedOnceAndTheClientCanAskAgain)
{
    // A control port where nothing listens and a short ready time-out: each
    // attempt ends in a failure report; the picture never stops.
    const uint32_t ready = 500;
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_GET_READY_TIMEOUT, &ready, 4), 0);
    SetTranscoding(true);
    MtsServerValue server{};
    std::strcpy(server.host, "127.0.0.1");
    server.port1 = 1; // privileged and unused on the test machine
    server.port2 = 1;
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_SERVER, &server, sizeof server), 0);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.CountEvents(MEDIA_EVENT_MTS_ERROR) >= 1; }, 15000));
    EXPECT_FALSE(Enabled());
    const size_t before = client.Pictures();
    EXPECT_TRUE(tctest::WaitFor([&] { return client.Width(kSourceWidth, before) >= 15; }, 10000));
    EXPECT_EQ(client.CountEvents(MEDIA_EVENT_MTS_ERROR), 1u);

    // Asked again with the right server: transcoding comes up.
    SetTranscoding(true);
    EXPECT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 1) == 1; }, 15000));
    EXPECT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth) >= 5; }, 15000));
}

// Stopping a transcoding player joins its video decoder thread, which waits
// for the transcoding session's close. With the network I/O thread held that
// close is never answered: Stop still returns once the close's bound has
// passed, with the control thread's warning.
TEST_P(LiveTranscoding, StopReturnsWhenTheSessionCloseIsNeverAnswered)
{
    auto& log = enginetest::EngineLogCapture();
    const uint32_t timeouts[2] = {3000, 10000};
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_CONNECTION_TIMEOUT, timeouts, sizeof timeouts), 0);
    SetTranscoding(true);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 1) == 1; }, 15000));
    enginetest::ServiceStall stall(zplayer::IO_SERVICE_NW);
    ASSERT_TRUE(stall.Held());
    auto stopped = std::async(std::launch::async, [&] { return player->Stop(); });
    // The bound is the connecting time-out (3000 ms) and 5000 ms.
    const bool returned = stopped.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const bool stillHeld = stall.Held();
    stall.Release();
    ASSERT_TRUE(returned) << "Stop waits for a close that never comes";
    EXPECT_TRUE(stillHeld) << "Stop returned only after the I/O thread was free";
    EXPECT_EQ(stopped.get(), 0);
    EXPECT_NE(log.Text().find("close ss: no answer within 8000 ms"), std::string::npos);
    EXPECT_TRUE(tctest::WaitFor([] { return Peer::Get().Requests("mts/close").size() == 1; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Players, LiveTranscoding,
    ::testing::Values(PlayerKind{"zlive", [] { return std::make_shared<CLiveMediaStreamPlayer>(11); }},
                      PlayerKind{"zlive2", [] { return std::make_shared<CLiveMediaStreamPlayer2>(12); }}),
    [](const ::testing::TestParamInfo<PlayerKind>& p) { return std::string(p.param.name); });

} // namespace
