// The server playback exporters seen from a host: libzplayer.so loaded with
// dlopen, the exporter object of class-table row 11 given a recording
// server's (or a Center's) export source record, and the simulator's
// recordings exported to MP4 (and AVI) files that ffprobe reads back: codecs, sizes,
// every frame of the range (the frame at the range end included), rising
// times, the file split by the maximum size ("_001"), the gap rule of the
// time stamps (10 s taken out, 9.999 s kept; 1 s for Center recordings), an
// empty range, a refused session, a stalled stream, too little free space,
// H.265 while the media service forbids it, a full server and a stop; B-frames
// copied with their order; files re-encoded at a forced size or for a
// drawing sink, recording files, and watermarked files checked by the
// verifier (an altered copy fails); JPEG pictures with restart markers
// copied and watermarked; a fisheye camera dewarped through libzfisheye.
#include "SimulatorFixture.h"
#include "host_engine_support.h"

#include <zplayer/exporterinterfaces.h>
#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/mediaservice.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>
#include <zplayer/watermarkinterfaces.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace zplayer;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kNoFrames = 0xD1040303u;
constexpr uint32_t kRefused = 0xD1040400u;
constexpr uint32_t kStalled = 0xD1040402u;
constexpr uint32_t kDiskReserve = 0xD1040302u;
constexpr uint32_t kUnsupportedVideo = 0xD1040004u;

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

using hosttest::ProgramOutput;
using hosttest::Split;

struct Stream {
    std::string codec;
    int width = 0;
    int height = 0;
    std::vector<int64_t> pts; // ms, in file (decoding) order
    std::vector<int64_t> dts;
    std::vector<bool> key;
};

Stream Probe(const std::string& path, const char* selector)
{
    Stream s;
    const auto head = Split(ProgramOutput(std::string("ffprobe -v error -select_streams ") + selector +
                                  " -show_entries stream=codec_name,width,height -of csv=p=0 '" + path + "'"),
                            '\n');
    if (!head.empty()) {
        const auto parts = Split(head[0]);
        if (!parts.empty())
            s.codec = parts[0];
        if (parts.size() >= 3 && !parts[1].empty()) {
            s.width = std::atoi(parts[1].c_str());
            s.height = std::atoi(parts[2].c_str());
        }
    }
    std::istringstream packets(ProgramOutput(std::string("ffprobe -v error -select_streams ") + selector +
                                     " -show_entries packet=pts_time,dts_time,flags -of csv=p=0 '" + path + "'"));
    std::string line;
    while (std::getline(packets, line)) {
        const auto parts = Split(line);
        if (parts.size() < 3 || parts[0] == "N/A")
            continue;
        s.pts.push_back(std::llround(std::stod(parts[0]) * 1000));
        s.dts.push_back(parts[1] == "N/A" ? s.pts.back() : std::llround(std::stod(parts[1]) * 1000));
        s.key.push_back(parts[2].find('K') != std::string::npos);
    }
    return s;
}

std::vector<int64_t> Sorted(std::vector<int64_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Events of one export, with the code of 2100 and the percent of 2103.
class Sink final : public IQMediaEvent {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (*iid == IQMediaEvent::kIid || *iid == IID_IQUnknown) {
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
        if (id == MEDIA_EVENT_EXPORT_ERROR && data)
            error = static_cast<uint32_t>(static_cast<const ExportErrorEventData*>(data)->result);
        if (id == MEDIA_EVENT_EXPORT_PROGRESS && data)
            percents.push_back(static_cast<const ExportProgressEventData*>(data)->percent);
        if (id == MEDIA_EVENT_EXPORT_CREATE_FILE && data) {
            files.emplace_back(static_cast<const ExportCreateFileEventData*>(data)->path);
            videoTranscoded.push_back(static_cast<const ExportCreateFileEventData*>(data)->videoTranscoded);
        }
        if (id == MEDIA_EVENT_EXPORT_QUERY_FISHEYE_CONFIG && data) {
            // The exporter's own record: the sink answers in it.
            auto* q = static_cast<ExportQueryFisheyeConfigEventData*>(const_cast<void*>(data));
            queried.push_back(*q);
            if (answerFisheye) {
                q->answered = 1;
                const float lens[4] = {0.5f, 0.5f, 90.0f, 0.0f};
                std::memcpy(q->lens, lens, sizeof lens);
            }
        }
        if (id == MEDIA_EVENT_EXPORT_ERROR || id == MEDIA_EVENT_EXPORT_COMPLETE)
            ended = true;
        cv.notify_all();
        return 0;
    }
    // Waits for the completion or the error event.
    bool WaitEnd(int timeoutMs)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ended; });
    }
    bool WaitFor(uint32_t id, int timeoutMs)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return std::count(ids.begin(), ids.end(), id) > 0; });
    }
    size_t Count(uint32_t id)
    {
        std::lock_guard lock(m);
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
    }

    std::atomic<uint32_t> refs{0};
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> ids;
    std::vector<int32_t> percents;
    std::vector<std::string> files;
    std::vector<uint8_t> videoTranscoded;
    std::vector<ExportQueryFisheyeConfigEventData> queried;
    bool answerFisheye = false;
    uint32_t error = 0;
    bool ended = false;
};

// Camera 1: H.264 with two B-frames and AAC, two spans 20 s apart. Camera 2:
// H.264 without B-frames or audio, continuous, with two holes inside its
// span: frames recorded from t0 + 20 s on come 9960 ms later (10 s after the
// group's last frame at + 19.96 s), and from t0 + 40 s on 9959 ms later still
// (9.999 s after the last frame). Camera 3: H.265 with B-frames. Camera 4:
// JPEG pictures with 7 bytes after each end marker, filed under the
// encrypted-JPEG code "zJPG" though plain (as cameras that do not encrypt
// send them). Camera 5: AAC at 16 kHz, from t0 + 30 s on at 8 kHz. Camera 6:
// AV1. Camera 7: a fisheye camera on a wall (lens type 1), its tag list the
// groups' codec data. Camera 8: JPEG pictures with a restart marker after
// every MCU row, under the plain code "QIVG".
std::string WriteScenario(int64_t t0)
{
    const std::string spans =
        "[[" + std::to_string(t0) + "," + std::to_string(t0 + 60000) + "],[" + std::to_string(t0 + 80000) + ",0]]";
    const std::string gaps =
        "[[" + std::to_string(t0 + 20000) + ",9960],[" + std::to_string(t0 + 40000) + ",9959]]";
    const std::string text = R"({"name": "export", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "cameras": [
        {"channel": 1, "name": "Gate", "live_type": 101, "audio": "aac", "recordings": )" +
                             spans + R"(,
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2}]},
        {"channel": 2, "name": "Yard", "live_type": 101, "recordings": [[)" +
                             std::to_string(t0) + R"(, 0]], "gaps": )" + gaps + R"(,
         "streams": [{"index": 0, "codec": "h264", "width": 352, "height": 288, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 0}]},
        {"channel": 3, "name": "Dock", "live_type": 101,
         "streams": [{"index": 0, "codec": "h265", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2}]},
        {"channel": 4, "name": "Hall", "live_type": 101,
         "streams": [{"index": 0, "codec": "mjpeg", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 2, "trailer": 7, "fourcc": "zJPG"}]},
        {"channel": 5, "name": "Yard 2", "live_type": 101, "audio": "aac",
         "audio_change": {"at": )"+std::to_string(t0 + 30000)+R"(, "rate": 8000},
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 0}]},
        {"channel": 6, "name": "Roof", "live_type": 101,
         "streams": [{"index": 0, "codec": "av1", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 2}]},
        {"channel": 7, "name": "Lobby", "live_type": 101, "fisheye": true, "fisheye_lens": 1, "fisheye_mount": 2,
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 320, "fps": 25, "gop": 25,
                      "seconds": 2, "fisheye": true}]},
        {"channel": 8, "name": "Stairs", "live_type": 101,
         "streams": [{"index": 0, "codec": "mjpeg", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 2, "restart": 1}]}]},
      {"name": "center1", "type": 7, "version": "2.1.0.0", "cameras": [],
       "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
       "autonomies": [{"server": "nvr1", "mode": "orv_pro", "id": "auto-nvr1"}]}]})";
    const auto path = fs::temp_directory_path() / ("export-servers-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << text;
    return path.string();
}

struct Kind {
    const char* name;
    int32_t type;
    bool keepsFramesBeforeStart; // the pro exporter writes a GOP from its key frame
    int64_t gapMs;               // the gap threshold of the time stamps
};

class ServerExporters : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        s_t0 = NowMs() / 1000 * 1000 - 600000;
        s_sim = orvsim::Simulator::start(WriteScenario(s_t0));
        s_sid = orvsim::adminSessionId(s_sim->httpPort());
        hosttest::LoadEngine(&s_library, &s_create, &s_service);
    }
    static void TearDownTestSuite()
    {
        if (s_service)
            s_service->Release();
        s_service = nullptr;
        s_sim.reset();
    }

    void SetUp() override
    {
        if (!s_sim || !s_create)
            GTEST_SKIP() << "no simulator or library";
        s_sim->control("DELETE", "/faults");
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_folder = (fs::temp_directory_path() / ("export-servers-" + std::to_string(::getpid()) + "-" + name)).string();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        if (m_exporter) {
            m_exporter->Stop();
            if (m_store)
                m_store->Release();
            EXPECT_EQ(m_exporter->Release(), 0u);
            m_exporter = nullptr;
        }
        EXPECT_EQ(m_sink.refs, 0u);
        if (!HasFailure())
            fs::remove_all(m_folder);
    }

    // The Center's token for camera records of types 232 and 332.
    static std::string CenterToken()
    {
        const auto reply = orvsim::httpRequest(s_sim->httpPort("center1"), "POST",
                                               "/orvcenter/auth/token?grant_type=password&username=admin&password=YWRtaW4=");
        const size_t at = reply.body.find("\"access_token\"");
        if (at == std::string::npos)
            return {};
        const size_t q1 = reply.body.find('"', reply.body.find(':', at) + 1);
        return reply.body.substr(q1 + 1, reply.body.find('"', q1 + 1) - q1 - 1);
    }

    static CenterPlaybackMediaSourceInfo Record(int32_t channel, int64_t begin, int64_t end)
    {
        CenterPlaybackMediaSourceInfo r{};
        r.type = GetParam().type;
        const auto set = [](char* field, size_t size, const std::string& text) {
            std::memset(field, 0, size);
            std::memcpy(field, text.data(), std::min(text.size(), size - 1));
        };
        r.authType = r.type == 105 ? 1 : 2;
        set(r.authToken, sizeof r.authToken, s_sid);
        set(r.credentials, sizeof r.credentials, "admin:admin");
        set(r.host, sizeof r.host, "[ 127.0.0.1 ]"); // normalised by the exporter
        r.port = static_cast<uint16_t>(s_sim->httpPort());
        set(r.channelId, sizeof r.channelId, std::to_string(channel));
        // The later generations' paths are the simulator server's.
        if (r.type == 305 || r.type == 405 || r.type == 332)
            set(r.pathPrefix, sizeof r.pathPrefix, "orvpro");
        r.dataType = 1;
        r.beginTime = begin;
        r.endTime = end;
        if (r.type == 232 || r.type == 332) {
            r.authType = 3;
            set(r.authToken, sizeof r.authToken, CenterToken());
            set(r.center.autonomyId, sizeof r.center.autonomyId, "auto-nvr1");
            set(r.center.host2, sizeof r.center.host2, "127.0.0.1");
            r.center.port2 = static_cast<uint16_t>(s_sim->httpPort("center1"));
        }
        return r;
    }

    // An exporter with the source, an MP4 file record and the sink.
    void Make(const CenterPlaybackMediaSourceInfo& record, const char* baseName = "clip",
              int32_t videoFormat = MFVF_H264, int32_t fileFormat = MFF_MP4, bool watermark = false)
    {
        ASSERT_EQ(s_create(&CLSID_MediaExporter, &IID_IQMediaExporter, reinterpret_cast<void**>(&m_exporter)), 0);
        ASSERT_EQ(m_exporter->QueryInterface(&IID_IQPropertyStore, reinterpret_cast<void**>(&m_store)), 0);
        const size_t size = (record.type == 232 || record.type == 332) ? sizeof(CenterPlaybackMediaSourceInfo)
                                                                       : sizeof(PlaybackMediaSourceInfo);
        ASSERT_EQ(m_exporter->SetMediaSource(&record, size), 0);
        MediaFileInfo file{};
        file.fileFormat = fileFormat;
        file.videoFormat = videoFormat;
        file.audioFormat = fileFormat == MFF_OVX ? MFAF_AUTO : MFAF_AAC;
        file.watermark = watermark ? 1 : 0;
        std::strncpy(file.folder, m_folder.c_str(), sizeof file.folder - 1);
        std::strncpy(file.baseName, baseName, sizeof file.baseName - 1);
        ASSERT_EQ(m_exporter->SetMediaFileInfo(&file), 0);
        ASSERT_EQ(m_exporter->SetEvent(&m_sink), 0);
        // A test's disk is often fuller than the 100 MiB default reserve.
        const uint64_t reserve = 1 << 20;
        ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_MINIMUM_DISK_SPACE, &reserve, 8), 0);
    }

    // For the next export of one test: the exporter released, the sink's
    // record and the output folder emptied.
    void Again()
    {
        if (m_exporter) {
            m_exporter->Stop();
            m_store->Release();
            m_store = nullptr;
            EXPECT_EQ(m_exporter->Release(), 0u);
            m_exporter = nullptr;
        }
        {
            std::lock_guard lock(m_sink.m);
            m_sink.ended = false;
            m_sink.ids.clear();
            m_sink.files.clear();
            m_sink.queried.clear();
            m_sink.videoTranscoded.clear();
            m_sink.error = 0;
        }
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }

    std::vector<std::string> Files()
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(m_folder))
            out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    static inline std::unique_ptr<orvsim::Simulator> s_sim;
    static inline std::string s_sid;
    static inline int64_t s_t0 = 0;
    static inline void* s_library = nullptr;
    static inline PFN_ZPlayerCreateInstance s_create = nullptr;
    static inline IQMediaService* s_service = nullptr;

    std::string m_folder;
    Sink m_sink;
    IQMediaExporter* m_exporter = nullptr;
    IQPropertyStore* m_store = nullptr;
};

} // namespace

// A range from a key frame to a key frame: every picture of it, the one at
// the range end included, and the audio; B-frame pictures in rising
// presentation order with rising decoding times.
TEST_P(ServerExporters, CopiesARangeIntoAnMp4File)
{
    const int64_t start = s_t0 + 10000;
    const int64_t end = start + 6000;
    Make(Record(1, start, end));
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(90000));
    ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
    EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_ERROR), 0u);
    EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_CREATE_FILE), 1u);
    for (int32_t p : m_sink.percents)
        EXPECT_LE(p, 99);
    EXPECT_FALSE(m_sink.percents.empty());

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename(), "clip.mp4");
    const Stream video = Probe(files[0], "v:0");
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    // 25 pictures a second from the key frame at the start to the one at the end.
    EXPECT_EQ(video.pts.size(), 6u * 25u + 1u);
    const auto shown = Sorted(video.pts);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_GT(shown[i], shown[i - 1]) << i;
    for (size_t i = 1; i < video.dts.size(); ++i)
        EXPECT_GT(video.dts[i], video.dts[i - 1]) << i;
    ASSERT_FALSE(shown.empty());
    // Within a frame interval (the writer's own time base and start).
    EXPECT_NEAR(double(shown.back() - shown.front()), 6000.0, 40.0);
    ASSERT_FALSE(video.key.empty());
    EXPECT_TRUE(video.key.front());
    // Copied with its B-frames: the presentation times go back in the
    // file's order, none after its decoding time.
    ASSERT_EQ(m_sink.videoTranscoded.size(), 1u);
    EXPECT_EQ(m_sink.videoTranscoded[0], 0) << "B-frames are copied, not re-encoded";
    EXPECT_FALSE(std::is_sorted(video.pts.begin(), video.pts.end()));
    ASSERT_EQ(video.dts.size(), video.pts.size());
    for (size_t i = 0; i < video.pts.size(); ++i)
        EXPECT_LE(video.dts[i], video.pts[i]) << i;

    const Stream audio = Probe(files[0], "a:0");
    EXPECT_EQ(audio.codec, "aac");
    ASSERT_GT(audio.pts.size(), 10u);
    const auto heard = Sorted(audio.pts);
    EXPECT_GT(heard.back() - heard.front(), 5800); // the range's 6 s of sound
    // The writer's own tag, which every exported MP4 file carries.
    EXPECT_EQ(ProgramOutput("ffprobe -v error -show_entries format_tags=Copyright -of default=nw=1:nk=1 '" + files[0] +
                            "'"),
              "ORV Client\n");
}

// A range that starts inside a group: the first generation's and the
// Center's exporters skip up to the range start and drop the group's other
// frames, so the file begins at the next key frame; the pro exporter writes
// the whole group from its key frame on.
TEST_P(ServerExporters, RangeStartingInsideAGroup)
{
    const int64_t start = s_t0 + 30500;
    const int64_t end = s_t0 + 34000;
    Make(Record(1, start, end));
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(90000));
    ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const Stream video = Probe(files[0], "v:0");
    const size_t seconds = GetParam().keepsFramesBeforeStart ? 4 : 3;
    EXPECT_EQ(video.pts.size(), seconds * 25u + 1u);
}

// A range inside one group, after its key frame: the first generation's and
// the Center's exporters write no picture, and the sound of the range alone
// (no file to take it) is no export: 0xD1040303 and no file. The pro
// exporter writes the group from its key frame.
TEST_P(ServerExporters, RangeInsideAGroupWithoutItsKeyFrame)
{
    const int64_t start = s_t0 + 30300;
    Make(Record(1, start, start + 400));
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(90000));
    if (GetParam().keepsFramesBeforeStart) {
        ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
        const auto files = Files();
        ASSERT_EQ(files.size(), 1u);
        // From the key frame at + 30 s to the range end at + 30.7 s (the
        // buffer evens the group's times, so the count is not fixed to the
        // 40 ms grid: 17 to 19 pictures). The frames come in decoding order:
        // the last may be the reference frame that the B-frames before the
        // range end need, shown up to two frame intervals after it.
        const auto shown = Sorted(Probe(files[0], "v:0").pts);
        EXPECT_GE(shown.size(), 17u);
        EXPECT_LE(shown.size(), 19u);
        ASSERT_FALSE(shown.empty());
        EXPECT_LE(shown.back() - shown.front(), 700 + 2 * 40);
    } else {
        EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 0u);
        EXPECT_EQ(m_sink.error, kNoFrames) << std::hex << m_sink.error;
        EXPECT_TRUE(Files().empty());
    }
}

// The gap rule: a key frame 10 s (the Center's 1 s) or more after the last
// written frame has the gap taken out of the times; 9.999 s stays.
TEST_P(ServerExporters, TakesOutGapsFromTheThresholdOn)
{
    const int64_t start = s_t0 + 15000;
    // Recorded + 25 s lies after both holes: 9960 + 9959 ms later.
    const int64_t end = s_t0 + 45000 + 9960 + 9959;
    Make(Record(2, start, end));
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(90000));
    ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const Stream video = Probe(files[0], "v:0");
    // 30 s of recorded pictures and the one at the end.
    EXPECT_EQ(video.pts.size(), 30u * 25u + 1u);
    const auto shown = Sorted(video.pts);
    std::vector<int64_t> jumps;
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i], shown[i - 1]) << i;
        if (shown[i] - shown[i - 1] > 100)
            jumps.push_back(shown[i] - shown[i - 1]);
    }
    // A hole taken out takes the key frame after it up to the frame before
    // it (the writer keeps the times rising): one frame interval less.
    const double recorded = 30000.0 - 40.0;
    if (GetParam().gapMs == 10000) {
        // The 10 s hole is gone, the 9.999 s one kept.
        ASSERT_EQ(jumps.size(), 1u);
        EXPECT_NEAR(double(jumps[0]), 9999.0, 2.0);
        EXPECT_NEAR(double(shown.back() - shown.front()), recorded + 9959.0, 5.0);
    } else {
        EXPECT_TRUE(jumps.empty()) << jumps.front();
        EXPECT_NEAR(double(shown.back() - shown.front()), recorded - 40.0, 5.0);
    }
}

// A small maximum file size: the file is finished after the frame that
// crossed it and the next key frame opens name_001, name_002, ...; nothing
// is lost between them.
TEST_P(ServerExporters, SplitsFilesAtTheMaximumSize)
{
    const int64_t start = s_t0 + 20000;
    const int64_t end = start + 8000;
    Make(Record(1, start, end), "part");
    const uint64_t maximum = 60000;
    ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_MAXIMUM_FILE_SIZE, &maximum, 8), 0);
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(90000));
    ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
    const auto files = Files();
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_CREATE_FILE), files.size());
    EXPECT_EQ(fs::path(files[0]).filename(), "part.mp4");
    EXPECT_EQ(fs::path(files[1]).filename(), "part_001.mp4");
    size_t pictures = 0;
    for (const auto& f : files) {
        const Stream v = Probe(f, "v:0");
        ASSERT_FALSE(v.key.empty()) << f;
        EXPECT_TRUE(v.key.front()) << f;
        pictures += v.pts.size();
    }
    // Pictures between a crossing and the next key frame are dropped, whole
    // groups are not: at least the key frames of all groups are there.
    EXPECT_GT(pictures, 8u * 25u / 2u);
}

// Failures come as one error event with the code; nothing is left running.
TEST_P(ServerExporters, ReportsEmptyRangesRefusalsAndStalls)
{
    struct Row {
        const char* what;
        int64_t start, end;
        const char* fault; // JSON of a simulator fault, or null
        uint32_t code;
        uint64_t reserve = 1 << 20; // setting 30006
    };
    const bool gen1 = GetParam().type == 105;
    const Row rows[] = {
        {"between the spans", s_t0 + 71000, s_t0 + 79000, nullptr, kNoFrames},
        {"refused session", s_t0 + 10000, s_t0 + 20000,
         gen1 ? nullptr : R"({"kind":"return_code","code":-1828651002,"count":-1,"cmd":"open"})", kRefused},
        {"stalled stream", s_t0 + 10000, s_t0 + 50000, R"({"kind":"stall","cmd":"get","after":1})", kStalled},
        {"reserve above the free space", s_t0 + 10000, s_t0 + 20000, nullptr, kDiskReserve, uint64_t(1) << 62},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        s_sim->control("DELETE", "/faults");
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        if (row.fault)
            s_sim->control("POST", "/faults", row.fault);
        auto record = Record(1, row.start, row.end);
        if (gen1 && row.code == kRefused)
            std::strcpy(record.credentials, "admin:wrong");
        {
            std::lock_guard lock(m_sink.m);
            m_sink.ended = false;
            m_sink.ids.clear();
            m_sink.error = 0;
        }
        Make(record);
        ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_MINIMUM_DISK_SPACE, &row.reserve, 8), 0);
        const uint32_t getStreamMs = 3000;
        ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_GET_STREAM_TIMEOUT, &getStreamMs, 4), 0);
        ASSERT_EQ(m_exporter->Start(), 0);
        ASSERT_TRUE(m_sink.WaitEnd(60000));
        EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_ERROR), 1u);
        EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 0u);
        EXPECT_EQ(m_sink.error, row.code) << std::hex << m_sink.error;
        m_exporter->Stop();
        EXPECT_TRUE(Files().empty() || row.code == kStalled);
        m_store->Release();
        m_store = nullptr;
        EXPECT_EQ(m_exporter->Release(), 0u);
        m_exporter = nullptr;
    }
}

// JPEG pictures (each with bytes after its end marker) copied into an AVI
// file: the completion and every picture of the range, each of which
// decodes.
TEST_P(ServerExporters, CopiesJpegPicturesIntoAnAviFile)
{
    const int64_t start = s_t0 + 50000;
    Make(Record(4, start, start + 2000), "pictures", MFVF_MJPEG, MFF_AVI);
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(30000));
    ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
    EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_ERROR), 0u);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename(), "pictures.avi");
    const Stream video = Probe(files[0], "v:0");
    EXPECT_EQ(video.codec, "mjpeg");
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_EQ(video.pts.size(), 2u * 25u + 1u);
    // Every picture is a key frame.
    EXPECT_EQ(std::count(video.key.begin(), video.key.end(), true), std::ptrdiff_t(video.key.size()));
    // Every picture decodes.
    const std::string decoded = ProgramOutput("ffmpeg -v error -i '" + files[0] + "' -f null - 2>&1");
    EXPECT_TRUE(decoded.empty()) << decoded;
}

// AV1 ("qAV1") copied into an MP4 file: every picture of the range.
TEST_P(ServerExporters, CopiesAnAv1RecordingIntoAnMp4File)
{
    const int64_t start = s_t0 + 50000;
    Make(Record(6, start, start + 2000), "clip", MFVF_AV1);
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(90000));
    ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const Stream video = Probe(files[0], "v:0");
    EXPECT_EQ(video.codec, "av1");
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_EQ(video.pts.size(), 2u * 25u + 1u);
    const std::string decoded = ProgramOutput("ffmpeg -v error -i '" + files[0] + "' -f null - 2>&1");
    EXPECT_TRUE(decoded.empty()) << decoded;
}

// H.265 while the media service forbids it: 0xD1040004 with one
// unsupported-format event and no file; allowed, it exports.
TEST_P(ServerExporters, HevcFollowsTheMediaServiceSwitch)
{
    IQPropertyStore* service = nullptr;
    ASSERT_GE(s_service->QueryInterface(&IID_IQPropertyStore, reinterpret_cast<void**>(&service)), 0);
    const int64_t start = s_t0 + 50000;
    for (const uint8_t on : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(on ? "allowed" : "forbidden");
        ASSERT_GE(service->SetValue(MEDIA_SERVICE_PROP_ENABLE_HEVC, &on, 1), 0);
        {
            std::lock_guard lock(m_sink.m);
            m_sink.ended = false;
            m_sink.ids.clear();
            m_sink.error = 0;
        }
        if (m_exporter) {
            m_store->Release();
            m_store = nullptr;
            EXPECT_EQ(m_exporter->Release(), 0u);
            m_exporter = nullptr;
        }
        Make(Record(3, start, start + 2000), "clip", MFVF_H265);
        ASSERT_EQ(m_exporter->Start(), 0);
        ASSERT_TRUE(m_sink.WaitEnd(90000));
        if (on) {
            EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
            const auto files = Files();
            ASSERT_EQ(files.size(), 1u);
            const Stream video = Probe(files[0], "v:0");
            EXPECT_EQ(video.codec, "hevc");
            EXPECT_EQ(video.pts.size(), 2u * 25u + 1u);
        } else {
            EXPECT_EQ(m_sink.error, kUnsupportedVideo) << std::hex << m_sink.error;
            EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_UNSUPPORTED_FORMAT), 1u);
            EXPECT_TRUE(Files().empty());
        }
        m_exporter->Stop();
    }
    const uint8_t off = 0;
    service->SetValue(MEDIA_SERVICE_PROP_ENABLE_HEVC, &off, 1);
    service->Release();
}

// Sound whose sample rate changes inside the range: the export completes
// with every picture and sound on both sides of the change.
TEST_P(ServerExporters, ExportsAcrossAnAudioFormatChange)
{
    const int64_t start = s_t0 + 28000;
    Make(Record(5, start, start + 4000));
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(90000));
    ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Probe(files[0], "v:0").pts.size(), 4u * 25u + 1u);
    const auto heard = Sorted(Probe(files[0], "a:0").pts);
    ASSERT_FALSE(heard.empty());
    EXPECT_GT(heard.back() - heard.front(), 3000);
}

// A server that refuses the session as full (its own code) for a while: the
// control session tries again and the export completes with every frame.
TEST_P(ServerExporters, WaitsOutAFullServer)
{
    if (GetParam().type == 105)
        GTEST_SKIP() << "the first generation has no full refusal";
    s_sim->control("POST", "/faults", R"({"kind":"return_code","code":-1828651001,"count":2,"cmd":"open"})");
    const int64_t start = s_t0 + 40000;
    Make(Record(1, start, start + 2000));
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitEnd(90000));
    ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
    EXPECT_EQ(s_sim->control("GET", "/faults").find("return_code"), std::string::npos) << "both refusals were sent";
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Probe(files[0], "v:0").pts.size(), 2u * 25u + 1u);
}

// A stop while the download runs ends the export within about a second and
// no completion or error event follows.
TEST_P(ServerExporters, StopsWithinASecondWithoutAnEvent)
{
    Make(Record(1, s_t0 + 1000, s_t0 + 59000));
    // The server sends slowly: the export is still running when it stops.
    s_sim->control("POST", "/faults", R"({"kind":"stall","cmd":"get","after":3})");
    ASSERT_EQ(m_exporter->Start(), 0);
    ASSERT_TRUE(m_sink.WaitFor(MEDIA_EVENT_EXPORT_CREATE_FILE, 30000));
    const auto before = std::chrono::steady_clock::now();
    m_exporter->Stop();
    const auto took = std::chrono::steady_clock::now() - before;
    std::printf("Stop took %.1f ms\n", std::chrono::duration<double, std::milli>(took).count());
    // A Stop that waited for the stalled read would last the read time-out
    // (30 s by default; the server holds the connection for 60 s): a third
    // of it tells the two apart and leaves seconds for a loaded machine.
    EXPECT_LT(took, std::chrono::milliseconds(10000));
    EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 0u);
    EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_ERROR), 0u);
    // The file written so far is finished and readable.
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Probe(files[0], "v:0").codec, "h264");
}

// One picture of a file as 8 x 8 grey levels (ffmpeg's area scaling).
std::string GreyThumbnail(const std::string& path, double atSeconds)
{
    return ProgramOutput("ffmpeg -v error -ss " + std::to_string(atSeconds) + " -i '" + path +
                         "' -frames:v 1 -vf scale=8:8:flags=area -pix_fmt gray -f rawvideo - 2>/dev/null");
}

// A fisheye camera exported with dewarping on: the lens query (event 2105)
// names the recorded frame and the lens type of the groups' tag list, the
// sink answers it, and the file is written from the pictures the real
// libzfisheye dewarps, scaled up to 3008 x 3008: another picture than the recorded
// circle. Without an answer the recording is copied.
TEST_P(ServerExporters, DewarpsAFisheyeCameraWhenTheSinkAnswers)
{
    const int64_t start = s_t0 + 50000;
    std::vector<std::string> thumbnails; // 8 x 8 grey, dewarped then as recorded
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "answered" : "not answered");
        Again();
        m_sink.answerFisheye = answer;
        Make(Record(7, start, start + 1000), "dewarped");
        IZFisheyeCtrl* fisheye = nullptr;
        ASSERT_EQ(m_exporter->QueryInterface(&IID_IZFisheyeCtrl, reinterpret_cast<void**>(&fisheye)), 0);
        EXPECT_EQ(fisheye->SetViewType(1), 0);
        EXPECT_EQ(fisheye->SetDewarpEnabled(1), 0);
        fisheye->Release();
        ASSERT_EQ(m_exporter->Start(), 0);
        // Each dewarped picture is 3008 x 3008: under the thread checker on a
        // loaded machine this one-second export took two minutes, so the bound only
        // guards against a hang.
        ASSERT_TRUE(m_sink.WaitEnd(300000));
        ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
        ASSERT_EQ(m_sink.queried.size(), 1u) << "one lens query for the file";
        EXPECT_EQ(m_sink.queried[0].frameWidth, 320u);
        EXPECT_EQ(m_sink.queried[0].frameHeight, 320u);
        EXPECT_EQ(m_sink.queried[0].lensType, 1u);
        const auto files = Files();
        ASSERT_EQ(files.size(), 1u);
        const Stream video = Probe(files[0], "v:0");
        EXPECT_EQ(video.codec, "h264");
        EXPECT_EQ(video.pts.size(), 26u);
        ASSERT_EQ(m_sink.videoTranscoded.size(), 1u);
        thumbnails.push_back(GreyThumbnail(files[0], 0.5));
        ASSERT_EQ(thumbnails.back().size(), 64u);
        if (answer) {
            EXPECT_EQ(m_sink.videoTranscoded[0], 1);
            EXPECT_EQ(video.width, 3008);
            EXPECT_EQ(video.height, 3008);
        } else {
            EXPECT_EQ(m_sink.videoTranscoded[0], 0);
            EXPECT_EQ(video.width, 320);
            EXPECT_EQ(video.height, 320);
        }
    }
    // The same moment dewarped and as recorded: another picture, not the
    // recorded circle scaled up.
    int difference = 0;
    for (size_t i = 0; i < 64; ++i)
        difference += std::abs(int(uint8_t(thumbnails[0][i])) - int(uint8_t(thumbnails[1][i])));
    EXPECT_GT(difference / 64, 20) << "mean grey-level difference of the 8 x 8 thumbnails";
}

// Offsets and sizes of a file's video packets, in file order.
struct PacketPlace {
    int64_t pos = 0;
    int64_t size = 0;
    bool key = false;
};
std::vector<PacketPlace> VideoPackets(const std::string& path)
{
    std::vector<PacketPlace> out;
    std::istringstream lines(
        ProgramOutput("ffprobe -v error -select_streams v:0 -show_entries packet=pos,size,flags -of csv=p=0 '" + path + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto parts = Split(line);
        if (parts.size() < 3 || parts[1] == "N/A")
            continue;
        out.push_back({std::atoll(parts[1].c_str()), std::atoll(parts[0].c_str()),
                       parts[2].find('K') != std::string::npos});
    }
    return out;
}

// Every other kind of file a host asks for: re-encoded at a forced size,
// re-encoded for a drawing sink (event 2102 for every picture), the
// system's own recording file, and watermarked H.264, H.265 and AV1 MP4 and
// MJPEG AVI files that the watermark verifier of the same library accepts,
// while a copy with one byte of a picture changed fails.
TEST_P(ServerExporters, WritesEveryKindOfFile)
{
    struct Case {
        const char* name;
        int32_t channel;
        int32_t videoFormat;
        int32_t fileFormat;
        bool watermark = false;
        uint32_t forcedWidth = 0, forcedHeight = 0;
        bool drawing = false;
        const char* codec = "h264";
        int width = 320, height = 240;
        bool transcoded = false;
        const char* extension = ".mp4";
    };
    const Case cases[] = {
        {"forced size", 1, MFVF_H264, MFF_MP4, false, 640, 480, false, "h264", 640, 480, true},
        {"drawing sink", 1, MFVF_H264, MFF_MP4, false, 0, 0, true, "h264", 320, 240, true},
        {"recording file", 1, MFVF_AUTO, MFF_OVX, false, 0, 0, false, nullptr, 320, 240, false, ".ovx"},
        {"watermark h264", 1, MFVF_H264, MFF_MP4, true},
        {"watermark hevc", 3, MFVF_H265, MFF_MP4, true, 0, 0, false, "hevc"},
        {"watermark av1", 6, MFVF_AV1, MFF_MP4, true, 0, 0, false, "av1"},
        {"watermark mjpeg", 4, MFVF_MJPEG, MFF_AVI, true, 0, 0, false, "mjpeg", 320, 240, false, ".avi"},
        {"restart markers", 8, MFVF_MJPEG, MFF_AVI, false, 0, 0, false, "mjpeg", 320, 240, false, ".avi"},
        {"watermark restart markers", 8, MFVF_MJPEG, MFF_AVI, true, 0, 0, false, "mjpeg", 320, 240, false, ".avi"},
    };
    IQPropertyStore* service = nullptr;
    ASSERT_GE(s_service->QueryInterface(&IID_IQPropertyStore, reinterpret_cast<void**>(&service)), 0);
    const uint8_t on = 1, off = 0;
    ASSERT_GE(service->SetValue(MEDIA_SERVICE_PROP_ENABLE_HEVC, &on, 1), 0);
    IQWatermarkToolkit* verifier = nullptr;
    ASSERT_EQ(s_create(&CLSID_WatermarkToolkit, &IID_IQWatermarkToolkit, reinterpret_cast<void**>(&verifier)), 0);
    const int64_t start = s_t0 + 50000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Again();
        Make(Record(c.channel, start, start + 2000), "clip", c.videoFormat, c.fileFormat, c.watermark);
        if (c.forcedWidth) {
            const uint8_t force = 1;
            ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE, &force, 1), 0);
            ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE_WIDTH, &c.forcedWidth, 4), 0);
            ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE_HEIGHT, &c.forcedHeight, 4), 0);
        }
        if (c.drawing) {
            const uint8_t notify = 1;
            ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_PROCESS_VIDEO_FRAME_NOTIFY, &notify, 1), 0);
        }
        ASSERT_EQ(m_exporter->Start(), 0);
        ASSERT_TRUE(m_sink.WaitEnd(90000));
        ASSERT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_COMPLETE), 1u) << std::hex << m_sink.error;
        const auto files = Files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(fs::path(files[0]).filename(), std::string("clip") + c.extension);
        ASSERT_EQ(m_sink.videoTranscoded.size(), 1u);
        EXPECT_EQ(m_sink.videoTranscoded[0], c.transcoded ? 1 : 0);
        const size_t frames = 2u * 25u + 1u;
        const std::vector<PacketPlace> packets = VideoPackets(files[0]);
        if (c.fileFormat == MFF_OVX) {
            // Whole frames behind their 56-byte headers; bare headers fill
            // the ticks between them.
            EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](const PacketPlace& p) { return p.size > 56; }),
                      std::ptrdiff_t(frames));
            continue;
        }
        const Stream video = Probe(files[0], "v:0");
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.width, c.width);
        EXPECT_EQ(video.height, c.height);
        EXPECT_EQ(video.pts.size(), frames);
        if (c.drawing) {
            EXPECT_EQ(m_sink.Count(MEDIA_EVENT_EXPORT_PROCESS_VIDEO_FRAME), frames);
        }
        if (c.channel == 8) {
            // The pictures are copied with their restart interval and markers.
            ASSERT_FALSE(packets.empty());
            std::ifstream f(files[0], std::ios::binary);
            std::string picture(size_t(packets[0].size), '\0');
            f.seekg(packets[0].pos);
            f.read(picture.data(), packets[0].size);
            EXPECT_NE(picture.find("\xFF\xDD\x00\x04"), std::string::npos) << "restart interval";
            EXPECT_NE(picture.find("\xFF\xD0"), std::string::npos) << "first restart marker";
        }
        // dav1d names the AV1 record's metadata type, which it does not know.
        const std::string decoded = ProgramOutput("ffmpeg -v error -i '" + files[0] +
                                                  "' -f null - 2>&1 | grep -v -e 'Unknown Metadata OBU type' -e 'Last message repeated'");
        EXPECT_TRUE(decoded.empty()) << decoded;
        if (!c.watermark)
            continue;
        EXPECT_EQ(verifier->VerifyFile(files[0].c_str()), 0);
        EXPECT_EQ(verifier->CheckFile(files[0].c_str()), 0);
        // One byte of the picture after the first (a P-frame where there are
        // any): in the middle, or for a JPEG picture the first byte of its
        // scan data (the block checksums cover a third of each stride).
        ASSERT_GT(packets.size(), 2u);
        const PacketPlace& target = packets[1];
        const std::string altered = m_folder + "/altered" + c.extension;
        fs::copy_file(files[0], altered);
        {
            std::fstream f(altered, std::ios::in | std::ios::out | std::ios::binary);
            std::string picture(size_t(target.size), '\0');
            f.seekg(target.pos);
            f.read(picture.data(), target.size);
            int64_t at = target.size / 2;
            if (const size_t sos = picture.find("\xFF\xDA"); c.fileFormat == MFF_AVI && sos != std::string::npos &&
                                                              sos + 4 < picture.size())
                at = int64_t(sos + 2 + (uint8_t(picture[sos + 2]) << 8 | uint8_t(picture[sos + 3])));
            ASSERT_LT(at, target.size);
            f.seekp(target.pos + at);
            f.put(char(picture[size_t(at)] ^ 0x5A));
        }
        EXPECT_NE(verifier->VerifyFile(altered.c_str()), 0) << "an altered picture verifies";
    }
    verifier->Release();
    service->SetValue(MEDIA_SERVICE_PROP_ENABLE_HEVC, &off, 1);
    service->Release();
}

INSTANTIATE_TEST_SUITE_P(Exporters, ServerExporters,
                         ::testing::Values(Kind{"Orv105", 105, false, 10000}, Kind{"OrvPro205", 205, true, 10000},
                                           Kind{"OrvPro305", 305, true, 10000}, Kind{"OrvPro405", 405, true, 10000},
                                           Kind{"Center232", 232, false, 1000}, Kind{"Center332", 332, false, 1000}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return info.param.name; });
