// The engine's one reading of the steady clock: an arbitrary origin, so only
// differences between readings mean something. Statistics, presentation
// schedules, play start times and the reference clock all read it here.
#pragma once

#include <chrono>
#include <cstdint>

namespace zplayer {

inline int64_t SteadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline int64_t SteadyClockMs()
{
    return SteadyClockNs() / 1000000;
}

} // namespace zplayer
