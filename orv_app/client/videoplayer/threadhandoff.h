#pragma once

// Work handed from one thread to another through Qt: a queued call on an
// object's thread (engine callbacks to the GUI thread), a job on the global
// thread pool (the engine's blocking Stop) or a QtConcurrent task.
//
// Qt orders such a hand-off with locks inside its own library. The carrier
// adds an order of its own that the C++ memory model states in the caller's
// code: a release store when it is built (after its captures are written) and
// an acquire load before it runs or is destroyed. So what the sending thread
// wrote before the hand-off is visibly ordered before the receiving side,
// also to a thread checker that cannot look into an uninstrumented Qt (the
// distribution's build): without it every capture and everything the sender
// touched before would be reported as a race.

#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <optional>
#include <type_traits>
#include <utility>

namespace videoplayer {

template <class F> class HandOff {
public:
    explicit HandOff(F f) : m_f(std::in_place, std::move(f)) { m_sent.store(true, std::memory_order_release); }
    HandOff(HandOff&& other) : m_f((other.received(), std::move(other.m_f)))
    {
        m_sent.store(true, std::memory_order_release);
    }
    HandOff(const HandOff& other) : m_f((other.received(), other.m_f))
    {
        m_sent.store(true, std::memory_order_release);
    }
    HandOff& operator=(const HandOff&) = delete;
    HandOff& operator=(HandOff&&) = delete;
    // A call Qt drops (its object went first) is destroyed unrun, after the
    // same acquire.
    ~HandOff() { received(); }

    // Runs once. The captures go right after the call, on the thread that ran
    // it: Qt may destroy a call that ran on the receiving thread on the thread
    // that sent it (the last of its references may be dropped there), and a
    // capture released there could hold the last reference to what the
    // call's receivers read (a queued signal's bytes), freed after their read
    // in an order only Qt's uninstrumented reference counts state. A call
    // with a result (a pool task's, read through its future) releases what
    // it did before handing the result back.
    auto operator()()
    {
        received();
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            (*m_f)();
            m_f.reset();
            m_sent.store(true, std::memory_order_release);
        } else {
            auto result = (*m_f)();
            m_f.reset();
            m_sent.store(true, std::memory_order_release);
            return result;
        }
    }

private:
    void received() const { (void)m_sent.load(std::memory_order_acquire); }

    std::optional<F> m_f;
    std::atomic<bool> m_sent{false};
};

// Runs f on context's thread from its event loop; dropped with context.
template <class F> void postTo(QObject* context, F&& f)
{
    QMetaObject::invokeMethod(context, HandOff<std::decay_t<F>>(std::forward<F>(f)), Qt::QueuedConnection);
}

// A pool job of ours: allocated, released and acquired in our own code
// (the thread pool's std::function form keeps the callable in a block Qt
// allocates, whose pointer the job would read before any acquire).
template <class F> class PoolJob final : public QRunnable {
public:
    explicit PoolJob(F f) : m_f(std::move(f)) { m_sent.store(true, std::memory_order_release); }
    ~PoolJob() override { (void)m_sent.load(std::memory_order_acquire); }
    void run() override
    {
        (void)m_sent.load(std::memory_order_acquire);
        m_f();
    }

private:
    F m_f;
    std::atomic<bool> m_sent{false};
};

// Runs f on a thread of the global pool.
template <class F> void startOnPool(F&& f)
{
    QThreadPool::globalInstance()->start(new PoolJob<std::decay_t<F>>(std::forward<F>(f)));
}

} // namespace videoplayer
