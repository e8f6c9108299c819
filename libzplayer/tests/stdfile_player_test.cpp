// The standard-file player on files made with the ffmpeg program: probe facts,
// forward play against the clock, seeks into a group of pictures, backward
// key frames, steps, end and begin of file, decoder events and admission,
// and that nothing reaches the owner once Stop has returned.
#include "core/mediaservice/mediaservicemanager.h"
#include "stdfile/stdfilemediastreamplayer.h"
#include "stdfile_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace zplayer;
using enginetest::WaitFor;
using filetest::FileSource;
using filetest::Owner;

namespace {

// The engine's services, and the media service held for the whole program
// (its HEVC switch is read by every new player; letting it go would shut the
// engine down).
class StdFileEnvironment : public enginetest::EngineEnvironment {
public:
    StdFileEnvironment() : EngineEnvironment("stdfile_test_", "") {}
    void SetUp() override
    {
        EngineEnvironment::SetUp();
        service = CMediaServiceManager::GetInstance();
    }
    void TearDown() override
    {
        service.reset();
        EngineEnvironment::TearDown();
    }
    std::shared_ptr<CMediaServiceManager> service;
};
StdFileEnvironment* const g_env =
    static_cast<StdFileEnvironment*>(::testing::AddGlobalTestEnvironment(new StdFileEnvironment));

std::shared_ptr<CStdFileMediaStreamPlayer> NewPlayer()
{
    return std::static_pointer_cast<CStdFileMediaStreamPlayer>(CreateStdFileMediaStreamPlayer(7, 0));
}

// A player with the owner attached and the file set as its source.
std::shared_ptr<CStdFileMediaStreamPlayer> OpenPlayer(Owner& owner, const std::string& path)
{
    auto player = NewPlayer();
    owner.Attach(*player);
    const FileMediaSourceInfo record = FileSource(path);
    EXPECT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_OK) << path;
    return player;
}

// Stops and checks that nothing arrives afterwards.
void Close(CStdFileMediaStreamPlayer& player, Owner& owner)
{
    EXPECT_EQ(player.Stop(), ZCOM_S_OK);
    owner.closed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    player.SetSampleCallbacks(nullptr, nullptr);
    player.SetEvent(nullptr);
    EXPECT_EQ(owner.lateCalls, 0);
}

int64_t GetInt64(CStdFileMediaStreamPlayer& player, int32_t id)
{
    int64_t value = -99;
    EXPECT_EQ(player.GetValue(id, &value, sizeof value), ZCOM_S_OK) << id;
    return value;
}

} // namespace

TEST(StdFilePlayer, ProbeFactsOfEachContainer)
{
    struct Row {
        std::string path;
        bool hasAudio;
        bool streamDuration; // Matroska streams carry no duration of their own
    };
    const Row rows[] = {
        {filetest::BFramesMp4(), true, true},
        {filetest::MjpegAvi(), true, true},
        {filetest::HevcMkv(), false, false},
        // With two video streams the later one is played.
        {filetest::TwoVideoMkv(), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_FALSE(row.path.empty());
        Owner owner;
        auto player = OpenPlayer(owner, row.path);
        const int64_t duration = GetInt64(*player, MP_PROP_FILE_DURATION);
        EXPECT_GE(duration, 900);
        EXPECT_LE(duration, 2100);
        const int64_t video = GetInt64(*player, MP_PROP_FILE_VIDEO_DURATION);
        if (row.streamDuration) {
            EXPECT_GT(video, 800);
            EXPECT_LE(video, duration + 50);
        } else {
            EXPECT_EQ(video, -1);
        }
        const int64_t audio = GetInt64(*player, MP_PROP_FILE_AUDIO_DURATION);
        if (row.hasAudio)
            EXPECT_GT(audio, 800);
        else
            EXPECT_EQ(audio, 0);
        EXPECT_TRUE(player->FileInfo().seekable);
        EXPECT_EQ(player->FileInfo().hasAudio, row.hasAudio);
        int64_t small = 0;
        EXPECT_EQ(player->GetValue(MP_PROP_FILE_DURATION, &small, 4), ZCOM_E_INVALIDARG);
        // The same bytes again change nothing.
        const FileMediaSourceInfo record = FileSource(row.path);
        EXPECT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_FALSE);

        EXPECT_EQ(player->Pause(), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_VIDEO_FORMAT_CHANGED) > 0; }, 10000));
        EXPECT_EQ(owner.videoFormat.width, 320);
        EXPECT_EQ(owner.videoFormat.height, 240);
        Close(*player, owner);
    }
}

TEST(StdFilePlayer, SourceRefusals)
{
    auto player = NewPlayer();
    // Before any source the record holds its type only: nothing to play, no
    // thread, and no seeking.
    EXPECT_EQ(player->GetMediaSourceType(), MEDIA_SOURCE_STD_FILE);
    EXPECT_EQ(player->Seek(100, 0), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(player->Play(0), ZCOM_S_OK);
    EXPECT_EQ(player->Stop(), ZCOM_S_OK);

    EXPECT_EQ(player->SetMediaSource(nullptr, 1028), ZCOM_E_POINTER);
    FileMediaSourceInfo record = FileSource(filetest::PlainMp4());
    EXPECT_EQ(player->SetMediaSource(&record, 1000), ZCOM_E_INVALIDARG);
    FileMediaSourceInfo wrongType = FileSource(filetest::PlainMp4(), 104);
    EXPECT_EQ(player->SetMediaSource(&wrongType, sizeof wrongType), ZCOM_E_INVALIDARG);
    FileMediaSourceInfo missing = FileSource("/nonexistent/file.mp4");
    EXPECT_EQ(player->SetMediaSource(&missing, sizeof missing), ZCOM_E_FAIL);

    // A file that is not media leaves no source behind.
    const std::string text = std::filesystem::temp_directory_path() / ("stdfile_text_" + std::to_string(getpid()));
    std::ofstream(text) << "not a media file\n";
    FileMediaSourceInfo notMedia = FileSource(text);
    EXPECT_EQ(player->SetMediaSource(&notMedia, sizeof notMedia), ZPLAYER_E_OPEN_FILE_FAILED);
    EXPECT_EQ(player->Seek(100, 0), ZCOM_E_FAIL);
    std::filesystem::remove(text);
    FileMediaSourceInfo audioOnly = FileSource(filetest::AudioOnlyM4a());
    EXPECT_EQ(player->SetMediaSource(&audioOnly, sizeof audioOnly), ZCOM_E_FAILED);

    EXPECT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_OK);
    uint64_t size = 0;
    EXPECT_EQ(player->CopyMediaSource(nullptr, &size), ZCOM_S_OK);
    EXPECT_EQ(size, 1028u);
    char buffer[1028];
    size = 1000;
    EXPECT_EQ(player->CopyMediaSource(buffer, &size), ZCOM_E_BUFFER_TOO_SMALL);
    size = sizeof buffer;
    EXPECT_EQ(player->CopyMediaSource(buffer, &size), ZCOM_S_OK);
    EXPECT_EQ(std::memcmp(buffer, &record, sizeof buffer), 0);
    EXPECT_EQ(player->CopyMediaSource(buffer, nullptr), ZCOM_E_POINTER);

    // Seek bounds; a rate must be above zero, any upward rate goes.
    EXPECT_EQ(player->Seek(-1, 0), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->Seek(GetInt64(*player, MP_PROP_FILE_DURATION), 0), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->SetRate(0.0f, 0), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->SetRate(-1.0f, 0), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player->SetRate(16.0f, 0), ZCOM_S_OK);
    EXPECT_EQ(player->SetRate(16.0f, 0), ZCOM_S_FALSE);
    EXPECT_EQ(player->Flush(), ZCOM_S_FALSE);
    EXPECT_EQ(player->Step(1), ZCOM_E_FAIL);
    // The frame playback mode as a value: set through the mode's operation.
    int32_t mode = 1;
    EXPECT_EQ(player->SetValue(MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, &mode, sizeof mode), ZCOM_S_OK);
    EXPECT_EQ(player->SetValue(MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, &mode, sizeof mode), ZCOM_S_FALSE);
    int32_t read = 0;
    EXPECT_EQ(player->GetValue(MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, &read, sizeof read), ZCOM_S_OK);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(player->GetFramePlaybackMode(), 1u);
    EXPECT_EQ(player->GetValue(MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, &read, 2), ZCOM_E_INVALIDARG);

    Owner owner;
    owner.Attach(*player);
    EXPECT_EQ(player->Play(0), ZCOM_S_OK);
    EXPECT_EQ(player->Play(0), ZCOM_S_FALSE);
    FileMediaSourceInfo other = FileSource(filetest::BFramesMp4());
    EXPECT_EQ(player->SetMediaSource(&other, sizeof other), ZCOM_E_FAIL);
    EXPECT_EQ(player->Step(1), ZCOM_E_FAIL);
    Close(*player, owner);
}

// Forward play at rate 1 with audio: pictures and sound in time order, paced
// by the clock, and one end of file after both streams.
TEST(StdFilePlayer, PlaysForwardAgainstTheClock)
{
    Owner owner;
    auto player = OpenPlayer(owner, filetest::BFramesMp4());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    const auto took = std::chrono::steady_clock::now() - started;
    // A 2-second file takes its time at rate 1 (a lower bound only).
    EXPECT_GE(took, std::chrono::milliseconds(1600));

    // Every picture, the two a reordering decoder holds back at the end too.
    const auto video = owner.Video();
    EXPECT_EQ(video.size(), 50u);
    for (size_t i = 1; i < video.size(); ++i) {
        EXPECT_GT(video[i].begin, video[i - 1].begin);
        EXPECT_EQ(video[i].end - video[i].begin, 40);
    }
    for (const auto& s : video) {
        EXPECT_EQ(s.mediaType, MEDIASUBTYPE_YUV420P);
        EXPECT_EQ(s.width, 320);
        EXPECT_EQ(s.height, 240);
    }
    const auto audio = owner.Audio();
    EXPECT_GE(audio.size(), 80u);
    for (size_t i = 1; i < audio.size(); ++i)
        EXPECT_GT(audio[i].begin, audio[i - 1].begin);
    EXPECT_EQ(owner.Events(MEDIA_EVENT_AUDIO_FORMAT_CHANGED), 1);
    EXPECT_EQ(owner.Events(MEDIA_EVENT_VIDEO_FORMAT_CHANGED), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(owner.Events(MEDIA_EVENT_REACH_END_OF_FILE), 1);
    Close(*player, owner);
}

TEST(StdFilePlayer, TimeControlOffDeliversEveryFrameAsDecoded)
{
    const std::pair<std::string, size_t> rows[] = {
        {filetest::PlainMp4(), 50},
        {filetest::MjpegAvi(), 50},
    };
    for (const auto& [path, frames] : rows) {
        SCOPED_TRACE(path);
        Owner owner;
        auto player = OpenPlayer(owner, path);
        EXPECT_EQ(player->EnableTimeControl(false, 0), ZCOM_S_OK);
        EXPECT_EQ(player->EnableTimeControl(false, 0), ZCOM_S_FALSE);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
        const auto video = owner.Video();
        EXPECT_EQ(video.size(), frames);
        // Full-range 4:2:2 pictures reach the owner as YUV 4:2:0 of the same size.
        for (const auto& s : video) {
            EXPECT_EQ(s.mediaType, MEDIASUBTYPE_YUV420P);
            EXPECT_EQ(s.width, 320);
            EXPECT_EQ(s.height, 240);
        }
        Close(*player, owner);
    }
}

// Seeking into a group of pictures shows exactly the first frame at or after
// the seek time; stepping shows only the last frame of the step.
TEST(StdFilePlayer, SeekIntoGroupAndStepForward)
{
    Owner owner;
    auto player = OpenPlayer(owner, filetest::PlainMp4());
    // A seek while stopped waits for the threads.
    EXPECT_EQ(player->Seek(500, 0), ZCOM_S_OK);
    ASSERT_EQ(player->Pause(), ZCOM_S_OK);
    EXPECT_EQ(player->Step(0), ZCOM_S_FALSE);
    ASSERT_EQ(player->Step(1), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED) == 1; }, 10000));
    auto video = owner.Video();
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].begin, 520); // frames every 40 ms: 480, 520

    const struct {
        int64_t seek;
        uint32_t steps;
        int64_t shown;
    } rows[] = {
        {1220, 1, 1240}, {1220, 3, 1320}, {0, 1, 0}, {1990, 1, 1960}, // after the last frame: the last one
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seek);
        owner.Clear();
        ASSERT_EQ(player->Seek(row.seek, 0), ZCOM_S_OK);
        ASSERT_EQ(player->Step(row.steps), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED) == 1; }, 10000));
        video = owner.Video();
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0].begin, row.shown);
        EXPECT_EQ(owner.lastStep, row.steps);
    }
    // Paused at the end, the end is reported once and a step is dropped
    // without a completion event.
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) == 1; }, 10000));
    EXPECT_EQ(player->Step(1), ZCOM_S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(owner.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED), 1);
    EXPECT_EQ(owner.Events(MEDIA_EVENT_REACH_END_OF_FILE), 1);
    EXPECT_EQ(owner.VideoCount(), 1u);
    Close(*player, owner);
}

// Backward play shows one key frame per group of pictures, each when due,
// and no sound; the beginning is reported once.
TEST(StdFilePlayer, BackwardShowsKeyFramesOnly)
{
    Owner owner;
    auto player = OpenPlayer(owner, filetest::BFramesMp4());
    ASSERT_EQ(player->Seek(1900, 0), ZCOM_S_OK);
    ASSERT_EQ(player->SetDirection(1, 0), ZCOM_S_OK);
    EXPECT_EQ(player->SetDirection(1, 0), ZCOM_S_FALSE);
    EXPECT_EQ(player->SetRate(4.0f, 0), ZCOM_S_OK);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_BEGIN_OF_FILE) > 0; }, 30000));
    const auto video = owner.Video();
    // Key frames every 400 ms: 1600, 1200, 800, 400, 0 (decoding times).
    ASSERT_EQ(video.size(), 5u);
    for (size_t i = 1; i < video.size(); ++i)
        EXPECT_EQ(video[i - 1].begin - video[i].begin, 400);
    EXPECT_EQ(owner.AudioCount(), 0u);
    EXPECT_EQ(owner.Events(MEDIA_EVENT_REACH_BEGIN_OF_FILE), 1);
    Close(*player, owner);
}

// Stepping backward shows the previous key frame; stepping back past the
// start reports the beginning.
TEST(StdFilePlayer, StepBackwardShowsKeyFrames)
{
    Owner owner;
    auto player = OpenPlayer(owner, filetest::BFramesMp4());
    ASSERT_EQ(player->Seek(1300, 0), ZCOM_S_OK);
    ASSERT_EQ(player->Pause(), ZCOM_S_OK);
    ASSERT_EQ(player->SetDirection(1, 0), ZCOM_S_OK);
    ASSERT_EQ(player->Step(1), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED) == 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return owner.VideoCount() == 1; }, 2000));
    const int64_t first = owner.Video()[0].begin;
    ASSERT_EQ(player->Step(2), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED) == 2; }, 10000));
    const auto video = owner.Video();
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(first - video[1].begin, 800);
    ASSERT_EQ(player->Step(5), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_BEGIN_OF_FILE) == 1; }, 10000));
    Close(*player, owner);
}

TEST(StdFilePlayer, NonKeyStartShowsNothingBeforeTheFirstKeyFrame)
{
    Owner owner;
    auto player = OpenPlayer(owner, filetest::NonKeyStartMp4());
    player->EnableTimeControl(false, 0);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    const auto video = owner.Video();
    ASSERT_FALSE(video.empty());
    // Frames 3 to 9 precede the first key frame (frame 10).
    EXPECT_EQ(video.size(), 40u);
    EXPECT_EQ(video[0].begin, 400);
    Close(*player, owner);
}

TEST(StdFilePlayer, HevcFollowsTheServiceSwitch)
{
    auto& service = g_env->service;
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        service->SetHevcEnabled(allowed);
        Owner owner;
        auto player = OpenPlayer(owner, filetest::HevcMkv());
        player->EnableTimeControl(false, 0);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
        if (allowed) {
            EXPECT_EQ(owner.VideoCount(), 25u);
            EXPECT_EQ(owner.Events(MEDIA_EVENT_UNSUPPORTED_FORMAT), 0);
        } else {
            // Refused once per key frame tried, and nothing shown.
            EXPECT_EQ(owner.VideoCount(), 0u);
            EXPECT_EQ(owner.Events(MEDIA_EVENT_UNSUPPORTED_FORMAT), 3);
        }
        Close(*player, owner);
    }
    service->SetHevcEnabled(false);
}

// A refusal of the owner's traffic control holds every following frame back
// until a key frame is admitted again.
TEST(StdFilePlayer, TrafficRefusalHoldsUntilTheNextKeyFrame)
{
    Owner owner;
    owner.admit = [](const MediaFrameInfo& frame) { return frame.timestamp != 400; };
    auto player = OpenPlayer(owner, filetest::PlainMp4());
    player->EnableTimeControl(false, 0);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    std::vector<std::pair<int64_t, bool>> asked;
    {
        std::lock_guard lock(owner.mutex);
        asked = owner.asked;
    }
    // Asked for every frame but the nine after the refused key frame.
    ASSERT_EQ(asked.size(), 41u);
    EXPECT_EQ(asked[10].first, 400);
    EXPECT_EQ(asked[11].first, 800);
    EXPECT_TRUE(asked[11].second);
    // The refused frames reach the owner undecoded, as packets.
    const auto video = owner.Video();
    ASSERT_EQ(video.size(), 50u);
    for (const auto& s : video) {
        const bool held = s.begin >= 400 && s.begin < 800;
        EXPECT_EQ(s.mediaType, held ? MEDIASUBTYPE_H264 : MEDIASUBTYPE_YUV420P) << s.begin;
    }
    Close(*player, owner);
}

// A changed decoder configuration between two frames resets the decoder:
// frames up to the next key frame are skipped and the new decoder is
// announced.
TEST(StdFilePlayer, ConfigurationChangeResetsTheDecoder)
{
    Owner owner;
    auto player = OpenPlayer(owner, filetest::PlainMp4());
    std::atomic<bool> changed{false};
    owner.onVideo = [&] {
        if (!changed && owner.VideoCount() == 3) {
            changed = true;
            player->SetDecodeThreadCount(2);
        }
    };
    player->EnableTimeControl(false, 0);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    // Asked at the first frame, at the change and when the key frame at
    // 400 ms makes the new decoder.
    EXPECT_EQ(owner.negotiations, 3);
    EXPECT_EQ(owner.Events(MEDIA_EVENT_VIDEO_DECODER_RESET), 1);
    EXPECT_EQ(owner.Events(MEDIA_EVENT_HWACCEL_ACTIVATED), 2);
    // Frames 3 to 9 wait for the key frame; what the two-thread decoder
    // holds at the end is shown too.
    const auto video = owner.Video();
    EXPECT_EQ(video.size(), 43u);
    for (const auto& s : video)
        EXPECT_FALSE(s.begin > 80 && s.begin < 400) << s.begin;
    owner.onVideo = nullptr;
    Close(*player, owner);
}

// After Stop returns nothing reaches the owner, however quickly the player
// is started and stopped again.
TEST(StdFilePlayer, NothingArrivesAfterStop)
{
    const std::string path = filetest::BFramesMp4();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        Owner owner;
        auto player = OpenPlayer(owner, path);
        player->EnableTimeControl(round % 2 == 0, 0);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        if (round % 3 != 0)
            WaitFor([&] { return owner.VideoCount() > static_cast<size_t>(round); }, 5000);
        if (round % 4 == 1) {
            player->Pause();
            player->Step(2);
        }
        EXPECT_EQ(player->Stop(), ZCOM_S_OK);
        owner.closed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(owner.lateCalls, 0);
        // Played again after a stop, the next run delivers.
        if (round == 11) {
            owner.closed = false;
            owner.Clear();
            player->EnableTimeControl(false, 0);
            ASSERT_EQ(player->Play(0), ZCOM_S_OK);
            EXPECT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
            player->Stop();
        }
        player->SetSampleCallbacks(nullptr, nullptr);
        player->SetEvent(nullptr);
    }
}
