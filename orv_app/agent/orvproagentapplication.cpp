/*
 * Sets up the agent's local servers and starts the desktop programs for them. StartApServer has to
 * run before StartAgentService, because an agent service takes its client-alive check, client
 * commands and signal connections from the m_apServer that exists at that moment. Both kinds of
 * server are given the static launch functions, which meet in openProgram and end in
 * startDetached, directly in debug mode and otherwise through launchGUIApplication, which needs a
 * graphical session. release() undoes the setup and may run more than once.
 */
#include "orvproagentapplication.h"

#include "agentsupport.h"
#include "orvproagentservice.h"
#include "qapsocketserver.h"

#include <service/qtservice.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>

// Read by openProgram: when set, programs start with the agent's own environment and without a
// look for a graphical session.
bool m_bDebugMode = false;
bool m_openClient = false;

namespace {

const char kVersion[] = "2.9.0.1770";
const char kBuildDate[] = "20261105";

// The graphical session's variables as the user manager holds them (a service
// started by systemd has none of its own).
QProcessEnvironment sessionEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A display already present wins, so systemctl is asked only when the agent's own environment
    // has none.
    if (env.contains(QStringLiteral("DISPLAY")) || env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        return env;
    if (QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty())
        return env;
    QProcess p;
    p.start(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("show-environment")});
    // False after three seconds and also when systemctl could not start; the caller then gets the
    // unchanged environment and decides by the missing display.
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return env;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        // Skips lines with no "=" or nothing before it. "DISPLAY=:0" has its "=" at 7, which gives
        // the key "DISPLAY" and the value ":0".
        if (eq <= 0)
            continue;
        const QString key = QString::fromLocal8Bit(line.left(eq));
        // Only the variables that locate the display and the session bus are taken over; the rest
        // stays as the agent has it.
        if (key == QLatin1String("DISPLAY") || key == QLatin1String("WAYLAND_DISPLAY") ||
            key == QLatin1String("XAUTHORITY") || key == QLatin1String("DBUS_SESSION_BUS_ADDRESS"))
            env.insert(key, QString::fromLocal8Bit(line.mid(eq + 1)));
    }
    return env;
}

bool startDetached(const QString& program, const QStringList& args, const QString& cwd, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.setProcessEnvironment(env);
    // The child reads end-of-file at once instead of sharing the agent's standard input.
    p.setStandardInputFile(QProcess::nullDevice());
    return p.startDetached();
}

// An empty URL is no error: it gives an empty list with *ok true. *ok turns false only when the
// URL file could not be written, so the caller must test it and not the list.
QStringList clientArguments(const QByteArray& url, bool* ok)
{
    *ok = true;
    if (url.isEmpty())
        return {};
    const QString file = OrvProAgentApplication::writeLaunchUrlFile(url);
    if (file.isEmpty()) {
        *ok = false;
        return {};
    }
    return {QStringLiteral("-launchurl-file=") + file};
}

} // namespace

OrvProAgentApplication::OrvProAgentApplication() = default;

OrvProAgentApplication::~OrvProAgentApplication()
{
    release();
}

void OrvProAgentApplication::StartApServer(quint16 port)
{
    QtServiceBase::logMessage(QStringLiteral("StartApServer version:%1 buildDate:%2")
                                  .arg(QLatin1String(kVersion), QLatin1String(kBuildDate)));
    const AgentSettings settings = AgentSettings::load();
    QString error;
    const QSslConfiguration tls = agentServerTlsConfiguration(settings, &error);
    // A missing TLS identity is only logged here; the server is still created with the null
    // configuration.
    if (tls.isNull())
        QtServiceBase::logMessage(QStringLiteral("agent TLS identity: %1").arg(error), QtServiceBase::Error);
    m_apServer = new QApSocketServer(port, this, tls, settings.relaunchMinUptime, settings.clientDataPath);
    m_apServer->launchAssistPanel = &OrvProAgentApplication::open_assistPanel;
    m_apServer->launchClient = &OrvProAgentApplication::open_orvpro;
}

bool OrvProAgentApplication::StartAgentService(quint16 port, bool secure)
{
    const AgentSettings settings = AgentSettings::load();
    QSslConfiguration tls;
    if (secure) {
        QString error;
        tls = agentServerTlsConfiguration(settings, &error);
    }
    auto* service = new OrvProAgentService(this, port, secure, tls);
    service->setClientDataPath(settings.clientDataPath);
    service->setLauncher(&OrvProAgentApplication::open_orvpro);
    // The constructor has already tried to listen, so the result is known here, before anything is
    // wired up.
    const bool listening = service->isListening();
    if (listening) {
        if (QApSocketServer* ap = m_apServer.data()) {
            // The lambdas can outlive the AP server, which release() deletes separately; the
            // QPointer then reads null, so the client counts as not alive and commands are
            // dropped.
            QPointer<QApSocketServer> guard(ap);
            service->isClientAlive = [guard](const QString& sid) { return guard && guard->isClientAlive(sid); };
            service->sendClientCommand = [guard](const QString& sid, QApSocketServer::WEB_COMMAND c) {
                if (guard)
                    guard->sendClientCommand(sid, c);
            };
            connect(ap, &QApSocketServer::apCommand, service, &OrvProAgentService::recvApCommand);
            connect(ap, &QApSocketServer::apDisconnected, service, &OrvProAgentService::recvApDisconnected);
        }
        m_services.append(service);
        if (m_openClient) {
            // Cleared before the launch, so a second service, such as the secure one after the
            // plain one, does not start the client again. The log line below therefore prints 0
            // for the service that used the request.
            m_openClient = false;
            open_orvpro(QByteArray());
        }
    } else {
        qWarning().noquote() << "OrvProAgentApplication StartAgentService not listening. port:" << port
                             << "ssl:" << secure;
        service->deleteLater();
    }
    QtServiceBase::logMessage(QStringLiteral("OrvProAgentApplication start service. port:%1 m_openClient:%2 (ret:%3)")
                                  .arg(port)
                                  .arg(m_openClient ? 1 : 0)
                                  .arg(listening ? 1 : 0));
    return listening;
}

void OrvProAgentApplication::StopAgentService()
{
    QtServiceBase::logMessage(QStringLiteral("StopAgentService"));
    release();
}

void OrvProAgentApplication::cleanupAtEndOfProgram()
{
    release();
}

void OrvProAgentApplication::onThreadFinished()
{
    release();
}

// Reached from the destructor, the stop call and both slots. The emptied list and the null pointer
// make a repeated call do nothing. deleteLater leaves the objects alive until control is back in
// the event loop, since a call may come from one of their own signals.
void OrvProAgentApplication::release()
{
    for (OrvProAgentService* s : std::as_const(m_services)) {
        s->shutdownServer();
        s->deleteLater();
    }
    m_services.clear();
    if (m_apServer) {
        m_apServer->closeAllSessions();
        m_apServer->deleteLater();
        m_apServer = nullptr;
    }
}

QString OrvProAgentApplication::writeLaunchUrlFile(const QByteArray& url)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QTemporaryFile f(folder + QStringLiteral("/orvproagent-launch-XXXXXX.url"));
    // The file has to outlive this object, which goes out of scope on return, before the client
    // has read it.
    f.setAutoRemove(false);
    // QTemporaryFile creates the file 0600; the client reads and deletes it.
    if (!f.open() || f.write(url) != url.size() || !f.flush()) {
        qWarning().noquote() << "launch url file not written:" << f.errorString();
        // With auto-remove off, a partly written file would stay behind unless it is removed here.
        f.remove();
        return QString();
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.fileName();
}

bool OrvProAgentApplication::launchGUIApplication(const QString& program, const QStringList& arguments)
{
    // Without a display in the environment a GUI program could not open a window, so the launch is
    // refused before a process is made.
    const QProcessEnvironment env = sessionEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY"))) {
        QtServiceBase::logMessage(QStringLiteral("launchGUIApplication active session not found"));
        return false;
    }
    // Made absolute first, because the child runs in another working folder: "/opt/x/app" is
    // started in "/opt/x".
    const QString app = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath());
    const QString cwd = QDir::toNativeSeparators(QFileInfo(app).absolutePath());
    if (!startDetached(app, arguments, cwd, env)) {
        QtServiceBase::logMessage(QStringLiteral("launchGUIApplication start failed app:%1 cwd:%2").arg(app, cwd));
        return false;
    }
    return true;
}

namespace {

// Common path of both launch functions. With urlInFile the URL goes through clientArguments,
// otherwise it is the single argument, left out when empty. The result tells whether the process
// started, not whether the program came up properly.
bool openProgram(const char* label, const char* pathLabel, const QString& path, const QString& serviceLine,
                 const QByteArray& url, bool urlInFile)
{
    const QString text = QString::fromUtf8(url);
    const QString shown = maskedForLog(text);
    qDebug().noquote() << QStringLiteral("%1 url.size:").arg(QLatin1String(label)) << url.size() << "url:" << shown
                       << "m_bDebugMode:" << m_bDebugMode << pathLabel << path;
    // Both values go in with one arg() call, so a "%2" inside the path is not taken for a
    // placeholder. Only the masked URL reaches the logs.
    QtServiceBase::logMessage(serviceLine.arg(path, shown));
    bool ok = true;
    QStringList args;
    if (urlInFile) {
        args = clientArguments(url, &ok);
    } else if (!url.isEmpty()) {
        args = {text};
    }
    if (ok) {
        if (m_bDebugMode) {
            // A plain child in the agent's own session and folder, always with
            // one argument (empty when there is no URL).
            ok = startDetached(path, args.isEmpty() ? QStringList{QString()} : args, QString(),
                               QProcessEnvironment::systemEnvironment());
        } else {
            ok = OrvProAgentApplication::launchGUIApplication(path, args);
        }
    }
    if (ok)
        qInfo().noquote() << QStringLiteral("%1 launch ok").arg(QLatin1String(label));
    else
        qWarning().noquote() << QStringLiteral("%1 launch failed. path:").arg(QLatin1String(label)) << path;
    return ok;
}

} // namespace

bool OrvProAgentApplication::open_orvpro(QByteArray url)
{
    // The URL carries the page's sid and credential blob: it reaches the
    // client in a 0600 file, never on a command line other users can read.
    return openProgram("open_orvpro", "CMD_CLIENT:", clientProgramPath(), QStringLiteral("launch app: %1 %2"), url,
                       true);
}

bool OrvProAgentApplication::open_assistPanel(QByteArray url)
{
    return openProgram("open_assistPanel", "CMD_ASSISTPANEL:", assistPanelProgramPath(),
                       QStringLiteral("open assistpanel path: %1 param: %2"), url, false);
}
