// Sign-in, session and token operations and the other REST endpoints against
// the simulator over HTTP and HTTPS, with the per-agent HTTP log checked for
// the secrets that went over the wire.
#include "serveragent_testsupport.h"

#include "ardunagentresult.h"
#include "restendpoints.h"

#include <gtest/gtest.h>

#include <map>

using namespace agenttest;
using namespace ArdunAgentResult;

namespace {

// Each test runs once with the parameter false for plain HTTP and once with true for HTTPS. The
// tests count requests in the simulator and arm faults there, so both kinds of state are reset
// around them.
class LoginTest : public ::testing::TestWithParam<bool> {
protected:
    // Counts such as "exactly one sign-in request" hold only if what an earlier test sent or armed
    // is gone before the body starts.
    void SetUp() override
    {
        clearFaults();
        clearRequests();
    }
    // GoogleTest runs this even after a fatal ASSERT has left the body early, so a fault armed by
    // a failed test does not reach the next one.
    void TearDown() override { clearFaults(); }
    bool tls() const { return GetParam(); }

    // Signs in with request id 1 and returns the session id that Login wrote into the record. The
    // result is checked with a non-fatal EXPECT, so after a failure the caller still gets a
    // string, possibly empty, and should assert on it where the session matters.
    std::string login(CArdunAgent& a, uint32_t expect = 0)
    {
        auto rec = std::make_shared<ArdunAgentData::AuthLoginData>();
        EXPECT_EQ(expect, a.Login(1, true, rec));
        return rec->auth_sid;
    }
};

} // namespace

TEST_P(LoginTest, PasswordLoginGivesSessionAndPostComesFirst)
{
    auto a = makeAgent(tls());
    const std::string sid = login(*a);
    ASSERT_FALSE(sid.empty());
    EXPECT_EQ(sid, a->Session());
    const auto log = requests("/cgi-bin/authLogin.cgi");
    // One entry shows that the POST was enough. A refused POST is followed by a GET, which would
    // make two, as in the two-step test.
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("POST", log[0]["method"]);
    EXPECT_EQ(tls(), log[0]["tls"].get<bool>());
    EXPECT_EQ(0u, a->RunningRequestCount());

    // The session now opens the other endpoints; the probe answers empty.
    EXPECT_EQ(0u, a->UserConfig(2));
    // The blank in "desk 1" must reach the server as "desk%201"; left bare it would break the
    // request target.
    EXPECT_EQ(0u, a->OrvUserQuery(3, true, "desk 1", "10.0.0.9"));
    const auto q = requests("/orvpro/apis/orvuser.cgi");
    ASSERT_EQ(1u, q.size());
    EXPECT_NE(std::string::npos, q[0]["target"].get<std::string>().find("&comp_name=desk%201"));
    EXPECT_EQ(0u, a->Logout(4));
    // Starts as true so that a session missing from the server's list fails the test too; only an
    // entry for this sid that is marked as not alive passes.
    bool alive = true;
    for (const auto& s : nlohmann::json::parse(sim().control("GET", "/sessions")))
        if (s["credential"] == sid)
            alive = s["alive"];
    EXPECT_FALSE(alive) << "logout ended the session on the server";
}

TEST_P(LoginTest, RefusalsAndServerFailures)
{
    // A null fault lets the simulator judge the credentials itself. The other rows replace its
    // reply, and as they give no count the same fault meets both the POST and the GET fallback.
    struct Case {
        const char* name;
        nlohmann::json fault;
        const char* user;
        const char* password;
        uint32_t expected;
    } cases[] = {
        {"wrong password", nullptr, "admin", "nope", kLoginRejected},
        {"server error on both attempts", {{"kind", "status"}, {"status", 500}}, "admin", "admin", kLoginRequestFailed},
        {"unauthorised on both attempts", {{"kind", "status"}, {"status", 401}}, "admin", "admin", kLoginRequestFailed},
        {"reply without a session",
         {{"kind", "status"}, {"status", 200}, {"body", "<authReply><authMessageRet>0</authMessageRet></authReply>"}},
         "admin",
         "admin",
         kTwoStepForced},
        {"redirect to https",
         {{"kind", "status"}, {"status", 302}, {"body", "go to https://127.0.0.1/"}},
         "admin",
         "admin",
         kRedirectedToHttps},
    };
    for (const auto& c : cases) {
        // The fault of the row before has no count and would otherwise still answer this row's
        // sign-in.
        clearFaults();
        if (!c.fault.is_null()) {
            // The rows are const, so the path is added to a copy.
            auto f = c.fault;
            f["path"] = "/cgi-bin/authLogin.cgi";
            addFault(f);
        }
        // A fresh agent per row starts with a known session. That makes "unchanged" observable: a
        // Login that cleared or replaced the session before failing would no longer show
        // "old-session".
        auto a = makeAgent(tls(), c.user, c.password, 0, 0, "old-session");
        auto rec = std::make_shared<ArdunAgentData::AuthLoginData>();
        // Login has to empty this even when it fails, so that a caller cannot take a ztoken from
        // an earlier sign-in for the result of this one.
        rec->ztoken = "stale";
        EXPECT_EQ(c.expected, a->Login(1, true, rec)) << c.name;
        EXPECT_EQ("old-session", a->Session()) << c.name << ": a failed login keeps the session";
        EXPECT_TRUE(rec->ztoken.empty()) << c.name;
    }
}

TEST_P(LoginTest, TwoStepVerificationUsesTheGetFallback)
{
    // With this account the password alone is not enough: the POST and the GET fallback are both
    // sent, the result is kTwoStepNeeded and the agent is left without a session.
    auto a = makeAgent(tls(), "secure", "secure", 0, 0, "");
    auto rec = std::make_shared<ArdunAgentData::AuthLoginData>();
    EXPECT_EQ(kTwoStepNeeded, a->Login(1, true, rec));
    auto log = requests("/cgi-bin/authLogin.cgi");
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("POST", log[0]["method"]);
    EXPECT_EQ("GET", log[1]["method"]);
    EXPECT_TRUE(a->Session().empty());

    // The server reads the second step from the GET only: its POST asks
    // for the code again and the fallback decides.
    clearRequests();
    rec = std::make_shared<ArdunAgentData::AuthLoginData>();
    // The field works in both directions. Going in, it carries pre-built request parameters, here
    // the code for the second step; after success it holds the new session id, which is why the
    // test checks below that the input text is gone.
    rec->auth_sid = "security_code=123456";
    rec->remember_me = true;
    EXPECT_EQ(0u, a->Login(2, true, rec));
    EXPECT_FALSE(rec->auth_sid.empty());
    EXPECT_NE("security_code=123456", rec->auth_sid);
    EXPECT_FALSE(rec->ztoken.empty()) << "remembered login hands out a ztoken";
    log = requests("/cgi-bin/authLogin.cgi");
    ASSERT_EQ(2u, log.size());
    // Entry 0 is the POST and entry 1 the fallback. The code is looked for in the query of the
    // second, parsed by the server, so it arrived as a parameter of its own.
    EXPECT_EQ("GET", log[1]["method"]);
    EXPECT_EQ("123456", log[1]["query"]["security_code"]);

    // The remembered computer signs in with its ztoken the same way; a wrong
    // code still asks for the second step.
    const std::string ztoken = rec->ztoken;
    rec = std::make_shared<ArdunAgentData::AuthLoginData>();
    rec->auth_sid = "force_to_check_2sv=1&ztoken=" + ztoken;
    EXPECT_EQ(0u, a->Login(3, true, rec));
    rec = std::make_shared<ArdunAgentData::AuthLoginData>();
    rec->auth_sid = "security_code=000000";
    EXPECT_EQ(kLoginRejected, a->Login(4, true, rec));

    // Pre-built parameters that could cut the request are refused unsent.
    clearRequests();
    // Each text holds a character that changes how a request line is read: CR LF would end it and
    // turn "X: y" into a header, a blank would end the target, and '#' would start a fragment. The
    // refusal must come before anything is sent, which the empty request log confirms.
    for (const char* bad : {"a=1&b=2\r\nX: y", "a=1 b", "a=1#frag", "a\n"}) {
        rec->auth_sid = bad;
        EXPECT_EQ(kUnsafeRequestText, a->Login(3, true, rec)) << bad;
    }
    EXPECT_TRUE(requests("/cgi-bin/authLogin.cgi").empty());
}

// The password travels as Base64 percent-encoded: a '+' of it left bare in
// the form would read as a blank on the server, which refuses the password.
TEST_P(LoginTest, BasePlusSignOfThePasswordArrivesEncoded)
{
    // The six bytes encode to eight characters without padding, among them both '+' and '/'. In
    // the form these become %2B and %2F, giving "UGw%2Bc34%2F".
    auto a = makeAgent(tls(), "plus", "Pl>s~?"); // Base64 "UGw+c34/"
    const std::string sid = login(*a);
    EXPECT_FALSE(sid.empty());
    const auto log = requests("/cgi-bin/authLogin.cgi");
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0]["body"].get<std::string>().find("pwd=UGw%2Bc34%2F")) << log[0]["body"];
}

// Each server takes the credential form of its own type and version: the
// agent's query for this recording server (the sid, then the token form once
// the quick-data notice names a version from 2.0.9 on) is taken; the forms of
// a Center or of a server managed by one are refused.
TEST_P(LoginTest, AgentsMeetTheCredentialFormOfTheirServer)
{
    // Declared before the agent so that it is destroyed after it; the agent is handed a plain
    // pointer to it.
    QuietSink sink;
    auto a = makeAgent(tls());
    a->SetNotify(&sink);
    const std::string sid = login(*a);
    auto group = std::make_shared<ArdunAgentData::FailOverGroup>();
    // Drops the sign-in from the log, so that entries 0 and 1 below are the two failover queries.
    clearRequests();
    EXPECT_EQ(0u, a->GetFailoverStatus(1, group));
    // Wraps a version in the nesting of a server notice: server, system_information twice, server,
    // orvpro_server, version. The braces that close the text match those opened before the
    // version.
    const auto quick = [](const char* version) {
        return std::string(R"({"server":{"notice_reason":{"type":2,"action":0},"system_information":)"
                           R"({"system_information":{"server":{"orvpro_server":{"version":")") +
               version + R"("}}}}}})";
    };
    a->OnDataSourceMessage(quick("2.1.0.0").c_str());
    EXPECT_EQ(0u, a->GetFailoverStatus(2, group));
    auto log = requests();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(sid, log[0]["query"].value("sid", ""));
    EXPECT_EQ("0", log[1]["query"].value("zsauth_type", ""));
    EXPECT_FALSE(log[1]["query"].contains("sid"));

    const struct {
        const char* name;
        int type;
        int authType;
    } refused[] = {{"Center", 7, 1}, {"managed by a Center", 1, 0}, {"managed, surveillance", 5, 0}};
    for (const auto& r : refused) {
        // These agents get the same sid that was accepted above, so what differs is the server
        // type and authentication type, and with them the form of the credentials, not the
        // session.
        auto other = makeAgent(tls(), "admin", "admin", r.type, 0, sid, r.authType);
        // Refused by the server (401), not merely left unread.
        EXPECT_EQ(kFailoverFailed, other->GetFailoverStatus(3, group)) << r.name;
    }
}

TEST_P(LoginTest, PerformFalseAndCancel)
{
    auto a = makeAgent(tls(), "admin", "admin", 0, 0, "given");
    auto rec = std::make_shared<ArdunAgentData::AuthLoginData>();
    // With false as second argument nothing is sent: Login copies the agent's current session into
    // the record and reports success. A missing record is refused, also without a request.
    EXPECT_EQ(0u, a->Login(1, false, rec));
    EXPECT_EQ("given", rec->auth_sid);
    EXPECT_EQ(kLoginNoRecord, a->Login(1, true, nullptr));
    EXPECT_TRUE(requests().empty());

    // The id -1 is accepted even though nothing is running, whereas a specific id that is not
    // running gives kNoSuchRequest.
    EXPECT_EQ(0u, a->CancelRequest(-1));
    EXPECT_EQ(kNoSuchRequest, a->CancelRequest(7));
    // The delay keeps request 9 open long enough for the other thread to find and cancel it.
    addFault({{"kind", "slow"}, {"delay", 5}, {"path", "/cgi-bin/userConfig.cgi"}});
    // Waits until the request is registered; a cancel sent earlier would find no request 9, and
    // the call would then sit out the full delay.
    std::thread canceller([&] {
        waitFor([&] { return a->RunningRequestCount() == 1; });
        EXPECT_EQ(0u, a->CancelRequest(9));
    });
    // The limit of four seconds lies below the delay of 5, so passing shows that the cancel ended
    // the call and not the late reply.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kLoginRequestFailed, a->UserConfig(9));
    // The thread uses the agent by reference and must end before the agent does. Destroying a
    // std::thread that is still joinable would also terminate the program.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(LoginTest, CenterOAuthGrantsAndInvalidation)
{
    // Set on the class and not on one agent, so it also serves the agents made later in this test.
    CArdunAgent::SetCenterOAuthClient("0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210");
    auto a = makeAgent(tls(), "admin", "admin", 0, 0, "");
    // Filled beforehand to show that the result replaces the caller's text and is not appended to
    // it.
    std::string token = "caller's old text";
    int32_t expiry = 0;
    ASSERT_EQ(0u, a->OAuthPasswordLogin(1, true, "desk", &token, &expiry));
    // Searching backwards from position 0 can match only at the start, so 0 means that the token
    // begins with "Bearer ".
    EXPECT_EQ(0u, token.rfind("Bearer ", 0)) << token;
    EXPECT_GT(expiry, 0);
    EXPECT_EQ(token, a->Session());
    const std::string firstRefresh = a->RefreshToken();
    EXPECT_FALSE(firstRefresh.empty());

    // A refresh changes both tokens: the access token differs from the first one, and the agent
    // now holds another refresh token.
    std::string refreshed;
    ASSERT_EQ(0u, a->OAuthRefresh(2, &refreshed, &expiry));
    EXPECT_NE(token, refreshed);
    EXPECT_NE(firstRefresh, a->RefreshToken());
    EXPECT_EQ(0u, a->InvalidateToken(3, "desk"));
    EXPECT_EQ(kLoginRequestFailed, a->InvalidateToken(4, "desk")) << "the token is gone";

    auto bad = makeAgent(tls(), "admin", "wrong", 0, 0, "");
    EXPECT_EQ(kOAuthRefused, bad->OAuthPasswordLogin(1, true, "desk", &token, &expiry));

    // This reply has both tokens but no token type. It counts as kTokenMissing despite status 200,
    // and the agent keeps the session from the last good refresh. With a count of 1 the fault
    // serves this one call.
    addFault({{"kind", "status"},
              {"status", 200},
              {"path", "/orvpro/auth/token"},
              {"count", 1},
              {"body", "{\"access_token\":\"abc\",\"refresh_token\":\"r\"}"}});
    std::string noType = "x";
    EXPECT_EQ(kTokenMissing, a->OAuthPasswordLogin(5, true, "desk", &noType, &expiry));
    EXPECT_EQ(refreshed, a->Session());
    // The refresh grant reads its reply the same way.
    addFault({{"kind", "status"},
              {"status", 200},
              {"path", "/orvpro/auth/token"},
              {"count", 1},
              {"body", "{\"access_token\":\"abc\",\"refresh_token\":\"r\"}"}});
    // Taken before the failing refresh, to prove that "r" from the incomplete reply was not
    // stored. The caller's string must also still read "x".
    const std::string refreshBefore = a->RefreshToken();
    EXPECT_EQ(kTokenMissing, a->OAuthRefresh(6, &noType, &expiry));
    EXPECT_EQ("x", noType);
    EXPECT_EQ(refreshed, a->Session());
    EXPECT_EQ(refreshBefore, a->RefreshToken());
}

TEST_P(LoginTest, DarosTokenLoginRefreshAndLogout)
{
    auto a = makeAgent(tls(), "admin", "admin", 0, 0, "");
    // The record is both result and input: the login fills it, and the refresh takes the same
    // record and leaves the new tokens in it. After each step the agent's session must equal the
    // access token in the record.
    auto tokens = std::make_shared<ArdunAgentData::DarosTokenData>();
    ASSERT_EQ(0u, a->DarosLogin(1, 0, true, tokens));
    EXPECT_EQ(tokens->access_token, a->Session());
    EXPECT_EQ(tokens->refresh_token, a->RefreshToken());
    ASSERT_EQ(0u, a->DarosRefresh(2, tokens));
    EXPECT_EQ(tokens->access_token, a->Session());
    EXPECT_EQ(0u, a->DarosLogout(3));

    auto bad = makeAgent(tls(), "admin", "wrong", 0, 0, "");
    auto t2 = std::make_shared<ArdunAgentData::DarosTokenData>();
    EXPECT_EQ(kLoginRejected, bad->DarosLogin(1, 0, true, t2)) << "the error reply's reading decides";
    EXPECT_TRUE(bad->Session().empty());
}

// The failure codes of the session operations, with the server refusing or
// dropping each request, and with no connection at all.
TEST_P(LoginTest, SessionOperationsReportTheirFailureCodes)
{
    auto a = makeAgent(tls());
    login(*a);
    auto tokens = std::make_shared<ArdunAgentData::DarosTokenData>();
    ASSERT_EQ(0u, a->DarosLogin(1, 0, true, tokens));
    // Built with explicit arrays because nlohmann::json would turn a braced list of name and value
    // pairs into an object; this gives a list holding one pair.
    const nlohmann::json redirect = nlohmann::json::array({nlohmann::json::array({"Location", "/x"})});
    // The call is stored as a lambda so that it runs only once the row's fault is armed. The
    // lambdas hold the agent and the tokens by reference, so both must outlive the table. For
    // OrvUserQuery a code in the reply becomes the result, "5" giving 5, and a reply without one
    // gives 0xFFFFFFFF.
    const struct {
        const char* name;
        nlohmann::json fault; // "path" added below
        const char* path;
        std::function<uint32_t()> call;
        uint32_t result;
    } rows[] = {
        {"Logout 500", {{"kind", "status"}, {"status", 500}}, "/cgi-bin/authLogout.cgi", [&] { return a->Logout(2); },
         0xD2300001u},
        {"Logout dropped", {{"kind", "close"}}, "/cgi-bin/authLogout.cgi", [&] { return a->Logout(2); }, 0xD2300001u},
        {"UserConfig 500", {{"kind", "status"}, {"status", 500}}, "/cgi-bin/userConfig.cgi",
         [&] { return a->UserConfig(2); }, 0xD2300001u},
        {"UserConfig with a reply text", {{"kind", "status"}, {"status", 200}, {"body", "<x/>"}},
         "/cgi-bin/userConfig.cgi", [&] { return a->UserConfig(2); }, 0xD2300104u},
        {"OrvUserQuery 500", {{"kind", "status"}, {"status", 500}}, "/orvpro/apis/orvuser.cgi",
         [&] { return a->OrvUserQuery(2, true, "desk", "10.0.0.1"); }, 0xD2201001u},
        {"OrvUserQuery 302", {{"kind", "status"}, {"status", 302}, {"headers", redirect}}, "/orvpro/apis/orvuser.cgi",
         [&] { return a->OrvUserQuery(2, true, "desk", "10.0.0.1"); }, 0xD2201004u},
        {"OrvUserQuery server code",
         {{"kind", "status"}, {"status", 200}, {"body", R"({"error_code":"5","error_message":"no"})"}},
         "/orvpro/apis/orvuser.cgi", [&] { return a->OrvUserQuery(2, false, "desk", "10.0.0.1"); }, 5u},
        {"OrvUserQuery without a code", {{"kind", "status"}, {"status", 200}, {"body", "{}"}},
         "/orvpro/apis/orvuser.cgi", [&] { return a->OrvUserQuery(2, false, "desk", "10.0.0.1"); }, 0xFFFFFFFFu},
        {"DarosRefresh 500", {{"kind", "status"}, {"status", 500}}, "/daros/oauth/token",
         [&] { return a->DarosRefresh(2, tokens); }, 0xD2300001u},
        {"DarosLogout dropped", {{"kind", "close"}}, "/daros/oauth/logout", [&] { return a->DarosLogout(2); },
         0xD2300001u},
        {"InvalidateToken 500", {{"kind", "status"}, {"status", 500}}, "/orvpro/auth/v1/invalidate_token",
         [&] { return a->InvalidateToken(2, "desk"); }, 0xD2300001u},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearFaults();
        clearRequests();
        auto f = row.fault;
        f["path"] = row.path;
        // One use per row, so the simulator drops the fault once it has answered. The check for an
        // empty fault list relies on this: a fault left over means that the result came from
        // somewhere else.
        f["count"] = 1;
        addFault(f);
        const uint32_t r = row.call();
        EXPECT_EQ(row.result, r) << std::hex << r;
        EXPECT_EQ(1u, requests(row.path).size()) << "the request reached its resource once";
        EXPECT_TRUE(nlohmann::json::parse(sim().control("GET", "/faults")).empty()) << "the fault did not fire";
    }
    clearFaults();
    // The session survived every refusal above.
    EXPECT_EQ(0u, a->UserConfig(3));

    // Without a connection the codes end in 3 instead of the 1 seen above for a failed request, so
    // callers can tell the two apart. The empty log shows that none of these calls reached the
    // server.
    a->Disconnect();
    clearRequests();
    EXPECT_EQ(0xD2300003u, a->Logout(4));
    EXPECT_EQ(0xD2300003u, a->UserConfig(4));
    EXPECT_EQ(0xD2201003u, a->OrvUserQuery(4, true, "desk", "10.0.0.1"));
    EXPECT_EQ(0xD2300003u, a->DarosRefresh(4, tokens));
    EXPECT_EQ(0xD2300003u, a->DarosLogout(4));
    EXPECT_EQ(0xD2300003u, a->InvalidateToken(4, "desk"));
    EXPECT_TRUE(requests().empty());
}

// Every other endpoint function answers with the session, and refuses without.
TEST_P(LoginTest, EndpointsAnswerWithSessionAndRefuseWithout)
{
    using namespace RestEndpoints;
    // The outcome of one endpoint call: the function's own return value, the HTTP status and a
    // copy of the reply body.
    struct Result {
        const char* name;
        int32_t verb;
        long status;
        std::string body;
    };
    auto a = makeAgent(tls());
    const std::string sid = login(*a);
    const std::string hdr = "Authorization:" + sid;
    const std::string q = a->MakeAuthQuery();
    // Sends the same list of requests with whichever credentials it is given, so the run with a
    // session and the run without one can be compared entry by entry.
    auto run = [&](const std::string& header, const std::string& query, std::string& out, long& st) {
        auto t = std::make_shared<CRestTXRX::CRestConnectInfo>();
        // The connection's own login is "nobody", not the account that the session came from, so
        // the outcome depends on the header and query passed in.
        CRestTXRX::InitConnectInfo(t, "/orvpro", "nobody", "x", "127.0.0.1", tls(),
                                   tls() ? sim().httpsPort() : sim().httpPort(), 90, nullptr);
        auto r = CRestTXRX::CloneConnectInfo(t);
        std::vector<Result> results;
        // The endpoint call is an argument of add, so it has finished and filled out and st before
        // they are copied here. Resetting st makes a function that never sets it show 0 instead of
        // the status of the call before it.
        auto add = [&](const char* n, int32_t v) {
            results.push_back({n, v, st, out});
            st = 0;
        };
        add("AddView", RestAddView(r, header, query, "{\"view_list\":[]}", out, &st));
        add("DeleteView", RestDeleteView(r, "v1", header, query, out, &st));
        add("PatchViews", RestPatchViews(r, "v1", header, query, "{}", out, &st));
        add("AddEmap", RestAddEmap(r, header, query, "{}", out, &st));
        add("DeleteEmap", RestDeleteEmap(r, "e1", header, query, out, &st));
        add("PatchEmaps", RestPatchEmaps(r, "e1", header, query, "{}", out, &st));
        add("GetEmapImage", RestGetEmapImage(r, "e1", header, query, out, &st));
        add("PutEmapImage", RestPutEmapImage(r, "e1", header, query, "img", out, &st));
        add("NotifyBookmark", RestNotifyBookmark(0, r, header, query, "{}", out, &st));
        add("RemoveMetadata", RestRemoveMetadata(0, r, header, query, out, &st));
        add("PtzAction", RestInvokePtzAction(r, "1", "up", header, query, out, &st));
        add("PtzSetPosition", RestInvokePtzSetPosition(r, "1", header, query, out, &st));
        add("AddPtzPreset", RestAddPtzPreset(r, "1", header, query, R"({"preset_index":2,"preset_name":"p"})", out, &st));
        add("DeletePtzPreset", RestDeletePtzPreset(r, "1", "2", header, query, out, &st));
        add("PtzPresetGoto", RestInvokePtzPresetGoto(r, "1", "2", header, query, out, &st));
        add("PtzAutoCruising", RestInvokePtzAutoCruising(r, "1", true, header, query, out, &st));
        add("PtzCruisePresets", RestPutPtzAutoCruisingPresets(r, "1", header, query,
                                                              R"({"stop_when_ptzing":false,"enable":false,"preset_list":[]})",
                                                              out, &st));
        add("ManualRecording", RestPutManualRecording(r, header, query + "&ch=1&act=1", out, &st));
        add("QueryAiMetadata", RestQueryAiMetadata(r, header, query, "{}", out, &st));
        add("FaceNameGroups", RestQueryFacePersonNameGroups(r, header, query, "{}", out, &st));
        add("SearchAiName", RestSearchAiName(r, header, query, "{}", out, &st));
        add("SearchAiPhoto", RestSearchAiPhoto(r, header, query, out, &st));
        add("AiServices", RestGetAiServices(r, header, query, out, &st));
        add("Logistics", RestGetVendraLogisMetadata(r, header, query, out, &st));
        add("FailoverStatus", RestGetFailoverStatus(r, header, query, out, &st));
        add("FailoverHistory", RestGetFailoverHistory(r, header, query, out, &st));
        add("Diagnosis", RestGetDiagnosis(r, header, query + "&nvr_ddb=download", out, &st));
        add("UserActionLog", RestPostPath(r, "/logs/surveillanceSystemClient", header, query,
                                          R"({"event_id":1,"user":"u","source_ip":"i","source_name":"n"})", out, &st));
        add("WatermarkList", RestGetWatermarkList(r, header, query, out, &st));
        add("WatermarkInsert", RestInsertWatermark(r, header, query, "{\"text\":\"t\"}", out, &st));
        add("WatermarkUpdate", RestUpdateWatermark(r, header, query, "{}", out, &st));
        add("WatermarkGet", RestGetWatermark(r, "w", header, query, out, &st));
        add("WatermarkDelete", RestDeleteWatermark(r, "w", header, query, out, &st));
        return results;
    };
    // With the session every request reaches its resource: the status is the
    // resource's own answer (the strict ones refuse the bare test bodies and
    // unknown ids), never the simulator's answer to a path it does not serve.
    const std::map<std::string, long> notOk = {
        {"DeleteView", 404},      {"PatchViews", 404},      {"AddEmap", 400},         {"DeleteEmap", 404},
        {"PatchEmaps", 404},      {"GetEmapImage", 404},    {"PutEmapImage", 404},    {"NotifyBookmark", 400},
        {"PtzSetPosition", 400},  {"DeletePtzPreset", 400}, {"Logistics", 400},       {"WatermarkInsert", 400},
        {"WatermarkUpdate", 400}, {"WatermarkDelete", 400}};
    std::string out;
    long st = 0;
    const auto withSession = run(hdr, q, out, st);
    for (const auto& r : withSession) {
        const auto it = notOk.find(r.name);
        EXPECT_EQ(it == notOk.end() ? 200 : it->second, r.status) << r.name << ": " << r.body.substr(0, 80);
        // An expected 404 would also fit a path that the simulator does not serve, so the body has
        // to tell the two apart.
        EXPECT_NE("not found\n", r.body) << r.name;
        if (r.status < 300) {
            EXPECT_GE(r.verb, 0) << r.name << " with a session";
        }
    }
    clearRequests();
    const auto noSession = run("", "sid=unknown", out, st);
    // Equal counts show that each call was sent and none was held back for lack of a session, so
    // the 401 comes from the server.
    EXPECT_EQ(withSession.size(), requests().size());
    for (const auto& req : requests())
        EXPECT_TRUE(req["tls"].get<bool>() == tls());
    // Without a session every endpoint is refused with 401: the GET and form
    // POST endpoints fail, the others report it through their status.
    for (const auto& r : noSession)
        EXPECT_EQ(401, r.status) << r.name;
    EXPECT_EQ(-1, RestNotifyBookmark(7, nullptr, "", "", "", out));
    auto r = CRestTXRX::CloneConnectInfo(std::make_shared<CRestTXRX::CRestConnectInfo>());
    EXPECT_EQ(-1, RestRemoveMetadata(7, r, "", "", out)) << "never sent to a Center";
}

TEST_P(LoginTest, HttpLogMasksEverySecret)
{
    // Declared before the agent, so the directory is removed only after the agent that logs into
    // it is gone.
    QTemporaryDir dir;
    auto a = makeAgent(tls(), "admin", "admin", 0, 0, "");
    // Logging is switched on before the sign-in so that the exchange carrying the password is
    // recorded too.
    ASSERT_EQ(0u, a->EnableLog(false, true, dir.path().toStdWString(), false));
    const std::string sid = login(*a);
    a->UserConfig(2);
    CArdunAgent::SetCenterOAuthClient("0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210");
    std::string token;
    int32_t expiry = 0;
    a->OAuthPasswordLogin(3, true, "desk", &token, &expiry);
    // Read before the refresh replaces it. This is the token that the refresh request sends, and
    // so the one that could show up in the log.
    const std::string refresh = a->RefreshToken();
    a->OAuthRefresh(4, &token, &expiry);
    auto log = a->HttpLog();
    ASSERT_TRUE(log && log->IsOpen());
    log->flush();
    std::string text;
    // The search for secrets proves something only on a complete log, so this waits until a [RECV]
    // follows the last "refresh_token". While that word has not been written, rfind gives npos,
    // which no position exceeds, and the wait goes on.
    waitFor([&] {
        text = readAll(log->filePath());
        return text.find("auth/token") != std::string::npos && text.rfind("[RECV]") > text.rfind("refresh_token");
    });
    EXPECT_NE(std::string::npos, text.find("[SEND]")) << text;
    std::string b64;
    ArdunAgentData::Base64Encode("admin", b64);
    // The password is searched for both as Base64 and percent-encoded, since "YWRtaW4=" ends in a
    // character that encoding can change. Dropping the seven characters of "Bearer " finds the
    // access token whatever stands before it.
    for (const std::string& secret : {sid, b64, CRestTXRX::UrlEncode(b64), refresh, token.substr(7),
                                      std::string("fedcba9876543210fedcba9876543210")}) {
        // An empty string is found at position 0 of any text, so a sign-in that yielded nothing
        // would be reported as a leaked secret without this check.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(std::string::npos, text.find(secret)) << "secret in log: " << secret;
    }
}

// The generator names the two runs "http" and "https", so a failure shows the transport in the
// test name instead of an index.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, LoginTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });
