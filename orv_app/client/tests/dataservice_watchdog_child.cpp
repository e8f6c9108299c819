// Child program of the watchdog test: a data service whose watchdog ticks
// every 20 ms, and a GUI thread that works for a while and then stops as the
// mode says. The parent reads the exit code, the output and the database.
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    GlobalData* gd = GlobalData::instance();
    if (!gd->createLocalDatabase())
        return 2;
    ZoltDataService* ds = ZoltDataService::instance();
    ds->setRestoreJSON(QStringLiteral("restore-") + mode);
    ZoltDataService::WatchdogLimits limits;
    limits.freezeTicks = 150; // 3 s of 20 ms ticks; the heartbeat comes every second
    if (mode == QLatin1String("memory")) {
        ZoltDataService::HostFlags flags;
        flags.isDuvra = [] { return true; };
        ZoltDataService::setHostFlags(flags);
        limits.residentMB = [] { return qint64(6145); };
    }
    ds->setWatchdogLimits(limits);
    ds->startWatchdog(20, 0);
    if (mode == QLatin1String("quit")) {
        gd->terminateApp();
        return 3;
    }
    // A live GUI thread keeps the watchdog quiet.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 4000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::printf("alive\n");
    std::fflush(stdout);
    if (mode == QLatin1String("freeze-writing")) {
        // Frozen inside a write transaction of the GUI thread's connection.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("localDB"));
        QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
        QSqlQuery(db).exec(QStringLiteral("INSERT OR REPLACE INTO setting (key, value) VALUES ('held', '1')"));
    }
    // Longer than the dump writer may spend on gdb (60 s): only the watchdog
    // ends a frozen child.
    QThread::sleep(mode == QLatin1String("disabled") ? 5 : 90);
    std::printf("woke\n");
    return 0;
}
