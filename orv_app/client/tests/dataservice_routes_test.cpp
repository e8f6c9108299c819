// Center proxy routing against real listeners on 127.0.0.1: the simulator's
// HTTP port (answers), a 401 answerer, a closed port, a silent listener (time
// out, one retry) and the simulator's HTTPS port under a certificate authority
// this client does not trust (a failed handshake still counts as an answer).
// The session box is a recording one that lists the autonomies and keeps the
// overrides pushed into it; intervals are shortened.
#include "dataservice_testsupport.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "sessionbox/cautonomy.h"
#include "settings/zoltsetting.h"
#include "simrequests_testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace ArdunAgentData;

namespace {

// Handed to runDataServiceTests in main. The cases and helpers below dereference it without a
// check, so it has to be set before the first case runs.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// One record shape for both kinds of override. ws tells which setter made it, and the fields that
// setter has no value for stay empty. A WebSocket record carries port -1, so it can't be mistaken
// for a cleared HTTP override, which arrives with port 0.
struct Override {
    std::string lid, url, host, prefix;
    int port = -1;
    bool ssl = false;
    bool ws = false;
};

// Stands in for the session box: it hands the listed autonomies to the data service and logs what
// is pushed back. overrides is a log in order of arrival, not a map by lid, so clearing an
// override appears as a further entry and the earlier ones stay. The methods hold m while they
// touch either vector.
class RoutingBox : public CAutonomy {
public:
    std::mutex m;
    std::vector<AutonomyConnectInfo> list;
    std::vector<Override> overrides;

    // Gives out a copy taken under the lock, so a later setStatus reaches the data service only
    // when it asks for the list again.
    bool GetAutonomyInfoList(std::vector<AutonomyConnectInfo>& out) override
    {
        std::lock_guard<std::mutex> l(m);
        out = list;
        return true;
    }
    // An entry is known by its lid, or by its serverKey when the lid is empty. On a miss the
    // result is nonzero and *info is left untouched.
    uint32_t GetAutonomyInfo(const std::string& id, AutonomyConnectInfo* info) override
    {
        std::lock_guard<std::mutex> l(m);
        for (const AutonomyConnectInfo& a : list)
            if ((a.lid.empty() ? a.serverKey : a.lid) == id) {
                *info = a;
                return 0;
            }
        return 0xD3000007;
    }
    void SetAutonomyWSOverride(const std::string& lid, const std::string& url) override
    {
        std::lock_guard<std::mutex> l(m);
        overrides.push_back({lid, url, {}, {}, -1, false, true});
    }
    void SetAutonomyHttpOverride(const std::string& lid, const std::string& host, int32_t port, bool ssl,
                                 const std::string& prefix) override
    {
        std::lock_guard<std::mutex> l(m);
        overrides.push_back({lid, {}, host, prefix, port, ssl, false});
    }
    // Returns a copy in push order, which the cases rely on when they index it: each route change
    // adds a WebSocket record followed by an HTTP one.
    std::vector<Override> overridesOf(const std::string& lid)
    {
        std::lock_guard<std::mutex> l(m);
        std::vector<Override> out;
        for (const Override& o : overrides)
            if (o.lid == lid)
                out.push_back(o);
        return out;
    }
    // Changes only the listed status. The data service notices at the next refreshAutonomyRoutes,
    // so the cases call that right after.
    void setStatus(const std::string& lid, int status)
    {
        std::lock_guard<std::mutex> l(m);
        for (AutonomyConnectInfo& a : list)
            if (a.lid == lid)
                a.status = status;
    }
};

// The defaults describe a plain-HTTP server of type 0 on the loopback address with status 0, one
// that gets probed. serverKey differs from the lid on purpose of the checks: lid "SIM" gets key
// "guid-SIM", so a route or log line keyed by the wrong one would not match.
AutonomyConnectInfo autonomy(const char* lid, const char* name, int port, int status = 0, bool tls = false,
                             int type = 0, const char* host = "127.0.0.1")
{
    AutonomyConnectInfo a;
    a.lid = lid;
    a.serverKey = std::string("guid-") + lid;
    a.serverName = name;
    a.host = host;
    a.port = port;
    a.status = status;
    a.useSSL = tls;
    a.serverType = type;
    return a;
}

// Answers every request with `status` (no body).
class Answerer : public QTcpServer {
public:
    explicit Answerer(int status) : m_status(status)
    {
        // No port is given, so the system picks a free one; the cases read it back with
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    // The zero Content-Length and the close header make the reply complete without
                    // a body, so the probe gets its status at once instead of waiting for more
                    // data.
                    s->write(QByteArray("HTTP/1.1 ") + QByteArray::number(m_status) +
                             " Nope\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Qt sends what is still waiting to be written before it closes the socket, so
                    // the reply is not cut off.
                    s->disconnectFromHost();
                });
        });
    }
    int m_status;
};

// Takes connections and never answers.
class Silent : public QTcpServer {
public:
    // Differs from a closed port in that the connection succeeds and then nothing follows. The
    // probe can therefore only end by its own time-out, the inconclusive result that earns a
    // retry.
    Silent()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                // Counts connections, so a case can tell how many probes really arrived, the retry
                // included.
                ++accepted;
                s->setParent(this);
            }
        });
    }
    int accepted = 0;
};

// Feeds a server info notice to the data service as the session box would. present decides whether
// the AUTONOMYPROXY key exists at all, enabled the flag inside it; (true, false) gives a Center
// that knows the key but has the proxy switched off.
void setProxyCapability(bool present, bool enabled)
{
    ArdunServerInfo r;
    r.notice_reason.type = int(NoticeType::Server_Info);
    if (present)
        r.system_information.server.client_capability["AUTONOMYPROXY"]["CLIENT_ENABLED"].enabled = enabled;
    // The notice is delivered from a second thread. That thread uses r by reference, so it is
    // joined before r can go out of scope, and the waiting below lets this thread take up the
    // change.
    std::thread t([&] { ds()->OnFederateBoxDataReady(&r); });
    t.join();
    orvtest::waitFor([&] { return ds()->supportAutonomyProxy() == enabled; }, 2000);
    orvtest::pump(20);
}

// Flattens the recorded signals to text in the order they came, so one comparison checks lid,
// direction and order: ("CLOSED", true) becomes "CLOSED=proxy".
QStringList routeEvents(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toString() + (args.at(1).toBool() ? "=proxy" : "=direct");
    return out;
}

// Counts only HEAD requests for "/" in the simulator's own request log, each match adding 1. The
// fixture empties that log in SetUp, so the number belongs to the current case.
int headProbesToSimulator()
{
    int n = 0;
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests"))).array();
    for (const QJsonValue& v : all)
        n += v.toObject().value("method").toString() == "HEAD" && v.toObject().value("path").toString() == "/";
    return n;
}

// The data service is a single instance shared by the cases, so SetUp sets again each value a case
// may have changed, and TearDown takes the session flags, the forced mode and the box back.
class Routes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recording box goes in first, so that everything set up after it already works
        // against this box.
        real = ds()->replaceFederateBox(&box);
        ds()->setSessionFlags(true, false, false); // a Center session
        ds()->setIp(QStringLiteral("127.0.0.1"));
        ds()->setPort(8443);
        ds()->setUseSSL(true);
        ds()->resetAutonomyRoutes();
        // The third value is the delay before a retry, which the log reports as "retrying once in
        // 300 ms". A case that needs other timings sets them itself after SetUp.
        ds()->setAutonomyProbeTimings({600, 800, 300, 500});
        ZoltSetting::instance()->setForceAutonomyProxy(false);
        setProxyCapability(true, true);
        g_sim->control("DELETE", "/requests");
    }
    void TearDown() override
    {
        ZoltSetting::instance()->setForceAutonomyProxy(false);
        // Must come before the pump: the reset makes probes still under way stale, so their
        // answers can't set routes while the event loop runs.
        ds()->resetAutonomyRoutes();
        orvtest::pump(1200); // late probes of this case end (their answers are dropped)
        // box is a member and dies with the fixture, so the data service must have its former box
        // back before that.
        ds()->replaceFederateBox(real);
        ds()->setSessionFlags(false, false, false);
    }
    RoutingBox box;
    IFederateBox* real = nullptr;
};

} // namespace

TEST_F(Routes, ProbesDecideEachRouteAndThenStay)
{
    Answerer unauthorized(401);
    Silent silent;
    const orvsim::RefusingPort refused;
    const int closed = refused.port();
    // With port 0 the CLOSED and DOWN entries would count as having no address, like NOADDR, and
    // would be skipped for the wrong reason.
    ASSERT_NE(closed, 0);
    // The order matters further down, where list[3] is taken as CLOSED and list[0] as SIM.
    box.list = {
        autonomy("SIM", "sim", g_sim->httpPort()),
        autonomy("AUTH", "auth", unauthorized.serverPort(), 19), // Warning is probed too
        autonomy("TLS", "tls", g_sim->httpsPort(), 0, true),     // handshake fails: reachable
        autonomy("CLOSED", "closed", closed),
        autonomy("SILENT", "silent", silent.serverPort()),
        autonomy("DOWN", "down", closed, 18), // the Center does not see it up
        autonomy("NOADDR", "noaddr", 0),
    };
    QSignalSpy routes(ds(), &ZoltDataService::autonomyProxyRouteChanged);
    orvtest::LogCapture log(QtInfoMsg);
    ds()->refreshAutonomyRoutes();
    EXPECT_EQ(log.count("[AutonomyProxy] skip probe lid=NOADDR name=noaddr — missing IP or port (ip=127.0.0.1 port=0)"),
              1);
    // Reachable servers raise no route event, so two are all that is due. CLOSED is refused
    // quickly, while SILENT has to time out twice with the retry delay between, which fixes the
    // order checked below.
    ASSERT_TRUE(orvtest::waitFor([&] { return routes.size() == 2; }, 8000)) << routeEvents(routes).join(' ').toStdString();
    // Leaves time for an unwanted third event to show up.
    orvtest::pump(300);
    EXPECT_EQ(routeEvents(routes), QStringList({"CLOSED=proxy", "SILENT=proxy"}));
    for (const char* lid : {"SIM", "AUTH", "TLS"})
        EXPECT_EQ(log.count(QStringLiteral("[AutonomyProxy] reachable lid=%1 ").arg(lid)), 1) << lid;
    EXPECT_EQ(log.count("[AutonomyProxy] reachable lid=AUTH name=auth — direct route (httpStatus=401"), 1);
    // The handshake failed before any HTTP exchange, hence status 0; 6 is Qt's
    // SslHandshakeFailedError. It still shows that something listens there, so the route stays
    // direct.
    EXPECT_EQ(log.count("[AutonomyProxy] reachable lid=TLS name=tls — direct route (httpStatus=0 netErr=6"), 1);
    // SIM and TLS both point at the simulator, but the TLS probe never gets past its handshake and
    // so leaves no request in the log.
    EXPECT_EQ(headProbesToSimulator(), 1) << "one real HEAD probe reached the simulator";
    // The silent one: an inconclusive time-out, exactly one retry.
    EXPECT_EQ(log.count("[AutonomyProxy] probe aborted before any HTTP response lid=SILENT name=silent — "
                        "inconclusive, retrying once in 300 ms"),
              1);
    EXPECT_EQ(log.count(QStringLiteral("[AutonomyProxy] probe lid=SILENT name=silent target=http://127.0.0.1:%1/ "
                                       "epoch=")
                            .arg(silent.serverPort())),
              2);
    // Only the silent one retries for its own sake; a reachable one whose
    // probe ran out of time on a loaded machine may retry too, and is left out.
    const QStringList retries = log.lines().filter(QStringLiteral("(retry)"));
    EXPECT_EQ(retries.filter(QStringLiteral("lid=SILENT ")).size(), 1) << retries.join('\n').toStdString();
    for (const char* lid : {"CLOSED", "DOWN", "NOADDR"})
        EXPECT_EQ(retries.filter(QStringLiteral("lid=%1 ").arg(lid)).size(), 0) << lid;
    // The first probe and its single retry, seen from the listener's side.
    EXPECT_EQ(silent.accepted, 2);
    EXPECT_EQ(log.count("lid=DOWN"), 0) << "not probed";
    EXPECT_EQ(log.count("[AutonomyProxy] FALLBACK lid=CLOSED name=closed direct=127.0.0.1:"), 1);

    // The overrides pushed for a proxied server, on the Center's entry point.
    const auto o = box.overridesOf("CLOSED");
    // One route change pushes two overrides, first the WebSocket URL, then the HTTP target.
    ASSERT_EQ(o.size(), 2u);
    EXPECT_TRUE(o[0].ws);
    // Built from the session's address, port and SSL flag set in SetUp, not from the server's own:
    // CLOSED itself is listed as plain HTTP on another port.
    EXPECT_EQ(o[0].url, "wss://127.0.0.1:8443/orvcenter/autonomies/CLOSED/orvpro/ardun/");
    EXPECT_EQ(o[1].host, "127.0.0.1");
    EXPECT_EQ(o[1].port, 8443);
    EXPECT_TRUE(o[1].ssl);
    // Has no slash at the end, because request paths start with one: "/apis/x.cgi" is appended to
    // it as it stands.
    EXPECT_EQ(o[1].prefix, "/orvcenter/autonomies/CLOSED/orvpro");
    EXPECT_TRUE(box.overridesOf("SIM").empty());
    EXPECT_TRUE(ds()->shouldRouteAutonomyViaProxy("CLOSED"));
    EXPECT_FALSE(ds()->shouldRouteAutonomyViaProxy("SIM"));
    EXPECT_FALSE(ds()->shouldRouteAutonomyViaProxy("DOWN"));
    // URLs built afterwards go through the Center.
    EXPECT_EQ(ds()->formatAutonomyUrl(box.list[3], "/apis/x.cgi", {}),
              "https://127.0.0.1:8443/orvcenter/autonomies/CLOSED/orvpro/apis/x.cgi?sid=");
    EXPECT_TRUE(ds()->formatAutonomyUrl(box.list[0], "/apis/x.cgi", {})
                    .startsWith(QStringLiteral("http://127.0.0.1:%1/orvpro/apis/x.cgi").arg(g_sim->httpPort())));

    // Unchanged statuses: nothing is probed again.
    log.clear();
    // A refresh compares each status with the last one seen, and here none has moved, so the
    // routes found earlier stand, the proxied ones included.
    ds()->refreshAutonomyRoutes();
    orvtest::pump(300);
    EXPECT_EQ(log.count("[AutonomyProxy] probe lid="), 0);
    EXPECT_EQ(routes.size(), 2);
}

TEST_F(Routes, StatusChangeForgetsTheRouteAndProbesAgain)
{
    const orvsim::RefusingPort refused;
    const int closed = refused.port();
    ASSERT_NE(closed, 0);
    box.list = {autonomy("C", "c", closed)};
    QSignalSpy routes(ds(), &ZoltDataService::autonomyProxyRouteChanged);
    ds()->refreshAutonomyRoutes();
    ASSERT_TRUE(orvtest::waitFor([&] { return routes.size() == 1; }, 4000));
    // Starts after the first probe has been decided, so the probe counts below cover only what
    // follows the status change.
    orvtest::LogCapture log(QtInfoMsg);
    box.setStatus("C", 18);
    ds()->refreshAutonomyRoutes();
    EXPECT_EQ(log.count("[AutonomyProxy] status change lid=C name=c prev=0 new=18 — invalidating probe cache"), 1);
    // The change itself puts the route back to direct, within the refresh call and without waiting
    // for a probe.
    EXPECT_EQ(routeEvents(routes), QStringList({"C=proxy", "C=direct"}));
    const auto o = box.overridesOf("C");
    // Entries 0 and 1 set the proxy, 2 and 3 take it back. A cleared override is pushed as empty
    // values rather than through a call of its own.
    ASSERT_EQ(o.size(), 4u);
    EXPECT_TRUE(o[2].ws && o[2].url.empty()) << "WebSocket override cleared";
    EXPECT_TRUE(!o[3].ws && o[3].host.empty() && o[3].port == 0 && !o[3].ssl && o[3].prefix.empty());
    EXPECT_EQ(log.count("[AutonomyProxy] probe lid=C"), 0) << "down: not probed";
    box.setStatus("C", 0);
    ds()->refreshAutonomyRoutes();
    ASSERT_TRUE(orvtest::waitFor([&] { return routes.size() == 3; }, 4000));
    // Coming up again is a second status change, so the server is probed once more and the third
    // event sends it back to the proxy.
    EXPECT_EQ(log.count("[AutonomyProxy] probe lid=C"), 1);
}

TEST_F(Routes, WithoutProxyUnreachableServersAreReportedOnceTogether)
{
    // The key is there but disabled, which the log line checked below shows as centerHasKey=true
    // enabled=false.
    setProxyCapability(true, false);
    const orvsim::RefusingPort refused;
    const int closed = refused.port();
    ASSERT_NE(closed, 0);
    // U2 has no name on purpose: the report then falls back to its lid, giving "first, U2".
    box.list = {autonomy("U1", "first", closed), autonomy("U2", "", closed)};
    QSignalSpy reports(ds(), &ZoltDataService::unreachableAutonomiesNoFallback);
    QSignalSpy routes(ds(), &ZoltDataService::autonomyProxyRouteChanged);
    orvtest::LogCapture log(QtInfoMsg);
    ds()->refreshAutonomyRoutes();
    ASSERT_TRUE(orvtest::waitFor([&] { return reports.size() == 1; }, 4000));
    // Both found within the report window: one report with both names.
    EXPECT_EQ(reports.at(0).at(0).toStringList(), QStringList({"first", "U2"}));
    EXPECT_EQ(log.count("[AutonomyProxy] 2 unreachable autonomy/autonomies AND Center cannot proxy: first, U2"), 1);
    EXPECT_EQ(log.count("— Center capability centerHasKey=true enabled=false → no fallback"), 2);
    // An unreachable server without a fallback is still entered in the table, as false. So false
    // means "not proxied", not "reachable".
    EXPECT_EQ(ds()->autonomyRouteTable(), (QHash<QString, bool>{{"U1", false}, {"U2", false}}));
    EXPECT_FALSE(ds()->shouldRouteAutonomyViaProxy("U1"));
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_TRUE(box.overridesOf("U1").empty());

    // Down now, still no fallback: not reported again.
    box.setStatus("U1", 18);
    ds()->refreshAutonomyRoutes();
    orvtest::pump(800);
    EXPECT_EQ(reports.size(), 1);
    // Up again after the change: probed and reported anew.
    box.setStatus("U1", 0);
    ds()->refreshAutonomyRoutes();
    ASSERT_TRUE(orvtest::waitFor([&] { return reports.size() == 2; }, 4000));
    // Only U1 changed status, so only U1 was probed again. U2 kept its status and its earlier
    // result, and is missing from this report.
    EXPECT_EQ(reports.at(1).at(0).toStringList(), QStringList({"first"}));
}

TEST_F(Routes, AnswerOfAnOlderSessionIsDropped)
{
    Silent silent;
    box.list = {autonomy("S", "s", silent.serverPort())};
    // The answer is the probe's time-out, and the reset must come before it:
    // a time-out of its own here leaves seconds for a loaded machine to let
    // the probe connect and this thread see it.
    ds()->setAutonomyProbeTimings({2000, 2500, 300, 500});
    QSignalSpy routes(ds(), &ZoltDataService::autonomyProxyRouteChanged);
    orvtest::LogCapture log(QtInfoMsg);
    ds()->refreshAutonomyRoutes();
    // Proves that the probe is under way and unanswered; resetting any earlier might leave no
    // answer to drop.
    ASSERT_TRUE(orvtest::waitFor([&] { return silent.accepted == 1; }, 10000));
    ds()->resetAutonomyRoutes(); // the session resets before the answer
    ASSERT_TRUE(orvtest::waitFor([&] { return log.count("probe result dropped (stale epoch=") == 1; }, 10000));
    // Twice the 300 ms retry delay, so a retry started in spite of the reset would have connected
    // by now.
    orvtest::pump(600);
    EXPECT_EQ(silent.accepted, 1) << "no retry for a dropped answer";
    EXPECT_TRUE(routes.isEmpty());
    // A dropped answer must not leave an entry behind either, or the new session would start with
    // a route found by the old one.
    EXPECT_TRUE(ds()->autonomyRouteTable().isEmpty());
}

TEST_F(Routes, ForcedModePushesEveryEligibleServerAndOffProbesAgain)
{
    // The last argument is the server type. Types 0 and 4 can be proxied, under the orvpro and
    // orvsurveillance paths; 9 and 10 are refused.
    box.list = {autonomy("A", "a", g_sim->httpPort()), autonomy("B", "b", g_sim->httpPort(), 0, false, 4),
                autonomy("OLD", "old", g_sim->httpPort(), 0, false, 9),
                autonomy("VIV", "viv", g_sim->httpPort(), 0, false, 10)};
    QSignalSpy routes(ds(), &ZoltDataService::autonomyProxyRouteChanged);
    orvtest::LogCapture log(QtInfoMsg);
    ZoltSetting::instance()->setForceAutonomyProxy(true);
    ds()->onForceAutonomyProxyChanged();
    EXPECT_EQ(log.count("[AutonomyProxy] lab forceAutonomyProxy = ON"), 1);
    // Checked without waiting, since forcing needs no probe: the handler pushes the routes before
    // it returns, in list order.
    EXPECT_EQ(routeEvents(routes), QStringList({"A=proxy", "B=proxy"}));
    EXPECT_EQ(log.count("[AutonomyProxy] FORCE pushing Ardun WS override lid=B "
                        "url=wss://127.0.0.1:8443/orvcenter/autonomies/B/orvsurveillance/ardun/"),
              1);
    EXPECT_EQ(log.count("[AutonomyProxy] FORCE pushing Ardun HTTP override lid=A host=127.0.0.1:8443 ssl=true "
                        "prefix=/orvcenter/autonomies/A/orvpro"),
              1);
    EXPECT_TRUE(box.overridesOf("OLD").empty());
    EXPECT_TRUE(box.overridesOf("VIV").empty());
    EXPECT_TRUE(ds()->shouldRouteAutonomyViaProxy("A"));
    EXPECT_FALSE(ds()->shouldRouteAutonomyViaProxy("")) << "an empty lid never";
    // A list update in forced mode probes nothing.
    ds()->refreshAutonomyRoutes();
    EXPECT_EQ(log.count("[AutonomyProxy] probe lid="), 0);
    EXPECT_EQ(routes.size(), 2);

    ZoltSetting::instance()->setForceAutonomyProxy(false);
    ds()->onForceAutonomyProxyChanged();
    // Switching off first returns the forced servers to direct, again before the handler returns;
    // the probe results come later.
    EXPECT_EQ(routeEvents(routes), QStringList({"A=proxy", "B=proxy", "A=direct", "B=direct"}));
    const auto a = box.overridesOf("A");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_TRUE(a[2].url.empty() && a[3].host.empty());
    // Every server is probed afresh (the older generations too: only their
    // proxying is refused).
    ASSERT_TRUE(orvtest::waitFor([&] { return log.count("[AutonomyProxy] reachable lid=") == 4; }, 4000));
    EXPECT_FALSE(ds()->shouldRouteAutonomyViaProxy("A"));

    // Outside a Center session nothing routes through it.
    ZoltSetting::instance()->setForceAutonomyProxy(true);
    // The setting is on again, but routing also needs the Center session flag, and that one wins.
    ds()->setSessionFlags(false, false, false);
    EXPECT_FALSE(ds()->shouldRouteAutonomyViaProxy("A"));
}

TEST_F(Routes, SameProxiedSocketAnnouncedOnce)
{
    box.list = {autonomy("R", "r", 1)};
    QSignalSpy routes(ds(), &ZoltDataService::autonomyProxyRouteChanged);
    orvtest::LogCapture log(QtInfoMsg);
    // Sets the route directly, without a probe, so the events below come from these calls alone.
    ds()->setAutonomyRoute("R", true);
    ds()->setAutonomyRoute("R", true);
    EXPECT_EQ(routes.size(), 1);
    EXPECT_EQ(log.count("[AutonomyProxy] route unchanged for lid=R "
                        "(url=wss://127.0.0.1:8443/orvcenter/autonomies/R/orvpro/ardun/) — suppressing redundant "
                        "reconnect"),
              1);
    ds()->setAutonomyRoute("R", false);
    ds()->setAutonomyRoute("R", true);
    // Going direct in between forgets the announced URL, so the same URL is announced again: one
    // event from before, plus one direct and one proxied, makes 3.
    EXPECT_EQ(routes.size(), 3);
    // Paths of the proxy, and the channel's server key.
    EXPECT_EQ(ds()->formatAutonomyProxyPrefix("R", "orvpro"), "orvcenter/autonomies/R/orvpro");
    // 443 is the default port for https, so the URL below leaves it out, whereas 8443 was spelled
    // out above.
    ds()->setPort(443);
    EXPECT_EQ(ds()->getAutonomyBaseUrl("R", false), "https://127.0.0.1/orvcenter/autonomies/R");
    // An IPv6 address with a zone needs brackets in a URL, and its percent sign is escaped, so
    // "%eth0" turns into "%25eth0".
    ds()->setIp("fe80::1%eth0");
    ds()->setUseSSL(false);
    ds()->setPort(80);
    // The second argument asks for the WebSocket scheme, which follows the session's SSL flag: ws
    // here instead of wss, with its default port 80 left out.
    EXPECT_EQ(ds()->getAutonomyBaseUrl("R", true), "ws://[fe80::1%25eth0]/orvcenter/autonomies/R");
}

int main(int argc, char** argv)
{
    // The simulator's certificate authority stays unknown: its HTTPS port is
    // a server whose handshake fails here.
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, {}, false);
}
