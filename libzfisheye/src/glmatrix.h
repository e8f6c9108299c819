// 4x4 float matrices in column-major order (as OpenGL takes them): element
// (row r, column c) at m[c * 4 + r]. Products multiply on the right.
#pragma once

#include <array>

namespace zfisheye {

using Mat4 = std::array<float, 16>;

Mat4 Identity() noexcept;
Mat4 Multiply(const Mat4& a, const Mat4& b) noexcept;
Mat4 Translation(float x, float y, float z) noexcept;
Mat4 Scale(float x, float y, float z) noexcept;
// Rotation by degrees about the normalised axis, right-hand rule.
Mat4 Rotation(float degrees, float x, float y, float z) noexcept;
Mat4 Perspective(float fovY, float aspect, float zNear, float zFar) noexcept;

// The four matrices of one virtual camera, in this order.
struct ViewMatrices {
    Mat4 projection;
    Mat4 view;
    Mat4 model;
    Mat4 texture;
};

// Projection diag(1, 1, -1, 1), the others identities.
ViewMatrices InitialViewMatrices() noexcept;

} // namespace zfisheye
