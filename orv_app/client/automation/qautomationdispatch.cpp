// What runs for a valid request: the trust handshake, or a method of the table
// after the trust gate, the list check and the permission check; the reply and
// the call's log line; the parameter readers of the handlers.
#include "automation/qautomationcatalogue.h"
#include "automation/qautomationlogredaction.h"
#include "automation/qautomationserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMessageLogger>
#include <QWebSocket>
#include <cmath>

namespace {
// Used by the gate in dispatch() and by the failed handshake, so both carry trustFailure beside
// the code; the other errors carry the code alone.
QJsonObject trustDetails(const QString& code)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("trustFailure"), true}};
}

// A 64-bit integer sent as a number or as numeric text; 0 otherwise.
qint64 int64Member(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The bound keeps the cast inside qint64, whose limit is about 9.22e18; converting a
        // double beyond it is undefined. The cast truncates, so 12.9 gives 12.
        return std::isfinite(number) && std::fabs(number) < 9.0e18 ? qint64(number) : 0;
    }
    if (value.isString()) {
        bool ok = false;
        // Text can carry integers above 2^53 that a JSON double cannot hold exactly. " 4321 "
        // gives 4321; "12.5", empty text or an overflowing number clears ok and gives 0.
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? number : 0;
    }
    return 0;
}
} // namespace

// Each failed check sends one error and returns, so the handler runs only when all have passed.
// These early exits bypass finishCall and therefore write their own log lines, also for quiet
// methods.
void QAutomationServer::dispatch(QWebSocket* socket, const QString& method, const QString& id,
                                 const QJsonObject& params)
{
    // Answered before the table lookup, so the handshake needs no entry in m_handlers; the docs
    // functions add its name themselves for that reason.
    if (method == QLatin1String("trust.handshake"))
        return answerTrustHandshake(socket, id, params);

    // The iterator is used again when the handler is called, so m_handlers must not change in
    // between.
    const auto handler = m_handlers.constFind(method);
    if (handler == m_handlers.constEnd()) {
        qWarning() << "[automation][rpc]" << method << "id:" << id << "error:METHOD_NOT_FOUND httpStatus:404";
        // -32601 is JSON-RPC's code for an unknown method. The refusals below use -32000, from the
        // range the standard leaves to servers, and name the cause in the code member.
        sendMessage(socket, makeErrorEnvelope(id, -32601, QStringLiteral("Method not found"), 404, {}));
        return;
    }
    // Trust belongs to the socket, not to the client: a new connection has to make the handshake
    // again before either of these methods.
    if ((method == QLatin1String("profile.login") || method == QLatin1String("test.reset")) &&
        !m_trustedConnections.contains(socket)) {
        qWarning() << "[automation][rpc]" << method << "id:" << id << "error:TRUST_REQUIRED httpStatus:403";
        sendMessage(socket, makeErrorEnvelope(id, -32000,
                                              QStringLiteral("Trust handshake required before secret-bearing method"),
                                              403, trustDetails(QStringLiteral("TRUST_REQUIRED"))));
        return;
    }
    ErrorPayload error;
    // Runs ahead of the permission check, so a list the contract does not declare is refused
    // before any permission target is read from params.
    if (!checkListParams(method, params, error)) {
        qWarning() << "[automation][rpc]" << method << "id:" << id << "error:" << error.code << "httpStatus:"
                   << error.httpStatus;
        sendMessage(socket, makeErrorEnvelope(id, -32000, error.message, error.httpStatus,
                                              {{QStringLiteral("code"), error.code}}));
        return;
    }
    if (!evaluateMethodPermission(method, params, error)) {
        qWarning().nospace() << "[automation][rpc] " << method << " id: " << id << " "
                             << qUtf8Printable(summarizeParamsForLog(params)) << " requiredRight: "
                             << qUtf8Printable(requiredRightName(methodPermission(method, params).requiredRight))
                             << " error: " << error.code << " httpStatus: " << error.httpStatus;
        // A target the check cannot read is a malformed request, not a refusal.
        const int rpcCode = error.code == QLatin1String("INVALID_PARAMS") ? -32602 : -32000;
        sendMessage(socket, makeErrorEnvelope(id, rpcCode, error.message, error.httpStatus,
                                              {{QStringLiteral("code"), error.code}}));
        return;
    }

    // For a quiet method the timer is never started and -1 is passed as the elapsed time, which
    // finishCall takes as the sign not to log.
    const bool quiet = isQuietAutomationMethod(method);
    QElapsedTimer timer;
    if (!quiet)
        timer.start();
    // A pending reply is answered when it resolves: the connection can go away
    // meanwhile, and sendMessage then drops the reply.
    const QPointer<QWebSocket> weak(socket);
    const HandlerReply reply = handler.value()(id, params);
    if (!reply.pending) {
        finishCall(weak, method, id, params, reply.object, quiet ? -1 : timer.elapsed());
        return;
    }
    // The server can be destroyed before the reply resolves. The QPointer then reads null and the
    // callback does nothing, where a captured this would dangle.
    const QPointer<QAutomationServer> self(this);
    // All captures are copies because this call returns first. The copied timer keeps its start,
    // so a reply resolving after 1200 ms is logged with about 1200, waiting included.
    reply.pending->onResolved([self, weak, method, id, params, quiet, timer](const QJsonObject& returned) {
        if (self)
            self->finishCall(weak, method, id, params, returned, quiet ? -1 : timer.elapsed());
    });
}

// The reply and the call's log line (none for quiet methods, elapsedMs < 0).
void QAutomationServer::finishCall(const QPointer<QWebSocket>& socket, const QString& method, const QString& id,
                                   const QJsonObject& params, const QJsonObject& returned, qint64 elapsedMs)
{
    // Handlers report failure through the returned object, so immediate and pending replies are
    // both sorted into error or result here. An error without a numeric httpStatus is sent as 500.
    if (isErrorObject(returned)) {
        const QJsonValue status = returned.value(QLatin1String("httpStatus"));
        // Going through QVariant keeps a numeric code: 404 becomes "404", where
        // QJsonValue::toString() would give an empty string.
        const QString code = returned.value(QLatin1String("code")).toVariant().toString();
        sendMessage(socket, makeErrorEnvelope(id, -32000, returned.value(QLatin1String("message")).toVariant().toString(),
                                              status.isDouble() ? status.toInt() : 500,
                                              {{QStringLiteral("code"), code}}));
    } else {
        sendMessage(socket, makeResultEnvelope(id, returned));
    }
    // Zero is a valid time for a fast call and is logged; only a negative value suppresses the
    // line.
    if (elapsedMs >= 0)
        logRpcCall(method, id, params, returned, elapsedMs);
}

void QAutomationServer::answerTrustHandshake(QWebSocket* socket, const QString& id, const QJsonObject& params)
{
    ErrorPayload error;
    if (verifyTrustHandshake(params, error)) {
        // Recorded before the reply is sent, so a client that acts on the ok at once already
        // passes the gate in dispatch().
        m_trustedConnections.insert(socket);
        // noquote() turns off Qt's own quoting and escaping, so the client's id has to go through
        // escapeForLog first.
        qInfo().noquote() << "[automation][rpc] trust.handshake id:" << escapeForLog(id)
                          << summarizeParamsForLog(params) << "ok";
        sendMessage(socket, makeResultEnvelope(id, {{QStringLiteral("status"), QStringLiteral("ok")},
                                                    {QStringLiteral("trusted"), true}}));
        return;
    }
    qWarning().noquote() << "[automation][rpc] trust.handshake id:" << escapeForLog(id)
                         << summarizeParamsForLog(params) << "error:" << error.code << "httpStatus:"
                         << error.httpStatus;
    sendMessage(socket, makeErrorEnvelope(id, -32000, error.message, error.httpStatus, trustDetails(error.code)));
}

bool QAutomationServer::verifyTrustHandshake(const QJsonObject& params, ErrorPayload& error) const
{
    // Comes first because there is nothing to compare with until the instance data is set. The
    // docs guide lists this code as retryable.
    if (!m_instance.isSet()) {
        error = {QStringLiteral("TRUST_RUNTIME_NOT_READY"), QStringLiteral("Automation runtime not ready"), 503};
        return false;
    }
    const QString instanceId = params.value(QLatin1String("instanceId")).toString();
    const qint64 pid = int64Member(params.value(QLatin1String("pid")));
    const QString startedAt = params.value(QLatin1String("startedAt")).toString();
    const QJsonValue portValue = params.value(QLatin1String("port"));
    // Unlike pid, port must be a JSON number: sent as text it becomes 0 and is refused as missing.
    const double port = portValue.isDouble() ? portValue.toDouble() : 0;
    const QString secret = params.value(QLatin1String("automationSecret")).toString();
    if (instanceId.isEmpty() || pid < 1 || startedAt.isEmpty() || port < 1 || secret.isEmpty()) {
        error = {QStringLiteral("TRUST_HANDSHAKE_INVALID_ARGUMENT"), QStringLiteral("Missing trust handshake fields"),
                 400};
        return false;
    }
    // All five fields must match, and one shared error does not say which differed. The port is
    // compared as a double, so 8080.5 is not rounded to match 8080.
    if (instanceId != m_instance.instanceId || pid != QCoreApplication::applicationPid() ||
        startedAt != m_instance.startedAt || port != double(m_instance.port) || secret != m_instance.automationSecret) {
        error = {QStringLiteral("TRUST_HANDSHAKE_IDENTITY_MISMATCH"),
                 QStringLiteral("Trust handshake identity mismatch"), 403};
        return false;
    }
    return true;
}

// Only arrays of two or more values are tested, so an empty array or ["a"] passes while ["a", "b"]
// needs a contract that declares the key as a list. The first offending key ends the check.
bool QAutomationServer::checkListParams(const QString& method, const QJsonObject& params, ErrorPayload& error) const
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!it.value().isArray() || it.value().toArray().size() < 2)
            continue;
        if (contractDeclaresList(method, it.key()))
            continue;
        error = {QStringLiteral("INVALID_ARGUMENT"),
                 QStringLiteral("%1 does not accept a list of values; pass a single one").arg(it.key()), 400};
        return false;
    }
    return true;
}

void QAutomationServer::logRpcCall(const QString& method, const QString& id, const QJsonObject& params,
                                   const QJsonObject& returned, qint64 elapsedMs) const
{
    // One arg() call fills all places in a single pass, so a "%1" inside client text is not
    // replaced by a later value.
    const QString line = QStringLiteral("[automation][rpc] %1 id:%2 %3 %4 elapsedMs:%5")
                             .arg(escapeForLog(method), escapeForLog(id), summarizeParamsForLog(params),
                                  summarizeResultForLog(returned), QString::number(elapsedMs));
    // A failed call is logged as a warning whatever level its method normally has.
    const QtMsgType level = isErrorObject(returned) ? QtWarningMsg : rpcLogLevelFor(method);
    const QMessageLogger logger;
    switch (level) {
    case QtWarningMsg:
        logger.warning().noquote() << line;
        break;
    case QtInfoMsg:
        logger.info().noquote() << line;
        break;
    default:
        logger.debug().noquote() << line;
        break;
    }
}

// channelId wins over cameraId. A missing, empty or non-string channelId falls through to
// cameraId, and if that is unusable too the result is an empty string.
QString QAutomationServer::channelIdParam(const QJsonObject& params)
{
    const QString channel = params.value(QLatin1String("channelId")).toString();
    return channel.isEmpty() ? params.value(QLatin1String("cameraId")).toString() : channel;
}

// The first key that is present and not null decides. With keys a and b, {a: null, b: 7} gives 7,
// but {a: "7", b: 7} returns false without trying b. On false, value is left unchanged, and absent
// and invalid are not told apart.
bool QAutomationServer::intParam(const QJsonObject& params, const QStringList& keys, int& value)
{
    for (const QString& key : keys) {
        const QJsonValue member = params.value(key);
        if (member.isUndefined() || member.isNull())
            continue;
        if (!member.isDouble())
            return false;
        // Half away from zero: 2.5 -> 3, -2.5 -> -3.
        const double rounded = std::round(member.toDouble());
        // Tested after rounding and before the cast: 2147483647.4 rounds to INT_MAX and passes,
        // 2147483647.5 rounds one higher and is refused.
        if (!std::isfinite(rounded) || rounded > INT_MAX || rounded < INT_MIN)
            return false;
        value = int(rounded);
        return true;
    }
    return false;
}
