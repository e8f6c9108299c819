// Session boxes reached through a relay tunnel: the attempts against a
// scripted relay library (failures by state, token refresh, the bound of one
// attempt, abort, a tunnel that stands too late), the box being busy while a
// tunnel is built, the relayed session's time limit, and sign-ins through
// the library's loopback forwarder to the simulator's demo server. Without a
// relay library no tunnel is built at all. The account's tokens are refreshed by the simulator's
// account service (orvsim/cloud.py).
#include "dataservice_testsupport.h"
#include "oauth_testsupport.h"
#include "appstate/accountdevicestore.h"
#include "appstate/globaldata.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "discovery/discoverytypes.h"
#include "relay/relaylibrary.h"
#include "scriptedrelay.h"
#include "settings/listmodeltypes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using orvtest::LogCapture;

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

using ScriptedRelay = orvtest::ScriptedRelayLibrary;
using Step = ScriptedRelay::Step;

// A connect that fails and reports `state`; one that succeeds after `delayMs`.
Step fails(int state, std::function<void()> action = {})
{
    return Step{-1, state, 0, std::move(action)};
}
Step connects(int delayMs = 0)
{
    return Step{0, 0, delayMs};
}

const char* kUser = "zid-user-1";
const char* kDevice = "dev-0001";

// A scripted relay library whose tunnels forward over loopback to the
// simulator's demo server.
std::shared_ptr<ScriptedRelay> install(std::deque<Step> steps, int mode = 0)
{
    auto relay = std::make_shared<ScriptedRelay>(std::move(steps));
    relay->mode = mode;
    relay->forwardTo = g_sim->httpPort();
    orv::platform::setRelayLibrary(relay);
    return relay;
}

// The login fields of a device reached through the relay service.
void cloudLoginFields()
{
    ZoltDataService* s = ds();
    s->releaseFederateBox();
    s->setIsWebLogin(false);
    s->setIp(QStringLiteral("127.0.0.1"));
    s->setPort(1);
    s->setUseSSL(false);
    s->setUsername(QStringLiteral("admin"));
    s->setPassword(QStringLiteral("admin"));
    s->setUserID(QString::fromLatin1(kUser));
    s->setDeviceID(QString::fromLatin1(kDevice));
    s->setConnectingMethod(QStringLiteral("cloud"));
    ZoltDataService::RelayTiming t;
    t.attemptMs = 3000;
    t.retryPauseMs = 20;
    t.progressMs = 100;
    s->setRelayTiming(t);
}

// How the account service answers refreshes from now on.
enum class Refreshes { Fail, Succeed, Rejected };

// The account's stored tokens, freshly issued by the account service, and
// its refresh answers; the number of refreshes asked for so far comes from
// refreshCount().
void scriptRefresh(Refreshes mode)
{
    static QTemporaryDir dir;
    orvtest::pointOauthAt(*g_sim, dir.filePath(QStringLiteral("app.ini")));
    g_sim->control("DELETE", "/faults");
    // An account rejected by an earlier case is cleared the way the client
    // clears it: by a successful refresh.
    OauthManager* oauth = OauthManager::instance();
    if (oauth->isZidReauthRequired(QString::fromLatin1(kUser))) {
        const QJsonObject spare = orvtest::cloudControl(*g_sim, "POST", {{"issue", QString::fromLatin1(kUser)}});
        oauth->refreshToken(QString::fromLatin1(kUser), spare["access_token"].toString(),
                            spare["refresh_token"].toString(), true);
    }
    orvtest::cloudControl(*g_sim, "DELETE");
    g_sim->control("DELETE", "/faults");
    g_sim->control("DELETE", "/requests");
    const QJsonObject pair = orvtest::cloudControl(*g_sim, "POST", {{"issue", QString::fromLatin1(kUser)}});
    GlobalData::instance()->accountDevices().writeZIDAccountToDB(
        QString::fromLatin1(kUser), QStringLiteral("owner@example.com"), QString(), pair["access_token"].toString(),
        pair["refresh_token"].toString());
    if (mode == Refreshes::Rejected)
        orvtest::cloudControl(*g_sim, "POST", {{"revoke", QString::fromLatin1(kUser)}});
    if (mode == Refreshes::Fail)
        g_sim->control("POST", "/faults", R"({"kind":"status","status":500,"body":"","path":"/zid/oauth/token"})");
}

int refreshCount()
{
    return orvtest::simRequestsTo(*g_sim, QStringLiteral("/zid/oauth/token"));
}

// The access token of the n-th pair the service issued (0: the stored one).
std::string issuedAccess(int n)
{
    return orvtest::cloudIssued(*g_sim, QString::fromLatin1(kUser))
        .at(n)
        .toObject()
        .value(QStringLiteral("access_token"))
        .toString()
        .toStdString();
}

// Rejects the account's refresh tokens from now on (a revoked account).
void revokeAccount()
{
    orvtest::cloudControl(*g_sim, "POST", {{"revoke", QString::fromLatin1(kUser)}});
}

void prepareAccount()
{
    AccountDeviceStore& store = GlobalData::instance()->accountDevices();
    store.writeZIDDeviceToDB(QString::fromLatin1(kUser), QStringLiteral("Office NAS"), QString::fromLatin1(kDevice),
                             QString(), QStringLiteral("192.0.2.10"), 0, 8080, 0, 8443, QString());
}

} // namespace

TEST(RelayTunnel, WithoutARelayLibraryNoTunnelIsBuilt)
{
    orv::platform::setRelayLibrary(nullptr);
    scriptRefresh(Refreshes::Fail);
    cloudLoginFields();
    ZoltDataService* s = ds();
    LogCapture log;
    EXPECT_EQ(s->createArdunAgent(), -1);
    EXPECT_EQ(log.count(QStringLiteral("[P2P] Connection attempt")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Unexpected session state 0")), 1);
    EXPECT_EQ(log.count(QStringLiteral("All connection attempts failed")), 1);
    // The pre-flight refresh failed (the service answered 500) and went on.
    EXPECT_EQ(log.count(QStringLiteral("Token refresh failed, proceeding with existing token")), 1);
    EXPECT_FALSE(s->sessionBoxBusy());
    EXPECT_FALSE(s->relayConnecting());
}

TEST(RelayTunnel, FourNetworkFailuresThenASessionThroughTheTunnel)
{
    // The fifth attempt's tunnel forwards to the demo server.
    cloudLoginFields();
    auto relay = install({fails(6), fails(6), fails(6), fails(6), connects(), connects()});
    scriptRefresh(Refreshes::Succeed);
    ZoltDataService* s = ds();
    LogCapture log;
    EXPECT_EQ(s->createArdunAgent(), 1);
    EXPECT_EQ(refreshCount(), 1);
    EXPECT_EQ(relay->tokens(), std::vector<std::string>(5, issuedAccess(1)));
    EXPECT_EQ(relay->tunnelList(), (std::vector<std::pair<int, int>>{{0, 8080}}));
    EXPECT_EQ(relay->closes(), 4); // before attempts 2 to 5
    EXPECT_EQ(log.count(QStringLiteral("Network/ICE failure, retrying without token refresh")), 4);
    const int tunnelPort = int(s->port());
    EXPECT_GT(tunnelPort, 0);
    EXPECT_NE(tunnelPort, g_sim->httpPort()) << "the agent talks to the tunnel, not to the server";
    EXPECT_FALSE(s->sessionBoxBusy());
    EXPECT_FALSE(s->relayTimersActive()); // a direct tunnel has no time limit

    ASSERT_TRUE(s->authentication(false, -1));
    EXPECT_EQ(s->run(false), 0u);
    EXPECT_TRUE(orvtest::waitFor([&] { return s->quickDataReady() && s->cameraModel()->rowCount() == 4; }, 15000));
    EXPECT_GT(relay->forwardedConnections(), 0) << "the sign-in went through the tunnel";
    s->logout();
    EXPECT_EQ(relay->closes(), 5); // the release closed the tunnel
}

TEST(RelayTunnel, AuthenticationFailuresRefreshTheToken)
{
    cloudLoginFields();
    ZoltDataService* s = ds();
    {
        // Refreshed for the retry, which then succeeds.
        auto relay = install({fails(7), connects()});
        scriptRefresh(Refreshes::Succeed);
        EXPECT_EQ(s->createArdunAgent(), 1);
        EXPECT_EQ(refreshCount(), 2);
        EXPECT_EQ(relay->tokens(), (std::vector<std::string>{issuedAccess(1), issuedAccess(2)}));
        s->releaseFederateBox();
    }
    {
        // A rejected refresh token stops the retries and asks for the account.
        cloudLoginFields();
        // The account is revoked while the first tunnel is asked for.
        auto relay = install({fails(7, revokeAccount), connects()});
        scriptRefresh(Refreshes::Succeed);
        QSignalSpy reauth(s, &ZoltDataService::zidReauthRequiredOnConnect);
        EXPECT_EQ(s->createArdunAgent(), -1);
        EXPECT_EQ(relay->tokens().size(), 1u);
        ASSERT_TRUE(reauth.count() == 1 || reauth.wait(2000));
        EXPECT_EQ(reauth.at(0).at(0).toString(), QString::fromLatin1(kUser));
        EXPECT_EQ(reauth.at(0).at(1).toString(), QStringLiteral("Office NAS"));
        s->releaseFederateBox();
    }
    {
        // Rejected already before the first attempt: no tunnel is asked for.
        cloudLoginFields();
        auto relay = install({connects()});
        scriptRefresh(Refreshes::Rejected);
        EXPECT_EQ(s->createArdunAgent(), -1);
        EXPECT_TRUE(relay->tokens().empty());
        s->releaseFederateBox();
    }
    {
        // Any other state ends the retries at once.
        cloudLoginFields();
        auto relay = install({fails(3), connects()});
        scriptRefresh(Refreshes::Fail);
        EXPECT_EQ(s->createArdunAgent(), -1);
        EXPECT_EQ(relay->tokens().size(), 1u);
        s->releaseFederateBox();
    }
}

TEST(RelayTunnel, BusyWhileBuildingAbortAndTheBoundOfAnAttempt)
{
    ZoltDataService* s = ds();
    scriptRefresh(Refreshes::Fail);
    {
        // The box is not released while its tunnel is being built.
        cloudLoginFields();
        auto relay = install({connects(400)});
        LogCapture log;
        bool keptDuringWait = false;
        QTimer::singleShot(100, s, [&] {
            IFederateBox* before = s->federateBox();
            s->releaseFederateBox();
            keptDuringWait = before && s->federateBox() == before && s->sessionBoxBusy();
        });
        EXPECT_EQ(s->createArdunAgent(), 1);
        EXPECT_TRUE(keptDuringWait);
        EXPECT_EQ(log.count(QStringLiteral("release federate box skipped: box busy, p2pConnecting: true")), 1);
        s->releaseFederateBox();
        EXPECT_EQ(s->federateBox(), nullptr);
    }
    {
        // A cancelled sign-in ends the wait; the tunnel that stands later
        // is closed.
        cloudLoginFields();
        auto relay = install({connects(600)});
        LogCapture log;
        // Cancelled once the tunnel is being built: a fixed delay could end
        // within the token refresh before it on a loaded machine, where the
        // sign-in does not listen for it yet.
        QTimer cancel;
        cancel.setInterval(5);
        QObject::connect(&cancel, &QTimer::timeout, s, [&] {
            if (relay->tokens().empty())
                return;
            cancel.stop();
            emit s->abortLoopExec();
        });
        cancel.start();
        EXPECT_EQ(s->createArdunAgent(), -1);
        EXPECT_EQ(log.count(QStringLiteral("application quitting while connecting")), 1);
        EXPECT_FALSE(s->sessionBoxBusy());
        EXPECT_TRUE(orvtest::waitFor([&] { return relay->closes() == 1; }, 3000));
        s->releaseFederateBox();
    }
    {
        // An attempt is waited for only so long; progress lines meanwhile.
        cloudLoginFields();
        ZoltDataService::RelayTiming t;
        t.attemptMs = 300;
        t.retryPauseMs = 20;
        t.progressMs = 100;
        s->setRelayTiming(t);
        auto relay = install({connects(900)});
        LogCapture log;
        EXPECT_EQ(s->createArdunAgent(), -1);
        EXPECT_EQ(log.count(QStringLiteral("no tunnel within")), 1);
        EXPECT_GE(log.count(QStringLiteral("still connecting after")), 1);
        EXPECT_TRUE(orvtest::waitFor([&] { return relay->closes() == 1; }, 3000));
        s->releaseFederateBox();
    }
}

TEST(RelayTunnel, RelayedSessionIsLimitedAndItsReleaseStopsTheTimers)
{
    ZoltDataService* s = ds();
    scriptRefresh(Refreshes::Fail);
    cloudLoginFields();
    ZoltDataService::RelayTiming t;
    t.retryPauseMs = 20;
    t.warningMs = 100;
    t.timeoutMs = 5000;
    s->setRelayTiming(t);
    auto relay = install({connects()}, 2);
    QSignalSpy warning(s, &ZoltDataService::relayDisconnectTimer90sLeft);
    EXPECT_EQ(s->createArdunAgent(), 1);
    EXPECT_TRUE(s->relayTimersActive());
    EXPECT_TRUE(warning.wait(2000));
    s->releaseFederateBox();
    EXPECT_FALSE(s->relayTimersActive());
    EXPECT_EQ(relay->closes(), 1);
}

TEST(RelayTunnel, AnAuthFailureAndANetworkFailureThenARelayedSignInThroughTheTunnel)
{
    // 7: the token is refreshed for the retry; 6: retried as it is; then a
    // tunnel relayed through the service (mode 2), through which the agent
    // signs in to the demo server.
    cloudLoginFields();
    auto relay = install({fails(7), fails(6), connects()}, 2);
    scriptRefresh(Refreshes::Succeed);
    ZoltDataService* s = ds();
    LogCapture log;
    EXPECT_EQ(s->createArdunAgent(), 1);
    EXPECT_EQ(refreshCount(), 2); // before the first attempt and after the 7
    EXPECT_EQ(relay->tokens(), (std::vector<std::string>{issuedAccess(1), issuedAccess(2), issuedAccess(2)}));
    EXPECT_EQ(log.count(QStringLiteral("[P2P] Auth error detected, refreshing token before retry")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[P2P] Token refreshed for retry")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Network/ICE failure, retrying without token refresh")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[P2P] Connection succeeded on attempt 3")), 1);
    EXPECT_TRUE(s->relayTimersActive()) << "a relayed session is limited";
    EXPECT_EQ(TethraP2PManager::instance()->getP2PConnectionMode(QString::fromLatin1(kDevice)), 2);

    ASSERT_TRUE(s->authentication(false, -1));
    EXPECT_EQ(s->run(false), 0u);
    EXPECT_TRUE(orvtest::waitFor([&] { return s->quickDataReady() && s->cameraModel()->rowCount() == 4; }, 15000));
    EXPECT_GT(relay->forwardedConnections(), 0);
    s->logout();
    EXPECT_FALSE(s->relayTimersActive());
    EXPECT_EQ(relay->closes(), 3);
    EXPECT_EQ(TethraP2PManager::instance()->getP2PConnectionState(QString::fromLatin1(kDevice)), -1);
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, prepareAccount);
}
