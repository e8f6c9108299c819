// Calls of ours run on one thread's event loop (a box's keep-alive thread),
// posted or waited for.
//
// The work and its end travel under a lock and a condition of our own, and
// the thread is woken by a signal whose connection was made before the thread
// started: nothing the caller writes crosses in a block Qt allocates at the
// call. Qt orders its queued calls inside its uninstrumented library, which a
// thread checker cannot see; here the checker sees the caller's writes
// ordered before the work and, for a waited call, everything the thread did
// up to the call's end ordered before the caller's next step.
#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace sessionbox {

class ThreadCalls : public QObject {
    Q_OBJECT
public:
    // Made before `thread` starts (so the thread sees the object whole);
    // lives on `thread` from here on. Deleted once the thread has ended.
    explicit ThreadCalls(QThread* thread);
    ~ThreadCalls() override;

    // Runs `f` on the thread and returns once it has run; on the thread itself
    // it runs at once. The thread must be running its event loop and go on
    // doing so until the call is over.
    void runAndWait(const std::function<void()>& f);
    // Runs `f` on the thread later, after the calls posted before it.
    void post(std::function<void()> f);

signals:
    void wake();

private:
    struct Call {
        std::function<void()> f;
        bool done = false;
        bool waited = false;
    };
    void drain();

    QThread* m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Call>> m_calls;
};

} // namespace sessionbox
