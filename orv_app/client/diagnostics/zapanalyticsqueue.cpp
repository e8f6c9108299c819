// Usage analytics: the local queue, the cloud token and the batch upload.
#include "diagnostics/zapanalyticsmanager.h"

#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include <secretsettings.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kBatch = 50;
const char kFormType[] = "application/x-www-form-urlencoded;charset=UTF-8";

QSqlDatabase localDb()
{
    return QSqlDatabase::database(QStringLiteral("localDB"), false);
}

// Adds the settings' extra CA (tests) to a request.
void addCaFile(QNetworkRequest& req, const QString& caFile)
{
    if (caFile.isEmpty())
        return;
    QSslConfiguration ssl = req.sslConfiguration();
    QList<QSslCertificate> cas = ssl.caCertificates();
    cas += QSslCertificate::fromPath(caFile);
    ssl.setCaCertificates(cas);
    req.setSslConfiguration(ssl);
}

} // namespace

ZapAnalyticsSites ZapAnalyticsSites::load(bool alpha, bool china)
{
    ZapAnalyticsSites s;
    s.alpha = alpha;
    const QString path = orv::secretSettingsPath("ORV_ANALYTICS_SETTINGS", QStringLiteral("analytics.ini"));
    // It holds the client secret.
    s.error = orv::ownerOnlySettingsError(path, QStringLiteral("analytics settings"));
    if (!s.error.isEmpty())
        return s;
    QSettings ini(path, QSettings::IniFormat);
    const QString site =
        QString::fromLatin1(alpha ? "Alpha" : "Production") + QString::fromLatin1(china ? "China" : "");
    s.accountBase = ini.value(QStringLiteral("Account/") + site).toString();
    s.analyticsBase = ini.value(QStringLiteral("Analytics/") + site).toString();
    s.clientId =
        ini.value(QStringLiteral("Client/") + QString::fromLatin1(alpha ? "AlphaId" : "ProductionId")).toString();
    s.clientSecret =
        ini.value(QStringLiteral("Client/") + QString::fromLatin1(alpha ? "AlphaSecret" : "ProductionSecret"))
            .toString();
    s.caFile = ini.value(QStringLiteral("Tls/CaFile")).toString();
    if (!s.accountBase.startsWith(QLatin1String("https://")) ||
        !s.analyticsBase.startsWith(QLatin1String("https://")) || s.clientId.isEmpty() || s.clientSecret.isEmpty())
        s.error = QStringLiteral("analytics settings incomplete for site ") + site;
    return s;
}

bool ZapAnalyticsManager::optedIn() const
{
    return ZoltSetting::instance()->analyticsOptIn();
}

QNetworkReply* ZapAnalyticsManager::post(const QString& url, const QByteArray& body, const QByteArray& contentType,
                                         const QByteArray& bearer)
{
    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + bearer);
    addCaFile(req, m_sites.caFile);
    return m_nam->post(req, body);
}

void ZapAnalyticsManager::requestToken()
{
    if (!m_nam)
        return;
    if (!optedIn()) {
        qInfo() << "[ZapAnalytics] Analytics opt-in disabled, skipping token request";
        return;
    }
    if (!m_sites.error.isEmpty())
        return;
    const QString url = m_sites.accountBase + QStringLiteral("oauth/token");
    qInfo().noquote() << "[ZapAnalytics] requestToken, site:" << (m_sites.alpha ? "alpha" : "production")
                      << "url:" << url;
    const QByteArray body = "grant_type=client_credentials&client_id=" + QUrl::toPercentEncoding(m_sites.clientId) +
                            "&client_secret=" + QUrl::toPercentEncoding(m_sites.clientSecret);
    QNetworkReply* reply = post(url, body, kFormType);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onTokenReply(reply); });
}

void ZapAnalyticsManager::onTokenReply(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "[ZapAnalytics] Token request failed:" << reply->errorString();
        return;
    }
    const QByteArray body = reply->readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        qWarning() << "[ZapAnalytics] Invalid token response";
        return;
    }
    m_token = doc.object().value(QStringLiteral("access_token")).toString();
    if (m_token.isEmpty()) {
        qWarning() << "[ZapAnalytics] Empty access_token in response, body:" << body.left(500);
        return;
    }
    qInfo().noquote() << "[ZapAnalytics] Token acquired successfully, scopes:"
                      << doc.object().value(QStringLiteral("scope")).toString();
    sweepQueue();
}

void ZapAnalyticsManager::checkTokenInfo()
{
    if (m_token.isEmpty() || !m_nam) {
        requestToken();
        return;
    }
    QNetworkRequest req{QUrl(m_sites.accountBase + QStringLiteral("oauth/tokeninfo?access_token=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(m_token)))};
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    addCaFile(req, m_sites.caFile);
    QNetworkReply* reply = m_nam->get(req);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onTokenInfoReply(reply); });
}

void ZapAnalyticsManager::onTokenInfoReply(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "[ZapAnalytics] Token info check failed:" << reply->errorString();
        m_token.clear();
        requestToken();
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    if (!doc.isObject() || doc.object().contains(QStringLiteral("error"))) {
        if (doc.isObject())
            qInfo().noquote() << "[ZapAnalytics] Token expired or invalid:"
                              << doc.object().value(QStringLiteral("error")).toString();
        m_token.clear();
        requestToken();
    }
}

void ZapAnalyticsManager::signOutToken()
{
    if (m_token.isEmpty() || !m_nam)
        return;
    QNetworkReply* reply = post(m_sites.accountBase + QStringLiteral("oauth/signout"),
                                "access_token=" + QUrl::toPercentEncoding(m_token), kFormType);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    m_token.clear();
    qInfo() << "[ZapAnalytics] Token signed out";
}

void ZapAnalyticsManager::enqueueRecords(const QJsonArray& records)
{
    if (!optedIn()) {
        qInfo() << "[ZapAnalytics] Analytics opt-in disabled, skipping enqueue";
        return;
    }
    if (records.isEmpty())
        return;
    QSqlDatabase db = localDb();
    if (!db.isOpen()) {
        qWarning() << "[ZapAnalytics] localDB not open, dropping" << records.size() << "records";
        return;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int inserted = 0;
    db.transaction();
    QSqlQuery q(db);
    for (const QJsonValue& v : records) {
        if (!v.isObject())
            continue;
        q.prepare(QStringLiteral("INSERT INTO zapAnalyticsQueue (record, created_at) VALUES (?, ?)"));
        q.addBindValue(QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)));
        q.addBindValue(now);
        if (q.exec())
            ++inserted;
        else
            qWarning().noquote() << "[ZapAnalytics] Enqueue failed:" << q.lastError().text();
    }
    db.commit();
    qInfo() << "[ZapAnalytics] Enqueued" << inserted << "records";
    sweepQueue();
}

void ZapAnalyticsManager::sweepQueue()
{
    if (!m_initialized || !m_nam || !optedIn())
        return;
    if (m_token.isEmpty()) {
        qInfo() << "[ZapAnalytics] Sweep deferred (no access token)";
        return;
    }
    if (m_sweepReply)
        return;
    QSqlDatabase db = localDb();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT id, record FROM zapAnalyticsQueue ORDER BY id ASC LIMIT %1").arg(kBatch))) {
        qWarning().noquote() << "[ZapAnalytics] Sweep select failed:" << q.lastError().text();
        return;
    }
    QList<qint64> ids;
    QJsonArray records;
    while (q.next()) {
        ids << q.value(0).toLongLong();
        const QJsonDocument d = QJsonDocument::fromJson(q.value(1).toString().toUtf8());
        if (d.isObject())
            records.append(d.object());
    }
    if (ids.isEmpty())
        return;
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("context"), analyticsContext()},
                                                      {QStringLiteral("records"), records}})
                                .toJson(QJsonDocument::Compact);
    const QString url = m_sites.analyticsBase + QStringLiteral("v1/record/orv_client");
    qInfo() << "[ZapAnalytics] Sweep start, batch:" << ids.size();
    qDebug().noquote()
        << QStringLiteral("[ZapAnalytics][SEND] %1\r\npayload: %2\r\n").arg(url, QString::fromUtf8(body));
    QNetworkReply* reply = post(url, body, "application/json;charset=UTF-8", m_token.toUtf8());
    m_sweepReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, ids, url] { onSweepReply(reply, ids, url); });
}

void ZapAnalyticsManager::onSweepReply(QNetworkReply* reply, const QList<qint64>& ids, const QString& url)
{
    reply->deleteLater();
    m_sweepReply.clear();
    QSqlDatabase db = localDb();
    if (!db.isOpen())
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    qDebug().noquote() << QStringLiteral("[ZapAnalytics][RECV] %1 status:%2 error:%3\r\n%4\r\n")
                              .arg(url)
                              .arg(status)
                              .arg(reply->errorString(), QString::fromUtf8(body.left(2000)));
    bool ok = false;
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qWarning().noquote() << "[ZapAnalytics] Sweep upload failed, status:" << status
                             << "error:" << reply->errorString();
    } else {
        const QJsonDocument d = QJsonDocument::fromJson(body);
        const int code = d.isObject() && d.object().value(QStringLiteral("code")).isDouble()
                             ? d.object().value(QStringLiteral("code")).toInt()
                             : -1;
        ok = code == 0;
        if (!ok)
            qWarning().noquote() << "[ZapAnalytics] Server returned error code:" << code
                                 << "message:" << d.object().value(QStringLiteral("message")).toString();
    }
    QStringList marks;
    for (int i = 0; i < ids.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(db);
    if (ok) {
        q.prepare(QStringLiteral("DELETE FROM zapAnalyticsQueue WHERE id IN (%1)").arg(marks.join(QLatin1Char(','))));
        for (qint64 id : ids)
            q.addBindValue(id);
        if (!q.exec())
            qWarning().noquote() << "[ZapAnalytics] DELETE after success failed:" << q.lastError().text();
        qInfo() << "[ZapAnalytics] Sweep success, uploaded" << ids.size() << "records";
        QTimer::singleShot(0, this, &ZapAnalyticsManager::sweepQueue);
    } else {
        q.prepare(QStringLiteral("UPDATE zapAnalyticsQueue SET attempt_count = attempt_count + 1, last_attempt_at = ? "
                                 "WHERE id IN (%1)")
                      .arg(marks.join(QLatin1Char(','))));
        q.addBindValue(QDateTime::currentSecsSinceEpoch());
        for (qint64 id : ids)
            q.addBindValue(id);
        if (!q.exec())
            qWarning().noquote() << "[ZapAnalytics] UPDATE attempt_count failed:" << q.lastError().text();
        qInfo() << "[ZapAnalytics] Sweep retained" << ids.size() << "records for retry";
    }
}

void ZapAnalyticsManager::purgeQueue()
{
    QSqlDatabase db = localDb();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("DELETE FROM zapAnalyticsQueue")))
        qInfo() << "[ZapAnalytics] Queue purged";
    else
        qWarning().noquote() << "[ZapAnalytics] purgeQueue failed:" << q.lastError().text();
}
