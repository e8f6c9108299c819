#pragma once

// The worker of one PTZ controller: lives on the controller's "PTZ" thread and
// sends the queued commands through the data service's blocking PTZ calls
// (each up to 6000 ms). It never touches the controller after it was started:
// it holds the queue, the data service and the timings, so a controller that
// gave up waiting for it may already be gone when it ends.

#include "livegrid/ptz/ptzcommandqueue.h"
#include "livegrid/ptz/ptztimings.h"

#include <QObject>

#include <atomic>
#include <memory>

class ZoltDataService;

class ZoltPtzThreadObject : public QObject {
    Q_OBJECT
public:
    ZoltPtzThreadObject(ZoltDataService* dataService, std::shared_ptr<PtzCommandQueue> queue,
                        const PtzTimings& timings);

    // Any thread: the loop ends after its current command; the stops still
    // queued are sent first, the starts dropped.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

public slots:
    // The worker loop (worker thread).
    void commandProcess();

signals:
    void finished();

private:
    void executeCommand(const PtzCommand& cmd);

    ZoltDataService* m_dataService = nullptr;
    std::shared_ptr<PtzCommandQueue> m_queue;
    PtzTimings m_timings;
    std::atomic<bool> m_stop{false};
};
