#pragma once

// The 3-D e-map's orbit camera and the few 4 x 4 matrix operations the surface
// item and its renderer share. Matrices are single-precision, stored column by
// column (OpenGL order): element (row r, column c) is m[c * 4 + r]. The world is
// right-handed with y up; the map lies on the floor plane y = 0.

#include <array>

using EmapVec3 = std::array<float, 3>;
using EmapVec4 = std::array<float, 4>;
using EmapMat4 = std::array<float, 16>;

// Angles in degrees. The operations that change the camera keep pitch within
// 5..85 and distance within 1..100 (clamped()); yaw and target are unbounded.
struct EmapOrbitCamera {
    float yaw = 0.0f;
    float pitch = 45.0f;
    float distance = 10.0f;
    EmapVec3 target{0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;

    static constexpr float kMinPitch = 5.0f;
    static constexpr float kMaxPitch = 85.0f;
    static constexpr float kMinDistance = 1.0f;
    static constexpr float kMaxDistance = 100.0f;

    // This camera with pitch and distance brought into their ranges.
    EmapOrbitCamera clamped() const;
};

namespace emapmath {

inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kNearPlane = 0.1f;
inline constexpr float kFarPlane = 1000.0f;

EmapMat4 identity();
EmapMat4 translation(float x, float y, float z);
// Rotation about +y by `degrees` (right-handed: +x turns towards -z).
EmapMat4 rotationY(float degrees);
EmapMat4 uniformScale(float s);
EmapMat4 multiply(const EmapMat4& a, const EmapMat4& b);
EmapVec4 multiply(const EmapMat4& m, const EmapVec4& v);
// General inverse by cofactors, with no test for a zero determinant: only
// view and projection matrices, always invertible, are inverted.
EmapMat4 inverse(const EmapMat4& m);

EmapVec3 eyePosition(const EmapOrbitCamera& camera);
// Right-handed look-at from the eye to the target, up (0, 1, 0).
EmapMat4 viewMatrix(const EmapOrbitCamera& camera);
// OpenGL perspective, near 0.1, far 1000.
EmapMat4 projectionMatrix(float fieldOfViewDegrees, float aspect);
EmapMat4 viewProjection(const EmapOrbitCamera& camera, float aspect);
// Distance at which a map of w x h world units fills the default 45-degree
// view: clamp(max(w, h) * 0.6 / (2 tan(fov / 2) sin 45), 1, 100).
float defaultDistance(float mapWidth, float mapHeight, float fieldOfViewDegrees);

} // namespace emapmath
