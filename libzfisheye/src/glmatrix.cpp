/*
 * Builds the column-major 4x4 matrices that the GL scenes chain into projection, view and texture
 * transforms, without shared state; each new factor goes on the right, so the last one multiplied
 * in acts first on a vertex.
 */
#include "glmatrix.h"

#include <cmath>

namespace zfisheye {

Mat4 Identity() noexcept
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Mat4 Multiply(const Mat4& a, const Mat4& b) noexcept
{
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int rw = 0; rw < 4; ++rw) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + rw] * b[c * 4 + k];
            r[c * 4 + rw] = s;
        }
    return r;
}

Mat4 Translation(float x, float y, float z) noexcept
{
    Mat4 m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Mat4 Scale(float x, float y, float z) noexcept
{
    Mat4 m = Identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

Mat4 Rotation(float degrees, float x, float y, float z) noexcept
{
    // The formula below holds only for a unit axis; the test keeps a zero axis from dividing by
    // zero.
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len > 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
    const float a = degrees * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    Mat4 m = Identity();
    // Column-major: m[col * 4 + row].
    m[0] = t * x * x + c;
    m[1] = t * x * y + s * z;
    m[2] = t * x * z - s * y;
    m[4] = t * x * y - s * z;
    m[5] = t * y * y + c;
    m[6] = t * y * z + s * x;
    m[8] = t * x * z + s * y;
    m[9] = t * y * z - s * x;
    m[10] = t * z * z + c;
    return m;
}

Mat4 Perspective(float fovY, float aspect, float zNear, float zFar) noexcept
{
    // The factor is pi/360, giving the tangent of half the field of view: 90 degrees yields t = 1.
    const float t = std::tan(fovY * 0.008726646f);
    Mat4 m{};
    m[0] = 1.0f / (t * aspect);
    m[5] = 1.0f / t;
    // After the divide by w = -z, z = -zNear lands on -1 and z = -zFar on 1, so the two must
    // differ.
    m[10] = -(zFar + zNear) / (zFar - zNear);
    m[11] = -1.0f;
    m[14] = -2.0f * zFar * zNear / (zFar - zNear);
    return m;
}

ViewMatrices InitialViewMatrices() noexcept
{
    ViewMatrices v{Identity(), Identity(), Identity(), Identity()};
    v.projection[10] = -1.0f;
    return v;
}

} // namespace zfisheye
