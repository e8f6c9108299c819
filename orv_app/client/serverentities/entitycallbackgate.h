// Moves an agent callback onto the thread of the entity that owns the agent.
// Agent callbacks come from the agent's REST callers and from the process-wide
// notification thread; an entity handles every one on its own thread. A call
// from elsewhere is queued with a copy of its data and the generation it was
// queued under, and runs only if the entity still accepts callbacks and no
// Stop came in between (Stop advances the generation), even when a later Run
// accepts again.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <utility>

class EntityCallbackGate {
public:
    explicit EntityCallbackGate(QObject* context) : m_context(context) {}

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
        const uint64_t queuedUnder = m_generation.load();
        QMetaObject::invokeMethod(
            m_context,
            [this, queuedUnder, fn = std::forward<Fn>(fn)]() mutable {
                if (m_accepting.load() && m_generation.load() == queuedUnder)
                    fn();
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    QObject* m_context;
    std::atomic<bool> m_accepting{false};
    std::atomic<uint64_t> m_generation{0};
};
