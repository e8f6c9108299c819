// The account loading pass (OauthManager::loadAllZidAccounts) over 10 stored
// accounts, each with 200 devices in each of its three lists (owned, shared
// with it, its organisation's), from the simulator's account service over
// HTTPS. Prints the wall time from the call to zidAccountsLoadingFinished,
// the device signals, the device rows in the database and the GUI thread's
// longest stall (a 10 ms timer), for each of three passes. Not a test.
#include "dataservice_testsupport.h"
#include "oauth_testsupport.h"

#include "appstate/accountdevicestore.h"
#include "appstate/globaldata.h"
#include "discovery/oauthmanager.h"
#include "settings/zoltsetting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Together with the three lists per account this makes 10 x 3 x 200 = 6000 device entries.
constexpr int kAccounts = 10;
constexpr int kDevicesPerList = 200;

// The id joins account, list and index, such as "u3-shared-17", so no two entries of the whole
// scenario share one and none can replace another's row by its id.
QJsonArray deviceList(int account, const char* list)
{
    QJsonArray out;
    for (int n = 0; n < kDevicesPerList; ++n) {
        const QString id = QStringLiteral("u%1-%2-%3").arg(account).arg(QLatin1String(list)).arg(n);
        out.append(QJsonObject{
            {"device_id", id},
            {"device_name", "Cloud " + id},
            {"user_id", QStringLiteral("zid-%1").arg(account)},
            {"packages", QJsonArray{QJsonObject{{"name", "ORVProServer"}, {"status", "Enabled"}}}},
            {"local_services", QJsonArray{QJsonObject{{"service_name", "WebAdministration"},
                                                      {"internal_port", 8080}, {"external_port", 18080}}}},
            {"info", QJsonObject{{"host_name", "nas-" + id},
                                 {"lan_ips", QJsonArray{QJsonObject{{"ipv4", "192.168.1.10"}}}},
                                 {"zid_login_enabled", true}}}});
    }
    return out;
}

// Lays the accounts over the "demo" base scenario. The user ids "zid-0" to "zid-9" have to match
// those main() issues tokens for.
QString writeScenario(const QTemporaryDir& dir)
{
    QJsonArray users;
    for (int a = 0; a < kAccounts; ++a)
        users.append(QJsonObject{{"user_id", QStringLiteral("zid-%1").arg(a)},
                                 {"emails", QJsonArray{QJsonObject{{"email", QStringLiteral("u%1@example.com").arg(a)},
                                                                   {"is_primary", true}}}},
                                 {"owned", deviceList(a, "owned")},
                                 {"shared", deviceList(a, "shared")},
                                 {"organization", deviceList(a, "org")}});
    const QJsonObject scenario{{"base", "demo"}, {"cloud", QJsonObject{{"account", QJsonObject{{"users", users}}}}}};
    const QString path = dir.filePath(QStringLiteral("accounts.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
    return path;
}

// Gives -1 when the query fails, which tells an error from an empty table's 0.
int deviceRows()
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("localDB")));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM ZIDDevices")) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared before the client and the simulator, so the directory with their files is removed
    // after both are gone.
    QTemporaryDir home;
    const auto app = orvtest::startQuietBenchClient(argc, argv, home);
    if (!app)
        return 2;
    auto sim = orvsim::Simulator::start(writeScenario(home).toStdString());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list with the simulator's alone. It has to be in place before the
    // first HTTPS request, or the simulator's certificate would be rejected.
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    ZoltSetting::instance()->setZidRegion(QStringLiteral("Global"));
    OauthManager* oauth = OauthManager::instance();
    orvtest::pointOauthAt(*sim, home.filePath(QStringLiteral("app.ini")));
    AccountDeviceStore& store = GlobalData::instance()->accountDevices();
    // Issues each account a token pair and stores it directly, so the pass finds ten signed-in
    // accounts without a browser. Exit code 3 means such a write failed.
    for (int a = 0; a < kAccounts; ++a) {
        const QString user = QStringLiteral("zid-%1").arg(a);
        const QJsonObject pair = orvtest::cloudControl(*sim, "POST", {{"issue", user}});
        if (!store.writeZIDAccountToDB(user, QStringLiteral("u%1@example.com").arg(a), QString(),
                                       pair.value("access_token").toString(), pair.value("refresh_token").toString()))
            return 3;
    }

    qint64 worstStall = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(10);
    // The excess over the 10 ms interval counts as the stall: a gap of 35 ms between two ticks
    // gives 25. A tick that comes early gives a negative value, which the maximum drops.
    QObject::connect(&probe, &QTimer::timeout, [&] { worstStall = std::max(worstStall, tick.restart() - 10); });
    int devices = 0;
    bool finished = false;
    // Queued to an object of the GUI thread, both handlers run there, so the plain counters need
    // no lock even when the signals come from a pool thread. The wait below has to run the event
    // loop for them to arrive.
    QObject::connect(oauth, &OauthManager::newZidDeviceAdded, app.get(), [&] { ++devices; }, Qt::QueuedConnection);
    QObject::connect(oauth, &OauthManager::zidAccountsLoadingFinished, app.get(), [&] { finished = true; },
                     Qt::QueuedConnection);

    std::printf("loadAllZidAccounts: %d accounts x 3 lists x %d devices\n", kAccounts, kDevicesPerList);
    // Nothing is cleared between passes: the second and third meet the accounts and device rows
    // the first left behind.
    for (int pass = 1; pass <= 3; ++pass) {
        devices = 0;
        finished = false;
        worstStall = 0;
        QElapsedTimer clock;
        clock.start();
        // Restarted right before the timer, so that the time since the last pass's final tick is
        // not taken for a stall.
        tick.start();
        probe.start();
        oauth->loadAllZidAccounts();
        // Allows ten minutes per pass.
        const bool done = orvtest::waitFor([&] { return finished; }, 600000);
        probe.stop();
        std::printf("pass %d: %s in %lld ms, %d device signals, %d device rows, GUI longest stall %lld ms\n", pass,
                    done ? "finished" : "NOT finished", static_cast<long long>(clock.elapsed()), devices,
                    deviceRows(), static_cast<long long>(worstStall));
        // Shows each result at once even when stdout is a pipe, since the next pass may take
        // minutes.
        std::fflush(stdout);
        // A pass that timed out may still be running, and a further call would overlap it and
        // measure nothing useful.
        if (!done)
            return 1;
    }
    return 0;
}
