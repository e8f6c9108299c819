/*
 * Carries out single JSON requests on a QNetworkAccessManager and turns each ending into one
 * HttpJsonResult for a callback. runHttpJsonRequest does the work; sendJsonWithSessionToken and
 * postJson check their arguments and hand over to it. The signal handlers of a request share an
 * Exchange: a handler that aborts sets its flag first, and the finished handler reads the flags,
 * lets outcomeOf judge the reply and calls the callback. The networkLog functions build log text
 * and send nothing.
 */
#include "automationhttp.h"

#include <memory>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

namespace automationdata {
namespace {

// Leaves `ok` false and `json` empty. The status is the server's own when it sent an error status,
// else a substitute such as 502.
HttpJsonResult failure(const QString& code, const QString& message, int status)
{
    HttpJsonResult result;
    result.code = code;
    result.message = message;
    result.httpStatus = status;
    return result;
}

// Calls `done` with `result` from the event loop, when `context` still lives.
void answerLater(QObject* context, HttpJsonCallback done, HttpJsonResult result)
{
    // The callback and the result are moved into the lambda because the caller's frame is gone
    // when the timer fires.
    QTimer::singleShot(0, context, [done = std::move(done), result = std::move(result)] { done(result); });
}

// One request in flight: its reply, its bound and the body read so far.
struct Exchange {
    // Holds at most kMaxReplyBytes; emptied once the reply is found too large.
    QByteArray body;
    // These flags are set before abort(), which can emit `finished` before it returns; the
    // finished handler must already see the reason.
    bool tooLarge = false;
    bool timedOut = false;
    bool callerGone = false;
    // Moved out when the answer is given, so it cannot be called a second time.
    HttpJsonCallback done;
};

// Judges a finished reply. The order matters: an abort also leaves a network error on the reply,
// so the size flag is tested first to keep its own message.
HttpJsonResult outcomeOf(QNetworkReply* reply, const Exchange& exchange)
{
    if (exchange.tooLarge)
        return failure(QStringLiteral("INVALID_RESPONSE"),
                       QStringLiteral("Server response exceeds %1 bytes").arg(kMaxReplyBytes), 502);
    // 0 when the exchange ended before an HTTP status arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400 || exchange.timedOut) {
        // A server that sends status 200 and then stalls has status 200 and timedOut set; it must
        // be reported as 502 with the error text, not as a failure with status 200. A plain 404
        // keeps its 404.
        if (status > 0 && !exchange.timedOut)
            return failure(QStringLiteral("NETWORK_ERROR"), QStringLiteral("HTTP request failed with status %1").arg(status),
                           status);
        return failure(QStringLiteral("NETWORK_ERROR"), QStringLiteral("HTTP request failed: %1").arg(reply->errorString()),
                       502);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(exchange.body, &parseError);
    // An empty body does not parse, and an array parses but is no object; both are refused.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(QStringLiteral("INVALID_RESPONSE"), QStringLiteral("Server response is not valid JSON"), 502);
    HttpJsonResult result;
    result.ok = true;
    result.json = document.object();
    result.httpStatus = status > 0 ? status : 200;
    return result;
}

} // namespace

// Starts the request and returns; the outcome comes from the handlers connected below. Destruction
// of the context, the timer and an oversized body each end in abort(), so they share the one
// `finished` path.
void runHttpJsonRequest(QNetworkAccessManager* manager, int kind, const QUrl& url, const QJsonObject& body,
                        int timeoutMs, QObject* context, HttpJsonCallback done)
{
    if (!done)
        return;
    // The callback then lives as long as the manager does.
    if (!context)
        context = manager;
    if (!manager || !context) {
        // Nowhere to answer from but the caller's own thread.
        QTimer::singleShot(0, [done = std::move(done)] {
            done(failure(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Failed to create network request"), 500));
        });
        return;
    }
    // The lower bound of 1 ms matters because Qt reads a transfer time-out of 0 as none at all.
    QNetworkRequest request(url);
    // The manager's own transfer bound must not cut a longer exchange short.
    request.setTransferTimeout(qMax(1, timeoutMs));
    // Stays null for an unknown kind, which is answered as an error below.
    QNetworkReply* reply = nullptr;
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (kind == HttpPost || kind == HttpPut)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (kind == HttpGet)
        reply = manager->get(request);
    else if (kind == HttpPost)
        reply = manager->post(request, payload);
    else if (kind == HttpPut)
        reply = manager->put(request, payload);
    if (!reply) {
        answerLater(context, std::move(done),
                    failure(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Failed to create network request"), 500));
        return;
    }

    // Shared by the handlers, which run after this function has returned.
    auto exchange = std::make_shared<Exchange>();
    exchange->done = std::move(done);
    // A child of the reply, so it is deleted along with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    // The context's end aborts the exchange; its reply then answers nobody.
    // (`destroyed` comes before the context's connections go, so the flag
    // keeps the abort's `finished` from answering.)
    QObject::connect(context, &QObject::destroyed, reply, [exchange, reply] {
        exchange->callerGone = true;
        reply->abort();
    });
    QObject::connect(timer, &QTimer::timeout, reply, [exchange, reply] {
        exchange->timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, reply] {
        if (exchange->tooLarge)
            return;
        // Checked before reading, so the body never grows past the limit of 8388608 bytes: with
        // 8388000 held and 1000 waiting the sum is 8389000 and the reply is aborted. Exactly
        // 8388608 still passes.
        if (exchange->body.size() + reply->bytesAvailable() > kMaxReplyBytes) {
            exchange->tooLarge = true;
            exchange->body.clear();
            reply->abort();
            return;
        }
        exchange->body += reply->readAll();
    });
    QObject::connect(
        reply, &QNetworkReply::finished, context,
        [exchange, reply, timer] {
            timer->stop();
            if (exchange->callerGone)
                return;
            // Bytes may be left that no readyRead handler took. An aborted reply can already be
            // closed, and then nothing is read from it.
            const qint64 rest = reply->isOpen() ? reply->bytesAvailable() : 0;
            if (exchange->tooLarge || exchange->body.size() + rest > kMaxReplyBytes)
                exchange->tooLarge = true;
            else if (rest > 0)
                exchange->body += reply->readAll();
            const HttpJsonResult result = outcomeOf(reply, *exchange);
            // Deferred, because the reply is still emitting the signal this handler runs in.
            reply->deleteLater();
            // Taken out of the exchange first, so the callback may start further requests without
            // touching this one's state.
            HttpJsonCallback done = std::move(exchange->done);
            exchange->done = nullptr;
            if (done)
                done(result);
        },
        Qt::SingleShotConnection);
    // A reply whose context is gone is still cleaned up.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Bounds the whole exchange, even when bytes keep arriving; Qt's transfer time-out only
    // notices a lack of progress.
    timer->start(qMax(1, timeoutMs));
}

bool sendJsonWithSessionToken(QNetworkAccessManager* manager, const QString& method, const QUrl& url,
                              const QJsonObject& body, QObject* context, HttpJsonCallback done,
                              QAutomationServer::ErrorPayload* error, int timeoutMs)
{
    // `error` may be null; the refusal is then told by the return value alone.
    const auto refuse = [error](const QString& code, const QString& message, int status) {
        if (error)
            *error = {code, message, status};
        return false;
    };
    if (!done)
        return refuse(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("No receiver for the JSON request"), 500);
    // The values are decoded before trimming, so "sid=%20" counts as empty. One non-empty
    // credential of the three is enough.
    const QUrlQuery query(url);
    const QString sid = query.queryItemValue(QStringLiteral("sid"), QUrl::FullyDecoded).trimmed();
    const QString token = query.queryItemValue(QStringLiteral("zsauth_token"), QUrl::FullyDecoded).trimmed();
    const QString centerToken = query.queryItemValue(QStringLiteral("orvcenter_token"), QUrl::FullyDecoded).trimmed();
    if (sid.isEmpty() && token.isEmpty() && centerToken.isEmpty())
        return refuse(QStringLiteral("NOT_AUTHENTICATED"), QStringLiteral("Missing session token in request URL"), 401);
    int kind = -1;
    if (method == QLatin1String("POST"))
        kind = HttpPost;
    else if (method == QLatin1String("PUT"))
        kind = HttpPut;
    else
        return refuse(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Unsupported HTTP method for JSON request"), 500);
    // True means handed over: a missing manager, for instance, is still reported through `done`,
    // not here.
    runHttpJsonRequest(manager, kind, url, body, timeoutMs, context, std::move(done));
    return true;
}

bool postJson(QNetworkAccessManager* manager, const QUrl& url, const QJsonObject& body, int timeoutMs,
              QObject* context, HttpJsonCallback done)
{
    if (!done)
        return false;
    runHttpJsonRequest(manager, HttpPost, url, body, timeoutMs, context, std::move(done));
    return true;
}

QString networkLogSend(const QString& what, const QJsonObject& body)
{
    // Both texts go into one arg() call, which replaces in a single pass; a "%2" inside the path
    // or "%1" inside the body stays as it is.
    return QStringLiteral("[SEND] %1\r%2").arg(what, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

QString networkLogReceived(const QString& what, const QJsonObject& reply)
{
    return QStringLiteral("[RECV] %1\r%2").arg(what, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

QString networkLogFailure(const QString& what, const QString& message)
{
    return QStringLiteral("[RECV] %1 error %2").arg(what, message);
}

} // namespace automationdata
