// Timing decisions of the caching live player's presentation, as a table of
// clock readings against a latched time base.
#include "livecache/livestreamschedule.h"

#include <gtest/gtest.h>

using namespace zplayer;

namespace {

// Clock readings and time stamps here are nanoseconds, so a millisecond count times kMs gives
// them.
constexpr int64_t kMs = 1000000;
constexpr int64_t C = 10000 * kMs; // clock time of the latch
constexpr int64_t F = 50000 * kMs; // time stamp of the latching frame

// The remaining fields keep their defaults, and the waiting rows rely on time control being on by
// default.
ScheduleParams Latched()
{
    ScheduleParams p;
    p.clockBaseNs = C;
    p.frameBaseNs = F;
    return p;
}

} // namespace

TEST(LiveCacheSchedule, DecisionsAgainstTheLatchedBase)
{
    ScheduleParams off = Latched();
    off.enabled = false;
    const ScheduleParams unlatched;
    const ScheduleParams on = Latched();
    struct Case {
        const char* name;
        ScheduleParams params;
        int64_t frame, now, lastFrame, lastDue;
        bool catchUp;
        ScheduleStep step;
        // A frame is due at C + (frame - F) - 2 ms: a stamp of F + 1000 ms gives C + 998 ms. Rows
        // with another step hold 0 here, which is not compared.
        int64_t due; // when waiting
        // Due time minus now, so for the 7000 ms jump 6998 - 0 = 6998, and for the backward one
        // -6000 - 2 = -6002. The last row is 4997 ms ahead and still waits.
        int64_t offsetMs = 0;
    } cases[] = {
        {"time control off", off, F + 1000 * kMs, C, kScheduleUnset, kScheduleUnset, true, ScheduleStep::PresentNow, 0},
        {"base not latched", unlatched, F + 1000 * kMs, C, kScheduleUnset, kScheduleUnset, true,
         ScheduleStep::PresentNow, 0},
        {"early frame waits, 2 ms lead", on, F + 1000 * kMs, C + 500 * kMs, kScheduleUnset, kScheduleUnset, true,
         ScheduleStep::WaitUntil, C + 998 * kMs},
        {"latching frame is due at once", on, F, C + 1 * kMs, kScheduleUnset, kScheduleUnset, true,
         ScheduleStep::PresentNow, 0},
        {"at most 100 ms late: at once", on, F + 1000 * kMs, C + 1098 * kMs, F + 900 * kMs, C + 1000 * kMs, true,
         ScheduleStep::PresentNow, 0},
        // 300 ms late: the 100 ms interval shrinks by 3000/3300 from the last due time.
        {"300 ms late is paced", on, F + 1000 * kMs, C + 1298 * kMs, F + 900 * kMs, C + 1250 * kMs, true,
         ScheduleStep::WaitUntil, C + 1250 * kMs + 90909090},
        // Lateness beyond the 3000 ms span counts as 3000: factor 1/2.
        {"4 s late halves the interval", on, F + 1000 * kMs, C + 4998 * kMs, F + 900 * kMs, C + 4960 * kMs, true,
         ScheduleStep::WaitUntil, C + 5010 * kMs},
        {"audio is never paced late", on, F + 1000 * kMs, C + 1298 * kMs, F + 900 * kMs, C + 1250 * kMs, false,
         ScheduleStep::PresentNow, 0},
        {"paced time already passed", on, F + 1000 * kMs, C + 1298 * kMs, F + 900 * kMs, C + 1100 * kMs, true,
         ScheduleStep::PresentNow, 0},
        {"equal time stamps are not paced", on, F + 1000 * kMs, C + 1298 * kMs, F + 1000 * kMs, C + 1250 * kMs, true,
         ScheduleStep::PresentNow, 0},
        {"forward jump resets the base", on, F + 7000 * kMs, C, kScheduleUnset, kScheduleUnset, true,
         ScheduleStep::ResetAndPresent, 0, 6998},
        {"backward jump resets the base", on, F - 6000 * kMs, C, F, C, true, ScheduleStep::ResetAndPresent, 0, -6002},
        {"just inside the tolerance", on, F + 5001 * kMs, C + 2 * kMs, kScheduleUnset, kScheduleUnset, true,
         ScheduleStep::WaitUntil, C + 4999 * kMs},
    };
    for (const Case& c : cases) {
        // Late rows follow the same sum: at C + 1298 ms a frame due at C + 998 ms is 300 ms late.
        // With the last due time at C + 1100 ms the paced time is about C + 1191 ms, already
        // behind now, so the frame goes out at once.
        const ScheduleDecision d = DecideSchedule(c.params, c.frame, c.now, c.lastFrame, c.lastDue, c.catchUp);
        EXPECT_EQ(d.step, c.step) << c.name;
        if (c.step == ScheduleStep::WaitUntil) {
            EXPECT_EQ(d.dueNs, c.due) << c.name;
        }
        if (c.step == ScheduleStep::ResetAndPresent) {
            EXPECT_EQ(d.offsetMs, c.offsetMs) << c.name;
        }
    }
}

TEST(LiveCacheSchedule, CatchUpStepsNeverExceedOneSecond)
{
    // A 4 s gap between time stamps while late: half of it would be 2 s.
    const ScheduleDecision d = DecideSchedule(Latched(), F + 4000 * kMs, C + 4200 * kMs, F + 0, C + 3500 * kMs, true);
    ASSERT_EQ(d.step, ScheduleStep::WaitUntil);
    // Due at C + 3998 ms, the frame is 202 ms late, and the shrunk interval would still be about
    // 3747 ms. The cap makes it 1000 ms after C + 3500 ms, which is ahead of now and therefore a
    // wait.
    EXPECT_EQ(d.dueNs, C + 4500 * kMs);
}

TEST(LiveCacheSchedule, AbnormalOffsetLineAtMostOnceAnHour)
{
    // The function is given just a time, so it remembers the last granted slot between calls and
    // the order of these four matters. Exactly 3600 s is still refused, and a refusal does not
    // restart the hour, or the call at 3601 s would fail too.
    const int64_t t0 = 123 * kMs;
    EXPECT_TRUE(TakeAbnormalOffsetLogSlot(t0));
    EXPECT_FALSE(TakeAbnormalOffsetLogSlot(t0 + 1000 * kMs));
    EXPECT_FALSE(TakeAbnormalOffsetLogSlot(t0 + int64_t{3600} * 1000 * kMs));
    EXPECT_TRUE(TakeAbnormalOffsetLogSlot(t0 + int64_t{3601} * 1000 * kMs));
}
