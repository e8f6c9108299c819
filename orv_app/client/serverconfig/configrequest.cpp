/*
 * Sends one configuration request for the data service and turns its reply into a verdict the
 * operation can act on. send() settles the URL, logs it masked, adds the Authorization header by
 * the request's rule and passes the call to the shared manager or to one made for it. When the
 * reply finishes, the caller's handler runs, usually starting with readReply(), which checks
 * network, parsing and err_code in that order and stops at the first failure. Nothing is stored
 * here: session, addresses and log belong to the service passed in.
 */
#include "configrequest.h"

#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"
#include "discovery/localmultiservercontrol.h"
#include "serverautonomy/qardunautonomy.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace serverconfig {

QString stripSchemePrefix(QString token)
{
    return token.remove(QStringLiteral("ZOLT_JWS "), Qt::CaseSensitive);
}

QString authorizationValue(ZoltDataService* service, AuthRule rule, const QString& autonomyID)
{
    // Asked before the rule, because in a Center session both rules give the same header. Past
    // this point rule B sends the bare session id, without "Bearer".
    if (service->isFederate())
        return QStringLiteral("Bearer %1").arg(stripSchemePrefix(service->getSessionId()));
    if (rule == AuthRule::B)
        return service->getSessionId();
    auto* control = qobject_cast<QLocalMultiServerControl*>(service->localMultiServerControl());
    // An empty id means the login server, which gets no header under rule A. The empty string
    // returned here makes send() leave the header out.
    if (!control || !control->isLocalMultiServer() || autonomyID.isEmpty())
        return QString();
    auto* autonomy = qobject_cast<QArdunAutonomy*>(service->getAutonomy(autonomyID));
    if (!autonomy || autonomy->type() != QArdunAutonomy::ORVCenter)
        return QString();
    // Uses the target server's own token, not the session's: a sid of "ZOLT_JWS abc" gives "Bearer
    // abc".
    return QStringLiteral("Bearer %1").arg(stripSchemePrefix(autonomy->sid()));
}

QString configUrl(ZoltDataService* service, const QString& autonomyID, const QString& path, const QString& query)
{
    return service->formatUrlWithAutonomyID(autonomyID, path, query);
}

QString sendLine(ZoltDataService* service, const ConfigRequest& request, const QString& url)
{
    // The URL carries the session (and a server's token): masked, as every
    // network-log line of the client is.
    return QStringLiteral("[SEND] %1 %2%3")
        .arg(QString::fromLatin1(request.verb), service->maskUrlSecrets(url), request.sendSuffix);
}

void logNetwork(ZoltDataService* service, const QString& line)
{
    service->writeNetworkLog(QString(), line);
}

QNetworkReply* send(ZoltDataService* service, const ConfigRequest& request, const QString& autonomyID,
                    std::function<void(QNetworkReply*)> handler)
{
    // A full URL skips the session's address, but `autonomyID` still decides the Authorization
    // header below.
    const QString url = request.url.isEmpty() ? configUrl(service, autonomyID, request.path, request.query) : request.url;
    if (request.logSend)
        logNetwork(service, sendLine(service, request, url));

    // Tolerant mode lets Qt repair small flaws, such as encoding a stray space as %20, where
    // strict mode would give an invalid URL.
    QNetworkRequest req(QUrl(url, QUrl::TolerantMode));
    if (!request.contentType.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    const QString auth = authorizationValue(service, request.rule, autonomyID);
    if (!auth.isEmpty())
        req.setRawHeader("Authorization", auth.toUtf8());

    QNetworkAccessManager* manager = nullptr;
    if (request.privateManager) {
        // Owned by the service, so it is freed with it if the reply never finishes. The time-out
        // is set here because a new manager starts without the one this code expects.
        auto* own = new ZoltHttp1Nam(service);
        own->setTransferTimeout(kTransferTimeoutMs);
        manager = own;
    } else {
        manager = service->restAccessManager();
    }

    QNetworkReply* reply = nullptr;
    // GET and DELETE do not send request.body. A verb outside these four goes out as a custom
    // request with its body.
    if (request.verb == "GET")
        reply = manager->get(req);
    else if (request.verb == "POST")
        reply = manager->post(req, request.body);
    else if (request.verb == "PUT")
        reply = manager->put(req, request.body);
    else if (request.verb == "DELETE")
        reply = manager->deleteResource(req);
    else
        reply = manager->sendCustomRequest(req, request.verb, request.body);

    // Stays null for the shared manager, so the handler below cannot delete an object that other
    // requests still use.
    QNetworkAccessManager* own = request.privateManager ? manager : nullptr;
    // The service is the context object: once it is destroyed the connection is gone and the
    // handler, which usually captures it, is not called.
    QObject::connect(
        reply, &QNetworkReply::finished, service,
        [reply, own, handler = std::move(handler)] {
            // deleteLater() only schedules the deletion, so the reply is still valid when the
            // handler gets it below, and it is released even if the handler returns early.
            reply->deleteLater();
            if (own)
                own->deleteLater();
            handler(reply);
        },
        Qt::SingleShotConnection);
    return reply;
}

QString networkFailure(QNetworkReply* reply)
{
    if (reply->error() == QNetworkReply::NoError)
        return QString();
    return QStringLiteral("Network error: %1").arg(reply->errorString());
}

bool parseStrict(const QByteArray& body, QJsonObject& out, QString& message)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        message = QStringLiteral("JSON parse error: %1").arg(error.errorString());
        return false;
    }
    out = doc.object();
    return true;
}

QJsonObject parseLenient(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

bool errCodeOk(const QJsonObject& reply, QString& message)
{
    // toInt(-1) gives -1 for a missing key, a text or a number with a fraction, so none of these
    // compares equal to 0.
    const QJsonValue code = reply.value(QStringLiteral("err_code"));
    // Only a JSON number counts: a text "0" or a missing key is no success.
    if (code.toInt(-1) == 0) {
        message.clear();
        return true;
    }
    const QJsonValue errStr = reply.value(QStringLiteral("err_str"));
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (errStr.isString())
        message = errStr.toString();
    else if (error.isString())
        message = error.toString();
    else
        message = QStringLiteral("Unknown error");
    return false;
}

Reading readReply(ZoltDataService* service, QNetworkReply* reply, const QString& tag, unsigned flags)
{
    Reading r;
    // The message doubles as the failure mark: a failed reply always gives text starting with
    // "Network error:", even when Qt's own error string is empty.
    r.message = networkFailure(reply);
    if (!r.message.isEmpty()) {
        logNetwork(service, QStringLiteral("[RECV] %1 error: %2").arg(tag, r.message));
        return r;
    }
    r.body = reply->readAll();
    logNetwork(service, QStringLiteral("[RECV] %1 %2%3 bytes")
                            .arg(tag, (flags & ReadResponseWord) ? QStringLiteral("response ") : QString())
                            .arg(r.body.size()));
    // Lenient parsing cannot fail. With ReadErrCode set, an unreadable body then ends as "Unknown
    // error", because the empty object has no err_code.
    if (flags & ReadParseStrict) {
        if (!parseStrict(r.body, r.object, r.message))
            return r;
    } else {
        r.object = parseLenient(r.body);
    }
    if (flags & ReadErrCode) {
        if (!errCodeOk(r.object, r.message))
            return r;
    }
    r.ok = true;
    r.message.clear();
    return r;
}

} // namespace serverconfig
