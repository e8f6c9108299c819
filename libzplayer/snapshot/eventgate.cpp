/*
 * Delivers events to a single client sink without holding the lock during the call. Fire takes a
 * reference on the sink and raises the in-flight count under the mutex, calls the sink unlocked,
 * then lowers the count and wakes waiters at zero. SetSink and Close swap the pointer under the
 * same mutex and wait for that zero. A per-thread list of gates lets WaitIdle recognise a caller
 * that is itself inside a delivery.
 */
#include "snapshot/eventgate.h"

#include <zcom/result_codes.h>

namespace zplayer {
namespace {
// Gates whose callback this thread is inside (nested deliveries of several
// services are possible).
thread_local int t_depth = 0;
thread_local const EventGate* t_gates[8] = {};

bool InsideCallbackOf(const EventGate* gate)
{
    for (int i = 0; i < t_depth && i < 8; ++i)
        if (t_gates[i] == gate)
            return true;
    return false;
}
} // namespace

EventGate::~EventGate()
{
    Close();
}

void EventGate::WaitIdle(std::unique_lock<std::mutex>& lock)
{
    if (!InsideCallbackOf(this))
        m_idle.wait(lock, [this] { return m_inFlight == 0; });
}

ZRESULT EventGate::SetSink(IQUnknown* sink)
{
    IQMediaEvent* next = nullptr;
    // A successful query leaves a reference that the gate now owns and gives back when the sink is
    // replaced or closed.
    if (sink && (sink->QueryInterface(&IQMediaEvent::kIid, reinterpret_cast<void**>(&next)) < 0 || !next))
        return ZCOM_E_INVALIDARG;
    IQMediaEvent* old = nullptr;
    {
        std::unique_lock lock(m_mutex);
        old = m_sink;
        m_sink = next;
        if (old)
            WaitIdle(lock);
    }
    // Released after unlocking, so client code never runs under the mutex.
    if (old)
        old->Release();
    return ZCOM_S_OK;
}

void EventGate::Close()
{
    IQMediaEvent* old = nullptr;
    {
        std::unique_lock lock(m_mutex);
        m_owner = nullptr;
        old = m_sink;
        m_sink = nullptr;
        WaitIdle(lock);
    }
    if (old)
        old->Release();
}

void EventGate::Fire(uint32_t id, const void* data, const std::function<void()>& before)
{
    IQUnknown* owner = nullptr;
    IQMediaEvent* sink = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_owner || !m_sink)
            return;
        owner = m_owner;
        sink = m_sink;
        sink->AddRef();
        ++m_inFlight;
    }
    if (before)
        before();
    if (t_depth < 8)
        t_gates[t_depth] = this;
    ++t_depth;
    sink->OnEvent(owner, id, data, 0);
    --t_depth;
    sink->Release();
    std::lock_guard lock(m_mutex);
    if (--m_inFlight == 0)
        m_idle.notify_all();
}

} // namespace zplayer
