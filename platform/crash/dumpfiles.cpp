// Freeze dumps, dump pruning and small queries; normal (non-signal) context.

#include "crashdump.h"
#include "dumpfolder.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::platform {

QString dumpFolderPath()
{
    return QString::fromStdString(detail::dumpFolder());
}

// Creates the dump file here and hands it to a separate writer process as stdout, then blocks
// until that writer ends, which can take over a minute when gdb is slow. The result is the file's
// path, or an empty string on failure.
QString writeFreezeDump(pid_t pid)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    char name[64];
    std::snprintf(name, sizeof(name), "%04d%02d%02d-%02d%02d%02d_freezed.dmp", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    // The result is not checked because the open below fails when the folder is missing.
    detail::makeDumpFolder();
    const std::string path = detail::dumpFolder() + "/" + name;

    // The dump holds stack contents of the whole process: owner-only.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        qDebug("Failed to write dump: Invalid dump file");
        return {};
    }

    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    bool ok = false;
    if (n > 0) {
        exe[n] = '\0';
        std::string dumper = exe;
        // The writer is looked up beside the running program: "/opt/app/client" gives
        // "/opt/app/dumper".
        dumper = dumper.substr(0, dumper.rfind('/')) + "/dumper";
        const std::string pidText = std::to_string(pid);
        char* argv[] = {dumper.data(), const_cast<char*>("--freeze"), const_cast<char*>(pidText.c_str()), nullptr};

        // The writer reads its stdin to the end before it attaches, so the
        // ptrace permission below is in place by then.
        int gate[2] = {-1, -1};
        // Close-on-exec keeps the write end out of the child; holding a copy itself, it would not
        // see end of input when the parent closes its own. Without a pipe, stdin becomes
        // /dev/null, which ends at once.
        if (pipe2(gate, O_CLOEXEC) != 0)
            gate[0] = gate[1] = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
        if (gate[0] >= 0)
            posix_spawn_file_actions_adddup2(&actions, gate[0], STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The writer gets none of the client's files or sockets.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t child = -1;
        if (posix_spawn(&child, dumper.c_str(), &actions, nullptr, argv, environ) == 0) {
            // Only the writer we started may attach (where Yama restricts
            // ptrace), as in the crash path.
            const bool self = pid == getpid();
            // The permission also covers descendants of the writer, which matters because gdb, its
            // child, does the attaching.
            if (self)
                prctl(PR_SET_PTRACER, child, 0, 0, 0);
            // Closing the write end is the go signal, so it must come after prctl. The -1 stops
            // the cleanup loop from closing the descriptor again.
            if (gate[1] >= 0)
                close(gate[1]);
            gate[1] = -1;
            int status = 0;
            pid_t r;
            do {
                r = waitpid(child, &status, 0);
            } while (r < 0 && errno == EINTR);
            // The writer also exits with 0 when gdb is absent or times out, so success does not
            // promise backtraces.
            ok = r == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (self)
                prctl(PR_SET_PTRACER, 0, 0, 0, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
        for (int end : gate)
            if (end >= 0)
                close(end);
    }
    close(fd);
    if (!ok) {
        qDebug("Looks like an error: MiniDumpWriteDump failed");
        return {};
    }
    return QString::fromStdString(path);
}

void pruneDumpFolder(const QString& dataDirPath)
{
    const QDir dir(QFileInfo(dataDirPath + QStringLiteral("/Dmp")).absoluteFilePath());
    if (!dir.exists())
        return;
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time); // newest first
    // The five newest files stay, whatever their names. With seven files, indexes 6 and 5 are
    // removed, oldest first; with five or fewer the loop does not run.
    for (qsizetype i = files.size() - 1; i >= 5; --i) {
        qDebug() << "remove file" << files[i].fileName();
        QFile::remove(files[i].absoluteFilePath());
    }
}

bool isDebuggerAttached()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The prefix is 10 characters long; trimming drops the tab after it. "TracerPid: 0" means
        // no tracer, another number is the tracer's pid.
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

bool hasNoDumpSwitch(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "-nodump") == 0)
            return true;
    }
    return false;
}

} // namespace orv::platform
