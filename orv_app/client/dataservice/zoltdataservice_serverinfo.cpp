// The login server as QML sees it: identity (host name, versions, model),
// guard state, user avatar and capability flags, published from the cached
// server record by updateServerInfo; and the quick-data slot that runs it
// first.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "appstate/zolthttp1nam.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunguardserverinfo.h"
#include "videoplayer/threadhandoff.h"

#include <QDebug>
#include <QImage>
#include <QQmlEngine>
#include <QThreadPool>

using namespace ArdunAgentData;

namespace {

// Stores a value and tells whether it changed.
template <typename T> bool assign(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

// ---- setters ----

void ZoltDataService::setHostname(const QString& v)
{
    if (assign(m_hostname, v))
        emit hostnameChanged();
}

void ZoltDataService::setIsVodiz(bool on)
{
    if (assign(m_isVodiz, on))
        emit isVodizChanged();
}

void ZoltDataService::setServerVersion(const QString& v)
{
    if (assign(m_serverVersion, v))
        emit serverVersionChanged();
}

void ZoltDataService::setServerBuildDate(const QString& v)
{
    if (assign(m_serverBuildDate, v))
        emit serverBuildDateChanged();
}

void ZoltDataService::setMerosVersion(const QString& v)
{
    if (assign(m_merosVersion, v))
        emit MerosVersionChanged();
}

void ZoltDataService::setMerosBuildDate(const QString& v)
{
    if (assign(m_merosBuildDate, v))
        emit MerosBuildDateChanged();
}

void ZoltDataService::setMerosModelName(const QString& v)
{
    if (!assign(m_merosModelName, v))
        return;
    emit MerosModelNameChanged();
    emit isKLXChanged();
}

bool ZoltDataService::isKLX() const
{
    return m_klxOverride || m_merosModelName.startsWith(QLatin1String("WX-"), Qt::CaseInsensitive) ||
           m_merosModelName.startsWith(QLatin1String("KLX-"), Qt::CaseInsensitive);
}

void ZoltDataService::setIsKLX(bool on)
{
    const bool before = isKLX();
    m_klxOverride = on;
    if (isKLX() != before)
        emit isKLXChanged();
}

void ZoltDataService::setOrvProServerInDebug(bool on)
{
    if (assign(m_orvProServerInDebug, on))
        emit orvProServerInDebugChanged();
}

QImage ZoltDataService::userAvatar() const
{
    return m_userAvatar ? *m_userAvatar : QImage();
}

QString ZoltDataService::appName() const
{
    if (m_localMultiServerControl && m_localMultiServerControl->property("isLocalMultiServer").toBool())
        return tr("Multi-Server Mode");
    const QString id = appId();
    return id.isEmpty() ? QString() : tr(id.toUtf8().constData());
}

QString ZoltDataService::appId() const
{
    if (m_localMultiServerControl && m_localMultiServerControl->property("isLocalMultiServer").toBool())
        return QString();
    if (m_isFederate)
        return QStringLiteral("ORV Center");
    if (m_apiPrefix == QLatin1String("orvsurveillance"))
        return QStringLiteral("ORV Surveillance");
    if (m_isVodiz)
        return QStringLiteral("ORV Vodiz");
    if (m_isGuard)
        return QStringLiteral("ORV Guard");
    if (m_isKeldrum)
        return QStringLiteral("ORV Keldrum");
    return QStringLiteral("ORV Pro");
}

void ZoltDataService::setSpareDataReady(bool ready)
{
    if (m_spareDataReady.exchange(ready) != ready)
        emit spareDataReadyChanged();
}

void ZoltDataService::setIsGuard(bool on)
{
    if (assign(m_isGuard, on))
        emit isGuardChanged();
}

void ZoltDataService::setIsGuardTakeOver(bool on)
{
    if (assign(m_isGuardTakeOver, on))
        emit isGuardTakeOverChanged();
}

void ZoltDataService::setProtectedServerIp(const QString& ip)
{
    if (assign(m_protectedServerIp, ip))
        emit protectedServerIpChanged();
}

void ZoltDataService::setGuardStatus(int status)
{
    if (assign(m_guardStatus, status))
        emit guardStatusChanged();
}

bool ZoltDataService::isGuardStatusTimerActive()
{
    return m_reconnectTimer.isActive();
}

QNetworkAccessManager* ZoltDataService::restAccessManager() const
{
    return m_restAccessManager;
}

QObject* ZoltDataService::guardServerInfoObject() const
{
    return m_guardServerInfo;
}

void ZoltDataService::setGuardServerInfo(QObject* info)
{
    auto* guard = qobject_cast<QArdunGuardServerInfo*>(info);
    if (!guard || guard == m_guardServerInfo)
        return;
    m_guardServerInfo = guard;
    emit guardServerInfoChanged();
}

bool ZoltDataService::capabilityEnabled(const SystemInformation::ServerObj& server, const std::string& key)
{
    const auto group = server.client_capability.find(key);
    if (group == server.client_capability.end())
        return false;
    const auto attr = group->second.find("CLIENT_ENABLED");
    return attr != group->second.end() && attr->second.enabled;
}

bool ZoltDataService::isServerCapabilityEnabled(const QString& key) const
{
    QMutexLocker lock(&m_serverInfoMutex);
    return capabilityEnabled(m_serverInfo.system_information.server, key.toStdString());
}

QString ZoltDataService::connectionKey() const
{
    QString scheme;
    if (m_isFederate)
        scheme = QStringLiteral("cms://");
    else if (m_isKeldrum)
        scheme = QStringLiteral("zudav://");
    else if (m_isVodiz)
        scheme = m_useSSL ? QStringLiteral("elites://") : QStringLiteral("vodiz://");
    else
        scheme = m_useSSL ? QStringLiteral("https://") : QStringLiteral("http://");
    return scheme + m_ip + QLatin1Char(':') + QString::number(m_port);
}

// ---- the slots ----

void ZoltDataService::updateServerInfo()
{
    qDebug() << "Update server info";
    // The record is copied and applied outside the lock: change handlers in
    // QML may read the server record again, and the lock is not recursive.
    SystemInformation::ServerObj server;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        server = m_serverInfo.system_information.server;
    }
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    // A proxied URL is logged once per server and login-server update.
    m_reportedProxySwitch.clear();

    if (!server.meros_server_name.empty()) {
        setHostname(text(server.meros_server_name));
        if (GlobalData* gd = GlobalData::instance())
            gd->writeConnectionHostName(connectionKey(), m_user, m_hostname);
    }
    if (!server.version.empty())
        setServerVersion(text(server.version));
    if (!server.build_date.empty())
        setServerBuildDate(text(server.build_date));
    if (!server.meros_version.empty())
        setMerosVersion(text(server.meros_version));
    if (!server.meros_build_date.empty())
        setMerosBuildDate(text(server.meros_build_date));
    if (!server.meros_model_name.empty())
        setMerosModelName(text(server.meros_model_name));
    setOrvProServerInDebug(server.orv_is_debug_flag_on);

    if (!server.user_avatar.empty() && server.user_avatar != "not available") {
        auto image = std::make_unique<QImage>();
        image->loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(server.user_avatar)));
        const bool has = !image->isNull();
        m_userAvatar = std::move(image);
        if (assign(m_hasUserAvatar, has))
            emit hasUserAvatarChanged();
    }

    // Guard state. A change of the take-over or of the protected server makes
    // the client reconnect after 10 s, except on the first report.
    const QString protectedIp =
        server.guard_protected_list.empty() ? QStringLiteral("--") : text(server.guard_protected_list.front().ipaddr);
    setIsGuard(server.internal_name == "ORVGuard");
    const bool takeOver = server.guard_status == 1;
    if ((takeOver != m_isGuardTakeOver || protectedIp != m_protectedServerIp) && m_guardStatus != 0) {
        qDebug() << "Guard sever status changed! wait 10 seconds to reconnect";
        m_reconnectTimer.start(10000);
    }
    setGuardStatus(server.guard_status);
    setIsGuardTakeOver(takeOver);
    setProtectedServerIp(protectedIp);
    if (m_guardServerInfo)
        m_guardServerInfo->updateFromServerObj(server);

    struct Flag {
        const char* key;
        bool ZoltDataService::*member;
        void (ZoltDataService::*changed)();
    };
    static const Flag flags[] = {
        {"DBGDL", &ZoltDataService::m_supportGetServerLogs, &ZoltDataService::supportGetServerLogsChanged},
        {"ADMINGROUP", &ZoltDataService::m_supportAdminGroup, &ZoltDataService::supportAdminGroupChanged},
        {"REMOTEWRITELOG", &ZoltDataService::m_supportUserActionLog, &ZoltDataService::supportUserActionLogChanged},
        {"WATERMARK", &ZoltDataService::m_supportWatermark, &ZoltDataService::supportWatermarkChanged},
        {"EVENTRULEQUICKMOD", &ZoltDataService::m_supportEventQuickRule,
         &ZoltDataService::supportEventQuickRuleChanged},
        {"REVERSEPROXY", &ZoltDataService::m_supportReverseProxy, &ZoltDataService::supportReverseProxyChanged},
        {"TIMELAPSE", &ZoltDataService::m_supportTimelapse, &ZoltDataService::supportTimelapseChanged},
        {"DISKCGI", &ZoltDataService::m_supportDiskCgi, &ZoltDataService::supportDiskCgiChanged},
    };
    for (const Flag& f : flags)
        if (assign(this->*f.member, capabilityEnabled(server, f.key)))
            emit(this->*f.changed)();

    const bool proxyKey = server.client_capability.count("AUTONOMYPROXY") != 0;
    const bool proxyEnabled = capabilityEnabled(server, "AUTONOMYPROXY");
    const bool proxyChanged = proxyKey != m_centerHasAutonomyProxyCapability || proxyEnabled != m_supportAutonomyProxy;
    m_centerHasAutonomyProxyCapability = proxyKey;
    m_supportAutonomyProxy = proxyEnabled;
    if (proxyChanged)
        emit supportAutonomyProxyChanged();
    const QString proxyLine =
        QStringLiteral("[AutonomyProxy] Center capability detected: centerHasKey=%1 "
                       "enabled=%2 isFederate=%3")
            .arg(proxyKey ? "true" : "false", proxyEnabled ? "true" : "false", m_isFederate ? "true" : "false");
    qInfo().noquote() << proxyLine;
    writeNetworkLog(QString(), proxyLine);
    updateLoginAutonomy();
    emit serverInfoUpdated();
}

void ZoltDataService::updateQuickData()
{
    if (!isLoggedIn())
        return;
    qDebug() << "Update quick data and camera";
    updateServerInfo();
    SystemInformation::ServerObj server;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        server = m_serverInfo.system_information.server;
    }
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    GlobalData* gd = GlobalData::instance();
    const QString appVersion = gd ? gd->appVersion() : QString();
    qDebug().noquote() << QStringLiteral("Client version: %1 %2").arg(appVersion, gd ? gd->gitVersion() : QString());
    qDebug().noquote() << QStringLiteral("Server model name: %1").arg(text(server.meros_model_name));
    qDebug().noquote() << QStringLiteral("ORV Pro version: %1").arg(text(server.version));
    qDebug().noquote() << QStringLiteral("ORV Pro build date: %1").arg(text(server.build_date));
    qDebug().noquote() << QStringLiteral("Meros version: %1").arg(text(server.meros_version));
    qDebug().noquote() << QStringLiteral("Meros build date: %1").arg(text(server.meros_build_date));
    if (gd && gd->isDuvra())
        qDebug().noquote() << QStringLiteral("Duvra station version:%1").arg(gd->getDuvraVersion());
    qDebug() << "orvProSrvDebug" << server.orv_is_debug_flag_on;
    qDebug() << "orvProServerArdunVer" << text(server.ardun_version);
    qDebug() << "orvProClientArdunVer" << QStringLiteral("1.%1.%2").arg(4).arg(70);
    qDebug().noquote() << QStringLiteral("Internal Name: %1").arg(text(server.internal_name));
    qDebug().noquote() << QStringLiteral("Guard Status: %1").arg(server.guard_status);
    qDebug() << "support get server logs:" << m_supportGetServerLogs;
    qDebug() << "support admin group:" << m_supportAdminGroup;
    qDebug() << "support user action log:" << m_supportUserActionLog;
    if (gd)
        gd->clientLog(QStringLiteral("[Connection] Success to connect to the ORV Pro server Host:%1:%2, Account:%3 "
                                     "Client ver.: %4, Server ver.: %5")
                          .arg(m_ip)
                          .arg(m_port)
                          .arg(m_user, appVersion, text(server.version)));
    updateChannelAll();
    // The session counts as ready once every channel object is in.
    if (!deferWhileChannelsBuild([this] { finishQuickData(); }))
        finishQuickData();
}

void ZoltDataService::finishQuickData()
{
    if (m_supportExportByServer && m_autonomies.login)
        m_autonomies.login->queryExportByServerTaskList();
    setQuickDataReady(true);
    if (m_isKeldrum) {
        // An archive server has no views or e-maps of its own to wait for.
        if (assign(m_viewDataReady, true))
            emit viewDataReadyChanged();
        if (assign(m_emapDataReady, true))
            emit emapDataReadyChanged();
    }
    // A direct login's own failover pair; the query logs and publishes its
    // answer itself. The task holds the box while it asks.
    if (!m_isFederate && !m_isGuard && !m_isKeldrum)
        if (FederateBoxRef box = federateBoxRef())
            videoplayer::startOnPool([this, box = std::move(box)] { queryFailoverGroupStatus(box.get()); });
}
