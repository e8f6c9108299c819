// The legacy agent's queries: each request of the agent becomes one task on
// the process-wide pool, which sends the legacy CGI requests, reads the
// replies, keeps what later queries reuse and reports to the agent's sink on
// the worker thread. A request of a kind whose task still runs is dropped;
// timelines are never coalesced.
//
// Every task is counted: Close waits until none runs (Cancel first makes
// their transfers end at once), so no task outlives the cache, its request
// client or the agent. A task that finds the cache stopped reports nothing.
#pragma once

#include "cwritecgi.h"
#include "iserverentity.h"
#include "legacyserverinfo.h"
#include "noticereason.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

using LegacyAgent::LegacyServerInfo;
using LegacyAgent::LegacySystemInformation;

class CQueryCache {
public:
    enum Kind { AccessRight, QuickData, PtzList, FisheyeSupport, ChannelStatus, RecordingDates, Timeline,
                FisheyeSetting, KindCount };
    using RangeRequest = std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason19001>;

    static constexpr uint32_t kBadChannelId = 0xD4403101; // channel id without four trailing hex digits

    explicit CQueryCache(const AutonomyConnectInfo& connect);
    ~CQueryCache();
    CQueryCache(const CQueryCache&) = delete;
    CQueryCache& operator=(const CQueryCache&) = delete;

    uint32_t Init(const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy);
    void SetNotify(IServerEntityNotify* sink);
    bool SetLog(const std::shared_ptr<CLogDumper>& log);

    void QueryAccessRight();
    // fresh: read the server's channel blocks again instead of the cached
    // ones (its channels changed).
    void QueryQuickData(bool fresh = false);
    void QueryPtzList();
    void QueryFisheyeSupport();
    void QueryFisheyeSetting();
    void QueryRealtimeChannelStatus();
    void QueryRecordingDate(RangeRequest request);
    void QueryTimeline(RangeRequest request);

    // Stops the cache for good and ends the transfers in flight.
    void Cancel();
    // Stops the cache and waits until no task runs, at most limit; then frees
    // the request client. False when tasks still run after the limit: the
    // caller must then keep the cache alive (it is logged).
    bool Close(std::chrono::milliseconds limit = std::chrono::seconds(100));

    bool IsBusy(Kind kind) const { return m_busy[kind].load(); }
    int RunningTasks() const;

    // The channel number of a legacy channel id (its last four characters as
    // hexadecimal); false for a shorter id or one that does not end in four
    // hex digits.
    static bool ChannelNumberFromId(const std::string& channelId, int32_t& number);

private:
    // Queues body as a task of kind when the kind is free (or is a timeline)
    // and the cache runs.
    void Start(Kind kind, std::function<void()> body, const std::function<void()>& underLock = {});
    void Finish(Kind kind);
    bool Stopped() const { return m_stop.load(); }
    void Report(uint32_t code, const char* message);
    void Notify(LegacyServerInfo& record);
    uint32_t ServerInfoStep(LegacyServerInfo& record, LegacySystemInformation& system);
    uint32_t StartRecord(LegacyServerInfo& record, LegacySystemInformation& system, bool fresh = false);

    void RunAccessRight();
    void RunQuickData(bool fresh);
    void RunPtzList();
    void RunFisheyeSupport();
    void RunFisheyeSetting();
    void RunChannelStatus();
    void RunRecordingDates();
    void RunTimeline(RangeRequest request);

    std::unique_ptr<CWriteCGI> m_cgi;
    AutonomyConnectInfo m_connect;

    mutable std::mutex m_infoMutex; // guards the cached parts below and m_systemText
    LegacySystemInformation m_system;
    ArdunAgentData::ChannelInformation m_channels;
    ArdunAgentData::AccessRightObj m_rights;
    ArdunAgentData::LongResponseData::PtzInfoList m_ptz;
    std::string m_systemText;

    IServerEntityNotify* m_sink = nullptr;
    std::atomic<bool> m_busy[KindCount] = {};
    mutable std::mutex m_jobMutex; // guards m_running, m_pendingCalendar and the queueing
    std::condition_variable m_jobDone;
    int m_running = 0;   // tasks queued or running
    int m_timelines = 0; // of which timelines
    std::atomic<bool> m_stop{false};
    RangeRequest m_pendingCalendar;
};
