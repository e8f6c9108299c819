// Processor level of the machine, computed once per process. An environment
// variable (ZFISHEYE_MAX_CPU_LEVEL, read once) may lower it, never raise it,
// so tests can run every kernel build in a process of its own.
#include "dispatch.h"

#include <atomic>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zfisheye {
namespace {

std::atomic<int> g_level{-1};

#if defined(__x86_64__) || defined(__i386__)
uint64_t ReadXcr0() noexcept
{
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

int DetectLevel() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return 0;
    const unsigned maxLeaf = a;
    if (maxLeaf < 1)
        return 0;
    __get_cpuid(1, &a, &b, &c, &d);
    auto bit = [](unsigned r, int n) { return ((r >> n) & 1u) != 0; };
    if (!(bit(d, 0) && bit(d, 23) && bit(d, 15) && bit(d, 24) && bit(d, 25)))
        return 0;
    int level = 1;
    if (!bit(d, 26))
        return level;
    level = 2;
    if (!bit(c, 0))
        return level;
    level = 3;
    if (!bit(c, 9))
        return level;
    level = 4;
    if (!bit(c, 19))
        return level;
    level = 5;
    if (!(bit(c, 23) && bit(c, 20)))
        return level;
    level = 6;
    // AVX needs the system to save XMM and YMM state (XGETBV is only there
    // with OSXSAVE).
    if (!(bit(c, 27) && (ReadXcr0() & 6u) == 6u && bit(c, 28)))
        return level;
    level = 7;
    if (maxLeaf < 7)
        return level;
    __get_cpuid_count(7, 0, &a, &b, &c, &d);
    if (!bit(b, 5))
        return level;
    return 8;
}
#else
int DetectLevel() noexcept
{
    return 0;
}
#endif

int LimitFromEnvironment(int level) noexcept
{
    const char* text = std::getenv("ZFISHEYE_MAX_CPU_LEVEL");
    if (!text || !*text)
        return level;
    char* end = nullptr;
    const long limit = std::strtol(text, &end, 10);
    if (*end != '\0' || limit < 0)
        return level;
    return limit < level ? int(limit) : level;
}

} // namespace

int CpuLevel() noexcept
{
    int level = g_level.load(std::memory_order_relaxed);
    if (level != -1)
        return level;
    level = LimitFromEnvironment(DetectLevel());
    g_level.store(level, std::memory_order_relaxed);
    return level;
}

} // namespace zfisheye
