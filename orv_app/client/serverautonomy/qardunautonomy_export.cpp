// Two request-and-reply pairs of the server object that feed other parts of
// the client: the exports the server runs by itself, handed to the data
// service's task list, and licence-plate queries, whose raw replies go to the
// licence-plate search control. At most one of each kind is pending: a new
// request drops the older one, so only the latest answer arrives.
#include "serverautonomy/qardunautonomy.h"

#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>

namespace {

void exportNetworkLog(const QString& guid, const QString& text)
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLog(guid, text);
}

QString masked(const QString& url)
{
    // The licence-plate path carries the session as a path segment, which
    // the query masking does not see.
    static const QRegularExpression token(QStringLiteral("(zsauth_token/)[^/?#]*"));
    QString out = url;
    out.replace(token, QStringLiteral("\\1***"));
    ZoltDataService* ds = ZoltDataService::instance();
    return ds ? ds->maskUrlSecrets(out) : out;
}

QString statusText(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString();
}

QObject* licensePlateControl()
{
    ZoltDataService* ds = ZoltDataService::instance();
    QObject* manager = ds ? ds->searchManager() : nullptr;
    return manager ? manager->property("licensePlateControl").value<QObject*>() : nullptr;
}

} // namespace

void QArdunAutonomy::logReplyError(QNetworkReply* reply) const
{
    qDebug().noquote() << m_ip << masked(reply->url().toString()) << statusText(reply) << reply->errorString();
}

// ---- export-by-server task list ----

void QArdunAutonomy::queryExportByServerTaskList()
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (!m_networkManager || !ds)
        return;
    dropPendingReply(m_exportTaskReply, this);
    const QUrl target(ds->formatUrlWithAutonomyID(m_guid, QStringLiteral("/recording/v1/func/export"),
                                                  QStringLiteral("act=get_task&order_by=created_time")));
    QNetworkRequest request(target);
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    QNetworkReply* reply = m_networkManager->get(request);
    capReplySize(reply);
    m_exportTaskReply = reply;
    connect(reply, &QNetworkReply::finished, this, &QArdunAutonomy::onQueryExportByServerTaskList);
}

bool QArdunAutonomy::takeReplyBody(QPointer<QNetworkReply>& pending, const QString& what, QByteArray* body)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return false;
    if (pending == reply)
        pending.clear();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        exportNetworkLog(m_guid, QStringLiteral("[RECV] %1 %2\r\n").arg(what, statusText(reply)) + reply->errorString());
        logReplyError(reply);
        return false;
    }
    *body = reply->readAll();
    exportNetworkLog(m_guid, QStringLiteral("[RECV] %1\r\n").arg(what) + QString::fromUtf8(*body));
    return true;
}

void QArdunAutonomy::onQueryExportByServerTaskList()
{
    QByteArray body;
    if (!takeReplyBody(m_exportTaskReply, QStringLiteral("/recording/v1/func/export get_task"), &body))
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "/recording/v1/func/export get_task parse error at" << error.offset << ":"
                             << error.errorString();
        qDebug().noquote() << body;
        return;
    }
    const QJsonObject o = doc.object();
    if (o.isEmpty() || !o.value(QLatin1String("result")).isArray())
        return;
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds)
        return;
    auto ms = [](const QJsonObject& t, const char* key) {
        return QDateTime::fromMSecsSinceEpoch(qint64(t.value(QLatin1String(key)).toDouble()));
    };
    const QJsonArray tasks = o.value(QLatin1String("result")).toArray();
    for (const QJsonValue& v : tasks) {
        const QJsonObject t = v.toObject();
        auto str = [&t](const char* key) { return t.value(QLatin1String(key)).toString(); };
        auto num = [&t](const char* key) { return t.value(QLatin1String(key)).toInt(); };
        ds->updateExportByServerTask(str("id"), str("channel_uuid"), num("stream_id"), str("account"), num("rec_type"),
                                     str("file_prefix"), str("file_name"),
                                     str("dest") + QLatin1Char('/') + str("folder"),
                                     t.value(QLatin1String("total_size")).toDouble(), ms(t, "start_time"),
                                     ms(t, "end_time"), ms(t, "created_time"), num("state"), num("progress"));
    }
}

// ---- licence-plate query ----

void QArdunAutonomy::queryALPR(QString query)
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (m_type >= ORVCenter || !m_networkManager || !ds)
        return;
    QString authPath;
    if (ds->isFederate()) {
        authPath = QStringLiteral("/zsauth_type/%1/zsauth_token/%2")
                       .arg(m_type == ORVVodizCentralized ? 1 : 0)
                       .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_sid)));
    } else {
        authPath = QStringLiteral("/zsauth_type/%1/zsauth_token/%2")
                       .arg(ds->nasOSType() == 3 ? 3 : 0)
                       .arg(QString::fromLatin1(QUrl::toPercentEncoding(ds->getSessionId())));
    }
    const QUrl target(url() + QStringLiteral("/iva/v1/vehicle/license_plate") + authPath + query);
    static const QRegularExpression token(QStringLiteral("(zsauth_token/)[^/?#]*"));
    QString logged = QString::fromLatin1(target.toEncoded());
    logged.replace(token, QStringLiteral("\\1***"));
    exportNetworkLog(m_guid, QStringLiteral("[SEND] alpr ") + masked(logged));
    dropPendingReply(m_alprReply, this);
    QNetworkRequest request(target);
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    QNetworkReply* reply = m_networkManager->get(request);
    capReplySize(reply);
    m_alprReply = reply;
    connect(reply, &QNetworkReply::finished, this, &QArdunAutonomy::onQueryALPR);
}

void QArdunAutonomy::onQueryALPR()
{
    QByteArray body;
    if (!takeReplyBody(m_alprReply, QStringLiteral("alpr"), &body))
        return;
    if (QObject* control = licensePlateControl())
        QMetaObject::invokeMethod(control, "onReceiveMetaData", Q_ARG(QByteArray, body));
    else
        qDebug().noquote() << m_ip << "alpr reply without a licence-plate control";
}
