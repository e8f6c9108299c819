// The exporter seen from a host: libzplayer.so loaded with dlopen, the
// exporter created through its one export, its interface table and slot
// order, its records, settings and Start without a usable playback exporter.
#include <zplayer/exporterinterfaces.h>
#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zplayer;

namespace {

// The codes are written out as numbers, so an expectation below fails if the value that crosses
// the library boundary changes, even when the name stays the same.
constexpr ZRESULT kInvalidArg = ZCOM_CODE(0xD1000003);
constexpr ZRESULT kNoInterface = ZCOM_CODE(0xD1000004);
constexpr ZRESULT kNotSupported = ZCOM_CODE(0xD100000A);
constexpr ZRESULT kNothing = ZCOM_CODE(0xD100FFFF);

// Lives on the test's stack: the count starts at 0 and Release deletes nothing, so refs is exactly
// the number of references the exporter holds at that moment.
class Sink final : public IQMediaEvent {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (zcom::IsEqualGuid(*iid, IQMediaEvent::kIid)) {
            *out = static_cast<IQMediaEvent*>(this);
            // The pointer handed out carries its own reference, which the receiver must release;
            // the final refs check depends on it.
            AddRef();
            return 0;
        }
        *out = nullptr;
        return kNoInterface;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT OnEvent(IQUnknown*, uint32_t, const void*, uint64_t) override
    {
        ++events;
        return 0;
    }
    std::atomic<uint32_t> refs{0};
    std::atomic<uint32_t> events{0};
};

PlaybackMediaSourceInfo ServerRecord(int32_t type)
{
    // The empty braces zero the fields not set below, so a record has no random bytes in it.
    PlaybackMediaSourceInfo r{};
    r.type = type;
    r.authType = 2;
    std::strcpy(r.authToken, "sid");
    std::strcpy(r.host, "127.0.0.1");
    r.port = 8080;
    std::strcpy(r.channelId, "1");
    r.dataType = 1;
    r.beginTime = 1700000000000LL;
    r.endTime = 1700000060000LL;
    return r;
}

class ExporterDlopen : public ::testing::Test {
protected:
    // Loads the library once for the suite. If an assertion stops this function early, s_create
    // stays null and SetUp fails there instead of calling through it.
    static void SetUpTestSuite()
    {
        const char* bin = std::getenv("ORV_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        // RTLD_NOW resolves undefined functions during the load, so a missing one shows up here
        // with dlerror's text. RTLD_LOCAL keeps the library's symbols out of the global scope; the
        // test reaches them through dlsym.
        s_library = dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
        s_create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(s_library, "ZPlayerCreateInstance"));
        ASSERT_NE(s_create, nullptr);
    }
    void SetUp() override
    {
        ASSERT_NE(s_create, nullptr);
        ASSERT_EQ(s_create(&CLSID_MediaExporter, &IID_IQMediaExporter, reinterpret_cast<void**>(&m_exporter)), 0);
        ASSERT_NE(m_exporter, nullptr);
        // The store is a second reference on the same object, so TearDown has two to give back.
        ASSERT_EQ(m_exporter->QueryInterface(&IID_IQPropertyStore, reinterpret_cast<void**>(&m_store)), 0);
    }
    void TearDown() override
    {
        // The store goes first, so the exporter's Release must return 0. A reference leaked in a
        // test body, or inside the library, shows up as a larger number. The null checks cover a
        // SetUp that stopped halfway.
        if (m_store)
            m_store->Release();
        if (m_exporter) {
            EXPECT_EQ(m_exporter->Release(), 0u);
        }
    }

    static inline void* s_library = nullptr;
    static inline PFN_ZPlayerCreateInstance s_create = nullptr;
    IQMediaExporter* m_exporter = nullptr;
    IQPropertyStore* m_store = nullptr;
};

} // namespace

TEST_F(ExporterDlopen, InterfaceTable)
{
    struct Row {
        ZIID iid;
        bool answered;
    };
    const Row rows[] = {
        {IID_IQUnknown, true},
        {IID_IQMediaExporter, true},
        {IID_IQPropertyStore, true},
        {IID_IZFisheyeCtrl, true},
        {IID_IQZoltFisheyeCtrl, true},
        {IQMediaEvent::kIid, true},
        {IID_IQZoltFisheyeOGLViewer, false}, // implemented, not handed out
        {zcom::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF"), false},
    };
    for (const Row& row : rows) {
        // Starts as a non-null value, so the null expected on refusal proves that the call wrote
        // the pointer.
        void* p = reinterpret_cast<void*>(1);
        const ZRESULT r = m_exporter->QueryInterface(&row.iid, &p);
        if (row.answered) {
            EXPECT_EQ(r, 0);
            ASSERT_NE(p, nullptr);
            // Gives back the reference from QueryInterface; without this the count check in
            // TearDown would fail.
            static_cast<IQUnknown*>(p)->Release();
        } else {
            EXPECT_EQ(r, kNoInterface);
            EXPECT_EQ(p, nullptr);
        }
    }
    // Every interface leads back to the one object.
    IQUnknown* a = nullptr;
    IQUnknown* b = nullptr;
    ASSERT_EQ(m_exporter->QueryInterface(&IID_IQUnknown, reinterpret_cast<void**>(&a)), 0);
    ASSERT_EQ(m_store->QueryInterface(&IID_IQUnknown, reinterpret_cast<void**>(&b)), 0);
    // Object identity is compared through IQUnknown, because with multiple inheritance two other
    // interface pointers to one object may differ.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    // A class asked for an interface it lacks.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(s_create(&CLSID_MediaExporter, &IID_IQZoltFisheyeOGLViewer, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ExporterDlopen, DefaultsAndSettingsThroughTheExport)
{
    EXPECT_TRUE(m_exporter->IsMediaSourceTypeSupported(105));
    EXPECT_TRUE(m_exporter->IsMediaSourceTypeSupported(332));
    EXPECT_FALSE(m_exporter->IsMediaSourceTypeSupported(201));
    const MediaFileInfo* file = m_exporter->GetMediaFileInfo();
    ASSERT_NE(file, nullptr);
    const MediaFileInfo zero{};
    EXPECT_EQ(std::memcmp(file, &zero, sizeof zero), 0); // zeroed at construction

    uint64_t maximum = 0;
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_MAXIMUM_FILE_SIZE, &maximum, 8), 0);
    EXPECT_EQ(maximum, 4000000000ull);
    // A value above the signed 64-bit maximum is accepted and cut down to it, not refused: ~0 goes
    // in and 0x7FFFFFFFFFFFFFFF comes back.
    maximum = ~0ull;
    ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_MAXIMUM_FILE_SIZE, &maximum, 8), 0);
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_MAXIMUM_FILE_SIZE, &maximum, 8), 0);
    EXPECT_EQ(maximum, 0x7FFFFFFFFFFFFFFFull);
    const uint8_t on = 1;
    ASSERT_EQ(m_store->SetValue(MP_PROP_EXPORT_KEY_FRAME_ONLY, &on, 1), 0);
    uint8_t flag = 0;
    ASSERT_EQ(m_store->GetValue(MP_PROP_EXPORT_KEY_FRAME_ONLY, &flag, 1), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(m_store->SetValue(MP_PROP_EXPORT_RESERVED_30007, &on, 1), kNotSupported);
    int32_t number = 0;
    EXPECT_EQ(m_store->GetValue(MP_PROP_EXPORT_INSTANCE_NUMBER, &number, 4), 0);
    EXPECT_GT(number, 0);

    // The token with no source: nothing to change.
    char token[512] = "abc";
    // With no source both calls return 1, which is neither 0 nor one of the error codes. The read
    // still writes the buffer: "abc" becomes an empty string.
    EXPECT_EQ(m_store->SetValue(MP_PROP_EXPORT_AUTH_TOKEN, token, sizeof token), 1);
    EXPECT_EQ(m_store->GetValue(MP_PROP_EXPORT_AUTH_TOKEN, token, sizeof token), 1);
    EXPECT_EQ(token[0], 0);
}

// An unsupported source type is refused with the invalid-argument code and
// leaves the object without a source, so Start reports that no source is set.
TEST_F(ExporterDlopen, UnsupportedSourceTypeIsRefused)
{
    for (const int32_t type : {0, 101, 104, 201, 231, 1001, 1002}) {
        auto record = ServerRecord(type);
        // 4096 bytes is more than the 2408 or 2736 a supported type needs. A short record gives
        // the same code, so the spare room shows that the type caused the refusal.
        std::vector<uint8_t> big(4096, 0);
        std::memcpy(big.data(), &record, sizeof record);
        EXPECT_EQ(m_exporter->SetMediaSource(big.data(), big.size()), kInvalidArg) << type;
        size_t size = 0;
        // Asked after each refusal, so a type that slipped into the store is named in the failure
        // message.
        EXPECT_EQ(m_exporter->GetMediaSource(nullptr, &size), kNothing) << type;
    }
    EXPECT_EQ(m_exporter->Start(), kNothing);
}

TEST_F(ExporterDlopen, StartWithAServerSourceWithoutFileRecord)
{
    Sink sink;
    ASSERT_EQ(m_exporter->SetEvent(&sink), 0);
    EXPECT_EQ(m_exporter->Start(), kNothing);
    const auto record = ServerRecord(305);
    ASSERT_EQ(m_exporter->SetMediaSource(&record, sizeof record), 0);
    size_t size = 0;
    ASSERT_EQ(m_exporter->GetMediaSource(nullptr, &size), 0);
    // The exporter reports the size of the stored record, here the 2408 bytes of the server form.
    EXPECT_EQ(size, 2408u);
    // Start fails and keeps nothing: the playback exporter refuses the
    // all-zero file record.
    const ZRESULT r = m_exporter->Start();
    EXPECT_EQ(r, kInvalidArg) << std::hex << r;
    ExportStatusInfo status{};
    // The failed Start left no playback exporter behind, so there is nothing to ask for a status.
    EXPECT_EQ(m_exporter->GetExportStatus(&status), kNothing);
    m_exporter->Stop(); // nothing to stop
    EXPECT_EQ(sink.events, 0u);
    // The sink is a local, while TearDown releases the exporter only after the test body ends. The
    // exporter must let go of it here, or it would later release a dead object.
    EXPECT_EQ(m_exporter->SetEvent(nullptr), 0);
    EXPECT_EQ(sink.refs, 0u);
}
