#include "core/threads/threadutils.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zplayer::threadutil {

std::string ShortThreadName(const std::string& name)
{
    if (name.size() <= 15)
        return name;
    // The words of a long name become their first letters and what tells
    // threads apart (ids, numbers, brackets) is kept, so that the decoder
    // threads of different players stay distinct within 15 bytes.
    std::string out;
    size_t at = 0;
    while (at < name.size()) {
        const size_t end = std::min(name.find(' ', at), name.size());
        const std::string word = name.substr(at, end - at);
        const bool letters = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
        out += letters ? word.substr(0, 1) : word;
        at = end + 1;
    }
    return out.size() <= 15 ? out : out.substr(out.size() - 15);
}

bool SetThreadName(pthread_t thread, const std::string& name) noexcept
{
    try {
        return pthread_setname_np(thread, ShortThreadName(name).c_str()) == 0;
    } catch (...) {
        return false;
    }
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
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValueForLevel(level)) == 0;
}

pid_t CurrentThreadId() noexcept
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

} // namespace zplayer::threadutil
