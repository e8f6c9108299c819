// The picture connections of the playback CGI against the simulator over
// loopback: JPEG streams of both server generations, the first generation's
// GOP gathering connection, the connection factory, and the snapshot and
// announcement connections with the faults of their head and their one
// picture.
#include "live_test_support.h"
#include "playback_test_support.h"

#include "playback/controlplaybackstreamthread.h"
#include "playback/gopmediaframe.h"
#include "playback/gopv2streamconnection.h"
#include "playbackclient/framegopconnection.h"
#include "playbackclient/gopstreamconnection.h"
#include "playbackclient/jpegstreamconnection.h"
#include "playbackclient/playbackrequests.h"
#include "playbackclient/sessionrequest.h"
#include "playbackclient/snapshotconnections.h"
#include "playbackclient/zoltstreamconnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Filled once, in the deleter that Run installs. The default result of 1 keeps a connection that
// could not be made, for which Run returns an untouched Outcome, from reading as result 0.
struct Outcome {
    int32_t result = 1;
    uint32_t status = 0;
    int32_t returnCode = 0;
    int64_t elapsedMs = 0;
};

// A copy of what the test needs after the callback has returned: the whole header, but at most
// four payload bytes, enough for the JPEG marker.
struct Picture {
    wendix::FrameHeader header{};
    std::vector<uint8_t> head; // the first bytes of the payload
};

// Records what a connection hands over; answers `answer` to every picture
// or GOP, and `stopCode` from the `stopAfter`-th on.
class Sink : public zplayer::INullMediaStreamEventImpl<Sink> {
public:
    int32_t answer = 0;
    // Counted from 1 and compared with the size after the new entry is stored. With stopAfter 8,
    // entries 1 to 7 get `answer` and the eighth gets `stopCode`.
    int stopAfter = 1000;
    // The top bit is set, so as an int32_t this is negative, which is the kind of answer that ends
    // a JPEG stream.
    int32_t stopCode = static_cast<int32_t>(0xD1040201u);

    void OnReturnCode(zplayer::IGetMediaStreamConnection*, int32_t code) override
    {
        // Guards the vectors while callbacks arrive. The tests read them without the lock, which
        // works because Run comes back only after the deleter has fulfilled its promise.
        std::lock_guard lock(m);
        returnCodes.push_back(code);
    }
    int32_t OnFrame(zplayer::IGetMediaStreamConnection*, const uint8_t* header, const uint8_t* payload) override
    {
        Picture p;
        // The header arrives as raw bytes, so it is copied into a real FrameHeader before any
        // field is read; the next line relies on payloadSize from that copy.
        std::memcpy(&p.header, header, sizeof p.header);
        // An empty frame has payloadSize 0 and leaves head empty, yet it is still recorded and
        // counted as a picture.
        p.head.assign(payload, payload + std::min<uint32_t>(p.header.payloadSize, 4));
        std::lock_guard lock(m);
        pictures.push_back(p);
        return Answer(pictures.size());
    }
    int32_t OnGOPFrame(zplayer::IGetMediaStreamConnection*, const wendix::GOPHeaderInfo& h,
                       const uint8_t* payload) override
    {
        std::lock_guard lock(m);
        // Every header is kept, with or without data, so a group announced by an empty header
        // counts towards stopAfter as well.
        gops.push_back(h);
        if (payload && h.bufferSize > 0) {
            // A fresh entry per group shows that each one parses on its own, without state from
            // the group before. The tests take 0 from CopySample as success.
            zplayer::CGOPMediaFrame entry(log4cplus::Logger::getRoot(), 1);
            parsed.push_back(entry.CopySample(h, payload, false));
            // Only a parsed group that holds something has a first time, so keys can be shorter
            // than parsed, and both can be shorter than gops.
            if (!entry.Empty())
                keys.push_back(entry.FirstTime());
        }
        return Answer(gops.size());
    }
    // Called with the mutex held, because n is the size of a vector that the caller has just
    // extended.
    int32_t Answer(size_t n) const { return static_cast<int>(n) >= stopAfter ? stopCode : answer; }

    std::mutex m;
    std::vector<int32_t> returnCodes;
    std::vector<Picture> pictures;
    std::vector<wendix::GOPHeaderInfo> gops;
    std::vector<int32_t> parsed;
    std::vector<int64_t> keys;
};

int64_t NowMs()
{
    using namespace std::chrono;
    // Wall-clock time, since recordings are asked for by calendar time. Durations in Run use the
    // steady clock instead, which a change of the system time does not disturb.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Whole seconds: the first generation's times have no milliseconds.
int64_t HoursAgo(int hours)
{
    // The integer division drops the milliseconds: 1700000000123 becomes 1700000000000, and three
    // hours then take off 10800000. Tests can therefore compare times for equality with what the
    // first generation reports.
    return NowMs() / 1000 * 1000 - int64_t(hours) * 3600 * 1000;
}

// The simulator and the login are shared by the whole suite, while the I/O thread belongs to the
// single test. A fault set in the simulator thus outlives the test that set it unless it is
// deleted.
class PlaybackPictures : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        enginetest::WriteEngineConfig("pictures_cfg_", "");
        SimulatorTest::SetUpTestSuite();
        // Comes after the base class's set-up, because the login needs the port of the running
        // simulator.
        s_sid = livetest::Login(sim().httpPort());
    }
    // Runs even when an ASSERT has left the test body early, so a fault still set there does not
    // reach the next test.
    void TearDown() override { sim().control("DELETE", "/faults"); }

    void Fault(const std::string& json)
    {
        // Clearing first makes the new fault replace the old one instead of adding to it; callers
        // that loop over faults depend on this.
        sim().control("DELETE", "/faults");
        sim().control("POST", "/faults", json);
    }

    uint16_t Port() const { return static_cast<uint16_t>(sim().httpPort()); }

    // An end of 0 means none was given. For type 102 it becomes begin + 86400000 ms, one day
    // later; for the other types it stays 0. An end that was given is kept for every type.
    zplayer::PlaybackMediaSourceInfo Record(int32_t type, int32_t dataType, int64_t begin, int64_t end = 0) const
    {
        // The first generation's open names its end too.
        auto r = playbacktest::PlaybackRecord(s_sid, Port(), begin, end || type != 102 ? end : begin + 86400000);
        r.type = type;
        r.dataType = dataType;
        livetest::SetText(r.credentials, sizeof r.credentials, "admin:admin");
        return r;
    }

    std::string OpenSession(const zplayer::PlaybackMediaSourceInfo& rec)
    {
        // Shared, because a promise cannot be copied while the callable that holds it may be, and
        // because the request can outlive this function's inner block.
        auto done = std::make_shared<std::promise<std::string>>();
        // The session id is read before the delete, and the promise is set last, so the waiting
        // test goes on only once the request object is gone. A request of another class yields an
        // empty id.
        auto releaser = [done](zplay::ISessionRequest* r) {
            std::string id;
            if (auto* o = dynamic_cast<zplay::IOpenSessionRequest*>(r))
                id = o->GetSession();
            delete r;
            done->set_value(id);
        };
        // The two generations word their open request differently: type 102 builds it from a path,
        // the others through the builder that takes a direction.
        const std::string text = rec.type == 102 ? zplay::BuildPlaybackHttpRequest(rec, zplay::BuildOpenRequestPath(rec))
                                                 : zplay::BuildOpenRequestWithDirection(rec, false, 0);
        {
            // The completion callback stays empty, as the result is collected in the releaser. The
            // block ends before the wait so that the test's own handle does not hold the request
            // back from being released.
            auto r = zplay::CreateOpenSessionRequest(rec.type, 7, m_io.io, "127.0.0.1", Port(), false, text, 5000,
                                                     [](zplay::ISessionRequest*) {}, releaser);
            EXPECT_EQ(r->Execute(), 0);
        }
        auto f = done->get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(15)), std::future_status::ready);
        const std::string id = f.get();
        // A failed open shows up here as a test failure, but the empty id is still returned and
        // the caller carries on with it.
        EXPECT_FALSE(id.empty());
        return id;
    }

    // Runs a connection to its end; the outcome is read in its deleter.
    template <class Make>
    Outcome Run(Make make, Sink& sink, const std::string& host, uint16_t port, uint16_t mode,
                const std::string& request, uint32_t connectMs = 10000, uint32_t streamMs = 10000)
    {
        auto done = std::make_shared<std::promise<Outcome>>();
        // Taken before the connection is made, so elapsedMs covers creation, connecting and
        // streaming together. The time-out tests measure their bounds from here.
        const auto start = Clock::now();
        // Nobody else holds the connection any more at this point, so its results are final. They
        // are read before the delete, and the promise is set after it, so that Run's caller may
        // destroy the sink as soon as Run returns.
        zplay::MediaStreamConnectionDeleter deleter = [done, start](zplayer::IGetMediaStreamConnection* c) {
            Outcome o;
            o.result = c->GetResult();
            o.status = c->GetResponseStatus(nullptr);
            o.returnCode = c->GetServerReturnCode();
            o.elapsedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            delete c;
            done->set_value(o);
        };
        {
            // This reference must end with the block. If it were still held during the wait below,
            // the deleter could not run and the promise would never be set.
            std::shared_ptr<zplayer::IGetMediaStreamConnection> conn = make(deleter);
            EXPECT_TRUE(conn);
            if (!conn)
                return {};
            // The sink and the time-outs are set before Open starts the work, so that the first
            // callback already finds its receiver.
            conn->SetEvent(&sink);
            conn->SetTimeout(connectMs, streamMs);
            EXPECT_EQ(conn->Open(host, port, false, mode, request), 0);
        }
        auto f = done->get_future();
        // The limit of 60 seconds marks a hanging connection as a failure. The get() after it
        // still waits for the deleter, since the connection holds a pointer to the caller's sink.
        EXPECT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return f.get();
    }

    // Streaming takes two steps: a session is opened first, and its id goes into the request that
    // fetches the stream. Snapshots do without the first step.
    Outcome Stream(const zplayer::PlaybackMediaSourceInfo& rec, Sink& sink, int64_t dropBefore = 0)
    {
        const std::string session = OpenSession(rec);
        return Run(
            [&](zplay::MediaStreamConnectionDeleter d) {
                auto conn = zplay::CreatePlaybackStreamConnection(m_io.io, rec.type, rec.dataType, 1, d);
                // Only the first generation's GOP connection knows a drop-before time. For any
                // other class the cast gives null and dropBefore has no effect.
                if (auto* gop = dynamic_cast<zplay::orv::CGetGOPMediaStreamConnection*>(conn.get()))
                    gop->SetDropBeforeTime(dropBefore);
                return conn;
            },
            sink, "127.0.0.1", Port(), 0, zplay::BuildGetStreamRequest(rec, session));
    }

    zplayer::SnapshotMediaSourceInfo SnapshotRecord(int32_t type, int32_t dataType) const
    {
        // Value-initialised, so every field not set below is zero. Both the login's token and the
        // plain credentials are filled in, and one helper serves all the snapshot types used here.
        zplayer::SnapshotMediaSourceInfo r{};
        r.type = type;
        r.authType = 2;
        r.dataType = dataType;
        livetest::SetText(r.authToken, sizeof r.authToken, s_sid);
        livetest::SetText(r.credentials, sizeof r.credentials, "admin:admin");
        livetest::SetText(r.host, sizeof r.host, "127.0.0.1");
        livetest::SetText(r.channelId, sizeof r.channelId, "1");
        r.port = Port();
        return r;
    }

    Outcome Snapshot(const zplayer::SnapshotMediaSourceInfo& rec, Sink& sink, int64_t at, uint16_t gopMode,
                     uint32_t connectMs = 10000, uint32_t streamMs = 10000)
    {
        // Asks for the second that starts at `at`. The GOP mode goes both into the request text
        // and to Open, since the request and the reading of the answer have to agree on it.
        return Run([&](zplay::MediaStreamConnectionDeleter d) { return zplay::CreateSnapshotConnection(m_io.io, rec, d); },
                   sink, "127.0.0.1", Port(), gopMode, zplay::BuildSnapshotRequest(rec, at, at + 1000, gopMode),
                   connectMs, streamMs);
    }

    // Static because SetUpTestSuite, which fills it, is static; one login serves every test of the
    // suite.
    static std::string s_sid;
    enginetest::IoThread m_io;
};
std::string PlaybackPictures::s_sid;

bool IsJpeg(const Picture& p)
{
    // The size check comes first, as an empty frame leaves no bytes to index. FF D8 is the
    // start-of-image marker of JPEG.
    return p.head.size() >= 2 && p.head[0] == 0xFF && p.head[1] == 0xD8;
}

} // namespace

// JPEG pictures of both generations: the connection's own header (fourcc
// "qIVG", key frame, the first line as text, the time from the second line),
// a positive answer goes on, a negative one ends the stream with it; the
// three lines arriving one byte at a time are assembled all the same.
TEST_F(PlaybackPictures, JpegStreamsOfBothGenerations)
{
    for (const int32_t type : {102, 202}) {
        for (const bool trickle : {false, true}) {
            SCOPED_TRACE(testing::Message() << type << (trickle ? " trickled" : ""));
            const int64_t begin = HoursAgo(type == 102 ? 3 : 4);
            const auto rec = Record(type, 0, begin);
            if (trickle)
                Fault(R"({"kind":"trickle","cmd":"get"})");
            Sink sink;
            sink.answer = 1;
            // The first seven pictures are answered with 1 and the stream goes on; the eighth gets
            // stopCode. Finding exactly eight pictures shows that none is delivered after the
            // refusal.
            sink.stopAfter = 8;
            const Outcome o = Stream(rec, sink);
            EXPECT_EQ(o.result, sink.stopCode);
            ASSERT_EQ(sink.pictures.size(), 8u);
            for (size_t i = 0; i < sink.pictures.size(); ++i) {
                const auto& p = sink.pictures[i];
                EXPECT_EQ(p.header.fourcc, zplay::CJpegPictureReader::kFourcc);
                EXPECT_EQ(p.header.keyFrame, 1u);
                EXPECT_STREQ(reinterpret_cast<const char*>(p.header.extra), "ch1");
                EXPECT_TRUE(IsJpeg(p));
                // 15 pictures a second from the start; the first generation
                // writes whole seconds.
                const int64_t t = begin + static_cast<int64_t>(static_cast<double>(i) * (1000.0 / 15));
                // For i = 7 the offset is 7 * 66.67 = 466 ms after truncation. Type 202 must
                // report begin + 466, while for type 102 all eight pictures carry begin itself, as
                // they lie within its first second.
                EXPECT_EQ(p.header.timestamp, type == 102 ? t / 1000 * 1000 : t) << i;
            }
            // The next type starts with a plain pass that never calls Fault, so the trickling has
            // to be taken back here.
            sim().control("DELETE", "/faults");
        }
    }
}

// The first-generation time text is local time with daylight saving time
// taken as not in effect, whatever the zone.
TEST(PlaybackPicturesTime, FirstGenerationTimeIsStandardLocalTime)
{
    const char* old = std::getenv("TZ");
    // Copied, because setenv may invalidate the pointer from getenv. Afterwards `old` only tells
    // whether the variable was set at all.
    const std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        // Each value is the UTC one minus the zone's standard offset: Kolkata is 330 minutes
        // ahead, so its noon comes earlier, and New York is 5 hours behind, so its noon comes
        // later. Sydney would be 11 hours ahead with summer time counted, but 10 is expected.
        int64_t expected; // 2024-03-01 12:00:00 local standard time
    } cases[] = {
        {"UTC", 1709294400000},
        {"Asia/Kolkata", 1709294400000 - 330 * 60000},
        {"America/New_York", 1709294400000 + 5 * 3600000},
        // Summer time in force that day: standard time (+10) all the same.
        {"Australia/Sydney", 1709294400000 - 10 * 3600000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        int64_t ms = 0;
        ASSERT_TRUE(zplay::ParseFirstGenerationTime("2024-03-01 12:00:00", ms));
        EXPECT_EQ(ms, c.expected);
    }
    int64_t ms = 0;
    EXPECT_FALSE(zplay::ParseFirstGenerationTime("yesterday", ms));
    // The zone is state of the whole process, so later tests would see the last one tried. An
    // unset variable is removed again rather than set to an empty text.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The first generation's frames gathered into whole GOPs: key times one
// GOP apart, every GOP parses, groups before the drop-before time reach the
// sink as an empty header, and the end frame delivers the open GOP first.
TEST_F(PlaybackPictures, FirstGenerationFramesGatheredIntoGroups)
{
    const int64_t begin = HoursAgo(5);
    for (const int32_t dataType : {1, 3}) {
        SCOPED_TRACE(dataType);
        Sink sink;
        // The record spans 3000 ms, which makes three groups of one second. The third has no
        // following key frame to close it, so its key time appears only if the end of the stream
        // delivers it.
        const Outcome o = Stream(Record(102, dataType, begin, begin + 3000), sink);
        EXPECT_EQ(o.result, zplay::kConnEndOfStream);
        EXPECT_EQ(sink.keys, (std::vector<int64_t>{begin, begin + 1000, begin + 2000}));
        for (const int32_t rc : sink.parsed)
            EXPECT_EQ(rc, 0);
        ASSERT_FALSE(sink.gops.empty());
        const auto& h = sink.gops.front();
        EXPECT_EQ(h.width, 1280u);
        // One second at 15 pictures a second.
        EXPECT_EQ(h.videoCount, 15u);
        EXPECT_EQ(h.status, 0u);
        // Holds for both data types: the flag has to follow the count, whether the group carries
        // sound or not.
        EXPECT_EQ(h.noAudio, h.audioCount == 0 ? 1u : 0u);
    }

    Sink dropping;
    // The limit falls inside the second group. The first, with its last picture near begin + 933,
    // lies wholly before it and loses its data. The second runs from begin + 1000 to about begin +
    // 1933 and is delivered whole, including the pictures before begin + 1500.
    const Outcome o = Stream(Record(102, 1, begin, begin + 3000), dropping, begin + 1500);
    EXPECT_EQ(o.result, zplay::kConnEndOfStream);
    ASSERT_EQ(dropping.gops.size(), 3u);
    EXPECT_EQ(dropping.gops[0].videoCount, 0u); // the whole first group lies before it
    EXPECT_EQ(dropping.gops[0].bufferSize, 0u);
    EXPECT_EQ(dropping.keys, (std::vector<int64_t>{begin + 1000, begin + 2000}));

    // Here a positive answer ends the stream, unlike with JPEG pictures, where 1 lets it go on.
    // The record has no end of its own and so gets a whole day, which rules out the end of the
    // stream as the reason for stopping after two groups.
    Sink refusing;
    refusing.stopAfter = 2;
    refusing.stopCode = 3;
    EXPECT_EQ(Stream(Record(102, 1, begin), refusing).result, 3);
    EXPECT_EQ(refusing.keys.size(), 2u);
}

// The factory picks the connection by source type, data type and GOP
// version; each class names the types it serves.
TEST_F(PlaybackPictures, FactoryPicksTheConnection)
{
    // Labels for the concrete classes, so that a table row can name its expected class. None
    // stands for a factory that returned nothing.
    enum Kind { None, OrvJpeg, OrvGop, ProJpeg, ProZolt, ProGop, ProGopV2 };
    struct Case {
        int32_t type, dataType, mode;
        Kind kind;
    } cases[] = {
        {102, 0, 1, OrvJpeg}, {102, 2, 2, OrvJpeg}, {102, 1, 1, OrvGop}, {102, 3, 2, OrvGop},
        {202, 0, 1, ProJpeg}, {402, 2, 1, ProJpeg}, {302, 3, 1, ProZolt}, {202, 1, 1, ProGop},
        {402, 1, 2, ProGopV2}, {102, 4, 1, None},   {202, 5, 1, None},    {231, 1, 1, None},
        {103, 0, 1, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.dataType << "/" << c.mode);
        auto conn = zplay::CreatePlaybackStreamConnection(m_io.io, c.type, c.dataType, c.mode, {});
        // A dynamic_cast of a null pointer gives null, so a missing connection falls through every
        // branch and stays None without a check of its own.
        Kind got = None;
        if (dynamic_cast<zplay::orv::CGetJpegMediaStreamConnection*>(conn.get()))
            got = OrvJpeg;
        else if (dynamic_cast<zplay::orv::CGetGOPMediaStreamConnection*>(conn.get()))
            got = OrvGop;
        else if (dynamic_cast<zplay::orv_pro::CGetJpegMediaStreamConnection*>(conn.get()))
            got = ProJpeg;
        else if (dynamic_cast<zplay::orv_pro::CGetZoltMediaStreamConnection*>(conn.get()))
            got = ProZolt;
        else if (dynamic_cast<zplay::orv_pro::CGetGOPMediaStreamConnection*>(conn.get()))
            got = ProGop;
        else if (dynamic_cast<zplay::orv_pro::CGetGOPv2StreamConnection*>(conn.get()))
            got = ProGopV2;
        EXPECT_EQ(got, c.kind);
        // The factory's choice and the class's own statement are separate things: row 402/2 does
        // yield the pro JPEG class, although that class denies support for 402.
        if (conn && (got == ProJpeg || got == ProZolt)) {
            EXPECT_TRUE(conn->IsSourceTypeSupported(202));
            EXPECT_FALSE(conn->IsSourceTypeSupported(402)); // made for 402 all the same
        }
        if (conn && (got == OrvJpeg || got == OrvGop)) {
            EXPECT_TRUE(conn->IsSourceTypeSupported(102));
            EXPECT_FALSE(conn->IsSourceTypeSupported(202));
        }
    }

    struct SnapCase {
        int32_t type, dataType;
        bool announcement;
        Kind kind; // OrvJpeg/OrvGop stand for the first generation's JPEG/maker classes
    } snaps[] = {
        {203, 3, false, ProZolt}, {203, 5, false, None},   {204, 0, false, None}, {404, 0, true, ProJpeg},
        {103, 1, false, OrvGop},  {103, 2, false, OrvJpeg}, {303, 0, false, ProJpeg}, {203, 0, true, None},
    };
    for (const auto& c : snaps) {
        SCOPED_TRACE(testing::Message() << "snapshot " << c.type << "/" << c.dataType);
        std::shared_ptr<zplayer::IGetMediaStreamConnection> conn;
        // Each factory is also tried with a type it must refuse: 204 at the snapshot factory and
        // 203 at the announcement factory both give nothing. Type 103, refused by the stream
        // factory above, gives a connection here.
        if (c.announcement) {
            zplayer::AnnouncementMediaSourceInfo r{};
            r.type = c.type;
            r.dataType = c.dataType;
            conn = zplay::CreateAnnouncementConnection(m_io.io, r, {});
        } else {
            zplayer::SnapshotMediaSourceInfo r{};
            r.type = c.type;
            r.dataType = c.dataType;
            conn = zplay::CreateSnapshotConnection(m_io.io, r, {});
        }
        Kind got = None;
        if (dynamic_cast<zplay::orv::CGetJpegSnapshotConnection*>(conn.get()))
            got = OrvJpeg;
        else if (dynamic_cast<zplay::orv::CGetZoltSnapshotConnection*>(conn.get()))
            got = OrvGop;
        else if (dynamic_cast<zplay::orv_pro::CGetJpegSnapshotConnection*>(conn.get()))
            got = ProJpeg;
        else if (dynamic_cast<zplay::orv_pro::CGetZoltSnapshotConnection*>(conn.get()))
            got = ProZolt;
        EXPECT_EQ(got, c.kind);
    }
}

// One picture per snapshot connection, in every format of both generations
// and for an announcement; the connection closes with the sink's answer even
// when more data follows.
TEST_F(PlaybackPictures, SnapshotsInEveryFormat)
{
    // The extra 200 ms put the request off the whole second, so the expected time, at / 1000 *
    // 1000, differs from the one asked for. The picture returned is the key frame 200 ms earlier.
    const int64_t at = HoursAgo(6) + 200;
    struct Case {
        int32_t type, dataType;
        uint16_t gopMode;
        // Tells which callback must fire. GOP mode alone does not decide it: the first row asks
        // for JPEG in mode 1 and still gets a single picture through OnFrame.
        bool gop;
        int32_t answer;
        const char* fault;
    } cases[] = {
        {203, 0, 1, false, 0, ""},  {203, 1, 1, true, 0, ""},  {203, 3, 0, false, 0, ""},
        {103, 0, 0, false, 0, ""},  {103, 1, 0, false, 0, ""},  {203, 2, 0, false, 0, "twice"},
        {203, 3, 0, false, static_cast<int32_t>(0xD1040201u), "twice"},
        {203, 3, 0, false, 1, ""},  {203, 0, 0, false, 1, "trickle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.dataType << "/" << c.gopMode << " " << c.fault);
        if (*c.fault)
            Fault(std::string(R"({"kind":")") + c.fault + R"(","cmd":"snapshot"})");
        Sink sink;
        sink.answer = c.answer;
        const Outcome o = Snapshot(SnapshotRecord(c.type, c.dataType), sink, at, c.gopMode);
        // The sink's answer becomes the result whatever its sign. With 1 a JPEG stream would wait
        // for more, but a snapshot is over after its one picture.
        EXPECT_EQ(o.result, c.answer);
        EXPECT_EQ(o.status, 200u);
        EXPECT_EQ(sink.returnCodes, std::vector<int32_t>{0});
        if (c.gop) {
            ASSERT_EQ(sink.gops.size(), 1u);
            EXPECT_TRUE(sink.pictures.empty());
            // The group's first time is its key frame, again on the whole second before `at`.
            EXPECT_EQ(sink.keys, std::vector<int64_t>{at / 1000 * 1000});
            EXPECT_EQ(sink.parsed, std::vector<int32_t>{0});
        } else {
            ASSERT_EQ(sink.pictures.size(), 1u);
            EXPECT_TRUE(sink.gops.empty());
            const auto& p = sink.pictures.front();
            EXPECT_EQ(p.header.keyFrame, 1u);
            if (c.dataType == 0 || c.dataType == 2) {
                EXPECT_EQ(p.header.fourcc, zplay::CJpegPictureReader::kFourcc);
                EXPECT_TRUE(IsJpeg(p));
            } else {
                EXPECT_EQ(p.head.size(), 4u); // an H.264 start code
            }
            EXPECT_EQ(p.header.timestamp, at / 1000 * 1000);
        }
        sim().control("DELETE", "/faults");
    }

    Sink announced;
    zplayer::AnnouncementMediaSourceInfo a{};
    // Assigns only the base part that the two record types share; the rest of `a` keeps its zeros.
    // Type and data type are then set explicitly, since the factory chooses by them.
    static_cast<zplayer::ServerSourceHead&>(a) = SnapshotRecord(204, 0);
    a.type = 204;
    a.dataType = 0;
    const Outcome o = Run(
        [&](zplay::MediaStreamConnectionDeleter d) { return zplay::CreateAnnouncementConnection(m_io.io, a, d); },
        announced, "127.0.0.1", Port(), 0, zplay::BuildAnnouncementRequest(a, at, at + 1000));
    EXPECT_EQ(o.result, 0);
    ASSERT_EQ(announced.pictures.size(), 1u);
    EXPECT_TRUE(IsJpeg(announced.pictures.front()));
}

// The head's failures, the status headers of GOP mode, an empty frame and
// both time-outs (watched by the 500 ms tick; 0 stands for 1000 ms).
TEST_F(PlaybackPictures, SnapshotFaultsAndTimeOuts)
{
    const int64_t at = HoursAgo(7);
    struct Case {
        const char* name;
        std::string fault;
        int32_t dataType;
        uint16_t gopMode;
        int32_t result;
        // How often each callback fires. A status header with size 0 reaches the sink as one group
        // and ends with 0, but the same status with 100 bytes is refused before delivery, as is a
        // size of 2000000000. An empty frame still counts as one picture.
        size_t gops, pictures;
    } cases[] = {
        {"negative code", R"({"kind":"return_code","code":-7,"cmd":"snapshot"})", 3, 0, zplay::kConnNegativeCode, 0, 0},
        {"letters", R"({"kind":"code_line","text":"abc\n","cmd":"snapshot"})", 3, 0, zplay::kConnCodeParse, 0, 0},
        {"empty line", R"({"kind":"code_line","text":"\n","cmd":"snapshot"})", 3, 0, zplay::kConnHead, 0, 0},
        {"status header", R"({"kind":"gop_status","status":2,"size":0,"cmd":"snapshot"})", 1, 1, 0, 1, 0},
        {"status header with data", R"({"kind":"gop_status","status":2,"size":100,"cmd":"snapshot"})", 1, 1,
         zplay::kConnFrameData, 0, 0},
        {"oversized GOP", R"({"kind":"gop_status","status":0,"size":2000000000,"cmd":"snapshot"})", 1, 1,
         zplay::kConnFrameData, 0, 0},
        {"empty frame", R"({"kind":"empty_frame","cmd":"snapshot"})", 3, 0, 0, 0, 1},
        {"reset in the header lines", R"({"kind":"reset_in_head","cmd":"snapshot"})", 3, 0, zplay::kConnHeadRead, 0,
         0},
        {"reset in the header lines (JPEG)", R"({"kind":"reset_in_head","cmd":"snapshot"})", 0, 0,
         zplay::kConnHeadRead, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fault of the previous row, so the loop needs no clean-up at its end.
        Fault(c.fault);
        Sink sink;
        const Outcome o = Snapshot(SnapshotRecord(203, c.dataType), sink, at, c.gopMode);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(sink.gops.size(), c.gops);
        EXPECT_EQ(sink.pictures.size(), c.pictures);
        // The server's own code reaches the sink as it was sent, -7, while the connection's result
        // is a fixed value that only says the code was negative.
        if (c.result == zplay::kConnNegativeCode) {
            EXPECT_EQ(sink.returnCodes, std::vector<int32_t>{-7});
        }
    }

    // The server answers the head, then sends nothing: the streaming
    // time-out (1000 ms) at a tick, up to 500 ms late.
    Fault(R"({"kind":"stall","cmd":"snapshot"})");
    Sink stalled;
    // Both time-outs are passed as 0 to test the fallback of 1000 ms as well.
    Outcome o = Snapshot(SnapshotRecord(203, 3), stalled, at, 0, 0, 0);
    EXPECT_EQ(o.result, zplay::kConnStreamTimeout);
    // The lower bound proves that the connection does not give up early. The upper one leaves room
    // well beyond the expected 1500 ms for a slow machine.
    EXPECT_GE(o.elapsedMs, 1000);
    EXPECT_LT(o.elapsedMs, 5000);

    // Nothing answered at all: the connect time-out.
    Fault(R"({"kind":"silent","cmd":"snapshot"})");
    Sink silent;
    o = Snapshot(SnapshotRecord(203, 3), silent, at, 0, 0, 0);
    EXPECT_EQ(o.result, zplay::kConnConnectTimeout);
    EXPECT_GE(o.elapsedMs, 1000);
    EXPECT_LT(o.elapsedMs, 5000);
    // The return code belongs to the head, and without a head the sink must not hear of one.
    EXPECT_TRUE(silent.returnCodes.empty());
}

// A loopback host goes to the local playback daemon for the pro classes
// (plain TCP on 127.0.0.1:10217, whatever port and TLS were given), in GOP
// mode with a 76-byte header; the first generation's class never redirects.
TEST_F(PlaybackPictures, ProSnapshotsOfALoopbackHostGoToTheLocalDaemon)
{
    wendix::GOPHeaderInfo h;
    // Build also fills h, so it has to run before the header is appended to the answer below.
    const playbacktest::Bytes payload = playbacktest::SimpleGopV1(1700000000000, 5).Build(&h);
    // The HTTP head is followed by the lines of the body, an empty one and the return code 0. The
    // raw GOP header and its payload come right after them.
    std::string answer = "HTTP/1.0 200 OK\r\nX: y\r\n\r\n\n0\n";
    answer.append(reinterpret_cast<const char*>(&h), sizeof h);
    answer.append(payload.begin(), payload.end());
    // Has to be listening before the connection opens, and it sends the prepared answer whatever
    // it is asked.
    playbacktest::LocalDaemon daemon(answer);
    ASSERT_EQ(daemon.Error(), "") << "port 10217 taken";
    // Switches the local daemon on for this test only; the empty configuration is written back at
    // the end, as the other tests of the suite expect it.
    enginetest::WriteEngineConfig("pictures_cfg_", "[ld]\nenable=1\n");
    auto rec = SnapshotRecord(203, 1);
    livetest::SetText(rec.host, sizeof rec.host, "localhost");
    const std::string text = zplay::BuildSnapshotRequest(rec, 1700000000000, 1700000001000, 1);
    Sink sink;
    // Port 9 is not the simulator's, so the group can only arrive if the connection goes to the
    // daemon instead of the address given here.
    Outcome o = Run([&](zplay::MediaStreamConnectionDeleter d) { return zplay::CreateSnapshotConnection(m_io.io, rec, d); },
                    sink, "localhost", 9, 1, text);
    const std::string received = daemon.Finish();
    EXPECT_EQ(o.result, 0);
    // The redirection changes only the destination: the daemon receives the request text
    // unaltered.
    EXPECT_EQ(received, text);
    EXPECT_EQ(sink.keys, std::vector<int64_t>{1700000000000});

    // The first generation's class goes to the host and port given (the
    // simulator, by its name).
    auto first = SnapshotRecord(103, 3);
    livetest::SetText(first.host, sizeof first.host, "localhost");
    Sink direct;
    // The daemon is still enabled in the configuration at this point, so a picture from the
    // simulator shows that this class does not look at the setting.
    o = Run([&](zplay::MediaStreamConnectionDeleter d) { return zplay::CreateSnapshotConnection(m_io.io, first, d); },
            direct, "localhost", Port(), 0, zplay::BuildSnapshotRequest(first, HoursAgo(8), HoursAgo(8) + 1000, 0));
    enginetest::WriteEngineConfig("pictures_cfg_", "");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(direct.pictures.size(), 1u);
}
