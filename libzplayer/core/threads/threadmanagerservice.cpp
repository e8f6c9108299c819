#include "core/threads/threadmanagerservice.h"

#include "core/threads/threadutils.h"

#include <zcom/result_codes.h>

#include <log4cplus/logger.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace zplayer {
using namespace zplayer::threadutil;

class CThreadManagerService::CManagedThread : public IManagedThread {
public:
    explicit CManagedThread(CThreadManagerService& mgr) : m_mgr(mgr) {}
    ~CManagedThread() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    void SetName(const char* name) override
    {
        if (!name)
            return;
        std::lock_guard lock(m_mutex);
        m_name = name;
        if (!m_joining && m_thread.joinable())
            SetThreadName(m_thread.native_handle(), m_name);
    }

    bool SetPriority(int level) override
    {
        std::lock_guard lock(m_mutex);
        if (m_joining || !m_thread.joinable())
            return false;
        if (!SetThreadPriorityLevel(m_tid, level)) {
            m_mgr.m_log.Warn("set %s thread proiority %d: fail", m_name.c_str(), level);
            return false;
        }
        m_level = level;
        return true;
    }

    void Join() override
    {
        // One Join at a time; a second caller returns once the first is done.
        std::lock_guard joinLock(m_joinMutex);
        std::string name;
        {
            // From here on the naming and priority calls leave m_thread alone,
            // so the join below is the only one touching it.
            std::lock_guard lock(m_mutex);
            if (m_joining || !m_thread.joinable())
                return;
            m_joining = true;
            name = m_name;
        }
        const unsigned id = static_cast<unsigned>(m_tid);
        m_mgr.m_log.Trace("joining thread %s (#%u, 0x%04x).", name.c_str(), id, id);
        // The task's result is published at thread exit; the thread join
        // orders that publication before the result is read below, without
        // holding m_mutex for the whole wait.
        m_thread.join();
        std::lock_guard lock(m_mutex);
        try {
            m_future.get();
            m_mgr.m_log.Trace("joining thread %s (#%u, 0x%04x): done", name.c_str(), id, id);
        } catch (const std::future_error& e) {
            m_mgr.m_log.Error("catch future_error exception when get %s result: %s", name.c_str(), e.what());
        } catch (const std::exception& e) {
            m_mgr.m_log.Error("catch exception when get %s result: %s", name.c_str(), e.what());
        } catch (...) {
            m_mgr.m_log.Error("catch exception when get %s result: %s", name.c_str(), "...");
        }
    }

    void Ready() override {}

    // m_tid is set before the handle is handed out and never changes.
    bool IsCurrent() const override { return m_tid == CurrentThreadId(); }

    bool Finished()
    {
        std::lock_guard lock(m_mutex);
        return !m_future.valid() || m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    std::string Name()
    {
        std::lock_guard lock(m_mutex);
        return m_name;
    }

    CThreadManagerService& m_mgr;
    std::mutex m_joinMutex; // serialises Join
    std::mutex m_mutex;     // guards m_future, m_name, m_level, m_joining, and m_thread until m_joining
    bool m_joining = false; // set once a Join has begun; m_thread then belongs to it
    std::thread m_thread;
    std::future<void> m_future;
    std::atomic<bool> m_collectable{false};
    std::string m_name;
    pid_t m_tid = 0;
    int m_level = THREAD_PRIORITY_LEVEL_NORMAL;
};

CThreadManagerService& CThreadManagerService::GetInstance()
{
    // Leaked on purpose: threads that outlive a bounded Stop must never meet a
    // destroyed manager at process exit.
    static CThreadManagerService* inst = new CThreadManagerService();
    return *inst;
}

CThreadManagerService::CThreadManagerService()
{
    m_log.Trace("Construct(0x%p)", static_cast<void*>(this));
}

int32_t CThreadManagerService::Start()
{
    m_log.Trace("Start()");
    try {
        std::unique_lock lock(m_mutex);
        if (m_serviceThread.joinable())
            return ZCOM_S_FALSE;
        m_log.Trace("Start: create service thread.");
        m_stopping = false;
        // The loop waits for m_mutex, which is held until naming is done.
        m_serviceThread = std::thread([this] { ServiceLoop(); });
        SetThreadName(m_serviceThread.native_handle(), "thd mgr srv");
        return ZCOM_S_OK;
    } catch (const std::system_error& e) {
        m_log.Error("Start: catch system_error exception: %s, %s (%u)", e.what(), e.code().message().c_str(),
                    static_cast<unsigned>(e.code().value()));
    } catch (const std::exception& e) {
        m_log.Error("Start: catch exception: %s", e.what());
    } catch (...) {
        m_log.Error("Start: catch exception: ...");
    }
    return ZCOM_E_FAILED;
}

void CThreadManagerService::Stop()
{
    m_log.Trace("Stop()");
    std::thread t;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        t.swap(m_serviceThread);
    }
    m_cv.notify_all();
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        t.join();
    }
}

void CThreadManagerService::SetStopJoinTimeoutMs(unsigned ms)
{
    std::lock_guard lock(m_mutex);
    m_stopJoinTimeoutMs = ms;
}

size_t CThreadManagerService::ManagedThreadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

std::shared_ptr<IManagedThread> CThreadManagerService::CreateThread(std::packaged_task<void()> task)
{
    try {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            m_log.Error("create: unexpected cuz stopped!");
            return {};
        }
        auto mt = std::make_unique<CManagedThread>(*this);
        mt->m_future = task.get_future();
        std::promise<pid_t> tidPromise;
        std::future<pid_t> tidFuture = tidPromise.get_future();
        mt->m_thread = std::thread([t = std::move(task), p = std::move(tidPromise)]() mutable {
            p.set_value(CurrentThreadId());
            // The future becomes ready only as the thread exits, so a ready
            // future means the join that follows is immediate.
            t.make_ready_at_thread_exit();
            log4cplus::threadCleanup();
        });
        mt->m_tid = tidFuture.get();
        CManagedThread* raw = mt.release();
        m_threads.push_back(raw);
        return std::shared_ptr<IManagedThread>(raw, [this](IManagedThread* p) {
            auto* m = static_cast<CManagedThread*>(p);
            const unsigned id = static_cast<unsigned>(m->m_tid);
            m_log.Trace("thread %s [#%u, 0x%04x] is collectable.", m->Name().c_str(), id, id);
            m->m_collectable = true;
        });
    } catch (const std::system_error& e) {
        m_log.Error("create: catch system_error exception (%s: %s (%d))", e.what(), e.code().message().c_str(),
                    e.code().value());
    } catch (const std::exception& e) {
        m_log.Error("create: catch exception: %s", e.what());
    } catch (...) {
        m_log.Error("create: catch exception: ...");
    }
    return {};
}

void CThreadManagerService::CollectLocked()
{
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        CManagedThread* m = *it;
        if (m->m_collectable && m->Finished()) {
            delete m; // joins the finished thread
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
}

void CThreadManagerService::LogRemainingLocked()
{
    m_log.Debug("join all managed threads: %u", static_cast<unsigned>(m_threads.size()));
    std::printf("join all managed threads: %u\n", static_cast<unsigned>(m_threads.size()));
    unsigned index = 0;
    for (CManagedThread* m : m_threads) {
        const unsigned id = static_cast<unsigned>(m->m_tid);
        // A creator may still be naming its thread.
        const std::string name = m->Name();
        m_log.Debug("#%u-th managed thread: %s [#%u, 0x%04x]", index, name.c_str(), id, id);
        std::printf("#%u-th managed thread: %s [#%u, 0x%04x]\n", index, name.c_str(), id, id);
        ++index;
    }
    std::fflush(stdout);
}

void CThreadManagerService::ServiceLoop()
{
    if (!SetThreadPriorityLevel(0, THREAD_PRIORITY_LEVEL_LOWEST))
        m_log.Warn("set %s thread proiority %d: fail", "thd mgr srv", THREAD_PRIORITY_LEVEL_LOWEST);
    m_log.Trace("thd mgr srv thd begin");
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_cv.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; }))
            break;
        CollectLocked();
    }

    const size_t n = m_threads.size();
    const unsigned giveUpMs = static_cast<unsigned>(std::min<size_t>(100 * n, 1000));
    m_log.Debug("give up thread control for %u ms.", giveUpMs);
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(giveUpMs));
    lock.lock();

    // A thread whose handle is never released would otherwise hold shutdown
    // for ever; past the bound it is reported and left running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_stopJoinTimeoutMs);
    size_t lastCount = static_cast<size_t>(-1);
    for (;;) {
        CollectLocked();
        if (m_threads.empty())
            break;
        if (m_threads.size() != lastCount) {
            lastCount = m_threads.size();
            LogRemainingLocked();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_log.Error("stop: gave up joining %u managed threads after %u ms.",
                        static_cast<unsigned>(m_threads.size()), m_stopJoinTimeoutMs);
            LogRemainingLocked();
            m_log.Trace("thd mgr srv thd end");
            return;
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lock.lock();
    }
    m_log.Debug("all managed threads are joined.");
    std::printf("all managed threads are joined.\n");
    std::fflush(stdout);
    m_log.Trace("thd mgr srv thd end");
}

} // namespace zplayer
