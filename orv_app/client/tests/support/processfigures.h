// Figures of this process for the benchmarks: /proc/self/status fields
// (VmRSS in KiB, Threads) and the calling thread's CPU time.
#pragma once

#include <ctime>
#include <fstream>
#include <string>

namespace orvtest {

inline long statusField(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::atol(line.c_str() + k.size());
    return -1;
}

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

} // namespace orvtest
