// The export media path: frames described from ffmpeg-made media (H.264 and
// HEVC with B-frames, MJPEG, AAC, G.711) go through the writer choice, copy
// or re-encode, and the files are read back by ffprobe: every picture of the
// input is in the file, each at its own time.
#include "export_mediapath_test_support.h"

#include "core/media/wendix_records.h"
#include "fisheye/fisheyectrlimpl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <log4cplus/configurator.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zplayer;
using namespace exportpathtest;

constexpr int32_t kWriter = static_cast<int32_t>(0xD1040300u);
constexpr int32_t kUnsupportedVideo = static_cast<int32_t>(0xD1040004u);
constexpr int32_t kUnsupportedAudio = static_cast<int32_t>(0xD1040006u);

// ------------------------------------------------------------ tables

TEST(ExportMediaPathTables, WriterSettingsPerFileFormat)
{
    struct Row {
        int32_t fileFormat, video, audio, codec;
        int32_t container, videoCodec, audioSel;
    } rows[] = {
        {1, 1, 1, AV_CODEC_ID_MJPEG, 2, 2, 2}, {1, 1, 0, AV_CODEC_ID_MJPEG, 2, 2, 0},
        {1, 1, 1, AV_CODEC_ID_MXPEG, 2, 2, 2}, {1, 1, 1, AV_CODEC_ID_MPEG4, 3, 3, 4},
        {1, 1, 1, AV_CODEC_ID_H264, 3, 4, 4},  {1, 1, 0, AV_CODEC_ID_H264, 3, 4, 0},
        {1, 1, 1, AV_CODEC_ID_HEVC, 3, 5, 4},  {1, 1, 1, AV_CODEC_ID_AV1, 3, 6, 4},
        {1, 1, 1, AV_CODEC_ID_VP8, 0, 0, 0},   {2, 2, 2, AV_CODEC_ID_H264, 2, 2, 2},
        {3, 5, 4, AV_CODEC_ID_H264, 3, 5, 4},  {3, 4, 0, AV_CODEC_ID_MJPEG, 3, 4, 0},
    };
    for (const Row& r : rows) {
        MediaFileInfo info{};
        info.fileFormat = r.fileFormat;
        info.videoFormat = r.video;
        info.audioFormat = r.audio;
        info.videoSize = 5;
        info.keepAspectRatio = 1;
        const MuxerFileSettings s = BuildExportMuxerSettings(info, r.codec);
        EXPECT_EQ(s.container, r.container) << r.fileFormat << " " << r.codec;
        EXPECT_EQ(s.videoCodec, r.videoCodec) << r.fileFormat << " " << r.codec;
        EXPECT_EQ(s.audio, r.audioSel) << r.fileFormat << " " << r.codec;
        EXPECT_EQ(s.resolutionPreset, 5);
        EXPECT_TRUE(s.keepAspectRatio);
        EXPECT_EQ(s.reserved, 0);
    }
}

TEST(ExportMediaPathTables, DewarpedOutputSize)
{
    struct Row {
        uint32_t w, h;
        int32_t ow, oh;
    } rows[] = {{1920, 1920, 3008, 3008}, {1600, 800, 3008, 1504}, {200, 200, 3008, 3008},
                {0, 0, 3008, 3008},       {800, 1600, 1504, 3008}, {4000, 3000, 3008, 2272}};
    for (const Row& r : rows) {
        const VideoSize s = FisheyeExportOutputSize(r.w, r.h);
        EXPECT_EQ(s.width, r.ow) << r.w << "x" << r.h;
        EXPECT_EQ(s.height, r.oh) << r.w << "x" << r.h;
        EXPECT_EQ(s.width % 32, 0);
        EXPECT_EQ(s.height % 32, 0);
    }
}

TEST(ExportMediaPathTables, CopiedAudioSampleCount)
{
    struct Row {
        int32_t codec, bytes, bits, channels, samples;
    } rows[] = {
        {AV_CODEC_ID_AAC, 371, 16, 1, 1024},      {AV_CODEC_ID_PCM_MULAW, 320, 8, 1, 320},
        {AV_CODEC_ID_PCM_MULAW, 640, 8, 2, 320},   {AV_CODEC_ID_PCM_S16LE, 640, 16, 1, 320},
        // A server that describes its audio with no channels or no bits.
        {AV_CODEC_ID_PCM_MULAW, 320, 8, 0, 0},     {AV_CODEC_ID_PCM_MULAW, 320, 0, 1, 0},
        {AV_CODEC_ID_PCM_MULAW, 0, 8, 1, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExportAudioPacketSamples(r.codec, r.bytes, r.bits, r.channels), r.samples)
            << r.codec << " " << r.bytes << " " << r.bits << " " << r.channels;
}

TEST(ExportMediaPathTables, ParameterSets)
{
    using Bytes = std::vector<uint8_t>;
    struct Row {
        int32_t codec;
        Bytes in, out;
    } rows[] = {
        // Four-byte start codes throughout.
        {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x65, 9, 9},
         {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3}},
        // Three-byte start codes after the sets: the picture is not a set.
        {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x06, 5, 0, 0, 1, 0x65, 9, 9},
         {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3}},
        // Three-byte start codes everywhere.
        {AV_CODEC_ID_H264, {0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 9},
         {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 3}},
        // HEVC VPS, SPS, PPS, then a slice.
        {AV_CODEC_ID_HEVC, {0, 0, 0, 1, 0x40, 1, 7, 0, 0, 0, 1, 0x42, 1, 8, 0, 0, 0, 1, 0x44, 1, 0, 0, 1, 0x26, 1, 9},
         {0, 0, 0, 1, 0x40, 1, 7, 0, 0, 0, 1, 0x42, 1, 8, 0, 0, 0, 1, 0x44, 1}},
        {AV_CODEC_ID_MJPEG, {0, 0, 0, 1, 0x67, 1}, {}},
        {AV_CODEC_ID_H264, {0, 0, 1}, {}},
        {AV_CODEC_ID_H264, {0x65, 1, 2, 3}, {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExportParameterSets(r.codec, r.in.data(), int32_t(r.in.size())), r.out) << r.codec;
    EXPECT_TRUE(ExportParameterSets(AV_CODEC_ID_H264, nullptr, 10).empty());
}

// ------------------------------------------------------------ video

struct VideoCase {
    const char* name;
    std::string (*clip)();
    int32_t mediaType;
    int32_t fileFormat, videoFormat;
    const char* codec;
    uint32_t threads = 1; // setting 30002: decoder (frame) and encoder threads
};

class ExportMediaPathReencode : public ::testing::TestWithParam<VideoCase> {};

// Re-encoding (forced at the source size, so the copy test alone would copy):
// every input picture is in the file, at its own time, also the pictures the
// decoder still held when the file was closed.
TEST_P(ExportMediaPathReencode, EveryPictureAtItsOwnTime)
{
    const VideoCase& c = GetParam();
    const std::vector<MediaFrame> frames = ReadFrames(c.clip(), c.mediaType);
    ASSERT_GT(frames.size(), 20u) << "ffmpeg made no clip";
    TestHost host;
    host.info.fileFormat = c.fileFormat;
    host.info.videoFormat = c.videoFormat;
    host.Name(std::string("reencode-") + c.name);
    host.settings.forceTranscode = true;
    host.settings.transcodeThreads = c.threads;
    host.settings.forceWidth = uint32_t(frames.front().info.width);
    host.settings.forceHeight = uint32_t(frames.front().info.height);
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    ASSERT_EQ(path.CreateMuxerForVideoFrame(frames.front()), 0);
    EXPECT_TRUE(path.TranscodeVideo());
    const std::string file = host.lastPath;
    for (const MediaFrame& f : frames) {
        const int32_t r = path.MuxStdVideo(f, f.info.timestamp);
        ASSERT_TRUE(r == 0 || r == 1) << std::hex << r;
    }
    path.CloseMediaFileMuxer();
    EXPECT_FALSE(path.Muxer());
    EXPECT_TRUE(path.TranscodeVideo()) << "reset with the file";

    const Probe p = ProbeStream(file, "v:0");
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.width, frames.front().info.width);
    const std::vector<double> in = InputTimes(frames);
    ASSERT_EQ(p.times.size(), in.size()) << "pictures lost";
    for (size_t i = 0; i < in.size(); ++i)
        // The writer counts in 1/60 s: within two of its ticks, less than a
        // frame apart.
        EXPECT_NEAR(p.times[i] - p.times.front(), in[i], 0.034) << "picture " << i;
    // Rising, no two pictures at one time.
    for (size_t i = 1; i < p.times.size(); ++i)
        EXPECT_GT(p.times[i], p.times[i - 1]);
    // The thread setting is the encoder's too: libx264 names its own count
    // in the options it writes into the stream (0: one of its choosing).
    if (std::string(c.codec) == "h264") {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(bytes, m, std::regex(" threads=([0-9]+) "))) << "no libx264 options";
        const int threads = std::stoi(m[1]);
        if (c.threads != 0) {
            EXPECT_EQ(threads, int(c.threads));
        } else if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(threads, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ExportMediaPathReencode,
                         ::testing::Values(VideoCase{"h264", &H264BFrames, MEDIASUBTYPE_H264, MFF_AUTO, MFVF_AUTO, "h264"},
                                           VideoCase{"hevc", &HevcBFrames, MEDIASUBTYPE_HEVC, MFF_AUTO, MFVF_AUTO, "hevc"},
                                           VideoCase{"mjpeg", &Mjpeg, MEDIASUBTYPE_JPEG, MFF_AUTO, MFVF_AUTO, "mjpeg"},
                                           VideoCase{"h264tompeg4", &H264BFrames, MEDIASUBTYPE_H264, MFF_MP4,
                                                     MFVF_MPEG4, "mpeg4"},
                                           // Frame threads hold pictures back a few packets more.
                                           VideoCase{"h264threads", &H264BFrames, MEDIASUBTYPE_H264, MFF_AUTO,
                                                     MFVF_AUTO, "h264", 4},
                                           VideoCase{"mjpegthreads", &Mjpeg, MEDIASUBTYPE_JPEG, MFF_AUTO, MFVF_AUTO,
                                                     "mjpeg", 4},
                                           VideoCase{"h264autothreads", &H264BFrames, MEDIASUBTYPE_H264, MFF_AUTO,
                                                     MFVF_AUTO, "h264", 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// A server (or the export buffer, which evens a group's times) that numbers
// B-frame pictures in decoding order: the times rise with the packets, the
// pictures come out reordered, and still every picture gets one of the times
// in rising order, none twice.
TEST(ExportMediaPathReencodeTimes, TimesRisingInDecodingOrder)
{
    std::vector<MediaFrame> frames = ReadFrames(H264BFrames(), MEDIASUBTYPE_H264);
    ASSERT_GT(frames.size(), 20u);
    const int64_t t0 = frames.front().info.timestamp;
    for (size_t k = 0; k < frames.size(); ++k)
        frames[k].info.timestamp = t0 + int64_t(k) * 40;
    TestHost host;
    host.Name("evened");
    host.sink = true;
    host.settings.processVideoFrameNotify = true;
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    ASSERT_EQ(Export(path, frames), 0);
    std::vector<int64_t> expected;
    for (const MediaFrame& f : frames)
        expected.push_back(f.info.timestamp);
    EXPECT_EQ(host.drawnTimes, expected) << "each time once, in order";
    const Probe p = ProbeStream(host.lastPath, "v:0");
    ASSERT_EQ(p.times.size(), frames.size());
    for (size_t i = 0; i < p.times.size(); ++i)
        EXPECT_NEAR(p.times[i] - p.times.front(), 0.04 * double(i), 0.034) << i;
}

// The drawing event: one 2102 per picture, each with the picture's own
// time, and what the sink draws is encoded.
TEST(ExportMediaPathDrawing, EveryPictureReachesTheSinkWithItsTime)
{
    const std::vector<MediaFrame> frames = ReadFrames(H264BFrames(), MEDIASUBTYPE_H264);
    ASSERT_GT(frames.size(), 20u);
    // At the source size, and at a preset the writer scales to (the writer
    // calls the drawing only for pictures of its own size and format).
    struct Row {
        int32_t preset;
        VideoSize size;
    } rows[] = {{0, {320, 240}}, {4, {640, 480}}};
    for (const Row& r : rows) {
        TestHost host;
        host.Name("drawing-" + std::to_string(r.preset));
        host.sink = true;
        host.settings.processVideoFrameNotify = true;
        host.info.videoSize = r.preset;
        ExportMediaPathOwnState state;
        CExportMediaPath path(host, Log(), state.Refs());
        ASSERT_EQ(Export(path, frames), 0);
        const Probe p = ProbeStream(host.lastPath, "v:0");
        EXPECT_EQ(p.times.size(), frames.size());
        EXPECT_EQ(p.width, r.size.width);
        ASSERT_EQ(host.drawnTimes.size(), frames.size()) << "preset " << r.preset;
        std::vector<int64_t> expected;
        for (const MediaFrame& f : frames)
            expected.push_back(f.info.timestamp);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(host.drawnTimes, expected) << "in presentation order, each with its own time";
        for (const VideoSize& s : host.drawnSizes)
            EXPECT_TRUE(s == r.size) << s.width << "x" << s.height;
        // The block the sink drew is in the file.
        const std::string luma = Shell("ffmpeg -v error -i " + host.lastPath +
                                       " -frames:v 1 -vf crop=8:8:4:4,format=gray -f rawvideo - | od -An -tu1 | "
                                       "head -1");
        std::istringstream values(luma);
        int v = 0, n = 0, sum = 0;
        while (values >> v) {
            sum += v;
            ++n;
        }
        ASSERT_GT(n, 0);
        EXPECT_LT(sum / n, 40) << luma;
    }
}

// Without anything that forces it, a copyable stream is copied; a forced size
// re-encodes; a frame callback re-encodes.
TEST(ExportMediaPathDecision, CopyOrReencode)
{
    const std::vector<MediaFrame> frames = ReadFrames(Mjpeg(), MEDIASUBTYPE_JPEG);
    ASSERT_FALSE(frames.empty());
    struct Row {
        bool force;
        uint32_t w, h;
        bool sink, notify;
        bool transcode;
    } rows[] = {{false, 0, 0, false, false, false}, {true, 0, 0, false, false, false},
                {true, 320, 0, false, false, false}, {true, 160, 120, false, false, true},
                {false, 0, 0, true, true, true},     {false, 0, 0, false, true, false}};
    int i = 0;
    for (const Row& r : rows) {
        TestHost host;
        host.Name("decision-" + std::to_string(i++));
        host.settings.forceTranscode = r.force;
        host.settings.forceWidth = r.w;
        host.settings.forceHeight = r.h;
        host.sink = r.sink;
        host.settings.processVideoFrameNotify = r.notify;
        ExportMediaPathOwnState state;
        CExportMediaPath path(host, Log(), state.Refs());
        ASSERT_EQ(path.CreateMuxerForVideoFrame(frames.front()), 0);
        EXPECT_EQ(path.TranscodeVideo(), r.transcode) << i;
        EXPECT_EQ(path.Muxer()->GetFileType(), MUXER_CONTAINER_AVI);
        for (const MediaFrame& f : frames)
            EXPECT_GE(path.MuxStdVideo(f, f.info.timestamp), 0);
        path.CloseMediaFileMuxer();
        const Probe p = ProbeStream(host.lastPath, "v:0");
        EXPECT_EQ(p.codec, "mjpeg");
        EXPECT_EQ(p.times.size(), frames.size()) << i;
        EXPECT_EQ(p.width, r.transcode && r.w ? int(r.w) : 320) << i;
    }
}

// The times of the first GOP: a stream whose times go back (B-frames) or
// rise is copied into MP4, with decoding times the writer makes; one whose
// times repeat, or B-frames into AVI, is re-encoded. Every picture keeps its
// own time.
TEST(ExportMediaPathDecision, CopyUnlessTheFirstGopsTimesCannotBeCopied)
{
    struct Row {
        const char* name;
        std::string (*clip)();
        bool repeatedTime;
        bool transcode;
        int32_t fileFormat = MFF_AUTO;
    } rows[] = {{"bframes", &H264BFrames, false, false},
                {"nobframes", &H264NoBFrames, false, false},
                {"repeated", &H264BFrames, true, true},
                {"bframesavi", &H264BFrames, false, true, MFF_AVI},
                {"nobframesavi", &H264NoBFrames, false, false, MFF_AVI}};
    for (const Row& r : rows) {
        const std::vector<MediaFrame> frames = ReadFrames(r.clip(), MEDIASUBTYPE_H264);
        ASSERT_GT(frames.size(), 25u);
        TestHost host;
        host.Name(std::string("gop-") + r.name);
        host.info.fileFormat = r.fileFormat;
        if (r.fileFormat == MFF_AVI)
            host.info.videoFormat = MFVF_H264;
        for (size_t i = 0; i < 25; ++i)
            host.gopTimes.push_back(frames[i].info.timestamp);
        if (r.repeatedTime)
            host.gopTimes[2] = host.gopTimes[1];
        ExportMediaPathOwnState state;
        CExportMediaPath path(host, Log(), state.Refs());
        ASSERT_EQ(path.CreateMuxerForVideoFrame(frames.front()), 0);
        EXPECT_EQ(path.TranscodeVideo(), r.transcode) << r.name;
        for (const MediaFrame& f : frames)
            EXPECT_GE(path.MuxStdVideo(f, f.info.timestamp), 0);
        path.CloseMediaFileMuxer();
        const Probe p = ProbeStream(host.lastPath, "v:0");
        EXPECT_EQ(p.codec, "h264") << r.name;
        if (r.fileFormat == MFF_AVI)
            continue; // no presentation times to compare
        const std::vector<double> in = InputTimes(frames);
        ASSERT_EQ(p.times.size(), in.size()) << r.name;
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_NEAR(p.times[i] - p.times.front(), in[i], 0.034) << r.name << " picture " << i;
        // Presentation order matches decoding order only for the stream
        // without B-frames; the file's own order must put each packet where
        // its time says.
        const std::string order = Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts,dts -of csv=p=0 " +
                                        host.lastPath);
        std::istringstream lines(order);
        std::string line;
        int64_t lastDts = INT64_MIN;
        while (std::getline(lines, line)) {
            const size_t comma = line.find(',');
            const int64_t pts = std::atoll(line.c_str());
            const int64_t dts = std::atoll(line.c_str() + comma + 1);
            EXPECT_GE(pts, dts) << r.name << ": a packet shown before it is decoded";
            EXPECT_GT(dts, lastDts) << r.name;
            lastDts = dts;
        }
    }
}

TEST(ExportMediaPathDecision, RefusedSources)
{
    TestHost host;
    host.Name("refused");
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    MediaFrame none;
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_VIDEO;
    info.mediaType = 0x1234;
    info.width = 320;
    info.height = 240;
    info.keyFrame = 1;
    info.payloadSize = 4;
    const uint8_t bytes[4] = {0, 0, 0, 1};
    none.Assign(info, bytes);
    EXPECT_EQ(path.CreateMuxerForVideoFrame(none), kUnsupportedVideo) << "no codec";
    info.codecId = AV_CODEC_ID_VP8;
    none.Assign(info, bytes);
    EXPECT_EQ(path.CreateMuxerForVideoFrame(none), kWriter) << "automatic format has no container for it";
    EXPECT_FALSE(path.Muxer());
    EXPECT_FALSE(std::filesystem::exists(host.lastPath));
}

TEST(ExportMediaPathDecision, FormatChange)
{
    TestHost host;
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    MediaFrameInfo a;
    a.kind = MEDIA_KIND_VIDEO;
    a.mediaType = MEDIASUBTYPE_H264;
    a.width = 320;
    a.height = 240;
    EXPECT_FALSE(path.IsVideoFormatChanged(a)) << "no frame yet";
    MediaFrame f;
    a.payloadSize = 1;
    const uint8_t b = 0;
    f.Assign(a, &b);
    path.MuxStdVideo(f, 0); // no writer: remembered, nothing written
    MediaFrameInfo same = a, size = a, codec = a, lens = a, mount = a;
    size.height = 288;
    codec.mediaType = MEDIASUBTYPE_HEVC;
    lens.fisheyeValue = 3;
    mount.fisheyeMountType = 2;
    EXPECT_FALSE(path.IsVideoFormatChanged(same));
    EXPECT_TRUE(path.IsVideoFormatChanged(size));
    EXPECT_TRUE(path.IsVideoFormatChanged(codec));
    EXPECT_TRUE(path.IsVideoFormatChanged(lens));
    EXPECT_FALSE(path.IsVideoFormatChanged(mount)) << "mount counts only while dewarping";
}

// ------------------------------------------------------------ dewarping

// The exporter's own fisheye control over the library's OpenGL viewer, as the
// exporters carry it: the real libzfisheye beside the program.
class TestFisheyeCtrl : public CZoltOGLFisheyeImpl<TestFisheyeCtrl>,
                        public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(TestFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeCtrl)
    ZCOM_END_INTERFACE_MAP()
    ZRESULT DewarpedSize(uint32_t* w, uint32_t* h)
    {
        std::lock_guard lock(FisheyeLock());
        return m_camera ? m_camera->GetDewarpedSize(w, h) : ZCOM_E_FAIL;
    }
};

// A fisheye stream with dewarping on: the sink answers the lens query, the
// file is written from dewarped pictures at the dewarp object's suggestion
// scaled up to 3000 and rounded to 32, every picture in it. Without an
// answer the same stream is written as it is.
TEST(ExportMediaPathFisheye, DewarpedWhenTheSinkAnswers)
{
    const std::vector<MediaFrame> source = ReadFrames(FisheyeClip(), MEDIASUBTYPE_H264);
    ASSERT_EQ(source.size(), 8u);
    std::vector<MediaFrame> frames;
    for (const MediaFrame& f : source) {
        MediaFrame c;
        c = f;
        c.info.fisheyeValue = 0x11;
        frames.push_back(std::move(c));
    }
    zcom_ext::CComObjectStackEx<TestFisheyeCtrl> ctrl;
    if (ZFAILED(ctrl.InitializeFisheye()))
        GTEST_SKIP() << "libzfisheye is not beside the program";
    ASSERT_EQ(ctrl.SetMountType(2), 0);
    ASSERT_EQ(ctrl.SetViewType(1), 0);
    ASSERT_EQ(ctrl.SetDewarpEnabled(1), 0);

    for (bool answer : {true, false}) {
        TestHost host;
        host.Name(answer ? "fisheye-dewarped" : "fisheye-plain");
        host.sink = true;
        host.answerFisheye = answer;
        host.settings.processVideoFrameNotify = true; // the caller draws on the dewarped pictures too
        host.ctrl = &ctrl;
        host.lens = &ctrl;
        host.dewarpedSize = [&](uint32_t* w, uint32_t* h) { return ctrl.DewarpedSize(w, h); };
        ExportMediaPathOwnState state;
        ASSERT_EQ(state.renderer->InitResult(), 0);
        CExportMediaPath path(host, Log(), state.Refs());
        ASSERT_EQ(path.CreateMuxerForVideoFrame(frames.front()), 0);
        ASSERT_EQ(std::count(host.events.begin(), host.events.end(), MEDIA_EVENT_EXPORT_QUERY_FISHEYE_CONFIG), 1);
        EXPECT_EQ(host.queried.frameWidth, 480u);
        EXPECT_EQ(host.queried.lensType, 0x11u);
        EXPECT_EQ(path.FisheyeActive(), answer);
        uint32_t sw = 0, sh = 0;
        ASSERT_EQ(ctrl.DewarpedSize(&sw, &sh), 0);
        const VideoSize expected = answer ? FisheyeExportOutputSize(sw, sh) : VideoSize{480, 480};
        for (const MediaFrame& f : frames)
            ASSERT_GE(path.MuxStdVideo(f, f.info.timestamp), 0);
        path.CloseMediaFileMuxer();
        const Probe p = ProbeStream(host.lastPath, "v:0");
        EXPECT_EQ(p.width, expected.width) << answer;
        EXPECT_EQ(p.height, expected.height) << answer;
        EXPECT_EQ(p.times.size(), frames.size()) << answer;
        EXPECT_EQ(host.drawnTimes.size(), frames.size()) << answer;
        for (const VideoSize& s : host.drawnSizes)
            EXPECT_TRUE(s == expected) << s.width << "x" << s.height;
        if (answer) {
            EXPECT_EQ(std::max(p.width, p.height), 3008);
            EXPECT_EQ(p.width % 32, 0);
        }
    }
}

// ------------------------------------------------------------ audio

// The 16 kHz AAC clip's frames, their times moved to start at `startMs`.
std::vector<MediaFrame> AacFrom(int64_t startMs)
{
    std::vector<MediaFrame> aac = ReadFrames(AacAdts(), MEDIASUBTYPE_AAC);
    const int64_t shift = aac.empty() ? 0 : startMs - aac.front().info.timestamp;
    for (MediaFrame& f : aac)
        f.info.timestamp += shift;
    return aac;
}

// Two AAC frames in one packet decode into two blocks: both are written, and
// the audio track holds the whole input.
TEST(ExportMediaPathAudio, EveryDecodedBlockIsWritten)
{
    const std::vector<MediaFrame> video = ReadFrames(H264BFrames(), MEDIASUBTYPE_H264);
    const std::vector<MediaFrame> aac = AacFrom(video.front().info.timestamp);
    ASSERT_GT(aac.size(), 20u);
    const std::vector<MediaFrame> paired = PairAac(aac);
    TestHost host;
    host.info.audioFormat = MFAF_AUTO;
    host.info.fileFormat = MFF_MP4;
    host.info.videoFormat = MFVF_H264;
    host.audio = {16000, 16, 1};
    host.Name("aac-pairs");
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    ASSERT_EQ(Export(path, video, paired), 0);
    const Probe a = ProbeStream(host.lastPath, "a:0");
    EXPECT_EQ(a.codec, "aac");
    ASSERT_FALSE(a.times.empty());
    // The video lasts 2 s, the audio 2 s from the same start.
    const double covered = a.times.back() - a.times.front();
    EXPECT_GT(covered, 1.8) << "only " << a.times.size() << " audio packets";
}

// The recorded AAC kept as it is: the file describes it as the recording
// carries it (16 kHz mono) even when the caller's description is its 8 kHz
// guess, so it plays for as long as it was recorded.
TEST(ExportMediaPathAudio, KeptAacIsDescribedAsTheRecordingCarriesIt)
{
    const std::vector<MediaFrame> video = ReadFrames(H264BFrames(), MEDIASUBTYPE_H264);
    const std::vector<MediaFrame> aac = AacFrom(video.front().info.timestamp);
    ASSERT_GT(aac.size(), 20u);
    TestHost host;
    host.info.audioFormat = MFAF_AUTO;
    host.info.fileFormat = MFF_MP4;
    host.info.videoFormat = MFVF_H264;
    host.settings.keepOriginalAudio = true;
    host.settings.originalAudio = {uint32_t(MEDIASUBTYPE_AAC), 8000, 16, 1};
    host.recordedAudio = AudioSampleInfo{16000, 16, 1};
    host.Name("aac-kept");
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    ASSERT_EQ(path.CreateMuxerForVideoFrame(video.front()), 0);
    EXPECT_FALSE(path.TranscodeAudio()) << "AAC goes into MP4 as it is";
    size_t a = 0;
    for (const MediaFrame& f : video) {
        while (a < aac.size() && aac[a].info.timestamp <= f.info.timestamp)
            EXPECT_GE(path.MuxStdAudio(aac[a++]), 0);
        path.MuxStdVideo(f, f.info.timestamp);
    }
    while (a < aac.size())
        EXPECT_GE(path.MuxStdAudio(aac[a++]), 0);
    path.CloseMediaFileMuxer();
    EXPECT_EQ(AudioHeader(host.lastPath), "16000,1");
    const Probe p = ProbeStream(host.lastPath, "a:0");
    EXPECT_EQ(p.codec, "aac");
    ASSERT_FALSE(p.times.empty());
    // 2 s recorded; described as 8 kHz the same packets would last 4 s.
    EXPECT_LT(p.times.back() - p.times.front(), 2.2);
}

// G.711 mu-law, decoded and re-encoded as AAC into MP4, and copied into AVI
// beside MJPEG.
TEST(ExportMediaPathAudio, MuLawReencodedAndCopied)
{
    std::vector<MediaFrame> law = Rechunk(ReadFrames(MuLaw(), MEDIASUBTYPE_G711U), 320, 40);
    ASSERT_GT(law.size(), 40u);
    {
        const std::vector<MediaFrame> video = ReadFrames(H264BFrames(), MEDIASUBTYPE_H264);
        std::vector<MediaFrame> a;
        for (const MediaFrame& f : law) {
            MediaFrame c;
            c = f;
            c.info.timestamp += video.front().info.timestamp - law.front().info.timestamp;
            a.push_back(std::move(c));
        }
        TestHost host;
        host.info.audioFormat = MFAF_AUTO;
        host.info.fileFormat = MFF_MP4;
        host.info.videoFormat = MFVF_H264;
        host.Name("mulaw-aac");
        ExportMediaPathOwnState state;
        CExportMediaPath path(host, Log(), state.Refs());
        ASSERT_EQ(Export(path, video, a), 0);
        const Probe p = ProbeStream(host.lastPath, "a:0");
        EXPECT_EQ(p.codec, "aac");
        ASSERT_FALSE(p.times.empty());
        EXPECT_GT(p.times.back() - p.times.front(), 1.8);
    }
    {
        const std::vector<MediaFrame> video = ReadFrames(Mjpeg(), MEDIASUBTYPE_JPEG);
        std::vector<MediaFrame> a;
        for (const MediaFrame& f : law) {
            MediaFrame c;
            c = f;
            c.info.timestamp += video.front().info.timestamp - law.front().info.timestamp;
            a.push_back(std::move(c));
        }
        TestHost host;
        host.info.audioFormat = MFAF_AUTO;
        host.settings.originalAudio = {uint32_t(MEDIASUBTYPE_G711U), 8000, 8, 1};
        host.Name("mulaw-copy");
        ExportMediaPathOwnState state;
        CExportMediaPath path(host, Log(), state.Refs());
        ASSERT_EQ(path.CreateMuxerForVideoFrame(video.front()), 0);
        EXPECT_FALSE(path.TranscodeAudio()) << "mu-law goes into AVI as it is";
        int written = 0;
        for (const MediaFrame& f : a)
            written += path.MuxStdAudio(f) == 0;
        for (const MediaFrame& f : video)
            path.MuxStdVideo(f, f.info.timestamp);
        path.CloseMediaFileMuxer();
        EXPECT_EQ(written, int(a.size()));
        const Probe p = ProbeStream(host.lastPath, "a:0");
        EXPECT_EQ(p.codec, "pcm_mulaw");
        EXPECT_EQ(p.bytes, int64_t(a.size()) * 320) << "one byte a sample";
    }
}

// A server that gives its G.711 audio no channel count: the copied packets
// have no countable samples and are not written (no division by zero).
TEST(ExportMediaPathAudio, ZeroChannelCountWritesNoSamples)
{
    std::vector<MediaFrame> law = Rechunk(ReadFrames(MuLaw(), MEDIASUBTYPE_G711U), 320, 40);
    ASSERT_FALSE(law.empty());
    const std::vector<MediaFrame> video = ReadFrames(Mjpeg(), MEDIASUBTYPE_JPEG);
    TestHost host;
    host.info.audioFormat = MFAF_AUTO;
    host.settings.originalAudio = {uint32_t(MEDIASUBTYPE_G711U), 8000, 8, 1};
    host.Name("mulaw-nochannels");
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    ASSERT_EQ(path.CreateMuxerForVideoFrame(video.front()), 0);
    ASSERT_FALSE(path.TranscodeAudio());
    for (MediaFrame& f : law) {
        f.info.channels = 0;
        f.info.timestamp = video.front().info.timestamp;
        EXPECT_EQ(path.MuxStdAudio(f), 1);
    }
    MediaFrame noCodec;
    noCodec = law.front();
    noCodec.info.codecId = 0;
    EXPECT_EQ(path.MuxStdAudio(noCodec), kUnsupportedAudio);
    for (const MediaFrame& f : video)
        path.MuxStdVideo(f, f.info.timestamp);
    path.CloseMediaFileMuxer();
    const Probe p = ProbeStream(host.lastPath, "v:0");
    EXPECT_EQ(p.times.size(), video.size());
    EXPECT_EQ(ProbeStream(host.lastPath, "a:0").bytes, 0);
}

// ------------------------------------------------------------ recording file

// A frame as the recording file stores it: the 56-byte frame header, the
// extension, the data.
MediaFrame MakerFrame(const MediaFrame& f, uint32_t fourcc, const uint8_t* extension, uint32_t extensionSize)
{
    wendix::FrameHeader h{};
    h.fourcc = fourcc;
    h.keyFrame = f.info.IsKey() ? 1u : 0u;
    h.timestamp = f.info.timestamp;
    if (f.info.kind == MEDIA_KIND_VIDEO) {
        h.width = uint32_t(f.info.width);
        h.height = uint32_t(f.info.height);
    }
    h.extensionSize = extensionSize;
    h.payloadSize = extensionSize + uint32_t(f.packet.size);
    std::vector<uint8_t> bytes(sizeof h);
    std::memcpy(bytes.data(), &h, sizeof h);
    bytes.insert(bytes.end(), extension, extension + extensionSize);
    bytes.insert(bytes.end(), f.packet.data, f.packet.data + f.packet.size);
    MediaFrameInfo info = f.info;
    info.payloadSize = int32_t(bytes.size());
    info.extensionSize = 0;
    MediaFrame out;
    out.Assign(info, bytes.data());
    return out;
}

constexpr uint32_t Fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// A recording-file export: video frames go in whole, header included, under
// the system's code (never re-encoded); the audio is decoded from the stored
// frames and written as mu-law, all of it.
TEST(ExportMediaPathRecordingFile, FramesWholeAudioDecoded)
{
    const std::vector<MediaFrame> video = ReadFrames(H264BFrames(), MEDIASUBTYPE_H264);
    const std::vector<MediaFrame> law = Rechunk(ReadFrames(MuLaw(), MEDIASUBTYPE_G711U), 320, 40);
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(law.empty());
    std::vector<MediaFrame> maker;
    for (const MediaFrame& f : video)
        maker.push_back(MakerFrame(f, Fourcc('Q', '2', '6', '4'), nullptr, 0));
    const wendix::AudioDescription d{8000, 8, 1};
    std::vector<MediaFrame> audio;
    for (const MediaFrame& f : law) {
        MediaFrame c;
        c = f;
        c.info.timestamp += video.front().info.timestamp - law.front().info.timestamp;
        audio.push_back(MakerFrame(c, Fourcc('G', '7', '1', '1'), reinterpret_cast<const uint8_t*>(&d), sizeof d));
    }
    TestHost host;
    host.info.fileFormat = MFF_OVX;
    host.info.audioFormat = MFAF_AUTO;
    host.Name("recording");
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    ASSERT_EQ(path.CreateOvxMuxerForVideoFrame(maker.front()), 0);
    EXPECT_FALSE(path.TranscodeVideo());
    EXPECT_FALSE(path.TranscodeAudio());
    EXPECT_EQ(path.Muxer()->GetFileType(), MUXER_FILE_TYPE_RECORDING);
    size_t a = 0;
    for (const MediaFrame& f : maker) {
        while (a < audio.size() && audio[a].info.timestamp <= f.info.timestamp)
            EXPECT_EQ(path.MuxOvxAudio(audio[a++]), 0);
        EXPECT_EQ(path.MuxOvxVideo(f, f.info.timestamp), 0);
    }
    while (a < audio.size())
        EXPECT_EQ(path.MuxOvxAudio(audio[a++]), 0);
    MediaFrame cut;
    cut.Assign([] {
        MediaFrameInfo i;
        i.payloadSize = 20;
        return i;
    }(), std::vector<uint8_t>(20).data());
    EXPECT_EQ(path.MuxOvxAudio(cut), static_cast<int32_t>(0xD1000008u)) << "shorter than its frame header";
    path.CloseMediaFileMuxer();
    EXPECT_TRUE(host.lastPath.size() > 4 && host.lastPath.substr(host.lastPath.size() - 4) == ".ovx");
    const std::string tags = Shell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of "
                                   "csv=p=0 " + host.lastPath);
    EXPECT_NE(tags.find("Q264"), std::string::npos) << tags;
    const Probe v = ProbeStream(host.lastPath, "v:0");
    EXPECT_GE(v.packets, video.size()) << "every frame (gaps are filled)";
    // Every frame went in whole: its header and data, byte for byte.
    int64_t total = 0;
    for (const MediaFrame& f : maker)
        total += f.packet.size;
    EXPECT_GE(v.bytes, total);
    const Probe m = ProbeStream(host.lastPath, "a:0");
    EXPECT_EQ(m.codec, "pcm_mulaw");
    EXPECT_EQ(m.bytes, int64_t(audio.size()) * 320);
}

// ------------------------------------------------------------ watermark writers

// A watermark writer given a forced size encodes, as the standard writer
// does: a copied stream could not have that size.
struct RecordedCreate {
    bool called = false;
    bool encode = false;
    int32_t rw = 0, rh = 0;
};
RecordedCreate g_recorded;

int32_t RecordingWatermarkCreate(const log4cplus::Logger& logger, uint32_t instance, int32_t sw, int32_t sh,
                                 int32_t rw, int32_t rh, const MuxerFileSettings& settings,
                                 MuxerFrameCallback callback, bool encode, const AudioSampleInfo& audio,
                                 std::shared_ptr<IMediaFileMuxer>& muxer)
{
    g_recorded = {true, encode, rw, rh};
    std::shared_ptr<CStdMediaFileMuxer> std;
    const int32_t r = CStdMediaFileMuxer::Create(logger, instance, sw, sh, rw, rh, settings, std::move(callback),
                                                 encode, nullptr, 0, audio, std);
    muxer = std;
    return r;
}

TEST(ExportMediaPathWatermark, ForcedSizeReencodes)
{
    const std::vector<MediaFrame> frames = ReadFrames(Mjpeg(), MEDIASUBTYPE_JPEG);
    ASSERT_FALSE(frames.empty());
    RegisterWatermarkMuxerCreator(WatermarkMuxerKind::MjpegAvi, &RecordingWatermarkCreate);
    struct Row {
        bool force;
        bool encode;
        int width;
    } rows[] = {{false, false, 320}, {true, true, 160}};
    for (const Row& r : rows) {
        TestHost host;
        host.info.fileFormat = MFF_AVI;
        host.info.videoFormat = MFVF_MJPEG;
        host.info.watermark = 1;
        host.Name(std::string("watermark-") + (r.force ? "forced" : "plain"));
        host.settings.forceTranscode = r.force;
        host.settings.forceWidth = 160;
        host.settings.forceHeight = 120;
        g_recorded = {};
        ExportMediaPathOwnState state;
        CExportMediaPath path(host, Log(), state.Refs());
        ASSERT_EQ(path.CreateMuxerForVideoFrame(frames.front()), 0);
        EXPECT_TRUE(g_recorded.called);
        EXPECT_EQ(g_recorded.encode, r.encode);
        EXPECT_EQ(path.TranscodeVideo(), r.encode);
        for (const MediaFrame& f : frames)
            EXPECT_GE(path.MuxStdVideo(f, f.info.timestamp), 0);
        path.CloseMediaFileMuxer();
        const Probe p = ProbeStream(host.lastPath, "v:0");
        EXPECT_EQ(p.width, r.width);
        EXPECT_EQ(p.times.size(), frames.size());
    }
    RegisterWatermarkMuxerCreator(WatermarkMuxerKind::MjpegAvi, nullptr);
    TestHost host;
    host.info.fileFormat = MFF_AVI;
    host.info.videoFormat = MFVF_MJPEG;
    host.info.watermark = 1;
    host.Name("watermark-none");
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    EXPECT_EQ(path.CreateMuxerForVideoFrame(frames.front()), kWriter) << "no watermark writer registered";
    host.info.fileFormat = MFF_MP4;
    host.info.videoFormat = MFVF_H264;
    EXPECT_EQ(path.CreateMuxerForVideoFrame(frames.front()), kWriter) << "MJPEG into a watermarked MP4";
}

} // namespace
