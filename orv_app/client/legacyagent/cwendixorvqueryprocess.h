// The small request maker between CRuledOrv and its legacy agent: each query
// sends one request of one kind under a fresh request text, and the owner
// keeps here which kinds have arrived (marks 2 to 7; mark 1 names 3 to 7 at
// once, for writing only). The results come back to the owner through the
// agent's IServerEntityNotify, not through this object.
#pragma once

#include "iserverentity.h"

#include <atomic>
#include <cstdint>

class CWendixORVQueryProcess {
public:
    // The marks the owner uses.
    enum Mark : int32_t {
        kAllMarks = 1, // marks 3 to 7 (write only)
        kAccessRight = 3,
        kQuickData = 4,
        kPtzList = 5,
        kFisheyeSupport = 6,
    };
    static constexpr uint32_t kNoTarget = 0xFFFFFFFF;

    // agent: not owned, may be null (every query then answers kNoTarget).
    explicit CWendixORVQueryProcess(IServerEntity* agent);
    virtual ~CWendixORVQueryProcess();
    CWendixORVQueryProcess(const CWendixORVQueryProcess&) = delete;
    CWendixORVQueryProcess& operator=(const CWendixORVQueryProcess&) = delete;

    void SetMark(int32_t index, uint8_t value);
    uint8_t GetMark(int32_t index) const;

    uint32_t QueryAccessRight();
    uint32_t QueryQuickData();
    uint32_t QueryRealtimeChannelStatus();
    uint32_t QueryPtzList();
    uint32_t QueryFisheyeSupport();
    // Asks the agent's fisheye entity to read the dewarp settings again.
    uint32_t QueryFisheyeSetting();

private:
    uint32_t Query(int32_t type, int32_t subCode);

    std::atomic<uint8_t> m_marks[6]; // marks 2 to 7
    IServerEntity* m_agent;
};
