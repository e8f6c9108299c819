/*
 * Narrows permissions on the current user's files and folders. Both the single-folder call and the
 * tree walk go through tightenOne, which opens an entry, checks owner and kind on the descriptor
 * and changes the mode through that same descriptor. The walk counts its changes in a
 * thread-local, since nftw gives its callback no user argument. Files opened by spdlog take a
 * shorter way: the handler sets the mode straight on the open stream.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::privatefiles {

namespace {

// Opens without following a link in the last place, so that the mode change
// lands on the entry that was inspected.
int openEntry(const char* path, bool folder)
{
    // O_NONBLOCK keeps the open from hanging should the entry be a FIFO, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (folder ? O_DIRECTORY : 0);
    return ::open(path, flags);
}

bool tightenOne(const char* path, bool folder)
{
    const int fd = openEntry(path, folder);
    if (fd < 0)
        return false;
    struct stat st {};
    bool changed = false;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
        // The mask only removes bits: a 0644 file becomes 0600, a 0444 file 0400, and setuid,
        // setgid and sticky bits go as well.
        const mode_t wanted = st.st_mode & (folder ? kFolderMode : kFileMode) & 07777;
        if ((st.st_mode & 07777) != wanted)
            changed = ::fchmod(fd, wanted) == 0;
    }
    ::close(fd);
    return changed;
}

thread_local int t_changed = 0;

int visit(const char* path, const struct stat* st, int type, struct FTW*)
{
    if (type == FTW_D || type == FTW_DP) {
        if (tightenOne(path, true))
            ++t_changed;
    } else if (type == FTW_F && S_ISREG(st->st_mode)) {
        if (tightenOne(path, false))
            ++t_changed;
    }
    return 0; // symbolic links, sockets and unreadable entries are left alone
}

} // namespace

bool makeFolder(const QString& path, bool tightenExisting)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray native = QFile::encodeName(clean);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return false;
        if (tightenExisting)
            tightenOne(native.constData(), true);
        return true;
    }
    // Each missing component is made here with 0700 (umask only takes bits
    // away, and 0700 has none it removes from the owner).
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        // For /a/b/c the passes make /a, then /a/b, then the whole path once no slash is left.
        // EEXIST is passed over, so the final stat has to catch a non-folder of that name.
        const QByteArray part = slash < 0 ? native : native.left(slash);
        if (::mkdir(part.constData(), kFolderMode) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int tightenTree(const QString& root)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QDir(root).absolutePath()));
    struct stat st {};
    // lstat, so a root that is itself a symbolic link also yields -1.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    t_changed = 0;
    ::nftw(native.constData(), visit, 16, FTW_PHYS | FTW_MOUNT);
    return t_changed;
}

spdlog::file_event_handlers fileHandlers()
{
    spdlog::file_event_handlers handlers;
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        if (file)
            ::fchmod(::fileno(file), kFileMode);
    };
    return handlers;
}

} // namespace orv::privatefiles
