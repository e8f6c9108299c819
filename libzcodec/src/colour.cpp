/*
 * Converts pictures between pixel layouts and resizes 4:2:0 pictures, through libswscale and, in
 * the second half, through libyuv. Init checks the sizes and stores them, and a later call passes
 * the caller's planes with the stored sizes to the library, so a successful Init has to come
 * first. The libswscale classes also keep a scaler between calls and run it through one shared
 * helper. The one-buffer resizers work out plane addresses from the stored pitch and height, while
 * the plane-array ones take addresses and pitches with each call.
 */
#include "colour.h"
#include "picture.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <libyuv/scale.h>

#include <algorithm>

namespace zcodec::picture {

// Runs the scaler over the whole source picture in one slice. Success means that exactly dstHeight
// rows came out; an error code or a partial result both count as failure.
bool Scale(SwsContext* scaler, const uint8_t* const src[], const int src_strides[], int srcPlanes, int srcHeight,
           uint8_t* const dst[], const int dst_strides[], int dstPlanes, int dstHeight)
{
    // The caller's arrays may hold only as many entries as the format has planes, while sws_scale
    // works with arrays of four. The copies give it null planes and zero pitches for the rest.
    const uint8_t* s[4] = {};
    int ss[4] = {};
    uint8_t* d[4] = {};
    int ds[4] = {};
    for (int i = 0; i < srcPlanes && i < 4; ++i) {
        s[i] = src[i];
        ss[i] = src_strides[i];
    }
    for (int i = 0; i < dstPlanes && i < 4; ++i) {
        d[i] = dst[i];
        ds[i] = dst_strides[i];
    }
    return sws_scale(scaler, s, ss, 0, srcHeight, d, ds) == dstHeight;
}

} // namespace zcodec::picture

namespace zcodec::ffmpeg {

namespace {
// Unknown codes become AV_PIX_FMT_NONE, which Init turns into ZCOM_E_INVALIDARG. I420 and YV12
// share one libswscale format, so Init sees a switch between these two codes as no change.
AVPixelFormat FormatOfCode(int32_t code) noexcept
{
    switch (code) {
    case kPixelBGR24: return AV_PIX_FMT_BGR24;
    case kPixelBGRA: return AV_PIX_FMT_BGRA;
    case kPixelI420:
    case kPixelYV12: return AV_PIX_FMT_YUV420P;
    case kPixelNV12: return AV_PIX_FMT_NV12;
    case kPixelNV21: return AV_PIX_FMT_NV21;
    case kPixelRGB24: return AV_PIX_FMT_RGB24;
    case kPixelRGBA: return AV_PIX_FMT_RGBA;
    case kPixelGray8: return AV_PIX_FMT_GRAY8;
    default: return AV_PIX_FMT_NONE;
    }
}
} // namespace

// ---------------------------------------------------------------- converter

ZRESULT CColorConverter::Init(const void* info, uint64_t size)
{
    if (!info)
        return ZCOM_E_POINTER;
    // A record longer than the known one is accepted and its tail ignored, unlike the exact size
    // that CheckRecord demands.
    if (size < sizeof(ColorConverterInfo))
        return ZCOM_E_INVALIDARG;
    ColorConverterInfo in;
    // Copied before use, so the caller's record needs no particular alignment and the checked
    // values are the ones used below.
    std::memcpy(&in, info, sizeof in);
    if (in.tag != kTagColorConverter || in.srcWidth == 0 || in.srcHeight == 0 || in.dstWidth == 0 || in.dstHeight == 0)
        return ZCOM_E_INVALIDARG;
    const AVPixelFormat src = FormatOfCode(in.srcFormat), dst = FormatOfCode(in.dstFormat);
    if (src == AV_PIX_FMT_NONE || dst == AV_PIX_FMT_NONE)
        return ZCOM_E_INVALIDARG;
    // An unchanged set-up keeps the scaler, and with it whatever SetColorspace applied.
    // ZCOM_S_FALSE tells the caller that nothing was rebuilt.
    if (m_scaler && src == m_srcFormat && in.srcWidth == m_srcWidth && in.srcHeight == m_srcHeight &&
        dst == m_dstFormat && in.dstWidth == m_dstWidth && in.dstHeight == m_dstHeight)
        return ZCOM_S_FALSE;
    // sws_getCachedContext frees the old scaler when the parameters differ, so its result must
    // replace m_scaler even when it is null; the old pointer may be dangling.
    m_scaler = sws_getCachedContext(m_scaler, in.srcWidth, in.srcHeight, src, in.dstWidth, in.dstHeight, dst,
                                    m_scaleFlags, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        // Resets the stored formats and sizes too, so that none of them describes a scaler that no
        // longer exists.
        Uninit();
        return ZCOM_E_FAILED;
    }
    m_srcFormat = src;
    m_srcWidth = in.srcWidth;
    m_srcHeight = in.srcHeight;
    m_dstFormat = dst;
    m_dstWidth = in.dstWidth;
    m_dstHeight = in.dstHeight;
    return ZCOM_S_OK;
}

// May be called repeatedly or before Init, since sws_freeContext accepts null. Clearing the
// pointer makes Convert and SetColorspace refuse until the next successful Init.
void CColorConverter::Uninit()
{
    m_srcFormat = m_dstFormat = -1;
    m_srcWidth = m_srcHeight = m_dstWidth = m_dstHeight = 0;
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
}

// Changes the current scaler only and stores nothing in the object, so it has to follow Init. The
// one coefficient table serves both source and destination.
ZRESULT CColorConverter::SetColorspace(int32_t colorspace, int32_t srcRange, int32_t dstRange, int32_t brightness,
                                       int32_t contrast, int32_t saturation)
{
    if (!m_scaler)
        return ZCOM_E_FAIL;
    const int* table = sws_getCoefficients(colorspace);
    if (!table)
        return ZCOM_E_FAILED;
    // A range argument counts as full range only when it equals AVCOL_RANGE_JPEG; every other
    // value is passed on as limited range.
    const int r = sws_setColorspaceDetails(m_scaler, table, srcRange == AVCOL_RANGE_JPEG, table,
                                           dstRange == AVCOL_RANGE_JPEG, brightness, contrast, saturation);
    return r < 0 ? ZCOM_E_FAILED : ZCOM_S_OK;
}

ZRESULT CColorConverter::Convert(const uint8_t* const srcPlanes[], const int32_t srcStrides[],
                                 uint8_t* const dstPlanes[], const int32_t dstStrides[])
{
    if (!m_scaler)
        return ZCOM_E_FAIL;
    if (!srcPlanes || !srcStrides || !dstPlanes || !dstStrides)
        return ZCOM_E_POINTER;
    // Only the planes the formats have are read from the caller's arrays.
    const int srcCount = av_pix_fmt_count_planes(AVPixelFormat(m_srcFormat));
    // The count depends on the format: 1 for BGR24, 2 for NV12 and 3 for planar 4:2:0. The
    // caller's arrays need at least that many entries.
    const int dstCount = av_pix_fmt_count_planes(AVPixelFormat(m_dstFormat));
    return picture::Scale(m_scaler, srcPlanes, srcStrides, srcCount, m_srcHeight, dstPlanes, dstStrides, dstCount,
                          m_dstHeight)
               ? ZCOM_S_OK
               : ZCOM_E_FAILED;
}

// ---------------------------------------------------------------- libswscale resizers

uint32_t CVideoResizerImpl::GetBufferSize(int32_t width, int32_t height)
{
    // Twelve bits per pixel with no row padding: 1920 by 1080 gives 2073600 * 12 / 8 = 3110400
    // bytes. A pitch wider than the picture needs a larger buffer than this.
    return uint32_t(width) * uint32_t(height) * 12u / 8u;
}

CVideoResizerImpl::~CVideoResizerImpl()
{
    sws_freeContext(m_scaler);
}

namespace {
// Sizes both resizer kinds refuse, and the one-buffer layout rules.
bool SizesValid(int32_t sw, int32_t sh, int32_t dw, int32_t dh) noexcept
{
    return sw >= 1 && sh >= 1 && dw >= 1 && dh >= 1;
}
bool LayoutValid(bool nv12, int32_t w, int32_t h, int32_t s) noexcept
{
    return s > 0 && (nv12 ? picture::NV12Fits(w, h, s) : picture::PlanarFits(w, h, s));
}
} // namespace

// Arguments are checked before any state changes, so a refused call leaves the earlier set-up
// usable.
ZRESULT CVideoResizerImpl::Init(int32_t sw, int32_t sh, int32_t ss, int32_t dw, int32_t dh, int32_t ds)
{
    const bool nv12 = m_format == AV_PIX_FMT_NV12;
    if (!SizesValid(sw, sh, dw, dh) || !LayoutValid(nv12, sw, sh, ss) || !LayoutValid(nv12, dw, dh, ds))
        return ZCOM_E_INVALIDARG;
    // The format is the same on both sides, so only the size changes. The pitches are not part of
    // the scaler: a call that alters just them gets the same scaler back, and they are stored
    // below for Resize.
    m_scaler =
        sws_getCachedContext(m_scaler, sw, sh, m_format, dw, dh, m_format, m_scaleFlags, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        m_srcWidth = m_srcHeight = m_srcStride = m_dstWidth = m_dstHeight = m_dstStride = 0;
        return ZCOM_E_NOTSUPPORTED;
    }
    m_srcWidth = sw;
    m_srcHeight = sh;
    m_srcStride = ss;
    m_dstWidth = dw;
    m_dstHeight = dh;
    m_dstStride = ds;
    return ZCOM_S_OK;
}

ZRESULT CVideoResizerImpl::Resize(const uint8_t* src, uint8_t* dst)
{
    if (!src || !dst)
        return ZCOM_E_POINTER;
    // Without a successful Init there is no scaler to call.
    if (!m_scaler)
        return ZCOM_E_FAIL;
    const bool nv12 = m_format == AV_PIX_FMT_NV12;
    // Both buffers are split by the pitch and height stored at Init, so the caller must pass
    // buffers laid out with exactly those values.
    const picture::Planar s = nv12 ? picture::NV12Layout(src, m_srcStride, m_srcHeight)
                                   : picture::PlanarLayout(src, m_srcStride, m_srcHeight);
    const picture::Planar d = nv12 ? picture::NV12Layout(dst, m_dstStride, m_dstHeight)
                                   : picture::PlanarLayout(dst, m_dstStride, m_dstHeight);
    const int planes = nv12 ? 2 : 3;
    return picture::Scale(m_scaler, s.planes, s.strides, planes, m_srcHeight, d.planes, d.strides, planes, m_dstHeight)
               ? ZCOM_S_OK
               : ZCOM_E_FAILED;
}

CVideoResizer2Impl::~CVideoResizer2Impl()
{
    sws_freeContext(m_scaler);
}

// Takes no pitches, since they come with each Resize and may differ from one picture to the next.
ZRESULT CVideoResizer2Impl::Init(int32_t sw, int32_t sh, int32_t dw, int32_t dh)
{
    if (!SizesValid(sw, sh, dw, dh))
        return ZCOM_E_INVALIDARG;
    m_scaler =
        sws_getCachedContext(m_scaler, sw, sh, m_format, dw, dh, m_format, m_scaleFlags, nullptr, nullptr, nullptr);
    // The earlier scaler is already gone at this point, so the sizes are cleared with it and
    // Resize answers ZCOM_E_FAIL.
    if (!m_scaler) {
        m_srcWidth = m_srcHeight = m_dstWidth = m_dstHeight = 0;
        return ZCOM_E_NOTSUPPORTED;
    }
    m_srcWidth = sw;
    m_srcHeight = sh;
    m_dstWidth = dw;
    m_dstHeight = dh;
    return ZCOM_S_OK;
}

ZRESULT CVideoResizer2Impl::Resize(const uint8_t* const srcPlanes[], const int32_t srcStrides[],
                                   uint8_t* const dstPlanes[], const int32_t dstStrides[])
{
    if (!srcPlanes || !dstPlanes || !srcStrides || !dstStrides)
        return ZCOM_E_POINTER;
    if (!m_scaler)
        return ZCOM_E_FAIL;
    // NV12 has one luma plane and one interleaved chroma plane, so its arrays need two entries;
    // the planar format needs three.
    const int planes = m_format == AV_PIX_FMT_NV12 ? 2 : 3;
    return picture::Scale(m_scaler, srcPlanes, srcStrides, planes, m_srcHeight, dstPlanes, dstStrides, planes,
                          m_dstHeight)
               ? ZCOM_S_OK
               : ZCOM_E_FAILED;
}

} // namespace zcodec::ffmpeg

// ---------------------------------------------------------------- libyuv resizers

namespace zcodec::libyuv {

uint32_t CVideoResizerImpl::GetBufferSize(int32_t width, int32_t height)
{
    return uint32_t(width) * uint32_t(height) * 12u / 8u;
}

// There is no library object to build, so success only means that the values were accepted and
// stored for Resize.
ZRESULT CVideoResizerImpl::Init(int32_t sw, int32_t sh, int32_t ss, int32_t dw, int32_t dh, int32_t ds)
{
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || ss <= 0 || ds <= 0 || !picture::PlanarFits(sw, sh, ss) ||
        !picture::PlanarFits(dw, dh, ds))
        return ZCOM_E_INVALIDARG;
    m_srcWidth = sw;
    m_srcHeight = sh;
    m_srcStride = ss;
    m_dstWidth = dw;
    m_dstHeight = dh;
    m_dstStride = ds;
    return ZCOM_S_OK;
}

// The second and third planes are scaled alike, so the YV12 kind (V first)
// runs the same call with the planes' names swapped.
ZRESULT CVideoResizerImpl::Resize(const uint8_t* src, uint8_t* dst)
{
    if (!src || !dst)
        return ZCOM_E_POINTER;
    const picture::Planar s = picture::PlanarLayout(src, m_srcStride, m_srcHeight);
    const picture::Planar d = picture::PlanarLayout(dst, m_dstStride, m_dstHeight);
    // Before a successful Init the sizes are zero, and I420Scale rejects them, which comes back as
    // ZCOM_E_FAILED.
    const int r = ::libyuv::I420Scale(s.planes[0], s.strides[0], s.planes[1], s.strides[1], s.planes[2], s.strides[2],
                                      m_srcWidth, m_srcHeight, d.planes[0], d.strides[0], d.planes[1], d.strides[1],
                                      d.planes[2], d.strides[2], m_dstWidth, m_dstHeight, ::libyuv::kFilterBilinear);
    return r == 0 ? ZCOM_S_OK : ZCOM_E_FAILED;
}

ZRESULT CVideoResizer2Impl::Init(int32_t sw, int32_t sh, int32_t dw, int32_t dh)
{
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1)
        return ZCOM_E_INVALIDARG;
    m_srcWidth = sw;
    m_srcHeight = sh;
    m_dstWidth = dw;
    m_dstHeight = dh;
    return ZCOM_S_OK;
}

ZRESULT CVideoResizer2Impl::Resize(const uint8_t* const sp[], const int32_t ss[], uint8_t* const dp[],
                                   const int32_t ds[])
{
    // Only the arrays are tested here. A null plane inside them is turned down by I420Scale and
    // reported as ZCOM_E_FAILED.
    if (!sp || !dp || !ss || !ds)
        return ZCOM_E_POINTER;
    const int r = ::libyuv::I420Scale(sp[0], ss[0], sp[1], ss[1], sp[2], ss[2], m_srcWidth, m_srcHeight, dp[0], ds[0],
                                      dp[1], ds[1], dp[2], ds[2], m_dstWidth, m_dstHeight, ::libyuv::kFilterBilinear);
    return r == 0 ? ZCOM_S_OK : ZCOM_E_FAILED;
}

} // namespace zcodec::libyuv
