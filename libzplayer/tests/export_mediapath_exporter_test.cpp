// The media path as a playback exporter runs it: a small derived exporter
// whose loop hands ffmpeg-made frames to the operations the base binds for
// the file format, on the export thread, with a host-shaped sink. The files
// are read back by ffprobe.
#include "export/exportmediapath.h"
#include "export/playbackexporterbase.h"

#include "encoder_test_support.h"
#include "playback_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zplayer;
using encodertest::Shell;
using encodertest::Temp;

std::string HevcClip()
{
    const std::string path = Temp("exporter-hevc.ts");
    if (!std::filesystem::exists(path))
        Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 30 -c:v libx265 "
              "-x265-params bframes=2:keyint=15:log-level=error -pix_fmt yuv420p -preset veryfast " + path);
    return path;
}

std::string BFrameClip()
{
    const std::string path = Temp("exporter-h264b.ts");
    if (!std::filesystem::exists(path))
        Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 40 -c:v libx264 -bf 3 "
              "-g 20 -pix_fmt yuv420p -preset veryfast " + path);
    return path;
}

// Decoding order, presentation times in ms, as a server describes frames.
std::vector<MediaFrame> ReadVideo(const std::string& path, int32_t mediaType = MEDIASUBTYPE_H264,
                                  int32_t codecId = AV_CODEC_ID_H264)
{
    std::vector<MediaFrame> frames;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(input, nullptr);
    const AVStream* stream = input->streams[0];
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == 0 && packet->size > 0) {
            MediaFrameInfo info;
            info.kind = MEDIA_KIND_VIDEO;
            info.mediaType = info.inputMediaType = mediaType;
            info.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) ? 1u : 0u;
            info.timestamp = 1700000000000LL + av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000});
            info.payloadSize = packet->size;
            info.width = stream->codecpar->width;
            info.height = stream->codecpar->height;
            info.codecId = codecId;
            MediaFrame f;
            f.Assign(info, packet->data);
            frames.push_back(std::move(f));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return frames;
}

class Sink final : public IQMediaEvent {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (zcom::IsEqualGuid(*iid, IQMediaEvent::kIid) || zcom::IsEqualGuid(*iid, IID_IQUnknown)) {
            *out = static_cast<IQMediaEvent*>(this);
            AddRef();
            return 0;
        }
        *out = nullptr;
        return ZCOM_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        std::lock_guard lock(m);
        ids.push_back(id);
        if (id == MEDIA_EVENT_EXPORT_PROCESS_VIDEO_FRAME) {
            const auto* d = static_cast<const ExportProcessVideoFrameEventData*>(data);
            drawn.push_back(d->presentationTimeMs);
            EXPECT_EQ(d->pixelFormat, kExportProcessFramePixelFormat);
            EXPECT_EQ(d->width, 320);
            EXPECT_EQ(d->pictureSize, 320u * 240u * 3u / 2u);
        }
        if (id == MEDIA_EVENT_EXPORT_CREATE_FILE) {
            std::memcpy(&created, data, sizeof created);
            files.push_back(created);
        }
        if (id == MEDIA_EVENT_EXPORT_ERROR)
            std::memcpy(&error, data, sizeof error);
        cv.notify_all();
        return 0;
    }
    // Waits (bounded) for the export's last event: completion or an error.
    bool WaitForEnd(std::chrono::seconds limit)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, limit, [&] {
            return std::find(ids.begin(), ids.end(), MEDIA_EVENT_EXPORT_COMPLETE) != ids.end() ||
                   std::find(ids.begin(), ids.end(), MEDIA_EVENT_EXPORT_ERROR) != ids.end();
        });
    }

    std::atomic<uint32_t> refs{0};
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> ids;
    std::vector<int64_t> drawn;
    ExportCreateFileEventData created{};
    std::vector<ExportCreateFileEventData> files;
    ExportErrorEventData error{};
};

// A derived exporter whose loop feeds the frames it is given to the media
// path the base bound, opening the file at the first frame.
class PathExporter : public CPlaybackExporterBase {
public:
    PathExporter() : CPlaybackExporterBase("exp.test") {}

    static inline const std::vector<MediaFrame>* frames = nullptr;
    static inline std::atomic<int> written{0};
    static inline std::atomic<int32_t> createResult{0};

    bool IsMediaSourceTypeSupported(int32_t type) override { return type == 105; }
    ZRESULT SetMediaSource(const void*, size_t) override { return 0; }
    ZRESULT GetMediaSource(void*, size_t*) override { return ZCOM_E_FAIL; }

    void ExportLoop() override
    {
        written = 0;
        for (const MediaFrame& f : *frames) {
            if (StopRequested())
                return;
            // Another codec, size or lens: the file ends, the next begins.
            if (media_file_muxer_ && IsVideoFormatChanged(f.info))
                CloseMediaFileMuxer();
            if (!media_file_muxer_) {
                const int32_t r = create_media_file_muxer_func_(f);
                createResult = r;
                if (r != 0) {
                    FireError(r);
                    return;
                }
                FireCreateFile(transcode_video_, transcode_audio_);
                ++split_index_;
            }
            if (mux_video_func_(f, f.info.timestamp) == 0)
                ++written;
        }
        FireComplete(frames->back().info.timestamp);
    }
};

MediaFileInfo FileInfo(const std::string& base, int32_t format)
{
    MediaFileInfo info{};
    info.fileFormat = format;
    info.videoFormat = format == MFF_MP4 ? MFVF_H264 : MFVF_AUTO;
    std::snprintf(info.folder, sizeof info.folder, "%s", std::filesystem::temp_directory_path().c_str());
    std::snprintf(info.baseName, sizeof info.baseName, "%s", std::filesystem::path(Temp(base)).filename().c_str());
    return info;
}

std::vector<double> PacketTimes(const std::string& path)
{
    std::istringstream lines(Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                                   path));
    std::vector<double> t;
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line != "N/A")
            t.push_back(std::stod(line));
    std::sort(t.begin(), t.end());
    return t;
}

// The drawing sink on: every picture is decoded, handed to the sink on the
// export thread with its own time, encoded; the file holds all of them
// (the tail the decoder held is drained into it by the base's clean-up).
TEST(ExportMediaPathExporter, DrawingSinkSeesEveryPictureAndTheFileHoldsThem)
{
    const std::vector<MediaFrame> frames = ReadVideo(BFrameClip());
    ASSERT_EQ(frames.size(), 40u);
    PathExporter::frames = &frames;

    IQMediaExporter* raw = nullptr;
    const ZRESULT created = CreatePlaybackExporter<PathExporter>(&raw);
    if (created != 0)
        GTEST_SKIP() << "exporter creation needs libzfisheye beside the program: " << std::hex << created;
    auto exporter = zcom::ComPtr<IQMediaExporter>::Attach(raw);
    Sink sink;
    ASSERT_EQ(exporter->SetEvent(&sink), 0);
    const MediaFileInfo info = FileInfo("exporter-drawn", MFF_AUTO);
    ASSERT_EQ(exporter->SetMediaFileInfo(&info), 0);
    zcom::ComPtr<IQPropertyStore> store;
    ASSERT_EQ(exporter->QueryInterface(&IID_IQPropertyStore, store.PutVoid()), 0);
    const uint8_t on = 1;
    ASSERT_EQ(store->SetValue(MP_PROP_EXPORT_PROCESS_VIDEO_FRAME_NOTIFY, &on, 1), 0);

    ASSERT_EQ(exporter->Start(), 0);
    // The loop ends by itself with event 2104; Stop joins the thread (and
    // with it the clean-up that finishes the file).
    EXPECT_TRUE(sink.WaitForEnd(std::chrono::seconds(60)));
    exporter->Stop();
    ASSERT_EQ(PathExporter::createResult.load(), 0);
    exporter->SetEvent(nullptr);

    const std::string path = std::string(info.folder) + "/" + info.baseName + ".mp4";
    EXPECT_STREQ(sink.created.path, path.c_str());
    EXPECT_EQ(sink.created.videoWidth, 320u);
    EXPECT_EQ(sink.created.videoTranscoded, 1) << "a frame callback re-encodes";
    std::vector<int64_t> expected;
    for (const MediaFrame& f : frames)
        expected.push_back(f.info.timestamp);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sink.drawn, expected) << "every picture, in presentation order, each with its own time";
    const std::vector<double> times = PacketTimes(path);
    ASSERT_EQ(times.size(), frames.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times.front(), double(expected[i] - expected.front()) / 1000.0, 0.034) << i;
}

// The stream changes codec and size: the first file ends with every picture
// of its part, the second is named with the split number and holds the rest.
TEST(ExportMediaPathExporter, FormatChangeOpensTheNextFile)
{
    std::vector<MediaFrame> frames = ReadVideo(BFrameClip());
    std::vector<MediaFrame> hevc = ReadVideo(HevcClip(), MEDIASUBTYPE_HEVC, AV_CODEC_ID_HEVC);
    ASSERT_EQ(frames.size(), 40u);
    ASSERT_EQ(hevc.size(), 30u);
    const int64_t shift = frames.back().info.timestamp + 1000 - hevc.front().info.timestamp;
    for (MediaFrame& f : hevc) {
        f.info.timestamp += shift;
        frames.push_back(std::move(f));
    }
    PathExporter::frames = &frames;
    IQMediaExporter* raw = nullptr;
    if (CreatePlaybackExporter<PathExporter>(&raw) != 0)
        GTEST_SKIP() << "exporter creation needs libzfisheye beside the program";
    auto exporter = zcom::ComPtr<IQMediaExporter>::Attach(raw);
    Sink sink;
    ASSERT_EQ(exporter->SetEvent(&sink), 0);
    const MediaFileInfo info = FileInfo("exporter-change", MFF_AUTO);
    ASSERT_EQ(exporter->SetMediaFileInfo(&info), 0);
    zcom::ComPtr<IQPropertyStore> store;
    ASSERT_EQ(exporter->QueryInterface(&IID_IQPropertyStore, store.PutVoid()), 0);
    // Re-encoded at the source size, so that the tails the decoders hold
    // matter for both files.
    const uint8_t on = 1;
    ASSERT_EQ(store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE, &on, 1), 0);
    const uint32_t w = 320, h = 240;
    ASSERT_EQ(store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE_WIDTH, &w, 4), 0);
    ASSERT_EQ(store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE_HEIGHT, &h, 4), 0);
    ASSERT_EQ(exporter->Start(), 0);
    EXPECT_TRUE(sink.WaitForEnd(std::chrono::seconds(120)));
    exporter->Stop();
    exporter->SetEvent(nullptr);
    ASSERT_EQ(sink.files.size(), 2u);
    const std::string first = std::string(info.folder) + "/" + info.baseName + ".mp4";
    const std::string second = std::string(info.folder) + "/" + info.baseName + "_001.mp4";
    EXPECT_STREQ(sink.files[0].path, first.c_str());
    EXPECT_STREQ(sink.files[1].path, second.c_str());
    EXPECT_EQ(PacketTimes(first).size(), 40u);
    EXPECT_EQ(PacketTimes(second).size(), 30u);
    EXPECT_NE(Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + second).find("hevc"),
              std::string::npos);
}

// The loop of a server exporter in short: the GOPs go into the exporter's
// own buffer, the frames come out of it (decoder form, the group's evened
// times) and go to the media path.
class BufferExporter : public CPlaybackExporterBase {
public:
    BufferExporter() : CPlaybackExporterBase("exp.test") {}

    static inline std::vector<std::pair<wendix::GOPHeaderInfo, playbacktest::Bytes>>* gops = nullptr;

    bool IsMediaSourceTypeSupported(int32_t type) override { return type == 105; }
    ZRESULT SetMediaSource(const void*, size_t) override { return 0; }
    ZRESULT GetMediaSource(void*, size_t*) override { return ZCOM_E_FAIL; }

    void ExportLoop() override
    {
        for (const auto& g : *gops)
            FrameBuffer().Insert(g.first, g.second.data(), nullptr);
        MediaFrame f;
        bool needMore = false;
        int64_t last = 0;
        while (!StopRequested() && FrameBuffer().ReadNextFrame(f, GOP_READ_DECODER, needMore, StopFlag())) {
            if (f.info.kind != MEDIA_KIND_VIDEO)
                continue;
            if (!media_file_muxer_) {
                const int32_t r = create_media_file_muxer_func_(f);
                if (r != 0) {
                    FireError(r);
                    return;
                }
                FireCreateFile(transcode_video_, transcode_audio_);
                ++split_index_;
            }
            mux_video_func_(f, f.info.timestamp);
            last = f.info.timestamp;
        }
        FireComplete(last);
    }
};

// A B-frame recording as a first-generation server sends it: groups of
// frames in decoding order, each with its presentation time. The buffer
// evens the times it hands out, but each packet keeps the server's own time:
// the stream is copied, every picture at its own time, with decoding times
// that rise and never follow their picture's.
TEST(ExportMediaPathExporter, BFrameGroupsFromTheBufferAreCopiedInOrder)
{
    const std::vector<MediaFrame> frames = ReadVideo(BFrameClip());
    ASSERT_EQ(frames.size(), 40u);
    std::vector<std::pair<wendix::GOPHeaderInfo, playbacktest::Bytes>> gops;
    playbacktest::GopV1 g;
    g.noAudio = 1;
    auto flush = [&] {
        if (g.video.empty())
            return;
        wendix::GOPHeaderInfo h;
        playbacktest::Bytes p = g.Build(&h);
        gops.emplace_back(h, std::move(p));
        g.video.clear();
    };
    for (const MediaFrame& f : frames) {
        if (f.info.IsKey())
            flush();
        g.video.push_back({f.info.timestamp, playbacktest::Bytes(f.packet.data, f.packet.data + f.packet.size)});
    }
    flush();
    ASSERT_EQ(gops.size(), 2u);
    BufferExporter::gops = &gops;

    IQMediaExporter* raw = nullptr;
    if (CreatePlaybackExporter<BufferExporter>(&raw) != 0)
        GTEST_SKIP() << "exporter creation needs libzfisheye beside the program";
    auto exporter = zcom::ComPtr<IQMediaExporter>::Attach(raw);
    Sink sink;
    ASSERT_EQ(exporter->SetEvent(&sink), 0);
    const MediaFileInfo info = FileInfo("exporter-buffer", MFF_AUTO);
    ASSERT_EQ(exporter->SetMediaFileInfo(&info), 0);
    ASSERT_EQ(exporter->Start(), 0);
    EXPECT_TRUE(sink.WaitForEnd(std::chrono::seconds(60)));
    exporter->Stop();
    exporter->SetEvent(nullptr);
    ASSERT_EQ(sink.files.size(), 1u);
    EXPECT_EQ(sink.files[0].videoTranscoded, 0) << "B-frames are copied";
    const std::vector<double> times = PacketTimes(sink.files[0].path);
    ASSERT_EQ(times.size(), frames.size());
    std::vector<int64_t> given;
    for (const MediaFrame& f : frames)
        given.push_back(f.info.timestamp);
    std::sort(given.begin(), given.end());
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]);
        // The writer's 1/60 s ticks.
        EXPECT_NEAR(times[i] - times.front(), double(given[i] - given.front()) / 1000.0, 0.017) << i;
    }
    std::istringstream lines(Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts,dts -of csv=p=0 " +
                                   std::string(sink.files[0].path)));
    std::string line;
    long long lastDts = LLONG_MIN;
    bool reordered = false;
    long long lastPts = LLONG_MIN;
    while (std::getline(lines, line)) {
        const long long pts = std::atoll(line.c_str());
        const long long dts = std::atoll(line.c_str() + line.find(',') + 1);
        EXPECT_GT(dts, lastDts);
        EXPECT_LE(dts, pts);
        reordered = reordered || pts < lastPts;
        lastDts = dts;
        lastPts = pts;
    }
    EXPECT_TRUE(reordered) << "the file's packets keep the B-frames' order";
}

// A source codec the automatic file format has no container for: the file is
// refused with the writer code (event 2100) and nothing is written.
TEST(ExportMediaPathExporter, UnknownCodecRefusesTheFile)
{
    std::vector<MediaFrame> frames = ReadVideo(BFrameClip());
    ASSERT_FALSE(frames.empty());
    frames.resize(1);
    frames[0].info.codecId = AV_CODEC_ID_VP8;
    PathExporter::frames = &frames;
    IQMediaExporter* raw = nullptr;
    if (CreatePlaybackExporter<PathExporter>(&raw) != 0)
        GTEST_SKIP() << "exporter creation needs libzfisheye beside the program";
    auto exporter = zcom::ComPtr<IQMediaExporter>::Attach(raw);
    Sink sink;
    ASSERT_EQ(exporter->SetEvent(&sink), 0);
    const MediaFileInfo info = FileInfo("exporter-vp8", MFF_AUTO);
    ASSERT_EQ(exporter->SetMediaFileInfo(&info), 0);
    ASSERT_EQ(exporter->Start(), 0);
    EXPECT_TRUE(sink.WaitForEnd(std::chrono::seconds(30)));
    exporter->Stop();
    exporter->SetEvent(nullptr);
    EXPECT_EQ(uint32_t(sink.error.result), 0xD1040300u);
    EXPECT_FALSE(std::filesystem::exists(std::string(info.folder) + "/" + info.baseName));
}

} // namespace
