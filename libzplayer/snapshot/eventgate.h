// The path from a snapshot service to its client's IQMediaEvent sink: owner
// and sink swapped under a mutex, events delivered outside it, and every
// change of sink (or the service's end) waiting until an event already being
// delivered has returned, because client sinks are not counted objects that
// would stay alive on their own. A change made from inside the callback does
// not wait for itself.
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/playerinterfaces.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zplayer {

class EventGate {
public:
    explicit EventGate(IQUnknown* owner) : m_owner(owner) {}
    ~EventGate();
    EventGate(const EventGate&) = delete;
    EventGate& operator=(const EventGate&) = delete;

    // Null removes the sink. ZCOM_E_INVALIDARG (old sink kept) when the sink
    // has no IQMediaEvent.
    ZRESULT SetSink(IQUnknown* sink);
    // Owner and sink gone; no event afterwards.
    void Close();
    // Delivers one event (size 0) when both owner and sink are set; `before`
    // runs first, outside the lock (the log line of the event).
    void Fire(uint32_t id, const void* data, const std::function<void()>& before = {});

private:
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_idle;
    IQUnknown* m_owner;
    IQMediaEvent* m_sink = nullptr;
    int m_inFlight = 0;
};

} // namespace zplayer
