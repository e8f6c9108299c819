// The form every server-configuration operation of the data service shares:
// the target URL, the Authorization header by rule A or B, the send and
// receive lines of the network log, the manager that carries the request, a
// one-shot reply handler bound to the data service, and the judgements a
// handler applies to the reply. Everything runs on the GUI thread; nothing
// is kept between calls, retried, queued or cancelled.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class ZoltDataService;

namespace serverconfig {

// How the Authorization header is made. Both carry "Bearer <token>" in a
// Center session. Outside one, rule A sends a header only to a Center server
// of the local multi-server mode (its own token); rule B sends the session
// id itself.
enum class AuthRule { A, B };

// The transfer time-out of every configuration manager.
constexpr int kTransferTimeoutMs = 10000;

struct ConfigRequest {
    QByteArray verb = "GET"; // GET, POST, PUT or DELETE
    QString path;            // below the server's address, e.g. "/apis/zcapabilities.cgi"
    QString query;           // the operation's query text, without the session
    AuthRule rule = AuthRule::A;
    QByteArray body;         // sent with POST and PUT
    // The Content-Type header; empty sends none.
    QByteArray contentType = "application/json";
    // Text after "[SEND] <verb> <url>" in the send line (" name arg=..."), or
    // no send line at all when `logSend` is false.
    QString sendSuffix;
    bool logSend = true;
    // A manager of its own for this call (released with the reply) instead
    // of the data service's shared configuration manager.
    bool privateManager = false;
    // The full URL, when the operation does not address a server path
    // through the session (the NAS origin); empty: made from path and query.
    QString url;
};

// The session token without the "ZOLT_JWS " scheme prefix (every occurrence,
// case-sensitive).
QString stripSchemePrefix(QString token);

// The Authorization header value of `rule` for a request to `autonomyID`;
// empty when none is sent.
QString authorizationValue(ZoltDataService* service, AuthRule rule, const QString& autonomyID);

// The target URL of `path` and `query` on the server `autonomyID` names (the
// login server when empty).
QString configUrl(ZoltDataService* service, const QString& autonomyID, const QString& path, const QString& query);

// The "[SEND]" line as it goes to the network log: the URL with its secrets
// masked, then the operation's suffix.
QString sendLine(ZoltDataService* service, const ConfigRequest& request, const QString& url);

// Writes one network-log line with an empty server id.
void logNetwork(ZoltDataService* service, const QString& line);

// Sends `request` to `autonomyID` and calls `handler` once with the reply
// when it finishes, on the GUI thread; the reply (and a private manager) are
// released after the handler returns. Returns the reply.
QNetworkReply* send(ZoltDataService* service, const ConfigRequest& request, const QString& autonomyID,
                    std::function<void(QNetworkReply*)> handler);

// ---- judgements ----

// "Network error: <errorString>" when the reply failed (transport, time-out,
// HTTP error status), else empty.
QString networkFailure(QNetworkReply* reply);

// Parses `body` as a JSON object. Strict: on a parse error `message` becomes
// "JSON parse error: <parser text>" and false is returned. A valid document
// that is not an object gives an empty object.
bool parseStrict(const QByteArray& body, QJsonObject& out, QString& message);

// Whatever the parser yields: an unparsable or empty body is an empty object.
QJsonObject parseLenient(const QByteArray& body);

// The err_code judgement: true when `err_code` is the JSON number 0. On
// failure `message` is `err_str` when it is a JSON string (even empty), else
// `error` when it is one, else "Unknown error".
bool errCodeOk(const QJsonObject& reply, QString& message);

// The outcome of the usual handler steps: network failure, byte-count line,
// parse judgement, err_code judgement.
struct Reading {
    bool ok = false;
    QString message;    // empty on success
    QJsonObject object; // the parsed reply (also on an err_code failure)
    QByteArray body;
};

enum ReadFlags : unsigned {
    ReadParseStrict = 1u << 0, // apply the parse judgement
    ReadErrCode = 1u << 1,     // apply the err_code judgement
    ReadResponseWord = 1u << 2, // "[RECV] <tag> response N bytes"
};

// Runs the judgements `flags` name on `reply`, writing "[RECV] <tag> error:
// <message>" or "[RECV] <tag> N bytes" to the network log.
Reading readReply(ZoltDataService* service, QNetworkReply* reply, const QString& tag, unsigned flags);

} // namespace serverconfig
