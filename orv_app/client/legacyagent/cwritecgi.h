// The legacy agent's client of the read CGIs of a legacy server: one GET per
// request on a private copy of its connection record, the reply handed back
// as text for the parsers. Requests may run on several threads at once;
// CancelAllRequests ends every transfer in flight.
#pragma once

#include "ifederatebox.h"
#include "legacytransport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLogDumper;

class CWriteCGI {
public:
    // Result codes of Init.
    static constexpr uint32_t kNoRecord = 0xD4401200;   // the connection record cannot be made
    static constexpr uint32_t kNoHandle = 0xD4300108;   // the record has no transfer handle
    static constexpr uint32_t kInitFailed = 0xD4401405; // any other set-up failure

    explicit CWriteCGI(const AutonomyConnectInfo& connect);
    virtual ~CWriteCGI();
    CWriteCGI(const CWriteCGI&) = delete;
    CWriteCGI& operator=(const CWriteCGI&) = delete;

    uint32_t Init(const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy);
    bool SetLogDumper(const std::shared_ptr<CLogDumper>& log);

    uint32_t QuerySystemParam(std::string& reply);
    // The reply carries the cameras' credentials: the log shows its length only.
    uint32_t QueryInitInfo(std::string& reply);
    uint32_t QueryQuickStatus(std::string& reply);
    uint32_t QueryChannelStatus(std::string& reply);
    uint32_t QueryMultiStreamInfo(std::string& reply);
    uint32_t QueryCameraCapability(std::string& reply);
    uint32_t QueryAutoCruising(int32_t channelIndex, std::string& reply);
    uint32_t QueryLensDefaultTable(std::string& reply);
    uint32_t QueryLensUserTable(std::string& reply);
    uint32_t QueryDewarpSetting(int32_t channelIndex, std::string& reply);
    // start and end as the caller formats them ("%Y%m%d", "%Y%m%d%H%M%S").
    uint32_t QueryRecordingDates(int32_t channelIndex, const std::string& start, const std::string& end,
                                 std::string& reply);
    uint32_t QueryRecordingIntervals(int32_t channelIndex, const std::string& start, const std::string& end,
                                     std::string& reply);

    // Cancels every request in flight and waits until all have returned, at
    // most the drain limit (10 s unless set).
    void CancelAllRequests();
    void SetDrainLimit(std::chrono::milliseconds limit) { m_drainLimit = limit; }
    // Requests in flight now (tests).
    size_t PendingCount() const;

private:
    struct Request {
        const char* path;
        std::string query;
        bool credentials;
        const char* userAgent;
        uint32_t noConnection;
        uint32_t failure;
        CRestConnectInfo::ReplyLog replyLog = CRestConnectInfo::ReplyLog::Whole;
    };
    uint32_t Run(const Request& request, std::string& reply);
    std::string SidPart() const;

    AutonomyConnectInfo m_connect;
    std::shared_ptr<CRestConnectInfo> m_info;
    mutable std::mutex m_mutex; // guards m_pending
    std::condition_variable m_drained;
    std::vector<std::shared_ptr<CRestConnectInfo>> m_pending;
    std::chrono::milliseconds m_drainLimit{10000};
};
