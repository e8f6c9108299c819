/*
 * Deletes cache folders left by ended clients and claims a new one, taking the lock file inside a
 * folder as the one sign that it is in use. Both functions try that lock without waiting. The
 * claimed lock travels in the returned value, so the folder counts as taken for as long as the
 * caller keeps that object alive.
 */
#include "cachefolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace CacheFolder {

void cleanupStale(const QString& tempRoot)
{
    QDir root(tempRoot);
    if (!root.exists())
        return;
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        // isDir() follows links, so a link to a directory needs its own test to be skipped.
        if (!entry.isDir() || entry.isSymLink())
            continue;
        QLockFile lock(entry.absoluteFilePath() + QLatin1Char('/') + QLatin1String(kLockFileName));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // held by a running client
        lock.unlock();
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

Claimed claim(const QString& tempRoot, QString (*makeName)(), int maxAttempts)
{
    Claimed result;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        const QString path = QDir(tempRoot).absoluteFilePath(makeName());
        QDir dir(path);
        if (!dir.exists()) {
            QDir().mkpath(path);
            dir.mkdir(QLatin1String(kFaceFolder));
        }
        auto lock = std::make_unique<QLockFile>(dir.absoluteFilePath(QLatin1String(kLockFileName)));
        // Only a lock whose owner ended is stale; age never counts.
        lock->setStaleLockTime(0);
        // Set before the lock is tried, so the caller still gets a path when the last attempt
        // fails.
        result.path = dir.absolutePath();
        if (lock->tryLock(0)) {
            result.lock = std::move(lock);
            return result;
        }
        qWarning().noquote() << "[GlobalData] cache folder" << result.path
                             << "is locked by another process, trying a new one";
    }
    return result;
}

} // namespace CacheFolder
