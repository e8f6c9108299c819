// Timing decisions of the caching live player's presentation: when a decoded
// frame is due against the latched time base, how late frames catch up and
// when a jump of the stream's time stamps resets the base. Pure functions of
// their inputs, so the decoder threads and the tests share one rule.
#pragma once

#include "core/clock/steadyclock.h"
#include "live/livemediastreamplayerbase.h"

#include <cstdint>
#include <functional>
#include <limits>

namespace zplayer {

constexpr int64_t kScheduleUnset = std::numeric_limits<int64_t>::max();

// Steady clock in nanoseconds. The players take one at construction; tests
// hand in a clock of their own (default: SteadyClockNs).
using ScheduleClock = std::function<int64_t()>;

enum class ScheduleStep {
    PresentNow,      // show at once
    ResetAndPresent, // time stamps jumped: reset the time base, show at once
    WaitUntil,       // wait until dueNs, then show
};

struct ScheduleDecision {
    ScheduleStep step = ScheduleStep::PresentNow;
    int64_t dueNs = 0;
    int64_t offsetMs = 0; // due - now, for the jump log line
};

// frameNs: the frame's time stamp in nanoseconds. lastFrameNs / lastDueNs:
// time stamp and due time of the thread's last presented frame (kScheduleUnset
// before the first). catchUp: the late-frame pacing applies (video thread).
ScheduleDecision DecideSchedule(const ScheduleParams& params, int64_t frameNs, int64_t nowNs, int64_t lastFrameNs,
                                int64_t lastDueNs, bool catchUp);

// True when the process-wide abnormal-offset line may be written now (the
// first time, then at most once an hour across every caching player).
bool TakeAbnormalOffsetLogSlot(int64_t nowNs);

} // namespace zplayer
