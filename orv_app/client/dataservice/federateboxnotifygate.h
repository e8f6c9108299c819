// Stands between the session boxes and the data service as their notify
// target. A box keeps the raw pointer it was given for as long as it lives,
// and a box still being released (its last calls ending, its deletion queued
// to its thread) may outlive the service. The gate forwards every notice
// while the service exists; the service's destructor closes it, waiting for
// the notices inside it to return, and later notices are dropped. A gate is
// never freed, so a box may call it at any time.
#pragma once

#include "ifederatebox.h"

#include <condition_variable>
#include <mutex>

class FederateBoxNotifyGate final : public IFederateBoxNotify {
public:
    // The open gate in front of `target` (made on first use): what a box is
    // given instead of the target itself.
    static IFederateBoxNotify* of(IFederateBoxNotify* target);
    // Forwards nothing to `target` from now on; returns once no notice is
    // inside it. A later `of` with the same address opens a new gate.
    static void close(IFederateBoxNotify* target);

    uint32_t OnArdunConnected() override;
    uint32_t OnArdunDisconnected() override;
    uint32_t OnArdunConnectFail() override;
    uint32_t OnFederateBoxDataReady(ArdunAgentData::ArdunServerInfo* info) override;
    uint32_t OnRecordingCodecInfoReady(const ArdunAgentData::LongResponseData::TimelineList* list) override;
    uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList* list) override;
    uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList* list) override;
    uint32_t OnErrorCode(const FederateErrorRecord* error) override;
    uint32_t OnServerObjectUpdated(const ArdunAgentData::ClientOsdDataObj* osd) override;
    uint32_t OnSearchResult(const ArdunAgentData::IvaInfoObj* result) override;
    uint32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj* result) override;
    uint32_t OnSidChanged(const ArdunAgentData::DarosTokenData* tokens) override;
    uint32_t OnServiceSubjectAdded(const std::string& a, const std::string& b, const std::string& c,
                                   bool added) override;
    uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice* notice) override;

private:
    explicit FederateBoxNotifyGate(IFederateBoxNotify* target) : m_target(target) {}
    template <class Call> uint32_t forward(Call&& call);

    // A notice takes the target and counts itself in under the mutex, then
    // runs unlocked (several box threads at once, and a notice that leads to
    // another on the same thread); close clears the target and waits until
    // the count is back to zero. No lock is held across a notice, so nothing
    // a notice does can wait on the gate, and every step is a lock of ours
    // that a thread checker sees whole (a reader-writer lock of the Qt
    // library is taken and released inside the uninstrumented library,
    // where the tool sees only part of it).
    std::mutex m_mutex;
    std::condition_variable m_left;
    IFederateBoxNotify* m_target;
    int m_inside = 0;
};
