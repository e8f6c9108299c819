// The two unauthenticated questions asked of a server before sign-in: the
// platform check of its entry document (product prefix, system, migration
// facts) and the redirect probe (forced HTTPS or an HTTP redirect); the
// migration offer's queries; the network-log lines and the sequential view
// list.
#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQmlNetworkAccessManagerFactory>

namespace {
const QStringList kAcceptedPrefixes = {QStringLiteral("orvpro"), QStringLiteral("dirododa"),
                                       QStringLiteral("orvsurveillance"), QStringLiteral("orvcenter"),
                                       QStringLiteral("zuzavoruru")};

QUrl entryUrl(bool useSSL, const QString& host, int port, const QString& path)
{
    QUrl url;
    url.setScheme(useSSL ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    if (port > 0 && port < 65536)
        url.setPort(port);
    url.setPath(path);
    return url;
}
} // namespace

QNetworkAccessManager* ZoltDataService::probeNam()
{
    // The QML requests' manager: certificates verify or are pinned.
    if (!m_platformNam)
        m_platformNam = m_namFactory->create(this);
    return m_platformNam;
}

void ZoltDataService::writeNetworkLog(const QString& serverId, const QString& text)
{
    if (IFederateBox* box = m_federateBox.load())
        box->WriteNetworkLog(serverId.toStdString(), text.toStdString());
}

void ZoltDataService::writeNetworkLogByChannelID(QString channelID, QString content)
{
    if (!m_federateBox.load())
        return;
    QString serverId;
    if (m_isFederate)
        if (QObject* autonomy = getAutonomyByChannelID(channelID))
            serverId = autonomy->property("guid").toString();
    writeNetworkLog(serverId, content);
}

void ZoltDataService::setupSequentialViewList(QStringList list)
{
    m_iface.sequentialViewList = list;
    emit sequentialViewListChanged();
}

// ---- platform check ----

void ZoltDataService::checkNasPlatform(std::function<void()> then)
{
    loadProxyConfig();
    const QUrl url = entryUrl(m_useSSL, m_ip, int(m_port), QStringLiteral("/orventry"));
    qDebug().noquote() << "[checkNasPlatform][SEND]" << url.toString();
    writeNetworkLog(QString(), QStringLiteral("[SEND] %1\r\n").arg(url.toString()));
    QNetworkRequest request(url);
    request.setTransferTimeout(kPlatformCheckMs);
    QNetworkReply* reply = probeNam()->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, then = std::move(then)] {
        reply->deleteLater();
        const QByteArray body = reply->readAll();
        writeNetworkLog(
            QString(),
            QStringLiteral("[RECV] /orventry %1\r\n%2\r\n").arg(reply->errorString(), QString::fromUtf8(body)));
        if (reply->error() != QNetworkReply::NoError) {
            qWarning().noquote() << "[checkNasPlatform][RECV] error" << reply->errorString()
                                 << "keeping apiPrefix=" + m_apiPrefix
                                 << (m_migrationPeerSession ? "(migration peer pinned)" : "");
            then();
            return;
        }
        QJsonParseError err{};
        const QJsonObject o = QJsonDocument::fromJson(body, &err).object();
        if (err.error != QJsonParseError::NoError || o.isEmpty()) {
            qWarning().noquote() << "[checkNasPlatform] parse error:" << err.errorString();
            then();
            return;
        }
        const QString prefix = o.value(QStringLiteral("fw_web_ui_prefix")).toString();
        const QString os = o.value(QStringLiteral("os")).toString();
        qDebug().noquote() << "[checkNasPlatform][RECV] prefix=" + prefix << "os=" + os;
        parseMigrationInfo(o);
        if (m_migrationPeerSession && !m_migrationPinnedPrefix.isEmpty()) {
            setApiPrefix(m_migrationPinnedPrefix);
            qInfo().noquote() << "[checkNasPlatform] migration peer: pinned apiPrefix=" + m_migrationPinnedPrefix
                              << "(ignored /orventry prefix=" + prefix + ")";
        } else if (kAcceptedPrefixes.contains(prefix)) {
            setApiPrefix(prefix);
        }
        if (!os.isEmpty())
            setNasOsType(os);
        then();
    });
}

void ZoltDataService::parseMigrationInfo(const QJsonObject& entry)
{
    Migration m;
    m.supported = entry.value(QStringLiteral("support_migration")).toBool();
    m.newName = entry.value(QStringLiteral("fw_display_name")).toString();
    const QJsonValue migration = entry.value(QStringLiteral("migration"));
    if (migration.isObject()) {
        const QJsonObject o = migration.toObject();
        m.present = true;
        m.status = o.value(QStringLiteral("status")).toString();
        m.errorCode = o.value(QStringLiteral("error_code")).toInt();
        const QJsonValue peer = o.value(QStringLiteral("peer_info"));
        if (peer.isObject()) {
            const QJsonObject p = peer.toObject();
            m.peerInstalled = p.value(QStringLiteral("installed")).toBool();
            m.peerEnabled = p.value(QStringLiteral("enabled")).toBool();
            m.peerPrefix = p.value(QStringLiteral("fw_web_ui_prefix")).toString();
            m.peerName = p.value(QStringLiteral("fw_display_name")).toString();
            m.peerProduct = p.value(QStringLiteral("fw_product")).toString();
            m.peerStatus = p.value(QStringLiteral("status")).toString();
        }
    }
    m_migration = m;
    if (m.present)
        qInfo().noquote() << "[checkNasPlatform] migration: support=" << m.supported << "status=" + m.status
                          << "errorCode=" << m.errorCode << "peer{prefix=" + m.peerPrefix << "name=" + m.peerName
                          << "installed=" << m.peerInstalled << "enabled=" << m.peerEnabled
                          << "status=" + m.peerStatus + "}"
                          << "offerEligible=" << migrationOfferEligible();
}

bool ZoltDataService::migrationSupported() const
{
    return m_migration.supported;
}

QString ZoltDataService::migrationStatus() const
{
    return m_migration.status;
}

QString ZoltDataService::migrationNewName() const
{
    return m_migration.newName;
}

QString ZoltDataService::migrationPeerPrefix() const
{
    return m_migration.peerPrefix;
}

QString ZoltDataService::migrationPeerName() const
{
    return m_migration.peerName;
}

QString ZoltDataService::migrationPeerProduct() const
{
    return m_migration.peerProduct;
}

bool ZoltDataService::migrationIsCompleted() const
{
    return m_migration.status.compare(QLatin1String("completed"), Qt::CaseInsensitive) == 0;
}

bool ZoltDataService::migrationHasConnectablePeer() const
{
    const Migration& m = m_migration;
    return m.supported && m.present && m.errorCode == 0 && m.peerInstalled && m.peerEnabled && !m.peerPrefix.isEmpty();
}

bool ZoltDataService::migrationOfferEligible() const
{
    return migrationHasConnectablePeer() && !migrationIsCompleted();
}

void ZoltDataService::setMigrationPeerSession(bool isPeer, QString pinnedPrefix)
{
    m_migrationPeerSession = isPeer;
    if (isPeer) {
        m_migrationPinnedPrefix = pinnedPrefix;
        if (!pinnedPrefix.isEmpty())
            setApiPrefix(pinnedPrefix);
    } else {
        m_migrationPinnedPrefix.clear();
    }
    qInfo().noquote() << "[setMigrationPeerSession] isPeer=" << isPeer << "pinnedPrefix=" + m_migrationPinnedPrefix;
}

// ---- redirect probe ----

void ZoltDataService::probeServerRedirect(bool useSSL, QString ip, int port, qlonglong requestID, bool isCenter)
{
    QPointer<ZoltDataService> self(this);
    sendRedirectProbe(
        useSSL, ip, port,
        [self, requestID](bool redirected, bool newUseSSL, const QString& newHost, int newPort) {
            if (self)
                emit self->serverRedirectProbed(requestID, redirected, newUseSSL, newHost, newPort);
        },
        isCenter);
}

void ZoltDataService::sendRedirectProbe(bool useSSL, const QString& host, int port,
                                        std::function<void(bool, bool, QString, int)> completion, bool isCenter)
{
    loadProxyConfig();
    const QString path = isCenter ? QStringLiteral("/orvcenterentry") : QStringLiteral("/orventry");
    const QUrl url = entryUrl(useSSL, host, port, path);
    qDebug().noquote() << "[probeServerRedirect][SEND]" << url.toString();
    writeNetworkLog(QString(), QStringLiteral("[SEND] [redirect probe] %1\r\n").arg(url.toString()));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kPlatformCheckMs);
    QNetworkReply* reply = probeNam()->get(request);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, useSSL, host, port, completion = std::move(completion)] {
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
                const QByteArray body = reply->readAll();
                writeNetworkLog(QString(), QStringLiteral("[RECV] [redirect probe] status=%1 location=%2 %3\r\n")
                                               .arg(status)
                                               .arg(location.toString(), reply->errorString()));
                const QJsonObject o = QJsonDocument::fromJson(body).object();
                if (!o.isEmpty() && o.value(QStringLiteral("force_ssl")).toVariant().toInt() == 1) {
                    const QJsonValue v = o.value(QStringLiteral("https_port"));
                    int httpsPort = v.toInt();
                    if (httpsPort <= 0)
                        httpsPort = v.toString().toInt();
                    if (httpsPort <= 0)
                        httpsPort = 443;
                    qDebug() << "[probeServerRedirect][RECV] force_ssl=1 https_port=" << httpsPort;
                    completion(true, true, host, httpsPort);
                    return;
                }
                if ((status == 301 || status == 302 || status == 307 || status == 308) && location.isValid()) {
                    const QUrl target = url.resolved(location);
                    const bool newSsl = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
                    const QString newHost = target.host().isEmpty() ? host : target.host();
                    const int newPort = target.port(newSsl ? 443 : 80);
                    const bool changed =
                        !(newSsl == useSSL && newPort == port && newHost.compare(host, Qt::CaseInsensitive) == 0);
                    qDebug().noquote() << "[probeServerRedirect][RECV] redirect status=" << status
                                       << "target=" << target.toString() << "changed=" << changed;
                    completion(changed, newSsl, newHost, newPort);
                    return;
                }
                qDebug() << "[probeServerRedirect][RECV] no forced SSL, status=" << status;
                completion(false, useSSL, host, port);
            });
}
