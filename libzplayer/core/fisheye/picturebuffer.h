// CPictureBuffer: an owned, 64-byte aligned BGR picture for the fisheye
// processors, the exporters and the media toolkit. One thread at a time.
#pragma once

#include <zcom/zcom_types.h>

#include <cstdint>

struct AVFrame;

namespace zplayer {

class CPictureBuffer {
public:
    // 0: BGR24 bottom-up, 1: BGR24 top-down, 2: BGR32 (fourth byte unused)
    // bottom-up, 3: BGR32 top-down. Other values have 0 bits per pixel.
    enum Format : uint32_t { kBGR24BottomUp = 0, kBGR24TopDown = 1, kBGR32BottomUp = 2, kBGR32TopDown = 3 };

    CPictureBuffer() = default;
    ~CPictureBuffer();
    CPictureBuffer(const CPictureBuffer&) = delete;
    CPictureBuffer& operator=(const CPictureBuffer&) = delete;

    // Rows of width x bytes per pixel rounded up to 4. An empty picture frees
    // the memory; an unchanged size and format keeps it (contents kept);
    // otherwise new zeroed memory (ZCOM_E_OUTOFMEMORY when it cannot be had).
    ZRESULT Resize(uint32_t width, uint32_t height, uint32_t format);

    // Converts a decoded frame into the buffer at the frame's size, keeping the
    // buffer's format.
    ZRESULT FromFrame(const AVFrame* frame);
    // A YUV 4:2:0 planar picture of the buffer's size.
    ZRESULT FromYUV420P(const uint8_t* const planes[3], const int strides[3]);
    // A 32-bit / 24-bit BGR picture of the buffer's size; sourceTopDown tells
    // the source's row order.
    ZRESULT CopyFrom32(const uint8_t* source, int sourceStride, bool sourceTopDown);
    ZRESULT CopyFrom24(const uint8_t* source, int sourceStride, bool sourceTopDown);

    uint32_t Width() const noexcept { return m_width; }
    uint32_t Height() const noexcept { return m_height; }
    uint32_t Stride() const noexcept { return m_stride; }
    uint32_t Format() const noexcept { return m_format; }
    uint32_t BitsPerPixel() const noexcept { return m_bitsPerPixel; }
    bool TopDown() const noexcept { return m_topDown; }
    uint8_t* Data() noexcept { return m_data; }
    const uint8_t* Data() const noexcept { return m_data; }

    static uint32_t BitsPerPixelOf(uint32_t format) noexcept;

private:
    ZRESULT CopyFrom(const uint8_t* source, int sourceStride, bool sourceTopDown, uint32_t sourceBits);
    void Free() noexcept;

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_stride = 0;
    uint32_t m_format = kBGR24BottomUp;
    uint32_t m_bitsPerPixel = 24;
    bool m_topDown = false;
    uint8_t* m_data = nullptr;
};

} // namespace zplayer
