// The numbers of the view geometry: natural sizes, aspects, point and region
// conversions, the pan-tilt-zoom limits, panorama sizes and shifts, the
// viewer's meshes and matrices. One table per subject.
#include <zfisheye/zfisheye.h>

#include <cpuscenes.h>
#include <geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zfisheye;

namespace {

// A failure is recorded with EXPECT because GoogleTest's ASSERT macros cannot be used in a
// function that returns a value. The caller then gets whatever p holds, so it has to test the
// pointer before using it.
template <class I> zcom::ComPtr<I> Create(const ZCLSID& clsid)
{
    zcom::ComPtr<I> p;
    EXPECT_EQ(ZFisheyeCreateInstance(&clsid, &I::kIid, p.PutVoid()), 0);
    return p;
}

TEST(ViewGeometry, NaturalSizes)
{
    struct Case {
        uint32_t w, h;
        int32_t mount, view;
        FisheyeDewarpSetting s;
        uint32_t width, height;
    };
    const FisheyeDewarpSetting d{0.5f, 0.5f, 45, 0};
    // The first two lens values are the radii as fractions of the picture, so 0.3 of 1920 gives a
    // circle 2 * 0.3 * 1920 = 1152 wide. A full panorama is twice the circle's width and half its
    // height: 0.28125 gives 1080, hence 2160 x 540. The dual view stacks two half-length strips,
    // hence 1080 x 1080. The fourth value cuts the strip height: 960 * 0.9 = 864, and 1728 for two
    // strips.
    const Case cases[] = {
        {1920, 1080, 1, 0, d, 1920, 1080},
        {1920, 1080, 0, 3, d, 1920, 1080},
        {1920, 1080, 1, 0, {0.3f, 0.5f, 45, 0}, 1152, 1080},
        {1001, 1080, 1, 0, {0.333f, 0.5f, 45, 0}, 672, 1080}, // trunc(666.666) = 666, up to 672
        {1920, 1080, 0, 2, d, 1920, 763},                     // trunc(1080 sin 45)
        {1920, 1080, 1, 2, {0.28125f, 0.5f, 45, 0}, 2160, 540},
        {1920, 1080, 2, 2, {0.28125f, 0.5f, 45, 0}, 2160, 540},
        {1920, 1080, 1, 1, {0.28125f, 0.5f, 45, 0}, 1080, 1080},
        {1920, 1080, 2, 1, {0.28125f, 0.5f, 45, 0}, 1080, 1080},
        {1920, 1080, 2, 2, {0.28125f, 0.5f, 45, 0.5f}, 2160, 270}, // the height halves
        {1920, 1920, 1, 2, {0.5f, 0.5f, 45, 0.1f}, 3840, 864},
        {1920, 1920, 1, 1, {0.5f, 0.5f, 45, 0.1f}, 1920, 1728},
        {640, 480, 0, 1, d, 640, 480}, // no such view: unchanged
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        NaturalSize(c.w, c.h, c.mount, c.view, c.s, &w, &h);
        EXPECT_EQ(w, c.width) << c.w << "x" << c.h << " mount " << c.mount << " view " << c.view;
        EXPECT_EQ(h, c.height) << c.w << "x" << c.h << " mount " << c.mount << " view " << c.view;
    }
    uint32_t w = 0, h = 0;
    // The circle is 2 * 0.25 * 1001 = 500.5 wide, so the panorama is 1001 before rounding to a
    // multiple of 8. Only the returned width is checked here.
    EXPECT_EQ(CalcFullPanoramaSize(1001, 1001, 0.25f, 0.25f, 0, &w, &h), 1008u) << "1001 rounds up to 1008";
}

TEST(ViewGeometry, AspectsPointsAndZooms)
{
    auto cam = Create<IZFisheyeCamera>(CLSID_ZFisheyeCamera);
    ASSERT_TRUE(cam);
    const FisheyeDewarpSetting d{0.5f, 0.5f, 45, 0}, half{0.28125f, 0.5f, 45, 0.5f};
    struct AspectCase {
        uint32_t w, h;
        int32_t mount, view;
        FisheyeDewarpSetting s;
        float aspect;
    };
    // A zero width must give 1 instead of a division by zero. The last row uses the height before
    // truncation: 1920 / 763.675 is 2.5142 and 1920 / 763 is 2.5164, which the tolerance of 1e-3
    // tells apart.
    const AspectCase aspects[] = {
        {1920, 1080, 1, 0, d, 1920.0f / 1080.0f},
        {1920, 1080, 2, 2, half, 8.0f},
        {1920, 1080, 1, 1, d, 1.0f},
        {0, 1080, 1, 0, d, 1.0f},
        {1920, 1080, 0, 2, d, 1920.0f / 763.675f},
    };
    for (const AspectCase& a : aspects) {
        float out = 0;
        ASSERT_EQ(cam->CalcAspectRatio(a.w, a.h, a.mount, a.view, &a.s, &out), 0);
        EXPECT_NEAR(out, a.aspect, 1e-3f) << a.mount << "/" << a.view;
    }

    struct PointCase {
        int32_t mount;
        float x, y, pan, tilt;
    };
    // The mounts count angles differently. Mount 1 has tilt 0 at the centre and 90 on the rim,
    // with pan running from 0 to 360. Mount 2 has -90 on the rim and pan 180 at the top. Mount 0
    // has a signed pan, -90 at the left edge. At the centre of mount 1 the direction has no pan of
    // its own, and 90 is the value expected there.
    const PointCase points[] = {
        {1, 0.5f, 0.5f, 90, 0},    {1, 0.5f, 0.0f, 0, 90},   {0, 0.0f, 0.5f, -90, 0}, {0, 0.5f, 0.0f, 0, 90},
        {2, 0.5f, 0.0f, 180, -90}, {2, 1.0f, 0.5f, 90, -90}, {1, 1.0f, 0.5f, 90, 90}, {1, 0.0f, 0.5f, 270, 90},
    };
    for (const PointCase& p : points) {
        ASSERT_EQ(cam->SetMountAndViewType(p.mount, 0), 0);
        // No row expects -1, so a call that returned 0 without writing its outputs would fail the
        // comparison.
        float pan = -1, tilt = -1;
        ASSERT_EQ(cam->FisheyePointToPanTilt(p.x, p.y, &pan, &tilt), 0);
        EXPECT_NEAR(pan, p.pan, 1e-3f) << p.mount << " (" << p.x << ", " << p.y << ")";
        EXPECT_NEAR(tilt, p.tilt, 1e-3f) << p.mount << " (" << p.x << ", " << p.y << ")";
    }

    const float pi = 3.1415927f;
    // The zoom is the one whose field of view equals the angle, with fov = 110 - 10 * zoom above
    // zoom 2: pi / 4 is 45 degrees, and 110 - 10 * 6.5 = 45. Angles outside the range stop at its
    // ends, so 0 gives zoom 10 and 4 radians gives zoom 1.
    const struct {
        float angle, zoom;
    } zooms[] = {{pi, 1}, {pi / 2, 2}, {0.17453292f, 10}, {0, 10}, {4, 1}, {pi / 4, 6.5f}};
    for (const auto& z : zooms) {
        float pan, tilt, zoom = 0;
        ASSERT_EQ(cam->FisheyeRegionToPTZ(0.5f, 0.5f, z.angle, &pan, &tilt, &zoom), 0);
        EXPECT_NEAR(zoom, z.zoom, 1e-3f) << z.angle;
    }
}

TEST(PTZLimits, PerMount)
{
    struct Case {
        PTZLimiter limiter;
        float pan, tilt, zoom;
        bool out;
        float eye, zNear, zFar, fov, panOut, tiltOut, zoomOut;
    };
    // Tilt may reach 90 - fov / 2: 45 at fov 90, 85 at fov 10. Zoom is held to 1..10, and at zoom
    // 1 the tilt is forced to 0, as is the pan of the wall mount. The eye moves from 1 at zoom 1
    // to 0.01 at zoom 2, passing 0.505 at 1.5, and the far plane stays 3 behind it. In the rows
    // with out set, zoom 3 scales the tilt by 0.9 (40 to 36), and the wall pan too (20 to 18),
    // while zooms 2 and 5.5 keep 40.
    const Case cases[] = {
        {ClampCeilingVCamPTZ, 30, 40, 1, false, 1, 1, 4, 90, 30, 0, 1},
        {ClampWallVCamPTZ, 30, 40, 1, false, 1, 1, 4, 90, 0, 0, 1},
        {ClampTableVCamPTZ, 30, -40, 1.5f, false, 0.505f, 0.505f, 3.505f, 90, 30, 0, 1.5f},
        {ClampCeilingVCamPTZ, 0, 60, 2, false, 0.01f, 0.01f, 3.01f, 90, 0, 45, 2},
        {ClampCeilingVCamPTZ, 0, 89, 10, false, 0.01f, 0.01f, 3.01f, 10, 0, 85, 10},
        {ClampWallVCamPTZ, -89, 89, 10, false, 0.01f, 0.01f, 3.01f, 10, -85, 85, 10},
        {ClampTableVCamPTZ, 0, -89, 20, false, 0.01f, 0.01f, 3.01f, 10, 0, -85, 10},
        {ClampTableVCamPTZ, 0, 20, 3, false, 0.01f, 0.01f, 3.01f, 80, 0, 0, 3},
        {ClampCeilingVCamPTZ, -30, 0, 0.5f, false, 1, 1, 4, 90, 330, 0, 1},
        {ClampCeilingVCamPTZ, 725, 40, 3, true, 0.01f, 0.01f, 3.01f, 80, 5, 36, 3},
        {ClampCeilingVCamPTZ, 0, 40, 2, true, 0.01f, 0.01f, 3.01f, 90, 0, 40, 2},
        {ClampCeilingVCamPTZ, 0, 40, 5.5f, true, 0.01f, 0.01f, 3.01f, 55, 0, 40, 5.5f},
        {ClampWallVCamPTZ, 20, -40, 3, true, 0.01f, 0.01f, 3.01f, 80, 18, -36, 3},
    };
    for (const Case& c : cases) {
        float eye, n, f, fov, pan, tilt, zoom;
        c.limiter(c.pan, c.tilt, c.zoom, c.out, &eye, &n, &f, &fov, &pan, &tilt, &zoom);
        // Both arrays must list the outputs in the same order, because a failure names only the
        // index k.
        const float got[7] = {eye, n, f, fov, pan, tilt, zoom};
        const float want[7] = {c.eye, c.zNear, c.zFar, c.fov, c.panOut, c.tiltOut, c.zoomOut};
        for (int k = 0; k < 7; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-4f)
                << "output " << k << " of (" << c.pan << ", " << c.tilt << ", " << c.zoom << (c.out ? ", out)" : ")");
    }
}

// The per-frame copy through a map: shifts of a full and a dual panorama.
TEST(PanoramaRemap, PanShifts)
{
    // With 1024 columns, 90 degrees is exactly 256 columns of a full panorama and 512 columns of a
    // dual strip, so the expected entries need no rounding.
    const int32_t n = 1024, m = 2;
    // Map entries are byte offsets into the source, which is why entry k holds 4 * k for four-byte
    // pixels.
    std::vector<int32_t> map(size_t(n) * m);
    for (int32_t k = 0; k < n * m; ++k)
        map[size_t(k)] = 4 * k; // entry k shows source word k
    std::vector<uint32_t> src(size_t(n) * m);
    // The values start at 1 so that source word 0 can be told from a black output pixel, which is
    // 0.
    for (size_t k = 0; k < src.size(); ++k)
        src[k] = uint32_t(k) + 1;
    CPanoramaConverterRecord c;
    c.outWidth = n;
    c.outHeight = m;
    c.outStride = 4 * n;
    c.map = map.data();
    c.mapEntries = n * m;
    std::vector<uint32_t> out(size_t(n) * m);
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    const auto* s = reinterpret_cast<const uint8_t*>(src.data());

    RemapPanorama32(&c, 90.0f, s, o);
    EXPECT_EQ(out[0], 256u + 1) << "column 0 shows map column 256";
    // The columns wrap around: 768 + 256 = 1024, which is column 0 again.
    EXPECT_EQ(out[768], 0u + 1) << "column 768 shows map column 0";
    RemapPanorama32(&c, -1e-9f, s, o);
    EXPECT_EQ(out[5], 5u + 1) << "a pan below epsilon copies straight";
    RemapPanorama32(&c, 360.0f, s, o);
    EXPECT_EQ(out[5], 5u + 1) << "360 is 0";

    // Dual: row 0 is the upper strip U, row 1 the lower strip L.
    RemapDualPanorama32(&c, 90.0f, s, o);
    // A dual strip covers 180 degrees, so a pan of 90 moves it by 90 / 180 * 1024 = 512 columns. U
    // and L form one ring: the columns that U vacates are filled from the end of L, and U's own
    // column 0 appears at 512.
    EXPECT_EQ(out[0], uint32_t(n + 512) + 1) << "upper row starts with the last 512 entries of L";
    EXPECT_EQ(out[512], 0u + 1);
    RemapDualPanorama32(&c, 180.0f, s, o);
    EXPECT_EQ(out[0], uint32_t(n) + 1) << "from 180 on the strips are exchanged";
    RemapDualPanorama32(&c, 180.01f, s, o);
    EXPECT_EQ(out[0], uint32_t(n) + 1);
    RemapDualPanorama32(&c, 179.99f, s, o);
    // 179.99 / 180 * 1024 is 1023.94, cut to 1023 columns, so the row starts at entry 1024 - 1023
    // = 1 of L. That is one column away from the exchanged strips at 180, so the picture does not
    // jump there.
    EXPECT_EQ(out[0], uint32_t(n + 1) + 1) << "just below 180 almost fully shifted: the same picture";

    map[3] = -1;
    RemapPanorama32(&c, 0.0f, s, o);
    EXPECT_EQ(out[3], 0u) << "-1 is black, the fourth byte included";
    c.map = nullptr;
    // 77 is a marker that survives only if the call returns without writing.
    out[0] = 77;
    RemapPanorama32(&c, 0.0f, s, o);
    EXPECT_EQ(out[0], 77u) << "no map leaves the output untouched";
}

TEST(PanoramaConverter, RebuildsOnlyWhenTheKeyChanges)
{
    // The converter is held by a raw pointer because DeletePanoramaConverter, called at the end,
    // destroys it and clears the caller's pointer.
    auto* c = new DownwardFisheyeAlgoNS::CPanoramaConverter();
    c->Update(64, 48, 256, 64, 16, 256, 32, 0.5f, 0.5f, 0);
    ASSERT_NE(c->map, nullptr);
    int32_t* first = c->map;
    // A rebuild would overwrite entry 0, so whether this marker survives shows if Update did any
    // work. It has to be planted again after each rebuild.
    c->map[0] = 12345;
    c->Update(64, 48, 256, 64, 16, 256, 32, 0.5f, 0.5f, 0);
    EXPECT_EQ(c->map[0], 12345) << "the same key builds nothing";
    c->Update(64, 48, 256, 64, 16, 256, 32, 0.5f, 0.5f, 0.1f);
    EXPECT_NE(c->map[0], 12345) << "a float of the key rebuilds";
    EXPECT_EQ(c->map, first) << "in place for the same size";
    c->map[0] = 12345;
    c->Update(64, 48, 256, 64, 16, 512, 32, 0.5f, 0.5f, 0.1f);
    EXPECT_NE(c->map[0], 12345) << "the output stride is part of the key";
    // The delete function takes the address of a pointer to the base record, so the derived
    // pointer is first copied into one of that type. c itself dangles afterwards.
    CPanoramaConverterRecord* owner = c;
    DeletePanoramaConverter(&owner);
    EXPECT_EQ(owner, nullptr);
}

TEST(ViewerMeshes, CountsVerticesAndFirstTriangles)
{
    auto v = Create<IZFisheyeCamera>(CLSID_ZFisheyeGLViewer);
    zcom::ComPtr<IZFisheyeGLViewer> gl;
    ASSERT_EQ(v.As(gl), 0);
    struct Case {
        int32_t mount, view;
        uint64_t vertices, triangles;
        float v0[3], vLast[3], t0[2];
        uint32_t tri[6];
    };
    // The mesh is a grid of 100 x 100 vertices, giving 99 * 99 * 2 = 19602 triangles. The dual
    // view has two separate strips of 50 rows, so it loses the row of cells between them: 2 * 49 *
    // 99 * 2 = 19404. In the triangle indices, adding 100 moves one grid row on.
    const Case cases[] = {
        {1, 0, 10000, 19602, {1, 0, 0}, {0, 0, -1}, {1, 0.5f}, {100, 0, 101, 101, 0, 1}},
        {1, 2, 10000, 19602, {-1, 1, 0}, {1, -1, 0}, {1, 0.5f}, {0, 100, 1, 1, 100, 101}},
        {2, 1, 10000, 19404, {-1, 1, 0}, {1, -1, 0}, {0.5f, 0.5f}, {0, 100, 1, 1, 100, 101}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(v->SetMountAndViewType(c.mount, c.view), 0);
        uint64_t nv = 0, nt = 0, ntex = 0;
        // The mesh belongs to the current mount and view, so the pointers are fetched again after
        // each change of scene.
        const float* pos = gl->GetVertices(&nv);
        const float* tex = gl->GetTexCoords(&ntex);
        const uint32_t* tri = gl->GetTriangles(&nt);
        ASSERT_TRUE(pos && tex && tri);
        EXPECT_EQ(nv, c.vertices);
        EXPECT_EQ(ntex, c.vertices);
        EXPECT_EQ(nt, c.triangles);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(pos[k], c.v0[k], 1e-5f) << c.mount << "/" << c.view;
            EXPECT_NEAR(pos[3 * (nv - 1) + k], c.vLast[k], 1e-5f) << c.mount << "/" << c.view;
        }
        EXPECT_NEAR(tex[0], c.t0[0], 1e-5f);
        EXPECT_NEAR(tex[1], c.t0[1], 1e-5f);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(tri[k], c.tri[k]) << c.mount << "/" << c.view;
        uint32_t maxIndex = 0;
        // Every index must name an existing vertex, since drawing code reads the vertex arrays
        // through these indices unchecked.
        for (uint64_t k = 0; k < 3 * nt; ++k)
            maxIndex = std::max(maxIndex, tri[k]);
        EXPECT_LT(maxIndex, nv);
        if (c.view == 1) {
            // The strips meet at y = 0 with separate vertices, no triangle across.
            for (uint32_t k = 4900; k < 5100; ++k)
                EXPECT_NEAR(pos[3 * k + 1], 0.0f, 1e-6f) << k;
            for (uint64_t t = 0; t < nt; ++t) {
                // The upper strip owns vertices 0 to 4999 and the lower one 5000 to 9999, so a
                // triangle is sound when its three indices fall on the same side of 5000.
                const bool a = tri[3 * t] < 5000, b = tri[3 * t + 1] < 5000, d = tri[3 * t + 2] < 5000;
                ASSERT_TRUE(a == b && b == d) << "triangle " << t << " crosses the strips";
            }
        }
    }
    // A lens change rewrites only the texture coordinates of a panorama mesh.
    ASSERT_EQ(v->SetMountAndViewType(2, 2), 0);
    uint64_t nv = 0, nt = 0;
    const float* pos = gl->GetVertices(&nv);
    const uint32_t* tri = gl->GetTriangles(&nt);
    // These have to be copies: the viewer owns the arrays and may rewrite them in place, and
    // comparing through the pointers alone would then compare the new data with itself.
    const std::vector<float> posBefore(pos, pos + 3 * nv),
        texBefore(gl->GetTexCoords(&nv), gl->GetTexCoords(&nv) + 2 * nv);
    const std::vector<uint32_t> triBefore(tri, tri + 3 * nt);
    const FisheyeDewarpSetting s{0.5f, 0.5f, 45, 0.4f};
    ASSERT_EQ(v->SetDewarpSetting(&s), 0);
    // pos and tri are the pointers taken before the lens change, so this also relies on the viewer
    // keeping those two arrays where they were.
    EXPECT_EQ(std::vector<float>(pos, pos + 3 * nv), posBefore);
    EXPECT_EQ(std::vector<uint32_t>(tri, tri + 3 * nt), triBefore);
    EXPECT_NE(std::vector<float>(gl->GetTexCoords(&nv), gl->GetTexCoords(&nv) + 2 * nv), texBefore);
}

// Column-major matrix times (x, y, z, 1).
void Apply(const float* m, const float in[3], float out[4])
{
    // Element (row r, column c) is m[4 * c + r]. The fourth input is 1, so the translation in m[12
    // + r] is added as it is.
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r];
}

TEST(ViewerMatrices, PerViewAndMount)
{
    auto v = Create<IZFisheyeCamera>(CLSID_ZFisheyeGLViewer);
    zcom::ComPtr<IZFisheyeGLViewer> gl;
    ASSERT_EQ(v.As(gl), 0);
    // The matrices depend on the size of the picture and not on its pixels, so the pixel pointer
    // can be null here. The stride is 4 * 1920.
    FisheyeImage in{1920, 1080, 7680, nullptr};
    ASSERT_EQ(v->SetInputImage(&in, 3), 0);
    const FisheyeDewarpSetting s{0.3f, 0.5f, 45, 0};
    ASSERT_EQ(v->SetDewarpSetting(&s), 0);
    ASSERT_EQ(v->SetMountAndViewType(1, 0), 0);

    // The aspect is that of the lens circle, 1152 / 1080, and not that of the whole picture.
    const float a = (2 * 0.3f * 1920) / (2 * 0.5f * 1080);
    const float* p = gl->GetProjectionMatrix(0);
    EXPECT_NEAR(p[0], 1.0f / a, 1e-5f) << "fov 90: t = 1";
    EXPECT_NEAR(p[5], 1.0f, 1e-5f);
    // With near n and far f the entries are -(f + n) / (f - n) = -5 / 3 here and -2fn / (f - n) =
    // -8 / 3 in p[14].
    EXPECT_NEAR(p[10], -5.0f / 3.0f, 1e-5f) << "near 1, far 4";
    EXPECT_NEAR(p[11], -1.0f, 0);
    EXPECT_NEAR(p[14], -8.0f / 3.0f, 1e-5f);
    const float* view = gl->GetViewMatrix(0);
    EXPECT_NEAR(view[14], -1.0f, 1e-6f) << "T(0, 0, -1), no rotation at zoom 1";
    EXPECT_NEAR(view[0], 1.0f, 1e-6f);
    const float* t = gl->GetTextureMatrix(0);
    float c[4], e[4];
    const float centre[3] = {0.5f, 0.5f, 0}, east[3] = {1.0f, 0.5f, 0};
    Apply(t, centre, c);
    Apply(t, east, e);
    EXPECT_NEAR(c[0], 0.5f, 1e-6f);
    EXPECT_NEAR(c[1], 0.5f, 1e-6f);
    EXPECT_NEAR(e[0], 0.8f, 1e-6f) << "(1, 0.5) lands on the rim, 0.5 + rx";

    // Zoom 3: the view looks along the ray the CPU rotation of that pose gives.
    struct Pose {
        int32_t mount;
        float pan, tilt;
    };
    for (const Pose& q : {Pose{1, 45, 30}, Pose{0, 45, 10}, Pose{2, 45, -30}}) {
        ASSERT_EQ(v->SetMountAndViewType(q.mount, 0), 0);
        ASSERT_EQ(v->SetViewPTZ(q.pan, q.tilt, 3, 0, 0), 0);
        const float* m = gl->GetViewMatrix(0);
        float rot[16];
        if (q.mount == 0)
            WallRotation(q.pan, q.tilt, rot);
        else
            CeilingRotation(q.mount == 1 ? 360 - q.pan : q.pan, q.tilt, rot);
        // The view direction in the world is the third row of the view
        // rotation, negated; the CPU form turns (0, 0, -1) into its third row, negated.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(-m[4 * k + 2], -rot[8 + k], 1e-5f) << "mount " << q.mount << " axis " << k;
    }

    // Panoramas turn the texture: the table by 360 - pan, the ceiling by pan.
    for (int32_t mount : {1, 2}) {
        ASSERT_EQ(v->SetMountAndViewType(mount, 2), 0);
        ASSERT_EQ(v->SetPTZ(90, 0, 1, 0), 0);
        const float* tm = gl->GetTextureMatrix(0);
        const float up[3] = {0.5f, 0.0f, 0}; // texture point straight above the centre
        float o[4];
        Apply(tm, up, o);
        const float sign = mount == 1 ? 1.0f : -1.0f;
        EXPECT_NEAR(o[0], 0.5f + sign * 0.3f, 1e-5f) << mount;
        EXPECT_NEAR(o[1], 0.5f, 1e-5f) << mount;
        // The model matrix stays unturned although the pan is 90, which shows that the whole turn
        // is in the texture matrix.
        EXPECT_NEAR(gl->GetModelMatrix(0)[0], 1.0f, 0);
    }
    // A new scene resets every block: unused views read back as identities.
    ASSERT_EQ(v->SetMountAndViewType(1, 3), 0);
    // View 3 fills four sets of matrices and view 0 needs only the first, so going back must not
    // leave the old values in index 2.
    ASSERT_EQ(v->SetMountAndViewType(1, 0), 0);
    EXPECT_NEAR(gl->GetViewMatrix(2)[14], 0.0f, 0);
    EXPECT_NEAR(gl->GetProjectionMatrix(2)[10], -1.0f, 0);
}

} // namespace
