// The longest time the GUI thread did not come back to its event loop, for
// the benchmarks: a timer asks to run every few milliseconds and the longest
// gap between two of its beats (or from the last beat to stop(), a call
// still holding the thread) is the stall. An optional hook runs at each beat
// for figures sampled beside it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace orvtest {

class GuiStallMeter {
public:
    explicit GuiStallMeter(int beatMs = 5) : m_beatMs(beatMs)
    {
        m_timer.setInterval(beatMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
            ++m_beats;
            if (m_onBeat)
                m_onBeat(now / 1000000);
        });
    }
    // `onBeat` gets the milliseconds since start.
    void start(std::function<void(qint64)> onBeat = {})
    {
        m_onBeat = std::move(onBeat);
        m_lastNs = m_longestNs = 0;
        m_beats = 0;
        m_clock.start();
        m_timer.start();
    }
    // The longest gap since start, in milliseconds.
    double stop()
    {
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs);
        m_timer.stop();
        return longestMs();
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    long beats() const { return m_beats; }
    int beatMs() const { return m_beatMs; }

private:
    const int m_beatMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0, m_longestNs = 0;
    long m_beats = 0;
    std::function<void(qint64)> m_onBeat;
};

} // namespace orvtest
