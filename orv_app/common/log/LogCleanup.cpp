#include "LogCleanup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace orv::logcleanup {

namespace {

struct Candidate {
    QString path;
    qint64 size = 0;
    qint64 birth = 0;
};

// Oldest birth first; std::stable_sort keeps listing order among equal times.
void sortByBirth(std::vector<Candidate>& files)
{
    std::stable_sort(files.begin(), files.end(),
                     [](const Candidate& a, const Candidate& b) { return a.birth < b.birth; });
}

void removeBackups(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return;
    const QString stem = path.left(dot);
    const QString suffix = path.mid(dot);
    for (int i = 1; i <= 5; ++i)
        QFile::remove(stem + QLatin1Char('.') + QString::number(i) + suffix);
}

} // namespace

qint64 fileBirthTimeMs(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct statx sx = {};
    if (statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        if (sx.stx_mask & STATX_BTIME)
            return qint64(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000;
        if (sx.stx_mask & STATX_MTIME)
            return qint64(sx.stx_mtime.tv_sec) * 1000 + sx.stx_mtime.tv_nsec / 1000000;
    }
    struct stat st = {};
    if (stat(native.constData(), &st) == 0)
        return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return -1;
}

bool isRotatedBackup(const QString& fileName)
{
    static const QRegularExpression backup(QStringLiteral("\\.\\d+\\.[^.]+$"));
    return backup.match(fileName).hasMatch();
}

QStringList applyCountRule(const QString& folder, const QString& prefix, const QString& suffix, int keep,
                           const Clock& clock)
{
    QStringList removed;
    const QDir dir(folder);
    if (!dir.exists())
        return removed;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    std::vector<Candidate> counted;
    for (const QFileInfo& fi : entries) {
        if (fi.isDir())
            continue;
        const QString name = fi.fileName();
        if (fi.suffix() != suffix || !name.startsWith(prefix) || isRotatedBackup(name))
            continue;
        counted.push_back({fi.absoluteFilePath(), fi.size(), clock.birthTimeMs(fi.absoluteFilePath())});
    }
    const qsizetype total = qsizetype(counted.size());
    if (total == 0 || total < keep)
        return removed;
    const qsizetype toDelete = keep <= 0 ? total : total - keep + 1;
    sortByBirth(counted);
    for (qsizetype k = 0; k < toDelete; ++k) {
        const QString& path = counted[size_t(k)].path;
        if (QFile::remove(path))
            removed << path;
        removeBackups(path);
    }
    return removed;
}

QStringList runSizePass(const QStringList& folders, bool recursive, std::uint64_t budget, const QSet<QString>& excluded,
                        const Clock& clock)
{
    QStringList removed;
    const QDateTime cutoff = clock.now().addSecs(-3600);
    std::uint64_t total = 0;
    std::vector<Candidate> candidates;
    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        QDirIterator it(folder, QDir::Files | QDir::NoSymLinks,
                        recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            it.next();
            const QFileInfo fi = it.fileInfo();
            total += std::uint64_t(std::max<qint64>(0, fi.size()));
            const QString path = fi.absoluteFilePath();
            if (excluded.contains(path) || fi.lastModified() >= cutoff)
                continue;
            candidates.push_back({path, fi.size(), clock.birthTimeMs(path)});
        }
    }
    sortByBirth(candidates);
    for (const Candidate& cand : candidates) {
        if (total <= budget)
            break;
        if (QFile::remove(cand.path)) {
            total -= std::min<std::uint64_t>(total, std::uint64_t(std::max<qint64>(0, cand.size)));
            removed << cand.path;
        }
    }
    return removed;
}

QStringList runSizeCleanup(const QString& logFolder, const QString& historyFolder, std::uint64_t dumpBudget,
                           std::uint64_t logBudget, const QSet<QString>& excluded, const Clock& clock)
{
    const QStringList dumpFolders = {QDir::cleanPath(logFolder + QStringLiteral("/ArdunDmp")),
                                     QDir::cleanPath(logFolder + QStringLiteral("/ArdunCMSDmp"))};
    QStringList removed = runSizePass(dumpFolders, true, dumpBudget, {}, clock);

    const QString cleanLog = QDir::cleanPath(logFolder);
    const QString cleanHistory = QDir::cleanPath(historyFolder);
    QStringList logFolders = {cleanLog};
    if (cleanHistory != cleanLog)
        logFolders << cleanHistory;
    removed << runSizePass(logFolders, false, logBudget, excluded, clock);
    return removed;
}

QStringList runStartupCleanup(const QString& logFolder, const QString& baseName, int maxDebugLogCount,
                              int dumpFileCount, const QString& historyFolder, std::uint64_t dumpBudget,
                              std::uint64_t logBudget, const QSet<QString>& excluded, const Clock& clock)
{
    const QString agentDir = logFolder + QStringLiteral("//ArdunDmp");
    const QString centerDir = logFolder + QStringLiteral("//ArdunCMSDmp");
    const QString txt = QStringLiteral("txt");
    QStringList removed;
    removed << applyCountRule(logFolder, baseName, QStringLiteral("log"), maxDebugLogCount, clock);
    removed << applyCountRule(agentDir, QStringLiteral("ws_"), txt, dumpFileCount, clock);
    removed << applyCountRule(agentDir, QStringLiteral("http_"), txt, dumpFileCount, clock);
    removed << applyCountRule(agentDir, QStringLiteral("ss_http_"), txt, dumpFileCount, clock);
    removed << applyCountRule(centerDir, QStringLiteral("center_ws_"), txt, 101, clock);
    removed << applyCountRule(centerDir, QStringLiteral("center_http_"), txt, 101, clock);
    removed << applyCountRule(logFolder, QStringLiteral("backtrace_"), QStringLiteral("bt"), 50, clock);
    removed << applyCountRule(historyFolder, baseName, txt, 99, clock);
    removed << runSizeCleanup(logFolder, historyFolder, dumpBudget, logBudget, excluded, clock);
    return removed;
}

} // namespace orv::logcleanup
