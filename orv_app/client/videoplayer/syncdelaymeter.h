// How late a synchronised recording's frames arrive against the group clock.
// Fed once per shown frame from the engine's decoder thread; `restart` may be
// called from any thread (play, seek and rate changes make old figures stale).
#pragma once

#include <atomic>
#include <cstdint>

class SyncDelayMeter {
public:
    struct Report {
        enum Kind { None, OverSpeed, UnderSpeed } kind = None;
        int64_t delay = 0;     // mean delay of the block, ms
        double delayRate = 0;  // over-speed: how fast the delay grows, ms per ms
    };

    // Takes the frame's delay (ms; negative when the frame is behind its
    // schedule) at steady-clock time `nowMs`. Every ten frames the block mean
    // is compared with the previous one: a lasting fall below -100 ms means
    // the group plays faster than this member decodes, a mean above 9 ms that
    // does not fall means it could go faster (at most one such report per 4 s).
    Report add(int64_t delay, int64_t nowMs);
    void restart() { m_restart = true; }

private:
    static constexpr int kBlock = 10;
    std::atomic<bool> m_restart{true};
    int64_t m_block[kBlock] = {};
    int m_count = 0;
    int64_t m_previousMean = 0;
    // The run of falling means: entries, their sum, when it began.
    int m_runLength = 0;
    int64_t m_runSum = 0;
    int64_t m_runStart = 0;
    int64_t m_lastUnderSpeed = 0;
};
