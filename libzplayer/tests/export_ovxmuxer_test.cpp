// The recording-file (".ovx") writer: the system's codes and their codec ids,
// filler entries by 1/60-s tick (at most 10 s of them in one gap), moved
// ticks, resampled mu-law sound, and files read back by ffprobe, the
// engine's recording-file reader and its player.
#include "export/zoltavifilemuxer.h"

#include "core/media/fourcc.h"
#include "core/media/wendix_records.h"
#include "players/zoltfilecontext.h"
#include "players/zoltfilemediastreamplayer.h"
#include "host_engine_support.h"
#include "stdfile_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace zplayer;
using enginetest::WaitFor;
using filetest::FileSource;
using filetest::Owner;

namespace {

::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment("ovxmux_test_", ""));

constexpr int32_t kNotImpl = static_cast<int32_t>(0xD1000001u);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003u);
constexpr int32_t kFail = static_cast<int32_t>(0xD100FFFFu);

std::string Temp(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ovxmux-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

class TempCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("ovxmux-" + std::to_string(::getpid())),
                                    ec);
    }
};
::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new TempCleanup);

using hosttest::ProgramOutput;

// Standard output alone: ffprobe's complaints about made-up pictures stay out.
std::string Out(const std::string& cmd)
{
    return ProgramOutput(cmd + " 2>/dev/null; true");
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

log4cplus::Logger Log()
{
    return log4cplus::Logger::getInstance("ovx_test");
}

ZoltAVIMuxerSettings Settings(const char* code, std::string path, int audio = 0, int w = 320, int h = 240)
{
    ZoltAVIMuxerSettings s;
    s.fourcc = FourccFromText(code);
    s.width = w;
    s.height = h;
    s.audio = audio;
    s.path = std::move(path);
    return s;
}

AudioSampleInfo Audio(int rate = 8000, int channels = 1)
{
    AudioSampleInfo a;
    a.sampleRate = rate;
    a.bitsPerSample = 16;
    a.channels = uint16_t(channels);
    return a;
}

std::shared_ptr<CZoltAVIFileMuxer> Make(const ZoltAVIMuxerSettings& s, const AudioSampleInfo& a = Audio())
{
    std::shared_ptr<CZoltAVIFileMuxer> m;
    EXPECT_EQ(CZoltAVIFileMuxer::Create(Log(), 7, s, a, m), 0) << s.path;
    return m;
}

// One whole frame of the system's format: the 56-byte header, then the
// picture.
struct WholeFrame {
    MediaFrameInfo info;
    std::vector<uint8_t> bytes;
};

WholeFrame Whole(const char* code, const std::vector<uint8_t>& picture, bool key, int64_t timeMs, int w = 320,
                 int h = 240)
{
    wendix::FrameHeader header{};
    header.fourcc = FourccFromText(code);
    header.keyFrame = key ? 1 : 0;
    header.width = uint32_t(w);
    header.height = uint32_t(h);
    header.timestamp = timeMs;
    header.payloadSize = uint32_t(picture.size());
    WholeFrame f;
    f.bytes.resize(sizeof header + picture.size());
    std::memcpy(f.bytes.data(), &header, sizeof header);
    if (!picture.empty())
        std::memcpy(f.bytes.data() + sizeof header, picture.data(), picture.size());
    f.info.kind = MEDIA_KIND_VIDEO;
    f.info.keyFrame = key ? 1 : 0;
    f.info.timestamp = timeMs;
    f.info.payloadSize = int32_t(f.bytes.size());
    f.info.width = w;
    f.info.height = h;
    return f;
}

int32_t Write(CZoltAVIFileMuxer& m, const WholeFrame& f, int64_t timeMs)
{
    return m.WriteVideoPacket(f.info, f.bytes.data(), timeMs);
}

// ffprobe's "dts,size" of every video packet.
std::vector<std::string> VideoPackets(const std::string& file)
{
    return Lines(Out("ffprobe -v error -select_streams v -show_entries packet=dts,size -of csv=p=0 " + file));
}

// Each stream's kind, codec, tag and size or rate and channels, as the
// file's header gives them.
std::vector<std::string> HeaderFacts(const std::string& path)
{
    std::vector<std::string> facts;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* p = fmt->streams[i]->codecpar;
        const std::string name = p->codec_id == AV_CODEC_ID_NONE ? "none" : avcodec_get_name(p->codec_id);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO)
            facts.push_back("video," + name + "," + FourccToText(p->codec_tag) + "," + std::to_string(p->width) +
                            "," + std::to_string(p->height));
        else
            facts.push_back("audio," + name + "," + std::to_string(p->codec_tag) + "," +
                            std::to_string(p->sample_rate) + "," + std::to_string(p->ch_layout.nb_channels));
    }
    avformat_close_input(&fmt);
    return facts;
}

// Coded pictures made by ffmpeg (raw H.264 access units, or JPEG images),
// split by libavformat.
std::vector<std::pair<std::vector<uint8_t>, bool>> Pictures(const std::string& args, const char* format)
{
    const std::string file = Temp(std::string("pictures.") + format);
    Out("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 " + args + " -f " + format +
          " " + file);
    std::vector<std::pair<std::vector<uint8_t>, bool>> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0)
        return out;
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(fmt, p) >= 0) {
        out.emplace_back(std::vector<uint8_t>(p->data, p->data + p->size), (p->flags & AV_PKT_FLAG_KEY) != 0);
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&fmt);
    return out;
}

// Decoded 16-bit blocks of a tone.
std::vector<std::shared_ptr<AVFrame>> Tone(int rate, int channels, int blocks, int samples)
{
    std::vector<std::shared_ptr<AVFrame>> out;
    for (int b = 0; b < blocks; ++b) {
        std::shared_ptr<AVFrame> f(av_frame_alloc(), [](AVFrame* x) { av_frame_free(&x); });
        f->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&f->ch_layout, channels);
        f->sample_rate = rate;
        f->nb_samples = samples;
        EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
        auto* d = reinterpret_cast<int16_t*>(f->data[0]);
        for (int i = 0; i < samples * channels; ++i)
            d[i] = int16_t(8000 * ((b * samples + i / channels) % 40 < 20 ? 1 : -1));
        out.push_back(f);
    }
    return out;
}

} // namespace

TEST(OvxMuxer, EverySystemCodeIsWritable)
{
    const char* codes[] = {"264+", "w64+", "265+", "w65+", "Q264", "q264", "w264", "z264", "Q265",
                           "q265", "w265", "QMP4", "qMP4", "wMP4", "AVM4", "QIVG", "qIVG", "wIVG",
                           "zJPG", "QXPG", "wXPG", "QV3K", "QV6K", "qV6K", "qAV1"};
    const std::vector<uint8_t> picture(100, 0x5A);
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        const std::string out = Temp(std::string("code-") + (code[3] == '+' ? std::string(code, 3) + "p" : code) +
                                     ".ovx");
        auto m = Make(Settings(code, out));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->GetFileType(), 4);
        ASSERT_EQ(Write(*m, Whole(code, picture, true, 1000), 1000), 0);
        m.reset();
        // As the AVI header gives them, without parsing the made-up pictures:
        // the code kept as the tag, the size, the mu-law track (WAVE tag 7).
        const auto facts = HeaderFacts(out);
        ASSERT_EQ(facts.size(), 2u);
        EXPECT_EQ(facts[0].substr(facts[0].find(',', 6)), "," + FourccToText(FourccFromText(code)) + ",320,240");
        EXPECT_EQ(facts[1], "audio,pcm_mulaw,7,8000,1");
    }
    // Codes the AVI writer takes under no codec of its own.
    EXPECT_EQ(HeaderFacts(Temp("code-Q265.ovx"))[0], "video,none,Q265,320,240");
    EXPECT_EQ(HeaderFacts(Temp("code-Q264.ovx"))[0], "video,h264,Q264,320,240");
    EXPECT_EQ(ZoltVideoCodecIdFromFourcc(FourccFromText("Q264")), AV_CODEC_ID_H264);
    EXPECT_EQ(ZoltVideoCodecIdFromFourcc(FourccFromText("Q265")), AV_CODEC_ID_HEVC);
    EXPECT_EQ(ZoltVideoCodecIdFromFourcc(FourccFromText("qAV1")), AV_CODEC_ID_AV1);
    EXPECT_EQ(ZoltVideoCodecIdFromFourcc(FourccFromText("zJPG")), AV_CODEC_ID_MJPEG);
    EXPECT_EQ(ZoltVideoCodecIdFromFourcc(FourccFromText("QV3K")), AV_CODEC_ID_NONE);
    // Every picture code the writer knows, and a sound code that names none.
    const std::pair<const char*, AVCodecID> rows[] = {
        {"264+", AV_CODEC_ID_H264},  {"w64+", AV_CODEC_ID_H264},  {"q264", AV_CODEC_ID_H264},
        {"w264", AV_CODEC_ID_H264},  {"z264", AV_CODEC_ID_H264},  {"265+", AV_CODEC_ID_HEVC},
        {"w65+", AV_CODEC_ID_HEVC},  {"q265", AV_CODEC_ID_HEVC},  {"w265", AV_CODEC_ID_HEVC},
        {"QMP4", AV_CODEC_ID_MPEG4}, {"qMP4", AV_CODEC_ID_MPEG4}, {"wMP4", AV_CODEC_ID_MPEG4},
        {"QIVG", AV_CODEC_ID_MJPEG}, {"qIVG", AV_CODEC_ID_MJPEG}, {"wIVG", AV_CODEC_ID_MJPEG},
        {"QXPG", AV_CODEC_ID_MXPEG}, {"wXPG", AV_CODEC_ID_MXPEG}, {"G711", AV_CODEC_ID_NONE},
    };
    for (const auto& [code, id] : rows)
        EXPECT_EQ(ZoltVideoCodecIdFromFourcc(FourccFromText(code)), id) << code;
}

TEST(OvxMuxer, RefusedSettingsTouchNoFile)
{
    struct Row {
        ZoltAVIMuxerSettings s;
    } rows[] = {{Settings("H264", Temp("r1.ovx"))}, {Settings("G711", Temp("r2.ovx"))},
                {Settings("Q264", Temp("r3.ovx"), 0, 0, 240)}, {Settings("Q264", Temp("r4.ovx"), 0, 320, 0)},
                {Settings("Q264", Temp("r5.ovx"), 1)}, {Settings("Q264", Temp("r6.ovx"), 3)},
                {Settings("Q264", "")}};
    for (const Row& r : rows) {
        std::shared_ptr<CZoltAVIFileMuxer> m;
        EXPECT_EQ(CZoltAVIFileMuxer::Create(Log(), 1, r.s, Audio(), m), kInvalidArg) << r.s.path;
        EXPECT_FALSE(m);
        if (!r.s.path.empty()) {
            EXPECT_FALSE(std::filesystem::exists(r.s.path));
        }
    }
    std::shared_ptr<CZoltAVIFileMuxer> m;
    EXPECT_EQ(CZoltAVIFileMuxer::Create(Log(), 1, Settings("Q264", "/nonexistent-dir/a.ovx"), Audio(), m),
              static_cast<int32_t>(0xD1040001u));
    // A size libavformat refuses fails at the header, and the half-made file
    // is closed without a trailer.
    EXPECT_EQ(CZoltAVIFileMuxer::Create(Log(), 1, Settings("Q264", Temp("negative.ovx"), 0, -320, 240), Audio(), m),
              static_cast<int32_t>(0xD1000008u));
    EXPECT_FALSE(m);
}

// Packets at 0, 40 and 80 ms land on ticks 0, 2 and 5 of 1/60 s; fillers
// (bare 56-byte headers) take ticks 1, 3 and 4. A packet on the tick of the
// one before moves one tick later; one without a time while no base is set
// takes the packet count.
TEST(OvxMuxer, TicksFillersAndMovedPackets)
{
    const std::vector<uint8_t> picture(200, 0x11);
    {
        const std::string out = Temp("ticks.ovx");
        auto m = Make(Settings("w264", out));
        ASSERT_TRUE(m);
        for (int64_t t : {0, 40, 80})
            ASSERT_EQ(Write(*m, Whole("w264", picture, t == 0, 5000 + t), 5000 + t), 0);
        EXPECT_EQ(m->GetWrittenVideoCount(), 6);
        m.reset();
        EXPECT_EQ(VideoPackets(out), (std::vector<std::string>{"0,256", "1,56", "2,256", "3,56", "4,56", "5,256"}));
        // A filler is a bare header: the code, flags word 1, payload size 0.
        ZoltFileContext file;
        const CLogger2 log("ovx.test", 0, 0);
        ASSERT_EQ(file.Open(out, log, "test"), 0);
        PacketList packets;
        ASSERT_GE(file.ReadVideoFrame(1, packets, log), 0);
        ASSERT_GT(packets.Size(), 0u);
        const AVPacket* filler = packets.Back();
        ASSERT_EQ(filler->size, 56);
        wendix::FrameHeader h;
        std::memcpy(&h, filler->data, sizeof h);
        EXPECT_EQ(h.fourcc, FourccFromText("w264"));
        EXPECT_EQ(h.keyFrame, 1u);
        EXPECT_EQ(h.payloadSize, 0u);
        EXPECT_FALSE(HasZoltPicture(filler));
    }
    {
        const std::string out = Temp("same-tick.ovx");
        auto m = Make(Settings("w264", out));
        ASSERT_TRUE(m);
        ASSERT_EQ(Write(*m, Whole("w264", picture, true, 0), 100), 0);
        ASSERT_EQ(Write(*m, Whole("w264", picture, false, 0), 105), 0); // tick 0 again (5 ms)
        ASSERT_EQ(Write(*m, Whole("w264", picture, false, 0), 80), 0);  // earlier than the base's next
        m.reset();
        EXPECT_EQ(VideoPackets(out), (std::vector<std::string>{"0,256", "1,256", "2,256"}));
    }
    {
        const std::string out = Temp("no-time.ovx");
        auto m = Make(Settings("w264", out));
        ASSERT_TRUE(m);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Write(*m, Whole("w264", picture, i == 0, 0), -1), 0);
        m.reset();
        EXPECT_EQ(VideoPackets(out), (std::vector<std::string>{"0,256", "1,256", "2,256"}));
    }
}

// A jump between two frames is filled for 10 s at most (600 ticks); the next
// frame then follows the last filler, and later frames keep their spacing
// from it.
TEST(OvxMuxer, FillersAreCappedAtTenSeconds)
{
    const std::vector<uint8_t> picture(100, 0x22);
    struct Row {
        int64_t gapMs;
        int64_t packets;   // written, fillers included
        const char* third; // "dts,size" of the frame 40 ms after the jump
    } rows[] = {
        // 600 ticks (fillers at 1-599), then 2.4 (1 filler): filled as they are.
        {10'000, 3 + 599 + 1, "602,156"},
        // 602.4 ticks: 600 fillers, the frame moved one tick earlier to 601,
        // the next 2.4 ticks later (604.8 - 1, 2 fillers).
        {10'040, 3 + 600 + 2, "604,156"},
        // An hour: 600 fillers, the frame at 601, the next at 603.
        {3'600'000, 3 + 600 + 1, "603,156"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.gapMs);
        const std::string out = Temp("jump-" + std::to_string(r.gapMs) + ".ovx");
        auto m = Make(Settings("w264", out));
        ASSERT_TRUE(m);
        ASSERT_EQ(Write(*m, Whole("w264", picture, true, 0), 0), 0);
        ASSERT_EQ(Write(*m, Whole("w264", picture, false, r.gapMs), r.gapMs), 0);
        ASSERT_EQ(Write(*m, Whole("w264", picture, false, r.gapMs + 40), r.gapMs + 40), 0);
        EXPECT_EQ(m->GetWrittenVideoCount(), r.packets);
        m.reset();
        const auto packets = VideoPackets(out);
        ASSERT_EQ(int64_t(packets.size()), r.packets);
        EXPECT_EQ(packets.back(), r.third);
    }
}

TEST(OvxMuxer, SoundIsResampledMuLaw)
{
    // 16-bit stereo 16000 Hz into an 8000 Hz mono track.
    const std::string out = Temp("sound.ovx");
    auto m = Make(Settings("w264", out, 2), Audio(8000, 1));
    ASSERT_TRUE(m);
    const std::vector<uint8_t> picture(100, 0x33);
    ASSERT_EQ(Write(*m, Whole("w264", picture, true, 0), 0), 0);
    const auto blocks = Tone(16000, 2, 50, 640); // 40 ms each
    for (const auto& b : blocks)
        ASSERT_EQ(m->WriteAudioFrame(b.get(), 0), 0);
    EXPECT_EQ(m->WriteAudioPacket(picture.data(), 10, 10), kNotImpl);
    EXPECT_EQ(m->WriteVideoFrame(blocks[0].get(), 0), kNotImpl);
    EXPECT_EQ(m->WriteVideoPacket(Whole("w264", picture, false, 40).info, nullptr, 40), kInvalidArg);
    m.reset();
    EXPECT_EQ(Lines(Out("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels "
                          "-of csv=p=0 " + out)),
              std::vector<std::string>{"pcm_mulaw,8000,1"});
    long long bytes = 0;
    for (const auto& line : Lines(Out("ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 " +
                                        out)))
        bytes += std::stoll(line);
    // 2 s at 8000 Hz, less what the resampler still holds at the end.
    EXPECT_GT(bytes, 16000 - 64);
    EXPECT_LE(bytes, 16000);

    // Without sound the file still has its mu-law track, and sound is refused.
    const std::string silent = Temp("silent.ovx");
    AudioSampleInfo none{};
    auto quiet = Make(Settings("w264", silent, 0), none);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->WriteAudioFrame(blocks[0].get(), 0), kFail);
    quiet.reset();
    EXPECT_EQ(Lines(Out("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels "
                          "-of csv=p=0 " + silent)),
              std::vector<std::string>{"pcm_mulaw,8000,1"});
}

// A written file read back by the engine: the reader's whole-file walk gives
// every picture byte for byte with its header, and the recording-file player
// shows every picture and plays the sound.
TEST(OvxMuxer, ReadBackByTheRecordingFileReaderAndPlayer)
{
    const auto h264 = Pictures("-c:v libx264 -bf 0 -g 10", "h264");
    ASSERT_EQ(h264.size(), 50u);
    const std::string out = Temp("played.ovx");
    {
        auto m = Make(Settings("w264", out, 2), Audio(8000, 1));
        ASSERT_TRUE(m);
        const auto sound = Tone(8000, 1, 50, 320);
        const int64_t start = 1'700'000'000'000;
        for (size_t i = 0; i < h264.size(); ++i) {
            const int64_t t = start + int64_t(i) * 40;
            ASSERT_EQ(Write(*m, Whole("w264", h264[i].first, h264[i].second, t), t), 0);
            ASSERT_EQ(m->WriteAudioFrame(sound[i].get(), t), 0);
        }
        EXPECT_GT(m->GetFileSize(), 0);
    }
    const CLogger2 log("ovx.test", 0, 0);
    ZoltFileContext file;
    ASSERT_EQ(file.Open(out, log, "test"), 0);
    size_t pictures = 0;
    std::atomic<bool> abort{false};
    int sounds = 0;
    EXPECT_EQ(WalkZoltFile(
                  file.format, abort,
                  [&](const AVStream*, const AVPacket*, const wendix::FrameHeader& header, const MediaFrameInfo& info,
                      const AVPacket* picture) {
                      ASSERT_LT(pictures, h264.size());
                      const auto& want = h264[pictures].first;
                      EXPECT_EQ(header.fourcc, FourccFromText("w264"));
                      EXPECT_EQ(info.IsKey(), h264[pictures].second) << pictures;
                      EXPECT_EQ(info.width, 320);
                      ASSERT_EQ(size_t(picture->size), want.size()) << pictures;
                      EXPECT_EQ(std::memcmp(picture->data, want.data(), want.size()), 0) << pictures;
                      ++pictures;
                  },
                  [&](const AVStream*, const AVPacket*) { ++sounds; }),
              AVERROR_EOF);
    EXPECT_EQ(pictures, h264.size());
    EXPECT_GT(sounds, 40);
    file.Close();

    Owner owner;
    auto player = std::static_pointer_cast<CZoltFileMediaStreamPlayer>(CreateZoltFileMediaStreamPlayer(3, 0));
    owner.Attach(*player);
    const FileMediaSourceInfo record = FileSource(out, MEDIA_SOURCE_ZOLT_FILE);
    ASSERT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_OK);
    EXPECT_TRUE(player->FileInfo().hasAudio);
    player->EnableTimeControl(false, 0);
    ASSERT_EQ(player->Play(0), ZCOM_S_OK);
    ASSERT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    const auto video = owner.Video();
    ASSERT_EQ(video.size(), 50u);
    for (size_t i = 1; i < video.size(); ++i)
        EXPECT_GT(video[i].begin, video[i - 1].begin) << i;
    EXPECT_EQ(video[0].width, 320);
    EXPECT_GT(owner.AudioCount(), 40u);
    EXPECT_EQ(player->Stop(), ZCOM_S_OK);
    owner.closed = true;
    player->SetSampleCallbacks(nullptr, nullptr);
    player->SetEvent(nullptr);
}

// Camera streams of other kinds through the reader's walk: H.264 with
// B-frames (chunks in decoding order), HEVC and JPEG pictures come back byte
// for byte with their headers' codes.
TEST(OvxMuxer, EveryKindOfPictureComesBackWhole)
{
    struct Row {
        const char* code;
        const char* args;
        const char* format;
    } rows[] = {{"Q264", "-c:v libx264 -bf 2 -g 10", "h264"},
                {"Q265", "-c:v libx265 -bf 2 -g 10 -x265-params log-level=none", "hevc"},
                // Plain JPEG under a plain code: a "zJPG" picture must decrypt to be read back.
                {"QIVG", "-c:v mjpeg", "mjpeg"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const auto pictures = Pictures(r.args, r.format);
        ASSERT_EQ(pictures.size(), 50u);
        const std::string out = Temp(std::string("kind-") + r.code + ".ovx");
        {
            auto m = Make(Settings(r.code, out));
            ASSERT_TRUE(m);
            for (size_t i = 0; i < pictures.size(); ++i)
                ASSERT_EQ(Write(*m, Whole(r.code, pictures[i].first, pictures[i].second, int64_t(i) * 40),
                                int64_t(i) * 40),
                          0);
            // The last picture, at 1960 ms, falls on tick 118: 119 entries.
            EXPECT_EQ(m->GetWrittenVideoCount(), 119);
        }
        const CLogger2 log("ovx.test", 0, 0);
        ZoltFileContext file;
        ASSERT_EQ(file.Open(out, log, "test"), 0);
        EXPECT_EQ(file.VideoEntries(), 119);
        size_t seen = 0;
        std::atomic<bool> abort{false};
        WalkZoltFile(
            file.format, abort,
            [&](const AVStream*, const AVPacket*, const wendix::FrameHeader& header, const MediaFrameInfo& info,
                const AVPacket* picture) {
                ASSERT_LT(seen, pictures.size());
                EXPECT_EQ(header.fourcc, FourccFromText(r.code));
                EXPECT_EQ(info.IsKey(), pictures[seen].second) << seen;
                const auto& want = pictures[seen].first;
                ASSERT_EQ(size_t(picture->size), want.size()) << seen;
                EXPECT_EQ(std::memcmp(picture->data, want.data(), want.size()), 0) << seen;
                ++seen;
            },
            nullptr);
        EXPECT_EQ(seen, pictures.size());
    }
}
