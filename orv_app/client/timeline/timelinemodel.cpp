/*
 * Turns recordings into segment lists placed in seconds from a start time, and follows the current
 * video time against those lists and a visible window. New data enters through
 * onTimelineInfoUpdated, which has the channels rebuild their merged records and passes the
 * matching ones to appendSegment. The video time enters through setCurrentVideoTime, which reports
 * crossed bounds, stores the time and refreshes the text, the relative position and the alarm
 * flags. Signals wired in the constructor lead changes of time, range and window to
 * updateRelativePos. Segments are deleted and made anew on a refresh, so a pointer to one must not
 * be kept across an update.
 */
#include "timeline/timelinemodel.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "sessionbox/ifederatebox.h"

#include <algorithm>
#include <cmath>

// ---- ZoltTimelineSegment ----

void ZoltTimelineSegment::setStartPos(int v)
{
    // The setters here signal only a real change, so a binding that writes the same value back
    // ends at this test instead of looping.
    if (m_startPos == v)
        return;
    m_startPos = v;
    emit startPosChanged();
}

void ZoltTimelineSegment::setEndPos(int v)
{
    if (m_endPos == v)
        return;
    m_endPos = v;
    emit endPosChanged();
}

void ZoltTimelineSegment::setType(int v)
{
    if (m_type == v)
        return;
    m_type = v;
    emit recordingTypeChanged();
}

void ZoltTimelineSegment::setIsSpare(bool v)
{
    if (m_isSpare == v)
        return;
    m_isSpare = v;
    emit isSpareChanged();
}

// ---- ZoltTimelineModel ----

namespace {

// A record's list kind: edge recordings are shown with the normal ones.
int listKind(int type)
{
    // Used for matching records to a list only; the segment made from a kind 2 record still
    // carries type 2, so a view can tell it apart inside the normal list.
    return type == 2 ? 0 : type;
}

} // namespace

ZoltTimelineModel::ZoltTimelineModel(QObject* parent) : QObject(parent), m_dataService(ZoltDataService::instance())
{
    // Without a data service the model still keeps time and window, but its segment lists stay
    // empty because both rebuild methods return early.
    if (m_dataService)
        connect(m_dataService, &ZoltDataService::updateTimelineInfoFinished, this,
                &ZoltTimelineModel::onTimelineInfoUpdated);
    // The range starts as the current local day with its last second included, so on a 24-hour day
    // endPos is 86399. Taking the difference of two epoch times also gives the right length on
    // days when the clocks change.
    const QDate today = QDate::currentDate();
    m_startTime = QDateTime(today, QTime(0, 0, 0)).toSecsSinceEpoch();
    m_endTime = QDateTime(today, QTime(23, 59, 59)).toSecsSinceEpoch();
    m_startPos = 0;
    m_endPos = int(m_endTime - m_startTime);
    // Signals are chained to signals here: a new start or end time raises durationChanged, a moved
    // window edge raises displayRangeChanged, and both end in updateRelativePos. A setter
    // therefore has to store its value before it emits, or the position is computed from the old
    // one.
    connect(this, &ZoltTimelineModel::startTimeChanged, this, &ZoltTimelineModel::durationChanged);
    connect(this, &ZoltTimelineModel::endTimeChanged, this, &ZoltTimelineModel::durationChanged);
    connect(this, &ZoltTimelineModel::startPosChanged, this, &ZoltTimelineModel::displayRangeChanged);
    connect(this, &ZoltTimelineModel::endPosChanged, this, &ZoltTimelineModel::displayRangeChanged);
    connect(this, &ZoltTimelineModel::currentVideoTimeChanged, this, &ZoltTimelineModel::updateRelativePos);
    connect(this, &ZoltTimelineModel::durationChanged, this, &ZoltTimelineModel::updateRelativePos);
    connect(this, &ZoltTimelineModel::displayRangeChanged, this, &ZoltTimelineModel::updateRelativePos);
}

void ZoltTimelineModel::setStartTime(qlonglong v)
{
    if (m_startTime == v)
        return;
    m_startTime = v;
    emit startTimeChanged();
}

void ZoltTimelineModel::setEndTime(qlonglong v)
{
    if (m_endTime == v)
        return;
    m_endTime = v;
    emit endTimeChanged();
}

void ZoltTimelineModel::setStartPos(int v)
{
    if (m_startPos == v)
        return;
    m_startPos = v;
    emit startPosChanged();
}

void ZoltTimelineModel::setEndPos(int v)
{
    if (m_endPos == v)
        return;
    m_endPos = v;
    emit endPosChanged();
}

void ZoltTimelineModel::setActiveStreamId(int v)
{
    if (m_activeStreamId == v)
        return;
    m_activeStreamId = v;
    emit activeStreamIdChanged();
}

// Places the video time within the window as a fraction: with startTime 1000, window 100 to 300
// and video time 1150, this gives (1150 - 1000 - 100) / 200 = 0.25. The value is not clamped, so a
// result below 0 or above 1 tells that the time lies outside the window.
void ZoltTimelineModel::updateRelativePos()
{
    // A window of no length puts every time outside it (inf or NaN).
    const double rel = double(m_currentVideoTime - m_startTime - m_startPos) / double(m_endPos - m_startPos);
    if (rel == m_relativePos)
        return;
    m_relativePos = rel;
    emit currentVideoTimeRelativePosChanged();
    // Comparisons with NaN are false, so a NaN position counts as out of range just as an infinite
    // one does.
    const bool inRange = rel >= 0 && rel <= 1;
    if (inRange != m_inDisplayRange) {
        m_inDisplayRange = inRange;
        emit currentTimeInDisplayRangeChanged();
    }
}

QString ZoltTimelineModel::timeFormat() const
{
    return QStringLiteral("%1 hh:mm:ss").arg(m_dataService ? m_dataService->dateFormat() : QStringLiteral("dd/MM/yyyy"));
}

void ZoltTimelineModel::setValidCurrentTime(bool valid)
{
    if (valid == m_validCurrentTime)
        return;
    m_validCurrentTime = valid;
    emit validCurrentTimeChanged();
}

void ZoltTimelineModel::setCurrentTimeText(const QString& text)
{
    if (text == m_currentTimeText)
        return;
    m_currentTimeText = text;
    emit currentTimeTextChanged();
}

// An invalid QDateTime is stored as 0, which stands for no time. The bound signals go out before
// the new time is stored, so a handler that reads currentVideoTime there still gets the old one.
void ZoltTimelineModel::setCurrentVideoTime(const QDateTime& value)
{
    const qint64 now = value.isValid() ? value.toSecsSinceEpoch() : 0;
    const qint64 old = m_currentVideoTime;
    if (now == old)
        return;
    // Crossings are looked for only between two times later than the first day of the epoch; a
    // jump from or to the unset time 0 is not a crossing.
    if (old > 86400 && now > 86400) {
        if (now >= old) {
            // The end of the range is tested before the end of the window, so a step over both
            // reports only the range. With startTime 100000, endPos 600 and a far later endTime, a
            // step from 100600 to 100601 emits currentVideoTimeOverEndPos, and the next step to
            // 100602 emits nothing.
            if (old <= m_endTime && m_endTime < now)
                emit currentVideoTimeOverEndTime();
            else if (old <= m_startTime + m_endPos && m_startTime + m_endPos < now)
                emit currentVideoTimeOverEndPos();
        } else {
            // The mirror case for a step backwards: a bound counts as crossed when the old time
            // was on or after it and the new one is before it.
            if (now < m_startTime && m_startTime <= old)
                emit currentVideoTimeOverStartTime();
            else if (now < m_startTime + m_startPos && m_startTime + m_startPos <= old)
                emit currentVideoTimeOverStartPos();
        }
    } else if (m_dataService && m_dataService->isKeldrum() && old < 86400 && now < m_startTime) {
        emit currentVideoTimeOverStartTime();
    }
    // The time has to be stored before the signal, because updateRelativePos runs from it and
    // reads the field. The alarm check comes last for the same reason: its searches start from the
    // stored time.
    m_currentVideoTime = now;
    emit currentVideoTimeChanged();
    // Small values, among them the 0 of an invalid input, are marked as no valid time, though the
    // text below is still formatted from them.
    setValidCurrentTime(now > 10000);
    setCurrentTimeText(GlobalData::instance()->printTime(QDateTime::fromSecsSinceEpoch(now), timeFormat()));
    checkHasActiveAlarmTime();
}

void ZoltTimelineModel::setActiveChannelID(const QString& id)
{
    if (id == m_activeChannelID)
        return;
    // The id is set before the lists are rebuilt, since updateActiveSegmentList looks the channel
    // up by this field.
    m_activeChannelID = id;
    emit activeChannelChanged();
    updateActiveSegmentList();
    // With no channel the time is reset directly and not through setCurrentVideoTime, so this
    // reset reports no crossed bound.
    if (id.isEmpty()) {
        m_currentVideoTime = 0;
        emit currentVideoTimeChanged();
        setValidCurrentTime(false);
        setCurrentTimeText(GlobalData::instance()->printTime(QDateTime::fromSecsSinceEpoch(0), timeFormat()));
    }
    // updateActiveSegmentList replaces the segments without signalling, so the caller has to tell
    // the views to read the lists again.
    emit segmentListUpdated();
}

QDateTime ZoltTimelineModel::getVideoTimeByRelativePos(double fPos) const
{
    // NaN has to be replaced before the clamp, which would pass it through, and converting NaN to
    // an integer is undefined. With startTime 1000, window 100 to 300 and a position of 0.25 the
    // result is 1000 + 100 + 50 = 1150.
    const double p = std::clamp(std::isnan(fPos) ? 0.0 : fPos, 0.0, 1.0);
    return QDateTime::fromSecsSinceEpoch(m_startTime + m_startPos + qint64(double(displayRange()) * p));
}

void ZoltTimelineModel::changeVideoTimeByRelativePos(double fPos)
{
    // Written as a negated range test so that NaN is dropped too. Unlike
    // getVideoTimeByRelativePos, a position outside 0 to 1 is ignored here and not clamped.
    if (!(fPos >= 0 && fPos <= 1))
        return;
    // Only asks for the new time; the model's own time stays as it is until someone calls
    // setCurrentVideoTime.
    emit videoTimeChangedFromTimeline(getVideoTimeByRelativePos(fPos).toSecsSinceEpoch());
}

int ZoltTimelineModel::getCurrentVideoPos() const
{
    // The inner max keeps the upper bound at 0 or more when endTime lies before startTime, because
    // std::clamp is undefined if its upper bound is below its lower one.
    return int(std::clamp<qint64>(m_currentVideoTime - m_startTime, 0, std::max(0, duration())));
}

double ZoltTimelineModel::getCurrentVideoRelativePos() const
{
    // -1 tells that no time is set. Other results are clamped to 0 to 1, unlike
    // currentVideoTimeRelativePos, which keeps values outside the window.
    if (m_currentVideoTime == 0)
        return -1;
    const double rel = double(m_currentVideoTime - m_startTime - m_startPos) / double(displayRange());
    return std::isnan(rel) ? 0.0 : std::clamp(rel, 0.0, 1.0);
}

namespace {

// Compares the end of the last segment of the four lists and skips empty ones. The flag is needed
// because best starts at 0, which could also be a real position; if all four are empty the result
// is -86400, a day before startTime.
int lastEndPos(const QList<ZoltTimelineSegment*>* const (&lists)[4])
{
    bool any = false;
    int best = 0;
    for (const auto* list : lists) {
        if (list->isEmpty())
            continue;
        best = any ? std::max(best, list->last()->endPos()) : list->last()->endPos();
        any = true;
    }
    return any ? best : -86400;
}

} // namespace

int ZoltTimelineModel::getLastActiveSegmentEndPos() const
{
    const Segments* const lists[4] = {&m_lists[ActiveNormal], &m_lists[ActiveAlarm], &m_lists[ActiveSpareNormal],
                                      &m_lists[ActiveSpareAlarm]};
    return lastEndPos(lists);
}

int ZoltTimelineModel::getLastAllSegmentEndPos() const
{
    const Segments* const lists[4] = {&m_lists[AllNormal], &m_lists[AllAlarm], &m_lists[AllSpareNormal],
                                      &m_lists[AllSpareAlarm]};
    return lastEndPos(lists);
}

// Finds the start of the alarm before the current one. With segments 10 to 20 and 50 to 60,
// position 30 lies in the gap and gives 10, position 55 lies inside the second and also gives 10,
// and position 15 gives false because nothing precedes the first.
bool ZoltTimelineModel::findPrevAlarmStart(const Segments& list, int& pos) const
{
    if (list.isEmpty())
        return false;
    const qint64 c = m_currentVideoTime - m_startTime;
    if (c > list.last()->endPos()) {
        pos = list.last()->startPos();
        return true;
    }
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const ZoltTimelineSegment* s = list[i];
        // Walking back from the end, segments that start later than the current position are
        // passed over; the first one left either contains the position or ended before it.
        if (s->startPos() > c)
            continue;
        if (c > s->endPos()) {
            pos = s->startPos();
            return true;
        }
        if (i == 0)
            return false;
        pos = list[i - 1]->startPos();
        return true;
    }
    return false;
}

// Finds the next alarm start, but treats one that is 5 seconds away or less as not found. With
// starts at 10 and 50, position 44 gives 50 and position 45 gives false.
bool ZoltTimelineModel::findNextAlarmStart(const Segments& list, int& pos) const
{
    if (list.isEmpty())
        return false;
    const qint64 c = m_currentVideoTime - m_startTime;
    if (c < list.first()->startPos()) {
        pos = list.first()->startPos();
        return true;
    }
    for (qsizetype i = 0; i + 1 < list.size(); ++i) {
        if (list[i]->startPos() <= c && c < list[i + 1]->startPos() - 5) {
            pos = list[i + 1]->startPos();
            return true;
        }
    }
    return false;
}

// Returns epoch 0 when there is no earlier alarm. The primary list is searched first and the spare
// list only if that finds nothing, so a hit in the primary list wins even if the spare one has a
// later alarm.
QDateTime ZoltTimelineModel::prevActiveAlarmTime()
{
    const QDateTime none = QDateTime::fromSecsSinceEpoch(0);
    if (m_lists[ActiveAlarm].isEmpty())
        return none;
    int pos = 0;
    if (findPrevAlarmStart(m_lists[ActiveAlarm], pos) || findPrevAlarmStart(m_lists[ActiveSpareAlarm], pos))
        return QDateTime::fromSecsSinceEpoch(m_startTime + pos);
    QArdunChannel* channel = m_dataService ? m_dataService->getChannel(m_activeChannelID) : nullptr;
    if (!channel)
        return none;
    // The lists leave out records that ended before startTime, so the search goes on in the
    // channel's merged records, which hold absolute times. It takes the first alarm from the back
    // that had ended by the current time.
    channel->rebuildMergedTimeline();
    const auto& merged = channel->mergedSegments();
    for (auto it = merged.rbegin(); it != merged.rend(); ++it)
        if (it->second->kind == 1 && it->second->end <= m_currentVideoTime)
            return QDateTime::fromSecsSinceEpoch(it->second->start);
    return none;
}

// The forward counterpart of prevActiveAlarmTime with the same order of search and the same epoch
// 0 for no result; the step through the merged records takes the first alarm that starts after the
// current time.
QDateTime ZoltTimelineModel::nextActiveAlarmTime()
{
    const QDateTime none = QDateTime::fromSecsSinceEpoch(0);
    if (m_lists[ActiveAlarm].isEmpty())
        return none;
    int pos = 0;
    if (findNextAlarmStart(m_lists[ActiveAlarm], pos) || findNextAlarmStart(m_lists[ActiveSpareAlarm], pos))
        return QDateTime::fromSecsSinceEpoch(m_startTime + pos);
    QArdunChannel* channel = m_dataService ? m_dataService->getChannel(m_activeChannelID) : nullptr;
    if (!channel)
        return none;
    channel->rebuildMergedTimeline();
    for (const auto& [key, record] : channel->mergedSegments())
        if (record->kind == 1 && record->start > m_currentVideoTime)
            return QDateTime::fromSecsSinceEpoch(record->start);
    return none;
}

// Runs both searches and signals a flag only when it flips. It has to be called after a change of
// the current time or of the active lists, as both feed the searches.
void ZoltTimelineModel::checkHasActiveAlarmTime()
{
    const bool prev = prevActiveAlarmTime().toSecsSinceEpoch() != 0;
    if (prev != m_hasPrevAlarm) {
        m_hasPrevAlarm = prev;
        emit hasPrevActiveAlarmTimeChanged();
    }
    const bool next = nextActiveAlarmTime().toSecsSinceEpoch() != 0;
    if (next != m_hasNextAlarm) {
        m_hasNextAlarm = next;
        emit hasNextActiveAlarmTimeChanged();
    }
}

void ZoltTimelineModel::clearList(List which)
{
    // Deleted at once: QML reads the lists only through the model.
    qDeleteAll(m_lists[which]);
    m_lists[which].clear();
}

void ZoltTimelineModel::clearTimelineInfo()
{
    for (int i = 0; i < ListCount; ++i)
        clearList(List(i));
    // Both signals are needed, since the active lists and the all-channel lists notify through
    // different ones.
    emit segmentListUpdated();
    emit allSegmentListUpdated();
    // Querying stays on until onTimelineInfoUpdated has filled the lists again.
    if (!m_querying) {
        m_querying = true;
        emit queryingChanged();
    }
}

bool ZoltTimelineModel::contains(List a, List b, const QDateTime& time) const
{
    if (m_lists[a].isEmpty() && m_lists[b].isEmpty())
        return false;
    // Segments hold positions, so the absolute time is converted once before the search. Both ends
    // count as inside: a segment 10 to 20 contains 10 and 20 but not 21.
    const qint64 p = time.toSecsSinceEpoch() - m_startTime;
    for (List which : {a, b})
        for (const ZoltTimelineSegment* s : m_lists[which])
            if (s->startPos() <= p && p <= s->endPos())
                return true;
    return false;
}

bool ZoltTimelineModel::hasRecording(const QDateTime& time) const
{
    return hasNormalRecording(time) || hasAlarmRecording(time);
}

bool ZoltTimelineModel::hasAlarmRecording(const QDateTime& time) const
{
    return contains(ActiveAlarm, ActiveSpareAlarm, time);
}

bool ZoltTimelineModel::hasNormalRecording(const QDateTime& time) const
{
    return contains(ActiveNormal, ActiveSpareNormal, time);
}

bool ZoltTimelineModel::hasPrimaryRecording(const QDateTime& time) const
{
    return contains(ActiveNormal, ActiveAlarm, time);
}

bool ZoltTimelineModel::hasSpareRecording(const QDateTime& time) const
{
    return contains(ActiveSpareNormal, ActiveSpareAlarm, time);
}

// Joins a record to the last segment or opens a new one, looking at no earlier segment, so records
// should arrive ordered by start. With a last segment 10 to 20 of the same type and source, a
// record 12 to 18 adds nothing, 21 to 30 extends it to 30, and 22 to 30 opens a new segment.
void ZoltTimelineModel::appendSegment(Segments& list, const QRecordingInfo& record)
{
    // Positions are cut to the model's range: a record begun before startTime starts at 0, and one
    // running past endTime ends there.
    const qint64 s = std::max<qint64>(0, record.start - m_startTime);
    const qint64 e = std::min<qint64>(record.end, m_endTime) - m_startTime;
    ZoltTimelineSegment* last = list.isEmpty() ? nullptr : list.last();
    const bool same = last && last->type() == record.kind && last->isSpare() == record.spare;
    if (same && last->endPos() >= e)
        return;
    if (same && last->endPos() + 1 >= s) {
        last->setEndPos(int(e));
        return;
    }
    auto* segment = new ZoltTimelineSegment(this);
    segment->setEndPos(int(e));
    segment->setType(record.kind);
    segment->setIsSpare(record.spare);
    // A recording of another kind that overlaps the previous one starts
    // where that one ends.
    segment->setStartPos(last && last->endPos() + 1 >= s ? last->endPos() : int(s));
    list.append(segment);
}

void ZoltTimelineModel::updateActiveSegmentList()
{
    if (!m_dataService)
        return;
    // Cleared before the channel is looked up, so an unknown channel leaves the four lists empty
    // and not with the old channel's segments.
    for (List which : {ActiveNormal, ActiveAlarm, ActiveSpareNormal, ActiveSpareAlarm})
        clearList(which);
    QArdunChannel* channel = m_dataService->getChannel(m_activeChannelID);
    if (!channel)
        return;
    channel->rebuildMergedTimeline();
    for (const auto& [key, record] : channel->mergedSegments()) {
        if (record->start == 0)
            break;
        if (record->end < m_startTime)
            continue;
        // The stream filter applies only if both ids are set. With active stream 2, records of
        // stream 2 or with no stream id pass and those of stream 3 are skipped.
        if (m_activeStreamId > 0 && record->streamId > 0 && record->streamId != m_activeStreamId)
            continue;
        if (record->kind == 1)
            appendSegment(m_lists[record->spare ? ActiveSpareAlarm : ActiveAlarm], *record);
        else if (record->kind == 0 || record->kind == 2)
            appendSegment(m_lists[record->spare ? ActiveSpareNormal : ActiveNormal], *record);
    }
    // The lists have just been replaced, so the alarm flags may be out of date even though the
    // video time is the same.
    checkHasActiveAlarmTime();
}

void ZoltTimelineModel::mergeChannelSegments(const std::vector<const QArdunChannel::SegmentMap*>& maps, int kind,
                                             bool spare, Segments& out)
{
    qDeleteAll(out);
    out.clear();
    // One cursor for each map, all pointing into the channels' own maps, so these must not be
    // rebuilt while the merge runs.
    std::vector<QArdunChannel::SegmentMap::const_iterator> cursors;
    cursors.reserve(maps.size());
    for (const auto* map : maps)
        cursors.push_back(map->begin());
    const auto matches = [&](const QRecordingInfo* r) { return listKind(r->kind) == kind && r->spare == spare; };
    for (;;) {
        // maps.size() stands for no winner yet; if it is still there after the scan, all maps are
        // used up and the merge ends.
        std::size_t winner = maps.size();
        for (std::size_t i = 0; i < maps.size(); ++i) {
            auto& it = cursors[i];
            while (it != maps[i]->end() && !matches(it->second))
                ++it;
            if (it == maps[i]->end())
                continue;
            // The strict comparison lets the earlier map win a tie. Two maps with starts 100, 300
            // and 200 yield 100, 200, 300.
            if (winner == maps.size() || it->second->start < cursors[winner]->second->start)
                winner = i;
        }
        if (winner == maps.size())
            return;
        appendSegment(out, *cursors[winner]->second);
        ++cursors[winner];
    }
}

void ZoltTimelineModel::updateAllSegmentList()
{
    if (!m_dataService)
        return;
    std::vector<const QArdunChannel::SegmentMap*> maps;
    for (const QString& id : std::as_const(m_channelSet)) {
        if (QArdunChannel* channel = m_dataService->getChannel(id)) {
            // The rebuild comes before the map is taken, so the four merges below work on current
            // records. Ids with no channel are left out.
            channel->rebuildMergedTimeline();
            maps.push_back(&channel->mergedSegments());
        }
    }
    mergeChannelSegments(maps, 0, false, m_lists[AllNormal]);
    mergeChannelSegments(maps, 1, false, m_lists[AllAlarm]);
    mergeChannelSegments(maps, 0, true, m_lists[AllSpareNormal]);
    mergeChannelSegments(maps, 1, true, m_lists[AllSpareAlarm]);
    emit allSegmentListUpdated();
}

// Lists are filled first, then the views are told, and querying drops last, so a view that waits
// for it finds the new segments in place.
void ZoltTimelineModel::onTimelineInfoUpdated()
{
    updateActiveSegmentList();
    updateAllSegmentList();
    emit segmentListUpdated();
    if (m_querying) {
        m_querying = false;
        emit queryingChanged();
    }
}

void ZoltTimelineModel::updateChannelSet(const QVariant& channelIds)
{
    QStringList ids = channelIds.toStringList();
    // Sorting makes the merge order independent of the caller's order, and dropping duplicates
    // keeps a channel from being merged twice.
    ids.sort();
    ids.removeDuplicates();
    m_channelSet = ids;
    updateAllSegmentList();
    emit segmentListUpdated();
    emit channelCountChanged();
}

bool ZoltTimelineModel::serverOnline(const QString& channelID) const
{
    // Outside a federation there is no separate server to ask about, so the channel counts as
    // online. Inside one, a channel whose server info can't be found counts as offline.
    if (!m_dataService || !m_dataService->isFederate())
        return true;
    AutonomyConnectInfo info;
    if (!m_dataService->getAutonomyInfoByChannelID(channelID, info))
        return false;
    return info.status == 0;
}

bool ZoltTimelineModel::tookOverAndSpareOnline(const QString& channelID) const
{
    if (!m_dataService || !m_dataService->isFederate())
        return false;
    AutonomyConnectInfo info;
    if (!m_dataService->getAutonomyInfoByChannelID(channelID, info))
        return false;
    // Follows the channel to its server, the server's failover key to its current spare, and the
    // spare's id to that server's own connection info. A step that finds nothing ends in false.
    const QString server = ZoltDataService::failoverKey(info);
    const bool took = m_dataService->isAutomonyTookover(server);
    ArdunAgentData::FailoverHistoryEntry spare;
    if (!m_dataService->getCurrentSpareInfo(server, spare))
        return false;
    IFederateBox* box = m_dataService->federateBox();
    AutonomyConnectInfo spareInfo;
    if (!box || box->GetAutonomyInfoByGuid(spare.spare_autonomy_id, &spareInfo) != 0)
        return false;
    return took && spareInfo.status == 0;
}

bool ZoltTimelineModel::isActiveChannelServerOnline() const
{
    return serverOnline(m_activeChannelID);
}

bool ZoltTimelineModel::isActiveChannelTookOverAndSpareOnline() const
{
    return tookOverAndSpareOnline(m_activeChannelID);
}

bool ZoltTimelineModel::isAnyChannelServerOnline() const
{
    if (!m_dataService || !m_dataService->isFederate())
        return true;
    // With an empty channel set any_of gives false, so inside a federation no channels means no
    // server online.
    return std::any_of(m_channelSet.begin(), m_channelSet.end(), [this](const QString& id) { return serverOnline(id); });
}

bool ZoltTimelineModel::isAnyChnnelTookOverAndSpareOnline() const
{
    if (!m_dataService || !m_dataService->isFederate())
        return false;
    return std::any_of(m_channelSet.begin(), m_channelSet.end(),
                       [this](const QString& id) { return tookOverAndSpareOnline(id); });
}

bool ZoltTimelineModel::isAllChnnelTookOverAndSpareOnline() const
{
    if (!m_dataService || !m_dataService->isFederate())
        return false;
    // all_of gives true for an empty channel set, unlike the any_of checks above.
    return std::all_of(m_channelSet.begin(), m_channelSet.end(),
                       [this](const QString& id) { return tookOverAndSpareOnline(id); });
}
