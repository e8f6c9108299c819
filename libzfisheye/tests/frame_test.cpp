// The library's exports and the two objects' argument, state and result-code
// rules, through the public interface of libzfisheye.so.
#include <zfisheye/zfisheye.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zfisheye;

namespace {

// Drives the factory and both classes through their public interfaces and compares each answer
// with an expected result code. Each test creates its own objects with Create, so no scene, image
// or pose carries over from one test to the next. Within a test the order of calls matters, since
// many codes depend on which input, output and scene were set before. The two table tests make
// their calls while the table itself is being built and compare the stored answers afterwards.
constexpr ZRESULT E(uint32_t v)
{
    return static_cast<ZRESULT>(v);
}
// Spelled out as numbers, so a changed value in the library shows up as a failing test.
const ZRESULT kInvalid = E(0xD1000003), kNoInterface = E(0xD1000004), kPointer = E(0xD1000005),
              kNoClass = E(0xD100000C), kNotReady = E(0xD100FFFF);

// Takes the interface id from the type I, so the id and the pointer type cannot disagree. When
// creation fails, the pointer stays null and the failure is already recorded.
template <class I> zcom::ComPtr<I> Create(const ZCLSID& clsid)
{
    zcom::ComPtr<I> p;
    EXPECT_EQ(ZFisheyeCreateInstance(&clsid, &I::kIid, p.PutVoid()), 0);
    return p;
}

// Image() points into pixels, so the Picture has to outlive each image made from it. The sizes are
// declared before pixels because Stride() reads them while the vector is being constructed.
struct Picture {
    uint32_t width, height, bytes;
    std::vector<uint8_t> pixels;
    Picture(uint32_t w, uint32_t h, uint32_t b) : width(w), height(h), bytes(b), pixels(size_t(Stride()) * h, 0x55) {}
    uint32_t Stride() const { return (width * bytes + 3) & ~3u; }
    FisheyeImage Image() { return {width, height, Stride(), pixels.data()}; }
};

TEST(FisheyeLibrary, FactoryAndInterfaces)
{
    // Starts as a non-null dummy, so the null expected after the failed calls shows that the
    // factory clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeCamera, nullptr), kPointer);
    EXPECT_EQ(ZFisheyeCreateInstance(&IID_IQUnknown, &IID_IZFisheyeCamera, &out), kNoClass);
    EXPECT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeGLViewer, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);

    auto camera = Create<IZFisheyeCamera>(CLSID_ZFisheyeCamera);
    auto viewer = Create<IZFisheyeGLViewer>(CLSID_ZFisheyeGLViewer);
    ASSERT_TRUE(camera && viewer);
    zcom::ComPtr<IZFisheyeROI> roi;
    zcom::ComPtr<IZFisheyeDewarpBoundary> boundary;
    zcom::ComPtr<IQUnknown> unknown;
    // Each interface is asked from the one before it, not from the camera each time, so the ids
    // must be reachable from one another. The unknown pointer has to equal the camera pointer, as
    // COM identity requires.
    ASSERT_EQ(camera.As(roi), 0);
    ASSERT_EQ(roi.As(boundary), 0);
    ASSERT_EQ(boundary.As(unknown), 0);
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(camera.Get())) << "one object behind every id";
    zcom::ComPtr<IZFisheyeGLViewer> none;
    EXPECT_EQ(camera.As(none), kNoInterface);
    zcom::ComPtr<IZFisheyeCamera> viewerCamera;
    EXPECT_EQ(viewer.As(viewerCamera), 0);
    // The refused query for the viewer interface must not have taken a reference, and viewerCamera
    // belongs to the other object; otherwise the count would not be 5. The Release balances this
    // AddRef.
    EXPECT_EQ(camera->AddRef(), 5u); // camera, roi, boundary, unknown, this one
    EXPECT_EQ(camera->Release(), 4u);
}

TEST(FisheyeLibrary, CpuLevelIsStableAndInRange)
{
    const int level = GetCPUInstructionSet();
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 8);
    EXPECT_EQ(GetCPUInstructionSet(), level);
#if defined(__x86_64__)
    EXPECT_GE(level, 2) << "every 64-bit processor has SSE2";
    const char* limit = std::getenv("ZFISHEYE_MAX_CPU_LEVEL");
    if (limit) {
        // An upper bound only, because the processor itself may be below the limit. The exact
        // value 8 is expected only when no limit is set and AVX2 is present.
        EXPECT_LE(level, std::atoi(limit));
    } else if (__builtin_cpu_supports("avx2")) {
        EXPECT_EQ(level, 8);
    }
#endif
}

// The argument rules of both objects in one table per object.
TEST(FisheyeCamera, ArgumentRules)
{
    auto c = Create<IZFisheyeCamera>(CLSID_ZFisheyeCamera);
    ASSERT_TRUE(c);
    // Width 5 makes the padding visible: 3-byte rows take 15 bytes and need a stride of 16, 4-byte
    // rows need 20. The bad strides below are the unpadded 15 and a 16 that is too short for
    // 4-byte pixels.
    Picture in3(5, 4, 3), in4(5, 4, 4);
    FisheyeImage badStride3 = in3.Image(), badStride4 = in4.Image(), noData = in4.Image(), zeroW = in4.Image();
    badStride3.stride = 15;
    badStride4.stride = 16;
    noData.data = nullptr;
    zeroW.width = 0;
    // 0x40000000 x 4 is 2^32, which becomes 0 in 32 bits and would then match the stride of 0.
    FisheyeImage huge{0x40000000u, 2, 0, in4.pixels.data()};         // width x 4 wraps in 32 bits
    // The stride is right for the width, 0x8000 x 4 = 0x20000, but 0x4000 rows of it make 2^31
    // bytes, one more than a signed 32-bit size can hold. The buffer is far smaller, so the
    // refusal has to come before any pixel is read.
    FisheyeImage big{0x8000u, 0x4000u, 0x20000u, in4.pixels.data()}; // 2^31 bytes
    FisheyeImage in3img = in3.Image(), in4img = in4.Image();
    EXPECT_EQ(in3.Stride(), 16u);
    EXPECT_EQ(in4.Stride(), 20u);

    struct Row {
        const char* what;
        ZRESULT got, want;
    };
    const FisheyeDewarpSetting okSetting{1.0f, 0.5f, 45.0f, 0.8f}, lowLat{0.5f, 0.5f, 9.9f, 0.0f},
        highExcl{0.5f, 0.5f, 45.0f, 0.81f}, nanSetting{std::nanf(""), 0.5f, 45.0f, 0.0f};
    float pan, tilt, zoom, aspect;
    int32_t mount;
    uint32_t w, h;
    // A braced list is evaluated from first to last, so the calls run in row order and build on
    // each other; moving a row can change its answer. The size query is still not ready after nine
    // refused inputs, so none of them was stored. A null pointer or a bad index is reported even
    // where input or scene is missing too, so arguments are checked before state.
    const Row rows[] = {
        {"format 0", c->SetInputImage(&in3img, 0), kInvalid},
        {"format 2", c->SetInputImage(&in4img, 2), kInvalid},
        {"null image", c->SetInputImage(nullptr, 3), kPointer},
        {"stride 15 for 3-byte width 5", c->SetInputImage(&badStride3, 1), kInvalid},
        {"stride 16 for 4-byte width 5", c->SetInputImage(&badStride4, 3), kInvalid},
        {"no data", c->SetInputImage(&noData, 3), kInvalid},
        {"zero width", c->SetInputImage(&zeroW, 3), kInvalid},
        {"stride wrap in 32 bits", c->SetInputImage(&huge, 3), kInvalid},
        {"2^31 bytes", c->SetInputImage(&big, 3), kInvalid},
        {"size before input", c->GetDewarpedSize(&w, &h), kNotReady},
        {"size null", c->GetDewarpedSize(nullptr, &h), kPointer},
        {"3-byte width 5", c->SetInputImage(&in3img, 1), 0},
        {"4-byte width 5", c->SetInputImage(&in4img, 3), 0},
        {"mount 0 again", c->SetMountType(0), 1},
        {"pair (0, 1)", c->SetMountAndViewType(0, 1), kInvalid},
        {"mount 3", c->SetMountAndViewType(3, 0), kInvalid},
        {"view 4", c->SetMountAndViewType(1, 4), kInvalid},
        {"view -1", c->SetViewType(-1), kInvalid},
        {"mount 7", c->SetMountType(7), kInvalid},
        {"PTZ without scene", c->SetViewPTZ(0, 0, 1, 0, 0), kNotReady},
        {"move without scene", c->MovePTZ(1, 0, 0, 0), kNotReady},
        {"view index 4", c->SetViewPTZ(0, 0, 1, 0, 4), kInvalid},
        {"move index 4", c->MovePTZ(0, 0, 0, 4), kInvalid},
        {"GetPTZ null", c->GetPTZ(&pan, nullptr, &zoom, 0), kPointer},
        {"GetPTZ index 4", c->GetPTZ(&pan, &tilt, &zoom, 4), kInvalid},
        {"GetMountAndViewType null", c->GetMountAndViewType(&mount, nullptr), kInvalid},
        {"setting null", c->SetDewarpSetting(nullptr), kPointer},
        {"latitude 9.9", c->SetDewarpSetting(&lowLat), kInvalid},
        {"excluded 0.81", c->SetDewarpSetting(&highExcl), kInvalid},
        {"NaN radius", c->SetDewarpSetting(&nanSetting), kInvalid},
        {"radius 1 and excluded 0.8", c->SetDewarpSetting(&okSetting), 0},
        {"aspect null setting", c->CalcAspectRatio(4, 4, 1, 2, nullptr, &aspect), kPointer},
        {"aspect null out", c->CalcAspectRatio(4, 4, 1, 2, &okSetting, nullptr), kInvalid},
        {"aspect pair (0, 1)", c->CalcAspectRatio(4, 4, 0, 1, &okSetting, &aspect), kInvalid},
        {"aspect bad setting", c->CalcAspectRatio(4, 4, 1, 2, &lowLat, &aspect), kInvalid},
        {"Dewarp before output", c->Dewarp(nullptr), kPointer},
        {"bitmap null", c->CreateDewarpedBitmap(nullptr), kPointer},
        {"pan-tilt null", c->FisheyePointToPanTilt(0.5f, 0.5f, nullptr, &tilt), kPointer},
        {"free null", c->FreeBitmap(nullptr), 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
    // Answers like a result code and not like a bool: 0 means supported, 1 means not.
    EXPECT_EQ(c->IsPixelFormatSupported(1), 0);
    EXPECT_EQ(c->IsPixelFormatSupported(3), 0);
    EXPECT_EQ(c->IsPixelFormatSupported(2), 1);
    EXPECT_EQ(c->IsPixelFormatSupported(-1), 1);
    EXPECT_EQ(c->GetMountType(), 0);
    EXPECT_EQ(c->GetViewType(), 0);
    // The rows after the accepted setting hand settings only to CalcAspectRatio, so a match also
    // shows that this call stores nothing in the object.
    const FisheyeDewarpSetting kept = c->GetDewarpSetting();
    EXPECT_EQ(std::memcmp(&kept, &okSetting, sizeof kept), 0) << "refused settings change nothing";
}

TEST(FisheyeCamera, OutputRulesAndPixelSizeChange)
{
    auto c = Create<IZFisheyeCamera>(CLSID_ZFisheyeCamera);
    ASSERT_TRUE(c);
    // 104 is 13 x 8 and passes the width rule, 100 does not. A row of 104 pixels takes 312 bytes
    // in 3-byte and 416 bytes in 4-byte pixels, so the stride tells which format an output was
    // made for.
    Picture in4(64, 48, 4), in3(64, 48, 3), out100(100, 10, 4), out104(104, 10, 4), out3(104, 10, 3);
    FisheyeImage i4 = in4.Image(), i3 = in3.Image(), o100 = out100.Image(), o104 = out104.Image(), o3 = out3.Image();
    EXPECT_EQ(c->SetOutputImage(&o100), kInvalid) << "width not a multiple of 8";
    EXPECT_EQ(c->SetOutputImage(&o3), kInvalid) << "3-byte stride while the format is 4-byte";
    EXPECT_EQ(c->SetOutputImage(&o104), 0);
    EXPECT_EQ(c->Dewarp(nullptr), kPointer) << "no input yet";
    ASSERT_EQ(c->SetInputImage(&i4, 3), 0);
    EXPECT_EQ(c->Dewarp(nullptr), kNotReady) << "no scene until a mount or view is accepted";
    EXPECT_EQ(c->SetMountType(0), 1) << "the same mount creates no scene";
    EXPECT_EQ(c->Dewarp(nullptr), kNotReady);
    ASSERT_EQ(c->SetMountAndViewType(0, 0), 0);
    EXPECT_EQ(c->Dewarp(nullptr), 0);
    EXPECT_EQ(c->SetViewType(1), kInvalid) << "no dual panorama for the wall";
    ASSERT_EQ(c->SetMountAndViewType(1, 1), 0);
    // Accepting the mount alone would form the pair of wall and dual panorama, so SetMountType has
    // to check the view already set.
    EXPECT_EQ(c->SetMountType(0), kInvalid) << "view 1 is set";

    // A 3-byte input after a 4-byte output: that output no longer fits.
    ASSERT_EQ(c->SetInputImage(&i3, 1), 0);
    EXPECT_EQ(c->Dewarp(nullptr), kInvalid);
    ASSERT_EQ(c->SetOutputImage(&o3), 0);
    EXPECT_EQ(c->Dewarp(nullptr), 0);
}

TEST(FisheyeCamera, PTZStateRules)
{
    auto c = Create<IZFisheyeCamera>(CLSID_ZFisheyeCamera);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->SetMountAndViewType(1, 0), 0);
    float pan, tilt, zoom;
    EXPECT_EQ(c->SetViewPTZ(30, 20, 3, 0, 0), 0);
    // Only the zoom is held back: the pan and tilt of the same call are stored, so the pan reads
    // 10 afterwards while the zoom stays at 3.
    EXPECT_EQ(c->SetViewPTZ(10, 10, 0.99f, 5, 0), 0);
    ASSERT_EQ(c->GetPTZ(&pan, &tilt, &zoom, 0), 0);
    EXPECT_FLOAT_EQ(zoom, 3.0f) << "a zoom below 1 keeps the current zoom";
    EXPECT_FLOAT_EQ(pan, 10.0f);
    EXPECT_EQ(c->SetViewPTZ(10, 10, std::nanf(""), 0, 0), 0);
    ASSERT_EQ(c->GetPTZ(&pan, &tilt, &zoom, 0), 0);
    EXPECT_FLOAT_EQ(zoom, 3.0f) << "so does NaN";
    EXPECT_EQ(c->SetViewPTZ(0, 0, 1, 0, 1), 1) << "a single view has no index 1";
    EXPECT_EQ(c->MovePTZ(0, 0, 0, 0), 1);
    EXPECT_EQ(c->MovePTZ(std::nanf(""), 0, 0, 0), 1) << "NaN deltas count as 0";
    // Deltas add to the current pose: zoom 3 - 1 = 2. The two moves before it changed nothing and
    // therefore answered 1.
    EXPECT_EQ(c->MovePTZ(0, 0, -1, 0), 0);
    ASSERT_EQ(c->GetPTZ(&pan, &tilt, &zoom, 0), 0);
    EXPECT_FLOAT_EQ(zoom, 2.0f);

    // Panoramas keep the pan in [0, 360); the wall panorama cannot turn.
    ASSERT_EQ(c->SetMountAndViewType(1, 2), 0);
    // The pan wraps by whole turns: -90 + 360 = 270, and 725 - 720 = 5.
    EXPECT_EQ(c->SetPTZ(-90, 0, 1, 0), 0);
    ASSERT_EQ(c->GetPTZ(&pan, &tilt, &zoom, 0), 0);
    EXPECT_FLOAT_EQ(pan, 270.0f);
    EXPECT_EQ(c->SetPTZ(725, 0, 1, 0), 0);
    ASSERT_EQ(c->GetPTZ(&pan, &tilt, &zoom, 0), 0);
    EXPECT_FLOAT_EQ(pan, 5.0f);
    ASSERT_EQ(c->SetMountAndViewType(0, 2), 0);
    // The call succeeds although the pan is dropped, so callers have to read the pose back to
    // learn what took effect.
    EXPECT_EQ(c->SetPTZ(40, 0, 1, 0), 0);
    ASSERT_EQ(c->GetPTZ(&pan, &tilt, &zoom, 0), 0);
    EXPECT_FLOAT_EQ(pan, 0.0f);
}

TEST(FisheyeCamera, AspectFallbackAndBitmap)
{
    auto c = Create<IZFisheyeCamera>(CLSID_ZFisheyeCamera);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->GetAspectRatio(), 1.0f) << "no input";
    // A non-null dummy again: the failed call has to reset it, so a caller never holds a stale
    // bitmap pointer.
    FisheyeBitmap* bmp = reinterpret_cast<FisheyeBitmap*>(1);
    EXPECT_EQ(c->CreateDewarpedBitmap(&bmp), kNotReady);
    EXPECT_EQ(bmp, nullptr);

    Picture in(96, 64, 3);
    FisheyeImage i = in.Image();
    ASSERT_EQ(c->SetInputImage(&i, 1), 0);
    ASSERT_EQ(c->SetMountAndViewType(2, 2), 0);
    EXPECT_FLOAT_EQ(c->GetAspectRatio(), 4.0f);
    ASSERT_EQ(c->CreateDewarpedBitmap(&bmp), 0);
    ASSERT_NE(bmp, nullptr);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(c->GetDewarpedSize(&w, &h), 0);
    EXPECT_EQ(bmp->header.biSize, 40u);
    EXPECT_EQ(bmp->header.biWidth, int32_t(w));
    // A negative height is the Windows bitmap convention for rows stored from the top down; a
    // positive one would show the picture upside down.
    EXPECT_EQ(bmp->header.biHeight, -int32_t(h)) << "top-down rows";
    EXPECT_EQ(bmp->header.biPlanes, 1);
    EXPECT_EQ(bmp->header.biBitCount, 24);
    EXPECT_EQ(bmp->header.biCompression, 0u);
    // Bitmap rows are padded to 4 bytes, so the size is the padded row times the height and not w
    // * 3 * h.
    EXPECT_EQ(bmp->header.biSizeImage, ((w * 3 + 3) & ~3u) * h);
    EXPECT_EQ(c->FreeBitmap(bmp), 0);
}

TEST(FisheyeGLViewer, DifferencesFromTheCamera)
{
    auto v = Create<IZFisheyeCamera>(CLSID_ZFisheyeGLViewer);
    ASSERT_TRUE(v);
    zcom::ComPtr<IZFisheyeGLViewer> gl;
    zcom::ComPtr<IZFisheyeROI> roi;
    ASSERT_EQ(v.As(gl), 0);
    ASSERT_EQ(v.As(roi), 0);
    // Has no stride and no data. The camera refuses such an input, while the viewer takes it and
    // reports 640 by 480 as its dewarped size.
    FisheyeImage sizeOnly{640, 480, 0, nullptr};
    EXPECT_EQ(v->SetOutputImage(&sizeOnly), 1);
    EXPECT_EQ(v->Dewarp(nullptr), 0);
    EXPECT_EQ(v->SetInputImage(&sizeOnly, 3), 0) << "the viewer needs only the size";
    uint32_t w = 0, h = 0;
    EXPECT_EQ(v->GetDewarpedSize(&w, &h), 0);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    FisheyeBitmap* bmp = nullptr;
    EXPECT_EQ(v->CreateDewarpedBitmap(&bmp), kNotReady) << "no pixels to render";
    // Holds 16 points of two floats each. The 16-byte alignment is part of the contract: the
    // camera refuses a misaligned outline buffer.
    alignas(16) float points[32];
    // The viewer answers a null buffer with the invalid-argument code, where the camera answers
    // with the pointer code.
    EXPECT_EQ(roi->GetViewOutline(nullptr, 16, 0), kInvalid);
    EXPECT_EQ(roi->GetViewOutline(points, 16, 4), kInvalid);
    EXPECT_EQ(roi->GetViewOutline(points, 16, 0), 0);
    uint64_t n = 0;
    EXPECT_NE(gl->GetVertices(&n), nullptr) << "a viewer always starts with a scene";
    EXPECT_EQ(n, 10000u);
    // Index 4 is one past the last of the four views, and index 3 still has to give a matrix.
    EXPECT_EQ(gl->GetProjectionMatrix(4), nullptr);
    EXPECT_EQ(gl->GetTextureMatrix(3) != nullptr, true);
    EXPECT_EQ(v->SetMountAndViewType(0, 1), kInvalid);
    EXPECT_EQ(v->SetMountAndViewType(5, 1), kInvalid);
}

TEST(FisheyeRoi, BufferRules)
{
    auto c = Create<IZFisheyeCamera>(CLSID_ZFisheyeCamera);
    zcom::ComPtr<IZFisheyeROI> roi;
    zcom::ComPtr<IZFisheyeDewarpBoundary> b;
    ASSERT_EQ(c.As(roi), 0);
    ASSERT_EQ(c.As(b), 0);
    // Room for two point lists: buf + 32 starts 128 bytes in and so keeps the 16-byte alignment,
    // and 16 points from buf end just before it.
    alignas(16) float buf[2 * 64 + 2];
    float* odd = buf + 1; // 4-byte aligned only
    struct Row {
        const char* what;
        ZRESULT got, want;
    };
    const FisheyeDewarpSetting bad{0.5f, 0.5f, 5.0f, 0.0f};
    // A new camera stands on the wall, so the wall outline succeeds while the dual and ring
    // outlines are not ready. The smallest count differs by call: 8 points pass the dual outline's
    // check but are refused by the view outline, and 4 pass for the ring. A null setting selects
    // the object's own, which works without an input image.
    const Row rows[] = {
        {"outline null", roi->GetViewOutline(nullptr, 16, 0), kPointer},
        {"outline misaligned", roi->GetViewOutline(odd, 16, 0), kInvalid},
        {"outline count 8", roi->GetViewOutline(buf, 8, 0), kInvalid},
        {"outline count 0", roi->GetViewOutline(buf, 0, 0), kInvalid},
        {"outline index 4", roi->GetViewOutline(buf, 16, 4), kInvalid},
        {"outline without input", roi->GetViewOutline(buf, 16, 0), kNotReady},
        {"dual count 4", roi->GetDualPanoramaOutline(buf, 4, buf + 32, 8), kInvalid},
        {"dual on the wall", roi->GetDualPanoramaOutline(buf, 8, buf + 32, 8), kNotReady},
        {"wall outline count 8", roi->GetWallPanoramaOutline(buf, 8), kInvalid},
        {"wall outline", roi->GetWallPanoramaOutline(buf, 16), 0},
        {"ring count 2", roi->GetPanoramaOutline(buf, 2, buf + 32, 4), kInvalid},
        {"ring on the wall", roi->GetPanoramaOutline(buf, 4, buf + 32, 4), kNotReady},
        {"map null", roi->MapFisheyePoints(nullptr, buf, 16), kPointer},
        {"map count 4", roi->MapFisheyePointsInPlace(buf, 4), kInvalid},
        {"map without input", roi->MapFisheyePointsInPlace(buf, 16), kNotReady},
        {"latitude given bad", b->GetLatitudeBoundary(&bad, buf, 16), kNotReady},
        {"latitude own", b->GetLatitudeBoundary(nullptr, buf, 16), 0},
        {"radius misaligned", b->GetRadiusBoundary(nullptr, odd, 4, buf, 4), kInvalid},
        {"radius own", b->GetRadiusBoundary(nullptr, buf, 4, buf + 32, 4), 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
}

} // namespace
