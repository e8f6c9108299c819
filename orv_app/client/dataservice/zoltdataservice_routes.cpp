// Center proxy routing: in a Center session every recording server is reached
// at the address the Center reports for it, unless one HEAD probe finds it
// unreachable from here; then its requests and notification socket go through
// the Center's autonomy reverse proxy, when the Center offers one. All on the
// GUI thread; the probe epoch, not a lock, drops answers of an older session.
// The decided table alone is read from other threads too (players decide a
// stream's route where they run): the GUI thread writes it under its lock.
#include "settings/zoltsetting.h"
#include "zoltdataservice.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <mutex>

namespace {

// Product path of a server type on the proxy: a Center behind a Center is
// proxied under the recording server's path.
QString proxyProductPrefix(int serverType)
{
    return serverType == 7 ? QStringLiteral("orvpro") : ZoltDataService::productPathPrefix(serverType);
}

bool neverProxied(int serverType)
{
    return serverType == 9 || serverType == 10;
}

QString lidKey(const AutonomyConnectInfo& info)
{
    return QString::fromStdString(info.lid.empty() ? info.serverKey : info.lid);
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Guards the decided table (m_routes.table) of the one data service: written
// on the GUI thread, read under it from any thread by
// shouldRouteAutonomyViaProxy (the GUI thread's own reads need no lock).
std::mutex& routeTableMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool forcedProxy()
{
    ZoltSetting* s = ZoltSetting::instance();
    return s && s->forceAutonomyProxy();
}

} // namespace

void ZoltDataService::routeLog(QtMsgType level, const QString& line)
{
    if (level == QtWarningMsg)
        qWarning().noquote() << line;
    else
        qInfo().noquote() << line;
    writeNetworkLog(QString(), line);
}

bool ZoltDataService::routingActive() const
{
    return m_federateBox.load() && m_isFederate && !inLocalMultiServerMode();
}

bool ZoltDataService::shouldRouteAutonomyViaProxy(QString lid) const
{
    if (lid.isEmpty() || !m_isFederate || inLocalMultiServerMode())
        return false;
    if (forcedProxy())
        return true;
    if (!m_supportAutonomyProxy)
        return false;
    std::lock_guard lock(routeTableMutex());
    return m_routes.table.value(lid, false);
}

QString ZoltDataService::getAutonomyLidByChannelID(QString channelID)
{
    AutonomyConnectInfo info;
    if (!getAutonomyInfoByChannelID(channelID, info))
        return QString();
    const QString autonomyId = QString::fromStdString(info.extraText2);
    if (isSupportFailover() && isAutomonyTookover(autonomyId)) {
        QString spareId;
        {
            QMutexLocker lock(&m_failoverMutex);
            spareId = m_takeoverTable.value(autonomyId);
        }
        AutonomyConnectInfo spare;
        if (!spareId.isEmpty() && autonomyInfoById(spareId, spare) && !lidKey(spare).isEmpty())
            return lidKey(spare);
    }
    return lidKey(info);
}

QString ZoltDataService::getAutonomyBaseUrl(QString lid, bool webSocket) const
{
    if (lid.isEmpty() || !m_isFederate || inLocalMultiServerMode())
        return QString();
    const QString scheme = webSocket ? (m_useSSL ? QStringLiteral("wss") : QStringLiteral("ws"))
                                     : (m_useSSL ? QStringLiteral("https") : QStringLiteral("http"));
    const QString host = formatHostForUrl(m_ip);
    const QString center = m_port == (m_useSSL ? 443u : 80u)
                               ? QStringLiteral("%1://%2").arg(scheme, host)
                               : QStringLiteral("%1://%2:%3").arg(scheme, host).arg(m_port);
    // The lid comes from the Center: one path segment, whatever it holds.
    return QStringLiteral("%1/orvcenter/autonomies/%2").arg(center, QString::fromLatin1(QUrl::toPercentEncoding(lid)));
}

QString ZoltDataService::formatAutonomyProxyPrefix(QString lid, QString autonomyPrefix) const
{
    return QStringLiteral("orvcenter/autonomies/%1/%2").arg(lid, autonomyPrefix);
}

QString ZoltDataService::getAutonomyProxyWsUrl(const QString& lid) const
{
    AutonomyConnectInfo info;
    if (lid.isEmpty() || !autonomyInfoById(lid, info) || neverProxied(info.serverType))
        return QString();
    const QString base = getAutonomyBaseUrl(lid, true);
    return base.isEmpty() ? QString() : QStringLiteral("%1/%2/ardun/").arg(base, proxyProductPrefix(info.serverType));
}

QString ZoltDataService::getAutonomyProxyApiPrefix(const QString& lid) const
{
    AutonomyConnectInfo info;
    if (lid.isEmpty() || !autonomyInfoById(lid, info) || neverProxied(info.serverType))
        return QString();
    return QStringLiteral("/orvcenter/autonomies/%1/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(lid)), proxyProductPrefix(info.serverType));
}

void ZoltDataService::clearAutonomyOverrides(const QString& lid)
{
    if (IFederateBox* box = m_federateBox.load()) {
        box->SetAutonomyWSOverride(lid.toStdString(), std::string());
        box->SetAutonomyHttpOverride(lid.toStdString(), std::string(), 0, false, std::string());
    }
}

void ZoltDataService::pushAutonomyOverrides(const QString& lid, bool forced)
{
    IFederateBox* box = m_federateBox.load();
    if (!box)
        return;
    const QString tag = forced ? QStringLiteral("[AutonomyProxy] FORCE pushing") : QStringLiteral("[AutonomyProxy] pushing");
    const QString ws = getAutonomyProxyWsUrl(lid);
    if (!ws.isEmpty()) {
        routeLog(QtInfoMsg, QStringLiteral("%1 Ardun WS override lid=%2 url=%3").arg(tag, lid, ws));
        box->SetAutonomyWSOverride(lid.toStdString(), ws.toStdString());
    }
    const QString prefix = getAutonomyProxyApiPrefix(lid);
    if (!prefix.isEmpty()) {
        routeLog(QtInfoMsg, QStringLiteral("%1 Ardun HTTP override lid=%2 host=%3:%4 ssl=%5 prefix=%6")
                                .arg(tag, lid, formatHostForUrl(m_ip))
                                .arg(m_port)
                                .arg(boolText(m_useSSL), prefix));
        box->SetAutonomyHttpOverride(lid.toStdString(), m_ip.toStdString(), int32_t(m_port), m_useSSL,
                                     prefix.toStdString());
    }
}

void ZoltDataService::forgetRoute(const QString& lid)
{
    m_routes.probed.remove(lid);
    {
        std::lock_guard lock(routeTableMutex());
        m_routes.table.remove(lid);
    }
    m_reportedProxySwitch.remove(lid);
    m_routes.reportedUnreachable.remove(lid);
}

void ZoltDataService::refreshAutonomyRoutes()
{
    if (!routingActive())
        return;
    std::vector<AutonomyConnectInfo> list;
    m_federateBox.load()->GetAutonomyInfoList(list);
    QSet<QString> current;
    for (const AutonomyConnectInfo& info : list)
        if (!lidKey(info).isEmpty())
            current.insert(lidKey(info));
    auto prune = [&current](QSet<QString>& set) { set.removeIf([&](const QString& lid) { return !current.contains(lid); }); };
    auto pruneTable = [&current](auto& table) {
        for (auto it = table.begin(); it != table.end();)
            it = current.contains(it.key()) ? std::next(it) : table.erase(it);
    };
    prune(m_routes.probed);
    prune(m_reportedProxySwitch);
    prune(m_routes.reportedUnreachable);
    prune(m_routes.retryPending);
    {
        std::lock_guard lock(routeTableMutex());
        pruneTable(m_routes.table);
    }
    pruneTable(m_routes.centerStatus);
    pruneTable(m_routes.pushedWsUrl);

    if (forcedProxy()) {
        applyForcedAutonomyProxy(true);
        return;
    }
    QStringList unreachable;
    for (const AutonomyConnectInfo& info : list) {
        const QString lid = lidKey(info);
        if (lid.isEmpty())
            continue;
        const QString name = QString::fromStdString(info.serverName);
        const int status = info.status;
        const int previous = m_routes.centerStatus.value(lid, -1);
        m_routes.centerStatus.insert(lid, status);
        if (previous != -1 && previous != status) {
            routeLog(QtInfoMsg,
                     QStringLiteral("[AutonomyProxy] status change lid=%1 name=%2 prev=%3 new=%4 — invalidating probe cache")
                         .arg(lid, name)
                         .arg(previous)
                         .arg(status));
            const bool wasProxied = m_routes.table.value(lid, false);
            forgetRoute(lid);
            if (wasProxied) {
                clearAutonomyOverrides(lid);
                setAutonomyRoute(lid, false);
            }
        }
        if (status != 0 && status != 19) {
            const auto entry = m_routes.table.constFind(lid);
            if (entry != m_routes.table.cend() && !entry.value() && !m_routes.reportedUnreachable.contains(lid)) {
                m_routes.reportedUnreachable.insert(lid);
                unreachable << (name.isEmpty() ? lid : name);
            }
            continue;
        }
        if (m_routes.probed.contains(lid))
            continue;
        const QString host = QString::fromStdString(info.host);
        const quint16 port = quint16(info.port);
        if (host.isEmpty() || port == 0) {
            routeLog(QtWarningMsg,
                     QStringLiteral(
                         "[AutonomyProxy] skip probe lid=%1 name=%2 — missing IP or port (ip=%3 port=%4)")
                         .arg(lid, name, host)
                         .arg(port));
            continue;
        }
        m_routes.probed.insert(lid);
        m_routes.retryPending.remove(lid);
        probeAutonomy(lid, name, host, port, m_routes.epoch, false);
    }
    if (!unreachable.isEmpty())
        queueUnreachableAutonomyReport(unreachable);
}

void ZoltDataService::probeAutonomy(QString lid, QString name, QString ip, quint16 port, int epoch, bool isRetry)
{
    AutonomyConnectInfo info;
    const bool plain = autonomyInfoById(lid, info) && !info.useSSL;
    const QString target = QStringLiteral("%1://%2:%3/")
                               .arg(plain ? QStringLiteral("http") : QStringLiteral("https"), formatHostForUrl(ip))
                               .arg(port);
    routeLog(QtInfoMsg, QStringLiteral("[AutonomyProxy] probe lid=%1 name=%2 target=%3 epoch=%4%5")
                            .arg(lid, name, target)
                            .arg(epoch)
                            .arg(isRetry ? QStringLiteral(" (retry)") : QString()));
    if (!m_routes.nam)
        m_routes.nam = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(target)};
    request.setTransferTimeout(m_routes.timings.probeTimeoutMs);
    QNetworkReply* reply = m_routes.nam->head(request);
    auto* guard = new QTimer(this);
    guard->setSingleShot(true);
    connect(guard, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    guard->start(m_routes.timings.probeGuardMs);
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        onAutonomyProbeFinished(lid, name, ip, port, epoch, isRetry, reply, guard);
    });
}

void ZoltDataService::onAutonomyProbeFinished(QString lid, QString name, QString ip, quint16 port, int epoch,
                                              bool isRetry, QNetworkReply* reply, QTimer* guard)
{
    guard->stop();
    guard->deleteLater();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const int netError = int(reply->error());
    const QString errorText = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    reply->deleteLater();
    if (epoch != m_routes.epoch) {
        routeLog(QtInfoMsg, QStringLiteral("[AutonomyProxy] probe result dropped (stale epoch=%1 current=%2) lid=%3 name=%4")
                                .arg(epoch)
                                .arg(m_routes.epoch)
                                .arg(lid, name));
        return;
    }
    const bool reachable = httpStatus > 0 || netError == QNetworkReply::SslHandshakeFailedError;
    if (!isRetry && !reachable && netError == QNetworkReply::OperationCanceledError) {
        m_routes.retryPending.insert(lid);
        routeLog(QtWarningMsg,
                 QStringLiteral("[AutonomyProxy] probe aborted before any HTTP response lid=%1 name=%2 — inconclusive, "
                                "retrying once in %3 ms")
                     .arg(lid, name)
                     .arg(m_routes.timings.retryMs));
        QTimer::singleShot(m_routes.timings.retryMs, this,
                           [=, this] { onAutonomyProbeRetryDue(lid, name, ip, port, epoch); });
        return;
    }
    applyAutonomyProbeResult(lid, name, ip, port, reachable, errorText, httpStatus, netError);
}

void ZoltDataService::onAutonomyProbeRetryDue(QString lid, QString name, QString ip, quint16 port, int epoch)
{
    if (m_routes.retryPending.remove(lid) && epoch == m_routes.epoch && m_routes.probed.contains(lid)) {
        probeAutonomy(lid, name, ip, port, epoch, true);
        return;
    }
    routeLog(QtInfoMsg, QStringLiteral("[AutonomyProxy] probe retry cancelled lid=%1 name=%2").arg(lid, name));
}

void ZoltDataService::applyAutonomyProbeResult(QString lid, QString name, QString ip, quint16 port, bool reachable,
                                               QString errorText, int httpStatus, int netError)
{
    if (forcedProxy()) {
        routeLog(QtInfoMsg,
                 QStringLiteral("[AutonomyProxy] probe result ignored (forceAutonomyProxy=ON) lid=%1 name=%2 reachable=%3")
                     .arg(lid, name, boolText(reachable)));
        return;
    }
    const bool wasProxied = m_routes.table.value(lid, false);
    if (reachable) {
        {
            std::lock_guard lock(routeTableMutex());
            m_routes.table.remove(lid);
        }
        routeLog(QtInfoMsg, QStringLiteral("[AutonomyProxy] reachable lid=%1 name=%2 — direct route (httpStatus=%3 "
                                           "netErr=%4 %5)")
                                .arg(lid, name)
                                .arg(httpStatus)
                                .arg(netError)
                                .arg(errorText.isEmpty() ? QStringLiteral("OK") : errorText));
        if (wasProxied) {
            clearAutonomyOverrides(lid);
            setAutonomyRoute(lid, false);
        }
        return;
    }
    if (m_supportAutonomyProxy) {
        {
            std::lock_guard lock(routeTableMutex());
            m_routes.table.insert(lid, true);
        }
        routeLog(QtWarningMsg,
                 QStringLiteral("[AutonomyProxy] FALLBACK lid=%1 name=%2 direct=%3:%4 connMethod=%5 centerEntry=%6:%7 "
                                "(httpStatus=%8 netErr=%9 %10) — routing via Center proxy")
                     .arg(lid, name, ip)
                     .arg(port)
                     .arg(m_connectingMethod.isEmpty() ? QStringLiteral("direct") : m_connectingMethod,
                          formatHostForUrl(m_ip))
                     .arg(m_port)
                     .arg(httpStatus)
                     .arg(netError)
                     .arg(errorText));
        if (!wasProxied) {
            pushAutonomyOverrides(lid, false);
            setAutonomyRoute(lid, true);
        }
        return;
    }
    {
        std::lock_guard lock(routeTableMutex());
        m_routes.table.insert(lid, false);
    }
    routeLog(QtWarningMsg, QStringLiteral("[AutonomyProxy] UNREACHABLE lid=%1 name=%2 direct=%3:%4 (httpStatus=%5 "
                                          "netErr=%6 %7) — Center capability centerHasKey=%8 enabled=%9 → no fallback")
                               .arg(lid, name, ip)
                               .arg(port)
                               .arg(httpStatus)
                               .arg(netError)
                               .arg(errorText, boolText(m_centerHasAutonomyProxyCapability),
                                    boolText(m_supportAutonomyProxy)));
    if (!m_routes.reportedUnreachable.contains(lid)) {
        m_routes.reportedUnreachable.insert(lid);
        queueUnreachableAutonomyReport({name.isEmpty() ? lid : name});
    }
}

void ZoltDataService::setAutonomyRoute(QString lid, bool useProxy)
{
    if (lid.isEmpty())
        return;
    if (useProxy) {
        const QString ws = getAutonomyProxyWsUrl(lid);
        const auto pushed = m_routes.pushedWsUrl.constFind(lid);
        if (!ws.isEmpty() && pushed != m_routes.pushedWsUrl.cend() && pushed.value() == ws) {
            routeLog(QtInfoMsg,
                     QStringLiteral("[AutonomyProxy] route unchanged for lid=%1 (url=%2) — suppressing redundant reconnect")
                         .arg(lid, ws));
            return;
        }
        m_routes.pushedWsUrl.insert(lid, ws);
    } else {
        m_routes.pushedWsUrl.remove(lid);
    }
    emit autonomyProxyRouteChanged(lid, useProxy);
}

void ZoltDataService::applyForcedAutonomyProxy(bool on)
{
    if (!routingActive())
        return;
    std::vector<AutonomyConnectInfo> list;
    m_federateBox.load()->GetAutonomyInfoList(list);
    for (const AutonomyConnectInfo& info : list) {
        const QString lid = lidKey(info);
        if (lid.isEmpty() || neverProxied(info.serverType))
            continue;
        const bool wasProxied = m_routes.table.value(lid, false);
        if (on) {
            {
                std::lock_guard lock(routeTableMutex());
                m_routes.table.insert(lid, true);
            }
            m_routes.probed.insert(lid);
            if (!wasProxied) {
                pushAutonomyOverrides(lid, true);
                setAutonomyRoute(lid, true);
            }
        } else {
            {
                std::lock_guard lock(routeTableMutex());
                m_routes.table.remove(lid);
            }
            m_routes.probed.remove(lid);
            m_reportedProxySwitch.remove(lid);
            clearAutonomyOverrides(lid);
            if (wasProxied)
                setAutonomyRoute(lid, false);
        }
    }
}

void ZoltDataService::onForceAutonomyProxyChanged()
{
    const bool on = forcedProxy();
    routeLog(QtInfoMsg, QStringLiteral("[AutonomyProxy] lab forceAutonomyProxy = %1")
                            .arg(on ? QStringLiteral("ON") : QStringLiteral("OFF")));
    applyForcedAutonomyProxy(on);
    if (!on)
        refreshAutonomyRoutes();
}

void ZoltDataService::queueUnreachableAutonomyReport(QStringList names)
{
    m_routes.pendingUnreachable << names;
    if (m_routes.reportScheduled)
        return;
    m_routes.reportScheduled = true;
    QTimer::singleShot(m_routes.timings.reportMs, this, &ZoltDataService::reportUnreachableAutonomies);
}

void ZoltDataService::reportUnreachableAutonomies()
{
    m_routes.reportScheduled = false;
    if (m_routes.pendingUnreachable.isEmpty())
        return;
    const QStringList names = std::exchange(m_routes.pendingUnreachable, {});
    routeLog(QtWarningMsg, QStringLiteral("[AutonomyProxy] %1 unreachable autonomy/autonomies AND Center cannot proxy: %2")
                               .arg(names.size())
                               .arg(names.join(QStringLiteral(", "))));
    emit unreachableAutonomiesNoFallback(names);
}

void ZoltDataService::resetAutonomyRoutes()
{
    {
        std::lock_guard lock(routeTableMutex());
        m_routes.table.clear();
    }
    m_routes.probed.clear();
    m_routes.retryPending.clear();
    m_routes.reportedUnreachable.clear();
    m_routes.pushedWsUrl.clear();
    m_routes.centerStatus.clear();
    m_routes.pendingUnreachable.clear();
    m_reportedProxySwitch.clear();
    ++m_routes.epoch;
}

void ZoltDataService::setAutonomyProbeTimings(const AutonomyProbeTimings& timings)
{
    m_routes.timings = timings;
}
