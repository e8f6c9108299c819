// The playback announcement service against the recording-server simulator
// over loopback: the picture of the frame shown at the event time (read back
// from the frame number burnt into the clips, groups with B-frames, H.264
// and H.265), pixels against ffmpeg's decode with the same scaling, single
// pictures (maker key frame, JPEG), the faults of the stored frame, argument
// checks, and the service's end while requests and events are under way.
#include "core/mediaservice/mediaservicemanager.h"
#include "live_test_support.h"
#include "snapshot_test_support.h"
#include "playbackclient/playbackrequests.h"
#include "playbackclient/snapshotconnections.h"
#include "snapshot/announcementdecoder.h"

#include <core/classtable.h>
#include <zcom/result_codes.h>
#include <zplayer/announcementinterfaces.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace zplayer;

namespace {

using Clock = std::chrono::steady_clock;

using snapshottest::Environment;
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// Channel 1: H.264 224 x 160 (kept at its size), channel 2: H.265 352 x 288
// (scaled to 256 x 224); both with two B-frames between references, one
// group per second and the frame number drawn along the bottom.
std::string WriteScenario()
{
    return snapshottest::WriteScenarioFile("announce", "announcements", R"([
        {"channel": 1, "name": "Gate",
         "streams": [{"index": 0, "codec": "h264", "width": 224, "height": 160, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2, "counter": true}]},
        {"channel": 2, "name": "Yard",
         "streams": [{"index": 0, "codec": "h265", "width": 352, "height": 288, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2, "counter": true}]}])");
}

struct Event {
    uint64_t context = 0;
    int32_t result = 0;
    uint32_t status = 0;
    int32_t returnCode = 0;
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> pixels;
    std::thread::id thread;
};

// The client's event sink.
Event ReadEvent(uint32_t id, const void* data)
{
    EXPECT_EQ(id, MEDIA_EVENT_GET_ANNOUNCEMENT_COMPLETE);
    const auto* d = static_cast<const GetAnnouncementCompleteEventData*>(data);
    Event e;
    e.context = d->context;
    e.result = d->result;
    e.status = d->httpStatus;
    e.returnCode = d->returnCode;
    e.thread = std::this_thread::get_id();
    if (d->result == 0) {
        EXPECT_GE(d->size, sizeof(BITMAPINFOHEADER));
        std::memcpy(&e.header, d->picture, sizeof e.header);
        const size_t bytes = size_t(e.header.biWidth) * size_t(-e.header.biHeight) * 4;
        EXPECT_GE(d->size, sizeof e.header + bytes);
        e.pixels.assign(d->picture + sizeof e.header, d->picture + sizeof e.header + bytes);
    }
    return e;
}

class Sink : public snapshottest::RecordingSink<Event> {
public:
    Sink() : RecordingSink(&ReadEvent) {}
};

// The frame number along the bottom of a picture drawn at w x h and shown
// at the bitmap's size.
int ReadCounter(const Event& e, int w, int h)
{
    const int bw = e.header.biWidth, bh = -e.header.biHeight;
    return snapshottest::ReadFrameCounter(w, h, [&](int x, int y) {
        const uint8_t* p = &e.pixels[(size_t(y * bh / h) * bw + x * bw / w) * 4];
        const double luma = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
        return luma > 160 ? 1 : luma < 96 ? 0 : -1;
    });
}

int64_t HoursAgo(int hours)
{
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return now / 1000 * 1000 - int64_t(hours) * 3600 * 1000;
}

class Announcement : public snapshottest::ServiceTest<Announcement, IQPlaybackAnnouncement, Sink> {
public:
    static IQPlaybackAnnouncement* Create()
    {
        return snapshottest::CreateService<IQPlaybackAnnouncement>(CLSID_PlaybackAnnouncementService,
                                                                   IID_IQPlaybackAnnouncement);
    }

protected:
    static void SetUpTestSuite()
    {
        livetest::WriteEngineConfig("[ld]\nenable=0\n");
        StartSimulator(WriteScenario(), {"--no-tls", "--live-speed", "0"});
    }

    // An event `shown` frames (40 ms each) into a group 6 hours back, 10 ms
    // after that frame begins.
    static int64_t EventTime(int shown, int hours = 6) { return HoursAgo(hours) + shown * 40 + 10; }

    static AnnouncementMediaSourceInfo Record(const std::string& channel, int64_t at, int32_t dataType = 1,
                                              uint16_t gopMode = 1)
    {
        AnnouncementMediaSourceInfo r{};
        r.type = MEDIA_SOURCE_PRO_ANNOUNCEMENT;
        r.authType = MEDIA_SOURCE_AUTH_SESSION_ID;
        livetest::SetText(r.authToken, sizeof r.authToken, s_sid);
        livetest::SetText(r.credentials, sizeof r.credentials, "admin:admin");
        livetest::SetText(r.host, sizeof r.host, "127.0.0.1");
        livetest::SetText(r.channelId, sizeof r.channelId, channel);
        r.port = static_cast<uint16_t>(s_sim->httpPort());
        r.recordingType = RECORDING_ALARM;
        r.dataType = dataType;
        r.beginTime = at;
        r.gopMode = gopMode;
        return r;
    }

    void Fault(const std::string& json) { s_sim->control("POST", "/faults", json); }
    // One fault rule for the next announcement.
    void AnnounceFault(const std::string& body) { Fault(R"({"cmd":"announce","count":1,)" + body + "}"); }

    ZRESULT Ask(const AnnouncementMediaSourceInfo& r, uint64_t context = 0x1234)
    {
        return service->AsyncGetAnnouncement(reinterpret_cast<void*>(uintptr_t(context)),
                                             reinterpret_cast<const MediaSourceInfo*>(&r), sizeof r);
    }

    // One request and its event.
    Event Take(const AnnouncementMediaSourceInfo& r)
    {
        const size_t before = sink.Count();
        EXPECT_EQ(Ask(r), 0);
        EXPECT_TRUE(sink.WaitCount(before + 1));
        Event e = sink.Take(before);
        EXPECT_EQ(e.context, 0x1234u);
        return e;
    }
};

// What the server answers for a record, as the connection hands it: the
// group (GOP mode 1) or the one picture.
class Grabber : public INullMediaStreamEventImpl<Grabber> {
public:
    int32_t OnGOPFrame(IGetMediaStreamConnection*, const wendix::GOPHeaderInfo& h, const uint8_t* payload) override
    {
        header = h;
        data.assign(payload, payload + h.bufferSize);
        return 0;
    }
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* frameHeader, const uint8_t* payload) override
    {
        wendix::FrameHeader h;
        std::memcpy(&h, frameHeader, sizeof h);
        data.assign(payload, payload + h.payloadSize);
        return 0;
    }
    wendix::GOPHeaderInfo header{};
    std::vector<uint8_t> data;
};

Grabber Fetch(const AnnouncementMediaSourceInfo& r)
{
    livetest::IoThread io;
    Grabber grab;
    std::atomic<bool> gone{false};
    auto conn = zplay::CreateAnnouncementConnection(io.io, r, [&](IGetMediaStreamConnection* c) {
        delete c;
        gone = true;
    });
    conn->SetEvent(&grab);
    conn->SetTimeout(10000, 10000);
    EXPECT_EQ(conn->Open(r.host, r.port, false, r.gopMode,
                         zplay::BuildAnnouncementRequest(r, r.beginTime, r.beginTime + 60000)),
              0);
    conn.reset();
    EXPECT_TRUE(livetest::WaitFor([&] { return gone.load(); }, 20000));
    return grab;
}

// A group's frames as one Annex B stream.
std::vector<uint8_t> GroupStream(const AnnouncementMediaSourceInfo& r)
{
    const Grabber grab = Fetch(r);
    const size_t index = grab.header.codecDataSize + size_t(grab.header.videoCount) * 12;
    if (grab.data.size() < index)
        return {};
    return std::vector<uint8_t>(grab.data.begin() + index, grab.data.end());
}

// ffmpeg's BGRA picture `shown` (display order) of an Annex B stream, scaled
// to w x h with `flags`.
std::vector<uint8_t> FfmpegPicture(const std::vector<uint8_t>& stream, const char* format, int shown, int w, int h,
                                   const char* flags)
{
    const auto dir = std::filesystem::temp_directory_path();
    const auto in = dir / ("announce-" + std::to_string(::getpid()) + "." + format);
    const auto out = dir / ("announce-" + std::to_string(::getpid()) + ".bgra");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
    const std::string cmd = "ffmpeg -loglevel error -y -f " + std::string(format) + " -i " + in.string() +
                            " -fps_mode passthrough -vf scale=" + std::to_string(w) + ":" + std::to_string(h) +
                            " -sws_flags " + flags + " -pix_fmt bgra -f rawvideo " + out.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(f)), {});
    const size_t frame = size_t(w) * h * 4;
    if (all.size() < frame * (shown + 1))
        return {};
    return std::vector<uint8_t>(all.begin() + frame * shown, all.begin() + frame * (shown + 1));
}

int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST(AnnouncementThumbnail, SizesFitIn256AndWidthsAreMultiplesOf32)
{
    struct Case {
        int w, h, outW, outH;
    };
    for (const Case c :
         {Case{1920, 1080, 256, 160}, Case{352, 288, 256, 224}, Case{200, 150, 224, 150}, Case{224, 160, 224, 160},
          Case{256, 256, 256, 256}, Case{100, 400, 64, 256}, Case{33, 17, 64, 17}}) {
        int w = 0, h = 0;
        AnnouncementThumbnailSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

// The picture of a group is the frame shown at the event time, also when
// B-frames put later frames after it in the group, in either codec and on a
// decoder reused from request to request; pixels equal ffmpeg's decode of
// the same frames at the same scaling.
TEST_F(Announcement, GroupPictureIsTheFrameShownAtTheEvent)
{
    struct Case {
        const char* channel;
        const char* format;
        int width, height; // of the clip
        int outW, outH;
        const char* flags;
        int maxDifference;
    };
    const Case cases[] = {
        {"1", "h264", 224, 160, 224, 160, "neighbor", 2},
        {"2", "hevc", 352, 288, 256, 224, "bilinear", 3},
    };
    for (const Case& c : cases) {
        for (const int shown : {7, 0, 24, 13}) {
            SCOPED_TRACE(testing::Message() << c.format << " frame " << shown);
            const AnnouncementMediaSourceInfo r = Record(c.channel, EventTime(shown));
            const Event e = Take(r);
            ASSERT_EQ(e.result, 0);
            EXPECT_EQ(e.status, 200u);
            EXPECT_EQ(e.header.biSize, 40u);
            EXPECT_EQ(e.header.biWidth, c.outW);
            EXPECT_EQ(e.header.biHeight, -c.outH);
            EXPECT_EQ(e.header.biPlanes, 1);
            EXPECT_EQ(e.header.biBitCount, 32);
            EXPECT_EQ(e.header.biCompression, 0u);
            EXPECT_EQ(e.header.biSizeImage, uint32_t(c.outW * c.outH * 4));
            const int counter = ReadCounter(e, c.width, c.height);
            ASSERT_GE(counter, 0);
            EXPECT_EQ(counter % 25, shown);
            if (shown == 7) {
                const auto reference = FfmpegPicture(GroupStream(r), c.format, shown, c.outW, c.outH, c.flags);
                EXPECT_LE(WorstDifference(e.pixels, reference), c.maxDifference);
            }
        }
    }
}

// Hardware decoding asked for where no device opens: the software decoder
// gives the same picture.
TEST_F(Announcement, HardwareAskedHereFallsBackToSoftware)
{
    AnnouncementMediaSourceInfo r = Record("1", EventTime(10));
    const Event plain = Take(r);
    ASSERT_EQ(plain.result, 0);
    r.hwaccelId = 2; // VAAPI
    livetest::SetText(r.hwDevice, sizeof r.hwDevice, "/dev/dri/renderD128");
    const Event asked = Take(r);
    ASSERT_EQ(asked.result, 0);
    EXPECT_EQ(asked.pixels, plain.pixels);
    r.hwaccelId = 8; // CUDA
    EXPECT_EQ(Take(r).pixels, plain.pixels);
}

// Single pictures: the maker's key frame of the group and a JPEG.
TEST_F(Announcement, SinglePictures)
{
    const Event key = Take(Record("1", EventTime(9), 1, 0));
    ASSERT_EQ(key.result, 0);
    EXPECT_EQ(key.header.biWidth, 224);
    EXPECT_EQ(key.header.biHeight, -160);
    EXPECT_EQ(ReadCounter(key, 224, 160) % 25, 0);

    const AnnouncementMediaSourceInfo jpegRecord = Record("2", EventTime(3), 0, 0);
    const Event jpeg = Take(jpegRecord);
    ASSERT_EQ(jpeg.result, 0);
    EXPECT_EQ(jpeg.header.biWidth, 256);
    EXPECT_EQ(jpeg.header.biHeight, -224);
    // Full range kept: against ffmpeg's own decode at the same scaling.
    EXPECT_LE(WorstDifference(jpeg.pixels, FfmpegPicture(Fetch(jpegRecord).data, "mjpeg", 0, 256, 224, "bilinear")), 3);
    // A JPEG group (index, then the picture) gives the same picture.
    AnnounceFault(R"("kind":"jpeg_group")");
    const Event group = Take(Record("2", EventTime(3)));
    ASSERT_EQ(group.result, 0);
    EXPECT_EQ(group.pixels, jpeg.pixels);
}

// What the server stores for an event, and what breaks it. Frame spans are
// checked against the payload before anything is read: a bad first frame
// refuses the group, a later one ends the walk with the frames before it.
TEST_F(Announcement, StoredFrameFaults)
{
    struct Case {
        const char* name;
        const char* fault; // announce rule body, or empty
        int32_t dataType;
        uint16_t gopMode;
        int32_t result;
        int counter; // frame number mod 25 of the picture, -1: none
    };
    const Case cases[] = {
        {"index past the payload", R"("kind":"index_past_payload")", 1, 1, ZPLAYER_E_INVALID_FRAME_DATA, -1},
        {"first frame without start code", R"("kind":"no_start_code","frame":0)", 1, 1, ZPLAYER_E_INVALID_FRAME_DATA,
         -1},
        // decode order I0 P3 B1 B2 P6 B4 B5 P9 B7: the fourth frame ends it
        {"fourth frame without start code", R"("kind":"no_start_code","frame":3)", 1, 1, 0, 3},
        {"first frame past the payload", R"("kind":"frame_past_payload","frame":0,"size":100000000)", 1, 1,
         ZPLAYER_E_INVALID_FRAME_DATA, -1},
        {"last frame past the payload", R"("kind":"frame_past_payload")", 1, 1, 0, 6},
        {"JPEG without FF D9", R"("kind":"jpeg_group","cut":true)", 1, 1, ZPLAYER_E_INVALID_FRAME_DATA, -1},
        {"group with audio", R"("kind":"with_audio")", 1, 1, ZPLAYER_E_UNKNOWN_MEDIA_FRAME, -1},
        {"P-frame", R"("kind":"p_frame")", 1, 0, ZPLAYER_E_UNEXPECTED_MEDIA_FRAME, -1},
        {"empty frame", R"("kind":"empty_frame")", 1, 0, ZPLAYER_E_EMPTY_MEDIA_FRAME, -1},
        {"status header without data", R"("kind":"gop_status","status":2)", 1, 1, ZPLAYER_E_EMPTY_MEDIA_FRAME, -1},
        {"refused with 404", R"("kind":"status","status":404)", 1, 1, ZPLAYER_E_HTTP_STATUS, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_sim->control("DELETE", "/faults");
        AnnounceFault(c.fault);
        const Event e = Take(Record("1", EventTime(7), c.dataType, c.gopMode));
        EXPECT_EQ(uint32_t(e.result), uint32_t(c.result));
        if (c.counter >= 0 && e.result == 0) {
            EXPECT_EQ(ReadCounter(e, 224, 160) % 25, c.counter);
        }
    }
    // A clean request after the faults decodes as before.
    s_sim->control("DELETE", "/faults");
    const Event after = Take(Record("1", EventTime(7)));
    ASSERT_EQ(after.result, 0);
    EXPECT_EQ(ReadCounter(after, 224, 160) % 25, 7);
}

TEST_F(Announcement, HevcOffIsRefused)
{
    Environment::manager->SetHevcEnabled(false);
    service->Release();
    service = Create(); // the switch is read when a service is made
    ASSERT_EQ(service->SetEvent(&sink), 0);
    EXPECT_EQ(uint32_t(Take(Record("2", EventTime(5))).result), uint32_t(ZPLAYER_E_UNSUPPORTED_VIDEO));
    EXPECT_EQ(uint32_t(Take(Record("2", EventTime(5), 1, 0)).result), uint32_t(ZPLAYER_E_UNSUPPORTED_VIDEO));
    EXPECT_EQ(Take(Record("1", EventTime(5))).result, 0);
}

TEST_F(Announcement, ArgumentChecks)
{
    AnnouncementMediaSourceInfo r = Record("1", EventTime(2));
    EXPECT_EQ(service->AsyncGetAnnouncement(nullptr, nullptr, sizeof r), ZCOM_E_POINTER);
    EXPECT_EQ(service->AsyncGetAnnouncement(nullptr, reinterpret_cast<const MediaSourceInfo*>(&r), sizeof r - 1),
              ZCOM_E_INVALIDARG);
    EXPECT_TRUE(service->IsMediaSourceTypeSupported(204));
    EXPECT_TRUE(service->IsMediaSourceTypeSupported(304));
    EXPECT_FALSE(service->IsMediaSourceTypeSupported(202));
    AnnouncementMediaSourceInfo bad = r;
    bad.type = 202;
    EXPECT_EQ(Ask(bad), ZCOM_E_NOTSUPPORTED);
    bad = r;
    bad.recordingType = RECORDING_ALL;
    EXPECT_EQ(Ask(bad), ZCOM_E_INVALIDARG);
    bad = r;
    bad.beginTime = -43201000; // 12 hours and 1 second before the epoch
    EXPECT_EQ(Ask(bad), ZCOM_E_INVALIDARG);
    bad = r;
    bad.authType = 0;
    EXPECT_EQ(Ask(bad), ZCOM_E_INVALIDARG);
    EXPECT_EQ(sink.Count(), 0u);

    // One second before the epoch passes the check (nothing is recorded).
    bad = r;
    bad.beginTime = -1000;
    const Event early = Take(bad);
    EXPECT_NE(early.result, 0);

    // A bracketed, padded host is used without its brackets.
    livetest::SetText(r.host, sizeof r.host, " [127.0.0.1] ");
    EXPECT_EQ(Take(r).result, 0);

    IQPropertyStore* store = nullptr;
    ASSERT_EQ(service->QueryInterface(&IID_IQPropertyStore, reinterpret_cast<void**>(&store)), 0);
    uint32_t v[2] = {};
    EXPECT_EQ(store->SetValue(20101, v, sizeof v), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(store->GetValue(20101, v, sizeof v), ZCOM_E_NOTSUPPORTED);
    store->Release();
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(service->QueryInterface(&IQMediaEvent::kIid, &other), ZCOM_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(service->QueryInterface(&IID_IQPlaybackAnnouncement, nullptr), ZCOM_E_POINTER);

    class NoEvents : public IQUnknown {
    public:
        ZRESULT QueryInterface(const ZIID*, void** out) override
        {
            *out = nullptr;
            return ZCOM_E_NOINTERFACE;
        }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
    } noEvents;
    EXPECT_EQ(service->SetEvent(&noEvents), ZCOM_E_INVALIDARG);
    EXPECT_EQ(Take(Record("1", EventTime(2))).result, 0); // the old sink is kept
}

// SetTimeout (500, 0) keeps 1000 ms for both: a server that sends nothing
// after the head ends the request about a second later.
TEST_F(Announcement, TimeoutsAreAtLeastOneSecond)
{
    service->SetTimeout(500, 0);
    AnnounceFault(R"("kind":"stall")");
    const auto start = Clock::now();
    const Event e = Take(Record("1", EventTime(4)));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(e.result, 0);
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 10000);
}

// Two channels at once: each event carries its own context, and the buffer
// as it was when that request completed.
TEST_F(Announcement, TwoRequestsAtOnce)
{
    std::vector<std::pair<uint64_t, int>> widths;
    sink.onEvent = [&](const Event& e) { widths.emplace_back(e.context, e.header.biWidth); };
    ASSERT_EQ(Ask(Record("1", EventTime(5)), 1), 0);
    ASSERT_EQ(Ask(Record("2", EventTime(5)), 2), 0);
    ASSERT_TRUE(sink.WaitCount(2));
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<std::pair<uint64_t, int>>{{1, 224}, {2, 256}}));
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(sink.Take(i).result, 0);
}

// Releasing the service with requests under way delivers no event; a stalled
// connection is closed and the sink let go.
TEST_F(Announcement, ReleaseWithRequestsPending)
{
    Fault(R"({"cmd":"announce","kind":"stall","count":2})");
    ASSERT_EQ(Ask(Record("1", EventTime(1))), 0);
    ASSERT_EQ(Ask(Record("2", EventTime(1))), 0);
    ASSERT_EQ(Ask(Record("1", EventTime(2))), 0); // may reach the decode queue
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    service->Release();
    service = nullptr;
    EXPECT_EQ(sink.refs.load(), 0);
    const size_t seen = sink.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sink.Count(), seen);
    EXPECT_LE(seen, 1u);
}

// An event being delivered holds SetEvent(null) and the final release until
// it returns; a request made inside the callback runs.
TEST_F(Announcement, EventInFlightIsWaitedFor)
{
    sink.holdMs = 400;
    ASSERT_EQ(Ask(Record("1", EventTime(3))), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.refs.load() >= 2; }, 20000)); // inside OnEvent
    const auto start = Clock::now();
    EXPECT_EQ(service->SetEvent(nullptr), 0);
    EXPECT_EQ(sink.Count(), 1u); // returned only after the callback
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 100);
    EXPECT_EQ(sink.refs.load(), 0);

    sink.holdMs = 0;
    ASSERT_EQ(service->SetEvent(&sink), 0);
    std::atomic<int> again{0};
    sink.onEvent = [&](const Event&) {
        if (again++ == 0) {
            EXPECT_EQ(Ask(Record("1", EventTime(11)), 7), 0);
        }
    };
    ASSERT_EQ(Ask(Record("1", EventTime(3))), 0);
    ASSERT_TRUE(sink.WaitCount(3));
    EXPECT_EQ(sink.Take(2).context, 7u);
    EXPECT_EQ(sink.Take(2).result, 0);

    sink.onEvent = nullptr;
    // The third event's delivery holds its reference until OnEvent returned.
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.refs.load() == 1; }, 5000));
    sink.holdMs = 400;
    ASSERT_EQ(Ask(Record("1", EventTime(3))), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return sink.refs.load() >= 2; }, 20000));
    service->Release();
    service = nullptr;
    EXPECT_EQ(sink.Count(), 4u);
    EXPECT_EQ(sink.refs.load(), 0);
}

} // namespace
