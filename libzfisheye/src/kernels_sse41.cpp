// The SSE4.1 build of the dewarp kernels (four lanes, nearest with ties to
// even) and of the point conversions.
#include "kernels.h"
#include "vecmath.h"

#include <cmath>
#include <cstring>

#define ZFK_LANES 4
#define ZFK_ROUND 1
#define ZFK_SCRATCH 0
#define ZFK_POINT_LANES 4

namespace zfisheye::kernels::sse41 {
namespace {
#include "lanes.inc"
#include "points_impl.inc"
} // namespace
#include "picture_impl.inc"

void FisheyePointToCeilingPanorama(float rx, float ry, float e, float pan, float* points, uint64_t count)
{
    PolarPointsT<true>(rx, ry, e, pan, points, count);
}
void FisheyePointToTablePanorama(float rx, float ry, float e, float pan, float* points, uint64_t count)
{
    PolarPointsT<false>(rx, ry, e, pan, points, count);
}
void FisheyePointToWallPanorama(float rx, float ry, float half, float* points, uint64_t count)
{
    WallPointsT(rx, ry, half, points, count);
}
} // namespace zfisheye::kernels::sse41
