#pragma once
// Busy share of all processors between two calls.

class CCpuUsage {
public:
    // Busy percentage (0..100, rounded) of all processors since the previous
    // call; 0 on the first call, which only records the counters, when no time
    // has passed, and when the counters cannot be read (logged). The previous
    // reading is process-wide.
    static int sample();
};
