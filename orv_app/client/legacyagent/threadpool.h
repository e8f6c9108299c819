// The process-wide pool of 32 worker threads that runs the legacy queries and
// cross matches. Made on first use, joined at program exit; a task holds its
// worker for all its requests. Tasks queued after the pool stopped are
// dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
public:
    static constexpr int kWorkers = 32;

    static ThreadPool& instance();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues the task at the end and wakes one worker; false once stopped.
    bool enqueue(std::function<void()> task);

private:
    ThreadPool();
    void run();

    std::mutex m_mutex; // guards m_queue and m_stop
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};
