// libzcodec: codec objects, a colour converter and resizers behind four
// factories, and 22 plain picture functions. Link libzcodec.so.
//
// Factories (32-bit result codes, see zcodec_results.h):
// - ZCodecCreateInstance(classId, interfaceId, object): classId from
//   zcodec_guids.h; 0xD100000C for an unknown class (*object untouched),
//   0xD1000004 and *object null when the class lacks the interface.
// - ZCodecCreateAudioCodec / ZCodecCreateVideoCodec(codecNumber, ...): by
//   codec number (101-105 FFmpeg decoders, 151-154 FFmpeg encoders, 201-202
//   own codecs, 301 the framing decoder).
// - ZCodecCreateColorConverter(object): the IQColorConverter.
// Null pointers give 0xD1000005.
#pragma once

#include "zcodec_guids.h"
#include "zcodec_interfaces.h"
#include "zcodec_records.h"
#include "zcodec_results.h"

#if defined(ZCODEC_BUILDING_LIBRARY)
#define ZCODEC_API extern "C" __attribute__((visibility("default")))
#else
#define ZCODEC_API extern "C"
#endif

ZCODEC_API ZRESULT ZCodecCreateInstance(const ZCLSID* classId, const ZIID* interfaceId, void** object);
ZCODEC_API ZRESULT ZCodecCreateAudioCodec(int32_t codecNumber, const ZIID* interfaceId, void** object);
ZCODEC_API ZRESULT ZCodecCreateVideoCodec(int32_t codecNumber, const ZIID* interfaceId, void** object);
ZCODEC_API ZRESULT ZCodecCreateColorConverter(void** object);

// Picture conversions between packed RGB and 4:2:0 in one buffer (Y, then the
// first chroma plane at s*h, the second at s*h + s*h/4, chroma pitch s/2, s the
// planar side's pitch). YUV420 = U first, YV12 = V first. Packed names:
//   RGB32 read as B,G,R,A / written as A,R,G,B;  BGR32 read as A,R,G,B /
//   written as B,G,R,A;  RGB24 = R,G,B;  BGR24 = B,G,R.
// flip turns the picture upside down. The planar side needs an even height
// and a pitch that holds a chroma row; buffers must hold the picture.
#define ZCODEC_CVT(name)                                                                                               \
    ZCODEC_API ZRESULT name(int32_t width, int32_t height, int32_t srcStride, const uint8_t* src, int32_t dstStride,   \
                            uint8_t* dst, bool flip)
ZCODEC_CVT(CvtRGB32ToYV12);
ZCODEC_CVT(CvtRGB32ToYUV420);
ZCODEC_CVT(CvtBGR32ToYV12);
ZCODEC_CVT(CvtBGR32ToYUV420);
ZCODEC_CVT(CvtRGB24ToYV12);
ZCODEC_CVT(CvtRGB24ToYUV420);
ZCODEC_CVT(CvtBGR24ToYV12);
ZCODEC_CVT(CvtBGR24ToYUV420);
ZCODEC_CVT(CvtYV12ToRGB32);
ZCODEC_CVT(CvtYV12ToBGR32);
ZCODEC_CVT(CvtYV12ToRGB24);
ZCODEC_CVT(CvtYV12ToBGR24);
ZCODEC_CVT(CvtYUV420ToRGB32);
ZCODEC_CVT(CvtYUV420ToBGR32);
ZCODEC_CVT(CvtYUV420ToRGB24);
ZCODEC_CVT(CvtYUV420ToBGR24);
#undef ZCODEC_CVT

// Resizes of one picture: 4:2:0 (libyuv, bilinear) and NV12 (libswscale, fast
// bilinear), in one buffer or as plane arrays.
ZCODEC_API ZRESULT ResizeYUV420(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, const uint8_t* src,
                                int32_t dstWidth, int32_t dstHeight, int32_t dstStride, uint8_t* dst);
ZCODEC_API ZRESULT ResizeYV12(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, const uint8_t* src,
                              int32_t dstWidth, int32_t dstHeight, int32_t dstStride, uint8_t* dst);
ZCODEC_API ZRESULT ResizeYUV420Ex(int32_t srcWidth, int32_t srcHeight, const int32_t srcStrides[3],
                                  uint8_t* const srcPlanes[3], int32_t dstWidth, int32_t dstHeight,
                                  const int32_t dstStrides[3], uint8_t* const dstPlanes[3]);
ZCODEC_API ZRESULT ResizeYV12Ex(int32_t srcWidth, int32_t srcHeight, const int32_t srcStrides[3],
                                uint8_t* const srcPlanes[3], int32_t dstWidth, int32_t dstHeight,
                                const int32_t dstStrides[3], uint8_t* const dstPlanes[3]);
ZCODEC_API ZRESULT ResizeNV12(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, const uint8_t* src,
                              int32_t dstWidth, int32_t dstHeight, int32_t dstStride, uint8_t* dst);
ZCODEC_API ZRESULT ResizeNV12Ex(int32_t srcWidth, int32_t srcHeight, const int32_t srcStrides[2],
                                uint8_t* const srcPlanes[2], int32_t dstWidth, int32_t dstHeight,
                                const int32_t dstStrides[2], uint8_t* const dstPlanes[2]);
