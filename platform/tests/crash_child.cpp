// Test program: opens the log files, installs the crash handler (unless
// -nodump is given) and then fails in the way the first argument names.
//   crash_child <segv|raise|overflow|abort|fpe|trap|freeze> <log folder> [-nodump] [-foreign]
// -foreign installs another library's handler for every fault signal before
// ours; it reports the signal on stdout and exits with status 70.

#include "QLogFile.h"

#include <crash/crashdump.h>

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int* volatile g_nowhere = nullptr; // volatile: the store below cannot be proven null and dropped

// The faults below are the point of this program: the undefined-behaviour
// checks of a sanitizer build would stop it before the signal it is made to
// raise, so they are left out of these functions.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void writeThroughNull()
{
    *g_nowhere = 42;
}

// Never set: the compiler cannot prove the recursion endless and fold it away.
volatile bool g_bottom = false;

[[gnu::noinline]] int recurse(int depth)
{
    volatile char pad[256];
    pad[0] = char(depth);
    if (g_bottom)
        return pad[0];
    return recurse(depth + 1) + pad[0];
}

[[gnu::noinline, gnu::no_sanitize("undefined")]] int divide(int a, int b)
{
    volatile int x = a;
    volatile int y = b;
    return x / y;
}

void foreignHandler(int sig, siginfo_t* info, void*)
{
    char line[96];
    const int n =
        std::snprintf(line, sizeof(line), "foreign handler: signal %d code %d\n", sig, info ? info->si_code : 0);
    if (n > 0)
        (void)!write(STDOUT_FILENO, line, std::size_t(n));
    _exit(70);
}

bool hasArg(int argc, char** argv, const char* arg)
{
    for (int i = 3; i < argc; ++i)
        if (!std::strcmp(argv[i], arg))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // No core files from the intended crashes.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const char* mode = argv[1];

    if (hasArg(argc, argv, "-foreign")) {
        struct sigaction sa = {};
        sa.sa_sigaction = foreignHandler;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
            sigaction(sig, &sa, nullptr);
    }

    orv::platform::CrashHandlerHandle handler = nullptr;
    if (!orv::platform::hasNoDumpSwitch(argc, argv) && !orv::platform::isDebuggerAttached())
        handler = orv::platform::addCrashHandler();

    QLogFile log;
    if (!log.init(QString::fromLocal8Bit(argv[2])))
        return 3;
    // A warning, so that the line is on disk before the failure.
    qWarning("child ready, handler %s", handler ? "installed" : "absent");

    // A second thread, so that the dump has more than one stack to show.
    std::thread idle([] { pause(); });
    idle.detach();

    if (!std::strcmp(mode, "segv"))
        writeThroughNull();
    else if (!std::strcmp(mode, "raise"))
        raise(SIGSEGV);
    else if (!std::strcmp(mode, "overflow"))
        std::printf("%d\n", recurse(0));
    else if (!std::strcmp(mode, "abort"))
        abort();
    else if (!std::strcmp(mode, "fpe"))
        std::printf("%d\n", divide(1, 0));
    else if (!std::strcmp(mode, "trap"))
        raise(SIGTRAP);
    else if (!std::strcmp(mode, "freeze")) {
        const QString path = orv::platform::writeFreezeDump(getpid());
        QTextStream(stdout) << path << Qt::endl;
        orv::platform::removeCrashHandler(handler);
        return path.isEmpty() ? 1 : 0;
    }
    return 4; // still alive: the failure did not happen
}
