// The frame fourccs of a group of pictures as the playback, snapshot and
// announcement connections deliver it: H.264 / H.265 groups (decoded frame by
// frame) and JPEG ones (one picture).
#pragma once

#include "core/media/fourcc.h"

#include <cstdint>

namespace zplayer {

constexpr bool IsGroupH26xFourcc(uint32_t f)
{
    switch (f) {
    case MakeFourcc('Q', '2', '6', '4'):
    case MakeFourcc('q', '2', '6', '4'):
    case MakeFourcc('w', '2', '6', '4'):
    case MakeFourcc('z', '2', '6', '4'):
    case MakeFourcc('2', '6', '4', '+'):
    case MakeFourcc('w', '6', '4', '+'):
    case MakeFourcc('Q', '2', '6', '5'):
    case MakeFourcc('q', '2', '6', '5'):
    case MakeFourcc('w', '2', '6', '5'):
    case MakeFourcc('2', '6', '5', '+'):
    case MakeFourcc('w', '6', '5', '+'): return true;
    default: return false;
    }
}

constexpr bool IsGroupJpegFourcc(uint32_t f)
{
    return f == MakeFourcc('z', 'J', 'P', 'G') || f == MakeFourcc('Q', 'I', 'V', 'G') ||
           f == MakeFourcc('q', 'I', 'V', 'G') || f == MakeFourcc('w', 'I', 'V', 'G');
}

} // namespace zplayer
