// Managed-thread handles used from several threads at once, as the decoder
// threads use them: a thread is named and prioritised by its creator while
// another thread joins it and the manager's service thread lists and collects
// the rest. Under ThreadSanitizer these runs report any unordered access to
// the handle's name, its thread or its task result.
#include "core/threads/threadmanagerservice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zplayer;

namespace {

class ThreadHandles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(CThreadManagerService::GetInstance().Start(), 0); }
    void TearDown() override
    {
        CThreadManagerService::GetInstance().SetStopJoinTimeoutMs(5000);
        CThreadManagerService::GetInstance().Stop();
        EXPECT_EQ(CThreadManagerService::GetInstance().ManagedThreadCount(), 0u);
    }
};

TEST_F(ThreadHandles, JoinWaitsForTheTaskWhileOthersNameAndPrioritiseTheThread)
{
    auto& mgr = CThreadManagerService::GetInstance();
    constexpr int kThreads = 6;
    std::atomic<int> done{0};
    std::vector<std::shared_ptr<IManagedThread>> handles;
    std::vector<std::shared_ptr<std::atomic<bool>>> finished;
    for (int i = 0; i < kThreads; ++i) {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        // Each task writes plain data that the joiner reads after Join: the
        // join has to order the two.
        auto result = std::make_shared<std::string>();
        auto h = mgr.CreateThread(std::packaged_task<void()>([flag, result, i, &done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30 + 10 * i));
            *result = "task " + std::to_string(i);
            flag->store(true);
            ++done;
        }));
        ASSERT_TRUE(h);
        handles.push_back(h);
        finished.push_back(flag);
    }
    // Namers and prioritisers keep going while the joins run.
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int k = 0; k < 2; ++k) {
        busy.emplace_back([&, k] {
            int n = 0;
            while (!stop.load()) {
                for (auto& h : handles) {
                    h->SetName(("worker " + std::to_string(k) + "." + std::to_string(n++ % 10)).c_str());
                    h->SetPriority(k == 0 ? 3 : 4);
                }
            }
        });
    }
    // Two joiners per handle: both return only once the task has ended.
    std::vector<std::thread> joiners;
    std::atomic<int> early{0};
    for (int i = 0; i < kThreads; ++i) {
        for (int j = 0; j < 2; ++j) {
            joiners.emplace_back([&, i] {
                handles[i]->Join();
                if (!finished[i]->load())
                    ++early;
            });
        }
    }
    for (auto& t : joiners)
        t.join();
    stop = true;
    for (auto& t : busy)
        t.join();
    EXPECT_EQ(early.load(), 0) << "a Join returned before its task had ended";
    EXPECT_EQ(done.load(), kThreads);
    // A joined thread takes no priority any more; naming it is harmless.
    EXPECT_FALSE(handles[0]->SetPriority(3));
    handles[0]->SetName("joined");
    handles[0]->Join(); // a second Join returns at once
    handles.clear();
}

TEST_F(ThreadHandles, DroppedHandlesAreCollectedWhileStillBeingNamedElsewhere)
{
    auto& mgr = CThreadManagerService::GetInstance();
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    // A thread whose task throws: the failure is logged at Join, not rethrown.
    auto failing = mgr.CreateThread(std::packaged_task<void()>([go] {
        go.wait();
        throw std::runtime_error("task failed");
    }));
    ASSERT_TRUE(failing);
    std::vector<std::shared_ptr<IManagedThread>> dropped;
    for (int i = 0; i < 4; ++i) {
        auto h = mgr.CreateThread(std::packaged_task<void()>([go] { go.wait(); }));
        ASSERT_TRUE(h);
        dropped.push_back(h);
    }
    const size_t before = mgr.ManagedThreadCount();
    EXPECT_GE(before, 5u);
    // Renamed while the service lists the threads on its way out (Stop in
    // TearDown) and collects the ones whose handles are gone.
    std::atomic<bool> stop{false};
    std::thread namer([&] {
        int n = 0;
        while (!stop.load())
            failing->SetName(("failing " + std::to_string(n++ % 7)).c_str());
    });
    dropped.clear();
    release.set_value();
    failing->Join();
    EXPECT_TRUE(std::async(std::launch::async,
                           [&] {
                               const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                               while (std::chrono::steady_clock::now() < end) {
                                   if (mgr.ManagedThreadCount() <= before - 4)
                                       return true;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               }
                               return false;
                           })
                    .get())
        << "the service collects finished threads whose handles were dropped";
    stop = true;
    namer.join();
    failing.reset();
}

} // namespace
