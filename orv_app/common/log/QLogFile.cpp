/*
 * Keeps a debug log and a user history as two rotating spdlog files and routes Qt messages into
 * the first. init chooses the file names, tightens the folders, queues the start-up clean-up and
 * creates the loggers; the Qt handler goes in last, once everything it reads has been published.
 * From then on a message is redacted, trimmed and logged, and at most once in six hours one also
 * queues a size clean-up on the thread pool. Loggers, budgets and the last clean-up time are
 * atomics, while paths and folders sit behind one mutex. The destructor removes the handler first
 * and shuts spdlog down last.
 */
#include "QLogFile.h"

#include "LogCleanup.h"
#include "LogRedaction.h"
#include "PrivateFiles.h"

#include <crash/crashdump.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QThreadPool>

#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

// Debug lines carry level and thread id; history lines only time and text.
constexpr char kDebugPattern[] = "[%L][%C/%m/%d %H:%M:%S.%e][%t] %v";
constexpr char kHistoryPattern[] = "[%Y/%m/%d %H:%M:%S.%e] %v";
constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kDebugLogMaxSize = 10485760;
constexpr std::size_t kDebugLogBackups = 5;
constexpr std::size_t kHistoryMaxSize = 5242880;
constexpr std::size_t kHistoryBackups = 3;
constexpr int kAgentLogCount = 301;
constexpr qint64 kSizeCleanupPeriodSecs = 21600;
// 200 MiB and 100 MiB; init also uses them as the two-to-one ratio for splitting a configured
// total.
constexpr std::uint64_t kDefaultDumpBudget = 209715200ULL;
constexpr std::uint64_t kDefaultLogBudget = 104857600ULL;
constexpr char kResolvedBy[] = "active-name-mtime-lexicographical";

// Shared by the message handler (any thread), the active-log lookup and the
// history writer. The loggers are atomics so that the handler never locks; the
// texts below change only in init and the destructor and are read under the
// mutex by the rare paths that need them.
std::atomic<std::shared_ptr<spdlog::logger>> g_debugLog;
std::atomic<std::shared_ptr<spdlog::logger>> g_userLog;
std::atomic<QLogFile*> g_instance{nullptr};
// With both budgets at zero the handler skips the periodic size clean-up.
std::atomic<std::uint64_t> g_dumpBudget{0};
std::atomic<std::uint64_t> g_logBudget{0};
// Seconds since the epoch. init sets it to the current time, so the first periodic clean-up comes
// a full period after start.
std::atomic<qint64> g_lastSizeCleanup{0};

struct Published {
    QMutex mutex;
    QString debugLogPath;
    QString historyPath;
    QString logFolder;
    QString historyFolder;
    // automationDir counts only while this flag is set.
    bool automationOverride = false;
    QString automationDir;
};
Published& published()
{
    // Built on first use; the language guarantees that concurrent first calls construct it once.
    static Published p;
    return p;
}

// Current debug log and history file with their rotated backups; the log pass
// of a size clean-up never deletes these.
QSet<QString> currentFiles(const QString& debugLog, const QString& history)
{
    QSet<QString> out;
    auto add = [&out](const QString& path, int backups) {
        if (path.isEmpty())
            return;
        const QFileInfo fi(path);
        out.insert(fi.absoluteFilePath());
        const QString folder = fi.absolutePath();
        for (int i = 1; i <= backups; ++i) {
            // Has to match the names spdlog gives on rotation: app_1.log yields app_1.1.log up to
            // app_1.5.log for five backups.
            out.insert(folder + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.') + QString::number(i) +
                       QLatin1Char('.') + fi.suffix());
        }
    };
    add(debugLog, int(kDebugLogBackups));
    add(history, int(kHistoryBackups));
    return out;
}

std::unique_ptr<spdlog::formatter> makeFormatter(const char* pattern)
{
    return std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, kLineEnd);
}

} // namespace

QLogFile::QLogFile(QObject* parent) : QObject(parent) {}

QLogFile::~QLogFile()
{
    qInstallMessageHandler(nullptr);
    QLogFile* self = this;
    // Clears the pointer only if it still names this object, so a newer instance stays registered.
    g_instance.compare_exchange_strong(self, nullptr);
    orv::platform::setCrashLogFile(nullptr, 0);
    g_debugLog.store(nullptr);
    g_userLog.store(nullptr);
    {
        QMutexLocker lock(&published().mutex);
        published().debugLogPath.clear();
        published().historyPath.clear();
    }
    // Also ends the periodic flush thread that init started.
    spdlog::shutdown();
}

QString QLogFile::baseName()
{
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    // Without an application object Qt cannot tell the path, so it is read from the process's own
    // link in /proc.
    if (path.isEmpty())
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QString name = QFileInfo(path).fileName().toLower();
    // "Orv Client.exe" ends up as "orvclient". activeLogInfo searches by this same name, so a
    // change here must suit both uses.
    name.remove(QLatin1Char(' '));
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    return name;
}

// Returns false when either logger cannot be created; the Qt handler is then not installed, though
// the start-up clean-up has already been queued.
bool QLogFile::init(const QString& folder)
{
    const QString base = baseName();

    const QString countVar = qEnvironmentVariable("ORVPROCLIENT_MAX_LOG_COUNT");
    if (!countVar.isEmpty())
        m_maxLogCount = countVar.toInt(); // 0 when it does not parse
    const QString sizeVar = qEnvironmentVariable("ORVPROCLIENT_MAX_LOG_SIZE_KB");
    if (!sizeVar.isEmpty()) {
        // Text that does not parse counts as 0, which leaves both budgets at zero. A value of
        // 307200 gives 300 MiB, split into 200 for dumps and 100 for logs.
        const std::uint64_t total = std::uint64_t(sizeVar.toLongLong()) * 1024ULL;
        // 128-bit product: the two-thirds split must not wrap for large budgets.
        m_dumpBudget =
            std::uint64_t((unsigned __int128)total * kDefaultDumpBudget / (kDefaultDumpBudget + kDefaultLogBudget));
        // Taken as the remainder so that rounding loses nothing: 1024 bytes split into 682 and
        // 342.
        m_logBudget = total - m_dumpBudget;
    }
    const QString pathVar = qEnvironmentVariable("ORVPROCLIENT_LOG_PATH");

    m_logFolder = pathVar.isEmpty() ? folder : pathVar;
    // Derived from the folder argument, not from the environment override, which moves the debug
    // log alone. "/d/logs" gives "/d/history".
    m_historyFolder = QDir::cleanPath(folder + QStringLiteral("/../history/"));
    // The logs hold server replies and what the operator did: owner-only
    // folders and files, also those an older run left with wider modes. A
    // folder named by ORVPROCLIENT_LOG_PATH is the user's own choice: made
    // private when missing, its mode otherwise left as it is.
    orv::privatefiles::makeFolder(folder);
    orv::privatefiles::tightenTree(folder);
    orv::privatefiles::makeFolder(m_historyFolder);
    orv::privatefiles::tightenTree(m_historyFolder);
    if (!pathVar.isEmpty())
        orv::privatefiles::makeFolder(pathVar, false);

    // Registered before the loggers exist, so activeLogInfo can already find the folder through
    // the instance; the published folder is set only after success.
    g_instance.store(this);
    // One stamp serves both names, so the two files of a run can be matched. The C locale keeps
    // the digits ASCII in every user language.
    const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd_hhmmss"));
    const QString debugPath =
        QFileInfo(m_logFolder + QStringLiteral("/%1_%2.%3").arg(base, stamp, QStringLiteral("log"))).absoluteFilePath();
    const QString historyPath =
        QFileInfo(m_historyFolder + QStringLiteral("/%1_%2.%3").arg(base, stamp, QStringLiteral("txt")))
            .absoluteFilePath();
    // Worked out before the clean-up is queued, because that task may run before or after the
    // loggers create these files.
    const QSet<QString> excluded = currentFiles(debugPath, historyPath);
    {
        QMutexLocker lock(&published().mutex);
        published().debugLogPath = debugPath;
        published().historyPath = historyPath;
    }

    // Everything is captured by value, so the task does not depend on this object staying alive.
    QThreadPool::globalInstance()->start([logFolder = m_logFolder, base, count = m_maxLogCount,
                                          historyFolder = m_historyFolder, dump = m_dumpBudget, log = m_logBudget,
                                          excluded] {
        orv::logcleanup::runStartupCleanup(logFolder, base, count, kAgentLogCount, historyFolder, dump, log, excluded);
    });

    // Level and formatter must be set before the loggers are created: the spdlog registry hands
    // them to each new logger. That is how debugLog gets its pattern, while userLog has its own
    // put in place below.
    spdlog::set_level(spdlog::level::debug);
    spdlog::set_formatter(makeFormatter(kDebugPattern));
    spdlog::init_thread_pool(4096, 1);
    spdlog::flush_every(std::chrono::seconds(1));

    std::shared_ptr<spdlog::logger> userLog;
    std::shared_ptr<spdlog::logger> debugLog;
    try {
        // The false means a file already there under this name is continued, not rotated, on
        // opening.
        userLog = spdlog::rotating_logger_mt("userLog", QDir::toNativeSeparators(historyPath).toStdString(),
                                             kHistoryMaxSize, kHistoryBackups, false, orv::privatefiles::fileHandlers());
        debugLog = spdlog::rotating_logger_mt("debugLog", QDir::toNativeSeparators(debugPath).toStdString(),
                                              kDebugLogMaxSize, kDebugLogBackups, false, orv::privatefiles::fileHandlers());
        userLog->set_formatter(makeFormatter(kHistoryPattern));
        // Warnings and worse reach the file at once; lower levels may wait for the one-second
        // flush.
        debugLog->flush_on(spdlog::level::warn);
    } catch (const std::exception& e) {
        // Names are unique in the spdlog registry. If the second logger fails, the first is
        // already registered and would block a later attempt under the same name.
        spdlog::drop("userLog");
        spdlog::drop("debugLog");
        {
            QMutexLocker lock(&published().mutex);
            published().debugLogPath.clear();
            published().historyPath.clear();
        }
        // logHandler is not installed at this point, so the warning goes to whichever handler was
        // in place before.
        qWarning("%s", (QByteArray("qlogfile init failed: ") + e.what()).constData());
        return false;
    }

    g_userLog.store(userLog);
    g_debugLog.store(debugLog);
    {
        QMutexLocker lock(&published().mutex);
        published().logFolder = m_logFolder;
        published().historyFolder = m_historyFolder;
    }
    g_dumpBudget.store(m_dumpBudget);
    g_logBudget.store(m_logBudget);
    g_lastSizeCleanup.store(QDateTime::currentSecsSinceEpoch());

    const QByteArray crashPath = QFile::encodeName(debugPath);
    orv::platform::setCrashLogFile(crashPath.constData(), QDateTime::currentDateTime().offsetFromUtc());

    qInstallMessageHandler(logHandler);
    return true;
}

void QLogFile::logHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    spdlog::level::level_enum level;
    switch (type) {
    case QtDebugMsg: level = spdlog::level::debug; break;
    case QtInfoMsg: level = spdlog::level::info; break;
    case QtWarningMsg: level = spdlog::level::warn; break;
    case QtCriticalMsg: level = spdlog::level::err; break;
    case QtFatalMsg: level = spdlog::level::critical; break;
    default: return;
    }

    // Masking comes before trimming and logging, so the logger does not receive the raw text.
    const QByteArray redacted = redactForLog(message);
    // Only a view into redacted, which therefore has to outlive the log call.
    const std::string_view line = lineText(redacted);
    if (auto logger = g_debugLog.load())
        logger->log(level, spdlog::string_view_t(line.data(), line.size()));

    const std::uint64_t dump = g_dumpBudget.load(std::memory_order_relaxed);
    const std::uint64_t log = g_logBudget.load(std::memory_order_relaxed);
    if (dump == 0 && log == 0)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    qint64 last = g_lastSizeCleanup.load();
    // Several threads may see the period elapsed at once; the exchange lets one through and the
    // others return. With last at 1000, the first message from 22600 on qualifies.
    if (now - last < kSizeCleanupPeriodSecs || !g_lastSizeCleanup.compare_exchange_strong(last, now))
        return;
    QString logFolder;
    QString historyFolder;
    QSet<QString> excluded;
    {
        // Copies are taken under the mutex and the task is queued after its release, so the
        // clean-up itself runs without the lock.
        QMutexLocker lock(&published().mutex);
        logFolder = published().logFolder;
        historyFolder = published().historyFolder;
        excluded = currentFiles(published().debugLogPath, published().historyPath);
    }
    QThreadPool::globalInstance()->start(
        [=] { orv::logcleanup::runSizeCleanup(logFolder, historyFolder, dump, log, excluded); });
}

// Status is 0 when a log was found, 1 when the folder is unknown or does not exist, 2 when it is
// unreadable and 3 when it holds no matching log.
QLogFile::ActiveLogInfo QLogFile::activeLogInfo()
{
    ActiveLogInfo info;
    info.status = 3;
    info.resolvedBy = QString::fromLatin1(kResolvedBy);

    QString folder;
    {
        QMutexLocker lock(&published().mutex);
        if (published().automationOverride)
            folder = published().automationDir;
        else
            folder = published().logFolder;
    }
    // Reached before init has published the folder, or when an active override has an empty path.
    if (folder.isEmpty()) {
        if (QLogFile* self = g_instance.load())
            folder = self->m_logFolder;
    }
    if (folder.isEmpty()) {
        info.status = 1;
        return info;
    }
    const QString dirPath = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    info.dir = dirPath;
    const QFileInfo dirInfo(dirPath);
    if (!dirInfo.exists() || !dirInfo.isDir()) {
        info.status = 1;
        return info;
    }
    if (!dirInfo.isReadable()) {
        info.status = 2;
        return info;
    }

    const QFileInfoList files =
        QDir(dirPath).entryInfoList(QDir::Files | QDir::Readable | QDir::NoSymLinks, QDir::Name);
    const QString prefix = baseName() + QLatin1Char('_');
    // Newest modification time wins, and on a tie the name that sorts first: a.log and b.log of
    // equal time give a.log. Rotated backups are passed over even when newer. An empty prefix
    // accepts any name.
    auto pick = [&files](const QString& requiredPrefix) -> QFileInfo {
        QFileInfo best;
        QDateTime bestTime;
        for (const QFileInfo& fi : files) {
            const QString name = fi.fileName();
            if (fi.suffix() != QLatin1String("log") || orv::logcleanup::isRotatedBackup(name))
                continue;
            if (!requiredPrefix.isEmpty() && !name.startsWith(requiredPrefix))
                continue;
            const QDateTime t = fi.lastModified();
            if (best.filePath().isEmpty() || t > bestTime || (t == bestTime && name < best.fileName())) {
                best = fi;
                bestTime = t;
            }
        }
        return best;
    };
    QFileInfo active = pick(prefix);
    // No log carries this program's prefix, so any other .log file in the folder will do.
    if (active.filePath().isEmpty())
        active = pick(QString());
    if (!active.filePath().isEmpty()) {
        info.status = 0;
        info.file = active.absoluteFilePath();
    }
    return info;
}

void QLogFile::setAutomationLogDirOverride(bool active, const QString& path)
{
    // Flag and path change under one lock, so activeLogInfo cannot pair a new flag with an old
    // path.
    QMutexLocker lock(&published().mutex);
    published().automationOverride = active;
    published().automationDir = path;
}

std::shared_ptr<spdlog::logger> QLogFile::userLog()
{
    // Null before init succeeds and after destruction. The returned pointer keeps the logger alive
    // even if the global is cleared meanwhile.
    return g_userLog.load();
}

std::string_view QLogFile::lineText(const QByteArray& redacted)
{
    // The line ends at the first NUL byte, and trailing line breaks go because the formatter adds
    // its own: "ab\r\n" becomes "ab". The result is valid only as long as the byte array is.
    std::size_t len = strnlen(redacted.constData(), std::size_t(redacted.size()));
    while (len > 0 && (redacted[qsizetype(len - 1)] == '\n' || redacted[qsizetype(len - 1)] == '\r'))
        --len;
    return {redacted.constData(), len};
}

std::shared_ptr<spdlog::logger> QLogFile::debugLog()
{
    return g_debugLog.load();
}

QString QLogFile::currentDebugLogPath()
{
    // init publishes the path before the file is opened; this check holds it back until the logger
    // exists.
    if (!g_debugLog.load())
        return {};
    QMutexLocker lock(&published().mutex);
    return published().debugLogPath;
}

QString QLogFile::currentHistoryLogPath()
{
    // Gated by the history logger in the same way.
    if (!g_userLog.load())
        return {};
    QMutexLocker lock(&published().mutex);
    return published().historyPath;
}
