// Waiting helpers shared by every test program of the client. A test that
// waits for work done on another thread, or for a queued signal, spins here:
// the calling thread's events are delivered while it waits, so slots and
// deleteLater calls meant for it run.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <thread>

namespace orvtest {

// True as soon as `cond` holds; false when it still does not after `ms`.
inline bool waitFor(const std::function<bool()>& cond, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// Delivers the calling thread's events for `ms`.
inline void pump(int ms)
{
    waitFor([] { return false; }, ms);
}

} // namespace orvtest
