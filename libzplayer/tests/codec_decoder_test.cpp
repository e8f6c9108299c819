// The engine's decoder contexts on media made by the ffmpeg program: H.264
// and H.265 with B-frames, MJPEG, AAC, G.711 mu-law and Opus (a decoder that
// holds samples back). Opening paths, the hardware request that falls back
// to software, draining, 16-bit output, damaged pictures, and the shared
// stream helpers.
#include "player/codec/ffmpeg_codec.h"
#include "player/codec/ffmpeg_compat.h"

#include "avlog_capture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kOutOfRange = static_cast<int32_t>(0xD1000003);
constexpr int32_t kNotInited = static_cast<int32_t>(0xD100FFFF);

void Capture(void* avcl, int level, const char* fmt, va_list args)
{
    avlogtest::CaptureAvLog(avcl, level, fmt, args);
}

std::string TakeLog()
{
    return avlogtest::TakeAvLog();
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A file made once with `ffmpeg <args> <file>`.
std::string Media(const std::string& name, const std::string& args)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(bin ? bin : "/tmp") / "test-media";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / name;
    if (!std::filesystem::exists(file)) {
        const std::filesystem::path partial = dir / (name + ".part." + std::to_string(::getpid()));
        const std::string command = "ffmpeg -v error -y " + args + " '" + partial.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
        std::filesystem::rename(partial, file);
    }
    return file.string();
}

// x264's and x265's defaults put B-frames between the references.
std::string H264() // 50 pictures, key frames every 25
{
    return Media("codec_h264_bframes.h264", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v libx264 -preset "
                                            "veryfast -g 25 -bsf:v h264_mp4toannexb -f h264");
}
std::string H265()
{
    return Media("codec_h265_bframes.h265", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v libx265 "
                                            "-x265-params log-level=error -g 25 -f hevc");
}
std::string Mjpeg()
{
    return Media("codec_5.mjpeg",
                 "-f lavfi -i testsrc2=size=320x240:rate=25 -t 0.2 -c:v mjpeg -pix_fmt yuvj420p -f mjpeg");
}
std::string Aac()
{
    return Media("codec_stereo48k.aac", "-f lavfi -i sine=f=440:r=48000 -ac 2 -t 1 -c:a aac -f adts");
}
std::string Mulaw()
{
    return Media("codec_mono8k.ulaw", "-f lavfi -i sine=f=440:r=8000 -t 1 -c:a pcm_mulaw -f mulaw");
}
std::string Opus()
{
    // Narrow-band speech mode: the decoder's resampler holds samples back.
    return Media("codec_mono8k_silk.ogg",
                 "-f lavfi -i sine=f=440:r=8000 -t 1 -c:a libopus -application voip -b:a 12k -f ogg");
}
std::string H264Mp4()
{
    return Media("codec_h264_2s.mp4",
                 "-f lavfi -i testsrc2=size=160x120:rate=25 -t 2 -c:v libx264 -preset veryfast -f mp4");
}

struct Stream {
    AVCodecParameters* parameters = nullptr;
    std::vector<AVPacket*> packets;
    ~Stream()
    {
        for (AVPacket* p : packets)
            av_packet_free(&p);
        avcodec_parameters_free(&parameters);
    }
};

// Every packet of the first stream (a demuxer reads the mu-law file at 8000
// Hz mono when told so).
void Load(const std::string& path, Stream& out, const char* format = nullptr)
{
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the test media";
    AVFormatContext* input = nullptr;
    AVDictionary* options = nullptr;
    if (format && std::string(format) == "mulaw") {
        av_dict_set(&options, "sample_rate", "8000", 0);
        av_dict_set(&options, "ch_layout", "mono", 0);
    }
    const int rc = avformat_open_input(&input, path.c_str(), format ? av_find_input_format(format) : nullptr, &options);
    av_dict_free(&options);
    ASSERT_GE(rc, 0) << path;
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    out.parameters = avcodec_parameters_alloc();
    avcodec_parameters_copy(out.parameters, input->streams[0]->codecpar);
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (av_read_frame(input, packet) < 0) {
            av_packet_free(&packet);
            break;
        }
        if (packet->stream_index == 0)
            out.packets.push_back(packet);
        else
            av_packet_free(&packet);
    }
    avformat_close_input(&input);
}

struct Picture {
    int64_t pts;
    int type;
    bool key;
    bool damaged;
    int format;
};

// Sends every packet the way the stream players do (reading out pending
// pictures on EAGAIN), then drains.
std::vector<Picture> DecodeAll(ffmpeg::VideoDecoderContext& decoder, const Stream& stream, bool drain = true)
{
    std::vector<Picture> pictures;
    const auto keep = [&](AVFrame* f) {
        pictures.push_back({f->pts, f->pict_type, ffmpeg::IsKeyAVFrame(f), f->decode_error_flags != 0, f->format});
    };
    for (const AVPacket* packet : stream.packets) {
        int32_t result = 0;
        int32_t rc = decoder.SendPacket(packet, &result);
        int error = 0;
        if (rc != 0 && result == AVERROR(EAGAIN)) {
            while (AVFrame* f = decoder.ReceiveFrame(&error))
                keep(f);
            rc = decoder.SendPacket(packet, &result);
        }
        EXPECT_EQ(rc, 0) << result;
        while (AVFrame* f = decoder.ReceiveFrame(&error))
            keep(f);
        EXPECT_TRUE(error == AVERROR(EAGAIN) || error == AVERROR_EOF) << error;
    }
    if (drain)
        decoder.Drain(keep);
    return pictures;
}

class CodecDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_VERBOSE);
        av_log_set_callback(&Capture);
        TakeLog();
    }
    void TearDown() override { av_log_set_callback(&av_log_default_callback); }
};

// Every picture comes out, B-frames among them (so in another order than
// sent):
// the drain at the end takes what the decoder still holds back for
// reordering. After the drain the decoder decodes the stream again.
TEST_F(CodecDecoder, BFrameStreamsGiveEveryPictureInDisplayOrderAndDecodeAgainAfterADrain)
{
    const struct {
        const char* what;
        std::string path;
        int32_t codec;
        uint32_t threads;
    } cases[] = {{"h264", H264(), AV_CODEC_ID_H264, 1},
                 {"h264 frame threads", H264(), AV_CODEC_ID_H264, 3},
                 {"hevc", H265(), AV_CODEC_ID_HEVC, 1},
                 {"mjpeg frame threads", Mjpeg(), AV_CODEC_ID_MJPEG, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stream stream;
        Load(c.path, stream, c.codec == AV_CODEC_ID_MJPEG ? "mjpeg" : nullptr);
        ASSERT_FALSE(stream.packets.empty());
        int64_t pts = 0;
        for (AVPacket* p : stream.packets)
            p->pts = pts++; // decode order; pictures come back in display order
        ffmpeg::VideoDecoderContext decoder;
        ASSERT_EQ(decoder.InitForCodec(0, {}, c.codec, 0, 0, c.threads, ""), 0);
        EXPECT_TRUE(decoder.initialized);
        EXPECT_EQ(decoder.codecId, c.codec);
        EXPECT_EQ(decoder.threadCount, c.threads);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const std::vector<Picture> pictures = DecodeAll(decoder, stream);
            ASSERT_EQ(pictures.size(), stream.packets.size());
            // Each packet's picture once; with B-frames not in the order sent.
            int bFrames = 0;
            bool reordered = false;
            std::vector<int> seen(pictures.size(), 0);
            for (size_t i = 0; i < pictures.size(); ++i) {
                EXPECT_FALSE(pictures[i].damaged);
                bFrames += pictures[i].type == AV_PICTURE_TYPE_B;
                reordered = reordered || pictures[i].pts != int64_t(i);
                ASSERT_GE(pictures[i].pts, 0);
                ASSERT_LT(pictures[i].pts, int64_t(seen.size()));
                EXPECT_EQ(++seen[size_t(pictures[i].pts)], 1);
            }
            if (c.codec != AV_CODEC_ID_MJPEG) {
                EXPECT_GT(bFrames, 10);
                EXPECT_TRUE(reordered);
            }
            EXPECT_TRUE(pictures[0].key);
        }
    }
}

// The opening paths: the decoder chosen, the fixed settings, the texts of
// the log and the refusals (a text that is not key=value pairs is refused
// with a code, never an exception).
TEST_F(CodecDecoder, VideoOpeningPaths)
{
    Stream hevc;
    Load(H265(), hevc);
    Stream h264;
    Load(H264(), h264);
    const struct {
        const char* what;
        int form; // 0 InitForCodec, 1 InitSoftwareOnly, 2 Init with stream parameters
        int32_t kind;
        int32_t codec;
        int32_t width;
        const char* options;
        int32_t result;
        const char* line;
    } cases[] = {
        {"software h264", 0, 0, AV_CODEC_ID_H264, 0, "", 0, "found h264 (H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10) decoder for codec h264"},
        {"software only hevc", 1, 0, AV_CODEC_ID_HEVC, 320, "", 0, "patch profile -99 (unknown_profile) to main for hevc"},
        {"stream parameters hevc", 2, 0, AV_CODEC_ID_HEVC, 0, "", 0, "init SW () hevc 320 x 240 1 (): ok"},
        {"stream parameters h264 keeps its profile", 2, 0, AV_CODEC_ID_H264, 0, "", 0, "init SW () h264 320 x 240 1 (): ok"},
        // This FFmpeg has the CUVID decoder; without NVIDIA's library it
        // does not open, and the players then ask for software.
        {"cuda mjpeg tries mjpeg_cuvid", 0, 8, AV_CODEC_ID_MJPEG, 0, "", static_cast<int32_t>(0xD1000008), "open mjpeg_cuvid for mjpeg decoder"},
        {"option overrides a fixed setting", 0, 0, AV_CODEC_ID_H264, 0, "threads=2;nosuchoption=1", 0, "remain options: nosuchoption=1"},
        {"codec 0", 0, 0, 0, 0, "", kOutOfRange, "init: SW () none 0 x 0 1 ()"},
        {"audio codec", 0, 0, AV_CODEC_ID_AAC, 0, "", kOutOfRange, "init: SW () aac"},
        {"negative size", 0, 0, AV_CODEC_ID_H264, -1, "", kOutOfRange, "init: SW () h264 -1 x"},
        {"option text not pairs", 0, 0, AV_CODEC_ID_H264, 0, "threads", kOutOfRange, "invalid options: threads"},
        {"option text half pairs", 1, 0, AV_CODEC_ID_H264, 0, "threads=1;skip_frame", kOutOfRange, "invalid options"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ffmpeg::VideoDecoderContext decoder;
        int32_t rc = -1;
        EXPECT_NO_THROW({
            if (c.form == 0)
                rc = decoder.InitForCodec(c.kind, {}, c.codec, c.width, c.width * 3 / 4, 1, c.options);
            else if (c.form == 1)
                rc = decoder.InitSoftwareOnly(c.codec, c.width, c.width * 3 / 4, 1, c.options);
            else
                rc = decoder.Init(c.kind, {}, c.codec == AV_CODEC_ID_HEVC ? hevc.parameters : h264.parameters, 1,
                                  c.options);
        });
        const std::string log = TakeLog();
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(decoder.initialized, c.result == 0);
        EXPECT_EQ(decoder.codecContext() != nullptr, c.result == 0);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        if (c.result != 0)
            continue;
        AVCodecContext* ctx = decoder.codecContext();
        EXPECT_EQ(ctx->hwaccel_flags, AV_HWACCEL_FLAG_IGNORE_LEVEL | AV_HWACCEL_FLAG_ALLOW_PROFILE_MISMATCH);
        EXPECT_EQ(ctx->thread_type, c.codec == AV_CODEC_ID_HEVC ? FF_THREAD_SLICE : FF_THREAD_FRAME);
        if (c.codec == AV_CODEC_ID_HEVC) {
            EXPECT_EQ(ctx->profile, FF_PROFILE_HEVC_MAIN);
        }
        if (c.form == 2 && c.codec == AV_CODEC_ID_H264) {
            EXPECT_EQ(ctx->profile, h264.parameters->profile);
        }
        if (std::string(c.options).find("threads=2") != std::string::npos) {
            EXPECT_EQ(ctx->thread_count, 2);
        }
        EXPECT_EQ(decoder.requestedKind(), c.kind);
    }

    // A second opening resets the first and ends with the second's settings.
    ffmpeg::VideoDecoderContext decoder;
    ASSERT_EQ(decoder.InitForCodec(0, {}, AV_CODEC_ID_H264, 0, 0, 1, ""), 0);
    TakeLog();
    ASSERT_EQ(decoder.InitForCodec(0, {}, AV_CODEC_ID_HEVC, 0, 0, 2, ""), 0);
    EXPECT_EQ(Count(TakeLog(), "uninit before reinit."), 1u);
    EXPECT_EQ(decoder.codecId, AV_CODEC_ID_HEVC);
    EXPECT_EQ(decoder.threadCount, 2u);
    decoder.Uninit();
    EXPECT_FALSE(decoder.initialized);
    EXPECT_EQ(decoder.codecId, 0);
    EXPECT_EQ(decoder.threadCount, 1u);
    int32_t result = 0;
    EXPECT_EQ(decoder.SendPacket(h264.packets[0], &result), kNotInited);
    EXPECT_EQ(decoder.SendPacket(h264.packets[0]), kNotInited);
    EXPECT_NE(TakeLog().find("decode: not inited."), std::string::npos);
    int error = 12345;
    EXPECT_EQ(decoder.ReceiveFrame(&error), nullptr);
    EXPECT_EQ(error, 12345);
}

// A VAAPI request on a machine without a render node: the decoder opens,
// libavcodec offers the VAAPI format at the first picture, the device cannot
// be made, and decoding goes on in software with every picture.
TEST_F(CodecDecoder, AHardwareRequestWithoutItsDeviceDecodesInSoftware)
{
    if (std::filesystem::exists("/dev/dri"))
        GTEST_SKIP() << "a render node exists: the fall-back is not what happens here";
    Stream stream;
    Load(H264(), stream);
    ffmpeg::VideoDecoderContext decoder;
    ASSERT_EQ(decoder.InitForCodec(ffmpeg::kDecoderVAAPI, {"/dev/dri/renderD128", 7}, AV_CODEC_ID_H264, 320, 240, 1,
                                   ""),
              0);
    EXPECT_EQ(decoder.requestedKind(), ffmpeg::kDecoderVAAPI);
    EXPECT_EQ(decoder.hwaccel.deviceValue, 7u);
    const std::vector<Picture> pictures = DecodeAll(decoder, stream);
    const std::string log = TakeLog();
    EXPECT_EQ(pictures.size(), stream.packets.size());
    for (const Picture& p : pictures)
        EXPECT_EQ(p.format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(decoder.activeKind(), 0);
    EXPECT_EQ(decoder.hwaccel.device, nullptr);
    EXPECT_NE(log.find("try h264 codec's hwaccel pix fmt: vaapi"), std::string::npos) << log;
    EXPECT_NE(log.find("vaapi hwaccel requested cannot be initialized"), std::string::npos) << log;
}

// Flipped slice bytes: with the switch on, no damaged picture comes out, the
// drop is logged once per run and output resumes at a clean key frame; with
// it off the damaged pictures are handed out.
TEST_F(CodecDecoder, DamagedPicturesAreDroppedUntilACleanKeyFrame)
{
    Stream stream;
    Load(H264(), stream);
    ASSERT_EQ(stream.packets.size(), 50u);
    int64_t pts = 0;
    for (AVPacket* p : stream.packets) {
        p->pts = pts++;
        ASSERT_EQ(av_packet_make_writable(p), 0);
    }
    // The key frame's picture and its followers, up to the next key frame.
    for (size_t i = 0; i < 2; ++i) {
        AVPacket* p = stream.packets[i];
        for (int at = p->size / 3; at < p->size; at += 7)
            p->data[at] ^= 0x5a;
    }
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        ffmpeg::VideoDecoderContext decoder;
        ASSERT_EQ(decoder.InitForCodec(0, {}, AV_CODEC_ID_H264, 0, 0, 1, ""), 0);
        decoder.skipDamagedFrames = skip;
        TakeLog();
        const std::vector<Picture> pictures = DecodeAll(decoder, stream);
        const std::string log = TakeLog();
        size_t damaged = 0;
        for (const Picture& p : pictures)
            damaged += p.damaged;
        if (!skip) {
            EXPECT_GT(damaged, 0u);
            continue;
        }
        EXPECT_EQ(damaged, 0u);
        ASSERT_FALSE(pictures.empty());
        EXPECT_LT(pictures.size(), stream.packets.size());
        EXPECT_TRUE(pictures[0].key);
        EXPECT_EQ(Count(log, "dropped, waiting for a clean key frame"), 1u) << log;
        EXPECT_EQ(Count(log, "clean key frame decoded: resume output"), 1u) << log;
    }
}

struct AudioResult {
    int frames = 0;
    int samples = 0;
    int format = -1;
    int channels = 0;
    int rate = 0;
    bool sizedRight = true;
};

void TakeAudio(AVFrame* f, AudioResult& r)
{
    ++r.frames;
    r.samples += f->nb_samples;
    r.format = f->format;
    r.channels = f->ch_layout.nb_channels;
    r.rate = f->sample_rate;
    if (f->linesize[0] != av_samples_get_buffer_size(nullptr, r.channels, f->nb_samples,
                                                     static_cast<AVSampleFormat>(f->format), 0) &&
        f->format == AV_SAMPLE_FMT_S16)
        r.sizedRight = false;
}

// 16-bit output: converted where the decoder's format differs (one
// converter), untouched where it is already 16-bit; a decoder that holds
// samples back gives them at the drain, and every decoder takes packets again
// after it.
TEST_F(CodecDecoder, AudioComesOutAs16BitAndTheDrainGivesWhatTheDecoderHeld)
{
    const struct {
        const char* what;
        std::string path;
        const char* format;
        int32_t channels;
        int32_t rate;
        int decodedFormat;
        bool converts;
    } cases[] = {{"aac", Aac(), nullptr, 2, 48000, AV_SAMPLE_FMT_FLTP, true},
                 {"g.711 mu-law", Mulaw(), "mulaw", 1, 8000, AV_SAMPLE_FMT_S16, false},
                 {"opus", Opus(), nullptr, 1, 48000, AV_SAMPLE_FMT_FLTP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stream stream;
        Load(c.path, stream, c.format);
        ASSERT_FALSE(stream.packets.empty());
        ffmpeg::AudioDecoderContext decoder;
        ASSERT_EQ(decoder.Init(stream.parameters->codec_id, c.channels, c.rate, 16, "", stream.parameters), 0);
        EXPECT_EQ(decoder.codecContext()->sample_fmt, c.decodedFormat);
        EXPECT_EQ(decoder.UseS16Output(), 0);
        TakeLog();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            AudioResult sent, drained;
            for (const AVPacket* p : stream.packets) {
                ASSERT_EQ(decoder.SendPacket(p), 0);
                while (AVFrame* f = decoder.ReceiveFrame())
                    TakeAudio(f, sent);
            }
            decoder.Drain([&](AVFrame* f) { TakeAudio(f, drained); });
            EXPECT_EQ(sent.format, AV_SAMPLE_FMT_S16);
            EXPECT_EQ(sent.channels, c.channels);
            EXPECT_EQ(sent.rate, c.rate);
            EXPECT_TRUE(sent.sizedRight);
            // One second of sound, less what the encoder's delay cuts.
            EXPECT_GE(sent.samples + drained.samples, c.rate * 9 / 10);
            if (c.path == Opus()) {
                EXPECT_GT(drained.frames, 0); // held back until the end of stream
            } else {
                EXPECT_EQ(drained.frames, 0);
            }
        }
        const std::string log = TakeLog();
        EXPECT_EQ(Count(log, "create swr from"), c.converts ? 1u : 0u) << log;
    }

    // Refusals: no exception, a code, the context left closed.
    ffmpeg::AudioDecoderContext decoder;
    EXPECT_EQ(decoder.Init(AV_CODEC_ID_PCM_MULAW, 0, 8000, 16, ""), kOutOfRange);
    std::string log = TakeLog();
    EXPECT_NE(log.find("invalid parameters: pcm_mulaw 0 8000 16"), std::string::npos) << log;
    EXPECT_NE(log.find("create codec ctx: 0xd1000003"), std::string::npos) << log;
    int32_t rc = 0;
    EXPECT_NO_THROW(rc = decoder.Init(AV_CODEC_ID_AAC, 2, 48000, 16, "not pairs"));
    EXPECT_EQ(rc, kOutOfRange);
    EXPECT_FALSE(decoder.initialized);
    EXPECT_EQ(decoder.Init(AV_CODEC_ID_H264, 2, 48000, 16, ""), kOutOfRange);
    EXPECT_EQ(decoder.SendPacket(nullptr), kNotInited);
    EXPECT_EQ(decoder.ReceiveFrame(), nullptr);
}

TEST_F(CodecDecoder, ParameterSetsAndDurations)
{
    Stream h264, hevc;
    Load(H264(), h264);
    Load(H265(), hevc);
    const auto types = [](const std::vector<uint8_t>& sets, bool isHevc) {
        std::vector<int> out;
        for (size_t i = 0; i + 4 < sets.size(); ++i)
            if (sets[i] == 0 && sets[i + 1] == 0 && sets[i + 2] == 0 && sets[i + 3] == 1)
                out.push_back(isHevc ? (sets[i + 4] >> 1) & 0x3f : sets[i + 4] & 0x1f);
        return out;
    };
    const AVPacket* first = h264.packets[0];
    auto sets = ffmpeg::ExtractH264ParameterSets(first->data, first->data + first->size);
    EXPECT_EQ(types(sets, false), (std::vector<int>{7, 8}));
    const AVPacket* hevcFirst = hevc.packets[0];
    auto hevcSets = ffmpeg::ExtractHevcParameterSets(hevcFirst->data, hevcFirst->data + hevcFirst->size);
    EXPECT_EQ(types(hevcSets, true), (std::vector<int>{32, 33, 34}));

    const uint8_t synthetic[] = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 4, 5, 0, 0, 0, 1, 0x65, 9, 9, 9};
    EXPECT_EQ(ffmpeg::ExtractH264ParameterSets(synthetic, synthetic + sizeof synthetic),
              (std::vector<uint8_t>{0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 4, 5}));
    const uint8_t threeByte[] = {0, 0, 1, 0x67, 1, 2, 3, 0, 0, 1, 0x68, 4, 5};
    EXPECT_TRUE(ffmpeg::ExtractH264ParameterSets(threeByte, threeByte + sizeof threeByte).empty());
    const uint8_t shortUnit[] = {0, 0, 0, 1, 0, 0, 0, 1, 0x68, 4};
    EXPECT_EQ(ffmpeg::ExtractH264ParameterSets(shortUnit, shortUnit + sizeof shortUnit),
              (std::vector<uint8_t>{0, 0, 0, 1, 0x68, 4}));

    AVFormatContext* input = nullptr;
    const std::string mp4 = H264Mp4();
    ASSERT_FALSE(mp4.empty());
    ASSERT_GE(avformat_open_input(&input, mp4.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    EXPECT_NEAR(double(ffmpeg::GetFormatDurationMs(input)), 2000.0, 40.0);
    input->duration = AV_NOPTS_VALUE;
    EXPECT_NEAR(double(ffmpeg::GetFormatDurationMs(input)), 2000.0, 40.0); // from the stream
    input->streams[0]->duration = AV_NOPTS_VALUE;
    input->streams[0]->nb_frames = 0;
    EXPECT_EQ(ffmpeg::GetFormatDurationMs(input), -1);
    avformat_close_input(&input);
}

// A format change at the same size keeps a full-range picture full range;
// sizes change with the scaler, and hardware frames are refused.
// A kept scaler serves every picture of a stream with the same request,
// including the ones libswscale stores differently from how they were asked
// (BGR0 kept as BGRA, an odd width to RGB), and gives the picture a scaler
// made for it alone gives; a new request builds a new one.
TEST_F(CodecDecoder, AKeptScalerIsBuiltOncePerRequest)
{
    const struct {
        int w, h, toW, toH;
        AVPixelFormat to;
    } cases[] = {
        {640, 360, 213, 120, AV_PIX_FMT_BGR0},   // odd width, BGR0
        {1920, 1080, 476, 268, AV_PIX_FMT_BGR0}, // even width, BGR0
        {640, 360, 213, 121, AV_PIX_FMT_BGRA},   // odd width, BGRA
        {640, 360, 320, 180, AV_PIX_FMT_YUV420P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.toW << "x" << c.toH << " "
                                        << av_get_pix_fmt_name(c.to));
        ffmpeg::SharedAVFrame from = ffmpeg::AllocSharedAVFrame(c.w, c.h, AV_PIX_FMT_YUV420P, true);
        ASSERT_TRUE(from);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                from->data[0][y * from->linesize[0] + x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xff);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < c.h / 2; ++y)
                for (int x = 0; x < c.w / 2; ++x)
                    from->data[p][y * from->linesize[p] + x] = static_cast<uint8_t>(96 + p * 32 + (x & 15));
        ffmpeg::CachedScaler kept;
        ffmpeg::SharedAVFrame to;
        for (int i = 0; i < 4; ++i) {
            to = ffmpeg::AllocSharedAVFrame(c.toW, c.toH, c.to, true);
            ASSERT_TRUE(to);
            ASSERT_EQ(ffmpeg::ScaleAVFrame(from.get(), to.get(), kept), 0);
        }
        EXPECT_EQ(kept.Builds(), 1u);
        ffmpeg::SharedAVFrame alone = ffmpeg::AllocSharedAVFrame(c.toW, c.toH, c.to, true);
        ASSERT_TRUE(alone);
        ASSERT_EQ(ffmpeg::ScaleAVFrame(from.get(), alone.get(), static_cast<SwsContext**>(nullptr)), 0);
        const int rowBytes = av_image_get_linesize(c.to, c.toW, 0);
        for (int y = 0; y < c.toH; ++y)
            ASSERT_EQ(std::memcmp(to->data[0] + y * to->linesize[0], alone->data[0] + y * alone->linesize[0],
                                  size_t(rowBytes)),
                      0)
                << "row " << y;
        // Another size is another request.
        ffmpeg::SharedAVFrame other = ffmpeg::AllocSharedAVFrame(c.toW + 2, c.toH + 2, c.to, true);
        ASSERT_EQ(ffmpeg::ScaleAVFrame(from.get(), other.get(), kept), 0);
        EXPECT_EQ(kept.Builds(), 2u);
    }
}

TEST_F(CodecDecoder, ScalingKeepsTheSourceRangeAndRefusesHardwareFrames)
{
    ffmpeg::SharedAVFrame full = ffmpeg::AllocSharedAVFrame(64, 48, AV_PIX_FMT_YUVJ420P, true);
    ASSERT_TRUE(full);
    full->color_range = AVCOL_RANGE_JPEG;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            full->data[0][y * full->linesize[0] + x] = static_cast<uint8_t>(x * 4);
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < 24; ++y)
            std::memset(full->data[p] + y * full->linesize[p], 128, 32);
    ffmpeg::SharedAVFrame plain = ffmpeg::AllocSharedAVFrame(64, 48, AV_PIX_FMT_YUV420P, true);
    SwsContext* scaler = nullptr;
    ASSERT_EQ(ffmpeg::ScaleAVFrame(full.get(), plain.get(), &scaler), 0);
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(plain->data[0][10 * plain->linesize[0] + x], x * 4) << x; // 0 and 252 stay where they are

    const struct {
        int w, h, toW, toH;
    } sizes[] = {{1920, 1080, 640, 360}, {320, 240, 640, 480}};
    for (const auto& s : sizes) {
        ffmpeg::SharedAVFrame from = ffmpeg::AllocSharedAVFrame(s.w, s.h, AV_PIX_FMT_YUV420P, true);
        ffmpeg::SharedAVFrame to = ffmpeg::AllocSharedAVFrame(s.toW, s.toH, AV_PIX_FMT_BGRA, true);
        ASSERT_TRUE(from && to);
        const ptrdiff_t lines[4] = {from->linesize[0], from->linesize[1], from->linesize[2], 0};
        av_image_fill_black(from->data, lines, AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, s.w, s.h);
        from->pts = 77;
        EXPECT_EQ(ffmpeg::ScaleAVFrame(from.get(), to.get(), &scaler), 0);
        EXPECT_EQ(to->pts, 77);
        EXPECT_EQ(to->data[0][0], 0); // black
    }
    // A conversion libswscale cannot make frees the kept scaler on its way:
    // the caller is left with none, not with the freed one.
    ffmpeg::SharedAVFrame bayer = ffmpeg::AllocSharedAVFrame(64, 48, AV_PIX_FMT_BAYER_BGGR8, true);
    ASSERT_TRUE(bayer);
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(ffmpeg::ScaleAVFrame(full.get(), bayer.get(), &scaler), static_cast<int32_t>(0xD100000A));
    EXPECT_EQ(scaler, nullptr);
    sws_freeContext(scaler);

    ffmpeg::SharedAVFrame prime = ffmpeg::AllocSharedAVFrame(64, 48, AV_PIX_FMT_DRM_PRIME, false);
    EXPECT_TRUE(ffmpeg::IsHardwareAVFrame(prime.get()));
    EXPECT_EQ(ffmpeg::ScaleAVFrame(prime.get(), plain.get(), nullptr), static_cast<int32_t>(0xD100000A));
    EXPECT_EQ(ffmpeg::MapHardwareAVFrame(plain.get(), prime.get()), kNotInited);

    ffmpeg::SharedAVFrame sound = ffmpeg::AllocSharedAVFrame2(2, 48000, AV_SAMPLE_FMT_S16, 1024);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->ch_layout.nb_channels, 2);
    EXPECT_GE(sound->linesize[0], 1024 * 4);
}

} // namespace
