// IQReferenceClock: the engine's monotonic time base in nanoseconds.
#pragma once

#include <zcom/iqunknown.h>

namespace zplayer {

struct IQReferenceClock : IQUnknown {
    ZCOM_INTERFACE_ID("10DAA55C-31AF-4189-9C08-9D127E58428D");

    // Stores 1 / 1000000000 (one tick is a nanosecond); ZCOM_E_POINTER for a null pointer.
    virtual ZRESULT GetResolution(uint64_t* numerator, uint64_t* denominator) = 0;
    // Steady clock in ns; arbitrary origin, only differences mean something.
    virtual int64_t GetTime() = 0;

protected:
    ~IQReferenceClock() = default;
};

inline constexpr ZIID IID_IQReferenceClock = IQReferenceClock::kIid;

} // namespace zplayer
