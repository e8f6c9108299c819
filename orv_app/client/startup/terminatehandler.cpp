#include "startup/terminatehandler.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<int> g_quitting{0};
std::terminate_handler g_previous = nullptr;
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char b = 1;
    // Async-signal-safe; a full pipe already holds a pending quit.
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &b, 1);
}
} // namespace

void markQuitting()
{
    g_quitting.store(1);
}
bool isQuitting()
{
    return g_quitting.load() != 0;
}

namespace {
// What ended the process, on standard error: the exception in flight, if any,
// and the calling frames, so that a terminate during shutdown (which ends the
// process at once, without the log) still says where it came from.
void reportTerminate()
{
    const char* what = "no exception in flight";
    std::string text;
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text = std::string("exception: ") + ex.what();
            what = text.c_str();
        } catch (...) {
            what = "exception of an unknown type";
        }
    }
    std::fprintf(stderr, "terminate called (%s); %s\n", isQuitting() ? "while quitting" : "running", what);
    void* frames[48];
    const int n = ::backtrace(frames, 48);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
}
} // namespace

void terminateHandler()
{
    reportTerminate();
    if (isQuitting())
        std::_Exit(kTerminateWhileQuittingExitCode);
    if (g_previous)
        g_previous();
    std::abort();
}

void installTerminateHandler()
{
    g_previous = std::set_terminate(&terminateHandler);
}

bool installQuitOnSignals()
{
    if (g_signalPipe[0] >= 0)
        return true;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
}
