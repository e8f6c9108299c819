#include "core/threads/threadutils.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace zplayer::threadutil {

bool SetThreadName(pthread_t thread, const std::string& name) noexcept
{
    std::string cut = name.substr(0, 15);
    return pthread_setname_np(thread, cut.c_str()) == 0;
}

int NiceValueForLevel(int level) noexcept
{
    switch (level) {
    case 0: return 19;
    case 1: return 10;
    case 2: return 5;
    case 4: return -5;
    case 5: return -10;
    case 6: return -15;
    default: return 0;
    }
}

bool SetThreadPriorityLevel(pid_t tid, int level) noexcept
{
    if (tid == 0)
        tid = CurrentThreadId();
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValueForLevel(level)) == 0)
        return true;
    return errno == EPERM || errno == EACCES;
}

pid_t CurrentThreadId() noexcept
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

} // namespace zplayer::threadutil
