// Pool jobs whose end another thread waits for, and pool calls with a future,
// on real thread pools. Under ThreadSanitizer (label "threaded") the plain
// writes a job makes and its caller reads afterwards are checked: with a
// QFuture's wait (ordered inside Qt) each read would be reported. And the
// carrier of queued calls, which lets its captures go when it has run.
#include "videoplayer/pooltask.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Holds a pool's only thread until opened.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

TEST(PoolTask, WhatTheJobWroteIsSeenOnceItsWaitReturns)
{
    videoplayer::PoolTask none;
    EXPECT_TRUE(none.isFinished());
    none.waitForFinished();

    auto gate = std::make_shared<Gate>();
    std::vector<std::string> written;
    auto task = videoplayer::PoolTask::start([gate, &written] {
        gate->pass();
        for (int i = 0; i < 100; ++i)
            written.push_back(std::to_string(i));
    });
    EXPECT_FALSE(task.isFinished());
    gate->open();
    task.waitForFinished();
    EXPECT_TRUE(task.isFinished());
    ASSERT_EQ(written.size(), 100u);
    EXPECT_EQ(written.front(), "0");
    EXPECT_EQ(written.back(), "99");
}

TEST(RunOnPool, ResultsExceptionsCancelAndAWaiterRunningAQueuedCall)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);

    // A result, also a move-only-built one, through the future.
    QFuture<std::string> text = videoplayer::runOnPool(&pool, [] { return std::string(1000, 'x'); });
    EXPECT_EQ(text.result(), std::string(1000, 'x'));

    // An exception the call throws ends up in the future.
    QFuture<int> thrown = videoplayer::runOnPool(&pool, []() -> int { throw std::runtime_error("late"); });
    EXPECT_THROW(thrown.waitForFinished(), QUnhandledException);

    // The pool's one thread held: a cancelled call never runs, and a waiter
    // runs a call still queued itself rather than waiting behind the gate.
    auto gate = std::make_shared<Gate>();
    QFuture<void> holder = videoplayer::runOnPool(&pool, [gate] { gate->pass(); });
    int cancelledRuns = 0;
    QFuture<void> cancelled = videoplayer::runOnPool(&pool, [&cancelledRuns] { ++cancelledRuns; });
    cancelled.cancel();
    QThread* ranOn = nullptr;
    QFuture<int> queued = videoplayer::runOnPool(&pool, [&ranOn] {
        ranOn = QThread::currentThread();
        return 7;
    });
    queued.waitForFinished();
    EXPECT_EQ(queued.result(), 7);
    EXPECT_EQ(ranOn, QThread::currentThread());
    gate->open();
    holder.waitForFinished();
    pool.waitForDone();
    EXPECT_TRUE(cancelled.isCanceled());
    EXPECT_EQ(cancelledRuns, 0);
}

// Qt may destroy a queued call on the thread that sent it, after the
// receiving thread ran it; so what the call captured must not wait for the
// carrier's end, or the last reference to something the receivers read could
// be dropped on the sender's thread.
TEST(HandOff, CapturesGoAsSoonAsTheCallHasRun)
{
    auto token = std::make_shared<int>(7);
    const std::weak_ptr<int> seen = token;
    videoplayer::HandOff call([token = std::move(token)] { EXPECT_EQ(*token, 7); });
    call();
    EXPECT_TRUE(seen.expired()) << "a capture outlived the call";

    auto valued = std::make_shared<int>(8);
    const std::weak_ptr<int> seenValued = valued;
    videoplayer::HandOff withResult([valued = std::move(valued)] { return *valued + 1; });
    EXPECT_EQ(withResult(), 9);
    EXPECT_TRUE(seenValued.expired()) << "a capture outlived the call";

    // One that never runs (its object went first) lets them go with itself.
    auto unrun = std::make_shared<int>(1);
    std::weak_ptr<int> seenUnrun = unrun;
    {
        videoplayer::HandOff dropped([unrun = std::move(unrun)] { (void)*unrun; });
        EXPECT_FALSE(seenUnrun.expired());
    }
    EXPECT_TRUE(seenUnrun.expired());
}

} // namespace
