// dumper: writes a text dump of another process (stack traces of all threads).
//
//   dumper PID TID ADDRESS    crash form, started by the crash handler of PID;
//                             the faulting thread's frames arrive on stdin, the
//                             dump goes to "<dump folder>/<time>_<pid>_crash.dmp"
//   dumper --freeze PID       freeze form; the dump goes to stdout, started
//                             once stdin (a pipe, when given) reaches its end
//
// The dump holds: process and thread facts from /proc, the frames handed over by
// the crash handler, the output of `gdb -batch -p PID -ex "thread apply all bt"`
// when gdb is installed and may attach, and the memory map. Every part is
// optional, so a dump is written whatever the writer can reach.

#include "dumpfolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kGdbTimeoutMs = 60000;
constexpr std::size_t kMaxFramesInput = 256 * 1024;

bool parsePid(const char* text, long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v <= 0)
        return false;
    out = v;
    return true;
}

std::string readSmallFile(const std::string& path, std::size_t limit = 1 << 20)
{
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buf[8192];
    while (out.size() < limit) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, std::size_t(n));
    }
    close(fd);
    return out;
}

void put(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= std::size_t(n);
    }
}

// Frames from the crash handler, one hexadecimal address a line, until EOF. A
// bounded wait, so that a writer started by hand on a terminal still finishes.
std::string readFrames()
{
    std::string out;
    struct stat st = {};
    if (fstat(STDIN_FILENO, &st) != 0 || !(S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)))
        return out;
    char buf[4096];
    while (out.size() < kMaxFramesInput) {
        pollfd pfd = {STDIN_FILENO, POLLIN, 0};
        const int r = poll(&pfd, 1, 5000);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        const ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, std::size_t(n));
    }
    return out;
}

bool haveGdb()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/gdb";
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Runs gdb against `pid` with its output appended to `fd`; killed when it takes
// longer than kGdbTimeoutMs (symbol loading of a large program can be slow).
void appendGdbBacktraces(int fd, long pid)
{
    if (!haveGdb()) {
        put(fd, "(gdb not installed)\n");
        return;
    }
    const std::string pidText = std::to_string(pid);
    const pid_t child = fork();
    if (child < 0) {
        put(fd, "(gdb could not be started)\n");
        return;
    }
    if (child == 0) {
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, STDIN_FILENO);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execlp("gdb", "gdb", "-nx", "-batch", "-iex", "set debuginfod enabled off", "-iex", "set backtrace limit 512",
               "-p", pidText.c_str(), "-ex", "thread apply all bt", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    for (int waited = 0;; waited += 100) {
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child)
            break;
        if (r < 0 && errno != EINTR)
            return;
        if (waited >= kGdbTimeoutMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            put(fd, "(gdb timed out)\n");
            return;
        }
        usleep(100 * 1000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        put(fd, "(gdb ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")\n");
}

void appendThreads(int fd, long pid)
{
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (!dir) {
        put(fd, "(threads not readable)\n");
        return;
    }
    std::vector<std::string> lines;
    while (dirent* ent = readdir(dir)) {
        if (ent->d_name[0] == '.')
            continue;
        std::string stat = readSmallFile(taskDir + "/" + ent->d_name + "/stat", 4096);
        // "tid (comm) state ..." - comm may hold spaces and parentheses.
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        std::string comm = open != std::string::npos && close != std::string::npos && close > open
                               ? stat.substr(open + 1, close - open - 1)
                               : std::string("?");
        std::string state = close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?";
        lines.push_back(std::string("thread ") + ent->d_name + " \"" + comm + "\" state " + state + "\n");
    }
    closedir(dir);
    for (const auto& l : lines)
        put(fd, l);
}

std::string timeStamp(const char* format)
{
    const time_t now = time(nullptr);
    tm local = {};
    localtime_r(&now, &local);
    char buf[64];
    strftime(buf, sizeof(buf), format, &local);
    return buf;
}

void writeDump(int fd, long pid, const char* tid, const char* address, const std::string& frames)
{
    put(fd, "process dump\n");
    put(fd, "time: " + timeStamp("%Y-%m-%d %H:%M:%S %z") + "\n");
    put(fd, "pid: " + std::to_string(pid) + "\n");
    char exe[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof(exe) - 1);
    put(fd, std::string("executable: ") + (n > 0 ? std::string(exe, std::size_t(n)) : std::string("?")) + "\n");
    if (tid) {
        put(fd, std::string("faulting thread: ") + tid + "\n");
        put(fd, std::string("exception record: ") + (address ? address : "?") + "\n");
    }
    put(fd, "\n== threads ==\n");
    appendThreads(fd, pid);
    if (tid) {
        put(fd, std::string("\n== faulting thread ") + tid + " (frames from the crash handler) ==\n");
        put(fd, frames.empty() ? std::string("(none received)\n") : frames);
    }
    put(fd, "\n== all threads (gdb) ==\n");
    appendGdbBacktraces(fd, pid);
    put(fd, "\n== memory map ==\n");
    put(fd, readSmallFile("/proc/" + std::to_string(pid) + "/maps", 4 << 20));
}

int usage()
{
    std::fprintf(stderr, "usage: dumper PID TID ADDRESS | dumper --freeze PID\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long pid = 0;
    if (argc == 3 && std::strcmp(argv[1], "--freeze") == 0) {
        if (!parsePid(argv[2], pid))
            return usage();
        // The caller closes stdin once it has let us attach to it.
        (void)readFrames();
        writeDump(STDOUT_FILENO, pid, nullptr, nullptr, {});
        return 0;
    }
    long tid = 0;
    if (argc != 4 || !parsePid(argv[1], pid) || !parsePid(argv[2], tid))
        return usage();

    // Take the frames first: the crash handler writes them before it waits.
    const std::string frames = readFrames();

    if (!orv::platform::detail::makeDumpFolder()) {
        std::fprintf(stderr, "dumper: cannot create the dump folder %s\n", orv::platform::detail::dumpFolder().c_str());
        return 1;
    }
    const std::string path = orv::platform::detail::dumpFolder() + "/" + timeStamp("%Y%m%d-%H%M%S") + "_" +
                             std::to_string(pid) + "_crash.dmp";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "dumper: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    writeDump(fd, pid, argv[2], argv[3], frames);
    close(fd);
    return 0;
}
