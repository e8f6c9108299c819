// The SSE2 build of the dewarp kernels (one lane, truncation), the generic
// (one lane) and SSE2 (four lanes) builds of the mesh and outline routines,
// and the SSE2 build of the point conversions.
#include "kernels.h"
#include "vecmath.h"

#include <cmath>
#include <cstring>

// The .inc files below are pasted in as text and configured by these macros, so the macros have to
// be defined before the first of those includes. The standard headers are included further up for
// a similar reason: pulled in from inside a namespace block, their declarations would land in that
// namespace.
#define ZFK_LANES 1
#define ZFK_ROUND 0
#define ZFK_SCRATCH 0
// Lane count of the point conversions alone; the SSE4.1 build sets 4. The mesh and outline
// routines take their lane count from the template argument L further down instead.
#define ZFK_POINT_LANES 1

namespace zfisheye::kernels {

namespace sse2 {
namespace {
#include "lanes.inc"
#include "points_impl.inc"
} // namespace
#include "picture_impl.inc"

// Converts the points in place. The template flag picks the ceiling (true) or table (false) form
// of one shared routine at compile time, so a change to PolarPointsT reaches both mounts and,
// through points_impl.inc, the SSE4.1 build as well.
void FisheyePointToCeilingPanorama(float rx, float ry, float e, float pan, float* points, uint64_t count)
{
    PolarPointsT<true>(rx, ry, e, pan, points, count);
}
void FisheyePointToTablePanorama(float rx, float ry, float e, float pan, float* points, uint64_t count)
{
    PolarPointsT<false>(rx, ry, e, pan, points, count);
}
// The wall conversion takes neither a pan nor an inner radius ratio, hence a routine of its own.
// The caller passes the maximum latitude angle as half.
void FisheyePointToWallPanorama(float rx, float ry, float half, float* points, uint64_t count)
{
    WallPointsT(rx, ry, half, points, count);
}
} // namespace sse2

namespace {
namespace geometry {
#include "lanes.inc"
#include "geometry_impl.inc"
} // namespace geometry
} // namespace

#define ZF_GEOMETRY_BUILD(ns, L)                                                                                       \
    namespace ns {                                                                                                     \
    void GetVCamOutline(float cx, float cy, float rx, float ry, float eye, float fov, float aspect, float zNear,       \
                        const float* rot, float* points, uint64_t count)                                               \
    {                                                                                                                  \
        geometry::VCamOutlineT<L>(cx, cy, rx, ry, eye, fov, aspect, zNear, rot, points, count);                        \
    }                                                                                                                  \
    void MakeCeilingPanoramaTexCoords(int32_t cols, int32_t rows, float e, bool centred, float* out)                   \
    {                                                                                                                  \
        geometry::CeilingPanoramaTexCoordsT<L>(cols, rows, e, centred, out);                                           \
    }                                                                                                                  \
    void MakeCeilingDualPanoramaTexCoords(int32_t cols, int32_t r1, int32_t r2, float e, bool centred, float* out)     \
    {                                                                                                                  \
        geometry::CeilingDualPanoramaTexCoordsT<L>(cols, r1, r2, e, centred, out);                                     \
    }                                                                                                                  \
    void MakeWallPanoramaTexCoords(int32_t cols, int32_t rows, float lat, bool centred, float* out)                    \
    {                                                                                                                  \
        geometry::WallPanoramaTexCoordsT<L>(cols, rows, lat, centred, out);                                            \
    }                                                                                                                  \
    void MakeTablePanoramaTexCoords(int32_t cols, int32_t rows, float e, bool centred, float* out)                     \
    {                                                                                                                  \
        geometry::TablePanoramaTexCoordsT<L>(cols, rows, e, centred, out);                                             \
    }                                                                                                                  \
    void MakeTableDualPanoramaTexCoords(int32_t cols, int32_t r1, int32_t r2, float e, bool centred, float* out)       \
    {                                                                                                                  \
        geometry::TableDualPanoramaTexCoordsT<L>(cols, r1, r2, e, centred, out);                                       \
    }                                                                                                                  \
    void BuildEllipseOutline(float cu, float cv, float a, float b, float* points, uint64_t count)                      \
    {                                                                                                                  \
        geometry::EllipseOutlineT<L>(cu, cv, a, b, points, count);                                                     \
    }                                                                                                                  \
    void GetCeilingDualPanoramaBoundary(float rx, float ry, float e, bool centred, float angle, float* p1,             \
                                        uint64_t c1, float* p2, uint64_t c2, int32_t orientation)                      \
    {                                                                                                                  \
        geometry::CeilingDualPanoramaBoundaryT<L>(rx, ry, e, centred, angle, p1, c1, p2, c2, orientation);             \
    }                                                                                                                  \
    void GetWallPanoramaBoundary(float cx, float cy, float rx, float ry, float lat, float* points, uint64_t count)     \
    {                                                                                                                  \
        geometry::WallPanoramaBoundaryT<L>(cx, cy, rx, ry, lat, points, count);                                        \
    }                                                                                                                  \
    }
// The generic build runs the templates with one lane, the next line with four. That second use
// reopens namespace sse2, so its functions sit beside the picture kernels and point conversions
// defined above, although those were built with one lane.
ZF_GEOMETRY_BUILD(generic, 1)
ZF_GEOMETRY_BUILD(sse2, 4)
#undef ZF_GEOMETRY_BUILD

} // namespace zfisheye::kernels
