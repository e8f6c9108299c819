#include "rpctransport.h"

#include "socketwait.h"

#include <net/localpeer.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDefaultTimeoutMs = 5000;
constexpr int kCloseWaitMs = 1000;

QJsonObject transportError(const char* message = nullptr)
{
    QJsonObject e{{QStringLiteral("code"), QStringLiteral("JSON_RPC_TRANSPORT_FAILED")}};
    if (message)
        e.insert(QStringLiteral("message"), QString::fromLatin1(message));
    return e;
}

RpcResponse transportFailure(const char* message = nullptr)
{
    RpcResponse r;
    r.error = transportError(message);
    return r;
}

QUrl endpoint(int port)
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port));
}

} // namespace

void closeAutomationSocket(QWebSocket& socket, bool wait)
{
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return;
    socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
    if (!wait || socket.state() == QAbstractSocket::UnconnectedState)
        return;
    QEventLoop loop;
    QObject context;
    QObject::connect(&socket, &QWebSocket::disconnected, &context, [&] { loop.quit(); });
    QTimer::singleShot(kCloseWaitMs, &context, [&] { loop.quit(); });
    loop.exec();
}

QString makeRpcId(const QString& prefix)
{
    return prefix + QString::number(QDateTime::currentMSecsSinceEpoch());
}

QString makeRpcEnvelope(const QString& id, const QString& method, const QJsonObject& params)
{
    const QJsonObject envelope{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                               {QStringLiteral("method"), method},
                               {QStringLiteral("params"), params},
                               {QStringLiteral("id"), id}};
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

RpcResponse callRpc(int port, const QString& method, const QJsonObject& params, int timeoutMs)
{
    if (port <= 0)
        return transportFailure("Invalid target port");
    QWebSocket socket(QString(), QWebSocketProtocol::Version13);
    const QString id = makeRpcId(QStringLiteral("opc_"));
    const QString request = makeRpcEnvelope(id, method, params);
    RpcResponse response;
    bool accepted = false;
    {
        SocketWait wait(&socket);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, wait.context(), [&](const QString& frame) {
            if (!wait.answered() && parseRpcResponse(frame, id, response))
                wait.answer();
        });
        QObject::connect(&socket, &QWebSocket::connected, wait.context(), [&] {
            socket.sendTextMessage(request);
            wait.startTimer(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);
        });
        // Until the connection is up the set-up itself is bounded.
        wait.startTimer(kDefaultTimeoutMs);
        socket.open(endpoint(port));
        wait.run();
        accepted = wait.answered();
    }
    closeAutomationSocket(socket, true);
    if (!accepted)
        return transportFailure();
    return response;
}

bool connectAutomationSocket(QWebSocket* socket, int port)
{
    if (!socket || port <= 0)
        return false;
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    SocketWait wait(socket);
    QObject::connect(socket, &QWebSocket::connected, wait.context(), [&] { wait.answer(); });
    wait.startTimer(kDefaultTimeoutMs);
    socket->open(endpoint(port));
    wait.run();
    const bool success = wait.answered();
    return success && socket->state() == QAbstractSocket::ConnectedState;
}

RpcResponse callOnOpenSocket(QWebSocket* socket, const QString& requestText, const QJsonValue& expectedId,
                             int timeoutMs, bool* closedBeforeAnswer)
{
    if (closedBeforeAnswer)
        *closedBeforeAnswer = true;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return transportFailure();
    RpcResponse response;
    bool accepted = false;
    {
        SocketWait wait(socket);
        QObject::connect(socket, &QWebSocket::textMessageReceived, wait.context(), [&](const QString& frame) {
            if (!wait.answered() && parseRpcResponseMatching(frame, expectedId, response))
                wait.answer();
        });
        wait.startTimer(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);
        socket->sendTextMessage(requestText);
        wait.run();
        accepted = wait.answered();
    }
    if (closedBeforeAnswer)
        *closedBeforeAnswer = !accepted && socket->state() != QAbstractSocket::ConnectedState;
    if (!accepted)
        return transportFailure();
    return response;
}

RpcResponse sendTrustHandshake(QWebSocket* socket, const InstanceRecord& entry, bool* closedBeforeAnswer)
{
    const QJsonObject params{{QStringLiteral("instanceId"), entry.instanceId},
                             {QStringLiteral("pid"), static_cast<double>(entry.pid)},
                             {QStringLiteral("startedAt"), entry.startedAt},
                             {QStringLiteral("port"), entry.port},
                             {QStringLiteral("automationSecret"), entry.automationSecret}};
    const QString id = makeRpcId(QStringLiteral("opc_trust_"));
    return callOnOpenSocket(socket, makeRpcEnvelope(id, QStringLiteral("trust.handshake"), params), QJsonValue(id),
                            kDefaultTimeoutMs, closedBeforeAnswer);
}

RpcResponse callWithTrustHandshake(const InstanceRecord& entry, const QString& method, const QJsonObject& params,
                                   int timeoutMs)
{
    if (entry.port <= 0)
        return transportFailure("Invalid target port");
    QWebSocket socket(QString(), QWebSocketProtocol::Version13);
    if (!connectAutomationSocket(&socket, entry.port))
        return transportFailure("Failed to connect for trust handshake");
    const RpcResponse handshake = sendTrustHandshake(&socket, entry);
    if (!handshake.ok) {
        closeAutomationSocket(socket, false);
        return handshake;
    }
    const QString id = makeRpcId(QStringLiteral("opc_cmd_"));
    const RpcResponse reply = callOnOpenSocket(&socket, makeRpcEnvelope(id, method, params), QJsonValue(id), timeoutMs);
    closeAutomationSocket(socket, false);
    return reply;
}

TrustResult verifyInstanceTrust(const InstanceRecord& entry)
{
    TrustResult t;
    if (entry.automationSecret.isEmpty()) {
        t.code = QStringLiteral("TRUST_AUTOMATION_SECRET_MISSING");
        t.message = QStringLiteral("Agent registry metadata missing automationSecret");
        return t;
    }
    const RpcResponse self = callRpc(entry.port, QStringLiteral("self"), {}, kDefaultTimeoutMs);
    if (!self.ok) {
        t.code = QStringLiteral("TRUST_SELF_QUERY_FAILED");
        t.message = QStringLiteral("Failed to query active instance identity");
        t.details = {{QStringLiteral("statusHint"), self.status}, {QStringLiteral("transportError"), self.error}};
        return t;
    }
    const QString instanceId = self.result.value(QLatin1String("instanceId")).toString();
    const qint64 pid = self.result.value(QLatin1String("pid")).toVariant().toLongLong();
    const QString startedAt = self.result.value(QLatin1String("startedAt")).toString();
    const QJsonValue portValue = self.result.value(QLatin1String("port"));
    const double portNumber = portValue.toDouble();
    const int port = portValue.isDouble() && portNumber == static_cast<double>(static_cast<int>(portNumber))
                         ? static_cast<int>(portNumber)
                         : 0;
    if (instanceId != entry.instanceId || pid != entry.pid || startedAt != entry.startedAt || port != entry.port) {
        auto identity = [](const QString& id, qint64 p, const QString& at, int po) {
            return QJsonObject{{QStringLiteral("instanceId"), id},
                               {QStringLiteral("pid"), static_cast<double>(p)},
                               {QStringLiteral("startedAt"), at},
                               {QStringLiteral("port"), po}};
        };
        t.code = QStringLiteral("TRUST_ENDPOINT_IDENTITY_MISMATCH");
        t.message = QStringLiteral("Endpoint identity does not match selected Agent registry metadata");
        t.details = {{QStringLiteral("expected"), identity(entry.instanceId, entry.pid, entry.startedAt, entry.port)},
                     {QStringLiteral("actual"), identity(instanceId, pid, startedAt, port)}};
        return t;
    }
    if (!processOwnsListeningPort(entry.pid, entry.port)) {
        t.code = QStringLiteral("TRUST_PROCESS_IDENTITY_INVALID");
        t.message = QStringLiteral("Process identity validation failed");
        t.details = {{QStringLiteral("pid"), static_cast<double>(entry.pid)}};
        return t;
    }
    t.ok = true;
    t.code = QStringLiteral("TRUST_OK");
    return t;
}

QJsonObject makeTrustFailureBody(const TrustResult& trust)
{
    QJsonObject body{{QStringLiteral("error"), QStringLiteral("TRUST_VERIFICATION_FAILED")},
                     {QStringLiteral("code"), trust.code},
                     {QStringLiteral("message"), trust.message}};
    if (!trust.details.isEmpty())
        body.insert(QStringLiteral("details"), trust.details);
    return body;
}

bool processOwnsListeningPort(qint64 pid, int port)
{
    return localpeer::processOwnsListeningPort(pid, port);
}
