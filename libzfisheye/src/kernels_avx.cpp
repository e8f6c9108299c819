// The avx build of the dewarp kernels (compiled with its own target flags).
#include "kernels.h"
#include "vecmath.h"

#include <cmath>
#include <cstring>

#define ZFK_LANES 8
#define ZFK_ROUND 2
#define ZFK_SCRATCH 1

namespace zfisheye::kernels::avx {
namespace {
#include "lanes.inc"
} // namespace
#include "picture_impl.inc"
} // namespace zfisheye::kernels::avx
