// REST transport and endpoint functions against the simulator: URLs and
// header lines as the server receives them, HTTP status to result codes,
// cancellation, time-outs, response caps and certificate pins.
#include "serveragent_testsupport.h"

#include "agentpinlookup.h"
#include "certificatepinstore.h"
#include "localdatabase.h"
#include "restendpoints.h"

#include <QSslCertificate>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

using namespace agenttest;
using namespace RestEndpoints;

namespace {

// Gives a test its own record: a template is filled by InitConnectInfo and only a clone of it is
// returned. The prefix goes in front of every path a test passes, which is why faults and logged
// targets are written with "/orvpro" while the calls are not. A failed initialisation is reported
// but does not stop the test, since ASSERT cannot be used in a function that returns a value.
CRestTXRX::ConnectInfoPtr makeRecord(bool tls, const std::string& prefix = "/orvpro", int timeout = 90)
{
    auto r = std::make_shared<CRestTXRX::CRestConnectInfo>();
    const int port = tls ? sim().httpsPort() : sim().httpPort();
    EXPECT_EQ(
        0, CRestTXRX::InitConnectInfo(r, prefix.c_str(), "admin", "admin", "127.0.0.1", tls, port, timeout, nullptr));
    return CRestTXRX::CloneConnectInfo(r);
}

// Fault rules and the request log live in the one simulator shared by the whole program, so a test
// would otherwise see what an earlier one left. Tests that count or index logged requests rely on
// the log being empty at the start. Faults are cleared afterwards as well, because rules without a
// "count" stay in force and would reach tests that do not use this fixture.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearFaults();
        clearRequests();
    }
    void TearDown() override { clearFaults(); }
};

} // namespace

// Pure text checks that send no request, so the test does without the fixture.
TEST(TransportText, UrlEncodeAndHostEscaping)
{
    EXPECT_EQ("a%20b%26c.d", CRestTXRX::UrlEncode("a b&c.d"));
    // Encoding works on bytes, not characters: the two UTF-8 bytes of one accented letter become
    // two escapes.
    EXPECT_EQ("%C3%A9", CRestTXRX::UrlEncode("\xC3\xA9"));
    EXPECT_EQ("A-z_0~", CRestTXRX::UrlEncode("A-z_0~"));
    // A bare IPv6 address gets brackets and the percent sign before its zone becomes %25. Input
    // that already has either form must not be changed twice, so "[fe80::1%25eth0]" comes back as
    // it went in. The single colon in "host:8080" must not be taken for IPv6, and an empty host
    // stays empty.
    struct Case {
        const char* host;
        const char* escaped;
    } cases[] = {
        {"fe80::1%eth0", "[fe80::1%25eth0]"},
        {"[fe80::1%25eth0]", "[fe80::1%25eth0]"},
        {"[fe80::1%eth0]", "[fe80::1%25eth0]"},
        {"host:8080", "host:8080"},
        {"10.0.0.5", "10.0.0.5"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.escaped, CRestTXRX::EscapeUrlPercent(c.host)) << c.host;

    auto r = std::make_shared<CRestTXRX::CRestConnectInfo>();
    ASSERT_EQ(0, CRestTXRX::InitConnectInfo(r, "", "u", "p", "10.0.0.5", false, 8080, 90, nullptr));
    EXPECT_EQ("http://10.0.0.5:8080", r->baseUrl);
    ASSERT_EQ(0, CRestTXRX::InitConnectInfo(r, "", "u", "p", "10.0.0.5", true, 8080, 90, nullptr));
    // The port is part of the stored baseUrl, so SetPort has to rebuild that text: 8080 from the
    // line above becomes 443, and it is written out even though it is the default for https.
    CRestTXRX::SetPort(r, 443);
    EXPECT_EQ("https://10.0.0.5:443", r->baseUrl);
    // A null user name is refused with -1.
    EXPECT_EQ(-1, CRestTXRX::InitConnectInfo(r, "", nullptr, "p", "h", false, 1, 90, nullptr));
}

// Each verb's status rule, driven by the simulator answering the given status.
TEST_F(TransportTest, StatusToResultTable)
{
    // The verbs do not agree, and callers depend on the differences. A 204 is success for PATCH
    // but -6 for GET; a 400 is -1 for POST and PATCH but -6 for GET. PostJson, Put, PutJson and
    // Delete return 0 even for 401 or 500 here, so their callers learn of a refusal only from the
    // status output.
    struct Case {
        const char* verb;
        int status;
        int32_t expected;
    } cases[] = {
        {"GET", 200, 0},      {"GET", 204, -6},    {"GET", 302, -13},   {"GET", 400, -6},
        {"POST", 200, 0},     {"POST", 302, -13},  {"POST", 400, -1},   {"POST", 500, -6},
        {"PATCH", 204, 0},    {"PATCH", 302, -13}, {"PATCH", 400, -1},  {"PATCH", 500, -6},
        {"POSTJSON", 500, 0}, {"PUT", 500, 0},     {"PUTJSON", 401, 0}, {"DELETE", 500, 0},
    };
    for (const auto& c : cases) {
        // The rule serves one request and is then used up, so each row meets its own status. Only
        // the 302 rows carry a Location, which would show up as a request to /x if the client
        // followed it.
        addFault(
            {{"kind", "status"},
             {"status", c.status},
             {"path", "/orvpro/management/views/9"},
             {"count", 1},
             {"body", "{\"err\":1}"},
             {"headers", c.status == 302 ? nlohmann::json::array({{"Location", "/x"}}) : nlohmann::json::array()}});
        auto r = makeRecord(false);
        std::string out;
        // Starts at a value no server sends, so a verb that never writes the status fails the
        // comparison below.
        long status = -1;
        int32_t got = 0;
        const std::string v = c.verb;
        if (v == "GET")
            got = CRestTXRX::Get(r, "/management/views/9", "", "", out, true, "", &status);
        else if (v == "POST")
            got = CRestTXRX::Post(r, "/management/views/9", "", "", "a=1", out, true, "", &status);
        else if (v == "PATCH")
            got = CRestTXRX::Patch(r, "/management/views/9", "", "", "{}", out, &status);
        else if (v == "POSTJSON")
            got = CRestTXRX::PostJson(r, "/management/views/9", "", "", "{}", out, &status);
        else if (v == "PUT")
            got = CRestTXRX::Put(r, "/management/views/9", "", "", "x", out, &status);
        else if (v == "PUTJSON")
            got = CRestTXRX::PutJson(r, "/management/views/9", "", "", "{}", out, &status);
        else
            got = CRestTXRX::Delete(r, "/management/views/9", "", "", "", out, &status);
        EXPECT_EQ(c.expected, got) << c.verb << " " << c.status;
        EXPECT_EQ(c.status, status) << c.verb << " reports the status to its caller";
        if (c.status == 500) {
            EXPECT_EQ("{\"err\":1}", out) << c.verb << " hands the body over also on failure";
        }
    }
    // A redirect is never followed: one request per case, none to /x.
    EXPECT_TRUE(requests("/x").empty());
}

TEST_F(TransportTest, WireFormOfTheVerbs)
{
    auto r = makeRecord(false);
    std::string out;
    ASSERT_EQ(0, RestDeleteView(r, "12", "Authorization:abc", "sid=abc&request_id=7", out));
    ASSERT_EQ(0, CRestTXRX::PutJson(r, "/management/watermark/update", "Authorization:abc", "sid=abc", "{}", out));
    ASSERT_EQ(0, CRestTXRX::Delete(r, "/orvip/Metadata/Remove", "Authorization:abc", "", "", out));
    ASSERT_EQ(0, CRestTXRX::Get(r, "/failover/get_status", "", "", out, true, ""));
    const auto log = requests();
    // Stops here if a request is missing, because the checks below index the log by position.
    ASSERT_EQ(4u, log.size());

    EXPECT_EQ("DELETE", log[0]["method"]);
    EXPECT_EQ("/orvpro/management/views/12?sid=abc&request_id=7", log[0]["target"]);
    // Fixed lines first, then the caller's line, in this order.
    std::vector<std::string> names;
    for (const auto& h : log[0]["headers"])
        names.push_back(h[0]);
    // Position of a header name as received, compared with exact case, unlike headerOf. A missing
    // name yields names.size(), which still counts as "later" on the right-hand side, so the
    // presence of Authorization is proved by its value below and not by the order check.
    auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(pos("Content-Length"), pos("Accept"));
    EXPECT_LT(pos("Accept"), pos("Authorization"));
    EXPECT_EQ("abc", headerOf(log[0], "Authorization"));

    EXPECT_EQ("PUT", log[1]["method"]);
    // The explicit length 3 is needed: built from the literal alone, the expected string would end
    // before the NUL and hold two characters.
    EXPECT_EQ(std::string("{}\0", 3), log[1]["body"].get<std::string>()) << "JSON PUT carries its NUL";
    // libcurl can add "Expect: 100-continue" to an upload on its own; the empty result shows that
    // none was sent.
    EXPECT_EQ("", headerOf(log[1], "Expect"));

    EXPECT_EQ("/orvpro/orvip/Metadata/Remove?", log[2]["target"]) << "DELETE always has its '?'";
    EXPECT_EQ("/orvpro/failover/get_status", log[3]["target"]) << "GET without a query sends no '?'";
}

TEST_F(TransportTest, BasicCredentialsOnlyWithoutOwnAuthorization)
{
    auto r = makeRecord(false);
    std::string out;
    // With no header line from the caller, the user and password of the record are sent as Basic
    // credentials. The second call brings its own Authorization line, and that token is what the
    // server sees instead.
    CRestTXRX::Get(r, "/failover/get_status", "", "", out, true, "");
    CRestTXRX::Get(r, "/failover/get_status", "Authorization:tok", "", out, true, "");
    const auto log = requests("/orvpro/failover/get_status");
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("Basic YWRtaW46YWRtaW4=", headerOf(log[0], "Authorization"));
    EXPECT_EQ("tok", headerOf(log[1], "Authorization"));
}

TEST_F(TransportTest, PathIdsAreEncodedOnce)
{
    auto r = makeRecord(false);
    std::string out;
    // Each of these characters would change the URL if sent raw: the slash adds a path segment,
    // the question mark starts the query and the hash starts a fragment. Encoding twice would show
    // as well, since "%2F" would turn into "%252F". The fixed parts of the path and the query are
    // left as they are.
    RestGetWatermark(r, "a/b?c#d%", "Authorization:x", "sid=x", out);
    RestInvokePtzAction(r, "ch 1", "up", "Authorization:x", "sid=x", out);
    const auto log = requests();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("/orvpro/management/watermark/a%2Fb%3Fc%23d%25?sid=x", log[0]["target"]);
    EXPECT_EQ("/orvpro/ptz/v1/channel_list/ch%201/ptz/action_list/up/invoke?sid=x", log[1]["target"]);
}

TEST_F(TransportTest, CancelBeforeAndDuringTheTransfer)
{
    auto r = makeRecord(false);
    // With the flag set before the call, Get must give up before doing any work: result -3,
    // nothing sent and no number taken from the process-wide request counter.
    CRestTXRX::SetCancel(r, true);
    const int32_t before = CRestTXRX::PeekRequestIndex();
    std::string out;
    EXPECT_EQ(-3, CRestTXRX::Get(r, "/failover/get_status", "", "", out, true, ""));
    EXPECT_EQ(before, CRestTXRX::PeekRequestIndex()) << "a cancelled request takes no index";
    EXPECT_TRUE(requests().empty());

    // No "count" here, so the rule delays both rounds of the loop; TearDown removes it.
    addFault({{"kind", "slow"}, {"delay", 5}, {"path_prefix", "/orvpro/management/"}});
    for (bool putJson : {false, true}) {
        // A new record for each round, because the cancel flag is set on the record and the one
        // above is already cancelled.
        auto slow = makeRecord(false);
        // Cancelled once the server holds the request: a cancel that comes
        // before the transfer starts (a slow machine) ends it with -3 instead.
        const size_t sent = requests().size();
        // The cancel has to come from a second thread, as the call under test blocks this one. The
        // thread holds references to the record and to sent, so it is joined before either goes
        // out of scope.
        std::thread canceller([&] {
            waitFor([&] { return requests().size() > sent; });
            CRestTXRX::SetCancel(slow, true);
        });
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t r2 = putJson ? CRestTXRX::PutJson(slow, "/management/views", "", "", "{}", out)
                                   : CRestTXRX::PostJson(slow, "/management/views", "", "", "{}", out);
        canceller.join();
        // The same cancel in mid-transfer is reported differently by the two verbs: -2 from
        // PutJson, -6 from PostJson.
        EXPECT_EQ(putJson ? -2 : -6, r2);
        // The server would hold the answer for 5 seconds, so returning in under 3 shows that the
        // cancel ended the transfer and not the reply.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    }
}

TEST_F(TransportTest, TimeoutAndOversizedBodyFail)
{
    addFault({{"kind", "slow"}, {"delay", 4}, {"path", "/orvpro/failover/get_status"}, {"count", 1}});
    // A time-out of 1 against an answer delayed by 4 makes the request run out of time.
    auto r = makeRecord(false, "/orvpro", 1);
    std::string out;
    EXPECT_EQ(-6, CRestTXRX::Get(r, "/failover/get_status", "", "", out, true, ""));

    addFault({{"kind", "oversized"}, {"size", 9 * 1024 * 1024}, {"path", "/orvpro/failover/get_history"}});
    auto big = makeRecord(false);
    EXPECT_EQ(-6, RestGetFailoverHistory(big, "", "", out));
    // A time-out and an oversized body both give -6, so this flag is what tells them apart. What
    // was kept of the body must not exceed the cap either.
    EXPECT_TRUE(big->overflowed);
    EXPECT_LE(big->responseBody.size(), CRestTXRX::kDefaultMaxResponseBytes);
    // The e-map picture has a larger allowance.
    addFault({{"kind", "oversized"}, {"size", 9 * 1024 * 1024}, {"path", "/orvpro/management/emaps/e1/image"}});
    auto image = makeRecord(false);
    // The same 9 MiB that failed above succeeds through this endpoint and arrives whole.
    EXPECT_EQ(0, RestGetEmapImage(image, "e1", "", "", out));
    EXPECT_EQ(9u * 1024 * 1024, out.size());
}

// Every verb's traffic lines as the log holds them, and the cap on the
// response headers.
TEST_F(TransportTest, TrafficLinesWordForWordAndTheHeaderCap)
{
    QTemporaryDir dir;
    auto log = std::make_shared<CLogDumper>();
    ASSERT_EQ(0u, log->open(dir.path().toStdWString(), "http_traffic_test"));
    auto templ = std::make_shared<CRestTXRX::CRestConnectInfo>();
    ASSERT_EQ(0, CRestTXRX::InitConnectInfo(templ, "/orvpro", "admin", "admin", "127.0.0.1", false, sim().httpPort(),
                                            90, nullptr));
    // The log is attached to the template before any clone is made, so each clone writes its
    // traffic to the same file while starting with fresh transfer state.
    ASSERT_TRUE(CRestTXRX::AttachLog(templ, log));
    const std::string CR = "\r";
    std::vector<std::string> expected;
    int32_t first = -1;
    // Records the two log lines expected for a request that has just been made. The first argument
    // is the result of that request; the byte \x01 in sendLine marks where the URL belongs. Since
    // out is a reference, it holds the response body by the time this code runs, whichever
    // argument of the call is evaluated first.
    auto sent = [&](int32_t verb, const std::string& sendLine, const std::string& out, bool get) {
        EXPECT_GE(verb, 0) << sendLine;
        const auto log = requests();
        const std::string url = templ->baseUrl + log.back()["target"].get<std::string>();
        // Two lines are stored per request, so half the size is the number of requests before this
        // one: with four lines stored, the third request is expected to carry first + 2. This
        // holds only while no other request takes an index from the shared counter during the
        // test.
        const std::string n = std::to_string(first + static_cast<int32_t>(expected.size() / 2));
        expected.push_back("[SEND]" + n + sendLine.substr(0, sendLine.find('\x01')) + url +
                           sendLine.substr(sendLine.find('\x01') + 1));
        // GET logs the status and the body length in its receive line; the other verbs log just
        // the index and the body.
        expected.push_back(get ? "[RECV Http Response:200]" + n + " Length:" + std::to_string(out.size()) + CR + out
                               : "[RECV]" + n + CR + out);
        clearRequests();
    };
    std::string out;
    // The index of the first request: the counter is shared by the process.
    {
        auto r = CRestTXRX::CloneConnectInfo(templ);
        ASSERT_EQ(0, CRestTXRX::Get(r, "/failover/get_status", "", "a=1", out, true, ""));
        std::string text;
        // The file is flushed and read again on each try until the receive line appears, because a
        // line written to the log need not be in the file yet.
        waitFor([&] {
            log->flush();
            text = readAll(log->filePath());
            return text.find("[RECV Http Response:") != std::string::npos;
        });
        const auto at = text.find("[SEND]");
        ASSERT_NE(std::string::npos, at);
        // Skips the six characters of "[SEND]"; stoi then stops at the next bracket, so
        // "[SEND]17[GET]" gives 17. It must be set before the first call of sent, which builds its
        // numbers from it.
        first = std::stoi(text.substr(at + 6));
        sent(0, "[GET]" + CR + "\x01", out, true);
    }
    // The edits below name v1 and e1, and the simulator refuses ids it has not been told about.
    addResources({{"views", {"v1"}}, {"emaps", {"e1"}}});
    auto r = CRestTXRX::CloneConnectInfo(templ);
    // The last argument is the text to hide: the server receives "x=secret-1" while the log must
    // show "x=xxx". The separators are part of the format and differ by verb: two carriage returns
    // between URL and body here, one for PostJson and PutJson, none for Patch.
    sent(CRestTXRX::Post(r, "/orvip/Metadata/Query_ai", "", "ch=1", "x=secret-1", out, true, "secret-1"),
         "[POST]" + CR + "\x01" + CR + CR + "x=xxx", out, false);
    r = CRestTXRX::CloneConnectInfo(templ);
    sent(CRestTXRX::PostJson(r, "/management/views", "", "", R"({"view_list":[]})", out),
         "[POST]" + CR + "\x01" + CR + R"({"view_list":[]})", out, false);
    r = CRestTXRX::CloneConnectInfo(templ);
    sent(CRestTXRX::PutJson(r, "/management/emaps/e1/image", "", "", R"({"a":1})", out),
         "[PUT]" + CR + "\x01" + CR + R"({"a":1})", out, false);
    r = CRestTXRX::CloneConnectInfo(templ);
    sent(CRestTXRX::Patch(r, "/management/views/v1", "", "", R"({"view_list":[]})", out),
         "[PATCH]" + CR + "\x01" + R"({"view_list":[]})", out, false);
    r = CRestTXRX::CloneConnectInfo(templ);
    sent(CRestTXRX::Delete(r, "/management/views/v1", "", "", "", out), "[DELETE]" + CR + "\x01", out, false);
    std::string text;
    // The last expected line is the receive line of the DELETE, so waiting for it gives the
    // earlier lines time to reach the file too.
    waitFor([&] {
        log->flush();
        text = readAll(log->filePath());
        return text.find(expected.back()) != std::string::npos;
    });
    for (const auto& line : expected)
        EXPECT_NE(std::string::npos, text.find(line)) << "missing: " << line << "\n--- log:\n" << text;
    EXPECT_NE(std::string::npos, text.find("[RECV Http Response Header]HTTP/1.1 200")) << text;
    EXPECT_EQ(std::string::npos, text.find("secret-1")) << "the mask was not applied";

    // Response headers beyond the cap end the transfer.
    addFault({{"kind", "status"},
              {"status", 200},
              {"body", "{}"},
              {"path", "/orvpro/failover/get_history"},
              {"headers", nlohmann::json::array({nlohmann::json::array({"X-Big", std::string(70 * 1024, 'h')})})}});
    // A 70 KiB header ends the transfer with -6 although the status is 200 and the body tiny, and
    // it sets the same overflowed flag as a body that is too large. The 8 KiB header below passes,
    // so long but ordinary headers are not cut off.
    auto capped = CRestTXRX::CloneConnectInfo(templ);
    EXPECT_EQ(-6, CRestTXRX::Get(capped, "/failover/get_history", "", "", out, true, ""));
    EXPECT_TRUE(capped->overflowed);
    addFault({{"kind", "status"},
              {"status", 200},
              {"body", "{}"},
              {"path", "/orvpro/failover/get_status"},
              {"headers", nlohmann::json::array({nlohmann::json::array({"X-Fits", std::string(8 * 1024, 'h')})})}});
    auto fits = CRestTXRX::CloneConnectInfo(templ);
    EXPECT_EQ(0, CRestTXRX::Get(fits, "/failover/get_status", "", "", out, true, ""));
    EXPECT_FALSE(fits->overflowed);
}

TEST_F(TransportTest, TlsVerifiesAndAcceptsOnlyPinnedUnknownPeers)
{
    std::string out;
    // Verifies without further setup because main() points SSL_CERT_FILE at the simulator's own
    // authority.
    auto ok = makeRecord(true);
    EXPECT_EQ(0, CRestTXRX::Get(ok, "/failover/get_status", "", "", out, true, ""));

    // A trusted certificate adds to the system's authorities: a peer the
    // system verifies still passes when another certificate is trusted.
    auto alsoTrusting = makeRecord(true);
    alsoTrusting->trustedCertificate = "/etc/ssl/certs/ca-certificates.crt";
    EXPECT_EQ(0, CRestTXRX::Get(CRestTXRX::CloneConnectInfo(alsoTrusting), "/failover/get_status", "", "", out, true,
                                ""));

    // Against the system's authorities alone the test certificate does not
    // verify; trusting it lets it through.
    const std::string simCa = sim().caFile();
    setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
    // The environment belongs to the whole process and later tests need the simulator's authority
    // again. A destructor puts it back even when an ASSERT leaves the test early.
    struct RestoreCa {
        std::string file;
        ~RestoreCa() { setenv("SSL_CERT_FILE", file.c_str(), 1); }
    } restore{simCa};
    QTemporaryDir dir;
    auto strict = makeRecord(true);
    auto strictClone = CRestTXRX::CloneConnectInfo(strict);
    CRestTXRX::SetPort(strictClone, sim().httpsPort());
    EXPECT_EQ(-6, CRestTXRX::Get(strictClone, "/failover/get_status", "", "", out, true, ""));
    auto trusting = makeRecord(true);
    trusting->trustedCertificate = simCa;
    EXPECT_EQ(0, CRestTXRX::Get(CRestTXRX::CloneConnectInfo(trusting), "/failover/get_status", "", "", out, true, ""));
    // What one connection trusted does not stay behind for the next.
    EXPECT_EQ(-6, CRestTXRX::Get(CRestTXRX::CloneConnectInfo(strict), "/failover/get_status", "", "", out, true, ""));
    auto badFile = makeRecord(true);
    badFile->trustedCertificate = dir.filePath("missing.pem").toStdString();
    EXPECT_EQ(-6, CRestTXRX::Get(CRestTXRX::CloneConnectInfo(badFile), "/failover/get_status", "", "", out, true, ""));

    // Pinning the leaf for this host and port lets it through; another port does not.
    const QString db = dir.filePath("pins.db");
    ASSERT_TRUE(LocalDatabase::open("pinWriter", db));
    {
        // The handle lives only inside this block, since Qt wants no QSqlDatabase object left in
        // use when a connection is removed.
        QSqlDatabase conn = QSqlDatabase::database("pinWriter");
        CertificatePinStore::createTable(conn);
    }
    // The simulator reports its state directory, and the leaf certificate is looked for there
    // under several names; if more than one exists, the last in the list is taken.
    const auto ready = nlohmann::json::parse(sim().readyJson());
    const QString stateDir = QString::fromStdString(ready["state"].get<std::string>());
    QString leafFile;
    for (const char* n : {"tls/server.pem", "tls/server.crt", "tls/cert.pem"})
        if (QFile::exists(stateDir + "/" + n))
            leafFile = stateDir + "/" + n;
    ASSERT_FALSE(leafFile.isEmpty()) << "simulator leaf certificate not found in " << stateDir.toStdString();
    CertificatePinStore store("pinWriter");
    // The right certificate is pinned for the right host but for the next port, so the -6 below
    // shows that a pin counts only for its exact port.
    ASSERT_TRUE(store.pinFromCertificateFile("127.0.0.1", sim().httpsPort() + 1, leafFile));
    AgentPinLookup::setDatabasePath(db);
    auto other = CRestTXRX::CloneConnectInfo(strict);
    EXPECT_EQ(-6, CRestTXRX::Get(other, "/failover/get_status", "", "", out, true, ""));
    // The pin is added after the lookup has already read the database once, and the next request
    // must find it without the path being set again.
    ASSERT_TRUE(store.pinFromCertificateFile("127.0.0.1", sim().httpsPort(), leafFile));
    auto pinned = CRestTXRX::CloneConnectInfo(strict);
    EXPECT_EQ(0, CRestTXRX::Get(pinned, "/failover/get_status", "", "", out, true, ""));
    // Shows that the pin let the peer through and not some certificate authority.
    EXPECT_TRUE(pinned->acceptedByPin);
    // The path is shared by the whole process and this database disappears with the temporary
    // directory, so later tests must not be left pointing at it.
    AgentPinLookup::setDatabasePath({});
}

// Recorders often present a certificate made for another name than the
// address the operator uses; once pinned for that host and port it passes, and
// without a pin the name is still checked.
TEST_F(TransportTest, PinnedPeerPassesWhateverNameItsCertificateCarries)
{
    // The simulator's certificate names 127.0.0.1 and localhost only.
    auto other = orvsim::Simulator::start("demo", {"--bind", "127.0.0.2"});
    const auto ready = nlohmann::json::parse(other->readyJson());
    const QString leafFile = QString::fromStdString(ready["state"].get<std::string>()) + "/tls/server.pem";
    ASSERT_TRUE(QFile::exists(leafFile));

    auto templ = std::make_shared<CRestTXRX::CRestConnectInfo>();
    ASSERT_EQ(0, CRestTXRX::InitConnectInfo(templ, "/orvpro", "admin", "admin", "127.0.0.2", true, other->httpsPort(),
                                            30, nullptr));
    // Trusting this simulator's authority makes the chain verify, which leaves the name as the
    // only reason for the refusal below.
    templ->trustedCertificate = other->caFile();
    std::string out;
    auto unpinned = CRestTXRX::CloneConnectInfo(templ);
    EXPECT_EQ(-6, CRestTXRX::Get(unpinned, "/failover/get_status", "", "", out, true, ""))
        << "a trusted chain for another name passed";
    EXPECT_FALSE(unpinned->acceptedByPin);

    QTemporaryDir dir;
    const QString db = dir.filePath("pins.db");
    ASSERT_TRUE(usePinnedCertificate("pinWriterByName", db, "127.0.0.2", other->httpsPort(), leafFile));
    // Pinned: through with a chain that verifies and with one that does not.
    for (const std::string& ca : {other->caFile(), std::string("/etc/ssl/certs/ca-certificates.crt")}) {
        // Set on the template before cloning, as the clone takes over the value it finds. In the
        // first round only the name is wrong, in the second the chain fails as well; acceptedByPin
        // must be true in both.
        templ->trustedCertificate = ca;
        auto pinned = CRestTXRX::CloneConnectInfo(templ);
        EXPECT_EQ(0, CRestTXRX::Get(pinned, "/failover/get_status", "", "", out, true, "")) << "CA file " << ca;
        EXPECT_TRUE(pinned->acceptedByPin) << "CA file " << ca;
    }
    AgentPinLookup::setDatabasePath({});
}

TEST_F(TransportTest, ProxyOfTypeOneWithoutPortUsesNone)
{
    auto p = std::make_shared<ArdunAgentData::ProxyConfig>();
    p->proxy_type = 1;
    p->proxy_host = "127.0.0.1";
    p->proxy_port = 0;
    // A proxy address where no proxy is expected to answer: if libcurl took it from the
    // environment, the request would fail, so a result of 0 proves a direct connection. It is
    // removed at the end because later requests in this process would read it too.
    setenv("http_proxy", "http://127.0.0.1:1", 1);
    auto t = std::make_shared<CRestTXRX::CRestConnectInfo>();
    ASSERT_EQ(0,
              CRestTXRX::InitConnectInfo(t, "/orvpro", "admin", "admin", "127.0.0.1", false, sim().httpPort(), 90, p));
    auto r = CRestTXRX::CloneConnectInfo(t);
    std::string out;
    EXPECT_EQ(0, CRestTXRX::Get(r, "/failover/get_status", "", "", out, true, "")) << "environment proxy ignored";
    unsetenv("http_proxy");
}

// The client's log shutdown at exit (spdlog::shutdown) may come before an
// agent released on another thread closes its traffic log: closing it then
// still completes the file and throws nothing (a throw from the destructor
// ended the client). Last: it ends spdlog's process-wide state.
TEST(TransportLog, ClosesAfterTheLogSystemShutDown)
{
    QTemporaryDir dir;
    std::string path;
    {
        // The inner block makes the order certain: the log is destroyed after the shutdown and
        // before the file is read. The path is copied out because the object is gone by then, and
        // the directory is declared outside so that it outlives the log.
        CLogDumper log;
        ASSERT_EQ(0u, log.open(dir.path().toStdWString(), "shutdown_order_test"));
        path = log.filePath();
        const std::string line = "a line before the shutdown";
        // Nothing is flushed here before the shutdown, so the check at the end covers a line that
        // was only handed to the log.
        log.write(line.data(), uint32_t(line.size()));
        spdlog::shutdown();
    }
    EXPECT_NE(std::string::npos, readAll(path).find("a line before the shutdown"));
}
