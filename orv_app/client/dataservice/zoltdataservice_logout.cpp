// Logout and session reset: every QML-visible value goes back to signed out,
// the session's objects are deleted a second later (bindings and queued
// calls that still hold them drain first), and the notice queues the box
// threads fill are emptied under their own mutexes, one at a time.
#include "dataservice/zoltdataservice.h"
#include "dataservice/orvwebsocketclient.h"
#include "settings/foldersortfilterproxymodel.h"

#include "appstate/globaldata.h"
#include "discovery/localmultiservercontrol.h"
#include "serverautonomy/qardunprovodizfailoverinfo.h"
#include "serverautonomy/qardunsipinfo.h"
#include "serverautonomy/qardunuseractionlog.h"
#include "serverautonomy/qardunwatermarkcontrol.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"
#include "search/qardunvendrametadata.h"
#include "serverobjects/qardunguardserverinfo.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"
#include "settings/listmodeltypes.h"

#include <QDebug>
#include <QJsonObject>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace {
void deleteAfterASecond(QObject* object)
{
    QTimer::singleShot(1000, object, &QObject::deleteLater);
}
} // namespace

void ZoltDataService::resetAccessRight()
{
    if (m_accessright)
        m_accessright->reset();
}

void ZoltDataService::logout()
{
    if (m_logoutInProgress.exchange(true)) {
        qDebug() << "logout: already in progress, skipped";
        return;
    }
    qDebug() << "logout";
    sendAutomationUnregister();
    emit sendCommandToAgent(ZoltWebSocketClient::AP_CLEAR_RESTORE_PARAM);
    m_timelineAutoUpdateTimer.stop();
    m_relayTimeoutTimer.stop();
    m_relayWarningTimer.stop();
    // The time-lapse client asks the old server no more.
    if (m_iface.timelapseApi)
        QMetaObject::invokeMethod(m_iface.timelapseApi, "stopPolling");
    abortAllCGI();
    setLoginProfileGUID(QString());
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    GlobalData* gd = GlobalData::instance();
    if (app && gd) {
        disconnect(app, &QGuiApplication::screenAdded, gd, &GlobalData::screenCountChanged);
        disconnect(app, &QGuiApplication::screenRemoved, gd, &GlobalData::screenCountChanged);
    }
    setLoggedIn(false);
    clearData();
    stop();
    if (app && gd) {
        connect(app, &QGuiApplication::screenAdded, gd, &GlobalData::screenCountChanged, Qt::UniqueConnection);
        connect(app, &QGuiApplication::screenRemoved, gd, &GlobalData::screenCountChanged, Qt::UniqueConnection);
    }
    // Entries waiting for the old server's audit log are not posted to the next.
    if (auto* audit = qobject_cast<QArdunUserActionLog*>(m_iface.userActionLog))
        audit->reset();
    if (!m_hostname.isEmpty()) {
        m_hostname.clear();
        emit hostnameChanged();
    }
    setConnectStatus(Disconnected);
    // Plug-in requests that never finished (no answer, or an error) go too.
    for (ORVWebSocketClient* client : std::exchange(m_orvWebSocketClients, {}))
        client->deleteLater();
    // A later sign-in starts from its own session id.
    setSessionId(QString());
    m_logoutInProgress = false;
}

void ZoltDataService::clearData()
{
    // Flags back to signed out, each raising its signal only when it was set.
    setQuickDataReady(false);
    if (m_viewDataReady) {
        m_viewDataReady = false;
        emit viewDataReadyChanged();
    }
    if (m_emapDataReady) {
        m_emapDataReady = false;
        emit emapDataReadyChanged();
    }
    setSpareDataReady(false);
    setIsFederate(false);
    setIsKeldrum(false);
    setIsGuard(false);
    setDarosTokenType(QString());
    setLoginRequestID(0);
    // The capability cache is the ended session's servers': emptied, with
    // the dual fetch's state, and its late replies are not merged.
    resetCapabilitiesForSession();
    // Local multi-server mode ends with the session: a later direct sign-in
    // has only the rights its own server gives (the mode grants view and
    // e-map management by itself). Leaving also drops the member box, the
    // view map and the retry timer.
    if (auto* localMulti = qobject_cast<QLocalMultiServerControl*>(m_localMultiServerControl))
        localMulti->leaveLocalMultiServerMode();

    // The queues the box threads fill, each under its own mutex. The
    // recording-codec queue goes too: a late interval list of the old session
    // must not reach the next one.
    {
        QMutexLocker lock(&m_timelineResultsMutex);
        m_pendingTimelineResults.clear();
    }
    {
        QMutexLocker lock(&m_autoUpdateMutex);
        m_autoUpdateTimelineRequests.clear();
    }
    {
        QMutexLocker lock(&m_timelineRequestsMutex);
        m_pendingTimelineRequests.clear();
    }
    m_pendingLogs.clear();
    m_pendingChannelStatus.clear();
    m_pendingCameraChanges.clear();
    m_pendingStreamChanges.clear();
    m_pendingPtz.clear();
    // The old session's view and e-map changes would otherwise build objects
    // of that session in the next one.
    m_pendingViewChanges.clear();
    m_pendingEmapChanges.clear();
    m_pendingLocalViewNotices.clear();
    {
        QMutexLocker lock(&m_codecMutex);
        m_pendingCodecInfos.clear();
    }
    m_channelStatusTimer.stop();
    m_timelineNotifyTimer.stop();
    m_ptzAwaitingChannel.clear();

    {
        QMutexLocker lock(&m_serverInfoMutex);
        m_serverInfo.notice_reason.type = int(ArdunAgentData::NoticeType::Error_Occured);
        m_serverInfo.notice_reason.action = 0;
        m_serverInfo.channel_information = {};
        m_serverInfo.metadata = std::make_shared<ArdunAgentData::UserAddedResource::MetaData>();
        m_pendingBookmarkPages.clear();
        m_calendarNotices.clear();
    }
    // Times are shown in this computer's zone again until the next server
    // reports its own.
    if (GlobalData* gd = GlobalData::instance())
        gd->setDisplayTimeZone(GlobalData::systemTimeZone());
    m_nasOSType = Meros;
    resetAutonomyRoutes();
    m_refreshToken.clear();
    m_clientId.clear();
    {
        QMutexLocker lock(&m_failoverMutex);
        m_spareTable.clear();
        m_takeoverTable.clear();
    }
    m_failoverHistory.clear();
    m_pendingHistoryIds.clear();
    m_lastGroupStatus.reset();
    // The old server's guard pair, intercom calls, failover pair and
    // watermarks are not shown for the next one.
    if (m_guardServerInfo)
        m_guardServerInfo->clearGuardInfo();
    if (auto* sip = qobject_cast<QArdunSIPInfo*>(m_iface.sipInfo))
        sip->clearAllSipNotify();
    if (auto* failover = qobject_cast<QArdunProVodizFailoverInfo*>(m_iface.proVodizFailoverInfo))
        failover->clearData();
    // The metadata types, sources and scope tree were the old servers'.
    // The face-recognition providers too.
    if (auto* searches = qobject_cast<QArdunSearchManager*>(m_iface.searchManager)) {
        searches->metaDataControl()->resetData();
        if (QArdunFaceSearchControl* face = searches->faceSearchControl())
            face->clearProviderList();
        searches->vdMetaDataControl()->resetColumns();
    }
    if (auto* watermarks = qobject_cast<QArdunWatermarkControl*>(m_iface.watermarkControl)) {
        qDebug() << "start clear watermark resource";
        // Also unlinks the box's five result signals from the control.
        watermarks->clearWatermarks();
    }

    clearAllBookmarks();
    m_mapBookmarkCount.clear();
    emit bookmarkAllDataChanged();
    clearLogs();

    // E-maps, views and cameras leave their models now; their objects stay valid
    // for a second.
    clearEMaps();
    emit emapModelChanged();
    clearViews();
    if (m_activeTempView)
        deleteAfterASecond(m_activeTempView);
    m_activeTempView = nullptr;
    m_viewSavesInFlight.clear();
    m_viewsRemovedDuringSave.clear();
    emit viewModelChanged();

    clearBackgroundTasks();

    // A channel build under way ends here, with whatever waited for it.
    ChannelBuild fresh;
    fresh.generation = m_channelBuild.generation + 1;
    m_channelBuild = std::move(fresh);
    // (The model is emptied at once: row by row, a large list costs seconds.)
    m_cameraModel->clear();
    for (QArdunChannel* ch : std::as_const(m_channelTable))
        deleteAfterASecond(ch);
    m_channelTable.clear();
    emit cameraModelChanged();
    if (auto* folders = qobject_cast<FolderSortFilterProxyModel*>(m_iface.sortedFolderModel))
        folders->refresh();
    if (m_isVodiz) {
        m_isVodiz = false;
        emit isVodizChanged();
    }
    setApiPrefix(QStringLiteral("orvpro"));
    m_migrationPeerSession = false;
    m_migrationPinnedPrefix.clear();
    parseMigrationInfo(QJsonObject());
    releaseAutonomies();
    resetAccessRight();
    if (GlobalData* gd = GlobalData::instance())
        emit gd->timeZoneChanged();
}

QMap<QString, int> ZoltDataService::pendingNoticeCounts()
{
    QMap<QString, int> counts;
    counts.insert(QStringLiteral("cameraChanges"), int(m_pendingCameraChanges.size()));
    counts.insert(QStringLiteral("streamChanges"), int(m_pendingStreamChanges.size()));
    counts.insert(QStringLiteral("logs"), int(m_pendingLogs.size()));
    counts.insert(QStringLiteral("channelStatus"), int(m_pendingChannelStatus.size()));
    counts.insert(QStringLiteral("ptz"), int(m_pendingPtz.size()));
    counts.insert(QStringLiteral("viewChanges"), int(m_pendingViewChanges.size()));
    counts.insert(QStringLiteral("emapChanges"), int(m_pendingEmapChanges.size()));
    counts.insert(QStringLiteral("localViews"), int(m_pendingLocalViewNotices.size()));
    {
        QMutexLocker lock(&m_timelineResultsMutex);
        counts.insert(QStringLiteral("timelineResults"), int(m_pendingTimelineResults.size()));
    }
    {
        QMutexLocker lock(&m_codecMutex);
        counts.insert(QStringLiteral("codecInfos"), int(m_pendingCodecInfos.size()));
    }
    {
        QMutexLocker lock(&m_serverInfoMutex);
        counts.insert(QStringLiteral("calendars"), int(m_calendarNotices.size()));
    }
    return counts;
}
