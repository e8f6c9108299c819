// State shared by the CPU dewarp object and the OpenGL viewer: what the
// caller set, which the scenes read (and, for the virtual-camera poses and
// projections, write).
#pragma once

#include <zfisheye/zfisheye.h>

#include <cstdint>

namespace zfisheye {

inline constexpr FisheyeDewarpSetting kDefaultSetting{0.5f, 0.5f, 45.0f, 0.0f};
inline constexpr VCamProjection kDefaultProjection{0.0f, 0.0f, 1.0f, 1.0f, 4.0f, 90.0f};
inline constexpr VCamState kDefaultState{0.0f, 0.0f, 1.0f, 0.0f};

struct CFisheyeObjectState {
    int32_t mount = MountWall;
    int32_t view = ViewVCam;
    FisheyeImage input{};
    int32_t format = PixelFormat32;
    FisheyeDewarpSetting setting = kDefaultSetting;
    VCamProjection projection[4] = {kDefaultProjection, kDefaultProjection, kDefaultProjection, kDefaultProjection};
    VCamState state[4] = {kDefaultState, kDefaultState, kDefaultState, kDefaultState};
};

// Bytes per pixel of a format (0 for an unknown one).
inline uint32_t BytesPerPixel(int32_t format) noexcept
{
    return (format == 0 || format == 1) ? 3u : (format == 2 || format == 3) ? 4u : 0u;
}

// Row size of a picture: width * bytes per pixel rounded up to 4, in 64 bits
// (width * 4 wraps in 32).
inline uint64_t RowBytes(uint32_t width, uint32_t bytesPerPixel) noexcept
{
    return (uint64_t(width) * bytesPerPixel + 3u) & ~uint64_t(3);
}

// A picture the kernels can address: non-zero sizes, a data pointer, the
// stride rule, and fewer than 2^31 bytes (maps and row tables hold signed
// 32-bit offsets).
inline bool IsUsablePicture(const FisheyeImage& p, uint32_t bytesPerPixel) noexcept
{
    if (p.width == 0 || p.height == 0 || !p.data || bytesPerPixel == 0)
        return false;
    if (p.stride != RowBytes(p.width, bytesPerPixel))
        return false;
    return uint64_t(p.stride) * p.height < (uint64_t(1) << 31);
}

inline bool IsValidMountView(int32_t mount, int32_t view) noexcept
{
    return mount >= 0 && mount <= 2 && view >= 0 && view <= 3 && !(mount == MountWall && view == ViewDualPanorama);
}

} // namespace zfisheye
