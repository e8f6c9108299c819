// CCenterServer and the failover-history request against a simulated Center.
#include "session_test_support.h"

#include "SimulatorFixture.h"

#include "core/classtable.h"
#include "session/center_requests.h"
#include "session/centerserver.h"

#include <nlohmann/json.hpp>
#include <zplayer/zplayer_ids.h>

#include <future>

using namespace sessiontest;
using zplayer::IQMediaServer;
using zplayer::IQPropertyStore;
using json = nlohmann::json;

namespace {

// The tests share one simulator, started once for the suite, and each test creates its own server
// objects. What a test reads back from the simulator is therefore shared state that SetUp has to
// clear.
class CenterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Engine::Get();
        // The password holds '+', '/' and '=' on purpose: in a form body an unescaped '+' decodes
        // to a space, so the login works only if the client encodes it. The extra brace level
        // around the server, user and history entries makes each a one-element array.
        const json scenario = {{"name", "center"},
                               {"servers",
                                {{{"name", "center1"},
                                  {"type", 7},
                                  {"prefix", "/orvcenter"},
                                  {"oauth_client_id", kClientId},
                                  {"oauth_client_secret", kClientSecret},
                                  {"users", {{{"name", "admin"}, {"password", "pa+ss/word=="}}}},
                                  {"failover_history",
                                   {{{"spare_server_mode", "ORVPRO"},
                                     {"spare_server_ipaddr", "10.1.2.3"},
                                     {"spare_server_port", 8080},
                                     {"server_web_prefix", "/orvpro"},
                                     {"spare_autonomy_id", "spare-1"},
                                     {"start_time", 1700000000},
                                     {"end_time", 1700003600}}}}}}}};
        // The pid keeps test processes that run side by side from overwriting each other's
        // scenario.
        const std::string path =
            std::filesystem::temp_directory_path() / ("session-center-" + std::to_string(::getpid()) + ".json");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the simulator is started with it.
        std::ofstream(path) << scenario.dump();
        s_sim = orvsim::Simulator::start(path);
    }
    // Ends the simulator with the suite instead of leaving it to static destruction at exit.
    static void TearDownTestSuite() { s_sim.reset(); }

    void SetUp() override
    {
        // Clears the recorded requests so that at(0) in a test means that test's own first
        // request, and drops faults that a test which failed early left behind.
        sim().control("DELETE", "/requests");
        sim().control("DELETE", "/faults");
    }

    static orvsim::Simulator& sim() { return *s_sim; }

    static zcom::ComPtr<IQMediaServer> Create()
    {
        // The ASSERT macros need a void function, so a failure here is only recorded; callers must
        // check the returned pointer themselves.
        zcom::ComPtr<IQMediaServer> server;
        EXPECT_EQ(zplayer::CreateClassInstance(&zplayer::CLSID_CenterServer, &IQMediaServer::kIid, server.PutVoid()),
                  0);
        return server;
    }
    // Returns a server that is ready for Login. Port 0 selects the simulator, any other port a
    // server of the test's own. Tests declare the sink before the server, so that it is destroyed
    // after it.
    static zcom::ComPtr<IQMediaServer> Open(EventSink& sink, const std::string& password, uint16_t port = 0,
                                            uint32_t timeoutMs = 10000)
    {
        auto server = Create();
        if (!server)
            return server;
        const auto rec = MakeRecord(2, "127.0.0.1", port ? port : sim().httpPort(), false, "admin", password);
        EXPECT_EQ(server->SetEvent(&sink), 0);
        EXPECT_EQ(server->SetMediaServerInfo(&rec, sizeof rec), 0);
        zcom::ComPtr<IQPropertyStore> props;
        EXPECT_EQ(server.As(props), 0);
        EXPECT_EQ(props->SetValue(zplayer::MEDIA_SERVER_PROPERTY_CONNECTION_TIMEOUT, &timeoutMs, 4), 0);
        return server;
    }
    static json Requests(const std::string& path)
    {
        // Yields the recorded requests for one path in an array. Calling at(0) on an empty one
        // throws, which fails the test.
        return json::parse(sim().control("GET", "/requests?path=" + path));
    }
    // An unknown credential gives false just like an ended session, so a false result means
    // something only after the same credential was seen alive.
    static bool Alive(const std::string& credential)
    {
        for (const auto& s : json::parse(sim().control("GET", "/sessions")))
            if (s["credential"] == credential)
                return s["alive"].get<bool>();
        return false;
    }

    static std::unique_ptr<orvsim::Simulator> s_sim;
};
std::unique_ptr<orvsim::Simulator> CenterTest::s_sim;

// Headers are [name, value] pairs. The name is compared with its exact case, the first match wins,
// and a missing header gives an empty string.
std::string Header(const json& request, const std::string& name)
{
    for (const auto& h : request["headers"])
        if (h[0] == name)
            return h[1];
    return {};
}

} // namespace

// Follows one token through its life: login, use in a history request, logout, and a new login
// that is possible only because the token is gone.
TEST_F(CenterTest, TokenInFormBodyFailoverHistoryAndInvalidation)
{
    EventSink sink;
    auto server = Open(sink, "pa+ss/word==");
    ASSERT_TRUE(server);
    // A return of 1 means that a login was started and its result comes through the sink; 0 means
    // there was nothing to start.
    EXPECT_EQ(server->Login(), 1);
    zplayer::LoginResultEventData ev{};
    // The first argument is the index of the event, counted from 0; the second login further down
    // waits for index 1.
    ASSERT_TRUE(sink.Wait(0, &ev));
    ASSERT_EQ(ev.code, 0);
    EXPECT_EQ(ev.status, 200u);
    const std::string token = ev.token;
    // The event carries the token with its scheme. "Bearer " has 7 characters, so substr(7) leaves
    // the bare credential that the simulator lists in its sessions.
    ASSERT_EQ(token.rfind("Bearer ", 0), 0u) << token;
    const std::string access = token.substr(7);
    EXPECT_TRUE(Alive(access));
    EXPECT_EQ(server->Login(), 0); // token held

    // Credentials travelled in the body, not in the URL.
    const json login = Requests("/orvcenter/auth/token").at(0);
    EXPECT_EQ(login["method"], "POST");
    // The comparison is exact, so a query string added to the target would fail it.
    EXPECT_EQ(login["target"], "/orvcenter/auth/token");
    EXPECT_EQ(Header(login, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_NE(login["body"].get<std::string>().find(std::string("client_secret=") + kClientSecret), std::string::npos);

    // Failover history with that token.
    {
        // The callback refers to done, so both io and done are declared before the request and
        // outlive it.
        IoThread io;
        std::promise<http::RequestResult> done;
        // The window runs from 1700000000 to 1700086400, which is one day, and the scenario's
        // entry of one hour lies inside it. The callback copies the result, so the test doesn't
        // depend on how long the pointer stays valid.
        auto request = center::BuildFailoverHistoryRequest([&done](http::RequestResult* r) { done.set_value(*r); },
                                                           *io.io, "127.0.0.1", static_cast<uint16_t>(sim().httpPort()),
                                                           false, token, "nvr-7", 1700000000, 1700086400, 0, 5000);
        ASSERT_TRUE(request);
        request->Start();
        // Taking the future after Start loses nothing: the promise keeps a value that was set
        // before. The bounded wait turns a missing callback into a failure instead of a hang in
        // get().
        auto f = done.get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto history = center::ParseFailoverHistoryReply(f.get());
        EXPECT_EQ(history.code, 0);
        EXPECT_TRUE(history.success);
        ASSERT_EQ(history.records.size(), 1u);
        // The scenario's "ORVPRO" is expected in lower case, and its start time of 1700000000
        // seconds as 1700000000000 milliseconds.
        EXPECT_STREQ(history.records[0].spare_server_mode, "orvpro");
        EXPECT_STREQ(history.records[0].spare_server_address, "10.1.2.3");
        EXPECT_EQ(history.records[0].spare_server_port, 8080);
        EXPECT_EQ(history.records[0].start_time, 1700000000000LL);
        const json q = Requests("/orvcenter/failover/get_history").at(0)["query"];
        EXPECT_EQ(q["autonomy_id"], "nvr-7");
        EXPECT_EQ(q["direction"], "forward");
    }

    // Logout invalidates the token; the percent-encoded "Bearer%20" form is
    // accepted by the simulated Center.
    server->Logout();
    // Logout returns before its request has been seen by the simulator, so its effects are polled
    // for.
    ASSERT_TRUE(WaitFor([&] { return !Requests("/orvcenter/auth/v1/invalidate_token").empty(); }, 5000));
    EXPECT_EQ(Header(Requests("/orvcenter/auth/v1/invalidate_token").at(0), "Authorization"), "Bearer%20" + access);
    EXPECT_TRUE(WaitFor([&] { return !Alive(access); }, 3000));
    // This condition has a side effect. Login returns 0 while the token is still held; the first
    // call to return 1 has also started the second login, whose event is awaited next.
    EXPECT_TRUE(WaitFor([&] { return server->Login() == 1; }, 3000)); // token gone after the logout
    ASSERT_TRUE(sink.Wait(1, &ev));
    EXPECT_EQ(ev.code, 0);

    // Secrets stay out of the log.
    const std::string log = Engine::Get().capture()->Text();
    // Finding the path first proves that the log was captured; the two searches after it would
    // also pass on an empty log.
    EXPECT_NE(log.find("/orvcenter/auth/token"), std::string::npos);
    EXPECT_EQ(log.find(kClientSecret), std::string::npos);
    EXPECT_EQ(log.find(access), std::string::npos);
}

// Covers answers that arrive but give no token. Each must produce one event that keeps the HTTP
// status, and must leave the object able to log in again.
TEST_F(CenterTest, FailedLoginsReportOnce)
{
    struct Case {
        const char* name;
        std::string password;
        std::string fault; // simulator fault rule, or empty
        int32_t code;
        uint32_t status;
    };
    // The first row needs no fault, because the simulator itself refuses the password with 400. In
    // the other two the HTTP exchange succeeds, so the status stays 200 and only the code tells of
    // the failure.
    const Case cases[] = {
        {"wrong password", "wrong", "", ZPLAYER_E_READ_RESPONSE, 400},
        {"200 without token", "pa+ss/word==",
         R"({"kind":"status","status":200,"body":"{}","content_type":"application/json","path":"/orvcenter/auth/token"})",
         ZCOM_E_FAIL, 200},
        {"200 not JSON", "pa+ss/word==", R"({"kind":"status","status":200,"body":"ok","path":"/orvcenter/auth/token"})",
         ZCOM_E_FAIL, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fault.empty())
            sim().control("POST", "/faults", c.fault);
        EventSink sink;
        auto server = Open(sink, c.password);
        ASSERT_TRUE(server);
        EXPECT_EQ(server->Login(), 1);
        zplayer::LoginResultEventData ev{};
        ASSERT_TRUE(sink.Wait(0, &ev, 5000));
        EXPECT_EQ(ev.code, c.code);
        EXPECT_EQ(ev.status, c.status);
        EXPECT_STREQ(ev.token, "");
        // A second event would come late, so the count is checked only after a pause; checked at
        // once, it could miss a duplicate.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(sink.Count(), 1u);
        EXPECT_EQ(server->Login(), 1); // no token held: a new login starts
        // That login must end before the next case installs its fault, or it
        // could take a one-shot fault meant for the next case's request.
        EXPECT_TRUE(sink.Wait(1, nullptr, 10000));
        // The second login has already reported by now, so the sink is detached with no login
        // pending, and the fault is removed before the next row runs.
        server->SetEvent(nullptr);
        sim().control("DELETE", "/faults");
    }
}

TEST_F(CenterTest, SimulatorTokenFaultsEndTheLoginWithOneEvent)
{
    struct Case {
        const char* name;
        std::string fault; // simulator fault rule at the token endpoint
        uint32_t timeoutMs;
        int32_t code;
        uint32_t status;
    };
    // Completes the JSON that the rows leave open: the "close" row becomes
    // {"kind":"close","path":"/orvcenter/auth/token","count":1}.
    const std::string at = R"(,"path":"/orvcenter/auth/token","count":1})";
    // 9437184 bytes are 9 MiB, one more than the limit named in the row. Status is 0 where no
    // complete answer was accepted; the empty token came in a complete answer and keeps its 200.
    const Case cases[] = {
        {"200 with an empty token", R"({"kind":"empty_sid")" + at, 10000, ZCOM_E_FAIL, 200},
        {"closed without an answer", R"({"kind":"close")" + at, 10000, ZPLAYER_E_READ_RESPONSE, 0},
        {"body over 8 MiB", R"({"kind":"oversized","size":9437184)" + at, 10000, ZPLAYER_E_READ_RESPONSE, 0},
        {"answer after the time-out", R"({"kind":"slow","delay":3)" + at, 600, ZPLAYER_E_CONNECT_TIMEOUT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().control("POST", "/faults", c.fault);
        EventSink sink;
        auto server = Open(sink, "pa+ss/word==", 0, c.timeoutMs);
        ASSERT_TRUE(server);
        EXPECT_EQ(server->Login(), 1);
        zplayer::LoginResultEventData ev{};
        // This wait is shorter than the 10 s time-out of the first three rows, so they pass only
        // if the fault itself ends the login. Only the last row, with 600 ms, is meant to run into
        // its time-out.
        ASSERT_TRUE(sink.Wait(0, &ev, 5000));
        EXPECT_EQ(ev.code, c.code);
        EXPECT_EQ(ev.status, c.status);
        EXPECT_STREQ(ev.token, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(sink.Count(), 1u);
        EXPECT_EQ(server->Login(), 1); // no token held: a new login starts
        // That login must end before the next case installs its fault, or it
        // could take a one-shot fault meant for the next case's request.
        EXPECT_TRUE(sink.Wait(1, nullptr, 10000));
        server->SetEvent(nullptr);
        sim().control("DELETE", "/faults");
    }
}

TEST_F(CenterTest, SilentCenterTimesOutAtTheConnectionTimeOut)
{
    TinyServer silent({"", true});
    EventSink sink;
    // The 500 ms differ clearly from Open's default of 10 s, so the test shows that the property
    // is obeyed. The password doesn't matter, as nothing checks it.
    auto server = Open(sink, "x", silent.Port(), 500);
    ASSERT_TRUE(server);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server->Login(), 1);
    zplayer::LoginResultEventData ev{};
    ASSERT_TRUE(sink.Wait(0, &ev, 4000));
    EXPECT_EQ(ev.code, ZPLAYER_E_CONNECT_TIMEOUT);
    // The clock started before Login, so this covers the whole attempt. The lower bound leaves 50
    // ms for timer tolerance; the upper bound is the 4 s wait above.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
}

TEST_F(CenterTest, LogoutWhileTheLoginRunsSendsNothing)
{
    TinyServer silent({"", true});
    EventSink sink;
    auto server = Open(sink, "x", silent.Port(), 5000);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Login(), 1);
    // Waits until the first request has reached the server, so that the Logout hits a login that
    // is truly under way.
    ASSERT_FALSE(silent.Received(0, 3000).empty());
    server->Logout();
    // A Login while that loop ends is carried out after it, on one loop.
    EXPECT_EQ(server->Login(), 1);
    ASSERT_FALSE(silent.Received(1, 3000).empty());
    // The second request must be a login again; an invalidation sent by the Logout would show up
    // here or as an additional connection.
    EXPECT_EQ(silent.Received(1).rfind("POST /orvcenter/auth/token", 0), 0u);
    // Leaves time for a stray connection or event. Two connections are the two logins, and no
    // event means that the cancelled login stayed silent while the second is still inside its 5 s
    // time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(silent.Connections(), 2u);
    EXPECT_EQ(sink.Count(), 0u);
    // The second login is still waiting for its answer, so the sink is detached before the objects
    // go.
    server->SetEvent(nullptr);
}

TEST_F(CenterTest, ObjectChecks)
{
    auto server = Create();
    ASSERT_TRUE(server);
    auto rec = MakeRecord(1, "h", 80, false, "u", "p");
    // Type 1 is refused even with the right size, while type 2 fails only because 519 is one byte
    // short of the 520 that the object reports below.
    EXPECT_EQ(server->SetMediaServerInfo(&rec, 520), ZCOM_E_NOTSUPPORTED);
    rec.type = 2;
    EXPECT_EQ(server->SetMediaServerInfo(&rec, 519), ZCOM_E_INVALIDARG);
    uint64_t size = 0;
    // With a null buffer the call only reports the size needed, and it does so although no record
    // has been stored yet.
    EXPECT_EQ(server->GetMediaServerInfo(nullptr, &size), 0);
    EXPECT_EQ(size, 520u);

    zcom::ComPtr<zplayer::IQCenterServer> marker;
    EXPECT_EQ(server.As(marker), 0);
    // The all-zero id hands out a reference the caller owns.
    void* raw = nullptr;
    ASSERT_EQ(server->QueryInterface(&zcom::kNullGuid, &raw), 0);
    // AddRef followed by Release reads the count without changing it. With 3 references held,
    // before is 4; once raw is released 2 remain and after is 3. No login runs on this object, so
    // no other thread should disturb the count.
    const uint32_t before = server->AddRef();
    server->Release();
    static_cast<IQMediaServer*>(raw)->Release();
    const uint32_t after = server->AddRef();
    server->Release();
    EXPECT_EQ(after, before - 1);

    zcom::ComPtr<IQPropertyStore> props;
    ASSERT_EQ(server.As(props), 0);
    // A null pointer or a size other than the 4 bytes of the value is rejected; the correct call
    // must then read back as 3000.
    uint32_t v = 3000;
    EXPECT_EQ(props->SetValue(11001, nullptr, 4), ZCOM_E_INVALIDARG);
    EXPECT_EQ(props->SetValue(11001, &v, 3), ZCOM_E_INVALIDARG);
    EXPECT_EQ(props->SetValue(11001, &v, 4), 0);
    uint32_t got = 0;
    EXPECT_EQ(props->GetValue(11001, &got, 4), 0);
    EXPECT_EQ(got, 3000u);
    EXPECT_EQ(props->GetValue(11001, nullptr, 4), ZCOM_E_INVALIDARG);

    // Login before a Center record: a failure event, and the loop ends.
    EventSink sink;
    auto fresh = Create();
    ASSERT_TRUE(fresh);
    fresh->SetEvent(&sink);
    // The missing record doesn't change the return value: Login still reports a start, and the
    // failure comes only through the event.
    EXPECT_EQ(fresh->Login(), 1);
    zplayer::LoginResultEventData ev{};
    ASSERT_TRUE(sink.Wait(0, &ev, 3000));
    EXPECT_EQ(ev.code, ZCOM_E_FAIL);
    fresh->Logout(); // nothing to invalidate
    fresh->SetEvent(nullptr);
}
