// Failover state of a Center session: the Center's groups of active and
// spare servers, which spare serves which server now, the take-over periods
// of the past, and the requests that ask spares for what they recorded. The
// box owns the network calls; their answers come back as queued box signals
// and every table here lives on the GUI thread (the spare and take-over
// tables also under m_failoverMutex, as box threads write them on notices).
#include "dataservice/zoltdataservice.h"
#include "dataservice/zoltconcurrentrun.h"

#include "serverautonomy/qardunprovodizfailoverinfo.h"
#include "serverobjects/qardunchannel.h"
#include "sessionbox/cfederatebox.h"
#include "videoplayer/threadhandoff.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>

using namespace ArdunAgentData;
using NoticeReason::NoticeReason11001;

namespace {

std::string newItemId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

FailoverHistoryEntry entryOf(const ZoltDataService::SpareRecord& r)
{
    FailoverHistoryEntry e;
    e.takeover = r.takingOver;
    e.server_status = r.status;
    e.spare_autonomy_id = r.spareId.toStdString();
    e.spare_server_ipaddr = r.spareAddress.toStdString();
    e.spare_server_port = r.sparePort;
    e.active_autonomy_id = r.activeId.toStdString();
    e.start_time = r.windowStart;
    e.end_time = r.windowEnd;
    return e;
}

ZoltDataService::SpareRecord recordOf(const FailoverHistoryEntry& e)
{
    ZoltDataService::SpareRecord r;
    r.takingOver = e.takeover;
    r.status = e.server_status;
    r.spareId = QString::fromStdString(e.spare_autonomy_id);
    r.spareAddress = QString::fromStdString(e.spare_server_ipaddr);
    r.sparePort = e.spare_server_port;
    r.activeId = QString::fromStdString(e.active_autonomy_id);
    r.windowStart = e.start_time;
    r.windowEnd = e.end_time;
    return r;
}

std::shared_ptr<NoticeReason11001> failoverNotice(int action, int subType)
{
    auto n = std::make_shared<NoticeReason11001>();
    n->type = ZoltDataService::Failover;
    n->action = action;
    n->query_type = subType;
    n->command_id = newItemId();
    return n;
}

// Yesterday 00:00:00 and tomorrow 23:59:59 of the local date, in seconds.
std::pair<qint64, qint64> threeDaysAround(const QDateTime& now)
{
    const QDate today = now.date();
    const QDateTime start(today.addDays(-1), QTime(0, 0, 0));
    const QDateTime end(today.addDays(1), QTime(23, 59, 59));
    return {start.toSecsSinceEpoch(), end.toSecsSinceEpoch()};
}

} // namespace

QString ZoltDataService::failoverKey(const AutonomyConnectInfo& info)
{
    if (!info.extraText3.empty())
        return QString::fromStdString(info.extraText3);
    return QString::fromStdString(info.lid.empty() ? info.serverKey : info.lid);
}

std::shared_ptr<FailOverGroup> ZoltDataService::queryFailoverGroupStatus(IFederateBox* boxSnapshot)
{
    if (QThread::currentThread() == thread())
        qWarning() << "[Failover] queryFailoverGroupStatus called on the GUI thread";
    // Without a snapshot (whose caller holds it) the current box is held for
    // the call.
    const FederateBoxRef held = boxSnapshot ? FederateBoxRef() : federateBoxRef();
    IFederateBox* box = boxSnapshot ? boxSnapshot : held.get();
    if (!box)
        return nullptr;
    auto group = std::make_shared<FailOverGroup>();
    // A Center answers for its own groups; a server's request takes a number.
    const bool center = dynamic_cast<CFederateBox*>(box) != nullptr;
    const uint32_t requestId = center ? uint32_t(-1) : nextRequestId();
    if (box->QueryFailoverGroupStatus(requestId, group) != 0 || !group->success)
        qDebug() << "queryFailoverGroupStatus"
                 << "result" << group->success << "errorCode" << group->error_code;
    for (const FailoverGroupEntry& g : group->group_status) {
        qDebug() << "failover groupID" << g.group_id << "groupName" << QString::fromStdString(g.group_name);
        for (const FailoverServerEntry& a : g.active_server_list)
            qDebug() << "failover activeServerList"
                     << "status" << a.failover_status << "takeover" << a.takeover << "guid"
                     << QString::fromStdString(a.autonomy_id) << "ip" << QString::fromStdString(a.server_ipaddr)
                     << "port" << a.server_port << "spareServerInfo guid"
                     << QString::fromStdString(a.peer_autonomy_id) << "spareServerInfo ip"
                     << QString::fromStdString(a.peer_server_ipaddr) << "spareServerInfo port" << a.peer_server_port;
        for (const FailoverServerEntry& sp : g.spare_server_list)
            qDebug() << "failover spareServerList"
                     << "takeover" << sp.takeover << "guid" << QString::fromStdString(sp.autonomy_id) << "ip"
                     << QString::fromStdString(sp.server_ipaddr) << "port" << sp.server_port
                     << "activeServerInfo guid" << QString::fromStdString(sp.peer_autonomy_id)
                     << "activeServerInfo ip" << QString::fromStdString(sp.peer_server_ipaddr)
                     << "activeServerInfo port" << sp.peer_server_port;
    }
    return group;
}

void ZoltDataService::onNotifyFailoverStatus(int type)
{
    qDebug() << "onNotifyFailoverStatus spareDataReady:" << m_spareDataReady.load() << "type:" << type;
    if (m_spareDataReady) {
        // The state is known: the box hears it from us instead of the Center.
        auto notice = failoverNotice(1000, type);
        notice->query_channel_data = true;
        {
            QMutexLocker lock(&m_failoverMutex);
            for (const SpareRecord& r : std::as_const(m_spareTable))
                notice->history_list.push_back(entryOf(r));
        }
        applyFailoverNotice(notice);
        return;
    }
    FederateBoxRef box = federateBoxRef();
    if (!box)
        return;
    QPointer<ZoltDataService> self(this);
    const quint64 generation = box.generation();
    videoplayer::startOnPool([self, this, box = std::move(box), generation]() mutable {
        auto status = queryFailoverGroupStatus(box.get());
        box.reset();
        QMetaObject::invokeMethod(
            this,
            [self, this, generation, status] {
                if (!self)
                    return;
                if (generation == federateBoxGeneration())
                    m_lastGroupStatus = status;
                else
                    qDebug() << "[Failover] drop group status from a released federate box";
            },
            Qt::QueuedConnection);
    });
}

void ZoltDataService::onQueryFailoverGroupStatusCompleted(std::shared_ptr<FailOverGroup> statusData)
{
    if (!m_isFederate) {
        if (!statusData)
            return;
        if (auto* failover = qobject_cast<QArdunProVodizFailoverInfo*>(m_iface.proVodizFailoverInfo))
            failover->updateFromGroupInfo(statusData->info);
        return;
    }
    IFederateBox* box = m_federateBox.load();
    // Delivered by a box's signal: only the current box's answer counts.
    QObject* from = sender();
    if (!box || (from && from != dynamic_cast<QObject*>(box))) {
        qDebug() << "[Failover] drop group status from a released federate box";
        return;
    }
    if (m_spareDataReady)
        return;
    if (!statusData) {
        m_lastGroupStatus.reset();
        setSpareDataReady(true);
        queryChannelStatus();
        return;
    }
    auto notice = failoverNotice(1000, statusData->status_type);
    notice->query_channel_data = true;
    m_lastGroupStatus = statusData;
    {
        QMutexLocker lock(&m_failoverMutex);
        m_takeoverTable.clear();
        m_spareTable.clear();
    }
    if (statusData->group_status.empty()) {
        QMetaObject::invokeMethod(this, "updateAutonomyList", Qt::QueuedConnection);
        setSpareDataReady(true);
        queryChannelStatus();
        return;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch() - 30;
    std::vector<std::string> takenOver;
    for (const FailoverGroupEntry& g : statusData->group_status) {
        for (const FailoverServerEntry& sp : g.spare_server_list) {
            FailoverHistoryEntry e;
            e.takeover = sp.takeover;
            e.spare_autonomy_id = sp.autonomy_id;
            e.spare_server_ipaddr = sp.server_ipaddr;
            e.spare_server_port = sp.server_port;
            e.active_autonomy_id = sp.peer_autonomy_id;
            e.start_time = now;
            e.end_time = now + 60;
            notice->history_list.push_back(e);
            {
                QMutexLocker lock(&m_failoverMutex);
                m_spareTable[QString::fromStdString(sp.autonomy_id)] = recordOf(e);
                if (!sp.peer_autonomy_id.empty())
                    m_takeoverTable[QString::fromStdString(sp.peer_autonomy_id)] =
                        QString::fromStdString(sp.autonomy_id);
            }
            if (!sp.peer_autonomy_id.empty())
                takenOver.push_back(sp.peer_autonomy_id);
            qDebug() << "onNotifyFailoverStatus NoticeReason11001"
                     << "takeover" << e.takeover << "guid" << QString::fromStdString(e.spare_autonomy_id) << "ip"
                     << QString::fromStdString(e.spare_server_ipaddr) << "port" << e.spare_server_port
                     << "startTime" << e.start_time << "endTime" << e.end_time;
        }
    }
    // The box is told outside the table lock: it calls back into us.
    for (const std::string& active : takenOver)
        box->getRuleServerByServerGuid(active, true);
    queryChannelStatus();
    applyFailoverNotice(notice);
}

void ZoltDataService::applyFailoverNotice(std::shared_ptr<NoticeReason11001> notice)
{
    if (!notice)
        return;
    IFederateBox* box = m_federateBox.load();
    if (box)
        box->QueryServerData(notice);
    QMetaObject::invokeMethod(this, "updateAutonomyList", Qt::QueuedConnection);
    setSpareDataReady(true);
    qDebug() << "send takeover notify in notify failover status";
    emit takeoverNotify();
    if (box && isSupportFailover()) {
        // Servers of an enabled group that no spare serves now: their past
        // take-over periods, for the timelines of the last days.
        QSet<QString> grouped;
        if (m_lastGroupStatus)
            for (const FailoverGroupEntry& g : m_lastGroupStatus->group_status)
                if (g.group_enabled)
                    for (const FailoverServerEntry& a : g.active_server_list)
                        grouped.insert(QString::fromStdString(a.autonomy_id));
        QSet<QString> spares;
        {
            QMutexLocker lock(&m_failoverMutex);
            for (auto it = m_spareTable.cbegin(); it != m_spareTable.cend(); ++it)
                spares.insert(it.key());
        }
        std::vector<AutonomyConnectInfo> list;
        box->GetAutonomyInfoList(list);
        const auto [start, end] = threeDaysAround(QDateTime::currentDateTime());
        for (const AutonomyConnectInfo& a : list) {
            const QString id = failoverKey(a);
            if (a.status != 0 || !grouped.contains(id) || spares.contains(id))
                continue;
            m_pendingHistoryIds << id;
            auto request = std::make_shared<FailoverHistroyData>();
            request->query_type = Autonomy_list;
            queryFailoverHistory(id, start, end, request);
        }
    }
    if (notice->query_type == 11) {
        resetFailoverHistoryRange();
        queryAllTimelineInfo(m_lastQueryStartMSec, m_lastQueryEndMSec);
        emit notifyTimelineInfo();
    }
}

void ZoltDataService::queryFailoverHistory(const QString& activeAutonomyId, qint64 startSec, qint64 endSec,
                                           std::shared_ptr<FailoverHistroyData> request)
{
    if (!request) {
        qDebug() << "queryFailoverHistroy error shared pointer is null";
        return;
    }
    FederateBoxRef box = federateBoxRef();
    if (!box)
        return;
    request->query_start_time = startSec;
    request->query_end_time = endSec;
    // Nobody waits: the box's completion signal brings the answer.
    zoltPoolPost(std::move(box), &IFederateBox::QueryFailoverHistory, nextRequestId(), activeAutonomyId.toStdString(),
                 int64_t(startSec), int64_t(endSec), request);
}

void ZoltDataService::onQueryFailOverHistoryCompleted(std::shared_ptr<FailoverHistroyData> spResult)
{
    if (!spResult)
        return;
    const QString activeId = QString::fromStdString(spResult->active_autonomy_id);
    if (!spResult->success)
        qDebug() << "queryFailoverHistroy"
                 << "result" << spResult->success << "errorCode" << spResult->error_code << "active_autonomy_id"
                 << activeId;
    if (spResult->history_list.empty()) {
        qDebug() << "failover histroy list is empty. return";
        return;
    }
    std::vector<FailoverHistoryEntry>& periods =
        m_failoverHistory[activeId][{spResult->query_start_time, spResult->query_end_time}];
    periods.clear();
    for (const FailoverHistoryEntry& e : spResult->history_list) {
        qDebug() << "failover histroy spare guid" << QString::fromStdString(e.spare_autonomy_id) << "ip"
                 << QString::fromStdString(e.spare_server_ipaddr) << "port" << e.spare_server_port << "startTime"
                 << e.start_time << "endTime" << e.end_time << "takeover" << e.takeover;
        if (e.takeover)
            periods.push_back(e);
    }
    if (spResult->query_type == Calendar_list) {
        IFederateBox* box = m_federateBox.load();
        auto notice = failoverNotice(2000, Calendar_list);
        notice->channel_guid = spResult->channel_guid;
        if (!box) {
            qDebug() << "queryFailoverCalendarInfo error. pObj:" << notice.get() << "federate:" << box;
            return;
        }
        if (spResult->success && !spResult->history_list.empty()) {
            notice->history_list = spResult->history_list;
            box->QueryServerData(notice);
        } else {
            qDebug() << "queryFailoverCalendarInfo fail pResult:" << spResult.get() << "result:" << spResult->success
                     << "errorCode:" << spResult->error_code;
        }
    } else if (spResult->query_type == Autonomy_list) {
        m_pendingHistoryIds.removeAll(activeId);
        if (!m_pendingHistoryIds.isEmpty())
            return;
        emit autonomyFailoverStatusChanged();
        if (!m_failoverHistory.empty()) {
            resetFailoverHistoryRange();
            queryAllTimelineInfo(m_lastQueryStartMSec, m_lastQueryEndMSec);
            emit notifyTimelineInfo();
        }
    }
}

bool ZoltDataService::queryFailoverCalendarInfo(const QString& channelID, qint64 startMs, qint64 endMs)
{
    if (!isSupportFailover())
        return false;
    const auto it = m_channelTable.constFind(channelID);
    if (it == m_channelTable.cend()) {
        qDebug() << "queryFailoverCalendarInfo error. Can't find channel object. ChannelID:" << channelID;
        return false;
    }
    if (!it.value()) {
        qDebug() << "queryFailoverCalendarInfo error. channel object is null.";
        return false;
    }
    AutonomyConnectInfo info;
    if (!getAutonomyInfoByChannelID(channelID, info)) {
        qDebug() << "queryFailoverCalendarInfo autonomy info errir ch:" << channelID;
        return false;
    }
    auto request = std::make_shared<FailoverHistroyData>();
    request->query_type = Calendar_list;
    request->channel_guid = channelID.toStdString();
    queryFailoverHistory(failoverKey(info), startMs / 1000, endMs / 1000, request);
    return true;
}

void ZoltDataService::querySpareTimelineList(const QString& channelID, qint64 startMs, qint64 endMs, bool track)
{
    if (!isSupportFailover())
        return;
    IFederateBox* box = m_federateBox.load();
    auto notice = failoverNotice(3000, Timeline_List);
    if (!box) {
        qDebug() << "querySpareTimelineList error. pObj:" << notice.get() << "federate:" << box;
        return;
    }
    AutonomyConnectInfo info;
    if (!getAutonomyInfoByChannelID(channelID, info)) {
        qDebug() << "querySpareTimelineList GetAutonomyInfoByChannelID error. channelID:" << channelID;
        return;
    }
    notice->channel_guid = channelID.toStdString();
    const qint64 g = startMs / 1000, h = endMs / 1000;
    auto add = [&](FailoverHistoryEntry e) {
        e.start_time = g;
        e.end_time = h;
        e.command_id = newItemId();
        if (track) {
            QMutexLocker lock(&m_timelineRequestsMutex);
            m_pendingTimelineRequests.insert(QString::fromStdString(e.command_id));
        }
        notice->history_list.push_back(std::move(e));
    };
    const QString activeId = failoverKey(info);
    if (const auto it = m_failoverHistory.find(activeId); it != m_failoverHistory.end())
        for (const auto& [window, periods] : it->second)
            for (const FailoverHistoryEntry& e : periods)
                // Any period that overlaps the window, also one that spans it.
                if (e.start_time <= h && e.end_time >= g)
                    add(e);
    FailoverHistoryEntry current;
    if (isAutomonyTookover(activeId) && getCurrentSpareInfo(activeId, current))
        add(current);
    box->QueryServerData(notice);
}

bool ZoltDataService::getCurrentSpareInfo(const QString& activeAutonomyId, FailoverHistoryEntry& out) const
{
    QMutexLocker lock(&m_failoverMutex);
    const auto pair = m_takeoverTable.constFind(activeAutonomyId);
    if (pair == m_takeoverTable.cend())
        return false;
    const auto spare = m_spareTable.constFind(pair.value());
    if (spare == m_spareTable.cend())
        return false;
    out = entryOf(spare.value());
    return true;
}

bool ZoltDataService::getSpareAutonomyInfoByChannelID(const QString& channelID, AutonomyConnectInfo& out) const
{
    AutonomyConnectInfo info;
    IFederateBox* box = m_federateBox.load();
    if (!box || !getAutonomyInfoByChannelID(channelID, info))
        return false;
    QString spareId;
    {
        QMutexLocker lock(&m_failoverMutex);
        const auto pair = m_takeoverTable.constFind(failoverKey(info));
        if (pair == m_takeoverTable.cend())
            return false;
        spareId = pair.value();
    }
    return box->GetAutonomyInfoByGuid(spareId.toStdString(), &out) == 0;
}

bool ZoltDataService::getSpareInfoByChannelID(const QString& channelID, qint64 timeMs, FailoverHistoryEntry& out) const
{
    AutonomyConnectInfo info;
    if (!isSupportFailover() || !getAutonomyInfoByChannelID(channelID, info))
        return false;
    const qint64 t = timeMs / 1000;
    const QString activeId = failoverKey(info);
    if (const auto it = m_failoverHistory.find(activeId); it != m_failoverHistory.end())
        for (const auto& [window, periods] : it->second)
            for (const FailoverHistoryEntry& e : periods)
                if (e.takeover && e.start_time <= t && t <= e.end_time) {
                    out = e;
                    return true;
                }
    return isAutomonyTookover(activeId) && getCurrentSpareInfo(activeId, out);
}

void ZoltDataService::resetFailoverHistoryRange()
{
    const auto [start, end] = threeDaysAround(QDateTime::currentDateTime());
    m_lastQueryStartMSec = start * 1000;
    m_lastQueryEndMSec = end * 1000;
}
