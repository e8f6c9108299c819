// Row copy and pixel conversion of packed pictures (media toolkit, fisheye
// processing). Strides are bytes per row; destinations are caller-owned and
// large enough for rows x stride bytes.
#pragma once

#include <zcom/zcom_types.h>

#include <cstdint>

struct SwsContext;

namespace zplayer {

// Copies rows top-down, each min(srcStride, dstStride) bytes; equal strides
// are one block copy.
void CopyImageRows(uint32_t rows, int srcStride, const uint8_t* src, int dstStride, uint8_t* dst);
// Same, but the first source row lands on the last destination row.
void CopyImageRowsFlipped(uint32_t rows, int srcStride, const uint8_t* src, int dstStride, uint8_t* dst);

// 3-byte pixels into the first three bytes of 4-byte pixels; the fourth byte
// of each destination pixel is left as it was. flip: destination bottom-up.
void ConvertBGR24ToBGR32Rows(uint32_t pixels, uint32_t rows, int srcStride, const uint8_t* src, int dstStride,
                             uint8_t* dst, bool flip);
// First three bytes of 4-byte pixels into 3-byte pixels.
void ConvertBGR32ToBGR24Rows(uint32_t pixels, uint32_t rows, int srcStride, const uint8_t* src, int dstStride,
                             uint8_t* dst, bool flip);

// YUV 4:2:0 planar (three planes) into BGR24 / BGR0 of the same size with
// point sampling; flip writes the first line at the last row. 0, ZCOM_E_NOTSUPPORTED
// when no scaler exists for the size, ZCOM_E_FAILED when fewer lines came out.
ZRESULT ConvertYUV420PToBGR24(int width, int height, const uint8_t* const planes[3], const int strides[3], uint8_t* dst,
                              int dstStride, bool flip);
ZRESULT ConvertYUV420PToBGR32(int width, int height, const uint8_t* const planes[3], const int strides[3], uint8_t* dst,
                              int dstStride, bool flip);

// Runs an already made scaler over a whole picture into packed rows of
// bytesPerPixel, top-down or flipped, writing only width x bytesPerPixel bytes
// of each destination row. 0, ZCOM_E_FAILED when fewer lines came out,
// ZCOM_E_OUTOFMEMORY without memory for the scaler's work picture.
ZRESULT ScaleToPackedRows(SwsContext* sws, const uint8_t* const srcPlanes[4], const int srcStrides[4], int width,
                          int height, int bytesPerPixel, uint8_t* dst, int dstStride, bool flip);

} // namespace zplayer
