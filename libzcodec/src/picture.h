// Picture layout helpers of the colour converter, the resizers and the
// picture functions.
#pragma once

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>

namespace zcodec::picture {

// Planes of a 4:2:0 picture in one buffer: Y at 0 (pitch s), the first chroma
// plane at s*h and the second at s*h + s*h/4 (pitch s/2), products in
// unsigned 32-bit as the layout defines them.
struct Planar {
    uint8_t* planes[3];
    int strides[3];
};
inline Planar PlanarLayout(const uint8_t* p, int32_t s, int32_t h) noexcept
{
    const uint32_t luma = uint32_t(s) * uint32_t(h);
    uint8_t* b = const_cast<uint8_t*>(p);
    return {{b, b + luma, b + luma + luma / 4}, {s, s / 2, s / 2}};
}

// NV12 in one buffer: Y at 0, interleaved chroma at s*h, both with pitch s.
inline Planar NV12Layout(const uint8_t* p, int32_t s, int32_t h) noexcept
{
    uint8_t* b = const_cast<uint8_t*>(p);
    return {{b, b + uint32_t(s) * uint32_t(h), nullptr}, {s, s, 0}};
}

// The writers behind the one-buffer layouts put ceil(h/2) chroma rows of
// ceil(w/2) samples; they fit the layout only for an even height and a
// chroma pitch that holds a row.
inline bool PlanarFits(int32_t w, int32_t h, int32_t s) noexcept
{
    return h % 2 == 0 && s / 2 >= (w + 1) / 2;
}
inline bool NV12Fits(int32_t w, int32_t h, int32_t s) noexcept
{
    return h % 2 == 0 && int64_t(s) >= 2 * int64_t((w + 1) / 2);
}

// Scales rows 0..srcHeight with up to four planes of each side copied into
// arrays of four, since libswscale reads four entries; true when dstHeight
// rows came back.
bool Scale(SwsContext* scaler, const uint8_t* const src[], const int src_strides[], int srcPlanes, int srcHeight,
           uint8_t* const dst[], const int dst_strides[], int dstPlanes, int dstHeight);

} // namespace zcodec::picture
