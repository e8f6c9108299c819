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
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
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
        for (const QString& user : {kUser, QStringLiteral("zid-two")})
            GlobalData::instance()->accountDevices().removeZIDAccountHistory(user);
        browser = std::make_unique<orvtest::Browser>();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), browser.get(), "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        oauth()->resetOauthManager();
        orvtest::pump(20);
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
        if (c.stored)
            ASSERT_TRUE(store().writeZIDAccountToDB(kUser, kEmail, "", access, refresh));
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
        if (c.stored)
            EXPECT_EQ(store().getZIDRefreshToken(kUser), c.skipDbUpdate ? refresh : first.value(1));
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

} // namespace


int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, ORV_OAUTH_SCENARIO, g_sim);
}
