#pragma once
// Deletion of old log files by count and by byte budget. These functions hold no
// state of their own and take copies of everything, so they may run on a worker
// thread while the program shuts down. Failed deletions, missing folders and
// unreadable files are skipped silently.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace orv::logcleanup {

// Birth (creation) time of a file in ms since the epoch: statx(STATX_BTIME),
// falling back to the modification time where the file system keeps none.
// -1 when the file cannot be examined.
qint64 fileBirthTimeMs(const QString& path);

// Time sources of one clean-up run; the defaults read the file system and the
// clock, tests substitute their own.
struct Clock {
    std::function<qint64(const QString& path)> birthTimeMs = fileBirthTimeMs;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// True for rotated backups such as "name.1.log" (pattern "\.\d+\.[^.]+$").
bool isRotatedBackup(const QString& fileName);

// Keeps at most keep - 1 files of `folder` whose name starts with `prefix` and
// whose last suffix is `suffix` (rotated backups not counted), deleting the
// oldest by birth time together with their backups ".1" to ".5". The slot left
// free is for the file the running program writes. Returns the files deleted.
QStringList applyCountRule(const QString& folder, const QString& prefix, const QString& suffix, int keep,
                           const Clock& clock = {});

// One budget pass: adds up every plain file of `folders` (recursively when
// asked) and, while the total exceeds `budget`, deletes the oldest candidates by
// birth time. Files in `excluded` (absolute paths) and files modified within
// the last hour count towards the total but are never deleted.
QStringList runSizePass(const QStringList& folders, bool recursive, std::uint64_t budget, const QSet<QString>& excluded,
                        const Clock& clock = {});

// The two budget passes: the agents' network log folders ("ArdunDmp",
// "ArdunCMSDmp" in the log folder) against `dumpBudget`, then the log and
// history folders against `logBudget` with the current log files excluded.
QStringList runSizeCleanup(const QString& logFolder, const QString& historyFolder, std::uint64_t dumpBudget,
                           std::uint64_t logBudget, const QSet<QString>& excluded, const Clock& clock = {});

// Everything the start-up clean-up does: the count rules of every log family,
// then runSizeCleanup.
QStringList runStartupCleanup(const QString& logFolder, const QString& baseName, int maxDebugLogCount,
                              int dumpFileCount, const QString& historyFolder, std::uint64_t dumpBudget,
                              std::uint64_t logBudget, const QSet<QString>& excluded, const Clock& clock = {});

} // namespace orv::logcleanup
