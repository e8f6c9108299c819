/*
 * Turns the fisheye settings into output sizes, aspect ratios, view angles and rotation matrices,
 * without keeping any state. Radii are fractions of the picture's width and height, with the
 * fisheye circle centred in the picture. Size and aspect functions share the choice of the
 * governing radius. Pan, tilt and zoom come from a point or region of the picture and are held in
 * range by the limiter of the mount, which also derives the eye offset, clip planes and field of
 * view.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace zfisheye {
namespace {

// Rounds up to a multiple of 8: 1001 becomes 1008 and 1008 stays. The CPU object's SetOutputImage
// demands such widths.
uint32_t Up8(uint32_t n) noexcept
{
    return (n + 7u) & ~7u;
}

uint32_t Trunc(float x) noexcept
{
    // Negative values and NaN fail the comparison and give 0, as converting them to unsigned would
    // be undefined. Fractions are dropped.
    return x > 0.0f ? static_cast<uint32_t>(x) : 0u;
}

// The wall panorama's latitude term, |sin(lat)|, evaluated as the library
// always has: through atan2.
float WallLatitudeSine(float lat) noexcept
{
    const float r = lat * 0.017453292f;
    return std::fabs(std::sin(std::atan2(std::sin(r), std::cos(r))));
}

// Governing radius and picture length of ceiling and table panoramas.
void Governing(uint32_t w, uint32_t h, float rx, float ry, float e, float* r, float* d) noexcept
{
    // The larger normalized radius governs, and a tie goes to the width. A circle of radius 540 in
    // a 1920x1080 picture has rx 0.28125 and ry 0.5, so r is 0.5 and d is 1080, and r * d gives
    // back the 540 pixels.
    const float k = 1.0f - e;
    if (k * rx >= k * ry) {
        *r = rx;
        *d = float(w);
    } else {
        *r = ry;
        *d = float(h);
    }
}

} // namespace

bool IsValidSetting(const FisheyeDewarpSetting& s) noexcept
{
    // NaN fails these comparisons and is refused. Radii above zero and a ratio of at most 0.8 also
    // keep the divisors used below away from zero.
    return s.normalizedRadiusX > 0.0f && s.normalizedRadiusX <= 1.0f && s.normalizedRadiusY > 0.0f &&
           s.normalizedRadiusY <= 1.0f && s.maxLatitudeAngle >= 10.0f && s.maxLatitudeAngle <= 90.0f &&
           s.excludedRadiusRatio >= 0.0f && s.excludedRadiusRatio <= 0.8f;
}

uint32_t CalcFullPanoramaSize(uint32_t w, uint32_t h, float rx, float ry, float e, uint32_t* outWidth,
                              uint32_t* outHeight) noexcept
{
    float r, d;
    // With R = r * d, the panorama is 4R wide and (1 - e)R high. For R = 540 and e = 0.25 that is
    // 2160 by 405. Only the width is rounded up to 8.
    Governing(w, h, rx, ry, e, &r, &d);
    *outWidth = Up8(Trunc((r * 4.0f) * d));
    *outHeight = Trunc(d * ((1.0f - e) * r));
    return *outWidth;
}

uint32_t CalcDualPanoramaSize(uint32_t w, uint32_t h, float rx, float ry, float e, uint32_t* outWidth,
                              uint32_t* outHeight) noexcept
{
    float r, d;
    // Half the width and twice the height of the full panorama: R = 540 and e = 0.25 give 1080 by
    // 810.
    Governing(w, h, rx, ry, e, &r, &d);
    *outWidth = Up8(Trunc((2.0f * d) * r));
    *outHeight = Trunc((2.0f * d) * ((1.0f - e) * r));
    return *outWidth;
}

void NaturalSize(uint32_t w, uint32_t h, int32_t mount, int32_t view, const FisheyeDewarpSetting& s, uint32_t* outWidth,
                 uint32_t* outHeight) noexcept
{
    const float rx = s.normalizedRadiusX, ry = s.normalizedRadiusY, e = s.excludedRadiusRatio;
    *outWidth = w;
    *outHeight = h;
    // The input size set above stays as the answer for an unknown mount, and also for a pair that
    // no branch below handles, such as a dual panorama on the wall.
    if (mount < 0 || mount > 2)
        return;
    if (view == ViewVCam || view == ViewQuadVCam) {
        *outWidth = Up8(Trunc(2.0f * rx * float(w)));
        *outHeight = Up8(Trunc(2.0f * ry * float(h)));
    } else if (view == ViewFullPanorama && mount == MountWall) {
        *outWidth = Up8(Trunc(2.0f * rx * float(w)));
        *outHeight = Trunc(2.0f * ry * float(h) * WallLatitudeSine(s.maxLatitudeAngle));
    } else if (view == ViewDualPanorama && mount != MountWall) {
        CalcDualPanoramaSize(w, h, rx, ry, e, outWidth, outHeight);
    } else if (view == ViewFullPanorama) {
        // The wall's full panorama was handled above, so only ceiling and table arrive here.
        CalcFullPanoramaSize(w, h, rx, ry, e, outWidth, outHeight);
    }
}

// Works from the unrounded lengths, so the result can differ slightly from the width over height
// of NaturalSize.
float NaturalAspect(uint32_t w, uint32_t h, int32_t mount, int32_t view, const FisheyeDewarpSetting& s) noexcept
{
    const float rx = s.normalizedRadiusX, ry = s.normalizedRadiusY, e = s.excludedRadiusRatio;
    if (w == 0 || h == 0)
        return 1.0f;
    if (view == ViewVCam || view == ViewQuadVCam) {
        const float d = ry * 2.0f * float(h);
        return d > kEps ? (rx * 2.0f * float(w)) / d : 1.0f;
    }
    if (mount == MountWall) {
        if (view != ViewFullPanorama)
            return 1.0f;
        const float d = std::fabs(WallLatitudeSine(s.maxLatitudeAngle) * float(h) * ry) * 2.0f;
        return d > kEps ? (rx * 2.0f * float(w)) / d : 1.0f;
    }
    if (mount == MountCeiling || mount == MountTable) {
        const float k = 1.0f - e;
        const float r = k * rx >= k * ry ? rx : ry;
        // Written as a negated comparison so that NaN also ends here.
        if (!(k * r > kEps))
            return 1.0f;
        // The picture length cancels out, leaving 1 / k for the dual and 4 / k for the full
        // panorama. With e = 0.25 these are 1.333 and 5.333, matching 1080 / 810 and 2160 / 405.
        if (view == ViewDualPanorama)
            return r / (k * r);
        if (view == ViewFullPanorama)
            return 4.0f * r / (k * r);
    }
    return 1.0f;
}

void PointToPanTilt(int32_t mount, float rx, float ry, float x, float y, float* pan, float* tilt) noexcept
{
    // u and v are measured from the upper left corner of the box around the circle and run from 0
    // to 2rx and 2ry inside it. On the wall this maps linearly: the left edge is pan -90, the
    // centre 0, and the top edge is tilt 90.
    const float u = x - (0.5f - rx), v = y - (0.5f - ry);
    if (mount == MountWall) {
        *pan = u * (90.0f / rx) - 90.0f;
        *tilt = 90.0f - v * (90.0f / ry);
        return;
    }
    if (mount != MountCeiling && mount != MountTable) {
        *pan = 0.0f;
        *tilt = 0.0f;
        return;
    }
    // a and b run from -0.5 to 0.5 with b pointing up, so the circle's rim lies at distance 0.5,
    // which is a tilt of 90 degrees. The top of the circle has phi 90, giving pan 0 on the ceiling
    // and 180 on the table. The added turns keep the fmod argument positive. Points outside the
    // circle exceed 90 degrees, and nothing is clamped here.
    const float a = u * (0.5f / rx) - 0.5f, b = 0.5f - v * (0.5f / ry);
    const float phi = std::atan2(b, a) * 57.29578f;
    const float dist = std::sqrt(a * a + b * b);
    if (mount == MountCeiling) {
        *pan = std::fmod(90.0f - phi + 360.0f, 360.0f);
        *tilt = dist * 180.0f;
    } else {
        *pan = std::fmod(phi + 450.0f, 360.0f);
        *tilt = dist * -180.0f;
    }
}

void RegionToPTZ(int32_t mount, float rx, float ry, float x, float y, float angle, float* pan, float* tilt,
                 float* zoom) noexcept
{
    PointToPanTilt(mount, rx, ry, x, y, pan, tilt);
    if (mount < 0 || mount > 2) {
        *zoom = 1.0f;
        return;
    }
    const float a = std::min(angle, 3.1415927f);
    // The angle is in radians. From a half turn down to a right angle the zoom rises from 1 to 2;
    // below that it gains 1 for every 10 degrees, up to 10. This inverts the field of view in
    // ClampCommon: 60 degrees gives zoom 5, which leads back to 60 degrees.
    if (a >= 1.5707964f)
        *zoom = std::max(1.0f, (a - 3.1415927f) * -0.63661975f + 1.0f);
    else
        *zoom = std::min(10.0f, 2.0f - (a - 1.5707964f) * 5.729578f);
}

float WrapDegrees(float a) noexcept
{
    // fmod keeps the sign of its argument, so -90 stays -90 and needs the extra turn to become
    // 270; 725 becomes 5.
    float r = std::fmod(a, 360.0f);
    if (r < 0.0f)
        r += 360.0f;
    return r;
}

namespace {

float Clamp(float v, float lo, float hi) noexcept
{
    // NaN requests end at the lower bound rather than travel on.
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

enum class Mount { Wall, Ceiling, Table };

// Zoom works in two ranges. Below 2 the eye moves while the field of view stays at 90 degrees;
// from 2 up the eye stays and the field of view narrows. The angles are limited by mount first,
// then again by what the field of view allows.
void ClampCommon(Mount mount, float pan, float tilt, float zoom, bool zoomingOut, float* eyeOffset, float* zNear,
                 float* zFar, float* fovY, float* panOut, float* tiltOut, float* zoomOut)
{
    switch (mount) {
    case Mount::Wall:
        pan = Clamp(pan, -90.0f, 90.0f);
        tilt = Clamp(tilt, -90.0f, 90.0f);
        break;
    case Mount::Ceiling:
        pan = WrapDegrees(pan);
        tilt = Clamp(tilt, 0.0f, 90.0f);
        break;
    case Mount::Table:
        pan = WrapDegrees(pan);
        tilt = Clamp(tilt, -90.0f, 0.0f);
        break;
    }
    zoom = Clamp(zoom, 1.0f, 10.0f);
    *zoomOut = zoom;
    if (zoom < 2.0f) {
        // c falls from 1 at zoom 1 through 0.505 at 1.5 towards 0.01 at 2, where it meets the
        // fixed value used below, so the view does not jump. Tilt is dropped in this range;
        // ceiling and table keep their pan, which still turns the picture.
        const float c = 1.0f - (zoom - 1.0f) * 0.99f;
        *eyeOffset = c;
        *zNear = c;
        *zFar = c + 3.0f;
        *fovY = 90.0f;
        *tiltOut = 0.0f;
        *panOut = mount == Mount::Wall ? 0.0f : pan;
        return;
    }
    *eyeOffset = 0.01f;
    *zNear = 0.01f;
    *zFar = 3.01f;
    const float fov = 90.0f - (zoom - 2.0f) * 10.0f;
    *fovY = fov;
    // Keeps the edge of the view within 90 degrees of the mount's axis. Zoom 5 has a field of view
    // of 60, so the limit is 60 and the edge reaches 60 + 30. At zoom 2 the limit is 45.
    const float limit = 90.0f - fov * 0.5f;
    switch (mount) {
    case Mount::Wall:
        pan = Clamp(pan, -limit, limit);
        tilt = Clamp(tilt, -limit, limit);
        break;
    case Mount::Ceiling: tilt = tilt > limit ? limit : std::max(tilt, 0.0f); break;
    case Mount::Table: tilt = tilt > 0.0f ? 0.0f : std::max(tilt, -limit); break;
    }
    const float d = 90.0f - fov;
    // While zooming out, each call pulls the view towards the centre by 1/d of its angle, so that
    // it nears zero before the range below 2 drops it. At zoom 3, d is 10 and a tilt of 50 becomes
    // 45. The lower bound also avoids dividing by zero at zoom 2. Ceiling and table pan is a free
    // turn and is left alone.
    if (zoomingOut && d >= 1.0f && d <= 30.0f) {
        if (mount == Mount::Wall) {
            pan = pan - (1.0f / d) * pan;
            tilt = tilt - (1.0f / d) * tilt;
        } else {
            tilt = tilt - tilt / d;
        }
    }
    *panOut = pan;
    *tiltOut = tilt;
}

} // namespace

void ClampWallVCamPTZ(float pan, float tilt, float zoom, bool zoomingOut, float* eyeOffset, float* zNear, float* zFar,
                      float* fovY, float* panOut, float* tiltOut, float* zoomOut)
{
    ClampCommon(Mount::Wall, pan, tilt, zoom, zoomingOut, eyeOffset, zNear, zFar, fovY, panOut, tiltOut, zoomOut);
}

void ClampCeilingVCamPTZ(float pan, float tilt, float zoom, bool zoomingOut, float* eyeOffset, float* zNear,
                         float* zFar, float* fovY, float* panOut, float* tiltOut, float* zoomOut)
{
    ClampCommon(Mount::Ceiling, pan, tilt, zoom, zoomingOut, eyeOffset, zNear, zFar, fovY, panOut, tiltOut, zoomOut);
}

void ClampTableVCamPTZ(float pan, float tilt, float zoom, bool zoomingOut, float* eyeOffset, float* zNear, float* zFar,
                       float* fovY, float* panOut, float* tiltOut, float* zoomOut)
{
    ClampCommon(Mount::Table, pan, tilt, zoom, zoomingOut, eyeOffset, zNear, zFar, fovY, panOut, tiltOut, zoomOut);
}

// An unknown mount gets the ceiling's limiter, so the result is never null.
PTZLimiter LimiterOfMount(int32_t mount) noexcept
{
    switch (mount) {
    case MountWall: return ClampWallVCamPTZ;
    case MountTable: return ClampTableVCamPTZ;
    default: return ClampCeilingVCamPTZ;
    }
}

void WallRotation(float pan, float tilt, float m[16]) noexcept
{
    const float a = pan * 0.017453292f, b = tilt * 0.017453292f;
    const float sA = std::sin(a), cA = std::cos(a), sB = std::sin(b), cB = std::cos(b);
    // Read in rows of four, this is a turn about the second axis by pan followed by one about the
    // first by tilt. Zero angles give the identity, and there is no translation.
    const float r[16] = {cA, 0, sA, 0, -sA * sB, cB, cA * sB, 0, -sA * cB, -sB, cA * cB, 0, 0, 0, 0, 1};
    std::copy(r, r + 16, m);
}

void CeilingRotation(float pan, float tilt, float m[16]) noexcept
{
    const float a = pan * 0.017453292f, b = tilt * 0.017453292f;
    const float sA = std::sin(a), cA = std::cos(a), sB = std::sin(b), cB = std::cos(b);
    // Here pan turns about the third axis, before the same tilt about the first. At zero tilt, pan
    // therefore spins the picture in its own plane.
    const float r[16] = {cA, sA, 0, 0, -sA * cB, cA * cB, sB, 0, sA * sB, -cA * sB, cB, 0, 0, 0, 0, 1};
    std::copy(r, r + 16, m);
}

} // namespace zfisheye
