// Where the grid benchmark's process spends its CPU and holds its memory,
// read from /proc and the C library while it runs: CPU seconds per thread
// group (threads named alike: the GL rasteriser's workers, the engine's
// decode threads, the scene graph's render thread, the GUI thread, the
// rest), thread counts, and resident memory by kind (anonymous, file-backed,
// shared) beside the allocator's own figures (in use, free but kept, mapped
// blocks, arenas). Printed beside each measuring window, so that a missed
// figure can be explained from the same run.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace gridbench {

// The group a thread's name puts it in.
inline QString threadGroup(const QByteArray& comm, bool mainThread)
{
    if (mainThread)
        return QStringLiteral("GUI");
    static const char* const prefixes[][2] = {
        {"llvmpipe", "llvmpipe"}, {"dlv(", "decode"},      {"QSGRenderThread", "render"},
        {"stream", "stream I/O"}, {"QQmlThread", "qml"},    {"Thread (pooled)", "pool"},
        {"python", "simulator"},  {"QDBusConnection", "dbus"},
    };
    for (const auto& p : prefixes) {
        if (comm.startsWith(p[0]))
            return QString::fromLatin1(p[1]);
    }
    return QStringLiteral("other");
}

struct ThreadGroupCpu {
    std::map<QString, double> seconds; // CPU seconds so far per group
    std::map<QString, int> threads;    // threads per group now
};

// Every thread of this process, grouped by name.
inline ThreadGroupCpu threadGroupCpu()
{
    ThreadGroupCpu out;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QString group = threadGroup(text.mid(open + 1, close - open - 1), tid == self);
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        out.seconds[group] += (fields[11].toDouble() + fields[12].toDouble()) / ticks;
        ++out.threads[group];
    }
    return out;
}

// "group cores (threads)" for the time between two readings, busiest first.
inline QString cpuByGroup(const ThreadGroupCpu& before, const ThreadGroupCpu& after, double wallSeconds)
{
    std::vector<std::pair<double, QString>> rows;
    double total = 0;
    for (const auto& [group, s] : after.seconds) {
        const auto was = before.seconds.find(group);
        const double used = s - (was == before.seconds.end() ? 0.0 : was->second);
        total += used;
        rows.push_back({used, group});
    }
    std::sort(rows.rbegin(), rows.rend());
    QStringList parts;
    for (const auto& [used, group] : rows) {
        const auto n = after.threads.find(group);
        parts.append(QStringLiteral("%1 %2 (%3 %4)")
                         .arg(group)
                         .arg(used / wallSeconds, 0, 'f', 2)
                         .arg(n == after.threads.end() ? 0 : n->second)
                         .arg(total > 0 ? QStringLiteral("thr, %1%").arg(100 * used / total, 0, 'f', 0)
                                        : QStringLiteral("thr")));
    }
    return QStringLiteral("cores %1: ").arg(total / wallSeconds, 0, 'f', 2) + parts.join(QStringLiteral(", "));
}

// A /proc/self/smaps_rollup field in MB, -1 when absent.
inline long rollupMb(const QByteArray& text, const char* key)
{
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(k))
            return line.mid(k.size()).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

// Resident memory by kind and the allocator's view of it.
inline QString memoryByKind()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    const QByteArray text = rollup.open(QIODevice::ReadOnly) ? rollup.readAll() : QByteArray();
    const struct mallinfo2 m = mallinfo2();
    // Arenas: one <heap> element per arena in malloc_info's report.
    int arenas = 0;
    char* buffer = nullptr;
    size_t size = 0;
    if (FILE* report = open_memstream(&buffer, &size)) {
        malloc_info(0, report);
        std::fclose(report);
        for (const char* p = buffer; p && (p = std::strstr(p, "<heap nr=")); ++p)
            ++arenas;
        free(buffer);
    }
    const auto mb = [](size_t bytes) { return qulonglong(bytes >> 20); };
    return QStringLiteral("rss %1 MB: anonymous %2, file %3, shared %4; malloc in use %5 MB (heap %6 + mapped "
                          "blocks %7 in %8), free but kept %9 MB, %10 arenas")
        .arg(rollupMb(text, "Rss"))
        .arg(rollupMb(text, "Anonymous"))
        .arg(rollupMb(text, "Pss_File"))
        .arg(rollupMb(text, "Pss_Shmem"))
        .arg(mb(m.uordblks + m.hblkhd))
        .arg(mb(m.uordblks))
        .arg(mb(m.hblkhd))
        .arg(m.hblks)
        .arg(mb(m.fordblks))
        .arg(arenas);
}

} // namespace gridbench
