// Worker thread with one synchronous request slot: a sender stores a request
// and blocks until the thread completes it.
#pragma once

#include "core/threads/threadmanagerservice.h"

#include <zcom/result_codes.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zplayer {

enum WorkerRequest : int32_t {
    WORKER_REQ_NONE = 0,
    WORKER_REQ_INIT = 1,
    WORKER_REQ_RUN = 2,
    WORKER_REQ_PAUSE = 3,
    WORKER_REQ_STOP = 4,
};

inline const char* WorkerRequestName(int32_t id)
{
    switch (id) {
    case WORKER_REQ_NONE: return "None";
    case WORKER_REQ_INIT: return "Init";
    case WORKER_REQ_RUN: return "Run";
    case WORKER_REQ_PAUSE: return "Pause";
    case WORKER_REQ_STOP: return "Stop";
    default: return "Unknown";
    }
}

class CWorkerThread {
public:
    virtual ~CWorkerThread() = default;

    // Starts the thread on `main` and hands it the Init request; the result
    // of Init, or the failure to make the thread.
    int32_t StartWithInit(const std::string& name, int priority, std::function<void()> main)
    {
        const int32_t rc = StartThread(name, priority, std::move(main));
        if (rc < 0)
            return rc;
        return SendRequest(WORKER_REQ_INIT);
    }

    // 0 started, 1 a thread exists, ZCOM_E_FAILED when none could be made.
    int32_t StartThread(const std::string& name, int priority, std::function<void()> main)
    {
        std::lock_guard handleLock(m_handleMutex);
        if (m_thread)
            return ZCOM_S_FALSE;
        m_thread = CThreadManagerService::GetInstance().CreateThread(std::packaged_task<void()>(std::move(main)));
        if (!m_thread)
            return ZCOM_E_FAILED;
        m_thread->SetName(name.c_str());
        m_thread->SetPriority(priority);
        m_thread->Ready();
        return 0;
    }

    int32_t SendRequest(int32_t id, const void* data = nullptr, size_t size = 0)
    {
        std::lock_guard handleLock(m_handleMutex);
        if (!m_thread)
            return ZCOM_E_FAIL;
        std::future<int32_t> done;
        {
            std::lock_guard lock(m_workerMutex);
            m_request = id;
            m_requestData.assign(static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + (data ? size : 0));
            m_promise = std::make_shared<std::promise<int32_t>>();
            done = m_promise->get_future();
        }
        m_cv.notify_all();
        return done.get();
    }

    // Posts Stop without waiting for its completion, then joins the thread.
    void PostStopAndJoin()
    {
        std::shared_ptr<IManagedThread> thread;
        {
            std::lock_guard handleLock(m_handleMutex);
            if (m_thread) {
                std::lock_guard lock(m_workerMutex);
                m_request = WORKER_REQ_STOP;
                m_requestData.clear();
                m_promise = std::make_shared<std::promise<int32_t>>();
                m_cv.notify_all();
            }
            thread = std::move(m_thread);
        }
        if (thread)
            thread->Join();
    }

    // Posts Stop without waiting for it, unless the thread has `ended`; a
    // sender still waiting for an earlier request is answered ZCOM_E_ABORT
    // rather than left with a broken promise. Returns the thread's handle,
    // for the caller to join or let go (the thread manager collects it).
    std::shared_ptr<IManagedThread> PostStopRequest(const bool& ended)
    {
        std::lock_guard handleLock(m_handleMutex);
        std::lock_guard lock(m_workerMutex);
        if (!ended) {
            if (m_promise)
                m_promise->set_value(ZCOM_E_ABORT);
            m_request = WORKER_REQ_STOP;
            m_requestData.clear();
            m_promise.reset();
        }
        m_cv.notify_all();
        return std::move(m_thread);
    }

    bool StopThread()
    {
        std::shared_ptr<IManagedThread> thread;
        {
            std::lock_guard handleLock(m_handleMutex);
            thread = std::move(m_thread);
        }
        if (!thread)
            return true;
        thread->Join();
        return false;
    }

    bool SetThreadPriority(int priority)
    {
        std::lock_guard handleLock(m_handleMutex);
        return m_thread && m_thread->SetPriority(priority);
    }
    bool HasThread()
    {
        std::lock_guard handleLock(m_handleMutex);
        return m_thread != nullptr;
    }

protected:
    // Worker side, first thing in the thread's main: waits for the Init
    // request, failing any other request sent before it, and returns with
    // `lock` (on m_workerMutex) still held so the thread can set itself up
    // before it completes Init.
    void WaitForInit(std::unique_lock<std::recursive_mutex>& lock)
    {
        for (;;) {
            m_cv.wait(lock, [this] { return m_request != WORKER_REQ_NONE; });
            if (m_request == WORKER_REQ_INIT)
                return;
            CompleteRequest(ZCOM_E_FAIL);
        }
    }

    // Worker side, m_workerMutex held.
    void CompleteRequest(int32_t result)
    {
        std::lock_guard lock(m_workerMutex);
        m_request = WORKER_REQ_NONE;
        m_requestData.clear();
        if (m_promise) {
            m_promise->set_value(result);
            m_promise.reset();
        }
    }
    int64_t RequestInt64() const
    {
        int64_t v = 0;
        if (m_requestData.size() >= 8)
            std::memcpy(&v, m_requestData.data(), 8);
        return v;
    }

    std::recursive_mutex m_handleMutex;
    std::recursive_mutex m_workerMutex;
    std::condition_variable_any m_cv;
    int32_t m_request = WORKER_REQ_NONE;
    std::vector<uint8_t> m_requestData;
    std::shared_ptr<std::promise<int32_t>> m_promise;
    std::shared_ptr<IManagedThread> m_thread;
};

} // namespace zplayer
