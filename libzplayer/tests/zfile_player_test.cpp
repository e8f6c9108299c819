// The recording-file player on ".ovx" files the simulator writes from its
// clips (H.264 with the 56-byte frame header per chunk; FAAC, 0x0AAC or PCM
// audio): probe facts, forward play, audio times by WAVE tag, header-only
// entries, seeks and steps, backward key frames, B-frame pictures read by
// their burnt-in frame numbers, and Stop.
#include "core/mediaservice/mediaservicemanager.h"
#include "players/zoltfilecontext.h"
#include "players/zoltfilemediastreamplayer.h"
#include "stdfile_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

using namespace zplayer;
using enginetest::WaitFor;
using filetest::FileSource;
using filetest::Owner;

namespace {

::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment("zfile_test_", ""));

// A file of the tests' media folder made once by the shell command
// `command(source tree, file, clip cache)` gives; empty when it cannot be.
template <class F> std::string MadeOnce(const std::string& name, F&& command)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    const char* src = std::getenv("ORV_SOURCE_DIR");
    if (!bin || !src)
        return {};
    const std::filesystem::path dir = std::filesystem::path(bin) / "test-media" / "ovx";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / name;
    if (!std::filesystem::exists(file) &&
        std::system(command(std::string(src), file.string(), (dir / "clips").string()).c_str()) != 0)
        return {};
    return file.string();
}

// A recording file made once by the simulator's writer (`args` after the
// output path), checked with ffprobe.
std::string OvxFile(const std::string& name, const std::string& args)
{
    return MadeOnce(name, [&](const std::string& src, const std::string& file, const std::string& clips) {
        return "cd '" + src + "/simulator' && python3 -m orvsim.ovxfile '" + file + "' " + args + " --cache '" + clips +
               "'";
    });
}

// A recording file of 50 pictures (H.264 at 25 per second, two B-frames
// between references, a key frame every 10) with each picture's frame
// number burnt in, stored in decoding order with the header time of the
// picture it holds; no audio.
std::string CounterOvxFile()
{
    return MadeOnce("counter_b2.ovx", [](const std::string& src, const std::string& file, const std::string& clips) {
        const std::string script =
            "import sys\n"
            "from pathlib import Path\n"
            "from orvsim.media import MediaCache, VideoSpec\n"
            "from orvsim.ovxfile import build_ovx\n"
            "out = Path(sys.argv[1])\n"
            "clip = MediaCache(sys.argv[2]).video(VideoSpec(codec='h264', width=320, height=240, fps=25, gop=10,\n"
            "                                              seconds=2, bframes=2, counter=True))\n"
            "tmp = out.with_name(out.name + '.part')\n"
            "tmp.write_bytes(build_ovx([(u.data, u.key, u.order) for u in clip.units], 320, 240, 25))\n"
            "tmp.replace(out)\n";
        return "cd '" + src + "/simulator' && python3 -c \"" + script + "\" '" + file + "' '" + clips + "'";
    });
}

// Packets of each stream as ffprobe counts them ("video,50\naudio,33").
std::string ProbeCounts(const std::string& path)
{
    const std::string command = "ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets "
                                "-of csv=p=0 '" +
                                path + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            out += line;
        ::pclose(pipe);
    }
    return out;
}

std::shared_ptr<CZoltFileMediaStreamPlayer> OpenPlayer(Owner& owner, const std::string& path)
{
    auto player = std::static_pointer_cast<CZoltFileMediaStreamPlayer>(CreateZoltFileMediaStreamPlayer(3, 0));
    owner.Attach(*player);
    const FileMediaSourceInfo record = FileSource(path, MEDIA_SOURCE_ZOLT_FILE);
    EXPECT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_OK) << path;
    return player;
}

void Close(CZoltFileMediaStreamPlayer& player, Owner& owner)
{
    // Stop joins the threads: nothing arrives once it has returned.
    EXPECT_EQ(player.Stop(), ZCOM_S_OK);
    owner.closed = true;
    player.SetSampleCallbacks(nullptr, nullptr);
    player.SetEvent(nullptr);
    EXPECT_EQ(owner.lateCalls, 0);
}

int64_t GetInt64(CZoltFileMediaStreamPlayer& player, int32_t id)
{
    int64_t value = -99;
    EXPECT_EQ(player.GetValue(id, &value, sizeof value), ZCOM_S_OK) << id;
    return value;
}

} // namespace

// Audio times by WAVE tag: FAAC packets are numbered and last the file's
// duration shared out over them; 0x0AAC packets are numbered in the
// stream's own time base; PCM keeps its own times.
TEST(ZoltFilePlayer, PlaysEachAudioKindAtItsTimes)
{
    // With a header-only entry after every fifth picture the video lasts
    // until its last picture, 2360 ms, so FAAC packets take 2360 / 33 ms,
    // rounded: 72 ms each.
    const struct {
        const char* audio;
        bool fillers;
        size_t packets;
        int64_t step; // ms between audio packets
    } rows[] = {
        {"faac", false, 33, 64}, {"0aac", false, 33, 64}, {"pcm", false, 50, 40},
        {"faac", true, 33, 72},  {"0aac", true, 33, 64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.audio) + (row.fillers ? " with fillers" : ""));
        const std::string name = std::string("tone_") + row.audio + (row.fillers ? "_filler" : "") + ".ovx";
        const std::string path =
            OvxFile(name, std::string("--audio ") + row.audio + (row.fillers ? " --filler-every 5" : ""));
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(ProbeCounts(path),
                  (row.fillers ? "video,60\naudio," : "video,50\naudio,") + std::to_string(row.packets) + "\n");
        Owner owner;
        auto player = OpenPlayer(owner, path);
        EXPECT_EQ(GetInt64(*player, MP_PROP_FILE_VIDEO_DURATION), row.fillers ? 2360 : 2000);
        EXPECT_GT(GetInt64(*player, MP_PROP_FILE_AUDIO_DURATION), 1900);
        EXPECT_TRUE(player->FileInfo().hasAudio);
        player->EnableTimeControl(false, 0);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
        const auto video = owner.Video();
        ASSERT_EQ(video.size(), 50u);
        for (size_t i = 0; i < video.size(); ++i) {
            // Each header-only entry takes a frame's time slot.
            EXPECT_EQ(video[i].begin, static_cast<int64_t>(row.fillers ? i + i / 5 : i) * 40);
            EXPECT_EQ(video[i].width, 320);
            EXPECT_EQ(video[i].mediaType, MEDIASUBTYPE_YUV420P);
        }
        const auto audio = owner.Audio();
        ASSERT_EQ(audio.size(), row.packets);
        for (size_t k = 0; k < audio.size(); ++k)
            EXPECT_EQ(audio[k].begin, static_cast<int64_t>(k) * row.step) << k;
        EXPECT_GT(audio[1].end, audio[1].begin);
        Close(*player, owner);
    }
}

// Header-only entries carry no picture: forward play and steps pass over
// them, and no key-frame search starts at one.
TEST(ZoltFilePlayer, HeaderOnlyEntriesAreNeverShown)
{
    const std::string path = OvxFile("filler.ovx", "--audio none --filler-every 5");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ProbeCounts(path), "video,60\n");
    Owner owner;
    auto player = OpenPlayer(owner, path);
    EXPECT_FALSE(player->FileInfo().hasAudio);
    player->EnableTimeControl(false, 0);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    EXPECT_EQ(owner.VideoCount(), 50u);
    Close(*player, owner);

    // Paused, stepping one by one shows every picture once.
    Owner stepper;
    auto paused = OpenPlayer(stepper, path);
    ASSERT_EQ(paused->Pause(), ZCOM_S_OK);
    for (uint32_t n = 1; n <= 8; ++n) {
        ASSERT_EQ(paused->Step(1), ZCOM_S_OK);
        ASSERT_TRUE(
            WaitFor([&] { return stepper.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED) == static_cast<int>(n); }, 10000));
    }
    const auto video = stepper.Video();
    ASSERT_EQ(video.size(), 8u);
    for (size_t i = 1; i < video.size(); ++i)
        EXPECT_GT(video[i].begin, video[i - 1].begin);
    Close(*paused, stepper);
}

TEST(ZoltFilePlayer, SeekStepAndBackward)
{
    const std::string path = OvxFile("tone_faac.ovx", "--audio faac");
    Owner owner;
    auto player = OpenPlayer(owner, path);
    EXPECT_EQ(player->Seek(GetInt64(*player, MP_PROP_FILE_DURATION), 0), ZCOM_E_INVALIDARG);
    ASSERT_EQ(player->Seek(530, 0), ZCOM_S_OK);
    ASSERT_EQ(player->Pause(), ZCOM_S_OK);
    ASSERT_EQ(player->Step(3), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED) == 1; }, 10000));
    auto video = owner.Video();
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].begin, 640); // 560, 600, 640

    // Backward at rate 8 from there: the key frames at 400 and 0.
    owner.Clear();
    ASSERT_EQ(player->SetDirection(1, 0), ZCOM_S_OK);
    ASSERT_EQ(player->SetRate(8.0f, 0), ZCOM_S_OK);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_BEGIN_OF_FILE) > 0; }, 20000));
    video = owner.Video();
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].begin, 400);
    EXPECT_EQ(video[1].begin, 0);
    EXPECT_EQ(owner.AudioCount(), 0u);
    Close(*player, owner);
}

// With B-frames the pictures come out of the decoder in another order than
// their packets go in: each picture is shown at its own time, and the ones
// the decoder still holds at the end of the file come out too.
TEST(ZoltFilePlayer, BFramePicturesAtTheirOwnTimesToTheEnd)
{
    const std::string path = CounterOvxFile();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ProbeCounts(path), "video,50\n");
    Owner owner;
    auto player = OpenPlayer(owner, path);
    player->EnableTimeControl(false, 0);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    const auto video = owner.Video();
    EXPECT_EQ(video.size(), 50u);
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(video[i].counter, static_cast<int>(i));
        EXPECT_EQ(video[i].begin, static_cast<int64_t>(i) * 40);
        EXPECT_EQ(video[i].end, static_cast<int64_t>(i + 1) * 40);
    }
    Close(*player, owner);
}

// A seek into a group with B-frames shows the sought picture first, paused
// (one step) and playing: the pictures presented before it are decoded but
// not shown.
TEST(ZoltFilePlayer, ASeekShowsTheSoughtBFramePictureFirst)
{
    const std::string path = CounterOvxFile();
    ASSERT_FALSE(path.empty());
    // 520 ms is frame 13, the second picture after the key frame at 400 in
    // decoding order; 560 is frame 14, a B-frame; 600 is frame 15, the
    // reference after it.
    for (const int64_t ms : {520, 560, 600}) {
        const int frame = static_cast<int>(ms / 40);
        SCOPED_TRACE(ms);
        Owner stepper;
        auto paused = OpenPlayer(stepper, path);
        ASSERT_EQ(paused->Pause(), ZCOM_S_OK);
        ASSERT_EQ(paused->Seek(ms, 0), ZCOM_S_OK);
        ASSERT_EQ(paused->Step(1), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return stepper.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED) == 1; }, 10000));
        auto video = stepper.Video();
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0].counter, frame);
        EXPECT_EQ(video[0].begin, ms);
        Close(*paused, stepper);

        Owner owner;
        auto player = OpenPlayer(owner, path);
        player->EnableTimeControl(false, 0);
        ASSERT_EQ(player->Seek(ms, 0), ZCOM_S_OK);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
        video = owner.Video();
        EXPECT_EQ(video.size(), static_cast<size_t>(50 - frame));
        for (size_t k = 0; k < video.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(video[k].counter, frame + static_cast<int>(k));
            EXPECT_EQ(video[k].begin, ms + static_cast<int64_t>(k) * 40);
        }
        Close(*player, owner);
    }
}

// An audio format with no channels or no sample size still plays: its
// packets (handed on undecoded here) last nothing rather than dividing by
// zero. A sample rate of 0 is refused by the demuxer when the file opens.
TEST(ZoltFilePlayer, AnAudioFormatWithAZeroFieldLastsNothing)
{
    for (const std::string field : {"channels", "bits", "rate"}) {
        SCOPED_TRACE(field);
        const std::string path = OvxFile("tone_faac_zero_" + field + ".ovx", "--audio faac --zero-audio " + field);
        ASSERT_FALSE(path.empty());
        Owner owner;
        auto player = std::static_pointer_cast<CZoltFileMediaStreamPlayer>(CreateZoltFileMediaStreamPlayer(3, 0));
        owner.Attach(*player);
        const FileMediaSourceInfo record = FileSource(path, MEDIA_SOURCE_ZOLT_FILE);
        if (field == "rate") {
            EXPECT_LT(player->SetMediaSource(&record, sizeof record), 0);
            continue;
        }
        ASSERT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_OK);
        const uint8_t suppress = 1;
        ASSERT_EQ(player->SetValue(MP_PROP_SUPPRESS_AUDIO_DECODE, &suppress, 1), ZCOM_S_OK);
        player->EnableTimeControl(false, 0);
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
        EXPECT_EQ(owner.VideoCount(), 50u);
        const auto audio = owner.Audio();
        ASSERT_EQ(audio.size(), 33u);
        for (size_t k = 0; k < audio.size(); ++k) {
            EXPECT_EQ(audio[k].begin, static_cast<int64_t>(k) * 64) << k;
            EXPECT_EQ(audio[k].end, audio[k].begin) << k;
        }
        Close(*player, owner);
    }
}

// A seek after the last video entry (1960 ms) but before the video's end
// (2000 ms) shows the last picture, not the first; one at or after the
// video's end reports the end at once while the sound (to 2112 ms) goes on.
TEST(ZoltFilePlayer, ASeekAfterTheLastVideoEntry)
{
    const std::string path = OvxFile("tone_faac.ovx", "--audio faac");
    ASSERT_FALSE(path.empty());
    Owner owner;
    auto player = OpenPlayer(owner, path);
    ASSERT_EQ(GetInt64(*player, MP_PROP_FILE_VIDEO_DURATION), 2000);
    ASSERT_GT(GetInt64(*player, MP_PROP_FILE_DURATION), 2050);
    ASSERT_EQ(player->Pause(), ZCOM_S_OK);
    ASSERT_EQ(player->Seek(1990, 0), ZCOM_S_OK);
    ASSERT_EQ(player->Step(1), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED) == 1; }, 10000));
    auto video = owner.Video();
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].begin, 1960);

    owner.Clear();
    ASSERT_EQ(player->Seek(2050, 0), ZCOM_S_OK);
    ASSERT_EQ(player->Step(1), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) == 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(owner.VideoCount(), 0u);
    EXPECT_EQ(owner.Events(MEDIA_EVENT_FRAME_STEP_COMPLETED), 0);
    Close(*player, owner);
}

// Forward at rate 1 with sound: paced by the clock, one end of file; Stop in
// the middle of a later run returns with the threads gone.
TEST(ZoltFilePlayer, PlaysAgainstTheClockAndStops)
{
    const std::string path = OvxFile("tone_faac.ovx", "--audio faac");
    Owner owner;
    auto player = OpenPlayer(owner, path);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1600));
    EXPECT_EQ(owner.VideoCount(), 50u);
    EXPECT_EQ(owner.AudioCount(), 33u);
    EXPECT_EQ(player->Stop(), ZCOM_S_OK);
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(player->Play(0), ZCOM_S_OK);
        if (round % 2)
            WaitFor([&] { return owner.VideoCount() > 52u; }, 5000);
        EXPECT_EQ(player->Stop(), ZCOM_S_OK);
    }
    Close(*player, owner);
}

// The readers a converter uses: every audio entry by number, read on or
// reached by a seek, for each audio kind; and the whole-file walk, which
// passes pictures only and every audio packet, and stops when told.
TEST(ZoltFileReaders, AudioEntriesByNumberAndTheWholeFileWalk)
{
    const CLogger2 log("zfile.test", 0, 0);
    const struct {
        const char* audio;
        bool numbered; // packets carry their number as time
    } rows[] = {{"faac", true}, {"0aac", true}, {"pcm", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.audio);
        const std::string path = OvxFile(std::string("tone_") + row.audio + "_filler.ovx",
                                         std::string("--audio ") + row.audio + " --filler-every 5");
        ASSERT_FALSE(path.empty());
        ZoltFileContext file;
        ASSERT_EQ(file.Open(path, log, "test"), ZCOM_S_OK);
        const int32_t entries = avformat_index_get_entries_count(file.audio);
        ASSERT_GT(entries, 20);
        // Read on from the start: every entry in turn.
        std::vector<std::string> bytes;
        int64_t previous = 0;
        AVPacket* packet = av_packet_alloc();
        for (int32_t a = 0; a < entries; ++a) {
            ASSERT_EQ(file.ReadAudioFrame(a, packet, log), 1) << a;
            // Other kinds keep their own times.
            if (row.numbered) {
                EXPECT_EQ(packet->pts, a);
            } else if (a > 0) {
                EXPECT_GT(packet->pts, previous);
            }
            previous = packet->pts;
            bytes.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
        EXPECT_EQ(file.ReadAudioFrame(entries, packet, log), -1);
        // Reached by seeks, out of order: the same packets.
        for (const int32_t a : {18, 5, 6, entries - 1, 0}) {
            ASSERT_EQ(file.ReadAudioFrame(a, packet, log), 1) << a;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet->data), packet->size), bytes[a]) << a;
            if (row.numbered) {
                EXPECT_EQ(packet->pts, a);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);

        int pictures = 0;
        int sounds = 0;
        std::atomic<bool> abort{false};
        const auto onVideo = [&](const AVStream*, const AVPacket* whole, const wendix::FrameHeader& header,
                                 const MediaFrameInfo& info, const AVPacket* picture) {
            ++pictures;
            EXPECT_EQ(picture->size, static_cast<int>(header.payloadSize));
            EXPECT_EQ(picture->data, whole->data + kFrameHeaderOnly);
            EXPECT_EQ(info.kind, MEDIA_KIND_VIDEO);
            EXPECT_EQ((picture->flags & AV_PKT_FLAG_KEY) != 0, info.IsKey());
        };
        const auto onAudio = [&](const AVStream* stream, const AVPacket* p) {
            EXPECT_EQ(p->stream_index, stream->index);
            ++sounds;
        };
        EXPECT_EQ(WalkZoltFile(file.format, abort, onVideo, onAudio), AVERROR_EOF);
        // 60 video entries, 10 of them a header alone.
        EXPECT_EQ(pictures, 50);
        EXPECT_EQ(sounds, entries);
        pictures = 0;
        const auto stopAtTen = [&](const AVStream* s, const AVPacket* w, const wendix::FrameHeader& h,
                                   const MediaFrameInfo& i, const AVPacket* p) {
            onVideo(s, w, h, i, p);
            if (pictures == 10)
                abort = true;
        };
        EXPECT_EQ(WalkZoltFile(file.format, abort, stopAtTen, nullptr), 0);
        EXPECT_EQ(pictures, 10);
    }
}

// FAAC packets last the file's duration shared out over them; an audio
// stream header whose length makes that share more than 24 days (a damaged
// or made-up file) keeps the stream's own time base instead of overflowing
// the share (found by fuzzing).
TEST(ZoltFileReaders, AnAudioLengthBeyondAnyRealOneKeepsTheStreamTimes)
{
    const CLogger2 log("zfile.test", 0, 0);
    const std::string path = OvxFile("tone_faac.ovx", "--audio faac");
    ASSERT_FALSE(path.empty());
    {
        ZoltFileContext file;
        ASSERT_EQ(file.Open(path, log, "test"), ZCOM_S_OK);
        EXPECT_EQ(file.audioTimeBase.num, 64);
        EXPECT_EQ(file.audioTimeBase.den, 1000);
    }
    // The audio stream header's length (its frame count) made 0x7FFFFFFF.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t auds = bytes.find("auds");
    ASSERT_NE(auds, std::string::npos);
    const uint32_t length = 0x7FFFFFFF;
    std::memcpy(&bytes[auds + 32], &length, sizeof length);
    const std::filesystem::path damaged = std::filesystem::path(path).parent_path() / "tone_faac_long_audio.ovx";
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;

    ZoltFileContext file;
    ASSERT_EQ(file.Open(damaged.string(), log, "test"), ZCOM_S_OK);
    ASSERT_NE(file.audio, nullptr);
    EXPECT_GT(file.duration, int64_t{33} * 2147483647);
    EXPECT_EQ(file.audioTimeBase.num, file.audio->time_base.num);
    EXPECT_EQ(file.audioTimeBase.den, file.audio->time_base.den);
    // Its packets still read by number.
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(file.ReadAudioFrame(5, packet, log), 1);
    EXPECT_EQ(packet->pts, 5);
    av_packet_free(&packet);
}

// A damaged index lists a late chunk early: each stream's first 150 chunks,
// then the damaged stream's last chunk, then its chunk 149 again. Reading
// towards that entry passes chunks the index lacks, and libavformat adds them
// to the index as it reads, so the index grows and moves under the read. The
// readers keep nothing of the index across a libavformat call (a dangling
// entry shows under AddressSanitizer), and a group read keeps no more packets
// than its group has entries.
TEST(ZoltFileReaders, AnIndexThatGrowsWhileItIsRead)
{
    const CLogger2 log("zfile.test", 0, 0);
    // Past what opening the file reads ahead (about 5 s of pictures).
    constexpr int32_t kListed = 150;
    for (const std::string damaged : {"video", "audio"}) {
        SCOPED_TRACE(damaged);
        const std::string path = OvxFile("stale_" + damaged + ".ovx", "--audio pcm --seconds 12 --stale-index " +
                                                                       damaged + ":" + std::to_string(kListed));
        ASSERT_FALSE(path.empty());
        const auto open = [&](ZoltFileContext& file) {
            ASSERT_EQ(file.Open(path, log, "test"), ZCOM_S_OK);
            AVStream* stream = damaged == "video" ? file.video : file.audio;
            ASSERT_EQ(avformat_index_get_entries_count(stream), kListed + 2);
        };
        ZoltFileContext file;
        open(file);
        AVStream* stream = damaged == "video" ? file.video : file.audio;
        const int64_t lastChunk = avformat_index_get_entry(stream, kListed)->pos;
        if (damaged == "video") {
            PacketList out;
            ASSERT_EQ(file.ReadVideoFrame(kListed, out, log), kListed);
            ASSERT_EQ(out.Size(), 1u);
            EXPECT_EQ(out[0]->pos, lastChunk + 8);
            EXPECT_EQ(out[0]->dts, kListed); // the entry's time when the read began
            EXPECT_GT(avformat_index_get_entries_count(stream), kListed + 2);

            // The group of entry 150 (key frame 140) on a fresh reader: the
            // pictures of entries 140 to 149 and the entry's own, not the
            // chunks read on the way to it.
            ZoltFileContext again;
            open(again);
            ASSERT_EQ(again.ReadVideoGop(kListed, out, log), kListed);
            ASSERT_EQ(out.Size(), 11u);
            EXPECT_EQ(out.Back()->pos, lastChunk + 8);
            EXPECT_NE(out[0]->flags & AV_PKT_FLAG_KEY, 0);
        } else {
            AVPacket* packet = av_packet_alloc();
            ASSERT_EQ(file.ReadAudioFrame(kListed, packet, log), 1);
            EXPECT_EQ(packet->pos, lastChunk + 8);
            av_packet_free(&packet);
            EXPECT_GT(avformat_index_get_entries_count(stream), kListed + 2);
        }
    }
}
