// Live stream connections against the recording-server simulator over
// loopback: plain TCP, TLS, IPv6, the local daemon's Unix socket, refusals,
// early closes, stalls and broken frames.
#include "core/media/fourcc.h"
#include "live/livestreamconnection.h"
#include "live/livestreamformat.h"
#include "live_test_support.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

using namespace zplayer;

namespace {

// Event sink and deleter of one connection: records what the connection
// reported and the result it ended with.
class Probe : public INullMediaStreamEventImpl<Probe> {
public:
    // frameLimit: after that many frames OnFrame answers stopCode.
    explicit Probe(int frameLimit = 20, int32_t stopCode = 1) : m_limit(frameLimit), m_stopCode(stopCode) {}

    // The connection calls in while the test body may be reading the same fields, so each callback
    // takes the mutex. A test that has come back from WaitEnd can read them without it, since the
    // deleter ran before that.
    void OnResponse(IGetMediaStreamConnection*, uint32_t status, const std::string& reason) override
    {
        std::lock_guard lock(m_mutex);
        statuses.push_back(status);
        reasons.push_back(reason);
    }
    void OnReturnCode(IGetMediaStreamConnection*, int32_t code) override
    {
        std::lock_guard lock(m_mutex);
        returnCodes.push_back(code);
    }
    // Answering 0 lets the stream go on; any other answer ends it and becomes the connection's
    // result. With Probe(40, 1), frames 1 to 39 answer 0 and frame 40 answers 1, which Run then
    // returns.
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* header, const uint8_t* payload) override
    {
        const wendix::FrameHeader h = ReadFrameHeader(header);
        std::lock_guard lock(m_mutex);
        ++fourccs[FourccToText(h.fourcc)];
        // Looks at the very first frame only, so it has to run before the count goes up below. The
        // size test comes first because memcmp reads four payload bytes, the start code of an
        // H.264 or H.265 unit. If audio came first, firstKey would stay false.
        if (h.payloadSize >= 4 && IsZoltVideoFourcc(h.fourcc) && frames == 0)
            firstKey = h.keyFrame != 0 && std::memcmp(payload, "\0\0\0\1", 4) == 0;
        return ++frames >= m_limit ? m_stopCode : 0;
    }

    // The returned deleter holds a plain pointer to this probe, so the probe must outlive the
    // connection. Tests ensure that by calling WaitEnd before the probe leaves scope.
    MediaStreamConnectionDeleter Deleter()
    {
        return [this](IGetMediaStreamConnection* c) {
            // The result lives in the connection, so it is read before the delete. The end is
            // announced only after the delete, so a woken waiter knows that the object is gone.
            const int32_t rc = c->GetResult();
            delete c;
            std::lock_guard lock(m_mutex);
            result = rc;
            ended = true;
            m_cv.notify_all();
        };
    }

    // The result once the connection object is gone.
    int32_t WaitEnd(int timeoutMs = 20000)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a connection that ended before the wait began, when the
        // notification has already passed. A timeout gives 0x7fffffff, a value no test expects, so
        // it shows up as a failed comparison.
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return ended; }))
            return 0x7fffffff;
        return result;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<uint32_t> statuses;
    std::vector<std::string> reasons;
    std::vector<int32_t> returnCodes;
    std::map<std::string, int> fourccs;
    int frames = 0;
    bool firstKey = false;
    bool ended = false;
    int32_t result = 0;

private:
    int m_limit;
    int32_t m_stopCode;
};

class LiveConnection : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        livetest::WriteEngineConfig("[ld]\nenable=0\n");
        extraArgs = {"--live-speed", "0"};
        orvsim::SimulatorTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        // The configuration file and the simulator's fault list outlast a single test, so both are
        // put back before each one.
        livetest::WriteEngineConfig("[ld]\nenable=0\n");
        sim().control("DELETE", "/faults");
    }

    // Runs one connection of `type` to channel 3 and returns its result.
    int32_t Run(Probe& probe, int32_t type, uint16_t port, bool tls = false, const std::string& host = "127.0.0.1",
                uint32_t connectMs = 60000, uint32_t streamMs = 30000)
    {
        // The first generation needs no login session, so any token will do. The others sign in
        // over the plain HTTP port, even when the stream itself then goes to the TLS port.
        const std::string sid = type == 101 ? "x" : livetest::Login(sim().httpPort());
        LiveMediaSourceInfo info = livetest::LiveRecord(type, host, port, "3", sid, tls);
        auto conn = CreateLiveStreamConnection(type, io.io, probe.Deleter());
        // Differs from WaitEnd's 0x7fffffff, so a failed comparison tells a type that could not be
        // created from a run that never ended.
        if (!conn)
            return 0x7ffffffe;
        conn->SetEvent(&probe);
        conn->SetTimeout(connectMs, streamMs);
        const int32_t rc = conn->Open(host, port, tls, 0, BuildLiveStreamRequest(info, 1000));
        // When Open refuses, its code is returned at once, without waiting for a run to end.
        if (rc != 0)
            return rc;
        // The deleter runs only when the last reference goes. If this one were kept, WaitEnd would
        // sit out its timeout. Frames still arrive after the reset, so a running connection does
        // not depend on the caller's reference.
        conn.reset();
        return probe.WaitEnd();
    }

    livetest::IoThread io;
};

} // namespace

TEST_F(LiveConnection, SecondGenerationStreamsFramesUntilTheSinkStops)
{
    Probe probe(40, 1);
    EXPECT_EQ(Run(probe, 201, sim().httpPort()), 1);
    EXPECT_EQ(probe.statuses, std::vector<uint32_t>{200});
    EXPECT_EQ(probe.returnCodes, std::vector<int32_t>{0});
    EXPECT_EQ(probe.frames, 40);
    EXPECT_TRUE(probe.firstKey);
    // Reading a code that never came creates a zero entry, so a missing kind of frame fails the
    // comparison. The bounds are loose because only the total of 40 is fixed, not the mix of video
    // and audio.
    EXPECT_GT(probe.fourccs["w264"], 10);
    EXPECT_GT(probe.fourccs["G711"], 0);
}

TEST_F(LiveConnection, FirstGenerationHasNoReturnCodeLine)
{
    // A negative stop code checks that the sink's answer is passed on unchanged, whatever its
    // sign.
    Probe probe(10, -5);
    EXPECT_EQ(Run(probe, 101, sim().httpPort()), -5);
    EXPECT_EQ(probe.statuses, std::vector<uint32_t>{200});
    EXPECT_TRUE(probe.returnCodes.empty());
    EXPECT_EQ(probe.frames, 10);
}

TEST_F(LiveConnection, TlsVerifiesTheServerAgainstTheTrustedAuthority)
{
    ::setenv("SSL_CERT_FILE", sim().caFile().c_str(), 1);
    Probe trusted(5, 1);
    EXPECT_EQ(Run(trusted, 201, sim().httpsPort(), true), 1);
    EXPECT_EQ(trusted.frames, 5);
    Probe byName(5, 1);
    EXPECT_EQ(Run(byName, 201, sim().httpsPort(), true, "localhost"), 1);

    // Without the test authority the certificate does not verify.
    ::setenv("SSL_CERT_FILE", "/nonexistent-ca.pem", 1);
    // The authority changes within one process, so this passes only if a new connection does not
    // reuse the trust settings of the earlier ones.
    Probe untrusted;
    EXPECT_EQ(Run(untrusted, 201, sim().httpsPort(), true), ZPLAYER_E_HANDSHAKE);
    EXPECT_EQ(untrusted.frames, 0);
    ::unsetenv("SSL_CERT_FILE");
}

TEST_F(LiveConnection, RefusalsAndBrokenStreams)
{
    struct Case {
        const char* name;
        // Two faults carry boundary numbers. The code -4294967295 cut to 32 bits would be 1, which
        // is not negative and would look like an acceptance. The size 33554433 is 32 MiB plus one
        // byte.
        std::string fault;
        int32_t type;
        int32_t expected;
        // Rows are filled by position, so a row that gives a status must also spell out both
        // timeouts, even when it uses the default values.
        uint32_t connectMs = 60000, streamMs = 30000;
        uint32_t status = 0; // reported status line, when the case checks it
    } cases[] = {
        {"status 404", R"({"kind":"status","status":404,"channel":3,"count":1})", 201, ZPLAYER_E_HTTP_STATUS, 60000,
         30000, 404},
        {"negative return code", R"({"kind":"negative_return","code":-9,"channel":3,"count":1})", 201,
         ZPLAYER_E_STREAM_REFUSED},
        // beyond 32 bits: not a code that wraps to an acceptance
        {"return code out of range", R"({"kind":"negative_return","code":-4294967295,"channel":3,"count":1})", 201,
         ZPLAYER_E_BAD_ERROR_CODE_LINE},
        {"closed unanswered", R"({"kind":"close","channel":3,"count":1})", 201, ZPLAYER_E_READ_RESPONSE},
        {"closed mid frame", R"({"kind":"close_mid_frame","after_frames":3,"channel":3,"count":1})", 201,
         ZPLAYER_E_READ_STREAM},
        {"oversized length", R"({"kind":"oversized_length","after_frames":2,"send":100,"channel":3,"count":1})", 201,
         ZPLAYER_E_INVALID_FRAME_DATA},
        {"length just over the frame limit",
         R"({"kind":"oversized_length","after_frames":1,"size":33554433,"send":1000,"channel":3,"count":1})", 201,
         ZPLAYER_E_INVALID_FRAME_DATA},
        {"first generation refused by status", R"({"kind":"negative_return","channel":3,"count":1})", 101,
         ZPLAYER_E_HTTP_STATUS, 60000, 30000, 500},
        {"stalled after return code", R"({"kind":"stop_sending","after_frames":2,"channel":3,"count":1})", 201,
         ZPLAYER_E_STREAM_TIMEOUT, 60000, 1000},
        {"first generation stalled", R"({"kind":"stop_sending","after_frames":2,"channel":3,"count":1})", 101,
         ZPLAYER_E_CONNECT_TIMEOUT, 1000, 60000},
        {"slow answer", R"({"kind":"slow","delay":4,"channel":3,"count":1})", 201, ZPLAYER_E_CONNECT_TIMEOUT, 1000,
         60000},
    };
    for (const auto& c : cases) {
        sim().control("POST", "/faults", c.fault);
        // The limit of 1000 frames leaves the ending to the fault. A run that reached it would end
        // with 1, which no row expects.
        Probe probe(1000, 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(probe, c.type, sim().httpPort(), false, "127.0.0.1", c.connectMs, c.streamMs), c.expected)
            << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        // The timeout rows set one limit to 1000 ms and leave the other at 30 or 60 seconds.
        // Ending within ten seconds, together with the expected code, shows which of the two
        // limits fired.
        EXPECT_LT(took, std::chrono::seconds(10)) << c.name;
        if (c.status) {
            EXPECT_EQ(probe.statuses, std::vector<uint32_t>{c.status}) << c.name;
        }
        if (c.expected == ZPLAYER_E_STREAM_REFUSED) {
            // The sink hears the server's own code, -9, while the run ends with the player's
            // general refusal code.
            EXPECT_EQ(probe.returnCodes, std::vector<int32_t>{-9});
        }
        // A fault that the run did not use up would otherwise hit the next row.
        sim().control("DELETE", "/faults");
    }
}

TEST_F(LiveConnection, OpenCloseAndResultRules)
{
    // The limit is out of reach and the answer is 0 anyway, so only Close can end these runs.
    Probe probe(1000000, 0);
    auto conn = CreateLiveStreamConnection(201, io.io, probe.Deleter());
    ASSERT_TRUE(conn);
    EXPECT_FALSE(CreateLiveStreamConnection(102, io.io));
    EXPECT_TRUE(conn->IsSourceTypeSupported(301));
    EXPECT_FALSE(conn->IsSourceTypeSupported(101));
    // Rejected arguments must leave the object unopened, because the same connection is opened for
    // real below.
    EXPECT_EQ(conn->Open("", 80, false, 0, "GET"), ZCOM_E_INVALIDARG);
    EXPECT_EQ(conn->Open("h", 0, false, 0, "GET"), ZCOM_E_INVALIDARG);
    EXPECT_EQ(conn->Open("h", 80, false, 0, ""), ZCOM_E_INVALIDARG);

    const std::string sid = livetest::Login(sim().httpPort());
    const LiveMediaSourceInfo info = livetest::LiveRecord(201, "127.0.0.1", sim().httpPort(), "3", sid);
    const std::string request = BuildLiveStreamRequest(info, 1000);
    conn->SetEvent(&probe);
    ASSERT_EQ(conn->Open("127.0.0.1", sim().httpPort(), false, 0, request), 0);
    // A second Open during a run is refused and must not disturb the first, whose frames are
    // awaited next.
    EXPECT_EQ(conn->Open("127.0.0.1", sim().httpPort(), false, 0, request), ZCOM_E_FAIL);
    ASSERT_TRUE(livetest::WaitFor(
        [&] {
            std::lock_guard l(probe.m_mutex);
            return probe.frames > 5;
        },
        10000));
    conn->Close(1);
    ASSERT_TRUE(livetest::WaitFor([&] { return conn->GetResult() == 1; }, 5000));
    int framesAtClose;
    {
        std::lock_guard l(probe.m_mutex);
        framesAtClose = probe.frames;
    }
    // A close after the end keeps the result that ended the run.
    conn->Close(ZCOM_E_ABORT);
    // Gives a late callback time to arrive, so that the unchanged frame count below means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(conn->GetResult(), 1);
    {
        std::lock_guard l(probe.m_mutex);
        EXPECT_EQ(probe.frames, framesAtClose) << "no sink call after the close";
    }
    // The same object runs again.
    ASSERT_EQ(conn->Open("127.0.0.1", sim().httpPort(), false, 0, request), 0);
    ASSERT_TRUE(livetest::WaitFor(
        [&] {
            std::lock_guard l(probe.m_mutex);
            // The probe keeps counting across runs, so this asks for at least four frames from the
            // second one.
            return probe.frames > framesAtClose + 3;
        },
        10000));
    conn->Close(7);
    // The test's own reference kept the object alive through the first close, so the deleter has
    // not run yet. It runs after this reset and records 7, the code of the last close.
    conn.reset();
    EXPECT_EQ(probe.WaitEnd(), 7);
}

TEST_F(LiveConnection, ConnectFailures)
{
    Probe refused;
    // A port nobody listens on.
    const orvsim::RefusingPort deadPort;
    EXPECT_EQ(Run(refused, 201, deadPort.port()), ZPLAYER_E_CONNECT);
    Probe unresolved;
    // The top-level name "invalid" is reserved and never resolves, so the run fails before any
    // connection is tried.
    EXPECT_EQ(Run(unresolved, 201, 80, false, "no-such-host.invalid"), ZPLAYER_E_RESOLVE);
}

TEST(LiveConnectionIpv6, StreamsOverLoopbackV6)
{
    livetest::WriteEngineConfig("[ld]\nenable=0\n");
    std::unique_ptr<orvsim::Simulator> sim;
    try {
        sim = orvsim::Simulator::start("demo", {"--no-tls", "--live-speed", "0", "--bind", "::1"});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
    }
    livetest::IoThread io;
    Probe probe(5, 1);
    // Sign in over IPv4 is impossible on a ::1 listener; the first generation
    // authenticates inside the request.
    LiveMediaSourceInfo info = livetest::LiveRecord(101, "::1", sim->httpPort(), "3", "x");
    auto conn = CreateLiveStreamConnection(101, io.io, probe.Deleter());
    conn->SetEvent(&probe);
    const std::string request = BuildLiveStreamRequest(info, 1000);
    // The address is bracketed in the Host field only; Open takes it bare.
    EXPECT_NE(request.find("Host: [::1]:"), std::string::npos);
    ASSERT_EQ(conn->Open("::1", sim->httpPort(), false, 0, request), 0);
    conn.reset();
    EXPECT_EQ(probe.WaitEnd(), 1);
    EXPECT_EQ(probe.frames, 5);
}

TEST(LiveConnectionLocalDaemon, UnixSocketServesLocalHosts)
{
    // The process id keeps test programs that run at the same time from sharing a socket path.
    const std::string socketPath =
        (std::filesystem::temp_directory_path() / ("live_ld_" + std::to_string(::getpid()) + ".sock")).string();
    auto sim = orvsim::Simulator::start("demo", {"--no-tls", "--live-speed", "0", "--unix-socket", socketPath});
    const std::string sid = livetest::Login(sim->httpPort());
    livetest::IoThread io;

    livetest::WriteEngineConfig("[ld]\nenable=1\nunix_socket_path=" + socketPath + "\n");
    struct Case {
        int32_t type;
        std::string host;
        bool tls;
        int32_t expected;
    } cases[] = {
        // A local host of the second generation goes to the daemon, TLS or not.
        {201, "localhost", true, 1},
        {301, "127.0.0.2", false, 1},
        // The first generation uses the socket for exactly 127.0.0.1 only.
        {101, "127.0.0.1", false, 1},
        // LOCALHOST is not "localhost" for the socket choice: TCP to a port
        // nobody serves.
        {101, "LOCALHOST", false, ZPLAYER_E_CONNECT},
    };
    for (const auto& c : cases) {
        Probe probe(5, 1);
        LiveMediaSourceInfo info = livetest::LiveRecord(c.type, c.host, 9, "3", c.type == 101 ? "x" : sid, c.tls);
        auto conn = CreateLiveStreamConnection(c.type, io.io, probe.Deleter());
        conn->SetEvent(&probe);
        // Port 9 is not the simulator's, so the five frames of a successful row can only have come
        // through the socket. The row that must use TCP fails to connect for the same reason.
        ASSERT_EQ(conn->Open(c.host, 9, c.tls, 0, BuildLiveStreamRequest(info, 1000)), 0);
        conn.reset();
        EXPECT_EQ(probe.WaitEnd(), c.expected) << c.host;
        if (c.expected == 1) {
            EXPECT_EQ(probe.frames, 5) << c.host;
        }
    }

    // A socket path longer than a local address holds fails cleanly.
    livetest::WriteEngineConfig("[ld]\nenable=1\nunix_socket_path=/tmp/" + std::string(120, 'x') + "\n");
    Probe probe;
    LiveMediaSourceInfo info = livetest::LiveRecord(201, "localhost", 9, "3", sid);
    auto conn = CreateLiveStreamConnection(201, io.io, probe.Deleter());
    conn->SetEvent(&probe);
    // The path is 125 characters, while a Unix socket address on Linux holds 108 bytes. Open still
    // returns 0, and the failure arrives as the result of the run.
    ASSERT_EQ(conn->Open("localhost", 9, false, 0, BuildLiveStreamRequest(info, 1000)), 0);
    conn.reset();
    EXPECT_EQ(probe.WaitEnd(), ZPLAYER_E_CONNECT);
    // Puts the setting back, so that later tests in this process reach loopback hosts over TCP
    // again.
    livetest::WriteEngineConfig("[ld]\nenable=0\n");
}
