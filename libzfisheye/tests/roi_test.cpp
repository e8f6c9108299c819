// Outlines and point mappings against the pictures the CPU camera renders:
// the point mappings carry the source pixel of every panorama pixel back to
// that pixel's place, and each outline passes through the source positions
// of its view's edge pixels. Runs once per kernel build.
#include "buildlevel.h"

#include <zfisheye/zfisheye.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <vector>

using namespace zfisheye;

namespace {

struct Rendered {
    uint32_t srcW, srcH, w, h;
    std::vector<uint32_t> pixels; // column + 1 | (row + 1) << 16 of the source pixel, 0 black
    bool Source(uint32_t x, uint32_t y, float* u, float* v) const
    {
        const uint32_t p = pixels[size_t(y) * w + x];
        if (!p)
            return false;
        *u = float((p & 0xFFFF) - 1) / float(srcW - 1);
        *v = float((p >> 16) - 1) / float(srcH - 1);
        return true;
    }
};

struct Fixture {
    zcom::ComPtr<IZFisheyeCamera> cam;
    zcom::ComPtr<IZFisheyeROI> roi;
    std::vector<uint32_t> source;
    std::deque<std::vector<uint32_t>> outputs;
    uint32_t W, H;
    Fixture(uint32_t w, uint32_t h, const FisheyeDewarpSetting& s) : W(w), H(h)
    {
        EXPECT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeCamera, cam.PutVoid()), 0);
        EXPECT_EQ(cam.As(roi), 0);
        source.resize(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                source[size_t(y) * w + x] = (x + 1) | ((y + 1) << 16);
        FisheyeImage in{w, h, 4 * w, source.data()};
        EXPECT_EQ(cam->SetInputImage(&in, 3), 0);
        EXPECT_EQ(cam->SetDewarpSetting(&s), 0);
    }
    Rendered Render(int32_t mount, int32_t view, float pan, float tilt = 0, float zoom = 1)
    {
        EXPECT_EQ(cam->SetMountAndViewType(mount, view), 0);
        EXPECT_GE(cam->SetPTZ(pan, tilt, zoom, 0), 0);
        Rendered r{W, H, 0, 0, {}};
        EXPECT_EQ(cam->GetDewarpedSize(&r.w, &r.h), 0);
        // The camera keeps rendering into its output on later mount and view
        // changes: outputs stay alive as long as the camera.
        outputs.emplace_back(size_t(r.w) * r.h, 0);
        FisheyeImage out{r.w, r.h, 4 * r.w, outputs.back().data()};
        EXPECT_EQ(cam->SetOutputImage(&out), 0);
        EXPECT_EQ(cam->Dewarp(nullptr), 0);
        r.pixels = outputs.back();
        return r;
    }
};

// Distance in source pixels from (u, v) to a closed polyline of n points.
double DistanceToOutline(const float* pts, size_t n, float u, float v, uint32_t W, uint32_t H)
{
    double best = 1e9;
    for (size_t k = 0; k < n; ++k) {
        const size_t k2 = (k + 1) % n;
        const double ax = pts[2 * k] * (W - 1), ay = pts[2 * k + 1] * (H - 1);
        const double bx = pts[2 * k2] * (W - 1), by = pts[2 * k2 + 1] * (H - 1);
        const double px = u * (W - 1), py = v * (H - 1);
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(px - (ax + t * dx), py - (ay + t * dy)));
    }
    return best;
}

// Source positions of output pixels (x, y) in the list, each near the outline.
void ExpectOnOutline(const Rendered& r, const std::vector<std::pair<uint32_t, uint32_t>>& pixels, const float* pts,
                     size_t n, double tolerance, const char* what)
{
    int checked = 0;
    double worst = 0;
    for (auto [x, y] : pixels) {
        float u, v;
        if (!r.Source(x, y, &u, &v))
            continue;
        ++checked;
        worst = std::max(worst, DistanceToOutline(pts, n, u, v, r.srcW, r.srcH));
    }
    EXPECT_GT(checked, int(pixels.size()) / 2) << what;
    EXPECT_LE(worst, tolerance) << what;
}

std::vector<std::pair<uint32_t, uint32_t>> Row(const Rendered& r, uint32_t y)
{
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (uint32_t x = 0; x < r.w; ++x)
        v.push_back({x, y});
    return v;
}

std::vector<std::pair<uint32_t, uint32_t>> Border(const Rendered& r)
{
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (uint32_t x = 0; x < r.w; ++x) {
        v.push_back({x, 0});
        v.push_back({x, r.h - 1});
    }
    for (uint32_t y = 0; y < r.h; ++y) {
        v.push_back({0, y});
        v.push_back({r.w - 1, y});
    }
    return v;
}

TEST(PointMapping, InvertsThePanoramaMaps)
{
    SKIP_WITHOUT_REQUESTED_BUILD();
    struct Case {
        int32_t mount;
        uint32_t w, h;
        FisheyeDewarpSetting s;
        float pan;
        double tolerance; // panorama pixels beyond one source pixel's spread
    };
    const Case cases[] = {
        {1, 480, 480, {0.5f, 0.5f, 45, 0}, 0, 1.0},        {1, 480, 480, {0.45f, 0.45f, 45, 0.3f}, 130, 1.0},
        {2, 480, 480, {0.5f, 0.5f, 45, 0}, 0, 1.0},        {2, 480, 480, {0.45f, 0.45f, 45, 0.3f}, 250, 1.0},
        {0, 640, 480, {0.5f, 0.5f, 45, 0}, 0, 1.0},        {0, 640, 480, {0.45f, 0.4f, 70, 0}, 0, 1.0},
        {1, 640, 480, {0.375f, 0.5f, 45, 0.2f}, 60, 30.0}, // elliptic: polar angle and ellipse parameter differ
    };
    for (const Case& c : cases) {
        Fixture f(c.w, c.h, c.s);
        const Rendered r = f.Render(c.mount, 2, c.pan);
        // Each sample with its eight neighbours one source pixel away (the
        // truncating builds may pick any of them): how far those land sets
        // what "up to rounding" means at that place.
        std::vector<float> pts;
        std::vector<std::pair<uint32_t, uint32_t>> where;
        const float du = 1.0f / float(c.w - 1), dv = 1.0f / float(c.h - 1);
        for (uint32_t y = 1; y + 1 < r.h; y += 7)
            for (uint32_t x = 3; x + 3 < r.w; x += 5) {
                float u, v;
                if (!r.Source(x, y, &u, &v))
                    continue;
                const float around[9][2] = {{u, v},           {u + du, v},      {u - du, v},
                                            {u, v + dv},      {u, v - dv},      {u + du, v + dv},
                                            {u - du, v - dv}, {u + du, v - dv}, {u - du, v + dv}};
                for (const auto& q : around) {
                    pts.push_back(q[0]);
                    pts.push_back(q[1]);
                }
                where.push_back({x, y});
            }
        while ((pts.size() / 2) % 16) {
            pts.push_back(0.5f);
            pts.push_back(0.5f);
        }
        alignas(16) static float buf[2 * 65536 * 9];
        ASSERT_LE(pts.size(), sizeof buf / sizeof buf[0]);
        std::memcpy(buf, pts.data(), pts.size() * sizeof(float));
        ASSERT_EQ(f.roi->MapFisheyePointsInPlace(buf, pts.size() / 2), 0);
        const double sx = c.mount == 0 ? r.w - 1 : r.w, sy = r.h - 1;
        auto columnGap = [&](double a, double b) {
            const double d = std::fabs(a - b);
            return c.mount == 0 ? d : std::min(d, r.w - d); // the seam of a full turn
        };
        double worst = 0;
        for (size_t k = 0; k < where.size(); ++k) {
            const float* q = buf + 18 * k;
            const double cx = q[0] * sx, cy = q[1] * sy;
            double spread = 0;
            for (int n = 1; n < 9; ++n)
                spread = std::max({spread, columnGap(q[2 * n] * sx, cx), std::fabs(q[2 * n + 1] * sy - cy)});
            const double e = std::max(columnGap(cx, where[k].first), std::fabs(cy - where[k].second));
            worst = std::max(worst, e - spread);
        }
        EXPECT_LE(worst, c.tolerance) << "mount " << c.mount << " pan " << c.pan << " lens " << c.s.normalizedRadiusX
                                      << "/" << c.s.normalizedRadiusY;
    }
}

TEST(Outlines, PassThroughTheViewEdges)
{
    SKIP_WITHOUT_REQUESTED_BUILD();
    alignas(16) static float a[2 * 1024], b[2 * 1024];
    {
        // Virtual cameras of each mount: the outline runs along the border pixels.
        Fixture f(640, 480, {0.5f, 0.5f, 45, 0});
        struct Pose {
            int32_t mount;
            float pan, tilt, zoom;
        };
        for (const Pose& p : {Pose{1, 30, 40, 4}, Pose{2, 200, -35, 3}, Pose{0, 25, -20, 4}, Pose{1, 0, 0, 1.6f}}) {
            const Rendered r = f.Render(p.mount, 0, p.pan, p.tilt, p.zoom);
            ASSERT_EQ(f.roi->GetMainViewOutline(a, 1024), 0);
            std::ostringstream what;
            what << "virtual camera, mount " << p.mount << " pose " << p.pan << "/" << p.tilt << "/" << p.zoom;
            ExpectOnOutline(r, Border(r), a, 1024, 2.0, what.str().c_str());
        }
    }
    {
        // Ceiling and table rings: the rim row on the outer ellipse, the
        // inner row on the inner one.
        for (int32_t mount : {1, 2}) {
            Fixture f(480, 480, {0.45f, 0.45f, 45, 0.3f});
            const Rendered r = f.Render(mount, 2, 70);
            ASSERT_EQ(f.roi->GetPanoramaOutline(a, 1024, b, 1024), 0);
            const uint32_t rim = mount == 1 ? 0 : r.h - 1, inner = mount == 1 ? r.h - 1 : 0;
            ExpectOnOutline(r, Row(r, rim), b, 1024, 1.5, "outer ellipse");
            ExpectOnOutline(r, Row(r, inner), a, 1024, 1.5, "inner ellipse");
        }
    }
    {
        // Dual panoramas: each half ring holds the rim and inner rows of its strip.
        for (int32_t mount : {1, 2}) {
            for (float pan : {0.0f, 100.0f}) {
                Fixture f(480, 480, {0.45f, 0.45f, 45, 0.3f});
                const Rendered r = f.Render(mount, 1, pan);
                ASSERT_EQ(f.roi->GetDualPanoramaOutline(a, 1024, b, 1024), 0);
                const uint32_t h = r.h / 2;
                const uint32_t rim = mount == 1 ? 0 : h - 1;
                std::ostringstream what;
                what << "dual panorama, mount " << mount << " pan " << pan;
                // Each output strip shows two runs of the ring: check the
                // strip's rim row against both outlines together.
                std::vector<float> both(a, a + 2 * 1024);
                both.insert(both.end(), b, b + 2 * 1024);
                ExpectOnOutline(r, Row(r, rim), both.data(), 2048, 2.0, what.str().c_str());
                ExpectOnOutline(r, Row(r, h + rim), both.data(), 2048, 2.0, what.str().c_str());
            }
        }
    }
    {
        // The wall panorama: its border pixels lie on the latitude boundary.
        Fixture f(640, 480, {0.5f, 0.5f, 60, 0});
        const Rendered r = f.Render(0, 2, 0);
        ASSERT_EQ(f.roi->GetWallPanoramaOutline(a, 1024), 0);
        ExpectOnOutline(r, Border(r), a, 1024, 2.0, "wall panorama");
        zcom::ComPtr<IZFisheyeDewarpBoundary> boundary;
        ASSERT_EQ(f.cam.As(boundary), 0);
        ASSERT_EQ(boundary->GetLatitudeBoundary(nullptr, b, 1024), 0);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "the same curve for the object's own setting";
    }
}

} // namespace
