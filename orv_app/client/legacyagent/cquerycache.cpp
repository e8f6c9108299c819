/*
 * Turns each query of the agent into a pool task that sends the CGI requests, parses the replies
 * and hands the result or an error to the sink. Start admits and counts a task under m_jobMutex, a
 * Run method does the work, and Finish releases its kind and wakes Close. What a task learns is
 * copied into the cached parts under m_infoMutex, which is held for the copy and not during a
 * request. Init must come first, because Start drops queries while there is no request client. A
 * stopped step can return 0 with nothing filled in, so tasks test Stopped before they store
 * anything.
 */
#include "cquerycache.h"

#include "legacyparsers.h"
#include "noticetype.h"
#include "threadpool.h"

#include <QDebug>

#include <ctime>

using namespace ArdunAgentData;
using namespace LegacyAgent;

namespace {

// Whole seconds only: 1999 ms counts as second 1. The text is in the local time zone, and
// localtime_r fills the caller's own tm, which matters because several tasks may format times at
// once.
std::string localTime(uint64_t ms, const char* format)
{
    const std::time_t t = std::time_t(ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32] = "";
    std::strftime(out, sizeof(out), format, &tm);
    return out;
}

// The list holds pointers, so a plain copy would share its channel objects with the source. Tasks
// change their channels outside m_infoMutex, hence the list is replaced with the one CopyChannels
// returns.
ChannelInformation copyChannelInformation(const ChannelInformation& info)
{
    ChannelInformation out = info;
    out.channel_list = LegacyAgent::CopyChannels(info.channel_list);
    return out;
}

} // namespace

CQueryCache::CQueryCache(const AutonomyConnectInfo& connect) : m_connect(connect) {}

// Does not wait for tasks, which hold a bare pointer to this object: destroy the cache only after
// Close has returned true.
CQueryCache::~CQueryCache() = default;

uint32_t CQueryCache::Init(const std::shared_ptr<ProxyConfig>& proxy)
{
    m_cgi = std::make_unique<CWriteCGI>(m_connect);
    return m_cgi->Init(proxy);
}

void CQueryCache::SetNotify(IServerEntityNotify* sink)
{
    m_sink = sink;
}

bool CQueryCache::SetLog(const std::shared_ptr<CLogDumper>& log)
{
    return log && m_cgi && m_cgi->SetLogDumper(log);
}

// Reads the last four characters from left to right, so an id ending in "001F" gives 0, 0, 1, then
// 1 * 16 + 15 = 31. The result lies between 0 and 65535; number stays untouched on failure.
bool CQueryCache::ChannelNumberFromId(const std::string& channelId, int32_t& number)
{
    if (channelId.size() < 4)
        return false;
    int32_t v = 0;
    for (size_t i = channelId.size() - 4; i < channelId.size(); ++i) {
        const int d = HexDigitValue(channelId[i]);
        if (d < 0)
            return false;
        v = v * 16 + d;
    }
    number = v;
    return true;
}

// The test, the counting and the queueing happen under one lock, so two callers cannot both claim
// a kind, and Close cannot see zero tasks while one is being queued. A dropped request gives the
// caller no sign.
void CQueryCache::Start(Kind kind, std::function<void()> body, const std::function<void()>& underLock)
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (m_stop.load() || !m_cgi)
        return;
    if (kind != Timeline && m_busy[kind].load())
        return;
    m_busy[kind] = true;
    ++m_running;
    if (kind == Timeline)
        ++m_timelines;
    // Runs only for an accepted request and before the task is queued, so the task finds its data
    // in place and a dropped request cannot replace the data of the running one.
    if (underLock)
        underLock();
    if (!ThreadPool::instance().enqueue([this, kind, body = std::move(body)] {
            body();
            Finish(kind);
        })) {
        // The pool refused the task, so Finish will not run and the counts are taken back here.
        // The timeline flag stays set while other timelines remain.
        --m_running;
        if (kind == Timeline)
            --m_timelines;
        m_busy[kind] = kind == Timeline && m_timelines > 0;
    }
}

void CQueryCache::Finish(Kind kind)
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    --m_running;
    // Timelines share one flag: it clears when the last one ends.
    if (kind == Timeline)
        m_busy[kind] = --m_timelines > 0;
    else
        m_busy[kind] = false;
    // Notified with the lock still held: Close cannot return, and its caller cannot free this
    // object, before the last use of m_jobDone here.
    m_jobDone.notify_all();
}

int CQueryCache::RunningTasks() const
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    return m_running;
}

// Taking the lock means that once this returns no further task can be admitted. m_cgi may already
// be gone, since Close frees it.
void CQueryCache::Cancel()
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_stop = true;
    if (m_cgi)
        m_cgi->CancelAllRequests();
}

// A task admitted just before m_stop was set is already counted when the lock is obtained, so the
// wait covers it. On a time-out m_cgi is kept, because running tasks still use it.
bool CQueryCache::Close(std::chrono::milliseconds limit)
{
    m_stop = true;
    std::unique_lock<std::mutex> lock(m_jobMutex);
    if (!m_jobDone.wait_for(lock, limit, [this] { return m_running == 0; })) {
        qWarning() << "legacy query cache: queries still running after" << limit.count() << "ms, kept alive";
        return false;
    }
    m_cgi.reset();
    return true;
}

void CQueryCache::Report(uint32_t code, const char* message)
{
    // A stopped cache reports nothing: its owner is going away.
    if (Stopped() || !m_sink)
        return;
    ServerEntityError error;
    error.code = int32_t(code);
    error.message = message;
    m_sink->OnErrorOccured(error);
}

// The sink gets a pointer to the task's local record, valid only during the call.
void CQueryCache::Notify(LegacyServerInfo& record)
{
    if (!Stopped() && m_sink)
        m_sink->OnNoticeData(&record);
}

// Returns 0 also when the cache was stopped between the two requests; record and system are then
// unfilled, so callers must test Stopped before using them.
uint32_t CQueryCache::ServerInfoStep(LegacyServerInfo& record, LegacySystemInformation& system)
{
    std::string systemText, initText;
    if (const uint32_t r = m_cgi->QuerySystemParam(systemText))
        return r;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_systemText = systemText;
    }
    if (Stopped())
        return 0;
    if (const uint32_t r = m_cgi->QueryInitInfo(initText))
        return r;
    // The parser works on a copy, so m_connect keeps the values given at construction.
    AutonomyConnectInfo connect = m_connect;
    return ParseServerInfo(systemText.c_str(), initText.c_str(), connect, system,
                           record.channel_information.channel_list, record.access_right);
}

// A kept system text is the sign that the cached parts can be used. That path leaves
// record.access_right at its default, unlike ServerInfoStep, which fills it.
uint32_t CQueryCache::StartRecord(LegacyServerInfo& record, LegacySystemInformation& system, bool fresh)
{
    if (!fresh) {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        if (!m_systemText.empty()) {
            system = m_system;
            record.channel_information = copyChannelInformation(m_channels);
            return 0;
        }
    }
    return Stopped() ? 0 : ServerInfoStep(record, system);
}

void CQueryCache::QueryAccessRight()
{
    Start(AccessRight, [this] { RunAccessRight(); });
}
void CQueryCache::QueryQuickData(bool fresh)
{
    Start(QuickData, [this, fresh] { RunQuickData(fresh); });
}
void CQueryCache::QueryPtzList()
{
    Start(PtzList, [this] { RunPtzList(); });
}
void CQueryCache::QueryFisheyeSupport()
{
    Start(FisheyeSupport, [this] { RunFisheyeSupport(); });
}
void CQueryCache::QueryFisheyeSetting()
{
    Start(FisheyeSetting, [this] { RunFisheyeSetting(); });
}
void CQueryCache::QueryRealtimeChannelStatus()
{
    Start(ChannelStatus, [this] { RunChannelStatus(); });
}
void CQueryCache::QueryRecordingDate(RangeRequest request)
{
    if (!request)
        return;
    Start(RecordingDates, [this] { RunRecordingDates(); }, [&] { m_pendingCalendar = request; });
}
void CQueryCache::QueryTimeline(RangeRequest request)
{
    if (!request)
        return;
    // Copied so that the task does not depend on what the caller does with its request afterwards,
    // since several timelines may be queued at once.
    auto copy = std::make_shared<NoticeReason::NoticeReason19001>(*request);
    Start(Timeline, [this, copy] { RunTimeline(copy); });
}

void CQueryCache::RunAccessRight()
{
    LegacyServerInfo record;
    LegacySystemInformation system;
    if (const uint32_t r = ServerInfoStep(record, system)) {
        Report(r, "QueryAccessRight Error");
        return;
    }
    // Without this test a stop inside ServerInfoStep would overwrite the cached parts with empty
    // ones.
    if (Stopped())
        return;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_rights = record.access_right;
        m_system = system;
        m_channels = copyChannelInformation(record.channel_information);
    }
    record.takeSystem(system);
    record.notice_reason.type = int32_t(NoticeType::Access_Right);
    Notify(record);
}

void CQueryCache::RunQuickData(bool fresh)
{
    LegacyServerInfo record;
    LegacySystemInformation system;
    if (const uint32_t r = StartRecord(record, system, fresh)) {
        Report(r, "QueryQuickData Error");
        return;
    }
    if (Stopped())
        return;
    std::string quick, channel, streams;
    uint32_t r = m_cgi->QueryQuickStatus(quick);
    if (!r)
        r = m_cgi->QueryChannelStatus(channel);
    if (!r && !Stopped())
        r = m_cgi->QueryMultiStreamInfo(streams);
    if (r) {
        Report(r, "QueryQuickData Error");
        return;
    }
    auto& channels = record.channel_information.channel_list;
    r = ParseQuickData(quick.c_str(), channel.c_str(), streams.c_str(), channels);
    if (r) {
        Report(r, "QueryQuickData Error");
        return;
    }
    // One camera's unreadable cruising list must not decide the whole
    // server's answer: that camera goes without a list and the rest stands.
    for (auto& c : channels) {
        if (Stopped())
            break;
        if (c->manufacturer.umsid_undefined != 0)
            continue;
        std::string reply;
        const uint32_t request = m_cgi->QueryAutoCruising(c->channel_index, reply);
        const uint32_t parsed = request ? request : ParseAutoCruising(reply.c_str(), c->auto_cruising);
        if (parsed) {
            // A parser that failed midway may have left entries behind, so the list is emptied.
            c->auto_cruising.auto_cruising_list.clear();
            qWarning().nospace() << "legacy cruising list of channel " << c->channel_index << " unread: 0x"
                                 << Qt::hex << parsed;
        }
    }
    // A stop breaks the loop above with cruising lists still unread; leaving here keeps that
    // partial result out of the cache.
    if (Stopped())
        return;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_system = system;
        m_channels = copyChannelInformation(record.channel_information);
        // A record begun from the cache carries no rights, and storing them would blank the known
        // ones.
        if (fresh)
            m_rights = record.access_right;
    }
    record.takeSystem(system);
    record.notice_reason.type = int32_t(NoticeType::Quick_Data);
    Notify(record);
}

void CQueryCache::RunPtzList()
{
    LegacyServerInfo record;
    LegacySystemInformation system;
    uint32_t r = StartRecord(record, system);
    if (!r && !Stopped()) {
        std::string caps;
        r = m_cgi->QueryCameraCapability(caps);
        // One reply feeds both parsers: first the channels' capabilities, then the PTZ list, which
        // is built with the same channel list.
        if (!r)
            r = ParseCameraCapability(caps.c_str(), record.channel_information.channel_list);
        if (!r)
            r = ParsePtzCapability(caps.c_str(), record.channel_information.channel_list, record.ptz_info_list);
    }
    if (r) {
        Report(r, "QueryPtzList Error");
        return;
    }
    if (Stopped())
        return;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_channels = copyChannelInformation(record.channel_information);
        m_ptz = record.ptz_info_list;
    }
    record.takeSystem(system);
    record.notice_reason.type = int32_t(NoticeType::Ptz_List);
    Notify(record);
    // The same record goes out a second time as a channel list. Its type may change only now,
    // after the first call has returned, because the sink was given a pointer to it.
    record.notice_reason.type = int32_t(NoticeType::Channel_List);
    record.notice_reason.action = 3000;
    Notify(record);
}

void CQueryCache::RunFisheyeSupport()
{
    std::string def, user;
    uint32_t r = m_cgi->QueryLensDefaultTable(def);
    if (!r && !Stopped())
        r = m_cgi->QueryLensUserTable(user);
    LegacyServerInfo record;
    LegacySystemInformation system;
    if (!r)
        r = ParseFisheyeTables(def.c_str(), user.c_str(), system);
    if (r) {
        Report(r, "QueryFisheyeSupport Error");
        return;
    }
    if (Stopped())
        return;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        // Only this part is stored: the local system was filled from the lens tables alone, and
        // assigning it whole would wipe the other cached values.
        m_system.info.fisheye_support = system.info.fisheye_support;
    }
    record.system_information.fisheye_support = system.info.fisheye_support;
    record.notice_reason.type = int32_t(NoticeType::Fisheye_Support);
    Notify(record);
}

// Works on the cached channels and does not ask for them: with an empty cache no request is sent
// and an empty channel list is reported.
void CQueryCache::RunFisheyeSetting()
{
    LegacyServerInfo record;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        record.channel_information.channel_list = LegacyAgent::CopyChannels(m_channels.channel_list);
    }
    for (auto& c : record.channel_information.channel_list) {
        if (Stopped())
            return;
        if (c->manufacturer.umsid_undefined != 0)
            continue;
        std::string reply;
        uint32_t r = m_cgi->QueryDewarpSetting(c->channel_index, reply);
        if (!r)
            r = ParseDewarpSetting(reply.c_str(), c->fisheye);
        // Unlike a cruising list, one failed camera ends the whole query. The cache is written
        // after the loop, so it keeps its former settings.
        if (r) {
            Report(r, "QueryFisheyeSetting Error");
            return;
        }
    }
    if (Stopped())
        return;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_channels.channel_list = LegacyAgent::CopyChannels(record.channel_information.channel_list);
    }
    record.notice_reason.type = int32_t(NoticeType::Channel_List);
    record.notice_reason.action = 3000;
    Notify(record);
}

void CQueryCache::RunChannelStatus()
{
    LegacyServerInfo record;
    LegacySystemInformation system;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        record.channel_information = copyChannelInformation(m_channels);
    }
    uint32_t r = 0;
    // The status parser needs the channels, so they are fetched when the cache has none.
    if (record.channel_information.channel_list.empty())
        r = ServerInfoStep(record, system);
    RealtimeEvent::ChannelStatusList statuses;
    std::string channel, quick;
    if (!r && !Stopped())
        r = m_cgi->QueryChannelStatus(channel);
    if (Stopped())
        return;
    if (!r)
        r = m_cgi->QueryQuickStatus(quick);
    if (!r)
        r = ParseChannelStatus(channel.c_str(), record.channel_information.channel_list, statuses);
    // Adds to the entries ParseChannelStatus has just made, so it must come second.
    if (!r)
        r = ParseQuickStatusRecording(quick.c_str(), statuses);
    if (!r) {
        if (m_sink && !Stopped())
            m_sink->OnChannelStatusReceived(statuses);
        return;
    }
    // This one code ends the task silently: the sink gets neither statuses nor an error.
    if (r != 0xD4002061)
        Report(r, "RealtimeChannelStatus Error");
}

void CQueryCache::RunRecordingDates()
{
    RangeRequest request;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        // The range cannot be replaced while this task runs, because its kind is busy and Start
        // drops further calendar requests.
        request = m_pendingCalendar;
    }
    int32_t number = 0;
    if (!ChannelNumberFromId(request->channel_guid, number)) {
        Report(kBadChannelId, "QueryRecordingDate Error");
        return;
    }
    std::string reply;
    // Dates go out as local days, so a start on 5 March 2024 is sent as "20240305", whatever its
    // hour.
    if (const uint32_t r = m_cgi->QueryRecordingDates(number, localTime(request->start_time, "%Y%m%d"),
                                                      localTime(request->end_time, "%Y%m%d"), reply)) {
        Report(r, "QueryRecordingDate Error");
        return;
    }
    if (Stopped())
        return;
    LegacyServerInfo record;
    record.notice_reason.type = int32_t(NoticeType::Calendar_list);
    LongResponseData::CalendarList calendars;
    if (const uint32_t r = ParseRecordingDates(reply.c_str(), calendars)) {
        Report(r, "QueryRecordingDate Error");
        return;
    }
    // The server was asked by channel number, so the requester's own id is put into the answer.
    for (auto& c : calendars)
        c->channel_guid = request->channel_guid;
    record.calendar_list = std::move(calendars);
    record.notice_reason.command_id = request->command_id;
    Notify(record);
}

void CQueryCache::RunTimeline(RangeRequest request)
{
    int32_t number = 0;
    if (!ChannelNumberFromId(request->channel_guid, number)) {
        Report(kBadChannelId, "QueryTimeline Error");
        return;
    }
    std::string reply;
    if (const uint32_t r = m_cgi->QueryRecordingIntervals(number, localTime(request->start_time, "%Y%m%d%H%M%S"),
                                                          localTime(request->end_time, "%Y%m%d%H%M%S"), reply)) {
        Report(r, "QueryTimeline Error");
        return;
    }
    if (Stopped())
        return;
    auto timeline = std::make_shared<LongResponseData::TimelineInfoObj>();
    if (const uint32_t r = ParseRecordingIntervals(reply.c_str(), timeline->interval_list)) {
        Report(r, "QueryTimeline Error");
        return;
    }
    // Intervals of type 2 are passed on as type 0, so the sink does not see type 2.
    for (auto& i : timeline->interval_list)
        if (i->type == 2)
            i->type = 0;
    timeline->channel_guid = request->channel_guid;
    LegacyServerInfo record;
    LegacySystemInformation system;
    bool cached = false;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        if (!m_systemText.empty()) {
            system = m_system;
            cached = true;
        }
    }
    // The result is ignored on purpose: the intervals are already read, and a failure here only
    // leaves the system information at its defaults.
    if (!cached)
        ServerInfoStep(record, system);
    record.takeSystem(system);
    record.timeline_list.push_back(timeline);
    record.notice_reason.type = int32_t(NoticeType::Timeline_List);
    record.notice_reason.command_id = request->command_id;
    Notify(record);
}
