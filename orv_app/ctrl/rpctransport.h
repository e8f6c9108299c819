// JSON-RPC over the client's automation WebSocket and the trust check made
// before a secret-bearing request.
#pragma once

#include "instancerecord.h"
#include "rpcresponse.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class QWebSocket;

struct TrustResult
{
    bool ok = false;
    QString code; // TRUST_OK, TRUST_AUTOMATION_SECRET_MISSING, TRUST_SELF_QUERY_FAILED, ...
    QString message;
    QJsonObject details;
};

// The compact request envelope {"id","jsonrpc":"2.0","method","params"}.
QString makeRpcEnvelope(const QString& id, const QString& method, const QJsonObject& params);
// prefix + milliseconds since the epoch, e.g. "opc_1767000000000".
QString makeRpcId(const QString& prefix);

// One request on a fresh connection to ws://127.0.0.1:port (timeoutMs <= 0: 5000).
RpcResponse callRpc(int port, const QString& method, const QJsonObject& params, int timeoutMs);
// (Re)opens socket to the automation endpoint within 5000 ms; true when connected.
bool connectAutomationSocket(QWebSocket* socket, int port);
// One request on an open socket, which stays open. expectedId undefined: the
// first JSON object answers. closedBeforeAnswer (optional) tells a dropped
// or closed connection apart from a time-out.
RpcResponse callOnOpenSocket(QWebSocket* socket, const QString& requestText, const QJsonValue& expectedId,
                             int timeoutMs, bool* closedBeforeAnswer = nullptr);
// trust.handshake with the entry's identity and secret, then the command, on one connection.
RpcResponse callWithTrustHandshake(const InstanceRecord& entry, const QString& method, const QJsonObject& params,
                                   int timeoutMs);
// The handshake request alone on an open socket (interactive mode).
RpcResponse sendTrustHandshake(QWebSocket* socket, const InstanceRecord& entry, bool* closedBeforeAnswer = nullptr);

// Closes with code 1000; with wait, until disconnected or 1000 ms pass.
void closeAutomationSocket(QWebSocket& socket, bool wait);

// Secret present, the endpoint's self identity equals the entry, the process runs.
TrustResult verifyInstanceTrust(const InstanceRecord& entry);
// {"code","details"?,"error":"TRUST_VERIFICATION_FAILED","message"}
QJsonObject makeTrustFailureBody(const TrustResult& trust);

// The process pid runs, belongs to this OS user and owns the socket that
// listens on 127.0.0.1:port.
bool processOwnsListeningPort(qint64 pid, int port);
