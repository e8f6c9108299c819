// Entering the local multi-server mode for a profile of ten members of the
// simulator's profile scenario: four reached through the relay (the scripted
// relay library's connect takes 2 s, its tunnels forward to daros1), three
// plain-HTTP members probed for a forced HTTPS upgrade (one upgrades) and
// three HTTPS members. Prints, per pass, the time to the data service's
// quickDataReady, the GUI thread's longest stall (a 10 ms timer) over the
// entry and the first 10 s of sign-ins, and the member notices received.
// Not a test.
#include "dataservice_testsupport.h"
#include "oauth_testsupport.h"
#include "scriptedrelay.h"

#include "appstate/accountdevicestore.h"
#include "discovery/localmultiservercontrol.h"
#include "relay/relaylibrary.h"
#include "sessionbox/clocalmultisevermanager.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The same id goes into the account row, the token request, the device rows and the owner field of
// the relayed members, so all of them refer to one account.
constexpr char kUser[] = "zid-user-1";
constexpr int kRelayed = 4;
constexpr int kConnectDelayMs = 2000;

// Writes one member into the login profile under a fresh GUID, so a port that is already listed
// still becomes a separate member. The single port fills both port arguments. A device id makes
// the member a relayed one and also fills the label and the owning account; without it those three
// fields stay empty.
void addMember(const QString& profile, const char* name, int port, bool ssl, const QString& device = {})
{
    GlobalData* gd = GlobalData::instance();
    const QString p = QString::number(port);
    gd->loginProfiles().writeServerToLoginProfile(profile, gd->createGUID(), "127.0.0.1", p, p, ssl, "admin", "admin",
                                                  name, "linux", "ORV Pro", "orvpro", "20240601", "2.1.0.0",
                                                  "ORV-SIM-2", name, device,
                                                  device.isEmpty() ? QString() : QStringLiteral("Cloud NAS"),
                                                  device.isEmpty() ? QString() : QString::fromLatin1(kUser));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const auto app = orvtest::startQuietBenchClient(argc, argv, home);
    if (!app)
        return 2;
    CArdunAgent::CurlGlobalInit();
    auto sim = orvsim::Simulator::start("profile");
    // The simulator's CA is announced twice: OpenSSL reads this variable, while Qt's sockets take
    // the default configuration set below. Both have to be in place before the first connection,
    // as a new Qt default does not reach sockets that already exist.
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    orvtest::pointOauthAt(*sim, home.filePath(QStringLiteral("app.ini")));
    const QJsonObject pair = orvtest::cloudControl(*sim, "POST", {{"issue", QString::fromLatin1(kUser)}});
    AccountDeviceStore& store = GlobalData::instance()->accountDevices();
    store.writeZIDAccountToDB(kUser, "owner@example.com", QString(), pair["access_token"].toString(),
                              pair["refresh_token"].toString());

    ZoltDataService* s = ZoltDataService::instance();
    // Exit code 2 stands for a failed setup, 1 for a pass that never became ready.
    auto* c = qobject_cast<QLocalMultiServerControl*>(s->localMultiServerControl());
    if (!c)
        return 2;
    std::printf("local multi-server entry: 10 members, %d relayed (connect %d ms), 3 probed, 3 HTTPS\n", kRelayed,
                kConnectDelayMs);
    for (int pass = 1; pass <= 3; ++pass) {
        std::deque<orvtest::ScriptedRelayLibrary::Step> steps;
        // One step per relayed member. Four connects of 2000 ms take 8000 ms when run one after
        // another, a figure to hold the printed times against.
        for (int i = 0; i < kRelayed; ++i)
            steps.push_back({0, 0, kConnectDelayMs});
        auto relay = std::make_shared<orvtest::ScriptedRelayLibrary>(steps);
        relay->forwardTo = sim->httpPort("daros1");
        orv::platform::setRelayLibrary(relay);

        GlobalData* gd = GlobalData::instance();
        const QString profile = gd->createGUID();
        gd->loginProfiles().updateLoginProfile(profile, QStringLiteral("Bench %1").arg(pass), true);
        for (int i = 0; i < kRelayed; ++i) {
            // The pass number is part of the id, as in dev-2-0, so a later pass does not reuse the
            // device rows of an earlier one.
            const QString device = QStringLiteral("dev-%1-%2").arg(pass).arg(i);
            store.writeZIDDeviceToDB(kUser, "Cloud NAS", device, QString(), "192.0.2.10", 0, 8080, 0, 8443, QString());
            addMember(profile, "relayed", 8080, false, device);
        }
        addMember(profile, "plain1", sim->httpPort("plain1"), false);
        addMember(profile, "daros1", sim->httpPort("daros1"), false);
        addMember(profile, "daros1 again", sim->httpPort("daros1"), false);
        addMember(profile, "plain1 secure", sim->httpsPort("plain1"), true);
        addMember(profile, "daros1 secure", sim->httpsPort("daros1"), true);
        addMember(profile, "plain1 secure again", sim->httpsPort("plain1"), true);
        s->setLoginProfileGUID(profile);

        int notices = 0, upgraded = 0;
        // The connections end with this object at the end of the pass. Without it the lambdas
        // would outlive the counters they hold by reference.
        QObject ctx;
        QObject::connect(c, &QLocalMultiServerControl::localMultiServerNotify, &ctx, [&] { ++notices; });
        QObject::connect(c, &QLocalMultiServerControl::serversRedirectedToHttps, &ctx,
                         [&](const QStringList& names) { upgraded += int(names.size()); });
        qint64 worstStall = 0;
        QElapsedTimer tick;
        QTimer probe;
        probe.setInterval(10);
        // The stall is the gap between two ticks less the 10 ms interval: a gap of 250 ms counts
        // as 240.
        QObject::connect(&probe, &QTimer::timeout, [&] { worstStall = std::max(worstStall, tick.restart() - 10); });
        QElapsedTimer clock;
        clock.start();
        // The tick clock must run before the probe starts, since the first timeout already
        // restarts it and reads the elapsed time.
        tick.start();
        probe.start();
        // The call runs on the GUI thread, so time it blocks shows up as a long gap at the next
        // probe tick.
        const bool entered = c->enterLocalMultiServerMode(profile);
        const bool ready = entered && orvtest::waitFor([&] { return s->quickDataReady(); }, 60000);
        const qint64 toReady = clock.elapsed();
        // The sign-ins start after toReady has been taken and so do not count towards it.
        if (auto* box = dynamic_cast<CLocalMultiSeverManager*>(s->federateBox()))
            box->Start(-1);
        orvtest::pump(10000);
        probe.stop();
        std::printf("pass %d: quickDataReady %s after %lld ms, %d upgraded to HTTPS, GUI longest stall %lld ms, "
                    "%d member notices in the first 10 s\n",
                    pass, ready ? "true" : "NOT reached", static_cast<long long>(toReady), upgraded,
                    static_cast<long long>(worstStall), notices);
        std::fflush(stdout);
        // The relay library stays installed while the two seconds of events after the logout are
        // handled, and is removed only then.
        s->logout();
        s->releaseFederateBox();
        orvtest::pump(2000);
        orv::platform::setRelayLibrary(nullptr);
        if (!ready)
            return 1;
    }
    orvtest::endDataServiceSession();
    // The simulator goes after the client session has ended, and libcurl's global cleanup comes
    // last because nothing may use the library after it.
    sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return 0;
}
