/*
 * Reads a server's channels afresh, compares them with the agent's list and sends the agent the
 * differences. RequestCrossMatch queues RunCrossMatch on the pool. That sends kAskChannels to the
 * sink, whose answer comes back through OnCrossMatchData on the same thread and goes on to
 * Refresh, Compare and FetchDetails. CCrossMatch owns the job state, and CChannelCache owns the
 * connection that the reads use. Both hold a stop flag that nothing sets back, so an object that
 * was stopped stays stopped. Init has to come before the first request, as without a cache the
 * answer is dropped.
 */
#include "ccrossmatch.h"

#include "legacyparsers.h"
#include "legacytextreplies.h"
#include "threadpool.h"

#include <QDebug>

using namespace ArdunAgentData;
using LegacyAgent::LegacyServerInfo;

namespace {

LegacyServerInfo exchange(int32_t subCode)
{
    LegacyServerInfo record;
    record.notice_reason.type = CCrossMatch::kExchange;
    record.notice_reason.action = subCode;
    return record;
}

} // namespace

// ---- channel cache ---------------------------------------------------------------

CChannelCache::CChannelCache(const AutonomyConnectInfo& connect) : m_connect(connect) {}

CChannelCache::~CChannelCache() = default;

uint32_t CChannelCache::Init(const std::shared_ptr<ProxyConfig>& proxy)
{
    // No log: the cross match's reads are not logged.
    m_cgi = std::make_unique<CWriteCGI>(m_connect);
    return m_cgi->Init(proxy);
}

// Runs on another thread than the reads. The flag goes up before the cancel, so a read that is cut
// short finds it set and no further request follows.
bool CChannelCache::Stop()
{
    m_stop.store(true);
    if (!m_cgi)
        return false;
    m_cgi->CancelAllRequests();
    return true;
}

// Returns 0 both for a full read and for one given up because of a stop, so the caller must look
// at m_stop again before it uses the list.
uint32_t CChannelCache::FetchBasic(LegacyServerInfo& legacy)
{
    if (m_stop.load() || !m_cgi)
        return 0;
    std::string init, quick, channel;
    if (const uint32_t r = m_cgi->QueryInitInfo(init))
        return r;
    if (!m_stop.load()) {
        if (const uint32_t r = m_cgi->QueryQuickStatus(quick))
            return r;
    }
    if (m_stop.load())
        return 0;
    if (const uint32_t r = m_cgi->QueryChannelStatus(channel))
        return r;
    // The parser fills a copy of the system record, which takeSystem puts back below. All three
    // replies are parsed into the same channel list, in the order they were read, and only the
    // result of the last parse is returned.
    LegacyAgent::LegacySystemInformation system = legacy.system();
    auto& channels = legacy.channel_information.channel_list;
    (void)LegacyAgent::ParseInitInfo(init.c_str(), system, channels);
    (void)LegacyAgent::ParseQuickStatusNames(quick.c_str(), channels);
    legacy.takeSystem(system);
    return LegacyAgent::ParseChannelRecordSettings(channel.c_str(), channels);
}

bool CChannelCache::Refresh(LegacyServerInfo& agent, LegacyServerInfo& result, bool& countDiffers)
{
    countDiffers = false;
    LegacyServerInfo legacy;
    legacy.mac_address = agent.mac_address;
    if (m_stop.load())
        return false;
    // The second look at m_stop catches a read that ended early with 0. Its list would be short or
    // empty and would pass for a changed channel count.
    if (FetchBasic(legacy) != 0 || m_stop.load())
        return false;
    countDiffers =
        agent.channel_information.channel_list.size() != legacy.channel_information.channel_list.size();
    return Compare(agent, legacy, result);
}

bool CChannelCache::Compare(const LegacyServerInfo& agent, const LegacyServerInfo& legacy, LegacyServerInfo& result)
{
    const auto& mine = agent.channel_information.channel_list;
    const auto& theirs = legacy.channel_information.channel_list;
    if (mine.size() != theirs.size())
        return false;
    bool changed = false;
    for (size_t i = 0; i < mine.size(); ++i) {
        const auto& a = mine[i];
        const auto& l = theirs[i];
        // Changes are only made for slots filled on both sides. FetchDetails relies on this when
        // it uses the agent's entry at a change's position without a null check.
        if (!a || !l)
            continue;
        int32_t retrieve;
        // Equal flags mean the slot's state is unchanged, so only the name can differ. This also
        // holds for two undefined slots, which yield a 2 when their names differ.
        if (a->manufacturer.umsid_undefined == l->manufacturer.umsid_undefined) {
            if (a->channel_name == l->channel_name)
                continue;
            retrieve = 2;
        } else {
            // A flag of 0 stands for a defined camera. Agent 0 and server 1 gives 1 (gone), agent
            // 1 and server 0 gives 0 (added).
            retrieve = a->manufacturer.umsid_undefined == 0 ? 1 : 0;
        }
        // The change is a copy of the server's entry, so its umsid_undefined tells the new state.
        // The GUID is taken from the agent so that the agent can match the change to its own
        // channel.
        auto c = std::make_shared<ChannelInformation::ChannelObj>(*l);
        c->retrieve = retrieve;
        c->channel_index = int32_t(i); // the position; the agent keeps the server's number
        c->channel_guid = a->channel_guid;
        result.channel_information.channel_list.push_back(std::move(c));
        changed = true;
    }
    return changed;
}

// Completes the changes and sends them to the sink. The return value is 0 on failure too: a failed
// read shows only in that no kChanges notice goes out.
uint32_t CChannelCache::FetchDetails(LegacyServerInfo& agent, LegacyServerInfo& result)
{
    auto& changes = result.channel_information.channel_list;
    auto& mine = agent.channel_information.channel_list;
    // Removed cameras have no details to read, so a list of removals alone goes to the sink
    // without any request.
    const bool onlyRemovals =
        std::all_of(changes.begin(), changes.end(), [](const auto& c) { return c->retrieve == 1; });
    if (!onlyRemovals && m_sink && m_cgi && !m_stop.load()) {
        std::string reply;
        // Both replies cover all channels and are parsed into the agent's own list. The loop below
        // then copies the parts that belong to each change.
        if (m_cgi->QueryMultiStreamInfo(reply) != 0 || LegacyAgent::ParseMultiStreamInfo(reply.c_str(), mine) != 0)
            return 0;
        if (!m_stop.load()) {
            reply.clear();
            if (m_cgi->QueryCameraCapability(reply) != 0 ||
                LegacyAgent::ParseCameraCapability(reply.c_str(), mine) != 0)
                return 0;
            for (auto& c : changes) {
                if (c->channel_index < 0 || size_t(c->channel_index) >= mine.size())
                    continue;
                const auto& a = mine[size_t(c->channel_index)];
                c->stream_info = a->stream_info;
                c->audio = a->audio;
                c->fisheye = a->fisheye;
            }
            // The server's own channel number of a position (the requests
            // name channels by number, not by position).
            auto number = [&](const ChannelInformation::ChannelObj& c) {
                // A negative index turns into a huge size_t and fails this test, so it is returned
                // as it is. For position 2 the result is the channel_index that the agent's third
                // entry holds.
                return size_t(c.channel_index) < mine.size() ? mine[size_t(c.channel_index)]->channel_index
                                                              : c.channel_index;
            };
            // One read per changed camera: the loop stops at a failed
            // request; the last result of both loops decides.
            uint32_t last = 0;
            auto readEach = [&](auto query, auto parse) {
                for (auto& c : changes) {
                    if (m_stop.load())
                        return;
                    // The flag is the server's here, so removed cameras and undefined slots that
                    // were only renamed are passed over.
                    if (c->manufacturer.umsid_undefined != 0)
                        continue;
                    reply.clear();
                    if ((last = (m_cgi.get()->*query)(number(*c), reply)) != 0)
                        return;
                    last = parse(reply.c_str(), *c);
                }
            };
            readEach(&CWriteCGI::QueryDewarpSetting, [](const char* text, ChannelInformation::ChannelObj& c) {
                return LegacyAgent::ParseDewarpSetting(text, c.fisheye);
            });
            readEach(&CWriteCGI::QueryAutoCruising, [](const char* text, ChannelInformation::ChannelObj& c) {
                return LegacyAgent::ParseAutoCruising(text, c.auto_cruising);
            });
            if (last != 0)
                return 0;
        }
    }
    result.notice_reason.type = CCrossMatch::kExchange;
    result.notice_reason.action = CCrossMatch::kChanges;
    if (m_sink)
        m_sink->OnNoticeData(&result);
    return 0;
}

// ---- cross match -------------------------------------------------------------------

CCrossMatch::CCrossMatch(const AutonomyConnectInfo& connect) : m_connect(connect) {}

CCrossMatch::~CCrossMatch()
{
    Stop();
}

uint32_t CCrossMatch::Init(const std::shared_ptr<ProxyConfig>& proxy)
{
    // A second Init keeps the first cache. The cache is also kept when its own Init fails, and
    // only the return value tells of it.
    if (m_cache)
        return 0;
    auto cache = std::make_unique<CChannelCache>(m_connect);
    const uint32_t r = cache->Init(proxy);
    cache->SetNotify(m_sink);
    m_cache = std::move(cache);
    return r;
}

void CCrossMatch::SetNotify(IServerEntityNotify* sink)
{
    m_sink = sink;
    if (m_cache)
        m_cache->SetNotify(sink);
}

bool CCrossMatch::Running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void CCrossMatch::RequestCrossMatch()
{
    if (m_stop.load())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
        return;
    // Set before the job is queued and under the lock, so Stop cannot miss a job that is about to
    // run. If the pool refuses the job, the flag is taken back under the same lock. The pool must
    // not run the job inside enqueue, because EndJob takes this mutex too.
    m_running = true;
    m_jobs.fetch_add(1);
    if (!ThreadPool::instance().enqueue([this] { RunCrossMatch(); }))
        m_running = false;
}

void CCrossMatch::EndJob()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    // Notified while the lock is held. Stop may be waiting in the destructor, and after the unlock
    // the condition variable could already be gone.
    m_idle.notify_all();
}

void CCrossMatch::RunCrossMatch()
{
    // Each way out of the job has to pass EndJob, or Stop would wait for ever.
    if (!m_sink || m_stop.load()) {
        EndJob();
        return;
    }
    // The agent answers through OnCrossMatchData before this returns; the
    // job ends here either way.
    LegacyServerInfo ask = exchange(kAskChannels);
    m_sink->OnNoticeData(&ask);
    EndJob();
}

bool CCrossMatch::OnCrossMatchData(LegacyServerInfo& agent, LegacyServerInfo& result)
{
    bool countDiffers = false;
    // Lists of different length make Refresh return false, so no details are read for them. With
    // 16 channels here and 32 on the server, only the kReadAgain record below is sent.
    if (m_cache && m_cache->Refresh(agent, result, countDiffers) && !result.channel_information.channel_list.empty())
        m_cache->FetchDetails(agent, result);
    if (countDiffers && m_sink && !m_stop.load()) {
        // Another number of channels: only a whole new list tells which.
        LegacyServerInfo again = exchange(kReadAgain);
        m_sink->OnNoticeData(&again);
    }
    return true;
}

uint32_t CCrossMatch::Stop()
{
    // The order matters: the flag keeps new jobs out, the cancel shortens the running one, and the
    // cache is freed only after the wait because the job works on it. Must not be called from the
    // job's own thread, which would then wait for itself.
    m_stop.store(true);
    if (m_cache)
        m_cache->Stop();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [&] { return !m_running; });
    }
    m_cache.reset();
    return 0;
}
