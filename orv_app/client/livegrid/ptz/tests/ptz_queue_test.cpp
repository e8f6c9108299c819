// The controller's queue and worker without a server, so that the thread
// checker sees only their own hand-over: merging rules as a table, a
// producer and a worker that sleeps until told (a lost wake-up hangs and
// fails the case), and workers asked to stop while they end and delete
// themselves.
#include "livegrid/ptz/ptzcommandqueue.h"
#include "livegrid/ptz/zoltptzthreadobject.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

PtzCommandPtr cmd(int type, bool pressed, const QString& ch = QStringLiteral("c"))
{
    auto c = std::make_shared<PtzCommand>();
    c->type = type;
    c->pressed = pressed;
    c->channelId = ch;
    return c;
}

QString taken(PtzCommandQueue& q)
{
    QStringList out;
    while (PtzCommandPtr c = q.takeNextCommand())
        out << QStringLiteral("%1%2%3").arg(c->channelId).arg(c->type).arg(c->pressed ? "+" : "-");
    return out.join(' ');
}

} // namespace

TEST(PtzQueue, MergesRedundantStartsAndRunsOfIdenticalCommands)
{
    struct Row {
        const char* name;
        std::vector<PtzCommandPtr> in;
        const char* out;
        int removed; // by the last enqueue
    } rows[] = {
        {"a stop removes its button's start", {cmd(0, true), cmd(0, false)}, "c0-", 1},
        {"a start replaces the pending start", {cmd(0, true), cmd(0, true)}, "c0+", 1},
        {"other buttons and channels stay", {cmd(0, true), cmd(1, true), cmd(0, true, "d"), cmd(0, false)},
         "c1+ d0+ c0-", 1},
        {"stops are never removed; identical runs are taken once", {cmd(3, false), cmd(3, false), cmd(3, true)},
         "c3- c3+", 0},
        {"a run broken by another command is not merged", {cmd(3, false), cmd(4, false), cmd(3, false)},
         "c3- c4- c3-", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PtzCommandQueue q;
        int removed = 0;
        for (const auto& c : r.in)
            removed = q.enqueue(c);
        EXPECT_EQ(removed, r.removed);
        EXPECT_EQ(taken(q).toStdString(), r.out);
    }
}

TEST(PtzQueue, SleepingWorkerGetsEveryCommandAndTheStop)
{
    PtzCommandQueue q;
    std::atomic<bool> stop{false};
    constexpr int kCount = 2000;
    auto worker = std::async(std::launch::async, [&] {
        int received = 0;
        int last = -1;
        bool ordered = true;
        while (!stop.load()) {
            // Sleeps until told: only a wake-up ends the wait.
            if (PtzCommandPtr c = q.waitAndTake(stop, 3600000, nullptr, nullptr)) {
                ordered = ordered && c->type > last;
                last = c->type;
                ++received;
            }
        }
        while (q.takeNextCommand())
            ++received;
        return ordered ? received : -1;
    });
    for (int i = 0; i < kCount; ++i) {
        q.enqueue(cmd(i, false, QString::number(i)));
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    stop.exchange(true);
    q.wake();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "worker never woke";
    EXPECT_EQ(worker.get(), kCount);
}

TEST(PtzQueue, WorkersAskedToStopEndAndGoAway)
{
    // The worker loop on a thread of its own that deletes the worker as soon
    // as the loop ends, as its "PTZ" thread does: the stop request must not
    // touch the worker after raising the flag.
    PtzTimings t;
    t.idleWaitMs = 3600000;
    for (int i = 0; i < 200; ++i) {
        auto queue = std::make_shared<PtzCommandQueue>();
        auto* worker = new ZoltPtzThreadObject(nullptr, queue, t);
        std::atomic<int> finished{0};
        QObject::connect(worker, &ZoltPtzThreadObject::finished, [&finished] { ++finished; });
        std::thread loop([worker] {
            worker->commandProcess();
            delete worker;
        });
        // Without a data service every command is dropped; the stop still
        // passes through the end of the loop.
        queue->enqueue(cmd(0, true));
        queue->enqueue(cmd(0, false));
        if (i % 2)
            std::this_thread::yield();
        worker->requestStop();
        loop.join();
        EXPECT_EQ(finished.load(), 1) << "round " << i;
        EXPECT_EQ(queue->size(), 0) << "round " << i;
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
