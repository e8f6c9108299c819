/*
 * Runs the agent as a service: the constructor reads the command-line switches, start() sets up
 * logging and settings and then opens the servers, and stop() ends the agent service. The servers
 * belong to m_app, which lives as long as the service object, so the final cleanup is left to the
 * destructor. The order inside start() matters, because the log folder depends on the application
 * names and no server is started before the settings are in place.
 */
#include "orvproservice.h"

#include "agentlistener.h"
#include "agentsupport.h"

#include <PrivateFiles.h>
#include <QLogFile.h>

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace {
const char kServiceVersion[] = "2.9.0.1770";
const char kServiceBuildDate[] = "20261105";
} // namespace

OrvProService::OrvProService(int argc, char** argv)
    : QtService<QCoreApplication>(argc, argv, QStringLiteral("OrvProAgent"))
{
    setServiceDescription(QStringLiteral("ORV Pro Qt Service."));
    setServiceFlags(CanBeSuspended);
    setVersionText(QStringLiteral("%1 (%2)").arg(QLatin1String(kServiceVersion), QLatin1String(kServiceBuildDate)));
    qDebug() << "OrvProService argc:" << argc;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        qDebug().noquote() << "OrvProService strPar:" << maskSecrets(arg) << "i:" << i;
        if (arg == QLatin1String("-e") || arg == QLatin1String("-execute")) {
            m_debugMode = true;
            qDebug() << "setDebugMode:" << m_debugMode;
        }
    }
    logMessage(QStringLiteral("OrvProService intial debug mode: %1").arg(m_debugMode ? 1 : 0));
    // No image path to rewrite here: the user unit names the program itself.
}

OrvProService::~OrvProService()
{
    // Cleanup goes first so that whatever it logs can still reach the log file, which the next
    // line destroys.
    m_app.cleanupAtEndOfProgram();
    m_logFile.reset();
}

void OrvProService::start()
{
    // Both names must be set before the lookup below, because AppDataLocation is built from them.
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProAgent"));

    const QStringList data = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    const QString base =
        data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share/ZOLT/OrvProAgent") : data.first();
    // Steps from the agent's own data folder to a sibling: .local/share/ZOLT/OrvProAgent becomes
    // .local/share/ZOLT/OrvProClient/log/OrvProAgent.
    const QString logDir =
        QDir::cleanPath(QFileInfo(base).absolutePath() + QStringLiteral("/OrvProClient/log/OrvProAgent"));
    // The agent's log sits in the client's data folder: both owner-only.
    orv::privatefiles::makeFolder(logDir);
    m_logFile = std::make_unique<QLogFile>();
    // A failed file log is not fatal: the error goes to the service log and the start continues
    // without the file.
    if (!m_logFile->init(QDir(logDir).absolutePath())) {
        logMessage(QStringLiteral("OrvProAgent file log init failed: %1").arg(logDir), Error);
        m_logFile.reset();
    }
    qInfo().noquote() << "OrvProAgent service start. version:" << kServiceVersion << "buildDate:" << kServiceBuildDate
                      << "debugMode:" << m_debugMode << "logDir:" << logDir;
    m_bDebugMode = m_debugMode;
    m_openClient = QCoreApplication::arguments().contains(QStringLiteral("-openClient"));

    const AgentSettings settings = AgentSettings::load();
    setInstallFolder(settings.installPath);

    const AgentPorts ports = AgentPorts::fromEnvironment();
    m_app.StartApServer(ports.link);
    m_app.StartAgentService(ports.web, false);
    m_app.StartAgentService(ports.registry, true);
}

void OrvProService::stop()
{
    qInfo() << "OrvProAgent service stop";
    m_app.StopAgentService();
}
