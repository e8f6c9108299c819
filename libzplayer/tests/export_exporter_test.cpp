// The exporter object against a recording playback exporter plugged into its
// registration point: the record and setting rules as tables with their log
// texts, what Start hands the playback exporter (source, sink, file record,
// settings in order, the fisheye state from the real libzfisheye), the
// failure paths of Start, the token reaching a running export, and events
// relayed from an export thread while the host's sink is being replaced.
#include "export/mediaexporter.h"

#include "engine_test_support.h"

#include <zcom/zcom_ext.h>
#include <zplayer/exporterinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zplayer;

namespace {

// Kept as literals, so the tests compare against the numeric values and not against whatever the
// library's own names currently stand for.
constexpr ZRESULT kInvalidArg = ZCOM_CODE(0xD1000003);
constexpr ZRESULT kNoInterface = ZCOM_CODE(0xD1000004);
constexpr ZRESULT kPointer = ZCOM_CODE(0xD1000005);
constexpr ZRESULT kNotSupported = ZCOM_CODE(0xD100000A);
constexpr ZRESULT kTooSmall = ZCOM_CODE(0xD100000B);
constexpr ZRESULT kNothing = ZCOM_CODE(0xD100FFFF);

// ------------------------------------------------------------ records

PlaybackMediaSourceInfo ServerRecord(int32_t type)
{
    // Zeroed first, so the tail of each string and the unset fields are known when tests compare
    // whole records with memcmp.
    PlaybackMediaSourceInfo r{};
    r.type = type;
    r.authType = 2;
    std::strcpy(r.authToken, "session-token");
    std::strcpy(r.credentials, "user:secret");
    std::strcpy(r.host, "127.0.0.1");
    r.port = 8080;
    std::strcpy(r.channelId, "1");
    r.dataType = 1;
    r.beginTime = 1700000000000LL;
    r.endTime = 1700000060000LL;
    return r;
}

CenterPlaybackMediaSourceInfo CenterRecord(int32_t type)
{
    CenterPlaybackMediaSourceInfo r{};
    // Fills the shared first part by assigning through the base class; the center fields follow
    // it. The long form is 2736 bytes and its first 2408 are a complete server record, so one
    // buffer can serve both forms in the tables below.
    static_cast<PlaybackMediaSourceInfo&>(r) = ServerRecord(type);
    std::strcpy(r.center.autonomyId, "guid");
    std::strcpy(r.center.host2, "127.0.0.1");
    r.center.port2 = 9090;
    return r;
}

// The defaults give a record that passes validation for MP4 with H.264. Folder and base name are
// filled because an empty one is refused, so a test that wants that case has to blank the field
// itself.
MediaFileInfo FileRecord(int32_t file, int32_t video, int32_t audio = MFAF_AUTO, int32_t size = MFVS_AUTO,
                         uint8_t watermark = 0)
{
    MediaFileInfo f{};
    f.fileFormat = file;
    f.videoFormat = video;
    f.audioFormat = audio;
    std::strcpy(f.folder, "/tmp/out/");
    std::strcpy(f.baseName, "clip");
    f.videoSize = size;
    f.keepAspectRatio = 1;
    f.watermark = watermark;
    return f;
}

// ------------------------------------------------------------ host sink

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
    // Deletes nothing, since the sink belongs to the test. Reaching 0 sets released, and a later
    // AddRef doesn't clear it, so a sink whose count has dropped to 0 must not be installed again
    // or OnEvent reports a failure.
    uint32_t Release() override
    {
        const uint32_t n = --refs;
        if (n == 0)
            released = true;
        return n;
    }
    // Runs on the export thread. The four vectors grow together under the mutex, so index i in
    // each of them describes the same event.
    ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override
    {
        EXPECT_FALSE(released.load()) << "an event reached a released sink";
        std::lock_guard lock(m);
        senders.push_back(sender);
        ids.push_back(id);
        int32_t value = 0;
        // Reads four bytes whenever data is set, whatever size says: export events come with a
        // value but a size of 0. A sender must therefore point at no less than an int32_t.
        if (data)
            std::memcpy(&value, data, sizeof value);
        values.push_back(value);
        sizes.push_back(size);
        return 0;
    }
    size_t Count()
    {
        // The test thread polls this while the export thread appends, so even reading the length
        // needs the lock.
        std::lock_guard lock(m);
        return ids.size();
    }

    // Atomic because references are taken and dropped on the export thread as well as on the test
    // thread.
    std::atomic<uint32_t> refs{0};
    std::atomic<bool> released{false};
    std::mutex m;
    std::vector<IQUnknown*> senders;
    std::vector<uint32_t> ids;
    std::vector<int32_t> values;
    std::vector<uint64_t> sizes;
};

// A host object without IQMediaEvent.
class NotASink final : public IQUnknown {
public:
    ZRESULT QueryInterface(const ZIID*, void** out) override
    {
        *out = nullptr;
        return kNoInterface;
    }
    // Fixed counts will do, because the object is a local and its QueryInterface hands out no
    // reference that would have to be tracked.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

// ------------------------------------------------------------ fake playback exporter

struct FakeScript {
    ZRESULT createResult = 0;
    ZRESULT validateResult = 0;
    ZRESULT setSourceResult = 0;
    ZRESULT setFileResult = 0;
    ZRESULT startResult = 0;
    int events = 0; // progress events the export thread fires, then 2104; kUntilStopped: no end
};

// Progress events until the host's Stop, never the completion: a test that
// waits for an event at a sink set late still gets one however the threads
// are scheduled.
constexpr int kUntilStopped = -1;

// What the fakes of one test were asked to do. It belongs to the fixture and outlives the single
// fakes, so calls made on one that is already destroyed can still be checked.
struct FakeLog {
    std::mutex m;
    std::vector<std::string> calls;
    // Settings are recorded here as id and copied bytes, in order of arrival, and do not appear in
    // calls. That is why the expected call lists below show no SetValue.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> values;
    std::vector<uint8_t> source;
    MediaFileInfo file{};
    int alive = 0;
    int validated = 0;
    void Call(std::string c)
    {
        std::lock_guard lock(m);
        calls.push_back(std::move(c));
    }
};

// Create and Validate are static functions without an object to carry state, so script and log are
// reached through globals. g_log must point at a log before the first fake is constructed and
// until the last one is destroyed.
FakeScript g_script;
FakeLog* g_log = nullptr;
class FakePlaybackExporter;
FakePlaybackExporter* g_lastFake = nullptr; // the newest live one

// Stands in for a playback exporter but inherits the real fisheye implementation, so the state
// handed over by the exporter under test can be read back from it through the ordinary getters.
class FakePlaybackExporter : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                             public IQMediaExporter,
                             public IQPropertyStore,
                             public CZoltOGLFisheyeImpl<FakePlaybackExporter> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(FakePlaybackExporter)
    ZCOM_INTERFACE_ENTRY(IQMediaExporter)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeCtrl)
    ZCOM_END_INTERFACE_MAP()

    FakePlaybackExporter()
    {
        ++g_log->alive;
        g_lastFake = this;
    }
    ~FakePlaybackExporter()
    {
        // Clears the pointer only if it still means this object; a newer fake may have replaced it
        // in the meantime.
        if (g_lastFake == this)
            g_lastFake = nullptr;
        // Destroying a joinable std::thread ends the whole program, so this names the cause before
        // that happens.
        EXPECT_FALSE(m_thread.joinable()) << "destroyed while its export thread runs";
        --g_log->alive;
    }
    ZRESULT FinalConstruct() { return InitializeFisheye(); }

    ZRESULT SetEvent(IQUnknown* sink) override
    {
        // A null sink, or one without IQMediaEvent, leaves this pointer empty, which removes the
        // current sink. The null case is logged under its own text so tests can see the sink being
        // withdrawn.
        zcom::ComPtr<IQMediaEvent> s;
        if (sink)
            sink->QueryInterface(&IQMediaEvent::kIid, s.PutVoid());
        g_log->Call(sink ? "SetEvent" : "SetEvent(null)");
        // The same mutex guards the copy in Fire, so the export thread sees either the old sink or
        // the new one.
        std::lock_guard lock(ObjectMutex());
        m_sink = s;
        return 0;
    }
    bool IsMediaSourceTypeSupported(int32_t) override { return true; }
    ZRESULT SetMediaSource(const void* record, size_t size) override
    {
        g_log->Call("SetMediaSource");
        // Call has already taken and freed this non-recursive mutex. Locking before that call
        // would deadlock.
        std::lock_guard lock(g_log->m);
        g_log->source.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
        return g_script.setSourceResult;
    }
    ZRESULT GetMediaSource(void*, size_t*) override { return kNothing; }
    ZRESULT SetMediaFileInfo(const MediaFileInfo* info) override
    {
        g_log->Call("SetMediaFileInfo");
        g_log->file = *info;
        return g_script.setFileResult;
    }
    const MediaFileInfo* GetMediaFileInfo() override { return &g_log->file; }
    ZRESULT Start() override
    {
        g_log->Call("Start");
        // A scripted failure returns before a thread exists, so the Stop that follows has nothing
        // to join.
        if (ZFAILED(g_script.startResult))
            return g_script.startResult;
        // Must come before the thread starts, or a flag left from an earlier Stop would end the
        // new run at once.
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
        return g_script.startResult;
    }
    void Stop() override
    {
        g_log->Call("Stop");
        // The flag has to be set before the join: with kUntilStopped nothing else ends Run, and
        // the join would wait forever. The joinable check lets Stop follow a failed Start or
        // another Stop.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ZRESULT GetExportStatus(ExportStatusInfo* status) override
    {
        // Answers with a fixed path and count, so a test can tell that the status came from here
        // and passed through the exporter.
        std::memset(status, 0, sizeof *status);
        std::strcpy(status->path, "/tmp/out/clip.mp4");
        status->bytesWritten = 4242;
        return 0;
    }
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override
    {
        // Locks directly and adds nothing to calls; the bytes are copied because the caller's
        // buffer may be gone when the test looks.
        std::lock_guard lock(g_log->m);
        const auto* p = static_cast<const uint8_t*>(data);
        g_log->values.emplace_back(id, std::vector<uint8_t>(p, p + size));
        return 0;
    }
    ZRESULT GetValue(int32_t, void*, uint32_t) override { return kNotSupported; }

    static ZRESULT Create(IQMediaExporter** out)
    {
        // Fails before an object is made, so neither the call log nor the alive count changes.
        if (ZFAILED(g_script.createResult))
            return g_script.createResult;
        return zcom_ext::CreateComObject<FakePlaybackExporter>(&IQMediaExporter::kIid, reinterpret_cast<void**>(out));
    }
    // Ignores the record and returns the scripted code. The counter tells a test whether a record
    // went through this check at all.
    static ZRESULT Validate(const void*)
    {
        ++g_log->validated;
        return g_script.validateResult;
    }

private:
    void Run()
    {
        // With events at 3 the sink gets progress 0, 1 and 2 and then the completion; with the
        // default 0 it gets the completion alone. An endless run repeats the values 0 to 99, and a
        // run that sees the stop flag at the end sends no completion.
        const bool endless = g_script.events == kUntilStopped;
        for (int64_t i = 0; (endless || i < g_script.events) && !m_stop; ++i)
            Fire(MEDIA_EVENT_EXPORT_PROGRESS, static_cast<int32_t>(i % 100));
        if (!m_stop)
            Fire(MEDIA_EVENT_EXPORT_COMPLETE, 0);
    }
    void Fire(uint32_t id, int32_t value)
    {
        // Takes its own reference under the lock and calls the sink after letting go. The
        // reference keeps the sink held during OnEvent even if SetEvent replaces it meanwhile, and
        // a slow sink doesn't block SetEvent.
        zcom::ComPtr<IQMediaEvent> sink;
        {
            std::lock_guard lock(ObjectMutex());
            sink = m_sink;
        }
        if (sink)
            sink->OnEvent(static_cast<IQMediaExporter*>(this), id, &value, 0);
    }

    zcom::ComPtr<IQMediaEvent> m_sink;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        enginetest::EngineLogCapture();
        // Set before anything can create a fake, whose constructor already writes through this
        // pointer.
        g_log = &m_log;
        g_script = {};
        // Replaces the entry of each kind and keeps the one it returns for TearDown. The
        // registration is global, so without the restore a later test would still reach these
        // fakes.
        for (int k = 0; k < kPlaybackExporterKinds; ++k)
            m_saved[k] = SetPlaybackExporter(static_cast<PlaybackExporterKind>(k),
                                             {&FakePlaybackExporter::Create, &FakePlaybackExporter::Validate});
        ASSERT_EQ(zcom_ext::CreateComObject<CMediaExporter>(&IQMediaExporter::kIid, m_exporter.PutVoid()), 0)
            << "the exporter needs libzfisheye beside the program";
        ASSERT_EQ(m_exporter.As(m_store), 0);
    }
    void TearDown() override
    {
        // Both references must go before the alive check, as the exporter may still hold a fake.
        // g_log is cleared last because a fake's destructor uses it.
        m_store.Reset();
        m_exporter.Reset();
        EXPECT_EQ(m_log.alive, 0) << "a playback exporter was not released";
        for (int k = 0; k < kPlaybackExporterKinds; ++k)
            SetPlaybackExporter(static_cast<PlaybackExporterKind>(k), m_saved[k]);
        g_log = nullptr;
    }
    // The engine's log lines written while f runs.
    template <class F> std::string LogOf(F f)
    {
        // The capture only grows, so its length before the call marks where the new text begins.
        // Lines that another thread writes during f are included too.
        const size_t before = enginetest::EngineLogCapture().Text().size();
        f();
        return enginetest::EngineLogCapture().Text().substr(before);
    }
    std::vector<std::string> Calls()
    {
        // Returns a copy taken under the lock, so the caller can compare it while an export thread
        // is running.
        std::lock_guard lock(m_log.m);
        return m_log.calls;
    }
    // The least that lets Start succeed: a server source of type 305 and an MP4 file record. It
    // also passes the fake's Validate once, which matters to tests that read that counter.
    void Configure()
    {
        const auto source = ServerRecord(305);
        ASSERT_EQ(m_exporter->SetMediaSource(&source, sizeof source), 0);
        const auto file = FileRecord(MFF_MP4, MFVF_H264);
        ASSERT_EQ(m_exporter->SetMediaFileInfo(&file), 0);
    }

    FakeLog m_log;
    PlaybackExporterEntry m_saved[kPlaybackExporterKinds];
    zcom::ComPtr<IQMediaExporter> m_exporter;
    zcom::ComPtr<IQPropertyStore> m_store;
};

} // namespace

// ------------------------------------------------------------ output-file records

TEST(ExporterFileRecord, ValidationTable)
{
    struct Row {
        MediaFileInfo info;
        bool valid;
        const char* what;
    };
    // Takes the record by value and returns the changed copy, so a row can spoil a single field
    // inside the table's initialiser.
    auto with = [](MediaFileInfo f, auto change) {
        change(f);
        return f;
    };
    // Auto and the recording file format take no watermark, and auto also refuses a video format,
    // AAC or a size. AVI takes MJPEG, MPEG-4 and H.264, with the watermark accepted for MJPEG and
    // refused for H.264. MP4 takes MPEG-4, H.264, H.265 and AV1, with the watermark refused for
    // MPEG-4. Audio isn't checked for those two: 77 passes.
    const Row rows[] = {
        {FileRecord(MFF_AUTO, MFVF_AUTO, MFAF_NONE), true, "auto, no audio"},
        {FileRecord(MFF_AUTO, MFVF_AUTO, MFAF_AUTO), true, "auto, audio"},
        {FileRecord(MFF_OVX, MFVF_AUTO, MFAF_AUTO), true, "recording file"},
        {FileRecord(MFF_AUTO, MFVF_H264), false, "auto re-encoded"},
        {FileRecord(MFF_AUTO, MFVF_AUTO, MFAF_AAC), false, "auto with AAC"},
        {FileRecord(MFF_AUTO, MFVF_AUTO, MFAF_AUTO, MFVS_720P), false, "auto with a size"},
        {FileRecord(MFF_AUTO, MFVF_AUTO, MFAF_AUTO, MFVS_AUTO, 1), false, "auto with watermark"},
        {FileRecord(MFF_OVX, MFVF_AUTO, MFAF_AUTO, MFVS_AUTO, 1), false, "recording file with watermark"},
        {FileRecord(MFF_AVI, MFVF_MJPEG), true, "AVI MJPEG"},
        {FileRecord(MFF_AVI, MFVF_MPEG4), true, "AVI MPEG-4"},
        {FileRecord(MFF_AVI, MFVF_H264, MFAF_AAC, MFVS_1080P), true, "AVI H.264, audio unchecked"},
        {FileRecord(MFF_AVI, MFVF_NONE), false, "AVI video 0"},
        {FileRecord(MFF_AVI, MFVF_AUTO), false, "AVI same as source"},
        {FileRecord(MFF_AVI, MFVF_H265), false, "AVI H.265"},
        {FileRecord(MFF_AVI, MFVF_AV1), false, "AVI AV1"},
        {FileRecord(MFF_AVI, MFVF_MJPEG, MFAF_AUTO, MFVS_AUTO, 1), true, "AVI MJPEG watermark"},
        {FileRecord(MFF_AVI, MFVF_H264, MFAF_AUTO, MFVS_AUTO, 1), false, "AVI H.264 watermark"},
        {FileRecord(MFF_MP4, MFVF_MPEG4), true, "MP4 MPEG-4"},
        {FileRecord(MFF_MP4, MFVF_AV1, 77), true, "MP4 AV1, audio unchecked"},
        {FileRecord(MFF_MP4, MFVF_MJPEG), false, "MP4 MJPEG"},
        {FileRecord(MFF_MP4, MFVF_AUTO), false, "MP4 same as source"},
        {FileRecord(MFF_MP4, MFVF_H264, MFAF_AUTO, MFVS_AUTO, 1), true, "MP4 H.264 watermark"},
        {FileRecord(MFF_MP4, MFVF_H265, MFAF_AUTO, MFVS_AUTO, 1), true, "MP4 H.265 watermark"},
        {FileRecord(MFF_MP4, MFVF_AV1, MFAF_AUTO, MFVS_AUTO, 1), true, "MP4 AV1 watermark"},
        {FileRecord(MFF_MP4, MFVF_MPEG4, MFAF_AUTO, MFVS_AUTO, 1), false, "MP4 MPEG-4 watermark"},
        {FileRecord(MFF_NONE, MFVF_AUTO), false, "file format 0"},
        {FileRecord(5, MFVF_AUTO), false, "file format 5"},
        {FileRecord(-1, MFVF_H264), false, "file format -1"},
        {with(FileRecord(MFF_MP4, MFVF_H264), [](MediaFileInfo& f) { f.baseName[0] = 0; }), false, "no base name"},
        {with(FileRecord(MFF_MP4, MFVF_H264), [](MediaFileInfo& f) { f.folder[0] = 0; }), false, "no folder"},
    };
    // Uses EXPECT, so one wrong row doesn't hide the rest, and the text names the row.
    for (const Row& row : rows)
        EXPECT_EQ(IsValidMediaFileInfo(row.info), row.valid) << row.what;
}

TEST_F(ExporterTest, FileRecordSetKeepsTheLastValidOneAndLogs)
{
    // Has a non-default value in each choice, so the log line shows them: the three formats print
    // as 2:2:2, then folder and base name, then size 5 and the two flags as true.
    const MediaFileInfo good = FileRecord(MFF_AVI, MFVF_MJPEG, MFAF_PCM_MULAW, MFVS_720P, 1);
    std::string log = LogOf([&] { EXPECT_EQ(m_exporter->SetMediaFileInfo(&good), 0); });
    EXPECT_NE(log.find("SetMediaFileInfo(2:2:2 /tmp/out/ clip 5:true:true)"), std::string::npos) << log;
    // A second line follows once the record is stored. The refused records below must lack it.
    EXPECT_NE(log.find("SetMediaFileInfo: set file info to 2:2:2 /tmp/out/ clip 5:true:true"), std::string::npos);

    // The Part's three refused records, each leaving the stored one in place.
    MediaFileInfo noName = FileRecord(MFF_MP4, MFVF_H264);
    noName.baseName[0] = 0;
    const MediaFileInfo refused[] = {noName, FileRecord(MFF_AUTO, MFVF_AUTO, MFAF_AUTO, MFVS_AUTO, 1),
                                     FileRecord(MFF_MP4, MFVF_MJPEG)};
    for (const MediaFileInfo& f : refused) {
        log = LogOf([&] { EXPECT_EQ(m_exporter->SetMediaFileInfo(&f), kInvalidArg); });
        EXPECT_NE(log.find("SetMediaFileInfo: invalid file info."), std::string::npos) << log;
        EXPECT_EQ(log.find("set file info to"), std::string::npos);
        // A refused record must not be copied even in part, so the stored one is compared byte for
        // byte.
        EXPECT_EQ(std::memcmp(m_exporter->GetMediaFileInfo(), &good, sizeof good), 0);
    }
    EXPECT_EQ(m_exporter->SetMediaFileInfo(nullptr), kInvalidArg);
}

// ------------------------------------------------------------ source records

TEST_F(ExporterTest, SourceRecordTable)
{
    struct Row {
        int32_t type;
        size_t size;
        ZRESULT result;
        const char* line; // a log line the call writes, or null
    };
    // Types 105, 205, 305 and 405 need 2408 bytes, 232 and 332 need 2736. More is accepted (305
    // with 3000), one byte less is not. A size of 2 can't even hold the type field and is reported
    // as a size error.
    const Row rows[] = {
        {105, 2408, 0, nullptr},
        {205, 2408, 0, nullptr},
        {305, 3000, 0, nullptr},
        {405, 2408, 0, nullptr},
        {232, 2736, 0, nullptr},
        {332, 2736, 0, nullptr},
        {205, 2407, kInvalidArg, "ValidateMediaSource: invalid arg cuz source size is incorrect."},
        {232, 2408, kInvalidArg, "ValidateMediaSource: invalid arg cuz source size is incorrect."},
        {332, 2735, kInvalidArg, "ValidateMediaSource: invalid arg cuz source size is incorrect."},
        {205, 2, kInvalidArg, "ValidateMediaSource: invalid arg cuz source size is incorrect."},
        // Types no playback exporter serves are refused, not dropped.
        {201, 2408, kInvalidArg, "ValidateMediaSource: unsupported source type: 201."},
        {231, 2736, kInvalidArg, "ValidateMediaSource: unsupported source type: 231."},
        {104, 2408, kInvalidArg, "ValidateMediaSource: unsupported source type: 104."},
        {7, 2408, kInvalidArg, "ValidateMediaSource: unsupported source type: 7."},
    };
    for (const Row& row : rows) {
        // The buffer holds 3000 bytes with a full center record whatever size the row claims, so
        // the short rows test the size argument without a read past the end.
        std::vector<uint8_t> record(3000, 0);
        const auto base = CenterRecord(row.type);
        std::memcpy(record.data(), &base, sizeof base);
        const std::string log = LogOf([&] {
            EXPECT_EQ(m_exporter->SetMediaSource(record.data(), row.size), row.result) << row.type << " " << row.size;
        });
        // Rows refused for their size still have a supported type, so the log text separates the
        // two kinds of refusal.
        const bool refusedType = row.line && std::strstr(row.line, "unsupported") != nullptr;
        EXPECT_EQ(m_exporter->IsMediaSourceTypeSupported(row.type), !refusedType) << row.type;
        if (row.line) {
            EXPECT_NE(log.find(row.line), std::string::npos) << log;
            EXPECT_NE(log.find("SetMediaSource: invalid source info: 0xd1000003"), std::string::npos) << log;
        }
        if (ZSUCCEEDED(row.result)) {
            // Reads in two steps: a null buffer asks for the size, then the same variable passes
            // the capacity. For type 305, given with 3000 bytes, 2408 come back, so the surplus
            // isn't kept.
            size_t size = 0;
            ASSERT_EQ(m_exporter->GetMediaSource(nullptr, &size), 0);
            EXPECT_EQ(size, ExportSourceRecordSize(row.type));
            std::vector<uint8_t> back(size);
            ASSERT_EQ(m_exporter->GetMediaSource(back.data(), &size), 0);
            EXPECT_EQ(std::memcmp(back.data(), record.data(), size), 0);
        }
    }
}

TEST_F(ExporterTest, RefusedSourceKeepsTheStoredOne)
{
    const auto stored = ServerRecord(205);
    ASSERT_EQ(m_exporter->SetMediaSource(&stored, sizeof stored), 0);
    // An unsupported type: refused, the stored record unchanged, Start still
    // runs from it.
    const auto live = ServerRecord(201);
    EXPECT_EQ(m_exporter->SetMediaSource(&live, sizeof live), kInvalidArg);
    PlaybackMediaSourceInfo back{};
    size_t size = sizeof back;
    ASSERT_EQ(m_exporter->GetMediaSource(&back, &size), 0);
    EXPECT_EQ(back.type, 205);

    // The playback exporter's check decides for a supported type.
    g_script.validateResult = ZCOM_CODE(0xD1040111);
    // Type and size are fine here, so the registered Validate has the last word. Its own code,
    // unlike any of the constants above, must come back unchanged.
    const auto other = ServerRecord(405);
    const std::string log = LogOf([&] { EXPECT_EQ(m_exporter->SetMediaSource(&other, sizeof other), g_script.validateResult); });
    EXPECT_NE(log.find("SetMediaSource: invalid source info: 0xd1040111"), std::string::npos) << log;
    size = sizeof back;
    ASSERT_EQ(m_exporter->GetMediaSource(&back, &size), 0);
    // Still 205, which shows that the store is written only after the check has passed.
    EXPECT_EQ(back.type, 205);

    EXPECT_EQ(m_exporter->SetMediaSource(nullptr, 2408), kInvalidArg);
}

TEST_F(ExporterTest, GetMediaSourceCases)
{
    size_t size = 0;
    EXPECT_EQ(m_exporter->GetMediaSource(nullptr, &size), kNothing);
    const auto center = CenterRecord(332);
    ASSERT_EQ(m_exporter->SetMediaSource(&center, sizeof center), 0);
    // A source is set by now, so the code answers the missing size pointer and not a missing
    // source.
    EXPECT_EQ(m_exporter->GetMediaSource(nullptr, nullptr), kPointer);
    ASSERT_EQ(m_exporter->GetMediaSource(nullptr, &size), 0);
    EXPECT_EQ(size, 2736u);
    std::vector<uint8_t> buffer(4000, 0xEE);
    // One byte short: the call must refuse without copying the part that would fit, which the
    // untouched 0xEE shows.
    size = 2735;
    EXPECT_EQ(m_exporter->GetMediaSource(buffer.data(), &size), kTooSmall);
    EXPECT_EQ(buffer[0], 0xEE);
    // Going in, size is the capacity of 4000; coming out, it is the record's 2736. The byte just
    // after the record must keep its filler.
    size = buffer.size();
    ASSERT_EQ(m_exporter->GetMediaSource(buffer.data(), &size), 0);
    EXPECT_EQ(size, 2736u);
    EXPECT_EQ(std::memcmp(buffer.data(), &center, sizeof center), 0);
    EXPECT_EQ(buffer[2736], 0xEE);

    // Replacing with the shorter form clears the longer copy.
    const auto server = ServerRecord(105);
    ASSERT_EQ(m_exporter->SetMediaSource(&server, sizeof server), 0);
    ASSERT_EQ(m_exporter->GetMediaSource(nullptr, &size), 0);
    EXPECT_EQ(size, 2408u);
}

// ------------------------------------------------------------ settings

TEST_F(ExporterTest, SettingsTable)
{
    struct Row {
        int32_t id;
        uint32_t size;
        uint64_t defaultValue;
        uint64_t setValue;
        uint64_t readBack;
        const char* line;
    };
    // The rows share one exporter, so their order counts: the second 30004 row expects as its
    // default the value the first one set. That row also shows that the log prints the value as
    // passed, while the stored one is cut to the signed maximum.
    const Row rows[] = {
        {30002, 4, 1, 8, 8, "set_transcode_thread_count(8)"},
        {30003, 1, 0, 1, 1, "enable_process_video_frame_notify(1)"},
        {30004, 8, 4000000000ull, 123456789012ull, 123456789012ull, "set_maximum_file_size(123456789012)"},
        {30004, 8, 123456789012ull, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull,
         "set_maximum_file_size(18446744073709551615)"},
        {30005, 4, 60000, 15000, 15000, "set_get_stream_timeout(15000)"},
        {30006, 8, 104857600ull, 1ull << 40, 1ull << 40, "set_minimum_disk_available_space_size(1099511627776)"},
        {30009, 1, 0, 1, 1, "enable_force_transcode(1)"},
        {30010, 4, 0, 1920, 1920, "set_force_transcode_width(1920)"},
        {30011, 4, 0, 1080, 1080, "set_force_transcode_height(1080)"},
        {30012, 1, 0, 1, 1, "enable_keep_original_audio(1)"},
        {30014, 1, 0, 1, 1, "enable_key_frame_only(1)"},
        {30015, 4, 0, 25, 25, "set_key_frame_skip_number(25)"},
        {30016, 1, 0, 1, 1, "enable_export_audio_only(1)"},
    };
    for (const Row& row : rows) {
        // Filled with 0xAA, so a default of 0 has to be written to be seen. The comparisons cover
        // row.size bytes of a 64-bit variable, which are its low bytes on a little-endian machine.
        uint64_t value = 0xAAAAAAAAAAAAAAAAull;
        uint64_t expected = row.defaultValue;
        ASSERT_EQ(m_store->GetValue(row.id, &value, row.size), 0) << row.id;
        EXPECT_EQ(std::memcmp(&value, &expected, row.size), 0) << row.id << " default";

        // Short and null buffers: refused, nothing logged on the way in.
        std::string log = LogOf([&] {
            EXPECT_EQ(m_store->SetValue(row.id, &row.setValue, row.size - 1), kInvalidArg) << row.id;
            EXPECT_EQ(m_store->SetValue(row.id, nullptr, row.size), kInvalidArg) << row.id;
        });
        // A set refused for its buffer leaves no line at all, while a get refused for its size
        // logs the code.
        EXPECT_EQ(log, "") << row.id;
        log = LogOf([&] { EXPECT_EQ(m_store->GetValue(row.id, &value, row.size - 1), kInvalidArg); });
        EXPECT_NE(log.find("GetValue (" + std::to_string(row.id) + "): return 0xd1000003 cuz failed."),
                  std::string::npos)
            << log;

        log = LogOf([&] { ASSERT_EQ(m_store->SetValue(row.id, &row.setValue, row.size), 0) << row.id; });
        EXPECT_NE(log.find(row.line), std::string::npos) << row.id << ": " << log;
        value = 0;
        // Offers 8 bytes even for settings of 1 or 4: a larger buffer is accepted, and the
        // comparison looks at the setting's own bytes.
        ASSERT_EQ(m_store->GetValue(row.id, &value, 8), 0);
        expected = row.readBack;
        EXPECT_EQ(std::memcmp(&value, &expected, row.size), 0) << row.id << " read back";
    }

    // Two 32-bit values travel as a single 8-byte setting, so 7 bytes are refused at the end.
    const ExportConnectionTimeouts timeouts{5000, 7000};
    ExportConnectionTimeouts t{};
    ASSERT_EQ(m_store->GetValue(20201, &t, sizeof t), 0);
    EXPECT_EQ(t.connectMs, 60000u);
    EXPECT_EQ(t.readMs, 30000u);
    const std::string log = LogOf([&] { ASSERT_EQ(m_store->SetValue(20201, &timeouts, sizeof timeouts), 0); });
    EXPECT_NE(log.find("set_playback_connection_timeout(5000, 7000)"), std::string::npos) << log;
    ASSERT_EQ(m_store->GetValue(20201, &t, sizeof t), 0);
    EXPECT_EQ(t.readMs, 7000u);
    EXPECT_EQ(m_store->SetValue(20201, &timeouts, 7), kInvalidArg);
}

TEST_F(ExporterTest, RefusedAndSpecialIds)
{
    // 600 bytes is more than the largest setting, the 512-byte token, so none of these refusals
    // can come from the size.
    uint8_t buffer[600] = {};
    struct Row {
        int32_t id;
        bool set;
        const char* line;
    };
    const Row rows[] = {
        {30007, true, "SetValue (30007): return 0xd100000a cuz failed."},
        {30008, true, "SetValue (30008): return 0xd100000a cuz failed."},
        {30001, true, "SetValue (30001): return 0xd100000a cuz failed."},
        {12345, true, "SetValue (12345): return 0xd100000a cuz failed."},
        {30007, false, "GetValue (30007): return 0xd100000a cuz failed."},
        {30008, false, "GetValue (30008): return 0xd100000a cuz failed."},
        {30013, false, "GetValue (30013): return 0xd100000a cuz failed."},
        {-1, false, "GetValue (-1): return 0xd100000a cuz failed."},
    };
    for (const Row& row : rows) {
        const std::string log = LogOf([&] {
            EXPECT_EQ(row.set ? m_store->SetValue(row.id, buffer, sizeof buffer)
                              : m_store->GetValue(row.id, buffer, sizeof buffer),
                      kNotSupported)
                << row.id;
        });
        EXPECT_NE(log.find(row.line), std::string::npos) << log;
    }

    // 30013 is write only.
    const ExportOriginalAudioInfo audio{0x80000007u, 16000, 16, 1};
    const std::string log = LogOf([&] { EXPECT_EQ(m_store->SetValue(30013, &audio, sizeof audio), 0); });
    EXPECT_NE(log.find("set_original_audio_Info("), std::string::npos) << log;
    EXPECT_EQ(m_store->SetValue(30013, &audio, 11), kInvalidArg);

    // 30001: the logger's instance number, which numbers the log lines.
    int32_t number = 0;
    ASSERT_EQ(m_store->GetValue(30001, &number, sizeof number), 0);
    EXPECT_GT(number, 0);
    EXPECT_EQ(m_store->GetValue(30001, &number, 3), kInvalidArg);
    // Stop with nothing running still writes its line, which makes it a simple way to see the
    // number in the log.
    const std::string line = LogOf([&] { m_exporter->Stop(); });
    EXPECT_NE(line.find("(" + std::to_string(number) + ") Stop()"), std::string::npos) << line;
}

TEST_F(ExporterTest, TokenBeforeAndAfterASource)
{
    char token[512];
    std::memset(token, 'x', sizeof token); // no terminator within the 512 bytes
    // The call is logged with its length although there is no record to hold the token, and it
    // returns 1.
    std::string log = LogOf([&] { EXPECT_EQ(m_store->SetValue(5, token, sizeof token), 1); });
    EXPECT_NE(log.find("set_auth_token(length=512)"), std::string::npos) << log;
    char back[512];
    std::memset(back, 'y', sizeof back);
    EXPECT_EQ(m_store->GetValue(5, back, sizeof back), 1);
    // The whole buffer is cleared, not just its first byte, so none of the caller's old contents
    // remain.
    EXPECT_EQ(std::count(back, back + sizeof back, 0), 512);
    // Still without a source, yet the result is the invalid-argument code and not 1: the size is
    // judged before the source.
    EXPECT_EQ(m_store->SetValue(5, token, 511), kInvalidArg);
    EXPECT_EQ(m_store->GetValue(5, back, 511), kInvalidArg);

    Configure();
    ASSERT_EQ(m_store->SetValue(5, token, sizeof token), 0);
    ASSERT_EQ(m_store->GetValue(5, back, sizeof back), 0);
    EXPECT_EQ(std::string(back), std::string(511, 'x')); // the last byte forced to zero
    PlaybackMediaSourceInfo source{};
    size_t size = sizeof source;
    ASSERT_EQ(m_exporter->GetMediaSource(&source, &size), 0);
    // The token is kept inside the stored source record, so it comes back with GetMediaSource and
    // goes along with the next Start.
    EXPECT_EQ(std::string(source.authToken), std::string(511, 'x'));
    EXPECT_EQ(std::string(source.host), "127.0.0.1"); // nothing else touched
}

// ------------------------------------------------------------ Start and Stop

TEST_F(ExporterTest, StartHandsEverythingToThePlaybackExporter)
{
    // Uses the long record form, so the size check below would notice a hand-over cut to 2408
    // bytes.
    const auto center = CenterRecord(232);
    ASSERT_EQ(m_exporter->SetMediaSource(&center, sizeof center), 0);
    const auto file = FileRecord(MFF_MP4, MFVF_H265, MFAF_AAC, MFVS_720P, 1);
    ASSERT_EQ(m_exporter->SetMediaFileInfo(&file), 0);
    const uint32_t threads = 3;
    ASSERT_EQ(m_store->SetValue(30002, &threads, 4), 0);
    const uint64_t huge = ~0ull;
    ASSERT_EQ(m_store->SetValue(30004, &huge, 8), 0);
    const ExportOriginalAudioInfo audio{0x80000007u, 8000, 16, 2};
    ASSERT_EQ(m_store->SetValue(30013, &audio, sizeof audio), 0);

    // Fisheye state set on the exporter before Start, on its own dewarp objects.
    zcom::ComPtr<IZFisheyeCtrl> ctrl;
    zcom::ComPtr<IQZoltFisheyeCtrl> lensCtrl;
    ASSERT_EQ(m_exporter.As(ctrl), 0);
    ASSERT_EQ(m_exporter.As(lensCtrl), 0);
    const float lens[4] = {0.45f, 0.55f, 60.0f, 0.1f};
    ASSERT_EQ(lensCtrl->SetLensParameters(lens), 0);
    ASSERT_EQ(ctrl->SetMountType(4), 0);
    ASSERT_EQ(ctrl->SetViewType(2), 0);
    ASSERT_EQ(ctrl->SetDewarpEnabled(1), 0);
    float expectPan[4], expectTilt[4], expectZoom[4];
    for (int v = 0; v < 4; ++v) {
        // Each view gets its own values (pan 10, 20, 30, 40), so mixed-up views would show. The
        // expected numbers are read back from the exporter, so the later comparison holds even if
        // the setter adjusts them.
        ctrl->SetViewPTZ(10.0f * float(v + 1), 20.0f + float(v), 1.5f, v);
        ASSERT_EQ(ctrl->GetViewPTZ(&expectPan[v], &expectTilt[v], &expectZoom[v], v), 0);
    }

    const std::string log = LogOf([&] { ASSERT_EQ(m_exporter->Start(), 0); });
    EXPECT_NE(log.find("Start()"), std::string::npos);
    EXPECT_EQ(m_exporter->Start(), 1); // already running: nothing changes
    const std::vector<std::string> calls = Calls();
    // Calls was read after the second Start, so the list also shows that the second one reached
    // the playback exporter with nothing. Settings are logged apart, so their place among these
    // calls isn't checked.
    const std::vector<std::string> expected = {"SetMediaSource", "SetEvent", "SetMediaFileInfo", "Start"};
    EXPECT_EQ(calls, expected);

    {
        std::lock_guard lock(m_log.m);
        // Must be an ASSERT: the memcmp on the next line would read past a shorter copy.
        ASSERT_EQ(m_log.source.size(), 2736u);
        EXPECT_EQ(std::memcmp(m_log.source.data(), &center, sizeof center), 0);
        EXPECT_EQ(std::memcmp(&m_log.file, &file, sizeof file), 0);
        // Every kept setting, in the fixed order, each at its size.
        std::vector<int32_t> ids;
        for (auto& [id, bytes] : m_log.values)
            ids.push_back(id);
        EXPECT_EQ(ids, std::vector<int32_t>(kForwardedExportSettings.begin(), kForwardedExportSettings.end()));
        // One size for each of the 14 forwarded settings. Index 1 is the thread count, 3 the file
        // size limit and 10 the 12-byte audio description, which are checked by value below.
        const uint32_t sizes[] = {8, 4, 1, 8, 4, 8, 1, 4, 4, 1, 12, 1, 4, 1};
        // Bounded by both lengths, so a missing or extra setting fails in the id comparison and
        // not by reading past an array.
        for (size_t i = 0; i < m_log.values.size() && i < std::size(sizes); ++i)
            EXPECT_EQ(m_log.values[i].second.size(), sizes[i]) << m_log.values[i].first;
        uint32_t t = 0;
        std::memcpy(&t, m_log.values[1].second.data(), 4);
        EXPECT_EQ(t, 3u);
        uint64_t max = 0;
        std::memcpy(&max, m_log.values[3].second.data(), 8);
        // The limit arrives already cut down, so the playback exporter doesn't see the ~0 that was
        // set.
        EXPECT_EQ(max, 0x7FFFFFFFFFFFFFFFull);
        EXPECT_EQ(std::memcmp(m_log.values[10].second.data(), &audio, sizeof audio), 0);
    }

    // The playback exporter got the same fisheye state.
    ASSERT_NE(g_lastFake, nullptr);
    float innerLens[4] = {};
    ASSERT_EQ(g_lastFake->GetLensParameters(innerLens), 0);
    EXPECT_EQ(std::memcmp(innerLens, lens, sizeof lens), 0);
    EXPECT_EQ(g_lastFake->GetMountType(), 4);
    EXPECT_EQ(g_lastFake->GetViewType(), 2);
    EXPECT_EQ(g_lastFake->GetDewarpEnabled(), 1);
    for (int v = 0; v < 4; ++v) {
        float pan = 0, tilt = 0, zoom = 0;
        ASSERT_EQ(g_lastFake->GetViewPTZ(&pan, &tilt, &zoom, v), 0);
        EXPECT_NEAR(pan, expectPan[v], 1e-3) << v;
        EXPECT_NEAR(tilt, expectTilt[v], 1e-3) << v;
        EXPECT_NEAR(zoom, expectZoom[v], 1e-3) << v;
    }

    ExportStatusInfo status{};
    ASSERT_EQ(m_exporter->GetExportStatus(&status), 0);
    EXPECT_STREQ(status.path, "/tmp/out/clip.mp4");
    EXPECT_EQ(status.bytesWritten, 4242);

    // Stop: the playback exporter is stopped, loses its sink and is released;
    // a new Start runs a fresh one from the same records.
    m_exporter->Stop();
    // Stop itself releases the playback exporter, without waiting for the exporter's own end.
    EXPECT_EQ(m_log.alive, 0);
    EXPECT_EQ(m_exporter->GetExportStatus(&status), kNothing);
    const std::vector<std::string> all = Calls();
    // The first four calls belong to Start, so what remains comes from Stop.
    const std::vector<std::string> tail(all.begin() + 4, all.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Stop", "SetEvent(null)"}));
    ASSERT_EQ(m_exporter->Start(), 0);
    EXPECT_EQ(m_log.alive, 1);
    {
        std::lock_guard lock(m_log.m);
        // The new fake received the source again although the host didn't set it a second time:
        // the stored records outlive a run.
        EXPECT_EQ(std::memcmp(m_log.source.data(), &center, sizeof center), 0);
    }
    m_exporter->Stop();
    m_exporter->Stop(); // nothing left to stop
}

TEST_F(ExporterTest, StartWithoutSource)
{
    const std::string log = LogOf([&] { EXPECT_EQ(m_exporter->Start(), kNothing); });
    EXPECT_NE(log.find("did not set media source info!"), std::string::npos) << log;
    // The missing source is noticed before the playback exporter is asked for anything.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ExporterTest, StartFailuresReleaseThePlaybackExporter)
{
    // A pointer to member picks which script field fails, so one loop can break a different step
    // per row.
    struct Row {
        ZRESULT FakeScript::*step;
        ZRESULT code;
        const char* line;
        std::vector<std::string> calls;
    };
    // The lists show how far Start got. A failed creation leaves no object to call. After that,
    // each failure ends with Stop and SetEvent(null), the same way out as a normal Stop, even
    // where the sink had not been set yet. The Start row has no line of its own, just the common
    // one checked below.
    const Row rows[] = {
        {&FakeScript::createResult, ZCOM_CODE(0xD1000002), "create exporter object: 0xd1000002", {}},
        {&FakeScript::setSourceResult, ZCOM_CODE(0xD1000003), "set media source: 0xd1000003",
         {"SetMediaSource", "Stop", "SetEvent(null)"}},
        {&FakeScript::setFileResult, ZCOM_CODE(0xD1000003), "set media file info: 0xd1000003",
         {"SetMediaSource", "SetEvent", "SetMediaFileInfo", "Stop", "SetEvent(null)"}},
        {&FakeScript::startResult, ZCOM_CODE(0xD1000008), nullptr,
         {"SetMediaSource", "SetEvent", "SetMediaFileInfo", "Start", "Stop", "SetEvent(null)"}},
    };
    Configure();
    for (const Row& row : rows) {
        // Clears the previous row's failure, so that a single step fails at a time.
        g_script = {};
        g_script.*row.step = row.code;
        {
            std::lock_guard lock(m_log.m);
            m_log.calls.clear();
        }
        const std::string log = LogOf([&] { EXPECT_EQ(m_exporter->Start(), row.code); });
        if (row.line) {
            EXPECT_NE(log.find(row.line), std::string::npos) << log;
        }
        char start[32];
        // The final line carries the failing step's code, for example "Start: 0xd1000008" for the
        // last row.
        std::snprintf(start, sizeof start, "Start: 0x%08x", static_cast<uint32_t>(row.code));
        EXPECT_NE(log.find(start), std::string::npos) << log;
        EXPECT_EQ(Calls(), row.calls);
        // The half-prepared fake is already destroyed when Start returns, so a failure leaves
        // nothing for the host to stop.
        EXPECT_EQ(m_log.alive, 0);
        ExportStatusInfo status{};
        EXPECT_EQ(m_exporter->GetExportStatus(&status), kNothing);
    }
    // And it can start once the fault is gone.
    g_script = {};
    EXPECT_EQ(m_exporter->Start(), 0);
    m_exporter->Stop();
}

TEST_F(ExporterTest, StartWithoutTheTypesPlaybackExporter)
{
    Configure();
    // An empty entry means that no exporter is registered for this kind. TearDown puts back the
    // one saved in SetUp, so the gap doesn't outlast the test.
    SetPlaybackExporter(PlaybackExporterKind::OrvPro, {});
    // Without its exporter a record of the type is taken unchecked ...
    const auto source = ServerRecord(205);
    EXPECT_EQ(m_exporter->SetMediaSource(&source, sizeof source), 0);
    EXPECT_EQ(m_log.validated, 1); // only Configure's 305 went through a check
    // ... and Start fails as a failed creation does.
    const std::string log = LogOf([&] { EXPECT_EQ(m_exporter->Start(), kPlaybackExporterUnavailable); });
    EXPECT_NE(log.find("create exporter object: 0xd100000c"), std::string::npos) << log;
    EXPECT_NE(log.find("Start: 0xd100000c"), std::string::npos) << log;
    // The other kinds are unaffected.
    const auto orv = ServerRecord(105);
    // Type 105 belongs to another kind, whose entry is still the fake, so the same exporter object
    // can go on after the failure.
    ASSERT_EQ(m_exporter->SetMediaSource(&orv, sizeof orv), 0);
    EXPECT_EQ(m_exporter->Start(), 0);
    m_exporter->Stop();
}

TEST_F(ExporterTest, SinkReferencesAndRefusal)
{
    RecordingSink sink;
    NotASink other;
    std::string log = LogOf([&] { ASSERT_EQ(m_exporter->SetEvent(&sink), 0); });
    EXPECT_NE(log.find("SetEvent(0x"), std::string::npos);
    // The exporter keeps exactly one reference; a second would show up as a sink that isn't freed
    // later.
    EXPECT_EQ(sink.refs, 1u);
    // A host object without the sink interface: refused, the old sink kept.
    EXPECT_EQ(m_exporter->SetEvent(&other), kNoInterface);
    EXPECT_EQ(sink.refs, 1u);

    Configure();
    ASSERT_EQ(m_exporter->Start(), 0);
    // The default script sends just the completion. The wait has to come before Stop, because a
    // run that sees the stop flag first ends without sending it.
    ASSERT_TRUE(enginetest::WaitFor([&] { return sink.Count() == 1; }, 10000));
    m_exporter->Stop();
    {
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.ids[0], MEDIA_EVENT_EXPORT_COMPLETE);
        // The fake passes itself as sender, yet the host sees the exporter it created: the relay
        // puts its own pointer in place.
        EXPECT_EQ(sink.senders[0], static_cast<IQUnknown*>(m_exporter.Get()));
        EXPECT_EQ(sink.sizes[0], 0u);
    }
    EXPECT_EQ(m_exporter->SetEvent(nullptr), 0);
    // Counted while no export runs, so no event in flight can be holding a reference of its own.
    EXPECT_EQ(sink.refs, 0u);
    // Without a sink, events are dropped.
    ASSERT_EQ(m_exporter->Start(), 0);
    m_exporter->Stop();
    // The second run had no sink, so the count stays at the one event from the first run.
    EXPECT_EQ(sink.Count(), 1u);
}

TEST_F(ExporterTest, TokenReachesTheRunningExport)
{
    Configure();
    ASSERT_EQ(m_exporter->Start(), 0);
    char token[512] = "renewed";
    // Set during the run, so it must be passed on at once and land behind the settings that Start
    // sent.
    ASSERT_EQ(m_store->SetValue(5, token, sizeof token), 0);
    // Other settings stay with the next Start.
    const uint32_t threads = 9;
    ASSERT_EQ(m_store->SetValue(30002, &threads, 4), 0);
    {
        std::lock_guard lock(m_log.m);
        ASSERT_FALSE(m_log.values.empty());
        // The thread count was set after the token, yet the token is still the last value: the
        // running export didn't receive the other setting.
        EXPECT_EQ(m_log.values.back().first, 5);
        ASSERT_EQ(m_log.values.back().second.size(), 512u);
        EXPECT_STREQ(reinterpret_cast<const char*>(m_log.values.back().second.data()), "renewed");
    }
    m_exporter->Stop();
}

TEST_F(ExporterTest, FinalReleaseStopsARunningExport)
{
    RecordingSink sink;
    ASSERT_EQ(m_exporter->SetEvent(&sink), 0);
    Configure();
    g_script.events = kUntilStopped;
    ASSERT_EQ(m_exporter->Start(), 0);
    // More than ten events prove that the export thread is really in the middle of its run when
    // Stop comes.
    ASSERT_TRUE(enginetest::WaitFor([&] { return sink.Count() > 10; }, 10000));
    // The exporter holds the playback exporter, which holds the exporter as
    // its sink: the host's Stop breaks that ring.
    m_exporter->Stop();
    // The store holds a reference too. It must go first, or the Reset below wouldn't be the last
    // release and no Destruct line would appear.
    m_store.Reset();
    const std::string log = LogOf([&] { m_exporter.Reset(); });
    EXPECT_NE(log.find("Destruct(0x"), std::string::npos) << log;
    EXPECT_EQ(m_log.alive, 0);
    // Destroying the exporter also gives back the host's sink, though SetEvent(nullptr) was not
    // called.
    EXPECT_EQ(sink.refs, 0u);
}

// Events flow from the export thread while the host swaps its sink: each
// event reaches the old or the new sink, never one already released. The
// stream runs until Stop, so the last sink set gets events even when the
// replacing loop is held up longer than any fixed number of events lasts.
TEST_F(ExporterTest, EventsWhileTheSinkIsReplaced)
{
    Configure();
    g_script.events = kUntilStopped;
    RecordingSink first;
    ASSERT_EQ(m_exporter->SetEvent(&first), 0);
    ASSERT_EQ(m_exporter->Start(), 0);
    // Replaced sinks are kept until the end, so a late event would hit a live object and be
    // reported by OnEvent instead of touching freed memory. The unique_ptr keeps their addresses
    // fixed while the vector grows.
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    for (int i = 0; i < 200; ++i) {
        sinks.push_back(std::make_unique<RecordingSink>());
        ASSERT_EQ(m_exporter->SetEvent(sinks.back().get()), 0);
        // After every third sink comes a gap with none, so events also meet an empty slot. The
        // last round is 199, which leaves a remainder of 1, so the final sink stays installed for
        // the wait below.
        if (i % 3 == 0) {
            ASSERT_EQ(m_exporter->SetEvent(nullptr), 0);
        }
        // Gives the export thread a chance to fire between two replacements; the test doesn't
        // depend on it.
        std::this_thread::yield();
    }
    ASSERT_TRUE(enginetest::WaitFor([&] { return sinks.back()->Count() > 0 || first.Count() > 0; }, 10000));
    m_exporter->Stop();
    // The sinks are destroyed when the test body ends, before TearDown releases the exporter, so
    // the exporter has to drop the last one here.
    ASSERT_EQ(m_exporter->SetEvent(nullptr), 0);
    size_t total = first.Count();
    for (auto& s : sinks) {
        // The export thread was joined in Stop, so a count other than 0 is a leaked reference and
        // not an event still on its way.
        EXPECT_EQ(s->refs, 0u);
        total += s->Count();
        std::lock_guard lock(s->m);
        // An endless run doesn't send the completion, so any other id here would be a wrong or
        // damaged event.
        for (size_t i = 0; i < s->ids.size(); ++i)
            ASSERT_EQ(s->ids[i], MEDIA_EVENT_EXPORT_PROGRESS);
    }
    EXPECT_GT(total, 0u);
}
