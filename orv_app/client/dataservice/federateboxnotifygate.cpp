/*
 * Passes box notices on to a target through a gate that can be shut while notices are still
 * arriving. A registry under its own mutex maps each target address to its open gate and owns the
 * gates; each gate has a second mutex for its target pointer and its count of notices inside. The
 * notice methods all go through forward, which enters, calls the target unlocked and leaves. close
 * first takes the gate out of the registry and then drains it, and the registry's mutex is
 * released before the gate's is taken, so the two are never held together.
 */
#include "dataservice/federateboxnotifygate.h"

#include <QMutex>

#include <memory>
#include <unordered_map>
#include <vector>

namespace {
// Every gate ever opened, held from pointers that are never freed: boxes on
// their way out may call one after its service and the program's static
// objects are gone, and the leak checker sees them as reachable.
struct Gates {
    QMutex mutex;
    // Only grows: close takes a gate out of the map below but leaves it here.
    std::vector<std::unique_ptr<FederateBoxNotifyGate>> all;
    // Only gates not yet closed, so a new target at a reused address does not meet the old one's
    // gate.
    std::unordered_map<IFederateBoxNotify*, FederateBoxNotifyGate*> open;
};
Gates& gates()
{
    // The language makes this initialisation thread-safe, so the first calls may come from several
    // threads at once.
    static auto* g = new Gates;
    return *g;
}
} // namespace

IFederateBoxNotify* FederateBoxNotifyGate::of(IFederateBoxNotify* target)
{
    if (!target)
        return nullptr;
    Gates& g = gates();
    QMutexLocker lock(&g.mutex);
    // An unseen target gets a null entry here, and the reference lets the new gate be written into
    // it without a second lookup.
    FederateBoxNotifyGate*& gate = g.open[target];
    if (!gate) {
        // The constructor is private, so std::make_unique could not call it.
        g.all.emplace_back(new FederateBoxNotifyGate(target));
        gate = g.all.back().get();
    }
    return gate;
}

void FederateBoxNotifyGate::close(IFederateBoxNotify* target)
{
    FederateBoxNotifyGate* gate = nullptr;
    {
        Gates& g = gates();
        QMutexLocker lock(&g.mutex);
        const auto it = g.open.find(target);
        // A target without an open gate, including one closed before, returns at once.
        if (it == g.open.end())
            return;
        gate = it->second;
        g.open.erase(it);
    }
    std::unique_lock lock(gate->m_mutex);
    // Cleared under the mutex that forward reads it under: a notice has either counted itself in
    // already and is waited for, or finds null and is dropped.
    gate->m_target = nullptr;
    // The wait gives up the mutex while it sleeps, so notices inside can count themselves out. It
    // must not be reached from within a notice of the same target: that notice stays counted and
    // the wait would not end.
    gate->m_left.wait(lock, [gate] { return gate->m_inside == 0; });
}

template <class Call> uint32_t FederateBoxNotifyGate::forward(Call&& call)
{
    IFederateBoxNotify* target;
    {
        std::lock_guard lock(m_mutex);
        target = m_target;
        if (!target)
            return 0;
        ++m_inside;
    }
    // The local copy stays usable even if close clears m_target meanwhile, because close does not
    // return before this call has counted itself out. The count falls only when the call returns,
    // so a target must not throw.
    const uint32_t result = call(target);
    {
        std::lock_guard lock(m_mutex);
        if (--m_inside == 0)
            m_left.notify_all();
    }
    return result;
}

uint32_t FederateBoxNotifyGate::OnArdunConnected()
{
    return forward([](IFederateBoxNotify* t) { return t->OnArdunConnected(); });
}

uint32_t FederateBoxNotifyGate::OnArdunDisconnected()
{
    return forward([](IFederateBoxNotify* t) { return t->OnArdunDisconnected(); });
}

uint32_t FederateBoxNotifyGate::OnArdunConnectFail()
{
    return forward([](IFederateBoxNotify* t) { return t->OnArdunConnectFail(); });
}

uint32_t FederateBoxNotifyGate::OnFederateBoxDataReady(ArdunAgentData::ArdunServerInfo* info)
{
    return forward([info](IFederateBoxNotify* t) { return t->OnFederateBoxDataReady(info); });
}

uint32_t FederateBoxNotifyGate::OnRecordingCodecInfoReady(const ArdunAgentData::LongResponseData::TimelineList* list)
{
    return forward([list](IFederateBoxNotify* t) { return t->OnRecordingCodecInfoReady(list); });
}

uint32_t FederateBoxNotifyGate::OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList* list)
{
    return forward([list](IFederateBoxNotify* t) { return t->OnLogReceived(list); });
}

uint32_t FederateBoxNotifyGate::OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList* list)
{
    return forward([list](IFederateBoxNotify* t) { return t->OnChannelStatusReceived(list); });
}

uint32_t FederateBoxNotifyGate::OnErrorCode(const FederateErrorRecord* error)
{
    return forward([error](IFederateBoxNotify* t) { return t->OnErrorCode(error); });
}

uint32_t FederateBoxNotifyGate::OnServerObjectUpdated(const ArdunAgentData::ClientOsdDataObj* osd)
{
    return forward([osd](IFederateBoxNotify* t) { return t->OnServerObjectUpdated(osd); });
}

uint32_t FederateBoxNotifyGate::OnSearchResult(const ArdunAgentData::IvaInfoObj* result)
{
    return forward([result](IFederateBoxNotify* t) { return t->OnSearchResult(result); });
}

uint32_t
FederateBoxNotifyGate::OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj* result)
{
    return forward([result](IFederateBoxNotify* t) { return t->OnExportByServerResult(result); });
}

uint32_t FederateBoxNotifyGate::OnSidChanged(const ArdunAgentData::DarosTokenData* tokens)
{
    return forward([tokens](IFederateBoxNotify* t) { return t->OnSidChanged(tokens); });
}

uint32_t FederateBoxNotifyGate::OnServiceSubjectAdded(const std::string& a, const std::string& b, const std::string& c,
                                                      bool added)
{
    // Capturing by reference is enough, since the lambda runs before forward returns.
    return forward([&](IFederateBoxNotify* t) { return t->OnServiceSubjectAdded(a, b, c, added); });
}

uint32_t FederateBoxNotifyGate::OnLocalMultiServerNotify(const LocalMultiServerNotice* notice)
{
    return forward([notice](IFederateBoxNotify* t) { return t->OnLocalMultiServerNotify(notice); });
}
