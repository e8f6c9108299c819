// Dispatch slots: one process-wide pointer per kernel, first holding the
// kernel's resolver. The first call stores the fallback build, asks the
// processor level, stores the build the kernel's rule chooses and runs it;
// later calls go straight to that build. Slots are relaxed atomics, so
// racing first calls are well defined: each stores the same pointers.
#pragma once

#include "kernels.h"

#include <atomic>
#include <utility>

namespace zfisheye {

int CpuLevel() noexcept;

// The processor level from the CPUID and XGETBV answers (leaf 1 ECX/EDX,
// XCR0 when OSXSAVE is set, leaf 7 sub-leaf 0 EBX).
struct CpuFeatures {
    uint32_t maxLeaf;
    uint32_t leaf1Ecx, leaf1Edx;
    uint64_t xcr0;
    uint32_t leaf7Ebx;
};
int LevelOfFeatures(const CpuFeatures& features) noexcept;

namespace dispatch {

enum class Rule {
    FourBuild, // SSE2, SSE4.1 (levels 5, 6), AVX (7), AVX2 (8 and above)
    TwoBuild,  // SSE2, SSE4.1 (5 and above)
    Generic,   // generic (below 2), SSE2 (2 and above)
};

int ChooseBuild(Rule rule, int level) noexcept;

template <class Fn> struct Slot {
    std::atomic<Fn> fn;
    Fn builds[4];
    Rule rule;
};

template <class Fn> struct Resolver;
template <class R, class... A> struct Resolver<R (*)(A...)> {
    template <auto* S> static R Run(A... a)
    {
        S->fn.store(S->builds[0], std::memory_order_relaxed);
        auto chosen = S->builds[ChooseBuild(S->rule, CpuLevel())];
        S->fn.store(chosen, std::memory_order_relaxed);
        return chosen(a...);
    }
};

} // namespace dispatch

#define ZF_DISPATCHED(name, Fn)                                                                                        \
    namespace dispatch {                                                                                               \
    extern Slot<kernels::Fn> name;                                                                                     \
    }                                                                                                                  \
    template <class... A> inline void name(A&&... a)                                                                   \
    {                                                                                                                  \
        dispatch::name.fn.load(std::memory_order_relaxed)(std::forward<A>(a)...);                                      \
    }

ZF_DISPATCHED(DewarpVCam24, DewarpVCamFn)
ZF_DISPATCHED(DewarpVCam32, DewarpVCamFn)
ZF_DISPATCHED(DewarpVCamRolled24, DewarpVCamRolledFn)
ZF_DISPATCHED(DewarpVCamRolled32, DewarpVCamRolledFn)
ZF_DISPATCHED(BuildCeilingPanoramaMap24, BuildPolarMapFn)
ZF_DISPATCHED(BuildCeilingPanoramaMap32, BuildPolarMapFn)
ZF_DISPATCHED(BuildCeilingDualPanoramaMap24, BuildPolarMapFn)
ZF_DISPATCHED(BuildCeilingDualPanoramaMap32, BuildPolarMapFn)
ZF_DISPATCHED(BuildTablePanoramaMap24, BuildPolarMapFn)
ZF_DISPATCHED(BuildTablePanoramaMap32, BuildPolarMapFn)
ZF_DISPATCHED(BuildTableDualPanoramaMap24, BuildPolarMapFn)
ZF_DISPATCHED(BuildTableDualPanoramaMap32, BuildPolarMapFn)
ZF_DISPATCHED(BuildWallPanoramaMap24, BuildWallMapFn)
ZF_DISPATCHED(BuildWallPanoramaMap32, BuildWallMapFn)
ZF_DISPATCHED(RemapByOffsetTable32, RemapByOffsetTable32Fn)
ZF_DISPATCHED(GetVCamOutline, VCamOutlineFn)
ZF_DISPATCHED(MakeCeilingPanoramaTexCoords, PanoramaTexCoordsFn)
ZF_DISPATCHED(MakeCeilingDualPanoramaTexCoords, DualPanoramaTexCoordsFn)
ZF_DISPATCHED(MakeWallPanoramaTexCoords, PanoramaTexCoordsFn)
ZF_DISPATCHED(MakeTablePanoramaTexCoords, PanoramaTexCoordsFn)
ZF_DISPATCHED(MakeTableDualPanoramaTexCoords, DualPanoramaTexCoordsFn)
ZF_DISPATCHED(BuildEllipseOutline, EllipseOutlineFn)
ZF_DISPATCHED(GetCeilingDualPanoramaBoundary, DualPanoramaBoundaryFn)
ZF_DISPATCHED(GetWallPanoramaBoundary, WallPanoramaBoundaryFn)
#undef ZF_DISPATCHED

// The point conversions have no slot: the level is asked on every call.
void FisheyePointToCeilingPanorama(float rx, float ry, float e, float pan, float* points, uint64_t count);
void FisheyePointToTablePanorama(float rx, float ry, float e, float pan, float* points, uint64_t count);
void FisheyePointToWallPanorama(float rx, float ry, float halfAngle, float* points, uint64_t count);

} // namespace zfisheye
