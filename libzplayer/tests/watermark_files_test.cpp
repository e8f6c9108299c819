// The watermarking export writers and the watermark verifier (class-table
// row 12) on files written from ffmpeg-made media: encoded and copied H.264,
// HEVC, AV1 MP4 and MJPEG AVI verify, every frame carries its record, no
// frame is lost or reordered; altered copies (a byte in a P-frame or a key
// frame, a frame removed, two swapped, a record stripped, a frame from
// another file) fail; the verifier's path and buffer rules; the key setting.
#include "watermark/muxers/watermarkmuxers.h"
#include "watermark/watermarkrecords.h"

#include "core/classtable.h"
#include "export/exportmediapath.h"
#include "encoder_test_support.h"
#include "zcom/result_codes.h"

#include <zplayer/watermarkinterfaces.h>
#include <zplayer/zplayer_ids.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zplayer;
using encodertest::Shell;
using encodertest::Temp;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// kFailed and kFail are different codes and the tests tell them apart: an MP4 frame without its
// record gives kFailed from CheckFile but kFail from VerifyFile.
constexpr ZRESULT kInvalidArg = ZCOM_E_INVALIDARG;
constexpr ZRESULT kFailed = ZCOM_E_FAILED;
constexpr ZRESULT kFail = ZCOM_E_FAIL;

// One compressed video frame with its own copy of the bytes, so it outlives the AVPacket it was
// read from. Times are in milliseconds whatever time base the file uses.
struct Packet {
    Bytes data;
    bool key = false;
    int64_t ptsMs = 0;
    int64_t dtsMs = 0;
};

// av_frame_free wants the address of a pointer and nulls it; here that is the by-value parameter,
// which nothing reads afterwards.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A file's video stream held in memory. The packets stand in file order and the pictures in
// presentation order, so with B-frames the same index in both lists need not mean the same frame.
// The pictures stay empty unless ReadMedia was asked to decode.
struct Media {
    int videoCodec = 0;
    int width = 0, height = 0;
    std::vector<Packet> video;
    std::vector<Frame> pictures; // decoded, pts in ms
};

// Runs all packets through a decoder and appends the pictures to out. It returns void because
// ASSERT_EQ can only be used in such a function, so callers notice a failure by the number of
// pictures.
void Decode(const AVCodecParameters* par, const std::vector<Packet>& packets, std::vector<Frame>& out)
{
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    // The packets' times were already converted to milliseconds, and the decoder must know that
    // unit to work out its timestamps.
    ctx->pkt_timebase = AVRational{1, 1000};
    ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* p = av_packet_alloc();
    // One packet may yield no picture or several, so this takes pictures until the decoder has
    // none ready. Needing more input and having reached the end both show as a negative result and
    // end the loop.
    auto receive = [&] {
        for (;;) {
            Frame f(av_frame_alloc());
            if (avcodec_receive_frame(ctx, f.get()) < 0)
                break;
            // The best-effort time also covers pictures whose own pts is missing. It becomes the
            // pts, which the writer tests add to their start time.
            f->pts = f->best_effort_timestamp;
            out.push_back(std::move(f));
        }
    };
    for (const Packet& k : packets) {
        // av_new_packet allocates the zeroed padding that decoders may read past the end of the
        // data; the vector's own buffer has none.
        av_new_packet(p, int(k.data.size()));
        std::memcpy(p->data, k.data.data(), k.data.size());
        p->pts = k.ptsMs;
        p->dts = k.dtsMs;
        avcodec_send_packet(ctx, p);
        av_packet_unref(p);
        receive();
    }
    // A null packet starts draining. With B-frames the decoder holds pictures back for reordering,
    // and without this step the last ones would be missing from the 50 the tests count on.
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_packet_free(&p);
    avcodec_free_context(&ctx);
}

// Reads the best video stream of a file into memory and decodes it on request. If the file can't
// be opened, the test is marked failed and an empty Media comes back, which callers catch through
// their count checks.
Media ReadMedia(const std::string& path, bool decode)
{
    Media m;
    AVFormatContext* fmt = nullptr;
    EXPECT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0) << path;
    if (!fmt)
        return m;
    avformat_find_stream_info(fmt, nullptr);
    // The result is negative when there is no video stream; no packet then matches it and both
    // lists stay empty.
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
        const AVCodecParameters* par = fmt->streams[v]->codecpar;
        m.videoCodec = par->codec_id;
        m.width = par->width;
        m.height = par->height;
    }
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(fmt, p) >= 0) {
        if (p->stream_index == v) {
            const AVRational tb = fmt->streams[v]->time_base;
            Packet k;
            k.data.assign(p->data, p->data + p->size);
            k.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
            // Rescaling makes times comparable between containers: in a 90 kHz transport stream a
            // pts of 3600 becomes 3600 * 1000 / 90000 = 40 ms, one frame at 25/s.
            k.ptsMs = av_rescale_q(p->pts, tb, AVRational{1, 1000});
            k.dtsMs = av_rescale_q(p->dts, tb, AVRational{1, 1000});
            m.video.push_back(std::move(k));
        }
        av_packet_unref(p);
    }
    av_packet_free(&p);
    // This has to come before the input is closed, because the codec parameters belong to the open
    // format context.
    if (decode && v >= 0)
        Decode(fmt->streams[v]->codecpar, m.video, m.pictures);
    avformat_close_input(&fmt);
    return m;
}

// ffmpeg's test pattern, 50 frames at 25/s, made once per program.
std::string MakeMedia(const std::string& name, const std::string& args, const std::string& source = "testsrc2")
{
    const std::string path = Temp(name);
    // The name alone decides whether the file is made, so a name must go with one set of
    // arguments; used with others it would return the earlier recording.
    if (!fs::exists(path))
        Shell("ffmpeg -loglevel error -y -f lavfi -i " + source + "=size=320x240:rate=25 -frames:v 50 " + args + " " +
              path);
    return path;
}

// Splits command output into its lines. Empty ones are dropped, so a trailing newline doesn't
// disturb the tests that count one line per packet or frame.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// ffprobe's answer (its own messages left out).
std::string Probe(const std::string& file, const std::string& what)
{
    // csv=p=0 leaves out the section name, so a stream query answers with bare values such as
    // h264,160,120 and a newline.
    return Shell("(ffprobe -v error " + what + " -of csv=p=0 " + file + " 2>/dev/null)");
}

// What ffmpeg reports decoding the file. dav1d names the record's user-private
// metadata type once and skips the OBU: not a decoding fault.
std::string DecodeErrors(const std::string& file)
{
    std::string out;
    // The null output decodes every frame and throws it away, so the text left is what the decoder
    // complained about. The repeat notice is dropped as well, since it may refer to the metadata
    // message; a real error still shows by its own first line.
    for (const std::string& line : Lines(Shell("ffmpeg -v error -i " + file + " -f null -")))
        if (line.find("Unknown Metadata OBU type 6") == std::string::npos &&
            line.find("Last message repeated") == std::string::npos)
            out += line + "\n";
    return out;
}


// Settings for a file with video only. MP4 has its own value for no audio, so the audio field
// depends on the container.
MuxerFileSettings Settings(int container, int video, const std::string& path)
{
    MuxerFileSettings s;
    s.container = container;
    s.videoCodec = video;
    s.audio = container == MUXER_CONTAINER_MP4 ? MUXER_AUDIO_NONE_MP4 : MUXER_AUDIO_NONE;
    s.path = path;
    return s;
}

log4cplus::Logger Log()
{
    return log4cplus::Logger::getInstance("watermark_test");
}

// The writer of the settings' container.
std::shared_ptr<IMediaFileMuxer> MakeWriter(const MuxerFileSettings& s, const Media& m, int32_t* result = nullptr)
{
    AudioSampleInfo audio;
    // Each Create fills a pointer to its own class, so each branch needs a local of that type
    // before it is converted to the common interface.
    int32_t r = 0;
    std::shared_ptr<IMediaFileMuxer> out;
    if (s.container == MUXER_CONTAINER_AVI) {
        std::shared_ptr<CWatermarkStdMJPEGAVIMuxer> w;
        // The two size pairs are the input and the output size; passing the same one twice means
        // that nothing is scaled.
        r = CWatermarkStdMJPEGAVIMuxer::Create(Log(), 1, m.width, m.height, m.width, m.height, s, {}, true, audio, w);
        out = w;
    } else {
        std::shared_ptr<CWatermarkStdH26xMP4Muxer> w;
        r = CWatermarkStdH26xMP4Muxer::Create(Log(), 1, m.width, m.height, m.width, m.height, s, {}, true, audio, w);
        out = w;
    }
    // A caller that passes result expects a refusal and judges the code itself. For the others a
    // failed Create fails the test here, with the path in the message.
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0) << s.path;
    return out;
}

// Describes a copied packet to WriteVideoPacket. That call takes only a bare data pointer, so
// payloadSize is what tells it how many bytes there are.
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

// The verifier through the class table, as SealVerify gets it.
struct Toolkit {
    // A constructor can't use ASSERT, so a failed creation only marks the test failed and leaves
    // tk null; several tests therefore assert tk.tk before they call through it.
    Toolkit()
    {
        void* out = nullptr;
        EXPECT_EQ(0, CreateClassInstance(&CLSID_WatermarkToolkit, &IID_IQWatermarkToolkit, &out));
        tk = static_cast<IQWatermarkToolkit*>(out);
    }
    ~Toolkit()
    {
        // Gives back the reference that CreateClassInstance handed out.
        if (tk)
            tk->Release();
    }
    ZRESULT Check(const std::string& path) { return tk->CheckFile(path.c_str()); }
    ZRESULT Verify(const std::string& path) { return tk->VerifyFile(path.c_str()); }
    IQWatermarkToolkit* tk = nullptr;
};

// Asks the libavcodec this program runs with, not the ffmpeg command that makes the source media.
bool HaveEncoder(const char* name)
{
    return avcodec_find_encoder_by_name(name) != nullptr;
}

// The source: a B-frame H.264 recording, decoded (pictures in presentation
// order with their times).
const Media& Source()
{
    // Read and decoded at the first call, then shared by the tests for the rest of the program.
    // Tests assert 50 pictures first, so a failed read isn't mistaken for a fault of the writer.
    static const Media m = ReadMedia(MakeMedia("source-b.mp4", "-c:v libx264 -bf 2 -g 25"), true);
    return m;
}

// A second, different recording, for "a frame from another file".
const Media& OtherSource()
{
    // The testsrc pattern in place of testsrc2 makes the pictures differ from Source() at the same
    // index and time.
    static const Media m = ReadMedia(MakeMedia("other.mp4", "-c:v libx264 -bf 0 -g 25", "testsrc"), true);
    return m;
}

// Encodes every picture of `m` into a watermarked file.
std::string WriteEncoded(const Media& m, int container, int video, const std::string& name)
{
    const std::string out = Temp(name);
    auto w = MakeWriter(Settings(container, video, out), m);
    // An empty name tells the caller that there is no file; MakeWriter has already recorded the
    // failure.
    if (!w)
        return {};
    int written = 0;
    for (const Frame& f : m.pictures) {
        // The times start at 1,000,000 ms, yet EncodedExportsVerify expects the file to begin near
        // 0, so the writer has to count from its first picture. Both 0 and 1 are good answers,
        // because an encoder may take a picture without giving a packet back yet.
        const int32_t r = w->WriteVideoFrame(f.get(), 1'000'000 + f->pts);
        EXPECT_TRUE(r == 0 || r == 1) << r;
        written += r == 0;
    }
    // Packets the encoder still held come out when the writer goes.
    w.reset();
    return out;
}

// One kind of watermarked file, as the parameter of the WatermarkRows tests. The extension matters
// beyond the name, because the verifier goes by it when it decides whether a path is supported.
struct Row {
    const char* name;
    int container, video;
    const char* encoder; // needed for the row; the row is skipped without it
    const char* codec;   // ffprobe's name
    const char* ext;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a dump
// of the struct's bytes.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// The order counts: PathsAndKinds takes row 0 as the H.264 MP4 and JpegBuffersAndFiles takes row 3
// as the MJPEG AVI.
const Row kRows[] = {
    {"h264", MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, "libx264", "h264", ".mp4"},
    {"hevc", MUXER_CONTAINER_MP4, MUXER_VIDEO_HEVC, "libx265", "hevc", ".mp4"},
    {"av1", MUXER_CONTAINER_MP4, MUXER_VIDEO_AV1, "libsvtav1", "av1", ".mp4"},
    {"mjpeg", MUXER_CONTAINER_AVI, MUXER_VIDEO_MJPEG, "mjpeg", "mjpeg", ".avi"},
};

// One watermarked file per row, written once.
std::string Watermarked(const Row& row)
{
    // The file is shared by several tests, so none may change it; the alteration tests write their
    // copies under another name. A failed write is remembered too, as an empty name.
    static std::map<std::string, std::string> files;
    auto it = files.find(row.name);
    if (it == files.end())
        it = files.emplace(row.name, WriteEncoded(Source(), row.container, row.video,
                                                  std::string("wm-") + row.name + row.ext))
                 .first;
    return it->second;
}

std::string OtherWatermarked(const Row& row)
{
    // A map of its own is needed because the keys are the same row names as in Watermarked.
    static std::map<std::string, std::string> files;
    auto it = files.find(row.name);
    if (it == files.end())
        it = files.emplace(row.name, WriteEncoded(OtherSource(), row.container, row.video,
                                                  std::string("wm-other-") + row.name + row.ext))
                 .first;
    return it->second;
}

// AV1 needs libsvtav1 or libaom (libavcodec's default AV1 encoder serves the
// writer's own encoder).
bool Available(const Row& row)
{
    if (row.video == MUXER_VIDEO_AV1)
        return HaveEncoder("libsvtav1") || HaveEncoder("libaom-av1");
    return HaveEncoder(row.encoder);
}

// Runs each of its tests once per row. A skip in SetUp also keeps the test body from running, so a
// missing encoder doesn't show up as a failure.
class WatermarkRows : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (!Available(GetParam()))
            GTEST_SKIP() << "no " << GetParam().codec << " encoder in this ffmpeg";
    }
};

// Gives readable test names such as Files/WatermarkRows.AlteredCopiesFail/hevc. GoogleTest
// requires these suffixes to be unique and free of characters such as dashes and dots, which the
// row names must respect.
std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

} // namespace

// Each writer must turn down a container, codec or path it can't serve with an invalid-argument
// code, an empty pointer and no file left on disk.
TEST(WatermarkWriters, RefusedSettingsTouchNoFile)
{
    const Media& m = Source();
    ASSERT_EQ(m.pictures.size(), 50u);
    struct Case {
        int container, video;
        std::string path;
        // Selects which class's Create is called, independently of the container in the settings.
        // That allows crossed cases, such as the AVI writer being asked for an MP4 container.
        bool avi;
    } cases[] = {
        {MUXER_CONTAINER_MP4, MUXER_VIDEO_MPEG4, Temp("refused-mpeg4.mp4"), false},
        {MUXER_CONTAINER_MP4, MUXER_VIDEO_MJPEG, Temp("refused-mjpeg.mp4"), false},
        {MUXER_CONTAINER_AVI, MUXER_VIDEO_H264, Temp("refused-h264.avi"), false},
        {MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, "", false},
        {MUXER_CONTAINER_AVI, MUXER_VIDEO_H264, Temp("refused-avi-h264.avi"), true},
        {MUXER_CONTAINER_MP4, MUXER_VIDEO_MJPEG, Temp("refused-avi-mp4.mp4"), true},
        {MUXER_CONTAINER_AVI, MUXER_VIDEO_MJPEG, "", true},
    };
    for (const Case& c : cases) {
        AudioSampleInfo audio;
        int32_t r = 0;
        if (c.avi) {
            std::shared_ptr<CWatermarkStdMJPEGAVIMuxer> w;
            r = CWatermarkStdMJPEGAVIMuxer::Create(Log(), 1, 320, 240, 320, 240, Settings(c.container, c.video, c.path),
                                                   {}, true, audio, w);
            EXPECT_FALSE(w);
        } else {
            std::shared_ptr<CWatermarkStdH26xMP4Muxer> w;
            r = CWatermarkStdH26xMP4Muxer::Create(Log(), 1, 320, 240, 320, 240, Settings(c.container, c.video, c.path),
                                                  {}, true, audio, w);
            EXPECT_FALSE(w);
        }
        EXPECT_EQ(r, kInvalidArg) << c.container << "/" << c.video << " '" << c.path << "'";
        // The case with an empty path has no file to look for.
        if (!c.path.empty()) {
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
}

// The export path finds both writers through its creation point, and what
// it creates through it writes a file that verifies.
TEST(WatermarkWriters, JoinTheExportPath)
{
    const auto avi = GetWatermarkMuxerCreator(WatermarkMuxerKind::MjpegAvi);
    const auto mp4 = GetWatermarkMuxerCreator(WatermarkMuxerKind::H26xMp4);
    ASSERT_NE(avi, nullptr);
    ASSERT_NE(mp4, nullptr);
    const Media& m = Source();
    ASSERT_EQ(m.pictures.size(), 50u);
    AudioSampleInfo audio;
    std::shared_ptr<IMediaFileMuxer> w;
    // Settings for the other container must be refused through the creator as well, leaving w
    // empty for the next call.
    EXPECT_EQ(avi(Log(), 1, 320, 240, 320, 240, Settings(MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, Temp("x.mp4")), {},
                  true, audio, w),
              kInvalidArg);
    EXPECT_FALSE(w);
    const std::string out = Temp("joined.avi");
    ASSERT_EQ(avi(Log(), 1, 320, 240, 320, 240, Settings(MUXER_CONTAINER_AVI, MUXER_VIDEO_MJPEG, out), {}, true,
                  audio, w),
              0);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetFileType(), MUXER_CONTAINER_AVI);
    for (const Frame& f : m.pictures)
        ASSERT_EQ(w->WriteVideoFrame(f.get(), f->pts), 0) << "MJPEG: one packet per picture";
    // Destroying the writer finishes the file; the verifier must not open it before that.
    w.reset();
    Toolkit tk;
    EXPECT_EQ(tk.Verify(out), 0);
    const std::string mp4Out = Temp("joined.mp4");
    // No picture is written to this file; only the creator's result and the reported type matter
    // here.
    ASSERT_EQ(mp4(Log(), 1, 320, 240, 320, 240, Settings(MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, mp4Out), {}, false,
                  audio, w),
              0);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetFileType(), MUXER_CONTAINER_MP4);
}

// Pictures of another size: with a frame callback the writer scales them
// to the output size and hands each to the callback first; without one its
// encoder scales them. Copied frames are refused while a callback is set.
TEST(WatermarkWriters, FrameCallbackAndScaling)
{
    const Media& m = Source();
    ASSERT_EQ(m.pictures.size(), 50u);
    Toolkit tk;
    for (const bool withCallback : {true, false}) {
        SCOPED_TRACE(withCallback ? "callback" : "no callback");
        int calls = 0;
        // Once one picture of the wrong size has arrived this stays false, so a single check after
        // the loop covers all calls.
        bool sized = true;
        // Left empty in the second round, which is how the writer is told that there is no
        // callback.
        MuxerFrameCallback callback;
        if (withCallback)
            callback = [&](AVFrame* f) {
                ++calls;
                sized = sized && f->width == 160 && f->height == 120;
            };
        const std::string out = Temp(withCallback ? "scaled-cb.mp4" : "scaled.mp4");
        std::shared_ptr<CWatermarkStdH26xMP4Muxer> w;
        ASSERT_EQ(CWatermarkStdH26xMP4Muxer::Create(Log(), 1, 320, 240, 160, 120,
                                                    Settings(MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, out), callback,
                                                    true, AudioSampleInfo{}, w),
                  0);
        EXPECT_EQ(w->GetVideoSize(), (VideoSize{160, 120}));
        if (withCallback) {
            // Codec and size match what the writer was created for, so the callback is what sets
            // this packet apart from one it would copy.
            MediaFrameInfo info;
            info.mediaType = MEDIASUBTYPE_H264;
            info.codecId = AV_CODEC_ID_H264;
            info.width = 320;
            info.height = 240;
            info.payloadSize = 4;
            const uint8_t data[4] = {0, 0, 1, 0x65};
            EXPECT_EQ(w->WriteVideoPacket(info, data, 0), kFail);
        }
        for (const Frame& f : m.pictures) {
            const int32_t r = w->WriteVideoFrame(f.get(), f->pts);
            ASSERT_TRUE(r == 0 || r == 1) << r;
        }
        // The encoder may still hold pictures, so the packet count below is only complete once the
        // writer has gone.
        w.reset();
        if (withCallback) {
            // One call per picture: the refused packet above must not have reached the callback.
            EXPECT_EQ(calls, 50);
            EXPECT_TRUE(sized);
        }
        // The exact match also shows that the file has a single stream, since a second one would
        // add a line.
        EXPECT_EQ(Probe(out, "-show_entries stream=codec_name,width,height"), "h264,160,120\n");
        EXPECT_EQ(Lines(Probe(out, "-select_streams v -show_entries packet=pts")).size(), 50u);
        EXPECT_EQ(tk.Verify(out), 0);
    }
}

// Encoded exports of a B-frame recording: every picture becomes one frame
// with its own time, in order, each with its record; the files verify.
TEST_P(WatermarkRows, EncodedExportsVerify)
{
    const Media& m = Source();
    ASSERT_EQ(m.pictures.size(), 50u);
    Toolkit tk;
    ASSERT_TRUE(tk.tk);
    {
        const Row& row = GetParam();
        const std::string file = Watermarked(row);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(Probe(file, "-show_entries stream=codec_name,width,height"),
                  std::string(row.codec) + ",320,240\n");
        // Every picture is in the file (the encoder's held-back pictures
        // were drained before the trailer), none is a B-frame, and each has
        // its picture's time: 0, 40, 80 ... ms after the first.
        const auto frames = Lines(Probe(file, "-select_streams v -show_entries frame=pts_time,pict_type"));
        ASSERT_EQ(frames.size(), 50u);
        for (size_t i = 0; i < frames.size(); ++i) {
            // A line reads like 0.040000,P with the time before the comma and the picture type
            // after it. As an example of the rounding, picture 2 is due at 0.08 s, which is 4.8
            // ticks; tick 5 is 0.0833 s, 3.3 ms off and inside the 8.5 ms allowed.
            const auto comma = frames[i].find(',');
            ASSERT_NE(comma, std::string::npos) << frames[i];
            // The stream counts in 1/60 s: within half a tick.
            EXPECT_NEAR(std::stod(frames[i].substr(0, comma)), 0.04 * double(i), 0.0085) << i;
            // The source does have B-frames, so this shows that the writer's encoder chose its own
            // frame types.
            EXPECT_NE(frames[i].substr(comma + 1), "B") << i;
        }
        EXPECT_EQ(DecodeErrors(file), "");
        // Every packet, key frame or not, carries the record of its place.
        const Media written = ReadMedia(file, false);
        ASSERT_EQ(written.video.size(), 50u);
        int keys = 0;
        for (size_t i = 0; i < written.video.size(); ++i) {
            const Packet& p = written.video[i];
            keys += p.key;
            // Each format keeps its record in another place and has its own finder: a comment
            // segment in a JPEG, a unit of its own in the other streams. The last argument of the
            // H26x finder selects H.264 or HEVC.
            const bool has = row.video == MUXER_VIDEO_MJPEG ? watermark::FindWatermarkComment(p.data.data(),
                                                                                              p.data.size())
                                                                      .table != nullptr
                             : row.video == MUXER_VIDEO_AV1 ? watermark::HasAv1Record(p.data.data(), p.data.size())
                                                            : watermark::HasH26xRecord(p.data.data(), p.data.size(),
                                                                                       true,
                                                                                       row.video == MUXER_VIDEO_H264);
            EXPECT_TRUE(has) << "packet " << i;
        }
        // In MJPEG each frame is a key frame. For the other rows fewer than 50 keys proves that
        // the loop above also looked at predicted frames.
        if (row.video != MUXER_VIDEO_MJPEG) {
            EXPECT_LT(keys, 50) << "the file has P-frames to check";
        }
        EXPECT_EQ(tk.Check(file), 0);
        EXPECT_EQ(tk.Verify(file), 0);
    }
}

// Copied compressed frames (as a server hands them over): signed as they
// are, in file order.
TEST(WatermarkWriters, CopiedPacketsVerify)
{
    // The sources have no B-frames, so file order is also presentation order. The transport
    // streams carry NAL units behind start codes, while MP4 stores them behind length fields.
    struct Case {
        const char* name;
        const char* args;
        int container, video;
        int32_t mediaType;
        const char* encoder;
    } cases[] = {
        {"copy-h264.ts", "-c:v libx264 -bf 0 -g 25", MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, MEDIASUBTYPE_H264,
         "libx264"},
        {"copy-hevc.ts", "-c:v libx265 -bf 0 -g 25 -x265-params log-level=none", MUXER_CONTAINER_MP4,
         MUXER_VIDEO_HEVC, MEDIASUBTYPE_HEVC, "libx265"},
        {"copy-mjpeg.avi", "-c:v mjpeg", MUXER_CONTAINER_AVI, MUXER_VIDEO_MJPEG, MEDIASUBTYPE_JPEG, "mjpeg"},
    };
    Toolkit tk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only this row is passed over. GTEST_SKIP would leave the whole test and lose the rows
        // after it.
        if (!HaveEncoder(c.encoder)) {
            std::cout << "[  SKIPPED ] row " << c.name << ": no " << c.encoder << "\n";
            continue;
        }
        const Media m = ReadMedia(MakeMedia(c.name, c.args), false);
        ASSERT_EQ(m.video.size(), 50u);
        // The new extension is added to the old name, so copy-h264.ts becomes
        // wmcopy-copy-h264.ts.mp4 and the verifier sees the extension of the output container.
        const std::string out = Temp(std::string("wmcopy-") + c.name + (c.container == 2 ? ".avi" : ".mp4"));
        auto w = MakeWriter(Settings(c.container, c.video, out), m);
        ASSERT_TRUE(w);
        for (const Packet& p : m.video)
            ASSERT_EQ(w->WriteVideoPacket(Info(m, p, c.mediaType), p.data.data(), 5000 + p.ptsMs), 0);
        w.reset();
        EXPECT_EQ(Lines(Probe(out, "-select_streams v -show_entries packet=pts")).size(), 50u);
        EXPECT_EQ(DecodeErrors(out), "");
        EXPECT_EQ(tk.Check(out), 0);
        EXPECT_EQ(tk.Verify(out), 0);
    }
}

namespace {

// Copies the video stream of `in` to `out` (same container) with the packet
// list changed by `alter`; packets keep their times and flags unless alter
// changes them.
void Rewrite(const std::string& in, const std::string& out, const std::function<void(std::vector<AVPacket*>&)>& alter)
{
    AVFormatContext* src = nullptr;
    ASSERT_EQ(avformat_open_input(&src, in.c_str(), nullptr, nullptr), 0) << in;
    ASSERT_GE(avformat_find_stream_info(src, nullptr), 0);
    const int v = av_find_best_stream(src, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(v, 0);
    std::vector<AVPacket*> packets;
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(src, p) >= 0) {
        // av_read_frame reuses p, so the list needs packets of its own; the clone keeps the data
        // alive after p is unreferenced.
        if (p->stream_index == v)
            packets.push_back(av_packet_clone(p));
        av_packet_unref(p);
    }
    av_packet_free(&p);
    // The callback may free, drop or refill packets. Whatever it leaves in the list is written and
    // freed below, so a packet it removes must be freed by the callback itself.
    alter(packets);

    AVFormatContext* dst = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&dst, nullptr, nullptr, out.c_str()), 0);
    AVStream* s = avformat_new_stream(dst, nullptr);
    avcodec_parameters_copy(s->codecpar, src->streams[v]->codecpar);
    // A codec tag from the source can be wrong for the MP4 muxer, and zero lets the muxer choose;
    // for AVI the tag is kept. Comparing pointers works because av_guess_format returns the
    // registered format object itself.
    if (dst->oformat != av_guess_format("avi", nullptr, nullptr))
        s->codecpar->codec_tag = 0;
    s->time_base = src->streams[v]->time_base;
    ASSERT_GE(avio_open(&dst->pb, out.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(dst, nullptr), 0);
    int64_t dts = 0;
    for (AVPacket* k : packets) {
        // avformat_write_header may replace the requested time base, so times are converted to the
        // one the stream has now.
        av_packet_rescale_ts(k, src->streams[v]->time_base, s->time_base);
        // Decoding times must rise: a removed or swapped frame keeps the
        // file readable.
        if (k->dts != AV_NOPTS_VALUE && k->dts < dts)
            k->dts = dts;
        // Raising the dts can push it past the pts, which muxers refuse, so the pts is raised with
        // it.
        if (k->pts != AV_NOPTS_VALUE && k->dts != AV_NOPTS_VALUE && k->pts < k->dts)
            k->pts = k->dts;
        // Holds the lowest dts the next packet may have: after one written at 512 it is 513, and a
        // following packet at 512 would be lifted to 513. A packet without a dts leaves it as it
        // was.
        dts = k->dts == AV_NOPTS_VALUE ? dts : k->dts + 1;
        k->stream_index = 0;
        // The byte position belonged to the source file and means nothing in the copy.
        k->pos = -1;
        // With one stream there is nothing to interleave, so packets go out in list order.
        // av_write_frame doesn't take ownership of the packet, hence the free right after it.
        EXPECT_GE(av_write_frame(dst, k), 0);
        av_packet_free(&k);
    }
    // The trailer completes the file, including the MP4 index that readers need. The I/O handle
    // was opened separately by avio_open, so it must be closed before the context that points to
    // it is freed.
    av_write_trailer(dst);
    avio_closep(&dst->pb);
    avformat_free_context(dst);
    avformat_close_input(&src);
}

// Replaces the packet's data.
void SetData(AVPacket* p, const Bytes& data)
{
    // A new buffer is allocated because the size may differ and because a cloned packet can share
    // its data with another reference.
    AVPacket* fresh = av_packet_alloc();
    av_new_packet(fresh, int(data.size()));
    std::memcpy(fresh->data, data.data(), data.size());
    // Times and flags move to the new packet before the old one is unreferenced, which would clear
    // them. The altered frame thus keeps its place in the file and its key flag.
    av_packet_copy_props(fresh, p);
    av_packet_unref(p);
    av_packet_move_ref(p, fresh);
    av_packet_free(&fresh);
}

// Returns a copy, so the bytes stay valid after SetData has replaced the packet's buffer.
Bytes DataOf(const AVPacket* p)
{
    return Bytes(p->data, p->data + p->size);
}

// An offset inside the picture data of the frame (not in a length field):
// the middle of the first NAL unit or OBU, or a byte of the JPEG scan data
// the checksum table covers.
size_t PictureByte(const Row& row, const Bytes& d)
{
    if (row.video == MUXER_VIDEO_MJPEG) {
        const auto range = watermark::FindJpegScanData(d.data(), d.size());
        if (!range)
            return 0;
        size_t stride = 1;
        // Finds the largest whole number whose square fits in the scan size and rounds it up to a
        // multiple of 4. For 10,201 bytes that is 101, then 104, so the offset is 3 * 104 + 1 =
        // 313 bytes into the scan.
        while ((stride + 1) * (stride + 1) <= range->size)
            ++stride;
        stride = (stride + 3) / 4 * 4;
        return static_cast<size_t>(range->data - d.data()) + 3 * stride + 1;
    }
    if (row.video == MUXER_VIDEO_AV1) {
        watermark::UnitList units;
        watermark::SplitObuUnits(d.data(), d.size(), units);
        // Takes the largest unit as the one holding picture data, since headers and the record are
        // short, and aims at its middle.
        size_t biggest = 0;
        for (size_t i = 1; i < units.size(); ++i)
            if (units[i].size > units[biggest].size)
                biggest = i;
        return static_cast<size_t>(units[biggest].data - d.data()) + units[biggest].size / 2;
    }
    // In MP4 a four-byte big-endian length stands before each NAL unit. The bytes 00 00 03 E8 give
    // 1000, and the offset 4 + 500 = 504 falls in the middle of the unit, past the length field.
    const size_t len = size_t{d[0]} << 24 | size_t{d[1]} << 16 | size_t{d[2]} << 8 | d[3];
    return 4 + len / 2;
}

// The frame without its record.
Bytes Stripped(const Row& row, const Bytes& d)
{
    if (row.video == MUXER_VIDEO_MJPEG) {
        const auto c = watermark::FindWatermarkComment(d.data(), d.size());
        if (!c.marker)
            return d;
        // Everything from the comment's marker onwards is cut, including the end-of-image marker
        // behind it, so FF D9 is put back to keep the JPEG complete.
        Bytes out(d.data(), c.marker);
        out.push_back(0xFF);
        out.push_back(0xD9);
        return out;
    }
    // The record is the last thing in the frame, so it is cut from the end. For H.264 and HEVC the
    // four bytes of the unit's length field go with it, or a length without a unit would remain.
    const size_t record = row.video == MUXER_VIDEO_AV1    ? watermark::kAv1RecordSize
                          : row.video == MUXER_VIDEO_H264 ? 4 + watermark::kH264RecordSize
                                                          : 4 + watermark::kHevcRecordSize;
    return Bytes(d.begin(), d.end() - static_cast<std::ptrdiff_t>(record));
}

} // namespace

// Makes one altered copy after another of a good file and compares both verdicts. VerifyFile must
// notice each alteration, while CheckFile only looks for records and so fails just where one was
// stripped.
TEST_P(WatermarkRows, AlteredCopiesFail)
{
    Toolkit tk;
    {
        const Row& row = GetParam();
        const std::string file = Watermarked(row);
        const std::string other = OtherWatermarked(row);
        // Both source files must verify first, otherwise the failures expected below would prove
        // nothing.
        ASSERT_EQ(tk.Verify(file), 0);
        ASSERT_EQ(tk.Verify(other), 0);
        std::vector<Bytes> otherPackets;
        // Binding the loop to the member keeps the whole temporary Media alive until the loop
        // ends.
        for (const Packet& p : ReadMedia(other, false).video)
            otherPackets.push_back(p.data);
        ASSERT_GT(otherPackets.size(), 11u);

        struct Alteration {
            const char* name;
            std::function<void(std::vector<AVPacket*>&)> apply;
            ZRESULT verify, check;
        };
        // Frame 10 is within the first GOP: a P-frame in the MP4 files.
        const auto flipByte = [&row](AVPacket* p) {
            Bytes d = DataOf(p);
            // Flipping a bit changes the byte whatever its value, and the frame keeps its length,
            // so the container stays readable.
            d[PictureByte(row, d)] ^= 0x04;
            SetData(p, d);
        };
        // The first entry changes nothing; it shows that Rewrite alone doesn't break the
        // verification.
        const Alteration alterations[] = {
            {"unaltered copy", [](std::vector<AVPacket*>&) {}, 0, 0},
            {"a byte in a P-frame",
             [&](std::vector<AVPacket*>& ps) {
                 ASSERT_TRUE(row.video == MUXER_VIDEO_MJPEG || !(ps[10]->flags & AV_PKT_FLAG_KEY));
                 flipByte(ps[10]);
             },
             kFailed, 0},
            {"a byte in the key frame", [&](std::vector<AVPacket*>& ps) { flipByte(ps[0]); }, kFailed, 0},
            {"a frame removed",
             [](std::vector<AVPacket*>& ps) {
                 av_packet_free(&ps[10]);
                 // The frames behind it move up one place, so the old frame 11 now stands at index
                 // 10 and no longer fits the index its record is bound to.
                 ps.erase(ps.begin() + 10);
             },
             kFailed, 0},
            {"two frames swapped",
             [](std::vector<AVPacket*>& ps) {
                 // Only the contents change places; times and flags stay where they were. Both
                 // copies are taken first because the first SetData overwrites packet 10.
                 const Bytes a = DataOf(ps[10]), b = DataOf(ps[11]);
                 SetData(ps[10], b);
                 SetData(ps[11], a);
             },
             kFailed, 0},
            {"a record stripped", [&](std::vector<AVPacket*>& ps) { SetData(ps[10], Stripped(row, DataOf(ps[10]))); },
             row.video == MUXER_VIDEO_MJPEG ? kFailed : kFail, kFailed},
            // Another file's frame 20 in place of frame 10 (each record binds
            // a frame to its index, not to its file).
            {"a frame from another file", [&](std::vector<AVPacket*>& ps) { SetData(ps[10], otherPackets[20]); },
             kFailed, 0},
        };
        for (const Alteration& a : alterations) {
            SCOPED_TRACE(a.name);
            const std::string altered = Temp(std::string("altered-") + row.name + row.ext);
            Rewrite(file, altered, a.apply);
            EXPECT_EQ(tk.Verify(altered), a.verify);
            EXPECT_EQ(tk.Check(altered), a.check);
            // The same name serves each alteration of a row, so the copy is removed before the
            // next one is written.
            fs::remove(altered);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WatermarkRows, ::testing::ValuesIn(kRows), RowName);

// Covers how the verifier judges a path, from its extension to the codec inside, and which code
// each kind of refusal gives.
TEST(WatermarkToolkit, PathsAndKinds)
{
    Toolkit tk;
    ASSERT_TRUE(tk.tk);
    const Row& h264 = kRows[0];
    const std::string file = Watermarked(h264);
    // The extension in capitals is still MP4.
    const std::string upper = Temp("upper.MP4");
    // Without the overwrite option a copy left in place by an earlier run would make copy_file
    // throw.
    fs::copy_file(file, upper, fs::copy_options::overwrite_existing);
    EXPECT_EQ(tk.Check(upper), 0);
    EXPECT_EQ(tk.Verify(upper), 0);
    const std::string mkv = Temp("other.mkv");
    // One byte is no media file, but the unknown extension must decide the answer: the same sort
    // of junk named .mp4 further down gives an open error instead.
    std::ofstream(mkv) << "x";
    EXPECT_EQ(tk.Check(mkv), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(tk.Check(Temp("missing.mp4")), kInvalidArg);
    const std::string bare = Temp("noextension");
    std::ofstream(bare) << "x";
    // No extension at all is an invalid argument, unlike an unknown one, which is merely not
    // supported.
    EXPECT_EQ(tk.Verify(bare), kInvalidArg);
    EXPECT_EQ(tk.tk->CheckFile(nullptr), ZCOM_E_POINTER);
    EXPECT_EQ(tk.tk->VerifyFile(nullptr), ZCOM_E_POINTER);
    // Not a media file, and a file of no watermarked kind.
    const std::string junk = Temp("junk.mp4");
    std::ofstream(junk) << "not a file of any kind";
    EXPECT_EQ(tk.Check(junk), ZPLAYER_E_OPEN_FILE_FAILED);
    const std::string mpeg4 = MakeMedia("part2.mp4", "-c:v mpeg4");
    // This file opens properly and holds video, but in a codec that carries no watermark records,
    // so both calls give kFail.
    EXPECT_EQ(tk.Check(mpeg4), kFail);
    EXPECT_EQ(tk.Verify(mpeg4), kFail);
    // A plain, unwatermarked H.264 MP4: no record at the first frame.
    const std::string plain = MakeMedia("plain.mp4", "-c:v libx264 -bf 0 -g 25");
    EXPECT_EQ(tk.Check(plain), kFailed);
    EXPECT_EQ(tk.Verify(plain), kFail);
    // The interface rules of the object.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(tk.tk->QueryInterface(&IID_IQUnknown, &out), 0);
    ASSERT_NE(out, nullptr);
    // A successful QueryInterface adds a reference, which has to be released here.
    static_cast<IQUnknown*>(out)->Release();
    // Starts as a non-null value so that the check below proves the failing call cleared it.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(tk.tk->QueryInterface(&CLSID_WatermarkToolkit, &out), ZCOM_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(tk.tk->QueryInterface(&IID_IQWatermarkToolkit, nullptr), ZCOM_E_POINTER);
}

// Covers the in-memory JPEG calls with their size and argument rules, then the same pictures as
// files, and last the index that is bound into each record.
TEST(WatermarkToolkit, JpegBuffersAndFiles)
{
    Toolkit tk;
    const std::string still = Temp("still.jpg");
    Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240 -frames:v 1 " + still);
    std::ifstream in(still, std::ios::binary);
    const Bytes jpeg((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(jpeg.size(), 1000u);
    // Capacity exactly length + 606 is enough; one byte less is too small,
    // and nothing is written then.
    Bytes buffer = jpeg;
    buffer.resize(jpeg.size() + 605);
    uint32_t length = uint32_t(jpeg.size());
    EXPECT_EQ(tk.tk->WatermarkJpegBuffer(buffer.data(), uint32_t(buffer.size()), &length), ZCOM_E_BUFFER_TOO_SMALL);
    // The failed call left length alone, so the next call can pass it again as the input size.
    EXPECT_EQ(length, jpeg.size());
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), buffer.begin()));
    buffer.resize(jpeg.size() + 606);
    EXPECT_EQ(tk.tk->WatermarkJpegBuffer(buffer.data(), uint32_t(buffer.size()), &length), 0);
    EXPECT_EQ(length, jpeg.size() + 606);
    EXPECT_EQ(tk.tk->VerifyJpegBuffer(buffer.data(), length), 0);
    EXPECT_EQ(tk.tk->CheckJpegBuffer(buffer.data(), length), 0);
    // The original JPEG was never marked, and for a buffer both calls report that with the same
    // code.
    EXPECT_EQ(tk.tk->CheckJpegBuffer(jpeg.data(), uint32_t(jpeg.size())), kFailed);
    EXPECT_EQ(tk.tk->VerifyJpegBuffer(jpeg.data(), uint32_t(jpeg.size())), kFailed);
    // Argument rules.
    uint32_t zero = 0;
    EXPECT_EQ(tk.tk->WatermarkJpegBuffer(nullptr, 10, &zero), ZCOM_E_POINTER);
    EXPECT_EQ(tk.tk->WatermarkJpegBuffer(buffer.data(), 0, &zero), kInvalidArg);
    uint32_t full = uint32_t(buffer.size());
    // Here the length equals the capacity and the buffer already holds a marked JPEG; the answer
    // is an invalid argument, not the too-small code of the 605-byte case.
    EXPECT_EQ(tk.tk->WatermarkJpegBuffer(buffer.data(), uint32_t(buffer.size()), &full), kInvalidArg);
    EXPECT_EQ(tk.tk->CheckJpegBuffer(nullptr, 5), ZCOM_E_POINTER);
    EXPECT_EQ(tk.tk->CheckJpegBuffer(buffer.data(), 0), kInvalidArg);
    EXPECT_EQ(tk.tk->VerifyJpegBuffer(nullptr, 5), ZCOM_E_POINTER);
    EXPECT_EQ(tk.tk->VerifyJpegBuffer(buffer.data(), 0), kInvalidArg);
    // A start and an end marker with no scan between them. At 700 bytes the capacity exceeds the 4
    // + 606 = 610 needed, so the refusal comes from the missing scan and not from the size.
    Bytes noScan = {0xFF, 0xD8, 0xFF, 0xD9};
    noScan.resize(700);
    uint32_t four = 4;
    EXPECT_EQ(tk.tk->WatermarkJpegBuffer(noScan.data(), uint32_t(noScan.size()), &four), kFailed);

    // As files: the watermarked still verifies; frame 5 of a watermarked AVI,
    // saved alone, has a comment but not the index of a stand-alone picture.
    const std::string marked = Temp("marked.jpeg");
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // toolkit opens it.
    std::ofstream(marked, std::ios::binary).write(reinterpret_cast<const char*>(buffer.data()), length);
    EXPECT_EQ(tk.Check(marked), 0);
    EXPECT_EQ(tk.Verify(marked), 0);
    EXPECT_EQ(tk.Check(still), kFailed);
    const std::string empty = Temp("empty.jpg");
    std::ofstream(empty).close();
    // An empty file gives kFail, which sets it apart from a readable JPEG without a watermark.
    EXPECT_EQ(tk.Check(empty), kFail);
    const Media avi = ReadMedia(Watermarked(kRows[3]), false);
    ASSERT_GT(avi.video.size(), 5u);
    const Bytes& frame5 = avi.video[5].data;
    EXPECT_EQ(tk.tk->CheckJpegBuffer(frame5.data(), uint32_t(frame5.size())), 0);
    EXPECT_EQ(tk.tk->VerifyJpegBuffer(frame5.data(), uint32_t(frame5.size())), kFailed);
    // The same bytes pass once index 5 is supplied, so the index is the only reason for the
    // failure above.
    EXPECT_EQ(watermark::VerifyJpegWatermark(5, frame5.data(), frame5.size()), 1);
}

// The writers sign with the watermark.key setting and the verifier checks
// with it; the records still show the identifier.
class WatermarkKeyFiles : public ::testing::Test {
protected:
    // Points the library at a settings file in a directory of this process, so parallel runs don't
    // overwrite each other's key.
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("wmkeyfiles-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("LIBZPLAYER_CFG_PATH", dir.string().c_str(), 1);
        ::setenv("LIBZPLAYER_CFG_FILENAME", "libzplayer.cfg", 1);
    }
    // The variables are removed again because later tests in the same process must run with the
    // default settings.
    void TearDown() override
    {
        ::unsetenv("LIBZPLAYER_CFG_PATH");
        ::unsetenv("LIBZPLAYER_CFG_FILENAME");
        fs::remove_all(dir);
    }
    // Replaces the whole file, so a key from an earlier call is gone. The stream closes within the
    // statement, and the next toolkit or writer call sees the new text.
    void Write(const std::string& text) { std::ofstream(dir / "libzplayer.cfg", std::ios::trunc) << text; }
    fs::path dir;
};

TEST_F(WatermarkKeyFiles, SiteKeySignsAndVerifies)
{
    const Media& m = Source();
    ASSERT_EQ(m.pictures.size(), 50u);
    // The key is written as 32 hexadecimal digits, which makes 16 bytes.
    Write("log4cplus.rootLogger=OFF\n[watermark]\nkey=00112233445566778899aabbccddeeff\n");
    const std::string file = WriteEncoded(m, MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, "keyed.mp4");
    ASSERT_FALSE(file.empty());
    Toolkit tk;
    EXPECT_EQ(tk.Verify(file), 0);
    const Media written = ReadMedia(file, false);
    ASSERT_FALSE(written.video.empty());
    const Bytes& d = written.video[0].data;
    ASSERT_GT(d.size(), 53u);
    // The record ends the frame, and its 16-byte identifier starts 50 bytes before the end. It is
    // compared in plain form, so a site key changes the signature but not the identifier.
    EXPECT_EQ(0, std::memcmp(d.data() + d.size() - 50, watermark::kWatermarkIdentifier.data(), 16));
    // Without the site's key (the default), the file does not verify.
    Write("log4cplus.rootLogger=OFF\n");
    // The same toolkit object gives another answer now, so the key is looked up for the call and
    // not kept from its creation.
    EXPECT_EQ(tk.Verify(file), kFailed);
    EXPECT_EQ(tk.Check(file), 0) << "presence needs no key";
    // A malformed key: nothing is written or verified.
    Write("log4cplus.rootLogger=OFF\n[watermark]\nkey=00112233\n");
    // Eight digits are too few for a key. The result is an invalid argument rather than kFailed,
    // so a bad setting can't be mistaken for an altered file.
    EXPECT_EQ(tk.Verify(file), kInvalidArg);
    int32_t r = 0;
    const std::string refused = Temp("refused-key.mp4");
    // Passing r stops MakeWriter from treating the refusal as a test failure.
    EXPECT_FALSE(MakeWriter(Settings(MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, refused), m, &r));
    EXPECT_EQ(r, kInvalidArg);
    EXPECT_FALSE(fs::exists(refused));
}
