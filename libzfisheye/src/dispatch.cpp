/*
 * Defines the dispatch slots and picks a kernel build for the processor at run time. Each slot
 * starts with its resolver as the function pointer, beside a table of builds and a rule; the
 * resolver uses ChooseBuild to turn the processor level into a table index. The point conversions
 * bypass the slots and branch directly between two builds. The aligned allocator is here too, with
 * a switch that lets tests make it fail.
 */
#include "dispatch.h"

#include <atomic>
#include <cstdlib>

namespace zfisheye {

namespace dispatch {

// Returns an index into Slot::builds. Under FourBuild, levels 4, 6, 7 and 9 give 0, 1, 2 and 3.
// The other two rules yield only 0 or 1, which is why their slots may hold null in the last two
// places.
int ChooseBuild(Rule rule, int level) noexcept
{
    switch (rule) {
    case Rule::FourBuild: return level >= 8 ? 3 : level == 7 ? 2 : level >= 5 ? 1 : 0;
    case Rule::TwoBuild: return level >= 5 ? 1 : 0;
    case Rule::Generic: return level >= 2 ? 1 : 0;
    }
    return 0;
}

#ifdef ZFISHEYE_PORTABLE
// One portable build stands in for all four.
#define ZF_BUILDS(name) kernels::sse2::name, kernels::sse2::name, kernels::sse2::name, kernels::sse2::name
#else
// The order must match the indices that ChooseBuild returns: a swapped pair would run instructions
// the processor may lack.
#define ZF_BUILDS(name) kernels::sse2::name, kernels::sse41::name, kernels::avx::name, kernels::avx2::name
#endif
// constinit fills the slot before any dynamic initialization, so a kernel called from another
// file's static initializer already finds the resolver. The slot passes its own address to Run,
// which therefore knows which slot to update.
#define ZF_FOUR(name, Fn)                                                                                              \
    constinit Slot<kernels::Fn> name{&Resolver<kernels::Fn>::Run<&name>, {ZF_BUILDS(name)}, Rule::FourBuild};
#define ZF_GENERIC(name, Fn)                                                                                           \
    constinit Slot<kernels::Fn> name{&Resolver<kernels::Fn>::Run<&name>,                                               \
                                     {kernels::generic::name, kernels::sse2::name, nullptr, nullptr},                  \
                                     Rule::Generic};

// On a level 7 processor the first DewarpVCam24 call enters Run, which stores the sse2 build, then
// the avx build at index 2, and calls the latter. Later calls load the avx pointer directly.
ZF_FOUR(DewarpVCam24, DewarpVCamFn)
ZF_FOUR(DewarpVCam32, DewarpVCamFn)
ZF_FOUR(DewarpVCamRolled24, DewarpVCamRolledFn)
ZF_FOUR(DewarpVCamRolled32, DewarpVCamRolledFn)
ZF_FOUR(BuildCeilingPanoramaMap24, BuildPolarMapFn)
ZF_FOUR(BuildCeilingPanoramaMap32, BuildPolarMapFn)
ZF_FOUR(BuildCeilingDualPanoramaMap24, BuildPolarMapFn)
ZF_FOUR(BuildCeilingDualPanoramaMap32, BuildPolarMapFn)
ZF_FOUR(BuildTablePanoramaMap24, BuildPolarMapFn)
ZF_FOUR(BuildTablePanoramaMap32, BuildPolarMapFn)
ZF_FOUR(BuildTableDualPanoramaMap24, BuildPolarMapFn)
ZF_FOUR(BuildTableDualPanoramaMap32, BuildPolarMapFn)
ZF_FOUR(BuildWallPanoramaMap24, BuildWallMapFn)
ZF_FOUR(BuildWallPanoramaMap32, BuildWallMapFn)
// Both entries of the remap lead to the same code.
constinit Slot<kernels::RemapByOffsetTable32Fn> RemapByOffsetTable32{
    &Resolver<kernels::RemapByOffsetTable32Fn>::Run<&RemapByOffsetTable32>,
    {kernels::sse2::RemapByOffsetTable32, kernels::sse2::RemapByOffsetTable32, nullptr, nullptr},
    Rule::TwoBuild};
// These kernels have a generic build for levels below 2 and use sse2 from level 2 up, in the
// portable configuration too.
ZF_GENERIC(GetVCamOutline, VCamOutlineFn)
ZF_GENERIC(MakeCeilingPanoramaTexCoords, PanoramaTexCoordsFn)
ZF_GENERIC(MakeCeilingDualPanoramaTexCoords, DualPanoramaTexCoordsFn)
ZF_GENERIC(MakeWallPanoramaTexCoords, PanoramaTexCoordsFn)
ZF_GENERIC(MakeTablePanoramaTexCoords, PanoramaTexCoordsFn)
ZF_GENERIC(MakeTableDualPanoramaTexCoords, DualPanoramaTexCoordsFn)
ZF_GENERIC(BuildEllipseOutline, EllipseOutlineFn)
ZF_GENERIC(GetCeilingDualPanoramaBoundary, DualPanoramaBoundaryFn)
ZF_GENERIC(GetWallPanoramaBoundary, WallPanoramaBoundaryFn)
#undef ZF_FOUR
#undef ZF_BUILDS
#undef ZF_GENERIC

} // namespace dispatch

namespace {
// The SSE4.1 point builds exist only on x86-64 builds with vector kernels.
bool UsePointBuild41()
{
#ifdef ZFISHEYE_PORTABLE
    return false;
#else
    // Level 5 is also where FourBuild leaves SSE2, but there are no AVX point builds, so levels 7
    // and above stay with SSE4.1.
    return CpuLevel() >= 5;
#endif
}
} // namespace

void FisheyePointToCeilingPanorama(float rx, float ry, float e, float pan, float* points, uint64_t count)
{
    // This is an ordinary if, so both branches are compiled and the sse41 name must be declared
    // even where the test is constantly false.
    if (UsePointBuild41())
        kernels::sse41::FisheyePointToCeilingPanorama(rx, ry, e, pan, points, count);
    else
        kernels::sse2::FisheyePointToCeilingPanorama(rx, ry, e, pan, points, count);
}

void FisheyePointToTablePanorama(float rx, float ry, float e, float pan, float* points, uint64_t count)
{
    if (UsePointBuild41())
        kernels::sse41::FisheyePointToTablePanorama(rx, ry, e, pan, points, count);
    else
        kernels::sse2::FisheyePointToTablePanorama(rx, ry, e, pan, points, count);
}

void FisheyePointToWallPanorama(float rx, float ry, float halfAngle, float* points, uint64_t count)
{
    if (UsePointBuild41())
        kernels::sse41::FisheyePointToWallPanorama(rx, ry, halfAngle, points, count);
    else
        kernels::sse2::FisheyePointToWallPanorama(rx, ry, halfAngle, points, count);
}

namespace kernels {

namespace {
std::atomic<bool> g_failAllocations{false};
}

void FailAllocationsForTests(bool fail) noexcept
{
    // Relaxed order is enough, as the flag publishes no other data.
    g_failAllocations.store(fail, std::memory_order_relaxed);
}

void* AllocAligned(size_t bytes, size_t alignment) noexcept
{
    // A request for zero bytes looks like a failed allocation to the caller.
    if (bytes == 0 || g_failAllocations.load(std::memory_order_relaxed))
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    // A request for 100 bytes at alignment 16 becomes 112, and 112 stays 112. The alignment must
    // be a nonzero power of two.
    return std::aligned_alloc(alignment, rounded);
}

void FreeAligned(void* p) noexcept
{
    // Memory from aligned_alloc is released with plain free, and null is accepted.
    std::free(p);
}

} // namespace kernels

} // namespace zfisheye
