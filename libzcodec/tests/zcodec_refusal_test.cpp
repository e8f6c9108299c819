// Sizes and pitches the resizers and picture functions refuse before any
// engine runs. Built against a copy of the library under AddressSanitizer and
// UndefinedBehaviorSanitizer, with buffers exactly as large as the layout the
// arguments name: a refusal that let a call through would write outside them.
#include "zcodec_test_support.h"

using namespace zcodec;
using namespace zcodectest;

namespace {
// The fields stand in the order of the resize functions' size arguments, source width, height and
// pitch before the target's, so a table row reads like the call it makes. The Init of the
// plane-array resizers takes no pitch, and its cases leave those two fields at 0.
struct Sizes {
    int sw, sh, ss, dw, dh, ds;
};
// Buffer of a one-buffer picture: s*h*3/2 bytes, at least one.
Bytes Buffer(int s, int h)
{
    // Negative sides count as 0, and the product is formed in 64 bits. A pitch of 64 with 32 rows
    // gives 3072 bytes.
    const int64_t n = int64_t(s < 0 ? 0 : s) * (h < 0 ? 0 : h) * 3 / 2;
    // One byte at the least keeps data() from being null, so that a zero or negative size is
    // refused for the size and not for the pointer.
    return Bytes(size_t(std::max<int64_t>(n, 1)));
}
} // namespace

TEST(ZCodecRefusals, OneBufferResizes)
{
    const struct {
        const char* what;
        Sizes z;
        // With one buffer the chroma pitch follows from the luma pitch. A width of 63 needs chroma
        // rows of 32 samples: a pitch of 64 has room for them, while 63 halves to 31 and is
        // refused. An odd height is refused even when the pitch is large enough.
        ZRESULT planar; // ResizeYUV420/YV12 and IQVideoResizer::Init
        ZRESULT nv12;   // ResizeNV12 and the NV12 resizer's Init
    } cases[] = {
        {"valid", {64, 32, 64, 32, 16, 32}, ZCOM_S_OK, ZCOM_S_OK},
        {"odd width with room", {63, 32, 64, 31, 16, 32}, ZCOM_S_OK, ZCOM_S_OK},
        {"zero source width", {0, 32, 64, 32, 16, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
        {"zero target height", {64, 32, 64, 32, 0, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
        {"zero pitch", {64, 32, 0, 32, 16, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
        {"negative source width", {-64, 32, 64, 32, 16, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
        {"negative source height", {64, -32, 64, 32, 16, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
        {"odd source height", {64, 31, 64, 32, 16, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
        {"odd target height", {64, 32, 64, 32, 15, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
        {"odd width, pitch one short", {63, 32, 63, 32, 16, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
        {"pitch below width", {64, 32, 48, 32, 16, 32}, ZCOM_E_INVALIDARG, ZCOM_E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Sizes& z = c.z;
        // The buffers are made anew for each case with no spare bytes, so a call running past its
        // layout leaves the allocation, where AddressSanitizer sees it.
        Bytes src = Buffer(z.ss, z.sh), dst = Buffer(z.ds, z.dh);
        EXPECT_EQ(ResizeYUV420(z.sw, z.sh, z.ss, src.data(), z.dw, z.dh, z.ds, dst.data()), c.planar);
        EXPECT_EQ(ResizeYV12(z.sw, z.sh, z.ss, src.data(), z.dw, z.dh, z.ds, dst.data()), c.planar);
        EXPECT_EQ(ResizeNV12(z.sw, z.sh, z.ss, src.data(), z.dw, z.dh, z.ds, dst.data()), c.nv12);
        for (const ZCLSID* id : {&CLSID_FFYUV420VideoResizer, &CLSID_FFYV12VideoResizer, &CLSID_YUVYUV420VideoResizer,
                                 &CLSID_YUVYV12VideoResizer, &CLSID_FFNV12VideoResizer}) {
            auto r = Create<IQVideoResizer>(*id);
            // Comparing addresses is enough, because the list holds pointers to the library's own
            // class id objects.
            const ZRESULT expected = id == &CLSID_FFNV12VideoResizer ? c.nv12 : c.planar;
            EXPECT_EQ(r->Init(z.sw, z.sh, z.ss, z.dw, z.dh, z.ds), expected) << "type " << r->GetType();
            // Resize runs only on a resizer whose Init succeeded, since in the other cases the
            // buffers do not hold a usable picture.
            if (expected == ZCOM_S_OK) {
                EXPECT_EQ(r->Resize(src.data(), dst.data()), ZCOM_S_OK);
            }
        }
    }
    // libyuv's limits: a source side above 32768 or a negative target.
    Bytes b(16);
    // The sides are even and the pitches fit, so only the width of 40000 can be at fault. The
    // 16-byte buffer is far too small for such a picture, so the call has to fail before it
    // touches any samples.
    EXPECT_EQ(ResizeYUV420(40000, 2, 40000, b.data(), 2, 2, 2, b.data()), ZCOM_E_FAILED);
    EXPECT_EQ(ResizeYUV420(4, 2, 4, b.data(), -2, 2, 2, b.data()), ZCOM_E_FAILED);
    // 4 x 2 at pitch 4 takes 12 of the 16 bytes, so everything but the null pointer is in order.
    EXPECT_EQ(ResizeYUV420(4, 2, 4, nullptr, 2, 2, 2, b.data()), ZCOM_E_POINTER);
    EXPECT_EQ(ResizeNV12(4, 2, 4, b.data(), 2, 2, 2, nullptr), ZCOM_E_POINTER);
}

TEST(ZCodecRefusals, PlaneArrayResizes)
{
    // Exactly a 64 x 32 source and a 32 x 16 target, whose chroma planes are 32 x 16 and 16 x 8.
    Bytes y(64 * 32), u(32 * 16), v(32 * 16), dy(32 * 16), du(16 * 8), dv(16 * 8);
    uint8_t* sp[3] = {y.data(), u.data(), v.data()};
    uint8_t* dp[3] = {dy.data(), du.data(), dv.data()};
    const int32_t ss[3] = {64, 32, 32}, ds[3] = {32, 16, 16};
    EXPECT_EQ(ResizeYUV420Ex(64, 32, ss, sp, 32, 16, ds, dp), ZCOM_S_OK);
    // Chroma sides round up, so 63 x 31 still uses 32 x 16 chroma samples and 31 x 15 uses 16 x 8:
    // the same buffers are filled to their ends.
    EXPECT_EQ(ResizeYUV420Ex(63, 31, ss, sp, 31, 15, ds, dp), ZCOM_S_OK) << "plane arrays keep odd sizes";
    EXPECT_EQ(ResizeYUV420Ex(-64, 32, ss, sp, 32, 16, ds, dp), ZCOM_E_INVALIDARG);
    EXPECT_EQ(ResizeYV12Ex(64, 0, ss, sp, 32, 16, ds, dp), ZCOM_E_INVALIDARG);
    // A negative target height gives ZCOM_E_FAILED, while a source side that is zero or negative
    // gives ZCOM_E_INVALIDARG.
    EXPECT_EQ(ResizeYUV420Ex(64, 32, ss, sp, 32, -16, ds, dp), ZCOM_E_FAILED);
    // The array itself is present here and one of its entries is null; a missing array, two lines
    // on, must give the same code.
    uint8_t* nullPlane[3] = {y.data(), nullptr, v.data()};
    EXPECT_EQ(ResizeYUV420Ex(64, 32, ss, nullPlane, 32, 16, ds, dp), ZCOM_E_POINTER);
    EXPECT_EQ(ResizeYUV420Ex(64, 32, ss, sp, 32, 16, ds, nullptr), ZCOM_E_POINTER);
    // NV12 interleaves both chroma components in one plane, so a row is as long as a luma row, 2 *
    // 32 = 64 bytes, and there are half as many rows.
    Bytes uv(64 * 16), duv(32 * 8);
    uint8_t* nsp[2] = {y.data(), uv.data()};
    uint8_t* ndp[2] = {dy.data(), duv.data()};
    const int32_t nss[2] = {64, 64}, nds[2] = {32, 32};
    EXPECT_EQ(ResizeNV12Ex(64, 32, nss, nsp, 32, 16, nds, ndp), ZCOM_S_OK);
    EXPECT_EQ(ResizeNV12Ex(64, -32, nss, nsp, 32, 16, nds, ndp), ZCOM_E_INVALIDARG);
    EXPECT_EQ(ResizeNV12Ex(64, 32, nss, nullptr, 32, 16, nds, ndp), ZCOM_E_POINTER);
    for (const ZCLSID* id : {&CLSID_FFYUV420VideoResizer2, &CLSID_YUVYUV420VideoResizer2, &CLSID_FFNV12VideoResizer2}) {
        auto r = Create<IQVideoResizer2>(*id);
        // In turn a negative source width, a zero target width and a negative target height; the
        // remaining sides are valid in each case.
        for (const Sizes& z : {Sizes{-2, 2, 0, 2, 2, 0}, Sizes{2, 2, 0, 0, 2, 0}, Sizes{2, 2, 0, 2, -2, 0}})
            EXPECT_EQ(r->Init(z.sw, z.sh, z.dw, z.dh), ZCOM_E_INVALIDARG);
    }
}

TEST(ZCodecRefusals, Conversions)
{
    using Fn = ZRESULT (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*, bool);
    // The sixteen functions share one signature, so a single loop can drive them. toPlanar says
    // which side of the call is the packed picture, and bpp gives the bytes of one packed pixel.
    const struct {
        const char* name;
        Fn fn;
        bool toPlanar;
        int bpp;
    } fns[] = {
        {"CvtRGB32ToYV12", CvtRGB32ToYV12, true, 4},      {"CvtRGB32ToYUV420", CvtRGB32ToYUV420, true, 4},
        {"CvtBGR32ToYV12", CvtBGR32ToYV12, true, 4},      {"CvtBGR32ToYUV420", CvtBGR32ToYUV420, true, 4},
        {"CvtRGB24ToYV12", CvtRGB24ToYV12, true, 3},      {"CvtRGB24ToYUV420", CvtRGB24ToYUV420, true, 3},
        {"CvtBGR24ToYV12", CvtBGR24ToYV12, true, 3},      {"CvtBGR24ToYUV420", CvtBGR24ToYUV420, true, 3},
        {"CvtYV12ToRGB32", CvtYV12ToRGB32, false, 4},     {"CvtYV12ToBGR32", CvtYV12ToBGR32, false, 4},
        {"CvtYV12ToRGB24", CvtYV12ToRGB24, false, 3},     {"CvtYV12ToBGR24", CvtYV12ToBGR24, false, 3},
        {"CvtYUV420ToRGB32", CvtYUV420ToRGB32, false, 4}, {"CvtYUV420ToBGR32", CvtYUV420ToBGR32, false, 4},
        {"CvtYUV420ToRGB24", CvtYUV420ToRGB24, false, 3}, {"CvtYUV420ToBGR24", CvtYUV420ToBGR24, false, 3},
    };
    // Zero and negative sides expect ZCOM_E_FAILED, whereas an odd height or a short pitch expects
    // ZCOM_E_INVALIDARG. The planar pitch of 31 is short because half of it is 15, while a width
    // of 31 needs 16 chroma samples.
    const struct {
        const char* what;
        int w, h, planarPitch, packedExtra; // packed pitch = w*bpp + packedExtra
        ZRESULT expected;
    } cases[] = {
        {"valid", 32, 16, 32, 0, ZCOM_S_OK},
        {"odd width with room", 31, 16, 32, 0, ZCOM_S_OK},
        {"zero height", 32, 0, 32, 0, ZCOM_E_FAILED},
        {"negative height", 32, -16, 32, 0, ZCOM_E_FAILED},
        {"zero width", 0, 16, 32, 0, ZCOM_E_FAILED},
        {"odd height", 32, 15, 32, 0, ZCOM_E_INVALIDARG},
        {"planar pitch short of a chroma row", 31, 16, 31, 0, ZCOM_E_INVALIDARG},
        {"packed pitch below its row", 32, 16, 32, -1, ZCOM_E_INVALIDARG},
    };
    for (const auto& f : fns)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.what);
            // At a width of 32 the extra of -1 gives a pitch of 127 for a 128-byte row at four
            // bytes a pixel, or 95 for 96 at three.
            const int packedPitch = c.w * f.bpp + c.packedExtra;
            // A negative height has its absolute value in rows behind it, and a height of 0 still
            // gets one row, so the buffers are never empty.
            const int rows = std::max(std::abs(c.h), 1);
            Bytes planar(size_t(std::max(c.planarPitch * rows * 3 / 2, 1)));
            Bytes packed(size_t(std::max(packedPitch * rows, 1)));
            // Flipping must not change which sizes are accepted, so both settings expect the same
            // code.
            for (bool flip : {false, true}) {
                // Either way the source pitch and buffer come before the target's; only the roles
                // of packed and planar change places.
                const ZRESULT r = f.toPlanar
                                      ? f.fn(c.w, c.h, packedPitch, packed.data(), c.planarPitch, planar.data(), flip)
                                      : f.fn(c.w, c.h, c.planarPitch, planar.data(), packedPitch, packed.data(), flip);
                EXPECT_EQ(r, c.expected) << Hex(r);
            }
        }
    Bytes b(64);
    // The sizes are valid and the target's 2 rows of 16 bytes fit, so the null source alone is
    // refused. The code is ZCOM_E_FAILED here, not the ZCOM_E_POINTER that the resize functions
    // give.
    EXPECT_EQ(CvtYUV420ToRGB32(4, 2, 4, nullptr, 16, b.data(), false), ZCOM_E_FAILED) << "libyuv's refusal";
}
