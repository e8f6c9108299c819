// The output muxer: MP4, Matroska and AVI files written from pass-through
// packets and from re-encoded pictures and G.711 sound, read back by ffprobe
// and ffmpeg (codecs, "hvc1", decoding and audio times, the copyright entry,
// PSNR against the pictures given), and its refusals.
#include "encoder/outputmuxer.h"
#include "player/codec/ffmpeg_codec.h"
#include "encoder_test_support.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using encodertest::Shell;
using encodertest::Temp;

constexpr int W = 320, H = 240;
constexpr int kRate = 8000;
constexpr int kG711Frame = 400; // samples per G.711 frame, 50 ms at 8 kHz

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

Codec VideoTemplate(AVCodecID id, AVPixelFormat format = AV_PIX_FMT_YUV420P)
{
    Codec c(avcodec_alloc_context3(nullptr));
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = id;
    c->width = W;
    c->height = H;
    c->pix_fmt = format;
    c->time_base = {1, 1000};
    c->thread_count = 1;
    c->bit_rate = 1000000;
    return c;
}

Codec AudioTemplate(AVCodecID id, AVSampleFormat format, int bitRate = 0)
{
    Codec c(avcodec_alloc_context3(nullptr));
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = id;
    c->sample_rate = kRate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->sample_fmt = format;
    c->time_base = {1, kRate};
    c->bit_rate = bitRate;
    return c;
}

// Pictures of the test pattern at w x h, one frame per picture.
std::vector<Frame> Pictures(int count, int w = W, int h = H)
{
    std::ifstream in(encodertest::Pattern(count, w, h), std::ios::binary);
    std::vector<Frame> frames;
    std::vector<uint8_t> raw(size_t(w) * h * 3 / 2);
    for (int i = 0; i < count && in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size())); ++i) {
        Frame f(av_frame_alloc());
        f->width = w;
        f->height = h;
        f->format = AV_PIX_FMT_YUV420P;
        EXPECT_GE(av_frame_get_buffer(f.get(), 32), 0);
        const uint8_t* planes[4] = {raw.data(), raw.data() + w * h, raw.data() + w * h * 5 / 4, nullptr};
        const int lines[4] = {w, w / 2, w / 2, 0};
        av_image_copy(f->data, f->linesize, planes, lines, AV_PIX_FMT_YUV420P, w, h);
        frames.push_back(std::move(f));
    }
    EXPECT_EQ(int(frames.size()), count);
    return frames;
}

// A tone made by ffmpeg as G.711 mu-law, decoded by libavcodec into 16-bit
// frames of 400 samples stamped with their time in milliseconds.
std::vector<Frame> G711Frames(int count)
{
    const std::string file = Temp("tone-" + std::to_string(count) + ".ulaw");
    Shell("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
          std::to_string(count * kG711Frame / double(kRate) + 0.1) + " -ar 8000 -ac 1 -f mulaw " + file);
    std::ifstream in(file, std::ios::binary);
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_PCM_MULAW);
    Codec ctx(avcodec_alloc_context3(decoder));
    ctx->sample_rate = kRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    EXPECT_EQ(avcodec_open2(ctx.get(), decoder, nullptr), 0);
    std::vector<Frame> frames;
    std::vector<uint8_t> bytes(kG711Frame);
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; i < count && in.read(reinterpret_cast<char*>(bytes.data()), kG711Frame); ++i) {
        packet->data = bytes.data();
        packet->size = kG711Frame;
        EXPECT_EQ(avcodec_send_packet(ctx.get(), packet), 0);
        Frame f(av_frame_alloc());
        EXPECT_EQ(avcodec_receive_frame(ctx.get(), f.get()), 0);
        EXPECT_EQ(f->nb_samples, kG711Frame);
        f->pts = int64_t(i) * kG711Frame * 1000 / kRate;
        frames.push_back(std::move(f));
    }
    av_packet_free(&packet);
    EXPECT_EQ(int(frames.size()), count);
    return frames;
}

std::vector<std::vector<std::string>> Csv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        std::istringstream cs(line);
        for (std::string cell; std::getline(cs, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Packet fields of one stream kind ("v" or "a") as ffprobe reads them.
std::vector<std::vector<std::string>> Packets(const std::string& file, const char* kind, const char* fields)
{
    return Csv(Shell("ffprobe -v error -select_streams " + std::string(kind) + " -show_entries packet=" + fields +
                     " -of csv=p=0 " + file));
}

double Psnr(const std::string& file, int frames)
{
    return encodertest::Psnr("-i " + file, frames, W, H);
}

TEST(OutputMuxer, ReEncodedFilesAreReadBack)
{
    struct Case {
        const char* ext;
        AVCodecID video;
        AVPixelFormat format;
        AVCodecID audio;
        AVSampleFormat sampleFormat;
        const char* videoName;
        const char* audioName;
        double floor;
        // Rate control by quality: a millisecond time base gives bit-rate
        // control a thousand frames a second.
        const char* options;
    };
    const auto pictures = Pictures(50);
    const auto sound = G711Frames(40);
    ASSERT_EQ(pictures.size(), 50u);
    ASSERT_EQ(sound.size(), 40u);
    for (const Case c : {Case{"mp4", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP,
                              "h264", "aac", 33, "crf=20"},
                         Case{"mkv", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P, AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP,
                              "hevc", "aac", 33, "crf=20;x265-params=log-level=none"},
                         Case{"avi", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, AV_CODEC_ID_PCM_S16LE,
                              AV_SAMPLE_FMT_S16, "mjpeg", "pcm_s16le", 24, ""}}) {
        SCOPED_TRACE(c.ext);
        const std::string file = Temp(std::string("reencoded.") + c.ext);
        ffmpeg::OutputMuxerContext muxer;
        ASSERT_EQ(muxer.Open(file.c_str()), 0);
        ASSERT_EQ(muxer.AddVideoStream(VideoTemplate(c.video, c.format).get(), c.options, true), 0);
        ASSERT_EQ(muxer.AddAudioStream(AudioTemplate(c.audio, c.sampleFormat, 24000).get(), ""), 0);
        ASSERT_EQ(muxer.WriteHeader(""), 0);
        // In time order: a picture every 40 ms, a G.711 frame every 50 ms.
        size_t v = 0, a = 0;
        while (v < pictures.size() || a < sound.size()) {
            if (a >= sound.size() || (v < pictures.size() && int64_t(v) * 40 <= sound[a]->pts)) {
                EXPECT_GE(muxer.WriteVideoFrame(pictures[v].get(), int64_t(v) * 40), 0);
                ++v;
            } else {
                EXPECT_GE(muxer.WriteAudioFrame(sound[a].get()), 0);
                ++a;
            }
        }
        ASSERT_EQ(muxer.WriteTrailer(), 0);
        muxer.Close();

        const auto streams = Csv(Shell("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 " +
                                       file));
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0], (std::vector<std::string>{c.videoName, "video"}));
        EXPECT_EQ(streams[1], (std::vector<std::string>{c.audioName, "audio"}));
        EXPECT_EQ(Shell("ffprobe -v error -show_entries format_tags=Copyright -of default=nw=1:nk=1 " + file),
                  "ORV Client\n");
        EXPECT_EQ(Shell("ffmpeg -v error -i " + file + " -f null -"), "");
        EXPECT_EQ(Packets(file, "v", "pts").size(), pictures.size());
        const double psnr = Psnr(file, int(pictures.size()));
        std::printf("%s: PSNR %.2f dB\n", c.ext, psnr);
        EXPECT_GE(psnr, c.floor);
    }
}

// 400-sample frames into an encoder of 1024: every encoded frame starts
// where its first sample was, so AAC packets lie 1024 samples apart from the
// first input's time, and the trailer's short frame follows the last.
TEST(OutputMuxer, FixedSizeAudioKeepsItsTimes)
{
    const auto sound = G711Frames(41); // 16400 samples: 16 frames of 1024 and 16 over
    ASSERT_EQ(sound.size(), 41u);
    const std::string file = Temp("aac.mkv");
    ffmpeg::OutputMuxerContext muxer;
    ASSERT_EQ(muxer.Open(file.c_str()), 0);
    ASSERT_EQ(muxer.AddAudioStream(AudioTemplate(AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP, 24000).get(), ""), 0);
    ASSERT_EQ(muxer.audioStreams.front().writer->frameSize, 1024);
    ASSERT_EQ(muxer.WriteHeader(""), 0);
    std::vector<int> results;
    for (const auto& f : sound)
        results.push_back(muxer.WriteAudioFrame(f.get()));
    // The first encoded frame is built on the third input (1200 samples).
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(muxer.audioStreams.front().writer->store->nb_samples, 16400 % 1024);
    ASSERT_EQ(muxer.WriteTrailer(), 0);
    muxer.Close();

    const auto packets = Packets(file, "a", "pts");
    // 16 full frames, the short one, and what the encoder held back.
    ASSERT_GE(packets.size(), 17u);
    std::vector<int64_t> pts;
    for (const auto& p : packets)
        pts.push_back(std::stoll(p.at(0)));
    // AAC hands out its first packet with the second frame, which stamps it.
    EXPECT_EQ(pts.front(), 128);
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_EQ(pts[i] - pts[i - 1], 128) << "packet " << i; // 1024 samples at 8 kHz, in ms
    EXPECT_EQ(Shell("ffmpeg -v error -i " + file + " -f null -"), "");
}

TEST(OutputMuxer, PassThroughDecodingTimesRise)
{
    // Four H.264 pictures and four H.265 pictures made by ffmpeg, read back
    // packet by packet.
    struct Clip {
        const char* encoder;
        const char* ext;
        const char* container;
    };
    for (const Clip clip : {Clip{"libx264", "h264", "mkv"}, Clip{"libx265", "hevc", "mp4"}}) {
        SCOPED_TRACE(clip.ext);
        const std::string source = Temp(std::string("clip.") + clip.ext);
        Shell(std::string("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 4 -bf 0 "
                          "-c:v ") +
              clip.encoder + (std::string(clip.encoder) == "libx265" ? " -x265-params log-level=none" : "") + " " +
              source);
        AVFormatContext* in = nullptr;
        ASSERT_EQ(avformat_open_input(&in, source.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
        Codec tmpl(avcodec_alloc_context3(nullptr));
        ASSERT_GE(avcodec_parameters_to_context(tmpl.get(), in->streams[0]->codecpar), 0);
        tmpl->time_base = {1, 1000};

        const std::string file = Temp(std::string("passthrough-") + clip.ext + "." + clip.container);
        ffmpeg::OutputMuxerContext muxer;
        ASSERT_EQ(muxer.Open(file.c_str()), 0);
        ASSERT_EQ(muxer.AddVideoStream(tmpl.get(), "", false), 0);
        ASSERT_EQ(muxer.WriteHeader(""), 0);
        const int64_t times[] = {0, 40, 40, 80};
        AVPacket* p = av_packet_alloc();
        for (int64_t t : times) {
            ASSERT_GE(av_read_frame(in, p), 0);
            EXPECT_EQ(muxer.WriteVideoPacket(p->data, p->size, (p->flags & AV_PKT_FLAG_KEY) != 0, t), 1);
            av_packet_unref(p);
        }
        // A packet without data writes nothing.
        EXPECT_EQ(muxer.WriteVideoPacket(nullptr, 0, false, 120), 0);
        av_packet_free(&p);
        avformat_close_input(&in);
        ASSERT_EQ(muxer.WriteTrailer(), 0);
        muxer.Close();

        if (std::string(clip.container) == "mkv") {
            EXPECT_EQ(Packets(file, "v", "pts,dts"),
                      (std::vector<std::vector<std::string>>{{"0", "0"}, {"40", "40"}, {"41", "41"}, {"80", "80"}}));
        } else {
            const auto times = Packets(file, "v", "dts_time");
            ASSERT_EQ(times.size(), 4u);
            EXPECT_NEAR(std::stod(times[2][0]) - std::stod(times[1][0]), 0.001, 1e-6);
            EXPECT_EQ(Shell("ffprobe -v error -select_streams v -show_entries stream=codec_tag_string -of csv=p=0 " +
                            file),
                      "hvc1\n");
        }
        // Raw output keeps no times: pictures 1 ms apart decode as they are.
        EXPECT_EQ(Shell("ffmpeg -v error -i " + file + " -f rawvideo -y /dev/null"), "");
    }
}

TEST(OutputMuxer, FramesGetRisingTimesAndTheStreamSize)
{
    const std::string file = Temp("frames.mkv");
    ffmpeg::OutputMuxerContext muxer;
    ASSERT_EQ(muxer.Open(file.c_str()), 0);
    ASSERT_EQ(muxer.AddVideoStream(VideoTemplate(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P).get(), "huffman=optimal", true), 0);
    ASSERT_EQ(muxer.WriteHeader(""), 0);
    // Larger pictures are scaled to the stream's size; repeated times move on.
    const auto pictures = Pictures(3, 640, 480);
    ASSERT_EQ(pictures.size(), 3u);
    for (const auto& f : pictures)
        EXPECT_EQ(muxer.WriteVideoFrame(f.get(), 0), 1);
    ASSERT_EQ(muxer.WriteTrailer(), 0);
    muxer.Close();
    EXPECT_EQ(Packets(file, "v", "pts"), (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}}));
    EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + file), "320,240\n");
}

TEST(OutputMuxer, Refusals)
{
    const auto pictures = Pictures(1);
    const auto sound = G711Frames(1);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(sound.size(), 1u);
    const uint8_t bytes[4] = {0, 0, 0, 1};
    {
        ffmpeg::OutputMuxerContext muxer;
        // Nothing is open: every write is refused.
        EXPECT_EQ(muxer.WriteVideoPacket(bytes, 4, true, 0), -1);
        EXPECT_EQ(muxer.WriteVideoFrame(pictures[0].get(), 0), -1);
        EXPECT_EQ(muxer.WriteAudioPacket(bytes, 4, 4), -1);
        EXPECT_EQ(muxer.WriteAudioFrame(sound[0].get()), -1);
        EXPECT_EQ(muxer.WriteHeader(""), -1);
        EXPECT_EQ(muxer.WriteTrailer(), -1);
        EXPECT_EQ(muxer.AddVideoStream(VideoTemplate(AV_CODEC_ID_H264).get(), "", true), -1);
        EXPECT_EQ(muxer.AddAudioStream(AudioTemplate(AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP).get(), ""), -1);
        EXPECT_EQ(muxer.Open(nullptr), AVERROR(EINVAL));
        EXPECT_LT(muxer.Open(Temp("noformat.unknownext").c_str()), 0);
        EXPECT_EQ(muxer.output, nullptr);
        EXPECT_LT(muxer.Open("/nonexistent-dir/out.mp4"), 0);
    }
    ffmpeg::OutputMuxerContext muxer;
    ASSERT_EQ(muxer.Open(Temp("refusals.mkv").c_str()), 0);
    // Kinds that do not match, unparsable option texts.
    EXPECT_EQ(muxer.AddVideoStream(VideoTemplate(AV_CODEC_ID_AAC).get(), "", true), AVERROR(EINVAL));
    EXPECT_EQ(muxer.AddAudioStream(VideoTemplate(AV_CODEC_ID_H264).get(), ""), AVERROR(EINVAL));
    EXPECT_EQ(muxer.AddVideoStream(VideoTemplate(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P).get(), "broken", true),
              AVERROR(EINVAL));
    EXPECT_EQ(muxer.AddAudioStream(AudioTemplate(AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP).get(), "broken"),
              AVERROR(EINVAL));
    // An encoder that refuses its settings.
    EXPECT_LT(muxer.AddVideoStream(VideoTemplate(AV_CODEC_ID_MJPEG, AV_PIX_FMT_RGB565LE).get(), "", true), 0);
    EXPECT_TRUE(muxer.videoStreams.empty());
    EXPECT_TRUE(muxer.audioStreams.empty());
    // No stream of the kind yet.
    EXPECT_EQ(muxer.WriteVideoFrame(pictures[0].get(), 0), -1);
    EXPECT_EQ(muxer.WriteAudioFrame(sound[0].get()), -1);
    ASSERT_EQ(muxer.AddVideoStream(VideoTemplate(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P).get(), "", true), 0);
    EXPECT_EQ(muxer.WriteHeader("broken"), AVERROR(EINVAL));
    // A pass-through stream has no open encoder for frames.
    ffmpeg::OutputMuxerContext copy;
    ASSERT_EQ(copy.Open(Temp("copy.mkv").c_str()), 0);
    ASSERT_EQ(copy.AddVideoStream(VideoTemplate(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P).get(), "", false), 0);
    EXPECT_EQ(copy.WriteVideoFrame(pictures[0].get(), 0), AVERROR(EFAULT));
}

} // namespace

// What an encoder takes, from its own lists (no list: anything), and the
// whole check of an audio codec context against its encoder.
TEST(EncoderChecks, ListsAndAudioConfigurations)
{
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    const AVCodec* mp2 = avcodec_find_encoder_by_name("mp2");
    const AVCodec* pcm = avcodec_find_encoder_by_name("pcm_s16le");
    const AVCodec* mjpeg = avcodec_find_encoder_by_name("mjpeg");
    ASSERT_TRUE(aac && mp2 && pcm && mjpeg);
    EXPECT_TRUE(ffmpeg::IsSampleRateSupported(aac, 48000));
    EXPECT_FALSE(ffmpeg::IsSampleRateSupported(aac, 12345));
    EXPECT_TRUE(ffmpeg::IsSampleRateSupported(pcm, 12345)); // no list
    EXPECT_TRUE(ffmpeg::IsChannelLayoutSupported(mp2, AV_CH_LAYOUT_STEREO));
    EXPECT_FALSE(ffmpeg::IsChannelLayoutSupported(mp2, AV_CH_LAYOUT_5POINT1));
    EXPECT_FALSE(ffmpeg::IsChannelLayoutSupported(mp2, 0)); // no layout at all
    EXPECT_TRUE(ffmpeg::IsChannelLayoutSupported(pcm, AV_CH_LAYOUT_5POINT1));
    EXPECT_TRUE(ffmpeg::IsPixelFormatSupported(mjpeg, AV_PIX_FMT_YUVJ420P));
    EXPECT_FALSE(ffmpeg::IsPixelFormatSupported(mjpeg, AV_PIX_FMT_RGB24));

    struct Row {
        const char* name;
        const AVCodec* codec; // the context's codec, or null for an id alone
        AVCodecID id;
        uint64_t mask;        // 0: two channels in no particular order
        int rate;
        AVSampleFormat format;
        int result;
    };
    const Row rows[] = {
        {"aac stereo", aac, AV_CODEC_ID_AAC, AV_CH_LAYOUT_STEREO, 48000, AV_SAMPLE_FMT_FLTP, 0},
        {"encoder by id", nullptr, AV_CODEC_ID_MP2, AV_CH_LAYOUT_MONO, 32000, AV_SAMPLE_FMT_S16, 0},
        {"rate", aac, AV_CODEC_ID_AAC, AV_CH_LAYOUT_STEREO, 12345, AV_SAMPLE_FMT_FLTP, AVERROR(EINVAL)},
        {"sample format", aac, AV_CODEC_ID_AAC, AV_CH_LAYOUT_STEREO, 48000, AV_SAMPLE_FMT_S16, AVERROR(EINVAL)},
        {"layout", mp2, AV_CODEC_ID_MP2, AV_CH_LAYOUT_5POINT1, 48000, AV_SAMPLE_FMT_S16, AVERROR(EINVAL)},
        {"unordered layout", mp2, AV_CODEC_ID_MP2, 0, 48000, AV_SAMPLE_FMT_S16, AVERROR(EINVAL)},
        {"unordered, no list", pcm, AV_CODEC_ID_PCM_S16LE, 0, 8000, AV_SAMPLE_FMT_S16, 0},
        {"no encoder", nullptr, AV_CODEC_ID_COOK, AV_CH_LAYOUT_STEREO, 44100, AV_SAMPLE_FMT_FLTP,
         AVERROR_ENCODER_NOT_FOUND},
        {"no codec id", nullptr, AV_CODEC_ID_NONE, AV_CH_LAYOUT_STEREO, 44100, AV_SAMPLE_FMT_FLTP, AVERROR(EINVAL)},
        {"a video context", mjpeg, AV_CODEC_ID_MJPEG, AV_CH_LAYOUT_STEREO, 44100, AV_SAMPLE_FMT_FLTP,
         AVERROR(EINVAL)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AVCodecContext* raw = avcodec_alloc_context3(row.codec);
        ASSERT_NE(raw, nullptr);
        ffmpeg::FreeCodecContextIfOwned context(raw);
        if (!row.codec) {
            raw->codec_type = avcodec_get_type(row.id);
            raw->codec_id = row.id;
        }
        if (row.mask)
            av_channel_layout_from_mask(&raw->ch_layout, row.mask);
        else
            raw->ch_layout = AVChannelLayout{AV_CHANNEL_ORDER_UNSPEC, 2, {0}, nullptr};
        raw->sample_rate = row.rate;
        raw->sample_fmt = row.format;
        EXPECT_EQ(ffmpeg::CheckAudioEncoderConfig(raw), row.result);
    }
    EXPECT_EQ(ffmpeg::CheckAudioEncoderConfig(nullptr), AVERROR(EINVAL));

    // The guards hand their object on, or free it when the scope ends early.
    AVFrame* kept = nullptr;
    {
        ffmpeg::FreeAVFrameIfOwned guard(av_frame_alloc());
        ASSERT_NE(guard.Get(), nullptr);
        kept = guard.Release();
        EXPECT_EQ(guard.Get(), nullptr);
    }
    ASSERT_NE(kept, nullptr);
    av_frame_free(&kept);
    ffmpeg::FreeAVFrameIfOwned dropped(av_frame_alloc()); // freed at the end (the leak check sees it)
}
