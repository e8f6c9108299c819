#pragma once
// Physical memory of the machine and the client's own use of processor time
// and memory, read from a proc folder ("/proc" unless a test passes its own).

#include <QString>
#include <QtGlobal>

struct MemoryStatus {
    bool valid = false;
    int loadPercent = 0; // used share of the total, 0 when the total is 0
    quint64 totalBytes = 0;
    quint64 availableBytes = 0;
    quint64 usedBytes() const { return totalBytes > availableBytes ? totalBytes - availableBytes : 0; }
};

// MemTotal and MemAvailable of meminfo; used = total - available.
MemoryStatus readMemoryStatus(const QString& procRoot = QStringLiteral("/proc"));

struct ProcessUsage {
    bool valid = false;
    double cpuSeconds = 0;          // user plus kernel time of the whole process
    quint64 peakResidentBytes = 0;  // VmHWM
    quint64 virtualBytes = 0;       // VmSize
};

// self/stat (utime, stime) and self/status (VmHWM, VmSize) of the calling process.
ProcessUsage readProcessUsage(const QString& procRoot = QStringLiteral("/proc"));
