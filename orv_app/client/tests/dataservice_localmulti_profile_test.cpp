// Entering the local multi-server mode for a group login profile of the
// simulator's profile scenario: plain-HTTP members are asked whether they
// force HTTPS (one does; one listens on ::1 only; a member that cannot be
// reached counts as not redirected), the members reach the box after the
// last answer and sign in, members of a maker account get the account's
// token refreshed once and a relay port each, a held box of another kind is
// released and a local multi-server box reused. Also the member notices, the
// stored two-step token read back by the next sign-in, the retry reset at
// the next full hour, the log-query throttle, removal and logout.
#include "dataservice_testsupport.h"
#include "oauth_testsupport.h"
#include "scriptedrelay.h"

#include "appstate/accountdevicestore.h"
#include "dataservice/federateboxreleaser.h"
#include "appstate/localserverliststore.h"
#include "discovery/localmultiservercontrol.h"
#include "relay/relaylibrary.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverentities/localmultiservernotice.h"
#include "sessionbox/clocalmultisevermanager.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

using orvtest::pump;
using orvtest::waitFor;
using Control = QLocalMultiServerControl;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
constexpr char kUser[] = "zid-user-1";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

Control* control()
{
    return qobject_cast<Control*>(ds()->localMultiServerControl());
}

GlobalData* gd()
{
    return GlobalData::instance();
}

QString newProfile(const char* name = "Profile")
{
    const QString g = gd()->createGUID();
    EXPECT_TRUE(gd()->loginProfiles().updateLoginProfile(g, name, true));
    return g;
}

struct MemberSpec {
    QString ip;
    int port = 0;
    bool ssl = false;
    const char* name = "";
    const char* user = "admin";
    QString deviceID = {};
};

QString addMember(const QString& profile, const MemberSpec& m)
{
    const QString guid = gd()->createGUID();
    const QString port = QString::number(m.port);
    const bool relayed = !m.deviceID.isEmpty();
    EXPECT_TRUE(gd()->loginProfiles().writeServerToLoginProfile(
        profile, guid, m.ip, port, port, m.ssl, m.user, m.user, m.name, "linux", "ORV Pro", "orvpro", "20240601",
        "2.1.0.0", "ORV-SIM-2", m.name, m.deviceID, relayed ? QStringLiteral("Cloud NAS") : QString(),
        relayed ? QString::fromLatin1(kUser) : QString()));
    return guid;
}

MemberSpec plain(const char* server)
{
    return {"127.0.0.1", g_sim->httpPort(server), false, server};
}

std::vector<std::unique_ptr<orvsim::RefusingPort>> g_refusing;

MemberSpec unreachable(const char* name)
{
    g_refusing.push_back(std::make_unique<orvsim::RefusingPort>());
    return {"127.0.0.1", g_refusing.back()->port(), false, name};
}

int probesSent()
{
    const std::string reply = g_sim->control("GET", "/requests?path=/orventry");
    return int(QJsonDocument::fromJson(QByteArray::fromStdString(reply)).array().size());
}

CLocalMultiSeverManager* localBox()
{
    return dynamic_cast<CLocalMultiSeverManager*>(ds()->federateBox());
}

// The sign-in results reported to QML, from now on.
struct Notices {
    QObject ctx;
    std::vector<std::pair<QString, int>> got;
    Notices()
    {
        QObject::connect(control(), &Control::localMultiServerNotify, &ctx,
                         [this](const QString& ip, int code) { got.emplace_back(ip, code); });
    }
    int count(int code, const QString& ip = {}) const
    {
        return int(std::count_if(got.begin(), got.end(),
                                 [&](const auto& n) { return n.second == code && (ip.isEmpty() || n.first == ip); }));
    }
};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sim->control("DELETE", "/requests");
        g_sim->control("DELETE", "/server-fields");
    }
    void TearDown() override
    {
        if (Control* c = control())
            c->leaveLocalMultiServerMode();
        ds()->releaseFederateBox();
        orvtest::pump(2000);
        g_refusing.clear();
        orv::platform::setRelayLibrary(nullptr);
    }
};

} // namespace

// Rows: which members a profile holds, how many probes go out, which names
// come back upgraded. The members reach the box only after the last answer.
TEST_F(ProfileTest, EnteringProbesPlainHttpMembersAndUpgradesTheForcedOne)
{
    struct Case {
        const char* what;
        std::function<std::vector<MemberSpec>()> members;
        bool flatTable;
        int probes;
        QStringList upgraded;
    } cases[] = {
        {"flat table: no probe", [] { return std::vector<MemberSpec>{}; }, true, 0, {}},
        {"all HTTPS: no probe",
         [] {
             return std::vector<MemberSpec>{{"127.0.0.1", g_sim->httpsPort("daros1"), true, "daros1"},
                                            {"127.0.0.1", g_sim->httpsPort("plain1"), true, "plain1"}};
         },
         false, 0, {}},
        {"three plain, one forced, one unreachable",
         [] { return std::vector<MemberSpec>{plain("plain1"), plain("daros1"), unreachable("gone")}; }, false, 2,
         {"plain1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Control* c = control();
        g_sim->control("DELETE", "/requests");
        const QString profile = k.flatTable ? QString() : newProfile();
        std::vector<QString> guids;
        for (const MemberSpec& m : k.members())
            guids.push_back(addMember(profile, m));
        QSignalSpy upgraded(c, &Control::serversRedirectedToHttps);
        ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
        CLocalMultiSeverManager* box = localBox();
        ASSERT_NE(box, nullptr);
        if (k.probes == 0) {
            EXPECT_FALSE(c->entering()) << "completed at once";
        } else {
            EXPECT_TRUE(c->entering());
            EXPECT_TRUE(box->EntityKeys().empty()) << "no member before the last answer";
        }
        ASSERT_TRUE(waitFor([&] { return !c->entering(); }, 20000));
        EXPECT_TRUE(ds()->quickDataReady());
        EXPECT_EQ(box->EntityKeys().size(), guids.size());
        EXPECT_EQ(probesSent(), k.probes);
        EXPECT_EQ(upgraded.count(), k.upgraded.isEmpty() ? 0 : 1);
        if (!upgraded.isEmpty()) {
            EXPECT_EQ(upgraded.first().first().toStringList(), k.upgraded);
        }
        if (!k.upgraded.isEmpty()) {
            // The upgraded member's row: HTTPS at the port the server named.
            auto row = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
            ASSERT_TRUE(gd()->loginProfiles().loadLoginProfileMemberAsAutonomyListObj(profile, guids[0], row));
            EXPECT_EQ(row->autonomy_address,
                      QStringLiteral("https://127.0.0.1:%1").arg(g_sim->httpsPort("plain1")).toStdString());
            // It signs in over HTTPS (plain sign-ins it would redirect).
            Notices notices;
            ASSERT_EQ(box->Start(-1), 0u);
            EXPECT_TRUE(waitFor([&] { return notices.count(Control::ARDCLT_MULTI_SERVER_LOGIN_OK) >= 2; }, 30000))
                << "plain1 upgraded and daros1";
        }
        c->leaveLocalMultiServerMode();
        ds()->releaseFederateBox();
        pump(1500);
    }
}

// The member on ::1 (stored without brackets) is probed at its address and,
// when it forces HTTPS, signs in at the bracketed HTTPS address.
TEST_F(ProfileTest, AnIpv6MemberIsProbedAndUpgradedInBrackets)
{
    const int securePort = g_sim->httpsPort("v6pro");
    const QJsonObject forced{{"error_code", 0}, {"fw_web_ui_prefix", "orvpro"}, {"force_ssl", 1},
                             {"https_port", securePort}};
    g_sim->control("POST", "/server-fields",
                   QJsonDocument(QJsonObject{{"name", "v6pro"},
                                             {"fields", QJsonObject{{"lan_probes",
                                                                     QJsonObject{{"orventry",
                                                                                  QJsonObject{{"body", forced}}}}}}}})
                       .toJson()
                       .toStdString());
    Control* c = control();
    const QString profile = newProfile();
    const QString v6 = addMember(profile, {"::1", g_sim->httpPort("v6pro"), false, "v6pro"});
    QSignalSpy upgraded(c, &Control::serversRedirectedToHttps);
    Notices notices;
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    ASSERT_TRUE(waitFor([&] { return !c->entering(); }, 20000));
    ASSERT_EQ(upgraded.count(), 1);
    EXPECT_EQ(upgraded.first().first().toStringList(), QStringList{"v6pro"});
    auto row = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
    ASSERT_TRUE(gd()->loginProfiles().loadLoginProfileMemberAsAutonomyListObj(profile, v6, row));
    EXPECT_EQ(row->autonomy_address, QStringLiteral("https://[::1]:%1").arg(securePort).toStdString());
    // The member the box was handed: its address read as host ::1, HTTPS,
    // the named port (an address without brackets reads as no host).
    AutonomyConnectInfo info;
    ASSERT_TRUE(waitFor(
        [&] {
            std::vector<AutonomyConnectInfo> list;
            localBox()->GetAutonomyInfoList(list);
            if (list.size() != 1 || list[0].host.empty())
                return false;
            info = list[0];
            return true;
        },
        10000));
    EXPECT_EQ((std::tuple{info.host, info.port, info.useSSL}), (std::tuple{std::string("::1"), securePort, true}));
    // And it signs in there: its platform probe goes to the bracketed address.
    ASSERT_EQ(localBox()->Start(-1), 0u);
    EXPECT_TRUE(waitFor([&] { return notices.count(Control::ARDCLT_MULTI_SERVER_LOGIN_OK) >= 1; }, 30000))
        << "the ::1 member never signed in";
    c->leaveLocalMultiServerMode();
    ds()->releaseFederateBox();
    pump(1500);
    EXPECT_EQ(Control::httpsUrl("::1", 443), "https://[::1]:443");
    EXPECT_EQ(Control::httpsUrl("fe80::1%eth0", 8443), "https://[fe80::1%eth0]:8443");
    EXPECT_EQ(Control::httpsUrl("10.0.0.5", 443), "https://10.0.0.5:443");
    EXPECT_EQ(Control::httpsUrl("nas.local", 443), "https://nas.local:443");
}

// Entering while a single-server box is held releases it; entering again
// while the mode's box is held reuses that box.
TEST_F(ProfileTest, AHeldBoxIsReleasedOrReused)
{
    Control* c = control();
    IFederateBox* single = ds()->createFederateBox(0);
    ASSERT_NE(single, nullptr);
    const QString profile = newProfile();
    addMember(profile, plain("daros1"));
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    IFederateBox* box = ds()->federateBox();
    EXPECT_NE(box, single);
    EXPECT_NE(localBox(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !c->entering(); }, 20000));
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    EXPECT_EQ(ds()->federateBox(), box) << "reused";
    ASSERT_TRUE(waitFor([&] { return !c->entering(); }, 20000));
    EXPECT_EQ(localBox()->EntityKeys().size(), 1u);
}

// A box released within its members' start delay starts none of them, also
// while its releaser is held up (here by a reference a call on the pool
// would hold); and the releaser, which uninitialises the box on its own
// thread, leaves the box's timer to the box's thread. A member that started
// signing in meanwhile raced the releaser (the pending list read on one
// thread and cleared on the other, the member's notices against the
// entity table's teardown).
TEST_F(ProfileTest, AReleasedBoxStartsNoMember)
{
    // Requests to the member's server (its sign-in asks for the platform,
    // then opens the notice socket).
    const auto asked = [] {
        int n = 0;
        for (const QJsonValue& r : QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests")))
                                       .array())
            n += r.toObject()["server"].toString() == QLatin1String("daros1");
        return n;
    };
    for (const bool holdUp : {true, false}) {
        SCOPED_TRACE(holdUp ? "releaser held up" : "releaser at once");
        ASSERT_TRUE(waitFor([] { return FederateBoxReleaser::Pending() == 0; }, orvtest::kReleaseBoundMs))
            << "earlier boxes released";
        Control* c = control();
        const QString profile = newProfile();
        addMember(profile, {"127.0.0.1", g_sim->httpsPort("daros1"), true, "daros1"});
        ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
        ASSERT_FALSE(c->entering()) << "an HTTPS member is not probed";
        CLocalMultiSeverManager* box = localBox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->MemberStartPending());
        g_sim->control("DELETE", "/requests");
        orvtest::LogCapture log(QtWarningMsg);
        FederateBoxRef held = holdUp ? ds()->federateBoxRef() : FederateBoxRef();
        c->leaveLocalMultiServerMode();
        ds()->releaseFederateBox();
        ASSERT_EQ(ds()->federateBox(), nullptr);
        // Still alive: its deletion waits for this thread's event loop.
        EXPECT_FALSE(box->MemberStartPending()) << "stopped with the box";
        if (holdUp) {
            pump(CLocalMultiSeverManager::DefaultTiming().memberStartDelayMs + 1000);
            EXPECT_FALSE(box->MemberStartPending());
            EXPECT_EQ(asked(), 0) << "the member signed in";
            held.reset();
        }
        EXPECT_TRUE(waitFor([] { return FederateBoxReleaser::Pending() == 0; }, orvtest::kReleaseBoundMs))
            << "released";
        EXPECT_EQ(log.count(QStringLiteral("Timers cannot be stopped from another thread")), 0);
    }
}

// Two members of one maker account and one of the same account signed in
// again later: the account's token is refreshed once per entering, both
// members get it and a relay port each (the scripted library's forwarder to
// daros1), and both sign in through it; no probe goes to a relayed member.
TEST_F(ProfileTest, RelayedMembersShareOneRefreshAndSignInThroughTheirTunnels)
{
    QTemporaryDir dir;
    orvtest::pointOauthAt(*g_sim, dir.filePath(QStringLiteral("app.ini")));
    orvtest::cloudControl(*g_sim, "DELETE");
    const QJsonObject pair = orvtest::cloudControl(*g_sim, "POST", {{"issue", QString::fromLatin1(kUser)}});
    AccountDeviceStore& store = gd()->accountDevices();
    store.writeZIDAccountToDB(kUser, "owner@example.com", QString(), pair["access_token"].toString(),
                              pair["refresh_token"].toString());
    for (const char* device : {"dev-A", "dev-B"})
        store.writeZIDDeviceToDB(kUser, "Cloud NAS", device, QString(), "192.0.2.10", 0, 8080, 0, 8443, QString());
    auto relay = std::make_shared<orvtest::ScriptedRelayLibrary>();
    relay->forwardTo = g_sim->httpPort("daros1");
    orv::platform::setRelayLibrary(relay);
    g_sim->control("DELETE", "/requests");

    Control* c = control();
    const QString profile = newProfile();
    const QString a = addMember(profile, {"192.0.2.10", 8080, false, "relayed A", "admin", "dev-A"});
    addMember(profile, {"192.0.2.11", 8080, false, "relayed B", "admin", "dev-B"});
    Notices notices;
    QSignalSpy upgraded(c, &Control::serversRedirectedToHttps);
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    EXPECT_TRUE(c->entering()) << "the relay pass runs on the pool";
    ASSERT_TRUE(waitFor([&] { return !c->entering(); }, 30000));
    EXPECT_EQ(orvtest::simRequestsTo(*g_sim, "/zid/oauth/token"), 1) << "one refresh for the account";
    EXPECT_EQ(probesSent(), 0);
    EXPECT_EQ(upgraded.count(), 0);
    const QJsonArray issued = orvtest::cloudIssued(*g_sim, kUser);
    ASSERT_EQ(issued.size(), 2);
    const std::string fresh = issued.at(1).toObject()["access_token"].toString().toStdString();
    std::vector<std::pair<std::string, std::string>> connects;
    {
        std::lock_guard<std::mutex> l(relay->m);
        connects = relay->connects;
    }
    std::sort(connects.begin(), connects.end());
    EXPECT_EQ(connects, (std::vector<std::pair<std::string, std::string>>{{"dev-A", fresh}, {"dev-B", fresh}}));
    ASSERT_EQ(localBox()->Start(-1), 0u);
    EXPECT_TRUE(waitFor([&] { return notices.count(Control::ARDCLT_MULTI_SERVER_LOGIN_OK, "127.0.0.1") == 2; }, 30000))
        << "both through their tunnels";

    // Signed in again alone: refreshed again, then handed to the box.
    notices.got.clear();
    EXPECT_TRUE(c->loginSelectedLocalMultiServer(profile, a));
    EXPECT_TRUE(waitFor([&] { return notices.count(Control::ARDCLT_MULTI_SERVER_LOGIN_OK) == 1; }, 30000));
    EXPECT_EQ(orvtest::simRequestsTo(*g_sim, "/zid/oauth/token"), 2);
    EXPECT_EQ(localBox()->EntityKeys().size(), 2u);
}

// A remembered two-step token of the user "secure" on plain1, asked for by
// a sign-in of the test's own with the code.
QString rememberedToken()
{
    QNetworkAccessManager nam;
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/cgi-bin/authLogin.cgi?user=secure&serviceKey=1&pwd=%2"
                                  "&security_code=123456&remme=1")
                       .arg(g_sim->httpsPort("plain1"))
                       .arg(QString::fromLatin1(QByteArray("secure").toBase64().toPercentEncoding())));
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QString body = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<ztoken><!\\[CDATA\\[([^\\]]*)")).match(body);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A member of a two-step account: its first sign-in asks for the code, and
// with the code it signs in. A token a sign-in received (reported by its
// notice) is stored protected under the member's address, and the member's
// next sign-in sends it instead of a code.
TEST_F(ProfileTest, TheTwoStepTokenIsReadBackByTheNextSignIn)
{
    Control* c = control();
    c->removeAllLocalMultiServerConfig();
    ASSERT_TRUE(c->enterLocalMultiServerMode());
    ASSERT_FALSE(c->entering());
    Notices notices;
    const int port = g_sim->httpsPort("plain1");
    const QString ip = "127.0.0.1";
    const auto add = [&](const QString& code) {
        c->addLocalMultiServer(ip, port, true, "secure", "secure", "orvpro", "20240601", "2.1.0.0", "ORV-SIM-2",
                               "plain1", code, true);
    };
    add(QString());
    ASSERT_EQ(localBox()->Start(-1), 0u);
    EXPECT_TRUE(waitFor([&] { return notices.count(Control::ARDCLT_MULTI_SERVER_LOGIN_NEED_2_STEP) >= 1; }, 30000));
    add("123456");
    EXPECT_TRUE(waitFor([&] { return notices.count(Control::ARDCLT_MULTI_SERVER_LOGIN_OK) == 1; }, 30000));

    const QString token = rememberedToken();
    ASSERT_FALSE(token.isEmpty());
    LocalMultiServerNotice n;
    n.host = "127.0.0.1";
    n.port = port;
    n.useSsl = true;
    n.userName = "secure";
    n.code = Control::ARDCLT_MULTI_SERVER_LOGIN_OK;
    n.twoStepToken = token.toStdString();
    ds()->OnLocalMultiServerNotify(&n);
    const QString key = QStringLiteral("https://secure@127.0.0.1:%1").arg(port);
    ASSERT_TRUE(waitFor([&] { return gd()->queryDBRecordEncrypt("ztoken", key) == token; }, 5000));
    EXPECT_NE(gd()->readKeyValue("ztoken", key), token) << "kept protected";

    // Without a code now: the stored token signs it in.
    g_sim->control("DELETE", "/requests");
    notices.got.clear();
    add(QString());
    EXPECT_TRUE(waitFor([&] { return notices.count(Control::ARDCLT_MULTI_SERVER_LOGIN_OK) == 1; }, 30000));
    EXPECT_EQ(notices.count(Control::ARDCLT_MULTI_SERVER_LOGIN_NEED_2_STEP), 0);
    const std::string sent = g_sim->control("GET", "/requests?path=/cgi-bin/authLogin.cgi");
    EXPECT_NE(sent.find(QUrl::toPercentEncoding(token).toStdString()), std::string::npos) << sent;
    c->removeAllLocalMultiServerConfig();
}

// Member results the box reports, each reaching QML once with its address.
TEST_F(ProfileTest, MemberNoticesReachQmlWithTheirCodes)
{
    Control* c = control();
    const QString profile = newProfile();
    addMember(profile, unreachable("gone"));
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    ASSERT_TRUE(waitFor([&] { return !c->entering(); }, 20000));
    Notices notices;
    const int codes[] = {Control::ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR,
                         Control::ARDCLT_MULTI_SERVER_NETWORK_CONNECTFAIL, Control::ARDCLT_MULTI_SERVER_LOGIN_FAIL,
                         Control::ARDCLT_MULTI_SERVER_ORV_NOT_INSTALL_ENABLE,
                         Control::ARDCLT_MULTI_SERVER_AUTH_DATA_RESPONSEFALSE};
    for (int code : codes) {
        LocalMultiServerNotice n;
        n.host = "10.9.8.7";
        n.code = code;
        ds()->OnLocalMultiServerNotify(&n);
    }
    EXPECT_TRUE(waitFor([&] { return notices.count(codes[4], "10.9.8.7") == 1; }, 5000));
    for (int code : codes)
        EXPECT_EQ(notices.count(code, "10.9.8.7"), 1) << std::hex << code;
    EXPECT_EQ(notices.got.size(), std::size(codes));
}

// The first retry reset comes at the next full hour of local time (from
// 23:40: midnight), then every hour.
TEST_F(ProfileTest, TheFirstRetryResetComesAtTheNextFullHour)
{
    Control c;
    Control::Host host;
    QDateTime now;
    host.now = [&] { return now; };
    c.setHost(host);
    struct Case {
        QDateTime at;
        int ms;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 14), QTime(23, 40)), 20 * 60 * 1000},
        {QDateTime(QDate(2026, 3, 14), QTime(9, 0)), 3600000},
        {QDateTime(QDate(2026, 3, 14), QTime(9, 59, 59, 500)), 500},
    };
    for (const Case& k : cases) {
        now = k.at;
        c.setLocalMultiServer(true);
        EXPECT_TRUE(c.retryTimerActive());
        EXPECT_EQ(c.retryTimerInterval(), k.ms) << k.at.toString().toStdString();
        c.setLocalMultiServer(false);
        EXPECT_FALSE(c.retryTimerActive());
    }
    now = cases[0].at;
    c.setLocalMultiServer(true);
    c.onResetRetryTimer();
    EXPECT_EQ(c.retryTimerInterval(), Control::kRetryResetIntervalMs);
    EXPECT_TRUE(c.retryTimerActive());
}

// Log refreshes named by member notices: one query per server however often
// it is named, servers one at a time, an interval apart, only in the mode.
TEST_F(ProfileTest, LogQueriesAreThrottled)
{
    Control c;
    Control::Host host;
    QStringList queried;
    QElapsedTimer clock;
    std::vector<qint64> at;
    host.queryLog = [&](const QString& id) {
        queried << id;
        at.push_back(clock.elapsed());
    };
    c.setHost(host);
    c.setLogQueryIntervalMs(300);
    c.queueLogQuery("A");
    EXPECT_TRUE(c.logQueryQueue().isEmpty()) << "outside the mode";
    c.setLocalMultiServer(true);
    clock.start();
    for (int i = 0; i < 3; ++i)
        c.queueLogQuery("A");
    pump(100);
    c.queueLogQuery("B");
    const qint64 bQueued = clock.elapsed();
    EXPECT_EQ(c.logQueryQueue(), (QStringList{"A", "B"}));
    ASSERT_TRUE(waitFor([&] { return queried.size() == 2; }, 3000));
    pump(500);
    EXPECT_EQ(queried, (QStringList{"A", "B"}));
    EXPECT_GE(at[0], bQueued + 280) << "restarted by B";
    EXPECT_GE(at[1], at[0] + 280);
    EXPECT_FALSE(c.logQueryTimerActive());

    // Through the data service: a member's notice queues its server.
    ds()->OnServiceSubjectAdded("127.0.0.1", "member-1", "id", true);
    pump(100);
    EXPECT_TRUE(control()->logQueryQueue().isEmpty()) << "the service's control is not in the mode";
}

// Removing a member takes it out of the box and the profile and says so;
// logging out ends the mode and clears what the login kept.
TEST_F(ProfileTest, RemoveAndLogout)
{
    Control* c = control();
    const QString profile = newProfile();
    const QString a = addMember(profile, unreachable("one")), b = addMember(profile, unreachable("two"));
    ds()->setLoginProfileGUID(profile);
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    ASSERT_TRUE(waitFor([&] { return !c->entering(); }, 20000));
    QSignalSpy removed(c, &Control::serverRemovedFromLocalMultiServerList);
    EXPECT_FALSE(c->removeLocalMultiServer(profile, QString()));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_TRUE(c->removeLocalMultiServer(profile, a));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().first().toString(), a);
    EXPECT_EQ(localBox()->EntityKeys(), std::vector<std::string>{b.toStdString()});

    c->setIsAlreadyAutoReloadedView(true);
    ds()->OnServiceSubjectAdded("127.0.0.1", b.toStdString(), "id", true);
    ASSERT_TRUE(waitFor([&] { return c->logQueryQueue() == QStringList{b}; }, 2000));
    QSignalSpy reloaded(c, &Control::isAlreadyAutoReloadedViewChenged);
    ds()->logout();
    EXPECT_FALSE(c->isLocalMultiServer());
    EXPECT_FALSE(c->retryTimerActive());
    EXPECT_FALSE(c->isAlreadyAutoReloadedView());
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_TRUE(c->logQueryQueue().isEmpty());
    EXPECT_FALSE(c->logQueryTimerActive());
    EXPECT_TRUE(c->channelServerMap().isEmpty());
    EXPECT_TRUE(c->remoteViewSyncFinished());
    EXPECT_FALSE(c->isNeedDownloadViews());
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "profile", g_sim);
}
