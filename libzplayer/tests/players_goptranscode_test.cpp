// The first-generation GOP player playing a simulator recording (channel 3 of
// the demo scenario, H.264 640x480) with frame transcoding switched on through
// its values: once the simulator's transcoding peer is ready the pictures are
// the transcoded ones (of the encoder's size), switched off they are the
// recorded ones again; a peer that never gets ready turns transcoding off with
// the ready time-out and the pictures keep coming, decoded directly; a seek
// while transcoding goes on from the sought group's key frame.
#include "players/gopplaybackplayer.h"
#include "transcode_test_support.h"

#include <zcom/result_codes.h>
#include <zplayer/mediasourceinfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zplayer;
using tctest::Peer;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new tctest::EngineEnvironment);

constexpr int kSourceWidth = 640;
constexpr int kEncoderWidth = 160;
constexpr int kEncoderHeight = 96;

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Transcoding events, ready-to-play times and the pictures delivered, in order.
class Client : public IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(IMediaStreamPlayer*, int32_t, int32_t) override {}
    void OnNotify(IMediaStreamPlayer*, uint32_t id, const void* data, uint64_t) override
    {
        int64_t v = 0;
        if (data && (id == MEDIA_EVENT_MTS_ACTIVATED || id == MEDIA_EVENT_MTS_ERROR))
            std::memcpy(&v, data, id == MEDIA_EVENT_MTS_ACTIVATED ? 1 : 4);
        else if (data && id == MEDIA_EVENT_READY_TO_PLAY)
            std::memcpy(&v, data, 8);
        else if (data && id == MEDIA_EVENT_FRAME_STEP_COMPLETED)
            std::memcpy(&v, data, 4);
        else
            return;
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
            int64_t range[2] = {0, 0};
            s->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
            const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
            std::lock_guard lock(mutex);
            pictures.push_back({info ? info->width : -1, info ? info->height : -1, range[0], wall});
        });
    }
    size_t Count(uint32_t id, int64_t value)
    {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count(events.begin(), events.end(), std::pair<uint32_t, int64_t>{id, value}));
    }
    size_t CountEvents(uint32_t id)
    {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](auto& e) { return e.first == id; }));
    }
    bool Last(uint32_t id, int64_t* value)
    {
        std::lock_guard lock(mutex);
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == id) {
                *value = it->second;
                return true;
            }
        return false;
    }
    size_t Pictures()
    {
        std::lock_guard lock(mutex);
        return pictures.size();
    }
    size_t Width(int w, size_t from = 0)
    {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (size_t i = from; i < pictures.size(); ++i)
            n += pictures[i].width == w;
        return n;
    }

    struct Picture {
        int width;
        int height;
        int64_t time;
        int64_t wallMs; // when it was delivered (steady clock)
    };
    std::mutex mutex;
    std::vector<std::pair<uint32_t, int64_t>> events;
    std::vector<Picture> pictures;
};

class GopTranscoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        Peer::Get().Reset();
        player = CreatePlaybackGOPMediaStreamPlayer(21, 0x1000000);
        ASSERT_NE(player, nullptr);
        client.Attach(*player);
        const int http = Peer::Get().sim().httpPort();
        PlaybackMediaSourceInfo r{};
        r.type = 202;
        r.authType = 2;
        const std::string sid = orvsim::adminSessionId(http);
        std::memcpy(r.authToken, sid.data(), std::min(sid.size(), sizeof r.authToken - 1));
        std::strcpy(r.host, "127.0.0.1");
        r.port = static_cast<uint16_t>(http);
        std::strcpy(r.channelId, "3");
        r.dataType = 1;
        start = NowMs() / 1000 * 1000 - 300000;
        r.beginTime = start;
        ASSERT_EQ(player->SetMediaSource(&r, sizeof r), 0);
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

    void SetTranscoding(bool on, const char* encoderParams = "")
    {
        tctest::SetTranscodingValues(*player, on, kEncoderWidth, kEncoderHeight, Peer::Get().controlPort(),
                                     Peer::Get().streamPort(), encoderParams);
    }
    // Plays with transcoding on until `n` transcoded pictures came.
    void PlayTranscoded(size_t n, const char* encoderParams = "")
    {
        SetTranscoding(true, encoderParams);
        ASSERT_EQ(player->Play(0), 0);
        ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 1) == 1; }, 15000));
        ASSERT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth) >= n; }, 15000));
    }
    // Transcoded pictures are shown, the last at the given time or later.
    bool ShowsTranscodedFrom(int64_t time)
    {
        return tctest::WaitFor(
            [&] {
                std::lock_guard lock(client.mutex);
                return !client.pictures.empty() && client.pictures.back().width == kEncoderWidth &&
                       client.pictures.back().time >= time;
            },
            15000);
    }
    bool Enabled() { return tctest::TranscodingEnabled(*player); }
    uint32_t GopLength() { return tctest::TranscodedGopLength(*player); }

    Client client;
    std::shared_ptr<IMediaStreamPlayer> player;
    int64_t start = 0;
};

TEST_F(GopTranscoding, TranscodedPicturesWhileOnRecordedOnesAgainWhenSwitchedOff)
{
    SetTranscoding(true);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 1) == 1; }, 15000));
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth) >= 15; }, 15000));
    EXPECT_EQ(client.CountEvents(MEDIA_EVENT_MTS_ERROR), 0u);
    EXPECT_TRUE(Enabled());
    {
        // Once the session is up every picture is a transcoded one, at the
        // times of the recorded frames, in order.
        std::lock_guard lock(client.mutex);
        const auto first = std::find_if(client.pictures.begin(), client.pictures.end(),
                                        [](auto& p) { return p.width == kEncoderWidth; });
        int64_t last = 0;
        for (auto it = first; it != client.pictures.end(); ++it) {
            EXPECT_EQ(it->width, kEncoderWidth);
            EXPECT_EQ(it->height, kEncoderHeight);
            EXPECT_GE(it->time, last);
            EXPECT_GE(it->time, start - 1000);
            last = it->time;
        }
    }
    // The recorded frames went out under the H.264 code, a key frame first.
    auto sent = Peer::Get().Requests("mts/frame");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0]["headers"][0][1], "Q264");
    EXPECT_EQ(sent[0]["headers"][1][1], "1");
    ASSERT_TRUE(tctest::WaitFor([&] { return GopLength() != 0; }, 10000));

    // A seek inside what is queued goes on from the sought group's key frame
    // (the clip has one each second), still transcoded.
    const size_t events = client.CountEvents(MEDIA_EVENT_READY_TO_PLAY);
    ASSERT_EQ(player->Seek(start + 1500, 0), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.CountEvents(MEDIA_EVENT_READY_TO_PLAY) > events; }, 10000));
    int64_t ready = 0;
    ASSERT_TRUE(client.Last(MEDIA_EVENT_READY_TO_PLAY, &ready));
    EXPECT_LE(ready, start + 1500);
    EXPECT_GE(ready, start);
    const size_t sought = client.Pictures();
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth, sought) >= 10; }, 10000));

    // Off at run time: the transcoder goes at the next key frame and the
    // recorded pictures follow.
    const size_t before = client.Pictures();
    const uint8_t off = 0;
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_ENABLE, &off, 1), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 0) == 1; }, 10000));
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Width(kSourceWidth, before) >= 15; }, 10000));
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(client.CountEvents(MEDIA_EVENT_MTS_ERROR), 0u);

    // Nothing reaches the client once Stop has returned.
    ASSERT_EQ(player->Stop(), 0);
    const size_t stopped = client.Pictures();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client.Pictures(), stopped);
}

TEST_F(GopTranscoding, AServiceThatNeverGetsReadyTurnsTranscodingOff)
{
    Peer::Get().AddFault({{"kind", "refuse"}, {"path", "mts/create"}});
    const uint32_t readyMs = 800;
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_GET_READY_TIMEOUT, &readyMs, 4), 0);
    SetTranscoding(true);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ERROR, 0xD1040500) == 1; }, 15000));
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_MTS_ACTIVATED, 0) == 1; }, 5000));
    EXPECT_FALSE(Enabled()) << "the player reports transcoding as off after the failure";
    const size_t before = client.Pictures();
    EXPECT_TRUE(tctest::WaitFor([&] { return client.Width(kSourceWidth, before) >= 15; }, 10000))
        << "decoding directly again";
    EXPECT_EQ(client.Width(kEncoderWidth), 0u);
    EXPECT_EQ(client.Count(MEDIA_EVENT_MTS_ACTIVATED, 1), 0u);
}

// The transcoded group length (value 40009) follows the encoder's groups: an
// encoder asked for groups of 5 gives 5. A new server (value 40002) replaces
// the running transcoder, and transcoded pictures go on.
TEST_F(GopTranscoding, GopLengthFollowsTheEncoderAndANewServerReplacesTheTranscoder)
{
    PlayTranscoded(12, "g=5");
    ASSERT_TRUE(tctest::WaitFor([&] { return GopLength() != 0; }, 10000));
    EXPECT_EQ(GopLength(), 5u);
    ASSERT_EQ(Peer::Get().Requests("mts/create").size(), 1u);

    MtsServerValue server{};
    std::strcpy(server.host, "localhost");
    server.port1 = Peer::Get().controlPort();
    server.port2 = Peer::Get().streamPort();
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_SERVER, &server, sizeof server), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return Peer::Get().Requests("mts/create").size() == 2; }, 10000));
    EXPECT_GE(Peer::Get().Requests("mts/close").size(), 1u) << "the old transcoder is closed";
    const size_t after = client.Pictures();
    EXPECT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth, after) >= 10; }, 10000));
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(client.CountEvents(MEDIA_EVENT_MTS_ERROR), 0u);
}

// Paused with transcoding on: a step sends its frame to the transcoder and
// completes once the transcoded picture was delivered.
TEST_F(GopTranscoding, AStepWhilePausedShowsATranscodedPicture)
{
    PlayTranscoded(5);
    ASSERT_EQ(player->Pause(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t paused = client.Pictures();
    const size_t sent = Peer::Get().Requests("mts/frame").size();
    ASSERT_EQ(player->Step(1), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Count(MEDIA_EVENT_FRAME_STEP_COMPLETED, 1) == 1; }, 10000));
    EXPECT_GT(Peer::Get().Requests("mts/frame").size(), sent);
    EXPECT_GE(client.Width(kEncoderWidth, paused), 1u);
    EXPECT_EQ(client.Width(kSourceWidth, paused), 0u);
}

// A frame the service never answers is dropped after the get-ready time-out
// (the stream's own time-out is longer here): playback goes on, still
// transcoded.
TEST_F(GopTranscoding, AFrameTheServiceNeverAnswersIsDropped)
{
    const uint32_t readyMs = 800;
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_GET_READY_TIMEOUT, &readyMs, 4), 0);
    const uint32_t timeouts[2] = {5000, 10000};
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_CONNECTION_TIMEOUT, timeouts, sizeof timeouts), 0);
    PlayTranscoded(5);
    Peer::Get().AddFault({{"kind", "stall"}, {"path", "mts/frame"}, {"count", 1}});
    const size_t before = client.Pictures();
    // The fault is taken by the next frame sent.
    ASSERT_TRUE(tctest::WaitFor(
        [&] { return Peer::Get().sim().control("GET", "/faults").find("stall") == std::string::npos; }, 10000));
    EXPECT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth, before) >= 15; }, 15000))
        << "playback goes on after the unanswered frame";
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(client.CountEvents(MEDIA_EVENT_MTS_ERROR), 0u);
}

// A reply the service holds back until after a seek belongs to the old
// position: it is dropped, and the first picture after the seek is one of the
// sought group.
TEST_F(GopTranscoding, AReplyHeldBackPastASeekIsDropped)
{
    PlayTranscoded(5);
    const int64_t oldPosition = start + 2500;
    ASSERT_TRUE(ShowsTranscodedFrom(oldPosition));
    Peer::Get().AddFault({{"kind", "delay"}, {"delay", 1.5}, {"path", "mts/frame"}, {"count", 1}});
    // The fault is taken by the next frame sent; its reply is then held back
    // and no transcoded picture comes meanwhile (one frame is out at a time).
    ASSERT_TRUE(tctest::WaitFor(
        [&] { return Peer::Get().sim().control("GET", "/faults").find("delay") == std::string::npos; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t before = client.Pictures();
    const int64_t sought = start + 1500;
    ASSERT_EQ(player->Seek(sought, 0), 0);
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth, before) >= 3; }, 15000));
    std::lock_guard lock(client.mutex);
    ASSERT_GT(client.pictures.size(), before);
    // The sought group's key frame is a second at most before the position.
    EXPECT_GE(client.pictures[before].time, sought - 1000);
    EXPECT_LE(client.pictures[before].time, sought);
    for (size_t i = before; i < client.pictures.size(); ++i)
        EXPECT_LT(client.pictures[i].time, oldPosition) << "a picture of the old position after the seek";
}

// A reply the service holds back past the ready time-out (the stream's own
// time-out is longer): the frame is given up on, the next one goes out, and
// the late reply arrives while that one is at the service. It is no picture
// of that frame and is never shown, around a seek or without one; the next
// frames' own replies are, at their times. The held-back reply is a picture
// of a size of its own, so where it would be shown can be seen.
struct LateReplyRow {
    const char* name;
    bool seek;
};
const LateReplyRow kLateReplyRows[] = {{"AroundASeek", true}, {"WithoutASeek", false}};
void PrintTo(const LateReplyRow& row, std::ostream* os)
{
    *os << row.name;
}

class GopTranscodingLateReply : public GopTranscoding, public ::testing::WithParamInterface<LateReplyRow> {};

TEST_P(GopTranscodingLateReply, IsNeverShownAsAnotherFramesPicture)
{
    constexpr int kLateWidth = 96, kLateHeight = 64;
    const uint32_t readyMs = 800;
    ASSERT_EQ(player->SetValue(MP_PROP_MTS_GET_READY_TIMEOUT, &readyMs, 4), 0);
    PlayTranscoded(5);
    const int64_t oldPosition = start + 3000;
    if (GetParam().seek) {
        ASSERT_TRUE(ShowsTranscodedFrom(oldPosition));
    }
    Peer::Get().AddFault({{"kind", "delay"},
                          {"delay", 2.5},
                          {"width", kLateWidth},
                          {"height", kLateHeight},
                          {"path", "mts/frame"},
                          {"count", 1}});
    ASSERT_TRUE(tctest::WaitFor(
        [&] { return Peer::Get().sim().control("GET", "/faults").find("delay") == std::string::npos; }, 10000));
    // The peer reads no frame while it holds the reply back.
    const size_t held = Peer::Get().Requests("mts/frame").size();
    const int64_t sought = start + 1000;
    size_t before = client.Pictures();
    if (GetParam().seek) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        before = client.Pictures();
        ASSERT_EQ(player->Seek(sought, 0), 0);
    }
    // Two more frames read: the held reply went out before them.
    ASSERT_TRUE(tctest::WaitFor([&] { return Peer::Get().Requests("mts/frame").size() >= held + 2; }, 15000));
    const size_t after = client.Pictures();
    EXPECT_TRUE(tctest::WaitFor([&] { return client.Width(kEncoderWidth, after) >= 10; }, 15000))
        << "transcoded pictures go on after the late reply";
    EXPECT_EQ(client.Width(kLateWidth), 0u) << "the late reply was shown as the picture of another frame";
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(client.CountEvents(MEDIA_EVENT_MTS_ERROR), 0u);
    std::lock_guard lock(client.mutex);
    ASSERT_GT(client.pictures.size(), before);
    for (size_t i = before + 1; i < client.pictures.size(); ++i)
        EXPECT_GT(client.pictures[i].time, client.pictures[i - 1].time) << "picture " << i;
    // After the seek the pictures start in the sought group (a second
    // long); the frames then play on from there.
    if (GetParam().seek) {
        EXPECT_GE(client.pictures[before].time, sought - 1000);
        EXPECT_LT(client.pictures[before].time, sought + 1000) << "a picture of the old position after the seek";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, GopTranscodingLateReply, ::testing::ValuesIn(kLateReplyRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The same player without transcoding: when the queue ran dry (the server
// closed the stream mid-group, so the next fetch waits 5 s), playback goes on
// at its pace from the next picture instead of rushing to make up the time.
using GopPacing = GopTranscoding;

TEST_F(GopPacing, AfterTheQueueRanDryPlaybackGoesOnAtItsPace)
{
    Peer::Get().AddFault({{"kind", "close_mid_gop"}, {"cmd", "get"}, {"after", 3}, {"count", 1}});
    ASSERT_EQ(player->Play(0), 0);
    const auto resumedAt = [&]() -> std::ptrdiff_t {
        std::lock_guard lock(client.mutex);
        for (size_t i = 1; i < client.pictures.size(); ++i)
            if (client.pictures[i].wallMs - client.pictures[i - 1].wallMs > 1000)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    ASSERT_TRUE(tctest::WaitFor([&] { return resumedAt() > 0; }, 20000)) << "no pause in delivery";
    const size_t first = static_cast<size_t>(resumedAt());
    ASSERT_TRUE(tctest::WaitFor([&] { return client.Pictures() >= first + 25; }, 10000));
    std::lock_guard lock(client.mutex);
    const auto& p = client.pictures;
    // 25 pictures a second of media take about a second to show.
    const int64_t wall = p[first + 24].wallMs - p[first].wallMs;
    const int64_t media = p[first + 24].time - p[first].time;
    EXPECT_GT(media, 800);
    EXPECT_GT(wall, media / 2) << media << " ms of media shown in " << wall << " ms";
}

} // namespace
