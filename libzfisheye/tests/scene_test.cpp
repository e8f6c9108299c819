// Known scenes: fisheye pictures rendered here through an ideal equidistant
// lens (a floor below a ceiling camera, a wall before a wall camera, rows of
// coloured marks on them) are dewarped with eye offset 0, a true perspective
// camera; the marks must land where a pinhole camera of that pose puts them
// and a straight row of marks must stay straight. Then a picture made by
// ffmpeg, dewarped by the camera object, against the reference geometry.
// Runs once per kernel build.
#include "reference.h"

#include "buildlevel.h"

#include <zfisheye/zfisheye.h>

#include <dispatch.h>
#include <geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zfisheye;
namespace ref = fisheyeref;

namespace {

struct Mark {
    double x, y; // on the plane Z = -1 of the lens frame
};

constexpr uint32_t kSize = 801;
constexpr double kMarkRadius = 0.035;

// B, G, R, A pixels: marks are (0, 255, id, 255), the plane a checker of two
// greys, the sky above the horizon blue, outside the circle black.
std::vector<uint32_t> RenderFisheye(const std::vector<Mark>& marks)
{
    std::vector<uint32_t> px(size_t(kSize) * kSize, 0);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const double u = double(x) / (kSize - 1) - 0.5, v = 0.5 - double(y) / (kSize - 1);
            const double rho = std::hypot(u, v) / 0.5;
            if (rho > 1)
                continue;
            const double theta = rho * ref::kPi / 2, phi = std::atan2(v, u);
            const double X = std::sin(theta) * std::cos(phi), Y = std::sin(theta) * std::sin(phi), Z = -std::cos(theta);
            uint32_t colour = 0xFFFF0000u; // sky
            if (Z < -1e-3) {
                const double Px = X / -Z, Py = Y / -Z;
                const bool odd = (int(std::floor(Px * 4)) + int(std::floor(Py * 4))) & 1;
                colour = odd ? 0xFF404040u : 0xFF808080u;
                for (size_t k = 0; k < marks.size(); ++k)
                    if (std::hypot(Px - marks[k].x, Py - marks[k].y) < kMarkRadius)
                        colour = 0xFF000000u | (uint32_t(k + 1) << 16) | 0x0000FF00u;
            }
            px[size_t(y) * kSize + x] = colour;
        }
    return px;
}

struct Projected {
    double i, j;
};

// Where a pinhole camera with rotation m (row vector convention, as the
// renderer uses it) puts the plane point P.
Projected Pinhole(const float m[16], const Mark& p, double fov, int w, int h, double aspect)
{
    const double d[3] = {p.x, p.y, -1.0};
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = d[0] * m[4 * i] + d[1] * m[4 * i + 1] + d[2] * m[4 * i + 2];
    const double hh = std::tan(ref::Deg(fov) / 2), hw = hh * aspect;
    const double x = -v[0] / v[2], y = -v[1] / v[2];
    return {(x + hw) * (w - 1) / (2 * hw), (hh - y) * (h - 1) / (2 * hh)};
}

struct KnownScene {
    const char* what;
    bool wall;
    float pan, tilt, roll;
    std::vector<Mark> marks;
};

TEST(KnownScene, PerspectiveViewIsAPinholeCamera)
{
    SKIP_WITHOUT_REQUESTED_BUILD();
    std::vector<Mark> row, column;
    for (int k = 0; k < 9; ++k) {
        row.push_back({-0.6 + 0.15 * k, 0.45});
        column.push_back({0.25, -0.5 + 0.125 * k});
    }
    const KnownScene scenes[] = {
        {"ceiling camera over a floor", false, 0, 30, 0, row},
        {"ceiling camera turned", false, 20, 25, 0, row},
        {"ceiling camera rolled", false, 0, 30, 20, row},
        {"wall camera before a wall", true, 15, 5, 0, column},
    };
    const int w = 480, h = 400;
    const double fov = 70, aspect = double(w) / h;
    for (const KnownScene& s : scenes) {
        SCOPED_TRACE(s.what);
        std::vector<uint32_t> fisheye = RenderFisheye(s.marks);
        std::vector<uint32_t> out(size_t(w) * h, 0xDEADBEEF);
        float m[16];
        if (s.wall)
            WallRotation(s.pan, s.tilt, m);
        else
            CeilingRotation(s.pan, s.tilt, m);
        const auto* src = reinterpret_cast<const uint8_t*>(fisheye.data());
        auto* dst = reinterpret_cast<uint8_t*>(out.data());
        if (s.roll == 0)
            DewarpVCam32(int32_t(kSize), int32_t(kSize), int32_t(4 * kSize), src, 0.5f, 0.5f, 0.0f, float(fov),
                         float(aspect), 1.0f, m, w, h, 4 * w, dst);
        else
            DewarpVCamRolled32(int32_t(kSize), int32_t(kSize), int32_t(4 * kSize), src, 0.5f, 0.5f, 0.0f, float(fov),
                               float(aspect), 1.0f, m, s.roll, w, h, 4 * w, dst);

        // Mark centroids in the output.
        std::vector<double> sx(s.marks.size()), sy(s.marks.size()), n(s.marks.size());
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const uint32_t p = out[size_t(j) * w + i];
                ASSERT_NE(p, 0xDEADBEEFu) << "every pixel is written";
                if (((p >> 8) & 0xFF) != 0xFF || (p & 0xFF) != 0)
                    continue; // not a mark: marks have G 255 and B 0
                const uint32_t id = (p >> 16) & 0xFF;
                if (id == 0 || id > s.marks.size())
                    continue;
                sx[id - 1] += i;
                sy[id - 1] += j;
                n[id - 1] += 1;
            }
        std::vector<Projected> found;
        for (size_t k = 0; k < s.marks.size(); ++k) {
            ASSERT_GT(n[k], 20) << "mark " << k << " is in view";
            Projected want = Pinhole(m, s.marks[k], fov, w, h, aspect);
            if (s.roll != 0) {
                // The kernel turns each image-plane point counter-clockwise by
                // the roll before looking it up, so the picture turns clockwise.
                const double r = ref::Deg(-s.roll);
                const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
                const double hh = std::tan(ref::Deg(fov) / 2);
                // Work in image-plane units to keep the aspect right.
                const double px = (want.i - cx) * 2 * hh * aspect / (w - 1), py = (cy - want.j) * 2 * hh / (h - 1);
                const double qx = px * std::cos(r) - py * std::sin(r), qy = px * std::sin(r) + py * std::cos(r);
                want = {cx + qx * (w - 1) / (2 * hh * aspect), cy - qy * (h - 1) / (2 * hh)};
            }
            const Projected got{sx[k] / n[k], sy[k] / n[k]};
            EXPECT_NEAR(got.i, want.i, 2.0) << "mark " << k;
            EXPECT_NEAR(got.j, want.j, 2.0) << "mark " << k;
            found.push_back(got);
        }
        // A straight row of marks stays straight: residual of the line fit.
        double mi = 0, mj = 0;
        for (const Projected& p : found) {
            mi += p.i;
            mj += p.j;
        }
        mi /= found.size();
        mj /= found.size();
        double sii = 0, sjj = 0, sij = 0;
        for (const Projected& p : found) {
            sii += (p.i - mi) * (p.i - mi);
            sjj += (p.j - mj) * (p.j - mj);
            sij += (p.i - mi) * (p.j - mj);
        }
        const double angle = 0.5 * std::atan2(2 * sij, sii - sjj);
        const double nx = -std::sin(angle), ny = std::cos(angle);
        double worst = 0;
        for (const Projected& p : found)
            worst = std::max(worst, std::fabs((p.i - mi) * nx + (p.j - mj) * ny));
        EXPECT_LT(worst, 1.5) << "line fit residual";
    }
}

// A picture made by ffmpeg (its test pattern), dewarped through the camera
// object for each mount's panorama and a virtual camera: every output pixel
// equals a source pixel within one pixel of the reference point.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(FfmpegPicture, DewarpedPixelsComeFromTheReferencePlace)
{
    SKIP_WITHOUT_REQUESTED_BUILD();
    const char* dir = std::getenv("ZFISHEYE_TEST_MEDIA");
    ASSERT_NE(dir, nullptr);
    const uint32_t W = 1280, H = 720;
    for (uint32_t bytes : {3u, 4u}) {
        std::vector<uint8_t> src =
            ReadFile(std::string(dir) + (bytes == 3 ? "/testsrc2_bgr24.raw" : "/testsrc2_bgra.raw"));
        ASSERT_EQ(src.size(), size_t(W) * H * bytes) << "made by ffmpeg at build time";
        std::deque<std::vector<uint8_t>> outputs;
        zcom::ComPtr<IZFisheyeCamera> cam;
        ASSERT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeCamera, cam.PutVoid()), 0);
        FisheyeImage in{W, H, W * bytes, src.data()};
        ASSERT_EQ(cam->SetInputImage(&in, bytes == 3 ? 1 : 3), 0);
        const FisheyeDewarpSetting lens{0.45f, 0.5f, 50, 0.1f};
        ASSERT_EQ(cam->SetDewarpSetting(&lens), 0);
        const ref::Lens rl{int(W),
                           int(H),
                           lens.normalizedRadiusX,
                           lens.normalizedRadiusY,
                           lens.maxLatitudeAngle,
                           lens.excludedRadiusRatio};
        struct View {
            int32_t mount, view;
            float pan, tilt, zoom;
        };
        for (const View& v :
             {View{1, 2, 35, 0, 1}, View{2, 1, 120, 0, 1}, View{0, 2, 0, 0, 1}, View{1, 0, 60, 45, 3}}) {
            SCOPED_TRACE(testing::Message() << bytes << "-byte, mount " << v.mount << " view " << v.view);
            ASSERT_EQ(cam->SetMountAndViewType(v.mount, v.view), 0);
            ASSERT_EQ(cam->SetPTZ(v.pan, v.tilt, v.zoom, 0), 0);
            uint32_t ow, oh;
            ASSERT_EQ(cam->GetDewarpedSize(&ow, &oh), 0);
            const uint32_t stride = (ow * bytes + 3) & ~3u;
            // The camera renders into its output again on the next view change:
            // every output lives as long as the camera.
            outputs.emplace_back(size_t(stride) * oh);
            std::vector<uint8_t>& out = outputs.back();
            FisheyeImage o{ow, oh, stride, out.data()};
            ASSERT_EQ(cam->SetOutputImage(&o), 0);
            ASSERT_EQ(cam->Dewarp(nullptr), 0);
            float pan, tilt, zoom;
            ASSERT_EQ(cam->GetPTZ(&pan, &tilt, &zoom, 0), 0);
            int wrong = 0, checked = 0;
            for (uint32_t y = 0; y < oh; y += 3)
                for (uint32_t x = 0; x < ow; x += 3) {
                    std::optional<ref::Sample> s;
                    if (v.view == 0) {
                        ref::VCam vc{ref::Mount(v.mount), pan, tilt, 0, 0.01, 90 - (zoom - 2) * 10};
                        s = ref::VCamPoint(rl, vc, int(ow), int(oh), double(ow) / oh, int(x), int(y));
                    } else if (v.mount == 0) {
                        s = ref::WallPanoramaPoint(rl, int(ow), int(oh), int(x), int(y));
                    } else if (v.view == 2) {
                        s = ref::FullPanoramaPoint(rl, ref::Mount(v.mount), pan, int(ow), int(oh), int(x), int(y));
                    } else {
                        s = ref::DualPanoramaPoint(rl, ref::Mount(v.mount), 360.0f - pan, int(ow), int(oh), int(x),
                                                   int(y));
                    }
                    if (!s || std::fabs(s->margin) < 1.5 || !s->Visible())
                        continue;
                    const uint8_t* got = out.data() + size_t(y) * stride + size_t(x) * bytes;
                    bool match = false;
                    for (int dy = -1; dy <= 1 && !match; ++dy)
                        for (int dx = -1; dx <= 1 && !match; ++dx) {
                            const int sxp = int(std::lround(s->col)) + dx, syp = int(std::lround(s->row)) + dy;
                            if (sxp < 0 || syp < 0 || sxp >= int(W) || syp >= int(H))
                                continue;
                            match = std::memcmp(got, src.data() + (size_t(syp) * W + sxp) * bytes, bytes) == 0;
                        }
                    ++checked;
                    wrong += !match;
                }
            EXPECT_GT(checked, 1000);
            EXPECT_EQ(wrong, 0) << "of " << checked;
        }
    }
}

} // namespace
