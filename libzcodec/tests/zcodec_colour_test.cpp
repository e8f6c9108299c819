// Colour converter, resizers and the picture functions: known colours against
// the BT.601/BT.709 formulas, the functions against libswscale, the resizers
// against each other.
#include "zcodec_test_support.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <functional>

using namespace zcodec;
using namespace zcodectest;

namespace {

// A 4:2:0 picture in one buffer (Y, first chroma, second chroma).
struct Picture {
    // Width and height are in pixels and s is the luma stride in bytes. Both chroma planes use s /
    // 2, so stride and height must be even for the plane offsets below to fit.
    int w, h, s;
    Bytes data;
    Picture(int width, int height, int stride) : w(width), h(height), s(stride), data(size_t(stride) * height * 3 / 2)
    {
    }
    uint8_t* Y() { return data.data(); }
    uint8_t* C1() { return data.data() + size_t(s) * h; }
    // A chroma plane takes (s / 2) * (h / 2) bytes. With stride 128 and height 48 the first one
    // starts at 6144, the second at 7680, and the buffer ends at 9216.
    uint8_t* C2() { return C1() + size_t(s) * h / 4; }
};

// Smooth content: gradients the coders' chroma filters agree on.
Picture Gradient(int w, int h, int s)
{
    // Just the pixels inside the width are filled. The bytes between width and stride keep what
    // the constructor left there, which matters where whole buffers are compared.
    Picture p(w, h, s);
    // At 96x48 luma runs from 60 to 60 + 98 + 19 = 177, well inside the limited range of 16 to
    // 235.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.Y()[y * s + x] = uint8_t(60 + (x * 100) / w + (y * 20) / h);
    // The first chroma plane changes along x and stays within 110 to 124, the second changes along
    // y and stays within 131 to 145. The ranges are at least 7 apart, so swapped planes exceed the
    // tolerances of 2 and 3 used below.
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < (w + 1) / 2; ++x) {
            p.C1()[y * (s / 2) + x] = uint8_t(110 + (x * 30) / w);
            p.C2()[y * (s / 2) + x] = uint8_t(145 - (y * 30) / h);
        }
    return p;
}

// Channels are on the 0 to 255 scale but not rounded; the caller rounds before comparing with
// bytes.
struct Rgb {
    double r, g, b;
};

// Turns one Y'CbCr triple into RGB from the luma weights of red (kr) and blue (kb); the green
// weight is what remains, 1 - kr - kb.
Rgb Expected(int Y, int Cb, int Cr, double kr, double kb, bool full)
{
    // Limited range maps 16..235 to 0..1, so Y = 235 gives 219 / 219 = 1. Full range divides by
    // 255 and has no offset.
    const double y = full ? Y / 255.0 : (Y - 16) / 219.0;
    // Chroma is centred on 128. In limited range 16..240 becomes -0.5..0.5, for example (240 -
    // 128) / 224 = 0.5.
    const double pb = full ? (Cb - 128) / 255.0 : (Cb - 128) / 224.0;
    const double pr = full ? (Cr - 128) / 255.0 : (Cr - 128) / 224.0;
    const double r = y + 2 * (1 - kr) * pr;
    const double b = y + 2 * (1 - kb) * pb;
    // Solves y = kr * r + kg * g + kb * b for green. It needs r and b before clamping, so the
    // clamp has to come last.
    const double g = (y - kr * r - kb * b) / (1 - kr - kb);
    // Some bars land slightly outside the cube: blue {41, 240, 110} in limited BT.601 gives b =
    // 0.1142 + 1.772 * 0.5 = 1.0002, which clamps to 255.
    auto c = [](double v) { return std::clamp(v * 255.0, 0.0, 255.0); };
    return {c(r), c(g), c(b)};
}

} // namespace

// One converter is initialised once and then switched between matrices and ranges with
// SetColorspace. For each setting the middle of every bar is compared with Expected.
TEST(ZCodecColour, ConverterMatchesTheColourFormulas)
{
    // Bars of known Y'CbCr: white, yellow, cyan, green, magenta, red, blue,
    // black, a mid grey and a saturated orange.
    const int bars[][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},   {106, 202, 222},
                           {81, 90, 240},   {41, 240, 110}, {16, 128, 128}, {128, 128, 128}, {150, 60, 200}};
    const int n = int(std::size(bars));
    // Ten bars of 16 pixels make a 160x8 picture. A bar width of 16 gives 8 whole chroma samples,
    // so no chroma sample is shared by two bars.
    const int w = 16 * n, h = 8;
    Picture pic(w, h, w);
    for (int i = 0; i < n; ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 16; ++x) {
                pic.Y()[y * w + i * 16 + x] = uint8_t(bars[i][0]);
                // The chroma planes have half the columns and half the rows. Without this guard x
                // >= 8 would spill into the next bar and y >= 4 would run on past the first chroma
                // plane.
                if (y < h / 2 && x < 8) {
                    pic.C1()[y * (w / 2) + i * 8 + x] = uint8_t(bars[i][1]);
                    pic.C2()[y * (w / 2) + i * 8 + x] = uint8_t(bars[i][2]);
                }
            }
    const struct {
        int colorspace;
        int srcRange; // 2 = full
        // Luma weights that go with the colorspace number: 0.299 and 0.114 are BT.601, 0.2126 and
        // 0.0722 are BT.709.
        double kr, kb;
    } cases[] = {{5, 1, 0.299, 0.114}, {5, 2, 0.299, 0.114}, {1, 1, 0.2126, 0.0722}, {1, 2, 0.2126, 0.0722}};
    zcom::ComPtr<IQColorConverter> cc;
    ASSERT_EQ(ZCodecCreateColorConverter(cc.PutVoid()), ZCOM_S_OK);
    EXPECT_EQ(cc->SetColorspace(5, 1, 2, 0, 1 << 16, 1 << 16), ZCOM_E_FAIL) << "no scaler yet";
    // Input and output sizes are equal, so this is a pure format conversion. From here on
    // SetColorspace succeeds and may be repeated between Convert calls, which the loop below
    // relies on.
    ColorConverterInfo info{kTagColorConverter, kPixelI420, w, h, kPixelBGRA, w, h};
    ASSERT_EQ(cc->Init(&info, sizeof info), ZCOM_S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE("colorspace " + std::to_string(c.colorspace) + " range " + std::to_string(c.srcRange));
        ASSERT_EQ(cc->SetColorspace(c.colorspace, c.srcRange, 2, 0, 1 << 16, 1 << 16), ZCOM_S_OK);
        Bytes bgra(size_t(w) * h * 4);
        const uint8_t* sp[3] = {pic.Y(), pic.C1(), pic.C2()};
        const int32_t ss[3] = {w, w / 2, w / 2};
        uint8_t* dp[1] = {bgra.data()};
        const int32_t ds[1] = {w * 4};
        ASSERT_EQ(cc->Convert(sp, ss, dp, ds), ZCOM_S_OK);
        for (int i = 0; i < n; ++i) {
            const Rgb e = Expected(bars[i][0], bars[i][1], bars[i][2], c.kr, c.kb, c.srcRange == 2);
            // Samples row 3, eight pixels into the bar, so chroma filtering across a bar's edge
            // cannot reach the pixel. For bar 0 the byte offset is (3 * 160 + 8) * 4 = 1952.
            const uint8_t* px = &bgra[size_t(3 * w + i * 16 + 8) * 4];
            // BGRA in memory puts blue at byte 0, green at 1 and red at 2. The tolerance of 2
            // leaves room for fixed-point rounding.
            EXPECT_LE(std::abs(px[2] - std::lround(e.r)), 2) << "bar " << i;
            EXPECT_LE(std::abs(px[1] - std::lround(e.g)), 2) << "bar " << i;
            EXPECT_LE(std::abs(px[0] - std::lround(e.b)), 2) << "bar " << i;
        }
    }
    // Contrast and brightness pass through: half contrast pulls white down.
    ASSERT_EQ(cc->SetColorspace(5, 1, 2, 0, 1 << 15, 1 << 16), ZCOM_S_OK);
    Bytes bgra(size_t(w) * h * 4);
    const uint8_t* sp[3] = {pic.Y(), pic.C1(), pic.C2()};
    const int32_t ss[3] = {w, w / 2, w / 2};
    uint8_t* dp[1] = {bgra.data()};
    const int32_t ds[1] = {w * 4};
    ASSERT_EQ(cc->Convert(sp, ss, dp, ds), ZCOM_S_OK);
    // Looks at the green byte of the white bar, which comes out near 255 at the full contrast of 1
    // << 16.
    EXPECT_LT(bgra[size_t(3 * w + 8) * 4 + 1], 200);
}

// Walks one object through its states: created, initialised, uninitialised and initialised again.
// The order of the calls matters, since most results depend on the state left by the previous
// step.
TEST(ZCodecColour, ConverterInitAndStates)
{
    zcom::ComPtr<IQColorConverter> cc;
    ASSERT_EQ(ZCodecCreateColorConverter(cc.PutVoid()), ZCOM_S_OK);
    // The arrays exist but hold null planes. They serve the argument check further down, where the
    // null destination array alone has to cause the refusal.
    const uint8_t* sp[3] = {};
    const int32_t ss[3] = {};
    uint8_t* dp[1] = {};
    const int32_t ds[1] = {};
    EXPECT_EQ(cc->Convert(nullptr, nullptr, nullptr, nullptr), ZCOM_E_FAIL) << "state is checked first";
    ColorConverterInfo info{kTagColorConverter, kPixelI420, 64, 32, kPixelBGRA, 64, 32};
    // Larger than the record on purpose, so the same bytes can be offered with a size one short of
    // 28, and with 40.
    uint8_t big[40] = {};
    std::memcpy(big, &info, sizeof info);
    EXPECT_EQ(cc->Init(nullptr, 28), ZCOM_E_POINTER);
    EXPECT_EQ(cc->Init(big, 27), ZCOM_E_INVALIDARG);
    EXPECT_EQ(cc->Init(big, 40), ZCOM_S_OK) << "a larger record: the first 28 bytes count";
    // An equal record on a configured object yields S_FALSE instead of S_OK, which is how the test
    // tells "already set up" from "set up anew".
    EXPECT_EQ(cc->Init(&info, sizeof info), ZCOM_S_FALSE);
    ColorConverterInfo yv12 = info;
    yv12.srcFormat = kPixelYV12;
    EXPECT_EQ(cc->Init(&yv12, sizeof yv12), ZCOM_S_FALSE) << "codes 3 and 4 are one layout";
    // Uninit drops both the scaler and the remembered record: SetColorspace fails again, and the
    // same record then gives S_OK rather than S_FALSE.
    cc->Uninit();
    EXPECT_EQ(cc->SetColorspace(5, 1, 2, 0, 1 << 16, 1 << 16), ZCOM_E_FAIL);
    EXPECT_EQ(cc->Init(&info, sizeof info), ZCOM_S_OK);
    EXPECT_EQ(cc->Convert(sp, ss, nullptr, ds), ZCOM_E_POINTER);
    (void)dp;
    // Each lambda spoils one field of a fresh copy of the valid record, so a refusal can be traced
    // to that field alone.
    for (auto change : std::initializer_list<std::function<void(ColorConverterInfo&)>>{
             [](ColorConverterInfo& i) { i.tag = 301; }, [](ColorConverterInfo& i) { i.srcWidth = 0; },
             [](ColorConverterInfo& i) { i.dstHeight = 0; }, [](ColorConverterInfo& i) { i.srcFormat = 0; },
             [](ColorConverterInfo& i) { i.dstFormat = 10; }}) {
        ColorConverterInfo bad = info;
        change(bad);
        EXPECT_EQ(cc->Init(&bad, sizeof bad), ZCOM_E_INVALIDARG);
    }
    EXPECT_EQ(cc->Init(&info, sizeof info), ZCOM_S_FALSE) << "a refused record leaves the scaler";
}

namespace {

// libswscale's answer for the same conversion, as reference.
Bytes SwsConvert(AVPixelFormat from, const uint8_t* const sp[], const int ss[], AVPixelFormat to, int w, int h,
                 int dstStrides[3], Bytes* planes)
{
    // Source and destination have the same size, so no scaling happens and only the pixel format
    // changes.
    SwsContext* c = sws_getContext(w, h, from, w, h, to, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // Room for twice a 4-byte-per-pixel picture. The result is therefore longer than the picture,
    // and callers must index the part they need instead of comparing sizes.
    Bytes out(size_t(w) * 4 * h * 2);
    // Planar output is laid out tightly: at 96x48 the chroma planes start at 4608 and 5760. This
    // fits only strides of w, w / 2 and w / 2; packed formats use just the first pointer.
    uint8_t* dp[4] = {out.data(), out.data() + size_t(w) * h, out.data() + size_t(w) * h * 5 / 4, nullptr};
    int ds[4] = {dstStrides[0], dstStrides[1], dstStrides[2], 0};
    sws_scale(c, sp, ss, 0, h, dp, ds);
    sws_freeContext(c);
    if (planes)
        *planes = out;
    return out;
}

// Largest absolute difference between two byte runs, 0 for an empty run. Callers go row by row
// when a stride leaves padding that must not be compared.
int MaxDiff(const uint8_t* a, const uint8_t* b, size_t n)
{
    int worst = 0;
    for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

using CvtFn = ZRESULT (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*, bool);

} // namespace

// Each function gets the same picture as libswscale, and the outputs are compared row by row, both
// upright and flipped.
TEST(ZCodecColour, PlanarToPackedFunctionsMatchLibswscale)
{
    const int w = 96, h = 48, s = 128; // pitch above the width
    const Picture pic = Gradient(w, h, s);
    const struct {
        const char* name;
        CvtFn fn;
        bool yv12;
        // The libswscale format with the same byte order in memory. Here the RGB32 functions write
        // A,R,G,B and the BGR32 ones B,G,R,A.
        AVPixelFormat ref;
        int bpp;
    } cases[] = {
        {"CvtYUV420ToRGB32", CvtYUV420ToRGB32, false, AV_PIX_FMT_ARGB, 4},
        {"CvtYUV420ToBGR32", CvtYUV420ToBGR32, false, AV_PIX_FMT_BGRA, 4},
        {"CvtYUV420ToRGB24", CvtYUV420ToRGB24, false, AV_PIX_FMT_RGB24, 3},
        {"CvtYUV420ToBGR24", CvtYUV420ToBGR24, false, AV_PIX_FMT_BGR24, 3},
        {"CvtYV12ToRGB32", CvtYV12ToRGB32, true, AV_PIX_FMT_ARGB, 4},
        {"CvtYV12ToBGR32", CvtYV12ToBGR32, true, AV_PIX_FMT_BGRA, 4},
        {"CvtYV12ToRGB24", CvtYV12ToRGB24, true, AV_PIX_FMT_RGB24, 3},
        {"CvtYV12ToBGR24", CvtYV12ToBGR24, true, AV_PIX_FMT_BGR24, 3},
    };
    Picture src = pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The YV12 buffer holds V first: the same colours with the planes swapped.
        Picture in = src;
        // Only the function's input is swapped; the reference keeps reading src in U, V order. The
        // length s * h / 4 = 1536 covers one whole plane including its padding.
        if (c.yv12)
            std::swap_ranges(in.C1(), in.C1() + size_t(s) * h / 4, in.C2());
        const uint8_t* sp[4] = {src.Y(), src.C1(), src.C2(), nullptr};
        const int ss[4] = {s, s / 2, s / 2, 0};
        int rs[3] = {w * c.bpp, 0, 0};
        const Bytes ref = SwsConvert(AV_PIX_FMT_YUV420P, sp, ss, c.ref, w, h, rs, nullptr);
        // Twenty spare bytes per row, 404 for 4-byte pixels. Together with the 0xEE fill they
        // reveal a write beyond the row's end.
        const int pitch = w * c.bpp + 20;
        for (bool flip : {false, true}) {
            Bytes out(size_t(pitch) * h, 0xEE);
            ASSERT_EQ(c.fn(w, h, s, in.data.data(), pitch, out.data(), flip), ZCOM_S_OK);
            int worst = 0;
            for (int y = 0; y < h; ++y) {
                // A flipped output has the reference's last row first: with h = 48, row 0 is
                // compared with row 47.
                const int refRow = flip ? h - 1 - y : y;
                worst = std::max(worst,
                                 MaxDiff(&out[size_t(y) * pitch], &ref[size_t(refRow) * w * c.bpp], size_t(w) * c.bpp));
                EXPECT_EQ(out[size_t(y) * pitch + size_t(w) * c.bpp], 0xEE) << "nothing written past the row";
            }
            // libyuv's fixed-point BT.601 lands up to 3 away from exact rounding;
            // the libswscale ones (24-bit R,G,B) within 2.
            EXPECT_LE(worst, c.ref == AV_PIX_FMT_RGB24 ? 2 : 3) << "flip " << flip;
        }
    }
}

// The packed input is made by libswscale, then converted back both by the function under test and
// by libswscale. The loss of the first conversion is thus in both results and does not count as a
// difference.
TEST(ZCodecColour, PackedToPlanarFunctionsMatchLibswscale)
{
    const int w = 96, h = 48;
    const Picture base = Gradient(w, h, w);
    const struct {
        const char* name;
        CvtFn fn;
        bool yv12;
        // Byte order the function reads. For 32-bit pixels it is the reverse of the
        // planar-to-packed table: RGB32 means B,G,R,A here, so CvtBGR32ToYUV420 is the one that
        // reads what CvtYUV420ToRGB32 writes.
        AVPixelFormat packed;
        int bpp;
    } cases[] = {
        {"CvtRGB32ToYUV420", CvtRGB32ToYUV420, false, AV_PIX_FMT_BGRA, 4},
        {"CvtBGR32ToYUV420", CvtBGR32ToYUV420, false, AV_PIX_FMT_ARGB, 4},
        {"CvtRGB24ToYUV420", CvtRGB24ToYUV420, false, AV_PIX_FMT_RGB24, 3},
        {"CvtBGR24ToYUV420", CvtBGR24ToYUV420, false, AV_PIX_FMT_BGR24, 3},
        {"CvtRGB32ToYV12", CvtRGB32ToYV12, true, AV_PIX_FMT_BGRA, 4},
        {"CvtBGR32ToYV12", CvtBGR32ToYV12, true, AV_PIX_FMT_ARGB, 4},
        {"CvtRGB24ToYV12", CvtRGB24ToYV12, true, AV_PIX_FMT_RGB24, 3},
        {"CvtBGR24ToYV12", CvtBGR24ToYV12, true, AV_PIX_FMT_BGR24, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture src = base;
        const uint8_t* sp[4] = {src.Y(), src.C1(), src.C2(), nullptr};
        const int ss[4] = {w, w / 2, w / 2, 0};
        int ps[3] = {w * c.bpp, 0, 0};
        const Bytes packed = SwsConvert(AV_PIX_FMT_YUV420P, sp, ss, c.packed, w, h, ps, nullptr);
        // Back to planar with libswscale as the reference.
        const uint8_t* pp[4] = {packed.data(), nullptr, nullptr, nullptr};
        const int pps[4] = {w * c.bpp, 0, 0, 0};
        // Tight strides, as the plane offsets inside SwsConvert require.
        int ys[3] = {w, w / 2, w / 2};
        const Bytes ref = SwsConvert(c.packed, pp, pps, AV_PIX_FMT_YUV420P, w, h, ys, nullptr);
        const int pitch = w + 32;
        for (bool flip : {false, true}) {
            Picture out(w, h, pitch);
            ASSERT_EQ(c.fn(w, h, w * c.bpp, packed.data(), pitch, out.data.data(), flip), ZCOM_S_OK);
            int worstY = 0, worstC = 0;
            for (int y = 0; y < h; ++y) {
                const int r = flip ? h - 1 - y : y;
                worstY = std::max(worstY, MaxDiff(out.Y() + y * pitch, &ref[size_t(r) * w], size_t(w)));
            }
            const uint8_t* refU = &ref[size_t(w) * h];
            const uint8_t* refV = refU + size_t(w) * h / 4;
            for (int y = 0; y < h / 2; ++y) {
                // Chroma is flipped within its own 24 rows, so row 0 pairs with row 23, not 47.
                const int r = flip ? h / 2 - 1 - y : y;
                // In YV12 output V comes first, so U has to be taken from the second chroma plane.
                const uint8_t* u = (c.yv12 ? out.C2() : out.C1()) + y * (pitch / 2);
                const uint8_t* v = (c.yv12 ? out.C1() : out.C2()) + y * (pitch / 2);
                worstC = std::max(worstC, MaxDiff(u, refU + r * (w / 2), size_t(w / 2)));
                worstC = std::max(worstC, MaxDiff(v, refV + r * (w / 2), size_t(w / 2)));
            }
            EXPECT_LE(worstY, 2) << "flip " << flip;
            EXPECT_LE(worstC, 2) << "flip " << flip;
        }
    }
}

TEST(ZCodecColour, RoundTripsKeepOrSwapColours)
{
    const int w = 64, h = 32;
    Picture src = Gradient(w, h, w);
    Bytes argb(size_t(w) * h * 4);
    ASSERT_EQ(CvtYUV420ToRGB32(w, h, w, src.data.data(), w * 4, argb.data(), false), ZCOM_S_OK);
    EXPECT_EQ(argb[0], 255) << "A first, opaque";
    Picture back(w, h, w), swapped(w, h, w);
    ASSERT_EQ(CvtBGR32ToYUV420(w, h, w * 4, argb.data(), w, back.data.data(), false), ZCOM_S_OK);
    // The stride equals the width, so there is no padding and all three planes, 3072 bytes, can be
    // compared in one go.
    EXPECT_LE(MaxDiff(back.data.data(), src.data.data(), back.data.size()), 3);
    // Read with the other byte order, red and blue trade places.
    ASSERT_EQ(CvtRGB32ToYUV420(w, h, w * 4, argb.data(), w, swapped.data.data(), false), ZCOM_S_OK);
    // At the first pixel (60, 110, 145) the BT.601 formulas give a U of about 147 once red and
    // blue are exchanged, against 110 before, far beyond the limit of 10.
    EXPECT_GT(MaxDiff(swapped.C1(), src.C1(), size_t(w) * h / 4), 10);
}

namespace {

zcom::ComPtr<IQVideoResizer> Resizer(const ZCLSID& id)
{
    return Create<IQVideoResizer>(id);
}

} // namespace

TEST(ZCodecColour, ResizersAgreeAcrossLayoutsAndEngines)
{
    // Both strides exceed their widths, 336 against 320 and 208 against 200, so a resizer that
    // mistakes width for stride gives a visibly different picture.
    const int sw = 320, sh = 180, ss = 336, dw = 200, dh = 112, ds = 208;
    const Picture src = Gradient(sw, sh, ss);
    // Builds a new resizer for each call and returns the whole output buffer. Comparing .data
    // later therefore covers the padding as well as the pixels.
    auto resize = [&](const ZCLSID& id) {
        auto r = Resizer(id);
        Picture out(dw, dh, ds);
        EXPECT_EQ(r->Init(sw, sh, ss, dw, dh, ds), ZCOM_S_OK);
        EXPECT_EQ(r->Resize(src.data.data(), out.data.data()), ZCOM_S_OK);
        return out;
    };
    const Picture ff = resize(CLSID_FFYUV420VideoResizer);
    // The same buffer goes to both classes. Each chroma plane is scaled alike and keeps its place,
    // so the order of U and V cannot change the bytes.
    EXPECT_EQ(resize(CLSID_FFYV12VideoResizer).data, ff.data) << "YV12 = YUV420, libswscale";
    const Picture yuv = resize(CLSID_YUVYUV420VideoResizer);
    EXPECT_EQ(resize(CLSID_YUVYV12VideoResizer).data, yuv.data) << "YV12 = YUV420, libyuv";
    // The two engines filter differently; on a gradient they stay close.
    for (int y = 0; y < dh; ++y)
        EXPECT_LE(MaxDiff(ff.data.data() + y * ds, yuv.data.data() + y * ds, dw), 4) << "row " << y;
    // The export of the libyuv engine gives the object's bytes.
    Picture viaExport(dw, dh, ds), viaYV12(dw, dh, ds);
    ASSERT_EQ(ResizeYUV420(sw, sh, ss, src.data.data(), dw, dh, ds, viaExport.data.data()), ZCOM_S_OK);
    ASSERT_EQ(ResizeYV12(sw, sh, ss, src.data.data(), dw, dh, ds, viaYV12.data.data()), ZCOM_S_OK);
    EXPECT_EQ(viaExport.data, viaYV12.data);
    EXPECT_EQ(MaxDiff(viaExport.data.data(), yuv.data.data(), yuv.data.size()), 0);

    // Plane-array forms: the same bytes as the one-buffer forms.
    Picture s2 = src;
    for (const ZCLSID* id : {&CLSID_FFYUV420VideoResizer2, &CLSID_FFYV12VideoResizer2, &CLSID_YUVYUV420VideoResizer2,
                             &CLSID_YUVYV12VideoResizer2}) {
        // This interface takes only the sizes in Init; strides and plane pointers come with each
        // Resize call.
        auto r = Create<IQVideoResizer2>(*id);
        ASSERT_EQ(r->Init(sw, sh, dw, dh), ZCOM_S_OK);
        Picture out(dw, dh, ds);
        const uint8_t* sp[3] = {s2.Y(), s2.C1(), s2.C2()};
        const int32_t sss[3] = {ss, ss / 2, ss / 2};
        uint8_t* dp[3] = {out.Y(), out.C1(), out.C2()};
        const int32_t dss[3] = {ds, ds / 2, ds / 2};
        ASSERT_EQ(r->Resize(sp, sss, dp, dss), ZCOM_S_OK);
        // Types 0 to 2 are the libswscale resizers, 3 and 4 the libyuv ones.
        const bool ffEngine = r->GetType() < 3;
        EXPECT_EQ(out.data, ffEngine ? ff.data : yuv.data) << "type " << r->GetType();
    }
    Picture ex(dw, dh, ds), exYV12(dw, dh, ds);
    uint8_t* sp[3] = {s2.Y(), s2.C1(), s2.C2()};
    const int32_t sss[3] = {ss, ss / 2, ss / 2};
    uint8_t* dp[3] = {ex.Y(), ex.C1(), ex.C2()};
    uint8_t* dpv[3] = {exYV12.Y(), exYV12.C1(), exYV12.C2()};
    const int32_t dss[3] = {ds, ds / 2, ds / 2};
    ASSERT_EQ(ResizeYUV420Ex(sw, sh, sss, sp, dw, dh, dss, dp), ZCOM_S_OK);
    ASSERT_EQ(ResizeYV12Ex(sw, sh, sss, sp, dw, dh, dss, dpv), ZCOM_S_OK);
    EXPECT_EQ(ex.data, yuv.data);
    EXPECT_EQ(exYV12.data, yuv.data);
}

// Four ways to the same NV12 result: the one-buffer object, the one-buffer export, the plane-array
// export and the plane-array object. All must give identical bytes.
TEST(ZCodecColour, NV12ResizersAgree)
{
    const int sw = 160, sh = 90 * 2, ss = 176, dw = 96, dh = 54 * 2, ds = 112;
    Bytes src(size_t(ss) * sh * 3 / 2);
    // Covers 180 luma rows and 90 rows of interleaved chroma. The values wrap past 255, which does
    // no harm because the results are compared only with each other.
    for (int y = 0; y < sh * 3 / 2; ++y)
        for (int x = 0; x < ss; ++x)
            src[size_t(y) * ss + x] = uint8_t(30 + x + y / 2);
    auto r = Resizer(CLSID_FFNV12VideoResizer);
    EXPECT_EQ(r->GetType(), 2);
    ASSERT_EQ(r->Init(sw, sh, ss, dw, dh, ds), ZCOM_S_OK);
    Bytes a(size_t(ds) * dh * 3 / 2), b(a.size()), c(a.size());
    ASSERT_EQ(r->Resize(src.data(), a.data()), ZCOM_S_OK);
    ASSERT_EQ(ResizeNV12(sw, sh, ss, src.data(), dw, dh, ds, b.data()), ZCOM_S_OK);
    EXPECT_EQ(a, b);
    uint8_t* sp[2] = {src.data(), src.data() + size_t(ss) * sh};
    // NV12 has two planes, and both use the full stride: a chroma row holds half as many samples,
    // but each is a U,V pair of two bytes.
    const int32_t sss[2] = {ss, ss};
    uint8_t* dp[2] = {c.data(), c.data() + size_t(ds) * dh};
    const int32_t dss[2] = {ds, ds};
    ASSERT_EQ(ResizeNV12Ex(sw, sh, sss, sp, dw, dh, dss, dp), ZCOM_S_OK);
    EXPECT_EQ(a, c);
    auto r2 = Create<IQVideoResizer2>(CLSID_FFNV12VideoResizer2);
    ASSERT_EQ(r2->Init(sw, sh, dw, dh), ZCOM_S_OK);
    Bytes d(a.size());
    uint8_t* dp2[2] = {d.data(), d.data() + size_t(ds) * dh};
    const uint8_t* csp[2] = {sp[0], sp[1]};
    ASSERT_EQ(r2->Resize(csp, sss, dp2, dss), ZCOM_S_OK);
    EXPECT_EQ(a, d);
}

TEST(ZCodecColour, ResizerStates)
{
    for (const ZCLSID* id : {&CLSID_FFYUV420VideoResizer, &CLSID_FFYV12VideoResizer, &CLSID_FFNV12VideoResizer,
                             &CLSID_YUVYUV420VideoResizer, &CLSID_YUVYV12VideoResizer}) {
        auto r = Resizer(*id);
        // 3110400 bytes, worked out from the arguments alone, so it is available before Init.
        EXPECT_EQ(r->GetBufferSize(1920, 1080), 1920u * 1080u * 3u / 2u);
        Bytes buf(64);
        // Before Init: libswscale resizers have no scaler and say so; libyuv
        // ones run with sizes 0 and libyuv refuses.
        EXPECT_EQ(r->Resize(buf.data(), buf.data()), r->GetType() < 3 ? ZCOM_E_FAIL : ZCOM_E_FAILED);
        // The null check comes before the state check here; the colour converter's Convert does it
        // the other way round.
        EXPECT_EQ(r->Resize(nullptr, buf.data()), ZCOM_E_POINTER);
    }
    for (const ZCLSID* id : {&CLSID_FFYUV420VideoResizer2, &CLSID_FFYV12VideoResizer2, &CLSID_FFNV12VideoResizer2,
                             &CLSID_YUVYUV420VideoResizer2, &CLSID_YUVYV12VideoResizer2}) {
        auto r = Create<IQVideoResizer2>(*id);
        // One small buffer stands for all planes of source and destination. That is enough because
        // the calls below are expected to be refused.
        uint8_t b[16];
        uint8_t* p[3] = {b, b, b};
        const int32_t s[3] = {4, 2, 2};
        EXPECT_EQ(r->Resize(p, s, p, s), r->GetType() < 3 ? ZCOM_E_FAIL : ZCOM_E_FAILED);
        EXPECT_EQ(r->Resize(nullptr, s, p, s), ZCOM_E_POINTER);
        EXPECT_EQ(r->Init(0, 2, 2, 2), ZCOM_E_INVALIDARG);
    }
}
