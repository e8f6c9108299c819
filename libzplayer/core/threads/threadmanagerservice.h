// Creator and keeper of every long-lived engine thread. A creator gets an
// IManagedThread handle to name, prioritise and join its thread; a handle
// dropped without Join is joined by the manager's service thread once the
// thread has finished. Stop waits, with a bound, until every managed thread
// has been released and has ended.
#pragma once

#include "core/utils/log_utils.h"

#include <condition_variable>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zplayer {

class IManagedThread {
public:
    virtual ~IManagedThread() = default;
    // Stores the name (not null) and names the running thread.
    virtual void SetName(const char* name) = 0;
    // Applies the level (unknown levels as Normal) while the thread runs and
    // records it; false when the thread does not run or the system refuses.
    virtual bool SetPriority(int level) = 0;
    // Waits for the task (its exception is logged, not rethrown), then for the
    // thread. Must not be called from the thread itself (see IsCurrent).
    virtual void Join() = 0;
    // True when called on the managed thread itself.
    virtual bool IsCurrent() const = 0;
    // Called by creators once naming and priority are set; does nothing.
    virtual void Ready() = 0;
};

class CThreadManagerService {
public:
    // The process-wide manager (never destroyed before process exit).
    static CThreadManagerService& GetInstance();

    // 0 started, 1 already running, ZCOM_E_FAILED when the thread cannot start.
    int32_t Start();
    // Ends the service thread after it has joined every managed thread, or
    // after the join bound has passed (remaining threads are logged and left
    // running). Must not be called from the service thread.
    void Stop();

    // Runs task on a new managed thread; empty while stopping or on failure.
    std::shared_ptr<IManagedThread> CreateThread(std::packaged_task<void()> task);

    // Longest time Stop waits for managed threads (default 10000 ms).
    void SetStopJoinTimeoutMs(unsigned ms);

    size_t ManagedThreadCount() const;

    class CManagedThread;

private:
    CThreadManagerService();
    void ServiceLoop();
    // Joins and destroys every collectable, finished thread. Caller holds m_mutex.
    void CollectLocked();
    void LogRemainingLocked();

    CLogger m_log{"thd_mgr_srv"};
    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_cv;
    std::thread m_serviceThread;
    bool m_stopping = false;
    unsigned m_stopJoinTimeoutMs = 10000;
    std::list<CManagedThread*> m_threads; // creation order, owned
};

} // namespace zplayer
