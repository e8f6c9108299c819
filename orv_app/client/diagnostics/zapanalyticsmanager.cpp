#include "diagnostics/zapanalyticsmanager.h"

#include "appstate/globaldata.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QUuid>

ZapAnalyticsManager* ZapAnalyticsManager::instance()
{
    static ZapAnalyticsManager* manager = new ZapAnalyticsManager; // context of start-up's timer until exit
    return manager;
}

void ZapAnalyticsManager::initialize()
{
    if (m_stopped || m_initialized)
        return;
    m_nam = new QNetworkAccessManager(this);
    GlobalData* gd = GlobalData::instance();
    m_deviceUuid = gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("zapDeviceUuid"));
    if (m_deviceUuid.isEmpty()) {
        m_deviceUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("zapDeviceUuid"), m_deviceUuid);
    }
    m_initialized = true;
    // The consent prompt and its setting belong to the diagnostics screens;
    // until the user has opted in there, nothing is collected.
    const bool optedIn = gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("zapAnalyticsOptIn"),
                                          QStringLiteral("0")) == QLatin1String("1");
    if (optedIn)
        qInfo() << "[ZapAnalytics] Initialized";
    else
        qInfo() << "[ZapAnalytics] Opt-in disabled at startup, collection dormant";
}

void ZapAnalyticsManager::shutdown()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_nam)
        m_nam->deleteLater();
    m_initialized = false;
    qInfo() << "[ZapAnalytics] Uninited";
}
