#pragma once

// A job on the global thread pool whose end another thread waits for.
//
// A QFuture's wait is ordered by locks inside the uninstrumented Qt library,
// so a thread checker sees nothing order the job's writes before the
// waiter's next step. Here the job is one of ours (PoolJob: its captures are
// released and acquired in our code) and its end is a flag under a
// std::mutex and condition of ours: once waitForFinished returns, everything
// the job did is visibly ordered before the caller's next step.

#include "videoplayer/threadhandoff.h"

#include <QException>
#include <QFuture>
#include <QFutureInterface>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace videoplayer {

class PoolTask {
public:
    // No job: finished.
    PoolTask() = default;

    template <class F> static PoolTask start(F&& f)
    {
        PoolTask task;
        task.m_state = std::make_shared<State>();
        startOnPool([state = task.m_state, f = std::forward<F>(f)]() mutable {
            f();
            {
                std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->ended.notify_all();
        });
        return task;
    }

    void waitForFinished() const
    {
        if (!m_state)
            return;
        std::unique_lock lock(m_state->mutex);
        m_state->ended.wait(lock, [this] { return m_state->done; });
    }

    bool isFinished() const
    {
        if (!m_state)
            return true;
        std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    std::shared_ptr<State> m_state;
};

// Runs f on `pool` and hands back its future at once, as QtConcurrent::run
// does (a cancelled future's call does not run; an exception thrown by the
// call ends up in the future; a waiter may run a job not yet started itself).
// The job is a PoolJob of ours rather than QtConcurrent's task object, whose
// members Qt's pool thread reads before any order of ours: the call, its
// captures and the promise travel released and acquired in our own code.
template <class F> auto runOnPool(QThreadPool* pool, F&& f) -> QFuture<std::invoke_result_t<std::decay_t<F>&>>
{
    using R = std::invoke_result_t<std::decay_t<F>&>;
    QFutureInterface<R> promise;
    promise.setThreadPool(pool);
    promise.reportStarted();
    QFuture<R> future = promise.future();
    auto* job = new PoolJob([promise, f = std::forward<F>(f)]() mutable {
        if (promise.isCanceled()) {
            promise.reportFinished();
            return;
        }
        try {
            if constexpr (std::is_void_v<R>)
                f();
            else
                promise.reportAndMoveResult(f());
        } catch (QException& e) {
            promise.reportException(e);
        } catch (...) {
            promise.reportException(QUnhandledException(std::current_exception()));
        }
        promise.reportFinished();
    });
    promise.setRunnable(job);
    pool->start(job);
    return future;
}

} // namespace videoplayer
