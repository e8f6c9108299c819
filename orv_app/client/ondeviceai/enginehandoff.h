#pragma once
// What an on-device engine (GUI thread) and its worker (the engine's own
// thread) share: the backlog counters and the calls and results they hand
// each other. Calls and results travel through queues under one lock of ours;
// Qt's queue only carries the wake-ups (its ordering is invisible to a thread
// checker). The worker keeps this alive when a busy engine is detached.
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtGlobal>

#include "speechengine/sherpaengine.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

// The engine may throw out of its C functions (ONNX Runtime rejects an input,
// for instance); what it says goes into the warning.
inline QByteArray engineFaultText(std::exception_ptr fault)
{
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception &e) {
        return QByteArray(e.what());
    } catch (...) {
        return QByteArrayLiteral("unknown exception");
    }
}

// On the worker's thread: loads the engine bundle of `engineDir` and runs an
// analyzer's `init` through the guarded engine call. An exception the engine
// throws fails the initialisation with the warning `faultPrefix` followed by
// what it said.
inline bool initEngine(const QByteArray &engineDir, const std::function<bool()> &init, const char *faultPrefix)
{
    sherpaengine::SherpaEngineLoader loader(QString::fromUtf8(engineDir));
    try {
        return sherpaengine::guardedEngineCall(init);
    } catch (...) {
        qWarning("%s%s", faultPrefix, engineFaultText(std::current_exception()).constData());
        return false;
    }
}

template <typename Worker, typename Recipient>
struct EngineHandOff {
    std::atomic<qint64> pendingBytes{0};
    std::atomic<int> overflow{0};
    std::mutex mutex;
    std::deque<std::function<void(Worker &)>> calls;
    std::deque<std::function<void(Recipient &)>> results;
    // Where the results go: null once the engine is going away (a detached
    // worker's results go nowhere).
    Recipient *recipient = nullptr;
    // Set (release) as the worker is deleted on its thread.
    std::atomic<bool> workerGone{false};

    // Engine side: queues call(worker) and wakes the worker's slot "runCalls".
    void toWorker(Worker *worker, std::function<void(Worker &)> call)
    {
        std::lock_guard lock(mutex);
        const bool wake = calls.empty();
        calls.push_back(std::move(call));
        if (wake)
            QMetaObject::invokeMethod(worker, "runCalls", Qt::QueuedConnection);
    }
    // Worker side, from its slot "runCalls": runs the calls handed over so far.
    void runCalls(Worker &worker)
    {
        for (;;) {
            std::function<void(Worker &)> call;
            {
                std::lock_guard lock(mutex);
                if (calls.empty())
                    return;
                call = std::move(calls.front());
                calls.pop_front();
            }
            call(worker);
        }
    }
    // Worker side: queues one result and wakes the engine's slot
    // "takeResults", unless the engine went away.
    void report(std::function<void(Recipient &)> result)
    {
        std::lock_guard lock(mutex);
        if (!recipient)
            return;
        const bool wake = results.empty();
        results.push_back(std::move(result));
        if (wake)
            QMetaObject::invokeMethod(recipient, "takeResults", Qt::QueuedConnection);
    }
    // Engine side, from its slot "takeResults".
    void takeResults(Recipient &engine)
    {
        std::deque<std::function<void(Recipient &)>> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(results);
        }
        for (auto &result : taken)
            result(engine);
    }
    void setRecipient(Recipient *engine)
    {
        std::lock_guard lock(mutex);
        recipient = engine;
    }

    // Engine side, at destruction: ends the worker's thread, waiting at most
    // `waitMs`. A model load or an inference can take far longer than the GUI
    // may freeze: a busy worker is then cut loose with `detachWarning`; its
    // results go nowhere, and the worker and then the thread are deleted once
    // the thread ends. Returns whether it was detached.
    bool stop(QThread *thread, int waitMs, const char *detachWarning)
    {
        setRecipient(nullptr);
        thread->quit();
        if (thread->wait(waitMs) && workerGone.load(std::memory_order_acquire)) {
            delete thread; // the worker was deleted on its thread as it finished
            return false;
        }
        qWarning("%s", detachWarning);
        // By name: no connection object of ours is made here and freed there.
        QObject::connect(thread, SIGNAL(finished()), thread, SLOT(deleteLater()));
        if (thread->isFinished())
            thread->deleteLater();
        return true;
    }
};
