#include "livecache/livestreamschedule.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zplayer {

namespace {
constexpr int64_t kMs = 1000000;
constexpr int64_t kLead = 2 * kMs; // frames are shown this much early
constexpr int64_t kLateThreshold = 100 * kMs;
constexpr int64_t kMaxCatchUpStep = 1000 * kMs;
constexpr int64_t kAbnormalLogInterval = int64_t{3600} * 1000 * kMs;

std::atomic<int64_t> g_lastAbnormalLog{0};
} // namespace

ScheduleDecision DecideSchedule(const ScheduleParams& p, int64_t t, int64_t now, int64_t lastFrameNs, int64_t lastDueNs,
                                bool catchUp)
{
    ScheduleDecision d;
    // Without a latched base there is nothing to pace against.
    if (!p.enabled || p.clockBaseNs == kScheduleUnset || p.frameBaseNs == kScheduleUnset)
        return d;
    const int64_t due = p.clockBaseNs + (t - p.frameBaseNs) - kLead;
    const int64_t distance = now > due ? now - due : due - now;
    if (distance >= p.maxOffsetMs * kMs) {
        d.step = ScheduleStep::ResetAndPresent;
        d.offsetMs = (due - now) / kMs;
        return d;
    }
    if (now < due) {
        d.step = ScheduleStep::WaitUntil;
        d.dueNs = due;
        return d;
    }
    if (catchUp && lastDueNs != kScheduleUnset && p.overflowMarginMs > 0 && now - due > kLateThreshold &&
        t > lastFrameNs) {
        const int64_t span = p.overflowMarginMs * kMs;
        const int64_t late = std::min(now - due, span);
        const double shortened =
            static_cast<double>(t - lastFrameNs) * static_cast<double>(span) / static_cast<double>(span + late);
        const int64_t step = std::min(static_cast<int64_t>(shortened), kMaxCatchUpStep);
        const int64_t paced = lastDueNs + step;
        if (paced > now) {
            d.step = ScheduleStep::WaitUntil;
            d.dueNs = paced;
        }
    }
    return d;
}

bool TakeAbnormalOffsetLogSlot(int64_t now)
{
    int64_t last = g_lastAbnormalLog.load();
    for (;;) {
        if (last != 0 && now - last <= kAbnormalLogInterval)
            return false;
        if (g_lastAbnormalLog.compare_exchange_weak(last, now == 0 ? 1 : now))
            return true;
    }
}

} // namespace zplayer
