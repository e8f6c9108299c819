// The methods every automation client needs before it acts: health, the
// documentation methods, self, state and log. They read only the server's own
// state and the log files; the methods that act on the running client are
// registered by installClientMethods() (library orv_automation_clientmethods).
// Methods whose handlers are not registered answer "Method not found".
#include "automation/qautomationserver.h"

#include "log/QLogFile.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {
const char* connectStatusWord(int status)
{
    switch (status) {
    case 0:
        return "connecting";
    case 1:
        return "connected";
    case 3:
        return "connectFail";
    default:
        return "disconnected";
    }
}

// As the connect-status word, but a disconnected client is "processReady".
const char* readyStateWord(int status)
{
    return status == 0 || status == 1 || status == 3 ? connectStatusWord(status) : "processReady";
}

QJsonObject notReady()
{
    return QAutomationServer::ErrorPayload{QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"),
                                           503}
        .toJson();
}
} // namespace

QJsonObject QAutomationServer::commonMembers(const QString& requestId)
{
    return {{QStringLiteral("status"), QStringLiteral("ok")},
            {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
            {QStringLiteral("requestIdEcho"), requestId}};
}

QJsonObject QAutomationServer::selfResult(const QString& requestId, const QAutomationInstance& instance,
                                          const QAutomationSessionState& session)
{
    QJsonObject result = commonMembers(requestId);
    result.insert(QStringLiteral("instanceId"), instance.instanceId);
    result.insert(QStringLiteral("pid"), qint64(QCoreApplication::applicationPid()));
    result.insert(QStringLiteral("port"), int(instance.port));
    result.insert(QStringLiteral("startedAt"), instance.startedAt);
    result.insert(QStringLiteral("isLoggedIn"), session.isLoggedIn);
    result.insert(QStringLiteral("connectStatus"), QLatin1String(connectStatusWord(session.connectStatus)));
    result.insert(QStringLiteral("ip"), session.ip);
    result.insert(QStringLiteral("username"), session.username);
    result.insert(QStringLiteral("profileGuid"), session.profileGuid);
    return result;
}

QJsonObject QAutomationServer::stateResult(const QString& requestId, const QAutomationInstance& instance,
                                           const QAutomationSessionState& session)
{
    const bool processReady = instance.port != 0;
    const bool dataReady = session.quickDataReady && session.viewDataReady && session.emapDataReady;
    QJsonObject result = commonMembers(requestId);
    result.insert(QStringLiteral("ready"), QJsonObject{{QStringLiteral("processReady"), processReady},
                                                       {QStringLiteral("uiReady"), true},
                                                       {QStringLiteral("dataReady"), dataReady},
                                                       {QStringLiteral("contentReady"), dataReady}});
    result.insert(QStringLiteral("runtime"),
                  QJsonObject{{QStringLiteral("isLoggedIn"), session.isLoggedIn},
                              {QStringLiteral("connectStatus"), QLatin1String(connectStatusWord(session.connectStatus))},
                              {QStringLiteral("readyState"), QLatin1String(readyStateWord(session.connectStatus))}});
    QJsonArray reasons;
    if (!processReady)
        reasons.append(QStringLiteral("PROCESS_NOT_READY"));
    if (!dataReady) {
        reasons.append(QStringLiteral("DATA_NOT_READY"));
        reasons.append(QStringLiteral("CONTENT_NOT_READY"));
    }
    if (!reasons.isEmpty())
        result.insert(QStringLiteral("notReadyReasons"), reasons);
    return result;
}

void QAutomationServer::registerCoreHandlers()
{
    m_handlers.insert(QStringLiteral("health"),
                      [](const QString& id, const QJsonObject&) { return commonMembers(id); });
    registerDocsHandlers();
    // Session values are the GUI thread's: read there, within 30 s.
    // The job owns copies of what it reads: it may run after its caller gave up.
    using Builder = QJsonObject (*)(const QString&, const QAutomationInstance&, const QAutomationSessionState&);
    auto onGuiThread = [this](Builder build) {
        return [this, build](const QString& id, const QJsonObject&) {
            if (!m_sessionReader)
                return notReady();
            DispatchOutcome outcome;
            dispatchOnGuiThread(
                outcome,
                [build, id, instance = m_instance, reader = m_sessionReader] { return build(id, instance, reader()); },
                30000);
            return outcomeToJson(outcome);
        };
    };
    m_handlers.insert(QStringLiteral("self"), onGuiThread(&QAutomationServer::selfResult));
    m_handlers.insert(QStringLiteral("state"), onGuiThread(&QAutomationServer::stateResult));
    m_handlers.insert(QStringLiteral("log"), [](const QString& id, const QJsonObject&) {
        // Read on every call: the override lasts until the next "log".
        const QString overrideDir = qEnvironmentVariable("ORVPROCLIENT_AUTOMATION_LOGDIR_OVERRIDE");
        QLogFile::setAutomationLogDirOverride(!overrideDir.isEmpty(), overrideDir);
        const QLogFile::ActiveLogInfo info = QLogFile::activeLogInfo();
        switch (info.status) {
        case 0: {
            QJsonObject result = commonMembers(id);
            result.insert(QStringLiteral("log"), QJsonObject{{QStringLiteral("current"), info.file},
                                                             {QStringLiteral("dir"), info.dir},
                                                             {QStringLiteral("resolvedBy"), info.resolvedBy}});
            return result;
        }
        case 1:
            return ErrorPayload{QStringLiteral("LOG_DIR_NOT_FOUND"), QStringLiteral("Log directory not found"), 500}
                .toJson();
        case 2:
            return ErrorPayload{QStringLiteral("LOG_DIR_NOT_READABLE"), QStringLiteral("Log directory is not readable"),
                                500}
                .toJson();
        default:
            return ErrorPayload{QStringLiteral("LOG_FILE_NOT_FOUND"), QStringLiteral("Active log file not found"), 404}
                .toJson();
        }
    });
}
