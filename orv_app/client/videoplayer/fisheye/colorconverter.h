#pragma once

// The codec library's colour converter for one picture size: planes and line
// sizes of one picture into another (codes of zcodec::PixelFormatCode, such
// as 3 I420 and 2 packed B, G, R, A). Shared by the player's fisheye path
// and the export overlays; one thread at a time.

#include <cstdint>

namespace zcodec {
struct IQColorConverter;
}

namespace zprocsys {

class CColorConverter {
public:
    CColorConverter() = default;
    ~CColorConverter() { Release(); }
    CColorConverter(const CColorConverter&) = delete;
    CColorConverter& operator=(const CColorConverter&) = delete;

    // Prepares source -> target at width x height; false on a non-positive
    // size, an unknown format or a converter the library refused.
    bool CreateColorConverter(int32_t source, int32_t target, int32_t width, int32_t height);
    // libswscale's colour space and ranges (see IQColorConverter).
    void SetColorDetails(int32_t space, int32_t srcRange, int32_t dstRange, int32_t brightness, int32_t contrast,
                         int32_t saturation);
    bool Convert(const uint8_t* const srcPlanes[], const int32_t srcStrides[], uint8_t* const dstPlanes[],
                 const int32_t dstStrides[]);
    void Release();

private:
    zcodec::IQColorConverter* m_converter = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

} // namespace zprocsys
