#pragma once

// The queue between a PTZ controller (GUI thread) and its worker thread.
//
// Lock: `m_mutex` guards `m_commands`; the worker waits on `m_wake` with the
// same mutex, so a command appended while it decides to sleep is never missed.
// Standard mutex and condition variable: the thread checker sees their
// hand-over, which it cannot in a Qt build without its instrumentation.
// Records are immutable once queued and shared by reference count, so a taken
// command is sent without the lock.
//
// The queue is shared by the controller and its worker: when the controller
// lets a worker go it keeps the queue with that worker (which still sends the
// stops in it) and starts a fresh one for the next worker.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

struct PtzCommand {
    int type = 0;          // ZoltPtzControler::PTZPanelButtonType value
    bool pressed = false;  // true = start (button pressed), false = stop
    QString channelId;     // the channel at the time of queuing
    bool continuous = false;
    bool continuousX = false;
};
using PtzCommandPtr = std::shared_ptr<const PtzCommand>;

class PtzCommandQueue {
public:
    // Appends `cmd` after removing the queued starts of the same channel and
    // button; returns how many were removed. A queued stop is never removed.
    int enqueue(PtzCommandPtr cmd);

    // The head, or null when empty. A run of identical commands at the head
    // is taken as its newest one (`coalesced` set when any was dropped).
    PtzCommandPtr takeNextCommand(bool* coalesced = nullptr, int* pending = nullptr);

    // Waits at most `ms` while the queue is empty and `stop` is false, then
    // takes the next command (null when there is none).
    PtzCommandPtr waitAndTake(const std::atomic<bool>& stop, int ms, bool* coalesced, int* pending);

    // Wakes a waiting worker (after its stop flag was raised).
    void wake();
    void clear();
    int size() const;

private:
    PtzCommandPtr takeLocked(bool* coalesced, int* pending);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<PtzCommandPtr> m_commands; // guarded by m_mutex
};
