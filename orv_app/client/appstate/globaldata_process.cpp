// Restart, relaunch and further instances. A restart starts a copy of this
// program with a filtered command line and then lets this process end through
// its normal shutdown; terminateApp ends the process at once.
//
// A restore URL carries the login (a session id or the password), so it never
// goes on a command line, which other local users can read: it is written to
// a file readable by this user only and handed over as "-launchurl-file=",
// which the new process reads once and removes.

#include "globaldata.h"
#include "relaunchhooks.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ClientRelaunchHooks& relaunchHooks()
{
    static ClientRelaunchHooks h;
    return h;
}

bool isLaunchUrl(const QString& arg)
{
    return arg.startsWith(QLatin1String("orvpro")) || arg.startsWith(QLatin1String("duvra"));
}

QStringList maskedForLog(const QStringList& args)
{
    const auto& mask = relaunchHooks().maskArguments;
    if (mask)
        return mask(args);
    // Without the data service's masking nothing that may be a URL is logged.
    QStringList out;
    for (const QString& arg : args)
        out << (isLaunchUrl(arg) ? QStringLiteral("***") : arg);
    return out;
}

} // namespace

void setClientRelaunchHooks(ClientRelaunchHooks hooks)
{
    relaunchHooks() = std::move(hooks);
}

QStringList restartArguments(const QStringList& arguments, bool relaunchColumn, bool withoutRenderOverride)
{
    QStringList out;
    for (const QString& arg : arguments) {
        const bool drop = (relaunchColumn && withoutRenderOverride && arg.startsWith(QLatin1String("-render="))) ||
                          arg.startsWith(QLatin1String("orvpro")) ||
                          (relaunchColumn && arg.startsWith(QLatin1String("duvra"))) ||
                          (relaunchColumn && arg == QLatin1String("-skipautologin")) ||
                          arg.startsWith(QLatin1String("-lang=")) ||
                          // The file an earlier start read is gone.
                          arg.startsWith(QLatin1String("-launchurl-file="));
        if (!drop)
            out << arg;
    }
    return out;
}

QString writeLaunchUrlFile(const QString& url)
{
    const QString path = QStringLiteral("%1/launchurl-%2.txt")
                             .arg(GlobalData::instance()->dataDirPath(), GlobalData::newGuid());
    const QByteArray native = QFile::encodeName(path);
    // Created here with 0600, never an existing file or link.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const QByteArray data = url.toUtf8();
    const bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    if (!ok) {
        ::unlink(native.constData());
        return {};
    }
    return path;
}

namespace {

// Starts the program detached; a launch URL goes in its file. Quits this
// process only when the start succeeded.
bool startInstance(QStringList arguments, const QString& launchUrl, bool thenQuit)
{
    const ClientRelaunchHooks& hooks = relaunchHooks();
    QString launchFile;
    if (!launchUrl.isEmpty()) {
        launchFile = writeLaunchUrlFile(launchUrl);
        if (launchFile.isEmpty()) {
            qWarning() << "restart refused: the launch URL file cannot be written; the client keeps running";
            return false;
        }
        arguments << QStringLiteral("-launchurl-file=") + launchFile;
    }
    const QString program =
        hooks.programPath.isEmpty() ? QCoreApplication::applicationFilePath() : hooks.programPath;
    // The new process takes the same session lock; this one gives it up first
    // and takes it back when the start fails.
    if (thenQuit && hooks.releaseSessionLock)
        hooks.releaseSessionLock();
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) {
        if (thenQuit && hooks.retakeSessionLock)
            hooks.retakeSessionLock();
        if (!launchFile.isEmpty())
            QFile::remove(launchFile);
        qWarning().noquote() << "cannot start" << program << "; the client keeps running";
        return false;
    }
    qDebug() << "started new instance, pid" << pid;
    if (thenQuit) {
        if (hooks.quit)
            hooks.quit();
        else
            QCoreApplication::quit();
    }
    return true;
}

void relaunch(bool withoutRenderOverride, bool skipAutoLogin)
{
    const QStringList all = QCoreApplication::arguments();
    qDebug().noquote() << "relaunch arguments:" << maskedForLog(all).join(QLatin1Char(' '));
    QStringList arguments = restartArguments(all.mid(1), true, withoutRenderOverride);
    const ClientRelaunchHooks& hooks = relaunchHooks();
    QString restore;
    if (hooks.isLoggedIn && hooks.isLoggedIn()) {
        restore = hooks.clientRestoreParam ? hooks.clientRestoreParam() : QString();
    } else if (skipAutoLogin) {
        arguments << QStringLiteral("-skipautologin");
    }
    startInstance(arguments, restore, true);
}

} // namespace

void GlobalData::restartApp()
{
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    relaunch(false, false);
}

void GlobalData::restartAppWithoutRenderOverride()
{
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    relaunch(true, false);
}

void GlobalData::restartAppWithoutRenderOverrideAndSkipAutoLogin()
{
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    relaunch(true, true);
}

void GlobalData::restoreApp(const QString& arg)
{
    qputenv("QT_SCREEN_SCALE_FACTORS", "1.0");
    const QStringList all = QCoreApplication::arguments();
    qDebug().noquote() << "restore arguments:" << maskedForLog(all).join(QLatin1Char(' '));
    QStringList arguments = restartArguments(all.mid(1), false, false);
    // A launch URL travels in its file; anything else is appended as given.
    if (isLaunchUrl(arg)) {
        startInstance(arguments, arg, true);
        return;
    }
    arguments << arg;
    startInstance(arguments, QString(), true);
}

void GlobalData::launchApp()
{
    qputenv("QT_SCREEN_SCALE_FACTORS", "1.0");
    const QStringList all = QCoreApplication::arguments();
    qDebug().noquote() << "launch arguments:" << maskedForLog(all).join(QLatin1Char(' '));
    startInstance(restartArguments(all.mid(1), false, false), QString(), false);
}

void GlobalData::terminateApp()
{
    terminateApp(0);
}

void GlobalData::terminateApp(int exitCode)
{
    // Ends the process at once, from any thread, without a shutdown step: the
    // caller may be the hang watchdog while the GUI thread is frozen, so the
    // event loop cannot be asked to end. The critical line is written through
    // at once by the log; stdio buffers are flushed by hand.
    qCritical() << "stop app (terminateApp)";
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}
