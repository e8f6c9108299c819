#include "core/utils/picture_utils.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace zplayer {
namespace {

inline uint8_t* DestRow(uint8_t* dst, int dstStride, uint32_t row, uint32_t rows, bool flip)
{
    const uint32_t r = flip ? rows - 1 - row : row;
    return dst + static_cast<ptrdiff_t>(r) * dstStride;
}

ZRESULT ConvertYUV420P(AVPixelFormat target, int width, int height, const uint8_t* const planes[3],
                       const int strides[3], uint8_t* dst, int dstStride, bool flip)
{
    SwsContext* sws =
        sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, target, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return ZCOM_E_NOTSUPPORTED;
    const uint8_t* const srcPlanes[4] = {planes[0], planes[1], planes[2], nullptr};
    const int srcStrides[4] = {strides[0], strides[1], strides[2], 0};
    const int bytesPerPixel = target == AV_PIX_FMT_BGR24 ? 3 : 4;
    const ZRESULT r = ScaleToPackedRows(sws, srcPlanes, srcStrides, width, height, bytesPerPixel, dst, dstStride, flip);
    sws_freeContext(sws);
    return r;
}

} // namespace

ZRESULT ScaleToPackedRows(SwsContext* sws, const uint8_t* const srcPlanes[4], const int srcStrides[4], int width,
                          int height, int bytesPerPixel, uint8_t* dst, int dstStride, bool flip)
{
    if (width <= 0 || height <= 0)
        return ZCOM_E_INVALIDARG;
    // libswscale's vector paths write past the end of a row (and so past the
    // last row of a tightly sized picture): scale into a padded, aligned
    // picture and copy the rows into the caller's memory.
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    const int tmpStride = static_cast<int>((rowBytes + 63) & ~size_t(63));
    uint8_t* tmp = static_cast<uint8_t*>(av_malloc(size_t(tmpStride) * (size_t(height) + 2)));
    if (!tmp)
        return ZCOM_E_OUTOFMEMORY;
    uint8_t* dstPlanes[4] = {tmp, nullptr, nullptr, nullptr};
    int dstStrides[4] = {tmpStride, 0, 0, 0};
    const int lines = sws_scale(sws, srcPlanes, srcStrides, 0, height, dstPlanes, dstStrides);
    ZRESULT r = ZCOM_E_FAILED;
    if (lines == height) {
        for (int row = 0; row < height; ++row) {
            const int to = flip ? height - 1 - row : row;
            std::memcpy(dst + static_cast<ptrdiff_t>(to) * dstStride, tmp + static_cast<ptrdiff_t>(row) * tmpStride,
                        rowBytes);
        }
        r = ZCOM_S_OK;
    }
    av_free(tmp);
    return r;
}

void CopyImageRows(uint32_t rows, int srcStride, const uint8_t* src, int dstStride, uint8_t* dst)
{
    if (srcStride == dstStride) {
        std::memcpy(dst, src, static_cast<size_t>(rows) * static_cast<size_t>(srcStride));
        return;
    }
    const size_t n = static_cast<size_t>(std::min(srcStride, dstStride));
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<ptrdiff_t>(r) * dstStride, src + static_cast<ptrdiff_t>(r) * srcStride, n);
}

void CopyImageRowsFlipped(uint32_t rows, int srcStride, const uint8_t* src, int dstStride, uint8_t* dst)
{
    const size_t n = static_cast<size_t>(std::min(srcStride, dstStride));
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(DestRow(dst, dstStride, r, rows, true), src + static_cast<ptrdiff_t>(r) * srcStride, n);
}

void ConvertBGR24ToBGR32Rows(uint32_t pixels, uint32_t rows, int srcStride, const uint8_t* src, int dstStride,
                             uint8_t* dst, bool flip)
{
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(r) * srcStride;
        uint8_t* d = DestRow(dst, dstStride, r, rows, flip);
        for (uint32_t x = 0; x < pixels; ++x, s += 3, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

void ConvertBGR32ToBGR24Rows(uint32_t pixels, uint32_t rows, int srcStride, const uint8_t* src, int dstStride,
                             uint8_t* dst, bool flip)
{
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(r) * srcStride;
        uint8_t* d = DestRow(dst, dstStride, r, rows, flip);
        for (uint32_t x = 0; x < pixels; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

ZRESULT ConvertYUV420PToBGR24(int width, int height, const uint8_t* const planes[3], const int strides[3], uint8_t* dst,
                              int dstStride, bool flip)
{
    return ConvertYUV420P(AV_PIX_FMT_BGR24, width, height, planes, strides, dst, dstStride, flip);
}

ZRESULT ConvertYUV420PToBGR32(int width, int height, const uint8_t* const planes[3], const int strides[3], uint8_t* dst,
                              int dstStride, bool flip)
{
    return ConvertYUV420P(AV_PIX_FMT_BGR0, width, height, planes, strides, dst, dstStride, flip);
}

} // namespace zplayer
