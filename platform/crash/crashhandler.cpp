// Signal-context code: everything reachable from vectoredExceptionHandler uses
// only async-signal-safe calls (open, read, write, close, socketpair, fork via
// _Fork, execve, waitpid, clock_gettime, sigaction, raise) and static buffers.
// backtrace(3) is primed once at installation so that it does not load libgcc
// (and allocate) for the first time inside the handler.

#include "crashdump.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace orv::platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
constexpr int kMaxFrames = 512;
constexpr std::uint32_t kBreakpoint = 0x80000003;

struct HandlerState {
    struct sigaction previous[NSIG];
    bool installed = false;
};
HandlerState g_state;

char g_dumperPath[PATH_MAX];
bool g_haveDumper = false;

// Two slots so that setCrashLogFile never rewrites the path a crashing thread
// may be reading; g_logSlot names the valid one (-1: none).
char g_logPaths[2][PATH_MAX];
std::atomic<int> g_logSlot{-1};
std::atomic<int> g_logFd{-1};
std::atomic<long> g_utcOffset{0};

std::atomic<pid_t> g_owner{0};

void* g_frames[kMaxFrames + 64];
char g_mapsBuffer[1 << 20];

// ---- async-signal-safe formatting --------------------------------------------

struct Line {
    char buf[1024];
    std::size_t len = 0;

    void put(char c)
    {
        if (len < sizeof(buf))
            buf[len++] = c;
    }
    void put(const char* s)
    {
        while (s && *s)
            put(*s++);
    }
    void put(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            put(s[i]);
    }
    void dec(unsigned long long v, int width = 0)
    {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        for (int i = n; i < width; ++i)
            put('0');
        while (n)
            put(tmp[--n]);
    }
    void hex(unsigned long long v, int width = 0)
    {
        static const char digits[] = "0123456789ABCDEF";
        char tmp[20];
        int n = 0;
        do {
            tmp[n++] = digits[v & 15];
            v >>= 4;
        } while (v);
        for (int i = n; i < width; ++i)
            put('0');
        while (n)
            put(tmp[--n]);
    }
};

pid_t currentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long long z, int& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yy + (m <= 2));
}

// Same shape as a debug log line: [C][yy/mm/dd HH:MM:SS.mmm][tid] text
void beginLine(Line& line, char level)
{
    timespec ts = {};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long long local = (long long)ts.tv_sec + g_utcOffset.load(std::memory_order_relaxed);
    long long days = local / 86400;
    long long secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int y;
    unsigned mo, d;
    civilFromDays(days, y, mo, d);
    line.put('[');
    line.put(level);
    line.put("][");
    line.dec(unsigned(y % 100), 2);
    line.put('/');
    line.dec(mo, 2);
    line.put('/');
    line.dec(d, 2);
    line.put(' ');
    line.dec(unsigned(secs / 3600), 2);
    line.put(':');
    line.dec(unsigned(secs / 60 % 60), 2);
    line.put(':');
    line.dec(unsigned(secs % 60), 2);
    line.put('.');
    line.dec(unsigned(ts.tv_nsec / 1000000), 3);
    line.put("][");
    line.dec(unsigned(currentThreadId()));
    line.put("] ");
}

void writeAll(int fd, const char* data, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        len -= std::size_t(n);
    }
}

// The debug log may have been rotated since it was opened, so the path is
// opened again; the descriptor kept by setCrashLogFile is the fallback.
int openLog(bool& owned)
{
    owned = false;
    const int slot = g_logSlot.load();
    if (slot >= 0) {
        const int fd = open(g_logPaths[slot], O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            owned = true;
            return fd;
        }
    }
    const int fd = g_logFd.load();
    return fd >= 0 ? fd : STDERR_FILENO;
}

void emitLine(int fd, Line& line)
{
    line.len = std::min(line.len, sizeof(line.buf) - 2);
    line.buf[line.len++] = '\r';
    line.buf[line.len++] = '\n';
    writeAll(fd, line.buf, line.len);
}

// ---- signal to exception code ------------------------------------------------

// A fault right at the stack pointer is the guard page of an exhausted stack.
bool isStackOverflow(const siginfo_t* info, const void* context)
{
#if defined(__x86_64__)
    if (!info || !context)
        return false;
    const long sp = static_cast<long>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
    const long addr = reinterpret_cast<long>(info->si_addr);
    const long distance = addr > sp ? addr - sp : sp - addr;
    return distance < 64 * 1024;
#else
    (void)info;
    (void)context;
    return false;
#endif
}

std::uint32_t exceptionCode(int sig, const siginfo_t* info, const void* context)
{
    const int code = info ? info->si_code : 0;
    switch (sig) {
    case SIGSEGV: return isStackOverflow(info, context) ? 0xC00000FD : 0xC0000005;
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
        }
    case SIGILL: return (code == ILL_PRVOPC || code == ILL_PRVREG) ? 0xC0000096 : 0xC000001D;
    case SIGABRT: return 0x40000015; // fatal application exit (abort)
    case SIGSYS: return 0xC0000096;
    case SIGTRAP: return kBreakpoint;
    default: return 0;
    }
}

void* instructionAddress(void* context, const siginfo_t* info)
{
    if (context) {
        const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
        return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
        return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
        (void)uc;
#endif
    }
    return info ? info->si_addr : nullptr;
}

// Hands the signal on as if our handler had never been installed: the
// disposition that was there before (another library's handler, SIG_IGN or
// SIG_DFL) comes back and receives the signal. A hardware fault recurs on its
// own at the faulting instruction once the handler returns, with its original
// siginfo; anything else (abort's raise, kill, a trap that moved past its
// instruction, seccomp) is raised again and stays pending until the handler
// returns (the signal is blocked meanwhile).
void passOn(int sig, const siginfo_t* info)
{
    struct sigaction previous = {};
    if (g_state.installed && sig > 0 && sig < NSIG) {
        previous = g_state.previous[sig];
    } else {
        previous.sa_handler = SIG_DFL;
        sigemptyset(&previous.sa_mask);
    }
    sigaction(sig, &previous, nullptr);
    const bool recurs =
        info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
    if (!recurs)
        raise(sig);
}

// ---- stack lines ---------------------------------------------------------------

struct Mapping {
    unsigned long start, end, offset;
    const char* path;
    std::size_t pathLen;
};

unsigned long parseHex(const char*& p, const char* end)
{
    unsigned long v = 0;
    while (p < end) {
        const char c = *p;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * 16 + unsigned(d);
        ++p;
    }
    return v;
}

std::size_t readMaps()
{
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t len = 0;
    while (len < sizeof(g_mapsBuffer)) {
        const ssize_t n = read(fd, g_mapsBuffer + len, sizeof(g_mapsBuffer) - len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        len += std::size_t(n);
    }
    close(fd);
    return len;
}

bool findMapping(unsigned long addr, std::size_t mapsLen, Mapping& out)
{
    const char* p = g_mapsBuffer;
    const char* end = g_mapsBuffer + mapsLen;
    while (p < end) {
        const char* eol = static_cast<const char*>(memchr(p, '\n', std::size_t(end - p)));
        if (!eol)
            eol = end;
        const char* q = p;
        const unsigned long start = parseHex(q, eol);
        if (q < eol && *q == '-')
            ++q;
        const unsigned long stop = parseHex(q, eol);
        if (addr >= start && addr < stop) {
            // perms, offset, dev, inode, path
            int field = 0;
            unsigned long offset = 0;
            while (q < eol && field < 4) {
                while (q < eol && *q == ' ')
                    ++q;
                if (field == 1)
                    offset = parseHex(q, eol);
                else
                    while (q < eol && *q != ' ')
                        ++q;
                ++field;
            }
            while (q < eol && *q == ' ')
                ++q;
            out = {start, stop, offset, q, std::size_t(eol - q)};
            return true;
        }
        p = eol + 1;
    }
    return false;
}

void logStack(int fd, void* faultAddress)
{
    const int count = backtrace(g_frames, kMaxFrames + 64);
    // Skip the handler's own frames: start at the faulting instruction.
    int first = 0;
    for (int k = 0; k < count; ++k) {
        if (g_frames[k] == faultAddress) {
            first = k;
            break;
        }
    }
    const std::size_t mapsLen = readMaps();
    int number = 0;
    for (int k = first; k < count && number < kMaxFrames; ++k) {
        const auto addr = reinterpret_cast<unsigned long>(g_frames[k]);
        Mapping m = {};
        const bool known = mapsLen && findMapping(addr, mapsLen, m);
        const char* base = m.path;
        std::size_t baseLen = m.pathLen;
        for (std::size_t i = 0; known && i < m.pathLen; ++i) {
            if (m.path[i] == '/') {
                base = m.path + i + 1;
                baseLen = m.pathLen - i - 1;
            }
        }
        // No symbol table is read here; "module+0xOFFSET" resolves with addr2line.
        Line line;
        beginLine(line, 'D');
        line.dec(unsigned(++number));
        line.put(": ");
        if (known && baseLen) {
            line.put(base, baseLen);
            line.put("+0x");
            line.hex(addr - m.start + m.offset);
        } else {
            line.put("??");
        }
        line.put(", address 0x");
        line.hex(addr);
        line.put(". in ");
        if (known)
            line.put(m.path, m.pathLen);
        emitLine(fd, line);
    }
}

} // namespace

// ---- public ----------------------------------------------------------------------

void setCrashLogFile(const char* path, long utcOffsetSeconds)
{
    g_utcOffset.store(utcOffsetSeconds);
    const int oldFd = g_logFd.exchange(-1);
    if (!path || !path[0] || std::strlen(path) >= PATH_MAX) {
        g_logSlot.store(-1);
    } else {
        const int slot = g_logSlot.load() == 0 ? 1 : 0;
        std::strncpy(g_logPaths[slot], path, PATH_MAX - 1);
        g_logPaths[slot][PATH_MAX - 1] = '\0';
        g_logSlot.store(slot);
        g_logFd.store(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    }
    if (oldFd >= 0)
        close(oldFd);
}

bool runCrashDumper(ExceptionPointers* ep)
{
    if (!g_haveDumper || access(g_dumperPath, X_OK) != 0)
        return false;

    Line pidArg, tidArg, addrArg;
    pidArg.dec(unsigned(getpid()));
    pidArg.put('\0');
    tidArg.dec(unsigned(ep ? ep->threadId : currentThreadId()));
    tidArg.put('\0');
    addrArg.hex(reinterpret_cast<unsigned long>(ep), 16);
    addrArg.put('\0');
    char* argv[] = {g_dumperPath, pidArg.buf, tidArg.buf, addrArg.buf, nullptr};

    // The faulting thread's frames go to the writer's standard input, so that a
    // dump has them even where the writer may not attach to this process.
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return false;

    const pid_t child = _Fork();
    if (child < 0) {
        close(sv[0]);
        close(sv[1]);
        return false;
    }
    if (child == 0) {
        dup2(sv[1], STDIN_FILENO);
        // The writer gets none of the client's files or sockets.
        syscall(SYS_close_range, 3U, ~0U, 0U);
        execve(g_dumperPath, argv, environ);
        _exit(127);
    }
    close(sv[1]);
    // Only the writer we started may attach (where Yama restricts ptrace).
    prctl(PR_SET_PTRACER, child, 0, 0, 0);

    const int count = backtrace(g_frames, kMaxFrames + 64);
    for (int k = 0; k < count; ++k) {
        Line frame;
        frame.put("0x");
        frame.hex(reinterpret_cast<unsigned long>(g_frames[k]), 16);
        frame.put('\n');
        const char* data = frame.buf;
        std::size_t len = frame.len;
        while (len > 0) {
            const ssize_t n = send(sv[0], data, len, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            len -= std::size_t(n);
        }
    }
    close(sv[0]);

    int status = 0;
    for (;;) {
        const pid_t r = waitpid(child, &status, 0);
        if (r == child)
            break;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno == ECHILD) // SIGCHLD ignored: the child was reaped for us
            break;
        prctl(PR_SET_PTRACER, 0, 0, 0, 0);
        return false;
    }
    prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    return true;
}

void vectoredExceptionHandler(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const pid_t tid = currentThreadId();
    const std::uint32_t code = exceptionCode(sig, info, context);

    bool ownedFd = false;
    if (code == kBreakpoint) {
        const int fd = openLog(ownedFd);
        Line line;
        beginLine(line, 'D');
        line.put("Catch unhandle exception = 0x");
        line.hex(code);
        emitLine(fd, line);
        if (ownedFd)
            close(fd);
        passOn(sig, info);
        errno = savedErrno;
        return;
    }

    // One fault at a time; a fault inside the handler itself is passed on at once.
    pid_t expected = 0;
    while (!g_owner.compare_exchange_strong(expected, tid)) {
        if (expected == tid) {
            passOn(sig, info);
            return;
        }
        expected = 0;
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }

    ExceptionPointers ep;
    ep.code = code;
    ep.signal = sig;
    ep.info = info;
    ep.context = context;
    ep.address = instructionAddress(context, info);
    ep.threadId = tid;

    const int fd = openLog(ownedFd);
    {
        Line line;
        beginLine(line, 'C');
        line.put("Catch exception = 0x");
        line.hex(code);
        line.put(" at 0x");
        line.hex(reinterpret_cast<unsigned long>(ep.address), 16);
        emitLine(fd, line);
    }

    runCrashDumper(&ep);
    logStack(fd, ep.address);

    {
        Line line;
        beginLine(line, 'C');
        line.put("Stack above belongs to exception 0x");
        line.hex(code);
        emitLine(fd, line);
    }
    if (ownedFd)
        close(fd);

    passOn(sig, info);
    g_owner.store(0);
    errno = savedErrno;
}

CrashHandlerHandle addCrashHandler()
{
    if (g_state.installed)
        return &g_state;

    // Load the unwinder now rather than inside the handler.
    void* warm[4];
    backtrace(warm, 4);

    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    g_haveDumper = false;
    if (n > 0) {
        exe[n] = '\0';
        char* slash = std::strrchr(exe, '/');
        static const char kName[] = "/dumper";
        if (slash && std::size_t(slash - exe) + sizeof(kName) < sizeof(g_dumperPath)) {
            *slash = '\0';
            std::strcpy(g_dumperPath, exe);
            std::strcat(g_dumperPath, kName);
            g_haveDumper = true;
        }
    }

    // A stack overflow leaves no stack to run the handler on.
    static void* altStack = nullptr;
    static const std::size_t altSize = 256 * 1024;
    if (!altStack) {
        void* mem = mmap(nullptr, altSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        altStack = mem == MAP_FAILED ? nullptr : mem;
    }
    if (altStack) {
        stack_t ss = {};
        ss.ss_sp = altStack;
        ss.ss_size = altSize;
        sigaltstack(&ss, nullptr);
    }

    struct sigaction sa = {};
    sa.sa_sigaction = vectoredExceptionHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals)
        sigaction(sig, &sa, &g_state.previous[sig]);
    g_state.installed = true;
    return &g_state;
}

void removeCrashHandler(CrashHandlerHandle handle)
{
    if (handle != &g_state || !g_state.installed)
        return;
    for (int sig : kFatalSignals)
        sigaction(sig, &g_state.previous[sig], nullptr);
    g_state.installed = false;
}

} // namespace orv::platform
