// The standard export writer: its settings, sizes, rates and encoder lists as
// tables, and files written from ffmpeg-made media read back by ffprobe.
#include "export/stdmediafilemuxer.h"

#include "encoder_test_support.h"

#include "player/mediaformats.h"
#include "zcom/result_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zplayer;
using encodertest::Shell;
using encodertest::Temp;

// The engine's sub type of a codec, whatever constant its tables use.
int32_t SubType(AVCodecID id)
{
    return MediaTypeFromAVCodecId(id);
}

// Both defaults matter to callers: preset 0 fits the picture to no box, so tests that only care
// about codecs and containers leave the last two arguments out. A test of fitting passes a preset,
// and keep set to true when the source's shape must survive.
MuxerFileSettings Settings(int container, int video, int audio, std::string path, int preset = 0,
                           bool keep = false)
{
    MuxerFileSettings s;
    s.container = container;
    s.videoCodec = video;
    s.audio = audio;
    s.path = std::move(path);
    s.resolutionPreset = preset;
    s.keepAspectRatio = keep;
    return s;
}

// The rows pin which codec goes into which container. Container 2 takes video 2, 3 and 4 but
// refuses 5 and 6. Container 3 takes 3 to 6 but refuses 2, and of the audio selections it refuses
// 2, 3 and 6. An empty path spoils a combination that is valid otherwise, as the last row shows
// with 2/2/0.
TEST(StdMuxerSettings, ValidCombinations)
{
    struct Row {
        int container, video, audio;
        const char* path;
        bool valid;
    } rows[] = {
        {2, 2, 0, "a.avi", true},  {2, 3, 1, "a.avi", true},  {2, 4, 3, "a.avi", true},  {2, 5, 0, "a.avi", false},
        {2, 6, 0, "a.avi", false}, {3, 2, 0, "a.mp4", false}, {3, 3, 0, "a.mp4", true},  {3, 4, 1, "a.mp4", true},
        {3, 5, 4, "a.mp4", true},  {3, 6, 5, "a.mp4", true},  {3, 4, 2, "a.mp4", false}, {3, 4, 3, "a.mp4", false},
        {3, 4, 6, "a.mp4", false}, {4, 4, 0, "a.mp4", false}, {0, 4, 0, "a.mp4", false}, {3, 4, 0, "", false},
        {2, 2, 0, "", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsValidStdMuxerSettings(Settings(r.container, r.video, r.audio, r.path)), r.valid)
            << r.container << "/" << r.video << "/" << r.audio << " '" << r.path << "'";
}

// Audio selection 1 is not a codec of its own: the container decides what it becomes, 2 (mu-law)
// in container 2 and 4 (AAC) in container 3. Selection 5 passes through unchanged and maps to no
// codec, just like 0.
TEST(StdMuxerSettings, CodecIdsAndAudioRewrite)
{
    EXPECT_EQ(MuxerVideoCodecId(2), AV_CODEC_ID_MJPEG);
    EXPECT_EQ(MuxerVideoCodecId(3), AV_CODEC_ID_MPEG4);
    EXPECT_EQ(MuxerVideoCodecId(4), AV_CODEC_ID_H264);
    EXPECT_EQ(MuxerVideoCodecId(5), AV_CODEC_ID_HEVC);
    EXPECT_EQ(MuxerVideoCodecId(6), AV_CODEC_ID_AV1);
    // The first number past the known selections must give AV_CODEC_ID_NONE, not a neighbour's
    // codec.
    EXPECT_EQ(MuxerVideoCodecId(7), AV_CODEC_ID_NONE);
    EXPECT_EQ(MuxerEffectiveAudio(2, 1), 2);
    EXPECT_EQ(MuxerEffectiveAudio(3, 1), 4);
    EXPECT_EQ(MuxerEffectiveAudio(3, 5), 5);
    EXPECT_EQ(MuxerAudioCodecId(2), AV_CODEC_ID_PCM_MULAW);
    EXPECT_EQ(MuxerAudioCodecId(3), AV_CODEC_ID_PCM_ALAW);
    EXPECT_EQ(MuxerAudioCodecId(4), AV_CODEC_ID_AAC);
    EXPECT_EQ(MuxerAudioCodecId(0), AV_CODEC_ID_NONE);
    EXPECT_EQ(MuxerAudioCodecId(5), AV_CODEC_ID_NONE);
}

// With keep set, the source is shrunk or grown into the preset's box and the result lands on
// multiples of 8. 704x576 in 1280x720 scales by 720 / 576 = 1.25 to 880x720; 702x576 gives 877.5,
// which becomes 880; 1920x1080 in 192x144 gives 192x108, which becomes 192x112. Preset 0 leaves
// video 4 at 702x574 as it is, while video 5 goes from 1918x1078 to 1920x1080. Presets outside 0
// to 6 give 0x0.
TEST(StdMuxerSizes, OutputSizeTable)
{
    struct Row {
        int video, preset;
        bool keep;
        int rw, rh, w, h;
    } rows[] = {
        {4, 0, false, 704, 576, 704, 576},    {4, 0, true, 702, 574, 702, 574},
        {4, 5, true, 1920, 1080, 1280, 720},  {4, 5, true, 704, 576, 880, 720},
        {4, 5, true, 702, 576, 880, 720},     {4, 5, false, 704, 576, 1280, 720},
        {4, 1, false, 10, 10, 192, 144},      {4, 2, false, 10, 10, 320, 240},
        {4, 3, false, 10, 10, 480, 360},      {4, 4, false, 10, 10, 640, 480},
        {4, 6, false, 10, 10, 1920, 1080},    {4, 6, true, 640, 480, 1440, 1080},
        {4, 4, true, 1920, 1080, 640, 360},   {4, 7, false, 704, 576, 0, 0},
        {4, -1, true, 704, 576, 0, 0},        {5, 0, false, 1918, 1078, 1920, 1080},
        {5, 5, true, 702, 576, 880, 720},     {5, 1, true, 1920, 1080, 192, 112},
        // A zero or negative size from a server fits to 0 x 0.
        {4, 5, true, 0, 576, 0, 0},           {4, 5, true, 704, 0, 0, 0},
        {4, 5, true, 0, 0, 0, 0},             {5, 6, true, -4, 1080, 0, 0},
    };
    for (const Row& r : rows) {
        const VideoSize got = MuxerOutputSize(Settings(3, r.video, 0, "a.mp4", r.preset, r.keep), r.rw, r.rh);
        EXPECT_EQ(got.width, r.w) << r.video << " preset " << r.preset << " " << r.rw << "x" << r.rh;
        EXPECT_EQ(got.height, r.h) << r.video << " preset " << r.preset << " " << r.rw << "x" << r.rh;
    }
}

// A packet may be copied only when nothing about the picture has to change: its codec is the
// chosen one and its size already equals the output size. Anything else needs a re-encode, so a
// wrong yes here would put a stream into a file that describes another.
TEST(StdMuxerSizes, CopyTest)
{
    MediaFrameInfo h264;
    h264.mediaType = SubType(AV_CODEC_ID_H264);
    h264.width = 704;
    h264.height = 576;
    EXPECT_TRUE(Settings(3, 4, 0, "a.mp4").CanWriteVideoPacket(h264));
    EXPECT_FALSE(Settings(3, 5, 0, "a.mp4").CanWriteVideoPacket(h264)) << "another codec";
    EXPECT_FALSE(Settings(3, 4, 0, "a.mp4", 5, true).CanWriteVideoPacket(h264)) << "fitted to 880 x 720";
    // 1280x720 is exactly preset 5's box, so fitting changes nothing and copying is allowed with
    // or without the aspect ratio kept.
    h264.width = 1280;
    h264.height = 720;
    EXPECT_TRUE(Settings(3, 4, 0, "a.mp4", 5, true).CanWriteVideoPacket(h264));
    EXPECT_TRUE(Settings(3, 4, 0, "a.mp4", 5, false).CanWriteVideoPacket(h264));

    MediaFrameInfo hevc;
    hevc.mediaType = SubType(AV_CODEC_ID_HEVC);
    hevc.width = 1920;
    hevc.height = 1080;
    EXPECT_TRUE(Settings(3, 5, 0, "a.mp4").CanWriteVideoPacket(hevc));
    hevc.height = 1078; // rounded to 1080 on both sides of the comparison
    EXPECT_TRUE(Settings(3, 5, 0, "a.mp4").CanWriteVideoPacket(hevc));

    // Width and height are left unset on purpose. A 0x0 frame fits to 0x0 under preset 5, as
    // OutputSizeTable shows, so equal sizes alone must not be enough to allow a copy.
    MediaFrameInfo none;
    none.mediaType = SubType(AV_CODEC_ID_H264);
    EXPECT_FALSE(Settings(3, 4, 0, "a.mp4").CanWriteVideoPacket(none)) << "a frame without a size";
    EXPECT_FALSE(Settings(3, 4, 0, "a.mp4", 5, true).CanWriteVideoPacket(none));
}

// Equal width and height need no filtering, hence SWS_POINT. Otherwise the pixel counts decide:
// 640x480 has 307,200 pixels against 921,600 and is enlarged with bicubic, while a source of the
// same or a larger area gets Lanczos. 720x1280 has the same area as the output but another shape,
// so it must not fall into the point case.
TEST(StdMuxerSizes, ScalerFlag)
{
    EXPECT_EQ(MuxerScalerFlag(1280, 720, {1280, 720}), SWS_POINT);
    EXPECT_EQ(MuxerScalerFlag(640, 480, {1280, 720}), SWS_BICUBIC);
    EXPECT_EQ(MuxerScalerFlag(1920, 1080, {1280, 720}), SWS_LANCZOS);
    EXPECT_EQ(MuxerScalerFlag(720, 1280, {1280, 720}), SWS_LANCZOS) << "same area, other shape";
}

// The limits are inclusive: 2160 and 1080 belong to the higher band, 2159 and 1079 to the lower
// one. A height of 0 falls into the lowest band instead of failing.
TEST(StdMuxerRates, ByOutputHeight)
{
    struct Row {
        int height;
        const char *b, *max;
    } rows[] = {{4320, "3M", "6M"}, {2160, "3M", "6M"}, {2159, "2M", "3M"}, {1080, "2M", "3M"},
                {1079, "1M", "1.5M"}, {144, "1M", "1.5M"}, {0, "1M", "1.5M"}};
    // The figures are C strings, so EXPECT_STREQ is needed to compare their text; EXPECT_EQ would
    // compare addresses.
    for (const Row& r : rows) {
        const MuxerRateFigures f = MuxerRatesForHeight(r.height);
        EXPECT_STREQ(f.bitrate, r.b) << r.height;
        EXPECT_STREQ(f.maxrate, r.max) << r.height;
    }
}

// ---------------------------------------------------------------------------
// Files written from ffmpeg-made media.

constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003u);
// Create returns this when the fitted size is 0x0, and WriteAudioFrame returns it for selection 5
// once pictures have begun.
constexpr int32_t kFailed = static_cast<int32_t>(0xD1000008u);
// WriteVideoPacket answers with this when a packet does not have the file's size, or when a frame
// callback is set and pictures therefore cannot be copied.
constexpr int32_t kFail = static_cast<int32_t>(0xD100FFFFu);

// av_frame_free wants the address of a pointer so that it can null it; the by-value parameter
// provides one. With this deleter, frames can sit in vectors and be moved, and each is freed once.
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// The bytes are a copy of their own, so a Packet outlives both the AVPacket and the file it was
// read from.
struct Packet {
    std::vector<uint8_t> data;
    bool key = false;
    int64_t ptsMs = 0;
    int64_t dtsMs = 0;
};

// The packets of one ffmpeg-made file in file (decoding) order, times in
// milliseconds, and what its streams say.
struct Media {
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    // The codec's setup bytes from the container. Make passes them on to the muxer, and they may
    // be empty.
    std::vector<uint8_t> extradata;
    std::vector<Packet> video;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int sampleRate = 0, channels = 0;
    std::vector<Packet> audio;
    // Filled only when ReadMedia is called with decode set, as is soundFrames; copy tests leave
    // both empty.
    std::vector<Frame> pictures;    // decoded video, pts in ms
    std::vector<Frame> soundFrames; // decoded audio, pts in ms
};

// Returns void because the ASSERT_ macros leave the function with a plain return; the frames
// therefore go out through a parameter. The order of the frames is the decoder's, so pictures
// arrive in presentation order although the packets are in decoding order.
void Decode(AVCodecParameters* par, const std::vector<Packet>& packets, std::vector<Frame>& out)
{
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    ASSERT_NE(decoder, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(ctx, par);
    // The packets carry milliseconds, not the stream's own time base, and the decoder has to know
    // that to work with their times.
    ctx->pkt_timebase = AVRational{1, 1000};
    ASSERT_EQ(avcodec_open2(ctx, decoder, nullptr), 0);
    AVPacket* p = av_packet_alloc();
    // Takes frames until the decoder has none ready. One packet may yield no frame, as when a
    // B-frame still waits for a later picture, or several.
    auto receive = [&] {
        for (;;) {
            Frame f(av_frame_alloc());
            if (avcodec_receive_frame(ctx, f.get()) < 0)
                break;
            // The decoder's best estimate stands in for a missing or broken presentation time, so
            // later code can rely on pts alone.
            f->pts = f->best_effort_timestamp;
            out.push_back(std::move(f));
        }
    };
    for (const Packet& k : packets) {
        // av_new_packet allocates the zeroed padding that FFmpeg's decoders may read past the end
        // of the data. A vector has no such padding, so its bytes are copied over instead of being
        // pointed at.
        av_new_packet(p, int(k.data.size()));
        std::memcpy(p->data, k.data.data(), k.data.size());
        p->pts = k.ptsMs;
        p->dts = k.dtsMs;
        avcodec_send_packet(ctx, p);
        av_packet_unref(p);
        receive();
    }
    // A null packet tells the decoder that the input has ended. Without it the pictures held back
    // for reordering would never come out, and the tests that expect 50 would see fewer.
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_packet_free(&p);
    avcodec_free_context(&ctx);
}

// Splits a file into packets per stream, with times in milliseconds, and decodes them on request.
// A file that does not open is recorded as a test failure and gives an empty Media, so callers
// check the packet or picture count before they go on.
Media ReadMedia(const std::string& path, bool decode)
{
    Media m;
    AVFormatContext* fmt = nullptr;
    EXPECT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0) << path;
    if (!fmt)
        return m;
    // A transport stream has no header that describes its streams, so size and extradata are known
    // only after some packets have been examined. FFmpeg keeps those packets, and av_read_frame
    // still returns them.
    avformat_find_stream_info(fmt, nullptr);
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (v >= 0) {
        const AVCodecParameters* par = fmt->streams[v]->codecpar;
        m.videoCodec = par->codec_id;
        m.width = par->width;
        m.height = par->height;
        m.extradata.assign(par->extradata, par->extradata + par->extradata_size);
    }
    if (a >= 0) {
        m.audioCodec = fmt->streams[a]->codecpar->codec_id;
        m.sampleRate = fmt->streams[a]->codecpar->sample_rate;
        m.channels = fmt->streams[a]->codecpar->ch_layout.nb_channels;
    }
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(fmt, p) >= 0) {
        // When a kind of stream is absent its index is negative and matches no packet.
        if (p->stream_index == v || p->stream_index == a) {
            const AVRational tb = fmt->streams[p->stream_index]->time_base;
            Packet k;
            k.data.assign(p->data, p->data + p->size);
            k.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
            // The rescaling rounds to the nearest millisecond. In a transport stream's 90 kHz
            // clock, one picture at 25 per second lasts 3600 ticks, which becomes 40.
            k.ptsMs = av_rescale_q(p->pts, tb, AVRational{1, 1000});
            k.dtsMs = av_rescale_q(p->dts, tb, AVRational{1, 1000});
            (p->stream_index == v ? m.video : m.audio).push_back(std::move(k));
        }
        // The next read reuses p, so its reference to the old data has to be dropped first; k
        // already holds a copy.
        av_packet_unref(p);
    }
    av_packet_free(&p);
    // This has to happen before the file is closed, since the codec parameters belong to fmt.
    if (decode && v >= 0)
        Decode(fmt->streams[v]->codecpar, m.video, m.pictures);
    if (decode && a >= 0)
        Decode(fmt->streams[a]->codecpar, m.audio, m.soundFrames);
    avformat_close_input(&fmt);
    return m;
}

// ffmpeg's test pattern (and a tone when audioArgs are given), made once.
std::string MakeMedia(const std::string& name, const std::string& args, int w = 320, int h = 240, int frames = 50)
{
    const std::string path = Temp(name);
    // The name alone is the key: two tests that share a name share the file, so they must also
    // pass the same arguments and size. The lavfi sources have no end of their own; -frames:v
    // stops the pictures and -t stops the tone, at 50 / 25 = 2 seconds by default.
    if (!std::filesystem::exists(path))
        Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) +
              ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 -frames:v " + std::to_string(frames) +
              " -t " + std::to_string(frames / 25.0) + " " + args + " " + path);
    return path;
}

// Blank lines are skipped and empty cells in the middle are kept. A trailing comma adds no cell,
// because getline finds nothing after it: "a,b," gives two cells.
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

// The p=0 option drops the section name from each row, so the first cell is already the first
// value asked for.
std::vector<std::vector<std::string>> Probe(const std::string& file, const std::string& what)
{
    return Csv(Shell("ffprobe -v error " + what + " -of csv=p=0 " + file));
}

// (codec, width, height) of the video stream, codec of the audio stream.
std::string Streams(const std::string& file)
{
    // ffprobe prints fields in its own order, not in the order of the request, so the codec's name
    // comes before its type. An audio stream has no size and its row ends early:
    // "h264,video,320,240" is followed by "aac,audio". The text is returned raw, so expected
    // strings need their line ends.
    return Shell("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 " + file);
}

int FrameCount(const std::string& file)
{
    // With -count_frames ffprobe decodes the stream, so the result counts pictures that can really
    // be decoded, not a number stored in a header.
    const auto rows = Probe(file, "-select_streams v -count_frames -show_entries stream=nb_read_frames");
    // Text such as "N/A", or more than one row or cell, becomes -1. That matches no expected
    // count, so the caller's comparison fails instead of std::stoi throwing.
    if (rows.size() != 1 || rows[0].size() != 1 || rows[0][0].find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(rows[0][0]);
}

// Video packets' decoding times rise strictly, and their presentation times
// sorted give a strictly rising sequence without repeats.
void ExpectRisingTimes(const std::string& file, const char* kind = "v")
{
    // Packets are listed in file order, which is decoding order, so the decoding times can be
    // compared row by row as they come.
    const auto rows = Probe(file, std::string("-select_streams ") + kind + " -show_entries packet=pts,dts");
    ASSERT_FALSE(rows.empty());
    // Far below any time these files hold, so the first packet passes even if its decoding time is
    // negative.
    long long last = -(1LL << 62);
    std::vector<long long> pts;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 2u);
        ASSERT_FALSE(r[0] == "N/A" && r[1] == "N/A");
        // A packet may carry just one of the two times; that one then stands for both.
        const long long dts = r[1] == "N/A" ? std::stoll(r[0]) : std::stoll(r[1]);
        EXPECT_GT(dts, last) << "decoding times of " << file;
        last = dts;
        pts.push_back(r[0] == "N/A" ? dts : std::stoll(r[0]));
    }
    // B-frames put presentation times out of order in the file, so only repeats are an error here.
    // Sorting brings equal values side by side, where adjacent_find sees them.
    std::sort(pts.begin(), pts.end());
    EXPECT_TRUE(std::adjacent_find(pts.begin(), pts.end()) == pts.end()) << "repeated presentation times";
}

log4cplus::Logger Log()
{
    return log4cplus::Logger::getInstance("export_test");
}

// Describes a packet the way the muxer expects it. WriteVideoPacket takes only a pointer to the
// bytes, so their length has to travel in payloadSize. The size is the stream's, since single
// packets carry none.
MediaFrameInfo Info(const Media& m, const Packet& p, int32_t mediaType)
{
    MediaFrameInfo f;
    f.kind = MEDIA_KIND_VIDEO;
    f.mediaType = f.inputMediaType = mediaType;
    f.keyFrame = p.key ? 1 : 0;
    f.timestamp = p.ptsMs;
    f.payloadSize = int32_t(p.data.size());
    f.width = m.width;
    f.height = m.height;
    f.codecId = m.videoCodec;
    return f;
}

// Creates a muxer for the given media. A caller that passes result judges the code itself; without
// it, anything but 0 fails the test. The size the server reports is the media's own unless rw or
// rh is given. The default is -1 and not 0 because 0 is a value under test, as in
// RefusedSettingsTouchNoFile.
std::shared_ptr<CStdMediaFileMuxer> Make(const MuxerFileSettings& s, const Media& m, bool encode,
                                         int32_t* result = nullptr, MuxerFrameCallback callback = {},
                                         int rw = -1, int rh = -1)
{
    std::shared_ptr<CStdMediaFileMuxer> muxer;
    AudioSampleInfo audio;
    audio.sampleRate = m.sampleRate;
    // Rate and channels are 0 when the media has no sound.
    audio.bitsPerSample = 16;
    audio.channels = uint16_t(m.channels);
    // Media without extradata is passed as a null pointer with length 0, since data() of an empty
    // vector need not be null.
    const int32_t r = CStdMediaFileMuxer::Create(
        Log(), 1, m.width, m.height, rw >= 0 ? rw : m.width, rh >= 0 ? rh : m.height, s, std::move(callback), encode,
        m.extradata.empty() ? nullptr : m.extradata.data(), int32_t(m.extradata.size()), audio, muxer);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0) << s.path;
    return muxer;
}

// Copy mode: every packet in file order with its presentation time, as the
// servers hand frames over.
TEST(StdMuxerFiles, CopiedPacketsKeepEveryFrame)
{
    // The sources have no B-frames, so decoding order equals presentation order. The H.264 and
    // HEVC ones are transport streams, which mark units with start codes while MP4 stores lengths;
    // the decode run at the end would expose a faulty conversion.
    struct Case {
        const char* name;
        const char* args;
        int container, video, audio;
        int32_t mediaType;
        const char* expect;
    } cases[] = {
        {"h264-nob.ts", "-c:v libx264 -bf 0 -g 25 -an", 3, 4, 0, SubType(AV_CODEC_ID_H264), "h264,video,320,240\n"},
        {"hevc.ts", "-c:v libx265 -bf 0 -g 25 -x265-params log-level=none -an", 3, 5, 0, SubType(AV_CODEC_ID_HEVC),
         "hevc,video,320,240\n"},
        {"mjpeg.avi", "-c:v mjpeg -an", 2, 2, 0, SubType(AV_CODEC_ID_MJPEG), "mjpeg,video,320,240\n"},
        {"h264avi.ts", "-c:v libx264 -bf 0 -g 25 -an", 2, 4, 0, SubType(AV_CODEC_ID_H264), "h264,video,320,240\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Media m = ReadMedia(MakeMedia(c.name, c.args), false);
        // If ffmpeg failed to make the source, the list would be empty and the loop below would
        // pass without writing anything.
        ASSERT_EQ(m.video.size(), 50u);
        const std::string out = Temp(std::string("copy-") + c.name + (c.container == 2 ? ".avi" : ".mp4"));
        auto muxer = Make(Settings(c.container, c.video, c.audio, out), m, false);
        ASSERT_TRUE(muxer);
        EXPECT_EQ(muxer->GetFileType(), c.container);
        EXPECT_EQ(muxer->GetFilePath(), out);
        EXPECT_EQ(muxer->GetVideoSize(), (VideoSize{320, 240}));
        for (const Packet& p : m.video) {
            const MediaFrameInfo info = Info(m, p, c.mediaType);
            ASSERT_TRUE(muxer->CanWriteVideoPacket(info));
            // The times start far from zero, as those of a running source do, and not at the start
            // of the file.
            ASSERT_EQ(muxer->WriteVideoPacket(info, p.data.data(), 1'000'000 + p.ptsMs), 0);
        }
        EXPECT_GT(muxer->GetFileSize(), 0);
        // Releasing the muxer completes the file. An MP4 cannot be read before its index is
        // written, so each test drops the muxer before it probes.
        muxer.reset();
        EXPECT_EQ(Streams(out), c.expect);
        EXPECT_EQ(FrameCount(out), 50);
        ExpectRisingTimes(out);
        // Decodes the whole file and throws the result away. At this log level ffmpeg prints only
        // errors, so no output means that every packet decoded.
        EXPECT_EQ(Shell("ffmpeg -v error -i " + out + " -f null -"), "");
        EXPECT_EQ(Shell("ffprobe -v error -show_entries format_tags=Copyright -of default=nw=1:nk=1 " + out),
                  "ORV Client\n");
    }
}


// Encode mode: decoded pictures of a B-frame recording and its decoded
// sound, in decoding order of the source (pictures come out of the decoder
// in presentation order), through each codec's encoder walk.
TEST(StdMuxerFiles, EncodedPicturesAndSound)
{
    const Media m = ReadMedia(MakeMedia("h264-b-aac.mp4", "-c:v libx264 -bf 2 -g 25 -c:a aac -ac 1"), true);
    ASSERT_EQ(m.pictures.size(), 50u);
    // Without sound the inner loop below would never run, and its return codes would go unchecked.
    ASSERT_FALSE(m.soundFrames.empty());
    // Audio 1 ends up as AAC in container 3 and as mu-law in container 2, and audio 5 is accepted
    // but leaves no track. The encoder is the one the walk ends at: H.264's list begins with
    // libopenh264, yet libx264 is expected, so the table depends on what the installed FFmpeg can
    // open. The 240-line picture falls into the lowest rate band, hence 1M and 1.5M.
    struct Case {
        int container, video, audio;
        const char* encoder;
        const char* options;
        const char* expect;
    } cases[] = {
        {3, 4, 1, "libx264", "", "h264,video,320,240\naac,audio\n"},
        {3, 5, 4, "libx265", "b=1M;maxrate=1.5M;g=120;color_range=1", "hevc,video,320,240\naac,audio\n"},
        {3, 6, 0, "libsvtav1", "crf=32;maxrate=1.5M;bufsize=1.5M;g=120;color_range=1;preset=8",
         "av1,video,320,240\n"},
        {3, 3, 5, "mpeg4", "b=1M;g=120;color_range=1", "mpeg4,video,320,240\n"},
        {2, 4, 1, "libx264", "", "h264,video,320,240\npcm_mulaw,audio\n"},
        {2, 2, 3, "mjpeg", "color_range=2", "mjpeg,video,320,240\npcm_alaw,audio\n"},
        {2, 3, 2, "mpeg4", "b=1M;g=120;color_range=1", "mpeg4,video,320,240\npcm_mulaw,audio\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(c.container) + "/" + std::to_string(c.audio));
        const std::string out = Temp("enc-" + std::to_string(c.container) + "-" + std::to_string(c.video) + "-" +
                                     std::to_string(c.audio) + (c.container == 2 ? ".avi" : ".mp4"));
        auto muxer = Make(Settings(c.container, c.video, c.audio, out), m, true);
        ASSERT_TRUE(muxer);
        EXPECT_EQ(muxer->GetVideoEncoderName(), c.encoder);
        EXPECT_EQ(muxer->GetVideoOptions(), c.options);
        size_t a = 0;
        for (const Frame& f : m.pictures) {
            // The index a runs on across pictures, so each sound frame is written once, just
            // before the first picture that is not earlier than it. This interleaves the two
            // streams by time.
            for (; a < m.soundFrames.size() && m.soundFrames[a]->pts <= f->pts; ++a) {
                // Sound before the first picture is dropped; selection 5 has
                // no track to take it, selection 0 writes none.
                const int32_t r = muxer->WriteAudioFrame(m.soundFrames[a].get(), m.soundFrames[a]->pts);
                // Being early depends on the order of calls as well as on time: a sound frame with
                // exactly the first picture's time is still written before any picture. Selection
                // 0 is tested first because it returns 1 even then, while selection 5 returns 0
                // until the first picture and kFailed afterwards.
                const bool early = m.soundFrames[a]->pts < m.pictures.front()->pts || &f == &m.pictures.front();
                EXPECT_EQ(r, c.audio == 0 ? 1 : early ? 0 : c.audio == 5 ? kFailed : 0) << a;
            }
            ASSERT_EQ(muxer->WriteVideoFrame(f.get(), f->pts), 0);
        }
        muxer.reset();
        EXPECT_EQ(Streams(out), c.expect);
        EXPECT_EQ(FrameCount(out), 50);
        ExpectRisingTimes(out);
        // Selections 0 and 5 leave no audio track, and ExpectRisingTimes fails on a stream without
        // packets.
        if (c.audio != 0 && c.audio != 5)
            ExpectRisingTimes(out, "a");
        if (c.video == 5 || c.video == 6) {
            // HEVC and AV1 are encoded without B-frames: nothing reordered.
            for (const auto& r : Probe(out, "-select_streams v -show_entries packet=pts,dts"))
                EXPECT_EQ(r[0], r[1]);
        }
        EXPECT_EQ(Shell("ffmpeg -v error -i " + out + " -f null -"), "");
    }
}


// Pictures in the order a decoder gives them have strictly rising times.
std::vector<long long> DisplayTimes(const std::string& file)
{
    // Asking for frames and not packets makes ffprobe decode, so the times come in display order.
    // Frames without a time are left out and show up as a count that is too low.
    std::vector<long long> times;
    for (const auto& r : Probe(file, "-select_streams v -show_entries frame=pts"))
        if (!r.empty() && r[0] != "N/A")
            times.push_back(std::stoll(r[0]));
    return times;
}

std::vector<int64_t> FirstGopTimes(const Media& m)
{
    std::vector<int64_t> times;
    // The first packet is taken even though it is a key frame; the next key frame ends the group.
    // The times stay in decoding order, so a B-frame's time is lower than that of the packet
    // before it.
    for (size_t i = 0; i < m.video.size() && (i == 0 || !m.video[i].key); ++i)
        times.push_back(m.video[i].ptsMs);
    return times;
}

// A copied B-frame stream keeps its B-frames: the writer makes decoding times
// that rise and never lie after their picture's presentation time, and the
// pictures come out in order at their own times. A GOP whose times repeat or
// go before its key frame is told apart (the exporter re-encodes it); the
// re-encoded file shows every picture in order too.
TEST(StdMuxerFiles, BFrameStreamsAreCopiedWithDecodingTimes)
{
    const Media plain = ReadMedia(MakeMedia("h264-nob.ts", "-c:v libx264 -bf 0 -g 25 -an"), false);
    EXPECT_FALSE(VideoTimesGoBack(FirstGopTimes(plain)));
    const Media b = ReadMedia(MakeMedia("h264-b.ts", "-c:v libx264 -bf 2 -g 25 -an"), true);
    ASSERT_EQ(b.pictures.size(), 50u);
    ASSERT_TRUE(VideoTimesGoBack(FirstGopTimes(b)));
    EXPECT_FALSE(VideoTimesGoBack({}));
    // A repeated time is not a step back; only a lower one counts.
    EXPECT_FALSE(VideoTimesGoBack({5, 5, 6}));
    // {0, 120, 40, 80} is an ordinary B-frame order: it jumps back, but never before the key frame
    // at 0, and no time occurs twice. The three refused rows repeat 40, go to 0 before a key frame
    // at 40, and repeat the key frame's own 0.
    const struct {
        std::vector<int64_t> times;
        bool usable;
    } gops[] = {{{}, true}, {FirstGopTimes(plain), true}, {FirstGopTimes(b), true}, {{0, 120, 40, 80}, true},
                {{0, 40, 40, 80}, false}, {{40, 0, 80}, false}, {{0, 80, 0}, false}};
    for (const auto& g : gops)
        EXPECT_EQ(CopyTimesUsable(g.times), g.usable) << ::testing::PrintToString(g.times);

    {
        const std::string copied = Temp("bframes-copied.mp4");
        auto muxer = Make(Settings(3, 4, 0, copied), b, false);
        ASSERT_TRUE(muxer);
        // Only the presentation time is handed over. The decoding time that ReadMedia found is not
        // passed, so the writer has to derive its own.
        for (const Packet& p : b.video)
            ASSERT_EQ(muxer->WriteVideoPacket(Info(b, p, SubType(AV_CODEC_ID_H264)), p.data.data(), p.ptsMs), 0);
        muxer.reset();
        const auto shown = DisplayTimes(copied);
        // With greater_equal, the search below stops at the first pair that falls or repeats;
        // reaching the end means the times rise strictly.
        EXPECT_EQ(shown.size(), 50u);
        EXPECT_TRUE(std::adjacent_find(shown.begin(), shown.end(), std::greater_equal<long long>()) == shown.end())
            << "pictures out of order";
        std::vector<int64_t> written, given;
        long long lastDts = LLONG_MIN;
        for (const auto& r : Probe(copied, "-select_streams v -show_entries packet=pts,dts")) {
            // Here both times must be present, unlike in ExpectRisingTimes, because the point is
            // to compare the two within one packet.
            ASSERT_EQ(r.size(), 2u);
            const long long pts = std::stoll(r[0]), dts = std::stoll(r[1]);
            EXPECT_GT(dts, lastDts);
            EXPECT_LE(dts, pts) << "a picture presented before it is decoded";
            lastDts = dts;
            written.push_back(pts);
        }
        for (const Packet& p : b.video)
            given.push_back(p.ptsMs);
        // The comparison below indexes both lists together, so their lengths must match. It
        // compares the direction of each step and not the values, because the file counts in its
        // own time base: if the source goes 0, 120, 40, the copy must also rise and then fall.
        ASSERT_EQ(written.size(), given.size());
        // The order of the presentation times is the source's, packet for
        // packet: every B-frame keeps its place.
        for (size_t i = 1; i < given.size(); ++i)
            EXPECT_EQ(written[i] > written[i - 1], given[i] > given[i - 1]) << i;
    }

    const std::string encoded = Temp("bframes-encoded.mp4");
    auto muxer = Make(Settings(3, 4, 0, encoded), b, true);
    ASSERT_TRUE(muxer);
    // The decoder has already put the pictures in display order, so the encoder gets rising times
    // although the source's packets went back and forth.
    for (const Frame& f : b.pictures)
        ASSERT_EQ(muxer->WriteVideoFrame(f.get(), f->pts), 0);
    muxer.reset();
    const auto times = DisplayTimes(encoded);
    EXPECT_EQ(times.size(), 50u);
    EXPECT_TRUE(std::adjacent_find(times.begin(), times.end(), std::greater_equal<long long>()) == times.end());
    ExpectRisingTimes(encoded);
}

// Each row breaks one rule of ValidCombinations. Such settings have to be refused before the
// output is opened, or an empty file would be left behind.
TEST(StdMuxerFiles, RefusedSettingsTouchNoFile)
{
    const Media m = ReadMedia(MakeMedia("h264-nob.ts", "-c:v libx264 -bf 0 -g 25 -an"), false);
    struct Row {
        int container, video, audio;
        const char* ext;
    } rows[] = {{2, 5, 0, ".avi"}, {3, 2, 0, ".mp4"}, {3, 4, 2, ".mp4"}, {1, 4, 0, ".mp4"}};
    for (const Row& r : rows) {
        const std::string out = Temp("refused" + std::to_string(r.container) + std::to_string(r.video) + r.ext);
        // Passing result keeps Make from expecting success, so the exact code can be checked here.
        int32_t result = 0;
        EXPECT_FALSE(Make(Settings(r.container, r.video, r.audio, out), m, false, &result));
        EXPECT_EQ(result, kInvalidArg);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    int32_t result = 0;
    EXPECT_FALSE(Make(Settings(3, 4, 0, ""), m, false, &result));
    EXPECT_EQ(result, kInvalidArg);

    // A zero size from the server fits to 0 x 0: a clear failure, no file.
    for (bool encode : {false, true}) {
        // These settings are valid; only the reported width of 0 makes the fitted size 0x0. That
        // is why the code is kFailed and not kInvalidArg, in copy mode and in encode mode alike.
        const std::string out = Temp(std::string("nosize-") + (encode ? "enc" : "copy") + ".mp4");
        EXPECT_FALSE(Make(Settings(3, 4, 0, out, 5, true), m, encode, &result, {}, 0, 576));
        EXPECT_EQ(result, kFailed);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // An unwritable path.
    EXPECT_FALSE(Make(Settings(3, 4, 0, "/nonexistent-dir/x.mp4"), m, false, &result));
    // Settings and size are fine here, so the failure comes from opening the file and has a code
    // of its own.
    EXPECT_EQ(result, static_cast<int32_t>(0xD1040001u));
}

// Copy mode into AVI: 40 ms steps land on the nearest ticks of 1/60 s, the
// mu-law packets are copied as they are, the frame callback refuses copies.
TEST(StdMuxerFiles, MjpegAndMuLawCopiedIntoAvi)
{
    const Media m =
        ReadMedia(MakeMedia("mjpeg-ulaw.avi", "-c:v mjpeg -c:a pcm_mulaw -ar 8000 -ac 1"), false);
    ASSERT_EQ(m.video.size(), 50u);
    ASSERT_EQ(m.audioCodec, AV_CODEC_ID_PCM_MULAW);
    const std::string out = Temp("mjpeg-ulaw-copy.avi");
    // Selection 1 means mu-law in container 2, which is what the source holds, so its sound
    // packets fit the track without conversion.
    auto muxer = Make(Settings(2, 2, 1, out), m, false);
    ASSERT_TRUE(muxer);
    EXPECT_EQ(muxer->GetVideoEncoderName(), "mjpeg");
    size_t a = 0;
    int64_t samples = 0;
    for (size_t i = 0; i < m.video.size(); ++i) {
        // Picture i lies at i * 40 ms, so the sound up to that moment goes first. Sound after the
        // last picture, at 1960 ms, is never written, which is why samples counts what was handed
        // over and not the whole source.
        for (; a < m.audio.size() && m.audio[a].ptsMs <= int64_t(i) * 40; ++a) {
            // The size is also passed as the number of samples: in mono mu-law one byte is one
            // sample.
            ASSERT_EQ(muxer->WriteAudioPacket(m.audio[a].data.data(), int32_t(m.audio[a].data.size()),
                                              int32_t(m.audio[a].data.size())),
                      0);
            samples += int64_t(m.audio[a].data.size());
        }
        ASSERT_EQ(muxer->WriteVideoPacket(Info(m, m.video[i], SubType(AV_CODEC_ID_MJPEG)), m.video[i].data.data(),
                                          5000 + int64_t(i) * 40),
                  0);
    }
    // Missing data has its own code, distinct from the one for a wrong size below. Neither refused
    // call may add a picture, which the count of 50 after closing confirms.
    EXPECT_EQ(muxer->WriteVideoPacket(Info(m, m.video[0], SubType(AV_CODEC_ID_MJPEG)), nullptr, 0),
              static_cast<int32_t>(0xD1000005u));
    MediaFrameInfo other = Info(m, m.video[0], SubType(AV_CODEC_ID_MJPEG));
    other.width = 640;
    EXPECT_EQ(muxer->WriteVideoPacket(other, m.video[0].data.data(), 0), kFail) << "another size";
    muxer.reset();
    EXPECT_EQ(Streams(out), "mjpeg,video,320,240\npcm_mulaw,audio\n");
    EXPECT_EQ(FrameCount(out), 50);
    const auto ticks = Probe(out, "-select_streams v -show_entries packet=dts");
    ASSERT_GE(ticks.size(), 5u);
    // At 1/60 s a step of 40 ms is 2.4 ticks. The exact positions 0, 2.4, 4.8, 7.2 and 9.6 round
    // to 0, 2, 5, 7 and 10, joined here into one string. The first is 0 although the times handed
    // over began at 5000.
    EXPECT_EQ(ticks[0][0] + ticks[1][0] + ticks[2][0] + ticks[3][0] + ticks[4][0], "025710");
    const auto audio = Probe(out, "-select_streams a -show_entries stream=duration_ts");
    long long probed = 0;
    for (const auto& r : Probe(out, "-select_streams a -show_entries packet=size"))
        probed += std::stoll(r[0]);
    EXPECT_EQ(probed, samples);

    int calls = 0;
    int32_t result = 0;
    // Creating the muxer with a callback succeeds even in copy mode; it is the packet write that
    // refuses.
    muxer = Make(Settings(2, 2, 1, Temp("callback.avi")), m, false, &result,
                 [&](AVFrame*) { ++calls; });
    ASSERT_TRUE(muxer);
    EXPECT_EQ(muxer->WriteVideoPacket(Info(m, m.video[0], SubType(AV_CODEC_ID_MJPEG)), m.video[0].data.data(), 0), kFail);
}

// The frame callback sees a copy of every picture of the output size and
// format; scaled pictures go to the encoder without it.
TEST(StdMuxerFiles, FrameCallbackAndScaling)
{
    const Media m = ReadMedia(MakeMedia("h264-b.ts", "-c:v libx264 -bf 2 -g 25 -an"), true);
    ASSERT_EQ(m.pictures.size(), 50u);
    // Source and presets 1 and 4 are all 4:3, so keeping the aspect ratio adds no rounding:
    // 320x240 times 0.6 is 192x144. Only the first row keeps the size, so only there is the
    // callback expected, once per picture.
    struct Case {
        int preset;
        bool keep;
        int rw, rh, w, h, calls;
    } cases[] = {{0, false, 320, 240, 320, 240, 50}, {1, true, 320, 240, 192, 144, 0}, {4, false, 320, 240, 640, 480, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        const std::string out = Temp("cb-" + std::to_string(c.preset) + ".avi");
        int calls = 0;
        bool distinct = true;
        int32_t result = 0;
        auto muxer = Make(Settings(2, 2, 0, out, c.preset, c.keep), m, true, &result,
                          [&](AVFrame* f) {
                              ++calls;
                              // Compares the address of the first plane with that of every decoded
                              // picture. A match would mean a shared buffer, and a callback that
                              // draws on its frame would then change the source picture too.
                              for (const Frame& p : m.pictures)
                                  distinct = distinct && f->data[0] != p->data[0];
                          },
                          c.rw, c.rh);
        ASSERT_TRUE(muxer) << std::hex << result;
        EXPECT_EQ(muxer->GetVideoSize(), (VideoSize{c.w, c.h}));
        for (const Frame& f : m.pictures)
            ASSERT_EQ(muxer->WriteVideoFrame(f.get(), f->pts), 0);
        muxer.reset();
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(distinct) << "the callback got the decoder's own picture";
        EXPECT_EQ(Streams(out), "mjpeg,video," + std::to_string(c.w) + "," + std::to_string(c.h) + "\n");
        EXPECT_EQ(FrameCount(out), 50);
    }
}

TEST(StdMuxerEncoders, PreferenceLists)
{
    // Joins the names in list order, because the order is what is tested: the walk tries the
    // encoders from first to last.
    auto names = [](int id) {
        std::string s;
        for (const char* n : MuxerEncoderPreference(id))
            s += std::string(s.empty() ? "" : ",") + n;
        return s;
    };
    EXPECT_EQ(names(AV_CODEC_ID_MJPEG), "mjpeg");
    EXPECT_EQ(names(AV_CODEC_ID_MPEG4), "mpeg4");
    EXPECT_EQ(names(AV_CODEC_ID_H264), "libopenh264,libx264");
    EXPECT_EQ(names(AV_CODEC_ID_HEVC), "hevc_nvenc,libkvazaar,libx265");
    EXPECT_EQ(names(AV_CODEC_ID_AV1), "libsvtav1");
    // A codec that has no list gives an empty one, not a fallback encoder.
    EXPECT_EQ(names(AV_CODEC_ID_VP9), "");
}

TEST(StdMuxerEncoders, OptionsAndFieldsPerEncoder)
{
    // Encoders are given by name only and none is opened, so rows such as "h264_qsv" hold on
    // machines without them. The height chooses the rates: 1079 lines give 1M and 1.5M, 1080 give
    // 2M, 2160 give 3M and 6M. The AV1 rows use a quality value instead of a bitrate, with bufsize
    // equal to maxrate.
    struct Row {
        AVCodecID codec;
        const char* encoder;
        int height;
        const char* options;
        int profile, level, bframes; // -99: left as libavcodec's default
    } rows[] = {
        {AV_CODEC_ID_MJPEG, "mjpeg", 720, "color_range=2", -99, -99, -99},
        {AV_CODEC_ID_MPEG4, "mpeg4", 1080, "b=2M;g=120;color_range=1", 3, -99, -99},
        {AV_CODEC_ID_H264, "libopenh264", 1080, "g=900", -99, -99, -99},
        {AV_CODEC_ID_H264, "h264_qsv", 1080, "global_quality=31", -99, -99, -99},
        {AV_CODEC_ID_H264, "libx264", 2160, "", -99, -99, -99},
        {AV_CODEC_ID_H264, "h264_nvenc", 720,
         "preset=0;profile=1;qmin=2;qmax=31;qdiff=3;qblur=0.500000;qcomp=0.500000", -99, 51, -99},
        {AV_CODEC_ID_HEVC, "libx265", 1079, "b=1M;maxrate=1.5M;g=120;color_range=1", 1, 51, 0},
        {AV_CODEC_ID_HEVC, "hevc_nvenc", 2160,
         "b=3M;maxrate=6M;g=120;color_range=1;preset=0;profile=0;qmin=2;qmax=31;qdiff=3;qblur=0.500000;"
         "qcomp=0.500000",
         1, 153, 0},
        {AV_CODEC_ID_AV1, "libsvtav1", 1080, "crf=32;maxrate=3M;bufsize=3M;g=120;color_range=1;preset=8", -99, -99, 0},
        {AV_CODEC_ID_AV1, "libaom-av1", 480, "crf=32;maxrate=1.5M;bufsize=1.5M;g=120;color_range=1", -99, -99, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.encoder);
        AVCodecContext* c = avcodec_alloc_context3(nullptr);
        c->height = r.height;
        // The defaults are read before the call, so a field marked -99 is compared with what the
        // context held and shown to be untouched.
        const int profile = c->profile, level = c->level, bframes = c->max_b_frames;
        EXPECT_EQ(BuildMuxerVideoOptions(c, r.codec, r.encoder), r.options);
        EXPECT_EQ(c->profile, r.profile == -99 ? profile : r.profile);
        EXPECT_EQ(c->level, r.level == -99 ? level : r.level);
        EXPECT_EQ(c->max_b_frames, r.bframes == -99 ? bframes : r.bframes);
        avcodec_free_context(&c);
    }
}

// The HEVC walk: "hevc_nvenc" cannot open without a GPU and "libkvazaar" is
// absent, so a re-encode ends at "libx265"; a copy only describes the
// stream, with the first encoder there is.
TEST(StdMuxerEncoders, HevcWalk)
{
    const Media m = ReadMedia(MakeMedia("hevc.ts", "-c:v libx265 -bf 0 -g 25 -x265-params log-level=none -an"), true);
    // The encoder is settled while the muxer is created, so its name can be checked without
    // writing a picture.
    auto encoded = Make(Settings(3, 5, 0, Temp("walk-enc.mp4")), m, true);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->GetVideoEncoderName(), "libx265");
    auto copied = Make(Settings(3, 5, 0, Temp("walk-copy.mp4")), m, false);
    ASSERT_TRUE(copied);
    // The lookup tells whether the encoder is built into FFmpeg, not whether it can open. A copy
    // opens no encoder, so it names hevc_nvenc even on a machine without a GPU.
    EXPECT_EQ(copied->GetVideoEncoderName(), avcodec_find_encoder_by_name("hevc_nvenc") ? "hevc_nvenc" : "libx265");
}

} // namespace
