// The live snapshot service against the recording-server simulator over
// loopback: pictures checked against ffmpeg's own decode of the first key
// frame sent (H.264 and H.265, both with B-frames), the ways a stream can
// start or break, argument checks, time-outs, and the service's end while
// requests and events are under way.
#include "core/media/fourcc.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "live/livestreamconnection.h"
#include "live/livestreamformat.h"
#include "live_test_support.h"
#include "snapshot_test_support.h"
#include "player/framedescription.h"

#include <core/classtable.h>
#include <zcom/result_codes.h>
#include <zcom/zcom_ext.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/snapshotinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace zplayer;

namespace {

// Size of stream 0 on both channels. Stream 1 of channel 1 is 352x288, so the width alone tells
// which stream a picture came from.
constexpr int W = 320, H = 240;

using snapshottest::Environment;
// Runs during static initialisation, so the environment is registered before the tests start.
// googletest takes ownership and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// The fault cases below depend on these figures: stream 0 of channel 1 has a group of 50, so its
// key frames are frames 0 and 50 of 100. Changing gop or fps here changes how many P-frames come
// before a key.
std::string WriteScenario()
{
    return snapshottest::WriteScenarioFile("snapshot-live", "snapshots", R"([
        {"channel": 1, "name": "Gate", "audio": "aac",
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 50,
                      "seconds": 4, "bframes": 2},
                     {"index": 1, "codec": "h265", "width": 352, "height": 288, "fps": 25, "gop": 25,
                      "seconds": 2, "bframes": 2}]},
        {"channel": 2, "name": "Yard",
         "streams": [{"index": 0, "codec": "h265", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2}]}])");
}

// A copy of one completion event, pixels included, so that a test can look at it after the
// callback has returned.
struct Event {
    uint32_t id = 0;
    uint64_t context = 0;
    int32_t result = 0;
    uint32_t status = 0;
    int32_t returnCode = 0;
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> pixels;
    bool hadHeader = false;
};

// The client's event sink.
Event ReadEvent(uint32_t id, const void* data)
{
    EXPECT_EQ(id, MEDIA_EVENT_GET_SNAPSHOT_COMPLETE);
    const auto* d = static_cast<const GetSnapshotCompleteEventData*>(data);
    Event e;
    e.id = d->requestId;
    e.context = d->context;
    e.result = d->result;
    e.status = d->httpStatus;
    e.returnCode = d->returnCode;
    // The header is null when the request gave no picture, and then pixels and size are not read.
    // hadHeader keeps that apart from a header full of zeros.
    if (d->header) {
        e.hadHeader = true;
        e.header = *d->header;
        e.pixels.assign(d->pixels, d->pixels + d->size);
    }
    return e;
}

class Sink : public snapshottest::RecordingSink<Event> {
public:
    Sink() : RecordingSink(&ReadEvent) {}
};

class LiveSnapshot : public snapshottest::ServiceTest<LiveSnapshot, IQMediaSnapshooter, Sink> {
public:
    // Static and public, so that the IPv6 test, which does not use this fixture, can make a
    // service too.
    static IQMediaSnapshooter* Create()
    {
        return snapshottest::CreateService<IQMediaSnapshooter>(CLSID_MediaSnapshooterService, IID_IQMediaSnapshooter);
    }

protected:
    static void SetUpTestSuite()
    {
        livetest::WriteEngineConfig("[ld]\nenable=0\n");
        StartSimulator(WriteScenario(), {"--no-tls", "--live-speed", "0"});
    }

    // Takes the port and session from the running simulator, so it can be called only once
    // SetUpTestSuite has started it.
    static LiveMediaSourceInfo Record(const std::string& channel, const std::string& host = "127.0.0.1",
                                      int32_t type = 201)
    {
        LiveMediaSourceInfo info = livetest::LiveRecord(type, host, s_sim->httpPort(), channel, s_sid);
        return info;
    }
    static void SetText(char* f, size_t n, const std::string& t) { livetest::SetText(f, n, t); }

    void Fault(const std::string& json) { s_sim->control("POST", "/faults", json); }

    // One request and its event.
    Event Take(const LiveMediaSourceInfo& info)
    {
        // Events are found by position: the new one is at the index equal to the old count. No
        // other request may finish meanwhile, or its event would be taken for this one and the id
        // check would fail.
        const size_t before = sink.Count();
        uint32_t id = 0;
        // The made-up pointer is never followed; it only has to come back unchanged as the event's
        // context.
        EXPECT_EQ(service->AsyncGetSnapshot(reinterpret_cast<void*>(uintptr_t(0x1234)),
                                            reinterpret_cast<const MediaSourceInfo*>(&info), sizeof info, &id),
                  0);
        EXPECT_TRUE(sink.WaitCount(before + 1));
        Event e = sink.Take(before);
        EXPECT_EQ(e.id, id);
        EXPECT_EQ(e.context, 0x1234u);
        return e;
    }
};

// The first key frame of a live stream as the server sends it.
class KeyFrameGrabber : public INullMediaStreamEventImpl<KeyFrameGrabber> {
public:
    // Returns 0 for audio, for frames before the key and for frames that do not parse, and 1 once
    // the key frame is stored.
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* header, const uint8_t* payload) override
    {
        const wendix::FrameHeader h = ReadFrameHeader(header);
        MediaFrameInfo info;
        std::vector<uint8_t> fixed;
        // Parsing comes last in the chain, so info is filled in by the time the lines below use
        // it.
        if (!IsZoltVideoFourcc(h.fourcc) || !h.keyFrame || !ParseCodedFrameInfo(h, payload, fixed, &info))
            return 0;
        std::lock_guard lock(mutex);
        // payloadSize counts from the start of the payload and includes the extension in front of
        // the coded data. With an extension of 16 bytes and a payload of 1000, the 984 bytes from
        // offset 16 are kept.
        frame.assign(payload + info.extensionSize, payload + info.payloadSize);
        cv.notify_all();
        return 1;
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<uint8_t> frame;
};

std::vector<uint8_t> FirstKeyFrame(const LiveMediaSourceInfo& info)
{
    livetest::IoThread io;
    KeyFrameGrabber grab;
    std::atomic<bool> gone{false};
    // The deleter reports when the connection is really gone, which may be later than the reset
    // below.
    auto conn = CreateLiveStreamConnection(info.type, io.io, [&](IGetMediaStreamConnection* c) {
        delete c;
        gone = true;
    });
    conn->SetEvent(&grab);
    conn->SetTimeout(10000, 10000);
    EXPECT_EQ(conn->Open(info.host, info.port, false, 0, BuildLiveStreamRequest(info, 0)), 0);
    conn.reset();
    // The connection holds a plain pointer to grab and works on io, both locals here, so the
    // function waits for its deletion before they go out of scope.
    EXPECT_TRUE(livetest::WaitFor([&] { return gone.load(); }, 20000));
    std::lock_guard lock(grab.mutex);
    return grab.frame;
}

TEST_F(LiveSnapshot, PicturesMatchFfmpegsDecodeOfTheFirstKeyFrame)
{
    struct Case {
        const char* channel;
        const char* format;
    };
    for (const Case c : {Case{"1", "h264"}, Case{"2", "hevc"}}) {
        SCOPED_TRACE(c.format);
        const LiveMediaSourceInfo info = Record(c.channel);
        // The reference comes from a connection of its own, and Take opens another. The comparison
        // holds because both are sent the same first key frame.
        const std::vector<uint8_t> reference = snapshottest::FfmpegPicture(FirstKeyFrame(info), c.format);
        ASSERT_EQ(reference.size(), size_t(W) * H * 4);
        const Event e = Take(info);
        ASSERT_EQ(e.result, 0);
        EXPECT_EQ(e.status, 200u);
        ASSERT_TRUE(e.hadHeader);
        EXPECT_EQ(e.header.biSize, 40u);
        EXPECT_EQ(e.header.biWidth, W);
        // A negative height means rows run from the top down, as in ffmpeg's raw output, so row y
        // is compared with row y without flipping.
        EXPECT_EQ(e.header.biHeight, -H);
        EXPECT_EQ(e.header.biPlanes, 1);
        EXPECT_EQ(e.header.biBitCount, 32);
        EXPECT_EQ(e.header.biCompression, 0u);
        ASSERT_EQ(e.pixels.size(), e.header.biSizeImage);
        // The stride is worked out from the image size, which allows for padded rows: at least 320
        // * 4 = 1280 bytes, while the reference is packed at exactly 1280.
        const size_t stride = e.pixels.size() / H;
        ASSERT_GE(stride, size_t(W) * 4);
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W * 4; ++x)
                worst = std::max(worst, std::abs(int(e.pixels[y * stride + x]) - int(reference[y * W * 4 + x])));
        // Allows for rounding differences between two colour conversions; a wrong frame or swapped
        // channels would differ by far more.
        EXPECT_LE(worst, 2);
    }
}

TEST_F(LiveSnapshot, StreamStartsAndBreaks)
{
    struct Case {
        const char* name;
        const char* fault; // stream rule for channel 1, or empty
        int32_t result;
        int width;
    };
    // With key frames 50 apart, starting at frame 35 leaves 15 P-frames before the key and
    // starting at frame 5 leaves 45. The first still gives a picture and the second ends in a
    // decode failure. The codec switch is told by its width, 352 instead of 320.
    const Case cases[] = {
        {"key frame first", "", 0, W},
        {"5 audio, then 15 P-frames before the key", R"({"kind":"start_at","frame":35,"audio_frames":5})", 0, W},
        {"45 P-frames before the key", R"({"kind":"start_at","frame":5})", ZPLAYER_E_DECODE_FAILED, 0},
        {"empty frame", R"({"kind":"empty_frame","after_frames":0})", ZPLAYER_E_EMPTY_MEDIA_FRAME, 0},
        {"unknown fourcc", R"({"kind":"unknown_fourcc","after_frames":0})", ZPLAYER_E_UNKNOWN_MEDIA_FRAME, 0},
        {"codec switch to H.265 before the key", R"({"kind":"codec_switch","frame":5,"after_frames":3,"to_stream":1})",
         0, 352},
        {"refused with 404", R"({"kind":"status","status":404})", ZPLAYER_E_HTTP_STATUS, 0},
        {"negative return code", R"({"kind":"negative_return","code":-5})", ZPLAYER_E_STREAM_REFUSED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the rule of the case before, so that each case meets only its own fault.
        s_sim->control("DELETE", "/faults");
        if (*c.fault) {
            std::string rule = c.fault;
            // Inserted just behind the opening brace, so {"kind":"start_at","frame":5} becomes
            // {"scope":"stream","channel":1,"count":1,"kind":"start_at","frame":5}. The rule
            // therefore needs at least one member of its own after the trailing comma.
            rule.insert(1, R"("scope":"stream","channel":1,"count":1,)");
            Fault(rule);
        }
        const Event e = Take(Record("1"));
        EXPECT_EQ(uint32_t(e.result), uint32_t(c.result));
        EXPECT_EQ(e.hadHeader, c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(e.header.biWidth, c.width);
        }
        // The server's own code reaches the client unchanged beside the general result.
        if (c.result == ZPLAYER_E_STREAM_REFUSED) {
            EXPECT_EQ(e.returnCode, -5);
        }
    }
}

TEST_F(LiveSnapshot, HevcWhileHevcIsOffGivesUnsupportedVideo)
{
    Environment::manager->SetHevcEnabled(false);
    IQMediaSnapshooter* off = Create(); // the switch is read as a service is made
    ASSERT_NE(off, nullptr);
    // Take works on the fixture's service member, so the new service goes in there and the old
    // one, now in off, is released.
    std::swap(off, service);
    off->Release();
    // The sink was set on the old service; the new one has none until this call.
    ASSERT_EQ(service->SetEvent(&sink), 0);
    const Event e = Take(Record("2"));
    EXPECT_EQ(uint32_t(e.result), uint32_t(ZPLAYER_E_UNSUPPORTED_VIDEO));
    EXPECT_FALSE(e.hadHeader);
}

TEST_F(LiveSnapshot, RequestsThatNeverStart)
{
    LiveMediaSourceInfo live = Record("1");
    LiveMediaSourceInfo playback = live;
    playback.type = 102;
    LiveMediaSourceInfo noToken = live;
    // An empty token makes the record invalid for this type, though its size is right.
    noToken.authToken[0] = '\0';
    uint32_t id = 0;
    struct Case {
        const char* name;
        const void* record;
        size_t size;
        uint32_t* id;
        int32_t result;
    };
    // The record is 2384 bytes, and one byte less is already refused. Each case spoils one
    // argument and leaves the others good, so the result points to that argument.
    const Case cases[] = {
        {"null record", nullptr, sizeof live, &id, ZCOM_E_POINTER},
        {"playback type", &playback, sizeof playback, &id, ZCOM_E_NOTSUPPORTED},
        {"2383 bytes", &live, sizeof live - 1, &id, ZCOM_E_INVALIDARG},
        {"no token", &noToken, sizeof noToken, &id, ZCOM_E_INVALIDARG},
        {"no id out-pointer", &live, sizeof live, nullptr, ZCOM_E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service->AsyncGetSnapshot(nullptr, static_cast<const MediaSourceInfo*>(c.record), c.size, c.id),
                  c.result);
    }
    // A refused call reports through its return value alone. The pause gives a wrongly sent event
    // time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_TRUE(service->IsMediaSourceTypeSupported(101));
    EXPECT_TRUE(service->IsMediaSourceTypeSupported(301));
    EXPECT_FALSE(service->IsMediaSourceTypeSupported(103));
}

TEST_F(LiveSnapshot, TimeoutPropertiesApplyToLaterRequests)
{
    IQPropertyStore* props = nullptr;
    // The property store is another interface of the same object and holds a reference of its own,
    // released at the end of the test.
    ASSERT_EQ(service->QueryInterface(&IID_IQPropertyStore, reinterpret_cast<void**>(&props)), 0);
    uint32_t pair[2] = {};
    ASSERT_EQ(props->GetValue(SNAPSHOT_PROPERTY_LIVE_TIMEOUTS, pair, sizeof pair), 0);
    EXPECT_EQ(pair[0], 60000u);
    EXPECT_EQ(pair[1], 30000u);
    // The value is two 32-bit numbers, 8 bytes, so a size of 7 is refused.
    EXPECT_EQ(props->GetValue(SNAPSHOT_PROPERTY_LIVE_TIMEOUTS, pair, 7), ZCOM_E_INVALIDARG);
    EXPECT_EQ(props->SetValue(20102, pair, sizeof pair), ZCOM_E_NOTSUPPORTED);

    // A request made before the change keeps its 30 s; one made after it
    // ends after 1 s of silence.
    Fault(R"({"scope":"stream","channel":1,"kind":"stop_sending","after_frames":0})");
    uint32_t early = 0;
    LiveMediaSourceInfo info = Record("1");
    ASSERT_EQ(service->AsyncGetSnapshot(nullptr, reinterpret_cast<const MediaSourceInfo*>(&info), sizeof info, &early),
              0);
    const uint32_t fast[2] = {10000, 1000};
    EXPECT_EQ(props->SetValue(SNAPSHOT_PROPERTY_LIVE_TIMEOUTS, fast, sizeof fast), 0);
    // Setting the same pair again gives 1 instead of 0: accepted, but nothing changed.
    EXPECT_EQ(props->SetValue(SNAPSHOT_PROPERTY_LIVE_TIMEOUTS, fast, sizeof fast), 1);
    // The playback pair is kept apart from the live one and is read back to show that it was
    // stored.
    const uint32_t other[2] = {5000, 6000};
    EXPECT_EQ(props->SetValue(SNAPSHOT_PROPERTY_PLAYBACK_TIMEOUTS, other, sizeof other), 0);
    ASSERT_EQ(props->GetValue(SNAPSHOT_PROPERTY_PLAYBACK_TIMEOUTS, pair, sizeof pair), 0);
    EXPECT_EQ(pair[1], 6000u);
    const auto start = std::chrono::steady_clock::now();
    const Event e = Take(info);
    EXPECT_NE(e.id, early);
    EXPECT_EQ(uint32_t(e.result), uint32_t(ZPLAYER_E_STREAM_TIMEOUT));
    // Ten seconds leaves room for a slow machine and still tells the new limit of 1 s from the old
    // 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(sink.Count(), 1u); // the early request still waits
    props->Release();
}

TEST_F(LiveSnapshot, ReleaseWhileRequestsRunFiresNothing)
{
    // With no frames sent, the three requests stay open, so Release meets them unfinished.
    Fault(R"({"scope":"stream","channel":1,"kind":"stop_sending","after_frames":0})");
    LiveMediaSourceInfo info = Record("1");
    uint32_t id = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(service->AsyncGetSnapshot(nullptr, reinterpret_cast<const MediaSourceInfo*>(&info), sizeof info, &id),
                  0);
    // Gives the requests time to get under way, so that the release cuts off running work and not
    // just queued calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    service->Release();
    // The pointer is dead after Release and must not be used or released again.
    service = nullptr;
    // Once Release has returned, the service holds no reference to the sink.
    EXPECT_EQ(sink.refs.load(), 0);
    // The aborted connections end at once; the simulator sees them go.
    EXPECT_TRUE(livetest::WaitFor(
        [&] { return zcom_ext::CComBaseObject::LiveObjectCount() == 0; }, 5000));
    // A late event would come from work still running after the release, so the count is checked
    // only after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(LiveSnapshot, RequestFromInsideTheCallbackKnowsItsIdFirst)
{
    std::atomic<uint32_t> innerId{0};
    // The inner request's own event enters the callback too. The flag lets only the first event
    // ask; otherwise each answer would start another request without end.
    std::atomic<bool> asked{false};
    LiveMediaSourceInfo bad = Record("9"); // no such channel: refused at once
    sink.onEvent = [&](const Event&) {
        if (asked.exchange(true))
            return;
        uint32_t id = 0;
        EXPECT_EQ(service->AsyncGetSnapshot(nullptr, reinterpret_cast<const MediaSourceInfo*>(&bad), sizeof bad, &id),
                  0);
        innerId = id;
    };
    const Event first = Take(Record("1"));
    EXPECT_EQ(first.result, 0);
    // Event 0 answers the outer request and event 1 the one made inside the callback.
    ASSERT_TRUE(sink.WaitCount(2));
    const Event second = sink.Take(1);
    EXPECT_NE(innerId.load(), 0u);
    EXPECT_EQ(second.id, innerId.load());
    EXPECT_EQ(uint32_t(second.result), uint32_t(ZPLAYER_E_STREAM_REFUSED));
    // The refusal comes in the body of a successful HTTP reply, unlike the 404 case, which gives
    // ZPLAYER_E_HTTP_STATUS.
    EXPECT_EQ(second.status, 200u);
    // The lambda refers to locals of this test, while the sink belongs to the fixture and outlives
    // them.
    sink.onEvent = nullptr;
}

TEST_F(LiveSnapshot, RemovingTheSinkWaitsForAnEventBeingDelivered)
{
    // Keeps the delivery going for half a second, so that SetEvent(nullptr) below arrives while
    // the event is still being handled.
    sink.holdMs = 500;
    LiveMediaSourceInfo info = Record("1");
    uint32_t id = 0;
    std::atomic<bool> inside{false};
    sink.onEvent = [&](const Event&) { inside = true; };
    ASSERT_EQ(service->AsyncGetSnapshot(nullptr, reinterpret_cast<const MediaSourceInfo*>(&info), sizeof info, &id), 0);
    // Waits until the callback has been entered; removing the sink earlier could simply prevent
    // the event and prove nothing about waiting.
    ASSERT_TRUE(livetest::WaitFor([&] { return inside.load(); }, 20000));
    EXPECT_EQ(service->SetEvent(nullptr), 0);
    // SetEvent returned only after OnEvent did.
    EXPECT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.refs.load(), 0);
    sink.onEvent = nullptr;
}

TEST(LiveSnapshotIpv6, BracketedHostIsUsedWithoutBrackets)
{
    livetest::WriteEngineConfig("[ld]\nenable=0\n");
    auto sim = orvsim::Simulator::start(WriteScenario(), {"--no-tls", "--live-speed", "0", "--bind", "::1"});
    IQMediaSnapshooter* service = LiveSnapshot::Create();
    ASSERT_NE(service, nullptr);
    Sink sink;
    ASSERT_EQ(service->SetEvent(&sink), 0);
    // The first generation signs in with Basic credentials on every request.
    LiveMediaSourceInfo info = livetest::LiveRecord(101, "[::1]", sim->httpPort(), "1", "x");
    uint32_t id = 0;
    ASSERT_EQ(service->AsyncGetSnapshot(nullptr, reinterpret_cast<const MediaSourceInfo*>(&info), sizeof info, &id), 0);
    ASSERT_TRUE(sink.WaitCount(1));
    const Event e = sink.Take(0);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.header.biWidth, W);
    // Released by hand, as no fixture does it here, and while the sink and simulator it uses still
    // exist.
    service->Release();
}

} // namespace
