/*
 * Computes the camera side of the 3-D e-map with plain arithmetic, free of shared state and OpenGL
 * calls. The path runs from the camera's angles and distance to an eye point, from there to a
 * look-at view matrix, and through a perspective matrix to the combined view-projection. Matrices
 * act on column vectors, so in a product the right-hand factor is applied first. The functions
 * don't clamp pitch or distance themselves, so callers pass a camera that is already in range.
 */
#include "emaporbitcamera.h"

#include <algorithm>
#include <cmath>

EmapOrbitCamera EmapOrbitCamera::clamped() const
{
    // Works on a copy, so the camera it is called on stays as it was. A pitch of 90 comes back as
    // 85, while yaw, target and field of view pass through unchanged.
    EmapOrbitCamera c = *this;
    c.pitch = std::clamp(c.pitch, kMinPitch, kMaxPitch);
    c.distance = std::clamp(c.distance, kMinDistance, kMaxDistance);
    return c;
}

namespace emapmath {

namespace {

// Returns a reference so that matrices can be filled by row and column. Element (0, 3), the x
// translation, is m[12].
float& at(EmapMat4& m, int row, int col) { return m[col * 4 + row]; }
float at(const EmapMat4& m, int row, int col) { return m[col * 4 + row]; }

EmapVec3 cross(const EmapVec3& a, const EmapVec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const EmapVec3& a, const EmapVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

EmapVec3 normalize(const EmapVec3& v)
{
    const float len = std::sqrt(dot(v, v));
    // A zero vector is returned as it is, since dividing by its length would fill the result with
    // NaN.
    if (len <= 0.0f)
        return v;
    return {v[0] / len, v[1] / len, v[2] / len};
}

} // namespace

EmapMat4 identity()
{
    EmapMat4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

EmapMat4 translation(float x, float y, float z)
{
    EmapMat4 m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

EmapMat4 rotationY(float degrees)
{
    const float a = degrees * kDegToRad;
    const float c = std::cos(a);
    const float s = std::sin(a);
    EmapMat4 m = identity();
    // At 90 degrees c is 0 and s is 1, so column 0 becomes (0, 0, -1): +x lands on -z.
    at(m, 0, 0) = c;
    at(m, 0, 2) = s;
    at(m, 2, 0) = -s;
    at(m, 2, 2) = c;
    return m;
}

EmapMat4 uniformScale(float s)
{
    EmapMat4 m = identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

// The result applies b first and then a, so multiply(translation, rotation) turns a point about
// the origin before moving it. Swapping the arguments gives a different matrix.
EmapMat4 multiply(const EmapMat4& a, const EmapMat4& b)
{
    EmapMat4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += at(a, row, k) * at(b, k, col);
            at(r, row, col) = sum;
        }
    return r;
}

EmapVec4 multiply(const EmapMat4& m, const EmapVec4& v)
{
    EmapVec4 r{};
    for (int row = 0; row < 4; ++row)
        r[row] = at(m, row, 0) * v[0] + at(m, row, 1) * v[1] + at(m, row, 2) * v[2] + at(m, row, 3) * v[3];
    return r;
}

EmapMat4 inverse(const EmapMat4& m)
{
    // Cofactor expansion on the column-major array (the classic 4 x 4 form).
    EmapMat4 inv{};
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first column of m, reusing the four cofactors already stored in row 0 of
    // inv. It has to run before the division below, which overwrites them.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    for (float& v : inv)
        v /= det;
    return inv;
}

EmapVec3 eyePosition(const EmapOrbitCamera& camera)
{
    // With yaw 0, pitch 45, distance 10 and the target at the origin, the eye is at about (0,
    // 7.07, 7.07). Raising yaw to 90 swings it round to +x at the same height.
    const float yaw = camera.yaw * kDegToRad;
    const float pitch = camera.pitch * kDegToRad;
    return {camera.target[0] + camera.distance * std::cos(pitch) * std::sin(yaw),
            camera.target[1] + camera.distance * std::sin(pitch),
            camera.target[2] + camera.distance * std::cos(pitch) * std::cos(yaw)};
}

EmapMat4 viewMatrix(const EmapOrbitCamera& camera)
{
    const EmapVec3 eye = eyePosition(camera);
    const EmapVec3 f = normalize({camera.target[0] - eye[0], camera.target[1] - eye[1], camera.target[2] - eye[2]});
    // Needs a view direction that is not vertical. At a pitch of 90 the cross product would be
    // about zero and leave no usable sideways axis; the limit of 85 keeps clear of that.
    const EmapVec3 s = normalize(cross(f, {0.0f, 1.0f, 0.0f}));
    // Already of unit length, because s and f are perpendicular unit vectors.
    const EmapVec3 u = cross(s, f);
    EmapMat4 m = identity();
    for (int c = 0; c < 3; ++c) {
        at(m, 0, c) = s[c];
        at(m, 1, c) = u[c];
        // The third row is -f because an OpenGL camera looks down its own -z axis.
        at(m, 2, c) = -f[c];
    }
    // These three terms move the eye to the origin of view space. The z term has no minus sign
    // because its row already holds -f.
    at(m, 0, 3) = -dot(s, eye);
    at(m, 1, 3) = -dot(u, eye);
    at(m, 2, 3) = dot(f, eye);
    return m;
}

EmapMat4 projectionMatrix(float fieldOfViewDegrees, float aspect)
{
    const float t = std::tan(fieldOfViewDegrees * kDegToRad / 2.0f);
    EmapMat4 m{};
    at(m, 0, 0) = 1.0f / (aspect * t);
    at(m, 1, 1) = 1.0f / t;
    at(m, 2, 2) = -1.0002f; // -(far + near) / (far - near)
    // Makes the clip-space w equal to -z, the depth in front of the camera, so the perspective
    // divide shrinks distant points. A point at z = -0.1 gets z = -0.1 and w = 0.1, which is -1,
    // the near plane.
    at(m, 3, 2) = -1.0f;
    at(m, 2, 3) = -0.20002f; // -2 far near / (far - near)
    return m;
}

EmapMat4 viewProjection(const EmapOrbitCamera& camera, float aspect)
{
    return multiply(projectionMatrix(camera.fieldOfView, aspect), viewMatrix(camera));
}

float defaultDistance(float mapWidth, float mapHeight, float fieldOfViewDegrees)
{
    // For a 20 x 10 map at 60 degrees this is 20 * 0.6 / (2 * 0.577 * 0.707), about 14.7. A map 1
    // unit across gives 0.73, which the clamp raises to 1.
    const float fit = std::max(mapWidth, mapHeight) * 0.6f /
                      (2.0f * std::tan(fieldOfViewDegrees * kDegToRad / 2.0f) * std::sin(45.0f * kDegToRad));
    return std::clamp(fit, EmapOrbitCamera::kMinDistance, EmapOrbitCamera::kMaxDistance);
}

} // namespace emapmath
