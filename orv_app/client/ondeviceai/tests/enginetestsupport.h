// What the tests of the on-device speech and sound-event engines share: tone
// blocks, the engine bundle's folder, and a marker run on an engine's thread.
#pragma once

#include "clienttestsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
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

// The lock every marker is handed over under: constant-initialised, so no
// thread races its construction.
inline std::mutex &markerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Runs `action` on the engine's thread after everything queued to it so far.
// Qt's queue orders the event only inside Qt, which a thread checker cannot
// see: the marker is published under our own lock before it is posted and
// taken under it, and its code never touches the event Qt made.
class WorkerMarker : public QObject {
public:
    explicit WorkerMarker(std::function<void()> action) : m_action(std::move(action)) {}
    void post(QThread *thread)
    {
        moveToThread(thread);
        {
            std::lock_guard lock(markerMutex());
            m_posted = true;
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool hit() const { return m_hit.load(std::memory_order_acquire); }

protected:
    void customEvent(QEvent *) override
    {
        std::function<void()> action;
        {
            std::lock_guard lock(markerMutex());
            if (m_posted)
                action = std::move(m_action);
        }
        if (action)
            action();
        m_hit.store(true, std::memory_order_release);
    }

private:
    std::function<void()> m_action;
    bool m_posted = false;
    std::atomic<bool> m_hit{false};
};

// Holds an engine's thread, so that the blocks fed meanwhile pile up, until
// release().
class WorkerHold {
public:
    explicit WorkerHold(QThread *engineThread)
        : m_open(m_gate.get_future().share()), m_marker(new WorkerMarker([open = m_open] { open.wait(); }))
    {
        m_marker->post(engineThread);
    }
    ~WorkerHold()
    {
        release();
        // Deleted once it ran; one that never ran stays (its thread may still
        // reach it).
        if (orvtest::waitFor([&] { return m_marker->hit(); }, 60000))
            delete m_marker;
    }
    WorkerHold(const WorkerHold &) = delete;
    WorkerHold &operator=(const WorkerHold &) = delete;
    void release()
    {
        if (!m_released)
            m_gate.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_gate;
    std::shared_future<void> m_open;
    WorkerMarker *m_marker;
    bool m_released = false;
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

// Destroys an engine during a load that lasts and checks that it detaches:
// the engine folder's first library is a FIFO, so the worker's load (which
// hashes it) lasts until the test writes and closes it. The detached worker
// then finishes with nobody listening, and its thread deletes itself.
template <typename Engine, typename Config>
void expectDetachDuringALongLoad(Config config, const QString &detachWarning)
{
    QTemporaryDir engineDir;
    const QString fifo = engineDir.filePath(QStringLiteral("libonnxruntime.so"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    config.engineDir = QFile::encodeName(engineDir.path());
    orvtest::LogCapture log(QtWarningMsg);
    QPointer<QThread> thread;
    bool readyReached = false;
    int writer = -1;
    {
        auto *engine = new Engine;
        QObject::connect(engine, &Engine::ready, [&] { readyReached = true; });
        engine->start(config);
        thread = engine->workerThread();
        // The load is under way once the worker opened the FIFO to read.
        ASSERT_TRUE(orvtest::waitFor(
            [&] {
                writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                return writer >= 0;
            },
            60000));
        engine->feedPcm(tone(0.1, 0.5), 16000);
        delete engine; // returns after the 2 s wait
    }
    EXPECT_EQ(log.count(detachWarning), 1);
    ASSERT_FALSE(thread.isNull());
    EXPECT_TRUE(thread->isRunning());

    EXPECT_EQ(::write(writer, "not a library", 13), ssize_t(13));
    ::close(writer);
    ASSERT_TRUE(orvtest::waitFor([&] { return thread.isNull(); }, 60000));
    EXPECT_EQ(log.count("[SherpaEngineLoader] checksum mismatch on " + fifo), 1);
    EXPECT_FALSE(readyReached);
}

} // namespace enginetest
