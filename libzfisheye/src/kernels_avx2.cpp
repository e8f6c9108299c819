// The avx2 build of the dewarp kernels (compiled with its own target flags).
#include "kernels.h"
#include "vecmath.h"

#include <cmath>
#include <cstring>

#define ZFK_LANES 8
#define ZFK_ROUND 3
#define ZFK_SCRATCH 0

namespace zfisheye::kernels::avx2 {
namespace {
#include "lanes.inc"
} // namespace
#include "picture_impl.inc"
} // namespace zfisheye::kernels::avx2
