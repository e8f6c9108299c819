// Recognising the answer to a request, its status, and printing it.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The outcome of one exchange with the automation server.
struct RpcResponse
{
    bool ok = false;    // an accepted answer held "result"
    int status = 0;     // 200 result; the error's statusHint; 500 malformed; 0 no answer accepted
    QJsonObject result; // empty unless ok
    QJsonObject error;  // the answer's error object, or one made by the tool; empty when ok
};

// Plain call: a frame that is not a JSON object is accepted as a malformed
// answer; an object with another "id" is ignored. Returns whether accepted.
bool parseRpcResponse(const QString& frame, const QString& expectedId, RpcResponse& response);
// Open-socket exchange: only JSON objects whose "id" matches expectedId
// (undefined: any) are accepted; everything else is ignored.
bool parseRpcResponseMatching(const QString& frame, const QJsonValue& expectedId, RpcResponse& response);

// The reply line on the output stream: JSON body, or "[orv_ctrl] status=..".
void printRpcReply(const QJsonObject& body, int status, bool json);
// The body printed for a response: result when ok, else error.
QJsonObject replyBody(const RpcResponse& response);

// For "profile.list": keeps the items with a non-blank guid and name, sets "count".
void filterProfileList(const QString& method, QJsonObject& body);
// The upper-snake failure code of a profile reply; empty when none.
QString extractErrorCode(const RpcResponse& response);
// Exit code of a profile command's reply (0, -1 or -24 .. -33).
int profileExitCode(const RpcResponse& response);
