// The cross match of a legacy server's channels: when the notification
// stream says the channels changed, one job on the worker pool reads the
// server's channel list again (init info, quick status, channel settings),
// compares it position by position with the agent's list and hands the agent
// the changed channels only, marked by `retrieve`: 0 a camera is now defined
// on the slot, 1 the slot's camera is gone, 2 the same camera under a new
// name. Added and renamed channels are completed with their stream, audio,
// fisheye, dewarp and cruising details first.
//
// The exchange with the agent uses records of type 28: sub-code 0 asks the
// agent for its channels (it answers by calling OnCrossMatchData before
// OnNoticeData returns), 3000 carries the changed channels, and 1 asks the
// agent to read its whole list again (the server now has another number of
// channels, which a position-by-position match cannot follow).
#pragma once

#include "cnotifyprocess.h"
#include "cwritecgi.h"
#include "legacyserverinfo.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class CChannelCache {
public:
    explicit CChannelCache(const AutonomyConnectInfo& connect);
    virtual ~CChannelCache();
    CChannelCache(const CChannelCache&) = delete;
    CChannelCache& operator=(const CChannelCache&) = delete;

    uint32_t Init(const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy);
    void SetNotify(IServerEntityNotify* sink) { m_sink = sink; }
    bool Stop();
    // Reads the server's list into a fresh record and compares; true when
    // changes were appended to result. countDiffers tells a list of another
    // length (nothing compared).
    bool Refresh(LegacyAgent::LegacyServerInfo& agent, LegacyAgent::LegacyServerInfo& result, bool& countDiffers);
    uint32_t FetchDetails(LegacyAgent::LegacyServerInfo& agent, LegacyAgent::LegacyServerInfo& result);
    // Position-by-position comparison (false for lists of different length).
    static bool Compare(const LegacyAgent::LegacyServerInfo& agent, const LegacyAgent::LegacyServerInfo& legacy,
                        LegacyAgent::LegacyServerInfo& result);

    CWriteCGI* cgi() const { return m_cgi.get(); }

private:
    uint32_t FetchBasic(LegacyAgent::LegacyServerInfo& legacy);

    std::unique_ptr<CWriteCGI> m_cgi;
    IServerEntityNotify* m_sink = nullptr;
    AutonomyConnectInfo m_connect;
    std::atomic<bool> m_stop{false};
};

class CCrossMatch : public ICrossMatchCallBack {
public:
    static constexpr int32_t kExchange = 28;
    static constexpr int32_t kAskChannels = 0;
    static constexpr int32_t kReadAgain = 1;
    static constexpr int32_t kChanges = 3000;
    static constexpr uint32_t kNoCache = 0xD4401200;

    explicit CCrossMatch(const AutonomyConnectInfo& connect);
    ~CCrossMatch() override;
    CCrossMatch(const CCrossMatch&) = delete;
    CCrossMatch& operator=(const CCrossMatch&) = delete;

    uint32_t Init(const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy);
    void SetNotify(IServerEntityNotify* sink);
    // One job at a time: a request while a job runs is dropped.
    void RequestCrossMatch() override;
    // The agent's answer to kAskChannels, on the job's thread.
    bool OnCrossMatchData(LegacyAgent::LegacyServerInfo& agent, LegacyAgent::LegacyServerInfo& result);
    // Cancels the requests in flight, waits for the job, frees the cache.
    uint32_t Stop();

    bool Running() const;
    int JobsStarted() const { return m_jobs.load(); }
    CChannelCache* cache() const { return m_cache.get(); }

private:
    void RunCrossMatch();
    void EndJob();

    AutonomyConnectInfo m_connect;
    IServerEntityNotify* m_sink = nullptr;
    std::unique_ptr<CChannelCache> m_cache;
    bool m_running = false; // guarded by m_mutex
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::atomic<int> m_jobs{0};
};
