// What the client knows about the server it is signed in to beyond its
// record: the NAS system, the edition of a channel's server, the HEVC hint,
// the server clock, the servers' loading and the network proxy in force.

#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "dataservice/proxyconfiguration.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunstreaminfo.h"
#include "settings/zoltsetting.h"

#include <QDebug>
#include <QNetworkProxy>

#include <chrono>

void ZoltDataService::setNasOsType(QString os)
{
    int type = Meros;
    if (os == QLatin1String("Daros") || os.startsWith(QLatin1String("daros")) || os == QLatin1String("generic_linux"))
        type = Daros;
    else if (os == QLatin1String("vmeros") || os == QLatin1String("peloscloud"))
        type = Peloscloud;
    setNasOSType(type);
}

QString ZoltDataService::getNasOSType()
{
    switch (m_nasOSType) {
    case Daros: return QStringLiteral("Daros");
    case Peloscloud: return QStringLiteral("Peloscloud");
    default: return QStringLiteral("Meros");
    }
}

bool ZoltDataService::isClientCapabilityEnabled(const QString& key) const
{
    return isServerCapabilityEnabled(key);
}

bool ZoltDataService::isChanneelInVodiz(QString channlGUID)
{
    if (!inMultiServerSession())
        return m_apiPrefix == QLatin1String("orvsurveillance") || m_isVodiz;
    AutonomyConnectInfo info;
    if (!getAutonomyInfoByChannelID(channlGUID, info))
        return false;
    auto vodizOrSurveillance = [](int type) { return type >= 2 && type <= 5; };
    // Failover state names an active server by the key the take-over test uses.
    const QString autonomyId = failoverKey(info);
    if (isAutomonyTookover(autonomyId)) {
        IFederateBox* box = m_federateBox.load();
        AutonomyConnectInfo spare;
        std::string spareGuid;
        {
            QMutexLocker lock(&m_failoverMutex);
            spareGuid = m_takeoverTable.value(autonomyId).toStdString();
        }
        if (box && !spareGuid.empty() && box->GetAutonomyInfoByGuid(spareGuid, &spare) == 0)
            return spare.serverType == 2 || spare.serverType == 3 || info.serverType == 4 || info.serverType == 5;
    }
    return vodizOrSurveillance(info.serverType);
}

void ZoltDataService::checkHEVCNotify()
{
    GlobalData* gd = GlobalData::instance();
    if (gd)
        gd->checkIsHEVCInstalled();
    if (!ZoltSetting::instance()->showVideoHEVCHint() || (gd && gd->isHEVCInstalled()))
        return;
    for (QArdunChannel* ch : std::as_const(m_channelTable)) {
        if (!ch)
            continue;
        for (QArdunStreamInfo* stream : ch->streamInfos()) {
            if (stream && stream->videoCodec().contains(QLatin1String("265"))) {
                emit showHEVCMsg();
                return;
            }
        }
    }
}

qint64 ZoltDataService::uptimeSeconds() const
{
    if (m_uptimeClock)
        return m_uptimeClock();
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

void ZoltDataService::setServerTime(const QDateTime& t)
{
    m_serverTime = t;
    m_serverTimeUptime = uptimeSeconds();
}

QDateTime ZoltDataService::getServerTime()
{
    return m_serverTime.addSecs(uptimeSeconds() - m_serverTimeUptime);
}

void ZoltDataService::queryAllServerLoadings()
{
    if (IFederateBox* box = m_federateBox.load())
        box->QueryAllServerLoadings();
}

void ZoltDataService::updateServerLoadingInfo(float idlePercent, uint64_t memAvailiable, uint64_t memTotal)
{
    const int cpu = int(100 - idlePercent);
    const int available = int(memAvailiable / 1024);
    const int total = int(memTotal / 1024);
    if (cpu != m_iface.serverCpuUsage) {
        m_iface.serverCpuUsage = cpu;
        emit serverCpuUsageChanged();
    }
    if (available != m_iface.serverAvailableMemoryInMB) {
        m_iface.serverAvailableMemoryInMB = available;
        emit serverAvailableMemoryInMBChanged();
    }
    if (total != m_iface.serverTotalMemoryInMB) {
        m_iface.serverTotalMemoryInMB = total;
        emit serverTotalMemoryInMBChanged();
    }
    // One report in 180 is looked at, and logged when the server is loaded.
    if (m_loadingLogCounter != -1 && m_loadingLogCounter < 180) {
        ++m_loadingLogCounter;
        return;
    }
    m_loadingLogCounter = 1;
    const float memoryUsage = memTotal ? float(memTotal - memAvailiable) / float(memTotal) : 0.0f;
    if (cpu <= 80 && memoryUsage <= 0.8f)
        return;
    qDebug() << "updateServerLoadingInfo"
             << "cpuUsage:" << cpu << "%"
             << "availableMemoryInMB:" << available << "totalMemoryInMB:" << total
             << "memoryUsage:" << memoryUsage * 100 << "%";
}

void ZoltDataService::loadProxyConfig()
{
    ZoltSetting* s = ZoltSetting::instance();
    ProxySettings settings;
    settings.method = s->proxyMethod();
    settings.type = s->proxyType();
    settings.host = s->proxyHost();
    settings.port = s->proxyPort();
    settings.enableAuth = s->enableProxyAuth();
    settings.userName = s->proxyUserName();
    settings.password = s->proxyPassword();
    settings.enableOSAuth = s->enableProxyOSAuth();
    settings.osUserName = s->proxyOSUserName();
    settings.osPassword = s->proxyOSPassword();
    settings.enableSocks5 = s->enableSocks5Proxy();
    ::loadProxyConfig(m_proxyConfig, settings, m_ip, m_useSSL);
    QNetworkProxy::setApplicationProxy(applicationProxyFor(*m_proxyConfig));
    if (IFederateBox* box = m_federateBox.load())
        box->SetProxyConfig(m_proxyConfig);
}
