#include "aiservicetypes.h"

#include "dataservice/zoltdataservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {
constexpr int kTransferTimeoutMs = 30000;
// Largest status reply read; a larger one is aborted and fails.
constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
} // namespace

QSmartSearchService::QSmartSearchService(QObject* parent) : QObject(parent) {}

bool QSmartSearchService::available() const
{
    // A server that is not connected offers nothing, whatever it said before.
    const QVariant status = parent() ? parent()->property("status") : QVariant();
    return m_available && (!status.isValid() || status.toInt() == 0);
}

void QSmartSearchService::setAvailable(bool on)
{
    if (m_available == on)
        return;
    m_available = on;
    emit availableChanged();
}

void QSmartSearchService::dropPendingReply()
{
    if (QNetworkReply* r = m_ivaInfoReply.data()) {
        disconnect(r, nullptr, this, nullptr);
        r->abort();
        r->deleteLater();
    }
    m_ivaInfoReply.clear();
}

void QSmartSearchService::checkStatus()
{
    ZoltDataService* ds = ZoltDataService::instance();
    QObject* server = parent();
    if (!server || !ds || !m_nam)
        return;
    if (m_ivaInfoReply)
        return; // one status request at a time
    const QString guid = server->property("guid").toString();
    const QString target =
        ds->formatUrlWithAutonomyID(guid, QStringLiteral("/apis/smartSearch.cgi"), QStringLiteral("act=getIvaInfo"));
    if (target.isEmpty()) {
        qDebug() << "QSmartSearchService::checkStatus: autonomy info missing";
        return;
    }
    QNetworkRequest request{QUrl(target)};
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    request.setTransferTimeout(kTransferTimeoutMs);
    ds->writeNetworkLog(guid, QStringLiteral("[SEND] smartsearch.cgi getIvaInfo"));
    QNetworkReply* reply = m_nam->get(request);
    reply->setProperty("autonomyGuid", guid);
    reply->setProperty("verb", QStringLiteral("getIvaInfo"));
    // Checked on the announced length and on every arrival, while an abort
    // still fails the reply (once it has finished, abort() changes nothing).
    auto cap = [reply] {
        if (reply->isFinished())
            return;
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReplyBytes ||
            reply->bytesAvailable() > kMaxReplyBytes)
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, cap);
    connect(reply, &QNetworkReply::readyRead, reply, cap);
    m_ivaInfoReply = reply;
    connect(reply, &QNetworkReply::finished, this, &QSmartSearchService::onIvaInfoReply);
}

void QSmartSearchService::onIvaInfoReply()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    if (m_ivaInfoReply == reply)
        m_ivaInfoReply.clear();
    reply->deleteLater();
    ZoltDataService* ds = ZoltDataService::instance();
    const QString guid = reply->property("autonomyGuid").toString();
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        if (ds)
            ds->writeNetworkLog(guid, QStringLiteral("[RECV] smartsearch.cgi getIvaInfo error %1 http=%2\r")
                                          .arg(int(reply->error()))
                                          .arg(http) +
                                          reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    if (ds)
        ds->writeNetworkLog(guid, QStringLiteral("[RECV] smartsearch.cgi getIvaInfo\r") + QString::fromUtf8(body));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonObject o = doc.object();
    const QJsonValue code = o.value(QLatin1String("error_code"));
    if (!code.isDouble())
        return; // malformed: no numeric error_code
    applyIvaInfo(qint64(code.toDouble()), o);
}

void QSmartSearchService::applyIvaInfo(qint64 code, const QJsonObject& reply)
{
    if (code != 0)
        return;
    setAvailable(true);
    const QJsonValue latest = reply.value(QLatin1String("latest_version"));
    const QJsonValue current = reply.value(QLatin1String("current_version"));
    const QString l = latest.isString() ? latest.toString() : m_latestVersion;
    const QString c = current.isString() ? current.toString() : m_currentVersion;
    if (l != m_latestVersion || c != m_currentVersion) {
        m_latestVersion = l;
        m_currentVersion = c;
        emit versionsChanged();
    }
    const QJsonValue fns = reply.value(QLatin1String("functions"));
    if (fns.isArray()) {
        const QString text = QString::fromUtf8(QJsonDocument(fns.toArray()).toJson(QJsonDocument::Compact));
        if (text != m_functions) {
            m_functions = text;
            emit functionsChanged();
        }
    } else {
        qDebug() << "getIvaInfo no functions";
    }
}
