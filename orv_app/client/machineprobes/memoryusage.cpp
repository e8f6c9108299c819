/*
 * Turns the text files of a proc folder into byte, percent and second values. Each reader loads a
 * file whole and then picks its values out of that one text. An unreadable file gives empty text,
 * which the parsing treats as a missing field, and valid is set only once the required fields have
 * been read.
 */
#include "machineprobes/memoryusage.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace {

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The kB figure of one "Name:   1234 kB" line, in bytes; false when absent.
bool kibField(const QByteArray& text, const QByteArray& name, quint64& bytes)
{
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(name + ':'))
            continue;
        // For "MemTotal:   16 kB" the text after the colon simplifies to "16 kB", so the first
        // part is "16" and the result is 16384 bytes.
        const QList<QByteArray> parts = line.mid(name.size() + 1).simplified().split(' ');
        bool ok = false;
        const quint64 kib = parts.value(0).toULongLong(&ok);
        if (!ok)
            return false;
        bytes = kib * 1024;
        return true;
    }
    return false;
}

} // namespace

MemoryStatus readMemoryStatus(const QString& procRoot)
{
    MemoryStatus status;
    const QByteArray text = readWhole(procRoot + QStringLiteral("/meminfo"));
    if (!kibField(text, "MemTotal", status.totalBytes) || !kibField(text, "MemAvailable", status.availableBytes))
        return MemoryStatus{};
    status.valid = true;
    status.loadPercent = status.totalBytes ? int(status.usedBytes() * 100 / status.totalBytes) : 0;
    return status;
}

ProcessUsage readProcessUsage(const QString& procRoot)
{
    ProcessUsage usage;
    const QByteArray stat = readWhole(procRoot + QStringLiteral("/self/stat"));
    // The command name in parentheses may hold blanks; fields count from after it.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return usage;
    // The list starts at field 3, so field n sits at index n - 3: utime at 11 and stime at 12,
    // which is why 13 entries are needed.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // After the name: state is field 3, utime 14 and stime 15 (1-based in proc(5)).
    if (fields.size() < 13)
        return usage;
    bool okUser = false, okSystem = false;
    const double ticks = double(fields.at(11).toULongLong(&okUser) + fields.at(12).toULongLong(&okSystem));
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!okUser || !okSystem || perSecond <= 0)
        return usage;
    usage.cpuSeconds = ticks / double(perSecond);
    const QByteArray status = readWhole(procRoot + QStringLiteral("/self/status"));
    // A missing line leaves its figure at 0, and the usage still counts as valid.
    kibField(status, "VmHWM", usage.peakResidentBytes);
    kibField(status, "VmSize", usage.virtualBytes);
    usage.valid = true;
    return usage;
}
