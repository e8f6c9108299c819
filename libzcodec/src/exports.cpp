// The 22 plain picture functions: conversions between packed RGB and 4:2:0 in
// one buffer, and single-picture resizes. No state, nothing kept.
#include "picture.h"

#include <zcodec/zcodec.h>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/scale.h>

#include <cstdint>

using zcodec::picture::Planar;
using zcodec::picture::PlanarLayout;

namespace {

// libyuv's packed to I420 conversions (and back) share one shape.
using ToI420Fn = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);
using FromI420Fn = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);

// Refusals before libyuv or libswscale run. A negative height would be taken
// as a flip and put the chroma planes outside the buffer, so it fails like
// height 0. The planar side must fit its one-buffer layout, and the packed
// side's pitch must hold a row.
ZRESULT CheckConversion(int32_t width, int32_t height, int32_t planarStride, int32_t packedStride, int bytesPerPixel,
                        const void* src, const void* dst)
{
    // Null pointers give ZCOM_E_FAILED here, whereas the resize functions answer ZCOM_E_POINTER.
    if (!src || !dst || width <= 0 || height <= 0)
        return ZCOM_E_FAILED;
    // The row size is computed in 64 bits because width * 4 can exceed 32 bits. A width of 641 at
    // 3 bytes per pixel needs a pitch of at least 1923. Zero and negative packed pitches fail the
    // same test.
    if (!zcodec::picture::PlanarFits(width, height, planarStride) ||
        int64_t(packedStride) < int64_t(width) * bytesPerPixel)
        return ZCOM_E_INVALIDARG;
    return ZCOM_S_OK;
}

// Shared body of the conversions into 4:2:0. The planar side is the destination here, so the
// pitches go to CheckConversion in the opposite order to their place in this signature.
ZRESULT PackedToPlanar(ToI420Fn fn, int bpp, bool yv12, int32_t w, int32_t h, int32_t srcStride, const uint8_t* src,
                       int32_t dstStride, uint8_t* dst, bool flip)
{
    if (ZRESULT r = CheckConversion(w, h, dstStride, srcStride, bpp, src, dst); ZFAILED(r))
        return r;
    Planar d = PlanarLayout(dst, dstStride, h);
    // PlanarLayout returns the planes in buffer order. In YV12 the V plane comes first, so U is
    // written to the second chroma plane; the libyuv function always gets U before V.
    uint8_t* u = yv12 ? d.planes[2] : d.planes[1];
    uint8_t* v = yv12 ? d.planes[1] : d.planes[2];
    // libyuv takes a negative height as a request to turn the picture upside down. The check above
    // has made h positive, so the sign depends on flip alone.
    const int r = fn(src, srcStride, d.planes[0], d.strides[0], u, d.strides[1], v, d.strides[2], w, flip ? -h : h);
    return r == 0 ? ZCOM_S_OK : ZCOM_E_FAILED;
}

// The mirror of PackedToPlanar: the planar buffer is the source, and both the layout and the
// chroma choice apply to it.
ZRESULT PlanarToPacked(FromI420Fn fn, int bpp, bool yv12, int32_t w, int32_t h, int32_t srcStride, const uint8_t* src,
                       int32_t dstStride, uint8_t* dst, bool flip)
{
    if (ZRESULT r = CheckConversion(w, h, srcStride, dstStride, bpp, src, dst); ZFAILED(r))
        return r;
    Planar s = PlanarLayout(src, srcStride, h);
    const uint8_t* u = yv12 ? s.planes[2] : s.planes[1];
    const uint8_t* v = yv12 ? s.planes[1] : s.planes[2];
    const int r = fn(s.planes[0], s.strides[0], u, s.strides[1], v, s.strides[2], dst, dstStride, w, flip ? -h : h);
    return r == 0 ? ZCOM_S_OK : ZCOM_E_FAILED;
}

// The R,G,B targets go through libswscale with point sampling; a flip writes
// the target from its last row upwards.
ZRESULT PlanarToRGB24(bool yv12, int32_t w, int32_t h, int32_t srcStride, const uint8_t* src, int32_t dstStride,
                      uint8_t* dst, bool flip)
{
    if (ZRESULT r = CheckConversion(w, h, srcStride, dstStride, 3, src, dst); ZFAILED(r))
        return r;
    // Made for this call and freed before the return, which keeps the function free of state at
    // the cost of a set-up for each picture. The size is equal on both sides, so only the layout
    // changes.
    SwsContext* scaler =
        sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler)
        return ZCOM_E_NOTSUPPORTED;
    Planar s = PlanarLayout(src, srcStride, h);
    // The scaler was told YUV420P and expects U, then V. Only the pointers trade places, as a
    // single chroma pitch is derived for both planes.
    if (yv12)
        std::swap(s.planes[1], s.planes[2]);
    // A flip starts at the last row and steps back by the pitch. With 480 rows and a pitch of 1920
    // it starts at byte 1920 * 479 = 919680. The product is taken in 64 bits so that large
    // pictures do not overflow it.
    uint8_t* d[1] = {flip ? dst + int64_t(dstStride) * (h - 1) : dst};
    const int ds[1] = {flip ? -dstStride : dstStride};
    const bool ok = zcodec::picture::Scale(scaler, s.planes, s.strides, 3, h, d, ds, 1, h);
    // Freed before the result is looked at, so a failed conversion releases the scaler too.
    sws_freeContext(scaler);
    return ok ? ZCOM_S_OK : ZCOM_E_FAILED;
}

// Refusals of the resizes: zero sizes and non-positive pitches, negative
// source sizes (they would place the planes outside the buffers), then
// libyuv's own limits.
ZRESULT CheckResize(int32_t sw, int32_t sh, int32_t dw, int32_t dh)
{
    // The order decides the error code: a source width of -1 gives ZCOM_E_INVALIDARG, while a
    // destination width of -1 passes this test and gives ZCOM_E_FAILED from the next one.
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0 || sw < 0 || sh < 0)
        return ZCOM_E_INVALIDARG;
    // A source side of 32768 is still accepted and 32769 is not. For the destination only the sign
    // is tested.
    if (sw > 32768 || sh > 32768 || dw < 0 || dh < 0)
        return ZCOM_E_FAILED;
    return ZCOM_S_OK;
}

// Scales the three planes one by one and returns nothing, so the callers have to refuse bad sizes
// and null planes before they get here.
void ScalePlanes(int32_t sw, int32_t sh, const uint8_t* const sp[3], const int ss[3], int32_t dw, int32_t dh,
                 uint8_t* const dp[3], const int ds[3])
{
    ::libyuv::ScalePlane(sp[0], ss[0], sw, sh, dp[0], ds[0], dw, dh, ::libyuv::kFilterBilinear);
    // Chroma has half the size in both directions, rounded up so that an odd last column or row
    // keeps its sample: a 5 by 3 picture has 3 by 2 chroma planes.
    for (int i = 1; i < 3; ++i)
        ::libyuv::ScalePlane(sp[i], ss[i], (sw + 1) / 2, (sh + 1) / 2, dp[i], ds[i], (dw + 1) / 2, (dh + 1) / 2,
                             ::libyuv::kFilterBilinear);
}

// Shared by the YUV420 and YV12 one-buffer resizes. The checks run from pointers to pitches to
// sizes to layout, and the first one that fails sets the error code.
ZRESULT ResizePlanarBuffer(int32_t sw, int32_t sh, int32_t ss, const uint8_t* src, int32_t dw, int32_t dh, int32_t ds,
                           uint8_t* dst)
{
    if (!src || !dst)
        return ZCOM_E_POINTER;
    if (ss <= 0 || ds <= 0)
        return ZCOM_E_INVALIDARG;
    if (ZRESULT r = CheckResize(sw, sh, dw, dh); ZFAILED(r))
        return r;
    // Comes after CheckResize, so the layout test sees only positive sizes. It has to pass before
    // PlanarLayout derives plane addresses from the same values.
    if (!zcodec::picture::PlanarFits(sw, sh, ss) || !zcodec::picture::PlanarFits(dw, dh, ds))
        return ZCOM_E_INVALIDARG;
    // Both chroma planes are scaled alike: the YV12 order needs no swap.
    const Planar s = PlanarLayout(src, ss, sh);
    const Planar d = PlanarLayout(dst, ds, dh);
    ScalePlanes(sw, sh, s.planes, s.strides, dw, dh, d.planes, d.strides);
    return ZCOM_S_OK;
}

// Plane-array version: the caller names each plane, so there is no one-buffer layout to test. The
// pitches are handed on as given and have to suit the planes.
ZRESULT ResizePlanarArrays(int32_t sw, int32_t sh, const int32_t ss[3], uint8_t* const sp[3], int32_t dw, int32_t dh,
                           const int32_t ds[3], uint8_t* const dp[3])
{
    // The arrays are tested before their entries, as the left-to-right evaluation of || requires.
    if (!sp || !ss || !sp[0] || !sp[1] || !sp[2])
        return ZCOM_E_POINTER;
    if (!dp || !ds || !dp[0] || !dp[1] || !dp[2])
        return ZCOM_E_POINTER;
    if (ZRESULT r = CheckResize(sw, sh, dw, dh); ZFAILED(r))
        return r;
    const uint8_t* const s[3] = {sp[0], sp[1], sp[2]};
    ScalePlanes(sw, sh, s, ss, dw, dh, dp, ds);
    return ZCOM_S_OK;
}

// NV12 goes through libswscale, because ScalePlanes expects three separate planes and here U and V
// are interleaved in one. The scaler lives for this call only.
ZRESULT ResizeNV12Planes(int32_t sw, int32_t sh, const uint8_t* const sp[2], const int ss[2], int32_t dw, int32_t dh,
                         uint8_t* const dp[2], const int ds[2])
{
    SwsContext* scaler =
        sws_getContext(sw, sh, AV_PIX_FMT_NV12, dw, dh, AV_PIX_FMT_NV12, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return ZCOM_E_NOTSUPPORTED;
    const bool ok = zcodec::picture::Scale(scaler, sp, ss, 2, sh, dp, ds, 2, dh);
    sws_freeContext(scaler);
    return ok ? ZCOM_S_OK : ZCOM_E_FAILED;
}

} // namespace

// Generates one exported function for each use. The bpp argument must be the byte count per pixel
// that fn reads, since the pitch check relies on it, and yv12 selects the chroma order of the
// target.
#define ZCODEC_CVT_TO_PLANAR(name, fn, bpp, yv12)                                                                      \
    ZCODEC_API ZRESULT name(int32_t width, int32_t height, int32_t srcStride, const uint8_t* src, int32_t dstStride,   \
                            uint8_t* dst, bool flip)                                                                   \
    {                                                                                                                  \
        return PackedToPlanar(fn, bpp, yv12, width, height, srcStride, src, dstStride, dst, flip);                     \
    }
// Same signature as the functions above, but src is now the planar buffer and bpp describes the
// destination.
#define ZCODEC_CVT_FROM_PLANAR(name, fn, bpp, yv12)                                                                    \
    ZCODEC_API ZRESULT name(int32_t width, int32_t height, int32_t srcStride, const uint8_t* src, int32_t dstStride,   \
                            uint8_t* dst, bool flip)                                                                   \
    {                                                                                                                  \
        return PlanarToPacked(fn, bpp, yv12, width, height, srcStride, src, dstStride, dst, flip);                     \
    }

// libyuv names its 24-bit layouts differently: its RAW has R first in memory and its RGB24 has B
// first. That is why the RGB24 functions use RAWToI420 and the BGR24 ones use RGB24ToI420.
ZCODEC_CVT_TO_PLANAR(CvtRGB32ToYV12, ::libyuv::ARGBToI420, 4, true)
ZCODEC_CVT_TO_PLANAR(CvtRGB32ToYUV420, ::libyuv::ARGBToI420, 4, false)
ZCODEC_CVT_TO_PLANAR(CvtBGR32ToYV12, ::libyuv::BGRAToI420, 4, true)
ZCODEC_CVT_TO_PLANAR(CvtBGR32ToYUV420, ::libyuv::BGRAToI420, 4, false)
ZCODEC_CVT_TO_PLANAR(CvtRGB24ToYV12, ::libyuv::RAWToI420, 3, true)
ZCODEC_CVT_TO_PLANAR(CvtRGB24ToYUV420, ::libyuv::RAWToI420, 3, false)
ZCODEC_CVT_TO_PLANAR(CvtBGR24ToYV12, ::libyuv::RGB24ToI420, 3, true)
ZCODEC_CVT_TO_PLANAR(CvtBGR24ToYUV420, ::libyuv::RGB24ToI420, 3, false)
ZCODEC_CVT_FROM_PLANAR(CvtYV12ToRGB32, ::libyuv::I420ToBGRA, 4, true)
ZCODEC_CVT_FROM_PLANAR(CvtYV12ToBGR32, ::libyuv::I420ToARGB, 4, true)
ZCODEC_CVT_FROM_PLANAR(CvtYV12ToBGR24, ::libyuv::I420ToRGB24, 3, true)
ZCODEC_CVT_FROM_PLANAR(CvtYUV420ToRGB32, ::libyuv::I420ToBGRA, 4, false)
ZCODEC_CVT_FROM_PLANAR(CvtYUV420ToBGR32, ::libyuv::I420ToARGB, 4, false)
ZCODEC_CVT_FROM_PLANAR(CvtYUV420ToBGR24, ::libyuv::I420ToRGB24, 3, false)

ZCODEC_API ZRESULT CvtYV12ToRGB24(int32_t width, int32_t height, int32_t srcStride, const uint8_t* src,
                                  int32_t dstStride, uint8_t* dst, bool flip)
{
    // Written out and not generated by the macro, because this target goes through libswscale and
    // PlanarToRGB24 takes neither a conversion function nor a pixel size.
    return PlanarToRGB24(true, width, height, srcStride, src, dstStride, dst, flip);
}

ZCODEC_API ZRESULT CvtYUV420ToRGB24(int32_t width, int32_t height, int32_t srcStride, const uint8_t* src,
                                    int32_t dstStride, uint8_t* dst, bool flip)
{
    return PlanarToRGB24(false, width, height, srcStride, src, dstStride, dst, flip);
}

// Makes the same call as ResizeYV12 below. That holds as long as both buffers use the same chroma
// order; a mixed pair would come out with U and V exchanged.
ZCODEC_API ZRESULT ResizeYUV420(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, const uint8_t* src,
                                int32_t dstWidth, int32_t dstHeight, int32_t dstStride, uint8_t* dst)
{
    return ResizePlanarBuffer(srcWidth, srcHeight, srcStride, src, dstWidth, dstHeight, dstStride, dst);
}

ZCODEC_API ZRESULT ResizeYV12(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, const uint8_t* src,
                              int32_t dstWidth, int32_t dstHeight, int32_t dstStride, uint8_t* dst)
{
    return ResizePlanarBuffer(srcWidth, srcHeight, srcStride, src, dstWidth, dstHeight, dstStride, dst);
}

// Takes separate planes, so source and destination need not be contiguous. Entry 1 is scaled into
// entry 1 and entry 2 into entry 2, which lets ResizeYV12Ex share the body.
ZCODEC_API ZRESULT ResizeYUV420Ex(int32_t srcWidth, int32_t srcHeight, const int32_t srcStrides[3],
                                  uint8_t* const srcPlanes[3], int32_t dstWidth, int32_t dstHeight,
                                  const int32_t dstStrides[3], uint8_t* const dstPlanes[3])
{
    return ResizePlanarArrays(srcWidth, srcHeight, srcStrides, srcPlanes, dstWidth, dstHeight, dstStrides, dstPlanes);
}

ZCODEC_API ZRESULT ResizeYV12Ex(int32_t srcWidth, int32_t srcHeight, const int32_t srcStrides[3],
                                uint8_t* const srcPlanes[3], int32_t dstWidth, int32_t dstHeight,
                                const int32_t dstStrides[3], uint8_t* const dstPlanes[3])
{
    return ResizePlanarArrays(srcWidth, srcHeight, srcStrides, srcPlanes, dstWidth, dstHeight, dstStrides, dstPlanes);
}

// Follows the check order of ResizePlanarBuffer but with the NV12 layout rules. The size limits of
// CheckResize apply here as well, although libswscale does the scaling.
ZCODEC_API ZRESULT ResizeNV12(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, const uint8_t* src,
                              int32_t dstWidth, int32_t dstHeight, int32_t dstStride, uint8_t* dst)
{
    if (!src || !dst)
        return ZCOM_E_POINTER;
    if (srcStride <= 0 || dstStride <= 0)
        return ZCOM_E_INVALIDARG;
    if (ZRESULT r = CheckResize(srcWidth, srcHeight, dstWidth, dstHeight); ZFAILED(r))
        return r;
    if (!zcodec::picture::NV12Fits(srcWidth, srcHeight, srcStride) ||
        !zcodec::picture::NV12Fits(dstWidth, dstHeight, dstStride))
        return ZCOM_E_INVALIDARG;
    // Only the first two planes of each layout are used, luma and interleaved chroma, which
    // matches the two-entry arrays of ResizeNV12Planes.
    const Planar s = zcodec::picture::NV12Layout(src, srcStride, srcHeight);
    const Planar d = zcodec::picture::NV12Layout(dst, dstStride, dstHeight);
    return ResizeNV12Planes(srcWidth, srcHeight, s.planes, s.strides, dstWidth, dstHeight, d.planes, d.strides);
}

// The arrays hold two entries, so a third must not be read; ResizeNV12Planes passes a count of 2
// for both sides and Scale fills the rest with nulls.
ZCODEC_API ZRESULT ResizeNV12Ex(int32_t srcWidth, int32_t srcHeight, const int32_t srcStrides[2],
                                uint8_t* const srcPlanes[2], int32_t dstWidth, int32_t dstHeight,
                                const int32_t dstStrides[2], uint8_t* const dstPlanes[2])
{
    if (!srcPlanes || !srcStrides || !srcPlanes[0] || !srcPlanes[1])
        return ZCOM_E_POINTER;
    if (!dstPlanes || !dstStrides || !dstPlanes[0] || !dstPlanes[1])
        return ZCOM_E_POINTER;
    if (ZRESULT r = CheckResize(srcWidth, srcHeight, dstWidth, dstHeight); ZFAILED(r))
        return r;
    const uint8_t* const s[2] = {srcPlanes[0], srcPlanes[1]};
    return ResizeNV12Planes(srcWidth, srcHeight, s, srcStrides, dstWidth, dstHeight, dstPlanes, dstStrides);
}
