// The server playback exporters' source records, in process: the static
// checks of the three classes, storing and reading the record (host fields
// normalised), Start without a record, the control threads' playback
// records, and the Center exporter's token (property 5), also rewritten
// while an export runs (under ThreadSanitizer the run's copy of the record
// must not race the rewrite).
#include "export/serverplaybackexporters.h"

#include "engine_test_support.h"

#include <zcom/zcom_ext.h>
#include <zplayer/exporterinterfaces.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace zplayer;

namespace {

constexpr ZRESULT kInvalidArg = ZCOM_CODE(0xD1000003);
constexpr ZRESULT kPointer = ZCOM_CODE(0xD1000005);
constexpr ZRESULT kTooSmall = ZCOM_CODE(0xD100000B);
constexpr ZRESULT kUnexpected = ZCOM_CODE(0xD100FFFF);

void Set(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

CenterPlaybackMediaSourceInfo Record(int32_t type)
{
    CenterPlaybackMediaSourceInfo r{};
    r.type = type;
    r.authType = type == 105 ? 1 : type == 232 || type == 332 ? 3 : 2;
    Set(r.authToken, sizeof r.authToken, "sid");
    Set(r.credentials, sizeof r.credentials, "admin:admin");
    Set(r.host, sizeof r.host, "127.0.0.1");
    r.port = 9;
    Set(r.channelId, sizeof r.channelId, "1");
    r.dataType = 1;
    r.beginTime = 1700000000000LL;
    r.endTime = 1700000060000LL;
    if (type == 232 || type == 332) {
        Set(r.center.autonomyId, sizeof r.center.autonomyId, "auto-1");
        Set(r.center.host2, sizeof r.center.host2, "127.0.0.1");
        r.center.port2 = 9;
    }
    return r;
}

using Validate = ZRESULT (*)(const void*);

struct Class {
    const char* name;
    Validate validate;
    int32_t type; // one the class accepts
    int32_t other; // one it refuses
};

const Class kClasses[] = {
    {"orv", &CORVPlaybackExporter::ValidateMediaSource, 105, 205},
    {"pro", &CORVProPlaybackExporter::ValidateMediaSource, 405, 105},
    {"center", &CCenterAutonomyPlaybackExporter::ValidateMediaSource, 332, 231},
};

// One exporter object, held by its interface.
template <class T> struct Held {
    zcom::ComPtr<IQMediaExporter> ref;
    T* operator->() const { return static_cast<T*>(ref.Get()); }
    explicit operator bool() const { return bool(ref); }
};

template <class T> Held<T> Make()
{
    IQMediaExporter* raw = nullptr;
    EXPECT_EQ(zcom_ext::CreateComObject<T>(&IID_IQMediaExporter, reinterpret_cast<void**>(&raw)), 0);
    return Held<T>{zcom::ComPtr<IQMediaExporter>::Attach(raw)};
}

// The engine may configure its logging again when its first objects are
// made (its configuration file); the capture is put back on the root logger
// after that.
enginetest::CaptureAppender& Capture()
{
    auto& capture = enginetest::EngineLogCapture();
    auto root = log4cplus::Logger::getRoot();
    for (const auto& a : root.getAllAppenders())
        if (a.get() == &capture)
            return capture;
    root.addAppender(log4cplus::SharedAppenderPtr(&capture));
    return capture;
}

} // namespace

TEST(ServerExporterRecords, ValidationRefusesEveryBadField)
{
    auto& log = Capture();
    struct Row {
        const char* what;
        void (*change)(CenterPlaybackMediaSourceInfo&);
        const char* message; // "" for an accepted record
    };
    const Row rows[] = {
        {"valid", [](CenterPlaybackMediaSourceInfo&) {}, ""},
        {"no token", [](CenterPlaybackMediaSourceInfo& r) { r.authToken[0] = 0, r.credentials[0] = 0; },
         "ValidateMediaSource: invalid auth info."},
        {"data type 2", [](CenterPlaybackMediaSourceInfo& r) { r.dataType = 2; },
         "ValidateMediaSource: invalid data type: 2."},
        {"start = end", [](CenterPlaybackMediaSourceInfo& r) { r.endTime = r.beginTime; },
         "ValidateMediaSource: invalid start, end time: 1700000000000 ~ 1700000000000"},
        {"start 0", [](CenterPlaybackMediaSourceInfo& r) { r.beginTime = 0; },
         "ValidateMediaSource: invalid start, end time: 0 ~ 1700000060000"},
        {"negative end", [](CenterPlaybackMediaSourceInfo& r) { r.endTime = -5; },
         "ValidateMediaSource: invalid start, end time: 1700000000000 ~ -5"},
        {"end past the calendar", [](CenterPlaybackMediaSourceInfo& r) { r.endTime = INT64_MAX; },
         "ValidateMediaSource: invalid start, end time: 1700000000000 ~ 9223372036854775807"},
    };
    for (const Class& c : kClasses) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(c.name) + ": " + row.what);
            auto r = Record(c.type);
            row.change(r);
            const size_t before = log.Text().size();
            const ZRESULT rc = c.validate(&r);
            const std::string text = log.Text().substr(before);
            if (*row.message) {
                EXPECT_EQ(rc, kInvalidArg);
                EXPECT_NE(text.find(row.message), std::string::npos) << text;
            } else {
                EXPECT_EQ(rc, 0) << text;
            }
        }
        auto r = Record(c.type);
        r.type = c.other;
        EXPECT_EQ(c.validate(&r), kInvalidArg) << c.name;
        EXPECT_NE(log.Text().find("ValidateMediaSource: unsupported source type: " + std::to_string(c.other) + "."),
                  std::string::npos);
    }
}

TEST(ServerExporterRecords, StoresTheRecordWithItsHostsNormalised)
{
    auto& log = Capture();
    auto pro = Make<CORVProPlaybackExporter>();
    ASSERT_TRUE(pro);
    Capture();
    // Nothing stored yet: all zeros, and Start refuses.
    std::vector<uint8_t> buffer(4000, 0xAA);
    size_t size = buffer.size();
    ASSERT_EQ(pro->GetMediaSource(buffer.data(), &size), 0);
    EXPECT_EQ(size, 2408u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 2408, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(pro->Start(), kUnexpected);
    EXPECT_NE(log.Text().find("create_export_thread: unexpected empty source info"), std::string::npos);

    auto record = Record(205);
    Set(record.host, sizeof record.host, "[ 127.0.0.1 ] ");
    EXPECT_EQ(pro->SetMediaSource(nullptr, 2408), kInvalidArg);
    EXPECT_EQ(pro->SetMediaSource(&record, 2407), kInvalidArg);
    auto first = Record(105);
    EXPECT_EQ(pro->SetMediaSource(&first, 2408), kInvalidArg);
    EXPECT_NE(log.Text().find("SetMediaSource: unsupported source type: 105"), std::string::npos);
    ASSERT_EQ(pro->SetMediaSource(&record, 2408), 0);

    EXPECT_EQ(pro->GetMediaSource(buffer.data(), nullptr), kPointer);
    size = 0;
    ASSERT_EQ(pro->GetMediaSource(nullptr, &size), 0);
    EXPECT_EQ(size, 2408u);
    size = 2407;
    EXPECT_EQ(pro->GetMediaSource(buffer.data(), &size), kTooSmall);
    size = buffer.size();
    ASSERT_EQ(pro->GetMediaSource(buffer.data(), &size), 0);
    PlaybackMediaSourceInfo stored;
    std::memcpy(&stored, buffer.data(), sizeof stored);
    EXPECT_STREQ(stored.host, "127.0.0.1");
    EXPECT_EQ(stored.type, 205);
    EXPECT_EQ(stored.beginTime, record.beginTime);
    EXPECT_EQ(stored.endTime, record.endTime);

    // The first generation's exporter leaves the type to its check.
    auto orv = Make<CORVPlaybackExporter>();
    ASSERT_TRUE(orv);
    EXPECT_EQ(orv->SetMediaSource(&record, 2408), kInvalidArg);
    EXPECT_NE(log.Text().find("ValidateMediaSource: unsupported source type: 205."), std::string::npos);

    // The Center record normalises its second host too and needs 2736 bytes.
    auto center = Make<CCenterAutonomyPlaybackExporter>();
    ASSERT_TRUE(center);
    auto c = Record(232);
    Set(c.center.host2, sizeof c.center.host2, " [::1]");
    EXPECT_EQ(center->SetMediaSource(&c, 2408), kInvalidArg);
    ASSERT_EQ(center->SetMediaSource(&c, sizeof c), 0);
    CenterPlaybackMediaSourceInfo back{};
    size = sizeof back;
    ASSERT_EQ(center->GetMediaSource(&back, &size), 0);
    EXPECT_EQ(size, 2736u);
    EXPECT_STREQ(back.center.host2, "::1");
    EXPECT_STREQ(back.center.autonomyId, "auto-1");
}

TEST(ServerExporterRecords, PlaybackRecordsOfTheControlThreads)
{
    auto r = Record(305);
    const PlaybackMediaSourceInfo p = MakeServerPlaybackRecord(r, 302);
    EXPECT_EQ(p.type, 302);
    EXPECT_EQ(p.beginTime, r.beginTime);
    EXPECT_EQ(p.endTime, 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&p) + 4, reinterpret_cast<const uint8_t*>(&r) + 4, 2388), 0);

    auto c = Record(332);
    std::memset(c.center.autonomyId, 'a', sizeof c.center.autonomyId); // no terminator
    std::memset(c.center.host2, 'h', sizeof c.center.host2);
    c.center.port2 = 0x1234;
    c.center.useSsl2 = 1;
    const CenterPlaybackMediaSourceInfo q = MakeCenterPlaybackRecord(c);
    EXPECT_EQ(q.type, 331);
    EXPECT_EQ(q.endTime, 0);
    EXPECT_EQ(std::strlen(q.center.autonomyId), 64u);
    EXPECT_EQ(std::strlen(q.center.host2), 255u);
    EXPECT_EQ(q.center.port2, 0x1234);
    EXPECT_EQ(q.center.useSsl2, 1);
    c.type = 232;
    EXPECT_EQ(MakeCenterPlaybackRecord(c).type, 231);
}

TEST(ServerExporterRecords, CenterTokenIsPropertyFive)
{
    auto& log = Capture();
    auto center = Make<CCenterAutonomyPlaybackExporter>();
    ASSERT_TRUE(center);
    Capture();
    auto c = Record(232);
    ASSERT_EQ(center->SetMediaSource(&c, sizeof c), 0);
    char token[512] = {};
    EXPECT_EQ(center->SetValue(MP_PROP_EXPORT_AUTH_TOKEN, token, 511), kInvalidArg);
    EXPECT_EQ(center->SetValue(MP_PROP_EXPORT_AUTH_TOKEN, nullptr, 512), kInvalidArg);
    std::memset(token, 'k', sizeof token); // 512 characters, no terminator
    const size_t before = log.Text().size();
    ASSERT_EQ(center->SetValue(MP_PROP_EXPORT_AUTH_TOKEN, token, sizeof token), 0);
    const std::string text = log.Text().substr(before);
    EXPECT_NE(text.find("set_auth_token(length=512)"), std::string::npos) << text;
    EXPECT_EQ(text.find("kkkkkkkk"), std::string::npos) << "the token is never logged";
    char back[600];
    std::memset(back, 'x', sizeof back);
    EXPECT_EQ(center->GetValue(MP_PROP_EXPORT_AUTH_TOKEN, back, 511), kInvalidArg);
    ASSERT_EQ(center->GetValue(MP_PROP_EXPORT_AUTH_TOKEN, back, sizeof back), 0);
    EXPECT_EQ(std::string(back), std::string(511, 'k'));
    CenterPlaybackMediaSourceInfo stored{};
    size_t size = sizeof stored;
    ASSERT_EQ(center->GetMediaSource(&stored, &size), 0);
    EXPECT_EQ(std::string(stored.authToken), std::string(511, 'k'));

    // The other exporters leave id 5 to the base, which does not know it.
    auto pro = Make<CORVProPlaybackExporter>();
    ASSERT_TRUE(pro);
    EXPECT_LT(pro->SetValue(MP_PROP_EXPORT_AUTH_TOKEN, token, sizeof token), 0);
}

// The host renews the Center's token while an export runs (the exporter
// object passes property 5 on to a running export): the run takes its copy
// of the record under the object lock. The server is a closed port, so the
// run stays in its set-up and retries until it is stopped.
TEST(ServerExporterRecords, TokenRewrittenWhileAnExportRuns)
{
    auto service = zplayer::CMediaServiceManager::GetInstance();
    ASSERT_GE(service->Initialize(), 0);
    auto center = Make<CCenterAutonomyPlaybackExporter>();
    ASSERT_TRUE(center);
    auto c = Record(232);
    ASSERT_EQ(center->SetMediaSource(&c, sizeof c), 0);
    MediaFileInfo file{};
    file.fileFormat = MFF_MP4;
    file.videoFormat = MFVF_H264;
    Set(file.folder, sizeof file.folder, ::testing::TempDir());
    Set(file.baseName, sizeof file.baseName, "token-run");
    ASSERT_EQ(center->SetMediaFileInfo(&file), 0);
    const uint64_t reserve = 0;
    ASSERT_EQ(center->SetValue(MP_PROP_EXPORT_MINIMUM_DISK_SPACE, &reserve, 8), 0);
    char token[512] = {};
    ASSERT_EQ(center->Start(), 0);
    for (int i = 0; i < 200; ++i) {
        Set(token, sizeof token, "renewed-" + std::to_string(i));
        ASSERT_EQ(center->SetValue(MP_PROP_EXPORT_AUTH_TOKEN, token, sizeof token), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    center->Stop();
    char back[512];
    ASSERT_EQ(center->GetValue(MP_PROP_EXPORT_AUTH_TOKEN, back, sizeof back), 0);
    EXPECT_STREQ(back, "renewed-199");
}
