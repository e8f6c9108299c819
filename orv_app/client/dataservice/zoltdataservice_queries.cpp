// The request side of the playback data: timelines (with the 15-second
// refresh), channel status, recording codecs, recording calendars, bookmark
// pages and the PTZ list, plus the channel and server lookups answered by the
// session box. Answers come back as notices (zoltdataservice_notify.cpp) and
// are applied by the update slots (zoltdataservice_update.cpp).
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/safefilename.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QQmlEngine>
#include <QTextStream>
#include <QUuid>

using namespace ArdunAgentData;

namespace {

// One millisecond below ten minutes. It is compared with "greater than", so a channel is due again
// from exactly 600000 ms on.
constexpr qint64 kRequeryAfterMs = 599999;
// The server's type id of bookmarks among the metadata kinds.
constexpr const char* kBookmarkZudavId = "PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB";

// Gives each request an id of its own, in the usual hyphenated form without braces. The timeline
// and calendar queries keep it to recognise their answers.
std::string freshCommandId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Fills the request shared by the timeline, codec and calendar queries, which differ in type,
// action, stream and input type. Negative times are raised to 0 before the cast, because -1 would
// otherwise turn into the largest unsigned value and give a range far in the future.
std::shared_ptr<NoticeReason::NoticeReason19001> rangeRequest(int type, int action, const QString& channelId,
                                                              qint64 startMSec, qint64 endMSec, int streamId,
                                                              int inputType)
{
    auto r = std::make_shared<NoticeReason::NoticeReason19001>();
    r->type = type;
    r->action = action;
    r->command_id = freshCommandId();
    r->stream_id = streamId;
    r->input_type = inputType;
    r->channel_guid = channelId.toStdString();
    r->start_time = uint64_t(std::max<qint64>(0, startMSec));
    r->end_time = uint64_t(std::max<qint64>(0, endMSec));
    return r;
}

// Takes seconds, not milliseconds, and prints them in the local time of this computer.
QString dumpTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

} // namespace

// ---- channel status ----

void ZoltDataService::queryChannelStatus()
{
    IFederateBox* box = m_federateBox.load();
    if (m_isKeldrum || m_channelTable.isEmpty() || !box)
        return;
    // Statuses that come before the quick data is in are dropped, and the
    // channel build asks just before it counts as in: a quick answer (or a
    // lagging GUI thread) would leave every new channel in its first state.
    // The query goes out once the quick data is in instead.
    if (!m_quickDataReady) {
        // A flag is enough here: any number of calls made before the quick data is in come down to
        // one later query.
        m_channelStatusAfterQuickData = true;
        return;
    }
    auto r = std::make_shared<NoticeReason::NoticeReasonBase>();
    r->type = Channel_Status_List;
    r->action = 0;
    r->command_id = freshCommandId();
    box->QueryServerData(r);
}

// ---- timelines ----

QString ZoltDataService::queryTimelineInfo(const QString& channelId, qint64 startMSec, qint64 endMSec, bool autoUpdate)
{
    // Sends one timeline query and returns its command id, or an empty string when there is no
    // session. The segments themselves arrive later as a notice.
    IFederateBox* box = m_federateBox.load();
    if (!box)
        return {};
    auto r = rangeRequest(Timeline_List, 0, channelId, startMSec, endMSec, 255, 5);
    const QString id = QString::fromStdString(r->command_id);
    // The id is recorded before the request goes out, so even an immediate answer finds it.
    // Refresh queries and ordinary ones are kept in separate containers, each behind its own
    // mutex, so that the two kinds can be told apart.
    if (autoUpdate) {
        QMutexLocker lock(&m_autoUpdateMutex);
        m_autoUpdateTimelineRequests << id;
    } else {
        QMutexLocker lock(&m_timelineRequestsMutex);
        m_pendingTimelineRequests.insert(id);
    }
    box->QueryServerData(r);
    return id;
}

// Reads only what is already stored and sends no query. The channel's primary segments come first
// and the spare ones after them, so the list as a whole isn't sorted by time. Segments are
// returned at full length, not cut to the range.
QVariantList ZoltDataService::getTimelineSegments(const QString& channelId, qint64 startMSec, qint64 endMSec) const
{
    QVariantList out;
    const QArdunChannel* ch = m_channelTable.value(channelId);
    if (!ch || endMSec <= startMSec)
        return out;
    // Segments are kept in seconds; a segment ending within the range's first
    // second still overlaps it.
    const qint64 from = startMSec / 1000, to = (endMSec + 999) / 1000;
    // The start is rounded down and the end up: a range of 1500 to 2500 ms becomes seconds 1 to 3.
    // A segment from 0 to 2 is then included, while one that ends at 1 is left out.
    for (const auto* segments : {&ch->primarySegments(), &ch->spareSegments()}) {
        for (const auto& [start, seg] : *segments) {
            // Ending the loop here relies on the segments being ordered by their start, which is
            // the key. An overlap can still follow a segment that ends too early, so that case
            // below only skips.
            if (start >= to)
                break;
            if (seg->end <= from)
                continue;
            // The times go back to milliseconds, the unit the caller passed in.
            out << QVariantMap{{QStringLiteral("start"), seg->start * 1000},
                               {QStringLiteral("end"), seg->end * 1000},
                               {QStringLiteral("kind"), seg->kind},
                               {QStringLiteral("spare"), seg->spare}};
        }
    }
    return out;
}

// Queries every channel whose timeline is visible. Hidden channels are skipped here and catch up
// through onChannelTimelineVisibled.
void ZoltDataService::queryAllTimelineInfo(qint64 startMSec, qint64 endMSec, bool autoUpdate)
{
    if (!m_federateBox.load() || m_channelTable.isEmpty())
        return;
    // Only an ordinary query sets the remembered range and resets the timeline. The periodic
    // refresh must leave both alone, or it would replace the range the user chose with its own
    // one-hour window.
    if (!autoUpdate) {
        qDebug() << "queryAllTimelineInfo" << QDateTime::fromMSecsSinceEpoch(startMSec)
                 << QDateTime::fromMSecsSinceEpoch(endMSec);
        m_lastQueryStartMSec = startMSec;
        m_lastQueryEndMSec = endMSec;
        emit resetTimeline();
    }
    // Read once, so that all channels of this round get the same time stamp.
    const QDateTime now = QDateTime::currentDateTime();
    for (QArdunChannel* ch : std::as_const(m_channelTable)) {
        if (!ch->timelineVisible())
            continue;
        // The spare server's timeline of a taken-over server belongs to the
        // Center session, which this client does not open yet.
        if (!autoUpdate)
            ch->lastTimelineQueryTime = now;
        queryTimelineInfo(ch->channelID(), startMSec, endMSec, autoUpdate);
    }
}

// Repeats the range of the last ordinary queryAllTimelineInfo for a single channel. The channel's
// query time isn't updated, so a later onChannelTimelineVisibled may ask again.
void ZoltDataService::queryTimelineInfoInCurrentTime(const QString& channelID)
{
    queryTimelineInfo(channelID, m_lastQueryStartMSec, m_lastQueryEndMSec, false);
}

// Returns a one-hour window on half-hour marks in which the given time is 15 to 45 minutes after
// the start, so neither edge is ever close. At 10:10 the mark is 10:00, and since less than 15
// minutes have passed the window becomes 9:30 to 10:30. At 10:20 it is 10:00 to 11:00.
std::pair<qint64, qint64> ZoltDataService::autoUpdateWindow(qint64 nowMSec)
{
    qint64 start = nowMSec - nowMSec % 1800000;
    if (nowMSec % 1800000 < 900000)
        start -= 1800000;
    return {start, start + 3600000};
}

void ZoltDataService::autoUpdateTimeline()
{
    const auto [start, end] = autoUpdateWindow(QDateTime::currentMSecsSinceEpoch());
    queryAllTimelineInfo(start, end, true);
}

// Works out its channel from sender(), so it must run as a slot connected to a channel's signal;
// called directly it finds no channel and returns.
void ZoltDataService::onChannelTimelineVisibled()
{
    auto* ch = qobject_cast<QArdunChannel*>(sender());
    if (!ch || !ch->timelineVisible())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString id = ch->channelID();
    // Showing and hiding a channel repeatedly doesn't flood the server: within ten minutes of the
    // last query the stored segments are kept.
    if (ch->lastTimelineQueryTime.msecsTo(now) > kRequeryAfterMs) {
        qDebug() << "query timeline ch:" << id;
        queryTimelineInfo(id, m_lastQueryStartMSec, m_lastQueryEndMSec, false);
        ch->lastTimelineQueryTime = now;
    }
    if (ch->timelineVisible() && ch->lastSpareTimelineQueryTime.msecsTo(now) > kRequeryAfterMs &&
        isChannelTookover(id)) {
        qDebug() << "query spare timeline ch:" << id;
        ch->lastSpareTimelineQueryTime = now;
    }
}

// ---- recording codecs and calendars ----

void ZoltDataService::queryRecordingCodecInfo(const QString& channelID, qlonglong startMSec, qlonglong endMSec)
{
    IFederateBox* box = m_federateBox.load();
    if (!box)
        return;
    // Asks with the timeline request type but with action 19001 and stream 0. Only the one code
    // checked here is logged, as a server without this feature; other failures pass without a
    // message.
    if (box->QueryServerData(rangeRequest(Timeline_List, 19001, channelID, startMSec, endMSec, 0, 5)) == 0xD3000007)
        qDebug() << "No export codec info support for this server.";
}

// Loads the recording days of a channel with up to two calendar requests, for input types 4 and 1.
// True means the requests were accepted, not that the days are there: they arrive through
// onNotifyCalendarUpdate, which sends calendarDataReady.
bool ZoltDataService::queryRecordingDate(const QString& channelID, qlonglong startMSec, qlonglong endMSec)
{
    IFederateBox* box = m_federateBox.load();
    QArdunChannel* ch = m_channelTable.value(channelID);
    QArdunCalendarObj* cal = ch ? ch->calendarInfo() : nullptr;
    if (!box || !cal)
        return false;
    // The days of the previous range go first, so getDateRecordingType can't mix them with the new
    // ones.
    cal->clearDays();
    // A reply still awaited from an earlier query would keep the new one from
    // ever completing.
    cal->pendingType4Id.clear();
    cal->pendingType1Id.clear();
    // A taken-over server's days come from its spare (Center sessions).
    if (isChannelTookover(channelID))
        return true;
    auto normal = rangeRequest(Calendar_list, 0, channelID, startMSec, endMSec, 0, 4);
    // Stored before sending, so that a quick reply is recognised. If the request is refused, the
    // id is cleared again, because no reply will ever come for it.
    cal->pendingType4Id = normal->command_id;
    if (const uint32_t code = box->QueryServerData(normal)) {
        cal->pendingType4Id.clear();
        qWarning() << "queryChannelCalendar fail" << Qt::hex << code;
        return false;
    }
    // For these channels the first request is the whole query; the second id stays empty, so
    // nothing more is awaited.
    if (ch->isORV())
        return true;
    auto alarm = rangeRequest(Calendar_list, 0, channelID, startMSec, endMSec, 0, 1);
    cal->pendingType1Id = alarm->command_id;
    if (box->QueryServerData(alarm) != 0) {
        cal->pendingType1Id.clear();
        return false;
    }
    return true;
}

// An unknown channel and a channel without calendar information both give 0.
uint ZoltDataService::getDateRecordingType(const QString& channelID, QDate date)
{
    QArdunChannel* ch = m_channelTable.value(channelID);
    QArdunCalendarObj* cal = ch ? ch->calendarInfo() : nullptr;
    return cal ? cal->getRecordingType(date) : 0;
}

void ZoltDataService::onNotifyCalendarUpdate()
{
    // The queue is swapped out under the lock and worked through without it, so that the thread
    // delivering notices isn't held up and slots of the signal don't run under the mutex. One call
    // takes everything that is waiting, and a later call may find the queue empty.
    std::deque<CalendarNotice> notices;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        notices.swap(m_calendarNotices);
    }
    bool complete = false;
    for (const CalendarNotice& n : notices) {
        for (const auto& rec : n.list) {
            if (!rec)
                continue;
            QArdunChannel* ch = m_channelTable.value(QString::fromStdString(rec->channel_guid));
            QArdunCalendarObj* cal = ch ? ch->calendarInfo() : nullptr;
            // The command id goes along so that the calendar can match the reply to the query it
            // is waiting for. The update runs for each record, even after an earlier one has
            // completed a calendar.
            if (cal && cal->updateFromCalendar(n.commandId.toStdString(), rec->rec_list))
                complete = true;
        }
    }
    // Sent once for the whole batch, however many calendars were completed in it.
    if (complete)
        emit calendarDataReady();
}

// ---- failover ----

bool ZoltDataService::isSupportFailover() const
{
    // Without a federate session the answer is no, whatever the server information says.
    if (!m_isFederate)
        return false;
    QMutexLocker lock(&m_serverInfoMutex);
    return m_serverInfo.system_information.server.is_support_failover;
}

// Follows two tables: the first gives the spare for this server, the second tells whether that
// spare has taken over. Both are read under one lock, so the two answers belong together.
bool ZoltDataService::isAutomonyTookover(const QString& activeAutomonyGUID) const
{
    // Taken over while the spare named for it still serves: a spare that
    // stands by again leaves a stale pairing behind until the next status.
    QMutexLocker lock(&m_failoverMutex);
    const auto pair = m_takeoverTable.constFind(activeAutomonyGUID);
    if (pair == m_takeoverTable.cend())
        return false;
    const auto spare = m_spareTable.constFind(pair.value());
    return spare != m_spareTable.cend() && spare->takingOver;
}

bool ZoltDataService::isAnyAutomonyTookover()
{
    QMutexLocker lock(&m_failoverMutex);
    for (const SpareRecord& spare : std::as_const(m_spareTable))
        if (spare.takingOver)
            return true;
    return false;
}

// Goes by the pairing alone and doesn't check whether the spare is still serving, as
// isAutomonyTookover does. No pairing, no session or a failed lookup gives an empty name.
QString ZoltDataService::getTookoverSpareName(QString activeAutomonyGUID)
{
    QString spareId;
    {
        // The lock is held only for the table lookup, so the call into the box below runs without
        // the mutex.
        QMutexLocker lock(&m_failoverMutex);
        spareId = m_takeoverTable.value(activeAutomonyGUID);
    }
    IFederateBox* box = m_federateBox.load();
    AutonomyConnectInfo spare;
    if (spareId.isEmpty() || !box || box->GetAutonomyInfoByGuid(spareId.toStdString(), &spare) != 0)
        return {};
    return QString::fromStdString(spare.name);
}

QString ZoltDataService::getTookoverSpareNameByChannelID(QString channelID)
{
    AutonomyConnectInfo info;
    if (!getAutonomyInfoByChannelID(channelID, info))
        return {};
    return getTookoverSpareName(failoverKey(info));
}

// Goes from the channel to its server, from there to the key of the failover tables, then to the
// spare's id and finally to the server object. A null pointer comes back if any step fails or the
// server isn't taken over.
QObject* ZoltDataService::getSpareAutonomyByChannelID(QString channelID)
{
    AutonomyConnectInfo info;
    if (!isSupportFailover() || !getAutonomyInfoByChannelID(channelID, info))
        return nullptr;
    const QString activeId = failoverKey(info);
    if (!isAutomonyTookover(activeId))
        return nullptr;
    // isAutomonyTookover locks the same mutex itself, and QMutex isn't recursive, so the lock may
    // only be taken after that call has returned.
    QString spareId;
    {
        QMutexLocker lock(&m_failoverMutex);
        spareId = m_takeoverTable.value(activeId);
    }
    IFederateBox* box = m_federateBox.load();
    AutonomyConnectInfo spare;
    if (!box || box->GetAutonomyInfoByGuid(spareId.toStdString(), &spare) != 0)
        return nullptr;
    // Server objects are kept under the key the box lists them by.
    return getAutonomy(QString::fromStdString(spare.serverKey));
}

// Server information that can't be found counts as not taken over, so callers then treat the
// channel as an ordinary one.
bool ZoltDataService::isChannelTookover(const QString& channelID)
{
    AutonomyConnectInfo info;
    if (!getAutonomyInfoByChannelID(channelID, info) || !isSupportFailover())
        return false;
    return isAutomonyTookover(failoverKey(info));
}

// ---- diagnostics ----

QString ZoltDataService::recordingDumpPath(const QString& documentDir, const QString& channelID)
{
    // Channel ids come from the server: they never leave the folder.
    return documentDir + QStringLiteral("/dump_recording_ch_%1.txt").arg(safeFileComponent(channelID));
}

void ZoltDataService::dumpRecordingList(const QString& strChannelID)
{
    QArdunChannel* ch = m_channelTable.value(strChannelID);
    if (!ch)
        return;
    // Rebuilt first, so that the dump shows the segments as they are now and not an earlier merge.
    ch->rebuildMergedTimeline();
    const QString path = recordingDumpPath(GlobalData::instance()->documentDirPath(), strChannelID);
    qDebug() << "dump recording list:" << path;
    QFile file(path);
    // Opening for writing empties the file, so each dump replaces the previous one of the same
    // channel.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    for (auto it = ch->mergedSegments().cbegin(); it != ch->mergedSegments().cend(); ++it) {
        const QRecordingInfo* seg = it->second;
        out << dumpTime(seg->start) << " - " << dumpTime(seg->end) << seg->kind << '\n';
    }
}

// ---- bookmarks ----

void ZoltDataService::queryBookmarkInfo(const QString& channelId, qint64 startMSec, qint64 endMSec)
{
    // Asks for one page of up to 100 bookmarks. Calling it again with the same range fetches the
    // next page: with a total of 250 and 100 received, the request starts at 100. It does nothing
    // in a federate session, without a log management right, or for a channel whose timeline is
    // hidden.
    IFederateBox* box = m_federateBox.load();
    if (m_isFederate || !box || !m_accessright->hasAnyLogManagementRight())
        return;
    QArdunChannel* ch = m_channelTable.value(channelId);
    if (!ch || !ch->timelineVisible())
        return;
    // Has to be checked before the next line, because operator[] creates the entry if it is
    // missing and the channel would then always look known.
    const bool known = m_mapBookmarkCount.contains(channelId);
    BookmarkQuery& q = m_mapBookmarkCount[channelId];
    if (known && q.start == startMSec && q.end == endMSec) {
        // Once an answer gave the total, the same range resumes after the
        // pages already received, or ends when all are there.
        if (q.total > 0 && q.received >= q.total)
            return;
    } else {
        // A new range starts counting from zero, and the cached bookmarks of the channel are
        // dropped because they belong to the old range.
        q.total = q.received = 0;
        q.channelId = channelId;
        q.start = startMSec;
        q.end = endMSec;
        clearChannelBookmarks(channelId);
    }
    auto r = std::make_shared<NoticeReason::NoticeReason6000>();
    r->type = Bookmark;
    r->action = 6000;
    r->command_id = freshCommandId();
    r->query_kind = 0;
    r->zudav_id = {kBookmarkZudavId};
    r->guid = {channelId.toStdString()};
    r->time_diff = 0;
    r->start_time = uint64_t(std::max<qint64>(0, startMSec));
    r->end_time = uint64_t(std::max<qint64>(0, endMSec));
    // The number already received serves as the offset of the next page. While no total is known,
    // the same range is simply asked again from this position.
    r->start = q.received;
    r->limit = 100;
    if (GlobalData::instance()->enableDebug())
        qDebug() << "queryBookmarkInfo channelID:" << channelId << "ttStartTime:" << startMSec
                 << "ttEndTime:" << endMSec << "start:" << q.received << "limit:" << 100;
    box->QueryServerData(r);
}

// Each visible channel gets a request of its own and keeps its own page position, so one channel
// can be complete while others still have pages to fetch.
void ZoltDataService::queryAllBookmarkInfo(qlonglong startMSec, qlonglong endMSec)
{
    if (!m_federateBox.load() || m_channelTable.isEmpty())
        return;
    for (QArdunChannel* ch : std::as_const(m_channelTable))
        if (ch->timelineVisible())
            queryBookmarkInfo(ch->channelID(), startMSec, endMSec);
}

namespace {

// Builds a record like one the server would deliver, with a new id and the time in seconds. Times
// before 1970 are raised to 0, as the field is unsigned.
std::shared_ptr<UserAddedResource::MetaData::MetaDataObj>
testBookmarkRecord(const QArdunChannel* ch, const QDateTime& time, const QString& name, const QString& description)
{
    auto rec = std::make_shared<UserAddedResource::MetaData::MetaDataObj>();
    rec->oid = GlobalData::instance()->createGUID().toStdString();
    rec->type = "BOOKMARK";
    rec->utc_time = uint64_t(std::max<qint64>(0, time.toSecsSinceEpoch()));
    rec->Name = name.toStdString();
    rec->Description = description.toStdString();
    auto entry = std::make_shared<UserAddedResource::MetaData::MetaDataObj::MetaDataChannelObj>();
    entry->channel_index = ch->channelIndex();
    entry->guid = ch->channelID().toStdString();
    entry->channel_name = ch->channelName().toStdString();
    rec->channel_guid_list.push_back(entry);
    return rec;
}

} // namespace

// Puts a bookmark straight into the local cache without asking the server, so it exists only in
// this client. The signal names the one bookmark that was added.
void ZoltDataService::testAddBookmark(const QString& channelID, const QDateTime& tmiestamp, const QString& name,
                                      const QString& description)
{
    QArdunChannel* ch = m_channelTable.value(channelID);
    if (!ch)
        return;
    auto rec = testBookmarkRecord(ch, tmiestamp, name, description);
    const QString guid = QString::fromStdString(rec->oid);
    auto* b = new QArdunBookmarkData(rec, this);
    // The cache holds a plain pointer to this object. Without explicit C++ ownership, the QML
    // garbage collector might delete it once it has been handed to QML.
    QQmlEngine::setObjectOwnership(b, QQmlEngine::CppOwnership);
    m_bookmarkCache[channelID].insert(guid, b);
    emit bookmarkUpdated(channelID, guid);
}

// Fills the cache as testAddBookmark does but reports it with bookmarkAllDataChanged, which names
// neither channel nor bookmark, so this exercises the listeners that reload everything.
void ZoltDataService::testAddBookmarkByAll(const QString& channelID, const QDateTime& tmiestamp, const QString& name,
                                           const QString& description)
{
    QArdunChannel* ch = m_channelTable.value(channelID);
    if (!ch)
        return;
    auto rec = testBookmarkRecord(ch, tmiestamp, name, description);
    auto* b = new QArdunBookmarkData(rec, this);
    QQmlEngine::setObjectOwnership(b, QQmlEngine::CppOwnership);
    m_bookmarkCache[channelID].insert(QString::fromStdString(rec->oid), b);
    emit bookmarkAllDataChanged();
}

// ---- PTZ ----

void ZoltDataService::queryPtzData()
{
    IFederateBox* box = m_federateBox.load();
    if (!box)
        return;
    // The base request is enough here: the query names no channel and no time range.
    auto r = std::make_shared<NoticeReason::NoticeReasonBase>();
    r->type = Ptz_List;
    r->action = 20000;
    r->command_id = freshCommandId();
    box->QueryServerData(r);
}

// ---- lookups ----

QArdunChannel* ZoltDataService::getChannelByIndex(int idx, const QString& hintID)
{
    // The index alone isn't unique, since channels of different servers can share it. The first 12
    // characters of the hint pick the server; if the hint is shorter, or that server has no such
    // index, the first match in table order is returned.
    if (idx < 0)
        return nullptr;
    if (hintID.size() > 11) {
        const QString server = hintID.left(12);
        for (QArdunChannel* ch : std::as_const(m_channelTable))
            if (ch->channelIndex() == idx && ch->channelID().startsWith(server))
                return ch;
    }
    for (QArdunChannel* ch : std::as_const(m_channelTable))
        if (ch->channelIndex() == idx)
            return ch;
    return nullptr;
}

bool ZoltDataService::getAutonomyInfoByChannelID(const QString& channelID, AutonomyConnectInfo& out) const
{
    IFederateBox* box = m_federateBox.load();
    // These lookups return 0 on success, which is turned into true here. Without a session the
    // result is false and the output isn't touched.
    return box && box->GetAutonomyInfoByChannelID(channelID.toStdString(), &out) == 0;
}

bool ZoltDataService::getAutonomyInfo(const QString& autonomyID, AutonomyConnectInfo& out) const
{
    IFederateBox* box = m_federateBox.load();
    // An empty id is refused here and never reaches the box.
    return box && !autonomyID.isEmpty() && box->GetAutonomyInfo(autonomyID.toStdString(), &out) == 0;
}

bool ZoltDataService::getFisheyeParam(const QString& channelID, uint width, uint height, FisheyeDewarpParam* out) const
{
    IFederateBox* box = m_federateBox.load();
    // This box call already returns success as a true value, so it isn't compared with 0 as the
    // lookups above are.
    return box && box->GetFisheyeParam(channelID.toStdString(), int32_t(width), int32_t(height), out);
}

bool ZoltDataService::getProjectionParam(const QString& channelID, uint mode, uint width, int height,
                                         ProjectionParam* inOut) const
{
    IFederateBox* box = m_federateBox.load();
    return box && box->GetProjectionParam(channelID.toStdString(), mode, width, height, inOut);
}

// ---- event names, diagnostics ----

QString ZoltDataService::getEventNameById(int id)
{
    return QArdunEventLog::eventNameById(id);
}

bool ZoltDataService::isQueryingTimelineDebug()
{
    return false;
}
