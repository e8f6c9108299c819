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
    CpuFeatures f{};
    f.maxLeaf = a;
    if (f.maxLeaf >= 1) {
        __get_cpuid(1, &a, &b, &c, &d);
        f.leaf1Ecx = c;
        f.leaf1Edx = d;
    }
    // XGETBV exists only where the system has turned OSXSAVE on.
    if ((f.leaf1Ecx >> 27) & 1u)
        f.xcr0 = ReadXcr0();
    if (f.maxLeaf >= 7) {
        __get_cpuid_count(7, 0, &a, &b, &c, &d);
        f.leaf7Ebx = b;
    }
    return LevelOfFeatures(f);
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

int LevelOfFeatures(const CpuFeatures& f) noexcept
{
    auto bit = [](uint64_t r, int n) { return ((r >> n) & 1u) != 0; };
    const uint32_t d = f.leaf1Edx, c = f.leaf1Ecx;
    if (f.maxLeaf < 1 || !(bit(d, 0) && bit(d, 23) && bit(d, 15) && bit(d, 24) && bit(d, 25)))
        return 0;
    if (!bit(d, 26))
        return 1;
    if (!bit(c, 0))
        return 2;
    if (!bit(c, 9))
        return 3;
    if (!bit(c, 19))
        return 4;
    if (!(bit(c, 23) && bit(c, 20)))
        return 5;
    // AVX needs the system to save XMM and YMM state.
    if (!(bit(c, 27) && (f.xcr0 & 6u) == 6u && bit(c, 28)))
        return 6;
    if (f.maxLeaf < 7 || !bit(f.leaf7Ebx, 5))
        return 7;
    return 8;
}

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
