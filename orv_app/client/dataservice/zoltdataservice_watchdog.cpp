// The hang and memory watchdog: a thread of its own counts one-second ticks
// that the GUI thread's heartbeat resets; a GUI thread silent for too long, or
// a process over its memory limit, ends the client after saving the restore
// state on the watchdog's own database connection.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "crash/crashdump.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr int kFrozenExitCode = 70;

qint64 residentMBFromProc()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Writes the restore state into the "setting" table on a connection of this
// thread: the GUI thread's connection may be held by the frozen thread.
void storeRestoreState(const QString& text)
{
    GlobalData* gd = GlobalData::instance();
    if (!gd)
        return;
    const QString name = QStringLiteral("watchdog-restore");
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(gd->databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.isOpen() && !db.open()) {
            qCritical() << "restore state not saved:" << db.lastError().text();
            return;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO setting (key, value) VALUES (?, ?)"));
        q.addBindValue(QStringLiteral("restoreState"));
        q.addBindValue(text);
        if (!q.exec())
            qCritical() << "restore state not saved:" << q.lastError().text();
        db.close();
    }
}

} // namespace

void ZoltDataService::setRestoreJSON(const QString& text)
{
    QMutexLocker lock(&m_restoreMutex);
    m_restoreJSON = text;
}

QString ZoltDataService::restoreJSON() const
{
    QMutexLocker lock(&m_restoreMutex);
    return m_restoreJSON;
}

void ZoltDataService::setWatchdogLimits(const WatchdogLimits& limits)
{
    QMutexLocker lock(&m_limitsMutex);
    m_limits = limits;
}

void ZoltDataService::startWatchdog(int tickMs, int firstTickDelayMs)
{
    if (m_watchdogThread) {
        // Already made by the constructor: only the timing changes.
        if (QTimer* timer = m_watchdogTimer) {
            m_watchdogCalls->post([timer, tickMs, firstTickDelayMs] {
                timer->stop();
                timer->setInterval(tickMs);
                QTimer::singleShot(firstTickDelayMs, timer, [timer] { timer->start(); });
            });
        }
        return;
    }
    m_watchdogThread = new QThread(this);
    m_watchdogThread->setObjectName(QStringLiteral("Watchdog"));
    m_watchdogTimer = new QTimer;
    m_watchdogTimer->setInterval(tickMs);
    m_watchdogTimer->moveToThread(m_watchdogThread);
    connect(
        m_watchdogTimer, &QTimer::timeout, m_watchdogTimer, [this] { watchdogTick(); }, Qt::DirectConnection);
    connect(m_watchdogThread, &QThread::finished, m_watchdogTimer, &QObject::deleteLater);
    // Made before the thread starts; the first tick's delay is set up on the
    // thread itself, so nothing of this call crosses in a block of Qt's.
    m_watchdogCalls = std::make_unique<sessionbox::ThreadCalls>(m_watchdogThread);
    if (qEnvironmentVariableIsEmpty("DISABLE_HANG_DETECT"))
        m_watchdogThread->start(QThread::HighestPriority);
    QTimer* timer = m_watchdogTimer;
    m_watchdogCalls->post([timer, firstTickDelayMs] {
        QTimer::singleShot(firstTickDelayMs, timer, [timer] { timer->start(); });
    });
}

void ZoltDataService::watchdogTick()
{
    WatchdogLimits limits;
    {
        QMutexLocker lock(&m_limitsMutex);
        limits = m_limits;
    }
    const HostFlags& host = hostFlagsForWatchdog();
    GlobalData* gd = GlobalData::instance();
    const qint64 n = ++m_guiStallTicks;
    const bool shutting = m_shuttingDown.load();
    if (n >= limits.freezeTicks || (shutting && n >= 10)) {
        m_guiStallTicks = 0;
        qCritical().noquote() << "app freezed." << (gd ? gd->executeTime() : QString());
        if (!shutting)
            orv::platform::writeFreezeDump(getpid());
        // An older Duvra desktop restores its own state.
        static const QRegularExpression oldDuvra(QStringLiteral("^[1-3]\\..+\\..+"));
        const QString duvra = limits.duvraVersion ? limits.duvraVersion() : (gd ? gd->getDuvraVersion() : QString());
        if (!oldDuvra.match(duvra).hasMatch())
            storeRestoreState(restoreJSON());
        GlobalData::instance()->terminateApp(kFrozenExitCode);
        return;
    }
    const qint64 mb = limits.residentMB ? limits.residentMB() : residentMBFromProc();
    const qint64 uptime = limits.uptimeSecs ? limits.uptimeSecs() : (gd ? gd->msecsSinceStart() / 1000 : 0);
    const bool over =
        (host.isVYN() && uptime > 86400 && mb > 1820) || ((host.isDuvra() || host.isDaros()) && mb > 6144);
    if (over) {
        qCritical().noquote() << "rss usage over limit: " << mb;
        storeRestoreState(restoreJSON());
        GlobalData::instance()->terminateApp(kFrozenExitCode);
    }
}
