// The RTSP player against the simulator's RTSP camera: each transport with
// H.264 B-frames and AAC, authentication refused, an unreachable camera, a
// stalled and an ended stream with their reconnections, pausing while the
// buffer fills, the full buffer and the audio cap, key frames only, the record
// and value rules, and that nothing reaches the owner once Stop has returned.
#include "core/mediaservice/mediaservicemanager.h"
#include "rtsp/rtspmediastreamplayer.h"
#include "rtsp_test_support.h"
#include "SimulatorFixture.h"

#include <gtest/gtest.h>

#include <log4cplus/configurator.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace zplayer;
using enginetest::WaitFor;
using rtsptest::Camera;
using rtsptest::Owner;
using rtsptest::RtspSource;
using Clock = std::chrono::steady_clock;

namespace {

// The engine's services, the media service for the whole program, and the
// player's log written to a file the tests read.
class RtspEnvironment : public enginetest::EngineEnvironment {
public:
    RtspEnvironment() : EngineEnvironment("rtsp_test_", "") {}
    void SetUp() override
    {
        EngineEnvironment::SetUp();
        service = CMediaServiceManager::GetInstance();
        logFile = (std::filesystem::temp_directory_path() / ("rtsp_test_" + std::to_string(::getpid())) / "rtsp.log")
                      .string();
        std::istringstream properties("log4cplus.logger.msp.rtsp=TRACE, F\n"
                                      "log4cplus.appender.F=log4cplus::FileAppender\n"
                                      "log4cplus.appender.F.File=" +
                                      logFile +
                                      "\n"
                                      "log4cplus.appender.F.layout=log4cplus::PatternLayout\n"
                                      "log4cplus.appender.F.layout.ConversionPattern=%m%n\n");
        log4cplus::PropertyConfigurator configurator(properties);
        configurator.configure();
    }
    void TearDown() override
    {
        service.reset();
        EngineEnvironment::TearDown();
    }
    std::shared_ptr<CMediaServiceManager> service;
    std::string logFile;
};
RtspEnvironment* const g_env = static_cast<RtspEnvironment*>(::testing::AddGlobalTestEnvironment(new RtspEnvironment));

std::shared_ptr<CRTSPMediaStreamPlayer> OpenPlayer(Owner& owner, const std::string& url, int32_t transport = RTSP_TCP)
{
    auto player = std::static_pointer_cast<CRTSPMediaStreamPlayer>(CreateRTSPMediaStreamPlayer(7, 0));
    owner.Attach(*player);
    const RtspMediaSourceInfo record = RtspSource(url, transport);
    EXPECT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_OK);
    return player;
}

// Stops, and checks that nothing arrives once Stop has returned.
void Close(CRTSPMediaStreamPlayer& player, Owner& owner)
{
    EXPECT_EQ(player.Stop(), ZCOM_S_OK);
    owner.closed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    player.SetSampleCallbacks(nullptr, nullptr);
    player.SetEvent(nullptr);
    EXPECT_EQ(owner.lateCalls, 0);
}

void SetPair(CRTSPMediaStreamPlayer& player, int32_t id, uint32_t a, uint32_t b)
{
    const uint32_t pair[2] = {a, b};
    ASSERT_EQ(player.SetValue(id, pair, sizeof pair), ZCOM_S_OK);
}

std::string LogText()
{
    std::ifstream in(g_env->logFile);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

const std::vector<std::string> kBFramesWithAudio = {"--audio", "--bframes", "2", "--size",
                                                    "320x240", "--seconds", "20"};

} // namespace

TEST(RtspPlayer, PlaysEachTransportInPresentationOrder)
{
    Camera camera(kBFramesWithAudio);
    ASSERT_GT(camera.port(), 0);
    const struct {
        int32_t transport;
        const char* name;
    } rows[] = {{RTSP_TCP, "tcp"}, {RTSP_UDP, "udp"}, {RTSP_HTTP, "http"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Owner owner;
        const size_t logStart = LogText().size();
        auto player = OpenPlayer(owner, camera.Url(), row.transport);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        EXPECT_EQ(player->Play(0), ZCOM_S_FALSE);
        ASSERT_TRUE(WaitFor([&] { return owner.VideoCount() >= 40 && owner.AudioCount() >= 10; }, 20000))
            << owner.VideoCount() << " pictures, " << owner.AudioCount() << " audio";
        const auto statuses = owner.Statuses();
        ASSERT_GE(statuses.size(), 2u);
        EXPECT_EQ(statuses[0].status, RTSP_STATUS_CONNECTING);
        EXPECT_EQ(statuses[1].status, RTSP_STATUS_CONNECTED);
        EXPECT_EQ(player->GetStatus(), static_cast<int32_t>(RTSP_STATUS_CONNECTED));
        // Nothing is decoded before the buffered media spans the cache
        // length (500 ms); the decoders are woken only then.
        const std::string log = LogText().substr(logStart);
        const size_t ready = log.find("cache ready, buffer length: ");
        ASSERT_NE(ready, std::string::npos);
        EXPECT_GE(std::atoll(log.c_str() + ready + 28), 500);
        EXPECT_LT(log.find("caching , buffer length: "), ready);
        const auto video = owner.Video();
        const auto audio = owner.Audio();
        Close(*player, owner);
        // B-frames arrive in decoding order; pictures show in presentation
        // order, each at its own time on the 40 ms grid (a datagram lost on
        // a loaded machine may take a picture out, never reorder one).
        int steps = 0;
        std::vector<int64_t> lags;
        for (size_t i = 1; i < video.size(); ++i) {
            const int64_t gap = video[i].begin - video[i - 1].begin;
            ASSERT_GT(gap, 0) << i;
            const int64_t off = gap % 40;
            EXPECT_TRUE(off <= 1 || off >= 39) << i << ": " << gap;
            steps += std::abs(gap - 40) <= 1 ? 1 : 0;
            EXPECT_TRUE(video[i].scheduled);
            EXPECT_EQ(video[i].width, 320);
            EXPECT_EQ(video[i].mediaType, MEDIASUBTYPE_YUV420P);
            lags.push_back(std::abs(video[i].schedule[2]));
        }
        EXPECT_GE(steps, static_cast<int>(video.size()) * 9 / 10);
        // Delivered against the clock: media time and elapsed clock agree.
        std::sort(lags.begin(), lags.end());
        EXPECT_LT(lags[lags.size() / 2], 200);
        for (size_t i = 1; i < audio.size(); ++i)
            EXPECT_GT(audio[i].begin, audio[i - 1].begin);
        EXPECT_EQ(audio.back().mediaType, MEDIASUBTYPE_PCM);
    }
}

TEST(RtspPlayer, RefusedCredentialsAreAnHttpErrorAndPasswordsStayOutOfTheLog)
{
    Camera camera({"--user", "cam", "--password", "s3cret", "--size", "320x240", "--seconds", "20"});
    ASSERT_GT(camera.port(), 0);
    {
        Owner owner;
        auto player = OpenPlayer(owner, camera.Url("cam:wr0ngpw@"));
        SetPair(*player, MP_PROP_LIVE_CONNECTION_RETRY, 5, 1500);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.CountStatus(RTSP_STATUS_ERROR) >= 2; }, 15000));
        const auto statuses = owner.Statuses();
        ASSERT_GE(statuses.size(), 4u);
        EXPECT_EQ(statuses[0].status, RTSP_STATUS_CONNECTING);
        EXPECT_EQ(statuses[1].status, RTSP_STATUS_ERROR);
        EXPECT_EQ(static_cast<uint32_t>(statuses[1].code), 0xD1040105u);
        // A refusal is not retried before the reconnect delay.
        EXPECT_EQ(statuses[2].status, RTSP_STATUS_CONNECTING);
        EXPECT_GE(Ms(statuses[2].at - statuses[1].at), 1400.0);
        uint32_t block[65] = {};
        ASSERT_EQ(player->CopyStatusBlock(block), ZCOM_S_OK);
        EXPECT_EQ(block[0], 401u);
        EXPECT_EQ(owner.VideoCount(), 0u);
        Close(*player, owner);
    }
    {
        Owner owner;
        auto player = OpenPlayer(owner, camera.Url("cam:s3cret@"));
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        EXPECT_TRUE(WaitFor([&] { return owner.VideoCount() >= 5; }, 15000));
        Close(*player, owner);
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("rtsp rtsp://cam:***@127.0.0.1"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("wr0ngpw"), std::string::npos);
}

TEST(RtspPlayer, UnreachableCameraGivesUpAfterFiveAttempts)
{
    Owner owner;
    const orvsim::RefusingPort closed;
    auto player = OpenPlayer(owner, "rtsp://127.0.0.1:" + std::to_string(closed.port()) + "/clip");
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.CountStatus(RTSP_STATUS_DISCONNECTED) >= 1; }, 20000));
    const auto statuses = owner.Statuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].status, RTSP_STATUS_CONNECTING);
    EXPECT_EQ(static_cast<uint32_t>(statuses[1].code), 0xD104010Eu);
    // Five attempts, one second apart.
    EXPECT_GE(Ms(statuses[1].at - statuses[0].at), 3900.0);
    // The next connect loop waits for the reconnect delay (30 s by default).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(owner.CountStatus(RTSP_STATUS_CONNECTING), 1);
    Close(*player, owner);
}

TEST(RtspPlayer, StalledAndEndedStreamsReconnect)
{
    const struct {
        const char* name;
        std::vector<std::string> switches;
        uint32_t status;
        uint32_t code;
    } rows[] = {
        {"stall", {"--stall-after", "2"}, RTSP_STATUS_DISCONNECTED, 0u},
        {"end", {"--end-after", "2"}, RTSP_STATUS_ERROR, 0xD1000008u},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"--size", "320x240", "--seconds", "20"};
        args.insert(args.end(), row.switches.begin(), row.switches.end());
        Camera camera(args);
        ASSERT_GT(camera.port(), 0);
        Owner owner;
        auto player = OpenPlayer(owner, camera.Url());
        SetPair(*player, MP_PROP_LIVE_CONNECTION_TIMEOUT, 10000, 1500);
        SetPair(*player, MP_PROP_LIVE_CONNECTION_RETRY, 5, 1000);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        // A new session of the camera plays for two seconds again.
        ASSERT_TRUE(WaitFor([&] { return owner.CountStatus(RTSP_STATUS_CONNECTED) >= 2; }, 25000));
        const auto statuses = owner.Statuses();
        size_t i = 0;
        while (i < statuses.size() && statuses[i].status != RTSP_STATUS_CONNECTED)
            ++i;
        ASSERT_LT(i + 2, statuses.size());
        EXPECT_EQ(statuses[i + 1].status, row.status);
        EXPECT_EQ(static_cast<uint32_t>(statuses[i + 1].code), row.code);
        EXPECT_EQ(statuses[i + 2].status, RTSP_STATUS_CONNECTING);
        EXPECT_GE(Ms(statuses[i + 2].at - statuses[i + 1].at), 900.0);
        EXPECT_GT(owner.VideoCount(), 10u);
        const size_t before = owner.VideoCount();
        // After the reconnection decoding starts again from a key frame.
        EXPECT_TRUE(WaitFor([&] { return owner.VideoCount() > before + 5; }, 10000));
        Close(*player, owner);
    }
}

TEST(RtspPlayer, PauseBuffersWithoutDeliveringTimeControlOffAndKeyFramesOnly)
{
    Camera camera(kBFramesWithAudio);
    ASSERT_GT(camera.port(), 0);
    Owner owner;
    auto player = OpenPlayer(owner, camera.Url());
    ASSERT_EQ(player->Pause(), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.CountStatus(RTSP_STATUS_CONNECTED) >= 1; }, 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(owner.VideoCount() + owner.AudioCount(), 0u);
    EXPECT_GT(player->BufferedEntries(), 20u);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.VideoCount() >= 10 && owner.AudioCount() >= 5; }, 5000));

    // Time control off: pictures go out as decoded, against no base time.
    ASSERT_EQ(player->EnableTimeControl(false, 0), ZCOM_S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    owner.Clear();
    ASSERT_TRUE(WaitFor([&] { return owner.VideoCount() >= 10; }, 5000));
    for (const auto& seen : owner.Video())
        EXPECT_LT(seen.schedule[0], -1000000000000LL);
    ASSERT_EQ(player->EnableTimeControl(true, 0), ZCOM_S_OK);

    // Key frames only: one picture per group of 25, a second apart.
    ASSERT_EQ(player->SetFramePlaybackMode(1, 0), ZCOM_S_OK);
    EXPECT_EQ(player->SetFramePlaybackMode(1, 0), ZCOM_S_FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    owner.Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const auto keys = owner.Video();
    ASSERT_GE(keys.size(), 2u);
    EXPECT_LE(keys.size(), 5u);
    // The server's 90 kHz time stamps come to whole milliseconds, so one
    // step may be a millisecond off.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_NEAR(double(keys[i].begin - keys[i - 1].begin), 1000.0, 1.0);
    EXPECT_GT(owner.AudioCount(), 20u);
    Close(*player, owner);
}

TEST(RtspPlayer, FullBufferDropsToAKeyFrameAndAudioIsCapped)
{
    Camera camera(kBFramesWithAudio);
    ASSERT_GT(camera.port(), 0);
    {
        // A sink that blocks on its first picture: the buffer runs full.
        Owner owner;
        std::atomic<bool> blocked{false};
        owner.onVideo = [&] {
            if (!blocked.exchange(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        };
        auto player = OpenPlayer(owner, camera.Url());
        const int64_t limit = 1500;
        ASSERT_EQ(player->SetValue(MP_PROP_LIVE_MAX_BUFFER, &limit, sizeof limit), ZCOM_S_OK);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Dropped(1) > 0; }, 15000));
        // The drop's audio count is reported just after its video count.
        EXPECT_TRUE(WaitFor([&] { return owner.Dropped(2) > 0; }, 5000));
        // The drop reaches a key frame: pictures go on afterwards.
        const size_t seen = owner.VideoCount();
        EXPECT_TRUE(WaitFor([&] { return owner.VideoCount() > seen + 10; }, 10000));
        Close(*player, owner);
    }
    {
        // Audio alone while paused: nothing cuts it back but the cap.
        Owner owner;
        auto player = OpenPlayer(owner, camera.Url());
        player->EnableVideo(0, false);
        player->SetAudioCacheLimits(20, 1u << 20);
        ASSERT_EQ(player->Pause(), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Dropped(2) >= 10; }, 15000));
        EXPECT_LE(player->BufferedEntries(), 20u);
        EXPECT_EQ(owner.Dropped(1), 0u);
        Close(*player, owner);
    }
}

TEST(RtspPlayer, RecordAndValueRules)
{
    Owner owner;
    auto player = std::static_pointer_cast<CRTSPMediaStreamPlayer>(CreateRTSPMediaStreamPlayer(7, 0));
    owner.Attach(*player);
    EXPECT_STREQ(player->GetName(), "ff rtsp");
    EXPECT_TRUE(player->IsSourceTypeSupported(MEDIA_SOURCE_RTSP));
    EXPECT_FALSE(player->IsSourceTypeSupported(MEDIA_SOURCE_STD_FILE));
    // No URL yet: nothing to play.
    EXPECT_EQ(player->Play(0), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->Pause(), ZCOM_E_INVALIDARG);

    const orvsim::RefusingPort closed;
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(closed.port()) + "/clip";
    struct Big {
        RtspMediaSourceInfo record;
        char tail[104];
    } big{RtspSource(url, RTSP_UDP), {}};
    EXPECT_EQ(player->SetMediaSource(&big, sizeof big - 104 - 1), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->SetMediaSource(&big, sizeof big), ZCOM_S_OK);
    EXPECT_EQ(player->SetMediaSource(&big.record, sizeof big.record), ZCOM_S_FALSE);
    const RtspMediaSourceInfo empty = RtspSource("", RTSP_TCP);
    EXPECT_EQ(player->SetMediaSource(&empty, sizeof empty), ZCOM_E_INVALIDARG);
    uint64_t size = 0;
    EXPECT_EQ(player->CopyMediaSource(nullptr, &size), ZCOM_S_OK);
    EXPECT_EQ(size, sizeof(RtspMediaSourceInfo));

    EXPECT_EQ(player->SetRate(2.0f, 0), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(player->Step(1), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(player->SetDirection(1, 0), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(player->Seek(0, 0), ZCOM_S_OK);
    EXPECT_EQ(player->EnableTimeControl(false, 0), ZCOM_S_OK);
    EXPECT_EQ(player->EnableTimeControl(false, 0), ZCOM_S_FALSE);
    int32_t mode = -1;
    EXPECT_EQ(player->GetValue(MP_PROP_LIVE_FRAME_PLAYBACK_MODE, &mode, 4), ZCOM_S_OK);
    EXPECT_EQ(mode, 0);
    uint32_t timeouts[2] = {};
    EXPECT_EQ(player->GetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, timeouts, 4), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->GetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, timeouts, 8), ZCOM_S_OK);
    EXPECT_EQ(timeouts[0], 60000u);
    EXPECT_EQ(timeouts[1], 30000u);
    EXPECT_EQ(player->GetValue(0, timeouts, 8), ZCOM_E_NOTSUPPORTED);

    // Stop while stopped tells the owner nothing.
    EXPECT_EQ(player->Stop(), ZCOM_S_OK);
    EXPECT_TRUE(owner.Statuses().empty());
    EXPECT_TRUE(owner.order.empty());
    // The source cannot change while the player runs.
    ASSERT_EQ(player->Pause(), ZCOM_S_OK);
    const RtspMediaSourceInfo other = RtspSource(url + "2", RTSP_TCP);
    EXPECT_EQ(player->SetMediaSource(&other, sizeof other), ZCOM_E_FAIL);
    EXPECT_EQ(std::string(static_cast<const RtspMediaSourceInfo*>(player->GetMediaSource())->url), url);
    Close(*player, owner);
}

TEST(RtspPlayer, NothingArrivesAfterStop)
{
    Camera camera(kBFramesWithAudio);
    ASSERT_GT(camera.port(), 0);
    auto player = std::static_pointer_cast<CRTSPMediaStreamPlayer>(CreateRTSPMediaStreamPlayer(7, 0));
    const RtspMediaSourceInfo record = RtspSource(camera.Url(), RTSP_TCP);
    ASSERT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_OK);
    // Stopped at every stage: while connecting, caching, playing, paused.
    const int delays[] = {0, 30, 300, 700, 1200, 1500, 2000};
    for (int round = 0; round < 14; ++round) {
        SCOPED_TRACE(round);
        Owner owner;
        owner.Attach(*player);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(delays[round % 7]));
        if (round % 3 == 2)
            player->Pause();
        Close(*player, owner);
    }
}

TEST(RtspPlayer, UrlPasswordsAreMaskedForLogs)
{
    const struct {
        const char* url;
        const char* masked;
    } rows[] = {
        {"rtsp://user:pw@host:554/a", "rtsp://user:***@host:554/a"},
        {"rtsp://user@host/a", "rtsp://user@host/a"},
        {"rtsp://host/a@b", "rtsp://host/a@b"},
        {"rtsp://u:p:q@h/x?y=@", "rtsp://u:***@h/x?y=@"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MaskRtspUrl(row.url), row.masked) << row.url;
}
