// The HTTP requests of a view cell's action icons: the request the user
// configured for an icon, checked (method, scheme, header names), sent, logged
// to the session's network log without header values or body, and answered
// with actionIconRequestFinished.
#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

const QStringList kActionIconMethods = {QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                        QStringLiteral("DELETE")};

// Header texts are stored with the cell on the server: a line break or NUL
// would end the header and start another one the user never configured.
bool isSafeHeaderText(const QString& text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) &&
           !text.contains(QChar(u'\0'));
}

} // namespace

void ZoltDataService::triggerActionIconRequest(QString guid, QString channelID, QString method, QString url,
                                               QString contentType, QString body, QString headersJson)
{
    method = method.toUpper();
    if (url.startsWith(QLatin1Char('/')))
        if (QObject* autonomy = getAutonomyByChannelID(channelID)) {
            QString base;
            QMetaObject::invokeMethod(autonomy, "urlWoPrefix", Qt::DirectConnection, Q_RETURN_ARG(QString, base));
            if (!base.isEmpty())
                url = base + url;
        }
    const QUrl target(url, QUrl::TolerantMode);
    const QString logUrl =
        target.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !kActionIconMethods.contains(method)) {
        qWarning().noquote() << "[ActionIcon][REJECT]" << method << logUrl;
        writeNetworkLog(QString(), QStringLiteral("[ActionIcon][REJECT] %1 %2\r\n").arg(method, logUrl));
        emit actionIconRequestFinished(guid, false, 0, tr("Invalid URL or method"));
        return;
    }

    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9!#$%&'*+.^_`|~-]+$"));
    QList<QPair<QByteArray, QByteArray>> headers;
    QStringList headerNames;
    if (!headersJson.isEmpty()) {
        const QJsonArray list = QJsonDocument::fromJson(headersJson.toUtf8()).array();
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            const QString name = o.value(QStringLiteral("name")).toString().trimmed();
            const QString value = o.value(QStringLiteral("value")).toString();
            if (name.isEmpty() || !token.match(name).hasMatch() || !isSafeHeaderText(value))
                continue;
            headers.append({name.toLatin1(), value.toUtf8()});
            headerNames.append(name);
        }
    }
    const bool sendsBody = (method == QLatin1String("POST") || method == QLatin1String("PUT")) && !body.isEmpty();
    const QByteArray payload = sendsBody ? body.toUtf8() : QByteArray();
    const bool setsContentType = sendsBody && !contentType.isEmpty() && isSafeHeaderText(contentType);

    writeNetworkLog(QString(),
                    QStringLiteral("[ActionIcon][SEND] %1 %2%3%4%5\r\n")
                        .arg(method, logUrl,
                             setsContentType ? QStringLiteral(" content-type=%1").arg(contentType) : QString(),
                             headerNames.isEmpty() ? QString()
                                                   : QStringLiteral(" headers=%1").arg(headerNames.join(',')),
                             sendsBody ? QStringLiteral(" body-bytes=%1").arg(payload.size()) : QString()));
    qDebug().noquote() << "[ActionIcon][SEND]" << method << logUrl;

    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (setsContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType.toUtf8());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = sendsBody ? probeNam()->sendCustomRequest(request, method.toLatin1(), payload)
                                     : probeNam()->sendCustomRequest(request, method.toLatin1());
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, guid, method, logUrl] { finishActionIconRequest(reply, guid, method, logUrl); });
}

void ZoltDataService::finishActionIconRequest(QNetworkReply* reply, const QString& guid, const QString& method,
                                              const QString& logUrl)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool success = reply->error() == QNetworkReply::NoError;
    QString error = success ? QString() : reply->errorString();
    // Qt's error texts quote the whole URL, user info and query included:
    // they are logged and shown with the URL the log carries instead.
    for (const QUrl& url : {reply->request().url(), reply->url()})
        for (const QString& form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()})
            if (!form.isEmpty())
                error.replace(form, logUrl);
    const QString outcome = success ? QStringLiteral("ok") : error;
    writeNetworkLog(QString(), QStringLiteral("[ActionIcon][RECV] %1 %2 status=%3 %4\r\n")
                                   .arg(method, logUrl, QString::number(status), outcome));
    qDebug().noquote() << "[ActionIcon][RECV]" << method << logUrl << "status=" << status << outcome;
    reply->deleteLater();
    emit actionIconRequestFinished(guid, success, status, error);
}
