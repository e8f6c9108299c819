/*
 * Holds one packed BGR picture and fills it from decoded frames, YUV 4:2:0 planes or other BGR
 * pictures. Resize is the one place that allocates memory and sets size, stride and format.
 * FromFrame calls it itself, while FromYUV420P and the BGR copies write into the picture as it
 * stands and fail when there is no memory. Each fill compares the row order of its source with
 * m_topDown and asks the conversion helper to flip when they differ.
 */
#include "core/fisheye/picturebuffer.h"

#include "core/utils/picture_utils.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace zplayer {
namespace {

// Full-range YUV formats are converted as their plain twins.
AVPixelFormat PlainTwin(AVPixelFormat f)
{
    // The pairs share plane layout and subsampling and differ only in value range, so the frame's
    // planes and strides fit the twin unchanged.
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

// FromFrame keeps the picture size, so these flags matter for the colour conversion: accurate
// rounding and full horizontal chroma interpolation.
constexpr int kScalerFlags = SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT; // 0x42000

} // namespace

CPictureBuffer::~CPictureBuffer()
{
    Free();
}

void CPictureBuffer::Free() noexcept
{
    // av_freep accepts a null m_data and leaves it null, so a second call does nothing. The memory
    // must come from av_malloc, and the size fields are left for Resize to set.
    av_freep(&m_data);
}

uint32_t CPictureBuffer::BitsPerPixelOf(uint32_t format) noexcept
{
    switch (format) {
    case kBGR24BottomUp:
    case kBGR24TopDown: return 24;
    case kBGR32BottomUp:
    case kBGR32TopDown: return 32;
    default: return 0;
    }
}

ZRESULT CPictureBuffer::Resize(uint32_t width, uint32_t height, uint32_t format)
{
    const uint32_t bits = BitsPerPixelOf(format);
    const uint64_t rowBytes = uint64_t(width) * (bits / 8);
    // Width 5 at 24 bits needs 15 bytes: (15 + 3) with the low two bits cleared gives a stride of
    // 16.
    const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
    const uint64_t total = stride * height;
    // A format without a pixel size also lands here, because 0 bits make the row and the total
    // zero.
    if (total == 0) {
        Free();
        m_width = m_height = m_stride = 0;
    } else if (m_data && width == m_width && height == m_height && format == m_format) {
        // Same picture shape: keep the memory.
    } else {
        // m_stride is 32 bits wide, so a longer row must be refused before the cast below.
        if (stride > UINT32_MAX || total > SIZE_MAX / 2)
            return ZCOM_E_OUTOFMEMORY;
        auto* data = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(total))); // 64-byte aligned
        if (!data)
            return ZCOM_E_OUTOFMEMORY;
        std::memset(data, 0, static_cast<size_t>(total));
        // The old picture goes only after the new memory is in hand; a failed Resize therefore
        // leaves the previous picture and all its fields intact.
        Free();
        m_data = data;
        m_width = width;
        m_height = height;
        m_stride = static_cast<uint32_t>(stride);
    }
    // Also reached for an empty picture, so Resize(0, 0, 3) remembers BGR32 top-down and a later
    // FromFrame allocates in that format.
    m_format = format;
    m_bitsPerPixel = bits;
    m_topDown = format == kBGR24TopDown || format == kBGR32TopDown;
    return ZCOM_S_OK;
}

ZRESULT CPictureBuffer::FromFrame(const AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return ZCOM_E_INVALIDARG;
    ZRESULT r = Resize(static_cast<uint32_t>(frame->width), static_cast<uint32_t>(frame->height), m_format);
    if (ZFAILED(r))
        return r;
    // The frame's sides are positive here, so missing memory means that m_format has no pixel
    // size.
    if (!m_data)
        return ZCOM_E_FAILED;
    AVPixelFormat target;
    if (m_bitsPerPixel == 24)
        target = AV_PIX_FMT_BGR24;
    else if (m_bitsPerPixel == 32)
        target = AV_PIX_FMT_BGR0;
    else
        return ZCOM_E_FAIL;
    SwsContext* sws = sws_getContext(frame->width, frame->height, PlainTwin(static_cast<AVPixelFormat>(frame->format)),
                                     frame->width, frame->height, target, kScalerFlags, nullptr, nullptr, nullptr);
    if (!sws)
        return ZCOM_E_NOTSUPPORTED;
    const uint8_t* const srcPlanes[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
    const int srcStrides[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
    // Bottom-up buffers get the picture's first line in their last row.
    r = ScaleToPackedRows(sws, srcPlanes, srcStrides, frame->width, frame->height, int(m_bitsPerPixel / 8), m_data,
                          int(m_stride), !m_topDown);
    // The result is already in r, so the context is released whether or not the conversion worked.
    sws_freeContext(sws);
    return r;
}

ZRESULT CPictureBuffer::FromYUV420P(const uint8_t* const planes[3], const int strides[3])
{
    if (!m_data)
        return ZCOM_E_FAILED;
    // The planes are taken as top-down, so only a bottom-up buffer needs the flip.
    const bool flip = !m_topDown;
    if (m_bitsPerPixel == 24)
        return ConvertYUV420PToBGR24(int(m_width), int(m_height), planes, strides, m_data, int(m_stride), flip);
    if (m_bitsPerPixel == 32)
        return ConvertYUV420PToBGR32(int(m_width), int(m_height), planes, strides, m_data, int(m_stride), flip);
    return ZCOM_E_FAIL;
}

ZRESULT CPictureBuffer::CopyFrom(const uint8_t* source, int sourceStride, bool sourceTopDown, uint32_t sourceBits)
{
    if (!source)
        return ZCOM_E_INVALIDARG;
    if (!m_data)
        return ZCOM_E_FAILED;
    // Only a difference matters: bottom-up into bottom-up is copied straight, top-down into
    // bottom-up is flipped.
    const bool flip = sourceTopDown != m_topDown;
    const int stride = static_cast<int>(m_stride);
    // Equal depths need no pixel work, so these helpers get just the row count and the two
    // strides; the depth conversions below also need the width in pixels.
    if (m_bitsPerPixel == sourceBits) {
        if (flip)
            CopyImageRowsFlipped(m_height, sourceStride, source, stride, m_data);
        else
            CopyImageRows(m_height, sourceStride, source, stride, m_data);
        return ZCOM_S_OK;
    }
    if (sourceBits == 32 && m_bitsPerPixel == 24) {
        ConvertBGR32ToBGR24Rows(m_width, m_height, sourceStride, source, stride, m_data, flip);
        return ZCOM_S_OK;
    }
    if (sourceBits == 24 && m_bitsPerPixel == 32) {
        ConvertBGR24ToBGR32Rows(m_width, m_height, sourceStride, source, stride, m_data, flip);
        return ZCOM_S_OK;
    }
    return ZCOM_E_FAIL;
}

ZRESULT CPictureBuffer::CopyFrom32(const uint8_t* source, int sourceStride, bool sourceTopDown)
{
    return CopyFrom(source, sourceStride, sourceTopDown, 32);
}

ZRESULT CPictureBuffer::CopyFrom24(const uint8_t* source, int sourceStride, bool sourceTopDown)
{
    return CopyFrom(source, sourceStride, sourceTopDown, 24);
}

} // namespace zplayer
