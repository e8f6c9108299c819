// The GOP v2 stream connection against the simulator's playback CGI over
// loopback TCP: recorded GOPs from a session's position in either direction,
// the ends of a stream (end of stream, open later), every fault of the head
// and the frames, time-outs, the owner's close and the local daemon.
#include "live_test_support.h"
#include "playback_test_support.h"
#include "tls_pin_support.h"

#include "playback/gopmediaframe.h"
#include "playback/gopv2streamconnection.h"
#include "playbackclient/gopstreamconnection.h"
#include "playbackclient/zoltstreamconnection.h"
#include "core/media/tlspins.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include "playbackclient/playbackrequests.h"
#include "playbackclient/sessionrequest.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using zplay::orv_pro::CGetGOPv2StreamConnection;

// The result starts at 1, the same value a connection reports before any Open, so an outcome that
// was not filled in does not look like the sink's stop code or a clean close with 0.
struct StreamOutcome {
    int32_t result = 1;
    uint32_t status = 0;
    std::string reason;
    int32_t returnCode = 0;
};

// Records what the connection hands over; refuses the frame after `stopAfter`
// GOPs with `stopCode`.
class Sink : public zplayer::IMediaStreamEvent {
public:
    // High enough that a test which leaves it alone sees its stream end for another reason, such
    // as the end of the record, a fault or a close.
    int stopAfter = 1000;
    // Any non-zero answer ends the stream and comes back as the connection's result, so tests
    // compare the result with this value to tell a refusal from the kConn codes.
    int32_t stopCode = 0x1234;

    void OnResponse(zplayer::IGetMediaStreamConnection*, uint32_t status, const std::string& reason) override
    {
        // The callbacks arrive while the test thread may be polling the sink, as the owner's close
        // test does with keys, so each one takes the mutex before it touches a vector.
        std::lock_guard lock(m);
        responses.push_back({status, reason});
    }
    void OnReturnCode(zplayer::IGetMediaStreamConnection*, int32_t code) override
    {
        std::lock_guard lock(m);
        returnCodes.push_back(code);
    }
    int32_t OnFrame(zplayer::IGetMediaStreamConnection*, const uint8_t* header, const uint8_t*) override
    {
        wendix::FrameHeader h;
        // The header comes as plain bytes, so it is copied into a local record rather than read
        // through a cast pointer that might not be aligned.
        std::memcpy(&h, header, sizeof h);
        std::lock_guard lock(m);
        frames.push_back(h);
        // Here the limit counts frames, audio ones included, while the two GOP callbacks below
        // count the groups in keys.
        return static_cast<int>(frames.size()) >= stopAfter ? stopCode : 0;
    }
    std::vector<wendix::FrameHeader> frames;
    // Each call adds to parsed, but only a group that copies well and holds something adds to
    // keys. parsed therefore counts calls and keys counts usable groups, and the tests of this
    // connection rely on the difference.
    int32_t OnGOPFrame(zplayer::IGetMediaStreamConnection*, const wendix::GOPHeaderInfo& h,
                       const uint8_t* payload) override
    {
        zplayer::CGOPMediaFrame entry(log4cplus::Logger::getRoot(), 1);
        const int32_t rc = entry.CopySample(h, payload, false);
        std::lock_guard lock(m);
        parsed.push_back(rc);
        if (rc >= 0 && !entry.Empty())
            keys.push_back(entry.FirstTime());
        // A fixed answer wins over the stop limit and is given from the first group on. The group
        // has already been recorded by then, so the call still counts in parsed.
        if (v1Answer != 0)
            return v1Answer;
        return static_cast<int>(keys.size()) >= stopAfter ? stopCode : 0;
    }
    int32_t v1Answer = 0;
    int32_t OnGOPv2Frame(zplayer::IGetMediaStreamConnection*, const wendix::GOPHeaderInfoV2& h,
                         const uint8_t* payload) override
    {
        // A new entry for each call means that every group is checked on its own, without anything
        // left over from the one before.
        zplayer::CGOPMediaFrameV2 entry;
        const int32_t rc = entry.CopySample(h, payload, false);
        std::lock_guard lock(m);
        parsed.push_back(rc);
        if (rc == 0)
            keys.push_back(entry.FirstTime());
        // The refusal is the answer to the very group that reaches the limit. With stopAfter 2 the
        // first group returns 0 and the second returns stopCode, so keys ends with exactly two
        // entries.
        return static_cast<int>(keys.size()) >= stopAfter ? stopCode : 0;
    }

    std::mutex m;
    std::vector<std::pair<uint32_t, std::string>> responses;
    std::vector<int32_t> returnCodes;
    std::vector<int32_t> parsed;
    std::vector<int64_t> keys;
};

// The connection's deleter, as the control threads have it: reads the
// outcome, destroys the connection and hands the outcome over.
zplay::MediaStreamConnectionDeleter OutcomeDeleter(std::shared_ptr<std::promise<StreamOutcome>> done)
{
    // The lambda holds the promise by shared pointer, so the promise lives until the connection is
    // released, whichever thread that happens on.
    return [done](zplayer::IGetMediaStreamConnection* c) {
        StreamOutcome o;
        o.result = c->GetResult();
        o.status = c->GetResponseStatus(&o.reason);
        o.returnCode = c->GetServerReturnCode();
        // Deletion comes before set_value on purpose: once the waiting test wakes up, the
        // connection is gone and can no longer call a sink that lives on the test's stack.
        delete c;
        done->set_value(o);
    };
}

// Record times are milliseconds since the epoch, hence the system clock and not the steady one.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Shared base of the stream tests. One simulator and one login serve the whole suite, while each
// test has its own I/O thread. A typical test builds a record, opens a session for it, perhaps
// sets a fault, runs a stream to its end and then checks the outcome together with the sink.
class GOPStream : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        enginetest::WriteEngineConfig("gopv2_cfg_", "");
        SimulatorTest::SetUpTestSuite();
        s_sid = livetest::Login(sim().httpPort());
    }
    // Fault rules live in the simulator, which outlasts a single test. Clearing them here also
    // covers a test that an ASSERT ended early, before its own clean-up.
    void TearDown() override { sim().control("DELETE", "/faults"); }

    // With an end of 0 the record has no end of its own: a stream that catches up with the present
    // finishes with kConnOpenLater instead of kConnEndOfStream.
    zplayer::PlaybackMediaSourceInfo Record(int64_t begin, int64_t end = 0) const
    {
        return playbacktest::PlaybackRecord(s_sid, static_cast<uint16_t>(sim().httpPort()), begin, end);
    }

    // An open2 (open) session on the simulator; its id.
    std::string OpenSession(const zplayer::PlaybackMediaSourceInfo& rec, bool backward = false, bool open2 = true,
                            bool tls = false, const std::string& host = "127.0.0.1")
    {
        auto done = std::make_shared<std::promise<std::string>>();
        // The session id can be read only while the request exists, so the releaser takes it
        // before the delete. If the request is not an open request the id stays empty, which
        // callers see as a failed open.
        auto releaser = [done](zplay::ISessionRequest* r) {
            std::string id;
            if (auto* o = dynamic_cast<zplay::IOpenSessionRequest*>(r))
                id = o->GetSession();
            delete r;
            done->set_value(id);
        };
        {
            // The request is held in an inner block so that this function's reference is dropped
            // before the wait below. The releaser, and with it the promise, depends on the last
            // reference going away.
            auto r = zplay::CreateOpenSessionRequest(
                rec.type, 7, m_io.io, host, static_cast<uint16_t>(tls ? sim().httpsPort() : sim().httpPort()), tls,
                open2 ? zplay::BuildOpen2RequestWithDirection(rec, backward, 0)
                      : zplay::BuildOpenRequestWithDirection(rec, backward, 0),
                5000, [](zplay::ISessionRequest*) {}, releaser);
            EXPECT_EQ(r->Execute(), 0);
        }
        auto f = done->get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(15)), std::future_status::ready);
        return f.get();
    }

    // Runs one get-stream connection to its end; the outcome is read in the
    // deleter, as the control threads do.
    StreamOutcome Stream(Sink& sink, const std::string& host, uint16_t port, const std::string& request,
                         uint32_t streamTimeoutMs = 30000, std::function<void(CGetGOPv2StreamConnection&)> tune = {},
                         std::function<void(CGetGOPv2StreamConnection&)> whileOpen = {}, bool tls = false)
    {
        auto done = std::make_shared<std::promise<StreamOutcome>>();
        auto deleter = OutcomeDeleter(done);
        {
            // The block limits how long the test itself owns the connection. After it the running
            // stream is what keeps the connection alive, and the deleter delivers the outcome once
            // the stream is over.
            auto conn = zplay::orv_pro::CreateGOPv2StreamConnection(deleter, m_io.io);
            EXPECT_TRUE(conn->IsSourceTypeSupported(202));
            EXPECT_FALSE(conn->IsSourceTypeSupported(231));
            conn->SetEvent(&sink);
            conn->SetTimeout(10000, streamTimeoutMs);
            // tune runs after the default time-outs and before Open, so it can override them or
            // set limits that must be in place when the stream starts.
            if (tune)
                tune(*conn);
            EXPECT_EQ(conn->Open(host, port, tls, 0, request), 0);
            // whileOpen runs on the test thread while conn is still owned here, so it can poll,
            // try a second Open or close the stream without the object going away beneath it.
            if (whileOpen)
                whileOpen(*conn);
        }
        auto f = done->get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return f.get();
    }

    // The same with the first-generation GOP connection, or with the maker's
    // frames.
    StreamOutcome StreamV1(Sink& sink, const zplayer::PlaybackMediaSourceInfo& rec, const std::string& session,
                           bool frames = false)
    {
        auto done = std::make_shared<std::promise<StreamOutcome>>();
        auto deleter = OutcomeDeleter(done);
        {
            // Both factories return connections with the same interface, so one base pointer lets
            // the rest of the function serve either kind.
            std::shared_ptr<zplayer::IGetMediaStreamConnection> conn;
            if (frames)
                conn = zplay::orv_pro::CreateZoltMediaStreamConnection(deleter, m_io.io);
            else
                conn = zplay::orv_pro::CreateGOPMediaStreamConnection(deleter, m_io.io);
            // Type 402 tells the two apart: the GOP connection takes it and the framed one does
            // not. Type 102 is refused by both.
            EXPECT_EQ(conn->IsSourceTypeSupported(402), !frames);
            EXPECT_FALSE(conn->IsSourceTypeSupported(102));
            conn->SetEvent(&sink);
            conn->SetTimeout(10000, 10000);
            EXPECT_EQ(conn->Open("127.0.0.1", static_cast<uint16_t>(sim().httpPort()), false, 0,
                                 zplay::BuildGetStreamRequest(rec, session)),
                      0);
        }
        auto f = done->get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return f.get();
    }

    StreamOutcome Get(Sink& sink, const zplayer::PlaybackMediaSourceInfo& rec, const std::string& session,
                      uint32_t streamTimeoutMs = 30000)
    {
        return Stream(sink, "127.0.0.1", static_cast<uint16_t>(sim().httpPort()),
                      zplay::BuildGetStreamRequest(rec, session), streamTimeoutMs);
    }

    // Replaces the simulator's fault rules (they hold until removed).
    void Fault(const std::string& json)
    {
        // The old rules go first, so exactly one set is in force and a case cannot be affected by
        // the fault of the case before it.
        sim().control("DELETE", "/faults");
        sim().control("POST", "/faults", json);
    }

    static std::string s_sid;
    enginetest::IoThread m_io;
};
std::string GOPStream::s_sid;

} // namespace

// Both directions run on one position, each with its own session, because the direction is chosen
// when the session is opened and the get request does not carry it.
TEST_F(GOPStream, RecordedGroupsForwardAndBackwardFromThePosition)
{
    const int64_t position = NowMs() - 3600 * 1000 + 500;
    for (bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "backward" : "forward");
        const auto rec = Record(position);
        const std::string session = OpenSession(rec, backward);
        ASSERT_FALSE(session.empty());
        Sink sink;
        sink.stopAfter = 4;
        const StreamOutcome o = Get(sink, rec, session);
        EXPECT_EQ(o.result, 0x1234); // the sink's refusal ends the stream with its value
        EXPECT_EQ(o.status, 200u);
        EXPECT_EQ(o.returnCode, 0);
        ASSERT_EQ(sink.keys.size(), 4u);
        // The first group holds the position; the others follow one second apart.
        EXPECT_LE(sink.keys[0], position);
        // Together with the check above this places the position inside the first one-second
        // group. For a position of 10400 the first key must be 10000; forward then gives 11000,
        // 12000 and 13000, backward 9000, 8000 and 7000.
        EXPECT_GT(sink.keys[0] + 1000, position);
        for (size_t i = 1; i < sink.keys.size(); ++i)
            EXPECT_EQ(sink.keys[i] - sink.keys[i - 1], backward ? -1000 : 1000);
        for (int32_t rc : sink.parsed)
            EXPECT_EQ(rc, 0); // every group passes the size rules
        // The status and the return code are each reported once for the whole stream, not once per
        // group.
        EXPECT_EQ(sink.responses.size(), 1u);
        EXPECT_EQ(sink.returnCodes, std::vector<int32_t>{0});
    }
}

TEST_F(GOPStream, EndOfStreamAndOpenLater)
{
    // Integer division drops the milliseconds: 1700000000789 becomes 1700000000000. Taking off
    // whole seconds afterwards keeps the value on the grid.
    const int64_t begin = NowMs() / 1000 * 1000 - 7200 * 1000; // on the one-second GOP grid
    // An end 2500 ms after the start takes in the groups that begin at 0, 1000 and 2000 ms, hence
    // three keys below.
    auto rec = Record(begin, begin + 2500);
    Sink toEnd;
    StreamOutcome o = Get(toEnd, rec, OpenSession(rec));
    EXPECT_EQ(o.result, zplay::kConnEndOfStream);
    EXPECT_EQ(toEnd.keys.size(), 3u);

    // An open-ended record this close to the present soon runs out of recorded data. The first
    // group may begin up to a second before the position and the clock moves on during the test,
    // so the count is checked as a range.
    rec = Record(NowMs() - 2500);
    Sink toNow;
    o = Get(toNow, rec, OpenSession(rec));
    EXPECT_EQ(o.result, zplay::kConnOpenLater);
    EXPECT_GE(toNow.keys.size(), 2u);
    EXPECT_LE(toNow.keys.size(), 4u);
}

TEST_F(GOPStream, FaultsOfTheHeadAndTheFrames)
{
    const auto rec = Record(NowMs() - 3 * 3600 * 1000);
    // In rows with an "after" value, that many good groups come before the fault, and the groups
    // column expects the same number. The LF row is different: a head ended by bare line feeds is
    // accepted, so the stream runs on until the sink stops it at two groups.
    struct Case {
        const char* name;
        std::string fault;
        int32_t result;
        size_t groups;
        // Only the stall row lowers this, to one second, so that the case ends by its time-out
        // without waiting the usual thirty.
        uint32_t streamTimeoutMs = 30000;
    } cases[] = {
        {"status 404", R"({"kind":"status","status":404,"cmd":"get"})", zplay::kConnHttpStatus, 0},
        {"negative code", R"({"kind":"return_code","code":-5,"cmd":"get"})", zplay::kConnNegativeCode, 0},
        {"LF terminator", R"({"kind":"lf_terminator","cmd":"get"})", 0x1234, 2},
        {"open later with a size", R"({"kind":"gop_status","status":1,"size":1000,"after":1,"cmd":"get"})",
         zplay::kConnOpenLater, 1},
        {"unknown status", R"({"kind":"gop_status","status":7,"size":5,"after":1,"cmd":"get"})",
         zplay::kConnEndOfStream, 1},
        {"end marker", R"({"kind":"gop_status","status":0,"size":0,"after":0,"cmd":"get"})", zplay::kConnEndOfStream,
         0},
        {"oversized group", R"({"kind":"oversized_gop","size":2147483648,"after":1,"cmd":"get"})",
         zplay::kConnFrameData, 1},
        {"closed mid-group", R"({"kind":"close_mid_gop","after":1,"cmd":"get"})", zplay::kConnReadFrame, 1},
        {"stall", R"({"kind":"stall","after":1,"cmd":"get"})", zplay::kConnStreamTimeout, 1, 1000},
        {"closed unanswered", R"({"kind":"close","cmd":"get"})", zplay::kConnStatusLine, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new session, opened before its fault is set, so neither an earlier
        // stream's progress nor the fault can influence the open.
        const std::string session = OpenSession(rec);
        Fault(c.fault);
        Sink sink;
        // The record has no end, so this limit bounds every case. It also exposes a missed fault:
        // a stream that ran past it would reach two groups and return 0x1234.
        sink.stopAfter = 2;
        const StreamOutcome o = Get(sink, rec, session, c.streamTimeoutMs);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(sink.keys.size(), c.groups);
        if (c.result == zplay::kConnHttpStatus) {
            // The first word of the reason only; seen by the sink too.
            EXPECT_EQ(o.status, 404u);
            EXPECT_EQ(o.reason, "Not");
            ASSERT_EQ(sink.responses.size(), 1u);
            EXPECT_EQ(sink.responses[0].first, 404u);
        }
        if (c.result == zplay::kConnNegativeCode) {
            EXPECT_EQ(o.returnCode, -5);
            EXPECT_EQ(sink.returnCodes, std::vector<int32_t>{-5});
        }
        sim().control("DELETE", "/faults");
    }
}

TEST_F(GOPStream, OpenArgumentsAndTheOwnersClose)
{
    const auto rec = Record(NowMs() - 4 * 3600 * 1000);
    auto conn = zplay::orv_pro::CreateGOPv2StreamConnection({}, m_io.io);
    EXPECT_EQ(conn->GetResult(), 1);
    // Empty request text is refused even though host and port are given. The code is returned and
    // also kept as the result, as the next check shows.
    EXPECT_EQ(conn->Open("127.0.0.1", 1, false, 0, ""), static_cast<int32_t>(0xD1000003u));
    EXPECT_EQ(conn->GetResult(), static_cast<int32_t>(0xD1000003u));
    // The mirror case, an empty host with a request present. The answer is again the argument
    // error and not the "already running" code tested below, so a refused Open does not leave the
    // connection marked as open.
    EXPECT_EQ(conn->Open("", 1, false, 0, "x"), static_cast<int32_t>(0xD1000003u));

    // A stalled stream closed by its owner ends with the owner's code, and a
    // second Open while it runs is refused.
    std::string session = OpenSession(rec);
    Fault(R"({"kind":"stall","after":1,"cmd":"get"})");
    Sink sink;
    StreamOutcome o = Stream(sink, "127.0.0.1", static_cast<uint16_t>(sim().httpPort()),
                             zplay::BuildGetStreamRequest(rec, session), 30000, {}, [&](CGetGOPv2StreamConnection& c) {
                                 // The arguments are well formed here, so the refusal can only
                                 // come from the stream that is already running.
                                 EXPECT_EQ(c.Open("127.0.0.1", 1, false, 0, "x"), static_cast<int32_t>(0xD100FFFFu));
                                 // Waiting for the first group makes sure that the close meets a
                                 // stream which is established and then stalled. The ten-second
                                 // limit is well below the thirty-second stream time-out, so the
                                 // time-out cannot end the stream first.
                                 ASSERT_TRUE(livetest::WaitFor(
                                     [&] {
                                         std::lock_guard lock(sink.m);
                                         return !sink.keys.empty();
                                     },
                                     10000));
                                 c.Close(0);
                             });
    EXPECT_EQ(o.result, 0);

    // A close after a failure keeps the failure's code.
    session = OpenSession(rec);
    // With "after" at 0 the very first group is the oversized one, so the stream fails without
    // handing anything to the sink.
    Fault(R"({"kind":"oversized_gop","size":2147483648,"after":0,"cmd":"get"})");
    Sink failed;
    o = Stream(failed, "127.0.0.1", static_cast<uint16_t>(sim().httpPort()), zplay::BuildGetStreamRequest(rec, session),
               30000, {}, [&](CGetGOPv2StreamConnection& c) {
                   // The failure has to be recorded before the close; otherwise Close(0) would set
                   // the result to 0, as in the case above.
                   ASSERT_TRUE(livetest::WaitFor([&] { return c.GetResult() != 0; }, 10000));
                   c.Close(0);
               });
    EXPECT_EQ(o.result, zplay::kConnFrameData);

    // The payload cap is settable: a cap below the first group refuses it.
    sim().control("DELETE", "/faults");
    session = OpenSession(rec);
    Sink capped;
    // The cap is set through tune, before Open, so it already applies to the first group. The
    // result is the same code as for an oversized group.
    o = Stream(capped, "127.0.0.1", static_cast<uint16_t>(sim().httpPort()), zplay::BuildGetStreamRequest(rec, session),
               30000, [](CGetGOPv2StreamConnection& c) { c.SetMaxPayloadBytes(1000); });
    EXPECT_EQ(o.result, zplay::kConnFrameData);
    EXPECT_TRUE(capped.keys.empty());
}

// The connect time-out covers the head: a server that answers nothing after
// the request; and a refused port.
TEST_F(GOPStream, ConnectTimeoutAndRefusal)
{
    const auto rec = Record(NowMs() - 5 * 3600 * 1000);
    const std::string session = OpenSession(rec);
    Fault(R"({"kind":"silent","cmd":"get"})");
    Sink sink;
    // Both time-outs are set to one second, so the result code, and not the waiting time, tells
    // which of the two ended the connection.
    auto tune = [](CGetGOPv2StreamConnection& c) { c.SetTimeout(1000, 1000); };
    StreamOutcome o = Stream(sink, "127.0.0.1", static_cast<uint16_t>(sim().httpPort()),
                             zplay::BuildGetStreamRequest(rec, session), 1000, tune);
    EXPECT_EQ(o.result, zplay::kConnConnectTimeout);

    const orvsim::RefusingPort closedPort;
    Sink none;
    // The request text only has to be non-empty to pass the argument check; the connection fails
    // before anything could be sent.
    o = Stream(none, "127.0.0.1", closedPort.port(), "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(o.result, zplay::kConnConnect);
}

// A loopback host with the local daemon enabled goes to 127.0.0.1:10217 in
// plain TCP, whatever port and TLS flag were given; the daemon's GOPs arrive
// as a server's do.
TEST_F(GOPStream, LoopbackHostsGoToTheLocalDaemon)
{
    wendix::GOPHeaderInfoV2 h;
    // Build also fills in h with sizes that match the payload, so the header must be appended
    // after this call.
    const playbacktest::Bytes payload = playbacktest::SimpleGopV2(1700000000000, 5).Build(&h);
    // The answer is put together by hand: the HTTP head, a return code of 0 on its own line, one
    // header with its payload, and then a closing header.
    std::string answer = "HTTP/1.0 200 OK\r\nX: y\r\n\r\n\n0\n";
    answer.append(reinterpret_cast<const char*>(&h), sizeof h);
    answer.append(payload.begin(), payload.end());
    // A header with the end-of-stream status and zeros elsewhere has no payload after it and ends
    // the stream with kConnEndOfStream.
    const wendix::GOPHeaderInfoV2 eos{0, 0, wendix::GHS_EOS, 0};
    answer.append(reinterpret_cast<const char*>(&eos), sizeof eos);
    playbacktest::LocalDaemon daemon(answer);
    // The port is fixed, so another process may hold it. Stopping here keeps the remaining checks
    // from failing for that unrelated reason.
    ASSERT_EQ(daemon.Error(), "") << "port 10217 taken";
    enginetest::WriteEngineConfig("gopv2_cfg_", "[ld]\nenable=1\n");
    auto rec = Record(1700000000000);
    livetest::SetText(rec.host, sizeof rec.host, "localhost");
    // The session id can be any text, because the daemon object does not look at it. It records
    // the request, which is compared below to show that it arrived unchanged.
    const std::string text = zplay::BuildGetStreamRequest(rec, "S9");
    Sink sink;
    // Port 9 is not the one the daemon object listens on, so the exchange can succeed only if the
    // connection replaces the given port.
    const StreamOutcome o =
        Stream(sink, "localhost", 9, text, 30000, [](CGetGOPv2StreamConnection& c) { c.SetTimeout(5000, 5000); });
    // Finish joins the peer thread, which makes the received text complete and no longer shared.
    // The configuration is then restored before the checks, since the other tests also stream from
    // loopback addresses.
    const std::string received = daemon.Finish();
    enginetest::WriteEngineConfig("gopv2_cfg_", "");
    EXPECT_EQ(o.result, zplay::kConnEndOfStream);
    EXPECT_EQ(received, text);
    EXPECT_EQ(sink.keys, std::vector<int64_t>{1700000000000});
}

// The first-generation GOP connection of the pro servers: whole GOPs with a
// timer pause between them, its own ends and the consumer's refusal.
TEST_F(GOPStream, FirstGenerationGroups)
{
    // The start is rounded to the group grid because the exact keys are compared below.
    const int64_t begin = NowMs() / 1000 * 1000 - 6 * 3600 * 1000;
    auto rec = Record(begin);
    Sink sink;
    sink.stopAfter = 3;
    sink.stopCode = 5;
    StreamOutcome o = StreamV1(sink, rec, OpenSession(rec, false, false));
    EXPECT_EQ(o.result, 5);
    EXPECT_EQ(sink.keys, (std::vector<int64_t>{begin, begin + 1000, begin + 2000}));
    for (int32_t rc : sink.parsed)
        EXPECT_EQ(rc, 0);

    // The end lies exactly on the grid and is exclusive: groups at begin and begin + 1000 are
    // delivered, the one at begin + 2000 is not.
    rec = Record(begin, begin + 2000);
    Sink toEnd;
    o = StreamV1(toEnd, rec, OpenSession(rec, false, false));
    EXPECT_EQ(o.result, zplay::kConnEndOfStream);
    EXPECT_EQ(toEnd.keys.size(), 2u);

    // The calls column counts groups handed to the sink, whether or not they parse. That separates
    // the two "open later" rows: with no data only the good group arrives, while with data the
    // marked group is handed over too, making two.
    struct Case {
        const char* name;
        std::string fault;
        // Used by the "inconsistent group" row, which sets no fault. When the sink answers with
        // this particular code the connection reports kConnOpenLater, unlike the plain refusal of
        // 5 above, which is passed on as it is.
        int32_t v1Answer;
        int32_t result;
        size_t calls;
    } cases[] = {
        {"open later without data", R"({"kind":"gop_status","status":1,"size":0,"after":1,"cmd":"get"})", 0,
         zplay::kConnOpenLater, 1},
        {"open later with data", R"({"kind":"gop_status","status":1,"size":100,"after":1,"cmd":"get"})", 0,
         zplay::kConnOpenLater, 2},
        {"unknown status", R"({"kind":"gop_status","status":7,"size":100,"after":0,"cmd":"get"})", 0,
         zplay::kConnEndOfStream, 0},
        {"end marker", R"({"kind":"gop_status","status":0,"size":0,"after":0,"cmd":"get"})", 0, zplay::kConnEndOfStream,
         0},
        {"inconsistent group", "", static_cast<int32_t>(0xD104F005u), zplay::kConnOpenLater, 1},
        {"closed mid-group", R"({"kind":"close_mid_gop","after":1,"cmd":"get"})", 0, zplay::kConnReadFrame, 1},
    };
    rec = Record(begin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string session = OpenSession(rec, false, false);
        if (!c.fault.empty())
            Fault(c.fault);
        Sink s;
        s.v1Answer = c.v1Answer;
        o = StreamV1(s, rec, session);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(s.parsed.size(), c.calls);
        sim().control("DELETE", "/faults");
    }
}

// The maker's framed stream: frames in place, a key frame at each group
// start, an empty frame ending the stream.
TEST_F(GOPStream, MakerFrames)
{
    const int64_t begin = NowMs() / 1000 * 1000 - 7 * 3600 * 1000;
    auto rec = Record(begin, begin + 2000);
    // The data type is changed before the session is opened, so the open request and the get
    // request are built from the same record.
    rec.dataType = 3;
    Sink sink;
    StreamOutcome o = StreamV1(sink, rec, OpenSession(rec, false, false), true);
    EXPECT_EQ(o.result, zplay::kConnEndOfStream);
    size_t keys = 0, video = 0;
    for (const auto& f : sink.frames) {
        // A width of 0 marks a frame that is not video; such frames are left out of the counts and
        // the time checks.
        if (f.width == 0)
            continue; // audio
        ++video;
        if (f.keyFrame)
            ++keys;
        EXPECT_GE(f.timestamp, begin);
        EXPECT_LT(f.timestamp, begin + 2000);
    }
    // Two seconds of recording hold two one-second groups, and each begins with one key frame.
    EXPECT_EQ(keys, 2u);
    EXPECT_GE(video, 10u);
    EXPECT_EQ(sink.frames.front().keyFrame, 1u);

    rec = Record(begin);
    rec.dataType = 3;
    Sink stop;
    stop.stopAfter = 5;
    stop.stopCode = 1;
    o = StreamV1(stop, rec, OpenSession(rec, false, false), true);
    EXPECT_EQ(o.result, 1);
    // OnFrame counts every frame, so the refusal falls on the fifth frame of either kind and
    // nothing is delivered after it.
    EXPECT_EQ(stop.frames.size(), 5u);
}

// Over TLS the server is checked against the trust store (the simulator's
// test CA here); an untrusted chain fails the handshake.
TEST_F(GOPStream, TlsChecksTheServer)
{
    const auto rec = Record(NowMs() / 1000 * 1000 - 8 * 3600 * 1000);
    const uint16_t port = static_cast<uint16_t>(sim().httpsPort());
    ::setenv("SSL_CERT_FILE", sim().caFile().c_str(), 1);
    for (const char* host : {"127.0.0.1"}) {
        SCOPED_TRACE(host);
        Sink sink;
        sink.stopAfter = 2;
        const std::string sess = OpenSession(rec, false, true, true);
        const StreamOutcome o = Stream(sink, host, port, zplay::BuildGetStreamRequest(rec, sess), 30000, {}, {}, true);
        EXPECT_EQ(o.result, 0x1234);
        EXPECT_EQ(sink.keys.size(), 2u);
    }
    ::setenv("SSL_CERT_FILE", "/nonexistent-ca.pem", 1);
    // The store now names a file that does not exist, so no chain can be verified. The session for
    // this stream is opened over plain HTTP, which leaves the stream's own handshake as the only
    // one that can fail.
    Sink untrusted;
    const StreamOutcome o =
        Stream(untrusted, "127.0.0.1", port, zplay::BuildGetStreamRequest(rec, OpenSession(rec)), 30000, {}, {}, true);
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(o.result, zplay::kConnHandshake);
    EXPECT_TRUE(untrusted.keys.empty());
}

// A server whose chain does not verify is accepted only through a pin of its
// own certificate for that host and port.
TEST_F(GOPStream, TlsPinnedServerWhoseChainFails)
{
    const auto rec = Record(NowMs() / 1000 * 1000 - 9 * 3600 * 1000);
    const uint16_t port = static_cast<uint16_t>(sim().httpsPort());
    ::setenv("SSL_CERT_FILE", sim().caFile().c_str(), 1);
    // The session is opened while the test CA is still in place, because this request uses TLS as
    // well. The store is broken only afterwards, so from then on the pin alone decides.
    const std::string session = OpenSession(rec, false, true, true);
    ::setenv("SSL_CERT_FILE", "/nonexistent-ca.pem", 1);
    zplayer::TlsPinRecord pin{};
    std::strcpy(pin.host, "127.0.0.1");
    const auto sha = tlstest::PresentedCertificate(port);
    std::memcpy(pin.sha256, sha.data(), 32);
    struct Case {
        const char* name;
        uint16_t port;
        // XORed into the first byte of the digest: 0 leaves the pin as it is, and 1 changes a
        // single bit, so the pin no longer matches the certificate.
        uint8_t flip;
        int32_t result;
    } cases[] = {
        {"pinned", port, 0, 0x1234},
        {"pin of another port", static_cast<uint16_t>(port + 1), 0, zplay::kConnHandshake},
        {"another certificate", port, 1, zplay::kConnHandshake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a copy, so a changed port or digest does not carry over into the
        // next one.
        zplayer::TlsPinRecord p = pin;
        p.port = c.port;
        p.sha256[0] ^= c.flip;
        // Set replaces the whole list. If the good pin of the first case stayed in it, the two
        // cases that follow would connect instead of failing the handshake.
        ASSERT_TRUE(zplayer::CTlsPinList::Instance().Set(&p, sizeof p));
        Sink sink;
        sink.stopAfter = 1;
        const StreamOutcome o =
            Stream(sink, "127.0.0.1", port, zplay::BuildGetStreamRequest(rec, session), 30000, {}, {}, true);
        EXPECT_EQ(o.result, c.result);
    }
    EXPECT_FALSE(zplayer::CTlsPinList::Instance().Set(&pin, sizeof pin - 1)); // not whole records
    // An empty set is valid and clears the list, which is shared by the whole process, so later
    // tests do not inherit a pin.
    EXPECT_TRUE(zplayer::CTlsPinList::Instance().Set(nullptr, 0));
    EXPECT_TRUE(zplayer::CTlsPinList::Instance().Get().empty());
    ::unsetenv("SSL_CERT_FILE");
}
