// Moves an agent callback onto the thread of the entity that owns the agent.
// Agent callbacks come from the agent's REST callers and from the process-wide
// notification thread; an entity handles every one on its own thread. A call
// from elsewhere is queued with a copy of its data and the generation it was
// queued under, and runs only if the entity still accepts callbacks and no
// Stop came in between (Stop advances the generation), even when a later Run
// accepts again.
//
// The queued calls wait in the gate's own list, under its own lock, and a
// posted event that carries nothing only wakes the entity's thread to run
// them in order. So the hand-over between the threads is one the thread
// checker sees; a functor handed to Qt's queue would be built on one thread,
// run on the other and freed by whichever drops it last, inside a library
// the checker does not see into.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

class EntityCallbackGate {
public:
    explicit EntityCallbackGate(QObject* context) : m_context(context), m_waker(new Waker(this, context)) {}
    EntityCallbackGate(const EntityCallbackGate&) = delete;
    EntityCallbackGate& operator=(const EntityCallbackGate&) = delete;
    // The waker is the context's child and goes with it; a wake-up still
    // posted to it is dropped then.
    ~EntityCallbackGate() { m_waker->gate = nullptr; }

    void accept() { m_accepting.store(true); }
    // Stops accepting and invalidates every call queued so far.
    void close()
    {
        m_accepting.store(false);
        m_generation.fetch_add(1);
    }
    bool accepting() const { return m_accepting.load(); }
    uint64_t generation() const { return m_generation.load(); }
    bool onContextThread() const { return QThread::currentThread() == m_context->thread(); }

    // On the context thread: false, the caller handles the callback at once.
    // Elsewhere: queues fn (dropped when closed) and answers true.
    template <typename Fn> bool marshal(Fn&& fn)
    {
        if (onContextThread())
            return false;
        if (!m_accepting.load())
            return true;
        // Made before the lock is taken: the entity's thread takes it to run
        // the queue before Qt frees the event there, which orders this
        // allocation before that free for the checker as well.
        auto* wake = new QEvent(QEvent::User);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queued.push_back({m_generation.load(), std::function<void()>(std::forward<Fn>(fn))});
        }
        QCoreApplication::postEvent(m_waker, wake);
        return true;
    }

private:
    struct Queued {
        uint64_t generation;
        std::function<void()> fn;
    };
    // Lives on the context's thread (its child, so it moves with it). It
    // never reads the event it gets: any event only means "run the queue".
    class Waker : public QObject {
    public:
        Waker(EntityCallbackGate* owner, QObject* parent) : QObject(parent), gate(owner) {}
        bool event(QEvent*) override
        {
            if (gate)
                gate->runQueued();
            return true;
        }
        EntityCallbackGate* gate;
    };

    // One at a time, so a call that delivers events itself keeps the order.
    void runQueued()
    {
        for (;;) {
            Queued next;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queued.empty())
                    return;
                next = std::move(m_queued.front());
                m_queued.pop_front();
            }
            if (m_accepting.load() && m_generation.load() == next.generation)
                next.fn();
        }
    }

    QObject* m_context;
    Waker* m_waker;
    std::atomic<bool> m_accepting{false};
    std::atomic<uint64_t> m_generation{0};
    std::mutex m_mutex;
    std::deque<Queued> m_queued;
};
