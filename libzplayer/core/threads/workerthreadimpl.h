// The request templates of every commanded engine thread, and the timer that
// wakes such a thread.
//
// CWorkerThreadImpl<T> gives the thread one synchronous request slot: a
// caller posts a request id with a few bytes and blocks until the thread
// answers with a 32-bit result. CMediaStreamThreadImpl<T> adds the status,
// the start time and the common protocol (1 initialise, 2 run with an int64,
// 3 pause, 4 stop). T derives from std::enable_shared_from_this<T>, is owned
// by a shared pointer and supplies `void Run()`.
//
// Lock order: request lock before state lock. The worker takes only the state
// lock, so a caller blocked in SendRequest never blocks the worker. Both locks
// are recursive (the worker answers while holding the state lock), hence the
// condition_variable_any.
#pragma once

#include "core/threads/threadmanagerservice.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace zplayer {

enum MediaStreamRequest : int32_t {
    MSR_NONE = 0,
    MSR_INITIALIZE = 1,
    MSR_RUN = 2, // 8 bytes: one int64
    MSR_PAUSE = 3,
    MSR_STOP = 4,
};

inline const char* MediaStreamRequestName(int32_t id)
{
    switch (id) {
    case MSR_NONE: return "None";
    case MSR_INITIALIZE: return "Init";
    case MSR_RUN: return "Run";
    case MSR_PAUSE: return "Pause";
    case MSR_STOP: return "Stop";
    default: return "Unknown";
    }
}

inline constexpr int32_t kWorkerUnknownRequest = static_cast<int32_t>(0xD1000001u);
inline constexpr int32_t kWorkerNotRunning = static_cast<int32_t>(0xD100FFFFu);
inline constexpr int32_t kWorkerNoThread = static_cast<int32_t>(0xD1000008u);

template <class T> class CWorkerThreadImpl {
public:
    // 0 started, 1 a thread is already held, 0xD1000008 when the thread
    // manager gives none.
    int32_t StartThread(const char* name, int priority)
    {
        std::lock_guard requestLock(*m_requestLock);
        if (m_thread)
            return 1;
        std::shared_ptr<T> self = static_cast<T*>(this)->shared_from_this();
        {
            std::lock_guard lock(*m_stateLock);
            m_running = true;
        }
        std::packaged_task<void()> task([self] {
            self->Run();
            self->RunReturned();
        });
        m_thread = CThreadManagerService::GetInstance().CreateThread(std::move(task));
        if (!m_thread) {
            std::lock_guard lock(*m_stateLock);
            m_running = false;
            return kWorkerNoThread;
        }
        m_thread->SetName(name);
        m_thread->SetPriority(priority);
        m_thread->Ready();
        return 0;
    }

    // Starts the thread and sends it the initialise request: the request's
    // result, or the failure to make the thread.
    int32_t StartWithInit(const char* name, int priority)
    {
        const int32_t rc = StartThread(name, priority);
        if (rc < 0)
            return rc;
        return SendRequest(MSR_INITIALIZE);
    }

    // Joins the thread (the owner has sent the stop request first): 0 after
    // the join, 1 when no thread was held. Called on the thread itself (an
    // owner stopping from a callback the thread makes), it gives up the
    // handle instead, as ReleaseThread does: the thread ends once the call
    // returns to its loop and the thread manager joins it then.
    int32_t StopThread()
    {
        std::shared_ptr<IManagedThread> thread;
        {
            std::lock_guard requestLock(*m_requestLock);
            thread = std::move(m_thread);
        }
        if (!thread)
            return 1;
        if (!thread->IsCurrent())
            thread->Join();
        return 0;
    }

    // Gives up the thread handle without joining; the thread manager joins
    // the thread once it has ended.
    void ReleaseThread()
    {
        std::lock_guard requestLock(*m_requestLock);
        m_thread.reset();
    }

    // Blocks until the worker answers. 0xD100FFFF when no thread is held or
    // its Run has returned: nothing is posted then.
    int32_t SendRequest(int32_t id, const void* data = nullptr, size_t size = 0)
    {
        std::lock_guard requestLock(*m_requestLock);
        if (!m_thread)
            return kWorkerNotRunning;
        AwaitPosted();
        std::future<int32_t> result;
        {
            std::lock_guard lock(*m_stateLock);
            if (!m_running)
                return kWorkerNotRunning;
            Post(id, data, size);
            result = m_promise->get_future();
        }
        m_wakeUp.notify_one();
        return result.get();
    }

    // Posts a request without waiting for its answer; false when no thread
    // runs.
    bool PostRequest(int32_t id, const void* data = nullptr, size_t size = 0)
    {
        std::lock_guard requestLock(*m_requestLock);
        if (!m_thread)
            return false;
        AwaitPosted();
        {
            std::lock_guard lock(*m_stateLock);
            if (!m_running)
                return false;
            Post(id, data, size);
            m_posted = m_promise->get_future();
        }
        m_wakeUp.notify_one();
        return true;
    }

    // Posts the stop request without waiting for its answer, then joins the
    // thread.
    void PostStopAndJoin()
    {
        PostRequest(MSR_STOP);
        StopThread();
    }

    bool HasThread()
    {
        std::lock_guard requestLock(*m_requestLock);
        return m_thread != nullptr;
    }

    // The running thread's priority level: false only when the system
    // refused it (a thread made later takes its level when it starts).
    bool ChangePriority(int priority)
    {
        std::lock_guard requestLock(*m_requestLock);
        return !m_thread || m_thread->SetPriority(priority);
    }

protected:
    CWorkerThreadImpl(std::recursive_mutex* requestLock, std::recursive_mutex* stateLock)
        : m_requestLock(requestLock), m_stateLock(stateLock)
    {
    }
    ~CWorkerThreadImpl() = default;

    // Worker side; the state lock may already be held.
    void CompleteRequest(int32_t result)
    {
        std::lock_guard lock(*m_stateLock);
        m_pendingRequest = MSR_NONE;
        m_requestData.clear();
        if (m_promise) {
            m_promise->set_value(result);
            m_promise.reset();
        }
    }

    // Worker side, first thing in Run: waits for the initialise request,
    // answering any other request 0xD100FFFF, and returns with `lock` (on the
    // state lock) still held so the thread can prepare itself before it
    // answers.
    void WaitForInitialise(std::unique_lock<std::recursive_mutex>& lock)
    {
        for (;;) {
            m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
            if (m_pendingRequest == MSR_INITIALIZE)
                return;
            CompleteRequest(kWorkerNotRunning);
        }
    }

    int64_t RequestInt64() const
    {
        int64_t v = 0;
        if (m_requestData.size() >= sizeof v)
            std::memcpy(&v, m_requestData.data(), sizeof v);
        return v;
    }

    // Worker side, after `Run` returns: later requests fail at once, and a
    // request posted in between is answered so nobody waits forever.
    void RunReturned()
    {
        std::lock_guard lock(*m_stateLock);
        m_running = false;
        if (m_pendingRequest != MSR_NONE)
            CompleteRequest(kWorkerNotRunning);
    }

    std::recursive_mutex* m_requestLock;
    std::recursive_mutex* m_stateLock;
    std::condition_variable_any m_wakeUp;
    std::shared_ptr<IManagedThread> m_thread;
    int32_t m_pendingRequest = MSR_NONE;
    std::vector<uint8_t> m_requestData;
    std::shared_ptr<std::promise<int32_t>> m_promise;

private:
    // A request posted without waiting is answered before the next one goes
    // in (the worker answers it, or RunReturned does). Request lock held.
    void AwaitPosted()
    {
        if (m_posted.valid())
            m_posted.get();
    }

    void Post(int32_t id, const void* data, size_t size)
    {
        m_pendingRequest = id;
        if (data && size)
            m_requestData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        else
            m_requestData.clear();
        m_promise = std::make_shared<std::promise<int32_t>>();
    }

    bool m_running = false;
    std::future<int32_t> m_posted;
};

template <class T> class CMediaStreamThreadImpl : public CWorkerThreadImpl<T> {
public:
    int32_t GetStatus()
    {
        std::lock_guard lock(m_stateMutex);
        return m_status;
    }

protected:
    CMediaStreamThreadImpl() : CWorkerThreadImpl<T>(&m_requestMutex, &m_stateMutex) {}
    ~CMediaStreamThreadImpl() = default;

    std::recursive_mutex m_requestMutex;
    std::recursive_mutex m_stateMutex;
    int64_t m_startTime = 0;
    int32_t m_status = 0; // 0 stopped, 1 running, 2 paused
};

// A steady timer whose expiry raises a flag and wakes one waiter of its
// target condition. Held by a shared pointer (its handlers keep it alive).
// Owners wait with a deadline and test the flag after every wake-up; before
// they go away they call Release, so a handler already queued on the io
// thread touches nothing of theirs.
template <class Condition> class signal_flag_timer : public std::enable_shared_from_this<signal_flag_timer<Condition>> {
public:
    signal_flag_timer(boost::asio::io_context& io, Condition* target)
        : m_timer(io, std::chrono::steady_clock::time_point::max()), m_target(target)
    {
    }

    void ExpiresAfter(uint32_t ms)
    {
        const auto now = std::chrono::steady_clock::now();
        const auto limit = std::chrono::steady_clock::time_point::max();
        const auto span = std::chrono::milliseconds(ms);
        const auto expiry = (limit - now < span) ? limit : now + span;
        std::lock_guard lock(m_mutex);
        m_timer.cancel();
        m_timer.expires_at(expiry);
        m_expiry = expiry;
        m_timer.async_wait([self = this->shared_from_this()](const boost::system::error_code& ec) {
            if (ec == boost::asio::error::operation_aborted)
                return;
            std::lock_guard lock(self->m_mutex);
            if (std::chrono::steady_clock::now() < self->m_expiry)
                return; // armed again for later
            self->m_flag = true;
            if (self->m_target)
                self->m_target->notify_one();
        });
    }

    void Cancel()
    {
        std::lock_guard lock(m_mutex);
        m_timer.cancel();
        m_expiry = std::chrono::steady_clock::time_point::max();
    }

    // Cancels and forgets the target.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_timer.cancel();
        m_expiry = std::chrono::steady_clock::time_point::max();
        m_target = nullptr;
    }

    bool Flag()
    {
        std::lock_guard lock(m_mutex);
        return m_flag;
    }
    void ClearFlag()
    {
        std::lock_guard lock(m_mutex);
        m_flag = false;
    }

private:
    std::mutex m_mutex; // the handler runs on an io thread, the owner elsewhere
    boost::asio::steady_timer m_timer;
    std::chrono::steady_clock::time_point m_expiry = std::chrono::steady_clock::time_point::max();
    bool m_flag = false;
    Condition* m_target;
};

template <class Condition>
std::shared_ptr<signal_flag_timer<Condition>> MakeSignalFlagTimer(boost::asio::io_context& io, Condition* target)
{
    return std::make_shared<signal_flag_timer<Condition>>(io, target);
}

} // namespace zplayer
