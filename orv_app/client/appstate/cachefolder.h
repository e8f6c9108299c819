#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The per-instance cache folders under the temp root: one folder per running
// client, named by a new GUID, holding the owner's lock file ".lock" and the
// subfolder "face".
namespace CacheFolder {

inline constexpr char kLockFileName[] = ".lock";
inline constexpr char kFaceFolder[] = "face";

// Removes every folder of the temp root whose lock no live process holds (a
// lock whose owner ended counts as free). Entries beginning with "." and plain
// files are left alone, as are folders of running clients.
void cleanupStale(const QString& tempRoot);

struct Claimed {
    QString path;                    // absolute path of the cache folder
    std::unique_ptr<QLockFile> lock; // held; null only when no folder could be locked
};

// Creates a new folder (name from makeName) with its "face" subfolder and takes
// its lock. A folder whose lock cannot be taken may be another client's live
// folder, so another name is tried rather than sharing it; after maxAttempts the
// last folder is returned without a lock.
Claimed claim(const QString& tempRoot, QString (*makeName)(), int maxAttempts = 5);

} // namespace CacheFolder
