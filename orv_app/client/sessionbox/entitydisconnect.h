#pragma once

// The last steps of a box's entities at Uninit: every entity's Disconnect,
// run in parallel on the global pool with the releasing thread taking part
// (a pool busy with unrelated work does not hold the release up), then each
// entity's deletion on its own thread after a delay.
//
// The parallel part counts its finished calls under a lock of ours and the
// deletion travels in a hand-off carrier: QtConcurrent and Qt's timers order
// their hand-offs inside the uninstrumented Qt library, where a thread checker
// cannot see that each Disconnect ends before the entity is deleted.

#include "iserverentity.h"
#include "videoplayer/threadhandoff.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace sessionbox {

inline void disconnectEntities(std::vector<IRuledServerEntity*> entities)
{
    if (entities.empty())
        return;
    struct Shared {
        std::vector<IRuledServerEntity*> items;
        std::atomic<std::size_t> next{0};
        std::mutex m;
        std::condition_variable cv;
        std::size_t done = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->items = std::move(entities);
    // Only the shared record is touched: a helper that starts after the last
    // item was taken finds nothing left and ends.
    auto work = [](Shared& s) {
        for (std::size_t i; (i = s.next.fetch_add(1)) < s.items.size();) {
            s.items[i]->Disconnect();
            std::lock_guard<std::mutex> lock(s.m);
            if (++s.done == s.items.size())
                s.cv.notify_all();
        }
    };
    const int helpers =
        std::min<int>(int(shared->items.size()) - 1, std::max(0, QThreadPool::globalInstance()->maxThreadCount()));
    for (int i = 0; i < helpers; ++i)
        videoplayer::startOnPool([shared, work] { work(*shared); });
    work(*shared);
    std::unique_lock<std::mutex> lock(shared->m);
    shared->cv.wait(lock, [&] { return shared->done == shared->items.size(); });
}

inline void disconnectAndDeleteLater(std::vector<IRuledServerEntity*> entities, int delayMs)
{
    disconnectEntities(entities);
    for (IRuledServerEntity* e : entities)
        if (auto* obj = dynamic_cast<QObject*>(e))
            QTimer::singleShot(delayMs, obj, videoplayer::HandOff([obj] { obj->deleteLater(); }));
}

} // namespace sessionbox
