// The 3-D e-map's orbit camera, matrices and generated mesh data, without GL.

#include "emap/emapmesh.h"
#include "emap/emaporbitcamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace emapmath;

// Absolute tolerance for coordinates that pass through sines and cosines; the table values are
// written to seven decimals, well inside it.
constexpr float kEps = 1e-4f;

// Compares the three coordinates one by one with EXPECT, so a wrong vector reports each bad
// coordinate and the test goes on.
void expectNear(const EmapVec3& got, const EmapVec3& want, float eps = kEps)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], eps) << "coordinate " << i;
}

// The eye is the target plus a horizontal offset of distance x cos(pitch), turned by yaw, and a
// height of distance x sin(pitch). For yaw 180, pitch 30, distance 2 that is 1.7320508 towards -z
// and 1 up, added to the target (1, 0, -1).
TEST(EmapOrbitCamera, EyePositionTable)
{
    struct Case {
        float yaw, pitch, distance;
        EmapVec3 target;
        EmapVec3 eye;
    };
    const Case cases[] = {
        // The default camera: beyond the map's bottom edge (+z), 45 degrees down.
        {0, 45, 10, {0, 0, 0}, {0, 7.0710678f, 7.0710678f}},
        {90, 45, 10, {0, 0, 0}, {7.0710678f, 7.0710678f, 0}},
        {180, 30, 2, {1, 0, -1}, {1, 1, -1 - 1.7320508f}},
        {-90, 85, 1, {0, 0, 0}, {-0.0871557f, 0.9961947f, 0}},
    };
    for (const Case& c : cases) {
        EmapOrbitCamera cam;
        cam.yaw = c.yaw;
        cam.pitch = c.pitch;
        cam.distance = c.distance;
        cam.target = c.target;
        // The trace names the row, as expectNear itself reports just the coordinate.
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        expectNear(eyePosition(cam), c.eye);
    }
}

// Pitch is held to 5..85 degrees and distance to 1..100, each tried past both ends.
TEST(EmapOrbitCamera, ClampedKeepsRanges)
{
    EmapOrbitCamera cam;
    cam.pitch = 120;
    cam.distance = 0.01f;
    cam.yaw = 1000;
    // The result is a separate copy, so cam keeps its raw values and can be bent again below.
    EmapOrbitCamera c = cam.clamped();
    EXPECT_FLOAT_EQ(c.pitch, 85);
    EXPECT_FLOAT_EQ(c.distance, 1);
    // Yaw has no limits and is not wrapped: 1000 comes back as 1000, not 280.
    EXPECT_FLOAT_EQ(c.yaw, 1000);
    cam.pitch = -3;
    cam.distance = 1e6f;
    c = cam.clamped();
    EXPECT_FLOAT_EQ(c.pitch, 5);
    EXPECT_FLOAT_EQ(c.distance, 100);
}

// The distance follows the larger side of the map, so 10 x 5 and 5 x 10 agree, and it grows in
// proportion: 7.348 for 10 gives 0.735 for 1 and about 735 for 1000. The last two are then clamped
// to 1 and 100.
TEST(EmapOrbitCamera, DefaultDistance)
{
    EXPECT_NEAR(defaultDistance(10, 5, 60), 7.348f, 0.001f);
    EXPECT_NEAR(defaultDistance(5, 10, 60), 7.348f, 0.001f);
    EXPECT_NEAR(defaultDistance(1, 1, 60), 1.0f, 1e-6f) << "0.735 is clamped up to 1";
    // An empty map gets the lower limit, not a camera sitting on its target.
    EXPECT_FLOAT_EQ(defaultDistance(0, 0, 60), 1.0f);
    EXPECT_FLOAT_EQ(defaultDistance(1000, 10, 60), 100.0f);
}

TEST(EmapOrbitCamera, ViewMatrixLooksAtTarget)
{
    EmapOrbitCamera cam;
    cam.yaw = 33;
    cam.pitch = 20;
    cam.distance = 7;
    cam.target = {1, 0.5f, -2};
    const EmapMat4 view = viewMatrix(cam);
    // The target lies straight ahead on the view's -z axis, the eye at the origin.
    const EmapVec4 t = multiply(view, EmapVec4{1, 0.5f, -2, 1});
    EXPECT_NEAR(t[0], 0, kEps);
    EXPECT_NEAR(t[1], 0, kEps);
    // The depth is minus the orbit distance, since the view looks along -z.
    EXPECT_NEAR(t[2], -7, kEps);
    // Ties the two functions together: the point eyePosition gives must be the origin of the view
    // that viewMatrix builds.
    const EmapVec3 eye = eyePosition(cam);
    const EmapVec4 e = multiply(view, EmapVec4{eye[0], eye[1], eye[2], 1});
    expectNear({e[0], e[1], e[2]}, {0, 0, 0});
}

TEST(EmapOrbitCamera, InverseOfViewGivesIdentityAndEye)
{
    // Pitch covers both clamp limits and the default, yaw both signs.
    for (float yaw : {0.0f, 47.0f, -170.0f})
        for (float pitch : {5.0f, 45.0f, 85.0f}) {
            EmapOrbitCamera cam;
            cam.yaw = yaw;
            cam.pitch = pitch;
            cam.distance = 12;
            cam.target = {0.5f, 0, 3};
            const EmapMat4 view = viewMatrix(cam);
            const EmapMat4 inv = inverse(view);
            const EmapMat4 id = multiply(inv, view);
            // Indices 0, 5, 10 and 15 are the diagonal of the 16 values, hence the test for
            // multiples of 5.
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(id[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << "yaw " << yaw << " pitch " << pitch;
            // Matrices are stored by columns, so 12 to 14 hold the translation; in an inverted
            // view that is the camera's place in the world.
            expectNear({inv[12], inv[13], inv[14]}, eyePosition(cam));
        }
}

// The angle is the full vertical one, so its half goes into the tangent, and the aspect ratio
// divides the x scale alone. With near 0.1 and far 1000, element 10 is -1000.1 / 999.9 and element
// 14 is -200 / 999.9.
TEST(EmapOrbitCamera, ProjectionElementsAndInverse)
{
    const EmapMat4 p = projectionMatrix(60, 2.0f);
    const float t = std::tan(30 * kDegToRad);
    EXPECT_NEAR(p[0], 1 / (2 * t), 1e-6f);
    EXPECT_NEAR(p[5], 1 / t, 1e-6f);
    EXPECT_FLOAT_EQ(p[10], -1.0002f);
    // This -1 copies -z into w, and the zero in element 15 adds nothing to it, so the later
    // division by w gives the perspective.
    EXPECT_FLOAT_EQ(p[11], -1.0f); // row 3, column 2
    EXPECT_FLOAT_EQ(p[14], -0.20002f); // row 2, column 3
    EXPECT_FLOAT_EQ(p[15], 0.0f);
    const EmapMat4 id = multiply(inverse(p), p);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(id[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f);
    // A point on the near plane lands at depth -1, on the far plane at +1.
    EmapVec4 n = multiply(p, EmapVec4{0, 0, -0.1f, 1});
    // In numbers: z is 0.10002 - 0.20002 = -0.1 and w is 0.1, which gives -1.
    EXPECT_NEAR(n[2] / n[3], -1.0f, 1e-4f);
    EmapVec4 f = multiply(p, EmapVec4{0, 0, -1000, 1});
    EXPECT_NEAR(f[2] / f[3], 1.0f, 1e-4f);
}

// Fixes the sign of the angle: positive turns are counter-clockwise seen from above, and the
// negative angle must mirror them.
TEST(EmapOrbitCamera, RotationYTurnsPlusXTowardsMinusZ)
{
    const EmapVec4 r = multiply(rotationY(90), EmapVec4{1, 0, 0, 1});
    expectNear({r[0], r[1], r[2]}, {0, 0, -1});
    const EmapVec4 back = multiply(rotationY(-90), EmapVec4{1, 0, 0, 1});
    expectNear({back[0], back[1], back[2]}, {0, 0, 1});
}

TEST(EmapMeshData, FloorCornersAndTexture)
{
    const EmapMeshData d = emapmeshdata::floor(10, 5);
    // Four vertices of eight floats: position, normal, texture coordinate. The texture's v is 1 on
    // the -z edge and 0 on the +z edge.
    ASSERT_EQ(d.vertices.size(), 32u);
    const float want[4][8] = {{-5, 0, -2.5f, 0, 1, 0, 0, 1},
                              {5, 0, -2.5f, 0, 1, 0, 1, 1},
                              {-5, 0, 2.5f, 0, 1, 0, 0, 0},
                              {5, 0, 2.5f, 0, 1, 0, 1, 0}};
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(d.vertices[v * 8 + k], want[v][k]) << "vertex " << v << " value " << k;
    // Both triangles wind counter-clockwise seen from above, which agrees with the +y normals;
    // swapping two indices would turn a face downwards.
    EXPECT_EQ(d.indices, (std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3}));
}

// Closed rims repeat their first vertex. The cylinder has two side rings of 9 and two caps of 1 +
// 9, so 38 vertices, and 8 x 6 + 2 x 8 x 3 = 96 indices. The disc is a centre and 17 rim vertices,
// the wedge an apex and 13.
TEST(EmapMeshData, GeneratedSizesAndIndexRanges)
{
    struct Case {
        const char* name;
        EmapMeshData data;
        int stride;
        std::size_t vertices;
        std::size_t indices;
    };
    const Case cases[] = {
        {"cylinder", emapmeshdata::cylinder(0.01f, 0.15f), emapmeshdata::kCylinderStride, 38, 96},
        {"disc", emapmeshdata::disc(0.08f), emapmeshdata::kAlphaStride, 18, 48},
        {"wedge", emapmeshdata::wedge(0.6f, 0.006f, 60), emapmeshdata::kAlphaStride, 14, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Strides are in bytes, the vertex vector is in floats of four bytes.
        const std::size_t floats = std::size_t(c.stride / 4);
        ASSERT_EQ(c.data.vertices.size(), c.vertices * floats);
        ASSERT_EQ(c.data.indices.size(), c.indices);
        for (std::uint16_t i : c.data.indices)
            EXPECT_LT(i, c.vertices);
    }
}

TEST(EmapMeshData, CylinderAlongMinusZWithCaps)
{
    const EmapMeshData d = emapmeshdata::cylinder(0.01f, 0.15f);
    // Six floats a vertex: position in 0 to 2, normal in 3 to 5.
    auto v = [&d](int i, int k) { return d.vertices[std::size_t(i) * 6 + k]; };
    EXPECT_FLOAT_EQ(v(0, 2), 0.0f);
    EXPECT_FLOAT_EQ(v(9, 2), -0.15f);
    EXPECT_NEAR(v(0, 0), v(8, 0), 1e-6f) << "first and last ring vertices coincide";
    EXPECT_NEAR(v(0, 1), v(8, 1), 1e-6f);
    // Vertex 18 is the centre of the cap at z = 0, facing +z; 28 is that of the far cap, facing
    // -z.
    EXPECT_FLOAT_EQ(v(18, 5), 1.0f);
    EXPECT_FLOAT_EQ(v(28, 2), -0.15f);
    EXPECT_FLOAT_EQ(v(28, 5), -1.0f);
    // The first side and cap triangles as laid out.
    EXPECT_EQ(d.indices[0], 0);
    EXPECT_EQ(d.indices[1], 9);
    EXPECT_EQ(d.indices[2], 1);
    EXPECT_EQ(d.indices[48], 18);
    EXPECT_EQ(d.indices[49], 19);
    EXPECT_EQ(d.indices[50], 20);
    // The far cap takes its rim in reverse, 30 before 29, so that it faces outwards like the near
    // one.
    EXPECT_EQ(d.indices[72], 28);
    EXPECT_EQ(d.indices[73], 30);
    EXPECT_EQ(d.indices[74], 29);
}

TEST(EmapMeshData, DiscRimCoincidesAndAlphaFalls)
{
    const EmapMeshData d = emapmeshdata::disc(0.08f);
    auto v = [&d](int i, int k) { return d.vertices[std::size_t(i) * 4 + k]; };
    // Alpha falls from 0.3 at the centre to 0 on the rim, and the whole disc floats 0.001 above
    // the floor plane.
    EXPECT_FLOAT_EQ(v(0, 3), 0.3f);
    for (int i = 0; i < 18; ++i)
        EXPECT_FLOAT_EQ(v(i, 1), 0.001f);
    for (int i = 1; i < 18; ++i) {
        EXPECT_FLOAT_EQ(v(i, 3), 0.0f);
        EXPECT_NEAR(std::hypot(v(i, 0), v(i, 2)), 0.08f, 1e-6f);
    }
    EXPECT_NEAR(v(1, 0), v(17, 0), 1e-6f);
    EXPECT_NEAR(v(1, 2), v(17, 2), 1e-6f);
}

TEST(EmapMeshData, WedgeSpansPlusMinus30AroundPlusX)
{
    const EmapMeshData d = emapmeshdata::wedge(0.6f, 0.006f, 60);
    auto v = [&d](int i, int k) { return d.vertices[std::size_t(i) * 4 + k]; };
    EXPECT_FLOAT_EQ(v(0, 3), 1.0f);
    EXPECT_FLOAT_EQ(v(0, 1), 0.006f);
    EXPECT_NEAR(std::atan2(v(1, 2), v(1, 0)) / kDegToRad, -30.0f, 1e-3f);
    EXPECT_NEAR(std::atan2(v(13, 2), v(13, 0)) / kDegToRad, 30.0f, 1e-3f);
    // Twelve steps of 5 degrees from -30 put rim vertex 7 at -30 + 6 x 5 = 0.
    EXPECT_NEAR(std::atan2(v(7, 2), v(7, 0)), 0.0f, 1e-6f) << "the middle rim vertex lies on +x";
    EXPECT_NEAR(std::hypot(v(13, 0), v(13, 2)), 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(v(13, 3), 0.0f);
}

} // namespace

#include "emap/emapgltfloader.h"

namespace {

// The types are GL's unsigned int (5125), short (5123) and byte (5121). Just 32-bit indices on a
// current ES context without the extension need a decision: they are narrowed up to 65535 vertices
// and skipped from 65536 on. The smaller types are kept whatever the vertex count.
TEST(EmapGLTFLoader, IndexPlanTable)
{
    using Plan = EmapGLTFLoader::IndexPlan;
    struct Case {
        std::uint32_t type;
        bool context, es, ext;
        int vertices;
        Plan plan;
    };
    const Case cases[] = {
        {5125, true, true, false, 1000, Plan::Narrow},   // ES2 without the extension
        {5125, true, true, false, 65535, Plan::Narrow},
        {5125, true, true, false, 65536, Plan::Skip},
        {5125, true, true, false, 70000, Plan::Skip},
        {5125, true, true, true, 70000, Plan::Keep},     // ES with 32-bit indices
        {5125, true, false, false, 70000, Plan::Keep},   // desktop
        {5125, false, true, false, 70000, Plan::Keep},   // no current context
        {5123, true, true, false, 70000, Plan::Keep},
        {5121, true, true, false, 10, Plan::Keep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmapGLTFLoader::planIndices(c.type, c.context, c.es, c.ext, c.vertices), c.plan)
            << "type " << c.type << " es " << c.es << " ext " << c.ext << " n " << c.vertices;
}

TEST(EmapGLTFLoader, NullFunctionsAndEmptyDataLeaveTheModel)
{
    EmapGLTFModel model;
    model.loaded = true; // a sentinel the refusals must not touch
    // The path names a model of the program, so the refusal comes from the null function table.
    EXPECT_FALSE(EmapGLTFLoader::loadGLB(nullptr, QStringLiteral(":/images/glb/camera.glb"), model));
    EXPECT_FALSE(EmapGLTFLoader::loadGLBFromData(nullptr, QByteArray("x"), model));
    EXPECT_TRUE(model.loaded);
}

} // namespace
