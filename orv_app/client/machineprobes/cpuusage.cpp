/*
 * Computes processor load from the counters under the proc folder: sample() for the whole machine,
 * processUsage() for the client's own process. Both report the difference between two calls, so a
 * first call only sets a baseline and answers 0. The machine-wide baseline and the folder are
 * shared by the whole process under g_mutex, whereas the process baseline lives in each object
 * without a lock.
 */
#include "machineprobes/cpuusage.h"

#include "machineprobes/memoryusage.h"

#include <QThread>
#include <chrono>
#include <unistd.h>

#include <QDebug>
#include <QFile>
#include <QList>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
struct Reading {
    bool valid = false;
    unsigned long long idle = 0;
    unsigned long long total = 0;
};
std::mutex g_mutex;
Reading g_previous;                        // guarded by g_mutex
QString g_procRoot = QStringLiteral("/proc"); // guarded by g_mutex

bool readProcStat(const QString& root, Reading& r)
{
    QFile f(root + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The "cpu" label is followed by two spaces; simplified() folds them so that split() yields no
    // empty field and idle stays at index 4.
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    if (fields.size() < 5 || fields[0] != "cpu")
        return false;
    // user nice system idle iowait irq softirq steal; the guest fields that
    // may follow are already counted in user and nice.
    unsigned long long total = 0;
    for (int i = 1; i < fields.size() && i <= 8; ++i)
        total += fields[i].toULongLong();
    // idle + iowait
    r.idle = fields[4].toULongLong() + (fields.size() > 5 ? fields[5].toULongLong() : 0);
    r.total = total;
    r.valid = true;
    return true;
}
} // namespace

void CCpuUsage::setProcRoot(const QString& root)
{
    std::lock_guard lock(g_mutex);
    g_procRoot = root;
    // Counters from another tree cannot be compared with the new ones.
    g_previous = Reading{};
}

int CCpuUsage::sample()
{
    QString root;
    {
        std::lock_guard lock(g_mutex);
        root = g_procRoot;
    }
    Reading now;
    if (!readProcStat(root, now)) {
        qWarning() << "GetSystemTimes failed ("
                   << "/proc/stat unreadable"
                   << ")";
        return 0;
    }
    std::lock_guard lock(g_mutex);
    const Reading before = g_previous;
    g_previous = now;
    // Also keeps the unsigned subtraction below from wrapping and the division from meeting zero.
    if (!before.valid || now.total <= before.total)
        return 0;
    const double total = double(now.total - before.total);
    const double idle = double(now.idle >= before.idle ? now.idle - before.idle : 0);
    // For example, 400 ticks passed with 300 of them idle gives 25.
    const int busy = int(std::lround(100.0 * (total - idle) / total));
    return std::clamp(busy, 0, 100);
}

CCpuUsage::CCpuUsage(int processorCount)
    : m_processorCount(processorCount > 0 ? processorCount : std::max(1, QThread::idealThreadCount()))
{
}

int CCpuUsage::processUsage()
{
    const quint32 pid = static_cast<quint32>(::getpid());
    if (pid != m_processId) {
        m_processId = pid;
        m_lastSampleTime = 0;
        m_lastProcessTime = 0;
    }
    QString root;
    {
        std::lock_guard lock(g_mutex);
        root = g_procRoot;
    }
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() /
                       100;
    const ProcessUsage usage = readProcessUsage(root);
    if (!usage.valid) {
        m_lastSampleTime = 0;
        m_lastProcessTime = 0;
        return 0;
    }
    // Same 100-ns unit as the wall clock, spread over the processors: 2 s of CPU time on 4
    // processors is 5,000,000, which over 1 s of wall time (10,000,000) makes 50 percent.
    const qint64 t = static_cast<qint64>(usage.cpuSeconds * 1e7 / m_processorCount);
    if (m_lastProcessTime == 0 || m_lastSampleTime == 0) {
        m_lastSampleTime = now;
        // Zero marks a missing baseline, so a measured zero is stored as 1.
        m_lastProcessTime = t > 0 ? t : 1;
        return 0;
    }
    if (now == m_lastSampleTime)
        return 0;
    const float share = float(t - m_lastProcessTime) * 100.0f / float(now - m_lastSampleTime);
    m_lastSampleTime = now;
    m_lastProcessTime = t > 0 ? t : 1;
    // A wall clock set back makes the share negative, which is answered as 0.
    return std::max(0, static_cast<int>(share));
}
