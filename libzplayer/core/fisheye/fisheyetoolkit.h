// Free functions of the media toolkit's fisheye conversion: the dewarped
// output size the fisheye library would produce, and the check of the
// bitmap headers the toolkit is given.
#pragma once

#include <zcom/zcom_types.h>
#include <zplayer/bitmapinfoheader.h>

#include <cstdint>

namespace zplayer {

// Toolkit mount code (1 wall, 2 ceiling, 4 table; anything else ceiling) and
// view code (2 four virtual cameras, 8 dual panorama, 16 full panorama;
// anything else one virtual camera) as the fisheye library's indexes.
int32_t FisheyeLibraryMountIndex(int32_t mountCode) noexcept;
int32_t FisheyeLibraryViewIndex(int32_t viewCode) noexcept;

// params: the 16-byte lens block, passed through. A zero width or height gives
// ZCOM_E_INVALIDARG with the outputs untouched; any later failure leaves both 0 and
// returns the library's (or loader's) code.
ZRESULT GetFisheyeDewarpOutputSize(const void* params, int32_t mountCode, int32_t viewCode, int32_t width,
                                   int32_t height, int32_t* outWidth, int32_t* outHeight);

// 0 for an uncompressed 24- or 32-bit picture whose size fields agree;
// ZCOM_E_NOTSUPPORTED for another format, ZCOM_E_INVALIDARG for inconsistent sizes.
ZRESULT ValidateBitmapInfoHeader(const BITMAPINFOHEADER& header);

} // namespace zplayer
