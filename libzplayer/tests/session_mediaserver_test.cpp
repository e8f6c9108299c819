// CMediaServer against the server simulator (plain and TLS) and against
// loopback peers for the failures the simulator does not stage.
#include "session_test_support.h"
#include "tls_pin_support.h"

#include "SimulatorFixture.h"

#include "core/classtable.h"
#include "session/mediaserver.h"

#include <nlohmann/json.hpp>
#include <zplayer/zplayer_ids.h>

using namespace sessiontest;
using zplayer::IQMediaServer;
using zplayer::IQPropertyStore;
using json = nlohmann::json;

namespace {

class MediaServerTest : public orvsim::SimulatorTest {
protected:
    void SetUp() override
    {
        Engine::Get();
        // With 300 ms between keep-alives a test can see several of them within its few seconds of
        // waiting.
        zplayer::SetMediaServerKeepAliveIntervalMs(300);
        // The simulator is shared by the tests of the suite, so requests and fault rules left by
        // an earlier test are removed before they can change a count or a reply.
        sim().control("DELETE", "/requests");
        sim().control("DELETE", "/faults");
    }

    static zcom::ComPtr<IQMediaServer> Create()
    {
        zcom::ComPtr<IQMediaServer> server;
        // The ASSERT macros cannot be used in a function that returns a value. The helper
        // therefore records the failure and returns a pointer that the caller must test before
        // use.
        EXPECT_EQ(zplayer::CreateClassInstance(&zplayer::CLSID_MediaServer, &IQMediaServer::kIid, server.PutVoid()), 0);
        return server;
    }

    // A session with its sink and record set.
    static zcom::ComPtr<IQMediaServer> Open(EventSink& sink, const zplayer::MediaServerInfoBase& rec,
                                            uint32_t timeoutMs = 10000)
    {
        // The session is ready for Login afterwards. The tests declare the sink before the server,
        // so at the end of a scope the server is released first and the sink outlives it.
        auto server = Create();
        if (!server)
            return server;
        EXPECT_EQ(server->SetEvent(&sink), 0);
        EXPECT_EQ(server->SetMediaServerInfo(&rec, sizeof rec), 0);
        zcom::ComPtr<IQPropertyStore> props;
        EXPECT_EQ(server.As(props), 0);
        // The property takes a size in bytes, and 4 is the size of the uint32_t passed.
        EXPECT_EQ(props->SetValue(zplayer::MEDIA_SERVER_PROPERTY_CONNECTION_TIMEOUT, &timeoutMs, 4), 0);
        return server;
    }

    static json Requests(const std::string& path)
    {
        return json::parse(sim().control("GET", "/requests?path=" + path));
    }
    static bool HasSession(const std::string& sid)
    {
        // A session the server still accepts.
        for (const auto& s : json::parse(sim().control("GET", "/sessions")))
            if (s["credential"] == sid)
                return s["alive"].get<bool>();
        // A session the server no longer lists counts as ended, just like one it lists as not
        // alive.
        return false;
    }
};

} // namespace

TEST_F(MediaServerTest, LogsInKeepsAliveAndLogsOut)
{
    EventSink sink;
    auto server = Open(sink, MakeRecord(1, "127.0.0.1", sim().httpPort(), false, "admin", "admin"));
    ASSERT_TRUE(server);
    // Login returns 1 when it has started a login, whose outcome arrives later as an event, and 0
    // when the session is already logged in.
    EXPECT_EQ(server->Login(), 1);
    zplayer::LoginResultEventData ev{};
    ASSERT_TRUE(sink.Wait(0, &ev));
    EXPECT_EQ(ev.code, 0);
    EXPECT_EQ(ev.status, 200u);
    const std::string sid = ev.token;
    ASSERT_FALSE(sid.empty());
    EXPECT_TRUE(HasSession(sid));
    EXPECT_EQ(server->Login(), 0); // already logged in

    // Keep-alive requests follow at the (shortened) interval with the session id.
    ASSERT_TRUE(WaitFor(
        [&] {
            // Sign-in and keep-alive use the same path, and only entries carrying this sid are
            // counted. The contains test must come first, since reading a missing key of a const
            // json object is not allowed. Two matches show that the request repeats.
            int n = 0;
            for (const auto& r : Requests("/cgi-bin/authLogin.cgi"))
                n += r["query"].contains("sid") && r["query"]["sid"] == sid;
            return n >= 2;
        },
        5000));

    server->Logout();
    // Logout is carried out in the background, so the test polls until the request reaches the
    // simulator, and polls again below until the session has ended there.
    ASSERT_TRUE(WaitFor([&] { return !Requests("/cgi-bin/authLogout.cgi").empty(); }, 5000));
    const json logout = Requests("/cgi-bin/authLogout.cgi")[0];
    EXPECT_EQ(logout["query"]["sid"], sid);
    EXPECT_EQ(logout["version"], "HTTP/1.0");
    EXPECT_TRUE(WaitFor([&] { return !HasSession(sid); }, 3000));
    EXPECT_EQ(sink.Count(), 1u); // keep-alive and logout report nothing

    // The password never reaches a log line (it travels Base64-encoded).
    const std::string log = Engine::Get().capture()->Text();
    // This check proves that the login was logged at all. Without it the two searches below would
    // also pass on an empty log.
    EXPECT_NE(log.find("authLogin.cgi"), std::string::npos);
    EXPECT_EQ(log.find("pwd=YWRtaW4"), std::string::npos);
    EXPECT_EQ(log.find(sid), std::string::npos);
}

TEST_F(MediaServerTest, LoginOverTlsWithTheTestCa)
{
    ::setenv("SSL_CERT_FILE", sim().caFile().c_str(), 1);
    // The CA file is set before the session connects, because the handshake can only succeed if
    // that CA is among the trusted roots.
    EventSink sink;
    auto server = Open(sink, MakeRecord(1, "localhost", sim().httpsPort(), true, "viewer", "viewer"));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Login(), 1);
    zplayer::LoginResultEventData ev{};
    ASSERT_TRUE(sink.Wait(0, &ev));
    EXPECT_EQ(ev.code, 0);
    EXPECT_TRUE(HasSession(ev.token));
    const auto reqs = Requests("/cgi-bin/authLogin.cgi");
    ASSERT_FALSE(reqs.empty());
    // The simulator notes for each request whether it came over TLS, so this rules out a login
    // that went over the plain port.
    EXPECT_TRUE(reqs[0]["tls"].get<bool>());
}

namespace {

// A recording server whose certificate is self-signed, outside every trust
// store (the simulator's "untrusted" listener of its first server).
class PinnedMediaServerTest : public MediaServerTest {
protected:
    static void SetUpTestSuite()
    {
        // The arguments must be set before the base class starts the simulator with them.
        // GoogleTest calls only the most derived version of this function, so the base version has
        // to be called by hand.
        extraArgs = {"--untrusted-https"};
        MediaServerTest::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        MediaServerTest::TearDownTestSuite();
        // The arguments are static and would otherwise reach the simulator of a suite that runs
        // later.
        extraArgs.clear();
    }
    void TearDown() override { zplayer::CTlsPinList::Instance().Set(nullptr, 0); }
};

} // namespace

// The session signs in to such a server only through the pin of the
// certificate it presents, for that host and port; the address goes out
// without server name indication.
TEST_F(PinnedMediaServerTest, LoginToASelfSignedServerTakesItsPin)
{
    const uint16_t port = json::parse(sim().readyJson())["https_untrusted"].get<uint16_t>();
    const zplayer::TlsPinRecord pin = tlstest::PinOf(port);
    // Each altered pin differs from the good one in a single field. A failing row thus shows that
    // this field alone decides: here the port is one higher, below one bit of the digest is
    // flipped.
    zplayer::TlsPinRecord otherPort = pin;
    otherPort.port = static_cast<uint16_t>(port + 1);
    zplayer::TlsPinRecord otherCertificate = pin;
    otherCertificate.sha256[0] ^= 1;
    const struct {
        const char* name;
        const zplayer::TlsPinRecord* pin;
        int32_t code;
    } rows[] = {
        {"no pin", nullptr, ZPLAYER_E_HANDSHAKE},
        {"pinned", &pin, 0},
        {"pin of another port", &otherPort, ZPLAYER_E_HANDSHAKE},
        {"pin of another certificate", &otherCertificate, ZPLAYER_E_HANDSHAKE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row without a pin passes null and size 0, which empties the list. Each Set replaces
        // the list, so the good pin of one row is no longer there in the next.
        ASSERT_TRUE(zplayer::CTlsPinList::Instance().Set(row.pin, row.pin ? sizeof *row.pin : 0));
        EventSink sink;
        auto server = Open(sink, MakeRecord(1, "127.0.0.1", port, true, "admin", "admin"));
        ASSERT_TRUE(server);
        EXPECT_EQ(server->Login(), 1);
        zplayer::LoginResultEventData ev{};
        ASSERT_TRUE(sink.Wait(0, &ev));
        EXPECT_EQ(ev.code, row.code);
        if (row.code == 0) {
            EXPECT_TRUE(HasSession(ev.token));
            server->Logout();
            // Waiting for the logout request keeps this row's sign-out from running on into the
            // rows that follow.
            ASSERT_TRUE(WaitFor([&] { return !Requests("/cgi-bin/authLogout.cgi").empty(); }, 5000));
        } else {
            // A failed login still delivers its event, with an empty token.
            EXPECT_STREQ(ev.token, "");
        }
        // The sink is local to the row, so it is detached before it goes out of scope.
        server->SetEvent(nullptr);
    }
}

TEST_F(MediaServerTest, FailuresEndTheLoginAtOnceWithOneEvent)
{
    // A row uses either the simulator with its password or a peer of its own. timeoutMs is what
    // the session is given, while maxMs is the longest the event may take.
    struct Case {
        const char* name;
        TinyServer::Behaviour peer; // unused when simulator is true
        bool simulator;
        std::string password;
        uint32_t timeoutMs;
        int32_t code;
        int maxMs;
    };
    // maxMs: well under the 10 s time-out a login that waited it out would
    // take, with room for a sanitizer build on a loaded machine (a sign-in at
    // the simulator has taken over 3 s there).
    const Case cases[] = {
        // The simulator answers a wrong password with a reply that has no session id.
        {"wrong password", {}, true, "nope", 10000, ZCOM_E_FAILED, 6000},
        {"empty session id",
         {"HTTP/1.0 200 OK\r\n\r\n<authSid><![CDATA[]]></authSid>"},
         false,
         "p",
         10000,
         ZCOM_E_FAILED,
         6000},
        {"early close", {"", false, false, true}, false, "p", 10000, ZPLAYER_E_READ_RESPONSE, 6000},
        {"oversized reply",
         {"HTTP/1.0 200 OK\r\n\r\n" + std::string(2 * 1024 * 1024, 'x')},
         false,
         "p",
         10000,
         ZPLAYER_E_READ_RESPONSE,
         6000},
        {"silent server, short time-out", {"", true}, false, "p", 600, ZPLAYER_E_CONNECT_TIMEOUT, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null for the simulator row, which is why the connection count below first tests
        // the pointer.
        std::unique_ptr<TinyServer> peer;
        uint16_t port = sim().httpPort();
        if (!c.simulator) {
            peer = std::make_unique<TinyServer>(c.peer);
            port = peer->Port();
        }
        EventSink sink;
        auto server = Open(sink, MakeRecord(1, "127.0.0.1", port, false, "admin", c.password), c.timeoutMs);
        ASSERT_TRUE(server);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(server->Login(), 1);
        zplayer::LoginResultEventData ev{};
        ASSERT_TRUE(sink.Wait(0, &ev, c.maxMs));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.maxMs));
        EXPECT_EQ(ev.code, c.code);
        EXPECT_STREQ(ev.token, "");
        // A second event or a retry would follow shortly after the first, so the counts are taken
        // after a pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(sink.Count(), 1u);
        // Only rows with the full 10 s time-out are checked, so the silent server with its 600 ms
        // is left out.
        if (peer && c.timeoutMs >= 10000) {
            EXPECT_EQ(peer->Connections(), 1u); // no retries
        }
        // A return of 1 shows that the failed login left the session free to start another. That
        // second login may still be running when the sink is detached on the next line.
        EXPECT_EQ(server->Login(), 1); // not logged in
        server->SetEvent(nullptr);
    }
}

TEST_F(MediaServerTest, SimulatorSignInFaultsEndTheLoginWithOneEvent)
{
    struct Case {
        const char* name;
        std::string fault; // simulator fault rule at authLogin.cgi
        uint32_t timeoutMs;
        int32_t code;
    };
    // Completes the JSON object that each fault string leaves open. The second row, for example,
    // becomes {"kind":"close","path":"/cgi-bin/authLogin.cgi","count":1}.
    const std::string at = R"(,"path":"/cgi-bin/authLogin.cgi","count":1})";
    const Case cases[] = {
        {"passed without a session id", R"({"kind":"empty_sid")" + at, 10000, ZCOM_E_FAILED},
        {"closed without an answer", R"({"kind":"close")" + at, 10000, ZPLAYER_E_READ_RESPONSE},
        {"reply over the cap", R"({"kind":"oversized","size":2097152)" + at, 10000, ZPLAYER_E_READ_RESPONSE},
        {"answer after the time-out", R"({"kind":"slow","delay":3)" + at, 600, ZPLAYER_E_CONNECT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This loop shares one simulator, so the log is cleared for each case; the check for
        // exactly one login request depends on it.
        sim().control("DELETE", "/requests");
        sim().control("POST", "/faults", c.fault);
        EventSink sink;
        auto server = Open(sink, MakeRecord(1, "127.0.0.1", sim().httpPort(), false, "admin", "admin"), c.timeoutMs);
        ASSERT_TRUE(server);
        EXPECT_EQ(server->Login(), 1);
        zplayer::LoginResultEventData ev{};
        ASSERT_TRUE(sink.Wait(0, &ev, 10000));
        EXPECT_EQ(ev.code, c.code);
        EXPECT_STREQ(ev.token, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(sink.Count(), 1u);
        EXPECT_EQ(Requests("/cgi-bin/authLogin.cgi").size(), 1u)
            << Requests("/cgi-bin/authLogin.cgi").dump(); // no retries
        EXPECT_EQ(server->Login(), 1);                    // not logged in: a new login starts
        // That login's request must reach the simulator before the next case
        // clears its request log, or the next case counts it as a retry.
        EXPECT_TRUE(sink.Wait(1, nullptr, 10000));
        server->SetEvent(nullptr);
        // Removes a rule that may still be in place, so that the next case meets only its own
        // fault.
        sim().control("DELETE", "/faults");
    }
}

TEST_F(MediaServerTest, LoginWithoutARecordFailsWithAnEvent)
{
    EventSink sink;
    auto server = Create();
    ASSERT_TRUE(server);
    server->SetEvent(&sink);
    // The missing record is not reported by the return value: Login still returns 1, and the error
    // comes with the event.
    EXPECT_EQ(server->Login(), 1);
    zplayer::LoginResultEventData ev{};
    ASSERT_TRUE(sink.Wait(0, &ev, 3000));
    EXPECT_EQ(ev.code, ZCOM_E_FAIL);
    // The loop ended: a later login with a record works.
    const auto rec = MakeRecord(1, "127.0.0.1", sim().httpPort(), false, "admin", "admin");
    EXPECT_EQ(server->SetMediaServerInfo(&rec, sizeof rec), 0);
    EXPECT_EQ(server->Login(), 1);
    // The sink keeps its events in order, so index 1 is the event of the second login.
    ASSERT_TRUE(sink.Wait(1, &ev));
    EXPECT_EQ(ev.code, 0);
}

TEST_F(MediaServerTest, LoginRightAfterLogoutRunsOneLoopAfterTheOther)
{
    EventSink sink;
    auto server = Open(sink, MakeRecord(1, "127.0.0.1", sim().httpPort(), false, "admin", "admin"));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Login(), 1);
    zplayer::LoginResultEventData first{};
    ASSERT_TRUE(sink.Wait(0, &first));
    ASSERT_EQ(first.code, 0);

    server->Logout();
    // Logout has already ended the logged-in state, so this returns 1 and not the 0 that a second
    // Login on a live session gives.
    EXPECT_EQ(server->Login(), 1); // the old loop is still logging out
    zplayer::LoginResultEventData second{};
    ASSERT_TRUE(sink.Wait(1, &second));
    EXPECT_EQ(second.code, 0);
    EXPECT_STRNE(second.token, first.token);
    // 500 ms is longer than the 300 ms keep-alive interval, so events wrongly sent for the logout
    // or a keep-alive have time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sink.Count(), 2u);
    // The first session was ended at the server before the second began.
    EXPECT_FALSE(HasSession(first.token));
    EXPECT_TRUE(HasSession(second.token));
    const auto logins = Requests("/cgi-bin/authLogin.cgi");
    // Keep-alives go to the same path as sign-ins, so the entries are told apart by the user
    // parameter. Exactly two mean that each Login signed in once.
    int withUser = 0;
    for (const auto& r : logins)
        withUser += r["query"].contains("user");
    EXPECT_EQ(withUser, 2);
}

TEST_F(MediaServerTest, ReleaseWhileLoggedInStillLogsOut)
{
    EventSink sink;
    // Declared outside the block because it is needed after the server has been released at the
    // closing brace.
    std::string sid;
    {
        auto server = Open(sink, MakeRecord(1, "127.0.0.1", sim().httpPort(), false, "admin", "admin"));
        ASSERT_TRUE(server);
        server->Login();
        zplayer::LoginResultEventData ev{};
        ASSERT_TRUE(sink.Wait(0, &ev));
        sid = ev.token;
    }
    // Nobody calls Logout here. The release alone has to end the session at the simulator, and the
    // sink, which is still alive, must receive no further event for it.
    EXPECT_TRUE(WaitFor([&] { return !HasSession(sid); }, 5000));
    EXPECT_EQ(sink.Count(), 1u);
}

TEST_F(MediaServerTest, RecordAndPropertyChecks)
{
    auto server = Create();
    ASSERT_TRUE(server);
    // The size is right and the type is not, so the type check is what refuses it. With type 1
    // restored, 519 bytes is one short of the 520 the record needs.
    auto rec = MakeRecord(2, "h", 80, false, "u", "p");
    EXPECT_EQ(server->SetMediaServerInfo(&rec, 520), ZCOM_E_NOTSUPPORTED);
    rec.type = 1;
    EXPECT_EQ(server->SetMediaServerInfo(&rec, 519), ZCOM_E_INVALIDARG);
    EXPECT_EQ(server->SetMediaServerInfo(nullptr, 520), ZCOM_E_POINTER);
    struct Host {
        const char* given;
        const char* stored;
    };
    // Brackets around an IPv6 address and spaces around a name are removed, but a host made only
    // of spaces is kept as given and not reduced to an empty one.
    for (const Host h : {Host{"[2001:db8::1]", "2001:db8::1"}, Host{"   ", "   "}, Host{" nvr ", "nvr"}}) {
        // The record sits at the start of a zeroed 1024-byte buffer. A size above 520 is accepted,
        // and reading the record back returns 520 bytes.
        std::vector<char> big(1024, 0);
        auto r = MakeRecord(1, h.given, 80, false, "u", "p");
        std::memcpy(big.data(), &r, sizeof r);
        EXPECT_EQ(server->SetMediaServerInfo(reinterpret_cast<zplayer::MediaServerInfoBase*>(big.data()), 1024), 0);
        zplayer::MediaServerInfoBase out{};
        uint64_t size = 520;
        EXPECT_EQ(server->GetMediaServerInfo(&out, &size), 0);
        EXPECT_STREQ(out.host, h.stored);
    }
    // A null buffer turns the call into a size query: it succeeds and writes 520. With a real
    // buffer the size passed in is checked, and 100 is too small.
    uint64_t size = 0;
    EXPECT_EQ(server->GetMediaServerInfo(nullptr, &size), 0);
    EXPECT_EQ(size, 520u);
    zplayer::MediaServerInfoBase out{};
    size = 100;
    EXPECT_EQ(server->GetMediaServerInfo(&out, &size), ZCOM_E_BUFFER_TOO_SMALL);

    zcom::ComPtr<IQPropertyStore> props;
    ASSERT_EQ(server.As(props), 0);
    uint32_t v = 0;
    // This session was made with Create and not Open, so no time-out was set and the value read is
    // the default.
    EXPECT_EQ(props->GetValue(11001, &v, 4), 0);
    EXPECT_EQ(v, 10000u);
    // A null value and a wrong size are both refused as invalid arguments, while another property
    // id with a correct value is refused as unsupported.
    EXPECT_EQ(props->SetValue(11001, nullptr, 4), ZCOM_E_INVALIDARG);
    EXPECT_EQ(props->SetValue(11001, &v, 2), ZCOM_E_INVALIDARG);
    EXPECT_EQ(props->SetValue(11002, &v, 4), ZCOM_E_NOTSUPPORTED);
    void* any = nullptr;
    EXPECT_EQ(server->QueryInterface(&zcom::kNullGuid, &any), ZCOM_E_NOINTERFACE);
}
