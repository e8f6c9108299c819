#include "threadcalls.h"

#include <QThread>

namespace sessionbox {

ThreadCalls::ThreadCalls(QThread* thread) : m_thread(thread)
{
    moveToThread(thread);
    connect(this, &ThreadCalls::wake, this, &ThreadCalls::drain, Qt::QueuedConnection);
}

ThreadCalls::~ThreadCalls()
{
    // The thread has ended: its last look at the queue (after the last
    // waited call returned) is ordered before the deletion by this lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

void ThreadCalls::runAndWait(const std::function<void()>& f)
{
    if (QThread::currentThread() == m_thread) {
        f();
        return;
    }
    auto call = std::make_shared<Call>();
    call->f = f;
    call->waited = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    lock.unlock();
    emit wake();
    lock.lock();
    m_done.wait(lock, [&] { return call->done; });
}

void ThreadCalls::post(std::function<void()> f)
{
    auto call = std::make_shared<Call>();
    call->f = std::move(f);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    emit wake();
}

void ThreadCalls::drain()
{
    // One wake-up may find several calls (or none: an earlier one took them).
    for (;;) {
        std::shared_ptr<Call> call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call->f();
        std::lock_guard<std::mutex> lock(m_mutex);
        call->done = true;
        call->f = nullptr;
        if (call->waited)
            m_done.notify_all();
    }
}

} // namespace sessionbox
