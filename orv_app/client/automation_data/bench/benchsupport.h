#pragma once
// What the data benchmarks share: the median of timed runs and a heartbeat
// on the GUI thread whose longest gap is the longest stall while it ran.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace orvbench {

inline double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns.empty() ? 0.0 : double(ns[ns.size() / 2]) / 1e6;
}

// A 10 ms timer on the GUI thread: the largest gap between two of its ticks
// since start().
class Heartbeat {
public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_beats++ > 0)
                m_longest = std::max(m_longest, m_clock.elapsed());
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_beats = 0;
        m_timer.start(10);
        m_clock.start();
    }
    void stop() { m_timer.stop(); }
    qint64 longestGapMs() const { return m_longest; }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    int m_beats = 0;
};

} // namespace orvbench
