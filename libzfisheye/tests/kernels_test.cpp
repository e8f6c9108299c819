// The mesh, outline and point routines, every build called directly: the
// generic and SSE2 builds of the outlines and texture coordinates, the SSE2
// and SSE4.1 builds of the point conversions.
#include <dispatch.h>
#include <kernels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zfisheye::kernels;

namespace {

constexpr float kPi = 3.14159265f;

struct GeometryBuild {
    const char* name;
    decltype(&generic::GetVCamOutline) outline;
    decltype(&generic::BuildEllipseOutline) ellipse;
    decltype(&generic::GetCeilingDualPanoramaBoundary) dual;
    decltype(&generic::GetWallPanoramaBoundary) wall;
    decltype(&generic::MakeWallPanoramaTexCoords) wallTex;
    decltype(&generic::MakeTablePanoramaTexCoords) tableTex;
    decltype(&generic::MakeTableDualPanoramaTexCoords) tableDualTex;
    decltype(&generic::MakeCeilingPanoramaTexCoords) ceilingTex;
    decltype(&generic::MakeCeilingDualPanoramaTexCoords) ceilingDualTex;
};

const GeometryBuild kGeometry[] = {
    {"generic", generic::GetVCamOutline, generic::BuildEllipseOutline, generic::GetCeilingDualPanoramaBoundary,
     generic::GetWallPanoramaBoundary, generic::MakeWallPanoramaTexCoords, generic::MakeTablePanoramaTexCoords,
     generic::MakeTableDualPanoramaTexCoords, generic::MakeCeilingPanoramaTexCoords,
     generic::MakeCeilingDualPanoramaTexCoords},
    {"sse2", sse2::GetVCamOutline, sse2::BuildEllipseOutline, sse2::GetCeilingDualPanoramaBoundary,
     sse2::GetWallPanoramaBoundary, sse2::MakeWallPanoramaTexCoords, sse2::MakeTablePanoramaTexCoords,
     sse2::MakeTableDualPanoramaTexCoords, sse2::MakeCeilingPanoramaTexCoords, sse2::MakeCeilingDualPanoramaTexCoords},
};

#define EXPECT_POINT(pts, k, x, y, tol)                                                                                \
    do {                                                                                                               \
        EXPECT_NEAR((pts)[2 * (k)], (x), (tol)) << "point " << (k);                                                    \
        EXPECT_NEAR((pts)[2 * (k) + 1], (y), (tol)) << "point " << (k);                                                \
    } while (0)

TEST(Outlines, NumbersOfEachBuild)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const GeometryBuild& b : kGeometry) {
        SCOPED_TRACE(b.name);
        alignas(16) float p[2 * 64], q[2 * 64];
        // Virtual camera straight down the axis, eye offset 0, fov 90.
        b.outline(0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 90.0f, 1.0f, 1.0f, identity, p, 16);
        EXPECT_POINT(p, 0, 0.28497f, 0.28497f, 2e-4f); // top-left corner, 54.74 degrees off the axis
        EXPECT_POINT(p, 2, 0.25f, 0.5f, 1e-5f);        // middle of the left edge, 45 degrees
        EXPECT_POINT(p, 6, 0.5f, 0.75f, 1e-5f);        // middle of the bottom edge
        EXPECT_POINT(p, 8, 0.71503f, 0.71503f, 2e-4f); // bottom-right corner starts the right edge
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(p[2 * k] + p[2 * ((k + 8) % 16)], 1.0f, 1e-5f) << "symmetric about the centre";
        }
        // A view wider than the lens: the outline runs along the rim.
        b.outline(0.5f, 0.5f, 0.5f, 0.4f, 1.0f, 90.0f, 2.0f, 1.0f, identity, p, 16);
        EXPECT_POINT(p, 2, 0.0f, 0.5f, 1e-5f);

        b.ellipse(0.5f, 0.5f, 0.4f, 0.3f, p, 8);
        for (int k = 0; k < 8; ++k)
            EXPECT_POINT(p, k, 0.5f + 0.4f * std::cos(k * kPi / 4), 0.5f - 0.3f * std::sin(k * kPi / 4), 1e-5f);

        // Half rings of count 8: four points per arc at start + k pi/3, inner arc back.
        b.dual(0.4f, 0.4f, 0.5f, false, 90.0f, p, 8, q, 8, 0);
        for (int k = 0; k < 4; ++k) {
            const float a = kPi / 2 + k * kPi / 3;
            EXPECT_POINT(p, k, 0.5f + 0.4f * std::cos(a), 0.5f - 0.4f * std::sin(a), 1e-5f);
            EXPECT_POINT(p, 7 - k, 0.5f + 0.2f * std::cos(a), 0.5f - 0.2f * std::sin(a), 1e-5f);
            EXPECT_POINT(q, k, 0.5f + 0.4f * std::cos(a + kPi), 0.5f - 0.4f * std::sin(a + kPi), 1e-5f);
        }
        b.dual(0.4f, 0.4f, 0.5f, true, 0.0f, p, 8, q, 8, 1);
        // centred, flipped
        EXPECT_POINT(p, 1, 0.4f * std::cos(kPi / 3), 0.4f * std::sin(kPi / 3), 1e-5f);

        // Wall boundary, L = 45: the middles of the four sides.
        b.wall(0.5f, 0.5f, 0.5f, 0.5f, 45.0f, p, 16);
        EXPECT_POINT(p, 2, 0.0f, 0.5f, 1e-5f);
        EXPECT_POINT(p, 6, 0.5f, 0.25f, 1e-5f);
        EXPECT_POINT(p, 10, 1.0f, 0.5f, 1e-5f);
        EXPECT_POINT(p, 14, 0.5f, 0.75f, 1e-5f);
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(p[2 * (8 + j)] + p[2 * j], 1.0f, 1e-5f) << "side 3 mirrors side 1";
            EXPECT_NEAR(p[2 * (8 + j) + 1] + p[2 * j + 1], 1.0f, 1e-5f);
        }
    }
}

TEST(TexCoords, NumbersOfEachBuild)
{
    for (const GeometryBuild& b : kGeometry) {
        SCOPED_TRACE(b.name);
        const int cols = 100;
        std::vector<float> t(size_t(2) * cols * 101);
        b.wallTex(cols, 101, 45.0f, false, t.data());
        EXPECT_POINT(t.data(), 50 * cols, 0.0f, 0.5f, 1e-5f); // middle row: latitude 0
        EXPECT_POINT(t.data(), 50 * cols + cols - 1, 1.0f, 0.5f, 1e-5f);
        b.wallTex(cols, 101, 90.0f, false, t.data());
        for (int c = 0; c < cols; c += 33) {
            EXPECT_POINT(t.data(), c, 0.5f, 0.0f, 1e-5f);
            EXPECT_POINT(t.data(), 100 * cols + c, 0.5f, 1.0f, 1e-5f);
        }
        // 101 columns and 3 rows put one vertex exactly on the axis: the centre.
        std::vector<float> axis(size_t(2) * 101 * 3);
        b.wallTex(101, 3, 45.0f, false, axis.data());
        EXPECT_POINT(axis.data(), 101 + 50, 0.5f, 0.5f, 1e-6f);
        b.wallTex(cols, 3, 45.0f, false, t.data());
        // near the axis: the centre, never NaN
        EXPECT_POINT(t.data(), cols + cols / 2, 0.5f, 0.5f, 1e-2f);
        for (size_t k = 0; k < size_t(2) * cols * 3; ++k)
            ASSERT_FALSE(std::isnan(t[k])) << k;

        b.tableTex(cols, 100, 0.0f, false, t.data());
        EXPECT_POINT(t.data(), 0, 0.5f, 0.5f, 1e-6f);
        EXPECT_POINT(t.data(), 57, 0.5f, 0.5f, 1e-6f);
        EXPECT_POINT(t.data(), 99 * cols, 1.0f, 0.5f, 1e-5f);
        EXPECT_POINT(t.data(), 99 * cols + 25, 0.5f + 0.5f * std::cos(25 * 2 * kPi / 99),
                     0.5f - 0.5f * std::sin(25 * 2 * kPi / 99), 1e-5f);
        b.tableTex(cols, 100, 0.0f, true, t.data());
        // centred: shifted by -0.5
        EXPECT_POINT(t.data(), 99 * cols, 0.5f, 0.0f, 1e-5f);

        b.tableDualTex(cols, 50, 50, 0.3f, false, t.data());
        for (int k : {0, 7, 2549, 4999}) { // the second strip mirrors the first through the centre
            EXPECT_POINT(t.data(), 5000 + k, 1.0f - t[2 * k], 1.0f - t[2 * k + 1], 1e-5f);
        }

        b.ceilingTex(cols, 100, 0.0f, false, t.data());
        EXPECT_POINT(t.data(), 0, 1.0f, 0.5f, 1e-5f);
        EXPECT_POINT(t.data(), cols - 1, 1.0f, 0.5f, 1e-5f);
        // e = 0: the last row at the centre
        EXPECT_POINT(t.data(), 99 * cols + 30, 0.5f, 0.5f, 1e-5f);
        b.ceilingDualTex(cols, 50, 50, 0.0f, false, t.data());
        EXPECT_POINT(t.data(), 0, 0.0f, 0.5f, 1e-5f);
        EXPECT_POINT(t.data(), cols - 1, 1.0f, 0.5f, 1e-5f);
        EXPECT_POINT(t.data(), 5000, 1.0f, 0.5f, 1e-5f);
        EXPECT_POINT(t.data(), 5000 + cols - 1, 0.0f, 0.5f, 1e-5f);
    }
}

struct PointBuild {
    const char* name;
    decltype(&sse2::FisheyePointToCeilingPanorama) ceiling;
    decltype(&sse2::FisheyePointToTablePanorama) table;
    decltype(&sse2::FisheyePointToWallPanorama) wall;
    float tolerance; // the SSE4.1 build's reciprocal estimate
};

const PointBuild kPoints[] = {
    {"sse2", sse2::FisheyePointToCeilingPanorama, sse2::FisheyePointToTablePanorama, sse2::FisheyePointToWallPanorama,
     1e-5f},
#ifndef ZFISHEYE_PORTABLE
    {"sse41", sse41::FisheyePointToCeilingPanorama, sse41::FisheyePointToTablePanorama,
     sse41::FisheyePointToWallPanorama, 5e-4f},
#endif
};

// Column fractions compared on the circle.
float TurnGap(float a, float b)
{
    const float d = std::fabs(a - b);
    return std::min(d, 1.0f - d);
}

TEST(PointMappings, NumbersOfEachBuild)
{
    for (const PointBuild& b : kPoints) {
        SCOPED_TRACE(b.name);
        const float tol = b.tolerance;
        alignas(16) float p[32];
        auto set = [&](std::initializer_list<float> v) {
            int k = 0;
            for (float x : v)
                p[k++] = x;
            for (; k < 32; ++k)
                p[k] = 0.5f;
        };
        // Ceiling: 3 o'clock is column 0 at pan 0 and 0.75 at pan 90; the
        // centre is row 1, the rim row 0.
        set({0.9f, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f});
        b.ceiling(0.4f, 0.4f, 0.0f, 0.0f, p, 16);
        EXPECT_LT(TurnGap(p[0], 0.0f), tol);
        EXPECT_NEAR(p[1], 0.0f, 1e-5f);
        EXPECT_NEAR(p[3], 1.0f, 1e-5f);
        EXPECT_LT(TurnGap(p[4], 0.75f), tol) << "clockwise from 3 o'clock: 12 is three quarters round";
        set({0.9f, 0.5f});
        b.ceiling(0.4f, 0.4f, 0.0f, 90.0f, p, 16);
        EXPECT_LT(TurnGap(p[0], 0.75f), tol);

        // Table: right 0, above 0.25, below 0.75 at pan 0; above 0 at pan 90
        // and at pan -270.
        set({0.9f, 0.5f, 0.5f, 0.1f, 0.5f, 0.9f, 0.5f, 0.5f, 0.7f, 0.5f});
        b.table(0.4f, 0.4f, 0.0f, 0.0f, p, 16);
        EXPECT_LT(TurnGap(p[0], 0.0f), tol);
        EXPECT_LT(TurnGap(p[2], 0.25f), tol);
        EXPECT_LT(TurnGap(p[4], 0.75f), tol);
        EXPECT_NEAR(p[1], 1.0f, 1e-5f) << "on the circle";
        EXPECT_NEAR(p[7], 0.0f, 1e-5f) << "the centre";
        set({0.5f, 0.1f, 0.7f, 0.5f});
        b.table(0.4f, 0.4f, 0.5f, 90.0f, p, 16);
        EXPECT_LT(TurnGap(p[0], 0.0f), tol);
        EXPECT_NEAR(p[3], 0.0f, 1e-5f) << "halfway with e = 0.5: the inner edge";
        set({0.5f, 0.1f});
        b.table(0.4f, 0.4f, 0.0f, -270.0f, p, 16);
        EXPECT_LT(TurnGap(p[0], 0.0f), tol);

        // Wall: centre to centre, rims to the ends, the half angle to the top and bottom.
        set({0.5f, 0.5f, 0.9f, 0.5f, 0.1f, 0.5f, 0.5f, 0.5f - 0.4f * 0.5f, 0.5f, 0.5f + 0.4f * 0.5f, 0.5f, 0.3f});
        b.wall(0.4f, 0.4f, 45.0f, p, 16);
        EXPECT_POINT(p, 0, 0.5f, 0.5f, tol);
        EXPECT_POINT(p, 1, 1.0f, 0.5f, tol);
        EXPECT_POINT(p, 2, 0.0f, 0.5f, tol);
        EXPECT_POINT(p, 3, 0.5f, 0.0f, tol);
        EXPECT_POINT(p, 4, 0.5f, 1.0f, tol);
        EXPECT_NEAR(p[10], 0.5f, tol) << "on the vertical line x stays 0.5";
    }
}

// The processor level from CPUID answers, one row per step of the table.
TEST(CpuLevel, FromFeatureBits)
{
    const uint32_t base = (1u << 0) | (1u << 23) | (1u << 15) | (1u << 24) | (1u << 25); // FPU MMX CMOV FXSR SSE
    const uint32_t sse2 = base | (1u << 26);
    const uint32_t upTo42 = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 23);
    const uint32_t avx = upTo42 | (1u << 27) | (1u << 28);
    struct Row {
        zfisheye::CpuFeatures f;
        int level;
    };
    const Row rows[] = {
        {{0, 0, sse2, 0, 0}, 0},                     // no leaf 1
        {{1, 0, base & ~(1u << 15), 0, 0}, 0},       // no CMOV
        {{1, 0, base, 0, 0}, 1},                     //
        {{1, 0, sse2, 0, 0}, 2},                     //
        {{1, 1u << 0, sse2, 0, 0}, 3},               // SSE3
        {{1, (1u << 0) | (1u << 9), sse2, 0, 0}, 4}, // SSSE3
        {{1, (1u << 0) | (1u << 9) | (1u << 19), sse2, 0, 0}, 5},
        {{1, upTo42 & ~(1u << 23), sse2, 0, 0}, 5},      // SSE4.2 without POPCNT
        {{1, upTo42, sse2, 0, 0}, 6},                    //
        {{7, avx, sse2, 0x2, 1u << 5}, 6},               // AVX, but the system saves no YMM state
        {{7, avx & ~(1u << 27), sse2, 0x7, 1u << 5}, 6}, // no OSXSAVE
        {{7, avx, sse2, 0x7, 0}, 7},                     // AVX without AVX2
        {{6, avx, sse2, 0x7, 1u << 5}, 7},               // no leaf 7
        {{7, avx, sse2, 0x7, 1u << 5}, 8},               // AVX2 and YMM state
    };
    for (size_t k = 0; k < sizeof rows / sizeof rows[0]; ++k)
        EXPECT_EQ(zfisheye::LevelOfFeatures(rows[k].f), rows[k].level) << "row " << k;
}

} // namespace
