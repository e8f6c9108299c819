#include "qtservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

QtServiceBase* QtServiceBase::s_instance = nullptr;

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminateSignal(int sig)
{
    const char byte = static_cast<char>(sig);
    const int saved = errno;
    // Nothing else is async-signal-safe enough to do here.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

QString runtimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty())
        return QString::fromLocal8Bit(xdg);
    return QDir::tempPath();
}

QString configFolder()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

const char* priorityPrefix(QtServiceBase::MessageType type)
{
    switch (type) {
    case QtServiceBase::Error: return "<3>";
    case QtServiceBase::Warning: return "<4>";
    case QtServiceBase::Information: return "<6>";
    case QtServiceBase::Success: break;
    }
    return "<5>";
}

void printOut(const QString& text)
{
    QTextStream(stdout) << text << Qt::endl;
}

} // namespace

QtServiceBase::QtServiceBase(int argc, char** argv, const QString& name) : m_argc(argc), m_argv(argv), m_name(name)
{
    s_instance = this;
}

QtServiceBase::~QtServiceBase()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void QtServiceBase::logMessage(const QString& message, MessageType type)
{
    // One entry per line: a message holding line breaks keeps its prefix on
    // every line so that journald files each under the right priority.
    const QByteArray prefix(priorityPrefix(type));
    QByteArray out;
    const QStringList lines = message.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty() && lines.size() > 1)
            continue;
        out += prefix + line.toUtf8() + '\n';
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    std::fflush(stderr);
}

QString QtServiceBase::unitFilePath() const
{
    return configFolder() + QStringLiteral("/systemd/user/") + m_name.toLower() + QStringLiteral(".service");
}

QString QtServiceBase::lockFilePath() const
{
    return runtimeFolder() + QLatin1Char('/') + m_name.toLower() + QStringLiteral(".lock");
}

QString QtServiceBase::unitFileText() const
{
    const QString program = QFileInfo(QString::fromLocal8Bit(m_argv[0])).absoluteFilePath();
    QString text;
    QTextStream s(&text);
    s << "[Unit]\n"
      << "Description=" << (m_description.isEmpty() ? m_name : m_description) << "\n"
      << "After=graphical-session.target\n\n"
      << "[Service]\n"
      << "Type=simple\n"
      << "ExecStart=\"" << program << "\"\n"
      << "Restart=on-failure\n"
      << "RestartSec=5\n"
      << "KillSignal=SIGTERM\n\n"
      << "[Install]\n"
      << "WantedBy=default.target\n";
    return text;
}

int QtServiceBase::exec()
{
    const QString first = m_argc > 1 ? QString::fromLocal8Bit(m_argv[1]) : QString();
    if (first.isEmpty())
        return runService(false);
    if (first == QLatin1String("-e") || first == QLatin1String("-exec"))
        return runService(true);
    if (first == QLatin1String("-i") || first == QLatin1String("-install"))
        return install();
    if (first == QLatin1String("-u") || first == QLatin1String("-uninstall"))
        return uninstall();
    if (first == QLatin1String("-t") || first == QLatin1String("-terminate"))
        return terminate();
    if (first == QLatin1String("-v") || first == QLatin1String("-version"))
        return printVersion();
    if (first == QLatin1String("-p") || first == QLatin1String("-pause") || first == QLatin1String("-r") ||
        first == QLatin1String("-resume") || first == QLatin1String("-c") || first == QLatin1String("-command")) {
        printOut(QStringLiteral("%1: pause, resume and custom commands have no effect on this system").arg(m_name));
        return 0;
    }
    if (first == QLatin1String("-h") || first == QLatin1String("-help")) {
        printOut(QStringLiteral("Usage: %1 [-i|-u|-e|-t|-p|-r|-c N|-v|-h]\n"
                                "  (none)  run as a systemd user service\n"
                                "  -e      run in the foreground\n"
                                "  -i      install the user unit %2\n"
                                "  -u      uninstall the user unit\n"
                                "  -t      stop the running service\n"
                                "  -v      print version and state")
                     .arg(m_name, unitFilePath()));
        return 0;
    }
    // An unknown first argument runs the service, as under the service
    // manager; the program's own switches are read by the program.
    return runService(false);
}

void QtServiceBase::installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        logMessage(QStringLiteral("%1: no signal pipe, SIGTERM ends the program abruptly").arg(m_name), Warning);
        return;
    }
    struct sigaction sa {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier] {
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        stop();
        QCoreApplication::quit();
    });
}

int QtServiceBase::runService(bool /*foreground*/)
{
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        m_lock->getLockInfo(&pid, &host, &app);
        logMessage(QStringLiteral("%1 is already running (pid %2)").arg(m_name).arg(pid), Error);
        m_lock.reset();
        return 1;
    }
    createApplication(m_argc, m_argv);
    installSignalHandlers();
    start();
    const int rc = executeApplication();
    m_lock.reset();
    return rc;
}

int QtServiceBase::systemctl(const QStringList& args) const
{
    QProcess p;
    p.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool QtServiceBase::userManagerAnswers() const
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty())
        return false;
    // "is-system-running" answers with a state word (also "degraded", which
    // exits non-zero) whenever the user manager is reachable at all.
    QProcess p;
    p.start(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("is-system-running")});
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    const QByteArray state = p.readAllStandardOutput().trimmed();
    return !state.isEmpty() && state != "offline" && state != "unknown";
}

int QtServiceBase::install()
{
    const QString path = unitFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        logMessage(QStringLiteral("cannot create the folder of %1").arg(path), Error);
        return 1;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(unitFileText().toUtf8()) < 0 || !f.flush()) {
        logMessage(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()), Error);
        return 1;
    }
    f.close();
    printOut(QStringLiteral("%1 installed: %2").arg(m_name, path));
    if (userManagerAnswers()) {
        systemctl({QStringLiteral("daemon-reload")});
        const int rc = systemctl({QStringLiteral("enable"), QFileInfo(path).fileName()});
        printOut(rc == 0 ? QStringLiteral("enabled for the user manager")
                         : QStringLiteral("systemctl --user enable failed (%1)").arg(rc));
        return rc == 0 ? 0 : 1;
    }
    printOut(QStringLiteral("no user manager answers; enable it later with: systemctl --user enable %1")
                 .arg(QFileInfo(path).fileName()));
    return 0;
}

int QtServiceBase::uninstall()
{
    const QString path = unitFilePath();
    if (userManagerAnswers())
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), QFileInfo(path).fileName()});
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        logMessage(QStringLiteral("cannot remove %1").arg(path), Error);
        return 1;
    }
    if (userManagerAnswers())
        systemctl({QStringLiteral("daemon-reload")});
    printOut(QStringLiteral("%1 uninstalled").arg(m_name));
    return 0;
}

int QtServiceBase::terminate()
{
    QLockFile lock(lockFilePath());
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0) {
        printOut(QStringLiteral("%1 is not running").arg(m_name));
        return 1;
    }
    // The lock could be stale: only signal a process that is alive, and never
    // our own process group or init.
    if (pid <= 1 || ::kill(static_cast<pid_t>(pid), 0) != 0) {
        printOut(QStringLiteral("%1 is not running").arg(m_name));
        return 1;
    }
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0) {
        logMessage(QStringLiteral("cannot stop %1 (pid %2)").arg(m_name).arg(pid), Error);
        return 1;
    }
    printOut(QStringLiteral("%1 (pid %2) asked to stop").arg(m_name).arg(pid));
    return 0;
}

int QtServiceBase::printVersion()
{
    QLockFile lock(lockFilePath());
    qint64 pid = 0;
    QString host, app;
    const bool running = lock.getLockInfo(&pid, &host, &app) && pid > 1 && ::kill(static_cast<pid_t>(pid), 0) == 0;
    printOut(
        QStringLiteral("%1 %2\n%3 %4")
            .arg(m_name, m_version.isEmpty() ? QStringLiteral("(unknown version)") : m_version,
                 QFileInfo::exists(unitFilePath()) ? QStringLiteral("installed,") : QStringLiteral("not installed,"),
                 running ? QStringLiteral("running (pid %1)").arg(pid) : QStringLiteral("not running")));
    return 0;
}
