// Timing helpers of the Qt benchmarks: milliseconds of repeated calls as
// median and worst, and an event loop turned until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace orvtest {

struct MsFigures {
    double median = 0;
    double worst = 0;
};

// Median and worst of `ms` (an empty list gives zeros).
inline MsFigures msFigures(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// Milliseconds of `call` over `rounds` calls.
inline MsFigures timeCalls(int rounds, const std::function<void()>& call)
{
    std::vector<double> ms;
    ms.reserve(size_t(std::max(rounds, 0)));
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        call();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return msFigures(std::move(ms));
}

// Turns the event loop until `done` holds, with no time limit: a benchmark
// waits for its own answers.
inline void pumpUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::yield();
    }
}

} // namespace orvtest
