// Session requests against the simulator's playback CGI over loopback TCP:
// the open/control exchange, each refusal and fault of the response head,
// time-outs, and the releaser's one call per request.
#include "live_test_support.h"
#include "playback_test_support.h"

#include "playbackclient/playbackrequests.h"
#include "playbackclient/sessionrequest.h"

#include <zcom/result_codes.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace {

// What Run hands back for one request. Callbacks and releases are counted apart because they
// differ when Execute refuses a request: it is released once with no callback. The starting 1 in
// executed is replaced by Execute's own return code.
struct Outcome {
    int32_t executed = 1;
    zplay::SessionRequestResult result;
    std::string session;
    int callbacks = 0;
    int releases = 0;
};

// The suite logs in once and the tests build their records from that session id. m_io is a plain
// member, so each test gets its own I/O thread object.
class PlaybackSessionRequests : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        enginetest::WriteEngineConfig("pbsess_cfg_", "");
        SimulatorTest::SetUpTestSuite();
        // The login needs the simulator's HTTP port, so it has to follow the base set-up.
        s_sid = livetest::Login(sim().httpPort());
    }

    // Faults are held by the simulator, which the tests share, so one left behind by a failed test
    // would strike a request of the next test.
    void TearDown() override { sim().control("DELETE", "/faults"); }

    // The default argument is evaluated at each call, so it picks up the id that SetUpTestSuite
    // stored. Fields not set here stay zero, endTime among them.
    zplayer::PlaybackMediaSourceInfo Record(const std::string& sid = s_sid) const
    {
        zplayer::PlaybackMediaSourceInfo r{};
        r.type = 202;
        r.authType = 2;
        livetest::SetText(r.authToken, sizeof r.authToken, sid);
        livetest::SetText(r.host, sizeof r.host, "127.0.0.1");
        r.port = static_cast<uint16_t>(sim().httpPort());
        livetest::SetText(r.channelId, sizeof r.channelId, "1");
        r.beginTime = 1704164645000;
        return r;
    }

    // Runs one request to its end; the outcome is read in the releaser, as
    // the playback session does.
    Outcome Run(bool open, const std::string& request, uint32_t timeoutMs = 5000, uint16_t port = 0,
                const std::string& host = "127.0.0.1", bool tls = false, int32_t sourceType = 202)
    {
        // Promise and outcome are shared with the lambdas rather than captured by reference, so a
        // request that ends after the wait below has given up still writes to live memory.
        auto done = std::make_shared<std::promise<void>>();
        auto out = std::make_shared<Outcome>();
        auto releaser = [done, out](zplay::ISessionRequest* r) {
            // The result is read before the request is deleted, and the promise is set last: once
            // the wait returns, the request is gone and the outcome is fully written.
            out->result = r->GetResult();
            // A control request has no session of its own; the cast then gives null and session
            // stays empty.
            if (auto* o = dynamic_cast<zplay::IOpenSessionRequest*>(r))
                out->session = o->GetSession();
            ++out->releases;
            delete r;
            done->set_value();
        };
        auto callback = [out](zplay::ISessionRequest*) { ++out->callbacks; };
        // Port 0 stands for the simulator's plain HTTP port, so a TLS run has to pass its port
        // explicitly.
        const uint16_t target = port ? port : static_cast<uint16_t>(sim().httpPort());
        {
            // The inner scope drops this reference before the wait. The releaser acts as the
            // pointer's deleter, so holding r any longer would keep it from running and the wait
            // would time out.
            std::shared_ptr<zplay::ISessionRequest> r;
            if (open)
                r = zplay::CreateOpenSessionRequest(sourceType, 7, m_io.io, host, target, tls, request, timeoutMs,
                                                    callback, releaser);
            else
                r = zplay::CreateControlSessionRequest(sourceType, 7, m_io.io, host, target, tls, request, timeoutMs,
                                                       callback, releaser);
            out->executed = r->Execute();
        }
        // The limit lies well above the longest request time-out used here, 5000 ms, so it is
        // reached only when the releaser was not called.
        EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(15)), std::future_status::ready);
        return *out;
    }

    // Posts one fault to the simulator. The faults used here name the CGI path and a count of 1,
    // so they are meant for the single request that follows.
    void Fault(const std::string& json) { sim().control("POST", "/faults", json); }

    static std::string s_sid;
    enginetest::IoThread m_io;
};
std::string PlaybackSessionRequests::s_sid;

TEST_F(PlaybackSessionRequests, OpenControlAndCloseASession)
{
    const auto rec = Record();
    const Outcome open = Run(true, zplay::BuildPlaybackHttpRequest(rec, zplay::BuildOpenRequestPath(rec)));
    EXPECT_EQ(open.executed, 0);
    EXPECT_EQ(open.result.result, 0);
    EXPECT_EQ(open.result.statusCode, 200);
    EXPECT_EQ(open.result.errorCode, 0);
    EXPECT_EQ(open.callbacks, 1);
    EXPECT_EQ(open.releases, 1);
    // Fatal, because the control requests below all carry this session and would fail for the
    // wrong reason without it.
    ASSERT_FALSE(open.session.empty());

    // The order matters: close comes last, since it ends the session that the other requests still
    // use. Every entry runs as a new request object.
    for (const std::string& request :
         {zplay::BuildPlayRequest(rec, open.session), zplay::BuildSeekRequest(rec, open.session, rec.beginTime + 5000),
          zplay::BuildSpeedRequest(rec, open.session, 4), zplay::BuildFrameModeRequest(rec, open.session, 1),
          zplay::BuildBackwardRequest(rec, open.session), zplay::BuildKeepAliveRequest(rec, open.session),
          zplay::BuildPauseRequest(rec, open.session), zplay::BuildCloseRequest(rec, open.session)}) {
        const Outcome c = Run(false, request);
        EXPECT_EQ(c.result.result, 0) << request;
        EXPECT_EQ(c.result.errorCode, 0) << request;
        EXPECT_EQ(c.callbacks, 1);
    }
    // The session is gone: the server's negative code ends the request.
    const Outcome after = Run(false, zplay::BuildPlayRequest(rec, open.session));
    // The engine's result is one general code, while errorCode keeps the server's own number: -7
    // here for the closed session, -1 below for the unknown login.
    EXPECT_EQ(after.result.result, ZPLAYER_E_SESSION_ERROR);
    EXPECT_EQ(after.result.errorCode, -7);

    // Same record with a token the server does not know, sent through the second open path. A
    // refused open must leave the session text empty.
    const auto stranger = Record("not-a-session");
    const Outcome refused =
        Run(true, zplay::BuildPlaybackHttpRequest(stranger, zplay::BuildOpen2RequestPath(stranger)));
    EXPECT_EQ(refused.result.result, ZPLAYER_E_SESSION_ERROR);
    EXPECT_EQ(refused.result.errorCode, -1);
    EXPECT_TRUE(refused.session.empty());
}

TEST_F(PlaybackSessionRequests, ResponseFaultsEndWithTheirCodes)
{
    const auto rec = Record();
    const std::string openText = zplay::BuildPlaybackHttpRequest(rec, zplay::BuildOpenRequestPath(rec));
    // Expected values for one fault. status stays -1 when no status line was read, and error stays
    // -1 when no return code was reached, as in the 404 case.
    struct Case {
        const char* fault;
        bool open;
        int32_t result;
        int32_t status;
        int32_t error;
    };
    // The rows stop the answer at different depths. An empty session still has status 200 and
    // error 0, and fails just because an open request needs a session; 1200000 bytes exceed the
    // limit of 1048576, so the status is known but the return code is not.
    const Case cases[] = {
        {R"({"kind":"status","status":404,"path":"/orvpro/apis/zplay.cgi","count":1})", true, ZPLAYER_E_HTTP_STATUS,
         404, -1},
        {R"({"kind":"return_code","code":-5,"path":"/orvpro/apis/zplay.cgi","count":1})", false,
         ZPLAYER_E_SESSION_ERROR, 200, -5},
        {R"({"kind":"empty_session","path":"/orvpro/apis/zplay.cgi","count":1})", true, ZPLAYER_E_EMPTY_SESSION, 200,
         0},
        // The other terminator the servers write is accepted just the same.
        {R"({"kind":"lf_terminator","path":"/orvpro/apis/zplay.cgi","count":1})", true, 0, 200, 0},
        // Line feeds after the answer: the earliest terminator ends the head.
        {R"({"kind":"trailing_lines","path":"/orvpro/apis/zplay.cgi","count":1})", true, 0, 200, 0},
        // A head of more than 1 MiB is refused, not buffered without end.
        {R"({"kind":"oversized","size":1200000,"path":"/orvpro/apis/zplay.cgi","count":1})", true, ZPLAYER_E_HEADER_END,
         200, -1},
        {R"({"kind":"close","path":"/orvpro/apis/zplay.cgi","count":1})", false, ZPLAYER_E_READ_RESPONSE, -1, -1},
    };
    for (const Case& c : cases) {
        Fault(c.fault);
        // The open text is sent for control requests too; c.open selects the request class that
        // judges the answer, not the text.
        const Outcome o = Run(c.open, openText);
        EXPECT_EQ(o.result.result, c.result) << c.fault;
        EXPECT_EQ(o.result.statusCode, c.status) << c.fault;
        EXPECT_EQ(o.result.errorCode, c.error) << c.fault;
        EXPECT_EQ(o.callbacks, 1) << c.fault;
        EXPECT_EQ(o.releases, 1) << c.fault;
        // Cleared after each case, so a fault that was not used up cannot shift into the next one.
        sim().control("DELETE", "/faults");
    }
}

TEST_F(PlaybackSessionRequests, TimeOutsCompleteOnce)
{
    const auto rec = Record();
    const std::string text = zplay::BuildPlaybackHttpRequest(rec, zplay::BuildOpenRequestPath(rec));
    // The whole answer, but the connection stays open: parsed only at its end.
    Fault(R"({"kind":"keep_open","path":"/orvpro/apis/zplay.cgi","count":1})");
    const Outcome kept = Run(true, text, 400);
    EXPECT_EQ(kept.result.result, ZPLAYER_E_IDLE_CLOSED);
    // The status shows that the head had arrived before the 400 ms ran out, yet the result is the
    // time-out, not success.
    EXPECT_EQ(kept.result.statusCode, 200);
    EXPECT_EQ(kept.callbacks, 1);
    Fault(R"({"kind":"silent","path":"/orvpro/apis/zplay.cgi","count":1})");
    const Outcome silent = Run(false, text, 300);
    EXPECT_EQ(silent.result.result, ZPLAYER_E_IDLE_CLOSED);
    // Nothing was received this time, so the status keeps its initial -1. The result code is the
    // same as for the kept connection; the status tells the two apart.
    EXPECT_EQ(silent.result.statusCode, -1);
    EXPECT_EQ(silent.callbacks, 1);
}

TEST_F(PlaybackSessionRequests, TlsVerifiesTheServerAgainstTheTrustStore)
{
    const auto rec = Record();
    const std::string text = zplay::BuildPlaybackHttpRequest(rec, zplay::BuildOpenRequestPath(rec));
    const uint16_t port = static_cast<uint16_t>(sim().httpsPort());
    ::setenv("SSL_CERT_FILE", sim().caFile().c_str(), 1);
    // The certificate file variable changes between runs within one process, so the trust store
    // must be read again for later requests; a cached one would let the last run succeed.
    const Outcome byAddress = Run(true, text, 5000, port, "127.0.0.1", true);
    EXPECT_EQ(byAddress.result.result, 0);
    EXPECT_FALSE(byAddress.session.empty());
    const Outcome byName = Run(true, text, 5000, port, "localhost", true); // resolved first
    EXPECT_EQ(byName.result.result, 0);
    ::setenv("SSL_CERT_FILE", "/nonexistent-ca.pem", 1);
    const Outcome untrusted = Run(true, text, 5000, port, "127.0.0.1", true);
    EXPECT_EQ(untrusted.result.result, ZPLAYER_E_HANDSHAKE);
    // The handshake fails before any HTTP is exchanged, hence no status.
    EXPECT_EQ(untrusted.result.statusCode, -1);
    ::unsetenv("SSL_CERT_FILE");
}

// The local playback daemon's port is fixed; CTest runs the programs that use
// it one at a time (resource lock "zplayd_10217").
TEST_F(PlaybackSessionRequests, LoopbackHostsGoToTheLocalDaemonWhenItIsEnabled)
{
    playbacktest::LocalDaemon daemon("HTTP/1.0 200 OK\r\nX: y\r\n\r\n\n0\n");
    // Fatal and placed before the configuration switch: with the port taken, another program would
    // get the request, and returning here leaves the daemon setting off for later tests.
    ASSERT_EQ(daemon.Error(), "") << "port 10217 taken";
    enginetest::WriteEngineConfig("pbsess_cfg_", "[ld]\nenable=1\n");
    auto rec = Record();
    rec.type = 302;
    livetest::SetText(rec.host, sizeof rec.host, "localhost");
    const std::string text = zplay::BuildPlayRequest(rec, "S9");
    // The given port and TLS flag do not matter: the daemon is plain TCP.
    const Outcome o = Run(false, text, 5000, 9, "localhost", true, 302);
    const std::string received = daemon.Finish();
    // Switched back before the checks, because the other tests also use loopback hosts and must
    // reach the simulator.
    enginetest::WriteEngineConfig("pbsess_cfg_", "");
    EXPECT_EQ(o.result.result, 0);
    EXPECT_EQ(received, text);
    // rfind with position 0 looks at the start alone, so this is a prefix test.
    EXPECT_EQ(received.rfind("GET /zplaydService/Request?ver=v1&cmd=play&session=S9&", 0), 0u);
}

TEST_F(PlaybackSessionRequests, RefusedExecuteConnectFailureAndNullRequests)
{
    // An empty text is refused by Execute itself. The same code appears in the result, no callback
    // is made, and the releaser still runs once.
    const Outcome empty = Run(false, "");
    EXPECT_EQ(empty.executed, ZCOM_E_INVALIDARG);
    EXPECT_EQ(empty.result.result, ZCOM_E_INVALIDARG);
    EXPECT_EQ(empty.callbacks, 0);
    EXPECT_EQ(empty.releases, 1);

    // A port nobody listens on.
    const orvsim::RefusingPort closedPort;
    const Outcome refused = Run(false, "GET / HTTP/1.0\r\n\r\n", 5000, closedPort.port());
    EXPECT_EQ(refused.result.result, ZPLAYER_E_CONNECT);

    // Null requests get no host or I/O service; Execute hands back the given code. Code 1 reads as
    // status 200 with error 0, the failure code below as status -1.
    auto nullOpen = zplay::CreateNullOpenSessionRequest(nullptr, 1, "abc");
    EXPECT_EQ(nullOpen->Execute(), 1);
    EXPECT_EQ(nullOpen->GetResult().statusCode, 200);
    EXPECT_EQ(nullOpen->GetResult().errorCode, 0);
    EXPECT_EQ(nullOpen->GetSession(), "abc");
    int released = 0;
    {
        // Leaving the scope drops the last reference, which calls the releaser; it has to delete
        // the request itself.
        auto nullControl = zplay::CreateNullControlSessionRequest(
            [&](zplay::ISessionRequest* r) { ++released, delete r; }, ZCOM_E_FAIL);
        EXPECT_EQ(nullControl->Execute(), ZCOM_E_FAIL);
        EXPECT_EQ(nullControl->GetResult().statusCode, -1);
    }
    EXPECT_EQ(released, 1);
}

} // namespace
