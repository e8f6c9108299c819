// Size, aspect and point questions of the dewarp objects, the pan-tilt-zoom
// limits of each mount and the two rotation forms of the virtual cameras.
// Single precision throughout; angles in degrees.
#pragma once

#include <zfisheye/zfisheye.h>

#include <cstdint>

namespace zfisheye {

inline constexpr float kEps = 1.1920929e-7f;

// All four fields in range (NaN fails).
bool IsValidSetting(const FisheyeDewarpSetting& s) noexcept;

// Natural output size and aspect of a view for a W x H input.
void NaturalSize(uint32_t w, uint32_t h, int32_t mount, int32_t view, const FisheyeDewarpSetting& s, uint32_t* outWidth,
                 uint32_t* outHeight) noexcept;
float NaturalAspect(uint32_t w, uint32_t h, int32_t mount, int32_t view, const FisheyeDewarpSetting& s) noexcept;

// Recommended ceiling (and table) panorama sizes; both return the width too.
uint32_t CalcFullPanoramaSize(uint32_t w, uint32_t h, float rx, float ry, float e, uint32_t* outWidth,
                              uint32_t* outHeight) noexcept;
uint32_t CalcDualPanoramaSize(uint32_t w, uint32_t h, float rx, float ry, float e, uint32_t* outWidth,
                              uint32_t* outHeight) noexcept;

void PointToPanTilt(int32_t mount, float rx, float ry, float x, float y, float* pan, float* tilt) noexcept;
void RegionToPTZ(int32_t mount, float rx, float ry, float x, float y, float angle, float* pan, float* tilt,
                 float* zoom) noexcept;

// Pan-tilt-zoom limiters: every output is written on every call.
using PTZLimiter = void (*)(float pan, float tilt, float zoom, bool zoomingOut, float* eyeOffset, float* zNear,
                            float* zFar, float* fovY, float* panOut, float* tiltOut, float* zoomOut);
void ClampWallVCamPTZ(float pan, float tilt, float zoom, bool zoomingOut, float* eyeOffset, float* zNear, float* zFar,
                      float* fovY, float* panOut, float* tiltOut, float* zoomOut);
void ClampCeilingVCamPTZ(float pan, float tilt, float zoom, bool zoomingOut, float* eyeOffset, float* zNear,
                         float* zFar, float* fovY, float* panOut, float* tiltOut, float* zoomOut);
void ClampTableVCamPTZ(float pan, float tilt, float zoom, bool zoomingOut, float* eyeOffset, float* zNear, float* zFar,
                       float* fovY, float* panOut, float* tiltOut, float* zoomOut);
PTZLimiter LimiterOfMount(int32_t mount) noexcept;

// 4x4 rotations, row by row, from pan A and tilt B (degrees).
void WallRotation(float pan, float tilt, float m[16]) noexcept;
void CeilingRotation(float pan, float tilt, float m[16]) noexcept;

// fmod into [0, 360).
float WrapDegrees(float a) noexcept;

} // namespace zfisheye
