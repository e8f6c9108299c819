#include "diagnostics/zapanalyticsmanager.h"

#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSettings>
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
    const QString appIni = QCoreApplication::applicationDirPath() + QStringLiteral("/app.ini");
    const bool alpha =
        QFileInfo::exists(appIni) &&
        QSettings(appIni, QSettings::IniFormat).value(QStringLiteral("cloudAlphaSite/useAlphaSite"), false).toBool();
    const bool china =
        gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("zidRegion")) == QLatin1String("China");
    m_sites = ZapAnalyticsSites::load(alpha, china);
    if (!m_sites.error.isEmpty())
        qWarning().noquote() << "[ZapAnalytics]" << m_sites.error;
    connect(ZoltSetting::instance(), &ZoltSetting::analyticsOptInChanged, this,
            &ZapAnalyticsManager::onAnalyticsOptInChanged, Qt::UniqueConnection);
    // The consent prompt belongs to the diagnostics screens; until the user
    // has opted in there, nothing is collected.
    if (optedIn())
        qInfo() << "[ZapAnalytics] Initialized";
    else
        qInfo() << "[ZapAnalytics] Opt-in disabled at startup, collection dormant";
}

void ZapAnalyticsManager::shutdown()
{
    if (m_stopped)
        return;
    m_stopped = true;
    signOutToken();
    if (m_nam)
        m_nam->deleteLater();
    m_initialized = false;
    qInfo() << "[ZapAnalytics] Uninited";
}
