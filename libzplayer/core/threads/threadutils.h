// Thread naming and priority levels shared by the engine's threads.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <string>

// The players' property ids carry the same level numbers as
// zplayer::ThreadPriorityLevel; these helpers live in their own namespace so
// the engine base builds without the player headers.
namespace zplayer::threadutil {

enum PriorityLevel : int {
    THREAD_PRIORITY_LEVEL_IDLE = 0,
    THREAD_PRIORITY_LEVEL_LOWEST = 1,
    THREAD_PRIORITY_LEVEL_BELOW_NORMAL = 2,
    THREAD_PRIORITY_LEVEL_NORMAL = 3,
    THREAD_PRIORITY_LEVEL_ABOVE_NORMAL = 4,
    THREAD_PRIORITY_LEVEL_HIGHEST = 5,
    THREAD_PRIORITY_LEVEL_TIME_CRITICAL = 6,
};

// The name Linux keeps (15 bytes): a longer name's plain words shrink to
// their first letters and its ids stay ("dec live video (3:12)" becomes
// "dlv(3:12)"); when that is still too long its last 15 bytes.
std::string ShortThreadName(const std::string& name);
// Names a thread for debuggers and /proc (task comm) with ShortThreadName.
// Returns false when refused.
bool SetThreadName(pthread_t thread, const std::string& name) noexcept;

// Applies a level to the thread with kernel id tid (0: the calling thread).
// Levels map to nice values of the normal scheduling class: Idle 19,
// Lowest 10, Below Normal 5, Normal 0, Above Normal -5, Highest -10,
// Time Critical -15; unknown levels as Normal. Returns false when the level
// was not applied: raising priority needs a privilege the engine usually
// lacks (the thread is left as it is), or there is no such thread.
bool SetThreadPriorityLevel(pid_t tid, int level) noexcept;

// Nice value the level maps to (tests and logs).
int NiceValueForLevel(int level) noexcept;

pid_t CurrentThreadId() noexcept;

} // namespace zplayer::threadutil
