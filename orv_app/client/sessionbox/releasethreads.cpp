#include "releasethreads.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace sessionbox {

namespace {

struct Entry {
    QThread* thread = nullptr;
    // Stored with release order as the work's last step: Qt ends its threads
    // with a wait condition of its own, which a thread checker cannot see, so
    // the joiner's acquire of this flag is what orders the work before it.
    std::shared_ptr<std::atomic<bool>> done;
};

std::mutex g_mutex;
std::vector<Entry> g_threads;
bool g_joinAtAppEnd = false;
std::atomic<int> g_running{0};

void joinAtAppEnd()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Post routines run once: a later application registers anew.
        g_joinAtAppEnd = false;
    }
    joinReleaseThreads();
}

void finish(Entry& e)
{
    e.thread->wait();
    (void)e.done->load(std::memory_order_acquire);
    delete e.thread;
}

} // namespace

void startReleaseThread(const QString& name, std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    ++g_running;
    QThread* thread = QThread::create([work = std::move(work), done] {
        work();
        --g_running;
        done->store(true, std::memory_order_release);
    });
    thread->setObjectName(name);
    std::vector<Entry> ended;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_joinAtAppEnd) {
            qAddPostRoutine(joinAtAppEnd);
            g_joinAtAppEnd = true;
        }
        // Threads that ended before are taken off here, so a long session does
        // not collect them.
        for (auto it = g_threads.begin(); it != g_threads.end();) {
            if (it->done->load(std::memory_order_acquire)) {
                ended.push_back(std::move(*it));
                it = g_threads.erase(it);
            } else {
                ++it;
            }
        }
        g_threads.push_back({thread, done});
        thread->start(QThread::IdlePriority);
    }
    for (Entry& e : ended)
        finish(e);
}

void joinReleaseThreads()
{
    for (;;) {
        std::vector<Entry> taken;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            taken.swap(g_threads);
        }
        if (taken.empty())
            return;
        for (Entry& e : taken)
            finish(e);
    }
}

int runningReleaseThreads()
{
    return g_running.load();
}

} // namespace sessionbox
