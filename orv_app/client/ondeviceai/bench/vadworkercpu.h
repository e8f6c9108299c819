#pragma once
// CPU time of the one voice-activity worker thread, for the audio benchmarks.
#include "ondeviceai/qaudioanalyzer.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <ctime>

namespace vadbench {

// CPU time of the thread it runs on, in ms.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The worker's CPU time, read on the worker after everything queued to it.
inline double workerCpuMs()
{
    std::atomic<double> ms{-1};
    QObject probe;
    probe.moveToThread(QAudioAnalyzer::workerThread());
    QMetaObject::invokeMethod(&probe, [&ms] { ms.store(threadCpuMs()); }, Qt::BlockingQueuedConnection);
    return ms.load();
}

} // namespace vadbench
