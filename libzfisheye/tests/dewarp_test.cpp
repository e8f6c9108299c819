// Every view of every mount, both pixel sizes, through the CPU dewarp object,
// compared with the double-precision reference of reference.h. The source
// is a coordinate picture: each pixel holds its own column and row, so each
// output pixel names the source pixel it copied. CTest runs this program once
// per kernel build (ZFISHEYE_MAX_CPU_LEVEL), each in its own process.
#include "reference.h"

#include "buildlevel.h"

#include <zfisheye/zfisheye.h>

#include <dispatch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace zfisheye;
namespace ref = fisheyeref;

namespace {

// Renders coordinate pictures through the camera object and the kernels, and judges each output
// pixel by the source position it carries. RunCase sets up a camera, dewarps once and passes each
// pixel with its reference sample to Comparison, which counts mismatches and keeps the text of the
// first. AllCases supplies the lenses, views and poses. The later tests look at which kernel build
// was picked, at odd sizes and at failing allocations. The allocation switch lives outside the
// test objects, so a test that turns it on has to turn it off before it ends.
struct Picture {
    uint32_t width = 0, height = 0, bytes = 0;
    // Declared after the sizes because its initializer calls Stride(), which reads width and
    // bytes. The 64 extra bytes lie behind the last row and serve RunCase as a guard area.
    std::vector<uint8_t> pixels;
    Picture() = default;
    Picture(uint32_t w, uint32_t h, uint32_t b) : width(w), height(h), bytes(b), pixels(size_t(Stride()) * h + 64) {}
    // Rounds a row up to a multiple of 4 bytes: 5 pixels of 3 bytes take 15 bytes and get a stride
    // of 16.
    uint32_t Stride() const { return (width * bytes + 3) & ~3u; }
    FisheyeImage Image() { return {width, height, Stride(), pixels.data()}; }
    uint8_t* At(uint32_t x, uint32_t y) { return pixels.data() + size_t(y) * Stride() + size_t(x) * bytes; }
};

// Column + 1 and row + 1 (0 stays black): 16 + 16 bits in 4-byte pixels,
// 12 + 12 bits in 3-byte pixels.
Picture CoordinatePicture(uint32_t w, uint32_t h, uint32_t bytes)
{
    Picture p(w, h, bytes);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Column 2, row 1 becomes 3 | 2 << 16 = 0x00020003 in 4 bytes and 3 | 2 << 12 = 0x2003
            // in 3 bytes. The 12-bit fields limit 3-byte pictures to 4095 columns and rows; a
            // larger column would spill into the row.
            const uint32_t v = bytes == 4 ? ((x + 1) | ((y + 1) << 16)) : ((x + 1) | ((y + 1) << 12));
            // Copies the low bytes of v, which relies on a little-endian processor when bytes is
            // 3.
            std::memcpy(p.At(x, y), &v, bytes);
        }
    return p;
}

// Reverses the packing of CoordinatePicture. A black pixel returns false and leaves col and row as
// the caller set them.
bool Decode(const uint8_t* px, uint32_t bytes, int* col, int* row)
{
    // Has to start at zero, since a 3-byte copy leaves the top byte untouched and the row is taken
    // from all the bits above the twelfth.
    uint32_t v = 0;
    std::memcpy(&v, px, bytes);
    if (v == 0)
        return false;
    if (bytes == 4) {
        *col = int(v & 0xFFFF) - 1;
        *row = int(v >> 16) - 1;
    } else {
        *col = int(v & 0xFFF) - 1;
        *row = int(v >> 12) - 1;
    }
    return true;
}

// One source pixel (the truncating builds round down), plus a hundredth of a
// pixel for the single-precision arithmetic of the kernels.
constexpr double kTolerance = 1.01;

// Collects the result of one RunCase. Mismatches are counted rather than asserted one by one, so a
// broken kernel gives one message instead of one for each pixel.
struct Comparison {
    int checked = 0, mismatched = 0;
    double worst = 0;
    std::string first;
    void Check(const std::optional<ref::Sample>& s, const uint8_t* px, uint32_t bytes, int x, int y)
    {
        if (!s)
            return; // on the lens axis: undefined
        int col = 0, row = 0;
        const bool shown = Decode(px, bytes, &col, &row);
        // Close to the edge of the visible area, rounding may decide either way, so shown and
        // black are both accepted there. The position is still compared when both sides show the
        // pixel.
        const bool near = std::fabs(s->margin) < 1.5;
        ++checked;
        if (!near && shown != s->Visible())
            return Fail(x, y, shown ? "shown where the reference is black" : "black where the reference shows");
        if (shown && s->Visible()) {
            // The error is the larger of the two axis distances, not the diagonal: source (100,
            // 50) against reference (100.9, 50.2) gives 0.9 and passes. The worst value is
            // recorded before the tolerance test, so it covers passing pixels too.
            const double e = std::max(std::fabs(col - s->col), std::fabs(row - s->row));
            worst = std::max(worst, e);
            if (e > kTolerance) {
                std::ostringstream o;
                o << "source (" << col << ", " << row << ") for reference (" << s->col << ", " << s->row << ")";
                Fail(x, y, o.str());
            }
        }
    }
    void Fail(int x, int y, const std::string& what)
    {
        // The post-increment makes only the first failure write its text; later ones just raise
        // the count.
        if (mismatched++ == 0) {
            std::ostringstream o;
            o << "output (" << x << ", " << y << "): " << what;
            first = o.str();
        }
    }
};

zcom::ComPtr<IZFisheyeCamera> NewCamera()
{
    zcom::ComPtr<IZFisheyeCamera> c;
    // The ASSERT macros return without a value and so cannot be used in a function that returns
    // one. A failure is recorded here and the pointer may come back null, which RunCase checks.
    EXPECT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeCamera, c.PutVoid()), 0);
    return c;
}

struct Pose {
    float pan, tilt, zoom, roll;
};

// Single views and panoramas read only poses[0]; the quad view reads all four. Poses left out of
// an initializer are zero, zoom included, so a quad case has to list all four.
struct Case {
    int mount, view;
    FisheyeDewarpSetting lens;
    Pose poses[4];
};

std::string Describe(const Case& c, uint32_t bytes)
{
    std::ostringstream o;
    o << "mount " << c.mount << " view " << c.view << ", " << bytes << "-byte pixels, lens ("
      << c.lens.normalizedRadiusX << ", " << c.lens.normalizedRadiusY << ", " << c.lens.maxLatitudeAngle << ", "
      << c.lens.excludedRadiusRatio << "), pan " << c.poses[0].pan << " tilt " << c.poses[0].tilt << " zoom "
      << c.poses[0].zoom << " roll " << c.poses[0].roll;
    return o.str();
}

// Eye offset and field of view of a zoom, as the pan-tilt-zoom limits give them.
void ZoomProjection(double zoom, double* eye, double* fov)
{
    // The two branches meet at zoom 2. Zoom 1 gives eye 1 and 90 degrees, zoom 1.5 gives eye
    // 0.505, and from 2 on the eye stays at 0.01 while the field narrows: zoom 3 gives 80 degrees,
    // zoom 7 gives 40.
    if (zoom < 2) {
        *eye = 1 - (zoom - 1) * 0.99;
        *fov = 90;
    } else {
        *eye = 0.01;
        *fov = 90 - (zoom - 2) * 10;
    }
}

void RunCase(const Case& cs, uint32_t bytes)
{
    SCOPED_TRACE(Describe(cs, bytes));
    const uint32_t W = 640, H = 480;
    Picture src = CoordinatePicture(W, H, bytes);
    auto cam = NewCamera();
    ASSERT_TRUE(cam);
    FisheyeImage in = src.Image();
    // The pixel format code is 1 for 3-byte and 3 for 4-byte pixels. The input comes before
    // GetDewarpedSize, which answers not ready without it, and the mount and view come before the
    // poses, which need a scene.
    ASSERT_EQ(cam->SetInputImage(&in, bytes == 3 ? 1 : 3), 0);
    ASSERT_EQ(cam->SetDewarpSetting(&cs.lens), 0);
    ASSERT_EQ(cam->SetMountAndViewType(cs.mount, cs.view), 0);
    uint32_t ow = 0, oh = 0;
    ASSERT_EQ(cam->GetDewarpedSize(&ow, &oh), 0);
    ASSERT_GT(ow * oh, 0u);
    Picture out(ow, oh, bytes);
    // An unwritten 4-byte pixel decodes to column and row 0xEEEE - 1 = 61165, far outside the 640
    // by 480 source. The fill also covers the guard bytes checked after the dewarp.
    std::fill(out.pixels.begin(), out.pixels.end(), 0xEE); // every pixel must be written
    FisheyeImage o = out.Image();
    ASSERT_EQ(cam->SetOutputImage(&o), 0);
    const int views = cs.view == 3 ? 4 : 1;
    for (int i = 0; i < views; ++i) {
        const Pose& p = cs.poses[i];
        // Accepts any non-negative answer, because the setters also use 1 as a success code;
        // errors have the top bit set and are negative.
        ASSERT_GE(cam->SetViewPTZ(p.pan, p.tilt, p.zoom, p.roll, uint32_t(i)), 0);
    }
    ASSERT_EQ(cam->Dewarp(nullptr), 0);
    for (size_t k = size_t(out.Stride()) * oh; k < out.pixels.size(); ++k)
        ASSERT_EQ(out.pixels[k], 0xEE) << "written past the output";

    const ref::Lens lens{int(W),
                         int(H),
                         cs.lens.normalizedRadiusX,
                         cs.lens.normalizedRadiusY,
                         cs.lens.maxLatitudeAngle,
                         cs.lens.excludedRadiusRatio};
    const auto mount = ref::Mount(cs.mount);
    Comparison cmp;
    if (cs.view == 0 || cs.view == 3) {
        const int qw = cs.view == 3 ? int(ow) / 2 : int(ow), qh = cs.view == 3 ? int(oh) / 2 : int(oh);
        for (int i = 0; i < views; ++i) {
            float pan, tilt, zoom;
            // The pose is read back instead of taken from the case, so the reference follows
            // whatever limits the object applied to the request. GetPTZ does not report the roll,
            // which therefore comes from the case.
            ASSERT_EQ(cam->GetPTZ(&pan, &tilt, &zoom, uint32_t(i)), 0);
            ref::VCam v{mount, pan, tilt, cs.poses[i].roll, 0, 0};
            ZoomProjection(zoom, &v.eye, &v.fov);
            // Quadrants run left to right, then top to bottom: view 1 starts at (qw, 0), view 2 at
            // (0, qh) and view 3 at (qw, qh). A single view has i = 0 and starts at the origin.
            const int x0 = (i % 2) * qw, y0 = (i / 2) * qh;
            for (int y = 0; y < qh; ++y)
                for (int x = 0; x < qw; ++x)
                    cmp.Check(ref::VCamPoint(lens, v, qw, qh, double(ow) / oh, x, y),
                              out.At(uint32_t(x0 + x), uint32_t(y0 + y)), bytes, x0 + x, y0 + y);
        }
    } else {
        float pan, tilt, zoom;
        ASSERT_EQ(cam->GetPTZ(&pan, &tilt, &zoom, 0), 0);
        for (int y = 0; y < int(oh); ++y)
            for (int x = 0; x < int(ow); ++x) {
                // The wall has one panorama, so the mount decides first and the view only after
                // it. The dual panorama reference takes the pan in the opposite direction: a pan
                // of 100 is passed as 260.
                std::optional<ref::Sample> s;
                if (cs.mount == 0)
                    s = ref::WallPanoramaPoint(lens, int(ow), int(oh), x, y);
                else if (cs.view == 2)
                    s = ref::FullPanoramaPoint(lens, mount, pan, int(ow), int(oh), x, y);
                else
                    s = ref::DualPanoramaPoint(lens, mount, 360.0f - pan, int(ow), int(oh), x, y);
                cmp.Check(s, out.At(uint32_t(x), uint32_t(y)), bytes, x, y);
            }
    }
    EXPECT_EQ(cmp.mismatched, 0) << cmp.mismatched << " of " << cmp.checked << " pixels; first: " << cmp.first;
    // Samples on the lens axis are skipped without being counted. This bound keeps a reference
    // that returns nothing from passing with zero mismatches.
    EXPECT_GT(cmp.checked, int(ow * oh) / 2);
    ::testing::Test::RecordProperty("worst", std::to_string(cmp.worst));
}

const FisheyeDewarpSetting kDefaultLens{0.5f, 0.5f, 45.0f, 0.0f};
// Has unequal radii and an excluded ratio above zero, neither of which the default lens exercises.
const FisheyeDewarpSetting kSmallLens{0.4f, 0.45f, 60.0f, 0.2f};

// Gives 28 cases for each lens: 8 single views, 3 quads, 16 turned panoramas and 1 wall panorama.
// With two lenses and two pixel sizes that makes 112 runs.
std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    const Pose zoom1{0, 0, 1, 0};
    for (const FisheyeDewarpSetting& lens : {kDefaultLens, kSmallLens}) {
        // Virtual cameras: the whole circle at zoom 1, turned and tilted views,
        // rolled ones (ceiling and table roll; the wall ignores it).
        cases.push_back({0, 0, lens, {zoom1}});
        cases.push_back({0, 0, lens, {{30, 20, 3, 0}}});
        cases.push_back({0, 0, lens, {{-50, -25, 5, 40}}});
        cases.push_back({1, 0, lens, {zoom1}});
        cases.push_back({1, 0, lens, {{30, 40, 3, 0}}});
        cases.push_back({1, 0, lens, {{200, 60, 6, 25}}});
        cases.push_back({2, 0, lens, {{75, -40, 3, 0}}});
        cases.push_back({2, 0, lens, {{300, -30, 4, -70}}});
        for (int m = 0; m < 3; ++m) {
            // Table views look the other way, so their tilts are negative: the quad poses use -20,
            // -30 and -45 where the other mounts use 20, 30 and 45.
            const float t = m == 2 ? -1.0f : 1.0f;
            cases.push_back({m, 3, lens, {{10, 20 * t, 3, 0}, {100, 30 * t, 2.5f, 15}, zoom1, {250, 45 * t, 7, 0}}});
        }
        // Panoramas at several pans, 180 exactly included.
        for (float pan : {0.0f, 100.0f, 180.0f, 250.0f}) {
            cases.push_back({1, 2, lens, {{pan, 0, 1, 0}}});
            cases.push_back({2, 2, lens, {{pan, 0, 1, 0}}});
            cases.push_back({1, 1, lens, {{pan, 0, 1, 0}}});
            cases.push_back({2, 1, lens, {{pan, 0, 1, 0}}});
        }
        // Stands outside the pan loop because the wall panorama cannot turn and keeps its pan at
        // 0. The wall with view 1 is a refused pair and has no case.
        cases.push_back({0, 2, lens, {zoom1}});
    }
    return cases;
}

TEST(CoordinatePicture, EveryViewOfEveryMountMatchesTheReference)
{
    // The macro skips by returning from the enclosing function, so it has to stand in the test
    // body itself and not in a helper.
    SKIP_WITHOUT_REQUESTED_BUILD();
    for (uint32_t bytes : {3u, 4u})
        for (const Case& c : AllCases())
            RunCase(c, bytes);
}

// The dispatch slots hold the build of this process's level after a first call.
TEST(KernelDispatch, SlotsHoldTheBuildOfTheLevel)
{
    SKIP_WITHOUT_REQUESTED_BUILD();
    Case c{1, 0, kDefaultLens, {{0, 0, 1, 0}}};
    // A 4-byte single view goes through DewarpVCam32, which fills the slot read below. Without
    // this run the slot might not hold its final build yet when the test is started alone.
    RunCase(c, 4);
    const int level = GetCPUInstructionSet();
    const int build = dispatch::ChooseBuild(dispatch::Rule::FourBuild, level);
#ifdef ZFISHEYE_PORTABLE
    (void)build;
    EXPECT_EQ(dispatch::DewarpVCam32.fn.load(), kernels::sse2::DewarpVCam32) << "one portable build";
#else
    // Ordered as the FourBuild rule numbers its builds, so the result of ChooseBuild can index the
    // array directly.
    const kernels::DewarpVCamFn builds[4] = {kernels::sse2::DewarpVCam32, kernels::sse41::DewarpVCam32,
                                             kernels::avx::DewarpVCam32, kernels::avx2::DewarpVCam32};
    EXPECT_EQ(dispatch::DewarpVCam32.fn.load(), builds[build]);
#endif
    struct Row {
        int level;
        int four, two, generic;
    };
    // These rows pass the level in, so they hold on any processor. Four builds change at levels 5,
    // 7 and 8, two builds change at 5, and the generic rule changes at 2.
    const Row rows[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 1}, {4, 0, 0, 1},
                        {5, 1, 1, 1}, {6, 1, 1, 1}, {7, 2, 1, 1}, {8, 3, 1, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(dispatch::ChooseBuild(dispatch::Rule::FourBuild, r.level), r.four) << r.level;
        EXPECT_EQ(dispatch::ChooseBuild(dispatch::Rule::TwoBuild, r.level), r.two) << r.level;
        EXPECT_EQ(dispatch::ChooseBuild(dispatch::Rule::Generic, r.level), r.generic) << r.level;
    }
}

} // namespace

namespace {

// Without memory for their tables the kernels leave maps all -1 and views
// black rather than write through a null table; the camera's own map then
// cannot be made and the output is left as it was.
TEST(KernelAllocation, FailuresLeaveMapsEmptyAndViewsBlack)
{
    SKIP_WITHOUT_REQUESTED_BUILD();
    const int build = dispatch::ChooseBuild(dispatch::Rule::FourBuild, GetCPUInstructionSet());
    Picture src = CoordinatePicture(320, 240, 4);
    // Filled with 7, so an entry of -1 proves the kernel wrote it and did not merely return early.
    std::vector<int32_t> map(size_t(320) * 80, 7);
    std::vector<uint32_t> out(size_t(320) * 240, 0xEEEEEEEEu);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Results are only stored while allocations fail and are judged after the switch is off again.
    // An ASSERT that returned in between would leave it on for the tests that follow.
    kernels::FailAllocationsForTests(true);
    BuildCeilingPanoramaMap32(320, 240, 1280, 320, 80, 1280, 0.5f, 0.5f, 0.0f, map.data(), int32_t(map.size()));
    const bool polarEmpty = std::all_of(map.begin(), map.end(), [](int32_t e) { return e == -1; });
    // Without this refill the -1 entries of the ceiling map would satisfy the wall check as well.
    std::fill(map.begin(), map.end(), 7);
    kernels::OffsetMap wall{map.data(), int64_t(map.size())};
    BuildWallPanoramaMap32(320, 240, 1280, 320, 80, 1280, 0.5f, 0.5f, 45.0f, &wall);
    const bool wallEmpty = std::all_of(map.begin(), map.end(), [](int32_t e) { return e == -1; });
    DewarpVCam32(320, 240, 1280, src.pixels.data(), 0.5f, 0.5f, 1.0f, 90.0f, 4.0f / 3, 1.0f, identity, 320, 240, 1280,
                 reinterpret_cast<uint8_t*>(out.data()));
    kernels::FailAllocationsForTests(false);
    EXPECT_TRUE(polarEmpty) << "every build takes angle tables";
    EXPECT_TRUE(wallEmpty);
    const size_t black = size_t(std::count(out.begin(), out.end(), 0u));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xEEEEEEEEu), 0) << "every row is cleared";
#ifdef ZFISHEYE_PORTABLE
    (void)build;
    const bool allocates = true; // the one-lane build takes a row table
#else
    // Builds 0 and 2 need memory for this kernel, while builds 1 and 3 render without it; the two
    // groups therefore expect opposite pictures.
    const bool allocates = build == 0 || build == 2;
#endif
    if (allocates)
        EXPECT_EQ(black, out.size()) << "the builds with a row table or scratch render nothing without it";
    else
        EXPECT_LT(black, out.size() / 2) << "the other builds need no table";

    // Through the camera: no map, the output keeps its old pixels.
    auto cam = NewCamera();
    FisheyeImage in = src.Image();
    ASSERT_EQ(cam->SetInputImage(&in, 3), 0);
    // The fill cannot be mistaken for a copied pixel: it would decode to column 0x5678 - 1 = 22135
    // of a source only 320 wide.
    std::vector<uint32_t> pano(size_t(640) * 160, 0x12345678u);
    FisheyeImage o{640, 160, 2560, pano.data()};
    ASSERT_EQ(cam->SetOutputImage(&o), 0);
    kernels::FailAllocationsForTests(true);
    const ZRESULT r = cam->SetMountAndViewType(1, 2);
    const ZRESULT d = cam->Dewarp(nullptr);
    kernels::FailAllocationsForTests(false);
    // Both calls report success although no map exists, so only the untouched pixels reveal the
    // failure.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(std::count(pano.begin(), pano.end(), 0x12345678u), ptrdiff_t(pano.size()));
    const FisheyeDewarpSetting other{0.5f, 0.5f, 45.0f, 0.1f};
    ASSERT_EQ(cam->SetDewarpSetting(&other), 0) << "the next change tries again";
    ASSERT_EQ(cam->Dewarp(nullptr), 0);
    EXPECT_LT(std::count(pano.begin(), pano.end(), 0x12345678u), ptrdiff_t(pano.size()));
}

// The quad view with an odd output height: the bottom quadrants start at row
// height / 2 and the last row is black.
TEST(SceneEdges, QuadWithOddHeightAndSingleViewIndexes)
{
    SKIP_WITHOUT_REQUESTED_BUILD();
    Picture src = CoordinatePicture(320, 240, 4);
    auto cam = NewCamera();
    FisheyeImage in = src.Image();
    ASSERT_EQ(cam->SetInputImage(&in, 3), 0);
    // With 241 rows the quadrants are 120 high and cover rows 0 to 119 and 120 to 239, which
    // leaves row 240 to be cleared separately.
    Picture out(320, 241, 4);
    std::fill(out.pixels.begin(), out.pixels.end(), 0xAB);
    FisheyeImage o = out.Image();
    ASSERT_EQ(cam->SetOutputImage(&o), 0);
    ASSERT_EQ(cam->SetMountAndViewType(1, 3), 0);
    ASSERT_EQ(cam->Dewarp(nullptr), 0);
    for (uint32_t x = 0; x < 320; ++x) {
        uint32_t v;
        std::memcpy(&v, out.At(x, 240), 4);
        ASSERT_EQ(v, 0u) << "last row, column " << x;
    }
    uint32_t centre;
    std::memcpy(&centre, out.At(80, 180), 4); // middle of the bottom-left quadrant (zoom 1: the lens centre)
    int col = 0, row = 0;
    ASSERT_TRUE(Decode(reinterpret_cast<const uint8_t*>(&centre), 4, &col, &row));
    EXPECT_NEAR(col, 160, 2);
    EXPECT_NEAR(row, 120, 2);

    // A single view has only index 0: other indexes store their roll only.
    ASSERT_EQ(cam->SetMountAndViewType(1, 0), 0);
    // The answer 1 means accepted without a change of view. Reading index 1 back gives pan 0 and
    // zoom 1, not the 50 and 4 just passed.
    EXPECT_EQ(cam->SetViewPTZ(50, 40, 4, 10, 1), 1);
    float pan, tilt, zoom;
    ASSERT_EQ(cam->GetPTZ(&pan, &tilt, &zoom, 1), 0);
    EXPECT_FLOAT_EQ(zoom, 1.0f);
    EXPECT_FLOAT_EQ(pan, 0.0f);
}

} // namespace

namespace {

// A scene or mesh that cannot be made: the setter answers out of memory and
// the object is left without a scene until the next change.
TEST(SceneAllocation, NoSceneWithoutMemory)
{
    // Created while allocations still work, because a viewer builds its first scene at creation.
    zcom::ComPtr<IZFisheyeCamera> viewer;
    ASSERT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeGLViewer, &IID_IZFisheyeCamera, viewer.PutVoid()), 0);
    zcom::ComPtr<IZFisheyeGLViewer> gl;
    ASSERT_EQ(viewer.As(gl), 0);
    kernels::FailAllocationsForTests(true);
    const ZRESULT r = viewer->SetMountAndViewType(1, 2);
    // Both counts start at 99, so the zeros expected later show that the getters write them even
    // when they return null.
    uint64_t n = 99, t = 99;
    const float* v = gl->GetVertices(&n);
    const uint32_t* tri = gl->GetTriangles(&t);
    const ZRESULT ptz = viewer->SetPTZ(10, 0, 1, 0);
    kernels::FailAllocationsForTests(false);
    EXPECT_EQ(r, ZRESULT(0xD1000002));
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(tri, nullptr);
    EXPECT_EQ(n + t, 0u);
    EXPECT_EQ(ptz, ZRESULT(0xD100FFFF));
    // Repeats the very arguments that failed. The answer has to be 0 and not the 1 of an unchanged
    // setting, which shows that the failed attempt does not block a retry.
    EXPECT_EQ(viewer->SetMountAndViewType(1, 2), 0);
    EXPECT_NE(gl->GetVertices(&n), nullptr);
    EXPECT_EQ(n, 10000u);
}

} // namespace
