// The worker-thread request templates and the signal-flag timer, on real
// engine threads.
#include "core/threads/workerthreadimpl.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace zplayer;

namespace {

// The protocol of every commanded engine thread: initialise first, then run
// (with an int64), pause, stop; a few extra ids to test with.
class TestThread : public CMediaStreamThreadImpl<TestThread>, public std::enable_shared_from_this<TestThread> {
public:
    static constexpr int32_t kEcho = 10; // answers its int64
    static constexpr int32_t kFailInit = 11;

    std::vector<int32_t> seen; // ids in the order the worker took them
    bool failInit = false;

    void Run()
    {
        std::unique_lock lock(m_stateMutex);
        bool initialised = false;
        for (;;) {
            m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
            const int32_t id = m_pendingRequest;
            seen.push_back(id);
            if (!initialised && id != MSR_INITIALIZE) {
                CompleteRequest(kWorkerNotRunning);
                continue;
            }
            switch (id) {
            case MSR_INITIALIZE:
                if (failInit) {
                    CompleteRequest(static_cast<int32_t>(0xD1000002u));
                    return;
                }
                initialised = true;
                CompleteRequest(0);
                break;
            case MSR_RUN:
                m_status = 1;
                m_startTime = RequestInt64();
                CompleteRequest(0);
                break;
            case MSR_PAUSE:
                m_status = 2;
                CompleteRequest(0);
                break;
            case MSR_STOP:
                m_status = 0;
                CompleteRequest(0);
                return;
            case kEcho: CompleteRequest(static_cast<int32_t>(RequestInt64())); break;
            default: CompleteRequest(kWorkerUnknownRequest);
            }
        }
    }
    int64_t StartTime()
    {
        std::lock_guard lock(m_stateMutex);
        return m_startTime;
    }
};

// A thread written the way the live and file players write theirs: the
// initialise wait of the template, then requests until stop.
class InitWaitThread : public CMediaStreamThreadImpl<InitWaitThread>,
                       public std::enable_shared_from_this<InitWaitThread> {
public:
    std::atomic<bool> ended{false};

    void Run()
    {
        std::unique_lock lock(m_stateMutex);
        WaitForInitialise(lock);
        CompleteRequest(0);
        for (;;) {
            m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
            if (m_pendingRequest == MSR_STOP) {
                CompleteRequest(0);
                break;
            }
            CompleteRequest(kWorkerUnknownRequest);
        }
        ended = true;
    }
};

class WorkerThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(CThreadManagerService::GetInstance().Start(), 0); }
};

} // namespace

TEST_F(WorkerThreadTest, RequestProtocolAndThreadLifetime)
{
    auto t = std::make_shared<TestThread>();
    EXPECT_EQ(t->SendRequest(MSR_INITIALIZE), kWorkerNotRunning); // no thread yet
    EXPECT_EQ(t->StopThread(), 1);
    ASSERT_EQ(t->StartThread("test worker", 3), 0);
    EXPECT_EQ(t->StartThread("test worker", 3), 1);

    const int64_t start = 123456789012345;
    EXPECT_EQ(t->SendRequest(MSR_RUN, &start, sizeof start), kWorkerNotRunning); // before initialise
    EXPECT_EQ(t->SendRequest(MSR_INITIALIZE), 0);
    EXPECT_EQ(t->SendRequest(MSR_RUN, &start, sizeof start), 0);
    EXPECT_EQ(t->GetStatus(), 1);
    EXPECT_EQ(t->StartTime(), start);
    EXPECT_EQ(t->SendRequest(MSR_PAUSE), 0);
    EXPECT_EQ(t->GetStatus(), 2);
    EXPECT_EQ(t->SendRequest(99), kWorkerUnknownRequest);
    EXPECT_EQ(t->SendRequest(MSR_STOP), 0);
    // Run has returned: later requests fail at once instead of waiting.
    EXPECT_EQ(t->SendRequest(MSR_PAUSE), kWorkerNotRunning);
    EXPECT_EQ(t->StopThread(), 0);
    EXPECT_EQ(t->StopThread(), 1);
    EXPECT_EQ(t->seen, (std::vector<int32_t>{MSR_RUN, MSR_INITIALIZE, MSR_RUN, MSR_PAUSE, 99, MSR_STOP}));

    // The thread can be started again, and a failed initialise ends it.
    t->failInit = true;
    ASSERT_EQ(t->StartThread("test worker", 3), 0);
    EXPECT_EQ(t->SendRequest(MSR_INITIALIZE), static_cast<int32_t>(0xD1000002u));
    EXPECT_EQ(t->SendRequest(MSR_INITIALIZE), kWorkerNotRunning);
    EXPECT_EQ(t->StopThread(), 0);
}

TEST_F(WorkerThreadTest, ConcurrentCallersAreServedOneAtATime)
{
    auto t = std::make_shared<TestThread>();
    ASSERT_EQ(t->StartThread("test worker", 3), 0);
    ASSERT_EQ(t->SendRequest(MSR_INITIALIZE), 0);
    constexpr int kCallers = 4, kEach = 50;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int i = 0; i < kEach; ++i) {
                const int64_t v = c * 1000 + i;
                if (t->SendRequest(TestThread::kEcho, &v, sizeof v) != v)
                    ++wrong;
            }
        });
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(t->SendRequest(MSR_STOP), 0);
    EXPECT_EQ(t->StopThread(), 0);
    EXPECT_EQ(t->seen.size(), size_t(1 + kCallers * kEach + 1));
}

TEST_F(WorkerThreadTest, PostedStopEndsTheThreadWithoutWaiting)
{
    auto t = std::make_shared<TestThread>();
    ASSERT_EQ(t->StartThread("test worker", 3), 0);
    ASSERT_EQ(t->SendRequest(MSR_INITIALIZE), 0);
    EXPECT_TRUE(t->PostRequest(MSR_STOP));
    ASSERT_TRUE(enginetest::WaitFor([&] { return t->SendRequest(MSR_PAUSE) == kWorkerNotRunning; }, 10000));
    EXPECT_EQ(t->StopThread(), 0);
    EXPECT_FALSE(t->PostRequest(MSR_STOP));
}

TEST_F(WorkerThreadTest, InitialiseWaitStartWithInitAndPostedStopWithJoin)
{
    auto t = std::make_shared<InitWaitThread>();
    EXPECT_TRUE(t->ChangePriority(3)); // no thread: nothing to refuse
    ASSERT_EQ(t->StartThread("test worker", 3), 0);
    EXPECT_EQ(t->SendRequest(MSR_PAUSE), kWorkerNotRunning); // before initialise
    EXPECT_EQ(t->SendRequest(MSR_INITIALIZE), 0);
    EXPECT_EQ(t->SendRequest(MSR_PAUSE), kWorkerUnknownRequest);
    t->PostStopAndJoin();
    EXPECT_TRUE(t->ended); // joined: Run has returned
    EXPECT_FALSE(t->HasThread());
    EXPECT_EQ(t->SendRequest(MSR_PAUSE), kWorkerNotRunning);

    // Started again, initialised in one call.
    t->ended = false;
    EXPECT_EQ(t->StartWithInit("test worker", 3), 0);
    EXPECT_EQ(t->SendRequest(MSR_PAUSE), kWorkerUnknownRequest);
    t->PostStopAndJoin();
    EXPECT_TRUE(t->ended);
    t->PostStopAndJoin(); // without a thread: nothing happens
}

TEST(SignalFlagTimer, RaisesTheFlagOnceAtTheLastExpiry)
{
    enginetest::IoThread io;
    std::condition_variable_any cv;
    std::recursive_mutex m;
    auto timer = MakeSignalFlagTimer(*io.io, &cv);

    auto waitFlag = [&](int ms) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return timer->Flag(); });
    };
    // Re-armed for later before the first expiry: the flag rises at the later one.
    const auto t0 = std::chrono::steady_clock::now();
    timer->ExpiresAfter(50);
    timer->ExpiresAfter(300);
    ASSERT_TRUE(waitFlag(10000));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    // Cancel after the flag rose leaves it raised; the owner clears it.
    timer->Cancel();
    EXPECT_TRUE(timer->Flag());
    timer->ClearFlag();
    // A cancelled wait never raises it.
    timer->ExpiresAfter(50);
    timer->Cancel();
    EXPECT_FALSE(waitFlag(300));
    // 0 ms: as soon as the io thread runs the handler.
    timer->ExpiresAfter(0);
    EXPECT_TRUE(waitFlag(10000));
    timer->Release();
}
