// The legacy transport and request client against the simulator's legacy
// servers: statuses to results, cancellation from another thread, TLS with
// and without pins, every read CGI through the readers, and logs free of
// passwords, session ids and camera credentials.
#include "SimulatorFixture.h"
#include "certificatepinstore.h"
#include "agentpinlookup.h"
#include "clogdumper.h"
#include "cnotifyprocess.h"
#include "legacy_tsan_suppressions.h"
#include "cwritecgi.h"
#include "legacyparsers.h"
#include "localdatabase.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

using namespace LegacyAgent;
using Clock = std::chrono::steady_clock;

namespace {

// Shared by the records, the logins and the log test, which searches the log for this very text.
constexpr const char* kAdminPassword = "Adm1n-Secret!";

// One simulator serves the whole suite, so faults and the request log outlive a test unless they
// are cleared. The helpers make fresh connection records and logins, and read back what the server
// received.
class LegacyTransportTest : public orvsim::SimulatorTest {
public:
    static void SetUpTestSuite()
    {
        // Has to come before the base set-up, so that the scenario is already chosen when the
        // simulator is prepared.
        scenario = "legacy";
        orvsim::SimulatorTest::SetUpTestSuite();
    }

protected:
    void SetUp() override
    {
        // Clearing the request log lets a test address its own requests by position, with at(0) as
        // its first. Faults are cleared here as well as in TearDown, so a rule cannot reach the
        // next test.
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/requests");
    }
    void TearDown() override { sim().control("DELETE", "/faults"); }

    static void fault(const nlohmann::json& rule) { sim().control("POST", "/faults", rule.dump()); }
    static nlohmann::json requests(const std::string& path)
    {
        return nlohmann::json::parse(sim().control("GET", "/requests?path=" + path));
    }
    // Header names are compared without regard to case, as HTTP requires. A header that is absent
    // and one that is empty both come back as an empty string.
    static std::string header(const nlohmann::json& request, const std::string& name)
    {
        for (const auto& h : request["headers"])
            if (QString::fromStdString(h[0].get<std::string>()).compare(QString::fromStdString(name),
                                                                        Qt::CaseInsensitive) == 0)
                return h[1].get<std::string>();
        return {};
    }

    static CRestConnectInfoPtr record(bool tls = false, const std::string& user = "admin",
                                      const std::string& password = kAdminPassword)
    {
        auto r = std::make_shared<CRestConnectInfo>();
        // gtest's ASSERT macros need a function that returns void, so the helpers with a result
        // use EXPECT. They carry on after a failure, and the test then fails at this line as well
        // as further down.
        EXPECT_EQ(0, r->Init(user.c_str(), password.c_str(), "127.0.0.1", tls,
                             uint32_t(tls ? sim().httpsPort("ss1") : sim().httpPort("ss1")), 90, nullptr));
        return r;
    }

    static std::string login(const std::string& user = "admin", const std::string& password = kAdminPassword)
    {
        std::string encoded;
        ArdunAgentData::Base64Encode(password, encoded);
        std::string reply;
        // The password goes out as Base64, whose plus, slash and equals signs have a meaning in a
        // query and so need URL encoding on top. The login call gets this final form twice: inside
        // the query and on its own.
        const std::string pwd = CRestTXRX::UrlEncode(encoded);
        EXPECT_EQ(0, LegacyLoginRequest(CRestConnectInfo::Clone(record()),
                                        "user=" + CRestTXRX::UrlEncode(user) + "&pwd=" + pwd, reply, pwd));
        const auto j = nlohmann::json::parse(reply);
        // A reply without a sid gives an empty string, not an exception; several tests assert that
        // it is not empty before they go on.
        return j.value("sid", "");
    }

    static AutonomyConnectInfo connectInfo(const std::string& sid, const std::string& user = "admin",
                                           const std::string& password = kAdminPassword)
    {
        AutonomyConnectInfo c;
        c.host = "127.0.0.1";
        c.port = sim().httpPort("ss1");
        c.userName = user;
        c.password = password;
        c.sid = sid;
        return c;
    }
};

} // namespace

TEST_F(LegacyTransportTest, StatusesBecomeTransportResults)
{
    const std::string path = "/cgi-bin/zstatusex.cgi";
    // The results fall into groups: a redirect is -13, a body cut after a 200 is -14, and both a
    // refused status and a dropped connection are -6. Where a body arrived, even in part, it is
    // handed out along with the error.
    struct Row {
        const char* name;
        nlohmann::json fault;
        int32_t result;
        const char* bodyHas;
    } rows[] = {
        {"plain", nullptr, 0, "<return>-1</return>"}, // no sid: the server's own refusal, status 200
        {"redirect", {{"kind", "status"}, {"status", 302}, {"body", "moved"}}, -13, "moved"},
        {"server error", {{"kind", "status"}, {"status", 500}, {"body", "oops"}}, -6, "oops"},
        {"cut after 200", {{"kind", "cut"}}, -14, "<umsid"},
        {"dropped", {{"kind", "close"}}, -6, ""},
    };
    for (const auto& row : rows) {
        sim().control("DELETE", "/faults");
        if (!row.fault.is_null()) {
            // A copy, since the path is added to the rule. The row without a fault holds a JSON
            // null and sends no rule at all.
            auto rule = row.fault;
            rule["path"] = path;
            fault(rule);
        }
        std::string out;
        auto r = CRestConnectInfo::Clone(record());
        EXPECT_EQ(row.result, r->Get(path, "", "group=Channel", "", "Monitor", out)) << row.name;
        // Searching for an empty string succeeds in any text, so the dropped row really tests only
        // its result.
        EXPECT_NE(out.find(row.bodyHas), std::string::npos) << row.name << ": " << out;
    }
    // Wrong Basic credentials: 401.
    std::string out;
    EXPECT_EQ(-6, CRestConnectInfo::Clone(record(false, "admin", "wrong"))->Get(path, "", "", "", "", out));
    // No query: no "?" either.
    sim().control("DELETE", "/requests");
    CRestConnectInfo::Clone(record())->Get(path, "", "", "", "", out);
    EXPECT_EQ(requests(path).at(0)["target"], path);
}

// The notification stream's connection: results of a streaming GET, and the
// notices it cuts from the stream reach its sink as they arrive.
TEST_F(LegacyTransportTest, StreamConnectionResultsAndNotices)
{
    struct Sink : INotifyCallBack {
        std::mutex m;
        std::vector<std::string> notices;
        void OnNotify(const std::string& notice) override
        {
            // The notices arrive on the thread that runs the transfer, while the test reads them
            // from its own.
            std::lock_guard<std::mutex> l(m);
            notices.push_back(notice);
        }
    };
    const std::string sid = login();
    auto tmpl = std::make_shared<CNotifyCGIConnect>();
    ASSERT_EQ(0, tmpl->Setup(connectInfo(sid), 2, nullptr));
    const std::string credentials = std::string("admin:") + kAdminPassword;
    // Each transfer gets its own clone of the template, since a cancelled connection cannot be
    // used again. The port and the sink are set per clone, and a null sink is allowed.
    auto stream = [&](Sink* sink) {
        auto c = CNotifyCGIConnect::Clone(tmpl);
        EXPECT_TRUE(c->SetPort(uint32_t(sim().httpPort("ss1"))));
        c->SetSink(sink);
        return c;
    };
    auto openStreams = [] { return nlohmann::json::parse(sim().control("GET", "/legacy"))["ss1"]["notify_streams"]; };

    // Open until its time-out with status 200: the normal end, 0; pushes on
    // the way arrive framed.
    Sink sink;
    auto open = stream(&sink);
    auto running = std::async(std::launch::async,
                              [&] { return open->Get("/cgi-bin/notify.cgi", "clientVer=1&sid=" + sid, credentials); });
    // Waits up to 30 seconds (1500 times 20 ms) for the server to count the stream as open. A push
    // sent earlier would have no stream to go to.
    for (int i = 0; i < 1500 && openStreams() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The first push ends in the middle of an object and the second completes it, so the sink must
    // see three notices, not four pieces.
    sim().control("POST", "/legacy", nlohmann::json{{"server", "ss1"}, {"op", "push"}, {"data", "1\n6\n{\"group\""}}.dump());
    sim().control("POST", "/legacy", nlohmann::json{{"server", "ss1"}, {"op", "push"}, {"data", ":\"suvlog\"}\n"}}.dump());
    // The result is collected before the notices are compared: once Get has returned, nothing more
    // is added.
    EXPECT_EQ(running.get(), 0);
    {
        std::lock_guard<std::mutex> l(sink.m);
        EXPECT_EQ(sink.notices, (std::vector<std::string>{"1\n", "6\n", "{\"group\":\"suvlog\"}"}));
    }

    // The server ends the stream early: -6; a redirect: -13; a connection
    // cancelled before its transfer: -3.
    for (int i = 0; i < 1500 && openStreams() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(openStreams(), 0);
    auto early = std::async(std::launch::async, [&] {
        return stream(nullptr)->Get("/cgi-bin/notify.cgi", "clientVer=1&sid=" + sid, credentials);
    });
    for (int i = 0; i < 1500 && openStreams() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sim().control("POST", "/legacy", nlohmann::json{{"server", "ss1"}, {"op", "close"}}.dump());
    EXPECT_EQ(early.get(), -6);
    fault({{"kind", "status"}, {"status", 302}, {"body", "moved"}, {"path", "/cgi-bin/notify.cgi"}});
    EXPECT_EQ(stream(nullptr)->Get("/cgi-bin/notify.cgi", "clientVer=1&sid=" + sid, credentials), -13);
    auto cancelled = stream(nullptr);
    // Cancelled before Get, so it ends with -3 and does not reach the redirect rule, which is
    // still in force and would give -13.
    cancelled->Cancel(true);
    EXPECT_EQ(cancelled->Get("/cgi-bin/notify.cgi", "clientVer=1&sid=" + sid, credentials), -3);
    EXPECT_FALSE(CNotifyCGIConnect::Clone(nullptr));
}

TEST_F(LegacyTransportTest, PostFailsOnRefusedStatus)
{
    const std::string sid = login();
    ASSERT_FALSE(sid.empty());
    std::string out;
    auto ok = CRestConnectInfo::Clone(record());
    EXPECT_EQ(0, LegacyCruisingRequest(ok, "", "sid=" + sid, "<cact/>", out));
    EXPECT_EQ(out, "<return>0</return>");
    // The path limits the rule to this CGI. The text of the refusal replaces the earlier reply in
    // out, so a caller can show it beside the -6.
    fault({{"kind", "status"}, {"status", 500}, {"body", "refused"}, {"path", "/cgi-bin/setcact.cgi"}});
    EXPECT_EQ(-6, LegacyCruisingRequest(CRestConnectInfo::Clone(record()), "", "sid=" + sid, "<cact/>", out));
    EXPECT_EQ(out, "refused");
    // A missing connection is reported as -1, apart from the results of a transfer.
    EXPECT_EQ(-1, LegacyPtzRequest(nullptr, "ch=1", out));
}

TEST_F(LegacyTransportTest, CancelEndsARunningTransferFromAnotherThread)
{
    fault({{"kind", "slow"}, {"delay", 20}, {"path", "/cgi-bin/zstatusex.cgi"}});
    auto r = CRestConnectInfo::Clone(record());
    auto started = Clock::now();
    // Cancelled only once the server holds the request: a cancel that comes
    // before the transfer starts (a slow machine) ends it with -3 instead.
    auto canceller = std::async(std::launch::async, [r] {
        for (int i = 0; i < 500 && requests("/cgi-bin/zstatusex.cgi").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        r->Cancel(true);
    });
    std::string out;
    // A transfer cut off while running reports -6, the same as other failed transfers; only a
    // cancel that comes before the start can be recognised by its -3.
    EXPECT_EQ(-6, r->Get("/cgi-bin/zstatusex.cgi", "", "group=Channel", "", "", out));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    // Joined before the request log is cleared, so the other thread has finished with the
    // simulator and the check for an empty log sees only what follows.
    canceller.get();

    // A cancelled record sends nothing more.
    sim().control("DELETE", "/requests");
    EXPECT_EQ(-3, r->Get("/cgi-bin/zstatusex.cgi", "", "group=Channel", "", "", out));
    EXPECT_EQ(-3, r->Post("/cgi-bin/setcact.cgi", "", "", "", "x", out));
    EXPECT_TRUE(requests("/cgi-bin/zstatusex.cgi").empty());
    // A clone starts afresh.
    sim().control("DELETE", "/faults");
    EXPECT_EQ(0, CRestConnectInfo::Clone(record())->Get("/cgi-bin/zstatusex.cgi", "", "", "", "", out));
}

TEST_F(LegacyTransportTest, TlsVerifiesOrTakesOnlyAPinnedPeer)
{
    // Copied into a string at once, because the pointer from getenv may not survive the setenv
    // below.
    const char* previous = std::getenv("SSL_CERT_FILE");
    const std::string saved = previous ? previous : "";
    std::string out;
    // With the simulator's authority the peer verifies.
    setenv("SSL_CERT_FILE", sim().caFile().c_str(), 1);
    EXPECT_EQ(0, CRestConnectInfo::Clone(record(true))->Get("/cgi-bin/zstatusex.cgi", "", "", "", "", out));
    // Against the system's authorities it does not, until its certificate is
    // pinned for this host and port.
    unsetenv("SSL_CERT_FILE");
    // One record serves both attempts: its clone fails without a pin and the next clone succeeds
    // with one. The pin is therefore looked up after the record was made, and a new pin needs no
    // new record.
    auto strict = record(true);
    EXPECT_EQ(-6, CRestConnectInfo::Clone(strict)->Get("/cgi-bin/zstatusex.cgi", "", "", "", "", out));
    QTemporaryDir dir;
    const QString db = dir.filePath("pins.db");
    ASSERT_TRUE(LocalDatabase::open("legacyPins", db));
    {
        // The handle lives in its own block, so it is gone before other code uses the connection
        // by name; Qt complains when a connection is removed while a handle to it is still held.
        QSqlDatabase conn = QSqlDatabase::database("legacyPins");
        CertificatePinStore::createTable(conn);
    }
    const auto ready = nlohmann::json::parse(sim().readyJson());
    const QString leaf = QString::fromStdString(ready["state"].get<std::string>()) + "/tls/server.pem";
    ASSERT_TRUE(QFile::exists(leaf));
    CertificatePinStore store("legacyPins");
    ASSERT_TRUE(store.pinFromCertificateFile("127.0.0.1", sim().httpsPort("ss1"), leaf));
    AgentPinLookup::setDatabasePath(db);
    EXPECT_EQ(0, CRestConnectInfo::Clone(strict)->Get("/cgi-bin/zstatusex.cgi", "", "", "", "", out));
    // The path is cleared because the database disappears with its temporary directory, and later
    // tests must not find this pin. The environment variable is put back only if it had a value;
    // otherwise it stays unset.
    AgentPinLookup::setDatabasePath({});
    if (!saved.empty())
        setenv("SSL_CERT_FILE", saved.c_str(), 1);
}

TEST_F(LegacyTransportTest, EveryReadCgiFeedsItsReader)
{
    const std::string sid = login();
    ASSERT_FALSE(sid.empty());
    CWriteCGI cgi(connectInfo(sid));
    ASSERT_EQ(0u, cgi.Init(nullptr));
    std::string system, init, quick, channel, streams, caps, reply;
    ASSERT_EQ(0u, cgi.QuerySystemParam(system));
    ASSERT_EQ(0u, cgi.QueryInitInfo(init));
    AutonomyConnectInfo connect;
    LegacySystemInformation sys;
    ChannelList list;
    ArdunAgentData::AccessRightObj rights;
    // This call creates the channels that the readers below fill in, so it has to come first; they
    // match their replies against this list of four.
    ASSERT_EQ(0u, ParseServerInfo(system.c_str(), init.c_str(), connect, sys, list, rights));
    EXPECT_EQ(connect.serverType, 10);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->login_auth.password, "Cam-Pass-One");
    EXPECT_EQ(list[1]->login_auth.username, "");
    EXPECT_EQ(list[3]->channel_guid, "001122AABBCC001122AABBCCFFFF0004");
    EXPECT_EQ(sys.timezone_bias, -18000);

    ASSERT_EQ(0u, cgi.QueryQuickStatus(quick));
    ASSERT_EQ(0u, cgi.QueryChannelStatus(channel));
    ASSERT_EQ(0u, cgi.QueryMultiStreamInfo(streams));
    ASSERT_EQ(0u, ParseQuickData(quick.c_str(), channel.c_str(), streams.c_str(), list));
    EXPECT_EQ(list[2]->channel_name, "Hall fisheye");
    EXPECT_EQ(list[2]->stream_info.multi_stream_list.at(0)->video_fcc, "H265");

    ASSERT_EQ(0u, cgi.QueryCameraCapability(caps));
    PtzList ptz;
    ASSERT_EQ(0u, ParseCameraCapability(caps.c_str(), list));
    ASSERT_EQ(0u, ParsePtzCapability(caps.c_str(), list, ptz));
    EXPECT_EQ(list[2]->fisheye.fisheye_type, 2);
    EXPECT_EQ(ptz[1]->ptz_preset_info.preset_name_list.size(), 3u);

    // Requests count channels from 1 and the list from 0: channel 2 is list[1], and the dewarp
    // request for channel 3 further down fills list[2].
    ASSERT_EQ(0u, cgi.QueryAutoCruising(2, reply));
    ASSERT_EQ(0u, ParseAutoCruising(reply.c_str(), list[1]->auto_cruising));
    EXPECT_EQ(list[1]->auto_cruising.auto_cruising_list.size(), 2u);

    std::string def, user;
    ASSERT_EQ(0u, cgi.QueryLensDefaultTable(def));
    ASSERT_EQ(0u, cgi.QueryLensUserTable(user));
    ASSERT_EQ(0u, ParseFisheyeTables(def.c_str(), user.c_str(), sys));
    EXPECT_EQ(sys.info.fisheye_support.customized_camera_list.size(), 1u);
    ASSERT_EQ(0u, cgi.QueryDewarpSetting(3, reply));
    ASSERT_EQ(0u, ParseDewarpSetting(reply.c_str(), list[2]->fisheye));
    EXPECT_EQ(list[2]->fisheye.panorama_pan, 45);

    CalendarList calendars;
    IntervalList intervals;
    ASSERT_EQ(0u, cgi.QueryRecordingDates(1, "20261201", "20261231", reply));
    ASSERT_EQ(0u, ParseRecordingDates(reply.c_str(), calendars));
    EXPECT_EQ(calendars.at(0)->rec_list.size(), 2u);
    ASSERT_EQ(0u, cgi.QueryRecordingIntervals(1, "20261217000000", "20261217235959", reply));
    ASSERT_EQ(0u, ParseRecordingIntervals(reply.c_str(), intervals));
    EXPECT_EQ(intervals.size(), 2u);

    // The lens and dewarp requests go without credentials, the rest with.
    const auto fisheye = requests("/cgi-bin/surveillance/apis/fisheye.cgi");
    // The log keeps the order of the calls: default table, user table, dewarp setting. The
    // positions used in these checks depend on the order of the queries above, so moving a query
    // means changing them too.
    ASSERT_EQ(fisheye.size(), 3u);
    EXPECT_EQ(header(fisheye[0], "User-Agent"), "Master");
    EXPECT_EQ(fisheye[2]["target"], "/cgi-bin/surveillance/apis/fisheye.cgi?act=get_dewarp_setting&ch=3&sid=" + sid);
    const auto param = requests("/cgi-bin/param.cgi");
    EXPECT_EQ(header(param.at(0), "User-Agent"), "Master");
    EXPECT_EQ(header(param.at(1), "User-Agent"), "Monitor");
    EXPECT_EQ(header(requests("/cgi-bin/get_init_info.cgi").at(0), "User-Agent"), "");
    // Position 1, since the request for the recording dates went to the same CGI before it. The
    // whole target is compared, including the order of the parameters.
    EXPECT_EQ(requests("/cgi-bin/zplay.cgi").at(1)["target"],
              "/cgi-bin/zplay.cgi?cmd=searchfile&sid=" + sid +
                  "&query_type=2&ch=1&start_time=20261217000000&end_time=20261217235959&recording_type=0&stream=0"
                  "&ch_type=0&dis_type=0");
}

TEST_F(LegacyTransportTest, QueryValuesAreEncodedAndFailuresReported)
{
    // An ampersand would split the query, and a space or a plus would change on decoding, so the
    // login works only if both values are encoded. The simulator's decoded query then has to show
    // the name unchanged.
    const std::string sid = login("op&er", "p@ss w+rd/1");
    ASSERT_FALSE(sid.empty());
    CWriteCGI cgi(connectInfo(sid, "op&er", "p@ss w+rd/1"));
    ASSERT_EQ(0u, cgi.Init(nullptr));
    std::string reply;
    EXPECT_EQ(0u, cgi.QueryQuickStatus(reply));
    EXPECT_EQ(requests("/cgi-bin/z_status.cgi").at(0)["query"]["user"], "op&er");

    CWriteCGI empty(connectInfo(""));
    ASSERT_EQ(0u, empty.Init(nullptr));
    empty.QueryInitInfo(reply);
    // Without a session the parameter is still sent, with an empty value. The result of the call
    // is not looked at; only the request matters here.
    EXPECT_EQ(requests("/cgi-bin/get_init_info.cgi").back()["target"], "/cgi-bin/get_init_info.cgi?standard=1&sid=");

    CWriteCGI none(connectInfo(sid));
    // At this level each query turns a failed transfer into a code of its own, so the -14 or -6 of
    // the transport is not visible to the caller.
    EXPECT_EQ(0xD4002013u, none.QueryInitInfo(reply)); // not initialised: no connection
    fault({{"kind", "cut"}, {"path", "/cgi-bin/getmultistreaminfo.cgi"}});
    EXPECT_EQ(0xD4002041u, cgi.QueryMultiStreamInfo(reply)); // a body cut after 200 is a failure
    fault({{"kind", "status"}, {"status", 500}, {"path", "/cgi-bin/zcapabilities.cgi"}});
    EXPECT_EQ(0xD4002061u, cgi.QueryCameraCapability(reply));
}

TEST_F(LegacyTransportTest, CancelAllRequestsEndsEveryTransferInFlight)
{
    const std::string sid = login();
    CWriteCGI cgi(connectInfo(sid));
    ASSERT_EQ(0u, cgi.Init(nullptr));
    auto started = Clock::now();
    cgi.CancelAllRequests(); // nothing in flight: at once
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));

    fault({{"kind", "slow"}, {"delay", 20}, {"path_prefix", "/cgi-bin/"}});
    // Declared after cgi, which the tasks use by reference. Should the test end early, these
    // futures are destroyed first and wait for their tasks, so cgi outlives them.
    std::vector<std::future<uint32_t>> running;
    running.push_back(std::async(std::launch::async, [&] { std::string r; return cgi.QueryChannelStatus(r); }));
    running.push_back(std::async(std::launch::async, [&] { std::string r; return cgi.QueryCameraCapability(r); }));
    running.push_back(std::async(std::launch::async, [&] { std::string r; return cgi.QueryAutoCruising(2, r); }));
    // All three have to be registered before the cancel, or a late one would start after it and
    // wait out the slow reply.
    for (int i = 0; i < 1500 && cgi.PendingCount() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(cgi.PendingCount(), 3u);
    started = Clock::now();
    cgi.CancelAllRequests();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    // The count is already zero when the call returns, so it waits for the transfers to end and
    // does not merely signal them. The results then show the usual failure codes; the first two
    // queries share one, so the code alone does not name the query.
    EXPECT_EQ(cgi.PendingCount(), 0u);
    EXPECT_EQ(running[0].get(), 0xD4002061u);
    EXPECT_EQ(running[1].get(), 0xD4002061u);
    EXPECT_EQ(running[2].get(), 0xD4002091u);
}

TEST_F(LegacyTransportTest, LogsHoldNoPasswordSessionOrCameraCredential)
{
    // Declared before the log, so the directory is removed only after the local objects that write
    // into it are gone.
    QTemporaryDir dir;
    auto log = std::make_shared<CLogDumper>();
    ASSERT_EQ(0u, log->open(dir.path().toStdWString(), "legacy"));
    std::string encoded;
    ArdunAgentData::Base64Encode(kAdminPassword, encoded);
    const std::string pwd = CRestTXRX::UrlEncode(encoded);
    auto r = CRestConnectInfo::Clone(record());
    r->SetLog(log);
    std::string reply;
    ASSERT_EQ(0, LegacyLoginRequest(r, "user=admin&pwd=" + pwd, reply, pwd));
    const std::string sid = nlohmann::json::parse(reply).value("sid", "");
    ASSERT_FALSE(sid.empty());
    // The session id is known only from the login reply, so it can be registered no sooner. The
    // search at the end covers the login's own lines as well.
    log->SetMaskText(sid.c_str());

    CWriteCGI cgi(connectInfo(sid));
    ASSERT_EQ(0u, cgi.Init(nullptr));
    ASSERT_TRUE(cgi.SetLogDumper(log));
    // The init reply carries the camera credentials and comes first; the system reply comes last
    // because the wait below looks for its MAC address as the sign that everything before it has
    // been written.
    ASSERT_EQ(0u, cgi.QueryInitInfo(reply));
    ASSERT_EQ(0u, cgi.QuerySystemParam(reply));
    // The log writes on its own thread: wait for the last reply's line.
    std::string text;
    // Up to 30 seconds, 600 times 50 ms. The file is read whole each time, so the final text is
    // one consistent snapshot for all the checks.
    for (int i = 0; i < 600 && text.find("<mac_address>") == std::string::npos; ++i) {
        log->flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QFile file(QString::fromStdString(log->filePath()));
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll().toStdString();
    }
    EXPECT_NE(text.find("[SEND]"), std::string::npos);
    EXPECT_NE(text.find("<mac_address>"), std::string::npos); // other replies are logged whole
    EXPECT_NE(text.find("bytes, not logged"), std::string::npos);
    // Three forms of the password, plain, Base64 and URL-encoded, since any of them could slip in
    // by a different way. None may be empty, as an empty string is found in any text; the session
    // id was checked for that above.
    for (const std::string& secret : {std::string(kAdminPassword), encoded, pwd, sid})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // The block marker appears only in the init reply, so its absence shows that the reply was
    // left out as a whole and replaced by the note on its size.
    EXPECT_EQ(text.find("//----------"), std::string::npos);
}
