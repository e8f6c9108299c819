// GUI-thread slots that apply what the notice dispatch stored: the camera
// objects and their model, event logs.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qarduneventlog.h"
#include "settings/listmodeltypes.h"
#include "settings/zoltsetting.h"
#include "timeline/bookmarkdatacontrol.h"

#include <QDateTime>
#include <QDebug>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QUuid>

using namespace ArdunAgentData;

namespace {

// The object is the timer's context, so if it is destroyed earlier the pending call is dropped
// with it.
void deleteUpdateLaterAfter(QObject* object, int ms)
{
    QTimer::singleShot(ms, object, &QObject::deleteLater);
}

} // namespace

void ZoltDataService::addChannel(const std::shared_ptr<ChannelInformation::ChannelObj>& rec)
{
    adoptChannel(new QArdunChannel(rec.get(), this), true);
}

// Drains the queue of camera records. A retrieve value of 1 removes, 0 adds or, for a camera
// already in the table, updates, and 2 updates; a 2 for an unknown camera is ignored. While the
// channels are being built the records stay queued, and the slot hands itself over to be run
// again.
void ZoltDataService::onNotifyCameraChange()
{
    if (deferWhileChannelsBuild([this] { onNotifyCameraChange(); }))
        return;
    bool changed = false;
    bool removedAny = false;
    while (auto rec = m_pendingCameraChanges.take()) {
        const QString id = QString::fromStdString(rec->channel_guid);
        QArdunChannel* ch = m_channelTable.value(id);
        if (rec->retrieve == 1) {
            if (!ch)
                continue;
            qDebug() << "on camera remove" << id;
            // A channel already marked as removed stays in the table and the model unless the
            // record forces it out.
            if (ch->isRemoved() && !rec->force_remove) {
                qDebug() << id << "already removed";
                continue;
            }
            // The camera leaves the model and the table before the signal, so handlers no longer
            // find it there. The object itself lives on for three seconds, which gives holders of
            // the pointer time to let go of it.
            m_cameraModel->removeRowByData(QVariant::fromValue<QObject*>(ch));
            m_channelTable.remove(id);
            emit ch->removed(true);
            deleteUpdateLaterAfter(ch, 3000);
            removedAny = changed = true;
        } else if (rec->retrieve == 0 && !ch) {
            qDebug() << "on camera add" << id;
            addChannel(rec);
            changed = true;
        } else if ((rec->retrieve == 0 || rec->retrieve == 2) && ch) {
            // cameraUpdated goes out just when the record really altered the channel, so repeated
            // identical records cause no refresh.
            if (ch->updateFromChannelObj(rec.get())) {
                qDebug() << "on camera update" << id;
                emit cameraUpdated(id);
                changed = true;
            }
        }
    }
    // Sent once after the whole queue, however many cameras changed.
    if (changed)
        emit cameraModelChanged();
    // A removal also changes the server's list of removed channels, so that list is asked for
    // again, once per run. Without a connected box the request is left out.
    if (removedAny) {
        if (IFederateBox* box = m_federateBox.load()) {
            auto r = std::make_shared<NoticeReason::NoticeReasonBase>();
            r->type = Removed_Channel_List;
            r->action = 0;
            r->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            box->QueryServerData(r);
        }
    }
}

void ZoltDataService::onNotifyAccessRightUpdate()
{
    // The rights are copied out under the mutex and applied after it is released, so code that
    // runs because of the change can take the same mutex.
    AccessRightObj rights;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        rights = m_serverInfo.access_right;
    }
    m_accessright->applyAccessRight(&rights);
}

namespace {

// Events of the older surveillance servers map to a setting type; others are
// not shown.
uint legacySettingType(int id)
{
    // The result is used as the key for the user's event filter; 0 makes onNotifyLog() drop the
    // record.
    switch (id) {
    case 256: return 0x20030000;
    case 513: return 0x20010000;
    case 769:
    case 1025:
    case 16385: return 0x20020000;
    case 4097:
    case 4098: return 0x20050000;
    case 8192:
    case 8193:
    case 8194: return 0x10000;
    case 8195:
    case 8196:
    case 8197: return 0x20000;
    case 16386: return 0x30000;
    default: return 0;
    }
}

// Looks at the upper 16 bits alone, so all events of one group get the same answer: 0x20010001 >>
// 16 is 0x2001, which is listed. The result travels as a flag with the log signals.
bool isSurvEvent(int id)
{
    switch (uint(id) >> 16) {
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2006:
    case 0x2009:
    case 0x200A:
    case 0x200B:
    case 0x200C:
    case 0x2401:
    case 0x2701:
    case 0x3001: return true;
    default: return false;
    }
}

QStringList argsOf(const RealtimeEvent::LogObj& rec)
{
    QStringList args;
    for (const auto& a : rec.args)
        args << QString::fromStdString(a);
    return args;
}

} // namespace

// Stricter than the check used to fill layouts: a channel without a rights entry counts as not
// permitted here. m_accessright must be set.
bool ZoltDataService::hasVideoRight(const QString& channelId) const
{
    QArdunChannelRight* right = m_accessright->getArdunChannelRight(channelId);
    return right && right->videoRight();
}

// A linear search that returns the first channel with that index, or null.
QArdunChannel* ZoltDataService::channelByIndex(int index) const
{
    for (QArdunChannel* ch : m_channelTable)
        if (ch->channelIndex() == index)
            return ch;
    return nullptr;
}

// m_logOrder is sorted by time, so its first entry is the oldest. The entry is taken out of that
// map alone; it stays in m_logList and in the guid index. The caller must give it its new content
// and then call reinsertOverwrittenLog(). Null comes back for an empty map, which the callers rule
// out beforehand.
QArdunEventLog* ZoltDataService::takeOldestLogForOverwrite()
{
    if (m_logOrder.isEmpty())
        return nullptr;
    auto it = m_logOrder.begin();
    QArdunEventLog* e = it.value();
    m_logOrder.erase(it);
    // Sent while the entry still holds its old event, so the guid and the flag describe what is
    // about to disappear.
    emit logOverwrited(e->guid(), isSurvEvent(e->id()));
    return e;
}

// Second half of the reuse: moves the entry to the front of the list and files it under its time
// again. The key is read from the entry, so the new timestamp must be set before this call;
// otherwise the map would keep it under the old time.
void ZoltDataService::reinsertOverwrittenLog(QArdunEventLog* eventLog)
{
    const qsizetype i = m_logList.indexOf(eventLog);
    if (i > 0)
        m_logList.move(i, 0);
    else if (i < 0)
        m_logList.prepend(eventLog);
    m_logOrder.insert(eventLog->timestamp(), eventLog);
}

// A new entry below the bound, else the oldest one reused (it keeps its guid).
QArdunEventLog* ZoltDataService::addLogEntry(const RealtimeEvent::LogObj& rec)
{
    const qint64 ts = qint64(rec.date_time);
    GlobalData* gd = GlobalData::instance();
    const int bound = gd ? gd->maxLogCount() : 99;
    // At the bound the list no longer grows: the oldest object is refilled. Because it keeps its
    // guid, m_logByGuid needs no change on this path, while a new entry has to be added to all
    // three containers.
    if (m_logList.size() >= bound && !m_logOrder.isEmpty()) {
        QArdunEventLog* e = takeOldestLogForOverwrite();
        e->updateFromLogObj(rec, false);
        reinsertOverwrittenLog(e);
        return e;
    }
    auto* e = new QArdunEventLog(rec, this);
    QQmlEngine::setObjectOwnership(e, QQmlEngine::CppOwnership);
    if (m_logList.isEmpty() || ts >= m_logList.first()->timestamp())
        m_logList.prepend(e);
    else if (ts <= m_logList.last()->timestamp())
        m_logList.append(e);
    else
        m_logList.prepend(e);
    m_logOrder.insert(ts, e);
    m_logByGuid.insert(e->guid(), e);
    return e;
}

void ZoltDataService::setMergeConsecutiveEvent(bool on)
{
    ZoltSetting::instance()->setMergeConsecutiveEvent(on);
}

// Takes the queued event records one by one through the steps numbered below. A record that the
// filter rejects or that folds into an earlier entry ends at its step and produces no logAdded.
void ZoltDataService::onNotifyLog()
{
    const bool merge = ZoltSetting::instance()->mergeConsecutiveEvent();
    while (auto recPtr = m_pendingLogs.take()) {
        const RealtimeEvent::LogObj& rec = *recPtr;
        const bool legacy = rec.server_type == 9 || rec.server_type == 10;
        const QString channelId = QString::fromStdString(rec.channel_guid);
        const qint64 ts = qint64(rec.date_time);
        // 1. The user's event filter.
        const uint settingType =
            legacy ? legacySettingType(rec.event_id)
                   : (QArdunEventLog::isUserFilterableEventType(uint(rec.event_id)) ? uint(rec.event_id) : 0u);
        if (settingType == 0 || !ZoltSetting::instance()->isEventEnabled(int(settingType), channelId))
            continue;
        // 2. Repeats within 15 s fold into one entry.
        if (merge) {
            QArdunEventLog* repeat = nullptr;
            const QStringList args = argsOf(rec);
            // Walks from the newest entry back. With ts = 100000, an entry at 101000 is passed
            // over, one at 90000 is compared, and one at 84000 ends the search, since 16000 is
            // over the limit and all further entries are older still. A distance of exactly 15000
            // still counts.
            for (auto it = m_logOrder.end(); it != m_logOrder.begin();) {
                --it;
                // Only an entry up to 15 s older is a repeat: an older answer
                // of a log query never folds into a newer entry.
                if (it.key() > ts)
                    continue;
                if (ts - it.key() > 15000)
                    break;
                QArdunEventLog* e = it.value();
                if (e->channelID() == channelId && e->id() == rec.event_id && e->args() == args) {
                    repeat = e;
                    // Taken out while the iterator is at hand; updating the entry changes its
                    // timestamp, and reinsertOverwrittenLog() then files it under the new one.
                    // Leaving it in would list the same entry twice.
                    m_logOrder.erase(it);
                    break;
                }
            }
            if (repeat) {
                // Read before the update and written back plus one afterwards, so the tally does
                // not depend on what updateFromLogObj() does to it.
                const int count = repeat->count();
                repeat->updateFromLogObj(rec, true);
                reinsertOverwrittenLog(repeat);
                repeat->setCount(count + 1);
                if (repeat->attachChannel(m_channelTable.value(channelId), rec.source_kind == 0))
                    emit eventOccured(rec.event_id, repeat->channelID());
                // The number of entries is unchanged, so logRepeated replaces logAdded and
                // logCountChanged here.
                emit logRepeated(repeat->guid(), isSurvEvent(repeat->id()));
                qDebug().noquote() << QString::asprintf("Get event ch=%s id=0x%x level=%d %llu", qPrintable(channelId),
                                                        uint(rec.event_id), rec.level,
                                                        static_cast<unsigned long long>(rec.date_time));
                continue;
            }
        }
        // 3. Channel events, server-level events and external events.
        const uint id = uint(rec.event_id);
        QArdunEventLog* entry = nullptr;
        const bool external = !legacy && id >= 0x24010000 && id <= 0x2401FFFE;
        // Channel events: ids below 0x23000000, plus 0x30010001. Legacy records do not come here,
        // whatever their number.
        if (!legacy && !external && (id < 0x23000000 || id == 0x30010001)) {
            // A channel index in the record takes precedence over the guid. If no channel has that
            // index, the result is null and the record gives no entry, even when the guid was
            // known.
            QArdunChannel* ch = m_channelTable.value(channelId);
            if (!rec.channel_idx.empty())
                ch = channelByIndex(rec.channel_idx.front());
            if (ch && hasVideoRight(ch->channelID())) {
                GlobalData* gd = GlobalData::instance();
                const int bound = gd ? gd->maxLogCount() : 99;
                // In a full list addLogEntry() overwrites the oldest entry, so without this test a
                // late record would push out a newer one. With the oldest kept entry at 5000, a
                // record of 4000 is dropped.
                if (m_logList.size() >= bound && !m_logOrder.isEmpty() && ts < m_logOrder.firstKey())
                    entry = nullptr; // older than everything kept
                else
                    entry = addLogEntry(rec);
                if (entry && entry->attachChannel(ch, rec.source_kind == 0))
                    emit eventOccured(rec.event_id, entry->channelID());
            }
        } else if (!external) {
            // Legacy records and the remaining ids from 0x23000000 up. The right is checked by the
            // record's own guid, and the entry is made without attachChannel().
            if (hasVideoRight(channelId)) {
                entry = addLogEntry(rec);
                QArdunChannel* ch = m_channelTable.value(channelId);
                // The alarm mark on the camera is set for events pushed live, not for answers to a
                // log query, which tell of the past.
                if (legacy && rec.source_kind == 0 && ch && QArdunEventLog::isChannelAlarmEvent(entry->id()) &&
                    (entry->id() == 256 || entry->id() == 513 || entry->id() == 769 || entry->id() == 1025))
                    ch->setAlarmType(entry->id());
                if (rec.source_kind == 0)
                    emit eventOccured(rec.event_id, entry->channelID());
            }
        } else if (rec.channel_idx.empty()) {
            // An external event without a channel index names no camera, so no video right is
            // asked for.
            entry = addLogEntry(rec);
            emit eventOccured(rec.event_id, entry->channelID());
        } else if (QArdunChannel* ch = channelByIndex(rec.channel_idx.front()); ch && hasVideoRight(ch->channelID())) {
            // With several indices the entry is attached to the first channel, and its video right
            // decides whether there is an entry at all; eventOccured then goes out for every index
            // that has a channel.
            entry = addLogEntry(rec);
            if (entry->attachChannel(ch, rec.source_kind == 0))
                for (int index : rec.channel_idx)
                    if (QArdunChannel* c = channelByIndex(index))
                        emit eventOccured(rec.event_id, c->channelID());
        }
        // 4.
        // The box hands answers over oldest first: the next page ends before
        // the oldest answered entry, not the last one handled.
        if (rec.source_kind == 1) {
            // queryLog() has stored the start of its range here, so the first answer replaces that
            // value and later ones can just lower it. Answers at 5000 and 7000 give 5000 both
            // times, and the next query ends at 4999.
            m_lastQueriedLogTime = m_logQueryAnswered ? std::min(m_lastQueriedLogTime, ts) : ts;
            m_logQueryAnswered = true;
        }
        if (entry) {
            emit logAdded(entry->guid(), isSurvEvent(entry->id()));
            emit logCountChanged();
        }
    }
}

// ---- the live event list: client-made entries, clearing, older events ----

void ZoltDataService::addLog(QString channelID, int id, qlonglong timestamp, int level)
{
    if (!QArdunEventLog::isUserFilterableEventType(uint(id)) || !ZoltSetting::instance()->isEventEnabled(id, channelID))
        return;
    GlobalData* gd = GlobalData::instance();
    const int bound = gd ? gd->maxLogCount() : 99;
    QArdunEventLog* entry = nullptr;
    // The test for an empty m_logOrder guarantees that takeOldestLogForOverwrite() in the other
    // branch returns an entry.
    if (m_logList.size() < bound || m_logOrder.isEmpty()) {
        // Made from a record so that it gets a guid of its own, in the form
        // server entries have: one entry per guid in the index.
        RealtimeEvent::LogObj rec;
        rec.channel_guid = channelID.toStdString();
        rec.date_time = uint64_t(timestamp);
        rec.event_id = id;
        rec.level = level;
        rec.source_kind = 1; // not a pushed entry: its snapshot is fetched
        entry = new QArdunEventLog(rec, this);
        QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
        m_logList.append(entry);
        m_logOrder.insert(timestamp, entry);
        m_logByGuid.insert(entry->guid(), entry);
    } else {
        entry = takeOldestLogForOverwrite();
        entry->resetForNewEvent(channelID, timestamp, id, level);
        reinsertOverwrittenLog(entry);
        emit logChanged();
    }
    // The entry is listed even without a known or permitted channel; it then just has no channel
    // attached.
    if (QArdunChannel* ch = m_channelTable.value(channelID); ch && hasVideoRight(channelID))
        entry->attachChannel(ch, false);
    emit eventOccured(id, entry->channelID());
    emit logAdded(entry->guid(), isSurvEvent(entry->id()));
    emit logCountChanged();
}

void ZoltDataService::removeLog(int index)
{
    Q_UNUSED(index); // entries leave the list only all at once
}

void ZoltDataService::removeAllLog()
{
    clearLogs();
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const QList<int>& ZoltDataService::queriedLogEventIds()
{
    static const QList<int> ids = [] {
        QList<int> v;
        for (uint id : {0x20010001u, 0x20020001u, 0x20030001u, 0x20040001u, 0x20060001u, 0x20060002u, 0x20060003u,
                        0x20060004u, 0x20060005u, 0x20060006u, 0x2006000Au, 0x2006000Cu, 0x2006000Eu, 0x20060010u,
                        0x20060012u, 0x20060014u, 0x20060016u, 0x20060018u, 0x2006001Au, 0x20050001u, 0x20050002u,
                        0x20050003u, 0x20050004u, 0x20050005u, 0x20090001u, 0x20090002u, 0x20090003u, 0x20090004u,
                        0x200A0002u, 0x200A0004u, 0x200A0009u, 0x200C0001u, 0x200C0002u, 0x200C0003u})
            v << int(id);
        for (uint id = 0x23010001u; id <= 0x23010009u; ++id)
            v << int(id);
        for (uint id : {0x23020001u, 0x23020002u, 0x23020003u})
            v << int(id);
        for (uint id = 0x23030001u; id <= 0x23030005u; ++id)
            v << int(id);
        for (uint id :
             {0x23040001u, 0x23040002u, 0x24010001u, 0x25010001u, 0x25010002u, 0x25010003u, 0x25020001u, 0x25020002u,
              0x25020003u, 0x27010002u, 0x27010003u, 0x27010004u, 0x27010005u, 0x28010000u, 0x28010001u, 0x28020000u,
              0x28020001u, 0x28030000u, 0x28030001u, 0x28040001u, 0x28040002u, 0x30010001u})
            v << int(id);
        return v;
    }();
    return ids;
}

// Asks for one page of older events. Repeated calls walk back in time through
// m_lastQueriedLogTime, where 0 means that nothing has been asked since the start or the last
// clearLogs(), so the page then ends now. Without a box nothing is sent and the paging state stays
// as it is.
void ZoltDataService::queryLog(QString autonomySn)
{
    IFederateBox* box = m_federateBox.load();
    if (!box)
        return;
    auto r = std::make_shared<NoticeReason::NoticeReason15001>();
    r->type = int32_t(NoticeType::Log_List);
    r->action = 15001;
    r->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    r->autonomy_sn = autonomySn.toStdString();
    for (int id : queriedLogEventIds())
        r->event_id.push_back(id);
    r->max_results = inLocalMultiServerMode() ? 9 : (m_isFederate ? 50 : 20);
    r->log_type = 3;
    // Ending one millisecond before the last known time keeps that entry from being answered
    // again. The range is 259200000 ms, three days.
    const qint64 end = m_lastQueriedLogTime != 0 ? m_lastQueriedLogTime - 1 : logClockNow();
    const qint64 start = end - 259200000;
    r->start_time = uint64_t(start);
    r->end_time = uint64_t(end);
    // Both values are set before the request goes out, so an answer meets the new state. If none
    // comes, the next page continues below this range: an end of 1000000000 gives a start of
    // 740800000, and the next end is 740799999.
    m_lastQueriedLogTime = start;
    m_logQueryAnswered = false;
    box->QueryServerData(r);
    const auto text = [](qint64 ms) {
        return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    };
    qDebug() << "queryLog" << text(start) << text(end);
    emit queryLogStarted();
}

qint64 ZoltDataService::logClockNow() const
{
    return m_logClock ? m_logClock() : QDateTime::currentMSecsSinceEpoch();
}

// ---- bookmarks ----

void ZoltDataService::pruneBookmarkCache(const QString& guid)
{
    if (guid.isEmpty())
        return;
    QList<QArdunBookmarkData*> removed;
    const QStringList channels = CZoltBookmarkDataControl::RemoveBookmarkFromAllChannels(m_bookmarkCache, guid, &removed);
    for (QArdunBookmarkData* b : removed)
        b->deleteLater();
    if (channels.isEmpty())
        return;
    for (const QString& channel : channels) {
        auto q = m_mapBookmarkCount.find(channel);
        if (q != m_mapBookmarkCount.end()) {
            // Both counters drop together, so the comparison of received with total that drives
            // the paging stays right; neither goes below zero.
            q->total = std::max(0, q->total - 1);
            q->received = std::max(0, q->received - 1);
        }
        emit bookmarkRemoved(channel, guid);
    }
    qDebug() << "prune bookmark from cache" << guid << "channels:" << channels;
}

void ZoltDataService::clearChannelBookmarks(const QString& channelId)
{
    auto it = m_bookmarkCache.find(channelId);
    if (it == m_bookmarkCache.end())
        return;
    // A copy, because erase() invalidates the iterator, and because handlers of bookmarkRemoved
    // may look into the cache while the loop runs.
    const auto bookmarks = *it;
    m_bookmarkCache.erase(it);
    for (auto b = bookmarks.cbegin(); b != bookmarks.cend(); ++b) {
        if (b.value())
            b.value()->deleteLater();
        emit bookmarkRemoved(channelId, b.key());
    }
    qDebug() << "clear bookmark" << channelId;
}

// Unlike clearChannelBookmarks(), this sends no bookmarkRemoved for the single bookmarks.
void ZoltDataService::clearAllBookmarks()
{
    for (const auto& byGuid : std::as_const(m_bookmarkCache))
        for (QArdunBookmarkData* b : byGuid)
            if (b)
                b->deleteLater();
    m_bookmarkCache.clear();
    qDebug() << "clear all bookmark";
}

void ZoltDataService::clearLogs()
{
    // The list is emptied and announced first, while the entry objects still exist. They are
    // deleted a second later, so a view that is still dropping its rows does not meet a dead
    // object.
    m_logList.clear();
    emit logCleared();
    emit logCountChanged();
    // m_logOrder holds the entries that were in the list, so walking it reaches them after the
    // list has been emptied.
    for (QArdunEventLog* e : std::as_const(m_logOrder))
        deleteUpdateLaterAfter(e, 1000);
    m_logOrder.clear();
    m_logByGuid.clear();
    // Back to the state before the first query: the next queryLog() ends at the current time
    // again.
    m_lastQueriedLogTime = 0;
    m_logQueryAnswered = false;
}

void ZoltDataService::onNotifyBookmarkAllData()
{
    // Every page that arrived since the last run, in arrival order: pages of
    // several channels' queries often come in together, and each belongs to
    // its own channel's paging.
    QList<std::shared_ptr<UserAddedResource::MetaData>> pages;
    {
        // The swap empties the queue in one step and keeps the lock short. The pages are handled
        // unlocked, because takeBookmarkPage() sends signals and may start the next query.
        QMutexLocker lock(&m_serverInfoMutex);
        pages.swap(m_pendingBookmarkPages);
    }
    qDebug() << "Update all bookmark" << pages.size();
    for (const auto& md : std::as_const(pages))
        takeBookmarkPage(md);
}

// Handles two kinds of page, told apart by the first record: a retrive value of -1 marks the
// answer to a query and takes part in the paging, while other pages hold single changes, where 0
// and 2 store a bookmark and 1 removes it.
void ZoltDataService::takeBookmarkPage(const std::shared_ptr<UserAddedResource::MetaData>& md)
{
    using MetaDataObj = UserAddedResource::MetaData::MetaDataObj;
    if (!md || md->metadata_list.empty())
        return;
    // True when the bookmark was not cached yet.
    auto store = [this](const QString& channel, const std::shared_ptr<MetaDataObj>& rec) {
        auto& byGuid = m_bookmarkCache[channel];
        const QString guid = QString::fromStdString(rec->oid);
        // A cached bookmark is refreshed in place, so pointers to it stay valid and the guid is
        // not entered twice.
        if (QArdunBookmarkData* b = byGuid.value(guid)) {
            b->updateFromRecord(rec);
            return false;
        }
        auto* b = new QArdunBookmarkData(rec, this);
        QQmlEngine::setObjectOwnership(b, QQmlEngine::CppOwnership);
        byGuid.insert(guid, b);
        return true;
    };
    const auto& first = md->metadata_list.front();
    if (first && first->retrive == -1) {
        // One page of this client's own query: all records belong to the
        // channel of the first one.
        const QString channel = first->channel_guid_list.empty()
                                    ? QString()
                                    : QString::fromStdString(first->channel_guid_list.front()->guid);
        auto it = m_mapBookmarkCount.find(channel);
        // Without a paging record for the channel there is no range to continue, so the whole page
        // is dropped.
        if (it == m_mapBookmarkCount.end()) {
            qDebug() << "onNotifyBookmarkAllData cna't get data in m_mapBookmarkCount" << channel;
            return;
        }
        // Tells the first page from later ones. The first page is announced once as a whole
        // through bookmarkAllDataChanged, later pages bookmark by bookmark.
        const int before = it->received;
        int added = 0;
        for (const auto& rec : md->metadata_list) {
            if (!rec)
                continue;
            // Only bookmarks not cached yet count as received: two queries
            // of one range that ran side by side bring the same page twice.
            const bool isNew = store(channel, rec);
            added += isNew ? 1 : 0;
            it->total = md->count;
            if (isNew)
                ++it->received;
            if (before > 0)
                emit bookmarkUpdated(channel, QString::fromStdString(rec->oid));
        }
        // Paging example: with a total of 120 and pages of 50, received goes 50, 100, 120; the
        // first two pages ask for another one, and the third ends it because received has reached
        // the total.
        if (before <= 0)
            emit bookmarkAllDataChanged();
        // The next page is asked for once, after the whole page was taken. A
        // page that brought nothing new ends the paging: a server that
        // repeats a page would otherwise be asked until its total is reached.
        if (added == 0 && it->received < it->total)
            qWarning() << "bookmark page brought nothing new; paging ends" << channel << it->received << it->total;
        else if (it->received < it->total)
            queryBookmarkInfo(channel, it->start, it->end);
        return;
    }
    for (const auto& rec : md->metadata_list) {
        if (!rec)
            continue;
        if (rec->retrive == 0 || rec->retrive == 2) {
            if (rec->channel_guid_list.empty() || !rec->channel_guid_list.front())
                continue;
            const QString channel = QString::fromStdString(rec->channel_guid_list.front()->guid);
            store(channel, rec);
            emit bookmarkUpdated(channel, QString::fromStdString(rec->oid));
        } else if (rec->retrive == 1) {
            pruneBookmarkCache(QString::fromStdString(rec->oid));
        }
    }
}

// ---- channel status and PTZ ----

void ZoltDataService::onNotifyChannelStatusData()
{
    if (deferWhileChannelsBuild([this] { onNotifyChannelStatusData(); }))
        return;
    // The records stay in the queue during logout; no status is applied and no timeline query
    // starts.
    if (m_logoutInProgress)
        return;
    QStringList started;
    while (auto rec = m_pendingChannelStatus.take()) {
        QArdunChannel* ch = m_channelTable.value(QString::fromStdString(rec->channel_guid));
        QArdunRecordingStatus* st = ch ? ch->recordingStatus() : nullptr;
        if (!st)
            continue;
        // Must be read before the setters below overwrite the flags, as the start of a recording
        // is seen by comparing old and new.
        const bool wasRecording = st->alarmRecInProgress() || st->manualRecInProgress() || st->preRecInProgress() ||
                                  st->scheduleRecInProgress();
        st->setConnectionStatus(st->updateStreamStatus(*rec));
        if (!rec->living_status.empty() && rec->living_status.front()) {
            st->setFps(int(rec->living_status.front()->current_fps));
            st->setBitrate(int(rec->living_status.front()->current_bitrate));
        }
        const auto& r = rec->recording_status;
        st->setAlarmRecInProgress(r.alarm_rec_in_process);
        st->setManualRecInProgress(r.manual_rec_in_process);
        st->setPreRecInProgress(r.pre_rec_in_process);
        st->setScheduleRecInProgress(r.schedule_rec_in_process);
        const bool recording =
            r.alarm_rec_in_process || r.manual_rec_in_process || r.pre_rec_in_process || r.schedule_rec_in_process;
        // The first status of a channel just sets statusReceived. A camera that was already
        // recording when the client connected is therefore not taken for one that has just
        // started; the switch from off to on counts from the second status on.
        if (!wasRecording && recording && st->statusReceived) {
            started << ch->channelID();
            // The new recording shows on the timeline; a channel asked within
            // the last ten minutes is not asked again.
            const QDateTime now = QDateTime::currentDateTime();
            if (!ch->lastTimelineQueryTime.isValid() || ch->lastTimelineQueryTime.msecsTo(now) >= 600000) {
                qDebug() << ch->channelID() << "recording on";
                queryTimelineInfo(ch->channelID(), m_lastQueryStartMSec, m_lastQueryEndMSec, false);
                ch->lastTimelineQueryTime = now;
            }
        } else {
            st->statusReceived = true;
        }
    }
    // Sent when at least one channel began to record, not after every status update.
    if (!started.isEmpty()) {
        qDebug() << "Notify ch status update" << started;
        emit channelStatusUpdateDone();
    }
}

void ZoltDataService::onNotifyPTZInfoUpdate()
{
    if (deferWhileChannelsBuild([this] { onNotifyPTZInfoUpdate(); }))
        return;
    qDebug() << "Update ptz info";
    while (auto rec = m_pendingPtz.take()) {
        const QString id = QString::fromStdString(rec->channel_guid);
        if (QArdunChannel* ch = m_channelTable.value(id))
            applyPtzRecord(ch, *rec);
        else
            // The PTZ list of the start-up chain can be applied before the
            // quick data that creates the cameras; it waits for its camera.
            m_ptzAwaitingChannel.insert(id, rec);
    }
}

// The record is applied just when the box can name the server of this channel; info is needed for
// the call, but its content is not used. Otherwise the record is dropped.
void ZoltDataService::applyPtzRecord(QArdunChannel* ch, const LongResponseData::PTZInfoObj& rec)
{
    IFederateBox* box = m_federateBox.load();
    AutonomyConnectInfo info;
    if (!box || box->GetAutonomyInfoByChannelID(rec.channel_guid, &info) != 0)
        return;
    // An existing object is updated in place, so pointers to it stay valid. A new one is filled
    // before setPtzInfo(), so the channel does not show a half-empty object.
    if (QArdunPTZInfo* p = ch->ptzInfo()) {
        p->updateFromRecord(rec);
        emit ch->ptzInfoChanged();
    } else {
        auto* p2 = new QArdunPTZInfo(ch);
        p2->updateFromRecord(rec);
        ch->setPtzInfo(p2);
    }
    // Runs after the PTZ data is in place on both paths, and signals just a real change of type.
    if (ch->updateCameraType())
        emit ch->cameraTypeChanged();
}

// ---- timelines ----

void ZoltDataService::onNotifyTimelineInfo()
{
    bool applied = false;
    QStringList received;
    bool requery = false;
    {
        QMutexLocker lock(&m_timelineResultsMutex);
        while (!m_pendingTimelineResults.empty()) {
            auto rec = m_pendingTimelineResults.front();
            m_pendingTimelineResults.pop_front();
            if (!rec)
                continue;
            QArdunChannel* ch = m_channelTable.value(QString::fromStdString(rec->channel_guid));
            const QString id = QString::fromStdString(rec->command_id);
            if (rec->hint == 2) {
                qDebug() << "onNotifyTimelineInfo : Need to re-query all timeline.";
                requery = true;
            } else if (rec->hint == 1 && ch) {
                ch->removeTimelineRange(rec);
            } else if (rec->hint == 0 && ch) {
                bool autoUpdate;
                {
                    // Taken while the results mutex is held; code that needs both mutexes must
                    // take them in this order, or two threads can block each other. removeOne()
                    // also uses up the id, so it marks one answer as an automatic update.
                    QMutexLocker l(&m_autoUpdateMutex);
                    autoUpdate = m_autoUpdateTimelineRequests.removeOne(id);
                }
                // An automatic update covers a later stretch and is added to what the channel has;
                // the answer to an ordinary query goes through applyTimelineInfo() instead.
                if (autoUpdate)
                    ch->extendTimelineInfo(rec);
                else
                    ch->applyTimelineInfo(rec);
                received << id;
                applied = true;
            }
        }
    }
    // Queries and signals run after the results lock is released.
    if (requery)
        queryAllTimelineInfo(m_lastQueryStartMSec, m_lastQueryEndMSec, false);
    // The ids were collected under the lock and are the command ids of the queries, so a waiting
    // caller can recognise its own answer.
    for (const QString& id : std::as_const(received))
        emit recvRecording(id);
    if (applied)
        m_timelineAutoUpdateTimer.start();
    // Sent at the end of each run, even when no record was applied.
    emit updateTimelineInfoFinished();
}

void ZoltDataService::onRecordingCodecInfoReady()
{
    std::deque<std::shared_ptr<LongResponseData::TimelineInfoObj>> records;
    {
        QMutexLocker lock(&m_codecMutex);
        // The swap takes all waiting records at once, so the mutex is free again before the
        // channels do their work. Null records and those of unknown channels are passed over.
        records.swap(m_pendingCodecInfos);
    }
    for (const auto& rec : records)
        if (QArdunChannel* ch = rec ? m_channelTable.value(QString::fromStdString(rec->channel_guid)) : nullptr)
            ch->applyCodecInfo(rec, true);
}
