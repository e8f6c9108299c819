/*
 * Passes PTZ button commands from one thread to another and thins them out at both ends. enqueue()
 * drops starts that a newer command outdates, and takeLocked() folds equal commands at the head
 * into one. Both ways of taking go through takeLocked(), so merging is the same with or without a
 * wait.
 */
#include "livegrid/ptz/ptzcommandqueue.h"

#include <chrono>

int PtzCommandQueue::enqueue(PtzCommandPtr cmd)
{
    int removed = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The whole queue is searched, not just its tail: with an Up start waiting, an Up stop
        // removes it and only the stop is sent.
        for (auto it = m_commands.begin(); it != m_commands.end();) {
            const PtzCommand& q = **it;
            if (q.pressed && q.type == cmd->type && q.channelId == cmd->channelId) {
                it = m_commands.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        m_commands.push_back(std::move(cmd));
    }
    m_wake.notify_all();
    return removed;
}

// The caller must hold m_mutex.
PtzCommandPtr PtzCommandQueue::takeLocked(bool* coalesced, int* pending)
{
    if (coalesced)
        *coalesced = false;
    if (m_commands.empty()) {
        if (pending)
            *pending = 0;
        return nullptr;
    }
    PtzCommandPtr taken = std::move(m_commands.front());
    m_commands.pop_front();
    // enqueue() leaves at most one start per channel and button, so a run found here consists of
    // stops.
    while (!m_commands.empty()) {
        const PtzCommand& head = *m_commands.front();
        if (head.channelId != taken->channelId || head.type != taken->type || head.pressed != taken->pressed)
            break;
        taken = std::move(m_commands.front());
        m_commands.pop_front();
        if (coalesced)
            *coalesced = true;
    }
    if (pending)
        *pending = int(m_commands.size());
    return taken;
}

PtzCommandPtr PtzCommandQueue::takeNextCommand(bool* coalesced, int* pending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return takeLocked(coalesced, pending);
}

PtzCommandPtr PtzCommandQueue::waitAndTake(const std::atomic<bool>& stop, int ms, bool* coalesced, int* pending)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Queued commands are still taken after stop is raised.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !m_commands.empty() || stop.load(); });
    return takeLocked(coalesced, pending);
}

void PtzCommandQueue::wake()
{
    // Taking the lock orders the wake after a waiter's look at the stop flag.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_wake.notify_all();
}

void PtzCommandQueue::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.clear();
}

int PtzCommandQueue::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_commands.size());
}
