#include "machineprobes/cpuusage.h"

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
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    if (fields.size() < 5 || fields[0] != "cpu")
        return false;
    unsigned long long total = 0;
    for (int i = 1; i < fields.size(); ++i)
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
    if (!before.valid || now.total <= before.total)
        return 0;
    const double total = double(now.total - before.total);
    const double idle = double(now.idle >= before.idle ? now.idle - before.idle : 0);
    const int busy = int(std::lround(100.0 * (total - idle) / total));
    return std::clamp(busy, 0, 100);
}
