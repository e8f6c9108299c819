// The per-pixel, per-vertex and per-point routines of the dewarp maths
// (kernels). Each one is compiled from kernels_impl.inc once per instruction
// set into its own namespace (sse2, sse41, avx, avx2; generic and sse2 for the
// mesh and outline routines) and reached through a dispatch slot (dispatch.h)
// that picks one build by the processor level on its first call.
//
// Kernels report nothing: their callers validate sizes, alignments and counts
// first. Source and output pictures are packed pixels, rows top-down.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zfisheye::kernels {

// Offset map of the wall panorama: one signed byte offset into the source per
// output pixel, -1 for black.
struct OffsetMap {
    int32_t* entries;
    int64_t count;
};

// rot: 16 floats, a 4x4 matrix row by row; its upper-left 3x3 is applied.
using DewarpVCamFn = void (*)(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, const uint8_t* src, float rx,
                              float ry, float eyeOffset, float fovY, float aspect, float zNear, const float* rot,
                              int32_t outWidth, int32_t outHeight, int32_t outStride, uint8_t* out);
using DewarpVCamRolledFn = void (*)(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, const uint8_t* src,
                                    float rx, float ry, float eyeOffset, float fovY, float aspect, float zNear,
                                    const float* rot, float roll, int32_t outWidth, int32_t outHeight,
                                    int32_t outStride, uint8_t* out);
// Ceiling and table panorama maps; map holds entries int32 (at least
// outWidth * outHeight).
using BuildPolarMapFn = void (*)(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t outWidth,
                                 int32_t outHeight, int32_t outStride, float rx, float ry, float excludedRatio,
                                 int32_t* map, int32_t entries);
using BuildWallMapFn = void (*)(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t outWidth,
                                int32_t outHeight, int32_t outStride, float rx, float ry, float halfAngle,
                                OffsetMap* map);
using RemapByOffsetTable32Fn = void (*)(const uint8_t* src, int32_t outWidth, int32_t outHeight, int32_t outStride,
                                        uint8_t* out, const OffsetMap* map);
using VCamOutlineFn = void (*)(float centreX, float centreY, float rx, float ry, float eyeOffset, float fovY,
                               float aspect, float zNear, const float* rot, float* points, uint64_t count);
using PanoramaTexCoordsFn = void (*)(int32_t cols, int32_t rows, float lensValue, bool centred, float* out);
using DualPanoramaTexCoordsFn = void (*)(int32_t cols, int32_t rows1, int32_t rows2, float excludedRatio, bool centred,
                                         float* out);
using EllipseOutlineFn = void (*)(float centreU, float centreV, float a, float b, float* points, uint64_t count);
using DualPanoramaBoundaryFn = void (*)(float rx, float ry, float excludedRatio, bool centred, float angle,
                                        float* points1, uint64_t count1, float* points2, uint64_t count2,
                                        int32_t orientation);
using WallPanoramaBoundaryFn = void (*)(float cx, float cy, float rx, float ry, float maxLatitude, float* points,
                                        uint64_t count);
using PolarPointMapFn = void (*)(float rx, float ry, float excludedRatio, float pan, float* points, uint64_t count);
using WallPointMapFn = void (*)(float rx, float ry, float halfAngle, float* points, uint64_t count);

// The four builds of the picture kernels share these names.
#define ZF_PICTURE_KERNELS(ns)                                                                                         \
    namespace ns {                                                                                                     \
    void DewarpVCam24(int32_t, int32_t, int32_t, const uint8_t*, float, float, float, float, float, float,             \
                      const float*, int32_t, int32_t, int32_t, uint8_t*);                                              \
    void DewarpVCam32(int32_t, int32_t, int32_t, const uint8_t*, float, float, float, float, float, float,             \
                      const float*, int32_t, int32_t, int32_t, uint8_t*);                                              \
    void DewarpVCamRolled24(int32_t, int32_t, int32_t, const uint8_t*, float, float, float, float, float, float,       \
                            const float*, float, int32_t, int32_t, int32_t, uint8_t*);                                 \
    void DewarpVCamRolled32(int32_t, int32_t, int32_t, const uint8_t*, float, float, float, float, float, float,       \
                            const float*, float, int32_t, int32_t, int32_t, uint8_t*);                                 \
    void BuildCeilingPanoramaMap24(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,          \
                                   int32_t*, int32_t);                                                                 \
    void BuildCeilingPanoramaMap32(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,          \
                                   int32_t*, int32_t);                                                                 \
    void BuildCeilingDualPanoramaMap24(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,      \
                                       int32_t*, int32_t);                                                             \
    void BuildCeilingDualPanoramaMap32(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,      \
                                       int32_t*, int32_t);                                                             \
    void BuildTablePanoramaMap24(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, int32_t*,  \
                                 int32_t);                                                                             \
    void BuildTablePanoramaMap32(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, int32_t*,  \
                                 int32_t);                                                                             \
    void BuildTableDualPanoramaMap24(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,        \
                                     int32_t*, int32_t);                                                               \
    void BuildTableDualPanoramaMap32(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,        \
                                     int32_t*, int32_t);                                                               \
    void BuildWallPanoramaMap24(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,             \
                                OffsetMap*);                                                                           \
    void BuildWallPanoramaMap32(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,             \
                                OffsetMap*);                                                                           \
    void RemapByOffsetTable32(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, const OffsetMap*);                  \
    }

ZF_PICTURE_KERNELS(sse2)
ZF_PICTURE_KERNELS(sse41)
ZF_PICTURE_KERNELS(avx)
ZF_PICTURE_KERNELS(avx2)

// The mesh and outline routines: a one-lane generic build and a four-lane
// SSE2 build.
#define ZF_GEOMETRY_KERNELS(ns)                                                                                        \
    namespace ns {                                                                                                     \
    void GetVCamOutline(float, float, float, float, float, float, float, float, const float*, float*, uint64_t);       \
    void MakeCeilingPanoramaTexCoords(int32_t, int32_t, float, bool, float*);                                          \
    void MakeCeilingDualPanoramaTexCoords(int32_t, int32_t, int32_t, float, bool, float*);                             \
    void MakeWallPanoramaTexCoords(int32_t, int32_t, float, bool, float*);                                             \
    void MakeTablePanoramaTexCoords(int32_t, int32_t, float, bool, float*);                                            \
    void MakeTableDualPanoramaTexCoords(int32_t, int32_t, int32_t, float, bool, float*);                               \
    void BuildEllipseOutline(float, float, float, float, float*, uint64_t);                                            \
    void GetCeilingDualPanoramaBoundary(float, float, float, bool, float, float*, uint64_t, float*, uint64_t,          \
                                        int32_t);                                                                      \
    void GetWallPanoramaBoundary(float, float, float, float, float, float*, uint64_t);                                 \
    }

ZF_GEOMETRY_KERNELS(generic)
ZF_GEOMETRY_KERNELS(sse2)

// Point conversions of the region-of-interest interface: no slot, the caller
// takes the SSE2 build below level 5 and the SSE4.1 build from level 5.
#define ZF_POINT_KERNELS(ns)                                                                                           \
    namespace ns {                                                                                                     \
    void FisheyePointToCeilingPanorama(float, float, float, float, float*, uint64_t);                                  \
    void FisheyePointToTablePanorama(float, float, float, float, float*, uint64_t);                                    \
    void FisheyePointToWallPanorama(float, float, float, float*, uint64_t);                                            \
    }

ZF_POINT_KERNELS(sse2)
ZF_POINT_KERNELS(sse41)

// Aligned blocks of the kernels and maps (null-safe free).
void* AllocAligned(size_t bytes, size_t alignment) noexcept;
void FreeAligned(void* p) noexcept;

// Tests: while set, every AllocAligned fails, as it would without memory.
void FailAllocationsForTests(bool fail) noexcept;

} // namespace zfisheye::kernels
