// What the tests of the on-device speech and sound-event engines share: tone
// blocks, the engine bundle's folder, and a marker run on an engine's thread.
#pragma once

#include "clienttestsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>

namespace enginetest {

// `seconds` of a 440 Hz tone at `rate`, mono 16-bit; amplitude 0 is silence.
inline QByteArray tone(double seconds, double amplitude, int rate = 16000)
{
    const int n = int(std::lround(seconds * rate));
    QByteArray pcm(n * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<int16_t *>(pcm.data());
    for (int i = 0; i < n; ++i)
        out[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
    return pcm;
}

// Feeds `seconds` of tone in 100 ms blocks.
template <typename Engine>
void feed(Engine &engine, double seconds, double amplitude, int rate = 16000)
{
    for (double t = 0; t + 1e-9 < seconds; t += 0.1)
        engine.feedPcm(tone(0.1, amplitude, rate), rate);
}

// Runs `action` on the engine's thread after everything queued to it so far.
// Its data is handed over under our own lock: Qt's queue orders the event
// only inside Qt, which a thread checker cannot see.
class WorkerMarker : public QObject {
public:
    explicit WorkerMarker(std::function<void()> action)
    {
        std::lock_guard lock(m_mutex);
        m_action = std::move(action);
    }
    void post(QThread *thread)
    {
        moveToThread(thread);
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool hit() const { return m_hit.load(std::memory_order_acquire); }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        std::function<void()> action;
        {
            std::lock_guard lock(m_mutex);
            action = std::move(m_action);
        }
        if (action)
            action();
        m_hit.store(true, std::memory_order_release);
        return true;
    }

private:
    std::mutex m_mutex;
    std::function<void()> m_action;
    std::atomic<bool> m_hit{false};
};

// True once the engine's worker has handled everything queued to it before
// this call and the results it handed back were delivered here.
inline bool drainWorker(QThread *engineThread)
{
    auto *marker = new WorkerMarker({});
    marker->post(engineThread);
    const bool done = orvtest::waitFor([&] { return marker->hit(); }, 60000);
    if (done)
        delete marker;
    // The results were queued to this thread before the marker ran.
    QCoreApplication::processEvents();
    return done;
}

} // namespace enginetest
