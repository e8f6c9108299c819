// The account sign-in manager against the simulator's account service over
// HTTPS (its CA trusted): a browser sign-in end to end, played by a URL
// handler that follows the sign-in page through its redirects to the
// loopback receiver as a browser would (the fragment page's script
// included); token refresh; the loading pass over every stored account.
// The receiver's ports 9243 and 19243 are fixed (the registered redirect
// URIs): CTest runs this program under their resource locks.
#include "dataservice_testsupport.h"
#include "oauth_browser.h"
#include "oauth_testsupport.h"

#include "appstate/accountdevicestore.h"
#include "appstate/globaldata.h"
#include "clienttestsupport.h"
#include "discovery/oauthmanager.h"
#include "settings/zoltsetting.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
const QString kUser = QStringLiteral("zid-op");
const QString kEmail = QStringLiteral("<b>op</b>@example.com");

// The account service's control API.
QJsonObject control(const std::string& method, const std::string& /*path*/, const QJsonObject& body = {})
{
    return orvtest::cloudControl(*g_sim, method, body);
}

int requestsTo(const QString& path)
{
    return orvtest::simRequestsTo(*g_sim, path);
}

QString httpsBase()
{
    return QStringLiteral("https://127.0.0.1:%1/").arg(g_sim->httpsPort());
}

class SignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        control("DELETE", "/cloud-account");
        control("POST", "/cloud-account",
                {{"code_in", "query"}, {"auth_error", QJsonValue()}, {"token_style", "plain"}});
        g_sim->control("DELETE", "/faults");
        g_sim->control("DELETE", "/requests");
        writeSettings(true);
        ZoltSetting::instance()->setZidRegion(QStringLiteral("Global"));
        oauth()->setRequestTimeout(30000);
        for (const QString& user : {kUser, QStringLiteral("zid-two")}) {
            GlobalData::instance()->accountDevices().removeZIDAccountHistory(user);
            GlobalData::instance()->accountDevices().removeZIDDevicesConnectionHistory(user);
        }
        browser = std::make_unique<orvtest::Browser>();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), browser.get(), "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        oauth()->resetOauthManager();
        orvtest::pump(20);
        // The pool's threads end with each test: a task handed to a thread
        // waiting inside Qt's pool is ordered by Qt's own (uninstrumented)
        // lock, which the thread checker cannot see; a thread started for
        // the task is ordered by its creation.
        QThreadPool::globalInstance()->waitForDone(30000);
    }
    static OauthManager* oauth() { return OauthManager::instance(); }
    AccountDeviceStore& store() { return GlobalData::instance()->accountDevices(); }

    // The deployment's app.ini: every cloud key, or none.
    void writeSettings(bool complete)
    {
        orvtest::pointOauthAt(*g_sim, m_dir.filePath(QStringLiteral("app.ini")), complete,
                              QStringLiteral("4a7c1e9b2d5f8a0c3e6b9d1f"),
                              QStringLiteral("TestAccountSecret0123456789abcdefABCDEFGHIJKLmn"));
    }

    // Tokens the account service handed out for `user`, newest last.
    QJsonArray issued(const QString& user) { return orvtest::cloudIssued(*g_sim, user); }
    int count(const char* endpoint)
    {
        return control("GET", "/cloud-account").value("counts").toObject().value(endpoint).toInt();
    }

    // zidLogin and the browser until the result page or a failure.
    struct Outcome {
        QStringList signals_;
        QList<QList<QVariant>> devices;
    };
    Outcome signIn(int ms = 20000)
    {
        Outcome out;
        QList<QMetaObject::Connection> c;
        c << QObject::connect(oauth(), &OauthManager::accessTokenReady, [&] { out.signals_ << "accessTokenReady"; });
        c << QObject::connect(oauth(), &OauthManager::zidAccountSigningIn, [&](const QString& e, const QString& u) {
            out.signals_ << "signingIn " + e + " " + u;
        });
        c << QObject::connect(oauth(), &OauthManager::newZidDeviceAdded,
                              [&](const QString& u, const QString& e, const QString& a, const QString& r,
                                  const QString& id, const QString& name, const QString& host, const QString& lan,
                                  const QString& lanSecure, const QString& type, const QString& category, bool login) {
                                  out.signals_ << "device " + id + " " + type;
                                  out.devices << QList<QVariant>{u,   e,    a,         r,    id,       name,
                                                                 host, lan, lanSecure, type, category, login};
                              });
        c << QObject::connect(oauth(), &OauthManager::zidDevicesAddedSucceed,
                              [&](const QString& e) { out.signals_ << "succeed " + e; });
        c << QObject::connect(oauth(), &OauthManager::zidDevicesAddedFailed, [&] { out.signals_ << "failed"; });
        c << QObject::connect(oauth(), &OauthManager::onZCloudOauthFlowDone, [&] { out.signals_ << "flowDone"; });
        EXPECT_FALSE(oauth()->zidLogin());
        orvtest::waitFor(
            [&] {
                return (browser->finished && out.signals_.contains("flowDone")) ||
                       (!browser->follow && !browser->opened.isEmpty()) ||
                       (out.signals_.contains("failed") && browser->opened.isEmpty());
            },
            ms);
        for (const auto& x : c)
            QObject::disconnect(x);
        return out;
    }

    std::unique_ptr<orvtest::Browser> browser;
    QTemporaryDir m_dir;
};

TEST_F(SignIn, browserSignInStoresTheAccountAndItsDevices)
{
    const Outcome out = signIn();
    ASSERT_TRUE(browser->finished) << browser->visited.join('\n').toStdString();
    EXPECT_EQ(out.signals_, (QStringList{"accessTokenReady", "signingIn " + kEmail + " " + kUser,
                                         "device dev/a+1 ORV Pro", "device dev/a+1 ORV Center",
                                         "device dev-s ORV Surveillance", "succeed " + kEmail, "flowDone"}));
    // The tokens the service issued, stored in their protected form and read
    // back.
    const QJsonArray tokens = issued(kUser);
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(store().getZIDAccessToken(kUser), tokens[0]["access_token"].toString());
    EXPECT_EQ(store().getZIDRefreshToken(kUser), tokens[0]["refresh_token"].toString());
    const QStringList accounts = store().getZIDAccountsHistory(QString());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_TRUE(accounts[0].startsWith(kUser + ":" + kEmail + ":https://avatars.example.com/op.png:"))
        << accounts[0].toStdString();
    EXPECT_EQ(store().getZIDDevicePort(kUser, "dev/a+1", false), 8080);
    EXPECT_EQ(store().getZIDDevicePort(kUser, "dev/a+1", true), 8443);
    EXPECT_EQ(store().getZIDDevicePort(kUser, "dev-s", false), 81);
    EXPECT_EQ(store().getZIDDevicePort(kUser, "dev-b", false), -1) << "not a surveillance device";
    ASSERT_EQ(out.devices.size(), 3);
    EXPECT_EQ(out.devices[0], (QList<QVariant>{kUser, kEmail, tokens[0]["access_token"].toString(),
                                               tokens[0]["refresh_token"].toString(), "dev/a+1", "Hall", "hall-nas",
                                               "8080", "8443", "ORV Pro", "myDevice", true}));
    EXPECT_EQ(out.devices[2][10], "sharedToMe");
    // The browser went through the sign-in page, the authorise request, the
    // receiver's code request, and ended on the success page, the e-mail as
    // text.
    EXPECT_EQ(browser->visited,
              (QStringList{httpsBase() + "zid/signin", httpsBase() + "zid/oauth/auth",
                           "http://127.0.0.1:9243/oauth2/callback", "http://127.0.0.1:9243/auth_done"}));
    EXPECT_TRUE(browser->lastPage.contains("signed in to ZOLT account as &lt;b&gt;op&lt;/b&gt;@example.com."));
    EXPECT_TRUE(browser->lastPage.contains("<a href=\"" + httpsBase() + "zid/#/profile\">sign out</a>"));
    EXPECT_EQ(oauth()->port(), 9243);

    // The same code a second time (the redirect reloaded): the service
    // refuses it and the sign-in fails.
    QUrl codeRequest;
    for (const QUrl& u : browser->visitedUrls)
        if (u.path() == "/oauth2/callback" && u.hasQuery())
            codeRequest = u;
    ASSERT_TRUE(codeRequest.isValid());
    QSignalSpy failed(oauth(), &OauthManager::zidDevicesAddedFailed);
    orvtest::Browser reload;
    reload.visit(codeRequest);
    ASSERT_TRUE(orvtest::waitFor([&] { return reload.finished; }, 15000));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(issued(kUser).size(), 1) << "no new tokens for a used code";
}

// What the browser brings back decides the outcome; a redirect without a
// code sends nothing to the token service.
TEST_F(SignIn, browserOutcomesAsATable)
{
    struct Case {
        const char* name;
        std::function<void()> given;
        bool succeeds;
        int tokenRequests;
        QString lastVisit;
    };
    const QString auth = "http://127.0.0.1:9243/auth_done";
    const std::vector<Case> cases = {
        {"code in the fragment", [] { control("POST", "/cloud-account", {{"code_in", "fragment"}}); }, true, 1,
         auth},
        {"error redirect", [] { control("POST", "/cloud-account", {{"auth_error", "access_denied"}}); }, false, 0,
         auth},
        {"token request stalls",
         [] {
             OauthManager::instance()->setRequestTimeout(1000);
             g_sim->control("POST", "/faults", R"({"kind":"slow","delay":4,"path":"/zid/oauth/token","count":1})");
         },
         false, 1, auth},
        {"token service answers a non-JSON error",
         [] {
             g_sim->control("POST", "/faults",
                            R"({"kind":"status","status":500,"body":"<html>down</html>","path":"/zid/oauth/token","count":1})");
         },
         false, 1, auth},
        {"the sign-in page's URL made twice: the first verifier is gone", [this] { browser->follow = false; }, false, 1,
         auth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.given();
        Outcome out = signIn();
        if (!browser->follow) {
            // Follow the first URL only after a second one was made.
            ASSERT_EQ(browser->opened.size(), 1);
            const QString second = oauth()->accountSignInUrl();
            EXPECT_NE(QUrl(second).query(), browser->opened[0].query());
            QSignalSpy failed(oauth(), &OauthManager::zidDevicesAddedFailed);
            browser->visit(browser->opened[0]);
            ASSERT_TRUE(orvtest::waitFor([&] { return browser->finished; }, 20000));
            EXPECT_EQ(failed.size(), 1);
        } else {
            ASSERT_TRUE(browser->finished) << browser->visited.join('\n').toStdString();
            EXPECT_EQ(out.signals_.contains("succeed " + kEmail), c.succeeds) << out.signals_.join(", ").toStdString();
            EXPECT_EQ(out.signals_.contains("failed"), !c.succeeds && c.tokenRequests > 0);
        }
        EXPECT_EQ(requestsTo("/zid/oauth/token"), c.tokenRequests);
        EXPECT_EQ(browser->visited.last(), c.lastVisit);
        EXPECT_EQ(browser->lastPage.contains("You have signed in"), c.succeeds) << "neutral page on failure";
        EXPECT_EQ(!store().getZIDAccessToken(kUser).isEmpty(), c.succeeds);
    }
}

// A new sign-in while the code is being exchanged drops the first flow: its
// receiver goes (later, it is inside its own request handling), the exchange
// ends without a result and the new receiver listens on the same port.
TEST_F(SignIn, newSignInDuringTheExchange)
{
    g_sim->control("POST", "/faults", R"({"kind":"slow","delay":2,"path":"/zid/oauth/token","count":1})");
    QSignalSpy succeed(oauth(), &OauthManager::zidDevicesAddedSucceed);
    QSignalSpy tokenReady(oauth(), &OauthManager::accessTokenReady);
    // The operator clicks "Sign in" again once the token request is out (the
    // timer fires inside the exchange's wait).
    int secondPort = 0;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (secondPort || requestsTo("/zid/oauth/token") == 0)
            return;
        browser->follow = false;
        oauth()->zidLogin();
        secondPort = oauth()->port();
    });
    poll.start();
    EXPECT_FALSE(oauth()->zidLogin());
    ASSERT_TRUE(orvtest::waitFor([&] { return secondPort != 0; }, 10000));
    EXPECT_EQ(requestsTo("/zid/oauth/token"), 1);
    EXPECT_EQ(secondPort, 9243) << "the first receiver gave its port up at once";
    ASSERT_TRUE(orvtest::waitFor([&] { return browser->finished; }, 10000)) << "the held browser was answered";
    orvtest::pump(1500);
    EXPECT_EQ(succeed.size(), 0);
    EXPECT_EQ(tokenReady.size(), 0) << "the abandoned exchange went no further";
    EXPECT_FALSE(browser->lastPage.contains("You have signed in"));
    EXPECT_TRUE(store().getZIDAccessToken(kUser).isEmpty());
}

TEST_F(SignIn, takenPortGivesTheSecondPort)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 9243));
    const Outcome out = signIn();
    ASSERT_TRUE(browser->finished);
    EXPECT_EQ(oauth()->port(), 19243);
    ASSERT_FALSE(browser->opened.isEmpty());
    EXPECT_TRUE(QUrlQuery(browser->opened[0]).queryItemValue("state", QUrl::FullyDecoded)
                    .endsWith("&redirect_uri=http://127.0.0.1:19243/oauth2/callback"));
    EXPECT_TRUE(out.signals_.contains("succeed " + kEmail));
}

TEST_F(SignIn, missingSettingsSendNothing)
{
    writeSettings(false);
    QSignalSpy failed(oauth(), &OauthManager::zidDevicesAddedFailed);
    orvtest::LogCapture log;
    EXPECT_FALSE(oauth()->zidLogin());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(browser->opened.isEmpty());
    EXPECT_EQ(log.count("the cloud settings are missing in app.ini: Cloud/accountSiteGlobal"), 1);
    EXPECT_TRUE(oauth()->refreshToken(kUser, "a", "r").isEmpty());
    orvtest::pump(50);
    EXPECT_EQ(control("GET", "/cloud-account").value("counts").toObject().size(), 0);
}

// Refresh as a table: each row issues a token pair for a stored account
// (no browser), then refreshes it as the callers do.
TEST_F(SignIn, refreshAsATable)
{
    struct Case {
        const char* name;
        const char* tokenStyle;
        std::function<void(const QJsonObject& pair)> given;
        bool skipDbUpdate;
        bool stored; // the account has a row
        bool renewed;
        QList<bool> reauthChanges;
    };
    const std::vector<Case> cases = {
        {"success", "plain", {}, false, true, true, {}},
        {"tokens with + / =", "special", {}, false, true, true, {}},
        {"skipDbUpdate keeps the stored tokens", "plain", {}, true, true, true, {}},
        {"a failed row write still returns the tokens", "plain", {}, false, false, true, {}},
        {"other errors only fail",
         "plain",
         [](const QJsonObject&) {
             g_sim->control("POST", "/faults",
                            QJsonDocument(QJsonObject{{"kind", "status"}, {"status", 503}, {"path", "/zid/oauth/token"},
                                                         {"body", "{\"error\":\"temporarily_unavailable\"}"}})
                                .toJson()
                                .toStdString());
         },
         false, true, false, {}},
        {"invalid_grant marks the account once",
         "plain",
         [](const QJsonObject&) { control("POST", "/cloud-account", {{"revoke", kUser}}); },
         false, true, false, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        control("POST", "/cloud-account", {{"token_style", c.tokenStyle}});
        const QJsonObject pair = control("POST", "/cloud-account", {{"issue", kUser}});
        const QString access = pair["access_token"].toString(), refresh = pair["refresh_token"].toString();
        if (c.stored) {
            ASSERT_TRUE(store().writeZIDAccountToDB(kUser, kEmail, "", access, refresh));
        }
        if (c.given)
            c.given(pair);
        QSignalSpy changes(oauth(), &OauthManager::zidReauthRequiredChanged);
        const QStringList first = oauth()->refreshToken(kUser, access, refresh, c.skipDbUpdate);
        const QStringList second = c.renewed ? QStringList() : oauth()->refreshToken(kUser, access, refresh, c.skipDbUpdate);
        QList<bool> seen;
        for (const auto& args : changes)
            seen << args[1].toBool();
        EXPECT_EQ(seen, c.reauthChanges);
        EXPECT_EQ(oauth()->isZidReauthRequired(kUser), c.reauthChanges.value(0, false));
        if (!c.renewed) {
            EXPECT_TRUE(first.isEmpty());
            EXPECT_TRUE(second.isEmpty());
            continue;
        }
        const QJsonArray all = issued(kUser);
        ASSERT_EQ(all.size(), 2) << "one refresh, one new pair";
        EXPECT_EQ(first, (QStringList{all[1]["access_token"].toString(), all[1]["refresh_token"].toString()}));
        EXPECT_NE(first.value(1), refresh) << "rotated";
        if (c.stored) {
            EXPECT_EQ(store().getZIDRefreshToken(kUser), c.skipDbUpdate ? refresh : first.value(1));
        }
    }
    // A rejected account is cleared by the next successful refresh.
    control("POST", "/cloud-account", {{"token_style", "plain"}});
    const QJsonObject pair = control("POST", "/cloud-account", {{"issue", kUser}});
    QSignalSpy changes(oauth(), &OauthManager::zidReauthRequiredChanged);
    ASSERT_TRUE(oauth()->isZidReauthRequired(kUser));
    EXPECT_EQ(oauth()->refreshToken(kUser, pair["access_token"].toString(), pair["refresh_token"].toString(), true).size(),
              2);
    EXPECT_FALSE(oauth()->isZidReauthRequired(kUser));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0][1].toBool());
}

// Every stored account is refreshed and its devices listed again on a pool
// thread; the rows reach the database although the pass runs off the GUI
// thread.
TEST_F(SignIn, loadAllAccountsStoresTheirDevices)
{
    for (const QString& user : {kUser, QStringLiteral("zid-two")}) {
        const QJsonObject pair = control("POST", "/cloud-account", {{"issue", user}});
        ASSERT_TRUE(store().writeZIDAccountToDB(user, user + "@example.com", "https://a.example/x.png",
                                                pair["access_token"].toString(), pair["refresh_token"].toString()));
    }
    ASSERT_TRUE(store().writeZIDAccountToDB("zid-none", "none@example.com", "", "A", ""));
    // The pass emits from its pool thread: counted on this thread.
    QObject here;
    int finished = 0, signingIn = 0, succeed = 0, devices = 0;
    QObject::connect(oauth(), &OauthManager::zidAccountsLoadingFinished, &here, [&] { ++finished; }, Qt::QueuedConnection);
    QObject::connect(oauth(), &OauthManager::zidAccountSigningIn, &here, [&] { ++signingIn; }, Qt::QueuedConnection);
    QObject::connect(oauth(), &OauthManager::zidDevicesAddedSucceed, &here, [&] { ++succeed; }, Qt::QueuedConnection);
    QObject::connect(oauth(), &OauthManager::newZidDeviceAdded, &here, [&] { ++devices; }, Qt::QueuedConnection);
    orvtest::LogCapture log;
    oauth()->loadAllZidAccounts();
    oauth()->loadAllZidAccounts();
    ASSERT_TRUE(orvtest::waitFor([&] { return finished >= 1; }, 30000));
    orvtest::pump(200);
    EXPECT_EQ(finished, 1) << "the overlapping call emits nothing";
    EXPECT_EQ(log.count("another load is already in progress, skipping"), 1);
    EXPECT_EQ(log.count("missing tokens for userID = \"zid-none\""), 1);
    EXPECT_EQ(signingIn, 2);
    EXPECT_EQ(succeed, 2);
    EXPECT_EQ(devices, 4);
    EXPECT_EQ(store().getZIDDevicePort(kUser, "dev/a+1", false), 8080);
    EXPECT_EQ(store().getZIDDevicePort("zid-two", "dev-t", false), 82);
    for (const QString& user : {kUser, QStringLiteral("zid-two")})
        EXPECT_EQ(store().getZIDRefreshToken(user), issued(user).last()["refresh_token"].toString()) << user.toStdString();
    EXPECT_EQ(log.count("writeZIDDevicesToDB failed"), 0);
    store().removeZIDAccountHistory("zid-none");
}

// An account resolved by device id: the request names the id encoded, and
// the signals carry that account's own e-mail and tokens.
TEST_F(SignIn, oneDeviceOfAStoredAccount)
{
    const QJsonObject pair = control("POST", "/cloud-account", {{"issue", kUser}});
    ASSERT_TRUE(store().writeZIDAccountToDB(kUser, kEmail, "", pair["access_token"].toString(),
                                            pair["refresh_token"].toString()));
    QSignalSpy devices(oauth(), &OauthManager::newZidDeviceAdded);
    EXPECT_TRUE(oauth()->getThisZOLTCloudNASEntry(kUser, "dev/a+1"));
    EXPECT_EQ(requestsTo("/v1.2/device/dev%2Fa%2B1"), 1);
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0][1].toString(), kEmail);
    EXPECT_EQ(devices[0][2].toString(), pair["access_token"].toString());
    EXPECT_FALSE(oauth()->getThisZOLTCloudNASEntry("nobody", "dev/a+1")) << "no stored token, no request";
}


QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// One line per emission: device id, type, host name, LAN ports, login.
QStringList emitted(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& a : spy)
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(a[4].toString(), a[9].toString(), a[6].toString(), a[7].toString(), a[8].toString(),
                        a[11].toBool() ? "login" : "-", a[10].toString());
    return out;
}

// Device entries of the owned list, as the device API may send them: what
// is emitted, in which order, and which rows are written.
TEST_F(SignIn, deviceEntriesAsATable)
{
    const QString token = control("POST", "/cloud-account", {{"issue", kUser}})["access_token"].toString();
    struct Case {
        const char* name;
        const char* owned;
        QStringList emissions;
        QStringList rows;   // device ids with a row afterwards (user zid-op)
        QStringList noRows; // device ids without one
    };
    const Case cases[] = {
        {"a single object is a one-element list",
         R"({"device_id": "d1", "device_name": "One", "user_id": "zid-op", "packages": [{"name": "ORVProServer"}],
             "info": {"host_name": "h1", "zid_login_enabled": true},
             "local_services": [{"service_name": "WebAdministration", "internal_port": 81, "external_port": 9},
                                {"service_name": "WebAdministration", "internal_port": 82, "external_port": 9}]})",
         {"d1|ORV Pro|h1|82|0|login|myDevice"}, {"d1"}, {}},
        {"Pro and Center: two emissions, one row",
         R"([{"device_id": "d2", "user_id": "zid-op", "packages": [{"name": "ORVProServer", "status": "Enabled"},
             {"name": "ORVCenter", "status": "enabled"}], "info": {"host_name": "h2"},
             "local_services": [{"service_name": "Secured WebAdministration", "internal_port": 8443}]}])",
         {"d2|ORV Pro|h2|0|8443|-|myDevice", "d2|ORV Center|h2|0|8443|-|myDevice"}, {"d2"}, {}},
        {"Vodiz by version and display name",
         R"([{"device_id": "v3", "user_id": "zid-op", "packages": [{"name": "ORVVodizServer", "version": "V3.0.1"}]},
             {"device_id": "v2s", "user_id": "zid-op", "packages": [{"name": "ORVVodizServer", "version": "2.5",
              "display_name": " orv surveillance "}]},
             {"device_id": "v2", "user_id": "zid-op", "packages": [{"name": "ORVVodizServer", "version": "2.5",
              "display_name": "Vodiz"}]},
             {"device_id": "vx", "user_id": "zid-op", "packages": [{"name": "ORVVodizServer", "version": "beta"}]}])",
         {"v3|ORV Surveillance|NO_HOST_NAME|0|0|-|myDevice", "v2s|ORV Surveillance|NO_HOST_NAME|0|0|-|myDevice",
          "v2|ORV Vodiz|NO_HOST_NAME|0|0|-|myDevice", "vx|ORV Vodiz|NO_HOST_NAME|0|0|-|myDevice"},
         {"v3", "v2s", "v2", "vx"}, {}},
        {"package status: padded Enabled counts, disabled is skipped, none counts",
         R"([{"device_id": "s1", "user_id": "zid-op", "packages": [{"name": "ORVProServer", "status": "disabled"},
             {"name": "ORVCenter", "status": " Enabled "}]},
             {"device_id": "s2", "user_id": "zid-op", "packages": [{"name": "Vigmora"}]},
             {"device_id": "s3", "user_id": "zid-op", "packages": [{"name": "ORVProServer", "status": "disabled"}]}])",
         {"s1|ORV Center|NO_HOST_NAME|0|0|-|myDevice", "s2|ORV Surveillance|NO_HOST_NAME|0|0|-|myDevice"},
         {"s1", "s2"}, {"s3"}},
        {"a KDX model is KDX only",
         R"([{"device_id": "k1", "user_id": "zid-op", "packages": [{"name": "ORVProServer"}, {"name": "ORVCenter"}],
             "info": {"model_name": "KDX-400"}}])",
         {"k1|KDX|NO_HOST_NAME|0|0|-|myDevice"}, {"k1"}, {}},
        {"no device id: the name; no info: no host, no login",
         R"([{"device_name": "NameOnly", "user_id": "zid-op", "packages": [{"name": "ORVProServer"}]}])",
         {"NameOnly|ORV Pro|NO_HOST_NAME|0|0|-|myDevice"}, {"NameOnly"}, {}},
        {"only unrelated packages: nothing, still parsed",
         R"([{"device_id": "p1", "user_id": "zid-op", "packages": [{"name": "PrintServer"}, {"name": "orvproserver"}]}])",
         {}, {}, {"p1"}},
        {"an entry with an error is skipped, a null error is none",
         R"([{"device_id": "e1", "user_id": "zid-op", "error": {"code": 5}, "packages": [{"name": "ORVProServer"}]},
             {"device_id": "e2", "user_id": "zid-op", "error": null, "packages": [{"name": "ORVProServer"}]}])",
         {"e2|ORV Pro|NO_HOST_NAME|0|0|-|myDevice"}, {"e2"}, {"e1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("POST", "/cloud-account", {{"lists", QJsonObject{{kUser, QJsonObject{{"owned", json(c.owned)}}}}}});
        QSignalSpy spy(oauth(), &OauthManager::newZidDeviceAdded);
        EXPECT_TRUE(oauth()->getZOLTCloudNASEntries(token));
        EXPECT_EQ(emitted(spy), c.emissions);
        for (const QString& id : c.rows)
            EXPECT_NE(store().getZIDDevicePort(kUser, id, false), -1) << id.toStdString();
        for (const QString& id : c.noRows)
            EXPECT_EQ(store().getZIDDevicePort(kUser, id, false), -1) << id.toStdString();
    }
    // The row of an entry without info: no addresses, ports 0.
    EXPECT_EQ(store().getZIDDevicesConnectionMethod("NameOnly", false).value(0), ":0:0@enabled");
    EXPECT_EQ(store().getZIDDevicePort(kUser, "d1", true), 0);
    store().removeZIDDevicesConnectionHistory(kUser);
}

// A device the owned list does not know: the shared and organisation lists
// are fetched whole; the id goes into the path encoded.
TEST_F(SignIn, unknownOwnedDeviceFallsBackToTheOtherLists)
{
    const QString token = control("POST", "/cloud-account", {{"issue", kUser}})["access_token"].toString();
    control("POST", "/cloud-account",
            {{"lists", QJsonObject{{kUser, QJsonObject{{"organization", json(R"([{"device_id": "o1",
                "packages": [{"name": "ORVCenter"}]}])")}}}}}});
    QSignalSpy spy(oauth(), &OauthManager::newZidDeviceAdded);
    EXPECT_TRUE(oauth()->getZOLTCloudNASEntries(token, "no/pe+?#"));
    EXPECT_EQ(requestsTo("/v1.2/device/no%2Fpe%2B%3F%23"), 1);
    EXPECT_EQ(emitted(spy), (QStringList{"dev-s|ORV Surveillance|NO_HOST_NAME|81|0|-|sharedToMe",
                                         "o1|ORV Center|NO_HOST_NAME|0|0|-|organization"}));
    store().removeZIDDevicesConnectionHistory(kUser);
}

// The connection-method check is one request, the manager's and the
// application state's alike, at the device API of the configured site; the
// id is encoded in its path.
TEST_F(SignIn, checkIsEnabledAtTheConfiguredDeviceApi)
{
    EXPECT_EQ(store().zidCloudBaseUrl(), httpsBase()) << "the manager hands the store its device API";
    const QJsonObject pair = control("POST", "/cloud-account", {{"issue", kUser}});
    const QString token = pair["access_token"].toString();
    control("POST", "/cloud-account", {{"network", QJsonObject{{"dev/a+1", QJsonArray{"ddns"}}}}});
    orvtest::LogCapture log;
    EXPECT_FALSE(oauth()->checkIsEnabled("dev/a+1", token, "tethra_p2p"));
    EXPECT_TRUE(oauth()->checkIsEnabled("dev/a+1", token, "ddns"));
    EXPECT_EQ(requestsTo("/v1.2/device/dev%2Fa%2B1/network"), 2);
    EXPECT_EQ(log.count("[oauthManager] checkIsEnabled starting"), 2);
    EXPECT_FALSE(oauth()->checkIsEnabled("unknown", token, "ddns")) << "an error code";
    EXPECT_EQ(log.count("checkIsEnabled error code ="), 1);

    // The application state's check of a stored device goes to the same
    // place with the account's stored token, from its pool thread.
    ASSERT_TRUE(store().writeZIDAccountToDB(kUser, kEmail, "", token, pair["refresh_token"].toString()));
    ASSERT_TRUE(store().writeZIDDeviceToDB(kUser, "Hall", "dev/a+1", "", "192.168.1.10", 0, 8080, 0, 8443, "hall.ddns"));
    QSignalSpy checked(&store(), &AccountDeviceStore::zidDevicesConnectionMethodChecked);
    store().getZIDDevicesConnectionMethod("dev/a+1", true);
    ASSERT_TRUE(checked.wait(20000));
    const QStringList methods = checked.first().at(1).toStringList();
    EXPECT_EQ(methods.value(1), "Unavailable::@disabled");
    EXPECT_EQ(methods.value(2), "hall.ddns:0:0@enabled");
    EXPECT_EQ(requestsTo("/v1.2/device/dev%2Fa%2B1/network"), 4);

    // The China deployment's base follows the region.
    ZoltSetting::instance()->setZidRegion(QStringLiteral("China"));
    EXPECT_EQ(store().zidCloudBaseUrl(), httpsBase());
    ZoltSetting::instance()->setZidRegion(QStringLiteral("Global"));
    store().removeZIDDevicesConnectionHistory(kUser);
}

// A device row the database refuses: the screens still get the device, the
// pass goes on to the next list and account.
TEST_F(SignIn, failedDeviceRowWriteStillEmits)
{
    for (const QString& user : {kUser, QStringLiteral("zid-two")}) {
        const QJsonObject pair = control("POST", "/cloud-account", {{"issue", user}});
        ASSERT_TRUE(store().writeZIDAccountToDB(user, user + "@example.com", "", pair["access_token"].toString(),
                                                pair["refresh_token"].toString()));
    }
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("localDB")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TEMP TRIGGER refuseDevices BEFORE INSERT ON ZIDDevices "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")))
        << q.lastError().text().toStdString();
    QObject here;
    int finished = 0;
    QStringList devices;
    QObject::connect(oauth(), &OauthManager::zidAccountsLoadingFinished, &here, [&] { ++finished; },
                     Qt::QueuedConnection);
    QObject::connect(
        oauth(), &OauthManager::newZidDeviceAdded, &here,
        [&](const QString&, const QString&, const QString&, const QString&, const QString& id) { devices << id; },
        Qt::QueuedConnection);
    orvtest::LogCapture log;
    oauth()->loadAllZidAccounts();
    const bool done = orvtest::waitFor([&] { return finished >= 1; }, 30000);
    q.exec(QStringLiteral("DROP TRIGGER refuseDevices"));
    ASSERT_TRUE(done);
    orvtest::pump(100);
    devices.sort();
    EXPECT_EQ(devices, (QStringList{"dev-s", "dev-t", "dev/a+1", "dev/a+1"}));
    EXPECT_EQ(log.count("[oauthManager] writeZIDDevicesToDB failed, deviceName ="), 3);
    EXPECT_EQ(store().getZIDDevicePort(kUser, "dev/a+1", false), -1);
}

// Last in this program: the application quits while a loading pass waits
// for the first account's refresh; the pass stops there, before the next
// account, and says it finished.
TEST_F(SignIn, zQuitDuringALoadingPassStopsBetweenAccounts)
{
    for (const QString& user : {kUser, QStringLiteral("zid-two")}) {
        const QJsonObject pair = control("POST", "/cloud-account", {{"issue", user}});
        ASSERT_TRUE(store().writeZIDAccountToDB(user, user + "@example.com", "", pair["access_token"].toString(),
                                                pair["refresh_token"].toString()));
    }
    // The refresh is answered 20 s late (before the manager's own 30 s
    // limit): a pass that waited for the answer ends long after the bound
    // below, one that ends at the quit within milliseconds.
    g_sim->control("POST", "/faults", R"({"kind":"slow","delay":20,"path":"/zid/oauth/token","count":1})");
    QObject here;
    int finished = 0, devices = 0;
    QObject::connect(oauth(), &OauthManager::zidAccountsLoadingFinished, &here, [&] { ++finished; },
                     Qt::QueuedConnection);
    QObject::connect(oauth(), &OauthManager::newZidDeviceAdded, &here, [&] { ++devices; }, Qt::QueuedConnection);
    orvtest::LogCapture log;
    oauth()->loadAllZidAccounts();
    ASSERT_TRUE(orvtest::waitFor([&] { return requestsTo("/zid/oauth/token") >= 1; }, 10000));
    QElapsedTimer quitAt;
    quitAt.start();
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    ASSERT_TRUE(orvtest::waitFor([&] { return finished >= 1; }, 15000))
        << "the waiting request ends at the quit, not at its answer";
    EXPECT_LT(quitAt.elapsed(), 10000) << "the waiting request ends at the quit, not at its answer";
    orvtest::pump(3500);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(devices, 0);
    EXPECT_EQ(requestsTo("/zid/oauth/token"), 1) << "the second account is not refreshed";
    EXPECT_EQ(log.count("the application quits; stopped after 1 accounts"), 1);
}

// After the loading pass's quit: a connection-method check waiting on a
// stalled answer ends at the quit too.
TEST_F(SignIn, zzQuitEndsAWaitingConnectionMethodCheck)
{
    const QString token = control("POST", "/cloud-account", {{"issue", kUser}})["access_token"].toString();
    control("POST", "/cloud-account", {{"network", QJsonObject{{"dev-q", QJsonArray{"ddns"}}}}});
    // Answered 20 s late: a check that waited for the answer ends long
    // after the bound, one that ends at the quit (500 ms) well before it.
    g_sim->control("POST", "/faults", R"({"kind":"slow","delay":20,"path":"/v1.2/device/dev-q/network","count":1})");
    QTimer::singleShot(500, [] { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(oauth()->checkIsEnabled("dev-q", token, "ddns"));
    EXPECT_LT(clock.elapsed(), 10000);
}

} // namespace


int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, ORV_OAUTH_SCENARIO, g_sim);
}
