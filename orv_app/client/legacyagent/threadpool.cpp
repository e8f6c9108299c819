/*
 * Worker threads loop in run(), starting tasks in the order enqueue() queued them, until the
 * destructor sets m_stop and joins them.
 */
#include "threadpool.h"

#include <chrono>

ThreadPool& ThreadPool::instance()
{
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool()
{
    m_workers.reserve(kWorkers);
    // Workers enter run() at once, so the members it uses must stay declared before m_workers.
    for (int i = 0; i < kWorkers; ++i)
        m_workers.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // Waiting tasks are destroyed unrun; the joins below still wait for running ones.
        m_queue.clear();
    }
    m_wake.notify_all();
    for (auto& t : m_workers)
        t.join();
}

bool ThreadPool::enqueue(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return false;
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

void ThreadPool::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_stop && m_queue.empty())
                m_wake.wait_for(lock, std::chrono::seconds(1));
            if (m_stop)
                return;
            // Moved out under the lock but called after its release, so a long task holds up
            // neither enqueue() nor other workers.
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A task's failure is its own; the worker goes on.
        }
    }
}
