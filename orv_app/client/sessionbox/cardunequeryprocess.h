// The notice request queue beside one server agent: builds and sends the
// requests for each topic under fresh ids, keeps the server's capability list
// and one loaded flag per topic, and remembers the ids whose replies must be
// matched (echoes of the owner's own changes, pending metadata searches).
// It keeps no backlog: every request goes to the agent at once.
#pragma once

#include "ardunserverinfo.h"
#include "iardunagent.h"

#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>

#include <atomic>
#include <map>
#include <string>

class CArduneQueryProcess : public QObject {
public:
    explicit CArduneQueryProcess(IArdunAgent* agent);

    // Topics: 2 capability list, 3 access right, 4 quick data, 5 PTZ list,
    // 6 fisheye support, 7 projection support, 8 removed channels, 9 metadata,
    // 11 views, 12 e-maps.
    void StoreCapabilityList(const ArdunAgentData::ArdunServerInfo& record);
    void StoreChannelList(const ArdunAgentData::ArdunServerInfo& record);
    bool IsNoticeSupported(int32_t type, int32_t subCode) const;
    bool IsTopicSupported(int32_t topic) const;
    void MarkTopicLoaded(int32_t topic);
    bool IsTopicLoaded(int32_t topic) const;
    void ClearTopicLoaded(int32_t topic);

    void RequestCapabilityList();
    uint32_t RequestQuickData();
    uint32_t RequestChannelInformation();
    uint32_t RequestViewList(int32_t subCode, const std::string& id);
    uint32_t RequestEmapList(int32_t subCode, const std::string& id);
    uint32_t RequestAccessRight();
    uint32_t RequestServerInfo();
    uint32_t RequestServerLoading();
    void RequestPasswordInfo();
    uint32_t RequestTimeInformation(int32_t subCode, const std::string& id);
    uint32_t RequestFisheyeSupport(int32_t subCode);
    uint32_t RequestPtzList();
    uint32_t RequestChannelStatus();
    uint32_t RequestAutonomyList(int32_t subCode, const std::string& id);
    uint32_t RequestRemovedChannelList();
    uint32_t RequestFailoverChannelList();
    void RequestProjectionSupport();
    uint32_t RequestMetadataTypes();
    uint32_t RequestMetadataResource(const std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason6000>& request);

    std::string MakeRequestId(bool registerEcho, int32_t echoCount);
    bool ConsumeEcho(const std::string& requestId);
    int32_t TakePendingMetadataRequest(const std::string& requestId);
    bool HasPendingTimedSearch() const;

    // Owners take request ids as the value after an increment.
    uint32_t NextRequestId() { return ++m_requestCounter; }

    static std::string FreshId();

private:
    uint32_t send(int32_t type, int32_t subCode, const std::string& id);
    uint32_t sendRecord(const std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase>& record);
    std::atomic<uint8_t>* flag(int32_t topic);
    const std::atomic<uint8_t>* flag(int32_t topic) const;

    std::atomic<uint8_t> m_flags[13] = {};
    std::atomic<uint32_t> m_requestCounter{0};
    mutable QMutex m_tableMutex;
    std::map<std::string, int32_t> m_echoTable;
    std::map<std::string, int32_t> m_pendingMetadata;
    mutable QRecursiveMutex m_storeMutex;
    ArdunAgentData::ArdunServerInfo m_stored;
    IArdunAgent* m_agent;
};
