#pragma once
// Busy share of all processors between two calls.

#include <QString>

class CCpuUsage {
public:
    // The proc folder read from now on ("/proc" unless a test passes a tree of
    // its own); forgets the previous reading.
    static void setProcRoot(const QString& root);
    // Busy percentage (0..100, rounded) of all processors since the previous
    // call; 0 on the first call, which only records the counters, when no time
    // has passed, and when the counters cannot be read (logged). The previous
    // reading is process-wide.
    static int sample();
};
