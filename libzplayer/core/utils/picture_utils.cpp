#include "core/utils/picture_utils.h"

#include <zcom/result_codes.h>

extern "C" {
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
    uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    int dstStrides[4] = {dstStride, 0, 0, 0};
    if (flip) {
        dstPlanes[0] = dst + static_cast<ptrdiff_t>(height - 1) * dstStride;
        dstStrides[0] = -dstStride;
    }
    const uint8_t* const srcPlanes[4] = {planes[0], planes[1], planes[2], nullptr};
    const int srcStrides[4] = {strides[0], strides[1], strides[2], 0};
    const int lines = sws_scale(sws, srcPlanes, srcStrides, 0, height, dstPlanes, dstStrides);
    sws_freeContext(sws);
    return lines == height ? ZCOM_S_OK : ZCOM_E_FAILED;
}

} // namespace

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

ZRESULT ConvertYUV420PToBGR24(int width, int height, const uint8_t* const planes[3], const int strides[3],
                              uint8_t* dst, int dstStride, bool flip)
{
    return ConvertYUV420P(AV_PIX_FMT_BGR24, width, height, planes, strides, dst, dstStride, flip);
}

ZRESULT ConvertYUV420PToBGR32(int width, int height, const uint8_t* const planes[3], const int strides[3],
                              uint8_t* dst, int dstStride, bool flip)
{
    return ConvertYUV420P(AV_PIX_FMT_BGR0, width, height, planes, strides, dst, dstStride, flip);
}

} // namespace zplayer
