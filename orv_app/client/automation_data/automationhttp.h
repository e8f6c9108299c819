#pragma once
// JSON requests of the automation data operations to a recording server.
//
// A request runs asynchronously on the caller's network access manager (the
// GUI thread's, whose replies honour the pinned certificates) and hands its
// outcome to a callback on that thread: the GUI thread never waits for a
// server. Each request is bounded by its own time-out and its reply by
// kMaxReplyBytes; the callback is called once, unless `context` is destroyed
// first (the reply is then aborted).

#include <functional>

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include "automation/qautomationserver.h"

class QNetworkAccessManager;
class QObject;

namespace automationdata {

// What one JSON request gave: the reply object when `ok`, else the error.
struct HttpJsonResult {
    bool ok = false;
    QJsonObject json;
    QString code;
    QString message;
    int httpStatus = 500;
    QAutomationServer::ErrorPayload error() const { return {code, message, httpStatus}; }
};

enum HttpKind { HttpGet = 0, HttpPost = 1, HttpPut = 2 };

// Replies above this are aborted (INVALID_RESPONSE): no server answer of these
// operations comes near it, and the whole body is held in memory.
constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
// The bound of sendJsonWithSessionToken.
constexpr int kSessionJsonTimeoutMs = 30000;

using HttpJsonCallback = std::function<void(const HttpJsonResult&)>;

// One GET, POST or PUT (POST and PUT carry `body` as compact JSON with the
// type "application/json"). Outcomes: the reply object; NETWORK_ERROR with
// "HTTP request failed with status %1" and that status (400 or more), or
// "HTTP request failed: %1" and 502 (unreachable, TLS refused, timed out);
// INVALID_RESPONSE 502 for a body that is no JSON object or is too large;
// INTERNAL_ERROR 500 without a manager or for an unknown kind. Always answers
// through the event loop, never inside this call.
void runHttpJsonRequest(QNetworkAccessManager* manager, int kind, const QUrl& url, const QJsonObject& body,
                        int timeoutMs, QObject* context, HttpJsonCallback done);

// One POST or PUT (`method` exactly "POST" or "PUT") to a URL that carries the
// session credentials ("sid", "zsauth_token", or "orvcenter_token", the form
// of a Center-managed server's URLs), bounded by `timeoutMs`. Returns
// false with `error` set, sending nothing and never calling `done`, when the
// URL has no credentials (NOT_AUTHENTICATED 401), the method is another
// (INTERNAL_ERROR 500) or `done` is empty; true when the request is sent.
bool sendJsonWithSessionToken(QNetworkAccessManager* manager, const QString& method, const QUrl& url,
                              const QJsonObject& body, QObject* context, HttpJsonCallback done,
                              QAutomationServer::ErrorPayload* error, int timeoutMs = kSessionJsonTimeoutMs);

// One POST with the caller's bound and no credential check.
bool postJson(QNetworkAccessManager* manager, const QUrl& url, const QJsonObject& body, int timeoutMs,
              QObject* context, HttpJsonCallback done);

// Network-log entries of these requests: "[SEND] <what>\r<body>",
// "[RECV] <what>\r<reply>" and "[RECV] <what> error <message>", bodies as
// compact JSON. `what` is the request path (some operations put their method
// name first); never a URL with its credentials.
QString networkLogSend(const QString& what, const QJsonObject& body);
QString networkLogReceived(const QString& what, const QJsonObject& reply);
QString networkLogFailure(const QString& what, const QString& message);

} // namespace automationdata
