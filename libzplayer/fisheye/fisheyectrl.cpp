/*
 * Translates the engine's mount and view codes into library indexes, decides with bit masks which
 * of them go together, and turns move directions into axis signs, all without keeping state.
 */
#include "fisheye/fisheyectrlimpl.h"

namespace zplayer {

int32_t FisheyeMountIndex(int32_t mountType) noexcept
{
    switch (mountType) {
    case 1: return zfisheye::MountWall;
    case 4: return zfisheye::MountTable;
    default: return zfisheye::MountCeiling;
    }
}

int32_t FisheyeViewIndex(int32_t viewType) noexcept
{
    switch (viewType) {
    case 2: return zfisheye::ViewQuadVCam;
    case 8: return zfisheye::ViewDualPanorama;
    case 16: return zfisheye::ViewFullPanorama;
    default: return zfisheye::ViewVCam;
    }
}

int32_t FisheyeSupportedMountMask(int32_t viewType) noexcept
{
    // Each code is one bit: 6 is 2 + 4, so the dual panorama excludes the wall mount.
    return viewType == 8 ? 6 : 7;
}

int32_t FisheyeSupportedViewMask(int32_t mountType) noexcept
{
    // 19 is 16 + 2 + 1, the same exclusion seen from the wall mount; 27 adds 8.
    return mountType == 1 ? 19 : 27;
}

bool IsFisheyeMountViewSupported(int32_t mountType, int32_t viewType) noexcept
{
    return (mountType & 7) != 0 && (FisheyeSupportedViewMask(mountType) & viewType) != 0 &&
           (FisheyeSupportedMountMask(viewType) & mountType) != 0;
}

bool FisheyeMoveFactors(int32_t direction, float* x, float* y) noexcept
{
    // Diagonals move a full step on both axes: direction 4 gives -1 and 1.
    static constexpr float kFactors[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    if (direction < 0 || direction > 7)
        return false;
    *x = kFactors[direction][0];
    *y = kFactors[direction][1];
    return true;
}

} // namespace zplayer
