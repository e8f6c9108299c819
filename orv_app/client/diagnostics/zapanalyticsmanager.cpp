#include "diagnostics/zapanalyticsmanager.h"

#include "appstate/globaldata.h"
#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"
#include "serverautonomy/qardunautonomy.h"
#include "settings/zoltsetting.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkReply>
#include <QSettings>
#include <QSysInfo>

namespace {

int rowsOf(QObject* model)
{
    auto* m = qobject_cast<QAbstractItemModel*>(model);
    return m ? m->rowCount() : 0;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QJsonObject record(const char* type)
{
    return {{QStringLiteral("record_type"), QLatin1String(type)}, {QStringLiteral("record_time"), nowText()}};
}

// The session's totals of a login record: "<prefix>_view_total" … with the
// view count repeated as "<prefix>_view_cnt".
void insertTotals(QJsonObject& r, const QString& prefix, int views, int channels, int emaps, int cells)
{
    r.insert(prefix + QStringLiteral("_view_total"), views);
    r.insert(prefix + QStringLiteral("_ch_total"), channels);
    r.insert(prefix + QStringLiteral("_emap_total"), emaps);
    r.insert(prefix + QStringLiteral("_view_cnt"), views);
    r.insert(prefix + QStringLiteral("_cellinview_cnt"), cells);
}

} // namespace

ZapAnalyticsManager* ZapAnalyticsManager::instance()
{
    static ZapAnalyticsManager* manager = new ZapAnalyticsManager; // context of start-up's timer until exit
    return manager;
}

ZapAnalyticsManager::~ZapAnalyticsManager()
{
    shutdown();
}

QTimer* ZapAnalyticsManager::makeTimer(QObject* parent, int ms, bool singleShot)
{
    auto* t = new QTimer(parent);
    t->setInterval(ms);
    t->setSingleShot(singleShot);
    return t;
}

void ZapAnalyticsManager::init()
{
    if (m_stopped || m_initialized)
        return;
    m_nam = new ZoltHttp1Nam(this);
    GlobalData* gd = GlobalData::instance();
    m_deviceUuid = gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("zapDeviceUuid"));
    if (m_deviceUuid.isEmpty()) {
        // A failed write leaves this one in use for the run; the next start
        // makes another.
        m_deviceUuid = gd->createGUID();
        gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("zapDeviceUuid"), m_deviceUuid);
    }
    m_context = buildContext();

    const QString appIni = QCoreApplication::applicationDirPath() + QStringLiteral("/app.ini");
    const bool alpha =
        QFileInfo::exists(appIni) &&
        QSettings(appIni, QSettings::IniFormat).value(QStringLiteral("cloudAlphaSite/useAlphaSite"), false).toBool();
    const bool china =
        gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("zidRegion")) == QLatin1String("China");
    m_sites = ZapAnalyticsSites::load(alpha, china);
    if (!m_sites.error.isEmpty())
        qWarning().noquote() << "[ZapAnalytics]" << m_sites.error;

    m_hourly = makeTimer(this, m_intervals.hourlyMs, false);
    m_daily = makeTimer(this, m_intervals.dailyMs, false);
    m_loginFlush = makeTimer(this, m_intervals.loginFlushMs, true);
    m_loginFlushWatchdog = makeTimer(this, m_intervals.loginFlushWatchdogMs, true);
    connect(m_hourly, &QTimer::timeout, this, [this] {
        checkTokenInfo();
        sweepQueue();
    });
    connect(m_daily, &QTimer::timeout, this, &ZapAnalyticsManager::recordDaily);
    connect(m_loginFlush, &QTimer::timeout, this, &ZapAnalyticsManager::flushLoginRecords);
    connect(m_loginFlushWatchdog, &QTimer::timeout, this, [this] {
        qInfo() << "[ZapAnalytics] Login-flush watchdog fired, forcing flush";
        flushLoginRecords();
    });

    ZoltDataService* ds = ZoltDataService::instance();
    connect(ZoltSetting::instance(), &ZoltSetting::analyticsOptInChanged, this,
            &ZapAnalyticsManager::onAnalyticsOptInChanged, Qt::UniqueConnection);
    m_serviceConnections = {
        connect(ds, &ZoltDataService::isLoggedInChanged, this,
                [this, ds] { ds->isLoggedIn() ? onLogin() : onLogout(); }),
        connect(ds, &ZoltDataService::viewDataReadyChanged, this, &ZapAnalyticsManager::checkLoginFlushReady),
        connect(ds, &ZoltDataService::emapDataReadyChanged, this, &ZapAnalyticsManager::checkLoginFlushReady),
        connect(ds, &ZoltDataService::quickDataReadyChanged, this, &ZapAnalyticsManager::checkLoginFlushReady),
        connect(ds, &ZoltDataService::faceServiceChanged, this,
                [this] {
                    m_aiObserved = true;
                    checkLoginFlushReady();
                }),
        connect(ds, &ZoltDataService::humanServiceChanged, this,
                [this] {
                    m_aiObserved = true;
                    checkLoginFlushReady();
                }),
        connect(ds, &ZoltDataService::autonomyListChanged, this,
                [this] {
                    watchServerStatus();
                    checkLoginFlushReady();
                }),
        connect(ds, &ZoltDataService::isFederateChanged, this,
                [this] {
                    watchServerStatus();
                    checkLoginFlushReady();
                }),
    };

    m_initialized = true;
    qInfo() << "[ZapAnalytics] Initialized";
    if (optedIn()) {
        requestToken();
        m_hourly->start();
        onAppLaunch();
        if (ds->isLoggedIn())
            onLogin();
    } else {
        qInfo() << "[ZapAnalytics] Opt-in disabled at startup, collection dormant";
    }
}

void ZapAnalyticsManager::shutdown()
{
    if (!m_initialized)
        return;
    m_initialized = false;
    m_stopped = true;
    for (const auto& c : m_serviceConnections)
        disconnect(c);
    m_serviceConnections.clear();
    disconnect(ZoltSetting::instance(), &ZoltSetting::analyticsOptInChanged, this,
               &ZapAnalyticsManager::onAnalyticsOptInChanged);
    if (m_hourly) {
        m_hourly->stop();
        m_hourly->deleteLater();
    }
    if (QNetworkReply* reply = m_sweepReply.data()) {
        m_sweepReply.clear();
        reply->abort();
    }
    if (m_daily) {
        m_daily->stop();
        m_daily->deleteLater();
    }
    m_loginFlushPending = false;
    for (QTimer* t : {m_loginFlush.data(), m_loginFlushWatchdog.data()})
        if (t) {
            t->stop();
            t->deleteLater();
        }
    unwatchServerStatus();
    signOutToken();
    if (m_nam)
        m_nam->deleteLater();
    qInfo() << "[ZapAnalytics] Uninited";
}

void ZapAnalyticsManager::onAnalyticsOptInChanged()
{
    if (!m_initialized)
        return;
    const bool on = optedIn();
    ZoltDataService::instance()->writeNetworkLog(
        QString(), QStringLiteral("[ZapAnalytics][OptIn] user toggled analytics opt-in to %1\r\n")
                       .arg(on ? QStringLiteral("ON") : QStringLiteral("OFF")));
    if (on) {
        qInfo() << "[ZapAnalytics] Opt-in enabled, starting collection";
        requestToken();
        if (!m_hourly->isActive())
            m_hourly->start();
        onAppLaunch();
        if (m_signedIn)
            onLogin();
    } else {
        qInfo() << "[ZapAnalytics] Opt-in disabled, stopping";
        m_hourly->stop();
        m_daily->stop();
        signOutToken();
        purgeQueue();
    }
}

void ZapAnalyticsManager::onAppLaunch()
{
    if (!m_initialized || !optedIn())
        return;
    qInfo() << "[ZapAnalytics] onAppLaunch";
    enqueueRecords(QJsonArray{serverInfoRecord(), groupInfoRecord()});
}

void ZapAnalyticsManager::onLogin()
{
    if (!m_initialized)
        return;
    m_signedIn = true;
    if (!optedIn())
        return;
    qInfo() << "[ZapAnalytics] onLogin";
    enqueueRecords(QJsonArray{serverInfoRecord(), groupInfoRecord()});
    m_loginFlushPending = true;
    m_aiObserved = false;
    watchServerStatus();
    m_loginFlushWatchdog->start();
    checkLoginFlushReady();
    if (!m_daily->isActive())
        m_daily->start();
}

void ZapAnalyticsManager::onLogout()
{
    if (!m_initialized)
        return;
    m_signedIn = false;
    qInfo() << "[ZapAnalytics] onLogout";
    m_daily->stop();
    m_loginFlushPending = false;
    m_loginFlush->stop();
    m_loginFlushWatchdog->stop();
    unwatchServerStatus();
}

void ZapAnalyticsManager::checkLoginFlushReady()
{
    if (!m_initialized || !m_loginFlushPending)
        return;
    ZoltDataService* ds = ZoltDataService::instance();
    if (ds->property("viewDataReady").toBool() && ds->emapDataReady() && ds->quickDataReady() && m_aiObserved &&
        allAutonomiesConnected())
        m_loginFlush->start(); // restarts: the state must stay settled for the whole wait
}

bool ZapAnalyticsManager::allAutonomiesConnected() const
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds->isFederate())
        return true;
    const QList<QArdunAutonomy*> servers = ds->autonomyObjects();
    if (servers.isEmpty())
        return false;
    for (QArdunAutonomy* a : servers)
        if (!a || a->status() != QArdunAutonomy::Connected)
            return false;
    return true;
}

void ZapAnalyticsManager::watchServerStatus()
{
    unwatchServerStatus();
    for (QArdunAutonomy* a : ZoltDataService::instance()->autonomyObjects())
        if (a)
            m_statusConnections.push_back(
                connect(a, &QArdunAutonomy::statusChanged, this, &ZapAnalyticsManager::checkLoginFlushReady));
}

void ZapAnalyticsManager::unwatchServerStatus()
{
    for (const auto& c : m_statusConnections)
        disconnect(c);
    m_statusConnections.clear();
}

void ZapAnalyticsManager::flushLoginRecords()
{
    if (m_loginFlushPending) {
        m_loginFlushPending = false;
        m_loginFlush->stop();
        m_loginFlushWatchdog->stop();
        unwatchServerStatus();
    }
    if (!optedIn() || !m_signedIn)
        return;
    ZoltDataService* ds = ZoltDataService::instance();
    const ViewCounts c = collectViewCounts();
    qInfo().noquote() << "[ZapAnalytics] Flushing login records:"
                      << QStringLiteral("view=%1 ch=%2 emap=%3 cellInView=%4").arg(c.views).arg(c.channels).arg(c.emaps).arg(c.cellsInView)
                      << QStringLiteral("readyView=%1 readyEmap=%2 readyQuick=%3 aiObserved=%4 allAutonomiesConnected=%5")
                             .arg(ds->property("viewDataReady").toBool())
                             .arg(ds->emapDataReady())
                             .arg(ds->quickDataReady())
                             .arg(m_aiObserved)
                             .arg(allAutonomiesConnected())
                      << QStringLiteral("autonomyCnt=%1 isFederate=%2").arg(ds->autonomyObjects().size()).arg(ds->isFederate());
    enqueueRecords(QJsonArray{loginServerInfoRecord(), loginGroupInfoRecord(), aiTaskInfoRecord()});
}

void ZapAnalyticsManager::recordDaily()
{
    QJsonArray records{serverInfoRecord(), groupInfoRecord()};
    if (m_signedIn) {
        records.append(loginServerInfoRecord());
        records.append(loginGroupInfoRecord());
        records.append(aiTaskInfoRecord());
    }
    enqueueRecords(records);
}

ZapAnalyticsManager::ViewCounts ZapAnalyticsManager::collectViewCounts() const
{
    ZoltDataService* ds = ZoltDataService::instance();
    ViewCounts c;
    c.views = rowsOf(ds->viewModelObject());
    c.emaps = rowsOf(ds->emapModelObject());
    // The data service keeps no cell list of a current view: the count is
    // that of a missing list.
    c.cellsInView = 0;
    c.channels = ds->getActiveChannelCount();
    return c;
}

QJsonObject ZapAnalyticsManager::buildContext() const
{
    GlobalData* gd = GlobalData::instance();
    const QString os = QSysInfo::prettyProductName();
    // The product model names the platform the client runs on, or the
    // maker's appliance it is the local display of.
    const QString model =
        (gd->isDuvra() || gd->isKLX()) ? QStringLiteral("ZOLT NAS") : QSysInfo::kernelType() == QLatin1String("linux")
                                                                          ? QStringLiteral("Linux")
                                                                          : QStringLiteral("Windows");
    return {
        {QStringLiteral("zproduct_model_name"), model},
        {QStringLiteral("zproduct_fw_version"), os + QLatin1Char(' ') + QSysInfo::productVersion()},
        {QStringLiteral("zproduct_cpu"), gd->cpuBrandModel()},
        {QStringLiteral("zproduct_gpu"), gd->graphicCardModel()},
        {QStringLiteral("zpkg_version"), gd->appVersion()},
        {QStringLiteral("device_name"), QHostInfo::localHostName()},
        {QStringLiteral("device_uuid"), m_deviceUuid},
        {QStringLiteral("zproduct_digest"),
         QString::fromLatin1(QCryptographicHash::hash(m_deviceUuid.toUtf8(), QCryptographicHash::Md5).toHex())},
        {QStringLiteral("app_version"), gd->appVersion() + QStringLiteral(" (") + gd->buildDate() + QLatin1Char(')')},
        {QStringLiteral("app_language"), QLocale::system().name()},
        {QStringLiteral("os_name"), os},
        {QStringLiteral("os_version"), QSysInfo::productVersion()},
    };
}

QJsonObject ZapAnalyticsManager::serverInfoRecord() const
{
    GlobalData* gd = GlobalData::instance();
    int total = 0, groups = 0, pro = 0, vodiz = 0, surv = 0, center = 0, keldrum = 0;
    for (const QVariant& p : gd->loadLoginProfileList(QStringLiteral("DESC"))) {
        const QVariantMap profile = p.toMap();
        if (profile.value(QStringLiteral("isGroup")).toBool())
            ++groups;
        const QVariantList members =
            gd->loadLoginProfileMemberList(profile.value(QStringLiteral("profileGUID")).toString(), QStringLiteral("DESC"));
        for (const QVariant& m : members) {
            ++total;
            const QString type = m.toMap().value(QStringLiteral("serverType")).toString();
            if (type == QLatin1String("ORV Pro"))
                ++pro;
            else if (type == QLatin1String("ORV Vodiz"))
                ++vodiz;
            else if (type == QLatin1String("ORV Surveillance"))
                ++surv;
            else if (type == QLatin1String("ORV Center"))
                ++center;
            else if (type == QLatin1String("ORV Keldrum"))
                ++keldrum;
        }
    }
    QJsonObject r = record("server_info");
    r.insert(QStringLiteral("total_server_count"), total);
    r.insert(QStringLiteral("server_group_count"), groups);
    r.insert(QStringLiteral("server_pro_count"), pro);
    r.insert(QStringLiteral("server_vodiz_count"), vodiz);
    r.insert(QStringLiteral("server_surv_count"), surv);
    r.insert(QStringLiteral("server_center_count"), center);
    r.insert(QStringLiteral("server_keldrum_count"), keldrum);
    return r;
}

QJsonObject ZapAnalyticsManager::groupInfoRecord() const
{
    GlobalData* gd = GlobalData::instance();
    int groups = 0, over = 0;
    int bySize[11] = {};
    for (const QVariant& p : gd->loadLoginProfileList(QStringLiteral("DESC"))) {
        const QVariantMap profile = p.toMap();
        if (!profile.value(QStringLiteral("isGroup")).toBool())
            continue;
        ++groups;
        const qsizetype n =
            gd->loadLoginProfileMemberList(profile.value(QStringLiteral("profileGUID")).toString(), QStringLiteral("DESC"))
                .size();
        if (n > 10)
            ++over;
        else if (n > 0)
            ++bySize[n];
    }
    QJsonObject r = record("group_info");
    r.insert(QStringLiteral("total_group_count"), groups);
    for (int n = 1; n <= 10; ++n)
        r.insert(QStringLiteral("server_in_group_%1").arg(n), bySize[n]);
    r.insert(QStringLiteral("server_in_group_10_plus"), over);
    return r;
}

QJsonObject ZapAnalyticsManager::loginServerInfoRecord() const
{
    ZoltDataService* ds = ZoltDataService::instance();
    const ViewCounts c = collectViewCounts();
    QString type = QStringLiteral("ORV Pro");
    if (ds->isFederate())
        type = QStringLiteral("ORV Center");
    else if (ds->isVodiz() || ds->nasOSType() == 3)
        type = QStringLiteral("ORV Vodiz");
    QJsonObject r = record("login_server_info");
    r.insert(QStringLiteral("login_server_type"), type);
    insertTotals(r, QStringLiteral("login_server"), c.views, c.channels, c.emaps, c.cellsInView);
    return r;
}

QJsonObject ZapAnalyticsManager::loginGroupInfoRecord() const
{
    ZoltDataService* ds = ZoltDataService::instance();
    const ViewCounts c = collectViewCounts();
    int servers = 0, pro = 0, vodiz = 0, surv = 0, center = 0, keldrum = 0;
    if (ds->isFederate()) {
        for (QArdunAutonomy* a : ds->autonomyObjects()) {
            if (!a)
                continue;
            ++servers;
            switch (a->type()) {
            case QArdunAutonomy::ORVVodiz:
            case QArdunAutonomy::ORVVodizCentralized: ++vodiz; break;
            case QArdunAutonomy::ORVSurveillance:
            case QArdunAutonomy::ORVSurveillanceCentralized: ++surv; break;
            case QArdunAutonomy::ZUZAvoruru: ++keldrum; break;
            case QArdunAutonomy::ORVCenter: ++center; break;
            default: ++pro; break;
            }
        }
    } else {
        servers = 1;
        (ds->isVodiz() ? vodiz : pro) = 1;
    }
    QJsonObject r = record("login_group_info");
    r.insert(QStringLiteral("login_group_server_cnt"), servers);
    r.insert(QStringLiteral("login_group_pro_cnt"), pro);
    r.insert(QStringLiteral("login_group_vodiz_cnt"), vodiz);
    r.insert(QStringLiteral("login_group_surv_cnt"), surv);
    r.insert(QStringLiteral("login_group_center_cnt"), center);
    r.insert(QStringLiteral("login_group_keldrum_cnt"), keldrum);
    insertTotals(r, QStringLiteral("login_group"), c.views, c.channels, c.emaps, c.cellsInView);
    return r;
}

QJsonObject ZapAnalyticsManager::aiTaskInfoRecord() const
{
    int faces = 0, cross = 0, density = 0, intrusion = 0, stay = 0;
    for (QArdunAutonomy* a : ZoltDataService::instance()->autonomyObjects()) {
        if (!a)
            continue;
        faces += int(a->faceServiceList().size());
        for (const QVariant& task : a->humanServiceList()) {
            const QString type = task.toMap().value(QStringLiteral("type")).toString();
            if (type == QLatin1String("CrossLineCounting"))
                ++cross;
            else if (type == QLatin1String("AreaDensity") || type == QLatin1String("DensityCounting"))
                ++density;
            else if (type == QLatin1String("AreaIntrusion") || type == QLatin1String("HumanDetection"))
                ++intrusion;
            else if (type == QLatin1String("AreaStay"))
                ++stay;
        }
    }
    QJsonObject r = record("ai_task_info");
    r.insert(QStringLiteral("face_task_cnt"), faces);
    r.insert(QStringLiteral("human_cross_task_cnt"), cross);
    r.insert(QStringLiteral("human_density_task_cnt"), density);
    r.insert(QStringLiteral("human_intrusion_task_cnt"), intrusion);
    r.insert(QStringLiteral("human_area_stay_task_cnt"), stay);
    return r;
}
