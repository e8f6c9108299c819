// The playback snapshot service against the recording-server simulator over
// loopback: pictures of recorded H.264 and H.265 cameras with B-frames
// (checked by the frame number burnt into each frame and against ffmpeg's
// decode of the key frame), JPEG pictures, the faults of a delivered frame
// or group, the request queue (newest first, cache hits, a long run of hits),
// the one-off slot, the get operations, and stopping while requests and
// events are under way. The cache's eviction rule is tested on its own.
#include "live_test_support.h"
#include "snapshot_test_support.h"
#include "playbackclient/playbackrequests.h"
#include "playbackclient/snapshotconnections.h"
#include "player/framedescription.h"
#include "snapshot/snapshotpicturecache.h"

#include <core/classtable.h>
#include <core/mediaservice/mediaservicemanager.h>
#include <zcom/result_codes.h>
#include <zplayer/playbacksnapshotinterfaces.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace zplayer;

namespace {

using snapshottest::Environment;
// Registered during static initialisation, so it is in place before RUN_ALL_TESTS. GoogleTest
// takes ownership and deletes it; g_env exists to force the call and must not be freed.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// Also the modulus of the frame numbers: the recorded clip repeats, so frame 99 is followed by
// frame 0.
constexpr int kClipFrames = 100; // 4-s clips at 25 fps

std::string WriteScenario()
{
    // The two channels differ in codec, picture size and key-frame distance (50 frames against
    // 25), so a picture from the wrong channel shows up in its size. The tests hard-code 320x240
    // and 352x288; change them together with this text.
    return snapshottest::WriteScenarioFile("snapshot-playback", "pbsnap", R"([
        {"channel": 1, "name": "Gate", "audio": "aac",
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 50,
                      "seconds": 4, "bframes": 2, "counter": true}]},
        {"channel": 2, "name": "Yard",
         "streams": [{"index": 0, "codec": "h265", "width": 352, "height": 288, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2, "counter": true}]}])");
}

struct Event {
    uint32_t id = 0;
    TakeSnapshotCompleteEventData data{};
};

// The client's sink.
class Sink : public snapshottest::RecordingSink<Event> {
public:
    Sink()
        : RecordingSink([](uint32_t id, const void* data) {
              // The event data is copied because the test thread reads it after the callback has
              // returned. The copy assumes that whatever event reaches this sink carries a
              // TakeSnapshotCompleteEventData.
              Event e;
              e.id = id;
              std::memcpy(&e.data, data, sizeof e.data);
              return e;
          })
    {
    }
};

// A picture as the service hands it out: a 40-byte header, then rows of 4-byte pixels from the top
// down without padding.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    // Does no bounds check. With width 320, pixel (10, 2) is at 40 + (2 * 320 + 10) * 4 = 2640.
    const uint8_t* Pixel(int x, int y) const { return bytes.data() + 40 + (size_t(y) * width + x) * 4; }
};

Bitmap ReadBitmap(const std::vector<uint8_t>& bytes)
{
    Bitmap b;
    b.bytes = bytes;
    // Too short for a header: width and height stay 0, so the callers' size checks fail instead of
    // reading past the end.
    if (bytes.size() < 40)
        return b;
    int32_t w = 0, h = 0;
    std::memcpy(&w, bytes.data() + 4, 4);
    std::memcpy(&h, bytes.data() + 8, 4);
    b.width = w;
    // A top-down bitmap stores its height negated, so -240 becomes 240. A bottom-up picture would
    // give a negative height here and fail the size checks.
    b.height = -h;
    return b;
}

// The frame number the simulator draws along the bottom, or -1.
int ReadCounter(const Bitmap& b, int width, int height)
{
    return snapshottest::ReadFrameCounter(width, height, [&](int x, int y) {
        // Byte 1 is green in the blue, green, red order of a 32-bit bitmap. Values from 96 to 160
        // count as neither dark nor bright, so 200 gives 1, 50 gives 0 and 128 gives -1.
        const int v = b.Pixel(x, y)[1];
        return v > 160 ? 1 : v < 96 ? 0 : -1;
    });
}

class PlaybackSnapshot : public snapshottest::ServiceTest<PlaybackSnapshot, IQPlaybackSnapshooter, Sink> {
public:
    static IQPlaybackSnapshooter* Create()
    {
        return snapshottest::CreateService<IQPlaybackSnapshooter>(CLSID_PlaybackSnapshooterService,
                                                                  IID_IQPlaybackSnapshooter);
    }

protected:
    // Runs once for the suite, so the tests share one simulator process and must clear or replace
    // the faults they install. Without TLS, because Record() gives the plain HTTP port.
    static void SetUpTestSuite() { StartSimulator(WriteScenario(), {"--no-tls"}); }

    void SetUp() override
    {
        ServiceTest::SetUp();
        // A failed ASSERT in the base SetUp leaves that function but not this one, so service must
        // not be used before this check.
        if (!HasFatalFailure())
            service->SetTimeout(10000, 10000);
    }
    void TearDown() override
    {
        // service can be null when SetUp failed. The sink is detached before the base class tears
        // down, so that no event arrives at a sink that is going away.
        if (service) {
            service->Stop();
            EXPECT_EQ(service->SetEvent(nullptr), 0);
        }
        ServiceTest::TearDown();
    }

    // The source description for a channel. In these tests dataType 1 goes with group requests, 2
    // with JPEG and 3 with single key frames; the group or frame mode itself is chosen per request
    // by gopMode. Type 203 is accepted by this service, while 201 is refused.
    static SnapshotMediaSourceInfo Record(const std::string& channel, int32_t dataType = 1, int32_t type = 203)
    {
        SnapshotMediaSourceInfo r{};
        r.type = type;
        r.authType = 2;
        r.dataType = dataType;
        livetest::SetText(r.authToken, sizeof r.authToken, s_sid);
        livetest::SetText(r.credentials, sizeof r.credentials, "admin:admin");
        livetest::SetText(r.host, sizeof r.host, "127.0.0.1");
        livetest::SetText(r.channelId, sizeof r.channelId, channel);
        r.port = static_cast<uint16_t>(s_sim->httpPort());
        return r;
    }

    // The source has to be set before Start and cannot be changed while started. A failed ASSERT
    // ends this helper alone, and the calling test runs on.
    void StartWith(const SnapshotMediaSourceInfo& r)
    {
        ASSERT_EQ(service->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&r), sizeof r), 0);
        ASSERT_EQ(service->Start(), 0);
    }

    void Fault(const std::string& json)
    {
        // Old rules are removed first, so that the new one is the sole rule in force.
        s_sim->control("DELETE", "/faults");
        s_sim->control("POST", "/faults", json);
    }

    // One cached request and its event.
    TakeSnapshotCompleteEventData Take(int64_t instant, uint32_t maxSize = 0, int32_t gopMode = 1)
    {
        // The count before the request is the index of its event. This holds only while no other
        // request is pending, as a foreign event would land at that index.
        const size_t before = sink.Count();
        // The cookie has to come back unchanged in the event. EXPECT is used because ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_EQ(service->AsyncTakeSnapshot(reinterpret_cast<void*>(uintptr_t(0x1234)), instant, maxSize, gopMode),
                  0);
        EXPECT_TRUE(sink.WaitCount(before + 1));
        const Event e = sink.Take(before);
        EXPECT_EQ(e.id, MEDIA_EVENT_TAKE_SNAPSHOT_COMPLETE);
        EXPECT_EQ(e.data.cookie, 0x1234u);
        EXPECT_EQ(e.data.instant, instant);
        return e.data;
    }

    // Requests the server received on its playback CGI so far.
    static size_t PlaybackRequests()
    {
        // A running total over the life of the simulator, found by counting the "index" keys in
        // the request log, one per entry. Tests therefore compare two readings instead of
        // expecting a fixed number.
        const std::string log = s_sim->control("GET", "/requests?prefix=/orvpro/apis/zplay.cgi");
        size_t n = 0;
        for (size_t at = log.find("\"index\""); at != std::string::npos; at = log.find("\"index\"", at + 1))
            ++n;
        return n;
    }

    // Fetches a stored picture in two calls: a null buffer asks for the length, the second call
    // copies. The picture has to be stored already, so call Take() first.
    Bitmap Get(int64_t instant)
    {
        size_t size = 0;
        EXPECT_EQ(service->GetSnapshot(instant, nullptr, &size), 0);
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(service->GetSnapshot(instant, bytes.data(), &size), 0);
        return ReadBitmap(bytes);
    }

    // Milliseconds since the epoch. The tests use different hours, which keeps their instants well
    // apart.
    static int64_t HoursAgo(int h)
    {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // Widened before multiplying: in 32 bits the product would overflow from 597 hours on.
        return now - int64_t(h) * 3600 * 1000;
    }
};

// The key frame a snapshot request in frame mode brings, as sent.
std::vector<uint8_t> KeyFrameAt(const SnapshotMediaSourceInfo& rec, int64_t at)
{
    // Keeps the coded bytes of the last frame that parses. It is filled on the connection's side
    // and read by the test after the connection is gone.
    struct Grab : INullMediaStreamEventImpl<Grab> {
        int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* header, const uint8_t* payload) override
        {
            const wendix::FrameHeader h = ReadFrameHeader(header);
            MediaFrameInfo info;
            std::vector<uint8_t> fixed;
            // The payload starts with an extension that a decoder must not see. With an extension
            // of 16 bytes and a payload of 1000, the 984 bytes from offset 16 are kept.
            if (ParseCodedFrameInfo(h, payload, fixed, &info))
                frame.assign(payload + info.extensionSize, payload + info.payloadSize);
            return 1;
        }
        std::vector<uint8_t> frame;
    } grab;
    livetest::IoThread io;
    // Fulfilled once the connection has been deleted, which tells the test thread that grab is no
    // longer written to.
    std::promise<void> gone;
    {
        // The callback deletes the connection and then signals. The surrounding braces end the
        // life of conn before the wait below. grab, io and gone are declared outside them because
        // the connection and its callback still use them.
        auto conn = zplay::CreateSnapshotConnection(io.io, rec, [&](IGetMediaStreamConnection* c) {
            delete c;
            gone.set_value();
        });
        // The sink and the timeouts are set before Open, so that they apply from the first byte.
        conn->SetEvent(&grab);
        conn->SetTimeout(10000, 10000);
        EXPECT_EQ(conn->Open("127.0.0.1", rec.port, false, 0, zplay::BuildSnapshotRequest(rec, at, at + 60000, 0)), 0);
    }
    // The wait is longer than the 10-second timeouts, so a connection that times out still has
    // time to finish. It also orders the write of grab.frame before the read in the next line.
    EXPECT_EQ(gone.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return grab.frame;
}

} // namespace

// In frame mode the picture is the key frame's: equal to ffmpeg's decode
// within 2 per channel, in a bitmap of the Part's header.
TEST_F(PlaybackSnapshot, KeyFramePictureMatchesFfmpeg)
{
    struct Case {
        const char* channel;
        const char* format;
        int width, height;
    };
    for (const Case c : {Case{"1", "h264", 320, 240}, Case{"2", "hevc", 352, 288}}) {
        SCOPED_TRACE(c.format);
        if (service) {
            service->Stop();
        }
        // Data type 3 together with gopMode 0 in Take() below is frame mode.
        const SnapshotMediaSourceInfo rec = Record(c.channel, 3);
        StartWith(rec);
        const int64_t at = HoursAgo(5);
        // The reference comes from a separate connection asking for the same instant, so both
        // decoders get the same key frame.
        const std::vector<uint8_t> reference = snapshottest::FfmpegPicture(KeyFrameAt(rec, at), c.format);
        // Four bytes per pixel, 307200 for 320x240. This stops the test when ffmpeg gave nothing,
        // since an empty reference would let the comparison loop pass without comparing.
        ASSERT_EQ(reference.size(), size_t(c.width) * c.height * 4);
        const auto d = Take(at, 0, 0);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.responseStatus, 200u);
        const Bitmap b = Get(at);
        ASSERT_EQ(b.width, c.width);
        ASSERT_EQ(b.height, c.height);
        // Guards the indexing 40 + i in the loop below.
        ASSERT_GE(b.bytes.size(), 40 + reference.size());
        // Covers the first 24 bytes of the header. Word 3 holds two 16-bit fields, planes low and
        // bits per pixel high, so a correct value reads 0x00200001.
        uint32_t header[6];
        std::memcpy(header, b.bytes.data(), sizeof header);
        EXPECT_EQ(header[0], 40u);
        EXPECT_EQ(header[3] & 0xFFFF, 1u);         // planes
        EXPECT_EQ(header[3] >> 16, 32u);           // bits per pixel
        EXPECT_EQ(header[4], 0u);                  // BI_RGB
        EXPECT_EQ(header[5], reference.size());    // image size
        // The largest difference over blue, green and red. The fourth byte of a pixel carries no
        // colour and is skipped; a tolerance of 2 allows for rounding in the colour conversion.
        int worst = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            if (i % 4 != 3)
                worst = std::max(worst, std::abs(int(b.bytes[40 + i]) - int(reference[i])));
        EXPECT_LE(worst, 2);
        service->Stop();
        // Done after Stop, when no event can be under way, because the list is cleared directly.
        sink.events.clear();
    }
}

// Group mode: the picture at an instant is the frame shown at that instant,
// B-frames included (frame numbers one per 40 ms), for H.264 (with audio
// in the group) and H.265.
TEST_F(PlaybackSnapshot, GroupPicturesFollowTheInstant)
{
    for (const char* channel : {"1", "2"}) {
        SCOPED_TRACE(channel);
        StartWith(Record(channel));
        const int64_t base = HoursAgo(7) + 20; // mid-frame: the frame grid is unknown here
        std::vector<int> counters;
        // Steps of 40 ms advance by exactly one frame wherever the first instant falls within its
        // frame. Eight steps span more than two runs of two B-frames and a reference frame, so
        // mixing up decoding and display order would show.
        for (int m = 0; m < 8; ++m) {
            const int64_t at = base + 40 * m;
            const auto d = Take(at);
            ASSERT_EQ(d.result, 0) << m;
            const Bitmap b = Get(at);
            counters.push_back(ReadCounter(b, b.width, b.height));
        }
        // An unreadable first number (-1) would make the expected values below meaningless.
        ASSERT_GE(counters[0], 0);
        // If the first number is 97, the next are 98, 99 and 0, as the clip starts over.
        for (int m = 1; m < 8; ++m)
            EXPECT_EQ(counters[m], (counters[0] + m) % kClipFrames) << "step " << m;
        service->Stop();
    }
}

// What the server delivers decides the result: the event's code and whether
// a picture is stored.
TEST_F(PlaybackSnapshot, DeliveredFramesAndTheirFaults)
{
    struct Case {
        const char* name;
        const char* channel;
        int32_t dataType;
        int32_t gopMode;
        const char* fault; // a snapshot rule, or empty
        bool hevc;
        int32_t result;
    };
    // A fault in the first frame of a group fails the request, while the same fault in a later
    // frame still leaves a picture and result 0. Result 1 is no error code, but it stores no
    // picture either. The rows with result 0 use channel 1, which the size check below relies on.
    const Case cases[] = {
        {"frame mode", "1", 3, 0, "", true, 0},
        {"JPEG", "1", 2, 0, "", true, 0},
        {"JPEG group", "1", 1, 1, R"({"kind":"jpeg_gop"})", true, 0},
        {"JPEG group without its end", "1", 1, 1, R"({"kind":"jpeg_gop_cut"})", true, ZPLAYER_E_INVALID_FRAME_DATA},
        {"P-frame", "1", 3, 0, R"({"kind":"p_frame"})", true, ZPLAYER_E_UNEXPECTED_MEDIA_FRAME},
        {"key frame without a picture", "2", 3, 0, R"({"kind":"no_picture"})", true, 1},
        {"empty frame", "1", 3, 0, R"({"kind":"empty_frame"})", true, ZPLAYER_E_EMPTY_MEDIA_FRAME},
        {"first frame without start code", "1", 1, 1, R"({"kind":"no_start_code","frame":0})", true,
         ZPLAYER_E_INVALID_FRAME_DATA},
        {"later frame without start code", "1", 1, 1, R"({"kind":"no_start_code","frame":3})", true, 0},
        {"first index entry past the payload", "1", 1, 1, R"({"kind":"index_past","frame":0})", true,
         ZPLAYER_E_INVALID_FRAME_DATA},
        {"later index entry past the payload", "1", 1, 1, R"({"kind":"index_past","frame":4})", true, 0},
        {"H.265 with HEVC off", "2", 1, 1, "", false, ZPLAYER_E_UNSUPPORTED_VIDEO},
        {"refused with 404", "1", 1, 1, R"({"kind":"status","status":404})", true, ZPLAYER_E_HTTP_STATUS},
    };
    const int64_t base = HoursAgo(9);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows without a fault skip Fault(), so the rule of the row before has to be removed here.
        s_sim->control("DELETE", "/faults");
        if (*c.fault) {
            std::string rule = c.fault;
            // Position 1 is just behind the opening brace: {"kind":"p_frame"} becomes
            // {"cmd":"snapshot","kind":"p_frame"}.
            rule.insert(1, R"("cmd":"snapshot",)");
            Fault(rule);
        }
        // The setting belongs to the manager shared by the tests, so it is set for every row. The
        // last row has it on; keep it so, or later tests lose H.265.
        Environment::manager->SetHevcEnabled(c.hevc);
        StartWith(Record(c.channel, c.dataType));
        // A second apart, so that a picture stored for one row cannot answer the next.
        const int64_t at = base + 1000 * n++;
        const auto d = Take(at, 0, c.gopMode);
        EXPECT_EQ(uint32_t(d.result), uint32_t(c.result));
        size_t size = 0;
        // Any result but 0, including 1, must leave nothing stored for the instant.
        EXPECT_EQ(uint32_t(service->GetSnapshot(at, nullptr, &size)), uint32_t(c.result == 0 ? 0 : ZCOM_E_FAILED));
        if (c.result == 0) {
            std::vector<uint8_t> bytes(size);
            ASSERT_EQ(service->GetSnapshot(at, bytes.data(), &size), 0);
            const Bitmap b = ReadBitmap(bytes);
            EXPECT_EQ(b.width, 320);
            EXPECT_EQ(b.height, 240);
        }
        service->Stop();
    }
}

// Fitting into a bounding size rounds both sides up to 32 after fitting.
TEST_F(PlaybackSnapshot, MaxSizeFitsAndRounds)
{
    StartWith(Record("1"));
    const int64_t at = HoursAgo(11);
    struct Case {
        uint32_t maxSize;
        int width, height;
    };
    // For 100 the picture fits as 100x75 and rounds to 128x96. For 320 the width stays and 240
    // rounds up to 256. A limit of 0, or one above the longer side such as 321, leaves 320x240
    // untouched, without rounding.
    for (const Case c : {Case{0, 320, 240}, Case{100, 128, 96}, Case{240, 256, 192}, Case{241, 256, 192},
                         Case{320, 320, 256}, Case{321, 320, 240}}) {
        SCOPED_TRACE(c.maxSize);
        // A different instant per case, because a stored instant would be answered with the
        // picture and size of the earlier case.
        const int64_t t = at + c.maxSize;
        ASSERT_EQ(Take(t, c.maxSize).result, 0);
        const Bitmap b = Get(t);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        EXPECT_EQ(b.bytes.size(), 40 + size_t(4) * c.width * c.height);
    }
}

// Requests queued while a connection runs are served newest first; a
// stored instant completes without the server, also 10,000 times in a row
// (each hit posts the next, so the stack stays flat), and a request made
// inside the event callback is served too.
TEST_F(PlaybackSnapshot, QueueOrderAndCacheHits)
{
    StartWith(Record("1"));
    const int64_t x = HoursAgo(13), a = x + 1000, b = x + 2000, c = x + 3000;
    // The delay keeps x at work long enough for a, b and c to queue up behind it.
    Fault(R"({"kind":"slow","cmd":"snapshot","delay":1})");
    const size_t sent = PlaybackRequests();
    ASSERT_EQ(service->AsyncTakeSnapshot(nullptr, x, 0, 1), 0);
    // Without this wait x could still be queued when the others arrive, and they would overtake
    // it.
    ASSERT_TRUE(livetest::WaitFor([&] { return PlaybackRequests() > sent; }, 10000)) << "x reached the server";
    for (int64_t t : {a, b, c})
        ASSERT_EQ(service->AsyncTakeSnapshot(nullptr, t, 0, 1), 0);
    ASSERT_TRUE(sink.WaitCount(4));
    std::vector<int64_t> order;
    for (size_t i = 0; i < 4; ++i) {
        order.push_back(sink.Take(i).data.instant);
        EXPECT_EQ(sink.Take(i).data.result, 0);
    }
    // x was already running; of the waiting ones, c was asked for last and is served first.
    EXPECT_EQ(order, (std::vector<int64_t>{x, c, b, a}));

    const size_t before = PlaybackRequests();
    constexpr int kHits = 10000;
    for (int i = 0; i < kHits; ++i)
        ASSERT_EQ(service->AsyncTakeSnapshot(nullptr, b, 640, 1), 0);
    ASSERT_TRUE(sink.WaitCount(4 + kHits, 60000));
    for (size_t i = 4; i < 4 + kHits; ++i)
        ASSERT_EQ(sink.Take(i).data.result, 0);
    // No new request in the server's log proves that the hits came from the store.
    EXPECT_EQ(PlaybackRequests(), before);
    EXPECT_EQ(Get(b).width, 320) << "a hit keeps the stored picture";

    // Lets the callback ask once; otherwise the event of its own request would ask again without
    // end.
    std::atomic<bool> asked{false};
    sink.onEvent = [&](const Event&) {
        if (!asked.exchange(true)) {
            EXPECT_EQ(service->AsyncTakeSnapshot(nullptr, c + 1000, 0, 1), 0);
        }
    };
    ASSERT_EQ(service->AsyncTakeSnapshot(nullptr, a, 0, 1), 0);
    // Indices 0 to 10003 are used so far. The hit on a is event 10004 and the request made in the
    // callback 10005, hence 10006 events in all.
    ASSERT_TRUE(sink.WaitCount(6 + kHits));
    EXPECT_EQ(sink.Take(5 + kHits).data.instant, c + 1000);
    EXPECT_EQ(sink.Take(5 + kHits).data.result, 0);
    // The callback refers to locals of this test and must not outlive them.
    sink.onEvent = nullptr;
}

// The get operations' codes and the nearest picture.
TEST_F(PlaybackSnapshot, GetOperations)
{
    size_t size = 0;
    uint8_t byte = 0;
    // Two similar codes are kept apart here: ZCOM_E_FAIL means that the service is in the wrong
    // state, ZCOM_E_FAILED that there is no picture to give.
    EXPECT_EQ(uint32_t(service->GetSnapshot(0, nullptr, &size)), uint32_t(ZCOM_E_FAIL)) << "not started";
    EXPECT_EQ(uint32_t(service->Start()), uint32_t(ZCOM_E_FAIL)) << "no source";
    StartWith(Record("1"));
    // A second Start is not an error; 1 says that the service was running already.
    EXPECT_EQ(service->Start(), 1);
    EXPECT_EQ(uint32_t(service->GetSnapshot(0, &byte, nullptr)), uint32_t(ZCOM_E_POINTER));
    EXPECT_EQ(uint32_t(service->GetNearestSnapshot(0, nullptr, &size, nullptr)), uint32_t(ZCOM_E_FAILED));
    const int64_t t1 = HoursAgo(15), t2 = t1 + 5000;
    ASSERT_EQ(Take(t1).result, 0);
    // The limit of 100 makes this picture 128 wide against 320 for t1, so the width tells below
    // which one was returned.
    ASSERT_EQ(Take(t2, 100).result, 0);
    // GetSnapshot wants the exact instant; one millisecond off finds nothing.
    EXPECT_EQ(uint32_t(service->GetSnapshot(t1 + 1, nullptr, &size)), uint32_t(ZCOM_E_FAILED));
    ASSERT_EQ(service->GetSnapshot(t1, nullptr, &size), 0);
    std::vector<uint8_t> buffer(size);
    size_t small = size - 1;
    EXPECT_EQ(uint32_t(service->GetSnapshot(t1, buffer.data(), &small)), uint32_t(ZCOM_E_BUFFER_TOO_SMALL));
    // The buffer starts out zeroed and a bitmap begins with the byte 40, so a 0 here shows that
    // not even the header was written.
    EXPECT_EQ(buffer[0], 0) << "nothing copied";
    struct Case {
        int64_t asked, chosen;
    };
    // The choice is the first picture at or after the instant asked for, and the last one if there
    // is none. So t1 + 1 gives t2, although t1 is just 1 ms away.
    for (const Case c : {Case{t1 - 1, t1}, Case{t1 + 1, t2}, Case{t2 + 100000, t2}}) {
        int64_t chosen = 0;
        size_t n = 0;
        ASSERT_EQ(service->GetNearestSnapshot(c.asked, nullptr, &n, &chosen), 0);
        EXPECT_EQ(chosen, c.chosen);
        std::vector<uint8_t> bytes(n);
        ASSERT_EQ(service->GetNearestSnapshot(c.asked, bytes.data(), &n, nullptr), 0);
        EXPECT_EQ(ReadBitmap(bytes).width, c.chosen == t1 ? 320 : 128);
    }

    // Instants by their whole seconds; the source stays while started.
    struct Time {
        int64_t ms;
        int32_t rc;
    };
    // The bounds are inclusive, and both request calls apply the same ones. An accepted one-off
    // call returns 0 even if another is in flight, since that refusal comes as an event.
    for (const Time t : {Time{-43200 * 1000LL, 0}, Time{-43201 * 1000LL, ZCOM_E_INVALIDARG},
                         Time{32536850399LL * 1000, 0}, Time{32536850400LL * 1000, ZCOM_E_INVALIDARG}}) {
        EXPECT_EQ(uint32_t(service->AsyncTakeSnapshot(nullptr, t.ms, 0, 1)), uint32_t(t.rc)) << t.ms;
        EXPECT_EQ(uint32_t(service->AsyncTakeOneOffSnapshot(nullptr, t.ms, 1)), uint32_t(t.rc)) << t.ms;
    }
    const SnapshotMediaSourceInfo other = Record("2");
    // Besides allowing a new source, this ends the requests accepted in the loop above, whose
    // events would upset the counting in Take().
    service->Stop();
    // A host in brackets and blanks is stored bare.
    SnapshotMediaSourceInfo bracketed = Record("1");
    livetest::SetText(bracketed.host, sizeof bracketed.host, "[127.0.0.1] ");
    StartWith(bracketed);
    // This instant is not stored, so the request has to reach the server through the cleaned host
    // name.
    EXPECT_EQ(Take(t1 + 40).result, 0);
    EXPECT_EQ(uint32_t(service->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&other), sizeof other)),
              uint32_t(ZCOM_E_FAIL));
    // The service is still started, yet the wrong size, the wrong type and the null pointer get
    // their own codes: the arguments are checked before the state.
    EXPECT_EQ(uint32_t(service->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&other), 2391)),
              uint32_t(ZCOM_E_INVALIDARG));
    SnapshotMediaSourceInfo live = other;
    live.type = 201;
    EXPECT_EQ(uint32_t(service->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&live), sizeof live)),
              uint32_t(ZCOM_E_NOTSUPPORTED));
    EXPECT_EQ(uint32_t(service->SetMediaSourceInfo(nullptr, 0)), uint32_t(ZCOM_E_POINTER));
}

// One-off pictures: nothing before the first, a picture after a success, a
// failure's code afterwards (never the older picture), and a second request
// while one is in flight refused with its own event.
TEST_F(PlaybackSnapshot, OneOffSlot)
{
    StartWith(Record("1"));
    size_t size = 0;
    EXPECT_EQ(uint32_t(service->GetOneOffSnapshot(nullptr, &size)), uint32_t(ZCOM_E_FAILED));
    EXPECT_EQ(uint32_t(service->GetOneOffSnapshot(nullptr, nullptr)), uint32_t(ZCOM_E_POINTER));
    const int64_t at = HoursAgo(17);
    Fault(R"({"kind":"slow","cmd":"snapshot","delay":1})");
    ASSERT_EQ(service->AsyncTakeOneOffSnapshot(reinterpret_cast<void*>(uintptr_t(1)), at, 1), 0);
    // The call itself succeeds; the refusal arrives as an event, ahead of the delayed first
    // picture, and so stands at index 0.
    ASSERT_EQ(service->AsyncTakeOneOffSnapshot(reinterpret_cast<void*>(uintptr_t(2)), at + 40, 1), 0);
    ASSERT_TRUE(sink.WaitCount(2));
    const Event refused = sink.Take(0), done = sink.Take(1);
    EXPECT_EQ(refused.id, MEDIA_EVENT_TAKE_ONE_OFF_SNAPSHOT_COMPLETE);
    EXPECT_EQ(refused.data.cookie, 2u);
    EXPECT_EQ(uint32_t(refused.data.result), uint32_t(ZCOM_E_FAIL));
    EXPECT_EQ(done.id, MEDIA_EVENT_TAKE_ONE_OFF_SNAPSHOT_COMPLETE);
    EXPECT_EQ(done.data.cookie, 1u);
    EXPECT_EQ(done.data.result, 0);
    EXPECT_EQ(done.data.responseStatus, 200u);
    ASSERT_EQ(service->GetOneOffSnapshot(nullptr, &size), 0);
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(service->GetOneOffSnapshot(bytes.data(), &size), 0);
    const Bitmap b = ReadBitmap(bytes);
    EXPECT_EQ(b.width, 320);
    EXPECT_EQ(b.height, 240);
    // A readable frame number shows real picture content, not just a bitmap of the right size.
    EXPECT_GE(ReadCounter(b, 320, 240), 0);
    size_t none = 0;
    EXPECT_EQ(uint32_t(service->GetSnapshot(at, nullptr, &none)), uint32_t(ZCOM_E_FAILED)) << "not cached";

    // Result 1 (no picture) does not hand out the previous picture.
    service->Stop();
    StartWith(Record("2"));
    // Fills the slot with a good picture first, so that the failures below can show that it is not
    // handed out again.
    ASSERT_EQ(service->AsyncTakeOneOffSnapshot(nullptr, at, 1), 0);
    ASSERT_TRUE(sink.WaitCount(3));
    ASSERT_EQ(sink.Take(2).data.result, 0);
    // No request is in flight here, so the list can be cleared and the indices start at 0 again.
    sink.events.clear();
    Fault(R"({"kind":"no_picture","cmd":"snapshot"})");
    ASSERT_EQ(service->AsyncTakeOneOffSnapshot(nullptr, at, 0), 0);
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.Take(0).data.result, 1);
    // After result 1 the slot answers as if it had never been filled, whereas after an error, as
    // below, it returns that error's code.
    EXPECT_EQ(uint32_t(service->GetOneOffSnapshot(nullptr, &size)), uint32_t(ZCOM_E_FAILED));
    Fault(R"({"kind":"p_frame","cmd":"snapshot"})");
    ASSERT_EQ(service->AsyncTakeOneOffSnapshot(nullptr, at, 0), 0);
    ASSERT_TRUE(sink.WaitCount(2));
    EXPECT_EQ(uint32_t(sink.Take(1).data.result), uint32_t(ZPLAYER_E_UNEXPECTED_MEDIA_FRAME));
    EXPECT_EQ(uint32_t(service->GetOneOffSnapshot(nullptr, &size)), uint32_t(ZPLAYER_E_UNEXPECTED_MEDIA_FRAME));
}

// Stop ends queued requests without events and closes the one at work;
// Stop and SetEvent(null) wait for an event being delivered.
TEST_F(PlaybackSnapshot, StopWithQueueAndEventInFlight)
{
    StartWith(Record("1"));
    const int64_t at = HoursAgo(19);
    Fault(R"({"kind":"slow","cmd":"snapshot","delay":2})");
    // The first request goes to the server and the other four wait in the queue, so Stop meets
    // both kinds.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(service->AsyncTakeSnapshot(nullptr, at + 1000 * i, 0, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    service->Stop();
    // Waits beyond the delayed answer, so that a late event would be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(sink.Count(), 0u);
    size_t size = 0;
    EXPECT_EQ(uint32_t(service->GetSnapshot(at, nullptr, &size)), uint32_t(ZCOM_E_FAIL));

    s_sim->control("DELETE", "/faults");
    // Starts again without setting a source: the one set earlier survives Stop.
    ASSERT_EQ(service->Start(), 0);
    std::atomic<bool> inside{false}, returned{false};
    // Holds the delivery open for 400 ms, so that the Stop below falls into it.
    sink.onEvent = [&](const Event&) {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        returned = true;
    };
    ASSERT_EQ(service->AsyncTakeSnapshot(nullptr, at, 0, 1), 0);
    // Stop must be called after the callback has been entered, or it might simply discard the
    // request and prove nothing.
    ASSERT_TRUE(livetest::WaitFor([&] { return inside.load(); }, 30000));
    service->Stop();
    // Were Stop not to wait, it would return during the sleep and find this flag still false.
    EXPECT_TRUE(returned.load()) << "Stop returned while the event was being delivered";
    sink.onEvent = nullptr;
}

// Eviction at 256 pictures: the entry farther from the new instant goes,
// and its storage is what the next picture gets.
TEST(SnapshotPictureCacheTest, EvictsTheFartherEndAndReusesStorage)
{
    struct Case {
        int64_t instant; // new picture; stored keys are 1000, 1002, ..., 1510
        int64_t evicted;
    };
    // 127 keys before 1253, 128 before 1255.
    for (const Case c : {Case{0, 1510}, Case{1253, 1510}, Case{1255, 1000}, Case{5001, 1000}}) {
        SCOPED_TRACE(c.instant);
        SnapshotPictureCache cache;
        // Fills each buffer with the low byte of its key, which later identifies the storage: 1510
        // gives 230 and 1000 gives 232.
        for (int64_t k = 1000; k <= 1510; k += 2)
            cache.Store(k, SnapshotPictureCache::Buffer(100, uint8_t(k)));
        ASSERT_EQ(cache.Size(), 256u);
        // At the limit of 256, Acquire removes an entry and hands over its buffer. It does not
        // enter the new instant; that takes the Store below. For n = 60, the old length of 100
        // lies within 60 to 120 and is kept.
        SnapshotPictureCache::Buffer b = cache.Acquire(c.instant, 60);
        EXPECT_EQ(b.size(), 100u) << "a length within [n, 2n] is kept";
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[99], uint8_t(c.evicted)) << "only the first n bytes are zeroed";
        EXPECT_FALSE(cache.Contains(c.evicted));
        cache.Store(c.instant, std::move(b));
        EXPECT_EQ(cache.Size(), 256u);
        EXPECT_TRUE(cache.Contains(c.instant));
    }
    SnapshotPictureCache cache;
    for (int64_t k = 0; k < 256; ++k)
        cache.Store(k, SnapshotPictureCache::Buffer(300, 1));
    // 300 is more than twice 100, so the buffer is shortened instead of keeping the excess.
    EXPECT_EQ(cache.Acquire(500, 100).size(), 100u) << "longer than 2n: cut";
    EXPECT_EQ(cache.Acquire(500, 400).size(), 400u) << "shorter: grown";
    cache.Store(7, SnapshotPictureCache::Buffer(5, 9));
    // The check inside the callback runs only if the key is found, so the return value is tested
    // as well. The length is still 300, not the 5 just offered.
    bool found = cache.Find(7, [](int64_t, const SnapshotPictureCache::Buffer& p) { EXPECT_EQ(p.size(), 300u); });
    EXPECT_TRUE(found) << "an instant stored already keeps its picture";
    // Storing past the limit without Acquire evicts by the same rule.
    SnapshotPictureCache full;
    // Stores 257 keys. The last, 1256, exceeds the limit and pushes out 1000, the entry farthest
    // from it.
    for (int64_t k = 1000; k < 1257; ++k)
        full.Store(k, {});
    EXPECT_EQ(full.Size(), 256u);
    EXPECT_FALSE(full.Contains(1000));
}
