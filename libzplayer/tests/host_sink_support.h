// The COM side of a host's event and stream sink, for the tests that load
// libzplayer.so with dlopen as a host does: both interfaces answered by one
// object, and a plain reference count the tests read to see that the player
// let go of the sink. A test's sink adds the events and samples it records.
#pragma once

#include <zplayer/playerinterfaces.h>
#include <zplayer/sampleinterfaces.h>

#include <atomic>
#include <cstdint>

namespace hosttest {

class HostSinkBase : public zplayer::IQMediaEvent, public zplayer::IQMediaPlayerStreamSink2 {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (*iid == zplayer::IQMediaEvent::kIid)
            *out = static_cast<zplayer::IQMediaEvent*>(this);
        else if (*iid == zplayer::IQMediaPlayerStreamSink2::kIid)
            *out = static_cast<zplayer::IQMediaPlayerStreamSink2*>(this);
        else {
            *out = nullptr;
            return ZCOM_E_NOINTERFACE;
        }
        AddRef();
        return 0;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    std::atomic<uint32_t> refs{0};
};

} // namespace hosttest
