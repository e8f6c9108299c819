/*
 * Takes commands from the shared queue one at a time and sends them through the data service,
 * whose blocking calls thereby stay off the thread that queues them. commandProcess loops until
 * requestStop raises the flag and wakes the queue, then sends the stops still waiting and emits
 * finished. executeCommand chooses the service call from the command's own type and flags, so it
 * needs nothing from the controller, which may have moved on.
 */
#include "livegrid/ptz/zoltptzthreadobject.h"

#include "dataservice/zoltdataservice.h"
#include "livegrid/ptz/zoltptzcontroler.h"

#include <QDebug>
#include <QThread>

namespace {

// Counted after the first attempt, so a failing stop is sent up to four times.
constexpr int kStopRetries = 3;

QString hex(uint value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

} // namespace

ZoltPtzThreadObject::ZoltPtzThreadObject(ZoltDataService* dataService, std::shared_ptr<PtzCommandQueue> queue,
                                         const PtzTimings& timings)
    : m_dataService(dataService), m_queue(std::move(queue)), m_timings(timings)
{
}

void ZoltPtzThreadObject::requestStop()
{
    // Once the flag is up the worker may end and delete itself at once: the
    // queue is held before, and nothing of this object is touched after.
    std::shared_ptr<PtzCommandQueue> queue = m_queue;
    m_stop.exchange(true);
    queue->wake();
}

void ZoltPtzThreadObject::commandProcess()
{
    auto logTaken = [](const PtzCommand& c, int pending, bool coalesced) {
        qDebug().noquote() << "[PTZ] Dequeue command:" << ZoltPtzControler::ptzCommandName(c.type)
                           << (c.pressed ? "Start" : "Stop") << "ch:" << c.channelId << "pending:" << pending
                           << (coalesced ? "(coalesced)" : "");
    };
    while (!m_stop.load()) {
        bool coalesced = false;
        int pending = 0;
        // Sleeps only while the queue is empty; a backlog is sent back to back.
        if (PtzCommandPtr cmd = m_queue->waitAndTake(m_stop, m_timings.idleWaitMs, &coalesced, &pending)) {
            logTaken(*cmd, pending, coalesced);
            executeCommand(*cmd);
        }
    }
    // A move must not run on after the panel closed: the stops still queued
    // (the release's own forced stop among them) go out, the starts do not.
    bool coalesced = false;
    int pending = 0;
    // With a start for button 1 and a stop for button 0 waiting, only the stop is sent.
    while (PtzCommandPtr cmd = m_queue->takeNextCommand(&coalesced, &pending)) {
        if (cmd->pressed)
            continue;
        logTaken(*cmd, pending, coalesced);
        executeCommand(*cmd);
    }
    qDebug() << "[PTZ] Command processing thread finished";
    // Has to come last, since the controller ties the end of the thread and the deletion of this
    // worker to it.
    emit finished();
}

void ZoltPtzThreadObject::executeCommand(const PtzCommand& cmd)
{
    if (!m_dataService || cmd.channelId.isEmpty() || cmd.type < 0 || cmd.type > 13)
        return;
    const auto action = PTZcommand::NVR_PTZ_ACTION(cmd.type);
    uint result = 0;
    if (cmd.type >= 10) {
        if (!cmd.pressed)
            return;
        result = m_dataService->ptzControl(cmd.channelId, cmd.type);
    } else if (cmd.pressed) {
        result = (cmd.continuous || cmd.continuousX) ? m_dataService->PTZStartMove(cmd.channelId, action)
                                                     : m_dataService->ptzControl(cmd.channelId, cmd.type);
    } else {
        // A stepped camera has no running move to end; its release has already done its work in
        // the queue by removing a waiting start.
        if (!cmd.continuous && !cmd.continuousX)
            return;
        result = m_dataService->PTZStopMove(cmd.channelId, action);
        for (int attempt = 1; attempt <= kStopRetries && result != 0; ++attempt) {
            // The delay doubles each time: with a base of 100 ms, for example, the waits are 100,
            // 200 and 400 ms. Nothing else is sent meanwhile and the stop flag is not looked at,
            // so these waits count against the time releaseWorkerThread allows.
            const int delay = m_timings.stopRetryBaseMs << (attempt - 1);
            qWarning().noquote() << "[PTZ] PTZStopMove failed (attempt" << attempt << "of" << kStopRetries
                                 << "), retrying in" << delay << "ms" << "ch:" << cmd.channelId
                                 << "error:" << hex(result);
            QThread::msleep(ulong(delay));
            result = m_dataService->PTZStopMove(cmd.channelId, action);
            if (attempt == kStopRetries && result != 0 && result != 1)
                qCritical().noquote() << "[PTZ] PTZStopMove FAILED after" << kStopRetries
                                      << "retries — camera may continue rotating!" << "ch:" << cmd.channelId
                                      << "error:" << hex(result);
        }
    }
    const char* what = cmd.pressed ? "Start" : "Stop";
    // A result of 1 is logged neither as sent nor as failed, although a stop that returns it is
    // retried like one with any other nonzero result.
    if (result == 0) {
        qDebug().noquote() << "[PTZ] Command sent:" << ZoltPtzControler::ptzCommandName(cmd.type) << what << "ch:"
                           << cmd.channelId
                           << (cmd.continuous ? "continuous" : cmd.continuousX ? "continuousX" : "discrete");
    } else if (result != 1) {
        qWarning().noquote() << "[PTZ] Command failed:" << ZoltPtzControler::ptzCommandName(cmd.type) << what
                             << "ch:" << cmd.channelId << "error:" << hex(result);
    }
}
