// The playback exporter base under a small derived exporter whose loop does
// what a server exporter's loop does with the base (reads the GOP buffer,
// opens a file through the bound media path on the first key frame, reports
// progress, status and completion), fed GOPs made of ffmpeg-encoded H.264
// with B-frames and G.711 audio by a feeder thread that plays the control
// session. Also: the buffering and session-event rules, the audio
// description, output names, the free-space check on the real file system,
// the events with their payloads and log texts, the status record, the
// property store, and Start/Stop, including Stop from another thread and
// from inside an event callback.
#include "export/playbackexporterbase.h"

#include "engine_test_support.h"
#include "host_engine_support.h"
#include "playback_test_support.h"

#include <zcom/zcom_ext.h>
#include <zplayer/exporterinterfaces.h>
#include <zplayer/fisheyeinterfaces.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zplayer;
using playbacktest::Bytes;
using playbacktest::GopV1;

namespace {

constexpr ZRESULT kInvalidArg = ZCOM_CODE(0xD1000003);
constexpr ZRESULT kNoInterface = ZCOM_CODE(0xD1000004);
constexpr ZRESULT kPointer = ZCOM_CODE(0xD1000005);
constexpr ZRESULT kNotSupported = ZCOM_CODE(0xD100000A);
constexpr ZRESULT kEmptyFrame = ZCOM_CODE(0xD1040200);
constexpr ZRESULT kUnknownFourcc = ZCOM_CODE(0xD1040202);
constexpr ZRESULT kDiskReserve = ZCOM_CODE(0xD1040302);
constexpr ZRESULT kSessionAuth = ZCOM_CODE(0xD1040400);
constexpr ZRESULT kSessionEnd = ZCOM_CODE(0xD1040401);
constexpr ZRESULT kSessionTimeout = ZCOM_CODE(0xD1040402);

constexpr int64_t kT0 = 1700000000000LL; // range start, ms since 1970

std::string LogText()
{
    return enginetest::EngineLogCapture().Text();
}

// The engine's log lines written while f runs.
template <class F> std::string LogOf(F f)
{
    const size_t before = LogText().size();
    f();
    return LogText().substr(before);
}

using hosttest::ProgramOutput;

Bytes ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ------------------------------------------------------------ media from ffmpeg

// H.264 access units (Annex B, each starting with its delimiter), one IDR
// every `gop` pictures with two B-frames between references, parameter sets
// repeated at every IDR; and G.711 mu-law at 8 kHz in 320-byte blocks.
struct FfmpegMedia {
    std::vector<Bytes> units;
    std::vector<bool> key;
    std::vector<Bytes> audio;

    static const FfmpegMedia& Get()
    {
        static const FfmpegMedia media = Make();
        return media;
    }

private:
    static FfmpegMedia Make()
    {
        const auto dir = std::filesystem::temp_directory_path() / ("expbase_media" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const auto video = dir / "clip.h264";
        const auto audio = dir / "clip.ul";
        ProgramOutput("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 -c:v libx264 "
              "-bf 2 -x264-params keyint=10:min-keyint=10:scenecut=0:open-gop=0:repeat-headers=1 "
              "-bsf:v h264_metadata=aud=insert -f h264 " +
              video.string());
        ProgramOutput("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 -ar 8000 -ac 1 -f mulaw " +
              audio.string());
        FfmpegMedia m;
        const Bytes es = ReadFile(video);
        // Split at every access unit delimiter (NAL type 9).
        std::vector<size_t> starts;
        for (size_t i = 0; i + 4 < es.size(); ++i)
            if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 0 && es[i + 3] == 1 && (es[i + 4] & 0x1F) == 9)
                starts.push_back(i);
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : es.size();
            Bytes u(es.begin() + starts[k], es.begin() + end);
            bool idr = false;
            for (size_t i = 0; i + 4 < u.size(); ++i)
                if (u[i] == 0 && u[i + 1] == 0 && u[i + 2] == 1 && (u[i + 3] & 0x1F) == 5)
                    idr = true;
            m.units.push_back(std::move(u));
            m.key.push_back(idr);
        }
        const Bytes pcm = ReadFile(audio);
        for (size_t i = 0; i + 320 <= pcm.size(); i += 320)
            m.audio.emplace_back(pcm.begin() + i, pcm.begin() + i + 320);
        std::filesystem::remove_all(dir);
        return m;
    }
};

// One GOP per IDR: its pictures 40 ms apart in stream order from the GOP's
// time, and the audio blocks of the same span.
std::vector<GopV1> GopsOf(const FfmpegMedia& m, int64_t t0)
{
    std::vector<GopV1> gops;
    size_t audio = 0;
    for (size_t i = 0; i < m.units.size(); ++i) {
        if (m.key[i] || gops.empty()) {
            gops.emplace_back();
            gops.back().videoFourcc = MakeFourcc('Q', '2', '6', '4');
            gops.back().audioFourcc = MakeFourcc('G', '7', '1', '1');
            gops.back().bits = 8;
            gops.back().noAudio = 0;
        }
        const int64_t t = t0 + static_cast<int64_t>(i) * 40;
        gops.back().video.push_back({t, m.units[i]});
        if (audio < m.audio.size())
            gops.back().audio.push_back({t, m.audio[audio++]});
    }
    return gops;
}

// ------------------------------------------------------------ host sink

struct Event {
    uint32_t id = 0;
    IQUnknown* sender = nullptr;
    uint64_t size = 0;
    Bytes payload;
};

class RecordingSink final : public IQMediaEvent {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (zcom::IsEqualGuid(*iid, IQMediaEvent::kIid) || zcom::IsEqualGuid(*iid, IID_IQUnknown)) {
            *out = static_cast<IQMediaEvent*>(this);
            AddRef();
            return 0;
        }
        *out = nullptr;
        return kNoInterface;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override
    {
        Event e;
        e.id = id;
        e.sender = sender;
        e.size = size;
        size_t n = 0;
        switch (id) {
        case MEDIA_EVENT_EXPORT_ERROR: n = sizeof(ExportErrorEventData); break;
        case MEDIA_EVENT_EXPORT_CREATE_FILE: n = sizeof(ExportCreateFileEventData); break;
        case MEDIA_EVENT_EXPORT_PROGRESS: n = sizeof(ExportProgressEventData); break;
        case MEDIA_EVENT_EXPORT_COMPLETE: n = sizeof(ExportCompleteEventData); break;
        case MEDIA_EVENT_EXPORT_UNSUPPORTED_FORMAT: n = sizeof(UnsupportedMediaFormatEventData); break;
        default: break;
        }
        if (data && n)
            e.payload.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        {
            std::lock_guard lock(m);
            events.push_back(e);
        }
        if (onEvent)
            onEvent(e);
        return 0;
    }
    std::vector<Event> Events()
    {
        std::lock_guard lock(m);
        return events;
    }
    std::vector<Event> Of(uint32_t id)
    {
        std::vector<Event> out;
        for (const Event& e : Events())
            if (e.id == id)
                out.push_back(e);
        return out;
    }
    template <class P> static P As(const Event& e)
    {
        P p{};
        EXPECT_EQ(e.payload.size(), sizeof p);
        std::memcpy(&p, e.payload.data(), std::min(sizeof p, e.payload.size()));
        return p;
    }

    std::atomic<uint32_t> refs{0};
    std::function<void(const Event&)> onEvent;

private:
    std::mutex m;
    std::vector<Event> events;
};

// ------------------------------------------------------------ writer double

// A writer that reports what the base reads from one (the media path makes
// the real ones).
class ReportingMuxer final : public IMediaFileMuxer {
public:
    explicit ReportingMuxer(std::string path, VideoSize size, int64_t bytes)
        : m_path(std::move(path)), m_size(size), m_bytes(bytes)
    {
    }
    const std::string& GetFilePath() const override { return m_path; }
    int32_t GetFileType() const override { return MUXER_CONTAINER_MP4; }
    VideoSize GetVideoSize() const override { return m_size; }
    void SetSourceVideoSize(int32_t, int32_t) override {}
    bool CanWriteVideoPacket(const MediaFrameInfo&) const override { return true; }
    int32_t WriteVideoPacket(const MediaFrameInfo&, const uint8_t*, int64_t) override { return 0; }
    int32_t WriteAudioPacket(const uint8_t*, int32_t, int32_t) override { return 0; }
    int32_t WriteVideoFrame(AVFrame*, int64_t) override { return 0; }
    int32_t WriteAudioFrame(AVFrame*, int64_t) override { return 0; }
    int64_t GetFileSize() const override { return m_bytes; }

private:
    std::string m_path;
    VideoSize m_size;
    int64_t m_bytes;
};

// ------------------------------------------------------------ derived exporter

struct SeenFrame {
    int32_t kind = 0;
    bool key = false;
    int64_t time = 0;
    Bytes data;
};

class TestExporter : public CPlaybackExporterBase {
public:
    TestExporter() : CPlaybackExporterBase("exp.test") { ++alive; }
    ~TestExporter() override
    {
        destroyedOn = std::this_thread::get_id();
        --alive;
    }

    static inline std::atomic<int> alive{0};
    static inline std::thread::id destroyedOn;

    // The services and state of the base, opened for the test.
    using CPlaybackExporterBase::FireComplete;
    using CPlaybackExporterBase::FireCreateFile;
    using CPlaybackExporterBase::FireError;
    using CPlaybackExporterBase::FireProgress;
    using CPlaybackExporterBase::FireUnsupportedFormat;
    using CPlaybackExporterBase::FrameBuffer;
    using CPlaybackExporterBase::get_audio_sample_info;
    using CPlaybackExporterBase::IsDiskSpaceLow;
    using CPlaybackExporterBase::RunSettings;
    using CPlaybackExporterBase::SessionResult;
    using CPlaybackExporterBase::StopRequested;
    using CPlaybackExporterBase::media_file_muxer_;
    using CPlaybackExporterBase::split_index_;
    using CPlaybackExporterBase::transcode_audio_;
    using CPlaybackExporterBase::transcode_video_;
    using CPlaybackExporterBase::DumpFrames;

    bool IsMediaSourceTypeSupported(int32_t type) override { return type == 105; }
    ZRESULT SetMediaSource(const void* record, size_t size) override
    {
        if (!record || size < sizeof(PlaybackMediaSourceInfo))
            return kInvalidArg;
        std::lock_guard lock(ObjectMutex());
        std::memcpy(&m_source, record, sizeof m_source);
        SetExportRange(m_source.beginTime, m_source.endTime, m_source.type);
        return 0;
    }
    ZRESULT GetMediaSource(void* buffer, size_t* size) override
    {
        if (!size)
            return kPointer;
        if (buffer)
            std::memcpy(buffer, &m_source, sizeof m_source);
        *size = sizeof m_source;
        return 0;
    }

    // What the media path was asked for (bound by PrepareExport).
    ZRESULT CreateMuxerForVideoFrame(const MediaFrame& f) override { return Opened("std", f); }
    ZRESULT CreateOvxMuxerForVideoFrame(const MediaFrame& f) override { return Opened("ovx", f); }
    ZRESULT MuxStdVideo(const MediaFrame&, int64_t) override { return Wrote("std video"); }
    ZRESULT MuxStdAudio(const MediaFrame&) override { return Wrote("std audio"); }
    ZRESULT MuxOvxVideo(const MediaFrame&, int64_t) override { return Wrote("ovx video"); }
    ZRESULT MuxOvxAudio(const MediaFrame&) override { return Wrote("ovx audio"); }
    void CloseMediaFileMuxer() override
    {
        ++closes;
        media_file_muxer_.reset();
        transcode_video_ = transcode_audio_ = true;
    }

    // The loop: what a server exporter does with the base, without a server.
    void ExportLoop() override
    {
        ++runs;
        sessionAtStart = SessionResult();
        boundDuringRun = create_media_file_muxer_func_ && mux_video_func_ && mux_audio_func_;
        loopEntered = true;
        if (beforeLoop)
            beforeLoop(*this);
        if (IsDiskSpaceLow()) {
            FireError(kDiskReserve);
            return;
        }
        const int64_t start = RangeStartMs(), end = RangeEndMs();
        const int64_t span = std::max<int64_t>(1, end - start);
        bool done = false;
        int64_t last = 0;
        while (!StopRequested() && !done) {
            MediaFrame f;
            bool needMore = false;
            if (!FrameBuffer().ReadNextFrame(f, GOP_READ_DECODER, needMore, StopFlag())) {
                if (StopRequested())
                    break;
                const int32_t s = SessionResult();
                if (s == kSessionEnd)
                    done = true;
                else if (s < 0) {
                    FireError(s);
                    return;
                }
                continue;
            }
            {
                std::lock_guard lock(seenMutex);
                seen.push_back({f.info.kind, f.info.IsKey(), f.info.timestamp,
                                Bytes(f.packet.data, f.packet.data + f.packet.size)});
            }
            if (onFrame)
                onFrame(*this, f);
            if (f.info.kind == 1 && !media_file_muxer_ && f.info.IsKey()) {
                if (create_media_file_muxer_func_(f) == 0) {
                    transcode_video_ = false;
                    FireCreateFile(transcode_video_, transcode_audio_);
                    ++split_index_;
                }
            }
            if (f.info.kind == 1 && media_file_muxer_)
                mux_video_func_(f, f.info.timestamp - start);
            else if (f.info.kind == 2 && media_file_muxer_)
                mux_audio_func_(f);
            if (f.info.kind != 1)
                continue;
            last = f.info.timestamp;
            const int32_t percent = static_cast<int32_t>(std::min<int64_t>(99, (last - start) * 100 / span));
            if (percent != last_progress_percent_) {
                UpdateExportStatus(f.info);
                last_progress_percent_ = percent;
                FireProgress(percent, last);
            }
            if (last >= end)
                done = true;
        }
        if (done) {
            UpdateExportStatus(MediaFrameInfo());
            FireComplete(last);
        }
    }

    std::vector<SeenFrame> Seen()
    {
        std::lock_guard lock(seenMutex);
        return seen;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(seenMutex);
        return calls;
    }

    std::atomic<int> runs{0};
    std::atomic<int> closes{0};
    std::atomic<int32_t> sessionAtStart{-1};
    std::atomic<bool> boundDuringRun{false};
    std::atomic<bool> loopEntered{false};
    std::function<void(TestExporter&)> beforeLoop;
    std::function<void(TestExporter&, const MediaFrame&)> onFrame;
    std::vector<std::string> paths; // output paths of the files opened

private:
    ZRESULT Opened(const char* which, const MediaFrame& f)
    {
        const std::string path = MakeOutputFilePath(run_format());
        {
            std::lock_guard lock(seenMutex);
            calls.push_back(std::string("create ") + which);
            paths.push_back(path);
        }
        media_file_muxer_ = std::make_shared<ReportingMuxer>(path, VideoSize{f.info.width, f.info.height}, 4096);
        return 0;
    }
    ZRESULT Wrote(const char* which)
    {
        std::lock_guard lock(seenMutex);
        if (calls.empty() || calls.back() != which)
            calls.push_back(which);
        return 0;
    }
    int32_t run_format() const { return RunFileInfo().fileFormat == MFF_AUTO ? MFF_MP4 : RunFileInfo().fileFormat; }

    PlaybackMediaSourceInfo m_source{};
    std::mutex seenMutex;
    std::vector<SeenFrame> seen;
    std::vector<std::string> calls;
};

PlaybackMediaSourceInfo SourceRecord(int64_t begin, int64_t end)
{
    PlaybackMediaSourceInfo r{};
    r.type = 105;
    r.dataType = 1;
    r.beginTime = begin;
    r.endTime = end;
    return r;
}

MediaFileInfo FileRecord(int32_t format, const std::string& folder, const std::string& base = "clip")
{
    MediaFileInfo f{};
    f.fileFormat = format;
    f.videoFormat = format == MFF_AVI ? MFVF_MJPEG : (format == MFF_MP4 ? MFVF_H264 : MFVF_AUTO);
    f.audioFormat = MFAF_AUTO;
    std::snprintf(f.folder, sizeof f.folder, "%s", folder.c_str());
    std::snprintf(f.baseName, sizeof f.baseName, "%s", base.c_str());
    return f;
}

// The control session's part: hands GOPs to the exporter's stream sink on
// its own thread, then the end of the stream.
class Feeder {
public:
    Feeder(zplay::IPlaybackStreamEvent* sink, std::vector<GopV1> gops, bool endOfStream = true)
        : m_thread([this, sink, gops = std::move(gops), endOfStream] {
              for (const GopV1& g : gops) {
                  wendix::GOPHeaderInfo h;
                  const Bytes p = g.Build(&h);
                  const int32_t r = sink->OnGOPFrame(h, p.data());
                  std::lock_guard lock(m_mutex);
                  m_answers.push_back(r);
              }
              if (endOfStream) {
                  const zplay::PlaybackStreamStatus eos{200, 0};
                  sink->OnSessionEvent(nullptr, 0, zplay::PSE_END_OF_STREAM, &eos);
              }
          })
    {
    }
    ~Feeder() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<int32_t> Answers()
    {
        Join();
        return m_answers;
    }

private:
    std::mutex m_mutex;
    std::vector<int32_t> m_answers;
    std::thread m_thread;
};

class PlaybackExporterBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        enginetest::EngineLogCapture();
        m_dir = std::filesystem::temp_directory_path() / ("expbase" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        IQMediaExporter* raw = nullptr;
        ASSERT_EQ(CreatePlaybackExporter<TestExporter>(&raw), 0) << "the exporter needs libzfisheye beside the program";
        m_exporter = zcom::ComPtr<IQMediaExporter>::Attach(raw);
        m_object = static_cast<TestExporter*>(raw);
        ASSERT_EQ(m_exporter.As(m_store), 0);
        ASSERT_EQ(m_exporter->SetEvent(&m_sink), 0);
    }
    void TearDown() override
    {
        if (m_exporter) {
            m_exporter->Stop();
            m_exporter->SetEvent(nullptr);
        }
        m_store.Reset();
        m_exporter.Reset();
        EXPECT_TRUE(enginetest::WaitFor([] { return TestExporter::alive.load() == 0; }, 5000));
        EXPECT_EQ(m_sink.refs.load(), 0u) << "the sink was not released";
        std::filesystem::remove_all(m_dir);
    }
    void Configure(int64_t begin, int64_t end, int32_t format = MFF_MP4)
    {
        const PlaybackMediaSourceInfo r = SourceRecord(begin, end);
        ASSERT_EQ(m_exporter->SetMediaSource(&r, sizeof r), 0);
        const MediaFileInfo f = FileRecord(format, m_dir.string());
        ASSERT_EQ(m_exporter->SetMediaFileInfo(&f), 0);
    }
    zplay::IPlaybackStreamEvent* StreamSink() { return m_object; }
    // A server exporter's loop starts its control session after the export's
    // preparation (which empties the buffer and the session result): the
    // test's session starts once the loop runs.
    void AwaitLoop()
    {
        ASSERT_TRUE(enginetest::WaitFor([&] { return m_object->loopEntered.exchange(false); }, 5000));
    }
    template <class V> void Set(int32_t id, V v) { ASSERT_EQ(m_store->SetValue(id, &v, sizeof v), 0) << id; }

    std::filesystem::path m_dir;
    RecordingSink m_sink;
    zcom::ComPtr<IQMediaExporter> m_exporter;
    zcom::ComPtr<IQPropertyStore> m_store;
    TestExporter* m_object = nullptr;
};

// ------------------------------------------------------------ a whole export

TEST_F(PlaybackExporterBaseTest, FramesOfFfmpegMediaPassThroughTheBufferIntoTheMediaPath)
{
    const FfmpegMedia& media = FfmpegMedia::Get();
    ASSERT_EQ(media.units.size(), 50u) << "ffmpeg made no H.264 stream";
    ASSERT_EQ(std::count(media.key.begin(), media.key.end(), true), 5);
    ASSERT_GE(media.audio.size(), 50u);
    const std::vector<GopV1> gops = GopsOf(media, kT0);
    // The range ends after the last picture: the server's end of stream,
    // recorded as the session result, ends the export.
    const int64_t lastTime = kT0 + 49 * 40;
    Configure(kT0, lastTime + 40);

    // The sink reads the status from inside its callback, as a host may.
    std::vector<ExportStatusInfo> statuses;
    std::string threadName;
    m_sink.onEvent = [&](const Event& e) {
        if (e.id != MEDIA_EVENT_EXPORT_PROGRESS)
            return;
        ExportStatusInfo s{};
        EXPECT_EQ(m_exporter->GetExportStatus(&s), 0);
        statuses.push_back(s);
        if (threadName.empty()) {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName = name;
        }
    };
    int32_t number = 0;
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_INSTANCE_NUMBER, &number, sizeof number), 0);

    ASSERT_EQ(m_exporter->Start(), 0);
    EXPECT_EQ(m_exporter->Start(), 1) << "a second Start while the thread exists";
    std::vector<int32_t> answers;
    {
        AwaitLoop();
        Feeder feeder(StreamSink(), gops);
        answers = feeder.Answers();
    }
    ASSERT_TRUE(enginetest::WaitFor([&] { return !m_sink.Of(MEDIA_EVENT_EXPORT_COMPLETE).empty(); }, 20000));
    m_exporter->Stop();

    // Every GOP was taken, and none reached the range end.
    EXPECT_EQ(answers, std::vector<int32_t>(gops.size(), 0));

    // Every picture and audio block reached the loop unchanged, key flags on
    // the IDR pictures, times rising.
    const std::vector<SeenFrame> seen = m_object->Seen();
    std::vector<SeenFrame> video, audio;
    for (const SeenFrame& f : seen)
        (f.kind == 1 ? video : audio).push_back(f);
    ASSERT_EQ(video.size(), media.units.size());
    EXPECT_EQ(audio.size(), 50u);
    Bytes stream;
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].data, media.units[i]) << "picture " << i;
        EXPECT_EQ(video[i].key, bool(media.key[i])) << "picture " << i;
        EXPECT_EQ(video[i].time, kT0 + static_cast<int64_t>(i) * 40);
        stream.insert(stream.end(), video[i].data.begin(), video[i].data.end());
    }
    for (size_t i = 0; i < audio.size(); ++i)
        EXPECT_EQ(audio[i].data, media.audio[i]) << "audio block " << i;
    // The pictures the loop got form a stream ffmpeg decodes whole.
    const auto h264 = m_dir / "seen.h264";
    std::ofstream(h264, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
    EXPECT_EQ(ProgramOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                    "-of csv=p=0 " +
                    h264.string()),
              "50\n");

    // The standard media path was bound for an MP4 export; one file, named
    // without a split number.
    EXPECT_TRUE(m_object->boundDuringRun.load());
    const std::vector<std::string> calls = m_object->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "create std");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create std"), 1);
    ASSERT_EQ(m_object->paths.size(), 1u);
    EXPECT_EQ(m_object->paths[0], (m_dir / "clip.mp4").string());

    // Events: one file, progress percents rising, unique, at most 99, then
    // the completion; each from this exporter, size 0, on the named thread.
    const std::vector<Event> created = m_sink.Of(MEDIA_EVENT_EXPORT_CREATE_FILE);
    ASSERT_EQ(created.size(), 1u);
    const auto file = RecordingSink::As<ExportCreateFileEventData>(created[0]);
    EXPECT_STREQ(file.path, (m_dir / "clip.mp4").c_str());
    EXPECT_EQ(file.videoWidth, 320u);
    EXPECT_EQ(file.videoHeight, 240u);
    EXPECT_EQ(file.videoTranscoded, 0);
    EXPECT_EQ(file.audioTranscoded, 1);
    const std::vector<Event> progress = m_sink.Of(MEDIA_EVENT_EXPORT_PROGRESS);
    ASSERT_GE(progress.size(), 40u);
    int32_t previous = -1;
    for (const Event& e : progress) {
        const int32_t p = RecordingSink::As<ExportProgressEventData>(e).percent;
        EXPECT_GT(p, previous);
        EXPECT_LE(p, 99);
        previous = p;
    }
    EXPECT_EQ(previous, 98); // the last picture, 1960 ms into 2000
    const std::vector<Event> all = m_sink.Events();
    EXPECT_EQ(all.back().id, MEDIA_EVENT_EXPORT_COMPLETE);
    EXPECT_EQ(RecordingSink::As<ExportCompleteEventData>(all.back()).result, 0);
    for (const Event& e : all) {
        EXPECT_EQ(e.sender, static_cast<IQUnknown*>(m_exporter.Get()));
        EXPECT_EQ(e.size, 0u);
    }
    EXPECT_EQ(threadName, "pb export (" + std::to_string(number) + ")");
    EXPECT_NE(LogText().find("fire complete event notify (" + zplay::FormatUtcTime(lastTime) + ")"),
              std::string::npos);

    // The status the sink read named the file, the writer's size and bytes
    // and the frame's first 68 bytes; after the export 600 zero bytes.
    ASSERT_FALSE(statuses.empty());
    EXPECT_STREQ(statuses.back().path, (m_dir / "clip.mp4").c_str());
    EXPECT_EQ(statuses.back().videoWidth, 320);
    EXPECT_EQ(statuses.back().videoHeight, 240);
    EXPECT_EQ(statuses.back().bytesWritten, 4096);
    EXPECT_EQ(statuses.back().videoTranscoded, 0);
    EXPECT_EQ(statuses.back().audioTranscoded, 1);
    int64_t frameTime = 0;
    std::memcpy(&frameTime, statuses.back().lastFrameInfo + offsetof(MediaFrameInfo, timestamp), sizeof frameTime);
    EXPECT_GE(frameTime, kT0);
    ExportStatusInfo after;
    std::memset(&after, 0x5A, sizeof after);
    EXPECT_EQ(m_exporter->GetExportStatus(&after), 0);
    const ExportStatusInfo zero{};
    EXPECT_EQ(std::memcmp(&after, &zero, sizeof after), 0);
    EXPECT_EQ(m_object->closes.load(), 1) << "FinishExport closes the file";
    EXPECT_EQ(m_object->split_index_, 0u) << "FinishExport resets the split index";
}

TEST_F(PlaybackExporterBaseTest, RecordingFileFormatBindsTheOvxPathAndStartAfterStopRunsAFreshExport)
{
    const std::vector<GopV1> gops = GopsOf(FfmpegMedia::Get(), kT0);
    Configure(kT0, kT0 + 50 * 40, MFF_OVX);
    ASSERT_EQ(m_exporter->Start(), 0);
    AwaitLoop();
    { Feeder feeder(StreamSink(), gops); }
    ASSERT_TRUE(enginetest::WaitFor([&] { return !m_sink.Of(MEDIA_EVENT_EXPORT_COMPLETE).empty(); }, 20000));
    m_exporter->Stop();
    std::vector<std::string> calls = m_object->Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "create ovx");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create std"), 0);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ovx video"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ovx audio"), calls.end());
    EXPECT_EQ(m_object->paths.back(), (m_dir / "clip.ovx").string());

    // The same records again: a new run, its session result reset, its
    // buffer empty (the last run's GOPs were dropped), one more completion.
    const zplay::PlaybackStreamStatus eos{200, 0};
    StreamSink()->OnSessionEvent(nullptr, 0, zplay::PSE_END_OF_STREAM, &eos);
    EXPECT_EQ(m_object->SessionResult(), kSessionEnd);
    ASSERT_EQ(m_exporter->Start(), 0);
    AwaitLoop();
    { Feeder feeder(StreamSink(), gops); }
    ASSERT_TRUE(enginetest::WaitFor([&] { return m_sink.Of(MEDIA_EVENT_EXPORT_COMPLETE).size() == 2; }, 20000));
    m_exporter->Stop();
    EXPECT_EQ(m_object->runs.load(), 2);
    EXPECT_EQ(m_object->sessionAtStart.load(), 0);
    EXPECT_EQ(m_object->Seen().size(), 2 * (50u + 50u));
    EXPECT_EQ(m_object->paths.size(), 2u);
    EXPECT_EQ(m_object->paths.back(), (m_dir / "clip.ovx").string()) << "each export starts its names afresh";
}

// ------------------------------------------------------------ Start and Stop

TEST_F(PlaybackExporterBaseTest, StopBeforeStartAndStopFromAnotherThreadWithinASecond)
{
    // No thread yet: nothing to join, the flag stays set.
    m_exporter->Stop();
    EXPECT_TRUE(m_object->StopRequested());

    Configure(kT0, kT0 + 60000);
    ASSERT_EQ(m_exporter->Start(), 0);
    // The loop waits on the empty buffer (no server sends anything).
    ASSERT_TRUE(enginetest::WaitFor([&] { return m_object->loopEntered.load(); }, 5000));
    EXPECT_FALSE(m_object->StopRequested());
    std::promise<std::chrono::steady_clock::duration> stopped;
    auto took = stopped.get_future();
    std::thread stopper([&] {
        const auto t0 = std::chrono::steady_clock::now();
        m_exporter->Stop();
        stopped.set_value(std::chrono::steady_clock::now() - t0);
    });
    // A Stop the loop did not hear would wait for an export that gets no data
    // and so never ends (the reader polls its flag every second even when
    // nobody wakes it). Ten seconds tell "ended" from "waits on" with room
    // for a loaded machine; the figure printed shows the usual few ms.
    const bool returned = took.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
        // End the export the Stop waits on, so the case fails instead of hanging.
        const zplay::PlaybackStreamStatus eos{200, 0};
        StreamSink()->OnSessionEvent(nullptr, 0, zplay::PSE_END_OF_STREAM, &eos);
    }
    stopper.join();
    ASSERT_TRUE(returned) << "Stop from another thread waited for the export";
    std::printf("Stop took %.1f ms\n", std::chrono::duration<double, std::milli>(took.get()).count());
    EXPECT_TRUE(m_object->StopRequested());
    // A stop request ends the export without an event.
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_EQ(m_object->closes.load(), 1);
}

TEST_F(PlaybackExporterBaseTest, StopFromInsideAnEventCallbackIsRefusedWithoutDeadlock)
{
    const std::vector<GopV1> gops = GopsOf(FfmpegMedia::Get(), kT0);
    Configure(kT0, kT0 + 49 * 40);
    std::atomic<int> stops{0};
    std::atomic<bool> startAnswer{false};
    m_sink.onEvent = [&](const Event& e) {
        if (e.id == MEDIA_EVENT_EXPORT_PROGRESS && stops.load() == 0) {
            m_exporter->Stop(); // returns: the join is refused here
            startAnswer = m_exporter->Start() == 1;
            ++stops;
        }
    };
    const std::string log = LogOf([&] {
        ASSERT_EQ(m_exporter->Start(), 0);
        AwaitLoop();
    { Feeder feeder(StreamSink(), gops); }
        ASSERT_TRUE(enginetest::WaitFor([&] { return stops.load() == 1; }, 20000));
        // The flag the callback set ends the export: no completion.
        ASSERT_TRUE(enginetest::WaitFor([&] { return m_object->closes.load() == 1; }, 5000));
    });
    EXPECT_NE(log.find("Stop: refused on the export thread"), std::string::npos);
    EXPECT_TRUE(startAnswer.load()) << "Start from the callback answers already started";
    EXPECT_TRUE(m_sink.Of(MEDIA_EVENT_EXPORT_COMPLETE).empty());
    EXPECT_LT(m_object->Seen().size(), 100u);
    m_exporter->Stop(); // the owner's Stop joins
}

TEST_F(PlaybackExporterBaseTest, OwnerLettingGoFromInsideACallbackLeavesTheObjectToItsThread)
{
    const std::vector<GopV1> gops = GopsOf(FfmpegMedia::Get(), kT0);
    Configure(kT0, kT0 + 49 * 40);
    std::atomic<bool> dropped{false};
    // As the exporter object does on its host's Stop: stop, then release,
    // here from inside the callback on the export thread.
    m_sink.onEvent = [&](const Event& e) {
        if (e.id == MEDIA_EVENT_EXPORT_PROGRESS && !dropped.exchange(true)) {
            m_exporter->Stop();
            m_exporter->SetEvent(nullptr);
            m_store.Reset();
            m_exporter.Reset();
        }
    };
    // The loop owns its session, as a server exporter's loop owns its
    // control thread: fed and joined before the loop runs on.
    m_object->beforeLoop = [gops](TestExporter& e) { Feeder(&e, gops).Join(); };
    ASSERT_EQ(m_exporter->Start(), 0);
    m_object = nullptr;
    ASSERT_TRUE(enginetest::WaitFor([] { return TestExporter::alive.load() == 0; }, 20000));
    EXPECT_NE(TestExporter::destroyedOn, std::this_thread::get_id()) << "destroyed by its own thread at its end";
}

TEST_F(PlaybackExporterBaseTest, ASessionFailureFromTheControlThreadEndsTheExportWithItsCode)
{
    // No GOP ever comes; the control session reports a get-stream timeout
    // from its own thread while the loop waits on the empty buffer.
    Configure(kT0, kT0 + 60000);
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(enginetest::WaitFor([&] { return m_object->loopEntered.load(); }, 5000));
    std::thread session([sink = StreamSink()] {
        const uint64_t sinceLastFrame = 60000;
        sink->OnSessionEvent(nullptr, 0, zplay::PSE_GET_TIMEOUT, &sinceLastFrame);
    });
    session.join();
    ASSERT_TRUE(enginetest::WaitFor([&] { return !m_sink.Of(MEDIA_EVENT_EXPORT_ERROR).empty(); }, 5000));
    m_exporter->Stop();
    const std::vector<Event> events = m_sink.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(RecordingSink::As<ExportErrorEventData>(events[0]).result, kSessionTimeout);
}

TEST_F(PlaybackExporterBaseTest, StartStopCyclesWhileTheSessionFeedsAndEventsFlow)
{
    Configure(kT0, kT0 + 36000000);
    // The control session keeps delivering GOPs and now and then a session
    // event, whatever the exports do; it keeps the buffer short.
    std::atomic<bool> feeding{true};
    std::thread session([&, sink = StreamSink()] {
        int64_t t = kT0;
        for (int n = 0; feeding.load(); ++n) {
            enginetest::WaitFor([&] { return !feeding.load() || m_object->FrameBuffer().Count() < 8; }, 1000);
            wendix::GOPHeaderInfo h;
            const Bytes p = playbacktest::SimpleGopV1(t, 5, 40, 300).Build(&h);
            sink->OnGOPFrame(h, p.data());
            t += 200;
            if (n % 7 == 0) {
                const zplay::PlaybackStreamError err{-1, 500, 2};
                sink->OnSessionEvent(nullptr, 0, zplay::PSE_STREAM_ERROR, &err);
            }
        }
    });
    constexpr int kCycles = 30;
    for (int i = 0; i < kCycles; ++i) {
        const size_t before = m_sink.Of(MEDIA_EVENT_EXPORT_PROGRESS).size();
        ASSERT_EQ(m_exporter->Start(), 0) << i;
        if (i % 3 == 1) {
            ASSERT_TRUE(enginetest::WaitFor([&] { return m_object->loopEntered.load(); }, 5000));
        }
        if (i % 3 == 2) {
            ASSERT_TRUE(enginetest::WaitFor(
                [&] { return m_sink.Of(MEDIA_EVENT_EXPORT_PROGRESS).size() > before; }, 5000));
        }
        m_exporter->Stop();
        EXPECT_TRUE(m_object->StopRequested());
        m_object->loopEntered = false;
    }
    feeding = false;
    session.join();
    // Every run prepared and finished; a stopped run fires neither an error
    // nor a completion.
    EXPECT_LE(m_object->runs.load(), kCycles);
    EXPECT_GE(m_object->runs.load(), 2 * kCycles / 3);
    EXPECT_EQ(m_object->closes.load(), m_object->runs.load());
    EXPECT_TRUE(m_sink.Of(MEDIA_EVENT_EXPORT_ERROR).empty());
    EXPECT_TRUE(m_sink.Of(MEDIA_EVENT_EXPORT_COMPLETE).empty());
    EXPECT_FALSE(m_sink.Of(MEDIA_EVENT_EXPORT_PROGRESS).empty());
}

TEST_F(PlaybackExporterBaseTest, StartAndStopFromTwoThreadsNeverLeaveAStopWaitingOnARunningExport)
{
    // No data ever comes: an export only ends when stopped, so a Stop that
    // joined an export whose flag a racing Start had cleared would wait for
    // ever (the program's time limit ends it).
    Configure(kT0, kT0 + 60000);
    std::atomic<bool> going{true};
    std::thread starter([&] {
        while (going.load())
            m_exporter->Start();
    });
    std::chrono::steady_clock::duration longest{};
    for (int i = 0; m_object->runs.load() < 300 && i < 1000000; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        m_exporter->Stop();
        longest = std::max(longest, std::chrono::steady_clock::now() - t0);
    }
    going = false;
    starter.join();
    m_exporter->Stop();
    std::printf("longest Stop %.1f ms over %d runs\n", std::chrono::duration<double, std::milli>(longest).count(),
                m_object->runs.load());
    EXPECT_LT(longest, std::chrono::seconds(2));
    EXPECT_GT(m_object->runs.load(), 0);
    EXPECT_EQ(m_object->closes.load(), m_object->runs.load());
}

// ------------------------------------------------------------ buffering

TEST_F(PlaybackExporterBaseTest, BufferingRefusesEmptyAndUnknownGroupsAndStopsAtTheRangeEnd)
{
    Configure(kT0, kT0 + 1000);
    struct Case {
        const char* what;
        std::function<void(GopV1&, wendix::GOPHeaderInfo&)> change;
        int32_t answer;
        const char* log;
        bool buffered;
    };
    const Case cases[] = {
        {"before the range end", [](GopV1&, wendix::GOPHeaderInfo&) {}, 0, nullptr, true},
        {"no payload", [](GopV1&, wendix::GOPHeaderInfo& h) { h.bufferSize = 0; }, kEmptyFrame,
         "rec gop frame: empty frame. no data.", false},
        {"unknown video fourcc",
         [](GopV1&, wendix::GOPHeaderInfo& h) { h.videoFourcc = MakeFourcc('A', 'B', 0, 'D'); }, kUnknownFourcc,
         "rec gop frame: unknown video fourcc: AB D", false},
        {"unknown audio fourcc",
         [](GopV1&, wendix::GOPHeaderInfo& h) {
             h.noAudio = 0;
             h.audioFourcc = MakeFourcc('X', 0, 0, 0);
         },
         kUnknownFourcc, "rec gop frame: unknown audio fourcc: X   ", false},
        {"audio fourcc of a group without audio",
         [](GopV1&, wendix::GOPHeaderInfo& h) {
             h.noAudio = 1;
             h.audioFourcc = 0;
         },
         0, nullptr, true},
        {"newest at the range end", [](GopV1& g, wendix::GOPHeaderInfo&) { g.video.back().time = kT0 + 1000; }, 1,
         "all data is already downloaded, stop buffering.", true},
    };
    int64_t t = kT0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GopV1 g = playbacktest::SimpleGopV1(t, 3, 40, 200);
        t += 120;
        wendix::GOPHeaderInfo h;
        Bytes p = g.Build(&h);
        c.change(g, h);
        if (c.answer == 1)
            p = g.Build(&h);
        const size_t before = m_object->FrameBuffer().Count();
        int32_t r = 0;
        const std::string log = LogOf([&] { r = StreamSink()->OnGOPFrame(h, p.data()); });
        EXPECT_EQ(r, c.answer);
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        EXPECT_EQ(m_object->FrameBuffer().Count(), before + (c.buffered ? 1 : 0));
    }
    // A null payload is an empty frame too.
    wendix::GOPHeaderInfo h;
    playbacktest::SimpleGopV1(t, 3).Build(&h);
    EXPECT_EQ(StreamSink()->OnGOPFrame(h, nullptr), kEmptyFrame);
}

TEST_F(PlaybackExporterBaseTest, AFullBufferStopsBufferingWithTheNewestTime)
{
    Configure(kT0, kT0 + 3600000);
    // Ten groups of 3.5 MB: 35 MB, above the 32 MiB limit, each one taken.
    constexpr size_t kBig = 3500000;
    int64_t t = kT0;
    for (int i = 0; i < 10; ++i, t += 1000) {
        wendix::GOPHeaderInfo h;
        const Bytes p = playbacktest::SimpleGopV1(t, 1, 40, kBig).Build(&h);
        ASSERT_EQ(StreamSink()->OnGOPFrame(h, p.data()), 0) << i;
    }
    EXPECT_EQ(m_object->FrameBuffer().Count(), 10u);
    // At the limit with ten groups: not taken, the download pauses.
    wendix::GOPHeaderInfo h;
    const Bytes p = playbacktest::SimpleGopV1(t, 1, 40, 100).Build(&h);
    int32_t r = 0;
    const std::string log = LogOf([&] { r = StreamSink()->OnGOPFrame(h, p.data()); });
    EXPECT_EQ(r, 1);
    const int64_t newest = t - 1000;
    EXPECT_NE(log.find("buffer is full. last frame " + std::to_string(newest) + " (" + zplay::FormatUtcTime(newest) +
                       "). stop buffering."),
              std::string::npos)
        << log;
    EXPECT_EQ(m_object->FrameBuffer().Count(), 10u);
}

TEST_F(PlaybackExporterBaseTest, AudioDescriptionOfTheFirstBufferedGroup)
{
    Configure(kT0, kT0 + 60000);
    AudioSampleInfo a{};
    std::string log = LogOf([&] { a = m_object->get_audio_sample_info(); });
    EXPECT_EQ(a.sampleRate, 8000);
    EXPECT_EQ(a.bitsPerSample, 8);
    EXPECT_EQ(a.channels, 1);
    EXPECT_NE(log.find("get_audio_sample_info failed. set to default"), std::string::npos);

    // The first group's header decides; a bit count of 0 means 16.
    GopV1 g = GopsOf(FfmpegMedia::Get(), kT0)[0];
    g.sampleRate = 16000;
    g.bits = 0;
    g.channels = 2;
    wendix::GOPHeaderInfo h;
    Bytes p = g.Build(&h);
    ASSERT_EQ(StreamSink()->OnGOPFrame(h, p.data()), 0);
    GopV1 later = GopsOf(FfmpegMedia::Get(), kT0 + 10000)[0];
    p = later.Build(&h);
    ASSERT_EQ(StreamSink()->OnGOPFrame(h, p.data()), 0);
    log = LogOf([&] { a = m_object->get_audio_sample_info(); });
    EXPECT_EQ(a.sampleRate, 16000);
    EXPECT_EQ(a.bitsPerSample, 16);
    EXPECT_EQ(a.channels, 2);
    EXPECT_NE(log.find("get_audio_sample_info: 16000"), std::string::npos);

    // A first group without audio: the default.
    m_object->FrameBuffer().Clear();
    GopV1 silent = playbacktest::SimpleGopV1(kT0, 2);
    p = silent.Build(&h);
    ASSERT_EQ(StreamSink()->OnGOPFrame(h, p.data()), 0);
    a = m_object->get_audio_sample_info();
    EXPECT_EQ(a.sampleRate, 8000);
    EXPECT_EQ(a.channels, 1);
}

// ------------------------------------------------------------ session events

TEST_F(PlaybackExporterBaseTest, SessionEventsSetTheSessionResultForTheLoop)
{
    struct Case {
        int32_t type;
        std::vector<uint32_t> words;
        int32_t result; // 0: unchanged
        const char* log;
    };
    const Case cases[] = {
        {zplay::PSE_END_OF_STREAM, {200, 7}, kSessionEnd, "get session end of stream event: (0xd1040401, 200, 0x00000007)"},
        {zplay::PSE_GET_TIMEOUT, {60000, 1}, kSessionTimeout, "get session get stream timeout event: 4295027296"},
        {zplay::PSE_USER_ABORT, {200, 3}, 0, "get session user abort event: (0x00000001, 200, 0x00000003)"},
        {zplay::PSE_STREAM_ERROR, {0xD104010Du, 500, 9}, 0, "get session error event: (0xd104010d, 500, 0x00000009)"},
        {zplay::PSE_AUTH_FAILED, {401}, kSessionAuth, "get session auth failed event: (0xd104010a, 401, 0x93010006)"},
        {zplay::PSE_SERVER_FULL, {503}, 0, "get session full event: (0xd104010a, 503, 0x93010007)"},
        {zplay::PSE_OPEN_LATER, {200, 0}, 0, nullptr},
        {77, {1, 2, 3}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A known result first, so "unchanged" is visible.
        const zplay::PlaybackStreamStatus eos{0, 0};
        StreamSink()->OnSessionEvent(nullptr, 0, zplay::PSE_END_OF_STREAM, &eos);
        std::vector<uint32_t> words = c.words;
        words.resize(4, 0);
        const std::string log = LogOf([&] { StreamSink()->OnSessionEvent(nullptr, 0, c.type, words.data()); });
        EXPECT_EQ(m_object->SessionResult(), c.result ? c.result : kSessionEnd);
        if (c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("get session"), std::string::npos) << log;
    }
    // A missing record reads as zeros.
    StreamSink()->OnSessionEvent(nullptr, 0, zplay::PSE_AUTH_FAILED, nullptr);
    EXPECT_EQ(m_object->SessionResult(), kSessionAuth);
}

// ------------------------------------------------------------ names

TEST(PlaybackExporterNames, OutputPathsBySplitIndexFolderAndFormat)
{
    struct Case {
        const char* folder;
        uint32_t split;
        int32_t format;
        const char* path;
    };
    const Case cases[] = {
        {"C:/out", 0, MFF_AVI, "C:/out/name.avi"},
        {"C:/out/", 0, MFF_AVI, "C:/out/name.avi"},
        {"C:/out", 1, MFF_AVI, "C:/out/name_001.avi"},
        {"C:/out", 12, MFF_AVI, "C:/out/name_012.avi"},
        {"C:/out", 1000, MFF_MP4, "C:/out/name_1000.mp4"},
        {"C:\\out\\", 2, MFF_MP4, "C:\\out\\name_002.mp4"},
        {"/srv/x", 0, MFF_OVX, "/srv/x/name.ovx"},
        {"/srv/x", 3, MFF_AUTO, "/srv/x/name_003"},
        {"", 0, MFF_MP4, "name.mp4"},
    };
    for (const Case& c : cases) {
        MediaFileInfo f = FileRecord(MFF_MP4, c.folder, "name");
        EXPECT_EQ(MakeExportOutputPath(f, c.split, c.format), c.path) << c.folder << " " << c.split;
    }
    EXPECT_EQ(MakeSplitFileName("a", 7, ".mp4"), "a_007.mp4");
    // Names that fill their fields are read to their end, not beyond.
    MediaFileInfo full{};
    std::memset(full.folder, 'd', sizeof full.folder);
    std::memset(full.baseName, 'b', sizeof full.baseName);
    // Built by appending: g++ 12 at -O1 reports a chain of operator+ on
    // these temporaries as out of bounds (-Warray-bounds), wrongly.
    std::string expected(256, 'd');
    expected.append(1, '/').append(256, 'b').append(".mp4");
    EXPECT_EQ(MakeExportOutputPath(full, 0, MFF_MP4), expected);
}

// ------------------------------------------------------------ free space

TEST_F(PlaybackExporterBaseTest, FreeSpaceCheckOnTheOutputVolumeWithTheStartSetting)
{
    // The real volume of the output folder: a minimum above its free space
    // is short, one far below is not. (A volume exactly at the minimum cannot
    // be made here: the free space of a shared disk moves.)
    const uint64_t free = std::filesystem::space(m_dir).available;
    ASSERT_GT(free, 4096u);
    struct Case {
        uint64_t minimum;
        bool low;
    };
    const Case cases[] = {{free + (1ull << 30), true}, {~0ull, true}, {free / 4, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        Configure(kT0, kT0 + 1000);
        Set<uint64_t>(MP_PROP_EXPORT_MINIMUM_DISK_SPACE, c.minimum);
        std::atomic<bool> checked{false};
        std::atomic<bool> low{false};
        m_object->beforeLoop = [&](TestExporter& e) {
            low = e.IsDiskSpaceLow();
            checked = true;
        };
        ASSERT_EQ(m_exporter->Start(), 0);
        ASSERT_TRUE(enginetest::WaitFor([&] { return checked.load(); }, 5000));
        m_exporter->Stop();
        EXPECT_EQ(low.load(), c.low);
    }
    // Short space is what the loop reports as 0xD1040302.
    const std::vector<Event> errors = m_sink.Of(MEDIA_EVENT_EXPORT_ERROR);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(RecordingSink::As<ExportErrorEventData>(errors[0]).result, kDiskReserve);

    // The setting is read at Start: a change during the run reaches the next
    // export only.
    Set<uint64_t>(MP_PROP_EXPORT_MINIMUM_DISK_SPACE, 0);
    std::atomic<int> stage{0};
    std::atomic<bool> lowDuringRun{true};
    m_object->beforeLoop = [&](TestExporter& e) {
        stage = 1;
        enginetest::WaitFor([&] { return stage.load() == 2; }, 5000);
        lowDuringRun = e.IsDiskSpaceLow();
        stage = 3;
    };
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(enginetest::WaitFor([&] { return stage.load() == 1; }, 5000));
    Set<uint64_t>(MP_PROP_EXPORT_MINIMUM_DISK_SPACE, ~0ull);
    stage = 2;
    ASSERT_TRUE(enginetest::WaitFor([&] { return stage.load() == 3; }, 5000));
    m_exporter->Stop();
    EXPECT_FALSE(lowDuringRun.load());
    uint64_t stored = 0;
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_MINIMUM_DISK_SPACE, &stored, sizeof stored), 0);
    EXPECT_EQ(stored, ~0ull);

    // An output folder whose volume cannot be read is not short of space.
    const MediaFileInfo gone = FileRecord(MFF_MP4, (m_dir / "missing" / "deeper").string());
    ASSERT_EQ(m_exporter->SetMediaFileInfo(&gone), 0);
    std::atomic<bool> unreadable{true};
    std::atomic<bool> done{false};
    m_object->beforeLoop = [&](TestExporter& e) {
        unreadable = e.IsDiskSpaceLow();
        done = true;
    };
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(enginetest::WaitFor([&] { return done.load(); }, 5000));
    m_exporter->Stop();
    EXPECT_FALSE(unreadable.load());
}

// ------------------------------------------------------------ events and status

TEST_F(PlaybackExporterBaseTest, EventsCarryTheirPayloadsAndLogWithoutASink)
{
    Configure(kT0, kT0 + 1000);
    TestExporter& e = *m_object;
    const std::string longPath = "/" + std::string(600, 'p');
    e.media_file_muxer_ = std::make_shared<ReportingMuxer>(longPath, VideoSize{1280, 720}, -1);
    std::string log = LogOf([&] {
        e.FireCreateFile(true, false);
        e.FireProgress(42, kT0 + 500);
        e.FireComplete(kT0 + 1000);
        e.FireError(kSessionTimeout);
    });
    MediaFrameInfo frame;
    frame.kind = 1;
    frame.mediaType = 0x80000001; // not a name the engine knows: libavcodec's
    frame.inputMediaType = 27;    // H.264's codec id
    log += LogOf([&] { e.FireUnsupportedFormat(frame); });

    const std::vector<Event> ev = m_sink.Events();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].id, MEDIA_EVENT_EXPORT_CREATE_FILE);
    const auto file = RecordingSink::As<ExportCreateFileEventData>(ev[0]);
    EXPECT_EQ(std::strlen(file.path), 511u) << "the path is cut to 511 bytes";
    EXPECT_EQ(std::string(file.path), longPath.substr(0, 511));
    EXPECT_EQ(file.videoWidth, 1280u);
    EXPECT_EQ(file.videoHeight, 720u);
    EXPECT_EQ(file.videoTranscoded, 1);
    EXPECT_EQ(file.audioTranscoded, 0);
    EXPECT_EQ(RecordingSink::As<ExportProgressEventData>(ev[1]).percent, 42);
    EXPECT_EQ(ev[2].id, MEDIA_EVENT_EXPORT_COMPLETE);
    EXPECT_EQ(RecordingSink::As<ExportErrorEventData>(ev[3]).result, kSessionTimeout);
    EXPECT_EQ(ev[4].id, MEDIA_EVENT_EXPORT_UNSUPPORTED_FORMAT);
    const auto fmtData = RecordingSink::As<UnsupportedMediaFormatEventData>(ev[4]);
    EXPECT_EQ(fmtData.mediaKind, 1u);
    EXPECT_EQ(fmtData.inputMediaType, 27u);
    EXPECT_EQ(fmtData.mediaSubType, 0x80000001u);
    EXPECT_NE(log.find("fire export create file notify: " + longPath.substr(0, 511) + " (1280 x 720) 1 0"),
              std::string::npos);
    EXPECT_NE(log.find("fire progress notify: 42 (" + zplay::FormatUtcTime(kT0 + 500) + ")"), std::string::npos);
    EXPECT_NE(log.find("fire complete event notify (" + zplay::FormatUtcTime(kT0 + 1000) + ")"), std::string::npos);
    EXPECT_NE(log.find("fire error notify: 0xd1040402."), std::string::npos);
    EXPECT_NE(log.find(std::string("fire unsupported media format notify: Video ") + zplay::GetMediaFormatName(27) +
                       " " + zplay::GetMediaFormatName(static_cast<int32_t>(0x80000001))),
              std::string::npos)
        << log;

    // Without a sink nothing is sent, and the log line is still written.
    ASSERT_EQ(m_exporter->SetEvent(nullptr), 0);
    log = LogOf([&] { e.FireError(kDiskReserve); });
    EXPECT_EQ(m_sink.Events().size(), 5u);
    EXPECT_NE(log.find("fire error notify: 0xd1040302."), std::string::npos);
    e.media_file_muxer_.reset();
}

// ------------------------------------------------------------ property store and interfaces

TEST_F(PlaybackExporterBaseTest, PropertyStoreAndInterfaces)
{
    // Defaults, a clamped value, a write-only id.
    uint64_t maxSize = 0;
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_MAXIMUM_FILE_SIZE, &maxSize, sizeof maxSize), 0);
    EXPECT_EQ(maxSize, 4000000000ull);
    Set<uint64_t>(MP_PROP_EXPORT_MAXIMUM_FILE_SIZE, ~0ull);
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_MAXIMUM_FILE_SIZE, &maxSize, sizeof maxSize), 0);
    EXPECT_EQ(maxSize, 0x7FFFFFFFFFFFFFFFull);
    ExportConnectionTimeouts t{};
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_PLAYBACK_CONNECTION_TIMEOUT, &t, sizeof t), 0);
    EXPECT_EQ(t.connectMs, 60000u);
    EXPECT_EQ(t.readMs, 30000u);
    const ExportOriginalAudioInfo audio{0x80000007u, 16000, 16, 1};
    EXPECT_EQ(m_store->SetValue(MP_PROP_EXPORT_ORIGINAL_AUDIO_INFO, &audio, sizeof audio), 0);
    ExportOriginalAudioInfo back{};
    EXPECT_EQ(m_store->GetValue(MP_PROP_EXPORT_ORIGINAL_AUDIO_INFO, &back, sizeof back), kNotSupported);
    uint32_t small = 0;
    EXPECT_EQ(m_store->SetValue(MP_PROP_EXPORT_MAXIMUM_FILE_SIZE, &small, sizeof small), kInvalidArg);

    // The instance number: the logger's, also in every log line.
    int32_t number = 0;
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_INSTANCE_NUMBER, &number, sizeof number), 0);
    EXPECT_GT(number, 0);
    const std::string log = LogOf([&] { m_exporter->Stop(); });
    EXPECT_NE(log.find("(" + std::to_string(number) + ") Stop()"), std::string::npos) << log;
    EXPECT_EQ(m_store->SetValue(MP_PROP_EXPORT_INSTANCE_NUMBER, &number, sizeof number), kNotSupported);

    // The token and unknown ids are not the base's.
    char token[kExportAuthTokenSize] = "t";
    for (const int32_t id : {int32_t(MP_PROP_EXPORT_AUTH_TOKEN), 30007, 30017, 7}) {
        SCOPED_TRACE(id);
        std::string text = LogOf([&] { EXPECT_EQ(m_store->SetValue(id, token, sizeof token), kNotSupported); });
        EXPECT_NE(text.find("SetValue (" + std::to_string(id) + "): return 0xd100000a cuz failed."),
                  std::string::npos);
        text = LogOf([&] { EXPECT_EQ(m_store->GetValue(id, token, sizeof token), kNotSupported); });
        EXPECT_NE(text.find("GetValue (" + std::to_string(id) + "): return 0xd100000a cuz failed."),
                  std::string::npos);
    }

    // Interfaces: the exporter's four, not the event sink's.
    zcom::ComPtr<IZFisheyeCtrl> ctrl;
    zcom::ComPtr<IQZoltFisheyeCtrl> lens;
    zcom::ComPtr<IQMediaEvent> event;
    zcom::ComPtr<IQUnknown> unknown;
    EXPECT_EQ(m_exporter.As(ctrl), 0);
    EXPECT_EQ(m_exporter.As(lens), 0);
    EXPECT_EQ(m_exporter.As(unknown), 0);
    EXPECT_EQ(unknown.Get(), static_cast<IQUnknown*>(m_exporter.Get()));
    EXPECT_EQ(m_exporter.As(event), kNoInterface);
    EXPECT_EQ(ctrl->SetDewarpEnabled(1), 0);
    EXPECT_EQ(ctrl->GetDewarpEnabled(), 1);

    // The creation function's null out pointer; the file record's rules are
    // the exporter object's.
    EXPECT_EQ(CreatePlaybackExporter<TestExporter>(nullptr), kPointer);
    MediaFileInfo bad = FileRecord(MFF_AVI, m_dir.string());
    bad.videoFormat = MFVF_H265;
    EXPECT_EQ(m_exporter->SetMediaFileInfo(&bad), kInvalidArg);
    EXPECT_EQ(m_exporter->SetMediaFileInfo(nullptr), kInvalidArg);
    const MediaFileInfo good = FileRecord(MFF_MP4, m_dir.string());
    ASSERT_EQ(m_exporter->SetMediaFileInfo(&good), 0);
    EXPECT_EQ(std::memcmp(m_exporter->GetMediaFileInfo(), &good, sizeof good), 0);
    ExportStatusInfo s{};
    EXPECT_EQ(m_exporter->GetExportStatus(nullptr), kPointer);
    EXPECT_EQ(m_exporter->GetExportStatus(&s), 0);
    EXPECT_FALSE(m_object->DumpFrames()) << "exp.dump_frame is off by default";
}

TEST(PlaybackExporterDumpFrames, TheConfigurationSwitchHandsEveryGroupToTheDumper)
{
    // The switch is read as an exporter is made.
    const auto dir = enginetest::WriteEngineConfig("expbase_cfg", "[exp]\ndump_frame=1\n");
    IQMediaExporter* raw = nullptr;
    ASSERT_EQ(CreatePlaybackExporter<TestExporter>(&raw), 0);
    zcom::ComPtr<IQMediaExporter> exporter = zcom::ComPtr<IQMediaExporter>::Attach(raw);
    auto* object = static_cast<TestExporter*>(raw);
    enginetest::WriteEngineConfig("expbase_cfg", "");
    EXPECT_TRUE(object->DumpFrames());
    int32_t number = 0;
    zcom::ComPtr<IQPropertyStore> store;
    ASSERT_EQ(exporter.As(store), 0);
    ASSERT_EQ(store->GetValue(MP_PROP_EXPORT_INSTANCE_NUMBER, &number, sizeof number), 0);
    wendix::GOPHeaderInfo h;
    const Bytes p = playbacktest::SimpleGopV1(kT0, 3, 40, 200).Build(&h);
    const std::string log = LogOf([&] { static_cast<zplay::IPlaybackStreamEvent*>(object)->OnGOPFrame(h, p.data()); });
    EXPECT_NE(log.find("(" + std::to_string(number) + ") (   3,    0, "), std::string::npos) << log;
    // Also a group that is refused is dumped first.
    const std::string refused = LogOf([&] {
        h.bufferSize = 0;
        static_cast<zplay::IPlaybackStreamEvent*>(object)->OnGOPFrame(h, nullptr);
    });
    EXPECT_NE(refused.find("(" + std::to_string(number) + ") (   3,    0,       0, "), std::string::npos) << refused;
    store.Reset();
    exporter.Reset();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment("expbase_cfg", ""));
    return RUN_ALL_TESTS();
}
