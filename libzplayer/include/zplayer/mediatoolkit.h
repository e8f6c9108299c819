// The media toolkit (class CLSID_MediaToolkit): one picture conversion and
// the fisheye calculations of still pictures, all on pictures in the caller's
// memory. The object keeps nothing between calls; its reference count is not
// atomic, so one object is shared between threads only when the caller
// serialises AddRef and Release.
//
// Picture kinds: 1 = 24-bit BGR (3 bytes per pixel), 2 = 32-bit BGR (4 bytes,
// the fourth byte unused). Rows are top-down unless a bitmap header says
// otherwise. Strides are bytes per row and must hold a whole row.
//
// Mount types: 1 wall, 2 ceiling, 4 table. View types: 1 one virtual camera,
// 2 four virtual cameras, 8 dual panorama, 16 full panorama (the wall mount
// has no dual panorama). Pan, tilt and zoom are those of the first view.
// lens0..lens3: horizontal and vertical lens radius, wall-panorama latitude
// reach, excluded inner radius (the fisheye library's lens block).
//
// The dewarping calls never leave a partial picture: on failure the caller's
// output buffer is zeroed.
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/bitmapinfoheader.h>

#include <cstdint>

namespace zplayer {

// Input format of ConvertPlanarToBGR: planar YUV 4:2:0 (three planes).
inline constexpr int32_t MEDIA_TOOLKIT_FORMAT_YUV420P = 3;
inline constexpr int32_t MEDIA_TOOLKIT_KIND_BGR24 = 1;
inline constexpr int32_t MEDIA_TOOLKIT_KIND_BGR32 = 2;

struct MediaToolkitSize {
    int32_t width;
    int32_t height;
};
static_assert(sizeof(MediaToolkitSize) == 8);

struct IQMediaToolkit : IQUnknown {
    ZCOM_INTERFACE_ID("5F44D691-7CEE-4034-AEE8-10985B49E2A5");

    // A planar YUV 4:2:0 picture (three planes and their strides) into BGR of
    // the same size, rows top-down. Width or height not above 0 (or an
    // output stride shorter than a row): 0xD1000003; a null pointer:
    // 0xD1000005; another input format or output kind: 0xD100000A; no
    // converter: 0xD100000A; not every row converted: 0xD1000008.
    virtual ZRESULT ConvertPlanarToBGR(int32_t width, int32_t height, int32_t inputFormat,
                                       const uint8_t* const* planes, const int32_t* strides, int32_t outputKind,
                                       uint8_t* output, int32_t outputStride) = 0;

    // The size the fisheye library recommends for the view of an input
    // picture. An unsupported mount and view: 0xD100000A, a zero input size:
    // 0xD1000003 (outputs untouched); any later failure leaves both 0.
    virtual ZRESULT CalcDewarpOutputSize(float lens0, float lens1, float lens2, float lens3, int32_t mountType,
                                         int32_t viewType, int32_t inputWidth, int32_t inputHeight,
                                         int32_t* outputWidth, int32_t* outputHeight) = 0;

    // Dewarps a top-down picture into a top-down picture of outputSize (its
    // width a multiple of 8, as the library needs).
    virtual ZRESULT DewarpImage(float lens0, float lens1, float lens2, float lens3, int32_t mountType,
                                int32_t viewType, float pan, float tilt, float zoom, int32_t inputKind,
                                MediaToolkitSize inputSize, const uint8_t* inputPixels, int32_t inputStride,
                                int32_t outputKind, MediaToolkitSize outputSize, uint8_t* outputPixels,
                                int32_t outputStride) = 0;

    // As DewarpImage with two bitmap headers (24 or 32 bits, uncompressed,
    // image size = row stride x |height|; a negative height means rows
    // top-down). A compressed or other-depth header: 0xD100000A; sizes that
    // do not agree: 0xD1000003.
    virtual ZRESULT DewarpBitmap(float lens0, float lens1, float lens2, float lens3, int32_t mountType,
                                 int32_t viewType, float pan, float tilt, float zoom,
                                 const BITMAPINFOHEADER* inputHeader, const uint8_t* inputPixels,
                                 const BITMAPINFOHEADER* outputHeader, uint8_t* outputPixels) = 0;

protected:
    ~IQMediaToolkit() = default;
};

inline constexpr ZIID IID_IQMediaToolkit = IQMediaToolkit::kIid;

} // namespace zplayer
