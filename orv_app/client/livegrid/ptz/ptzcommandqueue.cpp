#include "livegrid/ptz/ptzcommandqueue.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

int PtzCommandQueue::enqueue(PtzCommandPtr cmd)
{
    int removed = 0;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_commands.begin(); it != m_commands.end();) {
            const PtzCommand& q = **it;
            if (q.pressed && q.type == cmd->type && q.channelId == cmd->channelId) {
                it = m_commands.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        m_commands.append(std::move(cmd));
    }
    m_wake.wakeAll();
    return removed;
}

PtzCommandPtr PtzCommandQueue::takeLocked(bool* coalesced, int* pending)
{
    if (coalesced)
        *coalesced = false;
    if (m_commands.isEmpty()) {
        if (pending)
            *pending = 0;
        return nullptr;
    }
    PtzCommandPtr taken = m_commands.takeFirst();
    while (!m_commands.isEmpty()) {
        const PtzCommand& head = *m_commands.first();
        if (head.channelId != taken->channelId || head.type != taken->type || head.pressed != taken->pressed)
            break;
        taken = m_commands.takeFirst();
        if (coalesced)
            *coalesced = true;
    }
    if (pending)
        *pending = int(m_commands.size());
    return taken;
}

PtzCommandPtr PtzCommandQueue::takeNext(bool* coalesced, int* pending)
{
    QMutexLocker lock(&m_mutex);
    return takeLocked(coalesced, pending);
}

PtzCommandPtr PtzCommandQueue::waitAndTake(const std::atomic<bool>& stop, int ms, bool* coalesced, int* pending)
{
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer deadline(ms);
    while (m_commands.isEmpty() && !stop.load() && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
    return takeLocked(coalesced, pending);
}

void PtzCommandQueue::wake()
{
    // Taking the lock orders the wake after a waiter's look at the stop flag.
    QMutexLocker lock(&m_mutex);
    m_wake.wakeAll();
}

void PtzCommandQueue::clear()
{
    QMutexLocker lock(&m_mutex);
    m_commands.clear();
}

int PtzCommandQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_commands.size());
}
