#pragma once
// Busy share of all processors between two calls.

#include <QString>

class CCpuUsage {
public:
    // `processorCount`: logical processors the client's share is spread over
    // (0: this machine's).
    explicit CCpuUsage(int processorCount = 0);
    virtual ~CCpuUsage() = default;

    // The client process's share of all processors (0..100, truncated) since
    // the previous call, from its user and kernel time in <proc>/self/stat;
    // 0 on the first call, after the process changed (fork), when no time
    // has passed and when the figures cannot be read (the next call starts
    // over then).
    int processUsage();

    // The proc folder read from now on ("/proc" unless a test passes a tree of
    // its own); forgets the previous reading.
    static void setProcRoot(const QString& root);
    // Busy percentage (0..100, rounded) of all processors since the previous
    // call; 0 on the first call, which only records the counters, when no time
    // has passed, and when the counters cannot be read (logged). The previous
    // reading is process-wide.
    static int sample();

private:
    quint32 m_processId = 0;
    int m_processorCount = 1;
    qint64 m_lastSampleTime = 0;  // wall clock, 100-ns units
    qint64 m_lastProcessTime = 0; // process time per processor, 100-ns units
};
